/*
 * Builds small valid documents, damages or extends them through short lambdas and checks what the
 * Reader makes of them: a Score, a refusal with a fixed message or an error of the JSON library.
 * The table-driven tests build a new document for each case, so no change leaks into the next.
 * Later tests call beginSong, measure, bounded and bendPoints directly, check voice sums and the
 * beat limit, fix which of two broken rules is reported, and compare a read on several threads
 * with one on a single thread. Those last settings are shared state and are put back after each
 * case.
 */
#include "model/defaults.h"
#include "model/reader.h"
#include "model/workers.h"
#include "document_builders.h"
#include "model/access.h"
#include "document_paths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>

using tavlo::Bar;
using tavlo::Json;
using tavlo::Reader;
using tavlo::Score;
using tavlo::gp::defaultObject;
using tavlo::test::makeBeat;
using tavlo::test::makeDocument;
using tavlo::test::makeNote;

namespace {

// These helpers return references into the document, so assigning through them edits it in place.
// Such a reference must not be used after the array that holds its target has grown or been
// replaced. A misspelt key does not fail here: operator[] on a mutable object inserts a null
// member.
Json& track0(Json& doc) { return tavlo::trackRecord(doc, 0); }
Json& beats0(Json& doc) { return track0(doc)["measures"][0]["voices"][0]["beats"]; }
Json& note0(Json& doc) { return beats0(doc)[0]["notes"][0]; }
Json& header0(Json& doc) { return doc["song"]["measureHeaders"][0]; }

// Message means a refusal by the Reader's own rules, thrown as std::runtime_error. The other two
// failures are exceptions of the JSON library, which form a separate hierarchy, so a test can tell
// a broken rule from a wrong type or a missing key.
enum class Outcome { Reads, Message, TypeError, MissingKey };

struct Case {
    const char* name;
    std::function<void(Json&)> change;
    Outcome outcome;
    // Compared only when the outcome is Message; cases with another outcome leave it empty.
    const char* message = "";
};

constexpr const char* kBounds = "Score value out of bounds";
constexpr const char* kCount = "Score count limit exceeded";
constexpr const char* kSchema = "Unsupported score schema";

void expectOutcome(const Case& c)
{
    // A new document per case keeps one change from hiding or causing the result of the next. It
    // is moved into the Reader, so nothing may look at it after the switch.
    Json doc = makeDocument();
    c.change(doc);
    switch (c.outcome) {
    case Outcome::Reads:
        EXPECT_NO_THROW(Reader::fromDocument(std::move(doc))) << c.name;
        break;
    case Outcome::Message:
        try {
            Reader::fromDocument(std::move(doc));
            ADD_FAILURE() << c.name << ": read without error";
        } catch (const Json::exception& e) {
            // A library error in a case that expects a fixed message is reported with its own
            // text, since it shows that the Reader touched the bad value before its own check
            // refused it.
            ADD_FAILURE() << c.name << ": JSON error " << e.what();
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.message) << c.name;
        }
        break;
    case Outcome::TypeError:
        EXPECT_THROW(Reader::fromDocument(std::move(doc)), Json::type_error) << c.name;
        break;
    case Outcome::MissingKey:
        EXPECT_THROW(Reader::fromDocument(std::move(doc)), Json::out_of_range) << c.name;
        break;
    }
}

void setHeaders(Json& doc, int count)
{
    // Without tracks only the number of headers is read.
    doc["song"]["measureHeaders"] = Json(Json::array_t(static_cast<std::size_t>(count)));
    tavlo::test::songTracks(doc) = Json::array();
}

void setTracks(Json& doc, int count)
{
    // All copies come from one valid track, so they have the same number of bars and the track
    // count is the only rule that a large count can break.
    const Json t = track0(doc);
    Json tracks = Json::array();
    for (int i = 0; i < count; ++i)
        tracks.push_back(t);
    tavlo::test::songTracks(doc) = std::move(tracks);
}

void setStrings(Json& doc, int count)
{
    // The default records replace the tuning whole. The document's first note is on string 1, so
    // it still fits when the 16 strings are read.
    Json strings = Json::array();
    for (int i = 0; i < count; ++i)
        strings.push_back(defaultObject("GuitarString"));
    track0(doc)["strings"] = std::move(strings);
}

} // namespace

