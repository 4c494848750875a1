// Integers, reserved bytes, texts and field codecs of the codec stream.

#include "codec_fixtures.h"

#include "gp/codec_util.h"
#include "model/defaults.h"

#include <algorithm>
#include <array>
#include <vector>

using namespace tavlo;
using namespace tavlo::gp;
using namespace tavlo::gp::test;

namespace {

// Runs GpStream and the record helpers on small literal inputs and compares values, positions,
// bytes and exact error texts. The fixtures set up each case: readerOf gives a stream over given
// bytes, writerOf one whose buffer collects output, and thrownMessage turns an exception into its
// text, or "(no exception)" when none came. One GpStream method serves both directions, so a
// reading test passes a dummy value and a writing test looks at the buffer. The field tests go
// through Json records, which the codec changes in place.
struct ReadCase {
    QByteArray data;
    int width;
    bool isSigned;
    int expected;
};

TEST(CodecIntegers, ReadsLittleEndianWithSignExtension)
{
    // The low byte comes first: 00 80 is 0x80 * 256 = 32768, and as a signed two-byte value 32768
    // - 65536 = -32768.
    const std::vector<ReadCase> cases = {
        {bytes({0xFF}), 1, true, -1},
        {bytes({0xFF}), 1, false, 255},
        {bytes({0x7F}), 1, true, 127},
        {bytes({0x00, 0x80}), 2, true, -32768},
        {bytes({0x00, 0x80}), 2, false, 32768},
        {bytes({0x34, 0x12}), 2, true, 0x1234},
        {bytes({0x78, 0x56, 0x34, 0x12}), 4, true, 0x12345678},
        {bytes({0xFF, 0xFF, 0xFF, 0xFF}), 4, true, -1},
        {bytes({0xFF, 0xFF, 0xFF, 0xFF}), 4, false, -1}, // the 32-bit pattern
    };
    for (const auto& c : cases) {
        GpStream s = readerOf(c.data);
        // The 0 is only a placeholder; when reading, the result comes from the bytes.
        EXPECT_EQ(s.integer(0, c.width, c.isSigned), c.expected) << hex(c.data).constData();
        EXPECT_EQ(s.position, c.width);
    }
}

TEST(CodecIntegers, WritesOnlyValuesOfTheStoredType)
{
    struct Case {
        int value;
        int width;
        bool isSigned;
        bool fits;
    };
    // Pairs sit on both sides of a limit, such as 127 and 128. Reading FF FF FF FF as unsigned
    // gives -1, yet writing -1 as unsigned is refused, so that pattern does not make the round
    // trip.
    const std::vector<Case> cases = {
        {127, 1, true, true},      {-128, 1, true, true},      {128, 1, true, false},  {-129, 1, true, false},
        {255, 1, false, true},     {256, 1, false, false},     {-1, 1, false, false},  {32767, 2, true, true},
        {-32769, 2, true, false},  {65535, 2, false, true},    {65536, 2, false, false}, {-1, 4, false, false},
        {2147483647, 4, false, true}, {-2147483647 - 1, 4, true, true},
    };
    for (const auto& c : cases) {
        GpStream s = writerOf();
        const std::string msg = thrownMessage([&] { s.integer(c.value, c.width, c.isSigned); });
        if (c.fits) {
            EXPECT_EQ(msg, "(no exception)") << c.value;
            // Stops here on a wrong size, since the read back needs exactly these bytes.
            ASSERT_EQ(s.buffer.size(), c.width);
            GpStream back = readerOf(s.buffer);
            EXPECT_EQ(back.integer(0, c.width, c.isSigned), c.value);
        } else {
            EXPECT_EQ(msg, "GP5 integer is outside the format range") << c.value << " w" << c.width;
            // The range check must come before the append, so that a refused value leaves no
            // partial bytes.
            EXPECT_TRUE(s.buffer.isEmpty());
        }
    }
    GpStream s = writerOf();
    // The value 1 fits any width, so the error can only come from the width 3.
    EXPECT_EQ(thrownMessage([&] { s.integer(1, 3, true); }), "Invalid integer width");
}

TEST(CodecIntegers, TruncationNamesTheOffsetWhereTheValueStarts)
{
    for (int width : {1, 2, 4}) {
        // Two leading bytes put the value at offset 2, away from both the start and the end of the
        // data.
        QByteArray data(2 + width, '\x01');
        GpStream s = readerOf(data);
        s.position = 2;
        EXPECT_NO_THROW(s.integer(0, width, true)); // ends exactly at the end
        // One byte short: with width 4 there are 5 bytes and the value needs 6. The message must
        // name 2, where the value starts, and not 5, where the data ends.
        GpStream shorter = readerOf(data.left(data.size() - 1));
        shorter.position = 2;
        EXPECT_EQ(thrownMessage([&] { shorter.integer(0, width, true); }), "Truncated Guitar Pro file at byte 2");
    }
    GpStream empty = readerOf(QByteArray());
    EXPECT_EQ(thrownMessage([&] { empty.integer(0, 1, false); }), "Truncated Guitar Pro file at byte 0");
}

TEST(CodecReserved, SkipsWritesAndChecksItsCount)
{
    GpStream r = readerOf(bytes({1, 2, 3}));
    r.reserved(3);
    EXPECT_EQ(r.position, 3);
    // The three bytes are used up, so even one more is too many.
    EXPECT_EQ(thrownMessage([&] { r.reserved(1); }), "Truncated reserved data");
    // The stream is at its end here as well, so this message shows that the count is checked
    // before the remaining data.
    EXPECT_EQ(thrownMessage([&] { r.reserved(-1); }), "Invalid reserved length");
    GpStream w = writerOf();
    w.reserved(4);
    EXPECT_EQ(w.buffer, QByteArray(4, '\0'));
    // 134217729 is 2^27 + 1; it must fail as a length and not be tried as a write.
    EXPECT_EQ(thrownMessage([&] { w.reserved(134217729); }), "Invalid reserved length");
}

TEST(CodecText, ReadsTheThreeLayouts)
{
    struct Case {
        QByteArray data;
        TextLayout layout;
        int width;
        std::string expected; // or the error message
        // Bytes consumed on success, counting length prefixes and padding; a negative value
        // selects the error check.
        qint64 advance;       // -1: fails
    };
    // In IntAndByte the leading integer counts the length byte too, so 1 is an empty text and 0 is
    // invalid. With 3 and n = 3 the field has only 2 bytes, hence the packed error; with 5 and n =
    // 2 the field needs 4 bytes but 2 are there, hence the truncation. FixedField always advances
    // 1 + width, here 6. A zero byte inside an IntLength text is kept.
    const std::vector<Case> cases = {
        // c = 11, n = 3: three characters, then the rest of the 10-byte field
        {le32(11) + bytes({3}) + QByteArray("abcdefghij"), TextLayout::IntAndByte, 0, "abc", 15},
        {le32(1) + bytes({0}), TextLayout::IntAndByte, 0, "", 5},
        {le32(0) + bytes({0}), TextLayout::IntAndByte, 0, "Invalid score string length", -1},
        {le32(1048578) + bytes({0}), TextLayout::IntAndByte, 0, "Invalid score string length", -1},
        {le32(3) + bytes({3}) + QByteArray("ab"), TextLayout::IntAndByte, 0, "Invalid packed string length", -1},
        {le32(5) + bytes({2}) + QByteArray("ab"), TextLayout::IntAndByte, 0, "Truncated score string", -1},
        {bytes({2}) + QByteArray("hi\0\0\0", 5), TextLayout::FixedField, 5, "hi", 6},
        {bytes({6}) + QByteArray(5, 'x'), TextLayout::FixedField, 5, "Invalid packed string length", -1},
        {bytes({2}) + QByteArray("hi"), TextLayout::FixedField, 5, "Truncated score string", -1},
        {le32(3) + QByteArray("xyz"), TextLayout::IntLength, 0, "xyz", 7},
        {le32(-1), TextLayout::IntLength, 0, "Invalid score string length", -1},
        {le32(2) + bytes({0x61, 0x00}), TextLayout::IntLength, 0, std::string("a\0", 2), 6},
        {le32(1) + bytes({0xE9}), TextLayout::IntLength, 0, "\xC3\xA9", 5},
    };
    for (const auto& c : cases) {
        GpStream s = readerOf(c.data);
        std::string got;
        // The text argument must not leak into the result when reading, which "ignored" would
        // reveal.
        const std::string msg = thrownMessage([&] { got = s.text("ignored", c.layout, c.width); });
        if (c.advance < 0) {
            EXPECT_EQ(msg, c.expected) << hex(c.data).constData();
        } else {
            EXPECT_EQ(msg, "(no exception)") << hex(c.data).constData();
            EXPECT_EQ(got, c.expected);
            EXPECT_EQ(s.position, c.advance);
        }
    }
}

TEST(CodecText, WritesTheThreeLayoutsWithTheirLimits)
{
    // Returns the error text and, on request, the buffer, which is copied even after a failure. On
    // success text() must also hand back the text it was given.
    auto write = [](const std::string& t, TextLayout layout, int width, QByteArray* out) {
        GpStream s = writerOf();
        const std::string msg = thrownMessage([&] { EXPECT_EQ(s.text(t, layout, width), t); });
        if (out)
            *out = s.buffer;
        return msg;
    };
    QByteArray out;
    // The longest text whose length fits the count byte: the integer is 255 + 1 = 256 and the
    // total 4 + 1 + 255 = 260 bytes.
    EXPECT_EQ(write(std::string(255, 'a'), TextLayout::IntAndByte, 0, &out), "(no exception)");
    EXPECT_EQ(out.left(5), le32(256) + bytes({255}));
    EXPECT_EQ(out.size(), 260);
    EXPECT_EQ(write(std::string(256, 'a'), TextLayout::IntAndByte, 0, &out), "GP5 string would be truncated");
    EXPECT_EQ(write(std::string(40, 'a'), TextLayout::FixedField, 40, &out), "(no exception)");
    EXPECT_EQ(out.size(), 41);
    // The field keeps its width: one count byte, two characters and three zero bytes of padding.
    EXPECT_EQ(write("ab", TextLayout::FixedField, 5, &out), "(no exception)");
    EXPECT_EQ(out, bytes({2, 'a', 'b', 0, 0, 0}));
    EXPECT_EQ(write(std::string(41, 'a'), TextLayout::FixedField, 40, &out), "GP5 string would be truncated");
    EXPECT_EQ(write("xyz", TextLayout::IntLength, 0, &out), "(no exception)");
    EXPECT_EQ(out, le32(3) + QByteArray("xyz"));
    // The limit is 1048576 bytes inclusive, so one more fails and the exact limit passes.
    EXPECT_EQ(write(std::string(1048577, 'a'), TextLayout::IntLength, 0, &out), "Score string exceeds limit");
    EXPECT_EQ(write(std::string(1048576, 'a'), TextLayout::IntLength, 0, &out), "(no exception)");
}

TEST(CodecText, Windows1252BothWays)
{
    // The 27 assigned bytes of 0x80..0x9F and their characters.
    const std::vector<std::pair<int, char32_t>> assigned = {
        {0x80, 0x20AC}, {0x82, 0x201A}, {0x83, 0x0192}, {0x84, 0x201E}, {0x85, 0x2026}, {0x86, 0x2020},
        {0x87, 0x2021}, {0x88, 0x02C6}, {0x89, 0x2030}, {0x8A, 0x0160}, {0x8B, 0x2039}, {0x8C, 0x0152},
        {0x8E, 0x017D}, {0x91, 0x2018}, {0x92, 0x2019}, {0x93, 0x201C}, {0x94, 0x201D}, {0x95, 0x2022},
        {0x96, 0x2013}, {0x97, 0x2014}, {0x98, 0x02DC}, {0x99, 0x2122}, {0x9A, 0x0161}, {0x9B, 0x203A},
        {0x9C, 0x0153}, {0x9E, 0x017E}, {0x9F, 0x0178}};
    ASSERT_EQ(assigned.size(), 27u);
    for (auto [byte, ch] : assigned) {
        // Each listed character lies below 0x10000, so a single UTF-16 unit holds it.
        const std::string utf8 = QString(QChar(char16_t(ch))).toStdString();
        std::string read;
        const char b = static_cast<char>(byte);
        appendWindows1252AsUtf8(read, &b, 1);
        EXPECT_EQ(read, utf8) << std::hex << byte;
        EXPECT_EQ(utf8ToWindows1252(utf8), QByteArray(1, b)) << std::hex << byte;
    }
    // The other five bytes of the 32 in 0x80..0x9F have no character, and reading one must fail
    // instead of giving a substitute.
    for (int byte : {0x81, 0x8D, 0x8F, 0x90, 0x9D}) {
        GpStream s = readerOf(le32(1) + bytes({byte}));
        EXPECT_EQ(thrownMessage([&] { s.text({}, TextLayout::IntLength); }), "Invalid Windows-1252 text in score");
    }
    // Latin-1 range: e acute is one byte, and every byte from 0xA0 reads back.
    EXPECT_EQ(utf8ToWindows1252("caf\xC3\xA9"), QByteArray("caf\xE9"));
    // The loop variable is an int because a byte-sized one could not pass 0xFF and end the loop.
    for (int byte = 0xA0; byte <= 0xFF; ++byte) {
        std::string read;
        const char b = static_cast<char>(byte);
        appendWindows1252AsUtf8(read, &b, 1);
        EXPECT_EQ(utf8ToWindows1252(read), QByteArray(1, b));
    }
    struct Bad {
        std::string text;
        const char* message;
    };
    const std::vector<Bad> bad = {
        {"\xF0\x9F\x8E\xB8", "GP5 text cannot represent this character (Windows-1252)"}, // guitar emoji
        {"\xE6\x97\xA5", "GP5 text cannot represent this character (Windows-1252)"},     // Japanese
        {"\xC2\x81", "GP5 text cannot represent this character (Windows-1252)"},         // C1 control
        {"a\xFF", "Invalid UTF-8 score text"},
        {"\xC3", "Invalid UTF-8 score text"},
        {"\xC0\xAF", "Invalid UTF-8 score text"},         // overlong
        {"\xED\xA0\x80", "Invalid UTF-8 score text"},     // encoded surrogate
        {"\xE6\x97\xA5\xFF", "Invalid UTF-8 score text"}, // invalid wins over unrepresentable
    };
    for (const auto& b : bad) {
        GpStream s = writerOf();
        // Existing content makes a partial append visible, and also a failure that clears the
        // buffer.
        s.buffer = "keep";
        EXPECT_EQ(thrownMessage([&] { s.text(b.text, TextLayout::IntAndByte); }), b.message);
        EXPECT_EQ(s.buffer, QByteArray("keep")); // nothing appended
    }
}

TEST(CodecFields, EnumIntBoolAndFlags)
{
    // The two enum-shaped members are treated differently: enumField leaves the $enum object in
    // place, while intField replaces it with its number.
    Json rec = {{"type", {{"$enum", "NoteType"}, {"value", 2}}}, {"n", {{"$enum", "X"}, {"value", 7}}},
                {"b", nullptr}};
    GpStream w = writerOf();
    w.enumField(rec, "type", false);
    w.intField(rec, "n", 1, true);
    w.boolField(rec, "b");
    // One byte per field; the null boolean is written as 0.
    EXPECT_EQ(w.buffer, bytes({2, 7, 0}));
    EXPECT_EQ(rec["n"], Json(7)); // a plain integer now
    EXPECT_EQ(rec["b"], Json(false));

    Json back = {{"type", {{"$enum", "NoteType"}, {"value", 0}}}, {"n", 0}, {"b", true}};
    // Read as signed bytes, FF is -1 and FE is -2; any nonzero byte such as 3 makes the boolean
    // true.
    GpStream r = readerOf(bytes({0xFF, 0xFE, 3}));
    r.enumField(back, "type", true);
    r.intField(back, "n", 1, true);
    r.boolField(back, "b");
    // Only the value changes, and the enum's name stays as the record had it.
    EXPECT_EQ(back["type"], (Json{{"$enum", "NoteType"}, {"value", -1}}));
    EXPECT_EQ(back["n"], Json(-2));
    EXPECT_EQ(back["b"], Json(true));

    GpStream w2 = writerOf();
    // An enum field takes one byte, so 300 cannot be stored.
    Json big = {{"e", {{"$enum", "E"}, {"value", 300}}}};
    EXPECT_EQ(thrownMessage([&] { w2.enumField(big, "e", false); }), "GP5 integer is outside the format range");
    Json missing = Json::object();
    // A missing member is an error and does not count as 0.
    EXPECT_THROW(w2.intField(missing, "absent", 4, true), Json::out_of_range);

    // A null flag counts as not set.
    Json flags = {{"isDead", nullptr}, {"isOnBeat", nullptr}};
    EXPECT_EQ(packFlags(flags, graceFlags, 2), 0);
    flags["isOnBeat"] = true;
    EXPECT_EQ(packFlags(flags, graceFlags, 2), 0x02);
    // Flags accept booleans and null only; the number 1 is refused, unlike in intOrValue, where
    // true and numbers mix.
    flags["isDead"] = 1;
    EXPECT_THROW(packFlags(flags, graceFlags, 2), Json::type_error);
    Json unpacked = {{"isDead", true}, {"isOnBeat", false}, {"other", 5}};
    // 0xFE has bit 0 clear and bit 1 set, so isDead becomes false and isOnBeat true. With a count
    // of 2 the higher bits are ignored, and members outside the table stay untouched.
    unpackFlags(unpacked, 0xFE, graceFlags, 2);
    EXPECT_EQ(unpacked, (Json{{"isDead", false}, {"isOnBeat", true}, {"other", 5}}));
}

TEST(CodecFields, IntOrValueConversions)
{
    // Null gives 0, booleans give 0 or 1, fractions are cut toward zero and an enum object gives
    // its value.
    EXPECT_EQ(intOrValue(Json()), 0);
    EXPECT_EQ(intOrValue(Json(true)), 1);
    EXPECT_EQ(intOrValue(Json(2.9)), 2);
    EXPECT_EQ(intOrValue(Json{{"$enum", "E"}, {"value", -3}}), -3);
    EXPECT_THROW(intOrValue(Json("x")), Json::type_error);
    EXPECT_EQ(thrownMessage([] { intOrValue(Json(1e12)); }), "GP5 integer is outside the format range");
    // The low 32 bits of this number are all 0, so a plain narrowing would turn it into 0 without
    // an error.
    EXPECT_EQ(thrownMessage([] { intOrValue(Json(std::int64_t(1) << 32)); }), "GP5 integer is outside the format range");
}

// The one-walk member lookup: each wanted member is the record's own slot,
// whether its key is a shared common name or a key of its own, with or
// without the shared keys; a missing member or a record that is no object
// fails as at() does.
TEST(CodecFields, RecordFieldsFindEachMemberInOneWalk)
{
    // "alpha" and "zulu" are no common names: the walk compares their texts.
    static constexpr std::array kNames{"alpha"sv, "notes"sv, "start"sv, "status"sv, "zulu"sv};
    // One entry per name in the same order, null where the name is not a shared one. The two
    // checks below make sure both kinds occur, or the cases would test only one path.
    static const auto kKeys = sharedKeys(kNames);
    ASSERT_EQ(kKeys[0], nullptr);
    ASSERT_NE(kKeys[1], nullptr);

    struct Case {
        const char* what;
        Json record;
        // Indexes into kNames of the members the record lacks.
        std::vector<std::size_t> missing;
    };
    // Neighbours such as "nota", "stark" and "statu" sort just before a wanted name and share its
    // beginning, so the walk has to pass them without taking them for a match.
    const std::vector<Case> cases = {
        {"all members", {{"$type", "Beat"}, {"alpha", 1}, {"notes", Json::array()}, {"start", 0},
                         {"status", 1}, {"zulu", 2}}, {}},
        {"only the shared ones", {{"notes", 3}, {"start", 4}, {"status", 5}}, {0, 4}},
        {"only the own ones", {{"alpha", 1}, {"beta", 0}, {"zulu", 2}}, {1, 2, 3}},
        {"members between them", {{"a", 0}, {"alpha", 1}, {"nota", 9}, {"notes", 2}, {"stark", 9},
                                  {"start", 3}, {"statu", 9}, {"status", 4}, {"zulu", 5}, {"zz", 9}}, {}},
        {"empty", Json::object(), {0, 1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        for (const bool shared : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (shared ? ", shared keys" : ", texts only"));
            // Slots are compared by address below, so the lookup and at() must work on this same
            // copy.
            Json record = c.record;
            const RecordFields f(record, kNames, shared ? &kKeys : nullptr);
            for (std::size_t i = 0; i < kNames.size(); ++i) {
                const bool absent = std::find(c.missing.begin(), c.missing.end(), i) != c.missing.end();
                if (absent) {
                    // Building the lookup over a record with gaps succeeds; the error comes when
                    // the missing member is used.
                    EXPECT_THROW(f[i], Json::out_of_range) << kNames[i];
                } else {
                    // Comparing addresses proves that it is the record's own member, which an
                    // equal copy would not.
                    EXPECT_EQ(&f[i], &record.at(kNames[i])) << kNames[i];
                }
            }
        }
    }

    Json list = Json::array({1, 2});
    // Construction accepts the array too, and only the access throws.
    const RecordFields notObject(list, kNames, kKeys);
    EXPECT_THROW(notObject[1], Json::type_error);
}

TEST(CodecFields, WrittenBeatTicks)
{
    struct Case {
        int value;
        Json dotted;
        int enters;
        int times;
        std::int64_t ticks;
    };
    // Ticks are 3840 / value, times 3/2 when dotted, times the tuplet's times / enters. For a
    // dotted 16th in 5:4 that is 240, then 360, then 360 * 4 / 5 = 288. A null dot counts as
    // undotted.
    const std::vector<Case> cases = {
        {4, false, 1, 1, 960},  {4, true, 1, 1, 1440},   {4, nullptr, 1, 1, 960}, {8, false, 3, 2, 320},
        {1, true, 1, 1, 5760},  {16, true, 5, 4, 288},   {64, false, 1, 1, 60},
    };
    for (const Case& c : cases) {
        Json duration = defaultObject("Duration");
        duration["value"] = c.value;
        duration["isDotted"] = c.dotted;
        duration["tuplet"]["enters"] = c.enters;
        duration["tuplet"]["times"] = c.times;
        EXPECT_EQ(writtenBeatTicks(duration), c.ticks) << c.value << " " << c.dotted << " " << c.enters << ":" << c.times;
    }

    Json zero = defaultObject("Duration");
    // A zero here would make the beat zero ticks long, so it is refused.
    zero["tuplet"]["times"] = 0;
    EXPECT_EQ(thrownMessage([&] { writtenBeatTicks(zero); }), "Invalid duration");
    Json noValue = defaultObject("Duration");
    noValue.erase("value");
    EXPECT_THROW(writtenBeatTicks(noValue), Json::out_of_range);
    Json noTuplet = defaultObject("Duration");
    noTuplet.erase("tuplet");
    EXPECT_THROW(writtenBeatTicks(noTuplet), Json::out_of_range);
    Json badDot = defaultObject("Duration");
    // The dot must be a boolean or null; the number 1 is a type error.
    badDot["isDotted"] = 1;
    EXPECT_THROW(writtenBeatTicks(badDot), Json::type_error);
}

} // namespace
