// The edit engine inside a main window: bar commits, document commits, the
// loop across edits, installing a score and the song-level commands.

#include "transport_probe.h"
#include "windowtest.h"

#include "edit/editing.h"
#include "edit_documents.h"
#include "mainwindow/mainwindow.h"
#include "model/reader.h"
#include "shell/assets.h"
#include "view/overview.h"
#include "view/scorepage.h"
#include "view/trackgutter.h"
#include "model/access.h"
#include "document_paths.h"

#include <QAction>
#include <QComboBox>
#include <QStatusBar>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include <memory>
#include <stdexcept>

using tavlo::Json;
using tavlo::test::application;
using tavlo::test::BoxCloser;
using tavlo::test::SettingsFixture;
using namespace tavlo::test;
using Cursor = MainWindow::Cursor;

namespace {

// A real MainWindow over its own settings file, with shortcuts into its session and score page. A
// test opens a document, places the cursor, commits through the window and then reads the typed
// score, the JSON document and the undo stack, which have to agree after each step.
struct EditWindow {
    explicit EditWindow(const QByteArray& ini = QByteArray())
        : settings(ini)
    {
        // Qt widgets need a QApplication, so application() has to run before the window is made.
        // That is why the window is built in the body and not in the initializer list.
        application();
        window = std::make_unique<MainWindow>(settings.path);
    }

    // Installs `document` as a freshly opened score.
    void open(Json document, int track = 0)
    {
        // The typed score is built from the document by the reader, so a document the reader
        // refuses throws here, before the window is touched.
        window->installScore(std::make_shared<tavlo::Score>(tavlo::Reader::fromDocument(std::move(document))), true,
                             track);
    }

    // The reference is good only while the session keeps this Score object. A bar swap edits it in
    // place, but a whole-document commit or replaceScore installs another one, so the tests call
    // score() again after those.
    tavlo::Score& score() { return *window->session.score(); }
    Json measure(int track, int bar) const
    {
        // Returned by value, so a test can change the record and commit it while the score still
        // holds the old one. The at() calls throw for a missing track or bar instead of creating
        // it.
        return window->session.score()->document.at("song").at("tracks").at(size_t(track)).at("measures").at(size_t(bar));
    }
    void cursor(const Cursor& s)
    {
        // The page's own cursor is copied and just the five shared fields are overwritten, so
        // anything else it carries stays as it was.
        ScorePage* page = window->scorePage;
        { tavlo::Cursor moved = page->editCursor(); moved.track = s.track; moved.bar = s.bar; moved.voice = s.voice; moved.beat = s.beat; moved.string = s.string; page->setCursor(moved); }
        // Drops the remembered tick. Without this, a test that reads cursorTick() after moving the
        // cursor could get the tick of the previous position.
        page->testProbes().cachedCursorTick() = -1;
    }
    std::uint64_t lastCost() const
    {
        // Takes the last command on the stack, not the last one applied: after an undo it is still
        // the undone step. The stack must hold at least one command, since an empty one would ask
        // for index -1.
        return window->session.undoStack().command(window->session.undoStack().count() - 1)->cost;
    }

    // Declared before the window on purpose. Members are destroyed in reverse order, so the
    // settings fixture outlives the window that was given its path.
    SettingsFixture settings;
    std::unique_ptr<MainWindow> window;
};

bool same(const Cursor& a, const Cursor& b)
{
    // A cursor is written {track, bar, voice, beat, string} throughout. The first four count from
    // 0 and the string from 1, so {0, 1, 0, 2, 1} is the third beat of the second bar on string 1.
    return a.track == b.track && a.bar == b.bar && a.voice == b.voice && a.beat == b.beat && a.string == b.string;
}

// Four bars of 4/4; bars 0 and 1 of track 0 hold four quarters on string 1.
Json fourBars(int tracks = 1)
{
    // Bars 2 and 3 stay empty. Ticks used by the tests below follow from this layout: a quarter is
    // 960, a 4/4 bar 3840 and bar 0 starts at 960, so the bars start at 960, 4800, 8640 and 12480
    // and the score ends at 16320.
    Json document = documentWith(4, tracks);
    beatsOf(document, 0, 0) = quarters({0, 1, 2, 3});
    beatsOf(document, 0, 1) = quarters({5, 5, 5, 5});
    // Needed after beats are replaced by hand, so that the start ticks in the document match the
    // new contents.
    tavlo::editing::rebuildTimeline(document);
    return document;
}

Json withFret(Json measure, int beatIndex, int fret)
{
    // Works on the first note of the beat in the first voice. The beat must already hold a note:
    // operator[] on a mutable record creates what is missing, so an empty beat would gain a note
    // with nothing but a fret.
    measure["voices"][0]["beats"][size_t(beatIndex)]["notes"][0]["value"] = fret;
    return measure;
}

int previewCount(EditWindow& w)
{
    // A running total kept by the page, so a test saves it before an edit and compares the
    // difference rather than an absolute number.
    return w.window->scorePage->property("PreviewCount").toInt();
}

}  // namespace

// Follows one bar through commit, undo and redo. The step has to change the typed bar and the JSON
// record together, leave the other bars alone and carry both cursors: undo returns to the one from
// before the commit, redo to the one passed in.
TEST(BarCommits, SingleMeasureSwapsOneTypedBar)
{
    EditWindow w;
    w.open(fourBars());
    // A full copy, not a reference, because the bar swap edits the score in place and the undo has
    // to be compared with the untouched state.
    const tavlo::Score original = w.score();
    tavlo::Score* pointer = w.window->session.score().get();
    const Cursor before{0, 1, 0, 2, 1};
    const Cursor after{0, 1, 0, 3, 1};
    w.cursor(before);

    // The record is the one already in the score. The commit compares before it pushes, so
    // pressing a key that changes nothing leaves the undo history as it is.
    w.window->commitSingleMeasure("Fret", 0, 1, w.measure(0, 1), after, true);
    EXPECT_EQ(w.window->session.undoStack().count(), 0) << "an equal record makes no step";

    // Bar 1 holds frets 5 5 5 5, so the edited record reads 5 5 7 5.
    const Json edited = withFret(w.measure(0, 1), 2, 7);
    const tavlo::MeasureChange probe = tavlo::editing::makeMeasureChange(w.score(), 0, edited);
    // The cost has to be worked out before the commit, while the score still holds the old bar
    // that the change is measured against. A single-bar step adds a fixed 368 to the bytes of the
    // change.
    const std::uint64_t expected = probe.bytes(w.score(), 0, 1) + 368;
    const int previews = previewCount(w);
    w.window->commitSingleMeasure("Fret", 0, 1, edited, after, true);
    ASSERT_EQ(w.window->session.undoStack().count(), 1);
    EXPECT_EQ(w.lastCost(), expected);
    EXPECT_EQ(w.window->session.score().get(), pointer) << "a bar swap keeps the typed score";
    EXPECT_EQ(w.score().tracks[0].bars[1].beats[2].notes[0].fret, 7);
    EXPECT_EQ(w.score().tracks[0].bars[0], original.tracks[0].bars[0]);
    EXPECT_EQ(w.measure(0, 1), edited);
    EXPECT_TRUE(same(w.window->cursorSelection(), after));
    EXPECT_EQ(previewCount(w), previews + 1) << "the cursor beat is auditioned";
    EXPECT_EQ(w.window->scorePage->property("PreviewAttacks").toInt(), 1);

    w.window->undoOrRedo(false);
    EXPECT_EQ(w.score(), original);
    EXPECT_TRUE(same(w.window->cursorSelection(), before));
    w.window->undoOrRedo(true);
    EXPECT_EQ(w.measure(0, 1), edited);
    EXPECT_TRUE(same(w.window->cursorSelection(), after));

    // Bar 9 of four and track 3 of one: both throw before a step is pushed, so the count checked
    // next is still 1.
    EXPECT_THROW(w.window->commitSingleMeasure("Fret", 0, 9, edited, after, true), std::out_of_range);
    EXPECT_THROW(w.window->commitSingleMeasure("Fret", 3, 1, edited, after, true), std::out_of_range);
    EXPECT_EQ(w.window->session.undoStack().count(), 1);
}

