// The interface built from ui.json: shortcut codes, the routing table, menus,
// actions, stored shortcuts, toolbars and their special buttons, from small
// fixture descriptions and from the shipped file.

#include "windowtest.h"

#include "mainwindow/commandroute.h"
#include "mainwindow/commandtable.h"
#include "mainwindow/mainwindow.h"
#include "shell/assets.h"

#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QSignalSpy>
#include <QToolBar>
#include <QToolButton>

#include <memory>
#include <stdexcept>
#include <vector>

using tavlo::Json;
using tavlo::test::application;
using tavlo::test::BoxCloser;
using tavlo::test::SettingsFixture;

namespace {

// Builds a window from a JSON literal instead of the shipped file. The parsed Json is a local
// whose address goes to the constructor, so the window can use it only while it is being built.
// Malformed text throws from Json::parse; well-formed text with a wrong shape can throw only
// later, from the constructor.
std::unique_ptr<MainWindow> windowFrom(const SettingsFixture& settings, const char* description)
{
    // Qt needs an application object before the first widget exists, so this call has to come
    // before the window is made.
    application();
    const Json json = Json::parse(description);
    return std::make_unique<MainWindow>(settings.path, &json);
}

// The visible entries of a menu: texts, "|" for separators.
QStringList entries(const QMenu* menu)
{
    QStringList list;
    // Texts come back with their "&" mnemonics, so expected lists have to spell "&Undo" and not
    // "Undo".
    for (QAction* action : menu->actions())
        list << (action->isSeparator() ? QStringLiteral("|") : action->text());
    return list;
}

QStringList menuBarTexts(MainWindow& window)
{
    QStringList list;
    for (QAction* action : window.menuBar()->actions())
        list << action->text();
    return list;
}

// Builds the expected key sequence from portable text, which reads the same on any platform or in
// any language. An empty text gives an empty sequence, which the stored shortcut cases use to mean
// "no shortcut".
QKeySequence keys(const char* text)
{
    return QKeySequence(QString::fromLatin1(text), QKeySequence::PortableText);
}

}  // namespace

// A code holds the virtual key in its low byte, with 8192 for Shift, 16384 for Ctrl and 32768 for
// Alt. So 16467 is 16384 + 83, Ctrl and "S", and 24688 is 16384 + 8192 + 112, Ctrl, Shift and F1.
// The case 294 is 256 + 38: dropping the 256 leaves 38, the Up key. Code 0 has no key and must
// give an empty sequence, not a sequence holding an unknown key.
TEST(ShortcutCodes, DecodeModifiersAndVirtualKeys)
{
    struct Case {
        int code;
        QKeySequence expected;
    };
    const Case cases[] = {
        {16467, keys("Ctrl+S")},
        {24688, keys("Ctrl+Shift+F1")},
        {294, keys("Up")},  // bit 8 is ignored
        {32768 + 88, keys("Alt+X")},
        {0, QKeySequence()},
        {9, keys("Tab")},
        {13, keys("Return")},
        {27, keys("Esc")},
        {35, keys("End")},
        {36, keys("Home")},
        {37, keys("Left")},
        {38, keys("Up")},
        {39, keys("Right")},
        {40, keys("Down")},
        {45, keys("Ins")},
        {46, keys("Del")},
        {112, keys("F1")},
        {117, keys("F6")},
        {123, keys("F12")},
        {32, keys("Space")},
        {65536 + 8192 + 76, keys("Shift+L")},  // bits above 15 are ignored
    };
    // The code is printed on failure because the compared key sequences alone would not tell which
    // row went wrong.
    for (const Case& c : cases)
        EXPECT_EQ(tavlo::decodeShortcut(c.code), c.expected) << c.code;
}

// Pins which step of the program's command chain takes an id, both in the score layouts and in the
// piano roll. The first matching step wins, so moving a step can silently hand an id to another
// handler; the pairs with both layouts guard that.
TEST(CommandRoute, ChainOrderLayoutsAndFallbacks)
{
    // The two results are separate: a step can claim an id and still not handle it. "Track_GoTo3"
    // and "Track_GoTox" both stop at step 74, but only the first is handled. Step 81 lies one past
    // the 80 rows of the table and means that no row matched.
    struct Case {
        const char* id;
        bool pianoRoll;
        int step;
        bool handled;
    };
    // "Edit_Copy" shows how the layout changes the result: step 8 takes it in the piano roll, and
    // elsewhere it falls through to the dialog commands of step 15. "Tempo_StartingTempo" reaches
    // step 15 even in the piano roll, so being in that layout does not by itself take an id out of
    // the later steps.
    const Case cases[] = {
        {"Transport_Metronome", false, 1, true},
        {"Tempo_Coefficient025", false, 2, true},
        {"Tempo_Coefficient", false, 81, false},  // the bare drop-down id
        {"File_Open", false, 5, true},
        {"Edit_Copy", false, 15, true},  // a dialog command outside the piano roll
        {"Edit_Copy", true, 8, true},
        {"Edit_SelectAll", false, 12, true},
        {"Edit_SelectAll", true, 11, true},
        {"Note_MoveUp", false, 27, true},
        {"Note_MoveUp", true, 13, true},
        {"NoteEffect_Vibrato", false, 31, true},
        {"NoteEffect_Vibrato", true, 14, true},
        {"Note_SoundDuration", false, 15, true},
        {"Note_SoundDuration", true, 14, true},
        {"Bar_Clear", false, 15, true},  // before the bar commands of step 24
        {"Bar_Delete", false, 24, true},
        {"Tempo_StartingTempo", true, 15, true},
        {"BarNotation_DaSegnoSegnoAlFine", false, 15, true},
        {"File_Import_GP400", false, 15, true},
        {"File_Export_MIDI", false, 57, true},
        {"Rhythm_Tuplet_3", false, 46, true},
        {"Navigate_BarEnd", false, 62, true},
        {"Track_GoToP", false, 70, true},
        {"Track_GoTo3", false, 74, true},
        {"Track_GoTo", false, 74, false},
        {"Track_GoTox", false, 74, false},
        {"Settings_AppearanceDark", false, 75, true},
        {"View_Toolbar_Trackselector", false, 77, true},
        {"View_Toolbar_Beaming", false, 77, true},
        {"View_Toolbar_NoteDuration", false, 77, false},
        {"View_Toolbars_None", false, 80, true},
        {"file_open", false, 81, false},  // case-sensitive
        {"", false, 81, false},
    };
    for (const Case& c : cases) {
        const tavlo::CommandRoute route = tavlo::commandRoute(QString::fromLatin1(c.id), c.pianoRoll);
        EXPECT_EQ(route.step, c.step) << c.id << " piano roll " << c.pianoRoll;
        EXPECT_EQ(route.handled, c.handled) << c.id;
    }
}

// Checks the two lookups behind the dialog step: the table of musical directions and the set of
// ids that count as dialog commands.
TEST(CommandRoute, DialogSetAndDirectionTable)
{
    // The count fails as soon as a direction is added or dropped, so a change to the table has to
    // be made here as well.
    EXPECT_EQ(std::distance(directionCommandsBegin(), directionCommandsEnd()), 19);
    const DirectionCommand* segno = findDirectionCommand("BarNotation_Segno");
    // A failed lookup gives a null pointer, so this assertion must stop the test before the sign
    // and the jump flag are read through it.
    ASSERT_NE(segno, nullptr);
    EXPECT_STREQ(segno->sign, "Segno");
    EXPECT_FALSE(segno->jump);
    ASSERT_NE(findDirectionCommand("BarNotation_DaCoda"), nullptr);
    EXPECT_TRUE(findDirectionCommand("BarNotation_DaCoda")->jump);
    // The lookup is by exact, case-sensitive id: a small "s" is enough to find nothing.
    EXPECT_EQ(findDirectionCommand("BarNotation_segno"), nullptr);

    for (const char* id : {"BarNotation_Fine", "Track_Insert", "File_PrintPreview", "File_Import_MIDI",
                           "File_Export_PDF", "File_Export_WAVE", "Settings_Shortcuts"})
        EXPECT_TRUE(tavlo::isDialogCommand(QString::fromLatin1(id))) << id;
    // "File_Import" is rejected although "File_Import_MIDI" is accepted, so a bare stem does not
    // count as a dialog command. "File_Export_MIDI", "File_Open" and "Bar_Delete" have steps of
    // their own in the chain: 57, 5 and 24.
    for (const char* id : {"File_Export_MIDI", "File_Open", "BarNotation_TimeSignature", "Bar_Delete", "File_Import"})
        EXPECT_FALSE(tavlo::isDialogCommand(QString::fromLatin1(id))) << id;
}

