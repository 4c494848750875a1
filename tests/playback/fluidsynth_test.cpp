// A rendered score played by the fluidsynth program lasts as long as the score.

#include "corpus.h"
#include "gp/gp.h"
#include "playback_support.h"

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

using namespace tavlo;
using namespace tavlo::playbacktest;

namespace {

// MIDI files store numbers with the high byte first, so 3840 becomes 00 00 0F 00.
void put32(std::string& out, std::uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8)
        out.push_back(char((v >> s) & 0xff));
}

// Variable-length quantity: seven bits per byte, with the top bit set on all but the last. The
// groups are collected lowest first and written in reverse, so 3840 = 30 * 128 + 0 becomes 9E 00.
// Ten bytes are enough for 64 bits.
void putVar(std::string& out, std::uint64_t v)
{
    char bytes[10];
    int n = 0;
    bytes[n++] = char(v & 0x7f);
    while ((v >>= 7) != 0)
        bytes[n++] = char(0x80 | (v & 0x7f));
    while (n > 0)
        out.push_back(bytes[--n]);
}

std::string chunk(const std::string& body)
{
    std::string out = "MTrk";
    // The length covers the body only, not the four-letter name or the length field.
    put32(out, std::uint32_t(body.size()));
    return out + body;
}

// A test-only format-1 writer: the tempo points, then all channel events
// (port bits dropped), All Sound Off and End of Track at endTick.
std::string smf(const std::vector<midi::TempoPoint>& tempo, const std::vector<midi::Event>& events,
                std::int64_t endTick)
{
    std::string out = "MThd";
    put32(out, 6);
    // The length is passed explicitly because the literal starts with a zero byte and would
    // otherwise yield an empty string.
    out += std::string("\x00\x01\x00\x02\x03\xc0", 6);  // format 1, two tracks, 960 per quarter
    std::string conductor;
    std::int64_t last = 0;
    for (const midi::TempoPoint& p : tempo) {
        // Times are stored as distances from the previous event, so the points must be sorted; a
        // negative distance would turn into a huge unsigned one.
        putVar(conductor, std::uint64_t(p.tick - last));
        last = p.tick;
        // Tempo is written as microseconds per quarter in three bytes: 120 bpm gives 500000, or 07
        // A1 20.
        const std::uint32_t us = std::uint32_t(60000000 / p.bpm);
        conductor += std::string("\xff\x51\x03", 3);
        conductor.push_back(char(us >> 16));
        conductor.push_back(char(us >> 8));
        conductor.push_back(char(us));
    }
    putVar(conductor, std::uint64_t(std::max<std::int64_t>(0, endTick - last)));
    conductor += std::string("\xff\x2f\x00", 3);
    std::string body;
    last = 0;
    for (const midi::Event& e : events) {
        putVar(body, std::uint64_t(e.tick - last));
        last = e.tick;
        const int s = status(e);
        body.push_back(char(s));
        body.push_back(char(data1(e) & 0x7f));
        // Program change and channel pressure have a single data byte. A second one would be read
        // as the start of the next event and garble the rest of the track.
        if ((s & 0xf0) != 0xC0 && (s & 0xf0) != 0xD0)
            body.push_back(char(data2(e) & 0x7f));
    }
    // Drums and instrument releases ring on after their note-offs, and
    // fluidsynth renders until they fall silent: All Sound Off at endTick
    // measures the score, not the SoundFont's decays.
    for (int channel = 0; channel < 16; ++channel) {
        // Channel 0 carries the remaining distance to endTick; last then equals endTick, so the
        // other fifteen follow with distance 0.
        putVar(body, std::uint64_t(std::max<std::int64_t>(0, endTick - last)));
        last = std::max(last, endTick);
        body.push_back(char(0xB0 | channel));
        body.push_back(char(120));
        body.push_back(char(0));
    }
    putVar(body, 0);
    body += std::string("\xff\x2f\x00", 3);
    return out + chunk(conductor) + chunk(body);
}

// Adds up the time of each stretch at its own tempo. With 120 at tick 0 and 90 at 3840, tick 7680
// is at 2000 + 2666.7 = 4666.7 ms. A point at or after the asked tick has no effect, and 120
// applies until the first point.
double msAt(const std::vector<midi::TempoPoint>& tempo, std::int64_t tick)
{
    double ms = 0;
    std::int64_t at = 0;
    int bpm = 120;
    for (const midi::TempoPoint& p : tempo) {
        if (p.tick >= tick)
            break;
        ms += double(p.tick - at) * 60000.0 / (bpm * 960.0);
        at = p.tick;
        bpm = p.bpm;
    }
    return ms + double(tick - at) * 60000.0 / (bpm * 960.0);
}

QString soundFont()
{
    for (const char* p : {"/usr/share/sounds/sf2/default-GM.sf2", "/usr/share/sounds/sf2/FluidR3_GM.sf2"})
        if (std::filesystem::exists(p))
            return QString::fromLatin1(p);
    return {};
}

