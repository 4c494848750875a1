// ScoreReleaser: the last reference is dropped on the worker, in order, and
// a score still owned elsewhere outlives the hand-over.

#include "files/scorerelease.h"
#include "model/defaults.h"
#include "score_builders.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using tavlo::files::ScoreReleaser;

// Records the thread and the order in which instances are destroyed.
struct Witness {
    Witness(int id, std::mutex* mutex, std::vector<std::pair<int, std::thread::id>>* log)
        : id(id), mutex(mutex), log(log)
    {
    }
    Witness(const Witness&) = delete;
    int id;
    std::mutex* mutex;
    std::vector<std::pair<int, std::thread::id>>* log;
    ~Witness()
    {
        std::lock_guard<std::mutex> lock(*mutex);
        log->emplace_back(id, std::this_thread::get_id());
    }
};

TEST(ScoreReleaser, DropsTheLastReferenceOffTheCallingThreadInOrder)
{
    std::mutex mutex;
    std::vector<std::pair<int, std::thread::id>> log;
    ScoreReleaser releaser;
    for (int id = 0; id < 3; ++id)
        releaser.release(std::make_shared<Witness>(id, &mutex, &log));
    releaser.release(nullptr); // ignored
    releaser.waitForDone();
    ASSERT_EQ(log.size(), 3u);
    for (int id = 0; id < 3; ++id) {
        EXPECT_EQ(log[std::size_t(id)].first, id);
        EXPECT_NE(log[std::size_t(id)].second, std::this_thread::get_id());
    }
}

TEST(ScoreReleaser, AScoreOwnedElsewhereStaysUntilItsLastOwnerLetsGo)
{
    std::mutex mutex;
    std::vector<std::pair<int, std::thread::id>> log;
    auto kept = std::make_shared<Witness>(7, &mutex, &log);
    {
        ScoreReleaser releaser;
        releaser.release(kept);
    } // waits for the worker
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(kept.use_count(), 1);
    kept.reset();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].second, std::this_thread::get_id());
}

TEST(ScoreReleaser, FreesScoresWhileTheCallerBuildsNewOnes)
{
    // The documents' keys and the typed bars are freed on the worker while
    // the calling thread builds documents with the same keys.
    const auto makeScore = [](int bars) {
        auto score = std::make_shared<tavlo::Score>();
        score->document = tavlo::gp::parsedModelDefaults();
        score->document["extra"] = tavlo::Json::object({{"uncommon key", 1}});
        score->tracks.push_back(tavlo::test::guitar(bars));
        score->barCount = bars;
        return score;
    };
    ScoreReleaser releaser;
    for (int i = 0; i < 8; ++i) {
        releaser.release(makeScore(500));
        const auto again = makeScore(20);
        EXPECT_EQ(again->document["extra"]["uncommon key"], 1);
        EXPECT_EQ(again->tracks[0].bars.size(), 20u);
    }
    releaser.waitForDone();
}

} // namespace
