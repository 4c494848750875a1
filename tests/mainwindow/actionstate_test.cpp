// Action availability, the refresh chain with the window title, and the
// check marks and texts that follow the cursor.

#include "call_log.h"
#include "commandtest.h"

#include "edit/clipboard.h"
#include "edit/undostack.h"
#include "mainwindow/cursoractions.h"
#include "pianoroll/pianorollcanvas.h"
#include "pianoroll/pianorollview.h"
#include "view/scorepage.h"
#include "model/access.h"

#include <QMenu>
#include <QShortcut>
#include <QToolButton>

#include <cmath>
#include <functional>
#include <limits>

using tavlo::Json;
using tavlo::test::beatsOf;
using tavlo::test::CommandWindow;
using tavlo::test::makeBeat;
using tavlo::test::makeDocument;
using tavlo::test::makeNote;

namespace {

// Call it before the document is installed: it edits the JSON of track 0, not the window.
void percussion(Json& doc)
{
    tavlo::trackRecord(doc, 0)["isPercussionTrack"] = true;
}

// Beat 0 of bar 0 becomes two eighths with a note each (then the rests).
void twoEighths(Json& doc)
{
    // The first beat shrinks to an eighth, so the new one starts half a quarter later, at 960 +
    // 480 = 1440, and ends at 1920. It goes in at index 1 to keep the beats in tick order.
    Json& beats = beatsOf(doc, 0, 0);
    beats[0]["duration"]["value"] = 8;
    Json second = makeBeat(8, 1, 960 + 480);
    second["notes"].push_back(makeNote(1, 5));
    beats.insert(beats.begin() + 1, second);
}

// Selects within bar 0 by the start ticks of the first and last beat, both included. With
// twoEighths, 960 to 1440 covers two beats and 960 to 1920 covers three, because the beat starting
// at 1920 belongs to the range.
void selectBeats(MainWindow& window, long from, long to, bool wholeBars = false)
{
    ScorePage& page = *window.scorePage;
    page.setSelectionActive(true);
    { ScorePage::Selection range = page.selection(); range.wholeBars = wholeBars; range.anchorBar = 0; range.endBar = 0; range.anchorTick = from; range.endTick = to; page.setSelection(range); }
}

// A one-step edit on the undo stack that changes nothing.
void pushEdit(MainWindow& window)
{
    // The callback does nothing, but the stack's position still moves, which is enough to mark the
    // window modified and to offer undo.
    window.session.undoStack().push(new ScoreEditCommand(QStringLiteral("Edit"), [](bool) {}, 0));
}

}  // namespace

