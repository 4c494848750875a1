/*
 * Builds short sound samples (device test tones, metronome clicks, scales, chords, single pitches,
 * instrument try-outs) and sends them to the preview player. The router turns a port, a device
 * name or a track's record into an output id, a sequence is generated, and most paths then end in
 * play(), which handles negative ids and exceptions in one place. Track settings are read straight
 * from the song's JSON through tolerant helpers, so missing or mistyped fields fall back to
 * defaults. editedBeat() differs: it plays nothing and returns a rendered beat with its tempo,
 * output and attack count.
 */
#include "playback/auditionplayer.h"

#include "model/reader.h"
#include "playback/auditions.h"
#include "score/playedbars.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace tavlo::midi {

namespace {

// A negative track index is raised to 0 before the cast, since it would otherwise wrap to a huge
// unsigned value; such an index therefore yields the first track's record.
const Json* trackRecordOf(const Score& score, int track)
{
    return songTrackRecord(score, std::size_t(std::max(track, 0)));
}

// Numbers are read as double and truncated toward zero, so 5.9 gives 5. A missing key, a
// non-number or a non-object gives the fallback.
int intOf(const Json& object, const char* key, int fallback)
{
    if (!object.is_object())
        return fallback;
    const auto it = object.find(key);
    return it != object.end() && it->is_number() ? int(it->get<double>()) : fallback;
}

// Only a JSON true counts; a number 1 or a string reads as false.
bool boolOf(const Json& object, const char* key)
{
    if (!object.is_object())
        return false;
    const auto it = object.find(key);
    return it != object.end() && it->is_boolean() && it->get<bool>();
}

// Returns a reference into the track, valid only as long as that track, or the static empty
// object, which lets callers read fields without a null check.
const Json& channelRecord(const Json& track)
{
    static const Json none = Json::object();
    if (!track.is_object())
        return none;
    const auto it = track.find("channel");
    return it != track.end() && it->is_object() ? *it : none;
}

// The track's MIDI channel 0..15 (a Guitar Pro 5 channel number names port and channel).
int midiChannelOf(const Json& track)
{
    // The second modulo keeps negative numbers in range: 25 gives 9, and -1 gives -1 + 16 = 15.
    return ((intOf(channelRecord(track), "channel", 0) % 16) + 16) % 16;
}

}  // namespace

AuditionPlayer::AuditionPlayer(Player& preview, const OutputRouter& router) : preview(preview), router(router) {}

