#pragma once

#include "edit/editing.h"
#include "edit/noteentry.h"
#include "edit/noteentryhost.h"
#include "edit/scoredocument.h"
#include "dialogs/effectcommands.h"
#include "dialogs/scoredialogs.h"
#include "dialogs/trackproperties.h"
#include "edit/undostack.h"
#include "files/scorefileshost.h"
#include "files/scoresession.h"
#include "mainwindow/actionregistry.h"
#include "mainwindow/commandclasses.h"
#include "mainwindow/toolbarhost.h"
#include "mainwindow/windowservices.h"
#include "panes/drumpatternlibrary.h"
#include "panes/drumpatterns.h"
#include "panes/instrumentpanes.h"
#include "panes/mixerpanel.h"
#include "pianoroll/pianorollcanvas.h"
#include "pianoroll/pianorollhost.h"
#include "model/json.h"
#include "model/score.h"
#include "playback/playbackhost.h"
#include "playback/playbackstate.h"
#include "playback/performance.h"
#include "playback/player.h"
#include "playback/startupoutput.h"
#include "playback/transport.h"
#include "score/cursor.h"
#include "score/timeline.h"
#include "shell/patches.h"
#include "shell/preferences.h"
#include "theory/chordreadout.h"
#include "theory/chordrecognition.h"
#include "theory/chords.h"

#include <QElapsedTimer>
#include <QByteArray>
#include <QDateTime>
#include <QException>
#include <QFileSystemWatcher>
#include <QFutureWatcher>
#include <QHash>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <tuple>
#include <set>
#include <string>
#include <utility>
#include <vector>

struct DirectionCommand;
class EffectDialogBase;
class InformationPanel;
class Fretboard;
class InstrumentToolbar;
class PercussionPads;
class PianoKeyboard;
class MarkerHeader;
class PianoRollView;
class QAction;
class QIcon;
class QKeySequence;
class QPoint;
class QActionGroup;
class QComboBox;
class QLabel;
class QMenu;
class QShortcut;
class QSlider;
class QStackedWidget;
class QTableWidget;
class QTableWidgetItem;
class QToolBar;
class QToolButton;
class QWidget;
class ScorePage;
class SongsterrBrowser;
namespace tavlo::dialogs {
class ClipboardRange;
}
namespace tavlo::editing {
struct PasteWarnings;
}
class ScoreScrollArea;
class TrackLabelGutter;
class TrackOverview;

class MainWindow;

namespace tavlo {

// Scroll step of the selection auto-scroll along one axis of a viewport of
// `extent` pixels for a pointer at `coordinate`: negative towards the left
// (top) edge, positive towards the right (bottom) edge, 0 outside the 14-pixel
// bands along the edges.
int autoScrollStep(int coordinate, int extent);

// What the transport asks of `window` (its PlaybackHost), for the window's
// transport to own.
std::unique_ptr<midi::PlaybackHost> playbackHostOf(MainWindow& window);

// The one guard of the menu commands and the score view's keys: runs the
// handler; a std::exception it lets through is shown as plain text in a
// warning titled "Menu command". False when the handler threw.
bool runMenuCommand(MainWindow& window, const std::function<void()>& handler);

}  // namespace tavlo

