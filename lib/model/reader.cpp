#include "model/reader.h"

#include "model/access.h"
#include "model/defaults.h"
#include "model/workers.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tavlo {

namespace {

constexpr int kMaxTracks = 256;
constexpr int kMaxBars = 100000;
constexpr int kMaxStrings = 16;
constexpr int kMaxVoices = 2;
constexpr std::size_t kMaxBeatsPerVoice = 4096;
constexpr std::size_t kMaxNotesPerBeat = 16;
constexpr std::int64_t kMaxBeats = 2000000;
constexpr std::int64_t kMaxNotes = 4000000;

[[noreturn]] void fail(const char* message)
{
    throw std::runtime_error(message);
}

[[noreturn]] void outOfBounds()
{
    fail("Score value out of bounds");
}

[[noreturn]] void typeError(const char* expected, const Json& v)
{
    throw Json::type_error::create(302, std::string("type must be ") + expected + ", but is " + v.type_name(),
                                   &v);
}

// A number, float or boolean as a 64-bit integer (floats truncated toward
// zero); false when it has no 64-bit value. Other types fail with the JSON
// library's type error.
bool toInt64(const Json& v, std::int64_t& out)
{
    switch (v.type()) {
    case Json::value_t::number_integer:
        out = v.get_ref<const Json::number_integer_t&>();
        return true;
    case Json::value_t::number_unsigned: {
        const auto u = v.get_ref<const Json::number_unsigned_t&>();
        if (u > static_cast<std::uint64_t>(INT64_MAX))
            return false;
        out = static_cast<std::int64_t>(u);
        return true;
    }
    case Json::value_t::number_float: {
        const double d = std::trunc(v.get_ref<const Json::number_float_t&>());
        // NaN fails both comparisons.
        if (!(d >= -9.2e18 && d <= 9.2e18))
            return false;
        out = static_cast<std::int64_t>(d);
        return true;
    }
    case Json::value_t::boolean:
        out = v.get_ref<const Json::boolean_t&>() ? 1 : 0;
        return true;
    default:
        typeError("number", v);
    }
}

// A value within lo..hi, else `message`.
int inRange(const Json& v, std::int64_t lo, std::int64_t hi, const char* message = "Score value out of bounds")
{
    std::int64_t i = 0;
    if (!toInt64(v, i) || i < lo || i > hi)
        fail(message);
    return static_cast<int>(i);
}

int boundedRead(const Json& v, std::int64_t lo, std::int64_t hi)
{
    if (!v.is_number())
        typeError("number", v);
    return inRange(v, lo, hi);
}

bool boolean(const Json& v)
{
    if (!v.is_boolean())
        typeError("boolean", v);
    return v.get_ref<const Json::boolean_t&>();
}

const std::string& text(const Json& v)
{
    if (!v.is_string())
        typeError("string", v);
    return v.get_ref<const std::string&>();
}

const Json& array(const Json& v)
{
    if (!v.is_array())
        typeError("array", v);
    return v;
}

// The member `key` of an object, or null when absent; a record that is not
// an object fails with the type error of a value lookup.
const Json* optional(const Json& record, std::string_view key)
{
    if (!record.is_object())
        throw Json::type_error::create(306, std::string("cannot use value() with ") + record.type_name(),
                                       &record);
    return memberOr(record, key);
}

bool optionalBool(const Json& record, std::string_view key, bool fallback)
{
    const Json* v = optional(record, key);
    return v ? boolean(*v) : fallback;
}

// Optional integer with a fallback, held to lo..hi.
int optionalInt(const Json& record, std::string_view key, int fallback, int lo, int hi)
{
    const Json* v = optional(record, key);
    return v ? inRange(*v, lo, hi) : fallback;
}

// Present and not null.
const Json* given(const Json& record, std::string_view key)
{
    return memberOr(record, key, true);
}

// Present and an object.
const Json* givenObject(const Json& record, std::string_view key)
{
    const Json* v = given(record, key);
    return v && v->is_object() ? v : nullptr;
}

// The shared string of a common key name (see FieldName), or null when
// `name` is not one: document keys of that name point at it.
const std::string* interned(std::string_view name)
{
    const auto& names = detail::FieldName::table();
    auto it = names.find(name);
    return it == names.end() ? nullptr : it->second;
}

// record.at("value"). An enumeration record {"$enum", "value"} has it as
// its last member: taken from there when its key is the shared "value".
const Json& valueOf(const Json& record)
{
    static const std::string* const value = interned("value");
    if (record.is_object()) {
        const auto& fields = record.get_ref<const Json::object_t&>();
        if (!fields.empty()) {
            const auto last = std::prev(fields.end());
            if (last->first.identity() == value)
                return last->second;
        }
    }
    return record.at("value");
}

int enumIn(const Json& e, int lo, int hi)
{
    return inRange(valueOf(e), lo, hi);
}

bool powerOfTwo(int v)
{
    return v > 0 && (v & (v - 1)) == 0;
}

void checkTickEnd(std::int64_t start, std::int64_t length)
{
    if (start + length >= tickLimit)
        outOfBounds();
}


// The shared strings of a list of wanted keys, looked up once.
template <const auto& Keys>
const std::array<const std::string*, Keys.size()>& internedKeys()
{
    static const auto ids = [] {
        std::array<const std::string*, Keys.size()> out{};
        for (std::size_t i = 0; i < Keys.size(); ++i)
            out[i] = interned(Keys[i]);
        return out;
    }();
    return ids;
}

// Byte order of two key texts, decided by the first byte where it differs.
int keyOrder(std::string_view key, std::string_view want)
{
    if (!key.empty() && !want.empty() && key[0] != want[0])
        return static_cast<unsigned char>(key[0]) < static_cast<unsigned char>(want[0]) ? -1 : 1;
    return key.compare(want);
}

// The members of one record that a reader takes, found in one walk over the
// record: its members and the wanted keys are both in byte order, so the two
// lists merge. A member whose key is the shared string of the wanted key
// matches without a text comparison. Each accessor behaves as the lookup it
// stands for (at(), optional(), given()), errors included, so that a record
// is refused with the same message as by a lookup per field.
template <const auto& Keys>
class Members {
public:
    static constexpr std::size_t N = Keys.size();

