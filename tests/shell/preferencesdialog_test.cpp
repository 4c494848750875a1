/*
 * Drives PreferencesDialog through its named child widgets and checks the record it collects, the
 * callbacks it makes and the files it leaves behind. The fixture's open() builds a dialog on a
 * settings path in a temporary folder and ties the preview and revert callbacks to counters. Tests
 * then change controls, read edited(), and finish with accept(), which saves, or reject(), which
 * reverts. A step that may open a message box needs a live Boxes object first, since the box waits
 * for an answer. The patch tests also replace two static hooks of the dialog, which
 * PatchImportSeams clears at the end.
 */
#include "shelltest.h"

#include "shell/preferences.h"
#include "dialogs/preferencesdialog.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSettings>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStyle>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include <memory>

namespace {

using tavlo::test::application;

// Answers every message box that opens, keeping its title and text.
struct Boxes {
    // A modal message box runs its own event loop, so the code that opened it waits there until
    // the box is closed. The timer keeps firing inside that loop and answers the box within about
    // 10 ms. The lambda captures this, so the object must stay where it was built.
    Boxes()
    {
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(widget);
                // A box that is closed but not yet deleted is still among the top level widgets.
                // Without the visibility check it could be recorded twice.
                if (!box || !box->isVisible())
                    continue;
                shown << box->windowTitle() + QStringLiteral(" / ") + box->text();
                box->done(QMessageBox::Ok);
            }
        });
        timer.start();
    }
    // The connection has no context object and lasts as long as this timer, so polling ends when
    // the Boxes object goes out of scope.
    QTimer timer;
    QStringList shown;
};

class PreferencesDialogTest : public ::testing::Test {
protected:
    // The application object has to exist before any widget is built. The settings path only names
    // a file; nothing is written there until a dialog saves.
    void SetUp() override
    {
        application();
        ASSERT_TRUE(dir.isValid());
        settings = dir.filePath(QStringLiteral("settings.ini"));
    }

    // The record is passed in directly, so a dialog opened after a save does not start from the
    // saved values unless the test loads them itself. The counters are not reset here: a test that
    // opens several dialogs adds up their calls or sets the counter back by hand.
    std::unique_ptr<PreferencesDialog> open(const Preferences& prefs = {})
    {
        auto dialog = std::make_unique<PreferencesDialog>(prefs, settings, QList<QString>{},
                                                           tavlo::test::sourceAssetsDir());
        dialog->previewCallback = [this] { ++previews; };
        dialog->revertCallback = [this] { ++reverts; };
        dialog->show();
        return dialog;
    }

    // Looks a control up by its Qt object name and type, so renaming a control in the dialog means
    // changing these tests. ASSERT works only in functions that return void, so a failed search is
    // reported with EXPECT and null is returned.
    template <typename T>
    static T* child(PreferencesDialog& dialog, const char* name)
    {
        T* found = dialog.findChild<T*>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    static void type(PreferencesDialog& dialog, const QString& text)
    {
        child<QLineEdit>(dialog, "PreferencesSearch")->setText(text);
    }

    // The result is null when a search matches nothing, because no category is current then.
    static QTreeWidgetItem* current(PreferencesDialog& dialog)
    {
        return child<QTreeWidget>(dialog, "PreferencesCategories")->currentItem();
    }

    static QString status(PreferencesDialog& dialog)
    {
        return child<QLabel>(dialog, "PreferencesSearchStatus")->text();
    }

    // Also holds the gpp folder into which patches are imported, because that folder lies beside
    // the settings file.
    QTemporaryDir dir;
    QString settings;
    int previews = 0;
    int reverts = 0;
};

TEST_F(PreferencesDialogTest, FrameOpensOnGeneralWithItsPagesInOrder)
{
    auto dialog = open();
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Settings"));
    EXPECT_EQ(dialog->objectName(), QStringLiteral("PreferencesDialog"));
    EXPECT_EQ(dialog->size(), QSize(900, 650));
    auto* tree = child<QTreeWidget>(*dialog, "PreferencesCategories");
    auto* stack = child<QStackedWidget>(*dialog, "PreferencesPages");
    const QStringList titles{"General", "New score defaults", "Backups and undo", "Appearance",
                             "Colors", "Fonts", "Editing", "Score", "Piano Roll", "Scrolling",
                             "Metronome", "Audio Outputs", "MIDI input"};
    // ASSERT stops the test here if the counts differ, since the loop below uses the positions in
    // titles to index the tree.
    ASSERT_EQ(tree->topLevelItemCount(), titles.size());
    int widest = 0;
    for (int i = 0; i < titles.size(); ++i) {
        EXPECT_EQ(tree->topLevelItem(i)->text(0), titles[i]);
        // The number stored with a category matches its page in the stack. Page 0 is the one shown
        // when nothing matches, so the first category has 1, and 13 categories go with 14 pages.
        EXPECT_EQ(tree->topLevelItem(i)->data(0, Qt::UserRole).toInt(), i + 1);
        widest = std::max(widest, tree->fontMetrics().horizontalAdvance(titles[i]));
    }
    EXPECT_EQ(stack->count(), 14);
    auto* noMatch = stack->widget(0)->findChild<QLabel*>();
    ASSERT_NE(noMatch, nullptr);
    EXPECT_EQ(noMatch->text(), QStringLiteral("No matching settings"));
    // The width depends on the font and style in use, so it is worked out again here. With a
    // widest title of 120 pixels and a scroll bar of 14, the sum is 158 and the minimum of 170
    // applies.
    EXPECT_EQ(tree->width(),
              std::max(170, widest + tree->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, tree) + 24));
    EXPECT_EQ(current(*dialog)->text(0), QStringLiteral("General"));
    EXPECT_EQ(child<QLabel>(*dialog, "PreferencesCategoryTitle")->text(), QStringLiteral("General"));
    EXPECT_EQ(dialog->audioOutputsItem->text(0), QStringLiteral("Audio Outputs"));
    EXPECT_FALSE(dialog->isDirty());
    EXPECT_EQ(previews, 0) << "loading the controls previews nothing";
}

