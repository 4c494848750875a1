// Bar lengths, bar references, inserting bars, growing the score and the
// time-signature rewrite over a range.

#include "edit/barstructure.h"
#include "edit/template.h"
#include "edit_documents.h"
#include "model/reader.h"
#include "model/access.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using tavlo::Json;
using namespace tavlo::test;
namespace ed = tavlo::editing;

namespace {

Json header(int numerator, int denominator)
{
    // Starts from a complete header of a new score, so that the other fields exist and only the
    // time signature differs.
    Json h = ed::newScoreDocument()["song"]["measureHeaders"][0];
    h["timeSignature"]["numerator"] = numerator;
    h["timeSignature"]["denominator"]["value"] = denominator;
    return h;
}

// `line` counts from 0, but `start` is a bar number counting from 1.
void setLyricLine(Json& document, int line, const std::string& text, int start)
{
    Json& entry = document["song"]["lyrics"]["lines"][std::size_t(line)];
    entry["lyrics"] = text;
    entry["startingMeasure"] = start;
}

}  // namespace

TEST(BarTicks, ComputesInSixtyFourBitsAndRefusesOutOfRangeParts)
{
    // A quarter note is 960 ticks, so a bar is numerator * 3840 / denominator: 3 * 3840 / 8 = 1440
    // and 7 * 3840 / 16 = 1680.
    EXPECT_EQ(ed::barTicks(header(4, 4)), 3840);
    EXPECT_EQ(ed::barTicks(header(3, 8)), 1440);
    EXPECT_EQ(ed::barTicks(header(128, 1)), 491520);
    EXPECT_EQ(ed::barTicks(header(7, 16)), 1680);
    // Both parts are limited to 1..128, and the pairs step just outside at 0 and 129. A
    // denominator of 0 has to be refused before the division.
    for (auto [n, d] : {std::pair{0, 4}, {-3, 4}, {129, 4}, {600000, 4}, {4, 0}, {4, 129}}) {
        SCOPED_TRACE(std::to_string(n) + "/" + std::to_string(d));
        // Written out as try and catch because EXPECT_THROW would check the type of the error but
        // not its message.
        try {
            ed::barTicks(header(n, d));
            FAIL() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Score value out of bounds");
        }
    }
}

TEST(BarReferences, ShiftOnRemovalAndInsertionAndStayInTheScore)
{
    struct Row {
        int value;
        int index;
        bool inserted;
        int barCount;
        int expected;
    };
    // `value` is a bar number from 1 and `index` a position from 0. Removing index 2 takes out bar
    // 3: bar 4 becomes 3, bar 1 stays, and 12 is held to the count of 9. Inserting at index 1 puts
    // a new bar 2 in place, so 2 becomes 3 while 1 stays. A reference of 0 is raised to 1.
    const Row rows[] = {
        {3, 2, false, 9, 3},  // the removed bar itself: the bar that took its place
        {4, 2, false, 9, 3},
        {1, 2, false, 9, 1},
        {12, 2, false, 9, 9}, // past the bar count: held to it
        {1, 0, true, 4, 2},
        {1, 1, true, 4, 1},
        {2, 1, true, 4, 3},
        {0, 1, true, 4, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.value) + " at " + std::to_string(r.index));
        EXPECT_EQ(ed::shiftBarReference(r.value, r.index, r.inserted, r.barCount), r.expected);
    }
}

