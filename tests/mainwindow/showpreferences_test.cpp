/*
 * Opens the main window's settings and shortcuts dialogs, changes their fields, leaves them with
 * OK or Cancel, and checks what reached the running window and its settings file. Many tests read
 * the window's state twice: inside the dialog for the live preview, and after it closes for the
 * final result. A window is built on a temporary settings file that can be filled in advance, so
 * stored values, previews and saved values can be told apart. Where one window serves both a
 * Cancel and an OK pass, Cancel comes first, because OK leaves its changes behind for the next
 * pass.
 */
#include "call_log.h"
#include "windowtest.h"
#include "outputtest.h"

#include "edit/undostack.h"
#include "mainwindow/mainwindow.h"
#include "shell/preferences.h"
#include "dialogs/preferencesdialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QAction>
#include <QKeySequenceEdit>
#include "dialogs/shortcuts.h"
#include "shell/calllog.h"
#include <QComboBox>
#include <QFileInfo>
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
    // Set by the timer callback. It stays false if no settings dialog was the active modal widget,
    // and the check at the end then fails the test.
    bool ran = false;
    // showPreferences() does not return until the dialog closes, so the steps are queued
    // beforehand. The zero timer fires once the dialog's own event loop is running.
    QTimer::singleShot(0, &window, [&] {
        auto* dialog = qobject_cast<PreferencesDialog*>(QApplication::activeModalWidget());
        // ASSERT returns from this lambda only, before `ran` is set, so the caller learns of the
        // failure through that flag.
        ASSERT_NE(dialog, nullptr);
        ran = true;
        steps(*dialog);
        if (accept)
            dialog->accept();
        // accept() can be refused, for example while two commands share a key. Rejecting a dialog
        // that is still visible ends its event loop, so the test cannot hang.
        if (dialog->isVisible())
            dialog->reject();
    });
    window.showPreferences(openAudioPage);
    EXPECT_TRUE(ran);
}

// Members are destroyed in reverse order, so the window goes before the settings fixture whose
// path it was given.
struct Window {
    explicit Window(const QByteArray& ini = QByteArray(), WindowServices services = {}) : settings(ini)
    {
        // The application object has to exist before the main window, so the window is created in
        // the constructor body and not in the initialiser list.
        application();
        window = std::make_unique<MainWindow>(settings.path, nullptr, std::move(services));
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
        // The assertion runs while the dialog is still open, so the dark appearance can only come
        // from the preview and not from OK.
        EXPECT_EQ(w.window->preferences.appearance, QStringLiteral("Dark")) << "previewed at once";
        EXPECT_TRUE(dialog.isDirty());
    }, false);
    EXPECT_EQ(w.window->preferences.appearance, QStringLiteral("Light"));
    // Loading the file again shows that the preview was not written to it either.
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

// Cancel puts the earlier preferences back, but a choice made elsewhere while the dialog was open
// must not be undone with them. The test makes that choice in the file, in the check box and in
// the window.
TEST(ShowPreferences, TheUpdateChoiceMadeWhileOpenSurvivesCancel)
{
    Window w("[Startup]\nCheckUpdates=true\n");
    withDialog(*w.window, [&](PreferencesDialog& dialog) {
        // What the update dialog does while the settings are open.
        {
            // The inner scope matters: QSettings writes its pending changes when it is destroyed,
            // so the file holds the new value before the steps go on.
            QSettings settings(w.settings.path, QSettings::IniFormat);
            settings.setValue(QStringLiteral("Startup/CheckUpdates"), false);
        }
        dialog.findChild<QCheckBox*>(QStringLiteral("CheckUpdatesOnStartup"))->setChecked(false);
        w.window->setCheckUpdates(false);
    }, false);
    EXPECT_FALSE(w.window->preferences.checkUpdates);
    // Saving the window's record again would put a stale true back into the file, so this checks
    // the record and the file together.
    ASSERT_TRUE(savePreferences(w.window->preferences, w.settings.path));
    EXPECT_FALSE(loadPreferences(w.settings.path).checkUpdates);
}

