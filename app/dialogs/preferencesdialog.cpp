/*
 * Runs the settings window on copies of the preferences, with a category tree beside a stack of
 * searchable pages. The constructor builds the pages, loadValues fills the widgets, and only then
 * are the general change signals connected. A change goes through onSettingChanged, where
 * collectValues rebuilds editedPrefs from initialPrefs plus the widgets and the owner is asked to
 * preview it. The loading flag mutes this path while values are set in code. Accepting writes
 * score defaults, preferences and shortcuts; rejecting removes patch files imported meanwhile and
 * asks the owner to revert.
 */
#include "dialogs/preferencesdialog.h"

#include "dialogs/shortcuts.h"
#include "dialogs/trackbuilders.h"
#include "edit/template.h"
#include "score/zoomsteps.h"
#include "shell/assets.h"
#include "shell/icons.h"
#include "shell/patches.h"
#include "shell/scoredefaults.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QShortcut>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QStyle>
#include <QTreeWidget>

#include <cmath>
#include <utility>

namespace tavlo {

namespace {

// Turns object names into searchable words: "PianoRollKeyStripeColor" becomes "Piano Roll Key
// Stripe Color" and "ScrollMode_0" becomes "Scroll Mode 0". A break goes only between a lowercase
// letter or digit and a capital, so runs of capitals such as "MIDI" stay whole.
QString splitWords(QString name)
{
    static const QRegularExpression camel(QStringLiteral("([a-z0-9])([A-Z])"));
    name.replace(camel, QStringLiteral("\\1 \\2"));
    name.replace(QLatin1Char('_'), QLatin1Char(' '));
    return name;
}

}  // namespace

// Gathers the words a search can hit: object name, tooltip, caption and the text of nested
// widgets. It recurses with layoutSearchText and layoutItemSearchText, so object names are
// user-visible in the sense that renaming one changes what a search finds.
QString widgetSearchText(const QWidget* widget)
{
    if (!widget)
        return {};
    QString text = splitWords(widget->objectName());
    text += QLatin1Char(' ') + widget->toolTip();
    if (auto* label = qobject_cast<const QLabel*>(widget))
        text += QLatin1Char(' ') + label->text();
    else if (auto* group = qobject_cast<const QGroupBox*>(widget))
        text += QLatin1Char(' ') + group->title();
    else if (auto* button = qobject_cast<const QAbstractButton*>(widget))
        text += QLatin1Char(' ') + button->text();
    if (widget->layout())
        text += QLatin1Char(' ') + layoutSearchText(widget->layout());
    // Shortcut markers would otherwise split a word and make a search for it miss.
    text.remove(QLatin1Char('&'));
    return text;
}

QString layoutSearchText(const QLayout* layout)
{
    QString text;
    if (!layout)
        return text;
    for (int i = 0; i < layout->count(); ++i)
        text += QLatin1Char(' ') + layoutItemSearchText(layout->itemAt(i));
    return text;
}

// A null item or a spacer yields an empty text, which lets filterLayout pass empty cells without
// testing them.
QString layoutItemSearchText(const QLayoutItem* item)
{
    if (!item)
        return {};
    if (item->widget())
        return widgetSearchText(item->widget());
    // QLayoutItem::layout() is not const, hence the cast; the item is only read.
    if (QLayout* layout = const_cast<QLayoutItem*>(item)->layout())
        return layoutSearchText(layout);
    return {};
}

// A layout has no visibility of its own, so hiding one means hiding the widgets inside it, at any
// depth. Spacers are left as they are.
void setLayoutItemVisible(QLayoutItem* item, bool visible)
{
    if (!item)
        return;
    if (QWidget* widget = item->widget()) {
        widget->setVisible(visible);
    } else if (QLayout* layout = item->layout()) {
        for (int i = 0; i < layout->count(); ++i)
            setLayoutItemVisible(layout->itemAt(i), visible);
    }
}

// Shows what matches and hides the rest, returning whether anything matched. The layout type
// decides what stays together: a form row, a table cell with its headings, a grid row, a
// horizontal row, or else one item at a time. The context carries the page and group titles down,
// so a search for a group title shows the whole group.
bool filterLayout(QLayout* layout, const QString& context,
                  const std::function<bool(const QString&)>& matches)
{
    if (!layout)
        return false;
    bool any = false;
    const QString space = QStringLiteral(" ");
    if (auto* form = qobject_cast<QFormLayout*>(layout)) {
        for (int row = 0; row < form->rowCount(); ++row) {
            // Roles a row does not use come back null, which both helpers accept. Label and field
            // are matched as one text, so a hit on either keeps the pair together.
            QLayoutItem* label = form->itemAt(row, QFormLayout::LabelRole);
            QLayoutItem* field = form->itemAt(row, QFormLayout::FieldRole);
            QLayoutItem* span = form->itemAt(row, QFormLayout::SpanningRole);
            const bool match = matches(context + space + layoutItemSearchText(label) + space +
                                       layoutItemSearchText(field) + space +
                                       layoutItemSearchText(span));
            setLayoutItemVisible(label, match);
            setLayoutItemVisible(field, match);
            setLayoutItemVisible(span, match);
            any = any || match;
        }
    } else if (auto* grid = qobject_cast<QGridLayout*>(layout)) {
        // A grid counts as a table when it has more than one row and its first row holds nothing
        // but labels. Gaps are allowed, as in the metronome grid, whose top left corner is empty.
        bool table = grid->rowCount() > 1;
        for (int c = 0; table && c < grid->columnCount(); ++c) {
            QLayoutItem* item = grid->itemAtPosition(0, c);
            if (item && !qobject_cast<QLabel*>(item->widget()))
                table = false;
        }
        if (table) {
            QSet<int> rows, columns;
            for (int r = 1; r < grid->rowCount(); ++r) {
                for (int c = 1; c < grid->columnCount(); ++c) {
                    QLayoutItem* item = grid->itemAtPosition(r, c);
                    if (!item)
                        continue;
                    // A cell is judged with its row and column headings. Searching "unaccented
                    // velocity" in the metronome table therefore leaves only the velocity box of
                    // the second row, with its two headings.
                    const bool match =
                        matches(context + space + layoutItemSearchText(grid->itemAtPosition(r, 0)) +
                                space + layoutItemSearchText(grid->itemAtPosition(0, c)) + space +
                                layoutItemSearchText(item));
                    setLayoutItemVisible(item, match);
                    if (match) {
                        rows.insert(r);
                        columns.insert(c);
                        any = true;
                    }
                }
            }
            // Headings follow their cells: a row or column heading stays while at least one cell
            // under it does, and the corner stays while the table has a match.
            for (int c = 1; c < grid->columnCount(); ++c)
                setLayoutItemVisible(grid->itemAtPosition(0, c), columns.contains(c));
            setLayoutItemVisible(grid->itemAtPosition(0, 0), any);
            for (int r = 1; r < grid->rowCount(); ++r)
                setLayoutItemVisible(grid->itemAtPosition(r, 0), rows.contains(r));
        } else {
            // Grids without headings are filtered by row. An item that spans several rows belongs
            // to the row it starts in.
            for (int r = 0; r < grid->rowCount(); ++r) {
                QString candidate = context;
                QList<QLayoutItem*> items;
                for (int i = 0; i < grid->count(); ++i) {
                    int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
                    grid->getItemPosition(i, &row, &column, &rowSpan, &columnSpan);
                    if (row == r) {
                        items << grid->itemAt(i);
                        candidate += space + layoutItemSearchText(grid->itemAt(i));
                    }
                }
                if (items.isEmpty())
                    continue;
                const bool match = matches(candidate);
                for (QLayoutItem* item : items)
                    setLayoutItemVisible(item, match);
                any = any || match;
            }
        }
    } else if (auto* box = qobject_cast<QBoxLayout*>(layout);
               box && (box->direction() == QBoxLayout::LeftToRight ||
                       box->direction() == QBoxLayout::RightToLeft)) {
        // A horizontal row is shown or hidden as a unit, so a wheel combo keeps its Invert box and
        // a radio group keeps its choices whichever part matched.
        any = matches(context + space + layoutSearchText(layout));
        for (int i = 0; i < layout->count(); ++i)
            setLayoutItemVisible(layout->itemAt(i), any);
    } else {
        for (int i = 0; i < layout->count(); ++i) {
            QLayoutItem* item = layout->itemAt(i);
            if (QWidget* widget = item->widget()) {
                bool match = false;
                // A box with a layout is filtered inside and stays visible only if something in it
                // matched. A plain widget is matched by its own text.
                if (auto* group = qobject_cast<QGroupBox*>(widget))
                    match = filterLayout(group->layout(), context + space + group->title(), matches);
                else if (widget->layout())
                    match = filterLayout(widget->layout(),
                                         context + space + splitWords(widget->objectName()), matches);
                else
                    match = matches(context + space + widgetSearchText(widget));
                widget->setVisible(match);
                any = any || match;
            } else if (QLayout* nested = item->layout()) {
                // The call stands before the "or" so that it runs even when a match was already
                // found; the other way round, later layouts would keep their old visibility.
                any = filterLayout(nested, context, matches) || any;
            }
        }
    }
    // Drops cached sizes so the page is laid out again for the widgets now visible.
    layout->invalidate();
    return any;
}

// The selectedColor property is the button's value, which collectValues and the color pickers read
// back; text and style only display it. An invalid color means the default and is shown by name
// instead of a swatch.
void setColorButton(QAbstractButton* button, const QColor& color)
{
    if (!button)
        return;
    button->setProperty("selectedColor", color);
    if (!color.isValid()) {
        button->setText(QStringLiteral("Default"));
        button->setStyleSheet(QString());
        return;
    }
    // A brightness with weights that add up to 32, so it runs from 0 to 8160. Grey 128 gives 4096
    // and gets black text; grey 127 gives 4064 and gets white.
    const int sum = 11 * color.red() + 16 * color.green() + 5 * color.blue();
    button->setText(color.name().toUpper());
    button->setStyleSheet(
        QStringLiteral("QPushButton { background-color: %1; color: %2; border: 1px solid #777; "
                       "border-radius: 3px; padding: 4px 10px; }")
            .arg(color.name().toLower(),
                 sum > 4095 ? QStringLiteral("#000000") : QStringLiteral("#ffffff")));
}

}  // namespace tavlo

