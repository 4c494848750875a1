// The score files the settings remember: the recent list kept in order,
// without repeats and within its limit, and the check that lets a save of a
// remembered file write no settings at all.

#include "files/recentscores.h"

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

using tavlo::files::recentScoreLimit;

// Runs the remembering functions against a settings file in a fresh temporary folder for each
// case. The first test prepares a list, remembers a song and compares the list, the last folder
// and the start-up file. The second starts from a remembered song, disturbs one part of that state
// and expects the check to turn false. The score files themselves are not created, since the
// functions are given paths and settings alone.
struct Settings {
    QTemporaryDir folder;
    // Built from the folder, so it has to be declared after it: members are initialised in the
    // order of their declaration.
    QString file = folder.filePath(QStringLiteral("settings.ini"));
    // Joins the name as it is spelled. "x/../song.gp5" keeps its dots, which gives the cases a
    // second spelling of the same file.
    QString path(const QString& name) const { return folder.filePath(name); }
    void set(const char* key, const QVariant& value) const
    {
        // Lives only for this call. Its destructor writes the value out, so the functions under
        // test find it when they open the same file.
        QSettings s(file, QSettings::IniFormat);
        s.setValue(QLatin1String(key), value);
    }
    // A key that is missing gives an invalid QVariant, which reads as an empty string.
    QVariant get(const char* key) const { return QSettings(file, QSettings::IniFormat).value(QLatin1String(key)); }
};

TEST(RecentScores, RememberingPutsTheFileFirstOnceWithinTheLimit)
{
    struct Case {
        const char* name;
        std::function<void(const Settings&)> before;
        QString lastFile;  // stands in for a list never written
        std::function<QStringList(const Settings&)> expected;
    };
    const Case cases[] = {
        {"nothing written yet", [](const Settings&) {}, QString(),
         [](const Settings& s) { return QStringList{s.path(QStringLiteral("song.gp5"))}; }},
        {"the last file stands in for a list never written", [](const Settings&) {}, QStringLiteral("/old/a.gp5"),
         [](const Settings& s) { return QStringList{s.path(QStringLiteral("song.gp5")), QStringLiteral("/old/a.gp5")}; }},
        {"already listed further down, under another spelling",
         [](const Settings& s) {
             // The song sits second under its other spelling. Remembering it moves it to the front
             // in its plain spelling and removes the old entry, so three entries stay three.
             s.set("Files/RecentScores", QStringList{QStringLiteral("/a.gp5"), s.path(QStringLiteral("x/../song.gp5")),
                                                     QStringLiteral("/b.gp5")});
         },
         QString(),
         [](const Settings& s) {
             return QStringList{s.path(QStringLiteral("song.gp5")), QStringLiteral("/a.gp5"), QStringLiteral("/b.gp5")};
         }},
        {"a full list drops its last entry",
         [](const Settings& s) {
             // Fills the list exactly to the limit, from /0.gp5 up to the number recentScoreLimit
             // - 1. The song at the front then pushes that last one out.
             QStringList full;
             for (int i = 0; i < recentScoreLimit; ++i)
                 full << QStringLiteral("/%1.gp5").arg(i);
             s.set("Files/RecentScores", full);
         },
         QString(),
         [](const Settings& s) {
             QStringList expected{s.path(QStringLiteral("song.gp5"))};
             for (int i = 0; i < recentScoreLimit - 1; ++i)
                 expected << QStringLiteral("/%1.gp5").arg(i);
             return expected;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settings s;
        ASSERT_TRUE(s.folder.isValid());
        c.before(s);
        const QString song = s.path(QStringLiteral("song.gp5"));
        // False in every case, also where the list already holds the song: the folder and start-up
        // keys are not written yet.
        EXPECT_FALSE(tavlo::files::scoreFileRemembered(s.file, song));
        tavlo::files::rememberScoreFile(s.file, song, c.lastFile);
        EXPECT_EQ(tavlo::files::recentScores(s.file, c.lastFile), c.expected(s));
        EXPECT_EQ(s.get("Files/LastFolder").toString(), s.folder.path());
        EXPECT_EQ(s.get("Startup/LastFile").toString(), song);
        EXPECT_TRUE(tavlo::files::scoreFileRemembered(s.file, song));
    }
}

// Anything that took one of the remembered places since makes the next save
// remember the file again.
TEST(RecentScores, ARememberedFileIsNoLongerSoOnceAnythingTookItsPlace)
{
    struct Case {
        const char* name;
        std::function<void(const Settings&, const QString& song)> meanwhile;
    };
    const Case cases[] = {
        {"another score first", [](const Settings& s, const QString& song) {
             // The other score lies in the same folder, so the last folder still fits. The first
             // place in the list and the start-up file have changed.
             tavlo::files::rememberScoreFile(s.file, s.path(QStringLiteral("other.gp5")), song);
         }},
        {"another folder", [](const Settings& s, const QString&) { s.set("Files/LastFolder", QStringLiteral("/elsewhere")); }},
        {"another start-up file", [](const Settings& s, const QString&) { s.set("Startup/LastFile", QStringLiteral("/x.gp5")); }},
        {"listed twice", [](const Settings& s, const QString& song) {
             // Both entries mean the same file. The song is first, but a list with a repeat is not
             // what remembering would leave behind.
             s.set("Files/RecentScores", QStringList{song, s.path(QStringLiteral("x/../song.gp5"))});
         }},
        {"an empty entry", [](const Settings& s, const QString& song) {
             s.set("Files/RecentScores", QStringList{song, QString()});
         }},
        {"the list removed", [](const Settings& s, const QString&) {
             // The last folder and the start-up file still match, so the missing list alone has to
             // make the check fail.
             QSettings(s.file, QSettings::IniFormat).remove(QStringLiteral("Files/RecentScores"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settings s;
        ASSERT_TRUE(s.folder.isValid());
        const QString song = s.path(QStringLiteral("song.gp5"));
        tavlo::files::rememberScoreFile(s.file, song, QString());
        // Makes sure that the later false comes from the change in between and not from a failed
        // start.
        ASSERT_TRUE(tavlo::files::scoreFileRemembered(s.file, song));
        c.meanwhile(s, song);
        EXPECT_FALSE(tavlo::files::scoreFileRemembered(s.file, song));
    }
}

}  // namespace
