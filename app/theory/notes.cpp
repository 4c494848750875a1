/*
 * Turns MIDI numbers and chord types into display text through fixed tables. Pitches are first
 * reduced to a class 0..11, which then indexes the sharp or flat table, while percussion notes
 * index their own table after a range check. The tables are positional, so the order of their
 * entries is part of the meaning. The functions change no shared state, and the list-returning
 * ones build a new list per call, except the drum kits, which are kept in one static list.
 */
#include "theory/notes.h"

namespace tavlo::notes {

bool isBlackKey(int pitch)
{
    switch (((pitch % 12) + 12) % 12) {
    case 1:
    case 3:
    case 6:
    case 8:
    case 10:
        return true;
    default:
        return false;
    }
}

namespace {

const char* const sharpTable[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
const char* const flatTable[12] = {"C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B"};

// Entry i names note 35 + i, so inserting or removing an entry would shift the names of the notes
// after it.
const char* const percussionTable[47] = {
    "Acoustic Bass Drum", "Bass Drum 1",   "Side Stick",     "Acoustic Snare", "Hand Clap",
    "Electric Snare",     "Low Floor Tom", "Closed Hi-Hat",  "High Floor Tom", "Pedal Hi-Hat",
    "Low Tom",            "Open Hi-Hat",   "Low-Mid Tom",    "Hi-Mid Tom",     "Crash Cymbal 1",
    "High Tom",           "Ride Cymbal 1", "Chinese Cymbal", "Ride Bell",      "Tambourine",
    "Splash Cymbal",      "Cowbell",       "Crash Cymbal 2", "Vibraslap",      "Ride Cymbal 2",
    "Hi Bongo",           "Low Bongo",     "Mute Hi Conga",  "Open Hi Conga",  "Low Conga",
    "High Timbale",       "Low Timbale",   "High Agogo",     "Low Agogo",      "Cabasa",
    "Maracas",            "Short Whistle", "Long Whistle",   "Short Guiro",    "Long Guiro",
    "Claves",             "Hi Wood Block", "Low Wood Block", "Mute Cuica",     "Open Cuica",
    "Mute Triangle",      "Open Triangle",
};

int pitchClass(int pitch)
{
    // The remainder takes the sign of the pitch in C++, so -1 % 12 is -1; adding 12 and reducing
    // again gives 11, a valid table index.
    return ((pitch % 12) + 12) % 12;
}

}  // namespace

QString name(int pitch, bool sharp)
{
    return QLatin1String((sharp ? sharpTable : flatTable)[pitchClass(pitch)]);
}

QStringList sharpNames()
{
    QStringList out;
    for (const char* n : sharpTable)
        out << QLatin1String(n);
    return out;
}

// For 61 the class is 1 and (61 - 1) / 12 - 1 is 4, giving "C#4"; for -1 the class is 11 and -12 /
// 12 - 1 is -2, giving "B-2".
QString pitchName(int pitch)
{
    // Floor division keeps the octave right for the (undefined) negative pitches too.
    const int octave = (pitch - pitchClass(pitch)) / 12 - 1;
    return QLatin1String(sharpTable[pitchClass(pitch)]) + QString::number(octave);
}

QStringList percussionNames()
{
    QStringList out;
    for (const char* n : percussionTable)
        out << QLatin1String(n);
    return out;
}

QString percussionName(int note)
{
    // This check keeps the index inside the table: 35 reads entry 0 and 81 reads entry 46, the
    // last.
    if (note >= 35 && note <= 81)
        return QLatin1String(percussionTable[note - 35]);
    return QStringLiteral("MIDI note %1").arg(note);
}

const QList<DrumKit>& drumKits()
{
    // Built on the first call and kept until exit, so the returned reference stays valid. A kit's
    // list position is not its program: "Room" is at index 1 but has program 8.
    static const QList<DrumKit> kits = {
        {0, QStringLiteral("Standard")},   {8, QStringLiteral("Room")},
        {16, QStringLiteral("Power")},     {24, QStringLiteral("Electronic")},
        {25, QStringLiteral("TR-808")},    {32, QStringLiteral("Jazz")},
        {40, QStringLiteral("Brush")},     {48, QStringLiteral("Orchestra")},
        {56, QStringLiteral("Sound Effects")},
    };
    return kits;
}

}  // namespace tavlo::notes

namespace tavlo::chords {

QStringList typeLabels()
{
    // A label's position is its chord type, so "maj" is 0, "min" is 4 and "5" is 14.
    return {QStringLiteral("maj"),   QStringLiteral("7"),       QStringLiteral("maj7"),  QStringLiteral("6"),
            QStringLiteral("min"),   QStringLiteral("min7"),    QStringLiteral("minMaj7"), QStringLiteral("min6"),
            QStringLiteral("sus2"),  QStringLiteral("sus4"),    QStringLiteral("7sus2"), QStringLiteral("7sus4"),
            QStringLiteral("dim"),   QStringLiteral("aug"),     QStringLiteral("5")};
}

}  // namespace tavlo::chords
