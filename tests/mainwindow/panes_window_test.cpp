// The instrument panes on the main window: the toolbars and their settings,
// entry through the panes, what they show, and the drum pattern library with
// its watcher, editor launcher, paste and reset.

#include "windowtest.h"

#include "edit_documents.h"
#include "gp/gp.h"
#include "mainwindow/mainwindow.h"
#include "model/reader.h"
#include "panes/drumpatterns.h"
#include "panes/fretboard.h"
#include "panes/instrumenttoolbar.h"
#include "panes/percussionpads.h"
#include "panes/pianokeyboard.h"
#include "pianoroll/pianorollview.h"
#include "shell/assets.h"
#include "theory/scales.h"
#include "view/scorepage.h"
#include "model/access.h"
#include "document_paths.h"

#include <QAction>
#include <QApplication>
#include <QFileSystemWatcher>
#include <QMenu>
#include <QMouseEvent>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>
#include <QStackedWidget>
#include <QStyle>
#include <QTest>
#include <QToolButton>

#include <memory>

using tavlo::Json;
using namespace tavlo::test;

namespace {

// Compared character for character with the message text, which adds a newline and the native path
// of the library, so a change of wording in the program has to be made here too.
const char* ruleText = "Drum Patterns.gp5 must contain exactly one drum track with at least one bar. "
                       "Keep other tracks in a separate score.";

// Bundles a settings file with a main window built on it. The tests reach into the window's
// members directly, and this type adds the steps they share: opening a document, placing the
// cursor, and reading back beats, undo texts and stored settings.
struct PaneWindow {
    // The ini text is what the settings file holds before the window starts. The empty default
    // stands for a first start with no stored values.
    explicit PaneWindow(const QByteArray& ini = QByteArray())
        : settings(ini)
    {
        // Has to come before the window is made, because Qt cannot construct a widget without an
        // application object.
        application();
        window = std::make_unique<MainWindow>(settings.path);
    }
    // Takes the document by value, so a caller that passes a named Json keeps its own copy. Later
    // changes to that copy do not reach the open score; tests that alter the open score go through
    // the session's document instead.
    void open(Json document)
    {
        window->installScore(std::make_shared<tavlo::Score>(tavlo::Reader::fromDocument(std::move(document))), true, 0);
    }
    // Bar and beat count from 0, strings from 1. The current cursor is copied, three fields are
    // replaced and the copy is set, so track and voice stay as they were.
    void cursor(int bar, int beat, int string)
    {
        ScorePage* page = window->scorePage;
        { tavlo::Cursor moved = page->editCursor(); moved.bar = bar; moved.beat = beat; moved.string = string; page->setCursor(moved); }
        // Overwrites the cached tick after the move. -1 matches no position in the score, so a
        // following refresh cannot take the tick of the previous place for the new one.
        page->testProbes().cachedCursorTick() = -1;
    }
    // Gives the text of the command at the top of the stack, index count - 1, or a null string
    // when the stack is empty. It goes by count and not by the current index, so a command that
    // was undone but not yet dropped would still be named.
    QString lastUndo() const
    {
        const int n = window->session.undoStack().count();
        return n ? window->session.undoStack().command(n - 1)->text() : QString();
    }
    // Returns a reference into the live score, for voice 0 of the zero-based bar. The tests fetch
    // it anew for each check, because an edit may replace the beats and open() installs another
    // score, after which an old reference could dangle.
    Json& beats(int bar, int track = 0)
    {
        return tavlo::measureRecord(window->session.score()->document, track, bar)["voices"][0]["beats"];
    }
    // The library lies beside the settings file, so each fixture has its own. The path is
    // absolute, which matters where it is compared with the watcher's file list and with the
    // launcher's argument.
    QString libraryPath() const { return QFileInfo(settings.path).absoluteDir().filePath("Drum Patterns.gp5"); }
    // Opens the ini file anew for each query. QSettings objects on the same file within one
    // process see each other's changes at once, so a value the window has just written is visible
    // here. The object cannot be copied; returning it this way relies on the guaranteed elision of
    // C++17.
    QSettings stored() const { return QSettings(settings.path, QSettings::IniFormat); }

    // Declared before the window so that it is destroyed after it: the window works with this path
    // until its own destructor has finished.
    SettingsFixture settings;
    std::unique_ptr<MainWindow> window;
};

// The position is in the widget's own coordinates and is rounded to whole pixels, so callers aim
// at the middle of a key or fret and not at an edge.
void click(QWidget* widget, QPointF at)
{
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at.toPoint());
}

// Aims halfway between the wire before the fret and the fret's own wire, at the height of the
// string. For fret 3 that is the mean of fretX(2) and fretX(3). An open string would ask for
// fretX(-1), so pass frets from 1 up.
QPointF fretPoint(const Fretboard& board, int string, int fret)
{
    return {(board.fretX(fret - 1) + board.fretX(fret)) / 2, board.stringY(string)};
}

// E2 then A2 quarters, two quarter rests, in each of `bars` bars.
Json scaleDocument(int bars = 2, int tracks = 1)
{
    // With standard tuning the sounding beats are MIDI 40, 45 and 67 (string 1, fret 3: 64 + 3),
    // and the third beat holds no note. The first bar starts at tick 960, so its beats lie at 960,
    // 1920, 2880 and 3840, and the second bar begins at 4800. The display tests depend on these
    // numbers.
    Json document = documentWith(bars, tracks);
    for (int t = 0; t < tracks; ++t)
        for (int b = 0; b < bars; ++b)
            beatsOf(document, t, b) = Json::array({beat(duration(4), 1, {note(6, 0)}), beat(duration(4), 1, {note(5, 0)}),
                                                   beat(duration(4), 2), beat(duration(4), 1, {note(1, 3)})});
    // Must follow the beat changes, because the display tests look beats up by tick and the
    // timeline has to match the new contents.
    tavlo::editing::rebuildTimeline(document);
    return document;
}

// Builds a percussion track whose bars have no beats yet, which lets a test tell a filled bar from
// an untouched one.
Json drumDocument(int bars, int strings = 6)
{
    Json document = documentWith(bars);
    Json& track = tavlo::trackRecord(document, 0);
    track["isPercussionTrack"] = true;
    Json& s = track["strings"];
    // Keeps the first entries and drops the rest: with 4, the records of strings 5 and 6 go, and
    // with 6 nothing is erased. The count must not exceed the number of strings present, or the
    // range would start past the end.
    s.erase(s.begin() + strings, s.end());
    tavlo::editing::rebuildTimeline(document);
    return document;
}

