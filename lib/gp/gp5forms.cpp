/*
 * Rewrites a score document in place into the form it has after being written as GP5 and read
 * again, and can tell beforehand whether that would change anything. The same rule templates do
 * both: a mutable Json is changed, a const one is only tested. Control runs from songRule through
 * barRule and beatRule down to the chord, mix-table and note rules, and the track is handed along
 * because its strings and offset decide some values. A pass with Rules::Written reaches only the
 * note rules. gp5BarToWrite goes one step further and gives each empty voice a beat.
 */
#include "gp/gp5forms.h"

#include "gp/stream.h"

#include "model/defaults.h"

#include <cmath>
#include <cstdint>
#include <optional>
#include <type_traits>

namespace tavlo::gp {

namespace {

// Which rules a pass looks at: all of them, or only those whose values the
// writer cannot code unchanged.
enum class Rules { All, Written };

// Each rule is written once as a template: on a mutable record it applies the
// rule and reports whether anything changed; on a const record it only
// reports whether it would (and stops at the first hit).
template <class J>
inline constexpr bool kApply = !std::is_const_v<J>;

// A JSON number as a 64-bit integer (floats truncated toward zero); nothing
// for any other value or a float no 64-bit integer holds.
std::optional<std::int64_t> integerOf(const Json& v)
{
    switch (v.type()) {
    case Json::value_t::number_integer:
        return v.get<std::int64_t>();
    case Json::value_t::number_unsigned: {
        const auto u = v.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(INT64_MAX))
            return std::nullopt;
        return static_cast<std::int64_t>(u);
    }
    case Json::value_t::number_float: {
        const double d = v.get<double>();
        // The negated comparison also turns away NaN, and the bounds stay just inside the 64-bit
        // range so that the cast below is defined.
        if (!(d > -9.2e18 && d < 9.2e18))
            return std::nullopt;
        return static_cast<std::int64_t>(d);
    }
    default:
        return std::nullopt;
    }
}

// Gives nothing for a non-object, a missing member or a non-number, so comparing the result with a
// number is simply false in those cases.
std::optional<std::int64_t> integerMember(const Json& record, const char* name)
{
    if (!record.is_object())
        return std::nullopt;
    auto it = record.find(name);
    if (it == record.end())
        return std::nullopt;
    return integerOf(*it);
}

// The clef value GP5 stores for a null clef: 12 for a bass range (lowest
// string below 35), else 0.
std::optional<int> writtenClef(const Json& track)
{
    auto strings = track.find("strings");
    if (strings == track.end() || !strings->is_array() || strings->empty())
        return std::nullopt;
    // The last entry is taken as the lowest string. A value of 28 gives clef 12 and one of 40
    // gives 0; exactly 35 also gives 0. Without a usable value there is no result, and trackRule
    // then leaves the clef null.
    const Json& last = strings->back();
    if (!last.is_object())
        return std::nullopt;
    auto value = last.find("value");
    if (value == last.end() || !value->is_number())
        return std::nullopt;
    return value->template get<double>() < 35.0 ? 12 : 0;
}

// The pitch class a harmonic without pitch is written and read back as:
// black keys spelt with sharps.
Json soundingPitchClass(std::int64_t pitch)
{
    // Pitch 61 gives d = 1, accidental 1, just 0 and value 1. The double modulo keeps negative
    // pitches in range: -1 gives 11.
    const int d = static_cast<int>(((pitch % 12) + 12) % 12);
    const int accidental = (d == 1 || d == 3 || d == 6 || d == 8 || d == 10) ? 1 : 0;
    const int just = ((d - accidental) % 12 + 12) % 12;
    Json pc = defaultObject("PitchClass");
    pc["just"] = just;
    pc["accidental"] = accidental;
    pc["value"] = just + accidental;
    pc["intonation"] = "sharp";
    return pc;
}

// String pitch + fret + capo of a note, when all of them are known.
std::optional<std::int64_t> soundingPitch(const Json& note, const Json& track)
{
    const auto s = integerMember(note, "string");
    const auto fret = integerMember(note, "value");
    if (!s || !fret || !track.is_object())
        return std::nullopt;
    auto strings = track.find("strings");
    // String numbers count from 1, so string 6 is entry 5. An open string of 40 with fret 3 and
    // offset 2 sounds at 45.
    if (strings == track.end() || !strings->is_array() || *s < 1 ||
        *s > static_cast<std::int64_t>(strings->size()))
        return std::nullopt;
    const auto open = integerMember((*strings)[static_cast<std::size_t>(*s - 1)], "value");
    if (!open)
        return std::nullopt;
    // A track without an offset counts as 0, but an offset that is present and not a number makes
    // the pitch unknown.
    std::int64_t offset = 0;
    if (auto it = track.find("offset"); it != track.end()) {
        const auto o = integerOf(*it);
        if (!o)
            return std::nullopt;
        offset = *o;
    }
    // With each part held to 32 bits, the 64-bit sum below cannot overflow.
    if (*open > INT32_MAX || *open < INT32_MIN || *fret > INT32_MAX || *fret < INT32_MIN ||
        offset > INT32_MAX || offset < INT32_MIN)
        return std::nullopt;
    return *open + *fret + offset;
}

// Fills only clef members that are present and null; a missing one is not added and a set one is
// kept. Both members get the same value, taken from the track's lowest string.
template <class J>
bool trackRule(J& track)
{
    if (!track.is_object())
        return false;
    bool changed = false;
    for (const char* key : {"clefTranspose", "clefTransposeSecondary"}) {
        auto it = track.find(key);
        if (it == track.end() || !it->is_null())
            continue;
        const auto clef = writtenClef(track);
        if (!clef)
            continue;
        if constexpr (!kApply<J>)
            return true;
        else
            *it = *clef;
        changed = true;
    }
    return changed;
}

template <class J>
bool mixTableRule(J& change)
{
    if (!change.is_object())
        return false;
    bool changed = false;
    // The record equals what GpStream::mixTableChange builds when it reads a wah of -1, the value
    // it writes for null. A change with no wah member at all is left alone.
    if (auto wah = change.find("wah"); wah != change.end() && wah->is_null()) {
        if constexpr (!kApply<J>)
            return true;
        else
            *wah = Json{{"$type", "WahEffect"}, {"value", -1}, {"display", false}};
        changed = true;
    }
    // A change inside its beat is written on that beat, the one that holds
    // its moment: GP5 places changes on beats only.
    if (auto offset = change.find("_gpifOffset"); offset != change.end()) {
        // Only a number or boolean counts as an offset, so a null member stays in the record. The
        // iterator is invalid after the erase and must not be used again.
        if (offset->is_number() || offset->is_boolean()) {
            if constexpr (!kApply<J>)
                return true;
            else
                change.erase(offset);
            changed = true;
        }
    }
    return changed;
}

// A chord of the old layout becomes the new-layout record a GP5 file holds
// for it, as a GP5 decode yields it.
template <class J>
bool oldChordRule(J& chord, const Json& track)
{
    auto format = chord.find("newFormat");
    // Null and false mark the old layout. chordRule sends every chord here whose newFormat is not
    // true, so a missing member or another value has to be turned away.
    if (format == chord.end() || !(format->is_null() || *format == false))
        return false;
    auto strings = track.find("strings");
    if (strings == track.end() || !strings->is_array())
        return false;
    if constexpr (!kApply<J>) {
        // The test answers without trying the conversion, so for a malformed chord it can say true
        // although the applying pass leaves that chord unchanged.
        return true;
    } else {
        try {
            // The assignment happens only once the conversion has returned, so an exception leaves
            // the chord as it was.
            chord = chordAsGp5Reads(chord, static_cast<int>(strings->size()));
        } catch (const std::exception&) {
            return false; // malformed: the checks and the encoder report it
        }
        return true;
    }
}

template <class J>
bool chordRule(J& chord, const Json& track)
{
    if (!chord.is_object())
        return false;
    auto format = chord.find("newFormat");
    // Old chords take the full round trip through the codec. The steps below are for new-layout
    // chords, where only null or short members differ after a read.
    if (format == chord.end() || *format != true)
        return track.is_object() && oldChordRule(chord, track);
    bool changed = false;
    if (auto fingerings = chord.find("fingerings"); fingerings != chord.end() &&
        (fingerings->is_null() || (fingerings->is_array() && fingerings->size() < 7))) {
        if constexpr (!kApply<J>)
            return true;
        else {
            // Null is turned into an array first so that size() counts entries. The filler -2 is
            // what GpStream::chord writes for a missing fingering: a list of four gains three.
            if (fingerings->is_null())
                *fingerings = Json::array();
            while (fingerings->size() < 7)
                fingerings->push_back(Json{{"$enum", "Fingering"}, {"value", -2}});
        }
        changed = true;
    }
    if (auto show = chord.find("show"); show != chord.end() && show->is_null()) {
        if constexpr (!kApply<J>)
            return true;
        else
            *show = false;
        changed = true;
    }
    return changed;
}

// Covers values in a note's effect that would come back different. This is the one rule that also
// runs under Rules::Written, so whatever is added here also takes part in gp5WrittenFormBar and
// songNeedsWrittenForms.
template <class J>
bool noteRule(J& note, const Json& track)
{
    if (!note.is_object())
        return false;
    auto effect = note.find("effect");
    if (effect == note.end() || !effect->is_object())
        return false;
    bool changed = false;
    if (auto grace = effect->find("grace"); grace != effect->end() && grace->is_object()) {
        auto dead = grace->find("isDead");
        auto fret = grace->find("fret");
        // Only a grace note that is both dead and at fret -1 is changed; its fret becomes 0. A
        // living one with -1 is kept as it is.
        if (dead != grace->end() && *dead == true && fret != grace->end() && fret->is_number() &&
            *fret == -1) {
            if constexpr (!kApply<J>)
                return true;
            else
                *fret = 0;
            changed = true;
        }
    }
    // Pitch and octave are filled independently for a harmonic of type 2. The pitch needs a known
    // string, fret and offset and otherwise stays null, while a null octave becomes 1 in any case.
    if (auto harmonic = effect->find("harmonic"); harmonic != effect->end() && harmonic->is_object() &&
        integerMember(*harmonic, "type") == 2) {
        if (auto pitch = harmonic->find("pitch"); pitch != harmonic->end() && pitch->is_null()) {
            if (const auto sounding = soundingPitch(note, track)) {
                if constexpr (!kApply<J>)
                    return true;
                else
                    *pitch = soundingPitchClass(*sounding);
                changed = true;
            }
        }
        if (auto octave = harmonic->find("octave"); octave != harmonic->end() && octave->is_null()) {
            if constexpr (!kApply<J>)
                return true;
            else
                *octave = Json{{"$enum", "Octave"}, {"value", 1}};
            changed = true;
        }
    }
    return changed;
}

// In an applying pass the nested call itself makes the change, so every part has to be visited
// even after a first hit; only the const form may return early. The chord and mix-table rules are
// left out under Rules::Written.
template <class J>
bool beatRule(J& beat, const Json& track, Rules rules)
{
    if (!beat.is_object())
        return false;
    bool changed = false;
    if (rules == Rules::All) {
        if (auto effect = beat.find("effect"); effect != beat.end() && effect->is_object()) {
            if (auto mix = effect->find("mixTableChange"); mix != effect->end()) {
                if (mixTableRule(*mix)) {
                    if constexpr (!kApply<J>)
                        return true;
                    changed = true;
                }
            }
            if (auto chord = effect->find("chord"); chord != effect->end()) {
                if (chordRule(*chord, track)) {
                    if constexpr (!kApply<J>)
                        return true;
                    changed = true;
                }
            }
        }
    }
    if (auto notes = beat.find("notes"); notes != beat.end() && notes->is_array()) {
        for (auto& note : *notes) {
            if (noteRule(note, track)) {
                if constexpr (!kApply<J>)
                    return true;
                changed = true;
            }
        }
    }
    return changed;
}

// A beat that only stands for an empty voice: status 0 ("empty"), no notes,
// and nothing else that differs from the model's default beat. GP5 stores an
// empty voice as one such beat; the document may hold the voice without beats.
bool plainEmptyBeat(const Json& beat)
{
    // Built once from the model's default beat. Start, duration and status are taken out because
    // their values are judged separately or may vary.
    static const Json reference = [] {
        Json b = defaultObject("Beat");
        b.erase("start");
        b.erase("duration");
        b.erase("status");
        return b;
    }();
    // The 3 stands for the members taken out of the reference. Together with the checks below, the
    // exact size rules out extra members: a beat with one unknown field is not plain and will be
    // kept.
    if (!beat.is_object() || beat.size() != reference.size() + 3)
        return false;
    const auto status = beat.find("status");
    // Status may be a plain number or an enumeration object. A missing or non-numeric value yields
    // no integer, which compares unequal to 0 and so is refused.
    if (status == beat.end() || integerOf(status->is_object() ? status->value("value", Json()) : *status) != 0)
        return false;
    for (auto it = reference.begin(); it != reference.end(); ++it) {
        const auto own = beat.find(it.key());
        if (own == beat.end() || *own != it.value())
            return false;
    }
    return beat.contains("start") && beat.contains("duration");
}

template <class J>
bool barRule(J& bar, const Json& track, Rules rules)
{
    if (!bar.is_object())
        return false;
    auto voices = bar.find("voices");
    if (voices == bar.end() || !voices->is_array())
        return false;
    bool changed = false;
    for (auto& voice : *voices) {
        if (!voice.is_object())
            continue;
        auto beats = voice.find("beats");
        if (beats == voice.end() || !beats->is_array())
            continue;
        // Applies only to a voice whose single beat is plain; two such beats are both kept. The
        // beat is gone after this, so the loop moves on to the next voice. Under Rules::Written
        // the beat stays, since the writer can code it.
        if (rules == Rules::All && beats->size() == 1 && plainEmptyBeat((*beats)[0])) {
            if constexpr (!kApply<J>)
                return true;
            else
                *beats = Json::array();
            changed = true;
            continue;
        }
        for (auto& beat : *beats) {
            if (beatRule(beat, track, rules)) {
                if constexpr (!kApply<J>)
                    return true;
                changed = true;
            }
        }
    }
    return changed;
}

// The header-and-footer set of the page setup is an enumeration in the
// model defaults; GP5 stores, and a decode yields, its plain number.
template <class J>
bool pageSetupRule(J& song)
{
    auto setup = song.find("pageSetup");
    if (setup == song.end() || !setup->is_object())
        return false;
    auto elements = setup->find("headerAndFooter");
    if (elements == setup->end() || !elements->is_object())
        return false;
    auto value = elements->find("value");
    if (value == elements->end() || !value->is_number())
        return false;
    if constexpr (kApply<J>) {
        // The number is copied out before the assignment destroys the object that holds it.
        Json plain = *value;
        *elements = std::move(plain);
    }
    return true;
}

template <class J>
bool songRule(J& song, Rules rules)
{
    if (!song.is_object())
        return false;
    bool changed = false;
    if (rules == Rules::All && pageSetupRule(song)) {
        if constexpr (!kApply<J>)
            return true;
        changed = true;
    }
    auto tracks = song.find("tracks");
    // Returns changed rather than false, because the page setup may already have been rewritten.
    if (tracks == song.end() || !tracks->is_array())
        return changed;
    for (auto& track : *tracks) {
        if (rules == Rules::All && trackRule(track)) {
            if constexpr (!kApply<J>)
                return true;
            changed = true;
        }
        if (!track.is_object())
            continue;
        auto measures = track.find("measures");
        if (measures == track.end() || !measures->is_array())
            continue;
        // The rules read the track through this while its bars are being altered. That works
        // because they look only at its strings and offset, which no bar rule touches.
        const Json& owner = track;
        for (auto& bar : *measures) {
            if (barRule(bar, owner, rules)) {
                if constexpr (!kApply<J>)
                    return true;
                changed = true;
            }
        }
    }
    return changed;
}

} // namespace