TEST(Reader, LimitsAndFixedMessages)
{
    // Most limits are tested as a pair, the last value accepted and the first refused, such as 256
    // and 257 tracks. The version is compared as a number: 2.0 reads like 2, while the text "2"
    // gets the schema message and not a type error.
    const Case cases[] = {
        {"schemaVersion 2.0", [](Json& d) { d["schemaVersion"] = 2.0; }, Outcome::Reads},
        {"schemaVersion 3", [](Json& d) { d["schemaVersion"] = 3; }, Outcome::Message, kSchema},
        {"schemaVersion text", [](Json& d) { d["schemaVersion"] = "2"; }, Outcome::Message, kSchema},
        {"clipboard schema", [](Json& d) { d["schema"] = "tavlo.clipboard"; }, Outcome::Message, kSchema},
        {"no schema", [](Json& d) { d.erase("schema"); }, Outcome::MissingKey},
        {"no headers", [](Json& d) { setHeaders(d, 0); }, Outcome::Message, kCount},
        {"100,000 headers", [](Json& d) { setHeaders(d, 100000); }, Outcome::Reads},
        {"100,001 headers", [](Json& d) { setHeaders(d, 100001); }, Outcome::Message, kCount},
        {"256 tracks", [](Json& d) { setTracks(d, 256); }, Outcome::Reads},
        {"257 tracks", [](Json& d) { setTracks(d, 257); }, Outcome::Message, kCount},
        {"no strings", [](Json& d) { setStrings(d, 0); }, Outcome::Message, "Unsupported string count"},
        {"16 strings", [](Json& d) { setStrings(d, 16); }, Outcome::Reads},
        {"17 strings", [](Json& d) { setStrings(d, 17); }, Outcome::Message, "Unsupported string count"},
        {"string pitch 128", [](Json& d) { track0(d)["strings"][2]["value"] = 128; }, Outcome::Message, kBounds},
        {"string pitch -1", [](Json& d) { track0(d)["strings"][2]["value"] = -1; }, Outcome::Message, kBounds},
        {"effectChannel 300", [](Json& d) { track0(d)["channel"]["effectChannel"] = 300; }, Outcome::Message,
         kBounds},
        {"capo 37", [](Json& d) { track0(d)["offset"] = 37; }, Outcome::Message, kBounds},
        {"song tempo 0", [](Json& d) { d["song"]["tempo"] = 0; }, Outcome::Message, kBounds},
        {"three voices",
         [](Json& d) { track0(d)["measures"][0]["voices"].push_back(defaultObject("Voice")); }, Outcome::Message,
         "Unsupported voice count"},
        {"4,096 beats",
         [](Json& d) {
             // The second voice starts out empty and the first already holds four beats. The bar
             // therefore ends up with 4,100 beats and still reads, which shows that the limit of
             // 4,096 applies to one voice and not to the sum of both.
             Json& v1 = track0(d)["measures"][0]["voices"][1]["beats"];
             for (int i = 0; i < 4096; ++i)
                 v1.push_back(makeBeat(4, 0));
         },
         Outcome::Reads},
        {"4,097 beats",
         [](Json& d) {
             Json& v1 = track0(d)["measures"][0]["voices"][1]["beats"];
             for (int i = 0; i < 4097; ++i)
                 v1.push_back(makeBeat(4, 0));
         },
         Outcome::Message, "Too many beats in bar"},
        {"17 notes",
         [](Json& d) {
             // The beat already has one note, so sixteen more make seventeen.
             for (int i = 0; i < 16; ++i)
                 beats0(d)[0]["notes"].push_back(makeNote(1, 0));
         },
         Outcome::Message, "Too many notes in beat"},
        {"headerIndex = count", [](Json& d) { track0(d)["measures"][0]["headerIndex"] = 1; }, Outcome::Message,
         kBounds},
        {"note on string 0", [](Json& d) { note0(d)["string"] = 0; }, Outcome::Message, kBounds},
        {"note on string 7", [](Json& d) { note0(d)["string"] = 7; }, Outcome::Message, kBounds},
        {"grace duration 3",
         [](Json& d) {
             Json g = defaultObject("GraceEffect");
             g["duration"] = 3;
             note0(d)["effect"]["grace"] = g;
         },
         Outcome::Message, "Invalid grace duration"},
        {"grace duration 0",
         [](Json& d) {
             // Zero is outside the numeric range and gets the bounds message. A duration of 3 is
             // inside it but not an allowed value, so it gets the message specific to grace notes.
             Json g = defaultObject("GraceEffect");
             g["duration"] = 0;
             note0(d)["effect"]["grace"] = g;
         },
         Outcome::Message, kBounds},
        {"tremolo picking 4",
         [](Json& d) {
             Json t = defaultObject("TremoloPickingEffect");
             t["duration"]["value"] = 4;
             note0(d)["effect"]["tremoloPicking"] = t;
         },
         Outcome::Message, "Invalid tremolo picking duration"},
        {"tremolo picking 1e300",
         [](Json& d) {
             Json t = defaultObject("TremoloPickingEffect");
             // No integer type can hold 1e300, and converting it would be undefined behaviour in
             // C++. It has to end in the same message as the ordinary wrong value 4.
             t["duration"]["value"] = 1e300;
             note0(d)["effect"]["tremoloPicking"] = t;
         },
         Outcome::Message, "Invalid tremolo picking duration"},
        {"durationPercent 0", [](Json& d) { note0(d)["durationPercent"] = 0; }, Outcome::Message,
         "Invalid note sound duration"},
        {"durationPercent 1000.5", [](Json& d) { note0(d)["durationPercent"] = 1000.5; }, Outcome::Message,
         "Invalid note sound duration"},
        {"durationPercent NaN",
         [](Json& d) { note0(d)["durationPercent"] = std::numeric_limits<double>::quiet_NaN(); },
         Outcome::Message, "Invalid note sound duration"},
        {"durationPercent 1000", [](Json& d) { note0(d)["durationPercent"] = 1000; }, Outcome::Reads},
        {"durationPercent 0.001", [](Json& d) { note0(d)["durationPercent"] = 0.001; }, Outcome::Reads},
        {"short second track",
         [](Json& d) {
             // Starts again from two tracks of two bars and takes the second bar from track 1
             // alone. The headers and the first track still say two, so the missing bar is the
             // only disagreement.
             Json doc = makeDocument(2, 2);
             tavlo::trackRecord(doc, 1)["measures"].erase(1);
             d = std::move(doc);
         },
         Outcome::Message, "Inconsistent bar count"},
    };
    for (const Case& c : cases)
        expectOutcome(c);
}

