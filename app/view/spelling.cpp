/*
 * Works out where a note sits on the staff and which accidental it carries. spellNote combines
 * tuning, fret and capo into a pitch, then looks the spelling up in a table that is filled once by
 * spellPitch; pitches or keys beyond the table are computed directly. Staff steps count letters,
 * seven to an octave, and keys count sharps as positive and flats as negative. Percussion bypasses
 * all this with a fixed table of positions and heads.
 */
#include "view/spelling.h"

#include "model/score.h"

#include <algorithm>
#include <stdexcept>
#include <array>
#include <cstdlib>

namespace tavlo {

namespace {

constexpr std::array<int, 7> letterPitchClass{0, 2, 4, 5, 7, 9, 11};
// Letters are numbered from C = 0, so this reads F, C, G, D, A, E, B; the flats use the reverse
// order.
constexpr std::array<int, 7> sharpOrder{3, 0, 4, 1, 5, 2, 6};
constexpr std::array<int, 7> flatOrder{6, 2, 5, 1, 4, 0, 3};

constexpr int tableKeys = 15;
constexpr int tablePitches = 128;

struct SpellingTable {
    std::array<NoteSpelling, tableKeys * tablePitches * 2> entries;

    SpellingTable()
    {
        for (int key = -7; key <= 7; ++key)
            for (int pitch = 0; pitch < tablePitches; ++pitch)
                for (int swap = 0; swap < 2; ++swap) {
                    const PitchSpelling s = spellPitch(pitch, key, swap != 0);
                    NoteSpelling& e = entries[index(key, pitch, swap != 0)];
                    e.staffStep = s.staffStep;
                    e.alteration = s.alteration;
                }
    }

