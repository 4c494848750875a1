// The three instrument toolbars: building the panes on them, their
// display-mode menus, the pane settings, the drum pads' presses and the
// toolbars' shown/hidden state.

#include "panes/instrumentpanes.h"

#include "shell/calllog.h"
#include "panes/fretboard.h"
#include "panes/instrumenttoolbar.h"
#include "panes/notedisplay.h"
#include "panes/percussionpads.h"
#include "panes/pianokeyboard.h"

#include <QActionGroup>
#include <QBoxLayout>
#include <QMenu>
#include <QSettings>
#include <QStyle>

#include <algorithm>
#include <array>

namespace tavlo {

namespace {

struct ModeLabel {
    int mode;
    const char* label;
};
// The modes offered in both menus. Their numbers are the DisplayMode values, the same four that
// validDisplayMode() lets through.
constexpr std::array<ModeLabel, 4> displayModes{{
    {1, "Beat"},
    {2, "Beat & Bar"},
    {4, "Beat & Next"},
    {5, "Beat & Scale"},
}};

// Doubles the ampersand, because a menu would take a single one as the mark of a mnemonic and not
// show it.
QString menuText(const char* label)
{
    return QString::fromLatin1(label).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// QSettings can't be copied; returning it works because the temporary is constructed directly in
// the caller's variable.
QSettings openPaneSettings(const QString& path)
{
    return QSettings(path, QSettings::IniFormat);
}

int textWidth(const QWidget* widget, const QString& text)
{
    return widget->fontMetrics().horizontalAdvance(text);
}

// The room the current style takes for the toolbar's drag handle. The sizing code adds it to the
// content's width, as a fixed toolbar width has to include it.
int handleExtent(const QToolBar* toolbar)
{
    return toolbar->style()->pixelMetric(QStyle::PM_ToolBarHandleExtent, nullptr, toolbar);
}

// The display-mode menu of a toolbar button; the keyboard's actions carry
// object names, the fretboard's their mode as data.
template <typename Chosen>
void buildModeMenu(QToolButton* button, int current, bool named, Chosen chosen)
{
    // The menu belongs to the button, and the group to the menu, so both go with the button.
    auto* menu = new QMenu(button);
    auto* group = new QActionGroup(menu);
    group->setExclusive(true);
    for (const ModeLabel& entry : displayModes) {
        QAction* action = menu->addAction(menuText(entry.label));
        if (named)
            action->setObjectName(QStringLiteral("KeyboardDisplayMode_%1").arg(entry.mode));
        else
            action->setData(entry.mode);
        action->setCheckable(true);
        group->addAction(action);
        // Ticks the entry of the current mode and labels the button with it. A mode outside the
        // table would leave the button without a label.
        if (entry.mode == current) {
            action->setChecked(true);
            setControlLabel(button, QString::fromLatin1(entry.label));
        }
        const int mode = entry.mode;
        const QString label = QString::fromLatin1(entry.label);
        // Reacts to triggered, which setChecked() does not emit, so showKeyboardMode() can move
        // the tick without running the choice again. Mode and label are captured by value because
        // the lambda outlives the loop.
        QObject::connect(action, &QAction::triggered, button, [chosen, mode, label] { chosen(mode, label); });
    }
    button->setMenu(menu);
    button->setPopupMode(QToolButton::InstantPopup);
}

}  // namespace

// Builds the keyboard pane's widgets; finishKeyboard() sizes and hides the toolbar and connects
// the note clicks afterwards.
InstrumentToolbar* InstrumentPanes::buildKeyboard(QWidget* parent)
{
    // Has to come first: the menu below is built from displayMode(). buildFretboard() reads that
    // mode too, without loading the settings itself.
    loadSettings(host_->panesSettingsFile());
    keyboardToolbar = new InstrumentToolbar(QStringLiteral("Toolbar_Keyboard"), QStringLiteral("Keyboard"), parent);

    auto* container = new QWidget();
    container->setFixedHeight(64);
    auto* row = new QHBoxLayout(container);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(3);
    auto* column = new QVBoxLayout();
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);

