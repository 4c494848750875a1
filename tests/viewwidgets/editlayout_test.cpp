// What a relayout that keeps its caches re-measures after one bar was edited,
// and that inserting or removing a bar never reuses another bar's caches.

#include "model/defaults.h"
#include "view/barmetrics.h"
#include "view/barspacing.h"
#include "view/multitracklayout.h"
#include "view/scorepage.h"

#include "widget_support.h"
#include "document_paths.h"

#include <QImage>
#include <QRegion>

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

using namespace tavlo;
using namespace tavlo::widgettest;

namespace {

// Bar i holds a pattern chosen by i, so that no two neighbours look alike.
void fillDistinct(Track& track, int salt)
{
    for (std::size_t i = 0; i < track.bars.size(); ++i) {
        Bar& bar = track.bars[i];
        bar.beats.clear();
        switch ((i + salt) % 4) {
        case 0:
            for (int k = 0; k < 4; ++k)
                addBeat(bar, 4, {{1 + k % 3, static_cast<int>(i % 12)}});
            break;
        case 1:
            for (int k = 0; k < 8; ++k)
                addBeat(bar, 8, {{2, k}, {3, k + 2}});
            break;
        case 2:
            addBeat(bar, 2, {{4, 10 + static_cast<int>(i % 5)}});
            addBeat(bar, 4, {}, 0, 2);
            addBeat(bar, 8, {{5, 3}});
            addBeat(bar, 8, {{5, 5}, {4, 7}, {3, 7}});
            break;
        default:
            addBeat(bar, 1, {{6, static_cast<int>(i % 7)}});
            break;
        }
    }
}

std::shared_ptr<Score> distinctScore(int bars, int tracks)
{
    std::vector<Track> list;
    for (int t = 0; t < tracks; ++t) {
        Track track = guitar(bars, t == 0 ? "Lead" : "Rhythm");
        fillDistinct(track, t);
        list.push_back(std::move(track));
    }
    auto score = scoreWith({});
    score->tracks = list;
    score->barCount = bars;
    Json& records = tavlo::test::songTracks(score->document);
    for (int t = 0; t < tracks; ++t) {
        Json record = gp::defaultObject("Track");
        record.erase("color");
        records.push_back(std::move(record));
    }
    return score;
}

std::unique_ptr<ScorePage> pageOn(std::shared_ptr<Score> score, bool multitrack)
{
    auto page = std::make_unique<ScorePage>();
    page->setScore(std::move(score));
    page->setMusicFontFamily(musicFamily());
    page->setMultitrack(multitrack);
    page->relayout(false, -1);
    return page;
}

void expectSameRow(const SystemRow& a, const SystemRow& b)
{
    EXPECT_DOUBLE_EQ(a.top, b.top);
    EXPECT_DOUBLE_EQ(a.notationTop, b.notationTop);
    EXPECT_DOUBLE_EQ(a.tabTop, b.tabTop);
    EXPECT_DOUBLE_EQ(a.bottom, b.bottom);
    EXPECT_DOUBLE_EQ(a.markerY, b.markerY);
    EXPECT_DOUBLE_EQ(a.textY, b.textY);
    EXPECT_DOUBLE_EQ(a.chordY, b.chordY);
    EXPECT_DOUBLE_EQ(a.tempoY, b.tempoY);
    EXPECT_DOUBLE_EQ(a.endingY, b.endingY);
    EXPECT_DOUBLE_EQ(a.directionY, b.directionY);
    EXPECT_DOUBLE_EQ(a.fingeringHeight, b.fingeringHeight);
    EXPECT_DOUBLE_EQ(a.belowNotationY, b.belowNotationY);
    EXPECT_DOUBLE_EQ(a.tripletFeelY, b.tripletFeelY);
    EXPECT_DOUBLE_EQ(a.aboveTablatureY, b.aboveTablatureY);
    EXPECT_DOUBLE_EQ(a.lyricsY, b.lyricsY);
    EXPECT_EQ(a.pageIndex, b.pageIndex);
}

// The laid-out result of `page` equals that of a page laid out afresh on its score.
void expectSameAsFresh(ScorePage& page, bool paint)
{
    auto fresh = pageOn(page.shownScore(), page.layoutMode().multitrack);
    { tavlo::Cursor moved = fresh->editCursor(); moved.track = page.editCursor().track; fresh->setCursor(moved); }
    fresh->relayout(false, -1);
    ASSERT_EQ(page.systemRows().size(), fresh->systemRows().size());
    for (std::size_t r = 0; r < page.systemRows().size(); ++r) {
        SCOPED_TRACE(r);
        expectSameRow(page.systemRows()[r], fresh->systemRows()[r]);
    }
    EXPECT_EQ(page.rowBarLayouts(), fresh->rowBarLayouts());
    EXPECT_EQ(page.rowTrackIndex(), fresh->rowTrackIndex());
    EXPECT_EQ(page.barRowIndex(), fresh->barRowIndex());
    EXPECT_EQ(page.size(), fresh->size());
    for (const auto& [track, cache] : fresh->testProbes().trackPaintCaches()) {
        ASSERT_TRUE(page.testProbes().trackPaintCaches().count(track));
        EXPECT_EQ(page.testProbes().trackPaintCaches().at(track).alternateEndings, cache.alternateEndings);
    }
    if (paint) {
        QImage a(page.size(), QImage::Format_ARGB32_Premultiplied);
        QImage b(fresh->size(), QImage::Format_ARGB32_Premultiplied);
        a.fill(Qt::transparent);
        b.fill(Qt::transparent);
        page.QWidget::render(&a);
        fresh->QWidget::render(&b);
        EXPECT_TRUE(a == b) << "the painted pages differ";
    }
}

struct Counts {
    long long spaced = barSpacingCount();
    long long measured = barMeasureCount();
    long long merged = mergedBarCount();
    std::map<int, long long> rows;
    explicit Counts(const ScorePage& page) : rows(page.testProbes().measuredRowCounts) {}
};

TEST(EditRelayout, OneBarEditReMeasuresOnlyThatBar)
{
    for (bool multitrack : {false, true}) {
        SCOPED_TRACE(multitrack ? "multitrack" : "page view");
        auto page = pageOn(distinctScore(200, 2), multitrack);
        const auto systemsBefore = page->testProbes().mergedGridCache().systems;

        Bar& inScore = page->shownScore()->tracks[0].bars[100];
        Bar previous = inScore;
        inScore.beats.front().notes.front().velocity = 40;  // the width stays
        page->invalidateBar(0, inScore, previous);
        const Counts before(*page);
        page->relayout(true, 0);

        EXPECT_EQ(barSpacingCount() - before.spaced, 1);
        EXPECT_EQ(barMeasureCount() - before.measured, 2);  // bars 100 and 99
        EXPECT_TRUE(page->testProbes().barMetricsCache().count(&inScore));
        EXPECT_TRUE(page->testProbes().barMetricsCache().count(&page->shownScore()->tracks[0].bars[99]));
        if (multitrack) {
            EXPECT_EQ(mergedBarCount() - before.merged, 1);
            const auto rowsOf = [&](int track) {
                auto it = page->testProbes().measuredRowCounts.find(track);
                return it == page->testProbes().measuredRowCounts.end() ? 0 : it->second;
            };
            const auto rowsBefore = [&](int track) {
                auto it = before.rows.find(track);
                return it == before.rows.end() ? 0 : it->second;
            };
            EXPECT_EQ(rowsOf(1), rowsBefore(1)) << "rows of the other track were measured";
            // Every system that does not hold bar 100 shares its bar list with the cache.
            ASSERT_EQ(page->testProbes().mergedGridCache().systems.size(), systemsBefore.size());
            const int edited = page->barRowIndex()[100];
            for (std::size_t r = 0; r < page->rowBarLayouts().size(); ++r) {
                const std::size_t system = r / 2;
                if (static_cast<int>(system) == edited / 2)
                    continue;
                EXPECT_TRUE(page->rowBarLayouts()[r].isSharedWith(page->testProbes().mergedGridCache().systems[system])) << r;
            }
        }
        expectSameAsFresh(*page, false);
    }
}

// Part of a bar-structure change: renumbers bars and beats from `index` on.
void renumber(Score& score, int index)
{
    for (Track& track : score.tracks) {
        int t = index == 0 ? 960
                           : track.bars[static_cast<std::size_t>(index - 1)].start
                                 + track.bars[static_cast<std::size_t>(index - 1)].length;
        for (std::size_t i = static_cast<std::size_t>(index); i < track.bars.size(); ++i) {
            Bar& bar = track.bars[i];
            bar.headerIndex = static_cast<int>(i);
            bar.start = t;
            int running[2] = {t, t};
            for (Beat& beat : bar.beats) {
                int& r = running[beat.voice == 1 ? 1 : 0];
                beat.start = r;
                if (beat.status != 0)
                    r += beat.ticks;
            }
            t += bar.length;
        }
    }
    score.barCount = static_cast<int>(score.tracks.front().bars.size());
}

// Ten distinct bars with a repeat from bar 4 and alternate endings over bars 6-7 and 8.
std::shared_ptr<Score> endingsScore()
{
    auto score = distinctScore(10, 2);
    for (Track& t : score->tracks) {
        t.bars[4].isRepeatOpen = true;
        t.bars[6].repeatAlternative = 1;
        t.bars[7].repeatAlternative = 1;
        t.bars[7].repeatClose = 1;
        t.bars[8].repeatAlternative = 2;
    }
    return score;
}

TEST(EditRelayout, InsertedOrRemovedBarIsLaidOutAfresh)
{
    enum class Path { Structural, KeepingCaches };
    for (bool multitrack : {false, true})
        for (bool insert : {true, false})
            for (Path path : {Path::Structural, Path::KeepingCaches}) {
                SCOPED_TRACE(std::string(multitrack ? "multitrack" : "page view") + (insert ? " insert" : " remove")
                             + (path == Path::Structural ? " structural" : " keeping caches"));
                auto page = pageOn(endingsScore(), multitrack);
                Score& score = *page->shownScore();
                const Bar replaced = score.tracks[0].bars[3];
                for (Track& t : score.tracks) {
                    if (insert) {
                        Bar empty;
                        t.bars.insert(t.bars.begin() + 3, empty);
                    } else {
                        t.bars.erase(t.bars.begin() + 3);
                    }
                }
                renumber(score, 3);
                if (path == Path::Structural) {
                    page->relayout(false, -1);
                } else {
                    page->invalidateBar(0, score.tracks[0].bars[3], replaced);
                    page->relayout(true, -1);
                }
                EXPECT_FALSE(page->barRowIndex().empty());
                expectSameAsFresh(*page, true);
            }
}

// The first bar of each system, in order: where the breaks fall.
std::vector<int> systemStarts(const ScorePage& page)
{
    std::vector<int> starts;
    for (const QList<BarLayout>& bars : page.rowBarLayouts())
        if (!bars.isEmpty())
            starts.push_back(bars.constFirst().bar);
    return starts;
}

QImage paintedPage(ScorePage& page)
{
    QImage image(page.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    page.QWidget::render(&image);
    return image;
}

// Repainting what the last relayout named over `shown` (the page painted
// before it) gives the pixels of a page laid out and painted afresh.
void expectRepaintGivesFresh(ScorePage& page, QImage& shown)
{
    if (page.testProbes().lastRelayoutRepaintsAll || shown.size() != page.size())
        return;
    const QRegion& repaint = page.testProbes().lastRelayoutRepaint;
    // render places the region's bounding corner at the offset given.
    page.QWidget::render(&shown, repaint.boundingRect().topLeft(), repaint);
    auto fresh = pageOn(page.shownScore(), page.layoutMode().multitrack);
    { tavlo::Cursor moved = fresh->editCursor(); moved.track = page.editCursor().track; fresh->setCursor(moved); }
    fresh->relayout(false, -1);
    const QImage expected = paintedPage(*fresh);
    QRect stale;
    for (int y = 0; y < expected.height(); ++y)
        for (int x = 0; x < expected.width(); ++x)
            if (shown.pixel(x, y) != expected.pixel(x, y))
                stale |= QRect(x, y, 1, 1);
    EXPECT_TRUE(stale.isNull()) << "stale pixels left in " << stale.x() << "," << stale.y() << " " << stale.width()
                                << "x" << stale.height();
}

// One-bar edits through the path the window takes (invalidateBar, then
// barsChanged): the kept layout equals a fresh one, and repainting only what
// the relayout names over the page painted before gives the fresh page's pixels.
TEST(EditRelayout, EditedPageEqualsAFreshLayoutAndRepaintsOnlyWhatChanged)
{
    enum class Breaks { Stay, Move };
    struct Case {
        const char* name;
        bool multitrack;
        int track;
        int bar;  // -1: the last bar
        std::function<void(Bar&)> edit;
        Breaks breaks;
        bool partialRepaint;  // the relayout names rectangles rather than the whole page
    };
    const auto fret = [](Bar& bar) {
        Note& n = bar.beats.front().notes.front();
        n.fret = (n.fret + 5) % 13;
    };
    const auto wider = [](Bar& bar) {
        bar.beats.clear();
        for (int k = 0; k < 32; ++k)
            addBeat(bar, 32, {{1 + k % 6, k % 10}, {(k + 3) % 6 + 1, 12}});
    };
    const auto narrower = [](Bar& bar) {
        bar.beats.clear();
        addBeat(bar, 1, {{3, 2}});
    };
    const auto vibrato = [](Bar& bar) {
        for (Beat& b : bar.beats)
            for (Note& n : b.notes)
                n.vibrato = !n.vibrato;
    };
    const Case cases[] = {
        {"note change", false, 0, 41, fret, Breaks::Stay, true},
        {"vibrato on every note (runs rescanned)", false, 0, 42, vibrato, Breaks::Stay, true},
        // Thirty-two two-note 32nds no longer fit beside the system's other bars.
        {"bar gets wider", false, 0, 41, wider, Breaks::Move, false},
        {"bar gets narrower", false, 0, 41, narrower, Breaks::Move, false},
        // The new pitch may raise the row: the rows after it on the page move.
        {"first system", false, 0, 0, fret, Breaks::Stay, false},
        {"last system", false, 0, -1, fret, Breaks::Stay, true},
        {"first system gets wider", false, 0, 1, wider, Breaks::Move, false},
        {"last system gets narrower", false, 0, -1, narrower, Breaks::Stay, false},
        {"multitrack, second track", true, 1, 41, fret, Breaks::Stay, false},
        {"multitrack, bar gets wider", true, 0, 41, wider, Breaks::Move, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto score = distinctScore(120, 2);
        // Vibrato runs across bars: the kept runs must follow the edit.
        for (int b = 30; b < 60; b += 7)
            score->tracks[0].bars[static_cast<std::size_t>(b)].beats.front().notes.front().vibrato = true;
        auto page = pageOn(score, c.multitrack);
        const std::vector<int> startsBefore = systemStarts(*page);
        QImage shown = paintedPage(*page);

        const int barIndex = c.bar >= 0 ? c.bar : score->barCount - 1;
        Bar& inScore = score->tracks[static_cast<std::size_t>(c.track)].bars[static_cast<std::size_t>(barIndex)];
        Bar previous = inScore;
        c.edit(inScore);
        page->invalidateBar(c.track, inScore, previous);
        page->barsChanged({{c.track, barIndex}});

        if (c.breaks == Breaks::Move)
            EXPECT_NE(systemStarts(*page), startsBefore) << "the edit was meant to move the breaks";
        else
            EXPECT_EQ(systemStarts(*page), startsBefore);
        expectSameAsFresh(*page, true);
        const QRegion& repaint = page->testProbes().lastRelayoutRepaint;
        if (c.partialRepaint) {
            EXPECT_FALSE(page->testProbes().lastRelayoutRepaintsAll);
            long long area = 0;
            for (const QRect& r : repaint)
                area += static_cast<long long>(r.width()) * r.height();
            EXPECT_LT(area, static_cast<long long>(page->width()) * page->height() / 4);
        }
        if (c.partialRepaint && c.breaks == Breaks::Stay && !c.multitrack) {
            // Rows other than those of the edited bar and its neighbours are left alone.
            const auto near = [&](std::size_t r) {
                for (int b = std::max(barIndex - 1, 0); b <= std::min(barIndex + 1, score->barCount - 1); ++b)
                    if (page->barRowIndex()[static_cast<std::size_t>(b)] == static_cast<int>(r))
                        return true;
                return false;
            };
            for (std::size_t r = 0; r < page->systemRows().size(); ++r) {
                if (near(r))
                    continue;
                const SystemRow& row = page->systemRows()[r];
                const QRect inside =
                    page->toWidgetRect(QRectF(0, row.top, page->width(), row.bottom - row.top)).toAlignedRect();
                const QRect core = inside.adjusted(0, inside.height() / 4, 0, -inside.height() / 4);
                EXPECT_FALSE(repaint.intersects(core)) << "row " << r << " was repainted";
            }
        }
        expectRepaintGivesFresh(*page, shown);
    }
}

// Vibrato runs carried through ties follow an edit far from where they start:
// the rescan runs past its checkpoint when the open runs changed.
TEST(EditRelayout, VibratoRunThroughTiesFollowsAnEdit)
{
    auto score = distinctScore(200, 1);
    Track& track = score->tracks[0];
    // A whole-note run tied from bar 60 to bar 140 on string 6.
    for (int b = 60; b <= 140; ++b) {
        Bar& bar = track.bars[static_cast<std::size_t>(b)];
        bar.beats.clear();
        Beat& beat = addBeat(bar, 1, {{6, 3}});
        if (b > 60)
            beat.notes.front().type = 2;
    }
    renumber(*score, 0);
    auto page = pageOn(score, false);
    for (bool on : {true, false}) {
        SCOPED_TRACE(on ? "vibrato on" : "vibrato off");
        QImage shown = paintedPage(*page);
        Bar& first = track.bars[60];
        Bar previous = first;
        first.beats.front().notes.front().vibrato = on;
        page->invalidateBar(0, first, previous);
        page->barsChanged({{0, 60}});
        const TrackPaintCache& cache = page->trackPaintCache(0);
        EXPECT_EQ(cache.vibratoBeats.count(&track.bars[140].beats.front()), on ? 1u : 0u);
        EXPECT_EQ(cache.vibratoBeats, vibratoRuns(track));
        expectSameAsFresh(*page, false);
        // The run's last bar, far past the edit, shows the change.
        const QRect lastRow = page->toWidgetRect(QRectF(0, page->systemRows()[page->barRowIndex()[140]].top, 1, 1)).toAlignedRect();
        EXPECT_TRUE(page->testProbes().lastRelayoutRepaintsAll || page->testProbes().lastRelayoutRepaint.intersects(
                        QRect(0, lastRow.top(), page->width(), 2)));
        expectRepaintGivesFresh(*page, shown);
    }
}

// An edit in a track with vibratos rescans the runs up to the next
// checkpoint; the rescanned bars whose runs came out unchanged keep their
// rows, and only the edited bar's row and its neighbours' are repainted.
TEST(EditRelayout, RescannedVibratosRepaintOnlyBarsWhoseRunsChanged)
{
    auto score = distinctScore(200, 1);
    for (int b = 0; b < 200; b += 5)
        score->tracks[0].bars[static_cast<std::size_t>(b)].beats.front().notes.front().vibrato = true;
    auto page = pageOn(score, false);
    QImage shown = paintedPage(*page);
    const int edited = 66;  // the rescan runs on to the checkpoint at bar 128
    Bar& bar = score->tracks[0].bars[edited];
    Bar previous = bar;
    bar.beats.front().notes.front().fret = (bar.beats.front().notes.front().fret + 1) % 12;
    page->invalidateBar(0, bar, previous);
    page->barsChanged({{0, edited}});
    expectSameAsFresh(*page, false);
    ASSERT_FALSE(page->testProbes().lastRelayoutRepaintsAll);
    const double farTop = page->systemRows()[page->barRowIndex()[edited + 1]].bottom + 14;  // past the neighbour row and its gap
    const QRect far = page->toWidgetRect(QRectF(0, farTop, 1, page->systemRows()[page->barRowIndex()[127]].bottom - farTop))
                          .toAlignedRect()
                          .adjusted(0, 2, page->width(), -2);
    EXPECT_FALSE(page->testProbes().lastRelayoutRepaint.intersects(far)) << "rows whose runs did not change were repainted";
    expectRepaintGivesFresh(*page, shown);
}

// Stem and beam records of the bars of systems an edit leaves alone survive
// its relayout (and paint as a fresh page does); a page-wide setting the
// records depend on drops them.
TEST(EditRelayout, NotationRecordsOfUnchangedSystemsSurviveOnlyWhatLeavesThemValid)
{
    struct Case {
        const char* name;
        std::function<void(ScorePage&)> change;  // besides the edit of bar 40
        bool kept;
    };
    const Case cases[] = {
        {"edit only", {}, true},
        {"staff space changed", [](ScorePage& p) { p.testProbes().staffSpace() *= 1.25; }, false},
        {"notation moved an octave", [](ScorePage& p) { p.testProbes().fixedTransposition() = true; p.testProbes().fixedTranspositionSemitones() = 12; },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto score = distinctScore(120, 1);
        auto page = pageOn(score, false);
        paintedPage(*page);
        const Bar* far = &score->tracks[0].bars[100];
        ASSERT_TRUE(page->testProbes().barNotationCache().count(far));
        const auto before = page->testProbes().barNotationCache().at(far);
        Bar& bar = score->tracks[0].bars[40];
        Bar previous = bar;
        bar.beats.front().notes.front().fret = (bar.beats.front().notes.front().fret + 3) % 12;
        page->invalidateBar(0, bar, previous);
        if (c.change)
            c.change(*page);
        page->barsChanged({{0, 40}});
        const auto it = page->testProbes().barNotationCache().find(far);
        EXPECT_EQ(it != page->testProbes().barNotationCache().end() && it->second == before, c.kept);
        EXPECT_FALSE(page->testProbes().barNotationCache().count(&bar));
        if (!c.change)
            expectSameAsFresh(*page, true);
    }
}

TEST(EditRelayout, CachesFitOnlyTheBarsTheyWereBuiltFor)
{
    auto page = pageOn(distinctScore(6, 1), false);
    EXPECT_TRUE(page->layoutCachesFitScore());
    page->shownScore()->tracks[0].bars.pop_back();
    page->shownScore()->barCount = 5;
    EXPECT_FALSE(page->layoutCachesFitScore());
    page->relayout(true, -1);
    EXPECT_TRUE(page->layoutCachesFitScore());
    EXPECT_EQ(page->testProbes().pageSpacingCache().valid.size(), 5u);
}

}  // namespace

namespace {

// Where in its row the edited bar sits.
enum class Place { MidRow, RowStart, RowEnd, PageStart, PageEnd };

int barAt(const ScorePage& page, Place place)
{
    // A row in the middle of the first page, or the rows around the first page break.
    std::size_t r = std::min<std::size_t>(3, page.systemRows().size() - 1);
    if (place == Place::PageStart || place == Place::PageEnd) {
        for (std::size_t k = 1; k < page.systemRows().size(); ++k)
            if (page.systemRows()[k].pageIndex != page.systemRows()[k - 1].pageIndex) {
                r = place == Place::PageStart ? k : k - 1;
                break;
            }
    }
    const QList<BarLayout>& bars = page.rowBarLayouts()[r];
    switch (place) {
    case Place::MidRow:
        return bars[bars.size() / 2].bar;
    case Place::RowStart:
    case Place::PageStart:
        return bars.constFirst().bar;
    default:
        return bars.constLast().bar;
    }
}

// The bar holds one beat per note given, in order, in quarters or halves.
void setBeats(Bar& bar, std::initializer_list<std::pair<int, int>> notes)
{
    bar.beats.clear();
    const int value = notes.size() <= 2 ? 2 : 4;
    for (const auto& n : notes)
        addBeat(bar, value, {n});
}

}  // namespace

// Edits whose drawing reaches past the edited bar (ties, slides, bends,
// let ring, ottava, vibrato runs), at a row's start and end and at a page
// break: repainting only what the relayout names over the page painted
// before gives a freshly painted page, pixel for pixel. Edits that only
// change the bar's own notes repaint its column rather than whole rows.
TEST(EditRelayout, PartialRepaintOfEditsReachingAcrossBarLinesGivesFreshPixels)
{
    struct Case {
        const char* name;
        Place place;
        // Shapes bars b-1, b and b+1 before the page is laid out.
        std::function<void(Bar& before, Bar& bar, Bar& after)> setup;
        std::function<void(Bar&)> edit;
        bool columnsOnly;  // the edited bar's row is not repainted whole
        // Shapes bar b-2 (in the same row), when given.
        std::function<void(Bar&)> twoBefore = nullptr;
    };
    const auto none = [](Bar&, Bar& bar, Bar&) { setBeats(bar, {{2, 10}, {3, 14}}); };
    // A whole tone up, from a natural to a natural in two digits inside the
    // staff: the bar keeps its width and the row its height.
    const auto firstFret = [](Bar& bar) { bar.beats.front().notes.front().fret += 2; };
    const auto lastFret = [](Bar& bar) { bar.beats.back().notes.front().fret += 2; };
    const auto tieIn = [](Bar& before, Bar& bar, Bar&) {
        setBeats(before, {{2, 14}, {3, 15}});
        setBeats(bar, {{3, 15}, {2, 10}});
        bar.beats.front().notes.front().type = 2;
    };
    const auto tieOut = [](Bar&, Bar& bar, Bar& after) {
        setBeats(bar, {{2, 16}, {4, 12}});
        setBeats(after, {{4, 12}, {1, 13}});
        after.beats.front().notes.front().type = 2;
    };
    const auto slideIn = [](Bar& before, Bar& bar, Bar&) {
        setBeats(before, {{2, 14}, {3, 15}});
        before.beats.back().notes.front().slides = {1};
        setBeats(bar, {{3, 14}, {2, 10}});
    };
    const auto hammerIn = [](Bar& before, Bar& bar, Bar&) {
        setBeats(before, {{2, 14}, {3, 15}});
        before.beats.back().notes.front().hammer = true;
        setBeats(bar, {{3, 14}, {2, 10}});
    };
    const auto slideOut = [](Bar&, Bar& bar, Bar& after) {
        setBeats(bar, {{2, 6}, {4, 2}});
        bar.beats.back().notes.front().slides = {2};
        setBeats(after, {{4, 4}, {1, 3}});
    };
    const auto bendHeld = [](Bar&, Bar& bar, Bar& after) {
        setBeats(bar, {{2, 16}, {3, 17}});
        bar.beats.back().notes.front().bend = {{0, 0, false}, {6, 4, false}, {12, 4, false}};
        setBeats(after, {{3, 17}, {1, 13}});
        after.beats.front().notes.front().type = 2;
    };
    const auto letRingBefore = [](Bar& before, Bar& bar, Bar&) {
        setBeats(before, {{2, 4}, {3, 5}, {4, 6}, {5, 7}});
        for (Beat& b : before.beats)
            b.notes.front().letRing = true;
        setBeats(bar, {{3, 6}, {2, 6}});
    };
    const auto letRingIn = [](Bar& before, Bar& bar, Bar& after) {
        for (Bar* b : {&before, &bar, &after})
            for (Beat& beat : b->beats)
                for (Note& n : beat.notes)
                    n.letRing = true;
    };
    const auto ottava = [](Bar& before, Bar& bar, Bar& after) {
        for (Bar* b : {&before, &bar, &after})
            for (Beat& beat : b->beats)
                beat.octave = 1;
    };
    const auto vibratoRun = [](Bar& before, Bar& bar, Bar& after) {
        setBeats(before, {{2, 4}, {3, 5}});
        setBeats(bar, {{3, 6}, {2, 6}});
        setBeats(after, {{2, 2}, {3, 3}});
        for (Bar* b : {&before, &bar, &after})
            for (Beat& beat : b->beats)
                beat.notes.front().vibrato = true;
    };
    // Drawn from two bars before over the edited bar's columns, past the
    // bar between them.
    const auto plain = [](Bar& before, Bar& bar, Bar&) {
        setBeats(before, {{2, 4}});
        setBeats(bar, {{3, 6}, {2, 10}});
    };
    const auto longText = [](Bar& far) {
        setBeats(far, {{2, 4}, {3, 5}});
        far.beats.back().text = "a beat text long enough to run on over the next two bars";
    };
    const auto longChord = [](Bar& far) {
        setBeats(far, {{2, 4}, {3, 5}});
        far.beats.back().chordName = "C#m7b5add11(no3)/G#";
    };
    const auto longMarker = [](Bar& far) {
        setBeats(far, {{2, 4}, {3, 5}});
        far.marker = "Second verse, with a marker text that runs on over the bars";
    };
    const Case cases[] = {
        {"beat text from two bars before", Place::MidRow, plain, lastFret, true, longText},
        {"chord name from two bars before", Place::MidRow, plain, lastFret, true, longChord},
        {"marker from two bars before", Place::MidRow, plain, lastFret, true, longMarker},
        {"own note, mid row", Place::MidRow, none, firstFret, true},
        {"own note, row start", Place::RowStart, none, firstFret, true},
        {"own note, row end", Place::RowEnd, none, lastFret, true},
        {"own note, first bar of a page", Place::PageStart, none, firstFret, true},
        {"own note, last bar of a page", Place::PageEnd, none, lastFret, true},
        {"tied from the bar before", Place::MidRow, tieIn, lastFret, true},
        {"tied from the row before", Place::RowStart, tieIn, lastFret, true},
        {"tied over the page break", Place::PageStart, tieIn, lastFret, true},
        {"tied into the next row", Place::RowEnd, tieOut, lastFret, true},
        {"tied into the next bar", Place::MidRow, tieOut, lastFret, true},
        {"slide from the bar before", Place::MidRow, slideIn, firstFret, true},
        {"hammer from the row before", Place::RowStart, hammerIn, firstFret, true},
        {"slide into the next row", Place::RowEnd, slideOut, lastFret, false},
        {"bend held into the next bar", Place::MidRow, bendHeld, lastFret, true},
        {"bend held over the page break", Place::PageEnd, bendHeld, lastFret, true},
        {"let ring ending at the bar", Place::MidRow, letRingBefore, firstFret, false},
        {"let ring through the bar", Place::RowEnd, letRingIn, firstFret, false},
        {"ottava through the bar", Place::RowStart, ottava, firstFret, false},
        {"vibrato run through the bar", Place::MidRow, vibratoRun, firstFret, false},
        {"vibrato run over the row start", Place::RowStart, vibratoRun, lastFret, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto score = distinctScore(120, 1);
        Track& track = score->tracks[0];
        const int b = barAt(*pageOn(score, false), c.place);
        ASSERT_GT(b, 0);
        ASSERT_LT(b + 1, score->barCount);
        c.setup(track.bars[static_cast<std::size_t>(b - 1)], track.bars[static_cast<std::size_t>(b)],
                track.bars[static_cast<std::size_t>(b + 1)]);
        if (c.twoBefore) {
            ASSERT_EQ(pageOn(score, false)->barRowIndex()[static_cast<std::size_t>(b - 2)],
                      pageOn(score, false)->barRowIndex()[static_cast<std::size_t>(b)]);
            c.twoBefore(track.bars[static_cast<std::size_t>(b - 2)]);
        }
        renumber(*score, 0);
        auto page = pageOn(score, false);
        QImage shown = paintedPage(*page);

        Bar& inScore = track.bars[static_cast<std::size_t>(b)];
        Bar previous = inScore;
        c.edit(inScore);
        page->invalidateBar(0, inScore, previous);
        page->barsChanged({{0, b}});

        expectSameAsFresh(*page, false);
        ASSERT_FALSE(page->testProbes().lastRelayoutRepaintsAll);
        const int row = page->barRowIndex()[static_cast<std::size_t>(b)];
        const QList<BarLayout>& bars = page->rowBarLayouts()[static_cast<std::size_t>(row)];
        // The middle of the row's bar farthest from the edited one.
        const BarLayout& far = std::abs(bars.constFirst().bar - b) > std::abs(bars.constLast().bar - b)
                                   ? bars.constFirst()
                                   : bars.constLast();
        const SystemRow& r = page->systemRows()[static_cast<std::size_t>(row)];
        const QPoint farPoint = page->toWidgetRect(QRectF(page->metrics().systemLeft + far.x + far.width / 2,
                                                          (r.top + r.bottom) / 2, 1, 1))
                                    .toAlignedRect()
                                    .topLeft();
        if (c.columnsOnly) {
            ASSERT_GE(std::abs(far.bar - b), 2) << "the row is too short for the case";
            EXPECT_FALSE(page->testProbes().lastRelayoutRepaint.contains(farPoint)) << "the whole row was repainted";
        } else {
            EXPECT_TRUE(page->testProbes().lastRelayoutRepaint.contains(farPoint)) << "the row was meant to be repainted whole";
        }
        expectRepaintGivesFresh(*page, shown);
    }
}
