// Automatic finger positioning: every chord of a bar range gets the string
// and fret choice of least cost, searched exhaustively with pruning.

#include "theory/positioning.h"

#include "model/score.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <map>
#include <set>
#include <stdexcept>
#include <vector>

namespace tavlo::editing {

namespace {

// Costs in twentieths, so that equal totals compare exactly: 0.8 per fret,
// 0.05 per note moved to another string, 2 per fret between this chord's
// lowest fretted position and the previous one's, 8 per fret of span.
constexpr long long fretCost = 16;
constexpr long long moveCost = 1;
constexpr long long handCost = 40;
constexpr long long spanCost = 160;

const char* const badString = "A note lies on a string this track does not have.";

bool isNumber(const Json& record, const char* key)
{
    const auto it = record.find(key);
    return it != record.end() && it->is_number();
}

int intOf(const Json& value)
{
    if (value.is_number_float())
        return static_cast<int>(value.get<double>());
    return value.get<int>();
}

// The note's "grace" record when it moves with the note (not a dead grace),
// or its "trill" record; null when absent.
Json* effectRecord(Json& note, const char* key)
{
    const auto effect = note.find("effect");
    if (effect == note.end() || !effect->is_object())
        return nullptr;
    const auto record = effect->find(key);
    if (record == effect->end() || !record->is_object())
        return nullptr;
    return &*record;
}

Json* movingGrace(Json& note)
{
    Json* grace = effectRecord(note, "grace");
    if (!grace)
        return nullptr;
    const auto dead = grace->find("isDead");
    if (dead != grace->end() && dead->is_boolean() && dead->get<bool>())
        return nullptr;
    return grace;
}

int fretOf(const Json* record)
{
    if (!record)
        return 0;
    const auto fret = record->find("fret");
    return fret != record->end() && fret->is_number() ? intOf(*fret) : 0;
}

// Open pitch (tuning plus capo) and highest fret of every string, string 1
// first; string 5 of a five-string banjo counts the capo only above fret 5.
struct Geometry {
    std::vector<int> open;
    std::vector<int> limit;

    explicit Geometry(const Json& track)
    {
        const Json& strings = track.at("strings");
        const int offset = track.contains("offset") && track.at("offset").is_number() ? intOf(track.at("offset")) : 0;
        int fretCount = track.contains("fretCount") && track.at("fretCount").is_number() ? intOf(track.at("fretCount")) : 24;
        fretCount = std::clamp(fretCount, 0, 99);
        const bool banjo = track.contains("isBanjoTrack") && track.at("isBanjoTrack").is_boolean()
                           && track.at("isBanjoTrack").get<bool>() && strings.size() == 5;
        for (std::size_t s = 0; s < strings.size(); ++s) {
            const bool shortString = banjo && s == 4;
            const int capo = shortString ? std::max(0, offset - 5) : std::max(0, offset);
            open.push_back(intOf(strings[s].at("value")) + capo);
            limit.push_back(fretCount - (shortString ? std::max(5, offset) : std::max(0, offset)));
        }
    }

    int count() const { return static_cast<int>(open.size()); }
};

struct Candidate {
    int string;  // 1-based
    int fret;
    int shift;   // added to the grace and trill frets
};

struct Entry {
    Json* note;
    int string;  // 1-based, current
    int pitch;
    bool pinned;
    std::vector<Candidate> candidates;
};

struct Search {
    const std::vector<Entry>& entries;
    int hand;
    int noFret;  // "no fretted note yet": above every fret
    std::vector<char> used;
    std::vector<int> chosen;
    std::vector<int> best{};
    long long bestTotal = LLONG_MAX;
    // rest[i]: the least fret cost notes i.. can add, each on its cheapest
    // string. With the span and hand cost already certain it bounds every
    // completion from below, so branches that cannot win are left early and
    // the result is the same as without it.
    std::vector<long long> rest{};

    void bound()
    {
        rest.assign(entries.size() + 1, 0);
        for (std::size_t i = entries.size(); i-- > 0;) {
            int cheapest = INT_MAX;
            for (const Candidate& c : entries[i].candidates)
                cheapest = std::min(cheapest, c.fret);
            rest[i] = rest[i + 1] + fretCost * (cheapest == INT_MAX ? 0 : cheapest);
        }
    }

    // What the final total adds at least, given the frets chosen so far: the
    // span only widens, and the lowest fret only falls.
    long long certain(int lo, int hi) const
    {
        if (lo == noFret)
            return 0;
        return spanCost * (hi - lo) + handCost * std::max(0, hand - lo);
    }

