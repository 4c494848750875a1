// The score document: each edit changes the document record and the typed
// score together, tells the views exactly which bars changed (or that the
// score was replaced) in the order they rely on, and undoes to the very
// document it started from.

#include "edit/scoredocument.h"
#include "edit_documents.h"
#include "model/reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using tavlo::Json;
using namespace tavlo::test;
namespace ed = tavlo::editing;

namespace {

// Records what the document asks of the views and what it signals, in one
// list, so that the order is visible.
class Recorder : public ed::EditViews {
public:
    // The lambdas capture this, so a Recorder must stay at one address while it is connected. It
    // is no QObject itself, which is why the connections hang on the context member.
    explicit Recorder(ed::ScoreDocument& document)
    {
        QObject::connect(&document, &ed::ScoreDocument::barReplacing, &context,
                         [this](int track, const tavlo::Bar&, const tavlo::Bar&) {
                             log.push_back("replacing " + std::to_string(track));
                         });
        QObject::connect(&document, &ed::ScoreDocument::barsChanged, &context, [this](const ed::BarKeys& keys) {
            std::string line = "bars";
            // Each pair is a track and a bar, so "0:1 0:2" means bars 1 and 2 of track 0.
            for (const auto& [track, bar] : keys)
                line += " " + std::to_string(track) + ":" + std::to_string(bar);
            log.push_back(line);
        });
        QObject::connect(&document, &ed::ScoreDocument::scoreReplaced, &context,
                         [this] { log.push_back("replaced"); });
    }

    tavlo::Cursor editCursor() const override { return cursor; }
    // A fixed value that comes back in barEdited, where the log shows whether the scroll position
    // was read and handed through.
    int editScrollValue() const override { return 7; }
    void showEditCursor(const tavlo::Cursor& shown) override
    {
        // Storing the cursor makes the recorder act like a real view: the next editCursor call
        // returns what was last shown, which is how undo and redo can be checked for the cursor
        // they bring back.
        cursor = shown;
        log.push_back("cursor " + std::to_string(shown.bar));
    }
    void measuresApplied(const ed::BarKeys&, const tavlo::Cursor&, bool oneBar, bool audition) override
    {
        log.push_back(std::string("applied") + (oneBar ? " one" : "") + (audition ? " audition" : ""));
    }
    void placeCursorOnBar(int, int bar) override { log.push_back("place " + std::to_string(bar)); }
    void barEdited(int, int bar, int scrollValue, bool) override
    {
        log.push_back("edited " + std::to_string(bar) + " scroll " + std::to_string(scrollValue));
    }
    void headerMarkersChanged(const std::map<int, QString>& titles) override
    {
        std::string line = "markers";
        for (const auto& [bar, title] : titles)
            line += " " + std::to_string(bar) + "=" + title.toStdString();
        log.push_back(line);
    }
    void headersApplied(int) override { log.push_back("headers"); }
    void startingTempoApplied() override { log.push_back("tempo"); }
    void trackSwitchApplied(int track, const char* key, bool value) override
    {
        log.push_back(std::string(key) + " " + std::to_string(track) + (value ? " on" : " off"));
    }

    // Empties the log as it returns it, so each expectation covers only what happened since the
    // last call.
    std::vector<std::string> take() { return std::exchange(log, {}); }

    tavlo::Cursor cursor;
    std::vector<std::string> log;
    // Declared last and therefore destroyed first, which ends the connections while the log they
    // write to still exists.
    QObject context;
};

struct Fixture {
    explicit Fixture(int bars, int tracks = 1)
    {
        // Every note gets the number of its bar as its fret. A test can then tell from the fret
        // which bar stands at an index after bars were inserted, removed or put back.
        Json document = documentWith(bars, tracks);
        for (int t = 0; t < tracks; ++t)
            for (int b = 0; b < bars; ++b)
                beatsOf(document, t, b) = quarters({b, b, b, b});
        ed::rebuildTimeline(document);
        score = std::make_shared<tavlo::Score>(tavlo::Reader::fromDocument(std::move(document)));
        // A full copy, taken after the reader is done with the document, so later edits cannot
        // change what the undo results are compared with.
        original = score->document;
        // Built in place inside the optional, because the connections keep the recorder's address.
        views.emplace(doc);
        doc.setViews(&*views);
    }

