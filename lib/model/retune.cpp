/*
 * Moves the notes of a track to new strings and frets so that they keep their pitch after the
 * tuning or offset has changed. Notes are gathered from a working copy and grouped by the start
 * tick of their beat. For each group, in rising tick order, the playable positions of every note
 * are listed, then one of three assignments picks at most one note per string and voice. The
 * choice is written back before the next tick, because tied notes look up where their string's
 * last note went. Marked notes are removed in a last pass, and the copy replaces the caller's
 * track only when everything has succeeded.
 */
#include "model/retune.h"

#include "model/score.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <map>
#include <stdexcept>
#include <utility>
#include <vector>

namespace tavlo::editing {

namespace {

using Int = std::int64_t;

// A document number as an integer (floats truncated, booleans 0 or 1) within
// the range of int, so that the sums below cannot overflow. Other types fail
// with the JSON library's type error.
Int number(const Json& v)
{
    switch (v.type()) {
    case Json::value_t::number_float: {
        const double d = std::trunc(v.get<double>());
        // The negated test also refuses NaN, which fails both comparisons; the cast to an integer
        // below would be undefined for it.
        if (!(d >= INT_MIN && d <= INT_MAX))
            throw std::runtime_error("Score value out of bounds");
        return static_cast<Int>(d);
    }
    case Json::value_t::number_unsigned:
        // Compared while still unsigned: a value above the signed 64-bit range could turn negative
        // in the cast and slip under the limit.
        if (v.get<std::uint64_t>() > static_cast<std::uint64_t>(INT_MAX))
            throw std::runtime_error("Score value out of bounds");
        return static_cast<Int>(v.get<std::uint64_t>());
    case Json::value_t::number_integer:
    case Json::value_t::boolean: {
        const Int i = v.get<Int>();
        if (i < INT_MIN || i > INT_MAX)
            throw std::runtime_error("Score value out of bounds");
        return i;
    }
    default:
        return v.get<Int>(); // throws the type error
    }
}

// The fallback stands in only for an absent key or a record that is no object. A member that is
// present with a wrong type, null included, still throws through number().
Int numberOr(const Json& record, const char* key, Int fallback)
{
    if (!record.is_object())
        return fallback;
    auto it = record.find(key);
    return it == record.end() ? fallback : number(*it);
}

// A member that is present and an object, else null.
Json* objectMember(Json& record, const char* key)
{
    if (!record.is_object())
        return nullptr;
    auto it = record.find(key);
    return it != record.end() && it->is_object() ? &*it : nullptr;
}

// Only a boolean true counts; a missing "isDead" or one of another type leaves the grace note
// live. A dead one neither limits where its note can go nor has its fret changed.
bool deadGrace(const Json& grace)
{
    auto it = grace.find("isDead");
    return it != grace.end() && it->is_boolean() && it->get<bool>();
}

// One place where a note could be played in the new tuning. Strings count from 1.
struct Position {
    int string;
    Int fret;
    // What the note's fret changes by, applied to its grace and trill frets too so that they keep
    // their interval to the note.
    Int delta;
    // Octaves moved, 0 to 32; the direction is already contained in fret and delta.
    int shifts;
};

// One note with what is needed to place it. oldBase is the old open-string pitch including the
// offset, and pitch is oldBase plus the note's "value".
struct Entry {
    // Points into the working copy, so no notes array may grow, shrink or be reordered until all
    // groups are written back.
    Json* note;
    int voice;
    int oldString;
    Int pitch;
    Int oldBase;
    std::vector<Position> positions;
    int choice = -1; // index into positions, -1 for none
};

// Where the last note of an old string ended up. The pair -1, -1 records a removed note and
// matches no position, so the notes tied to it find no place either.
struct Remembered {
    int string;
    Int fret;
};

constexpr Int kFretMax = 255;
// Counts the unshifted try, so the furthest move is 32 octaves or 384 semitones: 511 can still
// come down to 127.
constexpr int kOctaveTries = 33;
// Groups larger than two full beats only arise from a broken time line
// (several beats of a voice at one tick); they are placed by matching
// instead of the minimum-cost search, which would take far too long.
constexpr std::size_t kCostSearchLimit = 64;

// Assigns the entries of one group to slots by bipartite matching. It writes only Entry::choice,
// and relies on each entry's positions being sorted by preference beforehand.
class GroupSolver {
    static constexpr int kFixed = -2; // a slot that matching may not take over

public:
    GroupSolver(std::vector<Entry>& entries, const std::vector<int>& order, int stringCount)
        : entries_(entries), order_(order), stringCount_(stringCount),
          holder_(static_cast<std::size_t>(2 * stringCount), -1)
    {
    }

