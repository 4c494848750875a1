/*
 * Checks tablature text and page calculations against exact expected results. leadSong and fretted
 * build small songs as Json; the tests change single fields and pass the song to renderAsciiTab,
 * which gives the bare tablature blocks, or to asciiTabText, which also puts the song and track
 * names on top and adds voice headings where they are needed. The last test stands apart and
 * covers printPageRange and exportPageSizeMm. The tests build their own input, so they share no
 * state and can run in any order.
 */
#include "dialogs/asciitab.h"
#include "files/pageexport.h"

#include "document_builders.h"

#include <gtest/gtest.h>

using namespace tavlo;
using tavlo::test::makeBeat;
using tavlo::test::makeDocument;
using tavlo::test::makeNote;

namespace {

// One track "Lead" in a song "Song"; each bar is a list of beats.
Json leadSong(const std::vector<std::vector<Json>>& bars)
{
    Json document = makeDocument(1, static_cast<int>(bars.size()));
    Json& song = document["song"];
    Json& track = song["tracks"][0];
    track["name"] = "Lead";
    // Only voice 0 of a bar is replaced. A bar given as {} gets an empty beat list, which is how
    // the tests ask for a bar without beats.
    for (std::size_t i = 0; i < bars.size(); ++i)
        track["measures"][i]["voices"][0]["beats"] = Json(bars[i]);
    return song;
}

// The pairs are (string, fret), so {1, 12} is fret 12 on string 1. The type applies to each note
// of the beat, and since it comes last, a caller who sets it must pass the dotted flag too.
Json fretted(int value, std::initializer_list<std::pair<int, int>> notes, bool dotted = false, int type = 1)
{
    Json beat = makeBeat(value);
    beat["duration"]["isDotted"] = dotted;
    for (const auto& [string, fret] : notes)
        beat["notes"].push_back(makeNote(string, fret, type));
    return beat;
}

}  // namespace

TEST(AsciiTab, LeadExampleIsExact)
{
    const Json song = leadSong({{fretted(4, {{1, 0}}), fretted(4, {{1, 2}}), fretted(4, {{1, 12}}, true),
                                 fretted(4, {{1, 3}})}});
    // A column here is the longer of 3 characters and the fret text plus one dash: "0--" and "12-"
    // both take 3, so four beats fill 12. The note values line up with the frets because their
    // line starts with two spaces, the width of "1|".
    EXPECT_EQ(asciiTabText(song, 0, 80, true).toStdString(),
              "Song\nLead\n\n  4  4  4. 4   \n1|0--2--12-3--|\n2|------------|\n3|------------|\n4|------------|\n"
              "5|------------|\n6|------------|\n\n");
}

