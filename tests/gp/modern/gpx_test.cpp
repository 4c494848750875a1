// GPX containers: the bit reader, BCFZ decompression and the sector file system.
#include "messages.h"
#include "gp/modern/gpx.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace tavlo::gp;

// Test-side encoder of BCFZ bit streams: literal runs of at most three bytes
// and hand-placed back-references.
class Encoder {
public:
    // Writes the highest of the `count` bits first: bits(1, 4) gives 0001, where reversed(1, 4)
    // gives 1000.
    void bits(unsigned value, int count)
    {
        for (int k = count - 1; k >= 0; --k)
            bit((value >> k) & 1);
    }
    void reversed(unsigned value, int count)
    {
        for (int k = 0; k < count; ++k)
            bit((value >> k) & 1);
    }
    // A run is a 0 bit, its length in two bits with the lowest first, then the bytes with the
    // highest bit first. The two-bit length is why a run holds at most three bytes: "BC" takes 1 +
    // 2 + 16 = 19 bits.
    void literal(const std::string& bytes)
    {
        bit(0);
        reversed(unsigned(bytes.size()), 2);
        for (unsigned char c : bytes)
            bits(c, 8);
    }
    // Splits the text into runs of three, the last one shorter if needed: seven characters become
    // runs of 3, 3 and 1. An empty string writes nothing, unlike literal("").
    void text(const std::string& bytes)
    {
        for (std::size_t i = 0; i < bytes.size(); i += 3)
            literal(bytes.substr(i, 3));
    }
    // A back-reference is a 1 bit, the word size in four bits with the highest first, then offset
    // and length in wordSize bits each with the lowest first. reference(4, 5, 9) writes 1 0100
    // 1010 1001. Both values must fit the word size, so four bits reach up to 15.
    void reference(int wordSize, unsigned offset, unsigned length)
    {
        bit(1);
        bits(unsigned(wordSize), 4);
        reversed(offset, wordSize);
        reversed(length, wordSize);
    }
    // "BCFZ", the declared size and the stream, zero-padded to a byte.
    QByteArray file(std::uint32_t declared) const
    {
        // The declared size is written lowest byte first and is independent of what was encoded,
        // so a test can state a size that is too small or too large.
        QByteArray out("BCFZ");
        for (int k = 0; k < 4; ++k)
            out.append(char((declared >> (8 * k)) & 0xff));
        out.append(reinterpret_cast<const char*>(bytes_.data()), qsizetype(bytes_.size()));
        return out;
    }

private:
    void bit(unsigned b)
    {
        // Every eighth bit starts a new zero byte and fills it from 0x80 downwards, so the unused
        // bits of the last byte are already the zero padding.
        if (used_ % 8 == 0)
            bytes_.push_back(0);
        if (b)
            bytes_.back() |= std::uint8_t(0x80 >> (used_ % 8));
        ++used_;
    }
    std::vector<std::uint8_t> bytes_;
    std::size_t used_ = 0;
};

using tavlo::test::messageOf;

// A plain BCFS file-system image of `sectors` sectors.
class Image {
public:
    // data_ leaves out the four-byte "BCFS" that file() puts in front. Sector n thus starts at n *
    // 4096 here but at 4 + n * 4096 in the finished file.
    explicit Image(int sectors) : data_(std::size_t(sectors) * 4096, '\0') {}
    // Stores v lowest byte first. `at` is an offset into data_, and all four bytes must lie inside
    // the image.
    void word(std::size_t at, std::uint32_t v)
    {
        for (int k = 0; k < 4; ++k)
            data_[at + std::size_t(k)] = char((v >> (8 * k)) & 0xff);
    }
    // Lays out a file entry in one sector: the word 2 at offset 0, the name at 4, the size at 140
    // and the sector table from 148. The table has room for (4096 - 148) / 4 = 987 words. A
    // closing 0 is not added here, so callers list it themselves.
    void entry(int sector, const std::string& name, std::uint32_t size, const std::vector<std::uint32_t>& table)
    {
        const std::size_t at = std::size_t(sector) * 4096;
        word(at, 2);
        // The name is cut at 127 bytes, and the zeros the image starts with end it.
        std::memcpy(&data_[at + 4], name.data(), std::min<std::size_t>(name.size(), 127));
        word(at + 140, size);
        for (std::size_t i = 0; i < table.size(); ++i)
            word(at + 148 + 4 * i, table[i]);
    }
    void fill(int sector, char c, std::size_t count = 4096) { std::memset(&data_[std::size_t(sector) * 4096], c, count); }
    QByteArray file() const { return QByteArray("BCFS") + QByteArray(data_.data(), qsizetype(data_.size())); }
    std::string data_;
};

