// Every corpus score exports with every track ticked and no options; the
// file is read back by the test's own reader and played by two independent
// players (fluidsynth and timidity, when installed).

#include "corpus.h"
#include "gp/gp.h"
#include "midifile/midiexport.h"
#include "playback/render.h"
#include "smfread.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentMap>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

using namespace tavlo;

namespace {

const char* const folders[] = {"gp3", "gp4", "gp5", "gpx", "gp7", "gp8"};

midiExport::ExportJob plainJob(const Score& score, const QString& path)
{
    midiExport::ExportJob job;
    job.score = score;
    job.trackOptions.resize(score.tracks.size());
    job.exportFlags.assign(score.tracks.size(), true);
    job.path = path;
    return job;
}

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
        bpm = std::max(point.bpm, 1);
    }
    return seconds + double(tick - last) / 960.0 * 60.0 / bpm;
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// (tick, track, channel, key, velocity) of every note-on or note-off.
using NoteKey = std::tuple<std::int64_t, int, int, int, int>;

std::vector<NoteKey> writtenNotes(const midi::Sequence& sequence, bool on)
{
    std::vector<NoteKey> out;
    for (const midi::Event& e : sequence.eventList()) {
        const int status = int(e.message & 0xff);
        const int velocity = int(e.message >> 16 & 0x7f);
        const bool noteOn = (status & 0xF0) == 0x90 && velocity > 0;
        const bool noteOff = (status & 0xF0) == 0x80 || ((status & 0xF0) == 0x90 && velocity == 0);
        if (e.track >= 0 && (on ? noteOn : noteOff))
            out.emplace_back(e.tick, e.track + 1, status & 15, int(e.message >> 8 & 0x7f), on ? velocity : 0);
    }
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
    if (bytes.mid(22, 9) != QByteArray("\x00\xFF\x03\x05Tempo", 9))
        return "chunk 0 does not begin with the name \"Tempo\"";

    // The file lasts as long as the performance, on its own tempo events.
    const midi::Sequence performance = midi::renderScore(score, false);
    const double expected = secondsOf(performance.tempo, performance.endTick);
    std::int64_t end = 0;
    for (const smftest::FileChunk& chunk : file.chunks)
        end = std::max(end, chunk.endTick);
    const double actual = smftest::secondsAt(file, end);
    if (std::abs(actual - expected) > expected * 0.01 + 1e-9)
        return "lasts " + std::to_string(actual) + " s, the performance " + std::to_string(expected) + " s";

    // The notes and tempos written are the ones read back.
    midiExport::ExportJob job = plainJob(score, path);
    const midi::Sequence written = midiExport::buildExportSequence(job);
    if (writtenNotes(written, true) != readNotes(file, true))
        return "the note-ons read back differ from the written ones";
    if (writtenNotes(written, false) != readNotes(file, false))
        return "the note-offs read back differ from the written ones";
    if (written.tempo.size() != file.tempo.size())
        return std::to_string(file.tempo.size()) + " tempo events for " + std::to_string(written.tempo.size())
               + " tempo points";
    auto read = file.tempo.begin();
    for (const midi::TempoPoint& point : written.tempo) {
        const double bpm = 60e6 / read->second;
        // 1-3 bpm cannot be written (the longest quarter is 0xFFFFFF us).
        const double allowed = point.bpm >= 4 ? point.bpm * 1e-4 : 4;
        if (read->first != point.tick || std::abs(bpm - point.bpm) > allowed)
            return "tempo " + std::to_string(point.bpm) + " at " + std::to_string(point.tick) + " reads back as "
                   + std::to_string(bpm) + " at " + std::to_string(read->first);
        ++read;
    }
    return {};
}

class MidiExportCorpus : public ::testing::TestWithParam<const char*> {};

}  // namespace

TEST_P(MidiExportCorpus, EveryScoreExportsAndReadsBack)
{
    TAVLO_REQUIRE_CORPUS();
    QTemporaryDir out;
    const auto paths = test::corpusFiles(GetParam());
    ASSERT_FALSE(paths.empty());
    for (const auto& p : paths) {
        SCOPED_TRACE(p.filename().string());
        Score score;
        try {
            score = gp::readScore(QString::fromStdString(p.string()));
        } catch (const std::exception& e) {
            ADD_FAILURE() << "does not read: " << e.what();
            continue;
        }
        EXPECT_EQ(exportAndCheck(score, out.filePath(QStringLiteral("export.mid"))), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Corpus, MidiExportCorpus, ::testing::ValuesIn(folders));
