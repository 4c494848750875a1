#pragma once

// Reading Standard MIDI Files (format 0 and 1) for the import: the notes,
// grouped into source tracks by chunk and channel, the time signatures and
// the tempos, on 960 ticks per quarter note.

#include "score/importnote.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace tavlo::midiImport {

struct TimeSignatureChange {
    int tick = 0;
    int numerator = 4;    // 1..255
    int denominator = 4;  // 1, 2, 4, ... 128
};

struct TempoChange {
    int tick = 0;
    int bpm = 120;  // 1..999
};

struct SourceTrack {
    QString name;
    int channel = 0;  // 0-based, the group's lowest channel
    int program = 0;
    std::vector<Note> notes;  // sorted by start; `index` is the position
};

struct File {
    std::vector<SourceTrack> tracks;
    std::vector<TimeSignatureChange> timeSignatures;  // sorted by tick
    std::vector<TempoChange> tempos;                  // sorted by tick
    int endTick = 0;
    // Bytes of the file it was read from; 0 when not read from bytes.
    qint64 byteSize = 0;
};

// The largest file the reader takes, in bytes.
inline constexpr qint64 maxMidiFileBytes = 32 * 1024 * 1024;
// The most notes one file may hold.
inline constexpr int maxMidiNotes = 200000;

// Parses a whole file. Every failure throws std::runtime_error with a
// message for the user; nothing partial is returned.
File read(const QByteArray& bytes);
// Reads the file at `path` (refusing more than 32 MiB before reading it) and
// parses it; file errors throw their error string.
File readFile(const QString& path);

}  // namespace tavlo::midiImport
