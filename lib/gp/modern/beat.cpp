// GPIF beats and notes.
#include "gp/modern/gpif.h"

#include "model/defaults.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace tavlo::gp {

namespace {

// Turns GPIF beats and the notes they refer to into the document's beat and note records. gpifBeat
// starts from a copy of a default beat cached per rhythm, converts the referenced notes one by
// one, sorts them by string and then fills in the beat's effects, some of which land on the notes.
// The velocity and the last fret of each string are passed by reference and carry over from beat
// to beat, so beats must be converted in playing order. Counters in the shared context stop
// oversized scores.
const Json& defaults(const char* type)
{
    return parsedModelDefaults().at(type);
}

// Semitones of a natural note above C. An unknown or empty name gives -1, which convertNote uses
// to refuse a note without a pitch.
int stepOf(const QString& text)
{
    static const std::map<QString, int> steps = {
        {QStringLiteral("C"), 0}, {QStringLiteral("D"), 2}, {QStringLiteral("E"), 4}, {QStringLiteral("F"), 5},
        {QStringLiteral("G"), 7}, {QStringLiteral("A"), 9}, {QStringLiteral("B"), 11},
    };
    const auto it = steps.find(text);
    return it == steps.end() ? -1 : it->second;
}

int accidentalOf(const QString& text)
{
    if (text == QLatin1String("#"))
        return 1;
    if (text == QLatin1String("b"))
        return -1;
    if (text == QLatin1String("x"))
        return 2;
    if (text == QLatin1String("bb"))
        return -2;
    return 0;
}

// MIDI notes by drum element (row) and variation (column): element 15 with variation 2 gives 59.
// The bounds 0..16 and 0..2 are checked before the lookup.
constexpr int drumElements[17][3] = {
    {35, 35, 35}, {38, 38, 37}, {56, 56, 56}, {56, 56, 56}, {56, 56, 56}, {43, 43, 43},
    {45, 45, 45}, {47, 47, 47}, {48, 48, 48}, {50, 50, 50}, {42, 46, 46}, {44, 44, 44},
    {57, 57, 57}, {49, 49, 49}, {55, 55, 55}, {51, 51, 59}, {52, 52, 52},
};

// Pairs of GPIF slide bit and SlideType value. The bits can be combined: flags 5 = 1 + 4 yields
// the types 1 and 3.
constexpr int slideFlags[6][2] = {{1, 1}, {2, 2}, {4, 3}, {8, 4}, {16, -1}, {32, -2}};

bool enabled(const GpifElement& property)
{
    return property.child(u"Enable").present();
}

// Semitones above the fretted note at which a harmonic touched the given
// number of frets higher sounds (12: the octave, 7: octave and fifth ...).
int harmonicInterval(double frets)
{
    static const int intervals[12] = {12, 12, 36, 31, 28, 24, 12, 19, 12, 28, 12, 12};
    // The range is tested before the conversion to int; anything outside it, NaN included, falls
    // back to 12. Fractions are cut and the table repeats every 12 frets: 2.7 reads entry 2 (36),
    // and 19 reads entry 7 (19).
    const int k = frets > 0 && frets < 1000 ? int(frets) : 12;
    return intervals[k % 12];
}

// A pitch class of the sounding pitch, black keys spelt with sharps, as GP5
// files store the pitch of an artificial harmonic.
Json soundingPitchClass(std::int64_t pitch)
{
    // The second modulo brings negative pitches into range: -1 gives 11. A 10 is then split into
    // just 9 and accidental 1.
    const int d = int(((pitch % 12) + 12) % 12);
    const int accidental = (d == 1 || d == 3 || d == 6 || d == 8 || d == 10) ? 1 : 0;
    Json pc = defaults("PitchClass");
    pc.at("just") = d - accidental;
    pc.at("accidental") = accidental;
    pc.at("value") = d;
    pc.at("intonation") = "sharp";
    return pc;
}

// The GP5 stroke value (4 ... 128) of a brush lasting the given GPIF ticks.
int brushValue(int ticks)
{
    // 60 ticks (a 64th note) is the GP5 value 32; the nearest power of two.
    const double target = 1920.0 / ticks;
    int value = 4;
    // The value doubles while the target is at or past the geometric midpoint to the next power of
    // two. 120 ticks give a target of 16: it passes 5.7 and 11.3 but not 22.6, so the result is
    // 16.
    while (value < 128 && target >= value * std::sqrt(2.0))
        value *= 2;
    return value;
}

// String numbers start at 1. For percussion the number is clamped without regard to the track's
// string count, so percussion paths must not call this.
std::int64_t openPitch(const Json& strings, std::int64_t number)
{
    return strings.at(std::size_t(number - 1)).at("value").get<std::int64_t>();
}

// Builds one note record. Percussion keeps the MIDI number as the fret, a note without a string is
// placed by its pitch, and otherwise the file's fingering is used. usedStrings and lastFret are
// read and then updated here, so the order of calls affects later placements.
Json convertNote(GpifContext& context, const GpifElement& n, const Json& track, int velocity,
                 FretMemory& lastFret, const std::vector<int>& articulations, std::array<bool, 17>& usedStrings)
{
    ++context.noteCount;
    requireGpif(context.noteCount <= gpifNoteLimit, "GPIF note limit exceeded");
    context.spendRecords(1, scoreBytesPerNote);
    ++context.velocityCount;
    context.velocitySum += velocity;

    const GpifProperties property(n);
    const Json& strings = track.at("strings");
    const auto stringCount = std::int64_t(strings.size());
    const std::int64_t offset = track.value("offset", 0);
    Json note = defaults("Note");

    const std::int64_t r = toInt(property(u"String").childText(u"String"), -1);
    // GPIF counts strings from 0 at the other end: on six strings 0 becomes 6 and 5 becomes 1. A
    // missing one reads as -1 and leaves s past the last string until a branch below sets it.
    std::int64_t s = stringCount - r;
    std::int64_t midi = toInt(property(u"Midi").childText(u"Number"), -1);
    std::int64_t fret = toInt(property(u"Fret").childText(u"Fret"), -1);
    const bool muted = enabled(property(u"Muted"));
    const bool tieDestination = n.child(u"Tie").attribute(u"destination") == QLatin1String("true");
    const bool percussion = track.at("isPercussionTrack").get<bool>();

    if (percussion) {
        const int element = toInt(property(u"Element").childText(u"Element"), -1);
        const int variation = toInt(property(u"Variation").childText(u"Variation"), 0);
        if (midi < 0 && element >= 0 && element <= 16 && variation >= 0 && variation <= 2)
            midi = drumElements[element][variation];
        // Next in line is the fret, which an articulation index within the list overrides. If
        // nothing supplied a number, midi is still negative and the range check refuses the note.
        if (midi < 0) {
            midi = fret;
            const int articulation = toInt(n.childText(u"InstrumentArticulation"), -1);
            if (articulation >= 0 && std::size_t(articulation) < articulations.size())
                midi = articulations[std::size_t(articulation)];
        }
        requireGpif(midi >= 0 && midi <= 127, "Invalid percussion MIDI note");
        fret = midi;
        s = std::clamp<std::int64_t>(s, 1, 6);
    } else if (r < 0) {
        std::int64_t pitch = -1;
        if (midi >= 0) {
            pitch = midi;
        } else {
            if (property(u"Tone").present()) {
                pitch = 12 * std::int64_t(toInt(property(u"Octave").childText(u"Number"), 0)) +
                        toInt(property(u"Tone").childText(u"Step"), 0);
            }
            if (pitch < 0) {
                const GpifElement& p = property(u"ConcertPitch").child(u"Pitch");
                const int step = stepOf(p.childText(u"Step"));
                requireGpif(step >= 0, "GPIF note has no pitch or fingering");
                pitch = step + 12 * std::int64_t(toInt(p.childText(u"Octave"), 0)) + accidentalOf(p.childText(u"Accidental"));
            }
        }
        // Strings are tried from number 1, and the first free one whose open pitch is not above
        // the note wins: with strings 64 and 59 and no offset, pitch 64 goes to string 1 at fret
        // 0, or to string 2 at fret 5 when the first is taken. A tie destination searches on for a
        // string whose last fret gives the same pitch, and without a match keeps the last playable
        // one. When no string fits, the last is used and the fret may turn negative.
        std::int64_t chosen = stringCount;
        for (std::int64_t i = 1; i <= stringCount; ++i) {
            const std::int64_t base = openPitch(strings, i) + offset;
            if (pitch < base || usedStrings[std::size_t(i)])
                continue;
            chosen = i;
            if (!tieDestination)
                break;
            const int* last = lastFret.find(int(i));
            if (last && *last == pitch - base)
                break;
        }
        s = chosen;
        fret = pitch - openPitch(strings, chosen) - offset;
    } else {
        requireGpif(s >= 1 && s <= stringCount, "GPIF note uses an invalid string");
        // A tied note may leave out its fret; it then continues the last fret on that string.
        if (fret < 0 && tieDestination) {
            if (const int* last = lastFret.find(int(s)))
                fret = *last;
        }
    }
    requireGpif(fret >= -127 && fret <= 255, "GPIF note has an invalid fret");

    usedStrings[std::size_t(s)] = true;
    note.at("string") = s;
    note.at("value") = fret;
    note.at("velocity") = velocity;
    // Muted takes precedence, so a muted tie destination is stored as 3.
    note.at("type").at("value") = muted ? 3 : tieDestination ? 2 : 1;
    lastFret.frets[int(s)] = int(fret);

    Json& effect = note.at("effect");
    effect.at("palmMute") = enabled(property(u"PalmMuted"));
    effect.at("hammer") = enabled(property(u"HopoOrigin"));
    effect.at("letRing") = n.child(u"LetRing").present();
    effect.at("ghostNote") = n.childText(u"AntiAccent").compare(QLatin1String("normal"), Qt::CaseInsensitive) == 0;
    const QString vibrato = n.childText(u"Vibrato");
    effect.at("vibrato") = vibrato == QLatin1String("Slight") || vibrato == QLatin1String("Wide");
    // The accent is a bit set: 9 = 1 + 8 marks the note staccato and accentuated, and the staccato
    // bit also sets the duration percentage to 0.5.
    const int accent = toInt(n.childText(u"Accent"), 0);
    effect.at("staccato") = (accent & 1) != 0;
    effect.at("heavyAccentuatedNote") = (accent & 4) != 0;
    effect.at("accentuatedNote") = (accent & 8) != 0;
    if (accent & 1)
        note.at("durationPercent") = 0.5;
    static const QString fingers = QStringLiteral("PIMAC");
    if (const GpifElement& left = n.child(u"LeftFingering"); left.present()) {
        const auto k = fingers.indexOf(left.text.trimmed());
        if (k >= 0)
            effect.at("leftHandFinger").at("value") = int(k);
    }
    if (const GpifElement& right = n.child(u"RightFingering"); right.present()) {
        const auto k = fingers.indexOf(right.text.trimmed());
        if (k >= 0)
            effect.at("rightHandFinger").at("value") = int(k);
    }
    const int flags = toInt(property(u"Slide").childText(u"Flags"), 0);
    for (const auto& [bit, value] : slideFlags)
        if (flags & bit)
            effect.at("slides").push_back(Json{{"$enum", "SlideType"}, {"value", value}});
    if (property(u"Bended").present())
        effect.at("bend") = gpifBend(n, u"Bend", false);

    const QString harmonic = property(u"HarmonicType").childText(u"HType").toLower();
    if (harmonic == QLatin1String("natural")) {
        effect.at("harmonic") = defaults("NaturalHarmonic");
    } else if (harmonic == QLatin1String("pinch")) {
        effect.at("harmonic") = defaults("PinchHarmonic");
    } else if (harmonic == QLatin1String("semi")) {
        effect.at("harmonic") = defaults("SemiHarmonic");
    } else if (harmonic == QLatin1String("tap") || harmonic == QLatin1String("artificial")) {
        // GPIF counts the harmonic fret from the fretted note ("12.000000":
        // an octave above it); the document holds the fret touched (tapped)
        // and the pitch class and octave of the sounding note (artificial).
        const double frets = toDouble(property(u"HarmonicFret").childText(u"HFret"), 12.0);
        if (harmonic == QLatin1String("tap")) {
            Json h = defaults("TappedHarmonic");
            // A note on fret 5 with 12 frets above it is touched at 17. The clamp comes first so
            // that llround gets a number in range, and the sum is capped at 255.
            const std::int64_t touched = std::max<std::int64_t>(fret, 0) + std::llround(std::clamp(frets, 0.0, 255.0));
            h.at("fret") = std::min<std::int64_t>(touched, 255);
            effect.at("harmonic") = std::move(h);
        } else {
            Json h = defaults("ArtificialHarmonic");
            const int interval = harmonicInterval(frets);
            // With an open string of 64, no offset, fret 5 and 12 frets the sounding pitch is 69 +
            // 12 = 81: pitch class 9, octave 1. Percussion has no open string to add, so its base
            // is 0.
            const std::int64_t base = percussion ? 0 : openPitch(strings, s) + offset + std::max<std::int64_t>(fret, 0);
            h.at("pitch") = soundingPitchClass(base + interval);
            h.at("octave") = Json{{"$enum", "Octave"}, {"value", interval / 12}};
            effect.at("harmonic") = std::move(h);
        }
    }

    if (!percussion && n.child(u"Trill").present()) {
        // The trill is given as a pitch: 67 on a string tuned to 64 with no offset becomes fret 3.
        // A result outside 0..255 drops the trill and keeps the note.
        const std::int64_t trillFret = toInt(n.childText(u"Trill"), 0) - openPitch(strings, s) - offset;
        if (trillFret >= 0 && trillFret <= 255) {
            Json trill = defaults("TrillEffect");
            trill.at("fret") = trillFret;
            trill.at("duration").at("value") = 16;
            effect.at("trill") = std::move(trill);
        }
    }
    return note;
}

} // namespace