// Values that a later consumer indexes a table with or divides by are held
// to the range their record allows; numbers that no int can hold are refused
// instead of being converted.
TEST(Reader, HoldsEveryValueToItsRecordRange)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // This builder and the two after it return the change itself. The returned lambda runs long
    // after the builder has finished, so it captures the arguments by value; references to them
    // would dangle.
    auto trill = [](Json duration) {
        return [duration](Json& d) {
            Json t = defaultObject("TrillEffect");
            t["duration"]["value"] = duration;
            note0(d)["effect"]["trill"] = t;
        };
    };
    auto mix = [](const char* item, Json value) {
        return [item, value](Json& d) {
            Json m = defaultObject("MixTableChange");
            m[item] = value;
            beats0(d)[0]["effect"]["mixTableChange"] = m;
        };
    };
    auto harmonic = [](const char* type, const char* key, Json value) {
        return [type, key, value](Json& d) {
            Json h = defaultObject(type);
            h[key] = value;
            note0(d)["effect"]["harmonic"] = h;
        };
    };
    // Left at the default item's value, so its case shows that a mix table cannot set a tempo of
    // 0.
    Json tempo0 = defaultObject("MixTableItem");
    Json tempo1000 = tempo0;
    tempo1000["value"] = 1000;
    Json wah101 = defaultObject("WahEffect");
    wah101["value"] = 101;
    Json wahOff = defaultObject("WahEffect");
    // A wah value of -2 reads although it is negative, while 101 is refused, so the lower end of
    // that range is below zero.
    wahOff["value"] = -2;
    Json stroke = defaultObject("BeatStroke");
    // Only the direction is set and the value keeps its default of 0. An untouched beat has the
    // same 0 with direction 0 and reads, so the speed is held to its range only once a stroke has
    // a direction.
    stroke["direction"]["value"] = 1;

    // The status cases try each way a number can miss its range: one too high, NaN, a huge double,
    // and 2^63, which is one more than a signed 64-bit integer can hold. A status of 1.9 reads
    // because the fraction is cut off before the range is checked, leaving 1.
    const Case cases[] = {
        {"beat status 3", [](Json& d) { beats0(d)[0]["status"]["value"] = 3; }, Outcome::Message, kBounds},
        {"beat status NaN", [nan](Json& d) { beats0(d)[0]["status"]["value"] = nan; }, Outcome::Message, kBounds},
        {"beat status 1e300", [](Json& d) { beats0(d)[0]["status"]["value"] = 1e300; }, Outcome::Message,
         kBounds},
        {"beat status 2^63", [](Json& d) { beats0(d)[0]["status"]["value"] = 9223372036854775808ull; },
         Outcome::Message, kBounds},
        {"beat status 1.9", [](Json& d) { beats0(d)[0]["status"]["value"] = 1.9; }, Outcome::Reads},
        {"note type 4", [](Json& d) { note0(d)["type"]["value"] = 4; }, Outcome::Message, kBounds},
        {"octave 5", [](Json& d) { beats0(d)[0]["octave"]["value"] = 5; }, Outcome::Message, kBounds},
        {"slap 4", [](Json& d) { beats0(d)[0]["effect"]["slapEffect"]["value"] = 4; }, Outcome::Message, kBounds},
        {"pick stroke 3", [](Json& d) { beats0(d)[0]["effect"]["pickStroke"]["value"] = 3; }, Outcome::Message,
         kBounds},
        {"stroke direction 3", [](Json& d) { beats0(d)[0]["effect"]["stroke"]["direction"]["value"] = 3; },
         Outcome::Message, kBounds},
        {"stroke with speed 0", [stroke](Json& d) { beats0(d)[0]["effect"]["stroke"] = stroke; },
         Outcome::Message, kBounds},
        {"stroke value 129", [](Json& d) { beats0(d)[0]["effect"]["stroke"]["value"] = 129; }, Outcome::Message,
         kBounds},
        {"slide 5",
         [](Json& d) { note0(d)["effect"]["slides"].push_back(Json{{"$enum", "SlideType"}, {"value", 5}}); },
         Outcome::Message, kBounds},
        {"slide -2",
         [](Json& d) { note0(d)["effect"]["slides"].push_back(Json{{"$enum", "SlideType"}, {"value", -2}}); },
         Outcome::Reads},
        {"finger 5", [](Json& d) { note0(d)["effect"]["leftHandFinger"]["value"] = 5; }, Outcome::Message,
         kBounds},
        {"harmonic type 6", harmonic("NaturalHarmonic", "type", 6), Outcome::Message, kBounds},
        {"tapped fret 256", harmonic("TappedHarmonic", "fret", 256), Outcome::Message, kBounds},
        {"tapped fret null", harmonic("TappedHarmonic", "fret", nullptr), Outcome::TypeError},
        {"harmonic pitch 12",
         harmonic("ArtificialHarmonic", "pitch", Json{{"$type", "PitchClass"}, {"value", 12}}), Outcome::Message,
         kBounds},
        {"harmonic octave 9",
         harmonic("ArtificialHarmonic", "octave", Json{{"$enum", "Octave"}, {"value", 9}}), Outcome::Message,
         kBounds},
        {"trill duration 0", trill(0), Outcome::Message, kBounds},
        {"trill duration 129", trill(129), Outcome::Message, kBounds},
        {"trill fret -1",
         [](Json& d) {
             // A note without a trill is given a trillFret of -1 in the Score. A record with that
             // same fret has to be refused, or the two could not be told apart.
             Json t = defaultObject("TrillEffect");
             t["fret"] = -1;
             note0(d)["effect"]["trill"] = t;
         },
         Outcome::Message, kBounds},
        {"wah 101", mix("wah", wah101), Outcome::Message, kBounds},
        {"wah off", mix("wah", wahOff), Outcome::Reads},
        {"mix tempo 0", mix("tempo", tempo0), Outcome::Message, kBounds},
        {"mix tempo 1000", mix("tempo", tempo1000), Outcome::Reads},
        {"triplet feel 3", [](Json& d) { header0(d)["tripletFeel"]["value"] = 3; }, Outcome::Message, kBounds},
        {"beam direction 3", [](Json& d) { beats0(d)[0]["display"]["beamDirection"]["value"] = 3; },
         Outcome::Message, kBounds},
        {"time signature 129/4", [](Json& d) { header0(d)["timeSignature"]["numerator"] = 129; },
         Outcome::Message, kBounds},
        {"denominator 0", [](Json& d) { header0(d)["timeSignature"]["denominator"]["value"] = 0; },
         Outcome::Message, kBounds},
        {"key 8", [](Json& d) { header0(d)["keySignature"]["value"][0] = 8; }, Outcome::Message, kBounds},
        {"bend position 1e20",
         [](Json& d) {
             // The point gives only a position, so that 1e20, too large for a 64-bit integer, is
             // the one value that can be refused.
             Json bend = defaultObject("BendEffect");
             bend["points"].push_back(Json{{"position", 1e20}});
             note0(d)["effect"]["bend"] = bend;
         },
         Outcome::Message, kBounds},
        // Wrong JSON types and missing keys raise the JSON library's errors.
        {"tempo as text", [](Json& d) { d["song"]["tempo"] = "fast"; }, Outcome::TypeError},
        {"bounded boolean", [](Json& d) { note0(d)["velocity"] = true; }, Outcome::TypeError},
        {"boolean as number", [](Json& d) { note0(d)["effect"]["hammer"] = 1; }, Outcome::TypeError},
        {"track name missing", [](Json& d) { track0(d).erase("name"); }, Outcome::MissingKey},
        {"note effect null", [](Json& d) { note0(d)["effect"] = nullptr; }, Outcome::TypeError},
        {"beats an object", [](Json& d) { track0(d)["measures"][0]["voices"][0]["beats"] = Json::object(); },
         Outcome::TypeError},
        {"song an array", [](Json& d) { d["song"] = Json::array(); }, Outcome::TypeError},
        {"track a number", [](Json& d) { tavlo::trackRecord(d, 0) = 5; }, Outcome::TypeError},
        {"bend point a number",
         [](Json& d) {
             // A point has to be an object; a bare number ends in the library's type error and not
             // in the bounds message.
             Json bend = defaultObject("BendEffect");
             bend["points"].push_back(3);
             note0(d)["effect"]["bend"] = bend;
         },
         Outcome::TypeError},
        {"beat start null", [](Json& d) { beats0(d)[0]["start"] = nullptr; }, Outcome::TypeError},
    };
    for (const Case& c : cases)
        expectOutcome(c);
}

// No tick reaches 2^31: the end of a bar or beat is summed in 64 bits.
TEST(Reader, RefusesTicksThatReachTwoToThe31)
{
    // The value is 2,147,479,807, and a 4/4 bar of 3,840 ticks added to it ends at 2,147,483,647,
    // the largest int. Static storage lets the lambdas below use it without a capture.
    static constexpr int lastBarStart = 2147483647 - 3840; // ends at 2^31 - 1
    // One tick more is refused in each case, whether the bar or a beat passes the end. In the last
    // case the beat starts at 2,147,482,688 and its 960 ticks end exactly at 2^31, while its bar
    // keeps its normal start.
    const Case cases[] = {
        {"bar ends below 2^31",
         [](Json& d) {
             // The four quarters move along with their bar, at 0, 960, 1,920 and 2,880 ticks after
             // its start, so the last one ends on the same tick as the bar.
             header0(d)["start"] = lastBarStart;
             for (int k = 0; k < 4; ++k)
                 beats0(d)[k]["start"] = lastBarStart + 960 * k;
         },
         Outcome::Reads},
        {"bar ends at 2^31", [](Json& d) { header0(d)["start"] = lastBarStart + 1; }, Outcome::Message, kBounds},
        {"bar starts at 2^31 - 1", [](Json& d) { header0(d)["start"] = 2147483647; }, Outcome::Message, kBounds},
        {"bar starts at 2^31", [](Json& d) { header0(d)["start"] = 2147483648ll; }, Outcome::Message, kBounds},
        {"beat ends at 2^31", [](Json& d) { beats0(d)[3]["start"] = 2147483647 - 959; }, Outcome::Message,
         kBounds},
    };
    for (const Case& c : cases)
        expectOutcome(c);
}

