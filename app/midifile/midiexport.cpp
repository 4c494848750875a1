/*
 * Turns a score into a MIDI sequence and writes it to disk, adjusting the tracks in a fixed order
 * on the way. Velocities are changed in the score before rendering; the later steps edit the
 * sequence's own event list. Splitting adds sequence tracks and yields a map back to the score
 * tracks, which cleaning, drum mapping and track selection use to find their options. Selection
 * renumbers the tracks and makes that map stale, so it comes after the steps that read it.
 */
#include "midifile/midiexport.h"

#include "midifile/midiwriter.h"
#include "playback/render.h"

#include <QSaveFile>

#include <algorithm>
#include <map>
#include <tuple>

namespace tavlo::midiExport {

namespace {

// The status is the low byte of a message; the mask drops the bit that separates note-off (0x80)
// from note-on (0x90), so both match.
bool isNote(std::uint32_t message) { return (message & 0xE0) == 0x80; }

// The registered-parameter messages that set a bend range: kept by "Clean"
// so the bends it keeps sound at their depth.
bool isBendRangeController(std::uint32_t message)
{
    const int controller = int(message >> 8 & 0x7f);
    return controller == 101 || controller == 100 || controller == 6 || controller == 38;
}

}  // namespace

// Rewrites the notes in place, so it has to run before the score is rendered. Percussion tracks
// and tracks without an options entry are left alone.
void prepareGuitarVelocities(Score& score, const std::vector<TrackOptions>& options)
{
    const std::size_t count = std::min(score.tracks.size(), options.size());
    for (std::size_t i = 0; i < count; ++i) {
        Track& track = score.tracks[i];
        if (!options[i].guitar || track.isPercussion)
            continue;
        for (Bar& bar : track.bars)
            for (Beat& beat : bar.beats)
                for (Note& note : beat.notes) {
                    if (note.type != 1)
                        continue;
                    // This harmonic type is expressed by full velocity alone: the mark is cleared
                    // so that the renderer sees a plain note.
                    if (note.harmonicType == 4) {
                        note.velocity = 127;
                        note.harmonicType = 0;
                    } else {
                        note.velocity = note.palmMute ? 40 : 110;
                    }
                    note.ghost = false;
                }
    }
}

// Note-on and note-off get the same shift, so each release still matches its note. Events of no
// track, or of a track without options, are skipped.
void shiftGuitarOctave(std::vector<midi::Event>& events, const std::vector<TrackOptions>& options)
{
    for (midi::Event& event : events) {
        if (event.track < 0 || std::size_t(event.track) >= options.size() || !options[std::size_t(event.track)].guitar
            || !isNote(event.message))
            continue;
        const std::uint32_t key = event.message >> 8 & 0xff;
        // 115 is the highest key that can rise an octave, as 115 + 12 = 127; higher keys keep
        // their pitch.
        if (key <= 115)
            event.message = (event.message & ~0xff00u) | (key + 12) << 8;
    }
}

// Walks the events in order and moves those after a program change to a new sequence track. With
// one score track whose program changes from 24 to 30 at tick 960, the events from there on go to
// sequence track 1 and the returned map is {0, 0}.
std::vector<int> splitProgramChanges(midi::Sequence& sequence, const Score& score,
                                     const std::vector<TrackOptions>& options)
{
    const int trackCount = int(score.tracks.size());
    std::vector<int> trackMap(static_cast<std::size_t>(trackCount));
    for (int t = 0; t < trackCount; ++t)
        trackMap[std::size_t(t)] = t;

    struct State {
        int target = 0;
        int program = 0;
        int channel = 0;
        // For each sounding key, the sequence tracks its note-ons went to, latest last. The key is
        // made of the message's top byte, the channel and the pitch.
        std::map<std::tuple<int, int, int>, std::vector<int>> held;
    };
    std::vector<State> states(static_cast<std::size_t>(trackCount));
    for (int t = 0; t < trackCount; ++t) {
        const Track& track = score.tracks[std::size_t(t)];
        states[std::size_t(t)] = {t, track.instrument, track.isPercussion ? 9 : track.channel % 16, {}};
    }

    for (midi::Event& event : sequence.ownEvents) {
        const int t = event.track;
        if (t < 0 || t >= trackCount || std::size_t(t) >= options.size() || !options[std::size_t(t)].split)
            continue;
        State& state = states[std::size_t(t)];
        const int status = int(event.message & 0xff);
        const int channel = status & 0x0f;
        if ((status & 0xF0) == 0xC0 && channel == state.channel) {
            const int program = int(event.message >> 8 & 0x7f);
            // A change at tick 0 only sets the starting program, and a repeat of the current
            // program opens no track.
            if (event.tick > 0 && program != state.program) {
                state.target = int(sequence.trackNames.size());
                sequence.trackNames.push_back(score.tracks[std::size_t(t)].name + " (Program "
                                              + std::to_string(program + 1) + ")");
                trackMap.push_back(t);
            }
            state.program = program;
        }
        // Read after the switch above, so the program change itself becomes part of the new track.
        int target = state.target;
        if ((status & 0xE0) == 0x80) {
            const auto key = std::make_tuple(int(event.message >> 24 & 0xff), channel, int(event.message >> 8 & 0x7f));
            const bool noteOn = (status & 0xF0) == 0x90 && (event.message >> 16 & 0x7f) > 0;
            auto& stack = state.held[key];
            if (noteOn) {
                stack.push_back(target);
            } else if (!stack.empty()) {
                // A note held across the split is released on the track where it started;
                // otherwise it would hang there. A release with no held note stays on the current
                // track.
                target = stack.back();
                stack.pop_back();
            }
        }
        event.track = target;
    }
    return trackMap;
}

void cleanTracks(midi::Sequence& sequence, const std::vector<int>& trackMap, const std::vector<TrackOptions>& options)
{
    // Looks up the options through the map, so tracks made by the split follow the choice of their
    // score track. Notes and pitch bends stay, and so do events of no track.
    auto removed = [&](const midi::Event& event) {
        if (event.track < 0 || std::size_t(event.track) >= trackMap.size())
            return false;
        const int s = trackMap[std::size_t(event.track)];
        if (s < 0 || std::size_t(s) >= options.size() || !options[std::size_t(s)].clean)
            return false;
        const int kind = int(event.message & 0xF0);
        return kind == 0xC0 || (kind == 0xB0 && !isBendRangeController(event.message));
    };
    auto& events = sequence.ownEvents;
    events.erase(std::remove_if(events.begin(), events.end(), removed), events.end());
}

void keepSelectedTracks(midi::Sequence& sequence, const std::vector<int>& trackMap,
                        const std::vector<bool>& exportFlags)
{
    // New index per sequence track, -1 for dropped ones: with flags {true, false, true} and no
    // splits this becomes {0, -1, 1}. A track without a flag is dropped.
    std::vector<int> renumber(sequence.trackNames.size(), -1);
    std::vector<std::string> names;
    for (std::size_t i = 0; i < sequence.trackNames.size(); ++i) {
        const int s = i < trackMap.size() ? trackMap[i] : -1;
        if (s >= 0 && std::size_t(s) < exportFlags.size() && exportFlags[std::size_t(s)]) {
            renumber[i] = int(names.size());
            names.push_back(sequence.trackNames[i]);
        }
    }
    auto& events = sequence.ownEvents;
    // Compacts the list in place and keeps the event order; events with a negative track belong to
    // no track and pass through unchanged.
    std::size_t kept = 0;
    for (midi::Event& event : events) {
        if (event.track >= 0) {
            if (std::size_t(event.track) >= renumber.size() || renumber[std::size_t(event.track)] < 0)
                continue;
            event.track = renumber[std::size_t(event.track)];
        }
        events[kept++] = event;
    }
    events.resize(kept);
    sequence.trackNames = std::move(names);
}

void buildConductorMeta(midi::Sequence& sequence, const Score& score, bool includeMarkers)
{
    sequence.metaEvents.clear();
    if (score.tracks.empty() || score.tracks.front().bars.empty())
        return;
    const std::vector<Bar>& bars = score.tracks.front().bars;

    // A bar played several times has a segment for each pass, so its time signature and marker are
    // placed at performance time, not score time.
    std::vector<std::pair<std::int64_t, std::int64_t>> passes; // performance start, bar index
    for (const midi::TimelineSegment& segment : sequence.timeline.segments)
        passes.emplace_back(segment.performanceStart, segment.bar);
    // Without a timeline the bars are taken once each, in score order, counted from the score's
    // start.
    if (passes.empty())
        for (std::size_t b = 0; b < bars.size(); ++b)
            passes.emplace_back(bars[b].start - sequence.timeline.scoreStart, std::int64_t(b));

    int lastNumerator = -1;
    int lastDenominator = -1;
    for (const auto& [tick, index] : passes) {
        if (index < 0 || std::size_t(index) >= bars.size())
            continue;
        const Bar& bar = bars[std::size_t(index)];
        if (bar.numerator != lastNumerator || bar.denominator != lastDenominator) {
            // The MIDI time signature stores the denominator as a power of two: for 6/8 the loop
            // stops at k = 3, since 1 << 3 is 8.
            std::uint8_t k = 0;
            while (k < 7 && (1 << k) < bar.denominator)
                ++k;
            sequence.metaEvents.push_back({tick, 0x58, {std::uint8_t(bar.numerator & 0xff), k, 24, 8}});
            lastNumerator = bar.numerator;
            lastDenominator = bar.denominator;
        }
        if (includeMarkers && bar.hasMarker && !bar.marker.empty())
            sequence.metaEvents.push_back({tick, 0x06, std::vector<std::uint8_t>(bar.marker.begin(), bar.marker.end())});
    }

    auto& tempo = sequence.tempo;
    // Drops a tempo point that repeats the tempo just before it; a later return to an earlier
    // tempo is kept.
    tempo.erase(std::unique(tempo.begin(), tempo.end(),
                            [](const midi::TempoPoint& a, const midi::TempoPoint& b) { return a.bpm == b.bpm; }),
                tempo.end());
    // The stable sort leaves a time signature ahead of the marker of the same bar.
    std::stable_sort(sequence.metaEvents.begin(), sequence.metaEvents.end(),
                     [](const midi::MetaEvent& a, const midi::MetaEvent& b) { return a.tick < b.tick; });
}

// Changes the job's score, so callers who still need the original pass a copy.
midi::Sequence buildExportSequence(ExportJob& job)
{
    prepareGuitarVelocities(job.score, job.trackOptions);
    midi::Sequence sequence = midi::renderScore(job.score, false);
    // The renderer may hand over its events through a pointer; they are copied into the sequence's
    // own list, the one the steps below edit.
    if (sequence.events) {
        sequence.ownEvents = *sequence.events;
        sequence.events.reset();
    }
    shiftGuitarOctave(sequence.ownEvents, job.trackOptions);
    std::vector<int> trackMap = splitProgramChanges(sequence, job.score, job.trackOptions);
    cleanTracks(sequence, trackMap, job.trackOptions);
    if (job.drumMap)
        applyDrumMap(sequence, job.score, *job.drumMap, trackMap, job.splitUnmapped);
    keepSelectedTracks(sequence, trackMap, job.exportFlags);
    buildConductorMeta(sequence, job.score, job.includeMarkers);
    return sequence;
}

QString exportScore(const ExportJob& job)
{
    try {
        // The build step alters the score in its job, while this job is const.
        ExportJob copy = job;
        const midi::Sequence sequence = buildExportSequence(copy);
        QSaveFile file(job.path);
        // Without the fallback, opening fails if no temporary file can be made beside the target,
        // and an existing file is not overwritten halfway.
        file.setDirectWriteFallback(false);
        if (!file.open(QIODevice::WriteOnly))
            return file.errorString();
        writeMidiFile(sequence, file); // an exception drops the file uncommitted
        if (!file.commit())
            return file.errorString();
        return {};
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QStringLiteral("Could not export MIDI.");
    }
}

}  // namespace tavlo::midiExport