// Runs isActionAvailable over small documents. Neighbouring rows mostly share an action and differ
// in one condition, so a failing row points at the rule that changed.
TEST(ActionAvailability, RulesOnSmallDocuments)
{
    struct Case {
        const char* name;
        int tracks;
        int bars;
        // Edits the JSON before it is installed.
        std::function<void(Json&)> document;
        // Moves the cursor, selection or track after installing, when the window has a score to
        // move in.
        std::function<void(MainWindow&)> view;
        const char* layout;
        const char* id;
        bool available;
    };
    const auto none = [](Json&) {};
    const auto cursorOnly = [](MainWindow&) {};
    // String 2 of the cursor beat holds no note, so rules that need a note fail here. editCursor()
    // is changed through a copy, which setCursor() then puts in place.
    const auto emptyString = [](MainWindow& w) { { tavlo::Cursor moved = w.scorePage->editCursor(); moved.string = 2; w.scorePage->setCursor(moved); } };
    // Track index 1, so a row using it needs a document with two tracks.
    const auto lastTrack = [](MainWindow& w) { w.selectTrack(1); };
    // Both flags are needed: the cursor sits on the notation staff and has no note under it, which
    // separates note effects from those that apply to the whole beat.
    const auto notationLine = [](MainWindow& w) {
        w.scorePage->setCursorOnNotation(true);
        w.scorePage->setCursorOnNote(false);
    };
    const Case cases[] = {
        {"one bar", 1, 1, none, cursorOnly, "Page", "Bar_Delete", false},
        {"two bars", 1, 2, none, cursorOnly, "Page", "Bar_Delete", true},
        {"one track", 1, 1, none, cursorOnly, "Page", "Track_Remove", false},
        {"two tracks", 2, 1, none, cursorOnly, "Page", "Track_Remove", true},
        {"first track up", 2, 1, none, cursorOnly, "Page", "Track_MoveUp", false},
        {"first track down", 2, 1, none, cursorOnly, "Page", "Track_MoveDown", true},
        {"last track up", 2, 1, none, lastTrack, "Page", "Track_MoveUp", true},
        {"last track down", 2, 1, none, lastTrack, "Page", "Track_MoveDown", false},
        {"percussion upstroke", 1, 1, percussion, cursorOnly, "Page", "BeatEffect_Upstroke", true},
        {"percussion fade in", 1, 1, percussion, cursorOnly, "Page", "BeatEffect_FadeIn", false},
        {"guitar fade in", 1, 1, none, cursorOnly, "Page", "BeatEffect_FadeIn", true},
        {"dead note on an empty string", 1, 1, none, emptyString, "Page", "NoteEffect_DeadNote", true},
        {"dead note on percussion", 1, 1, percussion, cursorOnly, "Page", "NoteEffect_DeadNote", false},
        {"staccato on the note", 1, 1, none, cursorOnly, "Page", "NoteEffect_Staccato", true},
        {"staccato on an empty notation line", 1, 1, none, notationLine, "Page", "NoteEffect_Staccato", false},
        {"tie on an empty notation line", 1, 1, none, notationLine, "Page", "NoteEffect_PalmMute", false},
        {"vibrato on an empty notation line", 1, 1, none, notationLine, "Page", "NoteEffect_Vibrato", true},
        {"octave on an empty notation line", 1, 1, none, notationLine, "Page", "Note_8va", true},
        {"dynamic on an empty string", 1, 1, none, emptyString, "Page", "Dynamic_ff", false},
        {"apply to chord on an empty string", 1, 1, none, emptyString, "Page", "Dynamic_ApplyToChord", true},
        {"auto direction in the score", 1, 1, none, cursorOnly, "Page", "Note_AutoDirection", true},
        {"auto direction in the piano roll", 1, 1, none, cursorOnly, "PianoRoll", "Note_AutoDirection", false},
        {"break secondary beam, two beats", 1, 1, twoEighths,
         [](MainWindow& w) { selectBeats(w, 960, 960 + 480); }, "Page", "Note_BreakSecondaryBeam", true},
        {"break secondary beam, three beats", 1, 1, twoEighths,
         [](MainWindow& w) { selectBeats(w, 960, 960 + 960); }, "Page", "Note_BreakSecondaryBeam", false},
        {"break secondary beam, whole bars", 1, 1, twoEighths,
         [](MainWindow& w) { selectBeats(w, 960, 960 + 480, true); }, "Page", "Note_BreakSecondaryBeam", false},
        {"break secondary beam, no selection", 1, 1, twoEighths, cursorOnly, "Page", "Note_BreakSecondaryBeam",
         false},
        {"beat delete with any selection", 1, 1, none,
         [](MainWindow& w) {
             { tavlo::Cursor moved = w.scorePage->editCursor(); moved.beat = 9; w.scorePage->setCursor(moved); }
             // Ticks 1920 to 2880 select real beats while the cursor stands at beat 9, past the
             // end. The selection alone makes deletion available; the next row shows the same
             // cursor without it.
             selectBeats(w, 960 + 960, 960 + 1920);
         },
         "Page", "Beat_Delete", true},
        {"beat delete past the end", 1, 1, none, [](MainWindow& w) { { tavlo::Cursor moved = w.scorePage->editCursor(); moved.beat = 9; w.scorePage->setCursor(moved); } }, "Page",
         "Beat_Delete", false},
        // Text and wah are written on the cursor beat: past the last one
        // they would do nothing.
        {"text on a beat", 1, 1, none, cursorOnly, "Page", "Beat_Text", true},
        {"text past the end", 1, 1, none, [](MainWindow& w) { { tavlo::Cursor moved = w.scorePage->editCursor(); moved.beat = 9; w.scorePage->setCursor(moved); } }, "Page", "Beat_Text",
         false},
        {"wah on a beat", 1, 1, none, cursorOnly, "Page", "WahWah_Open", true},
        {"wah past the end", 1, 1, none, [](MainWindow& w) { { tavlo::Cursor moved = w.scorePage->editCursor(); moved.beat = 9; w.scorePage->setCursor(moved); } }, "Page", "WahWah_Close",
         false},
        {"mix table past the end", 1, 1, none, [](MainWindow& w) { { tavlo::Cursor moved = w.scorePage->editCursor(); moved.beat = 9; w.scorePage->setCursor(moved); } }, "Page",
         "Beat_MixTable", true},
    };
    for (const Case& c : cases) {
        // Each row gets a fresh window, so a cursor, selection or layout from one row cannot reach
        // the next.
        CommandWindow w;
        Json doc = makeDocument(c.tracks, c.bars);
        c.document(doc);
        w.install(doc);
        // Layout and view are set before the context is taken, because the context describes the
        // window at that moment.
        w.window->preferences.layout = QLatin1String(c.layout);
        c.view(*w.window);
        const MainWindow::ActionContext context = w.window->actionContext();
        // Confirms the document can be edited at all, so that an unavailable action is down to its
        // own rule.
        EXPECT_TRUE(context.editable) << c.name;
        EXPECT_EQ(w.window->isActionAvailable(context, QLatin1String(c.id)), c.available) << c.name;
    }
}