// Milliseconds of audio fluidsynth renders for the file, or -1.
double renderedMs(const QTemporaryDir& dir, const std::string& file, const QString& name)
{
    const QString mid = dir.filePath(name + ".mid"), wav = dir.filePath(name + ".wav");
    {
        // The inner scope closes the stream, so the file is completely written before fluidsynth
        // opens it.
        std::ofstream out(mid.toStdString(), std::ios::binary);
        out << file;
    }
    QProcess p;
    p.start(QStringLiteral("fluidsynth"), {QStringLiteral("-ni"), QStringLiteral("-q"), QStringLiteral("-F"), wav,
                                           soundFont(), mid});
    if (!p.waitForFinished(120000) || p.exitCode() != 0)
        return -1;
    std::ifstream in(wav.toStdString(), std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(in)), {});
    // 44 bytes is the size of a plain WAV header, so a shorter file holds no audio.
    if (data.size() < 44)
        return -1;
    // WAV numbers have the low byte first. The cast to an unsigned byte keeps values from 0x80 up
    // from being sign-extended.
    auto u32 = [&](std::size_t at) {
        return std::uint32_t(std::uint8_t(data[at])) | std::uint32_t(std::uint8_t(data[at + 1])) << 8
               | std::uint32_t(std::uint8_t(data[at + 2])) << 16 | std::uint32_t(std::uint8_t(data[at + 3])) << 24;
    };
    // Walk the RIFF chunks for "fmt " and "data".
    std::uint32_t byteRate = 0, dataSize = 0;
    // The first chunk follows the 12 bytes of "RIFF", size and "WAVE". The loop stops at "data",
    // so the byte rate must have been found in "fmt " before it.
    for (std::size_t at = 12; at + 8 <= data.size();) {
        const std::string id = data.substr(at, 4);
        const std::uint32_t size = u32(at + 4);
        if (id == "fmt ")
            byteRate = u32(at + 16);
        if (id == "data") {
            // The stated size is limited to the bytes really present in the file.
            dataSize = std::min<std::uint32_t>(size, std::uint32_t(data.size() - at - 8));
            break;
        }
        // Chunks are padded to an even length, and the padding byte is not part of the stated
        // size.
        at += 8 + size + (size & 1);
    }
    return byteRate ? double(dataSize) * 1000.0 / byteRate : -1;
}

}  // namespace

TEST(FluidSynthDuration, RenderedScoresLastAsLongAsTheScore)
{
    TAVLO_REQUIRE_CORPUS();
    if (QStandardPaths::findExecutable(QStringLiteral("fluidsynth")).isEmpty())
        GTEST_SKIP() << "the fluidsynth program is not installed";
    if (soundFont().isEmpty())
        GTEST_SKIP() << "no General MIDI SoundFont in /usr/share/sounds/sf2";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The tail fluidsynth renders after End of Track: a file of 2 s of silence.
    const double silence = renderedMs(dir, smf({{0, 120}}, {}, 3840), QStringLiteral("tail"));
    ASSERT_GT(silence, 0);
    // The silent file lasts 3840 ticks at 120 bpm, which is 2000 ms; whatever fluidsynth renders
    // beyond that is subtracted from each score's measured time.
    const double tail = silence - 2000.0;

    struct Case {
        const char* file;
        double expectedMs;  // 0: ms(endTick) on the tempo points
    } cases[] = {
        {"gp5/repeat-close-alternate-endings.gp5", 4500},
        {"gp8/beat-tempo-change.gp", 3000 + 2255 + 1993.8 + 1992.8},
        {"gp5/pg-Demo v5.gp5", 0},
    };
    for (const Case& c : cases) {
        const Score score = gp::readScore(QString::fromStdString((test::corpusDir() / c.file).string()));
        const midi::Sequence s = midi::renderScore(score, false);
        const double score_ms = msAt(s.tempo, s.endTick);
        // A given duration checks the tempo points independently of the renderer. With 0 the audio
        // is only compared with the time those points themselves add up to.
        if (c.expectedMs > 0)
            EXPECT_NEAR(score_ms, c.expectedMs, c.expectedMs * 0.01) << c.file << ": tempo points";
        const double expected = c.expectedMs > 0 ? c.expectedMs : score_ms;
        const double played = renderedMs(dir, smf(s.tempo, s.eventList(), s.endTick), QStringLiteral("score"));
        ASSERT_GT(played, 0) << c.file;
        // The tolerance is one percent, so 45 ms for the 4500 ms score.
        EXPECT_NEAR(played - tail, expected, expected * 0.01) << c.file << " (tail " << tail << " ms)";
        std::printf("%s: %.1f ms rendered, %.1f ms expected, tail %.1f ms\n", c.file, played - tail, expected, tail);
    }
}
