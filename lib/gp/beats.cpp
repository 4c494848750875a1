// Beats and beat effects.

#include "gp/checks.h"
#include "gp/codec_util.h"
#include "gp/stream.h"

#include <cmath>

namespace tavlo::gp {

namespace {

// "times" of a tuplet from its "enters"; 0 when unsupported.
int tupletTimes(int enters)
{
    // The result is the largest power of two below enters: 3 gives 2, 5 to 7 give 4, 9 to 13 give
    // 8. Counts such as 2, 4 or 14 fall to 0, which beat() turns into a refusal.
    switch (enters) {
    case 3:
        return 2;
    case 5:
    case 6:
    case 7:
        return 4;
    case 9:
    case 10:
    case 11:
    case 12:
    case 13:
        return 8;
    default:
        return 0;
    }
}

} // namespace

// One body serves both directions: integer() is handed the value to write and its result is used
// as the value read. So each step works out its number only when writing, passes it through the
// stream, then stores or tests the result. The sequence of stream calls is the record layout:
// flags, status, duration, tuplet, the optional parts, the string mask, the notes, and for version
// 5 the display bits.
void GpStream::beat(Json& beat, int voice, int start, const Json& track)
{
    const bool gp5 = majorVersion == 5;
    // Fields in key order: one walk per record.
    enum { Display, Duration, Effect, Notes, Octave, Start, Status, Text };
    // The enumerators above index this list, so a field added to one must take the same position
    // in the other.
    static constexpr const auto& kBeatFields = recordKeys::beat;
    enum { IsDotted, Tuplet, Value };
    static constexpr const auto& kDurationFields = recordKeys::duration;
    static const auto kBeatKeys = sharedKeys(kBeatFields);
    const RecordFields f(beat, kBeatFields, kBeatKeys);
    Json& duration = f[Duration];
    static const auto kDurationKeys = sharedKeys(kDurationFields);
    const RecordFields d(duration, kDurationFields, kDurationKeys);
    Json& effect = f[Effect];
    Json& tuplet = d[Tuplet];
    static const Json& defaultTuplet = defaultRecord("Tuplet");
    static const Json& defaultEffect = defaultRecord("BeatEffect");

    // A typed copy of the beat is built only while reading. It is appended before the notes are
    // read because room for them is reserved in typedBar->beats.back() further down.
    const bool typing = typedBar && !writing;
    if (typing)
        typedBar->beats.emplace_back();

    int flags = 0;
    if (writing) {
        if (flagOf(d[IsDotted]))
            flags |= 0x01;
        if (!effect.at("chord"sv).is_null())
            flags |= 0x02;
        if (!f[Text].is_null())
            flags |= 0x04;
        // Chord and mix-table change have flags of their own (0x02 and 0x10), so a beat with only
        // a chord must not also announce a beat effects part.
        static const char* const kIgnored[] = {"chord", "mixTableChange"};
        if (!equalsIgnoring(effect, defaultEffect, kIgnored))
            flags |= 0x08;
        if (!effect.at("mixTableChange"sv).is_null())
            flags |= 0x10;
        if (tuplet != defaultTuplet)
            flags |= 0x20;
        if (intOrValue(f[Status]) != 1)
            flags |= 0x40;
    }
    // From here on flags holds what is in the stream, and the same bit tests drive both writing
    // and reading.
    flags = integer(flags, 1, false);
    // Status 1 is the unmarked case: it costs no byte, and reading a beat without the 0x40 bit
    // sets it explicitly.
    if (flags & 0x40)
        enumSlot(f[Status], false);
    else
        setEnumValue(f[Status], 1);
    d[IsDotted] = (flags & 0x01) != 0;

    int code = 0;
    Json& value = d[Value];
    if (writing) {
        const int v = intOrValue(value);
        // Zero and negative values have no logarithm, so they are refused before floorLog2.
        require(v > 0, "Invalid note duration");
        // A value of 8 gives 3 - 2 = 1, and 1 << (1 + 2) below gives 8 again. Codes -2 to 5 thus
        // stand for the values 1 to 128. The logarithm is rounded down, so 12 is coded like 8.
        code = floorLog2(v) - 2;
        require(code >= -2 && code <= 5, "Invalid note duration");
    }
    code = integer(code, 1, true);
    // Repeated for the reading direction, where the byte may hold any code; it also keeps the
    // shift below within 0 to 7.
    require(code >= -2 && code <= 5, "Invalid note duration");
    value = 1 << (code + 2);

    if (flags & 0x20) {
        Json& enters = tuplet.at("enters"sv);
        const int n = integer(writing ? intOrValue(enters) : 0, 4, true);
        // Only enters is in the stream. times is derived in both directions, so the record ends up
        // with the matching pair, such as 6 and 4.
        const int times = tupletTimes(n);
        require(times != 0, "Unsupported tuplet");
        enters = n;
        tuplet.at("times"sv) = times;
    }

    const int stringCount = static_cast<int>(track.at("strings"sv).size());
    // Stays null unless beatEffects() reads a version 3 beat, whose flags describe effects that
    // belong to the notes.
    Json noteEffectTemplate;
    // The optional parts follow one another without markers, so their order here must not change:
    // a part handled out of turn would shift every later read.
    if (flags & 0x02)
        chord(effect.at("chord"sv), stringCount);
    if (flags & 0x04)
        textField(*this, beat, "text", TextLayout::IntAndByte);
    if (flags & 0x08)
        beatEffects(effect, noteEffectTemplate);
    if (flags & 0x10)
        mixTableChange(effect.at("mixTableChange"sv));

    const int status = intOrValue(f[Status]);
    Json& notes = f[Notes];
    if (writing) {
        // Indexed by string number, 1 to 7, with slot 0 unused. Filing the notes first lets them
        // be written in string order whatever their order in the list, as the mask requires.
        Json* filed[8] = {};
        int mask = 0;
        for (Json& n : notes) {
            const int s = intOrValue(n.at("string"sv));
            require(s >= 1 && s <= 7 && s <= stringCount, "Invalid note string");
            filed[s] = &n;
            // String 1 is the highest of the seven bits and string 7 the lowest: notes on strings
            // 1 and 3 give 0x40 | 0x10 = 0x50.
            mask |= 1 << (7 - s);
        }
        integer(mask, 1, false);
        for (int s = 1; s <= stringCount; ++s) {
            if (!filed[s])
                continue;
            // The count runs on across beats in both directions and is checked before the note is
            // coded.
            require(++noteCount <= kMaxNotes, "Note limit exceeded");
            try {
                note(*filed[s], s, voice, status, track);
            } catch (const std::runtime_error& e) {
                // Only the string is known here, so it is attached to the error and the place is
                // completed further out.
                refuseWrittenNote(e, s); // the song codec adds the beat's place
            }
        }
    } else {
        const int mask = integer(0, 1, false);
        beatStart = start;
        // The number of set bits among the low seven is the most notes this beat can get, for
        // example two for 0x60 (strings 1 and 2).
        emptyArray(notes).reserve(static_cast<std::size_t>(std::popcount(unsigned(mask & 0x7F))));
        if (typing)
            typedBar->beats.back().notes.reserve(static_cast<std::size_t>(std::popcount(unsigned(mask & 0x7F))));
        static const Json& defaultNote = defaultRecord("Note");
        for (int s = 1; s <= stringCount; ++s) {
            if (!(mask & (1 << (7 - s))))
                continue;
            require(++noteCount <= kMaxNotes, "Note limit exceeded");
            // Spare notes from earlier use give up their nodes to save allocations. They must be
            // reset to the default note first, or members the stream does not set would keep the
            // old note's values.
            if (spareNotes.empty()) {
                notes.push_back(defaultNote);
            } else {
                notes.push_back(std::move(spareNotes.back()));
                spareNotes.pop_back();
                assignReusing(notes.back(), defaultNote);
            }
            Json& n = notes.back();
            // Applied before note() runs, so that what the note's own record holds is read on top
            // of the effects taken from the beat.
            if (!noteEffectTemplate.is_null())
                n.at("effect"sv) = noteEffectTemplate;
            note(n, s, voice, status, track);
        }
        // A tie continues a note of the previous beat of the voice only: a
        // string without a note in this beat (a rest, the empty beat of an
        // empty voice) has nothing to tie to next.
        for (int s = 1; s <= 7; ++s)
            if (!(mask & (1 << (7 - s))) || s > stringCount)
                lastFrets[static_cast<std::size_t>(voice)][static_cast<std::size_t>(s)] = -1;
        // A rest ends what the voice holds: a tie after it continues nothing.
        if (status != 0 && notes.empty()) {
            barFrets[static_cast<std::size_t>(voice)].fill(-1);
            priorBarFrets[static_cast<std::size_t>(voice)].fill(-1);
        }
    }

    f[Start] = start;

    // The display members the typed beat takes, when the walk below found them.
    FoundMembers<5> shown{};
    bool displayFound = false;
    if (gp5) {
        Json& display = f[Display];
        enum { BeamDirection, BreakBeam, BreakSecondary, BreakSecondaryTuplet, ForceBeam, ForceBracket, TupletBracket };
        static constexpr std::array kDisplayFields{"beamDirection"sv, "breakBeam"sv,    "breakSecondary"sv,
                                                   "breakSecondaryTuplet"sv, "forceBeam"sv, "forceBracket"sv,
                                                   "tupletBracket"sv};
        static const auto kDisplayKeys = sharedKeys(kDisplayFields);
        const RecordFields g(display, kDisplayFields, kDisplayKeys);
        // The flag bits of beatDisplayFlags, in its order.
        const std::size_t flagSlots[4] = {BreakBeam, ForceBeam, BreakSecondaryTuplet, ForceBracket};
        // flagSlots pairs with beatDisplayFlags by position. A flag added to that table stops the
        // build here until flagSlots and the loops over four entries follow.
        static_assert(flagCount(beatDisplayFlags) == 4);
        int bits = 0;
        if (writing) {
            for (std::size_t i = 0; i < 4; ++i) {
                const Json& v = g[flagSlots[i]];
                if (!v.is_null() && v.get<bool>())
                    bits |= beatDisplayFlags[i].bit;
            }
            // Values other than 1 and 2 set no bit, and reading neither bit gives 0 back. The
            // octave and tuplet bracket below treat their unlisted values the same way.
            switch (intOrValue(g[BeamDirection])) {
            case 1:
                bits |= 0x0008;
                break;
            case 2:
                bits |= 0x0002;
                break;
            default:
                break;
            }
            // The bits do not rise with the values: 2 is 0x0040 and 3 is 0x0020. The decoding
            // below has to mirror this table.
            switch (intOrValue(f[Octave])) {
            case 1:
                bits |= 0x0010;
                break;
            case 2:
                bits |= 0x0040;
                break;
            case 3:
                bits |= 0x0020;
                break;
            case 4:
                bits |= 0x0100;
                break;
            default:
                break;
            }
            switch (intOrValue(g[TupletBracket])) {
            case 1:
                bits |= 0x0200;
                break;
            case 2:
                bits |= 0x0400;
                break;
            default:
                break;
            }
            // The bit announces an extra byte that carries the number itself; for zero neither is
            // written.
            if (intOrValue(g[BreakSecondary]) != 0)
                bits |= 0x0800;
        }
        bits = integer(bits, 2, true);
        if (!writing) {
            for (std::size_t i = 0; i < 4; ++i)
                g[flagSlots[i]] = (bits & beatDisplayFlags[i].bit) != 0;
            // When a stream sets several bits of one group, the first one tested wins: 0x000A
            // gives beam direction 1, and octave bits 0x0050 give 2.
            setEnumValue(g[BeamDirection], (bits & 0x0008) ? 1 : (bits & 0x0002) ? 2 : 0);
            setEnumValue(f[Octave], (bits & 0x0100)   ? 4
                                    : (bits & 0x0040) ? 2
                                    : (bits & 0x0020) ? 3
                                    : (bits & 0x0010) ? 1
                                                      : 0);
            setEnumValue(g[TupletBracket], (bits & 0x0400) ? 2 : (bits & 0x0200) ? 1 : 0);
        }
        // Tests the bits as they came from the stream, so the extra byte is handled under the same
        // condition in both directions.
        if (bits & 0x0800)
            intSlot(g[BreakSecondary], 1, false);
        if (typing) {
            const auto found = g.found();
            // The order is that of the typed beat's parameter, not of kDisplayFields:
            // breakSecondaryTuplet and tupletBracket are left out.
            shown = {found[BeamDirection], found[BreakBeam], found[BreakSecondary], found[ForceBeam],
                     found[ForceBracket]};
            displayFound = true;
        }
    }
    if (typing) {
        // Without a chord, beat effects or a mix-table change, the effect
        // is the default record the beat was read into.
        std::exception_ptr fault;
        // Runs last, once every member it takes has its final value. The mask 0x1A combines the
        // chord, beat effects and mix-table bits.
        Reader::typeBeat(typedBar->beats.back(), fault, beat, voice, f.found(), d.found(),
                         displayFound ? &shown : nullptr, (flags & 0x1A) == 0);
        // A fault is kept with the index of its beat instead of being thrown, so reading the bar
        // goes on.
        if (fault)
            typedBar->faults.push_back({typedBar->beats.size() - 1, -1, 0, std::move(fault)});
    }
}

// Two flag bytes (one in version 3) announce the parts that follow in fixed order: slap effect,
// tremolo bar, stroke, pick stroke. noteEffectTemplate is an output, filled only when reading
// version 3.
void GpStream::beatEffects(Json& effect, Json& noteEffectTemplate)
{
    const bool gp3 = majorVersion == 3;
    const bool gp5 = majorVersion == 5;
    Json& stroke = effect.at("stroke"sv);
    static const Json& defaultStroke = defaultRecord("BeatStroke");

    int flags1 = 0;
    int flags2 = 0;
    if (writing) {
        flags1 = packFlags(effect, beatEffectFlags1, flagCount(beatEffectFlags1));
        if (intOrValue(effect.at("slapEffect"sv)) != 0)
            flags1 |= 0x20;
        if (stroke != defaultStroke)
            flags1 |= 0x40;
        flags2 = packFlags(effect, beatEffectFlags2, flagCount(beatEffectFlags2));
        if (intOrValue(effect.at("pickStroke"sv)) != 0)
            flags2 |= 0x02;
        if (!effect.at("tremoloBar"sv).is_null())
            flags2 |= 0x04;
    }
    flags1 = integer(flags1, 1, false);
    // Version 3 has no second flag byte, which is why every later use of flags2 is guarded by
    // !gp3.
    if (!gp3)
        flags2 = integer(flags2, 1, false);
    if (!writing) {
        unpackFlags(effect, flags1, beatEffectFlags1, flagCount(beatEffectFlags1));
        if (!gp3)
            unpackFlags(effect, flags2, beatEffectFlags2, flagCount(beatEffectFlags2));
        if (gp3) {
            // In version 3 vibrato and harmonics are flagged on the beat. They are collected in a
            // note effect that beat() copies into each note it reads. With both harmonic bits set,
            // the artificial one replaces the natural one.
            noteEffectTemplate = defaultRecord("NoteEffect");
            noteEffectTemplate.at("vibrato"sv) = (flags1 & 0x01) != 0;
            if (flags1 & 0x04)
                noteEffectTemplate.at("harmonic"sv) = defaultRecord("NaturalHarmonic");
            if (flags1 & 0x08)
                noteEffectTemplate.at("harmonic"sv) = defaultRecord("ArtificialHarmonic");
        }
    }

    if (flags1 & 0x20) {
        enumField(effect, "slapEffect", true);
        if (gp3 && !writing) {
            // The four bytes follow the slap effect whatever its value, so they are read even when
            // they go unused. With slap effect 0 they describe a tremolo bar dip.
            const int dip = integer(0, 4, true);
            if (intOrValue(effect.at("slapEffect"sv)) == 0) {
                Json bar = defaultRecord("BendEffect");
                setEnumValue(bar.at("type"sv), 6);
                bar.at("value"sv) = dip;
                Json& points = bar.at("points"sv);
                const int positions[3] = {0, 6, 12};
                // The dip is scaled by 25 and turned downwards: 100 gives the points 0, -4, 0 at
                // positions 0, 6, 12.
                const int values[3] = {0, static_cast<int>(std::lround(-static_cast<double>(dip) / 25.0)), 0};
                for (int i = 0; i < 3; ++i) {
                    Json p = defaultRecord("BendPoint");
                    p.at("position"sv) = positions[i];
                    p.at("value"sv) = values[i];
                    p.at("vibrato"sv) = false;
                    points.push_back(std::move(p));
                }
                effect.at("tremoloBar"sv) = std::move(bar);
            }
        }
    }
    if (!gp3 && (flags2 & 0x04))
        bend(effect.at("tremoloBar"sv));

    if (flags1 & 0x40) {
        int first = 0;
        int second = 0;
        if (writing) {
            const int v = intOrValue(stroke.at("value"sv));
            require(v >= 0, "GP5 integer is outside the format range");
            // The code counts down as the value doubles: 4 gives 6, 16 gives 4, 128 gives 1. Zero
            // is kept apart because it has no logarithm. Direction 1 goes into the first byte and
            // 2 into the second.
            const int c = v == 0 ? 0 : 8 - floorLog2(v);
            switch (intOrValue(stroke.at("direction"sv))) {
            case 1:
                first = c;
                break;
            case 2:
                second = c;
                break;
            default:
                break;
            }
        }
        first = integer(first, 1, true);
        second = integer(second, 1, true);
        if (!writing) {
            int direction = 0;
            int c = 0;
            // The byte that is not zero tells the direction, the second one taking precedence if
            // both are set. Versions before 5 hold the two directions the other way round. Two
            // zero bytes mean no stroke.
            if (second != 0) {
                direction = gp5 ? 2 : 1;
                c = second;
            } else if (first != 0) {
                direction = gp5 ? 1 : 2;
                c = first;
            }
            setEnumValue(stroke.at("direction"sv), direction);
            // Reverses the writing formula: code 4 gives 1 << 4 = 16. Codes outside 1 to 6 are
            // clamped, negative ones to 128 and larger ones to 4, which also keeps the shift in
            // range.
            stroke.at("value"sv) = direction == 0 ? 0 : (c < 1 ? 128 : c > 6 ? 4 : 1 << (8 - c));
        }
    }
    if (!gp3 && (flags2 & 0x02))
        enumField(effect, "pickStroke", true);
}

} // namespace tavlo::gp