// With exactly 80 rows and row i carrying step i + 1, each step from 1 to 80 is present once and
// in rising order. That leaves 81 free as the number for "no row matched".
TEST(CommandTable, ProgramTableHoldsEveryStepOnceInChainOrder)
{
    const std::vector<tavlo::CommandRow>& rows = tavlo::commandTable().rows();
    ASSERT_EQ(rows.size(), 80u);
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].step, int(i) + 1);
        // A row needs both halves: the test decides whether it takes an id, the handler runs the
        // command. The step number is printed because a bare "false" would not name the row.
        EXPECT_TRUE(rows[i].test) << rows[i].step;
        EXPECT_TRUE(rows[i].handler) << rows[i].step;
        EXPECT_STRNE(rows[i].name, "") << rows[i].step;
    }
}

// Exercises the table class with a small table of its own, so that ordering, duplicates and
// fallbacks are checked independently of the real commands.
TEST(CommandTable, RowsKeepStepOrderFirstMatchWinsAndUnknownIdsFallBack)
{
    tavlo::CommandTable table;
    // Routing only looks up a row and reports its name, so the handlers can do nothing; the test
    // never runs one.
    const auto none = [](MainWindow&, const tavlo::CommandCall&) {};
    // Added out of order: the wider test of step 5 must not hide step 2.
    table.add(5, tavlo::idStartsWith("A_"), "prefix", none);
    table.add(2, tavlo::idIs("A_B"), "exact", none);
    // The same id "C" is given to two rows, each limited to one kind of layout, so the layout
    // alone must decide between step 9 and step 11.
    table.add(9, tavlo::inPianoRoll(tavlo::idIs("C")), "roll", none);
    table.add(11, tavlo::inScoreLayouts(tavlo::idIs("C")), "score", none);
    // add() hands back the new row so that its optional "unknown" test can be set. That test picks
    // out ids the row matches but has no command for: "N_1" is handled, while "N_x" ends in "x"
    // and is not.
    table.add(7, tavlo::idOneOf({"N_1", "N_x"}), "numbered", none).unknown = [](const QString& id) {
        return id.endsWith(QLatin1Char('x'));
    };
    // A step number may be used once, and numbering starts at 1. Both bad calls throw, and the
    // count of 5 below shows that neither left a row behind.
    EXPECT_THROW(table.add(5, tavlo::idIs("D"), "again", none), std::logic_error);
    EXPECT_THROW(table.add(0, tavlo::idIs("D"), "zero", none), std::logic_error);
    ASSERT_EQ(table.rows().size(), 5u);

    struct Case {
        const char* id;
        bool pianoRoll;
        int step;
        const char* handler;
        bool handled;
    };
    // "A_B" fits both the exact row and the prefix row; step 2 wins although step 5 was added
    // first. "N_x" keeps step 7 but gets the fallback handler, so a row that claims an unknown id
    // ends the search. "D" reaches 81 because the two rows that would have matched it were
    // refused.
    const Case cases[] = {
        {"A_B", false, 2, "exact", true},
        {"A_C", false, 5, "prefix", true},
        {"a_c", false, 81, "notImplemented", false},
        {"C", true, 9, "roll", true},
        {"C", false, 11, "score", true},
        {"N_1", false, 7, "numbered", true},
        {"N_x", false, 7, "notImplemented", false},
        {"D", false, 81, "notImplemented", false},
    };
    // The handler name is compared as text with EXPECT_STREQ, since both sides are C strings and a
    // plain comparison would compare addresses.
    for (const Case& c : cases) {
        const tavlo::CommandRoute route = table.route(QString::fromLatin1(c.id), c.pianoRoll);
        EXPECT_EQ(route.step, c.step) << c.id << " piano roll " << c.pianoRoll;
        EXPECT_STREQ(route.handler, c.handler) << c.id;
        EXPECT_EQ(route.handled, c.handled) << c.id;
    }
}

// Checks what the menu builder does to a description beyond copying it: tidying separators,
// replacing whole menus with single commands, and leaving entries out of the menu with or without
// registering them.
TEST(InterfaceMenus, SeparatorsSpecialIdsAndMenuBarCommands)
{
    SettingsFixture settings;
    // Each odd entry here provokes one rule. The Edit menu has a leading, a doubled and a trailing
    // separator. Labels reading "ignored" must not show up anywhere, and "X_Ignored" and
    // "Settings_Midi" sit below menus whose children must not be built.
    auto window = windowFrom(settings, R"({
        "menus": [
            {"id": "Menu_Edit", "label": "&Edit", "children": [
                {"separator": true}, {"id": "Edit_Undo", "label": "&Undo"}, {"separator": true},
                {"separator": true}, {"id": "Edit_Redo", "label": "&Redo"}, {"separator": true}]},
            {"id": "Menu_Settings", "label": "ignored", "children": [{"id": "Settings_Midi"}]},
            {"id": "Help_About", "label": "About it", "children": []},
            {"id": "Menu_View", "label": "&View", "children": [
                {"id": "Menu_Toolbars", "label": "ignored", "children": [{"id": "X_Ignored"}]},
                {"id": "Settings_Appearance", "children": [
                    {"id": "Settings_AppearanceLight", "label": "Light"},
                    {"id": "Settings_AppearanceDark", "label": "Dark"},
                    {"id": "Settings_AppearanceSystem", "label": "System"}]},
                {"id": "Transport_Stop", "label": "Stop", "shortcut": 16467},
                {"id": "View_ShowDynamics", "label": "x"}, {"id": "View_Permute", "label": "x"},
                {"id": "Transport_MidiInput", "label": "x"},
                {"id": "Menu_Empty", "label": "Empty", "children": [{"separator": true}, {"id": "View_Permute"}]}]}
        ],
        "toolbars": []
    })");

    // "Menu_Settings" turns into a plain command with the fixed text "Settings", and "Help_About"
    // sits in the bar as a command named "About" whatever its label says. The two real menus keep
    // their labels.
    EXPECT_EQ(menuBarTexts(*window), (QStringList{"&Edit", "Settings", "About", "&View"}));
    auto* edit = window->findChild<QMenu*>(QStringLiteral("Menu_Edit"));
    ASSERT_NE(edit, nullptr);
    // A | B, then the separator and the eight navigation commands.
    const QStringList editEntries = entries(edit);
    // Four tidied entries plus eight navigation commands make 12. The leading separator is gone,
    // the doubled one counts once, and only one separator stands before the navigation block. The
    // size is asserted first so that a short list ends the test here.
    ASSERT_EQ(editEntries.size(), 12);
    EXPECT_EQ(editEntries.mid(0, 4), (QStringList{"&Undo", "|", "&Redo", "|"}));

    QAction* settingsAction = window->menuBar()->actions().at(1);
    EXPECT_EQ(settingsAction->objectName(), QStringLiteral("Settings_Open"));
    // The role lets Qt move the command to the application menu on macOS, so it must be set and
    // not left to guessing from the text.
    EXPECT_EQ(settingsAction->menuRole(), QAction::PreferencesRole);
    EXPECT_FALSE(window->actionRegistry.contains(QStringLiteral("Settings_Midi")));
    // Compares pointers: the bar must hold the registered action itself, so that enabling it or
    // changing its text in one place shows in the other.
    EXPECT_EQ(window->menuBar()->actions().at(2), window->actionRegistry.action(QStringLiteral("Help_About")));

    auto* view = window->findChild<QMenu*>(QStringLiteral("Menu_View"));
    ASSERT_NE(view, nullptr);
    // Seven of the nine children leave no entry. "Menu_Toolbars" becomes the single command "Reset
    // Toolbars", and "Menu_Empty" stays as a submenu although nothing in it survives: its one
    // command is dropped, and a separator with nothing after it goes too.
    EXPECT_EQ(entries(view), (QStringList{"Reset Toolbars", "Empty"}));
    EXPECT_EQ(view->actions().at(0)->objectName(), QStringLiteral("View_ResetToolbars"));
    EXPECT_TRUE(entries(window->findChild<QMenu*>(QStringLiteral("Menu_Empty"))).isEmpty());
    EXPECT_FALSE(window->actionRegistry.contains(QStringLiteral("X_Ignored")));
    // The appearance commands are missing from the menu but must still be registered, since other
    // code looks them up by id. Compare the next loop, whose ids are dropped altogether.
    for (const char* id : {"Settings_AppearanceLight", "Settings_AppearanceDark", "Settings_AppearanceSystem"})
        EXPECT_TRUE(window->actionRegistry.contains(QString::fromLatin1(id))) << id;
    for (const char* id : {"View_ShowDynamics", "View_Permute", "Transport_MidiInput"})
        EXPECT_FALSE(window->actionRegistry.contains(QString::fromLatin1(id))) << id;

    // The hidden stop command still answers its key: it belongs to the window.
    QAction* stop = window->actionRegistry.action(QStringLiteral("Transport_Stop"));
    // Without an entry in a menu, the shortcut of a QAction works only if the action is added to
    // some widget. That is why the window's own action list is checked below as well as the
    // registry.
    ASSERT_NE(stop, nullptr);
    EXPECT_EQ(stop->shortcut(), keys("Ctrl+S"));
    EXPECT_TRUE(window->QWidget::actions().contains(stop));
    EXPECT_FALSE(stop->isEnabled());
    EXPECT_EQ(window->actionRegistry.stopAction(), stop);

    // The provider is a callback that could be unset, so it is tested before it is called. It must
    // offer the same reset command that the View menu shows.
    ASSERT_TRUE(window->scoreToolbarHost->popupActionProvider);
    EXPECT_EQ(window->scoreToolbarHost->popupActionProvider(), window->actionRegistry.action(QStringLiteral("View_ResetToolbars")));
}

