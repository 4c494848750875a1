// Opening, creating, closing and saving scores through the main window, the
// unsaved-changes prompt, the file dialogs and the recent-score list.

#include "call_log.h"
#include "windowtest.h"

#include "edit/editing.h"
#include "edit/template.h"
#include "edit_documents.h"
#include "gp/gp.h"
#include "gp/save.h"
#include "shell/calllog.h"
#include "mainwindow/mainwindow.h"
#include "model/access.h"
#include "model/reader.h"
#include "panes/fretboard.h"
#include "panes/pianokeyboard.h"
#include "score_generator.h"
#include "view/scorepage.h"

#include <QAbstractButton>
#include <QAction>
#include <QEventLoop>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSemaphore>
#include <QThread>
#include <QPushButton>
#include <QtConcurrent/QtConcurrentRun>
#include <QMenu>
#include <QSettings>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>

#include <csignal>
#include <functional>
#include <fstream>
#include <memory>

#include <signal.h>

using tavlo::Json;
using tavlo::test::application;
using tavlo::test::BoxCloser;
using tavlo::test::SettingsFixture;
using namespace tavlo::test;

namespace {

// A main window with a settings file and folder of its own, so that tests share neither settings
// nor scores. A test brings in a score with open(), which needs no file, or with the window's
// load(). It makes the score unsaved with edit() and calls waitIdle() after each load or save,
// because these end through the event loop.
struct FileWindow {
    explicit FileWindow(const QByteArray& ini = QByteArray())
        : settings(ini)
    {
        // The application object has to exist before the first widget is built.
        application();
        window = std::make_unique<MainWindow>(settings.path);
    }

    QString path(const QString& name) const { return settings.dir.filePath(name); }

    void open(Json document)
    {
        // Goes through the reader like a score from a file, but gives the window no path. A save
        // after open() alone therefore has to ask for a name.
        window->installScore(std::make_shared<tavlo::Score>(tavlo::Reader::fromDocument(std::move(document))), true, 0);
    }

    // One undoable edit: a fret of bar 1 changes.
    void edit(int fret = 7)
    {
        // A copy of the bar is changed and then committed. Writing into the document directly
        // would bypass the undo stack, and the score would not count as changed.
        Json measure = window->session.score()->document.at("song").at("tracks").at(0).at("measures").at(0);
        measure["voices"][0]["beats"] = quarters({fret, 0, 0, 0});
        // The new beats replace the old ones and need start times, counted from the start stored
        // in the bar's header.
        tavlo::editing::assignBeatStarts(
            measure, window->session.score()->document.at("song").at("measureHeaders").at(0).at("start").get<std::int64_t>());
        window->commitSingleMeasure("Fret", 0, 0, measure, {0, 0, 0, 0, 1}, false);
    }

    // Runs the event loop while it waits, which the end of a load or save needs in order to be
    // delivered. It returns false on a timeout, so callers assert the result. If nothing has
    // started yet it returns at once.
    bool waitIdle(int timeoutMs = 60000)
    {
        return QTest::qWaitFor([&] { return !window->session.isLoading() && !window->session.isSaving(); }, timeoutMs);
    }

    // The score is clean when the undo position is the one last marked as saved. With the mark at
    // 3, an undo to 2 makes it unsaved and a redo makes it clean again.
    bool clean() const { return window->session.undoStack().index() == window->session.undoStack().cleanIndex(); }
    QString status() const { return window->statusBar()->currentMessage(); }

    // Declared before the window and so destroyed after it: the settings folder still exists while
    // the window shuts down.
    SettingsFixture settings;
    std::unique_ptr<MainWindow> window;
};

// Two bars with a quarter-note line on string 1.
Json twoBars()
{
    Json document = documentWith(2);
    beatsOf(document, 0, 0) = quarters({0, 1, 2, 3});
    beatsOf(document, 0, 1) = quarters({5, 5, 5, 5});
    // The beats were put in directly, so the timeline is built again before the document is used.
    tavlo::editing::rebuildTimeline(document);
    return document;
}

// A file that is missing or cannot be opened gives empty bytes, just like an empty file. Tests
// that care about the difference check that the file exists as well.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString sha256(const QString& path)
{
    // Lower-case hex, the form in which the document keeps its sourceSha256, so the two can be
    // compared as text.
    return QString::fromLatin1(QCryptographicHash::hash(fileBytes(path), QCryptographicHash::Sha256).toHex());
}

// Writes a score file with the project's writer.
void writeScore(const QString& path, Json document)
{
    // The document came in by value, so the caller's copy stays as it was and can be written again
    // under another name.
    Json problem;
    tavlo::gp::saveFile(document, path, QString(), &problem, false, 1, false);
}

// Counts the notes of the read score over its tracks, bars and beats. The corpus test compares the
// number before and after a round trip through GP5.
int noteCount(const tavlo::Score& score)
{
    int notes = 0;
    for (const tavlo::Track& track : score.tracks)
        for (const tavlo::Bar& bar : track.bars)
            for (const tavlo::Beat& beat : bar.beats)
                notes += int(beat.notes.size());
    return notes;
}

}  // namespace

// --- Refusals ------------------------------------------------------------------------

TEST(ScoreFiles, SuffixCheckAndRefusalsWhileSaving)
{
    FileWindow w;
    // The upper-case suffix has to be accepted as a GP5 file just like the lower-case one.
    const QString upper = w.path(QStringLiteral("X.GP5"));
    writeScore(upper, twoBars());
    w.window->load(upper, true);
    ASSERT_TRUE(w.waitIdle());
    EXPECT_EQ(w.window->session.currentPath(), QFileInfo(upper).absoluteFilePath());

    // While a save runs: load, New, Open Recent and a second save do nothing
    // and show nothing; a close is ignored with the saving status.
    BoxCloser boxes;
    boxes.answerYes = true;
    // The pointer is kept and not a copy of the content: finding the same object later shows that
    // no other score was installed.
    const auto before = w.window->session.score();
    // This sets just the flag and starts no task, so nothing will reset it. The test has to clear
    // it itself at the end.
    w.window->session.setSaving(true);
    w.window->load(upper, true);
    w.window->newScore();
    // The file does not exist. Outside a save this would show the box about a missing score, so
    // the empty list of boxes below also shows that the refusal comes first.
    w.window->session.openRecentScore(w.path(QStringLiteral("gone.gp5")));
    w.window->saveScore(false);
    w.window->saveScore(true);
    EXPECT_FALSE(w.window->session.isLoading());
    EXPECT_EQ(w.window->session.score(), before);
    w.window->show();
    // close() returns false because the window ignored the close event.
    EXPECT_FALSE(w.window->close());
    EXPECT_EQ(w.status(), QStringLiteral("Saving GP5 score"));
    // Gives a box that opens late the time to appear before the lists are checked.
    QTest::qWait(60);
    EXPECT_TRUE(boxes.titles.isEmpty());
    EXPECT_TRUE(boxes.fileDialogTitles.isEmpty());
    w.window->session.setSaving(false);
}

// --- Recent scores and folders --------------------------------------------------------

TEST(ScoreFiles, RecentListKeepsTenCleanEntriesMostRecentFirst)
{
    FileWindow w;
    QStringList paths;
    // Eleven scores for a list of ten: s10 ends up first and s0 drops out.
    for (int i = 0; i < 11; ++i) {
        paths << w.path(QStringLiteral("s%1.gp5").arg(i));
        w.window->session.setCurrentPath(paths.last());
        w.window->session.addRecentScore();
    }
    QStringList recent = w.window->session.recentScores();
    ASSERT_EQ(recent.size(), 10);
    EXPECT_EQ(recent.first(), paths.last());
    EXPECT_FALSE(recent.contains(paths.first()));

    // A path with a parent-folder step is the same entry.
    QDir(w.settings.dir.path()).mkpath(QStringLiteral("a"));
    // "a/../a/x.gp5" and "a/x.gp5" clean to the same path. Adding the second moves the entry to
    // the front instead of listing the file twice, and the list stays at ten.
    w.window->session.setCurrentPath(w.path(QStringLiteral("a/../a/x.gp5")));
    w.window->session.addRecentScore();
    w.window->session.setCurrentPath(w.path(QStringLiteral("a/x.gp5")));
    w.window->session.addRecentScore();
    recent = w.window->session.recentScores();
    EXPECT_EQ(recent.first(), QDir::cleanPath(w.path(QStringLiteral("a/x.gp5"))));
    EXPECT_EQ(recent.count(recent.first()), 1);
    EXPECT_EQ(recent.size(), 10);
    EXPECT_EQ(w.window->preferences.lastFile, w.path(QStringLiteral("a/x.gp5")));
}

