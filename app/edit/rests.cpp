/*
 * Converts tick spans into duration records and rest beats, and uses them to split, pad and
 * complete voices. Both converters, splitBeatAt and gp5Rests, hand a candidate list to one
 * minimum-cost search and then walk its choice table back from the end of the span; they differ in
 * list, costs and piece order. insertBeats and appendRests build on splitBeatAt, while
 * fillVoiceWithRests and completeVoiceWithRests build on gp5Rests, which also stamps each rest's
 * start. A span that no combination fills ends in an exception. The only state kept between calls
 * is the candidate list of splitBeatAt, built once and then constant.
 */
#include "edit/rests.h"

#include "edit/barstructure.h"
#include "edit/template.h"
#include "model/access.h"
#include "model/defaults.h"
#include "model/score.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <stdexcept>
#include <vector>

namespace tavlo::editing {

namespace {

// One notatable length. The ticks are derived from the other fields, the cost is its weight in the
// search, and enters and times form the tuplet ratio, 1:1 for a plain piece.
struct Candidate {
    int ticks = 0;
    int cost = 0;
    int value = 4;
    bool dotted = false;
    int enters = 1;
    int times = 1;
};

int candidateTicks(int value, bool dotted, int enters, int times)
{
    int base = 3840 / value;
    if (dotted)
        base += base / 2;
    // Multiplying before dividing keeps the truncation small: a 64th in 13:8 is 60 * 8 / 13 = 36,
    // whereas dividing first would give 32. An eighth triplet is 480 * 2 / 3 = 320.
    return base * times / enters;
}

Json durationRecord(const Candidate& c)
{
    // Starts from a copy of the default record so that fields not set here are still present.
    Json duration = gp::parsedModelDefaults().at("Duration");
    duration["value"] = c.value;
    duration["isDotted"] = c.dotted;
    duration["tuplet"]["enters"] = c.enters;
    duration["tuplet"]["times"] = c.times;
    return duration;
}

// Gives 3:2, then 4 for 5 to 7 and 8 for 9 to 13.
int tupletTimes(int enters)
{
    if (enters == 1)
        return 1;
    if (enters == 3)
        return 2;
    return enters > 7 ? 8 : 4;
}

// Order among candidates of equal ticks that have no plain piece of the same
// length: the pieces in the order the search tries them.
struct TieOrder {
    int ticks;
    struct Piece {
        int value;
        bool dotted;
        int enters;
    } pieces[4];
};

// Rows with fewer than four pieces are padded with zeroed ones, whose value 0 matches no candidate
// because values start at 1.
constexpr TieOrder tieOrders[] = {
    {4608, {{1, true, 10}, {1, true, 5}}},
    {3072, {{1, false, 5}, {1, false, 10}}},
    {2560, {{1, false, 12}, {1, false, 6}, {1, false, 3}, {2, true, 9}}},
    {2304, {{2, true, 10}, {2, true, 5}}},
    {1536, {{2, false, 5}, {2, false, 10}}},
    {1280, {{2, false, 12}, {2, false, 6}, {2, false, 3}, {4, true, 9}}},
    {1152, {{4, true, 10}, {4, true, 5}}},
    {768, {{4, false, 10}, {4, false, 5}}},
    {640, {{4, false, 12}, {4, false, 6}, {4, false, 3}, {8, true, 9}}},
    {576, {{8, true, 10}, {8, true, 5}}},
    {384, {{8, false, 5}, {8, false, 10}}},
    {320, {{8, false, 3}, {8, false, 12}, {16, true, 9}, {8, false, 6}}},
    {288, {{16, true, 10}, {16, true, 5}}},
    {192, {{16, false, 10}, {16, false, 5}}},
    {160, {{16, false, 12}, {16, false, 6}, {16, false, 3}, {32, true, 9}}},
    {144, {{32, true, 10}, {32, true, 5}}},
    {96, {{32, false, 5}, {32, false, 10}}},
    {80, {{32, false, 12}, {32, false, 3}, {32, false, 6}, {64, true, 9}}},
    {72, {{64, true, 10}, {64, true, 5}}},
    {48, {{64, false, 10}, {64, false, 5}}},
    {40, {{64, false, 12}, {64, false, 6}, {64, false, 3}, {128, true, 9}}},
    {36, {{64, false, 13}, {128, true, 10}, {128, true, 5}}},
    {24, {{128, false, 10}, {128, false, 5}}},
    {20, {{128, false, 12}, {128, false, 6}, {128, false, 3}}},
};

// Position within the row for these ticks, or 4 for an unlisted piece, which puts it behind the
// listed ones. At 320 ticks the eighth in 3:2 ranks 0 and the dotted sixteenth in 9:8 ranks 2.
int tieRank(const Candidate& c)
{
    for (const TieOrder& order : tieOrders) {
        if (order.ticks != c.ticks)
            continue;
        for (int i = 0; i < 4; ++i) {
            const TieOrder::Piece& p = order.pieces[i];
            if (p.value == c.value && p.dotted == c.dotted && p.enters == c.enters)
                return i;
        }
    }
    return 4;
}

const std::vector<Candidate>& splitCandidates()
{
    static const std::vector<Candidate> candidates = [] {
        constexpr int tuplets[] = {1, 3, 5, 6, 7, 9, 10, 11, 12, 13};
        std::vector<Candidate> list;
        for (int value = 1; value <= 128; value *= 2)
            for (bool dotted : {false, true})
                for (int enters : tuplets) {
                    Candidate c;
                    c.value = value;
                    c.dotted = dotted;
                    c.enters = enters;
                    c.times = tupletTimes(enters);
                    c.ticks = candidateTicks(value, dotted, enters, c.times);
                    // A dot costs nothing extra, and one tuplet outweighs up to five plain pieces.
                    // Tuplets thus appear mainly where plain pieces cannot fit: those are all
                    // multiples of 15 ticks, so 320 needs one.
                    c.cost = enters == 1 ? 1 : 6;
                    list.push_back(c);
                }
        // The search keeps the first of equally cheap candidates, so this order decides the
        // notation: longest first, plain before tuplet (a quarter before a dotted quarter in 3:2,
        // both 960), then the tie table. The stable sort leaves remaining ties in generation
        // order.
        std::stable_sort(list.begin(), list.end(), [](const Candidate& a, const Candidate& b) {
            if (a.ticks != b.ticks)
                return a.ticks > b.ticks;
            if (a.cost != b.cost)
                return a.cost < b.cost;
            return tieRank(a) < tieRank(b);
        });
        return list;
    }();
    return candidates;
}

// Minimum-cost search over [0, n]: the candidate chosen for each reachable
// tick, -1 where no combination reaches it. The first candidate in list
// order that reaches the lowest cost wins.
std::vector<int> cheapestPieces(const std::vector<Candidate>& list, int n)
{
    std::vector<int> cost(static_cast<std::size_t>(n) + 1, INT_MAX);
    std::vector<int> choice(static_cast<std::size_t>(n) + 1, -1);
    // The empty span is the base that every chain of pieces must reach; its choice stays -1.
    cost[0] = 0;
    for (int t = 1; t <= n; ++t) {
        int best = INT_MAX;
        int chosen = -1;
        for (std::size_t i = 0; i < list.size(); ++i) {
            const Candidate& c = list[i];
            if (c.ticks > t)
                continue;
            const int before = cost[static_cast<std::size_t>(t - c.ticks)];
            // An unreachable remainder must be skipped, since adding a cost to INT_MAX would
            // overflow.
            if (before == INT_MAX)
                continue;
            // The strict comparison is what lets the earlier candidate win a tie; with <= the list
            // order would work in reverse.
            if (before + c.cost < best) {
                best = before + c.cost;
                chosen = static_cast<int>(i);
            }
        }
        cost[static_cast<std::size_t>(t)] = best;
        choice[static_cast<std::size_t>(t)] = chosen;
    }
    return choice;
}

bool isDeadNote(const Json& note)
{
    return note.at("type").at("value").get<int>() == 3;
}

int beatStatus(const Json& beat)
{
    return beat.at("status").at("value").get<int>();
}

}  // namespace

int durationRecordTicks(const Json& duration)
{
    return durationTicks(duration).first;
}

Json splitBeatAt(int ticks)
{
    Json result = Json::array();
    if (ticks <= 0)
        return result;
    const std::vector<Candidate>& list = splitCandidates();
    const Candidate& dottedWhole = *std::find_if(list.begin(), list.end(), [](const Candidate& c) {
        return c.value == 1 && c.dotted && c.enters == 1;
    });
    int n = ticks;
    // Peeling off dotted wholes (5760 ticks) bounds the search table at 11520 ticks. A span of
    // 20000 gives up two of them and searches the remaining 8480. The remainder never drops to
    // zero.
    while (2 * dottedWhole.ticks < n) {
        result.push_back(durationRecord(dottedWhole));
        n -= dottedWhole.ticks;
    }
    const std::vector<int> choice = cheapestPieces(list, n);
    // Happens for example at 10 ticks, which is shorter than the smallest candidate. When n is
    // reachable, each position on the walk below is too, so only n needs the test.
    if (choice[static_cast<std::size_t>(n)] < 0)
        throw std::runtime_error("This insertion would split a beat at an unsupported rhythmic position.");
    // Taking choice[n] first puts the longer piece in front: 1200 picks the quarter (960), then
    // 240 picks the sixteenth.
    for (int t = n; t > 0;) {
        const Candidate& c = list[static_cast<std::size_t>(choice[static_cast<std::size_t>(t)])];
        result.push_back(durationRecord(c));
        t -= c.ticks;
    }
    return result;
}

void appendRests(Json& beats, int ticks)
{
    if (ticks <= 0)
        return;
    // Computed before beats is touched, so a span that cannot be split leaves the voice unchanged.
    const Json pieces = splitBeatAt(ticks);
    if (beats.is_null())
        beats = Json::array();
    for (const Json& duration : pieces)
        beats.push_back(newBeat(duration));
}

void gp5Rests(Json& beats, int& position, int end)
{
    // Widened so that the subtraction itself cannot overflow an int.
    const long long span = static_cast<long long>(end) - position;
    if (span <= 0)
        return;
    const int n = static_cast<int>(span);
    constexpr int tuplets[] = {1, 3, 5, 7, 9, 11, 13};
    // This list stays in generation order, with plain pieces first and long values before short
    // ones, so that order settles ties here.
    std::vector<Candidate> list;
    for (int enters : tuplets)
        for (int value = 1; value <= 64; value *= 2)
            for (bool dotted : {false, true}) {
                Candidate c;
                c.value = value;
                c.dotted = dotted;
                c.enters = enters;
                c.times = tupletTimes(enters);
                c.ticks = candidateTicks(value, dotted, enters, c.times);
                // The base of 100 makes the number of pieces count most: a dotted quarter at 105
                // beats a quarter plus an eighth at 200. The dot and tuplet surcharges decide
                // between solutions with equally many pieces.
                c.cost = 100 + (dotted ? 5 : 0) + (enters != 1 ? 30 : 0);
                if (c.ticks > 0 && c.ticks <= n)
                    list.push_back(c);
            }
    const std::vector<int> choice = cheapestPieces(list, n);
    if (choice[static_cast<std::size_t>(n)] < 0)
        throw std::runtime_error("This voice position cannot be represented by GP5 rests.");
    std::vector<const Candidate*> walk;
    for (int t = n; t >= 1;) {
        const Candidate& c = list[static_cast<std::size_t>(choice[static_cast<std::size_t>(t)])];
        walk.push_back(&c);
        t -= c.ticks;
    }
    // The walk collects pieces from the end of the span backwards. Reversed, 1200 ticks become a
    // sixteenth at position and a quarter at position + 240, the opposite order to splitBeatAt.
    std::reverse(walk.begin(), walk.end());
    if (beats.is_null())
        beats = Json::array();
    for (const Candidate* c : walk) {
        Json beat = newBeat(durationRecord(*c));
        beat["start"] = position;
        beats.push_back(std::move(beat));
        position += c->ticks;
    }
}

void normalizeBeatNotes(Json& out, const Json& source, const Json& durations)
{
    for (const Json& duration : durations) {
        // Tested for each record, but true at most once, as the first piece fills the array. That
        // copy keeps everything the source beat has, dead notes included.
        if (out.empty()) {
            Json piece = source;
            piece["duration"] = duration;
            out.push_back(std::move(piece));
            continue;
        }
        Json piece = newBeat(duration);
        const Json& notes = source.at("notes");
        if (!notes.empty()) {
            piece["status"]["value"] = 1;
            for (const Json& note : notes) {
                if (isDeadNote(note))
                    continue;
                // A continuation takes over only string, fret and velocity; other note fields fall
                // back to the defaults.
                Json tied = gp::parsedModelDefaults().at("Note");
                tied["string"] = note.at("string");
                tied["value"] = note.at("value");
                tied["velocity"] = note.at("velocity");
                tied["type"]["value"] = 2;
                piece["notes"].push_back(std::move(tied));
            }
            // Reached when the source held nothing but dead notes: the piece becomes a rest
            // instead of a sounding beat without notes.
            if (piece["notes"].empty())
                piece["status"]["value"] = 2;
        }
        out.push_back(std::move(piece));
    }
}

// Positions are summed from voiceStart and the durations, not read from the stored starts. With
// quarters from 0 and tick 1440, the second beat splits into two eighths and the new beats go in
// at index 2.
int insertBeats(Json& beats, std::int64_t voiceStart, std::int64_t tick, const Json& newBeats)
{
    if (beats.is_null())
        beats = Json::array();
    std::int64_t position = voiceStart;
    std::size_t i = 0;
    for (; i < beats.size(); ++i) {
        // A tick on a beat boundary, or before the voice starts, needs no split; the new beats go
        // in front of beat i.
        if (tick <= position)
            break;
        const Json& beat = beats[i];
        // Empty beats take up no time, so they do not advance the position.
        if (beatStatus(beat) == BeatStatus::empty)
            continue;
        const std::int64_t end = position + durationRecordTicks(beat.at("duration"));
        if (tick < end) {
            const Json first = splitBeatAt(static_cast<int>(tick - position));
            const Json second = splitBeatAt(static_cast<int>(end - tick));
            Json durations = first;
            for (const Json& d : second)
                durations.push_back(d);
            Json pieces = Json::array();
            // The pieces must be finished before the moves below, because beat refers to an
            // element of the array being rebuilt.
            normalizeBeatNotes(pieces, beat, durations);
            Json rebuilt = Json::array();
            for (std::size_t k = 0; k < i; ++k)
                rebuilt.push_back(std::move(beats[k]));
            for (Json& piece : pieces)
                rebuilt.push_back(std::move(piece));
            for (std::size_t k = i + 1; k < beats.size(); ++k)
                rebuilt.push_back(std::move(beats[k]));
            beats = std::move(rebuilt);
            // Skips the pieces before the tick, so i points at the first piece after it.
            i += first.size();
            position = tick;
            break;
        }
        position = end;
    }
    // Only a voice that ended early gets here; after a split, position already equals the tick.
    if (i >= beats.size() && position < tick) {
        appendRests(beats, static_cast<int>(tick - position));
        i = beats.size();
    }
    beats.insert(beats.begin() + static_cast<std::ptrdiff_t>(i), newBeats.begin(), newBeats.end());
    return static_cast<int>(i);
}

int fillVoiceWithRests(Json& measure, int voice, std::int64_t barStart, std::int64_t tick,
                       const Json& duration)
{
    Json& beats = measure.at("voices").at(static_cast<std::size_t>(voice)).at("beats");
    // Empties are removed before indexes are counted, because the returned index refers to the
    // compacted list. This happens even when an existing beat is found.
    Json kept = Json::array();
    for (Json& beat : beats)
        if (beatStatus(beat) != BeatStatus::empty)
            kept.push_back(std::move(beat));
    beats = std::move(kept);
    std::int64_t cursor = barStart;
    for (std::size_t i = 0; i < beats.size(); ++i) {
        const std::int64_t start = beats[i].at("start").get<std::int64_t>();
        const std::int64_t end = start + durationRecordTicks(beats[i].at("duration"));
        if (start <= tick && tick < end)
            return static_cast<int>(i);
        cursor = std::max(cursor, end);
    }
    int position = static_cast<int>(cursor);
    // Adds nothing when the voice already reaches the tick. With one quarter at bar start 0 and
    // tick 1920, a quarter rest fills 960 to 1920, the new beat starts at 1920 and index 2 is
    // returned.
    gp5Rests(beats, position, static_cast<int>(tick));
    Json beat = newBeat(duration);
    beat["start"] = position;
    beats.push_back(std::move(beat));
    return static_cast<int>(beats.size()) - 1;
}

void completeVoiceWithRests(Json& measure, const Json& header, int voice)
{
    Json& beats = measure.at("voices").at(std::size_t(voice)).at("beats");
    const int start = header.at("start").get<int>();
    const int length = barTicks(header);
    const std::int64_t target = std::int64_t(start) + length;
    std::int64_t end = start;
    bool used = false;
    for (const Json& beat : beats) {
        if (beat.at("status").at("value").get<int>() == 0)
            continue;
        end += durationTicks(beat.at("duration")).first;
        used = true;
    }
    // Decided before anything is removed, so a voice that stays as it is also keeps its empty
    // beats.
    if ((voice == 1 && !used) || end >= target)
        return;
    Json kept = Json::array();
    for (Json& beat : beats)
        if (beat.at("status").at("value").get<int>() != 0)
            kept.push_back(std::move(beat));
    beats = std::move(kept);
    int position = int(end);
    // An unused first voice is filled in a single span, so a 4/4 bar gets one whole rest instead
    // of four quarters.
    if (!used) {
        gp5Rests(beats, position, int(target));
        return;
    }
    const Json& signature = header.at("timeSignature");
    const int numerator = signature.at("numerator").get<int>();
    const int unit = signature.at("denominator").at("value").get<int>() == 8 && numerator % 3 == 0 ? 1440 : 960;
    while (position < target) {
        // The next beat boundary strictly after position, counted from the bar start. In 4/4 a
        // voice ending at 480 gets a rest up to 960, then one rest per quarter.
        const int step = ((position - start) / unit + 1) * unit;
        // Cuts the last step at the bar end: 7/8 lasts 3360 ticks, so the rest after 2880 stops
        // there and not at 3840.
        const int upTo = step < length ? start + step : int(target);
        gp5Rests(beats, position, upTo);
    }
}

}  // namespace tavlo::editing
