/*
 * Builds the main window around one score page, wires the widgets to the session, the transport
 * and the editing panels, and takes that wiring apart again on destruction. The constructor
 * attaches the helper objects first, then builds the interface, the score workspace, the track
 * panel, the editor stack and the status bar, and only then makes the first score and applies
 * saved view options. Later steps look widgets up by object name or use members set earlier, so
 * their order matters. Toolbar arrangement and view choices pass through the settings file, which
 * is reopened for each group of reads or writes.
 */
#include "mainwindow/mainwindow.h"
#include "mainwindow/statusbar.h"

#include "shell/calllog.h"

#include "edit/template.h"
#include "files/taskprogress.h"
#include "gp/gp.h"
#include "model/defaults.h"
#include "model/reader.h"
#include "panes/instrumenttoolbar.h"
#include "pianoroll/pianorollview.h"
#include "shell/dialogsize.h"
#include "shell/legacyids.h"
#include "shell/scoredefaults.h"
#include "shell/assets.h"
#include "shell/icons.h"
#include "shell/musicfont.h"
#include "shell/proxystyles.h"
#include "shell/theme.h"
#include "mainwindow/windowtheme.h"
#include "view/infopanel.h"
#include "view/markerheader.h"
#include "view/overview.h"
#include "view/scorepage.h"
#include "panes/scorepanes.h"
#include "shell/textstyles.h"
#include "view/trackgutter.h"

#include <QAction>
#include <QPrinter>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QSettings>
#include <QShortcut>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyleHints>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

using tavlo::Json;

// --- Free helpers -------------------------------------------------------------------

namespace tavlo {

// Turns a pointer position along one axis into a signed scroll step: negative near or before the
// start, positive near or past the end, zero between. The step grows by one for every two pixels
// of depth and stops at 36. In an extent under 28 the two bands overlap and the start band wins.
int autoScrollStep(int coordinate, int extent)
{
    constexpr int band = 14;
    if (coordinate <= band - 1) {
        // At coordinate 13 the depth is 1 and the step -2; at 0 the depth is 14 and the step -9.
        // Outside the view at -60 the depth is 74, which would give 39 and is capped to 36.
        const int depth = band - coordinate;
        return -std::min(36, depth / 2 + 2);
    }
    if (coordinate >= extent - band) {
        // Mirrors the start band. With an extent of 400 the band begins at 386, where the depth is
        // 1 and the step 2; at 399 the depth is 14 and the step 9.
        const int depth = coordinate - (extent - band - 1);
        return std::min(36, depth / 2 + 2);
    }
    return 0;
}

}  // namespace tavlo

namespace {

QSettings openSettings(const QString& path)
{
    // QSettings can be neither copied nor moved, so this relies on C++17 building the result
    // directly in the caller's variable. Pending changes are written at the latest when that
    // variable goes out of scope.
    return QSettings(path, QSettings::IniFormat);
}

}  // namespace

// --- Construction -----------------------------------------------------------------------

