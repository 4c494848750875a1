/*
 * Merges the spacing of several tracks into one grid of bars, then breaks that grid into systems
 * and stretches them to the page width. Stale per-track spacing is refilled first, on the thread
 * pool when the work is large enough; mergedBar then rebuilds the bars marked dirty, and a greedy
 * loop fills the systems. With a MergedGridCache, clean bars and unchanged systems are carried
 * over from the previous call, so the grid kept there must stay unstretched. The atomics at the
 * top are process-wide and hold the parallel switch and two observations about past calls.
 */
#include "view/multitracklayout.h"

#include "model/score.h"
#include "view/barspacing.h"
#include "view/justify.h"
#include "view/tracklayout.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <atomic>
#include <limits>

namespace tavlo {

namespace {

std::atomic<bool> parallelAllowed{true};
std::atomic<bool> ranParallel{false};
std::atomic<long long> mergedBars{0};

// True when no bar of the track needs spacing again. The settings are compared as well as the
// flags, because entries made for another note spacing, scaling or tablature setting keep their
// flags.
bool cacheComplete(const LayoutSpacingCache& c, int bars, int noteSpacing, int progressiveScaling, bool tab)
{
    return static_cast<int>(c.valid.size()) == bars && c.noteSpacing == noteSpacing
           && c.progressiveScaling == progressiveScaling && c.showTablature == tab
           && std::all_of(c.valid.begin(), c.valid.end(), [](char v) { return v != 0; });
}

// x of tick k in a track's spacing entry, from the bar's left edge.
double trackX(const BarSpacing& e, int k, int endTick)
{
    const auto& cols = e.beatX;
    // Without this return, the lookup below would read through the end iterator of an empty map.
    if (cols.empty())
        return e.contentStart;
    auto it = cols.lower_bound(k);
    if (it != cols.end() && it->first == k)
        return e.contentStart + it->second;
    // A tick before the track's first column shares that column's x, so it adds no distance of its
    // own.
    if (it == cols.begin())
        return e.contentStart + it->second;
    auto a = std::prev(it);
    if (it == cols.end()) {
        // Past the last column, x runs on towards the end of the content, reached at endTick: a
        // last column at tick 960 and x 40, content 80 wide and endTick 1920 put tick 1440 at 60.
        const double f = std::clamp(double(k - a->first) / std::max(1, endTick - a->first), 0.0, 1.0);
        return e.contentStart + a->second + (e.contentWidth - a->second) * f;
    }
    // Between two columns x is interpolated by tick: columns at 0 and 960 with x 0 and 40 put tick
    // 480 at 20.
    return e.contentStart + a->second
           + (it->second - a->second) * double(k - a->first) / std::max(1, it->first - a->first);
}

// Builds the unstretched grid bar i from the tracks' spacing entries, which must be filled
// beforehand; caches runs parallel to tracks. currentTrack must be a valid index even when tracks
// is empty, as its bar supplies the end tick.
BarLayout mergedBar(const Score& score, const std::vector<int>& tracks,
                    const std::vector<LayoutSpacingCache*>& caches, int i, int currentTrack, const Beat* tailBeat,
                    int tailBar)
{
    mergedBars.fetch_add(1, std::memory_order_relaxed);
    BarLayout out;
    out.bar = i;
    const Bar& cur = score.tracks[currentTrack].bars[i];
    out.endTick = cur.start + cur.length;
    if (tracks.empty()) {
        out.contentStart = 0;
        out.contentEnd = 18;
        out.width = 18;
        return out;
    }
    std::vector<int> ticks;
    for (std::size_t t = 0; t < tracks.size(); ++t) {
        const BarSpacing& e = caches[t]->bars[i];
        // The widest opening wins, so the content of all tracks starts at the same x.
        out.contentStart = t == 0 ? e.contentStart : std::max(out.contentStart, e.contentStart);
        out.dottedTupletBeats.insert(out.dottedTupletBeats.end(), e.dottedTupletBeats.begin(),
                                     e.dottedTupletBeats.end());
        for (const auto& [k, x] : e.beatX)
            ticks.push_back(k);
    }
    std::sort(ticks.begin(), ticks.end());
    // Beats sounding together in several tracks become one column.
    ticks.erase(std::unique(ticks.begin(), ticks.end()), ticks.end());

    double x = out.contentStart;
    for (std::size_t c = 0; c < ticks.size(); ++c) {
        if (c > 0) {
            // Each column lies as far from the one before as the most demanding track asks, and at
            // least 12. If one track puts ticks 0 and 960 at 0 and 40, and another puts 0, 480 and
            // 960 at 0, 15 and 30, both gaps are 20.
            double gap = 12;
            for (std::size_t t = 0; t < tracks.size(); ++t) {
                const BarSpacing& e = caches[t]->bars[i];
                gap = std::max(gap, trackX(e, ticks[c], out.endTick) - trackX(e, ticks[c - 1], out.endTick));
            }
            x += gap;
        }
        out.beatX.emplace_hint(out.beatX.end(), ticks[c], x);
    }

    double tail = -std::numeric_limits<double>::infinity();
    double extraMax = 0;
    for (std::size_t t = 0; t < tracks.size(); ++t) {
        const Track& track = score.tracks[tracks[t]];
        const Bar& bar = track.bars[i];
        const Bar* next = i + 1 < static_cast<int>(track.bars.size()) ? &track.bars[i + 1] : nullptr;
        // The 4 units for a double bar, or for a marker or key change in the next bar, are taken
        // out of each track's tail here. The largest is added once after contentEnd, where it
        // counts as fixed room and does not stretch.
        const double extra = bar.hasDoubleBar || (next && (next->hasMarker || !next->marker.empty()
                                                           || next->key != bar.key || next->minor != bar.minor))
                                 ? 4
                                 : 0;
        const BarSpacing& e = caches[t]->bars[i];
        const double lastX = ticks.empty() ? e.contentStart : trackX(e, ticks.back(), out.endTick);
        tail = std::max(tail, (e.fixedWidth + e.contentWidth) - lastX - extra);
        extraMax = std::max(extraMax, extra);
    }
    const double lastMerged = out.beatX.empty() ? out.contentStart : out.beatX.rbegin()->second;
    out.contentEnd = lastMerged + std::max(18.0, tail);

    // The set folds equal tuplet beats of different tracks into one entry.
    std::set<std::pair<int, int>> tuplets;
    for (int t : tracks)
        for (const Beat& b : score.tracks[t].bars[i].beats)
            if (b.status != BeatStatus::empty && b.ticks > 0 && b.enters != b.times)
                tuplets.emplace(b.start, b.ticks);
    // The tail beat is passed separately from the score, so the loop above does not see it.
    if (tailBeat && i == tailBar && tailBeat->status != 0 && tailBeat->ticks > 0 && tailBeat->enters != tailBeat->times)
        tuplets.emplace(tailBeat->start, tailBeat->ticks);
    evenTupletRuns(out.beatX, out.contentEnd, tuplets);
    out.width = out.contentEnd + extraMax;
    return out;
}

}  // namespace

void setParallelTrackLayout(bool allowed)
{
    parallelAllowed.store(allowed);
}

bool parallelTrackLayout()
{
    return parallelAllowed.load();
}

bool lastTrackLayoutRanParallel()
{
    return ranParallel.load();
}

long long mergedBarCount()
{
    return mergedBars.load(std::memory_order_relaxed);
}

// showTablature is indexed by track number, not by position in tracks, and must cover every track
// listed. The caches, lyric widths and tail beat may be null.
LayoutResult layoutTracks(const Score& score, const std::vector<int>& tracks, int width, int currentTrack,
                          const Beat* tailBeat, int tailBar, bool singleLine,
                          const std::map<int, std::map<int, double>>* lyricWidths,
                          std::map<int, LayoutSpacingCache>* spacingCaches, const QString& musicFontFamily,
                          int noteSpacing, MergedGridCache* mergedCache, int progressiveScaling,
                          const std::vector<bool>& showTablature, const std::vector<int>& transpositions)
{
    ranParallel.store(false);
    const int count = score.barCount;
    // Every bar counts as dirty until the merged cache proves to match. The spacing flags are read
    // before the jobs run, so dirty records which bars were stale on entry.
    std::vector<char> dirty(static_cast<std::size_t>(std::max(0, count)), 1);

    if (mergedCache) {
        // Tail beat, lyric widths and transpositions are not compared, so a change in them reaches
        // the grid only through cleared flags in the spacing caches.
        if (mergedCache->tracks == tracks && static_cast<int>(mergedCache->grid.size()) == count
            && mergedCache->fontFamily == musicFontFamily && mergedCache->noteSpacing == noteSpacing
            && mergedCache->progressiveScaling == progressiveScaling) {
            std::fill(dirty.begin(), dirty.end(), 0);
            for (int t : tracks) {
                const LayoutSpacingCache* c = nullptr;
                if (spacingCaches) {
                    auto it = spacingCaches->find(t);
                    if (it != spacingCaches->end())
                        c = &it->second;
                }
                if (!c || static_cast<int>(c->valid.size()) != count || c->showTablature != showTablature[t]
                    || c->noteSpacing != noteSpacing || c->progressiveScaling != progressiveScaling) {
                    std::fill(dirty.begin(), dirty.end(), 1);
                    break;
                }
                for (int i = 0; i < count; ++i)
                    if (!c->valid[i])
                        dirty[i] = 1;
            }
        }
        mergedCache->tracks = tracks;
        mergedCache->fontFamily = musicFontFamily;
        mergedCache->noteSpacing = noteSpacing;
        mergedCache->progressiveScaling = progressiveScaling;
    }

    std::vector<BarLayout> localGrid;
    std::vector<BarLayout>& grid = mergedCache ? mergedCache->grid : localGrid;
    grid.resize(static_cast<std::size_t>(std::max(0, count)));

    const bool anyDirty = std::any_of(dirty.begin(), dirty.end(), [](char d) { return d != 0; });
    if (anyDirty) {
        std::map<int, LayoutSpacingCache> localCaches;
        std::map<int, LayoutSpacingCache>& caches = spacingCaches ? *spacingCaches : localCaches;
        std::vector<LayoutSpacingCache*> pointers;
        std::vector<LayoutTracksJob> jobs;
        for (int t : tracks) {
            // All map entries are created here, before any job starts, so the jobs never alter the
            // map. Pointers to std::map entries survive later insertions.
            LayoutSpacingCache* c = &caches[t];
            pointers.push_back(c);
            if (!cacheComplete(*c, count, noteSpacing, progressiveScaling, showTablature[t]))
                jobs.push_back(LayoutTracksJob{t, c});
        }
        auto run = [&](const LayoutTracksJob& job) {
            const std::map<int, double>* lyrics = nullptr;
            if (lyricWidths) {
                auto it = lyricWidths->find(job.track);
                if (it != lyricWidths->end())
                    lyrics = &it->second;
            }
            const bool current = job.track == currentTrack;
            layOutTrack(score.tracks[job.track], 100000000, true, true, current ? tailBeat : nullptr,
                        current ? tailBar : -1, true, true, false, lyrics, job.cache, musicFontFamily, noteSpacing,
                        progressiveScaling, true, showTablature[job.track],
                        static_cast<std::size_t>(job.track) < transpositions.size()
                            ? transpositions[static_cast<std::size_t>(job.track)]
                            : 0);
        };
        const QCoreApplication* app = QCoreApplication::instance();
        // A strictly ascending list holds no track twice, so no two jobs write to the same cache;
        // {0, 2, 2} runs in the plain loop.
        const bool increasing = std::adjacent_find(tracks.begin(), tracks.end(), [](int a, int b) { return a >= b; })
                                == tracks.end();
        const bool parallel = parallelAllowed.load() && jobs.size() >= 2
                              && static_cast<long long>(jobs.size()) * count >= 1024 && increasing && app
                              && QThread::currentThread() == app->thread();
        if (parallel) {
            ranParallel.store(true);
            // The call blocks until all jobs are done, which keeps the references captured by run
            // valid and the entries complete for the merge below.
            QtConcurrent::blockingMap(QThreadPool::globalInstance(), jobs, run);
        } else {
            for (const LayoutTracksJob& job : jobs)
                run(job);
        }
        for (int i = 0; i < count; ++i)
            if (dirty[i])
                grid[i] = mergedBar(score, tracks, pointers, i, currentTrack, tailBeat, tailBar);
    }

    LayoutResult result;
    result.width = std::max(80, width);
    const double w = result.width;
    const bool reuse = mergedCache && mergedCache->width == width && mergedCache->singleLine == singleLine;
    const double progressive = std::clamp(progressiveScaling, 0, 300) / 100.0;
    const Track* current = currentTrack >= 0 && currentTrack < static_cast<int>(score.tracks.size())
                               ? &score.tracks[currentTrack]
                               : nullptr;
    auto lineBreak = [&](int i) {
        return current && i < static_cast<int>(current->bars.size()) ? current->bars[i].lineBreak : 0;
    };
    // Opening room plus whatever follows contentEnd: a start of 20, an end of 100 and a width of
    // 104 give 24.
    auto fixedPart = [](const BarLayout& b) { return b.contentStart + b.width - b.contentEnd; };

    int s = 0;
    while (s < count) {
        int e = s;
        double n = 0, f = 0;
        for (int i = s; i < count; ++i) {
            const double bn = grid[i].width;
            const double bf = fixedPart(grid[i]);
            // A bar still fits if squeezing the flexible part to 92 percent makes room. At width
            // 800, a system of 700 with 60 fixed takes a bar of 160 with 20 fixed, since 780 *
            // 0.92 + 80 is 797.6. The first bar is always taken, so the loop advances; a line
            // break value of 2 holds the next bar on this system.
            if (!singleLine && i > s && (n + bn - f - bf) * 0.92 + f + bf > w && lineBreak(i - 1) != 2)
                break;
            n += bn;
            f += bf;
            e = i + 1;
            if (!singleLine && lineBreak(i) == 1)
                break;
        }
        const std::size_t index = result.systems.size();
        if (reuse && index < mergedCache->systems.size()) {
            const QList<BarLayout>& old = mergedCache->systems[index];
            // A stored system is already indented and justified, so it is taken as it is when it
            // covers the same bars and none of them is dirty.
            if (old.size() == e - s && !old.isEmpty() && old.front().bar == s
                && std::none_of(dirty.begin() + s, dirty.begin() + e, [](char d) { return d != 0; })) {
                result.systems.push_back(old);
                s = e;
                continue;
            }
        }
        QList<BarLayout> list;
        list.reserve(e - s);
        for (int j = s; j < e; ++j) {
            // The cached grid is copied because the steps below shift and stretch the list; a
            // local grid is not needed again.
            if (mergedCache)
                list.push_back(grid[j]);
            else
                list.push_back(std::move(grid[j]));
        }
        // Every system but the first gets 22 units on the left. They go into both n and f, so the
        // flexible width n - f stays the same, and all positions in the first bar move along.
        if (s > 0) {
            n += 22;
            f += 22;
            BarLayout& first = list.front();
            first.width += 22;
            first.contentStart += 22;
            first.contentEnd += 22;
            for (auto& [tick, x] : first.beatX)
                x += 22;
        }
        double factor = 1.0;
        if (n > f) {
            // Scales the flexible part to fill what the fixed part leaves: width 800, n 700 and f
            // 100 give 700 / 600, about 1.17. The last system may shrink but not stretch, and 0.01
            // keeps the factor positive when the fixed parts alone exceed the width.
            factor = std::max(0.01, (w - f) / (n - f));
            if (e == count)
                factor = std::min(factor, 1.0);
        }
        if (singleLine)
            factor = 1.0;
        justifySystem(list, factor, progressive);
        result.systems.push_back(std::move(list));
        s = e;
    }
    if (mergedCache) {
        mergedCache->systems = result.systems;
        // The requested width is stored, not the one raised to 80, because reuse compares it with
        // the next request.
        mergedCache->width = width;
        mergedCache->singleLine = singleLine;
    }
    if (singleLine) {
        result.width = widestSystem(result.systems);
    }
    return result;
}

}  // namespace tavlo