TEST(Reader, ReadsEveryField)
{
    // With two bars, each can serve as the plain counterpart of the other: the header changes go
    // to bar 1 and the beat and note changes to bar 0. The fallbacks are then checked on the parts
    // left alone.
    Json doc = makeDocument(1, 2);
    doc["song"]["tempo"] = 96;
    Json& track = track0(doc);
    track["offset"] = 2;
    // The record is replaced and not edited, so every key not listed here is absent. The same is
    // done for the stroke further down.
    track["channel"] = Json{{"channel", 3}, {"instrument", 30}};
    track["clefTranspose"] = -12;
    track["isBanjoTrack"] = true;
    Json& header = doc["song"]["measureHeaders"][1];
    header["timeSignature"]["numerator"] = 7;
    header["timeSignature"]["denominator"]["value"] = 16;
    header["isRepeatOpen"] = true;
    header["repeatClose"] = 2;
    // The pair holds the key and then the minor flag, which the Score keeps in two fields.
    header["keySignature"]["value"] = Json::array({-3, 1});
    header["marker"] = defaultObject("Marker");
    header["direction"] = Json{{"name", "Segno"}};
    header["tripletFeel"]["value"] = 1;
    track["measures"][1]["lineBreak"] = Json{{"$enum", "LineBreak"}, {"value", 2}};

    Json& beat = beats0(doc)[0];
    beat["text"] = "intro";
    beat["duration"]["isDotted"] = true;
    beat["octave"]["value"] = 1;
    Json chord = defaultObject("Chord");
    chord["name"] = "Am";
    beat["effect"]["chord"] = chord;
    Json mix = defaultObject("MixTableChange");
    // Both items are written by hand with only some of their keys, and the reader has to accept
    // them like that.
    mix["tempo"] = Json{{"value", 140}, {"duration", 0}, {"allTracks", true}};
    mix["wah"] = Json{{"value", 50}, {"display", true}};
    beat["effect"]["mixTableChange"] = mix;
    beat["effect"]["stroke"] = Json{{"direction", {{"$enum", "BeatStrokeDirection"}, {"value", 2}}}};
    // The points are stored out of order and the second has no value. The Score is expected to
    // hold them sorted by position, with 0 for the missing value.
    beat["effect"]["tremoloBar"] =
        Json{{"points", Json::array({Json{{"position", 6}, {"value", -4}}, Json{{"position", 0}}})}};

    Json& note = note0(doc);
    note["velocity"] = 111;
    note["durationPercent"] = 0.5;
    Json& effect = note["effect"];
    effect["palmMute"] = true;
    effect["leftHandFinger"]["value"] = 2;
    effect["slides"] = Json::array({Json{{"$enum", "SlideType"}, {"value", 1}}});
    Json grace = defaultObject("GraceEffect");
    grace["fret"] = 5;
    grace["duration"] = 16;
    grace["transition"]["value"] = 3;
    grace["isOnBeat"] = true;
    effect["grace"] = grace;
    // The type is not set here: the 2 expected below comes with the default record.
    Json harmonic = defaultObject("ArtificialHarmonic");
    harmonic["pitch"] = Json{{"value", 7}};
    harmonic["octave"] = Json{{"$enum", "Octave"}, {"value", 2}};
    effect["harmonic"] = harmonic;
    Json trill = defaultObject("TrillEffect");
    trill["fret"] = 5;
    trill["duration"]["value"] = 32;
    effect["trill"] = trill;
    Json tremolo = defaultObject("TremoloPickingEffect");
    tremolo["duration"]["value"] = 32;
    effect["tremoloPicking"] = tremolo;

    // The document is moved from here, so the references taken into it above must not be used any
    // more. The variables chord and mix are separate copies and can still be compared with what
    // was read.
    const Score score = Reader::fromDocument(std::move(doc));
    EXPECT_EQ(score.title, "Song");
    EXPECT_EQ(score.artist, "Band");
    EXPECT_EQ(score.tempo, 96);
    EXPECT_EQ(score.barCount, 2);
    ASSERT_EQ(score.tracks.size(), 1u);
    const tavlo::Track& t = score.tracks[0];
    EXPECT_EQ(t.name, "Track 1");
    EXPECT_EQ(t.stringCount, 6);
    EXPECT_EQ(t.tuning, (std::vector<int>{64, 59, 55, 50, 45, 40}));
    EXPECT_EQ(t.offset, 2);
    EXPECT_EQ(t.channel, 3);
    EXPECT_EQ(t.effectChannel, 3); // no "effectChannel": the channel
    EXPECT_EQ(t.instrument, 30);
    EXPECT_EQ(t.clefTranspose, -12);
    EXPECT_TRUE(t.isBanjo);
    EXPECT_FALSE(t.is12String);
    EXPECT_EQ(t.notationTransposition, 0);
    ASSERT_EQ(t.bars.size(), 2u);

    const Bar& b1 = t.bars[1];
    EXPECT_EQ(b1.numerator, 7);
    EXPECT_EQ(b1.denominator, 16);
    // A quarter lasts 960 ticks and a sixteenth 240, so 7/16 gives 7 x 240 = 1,680.
    EXPECT_EQ(b1.length, 1680);
    // The first bar starts at tick 960, not 0, and lasts 3,840 ticks. The start is taken from the
    // header and not affected by this bar's new time signature.
    EXPECT_EQ(b1.start, 960 + 3840);
    EXPECT_EQ(b1.headerIndex, 1);
    EXPECT_TRUE(b1.isRepeatOpen);
    EXPECT_EQ(b1.repeatClose, 2);
    EXPECT_EQ(b1.key, -3);
    EXPECT_EQ(b1.minor, 1);
    EXPECT_TRUE(b1.hasMarker);
    EXPECT_EQ(b1.marker, "Section");
    EXPECT_EQ(b1.direction, "Segno");
    EXPECT_EQ(b1.fromDirection, "");
    EXPECT_EQ(b1.tripletFeel, 1);
    EXPECT_EQ(b1.lineBreak, 2);
    EXPECT_EQ(b1.beams, (std::vector<int>{2, 2, 2, 2}));
    EXPECT_TRUE(b1.badDuration); // four quarters in 7/16
    EXPECT_FALSE(b1.editedBadDuration);

    const Bar& b0 = t.bars[0];
    EXPECT_FALSE(b0.hasMarker);
    EXPECT_EQ(b0.marker, "");
    EXPECT_EQ(b0.lineBreak, 0);
    ASSERT_EQ(b0.beats.size(), 4u);
    const tavlo::Beat& first = b0.beats[0];
    EXPECT_EQ(first.voice, 0);
    EXPECT_EQ(first.start, 960);
    // The dot adds half of the quarter: 960 + 480.
    EXPECT_EQ(first.ticks, 1440);
    EXPECT_TRUE(first.dotted);
    EXPECT_EQ(first.status, 1);
    EXPECT_EQ(first.text, "intro");
    EXPECT_EQ(first.octave, 1);
    EXPECT_EQ(first.chordName, "Am");
    EXPECT_EQ(first.chord, chord);
    EXPECT_EQ(first.mixTableChange, mix);
    EXPECT_EQ(first.tempo, 140);
    EXPECT_EQ(first.wah, 50);
    EXPECT_TRUE(first.wahDisplay);
    EXPECT_EQ(first.strokeDirection, 2);
    EXPECT_EQ(first.strokeValue, 16); // no "value": 16
    ASSERT_EQ(first.tremoloBar.size(), 2u);
    EXPECT_EQ(first.tremoloBar[0], (tavlo::BendPoint{0, 0, false}));
    EXPECT_EQ(first.tremoloBar[1], (tavlo::BendPoint{6, -4, false}));

    ASSERT_EQ(first.notes.size(), 1u);
    const tavlo::Note& n = first.notes[0];
    EXPECT_EQ(n.string, 1);
    EXPECT_EQ(n.fret, 3);
    EXPECT_EQ(n.type, 1);
    EXPECT_EQ(n.velocity, 111);
    EXPECT_DOUBLE_EQ(n.durationPercent, 0.5);
    EXPECT_TRUE(n.palmMute);
    EXPECT_FALSE(n.hammer);
    EXPECT_EQ(n.leftFinger, 2);
    EXPECT_EQ(n.rightFinger, -1);
    EXPECT_EQ(n.slides, (std::vector<int>{1}));
    // The note was given no octave of its own; the value matches the 1 set on its beat.
    EXPECT_EQ(n.octave, 1);
    EXPECT_TRUE(n.hasGrace);
    EXPECT_EQ(n.graceFret, 5);
    EXPECT_EQ(n.graceDuration, 16);
    // Not set by this test, so it comes from the default grace record.
    EXPECT_EQ(n.graceVelocity, 95);
    EXPECT_EQ(n.graceTransition, 3);
    EXPECT_TRUE(n.graceOnBeat);
    EXPECT_FALSE(n.graceDead);
    EXPECT_EQ(n.harmonicType, 2);
    EXPECT_EQ(n.harmonicPitch, 7);
    EXPECT_EQ(n.harmonicOctave, 2);
    EXPECT_EQ(n.harmonicFret, 12);
    EXPECT_EQ(n.trillFret, 5);
    EXPECT_EQ(n.trillDuration, 32);
    EXPECT_EQ(n.tremoloPicking, 32);

    // Fallbacks of a plain beat and note.
    const tavlo::Beat& rest = b0.beats[1];
    // A tempo of 0 can stand for no change because a mix table that sets 0 is refused. For the
    // wah, -1 plays that part.
    EXPECT_EQ(rest.tempo, 0);
    EXPECT_EQ(rest.wah, -1);
    EXPECT_TRUE(rest.mixTableChange.is_null());
    EXPECT_TRUE(rest.chord.is_null());
    EXPECT_EQ(rest.strokeDirection, 0);
    EXPECT_EQ(rest.strokeValue, 0); // the default stroke record's value
    // This note is in bar 1, which only had its header and line break changed, so every effect on
    // it is a default.
    const tavlo::Note& plain = t.bars[1].beats[0].notes[0];
    EXPECT_EQ(plain.trillFret, -1);
    EXPECT_EQ(plain.trillDuration, 16);
    EXPECT_EQ(plain.harmonicType, 0);
    EXPECT_EQ(plain.harmonicFret, 12);
    EXPECT_FALSE(plain.hasGrace);
    EXPECT_EQ(plain.graceDuration, 0);
    EXPECT_EQ(plain.tremoloPicking, 0);
    EXPECT_DOUBLE_EQ(plain.durationPercent, 1.0);

    // The document is moved in whole.
    EXPECT_EQ(score.document["song"]["tempo"], 96);
}

