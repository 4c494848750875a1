/*
 * Checks where tempo marks, tempo ramps and mix table markers land on a laid-out page, and how a
 * score becomes a playback timeline. Most page tests write mix table changes as JSON into the
 * beats of a small score, lay it out and read the resulting marks back. Edits made after a layout
 * show only after the next one, so a test that changes its score must lay it out again before it
 * reads. The corpus test applies the same overlap check to real files.
 */
#include "corpus.h"
#include "gp/gp.h"
#include "layout_support.h"
#include "view/rowgeometry.h"
#include "view/scorepage.h"
#include "view/tempomarks.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace tavlo;
using namespace tavlo::layouttest;

namespace {

// A duration of 0 gives a plain mark on the beat. Any other value asks for a ramp, counted in
// quarters: 4 spans 4 * 960 = 3840 ticks, a whole 4/4 bar.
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
        // The track count is known only at run time and cannot go into an initializer list, so the
        // score starts empty. The loop then adds the typed track and its JSON record together to
        // keep both lists the same length.
        score = documentScore({});
        for (int i = 0; i < tracks; ++i) {
            score->tracks.push_back(t);
            songOf(*score)["tracks"].push_back(gp::defaultObject("Track"));
        }
        // Set by hand, because documentScore counted the bars while there was no track and left 0.
        score->barCount = 8;
    }
    Beat& beat(int track, int bar, int index) { return score->tracks[track].bars[bar].beats[index]; }
    ScorePage& layOut(bool multitrack = false)
    {
        // Each call replaces the page, which destroys the former one. A reference returned by an
        // earlier layOut must not be used after this point.
        page = pageFor(score);
        page->setMultitrack(multitrack);
        page->relayout(false, -1);
        return *page;
    }
};

}  // namespace

TEST(TempoMarks, RampsEndInTheirTempo)
{
    MarkedScore s;
    // The tempo before this bar is 120, so a ramp to 90 slows down and is labelled "rall.".
    s.beat(0, 1, 0).mixTableChange = tempo(90, 4);
    ScorePage& page = s.layOut();
    ASSERT_EQ(page.tempoSpanList().size(), 1u);
    EXPECT_EQ(page.tempoSpanList()[0].text, "rall.");
    EXPECT_TRUE(page.tempoSpanList()[0].startsHere);
    ASSERT_EQ(page.tempoMarkList().size(), 1u);
    EXPECT_EQ(page.tempoMarkList()[0].bpm, 90);
    const int start = s.score->tracks[0].bars[1].start;
    // The closing mark sits on the last tick of the ramp, 3839 after its start, and so still
    // belongs to bar 1 instead of the first beat of bar 2.
    EXPECT_EQ(page.tempoMarkList()[0].tick, start + 3840 - 1);
    EXPECT_LT(page.tempoSpanList()[0].end.x(), page.tempoMarkList()[0].position.x());

    // Another tempo change cuts the ramp: no closing mark, the line stops there.
    s.beat(0, 1, 2).mixTableChange = tempo(100, 0);
    ScorePage& cut = s.layOut();
    ASSERT_EQ(cut.tempoSpanList().size(), 1u);
    ASSERT_EQ(cut.tempoMarkList().size(), 1u);
    EXPECT_EQ(cut.tempoMarkList()[0].bpm, 100);
    // A mark is placed 3 units left of its beat's column. Adding 3 therefore puts the end of the
    // line on the column of the beat that cuts the ramp.
    EXPECT_NEAR(cut.tempoSpanList()[0].end.x(), cut.tempoMarkList()[0].position.x() + 3, 1e-9);

    // Less than 0.01 bpm apart: a plain mark.
    s.beat(0, 1, 2).mixTableChange = Json();
    // The target equals the tempo already in force, so the duration of 4 has nothing to ramp over
    // and no span is made.
    s.beat(0, 1, 0).mixTableChange = tempo(120, 4);
    ScorePage& plain = s.layOut();
    EXPECT_TRUE(plain.tempoSpanList().empty());
    ASSERT_EQ(plain.tempoMarkList().size(), 1u);
    EXPECT_EQ(plain.tempoMarkList()[0].bpm, 120);
}

TEST(TempoMarks, OneMarkPerTickAcrossTracks)
{
    MarkedScore s(2);
    s.beat(0, 2, 1).mixTableChange = tempo(80, 0);
    s.beat(1, 2, 1).mixTableChange = tempo(140, 0);
    ScorePage& page = s.layOut(true);
    // Both tracks change the tempo on the same tick. One mark remains, and the later track's 140
    // wins over the 80 of track 0.
    ASSERT_EQ(page.tempoMarkList().size(), 1u);
    EXPECT_EQ(page.tempoMarkList()[0].bpm, 140);
}

