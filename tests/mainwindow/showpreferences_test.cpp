#include "windowtest.h"

#include "edit/undostack.h"
#include "mainwindow/mainwindow.h"
#include "shell/preferences.h"
#include "shell/preferencesdialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QAction>
#include <QKeySequenceEdit>
#include "dialogs/shortcuts.h"
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSpinBox>
#include <QTimer>

#include <functional>
#include <memory>

using tavlo::test::application;
using tavlo::test::SettingsFixture;

namespace {

// Runs `steps` on the settings dialog once it is open, then leaves it with
// OK (accept true) or Cancel.
void withDialog(MainWindow& window, std::function<void(PreferencesDialog&)> steps, bool accept,
                bool openAudioPage = false)
{
    bool ran = false;
    QTimer::singleShot(0, &window, [&] {
        auto* dialog = qobject_cast<PreferencesDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        ran = true;
        steps(*dialog);
        if (accept)
            dialog->accept();
        if (dialog->isVisible())
            dialog->reject();
    });
    window.showPreferences(openAudioPage);
    EXPECT_TRUE(ran);
}

struct Window {
    explicit Window(const QByteArray& ini = QByteArray()) : settings(ini)
    {
        application();
        window = std::make_unique<MainWindow>(settings.path);
    }
    SettingsFixture settings;
    std::unique_ptr<MainWindow> window;
};

}  // namespace

TEST(ShowPreferences, PreviewAtOnceAndCancelBringsTheWindowBack)
{
    Window w("[View]\nAppearance=Light\n");
    ASSERT_EQ(w.window->preferences.appearance, QStringLiteral("Light"));
    withDialog(*w.window, [&](PreferencesDialog& dialog) {
        dialog.findChild<QRadioButton*>(QStringLiteral("Appearance_1"))->setChecked(true);
        EXPECT_EQ(w.window->preferences.appearance, QStringLiteral("Dark")) << "previewed at once";
        EXPECT_TRUE(dialog.isDirty());
    }, false);
    EXPECT_EQ(w.window->preferences.appearance, QStringLiteral("Light"));
    EXPECT_EQ(loadPreferences(w.settings.path).appearance, QStringLiteral("Light"));
}

TEST(ShowPreferences, OkSavesTheEditedRecord)
{
    Window w;
    withDialog(*w.window, [](PreferencesDialog& dialog) {
        dialog.findChild<QSpinBox*>(QStringLiteral("NoteSpacing"))->setValue(150);
    }, true);
    EXPECT_EQ(w.window->preferences.noteSpacing, 150);
    EXPECT_EQ(loadPreferences(w.settings.path).noteSpacing, 150);
}

TEST(ShowPreferences, TheUpdateChoiceMadeWhileOpenSurvivesCancel)
{
    Window w("[Startup]\nCheckUpdates=true\n");
    withDialog(*w.window, [&](PreferencesDialog& dialog) {
        // What the update dialog does while the settings are open.
        {
            QSettings settings(w.settings.path, QSettings::IniFormat);
            settings.setValue(QStringLiteral("Startup/CheckUpdates"), false);
        }
        dialog.findChild<QCheckBox*>(QStringLiteral("CheckUpdatesOnStartup"))->setChecked(false);
        w.window->setCheckUpdates(false);
    }, false);
    EXPECT_FALSE(w.window->preferences.checkUpdates);
    ASSERT_TRUE(savePreferences(w.window->preferences, w.settings.path));
    EXPECT_FALSE(loadPreferences(w.settings.path).checkUpdates);
}

TEST(ShowPreferences, UndoLimitsTrimTheHistoryOnOk)
{
    struct Case {
        int steps;
        int budgetMiB;
        int index;
        int clean;
        int notified;
    };
    const Case cases[] = {
        {3, 256, 3, 1, 1},  // the step limit drops the oldest three
        {0, 1, 2, 0, 1},    // below budget two commands stay
        {0, 256, 6, 4, 0},  // unchanged limits: no trim, no call
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.steps);
        Window w;
        MemoryUndoStack& stack = w.window->undoStack;
        for (int i = 0; i < 6; ++i) {
            stack.push(new ScoreEditCommand(QStringLiteral("Edit"), [](bool) {}, 1 << 20));
            if (i == 3)
                stack.setClean();
        }
        ASSERT_EQ(stack.cleanIndex(), 4);
        int notified = 0;
        auto previous = stack.changed;
        stack.changed = [&] {
            ++notified;
            if (previous)
                previous();
        };
        withDialog(*w.window, [&](PreferencesDialog& dialog) {
            dialog.findChild<QSpinBox*>(QStringLiteral("UndoStepLimit"))->setValue(c.steps);
            dialog.findChild<QSpinBox*>(QStringLiteral("UndoCacheMiB"))->setValue(c.budgetMiB);
        }, true);
        EXPECT_EQ(stack.index(), c.index);
        EXPECT_EQ(stack.cleanIndex(), c.clean);
        EXPECT_EQ(notified, c.notified);
    }
    Window w;
    withDialog(*w.window, [](PreferencesDialog& dialog) {
        dialog.findChild<QSpinBox*>(QStringLiteral("UndoCacheMiB"))->setValue(2048);
    }, true);
    EXPECT_EQ(w.window->undoStack.budgetBytes(), std::uint64_t(2147483648));
}

