// The record budget of a GP3-5 file: the bars of every track it declares,
// and the beats and notes it holds, against the bytes of the file.

#include "codec_fixtures.h"
#include "score_generator.h"

#include "gp/gp.h"
#include "model/budget.h"
#include "model/score.h"
#include "document_paths.h"

#include <gtest/gtest.h>

#include <string>

using namespace tavlo;
using namespace tavlo::gp::test;

namespace {

TEST(CodecBudget, DeclaredBarsBeyondTheBytesAreRefusedBeforeAnyIsRead)
{
    // Three bars of one track; then the same file declaring bars and tracks
    // whose bar records alone its bytes cannot hold.
    const QByteArray small = gp::encode(tavlo::bench::generateScore({1, 3, 4, 2}));
    EXPECT_EQ(thrownMessage([&] { (void)gp::decode(small); }), "(no exception)");
    const QByteArray counts = le32(3) + le32(1);
    ASSERT_EQ(small.count(counts), 1);
    const struct {
        int bars;
        int tracks;
        bool byBudget;
    } cases[] = {
        {100000, 10, true},  // a million bar records from a few kilobytes
        {10000, 2, false},   // within the allowance: read until the bytes fail
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bars);
        QByteArray file = small;
        file.replace(file.indexOf(counts), counts.size(), le32(c.bars) + le32(c.tracks));
        const std::string message = thrownMessage([&] { (void)gp::decode(file); });
        if (c.byBudget)
            EXPECT_EQ(message, "The file would build a score of at least " +
                                   std::to_string(std::uint64_t(c.bars) * c.tracks) + " bars, beats and notes from a file of " +
                                   std::to_string(file.size()) + " bytes, far more than its size explains.");
        else
            EXPECT_EQ(message.find("far more than its size explains"), std::string::npos) << message;
    }
}

TEST(CodecBudget, LargeGeneratedScoresStayFarInsideTheBudget)
{
    // The generated 64-track score of bars of four beats of two notes (the
    // codec benchmark's large score has 2,000 of them; 200 read here): its
    // records per byte are those of any length of it.
    const tavlo::bench::GeneratedScoreShape shape{64, 200, 4, 2};
    const QByteArray bytes = gp::encode(tavlo::bench::generateScore(shape));
    const std::uint64_t records = 64u * 200 * (1 + 4 * (1 + 2));
    EXPECT_LT(records * 4, scoreRecordsPerFileByte * std::uint64_t(bytes.size()));
    Json document;
    ASSERT_EQ(thrownMessage([&] { document = gp::decode(bytes); }), "(no exception)");
    EXPECT_EQ(tavlo::test::songTracks(document).size(), 64u);
    EXPECT_EQ(document["song"]["measureHeaders"].size(), 200u);
}

} // namespace