TEST(ScoreFiles, RecentMenuTextsAndStates)
{
    struct Case {
        const char* label;
        QStringList entries;  // relative to the fixture folder
        int menuSize;
        bool loading;
        QStringList texts;  // "@" is the fixture folder, native separators
        bool enabled;
    };
    // An ampersand is doubled, as a menu would otherwise take it for a mnemonic. Names are
    // compared without regard to case: x.gp5 and X.gp5 both get their full path, while y.gp5 keeps
    // its short name. With a menu size of 3, the first three of five entries appear. An empty list
    // and a running load give disabled entries.
    const Case cases[] = {
        {"empty", {}, 10, false, {QStringLiteral("No recent files")}, false},
        {"unique and ampersand",
         {QStringLiteral("R&B.gp5"), QStringLiteral("b.gp5")},
         10,
         false,
         {QStringLiteral("R&&B.gp5"), QStringLiteral("b.gp5")},
         true},
        {"equal names in two folders",
         {QStringLiteral("one/x.gp5"), QStringLiteral("two/X.gp5"), QStringLiteral("y.gp5")},
         10,
         false,
         {QStringLiteral("@/one/x.gp5"), QStringLiteral("@/two/X.gp5"), QStringLiteral("y.gp5")},
         true},
        {"menu size", {"1.gp5", "2.gp5", "3.gp5", "4.gp5", "5.gp5"}, 3, false, {"1.gp5", "2.gp5", "3.gp5"}, true},
        {"during a load", {QStringLiteral("a.gp5")}, 10, true, {QStringLiteral("a.gp5")}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        FileWindow w;
        QStringList stored;
        for (const QString& entry : c.entries)
            stored << w.path(entry);
        {
            // Written in a block of its own, so that the settings object is destroyed, and the
            // value stored, before the menu is rebuilt from it.
            QSettings s(w.settings.path, QSettings::IniFormat);
            s.setValue(QStringLiteral("Files/RecentScores"), stored);
        }
        w.window->preferences.recentMenuSize = c.menuSize;
        // The flag is up just for the rebuild. The entries keep the enabled state they got there
        // after it has been cleared again.
        w.window->session.setLoading(c.loading);
        w.window->rebuildRecentMenu();
        w.window->session.setLoading(false);
        auto* menu = w.window->findChild<QMenu*>(QStringLiteral("OpenRecentFileMenu"));
        ASSERT_NE(menu, nullptr);
        QStringList texts;
        for (QAction* action : menu->actions()) {
            texts << action->text();
            EXPECT_EQ(action->isEnabled(), c.enabled) << action->text().toStdString();
        }
        QStringList expected;
        // "@" is filled in first and the slashes turned into native ones afterwards, so the
        // folder's own separators are converted too.
        for (QString text : c.texts)
            expected << text.replace(QLatin1Char('@'), w.settings.dir.path()).replace(QLatin1Char('/'), QDir::separator());
        EXPECT_EQ(texts, expected);
        // The menu size shortens the menu and not the stored list: five scores stay remembered
        // when three are shown.
        if (!c.entries.isEmpty())
            EXPECT_EQ(w.window->session.recentScores().size(), c.entries.size());
    }
}

TEST(ScoreFiles, RecentDefaultsAndMissingFile)
{
    FileWindow w("[Startup]\nLastFile=/nowhere/last.gp5\n");
    // Without a stored list, the last opened file serves as the one recent score.
    EXPECT_EQ(w.window->session.recentScores(), QStringList{QStringLiteral("/nowhere/last.gp5")});
    BoxCloser boxes;
    boxes.answerYes = true;
    const auto before = w.window->session.score();
    const QString gone = w.path(QStringLiteral("gone.gp5"));
    w.window->session.setCurrentPath(gone);
    w.window->session.addRecentScore();
    // The missing score must not be the open one when it is picked from the list.
    w.window->session.setCurrentPath(QString());
    w.window->session.openRecentScore(gone);
    ASSERT_EQ(boxes.titles, QStringList{QStringLiteral("Open recent score")});
    EXPECT_EQ(boxes.texts.first(), QStringLiteral("The score is no longer available:\n") + QDir::toNativeSeparators(gone));
    // The entry stays in the list although its file is gone, and the open score is untouched.
    EXPECT_EQ(w.window->session.recentScores().first(), gone);
    EXPECT_EQ(w.window->session.score(), before);
    EXPECT_FALSE(w.window->session.isLoading());
}

TEST(ScoreFiles, SuggestedExportPaths)
{
    struct Case {
        const char* title;
        QByteArray ini;
        QString folder;  // "@" the fixture folder, "~" home
        QString name;
    };
    // The export folder wins over the last folder, and without either the home folder is used. A
    // blank title becomes "Untitled". Each character a file name cannot hold becomes one
    // underscore, so the six characters after the space in the third title give six underscores.
    const Case cases[] = {
        {"   ", "[Files]\nExportFolder=@/out\nLastFolder=@/last\n", "@/out", "Untitled.pdf"},
        {"a:b?", "[Files]\nLastFolder=@/last\n", "@/last", "a_b_.pdf"},
        {"AC/DC <\"|*>\\", "", "~", "AC_DC ______.pdf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        SettingsFixture probe;
        // The fixture's folder has no name before the window is built, so "@" is left empty here
        // and the real folders are written into the settings below.
        FileWindow w(QByteArray(c.ini).replace("@", QByteArray()));
        QByteArray ini = c.ini;
        ini.replace("@", w.settings.dir.path().toUtf8());
        {
            QSettings s(w.settings.path, QSettings::IniFormat);
            s.remove(QStringLiteral("Files"));
            if (ini.contains("ExportFolder"))
                s.setValue(QStringLiteral("Files/ExportFolder"), w.path(QStringLiteral("out")));
            if (ini.contains("LastFolder"))
                s.setValue(QStringLiteral("Files/LastFolder"), w.path(QStringLiteral("last")));
        }
        w.window->session.score()->title = c.title;
        QString folder = c.folder;
        folder.replace(QLatin1Char('@'), w.settings.dir.path()).replace(QLatin1Char('~'), QDir::homePath());
        EXPECT_EQ(w.window->session.suggestedExportPath(QStringLiteral("pdf")), QDir(folder).filePath(c.name));
    }
}

TEST(ScoreFiles, ExportDialogRemembersItsFolderOnlyWhenAccepted)
{
    FileWindow w;
    QDir(w.settings.dir.path()).mkpath(QStringLiteral("exports"));
    const QString chosen = w.path(QStringLiteral("exports/song.pdf"));
    BoxCloser boxes;
    boxes.answerYes = true;
    // The dialogs are answered in this order: the first is cancelled, the second returns the
    // chosen file.
    boxes.fileNames = {QString(), chosen};
    EXPECT_TRUE(w.window->session.chooseExportFile(QStringLiteral("Export PDF"), QStringLiteral("pdf"), QStringLiteral("PDF (*.pdf)"))
                    .isEmpty());
    {
        QSettings s(w.settings.path, QSettings::IniFormat);
        // A cancelled dialog must not even create the key.
        EXPECT_FALSE(s.contains(QStringLiteral("Files/ExportFolder")));
    }
    EXPECT_EQ(w.window->session.chooseExportFile(QStringLiteral("Export PDF"), QStringLiteral("pdf"), QStringLiteral("PDF (*.pdf)")),
              chosen);
    QSettings s(w.settings.path, QSettings::IniFormat);
    // The folder of the chosen file is stored, not the file itself.
    EXPECT_EQ(s.value(QStringLiteral("Files/ExportFolder")).toString(), w.path(QStringLiteral("exports")));
}

// --- New score ---------------------------------------------------------------------------

TEST(ScoreFiles, NewScoreAppliesTheStoredDefaults)
{
    // The stored defaults are incomplete on purpose: the width comes from the settings, while the
    // height of 297 and the margins of 10 have to come from the built-in values.
    FileWindow w("[ScoreInformationDefaults]\nartist=Me\n[PageSetupDefaults]\nWidth=216\n");
    // Makes the blank score unsaved, so that New has a reason to ask. The answer No then drops the
    // edit.
    w.edit();
    BoxCloser boxes;
    boxes.answerYes = true;
    boxes.promptAnswer = QDialogButtonBox::No;
    w.window->session.setCurrentPath(w.path(QStringLiteral("old.gp5")));
    w.window->newScore();
    EXPECT_EQ(boxes.promptTitles.size(), 1);
    const Json& song = w.window->session.score()->document.at("song");
    EXPECT_EQ(song.at("artist"), "Me");
    EXPECT_EQ(song.at("pageSetup").at("pageSize").at("x"), 216);
    EXPECT_EQ(song.at("pageSetup").at("pageSize").at("y"), 297);
    for (const char* side : {"left", "right", "top", "bottom"})
        EXPECT_EQ(song.at("pageSetup").at("pageMargin").at(side), 10) << side;
    EXPECT_EQ(song.at("pageSetup").at("headerAndFooter"), 511);
    EXPECT_EQ(song.at("tempoName"), "");
    EXPECT_EQ(song.at("tracks").at(0).at("channel").at("instrument"), 30);
    // With no path left, the next save has to ask for a name and cannot overwrite old.gp5.
    EXPECT_TRUE(w.window->session.currentPath().isEmpty());
    // The new score starts with an empty history: no undo leads back into the old one.
    EXPECT_EQ(w.window->session.undoStack().count(), 0);
    EXPECT_TRUE(w.clean());
}

// --- Prompt ----------------------------------------------------------------------------------

TEST(ScoreFiles, UnsavedChangesPromptGuardsOpen)
{
    struct Case {
        const char* label;
        int answer;
        bool opened;  // the other file is current afterwards
        bool savedFirst;
    };
    // Only No and Yes lead to the other file, and only Yes writes mine.gp5 first. The Escape row
    // is answered as Cancel here; the key itself is pressed in PromptDialogLayout.
    const Case cases[] = {
        {"No", QDialogButtonBox::No, true, false},
        {"Cancel", QDialogButtonBox::Cancel, false, false},
        {"Escape", QDialogButtonBox::Cancel, false, false},
        {"Yes on a gp5 path", QDialogButtonBox::Yes, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        FileWindow w;
        const QString mine = w.path(QStringLiteral("mine.gp5"));
        const QString other = w.path(QStringLiteral("other.gp5"));
        writeScore(mine, twoBars());
        writeScore(other, documentWith(3));
        const QByteArray mineBefore = fileBytes(mine);
        w.window->load(mine, false);
        ASSERT_TRUE(w.waitIdle());
        w.edit();
        // Kept as a pointer, so that a cancelled open can be shown to leave the very same score
        // object in place.
        const auto edited = w.window->session.score();
        BoxCloser boxes;
        boxes.answerYes = true;
        boxes.promptAnswer = c.answer;
        w.window->load(other, false);
        ASSERT_TRUE(w.waitIdle());
        // After a Yes the open follows a save, so the window is checked once more for having come
        // to rest before the result is read.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !w.window->session.isLoading() && !w.window->session.isSaving(); }, 60000));
        ASSERT_EQ(boxes.promptTitles, QStringList{QStringLiteral("Tavlo Guitar")});
        EXPECT_EQ(boxes.promptTexts.first(), QStringLiteral("Do you want to save changes to mine.gp5?"));
        EXPECT_TRUE(boxes.titles.isEmpty()) << boxes.titles.join(QLatin1Char(',')).toStdString();
        EXPECT_EQ(w.window->session.currentPath(), c.opened ? other : mine);
        // The content tells whether mine.gp5 was written: the edit changes a fret, so a save
        // cannot give the same bytes.
        EXPECT_EQ(fileBytes(mine) != mineBefore, c.savedFirst);
        if (!c.opened) {
            EXPECT_EQ(w.window->session.score(), edited);
            EXPECT_FALSE(w.clean());
        }
    }
}

TEST(ScoreFiles, PromptDialogLayout)
{
    FileWindow w;
    w.edit();
    // The score has no path, so the prompt has to name it by its title.
    w.window->session.score()->title = "Riff";
    bool checked = false;
    // maybeSave() does not return before the prompt closes, so the checks run from a timer inside
    // the prompt's own event loop. It has to be set up before the call.
    QTimer::singleShot(50, [&] {
        auto* prompt = w.window->findChild<QDialog*>(QStringLiteral("UnsavedScorePrompt"));
        ASSERT_NE(prompt, nullptr);
        auto* buttons = prompt->findChild<QDialogButtonBox*>(QStringLiteral("SaveChangesButtons"));
        ASSERT_NE(buttons, nullptr);
        EXPECT_EQ(buttons->standardButtons(),
                  QDialogButtonBox::Yes | QDialogButtonBox::No | QDialogButtonBox::Cancel);
        QPushButton* cancel = buttons->button(QDialogButtonBox::Cancel);
        // Enter on a freshly opened prompt therefore neither saves nor discards.
        EXPECT_TRUE(cancel->isDefault());
        EXPECT_EQ(prompt->focusWidget(), cancel);
        EXPECT_EQ(prompt->findChild<QLabel*>(QStringLiteral("SaveChangesText"))->text(),
                  QStringLiteral("Do you want to save changes to Riff?"));
        // Not reached when an ASSERT above ends the lambda, so the check after maybeSave() notices
        // skipped checks.
        checked = true;
        QTest::keyClick(prompt, Qt::Key_Escape);
    });
    // Escape counts as Cancel, and false tells the caller not to go on.
    EXPECT_FALSE(w.window->session.maybeSave([] {}));
    EXPECT_TRUE(checked);
}

TEST(ScoreFiles, UntitledYesThenCancelledDialogAbandonsTheOpen)
{
    FileWindow w;
    const QString other = w.path(QStringLiteral("other.gp5"));
    writeScore(other, twoBars());
    w.edit();
    BoxCloser boxes;
    boxes.answerYes = true;
    // Yes on a score without a path leads to the file dialog. No file name is set for it, so it is
    // cancelled, and this has to stop the open as well.
    boxes.promptAnswer = QDialogButtonBox::Yes;
    w.window->load(other, false);
    ASSERT_TRUE(w.waitIdle());
    EXPECT_EQ(boxes.fileDialogTitles, QStringList{QStringLiteral("Save GP5 score")});
    EXPECT_TRUE(w.window->session.currentPath().isEmpty());
    // The pending open must be dropped together with the cancelled save, or a later save would
    // suddenly open other.gp5.
    EXPECT_FALSE(w.window->session.hasAfterSave());
    EXPECT_FALSE(w.clean());
}

TEST(ScoreFiles, CloseWithYesSavesThenCloses)
{
    // The same close with a save that works and one that fails. After a failure the window has to
    // stay open, or the edit would be lost.
    for (const bool failing : {false, true}) {
        SCOPED_TRACE(failing ? "failing save" : "save");
        FileWindow w;
        const QString mine = w.path(QStringLiteral("mine.gp5"));
        writeScore(mine, twoBars());
        w.window->load(mine, false);
        ASSERT_TRUE(w.waitIdle());
        w.window->show();
        if (failing)
            w.edit(70);  // fret 70 on string 1 leaves the MIDI range
        else
            w.edit();
        BoxCloser boxes;
        boxes.answerYes = true;
        boxes.promptAnswer = QDialogButtonBox::Yes;
        // Refused in both cases: the save has only started, and the window closes by itself once
        // it has succeeded.
        EXPECT_FALSE(w.window->close());
        ASSERT_TRUE(w.waitIdle());
        // Lets the follow-up of the save run, either the second close or the error box.
        QTest::qWait(100);
        EXPECT_EQ(w.window->isVisible(), failing);
        EXPECT_EQ(boxes.promptTitles.size(), 1);
        EXPECT_EQ(w.clean(), !failing);
        if (failing)
            EXPECT_EQ(boxes.titles, QStringList{QStringLiteral("Save failed")});
    }
}

// --- Saving ------------------------------------------------------------------------------------

TEST(ScoreFiles, SaveNamesAndSuffixes)
{
    struct Case {
        const char* label;
        std::string title;
        QString typed;     // relative name typed in the dialog, empty: cancel
        QString proposal;  // file name the dialog showed
        QString written;   // expected file
    };
    // A typed name without the suffix gets ".gp5", and one that has it in upper case is left
    // alone. The proposal is made from the title, with the slash of "AC/DC" replaced by an
    // underscore.
    const Case cases[] = {
        {"untitled riff", "Riff", QStringLiteral("take1"), QStringLiteral("Riff.gp5"), QStringLiteral("take1.gp5")},
        {"upper-case suffix", "Riff", QStringLiteral("TAKE.GP5"), QStringLiteral("Riff.gp5"), QStringLiteral("TAKE.GP5")},
        {"unsafe title", "AC/DC", QStringLiteral("x"), QStringLiteral("AC_DC.gp5"), QStringLiteral("x.gp5")},
        {"cancelled", "Riff", QString(), QStringLiteral("Riff.gp5"), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        FileWindow w;
        w.window->session.score()->title = c.title;
        BoxCloser boxes;
        boxes.answerYes = true;
        // An empty file name stands for a cancelled dialog.
        boxes.fileNames = {c.typed.isEmpty() ? QString() : w.path(c.typed)};
        w.window->saveScore(false);
        ASSERT_TRUE(w.waitIdle());
        ASSERT_EQ(boxes.fileDialogTitles, QStringList{QStringLiteral("Save GP5 score")});
        EXPECT_EQ(QFileInfo(boxes.fileDialogSelections.first()).fileName(), c.proposal);
        QSettings s(w.settings.path, QSettings::IniFormat);
        // Checked ahead of the branch below, so it holds for the cancelled dialog too.
        EXPECT_FALSE(s.value(QStringLiteral("Files/LastFolder")).toString().isEmpty());
        if (c.written.isEmpty()) {
            EXPECT_TRUE(w.window->session.currentPath().isEmpty());
            EXPECT_EQ(QDir(w.settings.dir.path()).entryList({QStringLiteral("*.gp5")}, QDir::Files).size(), 0);
            continue;
        }
        EXPECT_TRUE(boxes.titles.isEmpty()) << boxes.texts.join(QLatin1Char(',')).toStdString();
        const QString file = w.path(c.written);
        EXPECT_EQ(w.window->session.currentPath(), QFileInfo(file).absoluteFilePath());
        EXPECT_TRUE(QFileInfo(file).isFile());
        // Exactly one file may be there. A second suffix, as in TAKE.GP5.gp5, would already fail
        // the check of the expected name above.
        EXPECT_EQ(QDir(w.settings.dir.path()).entryList({QStringLiteral("*.gp5"), QStringLiteral("*.GP5")}, QDir::Files).size(), 1);
    }
}

TEST(ScoreFiles, SaveResultMarksTheScoreClean)
{
    FileWindow w;
    w.edit();
    const QString target = w.path(QStringLiteral("song.gp5"));
    // Set up before the save starts, so that the one finished signal cannot be missed.
    QSignalSpy finished(&w.window->session.saveWatcher(), &QFutureWatcherBase::finished);
    w.window->session.startSave(target);
    // Holds right after the call, however fast the writer is, because the result is taken in by
    // the event loop, which has not run yet.
    EXPECT_TRUE(w.window->session.isSaving());
    EXPECT_EQ(w.status(), QStringLiteral("Saving GP5 score"));
    ASSERT_TRUE(w.waitIdle());
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(w.status(), QStringLiteral("GP5 saved: ") + QDir::toNativeSeparators(target));
    const Json& document = w.window->session.score()->document;
    // The document takes over the digest of the file just written. The next save compares against
    // it, and a stale one would make the window's own save look like a change by another program.
    EXPECT_EQ(QString::fromStdString(document.at("sourceSha256").get<std::string>()), sha256(target));
    EXPECT_TRUE(w.clean());
    EXPECT_FALSE(w.window->isWindowModified());
    EXPECT_EQ(w.window->session.recentScores().first(), target);
    // Saving again passes the change check of the source.
    w.edit(9);
    BoxCloser boxes;
    boxes.answerYes = true;
    w.window->saveScore(false);
    ASSERT_TRUE(w.waitIdle());
    EXPECT_TRUE(boxes.titles.isEmpty()) << boxes.texts.join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(w.clean());
    // Read back from disk, so the second edit is shown to be in the file and not just in the
    // window.
    EXPECT_EQ(tavlo::gp::readScore(target).document.at("song").at("tracks").at(0).at("measures").at(0)
                  .at("voices").at(0).at("beats").at(0).at("notes").at(0).at("value"),
              9);
}

// Saving the opened score again leaves it remembered as the last folder's
// file and the first recent score (once), whatever took those places since
// (a save that finds it remembered writes no settings).
TEST(ScoreFiles, SavingAgainKeepsTheFileRemembered)
{
    struct Case {
        const char* name;
        // Runs between the two saves and disturbs one of the places where the file is remembered.
        std::function<void(FileWindow&, const QString& target)> meanwhile;
    };
    // Writes to the settings file past the window. The local object is destroyed on return, which
    // stores the value.
    const auto store = [](FileWindow& w, const char* key, const QVariant& value) {
        QSettings s(w.settings.path, QSettings::IniFormat);
        s.setValue(QLatin1String(key), value);
    };
    const Case cases[] = {
        {"nothing changed", [](FileWindow&, const QString&) {}},
        {"another score opened since",
         [](FileWindow& w, const QString& target) {
             w.window->session.setCurrentPath(w.path(QStringLiteral("other.gp5")));
             w.window->session.addRecentScore();
             // The path is set back, so that the second save goes to song.gp5 and does not
             // overwrite the other score.
             w.window->session.setCurrentPath(target);
         }},
        {"another folder remembered",
         [&](FileWindow& w, const QString&) { store(w, "Files/LastFolder", w.path(QStringLiteral("elsewhere"))); }},
        {"listed twice",
         [&](FileWindow& w, const QString& target) {
             // "x/../song.gp5" is a second spelling of the target, so the list holds the same file
             // twice. The save has to leave one entry.
             store(w, "Files/RecentScores", QStringList{target, w.path(QStringLiteral("x/../song.gp5"))});
         }},
        {"another last file",
         [](FileWindow& w, const QString&) { w.window->preferences.lastFile = w.path(QStringLiteral("other.gp5")); }},
        {"another start-up file in the settings",
         [&](FileWindow& w, const QString&) { store(w, "Startup/LastFile", w.path(QStringLiteral("other.gp5"))); }},
        {"recent list missing",
         [&](FileWindow& w, const QString&) {
             QSettings s(w.settings.path, QSettings::IniFormat);
             s.remove(QStringLiteral("Files/RecentScores"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileWindow w;
        const QString target = w.path(QStringLiteral("song.gp5"));
        w.edit();
        w.window->session.startSave(target);
        ASSERT_TRUE(w.waitIdle());
        ASSERT_TRUE(w.clean());
        c.meanwhile(w, target);
        w.edit(9);
        w.window->saveScore(false);
        ASSERT_TRUE(w.waitIdle());
        ASSERT_TRUE(w.clean());
        QSettings s(w.settings.path, QSettings::IniFormat);
        EXPECT_EQ(s.value(QStringLiteral("Files/LastFolder")).toString(), QFileInfo(target).absolutePath());
        const QStringList recent = w.window->session.recentScores();
        ASSERT_FALSE(recent.isEmpty());
        EXPECT_EQ(recent.first(), target);
        EXPECT_EQ(recent.count(target), 1);
        // The remembered file lives both in the window's preferences and in the settings file.
        // Cases above change one without the other, so both are checked.
        EXPECT_EQ(w.window->preferences.lastFile, target);
        EXPECT_EQ(s.value(QStringLiteral("Startup/LastFile")).toString(), target);
    }
}

// Every action is disabled while a load or a save runs, and comes back after.
TEST(ScoreFiles, EveryActionIsDisabledWhileLoadingOrSaving)
{
    FileWindow w;
    const QString file = w.path(QStringLiteral("busy.gp5"));
    writeScore(file, twoBars());
    struct Case {
        const char* name;
        std::function<void()> start;
    };
    // Both cases run on one window: the save works on the score the load brought in, and edits it
    // first so that there is something to undo afterwards.
    const Case cases[] = {
        {"load", [&] { w.window->load(file, false); }},
        {"save", [&] { w.edit(); w.window->session.startSave(file); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.start();
        // Without this check a task that failed to start would leave the test looking at an idle
        // window.
        ASSERT_TRUE(w.window->session.isLoading() || w.window->session.isSaving());
        // Refreshes during the task keep everything disabled.
        w.window->updateActions();
        w.window->updateDocumentActions();
        QStringList enabled;
        // The ids of enabled actions are collected, so that a failure names each one instead of
        // giving a count.
        for (auto it = w.window->actionRegistry.actions().constBegin(); it != w.window->actionRegistry.actions().constEnd(); ++it)
            if (it.value()->isEnabled())
                enabled << it.key();
        EXPECT_EQ(enabled, QStringList());
        QWidget* const instruments[] = {w.window->instrumentPanes.fretboard, w.window->instrumentPanes.pianoKeyboard};
        for (QWidget* instrument : instruments) {
            ASSERT_NE(instrument, nullptr);
            EXPECT_FALSE(instrument->isEnabled()) << instrument->metaObject()->className();
        }
        ASSERT_TRUE(w.waitIdle());
        for (QWidget* instrument : instruments)
            EXPECT_TRUE(instrument->isEnabled()) << instrument->metaObject()->className();
        for (const char* id : {"File_Open", "File_New", "File_SaveAs", "View_PageMode", "Transport_Play", "Edit_Undo"}) {
            // A freshly loaded score has no history, so Undo is rightly off. After the save the
            // edit can still be undone.
            if (std::string(c.name) == "load" && std::string(id) == "Edit_Undo")
                continue;
            QAction* action = w.window->actionRegistry.action(QLatin1String(id));
            ASSERT_NE(action, nullptr) << id;
            EXPECT_TRUE(action->isEnabled()) << id;
        }
        // The clean .gp5 score has nothing to save.
        EXPECT_FALSE(w.window->actionRegistry.action(QStringLiteral("File_Save"))->isEnabled());
    }
}

TEST(ScoreFiles, SaveFailureOffersTheLocation)
{
    FileWindow w;
    w.open(twoBars());
    Json measure = w.window->session.score()->document.at("song").at("tracks").at(0).at("measures").at(1);
    // The string's open pitch is 64, so fret 70 gives 64 + 70 = 134, above the MIDI limit of 127.
    // The note is in bar index 1, which the message calls bar 2.
    measure["voices"][0]["beats"][0]["notes"][0]["value"] = 70;
    w.window->commitSingleMeasure("Fret", 0, 1, measure, {0, 0, 0, 0, 1}, false);
    { tavlo::Cursor moved = w.window->scorePage->editCursor(); moved.bar = 0; w.window->scorePage->setCursor(moved); }
    // The cursor is in the first bar with an active selection. Going to the bad note has to move
    // the one and drop the other.
    w.window->scorePage->setSelectionActive(true);
    const QString target = w.path(QStringLiteral("fail.gp5"));
    bool continuationRan = false;
    // Stands for an open or close that waits for the save. After a failure it must be neither run
    // nor kept for the next save.
    w.window->session.setAfterSave([&] { continuationRan = true; });
    BoxCloser boxes;
    boxes.answerYes = true;
    boxes.clickButton = QStringLiteral("Go to location");
    // The status while the box is up; moving the cursor to the place clears it.
    QString statusWhileShown;
    boxes.onBox = [&](QMessageBox*) { statusWhileShown = w.status(); };
    w.window->session.startSave(target);
    ASSERT_TRUE(w.waitIdle());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.titles.isEmpty(); }, 5000));
    // The button's effect on the cursor may follow the closing of the box, so events run a little
    // longer.
    QTest::qWait(50);
    EXPECT_EQ(boxes.titles.first(), QStringLiteral("Save failed"));
    EXPECT_EQ(boxes.texts.first(),
              QStringLiteral("Track 1 (Guitar), bar 2, voice 1, beat 1, string 1: fret 70 produces MIDI pitch 134, "
                             "outside the supported range of 0\u2013127. Correct this note before saving. The "
                             "destination file was not changed."));
    EXPECT_TRUE(boxes.buttons.first().contains(QStringLiteral("Go to location")));
    EXPECT_EQ(statusWhileShown, QStringLiteral("GP5 save failed"));
    // The note is refused without leaving a partial file at the target.
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_FALSE(w.clean());
    EXPECT_TRUE(w.window->session.currentPath().isEmpty());
    EXPECT_FALSE(continuationRan);
    EXPECT_FALSE(w.window->session.hasAfterSave());
    ScorePage* page = w.window->scorePage;
    EXPECT_EQ(page->editCursor().track, 0);
    EXPECT_EQ(page->editCursor().bar, 1);
    EXPECT_EQ(page->editCursor().voice, 0);
    EXPECT_EQ(page->editCursor().beat, 0);
    EXPECT_EQ(page->editCursor().string, 1);
    EXPECT_FALSE(page->selection().active);
}

TEST(ScoreFiles, SaveErrorDetailsDecideTheButtons)
{
    struct Case {
        const char* label;
        Json detail;
        bool button;
        QString detailed;
    };
    // A track alone is place enough for the button. Bar 9 does not exist in a score of two bars,
    // so there is nowhere to go. A verification path is no place in the score either and goes into
    // the detailed text.
    const Case cases[] = {
        {"no place", Json::object(), false, QString()},
        {"track only", Json{{"track", 0}}, true, QString()},
        {"bar outside", Json{{"track", 0}, {"bar", 9}}, false, QString()},
        {"verification path", Json{{"path", "/song/tempo"}}, false, QStringLiteral("Verification field: /song/tempo")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        FileWindow w;
        w.open(twoBars());
        BoxCloser boxes;
        boxes.answerYes = true;
        // Stands in for a running save, so that the last check can show that reporting the error
        // ends the saving state.
        w.window->session.setSaving(true);
        w.window->session.showSaveError(QStringLiteral("broken"), c.detail);
        ASSERT_EQ(boxes.titles, QStringList{QStringLiteral("Save failed")});
        EXPECT_EQ(boxes.buttons.first().contains(QStringLiteral("Go to location")), c.button);
        EXPECT_EQ(boxes.detailedTexts.first(), c.detailed);
        EXPECT_FALSE(w.window->session.isSaving());
    }
}

TEST(ScoreFiles, GpFourScoreProposesGp5AndStaysUntouched)
{
    if (!corpusPresent())
        GTEST_SKIP() << "corpus absent: " << corpusDir();
    FileWindow w;
    const QString source = w.path(QStringLiteral("copy.gp4"));
    // The test works on a copy, so that the corpus file cannot be changed.
    QFile::copy(QString::fromStdString((corpusDir() / "gp4" / "effects.gp4").string()), source);
    const QByteArray before = fileBytes(source);
    w.window->load(source, false);
    ASSERT_TRUE(w.waitIdle());
    BoxCloser boxes;
    boxes.answerYes = true;
    boxes.fileNames = {w.path(QStringLiteral("copy.gp5"))};
    w.window->saveScore(false);
    ASSERT_TRUE(w.waitIdle());
    // The proposal keeps the base name of the opened file and changes the suffix to gp5. value(0)
    // gives an empty string if no dialog was shown, so the check fails instead of reading past the
    // end.
    EXPECT_EQ(QFileInfo(boxes.fileDialogSelections.value(0)).fileName(), QStringLiteral("copy.gp5"));
    EXPECT_EQ(fileBytes(source), before);
    EXPECT_TRUE(QFileInfo(w.path(QStringLiteral("copy.gp5"))).isFile());
}

TEST(ScoreFiles, SaveAsOntoTheChangedOpenedFile)
{
    FileWindow w;
    const QString opened = w.path(QStringLiteral("opened.gp5"));
    writeScore(opened, twoBars());
    w.window->load(opened, false);
    ASSERT_TRUE(w.waitIdle());
    w.edit();
    // Another program changes the file.
    writeScore(opened, documentWith(3));
    // The state left by the other program: the refused save must keep exactly these bytes, and the
    // confirmed Save As must replace them.
    const QByteArray changed = fileBytes(opened);

    BoxCloser boxes;

    boxes.answerYes = true;
    // A plain save has to stop here, since the file no longer matches the digest noted when it was
    // opened.
    w.window->saveScore(false);
    ASSERT_TRUE(w.waitIdle());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.titles.isEmpty(); }, 5000));
    EXPECT_EQ(boxes.texts.first(), QStringLiteral("The opened score changed on disk. Reopen it or use Save As."));
    EXPECT_EQ(fileBytes(opened), changed);

    // Save As onto the same file (the replacement confirmed) succeeds.
    boxes.titles.clear();
    boxes.fileNames = {opened};
    w.window->saveScore(true);
    ASSERT_TRUE(w.waitIdle());
    QTest::qWait(50);
    // Only the dialog's replace question.
    EXPECT_FALSE(boxes.titles.contains(QStringLiteral("Save failed"))) << boxes.texts.join(QLatin1Char(',')).toStdString();
    // The one box is the question whether to replace the file. Choosing the same file again
    // overrides the check that stopped the plain save.
    EXPECT_EQ(boxes.titles.size(), 1);
    EXPECT_TRUE(w.clean());
    EXPECT_NE(fileBytes(opened), changed);

    // And so does Save As to another name.
    w.edit(11);
    boxes.titles.clear();
    boxes.fileNames = {w.path(QStringLiteral("other.gp5"))};
    w.window->saveScore(true);
    ASSERT_TRUE(w.waitIdle());
    EXPECT_TRUE(boxes.titles.isEmpty());
    EXPECT_TRUE(w.clean());
}

TEST(ScoreFiles, BackupsFollowTheSettings)
{
    struct Case {
        bool subfolder;
        int versions;
        QStringList expected;
    };
    // Three saves leave at most two backups, as the first finds no file to back up. With versions
    // at 0 there is still one backup, the latest.
    const Case cases[] = {
        {true, 3, {QStringLiteral("Backups/x.gp5.bak"), QStringLiteral("Backups/x.gp5.bak.2")}},
        {false, 3, {QStringLiteral("x.gp5.bak"), QStringLiteral("x.gp5.bak.2")}},
        {false, 0, {QStringLiteral("x.gp5.bak")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.versions);
        FileWindow w;
        w.window->preferences.automaticBackup = true;
        w.window->preferences.backupVersions = c.versions;
        w.window->preferences.backupSubfolder = c.subfolder;
        w.open(twoBars());
        const QString x = w.path(QStringLiteral("x.gp5"));
        QList<QByteArray> saved;
        for (int i = 0; i < 3; ++i) {
            // The fret differs in every round (7, 8, 9), so the three files differ and each backup
            // can be matched to its save.
            w.edit(7 + i);
            w.window->session.startSave(x);
            ASSERT_TRUE(w.waitIdle());
            ASSERT_TRUE(w.clean());
            saved << fileBytes(x);
        }
        QStringList found;
        QDirIterator it(w.settings.dir.path(), {QStringLiteral("*.bak*")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            found << QDir(w.settings.dir.path()).relativeFilePath(it.next());
        found.sort();
        EXPECT_EQ(found, c.expected);
        // The plain .bak holds the newest backup. The second save puts the first file there; the
        // third moves that to .bak.2 and puts the second file into .bak.
        EXPECT_EQ(fileBytes(w.path(c.expected.first())), saved[1]);
        if (c.expected.size() > 1)
            EXPECT_EQ(fileBytes(w.path(c.expected[1])), saved[0]);
    }
}

// --- Load failures and notices -----------------------------------------------------------

TEST(ScoreFiles, ImportNoticesAreCheckedBeforeInstalling)
{
    struct Case {
        const char* label;
        Json notices;
        bool installs;
        QString status;
    };
    // Notices that are strings are joined with a space and shown in the status bar. A single entry
    // of another type makes the whole load fail.
    const Case cases[] = {
        {"strings", Json::array({"a", "b"}), true, QStringLiteral("a b")},
        {"a number", Json::array({"a", 5}), false, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        FileWindow w;
        w.edit();
        const auto before = w.window->session.score();
        const auto index = w.window->session.undoStack().index();
        // The edit above gave the history a step to compare. Marking it clean keeps the load from
        // asking about unsaved changes.
        w.window->session.undoStack().setClean();
        const Json notices = c.notices;
        // Replaces the reader, so any.gp8 need not exist. The lambda holds its own copy of the
        // notices and builds the document inside the load.
        w.window->services.scoreReader = [notices](const QString&) {
            Json document = twoBars();
            document["importNotices"] = notices;
            return tavlo::Reader::fromDocument(std::move(document));
        };
        BoxCloser boxes;
        boxes.answerYes = true;
        w.window->load(w.path(QStringLiteral("any.gp8")), false);
        ASSERT_TRUE(w.waitIdle());
        QTest::qWait(50);
        if (c.installs) {
            EXPECT_TRUE(boxes.titles.isEmpty());
            EXPECT_NE(w.window->session.score(), before);
            EXPECT_EQ(w.status(), c.status);
        } else {
            EXPECT_EQ(boxes.titles, QStringList{QStringLiteral("Score error")});
            // A refused load has to leave the score object, the undo position and the path as they
            // were, which means the check comes before anything is replaced.
            EXPECT_EQ(w.window->session.score(), before);
            EXPECT_EQ(w.window->session.undoStack().index(), index);
            EXPECT_TRUE(w.window->session.currentPath().isEmpty());
        }
    }
}

// The boxes of a failed open and save name the file (and the save's folder),
// say in words what is wrong and keep the reader's or writer's detail below.
TEST(ScoreFiles, FailureBoxesNameTheFileAndSayWhatIsWrong)
{
    FileWindow w;
    const QString text = w.path(QStringLiteral("notes.gp5"));
    // The suffix is right and the content is plain text, so the failure has to come from the
    // reader and not from a check of the name.
    tavlo::test::writeFile(text, "Shopping list\nmilk\neggs\nstrings, 10-46\n");
    {
        BoxCloser boxes;
        boxes.answerYes = true;
        w.window->load(text, false);
        ASSERT_TRUE(w.waitIdle());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.titles.isEmpty(); }, 5000));
        EXPECT_EQ(boxes.titles.first(), QStringLiteral("Score error"));
        const QStringList lines = boxes.texts.first().split(QLatin1Char('\n'));
        // Four lines: what failed, the reason in words, an empty line and the detail.
        ASSERT_EQ(lines.size(), 4) << boxes.texts.first().toStdString();
        EXPECT_EQ(lines[0], QStringLiteral("Could not open \"notes.gp5\"."));
        EXPECT_EQ(lines[1], QStringLiteral("This file is not a Guitar Pro score or is damaged."));
        EXPECT_TRUE(lines[2].isEmpty());
        EXPECT_FALSE(lines[3].isEmpty()) << "the reader's detail";
    }

    // A folder nobody may write in, root included: a file inside a file.
    w.open(twoBars());
    w.edit();
    const QString blocker = w.path(QStringLiteral("plain-file"));
    tavlo::test::writeFile(blocker, "not a folder");
    const QString target = blocker + QStringLiteral("/song.gp5");
    BoxCloser boxes;
    boxes.answerYes = true;
    // The score itself is valid, so the failure comes from the place and not from a note.
    w.window->session.startSave(target);
    ASSERT_TRUE(w.waitIdle());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.titles.isEmpty(); }, 5000));
    EXPECT_EQ(boxes.titles.first(), QStringLiteral("Save failed"));
    const QStringList lines = boxes.texts.first().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 4) << boxes.texts.first().toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("Could not save \"song.gp5\" in the folder %1.")
                            .arg(QDir::toNativeSeparators(QFileInfo(target).absolutePath())));
    EXPECT_EQ(lines[1], QStringLiteral("The folder cannot be written to, or the file is read-only."));
    EXPECT_TRUE(lines[3].startsWith(QStringLiteral("Could not prepare GP5 save: "))) << lines[3].toStdString();
    EXPECT_FALSE(w.clean());
    EXPECT_FALSE(QFileInfo::exists(target));
}

// "Track_Insert" is held while the open score is the user's drum-pattern
// file, which must keep its one drum track; any other file of the same
// content takes new tracks, and so does the same file reopened after it.
TEST(ScoreFiles, DrumPatternFileHoldsTrackInsert)
{
    FileWindow w;
    Json drums = documentWith(2);
    tavlo::trackRecord(drums, 0)["isPercussionTrack"] = true;
    // The name and the settings folder make this the pattern file. The second file has the same
    // content under another name, so the content cannot be what decides.
    const QString patterns = w.path(QStringLiteral("Drum Patterns.gp5"));
    const QString other = w.path(QStringLiteral("beats.gp5"));
    writeScore(patterns, drums);
    writeScore(other, drums);
    ASSERT_TRUE(QFileInfo::exists(patterns) && QFileInfo::exists(other));
    QAction* insert = w.window->actionRegistry.action(QStringLiteral("Track_Insert"));
    ASSERT_TRUE(insert);

    struct Case {
        QString file;
        bool patternFile;
    };
    // The pattern file comes twice with another score between, so the hold is shown to be lifted
    // and set again with each load.
    for (const Case& c : {Case{patterns, true}, Case{other, false}, Case{patterns, true}}) {
        SCOPED_TRACE(c.file.toStdString());
        w.window->load(c.file, false);
        ASSERT_TRUE(w.waitIdle());
        ASSERT_EQ(QFileInfo(w.window->session.currentPath()).fileName(), QFileInfo(c.file).fileName());
        EXPECT_EQ(w.window->session.isDrumPatternFile(), c.patternFile);
        EXPECT_EQ(insert->isEnabled(), !c.patternFile);
    }
    w.window->newScore();
    EXPECT_TRUE(insert->isEnabled()) << "a new score is no pattern file";
}

TEST(ScoreFiles, LoadTaskErrorsKeepTheScore)
{
    FileWindow w;
    // A drum-pattern file beside the settings must hold one drum track.
    const QString patterns = w.path(QStringLiteral("Drum Patterns.gp5"));
    // Two tracks break the rule of exactly one drum track, so the load is refused although the
    // file itself is a readable score.
    writeScore(patterns, documentWith(2, 2));
    const auto before = w.window->session.score();
    BoxCloser boxes;
    boxes.answerYes = true;
    w.window->load(patterns, false);
    ASSERT_TRUE(w.waitIdle());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.titles.isEmpty(); }, 5000));
    EXPECT_EQ(boxes.titles.first(), QStringLiteral("Score error"));
    EXPECT_TRUE(boxes.texts.first().contains(QStringLiteral(
        "Drum Patterns.gp5 must contain exactly one drum track with at least one bar. Keep other tracks in a separate score.")));
    EXPECT_EQ(w.window->session.score(), before);
    // The actions were disabled for the load and have to come back after a failed one too.
    if (QAction* play = w.window->actionRegistry.action(QStringLiteral("Transport_Play")))
        EXPECT_TRUE(play->isEnabled());

    // A task error thrown in the pool keeps message and detail.
    auto future = QtConcurrent::run([]() -> int { throw ScoreTaskError("lost", Json{{"track", 2}}); });
    try {
        future.waitForFinished();
        ADD_FAILURE() << "no exception";
    } catch (const ScoreTaskError& error) {
        EXPECT_EQ(error.message, "lost");
        EXPECT_EQ(error.detail, (Json{{"track", 2}}));
    }
}

