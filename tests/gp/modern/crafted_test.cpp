// Small Guitar Pro files made to cost far more than their size explains
// (../shared/crafted): each opens or is refused by the record budget of its
// bytes on disk, counted before anything is built, and stays under 1 GiB.

#include "corpus.h"
#include "messages.h"
#include "peak_memory.h"

#ifdef TAVLO_HAVE_CODEC
#include "gp/gp.h"
#endif

#include <gtest/gtest.h>

#include <QString>

#include <filesystem>
#include <set>
#include <string>

namespace {

#ifdef TAVLO_HAVE_CODEC

const char* const refusedBySize = "far more than its size explains";

std::string readMessage(const std::filesystem::path& path)
{
    return tavlo::test::messageOf([&] { (void)tavlo::gp::readScore(QString::fromStdString(path.string())); });
}

TEST(CraftedFiles, SharedElementsPaddingAndRepeatedTablesAreRefusedBeforeBuilding)
{
    TAVLO_REQUIRE_CRAFTED();
    const struct {
        const char* file;
        bool opens;
    } cases[] = {
        // 47,000 master bars naming a few shared bars: 987,000 records.
        {"gpif-amp-47000.gp", false},
        // 100,000 master bars of one bar with 100,000 voice slots.
        {"gpif-voices-100000x100000.gp", false},
        // 2,000 chord diagrams and one track listed 64 times: one table, shared.
        {"gpif-chords-2000x64x16.gp", true},
        // 400,000 bytes of XML comment in 600 bytes of zip, then 961,500 records.
        {"gpif-pad-1500-400k.gp", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        tavlo::test::resetPeakMemory();
        const std::string message = readMessage(tavlo::test::craftedDir() / c.file);
        if (c.opens) {
            EXPECT_EQ(message, "(no error)");
        } else {
            EXPECT_NE(message.find(refusedBySize), std::string::npos) << message;
            EXPECT_NE(message.find("bytes"), std::string::npos) << message;
        }
        if (tavlo::test::peakMemoryCounts) {
            EXPECT_LT(tavlo::test::peakMemoryBytes(), std::uint64_t(1) << 30);
        }
    }
}

TEST(CraftedFiles, EveryGuitarProFileOpensOrIsRefusedUnderAGigabyte)
{
    // The folder holds more than the cases above may name: the rule holds
    // for whatever is there.
    TAVLO_REQUIRE_CRAFTED();
    const std::set<std::string> extensions = {".gp", ".gpx", ".gp3", ".gp4", ".gp5"};
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(tavlo::test::craftedDir())) {
        if (!entry.is_regular_file() || !extensions.count(entry.path().extension().string()))
            continue;
        SCOPED_TRACE(entry.path().filename().string());
        ++files;
        tavlo::test::resetPeakMemory();
        const std::string message = readMessage(entry.path());
        EXPECT_TRUE(message == "(no error)" || message.find(refusedBySize) != std::string::npos ||
                    message == tavlo::scoreTooLargeMessage)
            << message;
        if (tavlo::test::peakMemoryCounts) {
            EXPECT_LT(tavlo::test::peakMemoryBytes(), std::uint64_t(1) << 30);
        }
    }
    EXPECT_GT(files, 0);
}

#endif

} // namespace
