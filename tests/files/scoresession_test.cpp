// ScoreSession: the busy report, the load task's failures as the window
// shows them, its progress reports and cancel, the snapshot a save copies in slices, the save task's result
// and failure, and a silenced session that reports nothing.

#include "files/scoresession.h"

#include "files/recentscores.h"

#include "edit/template.h"
#include "gp/save.h"
#include "model/reader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <stdexcept>
#include <vector>

namespace {

using tavlo::Json;
using tavlo::files::ScoreSession;

// Drives a session through loads and saves that run on another thread and report back through
// signals, which the spies receive while an event loop runs. A load takes a replaceable reader, so
// the tests can make it fail, report progress or block on a latch. A save needs beginSave for its
// target before startSaveTask, and endSave closes it. Failures do not travel in the finished
// signal: loadResult and saveResult throw them when asked. Most tests start from the blank score
// built here.
tavlo::Score blankScore()
{
    return tavlo::Reader::fromDocument(tavlo::editing::newScoreDocument());
}

// Looks at the spy first, because QSignalSpy::wait waits for a further signal and would run into
// its timeout if the one wanted had already arrived. False means that nothing came in time.
bool waitFor(QSignalSpy& spy, int timeoutMs = 30000)
{
    return !spy.isEmpty() || spy.wait(timeoutMs);
}

TEST(ScoreSession, ReportsBusyWhenTheFirstTaskStartsAndTheLastEnds)
{
    ScoreSession session;
    std::vector<bool> reported;
    QObject::connect(&session, &ScoreSession::busyChanged, [&](bool busy) { reported.push_back(busy); });
    // The steps share one session and one list of reports, so each row depends on those before it.
    struct Step {
        const char* what;
        std::function<void()> run;
        std::vector<bool> expected;  // everything reported so far
    };
    // Busy means loading or saving, and a report comes only when that combined state flips. The
    // load ends while the save runs, so nothing is reported until the save ends too. beginSave and
    // endSave count in the same way, without a task having started.
    const Step steps[] = {
        {"load starts", [&] { session.setLoading(true); }, {true}},
        {"load starts again", [&] { session.setLoading(true); }, {true}},
        {"save starts during the load", [&] { session.setSaving(true); }, {true}},
        {"load ends, save runs", [&] { session.setLoading(false); }, {true}},
        {"save ends", [&] { session.setSaving(false); }, {true, false}},
        {"save begins", [&] { session.beginSave(QStringLiteral("relative/song.gp5")); }, {true, false, true}},
        {"save is over", [&] { session.endSave(); }, {true, false, true, false}},
    };
    for (const Step& step : steps) {
        step.run();
        EXPECT_EQ(reported, step.expected) << step.what;
        // The first step reports true, so there is a last element to compare with from then on.
        EXPECT_EQ(session.busy(), reported.back()) << step.what;
    }
}

TEST(ScoreSession, SaveTargetIsAbsoluteWhileTheSaveRuns)
{
    ScoreSession session;
    session.beginSave(QStringLiteral("scores/song.gp5"));
    EXPECT_TRUE(session.isSaving());
    // The relative path is resolved against the working directory, so the expected value is
    // computed in the same way.
    EXPECT_EQ(session.saveTarget(), QFileInfo(QStringLiteral("scores/song.gp5")).absoluteFilePath());
    session.endSave();
    EXPECT_FALSE(session.isSaving());
    EXPECT_TRUE(session.saveTarget().isEmpty());
}

TEST(ScoreSession, LoadReportsTheScoreOrTheFailureTheWindowPutsInWords)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // A row with neither message nor detail expects a score. A detail alone still means a failure,
    // one whose wording is left open.
    struct Case {
        const char* what;
        std::function<tavlo::Score(const QString&)> reader;  // empty: the real reader
        QString path;
        bool drumPatterns = false;
        const char* message = nullptr;  // null: the load succeeds
        Json detail = nullptr;
    };
    const QString missing = folder.filePath(QStringLiteral("missing.gp5"));
    // An ordinary exception from a reader arrives as a ScoreTaskError with the detail {"read":
    // true}, while a ScoreTaskError keeps its own detail. The drum-pattern row reads a valid score
    // that then fails the extra demand for one drum track. Its detail is an empty object, which is
    // not null and so still marks a failure.
    const Case cases[] = {
        {"reader's score", [](const QString&) { return blankScore(); }, QStringLiteral("/s/a.gp5")},
        {"reader fails", [](const QString&) -> tavlo::Score { throw std::runtime_error("Invalid packed string"); },
         QStringLiteral("/s/b.gp5"), false, "Invalid packed string", Json{{"read", true}}},
        {"reader's own task error passes unchanged",
         [](const QString&) -> tavlo::Score { throw ScoreTaskError("Bar 2 is too long", Json{{"bar", 1}}); },
         QStringLiteral("/s/c.gp5"), false, "Bar 2 is too long", Json{{"bar", 1}}},
        {"a drum-pattern file without its drum track", [](const QString&) { return blankScore(); },
         QStringLiteral("/s/Drum Patterns.gp5"), true,
         "Drum Patterns.gp5 must contain exactly one drum track with at least one bar. Keep other tracks in a "
         "separate score.",
         Json::object()},
        {"the real reader on a missing file", {}, missing, false, nullptr, Json{{"read", true}}},
    };
    for (const Case& c : cases) {
        ScoreSession session;
        // Connected before the load starts, so that no signal can be missed.
        QSignalSpy finished(&session, &ScoreSession::loadFinished);
        session.startLoad(c.path, c.drumPatterns, c.reader);
        // The path is known at once, before the task has ended.
        EXPECT_EQ(session.loadingPath(), c.path) << c.what;
        ASSERT_TRUE(waitFor(finished)) << c.what;
        EXPECT_EQ(finished.count(), 1) << c.what;
        // The missing file has no message in the table, so the detail has to be looked at as well.
        const bool fails = c.message || !c.detail.is_null();
        if (!fails) {
            const std::shared_ptr<tavlo::Score> loaded = session.loadResult();
            ASSERT_NE(loaded, nullptr) << c.what;
            EXPECT_EQ(loaded->tracks.size(), blankScore().tracks.size()) << c.what;
            continue;
        }
        try {
            (void)session.loadResult();
            // Reached only if loadResult did not throw. It records the failure without throwing,
            // so the handler below cannot hide it.
            ADD_FAILURE() << c.what << ": no failure";
        } catch (const ScoreTaskError& error) {
            // For the missing file it is enough that some text arrives.
            if (c.message)
                EXPECT_EQ(error.message, c.message) << c.what;
            else
                EXPECT_FALSE(error.message.empty()) << c.what;
            EXPECT_EQ(error.detail, c.detail) << c.what;
        }
    }
}

