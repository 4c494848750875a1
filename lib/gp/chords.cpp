// Chord diagrams, pitch classes and mix-table changes.

#include "gp/codec_util.h"
#include "gp/stream.h"

namespace tavlo::gp {

// Folds any index, negative ones too, into 0..11, so -1 gives 11. An accidental of 100 asks for
// the spelling to be chosen here: black keys become the natural below plus 1, all others get 0.
// Index 13 with 100 gives d = 1, accidental 1, just 0 and value 1. With an explicit accidental,
// just stays d and value is their plain sum, which is not folded again: index 0 with -1 gives
// value -1.
Json pitchClass(int index, int accidental, const std::string& intonation)
{
    Json pc = defaultRecord("PitchClass");
    const int d = ((index % 12) + 12) % 12;
    int just = d;
    if (accidental == 100) {
        accidental = (d == 1 || d == 3 || d == 6 || d == 8 || d == 10) ? 1 : 0;
        just = ((d - accidental) % 12 + 12) % 12;
    }
    pc.at("just"sv) = just;
    pc.at("accidental"sv) = accidental;
    pc.at("value"sv) = std::int64_t(just) + accidental;
    pc.at("intonation"sv) = !intonation.empty() ? intonation : (accidental == -1 ? "flat" : "sharp");
    return pc;
}

// Works on a copy and fills only members that are absent or null, so whatever the old chord stores
// is kept. Members not filled here, such as strings and fingerings, must already exist, because
// GpStream::chord fetches them with at(), which throws on a missing name.
Json newLayoutOfOldChord(const Json& chord)
{
    Json out = chord;
    out["newFormat"] = true;
    // operator[] creates a missing member as null, so one test covers both the absent and the null
    // case.
    auto orValue = [&](const char* name, Json value) {
        Json& slot = out[name];
        if (slot.is_null())
            slot = std::move(value);
    };
    orValue("sharp", true);
    orValue("root", 12);
    for (const char* name : {"type", "extension", "bass", "tonality", "fifth", "ninth", "eleventh"})
        orValue(name, 0);
    orValue("add", false);
    orValue("barres", Json::array());
    orValue("show", false);
    // In the old layout a first fret of 0 means that no fret values follow. The new layout writes
    // the frets in every case, so 0 is replaced by 1.
    Json& firstFret = out["firstFret"];
    if (firstFret.is_null() || firstFret == 0)
        firstFret = 1;
    // Pads to seven entries with true, the same value the writer puts in for an entry that is not
    // there. An empty list becomes seven trues; a longer one is not cut.
    Json& omissions = out["omissions"];
    if (omissions.is_null())
        omissions = Json::array();
    if (omissions.is_array())
        while (omissions.size() < 7)
            omissions.push_back(true);
    return out;
}

// One routine codes both directions: the order of the calls is the byte layout, so a step moved or
// added changes reading and writing together. When writing, values come from the record; when
// reading, a placeholder is passed and the returned value is stored.
void GpStream::chord(Json& slot, int stringCount)
{
    const bool gp3 = majorVersion == 3;
    // A GP5 file holds every chord in the new layout.
    Json rewritten;
    // The old chord is converted into a local record, which is then coded in place of the slot, so
    // writing leaves the caller's document as it was.
    const bool oldInGp5 = writing && majorVersion == 5 && !flagValue(slot, "newFormat");
    if (oldInGp5)
        rewritten = newLayoutOfOldChord(slot);
    Json& chord = oldInGp5 ? rewritten : slot;
    if (!writing) {
        chord = defaultRecord("Chord");
        chord.at("strings"sv) = Json::array();
        for (int k = 0; k < stringCount; ++k)
            chord.at("strings"sv).push_back(-1);
        chord.at("length"sv) = stringCount;
    }
    boolField(chord, "newFormat");

    // Width of the short fields: four signed bytes in GP3, one unsigned byte otherwise.
    auto small = [&](int v) { return gp3 ? integer(v, 4, true) : integer(v, 1, false); };
    Json& strings = chord.at("strings"sv);
    // The number of fret places in the stream is fixed and need not match the track. When writing,
    // places past the stored strings get -1. When reading, every place is consumed but only the
    // first stringCount are kept: with 7 places and 4 strings, three values are dropped; with 6
    // places and 7 strings, the last string keeps its preset -1.
    auto frets = [&](int count) {
        for (int k = 0; k < count; ++k) {
            int v = 0;
            if (writing)
                v = k < static_cast<int>(strings.size()) ? intOrValue(strings.at(k)) : -1;
            v = integer(v, 4, true);
            if (!writing && k < stringCount)
                strings.at(k) = v;
        }
    };

    // Only GP3 and GP4 files hold the old layout; GP5 reads the new one
    // whatever its first byte says.
    if (majorVersion != 5 && !flagValue(chord, "newFormat")) {
        textField(*this, chord, "name", TextLayout::IntAndByte);
        intField(chord, "firstFret", 4, true);
        if (intOrValue(chord.at("firstFret"sv)) != 0)
            frets(6);
        return;
    }

    boolField(chord, "sharp");
    reserved(3);
    const std::string intonationAfterSharp = flagValue(chord, "sharp") ? "sharp" : "flat";
    // Reading passes 100, so pitchClass picks the spelling, while the intonation text follows the
    // chord's sharp flag, which therefore has to be coded first. A stored 10 becomes just 9,
    // accidental 1, value 10, marked "flat" when the flag is off.
    auto pitch = [&](const char* name, bool wide) {
        Json& slot = chord.at(name);
        const int v0 = writing ? intOrValue(slot) : 0;
        const int v = wide ? integer(v0, 4, true) : small(v0);
        if (!writing)
            slot = pitchClass(v, 100, intonationAfterSharp);
    };
    auto enumeration = [&](const char* name, const char* type, bool wide) {
        Json& slot = chord.at(name);
        const int v0 = writing ? intOrValue(slot) : 0;
        const int v = wide ? integer(v0, 4, true) : small(v0);
        if (!writing)
            slot = enumObject(type, v);
    };

    pitch("root", false);
    enumeration("type", "ChordType", false);
    enumeration("extension", "ChordExtension", false);
    pitch("bass", true);
    enumeration("tonality", "ChordAlteration", true);
    boolField(chord, "add");
    textField(*this, chord, "name", TextLayout::FixedField, 22);
    enumeration("fifth", "ChordAlteration", false);
    enumeration("ninth", "ChordAlteration", false);
    enumeration("eleventh", "ChordAlteration", false);
    intField(chord, "firstFret", 4, true);
    frets(gp3 ? 6 : 7);

    const int slotCount = gp3 ? 2 : 5;
    Json& barres = chord.at("barres"sv);
    // The size is capped before the cast to int so that a huge array cannot wrap to a small count;
    // 1000 still exceeds both slot counts and is refused below.
    int n = writing ? static_cast<int>(std::min<std::size_t>(barres.size(), 1000)) : 0;
    if (writing)
        require(n <= slotCount, "Invalid chord barre count");
    n = small(n);
    // Checked again because, when reading, the count comes from the stream and bounds the indexes
    // into values, which has room for five barres.
    require(n >= 0 && n <= slotCount, "Invalid chord barre count");
    int values[3][5] = {};
    const char* fields[3] = {"fret", "start", "end"};
    // Barres are stored by column: all frets, then all starts, then all ends, with 0 in unused
    // slots. Two GP5 barres at frets 3 and 5 begin 3, 5, 0, 0, 0. Reading must therefore collect
    // the whole table before it can build a barre.
    for (int f = 0; f < 3; ++f) {
        for (int k = 0; k < slotCount; ++k) {
            const int v = writing && k < n ? intOrValue(barres.at(k).at(fields[f])) : 0;
            values[f][k] = small(v);
        }
    }
    if (!writing) {
        barres = Json::array();
        for (int k = 0; k < n; ++k) {
            Json b = defaultRecord("Barre");
            for (int f = 0; f < 3; ++f)
                b.at(fields[f]) = values[f][k];
            barres.push_back(std::move(b));
        }
    }

    Json& omissions = chord.at("omissions"sv);
    if (!writing)
        omissions = Json::array();
    for (int k = 0; k < 7; ++k) {
        int v = 0;
        if (writing)
            v = k < static_cast<int>(omissions.size()) ? (omissions.at(k).get<bool>() ? 1 : 0) : 1;
        v = integer(v, 1, false);
        if (!writing)
            omissions.push_back(v != 0);
    }
    reserved(1);

    if (!gp3) {
        Json& fingerings = chord.at("fingerings"sv);
        if (!writing)
            fingerings = Json::array();
        for (int k = 0; k < 7; ++k) {
            int v = 0;
            if (writing)
                v = k < static_cast<int>(fingerings.size()) ? intOrValue(fingerings.at(k)) : -2;
            v = integer(v, 1, true);
            if (!writing)
                fingerings.push_back(enumObject("Fingering", v));
        }
        boolField(chord, "show");
    }
}

// Gets the result by really writing the chord and reading the bytes back, so it follows
// GpStream::chord without a second set of rules. The buffer holds the chord alone, with no file
// header, which is why the reader's version is set by hand. Both passes need the same stringCount,
// and an exception from either goes to the caller.
Json chordAsGp5Reads(const Json& chord, int stringCount)
{
    GpStream w = GpStream::writer();
    Json copy = chord;
    w.chord(copy, stringCount);
    GpStream r = GpStream::reader(w.buffer);
    r.majorVersion = 5;
    Json back;
    r.chord(back, stringCount);
    return back;
}

namespace {

// The order matters twice: it is the order of the values in the stream, and the index is the bit
// number in the flags byte, from volume in bit 0 to tremolo in bit 5.
constexpr const char* kMixValues[6] = {"volume", "balance", "chorus", "reverb", "phaser", "tremolo"};

Json mixItem(int value)
{
    Json item = defaultRecord("MixTableItem");
    item.at("value"sv) = value;
    return item;
}

} // namespace

// Coded in passes: first all values, with -1 for "no change", then a duration for each value
// present, then the flags. When reading, a negative value leaves its slot null, and the later
// passes rely on that.
void GpStream::mixTableChange(Json& change)
{
    const bool gp5 = majorVersion == 5;
    if (!writing)
        change = defaultRecord("MixTableChange");

    const int instrument = integer(writing ? (change.at("instrument"sv).is_null() ? -1 : intOrValue(change.at("instrument"sv))) : 0,
                                   1, true);

    // When reading, the GP5 fields must be consumed even without an instrument change, so they go
    // into a local record that is kept only if the instrument is 0 or more.
    Json rse = writing ? change.at("rse"sv) : defaultRecord("RSEInstrument");
    if (gp5) {
        intField(rse, "instrument", 4, true);
        intField(rse, "unknown", 4, true);
        intField(rse, "soundBank", 4, true);
        intField(rse, "effectNumber", is510 ? 4 : 2, true);
        if (!is510)
            reserved(2);
    }
    if (!writing && instrument >= 0) {
        change.at("instrument"sv) = mixItem(instrument);
        change.at("rse"sv) = std::move(rse);
    }

    for (const char* name : kMixValues) {
        Json& slot = change.at(name);
        const int v = integer(writing ? (slot.is_null() ? -1 : intOrValue(slot)) : 0, 1, true);
        if (!writing && v >= 0)
            slot = mixItem(v);
    }

    std::string tempoName;
    if (gp5)
        tempoName = text(writing ? change.at("tempoName"sv).get_ref<const std::string&>() : std::string(),
                         TextLayout::IntAndByte);
    Json& tempo = change.at("tempo"sv);
    const int t = integer(writing ? (tempo.is_null() ? -1 : intOrValue(tempo)) : 0, 4, true);
    if (!writing && t >= 0) {
        tempo = mixItem(t);
        change.at("tempoName"sv) = std::move(tempoName);
    }

    // The slots filled above steer this pass in both directions. A change of volume and tempo
    // alone has exactly two durations, the tempo's last.
    for (const char* name : kMixValues) {
        Json& slot = change.at(name);
        if (!slot.is_null())
            intField(slot, "duration", 1, true);
    }
    if (!tempo.is_null()) {
        intField(tempo, "duration", 1, true);
        if (gp5 && is510)
            boolField(change, "hideTempo");
        else
            change.at("hideTempo"sv) = false;
    }

    if (majorVersion >= 4) {
        // Volume and reverb applied to all tracks give 1 | 8 = 9; with useRSE set as well the byte
        // is 0x49.
        int bits = 0;
        if (writing) {
            for (int i = 0; i < 6; ++i) {
                const Json& slot = change.at(kMixValues[i]);
                if (!slot.is_null() && flagValue(slot, "allTracks"))
                    bits |= 1 << i;
            }
            if (flagValue(change, "useRSE"))
                bits |= 0x40;
            const Json& wah = change.at("wah"sv);
            if (!wah.is_null() && flagValue(wah, "display"))
                bits |= 0x80;
        }
        bits = integer(bits, 1, false);
        if (!writing) {
            for (int i = 0; i < 6; ++i) {
                Json& slot = change.at(kMixValues[i]);
                if (!slot.is_null())
                    slot.at("allTracks"sv) = (bits & (1 << i)) != 0;
            }
            if (gp5)
                change.at("useRSE"sv) = (bits & 0x40) != 0;
        }
        if (gp5) {
            Json& wah = change.at("wah"sv);
            const int w = integer(writing ? (wah.is_null() ? -1 : intOrValue(wah)) : 0, 1, true);
            if (!writing) {
                // A GP5 read builds a wah record even for -1, so a null wah does not come back as
                // null.
                wah = defaultRecord("WahEffect");
                wah.at("value"sv) = w;
                wah.at("display"sv) = (bits & 0x80) != 0;
            }
        }
    }
    if (gp5 && is510) {
        // Uses the change's own record, since the local rse may have been moved from by now.
        Json& target = change.at("rse"sv);
        textField(*this, target, "effect", TextLayout::IntAndByte);
        textField(*this, target, "effectCategory", TextLayout::IntAndByte);
    }
}

} // namespace tavlo::gp