TEST(Reader, ForceChannelsIsClearedInEveryTrackEvenWhenReadingFails)
{
    Json doc = makeDocument(3, 1);
    Json& tracks = tavlo::test::songTracks(doc);
    // The three tracks cover the three starting states: the flag set, no settings record at all,
    // and a settings record without the flag. In all of them the flag has to exist afterwards and
    // be false, since at() throws on a missing key.
    tracks[0]["settings"]["forceChannels"] = true;
    tracks[1].erase("settings");
    tracks[2]["settings"].erase("forceChannels");

    // Passed without a move because the document is used again below.
    const Score score = Reader::fromDocument(doc);
    for (const Json& t : tavlo::test::songTracks(score.document))
        EXPECT_EQ(t.at("settings").at("forceChannels"), false);

    // beginSong changes the caller's song even when a later step fails.
    Json song = doc["song"];
    song["tracks"][0]["settings"]["forceChannels"] = true;
    song["tracks"][1].erase("settings");
    // An empty string list makes the third track fail. Its own flag is checked too, so the
    // clearing has to reach a track before the check that refuses it, and must not be moved into a
    // step that runs only for valid tracks.
    song["tracks"][2]["strings"] = Json::array();
    EXPECT_THROW(Reader::beginSong(song), std::runtime_error);
    for (const Json& t : song["tracks"])
        EXPECT_EQ(t.at("settings").at("forceChannels"), false);
}

TEST(Reader, BendPointsSortStablyByPosition)
{
    Json bend = defaultObject("BendEffect");
    // Two points share position 6 with the values 2 and 4. A sort that is not stable could swap
    // them, while the point at 0 has to move to the front. Missing members read as value 0 and no
    // vibrato.
    bend["points"] = Json::array({Json{{"position", 6}, {"value", 2}}, Json{{"position", 0}, {"vibrato", true}},
                                  Json{{"position", 6}, {"value", 4}}});
    const std::vector<tavlo::BendPoint> points = tavlo::bendPoints(bend);
    const std::vector<tavlo::BendPoint> expected = {{0, 0, true}, {6, 2, false}, {6, 4, false}};
    EXPECT_EQ(points, expected);

    // Null and a record without "points" both mean no bend, so the result is empty and nothing is
    // thrown.
    EXPECT_TRUE(tavlo::bendPoints(Json()).empty());
    EXPECT_TRUE(tavlo::bendPoints(Json{{"type", 0}}).empty());
    EXPECT_THROW(tavlo::bendPoints(Json{{"points", Json::array({1})}}), Json::type_error);
}

TEST(Reader, BoundedReadsTruncateFloatsAndRefuseOtherTypes)
{
    // Both ends of the range are allowed, and truncation comes before the check: 9.99 becomes 9,
    // and -0.9 becomes 0 and passes, while -1.0 stays -1 and is refused. Numbers out of range
    // raise the Reader's own error. A boolean, a text or a null raises the library's type error,
    // even the text "5", which looks like a valid number.
    EXPECT_EQ(Reader::bounded(Json(5), 0, 10), 5);
    EXPECT_EQ(Reader::bounded(Json(9.99), 0, 10), 9);
    EXPECT_EQ(Reader::bounded(Json(-0.9), 0, 10), 0);
    EXPECT_EQ(Reader::bounded(Json(10u), 0, 10), 10);
    EXPECT_THROW(Reader::bounded(Json(11), 0, 10), std::runtime_error);
    EXPECT_THROW(Reader::bounded(Json(-1.0), 0, 10), std::runtime_error);
    EXPECT_THROW(Reader::bounded(Json(18446744073709551615ull), 0, 10), std::runtime_error);
    EXPECT_THROW(Reader::bounded(Json(std::numeric_limits<double>::infinity()), 0, 10), std::runtime_error);
    EXPECT_THROW(Reader::bounded(Json(true), 0, 10), Json::type_error);
    EXPECT_THROW(Reader::bounded(Json("5"), 0, 10), Json::type_error);
    EXPECT_THROW(Reader::bounded(Json(), 0, 10), Json::type_error);
}