MainWindow::MainWindow(QString settings, const Json* interfaceDescription, WindowServices windowServices)
    : ToolbarDockHost(), services(std::move(windowServices))
{
    // Members and records.
    transport.setHost(tavlo::playbackHostOf(*this));
    // The parameter is moved from here, so the code below must read settingsFile instead.
    settingsFile = std::move(settings);
    preferences = loadPreferences(settingsFile);

    // The widgets are parented to the window at once so that a failing
    // construction frees them with it; each moves to its place below.
    scorePage = new ScorePage();
    scorePage->setParent(this);
    // Without a place yet, the page would otherwise appear over the window's corner.
    // buildScoreWorkspace shows it once it sits in the scroll area.
    scorePage->hide();
    scoreArea = new ScoreScrollArea(this);
    scoreArea->setFrameShape(QFrame::NoFrame);
    scoreArea->viewport()->setAutoFillBackground(true);
    trackMixer = new QTableWidget(this);
    trackOverview = new TrackOverview(this);
    scoreToolbarHost = new ToolbarDockHost();
    // A main window given a parent stays a separate top-level window while it keeps its window
    // flag. Qt::Widget drops that flag so the host can be embedded in the splitter.
    scoreToolbarHost->setParent(this, Qt::Widget);

    // The limits come from the preferences, which therefore have to be loaded before this line.
    session.undoStack().setLimits(preferences.undoStepLimit, preferences.undoCacheMiB);
    noteEntry.attach(*this, *scorePage, session.undoStack(), preferences);
    mixerPanel.attach(*this, transport, session.undoStack(), preferences);
    instrumentPanes.attach(*this, transport);
    drumPatternLibrary.attach(*this, instrumentPanes);
    // The widget pointers are read at this call, so the page, the scroll area and both track
    // tables must already have been created.
    session.attachWindow(this, {this, scorePage, scoreArea, &settingsFile, &preferences, &actionRegistry.actions(),
                                &services.scoreReader, &services.scoreProgressReader, trackMixer, trackOverview,
                                &transport, &noteEntry, &instrumentPanes});
    session.attachDialogs(*this);

    connect(&chordReadout, &tavlo::chords::ChordReadout::refreshDue, this, &MainWindow::refreshChordReadout);

    tavlo::theme::installDialogIcons();

    // Window.
    setWindowTitle(QString());
    resize(1280, 900);
    {
        const QString assets = tavlo::assetsDirectory();
        QString icon = assets + QStringLiteral("icons/window.png");
        // The icons subfolder is tried first, then the assets directory itself.
        if (!QFileInfo::exists(icon))
            icon = assets + QStringLiteral("window.png");
        setWindowIcon(QIcon(icon));
    }
    // Digits and the wheel are routed wherever focus and pointer are.
    qApp->installEventFilter(this);

    const QString musicFamily = tavlo::theme::musicFontFamily();
    // Throwing here skips the destructor of MainWindow, because construction has not finished. The
    // members and the base class are still destroyed, and the base deletes the widgets parented
    // above.
    if (musicFamily.isEmpty())
        throw std::runtime_error("Tavlo music font is missing");
    scorePage->setMusicFontFamily(musicFamily);

    patchCatalogue.reset(tavlo::newPatchCatalogue(tavlo::assetsDirectory(), settingsFile));

    {
        // Done before the first key is read and before the interface is built, so that both work
        // with the current identifiers.
        QSettings s = openSettings(settingsFile);
        // Older files name shortcuts and toolbars by earlier identifiers.
        tavlo::migrateLegacyIdentifiers(s);
    }

    {
        QSettings s = openSettings(settingsFile);
        noteEntry.setDynamicsToChord(s.value(QStringLiteral("Editor/DynamicsToChord"), false).toBool());
        transport.setMetronomeEnabled(s.value(QStringLiteral("Playback/Metronome"), false).toBool());
        transport.setCountdownEnabled(s.value(QStringLiteral("Playback/Countdown"), false).toBool());
    }

    if (interfaceDescription)
        buildInterface(*interfaceDescription);
    else
        buildInterface();
    registerEditActions();
    // Once more, so that the window's filter runs before those the
    // interface's widgets installed.
    qApp->installEventFilter(this);

    deleteNotesShortcut = new QShortcut(this);
    deleteNotesShortcut->setObjectName(QStringLiteral("DeleteSelectedNotes"));
    deleteNotesShortcut->setKeys({QKeySequence(Qt::Key_Delete), QKeySequence(Qt::Key_Backspace)});
    // While disabled, the shortcut leaves Delete and Backspace to the focused widget as ordinary
    // key presses.
    deleteNotesShortcut->setEnabled(false);
    connect(deleteNotesShortcut, &QShortcut::activated, this, &MainWindow::deleteSelectedNotes);

    scorePaneFitTimer.setSingleShot(true);
    // Zero interval and single shot together merge requests: several starts before the event loop
    // runs again lead to one fit.
    scorePaneFitTimer.setInterval(0);
    connect(&scorePaneFitTimer, &QTimer::timeout, this, &MainWindow::fitScorePanes);

    buildScoreWorkspace();
    // Besides the track tables this makes the ScoreWorkspace widget, which the findChild below
    // needs, and the LowerTrackPane used for the splitter.
    buildTrackPanel();

    // Editor views and panes.
    auto* workspace = scoreToolbarHost->findChild<QWidget*>(QStringLiteral("ScoreWorkspace"));
    editorViews = new QStackedWidget(scoreToolbarHost);
    editorViews->setObjectName(QStringLiteral("EditorViews"));
    // The score workspace takes index 0 and the piano roll index 1.
    // updateTrackLabelGutterVisibility depends on 0 meaning the score view.
    editorViews->addWidget(workspace);
    pianoRoll = new PianoRollView(nullptr, 0, 0, editorViews);
    pianoRoll->contextMenuRequested = [this](const QPoint& position) {
        tavlo::runMenuCommand(*this, [&] { pianoRollContextMenu(position); });
    };
    pianoRoll->commands().connect(*this);
    // The clipboard also reports changes made by other programs, at any moment, so the update is
    // skipped while there is no score.
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, [this] {
        if (session.score())
            updateActions();
    });
    editorViews->addWidget(pianoRoll);
    editorViews->setCurrentIndex(0);
    scoreToolbarHost->setCentralWidget(editorViews);

    createKeyboard();
    createFretboard();
    createPercussion();
    // Taken after the instrument panes are created and before restoreToolbarLayout applies the
    // saved state. resetToolbars goes back to this snapshot, so taking it later would make the
    // user's layout the default.
    actionRegistry.setDefaultToolbarState(scoreToolbarHost->saveState(0));

    scoreToolbarHost->setObjectName(QStringLiteral("ScoreToolbarHost"));
    scoreToolbarHost->wideLayout = true;
    // An ignored height lets the splitter size both tables without regard to their size hints.
    trackMixer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
    trackOverview->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
    auto* lowerPane = findChild<QWidget*>(QStringLiteral("LowerTrackPane"));

    auto* splitter = new ScorePaneSplitter(Qt::Vertical, this);
    splitter->setObjectName(QStringLiteral("ScorePaneSplitter"));
    splitter->setHandleWidth(8);
    splitter->setChildrenCollapsible(false);
    splitter->fitRequested = [this] { fitScorePanes(); };
    splitter->addWidget(scoreToolbarHost);
    splitter->addWidget(lowerPane);
    // Extra height from enlarging the window goes to the score; the lower pane keeps its height.
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 0);
    // The splitter scales these to the height it has, so the ratio counts: the score gets 655 of
    // 830 parts, about 79 percent.
    splitter->setSizes({655, 175});
    setCentralWidget(splitter);

    buildStatusBar();

    // Tasks, timers and first score.
    connect(&session, &tavlo::files::ScoreSession::statusMessage, statusBar(), &QStatusBar::showMessage);
    // With the default connection type, a signal emitted on a worker thread runs its slot in the
    // thread the session belongs to.
    connect(&session, &tavlo::files::ScoreSession::loadFinished, &session, &tavlo::files::ScoreSession::finishLoad);
    connect(&session, &tavlo::files::ScoreSession::saveFinished, &session, &tavlo::files::ScoreSession::finishSave);
    connect(&session, &tavlo::files::ScoreSession::saveFailed, &session, &tavlo::files::ScoreSession::showSaveError);
    connect(&session, &tavlo::files::ScoreSession::barsChanged, this,
            [this](int track, int bar) { pianoRoll->commands().barChanged(track, bar); });
    connectScoreDocument();
    transport.connectMidiInput();
    transport.midiInput().start();

    newScore();
    openMidiInput();
    applyViewMode();
    // Deferred until the event loop runs, so construction does not wait for the audio output.
    QTimer::singleShot(0, this, &MainWindow::primeAudioOutput);
    // Every dialog opens at least as big as what it holds.
    qApp->installEventFilter(new tavlo::DialogSizeGuard(this));

    restoreToolbarLayout();

    {
        QSettings s = openSettings(settingsFile);
        const bool grayInactive = s.value(QStringLiteral("Voices/GrayInactive"), true).toBool();
        const bool hideNotation = s.value(QStringLiteral("View/HideStandardNotation"), false).toBool();
        // If both keys are true, hiding the standard notation wins and the tablature stays
        // visible, so the page never starts with both hidden.
        const bool hideTab = !hideNotation && s.value(QStringLiteral("View/HideTab"), false).toBool();
        // The options are read, changed and written back as a whole, which keeps the fields not
        // named here.
        tavlo::PageDisplayOptions display = scorePage->displayOptions();
        display.dimOtherVoices = grayInactive;
        display.hideStandardNotation = hideNotation;
        display.hideTablature = hideTab;
        scorePage->setDisplayOptions(display);
        const std::pair<const char*, bool> checks[] = {
            {"Voice_GrayInactive", grayInactive},
            {"View_HideStandardNotation", hideNotation},
            {"View_HideTab", hideTab},
        };
        for (const auto& [id, on] : checks) {
            // An identifier without a registered action is skipped.
            if (QAction* action = actionRegistry.action(QString::fromLatin1(id)))
                action->setChecked(on);
        }
    }
    applyNotationVisibility();
    scorePage->relayout(false, -1);

    // The colour-scheme signal exists from Qt 6.5 on; before, a theme-change
    // event of the window stands in for it.
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    connect(QGuiApplication::styleHints(), &QStyleHints::colorSchemeChanged, this,
            [this] { tavlo::runMenuCommand(*this, [this] { onColorSchemeChanged(); }); });
