// The three instrument toolbars of the main window: building them, their
// display-mode menus, the pane settings and the visibility slots.

#include "mainwindow/mainwindow.h"

#include "shell/calllog.h"
#include "panes/fretboard.h"
#include "panes/instrumenttoolbar.h"
#include "panes/notedisplay.h"
#include "panes/percussionpads.h"
#include "panes/pianokeyboard.h"

#include <QActionGroup>
#include <QApplication>
#include <QBoxLayout>
#include <QMenu>
#include <QSettings>
#include <QStyle>

#include <algorithm>
#include <array>

namespace {

struct ModeLabel {
    int mode;
    const char* label;
};
constexpr std::array<ModeLabel, 4> displayModes{{
    {1, "Beat"},
    {2, "Beat & Bar"},
    {4, "Beat & Next"},
    {5, "Beat & Scale"},
}};

QString menuText(const char* label)
{
    return QString::fromLatin1(label).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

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
    return toolbar->style()->pixelMetric(QStyle::PM_ToolBarHandleExtent, nullptr, toolbar);
}

// The display-mode menu of a toolbar button; the keyboard's actions carry
// object names, the fretboard's their mode as data.
template <typename Chosen>
void buildModeMenu(QToolButton* button, int current, bool named, Chosen chosen)
{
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
        if (entry.mode == current) {
            action->setChecked(true);
            setControlLabel(button, QString::fromLatin1(entry.label));
        }
        const int mode = entry.mode;
        const QString label = QString::fromLatin1(entry.label);
        QObject::connect(action, &QAction::triggered, button, [chosen, mode, label] { chosen(mode, label); });
    }
    button->setMenu(menu);
    button->setPopupMode(QToolButton::InstantPopup);
}

void placeInstrumentToolbar(ToolbarDockHost* host, QToolBar* toolbar)
{
    host->addToolBarBreak(Qt::TopToolBarArea);
    host->addToolBar(Qt::TopToolBarArea, toolbar);
    host->registerToolBar(toolbar);
    toolbar->setAllowedAreas(Qt::TopToolBarArea | Qt::BottomToolBarArea);
}

}  // namespace

