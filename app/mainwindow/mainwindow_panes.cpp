// The three instrument toolbars of the main window: building them, their
// display-mode menus, the pane settings and the visibility slots.

#include "mainwindow/mainwindow.h"

#include "shell/calllog.h"
#include "panes/fretboard.h"
#include "panes/instrumenttoolbar.h"
#include "panes/notedisplay.h"
#include "panes/percussionpads.h"
#include "panes/pianokeyboard.h"
#include "theory/scales.h"

#include <QActionGroup>
#include <QApplication>
#include <QBoxLayout>
#include <QMenu>
#include <QSettings>
#include <QStyle>

#include <algorithm>
#include <array>

namespace {

// Builds the keyboard, fretboard and drum machine toolbars, sizes each to its content and hides it
// before connecting its visibility signal. Keyboard and fretboard share keyboardDisplayMode;
// createKeyboard loads it from the settings, so it has to run before createFretboard, whose menu
// reads it. The mode and scale setters store the new state, update the labels, refit the keyboard
// toolbar, save and then refresh the instrument views. Visibility changes all end in
// followPaneVisibility, which stores them once tracking is on.
struct ModeLabel {
    // The number is what gets saved and what forms the action's object name, so changing it would
    // orphan stored settings.
    int mode;
    const char* label;
};
constexpr std::array<ModeLabel, 4> displayModes{{
    {1, "Beat"},
    {2, "Beat & Bar"},
    {4, "Beat & Next"},
    {5, "Beat & Scale"},
}};

// The scale names "Keyboard/ScaleType" meant before the scale library.
constexpr std::array<const char*, 13> legacyScaleNames{
    "Major Scale",        "Minor Scale",         "Harmonic Minor Scale", "Melodic Minor Scale", "Pentatonic Major Scale",
    "Pentatonic Minor Scale", "Blues Minor Scale", "Dorian Mode",         "Phrygian Mode",       "Lydian Mode",
    "Mixolydian Mode",    "Locrian Mode",        "Chromatic Scale",
};

// Qt reads a single ampersand in a menu text as a mnemonic marker. "Beat & Bar" becomes "Beat &&
// Bar", which the menu shows with one ampersand.
QString menuText(const char* label)
{
    return QString::fromLatin1(label).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// QSettings cannot be copied; returning it by value works because C++17 constructs the temporary
// directly in the caller's variable.
QSettings openPaneSettings(const QString& path)
{
    return QSettings(path, QSettings::IniFormat);
}

int textWidth(const QWidget* widget, const QString& text)
{
    return widget->fontMetrics().horizontalAdvance(text);
}

int handleExtent(const QToolBar* toolbar)
{
    // The handle's width depends on the style, so it is asked for rather than fixed, and added to
    // each toolbar's width.
    return toolbar->style()->pixelMetric(QStyle::PM_ToolBarHandleExtent, nullptr, toolbar);
}

// The display-mode menu of a toolbar button; the keyboard's actions carry
// object names, the fretboard's their mode as data.
template <typename Chosen>
void buildModeMenu(QToolButton* button, int current, bool named, Chosen chosen)
{
    // The button owns the menu and the menu owns the group, so all of it goes away with the
    // toolbar.
    auto* menu = new QMenu(button);
    auto* group = new QActionGroup(menu);
    group->setExclusive(true);
    for (const ModeLabel& entry : displayModes) {
        QAction* action = menu->addAction(menuText(entry.label));
        // showKeyboardMode finds the entry to check by this object name, so the two formats must
        // stay the same.
        if (named)
            action->setObjectName(QStringLiteral("KeyboardDisplayMode_%1").arg(entry.mode));
        else
            action->setData(entry.mode);
        action->setCheckable(true);
        group->addAction(action);
        // A mode that is not in the table leaves every entry unchecked and the button's text as it
        // was.
        if (entry.mode == current) {
            action->setChecked(true);
            button->setText(QString::fromLatin1(entry.label));
        }
        // Mode and label are copied because the handler runs long after the loop. It hangs on
        // triggered, which setChecked does not emit, so checking an entry from code does not call
        // chosen.
        const int mode = entry.mode;
        const QString label = QString::fromLatin1(entry.label);
        QObject::connect(action, &QAction::triggered, button, [chosen, mode, label] { chosen(mode, label); });
    }
    button->setMenu(menu);
    button->setPopupMode(QToolButton::InstantPopup);
}

void placeInstrumentToolbar(ToolbarDockHost* host, QToolBar* toolbar)
{
    // The break gives each instrument a row of its own instead of sharing the line with the
    // toolbar before it.
    host->addToolBarBreak(Qt::TopToolBarArea);
    host->addToolBar(Qt::TopToolBarArea, toolbar);
    host->registerToolBar(toolbar);
    // Only the top and bottom areas are allowed, as these toolbars are wide and have a fixed size.
    toolbar->setAllowedAreas(Qt::TopToolBarArea | Qt::BottomToolBarArea);
}

}  // namespace

void MainWindow::createKeyboard()
{
    {
        QSettings s = openPaneSettings(settingsFile);
        keyboardDisplayMode = tavlo::validDisplayMode(s.value(QStringLiteral("Keyboard/Mode"), 4).toInt());
        // Clamping keeps a damaged or hand-edited settings file from giving a root outside the
        // twelve semitones.
        keyboardScaleRoot = std::clamp(s.value(QStringLiteral("Keyboard/ScaleRoot"), 0).toInt(), 0, 11);
        const int scales = int(tavlo::scales::library().size());
        // The stored type is an index into the scale library, with -1 also allowed. An index past
        // the end of the library is cut to the last scale.
        keyboardScaleType = std::clamp(s.value(QStringLiteral("Keyboard/ScaleType"), 0).toInt(), -1, scales - 1);
        // Without the version key the stored number counts in legacyScaleNames, so it is
        // translated by name into a library index. saveKeyboardSettings writes the key; until then
        // the same translation simply runs again at each start.
        if (!s.contains(QStringLiteral("Keyboard/ScaleLibraryVersion"))) {
            const int legacy = s.value(QStringLiteral("Keyboard/ScaleType"), 0).toInt();
            // A stored 7 gives "Dorian Mode"; numbers outside the table, such as -1 or 20, give
            // "Major Scale".
            QString name = QString::fromLatin1(legacy >= 0 && legacy < int(legacyScaleNames.size())
                                                   ? legacyScaleNames[size_t(legacy)]
                                                   : legacyScaleNames[0]);
            // This scale goes by another name in the library, so the old name would find nothing.
            if (name == QLatin1String("Minor Scale"))
                name = QStringLiteral("Natural Minor");
            // Index 0 stands if the library has no scale of that name. It also replaces the value
            // clamped above, which was read as a library index.
            keyboardScaleType = 0;
            const auto& library = tavlo::scales::library();
            for (size_t i = 0; i < library.size(); ++i)
                if (library[i].name == name) {
                    keyboardScaleType = int(i);
                    break;
                }
        }
    }
    keyboardToolbar = new InstrumentToolbar(QStringLiteral("Toolbar_Keyboard"), QStringLiteral("Keyboard"),
                                            scoreToolbarHost);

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
    // Wide enough for "Beat & Scale" to begin with; fitKeyboardToolbar later narrows or widens the
    // button to the label it really shows.
    modeButton->setFixedSize(textWidth(modeButton, QStringLiteral("Beat & Scale")) + 20, 20);
    buildModeMenu(modeButton, keyboardDisplayMode, true,
                  [this](int mode, const QString& label) { setKeyboardDisplayMode(mode, label); });
    column->addWidget(modeButton, 0, Qt::AlignLeft);

    auto* scalesButton = new KeyboardControlButton(container);
    scalesButton->setObjectName(QStringLiteral("KeyboardScales"));
    scalesButton->setText(QStringLiteral("Scales"));
    scalesButton->setFixedHeight(20);
    scalesButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(scalesButton, &QToolButton::clicked, this, [this] { showKeyboardScales(); });
    column->addWidget(scalesButton, 0, Qt::AlignLeft);
    column->addStretch();

    pianoKeyboard = new PianoKeyboard(container);
    row->insertWidget(0, pianoKeyboard);
    row->addLayout(column);
    // The 3 matches the row's spacing between the keys and the button column.
    container->setFixedWidth(pianoKeyboard->width() + 3 + modeButton->width());
    keyboardToolbar->addWidget(container);

    placeInstrumentToolbar(scoreToolbarHost, keyboardToolbar);
    // The height stays as set here, while fitKeyboardToolbar replaces the width.
    keyboardToolbar->setFixedSize(container->width() + handleExtent(keyboardToolbar) + 12, 70);
    // Has to come after addWidget, because the buttons are looked up as children of the toolbar.
    fitKeyboardToolbar();
    keyboardToolbar->hide();
    pianoKeyboard->onNoteClicked = [this](int pitch) { enterKeyboardPitch(pitch); };
    // Connected after the hide, so hiding the toolbar during construction is not mistaken for a
    // change of visibility.
    connect(keyboardToolbar, &QToolBar::visibilityChanged, this, &MainWindow::onKeyboardToolbarVisibilityChanged);
}

void MainWindow::createFretboard()
{
    fretboardToolbar = new InstrumentToolbar(QStringLiteral("Toolbar_Fretboard"), QStringLiteral("Fretboard"),
                                             scoreToolbarHost);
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
    // Both menus start from the same stored mode, and the chosen entry's label becomes the
    // button's text.
    buildModeMenu(modeButton, keyboardDisplayMode, false,
                  [this](int mode, const QString& label) { setFretboardDisplayMode(mode, label); });
    // Measured after buildModeMenu, which sets the text; before it the button would have no label
    // to measure.
    modeButton->setFixedSize(textWidth(modeButton, modeButton->text()) + 22, 20);
    column->addWidget(modeButton, 0, Qt::AlignLeft);
    auto* scalesButton = new KeyboardControlButton(container);
    scalesButton->setObjectName(QStringLiteral("FretboardScales"));
    scalesButton->setText(QStringLiteral("Scales"));
    scalesButton->setFixedSize(textWidth(scalesButton, QStringLiteral("Scales")) + 10, 20);
    connect(scalesButton, &QToolButton::clicked, this, [this] { showKeyboardScales(); });
    column->addWidget(scalesButton, 0, Qt::AlignLeft);
    column->addStretch();
    row->addLayout(column);
    container->setFixedSize(fretboard->width() + 3 + modeButton->width(), fretboard->height());
    fretboardToolbar->addWidget(container);

    placeInstrumentToolbar(scoreToolbarHost, fretboardToolbar);
    fretboardToolbar->setFixedSize(container->sizeHint().width() + handleExtent(fretboardToolbar) + 12,
                                   fretboard->height() + 6);
    fretboardToolbar->hide();
    // The fretboard reports a string and a fret, not a pitch as the keyboard does, so the position
    // clicked is kept.
    fretboard->onPositionClicked = [this](int string, int fret) { enterFretboardNote(string, fret); };
    connect(fretboardToolbar, &QToolBar::visibilityChanged, this, &MainWindow::onFretboardToolbarVisibilityChanged);
}

void MainWindow::createPercussion()
{
    percussionToolbar = new InstrumentToolbar(QStringLiteral("Toolbar_Percussion"), QStringLiteral("Drum Machine"),
                                              scoreToolbarHost);
    // Created without a parent; the toolbar takes it over in addWidget below.
    percussionPads = new PercussionPads(settingsFile);
    percussionPads->onPadHit = [this](int note, int string) { enterPercussionNote(note, string); };
    // Refreshing and opening the editor pass -1 because no particular pattern is meant; pasting
    // passes the pattern's index.
    percussionPads->onRefreshPatterns = [this] { drumPatterns(-1, false, false); };
    percussionPads->onOpenPatternEditor = [this] { drumPatterns(-1, true, false); };
    percussionPads->onPastePattern = [this](int index) { drumPatterns(index, false, false); };
    connect(&drumPatternsWatcher, &QFileSystemWatcher::fileChanged, this, &MainWindow::onDrumPatternFileChanged);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, &MainWindow::onApplicationActivated);

