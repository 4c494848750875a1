// Track additions, deletions and moves: the lyrics track, the stored
// clipboard range, track numbers, hidden tracks, the cursor and the piano
// roll follow every change and its undo.

#include "notationtest.h"

#include "pianoroll/pianorollcanvas.h"
#include "pianoroll/pianorollview.h"
#include "model/access.h"

#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <stdexcept>

using tavlo::Json;
using namespace tavlo::test;

namespace {

// Three tracks of two bars; the lyrics follow track 2, the stored clipboard
// spans tracks 2-3 (both 1-based), track index 2 is hidden.
struct Tracks : NotationWindow {
    // The lyrics track and the clipboard range are written whatever the count, while the hidden
    // track is set only for three tracks, because index 2 exists only then. It is set after the
    // score is open, since it belongs to the page and not to the document.
    explicit Tracks(int count = 3)
    {
        Json document = documentWith(2, count);
        beatsOf(document, 0, 0) = quarters({1, 2, 3, 4});
        document["song"]["lyrics"]["trackChoice"] = 2;
        Json clipboard = tavlo::gp::defaultObject("Clipboard");
        clipboard["startTrack"] = 2;
        clipboard["stopTrack"] = 3;
        document["song"]["clipboard"] = clipboard;
        open(document);
        if (count == 3)
            window->scorePage->setHiddenTracks({2});
    }

    // This and the helpers below read the current document on each call, so they show its state
    // after a command, an undo or a redo without being refreshed.
    const Json& song() { return doc()["song"]; }
    int choice() { return song()["lyrics"]["trackChoice"].get<int>(); }
    std::pair<int, int> clipboardRange()
    {
        return {song()["clipboard"]["startTrack"].get<int>(), song()["clipboard"]["stopTrack"].get<int>()};
    }
    std::vector<std::string> names()
    {
        // Joins each name with its stored number, so one comparison covers both order and
        // numbering. "Guitar 3#2" is the track once called third, now numbered 2.
        std::vector<std::string> list;
        for (const Json& t : song()["tracks"])
            list.push_back(t["name"].get<std::string>() + "#" + std::to_string(t["number"].get<int>()));
        return list;
    }
    // Returns the page's own set by reference, so a test can also assign to it and skip the normal
    // route for hiding tracks.
    std::set<int>& hidden() { return window->scorePage->testProbes().hiddenTracks(); }
};

}  // namespace

TEST(TrackCommands, RefusalsChangeNothing)
{
    Tracks one(1);
    one.window->trackCommand("Track_Remove");
    EXPECT_EQ(one.steps(), 0) << "the only track stays";

    Tracks w;
    const std::string before = w.doc().dump();
    // The last argument is the track index. The first track cannot move up and, below, the last of
    // three cannot move down.
    w.cursor(0, 0, 1, 0, 0);
    w.window->trackCommand("Track_MoveUp");
    w.cursor(0, 0, 1, 0, 2);
    w.window->trackCommand("Track_MoveDown");
    // A source of -1 means a track is added, and a target of -1 that one is deleted. With three
    // tracks, position 4 lies beyond the end and track index 3 does not exist, so both calls must
    // be ignored.
    w.window->changeTracks(-1, 4, tavlo::Json());
    w.window->changeTracks(3, -1, tavlo::Json());
    EXPECT_EQ(w.steps(), 0);
    EXPECT_EQ(w.doc().dump(), before);

    // Playback blocks the menu commands.
    w.window->scorePage->testProbes().playbackTick() = 0;
    w.window->trackCommand("Track_Remove");
    w.window->scorePage->testProbes().playbackTick() = -1;
    EXPECT_EQ(w.steps(), 0);
}

TEST(TrackCommands, MovesCarryTheLyricsTrackButNotTheClipboard)
{
    Tracks w;
    const std::string before = w.doc().dump();
    w.cursor(1, 0, 1, 0, 1);
    w.window->trackCommand("Track_MoveDown");
    ASSERT_EQ(w.steps(), 1);
    EXPECT_EQ(w.lastText(), "Move track");
    EXPECT_EQ(w.names(), (std::vector<std::string>{"Guitar#1", "Guitar 3#2", "Guitar 2#3"}));
    // The lyrics follow their track from position 2 to 3, and the hidden mark follows Guitar 3
    // from index 2 to 1. The clipboard range names positions, so it stays at 2 to 3.
    EXPECT_EQ(w.choice(), 3);
    EXPECT_EQ(w.clipboardRange(), (std::pair<int, int>{2, 3}));
    EXPECT_EQ(w.hidden(), (std::set<int>{1}));
    EXPECT_EQ(w.window->scorePage->editCursor().track, 2);
    // The typed score is checked as well as the JSON, because a move has to change both in the
    // same way.
    EXPECT_EQ(w.window->session.score()->tracks[2].name, "Guitar 2");

    w.window->trackCommand("Track_MoveUp");
    EXPECT_EQ(w.choice(), 2);
    w.window->session.undoStack().undo();
    w.window->session.undoStack().undo();
    EXPECT_EQ(w.doc().dump(), before);
    EXPECT_EQ(w.hidden(), (std::set<int>{2}));
    EXPECT_EQ(w.window->scorePage->editCursor().track, 1);
}

