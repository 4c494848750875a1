// Eight threads read the same score at once, before anything else in the
// process has touched the shared tables.

#include "corpus.h"

#include "gp/gp.h"

#include <thread>
#include <vector>

using namespace tavlo;

// Eight threads read one corpus file into separate result slots, and after the join each result is
// compared with a read made on the calling thread.
TEST(CodecThreads, EightConcurrentReadsGiveTheSingleThreadResult)
{
    TAVLO_REQUIRE_CORPUS();
    const QString path = QString::fromStdString((tavlo::test::corpusDir() / "gp5" / "canon.gp5").string());
    constexpr int kThreads = 8;
    std::vector<Score> results(kThreads);
    std::vector<std::string> errors(kThreads);
    {
        std::vector<std::thread> threads;
        for (int i = 0; i < kThreads; ++i)
            threads.emplace_back([&, i] {
                // An exception leaving a thread's function would end the process, so its text is
                // kept for the check.
                try {
                    results[i] = gp::readScore(path);
                } catch (const std::exception& e) {
                    errors[i] = e.what();
                }
            });
        for (auto& t : threads)
            t.join();
    }
    // Must stay after the join, because an earlier read would fill the shared tables first.
    const Score single = gp::readScore(path);
    for (int i = 0; i < kThreads; ++i) {
        EXPECT_EQ(errors[i], "") << "thread " << i;
        EXPECT_TRUE(results[i].document == single.document) << "thread " << i;
        // Equal sizes are required before indexing below.
        ASSERT_EQ(results[i].tracks.size(), single.tracks.size());
        for (std::size_t t = 0; t < single.tracks.size(); ++t)
            EXPECT_TRUE(results[i].tracks[t] == single.tracks[t]) << "thread " << i << " track " << t;
    }
}
