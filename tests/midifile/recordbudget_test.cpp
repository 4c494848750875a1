// The record budget of a file (scoreRecordBudget in model/budget.h), taken
// from the real files: the records (bars of every track, beats, notes, the
// chord diagrams and mix-table changes beats hold) that each corpus file
// opens as, per byte of the file on disk. The table is printed, highest
// first, so the measurement can be re-run when the corpus grows:
//   ctest -R RecordBudget.CorpusRatio --output-on-failure -V
// The limit is ten times the highest ratio; the crafted MIDI files, which
// cost far more than their size explains, are refused before building.

#include "corpus.h"
#include "messages.h"
#include "peak_memory.h"

#include "edit/template.h"
#include "gp/gp.h"
#include "midifile/midiimport.h"
#include "midifile/midireader.h"
#include "model/budget.h"
#include "model/score.h"

#include <QFileInfo>
#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using tavlo::Json;
using tavlo::midiImport::File;
using tavlo::midiImport::ImportRow;

std::uint64_t documentRecords(const Json& document)
{
    std::uint64_t records = 0;
    for (const Json& track : document.at("song").at("tracks")) {
        ++records;
        for (const Json& measure : track.at("measures")) {
            ++records;
            for (const Json& voice : measure.at("voices"))
                for (const Json& beat : voice.at("beats")) {
                    records += 1 + beat.at("notes").size();
                    const Json& effect = beat.at("effect");
                    records += effect.value("chord", Json()).is_object() ? 1 : 0;
                    records += effect.value("mixTableChange", Json()).is_object() ? 1 : 0;
                }
        }
    }
    return records;
}

// Every track with notes, as the import dialog offers them, on a grid.
Json importedMidi(const File& file, int grid)
{
    std::vector<ImportRow> rows;
    for (const auto& track : file.tracks) {
        ImportRow row;
        row.selected = !track.notes.empty();
        const bool drum = track.channel == 9;
        row.tuning = drum ? std::vector<int>(6, 0) : std::vector<int>{64, 59, 55, 50, 45, 40};
        row.octave = tavlo::midiImport::fittingOctave(track, row.tuning);
        row.channel = track.channel;
        row.effectChannel = track.channel;
        row.program = track.program;
        rows.push_back(row);
    }
    return tavlo::midiImport::buildScore(file, rows, grid, grid, tavlo::editing::newScoreDocument(), {});
}

struct Ratio {
    std::string file;
    std::uint64_t records = 0;
    std::uint64_t bytes = 0;
    double value() const { return double(records) / double(bytes); }
};

TEST(RecordBudget, CorpusRatioSetsTheLimit)
{
    TAVLO_REQUIRE_CORPUS();
    std::vector<Ratio> ratios;
    for (const char* folder : {"gp3", "gp4", "gp5", "gpx", "gp7", "gp8"}) {
        for (const auto& path : tavlo::test::corpusFiles(folder)) {
            SCOPED_TRACE(path.string());
            const QString name = QString::fromStdString(path.string());
            Json document;
            ASSERT_NO_THROW(document = tavlo::gp::readFile(name));
            ratios.push_back({std::string(folder) + "/" + path.filename().string(), documentRecords(document),
                              std::uint64_t(QFileInfo(name).size())});
        }
    }
    for (const auto& path : tavlo::test::corpusFiles("midi")) {
        SCOPED_TRACE(path.string());
        const File file = tavlo::midiImport::readFile(QString::fromStdString(path.string()));
        // The finest grid that builds gives the most records.
        std::uint64_t most = 0;
        for (const int grid : {960, 240, 60}) {
            try {
                most = std::max(most, documentRecords(importedMidi(file, grid)));
            } catch (const std::exception&) {
            }
        }
        ASSERT_GT(most, 0u);
        ratios.push_back({"midi/" + path.filename().string(), most, std::uint64_t(file.byteSize)});
    }
    ASSERT_FALSE(ratios.empty());
    std::sort(ratios.begin(), ratios.end(), [](const Ratio& a, const Ratio& b) { return a.value() > b.value(); });
    std::printf("records per byte on disk, highest first:\n");
    for (std::size_t i = 0; i < ratios.size() && i < 12; ++i)
        std::printf("  %.4f  %8llu records  %8llu bytes  %s\n", ratios[i].value(),
                    static_cast<unsigned long long>(ratios[i].records),
                    static_cast<unsigned long long>(ratios[i].bytes), ratios[i].file.c_str());
    const double highest = ratios.front().value();
    std::printf("highest %.4f; limit %llu per byte (ten times, rounded up) plus %llu records\n", highest,
                static_cast<unsigned long long>(tavlo::scoreRecordsPerFileByte),
                static_cast<unsigned long long>(tavlo::scoreRecordAllowance));
    // Ten times the highest, rounded up to a whole record per byte.
    EXPECT_GE(double(tavlo::scoreRecordsPerFileByte), 10 * highest);
    EXPECT_LT(double(tavlo::scoreRecordsPerFileByte), 10 * highest + 1);
}

TEST(RecordBudget, CraftedMidiFilesAreRefusedBeforeTheirBeatsAreBuilt)
{
    TAVLO_REQUIRE_CRAFTED();
    // 20 drum notes held 20,000 bars, and one note in bar 4,369 of a 128/1
    // piece (86 rests a bar), each padded with a text event.
    for (const char* name : {"midi-long-20x20000-pad.mid", "midi-wide-1x4369-pad200.mid"}) {
        SCOPED_TRACE(name);
        const File file =
            tavlo::midiImport::readFile(QString::fromStdString((tavlo::test::craftedDir() / name).string()));
        tavlo::test::resetPeakMemory();
        const std::string message = tavlo::test::messageOf([&] { (void)importedMidi(file, 240); });
        EXPECT_NE(message.find("far more than its size explains"), std::string::npos) << message;
        EXPECT_NE(message.find("from a MIDI file of " + std::to_string(file.byteSize) + " bytes"), std::string::npos)
            << message;
        if (tavlo::test::peakMemoryCounts) {
            EXPECT_LT(tavlo::test::peakMemoryBytes(), std::uint64_t(1) << 30);
        }
    }
}

} // namespace