TEST(ScoreSession, SaveWritesTheScoreAndReportsTheFilesRecord)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString target = folder.filePath(QStringLiteral("song.gp5"));
    ScoreSession session;
    QSignalSpy finished(&session, &ScoreSession::saveFinished);
    QSignalSpy failed(&session, &ScoreSession::saveFailed);
    const auto score = std::make_shared<const tavlo::Score>(blankScore());
    // Sets the target. The task call below takes no path of its own.
    session.beginSave(target);
    session.startSaveTask(score, {});
    ASSERT_TRUE(waitFor(finished));
    // A successful save reports through the finished signal alone.
    EXPECT_EQ(failed.count(), 0);
    const Json result = session.saveResult();
    EXPECT_TRUE(result.contains("sha256"));
    EXPECT_TRUE(result.contains("version"));
    EXPECT_TRUE(QFileInfo(target).isFile());
    // The task only read the score.
    EXPECT_EQ(score->document, blankScore().document);
    // Reads the written file back, so the test covers its content and not just its presence.
    EXPECT_EQ(tavlo::gp::readScore(target).document.at("song").at("tracks").size(),
              score->document.at("song").at("tracks").size());
}

// The task keeps the score it saves: the window may drop or replace its own
// while the save runs.
TEST(ScoreSession, SaveKeepsItsScoreWhenTheWindowDropsIt)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString target = folder.filePath(QStringLiteral("song.gp5"));
    ScoreSession session;
    QSignalSpy finished(&session, &ScoreSession::saveFinished);
    auto score = std::make_shared<const tavlo::Score>(blankScore());
    // Watches the score without owning it, so it expires when the last owner lets go.
    const std::weak_ptr<const tavlo::Score> watch = score;
    session.beginSave(target);
    // Moved, not copied: from here on the test holds no reference, and the save has to live on the
    // one it was given.
    session.startSaveTask(std::move(score), {});
    ASSERT_TRUE(waitFor(finished));
    EXPECT_NO_THROW((void)session.saveResult());
    EXPECT_TRUE(QFileInfo(target).isFile());
    // The pool thread drops its reference just after the task reported.
    for (int i = 0; i < 500 && !watch.expired(); ++i)
        QTest::qWait(10);
    // The loop above allows about five seconds, 500 waits of 10 ms. The session still exists here,
    // so this also shows that it does not hold on to the score after the save.
    EXPECT_TRUE(watch.expired());
}

