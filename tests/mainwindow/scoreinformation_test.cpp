// The score information dialog, its page setup tab and the page setup editor.

#include "commandtest.h"

#include "dialogs/pagesetup.h"
#include "dialogs/scoreinformation.h"
#include "view/scorepage.h"
#include "document_paths.h"

#include <QApplication>
#include <QCheckBox>
#include <QPlainTextEdit>
#include <QTest>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTabWidget>

using namespace tavlo;
using namespace tavlo::test;

namespace {

// Stored forms that a careless OK would rewrite: a score size that the
// percentage rounds, the mask as an enumeration record, no "tab" key and a
// copyright template without a line break.
Json informationDocument(int tracks = 1)
{
    Json document = makeDocument(tracks, 2);
    Json& song = document["song"];
    // 0.875 is 87.5 percent, which a whole-number spin box can only show as 88. A dialog that
    // wrote its shown value back would store 0.88, so an unchanged 0.875 proves the field was left
    // alone.
    song["pageSetup"]["scoreSizeProportion"] = 0.875;
    // The object form makes a rewrite visible even when the mask keeps its value, because the
    // dialog stores a changed mask as a plain integer.
    song["pageSetup"]["headerAndFooter"] = Json{{"$enum", "HeaderFooterElements"}, {"value", 511}};
    song["pageSetup"]["copyright"] = "Copyright %COPYRIGHT%";
    song.erase("tab");
    return document;
}

// Finds a widget by object name at any depth below the parent, so fields inside tab pages are
// reached too. EXPECT_NE does not stop the test, and the streamed name tells which widget was
// missing.
template <typename T>
T* child(QWidget* parent, const char* name)
{
    T* widget = parent->findChild<T*>(QLatin1String(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

// Runs the command with `answer` on the open dialog (which it may accept);
// a dialog still open afterwards is rejected.
void runDialog(CommandWindow& w, const char* id, std::function<void(ScoreInformationDialog*)> answer)
{
    // The closer and its answer have to be in place before the trigger, because the dialog is
    // answered while the command is still running.
    BoxCloser closer;
    closer.answers.insert(QStringLiteral("ScoreInformationDialog"), [answer](QWidget* widget) {
        answer(qobject_cast<ScoreInformationDialog*>(widget));
    });
    w.trigger(id);
    // Comparing the whole list catches a command that opened no dialog as well as one that opened
    // a second box. ASSERT leaves this helper but not the test that called it.
    ASSERT_EQ(closer.closed, QStringList{QStringLiteral("ScoreInformationDialog")});
}

}  // namespace

TEST(ScoreInformation, OkWithoutChangesCommitsNothing)
{
    CommandWindow w;
    w.install(informationDocument());
    // The dumped text also shows added keys and changed value forms, so one string comparison
    // covers the odd stored forms of the fixture.
    const std::string before = w.window->session.score()->document.dump();
    runDialog(w, "File_ScoreInformation", [](ScoreInformationDialog* dialog) { dialog->applyTo(); });
    EXPECT_TRUE(callLog().filter(QStringLiteral("commitDocument(")).isEmpty());
    EXPECT_EQ(w.window->session.score()->document.dump(), before);
    // The log entry proves that the command ran. Without it, the empty commit list above would
    // also pass if nothing had happened.
    EXPECT_TRUE(callLog().contains(QStringLiteral("scoreInformation(false)")));
}

// Every case edits a few fields, then checks the stored song, the single commit with its undo
// text, the unchanged tracks and the way back through one undo.
TEST(ScoreInformation, ChangesCommitOneUndoStep)
{
    struct Case {
        const char* id;
        const char* undoText;
        std::function<void(ScoreInformationDialog*)> edit;
        std::function<void(const Json& song)> check;
    };
    const Case cases[] = {
        {"File_ScoreInformation", "Score information",
         [](ScoreInformationDialog* d) { child<QLineEdit>(d, "Info_title")->setText(QStringLiteral("New title")); },
         [](const Json& song) {
             EXPECT_EQ(song["title"], "New title");
             EXPECT_FALSE(song.contains("tab")) << "an untouched absent key stays absent";
             EXPECT_EQ(song["pageSetup"]["scoreSizeProportion"], 0.875);
             EXPECT_TRUE(song["pageSetup"]["headerAndFooter"].is_object());
             EXPECT_EQ(song["pageSetup"]["copyright"], "Copyright %COPYRIGHT%");
         }},
        {"File_PageSetup", "Page setup",
         [](ScoreInformationDialog* d) {
             EXPECT_EQ(child<QTabWidget>(d, "InformationTabs")->currentWidget()->objectName(),
                       QStringLiteral("PageSetupTab"));
             // Margin and proportion are edited together, and the check below still expects the
             // untouched mask in its object form.
             child<QSpinBox>(d, "Margin_left")->setValue(20);
             child<QSpinBox>(d, "ScoreProportion")->setValue(90);
         },
         [](const Json& song) {
             EXPECT_EQ(song["pageSetup"]["pageMargin"]["left"], 20);
             // The percentage is stored as a fraction: 90 becomes 0.9. This time 0.875 is
             // replaced, because the spin box was changed.
             EXPECT_EQ(song["pageSetup"]["scoreSizeProportion"], 0.9);
             EXPECT_TRUE(song["pageSetup"]["headerAndFooter"].is_object()) << "the mask was not touched";
         }},
        {"File_ScoreInformation", "Score information",
         [](ScoreInformationDialog* d) {
             // The notice is stored as an array with one string per line. The blank middle line
             // has to survive as an empty string, or the later lines would move up.
             child<QPlainTextEdit>(d, "Info_notice")->setPlainText(QStringLiteral("one\n\nthree"));
             // Clearing this box takes the lowest bit out of the mask: 511 - 1 = 510.
             child<QCheckBox>(d, "Show_title")->setChecked(false);
             // The stored template has one line. Filling in the second line joins the two with a
             // line break and leaves the placeholder in the first line as it was.
             child<QLineEdit>(d, "CopyrightSecondLine")->setText(QStringLiteral("All rights"));
         },
         [](const Json& song) {
             EXPECT_EQ(song["notice"], Json::array({"one", "", "three"}));
             EXPECT_EQ(song["pageSetup"]["headerAndFooter"], 510) << "a changed mask is a plain integer";
             EXPECT_EQ(song["pageSetup"]["copyright"], "Copyright %COPYRIGHT%\nAll rights");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        CommandWindow w;
        w.install(informationDocument());
        // A copy, not a reference: the session's document changes with the commit, and this one is
        // needed for the comparison after the undo.
        const Json before = w.window->session.score()->document;
        runDialog(w, c.id, [&c](ScoreInformationDialog* d) {
            c.edit(d);
            d->applyTo();
        });
        // Equality with a one-item list checks the number of commits and their text together. The
        // third case changes three fields and must still give one entry.
        EXPECT_EQ(callLog().filter(QStringLiteral("commitDocument(")),
                  QStringList{QStringLiteral("commitDocument(") + QLatin1String(c.undoText) + QLatin1Char(')')});
        c.check(w.window->session.score()->document["song"]);
        EXPECT_EQ(tavlo::test::songTracks(w.window->session.score()->document), tavlo::test::songTracks(before));
        // A single undo has to bring back the entire document, including the forms that the edit
        // replaced.
        w.window->session.undoStack().undo();
        EXPECT_EQ(w.window->session.score()->document, before);
    }
}

TEST(ScoreInformation, CancelAndInvalidMargins)
{
    CommandWindow w;
    w.install(informationDocument());
    // The page rectangles are copied before the preview, so that the layout after Cancel can be
    // compared with them.
    const std::vector<QRectF> pages = w.window->scorePage->pageRects();
    const std::string before = w.window->session.score()->document.dump();
    // A live preview of wider margins, then Cancel: the document's own
    // layout comes back and nothing is committed.
    runDialog(w, "File_PageSetup", [&w](ScoreInformationDialog* d) {
        // The previewed change is the page size, 297 by 210. The callback does not call applyTo(),
        // so runDialog ends this run by rejecting the dialog.
        child<QSpinBox>(d, "PageWidth")->setValue(297);
        child<QSpinBox>(d, "PageHeight")->setValue(210);
        // The wait keeps the event loop running, which gives the preview time to reach the score
        // page before it is checked.
        QTest::qWait(150);
        EXPECT_FALSE(w.window->scorePage->songOverrideRecord().is_null());
        EXPECT_EQ(w.window->scorePage->songOverrideRecord()["pageSetup"]["pageSize"]["x"], 297);
    });
    // A null override record means that the page draws from the document again. During the preview
    // it held the edited page setup, while the document itself stayed unchanged.
    EXPECT_TRUE(w.window->scorePage->songOverrideRecord().is_null());
    EXPECT_EQ(w.window->scorePage->pageRects(), pages);
    EXPECT_EQ(w.window->session.score()->document.dump(), before);
    EXPECT_TRUE(callLog().filter(QStringLiteral("commitDocument(")).isEmpty());

    // Margins that leave no room keep the dialog open on its Page Setup tab.
    runDialog(w, "File_ScoreInformation", [](ScoreInformationDialog* d) {
        child<QSpinBox>(d, "Margin_left")->setValue(100);
        child<QSpinBox>(d, "Margin_right")->setValue(95);
        d->applyTo();
        EXPECT_TRUE(d->isVisible());
        // A refused applyTo() leaves the result null, so the caller has nothing to commit. The
        // dialog is still open here and is rejected when the callback returns.
        EXPECT_EQ(d->result, Json());
        EXPECT_EQ(child<QTabWidget>(d, "InformationTabs")->currentWidget()->objectName(),
                  QStringLiteral("PageSetupTab"));
    });
    // The log is not cleared between the two runs, so this covers the cancelled preview and the
    // refused OK.
    EXPECT_TRUE(callLog().filter(QStringLiteral("commitDocument(")).isEmpty());
}

TEST(ScoreInformation, LyricsTrackChoices)
{
    // Qt needs the application object before the first widget is built. There is no command window
    // here to take care of that.
    application();
    Json document = informationDocument(3);
    document["song"]["lyrics"]["trackChoice"] = 9;
    // A plain text edit hands its text back with bare line feeds. Comparing that directly with the
    // stored text would look like an edit and drop the carriage return.
    document["song"]["lyrics"]["lines"][0]["lyrics"] = "a\r\nb";
    const Json factory = makeDocument()["song"];
    SettingsFixture settings;
    ScoreInformationDialog dialog(document["song"], factory, settings.path);
    auto* combo = child<QComboBox>(&dialog, "LyricsTrack");
    // Five entries: one ahead of the tracks, the three tracks, and an extra one for the stored
    // choice 9, which matches no track. Without the extra entry an untouched OK would lose that
    // choice.
    EXPECT_EQ(combo->count(), 5);
    EXPECT_EQ(combo->itemText(1), QStringLiteral("1 \u2014 Track 1"));
    EXPECT_EQ(combo->currentText(), QStringLiteral("Track 9 (unavailable)"));
    dialog.applyTo();
    EXPECT_EQ(dialog.result, dialog.songCopy) << "the stored carriage returns stay";
}

TEST(PageSetupEditor, FormatsOrientationAndMargins)
{
    application();
    SettingsFixture settings;
    const Json factory = makeDocument()["song"]["pageSetup"];
    Json setup = factory;
    // A4 turned on its side. The editor has to recognise the format in either orientation and
    // report the orientation separately.
    setup["pageSize"] = Json{{"x", 297}, {"y", 210}};
    setup["scoreSizeProportion"] = 0.875;
    PageSetupEditor editor(setup, settings.path, factory);
    std::vector<Json> reported;
    editor.pageSetupChanged = [&reported](const Json& record) { reported.push_back(record); };
    auto* format = child<QComboBox>(&editor, "PageFormat");
    auto* orientation = child<QComboBox>(&editor, "PageOrientation");
    EXPECT_EQ(format->currentText(), QStringLiteral("A4"));
    EXPECT_EQ(orientation->currentText(), QStringLiteral("Landscape"));
    EXPECT_EQ(child<QSpinBox>(&editor, "ScoreProportion")->value(), 88);
    // The spin box shows 88 for 87.5 percent, yet the record must still hold 0.875.
    EXPECT_EQ(editor.pageSetup(), setup) << "nothing touched, nothing rewritten";

    // Letter is 216 by 279 in whole millimetres. The editor stays in landscape, so the longer side
    // becomes the width.
    format->setCurrentText(QStringLiteral("Letter"));
    EXPECT_EQ(child<QSpinBox>(&editor, "PageWidth")->value(), 279);
    EXPECT_EQ(child<QSpinBox>(&editor, "PageHeight")->value(), 216);
    // Calling back() on an empty vector is undefined, so the test stops here if nothing was
    // reported.
    ASSERT_FALSE(reported.empty());
    EXPECT_EQ(reported.back()["pageSize"], (Json{{"x", 279}, {"y", 216}}));
    orientation->setCurrentText(QStringLiteral("Portrait"));
    EXPECT_EQ(child<QSpinBox>(&editor, "PageWidth")->value(), 216);

    // The width is set before the list is cleared, so its own report does not count below.
    child<QSpinBox>(&editor, "PageWidth")->setValue(210);
    reported.clear();
    // On a page 210 wide, a left margin of 100 and the right margin of 10 leave 100 for the score,
    // which is accepted. Raising the right margin to 95 leaves 15, which is refused, so the last
    // report still has 10 on the right.
    child<QSpinBox>(&editor, "Margin_left")->setValue(100);
    child<QSpinBox>(&editor, "Margin_right")->setValue(95);
    EXPECT_EQ(child<QLabel>(&editor, "PageSetupMessage")->text(),
              QStringLiteral("Margins leave too little room for the score."));
    EXPECT_FALSE(editor.checkPageMargins());
    ASSERT_EQ(reported.size(), 1u) << "only the valid left margin is reported";
    EXPECT_EQ(reported[0]["pageMargin"]["right"], 10);
}

// The three editors share one settings file and their order matters: the first needs it without
// defaults, the second saves them and the third reads them back.
TEST(PageSetupEditor, DefaultSetups)
{
    application();
    SettingsFixture settings;
    const Json factory = makeDocument()["song"]["pageSetup"];
    // The setup differs from the factory values in size, margins and proportion, so a field that
    // is not replaced shows up.
    Json setup = factory;
    setup["pageSize"] = Json{{"x", 148}, {"y", 210}};
    setup["pageMargin"] = Json{{"left", 5}, {"right", 6}, {"top", 7}, {"bottom", 8}};
    setup["scoreSizeProportion"] = 0.875;
    {
        PageSetupEditor editor(setup, settings.path, factory);
        // A fresh settings file has no default setup: the factory one comes back.
        child<QPushButton>(&editor, "ApplyDefaultSetup")->click();
        const Json applied = editor.pageSetup();
        EXPECT_EQ(applied["pageSize"]["x"], 210);
        EXPECT_EQ(applied["pageSize"]["y"], 297);
        for (const auto& [key, value] : {std::pair{"left", 10}, {"right", 10}, {"top", 15}, {"bottom", 10}})
            EXPECT_EQ(applied["pageMargin"][key], value) << key;
        EXPECT_EQ(applied["scoreSizeProportion"], 1.0);
        EXPECT_EQ(child<QComboBox>(&editor, "PageFormat")->currentText(), QStringLiteral("A4"));
    }
    {
        PageSetupEditor editor(setup, settings.path, factory);
        child<QPushButton>(&editor, "SaveDefaultSetup")->click();
        const QSettings stored(settings.path, QSettings::IniFormat);
        EXPECT_EQ(stored.value(QStringLiteral("PageSetupDefaults/Width")).toInt(), 148);
        EXPECT_EQ(stored.value(QStringLiteral("PageSetupDefaults/left")).toInt(), 5);
    }
    // This editor starts from the factory setup, 210 wide. A width of 148 can therefore only come
    // from the defaults saved by the editor before it.
    PageSetupEditor editor(factory, settings.path, factory);
    child<QPushButton>(&editor, "ApplyDefaultSetup")->click();
    EXPECT_EQ(editor.pageSetup()["pageSize"]["x"], 148);
    EXPECT_EQ(editor.pageSetup()["pageSize"]["y"], 210);
    EXPECT_EQ(editor.pageSetup()["pageMargin"]["bottom"], 8);
}
