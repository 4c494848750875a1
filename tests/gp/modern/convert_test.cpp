// Converting GPIF trees into score documents: rhythms, header, master bars,
// tracks, beats and notes, voices and grace notes.
#include "messages.h"
#include "gp/modern/gpif.h"

#include "gpiffixture.h"
#include "gp/gp.h"
#include "model/reader.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>

namespace {

using namespace tavlo::gp;
using tavlo::Json;
using tavlo::test::GpifWriter;

using tavlo::test::beatOf;
using tavlo::test::messageOf;


// A one-track score whose single bar holds one beat with these notes.
Json oneBeat(GpifWriter& w, const std::vector<int>& notes, const QString& beatExtra = {})
{
    // The note ids come from the caller's writer, which must already hold a track. The beat gets
    // the writer's default rhythm unless a caller builds it otherwise, and beatExtra is raw XML
    // placed inside the beat element.
    w.simpleBar({w.beat(notes, beatExtra)});
    return w.build();
}

// --- rhythms --------------------------------------------------------------

TEST(GpifRhythm, ConvertsNoteValuesDotsAndTuplets)
{
    // Here extra is XML inside the rhythm element, and the remaining fields are what the document
    // should store. The ticks are checked too, because several stored forms differ from the
    // written one and must still last equally long.
    struct Case {
        const char* value;
        const char* extra;
        int noteValue;
        bool dotted;
        int enters, times, ticks;
    };
    // A quarter is 960 ticks. Where the written form has no direct counterpart, an equal one is
    // expected: an eighth in 3:1 lasts 480 / 3 = 160 ticks, stored as a sixteenth in 3:2 (240 * 2
    // / 3). Two dots give 960 * 7 / 4 = 1680, so they become the tuplet 4:7. A 256th is a 128th in
    // 2:1, 15 ticks. A 32nd in 2:3 lasts 120 * 3 / 2 = 180, a dotted 32nd.
    const Case cases[] = {
        {"Quarter", "", 4, false, 1, 1, 960},
        {"Eighth", "<PrimaryTuplet num=\"3\" den=\"2\"/>", 8, false, 3, 2, 320},
        {"Eighth", "<PrimaryTuplet num=\"3\" den=\"1\"/>", 16, false, 3, 2, 160},
        {"16th", "<PrimaryTuplet num=\"3\" den=\"4\"/>", 8, false, 3, 2, 320},
        {"Eighth", "<PrimaryTuplet num=\"5\" den=\"3\"/>", 8, false, 5, 3, 288},
        {"Quarter", "<AugmentationDot count=\"2\"/>", 4, false, 4, 7, 1680},
        {"Quarter", "<AugmentationDot count=\"3\"/>", 4, false, 4, 7, 1680},
        {"Quarter", "<AugmentationDot count=\"1\"/>", 4, true, 1, 1, 1440},
        {"256th", "", 128, false, 2, 1, 15},
        {"128th", "<PrimaryTuplet num=\"3\" den=\"1\"/>", 128, false, 3, 1, 10},
        {"Whole", "<AugmentationDot count=\"x\"/>", 1, false, 1, 1, 3840},
        {"32nd", "<PrimaryTuplet num=\"2\" den=\"3\"/>", 32, true, 1, 1, 180},
        {"Eighth", "<PrimaryTuplet num=\"4\" den=\"6\"/>", 8, true, 1, 1, 720},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.value) + c.extra);
        GpifWriter w;
        // A beat without notes is enough, since the duration depends on the rhythm it refers to.
        // The empty second argument leaves out any extra beat XML.
        const int beat = w.beat({}, {}, w.rhythm(c.value, c.extra));
        GpifContext context;
        parseGpif(context, w.xml(), false);
        // gpifDuration follows the beat's reference to its rhythm through the context, so the
        // context must be parsed first and stay alive during the call. Ids are looked up as text,
        // hence the conversion of the number.
        const Json d = gpifDuration(context, context.resolve("Beats", QString::number(beat)));
        EXPECT_EQ(d.at("value"), c.noteValue);
        EXPECT_EQ(d.at("isDotted"), c.dotted);
        EXPECT_EQ(d.at("tuplet").at("enters"), c.enters);
        EXPECT_EQ(d.at("tuplet").at("times"), c.times);
        EXPECT_EQ(beatTicks(d), c.ticks);
    }
}

