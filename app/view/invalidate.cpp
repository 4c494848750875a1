// Dropping the cached layout data of one edited bar, and the relayout that a
// cursor move into or out of a bar's unfilled tail needs.

#include "view/invalidate.h"

#include "model/access.h"
#include "score/mixtimeline.h"
#include "score/repeats.h"
#include "view/barmetrics.h"
#include "view/scorepage.h"

#include <algorithm>
#include <tuple>

using namespace tavlo;

namespace tavlo {

std::vector<int> lyricBeatTicks(const Bar& bar)
{
    std::vector<int> ticks;
    for (const Beat& beat : bar.beats) {
        if (beat.voice != 0 || beat.status != 1)
            continue;
        if (std::any_of(beat.notes.begin(), beat.notes.end(), [](const Note& n) { return n.type != 2; }))
            ticks.push_back(beat.start);
    }
    return ticks;
}

bool beatHasVibrato(const Beat& beat)
{
    return beat.vibrato || std::any_of(beat.notes.begin(), beat.notes.end(), [](const Note& n) { return n.vibrato; });
}

bool slursToNextBar(const Bar& bar)
{
    for (const Beat& beat : bar.beats)
        for (const Note& n : beat.notes)
            if (n.hammer || !n.slides.empty())
                return true;
    return false;
}

bool runsIntoNextBar(const Bar& bar)
{
    for (const Beat& beat : bar.beats) {
        if (beat.octave != 0 || beat.wah != -1 || beat.wahDisplay)
            return true;
        for (const Note& n : beat.notes)
            if (n.letRing || n.palmMute || n.octave != 0 || n.trillFret >= 0)
                return true;
    }
    return false;
}

int leadingGraceTicks(const Bar& bar)
{
    int result = 0;
    for (const Beat& beat : bar.beats) {
        if (beat.start != bar.start || beat.status != 1)
            continue;
        for (const Note& note : beat.notes) {
            if ((note.type != 1 && note.type != 3) || !note.hasGrace || note.graceOnBeat)
                continue;
            const int lead = beat.ticks < 4
                                 ? 1
                                 : std::min(beat.ticks / 2, std::max(1, 3840 / std::max(note.graceDuration, 1)));
            result = std::max(result, lead);
        }
    }
    return result;
}

}  // namespace tavlo

