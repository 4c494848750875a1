#pragma once

// The byte stream of the Guitar Pro 3-5 codec. One GpStream either reads
// GP3/GP4/GP5 bytes (writing false) or appends GP5 bytes (writing true); every
// record routine below runs in the stream's direction on one record of the
// score document, so the file layout is written down exactly once.
//
// Internal to libtavlo-gp (not exported); the tests link the codec objects.

#include "model/json.h"
#include "model/reader.h"
#include "model/score.h"

#include <QByteArray>
#include <QByteArrayView>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tavlo::gp {

// Record fields are looked up by views of known length: a plain literal is
// measured again by every key comparison of a lookup.
using namespace std::string_view_literals;

// How a text is stored in the file.
enum class TextLayout {
    IntAndByte = 0, // s32 n + 1, u8 n, n bytes
    FixedField = 1, // u8 n, then a field of fixed width (text, zero filler)
    IntLength = 2,  // s32 n, n bytes
};

// One boolean field of a record and the bit that stores it.
struct FlagBit {
    const char* field;
    int bit;
};

// Limits shared by the codec routines.
inline constexpr qint64 kMaxFileBytes = 134217728; // 128 MiB
inline constexpr int kMaxTextBytes = 1048576;
inline constexpr std::int64_t kMaxBeats = 2000000;
inline constexpr std::int64_t kMaxNotes = 4000000;
// The notes one beat may hold (the Reader's limit).
inline constexpr std::size_t kMaxNotesPerBeat = 16;

// Throws std::runtime_error(message) unless the condition holds.
[[noreturn]] void fail(const char* message);
inline void require(bool condition, const char* message)
{
    if (!condition) [[unlikely]]
        fail(message);
}

// Flag tables: record fields and their bits.
extern const FlagBit graceFlags[2];
extern const FlagBit noteEffectFlags2Read[2];
extern const FlagBit noteEffectFlags2Write[3];
extern const FlagBit noteEffectFlags1[2];
extern const FlagBit noteFlagsRead[2];
extern const FlagBit noteFlagsWrite[3];
extern const FlagBit beatEffectFlags2[1];
extern const FlagBit beatEffectFlags1[2];
extern const FlagBit beatDisplayFlags[4];
extern const FlagBit trackSettingsFlags[11];
extern const FlagBit trackFlags[3];
extern const FlagBit trackFlagsGp5[5];
extern const FlagBit trackFlagsAll[8];
extern const FlagBit measureHeaderFlags[2];

template <std::size_t N>
constexpr std::size_t flagCount(const FlagBit (&)[N])
{
    return N;
}

// The flag value of a record: OR of the bits of its true fields; null fields
// are skipped, any other non-boolean is the JSON library's type error.
int packFlags(const Json& record, const FlagBit* table, std::size_t count);
// Sets each field of the table to whether its bit is set in flags.
void unpackFlags(Json& record, int flags, const FlagBit* table, std::size_t count);
// The integer behind a plain number or an enumeration object (null is 0).
int intOrValue(const Json& value);
// Stores value as enumObject["value"], keeping its "$enum".
void setEnumValue(Json& enumObject, int value);
// record.at(name) as a boolean, null counting as false.
bool flagValue(const Json& record, const char* name);
// A member's value as a boolean, null counting as false.
inline bool flagOf(const Json& value)
{
    return !value.is_null() && value.get<bool>();
}

// The member record[name], created (null) when missing. Looks the key up
// without building it when the member exists, which is the common case.
Json& member(Json& record, const char* name);

// The shared, parsed default record of a type (read only, never copied).
const Json& defaultRecord(const char* typeName);

// Windows-1252 conversions of the file's texts (exposed for the tests).
// Appends the UTF-8 form of bytes; throws "Invalid Windows-1252 text in score".
void appendWindows1252AsUtf8(std::string& out, const char* bytes, std::size_t n);
// The Windows-1252 bytes of a UTF-8 text; throws "Invalid UTF-8 score text"
// or "GP5 text cannot represent this character (Windows-1252)".
QByteArray utf8ToWindows1252(const std::string& text);

