// The GPIF converter's cost stays proportional to what the file holds:
// elements referred to many times are counted before anything is built,
// shared lists are split once and sounds are looked up by key.

#include "messages.h"
#include "peak_memory.h"
#include "gp/modern/gpif.h"

#include "gpiffixture.h"
#include "zipfixture.h"

#include "gp/modern/modern.h"
#include "model/access.h"
#include "document_paths.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

namespace {

using tavlo::Json;
using tavlo::gp::buildGpifDocument;
using tavlo::gp::GpifContext;
using tavlo::gp::parseGpif;
using tavlo::test::GpifWriter;
using tavlo::test::messageOf;

const char* const budgetMessage = "GPIF score exceeds the import budget of 1,000,000 bars, beats and notes";
const char* const fileBudgetMessage = "far more than its size explains";

// The peak-memory bounds hold for the program as built, not in a sanitizer
// build.
using tavlo::test::peakMemoryCounts;

// Three master bars naming one bar whose voice repeats one beat of two notes.
GpifWriter sharedBeats()
{
    GpifWriter w;
    w.guitar();
    const int beat = w.beat({w.fretted(0, 1), w.fretted(1, 2)});
    const int bar = w.bar({w.voice({beat, beat}), -1, -1, -1});
    for (int i = 0; i < 3; ++i)
        w.masterBar({bar});
    return w;
}

TEST(GpifBounds, SharedElementsCountAsOftenAsTheyAreBuilt)
{
    const GpifWriter w = sharedBeats();
    GpifContext measured;
    const Json doc = w.build(measured);
    // Each master bar: its measure, two beats, four notes.
    EXPECT_EQ(measured.recordCount, 3u * (1 + 2 * 3));
    for (std::size_t m = 0; m < 3; ++m)
        EXPECT_EQ(tavlo::measureRecord(doc, 0, m)["voices"][0]["beats"].size(), 2u) << m;

    // Counted before building, the measure headers and the document track
    // are records too.
    struct Case {
        std::uint64_t budget;
        const char* message;
    };
    for (const Case& c : {Case{25, "(no error)"}, Case{24, budgetMessage}, Case{3, budgetMessage}}) {
        GpifContext context;
        context.recordBudget = c.budget;
        EXPECT_EQ(messageOf([&] { w.build(context); }), c.message) << c.budget;
        if (c.budget < 25) {
            EXPECT_EQ(context.recordCount, 0u) << "refused before building, budget " << c.budget;
        }
    }
}

TEST(GpifBounds, ImportStopsWhenTheScoreWouldNotFitInMemory)
{
    const GpifWriter w = sharedBeats();
    const std::uint64_t estimate = tavlo::scoreMemoryEstimate(3, 6, 12);
    GpifContext fits;
    fits.memoryLimit = estimate;
    EXPECT_EQ(messageOf([&] { w.build(fits); }), "(no error)");
    GpifContext over;
    over.memoryLimit = estimate - 1;
    EXPECT_EQ(messageOf([&] { w.build(over); }),
              "Score is too large to open: it would need more than 4 GiB of memory.");
    EXPECT_EQ(GpifContext().memoryLimit, std::uint64_t(4) << 30);
}

TEST(GpifBounds, ReferencesThatMultiplyAreRefusedBeforeAnyRecordIsBuilt)
{
    // A few kilobytes: 1,000 references to one beat of 1,000 references to
    // one note would build a million notes in a single measure.
    GpifWriter w;
    w.guitar();
    const int note = w.fretted(0, 1);
    const int beat = w.beat(std::vector<int>(1000, note));
    const int bar = w.bar({w.voice(std::vector<int>(1000, beat)), -1, -1, -1});
    w.masterBar({bar});
    w.masterBar({bar});
    GpifContext context;
    EXPECT_NE(messageOf([&] { w.build(context); }).find(fileBudgetMessage), std::string::npos);
    EXPECT_EQ(context.recordCount, 0u);
    EXPECT_EQ(context.noteCount, 0u);
    // Past the budget of one import whatever the file's size.
    GpifContext large;
    tavlo::gp::parseGpif(large, w.xml(), false, 100000000);
    Json doc = Json::object();
    EXPECT_EQ(messageOf([&] { tavlo::gp::buildGpifDocument(doc, large); }), budgetMessage);
    EXPECT_EQ(large.recordCount, 0u);
}

// `masterBars` master bars, each naming its own bar or, when `shared`, one
// bar for all, whose voice holds 140 beats of six notes: 981 records per
// master bar.
GpifWriter repeatedBars(int masterBars, bool shared)
{
    GpifWriter w;
    w.guitar();
    std::vector<int> notes;
    for (int s = 0; s < 6; ++s)
        notes.push_back(w.fretted(s, s + 1));
    const int beat = w.beat(notes, {}, w.rhythm(QStringLiteral("32nd")));
    const int sharedBar = w.bar({w.voice(std::vector<int>(140, beat)), -1, -1, -1});
    for (int i = 0; i < masterBars; ++i) {
        if (shared) {
            w.masterBar({sharedBar});
            continue;
        }
        std::vector<int> beats;
        for (int b = 0; b < 140; ++b) {
            std::vector<int> own;
            for (int s = 0; s < 6; ++s)
                own.push_back(w.fretted(s, (i + b + s) % 12));
            beats.push_back(w.beat(own, {}, w.rhythm(QStringLiteral("32nd"))));
        }
        w.masterBar({w.bar({w.voice(beats), -1, -1, -1})});
    }
    return w;
}

TEST(GpifBounds, SharedElementsCannotBuildMoreThanTheBytesOfTheScoreHold)
{
    // About 40 KB of XML naming one bar 1,000 times: 981,000 records, inside
    // the record budget but some 25 records for each byte of the score.
    const GpifWriter shared = repeatedBars(1000, true);
    ASSERT_LT(shared.xml().size(), 50000);
    GpifContext context;
    tavlo::test::resetPeakMemory();
    EXPECT_NE(messageOf([&] { shared.build(context); }).find(fileBudgetMessage), std::string::npos);
    EXPECT_EQ(context.recordCount, 0u) << "refused before building";
    if (peakMemoryCounts) {
        EXPECT_LT(tavlo::test::peakMemoryBytes(), std::uint64_t(1) << 30);
    }

    // The same records written out one by one open: the bound is on sharing,
    // not on the size of a score.
    const GpifWriter written = repeatedBars(5, false);
    GpifContext opened;
    const Json doc = written.build(opened);
    EXPECT_EQ(opened.recordCount, 5u * 981);
    EXPECT_EQ(tavlo::measureRecord(doc, 0, 4)["voices"][0]["beats"].size(), 140u);
    const GpifWriter sharedFew = repeatedBars(60, true);
    GpifContext few;
    EXPECT_NE(messageOf([&] { sharedFew.build(few); }).find(fileBudgetMessage), std::string::npos);
}

TEST(GpifBounds, TheBudgetCountsTheBytesOfTheFileNotOfTheXmlInside)
{
    // 60 master bars sharing one bar of 981 records: 58,860 records from a
    // few kilobytes of XML, padded by a comment of 400,000 bytes that a zip
    // stores in a few hundred.
    const GpifWriter w = repeatedBars(60, true);
    QByteArray xml = w.xml();
    const qsizetype end = xml.lastIndexOf("</GPIF>");
    ASSERT_GT(end, 0);
    xml.insert(end, "<!--" + QByteArray(400000, ' ') + "-->");
    const QByteArray zip = tavlo::test::writeZip({{"Content/score.gpif", xml.toStdString()}});
    ASSERT_LT(zip.size(), 6000);
    const std::string message = messageOf([&] { (void)tavlo::gp::decodeModern(zip); });
    EXPECT_EQ(message.rfind("The file would build a score of at least ", 0), 0u) << message;
    EXPECT_NE(message.find(" bars, beats and notes from a file of " + std::to_string(zip.size()) +
                           " bytes, far more than its size explains."),
              std::string::npos)
        << message;

    // The same XML read as the file itself stands for its own size.
    GpifContext unpacked;
    EXPECT_EQ(messageOf([&] {
                  parseGpif(unpacked, xml, false);
                  Json doc = Json::object();
                  buildGpifDocument(doc, unpacked);
              }),
              "(no error)");
    EXPECT_EQ(unpacked.recordCount, 60u * 981);
}

TEST(GpifBounds, VoiceGroupsOfASharedBarAreCountedOnce)
{
    // 40,000 master bars naming one bar of 250,000 voice slots, all empty
    // but the first: counting the groups per master bar would compare 10^10
    // words.
    GpifWriter w;
    w.guitar();
    std::vector<int> voiceIds(250000, -1);
    voiceIds[0] = w.voice({});
    const int bar = w.bar(voiceIds);
    for (int i = 0; i < 40000; ++i)
        w.masterBar({bar});
    const QByteArray xml = w.xml();
    w = GpifWriter();
    GpifContext context;
    tavlo::test::resetPeakMemory();
    parseGpif(context, xml, false);
    Json doc = Json::object();
    buildGpifDocument(doc, context);
    if (peakMemoryCounts) {
        EXPECT_LT(tavlo::test::peakMemoryBytes(), std::uint64_t(1) << 30);
    }
    const Json& measures = tavlo::trackRecord(doc, 0)["measures"];
    ASSERT_EQ(measures.size(), 40000u);
    EXPECT_EQ(measures[39999]["headerIndex"], 39999);
    EXPECT_EQ(context.recordCount, 40000u);
}

TEST(GpifBounds, AVoiceListSharedByManyMasterBarsIsSplitOnce)
{
    // 5,000 master bars naming one bar with 5,000 empty voice slots.
    constexpr int n = 5000;
    GpifWriter w;
    w.guitar();
    const int bar = w.bar(std::vector<int>(n, -1));
    for (int i = 0; i < n; ++i)
        w.masterBar({bar});
    GpifContext context;
    parseGpif(context, w.xml(), false);
    Json doc = Json::object();
    tavlo::test::resetPeakMemory();
    buildGpifDocument(doc, context);
    const std::uint64_t peak = tavlo::test::peakMemoryBytes();
    const Json& measures = tavlo::trackRecord(doc, 0)["measures"];
    ASSERT_EQ(measures.size(), std::size_t(n));
    EXPECT_TRUE(measures[n - 1]["voices"][0]["beats"].empty());
    // 25,000,000 words kept per master bar would take well over a gigabyte.
    if (peakMemoryCounts) {
        EXPECT_LT(peak, std::uint64_t(1) << 30);
    }
}

TEST(GpifBounds, ChordDiagramsAreReadOncePerStaffWhateverItsVoiceGroups)
{
    // 5,000 chord diagrams on a staff whose bar names 200 voice groups
    // (empty ones up to slot 398): the diagrams serve every group.
    constexpr int diagrams = 5000;
    QString items = QStringLiteral("<Property name=\"ChordCollection\"><Items>");
    for (int i = 0; i < diagrams; ++i)
        items += QStringLiteral("<Item id=\"c%1\" name=\"C%1\"><Diagram baseFret=\"0\"/></Item>").arg(i);
    items += QStringLiteral("</Items></Property>");
    GpifWriter w;
    w.guitar({}, QStringLiteral("40 45 50 55 59 64"), items);
    const int first = w.voice({w.beat({w.fretted(0, 3)}, QStringLiteral("<Chord>c4999</Chord>"))});
    const int second = w.voice({w.beat({w.fretted(5, 1)}, QStringLiteral("<Chord>c5</Chord>"))});
    std::vector<int> voiceSlots(399, -1);
    voiceSlots[0] = first;
    voiceSlots[2] = second;   // group 2
    voiceSlots[398] = w.voice({}); // group 200, unused
    w.masterBar({w.bar(voiceSlots)});
    const Json doc = w.build();
    ASSERT_EQ(tavlo::test::songTracks(doc).size(), 1u); // the groups merge into one track
    EXPECT_EQ(tavlo::test::beatOf(doc, 0, 0, 0, 0)["effect"]["chord"]["name"], "C4999");
    EXPECT_EQ(tavlo::test::beatOf(doc, 0, 0, 1, 0)["effect"]["chord"]["name"], "C5");
}

TEST(GpifBounds, SoundAutomationsFindTheirSoundByKey)
{
    // 30,000 sounds and as many automations at the start of the score: each
    // automation costs one lookup, not a pass over every sound.
    constexpr int n = 30000;
    QString sounds = QStringLiteral("<Sounds>");
    for (int i = 0; i < n; ++i)
        sounds += QStringLiteral("<Sound><Name>S%1</Name><Path>P</Path><Role>User</Role><MIDI><Program>%2</Program>"
                                 "</MIDI></Sound>")
                      .arg(i)
                      .arg(i % 128);
    sounds += QStringLiteral("</Sounds>");
    QString automations = QStringLiteral("<Automations>");
    int last = 0;
    for (int i = 0; i < n; ++i) {
        last = int((std::int64_t(i) * 7919) % n);
        automations += QStringLiteral("<Automation><Type>Sound</Type><Bar>0</Bar><Position>0</Position>"
                                      "<Value>P;S%1;User</Value></Automation>")
                           .arg(last);
    }
    automations += QStringLiteral("</Automations>");
    GpifWriter w;
    w.guitar(sounds + automations);
    w.simpleBar({w.beat({w.fretted(0, 3)})});
    const Json doc = w.build();
    EXPECT_EQ(tavlo::trackRecord(doc, 0)["channel"]["instrument"], last % 128);
}

} // namespace

