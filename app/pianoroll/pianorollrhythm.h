#pragma once

// Turning the piano roll's ticks back into notation: tick spans as notated
// durations, beats split or created at a tick, notes continued across bar
// lines as ties, and strings chosen so that no two notes sounding together
// share one. Everything works on measure records and the working copies of
// bars (bar index -> copy of the track's measure record); nothing here
// touches a widget.

#include "model/json.h"

#include <cstdint>
#include <map>
#include <tuple>
#include <vector>

namespace tavlo {
struct Track;
}

namespace tavlo::pianoRoll {

// Working copies of the bars of one track.
using WorkingBars = std::map<int, Json>;

// The working copy of `bar`, copied from `measures` on first use.
Json& workingBar(const Json& measures, WorkingBars& copies, int bar);

// The least-cost list of Duration records (in time order) whose ticks add up
// to `ticks` (a piece without tuplet costs 1, a tuplet piece 4). True also for
// 0 ticks (empty list); false outside 0..131072 or when no list fits.
bool durationsForTicks(int ticks, std::vector<Json>& durations);

// The beat cut into one beat per record of `durations`, each holding the part
// of the beat's notes that sounds in it; `offset` is where the first piece
// starts inside the beat, `firstPart` whether it is the beat's beginning.
std::vector<Json> splitBeat(const Json& beat, const std::vector<Json>& durations, bool firstPart, int offset);

// Makes a beat of `voice` start at `tick` and returns its index: an existing
// start, a split of the covering beat, or a new beat in free space whose value
// follows `length` but never overruns the room before the next beat or
// `barEnd` (later beats never move). -1 when the notation cannot hold a beat
// there (a covering beat that cannot be split, or no value fits the room).
int beatAtTick(Json& measure, int voice, int barStart, int barEnd, int tick, int length);

// Continues the note at (bar, voice, beat, note) to `length` ticks with tied
// notes in the following bars. True when it fits its bar, is dead, or was
// continued fully; on false the working copies may be changed.
bool extendNoteAcrossBars(const Json& measures, WorkingBars& copies, const Track& track, int bar, int voice,
                          int beat, int note, int length);

// A note's place: (bar, voice, beat, note), compared in that order.
using NoteKey = std::tuple<int, int, int, int>;

// One sounding span: a note with the tie notes that continue it.
struct NoteSpan {
    int bar = 0;
    int voice = 0;
    int beat = 0;
    int note = 0;
    int start = 0;
    int string = 0;
    int fret = 0;
    int pitch = 0;
    int type = 0;
    std::int64_t end = 0;
    bool pinned = false;
    std::vector<NoteKey> members;
};

// The spans of a track; a batch builds it once (full form) and reuses it.
struct DurationIndex {
    std::vector<NoteSpan> spans;
    std::vector<int> byStart;
    std::vector<std::int64_t> maxEnd;
    std::map<NoteKey, int> noteSpans;
};

// Fills an empty index; false when a note has a string outside the track or
// a "durationPercent" that is not a positive finite number.
bool buildDurationIndex(DurationIndex& index, const Json& measures, const WorkingBars& copies, const Track& track,
                        const NoteKey& target, bool full);

// Moves the edited note and the notes sounding with it to strings where no
// two of them clash, at the least cost; `string` gets the note's string.
// `index` null: a private index for this call. False (nothing changed) when
// no clash-free placement exists or the search budget ran out without one.
bool assignStringsForDuration(const Json& measures, WorkingBars& copies, int bar, int voice, int beat, int note,
                              const Track& track, int maxFret, int& string, DurationIndex* index);

// Nodes the string search may visit per call.
inline constexpr std::int64_t stringSearchBudget = 100000;
// Nodes the last string search visited (0 when no search ran).
std::int64_t& stringSearchNodes();

// The open pitch of `string` with the capo (the banjo's fifth string counts
// its own capo) and the highest fret there, for a track whose frets end at
// `maxFret`.
int openPitch(const Track& track, int string);
int fretLimit(const Track& track, int string, int maxFret);

}  // namespace tavlo::pianoRoll
