#pragma once

#include "edit/undostack.h"
#include "files/scorerelease.h"
#include "mainwindow/toolbarhost.h"
#include "model/json.h"
#include "model/score.h"
#include "playback/player.h"
#include "playback/timeline.h"
#include "shell/patches.h"
#include "shell/preferences.h"

#include <QByteArray>
#include <QDateTime>
#include <QException>
#include <QFileSystemWatcher>
#include <QFutureWatcher>
#include <QHash>
#include <QMessageBox>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class InformationPanel;
class InstrumentToolbar;
class MarkerHeader;
class PianoRollView;
class QAction;
class QActionGroup;
class QComboBox;
class QLabel;
class QShortcut;
class QStackedWidget;
class QTableWidget;
class QToolBar;
class QToolButton;
class QWidget;
class ScorePage;
class ScoreScrollArea;
class TrackLabelGutter;
class TrackOverview;

// The failure of a background score task (load or save), carried across the
// QFuture to the GUI thread. `detail` locates a save problem; null for loads.
class ScoreTaskError : public QException {
public:
    explicit ScoreTaskError(std::string message, tavlo::Json detail = nullptr);
    ScoreTaskError(const ScoreTaskError& other);
    ~ScoreTaskError() override;

    const char* what() const noexcept override;
    void raise() const override;
    ScoreTaskError* clone() const override;

    std::string message;
    tavlo::Json detail;
};

namespace tavlo {

// Scroll step of the selection auto-scroll along one axis of a viewport of
// `extent` pixels for a pointer at `coordinate`: negative towards the left
// (top) edge, positive towards the right (bottom) edge, 0 outside the 14-pixel
// bands along the edges.
int autoScrollStep(int coordinate, int extent);

// The suffixes of the score files that load opens, lower case.
bool isScoreFileSuffix(const QString& path);

}  // namespace tavlo

// The program's one top-level window: owner of the current score, the undo
// history, the score view and its panes, the players, the background tasks
// and the timers that keep them in step.
class MainWindow : public ToolbarDockHost {
    Q_OBJECT

public:
    // Five ints of the score view's cursor.
    struct Selection {
        int track = 0;
        int bar = 0;
        int voice = 0;
        int beat = 0;
        int string = 1;
    };

    struct PlaybackActivity {
        bool blocked = false;
        bool playing = false;
    };

    // Throws std::runtime_error "Tavlo music font is missing" when the music
    // font cannot be registered.
    explicit MainWindow(QString settingsFile);
    ~MainWindow() override;

    // --- Files -----------------------------------------------------------------
    void load(QString path, bool rememberFolder);
    void newScore();
    // Shows the score; returns the one it replaces, for scoreReleaser.
    std::shared_ptr<tavlo::Score> installScore(std::shared_ptr<tavlo::Score> newScore, bool reset, int track);
    void reopenLastScore();
    void rememberLastFolder(const QString& path);
    void finishLoad();
    void finishSave();

    // --- Tracks and view ---------------------------------------------------------
    void selectTrack(int index);
    void selectTrackKeepingScroll(int index);
    QColor trackColor(int track) const;
    int scoreTransposition(int track) const;
    void setMultitrack(bool on, bool startup);
    void applyViewMode();
    void applyTheme(bool dark);
    void applyNotationVisibility();
    void fitScorePanes();
    void fitTrackLabelGutter();
    void updateTrackLabelGutterVisibility();
    void focusEditor();
    void saveToolbarLayout();
    void resetToolbars();
    void createKeyboard();
    void createFretboard();
    void createPercussion();

    // --- Editing -------------------------------------------------------------------
    PlaybackActivity playbackActive() const;
    void updateUndoMemoryLabel();
    void deleteSelectedNotes();
    void forwardScoreKey(int key, Qt::KeyboardModifiers modifiers);
    void stepEntryDuration(bool longer);
    void editMarker(int bar);
    void scoreContextMenu(const QPoint& globalPosition);
    void updateActions();

    // --- Playback and MIDI -----------------------------------------------------------
    void stopPlayback();
    void pollPlayback();
    void resequencePlayback(bool now);
    void primeAudioOutput();
    void refreshOutputDevices();
    int outputDeviceId(const QString& device) const;
    void openMidiInput();
    void closeMidiInput();
    void pollMidiInput();
    void acceptMidiInput();

    // Shows a box (text as plain text); with `reportToStderr` the title and
    // text go to stderr instead and nobody has to answer.
    void showMessage(QMessageBox::Icon icon, const QString& title, const QString& text);