namespace {

// Default sizes of the score text roles in pixels at 96 dots per inch.
constexpr std::array<double, tavlo::scoreTextRoleCount> defaultRolePixels{
    35.9055, 17.0079, 17.0079, 13.2283, 12, 10.2047, 11.7165, 12.75,
    11,      11,      8.2205,  11.3386, 10.2047, 10.2047, 11.3386};

// Converts pixels at 96 per inch to points at 72 per inch and rounds to the two decimals the size
// box shows: 35.9055 * 0.75 = 26.929 gives 26.93.
double defaultRolePoints(int role)
{
    return std::round(defaultRolePixels[role] * 72.0 / 96.0 * 100.0) / 100.0;
}

// Links the object name of a spin box to the field it edits, so loading and collecting can share
// one table instead of two lists that could drift apart.
struct IntSetting {
    const char* name;
    int Preferences::*field;
};
struct BoolSetting {
    const char* name;
    bool Preferences::*field;
};

// A name here must be the one passed to addSpinBox, since it is the key into spins. collectValues
// uses the box it finds directly, so an entry needs its box built before values are collected.
const IntSetting intSettings[] = {
    {"RecentMenuSize", &Preferences::recentMenuSize},
    {"BackupVersions", &Preferences::backupVersions},
    {"UndoCacheMiB", &Preferences::undoCacheMiB},
    {"UndoStepLimit", &Preferences::undoStepLimit},
    {"PianoRollKeyStripeOpacity", &Preferences::keyStripeOpacity},
    {"PianoRollScaleStripeOpacity", &Preferences::scaleStripeOpacity},
    {"PianoRollAlternateOpacity", &Preferences::alternateTrackOpacity},
    {"DigitTimeout", &Preferences::digitTimeoutMs},
    {"ChordDelay", &Preferences::chordDelayMs},
    {"NoteSpacing", &Preferences::noteSpacing},
    {"ProgressiveScaling", &Preferences::progressiveScaling},
    {"PianoRollHorizontalZoom", &Preferences::pianoRollHorizontalZoom},
    {"PianoRollVerticalZoom", &Preferences::pianoRollVerticalZoom},
};

// The counterpart for check boxes, looked up in checks. The four invert entries get their boxes
// from makeWheelRow, the others from addCheckBox.
const BoolSetting boolSettings[] = {
    {"ReopenLastFile", &Preferences::reopenLastFile},
    {"CheckUpdatesOnStartup", &Preferences::checkUpdates},
    {"AutomaticBackup", &Preferences::automaticBackup},
    {"BackupSubfolder", &Preferences::backupSubfolder},
    {"ShowUndoMemory", &Preferences::showUndoMemory},
    {"PreviewNotes", &Preferences::previewNotes},
    {"WarnMissingOutput", &Preferences::warnMissingOutput},
    {"ShowPasteWarnings", &Preferences::showPasteWarnings},
    {"ShowDynamicNotes", &Preferences::showDynamics},
    {"AutoMultitrack", &Preferences::autoMultitrack},
    {"ShowHorizontalSidebar", &Preferences::showHorizontalSidebar},
    {"PianoRollPitchHints", &Preferences::pitchHints},
    {"FollowPlayback", &Preferences::followPlayback},
    {"PianoRollInvertHorizontalScroll", &Preferences::invertHorizontalScroll},
    {"PianoRollInvertVerticalScroll", &Preferences::invertVerticalScroll},
    {"PianoRollInvertHorizontalZoom", &Preferences::invertHorizontalZoom},
    {"PianoRollInvertVerticalZoom", &Preferences::invertVerticalZoom},
};

// Wheel combos in the order of wheelModifiers: horizontal zoom, vertical
// zoom, horizontal scroll, vertical scroll.
constexpr std::array<int Preferences::*, 4> wheelFields{
    &Preferences::horizontalZoomWheel, &Preferences::verticalZoomWheel,
    &Preferences::horizontalScrollWheel, &Preferences::verticalScrollWheel};

// The position is the radio button id, and the text itself is what the appearance preference
// stores, so changing a caption changes the stored value too.
const QStringList themeNames{QStringLiteral("Light"), QStringLiteral("Dark"), QStringLiteral("System")};
// Indexed by the radio ids of the toolbar size group: Small is 16, Normal 20, Large 25.
constexpr std::array<int, 3> iconSizes{16, 20, 25};

// Selects the entry that carries the given data. With addUnavailable a missing value gets an entry
// of its own, so a device that is not connected now keeps its setting when values are collected.
// Without it, an unknown value leaves the selection as it was.
void selectData(QComboBox* combo, const QVariant& value, bool addUnavailable)
{
    int index = combo->findData(value);
    if (index < 0 && addUnavailable) {
        combo->addItem(value.toString() + QStringLiteral(" (unavailable)"), value);
        index = combo->count() - 1;
    }
    if (index >= 0)
        combo->setCurrentIndex(index);
}

// An id with no button is ignored, which leaves the group unchanged.
void checkButton(QButtonGroup* group, int id)
{
    if (QAbstractButton* button = group->button(id))
        button->setChecked(true);
}

}  // namespace

// The order of the steps matters: pages first, then loadValues, then the general change signals.
// Those are attached by searching the finished widget tree, so a widget must exist by then to be
// covered.
PreferencesDialog::PreferencesDialog(const Preferences& prefs, const QString& settingsFile,
                                     const QList<QString>& outputDevices, const QString& assetsDir,
                                     QWidget* parent)
    : QDialog(parent), initialPrefs(prefs), editedPrefs(prefs), settingsPath(settingsFile),
      assets(assetsDir)
{
    try {
        patches = tavlo::patchCatalogue(assets.isEmpty() ? tavlo::assetsDirectory() : assets, settingsPath);
    } catch (const std::exception&) {
        // Without readable patch files the ports still offer the standard set.
        patches.entries = {tavlo::PatchEntry{QStringLiteral("General MIDI"), {}}};
        patches.userFolder = QFileInfo(settingsPath).absolutePath() + QStringLiteral("/gpp");
    }
    userPatchFolder = patches.userFolder;
    setWindowTitle(QStringLiteral("Settings"));
    setObjectName(QStringLiteral("PreferencesDialog"));
    resize(900, 650);
    setMinimumSize(650, 400);
    // Every file there now, hidden ones too: Cancel must never delete one.
    for (const QString& name : QDir(userPatchFolder)
                                   .entryList({QStringLiteral("*.gpp")},
                                              QDir::Files | QDir::Hidden | QDir::System))
        userPatchFiles.insert(name);

    auto* outer = new QVBoxLayout(this);
    auto* frame = new QHBoxLayout;
    outer->addLayout(frame, 1);

    auto* left = new QWidget(this);
    left->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    search = new QLineEdit(left);
    search->setObjectName(QStringLiteral("PreferencesSearch"));
    search->setPlaceholderText(QStringLiteral("Search settings"));
    search->setClearButtonEnabled(true);
    search->installEventFilter(this);
    leftLayout->addWidget(search);
    tree = new QTreeWidget(left);
    tree->setObjectName(QStringLiteral("PreferencesCategories"));
    tree->setHeaderHidden(true);
    tree->setMinimumWidth(170);
    tree->setUniformRowHeights(true);
    tree->setRootIsDecorated(false);
    tree->setIndentation(0);
    tree->setStyleSheet(QStringLiteral("QTreeWidget::item { padding: 5px 8px; }"));
    tree->setSelectionMode(QAbstractItemView::SingleSelection);
    leftLayout->addWidget(tree, 1);
    frame->addWidget(left);

    auto* right = new QWidget(this);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(8, 0, 0, 0);
    title = new QLabel(right);
    title->setObjectName(QStringLiteral("PreferencesCategoryTitle"));
    QFont titleFont = title->font();
    titleFont.setWeight(QFont::Bold);
    // A font sized in pixels reports a point size of -1; adding 2 to that would set a real size of
    // 1 point.
    if (titleFont.pointSizeF() > 0)
        titleFont.setPointSizeF(titleFont.pointSizeF() + 2);
    title->setFont(titleFont);
    rightLayout->addWidget(title);
    stack = new QStackedWidget(right);
    stack->setObjectName(QStringLiteral("PreferencesPages"));
    rightLayout->addWidget(stack, 1);
    frame->addWidget(right, 1);

    // Added first, so it takes stack index 0 and the category pages start at 1. showPage selects
    // it when a search leaves no page.
    noMatchPage = new QWidget(stack);
    auto* noMatchLayout = new QVBoxLayout(noMatchPage);
    noMatchLayout->addWidget(new QLabel(QStringLiteral("No matching settings"), noMatchPage), 0,
                             Qt::AlignCenter);
    stack->addWidget(noMatchPage);

    connect(tree, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* item) { showPage(item); });

    buildGeneral(addCategory(QStringLiteral("General")).second);
    // This page brings its own fields and saving. It is loaded with reloadFields and stored with
    // saveIfChanged rather than through loadValues and collectValues.
    defaultsEditor = new DefaultScoreInformationEditor(tavlo::editing::newScoreDocument().at("song"),
                                                       settingsPath, this);
    addPage(QStringLiteral("New score defaults"), defaultsEditor, true);
    buildBackups(addCategory(QStringLiteral("Backups and undo")).second);
    buildAppearance(addCategory(QStringLiteral("Appearance")).second);
    buildColors(addCategory(QStringLiteral("Colors")).second);
    {
        // Both are remembered because this page is filled late: the font list is built when the
        // page is first shown, and the reset button has a caption of its own here.
        auto [item, layout] = addCategory(QStringLiteral("Fonts"));
        fontsItem = item;
        fontsPage = layout->parentWidget();
        buildFonts(layout);
    }
    buildEditing(addCategory(QStringLiteral("Editing")).second);
    buildScore(addCategory(QStringLiteral("Score")).second);
    buildPianoRoll(addCategory(QStringLiteral("Piano Roll")).second);
    buildScrolling(addCategory(QStringLiteral("Scrolling")).second);
    buildMetronome(addCategory(QStringLiteral("Metronome")).second);
    {
        auto [item, layout] = addCategory(QStringLiteral("Audio Outputs"));
        audioOutputsItem = item;
        buildAudioOutputs(layout, outputDevices);
    }
    buildMidiInput(addCategory(QStringLiteral("MIDI input")).second);

    // Fires the connection made above, so the first page and its title appear. The handler that
    // updates the reset button is connected further down, once that button exists.
    tree->setCurrentItem(pages.first().item);

    auto* bottom = new QHBoxLayout;
    resetButton = new QPushButton(QStringLiteral("Reset page"), this);
    resetButton->setObjectName(QStringLiteral("RestoreDefaults"));
    // Keeps Enter elsewhere in the dialog from pressing this button; the other reset buttons do
    // the same.
    resetButton->setAutoDefault(false);
    resetButton->setToolTip(QStringLiteral(
        "Restore defaults for visible settings on this page. Cancel discards the changes."));
    bottom->addWidget(resetButton);
    status = new QLabel(this);
    status->setObjectName(QStringLiteral("PreferencesSearchStatus"));
    bottom->addWidget(status);
    bottom->addStretch();
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)
        ->setIcon(tavlo::theme::themedIcon(assets + QStringLiteral("icons/OK.png")));
    buttons->button(QDialogButtonBox::Cancel)
        ->setIcon(tavlo::theme::themedIcon(assets + QStringLiteral("icons/Cancel.png")));
    bottom->addWidget(buttons, 0, Qt::AlignRight);
    outer->addLayout(bottom, 0);

    auto* find = new QShortcut(QKeySequence::Find, this);
    connect(find, &QShortcut::activated, this, [this] {
        search->setFocus(Qt::OtherFocusReason);
        search->selectAll();
    });

    // A second handler on the same signal, separate from the page switch above because it needs
    // the reset button and the status label's row to be built.
    connect(tree, &QTreeWidget::currentItemChanged, this, [this] { updateResetButton(); });
    connect(search, &QLineEdit::textChanged, this, [this] {
        findSetting();
        resetButton->setEnabled(!matchedPages.isEmpty());
        updateResetButton();
    });
    connect(resetButton, &QPushButton::clicked, this, [this] { restoreDefaults(false); });
    connect(buttons, &QDialogButtonBox::rejected, this, &PreferencesDialog::reject);
    connect(buttons, &QDialogButtonBox::accepted, this, &PreferencesDialog::accept);
    // Font families are listed on the first visit to the Fonts page, not each time the dialog
    // opens.
    connect(stack, &QStackedWidget::currentChanged, this, [this] {
        if (fontsItem && stack->currentIndex() == fontsItem->data(0, Qt::UserRole).toInt())
            fillFontFamilies();
    });

    // Runs before the connections below, so filling in the stored values does not mark the dialog
    // as changed.
    loadValues(prefs, false);
    // The autoscroll box emits toggled only when its state changes. It starts unchecked, so a
    // stored "off" sends no signal and the buttons have to be set here.
    for (QAbstractButton* button : scrollModeGroup->buttons())
        button->setEnabled(prefs.followPlayback);

    // Signals reach their handlers in the order of connection. The handlers added while building
    // pages, such as those for wheel combos, patches and font styles, thus update their state
    // before onSettingChanged collects it.
    for (QAbstractButton* button : findChildren<QAbstractButton*>())
        if (button->isCheckable())
            connect(button, &QAbstractButton::toggled, this, [this] { onSettingChanged(); });
    for (QComboBox* combo : findChildren<QComboBox*>())
        connect(combo, &QComboBox::currentIndexChanged, this, [this] { onSettingChanged(); });
    // Delays are left out of the live preview, as they apply at the next playback. isDirty
    // compares them on its own and accept collects them. Font sizes use QDoubleSpinBox, which this
    // search does not find, and have their own handler.
    for (QSpinBox* spin : findChildren<QSpinBox*>())
        if (!spin->objectName().startsWith(QStringLiteral("MidiDelay")))
            connect(spin, &QSpinBox::valueChanged, this, [this] { onSettingChanged(); });
    for (QKeySequenceEdit* edit : findChildren<QKeySequenceEdit*>())
        connect(edit, &QKeySequenceEdit::keySequenceChanged, this, [this] { onSettingChanged(); });
}