// Eight dynamics, 16 apart: MF at index 4 gives 15 + 64 = 79, and FFF gives 127. The match is
// exact, and -1 lets the caller keep the velocity in force.
int gpifDynamicVelocity(const QString& text)
{
    static const std::array<QString, 8> names = {
        QStringLiteral("PPP"), QStringLiteral("PP"), QStringLiteral("P"),  QStringLiteral("MP"),
        QStringLiteral("MF"),  QStringLiteral("F"),  QStringLiteral("FF"), QStringLiteral("FFF"),
    };
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == text)
            return 15 + 16 * int(i);
    return -1;
}

// Overwrites out completely, so its earlier content does not matter. velocity changes only when
// the beat names a known dynamic, and then holds for the beats after it.
void gpifBeat(Json& out, GpifContext& context, const GpifElement& beat, const Json& track, int start,
              int& velocity, FretMemory& lastFret, const std::vector<int>& articulations)
{
    ++context.beatCount;
    requireGpif(context.beatCount <= gpifBeatLimit, "GPIF beat limit exceeded");
    context.spendRecords(1, scoreBytesPerBeat);

    const GpifProperties property(beat);
    // One default beat per rhythm, copied whole, so no record is built only
    // to be replaced.
    const GpifElement* rhythm = &context.resolve(QStringLiteral("Rhythms"), beat.child(u"Rhythm").attribute(u"ref"));
    // The key is the address of the resolved rhythm, so those elements must stay in place while
    // the cache lives. The duration is computed from the first beat that uses a rhythm, hence
    // nothing specific to one beat may enter the template.
    auto cached = context.beatTemplates.find(rhythm);
    if (cached == context.beatTemplates.end()) {
        Json beatDefault = defaults("Beat");
        beatDefault.at("duration") = gpifDuration(context, beat);
        cached = context.beatTemplates.emplace(rhythm, std::move(beatDefault)).first;
    }
    out = cached->second;
    out.at("start") = start;
    if (const int v = gpifDynamicVelocity(beat.childText(u"Dynamic")); v >= 0)
        velocity = v;

    std::array<bool, 17> usedStrings{}; // strings 1..16
    Json& notes = out.at("notes");
    const QStringList noteIds = splitWords(beat.childText(u"Notes"));
    notes.get_ref<Json::array_t&>().reserve(std::size_t(noteIds.size()));
    bool tappedNote = false;
    for (const QString& id : noteIds) {
        const GpifElement& n = context.resolve(QStringLiteral("Notes"), id);
        notes.push_back(convertNote(context, n, track, velocity, lastFret, articulations, usedStrings));
        tappedNote = tappedNote || enabled(GpifProperties(n)(u"Tapped"));
    }
    auto& list = notes.get_ref<Json::array_t&>();
    // Notes are placed in file order and sorted only afterwards. The stable sort keeps that order
    // for notes with equal string numbers, which percussion can produce.
    std::stable_sort(list.begin(), list.end(), [](const Json& a, const Json& b) {
        return a.at("string").get<std::int64_t>() < b.at("string").get<std::int64_t>();
    });
    out.at("status").at("value") = list.empty() ? 2 : 1;

    Json& effect = out.at("effect");
    if (context.chordDiagrams)
        if (const auto chord = context.chordDiagrams->find(beat.childText(u"Chord"));
            chord != context.chordDiagrams->end())
            effect.at("chord") = chord->second;
    if (const GpifElement& text = beat.child(u"FreeText"); text.present())
        out.at("text") = context.heldText(text.text.trimmed(), gp5TextLength, "beat texts");
    effect.at("fadeIn") = beat.childText(u"Fadding") == QLatin1String("FadeIn");
    if (const GpifElement& pick = property(u"PickStroke"); pick.present())
        effect.at("pickStroke").at("value") = pick.childText(u"Direction") == QLatin1String("Up") ? 1 : 2;
    // The effect holds one value, so the first match wins: slapped, popped, tapped on the beat,
    // then tapped on a note.
    int slap = 0;
    if (enabled(property(u"Slapped")))
        slap = 2;
    else if (enabled(property(u"Popped")))
        slap = 3;
    else if (enabled(property(u"Tapped")))
        slap = 1;
    else if (tappedNote)
        slap = 1; // a tapped note: GP5 marks its beat as tapped
    effect.at("slapEffect").at("value") = slap;
    const QString vibrato = property(u"VibratoWTremBar").childText(u"Strength");
    effect.at("vibrato") = vibrato == QLatin1String("Wide") || vibrato == QLatin1String("Slight");
    effect.at("hasRasgueado") = property(u"Rasgueado").present() || beat.child(u"Rasgueado").present();
    const QString wah = beat.childText(u"Wah");
    if (wah == QLatin1String("Open") || wah == QLatin1String("Closed")) {
        Json& change = effect.at("mixTableChange");
        if (!change.is_object())
            change = newMixTableChange();
        change.at("wah").at("value") = wah == QLatin1String("Open") ? 0 : 100;
    }
    const GpifElement& brush = property(u"Brush");
    const GpifElement& arpeggio = beat.child(u"Arpeggio");
    if (brush.present() || arpeggio.present()) {
        QString direction = brush.childText(u"Direction");
        if (direction.isEmpty())
            direction = arpeggio.text.trimmed();
        effect.at("stroke").at("direction").at("value") = direction == QLatin1String("Up") ? 1 : 2;
        // The brush duration in ticks, when the file states it.
        int ticks = 0;
        for (const GpifElement& x : beat.child(u"XProperties").children)
            if (x.attribute(u"id") == QLatin1String("687935489"))
                ticks = toInt(x.childText(u"Int"), 0);
        // Without a positive duration the stroke value becomes 16, and brushValue, which divides
        // by the ticks, is not called.
        effect.at("stroke").at("value") = ticks > 0 ? brushValue(ticks) : 16;
    }
    if (const GpifElement& whammy = beat.child(u"Whammy"); whammy.present())
        effect.at("tremoloBar") = gpifWhammy(whammy);
    else if (property(u"WhammyBar").present())
        effect.at("tremoloBar") = gpifBend(beat, u"WhammyBar", true);

    if (const GpifElement& tremolo = beat.child(u"Tremolo"); tremolo.present()) {
        const QString t = tremolo.text.trimmed();
        const int d = t == QLatin1String("1/2") ? 8 : t == QLatin1String("1/4") ? 16 : 32;
        // Tremolo belongs to the beat in GPIF but to each note in the document, so a beat without
        // notes stores none. list still refers to the notes array inside out.
        for (Json& note : list) {
            Json picking = defaults("TremoloPickingEffect");
            picking.at("duration").at("value") = d;
            note.at("effect").at("tremoloPicking") = std::move(picking);
        }
    }
    const QString stem = beat.childText(u"UserTransposedPitchStemOrientation");
    out.at("display").at("beamDirection").at("value") = stem == QLatin1String("Upward") ? 1 : stem == QLatin1String("Downward") ? 2 : 0;
    const QString ottavia = beat.childText(u"Ottavia");
    int octave = 0;
    if (ottavia == QLatin1String("8va"))
        octave = 1;
    else if (ottavia == QLatin1String("15ma"))
        octave = 2;
    else if (ottavia == QLatin1String("8vb"))
        octave = 3;
    else if (ottavia == QLatin1String("15mb"))
        octave = 4;
    out.at("octave").at("value") = octave;
}

} // namespace tavlo::gp
