/*
 * Checks the trip between the INI file and the Preferences record in both directions, including
 * the repair of bad stored values. The load tests write a small INI text into a temporary folder,
 * call loadPreferences on it and compare the result with a default record plus the expected
 * changes. The save test goes the other way and reads the file back twice, once as raw QSettings
 * keys and once through loadPreferences. User patches are found in a gpp folder beside the
 * settings file, so Rock.gpp has to be written there before loading. The last test covers where
 * the settings file lives.
 */
#include "shell/preferences.h"
#include "shell/settings.h"

#include "shelltest.h"

#include <QSettings>
#include <QTemporaryDir>

#include <cmath>
#include <functional>
#include <limits>

using tavlo::test::patchText;
using tavlo::test::writeFile;

// A short readable account of a record, for failure messages.
void PrintTo(const Preferences& p, std::ostream* os)
{
    *os << "zoom " << p.zoom << ", wheels " << p.horizontalZoomWheel << p.verticalZoomWheel
        << p.horizontalScrollWheel << p.verticalScrollWheel << ", patches "
        << p.playbackPatches[0].toStdString() << '/' << p.playbackPatches[1].toStdString() << '/'
        << p.playbackPatches[2].toStdString() << '/' << p.playbackPatches[3].toStdString()
        << ", appearance " << p.appearance.toStdString() << ", title bold " << p.scoreFonts[0].bold
        << " size " << p.scoreFonts[0].pointSize;
}

namespace {

struct LoadCase {
    const char* what;
    const char* ini;
    std::function<void(Preferences&)> expect;  // changes from Preferences()
};

}  // namespace