// A new one-track score: Note > Text..., the four wah entries and the jumps
// to tracks it does not have are off, since they would do nothing.
TEST(ActionAvailability, NewScoreOffersOnlyWhatCanApply)
{
    CommandWindow w;
    MainWindow& window = *w.window;
    // The new score has one track and no beat under the cursor, so actions that write on a beat
    // have nothing to write on.
    window.newScore();
    ASSERT_EQ(window.session.score()->tracks.size(), 1u);
    // Enabled states are read from the actions themselves, so they have to be refreshed first.
    window.updateActions();
    for (const char* id : {"Beat_Text", "WahWah_Open", "WahWah_Close", "WahWah_On", "WahWah_Off"})
        EXPECT_FALSE(w.action(id)->isEnabled()) << id;
    EXPECT_TRUE(w.action("Track_GoTo1")->isEnabled());
    // The numbers in the action ids start at 1: with one track, Track_GoTo2 to Track_GoTo9 lead
    // nowhere.
    for (int n = 2; n <= 9; ++n)
        EXPECT_FALSE(w.action(QStringLiteral("Track_GoTo%1").arg(n).toLatin1().constData())->isEnabled()) << n;

    // Three tracks with beats: text and wah apply, and tracks 1 to 3 can be reached.
    w.install(makeDocument(3, 1));
    // Installing a larger document must turn the same actions back on, which shows that the states
    // are computed afresh and not just switched off once.
    window.updateActions();
    for (const char* id : {"Beat_Text", "WahWah_Open", "WahWah_Close", "WahWah_On", "WahWah_Off"})
        EXPECT_TRUE(w.action(id)->isEnabled()) << id;
    for (int n = 1; n <= 9; ++n)
        EXPECT_EQ(w.action(QStringLiteral("Track_GoTo%1").arg(n).toLatin1().constData())->isEnabled(), n <= 3) << n;
}

