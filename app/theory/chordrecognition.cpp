/*
 * Turns the notes sounding at a tick, or starting within a range of ticks, into a chord root and
 * type, and steadies that result during playback. recognize runs bestChord, which weighs pitch
 * classes beat by beat and scores chord types on the twelve roots; a bare fifth at a single tick
 * goes to resolvePowerChord, which looks ahead for a third. The weights and root masks gathered on
 * the way travel in ChordRecognition and feed ChordTracker, whose decaying history and candidate
 * timer decide when the shown chord may change. A step back or a long jump in ticks clears that
 * memory.
 */
#include "theory/chordrecognition.h"

#include "model/score.h"
#include "view/spelling.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <vector>

namespace tavlo::chords {

namespace {

using Tick = std::int64_t;

// The order settles ties: bestChord replaces its best only on a strictly higher score, so the
// earlier type wins.
constexpr int candidateOrder[] = {0, 4, 9, 1, 5, 2, 6, 12, 13, 14};

struct Template {
    int tones[4];
    int count;
    int third;    // semitones, -1 without
    int fifth;
    int seventh;  // -1 without
};

// Semitones above the root for a chord type. Type 9 keeps its fourth in the third slot, so
// bestChord can test and reward it as it does a real third. Unlisted types, 14 among them, get the
// bare fifth.
Template templateOf(int type)
{
    switch (type) {
    case 0: return {{0, 4, 7}, 3, 4, 7, -1};
    case 4: return {{0, 3, 7}, 3, 3, 7, -1};
    case 9: return {{0, 5, 7}, 3, 5, 7, -1};
    case 1: return {{0, 4, 7, 10}, 4, 4, 7, 10};
    case 5: return {{0, 3, 7, 10}, 4, 3, 7, 10};
    case 2: return {{0, 4, 7, 11}, 4, 4, 7, 11};
    case 6: return {{0, 3, 7, 11}, 4, 3, 7, 11};
    case 12: return {{0, 3, 6, 9}, 4, 3, 6, 9};
    case 13: return {{0, 4, 8}, 3, 4, 8, -1};
    default: return {{0, 7}, 2, -1, 7, -1};
    }
}

// The second addition and modulo are needed because % keeps the sign in C++: -1 gives 11 here, not
// -1.
int pc(int value)
{
    return ((value % 12) + 12) % 12;
}

bool has(std::uint32_t bits, int pitchClass)
{
    return (bits >> pc(pitchClass)) & 1u;
}

// Widened to 64 bits before adding, so a late bar cannot overflow a narrower type.
Tick barEnd(const Bar& bar)
{
    return Tick(bar.start) + bar.length;
}

// Index of the bar to begin scanning at for ticks from `from` on: one bar
// before the first bar ending after it.
size_t firstBarFor(const std::vector<Bar>& bars, Tick from)
{
    const auto it = std::upper_bound(bars.begin(), bars.end(), from,
                                     [](Tick t, const Bar& bar) { return t < barEnd(bar); });
    size_t index = size_t(it - bars.begin());
    // Stepping back one bar keeps a beat in view whose ticks run past the end of its own bar.
    return index > 0 ? index - 1 : 0;
}

// The sounding pitch of a note that passes the counted-note tests other than
// the pitch range; false when it fails one.
bool soundingPitch(const Track& track, const Note& note, int& pitch)
{
    if (note.type == NoteType::none || note.fret < 0 || note.string < 1 || note.string > track.stringCount
        || note.string > int(track.tuning.size()))
        return false;
    pitch = track.tuning[size_t(note.string - 1)] + fretWithCapo(track, note.string, note.fret);
    return true;
}

// The pitch of a counted note, else -1.
int countedPitch(const Track& track, const Note& note)
{
    int pitch = 0;
    return soundingPitch(track, note, pitch) && pitch >= 0 && pitch <= 127 ? pitch : -1;
}

// A range takes beats by their start, both ends included. A single tick takes beats sounding
// there, with the end excluded: a beat at 960 lasting 480 qualifies at 1439 but not at 1440.
bool qualifies(const Beat& beat, Tick from, Tick to, bool range)
{
    if (range)
        return from <= beat.start && beat.start <= to;
    return beat.start <= from && from < Tick(beat.start) + beat.ticks;
}

Tick beatEnd(const Beat& beat)
{
    // The minimum of one tick keeps a beat without length from becoming an empty interval.
    return Tick(beat.start) + std::max(beat.ticks, 1);
}

}  // namespace

// Adds to the weights, masks and lowest pitch in `work` without clearing them, so the caller must
// pass a fresh record. The flag in the result is false when no note counts or no chord type meets
// its conditions; `work` still holds what was heard.
std::pair<Definition, bool> bestChord(const Score& score, Tick from, Tick to, bool range, ChordRecognition& work)
{
    Definition result;
    Tick windowEnd = range ? to : from + 1;
    double bassW[12] = {};
    std::array<std::vector<std::pair<Tick, Tick>>, 12> intervals;
    double* weights = work.weights;

    for (const Track& track : score.tracks) {
        if (track.isPercussion || track.bars.empty())
            continue;
        for (size_t b = firstBarFor(track.bars, from); b < track.bars.size(); ++b) {
            const Bar& bar = track.bars[b];
            if (bar.start > to)
                break;
            for (const Beat& beat : bar.beats) {
                if (beat.status != BeatStatus::normal || beat.notes.empty() || !qualifies(beat, from, to, range))
                    continue;
                // 128 lies above the highest counted pitch, 127, so it doubles as the mark for no
                // note.
                int lowest = 128;
                std::uint32_t bits = 0;
                int count = 0;
                for (const Note& note : beat.notes) {
                    const int pitch = countedPitch(track, note);
                    if (pitch < 0)
                        continue;
                    lowest = std::min(lowest, pitch);
                    bits |= 1u << (pitch % 12);
                    ++count;
                }
                if (count == 0)
                    continue;
                work.lowestPitch = std::min(work.lowestPitch, lowest);
                const Tick end = beatEnd(beat);
                if (range) {
                    windowEnd = std::max(windowEnd, end);
                } else {
                    // These masks need their notes within one beat of one track. A beat of C, F
                    // and G sets bit 0 in both: C has its fourth for sus4Roots and its fifth for
                    // supportedRoots. Notes merely overlapping from different beats set nothing.
                    for (int j = 0; j < 12; ++j) {
                        if (has(bits, j + 5) && (has(bits, j) || has(bits, j + 7)))
                            work.sus4Roots |= 1u << j;
                        if (has(bits, j) && (has(bits, j + 3) || has(bits, j + 4) || has(bits, j + 7)))
                            work.supportedRoots |= 1u << j;
                    }
                }
                // Fuller beats weigh more, up to six notes: one note gives 1.0, three give 1.9,
                // six or more give 3.25. Octave doublings raise the count, yet a pitch class
                // receives h only once per beat.
                const double h = 1.0 + 0.45 * std::min(count - 1, 5);
                for (int p = 0; p < 12; ++p) {
                    if (!has(bits, p))
                        continue;
                    weights[p] += h;
                    if (range)
                        intervals[size_t(p)].emplace_back(beat.start, end);
                }
                // The beat's lowest note also counts as bass, more heavily the deeper it lies. A
                // three-note beat with lowest pitch 40 adds 1.9 * 5.0 = 9.5 to class 4.
                bassW[lowest % 12] += lowest < 48 ? h * 5.0 : lowest <= 59 ? h * 3.1 : h * 1.4;
            }
        }
    }
    if (work.lowestPitch == 128)
        return {result, false};

    double cov[12] = {};
    if (range) {
        // Coverage is the share of the window in which a pitch class sounds. Overlapping or
        // touching intervals are merged first, so doubled notes don't count twice: 0-480, 240-960
        // and 1440-1920 in a window of 1920 give 1440 / 1920 = 0.75. The sort is what lets one
        // pass merge them.
        const double span = double(std::max<Tick>(windowEnd - from, 1));
        for (size_t p = 0; p < 12; ++p) {
            auto& list = intervals[p];
            std::sort(list.begin(), list.end());
            Tick total = 0;
            Tick curStart = 0;
            Tick curEnd = -1;
            bool open = false;
            for (const auto& [s, e] : list) {
                if (open && s <= curEnd) {
                    curEnd = std::max(curEnd, e);
                    continue;
                }
                if (open)
                    total += curEnd - curStart;
                curStart = s;
                curEnd = e;
                open = true;
            }
            if (open)
                total += curEnd - curStart;
            cov[p] = std::min(1.0, double(total) / span);
        }
    }

    const auto finish = [&](int root, int type) {
        result.root = root;
        result.bass = root;
        result.type = type;
        return std::pair<Definition, bool>{result, true};
    };

    int sounding = 0;
    for (double w : work.weights)
        sounding += w > 0 ? 1 : 0;
    // One pitch class, in whatever octaves, has no third to judge and is reported as type 14 on
    // itself.
    if (sounding == 1)
        return finish(work.lowestPitch % 12, 14);
    // Two classes a fifth apart skip the scoring. At a single tick the following beats may supply
    // the third and so change the type. Other pairs, such as C and E, fall through to the scoring
    // below.
    if (sounding == 2) {
        for (int r = 0; r < 12; ++r) {
            if (weights[r] > 0 && weights[pc(r + 7)] > 0) {
                int type = 14;
                if (!range) {
                    const auto [found, resolved] = resolvePowerChord(score, from, r);
                    if (found)
                        type = resolved;
                }
                return finish(r, type);
            }
        }
    }

    double best = -1e30;
    int bestRoot = -1;
    int bestType = -1;
    for (int r = 0; r < 12; ++r) {
        // At a single tick the root itself must sound; over a range most types may be named
        // without it.
        if (!range && weights[r] <= 0)
            continue;
        const double wM = weights[pc(r + 4)];
        const double wm = weights[pc(r + 3)];
        for (int type : candidateOrder) {
            const Template t = templateOf(type);
            std::uint32_t toneBits = 0;
            for (int i = 0; i < t.count; ++i)
                toneBits |= 1u << pc(r + t.tones[i]);
            double s = 0;
            for (int p = 0; p < 12; ++p)
                s += has(toneBits, p) ? 4.0 * weights[p] : -5.5 * weights[p];
            const double w3 = t.third >= 0 ? weights[pc(r + t.third)] : 0.0;
            const double w5 = weights[pc(r + t.fifth)];
            // The caps stop long or repeated notes from swamping the score. For C, E and G at 1.9
            // each, type 0 on C gets 0.95 + 22.8 + 3.42 + 3.8 = 30.97 before the bass terms.
            double score = 0.5 * std::min(w5, 2.0) + s + 1.8 * std::min(weights[r], 3.0)
                           + (t.third >= 0 ? 2.0 * std::min(w3, 3.0) : 0.0);
            if (type == 14) {
                // A bare fifth is accepted only while neither third sounds.
                if (!(weights[r] > 0 && w5 > 0 && wM <= 0 && wm <= 0))
                    continue;
                score += 7;
            } else if (type == 9) {
                if (!(weights[r] > 0 && w3 > 0))
                    continue;
                if (!range) {
                    // Type 9 also excludes both thirds. At a single tick the fourth must share a
                    // beat with the root or fifth; over a range the fourth and the fifth must each
                    // cover a quarter of the window.
                    if (!(w5 > 0 && wM <= 0 && wm <= 0 && has(work.sus4Roots, r)))
                        continue;
                } else if (!(cov[pc(r + 5)] >= 0.25 && w5 > 0 && cov[pc(r + 7)] >= 0.25 && wM <= 0 && wm <= 0)) {
                    continue;
                }
                score += 5;
            } else if (!(w3 > 0)) {
                continue;
            }
            if (t.seventh >= 0) {
                const double w7 = weights[pc(r + t.seventh)];
                // Over a range a seventh must sound for a quarter of the window, so a brief one
                // doesn't turn a triad into a seventh chord.
                if (!(w7 > 0) || (range && cov[pc(r + t.seventh)] < 0.25))
                    continue;
                score += 1.3 * std::min(w7, 3.0);
            }
            double bass = 0;
            for (int p = 0; p < 12; ++p)
                if (has(toneBits, p))
                    bass += bassW[p];
            // Bass on the root counts 4.5 times in total, on another chord tone 0.8 times, which
            // pulls the root toward the lowest notes. With bass weight 5.89 on C, the example
            // above gains 4.712 + 21.793, then 0.4 as a plain triad: 57.875.
            score += 0.8 * bass + 3.7 * bassW[r];
            if (type == 0 || type == 4)
                score += 0.4;
            if (score > best) {
                best = score;
                bestRoot = r;
                bestType = type;
            }
        }
    }
    // Reached, for example, by C and C sharp at a single tick: neither has a third, fourth or
    // fifth above it, so no type qualifies.
    if (bestRoot < 0)
        return {result, false};
    if (bestType == 14 && !range) {
        const auto [found, resolved] = resolvePowerChord(score, from, bestRoot);
        if (found)
            bestType = resolved;
    }
    return finish(bestRoot, bestType);
}

// Finds the chord, then for a single tick may replace it with an earlier one. barStart comes from
// the first track: the start of its last bar beginning at or before `from`, or 0 if there is none.
ChordRecognition recognize(const Score& score, Tick from, Tick to, bool range)
{
    ChordRecognition result;
    if (score.tracks.empty())
        return result;
    const std::vector<Bar>& bars = score.tracks.front().bars;
    const auto it = std::upper_bound(bars.begin(), bars.end(), from,
                                     [](Tick t, const Bar& bar) { return t < Tick(bar.start); });
    result.barStart = it == bars.begin() ? 0 : Tick(std::prev(it)->start);

    const auto [definition, found] = bestChord(score, from, range ? to : from, range, result);
    result.definition = definition;
    result.found = found;
    if (range || !found || from <= 0)
        return result;
    const int bass = result.lowestPitch % 12;
    // The result stands if its root is the lowest note, or if one beat holds that root with a
    // third or fifth. Otherwise the root was pieced together from separate beats and the past gets
    // a say.
    if (definition.root == bass || has(result.supportedRoots, definition.root))
        return result;
    // Looks at the start of the bar, or, when already there, at the tick just before it. The
    // second pass needs its own record, since bestChord would add to the weights already in
    // `result`.
    const Tick earlier = result.barStart < from ? result.barStart : from - 1;
    ChordRecognition work;
    const auto [before, foundBefore] = bestChord(score, earlier, earlier, false, work);
    // Only a plain major or minor chord rooted on the present bass takes over. The weights, masks
    // and lowest pitch stay those of `from`.
    if (foundBefore && before.root == bass && (before.type == 0 || before.type == 4))
        result.definition = before;
    return result;
}

// Searches the 3840 ticks from `a` for the third that a bare fifth on `root` lacks. Returns true
// with type 0 or 4 from the first later onset that decides it, and false when an onset speaks
// against it or none decides.
std::pair<bool, int> resolvePowerChord(const Score& score, Tick a, int root)
{
    if (score.tracks.empty() || score.tracks.front().bars.empty())
        return {false, 0};
    const std::vector<Bar>& first = score.tracks.front().bars;
    const auto next = std::upper_bound(first.begin(), first.end(), a,
                                       [](Tick t, const Bar& bar) { return t < Tick(bar.start); });
    const Tick c = next == first.end() ? INT64_MAX : Tick(next->start);
    const Tick t = a + 3840;
    const int r = pc(root);

    struct Sound {
        Tick start, end;
        int pitch;
    };
    std::vector<Sound> sounds;
    std::map<Tick, std::uint32_t> groups;
    bool heldAcross = false;
    for (const Track& track : score.tracks) {
        if (track.isPercussion || track.bars.empty())
            continue;
        for (size_t b = firstBarFor(track.bars, a); b < track.bars.size(); ++b) {
            const Bar& bar = track.bars[b];
            if (bar.start >= t)
                break;
            for (const Beat& beat : bar.beats) {
                if (beat.status != BeatStatus::normal || beat.notes.empty() || beat.start >= t || beatEnd(beat) <= a)
                    continue;
                std::uint32_t bits = 0;
                for (const Note& note : beat.notes) {
                    const int pitch = countedPitch(track, note);
                    if (pitch < 0)
                        continue;
                    sounds.push_back({beat.start, beatEnd(beat), pitch});
                    bits |= 1u << (pitch % 12);
                }
                // A beat holding root and fifth that still sounds past the next bar line lets the
                // search continue into that bar.
                if (c < t && has(bits, r) && has(bits, r + 7) && beat.start <= c && c < beatEnd(beat))
                    heldAcross = true;
                // Onsets at the same tick are pooled across tracks, so a third in another part is
                // found. The map keeps them in time order, which the loop below relies on to stop
                // at the first answer.
                if (beat.start > a)
                    groups[beat.start] |= bits;
            }
        }
    }
    const auto lowestAt = [&](Tick tick) {
        int lowest = 128;
        for (const Sound& s : sounds)
            if (s.start <= tick && tick < s.end)
                lowest = std::min(lowest, s.pitch);
        return lowest;
    };
    const int bass = lowestAt(a);
    const bool low = bass < 60;
    for (const auto& [start, bits] : groups) {
        if (start >= c && !heldAcross)
            return {false, 0};
        // A low bass moving elsewhere suggests a new chord and ends the search. Root, fifth,
        // either third and the starting bass are allowed: for root 4, a lowest pitch of 45 is
        // class 9 and stops it. Lowest pitches of 60 and up are not tested.
        if (low) {
            const int l = lowestAt(start);
            if (l < 60) {
                const int p = l % 12;
                if (p != r && p != pc(r + 7) && p != pc(r + 3) && p != pc(r + 4) && p != bass % 12)
                    return {false, 0};
            }
        }
        const bool minor = has(bits, r + 3);
        const bool major = has(bits, r + 4);
        // Both thirds at one onset leave the type undecided, and later onsets are not consulted.
        if (minor && major)
            return {false, 0};
        if (minor)
            return {true, 4};
        if (major)
            return {true, 0};
    }
    return {false, 0};
}

// Tells whether a pitch class is to be spelled with a sharp (true) or a flat. The earliest
// matching note with an accidental decides, across all non-percussion tracks; on equal onsets the
// first one met wins. trackIndex matters only for the fallback. Tracks beyond the end of
// `transpositions` count as untransposed.
bool firstMatchingOnset(const Score& score, int trackIndex, int pitchClass, Tick from, Tick to, bool range,
                        const std::vector<int>& transpositions)
{
    const int wanted = pc(pitchClass);
    Tick bestOnset = INT64_MAX;
    bool answered = false;
    bool sharp = true;
    for (size_t t = 0; t < score.tracks.size(); ++t) {
        const Track& track = score.tracks[t];
        if (track.isPercussion || track.bars.empty())
            continue;
        const int transposition = t < transpositions.size() ? transpositions[t] : 0;
        for (size_t b = firstBarFor(track.bars, from); b < track.bars.size(); ++b) {
            const Bar& bar = track.bars[b];
            if (bar.start > to)
                break;
            for (const Beat& beat : bar.beats) {
                if (beat.status != BeatStatus::normal || beat.notes.empty() || !qualifies(beat, from, to, range)
                    || Tick(beat.start) > bestOnset)
                    continue;
                for (const Note& note : beat.notes) {
                    int pitch = 0;
                    if (!soundingPitch(track, note, pitch) || pc(pitch) != wanted)
                        continue;
                    const NoteSpelling spelling = spellNote(track, note, bar.key, transposition);
                    // Natural spellings say nothing about sharps or flats, so the search goes on
                    // past them.
                    if (spelling.alteration != 0 && Tick(beat.start) < bestOnset) {
                        bestOnset = beat.start;
                        sharp = spelling.alteration > 0;
                        answered = true;
                    }
                }
            }
        }
    }
    if (answered)
        return sharp;
    // With no accidental to go by, the key of the bar at `from` decides, zero counting as sharp.
    // An invalid track index, or no bar there, also gives sharp.
    if (trackIndex >= 0 && size_t(trackIndex) < score.tracks.size()) {
        for (const Bar& bar : score.tracks[size_t(trackIndex)].bars)
            if (bar.start <= from && from < barEnd(bar))
                return bar.key >= 0;
    }
    return true;
}

// The pitch classes of a chord as a bit mask, which the tracker compares with the sounding notes.
// Root 9 with type 5 gives classes 9, 0, 4 and 7.
std::uint32_t chordTones(int root, int type)
{
    std::vector<int> tones{0};
    if (type == 14) {
        tones.push_back(7);
    } else if (type == 9) {
        tones.push_back(5);
        tones.push_back(7);
    } else {
        tones.push_back((type >= 4 && type <= 7) || type == 12 ? 3 : 4);
        if (type == 12) {
            tones.push_back(6);
        } else if (type == 13) {
            tones.push_back(8);
        } else {
            tones.push_back(7);
            // Clearing the bit of value 4 folds the minor types onto the major ones, so 1 and 5
            // share the seventh at 10, and 2 and 6 the one at 11.
            if ((type & ~4) == 1)
                tones.push_back(10);
            else if ((type & ~4) == 2)
                tones.push_back(11);
        }
    }
    std::uint32_t bits = 0;
    for (int t : tones)
        bits |= 1u << pc(root + t);
    return bits;
}

void ChordTracker::reset()
{
    *this = ChordTracker{};
}

// Drops the pending candidate too, so a caller wanting to keep one must set it after this call.
TrackedChord ChordTracker::adopt(int root, int type)
{
    hasChord = true;
    chordRoot = root;
    chordType = type;
    hasCandidate = false;
    candidateSince = 0;
    return shown();
}

// True once the same chord has been proposed for `hold` ticks: first seen at 1000 with a hold of
// 960, it passes at 1960. A different proposal restarts the wait, so calling this changes state
// even when it returns false.
bool ChordTracker::confirm(Tick tick, int root, int type, Tick hold)
{
    if (!hasCandidate || candidateRoot != root || candidateType != type) {
        hasCandidate = true;
        candidateRoot = root;
        candidateType = type;
        candidateSince = tick;
        return false;
    }
    return tick - candidateSince > hold - 1;
}

// Fades the memory of pitch classes that are silent now; sounding ones keep theirs.
void ChordTracker::damp(const ChordRecognition& now, double factor)
{
    for (int p = 0; p < 12; ++p)
        if (!(now.weights[p] > 0))
            history[p] *= factor;
}

// The major or minor triad best explained by the present notes plus the remembered ones. Root and
// third must each sound or be remembered at 0.3 or more, and at least one chord tone must sound
// now. With C and G sounding and only E remembered, at 0.5, C major scores 3.2 + 1.25 + 0.66 =
// 5.11.
TrackedChord ChordTracker::historyChord(const ChordRecognition& now) const
{
    std::uint32_t a = 0;
    for (int p = 0; p < 12; ++p)
        if (now.weights[p] > 0)
            a |= 1u << p;
    if (a == 0)
        return {};
    TrackedChord best;
    double bestScore = -1e12;
    for (int r = 0; r < 12; ++r) {
        for (int type : {0, 4}) {
            const int third = pc(r + (type == 0 ? 4 : 3));
            const int fifth = pc(r + 7);
            const double R = (has(a, r) ? 1.6 : 0.0) + history[r];
            if (R < 0.3)
                continue;
            const double T = (has(a, third) ? 1.6 : 0.0) + history[third];
            if (T < 0.3)
                continue;
            if (!has(a, r) && !has(a, third) && !has(a, fifth))
                continue;
            const double F = (has(a, fifth) ? 1.1 : 0.0) + history[fifth];
            double O = 0;
            for (int p = 0; p < 12; ++p)
                if (p != r && p != third && p != fifth)
                    O += 1.4 * history[p] + (has(a, p) ? 2.1 : 0.0);
            const double score = 2 * R + 2.5 * T + 0.6 * F - 1.6 * O;
            if (score > bestScore) {
                bestScore = score;
                best = {true, r, type};
            }
        }
    }
    return best;
}

// Takes the recognition at one tick and returns the chord to show. History is aged and refilled
// first, then a proposed chord is settled, and last it is weighed against the one on show.
TrackedChord ChordTracker::feed(Tick tick, const ChordRecognition& now, int root, int type, bool found, Tick barStart)
{
    Tick dt = 0;
    if (lastTick >= 0) {
        // A step back or more than 1920 ticks forward counts as a jump. dt then stays 0, as on the
        // first call, so that call neither fades the history nor adds to it.
        if (tick < lastTick || tick - lastTick > 1920) {
            std::fill(std::begin(history), std::end(history), 0.0);
            hasChord = false;
            hasCandidate = false;
            candidateSince = 0;
            silenceSince = -1;
            lastBarStart = -1;
        } else {
            dt = tick - lastTick;
        }
    }
    lastTick = tick;
    // Memory halves over 720 ticks, so after 1440 a quarter is left, however the time is split
    // into calls.
    const double decay = std::pow(0.5, double(dt) / 720.0);
    for (double& h : history)
        h *= decay;
    // On entering another bar, notes no longer sounding drop to 35 percent, so the old harmony
    // weighs less.
    if (lastBarStart >= 0 && lastBarStart != barStart)
        damp(now, 0.35);
    lastBarStart = barStart;

    std::uint32_t sounding = 0;
    int n = 0;
    for (int p = 0; p < 12; ++p) {
        if (now.weights[p] > 0) {
            sounding |= 1u << p;
            ++n;
        }
    }
    if (n == 0) {
        // The shown chord survives rests of up to 960 ticks. The history is not cleared by a
        // longer one; it only keeps fading.
        if (silenceSince < 0) {
            silenceSince = tick;
        } else if (tick - silenceSince > 960) {
            hasChord = false;
            hasCandidate = false;
            candidateSince = 0;
        }
        return shown();
    }
    silenceSince = -1;
    // Notes enter the memory in proportion to elapsed time: weight 1.9 over 100 ticks adds 1.9 *
    // 0.25 = 0.475. The cap of 2.0 limits how long a held note lingers.
    const double gain = std::min(double(dt) / 400.0, 1.0);
    for (int p = 0; p < 12; ++p)
        if (now.weights[p] > 0)
            history[p] = std::min(2.0, history[p] + std::min(now.weights[p], 2.0) * gain);

    root = pc(root);
    int newRoot = root;
    int newType = type;
    if (found && type != 9 && type != 14) {
        // taken as recognised
    } else if (found && type == 9 && has(now.sus4Roots, root)) {
        // With nothing on show, the bare fifth appears at once while type 9 starts its waiting
        // time as a candidate. The fields are set after adopt because adopt clears them.
        if (!hasChord) {
            adopt(root, 14);
            hasCandidate = true;
            candidateRoot = root;
            candidateType = 9;
            candidateSince = tick;
            return shown();
        }
    } else {
        // A bare fifth, an unsupported type 9 or no chord at all is completed from memory. A found
        // root is overruled by a different remembered one only when a single pitch class sounds.
        const TrackedChord h = historyChord(now);
        if (found) {
            if (h.hasChord && (n == 1 || h.root == root)) {
                newRoot = h.root;
                newType = h.type;
            } else {
                newType = 14;
            }
        } else {
            if (!h.hasChord)
                return shown();
            newRoot = h.root;
            newType = h.type;
        }
    }

    if (!hasChord)
        return adopt(newRoot, newType);

    const std::uint32_t tones = chordTones(chordRoot, chordType);
    const bool equalRoots = newRoot == chordRoot;
    if (newRoot == chordRoot && newType == chordType) {
        hasCandidate = false;
        candidateSince = 0;
        return shown();
    }
    if (newType == 14) {
        if (chordType == 0 || chordType == 4) {
            // Notes that all belong to the triad on show, such as a lone G under C major, don't
            // replace it.
            if ((sounding & ~tones) == 0) {
                hasCandidate = false;
                candidateSince = 0;
                return shown();
            }
            if (equalRoots)
                return shown();
        } else if (equalRoots) {
            return shown();
        }
    } else if (newType == 9) {
        // Type 9 must last 960 ticks even on the same root, so a short suspension leaves the label
        // alone.
        if (!confirm(tick, newRoot, newType, 960))
            return shown();
        if (equalRoots)
            return adopt(newRoot, newType);
    } else if (equalRoots) {
        // A seventh added to the triad on show waits 960 ticks; other changes on the same root,
        // such as major to minor, appear at once.
        const bool seventh = newType == 1 || newType == 2 || newType == 5 || newType == 6;
        if (seventh && (chordType == 0 || chordType == 4) && !confirm(tick, newRoot, newType, 960))
            return shown();
        return adopt(newRoot, newType);
    }

    // Different roots.
    const bool lowestIsRoot = now.lowestPitch < 128 && now.lowestPitch % 12 == newRoot;
    // Keeps the old chord while it still explains some of the sound: a single note from it, or a
    // new root that is neither the lowest note nor backed by a third or fifth within one beat.
    if ((n == 1 && (sounding & tones) != 0)
        || (!lowestIsRoot && !has(now.supportedRoots, newRoot) && (sounding & tones) != 0)) {
        hasCandidate = false;
        candidateSince = 0;
        return shown();
    }
    if (n > 1) {
        // Cutting silent notes to a tenth keeps the old chord from steering historyChord after the
        // change.
        damp(now, 0.1);
        return adopt(newRoot, newType);
    }
    // A lone note outside the old chord must hold for 480 ticks, so a passing note doesn't change
    // the label.
    if (!confirm(tick, newRoot, newType, 480))
        return shown();
    damp(now, 0.1);
    return adopt(newRoot, newType);
}

}  // namespace tavlo::chords