// Each way of making a step has its own fixed share of the cost. Several bars cost 200 once plus
// 248 for each bar on top of its bytes; a step from pushMeasureEdit costs its bytes plus 360.
TEST(BarCommits, CostsOfMultiBarAndPushedSteps)
{
    EditWindow w;
    w.open(fourBars());
    std::map<std::pair<int, int>, tavlo::MeasureChange> changes;
    std::uint64_t expected = 200;
    for (int bar : {0, 1}) {
        tavlo::MeasureChange change = tavlo::editing::makeMeasureChange(w.score(), 0, withFret(w.measure(0, bar), 0, 9));
        // The bytes are read before the change is moved into the map on the next line, as a
        // moved-from change no longer has its contents.
        expected += change.bytes(w.score(), 0, bar) + 248;
        changes.emplace(std::pair{0, bar}, std::move(change));
    }
    w.cursor({0, 0, 0, 1, 1});
    // Two bars change but one preview is expected: the audition belongs to the cursor beat, not to
    // each edited bar.
    const int previews = previewCount(w);
    w.window->commitMeasures("Two bars", std::move(changes), {0, 1, 0, 2, 1});
    EXPECT_EQ(w.lastCost(), expected);
    EXPECT_EQ(previewCount(w), previews + 1) << "the cursor beat is auditioned";
    w.window->undoOrRedo(false);
    EXPECT_TRUE(same(w.window->cursorSelection(), {0, 0, 0, 1, 1}));
    // Beat 0 of bar 0 had fret 0 before the commit set it to 9, so a single undo has put back the
    // whole step.
    EXPECT_EQ(w.measure(0, 0).at("voices")[0].at("beats")[0].at("notes")[0].at("value"), 0);

    // pushMeasureEdit makes a step even for an equal record.
    const Json same = w.measure(0, 2);
    // From here on the local record named same hides the cursor comparison function of that name,
    // so cursors can't be compared with it further down in this test.
    const std::uint64_t bytes = tavlo::editing::makeMeasureChange(w.score(), 0, same).bytes(w.score(), 0, 2);
    w.window->pushMeasureEdit("Same", 0, 2, same, [](bool) {}, true);
    // The two-bar step was undone but still on the stack. Pushing drops it, so the count is 1 and
    // not 2, and the index is 1 because the new step has been applied.
    EXPECT_EQ(w.window->session.undoStack().count(), 1) << "the undone step was dropped";
    EXPECT_EQ(w.window->session.undoStack().index(), 1);
    EXPECT_EQ(w.lastCost(), bytes + 360);
}

// badDuration says that the beats don't fill the bar exactly. editedBadDuration is a separate
// mark, set when an edit overfills the bar under the cursor, kept while the cursor stays in that
// bar and cleared when it leaves.
TEST(BarCommits, EditMarkOfAnOverfullBarUnderTheCursor)
{
    EditWindow w;
    w.open(fourBars());
    w.cursor({0, 1, 0, 0, 1});
    Json overfull = w.measure(0, 1);
    // A fifth quarter makes 5 * 960 = 4800 ticks in a bar that has room for 3840.
    overfull["voices"][0]["beats"].push_back(beat(duration(4), 1, {note(2, 3)}));
    // 4800 here is the start tick of bar 1, 960 + 3840, and not the length of the beats. The
    // record is still outside the score, so its beats have to be given their starts by hand.
    tavlo::editing::assignBeatStarts(overfull, 4800);
    w.window->commitSingleMeasure("Add", 0, 1, overfull, {0, 1, 0, 0, 1}, false);
    const tavlo::Bar& bar = w.score().tracks[0].bars[1];
    EXPECT_TRUE(bar.badDuration);
    EXPECT_TRUE(bar.editedBadDuration);
    Json more = overfull;
    more["voices"][0]["beats"].push_back(beat(duration(8), 2));
    tavlo::editing::assignBeatStarts(more, 4800);
    // The bar is already bad before this edit, now growing to 5280 ticks. The mark must come from
    // the earlier edit, because the change no longer turns a complete bar into an overfull one.
    w.window->commitSingleMeasure("Add", 0, 1, more, {0, 1, 0, 0, 1}, false);
    EXPECT_TRUE(w.score().tracks[0].bars[1].editedBadDuration) << "a second edit keeps the mark";
    w.window->undoOrRedo(false);
    // The first undo goes back to five quarters, still overfull, and only the second to the
    // complete bar. Both flags have to go with it.
    w.window->undoOrRedo(false);
    EXPECT_FALSE(w.score().tracks[0].bars[1].badDuration);
    EXPECT_FALSE(w.score().tracks[0].bars[1].editedBadDuration);

    // An overfull edit away from the cursor bar is not marked.
    w.cursor({0, 0, 0, 0, 1});
    // The same overfull record as before, but the cursor is in bar 0 both before and after the
    // commit.
    w.window->commitSingleMeasure("Add", 0, 1, overfull, {0, 0, 0, 0, 1}, false);
    EXPECT_FALSE(w.score().tracks[0].bars[1].editedBadDuration);

    // The mark lasts while the cursor stays in its bar and goes when it leaves.
    w.window->undoOrRedo(false);
    w.cursor({0, 1, 0, 0, 1});
    // cursor() moves the page's cursor directly, so the window has to be told. Its idea of the
    // cursor bar decides when the mark is dropped.
    w.window->cursorChanged(false);
    w.window->commitSingleMeasure("Add", 0, 1, overfull, {0, 1, 0, 0, 1}, false);
    ASSERT_TRUE(w.score().tracks[0].bars[1].editedBadDuration);
    w.window->scorePage->setCursor({0, 1, 0, 1, 1});
    w.window->cursorChanged(false);
    EXPECT_TRUE(w.score().tracks[0].bars[1].editedBadDuration) << "another beat of the same bar";
    w.window->moveCursorToBar(2);
    EXPECT_FALSE(w.score().tracks[0].bars[1].editedBadDuration);
}

