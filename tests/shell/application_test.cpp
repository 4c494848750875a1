/*
 * Checks the shell around the score window: application identity, files the system asks to open,
 * errors that escape from slots, and command line parsing. The application tests work on one
 * shared TavloApplication, so its handler, queue and error text are reset where a test depends on
 * them. The command line tests parse argument lists directly through CommandLine, and test the
 * filter for Qt options and the track number conversion as plain functions.
 */
#include "shell/application.h"
#include "shell/commandline.h"

#include "shelltest.h"

#include <QFileOpenEvent>
#include <QStyle>
#include <QTimer>
#include <QUrl>

#include <stdexcept>

TEST(Application, IdentityAndStyle)
{
    // The application object must exist first, as the style checked below belongs to QApplication.
    tavlo::test::application();
    tavlo::applyApplicationIdentity();
    EXPECT_EQ(QCoreApplication::applicationName(), "Tavlo Guitar");
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), "Tavlo Guitar");
    EXPECT_EQ(QCoreApplication::applicationVersion(), "1.5.12");
    EXPECT_EQ(QApplication::style()->name().toLower(), "fusion");
}

// Without a handler, opened files wait in pendingFiles until takeStartupScore collects them; with
// one, they go straight to it and the queue stays empty.
TEST(Application, FileOpenEventsQueueUntilTheHandlerExists)
{
    TavloApplication& app = tavlo::test::application();
    // The application outlives single tests, so a handler or files left over from another one
    // would change the counts below.
    app.openFileHandler = nullptr;
    app.pendingFiles.clear();

    QFileOpenEvent first(QStringLiteral("/scores/one.gp5"));
    // A local file URL must arrive as the same kind of plain path as an event made from a path.
    QFileOpenEvent byUrl(QUrl::fromLocalFile(QStringLiteral("/scores/two.gp5")));
    EXPECT_TRUE(QCoreApplication::sendEvent(&app, &first));
    EXPECT_TRUE(QCoreApplication::sendEvent(&app, &byUrl));
    EXPECT_EQ(app.pendingFiles, QStringList({"/scores/one.gp5", "/scores/two.gp5"}));

    // Neither a file nor a local URL: the event is Qt's, nothing is queued.
    QFileOpenEvent empty(QUrl(QStringLiteral("https://example.org/tab")));
    QCoreApplication::sendEvent(&app, &empty);
    EXPECT_EQ(app.pendingFiles.size(), 2);

    // One score is opened at startup: the file queued last wins, and the rest of the queue is
    // dropped.
    EXPECT_EQ(app.takeStartupScore(QString()), "/scores/two.gp5");
    EXPECT_TRUE(app.pendingFiles.isEmpty());

    app.pendingFiles = {"/scores/queued.gp5"};
    // A path given by the caller beats the queue, which is emptied all the same, so the queued
    // file does not turn up in the next call.
    EXPECT_EQ(app.takeStartupScore("/scores/given.gp5"), "/scores/given.gp5");
    EXPECT_TRUE(app.pendingFiles.isEmpty());
    EXPECT_EQ(app.takeStartupScore(QString()), QString());

    QStringList opened;
    app.openFileHandler = [&opened](QString path) { opened << path; };
    QFileOpenEvent later(QStringLiteral("/scores/later.gp5"));
    EXPECT_TRUE(QCoreApplication::sendEvent(&app, &later));
    EXPECT_EQ(opened, QStringList({"/scores/later.gp5"}));
    EXPECT_TRUE(app.pendingFiles.isEmpty());
    // The handler captures the local list by reference, so it must be removed before the list goes
    // out of scope.
    app.openFileHandler = nullptr;
}

// An exception thrown inside the event loop must end exec with 1 and leave its text in
// escapedError.
TEST(Application, AnExceptionInASlotEndsTheLoopWithOne)
{
    TavloApplication& app = tavlo::test::application();
    app.escapedError.clear();
    bool after = false;
    QTimer::singleShot(0, &app, [] { throw std::runtime_error("boom"); });
    QTimer::singleShot(0, &app, [&after] { after = true; });
    EXPECT_EQ(app.exec(), 1);
    EXPECT_EQ(app.escapedError, "boom");

    // The application stays usable.
    app.escapedError.clear();
    // The exit goes through a timer because QCoreApplication::exit has no effect before the loop
    // runs.
    QTimer::singleShot(0, &app, [] { QCoreApplication::exit(0); });
    EXPECT_EQ(app.exec(), 0);
    EXPECT_TRUE(app.escapedError.isEmpty());
}

