// A score read in the background as the window shows it: the progress strip
// in the status bar, Cancel (button and Escape) keeping the score that was
// open, a normal end, a failing read, and closing the window mid-read.

#include "windowtest.h"

#include "edit/editing.h"
#include "edit_documents.h"
#include "gp/gp.h"
#include "mainwindow/mainwindow.h"
#include "panes/scorepanes.h"
#include "model/reader.h"
#include "view/scorepage.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSemaphore>
#include <QShortcut>
#include <QStatusBar>
#include <QTest>

#include <atomic>
#include <latch>
#include <memory>

using tavlo::Json;
using namespace tavlo::test;

namespace {

// Gives a test an open two-bar score with one edit in its undo history, a clean undo stack, a file
// path and a title, so that the test can tell whether a read or save that ended early changed any
// of them.
struct LoadWindow {
    LoadWindow()
    {
        // Widgets need a QApplication, so this call comes before the window is made.
        application();
        window = std::make_unique<MainWindow>(settings.path);
        Json document = documentWith(2);
        beatsOf(document, 0, 0) = quarters({0, 1, 2, 3});
        // The beats were just replaced, so the timeline is rebuilt before the reader turns the
        // document into a score.
        tavlo::editing::rebuildTimeline(document);
        // The document is moved away here; the steps below read it through session.score()
        // instead.
        window->installScore(std::make_shared<tavlo::Score>(tavlo::Reader::fromDocument(std::move(document))), true, 0);
        // One undoable edit, then the file the score came from.
        Json measure = window->session.score()->document.at("song").at("tracks").at(0).at("measures").at(0);
        // This edits a copy of bar 1, from 0, 1, 2, 3 to 7, 0, 0, 0. The open score sees the
        // change only when the copy is committed, and the copy needs its beat starts first.
        measure["voices"][0]["beats"] = quarters({7, 0, 0, 0});
        tavlo::editing::assignBeatStarts(
            measure, window->session.score()->document.at("song").at("measureHeaders").at(0).at("start").get<std::int64_t>());
        window->commitSingleMeasure("Fret", 0, 0, measure, {0, 0, 0, 0, 1}, false);
        // Marked clean after the commit, not before it: the stack then has a step to undo while
        // the score counts as saved. A test that needs unsaved changes has to make an edit of its
        // own.
        window->session.undoStack().setClean();
        window->session.setCurrentPath(settings.dir.filePath(QStringLiteral("before.gp5")));
        // Comes after the path and the clean mark, because tests take the title from here as their
        // value to compare with.
        window->updateWindowTitle();
    }

    // The lookups go by object name on each call, and findChild gives null when there is no such
    // child.
    QProgressBar* bar() const { return window->findChild<QProgressBar*>(QStringLiteral("ScoreTaskProgressBar")); }
    QPushButton* cancel() const { return window->findChild<QPushButton*>(QStringLiteral("ScoreTaskCancel")); }
    QWidget* strip() const { return window->findChild<QWidget*>(QStringLiteral("ScoreTaskProgress")); }
    QString status() const { return window->statusBar()->currentMessage(); }
    // Runs the event loop while it waits, which the end of a background read needs in order to
    // reach the window. The result is false after 30 seconds, so callers assert it.
    bool waitIdle() { return QTest::qWaitFor([&] { return !window->session.isLoading(); }, 30000); }
    // No test writes next.gp5. Each one that calls this puts its own reader into the services
    // first, so the file matters only as a path.
    void load() { window->load(settings.dir.filePath(QStringLiteral("next.gp5")), false); }

    // Declared before the window: it is built first, since the window takes its path, and it goes
    // last, so the folder outlives the window that uses it.
    SettingsFixture settings;
    std::unique_ptr<MainWindow> window;
};

// Reports bar 1 of 100 over and over until the progress function says stop.
struct EndlessReader {
    // The flags are set on the reading thread and looked at from the test's thread, hence the
    // atomics.
    std::atomic<bool> started{false};
    std::atomic<bool> stopped{false};

