/*
 * Checks how a command gets its display name and how the shortcut dialog collects, refuses and
 * restores key assignments. Each dialog test builds an Actions, passes its table to a Shortcuts
 * dialog, types into the key fields found by edit(), and then reads back the rows, the error label
 * or the collected edits. The dialog works on actions owned by Actions, so that object is declared
 * first and outlives the dialog.
 */
#include "shelltest.h"

#include "dialogs/shortcuts.h"

#include <QAction>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <memory>

namespace {

using tavlo::dialogs::Shortcuts;
using tavlo::test::application;

// A few commands of the window, each with its text, shortcut and shipped default.
struct Actions {
    Actions()
    {
        // QAction belongs to the GUI side of Qt, so the application object has to exist before the
        // first add().
        application();
        add("Track_First", "First Track", "Ctrl+Home", "Ctrl+Home");
        // Has a default but no current shortcut, so restoring defaults makes a visible change;
        // Bar_Next below has neither.
        add("Track_Next", "Next Track", "", "Alt+Down");
        add("Edit_Undo", "&Undo", "Ctrl+Z", "Ctrl+Z");
        add("Edit_Redo", "&Redo", "Ctrl+Y", "Ctrl+Y");
        add("Bar_Next", "Next Bar", "", "");
    }
    void add(const char* id, const char* text, const char* shortcut, const char* fallback)
    {
        // The owner object deletes the actions when it goes; the table holds plain pointers only.
        auto* action = new QAction(QLatin1String(text), &owner);
        action->setObjectName(QLatin1String(id));
        // The portable format reads the same on each platform and in each locale. An empty string
        // gives an empty sequence, meaning no shortcut.
        action->setShortcut(QKeySequence::fromString(QLatin1String(shortcut), QKeySequence::PortableText));
        action->setProperty("DefaultShortcut", QLatin1String(fallback));
        table.insert(QLatin1String(id), action);
    }
    QObject owner;
    QHash<QString, QAction*> table;
};

// Finds a key field by its object name, for example "Shortcut_Bar_Next" for the id "Bar_Next". A
// missing field is reported with its id.
QKeySequenceEdit* edit(Shortcuts& dialog, const char* id)
{
    auto* found = dialog.findChild<QKeySequenceEdit*>(QStringLiteral("Shortcut_") + QLatin1String(id));
    EXPECT_NE(found, nullptr) << id;
    return found;
}

TEST(CommandDisplayName, RulesAndTable)
{
    application();
    struct Case {
        const char* id;
        const char* text;
        const char* shown;
    };
    // Rules are paired with near misses. "Fingering_Left4" names a finger, but "Fingering_Left5"
    // matches nothing and keeps its own text. Without a rule the text is trimmed and loses its
    // mnemonic, so " &Foo " gives "Foo", and an empty text falls back to the id.
    const Case cases[] = {
        {"Rhythm_Tuplet_5", "5", "Tuplet: 5 notes"},
        {"File_Export_PDF", "PDF", "Export Score as PDF"},
        {"Track_GoTo3", "3", "Go to Track 3"},
        {"Fingering_Left4", "4", "Left-hand Fingering: Little"},
        {"Fingering_Right0", "0", "Right-hand Fingering: Thumb"},
        {"Fingering_Left5", "Five", "Five"},
        {"Track_GoToX", "Track X", "Track X"},
        {"Tempo_Coefficient", "Speed", "Speed"},
        {"Tempo_Coefficient50", "50%", "Playback Speed: 50%"},
        {"Settings_InterfaceSize", "Size", "Size"},
        {"Settings_InterfaceLarge", "&Large", "Toolbar Icon Size: Large"},
        {"NoteEffect_TremoloPicking_8", "Eighth", "Tremolo Picking: Eighth"},
        {"View_Toolbar_Play", "Play", "Toggle Play Toolbar"},
        {"Toolbar_Play", "Play", "Play Toolbar"},
        {"ToolbarMenu_Play", "Play", "Play Toolbar Menu"},
        {"Some_Command", " &Foo ", "Foo"},
        {"Some_Command", "", "Some_Command"},
        {"File_New", "New", "New Score"},
        {"Transport_Play", "Play", "Play / Pause"},
        {"View_ResetToolbars", "Reset", "Reset Toolbar Positions"},
        {"Track_GoToP", "P", "Previous Track (Selector)"},
    };
    for (const Case& c : cases) {
        QAction action(QLatin1String(c.text));
        action.setObjectName(QLatin1String(c.id));
        EXPECT_EQ(tavlo::commandDisplayName(&action), QLatin1String(c.shown)) << c.id;
    }
}

TEST(ShortcutsEditor, ConflictsAreRefusedUntilOneIsCleared)
{
    Actions actions;
    Shortcuts dialog(actions.table);
    dialog.show();
    EXPECT_EQ(dialog.objectName(), QStringLiteral("ShortcutsDialog"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Shortcuts Configuration"));
    // Fatal on a mismatch, because the next check dereferences the item of row 0.
    ASSERT_EQ(dialog.table->rowCount(), 5);
    EXPECT_EQ(dialog.table->item(0, 0)->text(), QStringLiteral("Go to First Track")) << "sorted by name";

    // Untouched: nothing to write.
    EXPECT_TRUE(dialog.collectShortcuts());
    // The collection stays empty as long as no field differs from its action.
    EXPECT_TRUE(dialog.edits.isEmpty());

    // Edit_Undo already holds Ctrl+Z, so accepting must fail and keep the dialog open.
    edit(dialog, "Bar_Next")->setKeySequence(QKeySequence(QStringLiteral("Ctrl+Z")));
    dialog.accept();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.errorLabel->text(),
              QStringLiteral("That shortcut is also assigned to Undo. Clear or change one assignment."));
    dialog.accept();
    EXPECT_TRUE(dialog.isVisible()) << "refused again without a change";

    // Emptying the other field resolves the conflict just as well as changing the new one would.
    edit(dialog, "Edit_Undo")->clear();
    dialog.accept();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.edits.value(QStringLiteral("Bar_Next")), QKeySequence(QStringLiteral("Ctrl+Z")));
    // value() also returns an empty sequence for a missing key, so the size check below is what
    // shows that the cleared entry was recorded.
    EXPECT_TRUE(dialog.edits.value(QStringLiteral("Edit_Undo")).isEmpty());
    // Once something has changed, the whole table of five is collected, not just the two edited
    // commands.
    EXPECT_EQ(dialog.edits.size(), 5);
}

TEST(ShortcutsEditor, KeypadDigitsDifferFromMainKeyboardDigits)
{
    Actions actions;
    Shortcuts dialog(actions.table);
    dialog.show();
    // The keypad modifier stays part of the recorded key, so keypad 5 and main 5 are two shortcuts
    // and cause no conflict.
    QTest::keyClick(edit(dialog, "Bar_Next"), Qt::Key_5, Qt::KeypadModifier);
    QTest::keyClick(edit(dialog, "Track_Next"), Qt::Key_5);
    EXPECT_NE(edit(dialog, "Bar_Next")->keySequence(), edit(dialog, "Track_Next")->keySequence());
    EXPECT_TRUE(dialog.collectShortcuts());
}

TEST(ShortcutsEditor, OneCombinationOnly)
{
    Actions actions;
    Shortcuts dialog(actions.table);
    dialog.show();
    QKeySequenceEdit* field = edit(dialog, "Bar_Next");
    QTest::keyClick(field, Qt::Key_K, Qt::ControlModifier);
    // The second combination replaces the first instead of extending it to "Ctrl+K, Ctrl+L".
    QTest::keyClick(field, Qt::Key_L, Qt::ControlModifier);
    EXPECT_EQ(field->keySequence().toString(QKeySequence::PortableText), QStringLiteral("Ctrl+L"));
}

TEST(ShortcutsEditor, FilterAndRestoreDefaultsOfShownRows)
{
    Actions actions;
    Shortcuts dialog(actions.table);
    dialog.show();
    // One cleared command will match the filter and the other will be hidden, so the restore can
    // be seen to touch only the first.
    edit(dialog, "Track_First")->clear();
    edit(dialog, "Edit_Undo")->clear();
    dialog.findChild<QLineEdit*>(QStringLiteral("ShortcutSearch"))->setText(QStringLiteral("track"));
    // The tooltip of the name cell carries the command id. The ids are sorted because the rows
    // follow the display names.
    QStringList shown;
    for (int row = 0; row < dialog.table->rowCount(); ++row)
        if (!dialog.table->isRowHidden(row))
            shown << dialog.table->item(row, 0)->toolTip();
    shown.sort();
    EXPECT_EQ(shown, (QStringList{"Track_First", "Track_Next"}));

    int changed = 0;
    // Installed after the fields were cleared, so it counts the restore alone. Two rows change
    // there, yet one call is expected.
    dialog.onChanged = [&] { ++changed; };
    for (QPushButton* button : dialog.findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("Restore defaults"))
            button->click();
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(edit(dialog, "Track_First")->keySequence(), QKeySequence(QStringLiteral("Ctrl+Home")));
    EXPECT_EQ(edit(dialog, "Track_Next")->keySequence(), QKeySequence(QStringLiteral("Alt+Down")));
    EXPECT_TRUE(edit(dialog, "Edit_Undo")->keySequence().isEmpty()) << "a hidden row keeps its value";

    // An empty search text brings back all rows, including those hidden before.
    dialog.findChild<QLineEdit*>(QStringLiteral("ShortcutSearch"))->setText(QString());
    for (int row = 0; row < dialog.table->rowCount(); ++row)
        EXPECT_FALSE(dialog.table->isRowHidden(row));
}

}  // namespace
