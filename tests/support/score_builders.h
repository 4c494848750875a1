#pragma once

// Builders of small typed scores for the view tests, and the music font
// built into the build tree.

#include "model/score.h"

#include <QString>

#include <initializer_list>
#include <string>
#include <utility>

namespace tavlo::test {

// Family of the music font in <programDir>/assets (registered once).
QString musicFamilyIn(const QString& programDir);

Track guitar(int bars = 0, const std::string& name = "Guitar");  // six strings, standard tuning, 4/4 bars
Bar& addBar(Track& track, int numerator = 4, int denominator = 4);
// Appends a beat of `value` (1 whole .. 64) after the voice's last beat;
// notes are (string, fret) pairs.
Beat& addBeat(Bar& bar, int value, std::initializer_list<std::pair<int, int>> notes = {}, int voice = 0,
              int status = 1);

} // namespace tavlo::test