    // The members as their record's builder found them.
    Members(const Json& record, const FoundMembers<N>& found)
        : record_(record), found_(found), object_(record.is_object())
    {
    }

    explicit Members(const Json& record) : record_(record)
    {
        if (!record.is_object())
            return;
        object_ = true;
        const auto& ids = internedKeys<Keys>();
        const auto& fields = record.get_ref<const Json::object_t&>();
        auto it = fields.begin();
        const auto end = fields.end();
        std::size_t k = 0;
        while (it != end && k < N) {
            if (it->first.identity() == ids[k]) {
                found_[k++] = &it->second;
                ++it;
                continue;
            }
            const int order = keyOrder(it->first.view(), Keys[k]);
            if (order < 0) {
                ++it;
            } else if (order > 0) {
                ++k;
            } else {
                found_[k++] = &it->second;
                ++it;
            }
        }
    }

    // record.at(key)
    const Json& at(std::size_t i) const
    {
        if (found_[i])
            return *found_[i];
        if (!object_)
            throw Json::type_error::create(304, std::string("cannot use at() with ") + record_.type_name(), &record_);
        throw Json::out_of_range::create(403, "key '" + std::string(Keys[i]) + "' not found", &record_);
    }
    // optional(record, key)
    const Json* optional(std::size_t i) const
    {
        if (!object_)
            throw Json::type_error::create(306, std::string("cannot use value() with ") + record_.type_name(),
                                           &record_);
        return found_[i];
    }
    // The member when the record is an object that has it (find without a type check).
    const Json* find(std::size_t i) const { return found_[i]; }
    // given(record, key)
    const Json* given(std::size_t i) const
    {
        const Json* v = found_[i];
        return v && !v->is_null() ? v : nullptr;
    }
    // givenObject(record, key)
    const Json* givenObject(std::size_t i) const
    {
        const Json* v = given(i);
        return v && v->is_object() ? v : nullptr;
    }
    bool optionalBool(std::size_t i, bool fallback) const
    {
        const Json* v = optional(i);
        return v ? boolean(*v) : fallback;
    }
    int optionalInt(std::size_t i, int fallback, int lo, int hi) const
    {
        const Json* v = optional(i);
        return v ? inRange(*v, lo, hi) : fallback;
    }

private:
    const Json& record_;
    std::array<const Json*, N> found_{};
    bool object_ = false;
};

template <std::size_t N>
constexpr bool byteOrdered(const std::array<std::string_view, N>& keys)
{
    for (std::size_t i = 1; i < N; ++i)
        if (!(keys[i - 1] < keys[i]))
            return false;
    return true;
}

// Wanted keys of each record, in byte order; the enumerators index them
// (those of notes, beats, durations and displays are in recordKeys).
namespace noteField {
enum { durationPercent, effect, string, swapAccidentals, type, value, velocity };
} // namespace noteField
namespace noteEffectField {
enum {
    accentuatedNote, bend, ghostNote, grace, hammer, harmonic, heavyAccentuatedNote, leftHandFinger, letRing,
    palmMute, rightHandFinger, slides, staccato, tremoloPicking, trill, vibrato
};
} // namespace noteEffectField
namespace beatField {
enum { display, duration, effect, notes, octave, start, status, text };
} // namespace beatField
namespace durationField {
enum { isDotted, tuplet, value };
} // namespace durationField
namespace tupletField {
enum { enters, times };
constexpr std::array<std::string_view, 2> keys = {"enters", "times"};
} // namespace tupletField
namespace beatEffectField {
enum { chord, fadeIn, hasRasgueado, mixTableChange, pickStroke, slapEffect, stroke, tremoloBar, vibrato };
constexpr std::array<std::string_view, 9> keys = {"chord",      "fadeIn", "hasRasgueado", "mixTableChange", "pickStroke",
                                                  "slapEffect", "stroke", "tremoloBar",   "vibrato"};
} // namespace beatEffectField
namespace displayField {
enum { beamDirection, breakBeam, breakSecondary, forceBeam, forceBracket };
} // namespace displayField
namespace measureField {
enum { headerIndex, lineBreak, voices };
constexpr std::array<std::string_view, 3> keys = {"headerIndex", "lineBreak", "voices"};
} // namespace measureField
namespace headerField {
enum {
    direction, fromDirection, hasDoubleBar, isRepeatOpen, keySignature, marker, repeatAlternative, repeatClose,
    start, timeSignature, tripletFeel
};
constexpr std::array<std::string_view, 11> keys = {
    "direction", "fromDirection", "hasDoubleBar", "isRepeatOpen", "keySignature", "marker", "repeatAlternative",
    "repeatClose", "start", "timeSignature", "tripletFeel"};
} // namespace headerField
namespace strokeField {
enum { direction, value };
constexpr std::array<std::string_view, 2> keys = {"direction", "value"};
} // namespace strokeField
namespace signatureField {
enum { beams, denominator, numerator };
constexpr std::array<std::string_view, 3> keys = {"beams", "denominator", "numerator"};
} // namespace signatureField

static_assert(byteOrdered(recordKeys::note) && byteOrdered(recordKeys::noteEffect) && byteOrdered(recordKeys::beat) &&
              byteOrdered(recordKeys::duration) && byteOrdered(tupletField::keys) && byteOrdered(beatEffectField::keys) &&
              byteOrdered(recordKeys::display) && byteOrdered(measureField::keys) && byteOrdered(headerField::keys) &&
              byteOrdered(signatureField::keys) && byteOrdered(strokeField::keys));

// The members of `record`: those given when Given, else found by a walk.
template <bool Given, const auto& Keys>
Members<Keys> membersOf(const Json& record, const FoundMembers<Keys.size()>* given)
{
    if constexpr (Given)
        return given ? Members<Keys>(record, *given) : Members<Keys>(record);
    else
        return Members<Keys>(record);
}

// Fills `note`, a default Note, from the members of its record, and those
// of its "effect" record when Given (else found by a walk).
template <bool Given>
void readNote(Note& note, const Members<recordKeys::note>& fields, const FoundMembers<16>* effectMembers,
              int stringCount, int octave)
{
    note.string = boundedRead(fields.at(noteField::string), 1, stringCount);
    note.fret = boundedRead(fields.at(noteField::value), -1, 255);
    note.type = enumIn(fields.at(noteField::type), 0, 3);
    note.velocity = boundedRead(fields.at(noteField::velocity), 0, 127);

    const Json& effect = fields.at(noteField::effect);
    const Members<recordKeys::noteEffect> fx = membersOf<Given, recordKeys::noteEffect>(effect, effectMembers);
    note.ghost = boolean(fx.at(noteEffectField::ghostNote));
    note.hammer = boolean(fx.at(noteEffectField::hammer));
    note.letRing = boolean(fx.at(noteEffectField::letRing));
    note.palmMute = boolean(fx.at(noteEffectField::palmMute));
    note.vibrato = boolean(fx.at(noteEffectField::vibrato));
    note.accentuated = boolean(fx.at(noteEffectField::accentuatedNote));
    note.heavyAccentuated = boolean(fx.at(noteEffectField::heavyAccentuatedNote));
    note.leftFinger = enumIn(fx.at(noteEffectField::leftHandFinger), -2, 4);
    note.rightFinger = enumIn(fx.at(noteEffectField::rightHandFinger), -2, 4);
    note.staccato = fx.optionalBool(noteEffectField::staccato, false);

    if (const Json* bend = fx.find(noteEffectField::bend))
        note.bend = bendPoints(*bend);

    if (const Json* harmonic = fx.givenObject(noteEffectField::harmonic)) {
        note.harmonicType = optionalInt(*harmonic, "type", 1, 1, 5);
        note.harmonicFret = optionalInt(*harmonic, "fret", 12, 0, 255);
        if (const Json* pitch = givenObject(*harmonic, "pitch"))
            note.harmonicPitch = optionalInt(*pitch, "value", 0, 0, 11);
        if (const Json* hOctave = givenObject(*harmonic, "octave"))
            note.harmonicOctave = enumIn(*hOctave, 0, 4);
    }
    if (const Json* trill = fx.givenObject(noteEffectField::trill)) {
        note.trillFret = optionalInt(*trill, "fret", 0, 0, 255);
        note.trillDuration = optionalInt(trill->at("duration"), "value", 16, 1, 128);
    }
    if (const Json* tremolo = fx.given(noteEffectField::tremoloPicking)) {
        note.tremoloPicking = inRange(valueOf(tremolo->at("duration")), INT_MIN, INT_MAX,
                                      "Invalid tremolo picking duration");
        if (note.tremoloPicking != 8 && note.tremoloPicking != 16 && note.tremoloPicking != 32)
            fail("Invalid tremolo picking duration");
    }

    note.swapAccidentals = fields.optionalBool(noteField::swapAccidentals, false);
    if (const Json* percent = fields.optional(noteField::durationPercent)) {
        if (!percent->is_number() && !percent->is_boolean())
            typeError("number", *percent);
        const double d = percent->get<double>();
        if (!std::isfinite(d) || !(d > 0.0) || d > 1000.0)
            fail("Invalid note sound duration");
        note.durationPercent = d;
    }

    if (const Json* grace = fx.given(noteEffectField::grace)) {
        note.graceFret = boundedRead(grace->at("fret"), -1, 255);
        note.graceVelocity = boundedRead(grace->at("velocity"), 0, 127);
        note.graceDuration = boundedRead(grace->at("duration"), 1, 128);
        if (!powerOfTwo(note.graceDuration))
            fail("Invalid grace duration");
        note.graceTransition = boundedRead(valueOf(grace->at("transition")), 0, 3);
        note.graceDead = optionalBool(*grace, "isDead", false);
        note.graceOnBeat = optionalBool(*grace, "isOnBeat", false);
        note.hasGrace = true;
    }

    const Json& slides = array(fx.at(noteEffectField::slides));
    note.slides.reserve(slides.size());
    for (const Json& slide : slides)
        note.slides.push_back(enumIn(slide, -2, 4));

    note.octave = octave;
}

// Fills `note`, a default Note, from the record `n`.
void readNote(Note& note, const Json& n, int stringCount, int octave)
{
    readNote<false>(note, Members<recordKeys::note>(n), nullptr, stringCount, octave);
}

// The fields of `beat` that come from its "effect" record, read from that;
// display() reads the display record where a read of the whole beat does.
template <class Display>
void readBeatEffect(Beat& beat, const Json& effect, const Display& display)
{
    const Members<beatEffectField::keys> fx(effect);
    beat.slapEffect = enumIn(fx.at(beatEffectField::slapEffect), 0, 3);
    beat.pickStroke = enumIn(fx.at(beatEffectField::pickStroke), 0, 2);
    beat.vibrato = fx.optionalBool(beatEffectField::vibrato, false);
    beat.fadeIn = fx.optionalBool(beatEffectField::fadeIn, false);
    beat.hasRasgueado = fx.optionalBool(beatEffectField::hasRasgueado, false);
    if (const Json* bar = fx.find(beatEffectField::tremoloBar))
        beat.tremoloBar = bendPoints(*bar);

    if (const Json* stroke = fx.givenObject(beatEffectField::stroke)) {
        const Members<strokeField::keys> how(*stroke);
        beat.strokeDirection = enumIn(how.at(strokeField::direction), 0, 2);
        beat.strokeValue = how.optionalInt(strokeField::value, 16, beat.strokeDirection != 0 ? 1 : 0, 128);
    }
    if (const Json* mix = fx.givenObject(beatEffectField::mixTableChange)) {
        beat.mixTableChange = *mix;
        if (const Json* wah = givenObject(*mix, "wah")) {
            beat.wah = optionalInt(*wah, "value", -1, -2, 100);
            beat.wahDisplay = optionalBool(*wah, "display", false);
        }
    }

    display();

    if (const Json& chord = fx.at(beatEffectField::chord); !chord.is_null()) {
        beat.chordName = text(chord.at("name"));
        beat.chord = chord;
    }
    if (const Json& mix = fx.at(beatEffectField::mixTableChange); !mix.is_null()) {
        if (const Json& tempo = mix.at("tempo"); !tempo.is_null())
            beat.tempo = inRange(valueOf(tempo), 1, 1000);
    }
}

void takeEffectFields(Beat& beat, const Beat& from)
{
    beat.slapEffect = from.slapEffect;
    beat.pickStroke = from.pickStroke;
    beat.vibrato = from.vibrato;
    beat.fadeIn = from.fadeIn;
    beat.hasRasgueado = from.hasRasgueado;
    beat.tremoloBar = from.tremoloBar;
    beat.strokeDirection = from.strokeDirection;
    beat.strokeValue = from.strokeValue;
    beat.mixTableChange = from.mixTableChange;
    beat.wah = from.wah;
    beat.wahDisplay = from.wahDisplay;
    beat.chordName = from.chordName;
    beat.chord = from.chord;
    beat.tempo = from.tempo;
}

// The effect fields of a beat whose "effect" record is that of the default Beat.
const Beat& defaultEffectBeat()
{
    static const Beat beat = [] {
        Beat b;
        readBeatEffect(b, gp::parsedModelDefaults().at("Beat").at("effect"), [] {});
        return b;
    }();
    return beat;
}

// Fills `beat`, a default Beat, from the members of its record but its
// notes; the members of its "duration" and "display" records when given
// (else found by a walk). With defaultEffect its "effect" record is known to
// equal that of the default Beat.
template <bool Given>
void readBeatFields(Beat& beat, const Members<recordKeys::beat>& fields, const FoundMembers<3>* durationMembers,
                    const FoundMembers<5>* displayMembers, int voice, bool defaultEffect = false)
{
    beat.voice = voice;
    beat.start = boundedRead(fields.at(beatField::start), 0, INT_MAX);
    beat.status = enumIn(fields.at(beatField::status), 0, 2);

    const Json& duration = fields.at(beatField::duration);
    const Members<recordKeys::duration> length = membersOf<Given, recordKeys::duration>(duration, durationMembers);
    beat.value = boundedRead(length.at(durationField::value), 1, 128);
    beat.dotted = boolean(length.at(durationField::isDotted));
    const Json& tuplet = length.at(durationField::tuplet);
    const Members<tupletField::keys> ratio(tuplet);
    beat.enters = boundedRead(ratio.at(tupletField::enters), 1, 128);
    beat.times = boundedRead(ratio.at(tupletField::times), 1, 128);
    beat.ticks = beatTicks(beat.value, beat.dotted, beat.enters, beat.times);
    checkTickEnd(beat.start, beat.ticks);

    beat.octave = enumIn(fields.at(beatField::octave), 0, 4);
    if (const Json& t = fields.at(beatField::text); !t.is_null())
        beat.text = text(t);

    const Json& effect = fields.at(beatField::effect);
    const auto display = [&] {
        if (const Json* shown = fields.find(beatField::display)) {
            const Members<recordKeys::display> look = membersOf<Given, recordKeys::display>(*shown, displayMembers);
            beat.beamDirection = enumIn(look.at(displayField::beamDirection), 0, 2);
            beat.breakSecondary = look.optionalInt(displayField::breakSecondary, 0, 0, 255);
            beat.breakBeam = boolean(look.at(displayField::breakBeam));
            beat.forceBeam = boolean(look.at(displayField::forceBeam));
            beat.forceBracket = look.optionalBool(displayField::forceBracket, false);
        }
    };
    if (Given && defaultEffect) {
        // Nothing of the default record is refused: the order of the reads
        // does not matter.
        takeEffectFields(beat, defaultEffectBeat());
        display();
    } else {
        readBeatEffect(beat, effect, display);
    }
}

const Json& beatNotes(const Members<recordKeys::beat>& fields)
{
    const Json& notes = array(fields.at(beatField::notes));
    if (notes.size() > kMaxNotesPerBeat)
        fail("Too many notes in beat");
    return notes;
}

// Fills `beat`, a default Beat, from the record `b`.
void readBeat(Beat& beat, const Json& b, int voice, int stringCount)
{
    const Members<recordKeys::beat> fields(b);
    readBeatFields<false>(beat, fields, nullptr, nullptr, voice);
    const Json& notes = beatNotes(fields);
    beat.notes.reserve(notes.size());
    for (const Json& n : notes)
        readNote(beat.notes.emplace_back(), n, stringCount, beat.octave);
}

// The name of a direction sign given in a measure header, if it has one.
const std::string* directionName(const Json* sign)
{
    if (!sign)
        return nullptr;
    const Json* name = optional(*sign, "name");
    return name ? &text(*name) : nullptr;
}

} // namespace

