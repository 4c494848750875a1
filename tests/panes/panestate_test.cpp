// The tick windows the instrument panes and the track mixer keep between
// refreshes: inside one nothing shown can change, so a refresh is skipped.

#include "panes/instrumentpanes.h"
#include "panes/mixerpanel.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

// One 4/4 bar at 0 with a quarter at 0 and a half at 1920 (a gap from 960
// to 1920), then an empty bar at 3840.
tavlo::Track gappedTrack()
{
    tavlo::Track track;
    tavlo::Bar first;
    first.start = 0;
    first.length = 3840;
    tavlo::Beat quarter;
    quarter.start = 0;
    quarter.ticks = 960;
    tavlo::Beat half;
    half.start = 1920;
    half.ticks = 1920;
    first.beats = {quarter, half};
    tavlo::Bar second;
    second.start = 3840;
    second.length = 3840;
    track.bars = {first, second};
    return track;
}

TEST(InstrumentPaneWindow, EndsAtTheNextBeatOrBarEdge)
{
    const tavlo::Track track = gappedTrack();
    struct Case {
        std::int64_t opened;  // tick the window opens at
        std::int64_t lastInside;
        std::int64_t firstOutside;
    };
    const Case cases[] = {
        {0, 959, 960},       // the quarter's end
        {500, 959, 960},
        {960, 1919, 1920},   // the gap runs to the half's start
        {1920, 3839, 3840},  // the half ends with the bar
        {3840, 7679, 7680},  // an empty bar: its end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.opened);
        tavlo::InstrumentPanes panes;
        panes.openView(0, track, c.opened);
        EXPECT_TRUE(panes.viewCurrent(0, c.opened));
        EXPECT_TRUE(panes.viewCurrent(0, c.lastInside));
        EXPECT_FALSE(panes.viewCurrent(0, c.firstOutside));
        EXPECT_FALSE(panes.viewCurrent(0, c.opened - 1));
        EXPECT_FALSE(panes.viewCurrent(1, c.opened)) << "another track";
        panes.closeView();
        EXPECT_FALSE(panes.viewCurrent(0, c.opened)) << "closed";
    }
    // After the last bar nothing changes any more.
    tavlo::InstrumentPanes panes;
    panes.openView(0, track, 9000);
    EXPECT_TRUE(panes.viewCurrent(0, std::numeric_limits<std::int64_t>::max() - 1));
}

TEST(MixerInstrumentWindow, HoldsForItsTimelineUntilTheNextProgramChange)
{
    const int timeline = 0;
    const int other = 0;
    tavlo::MixerPanel mixer;
    EXPECT_EQ(mixer.refreshTick(), -1);
    EXPECT_FALSE(mixer.followInstruments(&timeline, 100)) << "nothing made yet";
    mixer.endWindowAt(2000);
    mixer.endWindowAt(5000);  // a later change does not widen the window
    EXPECT_EQ(mixer.refreshTick(), 100);
    EXPECT_TRUE(mixer.followInstruments(&timeline, 1999));
    EXPECT_EQ(mixer.refreshTick(), 1999);
    EXPECT_FALSE(mixer.followInstruments(&timeline, 2000)) << "the program changes here";
    EXPECT_TRUE(mixer.followInstruments(&timeline, 2500)) << "open-ended after the last change";
    EXPECT_FALSE(mixer.followInstruments(&other, 2500)) << "another timeline";
    EXPECT_FALSE(mixer.followInstruments(&other, 2400)) << "before the window";
    mixer.forgetInstruments();
    EXPECT_EQ(mixer.refreshTick(), -1);
    EXPECT_FALSE(mixer.followInstruments(&other, 2400)) << "forgotten";

    EXPECT_FALSE(mixer.takeMixerOnlyChange());
    mixer.markMixerOnlyChange();
    EXPECT_TRUE(mixer.takeMixerOnlyChange());
    EXPECT_FALSE(mixer.takeMixerOnlyChange()) << "taking clears the mark";
}

}  // namespace