    // Never returns a score. The one way out is ReadCancelled, and stopped is set before the
    // throw, so a test that sees the load over can rely on the flag.
    tavlo::Score operator()(const QString&, const tavlo::gp::ReadProgress& progress)
    {
        started = true;
        // The loop has no pause and sends the same pair as fast as the thread runs. Its 25 is the
        // bar value that the cancel test waits for.
        while (progress(25, 100)) {
        }
        stopped = true;
        throw tavlo::gp::ReadCancelled();
    }
};

}  // namespace

// Two latches hold the read at its middle: halfway tells the test that 400 of 800 has been
// reported, and release keeps the reader from going on until the strip has been looked at.
TEST(LoadProgress, StripShowsTheShareOfBarsReadThenGoes)
{
    LoadWindow w;
    ASSERT_NE(w.strip(), nullptr);
    EXPECT_TRUE(w.strip()->isHidden()) << "no task runs";
    std::latch halfway(1);
    std::latch release(1);
    w.window->services.scoreProgressReader = [&](const QString&, const tavlo::gp::ReadProgress& progress) {
        // The answers of progress are ignored, because nothing cancels in this test.
        for (int bar = 1; bar <= 400; ++bar)
            progress(bar, 800);
        halfway.count_down();
        release.wait();
        progress(800, 800);
        Json document = documentWith(5);
        tavlo::editing::rebuildTimeline(document);
        return tavlo::Reader::fromDocument(std::move(document));
    };
    // Made before the load, so that a box coming at any point of it is noticed.
    BoxCloser boxes;
    w.load();
    halfway.wait();
    // The latch proves only that the reader has reported. The bar changes once the event loop has
    // delivered the report to the window, so its value is polled.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.bar()->value() == 400; }, 10000));
    EXPECT_EQ(w.bar()->maximum(), 800);
    // 400 of 800 bars is 50%.
    EXPECT_EQ(w.bar()->text(), QStringLiteral("50%"));
    EXPECT_FALSE(w.strip()->isHidden());
    EXPECT_FALSE(w.cancel()->isHidden());
    EXPECT_TRUE(w.cancel()->isEnabled());
    EXPECT_EQ(w.status(), QStringLiteral("Loading score"));
    release.count_down();
    ASSERT_TRUE(w.waitIdle());
    EXPECT_TRUE(boxes.titles.isEmpty());
    // Five bars against the two of the score opened by LoadWindow, so the count shows which one is
    // installed.
    EXPECT_EQ(w.window->session.score()->barCount, 5);
    EXPECT_EQ(w.window->session.currentPath(), w.settings.dir.filePath(QStringLiteral("next.gp5")));
    EXPECT_TRUE(w.strip()->isHidden());
}