    // The voices have separate slots, so notes of different voices never compete for a string.
    // With 6 strings, string 3 is slot 2 in voice 0 and slot 8 in voice 1.
    int slotOf(const Entry& e, const Position& p) const { return e.voice * stringCount_ + (p.string - 1); }

    // Augmenting-path matching in `order_`, skipping entries < `from` in
    // that order and slots already fixed. Returns the number matched.
    int match(std::size_t from, std::vector<int>& holder, std::vector<int>& choice)
    {
        int matched = 0;
        for (std::size_t k = from; k < order_.size(); ++k) {
            // Cleared for each entry: within one attempt a slot is tried once, which ends the
            // recursion, but a later entry must be able to try it again.
            std::vector<char> visited(holder.size(), 0);
            if (augment(order_[k], visited, holder, choice))
                ++matched;
        }
        return matched;
    }

    // Strict mode: every entry placed, or false. The result is the first
    // complete assignment of a depth-first search over the entries in order,
    // each trying its positions in order; it is found position by position,
    // keeping a position only when the remaining entries can still all be
    // placed, which a matching tells without searching.
    bool solveStrict()
    {
        const std::size_t n = order_.size();
        {
            // The feasibility test runs on copies, so holder_ is still empty when the placing
            // below begins.
            std::vector<int> holder = holder_;
            std::vector<int> choice(entries_.size(), -1);
            if (static_cast<std::size_t>(match(0, holder, choice)) != n)
                return false;
        }
        for (std::size_t k = 0; k < n; ++k) {
            Entry& e = entries_[static_cast<std::size_t>(order_[k])];
            bool placed = false;
            for (std::size_t p = 0; p < e.positions.size() && !placed; ++p) {
                const int slot = slotOf(e, e.positions[p]);
                if (holder_[static_cast<std::size_t>(slot)] >= 0)
                    continue;
                // Claimed on trial, and given back below if the remaining entries no longer fit.
                // With A on strings 1 or 2 and both B and C on 1 or 3, A on 1 leaves only string 3
                // for two notes, so A gets 2.
                holder_[static_cast<std::size_t>(slot)] = order_[k];
                // Slots of the entries placed so far stay where they are.
                std::vector<int> holder = holder_;
                for (int& h : holder)
                    if (h >= 0)
                        h = kFixed;
                std::vector<int> choice(entries_.size(), -1);
                if (static_cast<std::size_t>(match(k + 1, holder, choice)) == n - k - 1) {
                    e.choice = static_cast<int>(p);
                    placed = true;
                } else {
                    holder_[static_cast<std::size_t>(slot)] = -1;
                }
            }
            if (!placed)
                return false; // cannot happen after the complete matching above
        }
        return true;
    }