// An undo has two ways to be heard. When stopped it auditions the cursor beat; while playing it
// must not sound a beat over the music and instead starts a short timer, after which the running
// sequence is rebuilt.
TEST(BarCommits, UndoWhilePlayingResequencesInsteadOfAuditioning)
{
    EditWindow w;
    w.open(fourBars());
    w.window->pushMeasureEdit("Fret", 0, 1, withFret(w.measure(0, 1), 0, 3), [](bool) {}, true);
    const int previews = previewCount(w);
    // Makes sure that an edit does audition when stopped. Otherwise the unchanged count after the
    // undo would prove nothing.
    EXPECT_GE(previews, 1);
    w.window->transport.setPlaying(true);
    // Clears a rebuild that may already be pending, so that an active timer after the undo can
    // only come from the undo.
    tavlo::midi::testing::TransportProbe::cancelSeamlessResequence(w.window->transport);
    w.window->undoOrRedo(false);
    EXPECT_TRUE(w.window->transport.seamlessResequenceTimer().isActive());
    EXPECT_EQ(w.window->transport.seamlessResequenceTimer().interval(), 35);
    EXPECT_EQ(previewCount(w), previews) << "nothing auditioned while playing";
    w.window->transport.setPlaying(false);
}

// commitDocument compares the given document with the current one and picks the cheapest step:
// none when they are equal, an in-place bar swap when the change lies inside one measure, and
// otherwise a whole-document step that installs a new Score.
TEST(DocumentCommit, RoutesToNothingBarSwapsOrAPatchStep)
{
    EditWindow w;
    w.open(fourBars());
    tavlo::Score* pointer = w.window->session.score().get();
    const Cursor after{0, 1, 0, 1, 1};

    w.window->commitDocument("Same", w.score().document, after, -1);
    EXPECT_EQ(w.window->session.undoStack().count(), 0);
    EXPECT_FALSE(w.window->isWindowModified());

    Json fret = w.score().document;
    // A change of fret 5 to 8 in bar 1. The caller hands over a whole document, yet the commit has
    // to find the one changed measure by itself.
    measureOf(fret, 0, 1) = withFret(measureOf(fret, 0, 1), 0, 8);
    w.window->commitDocument("Fret", fret, after, -1);
    EXPECT_EQ(w.window->session.undoStack().count(), 1);
    EXPECT_EQ(w.window->session.score().get(), pointer) << "a change inside one measure is a bar swap";
    EXPECT_EQ(w.score().document, fret);
    EXPECT_TRUE(w.window->isWindowModified());

    // A measure and the title: one whole-document step.
    const Json old = w.score().document;
    Json both = old;
    // The title lies outside the measures, so bar swaps can't express this edit and it takes the
    // whole-document path.
    both["song"]["title"] = "Renamed";
    measureOf(both, 0, 0) = withFret(measureOf(both, 0, 0), 3, 12);
    // The step is charged for both patches, old to new and new to old, plus a fixed 192. They must
    // be computed before the commit, from the saved copy of the old document.
    const std::uint64_t cost = tavlo::editing::jsonByteSize(Json::diff(old, both))
                               + tavlo::editing::jsonByteSize(Json::diff(both, old)) + 192;
    const Cursor before{0, 2, 0, 0, 2};
    // Moved to a place that no earlier step used, so the undo can be seen to restore the cursor
    // from just before this commit and not one left by the fret step.
    w.cursor(before);
    w.window->commitDocument("Both", both, after, -1);
    EXPECT_EQ(w.lastCost(), cost);
    EXPECT_NE(w.window->session.score().get(), pointer);
    EXPECT_EQ(w.score().document, both);
    EXPECT_EQ(w.score().title, "Renamed");
    w.window->undoOrRedo(false);
    EXPECT_EQ(w.score().document, old);
    EXPECT_TRUE(same(w.window->cursorSelection(), before));
    w.window->undoOrRedo(true);
    EXPECT_EQ(w.score().document, both);
    EXPECT_TRUE(same(w.window->cursorSelection(), after));
}

// A sparse document holds only some bars of a track. Committing one must change those bars and
// leave the rest alone, so bars it doesn't hold are not taken as deleted. A document that can't be
// applied has to leave score and history as they were.
TEST(DocumentCommit, SparseDocumentsAndRefusals)
{
    EditWindow w;
    w.open(fourBars(2));
    w.cursor({0, 0, 0, 0, 1});
    w.window->scorePage->setSelectionActive(true);
    { ScorePage::Selection range = w.window->scorePage->selection(); range.anchorBar = 1; range.endBar = 0; w.window->scorePage->setSelection(range); }
    Json sparse = w.window->localMeasuresDocument();
    // The selection runs backwards, from anchor bar 1 to end bar 0, and still gives both bars.
    EXPECT_EQ(sparse.at("song").at("tracks")[0].at("measures").size(), 2u);
    EXPECT_EQ(sparse.at("song").at("tracks")[0].at("name"), "Guitar");
    w.window->scorePage->setSelectionActive(false);
    // An unedited extract equals the score in the bars it holds, so no step is made although it
    // lacks bars 2 and 3.
    w.window->commitDocument("Nothing", sparse, {0, 0, 0, 0, 1}, -1);
    EXPECT_EQ(w.window->session.undoStack().count(), 0);

    tavlo::Score* pointer = w.window->session.score().get();
    // Beat 1 of bar 1 goes from fret 5 to 4. Only one of the two bars in the extract differs, so
    // this ends as a bar swap and the Score object stays the same.
    measureOf(sparse, 0, 1) = withFret(measureOf(sparse, 0, 1), 1, 4);
    const Json expected = measureOf(sparse, 0, 1);
    w.window->commitDocument("One", sparse, {0, 1, 0, 0, 1}, -1);
    EXPECT_EQ(w.window->session.undoStack().count(), 1);
    EXPECT_EQ(w.window->session.score().get(), pointer);
    EXPECT_EQ(w.measure(0, 1), expected);

    // The state that each refused commit below has to leave behind.
    const Json document = w.score().document;
    struct Refusal {
        const char* what;
        Json commit;
        Cursor after;
        bool outOfRange;  // else a runtime_error of the reader
    };
    // Bar 7 does not exist in a score with bars 0 to 3. The second use of this map also names
    // track 5 of two.
    std::map<int, Json> farBar;
    farBar[7] = measureOf(sparse, 0, 1);
    Json removed = document;
    // Only track 1 loses its last measure. The headers and track 0 still have four, so the counts
    // no longer agree.
    tavlo::trackRecord(removed, 1)["measures"].erase(3);
    Json added = document;
    // The opposite case: track 0 gets a fifth measure with no header to go with it.
    tavlo::trackRecord(added, 0)["measures"].push_back(measureOf(added, 0, 3));
    const Refusal refusals[] = {
        {"a sparse bar beyond the track", tavlo::editing::sparseTrackDocument(0, farBar), {0, 0, 0, 0, 1}, true},
        {"a sparse track beyond the score", tavlo::editing::sparseTrackDocument(5, farBar), {5, 0, 0, 0, 1}, true},
        {"a removed measure", removed, {0, 0, 0, 0, 1}, false},
        {"an added measure", added, {0, 0, 0, 0, 1}, false},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.what);
        if (r.outOfRange) {
            EXPECT_THROW(w.window->commitDocument("Bad", r.commit, r.after, -1), std::out_of_range);
        } else {
            // Caught by hand because the message matters too, and EXPECT_THROW checks just the
            // type. A std::out_of_range would not be caught here, as it is a logic_error, and
            // would fail the test.
            try {
                w.window->commitDocument("Bad", r.commit, r.after, -1);
                ADD_FAILURE() << "no error";
            } catch (const std::runtime_error& error) {
                EXPECT_STREQ(error.what(), "Inconsistent bar count");
            }
        }
        // Checked after each case, so a commit that wrote part of its change before throwing is
        // caught at the case that did it.
        EXPECT_EQ(w.score().document, document);
        EXPECT_EQ(w.window->session.undoStack().count(), 1);
    }

    // The drum-pattern file keeps exactly one drum track.
    Json drums = documentWith(1);
    tavlo::trackRecord(drums, 0)["isPercussionTrack"] = true;
    w.open(drums);
    // The flag is set on the session directly, which applies the rule for the drum-pattern file
    // without a real file being opened.
    w.window->session.setDrumPatternFile(true);
    Json second = w.score().document;
    // The second track is a copy of the first and so also a drum track. The commit is refused for
    // the number of tracks, not for their kind.
    tavlo::test::songTracks(second).push_back(tavlo::trackRecord(second, 0));
    try {
        w.window->commitDocument("Track", second, {0, 0, 0, 0, 1}, -1);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Drum Patterns.gp5 must contain exactly one drum track with at least one bar. "
                                   "Keep other tracks in a separate score.");
    }
    EXPECT_EQ(w.score().tracks.size(), 1u);
    EXPECT_EQ(w.window->session.undoStack().count(), 0);
}