namespace {

// Pairs of tempo marks whose boxes overlap, as "bpm@tick/bpm@tick".
std::vector<std::string> overlappingMarks(const ScorePage& page)
{
    std::vector<std::string> found;
    // Starting j after i visits each pair once and never compares a mark with itself.
    for (std::size_t i = 0; i < page.tempoMarkList().size(); ++i)
        for (std::size_t j = i + 1; j < page.tempoMarkList().size(); ++j) {
            const TempoMark& a = page.tempoMarkList()[i];
            const TempoMark& b = page.tempoMarkList()[j];
            const QRectF boxA = page.tempoMarkBox(a), boxB = page.tempoMarkBox(b);
            // Coordinates are comparable only within one page, and a mark with an empty box cannot
            // collide. QRectF::intersects wants a common area, so boxes that just touch edge to
            // edge do not count.
            if (a.pageIndex == b.pageIndex && boxA.width() > 0 && boxB.width() > 0 && boxA.intersects(boxB))
                found.push_back(std::to_string(a.bpm) + "@" + std::to_string(a.tick) + "/" + std::to_string(b.bpm)
                                + "@" + std::to_string(b.tick));
        }
    return found;
}

}  // namespace

// Tempo changes on neighbouring sixteenths: the first mark stays over its
// beat, the next one starts after it.
TEST(TempoMarks, MarksOfOneBarDoNotOverlap)
{
    Track t = guitar(8);
    // Sixteen sixteenths fill a 4/4 bar with a beat every 3840 / 16 = 240 ticks. Beats 4, 5 and 6
    // then start 960, 1200 and 1440 ticks into the bar, too close for their marks to stand side by
    // side unmoved.
    fillBars(t, 16, 16);
    std::shared_ptr<Score> score = documentScore({t});
    score->barCount = 8;
    Bar& bar = score->tracks[0].bars[2];
    bar.beats[4].mixTableChange = tempo(85, 0);
    bar.beats[5].mixTableChange = tempo(90, 0);
    bar.beats[6].mixTableChange = tempo(100, 0);
    bar.beats[6].mixTableChange["tempoName"] = "Moderato";
    std::unique_ptr<ScorePage> page = pageFor(score);
    page->relayout(false, -1);
    ASSERT_EQ(page->tempoMarkList().size(), 3u);
    EXPECT_TRUE(overlappingMarks(*page).empty());
    // The row that holds bar 2 depends on the line breaks, so all rows are searched. Null means
    // the bar was not laid out, which the assertions catch before the pointer is used.
    auto layoutOfBar = [&page]() -> const BarLayout* {
        for (const QList<BarLayout>& row : page->rowBarLayouts())
            for (const BarLayout& l : row)
                if (l.bar == 2)
                    return &l;
        return nullptr;
    };
    const BarLayout* layout = layoutOfBar();
    ASSERT_NE(layout, nullptr);
    const TempoMark& first = page->tempoMarkList()[0];
    EXPECT_EQ(first.bpm, 85);
    EXPECT_DOUBLE_EQ(first.position.x(), page->tickX(*layout, bar.beats[4].start) - 3);
    for (std::size_t i = 1; i < 3; ++i) {
        SCOPED_TRACE(i);
        const TempoMark& mark = page->tempoMarkList()[i];
        // A pushed mark may start exactly at the right edge of the one before it. It moves
        // sideways only; the next check keeps all three at one height.
        EXPECT_GE(mark.position.x(), page->tempoMarkBox(page->tempoMarkList()[i - 1]).right());
        EXPECT_EQ(mark.position.y(), first.position.y());
        EXPECT_EQ(mark.tick, bar.beats[4 + i].start);  // the tick stays the beat's
    }

    // Changes far enough apart keep their places.
    bar.beats[5].mixTableChange = Json();
    bar.beats[6].mixTableChange = Json();
    bar.beats[12].mixTableChange = tempo(90, 0);
    page->relayout(false, -1);
    // Looked up again, since the pointer found earlier belongs to the layout that relayout has
    // just replaced.
    layout = layoutOfBar();
    ASSERT_NE(layout, nullptr);
    ASSERT_EQ(page->tempoMarkList().size(), 2u);
    EXPECT_DOUBLE_EQ(page->tempoMarkList()[1].position.x(), page->tickX(*layout, bar.beats[12].start) - 3);
}