    auto* modeButton = new KeyboardControlButton(container);
    modeButton->setObjectName(QStringLiteral("KeyboardDisplayMode"));
    // A first width taken from the longest label; fitKeyboardToolbar() later fits the button to
    // the label it really shows.
    modeButton->setFixedSize(textWidth(modeButton, QStringLiteral("Beat & Scale")) + 20, 20);
    buildModeMenu(modeButton, displayMode(), true,
                  [this](int mode, const QString& label) { setKeyboardDisplayMode(mode, label); });
    column->addWidget(modeButton, 0, Qt::AlignLeft);

    auto* scalesButton = new KeyboardControlButton(container);
    scalesButton->setObjectName(QStringLiteral("KeyboardScales"));
    scalesButton->setText(QStringLiteral("Scales"));
    scalesButton->setFixedHeight(20);
    scalesButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    QObject::connect(scalesButton, &QToolButton::clicked, scalesButton, [this] { host_->showKeyboardScales(); });
    column->addWidget(scalesButton, 0, Qt::AlignLeft);
    column->addStretch();

    pianoKeyboard = new PianoKeyboard(container);
    // Inserted at position 0 so that the keyboard stands left of the button column. Being in the
    // container makes that its parent widget, which the sizing methods reach through
    // parentWidget().
    row->insertWidget(0, pianoKeyboard);
    row->addLayout(column);
    container->setFixedWidth(pianoKeyboard->width() + 3 + modeButton->width());
    keyboardToolbar->addWidget(container);
    return keyboardToolbar;
}

void InstrumentPanes::finishKeyboard()
{
    // Expects buildKeyboard() to have run, as the toolbar and the keyboard are used without a
    // check. The height of 70 leaves 6 pixels beyond the container's 64.
    keyboardToolbar->setFixedSize(pianoKeyboard->parentWidget()->width() + handleExtent(keyboardToolbar) + 12, 70);
    // Replaces the width just set by one measured from the button texts; the height stays.
    fitKeyboardToolbar();
    keyboardToolbar->hide();
    pianoKeyboard->onNoteClicked = [this](int pitch) { host_->enterKeyboardPitch(pitch); };
}

// Builds the fretboard pane in the same two steps as the keyboard, with finishFretboard() as the
// second. Here the mode button's actions carry the mode as data instead of an object name.
InstrumentToolbar* InstrumentPanes::buildFretboard(QWidget* parent)
{
    fretboardToolbar = new InstrumentToolbar(QStringLiteral("Toolbar_Fretboard"), QStringLiteral("Fretboard"), parent);
    auto* container = new QWidget();
    container->setObjectName(QStringLiteral("FretboardContainer"));
    auto* row = new QHBoxLayout(container);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(3);
    fretboard = new Fretboard(container);
    row->addWidget(fretboard);

    auto* column = new QVBoxLayout();
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto* modeButton = new KeyboardControlButton(container);
    modeButton->setObjectName(QStringLiteral("FretboardDisplayMode"));
    buildModeMenu(modeButton, displayMode(), false,
                  [this](int mode, const QString& label) { setFretboardDisplayMode(mode, label); });
    // Measured after buildModeMenu(), which puts the current mode's label on the button.
    modeButton->setFixedSize(textWidth(modeButton, modeButton->text()) + 22, 20);
    column->addWidget(modeButton, 0, Qt::AlignLeft);
    auto* scalesButton = new KeyboardControlButton(container);
    scalesButton->setObjectName(QStringLiteral("FretboardScales"));
    scalesButton->setText(QStringLiteral("Scales"));
    scalesButton->setFixedSize(textWidth(scalesButton, QStringLiteral("Scales")) + 10, 20);
    QObject::connect(scalesButton, &QToolButton::clicked, scalesButton, [this] { host_->showKeyboardScales(); });
    column->addWidget(scalesButton, 0, Qt::AlignLeft);
    column->addStretch();
    row->addLayout(column);
    // The 3 is the row's spacing between fretboard and buttons. The height follows the fretboard,
    // so the button column has to fit into it.
    container->setFixedSize(fretboard->width() + 3 + modeButton->width(), fretboard->height());
    fretboardToolbar->addWidget(container);
    return fretboardToolbar;
}

void InstrumentPanes::finishFretboard()
{
    // Expects buildFretboard() to have run. The width is the container's hint plus the drag handle
    // and 12 pixels.
    fretboardToolbar->setFixedSize(fretboard->parentWidget()->sizeHint().width() + handleExtent(fretboardToolbar) + 12,
                                   fretboard->height() + 6);
    fretboardToolbar->hide();
    fretboard->onPositionClicked = [this](int string, int fret) { host_->enterFretboardNote(string, fret); };
}

// Builds the drum pane and routes its callbacks to the host. The pads know nothing of the host:
// they call these functions, and this class decides what a press means.
InstrumentToolbar* InstrumentPanes::buildPercussion(QWidget* parent)
{
    percussionToolbar = new InstrumentToolbar(QStringLiteral("Toolbar_Percussion"), QStringLiteral("Drum Machine"),
                                              parent);
    percussionPads = new PercussionPads(host_->panesSettingsFile());
    percussionPads->onPadHit = [this](int note, int string) { host_->enterPercussionNote(note, string); };
    // One host method serves three requests: index -1 asks for a refresh, -1 with the second
    // argument true opens the editor, and an index from 0 up pastes that pattern.
    percussionPads->onRefreshPatterns = [this] { host_->drumPatterns(-1, false, false); };
    percussionPads->onOpenPatternEditor = [this] { host_->drumPatterns(-1, true, false); };
    percussionPads->onPastePattern = [this](int index) { host_->drumPatterns(index, false, false); };
    // The pads are created without a parent; the toolbar takes ownership here.
    percussionToolbar->addWidget(percussionPads);
    return percussionToolbar;
}

void InstrumentPanes::finishPercussion()
{
    percussionToolbar->setFixedSize(percussionPads->width() + handleExtent(percussionToolbar) + 12,
                                    percussionPads->height() + 6);
    percussionToolbar->hide();
}

// Plays a pad by index, with nearly the same choice as PercussionPads::onPadClicked(): a pattern
// in pattern mode, otherwise a note. Edit mode is not consulted, so a hit enters the note even
// while the pads are being edited. Does nothing before the pads are built, while they are disabled
// or while playback blocks input.
void InstrumentPanes::hitPad(int index)
{
    if (!percussionPads || !percussionPads->isEnabled() || host_->panesPlaybackBlocked())
        return;
    if (index < 0 || index >= PercussionPads::padCount)
        return;
    PercussionPads& pads = *percussionPads;
    if (pads.patternMode) {
        // The index counts from the page's first pattern: with pageStart 16, pad 3 stands for
        // pattern 19. A pad past the end of the list is ignored.
        if (pads.percussionTrack && pads.pageStart + index < pads.patternNames.size())
            host_->drumPatterns(pads.pageStart + index, false, false);
        return;
    }
    if (pads.onPadHit)
        pads.onPadHit(pads.pads[size_t(index)]->note, pads.pads[size_t(index)]->string);
}

// Called when an entry of the keyboard's menu is triggered. The click has already moved the tick
// in the exclusive group, so only the button's label is updated here.
void InstrumentPanes::setKeyboardDisplayMode(int mode, const QString& label)
{
    setDisplayMode(mode);
    if (keyboardToolbar)
        if (auto* button = keyboardToolbar->findChild<QToolButton*>(QStringLiteral("KeyboardDisplayMode")))
            setControlLabel(button, label);
    // Follows the new label, since the button's width is measured from its text.
    fitKeyboardToolbar();
    saveSettings(host_->panesSettingsFile());
    refreshViews(0, false);
}

void InstrumentPanes::setFretboardDisplayMode(int mode, const QString& label)
{
    setDisplayMode(mode);
    if (fretboardToolbar)
        if (auto* button = fretboardToolbar->findChild<QToolButton*>(QStringLiteral("FretboardDisplayMode")))
            setControlLabel(button, label);
    // Both panes read one display mode, so a choice on the fretboard also moves the keyboard's
    // label and tick, and the keyboard toolbar is fitted to the new label.
    showKeyboardMode(mode, label);
    fitKeyboardToolbar();
    saveSettings(host_->panesSettingsFile());
    refreshViews(0, false);
}

// Sets the scale and switches to Beat & Scale, because soundingNotes() puts the scale's pitches
// into the context in that mode alone. Scale and mode are both set before the settings are saved
// and the views refreshed.
void InstrumentPanes::chooseScale(int root, int scale)
{
    // Logged for the callers' tests (the scales dialog, the detection).
    recordCall(QStringLiteral("setKeyboardScale"), {QString::number(root), QString::number(scale)});
    setScale(root, scale);
    setDisplayMode(BeatAndScaleMode);
    showKeyboardMode(BeatAndScaleMode, QStringLiteral("Beat & Scale"));
    fitKeyboardToolbar();
    saveSettings(host_->panesSettingsFile());
    refreshViews(0, false);
}

// Fits the keyboard toolbar from the inside out: buttons to their texts, container to the keyboard
// plus the wider button, toolbar to the container. A keyboard of 500 with buttons of 90 and 60
// gives a container of 500 + 90 + 3 = 593. Returns early while the widgets don't exist, so the
// mode setters may run before the toolbar is built.
void InstrumentPanes::fitKeyboardToolbar()
{
    if (!pianoKeyboard || !keyboardToolbar)
        return;
    auto* modeButton = keyboardToolbar->findChild<QToolButton*>(QStringLiteral("KeyboardDisplayMode"));
    auto* scalesButton = keyboardToolbar->findChild<QToolButton*>(QStringLiteral("KeyboardScales"));
    if (!modeButton || !scalesButton)
        return;
    const int modeWidth = textWidth(modeButton, modeButton->text()) + 22;
    const int scalesWidth = textWidth(scalesButton, scalesButton->text()) + 10;
    modeButton->setFixedWidth(modeWidth);
    scalesButton->setFixedWidth(scalesWidth);
    const int containerWidth = pianoKeyboard->width() + std::max(modeWidth, scalesWidth) + 3;
    if (QWidget* container = pianoKeyboard->parentWidget())
        container->setFixedWidth(containerWidth);
    // The same handle and margin allowance as in finishKeyboard(); keep the two in step.
    keyboardToolbar->setFixedWidth(containerWidth + handleExtent(keyboardToolbar) + 12);
}

void InstrumentPanes::showKeyboardMode(int mode, const QString& label)
{
    if (!keyboardToolbar)
        return;
    auto* button = keyboardToolbar->findChild<QToolButton*>(QStringLiteral("KeyboardDisplayMode"));
    if (!button)
        return;
    setControlLabel(button, label);
    // Finds the entry by the object name that buildModeMenu() gave it, so the two name patterns
    // must match.
    if (QMenu* menu = button->menu())
        for (QAction* action : menu->actions())
            action->setChecked(action->objectName() == QStringLiteral("KeyboardDisplayMode_%1").arg(mode));
}

void InstrumentPanes::keyboardVisibilityChanged(bool visible)
{
    followVisibility("View_Keyboard", "Keyboard/Visible", visible);
}

void InstrumentPanes::fretboardVisibilityChanged(bool visible)
{
    followVisibility("View_Fretboard", "Fretboard/Visible", visible);
}

void InstrumentPanes::percussionVisibilityChanged(bool visible)
{
    followVisibility("View_DrumMachine", "Percussion/Visible", visible);
}

// Common path of the three visibility slots: ticks the pane's menu action, refreshes a pane that
// has appeared, then stores the state and reports the changed layout.
void InstrumentPanes::followVisibility(const char* actionId, const char* key, bool visible)
{
    host_->checkPaneAction(QString::fromLatin1(actionId), visible);
    if (visible)
        refreshViews(0, false);
    // Action and view follow in any case, but the state is stored only while tracking is on and
    // the window is shown. Otherwise changes that come while the window is hidden would overwrite
    // the stored choice.
    if (!visibilityTracked() || !host_->panesWindowShown())
        return;
    {
        // The inner block destroys the settings object, which writes the value to the file before
        // the host hears of the change.
        QSettings s = openPaneSettings(host_->panesSettingsFile());
        s.setValue(QString::fromLatin1(key), visible);
    }
    host_->panesLayoutChanged();
}

}  // namespace tavlo
