// Chords played on a MIDI keyboard: the notes the input poll collected in
// one chord window become one beat under the edit cursor.

#include "edit/editing.h"
#include "edit/template.h"
#include "edit/undostack.h"
#include "mainwindow/mainwindow.h"
#include "model/defaults.h"
#include "model/reader.h"
#include "pianoroll/pianorollview.h"
#include "theory/fingering.h"
#include "view/scorepage.h"

#include <QApplication>
#include <QStatusBar>
#include <QTimer>

#include <algorithm>
#include <exception>
#include <memory>
#include <set>

using tavlo::Json;
using InputNote = tavlo::midi::MidiInput::Note;

namespace {

// Rounds down to one of eight levels from 15 to 127 in steps of 16. A velocity of 100 gives (100 -
// 7) / 16 = 5 and so 95; anything up to 22 gives 15.
int quantisedVelocity(int velocity)
{
    const int k = std::clamp((velocity - 7) / 16, 0, 7);
    return 15 + 16 * k;
}

}  // namespace

// The JSON lookups in flushMidiInput throw on a record without an expected field. Both handlers
// turn that into a status message, so no exception leaves this method.
void MainWindow::acceptMidiInput()
{
    try {
        flushMidiInput();
    } catch (const std::exception& error) {
        statusBar()->showMessage(QStringLiteral("MIDI input rejected: ") + QString::fromUtf8(error.what()), 6000);
    } catch (...) {
        statusBar()->showMessage(QStringLiteral("MIDI input rejected: invalid chord."), 6000);
    }
}