// Every corpus score, in page and multitrack view: no tempo mark is drawn
// over another (canon.gp5 bar 222 has changes a sixteenth apart).
TEST(TempoMarks, NoCorpusScoreDrawsMarksOverEachOther)
{
    TAVLO_REQUIRE_CORPUS();
    int marks = 0;
    for (const char* folder : {"gp3", "gp4", "gp5", "gpx", "gp7", "gp8"}) {
        for (const auto& path : test::corpusFiles(folder)) {
            std::shared_ptr<Score> score;
            try {
                score = std::make_shared<Score>(gp::readScore(QString::fromStdString(path.string())));
            } catch (const std::exception&) {
                continue;  // the corpus layout test reports unreadable files
            }
            for (bool multitrack : {false, true}) {
                SCOPED_TRACE(path.string() + (multitrack ? " multitrack" : ""));
                ScorePage page;
                page.setScore(score);
                page.setMusicFontFamily(musicFamily());
                // Only the first mode is forced; the other two are handed back with the values the
                // page already has.
                page.setLayoutModes(true, page.layoutMode().verticalMode, page.layoutMode().horizontalMode);
                page.setMultitrack(multitrack);
                page.relayout(false, -1);
                marks += static_cast<int>(page.tempoMarkList().size());
                const std::vector<std::string> overlaps = overlappingMarks(page);
                // The message, and with it front(), is evaluated only when the check fails, so it
                // never reads from an empty list.
                EXPECT_TRUE(overlaps.empty()) << overlaps.size() << " overlaps, first " << overlaps.front();
            }
        }
    }
    // Without this the test would also pass if no file could be read or no score had a tempo
    // change.
    EXPECT_GT(marks, 0);
}

TEST(MixMarkers, PlacementAndOtherTracks)
{
    MarkedScore s(2);
    Bar& bar = s.score->tracks[0].bars[3];
    // Three copies of the first beat in the second voice share its tick, so their markers compete
    // for one place. They must be set side by side: boxes 14 wide at steps of 18 leave a gap of 4.
    for (int i = 0; i < 3; ++i) {
        Beat extra = bar.beats[0];
        extra.voice = 1;
        extra.mixTableChange = Json{{"balance", Json{{"value", i}}}};
        bar.beats.push_back(extra);
    }
    // Track 1 is not shown. Its change in bar 5 applies to all tracks and appears greyed, while
    // the one in bar 6 concerns track 1 alone and is left out. With the three of bar 3 that makes
    // 4 markers.
    s.beat(1, 5, 0).mixTableChange = Json{{"volume", Json{{"value", 3}, {"allTracks", true}}}};
    s.beat(1, 6, 0).mixTableChange = Json{{"volume", Json{{"value", 3}}}};
    ScorePage& page = s.layOut();  // single track 0
    std::vector<const MixTableMarker*> bar3, greyed;
    for (const MixTableMarker& m : page.mixMarkers()) {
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
    EXPECT_EQ(page.mixMarkers().size(), 4u);
}

TEST(PerformanceTimeline, SwingLeadInAndEmptyScores)
{
    Track t = guitar(2);
    t.bars[0].tripletFeel = 1;
    // Four eighths and a half note fill the bar: 4 * 480 + 1920 = 3840 ticks.
    for (int i = 0; i < 4; ++i)
        addBeat(t.bars[0], 8, {{1, 0}});
    addBeat(t.bars[0], 2, {{1, 0}});
    addBeat(t.bars[1], 1, {{1, 0}});
    std::map<int, int> pairs;
    tripletFeelPairs(t.bars[0], pairs);
    // Keys are the ticks where a pair of eighths starts, values the length of one eighth. The
    // first bar starts at tick 960, so the pairs begin at 960 and 1920; the half note forms none.
    EXPECT_EQ(pairs, (std::map<int, int>{{960, 480}, {1920, 480}}));
    pairs.clear();
    t.bars[0].beats[1].dotted = true;  // a dotted eighth breaks the first pair
    tripletFeelPairs(t.bars[0], pairs);
    EXPECT_EQ(pairs, (std::map<int, int>{{1920, 480}}));
    // Undone so that the timeline below sees both pairs again.
    t.bars[0].beats[1].dotted = false;

    Note& grace = t.bars[0].beats[0].notes[0];
    grace.hasGrace = true;
    grace.graceDuration = 16;
    const Score score = scoreOf({t});
    // The grace note is a sixteenth, 3840 / 16 = 240 ticks, and is played before the bar's first
    // beat. The second bar has none and needs no lead-in.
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
    // Spans are counted in performance ticks from 0, not in score ticks: the pair at 1920 lies 960
    // into its bar and so comes at 240 + 960 = 1200.
    EXPECT_EQ(timeline.feelSpans[0].tick, 240);
    EXPECT_EQ(timeline.feelSpans[1].tick, 240 + 960);
    ASSERT_TRUE(timeline.passOrder);
    ASSERT_FALSE(timeline.tempoMap.empty());
    EXPECT_EQ(timeline.tempoMap.back().bpm, 120);

    // No tracks at all, and then a track without bars, both give an empty timeline.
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
    // Six quarters make 5760 ticks instead of the nominal 3840, although the first track's bar is
    // empty. The next bar starts there, and the total is 5760 + 3840 = 9600.
    EXPECT_EQ(overfull.segments[0].length, 6 * 960);
    EXPECT_EQ(overfull.segments[1].performanceStart, 6 * 960);
    EXPECT_EQ(overfull.totalLength, 6 * 960 + 3840);
}