namespace {

bool sameBendPoints(const std::vector<BendPoint>& a, const std::vector<BendPoint>& b)
{
    return a == b;  // count, then each position, value and vibrato flag
}

// Tie arcs and bend spans hang on the beat and note structure of a bar.
bool beatStructureDiffers(const Bar& a, const Bar& b)
{
    if (a.beats.size() != b.beats.size())
        return true;
    for (std::size_t i = 0; i < a.beats.size(); ++i) {
        const Beat& x = a.beats[i];
        const Beat& y = b.beats[i];
        if (x.start != y.start || x.ticks != y.ticks || x.voice != y.voice || x.status != y.status)
            return true;
        if (!sameBendPoints(x.tremoloBar, y.tremoloBar) || x.notes.size() != y.notes.size())
            return true;
        for (std::size_t n = 0; n < x.notes.size(); ++n) {
            const Note& p = x.notes[n];
            const Note& q = y.notes[n];
            if (p.string != q.string || p.type != q.type || !sameBendPoints(p.bend, q.bend))
                return true;
        }
    }
    return false;
}

// What a bar draws that may reach past the columns of its neighbours, or
// change the drawing of bars further away: runs of let ring, palm mute,
// vibrato and ottava, slides and hammer arcs, trills, harmonics' texts,
// texts, chord names, wah and fades, the tremolo bar, grace notes, markers,
// directions, repeats and endings, mix-table changes.
bool reachesPastNeighbours(const Bar& bar)
{
    if (bar.hasMarker || !bar.marker.empty() || !bar.direction.empty() || !bar.fromDirection.empty()
        || bar.repeatAlternative != 0 || bar.repeatClose >= 0 || bar.isRepeatOpen || bar.tripletFeel != 0)
        return true;
    for (const Beat& beat : bar.beats) {
        if (beat.vibrato || !beat.tremoloBar.empty() || !beat.text.empty() || !beat.chordName.empty()
            || !beat.chord.is_null() || !beat.mixTableChange.is_null() || beat.tempo != 0 || beat.wah != -1
            || beat.wahDisplay || beat.fadeIn || beat.octave != 0)
            return true;
        for (const Note& n : beat.notes)
            if (n.letRing || n.palmMute || n.vibrato || !n.slides.empty() || n.hammer || n.trillFret >= 0
                || n.harmonicType != 0 || n.octave != 0 || n.hasGrace)
                return true;
    }
    return false;
}

// The bar's fields besides its beats: any change there (time, key, repeats,
// breaks...) can change other bars' drawing.
bool barFieldsDiffer(const Bar& a, const Bar& b)
{
    return a.numerator != b.numerator || a.denominator != b.denominator || a.start != b.start || a.length != b.length
           || a.headerIndex != b.headerIndex || a.isRepeatOpen != b.isRepeatOpen || a.hasDoubleBar != b.hasDoubleBar
           || a.repeatClose != b.repeatClose || a.repeatAlternative != b.repeatAlternative || a.marker != b.marker
           || a.key != b.key || a.minor != b.minor || a.tripletFeel != b.tripletFeel || a.hasMarker != b.hasMarker
           || a.beams != b.beams || a.lineBreak != b.lineBreak || a.direction != b.direction
           || a.fromDirection != b.fromDirection || a.badDuration != b.badDuration
           || a.editedBadDuration != b.editedBadDuration || a.voiceUsed[0] != b.voiceUsed[0]
           || a.voiceUsed[1] != b.voiceUsed[1];
}

// An edit whose drawing changes stay within the bar's and its neighbours'
// columns, and within the tie arcs and bend spans that touch them (same
// beats, same ties and bends before and after).
bool reachesPastNeighbours(const Bar& current, const Bar& previous)
{
    return beatStructureDiffers(current, previous) || barFieldsDiffer(current, previous)
           || reachesPastNeighbours(current) || reachesPastNeighbours(previous);
}

bool hasChordDiagram(const Bar& bar)
{
    return std::any_of(bar.beats.begin(), bar.beats.end(), [](const Beat& b) { return chordHasDiagram(b.chord); });
}

bool hasVibratoBeat(const Bar& bar)
{
    return std::any_of(bar.beats.begin(), bar.beats.end(), [](const Beat& b) { return beatHasVibrato(b); });
}

struct MixEntry {
    int voice;
    int index;
    int start;
    const Json* change;

