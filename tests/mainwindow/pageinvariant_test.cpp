// After every command that changes the document, and after its undo and
// redo, the live page (laid out incrementally from its caches) shows exactly
// what a page laid out from scratch on a copy of the same document shows.

#include "commandtest.h"

#include "gp/gp.h"
#include "shell/assets.h"
#include "view/pageimage.h"
#include "view/scorepage.h"
#include "model/access.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPushButton>
#include <QDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QStatusBar>
#include <QTimer>

#include <algorithm>
#include <iostream>
#include <set>
#include <string>
#include <vector>

namespace {

using tavlo::Json;
using namespace tavlo::test;

// Every command id of the shipped interface, menus and toolbars.
std::set<std::string> interfaceCommandIds()
{
    QFile file(QDir(tavlo::assetsDirectory()).filePath(QStringLiteral("ui.json")));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    const Json description = Json::parse(file.readAll().toStdString());
    std::set<std::string> ids;
    // The lambda calls itself for nested nodes, so it needs a named std::function captured by
    // reference.
    std::function<void(const Json&)> walk = [&](const Json& node) {
        if (node.is_object()) {
            // An object with "children" is a container, so its own id is passed over while the
            // walk still goes down into it. A command found in both a menu and a toolbar is kept
            // once, as ids is a set.
            const auto id = node.find("id");
            if (id != node.end() && id->is_string() && !node.contains("children"))
                ids.insert(id->get<std::string>());
            for (const auto& [key, value] : node.items())
                walk(value);
        } else if (node.is_array()) {
            for (const Json& value : node)
                walk(value);
        }
    };
    walk(description);
    return ids;
}

// Ids that never change the document: files, views, settings (dynamics
// applied to the whole chord is one), playback, navigation, the clipboard's
// copy, the voice being edited, help.
const std::set<std::string>& nonDocumentIds()
{
    // A new command of the interface belongs either here or in documentRows;
    // EveryDocumentCommandHasARow fails until it is in one of them. An id that is no longer in the
    // interface has to be removed again.
    static const std::set<std::string> ids = {
        "Bar_First", "Bar_Last", "Bar_Next", "Bar_Previous", "Dynamic_ApplyToChord", "Edit_Copy", "Edit_SelectAll", "Edit_Undo",
        "Edit_Redo", "File_Exit", "File_Export_ASCII", "File_Export_MIDI", "File_Export_PDF", "File_Export_PNG",
        "File_Import_MIDI", "File_New", "File_Open", "File_PageSetup", "File_Print", "File_PrintPreview",
        "File_PrintSetup", "File_Save", "File_SaveAs", "Help_About", "Marker_List", "Marker_Next",
        "Marker_Previous", "Menu_Toolbars", "Settings_AppearanceDark", "Settings_AppearanceLight",
        "Settings_AppearanceSystem", "Settings_Interface100", "Settings_Interface150", "Settings_Interface200",
        "Settings_Midi", "Settings_Shortcuts", "Tempo_Coefficient025", "Tempo_Coefficient050",
        "Tempo_Coefficient075", "Tempo_Coefficient125", "Tempo_Coefficient150", "Tempo_Coefficient175",
        "Tempo_Coefficient200", "Tools_BrowseSongsterr", "Tools_IntelligentScaleDetection", "Tools_Scales",
        "Track_First", "Track_GoTo1", "Track_GoTo2", "Track_GoTo3", "Track_GoTo4", "Track_GoTo5", "Track_GoTo6",
        "Track_GoTo7", "Track_GoTo8", "Track_GoTo9", "Track_GoToN", "Track_GoToP", "Track_Last", "Track_Next",
        "Track_Previous", "Transport_CountDown", "Transport_Loop", "Transport_Metronome", "Transport_Play",
        "Transport_PlayFromStart", "Transport_Stop", "View_ContinuousPageMode", "View_DrumMachine",
        "View_Fretboard", "View_HideStandardNotation", "View_HideTab", "View_HorizontalScreenMode",
        "View_Keyboard", "View_Multitrack", "View_PageMode", "View_PianoRoll", "View_Toolbar_Bar",
        "View_Toolbar_Beaming", "View_Toolbar_BeatDuration", "View_Toolbar_Dynamic", "View_Toolbar_Effects",
        "View_Toolbar_Markers", "View_Toolbar_Note", "View_Toolbar_Play", "View_Toolbar_Standard",
        "View_Toolbar_Trackselector", "View_Toolbar_Transposition", "View_Toolbar_View", "View_Toolbar_Voices",
        "View_Toolbars_All", "View_Toolbars_None", "View_VerticalScreenMode", "Voice_Edit_1", "Voice_Edit_2",
        "Voice_GrayInactive",
    };
    return ids;
}

// Where the cursor stands when a command runs.
struct Place {
    // Track, bar, beat and voice count from 0, strings from 1. The defaults therefore mean the
    // second beat of the first bar, on string 1, in the first voice.
    int track = 0;
    int bar = 0;
    int beat = 1;
    int string = 1;
    int voice = 0;
    int selectFirstBar = -1;  // a whole-bar selection of bars first..last
    int selectLastBar = -1;
    int selectBeats = 0;  // a selection of this many beats from the cursor beat
};

struct Row {
    const char* id;
    Place place;
    // Rows with this flag are passed over and counted when the corpus is absent.
    bool canon = false;  // on the corpus score instead of the small fixture
    // The dialog's default answer, or the fixture's present state, leaves
    // the document as it is.
    bool mayKeep = false;
};

const Place onSecondNote{};
const Place onFirstNote{0, 0, 0, 1};
const Place onChord{0, 0, 2, 2};
const Place onRest{0, 0, 3, 1};
const Place onBarTwo{0, 1, 0, 1};
// Read in member order this is track 0, bar 0, beat 0, string 1, voice 0, then the bar selection 0
// to 1.
const Place barsOneToTwo{0, 0, 0, 1, 0, 0, 1};
const Place onSecondTrack{1, 0, 1, 1};
const Place onEighths{0, 2, 1, 1};
// Bar index 2 holds the fixture's eighths. The cursor stands on beat 1, whose note is on string 2,
// and the selection covers beats 1 and 2. The two -1 values mean no whole-bar selection.
const Place twoEighths{0, 2, 1, 2, 0, -1, -1, 2};

// A row for every command id that can change the document.
const std::vector<Row>& documentRows()
{
    // The rows do not depend on each other, as the document is installed anew for each. A place
    // written out in a row follows Place's member order: {0, 0, 0, 1, 1} is track 0, bar 0, beat
    // 0, string 1, voice 1.
    static const std::vector<Row> rows = {
        {"BarNotation_AlternateEndings", onBarTwo, false, true},
        {"BarNotation_Coda", onBarTwo},
        {"BarNotation_DaCapo", onBarTwo},
        {"BarNotation_DaCapoAlCoda", onBarTwo},
        {"BarNotation_DaCapoAlDoubleCoda", onBarTwo},
        {"BarNotation_DaCapoAlFine", onBarTwo},
        {"BarNotation_DaCoda", onBarTwo},
        {"BarNotation_DaDoubleCoda", onBarTwo},
        {"BarNotation_DaSegno", onBarTwo},
        {"BarNotation_DaSegnoAlCoda", onBarTwo},
        {"BarNotation_DaSegnoAlDoubleCoda", onBarTwo},
        {"BarNotation_DaSegnoAlFine", onBarTwo},
        {"BarNotation_DaSegnoSegno", onBarTwo},
        {"BarNotation_DaSegnoSegnoAlCoda", onBarTwo},
        {"BarNotation_DaSegnoSegnoAlDoubleCoda", onBarTwo},
        {"BarNotation_DaSegnoSegnoAlFine", onBarTwo},
        {"BarNotation_DoubleBar", onBarTwo},
        {"BarNotation_DoubleCoda", onBarTwo},
        {"BarNotation_Fine", onBarTwo},
        {"BarNotation_ForceBreakLine", onBarTwo},
        {"BarNotation_KeySignature", onBarTwo, false, true},
        {"BarNotation_PreventBreakLine", onBarTwo},
        {"BarNotation_RepeatClose", onBarTwo},
        {"BarNotation_RepeatOpen", onBarTwo},
        {"BarNotation_ResetLineBreaks", onBarTwo, false, true},
        {"BarNotation_Segno", onBarTwo},
        {"BarNotation_SegnoSegno", onBarTwo},
        {"BarNotation_TimeSignature", onBarTwo, false, true},
        {"BarNotation_TripletFeel", onBarTwo, false, true},
        {"Bar_Clear", onBarTwo},
        {"Bar_Delete", onBarTwo},
        {"Bar_Insert", onBarTwo},
        {"Bar_InsertAfter", onBarTwo},
        {"BeatEffect_Downstroke", onSecondNote},
        {"BeatEffect_FadeIn", onSecondNote},
        {"BeatEffect_PickStroke_Down", onSecondNote},
        {"BeatEffect_PickStroke_Up", onSecondNote},
        {"BeatEffect_Pop", onSecondNote},
        {"BeatEffect_Slap", onSecondNote},
        {"BeatEffect_Tapping", onSecondNote},
        {"BeatEffect_TremoloBar", onSecondNote},
        {"BeatEffect_Upstroke", onChord},
        {"BeatEffect_WideVibrato", onSecondNote},
        {"Beat_ChordDiagram", onChord},
        {"Beat_CopyBeatToTheEnd", onSecondNote},
        {"Beat_Delete", onSecondNote},
        {"Beat_Insert", onSecondNote},
        {"Beat_Link", onSecondNote},
        {"Beat_MixTable", onSecondNote, false, true},
        {"Beat_Text", onSecondNote, false, true},
        {"Dynamic_f", onSecondNote, false, true},
        {"Dynamic_ff", onSecondNote},
        {"Dynamic_fff", onSecondNote},
        {"Dynamic_mf", onSecondNote},
        {"Dynamic_mp", onSecondNote},
        {"Dynamic_p", onSecondNote},
        {"Dynamic_pp", onSecondNote},
        {"Dynamic_ppp", onSecondNote},
        {"Edit_Cut", barsOneToTwo},
        {"Edit_Paste", onBarTwo},
        {"File_ScoreInformation", onSecondNote, false, true},
        {"Fingering_Left0", onSecondNote},
        {"Fingering_Left1", onSecondNote},
        {"Fingering_Left2", onSecondNote},
        {"Fingering_Left3", onSecondNote},
        {"Fingering_Left4", onSecondNote},
        {"Fingering_Right0", onSecondNote},
        {"Fingering_Right1", onSecondNote},
        {"Fingering_Right2", onSecondNote},
        {"Fingering_Right3", onSecondNote},
        {"Fingering_Right4", onSecondNote},
        {"Marker_Insert", onBarTwo},
        {"NoteEffect_Accent", onSecondNote},
        {"NoteEffect_Bend", onSecondNote},
        {"NoteEffect_DeadNote", onSecondNote},
        {"NoteEffect_GhostNote", onSecondNote},
        {"NoteEffect_GraceNote", onSecondNote},
        {"NoteEffect_HammerOnPullOff", onFirstNote},
        {"NoteEffect_Harmonic_Artificial", onSecondNote},
        {"NoteEffect_Harmonic_Natural", onSecondNote},
        {"NoteEffect_HeavyAccent", onSecondNote},
        {"NoteEffect_LegatoSlide", onFirstNote},
        {"NoteEffect_LetRing", onSecondNote},
        {"NoteEffect_PalmMute", onSecondNote},
        {"NoteEffect_ShiftSlide", onFirstNote},
        {"NoteEffect_SlideIntoAbove", onSecondNote},
        {"NoteEffect_SlideIntoBelow", onSecondNote},
        {"NoteEffect_SlideOutDown", onSecondNote},
        {"NoteEffect_SlideOutUp", onSecondNote},
        {"NoteEffect_Staccato", onSecondNote},
        {"NoteEffect_TremoloPicking_1", onSecondNote},
        {"NoteEffect_TremoloPicking_2", onSecondNote},
        {"NoteEffect_TremoloPicking_3", onSecondNote},
        {"NoteEffect_Trill", onSecondNote},
        {"NoteEffect_Vibrato", onSecondNote},
        {"Note_15ma", onSecondNote},
        {"Note_15mb", onSecondNote},
        {"Note_8va", onSecondNote},
        {"Note_8vb", onSecondNote},
        {"Note_AutoDirection", onSecondNote, false, true},
        {"Note_AutoLink", twoEighths, false, true},
        {"Note_BreakLink", twoEighths},
        {"Note_BreakSecondaryBeam", twoEighths, false, true},
        {"Note_ChangeAccidental", onSecondNote},
        {"Note_ForceLink", twoEighths},
        {"Note_ForceTupletBracket", onEighths, false, true},
        {"Note_InvertDirection", onSecondNote},
        {"Note_MoveDown", onSecondNote},
        {"Note_MoveUp", {0, 2, 2, 3}, false, true},
        {"Note_SoundDuration", onSecondNote, false, true},
        {"Note_Tie", onSecondNote},
        {"Note_TransposeDownSemitone", onSecondNote},
        {"Note_TransposeUpSemitone", onSecondNote},
        {"Rhythm_Dotted", onSecondNote},
        {"Rhythm_Eighth", onSecondNote},
        {"Rhythm_Half", onSecondNote},
        {"Rhythm_Quarter", onSecondNote, false, true},
        {"Rhythm_Rest", onSecondNote},
        {"Rhythm_Sixteenth", onSecondNote},
        {"Rhythm_SixtyFourth", onSecondNote},
        {"Rhythm_ThirtySecond", onSecondNote},
        {"Rhythm_Tuplet_10", onSecondNote},
        {"Rhythm_Tuplet_11", onSecondNote},
        {"Rhythm_Tuplet_12", onSecondNote},
        {"Rhythm_Tuplet_13", onSecondNote},
        {"Rhythm_Tuplet_3", onSecondNote},
        {"Rhythm_Tuplet_5", onSecondNote},
        {"Rhythm_Tuplet_6", onSecondNote},
        {"Rhythm_Tuplet_7", onSecondNote},
        {"Rhythm_Tuplet_9", onSecondNote},
        {"Rhythm_Whole", onSecondNote},
        {"Tempo_StartingTempo", onSecondNote, false, true},
        {"Tools_ArrangeBars", onSecondNote},
        {"Tools_AutomaticFingerPositioning", barsOneToTwo},
        {"Tools_CompleteBarsWithRests", onSecondNote, false, true},
        {"Tools_DynamicsSetup", onSecondNote, false, true},
        {"Tools_LetRingSetup", onSecondNote, false, true},
        {"Tools_ModalShift", onSecondNote},
        {"Tools_PalmMuteSetup", onSecondNote, false, true},
        {"Tools_Transpose", onSecondNote, false, true},
        {"Tools_TransposeBars", barsOneToTwo, false, true},
        {"Track_Insert", onSecondNote},
        {"Track_Instrument", onSecondNote, false, true},
        {"Track_MoveDown", onSecondNote},
        {"Track_MoveUp", onSecondTrack},
        {"Track_Properties", onSecondNote, false, true},
        {"Track_Remove", onSecondTrack},
        {"Voice_MoveNoteToActive", {0, 0, 0, 1, 1}},
        {"WahWah_Close", onSecondNote},
        {"WahWah_Off", onSecondNote},
        {"WahWah_On", onSecondNote},
        {"WahWah_Open", onSecondNote},
        // The same kinds of edit on a real score of many tracks and pages.
        {"BarNotation_Coda", {0, 9, 0, 1}, true},
        {"BarNotation_RepeatOpen", {0, 9, 0, 1}, true},
        {"Note_Tie", {0, 1, 0, 1}, true, true},
        {"Bar_Insert", {0, 9, 0, 1}, true},
        {"NoteEffect_Vibrato", {0, 9, 0, 1}, true, true},
    };
    return rows;
}

// Two tracks of four bars; bar 1 of track 1 holds, on string 1, a note and
// a second note, then a chord on strings 2 and 3 and a rest.
Json fixture()
{
    Json doc = makeDocument(2, 4);
    for (int t = 0; t < 2; ++t) {
        tavlo::trackRecord(doc, t)["number"] = t + 1;
        Json& beats = beatsOf(doc, t, 0);
        // Beats 1 and 2 have their status set together with the notes they receive. Beat 3 is left
        // as makeDocument made it and serves as the rest.
        beats[1]["status"]["value"] = 1;
        beats[1]["notes"].push_back(makeNote(1, 5));
        beats[2]["status"]["value"] = 1;
        beats[2]["notes"].push_back(makeNote(2, 2));
        beats[2]["notes"].push_back(makeNote(3, 4));
        // Bar 3: eighth notes in groups, for the beaming commands.
        Json& eighths = beatsOf(doc, t, 2);
        // The start tick is taken before the array is replaced on the next line, because that
        // destroys the beat it comes from.
        const int start = eighths[0]["start"].get<int>();
        eighths = Json::array();
        for (int k = 0; k < 8; ++k) {
            // Eight eighths of 480 ticks fill 3840 ticks. Strings go round 1, 2, 3 while the fret
            // equals k, so beat 4 has fret 4 on string 2.
            Json beat = makeBeat(8, 1, start + 480 * k);
            beat["notes"].push_back(makeNote(1 + k % 3, k));
            eighths.push_back(std::move(beat));
        }
    }
    return doc;
}

// Accepts every dialog with what it proposes and answers every message box
// with its default button, as pressing Enter would.
class DefaultAnswers {
public:
    DefaultAnswers()
    {
        // A modal dialog runs its own event loop inside the command, so the test's code does not
        // continue until the dialog closes. A timer still fires in that loop and can answer it
        // from there.
        timer.setInterval(15);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (!widget->isVisible())
                    continue;
                // A widget is answered once. If it is still visible 20 ticks later, about 300 ms,
                // it is noted as refused and, if a dialog, rejected; this repeats every 20 ticks
                // while it stays open.
                if (handled.contains(widget)) {
                    // A dialog that refused its default answer is cancelled.
                    if (++waited[widget] % 20 == 0) {
                        refused << widget->objectName();
                        if (auto* dialog = qobject_cast<QDialog*>(widget))
                            QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
                    }
                    continue;
                }
                // QMessageBox derives from QDialog, so it has to be tested first; otherwise the
                // dialog branch would take it and its default button would not be used.
                if (auto* box = qobject_cast<QMessageBox*>(widget)) {
                    handled << box;
                    texts << box->text();
                    // The click is queued rather than made here, so the loop over the widgets ends
                    // before the box closes or its answer opens another window. The other answers
                    // are queued for the same reason.
                    if (QPushButton* button = box->defaultButton())
                        QMetaObject::invokeMethod(button, "click", Qt::QueuedConnection);
                    else
                        QMetaObject::invokeMethod(box, "accept", Qt::QueuedConnection);
                } else if (auto* dialog = qobject_cast<QDialog*>(widget)) {
                    handled << dialog;
                    // The counts are kept by address. A new dialog can be allocated where a
                    // destroyed one stood, and would inherit its count without this.
                    waited.remove(dialog);
                    opened << (dialog->objectName().isEmpty() ? dialog->windowTitle() : dialog->objectName());
                    QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
                } else if (auto* menu = qobject_cast<QMenu*>(widget)) {
                    // Popup menus are closed at once and not remembered, so the same menu is
                    // closed again if it opens later.
                    menu->close();
                }
            }
            // Pointers to destroyed widgets have turned null by now. Removing them keeps the list
            // to living widgets, so a new window at a reused address does not pass for one already
            // answered.
            handled.removeAll(QPointer<QWidget>());
        });
        timer.start();
    }

    QTimer timer;
    QList<QPointer<QWidget>> handled;
    QStringList texts;
    QStringList opened;
    QStringList refused;
    QHash<QWidget*, int> waited;
};