TEST(InterfaceMenus, ProxiesFollowTheirActions)
{
    SettingsFixture settings;
    auto window = windowFrom(settings, R"({
        "menus": [{"id": "Menu_Note", "label": "&Note", "children": [
            {"id": "Note_SoundDuration", "label": "Full"},
            {"id": "Tempo_StartingTempo", "label": "Starting Tempo"}]}],
        "toolbars": []
    })");
    auto* menu = window->findChild<QMenu*>(QStringLiteral("Menu_Note"));
    ASSERT_NE(menu, nullptr);
    auto* duration = menu->findChild<QAction*>(QStringLiteral("Note_SoundDuration_Menu"));
    ASSERT_NE(duration, nullptr);
    QAction* durationAction = window->actionRegistry.action(QStringLiteral("Note_SoundDuration"));
    // The cursor's note names the duration once the window refreshes its actions.
    EXPECT_EQ(duration->text(), QStringLiteral("Note Duration: ") + durationAction->text());
    durationAction->setText(QStringLiteral("Half"));
    durationAction->setEnabled(false);
    EXPECT_EQ(duration->text(), QStringLiteral("Note Duration: Half"));
    EXPECT_FALSE(duration->isEnabled());
    durationAction->setEnabled(true);
    EXPECT_TRUE(duration->isEnabled());
    EXPECT_EQ(durationAction->toolTip(), QStringLiteral("Note Sound Duration"));

    QAction* tempo = window->actionRegistry.startingTempoMenuItem();
    ASSERT_NE(tempo, nullptr);
    EXPECT_EQ(tempo->objectName(), QStringLiteral("Tempo_StartingTempo_Menu"));
    // The entry reads "Tempo" although the description says "Starting Tempo", so the text does not
    // come from the label.
    EXPECT_EQ(tempo->text(), QStringLiteral("Tempo"));

    // The starting tempo opens its dialog: rejected here.
    BoxCloser closer;
    // Must be set before the loop: a modal dialog keeps trigger() from returning until something
    // closes it, and the test would hang.
    closer.closeEveryDialog = true;
    for (const auto& [proxy, id] : {std::pair{duration, "Note_SoundDuration"}, std::pair{tempo, "Tempo_StartingTempo"}}) {
        QSignalSpy triggered(window->actionRegistry.action(QString::fromLatin1(id)), &QAction::triggered);
        proxy->trigger();
        EXPECT_EQ(triggered.count(), 1) << id;
    }
}

// Checks where the "Open Recent" submenu is put in the File menu, and that it is enabled and
// disabled together with "File_Open".
TEST(InterfaceMenus, OpenRecentFollowsFileOpen)
{
    struct Case {
        const char* children;
        int expectedIndex;  // -1: not in the File menu's own entries
    };
    // The index counts the File menu's own entries from 0. With "File_Open" first, the submenu
    // lands at 1; with it second, at 2. In the third case "File_Open" sits inside "Menu_Sub" at
    // index 1, and the recent files still go into the File menu itself, at 2, and not into the
    // submenu.
    const Case cases[] = {
        {R"([{"id": "File_Open", "label": "Open"}, {"id": "File_Save", "label": "Save"}])", 1},
        {R"([{"id": "File_Save", "label": "Save"}, {"id": "File_Open", "label": "Open"}])", 2},
        {R"([{"id": "File_Save", "label": "Save"},
             {"id": "Menu_Sub", "label": "Sub", "children": [{"id": "File_Open", "label": "Open"}]}])", 2},
        // No "File_Open" at all: at the end, and always enabled.
        {R"([{"id": "File_Save", "label": "Save"}, {"id": "File_SaveAs", "label": "Save As"}])", 2},
    };
    for (const Case& c : cases) {
        // A fresh settings file for each pass keeps anything one window stores from reaching the
        // next.
        SettingsFixture settings;
        // The text is kept in a named string because windowFrom gets a bare pointer into it, which
        // must stay valid for the whole call.
        const std::string description = std::string(R"({"menus": [{"id": "Menu_File", "label": "&File", "children": )")
            + c.children + R"(}], "toolbars": []})";
        auto window = windowFrom(settings, description.c_str());
        auto* file = window->findChild<QMenu*>(QStringLiteral("Menu_File"));
        auto* recent = window->findChild<QMenu*>(QStringLiteral("OpenRecentFileMenu"));
        ASSERT_NE(recent, nullptr) << c.children;
        EXPECT_EQ(recent->title(), QStringLiteral("Open Recent"));
        EXPECT_EQ(file->actions().indexOf(recent->menuAction()), c.expectedIndex) << c.children;

        QAction* open = window->actionRegistry.action(QStringLiteral("File_Open"));
        // Without "File_Open" there is no action to follow, so the submenu must stay enabled. The
        // rest of the pass works through that pointer and has to be skipped.
        if (!open) {
            EXPECT_TRUE(recent->menuAction()->isEnabled());
            continue;
        }
        open->setEnabled(false);
        EXPECT_FALSE(recent->menuAction()->isEnabled());
        open->setEnabled(true);
        EXPECT_TRUE(recent->menuAction()->isEnabled());
    }
}

