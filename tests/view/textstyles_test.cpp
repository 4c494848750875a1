/*
 * Checks how a text role, the caller's bold, italic and pixel size, and a process-wide style table
 * combine into a QFont, and how a write to that table waits for threads still reading it. Tests
 * apply a complete set of styles and then ask scoreFont for the result. The last one also
 * registers a waiting callback, which has to finish before the table changes.
 */
#include "shell/textstyles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace tavlo;

namespace {

// Restores the process-wide table after each test.
class TextStyles : public ::testing::Test {
protected:
    // Resetting here as well lets a test start from the defaults even if code outside this fixture
    // changed the table.
    void SetUp() override { applyScoreTextStyles(defaultScoreTextStyles()); }
    void TearDown() override { applyScoreTextStyles(defaultScoreTextStyles()); }
};

}  // namespace

TEST_F(TextStyles, UntouchedStylesResolveToFonts)
{
    struct Case {
        int role;
        bool bold;
        bool italic;
        double pixelSize;
        int expectedPixels;
        bool expectedBold;
        bool expectedItalic;
        const char* what;
    };
    // Role 15 is one past the last table index, 14, so the caller's flags pass through. Sizes
    // become whole pixels: 9.4 gives 9, and 0.3 would round to 0 but is raised to 1.
    const Case cases[] = {
        {7, false, false, 12.75, 13, true, false, "tempo mark: the role's bold wins"},
        {8, false, false, 11, 11, false, true, "tempo change: italic by default"},
        {15, true, true, 9.4, 9, true, true, "no role: the caller decides"},
        {0, true, true, 20, 20, false, false, "title: fresh entries override bold and italic"},
        {4, false, false, 0.3, 1, false, false, "at least one pixel"},
        {4, false, false, 12.5, 13, false, false, "halves round away from zero"},
    };
    for (const Case& c : cases) {
        const QFont f = scoreFont(c.role, c.bold, c.italic, c.pixelSize);
        EXPECT_EQ(f.family(), QStringLiteral("Times New Roman")) << c.what;
        EXPECT_EQ(f.pixelSize(), c.expectedPixels) << c.what;
        EXPECT_EQ(f.weight(), c.expectedBold ? QFont::Bold : QFont::Normal) << c.what;
        EXPECT_EQ(f.italic(), c.expectedItalic) << c.what;
    }
}

TEST_F(TextStyles, StyleSettingsOverrideTheCaller)
{
    ScoreTextStyles styles = defaultScoreTextStyles();
    styles[LyricsRole].pointSize = 9;
    styles[LyricsRole].family = QStringLiteral("DejaVu Serif");
    // -1 means unset. Default entries hold 0 or 1, which both beat the caller, so the flag must be
    // cleared explicitly to let the caller decide.
    styles[BarNumbersRole].bold = -1;
    styles[BarNumbersRole].italic = -1;
    applyScoreTextStyles(styles);

    const QFont lyrics = scoreFont(LyricsRole, false, false, 30);
    // At 96 dpi, 9 * 96 / 72 = 12, so the 30 passed in has no effect.
    EXPECT_EQ(lyrics.pixelSize(), 12) << "9 pt are 12 px whatever the caller asked";
    EXPECT_EQ(lyrics.family(), QStringLiteral("DejaVu Serif"));

    EXPECT_EQ(scoreFont(BarNumbersRole, true, false, 10).weight(), QFont::Bold) << "unset bold follows the caller";
    EXPECT_EQ(scoreFont(BarNumbersRole, false, true, 10).weight(), QFont::Normal);
    EXPECT_TRUE(scoreFont(BarNumbersRole, false, true, 10).italic());

    // The aliases name the same table.
    EXPECT_EQ(&scoreFonts, &scoreTextStyles);
    EXPECT_DOUBLE_EQ(scoreFonts[LyricsRole].pointSize, 9);
    // A role number outside the table is the plain default font.
    EXPECT_EQ(scoreFont(-3, true, false, 10).weight(), QFont::Bold);
    EXPECT_EQ(scoreFont(99, false, false, 10).family(), QStringLiteral("Times New Roman"));
}

TEST_F(TextStyles, RoleTableInOrder)
{
    // Stops the test on a mismatch, because the lookups below index up to 14.
    ASSERT_EQ(scoreFontRoles.size(), 15u);
    EXPECT_STREQ(scoreFontRoles[0].key, "Title");
    EXPECT_STREQ(scoreFontRoles[2].label, "Artist and album");
    EXPECT_STREQ(scoreFontRoles[14].key, "PageNumbers");
    const ScoreTextStyles fresh = defaultScoreTextStyles();
    for (int i = 0; i < scoreTextRoleCount; ++i) {
        EXPECT_TRUE(fresh[i].family.isEmpty());
        EXPECT_EQ(fresh[i].pointSize, 0);
        EXPECT_FALSE(fresh[i].color.isValid());
        EXPECT_EQ(fresh[i].bold, scoreFontRoles[i].bold ? 1 : 0);
        EXPECT_EQ(fresh[i].italic, scoreFontRoles[i].italic ? 1 : 0);
    }
}

// Pages painted on pool threads read the table: a write waits until the
// registered painting has ended, once, and later writes do not wait again.
TEST_F(TextStyles, WritesWaitForPaintingOnOtherThreads)
{
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    std::thread painter([&] {
        while (!stop.load()) {
            (void)scoreFont(LyricsRole, false, false, 12);
            reads.fetch_add(1);
        }
    });
    // Holds the write back until the painter has read at least once, so it really meets a live
    // reader.
    while (reads.load() == 0)
        std::this_thread::yield();
    int waits = 0;
    // The order matters: join would never return if stop were not set first. A second call would
    // throw, since the thread is no longer joinable. The captures are locals, so the callback must
    // not run once this test has returned, though TearDown applies styles again.
    setScoreTextStylesReaders([&] {
        ++waits;
        stop = true;
        painter.join();
    });

    ScoreTextStyles styles = defaultScoreTextStyles();
    styles[LyricsRole].family = QStringLiteral("DejaVu Serif");
    applyScoreTextStyles(styles);
    EXPECT_EQ(waits, 1);
    EXPECT_FALSE(painter.joinable()) << "the painter had ended before the table changed";
    EXPECT_EQ(scoreFontFamily(LyricsRole), QStringLiteral("DejaVu Serif"));

    applyScoreTextStyles(defaultScoreTextStyles());
    EXPECT_EQ(waits, 1) << "the ended painting is not waited for again";
    // Waiting directly, without a write, must not call the finished callback either.
    waitForScoreTextStylesReaders();
    EXPECT_EQ(waits, 1);
}