// A loop is stored in ticks, so a bar inserted before it would leave it on the wrong music. The
// commit has to move it by the inserted length, and undo and redo have to move it back and forth.
TEST(DocumentCommit, LoopFollowsItsBarsThroughInsertAndUndo)
{
    EditWindow w;
    w.open(fourBars());
    auto* loopAction = new QAction(w.window.get());
    loopAction->setCheckable(true);
    // Registered under the name that the window looks up, so the test can see that the loop switch
    // stays checked through the edits.
    w.window->actionRegistry.add(QStringLiteral("Transport_Loop"), loopAction);
    tavlo::midi::testing::TransportProbe::loop(w.window->transport).enabled = true;
    tavlo::midi::testing::TransportProbe::loop(w.window->transport).startTick = 4800;
    // From 4800 to 12480 the loop covers bars 1 and 2, that is two bars of 3840 ticks.
    tavlo::midi::testing::TransportProbe::loop(w.window->transport).endTick = 12480;
    loopAction->setChecked(true);

    // Insert an empty bar at 0.
    Json inserted = w.score().document;
    Json& song = inserted["song"];
    // The header array and the track's measures have to grow together, or the reader refuses the
    // document for its bar count.
    song["measureHeaders"].insert(song["measureHeaders"].begin(), song["measureHeaders"][0]);
    Json& measures = song["tracks"][0]["measures"];
    measures.insert(measures.begin(), tavlo::measureRecord(documentWith(1), 0, 0));
    // The inserted header is a copy of bar 0's and the later bars still have their old places, so
    // the start ticks of the whole song have to be worked out again.
    tavlo::editing::rebuildTimeline(inserted);
    // The last argument is the position of the new bar, here 0. Commits that insert nothing pass
    // -1.
    w.window->commitDocument("Insert bar", inserted, {0, 0, 0, 0, 1}, 0);
    EXPECT_EQ(w.score().barCount, 5);
    // Moved by one bar: 4800 + 3840 = 8640, and the end 12480 + 3840 = 16320. The page's loop
    // marks must move too, or the drawn loop would differ from the one that plays.
    EXPECT_EQ(w.window->transport.loop().startTick, 8640);
    EXPECT_EQ(w.window->transport.loop().endTick, 16320);
    EXPECT_EQ(w.window->scorePage->loopMarks().loopStartTick, 8640);

    w.window->undoOrRedo(false);
    EXPECT_EQ(w.window->transport.loop().startTick, 4800);
    EXPECT_EQ(w.window->transport.loop().endTick, 12480);
    EXPECT_TRUE(loopAction->isChecked());
    w.window->undoOrRedo(true);
    EXPECT_EQ(w.window->transport.loop().startTick, 8640);

    // The user moves the loop to bars 3..4 (of five): undo re-derives it.
    tavlo::midi::testing::TransportProbe::loop(w.window->transport).startTick = 12480;
    tavlo::midi::testing::TransportProbe::loop(w.window->transport).endTick = 20160;
    // The revision shows that the loop has changed since the step was made. Undo then can't put
    // back the saved 4800 to 12480 and instead moves the present loop by the removed bar: 12480 -
    // 3840 = 8640 and 20160 - 3840 = 16320.
    ++tavlo::midi::testing::TransportProbe::loop(w.window->transport).revision;
    w.window->undoOrRedo(false);
    EXPECT_EQ(w.window->transport.loop().startTick, 8640);
    EXPECT_EQ(w.window->transport.loop().endTick, 16320);
    EXPECT_TRUE(w.window->transport.loop().enabled);
}

TEST(BarCommits, InsertingABarWaitsForALoadOrASave)
{
    // A save's task walks the header and measure arrays and a load replaces
    // the score: inserting a bar, whoever asks, moves neither meanwhile.
    EditWindow w;
    w.open(fourBars());
    const Json& song = w.score().document["song"];
    // References to the arrays inside the live document, not copies. Their addresses and capacity
    // show whether the storage was moved or grown, which an unchanged bar count alone would not
    // show.
    const auto& headers = song["measureHeaders"].get_ref<const Json::array_t&>();
    const auto& measures = song["tracks"][0]["measures"].get_ref<const Json::array_t&>();
    const Json* headersBefore = headers.data();
    const Json* measuresBefore = measures.data();
    const auto capacityBefore = headers.capacity();
    for (const bool saving : {true, false}) {
        SCOPED_TRACE(saving ? "saving" : "loading");
        // Exactly one of the two flags is on in each pass, so each has to block the insert by
        // itself.
        saving ? w.window->session.setSaving(true) : w.window->session.setLoading(true);
        // Position 4 is just past the last of the four bars.
        w.window->commitInsertBar(QStringLiteral("Insert a Bar"), 4, 3, {0, 4, 0, 0, 1}, std::nullopt);
        saving ? w.window->session.setSaving(false) : w.window->session.setLoading(false);
        EXPECT_EQ(w.score().barCount, 4);
        EXPECT_EQ(w.window->session.undoStack().count(), 0);
        EXPECT_EQ(headers.data(), headersBefore);
        EXPECT_EQ(headers.capacity(), capacityBefore);
        EXPECT_EQ(measures.data(), measuresBefore);
    }
    // With neither running the bar is inserted.
    w.window->commitInsertBar(QStringLiteral("Insert a Bar"), 4, 3, {0, 4, 0, 0, 1}, std::nullopt);
    // The same call now works, so the refusals above came from the flags and not from the
    // arguments. The insert may move the arrays, so the saved pointers are of no more use.
    EXPECT_EQ(w.score().barCount, 5);
}