// A library of `names.size()` one-bar patterns; pattern i holds a whole note
// on string `string` with drum note 36 + i.
QByteArray libraryBytes(const QStringList& names, int string = 6)
{
    // One bar is one pattern, so the number of names fixes the length of the score.
    Json document = documentWith(int(names.size()));
    tavlo::trackRecord(document, 0)["isPercussionTrack"] = true;
    for (int i = 0; i < int(names.size()); ++i) {
        // The rising drum number lets a test tell which pattern was pasted: index 2 leaves note 38
        // in the bar.
        beatsOf(document, 0, i) = Json::array({beat(duration(1), 1, {note(string, 36 + i)})});
        // The pattern's name travels as the title of the bar's marker. A marker is written for an
        // empty name too, so the reading side meets blank titles as well as real ones.
        Json marker = tavlo::gp::defaultObject("Marker");
        marker["title"] = names[i].toStdString();
        document["song"]["measureHeaders"][size_t(i)]["marker"] = std::move(marker);
    }
    tavlo::editing::rebuildTimeline(document);
    return tavlo::gp::encode(document);
}

// QSaveFile writes to a temporary file and puts it in place on commit, so a reader sees the old
// library or the new one, not half of it. The replacement also makes a file watcher lose the path,
// which the activation test relies on. The function returns void because ASSERT_TRUE requires it.
void saveBytes(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    ASSERT_TRUE(file.commit());
}

// A file that cannot be opened gives the same empty result as an empty file, so whether it exists
// has to be checked separately.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Finds the button by its object name. An unknown name gives null, and callers use the result
// unchecked, so a renamed button crashes the test instead of failing an expectation.
QToolButton* button(QToolBar* toolbar, const char* name)
{
    return toolbar->findChild<QToolButton*>(QString::fromLatin1(name));
}

}  // namespace

TEST(PaneToolbars, FirstStartBuildsHiddenToolbarsWithTheirWidgetsAndDefaults)
{
    PaneWindow w;
    MainWindow& window = *w.window;
    EXPECT_EQ(window.instrumentPanes.displayMode(), 4);
    EXPECT_EQ(window.instrumentPanes.scaleRoot(), 0);
    EXPECT_EQ(window.instrumentPanes.scaleType(), 0);
    // The button's text carries a single ampersand, while the menu entries below spell it doubled,
    // because a menu would read a single one as a mnemonic mark.
    EXPECT_EQ(button(window.instrumentPanes.keyboardToolbar, "KeyboardDisplayMode")->text(), QStringLiteral("Beat & Next"));
    EXPECT_EQ(button(window.instrumentPanes.fretboardToolbar, "FretboardDisplayMode")->text(), QStringLiteral("Beat & Next"));
    auto* checked = window.instrumentPanes.keyboardToolbar->findChild<QAction*>(QStringLiteral("KeyboardDisplayMode_4"));
    ASSERT_NE(checked, nullptr);
    EXPECT_TRUE(checked->isChecked());
    // The fretboard's entries carry their mode number as data, so this checks both that mode 4 is
    // ticked and that no other entry is.
    for (QAction* action : button(window.instrumentPanes.fretboardToolbar, "FretboardDisplayMode")->menu()->actions())
        EXPECT_EQ(action->isChecked(), action->data().toInt() == 4);
    EXPECT_EQ(window.instrumentPanes.keyboardToolbar->findChild<QAction*>(QStringLiteral("KeyboardDisplayMode_2"))->text(),
              QStringLiteral("Beat && Bar"));
    // The casts give the braced list one element type, without which the loop would not compile
    // for pointers to different toolbar classes.
    for (QToolBar* toolbar : {static_cast<QToolBar*>(window.instrumentPanes.keyboardToolbar), static_cast<QToolBar*>(window.instrumentPanes.fretboardToolbar),
                              static_cast<QToolBar*>(window.instrumentPanes.percussionToolbar)}) {
        // isHidden() asks about the toolbar itself. The main window has not been shown in this
        // test, so isVisible() would be false whatever the toolbar's own state.
        EXPECT_TRUE(toolbar->isHidden());
        EXPECT_EQ(toolbar->allowedAreas(), Qt::TopToolBarArea | Qt::BottomToolBarArea);
    }
    EXPECT_EQ(window.instrumentPanes.keyboardToolbar->objectName(), QStringLiteral("Toolbar_Keyboard"));
    EXPECT_EQ(window.instrumentPanes.fretboardToolbar->objectName(), QStringLiteral("Toolbar_Fretboard"));
    EXPECT_EQ(window.instrumentPanes.percussionToolbar->objectName(), QStringLiteral("Toolbar_Percussion"));
    EXPECT_EQ(window.instrumentPanes.pianoKeyboard->size(), QSize(680, 64));
    EXPECT_EQ(window.instrumentPanes.fretboard->size(), QSize(720, 96));
    // Each toolbar is 6 pixels taller than its pane: 64 + 6 = 70 here, 96 + 6 = 102 for the
    // fretboard, and the same margin for the pads.
    EXPECT_EQ(window.instrumentPanes.keyboardToolbar->height(), 70);
    EXPECT_EQ(window.instrumentPanes.fretboardToolbar->height(), 102);
    EXPECT_EQ(window.instrumentPanes.percussionToolbar->height(), window.instrumentPanes.percussionPads->height() + 6);
    // The ini was empty, so these keys can be there only because the start itself wrote them.
    EXPECT_TRUE(w.stored().value("Keyboard/TopAnchor").toBool());
    EXPECT_TRUE(w.stored().value("Fretboard/TopAnchor").toBool());
    // Action names count the pads from 1 to 16, while the pads array used in other tests counts
    // from 0.
    for (int i = 1; i <= 16; ++i) {
        QAction* pad = window.actionRegistry.action(QStringLiteral("DrumMachine_Pad%1").arg(i));
        ASSERT_NE(pad, nullptr) << i;
        EXPECT_EQ(pad->text(), QStringLiteral("Drum Machine - Pad %1").arg(i));
        EXPECT_TRUE(pad->shortcut().isEmpty());
    }
}

