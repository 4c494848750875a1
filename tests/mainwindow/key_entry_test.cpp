// Tablature typed from the computer keyboard: digits, dead and ghost notes,
// deleting, walking past the end of the score, and each step's undo.

#include "windowtest.h"

#include "edit/template.h"
#include "edit_documents.h"
#include "mainwindow/mainwindow.h"
#include "model/reader.h"
#include "view/scorepage.h"
#include "model/access.h"

#include <QAction>
#include <QApplication>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

using tavlo::Json;
using tavlo::test::application;
using tavlo::test::BoxCloser;
using tavlo::test::SettingsFixture;
using namespace tavlo::test;

namespace {

// Bundles a main window with its own settings file, so each test starts with an empty undo history
// and its own digit timeout. The member order matters: settings is built before window and
// destroyed after it, so the path handed to the window stays valid for the window's whole life.
struct KeyWindow {
    // The default of 2000 ms leaves ample time for two digits sent one after the other to count as
    // one number. Tests about the timeout pass their own ini text.
    explicit KeyWindow(const QByteArray& ini = "[Editor]\nDigitTimeoutMs=2000\n")
        : settings(ini)
    {
        // Qt needs an application object before any widget is created, so the window is made here
        // in the body and not in the initializer list.
        application();
        window = std::make_unique<MainWindow>(settings.path);
    }
    void open(Json document)
    {
        window->installScore(std::make_shared<tavlo::Score>(tavlo::Reader::fromDocument(std::move(document))), true, 0);
    }
    // Returns a reference into the live document, not a copy. Fetch it again after an edit, undo
    // or redo, since these may replace the array or the whole score.
    Json& beats(int bar, int voice = 0)
    {
        return tavlo::measureRecord(window->session.score()->document, 0, bar)["voices"][size_t(voice)]["beats"];
    }
    // Serialises the whole document, so comparing two dumps also catches a change in a field that
    // no test names.
    std::string dump() const { return window->session.score()->document.dump(); }
    // Hands the key straight to the window's score handler, so the result does not depend on which
    // widget has the focus.
    void key(int k) { window->forwardScoreKey(k, Qt::NoModifier); }
    // Bars and beats count from 0, strings from 1. A beat index equal to the number of beats means
    // the slot after the last one.
    void cursor(int bar, int beat, int string)
    {
        ScorePage* page = window->scorePage;
        { tavlo::Cursor moved = page->editCursor(); moved.bar = bar; moved.beat = beat; moved.string = string; page->setCursor(moved); }
        // Drops the tick remembered for an earlier position, so that the beat index decides where
        // the next key acts. A test that wants a pinned tick must therefore set it after calling
        // cursor().
        page->testProbes().cachedCursorTick() = -1;
    }
    QStringList undoTexts() const
    {
        QStringList texts;
        for (int i = 0; i < window->session.undoStack().count(); ++i)
            texts << window->session.undoStack().command(i)->text();
        return texts;
    }

    SettingsFixture settings;
    std::unique_ptr<MainWindow> window;
};

// Looks a note up by its string number, because its index in the array shifts when notes are added
// or removed. Returns null if the string has no note; the pointer is good only until the beat's
// notes change.
const Json* noteOn(const Json& beat, int string)
{
    for (const Json& n : beat.at("notes"))
        if (n.at("string") == string)
            return &n;
    return nullptr;
}

}  // namespace