TEST(ShowPreferences, OpensOnAudioOutputsWhenAsked)
{
    Window w;
    withDialog(*w.window, [](PreferencesDialog& dialog) {
        EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("PreferencesCategoryTitle"))->text(),
                  QStringLiteral("Audio Outputs"));
        ASSERT_NE(dialog.focusWidget(), nullptr);
        EXPECT_EQ(dialog.focusWidget()->objectName(), QStringLiteral("MidiDevice"));
    }, false, true);
}

TEST(ShowPreferences, ShortcutsPageRefusesConflictsAndWritesChangedKeys)
{
    {
        Window w;
        withDialog(*w.window, [](PreferencesDialog& dialog) { ASSERT_NE(dialog.shortcutsPage, nullptr); }, true);
        const QSettings settings(w.settings.path, QSettings::IniFormat);
        for (const QString& key : settings.allKeys())
            EXPECT_FALSE(key.startsWith(QStringLiteral("Shortcuts/"))) << key.toStdString();
    }
    Window w;
    QAction* undo = w.window->actions.value(QStringLiteral("Edit_Undo"));
    QAction* redo = w.window->actions.value(QStringLiteral("Edit_Redo"));
    ASSERT_TRUE(undo && redo);
    ASSERT_FALSE(undo->shortcut().isEmpty());
    const QKeySequence undoKey = undo->shortcut();
    withDialog(*w.window, [&](PreferencesDialog& dialog) {
        dialog.shortcutsPage->populate();
        auto* redoEdit = dialog.findChild<QKeySequenceEdit*>(QStringLiteral("Shortcut_Edit_Redo"));
        redoEdit->setKeySequence(undoKey);
        dialog.accept();
        EXPECT_TRUE(dialog.isVisible()) << "OK is refused while two commands share a key";
        dialog.findChild<QKeySequenceEdit*>(QStringLiteral("Shortcut_Edit_Undo"))->clear();
        EXPECT_EQ(redo->shortcut(), undoKey) << "previewed";
    }, true);
    EXPECT_EQ(redo->shortcut(), undoKey);
    EXPECT_TRUE(undo->shortcut().isEmpty());
    const QSettings settings(w.settings.path, QSettings::IniFormat);
    EXPECT_EQ(settings.value(QStringLiteral("Shortcuts/Edit_Redo")).toString(),
              undoKey.toString(QKeySequence::PortableText));
    EXPECT_EQ(settings.value(QStringLiteral("Shortcuts/Edit_Undo")).toString(), QString());
}

TEST(ShowPreferences, CancelPutsTheShortcutsBack)
{
    Window w;
    QAction* undo = w.window->actions.value(QStringLiteral("Edit_Undo"));
    ASSERT_NE(undo, nullptr);
    const QKeySequence undoKey = undo->shortcut();
    withDialog(*w.window, [&](PreferencesDialog& dialog) {
        dialog.shortcutsPage->populate();
        dialog.findChild<QKeySequenceEdit*>(QStringLiteral("Shortcut_Edit_Undo"))->clear();
        EXPECT_TRUE(undo->shortcut().isEmpty());
    }, false);
    EXPECT_EQ(undo->shortcut(), undoKey);
}

TEST(NewScoreDefaults, ANewSongTakesTheStoredDefaults)
{
    Window w("[ScoreInformationDefaults]\nartist=Me\nnotice=\"One\\nTwo\"\n[PageSetupDefaults]\nWidth=250\n");
    w.window->newScore();
    const tavlo::Json& song = w.window->score->document.at("song");
    EXPECT_EQ(song.at("artist"), "Me");
    EXPECT_EQ(song.at("notice"), tavlo::Json::array({"One", "Two"}));
    EXPECT_EQ(song.at("pageSetup").at("pageSize").at("x").get<int>(), 250);
    EXPECT_EQ(song.at("pageSetup").at("pageMargin").at("top").get<int>(), 10);
}

TEST(NewScoreDefaults, AnUntouchedOkWritesNoDefaults)
{
    Window w;
    withDialog(*w.window, [](PreferencesDialog&) {}, true);
    const QSettings settings(w.settings.path, QSettings::IniFormat);
    for (const QString& key : settings.allKeys())
        EXPECT_FALSE(key.startsWith(QStringLiteral("ScoreInformationDefaults/"))) << key.toStdString();
}