TEST(PaneToolbars, StoredSettingsAreClampedAndTheLegacyScaleIsMapped)
{
    // The scale is looked up by name, so the test survives a reordering of the library. If the
    // name is gone the index stays -1 and the assertion after the loop stops the test.
    int naturalMinor = -1;
    const auto& library = tavlo::scales::library();
    for (size_t i = 0; i < library.size(); ++i)
        if (library[i].name == QLatin1String("Natural Minor"))
            naturalMinor = int(i);
    ASSERT_GE(naturalMinor, 0);
    // Three stored values need correcting: mode 3 becomes 4, root 40 is cut to 11, the highest of
    // the twelve pitch classes, and scale type 1, stored without a library version, is mapped to
    // Natural Minor. The shortcut is taken as it stands.
    PaneWindow w("[Keyboard]\nMode=3\nScaleType=1\nScaleRoot=40\n[Shortcuts]\nDrumMachine_Pad3=Ctrl+3\n");
    MainWindow& window = *w.window;
    EXPECT_EQ(window.instrumentPanes.displayMode(), 4);
    EXPECT_EQ(button(window.instrumentPanes.keyboardToolbar, "KeyboardDisplayMode")->text(), QStringLiteral("Beat & Next"));
    EXPECT_EQ(window.instrumentPanes.scaleType(), naturalMinor);
    EXPECT_EQ(window.instrumentPanes.scaleRoot(), 11);
    EXPECT_EQ(window.actionRegistry.action("DrumMachine_Pad3")->shortcut(), QKeySequence(QStringLiteral("Ctrl+3")));
    // Loading maps the scale in memory and leaves the file alone; the version key appears with the
    // next save.
    EXPECT_FALSE(w.stored().contains("Keyboard/ScaleLibraryVersion"));

    // Changing the mode stores the scale as well. The mapped index and the version key have to be
    // written together: an index without the key would be mapped a second time at the next start.
    window.instrumentPanes.setKeyboardDisplayMode(1, QStringLiteral("Beat"));
    EXPECT_EQ(w.stored().value("Keyboard/Mode").toInt(), 1);
    EXPECT_EQ(w.stored().value("Keyboard/ScaleType").toInt(), naturalMinor);
    EXPECT_EQ(w.stored().value("Keyboard/ScaleLibraryVersion").toInt(), 1);

    // With the version key the stored index is the library's own.
    PaneWindow again("[Keyboard]\nScaleType=1\nScaleLibraryVersion=1\nMode=9\n");
    EXPECT_EQ(again.window->instrumentPanes.scaleType(), 1);
    // Mode 9 falls back to the default 4; it is not cut to the nearest mode, which would give at
    // least 5.
    EXPECT_EQ(again.window->instrumentPanes.displayMode(), 4);
}

TEST(PaneToolbars, TheFretboardMenuDrivesTheKeyboardButtonAndRefitsIt)
{
    PaneWindow w;
    MainWindow& window = *w.window;
    // Taken before the label changes, so that the last width check can show that the toolbar
    // really was refitted.
    const int before = window.instrumentPanes.keyboardToolbar->width();
    QToolButton* fretMode = button(window.instrumentPanes.fretboardToolbar, "FretboardDisplayMode");
    QAction* beatAndBar = nullptr;
    for (QAction* action : fretMode->menu()->actions())
        if (action->data().toInt() == 2)
            beatAndBar = action;
    ASSERT_NE(beatAndBar, nullptr);
    EXPECT_EQ(beatAndBar->text(), QStringLiteral("Beat && Bar"));
    // Triggered from the fretboard's menu on purpose: the keyboard's button, its menu ticks and
    // its toolbar width must follow a choice made on the other pane.
    beatAndBar->trigger();
    EXPECT_EQ(window.instrumentPanes.displayMode(), 2);
    QToolButton* keyMode = button(window.instrumentPanes.keyboardToolbar, "KeyboardDisplayMode");
    EXPECT_EQ(keyMode->text(), QStringLiteral("Beat & Bar"));
    EXPECT_EQ(fretMode->text(), QStringLiteral("Beat & Bar"));
    for (QAction* action : keyMode->menu()->actions())
        EXPECT_EQ(action->isChecked(), action->objectName() == QLatin1String("KeyboardDisplayMode_2"));
    // Rebuilds the width from its parts: the keyboard, the wider of the two padded labels, the
    // style's handle and fixed gaps. If the mode text measured 60 and "Scales" 40, the label
    // column would be max(60 + 22, 40 + 10) = 82. Measuring with the widget's own font and style
    // keeps the test independent of the platform's look.
    const int expected = window.instrumentPanes.pianoKeyboard->width()
                         + std::max(keyMode->fontMetrics().horizontalAdvance(QStringLiteral("Beat & Bar")) + 22,
                                    keyMode->fontMetrics().horizontalAdvance(QStringLiteral("Scales")) + 10)
                         + 3 + window.instrumentPanes.keyboardToolbar->style()->pixelMetric(QStyle::PM_ToolBarHandleExtent, nullptr,
                                                                            window.instrumentPanes.keyboardToolbar)
                         + 12;
    EXPECT_EQ(window.instrumentPanes.keyboardToolbar->width(), expected);
    EXPECT_NE(window.instrumentPanes.keyboardToolbar->width(), before);

    // The scale entry switches both panes to mode 5.
    window.setKeyboardScale(2, 0);
    EXPECT_EQ(keyMode->text(), QStringLiteral("Beat & Scale"));
    EXPECT_TRUE(window.instrumentPanes.keyboardToolbar->findChild<QAction*>(QStringLiteral("KeyboardDisplayMode_5"))->isChecked());
    // The mode was 2 a moment ago, so a stored 5 shows that choosing a scale saves the changed
    // mode along with the root.
    EXPECT_EQ(w.stored().value("Keyboard/Mode").toInt(), 5);
    EXPECT_EQ(w.stored().value("Keyboard/ScaleRoot").toInt(), 2);
}