TEST(ScoreFiles, ThrowingContinuationIsShown)
{
    FileWindow w;
    w.open(twoBars());
    w.edit();
    // The continuation runs after the save has succeeded. Its error is shown under its own title,
    // and the score stays clean because the file has been written.
    w.window->session.setAfterSave([] { throw std::runtime_error("boom"); });
    BoxCloser boxes;
    boxes.answerYes = true;
    w.window->session.startSave(w.path(QStringLiteral("c.gp5")));
    ASSERT_TRUE(w.waitIdle());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.titles.isEmpty(); }, 5000));
    EXPECT_EQ(boxes.titles.first(), QStringLiteral("Menu command"));
    EXPECT_EQ(boxes.texts.first(), QStringLiteral("boom"));
    EXPECT_TRUE(w.clean());
}

// A command handler or a score-view key that throws: the one guard shows the
// text, the score and its history stay, and the event loop keeps running.
TEST(ScoreFiles, ThrowingCommandsAndKeysAreShownAndKeepTheScore)
{
    FileWindow w;
    w.open(twoBars());
    w.edit();
    // The last entry's undo throws, so that the real Edit_Undo command fails.
    w.window->session.undoStack().push(new ScoreEditCommand(
        QStringLiteral("Throwing"), [](bool redo) { if (!redo) throw std::runtime_error("boom"); }, 0));
    // Keys of the score view fail in the handler they reach.
    tavlo::test::recordCalls();
    // The observer sees logged calls as they are made, so throwing from it makes the handler of a
    // key fail in the middle of its work.
    tavlo::callObserver() = [](const QString& entry) {
        if (entry.startsWith(QLatin1String("forwardScoreKey(")))
            throw std::runtime_error("boom");
    };
    const auto score = w.window->session.score();
    const int index = w.window->session.undoStack().index();
    const int clean = w.window->session.undoStack().cleanIndex();
    // The score has to be unsaved here, so that an unchanged history below also means an unchanged
    // modified mark.
    ASSERT_NE(index, clean);
    QAction* undo = w.window->actionRegistry.action(QStringLiteral("Edit_Undo"));
    ASSERT_NE(undo, nullptr);
    ASSERT_TRUE(undo->isEnabled());

    struct Case {
        const char* name;
        std::function<void()> run;
    };
    const Case cases[] = {
        {"Edit_Undo action", [&] { undo->trigger(); }},
        {"score view key", [&] { QTest::keyClick(w.window->scorePage, Qt::Key_F24); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BoxCloser boxes;
        QEventLoop loop;
        // Run from a timer, so that the exception is thrown while the event loop delivers an
        // event, as it would be for a real click or key.
        QTimer::singleShot(0, &loop, c.run);
        QTimer::singleShot(500, &loop, [&] { loop.exit(7); });
        // The 7 comes from the second timer alone, so getting it shows that the loop went on after
        // the exception.
        EXPECT_EQ(loop.exec(), 7);
        EXPECT_EQ(boxes.titles, QStringList{QStringLiteral("Menu command")});
        EXPECT_EQ(boxes.texts, QStringList{QStringLiteral("boom")});
        // Plain text, so that an error message containing angle brackets is shown as it is.
        EXPECT_EQ(boxes.formats, QList<Qt::TextFormat>{Qt::PlainText});
        EXPECT_EQ(w.window->session.score(), score);
        // The failed undo must not move the position, or the history would no longer match the
        // score.
        EXPECT_EQ(w.window->session.undoStack().index(), index);
        EXPECT_EQ(w.window->session.undoStack().cleanIndex(), clean);
        EXPECT_TRUE(w.window->isWindowModified());
        // Nothing may get past the guard to the application, which notes errors that escape.
        EXPECT_TRUE(application().escapedError.isEmpty()) << application().escapedError.toStdString();
    }
    // The observer is global. Left in place, it would make score view keys throw in the tests that
    // follow.
    tavlo::callObserver() = nullptr;
}

// --- Start-up ------------------------------------------------------------------------------

TEST(ScoreFiles, ReopenLastScoreAtStartup)
{
    // The settings text has to name the score before the window and its folder exist, so the score
    // lives in a separate folder.
    SettingsFixture probe;
    const QString last = probe.dir.filePath(QStringLiteral("last.gp5"));
    writeScore(last, twoBars());
    for (const bool exists : {true, false}) {
        SCOPED_TRACE(exists);
        const QString named = exists ? last : probe.dir.filePath(QStringLiteral("missing.gp5"));
        FileWindow w("[Startup]\nReopenLastFile=true\nLastFile=" + named.toUtf8() + "\n");
        const auto blank = w.window->session.score();
        // The start-up load begins from the event loop after the constructor. waitIdle() alone
        // would return before it starts, so a first sign is awaited: a load, another score or a
        // status text.
        ASSERT_TRUE(QTest::qWaitFor([&] { return w.window->session.isLoading() || w.window->session.score() != blank || !w.status().isEmpty(); }, 5000));
        ASSERT_TRUE(w.waitIdle());
        if (exists) {
            EXPECT_EQ(w.window->session.currentPath(), last);
        } else {
            // A missing file leaves the blank score in place and tells the user in the status bar,
            // without a box.
            EXPECT_EQ(w.window->session.score(), blank);
            EXPECT_EQ(w.status(), QStringLiteral("Last score is unavailable; starting with a blank score."));
        }
    }
}

// --- Slices ----------------------------------------------------------------------------------

// The save task reads the score where it is: while it runs, undo, the
// dispatcher and a click on a mixer solo button ("S") must not change it.
TEST(ScoreFiles, ChangesAreRefusedWhileTheSaveTaskReadsTheScore)
{
    tavlo::bench::GeneratedScoreShape shape;
    shape.tracks = 64;
    shape.bars = 40;
    shape.beatsPerBar = 1;
    shape.notesPerBeat = 1;
    shape.beatValue = 1;
    tavlo::bench::TemplateTools tools{
        [](const Json& duration) { return tavlo::editing::newBeat(duration); },
        [](Json& document) { tavlo::editing::rebuildTimeline(document); },
    };
    Json document = tavlo::bench::generateFromTemplate(shape, tavlo::editing::newScoreDocument(), tools);
    FileWindow w;
    w.open(document);
    w.edit();
    // A full copy, not a pointer: it is compared with the document during the save and written
    // again at the end.
    const Json before = w.window->session.score()->document;
    const auto index = w.window->session.undoStack().index();
    // The old panel is still waiting for its deferred deletion. Without this, the search below
    // could find a button of the blank score.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the blank score's panel
    // A QPointer turns null when the button is deleted, so the check at the end also shows that
    // the panel was not rebuilt meanwhile.
    QPointer<QAbstractButton> solo = w.window->findChild<QAbstractButton*>(QStringLiteral("TrackSolo_0"));
    ASSERT_NE(solo, nullptr);
    ASSERT_FALSE(solo->isChecked());
    // The task waits at its start until the changes have been tried.
    QSemaphore tried;
    // Holds the task before it reads, so the changes below are certain to fall within the save and
    // do not depend on its speed.
    w.window->session.setSaveTaskStarted([&] { tried.acquire(); });
    const QString target = w.path(QStringLiteral("big.gp5"));
    w.window->session.startSave(target);
    ASSERT_TRUE(w.window->session.isSaving());
    QTest::qWait(20);
    // Undo is tried in three ways, directly, through its action and through the dispatcher, and
    // then the mixer button. Each route has to refuse by itself.
    w.window->undoOrRedo(false);
    if (QAction* undo = w.window->actionRegistry.action(QStringLiteral("Edit_Undo")))
        undo->trigger();
    w.window->dispatchCommand(QStringLiteral("Edit_Undo"), QStringLiteral("Undo"));
    solo->click();
    QTest::qWait(20);
    EXPECT_EQ(w.window->session.score()->document, before);
    // Lets the task go on. Until this call the save cannot finish, so waiting for it earlier would
    // time out.
    tried.release();
    ASSERT_TRUE(w.waitIdle(300000));
    // The hook refers to the local semaphore and must not outlive it.
    w.window->session.setSaveTaskStarted(nullptr);
    EXPECT_EQ(w.window->session.undoStack().index(), index);
    EXPECT_TRUE(w.clean());
    ASSERT_NE(solo, nullptr);
    EXPECT_FALSE(solo->isChecked());
    EXPECT_FALSE(w.window->session.score()->document.at("song").at("tracks").at(0).value("isSolo", false));

    // The bytes of a save of the document as it was.
    Json copy = before;
    const QString direct = w.path(QStringLiteral("direct.gp5"));
    Json problem;
    tavlo::gp::saveFile(copy, direct, QString(), &problem, false, 1, false);
    // Equal digests show that the file holds the score as it was when the save began, with none of
    // the tried changes.
    EXPECT_EQ(sha256(target), sha256(direct));
}

// --- Corpus round trip -------------------------------------------------------------------------

TEST(ScoreFilesCorpus, EveryFileOpensSavesAndReopens)
{
    if (!corpusPresent())
        GTEST_SKIP() << "corpus absent: " << corpusDir();
    std::map<std::string, Json> reference;
    {
        std::ifstream in(corpusDir() / "reference.jsonl");
        std::string line;
        while (std::getline(in, line))
            if (!line.empty()) {
                Json entry = Json::parse(line);
                // Keyed by folder and file name, such as "gp5/name.gp5", the same form as `name`
                // in the loop below.
                reference[entry.at("file").get<std::string>()] = entry;
            }
    }
    FileWindow w;
    QStringList unsavable;
    for (const char* folder : {"gp3", "gp4", "gp5", "gpx", "gp7", "gp8"}) {
        for (const auto& file : corpusFiles(folder)) {
            const std::string name = std::string(folder) + "/" + file.filename().string();
            SCOPED_TRACE(name);
            const QString path = QString::fromStdString(file.string());
            BoxCloser boxes;
            boxes.answerYes = true;
            // One window serves the whole corpus, and a file that could not be saved may leave it
            // unsaved. Marked clean, the next load does not ask.
            w.window->session.undoStack().setClean();
            w.window->load(path, true);
            EXPECT_EQ(w.status(), QStringLiteral("Loading score"));
            ASSERT_TRUE(w.waitIdle());
            QTest::qWait(0);
            ASSERT_TRUE(boxes.titles.isEmpty()) << boxes.texts.join(QLatin1Char(',')).toStdString();
            const tavlo::Score& first = *w.window->session.score();
            if (auto it = reference.find(name); it != reference.end()) {
                EXPECT_EQ(first.barCount, it->second.at("bars").get<int>());
                // The track count is compared for gp3, gp4 and gp5 only. The third character sorts
                // out the rest: 'x', '7' and '8' lie above '5'.
                if (std::string(folder).rfind("gp", 0) == 0 && folder[2] >= '3' && folder[2] <= '5')
                    EXPECT_EQ(int(first.tracks.size()), it->second.at("tracks").get<int>());
            }
            // "[*]" is the place where Qt shows the mark of a modified window.
            EXPECT_EQ(w.window->windowTitle(), QString::fromStdString(file.filename().string()) + QStringLiteral("[*]"));
            EXPECT_EQ(w.window->session.recentScores().first(), QDir::cleanPath(path));
            // The counts are copied now, because `first` refers to a score that the reload below
            // replaces.
            const auto tracks = first.tracks.size();
            const int bars = first.barCount;
            const int notes = noteCount(first);

            QTemporaryDir out;
            const QString target = QDir(out.path()).filePath(QStringLiteral("round.gp5"));
            w.window->session.startSave(target);
            ASSERT_TRUE(w.waitIdle());
            ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.titles.isEmpty() || w.window->session.currentPath() == target; }, 5000));
            // A score that GP5 cannot hold does not fail the test. It has to be refused with the
            // right box and leave no file, and it is listed at the end.
            if (!boxes.titles.isEmpty()) {
                EXPECT_EQ(boxes.titles.first(), QStringLiteral("Save failed"));
                EXPECT_FALSE(QFileInfo::exists(target));
                unsavable << QString::fromStdString(name) + QStringLiteral(": ") + boxes.texts.first();
                continue;
            }
            EXPECT_EQ(w.status(), QStringLiteral("GP5 saved: ") + QDir::toNativeSeparators(target));
            EXPECT_EQ(QString::fromStdString(w.window->session.score()->document.at("sourceSha256").get<std::string>()), sha256(target));
            EXPECT_TRUE(w.clean());
            w.window->load(target, false);
            ASSERT_TRUE(w.waitIdle());
            EXPECT_TRUE(boxes.titles.isEmpty());
            EXPECT_EQ(w.window->session.score()->tracks.size(), tracks);
            EXPECT_EQ(w.window->session.score()->barCount, bars);
            // Tracks, bars and notes have to survive the way through GP5, whatever format the
            // score came from.
            EXPECT_EQ(noteCount(*w.window->session.score()), notes);
        }
    }
    std::printf("Files GP5 cannot hold:\n%s\n", qPrintable(unsavable.join(QLatin1Char('\n'))));
}