TEST(TrackCommands, DeletionsRenumberAndUndoRestoresEverything)
{
    Tracks w;
    const std::string before = w.doc().dump();
    // A copy of the typed score, not a pointer to it, because the deletion changes the session's
    // score and the undo is compared with the state before it.
    const tavlo::Score typedBefore = *w.window->session.score();
    w.cursor(0, 1, 1, 0, 2);
    w.window->trackCommand("Track_Remove");
    ASSERT_EQ(w.steps(), 1);
    EXPECT_EQ(w.lastText(), "Delete track");
    EXPECT_EQ(w.window->session.score()->tracks.size(), 2u);
    EXPECT_EQ(w.window->scorePage->editCursor().track, 1) << "the cursor goes to the new last track";
    EXPECT_EQ(w.hidden(), std::set<int>());
    // The range covered tracks 2 to 3. Without track 3 its end is pulled back to 2, leaving one
    // track.
    EXPECT_EQ(w.clipboardRange(), (std::pair<int, int>{2, 2}));
    w.window->session.undoStack().undo();
    EXPECT_EQ(w.doc().dump(), before);
    EXPECT_EQ(*w.window->session.score(), typedBefore);
    EXPECT_EQ(w.hidden(), (std::set<int>{2}));
    EXPECT_EQ(w.window->scorePage->editCursor().track, 2);

    // Deleting the lyrics track leaves the lyrics without a track.
    w.cursor(0, 0, 1, 0, 1);
    w.window->trackCommand("Track_Remove");
    EXPECT_EQ(w.choice(), 0);
    EXPECT_EQ(w.names(), (std::vector<std::string>{"Guitar#1", "Guitar 3#2"}));
    // Deleting track 2 removes the start of the range, and the old track 3 becomes number 2, so
    // both ends are 2 again.
    EXPECT_EQ(w.clipboardRange(), (std::pair<int, int>{2, 2}));
    w.window->session.undoStack().undo();
    EXPECT_EQ(w.choice(), 2);
    EXPECT_EQ(w.doc().dump(), before);
}

TEST(TrackCommands, AddingShiftsHiddenTracksAndTheClipboardRange)
{
    Tracks w;
    auto* canvas = w.window->pianoRoll->canvas;
    const std::string before = w.doc().dump();
    // Copying an existing track gives the new one the same number of bars as the song, which an
    // added record must have.
    Json record = w.song()["tracks"][0];
    record["name"] = "Bass";
    const int rebuilds = canvas->modelRebuilds;
    w.window->changeTracks(-1, 0, record);
    ASSERT_EQ(w.steps(), 1);
    EXPECT_EQ(w.lastText(), "Add track");
    EXPECT_EQ(w.names(), (std::vector<std::string>{"Bass#1", "Guitar#2", "Guitar 2#3", "Guitar 3#4"}));
    EXPECT_EQ(w.window->session.score()->tracks[0].name, "Bass");
    // Inserting at the front moves every track back by one, so the hidden index goes from 2 to 3,
    // the clipboard from 2-3 to 3-4 and the lyrics from 2 to 3.
    EXPECT_EQ(w.hidden(), (std::set<int>{3}));
    EXPECT_EQ(w.clipboardRange(), (std::pair<int, int>{3, 4}));
    EXPECT_EQ(w.choice(), 3);
    // The piano roll view and its canvas each hold a set of excluded tracks, so both are checked.
    // The rebuild count shows that the canvas also renewed its model.
    EXPECT_EQ(w.window->pianoRoll->excludedTracks, (std::set<int>{3}));
    EXPECT_EQ(canvas->excludedTracks, (std::set<int>{3}));
    EXPECT_GT(canvas->modelRebuilds, rebuilds);

    w.window->session.undoStack().undo();
    EXPECT_EQ(w.doc().dump(), before);
    EXPECT_EQ(w.hidden(), (std::set<int>{2}));
    EXPECT_EQ(w.window->pianoRoll->excludedTracks, (std::set<int>{2}));
    // The redo leaves four tracks in place, and the refused addition below starts from that state.
    w.window->session.undoStack().redo();
    EXPECT_EQ(w.names().front(), "Bass#1");

    // A record whose bars do not match the song is refused before anything changes.
    const std::string now = w.doc().dump();
    const int steps = w.steps();
    Json shortRecord = record;
    // Leaves the record with one bar against the song's two.
    shortRecord["measures"].erase(shortRecord["measures"].size() - 1);
    try {
        w.window->changeTracks(-1, 1, shortRecord);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Inconsistent bar count");
    }
    EXPECT_EQ(w.doc().dump(), now);
    EXPECT_EQ(w.steps(), steps);
    EXPECT_EQ(w.window->session.score()->tracks.size(), 4u);
}