int Reader::bounded(const Json& value, int lo, int hi)
{
    return boundedRead(value, lo, hi);
}

std::vector<BendPoint> bendPoints(const Json& effect)
{
    std::vector<BendPoint> points;
    if (!effect.is_object())
        return points;
    auto it = effect.find("points");
    if (it == effect.end())
        return points;
    if (it->is_null())
        return points;
    const Json& list = array(*it);
    points.reserve(list.size());
    for (const Json& p : list) {
        if (!p.is_object())
            typeError("object", p);
        BendPoint point;
        point.position = optionalInt(p, "position", 0, INT_MIN, INT_MAX);
        point.value = optionalInt(p, "value", 0, INT_MIN, INT_MAX);
        point.vibrato = optionalBool(p, "vibrato", false);
        points.push_back(point);
    }
    std::stable_sort(points.begin(), points.end(),
                     [](const BendPoint& a, const BendPoint& b) { return a.position < b.position; });
    return points;
}

Score Reader::beginSong(Json& song)
{
    Score score;
    Json& tracks = song.at("tracks");
    if (!tracks.is_array())
        typeError("array", tracks);
    for (Json& track : tracks) {
        if (!track.is_object())
            typeError("object", track);
        Json& settings = track["settings"];
        if (!settings.is_object() && !settings.is_null())
            typeError("object", settings);
        settings["forceChannels"] = false;
    }

    score.title = text(song.at("title"));
    score.artist = text(song.at("artist"));
    score.tempo = boundedRead(song.at("tempo"), 1, 1000);

    const Json& headers = array(song.at("measureHeaders"));
    if (headers.empty() || headers.size() > static_cast<std::size_t>(kMaxBars))
        fail("Score count limit exceeded");
    score.barCount = static_cast<int>(headers.size());
    if (tracks.size() > static_cast<std::size_t>(kMaxTracks))
        fail("Score count limit exceeded");
    score.tracks.reserve(tracks.size());

    for (const Json& t : tracks) {
        Track track;
        track.is12String = optionalBool(t, "is12StringedGuitarTrack", false);
        track.isBanjo = optionalBool(t, "isBanjoTrack", false);
        track.name = text(t.at("name"));
        track.offset = boundedRead(t.at("offset"), 0, 36);
        track.isPercussion = boolean(t.at("isPercussionTrack"));
        const Json& channel = t.at("channel");
        track.channel = boundedRead(channel.at("channel"), 0, 255);
        const Json* effectChannel = optional(channel, "effectChannel");
        track.effectChannel = effectChannel ? boundedRead(*effectChannel, 0, 255) : track.channel;
        track.instrument = boundedRead(channel.at("instrument"), -1, 127);
        if (const Json* clef = given(t, "clefTranspose"))
            track.clefTranspose = boundedRead(*clef, -48, 48);

        const Json& strings = array(t.at("strings"));
        if (strings.size() <= static_cast<std::size_t>(kMaxStrings)) {
            track.tuning.reserve(strings.size());
            for (const Json& s : strings)
                track.tuning.push_back(inRange(valueOf(s), 0, 127));
        }
        if (strings.empty() || strings.size() > static_cast<std::size_t>(kMaxStrings))
            fail("Unsupported string count");
        track.stringCount = static_cast<int>(track.tuning.size());
        track.bars.reserve(static_cast<std::size_t>(score.barCount));
        score.tracks.push_back(std::move(track));
    }
    return score;
}