TEST(ScoreSession, SaveFailuresReachTheWindow)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const auto score = std::make_shared<const tavlo::Score>(blankScore());
    {
        // The task fails: the watcher finishes and the result throws.
        ScoreSession session;
        // A save that fails inside its task still emits saveFinished. The failure shows when the
        // result is fetched.
        QSignalSpy finished(&session, &ScoreSession::saveFinished);
        // The folder is not created beforehand, and the save is expected to fail instead of making
        // it.
        session.beginSave(folder.filePath(QStringLiteral("no such folder/song.gp5")));
        session.startSaveTask(score, {});
        ASSERT_TRUE(waitFor(finished));
        EXPECT_THROW((void)session.saveResult(), ScoreTaskError);
    }
    {
        // A document that cannot be written: the task's failure, no file.
        ScoreSession session;
        QSignalSpy finished(&session, &ScoreSession::saveFinished);
        auto broken = std::make_shared<tavlo::Score>(blankScore());
        // Replaces just the document. It lacks the "song" object from which the other tests read
        // the tracks, while the typed part of the score stays as it was.
        broken->document = Json{{"tracks", Json::array()}};
        session.beginSave(folder.filePath(QStringLiteral("song.gp5")));
        session.startSaveTask(broken, {});
        ASSERT_TRUE(waitFor(finished));
        try {
            (void)session.saveResult();
            ADD_FAILURE() << "no failure";
        } catch (const ScoreTaskError& error) {
            EXPECT_FALSE(error.message.empty());
        }
        // The failed save leaves nothing under the target name, not even an empty file.
        EXPECT_FALSE(QFileInfo::exists(folder.filePath(QStringLiteral("song.gp5"))));
    }
}

// The save task remembers the file in the settings after it was written,
// and only then: a failed save leaves the settings as they were.
TEST(ScoreSession, SaveRemembersTheFileOnlyWhenItWasWritten)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString settings = folder.filePath(QStringLiteral("settings.ini"));
    const auto score = std::make_shared<const tavlo::Score>(blankScore());
    // remember is what the job asks for, remembered is what the settings must show afterwards.
    // They differ in the row whose save fails.
    struct Case {
        const char* name;
        QString target;
        bool remember;
        bool remembered;
    };
    const Case cases[] = {
        {"written", folder.filePath(QStringLiteral("song.gp5")), true, true},
        {"not asked to", folder.filePath(QStringLiteral("quiet.gp5")), false, false},
        {"failed", folder.filePath(QStringLiteral("no such folder/song.gp5")), true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts without settings. Otherwise the song remembered by the first row would
        // still be in the list when the later rows expect it empty.
        QFile::remove(settings);
        ScoreSession session;
        QSignalSpy finished(&session, &ScoreSession::saveFinished);
        ScoreSession::SaveJob job;
        job.remember = c.remember;
        // Set in every row, so in the second one the remember flag alone keeps the settings
        // untouched.
        job.settingsFile = settings;
        session.beginSave(c.target);
        session.startSaveTask(score, job);
        ASSERT_TRUE(waitFor(finished));
        // Checked as soon as the task has reported, so the settings have to be written before
        // saveFinished.
        EXPECT_EQ(tavlo::files::scoreFileRemembered(settings, c.target), c.remembered);
        // A row that must not remember its target must not leave any other entry either.
        EXPECT_EQ(tavlo::files::recentScores(settings, QString()).isEmpty(), !c.remembered);
    }
}

// While a save runs its task reads the score where it is: the history
// applies no change until the save is over.
TEST(ScoreSession, ARunningSaveHoldsTheHistory)
{
    ScoreSession session;
    int applied = 0;
    // Makes a new command for each call. The counter goes up when the stack applies it, which a
    // push normally does at once.
    const auto push = [&] {
        session.undoStack().push(new ScoreEditCommand(QStringLiteral("Edit"), [&](bool) { ++applied; }, 0));
    };
    // No task is started, so nothing is written to this path. beginSave by itself is enough to
    // hold the history.
    session.beginSave(QStringLiteral("/nowhere/song.gp5"));
    push();
    EXPECT_EQ(applied, 0);
    EXPECT_EQ(session.undoStack().count(), 0);
    session.endSave();
    push();
    // One and not two: the command pushed during the save was dropped, not kept for later.
    EXPECT_EQ(applied, 1);
    EXPECT_EQ(session.undoStack().count(), 1);
}

