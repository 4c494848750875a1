// Tempo and instrument automations, loudness, string fitting, track merging,
// drum-hit reduction, import notices and the record budget.
#include "messages.h"
#include "gp/modern/gpif.h"

#include "gpiffixture.h"
#include "model/reader.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace {

using namespace tavlo::gp;
using tavlo::Json;
using tavlo::test::GpifWriter;

using tavlo::test::beatOf;
using tavlo::test::messageOf;


// The position and value are passed as text so that tests can write fractions, exponents and
// malformed numbers exactly as a file would. The fixed Text and Visible values are what the tests
// later read back as tempoName and hideTempo.
QString tempo(int bar, const char* position, const char* value)
{
    return QStringLiteral("<Automation><Type>Tempo</Type><Linear>false</Linear><Bar>%1</Bar><Position>%2</Position>"
                          "<Visible>false</Visible><Value>%3</Value><Text>Fast</Text></Automation>")
        .arg(bar)
        .arg(position)
        .arg(value);
}

// One guitar track: bar 0 holds a half note and two quarters, bar 1 four quarters.
GpifWriter halfAndQuarters()
{
    GpifWriter w;
    w.guitar();
    // At 960 ticks to a quarter, the beats of bar 0 start at 0, 1920 and 2880 ticks from the bar's
    // start. Bar 1 names the same beat id four times, so one beat definition yields four separate
    // beats in the document.
    const int half = w.beat({w.fretted(0, 1)}, {}, w.rhythm("Half"));
    const int q1 = w.beat({w.fretted(0, 2)});
    const int q2 = w.beat({w.fretted(0, 3)});
    w.simpleBar({half, q1, q2});
    w.simpleBar({q1, q1, q1, q1});
    return w;
}

