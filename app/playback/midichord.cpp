// Chords played on a MIDI keyboard: the notes the input collected in one
// chord window become one beat of the bar under the cursor.

#include "playback/midichord.h"

#include "edit/editing.h"
#include "edit/template.h"
#include "model/defaults.h"
#include "model/reader.h"

#include <algorithm>
#include <set>

namespace tavlo::midi {

namespace {

using InputNote = MidiInput::Note;

// Rounds to the nearest of eight steps, 15, 31 and so on up to 127. A velocity of 22 gives 15, 23
// gives 31 and 80 gives 79; the clamp keeps values below 7 at the lowest step.
int quantisedVelocity(int velocity)
{
    const int k = std::clamp((velocity - 7) / 16, 0, 7);
    return 15 + 16 * k;
}

}  // namespace

// Builds the changed bar on a copy, in stages: remove repeated notes, give each note a string and
// fret, merge them into the beat, then measure the bar. Every failure returns before the result
// exists, so the score is never half edited. An empty result with an empty `rejection` means
// nothing to enter. Damaged records throw, which the caller has to catch.
std::optional<MidiChordBeat> midiChordBeat(const Score& score, const MidiInput::Chord& chord, int channelMode,
                                           const Json& duration, const ChordPlacer& place, QString& rejection)
{
    const std::vector<InputNote>& pending = chord.notes;
    const bool overflow = chord.overflow;
    const std::int64_t midiChordTick = chord.tick;
    const Cursor snapshot = chord.cursor;
    rejection.clear();
    auto reject = [&rejection](const QString& text) { rejection = text; };

    const Json& trackRecord = score.document.at("song").at("tracks").at(std::size_t(snapshot.track));
    const int stringCount = int(trackRecord.at("strings").size());
    const int fretCount = trackRecord.value("fretCount", 24);
    const int capo = trackRecord.value("offset", 0);
    const bool percussion = trackRecord.value("isPercussionTrack", false);
    const int maxNotes = std::min(stringCount, 16);
    // Frets are counted from the capo: 24 frets with the capo at 2 leave 0..22.
    const int maxFret = std::clamp(fretCount - capo, 0, 255);
    const int mode = std::clamp(channelMode, 0, 2);

    if (overflow) {
        reject(QStringLiteral("MIDI chord rejected: too many simultaneous note-on messages."));
        return std::nullopt;
    }
    if (stringCount < 1 || pending.empty())
        return std::nullopt;

    std::vector<InputNote> notes;
    for (InputNote note : pending) {
        note.key &= 127;
        note.velocity &= 127;
        note.channel &= 15;
        // In mode 2 the channel has no meaning, so an equal key is a repeat. In the other modes
        // the channel names a string, and the same key on two channels is two notes. The first one
        // stays, with its velocity.
        const bool repeat = std::any_of(notes.begin(), notes.end(), [&](const InputNote& seen) {
            return seen.key == note.key && (mode == 2 || seen.channel == note.channel);
        });
        if (!repeat)
            notes.push_back(note);
    }
    const int n = int(notes.size());
    if (n > maxNotes) {
        reject(QStringLiteral("MIDI chord rejected: %1 notes exceed %2 available strings.").arg(n).arg(maxNotes));
        return std::nullopt;
    }

    const int bar = snapshot.bar;
    Json before = trackRecord.at("measures").at(std::size_t(bar));
    Json working = before;
    Json& beats = working.at("voices").at(std::size_t(snapshot.voice)).at("beats");
    const int b = snapshot.beat;
    // An index equal to the beat count is allowed and means a new beat after the last one,
    // starting at the chord's tick.
    if (b < 0 || b > int(beats.size()))
        return std::nullopt;
    if (b == int(beats.size())) {
        Json fresh = editing::newBeat(duration);
        fresh["start"] = midiChordTick;
        beats.push_back(std::move(fresh));
    }
    Json& beat = beats.at(std::size_t(b));

    // Highest key first, with equal keys in the order played. `built` and `keys` are filled in
    // this order and must stay aligned by index.
    std::stable_sort(notes.begin(), notes.end(), [](const InputNote& a, const InputNote& c) { return a.key > c.key; });
    const Track& typed = score.tracks[std::size_t(snapshot.track)];
    auto openPitch = [&](int s) {
        int shift = std::max(typed.offset, 0);
        // The fifth string of a five-string banjo starts at the fifth fret, so a capo moves it
        // only by what lies beyond: offset 7 raises it by 2, offset 3 not at all.
        if (typed.isBanjo && typed.stringCount == 5 && s == 5)
            shift = typed.offset >= 5 ? typed.offset - 5 : 0;
        return typed.tuning.at(std::size_t(s - 1)) + shift;
    };
    std::set<int> taken;
    Json built = Json::array();
    std::vector<int> keys;
    for (const InputNote& note : notes) {
        // Mode 0 maps channel 0 to string 1. Mode 1 counts from the other end: on six strings
        // channel 0 is string 6 and channel 5 is string 1. Mode 2 starts at string 1 and settles
        // the string later.
        int string = mode == 0 ? note.channel + 1 : mode == 1 ? stringCount - note.channel : 1;
        // A channel with no string is skipped without a message; the rest of the chord goes on.
        if (mode != 2 && (string < 1 || string > stringCount))
            continue;
        if (percussion) {
            // A drum's string is only a place to write it, so a taken one moves the note to the
            // next higher number. If the last is taken too, the note is left out.
            while (taken.count(string) && string < stringCount)
                ++string;
            if (taken.count(string))
                continue;
        } else if (mode != 2 && taken.count(string)) {
            reject(QStringLiteral("MIDI chord rejected. Two notes use string %1. Use separate channels or automatic "
                                  "string assignment.")
                       .arg(string));
            return std::nullopt;
        }
        Json record = gp::parsedModelDefaults().at("Note");
        record["type"]["value"] = 1;
        record["string"] = string;
        // A drum note stores the key itself, other notes the fret. In mode 2 this fret belongs to
        // the provisional string 1 and is overwritten below.
        record["value"] = percussion ? note.key : note.key - openPitch(string);
        record["velocity"] = quantisedVelocity(note.velocity);
        built.push_back(std::move(record));
        keys.push_back(note.key);
        taken.insert(string);
    }
    if (built.empty())
        return std::nullopt;

    if (!percussion) {
        if (mode == 2) {
            std::vector<int> tuning;
            for (const Json& s : trackRecord.at("strings"))
                tuning.push_back(s.at("value").get<int>());
            // One entry more than there are strings, so that string numbers index it directly.
            // Automatic placing avoids the strings already used in the beat and so adds to it.
            std::vector<bool> occupied(std::size_t(stringCount + 1), false);
            for (const Json& existing : beat.at("notes")) {
                const int s = existing.at("string").get<int>();
                if (s >= 1 && s <= stringCount)
                    occupied[std::size_t(s)] = true;
            }
            std::vector<std::pair<int, int>> placed;
            if (!place(keys, tuning, capo, maxFret, occupied, placed, trackRecord.value("isBanjoTrack", false))) {
                reject(QStringLiteral("MIDI chord cannot fit these pitches onto distinct strings."));
                return std::nullopt;
            }
            // Entry i of `placed` answers key i, which is why the notes must not be reordered in
            // between.
            for (std::size_t i = 0; i < built.size(); ++i) {
                built[i]["string"] = placed.at(i).first;
                built[i]["value"] = placed.at(i).second;
            }
        } else {
            for (const Json& record : built) {
                const int fret = record.at("value").get<int>();
                // One fret out of range rejects the whole chord. Automatic placing does not come
                // here, as it is given the limit itself.
                if (fret < 0 || fret > maxFret) {
                    reject(QStringLiteral("MIDI note is outside the track's fret range."));
                    return std::nullopt;
                }
            }
        }
    }

    Json& target = beat["notes"];
    for (Json& record : built) {
        // A new note replaces the one on its string; notes on other strings stay. The limit is
        // therefore tested again after the merge.
        auto same = std::find_if(target.begin(), target.end(), [&](const Json& existing) {
            return existing.at("string") == record.at("string");
        });
        if (same != target.end())
            *same = std::move(record);
        else
            target.push_back(std::move(record));
    }
    if (int(target.size()) > maxNotes) {
        reject(QStringLiteral("MIDI chord rejected: the destination beat is full."));
        return std::nullopt;
    }
    // The sum below passes over beats with status 0, so this must be set before the bar is read.
    beat["status"]["value"] = 1;

    const Json& headers = score.document.at("song").at("measureHeaders");
    const Bar typedBar = Reader::measure(working, headers, stringCount, score.barCount);
    int count = 0;
    std::int64_t sum = 0;
    for (const Beat& typedBeat : typedBar.beats) {
        if (typedBeat.voice != snapshot.voice)
            continue;
        ++count;
        if (typedBeat.status != 0)
            sum += typedBeat.ticks;
    }
    // Moves on only from the voice's last beat in a full bar: with four beats of 960 in a bar of
    // 3840, beat index 3 qualifies and index 2 does not. A new bar is needed when that bar is also
    // the score's last.
    const bool nextBar = b + 1 >= count && sum >= typedBar.length;
    const bool newBar = nextBar && bar + 1 >= score.barCount;

    return MidiChordBeat{snapshot, std::move(before), std::move(working), nextBar, newBar};
}

}  // namespace tavlo::midi