    // Tolerant mode: a maximum matching; unmatched entries get none.
    void solveMatching()
    {
        std::vector<int> choice(entries_.size(), -1);
        // An entry once matched may be moved to another slot by a later one but never loses its
        // place, so entries early in the order have priority when not all fit.
        match(0, holder_, choice);
        for (int i : order_)
            entries_[static_cast<std::size_t>(i)].choice = choice[static_cast<std::size_t>(i)];
    }

private:
    // Finds a slot for entry i, asking the present holder to move when the slot is taken. If A
    // holds string 1 but could use 2, and B fits only 1, A moves to 2 and B takes 1. holder and
    // choice are written only on success, so a failed attempt changes nothing.
    bool augment(int i, std::vector<char>& visited, std::vector<int>& holder, std::vector<int>& choice)
    {
        Entry& e = entries_[static_cast<std::size_t>(i)];
        for (std::size_t p = 0; p < e.positions.size(); ++p) {
            const auto slot = static_cast<std::size_t>(slotOf(e, e.positions[p]));
            if (visited[slot])
                continue;
            visited[slot] = 1;
            // Must come before the test for a free slot, since kFixed is negative as well and
            // would pass for free.
            if (holder[slot] == kFixed)
                continue;
            if (holder[slot] < 0 || augment(holder[slot], visited, holder, choice)) {
                holder[slot] = i;
                choice[static_cast<std::size_t>(i)] = static_cast<int>(p);
                return true;
            }
        }
        return false;
    }