    Json measureWithFret(int track, int bar, int fret)
    {
        // The measure is copied out of the document. Changing the fret touches only the copy, and
        // the score stays as it is until a commit.
        Json measure = measureOf(score->document, track, bar);
        measure["voices"][0]["beats"][0]["notes"][0]["value"] = fret;
        return measure;
    }
    // The typed bar and the document record hold the fret separately. This reads the typed side
    // and recordFret the other, so a test can see when only one of them was changed.
    int typedFret(int track, int bar) const { return score->tracks[size_t(track)].bars[size_t(bar)].beats[0].notes[0].fret; }
    int recordFret(int track, int bar)
    {
        return beatsOf(score->document, track, bar)[0]["notes"][0]["value"].get<int>();
    }

    std::shared_ptr<tavlo::Score> score;
    MemoryUndoStack stack;
    // The member initialisers run before the constructor body, so doc is created while score is
    // still null. The score and the stack have to be declared above it because it is built from
    // both.
    ed::ScoreDocument doc{score, stack};
    std::optional<Recorder> views;
    Json original;
};

using Log = std::vector<std::string>;

Json& trackRecord(tavlo::Score& score, int track)
{
    return score.document.at("song").at("tracks").at(size_t(track));
}

}  // namespace

TEST(ScoreDocument, BarSwapsTellExactlyTheirBarsAfterTheCursorAndUndoToTheSameDocument)
{
    Fixture f(4);
    // The cursor holds the track first and the bar second. It stands on bar 3 here while the
    // commit asks for bar 1, so the log tells the two apart: redo shows 1, undo shows 3.
    f.views->cursor = {0, 3, 0, 0, 1};
    ASSERT_TRUE(f.doc.commitTrackMeasures(QStringLiteral("Frets"),
                                          {{1, f.measureWithFret(0, 1, 9)}, {2, f.measureWithFret(0, 2, 11)}},
                                          {0, 1, 0, 0, 1}));
    // The order matters to the views: both bars are announced as replaced, then the cursor moves,
    // and only then are the changed bars named. With two bars in the step, measuresApplied is not
    // told that it was one bar.
    EXPECT_EQ(f.views->take(), (Log{"replacing 0", "replacing 0", "cursor 1", "bars 0:1 0:2", "applied audition"}));
    EXPECT_EQ(f.stack.count(), 1);
    // Document record and typed bar move together.
    EXPECT_EQ(f.recordFret(0, 1), 9);
    EXPECT_EQ(f.typedFret(0, 1), 9);
    EXPECT_EQ(f.typedFret(0, 2), 11);

    f.stack.undo();
    EXPECT_EQ(f.views->take(), (Log{"replacing 0", "replacing 0", "cursor 3", "bars 0:1 0:2", "applied audition"}));
    // The whole document is compared, not just the fret, so a member that the edit added and undo
    // left behind would show as well.
    EXPECT_EQ(f.score->document, f.original);
    EXPECT_EQ(f.typedFret(0, 1), 1);
    f.stack.redo();
    EXPECT_EQ(f.typedFret(0, 2), 11);
    EXPECT_EQ(f.views->take(), (Log{"replacing 0", "replacing 0", "cursor 1", "bars 0:1 0:2", "applied audition"}));

    // Records equal to the bars push nothing and tell nobody.
    EXPECT_FALSE(f.doc.commitTrackMeasures(QStringLiteral("Same"), {{1, f.measureWithFret(0, 1, 9)}}, {0, 1, 0, 0, 1}));
    EXPECT_FALSE(f.doc.commitSingleMeasure(QStringLiteral("Same"), 0, 2, f.measureWithFret(0, 2, 11), {}, true));
    EXPECT_TRUE(f.views->take().empty());
    EXPECT_EQ(f.stack.count(), 1);
    // A bar outside the score is refused before anything changes.
    EXPECT_THROW(f.doc.commitSingleMeasure(QStringLiteral("Far"), 0, 4, f.measureWithFret(0, 0, 3), {}, true),
                 std::out_of_range);
    EXPECT_THROW(f.doc.commitTrackMeasures(QStringLiteral("Far"), {{9, f.measureWithFret(0, 0, 3)}}, {}),
                 std::out_of_range);
    EXPECT_EQ(f.stack.count(), 1);
}