// Types a full 4-beat bar through real key events and follows the document step by step. The keys
// give fret 3, then 12 with 5 below it, then a dead note, then a ghosted 7; the last Right leaves
// the full bar and appends a second one.
TEST(KeyEntry, ABarTypedOnTheWindowGivesTheExpectedDocumentAndUndoesStepByStep)
{
    KeyWindow w;
    w.window->newScore();
    w.window->show();
    w.window->activateWindow();
    w.window->scorePage->setFocus(Qt::OtherFocusReason);
    QApplication::processEvents();

    // The first entry is the untouched score, so dumps[n] is the document after n undo steps.
    std::vector<std::string> dumps{w.dump()};
    const std::vector<int> keys = {Qt::Key_3, Qt::Key_Right, Qt::Key_1, Qt::Key_2, Qt::Key_Down, Qt::Key_5,
                                   Qt::Key_Right, Qt::Key_X, Qt::Key_Right, Qt::Key_7, Qt::Key_O, Qt::Key_Right};
    for (int k : keys) {
        // Asked again for every key, because an edit may move the focus. The score page takes the
        // key if nothing has the focus.
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : w.window->scorePage;
        const int steps = w.window->session.undoStack().count();
        QTest::keyClick(target, Qt::Key(k));
        // Plain cursor moves add no undo step and so no dump, which keeps the list in line with
        // the undo stack.
        if (w.window->session.undoStack().count() > steps)
            dumps.push_back(w.dump());
    }

    const Json& beats = w.beats(0);
    ASSERT_EQ(beats.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        // A quarter lasts 960 ticks and the first bar starts at tick 960, so the four beats start
        // at 960, 1920, 2880 and 3840.
        EXPECT_EQ(beats[i]["start"], 960 + 960 * int(i));
        EXPECT_EQ(beats[i]["duration"]["value"], 4);
        EXPECT_EQ(beats[i]["status"]["value"], 1);
    }
    ASSERT_EQ(beats[0]["notes"].size(), 1u);
    EXPECT_EQ(beats[0]["notes"][0]["string"], 1);
    EXPECT_EQ(beats[0]["notes"][0]["value"], 3);
    ASSERT_EQ(beats[1]["notes"].size(), 2u);
    EXPECT_EQ(beats[1]["notes"][0]["value"], 12);
    EXPECT_EQ(beats[1]["notes"][1]["string"], 2);
    EXPECT_EQ(beats[1]["notes"][1]["value"], 5);
    ASSERT_EQ(beats[2]["notes"].size(), 1u);
    EXPECT_EQ(beats[2]["notes"][0]["string"], 2);
    // No fret was typed for the dead note: it takes the 5 from the same string of the beat before.
    EXPECT_EQ(beats[2]["notes"][0]["value"], 5);
    EXPECT_EQ(beats[2]["notes"][0]["type"]["value"], 3);
    ASSERT_EQ(beats[3]["notes"].size(), 1u);
    EXPECT_EQ(beats[3]["notes"][0]["value"], 7);
    EXPECT_EQ(beats[3]["notes"][0]["effect"]["ghostNote"], true);
    EXPECT_EQ(beats[3]["notes"][0]["velocity"], 95);
    EXPECT_EQ(w.window->session.score()->barCount, 2);
    EXPECT_EQ(w.window->scorePage->editCursor().bar, 1);
    EXPECT_EQ(w.window->scorePage->editCursor().beat, 0);
    // The string chosen with Down in the second beat is kept through every Right, even into the
    // new bar.
    EXPECT_EQ(w.window->scorePage->editCursor().string, 2);

    // The last step carries the text of the insert-bar action, so the expected string is read from
    // that action; the literal serves only if the action is not found.
    const QAction* insertAfter = w.window->actionRegistry.action(QStringLiteral("Bar_InsertAfter"));
    const QString barText = insertAfter ? insertAfter->text() : QStringLiteral("Insert a Bar");
    EXPECT_EQ(w.undoTexts(), (QStringList{"Enter fret", "Enter fret", "Enter fret", "Enter fret", "Dead note",
                                          "Enter fret", "Ghost note", barText}));
    // Eight steps plus the starting state. The 12 accounts for two of the steps, one for each
    // digit.
    ASSERT_EQ(dumps.size(), 9u);
    // The first undo leaves seven steps applied and must match dumps[7]; the eighth must bring
    // back dumps[0].
    for (int step = 7; step >= 0; --step) {
        w.window->session.undoStack().undo();
        EXPECT_EQ(w.dump(), dumps[size_t(step)]) << step;
    }
    for (int i = 0; i < 8; ++i)
        w.window->session.undoStack().redo();
    EXPECT_EQ(w.dump(), dumps.back());
}