TEST(GpxBits, ReadsWordsInBothBitOrders)
{
    const QByteArray bytes("\xb4\x0f", 2); // 1011 0100 0000 1111
    gpx::Bits bits{&bytes, 0};
    EXPECT_EQ(bits.read(3), 0b101);
    EXPECT_EQ(bits.read(4, true), 0b0101); // bits 1,0,1,0 taken least significant first
    // A read of no bits returns 0 and leaves the position at 7, as the next check shows.
    EXPECT_EQ(bits.read(0), 0);
    EXPECT_EQ(bits.position, 7);
    // Crosses a byte boundary, taking the last bit of 0xb4 and then all eight of 0x0f.
    EXPECT_EQ(bits.read(9), 0b000001111);
    EXPECT_EQ(bits.position, 16);
}

TEST(GpxBits, RefusesWideWordsAndStopsAtTheEndWithoutMoving)
{
    const QByteArray bytes("\xff\xff", 2);
    // Starting at bit 4 of 16 leaves twelve bits to read.
    gpx::Bits bits{&bytes, 4};
    // Sixteen bits are also more than are left, yet the word size is what gets reported, so the
    // width is checked before the remaining length.
    EXPECT_EQ(messageOf([&] { bits.read(16); }), "Invalid GPX compressed word size");
    EXPECT_EQ(messageOf([&] { bits.read(-1); }), "Invalid GPX compressed word size");
    // Thirteen is an accepted width but one bit more than is left. The failed read must not move
    // the position, or the read of twelve bits at the end would fail too.
    EXPECT_THROW(bits.read(13), gpx::EndOfBits);
    EXPECT_EQ(bits.position, 4);
    EXPECT_EQ(messageOf([&] { bits.read(13); }), "Truncated GPX compressed data");
    EXPECT_EQ(bits.read(12), 0xfff);
}