TEST(ScoreDocument, OneBarEditsPlaceTheCursorBeforeTheBarIsToldAndKeepTheScroll)
{
    struct Row {
        const char* name;
        bool records;  // a step between two records, or a bar swap
    };
    // Both ways of changing one bar run against the same expectations, each on a fixture of its
    // own, so no step of the first is left on the stack of the second.
    for (const Row& row : {Row{"records", true}, Row{"swap", false}}) {
        SCOPED_TRACE(row.name);
        Fixture f(3);
        Log hooks;
        if (row.records)
            f.doc.commitMeasureRecords(
                QStringLiteral("Edit"), 0, 2, measureOf(f.score->document, 0, 2),
                f.measureWithFret(0, 2, 5), [&](bool redo) { hooks.push_back(redo ? "before redo" : "before undo"); },
                [&](bool) { hooks.push_back("after"); }, true);
        else
            f.doc.commitMeasureSwap(QStringLiteral("Edit"), 0, 2, f.measureWithFret(0, 2, 5),
                                    [&](bool redo) { hooks.push_back(redo ? "before redo" : "before undo"); }, false,
                                    true, 360);
        // The cursor is placed through placeCursorOnBar before the bar is named as changed, and
        // not through showEditCursor as in the step over several bars. The 7 is the value the
        // recorder gave out as its scroll position.
        EXPECT_EQ(f.views->take(), (Log{"replacing 0", "place 2", "bars 0:2", "edited 2 scroll 7"}));
        EXPECT_EQ(f.typedFret(0, 2), 5);
        f.stack.undo();
        EXPECT_EQ(f.score->document, f.original);
        EXPECT_EQ(f.typedFret(0, 2), 2);
        // The first commit already runs the redo path, so its hook gets true, and the undo gives
        // false. The variant with two records takes an after hook too, which runs once in each
        // direction.
        if (row.records)
            EXPECT_EQ(hooks, (Log{"before redo", "after", "before undo", "after"}));
        else
            EXPECT_EQ(hooks, (Log{"before redo", "before undo"}));
    }
}

TEST(ScoreDocument, RefusedMeasureRecordChangesNothing)
{
    Fixture f(2);
    Json broken = f.measureWithFret(0, 1, 4);
    // The voices become a string, which cannot be read as a measure. The log has to stay empty
    // too: not even barReplacing may be sent for a record that is then refused.
    broken["voices"] = "not voices";
    EXPECT_ANY_THROW(f.doc.applyMeasure(0, 1, broken, false));
    EXPECT_EQ(f.score->document, f.original);
    EXPECT_TRUE(f.views->take().empty());
}

TEST(ScoreDocument, HeadersRebuildEveryTrackOfTheirBarAndRefuseBadRecordsWhole)
{
    Fixture f(3, 2);
    Json header = f.score->document["song"]["measureHeaders"][1];
    header["hasDoubleBar"] = true;
    header["marker"] = Json{{"title", "Verse"}};
    ASSERT_TRUE(f.doc.commitHeaders(QStringLiteral("Header"), {{1, header}}));
    // A header is shared by all tracks, so bar 1 is replaced in both of them. The marker titles go
    // out before the changed bars are named, and headersApplied comes last.
    EXPECT_EQ(f.views->take(), (Log{"replacing 0", "replacing 1", "markers 1=Verse", "bars 0:1 1:1", "headers"}));
    EXPECT_TRUE(f.score->tracks[0].bars[1].hasDoubleBar);
    EXPECT_TRUE(f.score->tracks[1].bars[1].hasDoubleBar);
    f.stack.undo();
    EXPECT_EQ(f.score->document, f.original);
    EXPECT_FALSE(f.score->tracks[1].bars[1].hasDoubleBar);
    // Throws away what the undo logged, so that the last check of this test sees only the calls
    // that were refused or changed nothing.
    f.views->take();

    // One bad record among good ones: nothing is written, no step exists.
    Json good = f.original["song"]["measureHeaders"][0];
    good["isRepeatOpen"] = true;
    Json bad = f.original["song"]["measureHeaders"][2];
    bad["repeatClose"] = "twice";
    const int steps = f.stack.count();
    // The good header is at index 0 and the bad one at 2. A commit that wrote the records one by
    // one would have opened the repeat on bar 0 before failing on bar 2, so all of them have to be
    // checked first.
    EXPECT_ANY_THROW(f.doc.commitHeaders(QStringLiteral("Bad"), {{0, good}, {2, bad}}));
    EXPECT_THROW(f.doc.commitHeaders(QStringLiteral("Bad"), {{-1, good}}), std::out_of_range);
    EXPECT_ANY_THROW(f.doc.commitHeaders(QStringLiteral("Bad"), {{3, good}}));
    EXPECT_EQ(f.stack.count(), steps);
    EXPECT_EQ(f.score->document, f.original);
    // Records equal to the headers are no step.
    EXPECT_FALSE(f.doc.commitHeaders(QStringLiteral("Same"), {{0, f.original["song"]["measureHeaders"][0]}}));
    EXPECT_TRUE(f.views->take().empty());
}

