/*
 * Chooses strings in two settings: for notes spread over time, where a string is blocked while its
 * note sounds, and for the pitches of one chord, where each pitch also gets a fret. Timed notes
 * first go through a quick pass in time order, and a budgeted exhaustive search follows when that
 * gets stuck. Chord placement instead gives each string choice a cost and keeps the cheapest
 * assignment found within a node limit. Timed placement counts strings from 0, chord placement
 * from 1. Timed results are stored under each note's index, so the indices must be distinct.
 */
#include "theory/fingering.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <set>
#include <stdexcept>

namespace tavlo::midiImport {

namespace {

bool pitchesInRange(const std::vector<Note>& notes)
{
    return std::all_of(notes.begin(), notes.end(), [](const Note& n) { return n.key >= 0 && n.key <= 127; });
}

// Backtracks over the notes of one onset group, working directly on the caller's flags and string
// map: success leaves the choices in both, failure undoes them.
struct GroupSearch {
    const std::vector<const Note*>& group;
    const std::vector<int>& tuning;
    bool percussion;
    std::vector<bool>& occupied;
    std::map<int, int>& strings;

    bool step(size_t k)
    {
        if (k == group.size())
            return true;
        if (tuning.empty())
            return false;
        const Note& note = *group[k];
        std::vector<int> candidates;
        for (int s = 0; s < static_cast<int>(tuning.size()); ++s)
            if (!occupied[s] && (percussion || tuning[s] <= note.key))
                candidates.push_back(s);
        // Smallest fret first: with open strings 64, 59 and 55, key 60 tries 59 (fret 1) before 55
        // (fret 5). Percussion keeps plain string order.
        if (!percussion)
            std::stable_sort(candidates.begin(), candidates.end(), [&](int a, int b) {
                return note.key - tuning[a] < note.key - tuning[b];
            });
        for (int s : candidates) {
            occupied[s] = true;
            strings[note.index] = s;
            if (step(k + 1))
                return true;
            strings.erase(note.index);
            occupied[s] = false;
        }
        return false;
    }
};

}  // namespace

// Fixes each onset group before looking at the next and does not revise earlier ones, so false
// does not prove that no placement exists. After a failure the map may still hold strings of
// earlier groups.
bool placeGreedy(const std::vector<Note>& notes, const std::vector<int>& tuning, bool percussion,
                 std::map<int, int>& strings)
{
    if (!pitchesInRange(notes))
        return false;
    strings.clear();
    std::map<int, std::vector<const Note*>> starts;
    std::map<int, std::vector<const Note*>> ends;
    std::set<int> ticks;
    for (const Note& n : notes) {
        starts[n.start].push_back(&n);
        ends[n.end].push_back(&n);
        ticks.insert(n.start);
        ticks.insert(n.end);
    }
    std::set<const Note*> sounding;
    std::vector<bool> occupied(tuning.size());
    for (const int t : ticks) {
        // Ends are handled before starts, so a note can take over the string of one that stops at
        // the same tick.
        if (const auto e = ends.find(t); e != ends.end())
            for (const Note* n : e->second)
                sounding.erase(n);
        const auto s = starts.find(t);
        if (s == starts.end())
            continue;
        std::vector<const Note*> group = s->second;
        std::stable_sort(group.begin(), group.end(), [](const Note* a, const Note* b) { return a->key < b->key; });
        // The previous group's search left its flags set, so they are rebuilt from the notes still
        // sounding.
        std::fill(occupied.begin(), occupied.end(), false);
        for (const Note* n : sounding)
            occupied[static_cast<size_t>(strings.at(n->index))] = true;
        GroupSearch search{group, tuning, percussion, occupied, strings};
        if (!search.step(0))
            return false;
        sounding.insert(group.begin(), group.end());
    }
    return true;
}

namespace {

// The ranges on one string do not overlap, so checking the two neighbours is enough. Touching is
// allowed: between 0..480 and 960..1440, a note 480..960 fits, but 400..960 collides with the
// first.
bool freeFor(const std::map<int, int>& ranges, const Note& n)
{
    const auto after = ranges.lower_bound(n.start);
    if (after != ranges.end() && after->first < n.end)
        return false;
    if (after != ranges.begin() && std::prev(after)->second > n.start)
        return false;
    return true;
}

// Tries every assignment unless the budget stops it. False leaves the map empty; an exception can
// leave a partial placement behind.
bool fullSearch(const std::vector<Note>& notes, const std::vector<int>& tuning, bool percussion,
                std::map<int, int>& strings, SearchBudget& budget)
{
    strings.clear();
    if (!pitchesInRange(notes))
        return false;
    // Running count of simultaneous notes. An end and a start at the same tick cancel out, and a
    // count above the number of strings rules out a placement before the costly search begins.
    std::map<int, int> density;
    for (const Note& n : notes) {
        ++density[n.start];
        --density[n.end];
    }
    long long sounding = 0;
    for (const auto& [tick, change] : density) {
        sounding += change;
        if (sounding > static_cast<long long>(tuning.size()))
            return false;
    }
    if (tuning.empty())
        return notes.empty();

    std::vector<const Note*> order;
    for (const Note& n : notes)
        order.push_back(&n);
    // Low pitched notes reach the fewest strings, so placing them first exposes dead ends early.
    std::stable_sort(order.begin(), order.end(), [](const Note* a, const Note* b) {
        return a->key != b->key ? a->key < b->key : a->start < b->start;
    });
    std::vector<int> byOpenPitch(tuning.size());
    for (size_t s = 0; s < tuning.size(); ++s)
        byOpenPitch[s] = static_cast<int>(s);
    std::stable_sort(byOpenPitch.begin(), byOpenPitch.end(), [&](int a, int b) { return tuning[a] > tuning[b]; });
    std::vector<std::vector<int>> candidates(order.size());
    for (size_t k = 0; k < order.size(); ++k) {
        for (int s : byOpenPitch)
            if (percussion || tuning[s] <= order[k]->key)
                candidates[k].push_back(s);
        if (candidates[k].empty())
            return false;
    }

    // Backtracking state kept off the call stack, as the depth equals the number of notes: next[k]
    // is the candidate to try next for note k, chosen[k] the string it holds.
    std::vector<size_t> next(order.size(), 0);
    std::vector<int> chosen(order.size(), -1);
    std::vector<std::map<int, int>> ranges(tuning.size());
    size_t k = 0;
    while (k < order.size()) {
        // Running out throws, because false would claim that no placement exists.
        if (budget.steps <= 0)
            throw std::runtime_error(searchTooComplexMessage);
        // Cancellation is polled when the counter is a multiple of 1024, not on every step.
        if ((budget.steps & 1023) == 0 && budget.isCancelled())
            throw std::runtime_error(searchCancelledMessage);
        --budget.steps;
        const Note& note = *order[k];
        bool placed = false;
        while (next[k] < candidates[k].size()) {
            const int s = candidates[k][next[k]++];
            if (!freeFor(ranges[s], note))
                continue;
            ranges[s][note.start] = note.end;
            chosen[k] = s;
            strings[note.index] = s;
            placed = true;
            break;
        }
        if (placed) {
            ++k;
            if (k < order.size())
                next[k] = 0;
            continue;
        }
        // No string is left for note k under the earlier choices. Its counter restarts, while the
        // previous note gives up its string and resumes at its next candidate; failing at note 0
        // means all choices are used up.
        next[k] = 0;
        if (k == 0)
            return false;
        --k;
        ranges[chosen[k]].erase(order[k]->start);
        strings.erase(order[k]->index);
        chosen[k] = -1;
    }
    return true;
}

}  // namespace

// The second search can succeed where the first fails. With open strings 45 and 40, take key 50 at
// 0..2, key 52 at 1..4 and key 42 at 2..4: the quick pass puts 52 on string 40, which 42 needs at
// tick 2. The full search moves 50 to string 40 and 52 to 45.
bool place(const std::vector<Note>& notes, const std::vector<int>& tuning, bool percussion,
           std::map<int, int>& strings, SearchBudget& budget)
{
    if (placeGreedy(notes, tuning, percussion, strings))
        return true;
    return fullSearch(notes, tuning, percussion, strings, budget);
}

// Uses a default budget of its own, so this overload can throw as well.
bool place(const std::vector<Note>& notes, const std::vector<int>& tuning, bool percussion,
           std::map<int, int>& strings)
{
    SearchBudget budget;
    return place(notes, tuning, percussion, strings, budget);
}

}  // namespace tavlo::midiImport

