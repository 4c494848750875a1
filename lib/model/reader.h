#pragma once

// The single gate from a score document to the typed Score: every count, size
// and value is held to a fixed bound; a document that breaks one is refused
// with a short English message (std::runtime_error), or with the JSON
// library's own exception for a missing key or a value of the wrong type.

#include "model/export.h"
#include "model/json.h"
#include "model/score.h"

#include <array>
#include <cstdint>
#include <exception>
#include <string_view>
#include <vector>

namespace tavlo {

// The members of the records the Reader takes, in byte order of their keys.
namespace recordKeys {
inline constexpr std::array<std::string_view, 7> note = {"durationPercent", "effect", "string", "swapAccidentals",
                                                        "type", "value", "velocity"};
inline constexpr std::array<std::string_view, 16> noteEffect = {
    "accentuatedNote", "bend", "ghostNote", "grace", "hammer", "harmonic", "heavyAccentuatedNote", "leftHandFinger",
    "letRing", "palmMute", "rightHandFinger", "slides", "staccato", "tremoloPicking", "trill", "vibrato"};
inline constexpr std::array<std::string_view, 8> beat = {"display", "duration", "effect", "notes",
                                                        "octave", "start", "status", "text"};
inline constexpr std::array<std::string_view, 3> duration = {"isDotted", "tuplet", "value"};
inline constexpr std::array<std::string_view, 5> display = {"beamDirection", "breakBeam", "breakSecondary",
                                                           "forceBeam", "forceBracket"};
} // namespace recordKeys

// The members of a record found by whoever built it: one per key of its
// recordKeys list, the member of that key or null when the record lacks it.
template <std::size_t N>
using FoundMembers = std::array<const Json*, N>;

// The beats of one measure record typed while the record is decoded, in its
// order (voice 0, then voice 1), and the refusals their records met. A beat's
// notes are those of its record, in its order, without the beat's octave.
struct TypedBar {
    struct Fault {
        std::size_t beat = 0;
        int note = -1;   // -1: the beat's own fields
        int string = 0;  // the string the decoder filed the note under
        std::exception_ptr error;
    };
    std::vector<Beat> beats;
    std::vector<Fault> faults;
};

class TAVLO_API Reader {
public:
    Reader() = delete;

    // Reads a whole document ("schema" "tavlo.score", "schemaVersion" 2).
    // The document ends up, moved, in the result's `document`.
    static Score fromDocument(Json document);
    // The same, counting countedBeats as beats read before this document
    // (a test seam for the beat limit).
    static Score fromDocument(Json document, std::int64_t countedBeats);

    // Reads the song's tracks without their bars (each track has room for
    // one bar per measure header); `document` stays null. Sets "settings" /
    // "forceChannels" to false in every track of `song`, also when a later
    // step fails.
    static Score beginSong(Json& song);

    // Reads one measure of a track with `stringCount` strings in a score of
    // `barCount` bars; `headers` is the song's "measureHeaders" array.
    static Bar measure(const Json& measure, const Json& headers, int stringCount, int barCount);
    // The same, with the beats of its voices typed while they were decoded
    // (taken from `typed`): the result and any refusal are those of the
    // measure above. Beats that do not line up with the record's voices are
    // read from the record.
    static Bar measure(const Json& measure, const Json& headers, int stringCount, int barCount, TypedBar& typed);

    // Types the note record `note` of a track with `stringCount` strings into
    // `out` (a default Note) from its members and those of its "effect"
    // record. Never throws: a refusal is kept in `fault`.
    static void typeNote(Note& out, std::exception_ptr& fault, const Json& note, const FoundMembers<7>& members,
                         const FoundMembers<16>& effect, int stringCount);
    // Types the beat record `beat` of voice `voice` into `out` (a default
    // Beat) from its members, those of its "duration" and, when given, of
    // its "display" record; out's notes are left alone. defaultEffect: its
    // "effect" record is known to equal that of the default Beat record
    // (model defaults). Never throws: a refusal is kept in `fault`.
    static void typeBeat(Beat& out, std::exception_ptr& fault, const Json& beat, int voice,
                         const FoundMembers<8>& members, const FoundMembers<3>& duration,
                         const FoundMembers<5>* display, bool defaultEffect);

    // A JSON number (a float truncated toward zero) held to lo..hi, else
    // "Score value out of bounds"; other types fail with the type error.
    static int bounded(const Json& value, int lo, int hi);
};

namespace detail {
// The fewest bars (in all tracks) a document needs for fromDocument to read
// them on worker threads (default 256; 0 or 1: every document with bars).
TAVLO_API void setReaderParallelMinimum(int bars);
} // namespace detail

// The points of a bend or tremolo-bar record, stably sorted by position.
TAVLO_API std::vector<BendPoint> bendPoints(const Json& effect);

} // namespace tavlo