// --- Interrupted save --------------------------------------------------------------------------

namespace {

// One run of save_child on a fresh copy of the score: x.gp5 and its settings
// file (backups on, three versions, in the subfolder) in a folder of its own.
struct SaveChildRun {
    // Score and settings are written before the child starts, since it reads both at once. The
    // child plays without a device and checks for no updates, so a run depends on nothing outside
    // its folder.
    explicit SaveChildRun(const QByteArray& score)
    {
        folder = dir.path();
        writeFile(x(), score);
        writeFile(ini(), "[Playback]\nDevice=@none\n[Startup]\nCheckUpdates=false\n" + QByteArray(loopbackUpdateHost) +
                             "[Files]\nAutomaticBackup=true\nBackupVersions=3\nBackupSubfolder=true\n");
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // Data files of the child go into the run's own folder as well, not into the user's.
        environment.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
        child.setProcessEnvironment(environment);
        // Error output goes straight to the test's own, so that reading standard output yields
        // nothing but the child's messages.
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QStringLiteral(TAVLO_SAVE_CHILD), {x(), ini()});
    }

    QString x() const { return dir.filePath(QStringLiteral("x.gp5")); }
    QString ini() const { return dir.filePath(QStringLiteral("TavloGuitar.ini")); }

    // The next line the child prints, or empty when none comes in time.
    QString line(int timeoutMs = 120000)
    {
        QElapsedTimer clock;
        clock.start();
        // A complete line is taken before the child's state is looked at, so a message that has
        // already arrived is returned even when the child has ended since.
        while (!child.canReadLine()) {
            if (child.state() == QProcess::NotRunning || clock.elapsed() > timeoutMs)
                return {};
            child.waitForReadyRead(100);
        }
        return QString::fromUtf8(child.readLine()).trimmed();
    }

