/*
 * Checks header and footer text and the placing of lyric syllables against small JSON songs and
 * scores built in memory. The header tests store a bit mask and one template per element in the
 * song's page setup, then ask for an element by its index or expand a template directly. The lyric
 * tests put lyric lines under the document's song object and compare the syllables assigned to the
 * ticks of one guitar track. The first bar starts at tick 960 and a 4/4 bar spans 3840 ticks, from
 * which the expected ticks follow.
 */
#include "score/headerfooter.h"

#include "model/score.h"
#include "view_support.h"

#include <gtest/gtest.h>

using namespace tavlo;

namespace {

// The default mask 511 sets bits 0 to 8, so the elements asked for below are switched on; a test
// clears one bit to switch one element off.
Json song(const char* words, const char* music, int mask = 511)
{
    Json s = Json::object();
    s["title"] = "Song";
    s["artist"] = "";
    s["words"] = words;
    s["music"] = music;
    Json setup = Json::object();
    setup["headerAndFooter"] = mask;
    setup["title"] = "%TITLE%";
    setup["artist"] = "by %ARTIST%";
    setup["words"] = "Words: %WORDS%";
    setup["music"] = "Music: %MUSIC%";
    setup["wordsAndMusic"] = "Words & music: %WORDSMUSIC%";
    setup["pageNumber"] = "Page %N%/%P%";
    s["pageSetup"] = setup;
    return s;
}

}  // namespace

TEST(HeaderFooter, ElementsFollowMaskAndCredits)
{
    const Json different = song("Ann", "Bob");
    EXPECT_EQ(headerFooterText(different, 0, 1, 1), QStringLiteral("Song"));
    // The artist template contains the literal "by ", yet the result is empty: when the
    // placeholders of a template have no value, its fixed text is dropped as well.
    EXPECT_EQ(headerFooterText(different, 2, 1, 1), QString()) << "only empty fields: nothing";
    EXPECT_EQ(headerFooterText(different, 4, 1, 1), QStringLiteral("Words: Ann"));
    // The credits differ, so each prints on its own line and the combined element 6 stays empty.
    EXPECT_EQ(headerFooterText(different, 6, 1, 1), QString());
    EXPECT_EQ(headerFooterText(different, 8, 2, 5), QStringLiteral("Page 2/5"));
    EXPECT_EQ(headerFooterText(different, 1, 1, 1), QString()) << "no template";

    // These credits differ in case and a trailing space alone, which counts as equal. The text
    // printed is the words value, trimmed: "Ann", not "ann".
    const Json same = song("Ann ", "ann");
    EXPECT_EQ(headerFooterText(same, 6, 1, 1), QStringLiteral("Words & music: Ann"));
    EXPECT_EQ(headerFooterText(same, 4, 1, 1), QString()) << "the combined line replaces it";
    // Clearing bit 6 turns the combined line off. The single words line must then come back, or
    // the credit would be missing from the page.
    EXPECT_EQ(headerFooterText(song("Ann", "ann", 511 & ~64), 4, 1, 1), QStringLiteral("Words: Ann"));
    EXPECT_EQ(headerFooterText(song("Ann", "Bob", 1 << 8), 0, 1, 1), QString());

    Json broken = different;
    // A number in place of the page setup object must reach the caller as a type error, not pass
    // for an absent setup.
    broken["pageSetup"] = 3;
    EXPECT_THROW(headerFooterText(broken, 0, 1, 1), Json::type_error);
}

TEST(Lyrics, SyllablesGoToSungBeats)
{
    // A hyphen ends a syllable and stays with it, a plus becomes a space inside one syllable, and
    // bracketed text is left out.
    EXPECT_EQ(splitLyricSyllables(QStringLiteral("lo-ve me+too [chorus] x")),
              (QStringList{QStringLiteral("lo-"), QStringLiteral("ve"), QStringLiteral("me too"), QStringLiteral("x")}));

    Score score;
    score.barCount = 1;
    Track t = test::guitar();
    Bar b = test::bar(960);
    Note tied = test::note(1, 0);
    tied.type = 2;
    // The quarters start at 960, 1920, 2880 and 3840. The second is tied and the third is a rest,
    // so "two" waits until 3840 and "three" finds no beat left.
    test::fill(b, 0, {test::beat(0, 0, 4, {test::note(1, 0)}), test::beat(0, 0, 4, {tied}),
                      test::beat(0, 0, 4, {}, 2), test::beat(0, 0, 4, {test::note(1, 2)})});
    t.bars = {b};
    score.tracks = {t};
    Json lyrics = Json::object();
    // The track choice counts from 1, while the result is keyed by the track's index from 0.
    lyrics["trackChoice"] = 1;
    Json line0 = Json::object();
    line0["lyrics"] = "one two three";
    line0["startingMeasure"] = 1;
    // This line has no starting measure and still begins in the first bar.
    Json line1 = Json::object();
    line1["lyrics"] = "uno";
    lyrics["lines"] = Json::array({line0, line1});
    score.document = Json::object();
    score.document["song"] = Json::object();
    score.document["song"]["lyrics"] = lyrics;

    const LyricSyllables result = assignLyrics(score);
    ASSERT_EQ(result.size(), 1u);
    const auto& ticks = result.at(0);
    EXPECT_EQ(ticks.size(), 2u) << "the tied beat and the rest are not sung";
    EXPECT_EQ(ticks.at(960), (QStringList{QStringLiteral("one"), QStringLiteral("uno")}));
    // The second line has run out here, and the list simply ends early; there is no empty string
    // after the last syllable.
    EXPECT_EQ(ticks.at(3840), (QStringList{QStringLiteral("two")}));

    score.document["song"]["lyrics"]["trackChoice"] = 2;
    EXPECT_TRUE(assignLyrics(score).empty()) << "no such track";
}