TEST(GpifTempo, ConvertsBeatsPerMinuteByBeatUnit)
{
    struct Case {
        const char* value;
        int tempo; // 0: out of range
    };
    // The second number picks the beat unit and scales the tempo to quarter notes: 1 halves it (90
    // to 45), 3 multiplies by 1.5 (60 to 90) and 5 by 3. Units outside 1 to 5 are clamped, so 9
    // acts as 5 and 0 as 1. A missing unit means quarters, and an unreadable tempo becomes 120.
    // The range is checked after rounding: 1000.4 becomes 1000 and passes, 1000.5 becomes 1001 and
    // is refused, and 0.4 becomes 0.
    const Case cases[] = {
        {"90 2", 90},   {"90 1", 45},   {"60 3", 90},  {"60 5", 180}, {"60 9", 180}, {"60 0", 30},
        {"90", 90},     {"x 2", 120},   {"1000.4 2", 1000}, {"1000.5 2", 0}, {"0.4 2", 0}, {"1e300 2", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        GpifWriter w = halfAndQuarters();
        w.masterExtra = "<Automations>" + tempo(0, "0", c.value) + "</Automations>";
        if (c.tempo == 0) {
            EXPECT_EQ(messageOf([&] { w.build(); }), "GPIF tempo exceeds supported range");
            continue;
        }
        const Json doc = w.build();
        EXPECT_EQ(doc.at("song").at("tempo"), c.tempo);
        EXPECT_EQ(doc.at("song").at("tempoName"), "Fast");
        EXPECT_TRUE(doc.at("song").at("hideTempo").get<bool>());
        // A change at the very start becomes the song's tempo and is not repeated as a mix table
        // change on the first beat.
        EXPECT_TRUE(beatOf(doc, 0, 0, 0, 0).at("effect").at("mixTableChange").is_null());
    }
}

TEST(GpifTempo, AttachesChangesToBeatsWithOffsetsInside)
{
    GpifWriter w = halfAndQuarters();
    // The bar is 3840 ticks long. Position 0.25 is tick 960, inside the half note that runs from 0
    // to 1920, so it attaches there with an offset of 960. Position 0.5 is tick 1920, exactly
    // where the next beat starts, so no offset is written.
    w.masterExtra = "<Automations>" + tempo(0, "0.25", "100 2") + tempo(0, "0.5", "110 2") + tempo(1, "0", "120 2") +
                    "</Automations>";
    const Json doc = w.build();
    const Json& inside = beatOf(doc, 0, 0, 0, 0).at("effect").at("mixTableChange");
    EXPECT_EQ(inside.at("tempo").at("value"), 100);
    EXPECT_EQ(inside.at("_gpifOffset"), 960);
    // A change that sets only the tempo leaves the other mix table values at -1, which keeps it
    // from altering them.
    EXPECT_EQ(inside.at("wah").at("value"), -1);
    const Json& onBeat = beatOf(doc, 0, 0, 0, 1).at("effect").at("mixTableChange");
    EXPECT_EQ(onBeat.at("tempo").at("value"), 110);
    EXPECT_FALSE(onBeat.contains("_gpifOffset"));
    EXPECT_EQ(beatOf(doc, 0, 1, 0, 0).at("effect").at("mixTableChange").at("tempo").at("value"), 120);
    EXPECT_EQ(doc.at("song").at("tempo"), 120); // no change at the very start
    // Reading the document back shows that the extra _gpifOffset key does not make it invalid for
    // the reader.
    EXPECT_NO_THROW(tavlo::Reader::fromDocument(doc));
}

// A tempo change's position is a share of the bar as the first track's
// voices run it: in a 4/4 bar whose voice holds five quarters, 0.8 is the
// fifth quarter (tick 3840), not a point inside the fourth.
TEST(GpifTempo, PositionsInAnOverfullBarShareItsRealLength)
{
    GpifWriter w;
    w.guitar();
    w.guitar();
    const int q = w.beat({w.fretted(0, 2)});
    // The second track is longer on purpose. Over the first track's five quarters, 0.8 is 0.8 *
    // 4800 = 3840, the start of the fifth beat. Over the second track's six it would be 4608,
    // inside that beat and with an offset; over a plain 4/4 bar it would be 3072, inside the
    // fourth.
    w.masterBar({w.bar({w.voice({q, q, q, q, q})}), w.bar({w.voice({q, q, q, q, q, q})})});
    w.masterExtra = "<Automations>" + tempo(0, "0.8", "100 2") + "</Automations>";
    const Json doc = w.build();
    const Json& change = beatOf(doc, 0, 0, 0, 4).at("effect").at("mixTableChange");
    ASSERT_TRUE(change.is_object());
    EXPECT_EQ(change.at("tempo").at("value"), 100);
    EXPECT_FALSE(change.contains("_gpifOffset"));
    EXPECT_TRUE(beatOf(doc, 0, 0, 0, 3).at("effect").at("mixTableChange").is_null());
}

TEST(GpifTempo, AChangeWhereAnOnBeatGraceEndsStaysOnItsBeat)
{
    GpifWriter w;
    w.guitar();
    const int grace = w.beat({w.fretted(0, 3)}, "<GraceNotes>OnBeat</GraceNotes>");
    const int main = w.beat({w.fretted(0, 5)});
    // The first bar starts at tick 960, so the second quarter starts at 1920. Grace notes add
    // nothing to the bar's length: the four main beats make 3840 ticks, and 0.28125 of that is
    // 1080, which gives 960 + 1080 = 2040.
    w.simpleBar({main, grace, main, main, main});
    // The grace note (a 32nd, 120 ticks) ends at 1920 + 120.
    w.masterExtra = "<Automations>" + tempo(0, "0.28125", "100 2") + tempo(0, "0.3", "90 2") + "</Automations>";
    const Json doc = w.build();
    const Json& onGrace = beatOf(doc, 0, 0, 0, 1).at("effect").at("mixTableChange");
    ASSERT_TRUE(onGrace.is_object());
    EXPECT_EQ(onGrace.at("tempo").at("value"), 90); // the later change at 2112 lands on the same beat
    // The offset is counted from the beat's start at 1920, not from the end of the grace note, so
    // it is 192 and not 72.
    EXPECT_EQ(onGrace.at("_gpifOffset"), 2112 - 1920);
    GpifWriter only;
    only.guitar();
    const int g = only.beat({only.fretted(0, 3)}, "<GraceNotes>OnBeat</GraceNotes>");
    const int m = only.beat({only.fretted(0, 5)});
    // Two quarters fill only half of the bar, but positions still measure the full 3840 ticks.
    // With 1920 as the length, 0.28125 would be 540 and land inside the first beat.
    only.simpleBar({m, g, m});
    only.masterExtra = "<Automations>" + tempo(0, "0.28125", "100 2") + "</Automations>";
    const Json single = only.build();
    const Json& change = beatOf(single, 0, 0, 0, 1).at("effect").at("mixTableChange");
    EXPECT_EQ(change.at("tempo").at("value"), 100);
    // The tick where the grace note ends is where the main note sounds, so a change there counts
    // as being on the beat and carries no offset.
    EXPECT_FALSE(change.contains("_gpifOffset"));
}

TEST(GpifTempo, RefusesChangesOutsideTheScore)
{
    struct Case {
        QString automation;
        const char* message;
    };
    // The score has bars 0 and 1 only. Huge positions are refused with the same message as an
    // invalid bar. A position of -0.25 gets past that check but lies 960 ticks before bar 1, and
    // it is not handed to a beat of bar 0.
    const Case cases[] = {
        {tempo(2, "0", "90 2"), "GPIF tempo change refers to an invalid bar"},
        {tempo(-1, "0", "90 2"), "GPIF tempo change refers to an invalid bar"},
        {tempo(1, "1e12", "90 2"), "GPIF tempo change refers to an invalid bar"},
        {tempo(1, "-1e12", "90 2"), "GPIF tempo change refers to an invalid bar"},
        {tempo(1, "-0.25", "90 2"), "A GPIF tempo event has no beat to attach to"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.automation.toStdString());
        GpifWriter w = halfAndQuarters();
        w.masterExtra = "<Automations>" + c.automation + "</Automations>";
        EXPECT_EQ(messageOf([&] { w.build(); }), c.message);
    }
}

// Two sounds share the path, name and role of "Dist" with different programs, so a lookup by those
// three parts is ambiguous. The test below expects program 30, that of the later definition. Only
// "Clean" names a bank, through its MSB.
QString sounds()
{
    return "<Sounds><Sound><Name>Clean</Name><Path>P</Path><Role>User</Role><MIDI><Program>27</Program><MSB>3</MSB>"
           "</MIDI></Sound><Sound><Name>Dist</Name><Path>P</Path><Role>User</Role><MIDI><Program>29</Program></MIDI>"
           "</Sound><Sound><Name>Dist</Name><Path>P</Path><Role>User</Role><MIDI><Program>30</Program></MIDI>"
           "</Sound></Sounds>";
}

// The value joins path, name and role with semicolons, the three parts by which an automation
// finds its entry in the sounds list.
QString sound(int bar, const char* position, const char* name)
{
    return QStringLiteral("<Automation><Type>Sound</Type><Bar>%1</Bar><Position>%2</Position><Value>P;%3;User</Value>"
                          "</Automation>")
        .arg(bar)
        .arg(position)
        .arg(name);
}

// A sound change's position counts quarter notes from its bar's start.
TEST(GpifInstrument, SetsTheTrackAndMovesChangesBetweenBeatsToTheNextBeat)
{
    GpifWriter w;
    // In bar 0, "Clean" at 0 sets up the track's channel, and "Dist" at 2 quarters is tick 1920,
    // exactly the second half note. "Missing" names no listed sound and is ignored without an
    // error.
    w.guitar(sounds() + "<Automations>" + sound(0, "0", "Clean") + sound(0, "2", "Dist") + sound(1, "0.4", "Clean") +
             sound(1, "3.6", "Dist") + sound(0, "3", "Missing") + "</Automations>");
    const int half = w.beat({w.fretted(0, 1)}, {}, w.rhythm("Half"));
    w.simpleBar({half, half});
    w.simpleBar({half, half});
    const Json doc = w.build();
    const Json& track = doc.at("song").at("tracks")[0];
    EXPECT_EQ(track.at("channel").at("instrument"), 27);
    EXPECT_EQ(track.at("channel").at("bank"), 3);
    // A change that falls exactly on a beat is attached there without moving.
    EXPECT_EQ(beatOf(doc, 0, 0, 0, 1).at("effect").at("mixTableChange").at("instrument").at("value"), 30);
    // Bar 1 at 0.4 lies inside the first half note: moved to the second.
    EXPECT_TRUE(beatOf(doc, 0, 1, 0, 0).at("effect").at("mixTableChange").is_null());
    // This change was written at 0.4 quarters, 384 ticks into the bar, and waits for the beat at
    // 1920. Unlike a tempo change, it does not stay on the sounding beat with an offset.
    EXPECT_EQ(beatOf(doc, 0, 1, 0, 1).at("effect").at("mixTableChange").at("instrument").at("value"), 27);
    // Bar 1 at 3.6 has no later beat: dropped.
    EXPECT_EQ(doc.at("importNotices"),
              Json::array({"Instrument changes between beats were moved to the next beat or dropped."}));

    // Bar 5 of a one-bar score is an error, unlike a change that merely comes after the last beat
    // of an existing bar, which is dropped with a notice.
    GpifWriter exact;
    exact.guitar(sounds() + "<Automations>" + sound(5, "0", "Clean") + "</Automations>");
    exact.simpleBar({exact.beat({})});
    EXPECT_EQ(messageOf([&] { exact.build(); }), "Invalid GPIF instrument event");
    GpifWriter far;
    // The bar exists, but a position of 1e15 quarters is refused as invalid and not treated as a
    // late change to be dropped.
    far.guitar(sounds() + "<Automations>" + sound(0, "1e15", "Clean") + "</Automations>");
    far.simpleBar({far.beat({})});
    EXPECT_EQ(messageOf([&] { far.build(); }), "Invalid GPIF instrument event");
}

TEST(GpifLoudness, Gp8FilesAreLiftedToTheUsualLevels)
{
    const auto score = [](const char* version, const char* vol1, const char* vol2, const char* dynamic) {
        GpifWriter w;
        w.version = version;
        // The volume is the thirteenth number of the list, so the twelve before it have to stay in
        // place for the test to reach it.
        const QString mixer = "<RSE><ChannelStrip><Parameters>0 0 0 0 0 0 0 0 0 0 0 0.5 %1</Parameters></ChannelStrip></RSE>";
        w.guitar(mixer.arg(vol1));
        w.guitar(mixer.arg(vol2));
        const int grace = w.beat({w.fretted(0, 3)}, "<GraceNotes>OnBeat</GraceNotes>");
        const int beat = w.beat({w.fretted(0, 5)}, dynamic);
        // The grace beat has to precede the beat it belongs to. Only the first track has one,
        // which lets the test compare the main note's velocity with that of its grace note.
        w.masterBar({w.bar({w.voice({grace, beat})}), w.bar({w.voice({beat})})});
        return w.build();
    };
    const Json gp8 = score("8.1.3", "0.625", "0.75", "");
    // Version 7.6 maps 0.625 to 80, which is 0.625 * 128. Version 8 gives 88 for the same value,
    // and 104 for 0.75, which is 96 plus the same 8. Both tracks rise by equal steps, so their
    // balance is kept.
    EXPECT_EQ(gp8.at("song").at("tracks")[0].at("channel").at("volume"), 88);
    EXPECT_EQ(gp8.at("song").at("tracks")[1].at("channel").at("volume"), 104);
    const Json& note = beatOf(gp8, 0, 0, 0, 0).at("notes")[0];
    // A beat without a dynamic has velocity 95 here and in the 7.6 score below, and its grace note
    // takes the same value.
    EXPECT_EQ(note.at("velocity"), 95);
    EXPECT_EQ(note.at("effect").at("grace").at("velocity"), 95);
    const Json gp7 = score("7.6", "0.625", "0.75", "");
    EXPECT_EQ(gp7.at("song").at("tracks")[0].at("channel").at("volume"), 80);
    EXPECT_EQ(beatOf(gp7, 0, 0, 0, 0).at("notes")[0].at("velocity"), 95);
    const Json loud = score("8", "0.625", "0.75", "<Dynamic>FFF</Dynamic>");
    // Even the strongest dynamic stays at 127, the highest velocity MIDI allows.
    EXPECT_EQ(beatOf(loud, 0, 0, 0, 0).at("notes")[0].at("velocity"), 127);
}

// --- fitting, merging, drums, notices -----------------------------------------

const char* const lowered = "The lowest string was lowered to preserve notes below the source tuning.";
// The notices are compared as whole strings, so these constants must match the importer's wording
// to the letter.
const char* const moved = "Notes with negative source frets were moved to playable strings without changing their pitches.";

TEST(GpifFitting, KeepsPitchesOnPlayableStrings)
{
    GpifWriter low;
    low.guitar();
    // This note is given by pitch alone and lies below the lowest open string. The sixth string is
    // tuned down to 38, so the note becomes fret 0 on it.
    low.simpleBar({low.beat({low.midi(38)})});
    const Json lowDoc = low.build();
    const Json& track = lowDoc.at("song").at("tracks")[0];
    EXPECT_EQ(track.at("strings")[5].at("value"), 38);
    EXPECT_EQ(beatOf(lowDoc, 0, 0, 0, 0).at("notes")[0].at("string"), 6);
    EXPECT_EQ(beatOf(lowDoc, 0, 0, 0, 0).at("notes")[0].at("value"), 0);
    EXPECT_EQ(lowDoc.at("importNotices"), Json::array({lowered}));

    GpifWriter doubled;
    doubled.guitar();
    // Two notes of one beat share a string, which the document cannot hold, so one has to move to
    // another string at the same pitch. The notice is the one worded for negative frets, although
    // both frets here are positive or zero.
    doubled.simpleBar({doubled.beat({doubled.fretted(3, 0), doubled.fretted(3, 2)})});
    const Json doubledDoc = doubled.build();
    const Json& notes = beatOf(doubledDoc, 0, 0, 0, 0).at("notes");
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_NE(notes[0].at("string"), notes[1].at("string"));
    EXPECT_EQ(doubledDoc.at("importNotices"), Json::array({moved}));
    EXPECT_NO_THROW(tavlo::Reader::fromDocument(doubledDoc));

    GpifWriter both;
    both.guitar();
    both.guitar();
    // The first track causes the "lowered" notice and the second the "moved" one, so the expected
    // order below cannot be the order in which the tracks raise them.
    both.masterBar({both.bar({both.voice({both.beat({both.midi(38)})})}),
                    both.bar({both.voice({both.beat({both.fretted(3, 0), both.fretted(3, 2)})})})});
    EXPECT_EQ(both.build().at("importNotices"), Json::array({moved, lowered})); // text order, once each

    GpifWriter below;
    below.guitar();
    // 41 semitones below the open lowest string is under pitch 0. Retuning cannot help a pitch
    // that MIDI cannot express, so this fails where the note of pitch 38 was fitted.
    below.simpleBar({below.beat({below.fretted(0, -41)})});
    EXPECT_EQ(messageOf([&] { below.build(); }), "GPIF note is below the MIDI pitch range");

    GpifWriter clean;
    clean.guitar();
    clean.simpleBar({clean.beat({clean.fretted(0, 0), clean.fretted(1, 0)})});
    // When nothing had to be changed the key is left out altogether; it is not an empty list.
    EXPECT_FALSE(clean.build().contains("importNotices"));
}

// Pitches are written from the lowest string to the highest, while the document lists its strings
// from the highest down. The first pitch of a six-string staff therefore ends up in strings[5].
QString staves(const char* first, const char* second)
{
    return QStringLiteral("<Staves><Staff><Properties><Property name=\"Tuning\"><Pitches>%1</Pitches></Property>"
                          "</Properties></Staff><Staff><Properties><Property name=\"Tuning\"><Pitches>%2</Pitches>"
                          "</Property></Properties></Staff></Staves>")
        .arg(first)
        .arg(second);
}

TEST(GpifMerging, FoldsStavesAndVoiceGroupsIntoOneTrack)
{
    GpifWriter w;
    w.track("<Name> Piano </Name>" + staves("40 45 50 55 59 64", "35 40 45 50 54 59"));
    const int upper = w.voice({w.beat({w.fretted(5, 3)})});
    const int lower = w.voice({w.beat({w.fretted(0, 0)})});
    // A track with two staves takes two bars in each master bar, one for each staff in order. A
    // voice slot of -1 is unused.
    w.masterBar({w.bar({upper, -1, -1, -1}), w.bar({lower, -1, -1, -1})});
    const Json doc = w.build();
    const Json& tracks = doc.at("song").at("tracks");
    ASSERT_EQ(tracks.size(), 1u);
    EXPECT_EQ(tracks[0].at("name"), "Piano");
    EXPECT_EQ(tracks[0].at("number"), 1);
    // Each string takes the lower of its two tunings, 35 from 40 and 35, and 59 from 64 and 59, so
    // that notes of either staff can still be reached with frets of 0 or more.
    EXPECT_EQ(tracks[0].at("strings")[5].at("value"), 35); // lowered pairwise to the second staff
    EXPECT_EQ(tracks[0].at("strings")[0].at("value"), 59);
    const Json& top = beatOf(doc, 0, 0, 0, 0).at("notes")[0];
    // The second staff's notes arrive as the second voice of the merged track, not as a track of
    // their own.
    const Json& bottom = beatOf(doc, 0, 0, 1, 0).at("notes")[0];
    // String numbers count from 1 at the highest string, hence the subtraction. The test compares
    // sounding pitches because retuning changes the frets: a note of pitch 67 on a string lowered
    // from 64 to 59 moves from fret 3 to fret 8.
    const auto pitch = [&](const Json& note) {
        return tracks[0].at("strings")[note.at("string").get<std::size_t>() - 1].at("value").get<int>() +
               note.at("value").get<int>();
    };
    EXPECT_EQ(pitch(top), 67);
    EXPECT_EQ(pitch(bottom), 35);
    EXPECT_NO_THROW(tavlo::Reader::fromDocument(doc));

    GpifWriter crowded;
    crowded.track("<Name>Piano</Name>" + staves("40 45 50 55 59 64", "40 45 50 55 59 64"));
    const int a = crowded.voice({crowded.beat({crowded.fretted(5, 3)})});
    // Each staff fills two voices, which makes four for a merged track that has room for two. The
    // import fails here instead of dropping music.
    crowded.masterBar({crowded.bar({a, a, -1, -1}), crowded.bar({a, a, -1, -1})});
    EXPECT_EQ(messageOf([&] { crowded.build(); }), "This GPIF instrument requires more than two independent voices");

    // A dead note keeps its string: the seventh string of a second staff
    // does not exist on the first staff's six.
    GpifWriter dead;
    dead.track("<Name>Guitar</Name>" + staves("40 45 50 55 59 64", "35 40 45 50 55 59 64"));
    const int played = dead.voice({dead.beat({dead.fretted(5, 3)})});
    const int muted =
        dead.voice({dead.beat({dead.fretted(0, 0, {}, QStringLiteral("<Property name=\"Muted\"><Enable/></Property>"))})});
    dead.masterBar({dead.bar({played, -1, -1, -1}), dead.bar({muted, -1, -1, -1})});
    EXPECT_EQ(messageOf([&] { dead.build(); }), "The combined GPIF staves cannot fit on this track's strings");
}

TEST(GpifMerging, AStaffWithoutNotesKeepsTheFirstStaffsTuning)
{
    struct Case {
        const char* name;
        bool secondStaffPlays;
        int lowest; // the merged track's lowest string
    };
    // The staves are the same in both cases; only the second staff's content changes. Its deeper
    // tuning may lower the merged strings only if it has a note to play.
    for (const Case& c : {Case{"the second staff is empty", false, 40}, Case{"the second staff plays", true, 35}}) {
        SCOPED_TRACE(c.name);
        GpifWriter w;
        w.version = QStringLiteral("8");
        w.track("<Name>Guitar</Name>" + staves("40 45 50 55 59 64", "35 40 45 50 54 59"));
        const int upper = w.voice({w.beat({w.fretted(5, 3)})});
        // A beat without notes is a rest, so the second staff still has a voice and a beat and is
        // not simply absent.
        const int lower = w.voice({c.secondStaffPlays ? w.beat({w.fretted(0, 0)}) : w.beat({})});
        w.masterBar({w.bar({upper, -1, -1, -1}), w.bar({lower, -1, -1, -1})});
        const Json doc = w.build();
        const Json& strings = doc.at("song").at("tracks").at(0).at("strings");
        ASSERT_EQ(strings.size(), 6u);
        EXPECT_EQ(strings[5].at("value"), c.lowest);
        if (!c.secondStaffPlays) {
            std::vector<int> tuning;
            for (const Json& s : strings)
                tuning.push_back(s.at("value").get<int>());
            // All six strings are checked, highest first, since a partly lowered tuning could
            // still have the right lowest string. With the tuning untouched, the note keeps its
            // string 1 and fret 3.
            EXPECT_EQ(tuning, (std::vector<int>{64, 59, 55, 50, 45, 40}));
            const Json& note = beatOf(doc, 0, 0, 0, 0).at("notes").at(0);
            EXPECT_EQ(note.at("string"), 1);
            EXPECT_EQ(note.at("value"), 3);
        }
    }
}

TEST(GpifMerging, EachUsedVoiceIsCarriedOnce)
{
    // Voice group 0 uses only its second slot, voice group 1 holds a rest.
    GpifWriter w;
    w.guitar();
    const int played = w.voice({w.beat({w.fretted(2, 4)})});
    const int rest = w.voice({w.beat({})});
    w.masterBar({w.bar({-1, played, rest, -1})});
    const Json doc = w.build();
    const Json& tracks = doc.at("song").at("tracks");
    // A voice group that holds nothing but rests must not produce a second track.
    ASSERT_EQ(tracks.size(), 1u);
    const Json& voices = tracks[0].at("measures")[0].at("voices");
    // The played voice moves from its second slot into the document's first voice. It appears
    // there once, and the rest is not carried over, which leaves the second voice empty.
    EXPECT_EQ(voices[0].at("beats").size(), 1u);
    EXPECT_EQ(voices[0].at("beats")[0].at("notes")[0].at("value"), 4);
    EXPECT_TRUE(voices[1].at("beats").empty());
}

// A drum note of the given MIDI sound on GPIF string `r`.
int drumHit(GpifWriter& w, int midi, int r)
{
    return w.note(GpifWriter::props(QStringLiteral("<Property name=\"Midi\"><Number>%1</Number></Property>"
                                                   "<Property name=\"String\"><String>%2</String></Property>")
                                        .arg(midi)
                                        .arg(r)));
}

TEST(GpifDrums, KeepsSixLowestSoundsOfASimultaneousGroup)
{
    GpifWriter w;
    w.drums();
    const auto hit = [&w](int midi, int r) { return drumHit(w, midi, r); };
    // Eight sounds at one tick over two voices, all on GPIF string 3 (string 3).
    const int v0 = w.voice({w.beat({hit(49, 3), hit(36, 3), hit(42, 3), hit(57, 3)})});
    const int v1 = w.voice({w.beat({hit(38, 3), hit(51, 3), hit(35, 3), hit(46, 3)})});
    w.masterBar({w.bar({v0, v1, -1, -1})});
    // The second bar repeats the overfull group, so the reduction happens twice while the notice
    // is expected only once.
    w.masterBar({w.bar({v0, v1, -1, -1})});
    const Json doc = w.build();
    std::vector<int> kept;
    std::set<int> strings;
    // Notes are collected from both voices because the limit of six holds for everything struck at
    // one tick, not for each voice by itself.
    for (std::size_t v = 0; v < 2; ++v)
        for (const Json& n : beatOf(doc, 0, 0, v, 0).at("notes")) {
            // For drums, a note's value is the MIDI sound itself and not a fret, so it can be
            // compared with the numbers passed in above.
            kept.push_back(n.at("value").get<int>());
            strings.insert(n.at("string").get<int>());
        }
    std::sort(kept.begin(), kept.end());
    // Of 35, 36, 38, 42, 46, 49, 51 and 57, the two highest go: 57 from the first voice and 51
    // from the second.
    EXPECT_EQ(kept, (std::vector<int>{35, 36, 38, 42, 46, 49}));
    // All eight hits came in on one string. The six that stay must end on different strings, even
    // across the two voices.
    EXPECT_EQ(strings.size(), 6u);
    EXPECT_EQ(doc.at("importNotices"),
              Json::array({"Simultaneous drum hits beyond six were reduced by removing the highest-numbered sounds."}));
    EXPECT_NO_THROW(tavlo::Reader::fromDocument(doc));
}

// A drum grace note on a string the main beat leaves free goes to the main
// note of the same drum, else to a note without a grace of its own.
TEST(GpifDrums, GraceNotesOnFreeStringsAttachToTheirBeat)
{
    const auto graces = [](int graceMidi) {
        GpifWriter w;
        w.drums();
        const auto hit = [&w](int midi, int r) { return drumHit(w, midi, r); };
        const int grace = w.beat({hit(graceMidi, 3)}, "<GraceNotes>BeforeBeat</GraceNotes>", w.rhythm("32nd"));
        // The grace hit is on string 3 while the main hits use 2 and 0, so no main note shares its
        // string and the match has to be made some other way.
        w.simpleBar({grace, w.beat({hit(38, 2), hit(36, 0)})});
        const Json doc = w.build();
        EXPECT_FALSE(doc.contains("importNotices")) << graceMidi;
        // Only notes that carry a grace are entered, so the size of the map also tells whether the
        // grace was attached once, twice or not at all.
        std::map<int, int> out; // drum -> grace drum
        for (const Json& n : beatOf(doc, 0, 0, 0, 0).at("notes"))
            if (n.at("effect").at("grace").is_object())
                out[n.at("value").get<int>()] = n.at("effect").at("grace").at("fret").get<int>();
        return out;
    };
    EXPECT_EQ(graces(38), (std::map<int, int>{{38, 38}}));
    const auto other = graces(46);
    // Sound 46 matches neither main hit, so either one may carry it. The test therefore checks
    // only that exactly one does and that the grace keeps its own sound.
    ASSERT_EQ(other.size(), 1u);
    EXPECT_EQ(other.begin()->second, 46);
}

TEST(GpifDrums, GivesNearestFreeStringsAndLosesNothingUpToSix)
{
    // The document is written by hand so that reduceDrumHits can be tested alone, without a GPIF
    // score around it. At tick 1920 the two voices hold four and two hits, all on string 1: six in
    // total, exactly the limit.
    Json track = Json::parse(R"({"measures":[{"voices":[{"beats":[
        {"start":960,"notes":[{"string":3,"value":40},{"string":3,"value":41},{"string":6,"value":50}]},
        {"start":1920,"notes":[{"string":1,"value":40},{"string":1,"value":41},{"string":1,"value":42},
                               {"string":1,"value":43}]}]},
        {"beats":[{"start":1920,"notes":[{"string":1,"value":44},{"string":1,"value":45}]}]}]}]})");
    GpifContext context;
    reduceDrumHits(context, track);
    const Json& first = track["measures"][0]["voices"][0]["beats"][0]["notes"];
    // Sound 40 keeps string 3. For 41, strings 2 and 4 are equally near, and the lower number is
    // taken. The notes come back in string order, which is why 41 is now first.
    EXPECT_EQ(first, Json::parse(R"([{"string":2,"value":41},{"string":3,"value":40},{"string":6,"value":50}])"));
    const Json& second = track["measures"][0]["voices"][0]["beats"][1]["notes"];
    EXPECT_EQ(second.size(), 4u);
    EXPECT_EQ(track["measures"][0]["voices"][1]["beats"][0]["notes"].size(), 2u);
    // Changing strings alone raises no notice; only removed hits do, and nothing was removed here.
    EXPECT_TRUE(context.importNotices.empty());
}