// However the read ends early, the score that was open stays with its
// history, file and title, and the window takes commands again; only a
// failure shows a box.
TEST(LoadProgress, CancelOrFailureKeepsTheOpenScore)
{
    struct Case {
        const char* what;
        bool escape;  // Escape instead of the button
        bool fails;   // the read fails on its own
    };
    const Case cases[] = {
        {"Cancel button", false, false},
        {"Escape", true, false},
        {"a failing read", false, true},
    };
    // Each case builds a window of its own, so nothing a cancelled read leaves behind can reach
    // the next one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoadWindow w;
        w.window->show();
        QApplication::setActiveWindow(w.window.get());
        // The Escape key and the focus check further down both depend on an active window.
        ASSERT_TRUE(QTest::qWaitForWindowActive(w.window.get()));
        // Kept as a pointer, so the comparison at the end asks for the very same score object and
        // not for one with equal contents.
        const auto before = w.window->session.score();
        const int undoIndex = w.window->session.undoStack().index();
        const QString path = w.window->session.currentPath();
        const QString title = w.window->windowTitle();
        QHash<QString, bool> enabled;
        for (auto it = w.window->actionRegistry.actions().cbegin(); it != w.window->actionRegistry.actions().cend(); ++it)
            enabled.insert(it.key(), it.value()->isEnabled());
        // Gives the comparison at the end its worth: if the actions were off from the start,
        // finding them unchanged would not show that commands come back.
        ASSERT_TRUE(enabled.value(QStringLiteral("Transport_Play")));
        w.window->scorePage->setFocus();
        QScrollBar* scroll = w.window->scoreArea->verticalScrollBar();
        // The middle of the range, so that a jump to the top or to the end would show.
        scroll->setValue(scroll->maximum() / 2);
        const int top = scroll->value();
        // EndlessReader holds atomics and cannot be copied. A shared pointer lets the lambda be
        // copied into the services while the test reads the flags of the same object.
        auto reader = std::make_shared<EndlessReader>();
        if (c.fails)
            w.window->services.scoreProgressReader = [](const QString&, const tavlo::gp::ReadProgress& progress) -> tavlo::Score {
                // One report goes out before the throw, so the failure comes after progress has
                // begun. A runtime_error, unlike ReadCancelled, has to bring the box.
                progress(1, 4);
                throw std::runtime_error("Invalid packed string");
            };
        else
            w.window->services.scoreProgressReader = [reader](const QString& file, const tavlo::gp::ReadProgress& progress) {
                return (*reader)(file, progress);
            };
        BoxCloser boxes;
        w.load();
        // A failing read may be over before its progress can be seen, so only the endless reader
        // is waited for here.
        if (!c.fails) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return w.bar()->value() == 25; }, 10000));
            EXPECT_TRUE(w.window->session.isLoading());
            if (c.escape)
                QTest::keyClick(w.window.get(), Qt::Key_Escape);
            else
                QTest::mouseClick(w.cancel(), Qt::LeftButton);
            // Only the request is there at once. The read itself ends later, when the reader next
            // calls progress and is told to stop.
            EXPECT_TRUE(w.window->session.loadCancelRequested());
        }
        ASSERT_TRUE(w.waitIdle());
        // Another 100 ms of events, so that a box or a scroll jump that comes late still counts in
        // the checks below.
        QTest::qWait(100);
        if (c.fails) {
            EXPECT_EQ(boxes.titles, QStringList{QStringLiteral("Score error")});
        } else {
            EXPECT_TRUE(boxes.titles.isEmpty()) << boxes.titles.join(QLatin1Char(',')).toStdString();
            EXPECT_TRUE(reader->stopped);
            EXPECT_EQ(w.status(), QStringLiteral("Loading cancelled"));
        }
        EXPECT_EQ(w.window->session.score(), before);
        EXPECT_EQ(w.window->session.undoStack().index(), undoIndex);
        EXPECT_TRUE(w.window->session.undoStack().canUndo());
        EXPECT_EQ(w.window->session.currentPath(), path);
        EXPECT_EQ(w.window->windowTitle(), title);
        EXPECT_TRUE(w.window->scorePage->isEnabled());
        // Left out for the failing read, where a message box has come up in between.
        if (!c.fails)
            EXPECT_TRUE(w.window->scorePage->hasFocus()) << "keys go to the score again";
        EXPECT_EQ(scroll->value(), top) << "the page stays where it was";
        EXPECT_TRUE(w.strip()->isHidden());
        // An action registered since the first pass would be compared with false, which is what
        // QHash gives for an unknown key.
        for (auto it = w.window->actionRegistry.actions().cbegin(); it != w.window->actionRegistry.actions().cend(); ++it)
            EXPECT_EQ(it.value()->isEnabled(), enabled.value(it.key())) << it.key().toStdString();
        EXPECT_FALSE(w.window->session.busy());
    }
}

// A plain reader cannot be stopped, but a Cancel pressed during its read
// still keeps the open score.
TEST(LoadProgress, CancelDuringAReaderWithoutProgressKeepsTheOpenScore)
{
    LoadWindow w;
    const auto before = w.window->session.score();
    std::latch started(1);
    std::latch release(1);
    // This reader gets no progress function, so it cannot learn of the cancel. It returns a whole
    // three-bar score, which gives the window a finished result to throw away.
    w.window->services.scoreReader = [&](const QString&) {
        started.count_down();
        release.wait();
        return tavlo::Reader::fromDocument(documentWith(3));
    };
    BoxCloser boxes;
    w.load();
    started.wait();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.strip()->isHidden(); }, 5000));
    // QProgressBar shows a busy state when its minimum and maximum are both 0.
    EXPECT_EQ(w.bar()->maximum(), 0) << "busy until a count is known";
    QTest::mouseClick(w.cancel(), Qt::LeftButton);
    // One press is enough: the button goes off and the bar's text changes while the reader is
    // still held by the latch.
    EXPECT_FALSE(w.cancel()->isEnabled());
    EXPECT_EQ(w.bar()->format(), QStringLiteral("Cancelling…"));
    // Released only after the click, so the result is sure to arrive with the cancel already
    // requested.
    release.count_down();
    ASSERT_TRUE(w.waitIdle());
    EXPECT_TRUE(boxes.titles.isEmpty());
    EXPECT_EQ(w.window->session.score(), before);
    EXPECT_EQ(w.status(), QStringLiteral("Loading cancelled"));
}