#else
    tavlo::theme::followDesktopScheme(*this);
#endif

    {
        QSettings s = openSettings(settingsFile);
        // When the key is absent, the current multitrackView is passed back in as the default.
        setMultitrack(s.value(QStringLiteral("View/Multitrack"), multitrackView).toBool(), true);
    }

    // Focus given to the window itself is handed on to the editor of the chosen layout, so keys
    // arrive there.
    if (preferences.layout == QStringLiteral("PianoRoll"))
        setFocusProxy(pianoRoll);
    else
        setFocusProxy(scorePage);
    focusEditor();

    // Runs after the constructor has returned, when the window is complete. Until then the empty
    // score made by newScore is in place.
    if (preferences.reopenLastFile && !preferences.lastFile.isEmpty())
        QTimer::singleShot(0, this, &MainWindow::reopenLastScore);
}

// Connects the page, the transport and the scroll area first, then puts the page into the scroll
// area and lays it out. The timers and callbacks set here also serve later calls: dragging starts
// autoScrollTimer, and resizing starts a delayed relayout.
void MainWindow::buildScoreWorkspace()
{
    trackOverview->markerHeader->markerActivated = [this](int bar) { onEditMarkerRequested(bar); };

    connect(scorePage, &ScorePage::contextMenuRequested, this, [this](const QPoint& position) {
        tavlo::runMenuCommand(*this, [&] { scoreContextMenu(position); });
    });
    connect(scorePage, &ScorePage::mixTableActivated, this, [this](int track, int bar, int voice, int beat) {
        tavlo::runMenuCommand(*this, [&] { openMixTableAt(track, bar, voice, beat); });
    });
    connect(scorePage, &ScorePage::selectionDragged, this, &MainWindow::copySelectionToOverview);
    connect(scorePage, &ScorePage::dragStarted, this, [this] {
        // During playback dragging does not scroll the view. Nothing here stops the timer again;
        // autoScrollTick does that itself when the drag is over.
        if (!transport.isPlaying())
            autoScrollTimer.start();
    });
    connect(scorePage, &ScorePage::mouseReleased, this, &MainWindow::onScoreMouseReleased);
    connect(scorePage, &ScorePage::keyPressed, this, [this](int key, Qt::KeyboardModifiers modifiers) {
        tavlo::runMenuCommand(*this, [&] { forwardScoreKey(key, modifiers); });
    });
    connect(scorePage, &ScorePage::cursorMoved, this, &MainWindow::onScoreCursorMoved);
    // About 33 ticks a second, so the largest step of 36 scrolls roughly 1200 pixels a second.
    autoScrollTimer.setInterval(30);
    connect(&autoScrollTimer, &QTimer::timeout, this, &MainWindow::autoScrollTick);
    // This is a plain callback and not a Qt connection, so it does not end with the window by
    // itself; the destructor clears it.
    session.undoStack().changed = [this] { onUndoStackChanged(); };

    transport.startPolling();
    connect(&transport, &tavlo::midi::Transport::playheadMoved, this, [this] { updatePlayhead(); });
    connect(&transport, &tavlo::midi::Transport::playbackEnded, &transport, &tavlo::midi::Transport::endPlayback);
    connect(&transport, &tavlo::midi::Transport::startupOutputFailed, &transport,
            &tavlo::midi::Transport::warnAboutStartupOutput);
    connect(&transport, &tavlo::midi::Transport::previewOutputFailed, &transport,
            &tavlo::midi::Transport::reportPreviewOutputFailure);
    connect(&transport, &tavlo::midi::Transport::loopSwitchedOff, &transport, &tavlo::midi::Transport::rangeLoopPlayed);

    scoreArea->zoomSteps = [this](int steps) { tavlo::runMenuCommand(*this, [&] { stepZoom(steps); }); };
    auto* relayoutTimer = new QTimer(this);
    relayoutTimer->setObjectName(QStringLiteral("ViewportRelayoutTimer"));
    relayoutTimer->setSingleShot(true);
    // Restarting a running timer resets it, so a relayout waits for 35 ms without a resize.
    // Resizes at 0, 20 and 40 ms give one relayout at about 75 ms.
    relayoutTimer->setInterval(35);
    connect(relayoutTimer, &QTimer::timeout, this,
            [this] { tavlo::runMenuCommand(*this, [this] { onScoreViewportResized(); }); });
    // The timer is a child of the window and may be deleted before the scroll area. The guarded
    // pointer then turns null and a late resize does nothing.
    QPointer<QTimer> guardedTimer(relayoutTimer);
    scoreArea->resized = [guardedTimer] {
        if (guardedTimer)
            guardedTimer->start();
    };

    scoreArea->verticalScrollBar()->setObjectName(QStringLiteral("ScoreVerticalScrollBar"));
    scoreArea->horizontalScrollBar()->setObjectName(QStringLiteral("ScoreHorizontalScrollBar"));
    for (QScrollBar* bar : {scoreArea->verticalScrollBar(), scoreArea->horizontalScrollBar()}) {
        // setStyle does not take ownership, so each bar gets a style of its own that is parented
        // to it and deleted with it.
        auto* style = new ScoreScrollStyle();
        style->setParent(bar);
        bar->setStyle(style);
    }
    auto* corner = new QWidget();
    corner->setObjectName(QStringLiteral("ScoreScrollCorner"));
    corner->setAutoFillBackground(true);
    scoreArea->setCornerWidget(corner);
    scoreArea->setWidget(scorePage);
    // setWidget does not show a widget that was hidden explicitly, as the constructor did with the
    // page.
    scorePage->show();
    // Only the page accepts focus. If the scroll area or its bars took it, arrow keys would scroll
    // instead of reaching the page's key handler.
    scoreArea->setFocusPolicy(Qt::NoFocus);
    scoreArea->verticalScrollBar()->setFocusPolicy(Qt::NoFocus);
    scoreArea->horizontalScrollBar()->setFocusPolicy(Qt::NoFocus);
    scorePage->setFocusPolicy(Qt::StrongFocus);
    scoreArea->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // The page keeps the size its own layout gives it, and the scroll area does not stretch it to
    // the viewport.
    scoreArea->setWidgetResizable(false);
    scorePage->relayout(false, -1);
}

