#pragma once

// Typed copy of a score document: what layout, painting and playback read.
// Built only by tavlo::Reader, which holds every value to the bounds given
// here. Time is counted in ticks: 960 per quarter note, 3840 per whole note.

#include "model/export.h"
#include "model/json.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tavlo {

inline constexpr int ticksPerQuarter = 960;
inline constexpr int ticksPerWhole = 3840;
// No tick of a score reaches this value (2^31).
inline constexpr std::int64_t tickLimit = std::int64_t(1) << 31;

// The "type" of a Note record.
struct NoteType {
    static constexpr int none = 0;   // the default of a new record: sounds nothing
    static constexpr int normal = 1;
    static constexpr int tie = 2;    // holds the note of the same string before it
    static constexpr int dead = 3;
};

// The "status" of a Beat record.
struct BeatStatus {
    static constexpr int empty = 0;  // a placeholder: nothing entered
    static constexpr int normal = 1;
    static constexpr int rest = 2;
};

struct BendPoint {
    int position = 0;
    int value = 0;
    bool vibrato = false;

    friend bool operator==(const BendPoint&, const BendPoint&) = default;
};

struct Note {
    int string = 1;            // 1..stringCount of the track
    int fret = 0;              // -1..255
    int type = 0;              // NoteType, 0..3
    int velocity = 95;         // 0..127
    bool ghost = false;
    bool hammer = false;
    bool letRing = false;
    bool palmMute = false;
    bool vibrato = false;
    bool accentuated = false;
    std::vector<int> slides;   // SlideType values, -2..4
    int octave = 0;            // the beat's octave, 0..4
    bool swapAccidentals = false;
    double durationPercent = 1.0; // (0, 1000]
    int tremoloPicking = 0;    // 8, 16 or 32; 0 without
    int graceFret = 0;         // -1..255 (grace fields only meaningful with hasGrace)
    int graceVelocity = 0;     // 0..127
    int graceDuration = 0;     // power of two 1..128
    int graceTransition = 0;   // 0..3
    bool graceDead = false;
    bool graceOnBeat = false;
    bool hasGrace = false;
    bool heavyAccentuated = false;
    int leftFinger = -1;       // Fingering, -2..4 (-1: none)
    int rightFinger = -1;      // Fingering, -2..4 (-1: none)
    bool staccato = false;
    int harmonicType = 0;      // 0 none, 1 natural .. 5 semi
    int harmonicPitch = 0;     // pitch class 0..11
    int harmonicOctave = 0;    // Octave, 0..4
    int harmonicFret = 12;     // 0..255
    int trillFret = -1;        // 0..255; -1 without trill
    int trillDuration = 16;    // duration value 1..128
    std::vector<BendPoint> bend; // sorted by position

    friend bool operator==(const Note&, const Note&) = default;
};

struct Beat {
    int voice = 0;             // 0 or 1
    int start = 0;             // 0..2^31-1
    int ticks = 0;             // whole ticks, see beatTicks()
    int value = 4;             // 1..128
    int status = 0;            // BeatStatus, 0..2
    int enters = 1;            // 1..128
    int times = 1;             // 1..128
    bool dotted = false;
    std::string text;
    std::string chordName;
    int tempo = 0;             // mix-table tempo, 1..1000; 0 without
    int wah = -1;              // -2..100; -1 without
    bool wahDisplay = false;
    std::vector<Note> notes;   // at most 16
    int octave = 0;            // Octave, 0..4
    int beamDirection = 0;     // VoiceDirection, 0..2
    bool breakBeam = false;
    bool forceBeam = false;
    bool forceBracket = false;
    int breakSecondary = 0;    // 0..255
    int slapEffect = 0;        // 0..3
    int pickStroke = 0;        // 0..2
    int strokeDirection = 0;   // 0..2; 0 without stroke
    int strokeValue = 16;      // 0..128, at least 1 when strokeDirection is set
    bool vibrato = false;
    bool fadeIn = false;
    bool hasRasgueado = false;
    std::vector<BendPoint> tremoloBar; // sorted by position
    Json chord;                // copy of the effect's chord record, or null
    Json mixTableChange;       // copy of the mix-table change record, or null

    friend bool operator==(const Beat&, const Beat&) = default;
};

