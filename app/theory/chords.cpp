/*
 * Converts chord records between JSON and plain Definition values, derives semitone intervals and
 * the printed symbol from a definition, and works out the fret diagram of a record. Type,
 * extension and alteration codes are read without range checks, so the code that interprets them
 * carries its own fallbacks. Writing depends on the interval step, since a degree without an
 * interval is stored as omitted. The diagram step stands apart: it reads the frets under "strings"
 * and leaves the harmony keys alone.
 */
#include "theory/chords.h"

#include "model/chords.h"
#include "theory/notes.h"

#include <algorithm>
#include <set>
#include <vector>

namespace tavlo::chords {

namespace {

struct TypeRow {
    int third;
    int fifth;
    int seventh;
};

// Third, base fifth and seventh slot of each ChordType (-1: none).
constexpr TypeRow typeTable[15] = {
    {4, 7, -1}, {4, 7, 10}, {4, 7, 11}, {4, 7, 9},  {3, 7, -1}, {3, 7, 10}, {3, 7, 11}, {3, 7, 9},
    {2, 7, -1}, {5, 7, -1}, {2, 7, 10}, {5, 7, 10}, {3, 6, 9},  {4, 8, -1}, {-1, 7, -1},
};

// Expects an object holding a numeric "value"; a missing key, another shape or a non-number gives
// the fallback instead of an exception.
int memberValue(const Json& chord, const char* key, int fallback)
{
    const auto it = chord.find(key);
    if (it == chord.end() || !it->is_object())
        return fallback;
    const auto value = it->find("value");
    if (value == it->end() || !value->is_number())
        return fallback;
    return value->get<int>();
}

// The % operator keeps the sign of its left side, so negatives need the second step: -1 stays -1,
// then becomes 11.
int wrap12(int v)
{
    return ((v % 12) + 12) % 12;
}

}  // namespace

Definition readDefinition(const Json& chord)
{
    Definition d;
    if (!chord.is_object())
        return d;
    if (const auto it = chord.find("sharp"); it != chord.end())
        d.sharp = it->get<bool>();
    if (const auto it = chord.find("add"); it != chord.end())
        d.add = it->get<bool>();
    d.root = memberValue(chord, "root", 0);
    d.type = memberValue(chord, "type", 0);
    d.extension = memberValue(chord, "extension", 0);
    d.tonality = memberValue(chord, "tonality", 0);
    d.fifth = memberValue(chord, "fifth", 0);
    d.ninth = memberValue(chord, "ninth", 0);
    d.eleventh = memberValue(chord, "eleventh", 0);
    // The root is the fallback and so has to be read first; a record without a bass becomes a
    // chord in root position.
    d.bass = memberValue(chord, "bass", d.root);
    if (const auto it = chord.find("omissions"); it != chord.end() && it->is_array()) {
        // Entries past the seventh are ignored and missing ones stay false, but a non-boolean
        // entry raises the library's type error.
        const size_t n = std::min<size_t>(7, it->size());
        for (size_t i = 0; i < n; ++i)
            d.omissions[i] = (*it)[i].get<bool>();
    }
    return d;
}

void writeDefinition(Json& chord, const Definition& d)
{
    chord["newFormat"] = true;
    chord["sharp"] = d.sharp;
    chord["root"] = pitch(d.root, d.sharp);
    chord["bass"] = pitch(d.bass, d.sharp);
    chord["type"] = enumeration("ChordType", d.type);
    chord["extension"] = enumeration("ChordExtension", d.extension);
    chord["add"] = d.add;
    chord["tonality"] = enumeration("ChordAlteration", d.tonality);
    chord["fifth"] = enumeration("ChordAlteration", d.fifth);
    chord["ninth"] = enumeration("ChordAlteration", d.ninth);
    chord["eleventh"] = enumeration("ChordAlteration", d.eleventh);
    const Intervals iv = intervals(d);
    Json omissions = Json::array();
    // Degrees the chord lacks are flagged too: C major has intervals 0, 4, 7 and four times -1, so
    // its last four flags are stored as true and come back that way when read.
    for (int i = 0; i < 7; ++i)
        omissions.push_back(d.omissions[i] || iv[i] == -1);
    chord["omissions"] = std::move(omissions);
}

// Builds the slots in layers, type, extension, then single alterations, with later layers
// overwriting earlier ones. C9 (type 0, extension 1) gives 0, 4, 7, 10, 2, -1, -1. Omissions are
// not applied here, and an unknown type counts as major.
Intervals intervals(const Definition& d)
{
    Intervals iv = {0, 4, -1, -1, -1, -1, -1};
    const TypeRow& row = (d.type >= 0 && d.type < 15) ? typeTable[d.type] : typeTable[0];
    iv[1] = row.third;
    iv[3] = row.seventh;
    const int baseFifth = row.fifth;
    if (d.extension >= 1 && d.extension <= 3) {
        if (!d.add) {
            // A stacked extension needs a seventh slot; a type that already fills it, such as type
            // 3 with 9, keeps its own value.
            if (iv[3] == -1)
                iv[3] = 10;
            iv[4] = 2;
            if (d.extension >= 2)
                iv[5] = 5;
            if (d.extension == 3)
                iv[6] = 9;
        } else {
            iv[3 + d.extension] = d.extension == 1 ? 2 : d.extension == 2 ? 5 : 9;
        }
        int& top = iv[3 + d.extension];
        if (d.tonality == 1)
            top = wrap12(top - 1);
        else if (d.tonality == 2)
            top = wrap12(top + 1);
    }
    iv[2] = wrap12(baseFifth + (d.fifth == 1 ? -1 : d.fifth == 2 ? 1 : 0));
    // An explicit ninth or eleventh works without an extension and replaces what tonality did to
    // the same slot.
    if (d.ninth != 0)
        iv[4] = d.ninth == 1 ? 1 : d.ninth == 2 ? 3 : 2;
    if (d.eleventh != 0)
        iv[5] = d.eleventh == 1 ? 4 : d.eleventh == 2 ? 6 : 5;
    return iv;
}

QString name(const Definition& d)
{
    QString s = notes::name(d.root, d.sharp);
    const QString n = QString::number(d.extension == 1 ? 9 : d.extension == 2 ? 11 : 13);
    const QStringList labels = typeLabels();
    const QString label = (d.type >= 0 && d.type < labels.size()) ? labels[d.type] : QString();
    const bool stacked = d.extension != 0 && !d.add;
    // On these types the number replaces the type label, so type 1 with extension 1 reads C9;
    // types not listed keep their label in front of the number.
    if (stacked && (d.type == 0 || d.type == 1))
        s += n;
    else if (stacked && d.type == 2)
        s += QStringLiteral("maj") + n;
    else if (stacked && d.type == 6)
        s += QStringLiteral("minMaj") + n;
    else if (stacked && (d.type == 4 || d.type == 5))
        s += QStringLiteral("min") + n;
    else {
        s += label;
        if (d.extension != 0)
            s += (d.add ? QStringLiteral("add") : QString()) + n;
    }
    if (d.tonality != 0)
        s += d.tonality == 1 ? QStringLiteral("-") : QStringLiteral("+");
    const std::pair<int, const char*> alterations[] = {{d.fifth, "5"}, {d.ninth, "9"}, {d.eleventh, "11"}};
    for (const auto& [value, degree] : alterations)
        if (value != 0)
            s += QLatin1Char('/') + QLatin1String(degree) + (value == 1 ? QLatin1Char('-') : QLatin1Char('+'));
    if (wrap12(d.bass) != wrap12(d.root))
        s += QLatin1Char('/') + notes::name(d.bass, d.sharp);
    if (d.omissions[2])
        s += QStringLiteral(" (no5)");
    return s;
}

void completeDiagram(Json& chord)
{
    std::vector<int> frets;
    if (const auto it = chord.find("strings"); it != chord.end() && it->is_array())
        for (const Json& f : *it)
            frets.push_back(f.is_number() ? f.get<int>() : -1);
    chord["barres"] = Json::array();
    std::set<int> fretted;
    for (int f : frets)
        if (f > 0)
            fretted.insert(f);
    const int lowest = fretted.empty() ? 0 : *fretted.begin();
    chord["firstFret"] = (lowest >= 4 && lowest <= 99) ? lowest : 1;

    // Fingers follow the rank among distinct frets and stop at 4: frets 1, 3, 5, 6, 8 get 1, 2, 3,
    // 4, 4.
    auto fingerOf = [&](int fret) {
        const int rank = static_cast<int>(std::distance(fretted.begin(), fretted.find(fret)));
        return std::min(rank + 1, 4);
    };
    Json fingerings = Json::array();
    for (size_t i = 0; i < 7; ++i) {
        const int fret = i < frets.size() ? frets[i] : 0;
        fingerings.push_back(enumeration("Fingering", fret > 0 ? fingerOf(fret) : -2));
    }
    chord["fingerings"] = std::move(fingerings);

    // Taken after the last key has been written, so nothing is inserted into the record while the
    // reference is held.
    Json& barres = chord["barres"];
    for (int fret : fretted) {
        int count = 0;
        int last = 0;
        for (size_t s = 0; s < frets.size(); ++s) {
            // A lower or open fret ends the scan, while a muted string (-1) is passed over. With
            // frets 1, 1, 2, 3, 3, 1, fret 1 is found on strings 1, 2 and 6 and gives start 6, end
            // 1; fret 3 stops at string 1 and gives no barre.
            if (frets[s] >= 0 && frets[s] < fret)
                break;
            if (frets[s] == fret) {
                ++count;
                last = static_cast<int>(s) + 1;
            }
        }
        if (count >= 2 && barres.size() <= 4) {
            Json b = Json::object();
            b["$type"] = "Barre";
            b["fret"] = fret;
            b["start"] = last;
            b["end"] = 1;
            barres.push_back(std::move(b));
        }
    }
}

}  // namespace tavlo::chords