TEST(PaneToolbars, ModeLabelsWithAnAmpersandTakeNoAltShortcut)
{
    // "Beat & Next" as a button text would make Alt+Space a mnemonic of both
    // mode buttons; pressed, it moved the keyboard focus off the score.
    PaneWindow w;
    MainWindow& window = *w.window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.instrumentPanes.keyboardToolbar->show();
    window.instrumentPanes.fretboardToolbar->show();
    w.open(scaleDocument());
    QToolButton* keyMode = button(window.instrumentPanes.keyboardToolbar, "KeyboardDisplayMode");
    QToolButton* fretMode = button(window.instrumentPanes.fretboardToolbar, "FretboardDisplayMode");
    // Qt derives a button's shortcut from an ampersand each time its text is set, so one check at
    // the start would not do. This is called after each route that can change the label, and the
    // step name tells which of them failed.
    auto noMnemonics = [&](const char* step) {
        EXPECT_TRUE(keyMode->shortcut().isEmpty()) << step << ": " << keyMode->shortcut().toString().toStdString();
        EXPECT_TRUE(fretMode->shortcut().isEmpty()) << step << ": " << fretMode->shortcut().toString().toStdString();
    };
    noMnemonics("start");
    for (QAction* action : fretMode->menu()->actions())
        if (action->data().toInt() == 2)
            action->trigger();
    EXPECT_EQ(keyMode->text(), QStringLiteral("Beat & Bar"));
    noMnemonics("fretboard menu");
    // Now from the keyboard's menu, so that both directions of the label update are covered.
    window.instrumentPanes.keyboardToolbar->findChild<QAction*>(QStringLiteral("KeyboardDisplayMode_4"))->trigger();
    EXPECT_EQ(fretMode->text(), QStringLiteral("Beat & Next"));
    noMnemonics("keyboard menu");
    window.setKeyboardScale(0, 0);
    noMnemonics("scale");

    // The score gets the focus first; otherwise a mode button might hold it already and the checks
    // after the key press would prove nothing.
    window.activateWindow();
    window.scorePage->setFocus();
    QTest::keyClick(&window, Qt::Key_Space, Qt::AltModifier);
    // Compares against the two buttons and does not demand that the score has the focus, so the
    // result does not depend on whether the platform granted the activation.
    EXPECT_NE(QApplication::focusWidget(), keyMode);
    EXPECT_NE(QApplication::focusWidget(), fretMode);
}

TEST(PaneToolbars, VisibilityFollowsTheViewActionsAndIsStoredOnlyWhenTracked)
{
    PaneWindow w;
    MainWindow& window = *w.window;
    // Hidden window: nothing is written.
    window.instrumentPanes.keyboardToolbar->show();
    window.instrumentPanes.keyboardToolbar->hide();
    EXPECT_FALSE(w.stored().contains("Keyboard/Visible"));

    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The same call as before, now in a visible window: here it must tick the view action and be
    // stored.
    window.instrumentPanes.keyboardToolbar->show();
    EXPECT_TRUE(window.actionRegistry.action("View_Keyboard")->isChecked());
    EXPECT_TRUE(w.stored().value("Keyboard/Visible").toBool());
    window.instrumentPanes.keyboardToolbar->close();
    EXPECT_FALSE(window.actionRegistry.action("View_Keyboard")->isChecked());
    // The default of true makes a missing key fail as well, so this proves that false was written.
    EXPECT_FALSE(w.stored().value("Keyboard/Visible", true).toBool());

    window.instrumentPanes.percussionToolbar->show();
    EXPECT_TRUE(window.actionRegistry.action("View_DrumMachine")->isChecked());
    EXPECT_TRUE(w.stored().value("Percussion/Visible").toBool());

    window.instrumentPanes.setVisibilityTracked(false);  // as before the panes were restored
    window.instrumentPanes.fretboardToolbar->show();
    // Tracking governs what is stored, not the action: the tick follows the toolbar although no
    // key is written.
    EXPECT_TRUE(window.actionRegistry.action("View_Fretboard")->isChecked());
    EXPECT_FALSE(w.stored().contains("Fretboard/Visible"));
}

TEST(PaneEntry, KeyboardFretboardAndPadClicksEnterAndRemoveNotes)
{
    PaneWindow w;
    MainWindow& window = *w.window;
    // String 5 already sounds B2, so A2 goes to the next free string with the lowest fret.
    Json document = documentWith(2);
    // Fret 2 on string 5 is 45 + 2 = 47, so the string whose open note is A2 is taken when key 45
    // is clicked.
    beatsOf(document, 0, 0) = Json::array({beat(duration(4), 1, {note(5, 2)})});
    tavlo::editing::rebuildTimeline(document);
    w.open(document);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.instrumentPanes.keyboardToolbar->show();
    window.instrumentPanes.fretboardToolbar->show();
    w.cursor(0, 0, 6);

    const int steps = window.session.undoStack().count();
    // Key 45 has to land on string 6 at fret 5 (40 + 5), because a string holds one note per beat
    // and string 5 keeps its B2.
    click(window.instrumentPanes.pianoKeyboard, window.instrumentPanes.pianoKeyboard->keyRect(45).center());
    ASSERT_EQ(window.session.undoStack().count(), steps + 1);
    ASSERT_EQ(w.beats(0)[0]["notes"].size(), 2u);
    EXPECT_EQ(w.beats(0)[0]["notes"][1]["string"], 6);
    EXPECT_EQ(w.beats(0)[0]["notes"][1]["value"], 5);
    EXPECT_EQ(window.instrumentPanes.pianoKeyboard->beatNotes, (std::set<int>{45, 47}));  // the panes show the new beat
    // The cursor is put back before the next click, so the test does not depend on where entering
    // a note leaves it.
    w.cursor(0, 0, 6);
    // A second click on a key that already sounds removes its note, under an undo text of its own.
    click(window.instrumentPanes.pianoKeyboard, window.instrumentPanes.pianoKeyboard->keyRect(45).center());
    EXPECT_EQ(w.lastUndo(), QStringLiteral("Delete piano note"));
    ASSERT_EQ(w.beats(0)[0]["notes"].size(), 1u);
    // No cursor call in between: deleting has to leave the cursor on the same beat, or this click
    // would miss the remaining B2.
    click(window.instrumentPanes.pianoKeyboard, window.instrumentPanes.pianoKeyboard->keyRect(47).center());
    EXPECT_TRUE(w.beats(0)[0]["notes"].empty());

    w.cursor(0, 0, 6);
    click(window.instrumentPanes.fretboard, fretPoint(*window.instrumentPanes.fretboard, 1, 3));
    EXPECT_EQ(w.lastUndo(), QStringLiteral("Enter fret"));
    ASSERT_EQ(w.beats(0)[0]["notes"].size(), 1u);
    EXPECT_EQ(w.beats(0)[0]["notes"][0]["string"], 1);
    EXPECT_EQ(w.beats(0)[0]["notes"][0]["value"], 3);
    // A position is string first, then fret.
    EXPECT_EQ(window.instrumentPanes.fretboard->beatMarks, (std::set<Fretboard::Position>{{1, 3}}));
    // Puts the cursor on string 1, where the note lies. The fretboard's deletion has a different
    // undo text from the piano's.
    w.cursor(0, 0, 1);
    click(window.instrumentPanes.fretboard, fretPoint(*window.instrumentPanes.fretboard, 1, 3));
    EXPECT_EQ(w.lastUndo(), QStringLiteral("Delete note"));
    EXPECT_TRUE(w.beats(0)[0]["notes"].empty());

    // While loading, no pane edits.
    const int before = window.session.undoStack().count();
    // Loading is switched on by hand around two clicks that had worked above, so an unchanged undo
    // count can only come from the loading state.
    window.session.setLoading(true);
    click(window.instrumentPanes.pianoKeyboard, window.instrumentPanes.pianoKeyboard->keyRect(45).center());
    click(window.instrumentPanes.fretboard, fretPoint(*window.instrumentPanes.fretboard, 1, 3));
    window.session.setLoading(false);
    EXPECT_EQ(window.session.undoStack().count(), before);
}