// Builds two tables that act as one: the mixer on the left and the bar overview on the right. Row
// height, scroll mode and scroll position have to match in both, or a track's mixer row would no
// longer line up with its bars.
void MainWindow::buildTrackPanel()
{
    trackMixer->setObjectName(QStringLiteral("TrackMixer"));
    trackOverview->setObjectName(QStringLiteral("TrackOverview"));
    // The cast gives the initializer list a single element type.
    for (QTableWidget* table : {trackMixer, static_cast<QTableWidget*>(trackOverview)}) {
        table->setFrameShape(QFrame::NoFrame);
        table->setAlternatingRowColors(true);
        table->setShowGrid(false);
    }
    trackMixer->horizontalHeader()->setFrameShape(QFrame::NoFrame);

    // Headings and widths are matched by position. A new column needs an entry in both arrays and
    // a change to the count of 10 here and in the loop below.
    static const char* const headings[] = {"#", "Name", "S", "M", "Port", "Ch1", "Ch2", "Instrument", "Volume", "Pan"};
    static const int widths[] = {26, 150, 21, 21, 28, 24, 26, 175, 105, 115};
    trackMixer->setColumnCount(10);
    QStringList labels;
    for (const char* heading : headings)
        labels << QString::fromLatin1(heading);
    trackMixer->setHorizontalHeaderLabels(labels);
    trackMixer->verticalHeader()->hide();
    trackMixer->setSelectionBehavior(QAbstractItemView::SelectRows);
    trackMixer->setSelectionMode(QAbstractItemView::SingleSelection);
    trackMixer->setFocusPolicy(Qt::NoFocus);
    trackMixer->setEditTriggers(QAbstractItemView::NoEditTriggers);
    trackMixer->horizontalHeader()->setObjectName(QStringLiteral("MixerHeader"));
    trackOverview->horizontalHeader()->setObjectName(QStringLiteral("MixerHeader"));
    QHeaderView* header = trackMixer->horizontalHeader();
    header->setFixedHeight(16);
    header->setHighlightSections(false);
    QFont headerFont = trackMixer->font();
    headerFont.setWeight(QFont::Weight(400));
    header->setFont(headerFont);
    // The narrowest column is 21 wide, so the minimum has to stay at or below that.
    header->setMinimumSectionSize(20);
    header->setSectionResizeMode(QHeaderView::Fixed);
    for (int column = 0; column < 10; ++column)
        trackMixer->setColumnWidth(column, widths[column]);
    trackMixer->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    trackMixer->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The widths add up to 691. With no frame the frame width is 0, so the table is fixed at 695
    // and its horizontal scroll bar is not needed.
    trackMixer->setFixedWidth(header->length() + 4 + 2 * trackMixer->frameWidth());

    connect(trackMixer, &QTableWidget::cellClicked, this,
            [this](int row, int column) { mixerPanel.trackPanel().tableClicked(row, column); });
    connect(trackMixer, &QTableWidget::cellDoubleClicked, this,
            [this](int row, int column) { mixerPanel.trackPanel().tableDoubleClicked(row, column); });
    // The signal also comes when code fills or changes an item, not only after a click, so the
    // handler has to cope with both.
    connect(trackMixer, &QTableWidget::itemChanged, this,
            [this](QTableWidgetItem* item) {
                tavlo::runMenuCommand(*this, [&] { onTrackTableItemChanged(item); });
            });

    trackOverview->setRowCount(0);
    trackOverview->setSelectionMode(QAbstractItemView::NoSelection);
    trackOverview->setFocusPolicy(Qt::NoFocus);
    // Equal row heights, together with scrolling by pixel, make one scroll value mean the same row
    // offset in both tables.
    trackMixer->verticalHeader()->setDefaultSectionSize(24);
    trackOverview->verticalHeader()->setDefaultSectionSize(24);
    trackMixer->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    trackOverview->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    trackOverview->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    trackOverview->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    trackOverview->horizontalScrollBar()->setObjectName(QStringLiteral("TimelineScrollBar"));
    {
        auto* style = new ScoreScrollStyle();
        style->setParent(trackOverview->horizontalScrollBar());
        trackOverview->horizontalScrollBar()->setStyle(style);
    }
    QScrollBar* mixerBar = trackMixer->verticalScrollBar();
    QScrollBar* overviewBar = trackOverview->verticalScrollBar();
    // The link runs both ways without looping, because setValue emits nothing when the value stays
    // the same. If one bar allows only 80 and the other moves to 100, the echo brings both to 80.
    connect(mixerBar, &QScrollBar::valueChanged, overviewBar, &QScrollBar::setValue);
    connect(overviewBar, &QScrollBar::valueChanged, mixerBar, &QScrollBar::setValue);
    trackOverview->verticalHeader()->hide();
    trackOverview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    trackOverview->cellClicked = [this](int track, int bar) { mixerPanel.trackPanel().overviewCellClicked(track, bar); };

    mixerColumn = new QWidget(this);
    auto* columnLayout = new QVBoxLayout(mixerColumn);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(0);
    auto* gap = new QWidget(mixerColumn);
    gap->setObjectName(QStringLiteral("TrackMarkerGap"));
    // The spacer above the mixer takes no room until it is given a height.
    gap->setFixedHeight(0);
    columnLayout->addWidget(gap);
    columnLayout->addWidget(trackMixer, 1);
    tavlo::alignTrackOverview(*trackMixer, *trackOverview, gap);

    auto* lowerPane = new QWidget(this);
    lowerPane->setObjectName(QStringLiteral("LowerTrackPane"));
    auto* lowerLayout = new QHBoxLayout(lowerPane);
    lowerLayout->setContentsMargins(0, 0, 0, 0);
    lowerLayout->setSpacing(0);
    lowerLayout->addWidget(mixerColumn);
    lowerLayout->addWidget(trackOverview, 1);

    // The parent matters: the constructor looks for this widget among the children of
    // scoreToolbarHost.
    auto* workspace = new QWidget(scoreToolbarHost);
    workspace->setObjectName(QStringLiteral("ScoreWorkspace"));
    auto* workspaceLayout = new QHBoxLayout(workspace);
    workspaceLayout->setContentsMargins(0, 0, 0, 0);
    workspaceLayout->setSpacing(0);
    trackLabelGutter = new TrackLabelGutter(workspace);
    trackLabelGutter->setObjectName(QStringLiteral("HorizontalTrackLabels"));
    // Both pointers are set before the first width calculation below.
    trackLabelGutter->page = scorePage;
    trackLabelGutter->scrollArea = scoreArea;
    fitTrackLabelGutter();
    trackLabelGutter->setMouseTracking(true);
    trackLabelGutter->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    trackLabelGutter->trackClicked = [this](int track) { mixerPanel.trackPanel().selectTrackKeepingScroll(track); };
    // Stays hidden until updateTrackLabelGutterVisibility finds the conditions for it met.
    trackLabelGutter->hide();
    workspaceLayout->addWidget(trackLabelGutter);
    workspaceLayout->addWidget(scoreArea, 1);
    // Scrolling moves the page but would leave the labels beside it unpainted, so each new value
    // repaints the gutter. qOverload picks the update without arguments.
    connect(scoreArea->verticalScrollBar(), &QScrollBar::valueChanged, trackLabelGutter,
            qOverload<>(&QWidget::update));
    connect(scorePage, &ScorePage::layoutChanged, this, [this] {
        fitTrackLabelGutter();
        trackLabelGutter->update();
    });
}

