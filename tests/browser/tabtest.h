#pragma once

// Helpers of the tab converter tests: fixtures, small songs and the texts of
// failed conversions.

#include "browser/tabnotation.h"
#include "model/json.h"

#include <QString>

#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

namespace tavlo {

inline void PrintTo(const rational& r, std::ostream* out)
{
    *out << r.numerator() << "/" << r.denominator();
}

}  // namespace tavlo

namespace tavlo::test {

// A fixture of tests/data/tabs, parsed ("crafted/x.json" for crafted input).
Json tabFixture(const QString& name);

// The text of the exception a conversion throws; empty when it converts.
std::string convertError(const Json& meta, const std::vector<Json>& tracks);

// A bar of one voice holding these beats.
Json voiceBar(std::initializer_list<Json> beats);
// A track of these bars (other members added by the caller).
Json barsTrack(std::initializer_list<Json> bars);
// A beat of the given type with notes on 0-based strings at fret 0.
Json notesBeat(int type, std::initializer_list<int> strings);

// A single-track conversion with an empty meta document.
Json convertOne(const Json& track);

}  // namespace tavlo::test
