/*
 * Builds short sequences as plain values, either written event by event or rendered from one beat
 * of a score. The hand-written ones start from auditionBase, append through add and leave through
 * finish, which sorts the events and sets the end tick. The beat preview instead wraps its beat in
 * a one-track, one-bar score, runs the normal track renderer over it and then cuts the result to a
 * time window. Nothing is kept between calls. The order number given with an event ranks it among
 * events of the same tick, so a set-up message or a release can go ahead of a note-on.
 */
#include "playback/auditions.h"

#include "playback/render.h"

#include <algorithm>
#include <map>

namespace tavlo::midi {

namespace {

Sequence auditionBase()
{
    Sequence out;
    out.tempo = {TempoPoint{0, 120}};
    return out;
}

// Data bytes are cut to seven bits, so 128 becomes 0 and not an error; the status is passed on as
// it is. Callers that care about a range must test it before, as pitchSequence does.
void add(Sequence& out, std::int64_t tick, int status, int data1, int data2, int order)
{
    out.ownEvents.push_back(Event{tick, packMessage(status, data1 & 0x7F, data2 & 0x7F), order, -1, false});
}

Sequence finish(Sequence out, std::int64_t endTick)
{
    sortEvents(out.ownEvents);
    out.endTick = endTick;
    return out;
}

// The room a grace note before the beat needs in front of it.
int graceRoom(const Beat& beat, const Note& note)
{
    // A grace note on the beat takes its time from the beat itself, so nothing is needed in front.
    if (!note.hasGrace || note.graceOnBeat)
        return 0;
    if (beat.ticks <= 3)
        return 1;
    // At most half the beat: with 100 ticks the room is never over 50, however long the grace
    // note. The inner max keeps a grace duration of 0 from dividing by zero.
    return std::min(beat.ticks / 2, std::max(1, ticksPerWhole / std::max(1, note.graceDuration)));
}

}  // namespace

Sequence renderBeatPreview(const Track& track, const Bar& bar, int tick, int bank, int tempo, const Json& channel,
                           int instrument)
{
    tempo = std::clamp(tempo, 1, 1000);
    // One second in ticks: at tempo 120 the window is 1920 ticks, at the upper limit of 1000 it is
    // 16000.
    const std::int64_t window = std::int64_t(tempo) * 16;

    Bar played = bar;
    played.beats.clear();
    int leadIn = 0;
    for (const Beat& beat : bar.beats) {
        // The start must match exactly. Beats of several voices can pass, and they then sound
        // together.
        if (beat.start != tick || beat.status != BeatStatus::normal || beat.notes.empty())
            continue;
        Beat kept = beat;
        kept.start = 0;
        // The beat's own tempo and mix change are dropped, so the tempo and channel values handed
        // in are the ones the small score carries.
        kept.tempo = 0;
        kept.mixTableChange = nullptr;
        for (Note& note : kept.notes) {
            // The note a tie would continue is not in the one-beat bar, so the tie becomes an
            // ordinary struck note.
            if (note.type == NoteType::tie)
                note.type = 1;
            leadIn = std::max(leadIn, graceRoom(kept, note));
        }
        played.beats.push_back(std::move(kept));
    }
    if (played.beats.empty())
        return Sequence{};
    played.start = 0;
    // The bar gives up what the longest grace note needs, so that lead-in and bar together fill
    // the window: at tempo 120 a lead-in of 120 leaves 1800 of the 1920 ticks.
    played.length = int(std::max<std::int64_t>(1, window - leadIn));
    // The bar becomes the first and sole bar of its score, so its header index is 0 and repeats,
    // endings and jumps are removed; they would refer to bars that are not in it.
    played.headerIndex = 0;
    played.isRepeatOpen = false;
    played.repeatClose = -1;
    played.repeatAlternative = 0;
    played.direction.clear();
    played.fromDirection.clear();

    Score score;
    score.tempo = tempo;
    score.barCount = 1;
    Track copy = track;
    copy.name.clear();
    // Only -2 means the track's own instrument; -1 replaces it like any other value.
    if (instrument != -2)
        copy.instrument = instrument;
    copy.bars = {std::move(played)};
    score.tracks = {std::move(copy)};
    const auto valueOr = [&channel](const char* key, int fallback) {
        if (!channel.is_object())
            return fallback;
        const auto it = channel.find(key);
        return it != channel.end() && it->is_number() ? it->get<int>() : fallback;
    };
    // The document must describe the same single track as `score.tracks`. Volume and balance fall
    // back to 100 and 64 when the record lacks a number, while the effect channel comes from the
    // typed track and not from `channel`.
    score.document = {{"song",
                       {{"tracks",
                         Json::array({{{"channel",
                                        {{"bank", bank},
                                         {"volume", valueOr("volume", 100)},
                                         {"balance", valueOr("balance", 64)},
                                         {"effectChannel", track.effectChannel}}}}})}}}};

    Sequence out;
    renderTracks(out, score, false, nullptr);

    // Everything the window cuts is released at its end.
    std::vector<Event> kept;
    kept.reserve(out.ownEvents.size());
    // Strikes minus releases for each channel and key, over the events that are kept.
    std::map<std::pair<int, int>, int> sounding;
    for (const Event& event : out.eventList()) {
        // Events exactly at the window's end stay, so a release there still counts. A note-on at
        // that tick is dropped just below, since it would have no length.
        if (event.tick > window)
            continue;
        const int status = int(event.message & 0xFF);
        const int kind = status & 0xF0;
        const int key = int((event.message >> 8) & 0x7F);
        const int velocity = int((event.message >> 16) & 0x7F);
        const bool noteOn = kind == 0x90 && velocity > 0;
        if (noteOn && event.tick == window)
            continue;
        if (noteOn)
            ++sounding[{status & 0x0F, key}];
        else if (kind == 0x80 || kind == 0x90)
            --sounding[{status & 0x0F, key}];
        kept.push_back(event);
    }
    // A note struck at 0 with its release at 2400 loses that release in a window of 1920; it gets
    // a new one at 1920 here. One release is added per key, even when the count is above one.
    for (const auto& [place, count] : sounding)
        if (count > 0)
            kept.push_back(Event{window, packMessage(0x80 | place.first, place.second, 0), 2, -1, false});
    sortEvents(kept);
    out.events.reset();
    out.ownEvents = std::move(kept);
    std::int64_t latest = 0;
    for (const Event& event : out.ownEvents)
        latest = std::max(latest, event.tick);
    // A beat that falls silent early ends the sequence early; the end lies at the last kept event,
    // not at the window.
    out.endTick = out.ownEvents.empty() ? 0 : std::min(latest, window);
    out.tailMs = 0;
    return out;
}

Sequence deviceSampleSequence()
{
    Sequence out = auditionBase();
    add(out, 0, 0xC0, 24, 0, 0);
    add(out, 0, 0x90, 64, 0x5F, 1);
    add(out, 960, 0x80, 64, 0, 2);
    return finish(std::move(out), 960);
}

Sequence metronomeClickSequence(int key, int velocity)
{
    Sequence out = auditionBase();
    // Status 0x99 is a note-on on channel 10, counted from 0 as 9. A velocity of 0 makes it a
    // release, so the click is silent.
    add(out, 0, 0x99, key, velocity, 0);
    add(out, 240, 0x89, key, 0, 1);
    return finish(std::move(out), 240);
}

Sequence scaleSequence(const std::vector<int>& pitches, int channel, int program)
{
    Sequence out = auditionBase();
    channel &= 0x0F;
    add(out, 0, 0xC0 | channel, program, 0, 0);
    for (std::size_t k = 0; k < pitches.size(); ++k) {
        const std::int64_t at = 480 * std::int64_t(k);
        add(out, at, 0x90 | channel, pitches[k], 0x5F, int(2 * k + 1));
        // The release falls on the tick where the next note starts. Its order is lower (2 against
        // 3 for the first pair), so a repeated pitch is released before it is struck again.
        add(out, at + 480, 0x80 | channel, pitches[k], 0, int(2 * k + 2));
    }
    return finish(std::move(out), pitches.empty() ? 480 : 480 * std::int64_t(pitches.size()));
}

Sequence chordSequence(const std::vector<int>& pitches, int channel, int instrument, int bank, int volume,
                       int balance)
{
    Sequence out = auditionBase();
    channel &= 0x0F;
    // This has to run before other events are added: the loop below resets every event present,
    // taking volume and balance out of the mixer's control so that the chord keeps the values
    // given.
    setupEffectChannel(out, channel, instrument, bank, volume, balance);
    for (Event& event : out.ownEvents) {
        event.mixerControlled = false;
        event.order = 0;
    }
    add(out, 0, 0xB0 | channel, 11, 127, 1);
    // Pitch wheel at its centre (0 low, 64 high), so a bend left on the channel does not detune
    // the chord.
    add(out, 0, 0xE0 | channel, 0, 64, 1);
    for (int pitch : pitches) {
        add(out, 0, 0x90 | channel, pitch, 0x5F, 3);
        add(out, 960, 0x80 | channel, pitch, 0, 2);
    }
    out.tailMs = 180;
    return finish(std::move(out), 960);
}

Sequence pitchSequence(const std::vector<int>& pitches, int channel, int program, int bank, bool twelveString)
{
    Sequence out = auditionBase();
    channel &= 0x0F;
    // The bank select goes ahead of the program change, because a bank takes effect with the next
    // program change.
    add(out, 0, 0xB0 | channel, 0, bank, 0);
    add(out, 0, 0xC0 | channel, program, 0, 1);
    int order = 2;
    for (std::size_t k = 0; k < pitches.size(); ++k) {
        const int pitch = pitches[k];
        if (pitch < 0 || pitch > 127)
            continue;
        // The time comes from the index, not from the notes played: in {60, -1, 64} the last pitch
        // still starts at 960.
        const std::int64_t at = 480 * std::int64_t(k);
        const auto note = [&](int key) {
            add(out, at, 0x90 | channel, key, 0x5F, order++);
            add(out, at + 384, 0x80 | channel, key, 0, order++);
        };
        note(pitch);
        // The octave shares start and release with its note. Pitch 115 is the highest that gets
        // one; above it the note sounds alone.
        if (twelveString && pitch + 12 <= 127)
            note(pitch + 12);
    }
    return finish(std::move(out), pitches.empty() ? 384 : 480 * std::int64_t(pitches.size()));
}

std::vector<int> instrumentSamplePitches(bool percussion, const std::vector<int>& openStrings)
{
    if (percussion)
        return {36, 38, 42};
    return openStrings.empty() ? std::vector<int>{60, 64, 67} : openStrings;
}

}  // namespace tavlo::midi
