// Songs, tracks, bars and automations of the tab converter.

#include "tabtest.h"

#include "model/defaults.h"
#include "model/access.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using tavlo::Json;
using tavlo::songsterr::convert;
using tavlo::test::barsTrack;
using tavlo::test::convertError;
using tavlo::test::convertOne;
using tavlo::test::notesBeat;
using tavlo::test::voiceBar;

namespace {

Json J(const char* text)
{
    return Json::parse(text);
}

// A track of `bars` empty bars.
Json emptyBars(int bars)
{
    // The bars are empty objects, so a track made here brings no signature, marker or beat of its
    // own, and a test adds just what it is about.
    Json track = Json::object();
    track["measures"] = Json::array();
    for (int i = 0; i < bars; ++i)
        track["measures"].push_back(Json::object());
    return track;
}

Json signatureBar(Json signature)
{
    Json bar = Json::object();
    bar["signature"] = std::move(signature);
    return bar;
}

const Json& header(const Json& doc, int bar)
{
    // Bar headers belong to the song and are shared by its tracks, which is why no track index is
    // needed.
    return doc["song"]["measureHeaders"][std::size_t(bar)];
}

std::pair<int, int> signatureOf(const Json& doc, int bar)
{
    // The denominator is a duration record, so its number lies one level deeper than the
    // numerator.
    const Json& ts = header(doc, bar)["timeSignature"];
    return {ts["numerator"].get<int>(), ts["denominator"]["value"].get<int>()};
}

const Json& track(const Json& doc, int t)
{
    return tavlo::trackRecord(doc, t);
}

const Json& beatOf(const Json& doc, int t, int bar, int beat)
{
    // Reads the first voice. The reference points into doc, which has to outlive it.
    return track(doc, t)["measures"][std::size_t(bar)]["voices"][0]["beats"][std::size_t(beat)];
}

const std::string badSignature = "Invalid time signature.";

}  // namespace