// Six commands of 1 MiB each are on the stack, with the clean state after the fourth. Trimming
// takes commands from the old end, so the index and the clean index both drop by the number
// removed.
TEST(ShowPreferences, UndoLimitsTrimTheHistoryOnOk)
{
    struct Case {
        int steps;
        int budgetMiB;
        int index;
        int clean;
        int notified;
    };
    // With a limit of 3, three of six commands go: index 6 - 3 = 3, clean 4 - 3 = 1. With a budget
    // of 1 MiB four go: index 2, clean 4 - 4 = 0. A step value of 0 sets no step limit, as the
    // last case keeps all six.
    const Case cases[] = {
        {3, 256, 3, 1, 1},  // the step limit drops the oldest three
        {0, 1, 2, 0, 1},    // below budget two commands stay
        {0, 256, 6, 4, 0},  // unchanged limits: no trim, no call
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.steps);
        Window w;
        MemoryUndoStack& stack = w.window->session.undoStack();
        for (int i = 0; i < 6; ++i) {
            stack.push(new ScoreEditCommand(QStringLiteral("Edit"), [](bool) {}, 1 << 20));
            // At i == 3 four commands have been pushed, which makes the clean index 4.
            if (i == 3)
                stack.setClean();
        }
        ASSERT_EQ(stack.cleanIndex(), 4);
        int notified = 0;
        // The earlier callback is kept and called from the counting one, so whatever was listening
        // to the stack still hears of changes.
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
        // A trim that drops several commands must notify once, not once per command.
        EXPECT_EQ(notified, c.notified);
    }
    Window w;
    withDialog(*w.window, [](PreferencesDialog& dialog) {
        // 2048 MiB is 2147483648 bytes, one more than a signed 32-bit integer can hold. The
        // conversion from the spin box value has to be done in 64 bits.
        dialog.findChild<QSpinBox*>(QStringLiteral("UndoCacheMiB"))->setValue(2048);
    }, true);
    EXPECT_EQ(w.window->session.undoStack().budgetBytes(), std::uint64_t(2147483648));
}

TEST(ShowPreferences, OpensOnAudioOutputsWhenAsked)
{
    Window w;
    withDialog(*w.window, [](PreferencesDialog& dialog) {
        EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("PreferencesCategoryTitle"))->text(),
                  QStringLiteral("Audio Outputs"));
        // Checked first because the next line dereferences it; a dialog without a focus widget
        // returns null.
        ASSERT_NE(dialog.focusWidget(), nullptr);
        EXPECT_EQ(dialog.focusWidget()->objectName(), QStringLiteral("MidiDevice"));
    }, false, true);
}

TEST(ShowPreferences, TheAudioOutputBoxClosesWhenTheDialogOpens)
{
    Window w;
    w.window->showAudioOutputProblem(false, QStringLiteral("Audio output unavailable on port 2."));
    // A QPointer turns null when its object is destroyed, so the later check works whether the box
    // is deleted or just hidden.
    const QPointer<QMessageBox> box = w.window->transport.audioProblemBox();
    ASSERT_TRUE(box && box->isVisible());
    // Starts as true so that the test fails if the steps do not run.
    bool boxShownWithDialog = true;
    withDialog(*w.window, [&](PreferencesDialog&) {
        boxShownWithDialog = w.window->transport.audioProblemBox() || (box && box->isVisible());
    }, false);
    EXPECT_FALSE(boxShownWithDialog);
}