// Installing a score has to rebuild everything that shows tracks or bars and drop what belonged to
// the last one. The test first leaves traces of an old score, namely an undo step, a loop and a
// status message, and then checks that none survives.
TEST(InstallScore, MixerOverviewAndResetState)
{
    EditWindow w;
    EXPECT_EQ(w.window->trackMixer->rowCount(), 1);
    EXPECT_EQ(w.window->trackMixer->item(0, 1)->text(), "Guitar");

    Json three = documentWith(3, 3);
    tavlo::trackRecord(three, 1)["isSolo"] = true;
    // Starts from the parser's default marker, so the record has the fields that a parsed marker
    // would have and just the title is set.
    Json marker = tavlo::gp::parsedModelDefaults().at("Marker");
    marker["title"] = "Chorus";
    three["song"]["measureHeaders"][1]["marker"] = marker;
    auto* combo = new QComboBox(w.window.get());
    // The combo box is swapped for one made here and is a child of the window, which deletes it.
    w.window->trackCombo = combo;
    w.window->session.undoStack().push(new ScoreEditCommand("old", [](bool) {}, 0));
    tavlo::midi::testing::TransportProbe::loop(w.window->transport).enabled = true;
    // Stopped so that an active timer after the install shows that the install started it.
    w.window->scorePaneFitTimer.stop();
    w.window->statusBar()->showMessage(QStringLiteral("Message of the last score"));
    w.open(three);

    QTableWidget* mixer = w.window->trackMixer;
    ASSERT_EQ(mixer->rowCount(), 3);
    EXPECT_EQ(mixer->columnCount(), 10);
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        const QString name = row == 0 ? QStringLiteral("Guitar") : QStringLiteral("Guitar %1").arg(row + 1);
        // The live cells (the replaced ones are deleted later).
        ASSERT_TRUE(mixer->cellWidget(row, 2) && mixer->cellWidget(row, 3));
        auto* solo = mixer->cellWidget(row, 2)->findChild<QToolButton*>(QStringLiteral("TrackSolo_%1").arg(row));
        auto* mute = mixer->cellWidget(row, 3)->findChild<QToolButton*>(QStringLiteral("TrackMute_%1").arg(row));
        ASSERT_NE(solo, nullptr);
        ASSERT_NE(mute, nullptr);
        // Installing re-applies the panel size (normal: 24-pixel rows, 18-pixel
        // toggles in the panel font).
        EXPECT_EQ(solo->size(), QSize(18, 18));
        EXPECT_EQ(mute->size(), QSize(18, 18));
        EXPECT_EQ(mixer->rowHeight(row), 24);
        EXPECT_EQ(solo->font().pointSizeF(), mixer->font().pointSizeF());
        EXPECT_EQ(solo->text(), "S");
        EXPECT_EQ(mute->text(), "M");
        EXPECT_EQ(solo->toolTip(), "Solo " + name);
        EXPECT_EQ(mute->toolTip(), "Mute " + name);
        // Only track 1 was made solo in the document, so the button states have to come from the
        // record and not from a default.
        EXPECT_EQ(solo->isChecked(), row == 1);
        EXPECT_TRUE(solo->font().bold());
        // Rows count from 0 but are shown from 1: row 1 reads "2 - Guitar 2" in the combo box.
        EXPECT_EQ(combo->itemText(row), QStringLiteral("%1 - %2").arg(row + 1).arg(name));
        EXPECT_EQ(mixer->item(row, 0)->text(), QString::number(row + 1));
        // The instrument cell names the program from the port's patch set.
        EXPECT_EQ(mixer->item(row, 7)->text(), w.window->patchCatalogue->entries.front().programNames.value(30));
        EXPECT_EQ(mixer->item(row, 7)->data(Qt::UserRole + 30).toInt(), 30);
    }
    TrackOverview* overview = w.window->trackOverview;
    EXPECT_EQ(overview->rowCount(), 3);
    ASSERT_EQ(overview->columnCount(), 3);
    for (int bar = 0; bar < 3; ++bar) {
        EXPECT_EQ(overview->horizontalHeaderItem(bar)->text(), QString::number(bar + 1));
        EXPECT_EQ(overview->columnWidth(bar), 24);
    }
    EXPECT_EQ(overview->horizontalHeaderItem(1)->toolTip(), "Chorus");
    EXPECT_TRUE(overview->horizontalHeaderItem(0)->toolTip().isEmpty());
    // The window went from one track to three, and a changed track count asks for a new fit of the
    // panes.
    EXPECT_TRUE(w.window->scorePaneFitTimer.isActive());

    // Reset state.
    EXPECT_EQ(w.window->session.undoStack().count(), 0);
    // A clean index of 0 on an empty stack means that the fresh score counts as unmodified.
    EXPECT_EQ(w.window->session.undoStack().cleanIndex(), 0);
    EXPECT_FALSE(w.window->actionRegistry.action(QStringLiteral("Edit_Undo"))->isEnabled());
    EXPECT_TRUE(same(w.window->cursorSelection(), {0, 0, 0, 0, 1}));
    EXPECT_FALSE(w.window->transport.loop().enabled);
    EXPECT_TRUE(w.window->statusBar()->currentMessage().isEmpty());

    // Clicking S runs the solo command of its row.
    w.window->findChild<QToolButton*>(QStringLiteral("TrackSolo_2"))->click();
    EXPECT_EQ(w.window->session.undoStack().count(), 1);
    EXPECT_EQ(tavlo::trackRecord(w.score().document, 2)["isSolo"], true);

    // replaceScore re-fits the panes only when the track count changes.
    w.window->scorePaneFitTimer.stop();
    // A copy of the same score still has three tracks, so the pane sizes are left alone. The next
    // one has a single track and starts the timer.
    w.window->replaceScore(std::make_shared<tavlo::Score>(w.score()), {0, 0, 0, 0, 1});
    EXPECT_FALSE(w.window->scorePaneFitTimer.isActive());
    w.window->replaceScore(std::make_shared<tavlo::Score>(tavlo::Reader::fromDocument(documentWith(3))),
                           {0, 0, 0, 0, 1});
    EXPECT_TRUE(w.window->scorePaneFitTimer.isActive());
}