// The Edit menu must end up with eight navigation commands whatever the description lists. Missing
// ones are appended behind a separator with built-in texts and keys; those already described are
// kept as they are and not added again.
TEST(InterfaceMenus, NavigationCommandsJoinTheEditMenu)
{
    SettingsFixture settings;
    auto window = windowFrom(settings, R"({
        "menus": [{"id": "Menu_Edit", "label": "&Edit", "children": [
            {"id": "Navigate_BarEnd", "label": "Bar End", "shortcut": 16453}]}],
        "toolbars": []
    })");
    auto* edit = window->findChild<QMenu*>(QStringLiteral("Menu_Edit"));
    ASSERT_NE(edit, nullptr);
    QStringList ids;
    for (QAction* action : edit->actions())
        ids << (action->isSeparator() ? QStringLiteral("|") : action->objectName());
    // Object names are compared here, not texts, since labels may come from either source.
    // "Navigate_BarEnd" stays in front of the separator where the description put it, and the
    // other seven follow in a fixed order.
    EXPECT_EQ(ids, (QStringList{"Navigate_BarEnd", "|", "Navigate_BarStart", "Navigate_FileStart", "Navigate_FileEnd",
                                "Navigate_SelectBarStart", "Navigate_SelectBarEnd", "Navigate_SelectFileStart",
                                "Navigate_SelectFileEnd"}));
    QAction* barEnd = window->actionRegistry.action(QStringLiteral("Navigate_BarEnd"));
    // 16453 is 16384 + 69, Ctrl and "E". The described key and label are used for this command,
    // while "Navigate_BarStart" and "Navigate_SelectFileEnd" below take the built-in ones.
    EXPECT_EQ(barEnd->shortcut(), keys("Ctrl+E"));
    EXPECT_EQ(barEnd->text(), QStringLiteral("Bar End"));
    QAction* selectEnd = window->actionRegistry.action(QStringLiteral("Navigate_SelectFileEnd"));
    EXPECT_EQ(selectEnd->shortcut(), keys("Ctrl+Shift+End"));
    // Appended commands must record their default key too, in the same property as described ones,
    // so that a changed shortcut can be told from the original.
    EXPECT_EQ(selectEnd->property("DefaultShortcut").toString(), QStringLiteral("Ctrl+Shift+End"));
    EXPECT_EQ(window->actionRegistry.action(QStringLiteral("Navigate_BarStart"))->text(), QStringLiteral("Start of Bar"));

    // A file that defines all eight still gets the separator, which then ends the menu.
    SettingsFixture settingsAll;
    std::string all = R"({"menus": [{"id": "Menu_Edit", "label": "&Edit", "children": [)";
    for (const char* id : {"Navigate_BarStart", "Navigate_BarEnd", "Navigate_FileStart", "Navigate_FileEnd",
                           "Navigate_SelectBarStart", "Navigate_SelectBarEnd", "Navigate_SelectFileStart",
                           "Navigate_SelectFileEnd"})
        all += std::string(R"({"id": ")") + id + R"(", "label": "x"},)";
    // The loop leaves a comma behind the last object; overwriting that comma with the closing
    // bracket keeps the text valid JSON.
    all.back() = ']';
    all += R"(}], "toolbars": []})";
    auto full = windowFrom(settingsAll, all.c_str());
    auto* fullEdit = full->findChild<QMenu*>(QStringLiteral("Menu_Edit"));
    // Eight commands plus the separator make 9.
    ASSERT_EQ(fullEdit->actions().size(), 9);
    EXPECT_TRUE(fullEdit->actions().last()->isSeparator());
    // A described command without a "shortcut" gets none: the built-in key is not filled in for
    // it.
    EXPECT_TRUE(full->actionRegistry.action(QStringLiteral("Navigate_BarStart"))->shortcut().isEmpty());
}

// Goes through what happens to a single action on its way from the description to the registry:
// fixed texts, tool tips, menu roles, default keys, repeated ids, check state, groups and icons.
TEST(InterfaceActions, TextsShortcutsAndCheckBehaviour)
{
    SettingsFixture settings;
    // Commands with a fixed text are all labelled "a", so any other text must come from the
    // program. "File_Save" appears twice with different data, and "File_Open" names an icon file
    // that does not exist.
    auto window = windowFrom(settings, R"({
        "menus": [{"id": "Menu_All", "label": "All", "children": [
            {"id": "Tools_LetRingSetup", "label": "a"}, {"id": "Tools_PalmMuteSetup", "label": "a"},
            {"id": "Tools_DynamicsSetup", "label": "a"}, {"id": "Tools_AutomaticFingerPositioning", "label": "a"},
            {"id": "Help_About", "label": "a"}, {"id": "Note_TransposeUpSemitone", "label": "a"},
            {"id": "Note_TransposeDownSemitone", "label": "a"}, {"id": "BeatEffect_Downstroke", "label": "a"},
            {"id": "BeatEffect_Upstroke", "label": "a"}, {"id": "WahWah_Off", "label": "a"},
            {"id": "Note_Tie", "label": "a"}, {"id": "Beat_Link", "label": "a"},
            {"id": "NoteEffect_Bend", "label": "&Bend..."}, {"id": "NoteEffect_GraceNote", "label": "&Grace..."},
            {"id": "File_Save", "label": "&Save && Go", "shortcut": 16467},
            {"id": "File_SaveAs", "label": "Save &As", "shortcut": 16449},
            {"id": "View_Multitrack", "label": "Multi", "shortcut": 114},
            {"id": "File_Save", "label": "Other", "shortcut": 16464, "icon": "icons/Edit_Undo.png"},
            {"id": "Settings_AppearanceLight", "label": "L"}, {"id": "Settings_AppearanceDark", "label": "D"},
            {"id": "Settings_AppearanceSystem", "label": "S"},
            {"id": "Rhythm_Tuplet_5", "label": "5"}, {"id": "Rhythm_Tuplet_3", "label": "3"},
            {"id": "Rhythm_Dotted", "label": "."}, {"id": "Voice_Edit_1", "label": "1"},
            {"id": "Voice_Edit_2", "label": "2"}, {"id": "Voice_GrayInactive", "label": "g"},
            {"id": "View_PageMode", "label": "p"}, {"id": "View_PianoRoll", "label": "r"},
            {"id": "BarNotation_DaCapo", "label": "dc"}, {"id": "Transport_Metronome", "label": "m"},
            {"id": "File_Exit", "label": "Exit"}, {"id": "File_Open", "label": "Open", "icon": "icons/none.png"},
            {"id": "BeatEffect_PickStroke_Up", "label": "up"}, {"id": "BeatEffect_PickStroke_Down", "label": "down"}]}],
        "toolbars": []
    })");
    const std::pair<const char*, const char*> labels[] = {
        {"Tools_LetRingSetup", "Let Ring Setup"},
        {"Tools_PalmMuteSetup", "Palm Mute Setup"},
        {"Tools_DynamicsSetup", "Dynamics Setup"},
        {"Tools_AutomaticFingerPositioning", "Automatic Finger Positioning"},
        {"Help_About", "About"},
        {"Note_TransposeUpSemitone", "Up One Semitone"},
        {"Note_TransposeDownSemitone", "Down One Semitone"},
        {"BeatEffect_Downstroke", "Downstroke (Low to High)"},
        {"BeatEffect_Upstroke", "Upstroke (High to Low)"},
        {"WahWah_Off", "Display Wah Off"},
        {"Note_Tie", "Tie Note"},
        {"Beat_Link", "Tie Beat"},
    };
    for (const auto& [id, text] : labels)
        EXPECT_EQ(window->actionRegistry.action(QString::fromLatin1(id))->text(), QString::fromLatin1(text)) << id;
    // The settings command is made in place of a "Menu_Settings" menu. This description has no
    // such menu, so the lookup must find nothing.
    EXPECT_EQ(window->actionRegistry.action(QStringLiteral("Settings_Open")), nullptr);

    auto action = [&window](const char* id) { return window->actionRegistry.action(QString::fromLatin1(id)); };
    // Tool tips are made from the label by removing "&" and the trailing dots: "&Bend..." becomes
    // "Bend". "NoteEffect_GraceNote" has a fixed tool tip instead, as its label would give just
    // "Grace". In "&Save && Go" the doubled "&&" goes as well, which leaves two spaces between the
    // words.
    EXPECT_EQ(action("NoteEffect_Bend")->toolTip(), QStringLiteral("Bend"));
    EXPECT_EQ(action("NoteEffect_GraceNote")->toolTip(), QStringLiteral("Grace Note"));
    EXPECT_EQ(action("File_Save")->toolTip(), QStringLiteral("Save  Go"));
    EXPECT_EQ(action("Help_About")->menuRole(), QAction::AboutRole);
    EXPECT_EQ(action("File_Exit")->menuRole(), QAction::QuitRole);

    // Built-in keys win over the file's, and are the defaults.
    EXPECT_EQ(action("File_SaveAs")->shortcut(), keys("Ctrl+Shift+S"));
    EXPECT_EQ(action("File_SaveAs")->property("DefaultShortcut").toString(), QStringLiteral("Ctrl+Shift+S"));
    EXPECT_EQ(action("View_Multitrack")->shortcut(), keys("F3"));
    EXPECT_EQ(action("View_Multitrack")->property("DefaultShortcut").toString(), QStringLiteral("F3"));
    EXPECT_TRUE(action("View_Multitrack")->isCheckable());

    // The second "File_Save" item changes nothing.
    EXPECT_EQ(action("File_Save")->text(), QStringLiteral("&Save && Go"));
    // The second item carries 16464, Ctrl+P, and an icon. Neither may reach the action that the
    // first item made.
    EXPECT_EQ(action("File_Save")->shortcut(), keys("Ctrl+S"));
    EXPECT_TRUE(action("File_Save")->icon().isNull());
    // The order list must name an id once even when the description repeats it, or code walking
    // the list would meet the same command twice.
    EXPECT_EQ(window->actionRegistry.actionOrder().count(QStringLiteral("File_Save")), 1);
    EXPECT_TRUE(action("File_Open")->icon().isNull());  // a missing file

    // The view mode checks the entry of "View/Appearance" (default "System");
    // the three exclude each other.
    QAction* light = action("Settings_AppearanceLight");
    QAction* system = action("Settings_AppearanceSystem");
    EXPECT_TRUE(system->isChecked());
    EXPECT_FALSE(light->isChecked());
    EXPECT_FALSE(action("Settings_AppearanceDark")->isChecked());
    // setChecked emits toggled but not triggered, so this tests the exclusive group alone and does
    // not run the appearance command.
    action("Settings_AppearanceDark")->setChecked(true);
    EXPECT_FALSE(light->isChecked());
    EXPECT_FALSE(system->isChecked());
    EXPECT_EQ(light->actionGroup(), window->actionRegistry.appearanceGroup());
    EXPECT_EQ(action("View_PianoRoll")->actionGroup(), window->actionRegistry.viewModeGroup());

    struct Check {
        const char* id;
        bool checkable;
        bool checked;
    };
    // Similar ids can differ: "Rhythm_Tuplet_3" is checkable and "Rhythm_Tuplet_5" is not.
    // "Voice_Edit_1" and "Voice_GrayInactive" start checked in a new window; the other checkable
    // ones listed start unchecked.
    const Check checks[] = {
        {"Rhythm_Tuplet_5", false, false}, {"Rhythm_Tuplet_3", true, false}, {"Rhythm_Dotted", true, false},
        {"Voice_Edit_1", true, true},      {"Voice_Edit_2", true, false},    {"Voice_GrayInactive", true, true},
        {"BarNotation_DaCapo", true, false}, {"Transport_Metronome", true, false}, {"File_Exit", false, false},
        {"Beat_Link", false, false},
    };
    for (const Check& c : checks) {
        EXPECT_EQ(action(c.id)->isCheckable(), c.checkable) << c.id;
        EXPECT_EQ(action(c.id)->isChecked(), c.checked) << c.id;
    }
    // "Beat_Link" counts as a selection action although the table above shows that it is not
    // checkable, so the two properties are independent.
    EXPECT_TRUE(window->actionRegistry.selectionActions().contains(QStringLiteral("Beat_Link")));
    EXPECT_FALSE(window->actionRegistry.selectionActions().contains(QStringLiteral("File_Exit")));

    // Neither command names an icon in the description, so the picture must come from the program
    // itself. Since its exact shape may change, the test only asks that something is drawn.
    for (const char* id : {"BeatEffect_PickStroke_Up", "BeatEffect_PickStroke_Down"}) {
        const QImage image = action(id)->icon().pixmap(20, 20).toImage();
        // A null icon yields an empty pixmap, which this catches before pixels are read outside
        // the image.
        ASSERT_EQ(image.size(), QSize(20, 20)) << id;
        // Counts pixels that are more than half opaque. More than 10 of the 400 proves that
        // strokes are there, and the clear corner proves that the background was not filled.
        int opaque = 0;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x)
                opaque += qAlpha(image.pixel(x, y)) > 128;
        EXPECT_GT(opaque, 10) << id;
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << id;
    }
}