    void run(std::size_t i, long long cost, int lo, int hi)
    {
        if (i == entries.size()) {
            const int low = lo == noFret ? 0 : lo;
            const long long total = cost + handCost * std::abs(low - hand) + spanCost * (hi - low);
            if (total < bestTotal) {
                bestTotal = total;
                best = chosen;
            }
            return;
        }
        const Entry& entry = entries[i];
        for (std::size_t c = 0; c < entry.candidates.size(); ++c) {
            const Candidate& candidate = entry.candidates[c];
            if (used[std::size_t(candidate.string - 1)])
                continue;
            const long long next = cost + fretCost * candidate.fret + (candidate.string != entry.string ? moveCost : 0);
            const int nextLo = candidate.fret > 0 ? std::min(lo, candidate.fret) : lo;
            const int nextHi = std::max(hi, candidate.fret);
            if (next + rest[i + 1] + certain(nextLo, nextHi) >= bestTotal)
                continue;
            used[std::size_t(candidate.string - 1)] = 1;
            chosen[i] = int(c);
            run(i + 1, next, nextLo, nextHi);
            used[std::size_t(candidate.string - 1)] = 0;
        }
    }
};

// Every note the walk reads, whole track: numeric "string" and "value" and a
// "type" record; notes of the range on one of the track's strings.
void check(const Json& measures, int firstBar, int lastBar, int stringCount)
{
    for (std::size_t m = 0; m < measures.size(); ++m) {
        const bool inRange = int(m) >= firstBar && int(m) <= lastBar;
        for (const Json& voice : measures[m].at("voices"))
            for (const Json& beat : voice.at("beats"))
                for (const Json& note : beat.at("notes")) {
                    if (!isNumber(note, "string") || !isNumber(note, "value") || !note.contains("type")
                        || !note.at("type").is_object())
                        throw std::runtime_error(badString);
                    enumValue(note.at("type"));
                    const int string = intOf(note.at("string"));
                    if (inRange && (string < 1 || string > stringCount))
                        throw std::runtime_error(badString);
                }
    }
}

void position(Json& track, int firstBar, int lastBar)
{
    Json& measures = track.at("measures");
    const Geometry geometry(track);
    const int strings = geometry.count();
    check(measures, firstBar, lastBar, strings);

    // 1. Ties pin themselves and the note they continue, voice by voice.
    std::set<const Json*> pinned;
    for (std::size_t v = 0; v < 2; ++v) {
        std::map<int, const Json*> lastOnString;
        for (Json& measure : measures) {
            Json& voices = measure.at("voices");
            if (v >= voices.size())
                continue;
            for (Json& beat : voices[v].at("beats"))
                for (Json& note : beat.at("notes")) {
                    const int string = intOf(note.at("string"));
                    if (enumValue(note.at("type")) == NoteType::tie) {
                        pinned.insert(&note);
                        const auto previous = lastOnString.find(string);
                        if (previous != lastOnString.end())
                            pinned.insert(previous->second);
                    }
                    lastOnString[string] = &note;
                }
        }
    }

    // 2. Chord groups by start tick, from every voice.
    std::map<std::int64_t, std::vector<Entry>> groups;
    for (int m = firstBar; m <= lastBar; ++m)
        for (Json& voice : measures[std::size_t(m)].at("voices"))
            for (Json& beat : voice.at("beats")) {
                const std::int64_t start = beat.at("start").get<std::int64_t>();
                for (Json& note : beat.at("notes")) {
                    const int string = intOf(note.at("string"));
                    const int pitch = geometry.open[std::size_t(string - 1)] + intOf(note.at("value"));
                    const bool fixed = pinned.count(&note) || enumValue(note.at("type")) == NoteType::dead;
                    groups[start].push_back(Entry{&note, string, pitch, fixed, {}});
                }
            }

    // 3. Each group in tick order, carrying the hand position.
    int hand = 0;
    for (auto& [tick, entries] : groups) {
        (void)tick;
        if (int(entries.size()) > strings)
            continue;
        bool placeable = true;
        for (Entry& entry : entries) {
            const int open = geometry.open[std::size_t(entry.string - 1)];
            Json* grace = movingGrace(*entry.note);
            Json* trill = effectRecord(*entry.note, "trill");
            for (int s = 1; s <= strings; ++s) {
                if (entry.pinned && s != entry.string)
                    continue;
                const int limit = geometry.limit[std::size_t(s - 1)];
                const int fret = entry.pitch - geometry.open[std::size_t(s - 1)];
                const int shift = open - geometry.open[std::size_t(s - 1)];
                auto fits = [limit](int f) { return f >= 0 && f <= limit; };
                if (!fits(fret) || (grace && !fits(fretOf(grace) + shift)) || (trill && !fits(fretOf(trill) + shift)))
                    continue;
                entry.candidates.push_back({s, fret, shift});
            }
            if (entry.candidates.empty()) {
                placeable = false;
                break;
            }
        }
        if (!placeable)
            continue;

        const int noFret = *std::max_element(geometry.limit.begin(), geometry.limit.end()) + 1;
        Search search{entries, hand, std::max(noFret, 1), std::vector<char>(std::size_t(strings), 0),
                      std::vector<int>(entries.size(), 0), {}};
        search.bound();
        search.run(0, 0, search.noFret, 0);
        if (search.best.empty())
            continue;

        int lowest = 0;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const Candidate& c = entries[i].candidates[std::size_t(search.best[i])];
            Json& note = *entries[i].note;
            note["string"] = c.string;
            note["value"] = c.fret;
            if (Json* grace = movingGrace(note))
                (*grace)["fret"] = fretOf(grace) + c.shift;
            if (Json* trill = effectRecord(note, "trill"))
                (*trill)["fret"] = fretOf(trill) + c.shift;
            if (c.fret > 0 && (lowest == 0 || c.fret < lowest))
                lowest = c.fret;
        }
        hand = lowest;
    }

    // 4. Every beat of the range lists its notes by string.
    for (int m = firstBar; m <= lastBar; ++m)
        for (Json& voice : measures[std::size_t(m)].at("voices"))
            for (Json& beat : voice.at("beats")) {
                Json& notes = beat.at("notes");
                std::stable_sort(notes.begin(), notes.end(), [](const Json& a, const Json& b) {
                    return intOf(a.at("string")) < intOf(b.at("string"));
                });
            }
}

}  // namespace

void automaticPosition(Json& track, int firstBar, int lastBar)
{
    if (lastBar < firstBar)
        return;
    const Json& measures = track.at("measures");
    firstBar = std::max(firstBar, 0);
    lastBar = std::min(lastBar, int(measures.size()) - 1);
    if (lastBar < firstBar)
        return;
    // Worked on a copy: a record that breaks the walk leaves the track as it was.
    Json work = track;
    position(work, firstBar, lastBar);
    track = std::move(work);
}

}  // namespace tavlo::editing