TEST(CommandLine, OptionsAndHelpTexts)
{
    tavlo::test::application();
    tavlo::CommandLine line;
    const QString help = line.parser.helpText();
    for (const char* text : {"--preferences", "Open Preferences on startup", "score", "Guitar Pro 3/4/5/6/7/8 score",
                             "--dark", "Use dark mode", "--capture <path>", "Save a verification screenshot and exit",
                             "--track <index>", "Select zero-based track index", "--help", "--version"})
        EXPECT_TRUE(help.contains(QLatin1String(text))) << text << "\n" << help.toStdString();
    // Positions in the help text pin the order in which the options are listed.
    EXPECT_LT(help.indexOf("--preferences"), help.indexOf("--dark"));
    EXPECT_LT(help.indexOf("--dark"), help.indexOf("--capture"));
    EXPECT_LT(help.indexOf("--capture"), help.indexOf("--track"));

    // The first entry is the program name and is not parsed. Two scores are given, and score()
    // takes the first.
    ASSERT_TRUE(line.parser.parse({"tavloguitar", "--capture", "/tmp/out.png", "--dark", "a.gp5", "b.gp5"}));
    EXPECT_EQ(line.score(), "a.gp5");
    EXPECT_EQ(line.parser.value(line.capture), "/tmp/out.png");
    EXPECT_TRUE(line.parser.isSet(line.dark));
    EXPECT_FALSE(line.parser.isSet(line.preferences));
    // With --track absent the index falls back to 0, the first track.
    EXPECT_EQ(line.trackIndex(), 0);

    tavlo::CommandLine bad;
    EXPECT_FALSE(bad.parser.parse({"tavloguitar", "--frobnicate"}));
    EXPECT_FALSE(bad.parser.errorText().isEmpty());
    // An option that needs a value fails to parse when it stands last.
    tavlo::CommandLine missing;
    EXPECT_FALSE(missing.parser.parse({"tavloguitar", "--capture"}));
}

// Qt's own options and their values are left out of the unknown-option
// check; everything else (and all after "--") is kept.
TEST(CommandLine, WithoutQtOptions)
{
    // An option with a separate value, such as -platform xcb, loses both words, while
    // -style=Fusion and a plain switch such as -reverse lose one. The program name stays in front.
    struct Case {
        QStringList in;
        QStringList out;
    };
    const QString p = QStringLiteral("tavloguitar");
    const Case cases[] = {
        {{p, "-platform", "xcb", "a.gp5"}, {p, "a.gp5"}},
        {{p, "--platform", "offscreen", "--dark"}, {p, "--dark"}},
        {{p, "-style=Fusion", "-reverse", "--track", "2"}, {p, "--track", "2"}},
        {{p, "-display", ":1", "-qwindowgeometry", "640x480", "-widgetcount"}, {p}},
        {{p, "--frobnicate", "-x"}, {p, "--frobnicate", "-x"}},
        // "-reverse=1" is no switch Qt reads.
        {{p, "-reverse=1"}, {p, "-reverse=1"}},
        {{p, "--", "-platform", "b.gp5"}, {p, "--", "-platform", "b.gp5"}},
        {{p, "-", "score.gp5"}, {p, "-", "score.gp5"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in.join(QLatin1Char(' ')).toStdString());
        EXPECT_EQ(tavlo::withoutQtOptions(c.in), c.out);
    }
}

// Text that is not a whole decimal int gives 0: 2147483648 is one above the largest int, and 0x10
// is not read as hexadecimal. Numbers that do convert pass unchanged, even -3 or 99, so the track
// range is not checked at this point.
TEST(CommandLine, TrackIndexText)
{
    struct Case {
        const char* text;
        int index;
    };
    const Case cases[] = {{"1", 1},       {"abc", 0},          {"99", 99},  {"-3", -3}, {"", 0},
                          {"2147483647", 2147483647}, {"2147483648", 0}, {"0x10", 0}, {"1.5", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(tavlo::trackIndexFromText(QString::fromLatin1(c.text)), c.index) << c.text;

    tavlo::test::application();
    tavlo::CommandLine line;
    ASSERT_TRUE(line.parser.parse({"tavloguitar", "--track", "abc"}));
    EXPECT_EQ(line.trackIndex(), 0);
    // Parsing again on the same object replaces the earlier value.
    ASSERT_TRUE(line.parser.parse({"tavloguitar", "--track", "7"}));
    EXPECT_EQ(line.trackIndex(), 7);
}