void MainWindow::buildStatusBar()
{
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("GP5InformationBar"));
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const QList<InformationPanel*> panels = tavlo::createStatusPanels(bar);
    // At most eight panels are placed, and the eighth takes the spare width.
    for (int i = 0; i < panels.size() && i < 8; ++i) {
        layout->addWidget(panels[i], i == 7 ? 1 : 0);
        statusLabels[size_t(i)] = panels[i];
    }
    // Slots 6 and 7 are used directly here, so createStatusPanels has to return at least eight
    // panels.
    statusLabels[6]->doubleClicked = [this](QMouseEvent*) {
        tavlo::runMenuCommand(*this, [this] { onTrackPropertiesRequested(); });
    };
    statusLabels[7]->doubleClicked = [this](QMouseEvent*) { scoreInformation(false); };
    tavlo::prepareStatusBar(*statusBar());
    // Permanent widgets are not covered by temporary messages, unlike ordinary ones, so the panels
    // remain visible while a message shows.
    statusBar()->addPermanentWidget(bar, 1);
    tavlo::keepMessageRoom(*statusBar(), *bar);
    statusBar()->addPermanentWidget(new tavlo::files::ScoreTaskProgress(session, this));
    undoMemoryLabel = tavlo::addUndoMemoryLabel(*statusBar());
    updateUndoMemoryLabel();
    statusBar()->clearMessage();
}

