// A read that decodes the bars on worker threads gives the one-thread read's
// result for every file: the same document and typed score, the same error
// for damaged bytes, the same cancel.

#include "gp/barread.h"
#include "gp/barwriter.h"
#include "gp/gp.h"
#include "model/workers.h"

#include "codec_fixtures.h"
#include "score_generator.h"
#include "corpus.h"
#include "model/access.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sched.h>

#include <algorithm>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

using tavlo::Json;
using tavlo::Score;
namespace gp = tavlo::gp;

namespace {

// The read with worker threads and the one-thread read of the same file.
struct TwoReads {
    std::string parallel;
    std::string serial;
    bool usedWorkers = false;
    Score parallelScore;
    Score serialScore;
};

// The error of a read, or "read" and the score.
std::string readOutcome(const QString& path, Score& score)
{
    try {
        score = gp::readScore(path);
        return "read";
    } catch (const std::exception& e) {
        return e.what();
    }
}

TwoReads readBothWays(const QString& path)
{
    TwoReads r;
    gp::detail::setBarWriterThreads(0);
    r.parallel = readOutcome(path, r.parallelScore);
    r.usedWorkers = gp::detail::lastReadUsedWorkers();
    gp::detail::setBarWriterThreads(1);
    r.serial = readOutcome(path, r.serialScore);
    gp::detail::setBarWriterThreads(0);
    return r;
}

QString writeFile(const QTemporaryDir& dir, const char* name, const QByteArray& bytes)
{
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return QString();
    return path;
}

void expectSameReads(const TwoReads& r, const std::string& what)
{
    EXPECT_EQ(r.parallel, r.serial) << what;
    if (r.parallel == "read" && r.serial == "read") {
        EXPECT_TRUE(r.parallelScore == r.serialScore) << what << ": typed scores differ";
        EXPECT_EQ(r.parallelScore.document, r.serialScore.document) << what << ": documents differ";
    }
}

Json& beatOf(Json& doc, int t, int m, int k)
{
    return tavlo::beatRecord(doc, t, m, 0, k);
}

} // namespace

TEST(ParallelRead, CorpusFilesReadAsOnOneThread)
{
    TAVLO_REQUIRE_CORPUS();
    // Small files too, so that the walk meets every kind of record.
    gp::detail::setParallelReadMinimum(2);
    int parallelReads = 0;
    for (const char* folder : {"gp3", "gp4", "gp5"}) {
        for (const auto& file : tavlo::test::corpusFiles(folder)) {
            const QString path = QString::fromStdString(file.string());
            const TwoReads r = readBothWays(path);
            expectSameReads(r, file.string());
            // The walk over the bytes found every bar where the decode ends
            // the one before (a run accepts nothing else).
            if (r.parallel == "read" && std::size_t(r.serialScore.barCount) * r.serialScore.tracks.size() >= 2) {
                EXPECT_TRUE(r.usedWorkers) << file.string();
                parallelReads += r.usedWorkers ? 1 : 0;
            }
        }
    }
    gp::detail::setParallelReadMinimum(0);
    EXPECT_GT(parallelReads, 60);
}

