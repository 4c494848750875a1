#include "files/headerfooter.h"

#include "model/score.h"
#include "view_support.h"

#include <gtest/gtest.h>

using namespace tavlo;

namespace {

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
    EXPECT_EQ(headerFooterText(different, 2, 1, 1), QString()) << "only empty fields: nothing";
    EXPECT_EQ(headerFooterText(different, 4, 1, 1), QStringLiteral("Words: Ann"));
    EXPECT_EQ(headerFooterText(different, 6, 1, 1), QString());
    EXPECT_EQ(headerFooterText(different, 8, 2, 5), QStringLiteral("Page 2/5"));
    EXPECT_EQ(headerFooterText(different, 1, 1, 1), QString()) << "no template";

    const Json same = song("Ann ", "ann");
    EXPECT_EQ(headerFooterText(same, 6, 1, 1), QStringLiteral("Words & music: Ann"));
    EXPECT_EQ(headerFooterText(same, 4, 1, 1), QString()) << "the combined line replaces it";
    EXPECT_EQ(headerFooterText(song("Ann", "ann", 511 & ~64), 4, 1, 1), QStringLiteral("Words: Ann"));
    EXPECT_EQ(headerFooterText(song("Ann", "Bob", 1 << 8), 0, 1, 1), QString());

    Json broken = different;
    broken["pageSetup"] = 3;
    EXPECT_THROW(headerFooterText(broken, 0, 1, 1), Json::type_error);
}

TEST(Lyrics, SyllablesGoToSungBeats)
{
    EXPECT_EQ(splitLyricSyllables(QStringLiteral("lo-ve me+too [chorus] x")),
              (QStringList{QStringLiteral("lo-"), QStringLiteral("ve"), QStringLiteral("me too"), QStringLiteral("x")}));

    Score score;
    score.barCount = 1;
    Track t = test::guitar();
    Bar b = test::bar(960);
    Note tied = test::note(1, 0);
    tied.type = 2;
    test::fill(b, 0, {test::beat(0, 0, 4, {test::note(1, 0)}), test::beat(0, 0, 4, {tied}),
                      test::beat(0, 0, 4, {}, 2), test::beat(0, 0, 4, {test::note(1, 2)})});
    t.bars = {b};
    score.tracks = {t};
    Json lyrics = Json::object();
    lyrics["trackChoice"] = 1;
    Json line0 = Json::object();
    line0["lyrics"] = "one two three";
    line0["startingMeasure"] = 1;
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
    EXPECT_EQ(ticks.at(3840), (QStringList{QStringLiteral("two")}));

    score.document["song"]["lyrics"]["trackChoice"] = 2;
    EXPECT_TRUE(assignLyrics(score).empty()) << "no such track";
}
