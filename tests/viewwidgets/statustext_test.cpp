// The information bar's texts composed from a score page's cursor: beats
// and bar state, position, pages, time, track and title.

#include "view/statustext.h"
#include "view/scorepage.h"

#include "widget_support.h"

#include <gtest/gtest.h>

#include <functional>

using namespace tavlo;
using namespace tavlo::widgettest;

namespace {

// A page over `score`, laid out in the page view, the cursor at `cursor`.
struct StatusPage {
    ScorePage page;
    // The layout is made before the cursor is set, and both before texts() is called, since the
    // page text depends on the laid-out pages.
    explicit StatusPage(std::shared_ptr<Score> score, Cursor cursor = {0, 0, 0, 0, 1})
    {
        page.setMusicFontFamily(musicFamily());
        page.setScore(std::move(score));
        page.relayout(false, -1);
        page.setCursor(cursor);
    }
    StatusTexts texts(std::optional<long> playhead = std::nullopt) const
    {
        const std::optional<StatusTexts> made = statusTexts(*page.shownScore(), page, playhead);
        EXPECT_TRUE(made.has_value());
        // A missing result is recorded as a failure above, and the empty texts let the test go on
        // without reading an empty optional.
        return made.value_or(StatusTexts{});
    }
};

// One track of one bar in numerator/denominator holding beats of the given
// values (dotted when negative), each with a note; `status` 0 leaves them empty.
std::shared_ptr<Score> oneBar(int numerator, int denominator, std::initializer_list<int> values, int status = 1)
{
    Track track = guitar(0);
    Bar& bar = addBar(track, numerator, denominator);
    // The sign carries the dot: -4 adds a dotted quarter, worth three eighths.
    for (int v : values) {
        Beat& beat = addBeat(bar, std::abs(v), {{1, 0}}, 0, status);
        beat.dotted = v < 0;
    }
    return scoreWith({track});
}

}  // namespace