TEST(BarReferences, MoveLyricsWithTextAndTheClipboard)
{
    Json document = documentWith(4);
    Json& song = document["song"];
    setLyricLine(document, 0, "la", 3);
    setLyricLine(document, 1, "", 3); // an empty line keeps its reference
    song["clipboard"] = tavlo::gp::parsedModelDefaults().at("Clipboard");
    song["clipboard"]["startMeasure"] = 2;
    song["clipboard"]["stopMeasure"] = 4;
    // The header goes first, so the song passed to the shift already has its three remaining bars.
    song["measureHeaders"].erase(song["measureHeaders"].begin() + 1);
    ed::shiftBarReferences(song, 1, false);
    // Bar 2 was removed. The lyrics move from 3 to 2 and the clipboard's end from 4 to 3, while
    // its start stays at 2, now the bar that took the removed one's place.
    EXPECT_EQ(song["lyrics"]["lines"][0]["startingMeasure"], 2);
    EXPECT_EQ(song["lyrics"]["lines"][1]["startingMeasure"], 3);
    EXPECT_EQ(song["clipboard"]["startMeasure"], 2);
    EXPECT_EQ(song["clipboard"]["stopMeasure"], 3);

    // Lyrics that are not text raise an error; they are not skipped like an empty line.
    song["lyrics"]["lines"][2]["lyrics"] = 5;
    EXPECT_THROW(ed::shiftBarReferences(song, 0, true), Json::type_error);
}

TEST(InsertBar, CopiesTheSourceHeaderAndRetimes)
{
    Json document = documentWith(2, 2);
    document["song"]["measureHeaders"][1] = header(3, 4);
    document["song"]["measureHeaders"][1]["tripletFeel"]["value"] = 1;
    beatsOf(document, 0, 1) = quarters({1, 2, 3});
    ed::rebuildTimeline(document);
    // Inserts at index 1 using the header at index 1 as the source, so the old 3/4 bar moves to
    // index 2 together with its notes. The new bar starts at 4800, and 3 * 960 = 2880 ticks later
    // the old one follows.
    ed::insertBar(document, 1, 1, true);
    const Json& headers = document["song"]["measureHeaders"];
    ASSERT_EQ(headers.size(), 3u);
    EXPECT_EQ(headers[1]["timeSignature"]["numerator"], 3);
    EXPECT_EQ(headers[1]["tripletFeel"]["value"], 1);
    EXPECT_EQ(headers[1]["start"], 4800);
    EXPECT_EQ(headers[2]["start"], 4800 + 2880);
    EXPECT_EQ(headers[2]["number"], 3);
    // Both tracks must grow along with the headers, or their bars would no longer line up.
    for (int t = 0; t < 2; ++t) {
        EXPECT_EQ(tavlo::trackRecord(document, t)["measures"].size(), 3u);
        EXPECT_TRUE(beatsOf(document, t, 1).empty());
    }
    EXPECT_EQ(beatsOf(document, 0, 2)[0]["start"], 4800 + 2880);
    EXPECT_NO_THROW(tavlo::Reader::fromDocument(document));

    // A negative source takes the bar before the index.
    ed::insertBar(document, 3, -1, true);
    EXPECT_EQ(document["song"]["measureHeaders"][3]["timeSignature"]["numerator"], 3);
}

TEST(InsertBar, StopsAtTheBarLimit)
{
    Json document = ed::newScoreDocument();
    // The limit looks only at the count: placeholders keep the fixture small.
    Json& headers = document["song"]["measureHeaders"];
    // Fills the list to exactly 100000 headers, so a single further bar is refused.
    while (headers.size() < 100000)
        headers.push_back(nullptr);
    const Json before = document;
    try {
        ed::insertBar(document, 0, 0, false);
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Score bar limit reached.");
    }
    // The limit has to be checked before anything is changed: a refused insertion leaves the
    // document as it was.
    EXPECT_EQ(document, before);
}

TEST(RangeEnd, FollowsTheDialogScope)
{
    Json headers = Json::array({header(4, 4), header(3, 4), header(3, 4), header(3, 4), header(6, 8)});
    // Scope 0 covers the bar alone, 1 runs on while the following bars have the same value, and 2
    // goes to the last bar. From index 1 the 3/4 bars reach to index 3, where the 6/8 bar ends the
    // run. The result is the last index, inclusive.
    EXPECT_EQ(ed::applyRangeEnd(headers, 1, 0, "timeSignature"), 1);
    EXPECT_EQ(ed::applyRangeEnd(headers, 1, 1, "timeSignature"), 3);
    EXPECT_EQ(ed::applyRangeEnd(headers, 1, 2, "timeSignature"), 4);
    EXPECT_EQ(ed::applyRangeEnd(headers, 4, 1, "timeSignature"), 4);
    EXPECT_EQ(ed::applyRangeEnd(headers, 0, 1, "timeSignature"), 0);
}

