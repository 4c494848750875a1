/*
 * Starts the built program as a separate process and judges it by exit code, output streams and
 * the files it leaves behind. Most tests go through ProgramRunner, which supplies an offscreen
 * platform and temporary folders, while runWithoutDisplay starts it with no platform chosen to
 * show which command lines are answered before a display is needed. Captured images are loaded
 * again and compared by counting pixels. Two tests build a copy of the program with its own assets
 * folder, so that single assets can be left out or broken without touching the built one.
 */
#include "corpus.h"
#include "programrun.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>

#include <gtest/gtest.h>

using tavlo::test::ProgramResult;
using tavlo::test::ProgramRunner;

namespace {

// Used as the failure message, so that a wrong exit code is reported together with what the
// program wrote to standard error.
std::string describe(const ProgramResult& r)
{
    return "exit " + std::to_string(r.exitCode) + ", stderr: " + r.err.toStdString();
}

int darkPixels(const QImage& image)
{
    int count = 0;
    // Lightness runs from 0 to 255 and is the mean of the largest and smallest colour channel. A
    // grey of 90 counts as dark and a grey of 100 does not, while a pure red of 180 has lightness
    // 90 and counts.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (QColor(image.pixel(x, y)).lightness() < 96)
                ++count;
    return count;
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // A fatal assertion leaves just this helper, not the calling test, and needs a function that
    // returns void. The file is closed when the helper returns, so the bytes are written out
    // before a program is started on them.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Runs the program with an empty environment: no DISPLAY, WAYLAND_DISPLAY or
// QT_QPA_PLATFORM, so anything that needs a display fails.
struct BareRun {
    // The defaults describe a failed run. They stay in place after a timeout, so a caller that
    // expects NormalExit fails and shows the text in err.
    QProcess::ExitStatus status = QProcess::CrashExit;
    int exitCode = -1;
    QString out;
    QString err;
};

BareRun runWithoutDisplay(const QStringList& arguments, const QString& home)
{
    QProcess process;
    QProcessEnvironment env;
    // HOME is the one variable set here. It points to a temporary folder, so the run does not use
    // the home folder of whoever starts the tests.
    env.insert(QStringLiteral("HOME"), home);
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(home);
    process.start(QStringLiteral(TAVLO_TEST_PROGRAM), arguments);
    BareRun run;
    if (!process.waitForFinished(30000)) {
        process.kill();
        // Waiting after the kill lets the process end before the QProcess object is destroyed.
        process.waitForFinished();
        run.err = QStringLiteral("did not finish within 30 s");
        return run;
    }
    run.status = process.exitStatus();
    run.exitCode = process.exitCode();
    run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

}  // namespace

// Checks the texts and exit codes with a platform available. A request for information ends with
// 0, a command line that cannot be understood with 1.
TEST(Program, IdentityHelpAndUnknownOptions)
{
    ProgramRunner runner;
    const ProgramResult version = runner.run({QStringLiteral("--version")});
    EXPECT_EQ(version.exitCode, 0) << describe(version);
    EXPECT_TRUE(version.out.contains(QStringLiteral("Tavlo Guitar 1.5.12"))) << version.out.toStdString();

    const ProgramResult help = runner.run({QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, 0) << describe(help);
    for (const char* text : {"--preferences", "Open Preferences on startup", "score", "Guitar Pro 3/4/5/6/7/8 score",
                             "--dark", "Use dark mode", "--capture <path>", "Save a verification screenshot and exit",
                             "--track <index>", "Select zero-based track index"}) {
        EXPECT_TRUE(help.out.contains(QString::fromLatin1(text))) << text;
    }

    const ProgramResult unknown = runner.run({QStringLiteral("--no-such-option")});
    EXPECT_EQ(unknown.exitCode, 1) << describe(unknown);

    // The option needs a number, so a word is refused while the command line is read, and the
    // message repeats the value and the option name.
    const ProgramResult badTrack = runner.run({QStringLiteral("--track"), QStringLiteral("two")});
    EXPECT_EQ(badTrack.exitCode, 1) << describe(badTrack);
    EXPECT_TRUE(badTrack.err.contains(QStringLiteral("Tavlo Guitar: Invalid value 'two' for option 'track'.")))
        << describe(badTrack);
}

// Help and version are answered before any window system is needed: with no
// display and no platform chosen, both print and end with 0 (not SIGABRT).
TEST(Program, HelpAndVersionNeedNoDisplay)
{
    struct Case {
        QStringList arguments;
        QString printed;
    };
    // A case holds a single expected text, which is why the same arguments appear three times:
    // once for the program's own option and twice for options that Qt adds.
    const Case cases[] = {
        {{QStringLiteral("--version")}, QStringLiteral("Tavlo Guitar 1.5.12")},
        {{QStringLiteral("-v")}, QStringLiteral("Tavlo Guitar 1.5.12")},
        {{QStringLiteral("--help")}, QStringLiteral("--capture <path>")},
        {{QStringLiteral("-h")}, QStringLiteral("Open Preferences on startup")},
        {{QStringLiteral("score.gp5"), QStringLiteral("--help")}, QStringLiteral("Select zero-based track index")},
        // Qt's own options are no unknown options.
        {{QStringLiteral("-reverse"), QStringLiteral("-style=Fusion"), QStringLiteral("--version")},
         QStringLiteral("Tavlo Guitar 1.5.12")},
        // The help with Qt's options: ours and the GUI application's.
        {{QStringLiteral("--help-all")}, QStringLiteral("--capture <path>")},
        {{QStringLiteral("--help-all")}, QStringLiteral("-platform")},
        {{QStringLiteral("--help-all")}, QStringLiteral("-qwindowgeometry")},
    };
    QTemporaryDir home;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        const BareRun run = runWithoutDisplay(c.arguments, home.path());
        // The exit status is checked beside the code because an exit code has no meaning for a
        // process that ended by a signal.
        EXPECT_EQ(run.status, QProcess::NormalExit) << run.err.toStdString();
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_TRUE(run.out.contains(c.printed)) << run.out.toStdString();
    }
}

// A command line the program cannot take is told on standard error with the
// usage, and ends with 1 before any display is needed.
TEST(Program, BadCommandLinesNeedNoDisplay)
{
    struct Case {
        QStringList arguments;
        QString error;
    };
    const Case cases[] = {
        {{QStringLiteral("--no-such-option")}, QStringLiteral("Tavlo Guitar: Unknown option 'no-such-option'.")},
        {{QStringLiteral("score.gp5"), QStringLiteral("-z")}, QStringLiteral("Unknown option 'z'.")},
        {{QStringLiteral("--capture")}, QStringLiteral("Missing value after '--capture'.")},
        {{QStringLiteral("--track"), QStringLiteral("two")},
         QStringLiteral("Tavlo Guitar: Invalid value 'two' for option 'track'.")},
    };
    QTemporaryDir home;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        const BareRun run = runWithoutDisplay(c.arguments, home.path());
        const std::string err = run.err.toStdString();
        EXPECT_EQ(run.status, QProcess::NormalExit) << err;
        EXPECT_EQ(run.exitCode, 1) << err;
        EXPECT_TRUE(run.err.contains(c.error)) << err;
        EXPECT_TRUE(run.err.contains(QStringLiteral("Usage: "))) << err;
        EXPECT_TRUE(run.err.contains(QStringLiteral("--capture <path>"))) << err;
        // The usage belongs on standard error here, so standard output must stay empty, unlike
        // after a request for help.
        EXPECT_TRUE(run.out.isEmpty());
    }
}

// The empty score's picture serves as the baseline. A capture of a real score must have the same
// size and clearly more dark pixels.
TEST(Program, CaptureOfTheEmptyScoreAndOfACorpusScore)
{
    ProgramRunner runner;
    const QString empty = runner.path(QStringLiteral("empty.png"));
    const ProgramResult first = runner.run({QStringLiteral("--capture"), empty});
    ASSERT_EQ(first.exitCode, 0) << describe(first);
    const QImage emptyImage(empty);
    // QImage gives a null image when the file is missing or cannot be decoded, so this covers
    // both.
    ASSERT_FALSE(emptyImage.isNull());
    EXPECT_GT(emptyImage.width(), 0);
    EXPECT_GT(emptyImage.height(), 0);

    // The skip comes after the checks of the empty capture, so those still run on a machine
    // without the corpus.
    if (!tavlo::test::corpusPresent())
        GTEST_SKIP() << "corpus not found in " << tavlo::test::corpusDir();
    const QString canon = runner.path(QStringLiteral("canon.png"));
    const QString score = QString::fromStdString((tavlo::test::corpusDir() / "gp5" / "canon.gp5").string());
    const ProgramResult second = runner.run({QStringLiteral("--capture"), canon, score});
    ASSERT_EQ(second.exitCode, 0) << describe(second);
    const QImage canonImage(canon);
    ASSERT_FALSE(canonImage.isNull());
    // Equal sizes are needed for the comparison below, as dark pixel counts of images with
    // different areas say little about the score.
    EXPECT_EQ(canonImage.size(), emptyImage.size());
    // Nine tracks and 224 bars fill the panes with far more ink; menus and
    // toolbars, drawn in both captures alike, cancel out in the difference.
    EXPECT_GT(darkPixels(canonImage) - darkPixels(emptyImage), 5000);
}

// Each case must end with its own exit code, say why on standard error and leave no picture: 1 for
// a failed start, 2 for a score that cannot be opened, 3 for a picture that cannot be saved.
TEST(Program, ExitCodes)
{
    ProgramRunner runner;

    // A copy of the program whose assets lack the music font.
    const QString copyBin = runner.path(QStringLiteral("copy/bin"));
    QDir().mkpath(copyBin + QStringLiteral("/assets/gpp"));
    QFile::link(QStringLiteral(TAVLO_TEST_LIBRARY_DIR), runner.path(QStringLiteral("copy/lib")));
    const QString program = copyBin + QStringLiteral("/tavloguitar");
    // The program is copied instead of linked, so that its own folder is copy/bin and the assets
    // beside it are the reduced set.
    ASSERT_TRUE(QFile::copy(QStringLiteral(TAVLO_TEST_PROGRAM), program));
    // The owner's execute permission is added to the permissions the copy already has, since the
    // file has to be started.
    QFile::setPermissions(program, QFile::permissions(program) | QFile::ExeOwner);
    const QString assets = QFileInfo(QStringLiteral(TAVLO_TEST_PROGRAM)).absolutePath() + QStringLiteral("/assets");
    QFile::copy(assets + QStringLiteral("/gpp/General MIDI.gpp"), copyBin + QStringLiteral("/assets/gpp/General MIDI.gpp"));

    // Both inputs are unreadable as scores but are refused with different texts. The ten digits
    // have a score's file ending and give a score error, while the plain text file gets the list
    // of accepted formats.
    writeBytes(runner.path(QStringLiteral("bad.gp5")), QByteArray("0123456789"));
    writeBytes(runner.path(QStringLiteral("notes.txt")), QByteArray("just text\n"));
    // The parent folder is never created, so the capture can be drawn but not written.
    const QString missingFolder = runner.path(QStringLiteral("missing/out.png"));
    const QString out = runner.path(QStringLiteral("out.png"));

    struct Case {
        const char* label;
        QStringList arguments;
        QString program;
        int exitCode;
        QStringList stderrTexts;
        // The picture that must not exist after the run. The first three cases share one path, so
        // a file left by one of them would also fail those that follow.
        QString absentFile;
    };
    const Case cases[] = {
        {"no music font", {QStringLiteral("--capture"), out}, program, 1, {QStringLiteral("Tavlo music font is missing")},
         out},
        {"damaged score",
         {QStringLiteral("--capture"), out, runner.path(QStringLiteral("bad.gp5"))},
         QStringLiteral(TAVLO_TEST_PROGRAM),
         2,
         {QStringLiteral("Score error")},
         out},
        {"not a score",
         {QStringLiteral("--capture"), out, runner.path(QStringLiteral("notes.txt"))},
         QStringLiteral(TAVLO_TEST_PROGRAM),
         2,
         {QStringLiteral("Open score"), QStringLiteral("Open a Guitar Pro 3, 4, 5, 6, 7 or 8 score.")},
         out},
        {"capture into a missing folder",
         {QStringLiteral("--capture"), missingFolder},
         QStringLiteral(TAVLO_TEST_PROGRAM),
         3,
         {QStringLiteral("Could not save the capture to ") + missingFolder},
         missingFolder},
    };
    for (const Case& c : cases) {
        // The timeout is longer than the 25 s allowed below, so a slow run can still end and be
        // reported with its real exit code and messages.
        const ProgramResult r = runner.run(c.arguments, 60000, c.program);
        ASSERT_TRUE(r.finished) << c.label;
        EXPECT_EQ(r.exitCode, c.exitCode) << c.label << ": " << describe(r);
        // At once: none of these waits for the capture's 30 s limit.
        EXPECT_LT(r.elapsedMs, 25000) << c.label;
        for (const QString& text : c.stderrTexts)
            EXPECT_TRUE(r.err.contains(text)) << c.label << ": " << r.err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(c.absentFile)) << c.label;
    }
}