// In the multitrack view the track table's first column holds one include
// button per track after every install: an open, a new score, an undo.
TEST(InstallScore, MultitrackButtonsSurviveEveryInstall)
{
    EditWindow w;
    w.open(documentWith(2, 2));
    w.window->setMultitrack(true, false);
    QTableWidget* mixer = w.window->trackMixer;
    // Reads the first column afresh on each call, because an install replaces its widgets and a
    // kept button pointer would go stale. A cell without an include button reads "none".
    auto buttons = [&] {
        QStringList states;
        for (int row = 0; row < mixer->rowCount(); ++row) {
            auto* button = qobject_cast<TrackVisibilityButton*>(mixer->cellWidget(row, 0));
            states << (!button ? QStringLiteral("none")
                               : button->objectName() + (button->isChecked() ? QStringLiteral(" on") : QStringLiteral(" off")));
        }
        return states.join(QLatin1Char('|'));
    };
    ASSERT_EQ(buttons(), "MultitrackTrack_0 on|MultitrackTrack_1 on");
    // The user leaves track 2 out.
    qobject_cast<TrackVisibilityButton*>(mixer->cellWidget(1, 0))->click();
    ASSERT_EQ(buttons(), "MultitrackTrack_0 on|MultitrackTrack_1 off");
    // The hidden set counts tracks from 0, so the second button leaves 1 in it.
    ASSERT_EQ(w.window->scorePage->hiddenTrackSet(), std::set<int>{1});

    // A rebuilt score keeps the excluded track; an opened one shows them all.
    w.window->replaceScore(std::make_shared<tavlo::Score>(tavlo::Reader::fromDocument(documentWith(2, 2))),
                           {0, 0, 0, 0, 1});
    EXPECT_EQ(buttons(), "MultitrackTrack_0 on|MultitrackTrack_1 off");
    // Every button is on, including the second one that was off before: exclusions belong to the
    // score that was open.
    w.open(documentWith(2, 3));
    EXPECT_EQ(buttons(), "MultitrackTrack_0 on|MultitrackTrack_1 on|MultitrackTrack_2 on");
    w.window->newScore();
    EXPECT_EQ(buttons(), "MultitrackTrack_0 on");

    // Outside the multitrack view the column shows the row numbers.
    w.window->setMultitrack(false, false);
    w.open(documentWith(2, 2));
    EXPECT_EQ(buttons(), "none|none");
    EXPECT_EQ(mixer->item(1, 0)->text(), "2");
}

// replaceScore is given a cursor that may not fit the new score and has to bring it into range. It
// also has to leave playback running and carry the edit mark of the cursor bar over to the new
// typed bar, as the old Score object goes away.
TEST(InstallScore, ReplaceClampsTheCursorAndKeepsPlaying)
{
    EditWindow w;
    w.open(fourBars());
    w.cursor({0, 1, 0, 4, 1});
    Json shorter = w.score().document;
    // The higher index goes first. After erasing beat 2 there would be no beat 3 left to erase.
    // Two quarters remain.
    beatsOf(shorter, 0, 1).erase(3);
    beatsOf(shorter, 0, 1).erase(2);
    w.window->replaceScore(std::make_shared<tavlo::Score>(tavlo::Reader::fromDocument(shorter)), {0, 1, 0, 4, 9});
    // Beat 4 is cut to 2. One past the last beat is allowed, since that is where the next beat is
    // entered. String 9 is cut to 6 in the same way.
    EXPECT_EQ(w.window->scorePage->editCursor().beat, 2) << "just after the last beat";
    EXPECT_EQ(w.window->scorePage->editCursor().string, 6);
    // While playing the cursor follows the playhead; playback goes on.
    auto* play = new QAction(w.window.get());
    w.window->actionRegistry.add(QStringLiteral("Transport_Play"), play);
    w.window->transport.setPlaying(true);
    w.window->replaceScore(std::make_shared<tavlo::Score>(tavlo::Reader::fromDocument(shorter)), {0, 1, 0, 4, 9});
    EXPECT_TRUE(w.window->transport.isPlaying());
    EXPECT_TRUE(w.window->transport.seamlessResequenceTimer().isActive());
    const QImage expected = QIcon(tavlo::assetsDirectory() + QStringLiteral("icons/Sound_Stop.png")).pixmap(16).toImage();
    // Icons have no useful comparison of their own, so both are drawn at 16 pixels and compared as
    // images. The stop picture shows that the button still offers to stop.
    EXPECT_EQ(play->icon().pixmap(16).toImage(), expected);
    w.window->transport.setPlaying(false);

    // The edit mark of the cursor bar carries over to the rebuilt bar: the
    // old bar (two quarters) is short and marked, the new one overfull.
    Json overfull = w.score().document;
    // Two quarters and two whole notes make 1920 + 2 * 3840 = 9600 ticks in a bar of 3840.
    beatsOf(overfull, 0, 1).push_back(beat(duration(1), 1, {note(1, 1)}));
    beatsOf(overfull, 0, 1).push_back(beat(duration(1), 1, {note(1, 1)}));
    tavlo::editing::rebuildTimeline(overfull);
    w.cursor({0, 1, 0, 0, 1});
    // The mark is set by hand on the typed bar, as it is not part of the document that the next
    // score is read from. If it shows up afterwards, replaceScore carried it over.
    w.window->session.score()->tracks[0].bars[1].editedBadDuration = true;
    w.window->replaceScore(std::make_shared<tavlo::Score>(tavlo::Reader::fromDocument(overfull)), {0, 1, 0, 0, 1});
    EXPECT_TRUE(w.score().tracks[0].bars[1].editedBadDuration);
    // The same replacement with the old mark off. An already bad bar that stays bad must not gain
    // a mark.
    w.window->session.score()->tracks[0].bars[1].editedBadDuration = false;
    w.window->replaceScore(std::make_shared<tavlo::Score>(tavlo::Reader::fromDocument(overfull)), {0, 1, 0, 0, 1});
    EXPECT_FALSE(w.score().tracks[0].bars[1].editedBadDuration) << "both bad: the old mark";
    w.window->replaceScore(std::make_shared<tavlo::Score>(tavlo::Reader::fromDocument(fourBars())), {0, 1, 0, 0, 1});
    EXPECT_FALSE(w.score().tracks[0].bars[1].editedBadDuration) << "a complete bar is never marked";
    // Only an overfull bar replacing a complete one is marked.
    w.window->replaceScore(std::make_shared<tavlo::Score>(tavlo::Reader::fromDocument(overfull)), {0, 1, 0, 0, 1});
    EXPECT_TRUE(w.score().tracks[0].bars[1].editedBadDuration);
}