    // The backup files beside the score or in its subfolder, relative names
    // (a killed write may leave a temporary file, which is no backup).
    QStringList backups() const
    {
        // Matches x.gp5.bak and the numbered slots .2 to .10. There is no slot .1, and the anchors
        // keep out names with anything added.
        static const QRegularExpression slot(QStringLiteral("^x\\.gp5\\.bak(\\.([2-9]|10))?$"));
        QStringList found;
        QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (slot.match(QFileInfo(path).fileName()).hasMatch())
                found << QDir(folder).relativeFilePath(path);
        }
        found.sort();
        return found;
    }

    QTemporaryDir dir;
    QString folder;
    // Declared last and so destroyed first: a child still running is ended before its folder is
    // removed.
    QProcess child;
};

}  // namespace

TEST(ScoreFilesInterrupted, KilledSaveLeavesTheOldOrTheCompleteNewFile)
{
    // x.gp5: a generated score of some size, written once by the project's writer.
    tavlo::bench::GeneratedScoreShape shape;
    shape.tracks = 4;
    shape.bars = 60;
    QTemporaryDir work;
    const QString source = QDir(work.path()).filePath(QStringLiteral("x.gp5"));
    writeScore(source, tavlo::bench::generateScore(shape));
    const QByteArray original = fileBytes(source);
    ASSERT_FALSE(original.isEmpty());

    // An unkilled run: the new file's digest and the save's duration.
    QString newSha;
    // Measured on this machine in this run, so the kills below fall within the save on fast and
    // slow machines alike.
    qint64 duration = 0;
    {
        QElapsedTimer clock;
        clock.start();
        SaveChildRun run(original);
        ASSERT_EQ(run.line(), QStringLiteral("saving"));
        // restart() returns the time so far and begins again at zero, so the next reading covers
        // just the span from "saving" to "saved".
        const qint64 startup = clock.restart();
        const QString saved = run.line();
        duration = clock.elapsed();
        ASSERT_TRUE(saved.startsWith(QLatin1String("saved "))) << saved.toStdString();
        // Skips the six characters of "saved " and keeps the digest. Every run makes the same edit
        // to the same bytes, so this digest holds for the killed runs too.
        newSha = saved.mid(6);
        std::printf("interrupted save: start-up and load %lld ms\n", static_cast<long long>(startup));
        ASSERT_TRUE(run.child.waitForFinished(60000));
        EXPECT_EQ(run.child.exitCode(), 0);
        EXPECT_EQ(sha256(run.x()), newSha);
        EXPECT_NE(fileBytes(run.x()), original);
        // One save makes one backup, although three versions are allowed, and it holds the score
        // from before the edit.
        EXPECT_EQ(run.backups(), QStringList{QStringLiteral("Backups/x.gp5.bak")});
        EXPECT_EQ(fileBytes(QDir(run.folder).filePath(QStringLiteral("Backups/x.gp5.bak"))), original);
    }

    // Kills from the moment the save shows to past an unkilled save's end.
    const qint64 delays[] = {0, duration / 8, duration / 4, duration / 2, duration * 3 / 4, duration, duration * 2};
    int keptOriginal = 0;
    int completeNew = 0;
    for (const qint64 delay : delays) {
        SCOPED_TRACE(delay);
        SaveChildRun run(original);
        ASSERT_EQ(run.line(), QStringLiteral("saving"));
        if (delay > 0)
            QThread::msleep(static_cast<unsigned long>(delay));
        ::kill(static_cast<pid_t>(run.child.processId()), SIGKILL);
        // The files are looked at after the child is gone. SIGKILL cannot be caught, so it has no
        // chance to tidy up.
        ASSERT_TRUE(run.child.waitForFinished(60000));

        const QByteArray now = fileBytes(run.x());
        if (now == original) {
            ++keptOriginal;
        } else {
            ++completeNew;
            // There is no third outcome: a file that differs from the original has to be the
            // complete new one, byte for byte, and readable as a score.
            EXPECT_EQ(sha256(run.x()), newSha);
            EXPECT_NO_THROW((void)tavlo::gp::readScore(run.x()));
        }
        // Whatever backups exist are complete copies of the earlier version.
        for (const QString& backup : run.backups()) {
            SCOPED_TRACE(backup.toStdString());
            // A kill may leave no backup at all, but one that carries the final name has to be
            // complete.
            EXPECT_TRUE(backup == QLatin1String("Backups/x.gp5.bak"));
            EXPECT_EQ(fileBytes(QDir(run.folder).filePath(backup)), original);
        }
    }
    std::printf("interrupted save: unkilled %lld ms, %d kills kept the original, %d left the new file\n",
                static_cast<long long>(duration), keptOriginal, completeNew);
    // At least one kill has to hit before the file was replaced, or the test would have seen
    // nothing but finished saves. The number of new files is only printed, as it depends on
    // timing.
    EXPECT_GE(keptOriginal, 1);
}
