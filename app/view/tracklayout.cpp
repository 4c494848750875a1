/*
 * Places a track's bars in systems in two passes. The first fills the spacing cache for bars not
 * marked valid; the second takes bars greedily until a system is full, works out its stretch
 * factor and hands the bars to justifySystem. A cacheOnly call with a cache stops after the first
 * pass. With a cache and wrapping, the finished systems are stored together with a key, so that a
 * later call can take over those that still match.
 */
#include "view/tracklayout.h"

#include "model/score.h"
#include "view/barspacing.h"
#include "view/glyphs.h"
#include "view/justify.h"

#include <algorithm>

namespace tavlo {

namespace {

// Room for the clefs before the first bar of every system but the first (the
// first bar of the track has its own, in its spacing); the multitrack layout
// leaves the same.
constexpr double laterSystemClefRoom = 22.0;

// A bar is dense from 12 columns on. The tail beat adds a column of its own unless a non-empty
// beat starts on the same tick; that column is taken off again, so 12 columns including the tail
// count as 11, which is not dense.
bool denseBar(const Track& track, int index, const BarSpacing& spacing, const Beat* tailBeat, int tailBar)
{
    int columns = static_cast<int>(spacing.beatX.size());
    if (tailBeat && index == tailBar) {
        const Bar& bar = track.bars[index];
        const bool shared = std::any_of(bar.beats.begin(), bar.beats.end(), [&](const Beat& b) {
            return b.status != BeatStatus::empty && b.start == tailBeat->start;
        });
        if (!shared)
            --columns;
    }
    return columns > 11;
}

}  // namespace

LayoutResult layOutTrack(const Track& track, int width, bool allowCompression, bool showNotation,
                         const Beat* tailBeat, int tailBar, bool chordDiagramsInScore, bool noJustify, bool wrap,
                         const std::map<int, double>* lyricWidths, LayoutSpacingCache* cache,
                         const QString& musicFontFamily, int noteSpacing, int progressiveScaling, bool cacheOnly,
                         bool showTablature, int transposition)
{
    // Clamped before the comparison with the cache, so 250 and 200 count as the same setting and
    // do not empty it.
    noteSpacing = std::clamp(noteSpacing, 50, 200);
    progressiveScaling = std::clamp(progressiveScaling, 0, 300);
    const double w = std::max(80, width);
    const int count = static_cast<int>(track.bars.size());

    LayoutSpacingCache local;
    LayoutSpacingCache& c = cache ? *cache : local;
    if (cache && (c.noteSpacing != noteSpacing || c.progressiveScaling != progressiveScaling
                  || c.showTablature != showTablature)) {
        c.bars.clear();
        c.valid.clear();
        c.noteSpacing = noteSpacing;
        c.progressiveScaling = progressiveScaling;
        c.showTablature = showTablature;
    }
    // Entries that remain keep their index and flag; added ones start as not valid.
    if (c.bars.size() != track.bars.size()) {
        c.bars.resize(track.bars.size());
        c.valid.resize(track.bars.size(), 0);
    }

    LayoutResult result;
    result.width = w;

    BarSpacingOptions options;
    options.noteSpacing = noteSpacing;
    options.progressiveScaling = progressiveScaling;
    options.showNotation = showNotation;
    options.showTablature = showTablature;
    options.chordDiagramsInScore = chordDiagramsInScore;
    options.tailBeat = tailBeat;
    options.tailBar = tailBar;
    options.lyricWidths = lyricWidths;
    options.musicFontFamily = musicFontFamily;
    options.transposition = transposition;
    NoteHeadCache heads;
    // Bars spaced afresh by this call (only tracked with a cache).
    std::vector<char> respaced;
    if (cache)
        respaced.assign(static_cast<std::size_t>(count), 0);
    for (int i = 0; i < count; ++i) {
        // A bar marked valid is taken as it is, so its flag has to be cleared when its content
        // changes.
        if (cache && c.valid[i])
            continue;
        c.bars[i] = computeBarSpacing(track, i, options, heads);
        c.valid[i] = 1;
        if (cache)
            respaced[static_cast<std::size_t>(i)] = 1;
    }

    // An empty track has no systems. Its width is 0 without wrapping, otherwise the requested
    // width.
    if (count == 0) {
        if (!wrap && !(cache && cacheOnly))
            result.width = 0;
        return result;
    }
    if (cache && cacheOnly)
        return result;

    const double progressive = progressiveScaling / 100.0;
    SystemBreakKey key;
    key.width = w;
    key.allowCompression = allowCompression;
    key.noJustify = noJustify;
    key.showNotation = showNotation;
    key.chordDiagramsInScore = chordDiagramsInScore;
    // -1 stands for no tail, so a leftover tailBar without a tail beat does not change the key.
    key.tailBar = tailBeat ? tailBar : -1;
    key.tailTick = tailBeat ? tailBeat->start : -1;
    key.transposition = transposition;
    key.musicFontFamily = musicFontFamily;
    // The old systems are moved out and serve as candidates only if the whole key is equal.
    // Without wrapping, the stored systems are neither read nor replaced.
    std::vector<QList<BarLayout>> previous;
    if (cache && wrap) {
        if (c.systemsKey == key)
            previous = std::move(c.systems);
        c.systems.clear();
    }
    std::size_t previousIndex = 0;  // the first earlier system that may start at s
    // The earlier system that starts at s and ends before e, unless one of its
    // bars was spaced afresh or moved in time.
    auto reusable = [&](int s, int e) -> const QList<BarLayout>* {
        // s only grows from call to call, so the index never has to go back and all lookups
        // together pass over the old systems once.
        while (previousIndex < previous.size()
               && (previous[previousIndex].isEmpty() || previous[previousIndex].constFirst().bar < s))
            ++previousIndex;
        if (previousIndex >= previous.size())
            return nullptr;
        const QList<BarLayout>& old = previous[previousIndex];
        if (old.constFirst().bar != s || old.size() != e - s)
            return nullptr;
        for (int j = s; j < e; ++j) {
            const Bar& bar = track.bars[static_cast<std::size_t>(j)];
            // Beat positions are stored by tick, so a bar that moved in time cannot use its old
            // layout even if its widths are the same.
            if (respaced[static_cast<std::size_t>(j)] || old[j - s].endTick != bar.start + bar.length)
                return nullptr;
        }
        return &old;
    };
    int s = 0;
    while (s < count) {
        int e = s;
        // Every later system opens with the clefs: its first bar makes room.
        const double clefRoom = wrap && s > 0 ? laterSystemClefRoom : 0.0;
        // fsum collects the width that does not stretch, xsum the width that does.
        double fsum = clefRoom, xsum = 0;
        if (!wrap) {
            e = count;
            for (int i = 0; i < count; ++i) {
                fsum += c.bars[i].fixedWidth;
                xsum += c.bars[i].contentWidth;
            }
        } else {
            for (int i = s; i < count; ++i) {
                const BarSpacing& b = c.bars[i];
                // The first bar is taken without a test, so each system gets at least one bar and
                // the outer loop moves on even if that bar is wider than w. A lineBreak of 2 on
                // the bar before also skips the test and keeps the two bars together.
                if (i > s && track.bars[i - 1].lineBreak != 2) {
                    // How far content may be squeezed to take in one more bar; two dense
                    // neighbours may go further. With w 600, fixed 100 and content 560, 0.88 * 560
                    // + 100 = 592.8 fits, while uncompressed the 660 would not.
                    const double ratio = !allowCompression ? 1.0
                                         : denseBar(track, i - 1, c.bars[i - 1], tailBeat, tailBar)
                                                 && denseBar(track, i, b, tailBeat, tailBar)
                                             ? 0.78
                                             : 0.88;
                    if (ratio * (xsum + b.contentWidth) + fsum + b.fixedWidth > w)
                        break;
                }
                fsum += b.fixedWidth;
                xsum += b.contentWidth;
                e = i + 1;
                if (track.bars[i].lineBreak == 1)
                    break;
            }
        }
        double f = 1.0;
        // With w 600, fsum 100 and xsum 400, f is 1.25. The last system may be squeezed but is not
        // stretched, and 0.01 keeps f positive when the fixed widths alone exceed w.
        if (xsum != 0) {
            f = std::max(0.01, (w - fsum) / xsum);
            if (e == count)
                f = std::min(f, 1.0);
        }
        if (!allowCompression && f <= 1)
            f = 1.0;
        if (!wrap || noJustify)
            f = 1.0;

        if (!previous.empty()) {
            if (const QList<BarLayout>* old = reusable(s, e)) {
                result.systems.push_back(*old);
                s = e;
                continue;
            }
        }
        QList<BarLayout> list;
        list.reserve(e - s);
        for (int j = s; j < e; ++j) {
            const BarSpacing& b = c.bars[j];
            BarLayout l;
            l.bar = j;
            l.width = b.fixedWidth + b.contentWidth;
            l.contentStart = b.contentStart;
            // The spacing counts beat positions from contentStart, the layout from the bar's left
            // edge.
            for (const auto& [tick, x] : b.beatX)
                l.beatX.emplace_hint(l.beatX.end(), tick, b.contentStart + x);
            l.contentEnd = b.contentStart + b.contentWidth;
            l.endTick = track.bars[j].start + track.bars[j].length;
            l.dottedTupletBeats = b.dottedTupletBeats;
            // Everything in the first bar moves right by the clef room, beats included; the width
            // grows by the same amount, which fsum already contains.
            if (j == s && clefRoom > 0) {
                l.width += clefRoom;
                l.contentStart += clefRoom;
                l.contentEnd += clefRoom;
                for (auto& [tick, x] : l.beatX)
                    x += clefRoom;
            }
            list.push_back(std::move(l));
        }
        justifySystem(list, f, progressive);
        result.systems.push_back(std::move(list));
        s = e;
    }
    if (cache && wrap) {
        c.systems = result.systems;
        c.systemsKey = key;
    }
    // Without wrapping, the requested width sets no limit, so the result reports the width
    // actually reached.
    if (!wrap) {
        result.width = widestSystem(result.systems);
    }
    return result;
}

}  // namespace tavlo