// Notes and bars can be pasted in the score layout; piano content needs the piano roll layout and
// an existing canvas.
TEST(ActionAvailability, PasteFollowsTheClipboardKindOfTheLayout)
{
    CommandWindow w;
    w.install(makeDocument());
    MainWindow& window = *w.window;
    const struct {
        const char* kind;
        const char* layout;
        // False takes the canvas away for that row, leaving the view with a null pointer.
        bool canvas;
        bool available;
    } cases[] = {
        {"notes", "Page", false, true},   {"bars", "Page", false, true},       {"piano", "Page", false, false},
        {"piano", "PianoRoll", true, true}, {"notes", "PianoRoll", true, false}, {"piano", "PianoRoll", false, false},
    };
    // Kept so that the real canvas can be put back after rows that set the pointer to null.
    PianoRollCanvas* const canvas = window.pianoRoll->canvas;
    for (const auto& c : cases) {
        // The empty object counts as a payload, which is why rows with it can be available; a null
        // value does not, as the check after the loop shows.
        tavlo::setClipboardContent({QLatin1String(c.kind), Json::object()});
        window.preferences.layout = QLatin1String(c.layout);
        window.pianoRoll->canvas = c.canvas ? canvas : nullptr;
        EXPECT_EQ(window.isActionAvailable(window.actionContext(), QStringLiteral("Edit_Paste")), c.available)
            << c.kind << " " << c.layout;
    }
    // Without this the view would stay without its canvas, as in the last row of the table.
    window.pianoRoll->canvas = canvas;
    // A clipboard without payload holds nothing to paste.
    tavlo::setClipboardContent({QStringLiteral("notes"), Json()});
    // Back to the layout that accepts notes, so that the missing payload is the one reason left
    // for refusing.
    window.preferences.layout = QStringLiteral("Page");
    EXPECT_FALSE(window.isActionAvailable(window.actionContext(), QStringLiteral("Edit_Paste")));
    // The clipboard is shared beyond this window, so it is emptied for the tests that follow.
    tavlo::setClipboardContent({});
}

TEST(ActionRefresh, TitleFollowsTheUndoHistory)
{
    CommandWindow w;
    MainWindow& window = *w.window;
    window.newScore();
    // windowTitle() returns the text with Qt's [*] placeholder still in it. Whether the modified
    // mark shows is a separate flag, so the title stays the same throughout.
    const QString title = QString::fromStdString(window.session.score()->title) + QStringLiteral("[*]");
    EXPECT_EQ(window.windowTitle(), title);
    EXPECT_FALSE(window.isWindowModified());
    EXPECT_FALSE(w.action("File_Save")->isEnabled());
    // One edit away from the clean state: modified, can be saved and undone, with nothing to redo.
    pushEdit(window);
    EXPECT_TRUE(window.isWindowModified());
    EXPECT_TRUE(w.action("File_Save")->isEnabled());
    EXPECT_TRUE(w.action("Edit_Undo")->isEnabled());
    EXPECT_FALSE(w.action("Edit_Redo")->isEnabled());
    // Undoing leads back to the clean state, so the modified flag goes without any save, and the
    // edit moves over to redo.
    window.session.undoStack().undo();
    EXPECT_FALSE(window.isWindowModified());
    EXPECT_TRUE(w.action("Edit_Redo")->isEnabled());
    EXPECT_FALSE(w.action("Edit_Undo")->isEnabled());
}

// An unchanged score can still be saved when its path ends in .gp3 or .gpx, but not when it ends
// in .gp5. The suffix is compared without regard to case, as .GP5 shows.
TEST(ActionRefresh, SaveOfAnUnchangedScoreDependsOnTheSuffix)
{
    const struct {
        const char* path;
        bool save;
    } cases[] = {{"/scores/a.gp3", true}, {"/scores/a.gpx", true}, {"/scores/a.GP5", false}, {"/scores/a.gp5", false}};
    CommandWindow w;
    w.install(makeDocument());
    for (const auto& c : cases) {
        w.window->session.setCurrentPath(QLatin1String(c.path));
        // The title update also refreshes File_Save; setting the path comes first because both
        // depend on it.
        w.window->updateWindowTitle();
        EXPECT_EQ(w.action("File_Save")->isEnabled(), c.save) << c.path;
        // "/scores/" is 8 characters long and the name one more, so mid(9) is the suffix:
        // "/scores/a.gp3" gives the title "a.gp3[*]".
        EXPECT_EQ(w.window->windowTitle(), QStringLiteral("a") + QString::fromLatin1(c.path).mid(9) + "[*]");
    }
}