// Each fixture is written as an INI file; the loaded record must equal the
// defaults with exactly the expected changes.
TEST(LoadPreferences, RepairsEveryStoredValue)
{
    tavlo::test::application();
    // Zoom goes to the nearest ten, halves upwards, and is held to 50 through 300: 104 gives 100,
    // 105 gives 110 and 1000 gives 300. The two notations cannot both stay hidden; when both keys
    // are true, the tablature is shown again.
    const LoadCase cases[] = {
        {"empty file", "", [](Preferences&) {}},
        {"zoom rounds down", "[View]\nZoom=104\n", [](Preferences& p) { p.zoom = 100; }},
        {"zoom rounds half up", "[View]\nZoom=105\n", [](Preferences& p) { p.zoom = 110; }},
        {"zoom below range", "[View]\nZoom=-15\n", [](Preferences& p) { p.zoom = 50; }},
        {"zoom above range", "[View]\nZoom=1000\n", [](Preferences& p) { p.zoom = 300; }},
        {"zoom huge", "[View]\nZoom=9223372036854775807\n", [](Preferences& p) { p.zoom = 300; }},
        {"wheels all the same", "[PianoRoll]\nHorizontalWheel=1\nVerticalWheel=1\nHorizontalScroll=1\nVerticalScroll=1\n",
         [](Preferences& p) {
             // The four wheel fields must end up with different numbers. They are settled in the
             // order of the lines here: the first keeps its 1, and a repeat takes the lowest
             // number still free, so the others get 0, 2 and 3.
             p.horizontalZoomWheel = 1;
             p.verticalZoomWheel = 0;
             p.horizontalScrollWheel = 2;
             p.verticalScrollWheel = 3;
         }},
        {"wheels in pairs", "[PianoRoll]\nHorizontalWheel=3\nVerticalWheel=3\nHorizontalScroll=0\nVerticalScroll=0\n",
         [](Preferences& p) {
             // The repeated 3 is replaced by 0, which means the stored 0 of horizontal scroll is
             // already taken when its turn comes. It moves to 1, and vertical scroll to 2.
             p.horizontalZoomWheel = 3;
             p.verticalZoomWheel = 0;
             p.horizontalScrollWheel = 1;
             p.verticalScrollWheel = 2;
         }},
        {"wheel out of range", "[PianoRoll]\nHorizontalWheel=9\nVerticalWheel=-4\n",
         [](Preferences& p) {
             // Numbers outside 0 to 3 are first pulled to the nearer end, 9 to 3 and -4 to 0.
             // Vertical scroll, which is not stored here, then receives 1, the only number left.
             p.horizontalZoomWheel = 3;
             p.verticalZoomWheel = 0;
             p.horizontalScrollWheel = 2;
             p.verticalScrollWheel = 1;
         }},
        {"both notations hidden", "[View]\nHideStandardNotation=true\nHideTab=true\n",
         [](Preferences& p) { p.hideStandardNotation = true; }},
        {"tablature hidden alone", "[View]\nHideTab=true\n", [](Preferences& p) { p.hideTab = true; }},
        {"bold and italic signs", "[Fonts]\nTitleBold=-7\nMarkersBold=0\nTitleItalic=5\nTempoChangeItalic=abc\n",
         [](Preferences& p) {
             p.scoreFonts[tavlo::TitleRole].bold = -1;
             p.scoreFonts[tavlo::MarkersRole].bold = 0;
             p.scoreFonts[tavlo::TitleRole].italic = 1;
             p.scoreFonts[tavlo::TempoChangeRole].italic = 0;
         }},
        {"point sizes", "[Fonts]\nTitleSize=-3\nSubtitleSize=100\nLyricsSize=nan\nBeatTextSize=inf\nMarkersSize=11.5\nCreditsSize=x\n",
         [](Preferences& p) {
             // 100 and inf are both cut to the upper limit of 72, and the fraction in 11.5
             // survives. Title, lyrics and credits have no line here because -3, nan and plain
             // text all end at the default.
             p.scoreFonts[tavlo::SubtitleRole].pointSize = 72;
             p.scoreFonts[tavlo::BeatTextRole].pointSize = 72;
             p.scoreFonts[tavlo::MarkersRole].pointSize = 11.5;
         }},
        {"font family and colours", "[Fonts]\nTitle=DejaVu Serif\nTitleColor=#ff0000\nLyricsColor=not a colour\n",
         [](Preferences& p) {
             p.scoreFonts[tavlo::TitleRole].family = "DejaVu Serif";
             p.scoreFonts[tavlo::TitleRole].color = QColor(255, 0, 0);
         }},
        {"appearance in wrong case", "[View]\nAppearance=dark\n", [](Preferences&) {}},
        {"appearance", "[View]\nAppearance=Dark\n", [](Preferences& p) { p.appearance = "Dark"; }},
        {"unknown layout", "[View]\nLayout=Tiles\n", [](Preferences&) {}},
        {"layout", "[View]\nLayout=PianoRoll\n", [](Preferences& p) { p.layout = "PianoRoll"; }},
        {"transposition mode in wrong case", "[View]\nScoreTranspositionMode=fixed\n", [](Preferences&) {}},
        {"transposition mode", "[View]\nScoreTranspositionMode=Fixed\nScoreTranspositionSemitones=-9\n",
         [](Preferences& p) {
             p.fixedTransposition = true;
             p.transpositionSemitones = -6;
         }},
        {"old concert pitch key", "[View]\nAlwaysConcertPitch=true\n",
         [](Preferences& p) { p.fixedTransposition = true; }},
        {"mode wins over the old key", "[View]\nAlwaysConcertPitch=true\nScoreTranspositionMode=Automatic\n",
         [](Preferences&) {}},
        {"metronome", "[Metronome]\nVelocity0=500\nVelocity1=0\nNote0=-1\nPort=0\n",
         [](Preferences& p) {
             // The lowest velocity is 1, so a stored 0 is raised; in MIDI a velocity of 0 would
             // mean note off. Notes may go down to 0, and port numbers start at 1.
             p.metronomeVelocities = {127, 1};
             p.metronomeNotes[0] = 0;
             p.metronomePort = 1;
         }},
        {"text where a number belongs", "[View]\nNoteSpacing=abc\nPlayheadThickness=\n",
         [](Preferences& p) {
             // Text that is no number, and an empty value, both convert to 0. The lower limits
             // then apply, which gives 50 for the spacing and 1 for the thickness.
             p.noteSpacing = 50;
             p.playheadThickness = 1;
         }},
        {"icon sizes", "[View]\nIconSize=18\n", [](Preferences&) {}},
        {"large icons", "[View]\nIconSize=25\n", [](Preferences& p) { p.iconSize = 25; }},
        {"undo limits", "[Editor]\nUndoCacheMiB=99999999999\nUndoStepLimit=-5\n",
         [](Preferences& p) { p.undoCacheMiB = 2048; }},
        {"delays", "[Playback]\nDelay1=-900\nDelay4=120\n", [](Preferences& p) { p.playbackDelays = {-500, 0, 0, 120}; }},
        {"patch in wrong case", "[Playback]\nPatch2=general midi\n", [](Preferences&) {}},
        {"user patch beside the settings", "[Playback]\nPatch3=Rock\nPatch4=Jazz\n",
         [](Preferences& p) { p.playbackPatches[2] = "Rock"; }},
        {"old stripe key", "[PianoRoll]\nKeyStripeContrast=40\n", [](Preferences& p) { p.keyStripeOpacity = 40; }},
        {"stripe keys", "[PianoRoll]\nKeyStripeContrast=40\nKeyStripeOpacity=70\nScaleStripeContrast=300\n",
         [](Preferences& p) {
             // An opacity key wins over its older contrast key, so 70 is used and 40 ignored. The
             // scale stripes have only the older key, and its 300 is cut to 100.
             p.keyStripeOpacity = 70;
             p.scaleStripeOpacity = 100;
         }},
        {"bad selection colour", "[View]\nSelectionColor=#12345g\n", [](Preferences&) {}},
        {"colours", "[View]\nSelectionColor=#102030\nPaperColor=ivory\n",
         [](Preferences& p) {
             p.selectionColor = QColor(0x10, 0x20, 0x30);
             p.paperColor = QColor(255, 255, 240);
         }},
        {"texts", "[Playback]\nDevice=@none\nDevice3=Synth\n[Startup]\nLastFile=/tmp/a b.gp5\nCheckUpdates=false\n",
         [](Preferences& p) {
             p.playbackDevice = "@none";
             p.playbackDevices[1] = "Synth";
             p.lastFile = "/tmp/a b.gp5";
             p.checkUpdates = false;
         }},
    };

    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString path = dir.filePath("TavloGuitar.ini");
        writeFile(path, c.ini);
        // Rock is the one user patch on disk. The row that also asks for Jazz depends on this:
        // port 4 must fall back to its default.
        writeFile(dir.filePath("gpp/Rock.gpp"), patchText("Rock"));
        Preferences expected;
        c.expect(expected);
        EXPECT_EQ(loadPreferences(path, tavlo::test::sourceAssetsDir()), expected);
    }
}