// The piecewise entry points, as the file decoder and the bar edits use them.
TEST(Reader, BeginSongAndMeasureBuildTheScoreBarByBar)
{
    Json doc = makeDocument(2, 3);
    Json& song = doc["song"];
    // The song stays with the caller, so the Score's document is null. The tracks are ready but
    // have no bars, only space reserved for three, which lets a caller append bars one by one
    // without the vector reallocating.
    Score score = Reader::beginSong(song);
    EXPECT_TRUE(score.document.is_null());
    ASSERT_EQ(score.tracks.size(), 2u);
    EXPECT_EQ(score.barCount, 3);
    for (const tavlo::Track& t : score.tracks) {
        EXPECT_TRUE(t.bars.empty());
        EXPECT_GE(t.bars.capacity(), 3u);
    }
    const Json& headers = song["measureHeaders"];
    // The arguments after the headers are the number of strings, which limits the notes, and the
    // number of bars, which limits the header index. The latter is not compared with the list
    // itself: below, index 2 is within 3, but a list of one header ends in the library's error.
    const Bar bar = Reader::measure(song["tracks"][1]["measures"][2], headers, 6, 3);
    EXPECT_EQ(bar.headerIndex, 2);
    // Bar 2 starts after two full 4/4 bars: 960 + 7,680 = 8,640.
    EXPECT_EQ(bar.start, 960 + 2 * 3840);
    EXPECT_EQ(bar.beats.size(), 4u);

    // A header index beyond the headers given is the library's range error.
    EXPECT_THROW(Reader::measure(song["tracks"][1]["measures"][2], Json::array({headers[0]}), 6, 3),
                 Json::out_of_range);
    // A note on a string the track lacks.
    EXPECT_THROW(Reader::measure(song["tracks"][0]["measures"][0], headers, 0, 3), std::runtime_error);
}

// Voice sums are exact: tuplets that round down in whole ticks still fill a bar.
TEST(Reader, FlagsVoicesThatDoNotFillTheirBar)
{
    // The beat lasts as long as a note of this value, scaled by times / enters. Status 0 marks an
    // empty beat, which takes no time in the sums expected below.
    struct Beat {
        int value, enters, times, status;
    };
    // The fields used, sum and bad are what the Score should say about the second voice.
    struct VoiceCase {
        const char* name;
        std::vector<Beat> beats;
        bool used;
        double sum;
        bool bad;
    };
    // Seven sixteenths in the time of four last one quarter, 960 ticks, so three more quarters
    // fill the bar. In whole ticks each would last 240 x 4 / 7 = 137, and seven of them 959, one
    // tick short. A sum of rounded lengths would flag this bar as wrong.
    const std::vector<Beat> septuplets(7, Beat{16, 7, 4, 1});
    std::vector<Beat> septupletBar = septuplets;
    for (int i = 0; i < 3; ++i)
        septupletBar.push_back({4, 1, 1, 1});
    // Three quarters and an eighth give 3 x 960 + 480 = 3,360, and five quarters give 4,800; both
    // differ from 3,840 and are flagged. A voice with nothing but empty beats counts as unused, so
    // its sum of 0 is not an error. In the last case two halves fill the bar and the empty whole
    // note after them adds nothing.
    const VoiceCase cases[] = {
        {"four quarters", {{4, 1, 1, 1}, {4, 1, 1, 2}, {4, 1, 1, 1}, {4, 1, 1, 1}}, true, 3840.0, false},
        {"septuplets and three quarters", septupletBar, true, 3840.0, false},
        {"three quarters and an eighth", {{4, 1, 1, 1}, {4, 1, 1, 1}, {4, 1, 1, 1}, {8, 1, 1, 1}}, true, 3360.0,
         true},
        {"five quarters", std::vector<Beat>(5, Beat{4, 1, 1, 1}), true, 4800.0, true},
        {"only empty beats", std::vector<Beat>(3, Beat{4, 1, 1, 0}), false, 0.0, false},
        {"empty beats add nothing", {{2, 1, 1, 1}, {2, 1, 1, 1}, {1, 1, 1, 0}}, true, 3840.0, false},
    };
    for (const VoiceCase& c : cases) {
        Json doc = makeDocument();
        Json& voices = track0(doc)["measures"][0]["voices"];
        // The cases go into the second voice. The first keeps its four quarters, which fill the
        // bar, so the bad-duration flag depends only on the beats added here.
        Json& beats = voices[1]["beats"];
        int start = 960;
        for (const Beat& b : c.beats) {
            Json beat = makeBeat(b.value, b.status, start);
            beat["duration"]["tuplet"]["enters"] = b.enters;
            beat["duration"]["tuplet"]["times"] = b.times;
            beats.push_back(std::move(beat));
            // The stored starts advance in whole ticks, so after seven septuplets they are one
            // tick behind the exact sum. The flag must come from the durations and not from these
            // starts.
            start += tavlo::beatTicks(b.value, false, b.enters, b.times);
        }
        const Score score = Reader::fromDocument(std::move(doc));
        const Bar& bar = score.tracks[0].bars[0];
        EXPECT_TRUE(bar.voiceUsed[0]) << c.name;
        EXPECT_DOUBLE_EQ(bar.voiceTicks[0], 3840.0) << c.name;
        EXPECT_EQ(bar.voiceUsed[1], c.used) << c.name;
        // One seventh has no exact binary form, so the added fractions may miss the sum by a tiny
        // amount; the first voice has only whole quarters and needs no such margin.
        EXPECT_NEAR(bar.voiceTicks[1], c.sum, 1e-9) << c.name;
        EXPECT_EQ(bar.badDuration, c.bad) << c.name;
        // The Score keeps the beats of both voices in a single list, first voice first, so index 4
        // is the first beat of the second voice. Empty beats are in the list too.
        ASSERT_EQ(bar.beats.size(), 4 + c.beats.size()) << c.name;
        EXPECT_EQ(bar.beats[4].voice, 1) << c.name;
    }

    // Seven septuplet sixteenths last 137 whole ticks each.
    Json doc = makeDocument();
    Json& beat = beats0(doc)[0];
    beat["duration"]["value"] = 16;
    beat["duration"]["tuplet"] = Json{{"enters", 7}, {"times", 4}};
    EXPECT_EQ(Reader::fromDocument(std::move(doc)).tracks[0].bars[0].beats[0].ticks, 137);
}

TEST(Reader, BeatLimitCountsEveryStoredBeat)
{
    // Two tracks of two bars, each bar with four beats in its first voice;
    // the bars of track 1 also hold one empty beat in their second voice.
    Json doc = makeDocument(2, 2);
    for (Json& m : track0(doc)["measures"])
        m["voices"][1]["beats"].push_back(makeBeat(4, 0));
    // 16 beats in the first voices plus 2 empty ones make 18.
    const std::int64_t stored = 2 * 2 * 4 + 2;
    const std::int64_t limit = 2000000;
    // The second argument is the number of beats already counted. Starting from 1,999,982, the 18
    // beats reach exactly 2,000,000, which is still allowed; one more is refused. If the empty
    // beats were left out, the second read would pass.
    EXPECT_NO_THROW(Reader::fromDocument(doc, limit - stored));
    try {
        Reader::fromDocument(doc, limit - stored + 1);
        ADD_FAILURE() << "read without error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Beat limit exceeded");
    }
}