namespace {

// The beats of a measure read from their records.
struct RecordBeats {
    int stringCount = 0;

    bool adopt(Bar&, const Json&) { return false; }
    Beat& beat(Bar& bar, std::size_t, const Json& b, int voice) const
    {
        // Built in place: a refused beat throws the whole bar away.
        Beat& beat = bar.beats.emplace_back();
        readBeat(beat, b, voice, stringCount);
        return beat;
    }
};

// The beats of a measure typed while it was decoded; read from their records
// when they do not line up with them.
struct TypedBeats {
    TypedBar& typed;
    int stringCount = 0;
    bool adopted = false;

    // Takes the typed beats into `bar` when they line up with `voices`.
    bool adopt(Bar& bar, const Json& voices)
    {
        std::size_t k = 0;
        int voice = 0;
        for (const Json& v : voices) {
            const Json* beats = memberOr(v, "beats");
            if (!beats || !beats->is_array() || beats->size() > kMaxBeatsPerVoice ||
                beats->size() > typed.beats.size() - k)
                return false;
            for (std::size_t end = k + beats->size(); k < end; ++k)
                if (typed.beats[k].voice != voice)
                    return false;
            ++voice;
        }
        if (k != typed.beats.size())
            return false;
        bar.beats = std::move(typed.beats);
        adopted = true;
        return true;
    }