TEST(ActionRefresh, BackgroundTasksAndPlaybackDisableTheirActions)
{
    CommandWindow w;
    w.install(makeDocument(1, 2));
    MainWindow& window = *w.window;
    // Push and undo leave an edit to redo, so Edit_Redo would be on if it were not for the save in
    // progress.
    pushEdit(window);
    window.session.undoStack().undo();
    window.session.setSaving(true);
    window.updateDocumentActions();
    for (const char* id : {"File_New", "File_Open", "File_SaveAs", "File_Save", "Edit_Undo", "Edit_Redo"})
        EXPECT_FALSE(w.action(id)->isEnabled()) << id << " while saving";
    // Saving switches off editing actions but leaves the page itself enabled; loading, tested
    // next, disables the page too.
    EXPECT_TRUE(window.scorePage->isEnabled());
    EXPECT_FALSE(w.action("Bar_Insert")->isEnabled());
    window.session.setSaving(false);
    window.session.setLoading(true);
    window.updateDocumentActions();
    EXPECT_FALSE(window.scorePage->isEnabled());
    // With neither task running, the page and the file actions must come back on.
    window.session.setLoading(false);
    window.updateDocumentActions();
    EXPECT_TRUE(window.scorePage->isEnabled());
    EXPECT_TRUE(w.action("File_Open")->isEnabled());

    // Playback: every context action but the starting tempo goes off and
    // unchecked; two switches keep their marks.
    w.action("Dynamic_ApplyToChord")->setChecked(true);
    w.action("Voice_GrayInactive")->setChecked(true);
    // Checked by hand along with the two switches above, so that the refresh has a mark to clear
    // and the difference between them shows.
    w.action("NoteEffect_Staccato")->setChecked(true);
    window.transport.setPlaying(true);
    window.updateActions();
    // Goes through the whole registry of selection actions, so a newly registered action has to
    // follow the playback rule as well or be named as an exception here.
    for (auto it = window.actionRegistry.selectionActions().constBegin(); it != window.actionRegistry.selectionActions().constEnd(); ++it) {
        if (it.key() == QLatin1String("Tempo_StartingTempo")) {
            EXPECT_TRUE(it.value()->isEnabled());
            continue;
        }
        EXPECT_FALSE(it.value()->isEnabled()) << it.key().toStdString();
    }
    EXPECT_TRUE(w.action("Dynamic_ApplyToChord")->isChecked());
    EXPECT_TRUE(w.action("Voice_GrayInactive")->isChecked());
    EXPECT_FALSE(w.action("NoteEffect_Staccato")->isChecked());
    window.transport.setPlaying(false);
}

// The delete shortcut is on while a selection is active or the piano roll is shown, and off for a
// plain cursor in the score.
TEST(ActionRefresh, PianoRollLayoutAndTheDeleteShortcut)
{
    CommandWindow w;
    w.install(makeDocument(1, 2));
    MainWindow& window = *w.window;
    window.updateActions();
    EXPECT_TRUE(w.action("Note_Tie")->isEnabled());
    EXPECT_FALSE(window.deleteNotesShortcut->isEnabled());
    window.scorePage->setSelectionActive(true);
    window.updateActions();
    EXPECT_TRUE(window.deleteNotesShortcut->isEnabled());
    // The selection is dropped before the layout changes, so the shortcut can only be on because
    // of the piano roll.
    window.scorePage->setSelectionActive(false);
    window.preferences.layout = QStringLiteral("PianoRoll");
    window.updateActions();
    EXPECT_FALSE(w.action("Note_Tie")->isEnabled());
    EXPECT_TRUE(window.deleteNotesShortcut->isEnabled());
}

