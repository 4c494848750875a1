#pragma once

// What the outputs are playing and which controller state each output
// channel is in, kept by the player thread for every message it sends, and
// the state the score has reached at any position.

#include "playback/output.h"
#include "playback/sequence.h"
#include "playback/sortedtable.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace tavlo::midi {

// (track, note key) of a note message.
using NoteId = std::pair<int, std::uint32_t>;
// Last message sent (or reached) under each state key, in numeric key order.
using ChannelState = SortedTable<std::uint32_t, std::uint32_t>;
// (track, note key) -> note-on message.
using NoteBook = SortedTable<NoteId, std::uint32_t>;

struct LiveMessage {
    std::uint32_t message = 0;
    int tag = 0;
};
// Keyed by message & 0xFF00FFFF (port, status, first data byte).
using LiveMap = SortedTable<std::uint32_t, LiveMessage>;

inline int statusOf(std::uint32_t m) { return int(m & 0xFF); }
inline int data1Of(std::uint32_t m) { return int(m >> 8 & 0x7F); }
inline int data2Of(std::uint32_t m) { return int(m >> 16 & 0x7F); }
inline int portOf(std::uint32_t m) { return int(m >> 24 & 0xFF); }
inline bool isNoteOn(std::uint32_t m) { return (m & 0xF0) == 0x90 && data2Of(m) > 0; }
inline bool isNoteOff(std::uint32_t m) { return (m & 0xF0) == 0x80 || ((m & 0xF0) == 0x90 && data2Of(m) == 0); }
inline bool isNote(std::uint32_t m) { return (m & 0xE0) == 0x80; }
// Port, note number and channel, status made 0x90 and velocity removed.
inline std::uint32_t noteKey(std::uint32_t m) { return (m & 0xFF00FF00) | 0x90 | (m & 0x0F); }
// The note-off of a note key: status 0x80 on the same channel, velocity 0.
inline std::uint32_t noteOffOf(std::uint32_t m) { return (m & 0xFF007F0F) | 0x80; }

struct PositionState {
    ChannelState channels;
    NoteBook held;
};

class PlaybackBooks {
public:
    // `outputs[k]` plays logical port k (null: no output); `portIds` decide
    // which logical ports share one output. `failed` is told the code of a
    // failed send.
    PlaybackBooks(std::array<OutputConnection*, 4> outputs, std::array<int, 4> portIds,
                  std::function<void(int)> failed = {});

    // Moves a message of logical port k to the lowest port with the same
    // output identifier.
    std::uint32_t sharePort(std::uint32_t m) const;

    // One sequence event on loop pass `pass`: clicks, port sharing, live
    // overrides and repeated notes across passes.
    void dispatch(const Sequence& sequence, const Event& event, int pass);
    // The audible mask, shared notes, the send and the channel state.
    void send(std::uint32_t m, int track);

    // The channel state and held notes the score has reached at `tick`.
    PositionState stateAt(const Sequence& sequence, std::int64_t tick);
    // The same into `state`, reusing its storage.
    void stateInto(const Sequence& sequence, std::int64_t tick, PositionState& state);
    // Brings the outputs to `target`; incremental sends only differences.
    void resend(const ChannelState& target, bool incremental);
    // Live messages taken from the player; tagged ones become overrides.
    void applyLive(const Sequence& sequence, const LiveMap& live);
    // The channel state at the loop start (empty without a loop).
    void computeLoopStartState(const Sequence& sequence);

    void setOutputs(std::array<OutputConnection*, 4> connections) { outputs = connections; }

    bool isAudible(int track) const;
    void clearCheckpoints() { checkpoints.clear(); }
    // Sizes every table for a run, so that playing allocates nothing.
    void reserveTables();

    std::vector<bool> audible;  // per track; empty or short: audible
    bool metronome = true;      // the metronome switch
    int silencedPort = -1;
    bool error = false;
    bool useCheckpoints = true;

    NoteBook sounding;
    NoteBook held;
    SortedTable<NoteId, int> stamps;
    ChannelState channels;
    SortedTable<std::uint32_t, std::uint32_t> overrides;
    ChannelState loopStartState;
    // Working copies for walks that send while the books change.
    NoteBook soundingCopy;
    ChannelState channelsCopy;
    PositionState loopStartScratch;

    struct Checkpoint {
        std::size_t index = 0;
        ChannelState channels;
        NoteBook held;
    };
    std::map<std::int64_t, Checkpoint> checkpoints;

private:
    void record(std::uint32_t m);
    std::uint32_t override(const Event& event, std::uint32_t m) const;

    std::array<OutputConnection*, 4> outputs;
    std::array<int, 4> portIds;
    std::function<void(int)> failed;
};

// The state key of a message, or 0 for messages the channel state ignores.
std::uint32_t stateKey(std::uint32_t m);

}  // namespace tavlo::midi