TEST(PaneEntry, PadsEnterDrumNotesOnTheirStringAndShortcutsWaitForPlayback)
{
    PaneWindow w;
    MainWindow& window = *w.window;
    w.open(drumDocument(2));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.instrumentPanes.percussionToolbar->show();
    w.cursor(0, 0, 1);
    // The cursor is on string 1, yet the note must go to string 5: the pad decides the string and
    // not the cursor.
    window.instrumentPanes.percussionPads->pads[9]->click();  // Acoustic Snare, string 5
    ASSERT_EQ(w.beats(0)[0]["notes"].size(), 1u);
    EXPECT_EQ(w.beats(0)[0]["notes"][0]["string"], 5);
    EXPECT_EQ(w.beats(0)[0]["notes"][0]["value"], 38);
    EXPECT_TRUE(window.instrumentPanes.percussionPads->pads[9]->lit);
    // The same pad again takes its note out and goes dark, so the light follows the contents of
    // the beat.
    window.instrumentPanes.percussionPads->pads[9]->click();
    EXPECT_EQ(w.lastUndo(), QStringLiteral("Delete drum notes"));
    EXPECT_TRUE(w.beats(0)[0]["notes"].empty());
    EXPECT_FALSE(window.instrumentPanes.percussionPads->pads[9]->lit);

    const int before = window.session.undoStack().count();
    // The same action is triggered twice, during playback and after it. The second trigger must
    // add a step, which shows that the first was held back by playback and not by a dead action.
    window.transport.setPlaying(true);
    window.actionRegistry.action("DrumMachine_Pad9")->trigger();
    window.transport.setPlaying(false);
    EXPECT_EQ(window.session.undoStack().count(), before);
    window.actionRegistry.action("DrumMachine_Pad9")->trigger();
    EXPECT_EQ(window.session.undoStack().count(), before + 1);

    // On a guitar track the pads enter nothing.
    w.open(documentWith(1));
    // Counted after the new score is open, so that whatever opening does to the undo stack stays
    // out of the comparison.
    const int guitarSteps = window.session.undoStack().count();
    window.instrumentPanes.percussionPads->pads[9]->click();
    EXPECT_EQ(window.session.undoStack().count(), guitarSteps);
}

TEST(PaneDisplay, CursorPlayheadSoloAndPercussionCases)
{
    PaneWindow w;
    MainWindow& window = *w.window;
    Json document = scaleDocument(2, 2);
    w.open(document);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.instrumentPanes.keyboardToolbar->show();
    window.instrumentPanes.fretboardToolbar->show();
    w.cursor(0, 0, 6);
    // With false as the second argument the notes come from the cursor. In mode 4 the first beat
    // gives 40, and the next beat, 45, is the context.
    window.refreshInstrumentViews(0, false);
    EXPECT_EQ(window.instrumentPanes.pianoKeyboard->beatNotes, std::set<int>{40});
    EXPECT_EQ(window.instrumentPanes.pianoKeyboard->contextNotes, std::set<int>{45});
    EXPECT_TRUE(window.instrumentPanes.pianoKeyboard->playableValid);
    // The ordered set runs from the open low string, 40, to fret 24 on the high one, 64 + 24 = 88.
    EXPECT_EQ(*window.instrumentPanes.pianoKeyboard->playableNotes.begin(), 40);
    EXPECT_EQ(*window.instrumentPanes.pianoKeyboard->playableNotes.rbegin(), 88);

    // Playing: the beat at 3840 (960 ticks) keeps the window until 4800.
    window.transport.setPlaying(true);
    // Read just before the first playing refresh, so the checks below count the computations from
    // here on.
    const int computed = window.services.instrumentViewComputations;
    window.refreshInstrumentViews(4000, true);
    EXPECT_EQ(window.services.instrumentViewComputations, computed + 1);
    EXPECT_EQ(window.instrumentPanes.pianoKeyboard->beatNotes, std::set<int>{67});
    // These ticks lie in the same beat, from 3840 up to but not including 4800, so the shown
    // result is reused. 4799 is the last tick that may be served this way.
    for (long tick : {4000L, 4400L, 4799L})
        window.refreshInstrumentViews(tick, true);
    EXPECT_EQ(window.services.instrumentViewComputations, computed + 1);
    // 4800 is the first tick of the next bar and no longer belongs to the kept beat, so a new
    // computation is due.
    window.refreshInstrumentViews(4800, true);
    EXPECT_EQ(window.services.instrumentViewComputations, computed + 2);
    window.refreshInstrumentViews(4800, false);  // without a tick: always computes
    EXPECT_EQ(window.services.instrumentViewComputations, computed + 3);

    // Another track on solo: no beat marks, the context stays.
    tavlo::trackRecord(window.session.score()->document, 1)["isSolo"] = true;
    // Tick 960 lies in another beat than the one shown, so the refresh computes again with the new
    // solo flag. The next beat is the open string 5, hence context 45 and position {5, 0}.
    window.refreshInstrumentViews(960, true);
    EXPECT_TRUE(window.instrumentPanes.pianoKeyboard->beatNotes.empty());
    EXPECT_EQ(window.instrumentPanes.pianoKeyboard->contextNotes, std::set<int>{45});
    EXPECT_TRUE(window.instrumentPanes.fretboard->beatMarks.empty());
    EXPECT_EQ(window.instrumentPanes.fretboard->contextMarks, (std::set<Fretboard::Position>{{5, 0}}));
    tavlo::trackRecord(window.session.score()->document, 1)["isSolo"] = false;
    tavlo::trackRecord(window.session.score()->document, 0)["isMute"] = true;
    // Moves on to the beat at 1920 so that the mute flag meets a fresh computation and not the
    // window kept for 960.
    window.refreshInstrumentViews(1920, true);
    EXPECT_TRUE(window.instrumentPanes.pianoKeyboard->beatNotes.empty());
    window.transport.setPlaying(false);

    // A percussion track: everything playable, drum notes as dots, no fretboard marks.
    Json drums = drumDocument(1);
    // On a percussion track the note's value is the drum number itself, so 38 and 36 appear
    // unchanged in the keyboard's set, with no tuning added.
    beatsOf(drums, 0, 0) = Json::array({beat(duration(1), 1, {note(5, 38), note(6, 36)})});
    tavlo::editing::rebuildTimeline(drums);
    w.open(drums);
    window.instrumentPanes.percussionToolbar->show();
    w.cursor(0, 0, 1);
    window.refreshInstrumentViews(0, false);
    // 128 is the whole MIDI range, 0 to 127, since a drum track has no tuning that would limit it.
    EXPECT_EQ(window.instrumentPanes.pianoKeyboard->playableNotes.size(), 128u);
    EXPECT_EQ(window.instrumentPanes.pianoKeyboard->beatNotes, (std::set<int>{36, 38}));
    EXPECT_TRUE(window.instrumentPanes.fretboard->track.isPercussion);
    EXPECT_EQ(window.instrumentPanes.fretboard->fretCount, 24);
    EXPECT_TRUE(window.instrumentPanes.fretboard->beatMarks.empty());
    EXPECT_TRUE(window.instrumentPanes.percussionPads->pads[8]->lit);   // Bass Drum 1
    EXPECT_TRUE(window.instrumentPanes.percussionPads->pads[9]->lit);   // Acoustic Snare
    EXPECT_FALSE(window.instrumentPanes.percussionPads->pads[0]->lit);
    EXPECT_TRUE(window.instrumentPanes.percussionPads->percussionTrack);

    // Seven strings make the fretboard and its toolbar taller.
    Json seven = documentWith(1);
    // Copies the record of the sixth string and turns it into a seventh tuned to 35, five
    // semitones below the low E at 40. The sixth itself is not changed.
    Json string = tavlo::trackRecord(seven, 0)["strings"][5];
    string["number"] = 7;
    string["value"] = 35;
    tavlo::trackRecord(seven, 0)["strings"].push_back(string);
    w.open(seven);
    window.refreshInstrumentViews(0, false);
    // The seventh string adds 12 pixels, 96 to 108, and the toolbar keeps its margin of 6: 108 + 6
    // = 114.
    EXPECT_EQ(window.instrumentPanes.fretboard->height(), 108);
    EXPECT_EQ(window.instrumentPanes.fretboardToolbar->height(), 114);
}

