// String placement after a piano-roll edit: the notes sounding with the
// edited note are moved to strings where none of them clash, at the least
// cost, within a fixed node budget.

#include "pianoroll/pianorollrecords.h"
#include "pianoroll/pianorollrhythm.h"

#include "model/access.h"
#include "model/score.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>

using tavlo::Json;

namespace tavlo::pianoRoll {

// Strings count from 1. A five-string banjo's fifth string starts at the fifth fret, so a capo
// below that leaves it open: with offset 2 strings 1 to 4 rise by 2 and string 5 by 0; with offset
// 7 they rise by 7 and 2.
int openPitch(const Track& track, int string)
{
    int capo = std::max(0, track.offset);
    if (track.isBanjo && track.stringCount == 5 && string == 5)
        capo = track.offset < 5 ? 0 : track.offset - 5;
    return track.tuning.at(size_t(string - 1)) + capo;
}

// Frets are counted from the capo, which uses up part of the neck. With maxFret 24 and offset 2 an
// ordinary string ends at 22 and the banjo's fifth string at 19; with offset 7 both end at 17.
int fretLimit(const Track& track, int string, int maxFret)
{
    if (track.isBanjo && track.stringCount == 5 && string == 5)
        return maxFret - std::max(5, track.offset);
    return maxFret - std::max(0, track.offset);
}

// One counter serves the whole process and assignStringsForDuration resets it on entry, so read it
// before the next call.
std::int64_t& stringSearchNodes()
{
    static std::int64_t nodes = 0;
    return nodes;
}

namespace {

// A working copy wins over the track's record. Unlike workingBar this makes no copy, so reading a
// bar adds nothing to copies.
const Json& barRecord(const Json& measures, const WorkingBars& copies, int bar)
{
    const auto it = copies.find(bar);
    return it != copies.end() ? it->second : measures.at(size_t(bar));
}

// Null covers a missing, malformed or too short voice list as well as a voice without a beats
// array, so such a bar can be skipped.
const Json* beatsIn(const Json& measure, int voice)
{
    const Json* voices = records::member(measure, "voices");
    if (!voices || !voices->is_array() || size_t(voice) >= voices->size())
        return nullptr;
    const Json* beats = records::member((*voices)[size_t(voice)], "beats");
    return beats && beats->is_array() ? beats : nullptr;
}

// A string one span could take and the fret it would have there; fretDelta is what its grace and
// trill frets gain by the move.
struct Candidate {
    int string = 0;
    int fret = 0;
    int fretDelta = 0;
    int cost = 0;
};

// Ends are exclusive, so notes that merely touch may share a string: [0, 960) and [960, 1920) do
// not overlap.
bool overlaps(const NoteSpan& a, const NoteSpan& b)
{
    return a.start < b.end && b.start < a.end;
}

// Calls fn with every span index overlapping [start, end).
void forEachOverlapping(const DurationIndex& index, std::int64_t start, std::int64_t end,
                        const std::function<void(int)>& fn)
{
    // A private index has no sorted arrays; a plain scan finds the same spans, in index order.
    if (index.byStart.empty()) {
        for (size_t i = 0; i < index.spans.size(); ++i)
            if (index.spans[i].start < end && start < index.spans[i].end)
                fn(int(i));
        return;
    }
    // maxEnd is the largest end so far along byStart, so it does not fall and can be bisected:
    // spans before the position found have ended by start. Ends 100, 960, 480 read 100, 960, 960;
    // start 480 begins at the second entry, and the third is dropped by its own end test.
    const auto first = std::upper_bound(index.maxEnd.begin(), index.maxEnd.end(), start);
    for (size_t p = size_t(first - index.maxEnd.begin()); p < index.byStart.size(); ++p) {
        const NoteSpan& s = index.spans[size_t(index.byStart[p])];
        if (s.start >= end)
            break;
        if (s.end > start)
            fn(index.byStart[p]);
    }
}

// The grace and trill records of a note whose fret moves with it.
template <typename NoteRef, typename Fn>
void forEachFrettedEffect(NoteRef& note, Fn fn)
{
    // A template lets one walk serve both the read-only fit test and the write-back, so the two
    // agree on which records move.
    auto* effect = records::memberOf(note, "effect");
    if (!effect)
        return;
    for (const char* key : {"grace", "trill"}) {
        auto* record = records::memberOf(*effect, key);
        if (!record || !record->is_object())
            continue;
        const Json* dead = records::member(*record, "isDead");
        if (dead && dead->is_boolean() && dead->get<bool>())
            continue;
        fn(*record);
    }
}

}  // namespace

bool buildDurationIndex(DurationIndex& index, const Json& measures, const WorkingBars& copies, const Track& track,
                        const NoteKey& target, bool full)
{
    index = DurationIndex();
    std::map<std::pair<int, int>, int> lastOn;
    for (int b = 0; b < int(measures.size()); ++b) {
        const Json& measure = barRecord(measures, copies, b);
        const bool copied = copies.count(b) != 0;
        for (int v = 0; v < 2; ++v) {
            const Json* beats = beatsIn(measure, v);
            if (!beats)
                continue;
            for (int l = 0; l < int(beats->size()); ++l) {
                const Json& beat = (*beats)[size_t(l)];
                const int ticks = durationTicks(beat.at("duration")).first;
                if (ticks < 1)
                    continue;
                const int start = records::intOf(beat, "start", 0);
                const Json* notes = records::member(beat, "notes");
                if (!notes || !notes->is_array())
                    continue;
                for (int m = 0; m < int(notes->size()); ++m) {
                    const Json& n = (*notes)[size_t(m)];
                    const int string = records::intOf(n, "string", 0);
                    if (string < 1 || string > track.stringCount)
                        return false;
                    const int fret = records::intOf(n, "value", 0);
                    const int type = records::noteType(n);
                    const int pitch = openPitch(track, string) + std::max(0, fret);
                    const double dp = records::durationPercent(n);
                    if (!std::isfinite(dp) || dp <= 0)
                        return false;
                    // The length is at least one tick, so a span overlaps itself and the edited
                    // note appears in its own overlap query. 960 ticks at 0.5 end 480 after the
                    // start; at 0.0001 the product rounds to 0 and is raised to 1.
                    const std::int64_t end = std::int64_t(start)
                                             + std::max<long long>(1, records::roundAway(dp * ticks));
                    const NoteKey key{b, v, l, m};
                    int spanIndex = -1;
                    const auto last = lastOn.find({v, string});
                    if (last != lastOn.end()) {
                        NoteSpan& L = index.spans[size_t(last->second)];
                        // A type 2 note joins the last span on its voice and string when the pitch
                        // agrees and that span began earlier; joined notes later move as one.
                        // Failing this, it opens a span of its own, pinned to its string.
                        if (type == 2 && L.pitch == pitch && L.start < start) {
                            L.end = std::max(L.end, end);
                            L.members.push_back(key);
                            spanIndex = last->second;
                        }
                    }
                    if (spanIndex < 0) {
                        NoteSpan s;
                        s.bar = b;
                        s.voice = v;
                        s.beat = l;
                        s.note = m;
                        s.start = start;
                        s.string = string;
                        s.fret = fret;
                        s.pitch = pitch;
                        s.type = type;
                        s.end = end;
                        s.pinned = type == 2 || type == 3;
                        s.members.push_back(key);
                        spanIndex = int(index.spans.size());
                        index.spans.push_back(std::move(s));
                    }
                    lastOn[{v, string}] = spanIndex;
                    // With full, notes of copied bars are registered too, so one index can answer
                    // for further notes in those bars.
                    if (key == target || (full && copied))
                        index.noteSpans[key] = spanIndex;
                }
            }
        }
    }
    if (full) {
        index.byStart.resize(index.spans.size());
        for (size_t i = 0; i < index.spans.size(); ++i)
            index.byStart[i] = int(i);
        // Only the order in byStart is sorted, because noteSpans refers to spans by index and
        // moving them would break those links.
        std::stable_sort(index.byStart.begin(), index.byStart.end(),
                         [&](int a, int b) { return index.spans[size_t(a)].start < index.spans[size_t(b)].start; });
        index.maxEnd.resize(index.byStart.size());
        std::int64_t running = INT64_MIN;
        for (size_t p = 0; p < index.byStart.size(); ++p) {
            running = std::max(running, index.spans[size_t(index.byStart[p])].end);
            index.maxEnd[p] = running;
        }
    }
    return true;
}

bool assignStringsForDuration(const Json& measures, WorkingBars& copies, int bar, int voice, int beat, int note,
                              const Track& track, int maxFret, int& string, DurationIndex* index)
{
    stringSearchNodes() = 0;
    const NoteKey target{bar, voice, beat, note};
    DurationIndex local;
    DurationIndex* used = index ? index : &local;
    // An empty noteSpans marks an index that still has to be built. The full form is built just
    // for a caller's index, which later calls can reuse.
    if (!index || index->noteSpans.empty()) {
        if (!buildDurationIndex(*used, measures, copies, track, target, index != nullptr))
            return false;
    }
    const auto found = used->noteSpans.find(target);
    if (found == used->noteSpans.end())
        return false;
    const int targetSpan = found->second;
    std::vector<NoteSpan>& spans = used->spans;
    const NoteSpan T = spans[size_t(targetSpan)];

    std::vector<int> O;
    forEachOverlapping(*used, T.start, T.end, [&](int i) { O.push_back(i); });
    // The two index forms report overlaps in different orders; sorting makes the tie-breaks below,
    // and so the chosen strings, the same for both.
    std::sort(O.begin(), O.end());
    std::vector<char> inO(spans.size(), 0);
    for (int i : O)
        inO[size_t(i)] = 1;

    auto noteRecord = [&](const NoteKey& key) -> const Json& {
        const auto& [b, v, l, m] = key;
        const Json& measure = barRecord(measures, copies, b);
        return beatsIn(measure, v)->at(size_t(l)).at("notes").at(size_t(m));
    };

    // Candidates of every member of O.
    const size_t count = O.size();
    std::vector<std::vector<Candidate>> candidates(count);
    for (size_t k = 0; k < count; ++k) {
        const NoteSpan& s = spans[size_t(O[k])];
        // A span that overlaps this member but not the edited note stays put, so its string is
        // closed. With the edited note at [0, 480), a member at [240, 960) and an outsider at
        // [600, 700) on string 2, the member cannot take string 2.
        std::vector<int> blocked;
        forEachOverlapping(*used, s.start, s.end, [&](int i) {
            if (!inO[size_t(i)])
                blocked.push_back(spans[size_t(i)].string);
        });
        for (int j = 1; j <= track.stringCount; ++j) {
            if (s.pinned && j != s.string)
                continue;
            int fret = s.fret;
            // Type 3 keeps its fret and, being pinned, its string. Other notes need the fret that
            // gives the same pitch: pitch 64 is fret 5 on a string open at 59, fret 0 at 64, and
            // impossible at 67.
            if (s.type != 3) {
                fret = s.pitch - openPitch(track, j);
                if (fret < 0 || fret > fretLimit(track, j, maxFret))
                    continue;
            }
            if (std::find(blocked.begin(), blocked.end(), j) != blocked.end())
                continue;
            // Going from a string open at 64 to one open at 59 adds 5 to the effect frets, and
            // those of every tied member must stay in range.
            const int fretDelta = openPitch(track, s.string) - openPitch(track, j);
            bool effectsFit = true;
            for (const NoteKey& key : s.members)
                forEachFrettedEffect(noteRecord(key), [&](const Json& record) {
                    const int moved = records::intOf(record, "fret", 0) + fretDelta;
                    if (moved < 0 || moved > fretLimit(track, j, maxFret))
                        effectsFit = false;
                });
            if (!effectsFit)
                continue;
            // Moving a neighbour costs far more than moving the edited note. One string over to
            // fret 5 costs 4 + 20 + 5 = 29 for the edited note and 309 for another; staying costs
            // just the fret.
            const int penalty = j == s.string ? 0 : O[k] == targetSpan ? 20 : 300;
            candidates[k].push_back({j, fret, fretDelta, 4 * std::abs(s.string - j) + penalty + std::max(0, fret)});
        }
        // lowerBound takes the first free entry as the cheapest, which holds only in cost order;
        // equal costs keep the lower string first.
        std::stable_sort(candidates[k].begin(), candidates[k].end(),
                         [](const Candidate& a, const Candidate& b) { return a.cost < b.cost; });
        // This comes before the conflict test, so a member without a legal string fails the call
        // even if the current strings do not clash.
        if (candidates[k].empty())
            return false;
    }

    // Conflict test on the current strings.
    std::vector<std::vector<char>> clash(count, std::vector<char>(count, 0));
    bool conflict = false;
    for (size_t a = 0; a < count; ++a) {
        const NoteSpan& sa = spans[size_t(O[a])];
        for (size_t b = a + 1; b < count; ++b) {
            const NoteSpan& sb = spans[size_t(O[b])];
            if (overlaps(sa, sb)) {
                clash[a][b] = clash[b][a] = 1;
                if (sa.string == sb.string)
                    conflict = true;
            }
        }
        if (!conflict)
            forEachOverlapping(*used, sa.start, sa.end, [&](int i) {
                if (!inO[size_t(i)] && spans[size_t(i)].string == sa.string)
                    conflict = true;
            });
    }
    if (!conflict) {
        string = T.string;
        return true;
    }

    // Search: most constrained members first, cheapest candidates first.
    // A branch is cut when its cost plus, for every member left, the
    // cheapest candidate whose string no assigned overlapping member holds
    // reaches the best cost: no completion can do better, so the result is
    // that of the plain search, found in far fewer nodes.
    std::vector<size_t> order(count);
    for (size_t k = 0; k < count; ++k)
        order[k] = k;
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return candidates[a].size() < candidates[b].size(); });
    // String numbers start at 1, so an extra column lets them index directly: with 6 strings,
    // member 2 on string 3 is entry 2 * 7 + 3 = 17.
    const int strings = track.stringCount + 1;
    // taken[k * strings + s]: assigned members overlapping k that hold s.
    std::vector<int> taken(count * size_t(strings), 0);
    // A count, not a flag: two members that overlap a third but not each other can hold the same
    // string and are released one at a time.
    auto takeString = [&](size_t k, int s, int delta) {
        for (size_t other = 0; other < count; ++other)
            if (clash[k][other])
                taken[other * size_t(strings) + size_t(s)] += delta;
    };
    auto lowerBound = [&](size_t d) -> long long {
        long long sum = 0;
        for (size_t p = d; p < count; ++p) {
            const size_t k = order[p];
            int cheapest = -1;
            for (const Candidate& c : candidates[k])
                if (taken[k * size_t(strings) + size_t(c.string)] == 0) {
                    cheapest = c.cost;
                    break;
                }
            // A member with no free string makes the branch hopeless. A quarter of the maximum
            // exceeds any bestCost and leaves room to add the cost so far.
            if (cheapest < 0)
                return LLONG_MAX / 4;
            sum += cheapest;
        }
        return sum;
    };
    long long bestCost = INT_MAX;
    std::vector<int> current(count, -1);
    std::vector<int> best(count, -1);
    std::int64_t& nodes = stringSearchNodes();
    bool exhausted = false;
    std::function<void(size_t, long long)> searchAssignments = [&](size_t d, long long c) {
        if (exhausted)
            return;
        // When the budget runs out the search unwinds with the best placement so far, which then
        // may not be the cheapest.
        if (nodes >= stringSearchBudget) {
            exhausted = true;
            return;
        }
        ++nodes;
        // Equal cost is cut too, so the first of several cheapest placements stays. At full depth
        // the bound is 0, so passing this test means a real improvement.
        if (c + lowerBound(d) >= bestCost)
            return;
        if (d == count) {
            best = current;
            bestCost = c;
            return;
        }
        const size_t k = order[d];
        for (size_t q = 0; q < candidates[k].size() && !exhausted; ++q) {
            const int s = candidates[k][q].string;
            if (taken[k * size_t(strings) + size_t(s)] > 0)
                continue;
            current[k] = int(q);
            takeString(k, s, 1);
            searchAssignments(d + 1, c + candidates[k][q].cost);
            takeString(k, s, -1);
            current[k] = -1;
        }
    };
    searchAssignments(0, 0);
    if (bestCost == INT_MAX)
        return false;

    for (size_t k = 0; k < count; ++k) {
        NoteSpan& s = spans[size_t(O[k])];
        const Candidate& chosen = candidates[k][size_t(best[k])];
        // An unmoved span is left alone, so its bars gain no working copies.
        if (chosen.string == s.string)
            continue;
        for (const NoteKey& key : s.members) {
            const auto& [b, v, l, m] = key;
            Json& measure = workingBar(measures, copies, b);
            Json& n = measure.at("voices").at(size_t(v)).at("beats").at(size_t(l)).at("notes").at(size_t(m));
            n["string"] = chosen.string;
            n["value"] = chosen.fret;
            forEachFrettedEffect(n, [&](Json& record) {
                record["fret"] = records::intOf(record, "fret", 0) + chosen.fretDelta;
            });
        }
        // A reused index must show the new place to the next call. Pitch, start and end do not
        // change, so byStart and maxEnd stay valid.
        s.string = chosen.string;
        s.fret = chosen.fret;
    }
    string = spans[size_t(targetSpan)].string;
    return true;
}

}  // namespace tavlo::pianoRoll