TEST_F(PreferencesDialogTest, SearchKeepsOnlyMatchingSettings)
{
    struct Case {
        const char* query;
        const char* page;     // current page afterwards, "" for none
        const char* status;
        QStringList visible;  // object names that must be shown
        QStringList hidden;   // and hidden
    };
    // Letter case and the order of the words do not matter, so the two backup queries find the
    // same control. The velocity query keeps both velocity boxes but hides the other metronome
    // controls, although they are on the same page.
    const Case cases[] = {
        {"velocity", "Metronome", "1 matching page",
         {"MetronomeVelocity0", "MetronomeVelocity1"},
         {"MetronomeNote0", "MetronomeNote1", "MetronomeListen0", "MetronomePort"}},
        {"BACKUP VERSIONS", "Backups and undo", "1 matching page", {"BackupVersions"},
         {"UndoCacheMiB", "AutomaticBackup"}},
        {"versions backup", "Backups and undo", "1 matching page", {"BackupVersions"}, {}},
        {"zzqx", "", "No matches", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        auto dialog = open();
        type(*dialog, QLatin1String(c.query));
        QTreeWidgetItem* item = current(*dialog);
        if (*c.page) {
            ASSERT_NE(item, nullptr);
            EXPECT_EQ(item->text(0), QLatin1String(c.page));
        } else {
            EXPECT_EQ(item, nullptr);
            EXPECT_EQ(child<QLabel>(*dialog, "PreferencesCategoryTitle")->text(), QStringLiteral("Settings"));
            EXPECT_EQ(child<QStackedWidget>(*dialog, "PreferencesPages")->currentIndex(), 0);
        }
        EXPECT_EQ(status(*dialog), QLatin1String(c.status));
        // isVisibleTo also looks at the parents up to the dialog. A stack hides the pages that are
        // not in front, so this fails as well if the control's page is not the current one.
        for (const QString& name : c.visible)
            EXPECT_TRUE(dialog->findChild<QWidget*>(name)->isVisibleTo(dialog.get())) << name.toStdString();
        for (const QString& name : c.hidden)
            EXPECT_FALSE(dialog->findChild<QWidget*>(name)->isVisibleTo(dialog.get())) << name.toStdString();
        auto* tree = child<QTreeWidget>(*dialog, "PreferencesCategories");
        int shownItems = 0;
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            shownItems += tree->topLevelItem(i)->isHidden() ? 0 : 1;
        EXPECT_EQ(shownItems, *c.page ? 1 : 0);
        auto* reset = child<QPushButton>(*dialog, "RestoreDefaults");
        // When nothing matches there is nothing to reset and the button is disabled, but its text
        // still follows the search.
        EXPECT_EQ(reset->isEnabled(), *c.page != 0);
        EXPECT_EQ(reset->text(), QStringLiteral("Reset shown settings"));

        // Clearing the search shows everything again.
        type(*dialog, QString());
        EXPECT_EQ(status(*dialog), QString());
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            EXPECT_FALSE(tree->topLevelItem(i)->isHidden());
        // This holds only if the page that the search found stays current once the query is
        // cleared. If the dialog jumped back to General, the controls of the other pages would
        // count as hidden.
        for (const QString& name : c.hidden + c.visible)
            EXPECT_TRUE(dialog->findChild<QWidget*>(name)->isVisibleTo(dialog.get())) << name.toStdString();
        EXPECT_TRUE(reset->isEnabled());
        EXPECT_EQ(reset->text(), QStringLiteral("Reset page"));
    }
}

TEST_F(PreferencesDialogTest, VelocityKeepsTheColumnWithItsRowHeadings)
{
    // The click settings form a table. When the filter leaves one column, its heading and the
    // names of both rows must stay, or the two velocity boxes could not be told apart.
    auto dialog = open();
    type(*dialog, QStringLiteral("velocity"));
    auto* metronome = child<QWidget>(*dialog, "MetronomeSettings");
    QStringList shownLabels;
    for (QLabel* label : metronome->findChildren<QLabel*>())
        if (label->isVisibleTo(dialog.get()))
            shownLabels << label->text();
    shownLabels.sort();
    EXPECT_EQ(shownLabels, (QStringList{"Accented click", "Unaccented click", "Velocity"}));
}

TEST_F(PreferencesDialogTest, ReturnInTheSearchRerunsItAndKeepsTheDialogOpen)
{
    auto dialog = open();
    auto* search = child<QLineEdit>(*dialog, "PreferencesSearch");
    search->setText(QStringLiteral("velocity"));
    // Hide a matching control behind the search's back: only a new search shows it again.
    child<QWidget>(*dialog, "MetronomeVelocity0")->hide();
    // The text is unchanged, so setting it again would emit no signal; the key press is what
    // starts the second search. Return would otherwise be passed on to the dialog, where it can
    // press the default button.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(search, &press);
    EXPECT_TRUE(dialog->isVisible());
    // 0 is also the value of QDialog::Rejected, so this needs the visibility check above to tell
    // an open dialog from a cancelled one.
    EXPECT_EQ(dialog->result(), 0);
    EXPECT_TRUE(child<QWidget>(*dialog, "MetronomeVelocity0")->isVisibleTo(dialog.get()));
}

TEST_F(PreferencesDialogTest, ResetButtonTextFollowsPageAndSearch)
{
    auto dialog = open();
    auto* tree = child<QTreeWidget>(*dialog, "PreferencesCategories");
    auto* reset = child<QPushButton>(*dialog, "RestoreDefaults");
    EXPECT_EQ(reset->text(), QStringLiteral("Reset page"));
    // Index 5 is Fonts, in the order that the first test lays down. That page has its own button
    // text, which gives way to the search wording as soon as a query is typed.
    tree->setCurrentItem(tree->topLevelItem(5));
    EXPECT_EQ(reset->text(), QStringLiteral("Reset all fonts"));
    type(*dialog, QStringLiteral("font"));
    EXPECT_EQ(reset->text(), QStringLiteral("Reset shown settings"));
}

TEST_F(PreferencesDialogTest, ResetPageChangesOnlyThePageOnShowAndCancelReverts)
{
    // The two colours belong to the page that is reset. Spacing and appearance are changed as
    // well, so that a reset reaching other pages would show.
    Preferences prefs;
    prefs.paperColor = QColor(10, 20, 30);
    prefs.selectionColor = QColor(1, 2, 3);
    prefs.noteSpacing = 150;
    prefs.appearance = QStringLiteral("Dark");
    auto dialog = open(prefs);
    auto* tree = child<QTreeWidget>(*dialog, "PreferencesCategories");
    tree->setCurrentItem(tree->topLevelItem(4));  // Colors
    child<QPushButton>(*dialog, "RestoreDefaults")->click();
    // Two colours go back to their defaults, yet there is one preview: the reset must report once
    // at the end and not for each control.
    EXPECT_EQ(previews, 1);
    EXPECT_TRUE(dialog->isDirty());
    const Preferences defaults;
    EXPECT_EQ(dialog->edited().paperColor, defaults.paperColor);
    EXPECT_EQ(dialog->edited().selectionColor, defaults.selectionColor);
    EXPECT_EQ(dialog->edited().noteSpacing, 150);
    EXPECT_EQ(dialog->edited().appearance, QStringLiteral("Dark"));
    dialog->reject();
    EXPECT_EQ(reverts, 1);
}

TEST_F(PreferencesDialogTest, ResetAllChangesEveryPage)
{
    Preferences prefs;
    prefs.paperColor = QColor(10, 20, 30);
    prefs.noteSpacing = 150;
    prefs.appearance = QStringLiteral("Dark");
    prefs.metronomeVelocities = {3, 4};
    prefs.scoreFonts[0].pointSize = 30;
    auto dialog = open(prefs);
    child<QPushButton>(*dialog, "ResetAllSettings")->click();
    EXPECT_EQ(previews, 1);
    const Preferences defaults;
    EXPECT_EQ(dialog->edited().paperColor, defaults.paperColor);
    EXPECT_EQ(dialog->edited().noteSpacing, defaults.noteSpacing);
    EXPECT_EQ(dialog->edited().metronomeVelocities, defaults.metronomeVelocities);
    EXPECT_EQ(dialog->edited().appearance, defaults.appearance);
    // 0 stands for a font without a size of its own. The size box then shows the built-in size of
    // that role.
    EXPECT_EQ(dialog->edited().scoreFonts[0].pointSize, 0.0);
}

TEST_F(PreferencesDialogTest, AFilteredWheelResetThatWouldConflictIsRefused)
{
    auto dialog = open();
    auto* zoom = child<QComboBox>(*dialog, "PianoRollHorizontalZoomWheel");
    // Horizontal zoom starts with Ctrl, number 1, and horizontal scroll with Shift, number 2.
    // Giving Shift to zoom hands Ctrl to scroll, and this sets up the conflict below.
    zoom->setCurrentIndex(zoom->findData(2));  // Shift + Scroll
    auto* scroll = child<QComboBox>(*dialog, "PianoRollHorizontalScrollWheel");
    EXPECT_EQ(scroll->currentText(), QStringLiteral("Ctrl + Scroll"));
    // Only the zoom box is shown now. Resetting it alone would give it 1, which the hidden scroll
    // box holds, so the dialog refuses and leaves the 2 in place.
    type(*dialog, QStringLiteral("horizontal zoom"));
    Boxes boxes;
    child<QPushButton>(*dialog, "RestoreDefaults")->click();
    EXPECT_EQ(boxes.shown, QStringList{QStringLiteral(
                               "Default / Clear the filter to reset conflicting mouse wheel shortcuts together.")});
    EXPECT_EQ(zoom->currentData().toInt(), 2);
    // Without the filter both boxes are reset in the same step, so 1 and 2 return to their places
    // with no clash.
    type(*dialog, QString());
    child<QPushButton>(*dialog, "RestoreDefaults")->click();
    EXPECT_EQ(zoom->currentData().toInt(), 1);
    EXPECT_EQ(scroll->currentData().toInt(), 2);
}

TEST_F(PreferencesDialogTest, ControlsShowAndCollectTheirFields)
{
    Preferences prefs;
    // The title uses this family by default, so naming it selects the default entry at index 0.
    // Once the controls are collected, the family is stored as empty.
    prefs.scoreFonts[0].family = QStringLiteral("Times New Roman");
    prefs.scoreFonts[1].family = QStringLiteral("NoSuchFamily");
    auto dialog = open(prefs);
    auto* family = child<QComboBox>(*dialog, "FontTitle");
    EXPECT_EQ(family->currentIndex(), 0);
    EXPECT_EQ(family->count(), 1) << "families are listed only once Fonts is shown";
    // A family that is not installed stays selected with a note added to its text. The note must
    // not reach the record, where the plain name is kept.
    EXPECT_EQ(child<QComboBox>(*dialog, "FontSubtitle")->currentText(),
              QStringLiteral("NoSuchFamily (unavailable)"));
    auto* size = child<QDoubleSpinBox>(*dialog, "FontSizeTitle");
    // No size is stored, so the box shows the built-in one. edited() must go on giving 0 while the
    // box merely displays this number.
    EXPECT_DOUBLE_EQ(size->value(), 26.93);

    child<QComboBox>(*dialog, "FontStyleTitle")->setCurrentText(QStringLiteral("Bold Italic"));
    EXPECT_EQ(dialog->edited().scoreFonts[0].family, QString());
    EXPECT_EQ(dialog->edited().scoreFonts[1].family, QStringLiteral("NoSuchFamily"));
    EXPECT_EQ(dialog->edited().scoreFonts[0].pointSize, 0.0);
    EXPECT_EQ(dialog->edited().scoreFonts[0].bold, 1);
    EXPECT_EQ(dialog->edited().scoreFonts[0].italic, 1);
    child<QComboBox>(*dialog, "FontStyleTitle")->setCurrentText(QStringLiteral("Regular"));
    EXPECT_EQ(dialog->edited().scoreFonts[0].bold, 0);
    EXPECT_EQ(dialog->edited().scoreFonts[0].italic, 0);
    // The box already shows this value, so no change is signalled. The 30 that follows is a real
    // change and is stored as the title's own size.
    size->setValue(26.93);
    size->setValue(30);
    EXPECT_DOUBLE_EQ(dialog->edited().scoreFonts[0].pointSize, 30);

    auto* barNumbers = child<QPushButton>(*dialog, "FontColorBarNumbers");
    EXPECT_EQ(barNumbers->text(), QStringLiteral("#FF0000"));
    EXPECT_TRUE(barNumbers->styleSheet().contains(QStringLiteral("color: #ffffff")));

    auto* automatic = child<QCheckBox>(*dialog, "AutomaticBackup");
    automatic->setChecked(false);
    EXPECT_FALSE(child<QWidget>(*dialog, "BackupVersions")->isEnabled());
    EXPECT_FALSE(child<QWidget>(*dialog, "BackupSubfolder")->isEnabled());
    automatic->setChecked(true);
    EXPECT_TRUE(child<QWidget>(*dialog, "BackupVersions")->isEnabled());
    EXPECT_TRUE(dialog->edited().automaticBackup);

    // Showing Fonts fills the families, without the default twice and without our own font.
    auto* tree = child<QTreeWidget>(*dialog, "PreferencesCategories");
    tree->setCurrentItem(tree->topLevelItem(5));
    // Entry 0 stands for the default family and is skipped. The named entries after it must not
    // offer the same choice a second time.
    for (int i = 1; i < family->count(); ++i) {
        EXPECT_NE(family->itemText(i), QStringLiteral("Times New Roman"));
        EXPECT_FALSE(family->itemText(i).contains(QStringLiteral("tavlo"), Qt::CaseInsensitive));
    }
    EXPECT_EQ(child<QComboBox>(*dialog, "FontSubtitle")->currentData().toString(),
              QStringLiteral("NoSuchFamily"));
}

TEST_F(PreferencesDialogTest, ColorButtonTextAndContrast)
{
    struct Case {
        QColor color;
        const char* text;
        const char* ink;  // "" for no style sheet
    };
    // The numbers on the grey rows are the channel value times 32: 128 gives 4096 and 127 gives
    // 4064. The ink changes from white to black between these two, so the rows pin the limit from
    // both sides.
    const Case cases[] = {
        {QColor(), "Default", ""},
        {QColor(0x80, 0x80, 0x80), "#808080", "#000000"},  // 4096
        {QColor(0x7f, 0x7f, 0x7f), "#7F7F7F", "#ffffff"},  // 4064
        {QColor(255, 255, 255), "#FFFFFF", "#000000"},
    };
    for (const Case& c : cases) {
        QPushButton button;
        tavlo::setColorButton(&button, c.color);
        EXPECT_EQ(button.text(), QLatin1String(c.text));
        // An invalid QColor means that no colour is set. The button then keeps its normal look,
        // without a style sheet.
        if (*c.ink)
            EXPECT_TRUE(button.styleSheet().contains(QStringLiteral("color: ") + QLatin1String(c.ink)))
                << button.styleSheet().toStdString();
        else
            EXPECT_TRUE(button.styleSheet().isEmpty());
    }
}

TEST_F(PreferencesDialogTest, WheelModifiersSwap)
{
    auto dialog = open();
    auto* zoom = child<QComboBox>(*dialog, "PianoRollHorizontalZoomWheel");
    // Shift belonged to horizontal scroll, which takes over the Ctrl that zoom gives up. Swapping
    // keeps the wheel numbers distinct, and loadPreferences insists on the same rule.
    zoom->setCurrentText(QStringLiteral("Shift + Scroll"));
    EXPECT_EQ(child<QComboBox>(*dialog, "PianoRollHorizontalScrollWheel")->currentText(),
              QStringLiteral("Ctrl + Scroll"));
    EXPECT_EQ(dialog->edited().horizontalZoomWheel, 2);
    EXPECT_EQ(dialog->edited().horizontalScrollWheel, 1);
}

TEST_F(PreferencesDialogTest, OkSavesAndAFailedSaveKeepsTheDialogOpen)
{
    {
        auto dialog = open();
        child<QSpinBox>(*dialog, "NoteSpacing")->setValue(175);
        dialog->accept();
        EXPECT_EQ(dialog->result(), QDialog::Accepted);
        EXPECT_EQ(loadPreferences(settings).noteSpacing, 175);
    }
    // A settings path below a regular file cannot be written, even by root.
    tavlo::test::writeFile(dir.filePath(QStringLiteral("plain")), "x");
    // The dialog receives the path in its constructor, so the change has to come before open().
    settings = dir.filePath(QStringLiteral("plain/settings.ini"));
    auto dialog = open();
    child<QSpinBox>(*dialog, "NoteSpacing")->setValue(175);
    Boxes boxes;
    dialog->accept();
    EXPECT_EQ(boxes.shown, QStringList{QStringLiteral("Preferences / Could not save preferences to ") +
                                       QDir::toNativeSeparators(settings)});
    EXPECT_TRUE(dialog->isVisible());
    dialog->reject();
    // The count covers both dialogs. It shows that the successful OK did not revert, while
    // cancelling after the failed save did.
    EXPECT_EQ(reverts, 1);
}

TEST_F(PreferencesDialogTest, SoundPagesShowTheirDevicesAndPatches)
{
    Preferences prefs;
    prefs.playbackDevice = QStringLiteral("@none");
    prefs.playbackDevices[0] = QStringLiteral("Gone");
    prefs.playbackPatches[1] = QStringLiteral("No such patch");
    auto dialog = open(prefs);
    auto* device = child<QComboBox>(*dialog, "MidiDevice");
    auto* listen = child<QPushButton>(*dialog, "AudioSample");
    EXPECT_FALSE(listen->isEnabled());
    device->setCurrentIndex(device->findData(QString()));
    EXPECT_TRUE(listen->isEnabled());
    // A stored device that is not present stays selected and marked, and its plain name remains in
    // the record. An unknown patch is treated differently and falls back to General MIDI.
    EXPECT_EQ(child<QComboBox>(*dialog, "MidiDevice2")->currentText(), QStringLiteral("Gone (unavailable)"));
    EXPECT_EQ(child<QComboBox>(*dialog, "MidiPatch2")->currentText(), QStringLiteral("General MIDI"));
    auto* channels = child<QComboBox>(*dialog, "MidiInputChannels");
    EXPECT_EQ(channels->itemText(0), QStringLiteral("Automatic fingering"));
    // The first entry carries the number 2, so a position in this list must not be taken for the
    // stored value.
    EXPECT_EQ(channels->itemData(0).toInt(), 2);
    EXPECT_EQ(dialog->edited().playbackDevice, QString()) << "the device change was collected";
    EXPECT_EQ(dialog->edited().playbackDevices[0], QStringLiteral("Gone"));

    QList<std::pair<int, int>> clicks;
    // Listening has to send the note and velocity that row 1 shows at that moment, without waiting
    // for OK, and must leave row 0 alone.
    dialog->auditionClickCallback = [&](int note, int velocity) { clicks.append({note, velocity}); };
    child<QSpinBox>(*dialog, "MetronomeNote1")->setValue(60);
    child<QSpinBox>(*dialog, "MetronomeVelocity1")->setValue(70);
    child<QPushButton>(*dialog, "MetronomeListen1")->click();
    EXPECT_EQ(clicks, (QList<std::pair<int, int>>{{60, 70}}));
    EXPECT_EQ(dialog->edited().metronomeNotes[1], 60);
    EXPECT_EQ(dialog->edited().metronomeNotes[0], prefs.metronomeNotes[0]);
}

TEST_F(PreferencesDialogTest, ADelayIsNotPreviewedButSavedOnOk)
{
    auto dialog = open();
    // A delay marks the dialog as changed but is neither previewed nor collected at once. edited()
    // therefore still gives 0 here, and accept() picks up the 120 before it saves.
    child<QSpinBox>(*dialog, "MidiDelay3")->setValue(120);
    EXPECT_EQ(previews, 0);
    EXPECT_TRUE(dialog->isDirty());
    EXPECT_EQ(dialog->edited().playbackDelays[2], 0);
    dialog->accept();
    EXPECT_EQ(dialog->edited().playbackDelays[2], 120);
    EXPECT_EQ(loadPreferences(settings).playbackDelays[2], 120);
}

}  // namespace

