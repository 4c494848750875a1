#pragma once

// Recognising the chord that sounds at a tick or over a range of the score,
// and the tracker that steadies the readout during playback.

#include "theory/chords.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace tavlo {
struct Score;
}

namespace tavlo::chords {

struct ChordRecognition {
    Definition definition;
    bool found = false;
    double weights[12] = {};        // pitch-class weights
    std::uint32_t sus4Roots = 0;    // roots held with their fourth (single tick only)
    std::uint32_t supportedRoots = 0;  // pitch classes sounding with a third or fifth above (single tick only)
    int lowestPitch = 128;          // 128: nothing counted
    std::int64_t barStart = 0;      // start of the first track's bar holding the first tick
};

// The chord sounding at `from` (range false; `to` equals it) or over the beats
// starting in from..to (range true).
ChordRecognition recognize(const Score& score, std::int64_t from, std::int64_t to, bool range);

// The collecting and scoring step of recognize; fills the work fields of `work`.
std::pair<Definition, bool> bestChord(const Score& score, std::int64_t from, std::int64_t to, bool range,
                                      ChordRecognition& work);

// Major (0) or minor (4) for a bare root and fifth at `tick`, decided by the
// thirds that follow before the bar line: (found, type).
std::pair<bool, int> resolvePowerChord(const Score& score, std::int64_t tick, int root);

// Whether a chord on `pitchClass` is spelled with sharps: the earliest such
// note written with an accidental decides, else the key of the track's bar.
// Notes are spelled as written on staves moved by `transpositions` semitones
// (by track index; 0 for tracks past its end).
bool firstMatchingOnset(const Score& score, int track, int pitchClass, std::int64_t from, std::int64_t to,
                        bool range, const std::vector<int>& transpositions = {});

// The pitch-class bit set of a chord of a recognised type.
std::uint32_t chordTones(int root, int type);

struct TrackedChord {
    bool hasChord = false;
    int root = 0;
    int type = 0;

    friend bool operator==(const TrackedChord&, const TrackedChord&) = default;
};

// Holds the chord shown during playback against passing notes and bass
// notes, and keeps a decaying history of what was heard.
struct ChordTracker {
    double history[12] = {};
    int chordRoot = 0;
    int chordType = 0;
    bool hasChord = false;
    int candidateRoot = 0;
    int candidateType = 0;
    bool hasCandidate = false;
    std::int64_t lastTick = -1;
    std::int64_t lastBarStart = -1;
    std::int64_t candidateSince = 0;
    std::int64_t silenceSince = -1;

    // One playback step with the single-tick recognition at `tick`.
    TrackedChord feed(std::int64_t tick, const ChordRecognition& now, int root, int type, bool found,
                      std::int64_t barStart);
    // The major or minor triad best explained by the history and `now`
    // (hasChord = found).
    TrackedChord historyChord(const ChordRecognition& now) const;
    void reset();

private:
    TrackedChord shown() const { return {hasChord, chordRoot, chordType}; }
    TrackedChord adopt(int root, int type);
    bool confirm(std::int64_t tick, int root, int type, std::int64_t hold);
    void damp(const ChordRecognition& now, double factor);
};

// The main window's chord readout state: the tracker and the memory of the
// last label shown.
struct ChordReadoutState {
    ChordTracker tracker;
    bool labelValid = false;
    int labelRoot = 0;
    int labelType = 0;
    bool labelSharp = true;
    bool livePlaying = false;

    void reset()
    {
        tracker.reset();
        labelValid = false;
        livePlaying = false;
    }
};

}  // namespace tavlo::chords