TEST(ActionRefresh, DropDownOfDisabledEntriesIsDisabled)
{
    CommandWindow w;
    w.install(makeDocument());
    MainWindow& window = *w.window;
    // first() needs an element, so an empty list has to stop the test here.
    ASSERT_FALSE(window.actionRegistry.editingPopupButtons().isEmpty());
    QToolButton* button = window.actionRegistry.editingPopupButtons().first();
    window.updateActions();
    // Disabled behind the window's back; the second refresh has to bring the button in line with
    // its entries again.
    for (QAction* entry : button->menu()->actions())
        entry->setEnabled(false);
    window.updateActions();
    // The refresh may set entries again, so the button is compared with their state afterwards
    // instead of being expected off. Separators do not count, since they cannot be triggered.
    bool anyEnabled = false;
    for (QAction* entry : button->menu()->actions())
        anyEnabled = anyEnabled || (!entry->isSeparator() && entry->isEnabled());
    // The button is usable exactly when at least one real entry is.
    EXPECT_EQ(button->isEnabled(), anyEnabled);
}

TEST(CursorActions, DynamicsAndSoundDurationTexts)
{
    // Velocities at the edges of the dynamic steps. The edges fit steps of 16: 23 to 38 is pp, 39
    // starts p, 118 is the last ff and 119 the first fff. Negative values must land on ppp and not
    // become a negative index into names.
    const struct {
        int velocity;
        const char* name;
    } dynamics[] = {{22, "ppp"}, {23, "pp"}, {38, "pp"}, {39, "p"}, {95, "f"}, {118, "ff"}, {119, "fff"},
                    {127, "fff"}, {-5, "ppp"}, {-100, "ppp"}};
    // Softest to loudest, in the order of the indices that dynamicIndex returns.
    const char* names[] = {"ppp", "pp", "p", "mp", "mf", "f", "ff", "fff"};
    for (const auto& c : dynamics)
        EXPECT_STREQ(names[tavlo::dynamicIndex(c.velocity)], c.name) << c.velocity;

    // The fraction is shown as a rounded percentage: 0.255 is 25.5 percent and reads 26%. Zero,
    // negative, NaN and missing values, and a null note, all fall back to 100%.
    const struct {
        Json note;
        const char* text;
    } texts[] = {
        {Json{{"durationPercent", 0.255}}, "26%"},
        {Json{{"durationPercent", 0.0}}, "100%"},
        {Json{{"durationPercent", -0.5}}, "100%"},
        {Json{{"durationPercent", std::numeric_limits<double>::quiet_NaN()}}, "100%"},
        {Json{{"durationPercent", 0.75}}, "75%"},
        {Json::object(), "100%"},
        {Json(), "100%"},
    };
    for (const auto& c : texts)
        EXPECT_EQ(tavlo::soundDurationText(c.note), QLatin1String(c.text)) << c.note.dump();
}

