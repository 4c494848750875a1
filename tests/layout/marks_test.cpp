#include "layout_support.h"
#include "view/rowgeometry.h"
#include "view/scorepage.h"
#include "view/tempomarks.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace tavlo;
using namespace tavlo::layouttest;

namespace {

Json tempo(int value, int duration)
{
    return Json{{"tempo", Json{{"value", value}, {"duration", duration}}}};
}

// Eight bars of quarters in each of `tracks` tracks, laid out in page view.
struct MarkedScore {
    std::shared_ptr<Score> score;
    std::unique_ptr<ScorePage> page;

    explicit MarkedScore(int tracks = 1)
    {
        Track t = guitar(8);
        fillBars(t, 4, 4);
        score = documentScore({});
        for (int i = 0; i < tracks; ++i) {
            score->tracks.push_back(t);
            songOf(*score)["tracks"].push_back(gp::defaultObject("Track"));
        }
        score->barCount = 8;
    }
    Beat& beat(int track, int bar, int index) { return score->tracks[track].bars[bar].beats[index]; }
    ScorePage& layOut(bool multitrack = false)
    {
        page = pageFor(score);
        page->multitrack = multitrack;
        page->relayout(false, -1);
        return *page;
    }
};

}  // namespace

TEST(TempoMarks, RampsEndInTheirTempo)
{
    MarkedScore s;
    s.beat(0, 1, 0).mixTableChange = tempo(90, 4);
    ScorePage& page = s.layOut();
    ASSERT_EQ(page.tempoSpans.size(), 1u);
    EXPECT_EQ(page.tempoSpans[0].text, "rall.");
    EXPECT_TRUE(page.tempoSpans[0].startsHere);
    ASSERT_EQ(page.tempoMarks.size(), 1u);
    EXPECT_EQ(page.tempoMarks[0].bpm, 90);
    const int start = s.score->tracks[0].bars[1].start;
    EXPECT_EQ(page.tempoMarks[0].tick, start + 3840 - 1);
    EXPECT_LT(page.tempoSpans[0].end.x(), page.tempoMarks[0].position.x());

    // Another tempo change cuts the ramp: no closing mark, the line stops there.
    s.beat(0, 1, 2).mixTableChange = tempo(100, 0);
    ScorePage& cut = s.layOut();
    ASSERT_EQ(cut.tempoSpans.size(), 1u);
    ASSERT_EQ(cut.tempoMarks.size(), 1u);
    EXPECT_EQ(cut.tempoMarks[0].bpm, 100);
    EXPECT_NEAR(cut.tempoSpans[0].end.x(), cut.tempoMarks[0].position.x() + 3, 1e-9);

    // Less than 0.01 bpm apart: a plain mark.
    s.beat(0, 1, 2).mixTableChange = Json();
    s.beat(0, 1, 0).mixTableChange = tempo(120, 4);
    ScorePage& plain = s.layOut();
    EXPECT_TRUE(plain.tempoSpans.empty());
    ASSERT_EQ(plain.tempoMarks.size(), 1u);
    EXPECT_EQ(plain.tempoMarks[0].bpm, 120);
}

TEST(TempoMarks, OneMarkPerTickAcrossTracks)
{
    MarkedScore s(2);
    s.beat(0, 2, 1).mixTableChange = tempo(80, 0);
    s.beat(1, 2, 1).mixTableChange = tempo(140, 0);
    ScorePage& page = s.layOut(true);
    ASSERT_EQ(page.tempoMarks.size(), 1u);
    EXPECT_EQ(page.tempoMarks[0].bpm, 140);
}