    QSettings s = openPaneSettings(settingsFile);
    for (int i = 1; i <= PercussionPads::padCount; ++i) {
        // The id counts pads from 1 and is also the shortcut's settings key, so renaming it would
        // lose the user's shortcuts.
        const QString id = QStringLiteral("DrumMachine_Pad%1").arg(i);
        auto* action = new QAction(QStringLiteral("Drum Machine - Pad %1").arg(i), this);
        action->setObjectName(id);
        action->setProperty("DefaultShortcut", QString());
        const QString key = QStringLiteral("Shortcuts/") + id;
        // Without a stored key the action keeps no shortcut, in line with the empty
        // DefaultShortcut. Portable text reads the same whatever the system language.
        if (s.contains(key))
            action->setShortcut(QKeySequence(s.value(key).toString(), QKeySequence::PortableText));
        // Pads are numbered from 1 in names and from 0 in code: Pad 1 calls onDrumMachinePad(0).
        connect(action, &QAction::triggered, this, [this, i] { onDrumMachinePad(i - 1); });
        actionRegistry.actions.insert(id, action);
        action->setShortcutContext(Qt::WindowShortcut);
        // The action belongs to no menu here, so it must be added to the window itself for its
        // shortcut to work.
        addAction(action);
    }

    percussionToolbar->addWidget(percussionPads);
    placeInstrumentToolbar(scoreToolbarHost, percussionToolbar);
    percussionToolbar->setFixedSize(percussionPads->width() + handleExtent(percussionToolbar) + 12,
                                    percussionPads->height() + 6);
    percussionToolbar->hide();
    connect(percussionToolbar, &QToolBar::visibilityChanged, this,
            &MainWindow::onDrumMachineToolbarVisibilityChanged);
}