// A disabled action must do nothing when triggered, and an enabled one that no command step knows
// must end in the "not implemented" box instead of being ignored.
TEST(InterfaceActions, DisabledActionsAndFallbacks)
{
    SettingsFixture settings;
    auto window = windowFrom(settings, R"({
        "menus": [{"id": "Menu_X", "label": "X", "children": [
            {"id": "Unknown_Command", "label": "&Mystery"}, {"id": "File_Open", "label": "Open"}]}],
        "toolbars": []
    })");
    BoxCloser boxes;
    // The box recorder is the same for both triggers: the first must leave its list empty, so the
    // single text found at the end belongs to the second.
    window->actionRegistry.action(QStringLiteral("Unknown_Command"))->setEnabled(false);
    window->actionRegistry.action(QStringLiteral("Unknown_Command"))->trigger();
    EXPECT_TRUE(boxes.texts.isEmpty());
    window->actionRegistry.action(QStringLiteral("Unknown_Command"))->setEnabled(true);
    window->actionRegistry.action(QStringLiteral("Unknown_Command"))->trigger();
    EXPECT_EQ(boxes.titles, QStringList{QStringLiteral("Not implemented yet")});
    // The box uses the label without its mnemonic, so "&Mystery" appears as "Mystery".
    EXPECT_EQ(boxes.texts, QStringList{QStringLiteral("Mystery is not implemented yet.")});
}

