// The window's side of the track panel and the instrument toolbars: placing
// the toolbars, the drum pads' shortcuts, what the panes ask of the window
// and the window's names of their functions.

#include "mainwindow/mainwindow.h"

#include "panes/instrumenttoolbar.h"
#include "panes/percussionpads.h"
#include "pianoroll/pianorollview.h"
#include "view/scorepage.h"

#include <QApplication>
#include <QSettings>

namespace {

void placeInstrumentToolbar(ToolbarDockHost* host, QToolBar* toolbar)
{
    // The break comes before the toolbar is added, so the toolbar starts a row of its own instead
    // of joining the last one. The allowed areas keep it to the top and bottom edges, as these
    // panes are laid out horizontally.
    host->addToolBarBreak(Qt::TopToolBarArea);
    host->addToolBar(Qt::TopToolBarArea, toolbar);
    host->registerToolBar(toolbar);
    toolbar->setAllowedAreas(Qt::TopToolBarArea | Qt::BottomToolBarArea);
}

}  // namespace

void MainWindow::selectTrack(int index) { mixerPanel.trackPanel().selectTrack(index); }

QColor MainWindow::trackColor(int index) const { return mixerPanel.trackPanel().colour(index); }

TrackOverview* MainWindow::trackOverviewTable() const { return trackOverview; }
QComboBox* MainWindow::trackChooser() const { return trackCombo; }
TrackLabelGutter* MainWindow::trackGutter() const { return trackLabelGutter; }
ScoreScrollArea* MainWindow::scoreScrollArea() const { return scoreArea; }
QWidget* MainWindow::trackChooserParent() { return this; }

void MainWindow::followTrackInPianoRoll(int track)
{
    // A hidden roll is left as it is, so whatever shows it again has to set its track and bar.
    if (!pianoRoll || !pianoRoll->isVisible())
        return;
    // The new track's own transposition, as for any cursor move.
    const int offset = scoreTransposition(track);
    // The offset is stored before applySettings so the settings are applied with the new value,
    // and both come before the roll turns to the new track. Tracks with equal transposition skip
    // the step.
    if (pianoRoll->pitchOffset != offset) {
        pianoRoll->pitchOffset = offset;
        pianoRoll->applySettings();
    }
    pianoRoll->setTrackAndBar(track, scorePage->editCursor().voice, scorePage->editCursor().bar);
}

// The result tells the caller whether there was a roll to take the focus.
bool MainWindow::focusTrackPianoRoll()
{
    if (!pianoRoll)
        return false;
    pianoRoll->setFocus();
    return true;
}

void MainWindow::createKeyboard()
{
    // The order is build, place, finish, connect. With the connection made last, visibility
    // changes caused by placing and finishing the toolbar do not reach keyboardVisibilityChanged
    // through it. The fretboard and the drum pads follow the same order.
    placeInstrumentToolbar(scoreToolbarHost, instrumentPanes.buildKeyboard(scoreToolbarHost));
    instrumentPanes.finishKeyboard();
    connect(instrumentPanes.keyboardToolbar, &QToolBar::visibilityChanged, this,
            [this](bool visible) { instrumentPanes.keyboardVisibilityChanged(visible); });
}

void MainWindow::createFretboard()
{
    placeInstrumentToolbar(scoreToolbarHost, instrumentPanes.buildFretboard(scoreToolbarHost));
    instrumentPanes.finishFretboard();
    connect(instrumentPanes.fretboardToolbar, &QToolBar::visibilityChanged, this,
            [this](bool visible) { instrumentPanes.fretboardVisibilityChanged(visible); });
}

void MainWindow::createPercussion()
{
    // Built first but placed after the loop, so the pad actions exist by the time the toolbar
    // enters the window.
    InstrumentToolbar* toolbar = instrumentPanes.buildPercussion(scoreToolbarHost);
    connect(&drumPatternLibrary.watcher(), &QFileSystemWatcher::fileChanged, this, &MainWindow::onDrumPatternFileChanged);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, &MainWindow::onApplicationActivated);

    QSettings s(settingsFile, QSettings::IniFormat);
    // Ids and texts count the pads from 1 while hitPad counts from 0: the action DrumMachine_Pad1
    // plays pad 0. The ids are also settings keys, so changing them would lose stored shortcuts.
    for (int i = 1; i <= PercussionPads::padCount; ++i) {
        const QString id = QStringLiteral("DrumMachine_Pad%1").arg(i);
        auto* action = new QAction(QStringLiteral("Drum Machine - Pad %1").arg(i), this);
        action->setObjectName(id);
        action->setProperty("DefaultShortcut", QString());
        const QString key = QStringLiteral("Shortcuts/") + id;
        // Without a stored key the action has no shortcut. Portable text reads the same on every
        // platform, whatever the local names of the modifier keys.
        if (s.contains(key))
            action->setShortcut(QKeySequence(s.value(key).toString(), QKeySequence::PortableText));
        // The number is captured by value, since the loop variable is gone when the action fires.
        connect(action, &QAction::triggered, this, [this, i] { instrumentPanes.hitPad(i - 1); });
        actionRegistry.add(id, action);
        action->setShortcutContext(Qt::WindowShortcut);
        // A shortcut works only once its action belongs to a widget; adding it to the window lets
        // the keys work without a menu entry.
        addAction(action);
    }

    placeInstrumentToolbar(scoreToolbarHost, toolbar);
    instrumentPanes.finishPercussion();
    connect(toolbar, &QToolBar::visibilityChanged, this,
            [this](bool visible) { instrumentPanes.percussionVisibilityChanged(visible); });
}

void MainWindow::setKeyboardScale(int root, int scale) { instrumentPanes.chooseScale(root, scale); }

QString MainWindow::panesSettingsFile() const { return settingsFile; }
bool MainWindow::panesPlaybackBlocked() const { return playbackActive().blocked; }

void MainWindow::checkPaneAction(const QString& id, bool on)
{
    // An id that the registry does not know is ignored.
    if (QAction* action = actionRegistry.action(id))
        action->setChecked(on);
}

bool MainWindow::panesWindowShown() const { return isVisible(); }

void MainWindow::panesLayoutChanged()
{
    if (layoutChangedHook)
        layoutChangedHook();
}