// Closing the window mid-read stops the read; the window closes once it has
// stopped. Deleting the window mid-read waits for the stopped read.
TEST(LoadProgress, ClosingTheWindowStopsTheRead)
{
    for (const bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "deleted" : "closed");
        LoadWindow w;
        w.window->show();
        auto reader = std::make_shared<EndlessReader>();
        w.window->services.scoreProgressReader = [reader](const QString& file, const tavlo::gp::ReadProgress& progress) {
            return (*reader)(file, progress);
        };
        BoxCloser boxes;
        w.load();
        // Waits until the reader really runs; otherwise the window might close before there was a
        // read to stop.
        ASSERT_TRUE(QTest::qWaitFor([&] { return reader->started.load(); }, 10000));
        if (destroy) {
            w.window.reset();
            // Looked at with no wait, since the destructor may return only after the read has
            // stopped. The test's own shared pointer keeps the reader alive past the window.
            EXPECT_TRUE(reader->stopped);
            // The window pointer is null now, so the checks below are for the closed window only.
            continue;
        }
        w.window->close();
        // close() does not hide the window at once during a read, so its visibility is polled and
        // the return value is not used.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !w.window->isVisible(); }, 10000));
        EXPECT_TRUE(reader->stopped);
        EXPECT_TRUE(boxes.titles.isEmpty());
        EXPECT_FALSE(w.window->session.busy());
    }
}

// A save shows the strip with its Cancel button until it is written; Escape
// stays with the page.
TEST(LoadProgress, SaveShowsItsStripWithCancelAndEscapeLeavesItAlone)
{
    LoadWindow w;
    const QString target = w.settings.dir.filePath(QStringLiteral("saved.gp5"));
    w.window->session.startSave(target);
    // No event loop has run since startSave, so the save still counts as running here, however
    // fast the writing is.
    ASSERT_TRUE(w.window->session.isSaving());
    EXPECT_FALSE(w.strip()->isHidden());
    EXPECT_FALSE(w.cancel()->isHidden());
    EXPECT_TRUE(w.cancel()->isEnabled());
    // Loads and saves share the strip, but Escape cancels only a load.
    for (const QShortcut* shortcut : w.strip()->findChildren<QShortcut*>())
        EXPECT_FALSE(shortcut->isEnabled()) << "Escape stays with the page while saving";
    QTest::keyClick(w.window.get(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.window->session.isSaving(); }, 30000));
    EXPECT_TRUE(w.strip()->isHidden());
    EXPECT_TRUE(QFileInfo::exists(target)) << "Escape leaves a save alone";
    EXPECT_EQ(w.status(), QStringLiteral("GP5 saved: ") + QDir::toNativeSeparators(target));
}