// Creates an empty scrolling page and returns its tree item with the layout to fill. Top alignment
// keeps the groups of a short page together instead of spreading them over the height.
std::pair<QTreeWidgetItem*, QVBoxLayout*> PreferencesDialog::addCategory(const QString& title)
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(10);
    layout->setAlignment(Qt::AlignTop);
    return {addPage(title, page, true), layout};
}

// Ties a tree item to its page by storing the stack index in the item, which showPage reads back.
// A page added with scroll false has no scroll area, and findSetting takes that as a sign not to
// filter inside it.
QTreeWidgetItem* PreferencesDialog::addPage(const QString& title, QWidget* page, bool scroll)
{
    auto* item = new QTreeWidgetItem(tree, QStringList{title});
    const int width = tree->fontMetrics().horizontalAdvance(title) +
                      tree->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, tree) + 24;
    // setFixedWidth also raises the minimum width, so with each new title the tree can widen but
    // not shrink, and ends up fitting the longest one.
    tree->setFixedWidth(std::max(width, tree->minimumWidth()));
    QScrollArea* area = nullptr;
    QWidget* shownWidget = page;
    if (scroll) {
        area = new QScrollArea;
        area->setFrameShape(QFrame::NoFrame);
        area->setWidgetResizable(true);
        area->setWidget(page);
        shownWidget = area;
    }
    const int index = stack->addWidget(shownWidget);
    item->setData(0, Qt::UserRole, index);
    pages.append({item, page, area});
    // New pages count as matching, as they would with an empty search field.
    matchedPages.insert(item);
    return item;
}

// The Maximum policy stops the group from growing past the height its content asks for.
QVBoxLayout* PreferencesDialog::addGroup(const QString& title, QBoxLayout* pageLayout)
{
    auto* group = new QGroupBox(title);
    group->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    pageLayout->addWidget(group);
    auto* layout = new QVBoxLayout(group);
    layout->setSpacing(6);
    return layout;
}

// Registers the box in checks under its object name, which is how the settings table and the code
// that enables dependent widgets find it. A second box with the same name would replace the first
// there.
QCheckBox* PreferencesDialog::addCheckBox(const QString& text, const QString& name,
                                          QBoxLayout* layout)
{
    auto* box = new QCheckBox(text);
    box->setObjectName(name);
    layout->addWidget(box);
    checks.insert(name, box);
    return box;
}

QFormLayout* PreferencesDialog::addFormLayout(QBoxLayout* layout)
{
    auto* form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    form->setLabelAlignment(Qt::AlignLeft);
    form->setHorizontalSpacing(14);
    layout->addLayout(form);
    return form;
}

// Registers the box in spins by name, like addCheckBox does for check boxes. With keyboard
// tracking off, typing 150 sends one change when the entry is finished rather than previews for 1,
// 15 and 150.
QSpinBox* PreferencesDialog::addSpinBox(QFormLayout* form, const QString& label,
                                        const QString& name, int minimum, int maximum, int step,
                                        const QString& suffix)
{
    auto* spin = new QSpinBox;
    spin->setObjectName(name);
    spin->setRange(minimum, maximum);
    spin->setSingleStep(step);
    spin->setSuffix(suffix);
    spin->setKeyboardTracking(false);
    form->addRow(label, spin);
    spins.insert(name, spin);
    return spin;
}

// The button id is the position in texts, and loadValues and collectValues rely on those numbers.
// Reordering the texts changes what a stored choice means. The group is exclusive by default, so
// one button is checked at a time.
QButtonGroup* PreferencesDialog::addRadioGroup(const QString& title, const QString& name,
                                               const QStringList& texts, QBoxLayout* pageLayout)
{
    auto* box = new QGroupBox(title);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(8, 6, 8, 6);
    row->setSpacing(14);
    auto* group = new QButtonGroup(this);
    group->setObjectName(name);
    for (int i = 0; i < texts.size(); ++i) {
        auto* radio = new QRadioButton(texts[i]);
        radio->setObjectName(QStringLiteral("%1_%2").arg(name).arg(i));
        row->addWidget(radio);
        group->addButton(radio, i);
    }
    row->addStretch();
    pageLayout->addWidget(box);
    return group;
}

void PreferencesDialog::addColorRow(QFormLayout* form, const QString& label, const QString& name,
                                    QColor Preferences::*field)
{
    auto* button = new QPushButton;
    button->setObjectName(name);
    button->setMinimumWidth(108);
    form->addRow(label, button);
    colorRows.append({button, field});
    // Copied, not referenced, because later rows can make the list move its elements while the
    // click handler lives on.
    const ColorRow row = colorRows.last();
    connect(button, &QPushButton::clicked, this, [this, row, label] { pickColor(row, label); });
}

// The data numbers the four modifier combinations. With four wheel actions and four combinations,
// each action can hold a different one, which onWheelModifierChanged keeps up by swapping.
QComboBox* PreferencesDialog::makeWheelCombo(const QString& name)
{
    auto* combo = new QComboBox;
    combo->setObjectName(name);
    combo->addItem(QStringLiteral("Scroll"), 0);
    combo->addItem(QStringLiteral("Ctrl + Scroll"), 1);
    combo->addItem(QStringLiteral("Shift + Scroll"), 2);
    combo->addItem(QStringLiteral("Ctrl + Shift + Scroll"), 3);
    return combo;
}

// The check box goes into checks directly, so the bool table loads and collects it like one made
// by addCheckBox.
QWidget* PreferencesDialog::makeWheelRow(QComboBox* combo, const QString& invertName)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(combo, 1);
    auto* invert = new QCheckBox(QStringLiteral("Invert"));
    invert->setObjectName(invertName);
    checks.insert(invertName, invert);
    layout->addWidget(invert);
    return row;
}

void PreferencesDialog::buildGeneral(QVBoxLayout* page)
{
    QVBoxLayout* files = addGroup(QStringLiteral("Files"), page);
    addCheckBox(QStringLiteral("Reopen the last score on startup"), QStringLiteral("ReopenLastFile"),
                files);
    addSpinBox(addFormLayout(files), QStringLiteral("Scores shown in Open Recent"),
               QStringLiteral("RecentMenuSize"), 1, 10, 1, QString())
        ->setToolTip(QStringLiteral("Show fewer entries without clearing the ten most recent scores."));
    QVBoxLayout* updates = addGroup(QStringLiteral("Updates"), page);
    addCheckBox(QStringLiteral("Check for updates on startup"),
                QStringLiteral("CheckUpdatesOnStartup"), updates);
    auto* now = new QPushButton(QStringLiteral("Check for Updates"));
    now->setObjectName(QStringLiteral("CheckForUpdatesNow"));
    updates->addWidget(now, 0, Qt::AlignLeft);
    // The callback is looked up on the click, so the owner can set it after construction; without
    // one the button does nothing.
    connect(now, &QPushButton::clicked, this, [this] {
        if (checkUpdatesCallback)
            checkUpdatesCallback();
    });
    QVBoxLayout* restore = addGroup(QStringLiteral("Restore defaults"), page);
    auto* row = new QHBoxLayout;
    auto* all = new QPushButton(QStringLiteral("Reset All Settings"));
    all->setObjectName(QStringLiteral("ResetAllSettings"));
    all->setAutoDefault(false);
    auto* drums = new QPushButton(QStringLiteral("Reset Drum Patterns to Defaults"));
    drums->setObjectName(QStringLiteral("ResetDrumPatterns"));
    drums->setAutoDefault(false);
    row->addWidget(all);
    row->addWidget(drums);
    row->addStretch();
    restore->addLayout(row);
    // Unlike the button below the pages, this one resets every page whatever the search shows. It
    // still edits only the dialog, so Cancel discards it.
    connect(all, &QPushButton::clicked, this, [this] { restoreDefaults(true); });
    connect(drums, &QPushButton::clicked, this, [this] {
        if (!resetDrumPatternsCallback)
            return;
        // The drum patterns are replaced at once and not on OK, so Cancel does not bring them
        // back. That is why the question is asked and No is the default answer.
        const auto answer = QMessageBox::question(
            this, QStringLiteral("Reset Drum Patterns"),
            QStringLiteral("Replace your saved drum patterns with the factory patterns? This cannot "
                           "be undone. Close any pattern editor first."),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer == QMessageBox::Yes)
            resetDrumPatternsCallback();
    });
}

