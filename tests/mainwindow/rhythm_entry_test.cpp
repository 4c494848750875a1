// Rhythm commands, the duration and selection keys, notation-entry mode,
// ties, beat copies, voice moves and note entry from the instrument panes,
// each on the offscreen window with its undo step.

#include "windowtest.h"

#include "edit/noteedits.h"
#include "edit/template.h"
#include "edit_documents.h"
#include "mainwindow/mainwindow.h"
#include "model/reader.h"
#include "pianoroll/pianorollview.h"
#include "score/tunings.h"
#include "view/scorepage.h"
#include "view/spelling.h"
#include "model/access.h"

#include <QAction>
#include <QStatusBar>
#include <QTest>

#include <memory>
#include <string>

using tavlo::Json;
using tavlo::test::application;
using tavlo::test::BoxCloser;
using tavlo::test::SettingsFixture;
using namespace tavlo::test;

namespace {

// Drives one MainWindow on its own settings file. A test opens a document, places the cursor or a
// selection, triggers a command or key, then reads the document and the undo stack back. The undo
// index starts at 0 after open(), which is why tests can compare steps() with plain counts.
struct EntryWindow {
    explicit EntryWindow(const QByteArray& ini = "[Editor]\nDigitTimeoutMs=2000\n") : settings(ini)
    {
        // Qt needs its application object before the first widget is built, so this call has to
        // stay ahead of the MainWindow.
        application();
        window = std::make_unique<MainWindow>(settings.path);
    }
    // Takes the document by value, so the caller's copy stays usable after the move into the
    // reader. The timeline is rebuilt before the reader runs: the score and the "start" values
    // read by the tests then come from the same ticks.
    void open(Json document)
    {
        tavlo::editing::rebuildTimeline(document);
        window->installScore(std::make_shared<tavlo::Score>(tavlo::Reader::fromDocument(std::move(document))), true, 0);
        // The command states have to match the new score before a test looks at them or sends a
        // key.
        window->updateActions();
    }
    // Returns a reference into the session's current document, fixed to track 0. The tests ask for
    // it again after an undo or another command instead of holding on to an old reference.
    Json& beats(int bar, int voice = 0)
    {
        return tavlo::measureRecord(window->session.score()->document, 0, bar)["voices"][size_t(voice)]["beats"];
    }
    // Serialises the whole document, so comparing two dumps also catches a change outside the beat
    // under test.
    std::string dump() const { return window->session.score()->document.dump(); }
    void cursor(int bar, int beat, int string = 1, int voice = 0)
    {
        ScorePage* page = window->scorePage;
        // A selection left active would make the next rhythm command act on its beats instead of
        // on the cursor beat.
        page->setSelectionActive(false);
        { tavlo::Cursor moved = page->editCursor(); moved.bar = bar; moved.voice = voice; moved.beat = beat; moved.string = string; page->setCursor(moved); }
        // Clears the remembered tick (-1), so a tick from an earlier step cannot outlive this
        // move. The voice-move test sets the field by hand after calling cursor(), because this
        // line would wipe it.
        page->testProbes().cachedCursorTick() = -1;
    }
    // A selection of the cursor voice from tick `from` to tick `to` of one bar.
    void select(int bar, long from, long to)
    {
        // Both ticks are starts of beats and both ends are included: in a bar of quarters, 1920 to
        // 2880 selects the second and third. Equal ticks select one beat.
        ScorePage* page = window->scorePage;
        { ScorePage::Selection range = page->selection(); range.anchorBar = bar; range.endBar = bar; range.anchorTick = from; range.endTick = to; range.wholeBars = false; page->setSelection(range); }
        page->setSelectionActive(true);
        window->updateActions();
    }
    // Triggers the id as a menu would, the action states refreshed for the
    // cursor first as a cursor move refreshes them.
    void run(const char* id)
    {
        window->updateActions();
        window->dispatchCommand(QLatin1String(id), QLatin1String(id));
    }
    // Hands the key straight to the window and, unlike run(), does not refresh the action states
    // first. Tests that set cursor fields directly call cursorChanged() before it.
    void key(int k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) { window->forwardScoreKey(k, modifiers); }
    // The index counts the steps now applied, so it falls on undo and rises on redo.
    int steps() const { return window->session.undoStack().index(); }
    // Needs at least one applied step: at index 0 QUndoStack::command() is asked for -1 and
    // returns null.
    QString lastText() const { return window->session.undoStack().command(window->session.undoStack().index() - 1)->text(); }
    // Undo texts are compared with the action's own text, so these checks follow a change of its
    // wording.
    QString text(const char* id) const { return window->actionRegistry.action(QLatin1String(id))->text(); }
    // Undo gives back `before` byte-equal and redo the edit.
    void expectUndoRedo(const std::string& before)
    {
        // The edit must be one undo step, as a single undo has to bring `before` back. The redo
        // leaves it applied, so a test goes on from the edited document.
        const std::string after = dump();
        window->session.undoStack().undo();
        EXPECT_EQ(dump(), before);
        window->session.undoStack().redo();
        EXPECT_EQ(dump(), after);
    }

    // Declared before the window because members are destroyed in reverse order: the window goes
    // first, while its settings fixture still exists.
    SettingsFixture settings;
    std::unique_ptr<MainWindow> window;
};

// Copies just the two ratio fields, so other keys in the record cannot upset a comparison. A ratio
// of 1:1 stands for no tuplet.
Json tuplet(const Json& beat)
{
    const Json& t = beat["duration"]["tuplet"];
    return Json{{"enters", t["enters"]}, {"times", t["times"]}};
}

}  // namespace

