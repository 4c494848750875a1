// Sounds on the preview player: the beat under the cursor after an edit (also
// what the effect dialogs' preview plays) and the auditions of the dialogs. None of them
// throws: a failure plays nothing and the edit or the dialog goes on.

#include "mainwindow/mainwindow.h"

#include "model/reader.h"
#include "playback/auditions.h"
#include "playback/render.h"
#include "view/scorepage.h"

#include <QAbstractButton>
#include <QComboBox>

#include <algorithm>
#include <cmath>

using tavlo::Json;

namespace {

// A negative index is looked up as track 0. The returned pointer can be null, and both callers
// here test it before reading from it.
const Json* trackRecordOf(const tavlo::Score& score, int track)
{
    return tavlo::midi::songTrackRecord(score, std::size_t(std::max(track, 0)));
}

// Reads the number as a double and truncates toward zero, so 2.9 gives 2. A missing key, a value
// that is not a number or an object that is not a JSON object gives the fallback.
int intOf(const Json& object, const char* key, int fallback)
{
    if (!object.is_object())
        return fallback;
    const auto it = object.find(key);
    return it != object.end() && it->is_number() ? int(it->get<double>()) : fallback;
}

// Only a JSON true counts. A number 1 or the string "true" reads as false, as does a missing key.
bool boolOf(const Json& object, const char* key)
{
    if (!object.is_object())
        return false;
    const auto it = object.find(key);
    return it != object.end() && it->is_boolean() && it->get<bool>();
}

// The result is a reference into track, so track must outlive it. The empty object is static so
// that the fallback can be returned by reference too.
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
    // The second addition and modulo keep a negative number in range: 25 gives 9, 16 gives 0 and
    // -1 gives 15 rather than -1.
    return ((intOf(channelRecord(track), "channel", 0) % 16) + 16) % 16;
}

std::vector<int> toVector(const QList<int>& pitches)
{
    return std::vector<int>(pitches.begin(), pitches.end());
}

}  // namespace

bool MainWindow::playOnPreview(tavlo::midi::Sequence&& sequence, int outputId)
{
    return transport.playOnPreview(std::move(sequence), outputId);
}

// Renders the one beat at tick from the given measure, which may differ from the measure the score
// holds, with the instrument, volume, balance and tempo that apply at that tick.
void MainWindow::previewEditedBar(const Json& measure, std::int64_t tick)
{
    if (transport.playing || transport.playbackPlayer.isSounding() || !preferences.previewNotes || !session.score)
        return;
    try {
        const Selection cursor = cursorSelection();
        if (cursor.track < 0 || size_t(cursor.track) >= session.score->tracks.size())
            return;
        const tavlo::Track& track = session.score->tracks[size_t(cursor.track)];
        if (cursor.bar < 0 || size_t(cursor.bar) >= track.bars.size())
            return;
        // The JSON record supplies the stored measure and the channel settings, while the typed
        // track supplies the bars. The record may be missing, so stored can stay null.
        const Json* record = trackRecordOf(*session.score, cursor.track);
        const Json* stored = nullptr;
        if (record) {
            const auto measures = record->find("measures");
            if (measures != record->end() && measures->is_array() && size_t(cursor.bar) < measures->size())
                stored = &(*measures)[size_t(cursor.bar)];
        }
        tavlo::Bar rebuilt;
        const tavlo::Bar* bar = &track.bars[size_t(cursor.bar)];
        // The score's typed bar is reused when the measure is the stored one. The address is
        // compared first, which saves the deep JSON comparison in that case. A measure that
        // differs is read into rebuilt, declared outside this block because bar keeps pointing to
        // it.
        if (!stored || (stored != &measure && *stored != measure)) {
            rebuilt = tavlo::Reader::measure(measure, session.score->document.at("song").at("measureHeaders"),
                                             track.stringCount, session.score->barCount);
            bar = &rebuilt;
        }

        // The mix in force at the tick.
        std::optional<tavlo::MixTimeline> local;
        // The page's timeline is used only while its track count matches the score's. Otherwise a
        // fresh one is built, and the optional keeps it alive for as long as mix points to it.
        const tavlo::MixTimeline* mix = &scorePage->mixTimeline;
        if (mix->tracks.size() != session.score->tracks.size()) {
            local.emplace(*session.score);
            mix = &*local;
        }
        // The clamp keeps the tempo at 1 or more, so a curve value of 0.4, which rounds to 0,
        // still renders at 1.
        const int tempo = int(std::clamp<long>(std::lround(mix->tempo.valueAt(tick)), 1, 1000));
        // This is a copy, so writing the volume and balance below does not change the document.
        Json channel = record ? channelRecord(*record) : Json::object();
        int instrument = track.instrument;
        if (size_t(cursor.track) < mix->tracks.size()) {
            const auto& curves = mix->tracks[size_t(cursor.track)];
            // The curves are read by position: 0 is the instrument, 1 the volume and 2 the
            // balance. They replace the track's fixed values, while the bank still comes from the
            // record.
            instrument = int(std::lround(curves[0].valueAt(tick)));
            channel["volume"] = std::lround(curves[1].valueAt(tick));
            channel["balance"] = std::lround(curves[2].valueAt(tick));
        }
        const int bank = intOf(channel, "bank", 0);

        tavlo::midi::Sequence sequence =
            tavlo::midi::renderBeatPreview(track, *bar, int(tick), bank, tempo, channel, instrument);
        if (sequence.eventList().empty())
            return;
        // A note-on counts only with a velocity above zero, because MIDI treats velocity 0 as a
        // note-off. The status is the low byte and the velocity starts at bit 16: 0x643C90 has
        // status 0x90 and velocity 100 and counts, 0x003C90 does not.
        int attacks = 0;
        for (const tavlo::midi::Event& event : sequence.eventList())
            attacks += (event.message & 0xF0) == 0x90 && ((event.message >> 16) & 0x7F) > 0;
        // The count rises for a rendered beat even when no output is found below, but not for an
        // empty one, which has already returned.
        scorePage->setProperty("PreviewCount", scorePage->property("PreviewCount").toInt() + 1);
        scorePage->setProperty("PreviewBpm", tempo);
        scorePage->setProperty("PreviewAttacks", attacks);
        scorePage->setProperty("PreviewTicks", qlonglong(sequence.endTick));
        const int output = record ? outputForTrack(*record) : outputDeviceId(portDeviceName(1));
        if (output >= 0)
            playOnPreview(std::move(sequence), output);
    } catch (const std::exception&) {
        // The edit stands; it is only not heard.
    }
}