    bool operator==(const MixEntry& o) const
    {
        return voice == o.voice && index == o.index && start == o.start && *change == *o.change;
    }
};

std::vector<MixEntry> mixEntries(const Bar& bar)
{
    std::vector<MixEntry> entries;
    int counts[2] = {0, 0};
    const long end = static_cast<long>(bar.start) + bar.length;
    for (const Beat& beat : bar.beats) {
        const int voice = beat.voice == 1 ? 1 : 0;
        const int index = counts[voice]++;
        if (beat.mixTableChange.is_object() && beat.start < end)
            entries.push_back({beat.voice, index, beat.start, &beat.mixTableChange});
    }
    return entries;
}

std::vector<std::pair<int, int>> tempoEntries(const Bar& bar)
{
    std::vector<std::pair<int, int>> entries;
    const long end = static_cast<long>(bar.start) + bar.length;
    for (const Beat& beat : bar.beats)
        if (!beat.mixTableChange.is_object() && beat.tempo > 0 && beat.start < end)
            entries.emplace_back(beat.tempo, beat.start);
    return entries;
}

using RhythmEntry = std::tuple<int, int, bool, int, int, int, int>;

std::vector<RhythmEntry> rhythmSignature(const Bar& bar)
{
    std::vector<RhythmEntry> entries;
    for (const Beat& beat : bar.beats)
        if (beat.status != 0)
            entries.emplace_back(beat.times, beat.enters, beat.dotted, beat.value, beat.ticks, beat.start, beat.voice);
    return entries;
}

bool timelineChanged(int track, const Bar& a, const Bar& b)
{
    if (track == 0
        && (a.start != b.start || a.length != b.length || a.isRepeatOpen != b.isRepeatOpen
            || a.repeatClose != b.repeatClose || a.repeatAlternative != b.repeatAlternative
            || a.direction != b.direction || a.fromDirection != b.fromDirection))
        return true;
    if (a.tripletFeel != b.tripletFeel)
        return true;
    if (a.tripletFeel != 0 && rhythmSignature(a) != rhythmSignature(b))
        return true;
    if (a.start != b.start || a.length != b.length)
        return true;
    return leadingGraceTicks(a) != leadingGraceTicks(b);
}

void clearFlag(LayoutSpacingCache& cache, int index)
{
    if (index >= 0 && index < static_cast<int>(cache.valid.size()))
        cache.valid[static_cast<std::size_t>(index)] = 0;
}

// The spacing entries of one track after `removed` bars at `index` gave way
// to `inserted` new ones and every later bar moved by `tickShift` ticks: the
// later entries move along (their beats keyed by the new ticks), the new bars
// and their two neighbours are spaced afresh, the stored systems are dropped.
// False when the entries were not those of the track before the change.
bool moveSpacing(LayoutSpacingCache& cache, int index, int inserted, int removed, long tickShift, int barCount)
{
    const std::size_t before = cache.valid.size();
    if (before == 0)
        return true;
    if (index < 0 || static_cast<std::size_t>(index + removed) > before
        || static_cast<long>(before) + inserted - removed != barCount)
        return false;
    const auto at = [index](auto& list) { return list.begin() + index; };
    cache.bars.erase(at(cache.bars), at(cache.bars) + removed);
    cache.valid.erase(at(cache.valid), at(cache.valid) + removed);
    cache.bars.insert(at(cache.bars), static_cast<std::size_t>(inserted), BarSpacing{});
    cache.valid.insert(at(cache.valid), static_cast<std::size_t>(inserted), char(0));
    if (tickShift != 0)
        for (std::size_t i = static_cast<std::size_t>(index + inserted); i < cache.bars.size(); ++i) {
            if (!cache.valid[i])
                continue;
            BarSpacing& bar = cache.bars[i];
            // Every tick moves by the same amount, so the order holds: the
            // nodes are taken over with their new keys, none allocated afresh.
            std::map<int, double> moved;
            while (!bar.beatX.empty()) {
                auto node = bar.beatX.extract(bar.beatX.begin());
                node.key() = static_cast<int>(node.key() + tickShift);
                moved.insert(moved.end(), std::move(node));
            }
            bar.beatX.swap(moved);
            for (auto& beat : bar.dottedTupletBeats)
                beat.first = static_cast<int>(beat.first + tickShift);
        }
    clearFlag(cache, index - 1);
    clearFlag(cache, index + inserted);
    cache.systems.clear();
    return true;
}

}  // namespace

void ScorePage::invalidateBar(int track, const Bar& current, const Bar& previous)
{
    const bool trackValid = score && track >= 0 && track < static_cast<int>(score->tracks.size());
    const int index = previous.headerIndex;

    // 1. The track's paint cache: tie arcs and bend spans follow the beat
    // structure; vibrato runs are scanned again from this bar on as far as
    // they change; endings are rebuilt only from scratch.
    if (auto it = trackPaintCaches.find(track); it != trackPaintCaches.end()) {
        TrackPaintCache& cache = it->second;
        if (!cache.dirty && beatStructureDiffers(current, previous))
            cache.dirty = true;
        if (current.repeatAlternative != previous.repeatAlternative || current.isRepeatOpen != previous.isRepeatOpen
            || current.repeatClose != previous.repeatClose || index < 0)
            trackPaintCaches.erase(it);
        else if (!cache.vibratoBeats.empty() || hasVibratoBeat(previous) || hasVibratoBeat(current))
            markVibratosStale(cache, index, current, previous);
    }
    markRowsStale(track, index, !reachesPastNeighbours(current, previous));
    if (rowMemo.valid && track == rowMemo.key.track && index >= 0
        && static_cast<std::size_t>(index) < rowMemo.staleBars.size())
        rowMemo.staleBars[static_cast<std::size_t>(index)] |= RowMemo::compared;
    if (chordDiagramListTrack == track && (hasChordDiagram(current) || hasChordDiagram(previous)))
        chordDiagramListTrack = -1;

    // 2, 3. Memos keyed by the bar object (whichever argument is the score's),
    // and the bar before it, whose ties may run into this one.
    barNotationCache.erase(&current);
    barNotationCache.erase(&previous);
    barMetricsCache.erase(&current);
    barMetricsCache.erase(&previous);
    if (trackValid) {
        const auto& bars = score->tracks[static_cast<std::size_t>(track)].bars;
        if (index > 0 && index < static_cast<int>(bars.size()))
            barMetricsCache.erase(&bars[static_cast<std::size_t>(index - 1)]);
    }

    // 4. Mix-table changes and the tempo automation.
    if (mixChangesDirty) {
        automationDirty = true;
    } else {
        mixChangesDirty = !(mixEntries(current) == mixEntries(previous));
        if (mixChangesDirty)
            automationDirty = true;
    }
    if (!mixChangesDirty && !automationDirty && tempoEntries(current) != tempoEntries(previous))
        automationDirty = true;

    // 5. The played order and its timing.
    if (!barPassesDirty && timelineChanged(track, current, previous))
        barPassesDirty = true;

    // 6. Lyrics that follow this track.
    if (!lyricsDirty && trackValid) {
        const Json* song = &songOverride;
        if (songOverride.is_null() && score->document.is_object()) {
            auto it = score->document.find("song");
            song = it != score->document.end() ? &*it : nullptr;
        }
        if (song && song->is_object()) {
            auto lyrics = song->find("lyrics");
            if (lyrics != song->end() && lyrics->is_object()) {
                const bool follows = numberAsInt(*lyrics, "trackChoice", 0) == track + 1;
                if (follows && lyricBeatTicks(current) != lyricBeatTicks(previous))
                    lyricsDirty = true;
            }
        }
    }

    // 7. The bar's spacing.
    clearFlag(pageSpacingCache, index);
    if (auto it = trackSpacingCaches.find(track); it != trackSpacingCaches.end())
        clearFlag(it->second, index);
}