// Bar headers are shared by the whole song, so one header commit has to reach the typed bars of
// every track as well as the overview. The starting tempo goes through a similar commit that also
// skips equal values and refuses bad ones.
TEST(SongCommands, HeadersAndTempo)
{
    EditWindow w;
    w.open(fourBars(2));
    const Json headers = w.score().document["song"]["measureHeaders"];
    // Both headers equal the ones in the score, so there is nothing to store and no step is made.
    w.window->commitHeaders("Same", {{0, headers[0]}, {2, headers[2]}});
    EXPECT_EQ(w.window->session.undoStack().count(), 0);

    Json marked = headers[1];
    Json marker = tavlo::gp::parsedModelDefaults().at("Marker");
    marker["title"] = "Bridge";
    marked["marker"] = marker;
    marked["hasDoubleBar"] = true;
    w.window->commitHeaders("Marker", {{1, marked}});
    for (const tavlo::Track& track : w.score().tracks) {
        EXPECT_TRUE(track.bars[1].hasMarker);
        EXPECT_EQ(track.bars[1].marker, "Bridge");
        EXPECT_TRUE(track.bars[1].hasDoubleBar);
    }
    EXPECT_EQ(w.window->trackOverview->horizontalHeaderItem(1)->toolTip(), "Bridge");
    Json cleared = marked;
    // A null marker means no marker. The typed bars have to drop both the flag and the old title.
    cleared["marker"] = nullptr;
    w.window->commitHeaders("Delete section marker", {{1, cleared}});
    for (const tavlo::Track& track : w.score().tracks) {
        EXPECT_FALSE(track.bars[1].hasMarker);
        EXPECT_EQ(track.bars[1].marker, "");
    }
    EXPECT_TRUE(w.window->trackOverview->horizontalHeaderItem(1)->toolTip().isEmpty());
    w.window->undoOrRedo(false);
    EXPECT_EQ(w.score().tracks[1].bars[1].marker, "Bridge");

    // A header of the wrong kind is refused before anything is written.
    const Json document = w.score().document;
    // The index and not the count, because the undone deletion is still on the stack: the count is
    // 2 and the index 1.
    const int steps = w.window->session.undoStack().index();
    Json bad = headers[3];
    bad["hasDoubleBar"] = "yes";
    Json good = headers[2];
    // A valid change to bar 2 is sent together with the bad header of bar 3. If the headers were
    // written one by one, bar 2 would already be a repeat start when bar 3 throws, so all of them
    // have to be checked first.
    good["isRepeatOpen"] = true;
    try {
        w.window->commitHeaders("Double bar line", {{2, good}, {3, bad}});
        ADD_FAILURE() << "no error";
    } catch (const std::exception& error) {
        // Searched for inside the message, because the JSON library puts its own prefix before
        // this text.
        EXPECT_NE(std::string(error.what()).find("type must be boolean, but is string"), std::string::npos);
    }
    EXPECT_EQ(w.score().document, document);
    EXPECT_FALSE(w.score().tracks[0].bars[2].isRepeatOpen);
    EXPECT_EQ(w.window->session.undoStack().index(), steps);

    // Tempo.
    Json current = Json::object();
    for (const char* key : {"tempo", "tempoName", "hideTempo"})
        current[key] = w.score().document["song"][key];
    // The three tempo fields are compared as a group, and with no difference the undone step stays
    // on the stack.
    w.window->commitStartingTempo(current);
    EXPECT_EQ(w.window->session.undoStack().index(), steps);
    Json faster = current;
    faster["tempo"] = 96;
    w.window->commitStartingTempo(faster);
    EXPECT_EQ(w.window->session.undoStack().index(), steps + 1);
    // Commands count from 0, so the new step sits where the index stood before, in the place of
    // the dropped deletion.
    EXPECT_EQ(w.window->session.undoStack().command(steps)->text(), "Tempo");
    EXPECT_EQ(w.score().tempo, 96);
    EXPECT_EQ(w.score().document["song"]["tempo"], 96);
    w.window->undoOrRedo(false);
    EXPECT_EQ(w.score().tempo, 120);
    Json zero = current;
    zero["tempo"] = 0;
    // A tempo of 0 is refused with an exception.
    EXPECT_THROW(w.window->commitStartingTempo(zero), std::runtime_error);
}

// The solo button, the track record and the undo stack have to stay in step. A click goes from
// button to record, while undo goes from record back to button and must not be taken for another
// click.
TEST(SongCommands, SoloStepsTitleMarkAndRefusedClicks)
{
    EditWindow w;
    w.open(fourBars());
    auto* solo = w.window->findChild<QToolButton*>(QStringLiteral("TrackSolo_0"));
    ASSERT_NE(solo, nullptr);
    EXPECT_FALSE(w.window->isWindowModified());
    // Qt replaces "[*]" in a window title with its modified sign, and without that placeholder
    // setWindowModified has nothing to show.
    EXPECT_TRUE(w.window->windowTitle().endsWith("[*]"));

    solo->click();
    ASSERT_EQ(w.window->session.undoStack().count(), 1);
    EXPECT_EQ(w.window->session.undoStack().command(0)->text(), "Solo track");
    EXPECT_EQ(w.lastCost(), 32872u);
    EXPECT_TRUE(w.window->isWindowModified());
    solo->click();
    // Switching solo off is a step of its own and is not merged with switching it on, so each can
    // be undone.
    EXPECT_EQ(w.window->session.undoStack().count(), 2);
    EXPECT_FALSE(tavlo::trackRecord(w.score().document, 0)["isSolo"].get<bool>());

    QAction* undo = w.window->actionRegistry.action(QStringLiteral("Edit_Undo"));
    ASSERT_NE(undo, nullptr);
    ASSERT_TRUE(undo->isEnabled());
    undo->trigger();
    EXPECT_TRUE(solo->isChecked());
    undo->trigger();
    EXPECT_FALSE(solo->isChecked());
    EXPECT_FALSE(tavlo::trackRecord(w.score().document, 0)["isSolo"].get<bool>());
    EXPECT_EQ(w.window->session.undoStack().count(), 2) << "restoring the button pushes nothing";
    // The index is back at the clean position, so the window counts as unmodified again without a
    // save.
    EXPECT_FALSE(w.window->isWindowModified());

    // While saving the click is refused and the button shows the document again.
    w.window->session.setSaving(true);
    // Qt flips a checkable button before the handler runs, so a refused command has to set the
    // button back to match the record.
    solo->click();
    w.window->session.setSaving(false);
    EXPECT_FALSE(solo->isChecked());
    // Both steps are undone at this point. A refused click must not push, as that would also drop
    // the steps that can still be redone.
    EXPECT_EQ(w.window->session.undoStack().count(), 2);
    EXPECT_EQ(w.window->session.undoStack().index(), 0);
}

