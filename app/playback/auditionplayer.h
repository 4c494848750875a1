#pragma once

// Short sounds on the preview player: the beat under the cursor after an
// edit and the auditions of the dialogs, each on the output of its logical
// port. None of them throws: a failure plays nothing.

#include "model/json.h"
#include "model/score.h"
#include "playback/outputrouter.h"
#include "playback/player.h"
#include "playback/sequence.h"
#include "score/timeline.h"
#include "shell/preferences.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace tavlo::midi {

// The beat an edit left under the cursor, ready to play.
struct BeatPreview {
    Sequence sequence;
    int tempo = 0;    // the tempo in force at the beat, 1..1000
    int attacks = 0;  // note-ons with a velocity
    int output = -1;  // the output id of the track's port, -1 when none resolves
};

class AuditionPlayer {
public:
    // Both outlive the player (the transport holds all three).
    AuditionPlayer(Player& preview, const OutputRouter& router);

    // Plays `sequence` on the preview player alone; a negative id stops it.
    // False when nothing plays.
    bool play(Sequence&& sequence, int outputId);

    // The device sample on output `id` in all four slots.
    void deviceSample(int id);
    // The device sample on the listed device `device`.
    void outputDevice(const QString& device);
    // One metronome click on the metronome's port.
    void metronomeClick(const Preferences& preferences, int key, int velocity);
    // A scale on the instrument of track `track` of the score (program 24 on
    // channel 1 for a drum track).
    void scale(const Preferences& preferences, const Score& score, int track, const std::vector<int>& pitches);
    // A chord with the track record's channel set-up (channel 10 on a drum track).
    void chord(const Preferences& preferences, const Json& track, const std::vector<int>& pitches);
    // Pitches on a logical port and channel; nothing for no pitches.
    void pitches(const Preferences& preferences, const std::vector<int>& pitches, int port, int channel, int program,
                 int bank, bool twelveString);
    // Pitches on the track record's channel and port with `program`, nothing
    // for a negative program; the first form takes the bank of the record.
    void trackPitches(const Preferences& preferences, const Json& track, const std::vector<int>& pitches, int program,
                      bool twelveString);
    void trackPitches(const Preferences& preferences, const Json& track, const std::vector<int>& pitches, int program,
                      int bank, bool twelveString);
    // The sample notes of an instrument (see instrumentSamplePitches) as the
    // track record would play them with `program` and `bank`.
    void instrument(const Preferences& preferences, const Json& track, int program, int bank);

    // The beat at `tick` of bar `bar` of track `track` after an edit made its
    // measure record `measure`, with the mix in force at the tick (`mix` when
    // it covers the score's tracks, else the score's own). Nothing for a
    // place outside the score or a beat without notes. Throws on a damaged
    // document.
    std::optional<BeatPreview> editedBeat(const Preferences& preferences, const Score& score, const MixTimeline& mix,
                                          int track, int bar, const Json& measure, std::int64_t tick) const;

private:
    Player& preview;
    const OutputRouter& router;
};

}  // namespace tavlo::midi
