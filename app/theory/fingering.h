#pragma once

#include "score/importnote.h"
#include "score/searchbudget.h"

#include <map>
#include <vector>

namespace tavlo::midiImport {

// Gives every note a string (0-based position in `tuning`, string 1 first)
// such that no two sounding notes share one: onset by onset, the lowest note
// of a chord at its lowest fret. False when some onset cannot be placed.
bool placeGreedy(const std::vector<Note>& notes, const std::vector<int>& tuning, bool percussion,
                 std::map<int, int>& strings);

// placeGreedy, then an exhaustive search when it fails. Throws
// std::runtime_error when the search runs out of its step budget (a fresh
// one of a million steps, or `budget`, which it spends) or is cancelled.
bool place(const std::vector<Note>& notes, const std::vector<int>& tuning, bool percussion,
           std::map<int, int>& strings);
bool place(const std::vector<Note>& notes, const std::vector<int>& tuning, bool percussion,
           std::map<int, int>& strings, SearchBudget& budget);

}  // namespace tavlo::midiImport

namespace tavlo::midiChord {

struct Fingering {
    int string = 0;  // 1-based
    int fret = 0;    // counted from the capo
};

// Places chord pitches on distinct strings at the lowest total cost (list
// order across the strings from string 1, low frets, strings not `avoided`).
// On a five-string banjo string 5 starts at fret 5. False, with an empty
// result, when the chord does not fit or an argument is out of range.
bool place(const std::vector<int>& pitches, const std::vector<int>& tuning, int capo, int fretLimit,
           const std::vector<bool>& avoided, std::vector<Fingering>& result, bool banjo = false);

}  // namespace tavlo::midiChord