void settle()
{
    // Handling one round of events can post further ones, such as queued calls or updates, so a
    // single pass might stop too early.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// A page of its own on a copy of the document, with the live page's view
// choices and cursor, laid out from scratch.
std::unique_ptr<ScorePage> freshPage(const ScorePage& live)
{
    auto page = std::make_unique<ScorePage>();
    // The copy goes through the reader from plain JSON, so nothing derived that the live score
    // holds is carried over. A stale value in the live score then shows as a difference.
    page->setScore(std::make_shared<tavlo::Score>(tavlo::Reader::fromDocument(Json(live.shownScore()->document))));
    // The mark of a bar just edited to a wrong length is the session's, not the document's.
    for (size_t t = 0; t < page->shownScore()->tracks.size() && t < live.shownScore()->tracks.size(); ++t)
        for (size_t b = 0; b < page->shownScore()->tracks[t].bars.size() && b < live.shownScore()->tracks[t].bars.size(); ++b)
            page->shownScore()->tracks[t].bars[b].editedBadDuration = live.shownScore()->tracks[t].bars[b].editedBadDuration;
    // From here on the live page's settings are copied one by one. A view setting that affects the
    // picture and is missing here would show as a pixel difference that has nothing to do with the
    // layout caches, so a new one has to be added to this list.
    page->setMusicFontFamily(live.musicFont());
    page->setMultitrack(live.layoutMode().multitrack);
    page->setHiddenTracks(live.hiddenTrackSet());
    page->testProbes().hideStandardNotation() = live.displayOptions().hideStandardNotation;
    page->testProbes().hideTablature() = live.displayOptions().hideTablature;
    page->testProbes().showNotation() = live.staffFlags().showNotation;
    page->testProbes().showTablature() = live.staffFlags().showTablature;
    page->testProbes().capoRelativeNotation() = live.displayOptions().capoRelativeNotation;
    page->testProbes().fixedTransposition() = live.displayOptions().fixedTransposition;
    page->testProbes().fixedTranspositionSemitones() = live.displayOptions().fixedTranspositionSemitones;
    // setSpacing takes three values at once. Each call brings over one of them and passes the
    // page's present values for the other two; the zoom follows further down. The paper colours,
    // cursor colours, playhead, layout modes and viewport size are copied in the same way.
    page->setSpacing(page->spacing().zoom, live.spacing().noteSpacingPercent, page->spacing().progressiveScalingPercent);
    page->setSpacing(page->spacing().zoom, page->spacing().noteSpacingPercent, live.spacing().progressiveScalingPercent);
    page->testProbes().showDynamics() = live.displayOptions().showDynamics;
    page->testProbes().showRhythm() = live.staffFlags().showRhythm;
    page->testProbes().extendRhythm() = live.staffFlags().extendRhythm;
    page->testProbes().diagramsInScore() = live.staffFlags().diagramsInScore;
    page->testProbes().diagramsBelowStaff() = live.staffFlags().diagramsBelowStaff;
    page->testProbes().dimOtherVoices() = live.displayOptions().dimOtherVoices;
    page->testProbes().playbackDimmingOff() = live.isPlaybackDimmingOff();
    page->setPaperColors(live.colors().paperColor, page->colors().textColor, page->colors().staffColor);
    page->setPaperColors(page->colors().paperColor, live.colors().textColor, page->colors().staffColor);
    page->setPaperColors(page->colors().paperColor, page->colors().textColor, live.colors().staffColor);
    page->setCursorColors(live.colors().selectionColor, page->colors().activeCursorColor, page->colors().secondaryCursorColor);
    page->setCursorColors(page->colors().selectionColor, live.colors().activeCursorColor, page->colors().secondaryCursorColor);
    page->setCursorColors(page->colors().selectionColor, page->colors().activeCursorColor, live.colors().secondaryCursorColor);
    page->setPlayheadStyle(live.colors().playheadColor, page->colors().playheadThickness);
    page->setPlayheadStyle(page->colors().playheadColor, live.colors().playheadThickness);
    page->testProbes().printQuality() = live.isPrintQuality();
    page->setSpacing(live.spacing().zoom, page->spacing().noteSpacingPercent, page->spacing().progressiveScalingPercent);
    page->setDarkTheme(live.isDarkTheme());
    page->setLayoutModes(live.layoutMode().pageMode, page->layoutMode().verticalMode, page->layoutMode().horizontalMode);
    page->testProbes().exportMode() = live.layoutMode().exportMode;
    page->setLayoutModes(page->layoutMode().pageMode, live.layoutMode().verticalMode, page->layoutMode().horizontalMode);
    page->setLayoutModes(page->layoutMode().pageMode, page->layoutMode().verticalMode, live.layoutMode().horizontalMode);
    page->testProbes().forceHorizontal() = live.staffFlags().forceHorizontal;
    page->setViewportSize(live.viewportSize().width(), page->viewportSize().height());
    page->setViewportSize(page->viewportSize().width(), live.viewportSize().height());
    page->setSongOverride(live.songOverrideRecord());
    page->setInputTicks(live.entryTicks());
    page->testProbes().playbackTick() = live.playbackPosition().playbackTick;
    page->testProbes().loopStartTick() = live.loopMarks().loopStartTick;
    page->testProbes().loopEndTick() = live.loopMarks().loopEndTick;
    page->testProbes().loopLastTick() = live.loopMarks().loopLastTick;
    page->testProbes().loopWholeBars() = live.loopMarks().loopWholeBars;
    page->setCursor(live.editCursor());
    // The cached cursor values are copied after setCursor, so whatever that call leaves in them is
    // overwritten with the live page's state.
    page->testProbes().cachedCursorTick() = live.testProbes().cachedCursorTick();
    page->testProbes().cachedCursorKey() = live.testProbes().cachedCursorKey();
    page->setCursorOnNotation(live.staffCursor().cursorOnNotation);
    page->setCursorOnNote(live.staffCursor().cursorOnNote);
    page->setStaffStep(live.staffCursor().cursorStaffStep);
    page->setStaffAccidental(live.staffCursor().cursorAccidental);
    page->setLastEntryInNotation(live.staffCursor().lastEntryInNotation);
    // The selection's members follow one at a time: each block reads the page's present range,
    // changes one member and writes the range back, so the order of the blocks does not matter.
    page->setSelectionActive(live.selection().active);
    { ScorePage::Selection range = page->selection(); range.anchorBar = live.selection().anchorBar; page->setSelection(range); }
    { ScorePage::Selection range = page->selection(); range.anchorTick = live.selection().anchorTick; page->setSelection(range); }
    { ScorePage::Selection range = page->selection(); range.endBar = live.selection().endBar; page->setSelection(range); }
    { ScorePage::Selection range = page->selection(); range.endTick = live.selection().endTick; page->setSelection(range); }
    { ScorePage::Selection range = page->selection(); range.wholeBars = live.selection().wholeBars; page->setSelection(range); }
    // The layout runs last, when the settings above are in place.
    page->relayout(false, -1);
    return page;
}

// The page holding the cursor, else the first.
std::size_t cursorPage(const ScorePage& page)
{
    // The centre decides, so a cursor rectangle that reaches over the edge of a page still belongs
    // to one page.
    const QPointF centre = page.cursorRect().center();
    for (std::size_t i = 0; i < page.pageRects().size(); ++i)
        if (page.pageRects()[i].contains(centre))
            return i;
    return 0;
}

// Empty when the live page matches a fresh layout, else what differs.
std::string differenceFromFresh(ScorePage& live)
{
    if (!live.shownScore())
        return "no score";
    // The cheap comparisons come first: page count, then row count, then page sizes. Pages are
    // painted only when these agree, and the returned text names the first difference found.
    auto fresh = freshPage(live);
    if (live.pageRects().size() != fresh->pageRects().size())
        return "pages " + std::to_string(live.pageRects().size()) + " instead of " + std::to_string(fresh->pageRects().size());
    if (live.systemRows().size() != fresh->systemRows().size())
        return "rows " + std::to_string(live.systemRows().size()) + " instead of " + std::to_string(fresh->systemRows().size());
    // A set, so page 0 is painted once when the cursor is on it. Painting at most these two pages
    // keeps the check affordable on long scores; the others are covered by the counts alone.
    std::set<std::size_t> pages = {0, cursorPage(live)};
    for (std::size_t index : pages) {
        if (index >= live.pageRects().size())
            continue;
        if (live.pageRects()[index] != fresh->pageRects()[index])
            return "page " + std::to_string(index) + " has another size";
        const QImage a = tavlo::renderPageImage(live, index, 1.0).image;
        const QImage b = tavlo::renderPageImage(*fresh, index, 1.0).image;
        if (a != b) {
            // Stays 0 when the images differ in size, as pixels can be paired only between images
            // of equal size. A report of 0 differing pixels therefore does not mean a match.
            int differing = 0;
            if (a.size() == b.size())
                for (int y = 0; y < a.height(); ++y)
                    for (int x = 0; x < a.width(); ++x)
                        differing += a.pixel(x, y) != b.pixel(x, y);
            return "page " + std::to_string(index) + ": " + std::to_string(differing) + " pixels differ";
        }
    }
    return {};
}

void place(MainWindow& window, const Place& p)
{
    ScorePage& page = *window.scorePage;
    // Cursor takes its values in the order track, bar, voice, beat, string, whereas Place has the
    // voice after the string. The members are named one by one for this reason.
    page.setCursor({p.track, p.bar, p.voice, p.beat, p.string});
    page.setSelectionActive(false);
    if (p.selectFirstBar >= 0) {
        // The bar selection runs from the first tick of its first bar to the last tick inside its
        // last bar. A bar of 3840 ticks starting at S thus ends the range at S + 3839 and does not
        // touch the next bar.
        const auto& bars = window.session.score()->tracks[size_t(p.track)].bars;
        page.setSelectionActive(true);
        { ScorePage::Selection range = page.selection(); range.wholeBars = true; range.anchorBar = p.selectFirstBar; range.anchorTick = bars[size_t(p.selectFirstBar)].start; range.endBar = p.selectLastBar; range.endTick = bars[size_t(p.selectLastBar)].start + bars[size_t(p.selectLastBar)].length - 1; page.setSelection(range); }
    }
    if (p.selectBeats > 0) {
        // A beat selection ends on the start tick of its last beat, not on that beat's end. For
        // twoEighths the last beat is 1 + 2 - 1 = 2, so the range goes from 480 to 960 ticks after
        // the start of the bar.
        const auto& bar = window.session.score()->tracks[size_t(p.track)].bars[size_t(p.bar)];
        page.setSelectionActive(true);
        { ScorePage::Selection range = page.selection(); range.wholeBars = false; range.anchorBar = p.bar; range.endBar = p.bar; range.anchorTick = bar.beats[size_t(p.beat)].start; range.endTick = bar.beats[size_t(p.beat + p.selectBeats - 1)].start; page.setSelection(range); }
    }
    // The page was changed directly, so the window is told of it afterwards. Updating the actions
    // comes last, since the tests read whether a command is enabled at this place.
    window.cursorChanged(false);
    window.updateActions();
}

}  // namespace