void MainWindow::auditionOutputDevice(const QString& device)
{
    if (playbackActive().playing)
        return;
    const int id = outputDeviceId(device);
    if (id >= 0)
        playOnPreview(tavlo::midi::deviceSampleSequence(), id);
}

// Key and velocity come from the caller, but the port is read from the stored preferences.
void MainWindow::auditionMetronomeClick(int key, int velocity)
{
    if (playbackActive().playing)
        return;
    const int id = outputDeviceId(portDeviceName(preferences.metronomePort));
    if (id >= 0)
        playOnPreview(tavlo::midi::metronomeClickSequence(key, velocity), id);
}

void MainWindow::auditionScale(const QList<int>& pitches)
{
    if (!session.score || !outputCombo || outputCombo->currentIndex() < 0)
        return;
    transport.previewPlayer.stop();
    const Json* record = trackRecordOf(*session.score, scorePage->currentTrack);
    const Json track = record ? *record : Json::object();
    const bool percussion = boolOf(track, "isPercussionTrack");
    // Percussion is moved to channel 0 with a melodic program, because General MIDI channel 9
    // would play the scale as drum sounds.
    const int channel = percussion ? 0 : midiChannelOf(track);
    const int program = percussion ? 24 : intOf(channelRecord(track), "instrument", 24);
    playOnPreview(tavlo::midi::scaleSequence(toVector(pitches), channel, program), outputForTrack(track));
}

void MainWindow::auditionChord(const Json& track, const std::vector<int>& pitches)
{
    transport.previewPlayer.stop();
    const Json& channel = channelRecord(track);
    // Unlike the scale audition, a percussion track stays on channel 9, counted from 0, the
    // General MIDI drum channel.
    const int midiChannel = boolOf(track, "isPercussionTrack") ? 9 : midiChannelOf(track);
    playOnPreview(tavlo::midi::chordSequence(pitches, midiChannel, intOf(channel, "instrument", 0),
                                             intOf(channel, "bank", 0), intOf(channel, "volume", 100),
                                             intOf(channel, "balance", 64)),
                  outputForTrack(track));
}

void MainWindow::auditionPitches(const QList<int>& pitches, int port, int channel, int program, int bank,
                                 bool twelveString)
{
    const int id = outputDeviceId(portDeviceName(port));
    // Both tests come before the stop, so a request that cannot be played leaves a running
    // audition alone.
    if (id < 0 || pitches.isEmpty())
        return;
    transport.previewPlayer.stop();
    playOnPreview(tavlo::midi::pitchSequence(toVector(pitches), channel, program, bank, twelveString), id);
}

void MainWindow::auditionTrackPitches(const Json& track, const QList<int>& pitches, int program, const QWidget* dialog)
{
    if (program < 0 || !outputCombo || outputCombo->currentIndex() < 0)
        return;
    transport.previewPlayer.stop();
    // The twelve-string choice is read from the dialog's button, not from the track, so it follows
    // what the dialog shows now. Without a dialog or such a button it is false.
    const auto* box =
        dialog ? dialog->findChild<QAbstractButton*>(QStringLiteral("TrackOption_is12StringedGuitarTrack")) : nullptr;
    const bool twelveString = box && box->isChecked();
    playOnPreview(tavlo::midi::pitchSequence(toVector(pitches), midiChannelOf(track), program,
                                             intOf(channelRecord(track), "bank", 0), twelveString),
                  outputForTrack(track));
}

void MainWindow::auditionTrackPropertiesPitches(const Json& track, const QList<int>& pitches, int program, int bank,
                                                bool twelveString)
{
    if (program < 0 || !outputCombo || outputCombo->currentIndex() < 0)
        return;
    transport.previewPlayer.stop();
    playOnPreview(tavlo::midi::pitchSequence(toVector(pitches), midiChannelOf(track), program, bank, twelveString),
                  outputForTrack(track));
}

void MainWindow::auditionInstrument(const Json& track, int program, int bank)
{
    const bool percussion = boolOf(track, "isPercussionTrack");
    std::vector<int> openStrings;
    if (const auto strings = track.is_object() ? track.find("strings") : track.end();
        track.is_object() && strings != track.end() && strings->is_array())
        for (const Json& string : *strings)
            openStrings.push_back(std::clamp(intOf(string, "value", 0), 0, 127));
    // The open strings were clamped to 0..127 above, with 0 for a string that has no value. The
    // list is empty when the track has no strings array, and the choice of pitches is left to
    // instrumentSamplePitches.
    const std::vector<int> pitches = tavlo::midi::instrumentSamplePitches(percussion, openStrings);
    auditionTrackPropertiesPitches(track, QList<int>(pitches.begin(), pitches.end()), program, bank,
                                   !percussion && boolOf(track, "is12StringedGuitarTrack"));
}
