#pragma once

#include "model/json.h"

#include <QString>

#include <vector>

namespace tavlo {

struct Track;

namespace tunings {

// One shipped tuning preset.
struct Tuning {
    std::vector<int> pitches;  // string 1 first
    QString label;             // short label for the score header; may be empty
    QString name;
    int program = 0;
};

// Parses the text of a tunings file (Latin-1 decoded by the caller).
std::vector<Tuning> parse(const QString& text);

// Reads "Tunings.dat" from the assets folder; empty when it cannot be read.
std::vector<Tuning> load();

// Reads "Tunings.dat" from `folder`; empty when it cannot be read.
std::vector<Tuning> loadFrom(const QString& folder);

// The presets, loaded once per process.
const std::vector<Tuning>& all();

// The presets as JSON objects {"name", "values" (string 1 first),
// "instrument"}, with "banjo": true for names starting "Banjo - ".
Json presets();
Json presets(const std::vector<Tuning>& list);

// The label of the first preset of `list` with exactly these pitches; empty
// when none matches or its label is empty.
QString presetLabel(const std::vector<int>& pitches, const std::vector<Tuning>& list);

}  // namespace tunings

// The notation transposition that a track's tuning implies (0 for percussion
// or a track without strings).
int automaticTransposition(const Track& track);

}  // namespace tavlo
