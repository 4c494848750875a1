#pragma once

// Views of a decoded song's records for tests that compare two readings of
// one song bar by bar (one song in several formats, a file and its save):
// each view keeps what both sides can hold, and Differences collects where
// they disagree.

#include "model/json.h"

#include <cstddef>
#include <string>
#include <vector>

namespace tavlo::test {

// An enum field read either as a bare number or as {"value": n, ...}.
inline int valueOf(const Json& v)
{
    return v.is_object() ? v.at("value").get<int>() : v.get<int>();
}

inline Json durationOf(const Json& beat)
{
    const Json& d = beat.at("duration");
    return Json::array({d.at("value"), d.at("isDotted"), d.at("tuplet").at("enters"), d.at("tuplet").at("times")});
}

inline Json chordOf(const Json& beat)
{
    const Json& c = beat.at("effect").at("chord");
    if (c.is_null())
        return nullptr;
    return Json::array({c.at("name"), c.at("firstFret"), c.at("strings")});
}

// String, fret and type of each note (type 2 tie, 3 dead).
inline Json notesOf(const Json& beat)
{
    Json out = Json::array();
    for (const Json& n : beat.at("notes"))
        out.push_back(Json::array({n.at("string"), n.at("value"), valueOf(n.at("type"))}));
    return out;
}

inline Json graceOf(const Json& grace)
{
    return grace.is_null() ? Json(nullptr)
                           : Json::array({grace.at("fret"), grace.at("duration"), valueOf(grace.at("transition"))});
}

inline Json signatureOf(const Json& header)
{
    const Json& ts = header.at("timeSignature");
    return Json::array({ts.at("numerator"), ts.at("denominator").at("value")});
}

inline Json repeatOf(const Json& header)
{
    return Json::array({header.at("isRepeatOpen"), header.at("repeatClose")});
}

struct Difference {
    std::string field;
    int bar = 0; // 1-based; 0 for the whole song
    std::string detail;
};

// The differences of one comparison, each with the start of both values.
// Bars are given as the 0-based index the loops over the records count, or
// `wholeSong`; the list names them 1-based (0 for the whole song).
class Differences {
public:
    static constexpr std::size_t wholeSong = std::size_t(-1);

    void differ(const char* field, std::size_t bar, const Json& x, const Json& y)
    {
        if (x != y)
            list.push_back({field, number(bar), x.dump().substr(0, 200) + " | " + y.dump().substr(0, 200)});
    }
    // Counts that differ: bars, tracks, the beats of a voice.
    void count(const char* field, std::size_t bar, std::size_t x, std::size_t y)
    {
        if (x != y)
            list.push_back({field, number(bar), std::to_string(x) + " | " + std::to_string(y)});
    }

    std::vector<Difference> list;

private:
    static int number(std::size_t bar) { return bar == wholeSong ? 0 : int(bar + 1); }
};

} // namespace tavlo::test
