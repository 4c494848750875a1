// Notated durations for tick spans, beats at ticks and notes continued
// across bar lines.

#include "pianoroll/pianorollrhythm.h"
#include "pianoroll/pianorollrecords.h"

#include "edit/template.h"
#include "model/access.h"
#include "model/defaults.h"
#include "model/score.h"

#include <algorithm>
#include <utility>

using tavlo::Json;

namespace tavlo::pianoRoll {

// Rewrites copies of bars so that a beat begins at a wanted tick and a long note continues as ties
// beyond its bar. A bar is copied into the working set on first request and reused afterwards, so
// edits accumulate while the source measures stay untouched. durationsForTicks turns a tick span
// into writable durations, splitBeat cuts a beat into them, and beatAtTick uses both to find or
// make a beat. extendNoteAcrossBars drives these bar by bar and fails when a piece cannot be
// placed.
Json& workingBar(const Json& measures, WorkingBars& copies, int bar)
{
    auto it = copies.find(bar);
    if (it == copies.end())
        it = copies.emplace(bar, measures.at(size_t(bar))).first;
    return it->second;
}

namespace {

struct TableEntry {
    int ticks = 0;
    // A tuplet weighs as much as four plain or dotted pieces, so it is picked only where it saves
    // enough of them or nothing else fits.
    int cost = 1;
    Json duration;
};

// Built once, on first use, from eight note values, plain or dotted, in four tuplet ratios, and
// sorted longest first.
const std::vector<TableEntry>& durationTable()
{
    static const std::vector<TableEntry> table = [] {
        std::vector<TableEntry> out;
        const Json& model = gp::parsedModelDefaults().at("Duration");
        const std::pair<int, int> tuplets[] = {{1, 1}, {3, 2}, {5, 4}, {7, 4}};
        for (int value = 1; value <= 128; value *= 2)
            for (bool dotted : {false, true})
                for (const auto& [enters, times] : tuplets) {
                    int base = 3840 / value;
                    if (dotted)
                        base += base / 2;
                    // Integer division drops fractions: a quarter in a 7:4 tuplet is 4 * 960 / 7 =
                    // 548 ticks.
                    const int ticks = times * base / enters;
                    if (ticks <= 0)
                        continue;
                    Json d = model;
                    d["value"] = value;
                    d["isDotted"] = dotted;
                    d["tuplet"]["enters"] = enters;
                    d["tuplet"]["times"] = times;
                    out.push_back({ticks, enters == 1 ? 1 : 4, std::move(d)});
                }
        std::stable_sort(out.begin(), out.end(), [](const TableEntry& a, const TableEntry& b) { return a.ticks > b.ticks; });
        return out;
    }();
    return table;
}

// Bounds the tables in durationsForTicks, whose size and running time grow with the span.
constexpr int maximumSpan = 131072;
constexpr int unreachable = 1000000;

// Uses at(), so a missing voice or beats member throws instead of being created.
Json& voiceBeats(Json& measure, int voice)
{
    return measure.at("voices").at(size_t(voice)).at("beats");
}

Json defaultDuration(int value)
{
    Json d = gp::parsedModelDefaults().at("Duration");
    d["value"] = value;
    return d;
}

int sumTicks(const std::vector<Json>& durations)
{
    int sum = 0;
    for (const Json& d : durations)
        sum += durationTicks(d).first;
    return sum;
}

}  // namespace

// Finds the cheapest set of table durations that adds up to exactly this many ticks. Zero succeeds
// with an empty list; on failure the list is left empty too. The shortest entry is 17 ticks, so a
// span of 10 fails.
bool durationsForTicks(int ticks, std::vector<Json>& durations)
{
    durations.clear();
    if (ticks < 0 || ticks > maximumSpan)
        return false;
    if (ticks == 0)
        return true;
    const std::vector<TableEntry>& table = durationTable();
    std::vector<int> best(size_t(ticks) + 1, unreachable);
    std::vector<int> choice(size_t(ticks) + 1, -1);
    best[0] = 0;
    for (int i = 1; i <= ticks; ++i) {
        int& b = best[size_t(i)];
        for (size_t j = 0; j < table.size(); ++j) {
            const int t = table[j].ticks;
            // Entries longer than the span, or leaving a remainder that cannot be written, are
            // passed over.
            if (t > i || best[size_t(i - t)] >= unreachable)
                continue;
            const int candidate = best[size_t(i - t)] + table[j].cost;
            // Strictly less keeps the first of equal costs, which is the longest entry because of
            // the sort order.
            if (candidate < b) {
                b = candidate;
                choice[size_t(i)] = int(j);
            }
        }
    }
    if (choice[size_t(ticks)] < 0 || best[size_t(ticks)] > 4096)
        return false;
    std::vector<int> pieces;
    for (int k = ticks; k > 0;) {
        const int j = choice[size_t(k)];
        if (j < 0)
            return false;
        pieces.push_back(j);
        k -= table[size_t(j)].ticks;
    }
    // Choices were collected from the end of the span backwards. For 4800 ticks the whole note is
    // chosen last in time, so the result is a quarter followed by a whole.
    for (auto it = pieces.rbegin(); it != pieces.rend(); ++it)
        durations.push_back(table[size_t(*it)].duration);
    return true;
}

// Returns one copy of the beat per duration, the first starting offset ticks into the original.
// firstPart says whether that piece holds the attack. Pieces keep the old start member, so the
// caller must assign starts again.
std::vector<Json> splitBeat(const Json& beat, const std::vector<Json>& durations, bool firstPart, int offset)
{
    std::vector<Json> out;
    const int origTicks = std::max(1, durationTicks(beat.at("duration")).first);
    int a = offset;
    bool first = firstPart;
    const Json* notes = records::member(beat, "notes");
    for (const Json& d : durations) {
        Json piece = beat;
        piece["duration"] = d;
        piece["notes"] = Json::array();
        const int pieceTicks = std::max(1, durationTicks(d).first);
        if (notes && notes->is_array())
            for (const Json& n : *notes) {
                // Where the note falls silent, in ticks from the start of the original beat;
                // pieces from there on leave it out.
                const long long soundEnd
                    = std::max<long long>(1, records::roundAway(records::durationPercent(n) * origTicks));
                if (a >= soundEnd)
                    continue;
                const bool dead = records::noteType(n) == 3;
                // A type 3 note appears only in the piece that holds the attack and is not
                // continued.
                if (dead && !first)
                    continue;
                Json copy = n;
                long long w = soundEnd - a;
                // Sound is cut at the end of each piece but the last, which keeps any ring beyond
                // the beat. A 960-tick beat at 0.75 sounds for 720 ticks, so two 480-tick pieces
                // get 1.0 and 0.5.
                if (!dead && a + pieceTicks < origTicks && pieceTicks < w)
                    w = pieceTicks;
                copy["durationPercent"] = records::clampPercent(double(w) / pieceTicks);
                // After the attack, an ordinary note must become a tie or it would be struck again
                // in each piece.
                if (!first && records::noteType(copy) == 1)
                    records::setType(copy, 2);
                piece["notes"].push_back(std::move(copy));
            }
        // A piece starting after its notes have ended is left empty and may not keep status 1.
        if (piece["notes"].empty() && records::beatStatus(piece) == 1)
            records::setStatus(piece, 2);
        out.push_back(std::move(piece));
        a += pieceTicks;
        first = false;
    }
    return out;
}

// Returns the index of a beat for the tick, cutting a covering beat or filling free space as
// needed, or -1 if that cannot be written. Beats must be in start order. Status 0 beats are
// removed first, so indices taken earlier may no longer hold.
int beatAtTick(Json& measure, int voice, int barStart, int barEnd, int tick, int length)
{
    Json& beats = voiceBeats(measure, voice);
    Json kept = Json::array();
    for (Json& b : beats)
        if (records::beatStatus(b) != 0)
            kept.push_back(std::move(b));
    beats = std::move(kept);
    const int count = int(beats.size());
    int i = 0;
    for (; i < count; ++i) {
        const Json& b = beats[size_t(i)];
        const long long start = records::intOf(b, "start", 0);
        const long long t = durationTicks(b.at("duration")).first;
        if (tick == start)
            return i;
        if (tick < start)
            break;
        if (tick < start + t) {
            // The covering beat is cut at the tick, or nothing is placed.
            std::vector<Json> firstList;
            std::vector<Json> secondList;
            if (!durationsForTicks(int(tick - start), firstList)
                || !durationsForTicks(int(start + t - tick), secondList))
                return -1;
            // Both halves are built before any beat is moved, since b refers into the array being
            // taken apart.
            std::vector<Json> first = splitBeat(b, firstList, true, 0);
            std::vector<Json> second = splitBeat(b, secondList, false, sumTicks(firstList));
            Json rebuilt = Json::array();
            for (int k = 0; k < i; ++k)
                rebuilt.push_back(std::move(beats[size_t(k)]));
            for (Json& p : first)
                rebuilt.push_back(std::move(p));
            for (Json& p : second)
                rebuilt.push_back(std::move(p));
            for (int k = i + 1; k < count; ++k)
                rebuilt.push_back(std::move(beats[size_t(k)]));
            beats = std::move(rebuilt);
            editing::assignBeatStarts(measure, barStart);
            // The first piece of the second half is the one that begins at the tick.
            return i + int(first.size());
        }
    }
    // Free space before beat i (or after the last beat).
    long long h = barStart;
    for (int k = 0; k < i; ++k) {
        const Json& b = beats[size_t(k)];
        h = std::max<long long>(h, records::intOf(b, "start", 0) + durationTicks(b.at("duration")).first);
    }
    std::vector<Json> gap;
    // Limiting the span to one past the maximum keeps the cast in range and still makes an
    // oversized gap fail. An unwritable gap is dropped, which puts the new beat at h.
    if (tick > h && !durationsForTicks(int(std::min<long long>(tick - h, maximumSpan + 1)), gap))
        gap.clear();
    const long long newStart = h + sumTicks(gap);
    const long long roomEnd = i < count ? records::intOf(beats[size_t(i)], "start", 0) : barEnd;
    const long long room = roomEnd - newStart;
    int value = length > 959 ? 4 : length == 480 ? 8 : length == 240 ? 16 : length == 120 ? 32 : 64;
    // Halves the new beat until it fits. With 300 ticks of room, a quarter of 960 becomes 480 and
    // then 240; less than 60 ticks is refused.
    while (3840 / value > room) {
        if (value >= 64)
            return -1;
        value *= 2;
    }
    std::vector<Json> after;
    // Before an existing beat the leftover room must be filled exactly, or that beat would move.
    // After the last beat the remainder stays free.
    if (i < count && !durationsForTicks(int(room - 3840 / value), after))
        return -1;
    Json rebuilt = Json::array();
    for (int k = 0; k < i; ++k)
        rebuilt.push_back(std::move(beats[size_t(k)]));
    for (const Json& d : gap)
        rebuilt.push_back(editing::newBeat(d));
    rebuilt.push_back(editing::newBeat(defaultDuration(value)));
    for (const Json& d : after)
        rebuilt.push_back(editing::newBeat(d));
    for (int k = i; k < count; ++k)
        rebuilt.push_back(std::move(beats[size_t(k)]));
    beats = std::move(rebuilt);
    editing::assignBeatStarts(measure, barStart);
    return i + int(gap.size());
}

// length counts from the start of the note's beat. Ties are added to the working copies, and a
// false return can come after some were already changed, so they are then only partly edited.
bool extendNoteAcrossBars(const Json& measures, WorkingBars& copies, const Track& track, int bar, int voice,
                          int beat, int note, int length)
{
    if (bar < 0 || size_t(bar) >= track.bars.size() || length <= 0 || voice < 0 || voice > 1)
        return false;
    Json& m = workingBar(measures, copies, bar);
    Json& beats = voiceBeats(m, voice);
    if (beat < 0 || size_t(beat) >= beats.size())
        return false;
    Json& beatRecord = beats[size_t(beat)];
    Json* notes = records::memberOf(beatRecord, "notes");
    if (!notes || !notes->is_array() || note < 0 || size_t(note) >= notes->size())
        return false;
    Json& n = (*notes)[size_t(note)];
    const long long s = records::intOf(beatRecord, "start", 0);
    const long long noteEnd = s + length;
    const Bar& last = track.bars.back();
    if (noteEnd > (long long)last.start + last.length)
        return false;
    const Bar& own = track.bars[size_t(bar)];
    const long long ownEnd = (long long)own.start + own.length;
    // Nothing needs continuing when the note ends inside its bar or is of type 3; its stored
    // length is not changed here.
    if (noteEnd <= ownEnd || records::noteType(n) == 3)
        return true;
    const int string = records::intOf(n, "string", 0);
    const int fret = records::intOf(n, "value", -1);
    const int velocity = records::intOf(n, "velocity", 95);
    if (string < 1 || string > track.stringCount || fret < 0)
        return false;
    // The original now sounds exactly to the bar line. A 960-tick beat at 2880 in a 3840-tick bar
    // gets 1.0.
    n["durationPercent"] = double(ownEnd - s) / std::max(1, durationTicks(beatRecord.at("duration")).first);
    long long cur = ownEnd;
    for (size_t b = size_t(bar) + 1; b < track.bars.size() && cur < noteEnd; ++b) {
        const Bar& typed = track.bars[b];
        cur = std::max<long long>(cur, typed.start);
        const long long barEnd = std::min<long long>(noteEnd, (long long)typed.start + typed.length);
        Json& mb = workingBar(measures, copies, int(b));
        int pieces = 0;
        while (cur < barEnd) {
            const long long H = barEnd - cur;
            // The largest plain size that fits the rest, so 700 gives 480. It matters only if
            // beatAtTick has to create a beat.
            const int step = H >= 960 ? 960 : H >= 480 ? 480 : H >= 240 ? 240 : H >= 120 ? 120 : 60;
            const int end = typed.start + typed.length;
            int k = beatAtTick(mb, voice, typed.start, end, int(cur), step);
            Json* list = &voiceBeats(mb, voice);
            if (k < 0 || size_t(k) >= list->size())
                return false;
            long long M = durationTicks((*list)[size_t(k)].at("duration")).first;
            if (M <= 0)
                return false;
            long long N = std::min(M, H);
            // The beat outlasts the note, so it is cut where the note ends if both parts can be
            // written: 240 of 960 leaves 720. Otherwise it stays whole and the tie gets a fraction
            // of it.
            if (H < M) {
                std::vector<Json> a;
                std::vector<Json> c;
                if (durationsForTicks(int(N), a) && durationsForTicks(int(M - N), c)) {
                    beatAtTick(mb, voice, typed.start, end, int(cur + N), step);
                    list = &voiceBeats(mb, voice);
                    int found = -1;
                    // The cut rebuilt the beat list, and the part before it may itself be several
                    // beats, so index and length are read again.
                    for (int q = k; q < int(list->size()); ++q)
                        if (records::intOf((*list)[size_t(q)], "start", -1) == cur) {
                            found = q;
                            break;
                        }
                    if (found < 0)
                        return false;
                    k = found;
                    M = durationTicks((*list)[size_t(k)].at("duration")).first;
                    N = std::min(M, H);
                }
            }
            Json& target = (*list)[size_t(k)];
            Json& targetNotes = target["notes"];
            if (!targetNotes.is_array())
                targetNotes = Json::array();
            if (targetNotes.size() >= 16)
                return false;
            // A string sounds one note at a time, so an occupied string ends the attempt.
            for (const Json& other : targetNotes)
                if (records::intOf(other, "string", 0) == string)
                    return false;
            Json tie = gp::parsedModelDefaults().at("Note");
            tie["string"] = string;
            tie["value"] = fret;
            tie["velocity"] = velocity;
            records::setType(tie, 2);
            tie["durationPercent"] = double(N) / double(std::max<long long>(1, M));
            targetNotes.push_back(std::move(tie));
            // The beat may have been a rest or newly made; holding a note, it must have status 1.
            records::setStatus(target, 1);
            cur += N;
            ++pieces;
            if (cur >= barEnd)
                break;
            if (pieces >= 4096)
                return false;
        }
    }
    // False if the bars ran out before the whole length was covered.
    return cur >= noteEnd;
}

}  // namespace tavlo::pianoRoll