// Handles a pad's shortcut the way the callbacks handle the pads themselves. A shortcut also fires
// while the toolbar is hidden or disabled, which is why the state is tested here first.
void MainWindow::onDrumMachinePad(int index)
{
    if (!percussionPads || !percussionPads->isEnabled() || playbackActive().blocked)
        return;
    if (index < 0 || index >= PercussionPads::padCount)
        return;
    PercussionPads& pads = *percussionPads;
    if (pads.patternMode) {
        // The last page may be short: with pageStart 16 and 18 names, index 1 is the last pattern
        // and index 3 would be entry 19, so it is ignored.
        if (pads.percussionTrack && pads.pageStart + index < pads.patternNames.size())
            drumPatterns(pads.pageStart + index, false, false);
        return;
    }
    // Note and string are read from the pad at the moment of the hit, so a pad that was reassigned
    // plays its present note.
    if (pads.onPadHit)
        pads.onPadHit(pads.pads[size_t(index)]->note, pads.pads[size_t(index)]->string);
}

void MainWindow::saveKeyboardSettings()
{
    QSettings s = openPaneSettings(settingsFile);
    s.setValue(QStringLiteral("Keyboard/Mode"), keyboardDisplayMode);
    s.setValue(QStringLiteral("Keyboard/ScaleRoot"), keyboardScaleRoot);
    s.setValue(QStringLiteral("Keyboard/ScaleType"), keyboardScaleType);
    // Marks ScaleType as a library index. It must be written along with it, or createKeyboard
    // would translate the number as an old one at the next start.
    s.setValue(QStringLiteral("Keyboard/ScaleLibraryVersion"), 1);
}