TEST(ExtendToTick, AddsExactlyTheBarsNeeded)
{
    Json document = documentWith(2);
    document["song"]["measureHeaders"][1] = header(3, 4);
    ed::rebuildTimeline(document);
    const tavlo::Score score = tavlo::Reader::fromDocument(document);
    const long end = 960 + 3840 + 2880;
    EXPECT_FALSE(ed::extendToTick(score, 1000));
    // A tick exactly at the end of the last bar still fits, so nothing is added and the result is
    // empty.
    EXPECT_FALSE(ed::extendToTick(score, end));

    // One more 3/4 bar would end at end + 2880, one tick short, so two are needed. Both take the
    // time signature of the last bar.
    const auto grown = ed::extendToTick(score, end + 2880 + 1);
    ASSERT_TRUE(grown);
    ASSERT_EQ(grown->barCount, 4);
    for (const tavlo::Bar& bar : {grown->tracks[0].bars[2], grown->tracks[0].bars[3]}) {
        EXPECT_EQ(bar.numerator, 3);
        EXPECT_EQ(bar.denominator, 4);
    }
    EXPECT_EQ(grown->tracks[0].bars[3].start, end + 2880);

    try {
        // 2147483648 is one more than a signed 32-bit integer can hold. It must be refused with an
        // error and not answered by adding bars up to it.
        ed::extendToTick(score, 2147483648L);
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Score timeline exceeds its supported length.");
    }
    // A score without bars is not grown, although tick 5000 lies beyond it.
    EXPECT_FALSE(ed::extendToTick(tavlo::Score{}, 5000));
}

TEST(SetTimeSignature, RewritesTheRangeAndRetimesLaterBars)
{
    Json document = documentWith(4);
    // This grouping belongs to the old 4/4 bar. It must not survive the new signature, so both
    // rewritten bars are expected to have the even 2, 2, 2, 2.
    document["song"]["measureHeaders"][1]["timeSignature"]["beams"] = Json::array({3, 3, 2, 0});
    ed::setTimeSignature(document, 1, 2, 7, 8);
    const Json& headers = document["song"]["measureHeaders"];
    for (int i : {1, 2}) {
        EXPECT_EQ(headers[i]["timeSignature"]["numerator"], 7);
        EXPECT_EQ(headers[i]["timeSignature"]["denominator"]["value"], 8);
        EXPECT_EQ(headers[i]["timeSignature"]["beams"], Json::array({2, 2, 2, 2}));
    }
    EXPECT_EQ(headers[3]["timeSignature"]["numerator"], 4);
    // A 7/8 bar lasts 7 * 480 = 3360 ticks. The last bar keeps its 4/4 but starts after one 4/4
    // bar and two 7/8 bars, at 960 + 3840 + 6720 = 11520.
    EXPECT_EQ(headers[3]["start"], 960 + 3840 + 2 * 3360);
}

TEST(TimeSignatureNumerator, AcceptsOnlyWholeNumbersOneTo128)
{
    EXPECT_EQ(ed::parseNumerator("128"), 128);
    EXPECT_EQ(ed::parseNumerator("1"), 1);
    // Besides the neighbours of the range, 0 and 129, the list has a number too large for 32 bits
    // and one with a trailing letter. Parsing must use up the whole text, and each of these inputs
    // gives the same message.
    for (const char* text : {"0", "-3", "abc", "129", "600000", "99999999999", "", "4x"}) {
        SCOPED_TRACE(text);
        try {
            ed::parseNumerator(text);
            FAIL() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "The numerator must be a whole number from 1 to 128.");
        }
    }
}