    std::vector<Entry>& entries_;
    const std::vector<int>& order_;
    int stringCount_;
    std::vector<int> holder_; // entry holding each (voice, string) slot
};

// One direction of a connection in the flow graph. rev is the index of the opposite edge in the
// list of node `to`, needed to open that edge when flow passes through this one.
struct Edge {
    int to;
    int rev;
    int capacity;
    int cost;
};

// Octave-shift mode: a minimum-cost flow from the entries (in group order)
// to the slots, where dropping a note costs more than any placement.
void solveMinimumCost(std::vector<Entry>& entries, const std::vector<int>& group, int stringCount)
{
    const int n = static_cast<int>(group.size());
    const int T = stringCount;
    // Node 0 is the source, 1 to n are the entries, then come T slots per voice, and the sink is
    // last. With 2 entries and 6 strings the slots are 3 to 14 and the sink is 15.
    const int sink = n + 1 + 2 * T;
    std::vector<std::vector<Edge>> graph(static_cast<std::size_t>(sink + 1));
    struct EdgeRef {
        int node;
        int index;
    };
    // Adds an edge that carries one unit and its reverse with capacity 0 and negated cost, through
    // which a later path can undo an earlier choice. Returns where the forward edge lies.
    auto addEdge = [&](int from, int to, int cost) {
        auto& a = graph[static_cast<std::size_t>(from)];
        auto& b = graph[static_cast<std::size_t>(to)];
        a.push_back({to, static_cast<int>(b.size()), 1, cost});
        b.push_back({from, static_cast<int>(a.size()) - 1, 0, -cost});
        return EdgeRef{from, static_cast<int>(a.size()) - 1};
    };

    std::vector<std::vector<EdgeRef>> positionEdges(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const Entry& e = entries[static_cast<std::size_t>(group[static_cast<std::size_t>(i)])];
        addEdge(0, i + 1, 0);
        for (const Position& p : e.positions) {
            const int slot = n + 1 + e.voice * T + (p.string - 1);
            // Staying on the old string costs 0, moving from string 2 to 3 costs 101, and one
            // octave costs 10000, so ordinary string changes are preferred to a shift.
            const int cost = std::abs(p.string - e.oldString) + 10000 * p.shifts + (p.string != e.oldString ? 100 : 0);
            // Kept in the order of e.positions, so that the index of a used edge is directly the
            // entry's choice.
            positionEdges[static_cast<std::size_t>(i)].push_back(addEdge(i + 1, slot, cost));
        }
        // The way out for a note that gets no slot. 64 notes at 32 octaves each cost about 20.5
        // million together, still well below this one edge, so as many notes as possible are
        // placed.
        addEdge(i + 1, sink, 100000000);
    }
    for (int slot = n + 1; slot < sink; ++slot)
        addEdge(slot, sink, 0);

    constexpr int kUnreached = 1000000000;
    const auto nodes = static_cast<std::size_t>(sink + 1);
    std::vector<int> dist(nodes);
    std::vector<int> prevNode(nodes);
    std::vector<int> prevEdge(nodes);
    std::vector<char> queued(nodes);
    // Each round sends one more unit along the cheapest remaining path. The search is a
    // queue-based Bellman-Ford, because the reverse edges have negative costs that Dijkstra's
    // algorithm cannot handle.
    for (int round = 0; round < n; ++round) {
        std::fill(dist.begin(), dist.end(), kUnreached);
        std::fill(queued.begin(), queued.end(), 0);
        std::deque<int> queue;
        dist[0] = 0;
        queue.push_back(0);
        queued[0] = 1;
        while (!queue.empty()) {
            const int u = queue.front();
            queue.pop_front();
            queued[static_cast<std::size_t>(u)] = 0;
            const auto& edges = graph[static_cast<std::size_t>(u)];
            for (std::size_t k = 0; k < edges.size(); ++k) {
                const Edge& ed = edges[k];
                if (ed.capacity <= 0)
                    continue;
                const int d = dist[static_cast<std::size_t>(u)] + ed.cost;
                const auto v = static_cast<std::size_t>(ed.to);
                if (d < dist[v]) {
                    dist[v] = d;
                    prevNode[v] = u;
                    prevEdge[v] = static_cast<int>(k);
                    if (!queued[v]) {
                        queued[v] = 1;
                        queue.push_back(ed.to);
                    }
                }
            }
        }
        if (dist[static_cast<std::size_t>(sink)] == kUnreached)
            break;
        // Walks the path back from the sink, using up each edge and opening its reverse.
        for (int v = sink; v != 0; v = prevNode[static_cast<std::size_t>(v)]) {
            Edge& ed = graph[static_cast<std::size_t>(prevNode[static_cast<std::size_t>(v)])]
                            [static_cast<std::size_t>(prevEdge[static_cast<std::size_t>(v)])];
            ed.capacity -= 1;
            graph[static_cast<std::size_t>(ed.to)][static_cast<std::size_t>(ed.rev)].capacity += 1;
        }
    }

    for (int i = 0; i < n; ++i) {
        Entry& e = entries[static_cast<std::size_t>(group[static_cast<std::size_t>(i)])];
        e.choice = -1;
        const auto& refs = positionEdges[static_cast<std::size_t>(i)];
        for (std::size_t p = 0; p < refs.size(); ++p) {
            // A used-up position edge carries the entry's unit. At most one can, since only one
            // unit enters each entry; a unit that took the drop edge leaves the choice at -1.
            if (graph[static_cast<std::size_t>(refs[p].node)][static_cast<std::size_t>(refs[p].index)].capacity == 0) {
                e.choice = static_cast<int>(p);
                break;
            }
        }
    }
}

} // namespace

// Returns false only when both flags are off and some note cannot be placed. With octaveShift set,
// deleteUnplayable makes no difference: notes that find no place are removed in either case.
bool preserveTuningPitches(const Json& oldTrack, Json& track, bool deleteUnplayable, bool octaveShift)
{
    // All changes go to this copy, so a return of false or an exception midway leaves the caller's
    // track as it was.
    Json work = track;

    const Json& oldStrings = oldTrack.at("strings");
    if (!oldStrings.is_array())
        throw Json::type_error::create(302, std::string("type must be array, but is ") + oldStrings.type_name(),
                                       &oldStrings);
    const Int oldOffset = numberOr(oldTrack, "offset", 0);

    const Json& newStrings = work.at("strings");
    if (!newStrings.is_array())
        throw Json::type_error::create(302, std::string("type must be array, but is ") + newStrings.type_name(),
                                       &newStrings);
    const Int newOffset = numberOr(work, "offset", 0);
    const int T = static_cast<int>(newStrings.size());
    std::vector<Int> newBase(static_cast<std::size_t>(T));
    for (int s = 0; s < T; ++s)
        newBase[static_cast<std::size_t>(s)] = number(newStrings.at(static_cast<std::size_t>(s)).at("value")) + newOffset;

    // Collect the notes, grouped by the start tick of their beat.
    std::vector<Entry> entries;
    std::map<Int, std::vector<int>> groups;
    for (Json& measure : work.at("measures")) {
        Json& voices = measure.at("voices");
        if (voices.size() > 2)
            throw std::runtime_error("Unsupported voice count");
        int v = 0;
        for (Json& voice : voices) {
            for (Json& beat : voice.at("beats")) {
                const Int tick = number(beat.at("start"));
                for (Json& note : beat.at("notes")) {
                    const Int s0 = number(note.at("string"));
                    if (s0 < 1)
                        throw Json::out_of_range::create(401, "array index is out of range", &oldStrings);
                    const Int base = number(oldStrings.at(static_cast<std::size_t>(s0 - 1)).at("value")) + oldOffset;
                    Entry e;
                    e.note = &note;
                    e.voice = v;
                    e.oldString = static_cast<int>(s0);
                    e.oldBase = base;
                    // An open string of 40 with offset 2 and fret 3 gives 45. A note without a
                    // "value" counts as fret 0.
                    e.pitch = base + numberOr(note, "value", 0);
                    // Groups hold indexes, not pointers, because entries is still growing and may
                    // move its elements.
                    groups[tick].push_back(static_cast<int>(entries.size()));
                    entries.push_back(std::move(e));
                }
            }
            ++v;
        }
    }

    // Keyed by voice and the string the note had before retuning, since that is how a later tied
    // note in the document still names it.
    std::map<std::pair<int, int>, Remembered> ties;
    // The map yields ticks in rising order whatever the order of the beats, so a tied note finds
    // the outcome of earlier ticks.
    for (auto& [tick, group] : groups) {
        // Positions of every entry.
        for (int index : group) {
            Entry& e = entries[static_cast<std::size_t>(index)];
            Json& note = *e.note;
            const Int type = number(note.at("type").at("value"));
            const bool dead = type == NoteType::dead;
            const bool tied = type == NoteType::tie;
            const Remembered* remembered = nullptr;
            if (tied) {
                auto it = ties.find({e.voice, e.oldString});
                if (it != ties.end())
                    remembered = &it->second;
            }
            Json* effect = objectMember(note, "effect");
            Json* grace = effect ? objectMember(*effect, "grace") : nullptr;
            if (grace && deadGrace(*grace))
                grace = nullptr;
            Json* trill = effect ? objectMember(*effect, "trill") : nullptr;
            const Int graceFret = grace ? number(grace->at("fret")) : 0;
            const Int trillFret = trill ? number(trill->at("fret")) : 0;
            const Int deadFret = e.pitch - e.oldBase; // its "value", 0 when absent

            const int tries = octaveShift && !dead ? kOctaveTries : 1;
            for (int k = 0; k < tries; ++k) {
                // A pitch below 128 is only tried upward and a higher one only downward: 30
                // becomes 42, then 54, while 130 becomes 118.
                const Int shift = e.pitch < 128 ? 12 * k : -12 * k;
                const Int pitch = e.pitch + shift;
                if (!dead && (pitch < 0 || pitch > 127))
                    continue;
                for (int s = 1; s <= T; ++s) {
                    const Int base = newBase[static_cast<std::size_t>(s - 1)];
                    Int fret = 0;
                    if (dead) {
                        // A dead note keeps its string and fret, with no regard to pitch. If the
                        // new tuning has no such string, it gets no position.
                        if (s != e.oldString || deadFret > kFretMax)
                            continue;
                        fret = deadFret;
                    } else {
                        fret = pitch - base;
                        if (fret < 0 || fret > kFretMax)
                            continue;
                    }
                    // A tied note must land exactly where its predecessor did. In octave mode this
                    // also makes it take the shift that leads to the same fret.
                    if (remembered && (remembered->string != s || remembered->fret != fret))
                        continue;
                    // Equals new fret minus old fret. Old base 40 at fret 3 sounds 43; on a new
                    // base of 38 that is fret 5, so delta is 2 and a grace fret of 5 becomes 7.
                    const Int delta = e.oldBase - base + shift;
                    // A position is dropped when a live grace note or a trill would leave the fret
                    // range or sound above 127 there, even if the main note fits.
                    auto ornamentFits = [&](Int ornamentFret) {
                        const Int f = ornamentFret + delta;
                        return f >= 0 && f <= kFretMax && f + base <= 127;
                    };
                    if (grace && !ornamentFits(graceFret))
                        continue;
                    if (trill && !ornamentFits(trillFret))
                        continue;
                    e.positions.push_back({s, fret, delta, k});
                }
            }
            // Order of preference for the matching: fewest octaves, then the old string, then the
            // nearest one. Equal distances keep the lower string number first, so old string 3
            // gives 3, 2, 4, 1, 5.
            std::stable_sort(e.positions.begin(), e.positions.end(), [&](const Position& a, const Position& b) {
                if (a.shifts != b.shifts)
                    return a.shifts < b.shifts;
                const bool aMoved = a.string != e.oldString;
                const bool bMoved = b.string != e.oldString;
                if (aMoved != bMoved)
                    return !aMoved;
                return std::abs(a.string - e.oldString) < std::abs(b.string - e.oldString);
            });
            if (!deleteUnplayable && !octaveShift && e.positions.empty())
                return false;
        }

        // Fewest positions first.
        std::vector<int> order = group;
        // Notes with little choice go first, so that in the matching modes they are not the ones
        // left over. The sort is stable, so equal counts stay in document order and the result is
        // repeatable.
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            return entries[static_cast<std::size_t>(a)].positions.size() <
                   entries[static_cast<std::size_t>(b)].positions.size();
        });