namespace tavlo::midiChord {

namespace {

// Bounds the work per chord. When it is reached, the best complete assignment so far stands; with
// none yet, placement fails.
constexpr int nodeCap = 60000;

struct Candidate {
    int string;
    int fret;
    int cost;
};

struct ChordSearch {
    const std::vector<std::vector<Candidate>>& candidates;
    const std::vector<size_t>& order;
    std::vector<bool> used;
    std::vector<Fingering> current;
    std::vector<Fingering> best;
    int bestCost = INT_MAX;
    int nodes = 0;

    void search(size_t d, int cost)
    {
        if (++nodes > nodeCap)
            return;
        // Costs are never negative, so a partial sum that reaches the best total cannot beat it.
        // On a tie the assignment found first stays.
        if (cost >= bestCost)
            return;
        if (d == order.size()) {
            best = current;
            bestCost = cost;
            return;
        }
        const size_t p = order[d];
        for (const Candidate& c : candidates[p]) {
            if (nodes > nodeCap)
                break;
            if (used[static_cast<size_t>(c.string)])
                continue;
            used[static_cast<size_t>(c.string)] = true;
            current[p] = {c.string, c.fret};
            search(d + 1, cost + c.cost);
            used[static_cast<size_t>(c.string)] = false;
        }
    }
};

}  // namespace

bool place(const std::vector<int>& pitches, const std::vector<int>& tuning, int capo, int fretLimit,
           const std::vector<bool>& avoided, std::vector<Fingering>& result, bool banjo)
{
    result.clear();
    const int stringCount = static_cast<int>(tuning.size());
    if (stringCount < 1 || stringCount > 16 || pitches.empty() || pitches.size() > tuning.size() || fretLimit < 0 ||
        fretLimit > 255)
        return false;
    const bool fifthStringShort = banjo && stringCount == 5;
    std::vector<std::vector<Candidate>> candidates(pitches.size());
    for (size_t p = 0; p < pitches.size(); ++p) {
        const int pitch = pitches[p];
        if (pitch < 0 || pitch > 127)
            return false;
        for (int s = 1; s <= stringCount; ++s) {
            // A banjo's short fifth string starts at fret 5: a capo below that does not reach it.
            const bool shortString = fifthStringShort && s == 5;
            // Frets count from the capo or the string's own start: capo 7 raises the short string
            // by 2 and the others by 7. With capo 0 and a limit of 22, the short string ends at
            // fret 17.
            const int capoTerm = shortString ? std::max(0, capo - 5) : std::max(0, capo);
            const int highest = shortString ? fretLimit - std::max(0, 5 - std::max(0, capo)) : fretLimit;
            const int fret = pitch - tuning[static_cast<size_t>(s - 1)] - capoTerm;
            if (fret < 0 || fret > highest)
                continue;
            const bool avoid = static_cast<size_t>(s) < avoided.size() && avoided[static_cast<size_t>(s)];
            // Pitch p prefers string p + 1, and one string of distance weighs as much as four
            // frets. The first pitch on string 2 at fret 5 costs 12 + 15 = 27, or 62 if avoided;
            // avoiding is a penalty, not a ban.
            const int cost = 12 * std::abs(s - static_cast<int>(p + 1)) + 3 * fret + (avoid ? 35 : 0);
            candidates[p].push_back({s, fret, cost});
        }
        if (candidates[p].empty())
            return false;
        // Cheap candidates first give a low total early, which lets the cost check prune more.
        std::stable_sort(candidates[p].begin(), candidates[p].end(),
                         [](const Candidate& a, const Candidate& b) { return a.cost < b.cost; });
    }
    std::vector<size_t> order(pitches.size());
    for (size_t p = 0; p < order.size(); ++p)
        order[p] = p;
    // Pitches with the fewest strings go first, before others can take those strings.
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return candidates[a].size() < candidates[b].size(); });
    // Strings are numbered from 1, hence the extra flag at index 0.
    ChordSearch search{candidates, order, std::vector<bool>(static_cast<size_t>(stringCount) + 1),
                       std::vector<Fingering>(pitches.size()), {}, INT_MAX, 0};
    search.search(0, 0);
    if (search.best.empty())
        return false;
    result = std::move(search.best);
    return true;
}

}  // namespace tavlo::midiChord