namespace {

// Replaces the dialog's file choice and import for one test.
struct PatchImportSeams {
    // The hooks are static and would outlive the test, together with their references to its local
    // variables. A destructor clears them even when an ASSERT leaves the test early.
    ~PatchImportSeams()
    {
        PreferencesDialog::choosePatchFile = nullptr;
        PreferencesDialog::importPatch = nullptr;
    }
};

// Chooses "Import..." in a port's patch list as a user does.
void chooseImport(QComboBox* combo)
{
    const int index = combo->findData(QStringLiteral("@import"));
    // The import entry has to be the last in the list. ASSERT leaves only this helper, so the
    // calling test carries on after a failure.
    ASSERT_EQ(index, combo->count() - 1);
    combo->setCurrentIndex(index);
    // Qt emits activated only when a user makes the choice, not for setCurrentIndex, so the signal
    // is sent by hand after the index has changed.
    emit combo->activated(index);
}

}  // namespace

TEST_F(PreferencesDialogTest, AnImportThatGivesNoPatchKeepsThePreviousOne)
{
    PatchImportSeams seams;
    struct Case {
        const char* what;
        QString chosen;
        bool throws;
        QStringList boxes;
    };
    const Case cases[] = {
        {"file choice cancelled", QString(), false, {}},
        {"import fails", QStringLiteral("/some/Set.gpp"), true,
         {QStringLiteral("Instrument Patch / Could not save the patch file.")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        previews = 0;
        Preferences prefs;
        prefs.playbackPatches[1] = QStringLiteral("General MIDI");
        auto dialog = open(prefs);
        PreferencesDialog::choosePatchFile = [&](QWidget*) { return c.chosen; };
        PreferencesDialog::importPatch = [&](tavlo::PatchCatalogue&, const QString&) -> tavlo::PatchImport {
            if (c.throws)
                throw std::runtime_error("Could not save the patch file.");
            return {};
        };
        Boxes boxes;
        auto* combo = child<QComboBox>(*dialog, "MidiPatch2");
        const int itemsBefore = combo->count();
        chooseImport(combo);
        // The import entry was current for a moment. The earlier patch must come back without a
        // preview or a mark of change, or the entry could end up in the record as a patch name.
        EXPECT_EQ(combo->currentText(), QStringLiteral("General MIDI"));
        EXPECT_EQ(combo->count(), itemsBefore);
        EXPECT_EQ(previews, 0);
        EXPECT_FALSE(dialog->isDirty());
        EXPECT_EQ(boxes.shown, c.boxes);
        EXPECT_EQ(dialog->edited().playbackPatches[1], QStringLiteral("General MIDI"));
    }
}

TEST_F(PreferencesDialogTest, AnImportedPatchIsOfferedOnEveryPortAndGoesWithCancel)
{
    const QString source = dir.filePath(QStringLiteral("downloads/Rock.gpp"));
    tavlo::test::writeFile(source, tavlo::test::patchText(QStringLiteral("Rock")));
    const QString copy = dir.filePath(QStringLiteral("gpp/Rock.gpp"));
    PatchImportSeams seams;
    PreferencesDialog::choosePatchFile = [&](QWidget*) { return source; };

    // Cancel comes first, while the gpp folder has no Rock.gpp. The accepted round leaves its copy
    // behind, and the last part of the test depends on that, so the two cannot change places.
    for (const bool accepted : {false, true}) {
        SCOPED_TRACE(accepted ? "OK" : "Cancel");
        previews = 0;
        auto dialog = open();
        chooseImport(child<QComboBox>(*dialog, "MidiPatch3"));
        for (const char* name : {"MidiPatch1", "MidiPatch2", "MidiPatch3", "MidiPatch4"}) {
            SCOPED_TRACE(name);
            auto* combo = child<QComboBox>(*dialog, name);
            // The import entry remains last, which puts the new patch second from the end in all
            // four lists, although only port 3 selects it.
            EXPECT_EQ(combo->itemText(combo->count() - 2), QStringLiteral("Rock"));
            EXPECT_EQ(combo->itemData(combo->count() - 1).toString(), QStringLiteral("@import"));
            EXPECT_EQ(combo->currentText(), QLatin1String(name) == QLatin1String("MidiPatch3")
                                                ? QStringLiteral("Rock")
                                                : QStringLiteral("General MIDI"));
        }
        EXPECT_EQ(previews, 1) << "the new patch is previewed once, the import entry never";
        EXPECT_EQ(dialog->edited().playbackPatches[2], QStringLiteral("Rock"));
        EXPECT_TRUE(QFileInfo::exists(copy));
        // The temporary folder may be reached through a link, so the path is resolved here before
        // it is compared with the recorded one.
        EXPECT_EQ(dialog->importedPatchFiles(), QSet<QString>{QFileInfo(copy).canonicalFilePath()});

        // Choosing another patch and back leaves the import in the list.
        auto* combo = child<QComboBox>(*dialog, "MidiPatch3");
        combo->setCurrentIndex(0);
        combo->setCurrentIndex(combo->findData(QStringLiteral("Rock")));
        if (accepted) {
            dialog->accept();
            EXPECT_TRUE(QFileInfo::exists(copy));
            EXPECT_EQ(loadPreferences(settings, tavlo::test::sourceAssetsDir()).playbackPatches[2],
                      QStringLiteral("Rock"));
        } else {
            dialog->reject();
            EXPECT_FALSE(QFileInfo::exists(copy));
            EXPECT_EQ(reverts, 1);
        }
    }

    // The file is there at opening now: importing it again and cancelling keeps it.
    auto dialog = open();
    chooseImport(child<QComboBox>(*dialog, "MidiPatch1"));
    EXPECT_EQ(child<QComboBox>(*dialog, "MidiPatch1")->currentText(), QStringLiteral("Rock"));
    // The set holds what Cancel may delete. This file existed before the dialog opened, so
    // importing it again must not enter it.
    EXPECT_TRUE(dialog->importedPatchFiles().isEmpty());
    dialog->reject();
    EXPECT_TRUE(QFileInfo::exists(copy));
}

TEST_F(PreferencesDialogTest, CancelDeletesOnlyFilesItMadeInThePatchFolder)
{
    const QString folder = dir.filePath(QStringLiteral("gpp"));
    const QString victim = dir.filePath(QStringLiteral("victim.gpp"));  // beside the settings file
    const QString present = folder + QStringLiteral("/Present.gpp");
    const QString hidden = folder + QStringLiteral("/.Hidden.gpp");
    const QString linked = folder + QStringLiteral("/Linked.gpp");
    const QString made = folder + QStringLiteral("/Made.gpp");
    // The import hook returns name and reported as its result, whether or not such a file was
    // made. keeps is a file that must still exist after Cancel, and recorded says whether the
    // dialog should note the reported path for deletion.
    struct Case {
        const char* what;
        QString name;
        QString reported;
        QString keeps;
        bool recorded;
    };
    const Case cases[] = {
        {"a name leading out of the folder", QStringLiteral("../victim"), folder + QStringLiteral("/../victim.gpp"),
         victim, false},
        {"a file present at opening", QStringLiteral("Present"), present, present, false},
        {"a hidden file present at opening", QStringLiteral(".Hidden"), hidden, hidden, false},
        {"a file made, then replaced by a link", QStringLiteral("Linked"), linked, victim, true},
        {"a path that does not end in .gpp", QStringLiteral("x"), folder + QStringLiteral("/x"), QString(), false},
    };
    PatchImportSeams seams;
    PreferencesDialog::choosePatchFile = [](QWidget*) { return QStringLiteral("/chosen.gpp"); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // These files are written before the dialog opens, so that it finds them already there.
        for (const QString& file : {victim, present, hidden})
            tavlo::test::writeFile(file, tavlo::test::patchText(QStringLiteral("Keep")));
        // Linked.gpp must be absent at opening, or the dialog would take it for an older file and
        // not record it. Removing a link leaves its target alone.
        QFile::remove(linked);
        auto dialog = open();
        PreferencesDialog::importPatch = [&](tavlo::PatchCatalogue&, const QString&) {
            if (c.reported == linked)
                tavlo::test::writeFile(linked, tavlo::test::patchText(QStringLiteral("Made")));
            return tavlo::PatchImport{c.name, c.reported};
        };
        chooseImport(child<QComboBox>(*dialog, "MidiPatch4"));
        EXPECT_EQ(dialog->importedPatchFiles().size(), c.recorded ? 1 : 0);
        // The path was recorded as a file made by the import, but by the time of Cancel it is a
        // link to the victim. Deleting must not go through the link to that file.
        if (c.reported == linked) {
            ASSERT_TRUE(QFile::remove(linked));
            ASSERT_TRUE(QFile::link(victim, linked));
        }
        dialog->reject();
        if (!c.keeps.isEmpty())
            EXPECT_TRUE(QFileInfo::exists(c.keeps)) << c.keeps.toStdString();
        // The victim is checked in each round, including those where keeps names another file or
        // none.
        EXPECT_TRUE(QFileInfo::exists(victim));
    }

    // The real case beside them: a file the import made is deleted.
    auto dialog = open();
    PreferencesDialog::importPatch = [&](tavlo::PatchCatalogue&, const QString&) {
        tavlo::test::writeFile(made, tavlo::test::patchText(QStringLiteral("Made")));
        return tavlo::PatchImport{QStringLiteral("Made"), made};
    };
    chooseImport(child<QComboBox>(*dialog, "MidiPatch4"));
    EXPECT_TRUE(dialog->isDirty());
    dialog->reject();
    EXPECT_FALSE(QFileInfo::exists(made));
    EXPECT_TRUE(QFileInfo::exists(present));
}

TEST_F(PreferencesDialogTest, AStoredImportEntryIsNoPatch)
{
    Preferences prefs;
    prefs.playbackPatches[0] = QStringLiteral("@import");
    auto dialog = open(prefs);
    EXPECT_EQ(child<QComboBox>(*dialog, "MidiPatch1")->currentText(), QStringLiteral("General MIDI"));
    EXPECT_EQ(dialog->edited().playbackPatches[0], QStringLiteral("@import")) << "untouched until collected";
    // Changing an unrelated control makes the dialog collect the patch lists too. The list shows
    // General MIDI for the entry it could not accept, and that now replaces the stored text. The
    // single preview counted below comes from this toggle, not from opening.
    child<QCheckBox>(*dialog, "ReopenLastFile")->toggle();
    EXPECT_EQ(dialog->edited().playbackPatches[0], QStringLiteral("General MIDI"));
    EXPECT_EQ(previews, 1);
}

TEST_F(PreferencesDialogTest, EachClickRowEditsTheKeyOfItsOwnNumber)
{
    for (const int click : {0, 1}) {
        SCOPED_TRACE(click);
        auto dialog = open();
        // The temporary byte array lives until the end of the whole statement, so the name stays
        // valid during the lookup.
        child<QSpinBox>(*dialog, QStringLiteral("MetronomeNote%1").arg(click).toLatin1())->setValue(50);
        child<QSpinBox>(*dialog, QStringLiteral("MetronomeVelocity%1").arg(click).toLatin1())->setValue(60);
        dialog->accept();
        const QSettings file(settings, QSettings::IniFormat);
        const Preferences defaults;
        // Both keys are read after each edit. If the rows were swapped, the changed value would
        // turn up under the other number and the default under this one.
        for (const int key : {0, 1}) {
            EXPECT_EQ(file.value(QStringLiteral("Metronome/Note%1").arg(key)).toInt(),
                      key == click ? 50 : defaults.metronomeNotes[key]);
            EXPECT_EQ(file.value(QStringLiteral("Metronome/Velocity%1").arg(key)).toInt(),
                      key == click ? 60 : defaults.metronomeVelocities[key]);
        }
        // Removing the file keeps values saved in this round from satisfying the checks of the
        // next.
        QFile::remove(settings);
    }
}
