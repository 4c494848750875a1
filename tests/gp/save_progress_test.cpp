// A save tells how far it has come on the saving thread, the bars written and
// then the bars verified, and an answer of false stops it with the target,
// its folder and the problem record as they were.

#include "gp/barwriter.h"
#include "gp/save.h"

#include "save_fixtures.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

using tavlo::Json;
using namespace tavlo::test;
namespace gp = tavlo::gp;

namespace {

constexpr int kTracks = 3;
constexpr int kBars = 120;

Json progressDocument()
{
    return notesInEveryBeat(kTracks, kBars, [](int t, int m, int k) { return (t * 5 + m + k) % 12; });
}

struct Report {
    int done = 0;
    int total = 0;
    std::thread::id thread;
};

struct WorkerThreads {
    explicit WorkerThreads(int threads) { gp::detail::setBarWriterThreads(threads); }
    ~WorkerThreads() { gp::detail::setBarWriterThreads(0); }
};

QStringList folderEntries(const QString& path)
{
    return QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

// One thread and the default workers: every report comes from the calling
// thread, never goes back, counts twice the bars and ends with all of them
// just before the file is written.
TEST(SaveProgress, ToldTheBarsWrittenThenVerifiedOnTheSavingThread)
{
    const Json doc = progressDocument();
    for (int threads : {1, 0}) {
        SCOPED_TRACE(threads == 1 ? "one thread" : "worker threads");
        WorkerThreads workers(threads);
        QTemporaryDir dir;
        const QString target = dir.filePath("p.gp5");
        std::vector<Report> reports;
        const Json result = gp::saveFile(doc, target, {}, nullptr, false, 1, false, [&](int done, int total) {
            reports.push_back({done, total, std::this_thread::get_id()});
            return true;
        });
        EXPECT_EQ(result.value("method", ""), "native-gp5-writer");
        ASSERT_GE(reports.size(), 2u);
        EXPECT_EQ(reports.front().done, 0);
        for (std::size_t i = 0; i < reports.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(reports[i].thread, std::this_thread::get_id());
            EXPECT_EQ(reports[i].total, 2 * kBars);
            if (i > 0) {
                EXPECT_GE(reports[i].done, reports[i - 1].done);
            }
        }
        EXPECT_EQ(reports.back().done, 2 * kBars);
        if (threads == 1) {
            // The one-thread loops report every few bars of each half.
            const auto within = [&](int low, int high) {
                for (const Report& r : reports)
                    if (r.done > low && r.done < high)
                        return true;
                return false;
            };
            EXPECT_TRUE(within(0, kBars)) << "bars written";
            EXPECT_TRUE(within(kBars, 2 * kBars)) << "bars verified";
        }
    }
}

// Cancelled anywhere before the file is written: SaveCancelled, the file it
// would replace unchanged, no temporary file or backup beside it, and no
// problem to show.
TEST(SaveProgress, CancelLeavesTheTargetAsItWas)
{
    struct Case {
        const char* name;
        int threads;
        bool overItsOwnFile; // the opened file's bytes are compared first
        std::function<bool(int call, int done, int total)> stop;
    };
    const Case cases[] = {
        {"at the start", 1, false, [](int call, int, int) { return call == 1; }},
        {"while writing", 1, false, [](int, int done, int) { return done > 0 && done < kBars; }},
        {"while verifying", 1, false, [](int, int done, int total) { return done > kBars && done < total; }},
        {"just before the file is written", 1, false, [](int, int done, int total) { return done == total; }},
        {"over its own file", 1, true, [](int call, int, int) { return call == 2; }},
        {"on workers, after the start", 0, false, [](int call, int, int) { return call == 2; }},
        {"on workers, over its own file", 0, true, [](int call, int, int) { return call == 2; }},
        {"on workers, just before the file is written", 0, false,
         [](int, int done, int total) { return done == total; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorkerThreads workers(c.threads);
        QTemporaryDir dir;
        const QString target = dir.filePath("p.gp5");
        Json doc = progressDocument();
        // The file the save would replace, with the document it came from.
        const Json first = gp::saveFile(doc, target, {}, nullptr, false, 1, false);
        const QByteArray before = fileBytes(target);
        doc["sourceSha256"] = first.at("sha256");
        // An edit in the last bar: the comparison with that file's bytes
        // goes through every bar before it fails.
        Json& fret = beatAt(doc, kTracks - 1, kBars - 1, 0, 3)["notes"][0]["value"];
        fret = 11 - fret.get<int>();
        const QString source = c.overItsOwnFile ? target : QString();
        const QStringList entries = folderEntries(dir.path());

        Json problem = Json{{"left", "over"}};
        int calls = 0;
        bool stopped = false;
        const auto progress = [&](int done, int total) {
            stopped = c.stop(++calls, done, total);
            return !stopped;
        };
        EXPECT_THROW(gp::saveFile(doc, target, source, &problem, true, 3, false, progress), gp::SaveCancelled);
        EXPECT_TRUE(stopped);
        EXPECT_EQ(fileBytes(target), before);
        EXPECT_EQ(folderEntries(dir.path()), entries);
        EXPECT_EQ(problem, Json::object());
        // The same save, asked nothing, goes through.
        EXPECT_NO_THROW(gp::saveFile(doc, target, source, &problem, true, 3, false));
        EXPECT_NE(fileBytes(target), before);
    }
}
