/*
 * Tests the tuning text format, its JSON form and the shipped presets. A line reads
 * key=pitches|program|label|name; parse reverses the pitches, so the last one in the text becomes
 * string 1. The middle test writes a small file and follows it through loadFrom, presetLabel and
 * presets. The last one holds the shipped file to rules of its own, such as no name or set of
 * pitches appearing twice.
 */
#include "score/tunings.h"

#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <set>

using namespace tavlo;

TEST(TuningGrammar, AcceptedLineAndEachReasonToDropOne)
{
    const std::vector<tunings::Tuning> ok = tunings::parse("x=40,45,50,55,59,64|25|Std|Standard");
    ASSERT_EQ(ok.size(), 1u);
    EXPECT_EQ(ok[0].pitches, (std::vector<int>{64, 59, 55, 50, 45, 40}));
    EXPECT_EQ(ok[0].program, 25);
    EXPECT_EQ(ok[0].label, "Std");
    EXPECT_EQ(ok[0].name, "Standard");

    // One bad piece drops the whole line, unlike in scale text, where just the piece goes. 128 is
    // refused both as a pitch and as a program, and hexadecimal does not count as a number.
    const char* dropped[] = {
        "x=40,41,42,43,44,45,46,47,48,49,50,51,52,53,54,55,56|25|Std|Standard",  // 17 pitches
        "x=40,45,128|25|Std|Standard",
        "x=40,45,-1|25|Std|Standard",
        "x=40,45|128|Std|Standard",
        "x=40,45|25|Std|",
        "x=40,45|25|Std|Standard|extra",
        "x=40,,45|25|Std|Standard",
        "x=|25|Std|Standard",
        "x=40,99999999999|25|Std|Standard",
        "x=40,45|0x19|Std|Standard",
        "no equals|25|Std|Standard",
    };
    for (const char* line : dropped)
        EXPECT_TRUE(tunings::parse(QString::fromLatin1(line)).empty()) << line;

    // Sixteen strings are allowed; CRLF and blanks around pieces are trimmed.
    const auto sixteen = tunings::parse("k=40,41,42,43,44,45,46,47,48,49,50,51,52,53,54,55|0| |A\r\n");
    ASSERT_EQ(sixteen.size(), 1u);
    EXPECT_EQ(sixteen[0].pitches.size(), 16u);
    EXPECT_TRUE(sixteen[0].label.isEmpty());
    EXPECT_EQ(sixteen[0].name, "A");
}

TEST(TuningPresets, JsonObjectsAndBanjoFlag)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile f(dir.filePath("Tunings.dat"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Both entries share pitches and label and differ only in name; the one spelled with a small b
    // gets no banjo flag below.
    f.write("a=67,50,55,59,62|105|G|Banjo - Open G\nb=67,50,55,59,62|105|G|banjo - lower\n");
    f.close();
    const std::vector<tunings::Tuning> list = tunings::loadFrom(dir.path());
    ASSERT_EQ(list.size(), 2u);
    EXPECT_TRUE(tunings::loadFrom(dir.filePath("none")).empty());
    EXPECT_EQ(tunings::presetLabel({62, 59, 55, 50, 67}, list), "G");
    // All strings must match: the first four of five are not enough.
    EXPECT_TRUE(tunings::presetLabel({62, 59, 55, 50}, list).isEmpty());

    const Json json = tunings::presets(list);
    ASSERT_EQ(json.size(), 2u);
    EXPECT_EQ(json[0]["name"], "Banjo - Open G");
    EXPECT_EQ(json[0]["values"], Json::parse("[62,59,55,50,67]"));
    EXPECT_EQ(json[0]["instrument"], 105);
    EXPECT_EQ(json[0].value("banjo", false), true);
    EXPECT_FALSE(json[1].contains("banjo"));

    // presets() of a program without an application object: no file, no presets.
    EXPECT_EQ(tunings::presets(), Json::array());
}

namespace {

// An unreadable file gives an empty list, which the entry count in the test below exposes.
std::vector<tunings::Tuning> shipped()
{
    QFile file(QStringLiteral(TAVLO_SOURCE_ASSETS_DIR "Tunings.dat"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return tunings::parse(QString::fromLatin1(file.readAll()));
}

}  // namespace

TEST(ShippedTunings, EveryLineParsesAndEntriesAreDistinct)
{
    QFile file(QStringLiteral(TAVLO_SOURCE_ASSETS_DIR "Tunings.dat"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromLatin1(file.readAll());
    int entryLines = 0;
    for (const QString& line : text.split('\n'))
        if (line.contains('=')) {
            ++entryLines;
            // Parsing line by line puts the broken line in the message; the total below then shows
            // that the whole text loses none.
            EXPECT_EQ(tunings::parse(line).size(), 1u) << line.toStdString();
        }
    const std::vector<tunings::Tuning> list = shipped();
    ASSERT_EQ(static_cast<int>(list.size()), entryLines);

    QSet<QString> names;
    std::set<std::vector<int>> pitches;
    std::set<size_t> stringCounts;
    for (const tunings::Tuning& t : list) {
        EXPECT_FALSE(names.contains(t.name.toLower())) << t.name.toStdString();
        names.insert(t.name.toLower());
        // insert().second is false for pitches seen before. With pitches unique, a tuning matches
        // one preset at most, so presetLabel has one possible answer.
        EXPECT_TRUE(pitches.insert(t.pitches).second) << t.name.toStdString();
        EXPECT_FALSE(t.label.isEmpty()) << t.name.toStdString();
        if (t.name.startsWith("Banjo - ")) {
            EXPECT_EQ(t.pitches.size(), 5u) << t.name.toStdString();
        }
        stringCounts.insert(t.pitches.size());
    }
    for (size_t n = 4; n <= 8; ++n)
        EXPECT_TRUE(stringCounts.count(n)) << n << " strings";

    auto find = [&](const char* name) -> const tunings::Tuning* {
        for (const tunings::Tuning& t : list)
            if (t.name == QLatin1String(name))
                return &t;
        // A missing name gives null, so each name is asserted before its pointer is used.
        return nullptr;
    };
    ASSERT_NE(find("Guitar - Standard"), nullptr);
    EXPECT_EQ(find("Guitar - Standard")->pitches, (std::vector<int>{64, 59, 55, 50, 45, 40}));
    ASSERT_NE(find("Bass - 4 strings"), nullptr);
    EXPECT_EQ(find("Bass - 4 strings")->pitches, (std::vector<int>{43, 38, 33, 28}));
    ASSERT_NE(find("Guitar - Drop D"), nullptr);
    // The lookup goes by pitches and returns the short label, not the name Guitar - Drop D.
    EXPECT_EQ(tunings::presetLabel({64, 59, 55, 50, 45, 38}, list), "Drop D");
}
