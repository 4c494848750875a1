// The GP3-5 reader's cost stays proportional to the file: every header and
// beat costs the same however many came before it.

#include "codec_fixtures.h"

#include "score_generator.h"

#include "gp/gp.h"
#include "model/defaults.h"
#include "model/score.h"
#include "model/access.h"

using namespace tavlo;
using namespace tavlo::gp;
using namespace tavlo::gp::test;

namespace {

TEST(CodecBounds, AlternativeEndingsWithoutARepeatOpenReadInLinearTime)
{
    // 30,000 headers each storing endings 1..n with no header opening a
    // repeat: every one keeps only the endings the ones before it lack.
    constexpr int count = 30000;
    ClassicFile f;
    f.major = 4;
    f.headers.push_back(bytes({0x13, 4, 4, 1}));
    for (int i = 1; i < count; ++i)
        f.headers.push_back(bytes({0x10, 1 + (i % 8)}));
    const Json doc = decode(f.build());
    const Json& h = doc["song"]["measureHeaders"];
    ASSERT_EQ(h.size(), std::size_t(count));
    // Endings 1; 1-2 keeps 2; ... 1-8 keeps 8; after that each stored set
    // is flipped against all eight seen since the score began.
    const int expected[10] = {1, 2, 4, 8, 16, 32, 64, 128, 254, 252};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(h[i]["repeatAlternative"], expected[i]) << i;
    EXPECT_EQ(h[count - 1]["repeatAlternative"], 0);
}

// A GP4 bar of `beats` empty beats at one tick, each with one note on the
// string cycling 6, 5, .. 1.
QByteArray sameTickBar(int beats)
{
    QByteArray bar = le32(beats);
    for (int i = 0; i < beats; ++i) {
        const int string = 6 - i % 6;
        bar += bytes({0x40, 0x00, 0x00, 1 << (7 - string), 0x20, 0x01, i % 24});
    }
    return bar;
}

TEST(CodecBounds, BeatsAtOneTickMergeUpToTheNotesABeatMayHold)
{
    struct Case {
        int beats;
        const char* error;
    };
    for (const Case& c : {Case{16, nullptr}, Case{17, "Too many notes in beat"}, Case{4096, "Too many notes in beat"}}) {
        ClassicFile f;
        f.headers = {bytes({0x03, 4, 4})};
        f.bars = {sameTickBar(c.beats)};
        Json doc;
        EXPECT_EQ(thrownMessage([&] { doc = decode(f.build()); }), c.error ? c.error : "(no exception)") << c.beats;
        if (c.error)
            continue;
        const Json& beats = tavlo::measureRecord(doc, 0, 0)["voices"][0]["beats"];
        ASSERT_EQ(beats.size(), 1u);
        const Json& notes = beats[0]["notes"];
        ASSERT_EQ(notes.size(), 16u);
        // Stable order by string: string 1 holds the notes of beats 5 and 11, in that order.
        EXPECT_EQ(notes[0]["string"], 1);
        EXPECT_EQ(notes[0]["value"], 5);
        EXPECT_EQ(notes[1]["value"], 11);
        EXPECT_EQ(notes[15]["string"], 6);
        EXPECT_EQ(notes[15]["value"], 12);
    }
}

// Decodes the bytes with the given memory limit; the error message or "(no exception)".
std::string decodeWithin(const QByteArray& file, std::uint64_t limit)
{
    GpStream s = GpStream::reader(file);
    s.memoryLimit = limit;
    Json song = defaultObject("Song");
    return thrownMessage([&] { s.song(song, nullptr, nullptr, nullptr); });
}

TEST(CodecBounds, DecodingStopsWhenTheScoreWouldNotFitInMemory)
{
    // 3 bars of 4 beats with 2 notes each; each empty second voice is stored as one empty beat.
    const QByteArray notes = encode(tavlo::bench::generateScore({1, 3, 4, 2}));
    // 3 bars whose two voices each hold 5 empty beats at one tick: one beat kept per voice.
    const auto emptyBeats = [](int perVoice) {
        QByteArray file = encode(tavlo::bench::generateScore({1, 3, 0, 0}));
        file.chop(3 * 21); // per voice a count of 1 and one 6-byte empty beat, then the line break
        QByteArray voice = le32(perVoice);
        for (int i = 0; i < perVoice; ++i)
            voice += bytes({0x40, 0, 0, 0, 0, 0});
        for (int m = 0; m < 3; ++m)
            file += voice + voice + bytes({0});
        return file;
    };
    const QByteArray merged = emptyBeats(5);
    EXPECT_EQ(decode(merged)["song"], decode(emptyBeats(1))["song"]);
    struct Case {
        const QByteArray* file;
        std::uint64_t estimate;
    };
    for (const Case& c : {Case{&notes, scoreMemoryEstimate(3, 15, 24)}, Case{&merged, scoreMemoryEstimate(3, 6, 0)}}) {
        EXPECT_EQ(decodeWithin(*c.file, c.estimate), "(no exception)");
        EXPECT_EQ(decodeWithin(*c.file, c.estimate - 1),
                  "Score is too large to open: it would need more than 4 GiB of memory.");
    }
    EXPECT_EQ(GpStream::reader(notes).memoryLimit, std::uint64_t(4) << 30);
}

} // namespace
