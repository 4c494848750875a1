// Runs in a folder of its own: its assets folder has no music font until the
// test copies one there.

#include "shelltest.h"

#include "shell/assets.h"
#include "shell/musicfont.h"

#include <QDir>
#include <QFile>

using namespace tavlo;

TEST(MusicFont, FailedRegistrationIsNotRetriedAfterTheFileAppears)
{
    test::application();
    const QString assets = assetsDirectoryFor(QCoreApplication::applicationDirPath());
    const QString font = assets + QStringLiteral("Tavlo.ttf");
    ASSERT_FALSE(QFile::exists(font)) << font.toStdString();
    ASSERT_TRUE(QFile::exists(QStringLiteral(TAVLO_BUILT_MUSIC_FONT)));

    EXPECT_EQ(theme::musicFontFamily(), QString());
    ASSERT_TRUE(QDir().mkpath(assets));
    ASSERT_TRUE(QFile::copy(QStringLiteral(TAVLO_BUILT_MUSIC_FONT), font));
    EXPECT_EQ(theme::musicFontFamily(), QString());
    // The file itself registers: only the remembered failure keeps it out.
    EXPECT_TRUE(theme::registerMusicFontFile(font).contains(QStringLiteral("Tavlo")));
    QFile::remove(font);
    QDir().rmdir(assets);
}