namespace {

// A large score's XML: while it is parsed the progress function hears
// (0, 0) every few thousand elements, and false stops the parse there.
TEST(GpifBounds, ParsingALargeFileAsksWhetherToGoOn)
{
    GpifWriter w;
    w.guitar();
    for (int i = 0; i < 3000; ++i)
        w.simpleBar({w.beat({w.fretted(0, i % 12)})});
    const QByteArray xml = w.xml();

    std::vector<std::pair<int, int>> asked;
    const std::function<bool(int, int)> record = [&](int done, int total) {
        asked.emplace_back(done, total);
        return true;
    };
    GpifContext told;
    told.progress = &record;
    parseGpif(told, xml, false);
    ASSERT_GE(asked.size(), 4u) << "about 48,000 elements";
    for (const auto& pair : asked)
        EXPECT_EQ(pair, std::make_pair(0, 0));
    GpifContext quiet;
    parseGpif(quiet, xml, false);
    Json withProgress = Json::object();
    Json without = Json::object();
    told.progress = nullptr;
    buildGpifDocument(withProgress, told);
    buildGpifDocument(without, quiet);
    EXPECT_EQ(withProgress, without);

    int calls = 0;
    const std::function<bool(int, int)> stopSecond = [&](int, int) { return ++calls < 2; };
    GpifContext stopped;
    stopped.progress = &stopSecond;
    EXPECT_THROW(parseGpif(stopped, xml, false), tavlo::gp::GpifCancelled);
    EXPECT_EQ(calls, 2);
}

} // namespace