void PreferencesDialog::buildBackups(QVBoxLayout* page)
{
    QVBoxLayout* backups = addGroup(QStringLiteral("GP5 backups"), page);
    QCheckBox* automatic = addCheckBox(
        QStringLiteral("Back up the previous version before overwriting a score (.bak)"),
        QStringLiteral("AutomaticBackup"), backups);
    QSpinBox* versions = addSpinBox(addFormLayout(backups), QStringLiteral("Backup versions per score"),
                                    QStringLiteral("BackupVersions"), 1, 10, 1, QString());
    versions->setToolTip(QStringLiteral(
        "The newest copy ends in .bak. Older copies use .bak.2, .bak.3 and so on. Reducing this "
        "limit leaves older files in place."));
    QCheckBox* subfolder = addCheckBox(QStringLiteral("Use a Backups folder beside each score"),
                                       QStringLiteral("BackupSubfolder"), backups);
    subfolder->setToolTip(QStringLiteral(
        "When off, backups are saved next to the score. Existing copies stay where they are."));
    // Covers clicks by the user. loadValues sets the same two states itself, because toggled is
    // silent when the loaded value equals the current one.
    connect(automatic, &QCheckBox::toggled, this, [versions, subfolder](bool on) {
        versions->setEnabled(on);
        subfolder->setEnabled(on);
    });

    QVBoxLayout* undo = addGroup(QStringLiteral("Undo history"), page);
    QFormLayout* form = addFormLayout(undo);
    addSpinBox(form, QStringLiteral("Memory budget"), QStringLiteral("UndoCacheMiB"), 1, 2048, 1,
               QStringLiteral(" MB"))
        ->setToolTip(QStringLiteral("Retain two edits even over budget, unless the step limit is one."));
    QSpinBox* steps = addSpinBox(form, QStringLiteral("Maximum undo steps"),
                                 QStringLiteral("UndoStepLimit"), 0, 10000, 1, QString());
    // Qt shows this text in place of the minimum, so a value of 0 reads as no step limit.
    steps->setSpecialValueText(QStringLiteral("Memory budget only"));
    steps->setToolTip(QStringLiteral("A grouped edit counts as one step. Lower limits can discard "
                                     "older history when you press OK."));
    addCheckBox(QStringLiteral("Show undo memory usage in the status bar"),
                QStringLiteral("ShowUndoMemory"), undo);
    auto* warning = new QLabel(QStringLiteral(
        "Lowering either limit can discard older edits from undo history when you press OK."));
    warning->setWordWrap(true);
    undo->addWidget(warning);
}

void PreferencesDialog::buildAppearance(QVBoxLayout* page)
{
    themeGroup = addRadioGroup(QStringLiteral("Interface theme"), QStringLiteral("Appearance"),
                               themeNames, page);
    const QStringList sizes{QStringLiteral("Small"), QStringLiteral("Normal"), QStringLiteral("Large")};
    iconSizeGroup = addRadioGroup(QStringLiteral("Toolbar size"), QStringLiteral("IconSize"), sizes, page);
    timelineGroup = addRadioGroup(QStringLiteral("Timeline and track list size"),
                                  QStringLiteral("TimelineSize"), sizes, page);
    QFormLayout* form = addFormLayout(addGroup(QStringLiteral("Playhead"), page));
    playheadCombo = new QComboBox;
    playheadCombo->setObjectName(QStringLiteral("PlayheadThickness"));
    // The entries are 1 to 5, so the thickness is the index plus one; loading and collecting
    // convert accordingly.
    for (int i = 1; i <= 5; ++i)
        playheadCombo->addItem(QString::number(i));
    form->addRow(QStringLiteral("Playhead thickness"), playheadCombo);
}

void PreferencesDialog::buildColors(QVBoxLayout* page)
{
    QFormLayout* score = addFormLayout(addGroup(QStringLiteral("Score and playback"), page));
    addColorRow(score, QStringLiteral("Paper"), QStringLiteral("ViewPaperColor"), &Preferences::paperColor);
    addColorRow(score, QStringLiteral("Text and notation"), QStringLiteral("ViewTextColor"),
                &Preferences::textColor);
    addColorRow(score, QStringLiteral("Staff lines"), QStringLiteral("ViewStaffColor"),
                &Preferences::staffColor);
    addColorRow(score, QStringLiteral("Score playhead"), QStringLiteral("ViewPlayheadColor"),
                &Preferences::playheadColor);
    QFormLayout* highlights = addFormLayout(addGroup(QStringLiteral("Score highlights"), page));
    addColorRow(highlights, QStringLiteral("Range selection"), QStringLiteral("ViewSelectionColor"),
                &Preferences::selectionColor);
    addColorRow(highlights, QStringLiteral("Active cursor"), QStringLiteral("ViewActiveCursorColor"),
                &Preferences::activeCursorColor);
    addColorRow(highlights, QStringLiteral("Secondary cursor"),
                QStringLiteral("ViewSecondaryCursorColor"), &Preferences::secondaryCursorColor);
    // This group mixes two mechanisms: a color row carries its own field pointer, while the
    // opacity boxes are found by name through intSettings.
    QFormLayout* roll = addFormLayout(addGroup(QStringLiteral("Piano roll"), page));
    addColorRow(roll, QStringLiteral("Key stripe"), QStringLiteral("PianoRollKeyStripeColor"),
                &Preferences::keyStripeColor);
    addSpinBox(roll, QStringLiteral("Key stripe opacity"), QStringLiteral("PianoRollKeyStripeOpacity"),
               0, 100, 1, QStringLiteral("%"));
    addColorRow(roll, QStringLiteral("Scale stripe"), QStringLiteral("PianoRollScaleStripeColor"),
                &Preferences::scaleStripeColor);
    addSpinBox(roll, QStringLiteral("Scale stripe opacity"),
               QStringLiteral("PianoRollScaleStripeOpacity"), 0, 100, 1, QStringLiteral("%"));
    addSpinBox(roll, QStringLiteral("Other track opacity"), QStringLiteral("PianoRollAlternateOpacity"),
               0, 100, 1, QStringLiteral("%"));
}

// Builds one row per text role, with column headings in row 0, which makes filterLayout treat the
// grid as a table. The family lists start with just the default font, whose data is an empty
// string; fillFontFamilies adds the rest later.
void PreferencesDialog::buildFonts(QVBoxLayout* page)
{
    auto* box = new QGroupBox(QStringLiteral("Score fonts"));
    auto* grid = new QGridLayout(box);
    grid->setColumnStretch(1, 1);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);
    const QStringList headings{QStringLiteral("Score element"), QStringLiteral("Font"),
                               QStringLiteral("Size"), QStringLiteral("Style"), QStringLiteral("Color")};
    for (int c = 0; c < headings.size(); ++c) {
        auto* heading = new QLabel(headings[c]);
        QFont font = heading->font();
        font.setWeight(QFont::DemiBold);
        heading->setFont(font);
        grid->addWidget(heading, 0, c);
    }
    for (int role = 0; role < tavlo::scoreTextRoleCount; ++role) {
        const QString key = QLatin1String(tavlo::scoreFontRoles[role].key);
        const QString label = QLatin1String(tavlo::scoreFontRoles[role].label);
        FontRow& row = fontRows[role];
        grid->addWidget(new QLabel(label), role + 1, 0);
        row.family = new QComboBox;
        row.family->setObjectName(QStringLiteral("Font") + key);
        row.family->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        row.family->setMinimumContentsLength(12);
        row.family->addItem(QLatin1String(tavlo::defaultScoreFontFamily), QString());
        grid->addWidget(row.family, role + 1, 1);
        row.size = new QDoubleSpinBox;
        row.size->setObjectName(QStringLiteral("FontSize") + key);
        row.size->setRange(1, 72);
        row.size->setDecimals(2);
        row.size->setSuffix(QStringLiteral(" pt"));
        row.size->setKeyboardTracking(false);
        grid->addWidget(row.size, role + 1, 2);
        row.style = new QComboBox;
        row.style->setObjectName(QStringLiteral("FontStyle") + key);
        row.style->addItems({QStringLiteral("Regular"), QStringLiteral("Bold"), QStringLiteral("Italic"),
                             QStringLiteral("Bold Italic")});
        grid->addWidget(row.style, role + 1, 3);
        row.colorButton = new QPushButton;
        row.colorButton->setObjectName(QStringLiteral("FontColor") + key);
        row.colorButton->setAccessibleName(label + QStringLiteral(" font color"));
        row.colorButton->setAutoDefault(false);
        grid->addWidget(row.colorButton, role + 1, 4);

        // A size typed by the user stops following the default and is stored as a number. While
        // loading, the value shown may be the computed default, which must not count as a choice.
        connect(row.size, &QDoubleSpinBox::valueChanged, this, [this, role] {
            if (loading)
                return;
            fontRows[role].sizeFollowsDefault = false;
            onSettingChanged();
        });
        // The style index is two bits: 1 is bold, 2 is italic and 3 is both. The preview is left
        // to the general combo connection, which is made later and so runs after this handler.
        connect(row.style, &QComboBox::currentIndexChanged, this, [this, role](int index) {
            if (loading)
                return;
            fontRows[role].bold = index & 1;
            fontRows[role].italic = (index >> 1) & 1;
        });
        connect(row.colorButton, &QPushButton::clicked, this, [this, role] {
            FontRow& r = fontRows[role];
            const QColor chosen = QColorDialog::getColor(
                r.colorButton->property("selectedColor").value<QColor>(), this,
                QStringLiteral("Font color"));
            // Cancelling the color dialog returns an invalid color, which must not overwrite the
            // current one.
            if (!chosen.isValid())
                return;
            // The chosen color is kept apart from the button's property, because the button also
            // displays an inherited color when none was chosen.
            r.color = chosen;
            tavlo::setColorButton(r.colorButton, chosen);
            onSettingChanged();
        });
    }
    page->addWidget(box);
}

void PreferencesDialog::buildEditing(QVBoxLayout* page)
{
    QVBoxLayout* entry = addGroup(QStringLiteral("Note entry"), page);
    addCheckBox(QStringLiteral("Play notes while editing"), QStringLiteral("PreviewNotes"), entry);
    QSpinBox* digit = addSpinBox(addFormLayout(entry), QStringLiteral("Time to enter a second fret or drum digit"),
                                 QStringLiteral("DigitTimeout"), 0, 2000, 50, QStringLiteral(" ms"));
    // Shown instead of 0, the minimum of this box; the chord delay below uses the same device for
    // "Immediate".
    digit->setSpecialValueText(QStringLiteral("Off"));
    digit->setToolTip(QStringLiteral(
        "Combine two digits into one fret or drum number. Off keeps each digit separate."));
    QVBoxLayout* pasting = addGroup(QStringLiteral("Pasting"), page);
    addCheckBox(QStringLiteral("Show paste warnings"), QStringLiteral("ShowPasteWarnings"), pasting)
        ->setToolTip(QStringLiteral("Warn when a note changes octave or cannot be pasted."));
    QSpinBox* chord = addSpinBox(addFormLayout(addGroup(QStringLiteral("Chord detection"), page)),
                                 QStringLiteral("Chord name delay after moving the cursor"),
                                 QStringLiteral("ChordDelay"), 0, 1000, 50, QStringLiteral(" ms"));
    chord->setSpecialValueText(QStringLiteral("Immediate"));
    chord->setToolTip(QStringLiteral(
        "Wait before updating the chord name in the status bar while playback is stopped."));
}