// The program's one top-level window: owner of the current score, the undo
// history, the score view and its panes, the players, the background tasks
// and the timers that keep them in step.
class MainWindow : public ToolbarDockHost,
                   public tavlo::editing::EditViews,
                   public tavlo::editing::NoteEntryHost,
                   public tavlo::MixerHost,
                   public tavlo::dialogs::TrackPropertiesHost,
                   private tavlo::dialogs::EffectDialogHost,
                   private tavlo::InstrumentPanesHost,
                   private tavlo::DrumPatternHost,
                   private tavlo::files::ScoreFilesHost,
                   private tavlo::dialogs::ScoreDialogsHost,
                   private tavlo::pianoRoll::PianoRollHost {
    Q_OBJECT

public:
    // The score view's cursor.
    using Cursor = tavlo::Cursor;

    struct PlaybackActivity {
        bool blocked = false;
        bool playing = false;
    };

    // Throws std::runtime_error "Tavlo music font is missing" when the music
    // font cannot be registered.
    // `interfaceDescription` replaces the shipped ui.json (fixtures); null
    // reads the assets folder's file. Errors of the description leave the
    // constructor as the JSON library's exceptions. `services`: the swappable
    // services (the real ones by default).
    explicit MainWindow(QString settingsFile, const tavlo::Json* interfaceDescription = nullptr,
                        WindowServices services = {});
    ~MainWindow() override;

    // --- Files (the score session's commands) ----------------------------------
    void load(QString path, bool rememberFolder);
    void newScore();
    // Makes `newScore` current and fills every score-dependent widget; with
    // `reset` (load, new score) also clears the history and the loop.
    // Returns the score it replaced, for the session's releaser.
    std::shared_ptr<tavlo::Score> installScore(std::shared_ptr<tavlo::Score> newScore, bool reset, int track);
    // Installs an edited score (undo, redo, whole-document edits) and puts
    // the cursor to `selection`, clamped to the new score.
    void replaceScore(std::shared_ptr<tavlo::Score> newScore, Cursor selection);
    void reopenLastScore();
    void exportMidi();
    void importMidi();
    void rememberLastFolder(const QString& path);
    void saveScore(bool saveAs);
    void asciiExportCommand();
    void formatDialogCommand(const QString& id);
    void exportPages(bool png);
    void printCommand(const QString& id);
    QString chooseScoreFile(bool save, const QString& proposed);
    void rebuildRecentMenu();

    // --- Tracks and view ---------------------------------------------------------
    void selectTrack(int index);
    QColor trackColor(int track) const;
    int scoreTransposition(int track) const override;
    // The cursor track's score transposition minus its capo; 0 without a score.
    int chordShapeShift() const;
    // `chord` re-expressed for the cursor track: root and bass both shifted root.
    tavlo::chords::Definition shapeChord(tavlo::chords::Definition chord) const;
    // "Tools_Transpose" and "Tools_TransposeBars": the Transpose dialog, one undo step.
    void openTranspose();
    // "Tools_ModalShift": one undo step "Modal Shift".
    void openModalShift();
    void setMultitrack(bool on, bool relayout);
    void applyViewMode();
    // Zoom list slot, Ctrl+wheel steps and the screen modes' viewport follow-up.
    void onZoomChanged();
    void onScoreViewportResized();
    void onTrackTableItemChanged(QTableWidgetItem* item);
    // A mix-table marker's double click: the mix table of that beat.
    void openMixTableAt(int track, int bar, int voice, int beat);
    // Track-panel size of the preferences on the track table and overview.
    void applyTrackPanelSize();
    // Column 0 of the track table: the include buttons of the multitrack
    // view, or the row numbers outside it.
    void updateMultitrackColumn();
    // The output list entry of a "Playback/Device" value: data -1 for "@none",
    // the device's port otherwise, the first entry when none matches.
    int outputEntryOf(const QString& device) const;
    // The desktop switched between dark and light.
    void onColorSchemeChanged();
    // The accepted preferences dialog: takes the edited record, the undo
    // limits and the edited shortcuts, then applies the difference.
    void acceptPreferences(const Preferences& edited, const QHash<QString, QKeySequence>& shortcutEdits);
    // The settings dialog (Settings_Open), on "Audio Outputs" when asked.
    void showPreferences(bool openAudioPage = false);
    // "Settings_Shortcuts": the shortcuts editor as a dialog of its own.
    void showShortcuts();
    void applyPreferences(const Preferences& before);
    // The update check's record of "Startup/CheckUpdates".
    void setCheckUpdates(bool on);
    void applyTheme(bool dark);
    void updateToolButtonSizes();
    void applyNotationVisibility();
    void updateNotationVisibilityActions();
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
    // The score view's cursor.
    Cursor cursorSelection() const override;
    tavlo::LoopRange captureLoopRange() const;
    // "Edit_Undo" (false) and "Edit_Redo" (true): a failing step is shown in
    // a "Menu command" warning and leaves the history where it was.
    void undoOrRedo(bool redo);
    // Adds "Edit_Undo" and "Edit_Redo" to the action table when absent.
    void registerEditActions();

    // Commits. Each makes at most one undo step and throws, before anything
    // changes, what reading the new records throws.
    void commitDocument(QString text, tavlo::Json document, Cursor after, int editBar) override;

    // --- Bar structure -----------------------------------------------------------------
    void commitInsertBar(QString text, int index, int source, Cursor after,
                         std::optional<std::tuple<int, int, tavlo::Json>> replacement);
    bool appendBarFromPianoRoll() override;
    void removeBars(int first, int last, const QString& text);
    void refreshBarStructure(int index, bool inserted, Cursor selection, int track, int bar, bool allBars,
                             const std::vector<std::pair<int, int>>& rewritten);
    void barCommand(const QString& id);
    void timeSignatureCommand();
    // The window's side of a step that inserts or removes bars.
    tavlo::editing::BarStructureHooks barStructureHooks();
    void clearRememberedEditMark();

    // --- Note entry from the keyboard ----------------------------------------------------
    void editSelection(int key, Qt::KeyboardModifiers modifiers);
    void rhythmCommand(const QString& id);
    void applyCurrentTuplet();
    void selectTuplet(int n, const QIcon& icon);
    // An "EffectChoice_" entry of a tool group: adopts the choice and triggers it.
    void selectToolChoice(int group, const QString& id, bool slide);
    // "Note_Tie", "Beat_Link" and "Beat_CopyBeatToTheEnd" on the cursor beat.
    void tieCommand(const QString& id);
    void copyBeatToEndCommand();
    // Note entry from the instrument panes and the MIDI chord input.
    void enterFretFromMenu(int fret);
    void enterKeyboardPitch(int pitch);
    void enterFretboardNote(int string, int fret);
    void enterPercussionNote(int note, int string);
    void advanceMidiCursor(int track, int bar, int voice, int beat);
    tavlo::Json localMeasuresDocument() const override;
    void commitMeasures(QString text, std::map<std::pair<int, int>, tavlo::MeasureChange> changes, Cursor after);
    void commitSingleMeasure(QString text, int track, int bar, tavlo::Json measure, Cursor after, bool audition);
    // `audition` false: undo and redo of the step play nothing. `overhead`:
    // the bytes the step counts beyond its bar change.
    template <typename F>
    void pushMeasureEdit(QString text, int track, int bar, tavlo::Json measure, F restoreCursor, bool relayout,
                         bool audition = true, std::uint64_t overhead = 360);
    void commitTrackMeasures(QString text, std::map<int, tavlo::Json> measures, Cursor after);
    // "Edit_Copy", "Edit_Cut" and "Edit_Paste" of the score view: the window asks, app/edit builds the edit.
    void clipboardCommand(const QString& id);
    // The bars paste of the dialog's choice.
    void pasteBars(const tavlo::dialogs::ClipboardRange& dialog);

    // Song-level commands.
    void commitHeaders(QString text, std::map<int, tavlo::Json> headers);
    void commitStartingTempo(const tavlo::Json& values);
    void trackSwitch(int track, const char* key, bool on);
    // The whole-score step (MIDI import): exchanges the typed score and the
    // file path with the ones it keeps.
    struct WholeScoreState {
        std::shared_ptr<tavlo::Score> score;
        QString path;
        Cursor selection;
    };
    void applyWholeScore(WholeScoreState& state, bool redo);
    // A step that installs `imported` with `path`, the cursor at its start.
    // `exactCost`: the recorded cost instead of the new document's bytes + 128.
    ScoreEditCommand* wholeScoreCommand(const QString& text, std::shared_ptr<tavlo::Score> imported, QString path,
                                        std::optional<std::uint64_t> exactCost = std::nullopt);
    void deleteSelectedNotes();
    void forwardScoreKey(int key, Qt::KeyboardModifiers modifiers);
    void stepEntryDuration(bool longer) override;
    void editMarker(int bar);
    void scoreContextMenu(const QPoint& globalPosition);
    void pianoRollContextMenu(const QPoint& globalPosition);
    // Digits and the wheel, wherever focus and pointer are (application filter).
    bool eventFilter(QObject* watched, QEvent* event) override;
    void updateActions();

    // --- Playback and MIDI -----------------------------------------------------------
    void stopPlayback();
    void previewEditedBar(const tavlo::Json& measure, std::int64_t tick) override;
    // The playhead's follow-up: score view, piano roll, readouts, and with
    // "Playback/Follow" the score area turned to the playing bar.
    void updatePlayhead();
    void applyAudibleTracks(bool running);
    void invalidatePlaybackCaches();
    void adjustLoopRange(int editBar, tavlo::midi::LoopSnapshot& snapshot, bool switchOff,
                         const tavlo::LoopRange& captured);
    void showLoopRange();
    void pollPlayback();
    // Rebuilds a running playback's sequence: with `rebuildState` the player
    // re-sends the channel state at its position, else it goes on seamlessly.
    void resequencePlayback(bool rebuildState);
    void primeAudioOutput();
    void refreshOutputDevices();
    int outputDeviceId(const QString& device) const;
    // The output id of the track record's "port", -1 when none resolves.
    int outputForTrack(const tavlo::Json& track) const;
    using OutputResolution = tavlo::midi::OutputResolution;
    OutputResolution resolveOutputDevices(const std::vector<std::int32_t>& trackPorts, const std::vector<bool>& audible,
                                          bool metronomeNeeded, bool reportProblems);
    void showAudioOutputProblem(bool oncePerRun, const QString& text);
    // "Settings_Midi": the Audio Settings dialog.
    void showAudioSettings();
    // The device sample on the device of entry `index` of the output list.
    void playOutputSample(int index);
    // Auditions on the preview player (nothing plays on an error).
    void auditionOutputDevice(const QString& device);
    void auditionMetronomeClick(int key, int velocity);
    void auditionScale(const QList<int>& pitches);
    void auditionChord(const tavlo::Json& track, const std::vector<int>& pitches);
    void auditionPitches(const QList<int>& pitches, int port, int channel, int program, int bank, bool twelveString);
    // `program`: the dialog's current instrument; `dialog` holds the check box
    // "TrackOption_is12StringedGuitarTrack" (or none).
    void auditionTrackPitches(const tavlo::Json& track, const QList<int>& pitches, int program, const QWidget* dialog);
    void auditionTrackPropertiesPitches(const tavlo::Json& track, const QList<int>& pitches, int program, int bank,
                                        bool twelveString);
    void auditionInstrument(const tavlo::Json& track, int program, int bank);
    // Opens the input device the preferences name (the status bar tells a failure).
    void openMidiInput();
    // Enters the collected chord (a rejection goes to the status bar).
    void acceptMidiInput();
    tavlo::midi::Sequence buildPlaybackSequence(bool startingPlayback, bool ignoreLoop);

    // Shows a box (text as plain text); with `reportToStderr` the title and
    // text go to stderr instead and nobody has to answer.
    void showMessage(QMessageBox::Icon icon, const QString& title, const QString& text) override;

    // --- Track mixer (app/panes/trackmixer.cpp; forwards in panehost.cpp) -------------
    // The volume ("volume") or pan ("balance") strip of a row, from the
    // document value 0..128.
    QWidget* buildMixerStrip(int track, const char* key, int value);
    // The MIDI channels (0..15) a mixer change of the track reaches on its port.
    std::set<int> trackChannels(int track) const;
    // Live controller messages of a document value (0..128) to the players.
    void sendMixerControl(int track, const char* key, int value, int tag);
    // One undo step "Track volume" / "Track pan" for a value in eighths (0..16).
    void mixerControl(int track, const char* key, int value);
    // The instrument cell text; program < 0 means the track's own instrument.
    QString instrumentLabel(const tavlo::Track& track, int trackIndex, int program) const;
    // What the mixer asks of the window.
    tavlo::Score* mixerScore() const override;
    bool mixerLocked() const override;
    QTableWidget* mixerTable() const override;
    QSlider* findMixerSlider(const QString& name) const override;
    ScorePage* mixerPage() const override;
    const tavlo::PatchCatalogue* mixerPatches() const override;
    int mixerPreviewOutput(const tavlo::Json& track) const override;
    void mixerEdited() override;
    void mixerLabelMade() const override;
    // What the track panel asks of the window (app/mainwindow/panewiring.cpp);
    // the window's own rememberCursor, syncCursorActions, centerOnCursor,
    // updateStatusBar, updatePlayhead, updateActions, focusEditor,
    // moveCursorToBar, seekPlayback, trackProperties and commitDocument
    // serve for the rest.
    TrackOverview* trackOverviewTable() const override;
    QComboBox* trackChooser() const override;
    TrackLabelGutter* trackGutter() const override;
    ScoreScrollArea* scoreScrollArea() const override;
    QWidget* trackChooserParent() override;
    void followTrackInPianoRoll(int track) override;
    bool focusTrackPianoRoll() override;
    // The track mixer: its strips, edits and instrument column.
    tavlo::MixerPanel mixerPanel;

    // Settings and editing state.
    QString settingsFile;
    Preferences preferences;
    tavlo::editing::NoteEntry noteEntry;
    bool multitrackView = false;
    bool darkTheme = false;
    QString themeTemplate;
    std::unique_ptr<tavlo::PatchCatalogue> patchCatalogue;
    bool applyingViewMode = true;
    bool forwardingWheel = false;
    int trackPanelRowHeight = 24;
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
    QComboBox* trackCombo = nullptr;
    QComboBox* zoomCombo = nullptr;
    QComboBox* outputCombo = nullptr;
    QShortcut* deleteNotesShortcut = nullptr;

    // Actions and toolbars.
    ActionRegistry actionRegistry;
    using ToolChoiceGroup = ActionRegistry::ToolChoiceGroup;

    // --- Interface description (menus, actions, toolbars) ----------------------
    // Builds menus, actions and toolbars from the description, then applies
    // the stored shortcuts; throws the JSON library's errors.
    void buildInterface(const tavlo::Json& description);
    void buildSubmenu(QMenu* menu, const tavlo::Json& children);
    // The one action of the item's "id", made on first use.
    QAction* command(const tavlo::Json& item);
    // Entry of every action's `triggered`.
    void dispatchCommand(const QString& id, const QString& text);
    void onZoomChosen(int index);
    void onTempoCoefficientToggled(bool checked);
    void selectAudioOutput(int index);


    // --- Command dispatcher, action states, cursor and navigation --------------
    // The dispatcher's chain for one id (after the entry guards).
    void runCommand(const QString& id, const QString& text);
    std::array<int, 4> runningOutputIds() const;
    void showAbout();
    bool isActionChecked(const QString& id) const;
    void updateWindowTitle();
    void updateDocumentActions();
    // While a load or save runs every action is disabled; afterwards the
    // ones it disabled come back before the refresh sets their states.
    void holdActionsWhileBusy();
    // Cursor, selection and piano-roll snapshot of one refresh.
    struct ActionContext {
        bool cursorValid = false;
        bool editable = false;
        bool percussion = false;
        int beatStatus = 0;
        // The cursor stands on a beat of its voice, not past the last one.
        bool beatExists = false;
        bool beatHasNotes = false;
        int noteType = 0;
        bool normalNote = false;
        bool tiedNote = false;
        bool deadNote = false;
        bool frettedNote = false;
        bool selection = false;
        bool noSelection = true;
        bool selectionHasNotes = false;
        int selectedBeats = 0;
        QList<PianoRollEdit> pianoSelection;
        SelectionNoteTypes noteTypes;
    };
    ActionContext actionContext() const;
    bool isActionAvailable(const ActionContext& context, const QString& id) const;
    SelectionNoteTypes selectionNoteTypes(const QList<PianoRollEdit>& notes) const;
    void onUndoStackChanged();
    void syncCursorActions(bool adoptChoices) override;
    void cursorChanged(bool scroll);
    void centerOnCursor();
    // The score area's horizontal scroll brings the cursor bar into view.
    void scrollCursorBarIntoView();
    void moveCursorToBar(int bar);
    void goToBar(int bar, bool fromStart);
    void navigateCommand(const QString& id);
    void extendSelection(int key, bool wholeBars);
    // Page Down (+1) / Page Up (-1): the cursor goes one system down or up
    // (page and vertical views) or one screen right or left (horizontal view).
    void pageCursor(int direction);
    void rememberCursor();
    void onScoreCursorMoved();
    void onScoreMouseReleased();
    // Jumps a running playback to a performance tick; false when none runs.
    bool seekPlayback(long tick);
    void selectCurrentTrackBars();
    void markerJump(bool next);
    void switchEditedVoice(int voice);
    void metronomeCommand(const QString& id);
    void wahCommand(const QString& id);
    void updateStatusBar();
    void setInformationText(const QString& text);
    void updateTrackOverviewMarkers();
    void refreshChordReadout();

    // The dialog commands: false when `id` is none of them; a refused or
    // failed one still counts as taken.
    bool dialogCommand(const QString& id, tavlo::Json* target) override;

    // --- Dialog commands (app/commands/dialogframe.cpp, barheaders.cpp) -----
    // The handlers of dialogCommand in its fixed order, under its guard.
    void runDialogCommand(const QString& id, tavlo::Json* target);
    // A refused click leaves "Transport_Loop" and "View_DrumMachine" as the
    // loop and the toolbar really are.
    void restoreDialogCheckMarks();
    void headerToggleCommand(const QString& id);
    void lineBreakCommand(const QString& id);
    void directionCommand(const DirectionCommand& row);
    void drumMachineCommand();
    void noteDurationCommand(tavlo::Json* target);
    // The document a beat-level command edits at the cursor (checked
    // lookups); `appended` when the cursor stands after the voice's last beat.
    tavlo::Json beatWorkingDocument(const char* id, const Cursor& cursor, bool& appended) const override;
    // The last step of a beat or note effect command: the target gets the
    // accepted beat, or the beat enters the working document as one step
    // named after the action (nothing for an untouched appended beat).
    void finishBeatEffect(const QString& id, tavlo::Json* target, bool accepted, bool appended,
                          const tavlo::Json& beat, tavlo::Json& working, const Cursor& cursor) override;
    // The action's text without "&" (the id when there is no action).
    QString actionUndoText(const QString& id) const override;
    void trackProperties(bool instrumentOnly);
    void onTrackPropertiesRequested();
    // What the track properties command asks of the window (panehost.cpp).
    const tavlo::Score* propertiesScore() const override;
    bool propertiesLocked() const override;
    tavlo::Cursor propertiesCursor() const override;
    void stopForProperties() override;
    QStringList propertiesPatchNames(const tavlo::Json& track) const override;
    bool generalMidiPort(int port) const override;
    void listenInstrument(const tavlo::Json& track, int program, int bank) override;
    void listenPitches(const tavlo::Json& track, const QList<int>& pitches, int program,
                       const QWidget* dialog) override;
    void stopListening() override;
    void tuningLibraryChanged() override;
    QWidget* propertiesParent() override;
    QString propertiesSettingsFile() const override;
    void commitTrackProperties(tavlo::Json document, tavlo::Cursor after, const QString& trackName) override;
    void updateTempoCoefficient();
    void showKeyboardScales();
    void stopPreview() override;
    void setKeyboardScale(int root, int scale);
    void openIntelligentScaleDetection(std::function<void(int root, int scale)> chosen);
    // Program names of the patch set of the track's port (1..4).
    QStringList portPatchNames(const tavlo::Json& track) const override;
    void updateStartingTempoButton();
    void fitToolbarTextButtons();
    void notationVisibilityCommand(const QString& id);
    void grayInactiveCommand();
    void trackCommand(const QString& id);
    void beamCommand(const QString& id);
    void notationCommand(const QString& id);
    void notePositionCommand(const QString& id);
    void dynamicCommand(const QString& id);
    void notationMarkCommand(const QString& id);
    void noteEffectCommand(const QString& id);
    void slideCommand(int kind, int second);
    void accentCommand(const QString& id);
    void octaveCommand(int kind);
    void tremoloPickingCommand(int duration);
    void forceTupletBracket();
    void completeBarsWithRests();
    bool pianoRollEffectCommand(const QString& id);

    // --- Score element dialogs (the session's ScoreDialogs) ---------------------
    // The marker strip's double click: the marker dialog of that bar.
    void onEditMarkerRequested(int bar);

    // --- Note, effect, dynamics and track commands (app/commands) --------------
    // Where a transpose or string move takes the cursor note; ok false when
    // it cannot move.
    using NoteShift = tavlo::editing::NoteShift;
    NoteShift shiftCursorNote(const QString& id) const;
    // The bars one piano-roll edit changed, committed as one step (nothing
    // when every record equals the current one). `extended`: the whole
    // document copy an extension of the time line produced.
    void commitPianoRollMeasures(QString text, std::map<int, tavlo::Json> measures, int track,
                                 std::optional<tavlo::Json> extended, Cursor after) override;
    // from < 0: adds `track` at `to`; to < 0: deletes `from`; else exchanges
    // them. One step; refusals are silent; the reader's error on the added
    // record and JSON type errors of the song's track references are thrown
    // before anything changes.
    void changeTracks(int from, int to, tavlo::Json track);
    // "Track_Insert" (app/commands/trackinsert.cpp).
    void insertTrackCommand();

    // --- Beat and note effect dialogs (app/dialogs/effectcommands.cpp) --------------
    using EffectPreviewContext = tavlo::midi::EffectPreviewContext;
    // The beat text, triplet feel, mix table, stroke and note effect dialog
    // commands; false for other ids.
    bool effectDialogCommand(const QString& id, tavlo::Json* target);
    // `rasgueado`, when given, becomes the beat's "hasRasgueado" (stroke).
    void previewBeatEffect(const EffectPreviewContext& context, const char* key, bool beatEffect,
                           const tavlo::Json& effect, std::optional<bool> rasgueado = std::nullopt) override;
    void stopEffectPreview() override;
    bool pianoRollNoteCommand(const QString& id);

    // The piano-roll cursor moved: the score cursor follows on its track.
    void followPianoRollCursor(int track, int voice, int bar, int tick);
    void moveVoiceNote();
    void scoreInformation(bool pageSetupTab);
    void showMarkersList();
    void playFromCursor(bool fromStart);
    std::vector<bool> audibleTracks() const;
    void updateTransportActions();
    void refreshMixerInstruments(long tick);
    void refreshInstrumentViews(long tick, bool useTick);
    void updateChordLabel(const tavlo::chords::ChordRecognition& recognition);
    // The playing readout: recognition at the playback tick through the tracker.
    void updateLiveChord(long tick);
    // Forgets the tracker and the label memory (playback started, stopped or moved).
    void resetChordReadout();
    // The chord over the selection or at the cursor tick, its sharp flag set.
    tavlo::chords::ChordRecognition recognizeChordAtCursor() const;
    // "Beat_ChordDiagram": the chord dialog on the cursor beat, one undo step.
    void chordDiagramCommand(tavlo::Json* target);

    tavlo::chords::ChordReadout chordReadout;
    QPointer<SongsterrBrowser> tabBrowser;

    // --- Instrument panes (app/panes) ------------------------------------------------
    tavlo::InstrumentPanes instrumentPanes;

    // Drum pattern library: the user's "Drum Patterns.gp5" beside the
    // settings file, cached until its time or size changes or the watcher
    // reports it.
    void drumPatterns(int pattern, bool openEditor, bool reset);
    void onDrumPatternFileChanged(const QString& path);
    void onApplicationActivated(Qt::ApplicationState state);
    void dropDrumPatternCache();
    tavlo::DrumPatternLibrary drumPatternLibrary;

    // The swappable services and the window's work counters.
    WindowServices services;

    // The open score, its file and edit history, the load and save tasks,
    // their flags, the MIDI export task and the releaser of replaced scores.
    tavlo::files::ScoreSession session;
    Cursor previousCursor{0, 0, 0, 0, 1};

    // Playback and MIDI (the players stop in the destructor before the
    // score and the timelines they read go away).
    tavlo::midi::Transport transport;

    // Timers.
    QTimer autoScrollTimer;
    QTimer scorePaneFitTimer;  // zero-delay re-fit of the score pane splitter

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // What the effect dialog commands ask of the window
    // (app/mainwindow/effectdialoghost.cpp).
    const tavlo::Score* effectScore() const override;
    const tavlo::Json& effectEntryDuration() const override;
    long effectCursorTick() const override;
    void commitBeatText(const tavlo::Json& before, const tavlo::Json& after, Cursor cursor) override;
    QWidget* effectParent() override;

    // What the piano roll asks of the window (app/mainwindow/pianorollhost.cpp).
    tavlo::Score* rollScore() override;
    bool rollEditsBlocked() override;
    bool rollLayoutShown() override;
    bool rollEffectsAllowed() override;
    bool rollEffectAvailable(const QString& id, const QList<PianoRollEdit>& selection) override;
    QString rollEffectStepName(const QString& id, const QString& fallback) override;
    ScorePage& rollScorePage() override;
    const PercussionPads* rollPercussionPads() override;
    QString rollActionText(const QString& id) override;
    QIcon rollActionIcon(const QString& id) override;
    bool rollPlaybackRunning() override;
    bool seekRollPlayback(int bar, int tick) override;
    void saveRollZoom(int horizontalPercent, int verticalPercent) override;
    void showRollWarning(const QString& text) override;

    // What note entry asks of the window (app/mainwindow/noteentryhost.cpp).
    tavlo::Score* entryScore() override;
    bool entryLoadingOrSaving() override;
    bool entryBlocked() override;
    bool takeEditsWaitNotice() override;
    bool actionDisabled(const QString& id) override;
    QString actionTextOr(const QString& id) override;
    QString entryActionText(const QString& id) override;
    void commitEntryDocument(const QString& text, tavlo::Json document, tavlo::Cursor after, int editBar) override;
    void commitEntryInsertBar(const QString& text, int index, int source, tavlo::Cursor after,
                              std::optional<std::tuple<int, int, tavlo::Json>> replacement) override;
    void pushEntryMeasureEdit(const QString& text, int track, int bar, tavlo::Json measure,
                              std::function<void(bool redo)> restoreCursor, bool relayout, bool audition) override;
    tavlo::editing::ScoreDocument& entryDocument() override;
    void extendEntrySelection(int key, bool wholeBars) override;
    void pageEntryCursor(int direction) override;
    void entryCursorChanged(bool scroll) override;
    void syncEntryCursorActions(bool adoptChoices) override;
    void updateEntryStatusBar() override;
    void showEntryStatus(const QString& text, int timeoutMs) override;
    void showEntryWarning(const QString& title, const QString& text) override;
    void showEntryInformation(const QString& title, const QString& text) override;
    void showEntryLengthInPianoRoll(int ticks) override;
    void focusEntryEditor() override;
    void refreshEntryInstrumentViews() override;
    int entryScoreTransposition(int track) override;
    bool entryPlaybackRunning() override;
    QString entryScorePath() override;
    bool entryIsDrumPatternFile() override;
    void stopEntryPlayback() override;
    void removeEntryBars(int first, int last, const QString& text) override;
    void changeEntryTracks(int from, int to, tavlo::Json track) override;
    void showEntryTrackSwitch(int track, const char* key, bool value) override;
    bool copyEntryClipboard(const char* kind, const tavlo::Json& payload) override;
    void showClipboardRefused(const QString& detail) override;
    std::optional<tavlo::editing::ClipboardRangeChoice> askClipboardRange(
        const tavlo::editing::ClipboardRangeRequest& request) override;
    tavlo::editing::PasteTuning askPasteTuning() override;
    void reportPasteWarnings(const tavlo::editing::PasteWarnings& counters) override;
    std::optional<tavlo::editing::TimeSignatureChoice> askTimeSignature(const tavlo::Json& header) override;
    std::optional<tavlo::editing::NewTrackKind> askNewTrackKind() override;
    std::optional<tavlo::Json> editNewTrack(tavlo::Json track) override;

    // What the instrument panes and the drum pattern library ask of the
    // window (app/mainwindow/panehost.cpp).
    const tavlo::Score* panesScore() const override;
    ScorePage* panesPage() const override;
    bool panesLocked() const override;
    int panesTransposition(int track) const override;
    bool pianoRollShown() const override;
    void showPianoRollNotes(int scaleMask, const std::set<int>& pitches) override;
    void instrumentViewComputed() override;
    // (showKeyboardScales, enterKeyboardPitch, enterFretboardNote,
    // enterPercussionNote and drumPatterns are the window's own.)
    QString panesSettingsFile() const override;
    bool panesPlaybackBlocked() const override;
    void checkPaneAction(const QString& id, bool on) override;
    bool panesWindowShown() const override;
    void panesLayoutChanged() override;
    QString patternSettingsFile() const override;
    bool launchPatternEditor(const QString& program, const QStringList& arguments) override;
    int& patternReadCount() override;
    const tavlo::Score* patternScore() const override;
    bool patternPasteBlocked() const override;
    ScorePage* patternPage() const override;
    void pastePatternMeasures(const QString& text, std::map<int, tavlo::Json> measures, tavlo::Cursor after) override;
    bool patternBoxesToStderr() const override;
    void showPatternWarning(const QString& title, const QString& text) override;
    QWidget* patternParent() override;

    // The rest of the score session's host (ScoreFilesHost, defined in
    // scorefiles.cpp); the window's own stopPlayback, updateActions,
    // updateDocumentActions, updateWindowTitle, focusEditor, selectTrack,
    // cursorChanged, showMessage, auditionPitches, dropDrumPatternCache and
    // the view updates a new score asks for serve for the others.
    bool boxesToStderr() const override;
    const tavlo::PatchCatalogue* patchList() const override;
    void commitSong(const QString& text, tavlo::Json document) override;
    void importScore(const QString& text, std::shared_ptr<tavlo::Score> imported, std::uint64_t bytes) override;
    bool runGuarded(const std::function<void()>& handler) override;

    // The rest of what a new score asks of the window (app/mainwindow/sessionhost.cpp).
    PianoRollView* pianoRollView() override;
    QComboBox* trackChooser() override;
    void setPreviousCursor(const tavlo::Cursor& cursor) override;
    bool multitrackShown() const override;
    void scheduleScorePaneFit() override;

    // What the dialog commands ask of the window beyond its own commitDocument,
    // cursorChanged, moveCursorToBar and focusEditor (app/mainwindow/sessionhost.cpp).
    QList<MarkerFlag> dialogMarkers() const override;

    int currentScrollValue() const;
    void autoScrollTick();
    void copySelectionToOverview();
    void stepZoom(int steps);
    void buildInterface();
    void buildToolbars(const tavlo::Json& records);
    QToolButton* buildDropDownButton(QToolBar* toolbar, const tavlo::Json& item, const QString& id);
    void applyStoredShortcuts();
    void buildScoreWorkspace();
    void buildTrackPanel();
    void buildStatusBar();
    void restoreToolbarLayout();
    void anchorInstrumentToolbar(InstrumentToolbar* toolbar, const QString& key);
    void fillTrackPanel();

    // The score document's edits reach the views (app/mainwindow/editviews.cpp).
    void connectScoreDocument();
    tavlo::Cursor editCursor() const override;
    int editScrollValue() const override;
    void showEditCursor(const tavlo::Cursor& cursor) override;
    void measuresApplied(const tavlo::editing::BarKeys& keys, const tavlo::Cursor& cursor, bool oneBar,
                         bool audition) override;
    void placeCursorOnBar(int track, int bar) override;
    void barEdited(int track, int bar, int scrollValue, bool audition) override;
    void headerMarkersChanged(const std::map<int, QString>& titles) override;
    void headersApplied(int scrollValue) override;
    void startingTempoApplied() override;
    void trackSwitchApplied(int track, const char* key, bool value) override;
};

template <typename F>
void MainWindow::pushMeasureEdit(QString text, int track, int bar, tavlo::Json measure, F restoreCursor, bool relayout,
                                 bool audition, std::uint64_t overhead)
{
    // Every caller lays the bar out again at once.
    (void)relayout;
    session.document().commitMeasureSwap(std::move(text), track, bar, std::move(measure), std::move(restoreCursor), false,
                                       audition, overhead);
}