TEST(HeaderFooter, TemplatesExpandInOnePass)
{
    struct Case {
        const char* why;
        const char* title;
        const char* album;
        const char* words;
        const char* music;
        const char* text;
        int page;
        int pages;
        const char* expected;
    };
    // Values are inserted once and not searched again. With the title "%ARTIST%" and an empty
    // artist, a second pass would turn the result into nothing instead of keeping "%ARTIST%".
    const Case cases[] = {
        {"different credits are joined", "T", "", "A", "B", "%WORDSMUSIC%", 1, 1, "A / B"},
        {"one credit stands alone", "T", "", "", "B", "%wordsmusic%", 1, 1, "B"},
        {"only empty fields give nothing", "T", "", "", "", "%ARTIST% - %ALBUM%", 1, 1, ""},
        {"page numbers", "T", "", "", "", "Page %N%/%P%", 2, 5, "Page 2/5"},
        {"lower-case page numbers", "T", "", "", "", "Page %n%/%p%", 2, 5, "Page 2/5"},
        {"a value is not scanned again", "%ARTIST%", "", "", "", "%TITLE%", 1, 1, "%ARTIST%"},
        {"nor a page placeholder inside it", "T", "Live %N%", "", "", "%ALBUM% p.%N%", 2, 3, "Live %N% p.2"},
        {"white space around is removed", "T", "", "", "", "  %TITLE%\n", 1, 1, "T"},
        {"an unknown placeholder stays", "T", "", "", "", "%FOO% %TITLE%", 1, 1, "%FOO% T"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Json s = song(c.words, c.music);
        s["title"] = c.title;
        s["album"] = c.album;
        EXPECT_EQ(expandHeaderTemplate(s, QString::fromUtf8(c.text), c.page, c.pages), QString::fromUtf8(c.expected));
    }
}

TEST(HeaderFooter, SpecElementsAndEnumMask)
{
    Json same = song("John Smith ", "john smith");
    EXPECT_EQ(headerFooterText(same, 6, 1, 1), QStringLiteral("Words & music: John Smith"));
    EXPECT_TRUE(headerFooterText(same, 4, 1, 1).isEmpty());
    EXPECT_TRUE(headerFooterText(same, 5, 1, 1).isEmpty());
    Json different = song("A", "B");
    EXPECT_TRUE(headerFooterText(different, 6, 1, 1).isEmpty());
    // The mask stored as an enumeration record; a cleared bit gives nothing.
    different["pageSetup"]["headerAndFooter"] = Json{{"$enum", "HeaderFooterElements"}, {"value", 511 & ~1}};
    EXPECT_TRUE(headerFooterText(different, 0, 1, 1).isEmpty());
    // 511 & ~1 is 510, which keeps bit 8. The page number still prints, so the record's value is
    // really read as the mask.
    EXPECT_EQ(headerFooterText(different, 8, 1, 2), QStringLiteral("Page 1/2"));
}

TEST(Lyrics, LinesStartsAndVoices)
{
    EXPECT_EQ(splitLyricSyllables(QStringLiteral("Hel-lo wor+ld [spoken] again")),
              (QStringList{QStringLiteral("Hel-"), QStringLiteral("lo"), QStringLiteral("wor ld"),
                           QStringLiteral("again")}));

    Score score;
    score.barCount = 2;
    Track t = test::guitar();
    Bar first = test::bar(960);
    // The voice 0 beats start at 960, 1920, 2880 and 3840; the one at 2880 is empty and must not
    // use up a syllable.
    test::fill(first, 0, {test::beat(0, 0, 4, {test::note(1, 0)}), test::beat(0, 0, 4, {test::note(1, 1)}),
                          test::beat(0, 0, 4, {}, 0), test::beat(0, 0, 4, {test::note(1, 2)})});
    test::fill(first, 1, {test::beat(1, 0, 2, {test::note(2, 0)})});
    Bar second = test::bar(960 + 3840);
    test::fill(second, 0, {test::beat(0, 0, 1, {test::note(1, 5)})});
    t.bars = {first, second};
    score.tracks = {t};
    auto line = [](const char* text, int start) { return Json{{"lyrics", text}, {"startingMeasure", start}}; };
    score.document = Json{{"song", Json{{"lyrics", Json{{"trackChoice", 1},
                                                        {"lines", Json::array({line("a b", 0), line("c d e f", 2),
                                                                               line("x y z w", 1)})}}}}}};
    const auto ticks = assignLyrics(score).at(0);
    // Line 1 starts at the first bar (0 counts as 1); the empty beat and the
    // second voice take nothing; line 2 starts at bar 2 and runs out of bars.
    EXPECT_EQ(ticks.at(960), (QStringList{QStringLiteral("a"), QString(), QStringLiteral("x")}));
    EXPECT_EQ(ticks.at(1920), (QStringList{QStringLiteral("b"), QString(), QStringLiteral("y")}));
    // The first line is used up and the second has not begun, but "z" belongs to the third. Empty
    // strings hold the earlier places so that a position in the list still names its line.
    EXPECT_EQ(ticks.at(3840), (QStringList{QString(), QString(), QStringLiteral("z")}));
    EXPECT_EQ(ticks.at(4800), (QStringList{QString(), QStringLiteral("c"), QStringLiteral("w")}));
    // The empty beat at 2880 has no entry at all, not even an empty list.
    EXPECT_EQ(ticks.size(), 4u);
}