void PreferencesDialog::buildScore(QVBoxLayout* page)
{
    // The ids stand for both (0), standard only (1) and tab only (2). They are stored as two
    // flags: id 1 hides the tab and id 2 hides the standard notation.
    notationGroup = addRadioGroup(QStringLiteral("Notation"), QStringLiteral("NotationDisplay"),
                                  {QStringLiteral("Standard notation and tab"),
                                   QStringLiteral("Standard notation only"), QStringLiteral("Tab only")},
                                  page);
    auto* box = new QGroupBox(QStringLiteral("Score Transposition"));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(8, 6, 8, 6);
    row->setSpacing(10);
    transpositionGroup = new QButtonGroup(this);
    transpositionGroup->setObjectName(QStringLiteral("ScoreTranspositionMode"));
    auto* fixed = new QRadioButton(QStringLiteral("Fixed:"));
    fixed->setObjectName(QStringLiteral("ScoreTranspositionFixed"));
    transpositionGroup->addButton(fixed, 0);
    transpositionCombo = new QComboBox;
    transpositionCombo->setObjectName(QStringLiteral("FixedScoreTransposition"));
    // The data holds the semitones and the text a signed form, such as "+2" or "-3"; 0 reads
    // "Concert Pitch". Values are matched by data, so the captions can change freely.
    for (int semitones = -6; semitones <= 6; ++semitones)
        transpositionCombo->addItem(
            semitones == 0 ? QStringLiteral("Concert Pitch")
                           : QStringLiteral("%1%2").arg(semitones > 0 ? QStringLiteral("+") : QString()).arg(semitones),
            semitones);
    auto* automatic = new QRadioButton(QStringLiteral("Automatic Transposition"));
    automatic->setObjectName(QStringLiteral("ScoreTranspositionAutomatic"));
    transpositionGroup->addButton(automatic, 1);
    row->addWidget(fixed);
    row->addWidget(transpositionCombo);
    row->addWidget(automatic);
    row->addStretch();
    page->addWidget(box);
    // The fixed amount has meaning only in fixed mode, so its combo is disabled when automatic is
    // chosen.
    connect(fixed, &QRadioButton::toggled, transpositionCombo, &QComboBox::setEnabled);

    capoGroup = addRadioGroup(QStringLiteral("Capo in Standard Notation"), QStringLiteral("CapoNotation"),
                              {QStringLiteral("Sounding Pitch"), QStringLiteral("Relative to Capo")}, page);
    addCheckBox(QStringLiteral("Show dynamic notes"), QStringLiteral("ShowDynamicNotes"),
                addGroup(QStringLiteral("Dynamics"), page));
    QFormLayout* zoom = addFormLayout(addGroup(QStringLiteral("Zoom and spacing"), page));
    zoomCombo = new QComboBox;
    zoomCombo->setObjectName(QStringLiteral("Zoom"));
    zoomCombo->addItems(tavlo::zoomPercentages());
    zoom->addRow(QStringLiteral("Score zoom"), zoomCombo);
    addSpinBox(zoom, QStringLiteral("Note spacing"), QStringLiteral("NoteSpacing"), 50, 200, 5,
               QStringLiteral("%"));
    addSpinBox(zoom, QStringLiteral("Progressive scaling for short notes"),
               QStringLiteral("ProgressiveScaling"), 0, 300, 5, QStringLiteral("%"));
    QVBoxLayout* multitrack = addGroup(QStringLiteral("Multitrack view"), page);
    addCheckBox(QStringLiteral("Switch to multitrack view automatically"),
                QStringLiteral("AutoMultitrack"), multitrack);
    addCheckBox(QStringLiteral("Show sidebar in horizontal mode"),
                QStringLiteral("ShowHorizontalSidebar"), multitrack);
}

void PreferencesDialog::buildPianoRoll(QVBoxLayout* page)
{
    QVBoxLayout* group = addGroup(QStringLiteral("Zoom and navigation"), page);
    QFormLayout* form = addFormLayout(group);
    addSpinBox(form, QStringLiteral("Horizontal zoom (time)"), QStringLiteral("PianoRollHorizontalZoom"),
               25, 400, 5, QStringLiteral("%"));
    addSpinBox(form, QStringLiteral("Vertical zoom (pitch)"), QStringLiteral("PianoRollVerticalZoom"),
               50, 250, 5, QStringLiteral("%"));
    addCheckBox(QStringLiteral("Show arrows for notes above or below the view"),
                QStringLiteral("PianoRollPitchHints"), group)
        ->setToolTip(QStringLiteral("Mark offscreen pitches at the top and bottom of the piano roll."));

    auto* box = new QGroupBox(QStringLiteral("Piano Roll Mouse Wheel Shortcuts"));
    auto* wheels = new QFormLayout(box);
    struct WheelRow {
        const char* label;
        const char* combo;
        const char* invert;
        int index;
    };
    // The last number is the position in wheelFields and wheelModifiers, where the zooms come
    // before the scrolls. The rows are displayed in another order, so the loop position cannot be
    // used.
    const WheelRow rows[] = {
        {"Horizontal scroll", "PianoRollHorizontalScrollWheel", "PianoRollInvertHorizontalScroll", 2},
        {"Vertical scroll", "PianoRollVerticalScrollWheel", "PianoRollInvertVerticalScroll", 3},
        {"Horizontal zoom", "PianoRollHorizontalZoomWheel", "PianoRollInvertHorizontalZoom", 0},
        {"Vertical zoom", "PianoRollVerticalZoomWheel", "PianoRollInvertVerticalZoom", 1},
    };
    for (const WheelRow& row : rows) {
        QComboBox* combo = makeWheelCombo(QLatin1String(row.combo));
        wheelCombos[row.index] = combo;
        wheels->addRow(QLatin1String(row.label), makeWheelRow(combo, QLatin1String(row.invert)));
        const int k = row.index;
        connect(combo, &QComboBox::currentIndexChanged, this, [this, k] { onWheelModifierChanged(k); });
    }
    page->addWidget(box);
}

void PreferencesDialog::buildScrolling(QVBoxLayout* page)
{
    QCheckBox* follow = addCheckBox(QStringLiteral("Enable autoscroll"), QStringLiteral("FollowPlayback"),
                                    addGroup(QStringLiteral("Autoscroll"), page));
    scrollModeGroup = addRadioGroup(QStringLiteral("Scroll mode"), QStringLiteral("ScrollMode"),
                                    {QStringLiteral("Screen by screen"), QStringLiteral("Staff by staff")},
                                    page);
    connect(follow, &QCheckBox::toggled, this, [this](bool on) {
        for (QAbstractButton* button : scrollModeGroup->buttons())
            button->setEnabled(on);
    });
}