TEST(TrackCommands, DeletingTheLastVisibleTrackShowsTheCursorTrack)
{
    Tracks w;
    w.window->setMultitrack(true, false);
    // Only track index 2, the one under the cursor, stays visible. Once it is deleted both
    // remaining tracks would be hidden, so index 1, where the cursor lands, has to be shown,
    // leaving {0}.
    w.hidden() = {0, 1};
    w.cursor(0, 0, 1, 0, 2);
    w.window->trackCommand("Track_Remove");
    EXPECT_EQ(w.window->scorePage->editCursor().track, 1);
    EXPECT_EQ(w.hidden(), (std::set<int>{0}));
    w.window->session.undoStack().undo();
    EXPECT_EQ(w.hidden(), (std::set<int>{0, 1}));
    EXPECT_EQ(w.window->scorePage->editCursor().track, 2);
}

// A command's std::exception, from a menu or a shortcut key, ends in the
// "Menu command" warning; the document, the history and the program stay.
TEST(MenuCommandErrors, AThrowingCommandLeavesEverythingAsItWas)
{
    Tracks w;
    // Stores the number as a string, so the command throws when it reads the lyrics track as an
    // integer.
    w.doc()["song"]["lyrics"]["trackChoice"] = "2";
    std::string expected;
    // The expected text comes from making the same failing conversion here, so the test does not
    // depend on the JSON library's wording.
    try {
        (void)Json("2").get<int>();
    } catch (const std::exception& error) {
        expected = error.what();
    }
    // Taken after the string was put in, so the command must leave that value as it found it too.
    const std::string before = w.doc().dump();
    BoxCloser closer;
    w.cursor(0, 0, 1, 0, 0);
    w.window->updateActions();
    // Triggering a disabled action does nothing, so without this check a missing warning could
    // have the wrong cause.
    ASSERT_TRUE(w.window->actionRegistry.action("Track_Remove")->isEnabled());
    w.window->actionRegistry.action("Track_Remove")->trigger();
    EXPECT_EQ(closer.titles, QStringList{"Menu command"});
    EXPECT_EQ(closer.texts, QStringList{QString::fromStdString(expected)});
    EXPECT_EQ(w.doc().dump(), before);
    EXPECT_EQ(w.steps(), 0);

    w.window->updateActions();
    w.window->actionRegistry.action("NoteEffect_Vibrato")->trigger();
    EXPECT_EQ(w.steps(), 1) << "the next command works";
}

// A solo click while a save runs is refused, and the toggle, which Qt has
// already flipped, shows the document's value again; after the save the
// same click solos the track as one step.
TEST(MixerToggles, SoloRefusedDuringASaveStaysOff)
{
    // (A song with a stored clipboard range cannot be saved as GP5.)
    NotationWindow w;
    Json document = documentWith(2);
    beatsOf(document, 0, 0) = quarters({1, 2, 3, 4});
    w.open(document);
    BoxCloser closer;
    QTemporaryDir dir;
    // Gives the save a target, in a temporary folder that is removed when `dir` goes out of scope.
    w.window->session.setCurrentPath(dir.filePath(QStringLiteral("score.gp5")));
    w.window->show();
    // The rows of the score the window started with go only now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Looked up only after the old rows are deleted, because a row of the earlier score can carry
    // the same object name.
    auto* solo = w.window->findChild<QToolButton*>(QStringLiteral("TrackSolo_0"));
    ASSERT_NE(solo, nullptr);
    w.cursor(0, 0, 1);
    w.window->tremoloPickingCommand(8);  // unsaved: File_Save is enabled
    ASSERT_EQ(w.steps(), 1);
    w.window->updateDocumentActions();
    w.window->actionRegistry.action("File_Save")->trigger();
    // The save has to be still running once the trigger returns, or the click below would not meet
    // the refusal being tested.
    ASSERT_TRUE(w.window->session.isSaving());
    QTest::mouseClick(solo, Qt::LeftButton);
    EXPECT_FALSE(solo->isChecked());
    const Json& record = tavlo::trackRecord(w.doc(), 0);
    // A missing `isSolo` counts as off. The key is tested first, because reading an absent key
    // from a constant JSON object is not allowed.
    EXPECT_FALSE(record.contains("isSolo") && record["isSolo"].get<bool>());
    EXPECT_EQ(w.steps(), 1);

    // Waits up to 2000 times 10 ms, about 20 seconds. Each wait runs the event loop, so the end of
    // the save can be delivered.
    for (int i = 0; i < 2000 && w.window->session.isSaving(); ++i)
        QTest::qWait(10);
    ASSERT_FALSE(w.window->session.isSaving());
    EXPECT_EQ(closer.titles, QStringList()) << closer.texts.join(" / ").toStdString();
    QTest::mouseClick(solo, Qt::LeftButton);
    EXPECT_TRUE(solo->isChecked());
    ASSERT_EQ(w.steps(), 2);
    EXPECT_EQ(w.lastText(), "Solo track");
    // The undo has to reach the button as well as the document, so the toggle is checked again.
    w.window->session.undoStack().undo();
    EXPECT_FALSE(solo->isChecked());
}
