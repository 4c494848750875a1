// The tab converter's cost stays within what an open score may take: songs
// whose converted score would pass the memory limit are refused before they
// are built, and automations find their beats without walking the bar again.

#include "tabtest.h"

#include "model/score.h"
#include "peak_memory.h"
#include "tab_bodies.h"
#include "model/access.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using tavlo::Json;
using tavlo::test::convertError;
using tavlo::test::emptyBarsTrack;
using tavlo::test::oneBarTrack;

namespace {

TEST(TabBounds, SongsWhoseScoreWouldNotFitInMemoryAreRefusedBeforeBuilding)
{
    // 100 tracks padded to the 10,000 bars of the first (about 31 KB of
    // notation): a million bars. A million beats of three bytes each in one
    // bar. Both would take gigabytes.
    std::vector<Json> padded{emptyBarsTrack(10000, true)};
    padded.resize(100, emptyBarsTrack(1, true));
    struct Case {
        const char* what;
        std::vector<Json> tracks;
        std::string error;
    };
    const Case cases[] = {
        {"100 tracks padded to 10,000 bars", padded, tavlo::scoreTooLargeMessage},
        {"a million beats of three bytes", {oneBarTrack(1000000)}, tavlo::scoreTooLargeMessage},
        {"two tracks padded to 10,000 bars", {emptyBarsTrack(10000, true), emptyBarsTrack(1, true)}, ""},
        {"50,000 beats of three bytes", {oneBarTrack(50000)}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tavlo::test::resetPeakMemory();
        EXPECT_EQ(convertError(Json::object(), c.tracks), c.error);
        if (tavlo::test::peakMemoryCounts) {
            EXPECT_LT(tavlo::test::peakMemoryBytes(), std::uint64_t(1) << 30);
        }
    }
}

TEST(TabBounds, BendsHoldAtMostThePointsOfAGp5Curve)
{
    // A note bend and a whammy-bar curve of n points each. The curve is
    // moved into place, not copied: a million points copied a few times cost
    // seconds of the test's time (minutes under the sanitizers).
    const auto song = [](int n, bool whammy) {
        std::vector<Json> tracks{tavlo::test::barsTrack({tavlo::test::voiceBar({Json{
            {"type", 4}, {"notes", Json::array({Json{{"string", 0}, {"fret", 5}}})}}})})};
        Json& beat = tracks[0]["measures"][0]["voices"][0]["beats"][0];
        Json& curve = whammy ? beat["tremoloBar"] : beat["notes"][0]["bend"];
        Json points = Json::array();
        for (int i = 0; i < n; ++i)
            points.push_back(Json{{"position", i % 60}, {"tone", 50}});
        curve = Json::object();
        curve["points"] = std::move(points);
        return tracks;
    };
    for (const bool whammy : {false, true}) {
        SCOPED_TRACE(whammy ? "whammy bar" : "bend");
        EXPECT_EQ(convertError(Json::object(), song(4096, whammy)), "");
        EXPECT_EQ(convertError(Json::object(), song(4097, whammy)), "Invalid Songsterr bend.");
        EXPECT_EQ(convertError(Json::object(), song(1000000, whammy)), "Invalid Songsterr bend.");
    }
}

TEST(TabBounds, AutomationsFindTheirBeatsInOnePass)
{
    // 40,000 sixteenths in one bar with an instrument and a tempo change on
    // each (about 3 MB of notation), then one change a tick after beat 100
    // (it lands on beat 101) and one past the bar (on the last beat).
    constexpr int n = 40000;
    Json track = oneBarTrack(n, Json{{"type", 16}});
    track["sounds"] = Json::array();
    for (int p = 0; p < 128; ++p)
        track["sounds"].push_back(Json{{"instrumentId", p}});
    Json& sounds = track["trackAutomations"]["trackSoundAutomations"];
    Json& tempos = track["automations"]["tempo"];
    tempos.push_back(Json{{"bpm", 120}});
    const auto change = [&](int tick, int sound, int bpm) {
        // Sound positions count ticks, tempo positions whole notes.
        sounds.push_back(Json{{"measure", 0}, {"soundId", sound}, {"position", tick}});
        tempos.push_back(Json{{"measure", 0}, {"bpm", bpm}, {"position", Json::array({tick, 3840})}});
    };
    for (int i = 0; i < n; ++i)
        change(i * 240, i % 128, 30 + i % 900);
    change(100 * 240 + 1, 7, 977);
    change(n * 240 + 5, 9, 988);

    const Json doc = tavlo::songsterr::convert(Json::object(), {track});
    const Json& beats = tavlo::measureRecord(doc, 0, 0)["voices"][0]["beats"];
    ASSERT_EQ(beats.size(), std::size_t(n));
    struct Case {
        int beat;
        int instrument;
        int tempo;
    };
    for (const Case& c : {Case{0, 0, 30}, Case{1, 1, 31}, Case{100, 100, 130}, Case{101, 7, 977},
                          Case{12345, 12345 % 128, 30 + 12345 % 900}, Case{n - 2, (n - 2) % 128, 30 + (n - 2) % 900},
                          Case{n - 1, 9, 988}}) {
        SCOPED_TRACE(c.beat);
        const Json& mix = beats[std::size_t(c.beat)]["effect"]["mixTableChange"];
        ASSERT_TRUE(mix.is_object());
        EXPECT_EQ(mix["instrument"]["value"], c.instrument);
        EXPECT_EQ(mix["tempo"]["value"], c.tempo);
    }
}

}  // namespace