TEST(ParallelRead, TiesAcrossRunBoundariesTakeTheFretBeforeThem)
{
    // One track, so every run boundary falls inside it. Cases: every bar
    // starts with a tie to the last note before it; the same after a rest
    // (a tie without a note before it stays a tie at its own fret); a tie to
    // an earlier note of the bar before, whose last beat holds another
    // string; ties in the second voice; several tracks with ties.
    enum class Before { Note, Rest, EarlierInTheBar };
    struct Case {
        const char* name;
        int tracks;
        Before before;
        int voice;
    };
    const Case cases[] = {
        {"tie into every bar", 1, Before::Note, 0},
        {"tie after a rest", 1, Before::Rest, 0},
        {"tie to an earlier note of the bar before", 1, Before::EarlierInTheBar, 0},
        {"second voice", 1, Before::Note, 1},
        {"three tracks", 3, Before::Note, 0},
        {"three tracks, ties to earlier notes of the bars before", 3, Before::EarlierInTheBar, 0},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        Json doc = tavlo::bench::generateScore({c.tracks, 240, 4, 1});
        for (int t = 0; t < c.tracks; ++t) {
            Json& measures = tavlo::trackRecord(doc, t)["measures"];
            if (c.voice == 1)
                for (Json& measure : measures)
                    measure["voices"][1] = measure["voices"][0];
            for (int m = 1; m < 240; ++m) {
                Json& beats = measures[m - 1]["voices"][c.voice]["beats"];
                Json& last = beats.back();
                Json& first = measures[m]["voices"][c.voice]["beats"][0]["notes"][0];
                first["value"] = (m * 5 + t) % 20;
                switch (c.before) {
                case Before::Note:
                    last["notes"][0] = first;
                    break;
                case Before::Rest:
                    last["notes"] = Json::array();
                    break;
                case Before::EarlierInTheBar: {
                    ASSERT_GE(beats.size(), 3u);
                    Json other = first;
                    other["string"] = first["string"].get<int>() % 6 + 1;
                    last["notes"] = Json::array({other});
                    beats[beats.size() - 2]["notes"] = Json::array({first});
                    first["value"] = (first["value"].get<int>() + 1) % 20;
                    break;
                }
                }
                first["type"]["value"] = 2;
            }
        }
        const QString path = writeFile(dir, "ties.gp5", gp::encode(doc));
        ASSERT_FALSE(path.isEmpty());
        const TwoReads r = readBothWays(path);
        ASSERT_EQ(r.serial, "read") << c.name;
        expectSameReads(r, c.name);
        EXPECT_TRUE(r.usedWorkers) << c.name;
        if (c.before == Before::EarlierInTheBar) {
            // Stored at another fret, each tie still reads its origin's.
            const Json& tie = tavlo::beatRecord(r.serialScore.document, 0, 7, 0, 0)["notes"][0];
            EXPECT_EQ(tie["value"], (7 * 5) % 20) << c.name;
            EXPECT_EQ(tie["type"]["value"], 2) << c.name;
        }
    }
}

TEST(ParallelRead, DamagedBytesGiveTheOneThreadError)
{
    // Seeded changes of one to four bytes anywhere after the headers of a
    // three-track score with a chord, a text, bends and mix-table changes.
    Json doc = tavlo::bench::generateScore({3, 16, 4, 2, 4, -1, 3, 5, 7});
    beatOf(doc, 0, 2, 1)["text"] = "Intro";
    beatOf(doc, 1, 5, 0)["effect"]["chord"] = gp::chordAsGp5Reads(tavlo::gp::defaultRecord("Chord"), 6);
    const QByteArray clean = gp::encode(doc);
    QTemporaryDir dir;
    {
        const QString path = writeFile(dir, "clean.gp5", clean);
        const TwoReads r = readBothWays(path);
        ASSERT_EQ(r.serial, "read");
        expectSameReads(r, "undamaged");
        EXPECT_TRUE(r.usedWorkers);
    }
    std::mt19937 random(20261228);
    const qsizetype from = clean.size() / 5;
    int failures = 0;
    for (int i = 0; i < 100; ++i) {
        QByteArray damaged = tavlo::gp::test::seededDamage(clean, from, random);
        if (i % 10 == 0)
            damaged.chop(qsizetype(random() % 64) + 1);
        const QString path = writeFile(dir, "damaged.gp5", damaged);
        const TwoReads r = readBothWays(path);
        expectSameReads(r, "case " + std::to_string(i));
        failures += r.serial == "read" ? 0 : 1;
    }
    EXPECT_GT(failures, 20); // the table does reach the errors
}

