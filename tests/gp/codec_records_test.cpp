// Byte layouts of measure headers, tracks, chords, mix-table changes, beats
// and notes, in both directions.

#include "codec_fixtures.h"

#include "model/defaults.h"

#include <cmath>

using namespace tavlo;
using namespace tavlo::gp;
using namespace tavlo::gp::test;

namespace {

// The tuning lists MIDI notes from string 1, the highest, down to the lowest; the default is a
// standard six-string guitar. The codec counts strings from 1, so entry k becomes string k + 1. An
// empty list gives a track without strings, which the count tests use to reach the error for it.
Json guitarTrack(std::vector<int> tuning = {64, 59, 55, 50, 45, 40})
{
    Json t = defaultObject("Track");
    for (std::size_t k = 0; k < tuning.size(); ++k) {
        Json s = defaultObject("GuitarString");
        s["number"] = int(k + 1);
        s["value"] = tuning[k];
        t["strings"].push_back(std::move(s));
    }
    return t;
}

// Every entry maps to its own index (entry 9 is channel 9, effect channel 9), so a channel number
// read through this table equals the number stored in the track. A test can then compare raw
// channel values without undoing a second mapping.
std::vector<Json> channelTable()
{
    std::vector<Json> table;
    for (int i = 0; i < 64; ++i) {
        Json c = defaultObject("MidiChannel");
        c["channel"] = i;
        c["effectChannel"] = i;
        table.push_back(std::move(c));
    }
    return table;
}

// Runs fn on a writing stream and returns the bytes.
template <class Fn>
QByteArray written(Fn fn, bool is510 = true)
{
    // The record methods of GpStream serve both directions, and the stream decides whether a call
    // reads or writes. That is why fn gets only the stream, and why the tests hand over non-const
    // records even when writing.
    GpStream w = writerOf(is510);
    fn(w);
    return w.buffer;
}

// Runs fn on a reading stream over data and checks that all of it was used.
template <class Fn>
void readAll(const QByteArray& data, Fn fn, int major = 5, bool is510 = true)
{
    GpStream r = readerOf(data, major, is510);
    fn(r);
    // A reader can fill in the right values and still stop early or run on, which would shift
    // every record after it in a real file. When fn throws, this check is skipped and the
    // exception reaches the caller, so error cases can wrap readAll in thrownMessage.
    EXPECT_EQ(r.position, data.size()) << "consumed " << r.position << " of " << data.size();
}

Json slide(int v)
{
    return Json{{"$enum", "SlideType"}, {"value", v}};
}

// ---------------------------------------------------------------- headers

TEST(CodecMeasureHeader, RepeatCloseAndAlternativesPerVersion)
{
    // The expected flag byte 0x5B is 0x01 and 0x02 (numerator, denominator), 0x08 (repeat close),
    // 0x10 (endings) and 0x40 (key). With no previous header, the time signature and key are
    // written although they hold default values. Endings 5 is a mask, binary 101, so it stands for
    // endings 1 and 3 and is stored as it is.
    Json h = defaultObject("MeasureHeader");
    h["repeatClose"] = 2;
    h["repeatAlternative"] = 5;
    const QByteArray b = written([&](GpStream& s) { s.measureHeader(h, nullptr, 0); });
    // flags, numerator, denominator, repeat close + 1, key, minor, beams, endings, triplet feel
    EXPECT_EQ(b, bytes({0x5B, 4, 4, 3, 0, 0, 2, 2, 2, 2, 5, 0}));
    Json back = defaultObject("MeasureHeader");
    readAll(b, [&](GpStream& s) { s.measureHeader(back, nullptr, 0); });
    EXPECT_EQ(back["repeatClose"], 2);
    EXPECT_EQ(back["repeatAlternative"], 5);

    // When error is empty the other fields are the expected result; otherwise only the message
    // counts. beams has a default so that rows without special beam groups can leave it out.
    struct Case {
        int major;
        QByteArray data;
        int repeatClose;
        int alternative;
        std::string error;
        Json beams = Json::array({2, 2, 2, 2});
    };
    // GP3 and GP4 store the number of an ending, which becomes a mask of all endings up to it: 3
    // gives (1 << 3) - 1 = 7 and 8 gives 255, the most that eight bits hold, so 9 is refused. GP5
    // stores repeat close plus one, hence 0 reads as -1. Without an ending flag, GP5 still has a 0
    // byte in the place of the mask.
    const std::vector<Case> cases = {
        {4, bytes({0x0B, 4, 4, 2}), 2, 0, ""},                       // GP4 stores the count itself
        {3, bytes({0x13, 3, 4, 3}), -1, 7, ""},                      // ending 3: mask of endings 1..3
        {4, bytes({0x13, 3, 4, 8}), -1, 255, ""},
        {4, bytes({0x13, 3, 4, 9}), -1, 0, "Invalid repeat alternative"},
        {5, bytes({0x0B, 4, 4, 0, 2, 2, 2, 2, 0, 0}), -1, 0, ""},    // GP5 close 0 means -1
        {4, bytes({0x01, 4}), 0, 0, "First bar needs a time signature"},
        // GP5 headers of real files with a new time signature and an ending:
        // the beams come first, then the mask of endings.
        {5, bytes({0x13, 3, 4, 2, 2, 2, 0, 2, 0}), -1, 2, "", Json::array({2, 2, 2, 0})},
        {5, bytes({0x13, 3, 4, 2, 2, 2, 2, 4, 0}), -1, 4, "", Json::array({2, 2, 2, 2})},
    };
    for (const auto& c : cases) {
        Json r = defaultObject("MeasureHeader");
        GpStream s = readerOf(c.data, c.major, false);
        // thrownMessage gives "(no exception)" when nothing is thrown, so one string comparison
        // covers success and failure. The position is checked for successful reads only, because a
        // refused header stops partway through its bytes.
        const std::string msg = thrownMessage([&] { s.measureHeader(r, nullptr, 0); });
        if (!c.error.empty()) {
            EXPECT_EQ(msg, c.error) << hex(c.data).constData();
            continue;
        }
        EXPECT_EQ(msg, "(no exception)") << hex(c.data).constData();
        EXPECT_EQ(s.position, c.data.size());
        EXPECT_EQ(r["repeatClose"], c.repeatClose);
        EXPECT_EQ(r["repeatAlternative"], c.alternative);
        // Beam groups exist in the GP5 rows only, so the older versions have nothing in their
        // bytes to compare with.
        if (c.major == 5)
            EXPECT_EQ(r["timeSignature"]["beams"], c.beams) << hex(c.data).constData();
    }
}

// From the second bar on, a header stores only what differs from the bar before it, and a reader
// has to fill the gaps from that same header. Writer and reader must therefore agree on which flag
// covers which fields: beams have no flag of their own and travel with the time signature flags
// 0x01 and 0x02.
TEST(CodecMeasureHeader, FlagsAgainstThePreviousHeader)
{
    Json first = defaultObject("MeasureHeader");
    Json second = defaultObject("MeasureHeader");
    // Equal header: only the reserved byte, flags 0, reserved byte, triplet feel.
    Json copy = second;
    EXPECT_EQ(written([&](GpStream& s) { s.measureHeader(copy, &first, 1); }), bytes({0, 0, 0, 0}));
    // Different beams: numerator, denominator and beams are written again.
    second["timeSignature"]["beams"] = Json::array({3, 3, 2, 0});
    copy = second;
    const QByteArray b = written([&](GpStream& s) { s.measureHeader(copy, &first, 1); });
    EXPECT_EQ(b, bytes({0, 0x03, 4, 4, 3, 3, 2, 0, 0, 0}));
    // Reading copies what a clear bit leaves out from the previous header.
    Json prev = defaultObject("MeasureHeader");
    // The values differ from the defaults on purpose. With a default previous header, a reader
    // that forgot to copy anything would still pass the comparisons below.
    prev["timeSignature"]["numerator"] = 7;
    prev["timeSignature"]["denominator"]["value"] = 8;
    prev["keySignature"]["value"] = Json::array({-3, 1});
    prev["timeSignature"]["beams"] = Json::array({2, 2, 3, 0});
    Json r = defaultObject("MeasureHeader");
    // After the reserved byte, flags 0x84 hold 0x80 for the double bar and 0x04 for the repeat
    // start. The numerator, denominator and key bits are clear, so 7/8, its beams and the key must
    // come from prev. The bar number is not stored: index 1 gives number 2.
    readAll(bytes({0, 0x84, 0, 0}), [&](GpStream& s) { s.measureHeader(r, &prev, 1); });
    EXPECT_EQ(r["timeSignature"], prev["timeSignature"]);
    EXPECT_EQ(r["keySignature"], prev["keySignature"]);
    EXPECT_EQ(r["isRepeatOpen"], true);
    EXPECT_EQ(r["hasDoubleBar"], true);
    EXPECT_EQ(r["number"], 2);
}

// The marker read back is compared with the original record, not with the copy handed to the
// writer, so a change made to the copy while writing could not hide a loss.
TEST(CodecMeasureHeader, MarkerRoundTrip)
{
    Json h = defaultObject("MeasureHeader");
    h["marker"] = defaultObject("Marker");
    h["marker"]["title"] = "Chorus";
    h["marker"]["color"]["g"] = 128;
    Json copy = h;
    const QByteArray b = written([&](GpStream& s) { s.measureHeader(copy, nullptr, 0); });
    Json back = defaultObject("MeasureHeader");
    readAll(b, [&](GpStream& s) { s.measureHeader(back, nullptr, 0); });
    EXPECT_EQ(back["marker"], h["marker"]);
}

// ---------------------------------------------------------------- tracks

TEST(CodecTrack, StoredChannelTenIsPercussion)
{
    // Channels count from 0 here, so 9 is MIDI channel 10, the percussion channel. On reading, the
    // stored channel decides: the track becomes percussion, and its effect channel 12 is replaced
    // by 9.
    Json t = guitarTrack();
    t["channel"]["channel"] = 9;
    t["channel"]["effectChannel"] = 12;
    auto table = channelTable();
    const QByteArray b = written([&](GpStream& s) { s.track(t, table, 0); });
    Json back = defaultObject("Track");
    readAll(b, [&](GpStream& s) { s.track(back, table, 0); });
    EXPECT_EQ(back["isPercussionTrack"], true); // the flag byte said otherwise
    EXPECT_EQ(back["channel"]["channel"], 9);
    EXPECT_EQ(back["channel"]["effectChannel"], 9);
    EXPECT_EQ(back["strings"], t["strings"]);

    // The channel table has 64 entries, 0 to 63, so 64 is the first number past its end and the
    // writer refuses it.
    t["channel"]["channel"] = 64;
    EXPECT_EQ(thrownMessage([&] { written([&](GpStream& s) { s.track(t, table, 0); }); }), "Invalid MIDI channel");
}

// guitarTrack sets no clef, so the written value has to be derived from the tuning. A bass whose
// lowest string is 28 reads back with a transposition of 12, a guitar whose lowest is 40 with 0,
// and the secondary clef follows the first in both cases.
TEST(CodecTrack, NullClefDependsOnTheLowestString)
{
    struct Case {
        std::vector<int> tuning;
        int clef;
    };
    for (const Case& c : {Case{{43, 38, 33, 28}, 12}, Case{{64, 59, 55, 50, 45, 40}, 0}}) {
        Json t = guitarTrack(c.tuning);
        auto table = channelTable();
        const QByteArray b = written([&](GpStream& s) { s.track(t, table, 0); });
        Json back = defaultObject("Track");
        readAll(b, [&](GpStream& s) { s.track(back, table, 0); });
        EXPECT_EQ(back["clefTranspose"], c.clef);
        EXPECT_EQ(back["clefTransposeSecondary"], c.clef);
    }
}

// The track is written at index 0 and 1 because the index decides whether a reserved byte comes
// first. GP5.10 puts it before the first track only, while GP5.00 also has it before the second. A
// wrong choice would shift every later field of the track by one byte.
TEST(CodecTrack, ReservedBytesAndStringCounts)
{
    auto table = channelTable();
    Json t = guitarTrack();
    const QByteArray first510 = written([&](GpStream& s) { s.track(t, table, 0); }, true);
    const QByteArray second510 = written([&](GpStream& s) { s.track(t, table, 1); }, true);
    const QByteArray second500 = written([&](GpStream& s) { s.track(t, table, 1); }, false);
    EXPECT_EQ(first510.size(), second510.size() + 1); // GP5.10: reserved byte before the first track only
    EXPECT_EQ(first510.mid(1), second510);
    EXPECT_EQ(second500.at(0), '\0');

    // Seven tunings, the seventh 0 for six strings.
    const int tuningAt = 1 + 1 + 41 + 4;
    // The tunings start at byte 47: reserved byte, flags, a 41-byte name field and the 4-byte
    // string count. Each slot takes 4 bytes, so the seventh is at 47 + 24 = 71. The file has seven
    // slots whatever the string count is, and unused ones hold 0.
    EXPECT_EQ(first510.mid(tuningAt + 24, 4), le32(0));

    // String counts in both directions: GP5 fixtures with the count patched.
    const int countAt = 1 + 1 + 41;
    struct Case {
        int count;
        std::string error;
    };
    // Only the count is patched, the seven slots stay in place. Up to 7 strings fit: 8 and -1 fail
    // the same range check, while 0 has an error of its own. A count of 7 is accepted and takes
    // the spare seventh slot as a string too.
    for (const Case& c : {Case{8, "Guitar Pro count exceeds limit"}, Case{-1, "Guitar Pro count exceeds limit"},
                          Case{0, "Track has no strings"}, Case{7, ""}}) {
        QByteArray b = first510;
        b.replace(countAt, 4, le32(c.count));
        Json back = defaultObject("Track");
        GpStream s = readerOf(b);
        const std::string msg = thrownMessage([&] { s.track(back, table, 0); });
        EXPECT_EQ(msg, c.error.empty() ? "(no exception)" : c.error) << c.count;
        if (c.error.empty()) {
            EXPECT_EQ(back["strings"].size(), 7u);
        }
    }
    // The writer keeps the same limits as the reader, with the same messages, so it cannot produce
    // a track that the reader would refuse for its string count.
    Json eight = guitarTrack({64, 59, 55, 50, 45, 40, 35, 30});
    EXPECT_EQ(thrownMessage([&] { written([&](GpStream& s) { s.track(eight, table, 0); }); }),
              "Guitar Pro count exceeds limit");
    Json none = guitarTrack({});
    EXPECT_EQ(thrownMessage([&] { written([&](GpStream& s) { s.track(none, table, 0); }); }), "Track has no strings");
}

// A knob is stored as one signed byte holding its value times -10: -3.5 becomes 35 and 1.2 becomes
// -12. The gain follows the knobs as the last byte. 12.9 would need -129, one below the smallest
// signed byte, and is refused instead of wrapping to a positive number.
TEST(CodecTrack, EqualizerKnobs)
{
    Json eq = Json{{"knobs", Json::array({-3.5, 0.0, 1.2})}, {"gain", 0.0}};
    const QByteArray b = written([&](GpStream& s) { s.rseEqualizer(eq, 3); });
    EXPECT_EQ(b, bytes({35, 0, -12, 0}));
    Json back = Json{{"knobs", Json::array({0.0, 0.0, 0.0})}, {"gain", 0.0}};
    readAll(b, [&](GpStream& s) { s.rseEqualizer(back, 3); });
    EXPECT_EQ(back["knobs"][0].get<double>(), -3.5);
    EXPECT_EQ(back["knobs"][2].get<double>(), 1.2);
    Json big = Json{{"knobs", Json::array({12.9})}, {"gain", 0.0}};
    EXPECT_EQ(thrownMessage([&] { written([&](GpStream& s) { s.rseEqualizer(big, 1); }); }),
              "GP5 integer is outside the format range");
}

// In the song a channel is counted within its port of 16 channels, in the file across all ports.
// The mapping with true adds (port - 1) * 16, so port 2 turns channel 3 into 19 and effect channel
// 4 into 20; the mapping with false takes it off again.
TEST(CodecTrack, ChannelMappingAndSkeleton)
{
    Json song = defaultObject("Song");
    Json t = guitarTrack();
    t["port"] = 2;
    t["channel"]["channel"] = 3;
    t["channel"]["effectChannel"] = 4;
    t["measures"].push_back(defaultObject("Measure"));
    song["tracks"].push_back(t);
    // push_back has stored a copy of t, so the new port reaches only the second track. Port 7 lies
    // beyond the four ports that 64 channels make up, and such a track keeps its channel as it is.
    t["port"] = 7;
    song["tracks"].push_back(t);
    mapTrackChannels(song, true);
    EXPECT_EQ(song["tracks"][0]["channel"]["channel"], 19);
    EXPECT_EQ(song["tracks"][0]["channel"]["effectChannel"], 20);
    EXPECT_EQ(song["tracks"][1]["channel"]["channel"], 3); // port 7 is left alone
    mapTrackChannels(song, false);
    EXPECT_EQ(song["tracks"][0]["channel"]["channel"], 3);
    // A channel that is not a number ends in the type error of the JSON library instead of being
    // skipped. The value stays in place for the next step, so songSkeleton is also shown to copy a
    // track without looking at its channel.
    song["tracks"][0]["channel"]["channel"] = "x";
    EXPECT_THROW(mapTrackChannels(song, false), Json::type_error);

    // The skeleton is the song with an empty measure list in each track. It must be a separate
    // copy: the source still has its measure afterwards. A track list that is not an array is
    // refused.
    const Json skeleton = songSkeleton(song);
    EXPECT_EQ(skeleton["tracks"][0]["measures"], Json::array());
    EXPECT_EQ(song["tracks"][0]["measures"].size(), 1u);
    Json bad = song;
    bad["tracks"] = Json::object();
    EXPECT_EQ(thrownMessage([&] { songSkeleton(bad); }), "Invalid track list");
}

// Channel values are stored in steps of 8. 104 is exact (13 * 8), but 127 is cut to 15 and comes
// back as 120. The largest stored byte is 127, so 1016 is the last value that fits and 1024 is
// refused. A stored -1 reads as 0, not as -8.
TEST(CodecTrack, ChannelValueScaling)
{
    struct Case {
        int value;
        int stored; // -1000: refused
        int back;
    };
    for (const Case& c : {Case{104, 13, 104}, Case{127, 15, 120}, Case{0, 0, 0}, Case{1016, 127, 1016},
                          Case{1024, -1000, 0}, Case{-8, -1, 0}}) {
        // The stored byte is compared inside the lambda, so the check runs only if the conversion
        // returns. A refused value never gets there and is judged by its message; -1000 marks such
        // rows because no byte can hold it.
        const std::string msg = thrownMessage([&] { EXPECT_EQ(channelValueByte(c.value), c.stored) << c.value; });
        if (c.stored == -1000) {
            EXPECT_EQ(msg, "GP5 integer is outside the format range");
            continue;
        }
        EXPECT_EQ(channelByteValue(c.stored), c.back);
    }
}

// ---------------------------------------------------------------- chords and mix tables

TEST(CodecChord, PitchClasses)
{
    // Accidental 100 means that none was given: the index is wrapped into 0..11 and split, so 13
    // becomes 1, that is natural note 0 raised by 1, and 69 becomes 9. With a real accidental the
    // index is the natural note: 2 with -1 gives value 1. An empty intonation becomes flat for a
    // negative accidental and sharp in the other rows; a given one is kept.
    struct Case {
        int index, accidental;
        std::string intonation;
        int just, acc, value;
        std::string outIntonation;
    };
    for (const Case& c : {Case{13, 100, "", 0, 1, 1, "sharp"}, Case{-1, 100, "flat", 11, 0, 11, "flat"},
                          Case{2, -1, "", 2, -1, 1, "flat"}, Case{69, 100, "", 9, 0, 9, "sharp"}}) {
        const Json pc = pitchClass(c.index, c.accidental, c.intonation);
        EXPECT_EQ(pc["just"], c.just) << c.index;
        EXPECT_EQ(pc["accidental"], c.acc);
        EXPECT_EQ(pc["value"], c.value);
        EXPECT_EQ(pc["intonation"], c.outIntonation);
    }
}

// A chord as GP3 stores it in the new layout, where most numbers take 4 bytes and there are six
// frets, two barre slots and no fingerings. The barre frets, starts and ends are three separate
// lists, so the one used barre (fret 2, strings 1 to 3) is spread over the first entry of each
// list.
QByteArray gp3NewChord()
{
    QByteArray b = bytes({1, 1, 0, 0, 0});              // new format, sharp, reserved
    b += le32(2) + le32(1) + le32(0) + le32(2) + le32(0); // root D, type, extension, bass, tonality
    b += bytes({0}) + fixedText("D", 22);               // add, name
    b += le32(0) + le32(0) + le32(0) + le32(1);         // fifth, ninth, eleventh, first fret
    for (int f : {2, 3, 2, 0, -1, -1})
        b += le32(f);
    b += le32(1) + le32(2) + le32(0) + le32(1) + le32(0) + le32(3) + le32(0); // 1 barre, 2 slots per list
    b += bytes({1, 1, 1, 1, 1, 1, 1, 0});                                      // omissions, reserved
    return b;
}

// Each part reuses the result of an earlier one: the chord read from GP3 is written as GP5, and
// those bytes are then read for six strings, for four strings and with a changed first byte. A
// failure near the top can therefore cause the ones after it.
TEST(CodecChord, Gp3AndGp5Layouts)
{
    const Json track = guitarTrack();
    Json chord;
    readAll(gp3NewChord(), [&](GpStream& s) { s.chord(chord, 6); }, 3, false);
    EXPECT_EQ(chord["name"], "D");
    EXPECT_EQ(chord["strings"], Json::array({2, 3, 2, 0, -1, -1}));
    ASSERT_EQ(chord["barres"].size(), 1u);
    // The barre count of 1 decides how many entries are used. The second slot of each list is
    // consumed but yields no barre.
    EXPECT_EQ(chord["barres"][0]["fret"], 2);
    EXPECT_EQ(chord["barres"][0]["start"], 1);
    EXPECT_EQ(chord["barres"][0]["end"], 3);
    EXPECT_EQ(chord["fingerings"], Json::array()); // GP3 stores none
    EXPECT_EQ(chord["root"]["value"], 2);
    EXPECT_EQ(chord["root"]["intonation"], "sharp");

    // GP5: 7 frets, 5 barre slots per list, 7 fingerings, the show byte.
    Json copy = chord;
    const QByteArray b = written([&](GpStream& s) { s.chord(copy, 6); });
    // The terms follow the order of the fields: 5 leading bytes, root, type and extension in one
    // byte each, bass and tonality, add, name, the three alterations, first fret, seven frets,
    // barre count, 15 barre bytes, omissions, a reserved byte, fingerings and the show byte. They
    // add up to 107. The size is fixed, so a short chord is padded instead of cut.
    EXPECT_EQ(b.size(), 5 + 3 + 8 + 1 + 23 + 3 + 4 + 28 + 1 + 15 + 7 + 1 + 7 + 1);
    Json back;
    readAll(b, [&](GpStream& s) { s.chord(back, 6); });
    EXPECT_EQ(back["strings"], chord["strings"]);
    EXPECT_EQ(back["barres"], chord["barres"]);
    // The GP3 chord had no fingerings, so the writer filled all seven places with -2. After a GP5
    // save the list is therefore no longer empty.
    EXPECT_EQ(back["fingerings"].size(), 7u);
    EXPECT_EQ(back["fingerings"][0], (Json{{"$enum", "Fingering"}, {"value", -2}}));
    EXPECT_EQ(back["omissions"], Json::array({true, true, true, true, true, true, true}));

    // A four-string track keeps frets 0..3.
    Json four;
    // The string count limits what is kept, not what is read: all seven frets are consumed and the
    // last three dropped, otherwise the barres behind them would be read from the wrong place.
    readAll(b, [&](GpStream& s) { s.chord(four, 4); });
    EXPECT_EQ(four["strings"], Json::array({2, 3, 2, 0}));
    EXPECT_EQ(four["length"], 4);

    // Old layout: with first fret 0 only the name.
    Json old;
    // First fret 0 ends the old layout right after it. Reading frets anyway would take bytes of
    // the next record, so all six strings are filled in as -1, not played.
    readAll(bytes({0}) + textIB("Em") + le32(0), [&](GpStream& s) { s.chord(old, 6); }, 4, false);
    EXPECT_EQ(old["name"], "Em");
    EXPECT_EQ(old["strings"], Json::array({-1, -1, -1, -1, -1, -1}));

    // GP5 reads the new layout whatever the first byte says.
    QByteArray zeroByte = b;
    // The first byte is kept as newFormat but does not select the layout in GP5. Choosing the old
    // layout here would misread the whole record.
    zeroByte[0] = 0;
    Json gp5Zero;
    readAll(zeroByte, [&](GpStream& s) { s.chord(gp5Zero, 6); });
    EXPECT_EQ(gp5Zero["newFormat"], false);
    EXPECT_EQ(gp5Zero["name"], "D");
    EXPECT_EQ(gp5Zero["strings"], chord["strings"]);

    // An old-layout chord is written to GP5 in the new layout: byte 1, sharp,
    // root 12, the name, first fret 1 for 0, its frets, no barres, every
    // omission, fingerings -2, show 0. Values it holds are kept.
    for (const auto& [firstFret, frets, storedFret] :
         {std::tuple{0, Json::array({-1, -1, -1, -1, -1, -1}), 1}, std::tuple{3, Json::array({3, 5, 5, -1, -1, -1}), 3}}) {
        Json oldChord = defaultObject("Chord");
        oldChord["newFormat"] = false;
        oldChord["name"] = "Em";
        oldChord["firstFret"] = firstFret;
        oldChord["strings"] = frets;
        const QByteArray w = written([&](GpStream& s) { s.chord(oldChord, 6); });
        QByteArray expected = bytes({1, 1, 0, 0, 0, 12, 0, 0}) + le32(0) + le32(0) + bytes({0}) + fixedText("Em", 22) +
                              bytes({0, 0, 0}) + le32(storedFret);
        // The format has seven frets and the chord six, so the last place is filled with -1. A 0
        // there would mean an open string.
        for (int k = 0; k < 7; ++k)
            expected += le32(k < 6 ? frets[k].get<int>() : -1);
        // The 16 zeros are the barre count and its 15 slots, and 0xfe is -2 as a signed byte.
        expected += QByteArray(16, '\0') + bytes({1, 1, 1, 1, 1, 1, 1, 0}) + QByteArray(7, '\xfe') + bytes({0});
        EXPECT_EQ(hex(w), hex(expected)) << firstFret;
        EXPECT_EQ(oldChord["newFormat"], false); // the document keeps its chord
    }
    // The fillers for an old chord apply only to values it lacks. This one has a root and a show
    // flag, so byte 5 holds 7 instead of the filler 12, and the last byte, 106, holds 1 instead of
    // 0.
    Json keeps = defaultObject("Chord");
    keeps["newFormat"] = false;
    keeps["root"] = pitchClass(7, 0, "");
    keeps["show"] = true;
    const QByteArray kept = written([&](GpStream& s) { s.chord(keeps, 6); });
    EXPECT_EQ(kept.at(5), 7);
    EXPECT_EQ(kept.at(106), 1);

    // GP5 has five barre slots, so a sixth barre is an error on writing and is not silently
    // dropped.
    copy = chord;
    copy["barres"] = Json::array();
    for (int i = 0; i < 6; ++i)
        copy["barres"].push_back(chord["barres"][0]);
    EXPECT_EQ(thrownMessage([&] { written([&](GpStream& s) { s.chord(copy, 6); }); }), "Invalid chord barre count");
    QByteArray tooMany = gp3NewChord();
    // The sum is the offset of the barre count, 89: leading bytes, five numbers, add, name, four
    // numbers and six frets. GP3 has two slots per list, so a count of 3 would reach into the next
    // list.
    tooMany.replace(5 + 20 + 1 + 23 + 16 + 24, 4, le32(3));
    EXPECT_EQ(thrownMessage([&] { readAll(tooMany, [&](GpStream& s) { s.chord(old, 6); }, 3, false); }),
              "Invalid chord barre count");
}

// A change that touches only the tempo must leave everything else unchanged after reading: items
// that were not set come back as null, the wah as -1 and the RSE values as defaults. Taking such a
// field for a real value would change the sound at this beat.
TEST(CodecMixTable, TempoOnlyChangesPerVersion)
{
    Json change = defaultObject("MixTableChange");
    change["tempo"] = defaultObject("MixTableItem");
    change["tempo"]["value"] = 90;
    change["tempo"]["duration"] = 2;
    change["hideTempo"] = true;
    for (bool is510 : {true, false}) {
        Json copy = change;
        const QByteArray b = written([&](GpStream& s) { s.mixTableChange(copy); }, is510);
        Json back;
        readAll(b, [&](GpStream& s) { s.mixTableChange(back); }, 5, is510);
        EXPECT_EQ(back["tempo"]["value"], 90);
        EXPECT_EQ(back["tempo"]["duration"], 2);
        EXPECT_EQ(back["hideTempo"], is510); // GP5.00 stores no hide-tempo byte
        EXPECT_TRUE(back["volume"].is_null());
        EXPECT_TRUE(back["instrument"].is_null());
        EXPECT_EQ(back["wah"]["value"], -1);
        EXPECT_EQ(back["rse"], defaultObject("RSEInstrument"));
    }
    // A dropped instrument change also drops the RSE values read with it.
    Json rse = defaultObject("MixTableChange");
    // The change has an RSE instrument but no instrument item. The RSE values belong to an
    // instrument change, so without one they read back as the default, -1.
    rse["rse"]["instrument"] = 7;
    const QByteArray b = written([&](GpStream& s) { s.mixTableChange(rse); });
    Json back;
    readAll(b, [&](GpStream& s) { s.mixTableChange(back); });
    EXPECT_EQ(back["rse"]["instrument"], -1);
}

// Each item has its own duration and all-tracks mark, and these are stored apart from the values.
// The reverb is compared as a whole record to show that duration 3 and allTracks return to the
// item they came from.
TEST(CodecMixTable, ChangedValuesWithDurationsAndAllTracks)
{
    Json change = defaultObject("MixTableChange");
    change["instrument"] = Json{{"$type", "MixTableItem"}, {"value", 30}, {"duration", 0}, {"allTracks", false}};
    change["reverb"] = Json{{"$type", "MixTableItem"}, {"value", 64}, {"duration", 3}, {"allTracks", true}};
    change["wah"] = Json{{"$type", "WahEffect"}, {"value", 20}, {"display", true}};
    change["useRSE"] = true;
    Json copy = change;
    const QByteArray b = written([&](GpStream& s) { s.mixTableChange(copy); });
    Json back;
    readAll(b, [&](GpStream& s) { s.mixTableChange(back); });
    EXPECT_EQ(back["instrument"]["value"], 30);
    EXPECT_EQ(back["reverb"], change["reverb"]);
    EXPECT_EQ(back["wah"], change["wah"]);
    EXPECT_EQ(back["useRSE"], true);
    copy = change;
    // Item values are signed bytes, so 127 is the largest and 128 the first to be refused.
    copy["volume"] = Json{{"$type", "MixTableItem"}, {"value", 128}, {"duration", 0}, {"allTracks", false}};
    EXPECT_EQ(thrownMessage([&] { written([&](GpStream& s) { s.mixTableChange(copy); }); }),
              "GP5 integer is outside the format range");
}

// ---------------------------------------------------------------- beats

Json quarterBeat()
{
    // Status 1 is a normal beat. It is stored without the status flag 0x40 and without a status
    // byte, which keeps the duration at byte 1 for the tests that look there.
    Json b = defaultObject("Beat");
    b["status"]["value"] = 1;
    return b;
}

Json noteOn(int string, int fret)
{
    Json n = defaultObject("Note");
    n["string"] = string;
    n["value"] = fret;
    return n;
}

// The stored code is the power of two less 2: 1 gives -2, 4 gives 0 and 128 gives 5. A 3 lies
// between powers, takes the code of 2 and reads back as 2. Values below 1 have no power of two and
// 256 would need code 6, so all of these are refused.
TEST(CodecBeat, DurationsAndTuplets)
{
    const Json track = guitarTrack();
    struct Case {
        int value;
        int enters;
        int code;        // stored duration byte
        int backValue;   // 0: refused
        int backTimes;
        std::string error;
    };
    const std::vector<Case> cases = {
        {4, 1, 0, 4, 1, ""},       {128, 1, 5, 128, 1, ""},
        {1, 1, -2, 1, 1, ""},      {3, 1, -1, 2, 1, ""}, // not a power of two: the next lower one
        {8, 3, 1, 8, 2, ""},       {8, 13, 1, 8, 8, ""},
        {256, 1, 0, 0, 0, "Invalid note duration"},      {0, 1, 0, 0, 0, "Invalid note duration"},
        {-4, 1, 0, 0, 0, "Invalid note duration"},       {8, 4, 0, 0, 0, "Unsupported tuplet"},
    };
    for (const auto& c : cases) {
        Json b = quarterBeat();
        b["duration"]["value"] = c.value;
        b["duration"]["tuplet"]["enters"] = c.enters;
        // Only the first number of a tuplet is stored and the reader derives the second from it.
        // Writing equal numbers shows this: 3 comes back with 2 and 13 with 8, while 4 has no
        // known partner and is refused.
        b["duration"]["tuplet"]["times"] = c.enters; // {3, 3} comes back as {3, 2}
        QByteArray data;
        const std::string msg = thrownMessage([&] { data = written([&](GpStream& s) { s.beat(b, 0, 960, track); }); });
        if (!c.error.empty()) {
            EXPECT_EQ(msg, c.error) << c.value << "/" << c.enters;
            continue;
        }
        ASSERT_EQ(msg, "(no exception)") << c.value;
        EXPECT_EQ(static_cast<signed char>(data.at(1)), c.code) << c.value;
        Json back = defaultObject("Beat");
        readAll(data, [&](GpStream& s) { s.beat(back, 0, 960, track); });
        EXPECT_EQ(back["duration"]["value"], c.backValue);
        EXPECT_EQ(back["duration"]["tuplet"]["times"], c.backTimes);
        // The start is not stored in a beat; the reader takes it from the argument.
        EXPECT_EQ(back["start"], 960);
    }
    // Reading a duration code outside -2..5.
    Json back = defaultObject("Beat");
    EXPECT_EQ(thrownMessage([&] { readAll(bytes({0, 6, 0, 0, 0}), [&](GpStream& s) { s.beat(back, 0, 0, track); }); }),
              "Invalid note duration");
}

// The flags decide which parts follow, so each must match what is really written. An empty text
// still sets 0x04 and reads back as an empty text, not as null. Status 2 with text therefore gives
// 0x40 + 0x04 = 0x44.
TEST(CodecBeat, StatusTextAndFlags)
{
    const Json track = guitarTrack();
    struct Case {
        int status;
        bool text;
        int flags;
    };
    for (const Case& c : {Case{1, false, 0x00}, Case{0, false, 0x40}, Case{2, true, 0x44}}) {
        Json b = quarterBeat();
        b["status"]["value"] = c.status;
        if (c.text)
            b["text"] = "";
        const QByteArray data = written([&](GpStream& s) { s.beat(b, 0, 0, track); });
        EXPECT_EQ(static_cast<unsigned char>(data.at(0)), c.flags);
        Json back = defaultObject("Beat");
        readAll(data, [&](GpStream& s) { s.beat(back, 0, 0, track); });
        EXPECT_EQ(back["status"]["value"], c.status);
        EXPECT_EQ(back["text"], c.text ? Json("") : Json());
    }
    // A chord alone does not announce beat effects.
    Json withChord = quarterBeat();
    // The chord sits inside the effect record but has its own flag, 0x02. Setting the effects flag
    // 0x08 as well would announce effect bytes for a beat that has no effects.
    withChord["effect"]["chord"] = defaultObject("Chord");
    const QByteArray data = written([&](GpStream& s) { s.beat(withChord, 0, 0, track); });
    EXPECT_EQ(static_cast<unsigned char>(data.at(0)), 0x02);
}

// Notes carry no string number in the file. A mask byte names the strings, string s having bit 7 -
// s, so strings 1, 2 and 5 give 0x40, 0x20 and 0x04. The note records must follow in that order
// whatever their order in the beat, or their frets would land on other strings.
TEST(CodecBeat, NotesInStringOrderAndDisplay)
{
    const Json track = guitarTrack();
    Json b = quarterBeat();
    b["notes"] = Json::array({noteOn(5, 3), noteOn(2, 1), noteOn(1, 0)});
    b["display"]["beamDirection"]["value"] = 1;
    b["display"]["breakSecondary"] = 3;
    b["display"]["forceBracket"] = true;
    b["octave"]["value"] = 3;
    const QByteArray data = written([&](GpStream& s) { s.beat(b, 0, 0, track); });
    EXPECT_EQ(static_cast<unsigned char>(data.at(2)), 0x40 | 0x20 | 0x04);
    Json back = defaultObject("Beat");
    readAll(data, [&](GpStream& s) { s.beat(back, 0, 0, track); });
    ASSERT_EQ(back["notes"].size(), 3u);
    EXPECT_EQ(back["notes"][0]["string"], 1);
    EXPECT_EQ(back["notes"][2]["string"], 5);
    EXPECT_EQ(back["notes"][2]["value"], 3);
    EXPECT_EQ(back["display"], b["display"]);
    EXPECT_EQ(back["octave"]["value"], 3);

    Json bad = quarterBeat();
    // The track has six strings, so string 7 is refused before it can set a bit for a string that
    // does not exist.
    bad["notes"] = Json::array({noteOn(7, 0)});
    EXPECT_EQ(thrownMessage([&] { written([&](GpStream& s) { s.beat(bad, 0, 0, track); }); }), "Invalid note string");

    // Display bits 0x0002 and 0x0008 together read as beam direction 1.
    QByteArray raw = bytes({0, 0, 0}) + le16(0x000A);
    Json r = defaultObject("Beat");
    readAll(raw, [&](GpStream& s) { s.beat(r, 0, 0, track); });
    EXPECT_EQ(r["display"]["beamDirection"]["value"], 1);
}

// A stroke takes two bytes, one per direction, and the code goes into the byte of its direction.
// GP5 and GP4 assign the two bytes the other way round, so the same bytes read as direction 2 in
// GP5 and 1 in GP4.
TEST(CodecBeat, StrokesAndGp3Effects)
{
    const Json track = guitarTrack();
    Json e = defaultObject("BeatEffect");
    e["stroke"]["direction"]["value"] = 2;
    e["stroke"]["value"] = 16;
    Json tmpl;
    const QByteArray data = written([&](GpStream& s) { s.beatEffects(e, tmpl); });
    EXPECT_EQ(data, bytes({0x40, 0x00, 0, 4}));
    struct Case {
        int major;
        int direction;
    };
    for (const Case& c : {Case{5, 2}, Case{4, 1}}) {
        Json back = defaultObject("BeatEffect");
        readAll(data, [&](GpStream& s) { s.beatEffects(back, tmpl); }, c.major, false);
        EXPECT_EQ(back["stroke"]["direction"]["value"], c.direction);
        EXPECT_EQ(back["stroke"]["value"], 16);
    }
    // Stroke codes rise as the value falls: 16 is code 4 and 2 is code 7. The reader takes 7 as 4,
    // so this value does not survive a round trip.
    e["stroke"]["value"] = 2; // code 7 reads back as 4
    Json back = defaultObject("BeatEffect");
    readAll(written([&](GpStream& s) { s.beatEffects(e, tmpl); }), [&](GpStream& s) { s.beatEffects(back, tmpl); });
    EXPECT_EQ(back["stroke"]["value"], 4);
    e["stroke"]["value"] = -4;
    EXPECT_EQ(thrownMessage([&] { written([&](GpStream& s) { s.beatEffects(e, tmpl); }); }),
              "GP5 integer is outside the format range");
    // The direction alone sets the stroke flag, so both stroke bytes are written even though they
    // are 0.
    e["stroke"]["value"] = 0; // code 0
    EXPECT_EQ(written([&](GpStream& s) { s.beatEffects(e, tmpl); }), bytes({0x40, 0, 0, 0}));

    // GP3: slap byte 0 with a dip of 100 gives a tremolo bar; slap 2 keeps none.
    Json gp3 = defaultObject("BeatEffect");
    Json t3;
    // GP3 shares one flag, 0x20, between slap and tremolo bar: a slap byte of 0 means the number
    // after it is a dip. The dip of 100 becomes three points, with -4 (100 / 25, downwards) in the
    // middle.
    readAll(bytes({0x20, 0}) + le32(100), [&](GpStream& s) { s.beatEffects(gp3, t3); }, 3, false);
    const Json& points = gp3["tremoloBar"]["points"];
    ASSERT_EQ(points.size(), 3u);
    const int expected[3][2] = {{0, 0}, {6, -4}, {12, 0}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(points[i]["position"], expected[i][0]);
        EXPECT_EQ(points[i]["value"], expected[i][1]);
    }
    EXPECT_EQ(gp3["tremoloBar"]["value"], 100);
    Json slap = defaultObject("BeatEffect");
    // The dip number is present after a slap too. It is consumed but ignored, and skipping the
    // read would leave four bytes for the next field.
    readAll(bytes({0x20, 2}) + le32(100), [&](GpStream& s) { s.beatEffects(slap, t3); }, 3, false);
    EXPECT_TRUE(slap["tremoloBar"].is_null());
    EXPECT_EQ(slap["slapEffect"]["value"], 2);

    // GP3: both harmonic bits give every note an artificial harmonic.
    Json h = defaultObject("Beat");
    // The bytes are flags 0x08, duration, beat effects 0x0C (harmonic bits 0x04 and 0x08), string
    // mask 0x40 and one note with flags 0x20. The note announces no effects of its own, so its
    // harmonic can come only from the beat.
    readAll(bytes({0x08, 0, 0x0C, 0x40, 0x20, 0, 5}), [&](GpStream& s) { s.beat(h, 0, 0, track); }, 3, false);
    ASSERT_EQ(h["notes"].size(), 1u);
    EXPECT_EQ(h["notes"][0]["effect"]["harmonic"], defaultObject("ArtificialHarmonic"));
}

// ---------------------------------------------------------------- notes

TEST(CodecNote, VelocityTiesAndFrets)
{
    // Velocities are stored as steps of 16: code c reads back as 16 * c - 1, so 6 gives 95, 8
    // gives 127 and 0 gives -1. The default 95 is left out altogether. 100 is not the default, so
    // it gets a byte, but its code is also 6 and it comes back as 95.
    const Json track = guitarTrack();
    struct Case {
        int velocity;
        int dynamic; // stored byte, or -1000 when no dynamic byte
        int back;
    };
    for (const Case& c : {Case{95, -1000, 95}, Case{100, 6, 95}, Case{0, 0, -1}, Case{127, 8, 127}}) {
        Json n = noteOn(1, 3);
        n["velocity"] = c.velocity;
        GpStream w = writerOf();
        w.note(n, 1, 0, 1, track);
        const bool hasDynamic = w.buffer.at(0) & 0x10;
        EXPECT_EQ(hasDynamic, c.dynamic != -1000) << c.velocity;
        if (hasDynamic) {
            EXPECT_EQ(w.buffer.at(2), c.dynamic);
        }
        Json back = defaultObject("Note");
        readAll(w.buffer, [&](GpStream& s) { s.note(back, 1, 0, 1, track); });
        EXPECT_EQ(back["velocity"], c.back);
    }

    // A tied note is written with its fret and reads the previous fret of its string and voice.
    Json tie = noteOn(2, 7);
    tie["type"]["value"] = 2;
    GpStream w = writerOf();
    w.note(tie, 2, 0, 1, track);
    EXPECT_EQ(w.buffer.at(2), 7);
    // The same note is read twice from one stream, so the two results differ only because of the
    // fret tables set in between.
    GpStream r = readerOf(w.buffer + w.buffer);
    r.lastFrets[0][2] = 9;
    Json a = defaultObject("Note");
    Json b = defaultObject("Note");
    r.note(a, 2, 0, 1, track);
    EXPECT_EQ(a["value"], 9);
    EXPECT_EQ(a["type"]["value"], 2);
    // Both tables are cleared, because the first read may have left fret 9 in either of them and a
    // tie takes its fret from notes remembered there.
    r.lastFrets[0][2] = r.barFrets[0][2] = -1; // no note before on this string: a tie at its stored fret
    r.note(b, 2, 0, 1, track);
    EXPECT_EQ(b["value"], 7);
    EXPECT_EQ(b["type"]["value"], 2);

    // Fret byte 120: GP5 keeps 0..99 only, GP3/GP4 clamp.
    for (auto [major, fret] : {std::pair{5, 0}, std::pair{4, 99}}) {
        // GP5 notes have one more byte after the fret, which the older versions lack. Without it
        // the read would run past the data.
        Json n = defaultObject("Note");
        readAll(bytes({0x20, 1, 120}) + (major == 5 ? bytes({0}) : QByteArray()),
                [&](GpStream& s) { s.note(n, 1, 0, 1, track); }, major, false);
        EXPECT_EQ(n["value"], fret) << major;
    }
}

// A GP4 tie whose previous beat holds notes on other strings only continues
// the last note on its string earlier in the bar; after a rest, or with no
// such note, it stays a tie at its stored fret, sounding nothing new.
TEST(CodecNote, Gp4TiesReachBackInTheirBar)
{
    // All beats of a case go through one stream, since the frets a tie can reach are remembered
    // there between beats. The stored fret of the tie is 0, so a 5 can come only from the earlier
    // note and a 0 shows that none was taken.
    const Json track = guitarTrack();
    // GP4 beats: flags, duration (quarter), string mask, notes (flags, type, fret).
    const QByteArray five = bytes({0, 0, 0x20, 0x20, 1, 5});  // string 2, fret 5
    const QByteArray other = bytes({0, 0, 0x10, 0x20, 1, 7}); // string 3, fret 7
    const QByteArray rest = bytes({0x40, 2, 0, 0});
    const QByteArray tie = bytes({0, 0, 0x20, 0x20, 2, 0}); // string 2, tied, stored fret 0
    struct Case {
        const char* name;
        std::vector<QByteArray> before;
        int fret;
    };
    // A beat on another string does not break the tie, however many there are, but a rest does,
    // even with a matching note before it.
    const Case cases[] = {
        {"the beat before", {five}, 5},
        {"the beat before on another string", {five, other}, 5},
        {"two beats on other strings", {five, other, other}, 5},
        {"a rest between", {five, rest}, 0},
        {"nothing before", {other}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray data;
        for (const QByteArray& b : c.before)
            data += b;
        data += tie;
        std::vector<Json> beats(c.before.size() + 1, defaultObject("Beat"));
        readAll(data, [&](GpStream& s) {
            for (std::size_t k = 0; k < beats.size(); ++k)
                s.beat(beats[k], 0, int(960 * (k + 1)), track);
        }, 4, false);
        const Json& n = beats.back()["notes"].at(0);
        EXPECT_EQ(n["string"], 2);
        EXPECT_EQ(n["type"]["value"], 2);
        EXPECT_EQ(n["value"], c.fret);
    }
}

// A duration percent this close to 1 counts as 1 and is left out, so 1.0005 would read back as 1.
// A value such as 0.5 adds eight bytes of floating point between the fret and the accidental byte.
TEST(CodecNote, DurationPercentAccidentalAndFlags)
{
    const Json track = guitarTrack();
    Json n = noteOn(1, 0);
    n["durationPercent"] = 1.0005;
    n["effect"]["ghostNote"] = true;
    GpStream w = writerOf();
    w.note(n, 1, 0, 1, track);
    // flags: ghost, effects follow, type and fret; no duration percent; accidental byte; two effect bytes
    EXPECT_EQ(w.buffer, bytes({0x2C, 0, 0, 0, 0, 0}));
    n["durationPercent"] = 0.5;
    n["swapAccidentals"] = true;
    n["effect"]["ghostNote"] = false;
    GpStream w2 = writerOf();
    w2.note(n, 1, 0, 1, track);
    // The 3 bytes are flags, type and fret, then come the 8 of the percent and 1 for the
    // accidental. With the ghost mark off, no effects follow, which makes the accidental byte the
    // last one, at index 11.
    EXPECT_EQ(w2.buffer.size(), 3 + 8 + 1);
    EXPECT_EQ(w2.buffer.at(11), 0x02);
    Json back = defaultObject("Note");
    readAll(w2.buffer, [&](GpStream& s) { s.note(back, 1, 0, 1, track); });
    EXPECT_EQ(back, n);

    QByteArray inf = w2.buffer;
    const double infinity = HUGE_VAL;
    // The percent starts at byte 3. JSON has no way to write infinity, and any duration worked out
    // from it would be meaningless, so the reader stops with an error.
    inf.replace(3, 8, QByteArray(reinterpret_cast<const char*>(&infinity), 8));
    Json bad = defaultObject("Note");
    EXPECT_EQ(thrownMessage([&] { readAll(inf, [&](GpStream& s) { s.note(bad, 1, 0, 1, track); }); }),
              "Invalid floating point value");
}

// Many effects are set on one note because each is stored behind its own flag bit: a wrong bit or
// a wrong order shifts all the data after it. Comparing the whole note then catches it in
// whichever field it shows up.
TEST(CodecNote, EffectsRoundTrip)
{
    const Json track = guitarTrack();
    Json n = noteOn(3, 5);
    // e refers into n, so each change below is a change to the note that gets written.
    Json& e = n["effect"];
    e["hammer"] = true;
    e["letRing"] = true;
    e["staccato"] = true;
    e["palmMute"] = true;
    e["vibrato"] = true;
    e["leftHandFinger"]["value"] = 2;
    e["bend"] = defaultObject("BendEffect");
    e["bend"]["value"] = 50;
    for (auto [pos, val] : {std::pair{0, 0}, std::pair{6, 4}, std::pair{12, 0}}) {
        Json p = defaultObject("BendPoint");
        p["position"] = pos;
        p["value"] = val;
        e["bend"]["points"].push_back(p);
    }
    e["grace"] = defaultObject("GraceEffect");
    e["grace"]["fret"] = 3;
    e["grace"]["isOnBeat"] = true;
    e["tremoloPicking"] = defaultObject("TremoloPickingEffect");
    e["tremoloPicking"]["duration"]["value"] = 16;
    e["trill"] = defaultObject("TrillEffect");
    e["trill"]["fret"] = 7;
    e["trill"]["duration"]["value"] = 32;
    e["harmonic"] = defaultObject("ArtificialHarmonic");
    e["harmonic"]["pitch"] = pitchClass(4, 0, "");
    e["harmonic"]["octave"] = Json{{"$enum", "Octave"}, {"value", 1}};
    e["slides"] = Json::array({slide(2), slide(7), slide(-1)});
    Json copy = n;
    GpStream w = writerOf();
    w.note(copy, 3, 0, 1, track);
    Json back = defaultObject("Note");
    readAll(w.buffer, [&](GpStream& s) { s.note(back, 3, 0, 1, track); });
    Json expected = n;
    // Slides are stored as bits, and 7 has none. It is dropped without an error, while the slides
    // around it are kept.
    expected["effect"]["slides"] = Json::array({slide(2), slide(-1)}); // 7 has no bit
    EXPECT_EQ(back, expected);
    EXPECT_EQ(back["effect"]["grace"]["duration"], 32);
}

// The duration code is a shift: 128 >> 3 = 16, 128 >> 2 = 32 and 128 >> 1 = 64. Before GP5 a dead
// grace note is marked by fret byte 0xFF, which reads as fret -1; GP5 has a flag for it. The
// on-beat mark exists only in the GP5 flag byte, so older files read as not on the beat.
TEST(CodecNote, GraceNoteFieldsPerVersion)
{
    const Json track = guitarTrack();
    // fret, dynamic, transition, duration code in every version; GP5 adds a
    // flag byte (on beat, dead) after them.
    struct Case {
        int major;
        QByteArray grace;
        int fret;
        int transition;
        int duration;
        bool dead;
    };
    for (const Case& c : {Case{3, bytes({5, 6, 1, 3}), 5, 1, 16, false}, Case{4, bytes({0, 6, 0, 2}), 0, 0, 32, false},
                          Case{4, bytes({0xFF, 6, 2, 1}), -1, 2, 64, true},
                          Case{5, bytes({5, 6, 1, 3, 0x02}), 5, 1, 16, false}}) {
        // GP3 has one byte of note effect flags and the later versions two. 0x10 in the first byte
        // announces the grace note in all of them.
        const QByteArray effects = c.major == 3 ? bytes({0x10}) : bytes({0x10, 0});
        const QByteArray data = bytes({0x28, 1, 2}) + (c.major == 5 ? bytes({0}) : QByteArray()) + effects + c.grace;
        Json n = defaultObject("Note");
        readAll(data, [&](GpStream& s) { s.note(n, 1, 0, 1, track); }, c.major, false);
        const Json& g = n["effect"]["grace"];
        EXPECT_EQ(g["fret"], c.fret) << c.major;
        EXPECT_EQ(g["velocity"], 95) << c.major;
        EXPECT_EQ(g["transition"]["value"], c.transition) << c.major;
        EXPECT_EQ(g["duration"], c.duration) << c.major;
        EXPECT_EQ(g["isDead"], c.dead) << c.major;
        EXPECT_EQ(g["isOnBeat"], c.major == 5) << c.major;
    }
}

TEST(CodecNote, BendsAndHarmonicsPerVersion)
{
    // Bend coordinates: position x 5, value x 25, rounded back.
    Json bend;
    // Stored coordinates are finer than those in the document and are rounded to the nearest step:
    // position 7 / 5 = 1.4 becomes 1 and value 40 / 25 = 1.6 becomes 2. The vibrato byte counts as
    // set for any number but 0 shown here, such as 3.
    readAll(bytes({1}) + le32(0) + le32(1) + le32(7) + le32(40) + bytes({3}), [&](GpStream& s) { s.bend(bend); });
    EXPECT_EQ(bend["points"][0]["position"], 1);
    EXPECT_EQ(bend["points"][0]["value"], 2);
    EXPECT_EQ(bend["points"][0]["vibrato"], true);
    Json empty;
    // A bend without points becomes null, the same as no bend at all, so later code need not
    // handle an empty point list.
    readAll(bytes({1}) + le32(0) + le32(0), [&](GpStream& s) { s.bend(empty); });
    EXPECT_TRUE(empty.is_null());
    Json many;
    // The data ends right after the count, yet the error is about the count. It is checked before
    // any point is read, so a damaged file cannot ask for a huge list.
    EXPECT_EQ(thrownMessage([&] { readAll(bytes({1}) + le32(0) + le32(4097), [&](GpStream& s) { s.bend(many); }); }),
              "Guitar Pro count exceeds limit");

    // GP3/GP4 artificial harmonics on an open string of 64 with fret 5
    // (sounding 69): type 15 sounds two octaves up, 17 an octave and a
    // fifth, 22 an octave.
    const Json track = guitarTrack();
    // The old types store no pitch, so it is worked out from the sounding note: 64 + 5 = 69, and
    // for type 17 a fifth more, 69 + 7 = 76, with the octave kept apart. This needs the tuning of
    // the string, which is why a note is read together with its track.
    for (auto [type, pitch, octave] : {std::tuple{15, 69, 2}, std::tuple{17, 76, 1}, std::tuple{22, 69, 1}}) {
        Json n = defaultObject("Note");
        readAll(bytes({0x28, 0, 5, 0, 0x10, type}), [&](GpStream& s) { s.note(n, 1, 0, 1, track); }, 4, false);
        const Json& h = n["effect"]["harmonic"];
        EXPECT_EQ(h["$type"], "ArtificialHarmonic") << type;
        EXPECT_EQ(h["pitch"], pitchClass(pitch, 100, "")) << type;
        EXPECT_EQ(h["octave"]["value"], octave) << type;
    }
    // GP4 tapped harmonic: the fret is the note's + 12.
    Json tapped = defaultObject("Note");
    readAll(bytes({0x28, 0, 5, 0, 0x10, 3}), [&](GpStream& s) { s.note(tapped, 1, 0, 1, track); }, 4, false);
    EXPECT_EQ(tapped["effect"]["harmonic"]["fret"], 17);
    // Types per version.
    for (auto [major, type, ok] : {std::tuple{5, 17, false}, std::tuple{5, 6, false}, std::tuple{4, 22, true},
                                   std::tuple{4, 16, false}}) {
        // The same number can be valid in one version and not in another: 17 is an artificial
        // harmonic in GP4 but refused in GP5.
        Json h2;
        GpStream s = readerOf(bytes({type}), major, false);
        const std::string msg = thrownMessage([&] { s.harmonic(h2, 60); });
        EXPECT_EQ(msg, ok ? "(no exception)" : "Invalid harmonic type") << major << " " << type;
    }
    // The default record has neither pitch nor octave, and GP5 stores both. The writer refuses the
    // harmonic instead of making up values, so code that creates one must fill them in.
    Json art = defaultObject("ArtificialHarmonic");
    EXPECT_EQ(thrownMessage([&] { written([&](GpStream& s) { s.harmonic(art, 0); }); }),
              "Artificial harmonic requires pitch and octave");
}

// Codes are derived from durations, and 0 or a negative number has no code. Each effect also has
// its own range: a grace note allows nothing as short as 256, tremolo picking refuses 4 and a
// trill refuses 8, although both are ordinary note lengths.
TEST(CodecNote, CodesFromPositiveValuesOnly)
{
    const Json track = guitarTrack();
    struct Case {
        const char* what;
        std::function<void(Json&)> set;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"grace 0", [](Json& e) { e["grace"] = defaultObject("GraceEffect"); e["grace"]["duration"] = 0; },
         "Invalid grace duration"},
        {"grace -8", [](Json& e) { e["grace"] = defaultObject("GraceEffect"); e["grace"]["duration"] = -8; },
         "Invalid grace duration"},
        {"grace 256", [](Json& e) { e["grace"] = defaultObject("GraceEffect"); e["grace"]["duration"] = 256; },
         "Invalid grace duration"},
        {"tremolo 0",
         [](Json& e) {
             e["tremoloPicking"] = defaultObject("TremoloPickingEffect");
             e["tremoloPicking"]["duration"]["value"] = 0;
         },
         "Invalid tremolo picking"},
        {"tremolo 4",
         [](Json& e) {
             e["tremoloPicking"] = defaultObject("TremoloPickingEffect");
             e["tremoloPicking"]["duration"]["value"] = 4;
         },
         "Invalid tremolo picking"},
        {"trill -1",
         [](Json& e) {
             e["trill"] = defaultObject("TrillEffect");
             e["trill"]["duration"]["value"] = -1;
         },
         "Invalid trill period"},
        {"trill 8",
         [](Json& e) {
             e["trill"] = defaultObject("TrillEffect");
             e["trill"]["duration"]["value"] = 8;
         },
         "Invalid trill period"},
        {"grace dead", [](Json& e) { e["grace"] = defaultObject("GraceEffect"); e["grace"]["fret"] = -1; },
         "GP5 integer is outside the format range"},
    };
    for (const auto& c : cases) {
        Json n = noteOn(1, 0);
        c.set(n["effect"]);
        EXPECT_EQ(thrownMessage([&] { written([&](GpStream& s) { s.note(n, 1, 0, 1, track); }); }), c.error) << c.what;
    }
    // Reading codes outside their ranges.
    struct ReadCase {
        QByteArray effects;
        std::string error;
    };
    // The grace code 8 would shift 128 down to 0, which is no duration. Tremolo code 4 and trill
    // code 0 lie just outside their ranges. A reader that let them through would produce notes
    // that the writer then refuses.
    for (const ReadCase& c : {ReadCase{bytes({0x10, 0, 0, 0, 0, 8, 0}), "Invalid grace duration"},
                              ReadCase{bytes({0, 0x04, 4}), "Invalid tremolo picking"},
                              ReadCase{bytes({0, 0x20, 0, 0}), "Invalid trill period"}}) {
        Json n = defaultObject("Note");
        EXPECT_EQ(thrownMessage([&] { readAll(bytes({0x28, 0, 0, 0}) + c.effects, [&](GpStream& s) { s.note(n, 1, 0, 1, track); }); }),
                  c.error);
    }
}

} // namespace

namespace {

// The beat is put in the second voice to show that the order is not applied to the first voice
// alone. Each note has its own fret, which identifies it after sorting: frets 2 and 3 on string 1
// keep their order, and fret 1 on string 3 moves to the end. An unstable sort could swap the first
// two.
TEST(CodecCanonicalOrder, NotesByStringSlidesByValueStably)
{
    Json bar = defaultObject("Measure");
    Json beat = quarterBeat();
    Json a = noteOn(3, 1);
    Json b = noteOn(1, 2);
    Json c = noteOn(1, 3); // same string as b: keeps its place after b
    c["effect"]["slides"] = Json::array({slide(4), slide(-2), slide(1)});
    beat["notes"] = Json::array({a, b, c});
    bar["voices"][1]["beats"].push_back(beat);
    canonicalOrder(bar);
    const Json& notes = bar["voices"][1]["beats"][0]["notes"];
    EXPECT_EQ(notes[0]["value"], 2);
    EXPECT_EQ(notes[1]["value"], 3);
    EXPECT_EQ(notes[2]["value"], 1);
    EXPECT_EQ(notes[1]["effect"]["slides"], Json::array({slide(-2), slide(1), slide(4)}));
}

} // namespace