void ScorePage::barsChanged(const std::set<std::pair<int, int>>& keys)
{
    cachedCursorTick = -1;
    // Bars given with their old contents to invalidateBar are marked already;
    // of the others nothing is known, so their rows are repainted whole.
    for (const auto& [track, bar] : keys)
        if (!rowMemo.valid || track != rowMemo.key.track || bar < 0
            || static_cast<std::size_t>(bar) >= rowMemo.staleBars.size()
            || !(rowMemo.staleBars[static_cast<std::size_t>(bar)] & RowMemo::compared))
            markRowsStale(track, bar);
    if (layoutDeferred) {
        for (const auto& [track, bar] : keys) {
            if (track == pageSpacingCacheTrack)
                clearFlag(pageSpacingCache, bar);
            if (auto it = trackSpacingCaches.find(track); it != trackSpacingCaches.end())
                clearFlag(it->second, bar);
        }
        update();
        return;
    }
    int onlyTrack = keys.empty() ? -1 : keys.begin()->first;
    for (const auto& key : keys)
        if (key.first != onlyTrack)
            onlyTrack = -1;
    if (multitrack) {
        for (const auto& [track, bar] : keys)
            clearFlag(trackSpacingCaches[track], bar);
        relayout(true, onlyTrack);
        return;
    }
    // The single-track layout keeps its spacing only while it shows the
    // track it was measured for and the edit stayed in that track.
    if (currentTrack != pageSpacingCacheTrack || onlyTrack != pageSpacingCacheTrack) {
        relayout(false, -1);
        return;
    }
    for (const auto& key : keys)
        clearFlag(pageSpacingCache, key.second);
    relayout(true, -1);
}

void ScorePage::allBarsChanged()
{
    cachedCursorTick = -1;
    if (layoutDeferred) {
        pageSpacingCache = LayoutSpacingCache{};
        pageSpacingCacheTrack = -1;
        trackSpacingCaches.clear();
        update();
        return;
    }
    relayout(false, -1);
}