    // The first refusal of beat i, of its own fields (note -1) or of a note.
    const TypedBar::Fault* fault(std::size_t i, bool ownFields) const
    {
        const TypedBar::Fault* first = nullptr;
        for (const TypedBar::Fault& f : typed.faults)
            if (f.beat == i && (f.note < 0) == ownFields && (!first || f.note < first->note))
                first = &f;
        return first;
    }

    Beat& beat(Bar& bar, std::size_t i, const Json& b, int voice) const
    {
        if (!adopted)
            return RecordBeats{stringCount}.beat(bar, i, b, voice);
        Beat& beat = bar.beats[i];
        // The order of a read of the record: its fields, its note count, its notes.
        if (!typed.faults.empty())
            if (const TypedBar::Fault* f = fault(i, true))
                std::rethrow_exception(f->error);
        const Json* notes = memberOr(b, "notes");
        if (!notes || !notes->is_array() || notes->size() != beat.notes.size() || notes->size() > kMaxNotesPerBeat) {
            // Refused as a read of the record refuses it.
            Beat fromRecord;
            readBeat(fromRecord, b, voice, stringCount);
            beat = std::move(fromRecord);
            return beat;
        }
        if (!typed.faults.empty())
            if (const TypedBar::Fault* f = fault(i, false))
                std::rethrow_exception(f->error);
        for (Note& n : beat.notes)
            n.octave = beat.octave;
        return beat;
    }
};

// The measure record `m` as Reader::measure reads it, its beats from `source`.
template <class Source>
Bar readMeasure(const Json& m, const Json& headers, int barCount, Source& source)
{
    Bar bar;
    const Members<measureField::keys> fields(m);
    if (const Json* lineBreak = fields.find(measureField::lineBreak))
        bar.lineBreak = boundedRead(valueOf(*lineBreak), 0, 2);
    bar.headerIndex = boundedRead(fields.at(measureField::headerIndex), 0, barCount - 1);
    const Json& header = headers.at(static_cast<std::size_t>(bar.headerIndex));
    const Members<headerField::keys> head(header);

    const Json& signature = head.at(headerField::timeSignature);
    const Members<signatureField::keys> time(signature);
    bar.numerator = boundedRead(time.at(signatureField::numerator), 1, 128);
    bar.denominator = boundedRead(valueOf(time.at(signatureField::denominator)), 1, 128);
    bar.start = boundedRead(head.at(headerField::start), 0, INT_MAX);
    bar.length = barLength(bar.numerator, bar.denominator);
    checkTickEnd(bar.start, bar.length);
    bar.isRepeatOpen = boolean(head.at(headerField::isRepeatOpen));
    bar.repeatClose = boundedRead(head.at(headerField::repeatClose), -1, 255);
    bar.repeatAlternative = boundedRead(head.at(headerField::repeatAlternative), 0, 255);
    bar.hasDoubleBar = boolean(head.at(headerField::hasDoubleBar));
    const Json& key = valueOf(head.at(headerField::keySignature));
    bar.key = boundedRead(key.at(0), -7, 7);
    bar.minor = boundedRead(key.at(1), 0, 1);
    const Json& marker = head.at(headerField::marker);
    bar.hasMarker = !marker.is_null();

    if (const std::string* name = directionName(head.given(headerField::direction)))
        bar.direction = *name;
    if (const std::string* name = directionName(head.given(headerField::fromDirection)))
        bar.fromDirection = *name;
    bar.tripletFeel = enumIn(head.at(headerField::tripletFeel), 0, 2);

    const Json& beams = array(time.at(signatureField::beams));
    bar.beams.reserve(beams.size());
    for (const Json& b : beams)
        bar.beams.push_back(boundedRead(b, 0, 128));

    if (bar.hasMarker)
        bar.marker = text(marker.at("title"));

    const Json& voices = array(fields.at(measureField::voices));
    if (voices.size() > static_cast<std::size_t>(kMaxVoices))
        fail("Unsupported voice count");

    if (!source.adopt(bar, voices)) {
        std::size_t beatSlots = 0;
        for (const Json& v : voices) {
            if (v.is_object()) {
                auto it = v.find("beats");
                if (it != v.end() && it->is_array())
                    beatSlots += std::min(it->size(), kMaxBeatsPerVoice);
            }
        }
        bar.beats.reserve(beatSlots);
    }

    int voiceIndex = 0;
    std::size_t index = 0;
    for (const Json& v : voices) {
        const Json& beats = array(v.at("beats"));
        if (beats.size() > kMaxBeatsPerVoice)
            fail("Too many beats in bar");
        double sum = 0.0;
        bool used = false;
        for (const Json& b : beats) {
            const Beat& beat = source.beat(bar, index++, b, voiceIndex);
            if (beat.status != BeatStatus::empty) {
                sum += exactBeatTicks(beat.value, beat.dotted, beat.enters, beat.times);
                used = true;
            }
        }
        bar.voiceTicks[voiceIndex] = sum;
        bar.voiceUsed[voiceIndex] = used;
        if (used && std::fabs(sum - bar.length) > 0.01)
            bar.badDuration = true;
        ++voiceIndex;
    }
    return bar;
}

} // namespace