TEST(LoadPreferences, MissingFileOrCatalogueGivesDefaults)
{
    tavlo::test::application();
    QTemporaryDir dir;
    EXPECT_EQ(loadPreferences(dir.filePath("absent/TavloGuitar.ini"), tavlo::test::sourceAssetsDir()),
              Preferences());

    // No General MIDI file: no set can be confirmed, and nothing throws.
    const QString path = dir.filePath("TavloGuitar.ini");
    writeFile(path, "[Playback]\nPatch1=Rock\nPatch2=General MIDI\n");
    writeFile(dir.filePath("gpp/Rock.gpp"), patchText("Rock"));
    const Preferences p = loadPreferences(path, dir.filePath("no-assets/"));
    for (const QString& patch : p.playbackPatches)
        EXPECT_EQ(patch, "General MIDI");
    // With the real assets folder the same INI file gives Rock, so the fallback above came from
    // the absent catalogue and not from the stored text.
    EXPECT_EQ(loadPreferences(path, tavlo::test::sourceAssetsDir()).playbackPatches[0], "Rock");
}

TEST(SavePreferences, WritesEveryKeyAndDropsObsoleteOnes)
{
    tavlo::test::application();
    QTemporaryDir dir;
    const QString path = dir.filePath("TavloGuitar.ini");
    writeFile(path,
              "[View]\nAlwaysConcertPitch=true\n[PianoRoll]\nKeyStripeContrast=40\nScaleStripeContrast=5\n"
              "[Startup]\nShowSplash=true\n[Tools]\nEnableChordfinder=true\n[MacAudio]\nClassicWindowsMidi=1\n"
              "[Shortcuts]\nEdit_Copy=Ctrl+C\n");
    writeFile(dir.filePath("gpp/Rock.gpp"), patchText("Rock"));

    Preferences p = loadPreferences(path, tavlo::test::sourceAssetsDir());
    // Both values come from older keys. They must be loaded before the save below, which removes
    // those keys and writes the current ones instead.
    EXPECT_TRUE(p.fixedTransposition);
    EXPECT_EQ(p.keyStripeOpacity, 40);
    // The commas in the family and the file name have to survive INI quoting, and several numbers
    // below sit on the ends of their ranges. A value beyond its range would be repaired on loading
    // and spoil the comparison after the save.
    p.scoreFonts[tavlo::LyricsRole].color = QColor(0, 128, 255);
    p.scoreFonts[tavlo::LyricsRole].family = "Serif, bold";
    p.scoreFonts[tavlo::LyricsRole].pointSize = 12.5;
    p.scoreFonts[tavlo::TitleRole].bold = -1;
    p.playheadThickness = 3;
    p.reopenLastFile = true;
    p.appearance = "Dark";
    p.layout = "Horizontal";
    p.lastFile = "/home/me/song, live.gp5";
    p.paperColor = QColor(1, 2, 3);
    p.playbackPatches = {"Rock", "General MIDI", "Rock", "General MIDI"};
    p.playbackDevices = {"A", "B", "@none"};
    p.playbackDelays = {-500, 10, 20, 500};
    p.hideTab = true;
    p.metronomeNotes = {40, 41};
    p.metronomeVelocities = {1, 2};
    p.zoom = 250;
    p.iconSize = 16;
    p.undoCacheMiB = 2048;
    p.undoStepLimit = 10000;
    p.scaleStripeOpacity = 99;
    // These two numbers must differ from each other and from the two wheel fields left as loaded,
    // because loading changes duplicates.
    p.horizontalZoomWheel = 0;
    p.verticalScrollWheel = 1;
    p.invertVerticalZoom = true;
    ASSERT_TRUE(savePreferences(p, path));

    const QSettings raw(path, QSettings::IniFormat);
    EXPECT_EQ(raw.value("Fonts/LyricsColor").toString(), "#0080ff");
    // A font colour that was not set is written as an empty text. The key itself is still there,
    // and the count of keys below includes it.
    EXPECT_EQ(raw.value("Fonts/TitleColor").toString(), "");
    EXPECT_EQ(raw.value("Fonts/TitleBold").toInt(), -1);
    EXPECT_EQ(raw.value("View/PaperColor").toString(), "#010203");
    EXPECT_EQ(raw.value("View/SelectionColor").toString(), "#82c8ff");
    EXPECT_EQ(raw.value("View/ScoreTranspositionMode").toString(), "Fixed");
    EXPECT_EQ(raw.value("Shortcuts/Edit_Copy").toString(), "Ctrl+C");
    for (const char* obsolete : {"MacAudio/ClassicWindowsMidi", "Startup/ShowSplash", "Tools/EnableChordfinder",
                                 "View/AlwaysConcertPitch", "PianoRoll/KeyStripeContrast",
                                 "PianoRoll/ScaleStripeContrast"})
        EXPECT_FALSE(raw.contains(obsolete)) << obsolete;
    // 15 roles with five keys each, 77 further keys, and the shortcut kept.
    EXPECT_EQ(raw.allKeys().size(), 15 * 5 + 77 + 1);

    EXPECT_EQ(loadPreferences(path, tavlo::test::sourceAssetsDir()), p);

    p.fixedTransposition = false;
    ASSERT_TRUE(savePreferences(p, path));
    EXPECT_EQ(QSettings(path, QSettings::IniFormat).value("View/ScoreTranspositionMode").toString(), "Automatic");
    EXPECT_EQ(loadPreferences(path, tavlo::test::sourceAssetsDir()), p);
}