TEST(ShowPreferences, ShortcutsPageRefusesConflictsAndWritesChangedKeys)
{
    {
        Window w;
        withDialog(*w.window, [](PreferencesDialog& dialog) { ASSERT_NE(dialog.shortcutsPage, nullptr); }, true);
        const QSettings settings(w.settings.path, QSettings::IniFormat);
        // An OK without edits must not write the default keys out. The loop looks at the key
        // names, because a stored copy of a default would have the right value and still be wrong
        // here.
        for (const QString& key : settings.allKeys())
            EXPECT_FALSE(key.startsWith(QStringLiteral("Shortcuts/"))) << key.toStdString();
    }
    Window w;
    QAction* undo = w.window->actionRegistry.action(QStringLiteral("Edit_Undo"));
    QAction* redo = w.window->actionRegistry.action(QStringLiteral("Edit_Redo"));
    ASSERT_TRUE(undo && redo);
    ASSERT_FALSE(undo->shortcut().isEmpty());
    // Copied now, because the undo action loses its key during the test.
    const QKeySequence undoKey = undo->shortcut();
    withDialog(*w.window, [&](PreferencesDialog& dialog) {
        // The page is populated before its key editors are looked up by name.
        dialog.shortcutsPage->populate();
        auto* redoEdit = dialog.findChild<QKeySequenceEdit*>(QStringLiteral("Shortcut_Edit_Redo"));
        redoEdit->setKeySequence(undoKey);
        // A first OK with the conflict in place. It must leave the dialog open; withDialog then
        // accepts again once the undo key has been cleared.
        dialog.accept();
        EXPECT_TRUE(dialog.isVisible()) << "OK is refused while two commands share a key";
        dialog.findChild<QKeySequenceEdit*>(QStringLiteral("Shortcut_Edit_Undo"))->clear();
        EXPECT_EQ(redo->shortcut(), undoKey) << "previewed";
    }, true);
    EXPECT_EQ(redo->shortcut(), undoKey);
    EXPECT_TRUE(undo->shortcut().isEmpty());
    const QSettings settings(w.settings.path, QSettings::IniFormat);
    // Keys are stored in portable text, so the file reads the same whatever the platform's own key
    // names are.
    EXPECT_EQ(settings.value(QStringLiteral("Shortcuts/Edit_Redo")).toString(),
              undoKey.toString(QKeySequence::PortableText));
    EXPECT_EQ(settings.value(QStringLiteral("Shortcuts/Edit_Undo")).toString(), QString());
}

TEST(ShowPreferences, CancelPutsTheShortcutsBack)
{
    Window w;
    QAction* undo = w.window->actionRegistry.action(QStringLiteral("Edit_Undo"));
    ASSERT_NE(undo, nullptr);
    const QKeySequence undoKey = undo->shortcut();
    withDialog(*w.window, [&](PreferencesDialog& dialog) {
        dialog.shortcutsPage->populate();
        dialog.findChild<QKeySequenceEdit*>(QStringLiteral("Shortcut_Edit_Undo"))->clear();
        // The preview has already taken the key off the action, so the check after Cancel tests a
        // real restoration.
        EXPECT_TRUE(undo->shortcut().isEmpty());
    }, false);
    EXPECT_EQ(undo->shortcut(), undoKey);
}

TEST(NewScoreDefaults, ANewSongTakesTheStoredDefaults)
{
    // The doubled backslash puts \n as two characters into the file, and QSettings reads that
    // escape as a line break. The notice then becomes an array of two lines.
    Window w("[ScoreInformationDefaults]\nartist=Me\nnotice=\"One\\nTwo\"\n[PageSetupDefaults]\nWidth=250\n");
    w.window->newScore();
    const tavlo::Json& song = w.window->session.score()->document.at("song");
    EXPECT_EQ(song.at("artist"), "Me");
    EXPECT_EQ(song.at("notice"), tavlo::Json::array({"One", "Two"}));
    EXPECT_EQ(song.at("pageSetup").at("pageSize").at("x").get<int>(), 250);
    EXPECT_EQ(song.at("pageSetup").at("pageMargin").at("top").get<int>(), 10);
}

// Without edits, the page with the score defaults must not leave its empty fields in the file as
// stored values.
TEST(NewScoreDefaults, AnUntouchedOkWritesNoDefaults)
{
    Window w;
    withDialog(*w.window, [](PreferencesDialog&) {}, true);
    const QSettings settings(w.settings.path, QSettings::IniFormat);
    for (const QString& key : settings.allKeys())
        EXPECT_FALSE(key.startsWith(QStringLiteral("ScoreInformationDefaults/"))) << key.toStdString();
}