class GpStream {
public:
    bool writing = false;
    int majorVersion = 5;
    bool is510 = true;
    QByteArray buffer;
    qint64 position = 0;
    std::int64_t beatCount = 0;
    std::int64_t noteCount = 0;
    // Decoding refuses a score whose memory estimate passes this limit.
    std::uint64_t memoryLimit = scoreMemoryLimit;
    std::array<std::array<int, 8>, 2> lastFrets{{{-1, -1, -1, -1, -1, -1, -1, -1},
                                                 {-1, -1, -1, -1, -1, -1, -1, -1}}};
    // The fret of the last note on each string of each voice earlier in the
    // bar being read (-1: none): a tie whose previous beat leaves its string
    // free continues that note.
    std::array<std::array<int, 8>, 2> barFrets{{{-1, -1, -1, -1, -1, -1, -1, -1},
                                                {-1, -1, -1, -1, -1, -1, -1, -1}}};
    // The same for the bar before, as it ended (a rest since ends it too):
    // a tie with no note before it on its string in its own bar continues
    // the last one of the bar before. Bars of one track read one after the
    // other carry it; a reader taking tracks in turn keeps barFrets per track.
    std::array<std::array<int, 8>, 2> priorBarFrets{{{-1, -1, -1, -1, -1, -1, -1, -1},
                                                     {-1, -1, -1, -1, -1, -1, -1, -1}}};
    // When set, reading appends the stored fret byte of every note read as a
    // tie, in file order (the document holds the previous note's fret instead).
    std::vector<int>* tiedFretBytes = nullptr;
    // Set by the comparing decode of a save: a tie with no note before it on
    // its string stays a tie (at its stored fret) instead of becoming a plain
    // note, so a document holding such a tie compares equal to its bytes.
    bool keepTiesWithoutOrigin = false;
    // Such ties kept by the comparing decode: voice, beat start, string.
    std::vector<std::array<int, 3>> tiesWithoutOrigin;
    int beatStart = 0; // start tick of the beat being read
    // When set, writing records the offset at which each bar of each track
    // begins, in file order (bar by bar, track by track).
    std::vector<qint64>* writtenBarStarts = nullptr;
    // When set, the comparing decode takes these as the offsets of the bars
    // (as writtenBarStarts records them) and checks the bars of each track on
    // a thread of its own. They are only a guide: a bar that does not decode
    // exactly up to the next offset sends the check to the one-thread loop.
    const std::vector<qint64>* barStartHints = nullptr;
    // After a comparing decode that found bytes after the last bar: how many.
    qint64 unreadBytes = 0;
    // Beats and notes of bars the comparing decode has compared, handed back
    // by recycleBar: the next bars read into them (reset to their defaults
    // in place) instead of allocating fresh records. Empty for a plain decode.
    std::vector<Json> spareBeats;
    std::vector<Json> spareNotes;
    // When set, reading tells it the bars read so far and the bar count
    // after every batch of bars; a false answer stops the read (ReadCancelled).
    const std::function<bool(int, int)>* progress = nullptr;
    // When set, a read types each beat and note of the bar it decodes as it
    // decodes them, in the bar's order (merged beats merged alike), for
    // Reader::measure; typedStrings is the typed track's string count.
    TypedBar* typedBar = nullptr;
    int typedStrings = 0;

    // A reading stream over the given bytes (version 5.10 until the version
    // text is read).
    static GpStream reader(const QByteArray& bytes);
    // A writing stream for GP5 bytes.
    static GpStream writer();

    // --- primitives ---
    int integer(int value, int width, bool isSigned);
    void reserved(int count);
    std::string text(std::string value, TextLayout layout, int width = 0);
    void intField(Json& record, const char* name, int width, bool isSigned);
    void enumField(Json& record, const char* name, bool isSigned);
    // The same on a member already found.
    void intSlot(Json& slot, int width, bool isSigned);
    void enumSlot(Json& slot, bool isSigned);
    void boolField(Json& record, const char* name);
    // 8-byte little-endian IEEE double (GP5 duration percent).
    double float64(double value);

    qint64 remaining() const { return buffer.size() - position; }
    bool atEnd() const { return position >= buffer.size(); }