// Builds the port choice and a small table for the two clicks. Row 0 of the settings is the
// accented click and row 1 the unaccented one, matching the two-element arrays in the preferences.
void PreferencesDialog::buildMetronome(QVBoxLayout* page)
{
    QFormLayout* output = addFormLayout(addGroup(QStringLiteral("Output"), page));
    metronomePort = new QComboBox;
    metronomePort->setObjectName(QStringLiteral("MetronomePort"));
    metronomePort->addItems({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")});
    metronomePort->setToolTip(QStringLiteral("Use the device assigned to this port in Audio Outputs."));
    output->addRow(QStringLiteral("Port"), metronomePort);

    auto* box = new QGroupBox(QStringLiteral("Metronome"));
    box->setObjectName(QStringLiteral("MetronomeSettings"));
    auto* grid = new QGridLayout(box);
    grid->addWidget(new QLabel(QStringLiteral("Note (MIDI)")), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Velocity")), 0, 2);
    const QStringList rows{QStringLiteral("Accented click"), QStringLiteral("Unaccented click")};
    for (int i = 0; i < 2; ++i) {
        grid->addWidget(new QLabel(rows[i]), i + 1, 0);
        auto* note = new QSpinBox;
        note->setObjectName(QStringLiteral("MetronomeNote%1").arg(i));
        note->setRange(0, 127);
        grid->addWidget(note, i + 1, 1);
        // Put into spins by hand because these boxes sit in a grid, not a form. They are not in
        // intSettings, as their values go into arrays; loadValues and collectValues build the same
        // names.
        spins.insert(note->objectName(), note);
        auto* velocity = new QSpinBox;
        velocity->setObjectName(QStringLiteral("MetronomeVelocity%1").arg(i));
        velocity->setRange(1, 127);
        grid->addWidget(velocity, i + 1, 2);
        spins.insert(velocity->objectName(), velocity);
        QPushButton* listen = tavlo::dialogs::makeListenButton(nullptr);
        listen->setObjectName(QStringLiteral("MetronomeListen%1").arg(i));
        listen->setToolTip(QStringLiteral("Listen to this metronome click"));
        listen->setAutoDefault(false);
        grid->addWidget(listen, i + 1, 3);
        // Plays the values now in the boxes, so a click can be tried before it is stored.
        connect(listen, &QPushButton::clicked, this, [this, note, velocity] {
            if (auditionClickCallback)
                auditionClickCallback(note->value(), velocity->value());
        });
    }
    page->addWidget(box);
}

void PreferencesDialog::buildAudioOutputs(QVBoxLayout* page, const QList<QString>& outputDevices)
{
    auto* box = new QGroupBox(QStringLiteral("Audio Outputs"));
    auto* grid = new QGridLayout(box);
    const QStringList headings{QStringLiteral("Port"), QStringLiteral("Device"),
                               QStringLiteral("Instrument Patch"), QStringLiteral("Delay")};
    for (int c = 0; c < headings.size(); ++c)
        grid->addWidget(new QLabel(headings[c]), 0, c);
    for (int port = 0; port < 4; ++port) {
        const int n = port + 1;
        // Port 1 has no number in these object names: the devices are "MidiDevice", "MidiDevice2",
        // "MidiDevice3" and "MidiDevice4".
        const QString suffix = n == 1 ? QString() : QString::number(n);
        grid->addWidget(new QLabel(QString::number(n)), n, 0);
        auto* device = new QComboBox;
        device->setObjectName(QStringLiteral("MidiDevice") + suffix);
        // The data tells two special choices apart from real names: "@none" for no device and an
        // empty string for the system default.
        device->addItem(QStringLiteral("None"), QStringLiteral("@none"));
        device->addItem(QStringLiteral("System default"), QString());
        for (const QString& name : outputDevices)
            device->addItem(name, name);
        grid->addWidget(device, n, 1);
        auto* patch = new QComboBox;
        patch->setObjectName(QStringLiteral("MidiPatch%1").arg(n));
        for (const tavlo::PatchEntry& entry : patches.entries)
            patch->addItem(entry.name, entry.name);
        patch->insertSeparator(patch->count());
        // Has to stay the last entry, because onPatchComboActivated inserts imported names at
        // count - 1, just above it.
        patch->addItem(QStringLiteral("Import..."), QStringLiteral("@import"));
        grid->addWidget(patch, n, 2);
        // Before the generic change hookup, so the preview sees the choice.
        connect(patch, &QComboBox::currentIndexChanged, this, [this, patch, port](int index) {
            const QString data = index >= 0 ? patch->itemData(index).toString() : QString();
            if (index >= 0 && data != QLatin1String("@import"))
                lastPatch[port] = data;
        });
        // activated comes only from a choice by the user, also when the same entry is picked
        // again, so setting the index in code does not open a file dialog.
        connect(patch, &QComboBox::activated, this,
                [this, patch, n](int index) { onPatchComboActivated(patch, n, index); });
        auto* delay = new QSpinBox;
        delay->setObjectName(QStringLiteral("MidiDelay%1").arg(n));
        delay->setRange(-500, 500);
        delay->setSingleStep(10);
        delay->setSuffix(QStringLiteral(" ms"));
        delay->setToolTip(QStringLiteral("Negative = earlier; positive = later. Applies at next playback."));
        grid->addWidget(delay, n, 3);
        QPushButton* listen = tavlo::dialogs::makeListenButton(nullptr);
        listen->setObjectName(QStringLiteral("AudioSample") + suffix);
        listen->setAutoDefault(false);
        grid->addWidget(listen, n, 4);
        deviceCombos[port] = device;
        patchCombos[port] = patch;
        delaySpins[port] = delay;
        listenButtons[port] = listen;
        connect(listen, &QPushButton::clicked, this, [this, device] {
            if (auditionDeviceCallback)
                auditionDeviceCallback(device->currentData().toString());
        });
        // There is nothing to listen to on "None". loadValues sets the same state for the case
        // where the index does not change.
        connect(device, &QComboBox::currentIndexChanged, this, [device, listen] {
            listen->setEnabled(device->currentData().toString() != QLatin1String("@none"));
        });
    }
    page->addWidget(box);
    addCheckBox(QStringLiteral("Tell at start when no audio output can be opened"), QStringLiteral("WarnMissingOutput"),
                page)
        ->setToolTip(QStringLiteral("Off: the status bar says it instead of a message box."));
}

void PreferencesDialog::buildMidiInput(QVBoxLayout* page)
{
    auto* box = new QGroupBox(QStringLiteral("MIDI Inputs"));
    box->setObjectName(QStringLiteral("MidiInputs"));
    auto* form = new QFormLayout(box);
    midiInputEnabled = new QCheckBox(QStringLiteral("Enable MIDI note input"));
    midiInputEnabled->setObjectName(QStringLiteral("MidiInputEnabled"));
    form->addRow(midiInputEnabled);
    midiInputDevice = new QComboBox;
    midiInputDevice->setObjectName(QStringLiteral("MidiInputDevice"));
    midiInputDevice->addItem(QStringLiteral("None"), QString());
    // The ports are read once, while the page is built. Without midiInputPorts only "None" is
    // offered, and loadValues may add the stored device as unavailable.
    if (midiInputPorts)
        for (const QString& name : midiInputPorts())
            midiInputDevice->addItem(name, name);
    form->addRow(QStringLiteral("Device"), midiInputDevice);
    midiInputSensitivity = new QSpinBox;
    midiInputSensitivity->setObjectName(QStringLiteral("MidiInputSensitivity"));
    midiInputSensitivity->setRange(0, 300);
    midiInputSensitivity->setSuffix(QStringLiteral(" ms"));
    form->addRow(QStringLiteral("Chord sensitivity"), midiInputSensitivity);
    midiInputChannels = new QComboBox;
    midiInputChannels->setObjectName(QStringLiteral("MidiInputChannels"));
    // The data is not the index here: the entries carry 2, 0 and 1 from top to bottom, so loading
    // and collecting must go through the data.
    midiInputChannels->addItem(QStringLiteral("Automatic fingering"), 2);
    midiInputChannels->addItem(QStringLiteral("First channel for highest string"), 0);
    midiInputChannels->addItem(QStringLiteral("First channel for lowest string"), 1);
    form->addRow(QStringLiteral("String assignment"), midiInputChannels);
    connect(midiInputEnabled, &QCheckBox::toggled, this, [this](bool on) {
        midiInputDevice->setEnabled(on);
        midiInputSensitivity->setEnabled(on);
        midiInputChannels->setEnabled(on);
    });
    page->addWidget(box);
}

// A null item means that no page matches the search, and selects the message page with a neutral
// title.
void PreferencesDialog::showPage(QTreeWidgetItem* item)
{
    if (item) {
        stack->setCurrentIndex(item->data(0, Qt::UserRole).toInt());
        title->setText(item->text(0));
    } else {
        stack->setCurrentWidget(noMatchPage);
        title->setText(QStringLiteral("Settings"));
    }
}

// The caption tells the reach of the reset. A search text comes first, because restoreDefaults
// then affects just the widgets the filter left visible on the current page.
void PreferencesDialog::updateResetButton()
{
    if (!search->text().trimmed().isEmpty())
        resetButton->setText(QStringLiteral("Reset shown settings"));
    else if (tree->currentItem() && tree->currentItem() == fontsItem)
        resetButton->setText(QStringLiteral("Reset all fonts"));
    else
        resetButton->setText(QStringLiteral("Reset page"));
}

// Enter in the search field runs the search and is consumed here; otherwise it would go on to the
// dialog and press the default button.
bool PreferencesDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == search && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            findSetting();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Filters the pages and the tree by the search text. Every word has to occur, in any order and
// ignoring case, so "zoom roll" finds the piano roll zoom. An empty query has no words, matches
// everything and so brings hidden widgets back.
void PreferencesDialog::findSetting()
{
    const QString query = search->text().simplified();
    const QStringList words = query.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const auto matches = [&words](const QString& text) {
        for (const QString& word : words)
            if (!text.contains(word, Qt::CaseInsensitive))
                return false;
        return true;
    };
    matchedPages.clear();
    QTreeWidgetItem* firstMatch = nullptr;
    for (const Page& page : pages) {
        bool matched = false;
        // The unscrolled shortcuts page is judged by its title and a few fixed words and is not
        // filtered inside.
        if (page.scroll)
            matched = tavlo::filterLayout(page.page->layout(), page.item->text(0), matches);
        else
            matched = matches(page.item->text(0) + QStringLiteral(" Keyboard shortcuts commands"));
        // With an empty query a page counts even if its layout reported no match.
        if (matched || query.isEmpty()) {
            matchedPages.insert(page.item);
            if (!firstMatch)
                firstMatch = page.item;
        }
    }
    // Stays on the current page while it still matches, so typing does not jump around; otherwise
    // moves to the first match in tree order, or to none.
    QTreeWidgetItem* chosen = tree->currentItem();
    if (!chosen || !matchedPages.contains(chosen))
        chosen = firstMatch;
    {
        // Hiding the current item can move the selection and would switch pages in between. The
        // signals are blocked and showPage is called once afterwards with the final choice.
        const QSignalBlocker blocker(tree);
        for (const Page& page : pages)
            page.item->setHidden(!matchedPages.contains(page.item));
        tree->setCurrentItem(chosen);
    }
    showPage(chosen);
    if (chosen)
        tree->scrollToItem(chosen);
    if (query.isEmpty())
        status->clear();
    else if (matchedPages.isEmpty())
        status->setText(QStringLiteral("No matches"));
    else if (matchedPages.size() == 1)
        status->setText(QStringLiteral("1 matching page"));
    else
        status->setText(QStringLiteral("%1 matching pages").arg(matchedPages.size()));
}

// True for a widget on the current page that the search has not hidden. isVisibleTo asks about the
// state relative to the dialog, so a widget merely scrolled out of view still counts.
bool PreferencesDialog::shown(const QWidget* widget) const
{
    return widget && widget->isVisibleTo(this) && stack->currentWidget() &&
           stack->currentWidget()->isAncestorOf(widget);
}

// Loads default preferences into all widgets, or into those now shown, and reports it as one
// change. The loading flag holds back the signals of the single widgets, so the preview runs once
// at the end.
void PreferencesDialog::restoreDefaults(bool all)
{
    const bool wasLoading = loading;
    loading = true;
    loadValues(Preferences{}, !all);
    if (all)
        defaultsEditor->reloadFields(false);
    else if (shown(defaultsEditor))
        defaultsEditor->reloadFields(true);
    if (shortcutsPage && (all || shown(shortcutsPage))) {
        // The editor's own notification comes with the one below.
        auto notify = std::exchange(shortcutsPage->onChanged, nullptr);
        shortcutsPage->restoreDefaults(!all);
        shortcutsPage->onChanged = std::move(notify);
    }
    loading = wasLoading;
    // Called after loading is restored, as it returns at once while that flag is set.
    onSettingChanged();
}

// The single gate between the widgets and the owner's preview. It passes only complete states,
// then rebuilds editedPrefs, marks the dialog as changed and calls the preview.
void PreferencesDialog::onSettingChanged()
{
    if (loading)
        return;
    // An exclusive group can lack a checked button until it has been loaded, and collecting then
    // would store values nobody chose.
    if (!themeGroup->checkedButton() || iconSizeGroup->checkedId() < 0 ||
        timelineGroup->checkedId() < 0 || notationGroup->checkedId() < 0 ||
        scrollModeGroup->checkedId() < 0)
        return;
    // collectShortcuts returning false stops the preview here, just as it stops accept.
    if (shortcutsPage && !shortcutsPage->collectShortcuts())
        return;
    // The combo reports "Import..." as its current entry before the activated handler replaces it.
    // That passing state is not previewed.
    if (patchImportShown())
        return;
    collectValues();
    dirty = true;
    if (previewCallback)
        previewCallback();
}

// Fills the widgets from the given preferences. With onlyShown it touches just what shown accepts,
// which makes a filtered reset possible; the other widgets keep the user's edits. The previous
// loading state is restored at the end, so restoreDefaults can call this with the flag already
// set.
void PreferencesDialog::loadValues(const Preferences& prefs, bool onlyShown)
{
    const bool wasLoading = loading;
    loading = true;
    const auto take = [&](const QWidget* widget) { return !onlyShown || shown(widget); };

    for (const ColorRow& row : colorRows)
        if (take(row.button))
            tavlo::setColorButton(row.button, prefs.*row.field);
    for (int role = 0; role < tavlo::scoreTextRoleCount; ++role) {
        FontRow& row = fontRows[role];
        const tavlo::ScoreTextStyle& style = prefs.scoreFonts[role];
        if (take(row.family)) {
            // The default family is stored either by name or as an empty string; both select the
            // first entry, whose data is empty.
            const QString family =
                style.family == QLatin1String(tavlo::defaultScoreFontFamily) ? QString() : style.family;
            selectData(row.family, family, true);
        }
        if (take(row.size)) {
            // A stored size of 0 means the role's default. The box shows the computed size, while
            // the flag makes collectValues write 0 again unless the user edits it.
            row.sizeFollowsDefault = style.pointSize == 0;
            row.size->setValue(style.pointSize == 0 ? defaultRolePoints(role) : style.pointSize);
        }
        if (take(row.style)) {
            // The stored values are kept as they are, even if the combo shows anything other than
            // 1 as not set. Its handler does nothing while loading, so they survive until the user
            // picks a style.
            row.bold = style.bold;
            row.italic = style.italic;
            row.style->setCurrentIndex((style.bold == 1 ? 1 : 0) + 2 * (style.italic == 1 ? 1 : 0));
        }
        if (take(row.colorButton))
            row.color = style.color;
    }
    // After a filtered reset the text and paper colors may not have been reset, so the edited ones
    // are used for inherited colors. The collect that follows refreshes the buttons again.
    if (onlyShown)
        refreshFontColorButtons(editedPrefs.textColor, editedPrefs.paperColor);
    else
        refreshFontColorButtons(prefs.textColor, prefs.paperColor);

    for (const IntSetting& setting : intSettings) {
        QSpinBox* spin = spins.value(QLatin1String(setting.name));
        if (spin && take(spin))
            spin->setValue(prefs.*setting.field);
    }
    for (int i = 0; i < 2; ++i) {
        if (QSpinBox* note = spins.value(QStringLiteral("MetronomeNote%1").arg(i)); take(note))
            note->setValue(prefs.metronomeNotes[i]);
        if (QSpinBox* velocity = spins.value(QStringLiteral("MetronomeVelocity%1").arg(i)); take(velocity))
            velocity->setValue(prefs.metronomeVelocities[i]);
    }
    for (const BoolSetting& setting : boolSettings) {
        QCheckBox* box = checks.value(QLatin1String(setting.name));
        if (box && take(box))
            box->setChecked(prefs.*setting.field);
    }
    // Read from the box and not from prefs, since a filtered reset may have left the box alone.
    const bool backups = checks.value(QStringLiteral("AutomaticBackup"))->isChecked();
    spins.value(QStringLiteral("BackupVersions"))->setEnabled(backups);
    checks.value(QStringLiteral("BackupSubfolder"))->setEnabled(backups);

    // Wheel modifiers: a filtered reset moves a combo only together with
    // every combo it would have to swap with.
    std::array<int, 4> wanted{};
    for (int k = 0; k < 4; ++k)
        wanted[k] = prefs.*wheelFields[k];
    if (!onlyShown) {
        wheelModifiers = wanted;
    } else {
        bool refused = false;
        // Changes go into a copy, so the check for each combo sees the same starting state
        // whatever was decided for the ones before it.
        std::array<int, 4> result = wheelModifiers;
        for (int k = 0; k < 4; ++k) {
            if (!shown(wheelCombos[k]))
                continue;
            bool closes = true;
            int current = k;
            // Follows the chain of swaps: who holds the modifier this combo wants, then who holds
            // the one that combo wants, until it returns to the start. If combos 0 and 1 hold 1
            // and 0 but want 0 and 1, the chain is 0, 1, 0 and closes. With combo 1 filtered out
            // it breaks, and combo 0 keeps its modifier.
            for (int steps = 0; steps < 5; ++steps) {
                int holder = -1;
                for (int j = 0; j < 4; ++j)
                    if (wheelModifiers[j] == wanted[current])
                        holder = j;
                if (holder < 0 || !shown(wheelCombos[holder])) {
                    closes = false;
                    break;
                }
                if (holder == k)
                    break;
                current = holder;
                // Four combos need at most four steps to return. Still not being back by now means
                // the chain circles elsewhere, as it can when two wanted values are equal.
                if (steps == 4)
                    closes = false;
            }
            if (closes)
                result[k] = wanted[k];
            else
                refused = true;
        }
        wheelModifiers = result;
        // Shown once after the loop, however many combos were refused.
        if (refused)
            QMessageBox::information(
                this, QStringLiteral("Default"),
                QStringLiteral("Clear the filter to reset conflicting mouse wheel shortcuts together."));
    }
    for (int k = 0; k < 4; ++k) {
        if (!take(wheelCombos[k]))
            continue;
        // The modifiers are already settled above; a signal from here could start another swap.
        const QSignalBlocker blocker(wheelCombos[k]);
        wheelCombos[k]->setCurrentIndex(wheelCombos[k]->findData(wheelModifiers[k]));
    }

    // The first button stands for its whole group in these visibility tests, because a radio row
    // is shown or hidden as a unit.
    if (take(capoGroup->button(0)))
        checkButton(capoGroup, prefs.capoRelativeNotation ? 1 : 0);
    // If both flags are set, hiding the standard notation wins and "Tab only" is selected.
    if (take(notationGroup->button(0)))
        checkButton(notationGroup, prefs.hideStandardNotation ? 2 : prefs.hideTab ? 1 : 0);
    if (take(transpositionCombo)) {
        checkButton(transpositionGroup, prefs.fixedTransposition ? 0 : 1);
        selectData(transpositionCombo, prefs.transpositionSemitones, false);
        // Set directly, since the Fixed button emits no signal when it already had this state.
        transpositionCombo->setEnabled(prefs.fixedTransposition);
    }
    if (take(metronomePort))
        metronomePort->setCurrentIndex(prefs.metronomePort - 1);
    if (take(midiInputEnabled))
        midiInputEnabled->setChecked(prefs.midiInputEnabled);
    // Follows the box as displayed, which after a filtered reset can differ from prefs.
    midiInputDevice->setEnabled(midiInputEnabled->isChecked());
    midiInputSensitivity->setEnabled(midiInputEnabled->isChecked());
    midiInputChannels->setEnabled(midiInputEnabled->isChecked());
    if (take(midiInputSensitivity))
        midiInputSensitivity->setValue(prefs.midiInputSensitivity);
    if (take(midiInputChannels))
        selectData(midiInputChannels, prefs.midiInputChannels, false);
    if (take(midiInputDevice))
        selectData(midiInputDevice, prefs.midiInputDevice, true);
    for (int port = 0; port < 4; ++port) {
        // The first port has a field of its own; ports 2 to 4 sit in an array at positions 0 to 2.
        const QString device = port == 0 ? prefs.playbackDevice : prefs.playbackDevices[port - 1];
        if (take(deviceCombos[port]))
            selectData(deviceCombos[port], device, true);
        listenButtons[port]->setEnabled(deviceCombos[port]->currentData().toString() != QLatin1String("@none"));
        if (take(patchCombos[port])) {
            QComboBox* combo = patchCombos[port];
            // A patch missing from the list falls back to "General MIDI", and so does a stored
            // import marker, which names an action and not a patch.
            int index = prefs.playbackPatches[port] == QLatin1String("@import")
                            ? -1
                            : combo->findData(prefs.playbackPatches[port]);
            if (index < 0)
                index = combo->findData(QStringLiteral("General MIDI"));
            combo->setCurrentIndex(index);
            // Written here as well as in the combo's handler, because an unchanged index sends no
            // signal.
            lastPatch[port] = index >= 0 ? combo->itemData(index).toString() : QString();
        }
        if (take(delaySpins[port]))
            delaySpins[port]->setValue(prefs.playbackDelays[port]);
    }
    if (take(playheadCombo))
        playheadCombo->setCurrentIndex(prefs.playheadThickness - 1);
    if (take(themeGroup->button(0))) {
        // An unknown theme name selects the first button, Light.
        const int theme = themeNames.indexOf(prefs.appearance);
        checkButton(themeGroup, theme < 0 ? 0 : theme);
    }
    if (take(zoomCombo)) {
        // Matched by text, so 100 looks for "100%". A zoom that is not in the list leaves the
        // combo as it was.
        const int zoom = zoomCombo->findText(QString::number(prefs.zoom) + QLatin1Char('%'));
        if (zoom >= 0)
            zoomCombo->setCurrentIndex(zoom);
    }
    if (take(iconSizeGroup->button(0))) {
        // A size other than 16, 20 or 25 falls back to the first button.
        const auto size = std::find(iconSizes.begin(), iconSizes.end(), prefs.iconSize);
        checkButton(iconSizeGroup, size == iconSizes.end() ? 0 : int(size - iconSizes.begin()));
    }
    if (take(timelineGroup->button(0)))
        checkButton(timelineGroup, std::clamp(prefs.timelineSize, 0, 2));
    if (take(scrollModeGroup->button(0)))
        checkButton(scrollModeGroup, prefs.screenScroll ? 0 : 1);
    loading = wasLoading;
}

// Starts from initialPrefs, not from the last edit, so fields without a widget keep their stored
// value. Each call rebuilds editedPrefs completely from what the widgets hold, including the
// delays that send no change of their own.
void PreferencesDialog::collectValues()
{
    Preferences p = initialPrefs;
    for (const ColorRow& row : colorRows)
        p.*row.field = row.button->property("selectedColor").value<QColor>();
    for (int role = 0; role < tavlo::scoreTextRoleCount; ++role) {
        const FontRow& row = fontRows[role];
        tavlo::ScoreTextStyle& style = p.scoreFonts[role];
        style.family = row.family->currentData().toString();
        style.pointSize = row.sizeFollowsDefault ? 0.0 : row.size->value();
        style.bold = row.bold;
        style.italic = row.italic;
        style.color = row.color;
    }
    for (const IntSetting& setting : intSettings)
        p.*setting.field = spins.value(QLatin1String(setting.name))->value();
    for (int i = 0; i < 2; ++i) {
        p.metronomeNotes[i] = spins.value(QStringLiteral("MetronomeNote%1").arg(i))->value();
        p.metronomeVelocities[i] = spins.value(QStringLiteral("MetronomeVelocity%1").arg(i))->value();
    }
    for (const BoolSetting& setting : boolSettings)
        p.*setting.field = checks.value(QLatin1String(setting.name))->isChecked();
    // Taken from the array, which already includes swaps, and not from the combos.
    for (int k = 0; k < 4; ++k)
        p.*wheelFields[k] = wheelModifiers[k];
    p.capoRelativeNotation = capoGroup->checkedId() == 1;
    p.hideStandardNotation = notationGroup->checkedId() == 2;
    p.hideTab = notationGroup->checkedId() == 1;
    p.fixedTransposition = transpositionGroup->checkedId() == 0;
    p.transpositionSemitones = transpositionCombo->currentData().toInt();
    p.metronomePort = metronomePort->currentIndex() + 1;
    p.midiInputEnabled = midiInputEnabled->isChecked();
    p.midiInputDevice = midiInputDevice->currentData().toString();
    p.midiInputSensitivity = midiInputSensitivity->value();
    p.midiInputChannels = midiInputChannels->currentData().toInt();
    for (int port = 0; port < 4; ++port) {
        const QString device = deviceCombos[port]->currentData().toString();
        if (port == 0)
            p.playbackDevice = device;
        else
            p.playbackDevices[port - 1] = device;
        // While no real patch is selected, the port keeps the patch from initialPrefs instead of
        // storing the import marker.
        if (patchCombos[port]->currentIndex() >= 0 &&
            patchCombos[port]->currentData().toString() != QLatin1String("@import"))
            p.playbackPatches[port] = patchCombos[port]->currentData().toString();
        p.playbackDelays[port] = delaySpins[port]->value();
    }
    p.playheadThickness = playheadCombo->currentIndex() + 1;
    if (QAbstractButton* theme = themeGroup->checkedButton())
        p.appearance = theme->text();
    bool ok = false;
    const QString zoomText = zoomCombo->currentText();
    // Cuts the percent sign before converting, so "125%" gives 125. A text that is not a number is
    // stored as 0.
    const int zoom = zoomText.left(zoomText.size() - 1).toInt(&ok);
    p.zoom = ok ? zoom : 0;
    // checkedId is -1 when nothing is checked; the clamp keeps that inside the array.
    p.iconSize = iconSizes[std::clamp(iconSizeGroup->checkedId(), 0, 2)];
    p.timelineSize = std::clamp(timelineGroup->checkedId(), 0, 2);
    p.screenScroll = scrollModeGroup->checkedId() == 0;
    editedPrefs = p;
    refreshFontColorButtons(editedPrefs.textColor, editedPrefs.paperColor);
}

// Lets a font without a color of its own display the one it inherits, without storing it. It runs
// after each collect, so a new text or paper color shows on these buttons at once.
void PreferencesDialog::refreshFontColorButtons(const QColor& text, const QColor& paper)
{
    for (int role = 0; role < tavlo::scoreTextRoleCount; ++role) {
        FontRow& row = fontRows[role];
        QColor inherited = text;
        // Bar numbers inherit red on light, nearly colorless paper. White has saturation 0 and
        // value 255 and qualifies; grey paper with value 180 does not, so the text color is used
        // there.
        if (role == tavlo::BarNumbersRole && paper.hsvSaturation() < 31 && paper.value() >= 200)
            inherited = QColor(255, 0, 0);
        const QColor shownColor = row.color.isValid() ? row.color : inherited;
        // Restyles only on a difference. The second test covers a button that has no property yet,
        // which would read as an invalid color and could wrongly compare equal.
        if (row.colorButton->property("selectedColor").value<QColor>() != shownColor ||
            !row.colorButton->property("selectedColor").isValid())
            tavlo::setColorButton(row.colorButton, shownColor);
        if (role == tavlo::ChordNamesRole)
            row.colorButton->setToolTip(QStringLiteral("Chord labels in diagrams and above the staff"));
    }
}

// Replaces the short family lists with all Latin fonts, once per dialog. The rows share one model,
// so the families are listed and styled a single time instead of once per row.
void PreferencesDialog::fillFontFamilies()
{
    if (fontFamiliesFilled)
        return;
    fontFamiliesFilled = true;
    auto* model = new QStandardItemModel(this);
    const QFont base = fontRows[0].family->font();
    const auto add = [&](const QString& text, const QString& data) {
        auto* item = new QStandardItem(text);
        item->setData(data, Qt::UserRole);
        QFont font = base;
        // Each entry is drawn in its own family, so the list doubles as a sample.
        font.setFamily(data.isEmpty() ? QLatin1String(tavlo::defaultScoreFontFamily) : data);
        item->setFont(font);
        model->appendRow(item);
    };
    add(QLatin1String(tavlo::defaultScoreFontFamily), QString());
    for (const QString& family : QFontDatabase::families(QFontDatabase::Latin))
        if (!family.contains(QStringLiteral("tavlo"), Qt::CaseInsensitive) &&
            family != QLatin1String(tavlo::defaultScoreFontFamily))
            add(family, family);
    for (FontRow& row : fontRows) {
        // Read before the model is replaced, as that resets the selection. A stored family may so
        // far have been marked unavailable simply because the list was not filled; looking it up
        // by data now finds the real entry.
        const QString data = row.family->currentData().toString();
        const QSignalBlocker blocker(row.family);
        row.family->setModel(model);
        int index = row.family->findData(data);
        if (index < 0) {
            // This adds to the shared model, so the entry appears in the other lists too, and a
            // later row with the same family finds it there.
            row.family->addItem(data + QStringLiteral(" (unavailable)"), data);
            index = row.family->count() - 1;
        }
        row.family->setCurrentIndex(index);
    }
}

// The button keeps the color in its property, so setting it and reporting a change is enough for
// collectValues to pick it up. Cancelling gives an invalid color and changes nothing.
void PreferencesDialog::pickColor(const ColorRow& row, const QString& label)
{
    const QColor chosen =
        QColorDialog::getColor(row.button->property("selectedColor").value<QColor>(), this, label);
    if (!chosen.isValid())
        return;
    tavlo::setColorButton(row.button, chosen);
    onSettingChanged();
}

// Keeps the four modifiers distinct by handing the old one to whichever combo held the new one.
// With 1, 2, 0, 3, setting the first combo to 2 gives 2, 1, 0, 3. The blocked signal stops the
// other combo from starting a swap of its own.
void PreferencesDialog::onWheelModifierChanged(int k)
{
    if (loading)
        return;
    const int v = wheelCombos[k]->currentData().toInt();
    const int old = wheelModifiers[k];
    if (v == old)
        return;
    for (int j = 0; j < 4; ++j) {
        if (j != k && wheelModifiers[j] == v) {
            const QSignalBlocker blocker(wheelCombos[j]);
            wheelCombos[j]->setCurrentIndex(wheelCombos[j]->findData(old));
            wheelModifiers[j] = old;
        }
    }
    wheelModifiers[k] = v;
}

// The dirty flag covers changes that went through onSettingChanged. The checks after it cover what
// bypasses that path: imported patch files, playback delays and text typed into the score
// defaults.
bool PreferencesDialog::isDirty() const
{
    if (dirty)
        return true;
    if (!pendingPatchFiles.isEmpty())
        return true;
    for (int port = 0; port < 4; ++port)
        if (delaySpins[port]->value() != initialPrefs.playbackDelays[port])
            return true;
    for (const QLineEdit* edit : defaultsEditor->findChildren<QLineEdit*>())
        if (edit->isModified())
            return true;
    for (const QPlainTextEdit* edit : defaultsEditor->findChildren<QPlainTextEdit*>())
        if (edit->document()->isModified())
            return true;
    return false;
}

// Tells whether some port is showing the import action instead of a patch, a state that lasts from
// the user's choice until onPatchComboActivated resets it.
bool PreferencesDialog::patchImportShown() const
{
    for (const QComboBox* combo : patchCombos)
        if (combo && combo->currentData().toString() == QLatin1String("@import"))
            return true;
    return false;
}

// Notes a patch file for removal on Cancel, but only if it lies directly in the user patch folder,
// ends in ".gpp" and was not there when the dialog opened. Folders are compared by canonical path,
// so a different spelling or a link to the same folder still matches; a missing folder gives an
// empty path and nothing is noted.
void PreferencesDialog::recordImportedFile(const QString& path)
{
    if (path.isEmpty())
        return;
    const QFileInfo file(path);
    const QString folder = QFileInfo(userPatchFolder).canonicalFilePath();
    if (folder.isEmpty() || QFileInfo(file.absolutePath()).canonicalFilePath() != folder)
        return;
    if (!file.fileName().endsWith(QStringLiteral(".gpp")) || userPatchFiles.contains(file.fileName()))
        return;
    pendingPatchFiles.insert(QDir(folder).filePath(file.fileName()));
}

// Handles the import entry and ignores real patches. The port counts from 1, lastPatch from 0.
void PreferencesDialog::onPatchComboActivated(QComboBox* combo, int port, int index)
{
    if (!combo || port < 1 || port > 4 || index < 0 ||
        combo->itemData(index).toString() != QLatin1String("@import"))
        return;
    {
        // Goes back to the previous patch before asking for a file, so that cancelling or a failed
        // import needs no cleanup. Signals are blocked because nothing has really changed yet.
        const QSignalBlocker blocker(combo);
        const int previous = combo->findData(lastPatch[port - 1]);
        combo->setCurrentIndex(previous >= 0 ? previous : 0);
    }
    // A choosePatchFile or importPatch set by the owner takes the place of the file dialog or the
    // standard import.
    const QString file = choosePatchFile
                             ? choosePatchFile(this)
                             : QFileDialog::getOpenFileName(this, QStringLiteral("Import Instrument Patch"),
                                                            QString(),
                                                            QStringLiteral("Guitar Pro patches (*.gpp)"));
    if (file.isEmpty())
        return;
    tavlo::PatchImport imported;
    try {
        imported = importPatch ? importPatch(patches, file) : tavlo::importPatchFile(patches, file);
    } catch (const std::exception& error) {
        QMessageBox::warning(this, QStringLiteral("Instrument Patch"), QString::fromUtf8(error.what()));
        return;
    }
    if (imported.name.isEmpty())
        return;
    // Done before the lists change; reject then knows about the new file even if the user cancels
    // right away.
    recordImportedFile(imported.createdFile);
    // The name is offered on all four ports, just above the import entry, and is not added twice
    // when a patch is imported again.
    for (QComboBox* list : patchCombos)
        if (list->findData(imported.name) < 0)
            list->insertItem(list->count() - 1, imported.name, imported.name);
    // Signals are open here on purpose: the change updates lastPatch and then runs the preview.
    combo->setCurrentIndex(combo->findData(imported.name));
}

// Embeds the shortcuts editor as a page. It is a dialog of its own, so its window flags are
// cleared to make it an ordinary child, and its button box is removed because this dialog's
// buttons decide. It arrives after the constructor has connected the general signals and reports
// through onChanged instead.
void PreferencesDialog::addShortcuts(const QHash<QString, QAction*>& actions)
{
    auto* editor = new tavlo::dialogs::Shortcuts(actions, this);
    editor->setWindowFlags(Qt::WindowFlags());
    delete editor->findChild<QDialogButtonBox*>();
    editor->onChanged = [this] { onSettingChanged(); };
    shortcutsPage = editor;
    addPage(QStringLiteral("Keyboard shortcuts"), editor, false);
}

// Saves in a fixed order: shortcuts are checked first, then the score defaults, the preferences
// and finally the shortcuts are written. A refusal or failure before the end returns without
// closing, so the user keeps the edits and can try again.
void PreferencesDialog::accept()
{
    if (shortcutsPage && !shortcutsPage->collectShortcuts())
        return;
    // Needed although changes are collected as they happen, because the delay boxes do not trigger
    // onSettingChanged.
    collectValues();
    bool defaultsSaved = false;
    try {
        defaultsSaved = defaultsEditor->saveIfChanged(settingsPath);
    } catch (const std::exception&) {
        defaultsSaved = false;
    }
    if (!defaultsSaved) {
        QMessageBox::warning(this, QStringLiteral("Preferences"),
                             QStringLiteral("Could not save default score information."));
        return;
    }
    if (!savePreferences(editedPrefs, settingsPath)) {
        QMessageBox::warning(this, QStringLiteral("Preferences"),
                             QStringLiteral("Could not save preferences to ") +
                                 QDir::toNativeSeparators(settingsPath));
        return;
    }
    if (shortcutsPage) {
        // Written after savePreferences has succeeded on the same path. Only the entries in edits
        // are touched, and PortableText keeps the stored form independent of language and
        // platform.
        QSettings settings(settingsPath, QSettings::IniFormat);
        for (auto it = shortcutsPage->edits.cbegin(); it != shortcutsPage->edits.cend(); ++it)
            settings.setValue(QStringLiteral("Shortcuts/") + it.key(),
                              it.value().toString(QKeySequence::PortableText));
    }
    QDialog::accept();
}

// Also runs for Escape and the window's close button, since QDialog sends both here.
void PreferencesDialog::reject()
{
    // Only files this dialog created directly in the user patch folder go;
    // each is checked again now, so a link or a folder put there meanwhile
    // stays.
    const QString folder = QFileInfo(userPatchFolder).canonicalFilePath();
    for (const QString& path : std::as_const(pendingPatchFiles)) {
        const QFileInfo file(path);
        // An empty folder path means the patch folder no longer exists, so nothing is removed.
        if (folder.isEmpty() || file.isSymLink() || !file.isFile())
            continue;
        // Recorded with the folder's canonical path, which must still be
        // the folder's own path (no link put in its place since).
        if (file.absolutePath() != folder || QFileInfo(file.absolutePath()).canonicalFilePath() != folder)
            continue;
        QFile::remove(file.absoluteFilePath());
    }
    pendingPatchFiles.clear();
    // Without a change that went through the preview there is nothing for the owner to take back.
    if (dirty && revertCallback)
        revertCallback();
    QDialog::reject();
}