TEST(ScoreSession, NothingIsWrittenWithoutARunningSave)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ScoreSession session;
    QSignalSpy finished(&session, &ScoreSession::saveFinished);
    session.startSaveTask(std::make_shared<const tavlo::Score>(blankScore()), {});
    // Runs the event loop for a moment, so that a task started by mistake would have time to
    // report.
    QTest::qWait(50);
    EXPECT_EQ(finished.count(), 0);
    EXPECT_TRUE(QDir(folder.path()).isEmpty());
}

TEST(ScoreSession, SilencedSessionDropsTheReportOfAFinishedLoad)
{
    ScoreSession session;
    QSignalSpy finished(&session, &ScoreSession::loadFinished);
    session.startLoad(QStringLiteral("/s/a.gp5"), false, [](const QString&) { return blankScore(); });
    // Called straight after the start, when the reader may be running or already done. Either way
    // the report must not come through.
    session.silence();
    session.waitForTasks();
    // A report queued by the worker would be delivered during this wait, so the count below means
    // something only after it.
    QTest::qWait(50);
    EXPECT_EQ(finished.count(), 0);
}

// Every bar of a long read is reported; the session passes on at most one
// report per percent, the last counts always among them, in order.
TEST(ScoreSession, LoadProgressIsThrottledAndEndsWithTheLastCounts)
{
    // 200 bars make one percent, so most of the reader's reports have to be held back.
    constexpr int kBars = 20000;
    ScoreSession session;
    std::vector<std::pair<int, int>> reports;
    QObject::connect(&session, &ScoreSession::loadProgress,
                     [&](int read, int count) { reports.emplace_back(read, count); });
    QSignalSpy finished(&session, &ScoreSession::loadFinished);
    // The first latch tells the test that every bar was reported. The second keeps the reader from
    // returning, so the progress can be examined while the load still runs.
    std::latch reported(1);
    std::latch release(1);
    // The plain reader is left empty, and the one that takes a progress function is passed after
    // it. Its progress call returns false once the load should stop.
    session.startLoad(QStringLiteral("/s/long.gp5"), false, {},
                      [&](const QString&, const tavlo::gp::ReadProgress& progress) {
                          for (int bar = 1; bar <= kBars; ++bar)
                              if (!progress(bar, kBars))
                                  throw tavlo::gp::ReadCancelled();
                          reported.count_down();
                          release.wait();
                          return blankScore();
                      });
    // Blocks this thread without handling events. The reader gets through all its bars first, and
    // the wait below then runs the event loop until the last counts are visible.
    reported.wait();
    ASSERT_TRUE(QTest::qWaitFor([&] { return session.loadBarsRead() == kBars; }, 30000));
    EXPECT_EQ(session.loadBarCount(), kBars);
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.front(), std::make_pair(0, 0)) << "the start resets the counts";
    EXPECT_EQ(reports.back(), std::make_pair(kBars, kBars));
    // One report for the start and at most one for each percent from 0 to 100: 1 + 101 = 102.
    EXPECT_LE(reports.size(), 102u) << "one report per percent at most, and the start";
    // The bars read must rise strictly, so neither a repeat nor a report out of order gets
    // through. The start with 0 bars is included.
    for (size_t i = 1; i < reports.size(); ++i)
        EXPECT_LT(reports[i - 1].first, reports[i].first) << "report " << i;
    EXPECT_TRUE(finished.isEmpty()) << "the reader still runs";
    // Has to come before the wait for the finished signal, since the reader is held by this latch
    // until then.
    release.count_down();
    ASSERT_TRUE(waitFor(finished));
    EXPECT_NE(session.loadResult(), nullptr);
}