TEST(MixMarkers, PlacementAndOtherTracks)
{
    MarkedScore s(2);
    Bar& bar = s.score->tracks[0].bars[3];
    for (int i = 0; i < 3; ++i) {
        Beat extra = bar.beats[0];
        extra.voice = 1;
        extra.mixTableChange = Json{{"balance", Json{{"value", i}}}};
        bar.beats.push_back(extra);
    }
    s.beat(1, 5, 0).mixTableChange = Json{{"volume", Json{{"value", 3}, {"allTracks", true}}}};
    s.beat(1, 6, 0).mixTableChange = Json{{"volume", Json{{"value", 3}}}};
    ScorePage& page = s.layOut();  // single track 0
    std::vector<const MixTableMarker*> bar3, greyed;
    for (const MixTableMarker& m : page.mixTableMarkers) {
        if (m.bar == 3)
            bar3.push_back(&m);
        if (m.greyed)
            greyed.push_back(&m);
    }
    ASSERT_EQ(bar3.size(), 3u);
    EXPECT_DOUBLE_EQ(bar3[1]->box.x() - bar3[0]->box.x(), 18);
    EXPECT_DOUBLE_EQ(bar3[2]->box.x() - bar3[1]->box.x(), 18);
    EXPECT_EQ(bar3[0]->box.size(), QSizeF(14, 14));
    ASSERT_EQ(greyed.size(), 1u) << "another track's volume shows only for all tracks";
    EXPECT_EQ(greyed[0]->bar, 5);
    EXPECT_EQ(greyed[0]->track, 1);
    EXPECT_EQ(page.mixTableMarkers.size(), 4u);
}

TEST(PerformanceTimeline, SwingLeadInAndEmptyScores)
{
    Track t = guitar(2);
    t.bars[0].tripletFeel = 1;
    for (int i = 0; i < 4; ++i)
        addBeat(t.bars[0], 8, {{1, 0}});
    addBeat(t.bars[0], 2, {{1, 0}});
    addBeat(t.bars[1], 1, {{1, 0}});
    std::map<int, int> pairs;
    tripletFeelPairs(t.bars[0], pairs);
    EXPECT_EQ(pairs, (std::map<int, int>{{960, 480}, {1920, 480}}));
    pairs.clear();
    t.bars[0].beats[1].dotted = true;  // a dotted eighth breaks the first pair
    tripletFeelPairs(t.bars[0], pairs);
    EXPECT_EQ(pairs, (std::map<int, int>{{1920, 480}}));
    t.bars[0].beats[1].dotted = false;

    Note& grace = t.bars[0].beats[0].notes[0];
    grace.hasGrace = true;
    grace.graceDuration = 16;
    const Score score = scoreOf({t});
    EXPECT_EQ(graceLeadIn(score, t.bars[0].start), 240);
    EXPECT_EQ(graceLeadIn(score, t.bars[1].start), 0);

    ScorePage page;
    AutomationCurve flat;
    flat.initial = 120;
    const midi::Timeline timeline = page.buildPerformanceTimeline(score, flat);
    ASSERT_EQ(timeline.segments.size(), 2u);
    EXPECT_EQ(timeline.segments[0].performanceStart, 240) << "the grace note's lead-in comes first";
    EXPECT_EQ(timeline.segments[1].performanceStart, 240 + 3840);
    EXPECT_EQ(timeline.totalLength, 240 + 2 * 3840);
    ASSERT_EQ(timeline.feelSpans.size(), 2u);
    EXPECT_EQ(timeline.feelSpans[0].tick, 240);
    EXPECT_EQ(timeline.feelSpans[1].tick, 240 + 960);
    ASSERT_TRUE(timeline.passOrder);
    ASSERT_FALSE(timeline.tempoMap.empty());
    EXPECT_EQ(timeline.tempoMap.back().bpm, 120);

    EXPECT_TRUE(page.buildPerformanceTimeline(Score{}, flat).segments.empty());
    EXPECT_EQ(page.buildPerformanceTimeline(scoreOf({guitar(0)}), flat).totalLength, 0);

    // An overfull bar (six quarters in 4/4, in the second track) lasts as
    // long as it plays and moves the bar after it.
    Track first = guitar(2);
    Track second = guitar(2);
    for (int k = 0; k < 6; ++k)
        addBeat(second.bars[0], 4, {{1, 0}});
    const midi::Timeline overfull = page.buildPerformanceTimeline(scoreOf({first, second}), flat);
    ASSERT_EQ(overfull.segments.size(), 2u);
    EXPECT_EQ(overfull.segments[0].length, 6 * 960);
    EXPECT_EQ(overfull.segments[1].performanceStart, 6 * 960);
    EXPECT_EQ(overfull.totalLength, 6 * 960 + 3840);
}