// A click in the score while playing jumps the playhead: the panes forget
// the notes they showed; a drag selection keeps them.
TEST(PaneDisplay, AScoreClickWhilePlayingForgetsTheShownNotes)
{
    PaneWindow w;
    MainWindow& window = *w.window;
    w.open(scaleDocument(2, 2));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.instrumentPanes.keyboardToolbar->show();
    window.instrumentPanes.fretboardToolbar->show();
    w.cursor(0, 0, 6);
    window.transport.setPlaying(true);
    window.refreshInstrumentViews(4000, true);
    ASSERT_EQ(window.instrumentPanes.pianoKeyboard->beatNotes, std::set<int>{67});
    ASSERT_FALSE(window.instrumentPanes.fretboard->beatMarks.empty());
    // Tick 4400 falls in the beat shown for 4000, so the panes count as up to date before the
    // click. Without this the forgetting below could not be told from an old view.
    ASSERT_TRUE(window.instrumentPanes.viewCurrent(0, 4400));
    // Hidden panes are not filled again by the refresh that follows the click.
    window.instrumentPanes.keyboardToolbar->hide();
    window.instrumentPanes.fretboardToolbar->hide();

    // The drag case runs first, because the plain click empties the sets and would leave nothing
    // for a drag to keep.
    window.scorePage->testProbes().dragSelecting() = true;
    window.onScoreCursorMoved();
    EXPECT_EQ(window.instrumentPanes.pianoKeyboard->beatNotes, std::set<int>{67});
    EXPECT_FALSE(window.instrumentPanes.fretboard->beatMarks.empty());

    window.scorePage->testProbes().dragSelecting() = false;
    // The same handler with only the drag flag changed, so the flag alone decides between keeping
    // and clearing. The context notes go as well as the beat's own.
    window.onScoreCursorMoved();
    EXPECT_TRUE(window.instrumentPanes.pianoKeyboard->beatNotes.empty());
    EXPECT_TRUE(window.instrumentPanes.pianoKeyboard->contextNotes.empty());
    EXPECT_TRUE(window.instrumentPanes.fretboard->beatMarks.empty());
    window.transport.setPlaying(false);
}

TEST(PaneDisplay, ThePianoRollStripesAndGutterChangeOnlyWhenTheirValuesDo)
{
    PaneWindow w;
    MainWindow& window = *w.window;
    w.open(scaleDocument());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.editorViews->setCurrentIndex(1);
    // Changing the page does not make the view visible at once in each case, so the test lets
    // events run until it is.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.pianoRoll->isVisible(); }));
    w.cursor(0, 0, 6);
    // Finds the major scale by its intervals, so the test needs neither its name nor its place in
    // the list.
    int major = -1;
    const auto& lists = tavlo::scales::intervals();
    for (size_t i = 0; i < lists.size(); ++i)
        if (lists[i] == std::vector<int>{0, 2, 4, 5, 7, 9, 11})
            major = int(i);
    ASSERT_GE(major, 0);
    window.setKeyboardScale(2, major);
    // One bit for each pitch class, with C as bit 0. Major on root 2 gives 1, 2, 4, 6, 7, 9 and
    // 11, which is 2 + 4 + 16 + 64 + 128 + 512 + 2048 = 2774, or 0xAD6.
    EXPECT_EQ(window.pianoRoll->canvas->scalePitchClasses, 0xAD6);
    EXPECT_EQ(window.pianoRoll->canvas->soundingPitches, std::set<int>{40});
    const int stripes = window.services.pianoRollStripeUpdates;
    const int gutter = window.services.pianoRollGutterUpdates;
    // Nothing has changed since the last refresh, so neither counter may move.
    window.refreshInstrumentViews(0, false);
    EXPECT_EQ(window.services.pianoRollStripeUpdates, stripes);
    EXPECT_EQ(window.services.pianoRollGutterUpdates, gutter);
    // Leaving the scale mode takes the stripes away, which is one stripe update. The cursor's note
    // still sounds, so the gutter is left alone.
    window.instrumentPanes.setKeyboardDisplayMode(4, QStringLiteral("Beat & Next"));
    EXPECT_EQ(window.pianoRoll->canvas->scalePitchClasses, 0);
    EXPECT_EQ(window.services.pianoRollStripeUpdates, stripes + 1);
    EXPECT_EQ(window.services.pianoRollGutterUpdates, gutter);
    // A scale index outside the library gives no stripes.
    window.setKeyboardScale(2, int(lists.size()) + 3);
    // Setting a scale switches back to the scale mode, so the zero comes from the index being out
    // of range and not from the mode.
    EXPECT_EQ(window.pianoRoll->canvas->scalePitchClasses, 0);
}