// Writes the chord into a copy of the measure and commits that copy only after the last check, so
// a rejected chord leaves the score unchanged.
void MainWindow::flushMidiInput()
{
    tavlo::midi::MidiInput::Chord chord = midiInput.takeChord();
    const std::vector<InputNote> pending = std::move(chord.notes);
    const bool overflow = chord.overflow;
    const std::int64_t midiChordTick = chord.tick;
    if (!session.score || session.loading || session.saving || playbackActive().blocked || QApplication::activeModalWidget())
        return;
    const Selection snapshot = chord.cursor;
    const int trackCount = int(session.score->tracks.size());
    // The chord carries the cursor from when it was played. If the cursor has moved since, the
    // chord is dropped without a message.
    if (snapshot.track < 0 || snapshot.track >= trackCount || snapshot.track != scorePage->currentTrack ||
        snapshot.bar != scorePage->cursorBar || snapshot.voice != scorePage->cursorVoice ||
        scorePage->cursorTick() != midiChordTick)
        return;
    auto reject = [this](const QString& text) { statusBar()->showMessage(text, 5000); };

    const Json& trackRecord = session.score->document.at("song").at("tracks").at(std::size_t(snapshot.track));
    const int stringCount = int(trackRecord.at("strings").size());
    const int fretCount = trackRecord.value("fretCount", 24);
    const int capo = trackRecord.value("offset", 0);
    const bool percussion = trackRecord.value("isPercussionTrack", false);
    const int maxNotes = std::min(stringCount, 16);
    // A capo shortens the usable neck: 24 frets with a capo at 2 leave a highest fret of 22.
    const int maxFret = std::clamp(fretCount - capo, 0, 255);
    const int mode = std::clamp(preferences.midiInputChannels, 0, 2);

    if (overflow) {
        reject(QStringLiteral("MIDI chord rejected: too many simultaneous note-on messages."));
        return;
    }
    if (stringCount < 1 || pending.empty())
        return;

    std::vector<InputNote> notes;
    for (InputNote note : pending) {
        note.key &= 127;
        note.velocity &= 127;
        note.channel &= 15;
        // With automatic strings (mode 2) a key counts once whatever its channel. In the other
        // modes the channel chooses the string, so the same key on two channels is two notes. The
        // first arrival keeps its velocity.
        const bool repeat = std::any_of(notes.begin(), notes.end(), [&](const InputNote& seen) {
            return seen.key == note.key && (mode == 2 || seen.channel == note.channel);
        });
        if (!repeat)
            notes.push_back(note);
    }
    const int n = int(notes.size());
    if (n > maxNotes) {
        reject(QStringLiteral("MIDI chord rejected: %1 notes exceed %2 available strings.").arg(n).arg(maxNotes));
        return;
    }

    const int bar = snapshot.bar;
    Json before = trackRecord.at("measures").at(std::size_t(bar));
    Json working = before;
    Json& beats = working.at("voices").at(std::size_t(snapshot.voice)).at("beats");
    const int b = snapshot.beat;
    if (b < 0 || b > int(beats.size()))
        return;
    // A cursor just past the last beat appends a new beat at its tick; one further out was refused
    // above.
    if (b == int(beats.size())) {
        Json fresh = tavlo::editing::newBeat(noteEntry.duration);
        fresh["start"] = midiChordTick;
        beats.push_back(std::move(fresh));
    }
    // Taken after the push_back, which can move the array's elements and invalidate an earlier
    // reference.
    Json& beat = beats.at(std::size_t(b));

    // Notes are handled from the highest key down; equal keys keep their order of arrival.
    std::stable_sort(notes.begin(), notes.end(), [](const InputNote& a, const InputNote& c) { return a.key > c.key; });
    const tavlo::Track& typed = session.score->tracks[std::size_t(snapshot.track)];
    // Strings count from 1. On a five-string banjo the fifth string is raised only by the part of
    // the offset above 5, so an offset of 7 raises it by 2 and the others by 7.
    auto openPitch = [&](int s) {
        int shift = std::max(typed.offset, 0);
        if (typed.isBanjo && typed.stringCount == 5 && s == 5)
            shift = typed.offset >= 5 ? typed.offset - 5 : 0;
        return typed.tuning.at(std::size_t(s - 1)) + shift;
    };
    std::set<int> taken;
    Json built = Json::array();
    std::vector<int> keys;
    for (const InputNote& note : notes) {
        // On six strings, channel 0 means string 1 in mode 0 and string 6 in mode 1. In mode 2 the
        // 1 is a placeholder that the fingering search replaces for pitched tracks. A channel that
        // names no string drops just that note.
        int string = mode == 0 ? note.channel + 1 : mode == 1 ? stringCount - note.channel : 1;
        if (mode != 2 && (string < 1 || string > stringCount))
            continue;
        if (percussion) {
            // Percussion moves up to the next free string, and the note is dropped if none is
            // left.
            while (taken.count(string) && string < stringCount)
                ++string;
            if (taken.count(string))
                continue;
        } else if (mode != 2 && taken.count(string)) {
            reject(QStringLiteral("MIDI chord rejected. Two notes use string %1. Use separate channels or automatic "
                                  "string assignment.")
                       .arg(string));
            return;
        }
        Json record = tavlo::gp::parsedModelDefaults().at("Note");
        record["type"]["value"] = 1;
        record["string"] = string;
        // Percussion stores the key itself; other tracks store the fret, so key 67 on an open
        // string of 64 gives 3.
        record["value"] = percussion ? note.key : note.key - openPitch(string);
        record["velocity"] = quantisedVelocity(note.velocity);
        built.push_back(std::move(record));
        // keys stays parallel to built, because the placed fingerings are matched to the records
        // by index.
        keys.push_back(note.key);
        taken.insert(string);
    }
    if (built.empty())
        return;

    if (!percussion) {
        if (mode == 2) {
            std::vector<int> tuning;
            for (const Json& s : trackRecord.at("strings"))
                tuning.push_back(s.at("value").get<int>());
            // One element longer than the string count, so it can be indexed from 1. Strings
            // already used in the beat are marked, which makes the new notes join the existing
            // ones.
            std::vector<bool> occupied(std::size_t(stringCount + 1), false);
            for (const Json& existing : beat.at("notes")) {
                const int s = existing.at("string").get<int>();
                if (s >= 1 && s <= stringCount)
                    occupied[std::size_t(s)] = true;
            }
            std::vector<tavlo::midiChord::Fingering> placed;
            if (!tavlo::midiChord::place(keys, tuning, capo, maxFret, occupied, placed,
                                         trackRecord.value("isBanjoTrack", false))) {
                reject(QStringLiteral("MIDI chord cannot fit these pitches onto distinct strings."));
                return;
            }
            for (std::size_t i = 0; i < built.size(); ++i) {
                built[i]["string"] = placed.at(i).string;
                built[i]["value"] = placed.at(i).fret;
            }
        } else {
            // A negative fret means the pitch lies below the open string. One note out of range
            // rejects the whole chord.
            for (const Json& record : built) {
                const int fret = record.at("value").get<int>();
                if (fret < 0 || fret > maxFret) {
                    reject(QStringLiteral("MIDI note is outside the track's fret range."));
                    return;
                }
            }
        }
    }

    Json& target = beat["notes"];
    for (Json& record : built) {
        // A new note replaces the one on its string; otherwise it is added.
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
        return;
    }
    beat["status"]["value"] = 1;

    const Json& headers = session.score->document.at("song").at("measureHeaders");
    // The copy is read into a typed bar to get the length of its beats in ticks.
    const tavlo::Bar typedBar = tavlo::Reader::measure(working, headers, stringCount, session.score->barCount);
    int count = 0;
    std::int64_t sum = 0;
    for (const tavlo::Beat& typedBeat : typedBar.beats) {
        if (typedBeat.voice != snapshot.voice)
            continue;
        ++count;
        if (typedBeat.status != 0)
            sum += typedBeat.ticks;
    }
    // Input moves on when the cursor is on the voice's last beat and the bar is full. In a bar of
    // 3840 ticks, a fourth beat of 960 moves on, a third does not. Beats with status 0 count as
    // beats but add no length.
    const bool nextBar = b + 1 >= count && sum >= typedBar.length;
    const bool newBar = nextBar && bar + 1 >= session.score->barCount;

    scorePage->dropSelection();
    scorePage->update();

    // After the last bar, the changed measure is handed over together with the new bar, under a
    // single label.
    if (newBar) {
        commitInsertBar(QStringLiteral("MIDI note input and next bar"), bar + 1, bar,
                        {snapshot.track, bar + 1, snapshot.voice, 0, snapshot.string},
                        std::make_tuple(snapshot.track, bar, std::move(working)));
    } else {
        // Both versions are shared with the command's function for undo and redo. before and
        // working are moved from here, so beats, beat and target must not be used afterwards.
        auto old = std::make_shared<const Json>(std::move(before));
        auto now = std::make_shared<const Json>(std::move(working));
        const std::size_t cost = tavlo::editing::jsonByteSize(*old) + tavlo::editing::jsonByteSize(*now) + 120;
        auto* command = new ScoreEditCommand(
            QStringLiteral("MIDI note input"),
            [this, snapshot, old, now](bool redo) {
                scorePage->setCursor(
                    {scorePage->currentTrack, scorePage->cursorBar, snapshot.voice, snapshot.beat, snapshot.string});
                applyMeasureJson(snapshot.track, snapshot.bar, redo ? *now : *old, true, true);
            },
            0);
        command->cost = cost;
        session.undoStack.push(command);
        if (nextBar) {
            scorePage->setCursor({scorePage->currentTrack, bar + 1, scorePage->cursorVoice, 0, scorePage->cursorString});
            cursorChanged(true);
            if (preferences.layout == QLatin1String("PianoRoll") && pianoRoll)
                pianoRoll->scrollToBar(bar + 1);
        } else {
            // The cursor advances from the event loop, after this call has finished, with the
            // chord's position captured by value. Passing this as context cancels the call if the
            // window is destroyed first.
            QTimer::singleShot(0, this, [this, snapshot] {
                advanceMidiCursor(snapshot.track, snapshot.bar, snapshot.voice, snapshot.beat);
            });
        }
    }
    refreshInstrumentViews(0, false);
}