// Both halves of a tuplet end at 128. The first two cases pass that limit only after conversion: a
// 256th is already 2:1, so 65:1 on top makes 130:1, and two dots are 4:7, so 33:1 makes 132:7. A
// written 129 or 0 is refused earlier, with a different message.
TEST(GpifRhythm, RefusesRhythmsTheDocumentCannotHold)
{
    struct Case {
        const char* value;
        const char* extra;
        const char* message;
    };
    const Case cases[] = {
        {"256th", "<PrimaryTuplet num=\"65\" den=\"1\"/>", "GPIF rhythm cannot be represented"},
        {"Quarter", "<AugmentationDot count=\"2\"/><PrimaryTuplet num=\"33\" den=\"1\"/>",
         "GPIF rhythm cannot be represented"},
        {"Quarter", "<PrimaryTuplet num=\"3\" den=\"129\"/>", "Invalid GPIF tuplet"},
        {"Quarter", "<PrimaryTuplet num=\"0\" den=\"2\"/>", "Invalid GPIF tuplet"},
        {"Breve", "", "Unsupported GPIF rhythm: Breve"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        GpifWriter w;
        const int beat = w.beat({}, {}, w.rhythm(c.value, c.extra));
        GpifContext context;
        parseGpif(context, w.xml(), false);
        // Parsing stays outside the lambda, so a rhythm that failed to parse would break the test
        // instead of passing as the expected message. The refusal has to come from the conversion
        // of the duration.
        EXPECT_EQ(messageOf([&] { gpifDuration(context, context.resolve("Beats", QString::number(beat))); }), c.message);
    }
}

// GPIF offsets run from 0 to 100 and land on positions 0 to 12, while 25 units of value make one
// step. Offset 30 is 3.6 and rounds to 4, offset 70 is 8.4 and rounds to 8, and value 100 becomes
// 4.
TEST(GpifBend, MapsOffsetsToTwelfthsAndValuesToQuarterTones)
{
    struct Case {
        // Serves as the trace label and as the key into the xml map below, so a case and its XML
        // must use the same text.
        const char* properties;
        std::vector<std::pair<int, int>> points;
    };
    // Builds one bend property; the name passed in is the part after the common prefix "Bend".
    const auto prop = [](const char* name, const char* value) {
        return std::string("<Property name=\"Bend") + name + "\"><Float>" + value + "</Float></Property>";
    };
    // Shared by the cases that need a visible middle point. Value 50 becomes 2, and without
    // offsets of its own the middle sits at offset 50, position 6.
    const std::string middle50 = prop("MiddleValue", "50");
    // A middle value makes middle points even when it is 0, whereas leaving it out gives just the
    // two ends. Equal middle offsets collapse into one point. In the clamped case offsets -5 and
    // 110 are held to 0 and 12, and the values 37.5 and -37.5, one and a half steps, round away
    // from zero to 2 and -2.
    const Case cases[] = {
        {"", {{0, 0}, {12, 0}}},
        {"DV100", {{0, 0}, {12, 4}}},
        {"MV0", {{0, 0}, {6, 0}, {12, 0}}},
        {"M30-70", {{0, 0}, {4, 2}, {8, 2}, {12, 0}}},
        {"M50-50", {{0, 0}, {6, 2}, {12, 0}}},
        {"clamped", {{0, 2}, {12, -2}}},
        // A destination before the middle releases the bend after it.
        {"release", {{0, 0}, {6, 2}, {7, 0}}},
        {"release at the end", {{0, 0}, {12, 2}, {12, 0}}},
    };
    // In the release case the destination offset 25 would be position 3, before the middle at 6,
    // so the point moves to 7, one past the middle. With the middle already at 12 there is no room
    // after it, and both points share position 12.
    const std::map<std::string, std::string> xml = {
        {"", ""},
        {"DV100", prop("DestinationValue", "100")},
        {"MV0", prop("MiddleValue", "0")},
        {"M30-70", middle50 + prop("MiddleOffset1", "30") + prop("MiddleOffset2", "70")},
        {"M50-50", middle50 + prop("MiddleOffset1", "50") + prop("MiddleOffset2", "50")},
        {"clamped", prop("OriginOffset", "-5") + prop("OriginValue", "37.5") + prop("DestinationOffset", "110") +
                        prop("DestinationValue", "-37.5")},
        {"release", middle50 + prop("DestinationOffset", "25")},
        {"release at the end", middle50 + prop("MiddleOffset1", "100") + prop("MiddleOffset2", "100") + prop("DestinationOffset", "25")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.properties);
        GpifContext context;
        // The XML is written by hand because a note element with nothing but its properties is all
        // the bend reader needs; no track or master bar is involved.
        parseGpif(context, QByteArray("<GPIF><Notes><Note id=\"1\"><Properties>") +
                               QByteArray::fromStdString(xml.at(c.properties)) + "</Properties></Note></Notes></GPIF>",
                  false);
        // The name is the prefix of the properties to read, and the flag chooses the kind of bend:
        // false gives type 1 here, true gives type 6 below.
        const Json bend = gpifBend(context.resolve("Notes", "1"), u"Bend", false);
        EXPECT_EQ(bend.at("type").at("value"), 1);
        std::vector<std::pair<int, int>> points;
        // Positions and values are collected in document order, so the comparison also fixes the
        // order of the points.
        for (const Json& p : bend.at("points"))
            points.emplace_back(p.at("position").get<int>(), p.at("value").get<int>());
        EXPECT_EQ(points, c.points);
    }
    // An element that came from no file has no properties, and the reader must still return a bend
    // with its type set.
    GpifElement beat;
    EXPECT_EQ(gpifBend(beat, u"WhammyBar", true).at("type").at("value"), 6);
    Json huge = Json{{"points", Json::array()}};
    // Numbers this large do not fit an int, and converting such a double directly is undefined in
    // C++. The limits therefore have to apply first: position stops at 12 and value at -32768, the
    // lowest 16-bit number.
    addBendPoint(huge, 1e300, -1e300);
    EXPECT_EQ(huge["points"][0]["position"], 12);
    EXPECT_EQ(huge["points"][0]["value"], -32768);
    // A fresh change must alter nothing. Tempo and instrument are null for that, but wah needs -1,
    // because 0 already means an open wah.
    const Json change = newMixTableChange();
    EXPECT_EQ(change.at("wah").at("value"), -1);
    EXPECT_TRUE(change.at("tempo").is_null());
    EXPECT_TRUE(change.at("instrument").is_null());
}

// The same points as above, read from attributes of a single element instead of one property per
// number. The scale is unchanged: -100 becomes -4 and -300 becomes -12.
TEST(GpifBend, ReadsTheWhammyElementOfLaterFiles)
{
    struct Case {
        const char* name;
        const char* attributes;
        std::vector<std::pair<int, int>> points;
    };
    // Offsets 25 and 51 give positions 3 and 6, since 51 * 12 / 100 is 6.12. In the straight case
    // -50 is exactly the mean of -100 and 0, so the middle adds no point. Unreadable numbers fall
    // back as missing ones do: origin value 0, middle at 50, destination offset 100.
    const Case cases[] = {
        {"dip", R"(originValue="0" middleValue="-100" destinationValue="0" originOffset="0" middleOffset1="50")"
                R"( middleOffset2="50" destinationOffset="100")",
         {{0, 0}, {6, -4}, {12, 0}}},
        {"two middles", R"(originValue="-100" middleValue="-300" destinationValue="0" originOffset="0")"
                        R"( middleOffset1="25" middleOffset2="51" destinationOffset="75")",
         {{0, -4}, {3, -12}, {6, -12}, {9, 0}}},
        // A middle halfway between origin and destination stands for none.
        {"straight", R"(originValue="-100" middleValue="-50" destinationValue="0" originOffset="0")"
                     R"( middleOffset1="25" middleOffset2="25" destinationOffset="100")",
         {{0, -4}, {12, 0}}},
        {"no middle", R"(originValue="50" destinationValue="50")", {{0, 2}, {12, 2}}},
        {"unreadable", R"(originValue="x" middleValue="-100" destinationOffset="x")", {{0, 0}, {6, -4}, {12, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GpifContext context;
        parseGpif(context, QByteArray("<GPIF><Beats><Beat id=\"1\"><Whammy ") + c.attributes +
                               "/></Beat></Beats></GPIF>",
                  false);
        // The function takes the Whammy element itself, not the beat, and reports type 6, the type
        // gpifBend gives when its flag is true.
        const Json bend = gpifWhammy(context.resolve("Beats", "1").child(u"Whammy"));
        EXPECT_EQ(bend.at("type").at("value"), 6);
        std::vector<std::pair<int, int>> points;
        for (const Json& p : bend.at("points"))
            points.emplace_back(p.at("position").get<int>(), p.at("value").get<int>());
        EXPECT_EQ(points, c.points);
    }
}

// --- header and master bars --------------------------------------------------

TEST(GpifHeader, ReadsScoreInformationAndBarLayout)
{
    GpifWriter w;
    // Raw XML for the score element. The empty title is deliberate: it has to be replaced by
    // "Untitled" below, not kept as an empty text.
    w.score = "<Title></Title><Artist>Someone</Artist><Tabber>Tab</Tabber>";
    w.guitar();
    // The id -1 means the track has no bar here. The header is still built in full, so header
    // tests need no beats. The section has an empty text, so the marker has to take its title from
    // the letter.
    w.masterBar({-1}, "<Time>3/4</Time><Key><AccidentalCount>-2</AccidentalCount><Mode>Minor</Mode></Key>"
                      "<Repeat start=\"true\" end=\"false\"/><Section><Text></Text><Letter>A</Letter></Section>");
    // No time or key is given, so both must come from the bar before. Endings 1 and 3 set bits 0
    // and 2, which makes 5, and 9 adds nothing. The second jump must not replace the first.
    w.masterBar({-1}, "<DoubleBar/><Repeat start=\"false\" end=\"true\" count=\"300\"/>"
                      "<AlternateEndings>1 3 9</AlternateEndings><TripletFeel>Triplet16th</TripletFeel>"
                      "<Directions><Target>Coda</Target><Jump>DaCapoAlCoda</Jump><Jump>coda</Jump></Directions>");
    // A closing repeat without a count stands for one repetition, and a key without a mode is
    // major, stored as 0.
    w.masterBar({-1}, "<Time>6/8</Time><Key><AccidentalCount>3</AccidentalCount></Key><Repeat end=\"true\"/>");
    const Json doc = w.build();
    const Json& song = doc.at("song");
    EXPECT_EQ(song.at("title"), "Untitled");
    EXPECT_EQ(song.at("artist"), "Someone");
    EXPECT_EQ(song.at("tab"), "Tab");
    EXPECT_EQ(song.at("versionTuple"), Json::array({5, 1, 0}));
    EXPECT_EQ(song.at("pageSetup").at("headerAndFooter"), 511);
    const Json& h = song.at("measureHeaders");
    ASSERT_EQ(h.size(), 3u);
    // Time starts at 960, not 0. A 3/4 bar lasts 3 * 960 = 2880 ticks, and the third header's
    // start shows that the second bar kept that length although it names no time signature.
    EXPECT_EQ(h[0].at("start"), 960);
    EXPECT_EQ(h[1].at("start"), 960 + 2880);
    EXPECT_EQ(h[2].at("start"), 960 + 2 * 2880);
    EXPECT_EQ(h[1].at("timeSignature").at("numerator"), 3); // carried over
    EXPECT_EQ(h[2].at("timeSignature").at("denominator").at("value"), 8);
    EXPECT_EQ(h[1].at("keySignature").at("value"), Json::array({-2, 1}));
    EXPECT_EQ(h[2].at("keySignature").at("value"), Json::array({3, 0}));
    // The song's own key is that of the first bar; the change to three sharps in the last bar does
    // not touch it.
    EXPECT_EQ(song.at("key").at("value"), Json::array({-2, 1}));
    EXPECT_TRUE(h[0].at("isRepeatOpen").get<bool>());
    // -1 stands for no closing repeat and must differ from 0, which is a valid stored count.
    EXPECT_EQ(h[0].at("repeatClose"), -1);
    EXPECT_EQ(h[1].at("repeatClose"), 255);
    EXPECT_EQ(h[2].at("repeatClose"), 1);
    EXPECT_EQ(h[1].at("repeatAlternative"), 5);
    EXPECT_TRUE(h[1].at("hasDoubleBar").get<bool>());
    EXPECT_EQ(h[1].at("tripletFeel").at("value"), 2);
    EXPECT_EQ(h[1].at("direction").at("name"), "Coda");
    EXPECT_EQ(h[1].at("fromDirection").at("name"), "Da Capo al Coda");
    EXPECT_EQ(h[0].at("marker").at("title"), "A");
    EXPECT_TRUE(h[1].at("marker").is_null());
    // The reader takes the finished document as a second check, so a field of the wrong kind is
    // caught even where nothing above looks at it.
    EXPECT_NO_THROW(tavlo::Reader::fromDocument(doc));
}

// The stored count is held between 0 and 255. Text that is not a number counts as a missing count
// and gives 1, while the two ends of the 32-bit range are readable numbers and must land on the
// limits without wrapping.
TEST(GpifHeader, RepeatCountsAreClamped)
{
    struct Case {
        const char* count;
        int close;
    };
    const Case cases[] = {{"0", 0}, {"300", 255}, {"x", 1}, {"-2147483648", 0}, {"2147483647", 255}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        GpifWriter w;
        w.guitar();
        w.masterBar({-1}, QStringLiteral("<Repeat end=\"true\" count=\"%1\"/>").arg(c.count));
        EXPECT_EQ(w.build().at("song").at("measureHeaders")[0].at("repeatClose"), c.close);
    }
}

// Two messages separate form from content. Text that does not split into exactly two parts is a
// bad signature; "x/4" does split, so it is refused as a meter, as are a zero or oversized
// numerator and a denominator like 6.
TEST(GpifHeader, RefusesBadSignaturesAndBarCounts)
{
    struct Case {
        const char* extra;
        const char* message;
    };
    const Case cases[] = {
        {"<Time>4/4/4</Time>", "Invalid GPIF time signature"},
        {"<Time>44</Time>", "Invalid GPIF time signature"},
        {"<Time>7/6</Time>", "Invalid GPIF meter"},
        {"<Time>0/4</Time>", "Invalid GPIF meter"},
        {"<Time>x/4</Time>", "Invalid GPIF meter"},
        {"<Time>200/4</Time>", "Invalid GPIF meter"},
        {"<Key><AccidentalCount>8</AccidentalCount></Key>", "Invalid GPIF key signature"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extra);
        GpifWriter w;
        w.guitar();
        w.masterBar({-1}, c.extra);
        EXPECT_EQ(messageOf([&] { w.build(); }), c.message);
    }
    // A track without any master bar: an empty score is refused with the same message as one with
    // too many bars.
    GpifWriter none;
    none.guitar();
    EXPECT_EQ(messageOf([&] { none.build(); }), "GPIF has an invalid bar count");
}

// The bound is inclusive, so the test builds exactly 100,000 bars first and then adds one more to
// the same writer.
TEST(GpifHeader, AcceptsAtMostOneHundredThousandBars)
{
    GpifWriter w;
    w.guitar();
    for (int i = 0; i < 100000; ++i)
        w.masterBar({-1});
    const Json doc = w.build();
    const Json& headers = doc.at("song").at("measureHeaders");
    EXPECT_EQ(headers.size(), 100000u);
    // With no time signature anywhere the bars are 4/4, 3840 ticks long: 960 + 3840 = 4800, then
    // 8640.
    EXPECT_EQ(headers[1].at("start"), 4800);
    EXPECT_EQ(headers[2].at("start"), 8640);
    // The factor is 64 bits wide so the expected value is computed without overflow whatever the
    // bar count; here it is 383,997,120.
    EXPECT_EQ(headers[99999].at("start"), 960 + 99999LL * 3840);
    // A bar id of -1 still yields a measure, so a track has as many measures as the song has
    // headers.
    EXPECT_EQ(doc.at("song").at("tracks")[0].at("measures").size(), 100000u);
    // Building leaves the writer unchanged, so it can be extended and built again; this bar is
    // number 100,001.
    w.masterBar({-1});
    EXPECT_EQ(messageOf([&] { w.build(); }), "GPIF has an invalid bar count");
}

// --- tracks ------------------------------------------------------------------

TEST(GpifTracks, ReadsTuningMidiSettingsAndMixer)
{
    // Most numbers of the guitar lie outside what the document holds, so they show the clamping:
    // program 200 becomes 127, the colour parts 300 and -5 become 255 and 0, and capo fret 40
    // becomes 36.
    GpifWriter w;
    w.guitar("<MidiConnection><Port>7</Port><PrimaryChannel>20</PrimaryChannel><Program>200</Program></MidiConnection>"
             "<Color>10 300 -5</Color><PlaybackState>Solo</PlaybackState>"
             "<RSE><ChannelStrip><Parameters>0 0 0 0 0 0 0 0 0 0 0 0.5 0.75</Parameters></ChannelStrip></RSE>",
             "40 45 50 55 59 64", "<Property name=\"CapoFret\"><Fret>40</Fret></Property>");
    // The keyboard has no tuning and no program, which shows the defaults, and its balance is
    // unreadable, which has to give the centre, 64.
    w.track("<Name>Keys</Name><MidiConnection><Port>0</Port><PrimaryChannel>3</PrimaryChannel>"
            "<SecondaryChannel>4</SecondaryChannel></MidiConnection>"
            "<RSE><ChannelStrip><Parameters>0 0 0 0 0 0 0 0 0 0 0 x 1.0</Parameters></ChannelStrip></RSE>");
    // The kit names channel 2, but percussion belongs on channel 10, which is 9 when counted from
    // zero, so the file's number must be overridden.
    w.drums("<GeneralMidi><PrimaryChannel>2</PrimaryChannel></GeneralMidi>");
    // A master bar lists one bar id per track, in track order, hence three entries.
    w.masterBar({-1, -1, -1});
    const Json doc = w.build();
    const Json& tracks = doc.at("song").at("tracks");
    ASSERT_EQ(tracks.size(), 3u);
    const Json& guitar = tracks[0];
    std::vector<int> tuning;
    for (const Json& s : guitar.at("strings"))
        tuning.push_back(s.at("value").get<int>());
    // GPIF lists the pitches from the lowest string up, while the document numbers strings from
    // the highest, so the order is reversed and string 1 is 64.
    EXPECT_EQ(tuning, (std::vector<int>{64, 59, 55, 50, 45, 40}));
    EXPECT_EQ(guitar.at("strings")[0].at("number"), 1);
    // Ports are counted from 0 in the file and from 1 in the document, with 4 as the last: 7 would
    // be 8 and is held to 4.
    EXPECT_EQ(guitar.at("port"), 4);
    // Because the file names a port, channel 20 may not run on to the next one and is held to 15.
    // The effect channel is missing and takes the main channel.
    EXPECT_EQ(guitar.at("channel").at("channel"), 15);
    EXPECT_EQ(guitar.at("channel").at("effectChannel"), 15);
    EXPECT_EQ(guitar.at("channel").at("instrument"), 127);
    // The mixer values are fractions scaled by 128: 0.75 gives volume 96 and 0.5 gives balance 64.
    EXPECT_EQ(guitar.at("channel").at("volume"), 96);
    EXPECT_EQ(guitar.at("channel").at("balance"), 64);
    EXPECT_EQ(guitar.at("color"), (Json{{"$type", "Color"}, {"r", 10}, {"g", 255}, {"b", 0}}));
    EXPECT_EQ(guitar.at("offset"), 36);
    EXPECT_TRUE(guitar.at("isSolo").get<bool>());
    EXPECT_TRUE(guitar.at("settings").at("tablature").get<bool>());
    const Json& keys = tracks[1];
    EXPECT_EQ(keys.at("port"), 1);
    EXPECT_EQ(keys.at("channel").at("channel"), 3);
    EXPECT_EQ(keys.at("channel").at("effectChannel"), 4);
    EXPECT_EQ(keys.at("channel").at("instrument"), 24);
    EXPECT_EQ(keys.at("channel").at("volume"), 128);
    EXPECT_EQ(keys.at("channel").at("balance"), 64);
    // A track without tuning still gets six strings, all of pitch 0, and is not shown as
    // tablature.
    EXPECT_EQ(keys.at("strings").size(), 6u);
    EXPECT_EQ(keys.at("strings")[0].at("value"), 0);
    EXPECT_FALSE(keys.at("settings").at("tablature").get<bool>());
    const Json& drums = tracks[2];
    EXPECT_TRUE(drums.at("isPercussionTrack").get<bool>());
    EXPECT_EQ(drums.at("channel").at("channel"), 9);
    EXPECT_EQ(drums.at("channel").at("effectChannel"), 9);
    EXPECT_EQ(drums.at("channel").at("instrument"), 0);
    EXPECT_TRUE(drums.at("settings").at("tablature").get<bool>());
    EXPECT_NO_THROW(tavlo::Reader::fromDocument(doc));
}

// Without a named port a channel number covers all four ports: the port is number / 16 + 1 and the
// channel is the remainder. 40 is 2 * 16 + 8, so port 3 and channel 8. 200 is first held to 63,
// the last channel of port 4.
TEST(GpifTracks, ChannelsAboveFifteenContinueOnTheNextPorts)
{
    struct Case {
        const char* midi; // inner XML of the MIDI element
        int port, channel, effectChannel;
    };
    // A track has a single port for both channels. With 3 and 19 the two numbers lie on different
    // ports, and the track goes to port 2 with remainder 3 for both.
    const Case cases[] = {
        {"<PrimaryChannel>20</PrimaryChannel><SecondaryChannel>21</SecondaryChannel>", 2, 4, 5},
        {"<PrimaryChannel>40</PrimaryChannel>", 3, 8, 8},
        {"<PrimaryChannel>3</PrimaryChannel><SecondaryChannel>19</SecondaryChannel>", 2, 3, 3},
        {"<PrimaryChannel>63</PrimaryChannel><SecondaryChannel>62</SecondaryChannel>", 4, 15, 14},
        {"<PrimaryChannel>200</PrimaryChannel>", 4, 15, 15},
        // A port named in the file keeps its channels within it.
        {"<Port>1</Port><PrimaryChannel>20</PrimaryChannel>", 2, 15, 15},
        {"<PrimaryChannel>6</PrimaryChannel><SecondaryChannel>7</SecondaryChannel>", 1, 6, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.midi);
        GpifWriter w;
        // The inner XML is wrapped here so that a case holds nothing but the elements under test.
        w.guitar(QStringLiteral("<MidiConnection>") + c.midi + QStringLiteral("</MidiConnection>"));
        w.masterBar({-1});
        const Json doc = w.build();
        const Json& track = doc.at("song").at("tracks").at(0);
        EXPECT_EQ(track.at("port"), c.port);
        EXPECT_EQ(track.at("channel").at("channel"), c.channel);
        EXPECT_EQ(track.at("channel").at("effectChannel"), c.effectChannel);
    }
    // Tracks that share a channel in the file keep sharing it.
    GpifWriter shared;
    // All three name channels 17 and 18. Since the file chose them, they must not be spread over
    // free pairs as tracks without a channel are: 17 and 18 are channels 1 and 2 of port 2.
    for (int i = 0; i < 3; ++i)
        shared.guitar("<MidiConnection><PrimaryChannel>17</PrimaryChannel><SecondaryChannel>18</SecondaryChannel>"
                      "</MidiConnection>");
    shared.masterBar({-1, -1, -1});
    const Json doc = shared.build();
    for (const Json& track : doc.at("song").at("tracks")) {
        EXPECT_EQ(track.at("port"), 2);
        EXPECT_EQ(track.at("channel").at("channel"), 1);
        EXPECT_EQ(track.at("channel").at("effectChannel"), 2);
    }
}

// Free channels are handed out in pairs, one for the main sound and one for effects. Channel 9 is
// left to the drums, so the pair after 6 and 7 is 8 and 10, and 15 is left alone at the end and
// serves as both.
TEST(GpifTracks, TracksWithoutAChannelGetTheirOwnPairs)
{
    // Each case: the tracks' MIDI elements (program p, "-" for none, "D" a
    // drum kit), and the (port, channel, effect channel) each track gets.
    struct Case {
        const char* name;
        std::vector<QString> midi;
        std::vector<std::array<int, 3>> channels;
    };
    // The channel elements are present but empty, which has to count as no channel. The port
    // beside them does not bind the track either, as the tenth track of the last case moves to
    // port 2.
    auto program = [](int p) {
        return QStringLiteral("<MidiConnection><Port>0</Port><PrimaryChannel/><SecondaryChannel/></MidiConnection>"
                              "<Sounds><Sound><MIDI><Program>%1</Program></MIDI></Sound></Sounds>")
            .arg(p);
    };
    // This track stands between two without channels. The first takes 0 and 1, the named one keeps
    // 2 and 3, and the third must step over them to 4 and 5.
    const QString named = QStringLiteral("<MidiConnection><PrimaryChannel>2</PrimaryChannel>"
                                         "<SecondaryChannel>3</SecondaryChannel></MidiConnection>");
    // Nine tracks with one program against eight pairs: the ninth has to share. It may take the
    // first pair again because both tracks play program 29.
    std::vector<QString> nine(9, program(29));
    // Another program cannot share a channel that already plays 29, so the tenth track opens port
    // 2.
    nine.push_back(program(33));
    std::vector<std::array<int, 3>> nineChannels = {{1, 0, 1},   {1, 2, 3},   {1, 4, 5},   {1, 6, 7},  {1, 8, 10},
                                                    {1, 11, 12}, {1, 13, 14}, {1, 15, 15}, {1, 0, 1}, {2, 0, 1}};
    const std::vector<Case> cases = {
        {"pairs in order, channel 10 for the drums",
         {program(29), program(29), "D", program(33)},
         {{1, 0, 1}, {1, 2, 3}, {1, 9, 9}, {1, 4, 5}}},
        {"a named channel is kept and skipped", {program(29), named, QString()}, {{1, 0, 1}, {1, 2, 3}, {1, 4, 5}}},
        // Eight pairs fit one port; then an equal track shares, another
        // program moves to the next port.
        {"more tracks than pairs", nine, nineChannels},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GpifWriter w;
        for (const QString& midi : c.midi) {
            // "D" is a marker of this table and not XML, so it has to be caught before the text is
            // handed to the writer as a track's content.
            if (midi == QLatin1String("D"))
                w.drums();
            else
                w.guitar(midi);
        }
        w.masterBar(std::vector<int>(c.midi.size(), -1));
        const Json doc = w.build();
        const Json& tracks = doc.at("song").at("tracks");
        // Stops the case if the counts differ, since the loop below indexes both lists with the
        // same number.
        ASSERT_EQ(tracks.size(), c.channels.size());
        for (std::size_t i = 0; i < tracks.size(); ++i) {
            const Json& t = tracks[i];
            const std::array<int, 3> got = {t.at("port").get<int>(), t.at("channel").at("channel").get<int>(),
                                            t.at("channel").at("effectChannel").get<int>()};
            EXPECT_EQ(got, c.channels[i]) << "track " << i + 1;
        }
        // Every program survives a GP5 file.
        const Json back = tavlo::gp::decode(tavlo::gp::encode(doc));
        // If two programs ended on one channel, one track would come back with the other's
        // instrument, so the round trip checks the allocation as a whole.
        for (std::size_t i = 0; i < tracks.size(); ++i)
            EXPECT_EQ(back.at("song").at("tracks")[i].at("channel").at("instrument"),
                      tracks[i].at("channel").at("instrument"))
                << "track " << i + 1;
    }
}

// Seventeen pitches pass the string limit, 128 lies just above the highest MIDI note, and "e" is
// no number. The pitches are checked one by one, as the bad one stands second in its list.
TEST(GpifTracks, RefusesImpossibleTunings)
{
    struct Case {
        const char* pitches;
        const char* message;
    };
    const Case cases[] = {
        {"40 41 42 43 44 45 46 47 48 49 50 51 52 53 54 55 56",
         "GPIF tracks with more than sixteen strings cannot be opened"},
        {"40 128", "Invalid GPIF tuning pitch"},
        {"40 e", "Invalid GPIF tuning pitch"},
    };
    for (const Case& c : cases) {
        GpifWriter w;
        w.guitar({}, c.pitches);
        w.masterBar({-1});
        EXPECT_EQ(messageOf([&] { w.build(); }), c.message);
    }
    // The other side of the limit: sixteen strings still open, and none of them is dropped.
    GpifWriter sixteen;
    sixteen.guitar({}, "40 41 42 43 44 45 46 47 48 49 50 51 52 53 54 55");
    sixteen.masterBar({-1});
    EXPECT_EQ(sixteen.build().at("song").at("tracks")[0].at("strings").size(), 16u);
}

TEST(GpifTracks, ReadsChordDiagramsLyricsAndArticulations)
{
    GpifWriter w;
    // The first lyric line is blank and must not use up a slot, so "la la" becomes line one. The
    // diagram names string 7, which a six-string guitar lacks, and that entry has to be ignored.
    w.guitar("<Lyrics><Line><Text> </Text></Line><Line><Text>la la</Text><Offset>4</Offset></Line></Lyrics>",
             "40 45 50 55 59 64",
             "<Property name=\"ChordCollection\"><Items>"
             "<Item id=\"0\" name=\"Track chord\"><Diagram baseFret=\"4\"><Fret string=\"0\" fret=\"1\"/>"
             "<Fret string=\"5\" fret=\"0\"/><Fret string=\"7\" fret=\"2\"/></Diagram></Item>"
             "<Item id=\"1\" name=\"Bare\"/></Items></Property>");
    w.track("<Name>Second</Name><Lyrics><Line><Text>ignored</Text></Line></Lyrics>");
    const int n = w.fretted(0, 3);
    // A beat refers to a chord by the item's id, so "0" and "1" point into the collection written
    // above. The second track has no bar here.
    w.masterBar({w.bar({w.voice({w.beat({n}, "<Chord>0</Chord>"), w.beat({}, "<Chord>1</Chord>")})}), -1});
    const Json doc = w.build();
    const Json& chord = beatOf(doc, 0, 0, 0, 0).at("effect").at("chord");
    EXPECT_EQ(chord.at("name"), "Track chord");
    // The base fret counts from 0 in the file and the first fret from 1 in the document, so 4
    // becomes 5.
    EXPECT_EQ(chord.at("firstFret"), 5);
    // Frets in the diagram are relative to the base: fret 1 on the lowest string is 4 + 1 = 5,
    // stored last, and fret 0 on the highest is 4, stored first. Strings without an entry are -1.
    EXPECT_EQ(chord.at("strings"), Json::array({4, -1, -1, -1, -1, 5}));
    const Json& bare = beatOf(doc, 0, 0, 0, 1).at("effect").at("chord");
    // An item without a diagram still gives the chord its name, but there is nothing to draw, so
    // it is not shown.
    EXPECT_FALSE(bare.at("show").get<bool>());
    EXPECT_EQ(bare.at("firstFret"), 1);
    const Json& lyrics = doc.at("song").at("lyrics");
    // Tracks are numbered from 1 here, and the first track with real text wins; the second track's
    // line is not added.
    EXPECT_EQ(lyrics.at("trackChoice"), 1);
    EXPECT_EQ(lyrics.at("lines")[0].at("lyrics"), "la la");
    // The offset counts bars from 0, the starting measure from 1.
    EXPECT_EQ(lyrics.at("lines")[0].at("startingMeasure"), 5);
    EXPECT_EQ(lyrics.at("lines")[1].at("lyrics"), "");
}

// The first GPIF track with a lyric line owns the song's lyrics, five lines
// at most; lines without text, and children that are not lines, take no slot.
TEST(GpifTracks, TheFirstTrackWithALyricLineOwnsTheLyrics)
{
    // The offset defaults to 0, which corresponds to starting bar 1. That is also what the unused
    // slots hold, so short cases read the same throughout.
    const auto line = [](const char* text, int offset = 0) {
        return QStringLiteral("<Line><Text>%1</Text><Offset>%2</Offset></Line>").arg(QLatin1String(text)).arg(offset);
    };
    struct Case {
        const char* name;
        QString first;
        QString second;
        int trackChoice;
        std::vector<std::pair<std::string, int>> lines; // text and starting bar of the five lines
    };
    const Case cases[] = {
        {"first track without lyrics", {}, line("b", 2), 2, {{"b", 3}, {"", 1}, {"", 1}, {"", 1}, {"", 1}}},
        {"first track with empty lines only", line(" ") + line(""), line("b"), 2,
         {{"b", 1}, {"", 1}, {"", 1}, {"", 1}, {"", 1}}},
        {"a sixth line is dropped", line("1") + line("2") + line("3") + line("4") + line("5") + line("6"), line("b"), 1,
         {{"1", 1}, {"2", 1}, {"3", 1}, {"4", 1}, {"5", 1}}},
        {"other children take no slot", QStringLiteral("<Verse><Text>v</Text></Verse>") + line("a", 1), {}, 1,
         {{"a", 2}, {"", 1}, {"", 1}, {"", 1}, {"", 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GpifWriter w;
        // An empty case text leaves the Lyrics element out completely. Otherwise a track without
        // lyrics and one with an empty list would be the same test.
        w.guitar(c.first.isEmpty() ? QString() : QStringLiteral("<Lyrics>") + c.first + QStringLiteral("</Lyrics>"));
        w.guitar(c.second.isEmpty() ? QString() : QStringLiteral("<Lyrics>") + c.second + QStringLiteral("</Lyrics>"));
        w.masterBar({w.bar({w.voice({w.beat({w.fretted(0, 3)})})}), w.bar({w.voice({w.beat({w.fretted(0, 5)})})})});
        // With the bar above this makes three master bars, so the highest starting bar in the
        // cases, 3, exists in the score.
        w.masterBar({-1, -1});
        w.masterBar({-1, -1});
        const Json doc = w.build();
        const Json& lyrics = doc.at("song").at("lyrics");
        EXPECT_EQ(lyrics.at("trackChoice"), c.trackChoice);
        std::vector<std::pair<std::string, int>> lines;
        // The list is compared whole: there are five lines in the document however many the file
        // had, and the fifth stays the last when a sixth is written.
        for (const Json& l : lyrics.at("lines"))
            lines.emplace_back(l.at("lyrics").get<std::string>(), l.at("startingMeasure").get<int>());
        EXPECT_EQ(lines, c.lines);
    }
}

// --- beats and notes -------------------------------------------------------

TEST(GpifNotes, PlacesUnfrettedPitchesOnFreeStrings)
{
    GpifWriter w;
    w.guitar();
    // Both notes have pitch 64. The first takes the open string 1, and as a string can sound one
    // note at a time the second goes to string 2, where 64 - 59 is fret 5.
    const Json doc = oneBeat(w, {w.midi(64), w.midi(64)});
    const Json& notes = beatOf(doc, 0, 0, 0, 0).at("notes");
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].at("string"), 1);
    EXPECT_EQ(notes[0].at("value"), 0);
    EXPECT_EQ(notes[1].at("string"), 2);
    EXPECT_EQ(notes[1].at("value"), 5);
    EXPECT_NO_THROW(tavlo::Reader::fromDocument(doc));

    GpifWriter capo;
    // With a capo at fret 2 each open string sounds two semitones higher, and frets count from the
    // capo. String 1 then starts at 66, out of reach for 64.
    capo.guitar({}, "40 45 50 55 59 64", "<Property name=\"CapoFret\"><Fret>2</Fret></Property>");
    // Octave and tone give the pitch as 5 * 12 + 4 = 64. On string 2 that is 64 - 59 - 2 = fret 3.
    const int tone = capo.note(GpifWriter::props("<Property name=\"Octave\"><Number>5</Number></Property>"
                                                 "<Property name=\"Tone\"><Step>4</Step></Property>"));
    // A pitch spelled by name uses the same octave count: G is 7, the sharp makes 8, and 4 * 12 +
    // 8 = 56.
    const int concert = capo.note(GpifWriter::props(
        "<Property name=\"ConcertPitch\"><Pitch><Step>G</Step><Accidental>#</Accidental><Octave>4</Octave></Pitch></Property>"));
    const Json capoDoc = oneBeat(capo, {tone, concert});
    const Json& capoNotes = beatOf(capoDoc, 0, 0, 0, 0).at("notes");
    EXPECT_EQ(capoNotes[0].at("string"), 2); // 64 lies below string 1 with the capo
    EXPECT_EQ(capoNotes[0].at("value"), 3);
    EXPECT_EQ(capoNotes[1].at("string"), 4); // 56 = G#4 lies below string 3 with the capo
    EXPECT_EQ(capoNotes[1].at("value"), 56 - 50 - 2);
}

// The whammy-bar vibrato belongs to the beat. Its notes must stay without vibrato of their own, or
// the effect would be there twice after import.
TEST(GpifNotes, BeatVibratoOfEitherStrengthIsTheBeatsVibrato)
{
    struct Case {
        const char* strength;
        bool beatVibrato;
        bool noteVibrato;
    };
    for (const Case& c : {Case{"Slight", true, false}, Case{"Wide", true, false}, Case{"", false, false}}) {
        GpifWriter g;
        g.guitar();
        const int a = g.fretted(0, 3);
        const int b = g.fretted(2, 5);
        // For the empty strength no property is written, so that case is the plain beat, not a
        // property with an empty value.
        const QString property =
            *c.strength ? GpifWriter::props(QStringLiteral("<Property name=\"VibratoWTremBar\"><Strength>%1</Strength>"
                                                           "</Property>")
                                                .arg(QLatin1String(c.strength)))
                        : QString();
        const Json doc = oneBeat(g, {a, b}, property);
        const Json& beat = beatOf(doc, 0, 0, 0, 0);
        EXPECT_EQ(beat.at("effect").at("vibrato").get<bool>(), c.beatVibrato) << c.strength;
        for (const Json& note : beat.at("notes"))
            EXPECT_EQ(note.at("effect").at("vibrato").get<bool>(), c.noteVibrato) << c.strength;
    }
}

TEST(GpifNotes, ReadsDrumsDynamicsAccentsAndEffects)
{
    GpifWriter w;
    w.drums();
    // This note has neither a pitch nor a string: element 10 with variation 1 gives sound 46 from
    // the drum table.
    const int hat = w.note(GpifWriter::props("<Property name=\"Element\"><Element>10</Element></Property>"
                                             "<Property name=\"Variation\"><Variation>1</Variation></Property>"));
    // The kick is written after the hat but must come first in the document, since GPIF string 5
    // is document string 1 and the notes of a beat are ordered by string.
    const int kick = w.note(GpifWriter::props("<Property name=\"Midi\"><Number>36</Number></Property>"
                                              "<Property name=\"String\"><String>5</String></Property>"));
    w.simpleBar({w.beat({hat, kick}, "<Dynamic>MF</Dynamic>"), w.beat({w.midi(38)})});
    const Json doc = w.build();
    const Json& first = beatOf(doc, 0, 0, 0, 0).at("notes");
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0].at("value"), 36);
    EXPECT_EQ(first[0].at("string"), 1);
    EXPECT_EQ(first[1].at("value"), 46);
    EXPECT_EQ(first[0].at("velocity"), 79);
    // The second beat names no dynamic and carries on with the MF of the beat before, velocity 79.
    EXPECT_EQ(beatOf(doc, 0, 0, 0, 1).at("notes")[0].at("velocity"), 79);

    GpifWriter g;
    g.guitar();
    // Accent is a set of bits: 1 is staccato. The wide vibrato here is the note's own and shows up
    // on the note, unlike the beat vibrato tested above.
    const int staccato = g.fretted(0, 0, "<Accent>1</Accent><LetRing/><AntiAccent>Normal</AntiAccent>"
                                         "<LeftFingering>M</LeftFingering><Vibrato>Wide</Vibrato>");
    // Accent 12 is 4 + 8 and sets both accents without staccato. Slide flags 48 are 16 + 32, the
    // two slides with negative values.
    const int accented = g.fretted(4, 2, "<Accent>12</Accent><Trill>400</Trill>",
                                   "<Property name=\"Slide\"><Flags>48</Flags></Property>"
                                   "<Property name=\"HarmonicType\"><HType>Artificial</HType></Property>");
    // A trill is written as a pitch: 66 on the string tuned to 64 is fret 2.
    const int bent = g.fretted(5, 5, "<Trill>66</Trill>",
                               "<Property name=\"Bended\"><Enable/></Property>"
                               "<Property name=\"BendDestinationValue\"><Float>100</Float></Property>");
    // Tremolo stands on the beat in the file but is stored with the notes in the document. The
    // free text has to lose its outer spaces.
    const Json effects = oneBeat(g, {staccato, accented, bent},
                                 "<Dynamic>mf</Dynamic><Tremolo>1/8</Tremolo><FreeText> text </FreeText>"
                                 "<Arpeggio>Up</Arpeggio><Ottavia>8vb</Ottavia>");
    const Json& beat = beatOf(effects, 0, 0, 0, 0);
    EXPECT_EQ(beat.at("text"), "text");
    EXPECT_EQ(beat.at("octave").at("value"), 3);
    EXPECT_EQ(beat.at("effect").at("stroke").at("direction").at("value"), 1);
    const Json& notes = beat.at("notes");
    ASSERT_EQ(notes.size(), 3u);
    // The notes were written from the lowest string up, so their order is reversed: the bent note
    // is index 0, the accented one 1 and the staccato one 2.
    const Json& e1 = notes[0].at("effect"); // string 1, the bend
    // Names of dynamics are matched by case, so "mf" is skipped and the starting velocity 95
    // remains.
    EXPECT_EQ(notes[2].at("velocity"), 95); // "mf" is not a dynamic
    EXPECT_EQ(e1.at("bend").at("points"),
              Json::parse(R"([{"$type":"BendPoint","position":0,"value":0,"vibrato":false},
                              {"$type":"BendPoint","position":12,"value":4,"vibrato":false}])"));
    EXPECT_EQ(e1.at("trill").at("fret"), 2);
    EXPECT_EQ(e1.at("tremoloPicking").at("duration").at("value"), 32);
    const Json& e2 = notes[1].at("effect");
    EXPECT_TRUE(e2.at("heavyAccentuatedNote").get<bool>());
    EXPECT_TRUE(e2.at("accentuatedNote").get<bool>());
    EXPECT_FALSE(e2.at("staccato").get<bool>());
    EXPECT_TRUE(e2.at("trill").is_null()); // fret 400 - 45 is beyond the model
    EXPECT_EQ(e2.at("slides"), Json::parse(R"([{"$enum":"SlideType","value":-1},{"$enum":"SlideType","value":-2}])"));
    // No harmonic fret is given, so the harmonic is taken to sound one octave up.
    EXPECT_EQ(e2.at("harmonic").at("octave").at("value"), 1);
    const Json& e3 = notes[2].at("effect");
    EXPECT_TRUE(e3.at("staccato").get<bool>());
    // Staccato is stored twice, as an effect and as half the sounding length.
    EXPECT_EQ(notes[2].at("durationPercent"), 0.5);
    EXPECT_TRUE(e3.at("letRing").get<bool>());
    EXPECT_TRUE(e3.at("ghostNote").get<bool>());
    EXPECT_TRUE(e3.at("vibrato").get<bool>());
    EXPECT_EQ(e3.at("leftHandFinger").at("value"), 2);
    EXPECT_NO_THROW(tavlo::Reader::fromDocument(effects));
}

// A drum note's sound: its Midi number, else the drum element table, else
// its fret replaced by the kit's articulation it names; its string held to
// the six drum strings.
TEST(GpifNotes, DrumNotesTakeTheirSoundFromElementFretOrArticulation)
{
    // Articulation notes of the kit: 38, 35 (empty text), 35 (not a number).
    const QString kit = QStringLiteral(
        "<Name>Drums</Name><InstrumentSet><Type>drumKit</Type><Elements>"
        "<Element><Articulations><Articulation><OutputMidiNumber>38</OutputMidiNumber></Articulation>"
        "<Articulation><OutputMidiNumber></OutputMidiNumber></Articulation></Articulations></Element>"
        "<Element><Articulations><Articulation><OutputMidiNumber>x</OutputMidiNumber></Articulation>"
        "</Articulations></Element></Elements></InstrumentSet>");
    // The two names are filled in by one call, so %2 is replaced in the opening and the closing
    // tag together, and the number goes into %3 afterwards.
    const auto property = [](const char* name, const char* child, int value) {
        return QStringLiteral("<Property name=\"%1\"><%2>%3</%2></Property>")
            .arg(QLatin1String(name), QLatin1String(child))
            .arg(value);
    };
    const auto element = [&](int e) { return property("Element", "Element", e); };
    const auto variation = [&](int v) { return property("Variation", "Variation", v); };
    const auto fret = [&](int f) { return property("Fret", "Fret", f); };
    const auto string = [&](int r) { return property("String", "String", r); };
    // The index counts articulations through the whole kit, across its elements: 0 and 1 lie in
    // the first element and 2 in the second, so 3 is the first index past the end.
    const auto articulation = [](int i) { return QStringLiteral("<InstrumentArticulation>%1</InstrumentArticulation>").arg(i); };
    struct Case {
        const char* name;
        QString properties;
        QString children;
        int sound;
        int string;
    };
    // Element 17 and variation 3 of element 10 have no entry in the drum table, so the fret
    // decides. An articulation that exists replaces the fret even when its note is unreadable,
    // which gives 35; one that does not exist leaves the fret alone. GPIF string 0 is document
    // string 6, 5 is 1, and 9 is held to 1.
    const Case cases[] = {
        {"element beyond the table: the fret", element(17) + fret(40), {}, 40, 6},
        {"articulation replaces the fret", element(17) + fret(40), articulation(0), 38, 6},
        {"articulation with an empty note", fret(41), articulation(1), 35, 6},
        {"articulation whose note is no number", fret(42), articulation(2), 35, 6},
        {"articulation beyond the kit: the fret", fret(43), articulation(3), 43, 6},
        {"variation beyond the table: the fret", element(10) + variation(3) + fret(44), {}, 44, 6},
        {"Midi number first", property("Midi", "Number", 36) + element(10) + variation(1), {}, 36, 6},
        {"element 1 variation 2", element(1) + variation(2), {}, 37, 6},
        {"lowest string", element(0) + string(0), {}, 35, 6},
        {"highest string", element(0) + string(5), {}, 35, 1},
        {"string beyond the kit", element(0) + string(9), {}, 35, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GpifWriter w;
        w.track(kit);
        // The articulation is a child of the note beside its properties, so it is appended after
        // the wrapped property list.
        const Json doc = oneBeat(w, {w.note(GpifWriter::props(c.properties) + c.children)});
        const Json& note = beatOf(doc, 0, 0, 0, 0).at("notes").at(0);
        EXPECT_EQ(note.at("value"), c.sound);
        EXPECT_EQ(note.at("string"), c.string);
    }
}

// A tie destination without a string goes to the string whose last note it
// continues, even past a higher string that also fits; without one, to the
// last string that fits.
TEST(GpifNotes, ATieWithoutAStringFindsTheNoteItContinues)
{
    const QString tie = QStringLiteral("<Tie origin=\"false\" destination=\"true\"/>");
    GpifWriter w;
    w.guitar();
    const int b5 = w.fretted(4, 5); // string 2 (B) fret 5: pitch 64
    // The same pitch three times: fretted on string 2, then tied without a string, then plain
    // without a string. The third note shows that the tie caused the choice, since it goes to
    // string 1 as an open string.
    w.simpleBar({w.beat({b5}), w.beat({w.midi(64, tie)}), w.beat({w.midi(64)})});
    const Json doc = w.build();
    const Json& tied = beatOf(doc, 0, 0, 0, 1).at("notes").at(0);
    EXPECT_EQ(tied.at("string"), 2);
    EXPECT_EQ(tied.at("value"), 5);
    // Type 2 is a tied note and 1 a normal one.
    EXPECT_EQ(tied.at("type").at("value"), 2);
    const Json& plain = beatOf(doc, 0, 0, 0, 2).at("notes").at(0);
    EXPECT_EQ(plain.at("string"), 1);
    EXPECT_EQ(plain.at("value"), 0);

    GpifWriter lonely;
    lonely.guitar();
    // With nothing to continue, the search ends on the last string that fits: string 6 is tuned to
    // 40, and 64 - 40 is fret 24.
    const Json alone = oneBeat(lonely, {lonely.midi(64, tie)});
    const Json& note = beatOf(alone, 0, 0, 0, 0).at("notes").at(0);
    EXPECT_EQ(note.at("string"), 6);
    EXPECT_EQ(note.at("value"), 24);
    EXPECT_EQ(note.at("type").at("value"), 1); // nothing before it to continue
}

// Bits 1, 2, 4 and 8 give slides 1 to 4, and 16 and 32 give -1 and -2, listed from the lowest bit
// up. 64 lies above the known bits and has to be ignored.
TEST(GpifNotes, SlideFlagsGiveSlidesInBitOrder)
{
    struct Case {
        int flags;
        std::vector<int> slides;
    };
    const Case cases[] = {
        {0, {}}, {3, {1, 2}}, {12, {3, 4}}, {48, {-1, -2}}, {63, {1, 2, 3, 4, -1, -2}}, {64, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        GpifWriter w;
        w.guitar();
        const QString slide = QStringLiteral("<Property name=\"Slide\"><Flags>%1</Flags></Property>").arg(c.flags);
        const Json doc = oneBeat(w, {w.fretted(3, 2, {}, slide)});
        std::vector<int> slides;
        for (const Json& s : beatOf(doc, 0, 0, 0, 0).at("notes").at(0).at("effect").at("slides"))
            slides.push_back(s.at("value").get<int>());
        EXPECT_EQ(slides, c.slides);
    }
}

// Effects a GP5 beat or note stores, read from the places GPIF keeps them.
TEST(GpifNotes, ReadsTheEffectsAGp5BeatHolds)
{
    const QString brush = QStringLiteral("<Properties><Property name=\"Brush\"><Direction>Down</Direction></Property>"
                                         "</Properties>");
    // The length of a brush is kept in an element beside the properties, not in the Brush
    // property, so both pieces are joined to make the beat's XML.
    auto brushFor = [&](int ticks) {
        return brush + QStringLiteral("<XProperties><XProperty id=\"687935489\"><Int>%1</Int></XProperty>"
                                      "</XProperties>").arg(ticks);
    };
    struct Case {
        const char* name;
        QString noteProperties; // of the beat's one note: GPIF string 3 (the G string), fret 2
        QString beatExtra;
        // A function per case, because the effects sit in different fields and some cases look at
        // several of them.
        std::function<void(const Json& beat)> check;
    };
    // The expected stroke is 1920 divided by the brush's ticks: 60 gives 32, 120 gives 16, 240
    // gives 8 and 15 gives 128. These ticks are half as fine as the document's, where a quarter is
    // 960. Without a length the stroke is 16.
    const Case cases[] = {
        {"tapped note", "<Property name=\"Tapped\"><Enable/></Property>", {},
         [](const Json& b) { EXPECT_EQ(b.at("effect").at("slapEffect").at("value"), 1); }},
        {"plain note", {}, {},
         [](const Json& b) {
             // The plain note is the baseline: without it, an effect set on every beat would pass
             // the other cases.
             EXPECT_EQ(b.at("effect").at("slapEffect").at("value"), 0);
             EXPECT_FALSE(b.at("effect").at("vibrato").get<bool>());
             EXPECT_FALSE(b.at("effect").at("hasRasgueado").get<bool>());
             EXPECT_TRUE(b.at("effect").at("mixTableChange").is_null());
         }},
        {"open wah", {}, "<Wah>Open</Wah>",
         [](const Json& b) { EXPECT_EQ(b.at("effect").at("mixTableChange").at("wah").at("value"), 0); }},
        {"closed wah", {}, "<Wah>Closed</Wah>",
         [](const Json& b) {
             // A wah is stored as a mix table change, which could also change tempo and
             // instrument. Those have to stay null, or the pedal would alter the sound of the
             // track.
             const Json& mix = b.at("effect").at("mixTableChange");
             EXPECT_EQ(mix.at("wah").at("value"), 100);
             EXPECT_TRUE(mix.at("tempo").is_null());
             EXPECT_TRUE(mix.at("instrument").is_null());
         }},
        {"slight beat vibrato", {},
         "<Properties><Property name=\"VibratoWTremBar\"><Strength>Slight</Strength></Property></Properties>",
         [](const Json& b) { EXPECT_TRUE(b.at("effect").at("vibrato").get<bool>()); }},
        {"wide beat vibrato", {},
         "<Properties><Property name=\"VibratoWTremBar\"><Strength>Wide</Strength></Property></Properties>",
         [](const Json& b) { EXPECT_TRUE(b.at("effect").at("vibrato").get<bool>()); }},
        {"rasgueado", {},
         "<Properties><Property name=\"Rasgueado\"><Rasgueado>ii_1</Rasgueado></Property></Properties>",
         [](const Json& b) { EXPECT_TRUE(b.at("effect").at("hasRasgueado").get<bool>()); }},
        {"brush of 60 ticks", {}, brushFor(60),
         [](const Json& b) { EXPECT_EQ(b.at("effect").at("stroke").at("value"), 32); }},
        {"brush of 120 ticks", {}, brushFor(120),
         [](const Json& b) { EXPECT_EQ(b.at("effect").at("stroke").at("value"), 16); }},
        {"brush of 240 ticks", {}, brushFor(240),
         [](const Json& b) { EXPECT_EQ(b.at("effect").at("stroke").at("value"), 8); }},
        {"brush of 15 ticks", {}, brushFor(15),
         [](const Json& b) { EXPECT_EQ(b.at("effect").at("stroke").at("value"), 128); }},
        {"brush without a duration", {}, brush,
         [](const Json& b) { EXPECT_EQ(b.at("effect").at("stroke").at("value"), 16); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GpifWriter w;
        w.guitar();
        const Json doc = oneBeat(w, {w.fretted(3, 2, {}, c.noteProperties)}, c.beatExtra);
        c.check(beatOf(doc, 0, 0, 0, 0));
        EXPECT_NO_THROW(tavlo::Reader::fromDocument(doc));
    }
}

// GPIF counts a harmonic's fret from the fretted note; the document holds the
// sounding pitch class and octave (artificial) and the fret touched (tapped).
TEST(GpifNotes, HarmonicsKeepTheirSoundingPitch)
{
    struct Case {
        const char* type;
        int fret; // on the G string (55)
        const char* harmonicFret;
        Json expected; // pitch class value and octave, or the tapped fret
    };
    // The G string at fret 2 sounds 57. Touching 12 frets higher adds 12 semitones (69), 7 adds 19
    // (76) and 5 adds 24 (81). The pitch class is the remainder by 12, so 76 gives 4, and the
    // octave is the number of whole octaves added: 1 for 19 and 2 for 24.
    const Case cases[] = {
        {"Artificial", 2, "12.000000", Json::array({9, 1})}, // A 69
        {"Artificial", 2, "7", Json::array({4, 1})},         // E 76
        {"Artificial", 2, "5.000000", Json::array({9, 2})},  // A 81
        {"Artificial", 1, "12", Json::array({8, 1})},        // G sharp 68
        {"Artificial", 2, "", Json::array({9, 1})},          // no harmonic fret: the octave
        {"Tap", 2, "12.000000", Json(14)},
        {"Tap", 0, "7", Json(7)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.harmonicFret);
        GpifWriter w;
        w.guitar();
        QString properties = QStringLiteral("<Property name=\"HarmonicType\"><HType>%1</HType></Property>").arg(c.type);
        // An empty text leaves the property out, which is the case of a harmonic whose fret the
        // file does not name.
        if (*c.harmonicFret)
            properties += QStringLiteral("<Property name=\"HarmonicFret\"><HFret>%1</HFret></Property>").arg(c.harmonicFret);
        const Json doc = oneBeat(w, {w.fretted(3, c.fret, {}, properties)});
        const Json& h = beatOf(doc, 0, 0, 0, 0).at("notes").at(0).at("effect").at("harmonic");
        // The kind of expected value tells the kinds of harmonic apart: an array for artificial
        // ones, a plain number for tapped ones. For those the fretted and the harmonic fret are
        // added, 2 + 12 = 14.
        if (c.expected.is_array()) {
            EXPECT_EQ(h.at("pitch").at("value"), c.expected[0]);
            // The pitch is also stored as a natural note with an accidental, and the two have to
            // add up to the pitch class; for G sharp they make 8.
            EXPECT_EQ(h.at("pitch").at("just").get<int>() + h.at("pitch").at("accidental").get<int>(), c.expected[0]);
            EXPECT_EQ(h.at("octave").at("value"), c.expected[1]);
        } else {
            EXPECT_EQ(h.at("fret"), c.expected);
        }
    }
}

TEST(GpifNotes, RefusesNotesWithoutAPlace)
{
    struct Case {
        const char* name;
        // The note is made by a function because its id is valid only in the writer that also
        // holds the beat. The broken reference returns 99 without writing any note.
        std::function<int(GpifWriter&)> note;
        bool drums;
        const char* message;
    };
    // Six strings are numbered 0 to 5, so 6 is the first bad one, and 256 is the first bad fret.
    // Twelve times the huge octave does not fit 32 bits, so it must be refused and not wrap round
    // to a playable pitch. A note with no content gets a different message on a drum track.
    const Case cases[] = {
        {"invalid string", [](GpifWriter& w) { return w.fretted(6, 0); }, false, "GPIF note uses an invalid string"},
        {"fret beyond 255", [](GpifWriter& w) { return w.fretted(0, 256); }, false, "GPIF note has an invalid fret"},
        {"huge octave",
         [](GpifWriter& w) {
             return w.note(GpifWriter::props("<Property name=\"Octave\"><Number>2147483647</Number></Property>"
                                             "<Property name=\"Tone\"><Step>11</Step></Property>"));
         },
         false, "GPIF note has an invalid fret"},
        {"no pitch", [](GpifWriter& w) { return w.note(""); }, false, "GPIF note has no pitch or fingering"},
        {"drum without sound", [](GpifWriter& w) { return w.note(""); }, true, "Invalid percussion MIDI note"},
        {"broken reference", [](GpifWriter&) { return 99; }, false, "Broken GPIF Notes reference: 99"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GpifWriter w;
        if (c.drums)
            w.drums();
        else
            w.guitar();
        // A valid note nobody refers to. It keeps the note list from being empty, so reference 99
        // fails for its id and not for want of any notes.
        w.fretted(0, 0);
        const int n = c.note(w);
        w.simpleBar({w.beat({n})});
        EXPECT_EQ(messageOf([&] { w.build(); }), c.message);
    }
}

// The counters live in the context and building adds to them without resetting, so starting them
// close to the limit tests it without building millions of records.
TEST(GpifNotes, BeatAndNoteLimitsHoldAcrossTheImport)
{
    GpifWriter w;
    w.guitar();
    w.simpleBar({w.beat({}), w.beat({w.fretted(0, 1)})});
    GpifContext beats;
    // The score has two beats: the first reaches 2,000,000, which is allowed, and the second
    // passes it.
    beats.beatCount = 2000000 - 1;
    EXPECT_EQ(messageOf([&] { w.build(beats); }), "GPIF beat limit exceeded");
    GpifContext notes;
    // The single note brings the count to exactly 4,000,000, which still opens; starting one
    // higher is refused.
    notes.noteCount = 4000000 - 1;
    EXPECT_EQ(messageOf([&] { w.build(notes); }), "(no error)");
    GpifContext over;
    over.noteCount = 4000000;
    EXPECT_EQ(messageOf([&] { w.build(over); }), "GPIF note limit exceeded");
}

// --- bars, voices, grace notes -----------------------------------------------

TEST(GpifVoices, LaysBeatsEndToEndAndAttachesGraceNotes)
{
    GpifWriter w;
    w.guitar();
    // A grace beat takes no time of its own. Its rhythm, a 32nd here, survives as the duration of
    // the grace note, and a muted note becomes a dead one.
    const int grace = w.beat({w.fretted(3, 5, {}, "<Property name=\"Muted\"><Enable/></Property>")},
                             "<GraceNotes>OnBeat</GraceNotes>", w.rhythm("32nd"));
    // The main beat has notes on two strings, so the grace note has to find the one on its own
    // string.
    const int main = w.beat({w.fretted(4, 0), w.fretted(3, 7)});
    const int second = w.beat({w.fretted(0, 1)});
    const int rest = w.beat({});
    const int v0 = w.voice({grace, main, second});
    const int v1 = w.voice({rest});
    // The two voices run side by side, so each begins at the bar's start: the rest in voice 1 is
    // at 960 although voice 0 has two beats. The F4 clef shows up as a transposition of 12.
    w.masterBar({w.bar({v0, v1, -1, -1}, "<Clef>F4</Clef>")});
    w.masterBar({-1});
    // The first slot is empty and the second is used. The voice must keep its slot, so it is
    // stored as voice 1 behind an empty voice 0.
    w.masterBar({w.bar({-1, w.voice({rest})})});
    const Json doc = w.build();
    const Json& track = doc.at("song").at("tracks")[0];
    EXPECT_EQ(track.at("clefTranspose"), 12);
    const Json& b0 = beatOf(doc, 0, 0, 0, 0);
    EXPECT_EQ(b0.at("start"), 960);
    // The main beat is a quarter of 960 ticks starting at 960. Had the grace beat taken time, both
    // starts would be later.
    EXPECT_EQ(beatOf(doc, 0, 0, 0, 1).at("start"), 1920);
    EXPECT_EQ(beatOf(doc, 0, 0, 1, 0).at("start"), 960);
    EXPECT_EQ(track.at("measures")[0].at("voices")[0].at("beats").size(), 2u);
    const Json& notes = b0.at("notes");
    EXPECT_TRUE(notes[0].at("effect").at("grace").is_null()); // string 2
    const Json& g = notes[1].at("effect").at("grace");         // string 3
    EXPECT_EQ(g.at("fret"), 5);
    EXPECT_TRUE(g.at("isDead").get<bool>());
    EXPECT_TRUE(g.at("isOnBeat").get<bool>());
    EXPECT_EQ(g.at("duration"), 32);
    EXPECT_TRUE(track.at("measures")[1].at("voices")[0].at("beats").empty());
    EXPECT_TRUE(track.at("measures")[2].at("voices")[0].at("beats").empty());
    EXPECT_EQ(track.at("measures")[2].at("voices")[1].at("beats").size(), 1u);
    // The notice key exists only when something was dropped; here the grace note found its main
    // note.
    EXPECT_FALSE(doc.contains("importNotices"));
}

// Slide flag 4 on a grace note becomes the grace's transition, value 1. The open string in the
// test also shows that a grace fret of 0 is kept and not taken for a missing one.
TEST(GpifVoices, AGraceNoteWithASlideSlidesIntoTheMainNote)
{
    for (const bool slide : {true, false}) {
        SCOPED_TRACE(slide ? "slide" : "no slide");
        GpifWriter w;
        w.guitar();
        const QString flags = slide ? QStringLiteral("<Property name=\"Slide\"><Flags>4</Flags></Property>") : QString();
        const int grace = w.beat({w.fretted(3, 0, {}, flags)}, "<GraceNotes>BeforeBeat</GraceNotes>");
        w.simpleBar({grace, w.beat({w.fretted(3, 2)})});
        const Json doc = w.build();
        const Json& g = beatOf(doc, 0, 0, 0, 0).at("notes").at(0).at("effect").at("grace");
        EXPECT_EQ(g.at("fret"), 0);
        EXPECT_EQ(g.at("transition").at("value"), slide ? 1 : 0);
    }
}

// Three ways to lose the main note: nothing follows, a rest follows, or the next beat plays
// another string. The score still opens with the grace beat removed, so one beat is left, and the
// notice tells the user.
TEST(GpifVoices, GraceNotesWithoutAMainNoteAreDroppedWithANotice)
{
    struct Case {
        const char* name;
        bool graceLast;
        int nextString; // GPIF string of the following beat's note; -1 for a rest
    };
    const Case cases[] = {
        {"grace beat ends the voice", true, 0},
        {"grace before a rest", false, -1},
        {"no note on its string", false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GpifWriter w;
        w.guitar();
        const int grace = w.beat({w.fretted(3, 5)}, "<GraceNotes>BeforeBeat</GraceNotes>");
        const int next = w.beat(c.nextString < 0 ? std::vector<int>{} : std::vector<int>{w.fretted(c.nextString, 1)});
        // The order in the voice is the whole difference between the first case and the others,
        // since a grace beat looks forward to the beat after it.
        w.simpleBar(c.graceLast ? std::vector<int>{next, grace} : std::vector<int>{grace, next});
        const Json doc = w.build();
        EXPECT_EQ(doc.at("importNotices"), Json::array({"Grace notes without a main note on their string were dropped."}));
        EXPECT_EQ(doc.at("song").at("tracks")[0].at("measures")[0].at("voices")[0].at("beats").size(), 1u);
    }
}

TEST(GpifVoices, TiesContinueTheLastNoteOnTheirString)
{
    GpifWriter w;
    w.guitar();
    const QString tie = "<Tie origin=\"false\" destination=\"true\"/>";
    // String 3 (GPIF 3): a note at fret 5, a tie at fret 5, then a grace at
    // fret 7 tied into the main note; string 2 (GPIF 4): a tie without origin.
    const int first = w.beat({w.fretted(3, 5)});
    const int tied = w.beat({w.fretted(3, 5, tie), w.fretted(4, 2, tie)});
    const int grace = w.beat({w.fretted(3, 7)}, "<GraceNotes>BeforeBeat</GraceNotes>");
    const int afterGrace = w.beat({w.fretted(3, 7, tie)});
    // This tie names a string but no fret, which would be refused on a normal note; the fret has
    // to come from the note it continues.
    const int noFret = w.beat({w.note(GpifWriter::props("<Property name=\"String\"><String>3</String></Property>") + tie)});
    w.simpleBar({first, tied, grace, afterGrace, noFret});
    const Json doc = w.build();
    EXPECT_EQ(beatOf(doc, 0, 0, 0, 1).at("notes")[0].at("type").at("value"), 1); // string 2: no origin
    // Both ties stand in one beat and the notes are ordered by string, so index 0 is the one on
    // string 2 and index 1 the one on string 3, which continues fret 5.
    EXPECT_EQ(beatOf(doc, 0, 0, 0, 1).at("notes")[1].at("type").at("value"), 2);
    // The grace beat is not a beat of the document, so the main note is at index 2. It is tied to
    // nothing but its grace and therefore becomes a normal note carrying that grace, and the next
    // tie continues it.
    const Json& main = beatOf(doc, 0, 0, 0, 2).at("notes")[0];
    EXPECT_EQ(main.at("type").at("value"), 1);
    EXPECT_EQ(main.at("value"), 7);
    EXPECT_EQ(main.at("effect").at("grace").at("fret"), 7);
    const Json& last = beatOf(doc, 0, 0, 0, 3).at("notes")[0];
    EXPECT_EQ(last.at("type").at("value"), 2); // takes fret 7 from the note before
    EXPECT_EQ(last.at("value"), 7);
}

// Starts are held in 31 bits. A dotted whole note of 5760 ticks in 1:128 lasts 737,280 ticks:
// 2,912 of them after the start at 960 end at 2,146,960,320, just below 2,147,483,647, and one
// more passes it.
TEST(GpifVoices, RefusesATimelineBeyondThirtyOneBits)
{
    GpifWriter w;
    w.guitar();
    const int longest = w.beat({}, {}, w.rhythm("Whole", "<AugmentationDot count=\"1\"/><PrimaryTuplet num=\"1\" den=\"128\"/>"));
    // A single beat record is referred to 2,913 times, so the file stays small. The bar's length
    // in 4/4 does not limit its beats, which is why one bar can reach the end of the timeline.
    w.simpleBar(std::vector<int>(2913, longest));
    EXPECT_EQ(messageOf([&] { w.build(); }), "GPIF timeline exceeds limit");
    GpifWriter fits;
    fits.guitar();
    const int beat = fits.beat({}, {}, fits.rhythm("Whole", "<AugmentationDot count=\"1\"/><PrimaryTuplet num=\"1\" den=\"128\"/>"));
    fits.simpleBar(std::vector<int>(2912, beat));
    EXPECT_EQ(messageOf([&] { fits.build(); }), "(no error)");
}

} // namespace