// A cancel ends in the cancel failure whether the reader stops at its next
// report, ignores progress and returns a score, or is the real reader.
TEST(ScoreSession, CancelledLoadReportsACancelWhateverTheReaderDoes)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = folder.filePath(QStringLiteral("song.gp5"));
    {
        Json problem;
        // Writes a score that can be read. Without it the third case would end in the failure for
        // a missing file instead of a cancel.
        tavlo::gp::saveFile(tavlo::editing::newScoreDocument(), file, QString(), &problem, false, 1, false);
    }
    // The two flags choose the reader. With both false it is the one that watches its progress
    // function.
    struct Case {
        const char* what;
        bool plain;       // the reader takes no progress function
        bool realReader;  // tavlo::gp::readScore
    };
    const Case cases[] = {
        {"a reader that stops at its next report", false, false},
        {"a reader that returns its score anyway", true, false},
        {"the real reader", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScoreSession session;
        QSignalSpy finished(&session, &ScoreSession::loadFinished);
        // Shows that the reader is running, so the cancel meets a load in progress and not one
        // still waiting to start.
        std::latch started(1);
        // Holds the plain reader until the cancel was requested. Its score is therefore returned
        // after the cancel and has to be discarded.
        std::latch cancelled(1);
        std::atomic<int> reportsAfterCancel{0};
        std::function<tavlo::Score(const QString&)> plain;
        ScoreSession::ProgressReader progressing;
        // For the real reader both functions stay empty, and the session then reads the file
        // itself.
        if (c.plain) {
            plain = [&](const QString&) {
                started.count_down();
                cancelled.wait();
                return blankScore();
            };
        } else if (!c.realReader) {
            progressing = [&](const QString&, const tavlo::gp::ReadProgress& progress) -> tavlo::Score {
                started.count_down();
                // Has no end of its own. The bar number wraps from 99 to 0, and a false answer
                // from the progress function is the one way out.
                for (int bar = 0;; bar = (bar + 1) % 100) {
                    if (!progress(bar, 100)) {
                        ++reportsAfterCancel;
                        throw tavlo::gp::ReadCancelled();
                    }
                }
            };
        }
        session.startLoad(c.realReader ? file : QStringLiteral("/s/a.gp5"), false, plain, progressing);
        // The real reader does not touch the latch, so waiting for it would block the test. Its
        // cancel may come at any point of the read, even before it begins.
        if (!c.realReader)
            started.wait();
        EXPECT_FALSE(session.loadCancelRequested());
        session.cancelLoad();
        // The request is visible at once, while the task may still be running.
        EXPECT_TRUE(session.loadCancelRequested());
        cancelled.count_down();
        ASSERT_TRUE(waitFor(finished));
        try {
            (void)session.loadResult();
            ADD_FAILURE() << "the load was not cancelled";
        } catch (const ScoreTaskError& error) {
            EXPECT_TRUE(ScoreSession::isLoadCancel(error)) << error.message;
        }
        // The first false answer ends the reader, so it counts exactly one. The value is final
        // here because the load has reported its end.
        if (!c.plain && !c.realReader)
            EXPECT_EQ(reportsAfterCancel, 1);
    }

    // Other failures are no cancel.
    EXPECT_FALSE(ScoreSession::isLoadCancel(ScoreTaskError("Invalid packed string", Json{{"read", true}})));
    // The word in the message does not make a cancel: an ordinary exception with this text is
    // still another failure.
    EXPECT_FALSE(ScoreSession::isLoadCancel(std::runtime_error("cancelled")));
}

// The window's teardown stops a read that would otherwise run on forever.
TEST(ScoreSession, TeardownStopsTheRunningRead)
{
    // Declared outside the block, so it can still be read after the session is gone.
    std::atomic<bool> stopped{false};
    {
        ScoreSession session;
        QSignalSpy finished(&session, &ScoreSession::loadFinished);
        std::latch started(1);
        session.startLoad(QStringLiteral("/s/a.gp5"), false, {},
                          [&](const QString&, const tavlo::gp::ReadProgress& progress) -> tavlo::Score {
                              started.count_down();
                              // Repeats the same counts, so the loop ends only when the session
                              // asks the reader to stop.
                              while (progress(1, 2)) {
                              }
                              stopped = true;
                              throw tavlo::gp::ReadCancelled();
                          });
        started.wait();
        QTest::qWait(20);
        // There is no cancelLoad here: silence has to stop the read as well as mute its report.
        // Otherwise waitForTasks below would not return.
        session.silence();
        session.waitForTasks();
        EXPECT_TRUE(stopped);
        // Gives a late report the chance to arrive before the count is checked.
        QTest::qWait(20);
        EXPECT_EQ(finished.count(), 0);
    }
    EXPECT_TRUE(stopped);
}

}  // namespace
