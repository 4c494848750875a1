#pragma once

#include "model/json.h"

#include <QString>

#include <array>

namespace tavlo::chords {

// A chord as a plain value: what a Chord record says about its harmony.
struct Definition {
    int root = 0;       // pitch class
    int type = 0;       // ChordType 0..14
    int extension = 0;  // 0 none, 1 ninth, 2 eleventh, 3 thirteenth
    int tonality = 0;   // alteration of the extension's top degree: 0 natural, 1 flat, 2 sharp
    int fifth = 0;
    int ninth = 0;
    int eleventh = 0;
    int bass = 0;  // pitch class
    bool sharp = true;
    bool add = false;
    std::array<bool, 7> omissions{};  // degrees 1, 3, 5, 7, 9, 11, 13
};

// Semitones above the root per degree slot (root, third, fifth, seventh,
// ninth, eleventh, thirteenth), -1 where the chord has no such degree.
using Intervals = std::array<int, 7>;

// The definition stored in a Chord record; a non-object gives C major.
// A non-boolean "sharp" or "add" raises the JSON library's type error.
Definition readDefinition(const Json& chord);

// Stores a definition into a Chord record, keeping its other keys.
void writeDefinition(Json& chord, const Definition& definition);

Intervals intervals(const Definition& definition);

// The chord symbol, such as "C7/5-/9+" or "Cmaj/E (no5)".
QString name(const Definition& definition);

// Fills "firstFret", "barres" and "fingerings" of a Chord record from its "strings".
void completeDiagram(Json& chord);

}  // namespace tavlo::chords