TEST(DrumPatternWindow, RefreshInstallsTheFactoryFileAndCachesByTimeAndSize)
{
    PaneWindow w;
    MainWindow& window = *w.window;
    ASSERT_FALSE(QFile::exists(w.libraryPath()));
    // A pattern index of -1 pastes nothing: the call just makes sure that the library exists and
    // is loaded. A true third argument, used further down, asks for a reset.
    window.drumPatterns(-1, false, false);
    ASSERT_TRUE(QFile::exists(w.libraryPath()));
    EXPECT_EQ(readAll(w.libraryPath()), readAll(QDir(tavlo::assetsDirectory()).filePath("drum-patterns.dat")));
    EXPECT_GE(window.instrumentPanes.percussionPads->patternNames.size(), 20);
    EXPECT_EQ(window.services.drumPatternReads, 1);
    // The file has kept its time and size, so the second call must be answered from the cache and
    // the read count stays at 1.
    window.drumPatterns(-1, false, false);
    EXPECT_EQ(window.services.drumPatternReads, 1);
    EXPECT_TRUE(window.drumPatternLibrary.watcher().files().contains(w.libraryPath()));

    // A reset replaces an unchanged library with the factory bytes.
    saveBytes(w.libraryPath(), libraryBytes({"Mine"}));
    // Loads the changed file before the reset, so that the library in memory matches the one on
    // disk when the reset looks at it.
    window.drumPatterns(-1, false, false);
    EXPECT_EQ(window.instrumentPanes.percussionPads->patternNames, QStringList{"Mine"});
    window.drumPatterns(-1, false, true);
    EXPECT_EQ(readAll(w.libraryPath()), readAll(QDir(tavlo::assetsDirectory()).filePath("drum-patterns.dat")));
    EXPECT_GE(window.instrumentPanes.percussionPads->patternNames.size(), 20);
}

TEST(DrumPatternWindow, NamesAndInvalidLibrariesReachThePads)
{
    PaneWindow w;
    MainWindow& window = *w.window;
    // Titles are trimmed, and a blank one is named after its position, counted from 1. The fourth
    // is therefore "Pattern 4" although it is only the third without a name.
    saveBytes(w.libraryPath(), libraryBytes({" ", "", " Groove ", ""}));
    window.drumPatterns(-1, false, false);
    EXPECT_EQ(window.instrumentPanes.percussionPads->patternNames, (QStringList{"Pattern 1", "Pattern 2", "Groove", "Pattern 4"}));

    // The two documents break the rule in different ways: two drum tracks, and a single track that
    // is not a drum track. Both have a bar, so the track is what makes them invalid.
    Json two = documentWith(1, 2);
    for (Json& track : tavlo::test::songTracks(two))
        track["isPercussionTrack"] = true;
    Json guitar = documentWith(1);
    for (const Json& document : {two, guitar}) {
        saveBytes(w.libraryPath(), tavlo::gp::encode(document));
        // Set up before the call that raises the message and made anew for each document, so
        // exactly one title is expected per pass.
        BoxCloser closer;
        window.drumPatterns(-1, false, false);
        ASSERT_EQ(closer.titles, QStringList{"Drum Patterns"});
        EXPECT_EQ(closer.texts.value(0),
                  QString::fromLatin1(ruleText) + QLatin1Char('\n') + QDir::toNativeSeparators(w.libraryPath()));
        // The text contains a file path. As plain text, characters in it that look like markup are
        // shown as they are.
        EXPECT_EQ(closer.formats.value(0), Qt::PlainText);
        // The valid names loaded at the start must be gone, so the pads do not offer patterns from
        // a library that was refused.
        EXPECT_TRUE(window.instrumentPanes.percussionPads->patternNames.isEmpty());
        EXPECT_FALSE(window.drumPatternLibrary.valid());
    }
}

TEST(DrumPatternWindow, PasteFillsTheSelectedBarsInOneStep)
{
    PaneWindow w;
    MainWindow& window = *w.window;
    saveBytes(w.libraryPath(), libraryBytes({"A", "B", "C"}));
    w.open(drumDocument(8));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The whole document is kept as text, so the undo check covers every field and not just the
    // notes.
    const std::string before = window.session.score()->document.dump();
    ScorePage& page = *window.scorePage;
    { tavlo::Cursor moved = page.editCursor(); moved.track = 0; page.setCursor(moved); }
    // The anchor, bar 6, lies after the end, bar 4, as when selecting backwards. The paste must
    // put the two in order and fill 4, 5 and 6.
    page.setSelectionActive(true);
    { ScorePage::Selection range = page.selection(); range.anchorBar = 6; range.endBar = 4; page.setSelection(range); }
    const int steps = window.session.undoStack().count();
    window.drumPatterns(2, false, false);
    // Three bars are filled but one undo step is added, so a single undo takes the whole paste
    // back.
    ASSERT_EQ(window.session.undoStack().count(), steps + 1);
    EXPECT_EQ(w.lastUndo(), QStringLiteral("Paste drum pattern"));
    for (int bar : {4, 5, 6}) {
        ASSERT_EQ(w.beats(bar)[0]["notes"].size(), 1u) << bar;
        EXPECT_EQ(w.beats(bar)[0]["notes"][0]["value"], 38) << bar;
    }
    // The bars on either side of the range stay empty, which catches an error of one at either
    // end.
    EXPECT_TRUE(w.beats(3).empty());
    EXPECT_TRUE(w.beats(7).empty());
    // The cursor goes to the first filled bar, which is the lower end of the range and not its
    // anchor.
    EXPECT_EQ(page.editCursor().bar, 4);
    EXPECT_EQ(page.editCursor().voice, 0);
    EXPECT_EQ(page.editCursor().beat, 0);
    EXPECT_FALSE(page.selection().active);
    window.session.undoStack().undo();
    // Compared inside EXPECT_TRUE, so a failure does not print two whole documents.
    EXPECT_TRUE(window.session.score()->document.dump() == before);

    // During playback, or on a guitar track, nothing happens.
    window.transport.setPlaying(true);
    window.drumPatterns(0, false, false);
    window.transport.setPlaying(false);
    EXPECT_TRUE(window.session.score()->document.dump() == before);
    w.open(documentWith(2));
    const std::string guitar = window.session.score()->document.dump();
    window.drumPatterns(0, false, false);
    EXPECT_TRUE(window.session.score()->document.dump() == guitar);

    // A four-string drum track cannot take a pattern on string 6.
    w.open(drumDocument(2, 4));
    const std::string narrow = window.session.score()->document.dump();
    BoxCloser closer;
    window.drumPatterns(0, false, false);
    ASSERT_EQ(closer.titles, QStringList{"Drum Patterns"});
    // Only the first line is compared; what follows the newline is left open.
    EXPECT_TRUE(closer.texts.value(0).startsWith(
        QStringLiteral("The destination drum track has too few strings for this pattern.\n")));
    EXPECT_TRUE(window.session.score()->document.dump() == narrow);
    // The pattern did not fit this track, but the file itself is sound, so the loaded library must
    // stay valid, unlike after a rule violation.
    EXPECT_TRUE(window.drumPatternLibrary.valid());
}

