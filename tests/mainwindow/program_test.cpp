#include "corpus.h"
#include "programrun.h"

#include <QColor>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <gtest/gtest.h>

using tavlo::test::ProgramResult;
using tavlo::test::ProgramRunner;

namespace {

std::string describe(const ProgramResult& r)
{
    return "exit " + std::to_string(r.exitCode) + ", stderr: " + r.err.toStdString();
}

int darkPixels(const QImage& image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (QColor(image.pixel(x, y)).lightness() < 96)
                ++count;
    return count;
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

}  // namespace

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

    const ProgramResult badTrack = runner.run({QStringLiteral("--track"), QStringLiteral("two")});
    EXPECT_EQ(badTrack.exitCode, 1) << describe(badTrack);
    EXPECT_TRUE(badTrack.err.contains(QStringLiteral("Tavlo Guitar: Invalid value 'two' for option 'track'.")))
        << describe(badTrack);
}

TEST(Program, CaptureOfTheEmptyScoreAndOfACorpusScore)
{
    ProgramRunner runner;
    const QString empty = runner.path(QStringLiteral("empty.png"));
    const ProgramResult first = runner.run({QStringLiteral("--capture"), empty});
    ASSERT_EQ(first.exitCode, 0) << describe(first);
    const QImage emptyImage(empty);
    ASSERT_FALSE(emptyImage.isNull());
    EXPECT_GT(emptyImage.width(), 0);
    EXPECT_GT(emptyImage.height(), 0);

    if (!tavlo::test::corpusPresent())
        GTEST_SKIP() << "corpus not found in " << tavlo::test::corpusDir();
    const QString canon = runner.path(QStringLiteral("canon.png"));
    const QString score = QString::fromStdString((tavlo::test::corpusDir() / "gp5" / "canon.gp5").string());
    const ProgramResult second = runner.run({QStringLiteral("--capture"), canon, score});
    ASSERT_EQ(second.exitCode, 0) << describe(second);
    const QImage canonImage(canon);
    ASSERT_FALSE(canonImage.isNull());
    EXPECT_EQ(canonImage.size(), emptyImage.size());
    // Nine tracks and 224 bars fill the panes with far more ink.
    EXPECT_GT(darkPixels(canonImage), 2 * darkPixels(emptyImage) + 1000);
}

TEST(Program, ExitCodes)
{
    ProgramRunner runner;

    // A copy of the program whose assets lack the music font.
    const QString copyBin = runner.path(QStringLiteral("copy/bin"));
    QDir().mkpath(copyBin + QStringLiteral("/assets/gpp"));
    QFile::link(QStringLiteral(TAVLO_TEST_LIBRARY_DIR), runner.path(QStringLiteral("copy/lib")));
    const QString program = copyBin + QStringLiteral("/tavloguitar");
    ASSERT_TRUE(QFile::copy(QStringLiteral(TAVLO_TEST_PROGRAM), program));
    QFile::setPermissions(program, QFile::permissions(program) | QFile::ExeOwner);
    const QString assets = QFileInfo(QStringLiteral(TAVLO_TEST_PROGRAM)).absolutePath() + QStringLiteral("/assets");
    QFile::copy(assets + QStringLiteral("/gpp/General MIDI.gpp"), copyBin + QStringLiteral("/assets/gpp/General MIDI.gpp"));

    writeBytes(runner.path(QStringLiteral("bad.gp5")), QByteArray("0123456789"));
    writeBytes(runner.path(QStringLiteral("notes.txt")), QByteArray("just text\n"));
    const QString missingFolder = runner.path(QStringLiteral("missing/out.png"));
    const QString out = runner.path(QStringLiteral("out.png"));

    struct Case {
        const char* label;
        QStringList arguments;
        QString program;
        int exitCode;
        QStringList stderrTexts;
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