// Cancel during a save writes nothing: the file it would replace, the score's
// file, its changes and title stay, no box comes, and the action that waited
// for the save (here: opening another score) is dropped.
TEST(LoadProgress, CancelledSaveKeepsTheFileAndTheChanges)
{
    for (bool replacing : {false, true}) {
        SCOPED_TRACE(replacing ? "over an existing file" : "to a new file");
        LoadWindow w;
        const QString target = w.settings.dir.filePath(QStringLiteral("saved.gp5"));
        // Bytes that a save would not produce, so finding them again proves that the file was left
        // alone.
        const QByteArray old("not a score yet");
        if (replacing) {
            QFile file(target);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(old);
        }
        Json measure = w.window->session.score()->document.at("song").at("tracks").at(0).at("measures").at(0);
        measure["voices"][0]["beats"] = quarters({5, 0, 0, 0});
        tavlo::editing::assignBeatStarts(measure, w.window->session.score()->document.at("song")
                                                      .at("measureHeaders").at(0).at("start").get<std::int64_t>());
        // LoadWindow leaves the stack clean. This second edit makes it dirty, so the test can see
        // that a cancelled save does not mark the score as saved.
        w.window->commitSingleMeasure("Fret", 0, 0, measure, {0, 0, 0, 0, 1}, false);
        ASSERT_FALSE(w.window->session.undoStack().isClean());
        const QString path = w.window->session.currentPath();
        const QString title = w.window->windowTitle();
        bool waited = false;
        // The save task waits at its start until Cancel has been pressed.
        QSemaphore pressed;
        // The semaphore starts with no permits, so the task blocks on its own thread until the
        // release below. Without it a two-bar save could be over before the click.
        w.window->session.setSaveTaskStarted([&] { pressed.acquire(); });
        BoxCloser boxes;
        w.window->session.startSave(target);
        // Set while the save runs, and it must not be called when that save is cancelled.
        w.window->session.setAfterSave([&] { waited = true; });
        w.cancel()->click();
        pressed.release();
        ASSERT_TRUE(w.window->session.saveCancelRequested());
        EXPECT_FALSE(w.cancel()->isEnabled());
        EXPECT_EQ(w.bar()->format(), QStringLiteral("Cancelling…"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !w.window->session.isSaving(); }, 30000));
        EXPECT_EQ(w.status(), QStringLiteral("Saving cancelled"));
        EXPECT_TRUE(boxes.titles.isEmpty());
        EXPECT_TRUE(w.strip()->isHidden());
        EXPECT_FALSE(waited);
        // The target exists afterwards exactly when it existed before.
        EXPECT_EQ(QFileInfo::exists(target), replacing);
        if (replacing) {
            QFile file(target);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(), old);
        }
        // The pattern and the Hidden flag also catch leftovers whose names begin with "saved",
        // such as a hidden or renamed copy beside the target.
        EXPECT_EQ(QDir(w.settings.dir.path()).entryList({QStringLiteral("saved*")}, QDir::Files | QDir::Hidden),
                  replacing ? QStringList{QStringLiteral("saved.gp5")} : QStringList{})
            << "no temporary file or backup";
        EXPECT_EQ(w.window->session.currentPath(), path);
        EXPECT_EQ(w.window->windowTitle(), title);
        EXPECT_FALSE(w.window->session.undoStack().isClean());
        // The next save goes through.
        w.window->session.setSaveTaskStarted(nullptr);
        // The hook had to be taken off before this: the single permit is used up, so a second save
        // would wait in it for good.
        w.window->session.startSave(target);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !w.window->session.isSaving(); }, 30000));
        EXPECT_EQ(w.status(), QStringLiteral("GP5 saved: ") + QDir::toNativeSeparators(target));
        EXPECT_TRUE(w.window->session.undoStack().isClean());
    }
}

// A save's strip counts two shares of the score's bars, the bars written
// and the bars verified, and ends full.
TEST(LoadProgress, SaveProgressCountsTheWritingThenTheCheck)
{
    LoadWindow w;
    // Two bars in this score, so the expected total is 2 * 2 = 4: up to 2 for the writing, then up
    // to 4 with the check.
    const int bars = static_cast<int>(w.window->session.score()->document.at("song").at("measureHeaders").size());
    std::vector<std::pair<int, int>> reports;
    // Connected before the save starts, so that no early report is missed.
    QObject::connect(&w.window->session, &tavlo::files::ScoreSession::saveProgress,
                     [&](int done, int total) { reports.emplace_back(done, total); });
    const QString target = w.settings.dir.filePath(QStringLiteral("saved.gp5"));
    w.window->session.startSave(target);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.window->session.isSaving(); }, 30000));
    EXPECT_EQ(w.status(), QStringLiteral("GP5 saved: ") + QDir::toNativeSeparators(target));
    // How many reports come is left open, but back() below needs at least one.
    ASSERT_GE(reports.size(), 1u);
    for (std::size_t i = 0; i < reports.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(reports[i].second, 2 * bars);
        if (i > 0) {
            // Equal neighbours are allowed; only a step backwards fails.
            EXPECT_GE(reports[i].first, reports[i - 1].first);
        }
    }
    EXPECT_EQ(reports.back(), std::make_pair(2 * bars, 2 * bars));
}