// The steps depend on their order: apply the saved state, move the instrument toolbars to the top
// if that is still due, start saving layout changes, and set pane visibility last. Saving any
// earlier could store a half-restored arrangement.
void MainWindow::restoreToolbarLayout()
{
    {
        QSettings s = openSettings(settingsFile);
        if (s.contains(QStringLiteral("Toolbars/UnifiedLayout"))) {
            scoreToolbarHost->restoreState(s.value(QStringLiteral("Toolbars/UnifiedLayout")).toByteArray(), 0);
        } else {
            // Without the unified key, the state comes from UpperLayout and the effects and note
            // toolbars go to the bottom. If that key is absent too, restoreState fails on the
            // empty array and leaves the toolbars as built, but these two still move.
            scoreToolbarHost->restoreState(s.value(QStringLiteral("Toolbars/UpperLayout")).toByteArray(), 0);
            for (const char* name : {"Toolbar_Effects", "Toolbar_Note"}) {
                if (QToolBar* toolbar = actionRegistry.toolbar(QString::fromLatin1(name)))
                    scoreToolbarHost->addToolBar(Qt::BottomToolBarArea, toolbar);
            }
        }
    }
    anchorInstrumentToolbar(instrumentPanes.keyboardToolbar, QStringLiteral("Keyboard/TopAnchor"));
    anchorInstrumentToolbar(instrumentPanes.fretboardToolbar, QStringLiteral("Fretboard/TopAnchor"));

    layoutChangedHook = [this] { saveToolbarLayout(); };
    scoreToolbarHost->layoutChangedHook = layoutChangedHook;
    // Marks the layout as changed and starts the timer by hand, so the restored arrangement gets a
    // relayout as after a toolbar move.
    scoreToolbarHost->layoutChanged = true;
    scoreToolbarHost->relayoutTimer.start(100);

    QSettings s = openSettings(settingsFile);
    // restoreState also restores toolbar visibility, so the Visible keys are applied after it and
    // have the last word. Panes with no key start hidden.
    instrumentPanes.keyboardToolbar->setVisible(s.value(QStringLiteral("Keyboard/Visible"), false).toBool());
    instrumentPanes.fretboardToolbar->setVisible(s.value(QStringLiteral("Fretboard/Visible"), false).toBool());
    instrumentPanes.percussionToolbar->setVisible(s.value(QStringLiteral("Percussion/Visible"), false).toBool());
    // From now on the pane toolbars' visibility slots write their Visible keys.
    instrumentPanes.setVisibilityTracked(true);
}

