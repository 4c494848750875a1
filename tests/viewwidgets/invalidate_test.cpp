/*
 * Checks which cached layout data a ScorePage drops after a bar edit or a cursor move, and which
 * it keeps. The fixture page is laid out in both views so that its caches start filled; then
 * invalidateBar receives the bar held by the score together with a copy, one of them edited, and
 * the outcome is read back through testProbes(). The cursor tests instead count layoutChanged
 * signals and spaced bars around updateLayoutForCursor, and one test runs the layout helpers on
 * small hand-built bars. Metrics are keyed by bar address, so the tests edit bars in place and
 * never replace them.
 */
#include "view/barspacing.h"
#include "view/invalidate.h"
#include "view/scorepage.h"

#include "widget_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

using namespace tavlo;
using namespace tavlo::widgettest;

namespace {

// Two tracks of four 4/4 bars. Track 0: bar 0 two eighths, a quarter and a
// half; bar 1 a rest, then three quarters; bar 2 four quarters; bar 3 a
// whole. Track 1 holds a half and a half in every bar.
std::shared_ptr<Score> fixtureScore()
{
    // The beats in every bar of the fixture add up to a full 4/4 bar of 3840 ticks, at 960 per
    // quarter: bar 0 here is 480 + 480 + 960 + 1920. A full bar leaves no tail for the cursor.
    Track a = guitar(4, "Lead");
    addBeat(a.bars[0], 8, {{1, 3}});
    addBeat(a.bars[0], 8, {{2, 5}});
    addBeat(a.bars[0], 4, {{3, 7}, {4, 7}});
    addBeat(a.bars[0], 2, {{1, 0}});
    // The last two arguments are voice 0 and status 2, which makes the beat a rest. The "rest
    // becomes a note" edit depends on this being beat 0 of bar 1.
    addBeat(a.bars[1], 4, {}, 0, 2);
    for (int i = 0; i < 3; ++i)
        addBeat(a.bars[1], 4, {{2, 1 + i}});
    for (int i = 0; i < 4; ++i)
        addBeat(a.bars[2], 4, {{3, 2}});
    addBeat(a.bars[3], 1, {{6, 0}});
    Track b = guitar(4, "Bass");
    for (Bar& bar : b.bars) {
        addBeat(bar, 2, {{5, 3}});
        addBeat(bar, 2, {{4, 5}});
    }
    auto score = scoreWith({a, b});
    // trackChoice counts from one, so 1 selects track 0. The edit table relies on it: turning a
    // rest into a note on track 0 marks the lyrics dirty, while the opposite change on track 1
    // does not.
    score->document["song"]["lyrics"] =
        Json{{"trackChoice", 1}, {"lines", Json::array({Json{{"lyrics", "one two three four five six"},
                                                             {"startingMeasure", 1}}})}};
    return score;
}

struct Page {
    std::unique_ptr<ScorePage> page = std::make_unique<ScorePage>();

