// The MIDI keyboard input: the device the preferences name, what the input
// needs to know of the editor when notes come, and the chord it hands over.

#include "playback/transport.h"

#include "playback/midichord.h"
#include "shell/preferences.h"
#include "view/scorepage.h"

#include <QApplication>

#include <exception>

namespace tavlo::midi {

namespace {

Cursor cursorOf(const ScorePage& page)
{
    return {page.editCursor().track, page.editCursor().bar, page.editCursor().voice, page.editCursor().beat, page.editCursor().string};
}

}  // namespace

// Gives the input its two callbacks and connects its signals. It is meant to run once: a second
// call would connect the signals again and handle each of them twice.
void Transport::connectMidiInput()
{
    keyboard.reception = [this] {
        const Preferences& preferences = host->playbackPreferences();
        const ScorePage* scorePage = host->playedPage();
        MidiInput::Reception now;
        // The order matters: the score is tested before the page is dereferenced. Playback counts
        // as running by any of three signs: the flag, sound still in the player, or a playback
        // position on the page.
        now.accepting = preferences.midiInputEnabled && host->playedScore() && !host->scoreLoading()
                        && !host->scoreSaving() && !playing && !playbackSide.isSounding()
                        && scorePage->playbackPosition().playbackTick < 0 && !QApplication::activeModalWidget();
        // Cursor and tick are filled in only while input is accepted. enterMidiChord later
        // compares the ones stored in the chord with the page.
        if (now.accepting) {
            now.cursor = cursorOf(*scorePage);
            now.tick = scorePage->cursorTick();
            now.chordWindowMs = preferences.midiInputSensitivity;
        }
        return now;
    };
    keyboard.feed = [this](std::vector<std::uint32_t>& messages) { return host->feedInputMessages(messages); };
    connect(&keyboard, &MidiInput::chordComplete, this, &Transport::acceptMidiInput);
    connect(&keyboard, &MidiInput::inputFailed, this, [this](const QString& text) { host->showPlaybackStatus(text, 6000); });
}

void Transport::openMidiInput()
{
    const Preferences& preferences = host->playbackPreferences();
    const QString wanted = preferences.midiInputEnabled ? preferences.midiInputDevice : QString();
    // Input switched off is passed on as an empty device name. The ports are given as a function,
    // so they are listed only if the input asks for them.
    const QString problem = keyboard.open(wanted, [this] { return host->listedInputPorts(); });
    if (!problem.isEmpty())
        host->showPlaybackStatus(problem, 10000);
}

// The slot for a finished chord. Exceptions must not pass through Qt's signal delivery, and
// building the beat throws on a damaged document, so each one ends here as a status message.
void Transport::acceptMidiInput()
{
    try {
        enterMidiChord();
    } catch (const std::exception& error) {
        host->showPlaybackStatus(QStringLiteral("MIDI input rejected: ") + QString::fromUtf8(error.what()), 6000);
    } catch (...) {
        host->showPlaybackStatus(QStringLiteral("MIDI input rejected: invalid chord."), 6000);
    }
}

// Turns the finished chord into an edit. The conditions for accepting input are tested again,
// since a dialog, a save or playback may have begun while the chord was being collected; the chord
// is then left unused without a message.
void Transport::enterMidiChord()
{
    const MidiInput::Chord chord = keyboard.takeChord();
    const Score* score = host->playedScore();
    ScorePage* scorePage = host->playedPage();
    const bool blocked = playing || (scorePage && scorePage->playbackPosition().playbackTick >= 0);
    if (!score || host->scoreLoading() || host->scoreSaving() || blocked || QApplication::activeModalWidget())
        return;
    const Cursor snapshot = chord.cursor;
    const int trackCount = int(score->tracks.size());
    // The cursor must still be where the chord began. The beat is compared by its tick and not by
    // its index: a chord begun at 960 is ignored once the cursor stands at 1440. A change of
    // string alone does not matter.
    if (snapshot.track < 0 || snapshot.track >= trackCount || snapshot.track != scorePage->editCursor().track ||
        snapshot.bar != scorePage->editCursor().bar || snapshot.voice != scorePage->editCursor().voice ||
        scorePage->cursorTick() != chord.tick)
        return;
    QString rejection;
    const ChordPlacer place = [this](const std::vector<int>& pitches, const std::vector<int>& tuning, int capo,
                                     int fretLimit, const std::vector<bool>& avoided,
                                     std::vector<std::pair<int, int>>& placed, bool banjo) {
        return host->placeChordOnStrings(pitches, tuning, capo, fretLimit, avoided, placed, banjo);
    };
    const std::optional<MidiChordBeat> beat = midiChordBeat(
        *score, chord, host->playbackPreferences().midiInputChannels, host->entryDuration(), place, rejection);
    // A rejection text and a missing beat are separate results: no beat and no text means there
    // was nothing to enter.
    if (!rejection.isEmpty())
        host->showPlaybackStatus(rejection, 5000);
    if (!beat)
        return;

    // Up to here the score is unchanged, as the beat was built on copies; a rejected chord
    // therefore also leaves the selection alone.
    scorePage->dropSelection();
    scorePage->update();
    host->enterMidiChord(*beat);
    host->refreshPanesAtCursor();
}

}  // namespace tavlo::midi
