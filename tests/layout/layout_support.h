#pragma once

// Builders of small typed scores and the shared set-up of the layout tests.

#include "model/defaults.h"
#include "model/score.h"
#include "score_builders.h"

#include <QString>

#include <initializer_list>

namespace tavlo::layouttest {

// Family of the music font built into the build tree (registered once).
QString musicFamily();

using test::addBar;
using test::addBeat;
using test::guitar;
Beat& addRest(Bar& bar, int value, int voice = 0);
// Fills every bar of the track with `perBar` beats of `value` on string 2.
void fillBars(Track& track, int value, int perBar, int fret = 3);
Score scoreOf(std::initializer_list<Track> tracks);

}  // namespace tavlo::layouttest

#include <memory>

class ScorePage;

namespace tavlo::layouttest {

// A score whose document holds the default song with one default track
// record per typed track (page setup, track settings).
std::shared_ptr<Score> documentScore(std::initializer_list<Track> tracks);

// A page showing the score with the built music font, at zoom 1.
std::unique_ptr<ScorePage> pageFor(std::shared_ptr<Score> score);

// The song record of a document score.
Json& songOf(Score& score);

}  // namespace tavlo::layouttest