    Page()
    {
        page->setScore(fixtureScore());
        page->setMusicFontFamily(musicFamily());
        // Multitrack first (its caches survive), then the page view keeping them.
        page->setMultitrack(true);
        page->relayout(false, -1);
        page->setMultitrack(false);
        page->relayout(true, -1);
        // Clear the marks left by the setup, so that a mark found set after invalidateBar was set
        // by that call.
        page->testProbes().mixChangesDirty() = page->testProbes().lyricsDirty() = page->testProbes().automationDirty() = page->testProbes().barPassesDirty() = false;
    }
    // Returns the bar inside the shown score, not a copy, since its address is the key looked up
    // in the metrics cache.
    Bar& bar(int t, int b) { return page->shownScore()->tracks[static_cast<std::size_t>(t)].bars[static_cast<std::size_t>(b)]; }
    std::set<const Bar*> metricsKeys() const
    {
        std::set<const Bar*> keys;
        for (const auto& [key, value] : page->testProbes().barMetricsCache())
            keys.insert(key);
        return keys;
    }
};

// Rescan: the cache stays, the bar's vibrato runs are to be scanned again.
enum class Paint { Kept, Dirty, Removed, Rescan };

// One edit and what must be seen after it. The last five fields are expectations: the state of the
// track's paint cache, then the four page-wide dirty marks.
struct Edit {
    const char* name;
    int track;
    // Counts from 0 and doubles as the index into the valid arrays of the spacing caches.
    int bar;
    std::function<void(Bar&)> change;
    Paint paint;
    bool lyrics;
    bool mix;
    bool automation;
    bool passes;
};

// Runs each edit twice on a fresh page and checks both directions: what became stale is dropped,
// and the neighbouring entries are still there. Dropping too much fails as surely as dropping too
// little.
TEST(InvalidateBar, DropsExactlyWhatTheEditMadeStale)
{
    const std::vector<Edit> edits = {
        {"fret", 0, 1, [](Bar& b) { b.beats[2].notes[0].fret = 9; }, Paint::Kept, false, false, false, false},
        {"fret in bar 0", 0, 0, [](Bar& b) { b.beats[0].notes[0].fret = 9; }, Paint::Kept, false, false, false, false},
        {"string", 0, 2, [](Bar& b) { b.beats[1].notes[0].string = 4; }, Paint::Dirty, false, false, false, false},
        {"repeat close", 0, 2, [](Bar& b) { b.repeatClose = 2; }, Paint::Removed, false, false, false, true},
        {"vibrato added (either side)", 1, 2, [](Bar& b) { b.beats[0].notes[0].vibrato = true; }, Paint::Rescan,
         false, false, false, false},
        {"tied note after a lyric note", 0, 3,
         [](Bar& b) {
             // Shortens the whole note to 1920 ticks so that the tied half still fits: 1920 + 1920
             // = 3840. A tied note takes no syllable, so the lyrics mark stays clear although a
             // beat was added.
             b.beats[0].value = 2;
             b.beats[0].ticks = 1920;
             addBeat(b, 2, {{6, 0}}).notes[0].type = 2;
         },
         Paint::Dirty, false, false, false, false},
        {"rest becomes a note", 0, 1, [](Bar& b) { b.beats[0].status = 1, b.beats[0].notes = {Note{}}; }, Paint::Dirty,
         true, false, false, false},
        {"lyrics follow another track", 1, 1, [](Bar& b) { b.beats[0].status = 2, b.beats[0].notes.clear(); },
         Paint::Dirty, false, false, false, false},
        {"mix-table change added", 1, 2, [](Bar& b) { b.beats[1].mixTableChange = Json{{"tempo", 90}}; }, Paint::Kept,
         false, true, true, false},
        {"tempo without mix table", 1, 2, [](Bar& b) { b.beats[1].tempo = 90; }, Paint::Kept, false, false, true,
         false},
        {"rhythm under triplet feel", 0, 0,
         [](Bar& b) {
             b.tripletFeel = 1;  // both versions carry it (set below)
             b.beats[0].dotted = true;
         },
         Paint::Kept, false, false, false, true},
        {"rhythm without triplet feel", 0, 0, [](Bar& b) { b.beats[0].dotted = true; }, Paint::Kept, false, false,
         false, false},
        {"grace note before the beat", 0, 2,
         [](Bar& b) {
             // A 32nd grace before the first beat gives the bar a lead-in of 120 ticks where it
             // had none, which is why only the bar passes are expected to be dirty.
             b.beats[0].notes[0].hasGrace = true;
             b.beats[0].notes[0].graceDuration = 32;
         },
         Paint::Kept, false, false, false, true},
    };
    for (const Edit& e : edits) {
        // The call must work whether the score already holds the edited bar or still the old one.
        // The first argument is the score's bar in both runs; only the side carrying the edit
        // changes.
        for (bool scoreHoldsNew : {true, false}) {
            SCOPED_TRACE(std::string(e.name) + (scoreHoldsNew ? " (after the swap)" : " (before the swap)"));
            Page p;
            // Set before the copy is taken, so both versions have the triplet feel and the dotted
            // beat is the only difference. Otherwise the change of feel could set the passes mark
            // by itself.
            if (std::string(e.name) == "rhythm under triplet feel")
                p.bar(e.track, e.bar).tripletFeel = 1;
            if (std::string(e.name) == "rhythm without triplet feel") {
                ASSERT_EQ(p.bar(e.track, e.bar).tripletFeel, 0);
            }
            ASSERT_TRUE(p.page->testProbes().trackPaintCaches().count(e.track)) << "paint cache missing after relayout";
            ASSERT_TRUE(p.page->testProbes().trackSpacingCaches().count(e.track));
            ASSERT_EQ(p.page->testProbes().pageSpacingCacheTrack(), 0);
            const auto keysBefore = p.metricsKeys();
            // A key that was missing from the start could not be seen to disappear, so its
            // presence is required first.
            ASSERT_TRUE(keysBefore.count(&p.bar(e.track, e.bar)));

            Bar& inScore = p.bar(e.track, e.bar);
            // The copy has beats at other addresses than the score's bar, which matters for the
            // vibrato check below, where entries are looked up by beat address.
            Bar other = inScore;
            if (scoreHoldsNew) {
                e.change(inScore);
            } else {
                e.change(other);
            }
            const Bar& current = inScore;
            const Bar& previous = other;
            p.page->invalidateBar(e.track, current, previous);

            // The page cache holds track 0, yet its flag for this bar must be cleared for edits to
            // track 1 as well.
            EXPECT_EQ(p.page->testProbes().pageSpacingCache().valid[static_cast<std::size_t>(e.bar)], 0);
            EXPECT_EQ(p.page->testProbes().trackSpacingCaches()[e.track].valid[static_cast<std::size_t>(e.bar)], 0);
            for (int i = 0; i < 4; ++i)
                if (i != e.bar) {
                    EXPECT_EQ(p.page->testProbes().pageSpacingCache().valid[static_cast<std::size_t>(i)], 1) << i;
                    EXPECT_EQ(p.page->testProbes().trackSpacingCaches()[e.track].valid[static_cast<std::size_t>(i)], 1) << i;
                }

            std::set<const Bar*> dropped;
            for (const Bar* key : keysBefore)
                if (!p.metricsKeys().count(key))
                    dropped.insert(key);
            // The metrics of the bar before the edited one go too: an edit in bar 2 drops bars 1
            // and 2 of that track. Bar 0 has no predecessor, so only its own entry goes.
            std::set<const Bar*> expected{&p.bar(e.track, e.bar)};
            if (e.bar > 0) {
                ASSERT_TRUE(keysBefore.count(&p.bar(e.track, e.bar - 1)));
                expected.insert(&p.bar(e.track, e.bar - 1));
            }
            EXPECT_EQ(dropped, expected);

            // Look before indexing: operator[] on a missing track would create an empty cache and
            // hide that it had been removed.
            const bool present = p.page->testProbes().trackPaintCaches().count(e.track);
            EXPECT_EQ(present, e.paint != Paint::Removed);
            if (present) {
                const TrackPaintCache& cache = p.page->testProbes().trackPaintCaches()[e.track];
                EXPECT_EQ(cache.dirty, e.paint == Paint::Dirty);
                // Holds the first bar to rescan, or -1 when no rescan is due. The vibrato edit in
                // bar 2 must leave 2 here without marking the whole cache dirty.
                EXPECT_EQ(cache.vibratoStaleFrom, e.paint == Paint::Rescan ? e.bar : -1);
                if (e.paint == Paint::Rescan) {
                    // Neither bar's beats keep an entry until the rescan.
                    for (const Bar* bar : {&current, &previous})
                        for (const Beat& beat : bar->beats)
                            EXPECT_FALSE(cache.vibratoBeats.count(&beat));
                }
            }
            EXPECT_EQ(p.page->testProbes().lyricsDirty(), e.lyrics);
            EXPECT_EQ(p.page->testProbes().mixChangesDirty(), e.mix);
            EXPECT_EQ(p.page->testProbes().automationDirty(), e.automation);
            EXPECT_EQ(p.page->testProbes().barPassesDirty(), e.passes);
        }
    }
}

// Covers a negative track, a track past the end, and a valid track 0 whose bar carries header
// index 99 in a score of four bars. None of them may touch a flag or a key.
TEST(InvalidateBar, BadIndicesLeaveCachesAlone)
{
    Page p;
    const auto page = p.page->testProbes().pageSpacingCache().valid;
    const auto track = p.page->testProbes().trackSpacingCaches()[0].valid;
    const auto keys = p.metricsKeys();
    Bar outside = p.bar(0, 1);
    outside.headerIndex = 99;
    for (int t : {-1, 7, 0}) {
        SCOPED_TRACE(t);
        p.page->invalidateBar(t, outside, outside);
        EXPECT_EQ(p.page->testProbes().pageSpacingCache().valid, page);
        EXPECT_EQ(p.page->testProbes().trackSpacingCaches()[0].valid, track);
        EXPECT_EQ(p.metricsKeys(), keys);  // the copies were never cached
    }
    // Without a score nothing is looked up.
    ScorePage empty;
    // There is nothing to compare here; the test passes if the call returns normally.
    empty.invalidateBar(0, outside, outside);
}

TEST(LayoutHelpers, LyricTicksVibratoAndGraceLeadIn)
{
    Track t = guitar(1);
    Bar& bar = t.bars[0];
    addBeat(bar, 4, {{1, 1}});                         // 960
    addBeat(bar, 4, {{1, 1}}).notes[0].type = 2;       // tie: no syllable
    addBeat(bar, 4, {}, 0, 2);                         // rest
    addBeat(bar, 4, {{1, 1}}, 1);                      // voice 1
    addBeat(bar, 4, {{2, 2}});                         // 3840
    // The tie at 1920 and the rest at 2880 give no entry but still take up time, so the last beat
    // lands on 3840. The voice 1 beat neither appears nor shifts it.
    EXPECT_EQ(lyricBeatTicks(bar), (std::vector<int>{960, 3840}));

    Beat beat;
    // A beat without notes has no vibrato, and a single vibrating note is enough for the whole
    // beat.
    EXPECT_FALSE(beatHasVibrato(beat));
    beat.notes.push_back(Note{});
    beat.notes.back().vibrato = true;
    EXPECT_TRUE(beatHasVibrato(beat));

    struct Case {
        int beatTicks;
        int graceDuration;
        bool onBeat;
        int type;
        int expected;
    };
    // The expected lead-in is 3840 divided by the grace duration, limited to half the beat: 32
    // gives 120 and 16 gives 240, while 2 would give 1920 and is held at 960 / 2 = 480. With a
    // beat of 2 ticks the limit is 1. Grace notes on the beat and tied notes give 0.
    for (Case c : {Case{960, 32, false, 1, 120}, {960, 16, false, 3, 240}, {960, 2, false, 1, 480},
                   {2, 32, false, 1, 1}, {960, 32, true, 1, 0}, {960, 32, false, 2, 0}}) {
        Bar g = t.bars[0];
        g.beats.clear();
        Beat& b = addBeat(g, 4, {{1, 1}});
        b.ticks = c.beatTicks;
        b.notes[0].hasGrace = true;
        b.notes[0].graceDuration = c.graceDuration;
        b.notes[0].graceOnBeat = c.onBeat;
        b.notes[0].type = c.type;
        EXPECT_EQ(leadingGraceTicks(g), c.expected) << c.beatTicks << " " << c.graceDuration;
    }
}

// The cursor tail: counting relayouts through layoutChanged and spaced bars
// through the spacing counter.
struct Tail {
    Page p;
    int relayouts = 0;