    // --- record routines, in either direction ---
    // Measure header; previous is the preceding header (null for the first).
    void measureHeader(Json& header, const Json* previous, int index);
    // Track; channelTable holds the 64 MidiChannel records of the file.
    void track(Json& track, const std::vector<Json>& channelTable, int index);
    // knobCount knobs and the gain of an RSEEqualizer.
    void rseEqualizer(Json& equalizer, int knobCount);
    // Chord diagram in a beat effect's "chord" slot.
    void chord(Json& chord, int stringCount);
    // Mix-table change in a beat effect's "mixTableChange" slot.
    void mixTableChange(Json& change);
    // One beat of one voice starting at tick start.
    void beat(Json& beat, int voice, int start, const Json& track);
    void beatEffects(Json& effect, Json& noteEffectTemplate);
    // One note on the given string.
    void note(Json& note, int string, int voice, int beatStatus, const Json& track);
    void noteEffects(Json& note, int string, const Json& track);
    void bend(Json& bend);
    void harmonic(Json& harmonic, int soundingPitch);

    // The voices and the line break of bar m of track t (a default Measure
    // when reading, its "headerIndex" set), its beats starting at barStart;
    // lastBar tells the last bar of the last track. keptBeat, when given, is
    // called for every beat a reading keeps.
    void barContents(Json& bar, int m, std::int64_t barStart, const Json& track, int t, bool lastBar, Json& scratch,
                     const std::function<void()>* keptBeat);
    // Merges the last beat of typedBar into the one before, as barContents
    // merges a beat's record into the one before.
    void mergeTypedBeat();
    // Hands the beats and notes of a compared bar to spareBeats and
    // spareNotes, leaving its voices without beats.
    void recycleBar(Json& bar);
    // Whether a decoded bar of the comparing decode is bar m of track t of
    // the expected song; track is the decoded track.
    bool barMatches(Json& bar, const Json& track, int m, int t, const Json& expectedSong);

    // The whole file. Modes (see song.cpp):
    //  decode:        reading; song a default Song; tracks, expectedSong, target null
    //  typed decode:  reading; target an empty Score, filled while decoding
    //  verify:        reading; expectedSong given; null at the first difference
    //  encode:        writing; song = songSkeleton(song), tracks = full track list
    Json song(Json& song, const Json* tracks, const Json* expectedSong, Score* target);

private:
    [[noreturn]] void truncated(qint64 at) const;
    // The bytes from `begin` to the position when they hold a beat of status
    // empty with no notes, effects or display flags, and `beat` (read from
    // them) has no notes; empty otherwise.
    QByteArrayView plainEmptyBeat(qint64 begin, const Json& beat) const;
};

// The stored byte of a channel volume, balance, chorus, reverb, phaser or
// tremolo (multiples of 8 survive), and the value of a stored byte.
int channelValueByte(int value);
int channelByteValue(int stored);

// Codes the text record[name] (which must be a string).
void textField(GpStream& stream, Json& record, const char* name, TextLayout layout, int width = 0);

// --- helpers of the song level ---
// Converts every track's channel numbers between channels of the track's
// port (0..15) and table indexes (0..63).
void mapTrackChannels(Json& song, bool toTable);
// A copy of the song whose tracks have empty "measures".
Json songSkeleton(const Json& song);
// A chord of the old layout ("newFormat" false) as the new-layout record a
// GP5 file stores for it: byte 1, sharp, root 12, the other pitches and
// alterations 0, the name, the first fret (1 for 0), the frets, no barres,
// every omission set, fingerings -2 and show 0. Values the record holds are
// kept.
Json newLayoutOfOldChord(const Json& chord);
// The chord as a GP5 decode of its written bytes yields it; throws what the
// writer throws for a malformed chord.
Json chordAsGp5Reads(const Json& chord, int stringCount);
// A new PitchClass record; accidental 100 chooses it from the pitch.
Json pitchClass(int index, int accidental, const std::string& intonation);
// The document as GP5 bytes: the schema check and the encoding, without the
// pitch and structural checks of a save. progress (when set) is told the
// bars written, as a read's is told the bars read.
QByteArray encodeDocument(const Json& document, const std::function<bool(int, int)>* progress = nullptr);
// Notes stably sorted by "string", each note's slides by value.
void canonicalOrder(Json& measure);

} // namespace tavlo::gp