void MainWindow::createKeyboard()
{
    instrumentPanes.loadSettings(settingsFile);
    instrumentPanes.keyboardToolbar = new InstrumentToolbar(QStringLiteral("Toolbar_Keyboard"), QStringLiteral("Keyboard"),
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
    modeButton->setFixedSize(textWidth(modeButton, QStringLiteral("Beat & Scale")) + 20, 20);
    buildModeMenu(modeButton, instrumentPanes.displayMode(), true,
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

    instrumentPanes.pianoKeyboard = new PianoKeyboard(container);
    row->insertWidget(0, instrumentPanes.pianoKeyboard);
    row->addLayout(column);
    container->setFixedWidth(instrumentPanes.pianoKeyboard->width() + 3 + modeButton->width());
    instrumentPanes.keyboardToolbar->addWidget(container);

    placeInstrumentToolbar(scoreToolbarHost, instrumentPanes.keyboardToolbar);
    instrumentPanes.keyboardToolbar->setFixedSize(container->width() + handleExtent(instrumentPanes.keyboardToolbar) + 12, 70);
    fitKeyboardToolbar();
    instrumentPanes.keyboardToolbar->hide();
    instrumentPanes.pianoKeyboard->onNoteClicked = [this](int pitch) { enterKeyboardPitch(pitch); };
    connect(instrumentPanes.keyboardToolbar, &QToolBar::visibilityChanged, this, &MainWindow::onKeyboardToolbarVisibilityChanged);
}

void MainWindow::createFretboard()
{
    instrumentPanes.fretboardToolbar = new InstrumentToolbar(QStringLiteral("Toolbar_Fretboard"), QStringLiteral("Fretboard"),
                                             scoreToolbarHost);
    auto* container = new QWidget();
    container->setObjectName(QStringLiteral("FretboardContainer"));
    auto* row = new QHBoxLayout(container);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(3);
    instrumentPanes.fretboard = new Fretboard(container);
    row->addWidget(instrumentPanes.fretboard);

    auto* column = new QVBoxLayout();
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto* modeButton = new KeyboardControlButton(container);
    modeButton->setObjectName(QStringLiteral("FretboardDisplayMode"));
    buildModeMenu(modeButton, instrumentPanes.displayMode(), false,
                  [this](int mode, const QString& label) { setFretboardDisplayMode(mode, label); });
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
    container->setFixedSize(instrumentPanes.fretboard->width() + 3 + modeButton->width(), instrumentPanes.fretboard->height());
    instrumentPanes.fretboardToolbar->addWidget(container);

    placeInstrumentToolbar(scoreToolbarHost, instrumentPanes.fretboardToolbar);
    instrumentPanes.fretboardToolbar->setFixedSize(container->sizeHint().width() + handleExtent(instrumentPanes.fretboardToolbar) + 12,
                                   instrumentPanes.fretboard->height() + 6);
    instrumentPanes.fretboardToolbar->hide();
    instrumentPanes.fretboard->onPositionClicked = [this](int string, int fret) { enterFretboardNote(string, fret); };
    connect(instrumentPanes.fretboardToolbar, &QToolBar::visibilityChanged, this, &MainWindow::onFretboardToolbarVisibilityChanged);
}

void MainWindow::createPercussion()
{
    instrumentPanes.percussionToolbar = new InstrumentToolbar(QStringLiteral("Toolbar_Percussion"), QStringLiteral("Drum Machine"),
                                              scoreToolbarHost);
    instrumentPanes.percussionPads = new PercussionPads(settingsFile);
    instrumentPanes.percussionPads->onPadHit = [this](int note, int string) { enterPercussionNote(note, string); };
    instrumentPanes.percussionPads->onRefreshPatterns = [this] { drumPatterns(-1, false, false); };
    instrumentPanes.percussionPads->onOpenPatternEditor = [this] { drumPatterns(-1, true, false); };
    instrumentPanes.percussionPads->onPastePattern = [this](int index) { drumPatterns(index, false, false); };
    connect(&drumPatternLibrary.watcher(), &QFileSystemWatcher::fileChanged, this, &MainWindow::onDrumPatternFileChanged);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, &MainWindow::onApplicationActivated);

    QSettings s = openPaneSettings(settingsFile);
    for (int i = 1; i <= PercussionPads::padCount; ++i) {
        const QString id = QStringLiteral("DrumMachine_Pad%1").arg(i);
        auto* action = new QAction(QStringLiteral("Drum Machine - Pad %1").arg(i), this);
        action->setObjectName(id);
        action->setProperty("DefaultShortcut", QString());
        const QString key = QStringLiteral("Shortcuts/") + id;
        if (s.contains(key))
            action->setShortcut(QKeySequence(s.value(key).toString(), QKeySequence::PortableText));
        connect(action, &QAction::triggered, this, [this, i] { onDrumMachinePad(i - 1); });
        actionRegistry.add(id, action);
        action->setShortcutContext(Qt::WindowShortcut);
        addAction(action);
    }

    instrumentPanes.percussionToolbar->addWidget(instrumentPanes.percussionPads);
    placeInstrumentToolbar(scoreToolbarHost, instrumentPanes.percussionToolbar);
    instrumentPanes.percussionToolbar->setFixedSize(instrumentPanes.percussionPads->width() + handleExtent(instrumentPanes.percussionToolbar) + 12,
                                    instrumentPanes.percussionPads->height() + 6);
    instrumentPanes.percussionToolbar->hide();
    connect(instrumentPanes.percussionToolbar, &QToolBar::visibilityChanged, this,
            &MainWindow::onDrumMachineToolbarVisibilityChanged);
}

void MainWindow::onDrumMachinePad(int index)
{
    if (!instrumentPanes.percussionPads || !instrumentPanes.percussionPads->isEnabled() || playbackActive().blocked)
        return;
    if (index < 0 || index >= PercussionPads::padCount)
        return;
    PercussionPads& pads = *instrumentPanes.percussionPads;
    if (pads.patternMode) {
        if (pads.percussionTrack && pads.pageStart + index < pads.patternNames.size())
            drumPatterns(pads.pageStart + index, false, false);
        return;
    }
    if (pads.onPadHit)
        pads.onPadHit(pads.pads[size_t(index)]->note, pads.pads[size_t(index)]->string);
}

void MainWindow::saveKeyboardSettings()
{
    instrumentPanes.saveSettings(settingsFile);
}

void MainWindow::fitKeyboardToolbar()
{
    instrumentPanes.fitKeyboardToolbar();
}

void MainWindow::setKeyboardDisplayMode(int mode, const QString& label)
{
    instrumentPanes.setDisplayMode(mode);
    if (instrumentPanes.keyboardToolbar)
        if (auto* button = instrumentPanes.keyboardToolbar->findChild<QToolButton*>(QStringLiteral("KeyboardDisplayMode")))
            setControlLabel(button, label);
    fitKeyboardToolbar();
    saveKeyboardSettings();
    refreshInstrumentViews(0, false);
}

void MainWindow::setFretboardDisplayMode(int mode, const QString& label)
{
    instrumentPanes.setDisplayMode(mode);
    if (instrumentPanes.fretboardToolbar)
        if (auto* button = instrumentPanes.fretboardToolbar->findChild<QToolButton*>(QStringLiteral("FretboardDisplayMode")))
            setControlLabel(button, label);
    instrumentPanes.showKeyboardMode(mode, label);
    fitKeyboardToolbar();
    saveKeyboardSettings();
    refreshInstrumentViews(0, false);
}

void MainWindow::setKeyboardScale(int root, int scale)
{
    // Logged for the callers' tests (the scales dialog, the detection).
    tavlo::recordCall(QStringLiteral("setKeyboardScale"), {QString::number(root), QString::number(scale)});
    instrumentPanes.setScale(root, scale);
    instrumentPanes.setDisplayMode(tavlo::BeatAndScaleMode);
    instrumentPanes.showKeyboardMode(tavlo::BeatAndScaleMode, QStringLiteral("Beat & Scale"));
    fitKeyboardToolbar();
    saveKeyboardSettings();
    refreshInstrumentViews(0, false);
}

namespace {

void followPaneVisibility(MainWindow& window, const char* actionId, const char* key, bool visible)
{
    if (QAction* action = window.actionRegistry.action(QString::fromLatin1(actionId)))
        action->setChecked(visible);
    if (visible)
        window.refreshInstrumentViews(0, false);
    if (!window.instrumentPanes.visibilityTracked() || !window.isVisible())
        return;
    {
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