// Moves a toolbar to the top area once per settings file. The key records that this was done, so a
// position the user chooses later is left alone.
void MainWindow::anchorInstrumentToolbar(InstrumentToolbar* toolbar, const QString& key)
{
    QSettings s = openSettings(settingsFile);
    if (s.value(key, false).toBool())
        return;
    if (scoreToolbarHost->toolBarArea(toolbar) != Qt::TopToolBarArea) {
        scoreToolbarHost->removeToolBar(toolbar);
        // The break comes first so that the toolbar starts a row of its own.
        scoreToolbarHost->addToolBarBreak(Qt::TopToolBarArea);
        scoreToolbarHost->addToolBar(Qt::TopToolBarArea, toolbar);
        // removeToolBar hides the toolbar; its visibility is restored later.
    }
    s.setValue(key, true);
    // The layout is stored together with the key because the saving hook is not yet installed.
    // With the key alone, the next start would restore the old position and skip the move.
    s.setValue(QStringLiteral("Toolbars/UnifiedLayout"), scoreToolbarHost->saveState(0));
}

// --- Teardown -------------------------------------------------------------------------

MainWindow::~MainWindow()
{
    // Removed first, so that events delivered during the teardown no longer enter the window's
    // filter.
    qApp->removeEventFilter(this);
    transport.midiInput().shutdown();
    scorePaneFitTimer.stop();
    session.silence();
    transport.stopPreview();
    transport.playbackPlayer().stop();
    // Comes before the callbacks are cleared and the members destroyed, because a task still
    // running could use them.
    session.waitForTasks();
    // The callbacks of the views must not reach the window's members while
    // the children are deleted.
    instrumentPanes.setVisibilityTracked(false);
    for (QToolBar* pane : {static_cast<QToolBar*>(instrumentPanes.keyboardToolbar),
                           static_cast<QToolBar*>(instrumentPanes.fretboardToolbar),
                           static_cast<QToolBar*>(instrumentPanes.percussionToolbar)})
        if (pane)
            pane->disconnect(this);
    disconnect(qApp, nullptr, this, nullptr);
    drumPatternLibrary.watcher().disconnect(this);
    layoutChangedHook = nullptr;
    if (scoreToolbarHost)
        scoreToolbarHost->layoutChangedHook = nullptr;
    session.undoStack().changed = nullptr;
    session.document().setViews(nullptr);
    // The page's signals lead to handlers that use other widgets, such as the label gutter, which
    // may be deleted before the page.
    scorePage->disconnect(this);
    if (pianoRoll) {
        pianoRoll->contextMenuRequested = nullptr;
        pianoRoll->editRequested = nullptr;
        pianoRoll->editsRequested = nullptr;
        pianoRoll->notesCopied = nullptr;
        pianoRoll->zoomChanged = nullptr;
        pianoRoll->cursorMoved = nullptr;
        pianoRoll->appendBarRequested = nullptr;
        pianoRoll->entryDurationStep = nullptr;
        pianoRoll->actionIcon = nullptr;
        pianoRoll->selectionChanged = nullptr;
        pianoRoll->canvas->trackTransposition = nullptr;
        // Comes after the callbacks are cleared, so that nothing this reset sets off can call back
        // into the window.
        pianoRoll->setScore(nullptr);
    }
    scoreArea->zoomSteps = nullptr;
    scoreArea->resized = nullptr;
    trackOverview->cellClicked = nullptr;
    trackLabelGutter->trackClicked = nullptr;
}

