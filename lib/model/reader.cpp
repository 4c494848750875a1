#include "model/reader.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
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
    auto it = record.find(key);
    return it == record.end() ? nullptr : &*it;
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
    if (!record.is_object())
        return nullptr;
    auto it = record.find(key);
    if (it == record.end() || it->is_null())
        return nullptr;
    return &*it;
}

// Present and an object.
const Json* givenObject(const Json& record, std::string_view key)
{
    const Json* v = given(record, key);
    return v && v->is_object() ? v : nullptr;
}

int enumIn(const Json& e, int lo, int hi)
{
    return inRange(e.at("value"), lo, hi);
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

Note readNote(const Json& n, int stringCount, int octave)
{
    Note note;
    note.string = boundedRead(n.at("string"), 1, stringCount);
    note.fret = boundedRead(n.at("value"), -1, 255);
    note.type = enumIn(n.at("type"), 0, 3);
    note.velocity = boundedRead(n.at("velocity"), 0, 127);

    const Json& effect = n.at("effect");
    note.ghost = boolean(effect.at("ghostNote"));
    note.hammer = boolean(effect.at("hammer"));
    note.letRing = boolean(effect.at("letRing"));
    note.palmMute = boolean(effect.at("palmMute"));
    note.vibrato = boolean(effect.at("vibrato"));
    note.accentuated = boolean(effect.at("accentuatedNote"));
    note.heavyAccentuated = boolean(effect.at("heavyAccentuatedNote"));
    note.leftFinger = enumIn(effect.at("leftHandFinger"), -2, 4);
    note.rightFinger = enumIn(effect.at("rightHandFinger"), -2, 4);
    note.staccato = optionalBool(effect, "staccato", false);

    if (effect.is_object()) {
        auto bend = effect.find("bend");
        if (bend != effect.end())
            note.bend = bendPoints(*bend);
    }

    if (const Json* harmonic = givenObject(effect, "harmonic")) {
        note.harmonicType = optionalInt(*harmonic, "type", 1, 1, 5);
        note.harmonicFret = optionalInt(*harmonic, "fret", 12, 0, 255);
        if (const Json* pitch = givenObject(*harmonic, "pitch"))
            note.harmonicPitch = optionalInt(*pitch, "value", 0, 0, 11);
        if (const Json* hOctave = givenObject(*harmonic, "octave"))
            note.harmonicOctave = enumIn(*hOctave, 0, 4);
    }
    if (const Json* trill = givenObject(effect, "trill")) {
        note.trillFret = optionalInt(*trill, "fret", 0, 0, 255);
        note.trillDuration = optionalInt(trill->at("duration"), "value", 16, 1, 128);
    }
    if (const Json* tremolo = given(effect, "tremoloPicking")) {
        note.tremoloPicking = inRange(tremolo->at("duration").at("value"), INT_MIN, INT_MAX,
                                      "Invalid tremolo picking duration");
        if (note.tremoloPicking != 8 && note.tremoloPicking != 16 && note.tremoloPicking != 32)
            fail("Invalid tremolo picking duration");
    }

    note.swapAccidentals = optionalBool(n, "swapAccidentals", false);
    if (const Json* percent = optional(n, "durationPercent")) {
        if (!percent->is_number() && !percent->is_boolean())
            typeError("number", *percent);
        const double d = percent->get<double>();
        if (!std::isfinite(d) || !(d > 0.0) || d > 1000.0)
            fail("Invalid note sound duration");
        note.durationPercent = d;
    }

    if (const Json* grace = given(effect, "grace")) {
        note.graceFret = boundedRead(grace->at("fret"), -1, 255);
        note.graceVelocity = boundedRead(grace->at("velocity"), 0, 127);
        note.graceDuration = boundedRead(grace->at("duration"), 1, 128);
        if (!powerOfTwo(note.graceDuration))
            fail("Invalid grace duration");
        note.graceTransition = boundedRead(grace->at("transition").at("value"), 0, 3);
        note.graceDead = optionalBool(*grace, "isDead", false);
        note.graceOnBeat = optionalBool(*grace, "isOnBeat", false);
        note.hasGrace = true;
    }

    const Json& slides = array(effect.at("slides"));
    note.slides.reserve(slides.size());
    for (const Json& slide : slides)
        note.slides.push_back(enumIn(slide, -2, 4));

    note.octave = octave;
    return note;
}

Beat readBeat(const Json& b, int voice, int stringCount)
{
    Beat beat;
    beat.voice = voice;
    beat.start = boundedRead(b.at("start"), 0, INT_MAX);
    beat.status = enumIn(b.at("status"), 0, 2);

    const Json& duration = b.at("duration");
    beat.value = boundedRead(duration.at("value"), 1, 128);
    beat.dotted = boolean(duration.at("isDotted"));
    const Json& tuplet = duration.at("tuplet");
    beat.enters = boundedRead(tuplet.at("enters"), 1, 128);
    beat.times = boundedRead(tuplet.at("times"), 1, 128);
    beat.ticks = beatTicks(beat.value, beat.dotted, beat.enters, beat.times);
    checkTickEnd(beat.start, beat.ticks);

    beat.octave = enumIn(b.at("octave"), 0, 4);
    if (const Json& t = b.at("text"); !t.is_null())
        beat.text = text(t);

    const Json& effect = b.at("effect");
    beat.slapEffect = enumIn(effect.at("slapEffect"), 0, 3);
    beat.pickStroke = enumIn(effect.at("pickStroke"), 0, 2);
    beat.vibrato = optionalBool(effect, "vibrato", false);
    beat.fadeIn = optionalBool(effect, "fadeIn", false);
    beat.hasRasgueado = optionalBool(effect, "hasRasgueado", false);
    if (effect.is_object()) {
        auto bar = effect.find("tremoloBar");
        if (bar != effect.end())
            beat.tremoloBar = bendPoints(*bar);
    }

    if (const Json* stroke = givenObject(effect, "stroke")) {
        beat.strokeDirection = enumIn(stroke->at("direction"), 0, 2);
        beat.strokeValue = optionalInt(*stroke, "value", 16, beat.strokeDirection != 0 ? 1 : 0, 128);
    }
    if (const Json* mix = givenObject(effect, "mixTableChange")) {
        beat.mixTableChange = *mix;
        if (const Json* wah = givenObject(*mix, "wah")) {
            beat.wah = optionalInt(*wah, "value", -1, -2, 100);
            beat.wahDisplay = optionalBool(*wah, "display", false);
        }
    }

    if (auto it = b.find("display"); b.is_object() && it != b.end()) {
        const Json& display = *it;
        beat.beamDirection = enumIn(display.at("beamDirection"), 0, 2);
        beat.breakSecondary = optionalInt(display, "breakSecondary", 0, 0, 255);
        beat.breakBeam = boolean(display.at("breakBeam"));
        beat.forceBeam = boolean(display.at("forceBeam"));
        beat.forceBracket = optionalBool(display, "forceBracket", false);
    }

    if (const Json& chord = effect.at("chord"); !chord.is_null()) {
        beat.chordName = text(chord.at("name"));
        beat.chord = chord;
    }
    if (const Json& mix = effect.at("mixTableChange"); !mix.is_null()) {
        if (const Json& tempo = mix.at("tempo"); !tempo.is_null())
            beat.tempo = inRange(tempo.at("value"), 1, 1000);
    }

    const Json& notes = array(b.at("notes"));
    if (notes.size() > kMaxNotesPerBeat)
        fail("Too many notes in beat");
    beat.notes.reserve(notes.size());
    for (const Json& n : notes)
        beat.notes.push_back(readNote(n, stringCount, beat.octave));
    return beat;
}

const std::string* directionName(const Json& header, std::string_view key)
{
    const Json* sign = given(header, key);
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
                track.tuning.push_back(inRange(s.at("value"), 0, 127));
        }
        if (strings.empty() || strings.size() > static_cast<std::size_t>(kMaxStrings))
            fail("Unsupported string count");
        track.stringCount = static_cast<int>(track.tuning.size());
        track.bars.reserve(static_cast<std::size_t>(score.barCount));
        score.tracks.push_back(std::move(track));
    }
    return score;
}