void ScorePage::updateLayoutForCursor()
{
    bool inTail = false;
    long tick = -1;
    if (!exportMode && score && !score->tracks.empty() && currentTrack >= 0
        && currentTrack < static_cast<int>(score->tracks.size())) {
        const Track& track = score->tracks[static_cast<std::size_t>(currentTrack)];
        if (cursorBar >= 0 && cursorBar < static_cast<int>(track.bars.size())) {
            const Bar& bar = track.bars[static_cast<std::size_t>(cursorBar)];
            const auto beats = std::count_if(bar.beats.begin(), bar.beats.end(),
                                             [this](const Beat& b) { return b.voice == cursorVoice; });
            tick = cursorTick();
            inTail = cursorBeat >= beats && tick > bar.start && tick < static_cast<long>(bar.start) + bar.length;
        }
    }
    const int oldBar = tailBar;
    const int newBar = inTail ? cursorBar : -1;

    if (inTail && newBar == oldBar) {
        if (tailTick == tick && tailVoice == cursorVoice && tailTicks == inputTicks)
            return;
    } else if (!inTail && oldBar == -1) {
        if (tailTick == -1)
            return;
    }

    if (multitrack) {
        LayoutSpacingCache& cache = trackSpacingCaches[currentTrack];
        clearFlag(cache, oldBar);
        clearFlag(cache, newBar);
        relayout(true, -1);
        return;
    }
    if (pageSpacingCacheTrack != currentTrack) {
        relayout(false, -1);
        return;
    }
    clearFlag(pageSpacingCache, oldBar);
    clearFlag(pageSpacingCache, newBar);
    relayout(true, -1);
}

bool ScorePage::layoutCachesFitScore() const
{
    if (!score)
        return true;
    if (cachedLayoutBarCount != score->barCount)
        return false;
    const int tracks = static_cast<int>(score->tracks.size());
    auto fits = [&](int track, std::size_t entries) {
        return entries == 0
               || (track >= 0 && track < tracks
                   && entries == score->tracks[static_cast<std::size_t>(track)].bars.size());
    };
    if (!fits(pageSpacingCacheTrack, pageSpacingCache.valid.size()))
        return false;
    for (const auto& [track, cache] : trackSpacingCaches)
        if (!fits(track, cache.valid.size()))
            return false;
    for (const auto& [track, cache] : trackPaintCaches)
        if (!fits(track, cache.alternateEndings.size()))
            return false;
    return true;
}