TEST(PageInvariant, EveryDocumentCommandHasARow)
{
    CommandWindow w;
    std::set<std::string> covered = nonDocumentIds();
    for (const Row& row : documentRows())
        covered.insert(row.id);
    // The check runs both ways. This loop finds commands of the interface that no list mentions;
    // the next one finds listed ids that are misspelt or have left the interface.
    for (const std::string& id : interfaceCommandIds())
        EXPECT_TRUE(covered.count(id)) << id << " has no row: say whether it changes the document";
    for (const std::string& id : covered)
        EXPECT_TRUE(interfaceCommandIds().count(id)) << id << " is not a command of the interface";
}

TEST(PageInvariant, PageMatchesAFreshLayoutAfterEveryCommandUndoAndRedo)
{
    CommandWindow w;
    DefaultAnswers answers;
    const Json small = fixture();
    // Stays null without the corpus, which is how the loop below recognises the rows it cannot
    // run.
    Json canon;
    if (corpusPresent())
        canon = tavlo::gp::readFile(canonScore());
    int checked = 0;
    int skipped = 0;
    for (const Row& row : documentRows()) {
        if (row.canon && canon.is_null()) {
            ++skipped;
            continue;
        }
        const std::string label = std::string(row.id) + (row.canon ? " on canon.gp5" : "");
        // A piano-style clipboard of one bar for the paste.
        w.install(row.canon ? canon : small);
        // With an empty history the single undo below can take back just this row's command.
        w.window->session.undoStack().clear();
        place(*w.window, row.place);
        // Copying needs a selection, which place makes for it. Afterwards the row's own place is
        // set again, so that the paste starts from there and without that selection.
        if (std::string(row.id) == "Edit_Paste") {
            place(*w.window, barsOneToTwo);
            w.trigger("Edit_Copy");
            settle();
            place(*w.window, row.place);
        }
        // Until a first command has changed something, the page is also compared before the
        // command. If the two layouts differ already here, the cause lies in the fixture or in
        // freshPage and not in a command.
        if (checked == 0)
            ASSERT_EQ(differenceFromFresh(*w.window->scorePage), "") << label << " before the command";
        // A full copy, not a reference, so that it keeps the state before the command for the
        // comparisons below.
        const Json before = w.window->session.score()->document;
        QAction* action = w.action(row.id);
        ASSERT_NE(action, nullptr) << label;
        EXPECT_TRUE(action->isEnabled() || row.mayKeep) << label << " is not enabled where the cursor stands";
        // A command that opens a dialog stays inside trigger until the answers timer has closed
        // it. settle then lets the remaining events run before the page is examined.
        action->trigger();
        settle();
        const bool changed = w.window->session.score()->document != before;
        EXPECT_TRUE(changed || row.mayKeep) << label << " changed nothing (" << w.window->statusBar()->currentMessage().toStdString()
                             << ")";
        // Compared even when the document stayed the same, because a command that changes nothing
        // must not disturb the page either. Undo and redo are tried only after a real change.
        EXPECT_EQ(differenceFromFresh(*w.window->scorePage), "") << label;
        if (!changed)
            continue;
        ++checked;
        w.trigger("Edit_Undo");
        settle();
        // The difference of two equal documents is the empty patch "[]". Comparing the patch
        // rather than the documents makes a failure show which paths differ, cut to 400
        // characters.
        EXPECT_EQ(Json::diff(before, w.window->session.score()->document).dump().substr(0, 400), "[]") << label << " undo";
        EXPECT_EQ(differenceFromFresh(*w.window->scorePage), "") << label << " after undo";
        w.trigger("Edit_Redo");
        settle();
        EXPECT_EQ(differenceFromFresh(*w.window->scorePage), "") << label << " after redo";
    }
    std::cout << "[ INFO     ] " << checked << " command rows changed the document and matched, " << skipped
              << " corpus rows skipped\n";
    // The skip is reported at the end, after the rows on the small fixture have run, so a missing
    // corpus does not cost their checks.
    if (skipped > 0)
        GTEST_SKIP() << "corpus not found at " << corpusDir() << ": " << skipped << " rows on canon.gp5 skipped";
}

