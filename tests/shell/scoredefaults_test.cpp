/*
 * Runs the stored defaults for page setup and score information through ini files in temporary
 * directories and checks what ends up in the song's Json. Loads start from the template song, so a
 * value that differs from the template must have come from the file. The last test takes the
 * editor widget from loading through saving to a reset.
 */
#include "shelltest.h"

#include "edit/template.h"
#include "shell/scoredefaults.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSettings>
#include <QTemporaryDir>

#include <cmath>

namespace {

using tavlo::Json;

Json templateSong()
{
    return tavlo::editing::newScoreDocument().at("song");
}

// A failed ASSERT inside writeFile leaves only that function, so the path is returned even then
// and the test goes on with the failure recorded.
QString iniWith(const QTemporaryDir& dir, const QByteArray& text)
{
    const QString path = dir.filePath(QStringLiteral("settings.ini"));
    tavlo::test::writeFile(path, text);
    return path;
}

TEST(PageSetupDefaults, ReadWithTheEditorsRanges)
{
    const Json original = templateSong().at("pageSetup");
    struct Case {
        const char* ini;
        // When set, the result must equal the original as a whole and the numbers after it aren't
        // looked at.
        bool unchanged;
        int width, height, left, top;
        double proportion;
        int elements;
    };
    // Width decides whether the section counts: Height=200 alone, or a Width that is text, changes
    // nothing. Numbers out of range go to the limit, as 0 to 50, -5 to 0 and 7 to 1.5, while nan
    // or text leaves 1.0 or 10. Elements=600 gives 511, the same as no key at all. Margins of 900
    // + 900 on a width of 300 discard the whole setup, Width included.
    const Case cases[] = {
        {"[PageSetupDefaults]\nHeight=200\n", true, 0, 0, 0, 0, 0, 0},
        {"[PageSetupDefaults]\nWidth=abc\n", true, 0, 0, 0, 0, 0, 0},
        {"[PageSetupDefaults]\nWidth=300\n", false, 300, 297, 10, 10, 1.0, 511},
        {"[PageSetupDefaults]\nWidth=0\n", false, 50, 297, 10, 10, 1.0, 511},
        {"[PageSetupDefaults]\nWidth=300\nProportion=nan\nleft=-5\nElements=600\n", false, 300, 297, 0, 10, 1.0, 511},
        {"[PageSetupDefaults]\nWidth=300\nProportion=7\nElements=3\ntop=x\n", false, 300, 297, 10, 10, 1.5, 3},
        {"[PageSetupDefaults]\nWidth=300\nleft=900\nright=900\n", true, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini);
        QTemporaryDir dir;
        const Json setup = tavlo::loadPageSetupDefaults(iniWith(dir, c.ini), original);
        if (c.unchanged) {
            EXPECT_EQ(setup, original);
            continue;
        }
        EXPECT_EQ(setup.at("pageSize").at("x").get<int>(), c.width);
        EXPECT_EQ(setup.at("pageSize").at("y").get<int>(), c.height);
        EXPECT_EQ(setup.at("pageMargin").at("left").get<int>(), c.left);
        EXPECT_EQ(setup.at("pageMargin").at("top").get<int>(), c.top);
        EXPECT_DOUBLE_EQ(setup.at("scoreSizeProportion").get<double>(), c.proportion);
        EXPECT_EQ(setup.at("headerAndFooter").get<int>(), c.elements);
        EXPECT_EQ(setup.at("title"), original.at("title")) << "texts stay as they were";
    }
}

TEST(PageSetupDefaults, SaveThenLoadGivesTheSameSetup)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.ini"));
    Json setup = templateSong().at("pageSetup");
    setup["pageSize"]["x"] = 250;
    setup["scoreSizeProportion"] = 0.75;
    setup["title"] = "My %title%";
    ASSERT_TRUE(tavlo::savePageSetupDefaults(path, setup));
    // Loaded onto an unchanged template, so size, proportion and title can only come from the
    // file; the percent signs have to survive the trip too.
    EXPECT_EQ(tavlo::loadPageSetupDefaults(path, templateSong().at("pageSetup")), setup);
}

TEST(ScoreInformationDefaults, NoticeLinesAndSaving)
{
    tavlo::test::application();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.ini"));
    Json song = templateSong();
    song["artist"] = "Somebody";
    tavlo::setNoticeText(song, QStringLiteral("Line one\nLine two"));
    ASSERT_TRUE(tavlo::saveScoreInformationDefaults(path, song));
    {
        const QSettings settings(path, QSettings::IniFormat);
        // The ini holds the notice as one text with a line break, the song as an array with one
        // entry per line.
        EXPECT_EQ(settings.value(QStringLiteral("ScoreInformationDefaults/notice")).toString(),
                  QStringLiteral("Line one\nLine two"));
        EXPECT_FALSE(settings.contains(QStringLiteral("ScoreInformationDefaults/title")));
    }
    const Json loaded = tavlo::loadScoreInformationDefaults(path, templateSong());
    EXPECT_EQ(loaded.at("artist"), "Somebody");
    EXPECT_EQ(loaded.at("notice"), Json::array({"Line one", "Line two"}));
    // No text means no lines, not one empty line.
    tavlo::setNoticeText(song, QString());
    EXPECT_EQ(song.at("notice"), Json::array());

    // A record without one of the fields writes nothing at all.
    QTemporaryDir other;
    const QString otherPath = other.filePath(QStringLiteral("settings.ini"));
    Json broken = templateSong();
    broken.erase("music");
    // Passes only if the whole record is read before the first key is written.
    EXPECT_ANY_THROW(tavlo::saveScoreInformationDefaults(otherPath, broken));
    EXPECT_TRUE(QSettings(otherPath, QSettings::IniFormat).allKeys().isEmpty());
}

TEST(ScoreInformationDefaults, EditorRowsSavingAndReset)
{
    tavlo::test::application();
    QTemporaryDir dir;
    const QString path = iniWith(dir, "[ScoreInformationDefaults]\nartist=Stored\n");
    DefaultScoreInformationEditor editor(templateSong(), path);
    EXPECT_EQ(editor.findChild<QLineEdit*>(QStringLiteral("Default_title")), nullptr);
    EXPECT_EQ(editor.findChild<QLineEdit*>(QStringLiteral("Default_subtitle")), nullptr);
    EXPECT_EQ(editor.fieldEdits.size(), 7);
    EXPECT_EQ(editor.fieldEdits.value(QStringLiteral("artist"))->text(), QStringLiteral("Stored"));

    ASSERT_TRUE(editor.saveIfChanged(path));
    EXPECT_EQ(QSettings(path, QSettings::IniFormat).allKeys(),
              QStringList{QStringLiteral("ScoreInformationDefaults/artist")})
        << "an untouched editor writes nothing";

    editor.noticeEdit->setPlainText(QStringLiteral("A\nB"));
    ASSERT_TRUE(editor.saveIfChanged(path));
    EXPECT_EQ(tavlo::loadScoreInformationDefaults(path, templateSong()).at("notice"), Json::array({"A", "B"}));

    // With false the fields go blank, though the file had an artist and a notice to offer.
    editor.reloadFields(false);
    EXPECT_EQ(editor.fieldEdits.value(QStringLiteral("artist"))->text(), QString());
    EXPECT_EQ(editor.noticeEdit->toPlainText(), QString());
}

}  // namespace
