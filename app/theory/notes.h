#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace tavlo::notes {

// A General MIDI drum kit and the program that selects it.
struct DrumKit {
    int program = 0;
    QString name;
};

// The pitch-class name of `pitch` (negative pitches wrap), with sharps or flats.
QString name(int pitch, bool sharp);

// True for the pitch classes of a keyboard's black keys (negative pitches wrap).
bool isBlackKey(int pitch);

// "C", "C#", ... "B", index = pitch class.
QStringList sharpNames();

// The sharp name and the octave number: 60 gives "C4", 0 gives "C-1".
QString pitchName(int pitch);

// The 47 General MIDI percussion names of notes 35..81, index = note - 35.
QStringList percussionNames();

// The percussion name of a note, or "MIDI note N" outside 35..81.
QString percussionName(int note);

// The nine General MIDI drum kits.
const QList<DrumKit>& drumKits();

}  // namespace tavlo::notes

namespace tavlo::chords {

// The fifteen chord-type labels, index = chord type.
QStringList typeLabels();

}  // namespace tavlo::chords