TEST(AsciiTab, BarsMarkersAndVoices)
{
    // An empty bar, a dead note and a tie, and a fret of 100 that widens its
    // column on every string.
    Json song = leadSong({{}, {fretted(8, {{1, 100}, {2, 5}}), fretted(8, {{3, 0}}, false, 3),
                               fretted(8, {{3, 0}}, false, 2)}});
    QString text = renderAsciiTab(song, 0, 80, false, 0);
    // Fret 100 needs 4 characters, so string 2 shows "5---" for the same beat. With two beats of 3
    // the bar is 4 + 3 + 3 = 10 wide.
    EXPECT_EQ(text.toStdString(), "1|----|100-------|\n2|----|5---------|\n3|----|----x--~--|\n4|----|----------|\n"
                                  "5|----|----------|\n6|----|----------|\n\n");

    // A marker on bar 1 comes before any tablature; one on bar 3 ends the block.
    song = leadSong({{fretted(4, {{1, 1}})}, {fretted(4, {{1, 2}})}, {fretted(4, {{1, 3}})}});
    song["measureHeaders"][0]["marker"] = Json{{"title", "Intro"}};
    song["measureHeaders"][2]["marker"] = Json{{"title", "Verse"}};
    text = renderAsciiTab(song, 0, 80, false, 0);
    EXPECT_TRUE(text.startsWith(QStringLiteral("[Intro]\n1|1--|2--|\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("6|---|---|\n\n[Verse]\n1|3--|\n")));

    // A second voice of only empty beats brings no headings; a real beat does.
    song = leadSong({{fretted(4, {{1, 1}})}});
    song["tracks"][0]["measures"][0]["voices"][1]["beats"] = Json::array({makeBeat(4, 0)});
    EXPECT_FALSE(asciiTabText(song, 0, 80, false).contains(QStringLiteral("Voice 1")));
    song["tracks"][0]["measures"][0]["voices"][1]["beats"] = Json::array({fretted(2, {{2, 7}})});
    const QString both = asciiTabText(song, 0, 80, false);
    EXPECT_TRUE(both.contains(QStringLiteral("Voice 1\n1|1--|")));
    EXPECT_TRUE(both.contains(QStringLiteral("Voice 2\n1|---|\n2|7--|")));
}

TEST(AsciiTab, WrapsWholeBars)
{
    // Each bar of 4 quarter notes is 12 wide plus its bar line.
    std::vector<std::vector<Json>> bars(5, {fretted(4, {{1, 1}}), fretted(4, {{1, 1}}), fretted(4, {{1, 1}}),
                                            fretted(4, {{1, 1}})});
    const QString text = renderAsciiTab(leadSong(bars), 0, 40, false, 0);
    for (const QString& line : text.split(QLatin1Char('\n')))
        EXPECT_LE(line.size(), 40) << line.toStdString();
    // Two bars take 2 + 13 + 13 = 28 columns and a third would make 41, over the limit of 40.
    // Counting "1|" counts blocks, because a fret 1 is followed by a dash and so never matches.
    EXPECT_EQ(text.count(QStringLiteral("1|")), 3) << "a third bar would reach 40 columns: 2, 2, 1";

    // A bar wider than the limit stands alone.
    std::vector<Json> wide(14, fretted(16, {{1, 1}}));
    const QString alone = renderAsciiTab(leadSong({{fretted(4, {{1, 1}})}, wide, {fretted(4, {{1, 1}})}}), 0, 40,
                                         false, 0);
    EXPECT_EQ(alone.count(QStringLiteral("1|")), 3);
    EXPECT_TRUE(alone.contains(QStringLiteral("1|") + QStringLiteral("1--").repeated(14) + QStringLiteral("|\n")));
}

TEST(AsciiTab, DamagedRecordsThrow)
{
    Json song = leadSong({{fretted(4, {{1, 1}})}});
    song["tracks"][0]["measures"][0]["voices"][0]["beats"][0]["duration"]["isDotted"] = 3;
    EXPECT_THROW(asciiTabText(song, 0, 80, true), Json::exception);
    // The song is built again so that the second exception can only come from the name, not from
    // the dotted flag spoiled above.
    song = leadSong({{fretted(4, {{1, 1}})}});
    song["tracks"][0]["name"] = 5;
    EXPECT_THROW(asciiTabText(song, 0, 80, true), Json::exception);
}

TEST(PageExport, PrintRangeAndPageSize)
{
    struct Range {
        int from, to, first, end;
    };
    // Input pages count from 1 and 0 leaves that side open; the result counts from 0 with an
    // exclusive end. Pages 2..3 give (1, 3), a start of 7 is held to the last of 5 pages and gives
    // (4, 5), and the reversed 4..3 gives the empty range (3, 3).
    for (const Range& r : {Range{0, 0, 0, 5}, Range{2, 3, 1, 3}, Range{7, 0, 4, 5}, Range{4, 3, 3, 3}}) {
        SCOPED_TRACE(testing::Message() << r.from << ".." << r.to);
        EXPECT_EQ(printPageRange(r.from, r.to, 5), std::make_pair(r.first, r.end));
    }
    EXPECT_EQ(printPageRange(0, 0, 0), std::make_pair(0, 0));

    auto sized = [](Json x, Json y) { return Json{{"pageSetup", {{"pageSize", {{"x", x}, {"y", y}}}}}}; };
    EXPECT_EQ(exportPageSizeMm(sized(210, 297)), QSizeF(210, 297));
    // Each side is held to 50..2000 on its own: 9000 drops to 2000 while 20 rises to 50.
    EXPECT_EQ(exportPageSizeMm(sized(9000, 20)), QSizeF(2000, 50)) << "held like the layout holds it";
    EXPECT_EQ(exportPageSizeMm(sized(0, -5)), QSizeF(50, 50));
}