    // Valid only for keys -7..7 and pitches 0..127, which spellNote checks first. Key 1, pitch 60
    // without swap gives (8 * 128 + 60) * 2 = 2168.
    static std::size_t index(int key, int pitch, bool swap)
    {
        return static_cast<std::size_t>(((key + 7) * tablePitches + pitch) * 2 + (swap ? 1 : 0));
    }
};

const SpellingTable& spellingTable()
{
    // Built on the first call and shared by all later ones.
    static const SpellingTable table;
    return table;
}

struct PercussionEntry {
    int step;
    int head;
};

// Keys 31..66 of the General MIDI percussion map.
constexpr std::array<PercussionEntry, 36> percussionTable{{
    {35, 94}, {35, 66}, {35, 94}, {35, 66},  // 31-34
    {31, 66}, {31, 66}, {35, 94}, {35, 66},  // 35-38
    {35, 66}, {35, 66}, {32, 66}, {39, 94},  // 39-42
    {33, 66}, {31, 94}, {34, 66}, {39, 97},  // 43-46
    {36, 66}, {37, 66}, {39, 85}, {38, 66},  // 47-50
    {39, 86}, {39, 96}, {39, 86}, {36, 94},  // 51-54
    {35, 66}, {37, 66}, {39, 85}, {35, 66},  // 55-58
    {39, 86}, {30, 66}, {29, 66}, {33, 94},  // 59-62
    {34, 94}, {32, 94}, {30, 94}, {29, 94},  // 63-66
}};

}  // namespace

int fretWithCapo(const Track& track, int string, int fret)
{
    int capo = std::max(track.offset, 0);
    // The short fifth string of a banjo starts at the fifth fret, so a capo up to there leaves it
    // alone: offset 3 adds 0, offset 7 adds 2.
    if (track.isBanjo && track.stringCount == 5 && string == 5)
        capo = std::max(track.offset, 5) - 5;
    return std::max(fret, 0) + capo;
}

int writtenKey(int key, int transposition)
{
    // C major is also what a file holds when its author set no key at all;
    // moving it would give music without a key a signature it never had.
    const int t = transposition % 12;
    if (t == 0 || key == 0)
        return key;
    // Each semitone up adds seven sharps (or takes seven flats away).
    int k = ((key + 7 * t) % 12 + 12) % 12;
    // Brings the result into -6..6. Six sharps and six flats sound the same, so a flat key stays
    // flat: key -1 up one semitone gives -6, while key 1 down one gives 6.
    if (k > 6 || (k == 6 && key < 0))
        k -= 12;
    return k;
}

// Strings count from 1 and the capo is included. A string outside the tuning throws, whereas
// spellNote treats its open pitch as 0.
int openStringPitch(const Track& track, int string)
{
    if (string < 1 || string > static_cast<int>(track.tuning.size()))
        throw std::out_of_range("string outside the tuning");
    return track.tuning[static_cast<std::size_t>(string - 1)] + fretWithCapo(track, string, 0);
}

int keyAccidental(int letter, int key)
{
    if (key > 0) {
        const int n = std::min(key, 7);
        for (int i = 0; i < n; ++i)
            if (sharpOrder[i] == letter)
                return 1;
    } else if (key < 0) {
        // Testing the limit before negating avoids overflow for the smallest int.
        const int n = key < -7 ? 7 : -key;
        for (int i = 0; i < n; ++i)
            if (flatOrder[i] == letter)
                return -1;
    }
    return 0;
}

// Tries each letter within a semitone of the pitch and keeps the cheapest. Plain letters the key
// leaves alone cost least, and the accidental direction that does not suit the key costs extra;
// swapAccidentals reverses that direction. Pitch 61 in key 0 is C sharp at cost 4 against D flat
// at 6, and swapped it is D flat.
PitchSpelling spellPitch(int pitch, int key, bool swapAccidentals)
{
    const bool flatsPenalised = ((key < 0) == swapAccidentals);
    const bool sharpsPenalised = !flatsPenalised;
    const int d = pitch / 12;  // truncating; three octaves are searched around it
    int bestCost = 1000;
    PitchSpelling best;
    // The neighbouring octaves are needed at the edges: pitch 60 can also be B sharp of the octave
    // below.
    for (int o = d - 1; o <= d + 1; ++o) {
        for (int letter = 0; letter < 7; ++letter) {
            // 64-bit so that extreme pitches cannot overflow.
            const long long natural = 12LL * o + letterPitchClass[letter];
            const long long diffLong = static_cast<long long>(pitch) - natural;
            if (std::llabs(diffLong) > 1)
                continue;
            const int diff = static_cast<int>(diffLong);
            const int ka = keyAccidental(letter, key);
            int cost = 0;
            if (ka == 0) {
                cost = diff == 0 ? 0 : 4;
                if ((diff == 1 && sharpsPenalised) || (diff == -1 && flatsPenalised))
                    cost += 2;
            } else if (ka > 0) {
                if (diff == 1)
                    cost = 2 + (sharpsPenalised ? 2 : 0);
                else if (diff == 0)
                    cost = 2;
                else
                    cost = 4 + (flatsPenalised ? 2 : 0);
            } else {
                if (diff == -1)
                    cost = 2 + (flatsPenalised ? 2 : 0);
                else if (diff == 0)
                    cost = 2;
                else
                    cost = 4 + (sharpsPenalised ? 2 : 0);
            }
            // On equal cost the first candidate stays: in key 7, pitch 60 costs 2 both as B sharp
            // and as C, and B sharp is found first.
            if (cost < bestCost) {
                bestCost = cost;
                best.staffStep = 7 * (o - 1) + letter;
                best.alteration = diff;
            }
        }
    }
    return best;
}

// Seven steps make an octave. The default of 7 writes a note one octave above its pitch, and case
// 1 leaves it at pitch.
int octaveShiftSteps(int octave)
{
    switch (octave) {
    case 1: return 0;
    case 2: return -7;
    case 3: return 14;
    case 4: return 21;
    default: return 7;
    }
}

PercussionSpelling percussionSpelling(int drumKey)
{
    if (drumKey >= 31 && drumKey <= 66) {
        const PercussionEntry& e = percussionTable[static_cast<std::size_t>(drumKey - 31)];
        return {e.step, e.head};
    }
    return {35, 66};
}

NoteSpelling spellNote(const Track& track, const Note& note, int key, int transposition)
{
    NoteSpelling result;
    if (track.isPercussion) {
        // For percussion the fret field holds the drum key.
        const PercussionSpelling p = percussionSpelling(note.fret);
        result.staffStep = p.staffStep;
        result.headGlyph = p.headGlyph;
        return result;
    }
    int open = 0;
    if (note.string >= 1 && note.string <= static_cast<int>(track.tuning.size()))
        open = track.tuning[static_cast<std::size_t>(note.string - 1)];
    // Clamped before transposing, so the transposed pitch can still leave 0..127 and take the
    // direct route below.
    int pitch = std::clamp(open + fretWithCapo(track, note.string, note.fret), 0, 127);
    pitch += transposition;

    PitchSpelling s;
    if (key >= -7 && key <= 7 && pitch >= 0 && pitch <= 127) {
        const NoteSpelling& e = spellingTable().entries[SpellingTable::index(key, pitch, note.swapAccidentals)];
        s.staffStep = e.staffStep;
        s.alteration = e.alteration;
    } else {
        s = spellPitch(pitch, key, note.swapAccidentals);
    }
    // The table holds spellings at pitch, so the octave shift is added afterwards: pitch 69 in key
    // 0 is step 33, written at 40 by default.
    result.staffStep = s.staffStep + octaveShiftSteps(note.octave);
    result.alteration = s.alteration;
    result.deadNote = note.type == 3 ? 1 : 0;
    result.headGlyph = 0;
    return result;
}

}  // namespace tavlo