TEST(SavePreferences, UnwritableFileFails)
{
    tavlo::test::application();
    QTemporaryDir dir;
    // A regular file stands where a folder is needed, so the INI file below it cannot be created.
    writeFile(dir.filePath("plain"), "x");
    EXPECT_FALSE(savePreferences(Preferences(), dir.filePath("plain/TavloGuitar.ini")));
}

TEST(SettingsFile, LivesInTheConfigurationFolder)
{
    tavlo::test::application();
    QTemporaryDir dir;
    const QByteArray old = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", dir.path().toUtf8());
    const QString path = tavlo::settingsFilePath();
    qputenv("XDG_CONFIG_HOME", old);
    // qgetenv gives an empty array for a variable that is not set, and qputenv then leaves it
    // defined but empty. Removing it restores the environment for the tests that follow.
    if (old.isEmpty())
        qunsetenv("XDG_CONFIG_HOME");

    EXPECT_EQ(path, dir.path() + "/Tavlo Guitar/TavloGuitar.ini");
    EXPECT_TRUE(QFileInfo(dir.path() + "/Tavlo Guitar").isDir());

    // The file does not exist yet, and the answer without a stored value is true.
    EXPECT_TRUE(tavlo::readCheckUpdatesSetting(path));
    writeFile(path, "[Startup]\nCheckUpdates=false\n");
    EXPECT_FALSE(tavlo::readCheckUpdatesSetting(path));
    writeFile(path, "[Startup]\nCheckUpdates=true\nLastFile=x\n");
    EXPECT_TRUE(tavlo::readCheckUpdatesSetting(path));
}