// Stored shortcuts are read, and some old ones rewritten, while the window is built. Each case
// starts from an ini text and checks both what the file holds afterwards and which key the action
// has.
TEST(InterfaceShortcuts, StoredShortcutsAndMigrations)
{
    // Defaults in this description: "Beat_Link" has 8268, which is 8192 + 76 or Shift+L,
    // "Edit_Copy" Ctrl+C, "Edit_Undo" Ctrl+Z and "Tools_Transpose" Ctrl+T. "Bar_Delete" and
    // "Voice_MoveNoteToActive" have none, so removing their stored key leaves them without a
    // shortcut.
    const char* description = R"({
        "menus": [{"id": "Menu_X", "label": "X", "children": [
            {"id": "Beat_Link", "label": "Tie", "shortcut": 8268},
            {"id": "Edit_Copy", "label": "Copy", "shortcut": 16451},
            {"id": "Edit_Undo", "label": "Undo", "shortcut": 16474},
            {"id": "Bar_Delete", "label": "Delete"},
            {"id": "Voice_MoveNoteToActive", "label": "Move"},
            {"id": "Tools_Transpose", "label": "Transpose", "shortcut": 16468}]}],
        "toolbars": []
    })";
    struct Case {
        const char* name;
        QByteArray ini;
        // Expected stored values afterwards ("<absent>" for a removed key).
        std::vector<std::pair<const char*, const char*>> stored;
        // The key each action must really have; an empty text means no shortcut.
        std::vector<std::pair<const char*, const char*>> shortcuts;
    };
    // An absent key and an empty one differ: absent means "use the default", empty means "no
    // shortcut". When "Edit_Copy" already holds Shift+L, "Beat_Link" therefore gets a stored empty
    // value, or its default would clash. An old Ctrl+L is given up only if Shift+L is free. For
    // transposing, a key stored under the old name moves to "Tools_Transpose" unless that has one
    // already, and the old name is removed in each of these cases.
    const Case cases[] = {
        {"no key, Shift+L free", "", {{"Beat_Link", "<absent>"}}, {{"Beat_Link", "Shift+L"}}},
        {"no key, Shift+L taken", "[Shortcuts]\nEdit_Copy=Shift+L\n", {{"Beat_Link", ""}},
         {{"Beat_Link", ""}, {"Edit_Copy", "Shift+L"}}},
        {"old Ctrl+L, Shift+L free", "[Shortcuts]\nBeat_Link=Ctrl+L\n", {{"Beat_Link", "<absent>"}},
         {{"Beat_Link", "Shift+L"}}},
        {"old Ctrl+L, Shift+L taken", "[Shortcuts]\nBeat_Link=Ctrl+L\nEdit_Copy=Shift+L\n",
         {{"Beat_Link", "Ctrl+L"}}, {{"Beat_Link", "Ctrl+L"}}},
        {"own key kept", "[Shortcuts]\nBeat_Link=Ctrl+B\n", {{"Beat_Link", "Ctrl+B"}}, {{"Beat_Link", "Ctrl+B"}}},
        {"bar delete Ctrl+D", "[Shortcuts]\nBar_Delete=Ctrl+D\n", {{"Bar_Delete", "<absent>"}}, {{"Bar_Delete", ""}}},
        {"bar delete own", "[Shortcuts]\nBar_Delete=Ctrl+K\n", {{"Bar_Delete", "Ctrl+K"}}, {{"Bar_Delete", "Ctrl+K"}}},
        {"move note Ctrl+M", "[Shortcuts]\nVoice_MoveNoteToActive=Ctrl+M\n", {{"Voice_MoveNoteToActive", ""}},
         {{"Voice_MoveNoteToActive", ""}}},
        {"transpose bars moves", "[Shortcuts]\nTools_TransposeBars=Ctrl+Alt+T\n",
         {{"Tools_Transpose", "Ctrl+Alt+T"}, {"Tools_TransposeBars", "<absent>"}}, {{"Tools_Transpose", "Ctrl+Alt+T"}}},
        {"transpose bars empty", "[Shortcuts]\nTools_TransposeBars=\n",
         {{"Tools_Transpose", "Ctrl+T"}, {"Tools_TransposeBars", "<absent>"}}, {{"Tools_Transpose", "Ctrl+T"}}},
        {"transpose kept", "[Shortcuts]\nTools_TransposeBars=Ctrl+Alt+T\nTools_Transpose=F9\n",
         {{"Tools_Transpose", "F9"}, {"Tools_TransposeBars", "<absent>"}}, {{"Tools_Transpose", "F9"}}},
        {"undo cleared", "[Shortcuts]\nEdit_Undo=\n", {{"Edit_Undo", ""}}, {{"Edit_Undo", ""}}},
        {"garbage text", "[Shortcuts]\nEdit_Undo=Ctrl+Frobnicate+++\n", {}, {}},
    };
    for (const Case& c : cases) {
        // The ini text has to be in place before the window is built, because that is when it is
        // read and migrated.
        SettingsFixture settings(c.ini);
        auto window = windowFrom(settings, description);
        // Read back while the window is still open, so the values are those left by building it
        // and not something written on closing.
        QSettings stored(settings.path, QSettings::IniFormat);
        for (const auto& [id, value] : c.stored) {
            const QString key = QStringLiteral("Shortcuts/") + QString::fromLatin1(id);
            // Wrapping the value in a QByteArray compares the characters; two plain C strings
            // would be compared by address.
            if (QByteArray(value) == "<absent>")
                EXPECT_FALSE(stored.contains(key)) << c.name << " " << id;
            else
                EXPECT_EQ(stored.value(key).toString(), QString::fromLatin1(value)) << c.name << " " << id;
        }
        for (const auto& [id, value] : c.shortcuts)
            EXPECT_EQ(window->actionRegistry.action(QString::fromLatin1(id))->shortcut(), keys(value)) << c.name << " " << id;
        // The default must remain Ctrl+Z in every case, including the ones that clear "Edit_Undo"
        // or store garbage for it. A stored key may change the shortcut but not what counts as the
        // default.
        EXPECT_EQ(window->actionRegistry.action(QStringLiteral("Edit_Undo"))->property("DefaultShortcut").toString(),
                  QStringLiteral("Ctrl+Z"))
            << c.name;
    }
}

// The texts are all well-formed JSON with one member missing or of the wrong type. The error
// therefore comes from reading the description while the window is built, and it must reach the
// caller as the JSON library's own exception type.
TEST(InterfaceDescription, BrokenDescriptionsThrowTheLibraryError)
{
    struct Case {
        const char* name;
        const char* text;
    };
    const Case cases[] = {
        {"root without menus", R"({"toolbars": []})"},
        {"root without toolbars", R"({"menus": []})"},
        {"shortcut as text", R"({"menus": [{"id": "M", "label": "M", "children": [{"id": "A", "shortcut": "16467"}]}],
                                 "toolbars": []})"},
        {"toolbar without row", R"({"menus": [], "toolbars": [{"name": "Toolbar_A", "label": "A", "children": []}]})"},
        {"menu without id", R"({"menus": [{"label": "M", "children": [{"id": "A"}]}], "toolbars": []})"},
        {"label as number", R"({"menus": [{"id": "M", "label": "M", "children": [{"id": "A", "label": 3}]}],
                                "toolbars": []})"},
        {"entry not an object", R"({"menus": [{"id": "M", "label": "M", "children": ["A"]}], "toolbars": []})"},
        {"appearance without children", R"({"menus": [{"id": "M", "label": "M", "children": [
                                           {"id": "Settings_Appearance"}]}], "toolbars": []})"},
    };
    // nlohmann::json::exception is the common base class, so a missing member and a wrong type
    // both satisfy the check.
    for (const Case& c : cases) {
        SettingsFixture settings;
        EXPECT_THROW(windowFrom(settings, c.text), nlohmann::json::exception) << c.name;
    }
}

// Checks how toolbars are laid out by their "row" number, and which toolbars get widgets that the
// description does not list.
TEST(InterfaceToolbars, RowsAreasAndSpecialWidgets)
{
    // A stored layout that does not restore keeps the layout of the build.
    SettingsFixture settings("[Toolbars]\nUnifiedLayout=unreadable\n");
    // The children of the track selector are a string on purpose: reading them as a list would
    // throw. The Effects toolbar is described with row 3, away from Note in row 1, so finding the
    // two side by side shows that it was moved.
    auto window = windowFrom(settings, R"({
        "menus": [],
        "toolbars": [
            {"name": "Toolbar_A", "label": "A", "row": 0, "children": [{"id": "File_New", "label": "New"}]},
            {"name": "Toolbar_TrackSelector", "label": "Tracks", "row": 0, "children": "never read"},
            {"name": "Toolbar_View", "label": "View", "row": 1, "children": [
                {"id": "View_PageMode", "label": "Page"}, {"id": "View_DrumMachine", "label": "Drums"}]},
            {"name": "Toolbar_Effects", "label": "Effects", "row": 3, "children": [
                {"separator": true}, {"separator": true}]},
            {"name": "Toolbar_Note", "label": "Note", "row": 1, "children": [{"id": "Beat_Text", "label": "Text"}]}
        ]
    })");
    auto bar = [&window](const char* name) { return window->actionRegistry.toolbar(QString::fromLatin1(name)); };
    QToolBar* a = bar("Toolbar_A");
    QToolBar* tracks = bar("Toolbar_TrackSelector");
    QToolBar* view = bar("Toolbar_View");
    QToolBar* effects = bar("Toolbar_Effects");
    QToolBar* note = bar("Toolbar_Note");
    ASSERT_TRUE(a && tracks && view && effects && note);
    // The toolbars live in this host and not directly in the window, so areas and line breaks have
    // to be asked of the host.
    ToolbarDockHost* host = window->scoreToolbarHost;
    EXPECT_EQ(host->toolBarArea(a), Qt::TopToolBarArea);
    EXPECT_EQ(host->toolBarArea(tracks), Qt::TopToolBarArea);
    // Bars with the same row number share a line, so Tracks follows A without a break, while View
    // with row 1 starts a new line.
    EXPECT_FALSE(host->toolBarBreak(tracks));
    EXPECT_TRUE(host->toolBarBreak(view));
    // Built at 20 pixels, then sized by "View/IconSize" (20, normal: 25 pixels).
    EXPECT_EQ(a->iconSize(), QSize(25, 25));
    for (QToolBar* toolbar : {a, tracks, view, effects, note})
        EXPECT_EQ(toolbar->iconSize(), QSize(25, 25)) << toolbar->objectName().toStdString();
    EXPECT_EQ(a->windowTitle(), QStringLiteral("A"));
    // Effects moved just left of Note, which started a new top line.
    EXPECT_EQ(host->toolBarArea(note), Qt::TopToolBarArea);
    EXPECT_EQ(host->toolBarArea(effects), Qt::TopToolBarArea);
    // A break belongs to the first bar of a line. Effects now stands first, so it must have the
    // break and Note must have lost it; otherwise the two would end up on separate lines.
    EXPECT_TRUE(host->toolBarBreak(effects));
    EXPECT_FALSE(host->toolBarBreak(note));
    // Two separators with no command between or after them leave nothing at all.
    EXPECT_TRUE(effects->actions().isEmpty());

    ASSERT_NE(window->trackCombo, nullptr);
    EXPECT_EQ(window->trackCombo->objectName(), QStringLiteral("CurrentTrackSelector"));
    // The limits keep the selector usable with short track names and stop a long name from pushing
    // the other toolbars away.
    EXPECT_EQ(window->trackCombo->minimumWidth(), 150);
    EXPECT_EQ(window->trackCombo->maximumWidth(), 280);
    EXPECT_EQ(window->trackCombo->toolTip(), QStringLiteral("Current track"));

    ASSERT_NE(window->zoomCombo, nullptr);
    EXPECT_EQ(window->zoomCombo->objectName(), QStringLiteral("ScoreZoom"));
    // Steps of 10 from 50 to 300 give (300 - 50) / 10 + 1 = 26 entries.
    EXPECT_EQ(window->zoomCombo->count(), 26);
    EXPECT_EQ(window->zoomCombo->itemText(0), QStringLiteral("50%"));
    EXPECT_EQ(window->zoomCombo->itemText(25), QStringLiteral("300%"));
    EXPECT_EQ(window->zoomCombo->currentText(), QStringLiteral("100%"));
    // The zoom list never keeps the keyboard: a chosen zoom hands it back to the score.
    EXPECT_EQ(window->zoomCombo->focusPolicy(), Qt::NoFocus);
    const QList<QAction*> viewEntries = view->actions();
    // Two described children become four entries, because the zoom list and a separator are put in
    // between "View_PageMode" and "View_DrumMachine".
    ASSERT_EQ(viewEntries.size(), 4);
    EXPECT_EQ(view->widgetForAction(viewEntries[1]), window->zoomCombo);
    EXPECT_TRUE(viewEntries[2]->isSeparator());
    EXPECT_EQ(viewEntries[3], window->actionRegistry.action(QStringLiteral("View_DrumMachine")));
}