// Sizes the two buttons to their present labels, then the container, then the toolbar. Each has a
// fixed width, so a longer label would be cut off unless all three are updated together.
void MainWindow::fitKeyboardToolbar()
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
    // The buttons are stacked, so only the wider counts: keys 600 wide with buttons of 70 and 50
    // make 600 + 70 + 3 = 673.
    const int containerWidth = pianoKeyboard->width() + std::max(modeWidth, scalesWidth) + 3;
    if (QWidget* container = pianoKeyboard->parentWidget())
        container->setFixedWidth(containerWidth);
    keyboardToolbar->setFixedWidth(containerWidth + handleExtent(keyboardToolbar) + 12);
}

namespace {

// Checks the keyboard menu's action of `mode` alone and shows `label`.
void showKeyboardMode(QToolBar* toolbar, int mode, const QString& label)
{
    if (!toolbar)
        return;
    auto* button = toolbar->findChild<QToolButton*>(QStringLiteral("KeyboardDisplayMode"));
    if (!button)
        return;
    button->setText(label);
    if (QMenu* menu = button->menu())
        for (QAction* action : menu->actions())
            action->setChecked(action->objectName() == QStringLiteral("KeyboardDisplayMode_%1").arg(mode));
}

}  // namespace

// Reached from the keyboard's own menu, whose exclusive group has already moved the check mark, so
// only the text is left to set.
void MainWindow::setKeyboardDisplayMode(int mode, const QString& label)
{
    keyboardDisplayMode = mode;
    if (keyboardToolbar)
        if (auto* button = keyboardToolbar->findChild<QToolButton*>(QStringLiteral("KeyboardDisplayMode")))
            button->setText(label);
    // Follows the new text, since the button's width is measured from it.
    fitKeyboardToolbar();
    saveKeyboardSettings();
    refreshInstrumentViews(0, false);
}