TEST(SongCommands, WholeScoreStepAndAFailingUndo)
{
    EditWindow w;
    w.open(fourBars());
    w.window->session.setCurrentPath(QStringLiteral("/tmp/before.gp5"));
    // Sharing ownership keeps the old score alive, so the test can check that undo returns the
    // very same object and not an equal copy.
    std::shared_ptr<tavlo::Score> old = w.window->session.score();
    w.cursor({0, 1, 0, 1, 3});
    auto imported = std::make_shared<tavlo::Score>(tavlo::Reader::fromDocument(documentWith(2, 2)));
    tavlo::Score* importedPointer = imported.get();
    // Pushing a command runs it, so this line already installs the imported score. The empty path
    // goes with it, which means that the import has no file yet, and the cursor starts at the
    // first beat.
    w.window->session.undoStack().push(w.window->wholeScoreCommand("Import MIDI", imported, QString()));
    EXPECT_EQ(w.window->session.score().get(), importedPointer);
    EXPECT_TRUE(w.window->session.currentPath().isEmpty());
    EXPECT_TRUE(same(w.window->cursorSelection(), {0, 0, 0, 0, 1}));
    w.window->undoOrRedo(false);
    // One undo brings back score, path and cursor together. A path left empty here would separate
    // the old score from its file.
    EXPECT_EQ(w.window->session.score(), old);
    EXPECT_EQ(w.window->session.currentPath(), "/tmp/before.gp5");
    EXPECT_TRUE(same(w.window->cursorSelection(), {0, 1, 0, 1, 3}));
    w.window->undoOrRedo(true);
    EXPECT_EQ(w.window->session.score().get(), importedPointer);

    // A step whose undo throws: a "Menu command" warning, the index stays.
    BoxCloser closer;
    w.window->session.undoStack().push(new ScoreEditCommand(
        "Broken", [](bool redo) {
            // Pushing calls the function with true and succeeds; only the undo throws.
            if (!redo)
                throw std::runtime_error("The patch no longer applies.");
        },
        0));
    const int index = w.window->session.undoStack().index();
    w.window->actionRegistry.action(QStringLiteral("Edit_Undo"))->trigger();
    // The failed undo did not take place, so the index has to stay where it was or the stack would
    // no longer match the score.
    EXPECT_EQ(w.window->session.undoStack().index(), index);
    ASSERT_EQ(closer.titles.size(), 1);
    EXPECT_EQ(closer.titles[0], "Menu command");
    EXPECT_EQ(closer.texts[0], "The patch no longer applies.");
    // Plain text, so an error message that contains markup characters is shown as it is.
    EXPECT_EQ(closer.formats[0], Qt::PlainText);
}

TEST(UndoMemoryLabel, FollowsTheSettingAndTheHistory)
{
    {
        EditWindow w("[Editor]\nShowUndoMemory=true\n");
        auto* label = w.window->findChild<QLabel*>(QStringLiteral("UndoCacheStatus"));
        ASSERT_NE(label, nullptr);
        // isHidden() tells whether the label itself was hidden. isVisible() would also depend on
        // the window being on screen.
        EXPECT_FALSE(label->isHidden());
        EXPECT_EQ(label->text(), "Undo: 0.0 / 256 MB");
        // 3 * 2^19 is 1,572,864 bytes, or 1.5 times 2^20. The label therefore counts a megabyte as
        // 2^20 bytes, as with 1,000,000 it would read 1.6.
        w.window->session.undoStack().push(new ScoreEditCommand("big", [](bool) {}, 3 * (std::size_t(1) << 19) - 128));
        EXPECT_EQ(label->text(), "Undo: 1.5 / 256 MB");
    }
    EditWindow w("[Editor]\nShowUndoMemory=false\n");
    EXPECT_TRUE(w.window->findChild<QLabel*>(QStringLiteral("UndoCacheStatus"))->isHidden());
}

TEST(CursorHelpers, TickPlaybackBlockAndLoopRange)
{
    EditWindow w;
    Json document = fourBars();
    // Bar 2 becomes a quarter rest, an empty quarter beat and a half note. The rest takes 960
    // ticks, the empty beat none and the half note 1920.
    beatsOf(document, 0, 2).push_back(beat(duration(4), 2));
    beatsOf(document, 0, 2).push_back(beat(duration(4), 0));
    beatsOf(document, 0, 2).push_back(beat(duration(2), 1, {note(1, 1)}));
    tavlo::editing::rebuildTimeline(document);
    w.open(document);
    struct Case {
        Cursor at;
        long tick;
    };
    // Bar 2 starts at 960 + 2 * 3840 = 8640. Beats 1 and 2 both fall on 9600, because the empty
    // beat between them takes no time, and the position after the last beat is 9600 + 1920 =
    // 11520.
    const Case cases[] = {
        {{0, 2, 0, 1, 1}, 8640 + 960},  // a rest counts
        {{0, 2, 0, 2, 1}, 8640 + 960},  // an empty beat does not
        {{0, 2, 0, 3, 1}, 8640 + 960 + 1920},  // past the last beat: its end
        {{0, 3, 0, 0, 1}, 12480},              // an empty voice: the bar start
    };
    for (const Case& c : cases) {
        w.cursor(c.at);
        EXPECT_EQ(w.window->scorePage->cursorTick(), c.tick);
    }
    EXPECT_FALSE(w.window->playbackActive().blocked);
    // A playback tick of 0 or more blocks editing even though the transport is not playing; -1
    // stands for no position.
    w.window->scorePage->testProbes().playbackTick() = 960;
    EXPECT_TRUE(w.window->playbackActive().blocked);
    EXPECT_FALSE(w.window->playbackActive().playing);
    w.window->scorePage->testProbes().playbackTick() = -1;

    tavlo::midi::testing::TransportProbe::loop(w.window->transport).startTick = 960;
    tavlo::midi::testing::TransportProbe::loop(w.window->transport).endTick = 4800;
    // The loop covers exactly bar 0, and its end appears as 4800 - 960 = 3840, counted from the
    // start of that bar. The loop is not switched on here, so the range is taken from its ticks
    // alone.
    EXPECT_EQ(w.window->captureLoopRange(), (tavlo::LoopRange{4, 0, 0, 0, 3840}));
}

// A tied note repeats the note before it, so changing that note can break a tie in a bar that the
// caller didn't pass. commitTrackMeasures has to repair that bar in the same step, so that one
// undo restores both.
TEST(BarCommits, TrackMeasuresBreakTiesInUnchangedBars)
{
    EditWindow w;
    Json document = fourBars();
    // Bar 2 starts with a note tied to bar 1's last fret 5.
    beatsOf(document, 0, 2) = quarters({5, 0, 0, 0});
    // Type 2 is a tied note and type 1 an ordinary one, as the checks at the end show.
    beatsOf(document, 0, 2)[0]["notes"][0]["type"]["value"] = 2;
    tavlo::editing::rebuildTimeline(document);
    w.open(document);

    std::map<int, Json> unchanged{{1, w.measure(0, 1)}, {2, w.measure(0, 2)}};
    w.window->commitTrackMeasures("Nothing", unchanged, {0, 1, 0, 0, 1});
    EXPECT_EQ(w.window->session.undoStack().count(), 0);

    // Only bar 1 is passed. Its last note goes from fret 5 to 7, so the tied fret 5 at the start
    // of bar 2 has nothing left to continue.
    std::map<int, Json> fret{{1, withFret(w.measure(0, 1), 3, 7)}};
    w.window->commitTrackMeasures("Fret", fret, {0, 1, 0, 3, 1});
    ASSERT_EQ(w.window->session.undoStack().count(), 1);
    EXPECT_EQ(w.score().tracks[0].bars[1].beats[3].notes[0].fret, 7);
    EXPECT_EQ(w.score().tracks[0].bars[2].beats[0].notes[0].type, 1) << "the broken tie joined the step";
    w.window->undoOrRedo(false);
    EXPECT_EQ(w.score().tracks[0].bars[2].beats[0].notes[0].type, 2);
    EXPECT_EQ(w.score().tracks[0].bars[1].beats[3].notes[0].fret, 5);
}