TEST(ScoreDocument, StartingTempoAndTrackSwitchesAreStepsOfTheSong)
{
    Fixture f(1, 2);
    Json values = {{"tempo", 90}, {"tempoName", "Slow"}, {"hideTempo", false}};
    ASSERT_TRUE(f.doc.commitStartingTempo(values));
    EXPECT_EQ(f.score->tempo, 90);
    EXPECT_EQ(f.score->document["song"]["tempoName"], "Slow");
    // The values equal the ones just committed, so there is no step. The refused 1001 makes none
    // either, and the log further down therefore holds a single "tempo".
    EXPECT_FALSE(f.doc.commitStartingTempo(values));
    values["tempo"] = 1001;
    EXPECT_ANY_THROW(f.doc.commitStartingTempo(values));
    EXPECT_EQ(f.score->tempo, 90);

    // The old value and the new one are both passed in, and undo brings the old one back.
    f.doc.commitTrackSwitch(1, "isMute", false, true);
    EXPECT_EQ(trackRecord(*f.score, 1)["isMute"], true);
    EXPECT_EQ(f.views->take(), (Log{"tempo", "isMute 1 on"}));
    EXPECT_EQ(f.stack.actionText(false), QStringLiteral("&Undo Mute track"));
    // Undo runs in reverse order, so the track switch goes off before the tempo is put back.
    f.stack.undo();
    f.stack.undo();
    EXPECT_EQ(f.score->document, f.original);
    EXPECT_EQ(f.views->take(), (Log{"isMute 1 off", "tempo"}));
}

TEST(ScoreDocument, InsertingAndRemovingBarsReplaceTheScoreAndUndoExactly)
{
    Fixture f(3, 2);
    std::vector<ed::BarStructureEdit> edits;
    int befores = 0;
    // Makes a fresh pair of hooks for each commit, all of them writing to the same counter and
    // list, so the two totals can be compared at the end.
    const auto hooks = [&] {
        return ed::BarStructureHooks{[&](bool) { ++befores; },
                                     [&](const ed::BarStructureEdit& edit) { edits.push_back(edit); }};
    };
    ASSERT_TRUE(f.doc.commitInsertBar(QStringLiteral("Insert"), 1, 0, {1, 1, 0, 0, 1}, std::nullopt, hooks()));
    // The inserted bar has to appear in each place that counts bars: the bar count, the typed bars
    // and the measure records of a track.
    EXPECT_EQ(f.score->barCount, 4);
    EXPECT_EQ(f.score->tracks[1].bars.size(), 4u);
    EXPECT_EQ(trackRecord(*f.score, 1)["measures"].size(), 4u);
    EXPECT_EQ(f.typedFret(1, 2), 1);  // the old bar 1 moved on
    EXPECT_EQ(f.views->take(), (Log{"replaced"}));
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_EQ(edits[0].index, 1);
    EXPECT_TRUE(edits[0].inserted);
    EXPECT_EQ(edits[0].cursor.track, 1);

    f.stack.undo();
    EXPECT_EQ(f.score->document, f.original);
    EXPECT_EQ(f.score->barCount, 3);
    EXPECT_FALSE(edits.back().inserted);

    // First and last bar are both included, so 0 to 1 removes two of three bars. The one left has
    // fret 2, which shows that it is the old bar 2.
    ASSERT_TRUE(f.doc.commitRemoveBars(0, 1, QStringLiteral("Remove"), hooks()));
    EXPECT_EQ(f.score->barCount, 1);
    EXPECT_EQ(f.typedFret(0, 0), 2);
    EXPECT_FALSE(edits.back().inserted);
    EXPECT_FALSE(edits.back().allBars);
    f.stack.undo();
    EXPECT_EQ(f.score->document, f.original);
    EXPECT_EQ(f.typedFret(0, 1), 1);

    // Removing every bar leaves one empty bar, and says so.
    ASSERT_TRUE(f.doc.commitRemoveBars(0, 2, QStringLiteral("Remove all"), hooks()));
    EXPECT_EQ(f.score->barCount, 1);
    EXPECT_TRUE(edits.back().allBars);
    f.stack.undo();
    EXPECT_EQ(f.score->document, f.original);
    // Three steps and their three undos each ran the first hook once for every edit reported, so
    // the two counts match.
    EXPECT_EQ(befores, int(edits.size()));

    // Bad positions are refused before anything changes.
    EXPECT_FALSE(f.doc.commitRemoveBars(2, 3, QStringLiteral("Remove"), hooks()));
    EXPECT_THROW(f.doc.commitInsertBar(QStringLiteral("Insert"), 5, 0, {}, std::nullopt, hooks()), std::runtime_error);
    EXPECT_THROW(f.doc.commitInsertBar(QStringLiteral("Insert"), 0, 0, {}, std::make_tuple(2, 0, Json()), hooks()),
                 std::runtime_error);
    EXPECT_EQ(f.score->document, f.original);
}