void MainWindow::setFretboardDisplayMode(int mode, const QString& label)
{
    keyboardDisplayMode = mode;
    if (fretboardToolbar)
        if (auto* button = fretboardToolbar->findChild<QToolButton*>(QStringLiteral("FretboardDisplayMode")))
            button->setText(label);
    // The choice was made in the fretboard's menu, so the keyboard's check mark and text have to
    // be brought along by hand.
    showKeyboardMode(keyboardToolbar, mode, label);
    fitKeyboardToolbar();
    saveKeyboardSettings();
    refreshInstrumentViews(0, false);
}

// Choosing a scale also switches to the display mode that shows it, whatever mode was set before.
// Neither number is checked here, so callers must pass a root from 0 to 11 and a valid library
// index.
void MainWindow::setKeyboardScale(int root, int scale)
{
    // Logged for the callers' tests (the scales dialog, the detection).
    tavlo::recordCall(QStringLiteral("setKeyboardScale"), {QString::number(root), QString::number(scale)});
    keyboardScaleRoot = root;
    keyboardScaleType = scale;
    keyboardDisplayMode = tavlo::BeatAndScaleMode;
    showKeyboardMode(keyboardToolbar, tavlo::BeatAndScaleMode, QStringLiteral("Beat & Scale"));
    fitKeyboardToolbar();
    saveKeyboardSettings();
    refreshInstrumentViews(0, false);
}

namespace {

// Keeps the menu action, the views and the settings in line with a toolbar that was shown or
// hidden by any route.
void followPaneVisibility(MainWindow& window, const char* actionId, const char* key, bool visible)
{
    if (QAction* action = window.actionRegistry.actions.value(QString::fromLatin1(actionId)))
        action->setChecked(visible);
    // A hidden pane needs no redraw; one that has just appeared may show an outdated state.
    if (visible)
        window.refreshInstrumentViews(0, false);
    // Hiding the main window hides its toolbars too. Without this test, closing the window would
    // store every pane as switched off.
    if (!window.instrumentVisibilityTracked || !window.isVisible())
        return;
    {
        // The inner block ends the settings object before the hook runs, and its destructor writes
        // the value out, so the hook finds the file up to date.
        QSettings s = openPaneSettings(window.settingsFile);
        s.setValue(QString::fromLatin1(key), visible);
    }
    if (window.layoutChangedHook)
        window.layoutChangedHook();
}

}  // namespace

void MainWindow::onKeyboardToolbarVisibilityChanged(bool visible)
{
    followPaneVisibility(*this, "View_Keyboard", "Keyboard/Visible", visible);
}

void MainWindow::onFretboardToolbarVisibilityChanged(bool visible)
{
    followPaneVisibility(*this, "View_Fretboard", "Fretboard/Visible", visible);
}

void MainWindow::onDrumMachineToolbarVisibilityChanged(bool visible)
{
    followPaneVisibility(*this, "View_DrumMachine", "Percussion/Visible", visible);
}
