// Notes, note effects, bends and harmonics.

#include "gp/codec_util.h"
#include "gp/stream.h"

#include <cmath>

namespace tavlo::gp {

namespace {

// Index b is the slide type behind bit b of the GP5 slide byte: 0x11 has bits 0 and 4 set and
// stands for types 1 and -1.
constexpr int kSlideBits[6] = {1, 2, 3, 4, -1, -2};

// Nearest integer of a stored bend coordinate divided by its scale.
int scaledDown(int raw, double scale)
{
    return static_cast<int>(std::lround(raw / scale));
}

} // namespace

// Serves both directions: integer and its siblings write the value they are given or return the
// one they read, depending on writing. The order of these calls is the byte order of the record,
// so a step moved for one direction shifts every later field for both.
void GpStream::note(Json& note, int string, int voice, int beatStatus, const Json& track)
{
    const bool gp5 = majorVersion == 5;
    // Fields in key order: one walk per record.
    enum { DurationPercent, Effect, String, SwapAccidentals, Type, Value, Velocity };
    static constexpr const auto& kNoteFields = recordKeys::note;
    // Every effect the typed note takes (the decode uses five of them).
    enum {
        AccentuatedNote, Bend, GhostNote, Grace, Hammer, Harmonic, HeavyAccentuatedNote, LeftHandFinger, LetRing,
        PalmMute, RightHandFinger, Slides, Staccato, TremoloPicking, Trill, Vibrato
    };
    static constexpr const auto& kEffectFields = recordKeys::noteEffect;
    static const auto kNoteKeys = sharedKeys(kNoteFields);
    const RecordFields f(note, kNoteFields, kNoteKeys);
    Json& effect = f[Effect];
    static const auto kEffectKeys = sharedKeys(kEffectFields);
    // The enumerators above are positions in these key lists, so an enum and its list must change
    // together.
    const RecordFields e(effect, kEffectFields, kEffectKeys);

    int flags = 0;
    if (writing) {
        // A length within 0.001 of 1.0 counts as full and sets no flag, so GP5 stores no
        // percentage for it.
        const double percent = f[DurationPercent].get<double>();
        if (std::fabs(percent - 1.0) >= 0.001)
            flags |= 0x01;
        // noteFlagsWrite, in its order.
        if (flagOf(e[HeavyAccentuatedNote]))
            flags |= 0x02;
        if (flagOf(e[GhostNote]))
            flags |= 0x04;
        if (flagOf(e[AccentuatedNote]))
            flags |= 0x40;
        // Any difference from the default record sets this flag, even a ghost note that the same
        // byte already carries. noteEffects then writes its flag bytes with little or nothing in
        // them.
        static const Json& defaultEffect = defaultRecord("NoteEffect");
        if (effect != defaultEffect)
            flags |= 0x08;
        // 95 is the velocity that goes unstored; every other one gets a byte of its own.
        if (intOrValue(f[Velocity]) != 95)
            flags |= 0x10;
        // Written for every note, so type and fret are always stored.
        flags |= 0x20;
        if (intOrValue(e[LeftHandFinger]) != -1 || intOrValue(e[RightHandFinger]) != -1)
            flags |= 0x80;
    }
    flags = integer(flags, 1, false);
    if (!writing) {
        // noteFlagsRead
        e[GhostNote] = (flags & 0x04) != 0;
        e[AccentuatedNote] = (flags & 0x40) != 0;
        if (gp5)
            e[HeavyAccentuatedNote] = (flags & 0x02) != 0;
    }

    // The type and the fret share flag 0x20, but the older duration bytes and the velocity lie
    // between them, which is why the flag is tested twice.
    if (flags & 0x20)
        enumSlot(f[Type], false);
    const int type = intOrValue(f[Type]);
    if (!gp5 && (flags & 0x01) && !writing) {
        integer(0, 1, true); // duration and tuplet of the note: unused
        integer(0, 1, true);
    }
    if (flags & 0x10) {
        Json& velocity = f[Velocity];
        // Velocities are stored in steps of 16: 95 becomes (95 + 1) / 16 = 6 and comes back as 16
        // * 6 - 1 = 95, while 100 also stores 6. The assignment runs when writing too, so the
        // record then holds the rounded value.
        const int b = integer(writing ? checkedInt((std::int64_t(intOrValue(velocity)) + 1) / 16) : 0, 1, true);
        velocity = 16 * b - 1;
    }
    if (flags & 0x20) {
        Json& value = f[Value];
        // A tied note stores its fret too; reading takes the one of the note
        // it continues: on its string in the previous beat of the voice, else
        // the last one on its string earlier in the bar, else in the bar
        // before, with no rest since. A tie with no such note stays a tie at
        // its stored fret, which sounds nothing new.
        const int stored = integer(writing ? intOrValue(value) : 0, 1, true);
        if (!writing) {
            // A negative fret means nothing is known for that string. The three tables are tried
            // from the nearest note to the farthest, and the first one that has a fret wins.
            int origin = -1;
            if (type == 2) {
                origin = lastFrets[voice][string];
                if (origin < 0)
                    origin = barFrets[voice][string];
                if (origin < 0)
                    origin = priorBarFrets[voice][string];
            }
            // A tie without an origin is listed by voice, beat start and string when the caller
            // wants such ties kept. Otherwise the stored byte of a tie is passed on through
            // tiedFretBytes, if given, because the origin's fret may replace it below.
            if (type == 2 && origin < 0 && keepTiesWithoutOrigin)
                tiesWithoutOrigin.push_back({voice, beatStart, string});
            else if (type == 2 && tiedFretBytes)
                tiedFretBytes->push_back(stored);
            // Out-of-range frets differ by version: 120 becomes 0 in GP5 but 99 in the older
            // formats, and a negative fret becomes 0 in both.
            int fret = origin >= 0 ? origin : stored;
            if (gp5)
                fret = (fret >= 0 && fret <= 99) ? fret : 0;
            else
                fret = fret < 0 ? 0 : (fret > 99 ? 99 : fret);
            value = fret;
        }
    }
    if (flags & 0x80) {
        enumSlot(e[LeftHandFinger], true);
        enumSlot(e[RightHandFinger], true);
    }
    if (gp5) {
        if (flags & 0x01) {
            Json& percent = f[DurationPercent];
            // The check follows the transfer because any bit pattern can be read as a double,
            // including NaN and infinity, which must not reach the document.
            const double d = float64(writing ? percent.get<double>() : 0.0);
            require(std::isfinite(d), "Invalid floating point value");
            percent = d;
        }
        // Only bit 0x02 of this byte is kept; the others are dropped on reading and written as
        // zero.
        int accidental = writing ? (flagOf(f[SwapAccidentals]) ? 0x02 : 0) : 0;
        accidental = integer(accidental, 1, false);
        f[SwapAccidentals] = (accidental & 0x02) != 0;
    }
    if (flags & 0x08)
        noteEffects(note, string, track);
    // The older formats store no fret for a tapped harmonic, so it is set 12 above the note: fret
    // 5 gives 17. This has to wait until a tied note has its final fret and noteEffects has
    // created the harmonic.
    if (!gp5 && !writing) {
        const Json& harmonic = effect.at("harmonic"sv);
        if (harmonic.is_object() && harmonic.value("$type", std::string()) == "TappedHarmonic")
            effect.at("harmonic"sv).at("fret"sv) = intOrValue(f[Value]) + 12;
    }
    f[String] = string;
    // Remembers the fret for later ties on this string and voice. It must come after the tie
    // lookup above, or a tied note would find itself as its origin.
    if (beatStatus != 0)
        lastFrets[voice][string] = barFrets[voice][string] = intOrValue(f[Value]);
    if (typedBar && !writing) {
        std::vector<Note>& notes = typedBar->beats.back().notes;
        std::exception_ptr fault;
        // Fills the typed note from the same slots. A fault is not thrown here but kept with its
        // beat index, note index and string, so decoding of the bar goes on.
        Reader::typeNote(notes.emplace_back(), fault, note, f.found(), e.found(), typedStrings);
        if (fault)
            typedBar->faults.push_back(
                {typedBar->beats.size() - 1, static_cast<int>(notes.size()) - 1, string, std::move(fault)});
    }
}

// Transfers one or two flag bytes, then the data of each flagged effect in the fixed order bend,
// grace, tremolo, slides, harmonic, trill. The note's value must already be set, because a
// harmonic may need its sounding pitch.
void GpStream::noteEffects(Json& note, int string, const Json& track)
{
    const bool gp5 = majorVersion == 5;
    const bool gp3 = majorVersion == 3;
    Json& effect = note.at("effect"sv);

    int flags1 = 0;
    int flags2 = 0;
    if (writing) {
        // Simple on/off effects are packed through a table. Effects with data of their own are
        // flagged by their presence, so the flag and the block that follows agree.
        flags1 = packFlags(effect, noteEffectFlags1, flagCount(noteEffectFlags1));
        if (!effect.at("bend"sv).is_null())
            flags1 |= 0x01;
        if (!effect.at("grace"sv).is_null())
            flags1 |= 0x10;
        flags2 = packFlags(effect, noteEffectFlags2Write, flagCount(noteEffectFlags2Write));
        if (!effect.at("tremoloPicking"sv).is_null())
            flags2 |= 0x04;
        if (!effect.at("slides"sv).empty())
            flags2 |= 0x08;
        if (!effect.at("harmonic"sv).is_null())
            flags2 |= 0x10;
        if (!effect.at("trill"sv).is_null())
            flags2 |= 0x20;
    }
    flags1 = integer(flags1, 1, false);
    // GP3 has a single flag byte. When it is read, flags2 stays 0 and the blocks that depend on it
    // are skipped.
    if (!gp3)
        flags2 = integer(flags2, 1, false);
    if (!writing) {
        unpackFlags(effect, flags1, noteEffectFlags1, flagCount(noteEffectFlags1));
        if (!gp3) {
            unpackFlags(effect, flags2, noteEffectFlags2Read, flagCount(noteEffectFlags2Read));
            Json& vibrato = effect.at("vibrato"sv);
            // Adds bit 0x40 to what the flag tables left in vibrato, so a value already set is not
            // cleared.
            vibrato = flagValue(effect, "vibrato") || (flags2 & 0x40) != 0;
        } else if (flags1 & 0x04) {
            // The GP3 flag says only that there is a slide, not which, so it is read as type 1.
            effect.at("slides"sv) = Json::array({enumObject("SlideType", 1)});
        }
    }

    if (flags1 & 0x01)
        bend(effect.at("bend"sv));

    if (flags1 & 0x10) {
        Json& grace = effect.at("grace"sv);
        if (!writing)
            grace = defaultRecord("GraceEffect");
        auto dynamic = [&] {
            Json& velocity = grace.at("velocity"sv);
            // Uses the same steps of 16 as the note's own velocity.
            const int b = integer(writing ? checkedInt((std::int64_t(intOrValue(velocity)) + 1) / 16) : 0, 1, false);
            velocity = 16 * b - 1;
        };
        auto duration = [&] {
            Json& d = grace.at("duration"sv);
            int code = 0;
            if (writing) {
                const int v = intOrValue(d);
                require(v > 0, "Invalid grace duration");
                // The code counts down as the note value goes up: 32 gives 7 - 5 = 2, and reading
                // 2 gives 1 << 5 = 32. Codes 0 to 7 cover 128 down to 1. The test for a positive
                // value comes first because zero has no logarithm.
                code = 7 - floorLog2(v);
                require(code >= 0 && code <= 7, "Invalid grace duration");
            }
            code = integer(code, 1, false);
            require(code >= 0 && code <= 7, "Invalid grace duration");
            d = 1 << (7 - code);
        };
        if (gp5) {
            intField(grace, "fret", 1, false);
            dynamic();
            enumField(grace, "transition", false);
            duration();
            int bits = writing ? packFlags(grace, graceFlags, flagCount(graceFlags)) : 0;
            bits = integer(bits, 1, false);
            unpackFlags(grace, bits, graceFlags, flagCount(graceFlags));
        } else {
            // The GP5 order without its flag byte.
            intField(grace, "fret", 1, true);
            dynamic();
            enumField(grace, "transition", true);
            duration();
            // Without a flag byte, a fret of -1 is what marks a dead grace note, so the fret is
            // read as signed here.
            grace.at("isDead"sv) = intOrValue(grace.at("fret"sv)) == -1;
            grace.at("isOnBeat"sv) = false;
        }
    }

    if (flags2 & 0x04) {
        Json& tremolo = effect.at("tremoloPicking"sv);
        if (!writing)
            tremolo = defaultRecord("TremoloPickingEffect");
        Json& value = tremolo.at("duration"sv).at("value"sv);
        int code = 0;
        if (writing) {
            const int v = intOrValue(value);
            require(v > 0, "Invalid tremolo picking");
            // Values 8, 16 and 32 have the codes 1, 2 and 3. When writing, the range is checked
            // before the byte goes out.
            code = floorLog2(v) - 2;
        }
        if (writing)
            require(code >= 1 && code <= 3, "Invalid tremolo picking");
        code = integer(code, 1, true);
        require(code >= 1 && code <= 3, "Invalid tremolo picking");
        value = 1 << (code + 2);
    }

    if (flags2 & 0x08) {
        Json& slides = effect.at("slides"sv);
        if (gp5) {
            int bits = 0;
            if (writing) {
                // Each slide sets its bit, so duplicates merge and the list comes back in the
                // order of kSlideBits.
                for (const Json& item : slides) {
                    const int v = intOrValue(item);
                    for (int b = 0; b < 6; ++b)
                        if (kSlideBits[b] == v)
                            bits |= 1 << b;
                }
            }
            bits = integer(bits, 1, false);
            if (!writing) {
                slides = Json::array();
                for (int b = 0; b < 6; ++b)
                    if (bits & (1 << b))
                        slides.push_back(enumObject("SlideType", kSlideBits[b]));
            }
        } else {
            // The older formats hold one signed slide type, and writing takes the first entry. The
            // list cannot be empty there, since the flag is set only when it has an entry.
            const int t = integer(writing ? intOrValue(slides.at(0)) : 0, 1, true);
            if (!writing)
                slides = Json::array({enumObject("SlideType", t)});
        }
    }

    if (flags2 & 0x10) {
        int sounding = 0;
        if (!writing) {
            const Json& strings = track.at("strings"sv);
            // Strings are numbered from 1, and a number outside the track counts as an open pitch
            // of 0. An open string of 64 at fret 5 with no offset sounds 69. The sum is made in 64
            // bits and clamped, so extreme values cannot overflow the int.
            const std::int64_t base =
                string >= 1 && string <= static_cast<int>(strings.size()) ? intOrValue(strings.at(string - 1).at("value"sv)) : 0;
            const std::int64_t p = base + intOrValue(note.at("value"sv)) + intOrValue(track.at("offset"sv));
            sounding = static_cast<int>(std::clamp<std::int64_t>(p, -100000, 100000));
        }
        harmonic(effect.at("harmonic"sv), sounding);
    }

    if (flags2 & 0x20) {
        Json& trill = effect.at("trill"sv);
        if (!writing)
            trill = defaultRecord("TrillEffect");
        intField(trill, "fret", 1, true);
        Json& value = trill.at("duration"sv).at("value"sv);
        int period = 0;
        if (writing) {
            const int v = intOrValue(value);
            require(v > 0, "Invalid trill period");
            // Periods 1 to 4 stand for the values 16, 32, 64 and 128: 16 gives 4 - 3 = 1, and
            // reading 1 gives 1 << 4 = 16.
            period = floorLog2(v) - 3;
            require(period >= 1 && period <= 4, "Invalid trill period");
        }
        period = integer(period, 1, true);
        require(period >= 1 && period <= 4, "Invalid trill period");
        value = 1 << (period + 3);
    }
}

// Transfers type, value and point count, then three fields for each point. When reading, the
// effect starts from the default record, so the fields exist before they are filled.
void GpStream::bend(Json& bend)
{
    if (!writing)
        bend = defaultRecord("BendEffect");
    enumField(bend, "type", true);
    intField(bend, "value", 4, true);
    Json& points = bend.at("points"sv);
    std::int64_t count = writing ? static_cast<std::int64_t>(points.size()) : 0;
    if (writing)
        require(count <= 4096, "Guitar Pro count exceeds limit");
    count = integer(static_cast<int>(count), 4, true);
    // The count comes from the file, so it is limited before it sizes the reserve and the loop. A
    // corrupt count fails here instead of asking for a huge amount of memory.
    require(count >= 0 && count <= 4096, "Guitar Pro count exceeds limit");
    if (!writing) {
        points = Json::array();
        points.get_ref<Json::array_t&>().reserve(static_cast<std::size_t>(count));
    }
    for (int k = 0; k < count; ++k) {
        if (writing) {
            const Json& p = points.at(k);
            // Stored positions are five times the model's and values twenty-five times: position 6
            // with value 4 is written as 30 and 100. checkedInt guards the products, which are
            // made in 64 bits.
            integer(checkedInt(std::int64_t(intOrValue(p.at("position"sv))) * 5), 4, true);
            integer(checkedInt(std::int64_t(intOrValue(p.at("value"sv))) * 25), 4, true);
            integer(flagValue(p, "vibrato") ? 1 : 0, 1, false);
        } else {
            Json p = defaultRecord("BendPoint");
            p.at("position"sv) = scaledDown(integer(0, 4, true), 5.0);
            p.at("value"sv) = scaledDown(integer(0, 4, true), 25.0);
            p.at("vibrato"sv) = integer(0, 1, false) != 0;
            points.push_back(std::move(p));
        }
    }
    // A bend without points is no bend. It is dropped only after all its bytes are consumed, so
    // the next effect is read from the right place.
    if (!writing && count == 0)
        bend = nullptr;
}

// The type byte decides what follows it. soundingPitch matters only for the older artificial
// harmonics, whose pitch is derived rather than stored; when writing, the caller passes 0.
void GpStream::harmonic(Json& harmonic, int soundingPitch)
{
    const bool gp5 = majorVersion == 5;
    const int type = integer(writing ? intOrValue(harmonic.at("type"sv)) : 0, 1, true);
    if (writing) {
        switch (type) {
        case 2: {
            const Json& pitch = harmonic.at("pitch"sv);
            const Json& octave = harmonic.at("octave"sv);
            // A missing pitch or octave stops the save here, before any of the three bytes that
            // follow the type is written.
            require(!pitch.is_null() && !octave.is_null(), "Artificial harmonic requires pitch and octave");
            integer(intOrValue(pitch.at("just"sv)), 1, false);
            integer(intOrValue(pitch.at("accidental"sv)), 1, true);
            integer(intOrValue(octave), 1, false);
            break;
        }
        case 3:
            integer(intOrValue(harmonic.at("fret"sv)), 1, false);
            break;
        case 1:
        case 4:
        case 5:
            break;
        default:
            fail("Invalid harmonic type");
        }
        return;
    }
    switch (type) {
    case 1:
        harmonic = defaultRecord("NaturalHarmonic");
        return;
    case 2:
        harmonic = defaultRecord("ArtificialHarmonic");
        // These three bytes are read only for GP5; in the older formats type 2 keeps the default
        // pitch and octave.
        if (gp5) {
            const int just = integer(0, 1, false);
            const int accidental = integer(0, 1, true);
            const int octave = integer(0, 1, false);
            harmonic.at("pitch"sv) = pitchClass(just, accidental, std::string());
            harmonic.at("octave"sv) = enumObject("Octave", octave);
        }
        return;
    case 3:
        harmonic = defaultRecord("TappedHarmonic");
        // Without this byte the fret is filled in by note(), once the note's own fret is settled.
        if (gp5)
            harmonic.at("fret"sv) = integer(0, 1, false);
        return;
    case 4:
        harmonic = defaultRecord("PinchHarmonic");
        return;
    case 5:
        harmonic = defaultRecord("SemiHarmonic");
        return;
    case 15:
    case 17:
    case 22:
        // These codes name the interval instead of storing a pitch, and GP5 refuses them. For a
        // sounding pitch of 64, type 17 builds its pitch class from 64 + 7 = 71, while 15 and 22
        // use 64 and differ only in the octave.
        require(!gp5, "Invalid harmonic type");
        harmonic = defaultRecord("ArtificialHarmonic");
        // 15 sounds two octaves above the fretted note, 17 an octave and a
        // fifth, 22 an octave.
        harmonic.at("pitch"sv) = pitchClass(type == 17 ? soundingPitch + 7 : soundingPitch, 100, std::string());
        harmonic.at("octave"sv) = enumObject("Octave", type == 15 ? 2 : 1);
        return;
    default:
        // An unknown type cannot be skipped, because the number of bytes after it depends on the
        // type.
        fail("Invalid harmonic type");
    }
}

} // namespace tavlo::gp