// Returns whether the sequence was handed over. A negative output still stops the running preview,
// so callers that want it to keep sounding must test the id first.
bool AuditionPlayer::play(Sequence&& sequence, int outputId)
{
    try {
        if (outputId < 0) {
            preview.stop();
            return false;
        }
        preview.playOn(std::move(sequence), outputId, 0);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void AuditionPlayer::deviceSample(int id)
{
    try {
        preview.play(deviceSampleSequence(), {id, id, id, id}, 0, {0, 0, 0, 0}, false, {});
    } catch (const std::exception&) {
        // Nothing plays.
    }
}

// An unknown device leaves the current preview running, because play() is not reached with a
// negative id.
void AuditionPlayer::outputDevice(const QString& device)
{
    const int id = router.deviceId(device);
    if (id >= 0)
        play(deviceSampleSequence(), id);
}

void AuditionPlayer::metronomeClick(const Preferences& preferences, int key, int velocity)
{
    const int id = router.portOutput(preferences, preferences.metronomePort);
    if (id >= 0)
        play(metronomeClickSequence(key, velocity), id);
}

void AuditionPlayer::scale(const Preferences& preferences, const Score& score, int track,
                           const std::vector<int>& pitches)
{
    preview.stop();
    const Json* record = trackRecordOf(score, track);
    const Json chosen = record ? *record : Json::object();
    const bool percussion = boolOf(chosen, "isPercussionTrack");
    // A percussion track's scale is played on channel 0 with the default program, not on the
    // track's own channel and instrument.
    const int channel = percussion ? 0 : midiChannelOf(chosen);
    const int program = percussion ? 24 : intOf(channelRecord(chosen), "instrument", 24);
    play(scaleSequence(pitches, channel, program), router.trackOutput(preferences, chosen));
}

void AuditionPlayer::chord(const Preferences& preferences, const Json& track, const std::vector<int>& pitches)
{
    preview.stop();
    const Json& channel = channelRecord(track);
    // Channel 9, counted from 0, is the General MIDI drum channel, so percussion chords sound as
    // drums whatever channel the track stores.
    const int midiChannel = boolOf(track, "isPercussionTrack") ? 9 : midiChannelOf(track);
    play(chordSequence(pitches, midiChannel, intOf(channel, "instrument", 0), intOf(channel, "bank", 0),
                       intOf(channel, "volume", 100), intOf(channel, "balance", 64)),
         router.trackOutput(preferences, track));
}

void AuditionPlayer::pitches(const Preferences& preferences, const std::vector<int>& pitches, int port, int channel,
                             int program, int bank, bool twelveString)
{
    const int id = router.portOutput(preferences, port);
    // Checked before stopping, so a call with nothing to play does not cut off the current
    // preview.
    if (id < 0 || pitches.empty())
        return;
    preview.stop();
    play(pitchSequence(pitches, channel, program, bank, twelveString), id);
}

void AuditionPlayer::trackPitches(const Preferences& preferences, const Json& track, const std::vector<int>& pitches,
                                  int program, bool twelveString)
{
    trackPitches(preferences, track, pitches, program, intOf(channelRecord(track), "bank", 0), twelveString);
}

void AuditionPlayer::trackPitches(const Preferences& preferences, const Json& track, const std::vector<int>& pitches,
                                  int program, int bank, bool twelveString)
{
    // A negative program means no sample and leaves the current preview untouched.
    if (program < 0)
        return;
    preview.stop();
    play(pitchSequence(pitches, midiChannelOf(track), program, bank, twelveString),
         router.trackOutput(preferences, track));
}

void AuditionPlayer::instrument(const Preferences& preferences, const Json& track, int program, int bank)
{
    const bool percussion = boolOf(track, "isPercussionTrack");
    std::vector<int> openStrings;
    if (const auto strings = track.is_object() ? track.find("strings") : track.end();
        track.is_object() && strings != track.end() && strings->is_array())
        for (const Json& string : *strings)
            openStrings.push_back(std::clamp(intOf(string, "value", 0), 0, 127));
    trackPitches(preferences, track, instrumentSamplePitches(percussion, openStrings), program, bank,
                 !percussion && boolOf(track, "is12StringedGuitarTrack"));
}

// Renders the beat at the tick from the given measure, which may differ from the one stored in the
// score. Returns nothing when the track or bar index is out of range or the rendering holds no
// events.
std::optional<BeatPreview> AuditionPlayer::editedBeat(const Preferences& preferences, const Score& score,
                                                      const MixTimeline& mix, int trackIndex, int barIndex,
                                                      const Json& measure, std::int64_t tick) const
{
    if (trackIndex < 0 || size_t(trackIndex) >= score.tracks.size())
        return std::nullopt;
    const Track& track = score.tracks[size_t(trackIndex)];
    if (barIndex < 0 || size_t(barIndex) >= track.bars.size())
        return std::nullopt;
    const Json* record = trackRecordOf(score, trackIndex);
    const Json* stored = nullptr;
    if (record) {
        const auto measures = record->find("measures");
        if (measures != record->end() && measures->is_array() && size_t(barIndex) < measures->size())
            stored = &(*measures)[size_t(barIndex)];
    }
    Bar rebuilt;
    const Bar* bar = &track.bars[size_t(barIndex)];
    // The parsed bar is reused only if the stored measure is the same object or has equal content;
    // comparing addresses first avoids a deep comparison. Otherwise the bar is read afresh into
    // rebuilt, which must outlive the pointer to it.
    if (!stored || (stored != &measure && *stored != measure)) {
        rebuilt = Reader::measure(measure, score.document.at("song").at("measureHeaders"), track.stringCount,
                                  score.barCount);
        bar = &rebuilt;
    }

    // The mix in force at the tick.
    std::optional<MixTimeline> local;
    const MixTimeline* inForce = &mix;
    // A timeline with a different track count does not match this score, so one is built locally;
    // it is declared outside the block because inForce points to it until the end.
    if (inForce->tracks.size() != score.tracks.size()) {
        local.emplace(score);
        inForce = &*local;
    }
    const int tempo = int(std::clamp<long>(std::lround(inForce->tempo.valueAt(tick)), 1, 1000));
    // This is a copy, so writing the volume and balance in force at the tick leaves the score's
    // document unchanged.
    Json channel = record ? channelRecord(*record) : Json::object();
    int instrument = track.instrument;
    if (size_t(trackIndex) < inForce->tracks.size()) {
        const auto& curves = inForce->tracks[size_t(trackIndex)];
        instrument = int(std::lround(curves[0].valueAt(tick)));
        channel["volume"] = std::lround(curves[1].valueAt(tick));
        channel["balance"] = std::lround(curves[2].valueAt(tick));
    }
    const int bank = intOf(channel, "bank", 0);

    BeatPreview beat;
    beat.sequence = renderBeatPreview(track, *bar, int(tick), bank, tempo, channel, instrument);
    if (beat.sequence.eventList().empty())
        return std::nullopt;
    for (const Event& event : beat.sequence.eventList())
        beat.attacks += (event.message & 0xF0) == 0x90 && ((event.message >> 16) & 0x7F) > 0;
    beat.tempo = tempo;
    beat.output = record ? router.trackOutput(preferences, *record) : router.portOutput(preferences, 1);
    return beat;
}

}  // namespace tavlo::midi
