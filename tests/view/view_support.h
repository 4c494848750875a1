#pragma once

#include "model/score.h"

#include <QString>

#include <initializer_list>

namespace tavlo::test {

// Family of the music font built into the build tree (registered once).
QString musicFamily();
QString musicFontFile();

// Small builders for the typed model.
Beat beat(int voice, int start, int value, std::initializer_list<Note> notes = {}, int status = 1);
Beat tupletBeat(int voice, int start, int value, int enters, int times, std::initializer_list<Note> notes);
Note note(int string, int fret);
Track guitar();          // six strings, standard tuning
Track drums();
Bar bar(int start, int numerator = 4, int denominator = 4, std::initializer_list<int> beams = {});

// Appends beats laid end to end after the voice's last beat (or from the bar's start).
void fill(Bar& bar, int voice, std::initializer_list<Beat> beats);

}  // namespace tavlo::test