// An enabled command that cannot act where the cursor stands says why in the
// status bar and leaves the document and the history as they were.
TEST(RefusedCommands, SayWhyAndChangeNothing)
{
    struct Case {
        const char* id;
        Place place;
        QString message;
    };
    const Case cases[] = {
        {"Note_Tie", onFirstNote, QStringLiteral("There is no note before this one on its string to tie it to.")},
        // The chord's note on string 3 follows only rests on that string.
        {"Note_Tie", {0, 0, 2, 3}, QStringLiteral("There is no note before this one on its string to tie it to.")},
        {"Marker_Next", onFirstNote, QStringLiteral("This score has no markers.")},
        {"Marker_Previous", onBarTwo, QStringLiteral("This score has no markers.")},
    };
    CommandWindow w;
    for (const Case& c : cases) {
        w.install(fixture());
        place(*w.window, c.place);
        const Json before = w.window->session.score()->document;
        const tavlo::Cursor cursor = w.window->scorePage->editCursor();
        // The status bar is cleared so that a message left from an earlier case cannot pass for
        // this command's answer.
        w.window->statusBar()->clearMessage();
        // The action has to be enabled, as a disabled QAction does not trigger and no reason would
        // be shown.
        ASSERT_TRUE(w.action(c.id)->isEnabled()) << c.id;
        w.trigger(c.id);
        settle();
        EXPECT_EQ(w.window->statusBar()->currentMessage(), c.message) << c.id;
        EXPECT_EQ(w.window->session.score()->document, before) << c.id;
        // The count is compared with zero, so this also relies on install leaving an empty
        // history.
        EXPECT_EQ(w.window->session.undoStack().count(), 0) << c.id;
        EXPECT_EQ(w.window->scorePage->editCursor(), cursor) << c.id;
        // A checkable action switches its mark by itself when triggered. After a refusal the mark
        // has to be off again, as nothing was set.
        EXPECT_FALSE(w.action(c.id)->isChecked()) << c.id;
    }
}

// With markers, a jump past the last one names the direction.
TEST(RefusedCommands, MarkerJumpPastTheLastMarkerSaysSo)
{
    Json doc = fixture();
    // The only marker stands on the first bar, so from bar index 1 there is one before the cursor
    // and none after it.
    doc["song"]["measureHeaders"][0]["marker"] =
        Json{{"$type", "Marker"}, {"title", "Intro"}, {"color", Json{{"$type", "Color"}, {"r", 255}, {"g", 0}, {"b", 0}}}};
    CommandWindow w;
    w.install(doc);
    place(*w.window, onBarTwo);
    w.trigger("Marker_Next");
    EXPECT_EQ(w.window->statusBar()->currentMessage(), QStringLiteral("There is no marker after this bar."));
    // A jump without a target leaves the cursor where it was.
    EXPECT_EQ(w.window->scorePage->editCursor().bar, 1);
    w.trigger("Marker_Previous");
    EXPECT_EQ(w.window->scorePage->editCursor().bar, 0);
    // The cursor now stands on the marker's own bar, which does not count as a marker before it,
    // so this second jump is refused.
    w.trigger("Marker_Previous");
    EXPECT_EQ(w.window->statusBar()->currentMessage(), QStringLiteral("There is no marker before this bar."));
}