// A process that may run on one core only (as under taskset, or in a
// container of one CPU) reads on the calling thread: workers there would
// only take turns with it.
TEST(ParallelRead, OneCoreReadsOnTheCallingThread)
{
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    if (CPU_COUNT(&all) < 2)
        GTEST_SKIP() << "one core only";
    QTemporaryDir dir;
    const QString path = writeFile(dir, "large.gp5", gp::encode(tavlo::bench::generateScore({4, 300, 4, 2})));
    ASSERT_FALSE(path.isEmpty());
    gp::detail::setBarWriterThreads(0);
    const auto readsOnWorkers = [&path] {
        (void)gp::readScore(path);
        return gp::detail::lastReadUsedWorkers();
    };
    EXPECT_TRUE(readsOnWorkers());

    cpu_set_t one;
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &all)) {
            CPU_SET(cpu, &one);
            break;
        }
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    EXPECT_EQ(tavlo::workerThreads(64), 1);
    EXPECT_FALSE(readsOnWorkers()) << "one core: no workers";
    ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
    EXPECT_EQ(tavlo::workerThreads(64), std::min(8, CPU_COUNT(&all)));
    EXPECT_TRUE(readsOnWorkers());
}

TEST(ParallelRead, ProgressRisesToTheBarCountAndCancels)
{
    QTemporaryDir dir;
    const QString path = writeFile(dir, "progress.gp5", gp::encode(tavlo::bench::generateScore({4, 300, 4, 2})));
    ASSERT_FALSE(path.isEmpty());
    gp::detail::setBarWriterThreads(0);
    std::vector<int> reported;
    const Score score = gp::readScore(path, [&](int read, int count) {
        EXPECT_EQ(count, 300);
        reported.push_back(read);
        return true;
    });
    EXPECT_TRUE(gp::detail::lastReadUsedWorkers());
    ASSERT_FALSE(reported.empty());
    EXPECT_EQ(reported.back(), 300);
    EXPECT_TRUE(std::is_sorted(reported.begin(), reported.end()));
    EXPECT_TRUE(score == gp::readScore(path));

    // Cancelled at the first report and at the last one.
    for (bool atLast : {false, true}) {
        int calls = 0;
        EXPECT_THROW(gp::readScore(path,
                                   [&](int read, int) {
                                       ++calls;
                                       return atLast ? read < 300 : false;
                                   }),
                     gp::ReadCancelled)
            << atLast;
        EXPECT_GE(calls, 1);
    }

    // A progress function that throws ends the read with its error, as on one thread.
    for (int threads : {0, 1}) {
        gp::detail::setBarWriterThreads(threads);
        EXPECT_EQ(tavlo::gp::test::thrownMessage([&] {
                      gp::readScore(path, [](int, int) -> bool { throw std::runtime_error("progress failed"); });
                  }),
                  "progress failed")
            << threads;
    }
    gp::detail::setBarWriterThreads(0);
}

TEST(ParallelRead, DamagedOlderFilesGiveTheOneThreadError)
{
    // The largest GP3 and GP4 files of the corpus, with seeded changes after
    // their first fifth.
    TAVLO_REQUIRE_CORPUS();
    QTemporaryDir dir;
    for (const char* folder : {"gp3", "gp4"}) {
        std::filesystem::path largest;
        for (const auto& file : tavlo::test::corpusFiles(folder))
            if (largest.empty() || std::filesystem::file_size(file) > std::filesystem::file_size(largest))
                largest = file;
        ASSERT_FALSE(largest.empty()) << folder;
        QFile in(QString::fromStdString(largest.string()));
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        const QByteArray clean = in.readAll();
        std::mt19937 random(1228);
        const qsizetype from = clean.size() / 5;
        for (int i = 0; i < 40; ++i) {
            QByteArray damaged = clean;
            for (int k = 0, changes = 1 + int(random() % 3); k < changes; ++k)
                damaged[from + qsizetype(random() % std::uint32_t(clean.size() - from))] = char(random() % 256);
            const QString path = writeFile(dir, "damaged.gp", damaged);
            expectSameReads(readBothWays(path), largest.filename().string() + " case " + std::to_string(i));
        }
    }
}