TEST(StatusTexts, BeatsAndBarStateOfTheCursorVoice)
{
    // Beats are counted in the meter's denominator: in 6/8 a dotted quarter and an eighth make 3 +
    // 1 = 4 of 6. In 3/4 a dotted half and a quarter make 4 of 3, too many.
    const struct Case {
        const char* name;
        std::function<std::shared_ptr<Score>()> score;
        const char* meter;
        const char* state;
        // 1 warns of a wrong length, 2 marks a full bar and 0 shows nothing. A bar being edited
        // keeps its state text but gets 0.
        int indicator;
    } cases[] = {
        {"three quarters in 4/4", [] { return oneBar(4, 4, {4, 4, 4}); }, "3 of 4 Beats", "Bar Incomplete", 1},
        {"dotted half and quarter in 3/4", [] { return oneBar(3, 4, {-2, 4}); }, "4 of 3 Beats", "Bar Exceeded", 1},
        {"eighths count in eighths in 6/8", [] { return oneBar(6, 8, {-4, 8}); }, "4 of 6 Beats", "Bar Incomplete", 1},
        {"a half beat in 4/4", [] { return oneBar(4, 4, {4, 8}); }, "1 1/2 of 4 Beats", "Bar Incomplete", 1},
        {"full 4/4", [] { return oneBar(4, 4, {2, 2}); }, "4 of 4 Beats", "Bar Completed", 2},
        {"only empty beats", [] { return oneBar(4, 4, {4, 4}, 0); }, "0 of 4 Beats", "Bar Empty", 0},
        {"a triplet of quarters fills a half",
         [] {
             std::shared_ptr<Score> score = oneBar(2, 4, {4, 4, 4});
             for (Beat& beat : score->tracks[0].bars[0].beats) {
                 // Three notes in the time of two: 3 quarters * 2 / 3 = 2 beats.
                 beat.enters = 3;
                 beat.times = 2;
             }
             return score;
         },
         "2 of 2 Beats", "Bar Completed", 2},
        {"the second voice does not count for the first",
         [] {
             std::shared_ptr<Score> score = oneBar(4, 4, {2});
             // The whole note goes into voice 1; counted in, it would raise the total to 6 of 4.
             addBeat(score->tracks[0].bars[0], 1, {{2, 2}}, 1);
             return score;
         },
         "2 of 4 Beats", "Bar Incomplete", 1},
        {"a bar being edited shows no warning",
         [] {
             std::shared_ptr<Score> score = oneBar(4, 4, {4});
             score->tracks[0].bars[0].editedBadDuration = true;
             return score;
         },
         "1 of 4 Beats", "Bar Incomplete", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const StatusTexts texts = StatusPage(c.score()).texts();
        EXPECT_EQ(texts.meter, QLatin1String(c.meter));
        EXPECT_EQ(texts.barState, QLatin1String(c.state));
        EXPECT_EQ(texts.barIndicator, c.indicator);
        EXPECT_EQ(texts.position, QStringLiteral("Bar 1 of 1"));
    }
}

TEST(StatusTexts, PositionTrackAndTitleFollowTheCursor)
{
    Track lead = guitar(3, "Lead");
    Track bass = guitar(3, "  Bass\tline ");
    std::shared_ptr<Score> score = scoreWith({lead, bass});
    // A reference into the shared score, so the changes made further down reach the pages built
    // after them.
    Json& song = score->document["song"];
    song["artist"] = "  The   Band ";
    song["title"] = "Song";
    song["subtitle"] = "live";
    const struct Case {
        const char* name;
        Cursor cursor;
        const char* position;
        const char* track;
    } cases[] = {
        {"first track, middle bar", {0, 1, 0, 0, 1}, "Bar 2 of 3", "Lead"},
        {"second track, last bar", {1, 2, 0, 0, 1}, "Bar 3 of 3", "  Bass\tline "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const StatusTexts texts = StatusPage(score, c.cursor).texts();
        EXPECT_EQ(texts.position, QLatin1String(c.position));
        // The label simplifies the track name; the text is the track's own.
        EXPECT_EQ(texts.track, QLatin1String(c.track));
        // Runs of blanks shrink to one and the ends are trimmed in the title, unlike in the track
        // text.
        EXPECT_EQ(texts.title, QStringLiteral("The Band - Song (live)"));
    }

    // A song without texts of the right type has no title.
    song["artist"] = 5;
    song["title"] = nullptr;
    song.erase("subtitle");
    EXPECT_EQ(StatusPage(score).texts().title, QString());

    // No track or no bar: nothing to tell.
    StatusPage page(score);
    // The page still has a valid cursor and score here; the score passed in decides.
    EXPECT_FALSE(statusTexts(Score{}, page.page, std::nullopt).has_value());
    Score barless;
    barless.tracks.push_back(guitar(0));
    EXPECT_FALSE(statusTexts(barless, page.page, std::nullopt).has_value());
}

TEST(StatusTexts, PagesCountOnlyInThePageView)
{
    Track track = guitar(120);
    for (Bar& bar : track.bars)
        for (int k = 0; k < 8; ++k)
            addBeat(bar, 8, {{1 + k % 6, k}});
    StatusPage first(scoreWith({track}));
    // With a single page, the first and the last bar would give the same text.
    ASSERT_GT(first.page.pageRects().size(), 1u);
    const QString count = QString::number(first.page.pageRects().size());
    EXPECT_TRUE(first.texts().pageShown);
    EXPECT_EQ(first.texts().page, QStringLiteral("Page 1 of ") + count);

    StatusPage last(first.page.shownScore(), {0, 119, 0, 0, 1});
    // arg() replaces both markers with the count, giving the last page of that many.
    EXPECT_EQ(last.texts().page, QStringLiteral("Page %1 of %1").arg(count));

    last.page.setLayoutModes(false, true, false);
    last.page.relayout(false, -1);
    EXPECT_FALSE(last.texts().pageShown);
}

TEST(StatusTexts, TimeOfTheCursorAndTheWholeScoreFromTheTempoMap)
{
    // Bars start at 960; at 60 bpm a quarter (960 ticks) lasts a second,
    // at 120 bpm half a second.
    StatusPage page(scoreWith({guitar(40)}));
    midi::Timeline timeline;
    // Each entry gives a tick, its time in milliseconds and the tempo from there. Five quarters at
    // 60 bpm reach 5000 ms at tick 4800; the 240 after it at 120 bpm add 120 s, hence 02:05. Bar
    // 31 starts at 960 + 31 * 3840 = 120000, which is 120 fast quarters or 60 s later, so 01:05.
    timeline.tempoMap = {{0, 0.0, 60}, {4800, 5000.0, 120}};
    timeline.totalLength = 4800 + 960 * 240;
    page.page.testProbes().performanceTimeline() = timeline;
    const struct Case {
        const char* name;
        Cursor cursor;
        const char* time;
    } cases[] = {
        {"first bar", {0, 0, 0, 0, 1}, "00:01 / 02:05"},
        {"where the tempo changes", {0, 1, 0, 0, 1}, "00:05 / 02:05"},
        {"a minute on at the faster tempo", {0, 31, 0, 0, 1}, "01:05 / 02:05"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        page.page.setCursor(c.cursor);
        EXPECT_EQ(page.texts().time, QLatin1String(c.time));
        // This timeline has no segments, so a playhead has no pass to choose and the time stays
        // the cursor's.
        EXPECT_EQ(page.texts(0L).time, QLatin1String(c.time));
    }
}

TEST(StatusTexts, ARunningPlaybackPlacesTheTimeOnItsPassOfARepeatedBar)
{
    // Bar 0 plays twice, then bar 1; 60 bpm throughout.
    StatusPage page(scoreWith({guitar(2)}));
    midi::Timeline timeline;
    // A segment holds its start in playback, its start in the score, its length and its bar.
    timeline.segments = {{0, 960, 3840, 0}, {3840, 960, 3840, 0}, {7680, 4800, 3840, 1}};
    timeline.tempoMap = {{0, 0.0, 60}};
    timeline.totalLength = 11520;
    page.page.testProbes().performanceTimeline() = timeline;
    EXPECT_EQ(page.texts().time, QStringLiteral("00:00 / 00:12"));
    // Tick 5000 falls in the second pass, which starts at 3840. The time shown is the cursor's
    // place in that pass, 3840 / 960 = 4 s, not the playhead's own 5.2 s.
    EXPECT_EQ(page.texts(5000L).time, QStringLiteral("00:04 / 00:12"));
}

TEST(StatusTexts, WithoutATempoMapTheClockRunsAt120)
{
    EXPECT_EQ(timelineMilliseconds(midi::Timeline{}, 960 * 4), 2000.0);
    StatusPage page(scoreWith({guitar(2)}), {0, 1, 0, 0, 1});
    page.page.testProbes().performanceTimeline() = midi::Timeline{};
    // Bar 1 starts at tick 4800, which is 2.5 s at 120 bpm; the fraction is cut off. The empty
    // timeline has no length, so the total is zero.
    EXPECT_EQ(page.texts().time, QStringLiteral("00:02 / 00:00"));
}
