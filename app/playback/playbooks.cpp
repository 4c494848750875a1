/*
 * Decides what each score message does on its way to an output and remembers the result. dispatch
 * filters one sequence event by metronome switch, shared port, live override and loop pass, then
 * hands it to send, which merges notes that several tracks share and records in `channels` what an
 * output accepted. stateInto walks the same events without sending, and resend then closes the gap
 * between that target and `channels`. Checkpoints shorten those walks and must be cleared whenever
 * the events, the overrides or the metronome switch change. Nothing here locks, so one thread at a
 * time may use the object.
 */
#include "playback/playbooks.h"

#include <algorithm>

namespace tavlo::midi {

namespace {

bool isControl(std::uint32_t m) { return (m & 0xF0) == 0xB0; }
bool isProgram(std::uint32_t m) { return (m & 0xF0) == 0xC0; }
bool isBend(std::uint32_t m) { return (m & 0xF0) == 0xE0; }
bool isCentred(std::uint32_t m) { return data1Of(m) == 0 && data2Of(m) == 64; }
// The 14-bit centre of a bend is 8192 = 64 * 128 + 0, hence first data byte 0 and second 64.
std::uint32_t centreOf(std::uint32_t m) { return (m & 0xFF00000F) | 0xE0 | 64u << 16; }
std::uint32_t control(std::uint32_t like, int controller, int value)
{
    return (like & 0xFF00000F) | 0xB0 | std::uint32_t(controller) << 8 | std::uint32_t(value) << 16;
}
// Port and channel of a control change key with another controller.
std::uint32_t controlKey(std::uint32_t like, int controller)
{
    return (like & 0xFF00000F) | 0xB0 | std::uint32_t(controller) << 8;
}

bool soundsElsewhere(const NoteBook& sounding, int track, std::uint32_t key)
{
    for (const auto& [id, m] : sounding)
        if (id.second == key && id.first != track)
            return true;
    return false;
}

}  // namespace

// The key drops the value, so a later message replaces an earlier one of its kind: 0x015A07B2
// (controller 7 at 90) gets key 0x010007B2. Programs and bends keep one entry per port and
// channel. A real key has a status byte, so 0 can mean none.
std::uint32_t stateKey(std::uint32_t m)
{
    if (isNoteOn(m) || isControl(m))
        return m & 0xFF007FFF;
    if (isProgram(m) || isBend(m))
        return m & 0xFF0000FF;
    return 0;
}

PlaybackBooks::PlaybackBooks(std::array<OutputConnection*, 4> outputs, std::array<int, 4> portIds,
                             std::function<void(int)> failed)
    : outputs(outputs), portIds(portIds), failed(std::move(failed))
{
}

std::uint32_t PlaybackBooks::sharePort(std::uint32_t m) const
{
    const int k = portOf(m);
    if (k < 1 || k > 3)
        return m;
    // With portIds {5, 7, 5, 5}, ports 2 and 3 move to 0 and port 1 stays. Sharing a message twice
    // changes nothing, so send may repeat it.
    for (int j = 0; j < k; ++j)
        if (portIds[size_t(j)] == portIds[size_t(k)])
            return (m & 0x00FFFFFF) | std::uint32_t(j) << 24;
    return m;
}

bool PlaybackBooks::isAudible(int track) const
{
    return track < 0 || size_t(track) >= audible.size() || audible[size_t(track)];
}

std::uint32_t PlaybackBooks::override(const Event& event, std::uint32_t m) const
{
    if (!event.mixerControlled)
        return m;
    // The lookup ignores the value byte, so an override of controller 7 replaces whatever value
    // the score gives it. `m` must already be on its shared port, as applyLive stores the keys
    // that way.
    auto it = overrides.find(m & 0xFF00FFFF);
    return it == overrides.end() ? m : it->second;
}

void PlaybackBooks::record(std::uint32_t m)
{
    if (isNoteOff(m)) {
        // noteKey turns the note-off into status 0x90, which is the key its note-on was stored
        // under.
        channels.erase(noteKey(m) & 0xFF007FFF);
        return;
    }
    if (const std::uint32_t key = stateKey(m))
        channels[key] = m;
}

void PlaybackBooks::dispatch(const Sequence& sequence, const Event& event, int pass)
{
    if (event.track == -2 && !metronome)
        return;
    const std::uint32_t m = override(event, sharePort(event.message));
    const NoteId id{event.track, noteKey(m)};
    if (isNoteOn(m)) {
        auto stamp = stamps.find(id);
        // A note still sounding from an earlier pass is ended first, so that the repeat is struck
        // anew.
        if (stamp != stamps.end() && stamp->second < pass && sounding.count(id))
            send(noteOffOf(m), event.track);
        stamps[id] = pass;
        held[id] = m;
        send(m, event.track);
        return;
    }
    if (isNoteOff(m)) {
        auto stamp = stamps.find(id);
        // The note was already restarted for a later pass; this late note-off of the old pass
        // would cut the new note short.
        if (stamp != stamps.end() && stamp->second > pass)
            return;
        if (stamp != stamps.end())
            stamps.erase(stamp);
        held.erase(id);
        send(m, event.track);
        return;
    }
    // On a repeated pass the loop-start state has already been sent. Repeating equal values is
    // needless, and controller 121 (reset all controllers) would wipe that state.
    if (sequence.loop && pass > 0 && event.tick == sequence.loopStart && (isControl(m) || isProgram(m))) {
        if (isControl(m) && data1Of(m) == 121)
            return;
        auto it = channels.find(stateKey(m));
        if (it != channels.end() && it->second == m)
            return;
    }
    send(m, event.track);
}

void PlaybackBooks::send(std::uint32_t m, int track)
{
    m = sharePort(m);
    const int port = portOf(m);
    if (port > 3 || port == silencedPort)
        return;
    if (isNoteOn(m)) {
        // A muted note-on never enters `sounding`, so its note-off is dropped below as well.
        // dispatch has still put it in `held`, from where it can be started when the track becomes
        // audible.
        if (track >= 0 && !isAudible(track))
            return;
        const std::uint32_t key = noteKey(m);
        // When tracks 0 and 2 hold the same key on one channel, the first note-on and the last
        // note-off reach the output; otherwise one track would silence the other.
        const bool already = soundsElsewhere(sounding, track, key);
        sounding[{track, key}] = m;
        if (already)
            return;
    } else if (isNoteOff(m)) {
        const std::uint32_t key = noteKey(m);
        if (!sounding.erase({track, key}))
            return;
        if (soundsElsewhere(sounding, track, key))
            return;
    }
    OutputConnection* out = outputs[size_t(port)];
    if (!out)
        return;
    const int result = out->send(m & 0xFFFFFF);
    // A refused message is not recorded, so `channels` describes what the output really received.
    if (result != 0) {
        error = true;
        if (failed)
            failed(result);
        return;
    }
    record(m);
}

void PlaybackBooks::reserveTables()
{
    // Notes sounding at once and the channel state of four ports stay far
    // below these; a table that outgrows one still works, it grows.
    constexpr std::size_t notes = 4096;
    constexpr std::size_t states = 4096;
    for (NoteBook* book : {&sounding, &held, &soundingCopy, &loopStartScratch.held})
        book->reserve(notes);
    stamps.reserve(notes);
    for (ChannelState* state : {&channels, &loopStartState, &channelsCopy, &loopStartScratch.channels})
        state->reserve(states);
    overrides.reserve(1024);
}

PositionState PlaybackBooks::stateAt(const Sequence& sequence, std::int64_t tick)
{
    PositionState state;
    stateInto(sequence, tick, state);
    return state;
}

void PlaybackBooks::stateInto(const Sequence& sequence, std::int64_t tick, PositionState& state)
{
    const std::vector<Event>& events = sequence.eventList();
    state.channels.clear();
    state.held.clear();
    std::size_t i = 0;
    if (useCheckpoints) {
        // Stepping back from upper_bound finds the last checkpoint at or before `tick`.
        auto cp = checkpoints.upper_bound(tick);
        if (cp != checkpoints.begin()) {
            --cp;
            i = cp->second.index;
            state.channels = cp->second.channels;
            state.held = cp->second.held;
        }
    }
    const std::size_t interval = std::max<std::size_t>(2048, events.size() / 128 + 1);
    std::size_t nextCheckpoint = i + interval;
    for (; i < events.size() && events[i].tick <= tick; ++i) {
        const Event& e = events[i];
        // Checkpoints lie at the first event of a tick, where all earlier events count in full. In
        // the middle of a tick the saved state would depend on the position this walk was asked
        // for.
        if (useCheckpoints && i >= nextCheckpoint && i > 0 && e.tick != events[i - 1].tick) {
            if (!checkpoints.count(e.tick))
                checkpoints.emplace(e.tick, Checkpoint{i, state.channels, state.held});
            nextCheckpoint = i + interval;
        }
        if (e.track == -2 && !metronome)
            continue;
        const std::uint32_t m = override(e, sharePort(e.message));
        if (isNoteOff(m)) {
            state.held.erase({e.track, noteKey(m)});
        } else if (isNoteOn(m)) {
            // Note-ons, controllers and programs at `tick` itself are left out, because playing
            // from there still dispatches them. Note-offs and bends at `tick` already count.
            if (e.tick < tick)
                state.held[{e.track, noteKey(m)}] = m;
        } else if (e.tick < tick || isBend(m)) {
            if (const std::uint32_t key = stateKey(m))
                state.channels[key] = m;
        }
    }
}

void PlaybackBooks::resend(const ChannelState& target, bool incremental)
{
    channelsCopy = channels;
    // A bend the target does not mention would otherwise stay in force. The walk uses a copy
    // because send changes `channels`.
    for (const auto& [key, m] : channelsCopy)
        if (isBend(m) && !isCentred(m) && !target.count(key))
            send(centreOf(m), -1);
    // Resets go first, since they would undo the controllers sent after them.
    if (!incremental)
        for (const auto& [key, m] : target)
            if (isControl(m) && data1Of(m) == 121)
                send(m, -1);
    auto holds = [&](std::uint32_t m) {
        auto it = channels.find(stateKey(m));
        return it != channels.end() && it->second == m;
    };
    for (const auto& [key, m] : target) {
        if (isBend(m))
            continue;
        if (isControl(m)) {
            const int controller = data1Of(m);
            if (controller == 121)
                continue;
            // Data entry acts on the selected registered parameter, so 101 and 100 select number 0
            // (bend range) first; 127 in both deselects it afterwards, so that stray data entry
            // changes nothing.
            if (controller == 6) {
                if (incremental && holds(m))
                    continue;
                send(control(m, 101, 0), -1);
                send(control(m, 100, 0), -1);
                send(m, -1);
                auto fine = target.find(controlKey(m, 38));
                if (fine != target.end())
                    send(fine->second, -1);
                send(control(m, 101, 127), -1);
                send(control(m, 100, 127), -1);
                continue;
            }
            if ((controller == 38 || controller == 100 || controller == 101) && target.count(controlKey(m, 6)))
                continue;
        }
        if (incremental && holds(m))
            continue;
        send(m, -1);
    }
    // Bends go last, once their range is set and no reset can centre them again.
    for (const auto& [key, m] : target)
        if (isBend(m) && !(incremental && holds(m)))
            send(m, -1);
}

void PlaybackBooks::applyLive(const Sequence& sequence, const LiveMap& live)
{
    bool tagged = false;
    for (const auto& [liveKey, entry] : live) {
        const std::uint32_t m = sharePort(entry.message);
        const std::uint32_t key = m & 0xFF00FFFF;
        if (entry.tag != 0) {
            overrides[key] = m;
            tagged = true;
        }
        auto it = channels.find(stateKey(m));
        if (stateKey(m) && it != channels.end() && it->second == m)
            continue;
        send(m, -1);
    }
    // Overrides change what stateInto computes, so saved checkpoints and the loop-start state are
    // out of date.
    if (tagged) {
        clearCheckpoints();
        computeLoopStartState(sequence);
    }
}

void PlaybackBooks::computeLoopStartState(const Sequence& sequence)
{
    if (!sequence.loop) {
        loopStartState.clear();
        return;
    }
    stateInto(sequence, sequence.loopStart, loopStartScratch);
    loopStartState = loopStartScratch.channels;
}

}  // namespace tavlo::midi