// Each row types two digits on the same string. They join only if the second comes within the
// timeout and the joined number still gives a pitch of at most 127; otherwise the second digit
// replaces the first.
TEST(KeyEntry, DigitsJoinWithinTheTimeoutAndBelowTheSoundingLimit)
{
    struct Row {
        const char* name;
        QByteArray ini;
        int openPitch;
        bool drums;
        std::vector<int> digits;
        int waitMs;
        int fret;
        // The digit still waiting for a partner after both keys, or -1 for none. Two digits that
        // joined leave none; a second digit that stood alone waits in turn.
        int pending;
    };
    // In the fourth row the open string sounds at 100, so 29 would give 129 and is rejected, while
    // 9 gives 109 and stays. In the drum row the open pitch is 0, so the joined number 36 is
    // itself the pitch.
    const Row rows[] = {
        {"two digits", "[Editor]\nDigitTimeoutMs=2000\n", 40, false, {1, 2}, 0, 12, -1},
        {"after the timeout", "[Editor]\nDigitTimeoutMs=30\n", 40, false, {1, 2}, 60, 2, 2},
        {"timeout 0", "[Editor]\nDigitTimeoutMs=0\n", 40, false, {1, 2}, 0, 2, 2},
        {"above the string's range", "[Editor]\nDigitTimeoutMs=2000\n", 100, false, {2, 9}, 0, 9, 9},
        {"drum note", "[Editor]\nDigitTimeoutMs=2000\n", 0, true, {3, 6}, 0, 36, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        KeyWindow w(row.ini);
        Json document = documentWith(1);
        Json& track = tavlo::trackRecord(document, 0);
        track["strings"][0]["value"] = row.openPitch;
        if (row.drums) {
            track["isPercussionTrack"] = true;
            track["channel"]["channel"] = 9;
        }
        w.open(document);
        w.cursor(0, 0, 1);
        w.key(Qt::Key_0 + row.digits[0]);
        if (row.waitMs)
            QTest::qWait(row.waitMs);
        w.key(Qt::Key_0 + row.digits[1]);
        // The second digit rewrites the note of the first, so there is still one beat.
        ASSERT_EQ(w.beats(0).size(), 1u);
        EXPECT_EQ(w.beats(0)[0]["notes"][0]["value"], row.fret);
        EXPECT_EQ(w.window->noteEntry.pendingDigit(), row.pending);
        // Joined or not, every digit is an undo step of its own.
        EXPECT_EQ(w.window->session.undoStack().count(), 2);
    }
}

// A first digit typed into one score never joins a digit typed after another
// score was opened, or after an undo or redo swapped in a rebuilt one.
TEST(KeyEntry, APendingDigitEndsWithTheScore)
{
    // Covers both ways a score is exchanged: installScore, and replaceScore with a cursor to go
    // with it.
    for (const bool reset : {true, false}) {
        SCOPED_TRACE(reset ? "opened" : "replaced");
        KeyWindow w;
        w.open(documentWith(1));
        w.cursor(0, 0, 1);
        w.key(Qt::Key_1);
        // Makes sure the 1 is really waiting before the swap; otherwise the check for -1
        // afterwards would prove nothing.
        ASSERT_EQ(w.window->noteEntry.pendingDigit(), 1);
        auto next = std::make_shared<tavlo::Score>(tavlo::Reader::fromDocument(documentWith(1)));
        if (reset)
            w.window->installScore(std::move(next), true, 0);
        else
            w.window->replaceScore(std::move(next), {0, 0, 0, 0, 1});
        EXPECT_EQ(w.window->noteEntry.pendingDigit(), -1);
        w.cursor(0, 0, 1);
        w.key(Qt::Key_2);
        ASSERT_EQ(w.beats(0).size(), 1u);
        // A leftover 1 would have turned this into 12.
        EXPECT_EQ(w.beats(0)[0]["notes"][0]["value"], 2);
    }
}

TEST(KeyEntry, AFretSoundingAbove127ChangesNothing)
{
    KeyWindow w;
    Json document = documentWith(1);
    // With the open string at 122, fret 5 sounds at 127 and is the highest that fits.
    tavlo::trackRecord(document, 0)["strings"][0]["value"] = 122;
    w.open(document);
    w.cursor(0, 0, 1);
    w.key(Qt::Key_4);
    // Taken after the 4, which sounds at 126 and is accepted. The refused 6 must leave that note
    // in place.
    const std::string before = w.dump();
    w.key(Qt::Key_6); // 4 joins nothing (46 > 5) and 6 sounds at 128
    EXPECT_EQ(w.dump(), before);
    // The refused key also ends the wait of the 4, so a later digit starts a new number.
    EXPECT_EQ(w.window->noteEntry.pendingDigit(), -1);
    EXPECT_EQ(w.window->session.undoStack().count(), 1);
}

TEST(KeyEntry, DeletingNotesAndBeats)
{
    KeyWindow w;
    Json document = documentWith(1);
    beatsOf(document, 0, 0) = Json::array({beat(duration(4), 1, {note(1, 3), note(2, 5)}), beat(duration(4), 2)});
    // The beats were put into the document by hand, so the timeline is rebuilt before the score is
    // read from it. The other tests that replace beats keep the same order.
    tavlo::editing::rebuildTimeline(document);
    w.open(document);
    w.cursor(0, 1, 1);
    w.key(Qt::Key_Backspace); // a beat without notes goes
    ASSERT_EQ(w.beats(0).size(), 1u);
    w.cursor(0, 0, 1);
    w.key(Qt::Key_Delete);
    w.cursor(0, 0, 2);
    w.key(Qt::Key_Delete);
    // Removing the last note does not remove the beat: it stays as a rest, shown by status 2 in
    // place of 1.
    EXPECT_TRUE(w.beats(0)[0]["notes"].empty());
    EXPECT_EQ(w.beats(0)[0]["status"]["value"], 2);
    const QStringList texts = w.undoTexts();
    // One step for the removed beat and one for each deleted note.
    ASSERT_EQ(texts.size(), 3);
    EXPECT_EQ(texts[1], "Delete note");
    // Delete where there is no note changes nothing.
    w.cursor(0, 1, 1);
    w.key(Qt::Key_Delete);
    EXPECT_EQ(w.window->session.undoStack().count(), 3);
}

TEST(KeyEntry, GhostNoteLosesItsAccentAndDeadNoteTakesThePreviousFret)
{
    KeyWindow w;
    Json document = documentWith(1);
    Json accented = note(1, 5);
    accented["velocity"] = 111;
    accented["effect"]["accentuatedNote"] = true;
    Json heavy = note(2, 5);
    heavy["velocity"] = 40;
    heavy["effect"]["heavyAccentuatedNote"] = true;
    // String 3 holds fret 8 in the first beat and nothing in the second, which sets up the dead
    // note further down.
    beatsOf(document, 0, 0) = Json::array({beat(duration(4), 1, {accented, heavy, note(3, 8)}),
                                           beat(duration(4), 1, {note(1, 1)})});
    tavlo::editing::rebuildTimeline(document);
    w.open(document);
    w.cursor(0, 0, 1);
    w.key(Qt::Key_O);
    const Json* n = noteOn(w.beats(0)[0], 1);
    ASSERT_TRUE(n);
    // Ghosting takes off the accent and lowers the velocity with it, here from 111 to 95.
    EXPECT_EQ((*n)["velocity"], 95);
    EXPECT_EQ((*n)["effect"]["ghostNote"], true);
    EXPECT_EQ((*n)["effect"]["accentuatedNote"], false);
    w.key(Qt::Key_O);
    EXPECT_EQ((*noteOn(w.beats(0)[0], 1))["effect"]["ghostNote"], false);
    // Switching the ghost off again does not bring the old velocity of 111 back.
    EXPECT_EQ((*noteOn(w.beats(0)[0], 1))["velocity"], 95);
    w.cursor(0, 0, 2);
    w.key(Qt::Key_O);
    // With a heavy accent the velocity drops from 40 to 15.
    EXPECT_EQ((*noteOn(w.beats(0)[0], 2))["velocity"], 15);

    // 'X' on an empty string of the second beat: a dead note on the fret
    // before it; again: normal.
    w.cursor(0, 1, 3);
    w.key(Qt::Key_X);
    const Json* dead = noteOn(w.beats(0)[1], 3);
    ASSERT_TRUE(dead);
    EXPECT_EQ((*dead)["value"], 8);
    EXPECT_EQ((*dead)["type"]["value"], 3);
    EXPECT_EQ(w.beats(0)[1]["notes"][0]["string"], 1); // notes stay sorted by string
    w.key(Qt::Key_X);
    EXPECT_EQ((*noteOn(w.beats(0)[1], 3))["type"]["value"], 1);
}

// Starts with two quarters in a four-quarter bar, so the first Right adds the third beat and the
// second Right the fourth.
TEST(KeyEntry, WalkingPastTheEndAddsBeatsAndBars)
{
    KeyWindow w;
    Json document = documentWith(1);
    beatsOf(document, 0, 0) = quarters({1, 2});
    tavlo::editing::rebuildTimeline(document);
    w.open(document);
    w.cursor(0, 2, 1); // the slot after the last beat of a bar that is not full
    w.key(Qt::Key_Right);
    EXPECT_EQ(w.undoTexts(), QStringList{"Add empty beat"});
    EXPECT_EQ(w.beats(0).size(), 3u);
    EXPECT_EQ(w.window->scorePage->editCursor().beat, 3);

    // The rest that fills the last bar appends a bar in the same step.
    const std::string before = w.dump();
    w.key(Qt::Key_Right);
    EXPECT_EQ(w.undoTexts().last(), "Add empty beat and next bar");
    EXPECT_EQ(w.window->session.score()->barCount, 2);
    EXPECT_EQ(w.beats(0).size(), 4u);
    EXPECT_EQ(w.window->scorePage->editCursor().bar, 1);
    // One undo must take back both the rest and the new bar.
    w.window->session.undoStack().undo();
    EXPECT_EQ(w.dump(), before);
    EXPECT_EQ(w.window->session.score()->barCount, 1);

    // Moves add no step; Left at the start stays; Up and Down stay on the strings.
    w.cursor(0, 0, 1);
    const int steps = w.window->session.undoStack().count();
    w.key(Qt::Key_Left);
    w.key(Qt::Key_Up);
    EXPECT_EQ(w.window->scorePage->editCursor().beat, 0);
    EXPECT_EQ(w.window->scorePage->editCursor().string, 1);
    w.cursor(0, 0, 6);
    w.key(Qt::Key_Down);
    EXPECT_EQ(w.window->scorePage->editCursor().string, 6);
    EXPECT_EQ(w.window->session.undoStack().count(), steps);
}

TEST(KeyEntry, ADigitAtAPinnedTickPastTheLastBeatFillsRestsFirst)
{
    KeyWindow w;
    Json document = documentWith(1);
    beatsOf(document, 0, 0) = quarters({1});
    tavlo::editing::rebuildTimeline(document);
    w.open(document);
    w.cursor(0, 1, 1);
    // Set after cursor(), which would reset it. The tick is 3360: the bar starts at 960 and the
    // pinned place lies 2400 ticks into it, well past the end of the only quarter at 1920.
    w.window->scorePage->testProbes().cachedCursorTick() = 960 + 2400;
    w.window->scorePage->testProbes().cachedCursorKey() = {0, 0};
    w.key(Qt::Key_4);
    const Json& beats = w.beats(0);
    ASSERT_EQ(beats.size(), 3u); // the quarter, a dotted-quarter rest, the new beat
    // The gap from 1920 to 3360 is 1440 ticks, exactly one dotted quarter, so a single rest fills
    // it.
    EXPECT_EQ(beats[1]["start"], 1920);
    EXPECT_EQ(beats[1]["status"]["value"], 2);
    EXPECT_EQ(beats[1]["duration"]["isDotted"], true);
    EXPECT_EQ(beats.back()["start"], 960 + 2400);
    EXPECT_EQ(beats.back()["notes"][0]["value"], 4);
    // The rest took index 1, so the cursor moves on to index 2 to stay on the typed note.
    EXPECT_EQ(w.window->scorePage->editCursor().beat, 2);
}

TEST(KeyEntry, ACursorStringOutsideTheTuningIsRefusedSilently)
{
    KeyWindow w;
    w.open(documentWith(1));
    w.cursor(0, 0, 9);
    // Collects the title of any message box that opens while the keys are handled; the list must
    // stay empty.
    BoxCloser closer;
    const std::string before = w.dump();
    for (int k : {int(Qt::Key_3), int(Qt::Key_X), int(Qt::Key_O), int(Qt::Key_Delete)})
        w.key(k);
    EXPECT_EQ(w.dump(), before);
    EXPECT_TRUE(closer.titles.isEmpty());
}

// The bar has room in time but not in number of beats: 4096 sixty-fourths last 64 whole notes, and
// the 128/1 signature allows 128. The refusal therefore comes from the beat count alone.
TEST(KeyEntry, AnEditTheScoreCannotHoldShowsItsMessageAndChangesNothing)
{
    KeyWindow w;
    Json document = documentWith(2);
    Json& header = document["song"]["measureHeaders"][0];
    header["timeSignature"]["numerator"] = 128;
    header["timeSignature"]["denominator"]["value"] = 1;
    Json rests = Json::array();
    for (int i = 0; i < 4096; ++i)
        rests.push_back(beat(duration(64), 2));
    beatsOf(document, 0, 0) = std::move(rests);
    tavlo::editing::rebuildTimeline(document);
    w.open(document);
    const std::string before = w.dump();
    // Right, a digit and a fretboard click each meet the full bar.
    for (int k : {int(Qt::Key_Right), int(Qt::Key_5), -1}) {
        SCOPED_TRACE(k);
        // Index 4096 is the slot after the last beat, where each of the three entries would have
        // to add another one.
        w.cursor(0, 4096, 1);
        BoxCloser closer;
        if (k >= 0)
            w.key(k);
        else
            w.window->enterFretboardNote(1, 9);
        // Keeps the event loop running for a moment, so that a second or late message would also
        // be recorded before the lists are compared.
        QTest::qWait(60);
        EXPECT_EQ(closer.titles, QStringList{QStringLiteral("Note entry")});
        EXPECT_EQ(closer.texts, QStringList{QStringLiteral("Too many beats in bar")});
        EXPECT_EQ(w.dump(), before);
        EXPECT_EQ(w.window->session.undoStack().count(), 0);
        // A refused entry must leave neither a waiting digit nor an override behind, or the next
        // entry would pick it up.
        EXPECT_EQ(w.window->noteEntry.pendingDigit(), -1);
        EXPECT_EQ(w.window->noteEntry.fretOverride(), -1);
        EXPECT_EQ(w.window->noteEntry.pitchOverride(), -1);
    }
    // The next digit, in another bar, is that digit alone.
    w.cursor(1, 0, 1);
    w.key(Qt::Key_3);
    EXPECT_EQ(w.beats(1)[0]["notes"][0]["value"], 3);
}