// Start-up has to fail with exit code 1 and name the kind of JSON error, whether the description
// is absent, empty or has the wrong shape.
TEST(Program, BrokenInterfaceDescriptionStopsStartUp)
{
    ProgramRunner runner;
    // A copy of the program with its music font and a ui.json of each case.
    const QString copyBin = runner.path(QStringLiteral("copy/bin"));
    QDir().mkpath(copyBin + QStringLiteral("/assets/gpp"));
    QFile::link(QStringLiteral(TAVLO_TEST_LIBRARY_DIR), runner.path(QStringLiteral("copy/lib")));
    const QString program = copyBin + QStringLiteral("/tavloguitar");
    ASSERT_TRUE(QFile::copy(QStringLiteral(TAVLO_TEST_PROGRAM), program));
    QFile::setPermissions(program, QFile::permissions(program) | QFile::ExeOwner);
    const QString assets = QFileInfo(QStringLiteral(TAVLO_TEST_PROGRAM)).absolutePath() + QStringLiteral("/assets");
    // These copies must succeed. Without the music font the program would stop earlier with a
    // different message, and the cases would not reach ui.json.
    for (const char* name : {"Tavlo.ttf", "gpp/General MIDI.gpp"})
        ASSERT_TRUE(QFile::copy(assets + QLatin1Char('/') + QLatin1String(name),
                                copyBin + QStringLiteral("/assets/") + QLatin1String(name)))
            << name;
    const QString description = copyBin + QStringLiteral("/assets/ui.json");
    const QString out = runner.path(QStringLiteral("out.png"));

    struct Case {
        const char* label;
        const char* text;  // null: no file at all
        const char* error;
    };
    // The last column is the kind of JSON exception expected in the message. A missing file and an
    // empty one both fail in parsing, a missing key gives out_of_range, and a shortcut written as
    // text instead of a number gives type_error.
    const Case cases[] = {
        {"missing", nullptr, "parse_error"},
        {"empty", "", "parse_error"},
        {"root without menus", R"({"toolbars": []})", "out_of_range"},
        {"shortcut as text", R"({"menus": [{"id": "M", "label": "M", "children": [{"id": "File_Open",
                                "shortcut": "16467"}]}], "toolbars": []})",
         "type_error"},
        {"toolbar without row", R"({"menus": [], "toolbars": [{"name": "Toolbar_A", "label": "A", "children": []}]})",
         "out_of_range"},
    };
    for (const Case& c : cases) {
        // Removed before each case, so the case without a file never finds the text of another
        // one.
        QFile::remove(description);
        // This tests the pointer, not the length: null writes no file, while an empty string
        // writes a file of zero bytes.
        if (c.text)
            writeBytes(description, QByteArray(c.text));
        const ProgramResult r = runner.run({QStringLiteral("--capture"), out}, 60000, program);
        ASSERT_TRUE(r.finished) << c.label;
        EXPECT_EQ(r.exitCode, 1) << c.label << ": " << describe(r);
        EXPECT_TRUE(r.err.contains(QStringLiteral("Startup error"))) << c.label << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QLatin1String(c.error))) << c.label << ": " << r.err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(out)) << c.label;
    }
}