TEST(TabSong, RefusedSongs)
{
    Json tooManyMelodic = Json::array();
    // Parentheses again for a count and a value; braces would build a list holding the number 61
    // and one track.
    std::vector<Json> sixtyOne(61, emptyBars(1));
    std::vector<Json> sixtyAndDrums(60, emptyBars(1));
    Json drums = emptyBars(1);
    drums["instrumentId"] = 1024;
    // One drum track goes in front and one at the end, so the 60 melodic tracks stay within the
    // limit only if percussion is left out of the count, wherever it stands.
    sixtyAndDrums.insert(sixtyAndDrums.begin(), drums);
    sixtyAndDrums.push_back(drums);
    Json longBars = emptyBars(10000);
    // The signature carries on to the following bars. A 4/4 bar takes 3840 ticks, so a 64/1 bar
    // takes 245760, and 10000 of them come to 2457600000, more than a 32-bit int holds.
    longBars["measures"][0] = signatureBar(J("[64, 1]"));

    struct Case {
        const char* what;
        std::vector<Json> tracks;
        std::string error;
    };
    // An empty error marks a song that converts. The longest track decides the bar count: 10001
    // bars are refused although the first track has one, and a song whose tracks have no bars at
    // all is refused with the same message. Sixty melodic channels are four ports of 15, as each
    // port leaves one channel to percussion.
    const Case cases[] = {
        {"no tracks", {}, "This song has no downloadable notation."},
        {"all bars empty", {J(R"({"measures": []})"), J("{}")}, "Invalid Songsterr measure count."},
        {"10000 bars", {emptyBars(10000)}, ""},
        {"10001 bars", {emptyBars(1), emptyBars(10001)}, "Invalid Songsterr measure count."},
        {"2 percussion and 60 melodic tracks", sixtyAndDrums, ""},
        {"61 melodic tracks", sixtyOne,
         "This Songsterr song needs more than 60 melodic MIDI channels (four ports)."},
        {"10000 bars of 64/1", {longBars}, "Score timeline exceeds its supported length."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(convertError(Json::object(), c.tracks), c.error);
    }
}

TEST(TabSong, TimeSignatureRange)
{
    struct Case {
        const char* signature;
        bool valid;
    };
    // The numerator runs from 1 to 64. A denominator of 64 is refused even though 32 passes, and
    // so are 3 and 6, which are no powers of two.
    const Case cases[] = {
        {"[0, 4]", false},  {"[65, 4]", false}, {"[4, 0]", false},  {"[4, 3]", false},
        {"[4, 64]", false}, {"[64, 64]", false}, {"[7, 6]", false}, {"[64, 32]", true},
        {"[7, 8]", true},   {"[1, 1]", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.signature);
        // In the second bar, so that the first bar's pickup search plays no part.
        const Json t = barsTrack({Json::object(), signatureBar(J(c.signature))});
        EXPECT_EQ(convertError(Json::object(), {t}), c.valid ? "" : badSignature);
    }
}

TEST(TabSong, WrongKindsAreTheJsonLibrarysTypeErrors)
{
    const Json beat = barsTrack({voiceBar({J("7")})});
    const Json signature = barsTrack({signatureBar(J(R"(["4", 4])"))});
    // A number stands where a track or a beat object belongs, and a text where the numerator
    // belongs. These surface as the library's exception and not as one of the converter's own
    // messages.
    const std::vector<std::vector<Json>> cases = {
        {emptyBars(1), J("5")},
        {beat},
        {signature},
    };
    for (const auto& tracks : cases) {
        EXPECT_THROW(convert(Json::object(), tracks), nlohmann::detail::type_error);
    }
}

TEST(TabSong, TrackChannels)
{
    struct Case {
        const char* what;
        Json track;
        int volume;
        int balance;
    };
    // The expected values are multiples of 8 and stop at 120. Balance 0 is the middle, 64; 0.5
    // gives 96, and 1 gives 120 where the same scale would reach 128. Numbers written as texts
    // count as missing and leave the defaults, 104 and 64.
    const Case cases[] = {
        {"0.8, 0", J(R"({"volume": 0.8, "balance": 0})"), 104, 64},
        {"1.0, -1", J(R"({"volume": 1.0, "balance": -1})"), 120, 0},
        {"0, 1", J(R"({"volume": 0, "balance": 1})"), 0, 120},
        {"none, 0.5", J(R"({"balance": 0.5})"), 104, 96},
        {"texts", J(R"({"volume": "1", "balance": "1"})"), 104, 64},
    };
    // Takes a copy of the case, because the table is const and the bar still has to be added.
    for (Case c : cases) {
        SCOPED_TRACE(c.what);
        c.track["measures"] = Json::array({Json::object()});
        const Json doc = convertOne(c.track);
        const Json& channel = track(doc, 0)["channel"];
        EXPECT_EQ(channel["volume"], c.volume);
        EXPECT_EQ(channel["balance"], c.balance);
    }

    // 25 melodic tracks after one drum track.
    std::vector<Json> tracks;
    Json drums = emptyBars(1);
    drums["instrumentId"] = 1024;
    tracks.push_back(drums);
    for (int n = 0; n < 25; ++n)
        tracks.push_back(emptyBars(1));
    const Json doc = convert(Json::object(), tracks);
    struct Expected {
        int track;
        int port;
        int channel;
    };
    // The drum track takes channel 9 and uses up no melodic channel, so track 1 starts at 0. Track
    // 9 is the ninth melodic track and gets 8; track 10 skips to 10. Track 16 opens the second
    // port with 16. Track 25 gets 26, because 25 is channel 9 of that port and is skipped as well.
    for (const Expected& e : {Expected{0, 1, 9}, {1, 1, 0}, {9, 1, 8}, {10, 1, 10}, {15, 1, 15},
                              {16, 2, 16}, {24, 2, 24}, {25, 2, 26}}) {
        SCOPED_TRACE(e.track);
        EXPECT_EQ(track(doc, e.track)["port"], e.port);
        EXPECT_EQ(track(doc, e.track)["channel"]["channel"], e.channel);
        EXPECT_EQ(track(doc, e.track)["channel"]["effectChannel"], e.channel);
    }
    // Instrument id 1024 marks percussion and is no program number, so the channel falls back to
    // 0.
    EXPECT_EQ(track(doc, 0)["channel"]["instrument"], 0);
    EXPECT_EQ(track(doc, 0)["isPercussionTrack"], true);
}

TEST(TabSong, TrackNamesAndStrings)
{
    struct Case {
        const char* track;
        const char* name;
        int frets;
        std::vector<int> strings;
    };
    // A name is trimmed and goes before the instrument text, which goes before the name of the
    // program; id 300 has none and is called by its number plus one. Frets are held to 1 to 99,
    // with 24 when missing. Drums ignore their tuning, and their string count is held to 6 at
    // least and 7 at most, so 2 gives 6 and 9 gives 7. A melodic tuning of eight strings is cut to
    // seven. Tuning entries that are no whole numbers become 0, while 130 and -3 are held to 127
    // and 0.
    const Case cases[] = {
        {R"({"name": "  Lead  ", "instrument": "Bass"})", "Lead", 24, {0, 0, 0, 0, 0, 0}},
        {R"({"instrument": "Bass", "frets": 0})", "Bass", 1, {0, 0, 0, 0, 0, 0}},
        {R"({"instrumentId": 1024, "frets": 150, "strings": 9, "tuning": [1, 2]})", "Drums", 99,
         {0, 0, 0, 0, 0, 0, 0}},
        {R"({"instrumentId": 1024, "strings": 2})", "Drums", 24, {0, 0, 0, 0, 0, 0}},
        {R"({"instrumentId": 30, "tuning": [64, 59, 55, 50, 45, 40, 35, 30]})", "Distortion Guitar", 24,
         {64, 59, 55, 50, 45, 40, 35}},
        {R"({"instrumentId": 300, "tuning": [], "strings": 4})", "Program 301", 24, {0, 0, 0, 0}},
        {R"({"name": "A 60 characters long name, cut down to its first forty of them"})",
         "A 60 characters long name, cut down to i", 24, {0, 0, 0, 0, 0, 0}},
        {R"({"tuning": [40, 45.5, "50", 130, -3]})", "Acoustic Guitar (nylon)", 24, {40, 0, 0, 127, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.track);
        Json input = J(c.track);
        input["measures"] = Json::array({Json::object()});
        const Json doc = convertOne(input);
        const Json& t = track(doc, 0);
        EXPECT_EQ(t["name"], c.name);
        EXPECT_EQ(t["fretCount"], c.frets);
        std::vector<int> strings;
        for (const Json& s : t["strings"])
            strings.push_back(s["value"].get<int>());
        EXPECT_EQ(strings, c.strings);
        // String numbers count from 1, so the last number equals the size.
        EXPECT_EQ(t["strings"].back()["number"], int(c.strings.size()));
    }
}

TEST(TabSong, SignaturesCarryAcrossBarsAndTracks)
{
    Json first = emptyBars(6);
    Json second = emptyBars(5);
    // The change stands in the second track's last bar. The sixth bar exists in the first track
    // alone and still has to be 3/4.
    second["measures"][4] = signatureBar(J("[3, 4]"));
    const Json doc = convert(Json::object(), {first, second});
    for (int bar = 0; bar < 6; ++bar)
        EXPECT_EQ(signatureOf(doc, bar), bar >= 4 ? std::make_pair(3, 4) : std::make_pair(4, 4)) << bar;
    for (int t = 0; t < 2; ++t)
        EXPECT_EQ(track(doc, t)["measures"].size(), 6u) << "every track has every bar";
    // The first bar starts at tick 960. Four bars of 4/4 add 15360 and one of 3/4 adds 2880, which
    // gives 19200.
    EXPECT_EQ(header(doc, 5)["start"], 960 + 4 * 3840 + 2880);
}

TEST(TabSong, PickupBar)
{
    struct Case {
        const char* what;
        bool anacrusis;
        Json firstBar;
        std::pair<int, int> first;
    };
    const Json eighth = notesBeat(8, {0});
    const Json quarter = notesBeat(4, {0});
    // The first bar's signature shrinks to the length of its beats: three eighths give 3/8. A
    // sixty-fourth would need the denominator 64, which is out of range, so 4/4 stays. A bar that
    // is full or has no beats keeps 4/4 too.
    const Case cases[] = {
        {"a quarter", true, voiceBar({quarter}), {1, 4}},
        {"three eighths", true, voiceBar({eighth, eighth, eighth}), {3, 8}},
        {"three thirty-seconds", true, voiceBar({notesBeat(32, {0}), notesBeat(32, {0}), notesBeat(32, {0})}),
         {3, 32}},
        {"a sixty-fourth", true, voiceBar({notesBeat(64, {0})}), {4, 4}},
        {"no flag", false, voiceBar({quarter}), {4, 4}},
        {"a full bar", true, voiceBar({quarter, quarter, quarter, quarter}), {4, 4}},
        {"an empty bar", true, Json::object(), {4, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Json withFlag = emptyBars(2);
        withFlag["anacrusis"] = c.anacrusis;
        // The flag is on the first track and the beats are in the second, so the pickup length has
        // to be looked for beyond the track that carries the flag.
        const Json doc = convert(Json::object(), {withFlag, barsTrack({c.firstBar, Json::object()})});
        EXPECT_EQ(signatureOf(doc, 0), c.first);
        // The shortened signature must not carry on to the next bar as an ordinary one would.
        EXPECT_EQ(signatureOf(doc, 1), std::make_pair(4, 4));
    }
}

TEST(TabSong, Markers)
{
    Json first = emptyBars(3);
    // A marker may be a plain text or an object with a text member. The number 5 is no text, so
    // the third bar ends up without a marker.
    first["measures"][0]["marker"] = " Verse ";
    first["measures"][1]["marker"] = J(R"({"text": "  "})");
    first["measures"][2]["marker"] = J(R"({"text": 5})");
    Json second = emptyBars(3);
    second["measures"][1]["marker"] = J(R"({"text": "Chorus"})");
    const Json doc = convert(Json::object(), {first, second});
    EXPECT_EQ(header(doc, 0)["marker"]["title"], "Verse");
    EXPECT_EQ(header(doc, 0)["marker"]["color"], tavlo::gp::parsedModelDefaults()["Marker"]["color"]);
    EXPECT_EQ(header(doc, 1)["marker"]["title"], "Chorus") << "a blank marker lets the next track's win";
    EXPECT_TRUE(header(doc, 2)["marker"].is_null());
}

TEST(TabSong, TempoAutomations)
{
    const Json fourQuarters = voiceBar({notesBeat(4, {0}), notesBeat(4, {0}), notesBeat(4, {0}), notesBeat(4, {0})});
    struct Case {
        const char* what;
        const char* tempo;
        int songTempo;
        int bar;
        int beat;  // -1: no change anywhere
        bool hidden;
    };
    // The first automation sets the song's tempo wherever it stands, even at bar 5 of 3. Later
    // ones become changes on beats, and are dropped when the bar lies outside the song or the bpm
    // is out of range. A position is a part of the bar: [1, 2] is the half, beat 2. At 0.3 it is
    // tick 1152 of 3840, which lies after beat 1 at 960, so the change moves on to beat 2 at 1920.
    const Case cases[] = {
        {"first at bar 5", R"([{"measure": 5, "bpm": 90}])", 90, 0, -1, false},
        {"later at the bar count", R"([{"bpm": 90}, {"measure": 3, "bpm": 100}])", 90, 0, -1, false},
        {"bpm 0 and 1000", R"([{"bpm": 90}, {"measure": 1, "bpm": 0}, {"measure": 1, "bpm": 1000}])", 90, 0, -1,
         false},
        {"visible at [1, 2] of bar 2",
         R"([{"bpm": 90}, {"measure": 1, "bpm": 150, "visible": true, "position": [1, 2]}])", 90, 1, 2, false},
        {"hidden at 0.3", R"([{"bpm": 90}, {"measure": 2, "bpm": 150, "position": 0.3}])", 90, 2, 2, true},
        {"first out of range", R"([{"bpm": 0}])", 120, 0, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Json t = barsTrack({fourQuarters, fourQuarters, fourQuarters});
        t["automations"]["tempo"] = J(c.tempo);
        const Json doc = convertOne(t);
        EXPECT_EQ(doc["song"]["tempo"], c.songTempo);
        // Goes through the whole song, so a change on a wrong beat, or a second copy of the right
        // one, fails as well.
        for (int bar = 0; bar < 3; ++bar)
            for (int beat = 0; beat < 4; ++beat) {
                const Json& mix = beatOf(doc, 0, bar, beat)["effect"]["mixTableChange"];
                if (bar == c.bar && beat == c.beat) {
                    ASSERT_FALSE(mix.is_null());
                    EXPECT_EQ(mix["tempo"]["value"], 150);
                    EXPECT_EQ(mix["hideTempo"], c.hidden);
                    // A tempo change brings a wah record along even when the wah is not touched.
                    EXPECT_FALSE(mix["wah"].is_null());
                } else {
                    EXPECT_TRUE(mix.is_null()) << bar << " " << beat;
                }
            }
    }
}

TEST(TabSong, InstrumentChanges)
{
    Json t = barsTrack({voiceBar({notesBeat(2, {0}), notesBeat(2, {0})}), Json::object()});
    t["sounds"] = J(R"([{"instrumentId": 200}, {"instrumentId": 33}])");
    // Sound ids index the list above from 0, so 2 and -1 match nothing, and measure 2 lies past
    // the two bars. These entries are skipped without stopping the valid one after them. Position
    // 1920 is in ticks, which is where the second half note starts.
    t["trackAutomations"]["trackSoundAutomations"] = J(R"([
        {"measure": 0, "soundId": 0, "position": 1920},
        {"measure": 1, "soundId": 2},
        {"measure": 2, "soundId": 1},
        {"measure": 1, "soundId": -1},
        {"measure": 1, "soundId": 1, "position": 0}])");
    const Json doc = convertOne(t);
    EXPECT_TRUE(beatOf(doc, 0, 0, 0)["effect"]["mixTableChange"].is_null());
    // Program 200 is held to 127, the highest MIDI program.
    EXPECT_EQ(beatOf(doc, 0, 0, 1)["effect"]["mixTableChange"]["instrument"]["value"], 127);
    // The second bar is empty in the input, yet it has a beat that can carry the change.
    EXPECT_EQ(beatOf(doc, 0, 1, 0)["effect"]["mixTableChange"]["instrument"]["value"], 33);
}

TEST(TabSong, TitlesFitTheFileCharacterSet)
{
    struct Case {
        const char* what;
        QString text;
        std::string expected;
    };
    // Musical signs, dashes and curly quotes turn into plain characters. The euro sign and the
    // ellipsis stay, as does Latin-1 text, and what has no equivalent becomes a question mark,
    // line breaks and tabs included. 0x80 and 0x85 are read as Windows-1252 does, as the euro sign
    // and the ellipsis.
    const Case cases[] = {
        {"signs and dashes", QString::fromUtf8("C\u266F \u2013 D\u266D"), "C# - Db"},
        {"line break and tab", QStringLiteral("a\nb\tc"), "a?b?c"},
        {"euro and ellipsis", QString::fromUtf8("5\u20AC\u2026"), "5\u20AC\u2026"},
        {"quotes", QString::fromUtf8("\u2018a\u2019 \u201Cb\u201D"), "'a' \"b\""},
        {"Latin-1 kept, others not", QString::fromUtf8("\u00E9\u4E2D"), "\u00E9?"},
        {"C1 controls read as the signs", QString(QChar(0x80)) + QChar(0x85), "\u20AC\u2026"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(tavlo::songsterr::gp5SafeText(c.text, 255), c.expected);
    }
    EXPECT_EQ(tavlo::songsterr::gp5SafeText(QStringLiteral("abcdef"), 3), "abc");

    // A title that is a number counts as missing and has to end up empty, while the artist beside
    // it is kept.
    const Json doc = convert(J(R"({"title": 5, "artist": "Band"})"), {emptyBars(1)});
    EXPECT_EQ(doc["song"]["title"], "") << "not the new document's title";
    EXPECT_EQ(doc["song"]["artist"], "Band");
    EXPECT_EQ(doc["schema"], "tavlo.score");
}