Bar Reader::measure(const Json& m, const Json& headers, int stringCount, int barCount)
{
    RecordBeats source{stringCount};
    return readMeasure(m, headers, barCount, source);
}

Bar Reader::measure(const Json& m, const Json& headers, int stringCount, int barCount, TypedBar& typed)
{
    TypedBeats source{typed, stringCount};
    return readMeasure(m, headers, barCount, source);
}

void Reader::typeNote(Note& out, std::exception_ptr& fault, const Json& note, const FoundMembers<7>& members,
                      const FoundMembers<16>& effect, int stringCount)
{
    try {
        readNote<true>(out, Members<recordKeys::note>(note, members), &effect, stringCount, 0);
    } catch (...) {
        fault = std::current_exception();
    }
}

void Reader::typeBeat(Beat& out, std::exception_ptr& fault, const Json& beat, int voice,
                      const FoundMembers<8>& members, const FoundMembers<3>& duration, const FoundMembers<5>* display,
                      bool defaultEffect)
{
    try {
        readBeatFields<true>(out, Members<recordKeys::beat>(beat, members), &duration, display, voice, defaultEffect);
    } catch (...) {
        fault = std::current_exception();
    }
}

Score Reader::fromDocument(Json document)
{
    return fromDocument(std::move(document), 0);
}