TEST(CursorActions, MarksFollowTheCursorNote)
{
    Json doc = makeDocument(1, 1);
    Json& beats = beatsOf(doc, 0, 0);
    Json& note = beats[0]["notes"][0];
    // 22 is the highest velocity that still counts as ppp, hence the Dynamic_ppp mark below.
    note["velocity"] = 22;
    note["effect"]["palmMute"] = true;
    note["effect"]["ghostNote"] = true;
    // Type 1 is the natural harmonic; types 2 to 5 are tried at the end of the test.
    note["effect"]["harmonic"] = Json{{"type", 1}};
    // A note can carry several slides at once: value 2 marks the legato slide and -1 the slide
    // into the note from below, while the shift slide stays unmarked.
    note["effect"]["slides"] = Json::array({Json{{"$enum", "SlideType"}, {"value", 2}}, Json{{"$enum", "SlideType"}, {"value", -1}}});
    // A tremolo value of 16 belongs to the entry ending in _2; the choice group test uses 32 for
    // _3.
    note["effect"]["tremoloPicking"] = Json{{"duration", Json{{"value", 16}}}};
    beats[0]["octave"] = Json{{"value", 1}};
    CommandWindow w;
    w.install(doc);
    MainWindow& window = *w.window;
    window.syncCursorActions(true);
    // Expected marks with a plain cursor on the note, each set beside an entry that must stay
    // unmarked where the group has a rival.
    const struct {
        const char* id;
        bool checked;
    } marks[] = {
        {"NoteEffect_PalmMute", true},         {"NoteEffect_GhostNote", true},
        {"NoteEffect_Harmonic_Natural", true},  {"NoteEffect_Harmonic_Artificial", false},
        {"NoteEffect_LegatoSlide", true},      {"NoteEffect_SlideIntoBelow", true},
        {"NoteEffect_ShiftSlide", false},      {"NoteEffect_TremoloPicking_2", true},
        {"NoteEffect_TremoloPicking_1", false}, {"Note_8va", true},
        {"Dynamic_ppp", true},                 {"Dynamic_f", false},
        {"Rhythm_Quarter", true},              {"Rhythm_Rest", false},
    };
    // An id for which action() returns null is skipped.
    for (const auto& m : marks)
        if (QAction* action = w.action(m.id))
            EXPECT_EQ(action->isChecked(), m.checked) << m.id;
    // The sync also hands the note's velocity to note entry, so the next note typed matches the
    // one under the cursor.
    EXPECT_EQ(window.noteEntry.velocity(), 22);

    // A range selection blanks the note flags but keeps ghost, slides,
    // tremolo, octave and the velocity.
    selectBeats(window, 960, 960);
    window.syncCursorActions(true);
    EXPECT_EQ(window.noteEntry.velocity(), 22);
    for (const auto& m : std::initializer_list<std::pair<const char*, bool>>{{"NoteEffect_PalmMute", false},
                                                                            {"NoteEffect_Harmonic_Natural", false},
                                                                            {"NoteEffect_GhostNote", true},
                                                                            {"NoteEffect_LegatoSlide", true},
                                                                            {"NoteEffect_TremoloPicking_2", true},
                                                                            {"Note_8va", true},
                                                                            {"Dynamic_ppp", true}})
        if (QAction* action = w.action(m.first))
            EXPECT_EQ(action->isChecked(), m.second) << m.first << " under a range";
    window.scorePage->setSelectionActive(false);

    // Harmonic types 2 to 5 are artificial.
    for (int type = 2; type <= 5; ++type) {
        // Works on a copy, so each pass changes nothing but the harmonic type of the original
        // document.
        Json changed = doc;
        beatsOf(changed, 0, 0)[0]["notes"][0]["effect"]["harmonic"]["type"] = type;
        // Installing into the same window means that marks from the previous type have to be
        // overwritten, not merely left unset.
        w.install(changed);
        window.syncCursorActions(true);
        EXPECT_FALSE(w.action("NoteEffect_Harmonic_Natural")->isChecked()) << type;
        EXPECT_TRUE(w.action("NoteEffect_Harmonic_Artificial")->isChecked()) << type;
    }
}

TEST(CursorActions, EmptyTailShowsTheEntryDuration)
{
    Json doc = makeDocument(1, 1);
    // Half length, so the first text is 50% and the later 100% cannot be mistaken for a leftover.
    beatsOf(doc, 0, 0)[0]["notes"][0]["durationPercent"] = 0.5;
    CommandWindow w;
    w.install(doc);
    MainWindow& window = *w.window;
    // A dotted eighth, unlike the quarter under the cursor. The 1 to 1 tuplet leaves the length as
    // it is.
    window.noteEntry.setDuration(Json{{"value", 8}, {"isDotted", true}, {"tuplet", Json{{"enters", 1}, {"times", 1}}}});
    window.syncCursorActions(true);
    EXPECT_EQ(w.action("Note_SoundDuration")->text(), QStringLiteral("50%"));
    { tavlo::Cursor moved = window.scorePage->editCursor(); moved.beat = 4; window.scorePage->setCursor(moved); }
    // Beat 4 is past the last beat, so there is no note to read. Rhythm marks now come from note
    // entry, and the sound duration returns to its default.
    window.syncCursorActions(true);
    EXPECT_EQ(w.action("Note_SoundDuration")->text(), QStringLiteral("100%"));
    EXPECT_TRUE(w.action("Rhythm_Eighth")->isChecked());
    EXPECT_FALSE(w.action("Rhythm_Quarter")->isChecked());
    EXPECT_TRUE(w.action("Rhythm_Dotted")->isChecked());
    EXPECT_FALSE(w.action("Note_8va")->isChecked());
}