struct Bar {
    int numerator = 4;         // 1..128
    int denominator = 4;       // 1..128
    int start = 0;             // 0..2^31-1; start + length stays below 2^31
    int length = 3840;         // numerator * 3840 / denominator
    int headerIndex = 0;       // 0..barCount-1
    bool isRepeatOpen = false;
    bool hasDoubleBar = false;
    int repeatClose = -1;      // -1..255 (-1: none)
    int repeatAlternative = 0; // 0..255, bit set of endings
    std::string marker;
    std::vector<Beat> beats;   // voice 0 in order, then voice 1
    int key = 0;               // -7..7
    int minor = 0;             // 0..1
    int tripletFeel = 0;       // 0 none, 1 eighths, 2 sixteenths
    bool hasMarker = false;
    std::vector<int> beams;    // each 0..128
    int lineBreak = 0;         // 0..2
    std::string direction;
    std::string fromDirection;
    bool badDuration = false;
    bool editedBadDuration = false;
    double voiceTicks[2] = {0.0, 0.0};
    bool voiceUsed[2] = {false, false};

    friend bool operator==(const Bar&, const Bar&) = default;
};

struct Track {
    std::string name;
    int stringCount = 0;       // 1..16, size of tuning
    int offset = 0;            // capo, 0..36
    int channel = 0;           // 0..255
    int instrument = 0;        // -1..127
    bool isPercussion = false;
    std::vector<int> tuning;   // open-string pitches 0..127; index i is string i+1
    std::vector<Bar> bars;
    int notationTransposition = 0;  // 0 from the reader; the score view keeps its own per track
    int clefTranspose = 0;     // -48..48
    int effectChannel = 0;     // 0..255
    bool is12String = false;
    bool isBanjo = false;

    friend bool operator==(const Track&, const Track&) = default;
};

struct Score {
    Json document;
    std::string title;
    std::string artist;
    int tempo = 120;           // 1..1000
    int barCount = 0;          // 1..100,000
    std::vector<Track> tracks; // at most 256

    friend bool operator==(const Score&, const Score&) = default;
};

// What an open score takes in memory, its document and typed copy together,
// per bar of a track, per beat and per note, as bench/codec_bench measures it
// (readScore of the generated large score). Readers keep this estimate of the
// records built so far and refuse a score once it passes the limit, before
// the rest is built.
inline constexpr std::uint64_t scoreBytesPerBar = 2300;
inline constexpr std::uint64_t scoreBytesPerBeat = 5000;
inline constexpr std::uint64_t scoreBytesPerNote = 2700;
inline constexpr std::uint64_t scoreMemoryLimit = std::uint64_t(4) << 30;
inline constexpr const char* scoreTooLargeMessage =
    "Score is too large to open: it would need more than 4 GiB of memory.";

inline constexpr std::uint64_t scoreMemoryEstimate(std::uint64_t bars, std::uint64_t beats, std::uint64_t notes)
{
    return bars * scoreBytesPerBar + beats * scoreBytesPerBeat + notes * scoreBytesPerNote;
}

// Ticks a bar of the given time signature lasts: numerator * 3840 / denominator.
// Both must be 1..128 (as the reader guarantees).
TAVLO_API int barLength(int numerator, int denominator);

// Whole ticks of one beat duration: 3840 / value, plus half of that when
// dotted, times `times`, divided by `enters` (each step truncating).
// value, enters and times must be 1..128.
TAVLO_API int beatTicks(int value, bool dotted, int enters, int times);

// The same duration without rounding, as the bar-duration check sums it.
TAVLO_API double exactBeatTicks(int value, bool dotted, int enters, int times);

// The edit rule for a bar rebuilt by Reader::measure that replaces `replaced`
// in place: sets rebuilt.editedBadDuration from both bars' badDuration.
TAVLO_API void carryEditedBadDuration(const Bar& replaced, Bar& rebuilt);

// Makes room for `more` bars beyond the score's own in the bar lists: the
// headers and every track's measures in the document, and every track's
// typed bars. A list that has to grow takes a sixteenth of its length on top
// (at least 16), so that a run of inserted bars does not move every bar of
// the score on each step. Throws std::bad_alloc, with every list's contents
// as they were.
TAVLO_API void reserveBarRoom(Score& score, std::size_t more);

} // namespace tavlo
