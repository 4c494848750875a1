// Measure headers, tracks, RSE equalizers, channel mapping and the song
// skeleton.

#include "gp/codec_util.h"
#include "gp/stream.h"

#include <cmath>

namespace tavlo::gp {

// Codes bar headers and tracks between a Guitar Pro file and their JSON records, with one body of
// code for both directions: writing emits each field from the record, while reading stores the
// file's value through the same calls. The calls follow the file's layout, so moving one shifts
// everything after it. A bar header is stored as differences from the bar before, so bars must be
// coded in sequence. Two free functions at the end convert track channel numbers and copy a song
// without its bars.
void GpStream::measureHeader(Json& header, const Json* previous, int index)
{
    const bool gp5 = majorVersion == 5;
    if (gp5 && index > 0)
        reserved(1);
    Json& ts = header.at("timeSignature"sv);

    int flags = 0;
    if (writing) {
        const Json* pts = previous ? &previous->at("timeSignature") : nullptr;
        // A changed beam grouping raises both time signature bits even when the numbers are equal,
        // because the groups are coded further down only under those bits. From 4/4 to 3/4 with
        // equal beams only 0x01 is set.
        const bool beamsDiffer = pts && ts.at("beams"sv) != pts->at("beams");
        if (!pts || ts.at("numerator"sv) != pts->at("numerator") || beamsDiffer)
            flags |= 0x01;
        if (!pts || ts.at("denominator"sv) != pts->at("denominator") || beamsDiffer)
            flags |= 0x02;
        if (flagValue(header, "isRepeatOpen"))
            flags |= 0x04;
        // A negative count means no repeat close, so 0 still raises the bit.
        if (intOrValue(header.at("repeatClose"sv)) >= 0)
            flags |= 0x08;
        if (intOrValue(header.at("repeatAlternative"sv)) != 0)
            flags |= 0x10;
        if (!header.at("marker"sv).is_null())
            flags |= 0x20;
        if (!previous || header.at("keySignature"sv) != previous->at("keySignature"))
            flags |= 0x40;
        if (flagValue(header, "hasDoubleBar"))
            flags |= 0x80;
    }
    flags = integer(flags, 1, false);
    // Without a bar before it there is nothing to inherit, so a first bar lacking either bit is
    // refused.
    if (!writing && !previous)
        require((flags & 0x03) == 0x03, "First bar needs a time signature");

    if (flags & 0x01)
        intField(ts, "numerator", 1, true);
    else if (previous)
        ts.at("numerator"sv) = previous->at("timeSignature").at("numerator"sv);
    if (flags & 0x02)
        intField(ts.at("denominator"sv), "value", 1, true);
    else if (previous)
        ts.at("denominator"sv) = previous->at("timeSignature").at("denominator"sv);

    unpackFlags(header, flags, measureHeaderFlags, flagCount(measureHeaderFlags));

    if (flags & 0x08) {
        // GP5 stores the count one higher than the record: 2 is written as 3 and read back as 3 -
        // 1 = 2. The sum is made in 64 bits so the largest int cannot overflow before checkedInt
        // sees it.
        const int shift = gp5 ? 1 : 0;
        Json& close = header.at("repeatClose"sv);
        const int stored = integer(writing ? checkedInt(std::int64_t(intOrValue(close)) + shift) : 0, 1, true);
        close = stored - shift;
    }
    if (!gp5 && (flags & 0x10)) {
        // The older layouts store a small number that becomes a mask with that many low bits: 3
        // gives (1 << 3) - 1 = 7. The limit of 8 keeps the mask within one byte.
        const int n = integer(0, 1, false);
        require(n <= 8, "Invalid repeat alternative");
        header.at("repeatAlternative"sv) = (1 << n) - 1;
    }
    if (flags & 0x20) {
        Json& marker = header.at("marker"sv);
        if (!writing)
            marker = defaultRecord("Marker");
        textField(*this, marker, "title", TextLayout::IntAndByte);
        Json& color = marker.at("color"sv);
        intField(color, "r", 1, false);
        intField(color, "g", 1, false);
        intField(color, "b", 1, false);
        reserved(1);
    }
    Json& key = header.at("keySignature"sv);
    if (flags & 0x40) {
        int k = 0;
        int minor = 0;
        if (writing) {
            const Json& v = key.at("value"sv);
            k = intOrValue(v.at(0));
            minor = intOrValue(v.at(1));
        }
        k = integer(k, 1, true);
        minor = integer(minor, 1, true);
        member(key, "value") = Json::array({k, minor});
    } else if (previous) {
        key = previous->at("keySignature");
    }
    if (gp5) {
        // The four beam groups come first; the byte after them is the mask of
        // alternative endings when 0x10 is set and a reserved byte otherwise.
        Json& beams = ts.at("beams"sv);
        // at(k) throws beyond the end of the array, so a short list is replaced by four zeros
        // before reading. With neither bit set the groups are inherited like the numbers above.
        if (flags & 0x03) {
            if (!writing && beams.size() < 4)
                beams = Json::array({0, 0, 0, 0});
            for (int k = 0; k < 4; ++k) {
                Json& b = beams.at(k);
                b = integer(writing ? intOrValue(b) : 0, 1, false);
            }
        } else if (previous) {
            beams = previous->at("timeSignature").at("beams"sv);
        }
        if (flags & 0x10)
            intField(header, "repeatAlternative", 1, false);
        else
            reserved(1);
        enumField(header, "tripletFeel", false);
    }
    header.at("number"sv) = index + 1;
}

void GpStream::track(Json& track, const std::vector<Json>& channelTable, int index)
{
    const bool gp5 = majorVersion == 5;
    // A GP5 file has this byte before its first track, and before every track when is510 is false.
    if (gp5 && (index == 0 || !is510))
        reserved(1);
    int flags = writing ? packFlags(track, trackFlagsAll, flagCount(trackFlagsAll)) : 0;
    flags = integer(flags, 1, false);
    unpackFlags(track, flags, trackFlags, flagCount(trackFlags));
    if (gp5)
        unpackFlags(track, flags, trackFlagsGp5, flagCount(trackFlagsGp5));

    textField(*this, track, "name", TextLayout::FixedField, 40);

    Json& strings = track.at("strings"sv);
    std::int64_t count = writing ? static_cast<std::int64_t>(strings.size()) : 0;
    if (writing)
        require(count <= 7, "Guitar Pro count exceeds limit");
    count = integer(static_cast<int>(count), 4, true);
    // Checked on reading as well: the beat codec relies on 1..7 strings.
    require(count >= 0 && count <= 7, "Guitar Pro count exceeds limit");
    require(count > 0, "Track has no strings");
    if (!writing) {
        strings = Json::array();
        strings.get_ref<Json::array_t&>().reserve(static_cast<std::size_t>(count));
    }
    // Seven tuning slots are present whatever the string count. A six-string track writes 0 in the
    // seventh, and reading must still consume it to stay aligned.
    for (int k = 0; k < 7; ++k) {
        int tuning = 0;
        if (writing && k < count)
            tuning = intOrValue(strings.at(k).at("value"sv));
        tuning = integer(tuning, 4, true);
        if (!writing && k < count) {
            Json s = defaultRecord("GuitarString");
            s.at("number"sv) = k + 1;
            s.at("value"sv) = tuning;
            strings.push_back(std::move(s));
        }
    }

    intField(track, "port", 4, true);

    Json& channel = track.at("channel"sv);
    // Channels count from 0 in the record and from 1 in the file, so 9 is stored as 10.
    std::int64_t c = writing ? std::int64_t(intOrValue(channel.at("channel"sv))) + 1 : 0;
    std::int64_t e = writing ? std::int64_t(intOrValue(channel.at("effectChannel"sv))) + 1 : 0;
    c = integer(checkedInt(c), 4, true);
    e = integer(checkedInt(e), 4, true);
    require(c - 1 >= 0 && c - 1 <= 63, "Invalid MIDI channel");
    if (!writing) {
        const int i = static_cast<int>(c - 1);
        channel = channelTable.at(static_cast<std::size_t>(i));
        if (intOrValue(channel.at("instrument"sv)) < 0)
            channel.at("instrument"sv) = 0;
        // The tenth channel of each port is percussion: entries 9, 25, 41 and 57 all give 9 here.
        if (i % 16 == 9)
            track.at("isPercussionTrack"sv) = true; // "effectChannel" keeps the entry's value
        else
            channel.at("effectChannel"sv) = e - 1;
    }

    intField(track, "fretCount", 4, true);
    intField(track, "offset", 4, true);
    Json& color = track.at("color"sv);
    intField(color, "r", 1, false);
    intField(color, "g", 1, false);
    intField(color, "b", 1, false);
    reserved(1);

    if (!gp5 && !writing) {
        // GP3 and GP4 keep no display flags: their chord names always stand
        // above the staff, which is this flag's setting.
        track.at("settings"sv).at("diagramsAreBelow"sv) = true;
    }
    if (gp5) {
        Json& settings = track.at("settings"sv);
        int bits = writing ? packFlags(settings, trackSettingsFlags, flagCount(trackSettingsFlags)) : 0;
        bits = integer(bits, 2, true);
        unpackFlags(settings, bits, trackSettingsFlags, flagCount(trackSettingsFlags));
        Json& rse = track.at("rse"sv);
        enumField(rse, "autoAccentuation", false);
        intField(channel, "bank", 1, false);
        intField(rse, "humanize", 1, false);
        for (const char* clef : {"clefTranspose", "clefTransposeSecondary"}) {
            Json& slot = member(track, clef);
            int v = 0;
            if (writing) {
                // A null clef is settled from the last string: a value of 28 is below 35 and gives
                // 12, while 40 gives 0. The result also goes back into the record, so after
                // writing the slot holds a number.
                if (slot.is_null())
                    v = intOrValue(strings.back().at("value"sv)) < 35 ? 12 : 0;
                else
                    v = intOrValue(slot);
            }
            slot = integer(v, 4, true);
        }
        integer(100, 4, true);
        reserved(12);
        Json& instrument = rse.at("instrument"sv);
        intField(instrument, "instrument", 4, true);
        intField(instrument, "unknown", 4, true);
        intField(instrument, "soundBank", 4, true);
        if (is510) {
            intField(instrument, "effectNumber", 4, true);
            rseEqualizer(rse.at("equalizer"sv), 3);
            textField(*this, instrument, "effect", TextLayout::IntAndByte);
            textField(*this, instrument, "effectCategory", TextLayout::IntAndByte);
        } else {
            intField(instrument, "effectNumber", 2, true);
            reserved(1);
        }
    }
    track.at("number"sv) = index + 1;
}

void GpStream::rseEqualizer(Json& equalizer, int knobCount)
{
    auto code = [this](Json& slot) {
        int b = 0;
        if (writing) {
            const double scaled = std::round(-slot.get<double>() * 10.0); // halves away from zero
            // The range is tested on the double, since converting an oversized one to int is
            // undefined. NaN fails the comparison too.
            require(scaled >= -128.0 && scaled <= 127.0, "GP5 integer is outside the format range");
            b = static_cast<int>(scaled);
        }
        b = integer(b, 1, true);
        slot = -b / 10.0;
    };
    Json& knobs = equalizer.at("knobs"sv);
    for (int i = 0; i < knobCount; ++i)
        code(knobs.at(static_cast<std::size_t>(i)));
    code(equalizer.at("gain"sv));
}

namespace {

// Converts one channel number between the form local to a port (0..15) and the index in the
// 64-entry channel table. Channel 9 on port 2 becomes 9 + 16 = 25, and 25 & 15 gives 9 again.
// Numbers outside 0..63 are left untouched.
void mapChannelNumber(Json& slot, int port, bool toTable)
{
    if (!slot.is_number())
        throw Json::type_error::create(302, std::string("type must be number, but is ") + slot.type_name(), &slot);
    std::int64_t v;
    if (slot.is_number_float()) {
        const double d = slot.get<double>();
        // Written as a negation so that NaN is turned away as well; a fraction such as 9.7 is cut
        // to 9.
        if (!(d >= 0.0 && d < 64.0))
            return;
        v = static_cast<std::int64_t>(d);
    } else if (slot.is_number_unsigned()) {
        const auto u = slot.get<std::uint64_t>();
        if (u > 63)
            return;
        v = static_cast<std::int64_t>(u);
    } else {
        v = slot.get<std::int64_t>();
    }
    if (v < 0 || v > 63)
        return;
    // Masking first makes the conversion to the table repeatable: 25 on port 2 gives 9 + 16 = 25
    // again.
    slot = toTable ? (v & 15) + 16 * (port - 1) : (v & 15);
}

} // namespace

void mapTrackChannels(Json& song, bool toTable)
{
    auto tracks = song.find("tracks");
    if (tracks == song.end() || tracks->is_null())
        return;
    for (Json& track : *tracks) {
        auto portIt = track.find("port");
        const int port = portIt == track.end() ? 1 : intOrValue(*portIt);
        // Four ports of 16 channels fill the table, so a track with any other port keeps its
        // numbers. A missing port counts as 1.
        if (port < 1 || port > 4)
            continue;
        Json& channel = track.at("channel"sv);
        mapChannelNumber(channel.at("channel"sv), port, toTable);
        mapChannelNumber(channel.at("effectChannel"sv), port, toTable);
    }
}

// Copies the song and its tracks but leaves every track with an empty measures array. The bars are
// skipped while copying rather than removed afterwards, so a long song costs no copy of its bars.
// The source stays unchanged.
Json songSkeleton(const Json& song)
{
    Json out = Json::object();
    const Json& tracks = song.at("tracks"sv);
    require(tracks.is_array(), "Invalid track list");
    for (auto it = song.begin(); it != song.end(); ++it)
        if (it.key().view() != "tracks")
            out[it.key()] = it.value();
    Json list = Json::array();
    list.get_ref<Json::array_t&>().reserve(tracks.size());
    for (const Json& track : tracks) {
        Json copy = Json::object();
        for (auto it = track.begin(); it != track.end(); ++it)
            if (it.key().view() != "measures")
                copy[it.key()] = it.value();
        copy["measures"] = Json::array();
        list.push_back(std::move(copy));
    }
    out["tracks"] = std::move(list);
    return out;
}

} // namespace tavlo::gp