    // Settings and editing state.
    QString settingsFile;
    Preferences preferences;
    tavlo::Json entryDuration;
    int entryVelocity = 95;
    bool dynamicsToChord = false;
    bool metronomeEnabled = false;
    bool countdownEnabled = false;
    bool multitrackView = false;
    bool darkTheme = false;
    QString themeTemplate;
    std::unique_ptr<tavlo::PatchCatalogue> patchCatalogue;
    int fretOverride = -1;
    int keyboardPitch = -1;
    int keyboardDisplayMode = 4;
    bool instrumentVisibilityTracked = false;
    bool zoomFromWheel = false;
    bool applyingViewMode = true;
    bool forwardingWheel = false;
    // Runs an update check (manual flag); installed by the program's start-up.
    std::function<void(bool manual)> checkForUpdates;
    // Boxes go to stderr (a run that nobody watches, such as a capture).
    bool reportToStderr = false;

    // Widgets, owned by their Qt parents.
    ScorePage* scorePage = nullptr;
    ScoreScrollArea* scoreArea = nullptr;
    TrackLabelGutter* trackLabelGutter = nullptr;
    QTableWidget* trackMixer = nullptr;
    TrackOverview* trackOverview = nullptr;
    ToolbarDockHost* scoreToolbarHost = nullptr;
    QWidget* mixerColumn = nullptr;
    std::array<InformationPanel*, 8> statusLabels{};
    QLabel* undoMemoryLabel = nullptr;
    QStackedWidget* editorViews = nullptr;
    PianoRollView* pianoRoll = nullptr;
    InstrumentToolbar* keyboardToolbar = nullptr;
    InstrumentToolbar* fretboardToolbar = nullptr;
    InstrumentToolbar* percussionToolbar = nullptr;
    QComboBox* trackCombo = nullptr;
    QComboBox* zoomCombo = nullptr;
    QComboBox* outputCombo = nullptr;
    QShortcut* deleteNotesShortcut = nullptr;

    // Actions and toolbars.
    QHash<QString, QAction*> actions;
    QHash<QString, QToolBar*> toolbars;
    QByteArray defaultToolbarState;
    QHash<QString, QAction*> selectionActionIds;
    QActionGroup* appearanceGroup = nullptr;
    QActionGroup* viewModeGroup = nullptr;
    int tempoCoefficient = 50;
    int currentTuplet = 3;

    // Drum pattern cache.
    struct DrumPatterns {
        QStringList names;
        tavlo::Json document;
    };
    std::optional<DrumPatterns> drumPatterns;
    QString drumPatternsPath;
    qint64 drumPatternsSize = -1;
    QDateTime drumPatternsModified;
    QFileSystemWatcher drumPatternsWatcher;

    // Score, files and background tasks.
    std::shared_ptr<tavlo::Score> score;
    QString currentPath;
    QString loadingPath;
    QString saveTarget;
    bool loading = false;
    bool saving = false;
    QFutureWatcher<std::shared_ptr<tavlo::Score>> loadWatcher;
    QFutureWatcher<tavlo::Json> saveWatcher;
    std::function<void()> afterSave;
    MemoryUndoStack undoStack;
    // Frees replaced scores off the GUI thread (after the undo history lets go of them).
    tavlo::files::ScoreReleaser scoreReleaser;

    // Playback and MIDI (the players stop in the destructor before the
    // score and the timelines they read go away).
    tavlo::midi::Timeline playbackTimeline;
    bool playing = false;
    std::int64_t playbackTick = 0;
    int followedBar = -1;
    int speedTrainerStart = 50;
    int speedTrainerFinal = 100;
    int speedTrainerStep = 10;
    std::array<int, 4> outputIds{-1, -1, -1, -1};
    struct InputNote {
        int key = 0;
        int velocity = 0;
        int channel = 0;
    };
    std::unique_ptr<tavlo::midi::AlsaPort> midiInput;
    std::mutex midiInputMutex;
    std::vector<InputNote> pendingMidiNotes;
    std::vector<InputNote> collectedChord;
    tavlo::midi::Player previewPlayer;
    tavlo::midi::Player playbackPlayer;

    // Timers.
    QTimer chordReadoutTimer;
    QTimer playbackPollTimer;
    QTimer seamlessResequenceTimer;
    QTimer resequenceTimer;
    QTimer autoScrollTimer;
    QTimer midiPollTimer;
    QTimer midiChordTimer;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void autoScrollTick();
    void copySelectionToOverview();
    void stepZoom(int steps);
    void buildInterface();
    void buildScoreWorkspace();
    void buildTrackPanel();
    void buildStatusBar();
    void restoreToolbarLayout();
    void anchorInstrumentToolbar(InstrumentToolbar* toolbar, const QString& key);
    void fillTrackPanel();
};