TEST(SettingsCommands, EachOpensItsDialog)
{
    struct Case {
        const char* id;
        const char* dialog;
    };
    const Case cases[] = {
        {"Settings_Open", "PreferencesDialog"},
        {"Settings_Shortcuts", "ShortcutsDialog"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        Window w;
        QAction* action = w.window->actionRegistry.action(QLatin1String(c.id));
        ASSERT_NE(action, nullptr);
        tavlo::test::BoxCloser closer;
        bool editorInside = false;
        // The lambda accepts either dialog: the shortcuts dialog itself, or the settings dialog if
        // it has a shortcuts page.
        closer.answers.insert(QLatin1String(c.dialog), [&](QWidget* widget) {
            // The settings page and the command's dialog are one class.
            editorInside = qobject_cast<tavlo::dialogs::Shortcuts*>(widget) ||
                           (qobject_cast<PreferencesDialog*>(widget) &&
                            qobject_cast<PreferencesDialog*>(widget)->shortcutsPage);
        });
        tavlo::test::recordCalls();
        action->trigger();
        EXPECT_EQ(closer.closed, QStringList{QLatin1String(c.dialog)});
        EXPECT_TRUE(editorInside);
        EXPECT_FALSE(tavlo::callLog().contains(QStringLiteral("dialogCommand(Settings_Shortcuts)")));
    }
}

TEST(SettingsCommands, ShortcutsDialogSetsAndStoresTheKeysOnOk)
{
    Window w;
    QAction* redo = w.window->actionRegistry.action(QStringLiteral("Edit_Redo"));
    QAction* undo = w.window->actionRegistry.action(QStringLiteral("Edit_Undo"));
    ASSERT_TRUE(undo && redo);
    const QKeySequence key(QStringLiteral("Ctrl+Alt+J"));
    // Cancel goes first, while the file holds no redo key and the action has its old one. After an
    // OK pass neither Cancel check could hold.
    for (const bool accept : {false, true}) {
        SCOPED_TRACE(accept ? "OK" : "Cancel");
        tavlo::test::BoxCloser closer;
        closer.answers.insert(QStringLiteral("ShortcutsDialog"), [&](QWidget* widget) {
            auto* dialog = qobject_cast<tavlo::dialogs::Shortcuts*>(widget);
            ASSERT_NE(dialog, nullptr);
            dialog->findChild<QKeySequenceEdit*>(QStringLiteral("Shortcut_Edit_Redo"))->setKeySequence(key);
            if (accept)
                dialog->accept();
        });
        w.window->actionRegistry.action(QStringLiteral("Settings_Shortcuts"))->trigger();
        const QSettings settings(w.settings.path, QSettings::IniFormat);
        // Comparing the two truth values covers both passes: the action has the new key exactly
        // when the dialog was accepted.
        EXPECT_EQ(redo->shortcut() == key, accept);
        EXPECT_EQ(settings.value(QStringLiteral("Shortcuts/Edit_Redo")).toString(),
                  accept ? key.toString(QKeySequence::PortableText) : QString());
        EXPECT_FALSE(undo->shortcut().isEmpty()) << "an untouched command keeps its key";
    }
}

TEST(ShowPreferences, OutputsOfferTheListedDevicesAndAuditionThem)
{
    // Declared before the window, so the recorded outputs are still there while the window is
    // being destroyed.
    tavlo::test::RecordedOutputs outputs;
    Window w(QByteArray(), tavlo::test::RecordedOutputs::services());
    withDialog(*w.window, [&](PreferencesDialog& dialog) {
        auto* device = dialog.findChild<QComboBox*>(QStringLiteral("MidiDevice2"));
        ASSERT_NE(device, nullptr);
        QStringList texts;
        for (int i = 0; i < device->count(); ++i)
            texts << device->itemText(i);
        EXPECT_EQ(texts, (QStringList{"None", "System default", "FluidSynth (General MIDI)", "Keys / Out [0]"}))
            << "'None' (-1) is no port";
        for (const QString& name : {QStringLiteral("AudioSample"), QStringLiteral("AudioSample4"),
                                    QStringLiteral("MetronomeListen0"), QStringLiteral("MetronomeListen1")}) {
            auto* listen = dialog.findChild<QPushButton*>(name);
            ASSERT_NE(listen, nullptr) << name.toStdString();
            EXPECT_EQ(listen->text(), QStringLiteral("Listen"));
            EXPECT_FALSE(listen->icon().isNull()) << name.toStdString() << " shows the listen icon";
        }
        // The entry is selected by its stored data and not by position, so the test does not
        // depend on the order of the list.
        device->setCurrentIndex(device->findData(QStringLiteral("Keys / Out [0]")));
        dialog.findChild<QPushButton*>(QStringLiteral("AudioSample2"))->click();
        // The device sample: program 24, then E4 at velocity 95.
        EXPECT_TRUE(outputs.waitFor(*outputs.keys, [](std::uint32_t m) { return m == 0x5F4090; }));
        // 0x18C0 is a program change to 24 on the same channel. It has to come first, or the note
        // would sound with the previous instrument.
        EXPECT_EQ(outputs.keys->messages().front(), 0x18C0u);
        // A metronome click would be a note on for the percussion channel, status 0x99. The loop
        // after the dialog checks that neither recorded output received one.
        dialog.findChild<QSpinBox*>(QStringLiteral("MetronomeNote0"))->setValue(40);
        dialog.findChild<QPushButton*>(QStringLiteral("MetronomeListen0"))->click();
    }, false);
    // Port 1, the metronome's, has no output in the fixture: no click anywhere.
    for (const auto* output : {outputs.synth.get(), outputs.keys.get()})
        for (std::uint32_t m : const_cast<tavlo::midi::testing::RecordingOutput*>(output)->messages())
            EXPECT_NE(m & 0xFF, 0x99u);
}

TEST(ShowPreferences, WhilePlayingTheOutputsCannotBeAuditioned)
{
    Window w;
    w.window->transport.setPlaying(true);
    // Recording starts before the dialog opens, so an audition from any step in it would be in the
    // log checked at the end.
    tavlo::test::recordCalls();
    withDialog(*w.window, [&](PreferencesDialog& dialog) {
        QStringList disabled;
        for (QPushButton* button : dialog.findChildren<QPushButton*>())
            if (button->objectName().startsWith(QStringLiteral("AudioSample")) && !button->isEnabled() &&
                button->toolTip() == QStringLiteral("Stop playback to audition this MIDI output."))
                disabled << button->objectName();
        // Sorted so that the comparison does not depend on the order in which findChildren()
        // returns the buttons.
        disabled.sort();
        EXPECT_EQ(disabled, (QStringList{"AudioSample", "AudioSample2", "AudioSample3", "AudioSample4"}));
        // A device change enables its button again; its audition stays silent.
        auto* device = dialog.findChild<QComboBox*>(QStringLiteral("MidiDevice3"));
        // Changing the device and then changing it again makes the dialog refresh the button. An
        // enabled button is thus no proof that playback has stopped, and the audition has to be
        // held back at the click.
        device->setCurrentIndex(device->findData(QStringLiteral("@none")));
        device->setCurrentIndex(device->findData(QString()));
        auto* listen = dialog.findChild<QPushButton*>(QStringLiteral("AudioSample3"));
        EXPECT_TRUE(listen->isEnabled());
        listen->click();
        // The metronome button stays enabled during playback, so its click also has to be silent.
        auto* click = dialog.findChild<QPushButton*>(QStringLiteral("MetronomeListen1"));
        EXPECT_TRUE(click->isEnabled());
        click->click();
    }, false);
    w.window->transport.setPlaying(false);
    for (const QString& call : tavlo::callLog())
        EXPECT_FALSE(call.startsWith(QStringLiteral("audition"))) << call.toStdString();
}

TEST(ShowPreferences, AnImportThroughTheFileDialogGoesWithCancel)
{
    Window w;
    const QString source = w.settings.dir.filePath(QStringLiteral("downloads/Studio.gpp"));
    QByteArray names;
    // The patch file gets 128 names, one per line, which is one for each MIDI program number.
    for (int i = 1; i <= 128; ++i)
        names += "Studio " + QByteArray::number(i) + "\n";
    tavlo::test::writeFile(source, names);
    const QString copy = w.settings.dir.filePath(QStringLiteral("gpp/Studio.gpp"));
    // Cancel runs first, because an accepted import leaves the copied file and the chosen patch in
    // place and would spoil the Cancel checks.
    for (const bool accept : {false, true}) {
        SCOPED_TRACE(accept ? "OK" : "Cancel");
        tavlo::test::BoxCloser closer;
        closer.fileNames = {source};
        withDialog(*w.window, [&](PreferencesDialog& dialog) {
            auto* combo = dialog.findChild<QComboBox*>(QStringLiteral("MidiPatch1"));
            const int import = combo->findData(QStringLiteral("@import"));
            combo->setCurrentIndex(import);
            // setCurrentIndex() does not emit activated(), which Qt sends for a choice made by the
            // user, so the test emits it itself.
            emit combo->activated(import);
            EXPECT_EQ(combo->currentText(), QStringLiteral("Studio"));
            EXPECT_EQ(w.window->preferences.playbackPatches[0], QStringLiteral("Studio")) << "previewed";
            // The file is copied during the import, before OK or Cancel is known. Cancel therefore
            // has to delete the copy as well as restore the preference.
            EXPECT_TRUE(QFileInfo::exists(copy));
        }, accept);
        EXPECT_EQ(closer.fileDialogTitles, QStringList{QStringLiteral("Import Instrument Patch")});
        EXPECT_EQ(QFileInfo::exists(copy), accept);
        EXPECT_EQ(w.window->preferences.playbackPatches[0], accept ? QStringLiteral("Studio")
                                                                   : QStringLiteral("General MIDI"));
    }
}

TEST(ShowPreferences, ResetAllPreviewsOnceAndCancelTakesItBack)
{
    // Values in three sections differ from the defaults: note spacing, a shortcut and a score
    // default. They belong to different parts of the dialog, and a single reset has to reach them
    // all.
    Window w("[View]\nNoteSpacing=150\n[Shortcuts]\nEdit_Undo=Ctrl+Alt+U\n[ScoreInformationDefaults]\nartist=Me\n");
    QAction* undo = w.window->actionRegistry.action(QStringLiteral("Edit_Undo"));
    ASSERT_NE(undo, nullptr);
    const QKeySequence stored(QStringLiteral("Ctrl+Alt+U"));
    ASSERT_EQ(undo->shortcut(), stored);
    const QKeySequence factory(undo->property("DefaultShortcut").toString(), QKeySequence::PortableText);
    // If the two keys were equal, neither the reset nor its reversal could be seen.
    ASSERT_NE(factory, stored);
    withDialog(*w.window, [&](PreferencesDialog& dialog) {
        int previews = 0;
        // The window's own preview is kept and called from the counting callback, so the preview
        // still happens while it is counted.
        const auto preview = dialog.previewCallback;
        dialog.previewCallback = [&] {
            ++previews;
            preview();
        };
        auto* artist = dialog.findChild<QLineEdit*>(QStringLiteral("Default_artist"));
        ASSERT_NE(artist, nullptr);
        EXPECT_EQ(artist->text(), QStringLiteral("Me"));
        dialog.findChild<QPushButton*>(QStringLiteral("ResetAllSettings"))->click();
        // A reset changes many fields at once, but must end in one preview and not one per field.
        EXPECT_EQ(previews, 1);
        EXPECT_EQ(w.window->preferences.noteSpacing, 100);
        EXPECT_EQ(undo->shortcut(), factory) << "the shortcuts page is reset and previewed too";
        EXPECT_EQ(artist->text(), QString());
        EXPECT_TRUE(dialog.isDirty());
    }, false);
    EXPECT_EQ(w.window->preferences.noteSpacing, 150);
    EXPECT_EQ(undo->shortcut(), stored);
    const QSettings settings(w.settings.path, QSettings::IniFormat);
    // The file still has the stored values: the reset lived in the dialog and the preview, and
    // Cancel dropped it.
    EXPECT_EQ(settings.value(QStringLiteral("ScoreInformationDefaults/artist")).toString(), QStringLiteral("Me"));
    EXPECT_EQ(settings.value(QStringLiteral("Shortcuts/Edit_Undo")).toString(), QStringLiteral("Ctrl+Alt+U"));
}

TEST(ShowPreferences, ADelayReachesTheWindowAndTheFileOnlyOnOk)
{
    Window w;
    // The Cancel pass has to run first: it expects a delay of 0, and the OK pass leaves -40 in the
    // window and the file.
    for (const bool accept : {false, true}) {
        SCOPED_TRACE(accept ? "OK" : "Cancel");
        withDialog(*w.window, [&](PreferencesDialog& dialog) {
            dialog.findChild<QSpinBox*>(QStringLiteral("MidiDelay1"))->setValue(-40);
            // Unlike the appearance or the shortcuts, a delay does not reach the window while the
            // dialog is open.
            EXPECT_EQ(w.window->preferences.playbackDelays[0], 0) << "not previewed";
        }, accept);
        EXPECT_EQ(w.window->preferences.playbackDelays[0], accept ? -40 : 0);
        EXPECT_EQ(loadPreferences(w.settings.path).playbackDelays[0], accept ? -40 : 0);
    }
}