// Covers the entries that become more than a plain icon button: drop-downs that remember a choice,
// buttons with text, the recent files menu and the dynamic marks with their own icon size.
TEST(InterfaceToolbars, SpecialButtons)
{
    SettingsFixture settings;
    // Some drop-downs hold children that do not belong there, such as "Rhythm_Dotted" among the
    // tuplets, to show that they are filtered. "Tempo_StartingTempo" appears on two toolbars but
    // asks for text on only one.
    auto window = windowFrom(settings, R"({
        "menus": [],
        "toolbars": [{"name": "Toolbar_Special", "label": "Special", "row": 0, "children": [
            {"id": "File_Open", "label": "Open", "icon": "icons/File_Open.png"},
            {"id": "Tempo_Coefficient", "label": "Coef", "icon": "icons/Tempo_Coefficient.png", "children": [
                {"id": "Tempo_Coefficient025", "label": "x 0.25"}, {"id": "Tempo_Coefficient050", "label": "x 0.50"},
                {"id": "Tempo_Coefficient200", "label": "x 2.00"}]},
            {"id": "Rhythm_Tuplet_3", "label": "Tuplet", "icon": "icons/Rhythm_Tuplet_3.png", "children": [
                {"id": "Rhythm_Tuplet_3", "label": "3"}, {"id": "Rhythm_Tuplet_5", "label": "5"},
                {"id": "Rhythm_Dotted", "label": "not a tuplet"}, {"id": "Rhythm_Tuplet_x", "label": "x"}]},
            {"id": "ToolbarMenu_Slide", "label": "Slide", "icon": "icons/ToolbarMenu_Slide.png", "children": [
                {"id": "NoteEffect_SlideIntoBelow", "label": "Below"}, {"separator": true},
                {"id": "NoteEffect_SlideOutUp", "label": "Up"}]},
            {"id": "NoteEffect_TremoloPicking_3", "label": "Tremolo", "children": [
                {"id": "NoteEffect_TremoloPicking_1", "label": "8"}, {"id": "NoteEffect_TremoloPicking_3", "label": "32"}]},
            {"id": "ToolbarMenu_MusicalDirections", "label": "Directions", "children": [
                {"id": "BarNotation_Coda", "label": "Coda"}, {"separator": true}, {"id": "BarNotation_Fine", "label": "Fine"}]},
            {"id": "Dynamic_mf", "label": "mf", "icon": "icons/Dynamic_mf.png"},
            {"id": "Dynamic_ApplyToChord", "label": "chord", "icon": "icons/Dynamic_ApplyToChord.png"},
            {"id": "Tempo_StartingTempo", "label": "Tempo", "icon": "icons/Tempo_StartingTempo.png", "text": true},
            {"id": "Note_SoundDuration", "label": "Duration", "icon": "icons/Note_SoundDuration.png"}]},
          {"name": "Toolbar_Plain", "label": "Plain", "row": 0, "children": [
            {"id": "Tempo_StartingTempo", "label": "again"}]}]
    })");
    QToolBar* toolbar = window->actionRegistry.toolbar(QStringLiteral("Toolbar_Special"));
    ASSERT_NE(toolbar, nullptr);
    // Finds the button that this toolbar made for a registered action. The same action can have
    // another button on another toolbar, so the lookup has to go through the toolbar.
    auto buttonFor = [&](const char* id) {
        return qobject_cast<QToolButton*>(toolbar->widgetForAction(window->actionRegistry.action(QString::fromLatin1(id))));
    };

    auto* coefficient = toolbar->findChild<QToolButton*>(QStringLiteral("TempoCoefficientButton"));
    ASSERT_NE(coefficient, nullptr);
    ASSERT_NE(window->actionRegistry.tempoCoefficientToggle(), nullptr);
    // The button shows the chosen factor and not its label "Coef". The choice starts at 0.50,
    // which the check marks below confirm.
    EXPECT_EQ(coefficient->text(), QStringLiteral("x 0.50"));
    EXPECT_EQ(window->actionRegistry.tempoCoefficientToggle()->objectName(), QStringLiteral("TempoCoefficientToggle"));
    EXPECT_TRUE(window->actionRegistry.tempoCoefficientToggle()->isCheckable());
    // With this mode the main part of the button acts on the toggle and only the arrow opens the
    // list, so switching the factor on and choosing it stay separate.
    EXPECT_EQ(coefficient->popupMode(), QToolButton::MenuButtonPopup);
    for (const char* id : {"Tempo_Coefficient025", "Tempo_Coefficient050", "Tempo_Coefficient200"})
        EXPECT_EQ(window->actionRegistry.action(QString::fromLatin1(id))->isChecked(), QByteArray(id).endsWith("050")) << id;
    EXPECT_EQ(coefficient->menu()->actions().size(), 3);

    ASSERT_NE(window->actionRegistry.tupletButton(), nullptr);
    EXPECT_EQ(window->actionRegistry.tupletButton()->objectName(), QStringLiteral("TupletButton"));
    QStringList tupletNames;
    for (QAction* entry : window->actionRegistry.tupletButton()->menu()->actions())
        tupletNames << entry->objectName();
    // Only children whose id ends in a number are taken, so "Rhythm_Dotted" and "Rhythm_Tuplet_x"
    // leave no entry. The choice for 0 is not in the description; it is added at the end.
    EXPECT_EQ(tupletNames, (QStringList{"TupletChoice_3", "TupletChoice_5", "TupletChoice_0"}));
    EXPECT_TRUE(window->actionRegistry.tupletChoice(3)->isChecked());
    EXPECT_FALSE(window->actionRegistry.tupletChoice(5)->isChecked());
    // Accepted children are registered as commands of their own, while a rejected one is not
    // registered at all.
    EXPECT_TRUE(window->actionRegistry.contains(QStringLiteral("Rhythm_Tuplet_5")));
    EXPECT_FALSE(window->actionRegistry.contains(QStringLiteral("Rhythm_Dotted")));

    ASSERT_EQ(window->actionRegistry.toolChoiceGroups().size(), 2u);
    const MainWindow::ToolChoiceGroup& slide = window->actionRegistry.toolChoiceGroups()[0];
    const MainWindow::ToolChoiceGroup& tremolo = window->actionRegistry.toolChoiceGroups()[1];
    // "ToolbarMenu_Slide" is not one of its own children, so the first child becomes the
    // remembered choice. The tremolo button carries the id of its second child, and that one is
    // chosen instead of the first.
    EXPECT_EQ(slide.current, QStringLiteral("NoteEffect_SlideIntoBelow"));
    EXPECT_EQ(slide.members, (QStringList{"NoteEffect_SlideIntoBelow", "NoteEffect_SlideOutUp"}));
    EXPECT_EQ(tremolo.current, QStringLiteral("NoteEffect_TremoloPicking_3"));
    EXPECT_EQ(tremolo.menu->objectName(), QStringLiteral("TremoloPickingMenu"));
    const QList<QAction*> slideEntries = slide.menu->actions();
    // The separator between the two slides is dropped, unlike the one in the directions menu
    // further down.
    ASSERT_EQ(slideEntries.size(), 2);
    EXPECT_EQ(slideEntries[1]->objectName(), QStringLiteral("EffectChoice_NoteEffect_SlideOutUp"));
    // A menu entry is a separate action from the command it stands for; the command's id travels
    // in its data.
    EXPECT_EQ(slideEntries[1]->data().toString(), QStringLiteral("NoteEffect_SlideOutUp"));
    slideEntries[0]->setChecked(true);
    slideEntries[1]->setChecked(true);
    EXPECT_TRUE(slideEntries[0]->isChecked());  // several slides at once
    const QList<QAction*> tremoloEntries = tremolo.menu->actions();
    ASSERT_EQ(tremoloEntries.size(), 2);
    EXPECT_TRUE(tremoloEntries[1]->isChecked());
    // Tremolo choices exclude each other, so checking the first must clear the second, in contrast
    // to the slides above.
    tremoloEntries[0]->setChecked(true);
    EXPECT_FALSE(tremoloEntries[1]->isChecked());
    // The toggle triggers the remembered choice (enabled here: on the empty
    // cursor position of the fixture the slide commands are unavailable).
    window->actionRegistry.action(QStringLiteral("NoteEffect_SlideIntoBelow"))->setEnabled(true);
    slide.toggle->setEnabled(true);
    // The spy watches the command and the trigger goes to the toggle, so a count of 1 shows that
    // the toggle passes the click on exactly once.
    QSignalSpy slideTriggered(window->actionRegistry.action(QStringLiteral("NoteEffect_SlideIntoBelow")), &QAction::triggered);
    slide.toggle->trigger();
    EXPECT_EQ(slideTriggered.count(), 1);

    auto* directions = toolbar->findChild<QToolButton*>(QStringLiteral("DirectionsButton"));
    ASSERT_NE(directions, nullptr);
    EXPECT_TRUE(directions->property("EditingPopup").toBool());
    // A direction has no remembered choice, so a click anywhere on the button opens the menu.
    EXPECT_EQ(directions->popupMode(), QToolButton::InstantPopup);
    EXPECT_EQ(entries(directions->menu()), (QStringList{"Coda", "|", "Fine"}));
    EXPECT_EQ(window->actionRegistry.editingPopupButtons(), QList<QToolButton*>{directions});

    QToolButton* open = buttonFor("File_Open");
    ASSERT_NE(open, nullptr);
    ASSERT_NE(open->menu(), nullptr);
    // "File_Open" gets this menu without any children in the description.
    EXPECT_EQ(open->menu()->objectName(), QStringLiteral("OpenRecentToolbarMenu"));

    // Icon buttons follow the toolbar's 25 pixels (normal "View/IconSize"),
    // 6 pixels around the icon and 20 more beside it for a menu arrow; the
    // dynamic marks keep their wider icons through the size change.
    EXPECT_EQ(toolbar->iconSize(), QSize(25, 25));
    EXPECT_EQ(open->iconSize(), QSize(25, 25));
    // The height is 25 + 6 = 31. In the width the 20 for the arrow takes the place of the 6, so it
    // is 25 + 20 = 45 and not 51.
    EXPECT_EQ(open->size(), QSize(45, 31));
    QToolButton* chord = buttonFor("Dynamic_ApplyToChord");
    EXPECT_EQ(chord->iconSize(), QSize(25, 25));
    EXPECT_EQ(chord->size(), QSize(31, 31));
    QToolButton* mf = buttonFor("Dynamic_mf");
    // The mark is wider than it is high and does not follow the toolbar's size.
    // "Dynamic_ApplyToChord" shares the prefix but is an ordinary icon button, which is why both
    // are checked.
    EXPECT_EQ(mf->iconSize(), QSize(24, 20));
    EXPECT_EQ(mf->minimumWidth(), 29);
    EXPECT_NE(chord->minimumWidth(), 29);
    // Changing the preference has no effect until applyViewMode() runs. The toolbar size is 1.25
    // times the setting: 20 gave 25 before, and 16 gives 20 now. The dynamic mark must come
    // through unchanged.
    window->preferences.iconSize = 16;
    window->applyViewMode();
    EXPECT_EQ(chord->iconSize(), QSize(20, 20));
    EXPECT_EQ(mf->iconSize(), QSize(24, 20));

    QToolButton* tempo = buttonFor("Tempo_StartingTempo");
    // The button shows the tempo value, not the label "Tempo".
    EXPECT_EQ(tempo->text(), QStringLiteral("120"));
    EXPECT_EQ(tempo->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
    // The button on the plain toolbar belongs to the same action but must not be listed here.
    EXPECT_EQ(window->actionRegistry.tempoButtons(), QList<QToolButton*>{tempo});
    QToolButton* plain = qobject_cast<QToolButton*>(window->actionRegistry.toolbar(QStringLiteral("Toolbar_Plain"))
                                                        ->widgetForAction(window->actionRegistry.action(QStringLiteral("Tempo_StartingTempo"))));
    EXPECT_FALSE(window->actionRegistry.textButtons().contains(plain));
    // "Note_SoundDuration" is in the list although its description has no "text" member, so that
    // button shows text by its id. The order follows the toolbar from left to right.
    EXPECT_EQ(window->actionRegistry.textButtons(),
              (QList<QToolButton*>{coefficient, tempo, buttonFor("Note_SoundDuration")}));
}