TEST(Rhythm, TupletsOnTheCursorBeatToggle)
{
    // Each ratio reads as `enters` notes in the time of `times`; the number in the id is `enters`.
    const struct {
        const char* id;
        int enters;
        int times;
    } cases[] = {{"Rhythm_Tuplet_3", 3, 2}, {"Rhythm_Tuplet_5", 5, 4}, {"Rhythm_Tuplet_6", 6, 4},
                 {"Rhythm_Tuplet_9", 9, 8}, {"Rhythm_Tuplet_13", 13, 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EntryWindow w;
        Json document = documentWith(1);
        beatsOf(document, 0, 0) = quarters({1, 2, 3, 4});
        w.open(document);
        w.cursor(0, 1);
        const std::string before = w.dump();
        w.run(c.id);
        EXPECT_EQ(tuplet(w.beats(0)[1]), (Json{{"enters", c.enters}, {"times", c.times}}));
        EXPECT_EQ(w.lastText(), w.text(c.id));
        // The command also sets the entry duration, so the next typed note would take the same
        // tuplet.
        EXPECT_EQ(w.window->noteEntry.duration().at("tuplet").at("enters"), c.enters);
        // The bar is re-timed, never filled.
        EXPECT_EQ(w.beats(0).size(), 4u);
        // The second quarter starts at 1920 and the tuplet shortens it. With 3:2 it lasts 960 * 2
        // / 3 = 640 ticks and the third beat starts at 2560; with 13:8 the integer division gives
        // 590, so 2510.
        EXPECT_EQ(w.beats(0)[2]["start"], 1920 + 960 * c.times / c.enters);
        w.expectUndoRedo(before);
        // The redo has left the tuplet on the beat, so the same command now takes it off.
        w.run(c.id);
        EXPECT_EQ(tuplet(w.beats(0)[1]), (Json{{"enters", 1}, {"times", 1}}));
    }
}

TEST(Rhythm, LengthsRetimeTheBarAndTheSlotAfterItChangesOnlyTheEntryDuration)
{
    EntryWindow w;
    Json document = documentWith(1);
    beatsOf(document, 0, 0) = quarters({1, 2, 3, 4});
    w.open(document);
    w.cursor(0, 0);
    const std::string before = w.dump();
    w.run("Rhythm_Eighth");
    const Json& beats = w.beats(0);
    ASSERT_EQ(beats.size(), 4u); // no rest added
    EXPECT_EQ(beats[0]["duration"]["value"], 8);
    // An eighth lasts 480 ticks, so the second beat moves from 1920 to 960 + 480 = 1440. The last
    // one follows two further quarters, at 1440 + 1920 = 3360.
    EXPECT_EQ(beats[1]["start"], 1440);
    EXPECT_EQ(beats[3]["start"], 3360);
    w.expectUndoRedo(before);
    // With a half in front the beats last 1920 + 3 * 960 = 4800 ticks, against 3840 for the four
    // quarters.
    w.run("Rhythm_Half"); // overfull: still no beat removed
    EXPECT_EQ(w.beats(0).size(), 4u);
    EXPECT_EQ(w.beats(0)[1]["start"], 960 + 1920);

    const int steps = w.steps();
    const std::string edited = w.dump();
    // Beats 0 to 3 exist, so 4 is the slot behind them. There is no beat to change there, and both
    // commands go to the entry duration without an undo step.
    w.cursor(0, 4);
    w.run("Rhythm_Sixteenth");
    w.run("Rhythm_Dotted");
    EXPECT_EQ(w.steps(), steps);
    EXPECT_EQ(w.dump(), edited);
    EXPECT_EQ(w.window->noteEntry.duration().at("value"), 16);
    EXPECT_EQ(w.window->noteEntry.duration().at("isDotted"), true);
}

TEST(Rhythm, BeatInsertAndRestsKeepTiesOnlyWhereTheFretStillMatches)
{
    EntryWindow w;
    Json document = documentWith(1);
    // The third argument of note() is its type: 1 is normal and the default, 2 tied, 3 dead.
    beatsOf(document, 0, 0) = Json::array({beat(duration(4), 1, {note(1, 5)}),
                                           beat(duration(8, true), 1, {note(1, 5)}),
                                           beat(duration(8), 1, {note(1, 5, 2), note(2, 7, 2)})});
    // String 2 sounds in the first beat and not in the second, so its tie in the last beat reaches
    // back over a beat that lacks the string.
    beatsOf(document, 0, 0)[0]["notes"].push_back(note(2, 7));
    w.open(document);
    w.cursor(0, 1);
    const std::string before = w.dump();
    w.run("Beat_Insert");
    ASSERT_EQ(w.beats(0).size(), 4u);
    // Status 2 marks a rest. The insert goes in front of the cursor beat and copies its dotted
    // eighth, so the cursor index stays 1 and now points at the new rest.
    EXPECT_EQ(w.beats(0)[1]["status"]["value"], 2);
    EXPECT_EQ(w.beats(0)[1]["duration"], duration(8, true));
    EXPECT_EQ(w.window->scorePage->editCursor().beat, 1);
    w.expectUndoRedo(before);
    // expectUndoRedo() ends with the edit applied; this further undo brings back the three beats
    // that the next part starts from.
    w.window->session.undoStack().undo();

    // A rest in place of the dotted eighth: string 1 still continues fret 5
    // of the first beat; string 2's note before the tie was fret 7 in beat 0,
    // which stays.
    w.beats(0); // unchanged document
    w.cursor(0, 1);
    w.run("Rhythm_Rest");
    EXPECT_EQ(w.lastText(), w.text("Rhythm_Rest"));
    EXPECT_EQ(w.beats(0)[1]["status"]["value"], 2);
    // Both ties stay because the search for their source passes over the new rest and finds frets
    // 5 and 7 in the first beat.
    EXPECT_EQ(w.beats(0)[2]["notes"][0]["type"]["value"], 2);
    EXPECT_EQ(w.beats(0)[2]["notes"][1]["type"]["value"], 2);
    // A rest on the first beat: nothing before the ties any more.
    w.cursor(0, 0);
    w.run("Rhythm_Rest");
    // With two rests in front, neither string has an earlier note to continue, so both ties turn
    // into normal notes.
    EXPECT_EQ(w.beats(0)[2]["notes"][0]["type"]["value"], 1);
    EXPECT_EQ(w.beats(0)[2]["notes"][1]["type"]["value"], 1);
}

TEST(Rhythm, SelectionDotsAndTupletsByTheWholeSelection)
{
    EntryWindow w;
    Json document = documentWith(1);
    beatsOf(document, 0, 0) = Json::array({beat(duration(8, true), 1, {note(1, 1)}),
                                           beat(duration(8), 1, {note(1, 2)}),
                                           beat(duration(4, false, 3, 2), 1, {note(1, 3)}),
                                           beat(duration(4, false, 3, 2), 1, {note(1, 4)})});
    w.open(document);
    w.cursor(0, 0);
    const long first = w.beats(0)[0]["start"];
    const long second = w.beats(0)[1]["start"];
    w.select(0, first, second);
    const std::string before = w.dump();
    // One beat is dotted and one is not. A mixed selection gets the dot on both beats instead of
    // each beat being flipped; just a fully dotted selection loses it.
    w.run("Rhythm_Dotted");
    EXPECT_EQ(w.lastText(), "Change selected rhythm");
    EXPECT_EQ(w.beats(0)[0]["duration"]["isDotted"], true);
    EXPECT_EQ(w.beats(0)[1]["duration"]["isDotted"], true);
    // Two dotted eighths of 720 ticks each now come before the third beat, putting it at 2400
    // where it stood at 2160.
    EXPECT_EQ(w.beats(0)[2]["start"], 960 + 720 * 2); // re-timed
    w.expectUndoRedo(before);
    w.run("Rhythm_Dotted");
    EXPECT_EQ(w.beats(0)[0]["duration"]["isDotted"], false);
    EXPECT_EQ(w.beats(0)[1]["duration"]["isDotted"], false);

    // All triplets: 1:1; a mixed selection: all 3:2.
    const long third = w.beats(0)[2]["start"];
    const long fourth = w.beats(0)[3]["start"];
    w.select(0, third, fourth);
    w.run("Rhythm_Tuplet_3");
    EXPECT_EQ(tuplet(w.beats(0)[2]), (Json{{"enters", 1}, {"times", 1}}));
    EXPECT_EQ(tuplet(w.beats(0)[3]), (Json{{"enters", 1}, {"times", 1}}));
    // The undo restores both triplets, so the next selection, from the second beat to the third,
    // mixes a plain eighth with a triplet quarter.
    w.window->session.undoStack().undo();
    w.select(0, w.beats(0)[1]["start"].get<long>(), third);
    w.run("Rhythm_Tuplet_3");
    EXPECT_EQ(tuplet(w.beats(0)[1]), (Json{{"enters", 3}, {"times", 2}}));
    EXPECT_EQ(tuplet(w.beats(0)[2]), (Json{{"enters", 3}, {"times", 2}}));
}

TEST(Rhythm, TupletIdsOutsideTheMenuChangeNothing)
{
    // Covers zero, text that is no number, an empty number, tuplets the command does not accept,
    // and a value too large for a 32-bit int.
    const char* const ids[] = {"Rhythm_Tuplet_0", "Rhythm_Tuplet_x", "Rhythm_Tuplet_", "Rhythm_Tuplet_2",
                               "Rhythm_Tuplet_4", "Rhythm_Tuplet_99999999999"};
    EntryWindow w;
    Json document = documentWith(1);
    beatsOf(document, 0, 0) = quarters({1, 2});
    w.open(document);
    const std::string before = w.dump();
    const Json entry = w.window->noteEntry.duration();
    for (const char* id : ids) {
        SCOPED_TRACE(id);
        // The four paths are the cursor on a beat, a selection of both beats, the slot after the
        // last beat, and the piano roll layout. A bad id has to be turned away on each of them.
        for (int path = 0; path < 4; ++path) {
            w.cursor(0, path == 2 ? 2 : 0);
            if (path == 1)
                w.select(0, 960, 1920);
            if (path == 3)
                w.window->preferences.layout = QStringLiteral("PianoRoll");
            // Calls the handler directly instead of going through run(), so the id check inside
            // the command itself is what gets tested.
            w.window->rhythmCommand(QLatin1String(id));
            // Goes back to the page layout so that the piano roll branch does not leak into the
            // next id.
            w.window->preferences.layout = QStringLiteral("Page");
            EXPECT_EQ(w.dump(), before) << path;
            EXPECT_EQ(w.steps(), 0) << path;
            EXPECT_EQ(w.window->noteEntry.duration(), entry) << path;
        }
        // Whatever number a bad id yields, selectTuplet() must refuse it: the remembered tuplet
        // stays at its initial 3.
        w.window->selectTuplet(tavlo::editing::tupletNumberOf(id), QIcon());
        EXPECT_EQ(w.window->noteEntry.tuplet(), 3);
    }
}

TEST(Rhythm, TupletMenuAndEntryDurationSteps)
{
    EntryWindow w;
    Json document = documentWith(1);
    beatsOf(document, 0, 0) = quarters({1});
    w.open(document);
    w.cursor(0, 1);
    const std::string before = w.dump();
    // Choosing a tuplet stores the number and renames the toggle, but leaves the document alone
    // even though a score is open.
    w.window->selectTuplet(5, QIcon());
    EXPECT_EQ(w.window->noteEntry.tuplet(), 5);
    EXPECT_EQ(w.window->actionRegistry.tupletToggle()->toolTip(), "Toggle 5-tuplet");
    EXPECT_EQ(w.dump(), before);
    // The toggle and '/' apply the remembered tuplet on a beat.
    w.cursor(0, 0);
    w.window->actionRegistry.tupletToggle()->trigger();
    EXPECT_EQ(tuplet(w.beats(0)[0])["enters"], 5);
    // Both routes share one toggle: the action has just put the quintuplet on, so the key takes it
    // off again.
    w.key(Qt::Key_Slash);
    EXPECT_EQ(tuplet(w.beats(0)[0])["enters"], 1);

    // A shorter note has the larger value, so a step doubles or halves it: 4 becomes 8 or 2. At 64
    // and at 1 the step stays where it is.
    const struct {
        int value;
        bool shorter;
        int expected;
    } steps[] = {{64, true, 64}, {1, false, 1}, {4, true, 8}, {4, false, 2}};
    for (const auto& s : steps) {
        // Replaces the value in a copy of the current duration, so the other fields keep what the
        // earlier steps left in them.
        w.window->noteEntry.setDuration([&] { Json d = w.window->noteEntry.duration(); d["value"] = s.value; return d; }());
        w.window->stepEntryDuration(s.shorter);
        EXPECT_EQ(w.window->noteEntry.duration().at("value"), s.expected) << s.value << s.shorter;
    }
    // The last case ended on a half note, 2 * 960 ticks, and the piano roll's default length has
    // followed the entry duration.
    EXPECT_EQ(w.window->pianoRoll->defaultLength, 1920);
}

TEST(KeyEntry, DurationKeysStepTheCursorBeatWithinWholeAndSixtyFourth)
{
    // Minus lengthens; plus and the equal sign shorten. A null id marks a case already at the
    // limit, where the key must not push an undo step.
    const struct {
        int key;
        int from;
        int to;
        const char* id;
    } cases[] = {{Qt::Key_Minus, 2, 1, "Rhythm_Whole"}, {Qt::Key_Minus, 1, 1, nullptr},
                 {Qt::Key_Plus, 32, 64, "Rhythm_SixtyFourth"}, {Qt::Key_Equal, 64, 64, nullptr},
                 {Qt::Key_Plus, 4, 8, "Rhythm_Eighth"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        EntryWindow w;
        Json document = documentWith(1);
        beatsOf(document, 0, 0) = Json::array({beat(duration(c.from), 1, {note(1, 0)})});
        w.open(document);
        w.cursor(0, 0);
        w.window->noteEntry.typeDigit(4, 99, 60000);  // a digit waiting for a second
        w.key(c.key);
        EXPECT_EQ(w.beats(0)[0]["duration"]["value"], c.to);
        EXPECT_EQ(w.steps(), c.id ? 1 : 0);
        if (c.id)
            EXPECT_EQ(w.lastText(), w.text(c.id));
        // No digit is waiting any more (-1), even where the length could not change. A digit typed
        // next therefore starts afresh instead of joining the 4.
        EXPECT_EQ(w.window->noteEntry.pendingDigit(), -1);
    }
    // '*' dots the cursor beat.
    EntryWindow w;
    Json document = documentWith(1);
    beatsOf(document, 0, 0) = quarters({1});
    w.open(document);
    w.cursor(0, 0);
    w.key(Qt::Key_Asterisk);
    EXPECT_EQ(w.beats(0)[0]["duration"]["isDotted"], true);
}

TEST(KeyEntry, SelectionKeysDeleteBeatsAndToggleDeadAndGhostNotes)
{
    EntryWindow w;
    Json document = documentWith(1);
    Json accented = note(2, 3);
    accented["velocity"] = 111;
    accented["effect"]["accentuatedNote"] = true;
    // The third beat's note is dead from the start, which makes the selection of the second and
    // third beats a mixed one for 'X'.
    beatsOf(document, 0, 0) = Json::array({beat(duration(4), 1, {note(1, 1)}), beat(duration(4), 1, {note(1, 2), accented}),
                                           beat(duration(4), 1, {note(1, 3, 3)}), beat(duration(4), 1, {note(1, 4)})});
    w.open(document);

    // 'X': mixed selection all dead, then all normal again.
    w.cursor(0, 0);
    w.select(0, 1920, 2880);
    w.key(Qt::Key_X);
    EXPECT_EQ(w.lastText(), "Dead notes");
    for (int b : {1, 2})
        for (const Json& n : w.beats(0)[size_t(b)]["notes"])
            EXPECT_EQ(n["type"]["value"], 3);
    w.key(Qt::Key_X);
    for (int b : {1, 2})
        for (const Json& n : w.beats(0)[size_t(b)]["notes"])
            EXPECT_EQ(n["type"]["value"], 1);
    // The first beat lies before the selection and keeps its normal note.
    EXPECT_EQ(w.beats(0)[0]["notes"][0]["type"]["value"], 1);

    // 'O': ghost notes that lose their accent.
    w.key(Qt::Key_O);
    EXPECT_EQ(w.lastText(), "Ghost notes");
    const Json& ghost = w.beats(0)[1]["notes"][1];
    EXPECT_EQ(ghost["effect"]["ghostNote"], true);
    // An accent and a ghost note exclude each other here: the flag is cleared and the velocity
    // drops from 111 to 95 in the same step.
    EXPECT_EQ(ghost["velocity"], 95);
    EXPECT_EQ(ghost["effect"]["accentuatedNote"], false);

    // Delete: the selected beats go, the cursor on the first of them.
    const std::string before = w.dump();
    w.key(Qt::Key_Delete);
    EXPECT_EQ(w.lastText(), "Delete selected beats");
    ASSERT_EQ(w.beats(0).size(), 2u);
    // The former fourth beat, fret 4, closes the gap: it moves from 3840 to 1920, where the first
    // deleted beat began, and the cursor stands on it.
    EXPECT_EQ(w.beats(0)[1]["start"], 1920);
    EXPECT_EQ(w.beats(0)[1]["notes"][0]["value"], 4);
    EXPECT_FALSE(w.window->scorePage->selection().active);
    EXPECT_EQ(w.window->scorePage->editCursor().beat, 1);
    w.expectUndoRedo(before);
}

TEST(KeyEntry, ShiftArrowsExtendTheSelection)
{
    EntryWindow w;
    Json document = documentWith(2);
    beatsOf(document, 0, 0) = quarters({1, 2, 3, 4});
    beatsOf(document, 0, 1) = quarters({5});
    w.open(document);
    w.cursor(0, 0);
    w.key(Qt::Key_Right, Qt::ShiftModifier);
    w.key(Qt::Key_Right, Qt::ShiftModifier);
    ScorePage& page = *w.window->scorePage;
    EXPECT_TRUE(page.selection().active);
    // 1920 is the start of the second beat, so the selection has grown past the beat it was
    // anchored on.
    EXPECT_TRUE(page.selectionContains(0, 1920));
    EXPECT_FALSE(page.selection().wholeBars);
    EXPECT_GT(page.editCursor().beat, 0);
    // A plain arrow ends it.
    w.key(Qt::Key_Left);
    EXPECT_FALSE(page.selection().active);
    // With Control added the selection snaps to whole bars instead of single beats.
    w.key(Qt::Key_Right, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_TRUE(page.selection().wholeBars);
    // Moving and selecting are not edits, so the undo stack must still be empty.
    EXPECT_EQ(w.steps(), 0);
}

TEST(KeyEntry, NotationEntryStepsTheStaffAndWritesTheCaretsPitch)
{
    EntryWindow w;
    Json document = documentWith(1);
    beatsOf(document, 0, 0) = quarters({1});
    w.open(document);
    const tavlo::Track& track = w.window->session.score()->tracks[0];
    // The offset is copied out as a number, so it can still be used after edits, whatever happens
    // to the track it came from.
    const int c = track.clefTranspose;
    ScorePage& page = *w.window->scorePage;
    // Starts on string 6 in the empty slot after the only beat, so the later check on the cursor
    // string shows that typing moved it.
    w.cursor(0, 1, 6);
    page.setCursorOnNotation(true);
    // The caret's range wraps: Up from the highest step, 42 - c, lands on the lowest, 26 - c, and
    // Down goes back to the top.
    page.setStaffStep(42 - c);
    w.key(Qt::Key_Up);
    EXPECT_EQ(page.staffCursor().cursorStaffStep, 26 - c);
    w.key(Qt::Key_Down);
    EXPECT_EQ(page.staffCursor().cursorStaffStep, 42 - c);
    EXPECT_EQ(w.steps(), 0);

    // A digit enters the pitch written at the caret (top line) on the free
    // string with the lowest fret.
    page.setStaffStep(38);
    page.setStaffAccidental(0);
    w.key(Qt::Key_1);
    ASSERT_EQ(w.steps(), 1);
    // The track is fetched again after the edit instead of using the reference taken before it.
    const tavlo::Track& typed = w.window->session.score()->tracks[0];
    const tavlo::Bar& bar = typed.bars[0];
    ASSERT_EQ(bar.beats.size(), 2u);
    ASSERT_EQ(bar.beats[1].notes.size(), 1u);
    const tavlo::Note& entered = bar.beats[1].notes[0];
    // Closes the circle: the string and fret chosen for the caret, spelled back into notation,
    // must give the step it was typed on.
    EXPECT_EQ(tavlo::spellNote(typed, entered, bar.key, page.notationTransposition(0)).staffStep, 38);
    EXPECT_EQ(page.editCursor().string, entered.string);
    EXPECT_TRUE(page.staffCursor().lastEntryInNotation);
    // On the staff the digit asks for the caret's pitch and is not read as a fret, so it does not
    // wait for a second digit.
    EXPECT_EQ(w.window->noteEntry.pendingDigit(), -1);
}

TEST(KeyEntry, NoteCommandsStandOnANoteTypedOnTheStaff)
{
    // The semitone and string commands follow the staff cursor onto a note
    // however it gets there: typed entry, arrow keys, a command, undo, redo.
    EntryWindow w;
    Json document = documentWith(1);
    beatsOf(document, 0, 0) = quarters({1});
    w.open(document);
    ScorePage& page = *w.window->scorePage;
    // `up` and `down` stand for the semitone commands, `higher` and `lower` for moves to the
    // neighbouring strings.
    struct States {
        bool up, down, higher, lower;
    };
    // Reads the action states as they are, without calling updateActions(). Each check therefore
    // proves that the step before it refreshed them on its own.
    auto expectStates = [&](const char* when, States s) {
        SCOPED_TRACE(when);
        auto enabled = [&](const char* id) { return w.window->actionRegistry.action(QLatin1String(id))->isEnabled(); };
        EXPECT_EQ(enabled("Note_TransposeUpSemitone"), s.up);
        EXPECT_EQ(enabled("Note_TransposeDownSemitone"), s.down);
        EXPECT_EQ(enabled("Note_MoveUp"), s.higher);
        EXPECT_EQ(enabled("Note_MoveDown"), s.lower);
    };
    const States off{false, false, false, false};

    // The empty slot after the first beat, the caret on middle C.
    w.cursor(0, 1, 1);
    page.setCursorOnNotation(true);
    page.setCursorOnNote(false);
    page.setStaffStep(35);
    page.setStaffAccidental(0);
    // The setters above only place the caret; this call makes the window take it in and refresh
    // its commands.
    w.window->cursorChanged(false);
    expectStates("on an empty line", off);

    // Middle C lands on string 2 at fret 1: no higher string can hold it.
    w.key(Qt::Key_1);
    ASSERT_EQ(w.steps(), 1);
    ASSERT_EQ(w.beats(0)[1]["notes"].size(), 1u);
    // Middle C is 60 and string 2 is 59 when open, hence fret 1. String 1 is already 64 when open,
    // which is why moving up is disabled.
    EXPECT_EQ(w.beats(0)[1]["notes"][0]["string"], 2);
    EXPECT_EQ(w.beats(0)[1]["notes"][0]["value"], 1);
    EXPECT_TRUE(page.staffCursor().cursorOnNote);
    const States entered{true, true, false, true};
    expectStates("after typing the note", entered);

    // The string move applies without a click and keeps the caret on it.
    w.run("Note_MoveDown");
    ASSERT_EQ(w.steps(), 2);
    EXPECT_EQ(w.beats(0)[1]["notes"][0]["string"], 3);
    // Moving to string 3 changes the fingering and not the pitch, so the caret can stay on its
    // step and still be on the note.
    EXPECT_EQ(page.staffCursor().cursorStaffStep, 35);
    const States moved{true, true, true, true};
    expectStates("after the move to string 3", moved);

    w.key(Qt::Key_Up);
    EXPECT_FALSE(page.staffCursor().cursorOnNote);
    expectStates("a step above the note", off);
    w.key(Qt::Key_Down);
    EXPECT_TRUE(page.staffCursor().cursorOnNote);
    expectStates("back on the note", moved);

    // The first beat has fret 1 on string 1, pitch 65, while the caret still points at 60; no note
    // stands there to act on.
    w.key(Qt::Key_Left);
    EXPECT_EQ(page.editCursor().beat, 0);
    expectStates("the first beat holds no note at the caret", off);
    w.key(Qt::Key_Right);
    EXPECT_EQ(page.editCursor().beat, 1);
    expectStates("the arrow back onto the note", moved);

    // Back on string 2 the note again has no higher string to go to, so the states return to those
    // seen after typing.
    w.window->session.undoStack().undo();
    expectStates("the move undone", entered);
    w.window->session.undoStack().undo();
    EXPECT_FALSE(page.staffCursor().cursorOnNote);
    expectStates("the entry undone", off);
    w.window->session.undoStack().redo();
    EXPECT_TRUE(page.staffCursor().cursorOnNote);
    expectStates("the entry redone", entered);

    // The same note typed on the tablature.
    w.window->session.undoStack().undo();
    page.setCursorOnNotation(false);
    // On the tablature the digit is a fret on the cursor string: 1 on string 2 gives the same
    // middle C.
    w.cursor(0, 1, 2);
    w.window->cursorChanged(false);
    w.key(Qt::Key_1);
    ASSERT_EQ(w.steps(), 1);
    expectStates("typed on the tablature", entered);
}

TEST(KeyEntry, TheStaffCursorFollowsANoteTypedUnderAnOctaveSign)
{
    // Under an 8va sign the caret's C sounds an octave higher and is written
    // where the caret stands: the caret is on the new note.
    EntryWindow w;
    Json document = documentWith(1);
    beatsOf(document, 0, 0) = quarters({1});
    // Octave value 1 is the 8va sign on the beat that the note is typed into.
    beatsOf(document, 0, 0)[0]["octave"] = Json{{"value", 1}};
    w.open(document);
    ScorePage& page = *w.window->scorePage;
    w.cursor(0, 0, 1);
    page.setCursorOnNotation(true);
    page.setCursorOnNote(false);
    page.setStaffStep(35);
    page.setStaffAccidental(0);
    w.window->cursorChanged(false);
    w.key(Qt::Key_1);
    ASSERT_EQ(w.steps(), 1);
    const tavlo::Track& track = w.window->session.score()->tracks[0];
    const tavlo::Beat& beat = track.bars[0].beats[0];
    ASSERT_EQ(beat.notes.size(), 2u);
    const tavlo::Note& entered = beat.notes[1];
    EXPECT_EQ(entered.string, 2);
    // The note sounds 72. String 1 could reach it at fret 8 but already holds a note in this beat,
    // so string 2 takes it: 59 + 13 = 72.
    EXPECT_EQ(entered.fret, 13);
    EXPECT_TRUE(page.staffCursor().cursorOnNote);
    EXPECT_EQ(page.editCursor().string, 2);
    // The spelling takes the sign into account, so the higher sounding note is still written on
    // the caret's step.
    EXPECT_EQ(page.staffCursor().cursorStaffStep, tavlo::spellNote(track, entered, track.bars[0].key, page.notationTransposition(track)).staffStep);
    EXPECT_TRUE(w.window->actionRegistry.action(QStringLiteral("Note_TransposeUpSemitone"))->isEnabled());
}

TEST(Ties, TieAndLinkCommandsOnTheCursorBeat)
{
    EntryWindow w;
    Json document = documentWith(3);
    Json first = note(3, 7);
    // Differs from what note() gives by default, so the tie can be shown to copy the velocity
    // along with the fret.
    first["velocity"] = 80;
    beatsOf(document, 0, 0) = Json::array({beat(duration(2), 1, {first}), beat(duration(2), 2)});
    beatsOf(document, 0, 1) = Json::array({beat(duration(1), 2)});
    beatsOf(document, 0, 2) = Json::array({beat(duration(4), 1, {note(2, 5, 2), note(3, 2)}),
                                           beat(duration(4), 1, {note(4, 1, 3)}), beat(duration(4), 1, {note(4, 1)})});
    w.open(document);
    // String 3's previous note is two bars back, behind a rest and a bar that holds only a rest.
    // The search must cross both.
    w.cursor(2, 0, 3);
    const std::string before = w.dump();
    // The page counts the notes it has played as previews in this property; comparing counts shows
    // whether a command was heard.
    const auto previews = [&] { return w.window->scorePage->property("PreviewCount").toInt(); };
    const int heard = previews();
    w.run("Note_Tie");
    EXPECT_EQ(w.lastText(), "Tie note");
    const Json& tied = w.beats(2)[0]["notes"][1];
    EXPECT_EQ(tied["type"]["value"], 2);
    // The tied note gives up its own fret 2 for the source's 7, since a tie continues the same
    // pitch.
    EXPECT_EQ(tied["value"], 7);
    EXPECT_EQ(tied["velocity"], 80);
    w.expectUndoRedo(before);
    EXPECT_EQ(previews(), heard) << "tying, its undo and its redo play nothing";
    w.run("Note_Tie");
    EXPECT_EQ(w.beats(2)[0]["notes"][1]["type"]["value"], 1);

    // After a dead note, or with none before: no step.
    const int steps = w.steps();
    // String 4's nearest earlier note is the dead one in the beat before, which cannot be
    // continued; the normal note stays as it is.
    w.cursor(2, 2, 4);
    w.run("Note_Tie");
    // String 6 has no note in this beat or before it, so there is nothing to tie and nothing to
    // tie to.
    w.cursor(2, 0, 6);
    w.run("Note_Tie");
    EXPECT_EQ(w.steps(), steps);

    // Beat_Link: string 2 (tied) unties, string 3 (normal) ties to fret 7.
    w.cursor(2, 0, 1);
    const int beforeLink = previews();
    w.run("Beat_Link");
    EXPECT_EQ(w.lastText(), "Tie beat");
    EXPECT_EQ(previews(), beforeLink + 1) << "the linked beat is heard";
    EXPECT_EQ(w.beats(2)[0]["notes"][0]["type"]["value"], 1);
    EXPECT_EQ(w.beats(2)[0]["notes"][1]["type"]["value"], 2);
}

TEST(VoiceOperations, WahCopyBeatAndMoveNote)
{
    EntryWindow w;
    Json document = documentWith(1);
    beatsOf(document, 0, 0) = quarters({1, 2, 3, 4});
    beatsOf(document, 0, 0)[0]["effect"]["chord"] = Json{{"name", "C"}};
    beatsOf(document, 0, 0)[1]["notes"].push_back(note(2, 9));
    w.open(document);
    w.cursor(0, 0);
    const std::string start = w.dump();
    w.run("WahWah_Open");
    EXPECT_EQ(w.beats(0)[0]["effect"]["mixTableChange"]["wah"]["value"], 0);
    w.run("WahWah_Open");
    // The second run removes the whole mix table record and not just the wah, so the document is
    // equal to the starting one again.
    EXPECT_TRUE(w.beats(0)[0]["effect"]["mixTableChange"].is_null());
    EXPECT_EQ(w.dump(), start);

    w.run("Beat_CopyBeatToTheEnd");
    EXPECT_EQ(w.lastText(), "Copy beat to end");
    ASSERT_EQ(w.beats(0).size(), 5u);
    // The copy goes behind the four quarters, at 4800, even though they already fill 3840 ticks.
    EXPECT_EQ(w.beats(0)[4]["start"], 960 + 3840);
    // The copied beat leaves the chord name behind on the original.
    EXPECT_TRUE(w.beats(0)[4]["effect"]["chord"].is_null());
    w.window->session.undoStack().undo();

    // Voice 1 at the second quarter's tick takes its string-1 note; the
    // quarter keeps string 2.
    w.cursor(0, 0, 1, 1);
    // Beat 0 of voice 1 does not lead to the second quarter, so the remembered tick and its key
    // are set by hand. They must come after cursor(), which resets the tick.
    w.window->scorePage->testProbes().cachedCursorTick() = 1920;
    w.window->scorePage->testProbes().cachedCursorKey() = {0, 1};
    const std::string before = w.dump();
    w.run("Voice_MoveNoteToActive");
    EXPECT_EQ(w.lastText(), "Move note to active voice");
    const Json& moved = w.beats(0, 1);
    // The rest fills voice 1 from 960 to 1920, so the moved note sounds at the same tick as
    // before.
    ASSERT_EQ(moved.size(), 2u); // a quarter rest, then the note
    EXPECT_EQ(moved[0]["status"]["value"], 2);
    EXPECT_EQ(moved[1]["start"], 1920);
    EXPECT_EQ(moved[1]["notes"][0]["value"], 2);
    ASSERT_EQ(w.beats(0)[1]["notes"].size(), 1u);
    EXPECT_EQ(w.beats(0)[1]["notes"][0]["string"], 2);
    w.expectUndoRedo(before);

    // Moving the third quarter's only note leaves a rest.
    { tavlo::Cursor moved = w.window->scorePage->editCursor(); moved.beat = 1; w.window->scorePage->setCursor(moved); }
    // 2880 is the start of the third quarter. The cursor was moved with setCursor() this time, so
    // the key set earlier still holds.
    w.window->scorePage->testProbes().cachedCursorTick() = 2880;
    w.run("Voice_MoveNoteToActive");
    // The emptied beat stays in voice 0 as a rest, which keeps the beats after it at their ticks.
    EXPECT_EQ(w.beats(0)[2]["status"]["value"], 2);
    EXPECT_TRUE(w.beats(0)[2]["notes"].empty());
}

TEST(VoiceOperations, MovingOntoATakenStringIsRefusedWithAMessage)
{
    EntryWindow w;
    Json document = documentWith(1);
    beatsOf(document, 0, 0) = quarters({2});
    // Both voices have a note on string 1 at the same tick. Moving fret 2 over would put it on the
    // string that holds fret 5 in the active voice.
    beatsOf(document, 0, 0, 1) = Json::array({beat(duration(4), 1, {note(1, 5)})});
    w.open(document);
    w.cursor(0, 0, 1, 1);
    const std::string before = w.dump();
    w.run("Voice_MoveNoteToActive");
    EXPECT_EQ(w.dump(), before);
    EXPECT_EQ(w.steps(), 0);
    EXPECT_EQ(w.window->statusBar()->currentMessage(), "That string already contains a note in the active voice.");
}

namespace {

// One bar: a quarter with string 1 fret 0 (64) and string 6 fret 12 (52).
Json paneDocument()
{
    Json document = documentWith(1);
    beatsOf(document, 0, 0) = Json::array({beat(duration(4), 1, {note(1, 0), note(6, 12)})});
    return document;
}

}  // namespace

TEST(PaneEntry, KeyboardClicksToggleSoundingPitches)
{
    EntryWindow w;
    w.open(paneDocument());
    w.cursor(0, 0, 3);
    // The key looks for the pitch in the whole beat: 64 is found on string 1, although the cursor
    // is on string 3.
    w.window->enterKeyboardPitch(64);
    EXPECT_EQ(w.lastText(), "Delete piano note");
    ASSERT_EQ(w.beats(0)[0]["notes"].size(), 1u);
    w.window->enterKeyboardPitch(64);
    EXPECT_EQ(w.lastText(), "Enter fret");
    ASSERT_EQ(w.beats(0)[0]["notes"].size(), 2u);
    EXPECT_EQ(w.beats(0)[0]["notes"][0]["string"], 1); // the free string with the lowest fret
    EXPECT_EQ(w.beats(0)[0]["notes"][0]["value"], 0);
    // The pitch handed to the entry command is meant for one note; left set, it would decide the
    // next one too.
    EXPECT_EQ(w.window->noteEntry.pitchOverride(), -1);

    // A pitch below every free string, or past every fret limit: nothing.
    const int steps = w.steps();
    // String 6 is 40 when open, so 30 lies below the instrument, and 127 would need fret 63 even
    // on string 1.
    w.window->enterKeyboardPitch(30);
    w.window->enterKeyboardPitch(127);
    EXPECT_EQ(w.steps(), steps);
}

TEST(PaneEntry, TheDisplayTranspositionOfATrackTunedAnOctaveDown)
{
    EntryWindow w;
    Json document = documentWith(1);
    // Standard tuning lowered by twelve semitones, which makes the display transposition 12.
    const int tuning[] = {52, 47, 43, 38, 33, 28};
    for (int s = 0; s < 6; ++s)
        tavlo::trackRecord(document, 0)["strings"][size_t(s)]["value"] = tuning[s];
    w.open(document);
    ASSERT_EQ(w.window->scoreTransposition(0), 12);
    w.cursor(0, 0, 1);
    w.window->enterKeyboardPitch(64); // shown 64 sounds 52
    ASSERT_EQ(w.beats(0)[0]["notes"].size(), 1u);
    const Json& entered = w.beats(0)[0]["notes"][0];
    // Checks the sounding pitch and not a position, so it holds whichever string was picked.
    // Strings count from 1, the array from 0.
    EXPECT_EQ(tuning[entered["string"].get<int>() - 1] + entered["value"].get<int>(), 52);
    // The same key must find the note again through the transposition: 64 - 12 = 52.
    w.window->enterKeyboardPitch(64);
    EXPECT_EQ(w.lastText(), "Delete piano note");
    EXPECT_TRUE(w.beats(0)[0]["notes"].empty());
}

TEST(PaneEntry, FretboardClicksFollowTheStringAndPadsRemoveFromBothVoices)
{
    EntryWindow w;
    w.open(paneDocument());
    w.cursor(0, 0, 3);
    w.window->enterFretboardNote(1, 0); // the held fret: removed
    EXPECT_EQ(w.lastText(), "Delete note");
    // The cursor moves to the clicked string even when the click removes the note.
    EXPECT_EQ(w.window->scorePage->editCursor().string, 1);
    w.window->enterFretboardNote(6, 7); // another fret: replaced
    EXPECT_EQ(w.lastText(), "Enter fret");
    EXPECT_EQ(w.window->scorePage->editCursor().string, 6);
    // With string 1 gone the note on string 6 is first in the list; its fret 12 was replaced, not
    // joined by a second note.
    EXPECT_EQ(w.beats(0)[0]["notes"][0]["value"], 7);
    EXPECT_EQ(w.window->noteEntry.fretOverride(), -1);
    const int steps = w.steps();
    w.window->enterPercussionNote(38, 1); // pads ignore pitched tracks
    EXPECT_EQ(w.steps(), steps);

    EntryWindow drums;
    Json document = documentWith(1);
    tavlo::trackRecord(document, 0)["isPercussionTrack"] = true;
    // On a drum track the fret holds the drum's number, so 38 in both voices is the same drum on
    // different strings.
    beatsOf(document, 0, 0) = Json::array({beat(duration(4), 1, {note(1, 38), note(2, 42)})});
    beatsOf(document, 0, 0, 1) = Json::array({beat(duration(4), 1, {note(3, 38)})});
    drums.open(document);
    ASSERT_TRUE(drums.window->session.score()->tracks[0].isPercussion);
    EXPECT_EQ(drums.window->scoreTransposition(0), 0);
    drums.cursor(0, 0, 1);
    drums.window->enterPercussionNote(38, 1);
    EXPECT_EQ(drums.lastText(), "Delete drum notes");
    // One click clears 38 from both voices. Voice 0 keeps its 42, while voice 1 loses its only
    // note and becomes a rest.
    EXPECT_EQ(drums.beats(0)[0]["notes"].size(), 1u);
    EXPECT_EQ(drums.beats(0, 1)[0]["status"]["value"], 2);
    drums.window->enterPercussionNote(36, 5); // the free string nearest the pad's
    EXPECT_EQ(drums.beats(0)[0]["notes"].back()["string"], 5);
    EXPECT_EQ(drums.beats(0)[0]["notes"].back()["value"], 36);
    const int drumSteps = drums.steps();
    drums.window->enterFretboardNote(1, 3); // the fretboard ignores drum tracks
    EXPECT_EQ(drums.steps(), drumSteps);
}

TEST(PaneEntry, MenuFretsAndTheMidiAdvance)
{
    EntryWindow w;
    Json document = documentWith(1);
    beatsOf(document, 0, 0) = quarters({1, 2});
    w.open(document);
    w.cursor(0, 0, 2);
    w.window->enterFretFromMenu(9);
    // String 1 already has a note, so the new one on string 2 is second in the list.
    EXPECT_EQ(w.beats(0)[0]["notes"][1]["value"], 9);
    // A fret from the menu is complete, so it does not wait for another digit as a typed 9 might.
    EXPECT_EQ(w.window->noteEntry.pendingDigit(), -1);
    w.select(0, 960, 960);
    const int steps = w.steps();
    w.window->enterFretFromMenu(4); // not with a selection
    EXPECT_EQ(w.steps(), steps);

    w.cursor(0, 1, 1);
    // The last argument is the beat the played note belongs to. The cursor is on 1, so an advance
    // meant for 0 is stale and ignored; the one for 1 moves on to the slot after the last beat.
    w.window->advanceMidiCursor(0, 0, 0, 0); // the cursor moved on: nothing
    EXPECT_EQ(w.window->scorePage->editCursor().beat, 1);
    w.window->advanceMidiCursor(0, 0, 0, 1);
    EXPECT_EQ(w.window->scorePage->editCursor().beat, 2);
}

TEST(ScoreTransposition, FixedAutomaticAndNone)
{
    EntryWindow w;
    EXPECT_EQ(w.window->scoreTransposition(0), 0); // no score
    Json document = documentWith(1, 2);
    tavlo::trackRecord(document, 1)["isPercussionTrack"] = true;
    w.open(document);
    const int automatic = tavlo::automaticTransposition(w.window->session.score()->tracks[0]);
    EXPECT_EQ(w.window->scoreTransposition(0), automatic);
    EXPECT_EQ(w.window->scoreTransposition(1), 0);
    // An index on either side of the two tracks gives 0 instead of reaching into the track list.
    EXPECT_EQ(w.window->scoreTransposition(-1), 0);
    EXPECT_EQ(w.window->scoreTransposition(2), 0);
    // The fixed value replaces the automatic one for pitched tracks; the drum track stays at 0
    // under both settings.
    w.window->preferences.fixedTransposition = true;
    w.window->preferences.transpositionSemitones = -5;
    EXPECT_EQ(w.window->scoreTransposition(0), -5);
    EXPECT_EQ(w.window->scoreTransposition(1), 0);
}

TEST(Rhythm, PianoRollLengthsAndToolChoicesTouchOnlyTheirState)
{
    EntryWindow w;
    Json document = documentWith(1);
    beatsOf(document, 0, 0) = quarters({1});
    w.open(document);
    w.cursor(0, 0);
    const std::string before = w.dump();
    // In this layout rhythm commands set the length for new notes and leave the cursor beat alone,
    // although the cursor stands on one.
    w.window->preferences.layout = QStringLiteral("PianoRoll");
    w.window->rhythmCommand(QStringLiteral("Rhythm_Dotted"));
    w.window->rhythmCommand(QStringLiteral("Rhythm_Tuplet_7"));
    w.window->rhythmCommand(QStringLiteral("Rhythm_ThirtySecond"));
    w.window->preferences.layout = QStringLiteral("Page");
    EXPECT_EQ(w.dump(), before);
    // The three choices add up: the last command changed the value to 32 and kept both the dot and
    // the 7:4 ratio.
    EXPECT_EQ(w.window->noteEntry.duration(), duration(32, true, 7, 4));

    // The tremolo group adopts a new choice and triggers it; the checked
    // current choice again does nothing.
    ASSERT_FALSE(w.window->actionRegistry.toolChoiceGroups().empty());
    // The group is looked up by one of its members, so the test does not depend on the order of
    // the groups.
    int group = -1;
    for (size_t i = 0; i < w.window->actionRegistry.toolChoiceGroups().size(); ++i)
        if (w.window->actionRegistry.toolChoiceGroups()[i].members.contains(QStringLiteral("NoteEffect_TremoloPicking_2")))
            group = int(i);
    ASSERT_GE(group, 0);
    QAction* second = w.window->actionRegistry.action(QStringLiteral("NoteEffect_TremoloPicking_2"));
    int triggered = 0;
    QObject::connect(second, &QAction::triggered, [&triggered] { ++triggered; });
    w.window->updateActions();
    w.window->selectToolChoice(group, QStringLiteral("NoteEffect_TremoloPicking_2"), false);
    EXPECT_EQ(w.window->actionRegistry.toolChoiceGroups()[size_t(group)].current, "NoteEffect_TremoloPicking_2");
    // A disabled QAction does not emit triggered, so the expected count depends on whether the
    // command is available at the cursor.
    EXPECT_EQ(triggered, second->isEnabled() ? 1 : 0);
    const int afterFirst = triggered;
    // setChecked() emits toggled and not triggered, so it prepares the already-checked state
    // without touching the counter.
    w.window->actionRegistry.toolChoiceGroups()[size_t(group)].toggle->setChecked(true);
    w.window->selectToolChoice(group, QStringLiteral("NoteEffect_TremoloPicking_2"), false);
    EXPECT_EQ(triggered, afterFirst);
}