void gp5FormTrack(Json& track)
{
    trackRule(track);
}

void gp5FormBeat(Json& beat, const Json& track)
{
    beatRule(beat, track, Rules::All);
}

void gp5FormBar(Json& bar, const Json& track)
{
    barRule(bar, track, Rules::All);
}

void gp5WrittenFormBar(Json& bar, const Json& track)
{
    barRule(bar, track, Rules::Written);
}

// Applies the written forms and then puts back what barRule removes under Rules::All: a voice
// without beats gets one default beat with status 0, as the empty voice is stored. The bar must
// have voices and each voice beats, since at() throws on a missing member.
void gp5BarToWrite(Json& bar, const Json& track)
{
    static const Json& defaultBeat = defaultRecord("Beat");
    gp5WrittenFormBar(bar, track);
    for (Json& voice : bar.at("voices"sv)) {
        Json& beats = voice.at("beats"sv);
        if (beats.is_array() && beats.empty()) {
            // A copy is changed, so the shared default beat keeps its own status.
            Json empty = defaultBeat;
            setEnumValue(empty.at("status"sv), 0);
            beats.push_back(std::move(empty));
        }
    }
}

void gp5FormSong(Json& song)
{
    songRule(song, Rules::All);
}

// The const parameter is what turns songRule into a test that stops at the first hit; with a
// mutable Json the same call would rewrite the song.
bool songNeedsGp5Forms(const Json& song)
{
    return songRule(song, Rules::All);
}

// True only when some note holds a value that noteRule would replace. Page setup, clefs, chords,
// mix tables and empty voices are not considered.
bool songNeedsWrittenForms(const Json& song)
{
    return songRule(song, Rules::Written);
}

} // namespace tavlo::gp