Bar Reader::measure(const Json& m, const Json& headers, int stringCount, int barCount)
{
    Bar bar;
    if (m.is_object()) {
        auto it = m.find("lineBreak");
        if (it != m.end())
            bar.lineBreak = boundedRead(it->at("value"), 0, 2);
    }
    bar.headerIndex = boundedRead(m.at("headerIndex"), 0, barCount - 1);
    const Json& header = headers.at(static_cast<std::size_t>(bar.headerIndex));

    const Json& signature = header.at("timeSignature");
    bar.numerator = boundedRead(signature.at("numerator"), 1, 128);
    bar.denominator = boundedRead(signature.at("denominator").at("value"), 1, 128);
    bar.start = boundedRead(header.at("start"), 0, INT_MAX);
    bar.length = barLength(bar.numerator, bar.denominator);
    checkTickEnd(bar.start, bar.length);
    bar.isRepeatOpen = boolean(header.at("isRepeatOpen"));
    bar.repeatClose = boundedRead(header.at("repeatClose"), -1, 255);
    bar.repeatAlternative = boundedRead(header.at("repeatAlternative"), 0, 255);
    bar.hasDoubleBar = boolean(header.at("hasDoubleBar"));
    const Json& key = header.at("keySignature").at("value");
    bar.key = boundedRead(key.at(0), -7, 7);
    bar.minor = boundedRead(key.at(1), 0, 1);
    const Json& marker = header.at("marker");
    bar.hasMarker = !marker.is_null();

    if (header.is_object()) {
        if (const std::string* name = directionName(header, "direction"))
            bar.direction = *name;
        if (const std::string* name = directionName(header, "fromDirection"))
            bar.fromDirection = *name;
    }
    bar.tripletFeel = enumIn(header.at("tripletFeel"), 0, 2);

    const Json& beams = array(signature.at("beams"));
    bar.beams.reserve(beams.size());
    for (const Json& b : beams)
        bar.beams.push_back(boundedRead(b, 0, 128));

    if (bar.hasMarker)
        bar.marker = text(marker.at("title"));

    const Json& voices = array(m.at("voices"));
    if (voices.size() > static_cast<std::size_t>(kMaxVoices))
        fail("Unsupported voice count");

    std::size_t beatSlots = 0;
    for (const Json& v : voices) {
        if (v.is_object()) {
            auto it = v.find("beats");
            if (it != v.end() && it->is_array())
                beatSlots += std::min(it->size(), kMaxBeatsPerVoice);
        }
    }
    bar.beats.reserve(beatSlots);

    int voiceIndex = 0;
    for (const Json& v : voices) {
        const Json& beats = array(v.at("beats"));
        if (beats.size() > kMaxBeatsPerVoice)
            fail("Too many beats in bar");
        double sum = 0.0;
        bool used = false;
        for (const Json& b : beats) {
            Beat beat = readBeat(b, voiceIndex, stringCount);
            if (beat.status != 0) {
                sum += exactBeatTicks(beat.value, beat.dotted, beat.enters, beat.times);
                used = true;
            }
            bar.beats.push_back(std::move(beat));
        }
        bar.voiceTicks[voiceIndex] = sum;
        bar.voiceUsed[voiceIndex] = used;
        if (used && std::fabs(sum - bar.length) > 0.01)
            bar.badDuration = true;
        ++voiceIndex;
    }
    return bar;
}

Score Reader::fromDocument(Json document)
{
    return fromDocument(std::move(document), 0);
}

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
    for (std::size_t i = 0; i < score.tracks.size(); ++i) {
        Track& track = score.tracks[i];
        const Json& measures = array(tracks.at(i).at("measures"));
        if (measures.size() != headers.size())
            fail("Inconsistent bar count");
        for (const Json& m : measures) {
            track.bars.push_back(measure(m, headers, track.stringCount, score.barCount));
            for (const Beat& beat : track.bars.back().beats) {
                if (++beatCount > kMaxBeats)
                    fail("Beat limit exceeded");
                noteCount += static_cast<std::int64_t>(beat.notes.size());
                if (noteCount > kMaxNotes)
                    fail("Note limit exceeded");
            }
        }
    }
    score.document = std::move(document);
    return score;
}

} // namespace tavlo