TEST(Program, CaptureShowsTheLightOrTheDarkScoreArea)
{
    // Counts exact matches of one colour. The mask drops the alpha byte, so a pixel of 0xffaaaeb4
    // equals 0xaaaeb4, and each comparison adds 0 or 1.
    auto count = [](const QImage& image, QRgb colour) {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += (image.pixel(x, y) & 0xffffff) == colour;
        return n;
    };
    constexpr QRgb lightArea = 0xaaaeb4;
    constexpr QRgb darkArea = 0x1b1d20;
    ProgramRunner runner;
    const QString light = runner.path(QStringLiteral("light.png"));
    const QString dark = runner.path(QStringLiteral("dark.png"));
    const ProgramResult first = runner.run({QStringLiteral("--capture"), light});
    ASSERT_EQ(first.exitCode, 0) << describe(first);
    const ProgramResult second = runner.run({QStringLiteral("--dark"), QStringLiteral("--capture"), dark});
    ASSERT_EQ(second.exitCode, 0) << describe(second);
    const QImage lightImage(light);
    const QImage darkImage(dark);
    ASSERT_FALSE(lightImage.isNull());
    ASSERT_FALSE(darkImage.isNull());
    // The mode's own colour must fill at least 10000 pixels, as much as a square of 100 by 100,
    // and the other mode's colour must not occur at all. The second half catches an area painted
    // in the wrong mode.
    EXPECT_GE(count(lightImage, lightArea), 10000);
    EXPECT_EQ(count(lightImage, darkArea), 0);
    EXPECT_GE(count(darkImage, darkArea), 10000);
    EXPECT_EQ(count(darkImage, lightArea), 0);
}