// Two million beats need a document of more than 10 GB; run by hand with
// --gtest_also_run_disabled_tests.
TEST(Reader, DISABLED_BeatLimitCountsEmptyBeats)
{
    // Each bar gets 4,090 empty beats next to its four quarters. That keeps the voice under its
    // own limit of 4,096, so only the total can fail. With 488 bars the total would be 1,997,872
    // and the document would read.
    Json doc = makeDocument(1, 489);
    for (Json& m : track0(doc)["measures"]) {
        Json& beats = m["voices"][1]["beats"];
        for (int i = 0; i < 4090; ++i)
            beats.push_back(makeBeat(4, 0));
    }
    // 489 bars x 4094 beats = 2,001,966 beats.
    try {
        Reader::fromDocument(std::move(doc));
        ADD_FAILURE() << "read without error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Beat limit exceeded");
    }
}

// A document that breaks two rules is refused for the one the Reader checks
// first, with that rule's own message or JSON error text.
TEST(Reader, RefusesForTheFirstRuleCheckedWhenTwoAreBroken)
{
    // The what field holds the complete text of the error, including the library's prefix and
    // number for its own exceptions.
    struct Pair {
        const char* name;
        std::function<void(Json&)> change;
        const char* what;
    };
    // Taken together, the note cases fix an order: string and type before velocity, velocity
    // before the effect, the ghost flag before tremolo picking, then the sound duration and last
    // the grace. Moving a check in the Reader changes which error a doubly damaged document
    // reports and shows up here.
    const Pair cases[] = {
        {"note string above the track, then no velocity",
         [](Json& d) {
             note0(d)["string"] = 7;
             note0(d).erase("velocity");
         },
         kBounds},
        {"no note velocity, then type 4",
         [](Json& d) {
             // The bounds message is expected, so the type is checked before the missing velocity
             // is noticed.
             note0(d).erase("velocity");
             note0(d)["type"]["value"] = 4;
         },
         kBounds},
        {"no note velocity, then no effect",
         [](Json& d) {
             note0(d).erase("velocity");
             note0(d).erase("effect");
         },
         "[json.exception.out_of_range.403] key 'velocity' not found"},
        {"note ghost missing, then a bad tremolo picking",
         [](Json& d) {
             Json tremolo = defaultObject("TremoloPickingEffect");
             tremolo["duration"]["value"] = 12;
             note0(d)["effect"]["tremoloPicking"] = tremolo;
             note0(d)["effect"].erase("ghostNote");
         },
         "[json.exception.out_of_range.403] key 'ghostNote' not found"},
        {"tremolo picking 12, then a sound duration of 0",
         [](Json& d) {
             Json tremolo = defaultObject("TremoloPickingEffect");
             tremolo["duration"]["value"] = 12;
             note0(d)["effect"]["tremoloPicking"] = tremolo;
             note0(d)["durationPercent"] = 0.0;
         },
         "Invalid tremolo picking duration"},
        {"sound duration 0, then a grace of 3",
         [](Json& d) {
             note0(d)["durationPercent"] = 0.0;
             Json grace = defaultObject("GraceEffect");
             grace["duration"] = 3;
             note0(d)["effect"]["grace"] = grace;
         },
         "Invalid note sound duration"},
        {"beat status 3, then no duration",
         [](Json& d) {
             // The status is checked before the duration is looked up.
             beats0(d)[0]["status"]["value"] = 3;
             beats0(d)[0].erase("duration");
         },
         kBounds},
        {"beat duration value as text, then a note on string 0",
         [](Json& d) {
             // The duration of a beat is read before its notes, so the text value is reported and
             // the note on string 0 is never reached.
             beats0(d)[0]["duration"]["value"] = "4";
             note0(d)["string"] = 0;
         },
         "[json.exception.type_error.302] type must be number, but is string"},
        {"17 notes in a beat, then a note fret as text",
         [](Json& d) {
             // The first note is spoiled before it is copied, so all seventeen have a text as
             // their fret. The count has to be checked before any note is read, or the type error
             // would come first.
             Json& notes = beats0(d)[0]["notes"];
             notes[0]["value"] = "5";
             while (notes.size() < 17)
                 notes.push_back(notes[0]);
         },
         "Too many notes in beat"},
        {"stroke direction missing, then a bad display",
         [](Json& d) {
             // The stroke is replaced by one with a value only. Its missing direction is reported
             // before the number given for a boolean in the display.
             beats0(d)[0]["effect"]["stroke"] = Json{{"value", 8}};
             beats0(d)[0]["display"]["breakBeam"] = 1;
         },
         "[json.exception.out_of_range.403] key 'direction' not found"},
        {"header repeat close 256, then key -8",
         [](Json& d) {
             // A key signature given as text would raise the library's error 304, as the next case
             // shows, so the bounds message proves that repeatClose is checked earlier.
             header0(d)["repeatClose"] = 256;
             header0(d)["keySignature"]["value"] = "C";
         },
         kBounds},
        {"key signature as text, then no triplet feel",
         [](Json& d) {
             header0(d)["keySignature"]["value"] = "C";
             header0(d).erase("tripletFeel");
         },
         "[json.exception.type_error.304] cannot use at() with string"},
        {"three voices, then a header index beyond the bars",
         [](Json& d) {
             // A wrong number of voices has a message of its own, so the bounds message here comes
             // from the header index, which is checked first.
             Json& m = track0(d)["measures"][0];
             m["voices"].push_back(m["voices"][0]);
             m["voices"].push_back(m["voices"][0]);
             m["headerIndex"] = 5;
         },
         kBounds},
        {"denominator as a bare number, then numerator 0",
         [](Json& d) {
             // The denominator would raise a type error, but the numerator is checked before it.
             // The next case has the same bare denominator with a valid numerator and does get
             // that type error.
             header0(d)["timeSignature"]["denominator"] = 4;
             header0(d)["timeSignature"]["numerator"] = 0;
         },
         kBounds},
        {"denominator not an object, with numerator 4",
         [](Json& d) { header0(d)["timeSignature"]["denominator"] = 4; },
         "[json.exception.type_error.304] cannot use at() with number"},
    };
    for (const Pair& c : cases) {
        Json doc = makeDocument();
        c.change(doc);
        try {
            Reader::fromDocument(std::move(doc));
            ADD_FAILURE() << c.name << ": read without error";
        } catch (const std::exception& e) {
            EXPECT_STREQ(e.what(), c.what) << c.name;
        }
    }
}

