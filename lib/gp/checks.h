#pragma once

// Checks that run before a score document is written as GP5: every note
// pitch must lie in the MIDI range, and the document must fit the GP5
// layout (seven strings, beats aligned mix-table events, one note per valid
// string, the current score model). Each refusal names the first offending
// place in document order; when the caller passes a problem record it holds
// the same place: {"track", "bar", "voice", "beat", "string"}, indexes from 0
// and the note's string as stored.

#include "model/json.h"

#include <QByteArray>

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

namespace tavlo::gp {

// The place of one note (or beat, string -1) of a document.
struct NotePlace {
    int track = 0;
    int bar = 0;
    int voice = 0;
    int beat = 0;
    std::int64_t string = -1;
    std::string trackName;
};

// The track's "name" when it is a string, else "".
std::string trackNameOf(const Json& track);
// "Track 1 (Lead), bar 1, voice 1, beat 1" and, with a string, ", string 3".
std::string placeText(const NotePlace& place, bool withString);
// {"track", "bar", "voice", "beat", "string"} of the place.
Json problemRecord(const NotePlace& place);

// Throws on the first note or grace note whose MIDI pitch leaves 0..127.
void checkNotePitches(const Json& document, Json* problem);
// One fret on a string of the given base pitch; a negative fret counts as 0
// for the pitch but is printed as stored.
void checkNotePitch(std::int64_t basePitch, std::int64_t fret, bool graceFret, const NotePlace& place,
                    Json* problem);

// The structural GP5 checks, in order: seven strings, mix-table offsets,
// note strings, score model. Throws the first failure.
void checkGp5Structure(const Json& document, Json* problem);

// The structural checks, then the GP5 bytes of the document. A beat or note
// value the writer refuses is reported with its place. progress: as for
// encodeDocument.
QByteArray encodeChecked(const Json& document, Json* problem,
                         const std::function<bool(int, int)>* progress = nullptr);

// Thrown by the writing direction when the GP5 writer refuses a value of one
// beat or note: what() is the writer's own message, place where it lies
// (string -1 for the beat itself).
class Gp5WriteRefusal : public std::runtime_error {
public:
    Gp5WriteRefusal(const char* cause, NotePlace where) : std::runtime_error(cause), place(std::move(where)) {}
    NotePlace place;
};

// Called by the writer around the coding of one note (with its string) and
// of one beat (with its place); both rethrow the cause as a Gp5WriteRefusal.
[[noreturn]] void refuseWrittenNote(const std::runtime_error& cause, int string);
[[noreturn]] void refuseWrittenBeat(const std::runtime_error& cause, int track, int bar, int voice, int beat,
                                    const Json& owner);

// The located refusal of a value that the GP5 writer cannot code: the
// problem record (when given) becomes the place, string -1 for a beat, and
// the result is the text to throw.
std::string locatedWriteRefusal(const NotePlace& place, const char* codecMessage, Json* problem);

} // namespace tavlo::gp