namespace {

// Below this many bars in all tracks, starting threads costs more than it saves.
std::atomic<int> parallelMinimum{256};
// Runs of bars handed out per worker.
constexpr std::size_t kRunsPerWorker = 4;

// Bars first to end - 1 of one track, read on a worker: the bars read, and
// the failure that stopped the run at bars.size(), if any.
struct BarRun {
    std::size_t track = 0;
    std::size_t first = 0;
    std::size_t end = 0;
    std::vector<Bar> bars;
    std::exception_ptr fault;
    bool read = false;
};

} // namespace

namespace detail {

void setReaderParallelMinimum(int bars)
{
    parallelMinimum.store(std::max(0, bars));
}

} // namespace detail

Score Reader::fromDocument(Json document, std::int64_t countedBeats)
{
    const Json& schema = document.at("schema");
    if (!schema.is_string() || schema.get_ref<const std::string&>() != "tavlo.score")
        fail("Unsupported score schema");
    const Json& version = document.at("schemaVersion");
    if (!version.is_number() || version.get<double>() != 2.0)
        fail("Unsupported score schema");

    Json& song = document.at("song");
    Score score = beginSong(song);
    const Json& headers = array(song.at("measureHeaders"));
    const Json& tracks = song.at("tracks");

    std::int64_t beatCount = countedBeats;
    std::int64_t noteCount = 0;
    const auto count = [&](const Bar& bar) {
        for (const Beat& beat : bar.beats) {
            if (++beatCount > kMaxBeats)
                fail("Beat limit exceeded");
            noteCount += static_cast<std::int64_t>(beat.notes.size());
            if (noteCount > kMaxNotes)
                fail("Note limit exceeded");
        }
    };

    // The bars of the leading tracks whose bar lists are in order are read on
    // workers, in runs; the runs are then taken in order, so the first
    // refusal and the limits are met where the loop below meets them. From
    // the first track that is not, the loop reads on.
    std::size_t ready = 0;
    std::size_t bars = 0;
    for (; ready < score.tracks.size(); ++ready) {
        const Json& track = tracks.at(ready);
        const auto measures = track.is_object() ? track.find("measures") : track.end();
        if (!track.is_object() || measures == track.end() || !measures->is_array() ||
            measures->size() != headers.size())
            break;
        bars += headers.size();
    }
    const int workers = workerThreads(static_cast<int>(std::min<std::size_t>(bars, 64)));
    std::size_t next = 0;
    if (workers > 1 && bars >= static_cast<std::size_t>(std::max(1, parallelMinimum.load())) && !headers.empty()) {
        const std::size_t perRun =
            std::max<std::size_t>(1, bars / (static_cast<std::size_t>(workers) * kRunsPerWorker));
        std::vector<BarRun> runs;
        for (std::size_t t = 0; t < ready; ++t)
            for (std::size_t first = 0; first < headers.size(); first += perRun)
                runs.push_back({t, first, std::min(headers.size(), first + perRun), {}, nullptr, false});
        const auto read = [&](BarRun& run) {
            const Json& measures = tracks.at(run.track).at("measures");
            const int strings = score.tracks[run.track].stringCount;
            run.bars.reserve(run.end - run.first);
            try {
                for (std::size_t m = run.first; m < run.end; ++m)
                    run.bars.push_back(measure(measures[m], headers, strings, score.barCount));
            } catch (...) {
                run.fault = std::current_exception();
            }
            run.read = true;
        };
        std::atomic<std::size_t> taken{0};
        std::atomic<bool> stop{false};
        runOnWorkers(workers, [&] {
            for (std::size_t i = taken++; i < runs.size() && !stop.load(std::memory_order_relaxed); i = taken++) {
                read(runs[i]);
                if (runs[i].fault)
                    stop.store(true, std::memory_order_relaxed);
            }
        });
        for (BarRun& run : runs) {
            // A failure stops the workers; a run left unread before it is
            // read here, so that its own failure, if any, comes first.
            if (!run.read)
                read(run);
            Track& track = score.tracks[run.track];
            if (run.first == 0)
                track.bars.reserve(headers.size());
            for (Bar& bar : run.bars) {
                count(bar);
                track.bars.push_back(std::move(bar));
            }
            if (run.fault)
                std::rethrow_exception(run.fault);
        }
        next = ready;
    }

    for (std::size_t i = next; i < score.tracks.size(); ++i) {
        Track& track = score.tracks[i];
        const Json& measures = array(tracks.at(i).at("measures"));
        if (measures.size() != headers.size())
            fail("Inconsistent bar count");
        for (const Json& m : measures) {
            track.bars.push_back(measure(m, headers, track.stringCount, score.barCount));
            count(track.bars.back());
        }
    }
    score.document = std::move(document);
    return score;
}

} // namespace tavlo