// Members whose keys are not among the document's shared key names (and so
// compare by text) read as the same record without them, wherever they sort.
TEST(Reader, OtherMembersBetweenTheReadOnesChangeNothing)
{
    const Score plain = Reader::fromDocument(makeDocument(1, 2));
    const std::function<void(Json&)> changes[] = {
        [](Json& d) {
            // The names sort around the ones that are read: "!" before all of them, "zz" after
            // them, "stringy" right behind "string", and "durationPercenT" before
            // "durationPercent", as a capital T is the lower byte. A reader that walks the sorted
            // members has to step over each without losing its place.
            for (const char* key : {"!", "stringy", "s", "zz", "durationPercenT", "effect2"})
                note0(d)[key] = 9;
        },
        [](Json& d) {
            for (const char* key : {"tremoloBars", "stroke0", "a", "vibrato~"})
                beats0(d)[0]["effect"][key] = Json::object();
        },
        [](Json& d) {
            // An enumeration record with a member after its value.
            beats0(d)[0]["status"]["zeta"] = 3;
            note0(d)["type"]["valuez"] = 3;
            header0(d)["keySignature"]["~"] = true;
        },
        [](Json& d) {
            // "timeSignaturf" differs from a real key only in its last letter and sorts just after
            // it. The null values would raise an error if one of these members were taken for a
            // real one.
            for (const char* key : {"starts", "marker0", "timeSignaturf", "\x7f"})
                header0(d)[key] = nullptr;
            header0(d)["timeSignature"]["beamz"] = 1;
            beats0(d)[0]["duration"]["tupletz"] = 1;
            // "time" is a prefix of the real key "times" and sorts before it, so comparing only
            // the first letters would confuse the two.
            beats0(d)[0]["duration"]["tuplet"]["time"] = 1;
        },
    };
    for (std::size_t i = 0; i < std::size(changes); ++i) {
        Json doc = makeDocument(1, 2);
        changes[i](doc);
        Score score = Reader::fromDocument(std::move(doc));
        // The stored documents differ by the added members, as they should. Giving both Scores the
        // same document limits the comparison to the fields that were read.
        score.document = plain.document;
        EXPECT_TRUE(score == plain) << "change " << i;
    }
}

// Bars read on worker threads, in runs, against the one-thread read of the
// same document: the same score, or the same first refusal.
TEST(Reader, ReadsBarsOnWorkersAsOnOneThread)
{
    // Inside this test the name hides the enumeration above. A failed read leaves the Score as
    // constructed, so the final comparison also holds when both reads are refused.
    struct Outcome {
        std::string kind, what;
        Score score;
    };
    // The document is taken as const and copied by the Reader, so both reads start from the same
    // input.
    const auto read = [](const Json& doc, std::int64_t counted) {
        Outcome out;
        try {
            out.score = Reader::fromDocument(doc, counted);
            out.kind = "read";
        } catch (const Json::exception& e) {
            out.kind = "json";
            out.what = e.what();
        } catch (const std::runtime_error& e) {
            out.kind = "refused";
            out.what = e.what();
        }
        return out;
    };
    // The explicit return type matters: without it the lambda would return a copy of the note and
    // the damage would never reach the document.
    const auto noteOf = [](Json& d, int track, int bar) -> Json& {
        return tavlo::beatRecord(d, track, bar, 0, 0)["notes"][0];
    };
    struct Damage {
        const char* name;
        std::function<void(Json&)> change;
        // Shifts the point where the limit of 2,000,000 is reached; each track has 160 beats. With
        // 2,000,000 - 160 - 40 it falls 40 beats, or ten bars, into the second track, ahead of the
        // bad bar 20. With 2,000,000 - 320 - 20 it falls five bars into the third track, after
        // that bar.
        std::int64_t counted = 0; // beats counted before the document
        const char* kind;
    };
    // Three tracks of 40 bars, four beats of one note each: 480 beats.
    const Damage cases[] = {
        {"none", [](Json&) {}, 0, "read"},
        {"a later bar of the first track before an earlier bar of the second",
         [&](Json& d) {
             // Reading order goes by track first and by bar second, so bar 35 of track 0 comes
             // before bar 3 of track 1, even if a worker gets to the latter sooner.
             noteOf(d, 1, 3)["string"] = 9;
             noteOf(d, 0, 35)["velocity"] = 300;
         },
         0, "refused"},
        {"the last bar of the second track before the first bar of the third",
         [&](Json& d) {
             // The two damages fail in different ways: a missing velocity is a library error and
             // string 9 a refusal. Expecting "refused" shows that the last bar of track 1 is
             // reported and not the first bar of track 2.
             noteOf(d, 2, 0).erase("velocity");
             noteOf(d, 1, 39)["string"] = 9;
         },
         0, "refused"},
        {"a missing key in the third track", [&](Json& d) { noteOf(d, 2, 20).erase("velocity"); }, 0, "json"},
        {"a track short of one bar after a bad bar in the track before",
         [&](Json& d) {
             // Both damages count as "refused", so the kind cannot tell them apart. The comparison
             // of the message texts between the two reads does, as a short track has its own
             // message.
             noteOf(d, 0, 39)["string"] = 9;
             tavlo::trackRecord(d, 1)["measures"].erase(5);
         },
         0, "refused"},
        {"a track short of one bar before a bad bar in the track after",
         [&](Json& d) {
             tavlo::trackRecord(d, 1)["measures"].erase(5);
             noteOf(d, 2, 1)["string"] = 9;
         },
         0, "refused"},
        {"bars that are not a list", [&](Json& d) { tavlo::trackRecord(d, 1)["measures"] = 3; }, 0, "json"},
        {"the beat limit in the second track before a bad bar after it",
         [&](Json& d) { noteOf(d, 1, 20)["string"] = 9; }, 2000000 - 160 - 40, "refused"},
        {"a bad bar in the second track before the beat limit in the third",
         [&](Json& d) { noteOf(d, 1, 20)["string"] = 9; }, 2000000 - 320 - 20, "refused"},
        {"the beat limit at the last beat", [](Json&) {}, 2000000 - 480, "read"},
        {"the beat limit one beat before the last", [](Json&) {}, 2000000 - 479, "refused"},
    };
    for (const Damage& c : cases) {
        SCOPED_TRACE(c.name);
        Json doc = makeDocument(3, 40);
        c.change(doc);
        // The read on one thread sets the standard. For the second, four threads are allowed and
        // the minimum is lowered to 1, so that a document of only 120 bars is read in parallel
        // too.
        tavlo::detail::setWorkerThreads(1);
        const Outcome one = read(doc, c.counted);
        tavlo::detail::setWorkerThreads(4);
        tavlo::detail::setReaderParallelMinimum(1);
        const Outcome many = read(doc, c.counted);
        // Both settings outlast this test, so they are put back before the checks. The read helper
        // turns the Reader's errors into a result, so a refused document does not skip these two
        // lines.
        tavlo::detail::setWorkerThreads(0);
        tavlo::detail::setReaderParallelMinimum(256);
        // The table gives only the expected kind; the exact message and the Score are taken from
        // the single-threaded read, which the parallel one has to match in full.
        EXPECT_EQ(one.kind, c.kind) << one.what;
        EXPECT_EQ(many.kind, one.kind);
        EXPECT_EQ(many.what, one.what);
        EXPECT_TRUE(many.score == one.score);
    }
}