        if (octaveShift) {
            if (group.size() <= kCostSearchLimit) {
                solveMinimumCost(entries, group, T);
            } else {
                GroupSolver solver(entries, order, T);
                solver.solveMatching();
            }
        } else if (deleteUnplayable) {
            GroupSolver solver(entries, order, T);
            solver.solveMatching();
        } else {
            GroupSolver solver(entries, order, T);
            if (!solver.solveStrict())
                return false;
        }

        // Write the choices back.
        for (int index : group) {
            Entry& e = entries[static_cast<std::size_t>(index)];
            Json& note = *e.note;
            if (e.choice < 0) {
                // Only marked here, because erasing the note now would shift its neighbours in the
                // array and break the pointers held by other entries.
                note["$retuningDelete"] = true;
                ties[{e.voice, e.oldString}] = {-1, -1};
                continue;
            }
            const Position& p = e.positions[static_cast<std::size_t>(e.choice)];
            note["string"] = p.string;
            note["value"] = p.fret;
            ties[{e.voice, e.oldString}] = {p.string, p.fret};
            if (Json* effect = objectMember(note, "effect")) {
                Json* grace = objectMember(*effect, "grace");
                // The sum stays within the fret range, as ornamentFits has already checked this
                // position with the same delta.
                if (grace && !deadGrace(*grace))
                    (*grace)["fret"] = number(grace->at("fret")) + p.delta;
                if (Json* trill = objectMember(*effect, "trill"))
                    (*trill)["fret"] = number(trill->at("fret")) + p.delta;
            }
        }
    }

    // Drop the removed notes, turn emptied beats into rests, order by string.
    for (Json& measure : work.at("measures")) {
        for (Json& voice : measure.at("voices")) {
            for (Json& beat : voice.at("beats")) {
                Json& notes = beat.at("notes");
                // A beat that had no notes to begin with keeps its status; only one emptied by the
                // removal becomes a rest.
                const bool hadNotes = !notes.empty();
                Json kept = Json::array();
                for (Json& note : notes) {
                    auto it = note.find("$retuningDelete");
                    if (it != note.end() && it->is_boolean() && it->get<bool>())
                        continue;
                    kept.push_back(std::move(note));
                }
                if (hadNotes && kept.empty())
                    beat["status"]["value"] = BeatStatus::rest;
                // Sorted by the new string numbers, since retuning can change their order within a
                // beat.
                std::stable_sort(kept.begin(), kept.end(), [](const Json& a, const Json& b) {
                    return number(a.at("string")) < number(b.at("string"));
                });
                notes = std::move(kept);
            }
        }
    }

    track = std::move(work);
    return true;
}

} // namespace tavlo::editing