// The menu switches must follow their toolbars even when a toolbar is hidden by other means than
// the switch, or the check marks would be wrong.
TEST(InterfaceToolbars, SwitchesFollowToolbarVisibility)
{
    SettingsFixture settings;
    auto window = windowFrom(settings, R"({
        "menus": [{"id": "Menu_View", "label": "View", "children": [
            {"id": "View_Toolbar_Trackselector", "label": "Tracks"}, {"id": "View_Toolbar_Beaming", "label": "Beaming"},
            {"id": "View_Toolbar_Voices", "label": "Voices"}]}],
        "toolbars": [
            {"name": "Toolbar_TrackSelector", "label": "Tracks", "row": 0},
            {"name": "Toolbar_Beaming", "label": "Beaming", "row": 0, "children": []},
            {"name": "Toolbar_Voices", "label": "Voices", "row": 0, "children": []}]
    })");
    // In Qt a child widget is not visible until its window is shown, so the check marks can only
    // be compared with the toolbars after this.
    window->show();
    // The pairs are spelled out because ids and toolbar names do not match letter for letter:
    // "Trackselector" goes with "TrackSelector".
    for (const auto& [id, name] : {std::pair{"View_Toolbar_Trackselector", "Toolbar_TrackSelector"},
                                   std::pair{"View_Toolbar_Beaming", "Toolbar_Beaming"},
                                   std::pair{"View_Toolbar_Voices", "Toolbar_Voices"}}) {
        QAction* action = window->actionRegistry.action(QString::fromLatin1(id));
        QToolBar* toolbar = window->actionRegistry.toolbar(QString::fromLatin1(name));
        ASSERT_TRUE(action && toolbar) << id;
        EXPECT_TRUE(action->isCheckable());
        EXPECT_TRUE(action->isChecked()) << id;
        // The toolbar itself is hidden and shown here, not the switch, so the state has to travel
        // from the toolbar to the action.
        toolbar->hide();
        EXPECT_FALSE(action->isChecked()) << id;
        toolbar->show();
        EXPECT_TRUE(action->isChecked()) << id;
    }
}