TEST(GpxContainer, DecompressesLiteralsAndBackReferences)
{
    // The output is 13 bytes long, so offset 5 starts at index 8, the "e". A length above the
    // offset is cut to the offset: length 9 copies the five bytes "efghi" and does not run on into
    // the bytes just written.
    struct Case {
        const char* name;
        unsigned offset, length;
        std::string expected;
    };
    // Output before the reference: "BCFS" "abcdefghi" (13 bytes).
    const Case cases[] = {
        {"offset 5 length 9 copies 5 bytes", 5, 9, "efghi"},
        {"offset 9 length 5 copies from 9 back", 9, 5, "abcde"},
        {"offset 1 length 1", 1, 1, "i"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Encoder e;
        e.text("BCFSabcdefghi");
        e.literal(""); // an empty run only takes three bits
        e.reference(4, c.offset, c.length);
        const std::string image = "abcdefghi" + c.expected;
        // The declared size counts the leading "BCFS" of the decompressed data, which filesystem()
        // leaves out of its result. For the first case that is 4 + 9 + 5 = 18.
        const QByteArray out = gpx::filesystem(e.file(std::uint32_t(4 + image.size())));
        EXPECT_EQ(out.toStdString(), image);
    }
}

TEST(GpxContainer, FailsWithTheReasonOfEachDefect)
{
    struct Case {
        const char* name;
        std::function<QByteArray()> input;
        const char* message;
    };
    // Returns a function that encodes the stream when its case runs. It captures `build` and
    // `declared` by value, so it stays valid after this call has ended.
    const auto stream = [](auto build, std::uint32_t declared) {
        return [build, declared] {
            Encoder e;
            build(e);
            return e.file(declared);
        };
    };
    // The raw inputs give their length because they contain zero bytes, at which a plain C string
    // would end. Seven bytes are one short of the magic and size, and a declared size of 3 cannot
    // hold the inner "BCFS". The bytes 01 00 00 08 read as 134217729, one above 128 MiB. In the
    // copy case, four bytes are written and four more would pass the declared 6.
    const Case cases[] = {
        {"unknown magic", [] { return QByteArray("ABCDxxxxxxxx"); }, "Unsupported GPX container"},
        {"short BCFZ", [] { return QByteArray("BCFZ\x10\x00\x00", 7); }, "Truncated GPX filesystem"},
        {"declared size 3", [] { return QByteArray("BCFZ\x03\x00\x00\x00\x00", 9); }, "Invalid GPX decompressed size"},
        {"declared size 0 wraps", [] { return QByteArray("BCFZ\x00\x00\x00\x00\x00", 9); },
         "Invalid GPX decompressed size"},
        {"declared size above 128 MiB", [] { return QByteArray("BCFZ\x01\x00\x00\x08\x00", 9); },
         "Invalid GPX decompressed size"},
        {"offset 0", stream([](Encoder& e) { e.text("BCFS"); e.reference(3, 0, 2); }, 8),
         "Invalid GPX compressed back-reference"},
        {"offset beyond the output", stream([](Encoder& e) { e.text("BCFS"); e.reference(3, 5, 2); }, 8),
         "Invalid GPX compressed back-reference"},
        {"length 0", stream([](Encoder& e) { e.text("BCFS"); e.reference(3, 2, 0); }, 8),
         "Invalid GPX compressed back-reference"},
        {"copy beyond the declared size", stream([](Encoder& e) { e.text("BCFS"); e.reference(3, 4, 4); }, 6),
         "Invalid GPX compressed back-reference"},
        {"word size 0", stream([](Encoder& e) { e.text("BCFS"); e.reference(0, 0, 0); }, 8),
         "Invalid GPX compressed back-reference"},
        {"stream ends early", stream([](Encoder& e) { e.text("BCFSab"); }, 10), "Truncated GPX compressed data"},
        {"not a file system", stream([](Encoder& e) { e.text("BCFXab"); }, 6), "Invalid decompressed GPX filesystem"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The input is built outside messageOf, so the message compared below comes from
        // filesystem() alone.
        const QByteArray input = c.input();
        EXPECT_EQ(messageOf([&] { gpx::filesystem(input); }), c.message);
    }
}

TEST(GpxContainer, RefusesInputAboveTheSizeLimit)
{
    // One byte more than 128 * 1024 * 1024, counting the magic. The magic is a known one, so the
    // input is not turned away as an unsupported container.
    QByteArray big(134217729, '\0');
    std::memcpy(big.data(), "BCFS", 4);
    EXPECT_EQ(messageOf([&] { gpx::filesystem(big); }), "GPX file exceeds 128 MB limit");
}

// Unlike a back-reference, which is refused when it passes the declared size, a literal run is
// cut. With 5 declared and "BCF" written, "S" and "a" still fit and "b" is dropped; without the
// magic, "a" remains.
TEST(GpxContainer, LastLiteralRunIsCutAtTheDeclaredSize)
{
    Encoder e;
    e.text("BCF");
    e.literal("Sab"); // two bytes are left
    EXPECT_EQ(gpx::filesystem(e.file(5)).toStdString(), "a");
}

TEST(GpxContainer, OneMissingByteAtASectorBoundaryIsZero)
{
    // 4099 of 4100 bytes encoded: the missing last byte is supplied only when
    // the image is a whole number of sectors.
    std::string content = "BCFS" + std::string(4095, 'x');
    Encoder e;
    // These twelve bytes are "BCFS" and eight x, just enough for a back-reference with offset 8 to
    // copy nothing but x.
    e.text(content.substr(0, 12));
    // Repeat the run of x with back-references of at most 12 bytes.
    std::size_t have = 12;
    while (have < content.size()) {
        // A copy never yields more than its offset, so n stays at 8 or less to keep `have` equal
        // to the real output length. The 4087 bytes still to come take 510 copies of eight and one
        // of seven.
        const unsigned n = unsigned(std::min<std::size_t>(8, content.size() - have));
        e.reference(4, 8, n);
        have += n;
    }
    // 4100 declared bytes less the magic make an image of 4096, exactly one sector. Index 4094 is
    // the last encoded byte and 4095 the supplied zero. Declaring 4101 gives an image of 4097 and
    // two missing bytes, which is an error.
    const QByteArray image = gpx::filesystem(e.file(4100));
    ASSERT_EQ(image.size(), 4096);
    EXPECT_EQ(image[4094], 'x');
    EXPECT_EQ(image[4095], '\0');
    EXPECT_EQ(messageOf([&] { gpx::filesystem(e.file(4101)); }), "Truncated GPX compressed data");
}

TEST(GpxFileSystem, FindsTheScoreEntryByName)
{
    struct Case {
        const char* name;
        bool isScore;
    };
    // The last part of the path must match as a whole, in either letter case and after either kind
    // of slash. A longer name that merely contains "score.gpif" does not count.
    const Case cases[] = {
        {"score.gpif", true}, {"Content\\score.gpif", true}, {"Content/score.gpif", true},
        {"SCORE.GPIF", true}, {"myscore.gpif", false},       {"score.gpif.bak", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Image image(3);
        // The entry sits in sector 1 and its three bytes in sector 2; the 0 ends the sector table.
        image.entry(1, c.name, 3, {2, 0});
        image.fill(2, 'q', 3);
        if (c.isScore)
            EXPECT_EQ(gpx::score(image.file()), QByteArray("qqq"));
        else
            EXPECT_EQ(messageOf([&] { gpx::score(image.file()); }), "This GPX file does not contain score.gpif");
    }
}

TEST(GpxFileSystem, CollectsSectorsInTableOrder)
{
    Image image(5);
    image.entry(1, "score.gpif", 5000, {3, 4, 0});
    image.fill(3, 'a');
    image.fill(4, 'b');
    const QByteArray score = gpx::score(image.file());
    ASSERT_EQ(score.size(), 5000);
    // The first listed sector is used whole, and the second gives the remaining 5000 - 4096 = 904
    // bytes. The two counts add up to the full size, so nothing from the zero-filled sector 2 got
    // in.
    EXPECT_EQ(score.count('a'), 4096);
    EXPECT_EQ(score.count('b'), 904);
}

TEST(GpxFileSystem, NeverReadsSectorZeroOrDataSectorsAsEntries)
{
    Image image(5);
    image.entry(0, "score.gpif", 1, {4, 0}); // sector 0 is not an entry
    // Listing sector 3 makes the scan go on after it, which is what hides the entry in sector 2.
    // If the entry in sector 0 or 2 were read as well, there would be more than one score.
    image.entry(1, "other.xml", 10, {3, 0});
    image.entry(2, "score.gpif", 1, {4, 0}); // skipped: lies before sector 3 of the entry above
    // This entry names its own sector as data. Its first word is 2, stored lowest byte first, so a
    // size of two bytes yields 02 00.
    image.entry(4, "score.gpif", 2, {4, 0});
    // Sector 4's own first bytes are the score data here.
    const QByteArray score = gpx::score(image.file());
    EXPECT_EQ(score, QByteArray("\x02\x00", 2));
}

TEST(GpxFileSystem, FailsWithTheReasonOfEachDefect)
{
    struct Case {
        const char* name;
        std::function<QByteArray()> input;
        const char* message;
    };
    const Case cases[] = {
        {"empty image", [] { return QByteArray("BCFS"); }, "This GPX file does not contain score.gpif"},
        {"entry runs past the end",
         [] {
             Image image(2);
             image.entry(1, "score.gpif", 1, {0});
             // Sector 1 starts at 4 + 4096, so 200 bytes of it remain. That covers the name, the
             // size and the start of the table, but an entry needs its whole sector.
             return image.file().left(4 + 4096 + 200);
         },
         "Truncated GPX file entry"},
        {"embedded file above 128 MiB",
         [] {
             Image image(2);
             // The limit applies to any entry, not just to the score.
             image.entry(1, "notes.txt", 134217729, {0});
             return image.file();
         },
         "GPX embedded file exceeds 128 MB limit"},
        {"missing sector",
         [] {
             Image image(3);
             // Three sectors are numbered 0 to 2, so 3 is the first number past the end.
             image.entry(1, "score.gpif", 3, {3, 0});
             return image.file();
         },
         "GPX file references a missing sector"},
        {"sector number that wraps in 32 bits",
         [] {
             Image image(3);
             // 1048575 * 4096 is 4096 short of 2^32, so the end of that sector would come out as 0
             // in 32-bit arithmetic and seem to lie inside the image.
             image.entry(1, "score.gpif", 3, {1048575, 0});
             return image.file();
         },
         "GPX file references a missing sector"},
        {"table without a closing 0",
         [] {
             Image image(3);
             // 987 words fill the table right up to the end of the sector, leaving no place for a
             // 0. The first of them already covers the three bytes, so it is the missing end that
             // is refused.
             image.entry(1, "score.gpif", 3, std::vector<std::uint32_t>(987, 2));
             return image.file();
         },
         "Incomplete GPX file sector table"},
        {"table covering less than the size",
         [] {
             Image image(3);
             // 5000 bytes need two sectors and one is listed. The name is not a score's, so the
             // table is checked for other files too.
             image.entry(1, "other", 5000, {2, 0});
             return image.file();
         },
         "Incomplete GPX file sector table"},
        {"two scores",
         [] {
             Image image(5);
             image.entry(1, "score.gpif", 1, {2, 0});
             // The folder does not make it a different file. The entry is in sector 3, because
             // sector 2 belongs to the first entry and would be skipped.
             image.entry(3, "Content/score.gpif", 1, {4, 0});
             return image.file();
         },
         "Multiple score.gpif files in GPX container"},
        {"empty score",
         [] {
             Image image(2);
             // Size 0 with an empty table is a complete entry, so the failure comes from the score
             // having no content.
             image.entry(1, "score.gpif", 0, {0});
             return image.file();
         },
         "Empty GPX score.gpif"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray input = c.input();
        EXPECT_EQ(messageOf([&] { gpx::score(input); }), c.message);
    }
}

} // namespace