TEST(ScoreDocument, WholeDocumentsBecomeBarSwapsUnlessTheStructureChanges)
{
    Fixture f(2, 2);
    int installs = 0;
    tavlo::Cursor installedAt;
    // Takes over a whole new score. The fixture's pointer is exchanged here, so the checks that
    // follow read whichever score was installed last.
    const auto install = [&](std::shared_ptr<tavlo::Score> score, const tavlo::Cursor& cursor, bool) {
        ++installs;
        installedAt = cursor;
        f.score = std::move(score);
    };

    // Only an existing measure changes: a bar swap, no new score.
    Json document = f.score->document;
    beatsOf(document, 1, 0)[0]["notes"][0]["value"] = 12;
    ASSERT_TRUE(f.doc.commitDocument(QStringLiteral("Fret"), document, {1, 0, 0, 0, 1}, install));
    EXPECT_EQ(installs, 0);
    EXPECT_EQ(f.typedFret(1, 0), 12);
    const Log swapped = f.views->take();
    // Only the presence of the bar entry and the absence of "replaced" are checked, so other
    // entries may stand around them.
    EXPECT_NE(std::find(swapped.begin(), swapped.end(), "bars 1:0"), swapped.end());
    EXPECT_EQ(std::find(swapped.begin(), swapped.end(), "replaced"), swapped.end());
    EXPECT_FALSE(f.doc.commitDocument(QStringLiteral("Same"), f.score->document, {}, install));

    // A track goes: the whole score is replaced, the cursor where asked.
    f.views->cursor = {1, 1, 0, 0, 1};
    Json fewer = f.score->document;
    fewer.at("song").at("tracks").erase(1);
    ASSERT_TRUE(f.doc.commitDocument(QStringLiteral("Fewer"), fewer, {0, 0, 0, 0, 1}, install));
    EXPECT_EQ(installs, 1);
    EXPECT_EQ(f.score->tracks.size(), 1u);
    EXPECT_EQ(installedAt.track, 0);
    EXPECT_EQ(f.views->take(), (Log{"replaced"}));
    // Undo installs a score with both tracks and passes the cursor that stood on track 1 before
    // the commit. Fret 12 is still there, because the bar swap is an earlier step of its own.
    f.stack.undo();
    EXPECT_EQ(installs, 2);
    EXPECT_EQ(installedAt.track, 1);
    EXPECT_EQ(f.score->tracks.size(), 2u);
    EXPECT_EQ(f.typedFret(1, 0), 12);
    // This undoes the bar swap after the score has been exchanged twice, so the step has to act on
    // the score now installed, or the document would not get back to its first state.
    f.stack.undo();
    EXPECT_EQ(f.score->document, f.original);
}