TEST(DrumPatternWindow, TheEditorStartsThroughTheLauncherWithOneAbsoluteArgument)
{
    PaneWindow w;
    MainWindow& window = *w.window;
    QList<QStringList> calls;
    bool succeed = true;
    // Takes the place of the real launcher, so no process is started. It captures by reference:
    // each call is recorded as one list with the program first, and changing succeed later changes
    // what the installed function returns.
    window.services.launchProgram = [&](const QString& program, const QStringList& arguments) {
        calls << (QStringList{program} + arguments);
        return succeed;
    };
    window.instrumentPanes.percussionPads->togglePatternMode();
    // Drops whatever switching to pattern mode may have recorded, so the count below belongs to
    // the edit button.
    calls.clear();
    // Removing the file must succeed, which also shows that pattern mode had installed it. The
    // edit button then has to install it again before launching.
    ASSERT_TRUE(QFile::remove(w.libraryPath()));
    window.instrumentPanes.percussionPads->editButton->click();
    ASSERT_EQ(calls.size(), 1);
    // The editor is this same program, started with the library as its one argument.
    EXPECT_EQ(calls[0], (QStringList{QCoreApplication::applicationFilePath(), w.libraryPath()}));
    EXPECT_TRUE(QFileInfo(calls[0][1]).isAbsolute());
    EXPECT_TRUE(QFile::exists(w.libraryPath()));  // installed first

    succeed = false;
    BoxCloser closer;
    // The launcher now reports failure, which must reach the user as a message with the path on
    // its second line.
    window.instrumentPanes.percussionPads->editButton->click();
    ASSERT_EQ(closer.titles, QStringList{"Drum Patterns"});
    EXPECT_EQ(closer.texts.value(0), QStringLiteral("Could not start the pattern editor.\n")
                                         + QDir::toNativeSeparators(w.libraryPath()));
}

TEST(DrumPatternWindow, TheDefaultLauncherPassesTheArgumentWithoutAShell)
{
    const QString touch = QStandardPaths::findExecutable(QStringLiteral("touch"));
    if (touch.isEmpty())
        GTEST_SKIP() << "no touch program";
    QTemporaryDir dir;
    // The name holds a space, a semicolon, a command substitution and both kinds of quote. A shell
    // would split or expand it, so the exact name can arise only if the argument is passed on
    // untouched.
    const QString odd = dir.filePath(QStringLiteral("a b;$(x)'c\""));
    ASSERT_TRUE(tavlo::startDetachedProgram(touch, {odd}));
    // The program runs detached and may finish after the call returns, so the test waits for its
    // effect, for up to 20 seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(odd); }, 20000));
    // The directory must hold that one file and no other, since a split argument would have left
    // several with shorter names.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList{QFileInfo(odd).fileName()});
}

TEST(DrumPatternWindow, AChangedLibraryIsReadAgainOnActivation)
{
    PaneWindow w;
    MainWindow& window = *w.window;
    saveBytes(w.libraryPath(), libraryBytes({"One"}));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.instrumentPanes.percussionToolbar->show();
    // Both conditions for a reread are now met: the toolbar is visible and the pads are in pattern
    // mode. The switch itself has already loaded the library.
    window.instrumentPanes.percussionPads->togglePatternMode();
    ASSERT_EQ(window.instrumentPanes.percussionPads->patternNames, QStringList{"One"});
    const int reads = window.services.drumPatternReads;

    window.onApplicationActivated(Qt::ApplicationActive);  // nothing changed
    EXPECT_EQ(window.services.drumPatternReads, reads);

    // Two rounds are needed. Replacing the file makes the watcher drop it, so the second change is
    // noticed only if the path was added again after the first.
    for (const QString& next : {QStringLiteral("Two"), QStringLiteral("Three")}) {
        const int before = window.services.drumPatternReads;
        saveBytes(w.libraryPath(), libraryBytes({next, QStringLiteral("Extra")}));
        // The watcher reports through the event loop, so the test lets events run until the
        // library is marked as out of date. The report alone reads nothing.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window.drumPatternLibrary.valid(); }, 20000)) << next.toStdString();
        // Losing the activation must not trigger the read; the window waits until it becomes
        // active again.
        window.onApplicationActivated(Qt::ApplicationInactive);
        EXPECT_EQ(window.services.drumPatternReads, before);
        window.onApplicationActivated(Qt::ApplicationActive);
        EXPECT_EQ(window.services.drumPatternReads, before + 1);
        EXPECT_EQ(window.instrumentPanes.percussionPads->patternNames, (QStringList{next, "Extra"}));
        EXPECT_TRUE(window.drumPatternLibrary.watcher().files().contains(w.libraryPath()));
        // The first activation made the library valid again, so another one has nothing to do and
        // the count stays put.
        window.onApplicationActivated(Qt::ApplicationActive);
        EXPECT_EQ(window.services.drumPatternReads, before + 1);
    }

    // In note mode, or with the toolbar hidden, an activation reads nothing.
    saveBytes(w.libraryPath(), libraryBytes({"Four"}));
    // Waits until the library is known to be out of date. Otherwise the activations below would
    // read nothing simply because there was nothing new.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.drumPatternLibrary.valid(); }, 20000));
    const int reads2 = window.services.drumPatternReads;
    // The two conditions are tried one at a time: first the toolbar hidden in pattern mode, then
    // the toolbar visible in note mode. Either one alone must prevent the read.
    window.instrumentPanes.percussionToolbar->hide();
    window.onApplicationActivated(Qt::ApplicationActive);
    window.instrumentPanes.percussionToolbar->show();
    window.instrumentPanes.percussionPads->togglePatternMode();  // back to note mode
    window.onApplicationActivated(Qt::ApplicationActive);
    EXPECT_EQ(window.services.drumPatternReads, reads2);
}