TEST(GpifFitting, CrowdedInputFailsWithoutLongSearches)
{
    // One note id listed 2,000 times in one beat: more notes than strings.
    GpifWriter w;
    w.guitar();
    const int note = w.fretted(2, 3);
    w.simpleBar({w.beat(std::vector<int>(2000, note))});
    EXPECT_EQ(messageOf([&] { w.build(); }), "GPIF notes cannot fit on the imported strings");

    // Many staves that the bars do not list.
    GpifWriter staves;
    QString list;
    // With 10,000 staves and 10,000 bars, visiting each pair would take 100 million steps. Each
    // master bar names a single bar, so the mismatch can be refused without that work.
    for (int i = 0; i < 10000; ++i)
        list += "<Staff/>";
    staves.track("<Name>Wide</Name><Staves>" + list + "</Staves>");
    for (int i = 0; i < 10000; ++i)
        staves.masterBar({-1});
    EXPECT_EQ(messageOf([&] { staves.build(); }), "GPIF staff/bar references do not match");
}

// --- record budget ---------------------------------------------------------------

TEST(GpifBudget, RefusesScoresThatWouldBuildTooManyRecords)
{
    // 100,000 bars naming one bar whose voice list repeats one empty voice:
    // 300 document tracks of 100,000 measures each.
    QByteArray xml = "<GPIF><GPVersion>7</GPVersion><MasterTrack><Tracks>0</Tracks></MasterTrack>"
                     "<Tracks><Track id=\"0\"><Name>G</Name></Track></Tracks><MasterBars>";
    // Each of the 100,000 master bars takes 37 characters, about 3.7 million in all, so this one
    // reservation avoids repeated growth while the text is put together.
    xml.reserve(4 * 1024 * 1024);
    for (int i = 0; i < 100000; ++i)
        xml += "<MasterBar><Bars>0</Bars></MasterBar>";
    xml += "</MasterBars><Bars><Bar id=\"0\"><Voices>";
    // With two voices to a document track, 600 voice references make 300 tracks, and 300 * 100,000
    // is 30 million measures. A small file can ask for that many because the references repeat the
    // same bar and voice.
    for (int i = 0; i < 600; ++i)
        xml += "0 ";
    xml += "</Voices></Bar></Bars><Voices><Voice id=\"0\"><Beats></Beats></Voice></Voices></GPIF>";
    GpifContext context;
    parseGpif(context, xml, false);
    Json document = Json::object();
    EXPECT_EQ(messageOf([&] { buildGpifDocument(document, context); }),
              "GPIF score exceeds the import budget of 1,000,000 bars, beats and notes");
    // The count is still 0 because the refusal comes before the first record is built, so no
    // memory goes into a document that would be thrown away.
    EXPECT_EQ(context.recordCount, 0u);
}

TEST(GpifBudget, PassesAtTheBudgetAndFailsOneRecordPastIt)
{
    GpifWriter w = halfAndQuarters();
    GpifContext measured;
    w.build(measured);
    const std::uint64_t records = measured.recordCount;
    // Bar 0 has three beats and bar 1 has four, each with one note, which makes 2 + 7 + 7 = 16
    // records.
    EXPECT_EQ(records, 2u + 7u + 7u); // measures, beats, notes
    // The budget, counted before building, holds the measure headers and
    // the document track too.
    GpifContext exact;
    // The three extra units are two measure headers and one track, so the smallest budget that
    // passes is 19. A fresh context is used for each build because the context carries both the
    // count and the budget.
    exact.recordBudget = records + 3;
    EXPECT_EQ(messageOf([&] { w.build(exact); }), "(no error)");
    GpifContext short1;
    // A budget of 18 is one short and must fail. The message names 1,000,000 all the same, since
    // its text does not follow the budget set here.
    short1.recordBudget = records + 2;
    EXPECT_EQ(messageOf([&] { w.build(short1); }),
              "GPIF score exceeds the import budget of 1,000,000 bars, beats and notes");
}

} // namespace