namespace tavlo {

namespace {

// The bar metrics memo entries of the bars that only moved, taken out of the
// memo with the places the bars stand at now; the memo keys entries by bar
// address, and each track's paint cache lists them by the bar index they
// were measured at. Left out: the new and the removed bars, the bar before
// them (a tie into its next bar reaches its own room), the one after them,
// and each rewritten bar with the one before it.
using MovedMetrics = std::vector<std::pair<const Bar*, std::unordered_map<const Bar*, BarVerticalMetrics>::node_type>>;

MovedMetrics takeMovedMetrics(std::unordered_map<const Bar*, BarVerticalMetrics>& memo,
                              const std::map<int, TrackPaintCache>& paintCaches, const Score& score, int index,
                              int inserted, int removed, long tickShift,
                              const std::vector<std::pair<int, int>>& rewritten)
{
    MovedMetrics moved;
    for (const auto& [track, cache] : paintCaches) {
        if (!cache.metricsIndex || track < 0 || track >= static_cast<int>(score.tracks.size()))
            continue;
        const std::vector<Bar>& bars = score.tracks[static_cast<std::size_t>(track)].bars;
        std::vector<char> skipped(bars.size(), 0);
        const auto skip = [&](int bar) {
            if (bar >= 0 && static_cast<std::size_t>(bar) < skipped.size())
                skipped[static_cast<std::size_t>(bar)] = 1;
        };
        for (int bar = index - 1; bar <= index + inserted; ++bar)
            skip(bar);
        for (const auto& [t, bar] : rewritten)
            if (t == track) {
                skip(bar - 1);
                skip(bar);
            }
        const auto& listed = cache.metricsIndex->listed;
        for (std::size_t b = 0; b < listed.size(); ++b) {
            const BarMetricsIndex::Slot& slot = listed[b];
            if (slot.memo != &memo || !slot.entry || !slot.bar)
                continue;
            const int old = static_cast<int>(b);
            if (old >= index && old < index + removed)
                continue;
            const int now = old < index ? old : old - removed + inserted;
            if (now < 0 || static_cast<std::size_t>(now) >= bars.size() || skipped[static_cast<std::size_t>(now)])
                continue;
            auto it = memo.find(slot.bar);
            if (it == memo.end() || &it->second != slot.entry)
                continue;
            auto node = memo.extract(it);
            BarVerticalMetrics& m = node.mapped();
            if (old >= index && tickShift != 0)
                for (auto& column : m.beatX)
                    column.first = static_cast<int>(column.first + tickShift);
            // Compared with the rebuilt paint cache's vibrato flags before reuse.
            m.generation = -1;
            m.row = {};
            m.rowIndex = -1;
            moved.emplace_back(&bars[static_cast<std::size_t>(now)], std::move(node));
        }
    }
    return moved;
}

}  // namespace

void barsMoved(ScorePage& page, int index, int inserted, int removed, long tickShift,
               const std::vector<std::pair<int, int>>& rewritten)
{
    const int barCount = page.shownScore() ? page.shownScore()->barCount : 0;
    if (page.layoutDeferred || !page.shownScore() || page.laidOutBarCount() != barCount - inserted + removed) {
        page.allBarsChanged();
        return;
    }
    page.cachedCursorTick = -1;
    // The bar that held the cursor's placeholder, where it stands now.
    int oldTail = page.cursorTail().tailBar;
    if (oldTail >= index)
        oldTail = oldTail < index + removed ? -1 : oldTail - removed + inserted;
    bool moved = moveSpacing(page.pageSpacingCache, index, inserted, removed, tickShift, barCount);
    for (auto& [track, cache] : page.trackSpacingCaches)
        moved = moved && moveSpacing(cache, index, inserted, removed, tickShift, barCount);
    if (!moved) {
        page.allBarsChanged();
        return;
    }
    const int newTail = page.cursorTailBar();
    for (int bar : {oldTail, newTail}) {
        clearFlag(page.pageSpacingCache, bar);
        for (auto& [track, cache] : page.trackSpacingCaches)
            clearFlag(cache, bar);
    }
    // Everything else keyed by bar address or laid out in time is built
    // afresh, as by a full relayout; the spacing and the vertical metrics of
    // the bars that only moved are kept.
    MovedMetrics keptMetrics = takeMovedMetrics(page.barMetricsCache, page.trackPaintCaches, *page.shownScore(),
                                                index, inserted, removed, tickShift, rewritten);
    page.mergedGridCache.clear();
    page.trackPaintCaches.clear();
    page.barMetricsCache.clear();
    for (auto& [bar, node] : keptMetrics) {
        node.key() = bar;
        page.barMetricsCache.insert(std::move(node));
    }
    page.barNotationCache.clear();
    page.chordDiagramListTrack = -1;
    // The mix-table changes move with their bars; a mix timeline without
    // changes stays so unless a new bar brings one.
    if (!page.mixChangesDirty)
        moveMixTableChanges(page.mixChanges, *page.shownScore(), index, inserted, removed);
    bool automationKept = !page.automationDirty && holdsNoChanges(page.mixChangeTimeline());
    for (std::size_t t = 0; automationKept && t < page.shownScore()->tracks.size(); ++t) {
        const auto& bars = page.shownScore()->tracks[t].bars;
        for (int b = index; automationKept && b < index + inserted && b < int(bars.size()); ++b)
            automationKept = !barHasAutomation(bars[std::size_t(b)]);
    }
    page.automationDirty = !automationKept;
    // The played lengths of the last timeline, when it was built for the
    // score as it stood, move with their bars; the new and rewritten bars
    // are taken afresh.
    page.movedPlayedLengths.clear();
    const std::size_t before = static_cast<std::size_t>(barCount - inserted + removed);
    if (!page.barPassesDirty && page.playedLengths.size() == before && index >= 0
        && static_cast<std::size_t>(index + removed) <= before) {
        std::vector<std::int64_t> lengths = std::move(page.playedLengths);
        lengths.erase(lengths.begin() + index, lengths.begin() + index + removed);
        lengths.insert(lengths.begin() + index, static_cast<std::size_t>(inserted), 0);
        const Score& shown = *page.shownScore();
        for (int b = index; b < index + inserted; ++b)
            lengths[static_cast<std::size_t>(b)] = playedBarLength(shown, static_cast<std::size_t>(b));
        for (const auto& [track, bar] : rewritten)
            if (bar >= 0 && static_cast<std::size_t>(bar) < lengths.size())
                lengths[static_cast<std::size_t>(bar)] = playedBarLength(shown, static_cast<std::size_t>(bar));
        page.movedPlayedLengths = std::move(lengths);
    }
    page.playedLengths.clear();
    page.lyricsDirty = page.barPassesDirty = true;
    page.rowMemo.valid = false;
    page.cachedLayoutBarCount = barCount;
    page.relayout(true, -1);
}

}  // namespace tavlo