TEST(CursorActions, WithoutAScoreOnlyTheVoiceChoiceChanges)
{
    CommandWindow w;
    MainWindow& window = *w.window;
    // The voice set next is 1, counted from zero, which matches Voice_Edit_2.
    window.session.setScore(nullptr);
    { tavlo::Cursor moved = window.scorePage->editCursor(); moved.voice = 1; window.scorePage->setCursor(moved); }
    // Set by hand: the mark surviving the sync shows that note marks are left alone when there is
    // no score.
    w.action("NoteEffect_Staccato")->setChecked(true);
    // Starts recording just before the sync, so the empty log below covers that call alone.
    tavlo::test::recordCalls();
    window.syncCursorActions(true);
    EXPECT_TRUE(w.action("Voice_Edit_2")->isChecked());
    EXPECT_FALSE(w.action("Voice_Edit_1")->isChecked());
    EXPECT_TRUE(w.action("NoteEffect_Staccato")->isChecked());
    EXPECT_EQ(tavlo::callLog(), QStringList());
}

// With false, syncCursorActions keeps the group's chosen entry; with true, it adopts the one that
// matches the note under the cursor.
TEST(CursorActions, ChoiceGroupsKeepOrAdoptTheirChoice)
{
    Json doc = makeDocument(1, 1);
    // 32 belongs to the third tremolo entry, while the test chooses the first, so keeping and
    // adopting give different results.
    beatsOf(doc, 0, 0)[0]["notes"][0]["effect"]["tremoloPicking"] = Json{{"duration", Json{{"value", 32}}}};
    CommandWindow w;
    w.install(doc);
    MainWindow& window = *w.window;
    const MainWindow::ToolChoiceGroup* tremolo = nullptr;
    int tremoloGroup = -1;
    for (const MainWindow::ToolChoiceGroup& group : window.actionRegistry.toolChoiceGroups())
        if (group.members.contains(QStringLiteral("NoteEffect_TremoloPicking_1"))) {
            tremolo = &group;
            // setToolChoice wants an index. The loop variable refers to the stored element, so its
            // distance from data() is its position.
            tremoloGroup = int(&group - window.actionRegistry.toolChoiceGroups().data());
        }
    // tremolo is dereferenced from here on, so a registry without the group has to end the test.
    ASSERT_NE(tremolo, nullptr);
    window.actionRegistry.setToolChoice(tremoloGroup, QStringLiteral("NoteEffect_TremoloPicking_1"));
    window.syncCursorActions(false);
    EXPECT_EQ(tremolo->current, QStringLiteral("NoteEffect_TremoloPicking_1"));
    // The toggle shows that the note has tremolo picking at all, even when its speed differs from
    // the chosen entry.
    EXPECT_TRUE(tremolo->toggle->isChecked());
    window.syncCursorActions(true);
    EXPECT_EQ(tremolo->current, QStringLiteral("NoteEffect_TremoloPicking_3"));
    // Adopting a new entry must also unmark the old one, leaving a single mark in the menu.
    int marked = 0;
    for (QAction* entry : qobject_cast<QMenu*>(tremolo->menu)->actions())
        marked += entry->isChecked() ? 1 : 0;
    EXPECT_EQ(marked, 1);
}
