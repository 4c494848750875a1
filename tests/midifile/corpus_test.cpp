// Every corpus score exports with every track ticked and no options; the
// file is read back by the test's own reader and played by two independent
// players (fluidsynth and timidity, when installed).

#include "corpus.h"
#include "gp/gp.h"
#include "midifile/midiexport.h"
#include "midifile/midireader.h"
#include "playback/render.h"
#include "smfread.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cctype>
#include <cmath>
#include <map>
#include <memory>
#include <tuple>

using namespace tavlo;

namespace {

// Writes scores to MIDI files and compares each file with the performance it came from: length,
// notes and tempos, then the sound that two synthesizers render from it. The checking functions
// return a fault as text and "" for success, so the tests compare their result with "". For one
// score, exportAndCheck() has to run first, since it leaves the file that playAndCheck() reads and
// renders. Ticks count 960 to the quarter throughout. Without the corpus the tests skip, and
// without the players only the sound checks are left out.
const char* const folders[] = {"gp3", "gp4", "gp5", "gpx", "gp7", "gp8"};

midiExport::ExportJob plainJob(const Score& score, const QString& path)
{
    midiExport::ExportJob job;
    job.score = score;
    // Options and flags run parallel to score.tracks, one entry for each track. The resized
    // options are default-made, and that is what "no options" means here.
    job.trackOptions.resize(score.tracks.size());
    job.exportFlags.assign(score.tracks.size(), true);
    job.path = path;
    return job;
}

// Adds up the stretches between tempo points, each at the tempo in force before the next point;
// 120 bpm holds until the first one. With 120 bpm at tick 0 and 60 bpm at 1920, tick 3840 lies at
// 1 s + 2 s = 3 s. The points must be in tick order, because the loop stops at the first one at or
// after `tick`.
double secondsOf(const std::vector<midi::TempoPoint>& tempo, std::int64_t tick)
{
    double seconds = 0;
    std::int64_t last = 0;
    double bpm = 120;
    for (const midi::TempoPoint& point : tempo) {
        if (point.tick >= tick)
            break;
        seconds += double(point.tick - last) / 960.0 * 60.0 / bpm;
        last = point.tick;
        // The lower limit of 1 keeps a point of 0 bpm from causing a division by zero.
        bpm = std::max(point.bpm, 1);
    }
    return seconds + double(tick - last) / 960.0 * 60.0 / bpm;
}

// A file that cannot be opened gives an empty array, which readWave() turns down as shorter than
// 12 bytes.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// (tick, track, channel, key, velocity) of every note-on or note-off.
using NoteKey = std::tuple<std::int64_t, int, int, int, int>;

// Unpacks messages that hold the status in the low byte, then the key, then the velocity: 0x643C90
// is a note-on on channel 0, key 60, velocity 100. A note-on with velocity 0 counts as a note-off.
// Note-offs get velocity 0 in the result, so release velocities play no part in the comparison.
std::vector<NoteKey> writtenNotes(const midi::Sequence& sequence, bool on)
{
    std::vector<NoteKey> out;
    for (const midi::Event& e : sequence.eventList()) {
        const int status = int(e.message & 0xff);
        const int velocity = int(e.message >> 16 & 0x7f);
        const bool noteOn = (status & 0xF0) == 0x90 && velocity > 0;
        const bool noteOff = (status & 0xF0) == 0x80 || ((status & 0xF0) == 0x90 && velocity == 0);
        // Track 0 is written to chunk 1, behind the conductor chunk, hence the + 1 to match the
        // chunk index in readNotes(). Events with a negative track belong to no score track and
        // are left out.
        if (e.track >= 0 && (on ? noteOn : noteOff))
            out.emplace_back(e.tick, e.track + 1, status & 15, int(e.message >> 8 & 0x7f), on ? velocity : 0);
    }
    // Events at the same tick may come in a different order on the two sides, so both lists are
    // sorted. Duplicates stay, and so must occur equally often.
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<NoteKey> readNotes(const smftest::File& file, bool on)
{
    std::vector<NoteKey> out;
    for (std::size_t c = 0; c < file.chunks.size(); ++c)
        for (const smftest::FileEvent& e : file.chunks[c].events)
            if (on ? smftest::isNoteOn(e) : smftest::isNoteOff(e))
                out.emplace_back(e.tick, int(c), e.status & 15, e.data1, on ? e.data2 : 0);
    std::sort(out.begin(), out.end());
    return out;
}

// Exports one score and checks the file; returns the first fault, or "".
std::string exportAndCheck(const Score& score, const QString& path)
{
    const QString error = midiExport::exportScore(plainJob(score, path));
    if (!error.isEmpty())
        return "export failed: " + error.toStdString();
    const QByteArray bytes = fileBytes(path);
    smftest::File file;
    if (const std::string fault = smftest::read(bytes, file); !fault.empty())
        return fault;
    if (file.format != 1 || file.division != 960)
        return "format " + std::to_string(file.format) + ", division " + std::to_string(file.division);
    if (file.chunks.size() != score.tracks.size() + 1)
        return std::to_string(file.chunks.size()) + " chunks for " + std::to_string(score.tracks.size()) + " tracks";
    // Offset 22 is the 14-byte file header plus the 8-byte chunk header. The nine bytes are a
    // delta time of 0, the track name event FF 03, its length 5 and the name; the size is explicit
    // because the first byte is zero.
    if (bytes.mid(22, 9) != QByteArray("\x00\xFF\x03\x05Tempo", 9))
        return "chunk 0 does not begin with the name \"Tempo\"";

    // The file lasts as long as the performance, on its own tempo events.
    const midi::Sequence performance = midi::renderScore(score, false);
    const double expected = secondsOf(performance.tempo, performance.endTick);
    // Chunks may end at different ticks; the longest one decides how long the file lasts.
    std::int64_t end = 0;
    for (const smftest::FileChunk& chunk : file.chunks)
        end = std::max(end, chunk.endTick);
    const double actual = smftest::secondsAt(file, end);
    // One percent is allowed, so 2 s for a performance of 200 s. The tiny constant keeps rounding
    // from failing a score of no length.
    if (std::abs(actual - expected) > expected * 0.01 + 1e-9)
        return "lasts " + std::to_string(actual) + " s, the performance " + std::to_string(expected) + " s";

    // The notes and tempos written are the ones read back.
    midiExport::ExportJob job = plainJob(score, path);
    // exportScore() returns only an error text, so the sequence is built a second time from an
    // equal job. The comparison relies on the same job giving the same sequence.
    const midi::Sequence written = midiExport::buildExportSequence(job);
    if (writtenNotes(written, true) != readNotes(file, true))
        return "the note-ons read back differ from the written ones";
    if (writtenNotes(written, false) != readNotes(file, false))
        return "the note-offs read back differ from the written ones";
    if (written.tempo.size() != file.tempo.size())
        return std::to_string(file.tempo.size()) + " tempo events for " + std::to_string(written.tempo.size())
               + " tempo points";
    // The sizes were found equal just above, so this iterator cannot run past the end of the
    // file's tempos.
    auto read = file.tempo.begin();
    for (const midi::TempoPoint& point : written.tempo) {
        // The file stores microseconds per quarter: 500000 gives 120 bpm.
        const double bpm = 60e6 / read->second;
        // 1-3 bpm cannot be written (the longest quarter is 0xFFFFFF us).
        const double allowed = point.bpm >= 4 ? point.bpm * 1e-4 : 4;
        // At 120 bpm the tolerance is 0.012 bpm. A point of 1 bpm held to the longest quarter
        // reads back as about 3.58, which the wider limit of 4 lets through.
        if (read->first != point.tick || std::abs(bpm - point.bpm) > allowed)
            return "tempo " + std::to_string(point.bpm) + " at " + std::to_string(point.tick) + " reads back as "
                   + std::to_string(bpm) + " at " + std::to_string(read->first);
        ++read;
    }

    // The program's own import reader takes the file: its notes start where
    // the note-ons were written, its tempos are the written ones (4..999).
    midiImport::File imported;
    // The reader refuses a file by throwing; the exception becomes a fault text like those of the
    // other checks.
    try {
        imported = midiImport::read(bytes);
    } catch (const std::exception& e) {
        return std::string("the import reader refuses the file: ") + e.what();
    }
    using On = std::tuple<std::int64_t, int, int, int>; // start, key, velocity, channel
    std::vector<On> importedOns, writtenOns;
    for (const midiImport::SourceTrack& track : imported.tracks)
        for (const midiImport::Note& n : track.notes)
            importedOns.emplace_back(n.start, n.key, n.velocity, n.channel);
    // Reorders each tuple from (tick, track, channel, key, velocity) to the order of `On`. The
    // track is dropped, so the way the import reader divides notes into tracks does not matter.
    for (const NoteKey& n : writtenNotes(written, true))
        writtenOns.emplace_back(std::get<0>(n), std::get<3>(n), std::get<4>(n), std::get<2>(n));
    std::sort(importedOns.begin(), importedOns.end());
    std::sort(writtenOns.begin(), writtenOns.end());
    if (importedOns != writtenOns)
        return "the import reader reads " + std::to_string(importedOns.size()) + " notes, "
               + std::to_string(writtenOns.size()) + " note-ons were written";
    std::vector<int> importedBpm, writtenBpm;
    for (const midiImport::TempoChange& t : imported.tempos)
        importedBpm.push_back(t.bpm);
    // A point of 2 bpm is expected back as 4 and one of 1200 as 999. These lists are not sorted,
    // so the order of the tempos is checked as well.
    for (const midi::TempoPoint& t : written.tempo)
        writtenBpm.push_back(std::clamp(t.bpm, 4, 999));
    if (importedBpm != writtenBpm)
        return "the import reader reads other tempos";
    return {};
}

}  // namespace

namespace {

// `ok` stays false until a data chunk has been scanned in a known sample format; the other values
// count only then.
struct Wave {
    bool ok = false;
    bool sounds = false;
    double endOfSound = 0; // seconds: the last sample above -60 dBFS
    double length = 0;
};

// 16-bit or float PCM WAV.
Wave readWave(const QByteArray& bytes)
{
    // Walks the chunks and returns at the first usable data chunk. The "fmt " chunk has to come
    // before it: until then `channels` is 0 and a data chunk is passed over like an unknown one.
    Wave wave;
    if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE")
        return wave;
    // The numbers are little-endian and put together byte by byte, whatever the byte order of the
    // host: 44 AC 00 00 reads as 44100.
    auto u16 = [&](qsizetype at) { return int(quint8(bytes[at])) | int(quint8(bytes[at + 1])) << 8; };
    auto u32 = [&](qsizetype at) { return quint32(u16(at)) | quint32(u16(at + 2)) << 16; };
    int format = 0, channels = 0, rate = 0, bits = 0;
    qsizetype pos = 12;
    while (pos + 8 <= bytes.size()) {
        const QByteArray id = bytes.mid(pos, 4);
        const qsizetype size = qsizetype(u32(pos + 4));
        const qsizetype body = pos + 8;
        if (id == "fmt " && size >= 16) {
            format = u16(body);
            channels = u16(body + 2);
            rate = int(u32(body + 4));
            bits = u16(body + 14);
        } else if (id == "data" && channels > 0 && rate > 0) {
            // A data chunk may claim more bytes than the file holds; the scan then stops at the
            // end of the file.
            const qsizetype end = std::min(bytes.size(), body + size);
            const int step = bits / 8;
            // -60 dB is 0.001 of full scale, so a 16-bit sample of 33 counts as sound and one of
            // 32 does not.
            const double threshold = std::pow(10.0, -60.0 / 20.0);
            qsizetype last = -1;
            // The step is one sample, not one frame, so sound on a single channel is enough to
            // move `last`.
            for (qsizetype at = body; at + step <= end; at += step) {
                double value = 0;
                if (format == 1 && bits == 16)
                    value = std::abs(double(qint16(u16(at)))) / 32768.0;
                else if (format == 3 && bits == 32) {
                    // The four bytes are the bit pattern of a float; memcpy reinterprets them
                    // without breaking the aliasing rules.
                    const quint32 raw = u32(at);
                    float f;
                    std::memcpy(&f, &raw, 4);
                    value = std::abs(double(f));
                } else
                    return wave;
                if (value > threshold)
                    last = at;
            }
            // A frame is one sample for every channel. In 16-bit stereo it has 4 bytes, so at
            // 44100 Hz byte offset 441000 lies at 2.5 s.
            const double frame = double(step) * channels;
            wave.ok = true;
            wave.sounds = last >= 0;
            wave.endOfSound = last >= 0 ? double(last - body) / frame / rate : 0;
            wave.length = double(end - body) / frame / rate;
            return wave;
        }
        // Chunks are padded to an even length, and the pad byte is not part of `size`: after a
        // chunk of 5 bytes the next begins 6 bytes on.
        pos = body + size + (size & 1);
    }
    return wave;
}

struct Played {
    // -1 remains for a player that crashed or ran out of time, so the test for a nonzero code
    // catches both.
    int exitCode = -1;
    QString output;
    Wave wave;
};

// Both players run at once; each writes its own WAV.
struct Run {
    QString wavPath;
    // QProcess can be neither copied nor moved; the pointer is what lets start() return a Run by
    // value.
    std::unique_ptr<QProcess> process;
};

Run start(const QString& program, const QStringList& arguments, const QString& wavPath)
{
    Run run{wavPath, std::make_unique<QProcess>()};
    // Merges standard error into standard output, so the single readAll() in finish() gives
    // faults() the messages of both.
    run.process->setProcessChannelMode(QProcess::MergedChannels);
    // start() does not wait for the program to end, which lets the second player be launched while
    // the first is rendering.
    run.process->start(program, arguments);
    return run;
}

Played finish(Run& run)
{
    Played played;
    QProcess& process = *run.process;
    // The limit is ten minutes. After kill() a second wait lets the process really end before its
    // QProcess is destroyed.
    if (!process.waitForFinished(600000)) {
        process.kill();
        process.waitForFinished();
        played.output = process.program() + QStringLiteral(" did not finish");
        return played;
    }
    played.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    played.output = QString::fromLocal8Bit(process.readAll());
    played.wave = readWave(fileBytes(run.wavPath));
    QFile::remove(run.wavPath);
    return played;
}

// The output lines that report a fault of the file (not of the SoundFont).
QStringList faults(const QString& output, const QString& midiPath, bool timidity)
{
    // For fluidsynth only the word "error" counts. For timidity a line that names the MIDI file
    // counts too, unless it starts with one of the two informational prefixes, as "Playing
    // /tmp/export.mid" does. The phrases are compared with the program's output, so their spelling
    // must stay as it is.
    QStringList out;
    for (const QString& line : output.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (line.contains(QLatin1String("error"), Qt::CaseInsensitive))
            out << line;
        else if (timidity && line.contains(midiPath) && !line.startsWith(QLatin1String("Playing "))
                 && !line.startsWith(QLatin1String("MIDI file: ")))
            out << line;
        else if (timidity
                 && (line.contains(QLatin1String("Too shorten")) || line.contains(QLatin1String("Can't read"))
                     || line.contains(QLatin1String("Not a MIDI file"))))
            out << line;
    }
    return out;
}


// -1 means that there is no such note. `lastOn` can be -1 although the file has notes, when they
// all fall on channels with volume 0.
struct NoteTimes {
    double firstOn = -1; // seconds
    double lastOn = -1;  // the last note-on on a channel whose volume is above 0
    double lastOff = -1;
};

NoteTimes noteTimes(const smftest::File& file)
{
    std::int64_t firstOn = -1, lastOn = -1, lastOff = -1;
    for (const smftest::FileChunk& chunk : file.chunks) {
        // The map starts empty for each chunk, so a volume set in one chunk has no effect on the
        // notes of another. A channel without any CC 7 counts as audible.
        std::map<std::pair<int, int>, int> volume; // (port, channel) -> CC 7
        for (const smftest::FileEvent& e : chunk.events) {
            const std::pair<int, int> key{e.port, e.status & 15};
            // The volume is updated before the note checks, so a note is judged by the latest
            // value that precedes it in its chunk.
            if ((e.status & 0xF0) == 0xB0 && e.data1 == 7)
                volume[key] = e.data2;
            if (smftest::isNoteOn(e) && (firstOn < 0 || e.tick < firstOn))
                firstOn = e.tick;
            if (smftest::isNoteOn(e) && (volume.count(key) == 0 || volume[key] > 0))
                lastOn = std::max(lastOn, e.tick);
            if (smftest::isNoteOff(e))
                lastOff = std::max(lastOff, e.tick);
        }
    }
    // Keeps -1 as the mark for "none" instead of converting it as if it were a tick.
    auto seconds = [&](std::int64_t tick) { return tick < 0 ? -1.0 : smftest::secondsAt(file, tick); };
    return {seconds(firstOn), seconds(lastOn), seconds(lastOff)};
}

// The release and reverb tails of default-GM.sf2 (FluidR3 GM) after the last
// note-off, measured over the corpus: fluidsynth 2.0-3.3 s, timidity up to
// 4.0 s. A note left sounding on a sustained instrument lasts to the end of
// the rendering instead.
struct Player {
    const char* name;
    double tail;            // seconds allowed after the last note-off (besides 1 %)
    bool skipsLeadingSilence; // the WAV starts at about the first note
};
// Each allowance lies above the longest tail measured: 4.0 over 3.3 s here, 5.0 over 4.0 s for
// timidity.
const Player fluidsynthPlayer = {"fluidsynth", 4.0, false};
const Player timidityPlayer = {"timidity", 5.0, true};

// Renders the file with both players and joins their faults with "; ", so a problem with one
// doesn't hide a problem with the other. An empty result means that both passed.
std::string playAndCheck(const QString& midiPath)
{
    smftest::File file;
    if (const std::string fault = smftest::read(fileBytes(midiPath), file); !fault.empty())
        return fault;
    const NoteTimes notes = noteTimes(file);
    const QString fluidWav = midiPath + QStringLiteral(".fluid.wav");
    const QString timidityWav = midiPath + QStringLiteral(".timidity.wav");
    // Both start before either is waited for. The option -i keeps fluidsynth from staying in its
    // command shell and -F renders to a file instead of a sound device; -Ow makes timidity write a
    // WAV.
    Run runs[] = {
        start(QStringLiteral("fluidsynth"),
              {QStringLiteral("-ni"), QStringLiteral("-F"), fluidWav, QStringLiteral(TAVLO_TEST_SOUNDFONT), midiPath},
              fluidWav),
        start(QStringLiteral("timidity"), {QStringLiteral("-Ow"), QStringLiteral("-o"), timidityWav, midiPath},
              timidityWav),
    };
    // This order must match `players` below and the test i == 1, which selects the timidity rules
    // in faults().
    const Played played[] = {finish(runs[0]), finish(runs[1])};
    const Player* players[] = {&fluidsynthPlayer, &timidityPlayer};
    std::string out;
    for (int i = 0; i < 2; ++i) {
        const Played& p = played[i];
        const Player& player = *players[i];
        std::string fault;
        const QStringList reported = faults(p.output, midiPath, i == 1);
        // With the first note at 3 s and the last audible one at 20 s, timidity's sound has to
        // reach 17 s of its WAV. Only the lower bound is shifted; the upper one stays at the
        // unshifted time.
        const double lead = player.skipsLeadingSilence ? notes.firstOn : 0.0;
        // The chain keeps the first fault that applies, from the most basic to the finest. A file
        // without audible notes may be silent. With the last note-off at 100 s, the sound must end
        // by 105 s in fluidsynth and by 106 s in timidity.
        if (p.exitCode != 0)
            fault = "exit code " + std::to_string(p.exitCode);
        else if (!reported.isEmpty())
            fault = reported.join(QLatin1String(" | ")).toStdString();
        else if (!p.wave.ok)
            fault = "no readable WAV";
        else if (notes.lastOn >= 0 && !p.wave.sounds)
            fault = "silent";
        else if (notes.lastOn >= 0
                 && (p.wave.endOfSound < notes.lastOn - lead
                     || p.wave.endOfSound > notes.lastOff * 1.01 + player.tail))
            fault = "sound ends at " + std::to_string(p.wave.endOfSound) + " s; last note-on "
                    + std::to_string(notes.lastOn) + " s, last note-off " + std::to_string(notes.lastOff) + " s";
        if (!fault.empty())
            out += std::string(out.empty() ? "" : "; ") + player.name + ": " + fault;
    }
    return out;
}

bool playersInstalled()
{
    return !QStandardPaths::findExecutable(QStringLiteral("fluidsynth")).isEmpty()
           && !QStandardPaths::findExecutable(QStringLiteral("timidity")).isEmpty()
           && QFileInfo::exists(QStringLiteral(TAVLO_TEST_SOUNDFONT));
}

// "gp5/canon.gp5" for every corpus score (none without the corpus).
std::vector<std::string> corpusScores()
{
    // Runs while the parameterized tests are being set up, outside any test, where nothing can be
    // skipped; a missing corpus therefore just gives an empty list.
    std::vector<std::string> out;
    for (const char* folder : folders)
        for (const auto& p : test::corpusFiles(folder))
            out.push_back(std::string(folder) + "/" + p.filename().string());
    return out;
}

class MidiExportCorpusFile : public ::testing::TestWithParam<std::string> {};

}  // namespace

// An empty folder would only mean fewer parameterized tests and go unnoticed there. EXPECT lets
// one run name every empty folder, and the skip comes last so that it cannot hide them.
TEST(MidiExportCorpus, EveryFolderHoldsScores)
{
    TAVLO_REQUIRE_CORPUS();
    for (const char* folder : folders)
        EXPECT_FALSE(test::corpusFiles(folder).empty()) << folder;
    if (!playersInstalled())
        GTEST_SKIP() << "fluidsynth, timidity or " << TAVLO_TEST_SOUNDFONT
                     << " is not installed: the corpus exports are not played";
}

// Bar 24 of gp4/effects.gp4 holds ten quarters in 4/4: the file plays all
// of them, and the bars after it start where the tenth ends.
TEST(MidiExportCorpus, AnOverfullBarPlaysEveryBeat)
{
    TAVLO_REQUIRE_CORPUS();
    const Score score = gp::readScore(QString::fromStdString((test::corpusDir() / "gp4/effects.gp4").string()));
    const midi::Sequence performance = midi::renderScore(score, false);
    // Index 23 is bar 24, and the segment after it is read as well, so at least 25 are needed.
    ASSERT_GT(performance.timeline.segments.size(), 24u);
    const std::int64_t start = performance.timeline.segments[23].performanceStart;
    // 9600 ticks, where a full 4/4 bar would have 3840.
    EXPECT_EQ(performance.timeline.segments[23].length, 10 * 960);
    EXPECT_EQ(performance.timeline.segments[24].performanceStart, start + 10 * 960);
    QTemporaryDir out;
    const QString path = out.filePath(QStringLiteral("export.mid"));
    ASSERT_EQ(midiExport::exportScore(plainJob(score, path)), "");
    smftest::File file;
    ASSERT_EQ(smftest::read(fileBytes(path), file), "");
    std::vector<std::int64_t> bar24, bar25;
    // Chunk 0 is the conductor, so chunk 1 holds the first track.
    for (const smftest::FileEvent& e : file.chunks.at(1).events) {
        if (!smftest::isNoteOn(e))
            continue;
        // Ticks are kept relative to the start of the bar, so the ten quarters should be 0, 960
        // and so on up to 8640. The second window covers the 3840 ticks of one 4/4 bar after them.
        if (e.tick >= start && e.tick < start + 10 * 960)
            bar24.push_back(e.tick - start);
        if (e.tick >= start + 10 * 960 && e.tick < start + 10 * 960 + 3840)
            bar25.push_back(e.tick - start);
    }
    std::vector<std::int64_t> quarters;
    for (int k = 0; k < 10; ++k)
        quarters.push_back(960 * k);
    // The comparison is exact: a missing beat, a shifted one or an additional note-on within the
    // bar fails it.
    EXPECT_EQ(bar24, quarters);
    ASSERT_FALSE(bar25.empty());
    EXPECT_EQ(bar25.front(), 10 * 960) << "the next bar follows the tenth quarter";
}

// One test per score, so that ctest spreads the players over its jobs.
TEST_P(MidiExportCorpusFile, ExportsReadsBackAndPlays)
{
    TAVLO_REQUIRE_CORPUS();
    Score score;
    try {
        score = gp::readScore(QString::fromStdString((test::corpusDir() / GetParam()).string()));
    } catch (const std::exception& e) {
        FAIL() << "does not read: " << e.what();
    }
    QTemporaryDir out;
    const QString path = out.filePath(QStringLiteral("export.mid"));
    // ASSERT stops here on a faulty file, so the players are never started on it.
    ASSERT_EQ(exportAndCheck(score, path), "");
    // The skip comes after the read-back checks, so those count even on a machine without the
    // players.
    if (!playersInstalled())
        GTEST_SKIP() << "fluidsynth, timidity or " << TAVLO_TEST_SOUNDFONT << " is not installed";
    EXPECT_EQ(playAndCheck(path), "");
}

INSTANTIATE_TEST_SUITE_P(Corpus, MidiExportCorpusFile, ::testing::ValuesIn(corpusScores()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             // Test names may hold only letters, digits and underscores:
                             // "gp5/canon.gp5" at index 7 becomes "7_gp5_canon_gp5". The index
                             // keeps names apart that become equal by the replacement, such as
                             // "a-b" and "a b".
                             std::string name = std::to_string(info.index) + "_";
                             for (char c : info.param)
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });
// Without the corpus the suite has no instances, which GoogleTest would otherwise report as a
// failure.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(MidiExportCorpusFile);