    // Puts the cursor one past the only beat of bar 3, in the empty half. The bar was changed
    // without invalidateBar, so the relayout passes false, unlike the page's second one, which
    // keeps the caches.
    explicit Tail(bool multitrack)
    {
        Bar& bar3 = p.bar(0, 3);
        bar3.beats.clear();
        addBeat(bar3, 2, {{1, 5}});  // a half: the bar's second half is its tail
        p.page->setMultitrack(multitrack);
        { tavlo::Cursor moved = p.page->editCursor(); moved.bar = 3; moved.voice = 0; moved.beat = 1; p.page->setCursor(moved); }
        p.page->relayout(false, -1);
        // Connected after the setup relayout so that the count starts at 0. The lambda holds this,
        // so a Tail must stay where it was built.
        QObject::connect(&*p.page, &ScorePage::layoutChanged, [this] { ++relayouts; });
    }
    // The counter is not tied to one page and keeps running, so only the difference across the
    // action means anything.
    long long spacedBy(const std::function<void()>& action)
    {
        const long long before = barSpacingCount();
        action();
        return barSpacingCount() - before;
    }
};

// The steps build on each other: each one starts from the cursor and tail left by the one before,
// and relayouts is a running total.
TEST(UpdateLayoutForCursor, RelayoutsOnlyWhenTheTailChanges)
{
    for (bool multitrack : {false, true}) {
        SCOPED_TRACE(multitrack ? "multitrack" : "page view");
        Tail t(multitrack);
        ScorePage& page = *t.p.page;
        ASSERT_EQ(page.cursorTail().tailBar, 3);
        // Kept to show at the end that returning to the same spot finds the same tail position.
        const int tailTick = page.cursorTail().tailTick;

        // Same tail, voice and input length: nothing.
        EXPECT_EQ(t.spacedBy([&] { page.updateLayoutForCursor(); }), 0);
        EXPECT_EQ(t.relayouts, 0);

        // A new input length in the tail: one relayout re-spacing bar 3.
        page.setInputTicks(480);
        EXPECT_EQ(t.spacedBy([&] { page.updateLayoutForCursor(); }), 1);
        EXPECT_EQ(t.relayouts, 1);
        EXPECT_EQ(page.cursorTail().tailTicks, 480);

        // From the tail to the beat inside bar 3: one relayout, bar 3 once.
        { tavlo::Cursor moved = page.editCursor(); moved.beat = 0; page.setCursor(moved); }
        EXPECT_EQ(t.spacedBy([&] { page.updateLayoutForCursor(); }), 1);
        EXPECT_EQ(t.relayouts, 2);
        // -1 stands for no tail.
        EXPECT_EQ(page.cursorTail().tailBar, -1);

        // Outside every tail with no placeholder left: nothing.
        EXPECT_EQ(t.spacedBy([&] { page.updateLayoutForCursor(); }), 0);
        EXPECT_EQ(t.relayouts, 2);

        // Back into the tail.
        { tavlo::Cursor moved = page.editCursor(); moved.beat = 1; page.setCursor(moved); }
        EXPECT_EQ(t.spacedBy([&] { page.updateLayoutForCursor(); }), 1);
        EXPECT_EQ(page.cursorTail().tailBar, 3);
        EXPECT_EQ(page.cursorTail().tailTick, tailTick);
    }
}

TEST(UpdateLayoutForCursor, OtherTrackInPageViewLaysOutAfresh)
{
    Tail t(false);
    ScorePage& page = *t.p.page;
    { tavlo::Cursor moved = page.editCursor(); moved.track = 1; page.setCursor(moved); }  // pageSpacingCache still holds track 0
    { tavlo::Cursor moved = page.editCursor(); moved.bar = 2; page.setCursor(moved); }
    { tavlo::Cursor moved = page.editCursor(); moved.beat = 2; page.setCursor(moved); }    // after the two halves: the bar is full, so no tail
    // The old placeholder must go; the cache belongs to another track: a full relayout.
    EXPECT_EQ(t.spacedBy([&] { page.updateLayoutForCursor(); }), 4);
    // All four bars of track 1 were spaced, because the cached spacing belonged to track 0, but in
    // a single relayout.
    EXPECT_EQ(t.relayouts, 1);
    EXPECT_EQ(page.testProbes().pageSpacingCacheTrack(), 1);
}

}  // namespace
