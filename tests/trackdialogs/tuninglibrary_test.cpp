// The saved tuning library: which entries load, the labels of the score and
// the one parsed copy per process.

#include "windowtest.h"

#include "score/tuninglabel.h"
#include "score/tuninglibrary.h"
#include "model/score.h"
#include "shell/settings.h"
#include "score/tunings.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using tavlo::Json;

namespace {

// Writes the text straight into the settings file without going through writeTuningLibrary(). That
// allows malformed text and also lets a test play the part of another program. sync() puts the
// text on disk before the caller reads it back.
void writeLibrary(const QString& path, const QString& text)
{
    QSettings settings(path, QSettings::IniFormat);
    settings.setValue(QStringLiteral("Tunings/Library"), text);
    settings.sync();
}

TEST(TuningLibrary, OnlyWellFormedEntriesLoad)
{
    tavlo::test::application();
    tavlo::test::SettingsFixture settings;
    // One value more than the sixteen an entry may have; "Sixteen" below sits exactly on that
    // limit.
    const QString values17 = QStringLiteral("[1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17]");
    writeLibrary(settings.path,
                 QStringLiteral("[{\"name\":\"Good\",\"values\":[64,59]},"
                                "{\"name\":\"Long\",\"values\":%1},"
                                "{\"name\":\"Empty\",\"values\":[]},"
                                "{\"name\":\"High\",\"values\":[128]},"
                                "{\"name\":\"Float\",\"values\":[64.0]},"
                                "{\"name\":7,\"values\":[64]},"
                                "{\"values\":[64]},"
                                "\"text\","
                                "{\"name\":\"Sixteen\",\"values\":[0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,127]}]")
                     .arg(values17));
    const Json library = tavlo::loadTuningLibrary(settings.path);
    // Two of the nine entries remain. A bad entry is dropped by itself and does not cost its
    // neighbours: too many values, no values, 128 (pitches end at 127), 64.0 (not an integer), a
    // name that is not a string or is absent, and an element that is no object.
    ASSERT_EQ(library.size(), 2u);
    EXPECT_EQ(library[0]["name"], "Good");
    EXPECT_EQ(library[1]["name"], "Sixteen");

    // When the text as a whole is not a JSON array, the result is an empty array and not an
    // exception.
    for (const char* text : {"xyz", "{\"name\":\"x\"}", "[", ""}) {
        writeLibrary(settings.path, QString::fromLatin1(text));
        EXPECT_EQ(tavlo::loadTuningLibrary(settings.path), Json::array()) << text;
    }
    tavlo::test::SettingsFixture empty;
    EXPECT_EQ(tavlo::loadTuningLibrary(empty.path), Json::array());
    EXPECT_EQ(tavlo::loadTuningLibrary(QString()), Json::array());
}

// A configuration folder of its own, so that settingsFilePath() names a
// temporary file.
struct ConfigHome {
    ConfigHome()
    {
        old = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", dir.path().toLocal8Bit());
    }
    // The body of the destructor runs before the members are destroyed, so the variable no longer
    // points at the folder when that is removed.
    ~ConfigHome() { qputenv("XDG_CONFIG_HOME", old); }
    QTemporaryDir dir;
    QByteArray old;
};

tavlo::Track trackWith(std::vector<int> tuning)
{
    tavlo::Track track;
    track.tuning = std::move(tuning);
    // Counted from the member, because the parameter has been moved from by now.
    track.stringCount = int(track.tuning.size());
    return track;
}

TEST(TuningLabels, BuiltInThenScoreLabelThenName)
{
    tavlo::test::application();
    ConfigHome home;
    // Asked for only after ConfigHome has redirected the folder; earlier it would name the real
    // settings file.
    const QString path = tavlo::settingsFilePath();
    writeLibrary(path, QStringLiteral("[{\"name\":\"Open G\",\"scoreLabel\":\"G\",\"values\":[62,59,55,50,43,36]},"
                                      "{\"name\":\"Nameless\",\"values\":[60,55]},"
                                      "{\"name\":\"Third\",\"scoreLabel\":\"\",\"values\":[61,56]}]"));
    EXPECT_EQ(tavlo::tuningLabel(trackWith({62, 59, 55, 50, 43, 36})), QStringLiteral("G"));
    // This entry has no "scoreLabel" key, so its name serves as the label.
    EXPECT_EQ(tavlo::tuningLabel(trackWith({60, 55})), QStringLiteral("Nameless"));
    EXPECT_EQ(tavlo::tuningLabel(trackWith({61, 56})), QString());
    // No tuning has these pitches, and the label is then empty.
    EXPECT_EQ(tavlo::tuningLabel(trackWith({1, 2, 3})), QString());

    // A built-in tuning with a label wins over the library.
    for (const tavlo::tunings::Tuning& builtIn : tavlo::tunings::all()) {
        if (builtIn.label.isEmpty())
            continue;
        EXPECT_EQ(tavlo::tuningLabel(trackWith(builtIn.pitches)), builtIn.label);
        break;
    }
}

TEST(TuningLabels, OneParseBetweenSavesAndReloadAfterAnotherWriter)
{
    tavlo::test::application();
    ConfigHome home;
    const QString path = tavlo::settingsFilePath();
    Json library = Json::array({Json{{"name", "Low"}, {"scoreLabel", "L"}, {"values", {30, 31}}}});
    ASSERT_TRUE(tavlo::writeTuningLibrary(path, library));
    // Taken after the save, so that only parses caused by the lookups count. One is allowed, for
    // the first lookup, and the other 499 must use the copy in memory.
    const int before = tavlo::tuningLibraryParses();
    for (int i = 0; i < 500; ++i)
        ASSERT_EQ(tavlo::tuningLibraryLabel({30, 31}), QStringLiteral("L"));
    EXPECT_LE(tavlo::tuningLibraryParses() - before, 1);

    // Our own save replaces the copy at once.
    library[0]["scoreLabel"] = "Lower";
    ASSERT_TRUE(tavlo::writeTuningLibrary(path, library));
    EXPECT_EQ(tavlo::tuningLibraryLabel({30, 31}), QStringLiteral("Lower"));

    // Another writer (another instance, a hand edit) changes the file: read again.
    writeLibrary(path, QStringLiteral("[{\"name\":\"Other\",\"scoreLabel\":\"Changed elsewhere\",\"values\":[30,31]}]"));
    EXPECT_EQ(tavlo::tuningLibraryLabel({30, 31}), QStringLiteral("Changed elsewhere"));

}

}  // namespace