// --- Files ---------------------------------------------------------------------------------

void MainWindow::showMessage(QMessageBox::Icon icon, const QString& title, const QString& text)
{
    // In this mode messages go to the error stream and the call returns at once, with no dialog
    // waiting for an answer. The flush gets the text out even if the process ends soon after.
    if (reportToStderr) {
        std::fprintf(stderr, "%s: %s\n", title.toLocal8Bit().constData(), text.toLocal8Bit().constData());
        std::fflush(stderr);
        return;
    }
    QMessageBox box(icon, title, text, QMessageBox::Ok, this);
    // By default a message box guesses the format, so a file name containing tags could be
    // rendered as markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

// --- Tracks and view --------------------------------------------------------------------

void MainWindow::fitScorePanes()
{
    // The tavlo qualifier is needed: an unqualified call would find this method again.
    tavlo::fitScorePanes(this, bool(session.score()), trackMixer, trackOverview);
}

void MainWindow::fitTrackLabelGutter()
{
    trackLabelGutter->updateWidth();
}

void MainWindow::updateTrackLabelGutterVisibility()
{
    // The width is brought up to date first, so the gutter does not appear at an old size.
    fitTrackLabelGutter();
    // While the window is being built there is no editor stack yet, which counts as the score
    // view. After that the gutter needs the score view, the preference, and a multitrack
    // horizontal layout outside export.
    const bool show = (!editorViews || editorViews->currentIndex() == 0) && preferences.showHorizontalSidebar
                      && scorePage->layoutMode().multitrack && scorePage->layoutMode().horizontalMode && !scorePage->layoutMode().exportMode;
    trackLabelGutter->setVisible(show);
    trackLabelGutter->update();
}

void MainWindow::saveToolbarLayout()
{
    // Toolbar changes made while a view mode is being applied are not the user's own and must not
    // replace the stored layout.
    if (applyingViewMode)
        return;
    QSettings s = openSettings(settingsFile);
    s.setValue(QStringLiteral("Toolbars/UnifiedLayout"), scoreToolbarHost->saveState(0));
}

void MainWindow::resetToolbars()
{
    // The relayout below must not store the current state over the default.
    scoreToolbarHost->layoutChanged = false;
    scoreToolbarHost->resetLayout(actionRegistry.defaultToolbarState(), settingsFile);
    // Waits for the event loop, so that the fit sees sizes from after the toolbars were put back.
    QTimer::singleShot(0, this, &MainWindow::fitScorePanes);
}

void MainWindow::copySelectionToOverview()
{
    tavlo::followScorePage(*trackOverview, *scorePage);
}

void MainWindow::autoScrollTick()
{
    // Asking for the button state as well ends the scrolling when the release never reached the
    // page, for example after a focus change.
    if (!scorePage->isDragSelecting() || !(QGuiApplication::mouseButtons() & Qt::LeftButton)) {
        autoScrollTimer.stop();
        return;
    }
    // A drag that has not selected anything yet keeps the timer running without scrolling.
    if (!scorePage->selection().active)
        return;
    QWidget* viewport = scoreArea->viewport();
    // The pointer may lie outside the viewport, giving negative or oversized coordinates.
    // autoScrollStep answers those with larger steps.
    const QPoint pointer = viewport->mapFromGlobal(QCursor::pos());
    QScrollBar* horizontal = scoreArea->horizontalScrollBar();
    QScrollBar* vertical = scoreArea->verticalScrollBar();
    const int oldX = horizontal->value();
    const int oldY = vertical->value();
    horizontal->setValue(oldX + tavlo::autoScrollStep(pointer.x(), viewport->width()));
    vertical->setValue(oldY + tavlo::autoScrollStep(pointer.y(), viewport->height()));
    // The bars clamp the value to their range, so the result is compared and not the step. At the
    // end of the score nothing moves and the selection is left as it is.
    if (horizontal->value() != oldX || vertical->value() != oldY) {
        // Mapped after scrolling, because the page has moved under a pointer that may be still. At
        // x 400 in a viewport 400 wide the depth is 15 and the step 9, so the selection reaches 9
        // pixels further on the page.
        const QPoint inPage = scorePage->mapFrom(viewport, pointer);
        scorePage->dragSelectTo(inPage.x(), inPage.y());
    }
}

// --- Playback and MIDI ------------------------------------------------------------------