TEST(Program, CaptureTurnsACrashRecordIntoAReportWithoutABox)
{
    ProgramRunner runner;
    // The runner passes its data folder as XDG_DATA_HOME, so a record placed here is found by the
    // program as one of its own.
    const QString folder = runner.path(QStringLiteral("data/Tavlo Guitar/crash-reports"));
    QDir().mkpath(folder);
    writeBytes(folder + QStringLiteral("/crash-reason.txt"), "Fatal POSIX signal: 11\nApplication version: 1.5.12\n");
    // A box would wait for an answer: the capture ends on its own.
    const ProgramResult run = runner.run({QStringLiteral("--capture"), runner.path(QStringLiteral("out.png"))}, 30000);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0) << describe(run);
    // The record must be gone after the run, or the next start would find it again. The count
    // below relies on this too, because the pattern crash-*.txt also matches crash-reason.txt.
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/crash-reason.txt")));
    const QStringList reports = QDir(folder).entryList({QStringLiteral("crash-*.txt")}, QDir::Files);
    ASSERT_EQ(reports.size(), 1);
    QFile report(folder + QLatin1Char('/') + reports[0]);
    ASSERT_TRUE(report.open(QIODevice::ReadOnly));
    // The report is a heading line, an empty line and then the record's text from its first line
    // on.
    EXPECT_TRUE(report.readAll().startsWith("Tavlo Guitar terminated unexpectedly on the previous run.\n\nFatal POSIX signal: 11\n"));
}
