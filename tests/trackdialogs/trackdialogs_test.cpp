// The track properties dialog with its tuning rows and library, and the
// instrument dialog, each on a copy of a track record.

#include "commandtest.h"

#include "dialogs/trackdialogs.h"
#include "score/tuninglibrary.h"
#include "model/access.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

using tavlo::AddTrackPropertiesDialog;
using tavlo::InstrumentDialog;
using tavlo::Json;
using tavlo::test::BoxCloser;
using tavlo::test::SettingsFixture;

namespace {

// Builds a track record whose strings have the given MIDI pitches, string 1 first and numbered
// from 1. The record is copied out of a temporary document, so it stands alone and callers may
// change it freely.
Json trackWithStrings(std::vector<int> pitches)
{
    Json track = tavlo::trackRecord(tavlo::test::makeDocument(1, 1), 0);
    track["strings"] = Json::array();
    for (size_t i = 0; i < pitches.size(); ++i)
        track["strings"].push_back(Json{{"$type", "GuitarString"}, {"number", int(i) + 1}, {"value", pitches[i]}});
    return track;
}

// Gives null when no child has both this type and this name; the tests use that to prove that a
// control was not built.
template <typename T>
T* child(QWidget& dialog, const QString& name)
{
    return dialog.findChild<T*>(name);
}

// Rows count from 1 like the string numbers. A row past the last gives null, which is what ends
// the counting loop in RowsStringCountsAndSizes.
QSpinBox* pitchEdit(QWidget& dialog, int row)
{
    return child<QSpinBox>(dialog, QStringLiteral("TrackString_%1").arg(row));
}

// Reads the number stored as each item's data, not its text, so the labels may change without
// touching the expectations.
std::vector<int> comboNumbers(QComboBox* combo)
{
    std::vector<int> numbers;
    for (int i = 0; i < combo->count(); ++i)
        numbers.push_back(combo->itemData(i).toInt());
    return numbers;
}

// Pitches in stored order, string 1 first. The record must have a "strings" array with an integer
// "value" in each entry.
std::vector<int> resultPitches(const Json& result)
{
    std::vector<int> pitches;
    for (const Json& string : result["strings"])
        pitches.push_back(string["value"].get<int>());
    return pitches;
}

// A track shape and the dialog it should produce. "offered" lists the string counts in the combo,
// "rows" the pitch rows that exist and "visible" those not hidden.
struct ShapeCase {
    const char* what;
    std::vector<int> strings;
    bool percussion;
    bool newTrack;
    std::vector<int> offered;
    int rows;
    int visible;
    QSize size;
};

TEST(TrackPropertiesDialog, RowsStringCountsAndSizes)
{
    tavlo::test::application();
    SettingsFixture settings;
    const std::vector<int> six{64, 59, 55, 50, 45, 40};
    // The offered counts are 4 to 7, widened to take in the track's own count: 3 strings give 3 to
    // 7, 9 strings give 4 to 9. There are as many rows as the largest count offered, and two more
    // rows make the dialog 40 pixels taller (396 to 436).
    const ShapeCase cases[] = {
        {"three", {60, 55, 50}, false, false, {3, 4, 5, 6, 7}, 7, 3, QSize(710, 396)},
        {"nine", {64, 59, 55, 50, 45, 40, 35, 30, 25}, false, false, {4, 5, 6, 7, 8, 9}, 9, 9, QSize(710, 436)},
        {"new", six, false, true, {4, 5, 6, 7}, 7, 6, QSize(710, 396)},
        {"drums", six, true, false, {}, 0, 0, QSize(415, 182)},
    };
    for (const ShapeCase& c : cases) {
        Json track = trackWithStrings(c.strings);
        track["isPercussionTrack"] = c.percussion;
        AddTrackPropertiesDialog dialog(track, nullptr, settings.path, c.newTrack, {});
        EXPECT_EQ(dialog.size(), c.size) << c.what;
        EXPECT_EQ(dialog.objectName(), c.percussion ? QStringLiteral("AddPercussionPropertiesDialog")
                                                    : QStringLiteral("AddInstrumentPropertiesDialog"));
        auto* strings = child<QComboBox>(dialog, QStringLiteral("TrackStrings"));
        // A percussion dialog has no string combo at all, so the loop must move on before the
        // checks below that read it.
        if (c.percussion) {
            EXPECT_EQ(strings, nullptr) << c.what;
            continue;
        }
        ASSERT_NE(strings, nullptr) << c.what;
        EXPECT_EQ(comboNumbers(strings), c.offered) << c.what;
        int rows = 0;
        int visible = 0;
        // Rows beyond the current string count exist but are hidden. The dialog is never shown
        // here, so isVisible would be false throughout; isVisibleTo tells what would appear if it
        // were.
        for (int i = 1; pitchEdit(dialog, i); ++i) {
            ++rows;
            visible += pitchEdit(dialog, i)->parentWidget()->isVisibleTo(&dialog) ? 1 : 0;
        }
        EXPECT_EQ(rows, c.rows) << c.what;
        EXPECT_EQ(visible, c.visible) << c.what;
    }
}

// Choosing a string count replaces the pitches and the colour on new and existing tracks alike.
// The instrument follows the count only on a new track: 30 for six strings and 34 for four, while
// an existing track keeps its 27.
TEST(TrackPropertiesDialog, StringCountSetsDefaultPitchesColourAndNewInstrument)
{
    tavlo::test::application();
    SettingsFixture settings;
    const std::vector<int> six{64, 59, 55, 50, 45, 40};

    // A new track: default pitches and colour at once, instrument by count.
    Json fresh = trackWithStrings(six);
    // The record says blue, yet the new-track dialog must show Red, so the colour comes from the
    // six strings and not from the record.
    fresh["color"] = Json{{"r", 0}, {"g", 0}, {"b", 255}};
    AddTrackPropertiesDialog created(fresh, nullptr, settings.path, true, {});
    EXPECT_EQ(created.colorCombo->currentText(), QStringLiteral("Red"));
    EXPECT_EQ(created.instrument, 30);
    // findData turns the count into a combo index. The change signal runs synchronously, so the
    // instrument can be checked on the next line.
    created.stringsCombo->setCurrentIndex(created.stringsCombo->findData(4));
    EXPECT_EQ(created.instrument, 34);
    created.accept();
    EXPECT_EQ(resultPitches(created.result()), (std::vector<int>{43, 38, 33, 28}));
    EXPECT_EQ(created.result()["channel"]["instrument"], 34);

    struct Case {
        int count;
        std::vector<int> pitches;
        const char* colour;
    };
    // Five strings extend the four-string tuning downwards with 23, and seven extend the
    // six-string one with 35. The tracks start a little below standard, from 62 to 38, so a pitch
    // left unreplaced would show.
    const Case cases[] = {
        {7, {64, 59, 55, 50, 45, 40, 35}, "Red"},
        {4, {43, 38, 33, 28}, "Yellow"},
        {5, {43, 38, 33, 28, 23}, "Yellow"},
    };
    for (const Case& c : cases) {
        Json track = trackWithStrings({62, 57, 53, 48, 43, 38});
        track["channel"]["instrument"] = 27;
        AddTrackPropertiesDialog dialog(track, nullptr, settings.path, false, {});
        dialog.stringsCombo->setCurrentIndex(dialog.stringsCombo->findData(c.count));
        EXPECT_EQ(dialog.colorCombo->currentText(), QString::fromLatin1(c.colour)) << c.count;
        auto* banjo = child<QCheckBox>(dialog, QStringLiteral("TrackOption_isBanjoTrack"));
        // The banjo box can be used only with five strings.
        EXPECT_EQ(banjo->isEnabled(), c.count == 5) << c.count;
        dialog.accept();
        EXPECT_EQ(resultPitches(dialog.result()), c.pitches) << c.count;
        EXPECT_EQ(dialog.result()["channel"]["instrument"], 27) << c.count;
    }
}

// A refused accept leaves result() equal to the record passed in, and the dialog can be corrected
// and accepted again. The first block relies on this by using one dialog for two refusals and a
// success.
TEST(TrackPropertiesDialog, AcceptChecksNameAndStavesAndWritesTheRecord)
{
    tavlo::test::application();
    SettingsFixture settings;
    const Json track = trackWithStrings({64, 59, 55, 50, 45, 40});
    {
        AddTrackPropertiesDialog dialog(track, nullptr, settings.path, false, {});
        // A name of spaces only is refused, but an accepted name is stored as typed, with its
        // outer spaces, as "  Lead " shows further down.
        dialog.nameEdit->setText(QStringLiteral("   "));
        dialog.accept();
        EXPECT_EQ(dialog.result(), track);
        dialog.nameEdit->setText(QStringLiteral("  Lead "));
        // With both notation and tablature off the track would have no staff, so accept refuses
        // although the name is now good.
        dialog.options.at("notation")->setChecked(false);
        dialog.options.at("tablature")->setChecked(false);
        dialog.accept();
        EXPECT_EQ(dialog.result(), track);
        dialog.options.at("tablature")->setChecked(true);
        // extendRhythmic is ticked while showRhythm is off; the record must then get false,
        // because the first option counts only together with the second.
        dialog.options.at("extendRhythmic")->setChecked(true);
        dialog.options.at("showRhythm")->setChecked(false);
        dialog.accept();
        const Json& result = dialog.result();
        EXPECT_EQ(result["name"], "  Lead ");
        EXPECT_EQ(result["settings"]["extendRhythmic"], false);
        EXPECT_EQ(result["settings"]["forceChannels"], false);
        EXPECT_EQ(result["settings"]["notation"], false);
        EXPECT_EQ(result["clefTranspose"], track["clefTranspose"]);  // strings unchanged
        EXPECT_TRUE(result.contains("indicateTuning"));
    }
    // The last string decides the clef transposition of a changed tuning.
    for (const auto& [low, clef] : {std::pair{28, 12}, {40, 0}, {33, 12}, {34, 0}}) {
        Json changed = track;
        // 5 is a value the rule never produces, so a transposition that was not recalculated would
        // stand out.
        changed["clefTranspose"] = 5;
        AddTrackPropertiesDialog dialog(changed, nullptr, settings.path, false, {});
        // Makes the tuning differ in every case. With low = 40 string 6 already has that pitch,
        // and without this line the tuning would count as unchanged and the 5 would stay.
        pitchEdit(dialog, 1)->setValue(63);
        pitchEdit(dialog, 6)->setValue(low);
        dialog.accept();
        EXPECT_EQ(dialog.result()["clefTranspose"], clef) << low;
    }
    // A damaged record gets defaults and no crash.
    Json damaged = Json{{"name", "Bare"}};
    AddTrackPropertiesDialog bare(damaged, nullptr, settings.path, false, {});
    bare.accept();
    EXPECT_EQ(bare.result()["name"], "Bare");
    EXPECT_EQ(bare.result()["color"]["r"], 255);
    // A percussion record changes only its name, colour and notation settings.
    Json drums = track;
    drums["isPercussionTrack"] = true;
    AddTrackPropertiesDialog kit(drums, nullptr, settings.path, false, {});
    kit.accept();
    // Starts from the whole input record, so strings, clefTranspose and channel must come through
    // untouched. The two staff settings are copied from the result, which means their values are
    // not checked here, only that nothing unexpected changes beside them.
    Json expected = drums;
    expected["color"]["r"] = 255;
    expected["color"]["g"] = 0;
    expected["color"]["b"] = 0;
    expected["settings"]["notation"] = kit.result()["settings"]["notation"];
    expected["settings"]["tablature"] = kit.result()["settings"]["tablature"];
    expected["settings"]["forceChannels"] = false;
    EXPECT_EQ(kit.result(), expected);
}

// Each string is held to 0 to 127 by itself. String 1 stays at 127 while string 2 goes from 59 to
// 60, so a shift at a limit changes the intervals between strings.
TEST(TrackPropertiesDialog, ShiftingClampsAndMatchesPresetsOnce)
{
    tavlo::test::application();
    SettingsFixture settings;
    AddTrackPropertiesDialog dialog(trackWithStrings({127, 59, 55, 50, 45, 0}), nullptr, settings.path, false, {});
    dialog.shiftTuning(1);
    EXPECT_EQ(pitchEdit(dialog, 1)->value(), 127);
    EXPECT_EQ(pitchEdit(dialog, 2)->value(), 60);
    // String 6 has gone from 0 to 1; the first step down brings it back to 0 and the second must
    // leave it there.
    dialog.shiftTuning(-1);
    dialog.shiftTuning(-1);
    EXPECT_EQ(pitchEdit(dialog, 6)->value(), 0);
    // Standard tuning reached by a shift selects its preset.
    AddTrackPropertiesDialog low(trackWithStrings({63, 58, 54, 49, 44, 39}), nullptr, settings.path, false, {});
    low.shiftTuning(1);
    EXPECT_GT(low.presetCombo->currentIndex(), 0);
    // A stock preset has -1 under this role. The check also proves that the role is filled,
    // because toInt on an empty variant would give 0.
    EXPECT_EQ(low.presetCombo->currentData(Qt::UserRole + 1).toInt(), -1);
    EXPECT_FALSE(low.addButton->isEnabled());
    EXPECT_EQ(low.addButton->toolTip(), QStringLiteral("Stock tuning cannot be edited"));
}

// Writes the library as JSON text under the key the dialog reads. Call it before building the
// dialog that should see the entries.
void storeLibrary(const QString& path, const Json& library)
{
    QSettings settings(path, QSettings::IniFormat);
    settings.setValue(QStringLiteral("Tunings/Library"), QString::fromStdString(library.dump()));
    settings.sync();
}

// One dialog is taken through a run of edits, and each step depends on the library left by the one
// before. The library starts with 2 entries, stays at 2 after the refused name, grows to 3 with
// "Low C", survives a failed delete and returns to 2. The change callback fires only for the two
// saves that succeed.
TEST(TuningLibraryDialog, CombosButtonsSavesAndRefusals)
{
    tavlo::test::application();
    SettingsFixture settings;
    // The stored entries lack some of the keys that a newly saved tuning has, and "Seven" has no
    // instrument either; loading must accept that.
    const Json dropD{{"name", "Drop D"}, {"values", {64, 59, 55, 50, 45, 37}}, {"instrument", 29}};
    const Json sevenString{{"name", "Seven"}, {"values", {64, 59, 55, 50, 45, 40, 33}}};
    storeLibrary(settings.path, Json::array({dropD, sevenString}));
    Json track = trackWithStrings({64, 59, 55, 50, 45, 37});
    track["channel"]["instrument"] = 27;
    AddTrackPropertiesDialog dialog(track, nullptr, settings.path, false, {});
    int changed = 0;
    dialog.tuningLibraryChanged = [&] { ++changed; };

    // Only six-string tunings are listed; the saved one is selected.
    for (int i = 1; i < dialog.presetCombo->count(); ++i) {
        const Json values = Json::parse(dialog.presetCombo->itemData(i).toString().toStdString());
        EXPECT_EQ(values.size(), 6u) << i;
    }
    EXPECT_EQ(dialog.presetCombo->currentText(), QStringLiteral("Drop D"));
    EXPECT_TRUE(dialog.addButton->isEnabled());
    EXPECT_TRUE(dialog.removeButton->isEnabled());
    EXPECT_EQ(dialog.addButton->toolTip(), QStringLiteral("Edit saved tuning"));
    // 36 matches no preset, so the combo falls back to the custom item and the add button changes
    // from editing the saved tuning to adding a new one.
    pitchEdit(dialog, 6)->setValue(36);
    EXPECT_EQ(dialog.presetCombo->currentIndex(), 0);
    EXPECT_EQ(dialog.addButton->toolTip(), QStringLiteral("Add this tuning to the library"));
    EXPECT_FALSE(dialog.removeButton->isEnabled());

    // A new tuning whose name differs only in case is refused.
    {
        BoxCloser closer;
        // Must be in place before editTuning, which returns only once the editor has closed. The
        // handler fills in the editor and accepts it, and the closer keeps the text of the message
        // that follows.
        closer.answers[QStringLiteral("TuningEditorDialog")] = [](QWidget* editor) {
            editor->findChild<QLineEdit*>(QStringLiteral("TuningName"))->setText(QStringLiteral("drop d"));
            static_cast<QDialog*>(editor)->accept();
        };
        dialog.editTuning();
        EXPECT_EQ(closer.texts, QStringList{QStringLiteral("A saved tuning already has that name.")});
        EXPECT_EQ(dialog.library.size(), 2u);
    }
    // A new name is saved with all six keys as compact JSON.
    {
        BoxCloser closer;
        closer.answers[QStringLiteral("TuningEditorDialog")] = [](QWidget* editor) {
            // The outer spaces are there to be trimmed: the entry is stored as "Low C". Track
            // names, by contrast, keep theirs.
            editor->findChild<QLineEdit*>(QStringLiteral("TuningName"))->setText(QStringLiteral(" Low C "));
            editor->findChild<QLineEdit*>(QStringLiteral("TuningScoreLabel"))->setText(QStringLiteral("C"));
            static_cast<QDialog*>(editor)->accept();
        };
        dialog.editTuning();
        EXPECT_TRUE(closer.texts.isEmpty());
    }
    ASSERT_EQ(dialog.library.size(), 3u);
    EXPECT_EQ(changed, 1);
    // The new entry goes to the end. Its instrument 27 comes from the track and its last pitch 36
    // from the spin box changed above.
    const Json saved = dialog.library[2];
    EXPECT_EQ(saved, (Json{{"name", "Low C"}, {"scoreLabel", "C"}, {"instrument", 27},
                           {"values", {64, 59, 55, 50, 45, 36}}, {"simulate12", false}, {"banjo", false}}))
        << saved.dump();
    const QString stored = QSettings(settings.path, QSettings::IniFormat).value(QStringLiteral("Tunings/Library")).toString();
    EXPECT_EQ(stored.toStdString(), dialog.library.dump());
    EXPECT_EQ(dialog.presetCombo->currentText(), QStringLiteral("Low C"));

    // A save that fails keeps the library and the combo.
    const QString good = dialog.settingsFile;
    // A plain file now has the name that the path below uses as a directory, so the settings file
    // cannot be created there, whatever rights the user running the test has.
    QFile blocker(settings.dir.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    dialog.settingsFile = settings.dir.filePath(QStringLiteral("file/TavloGuitar.ini"));
    const int items = dialog.presetCombo->count();
    {
        BoxCloser closer;
        closer.answerYes = true;
        dialog.deleteSavedTuning();
        // The question comes first and the failure message second. A delete that could not be
        // written must leave the entry, the combo items and the callback count as they were.
        EXPECT_EQ(closer.texts, (QStringList{QStringLiteral("Delete saved tuning \"Low C\"?"),
                                             QStringLiteral("Could not save the tuning library to your settings file.")}));
    }
    EXPECT_EQ(dialog.library.size(), 3u);
    EXPECT_EQ(dialog.presetCombo->count(), items);
    EXPECT_EQ(changed, 1);

    // Deleting with the file back: the entry goes, the custom item is selected.
    dialog.settingsFile = good;
    {
        BoxCloser closer;
        // Deleting cannot be undone from the box, so No has to be the default button.
        closer.onBox = [](QMessageBox* box) { EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::No)); };
        closer.answerYes = true;
        dialog.deleteSavedTuning();
    }
    EXPECT_EQ(dialog.library.size(), 2u);
    EXPECT_EQ(dialog.presetCombo->currentIndex(), 0);
    EXPECT_EQ(changed, 2);
    // Reads the file again to prove that the deletion reached the disk and not only the dialog's
    // own copy.
    EXPECT_EQ(tavlo::loadTuningLibrary(good), dialog.library);
}

// Programs are grouped in families of eight, so 128 programs make 16 top-level items and program p
// is child p % 8 of item p / 8.
TEST(InstrumentDialog, TreeFamiliesCurrentItemsAndResult)
{
    tavlo::test::application();
    QStringList names;
    for (int p = 0; p < 128; ++p)
        names << QStringLiteral("Sound %1").arg(p);
    Json guitar = trackWithStrings({64, 59, 55, 50, 45, 40});
    guitar["channel"]["instrument"] = 25;

    struct Case {
        const char* what;
        bool percussion;
        int program;
        bool generalMidi;
        QString family;   // expanded parent, empty for a top-level item
        QString current;
        int topLevel;
    };
    // Program 25 lies in 24 to 31, called "Guitar" for General MIDI and by its numbers otherwise.
    // Percussion lists kits under one parent. A program outside the lists, such as kit 26 or -1,
    // gets a top-level item of its own, which raises the count to 2 or 17.
    const Case cases[] = {
        {"gm", false, 25, true, "Guitar", "25 - Sound 25", 16},
        {"other port", false, 25, false, "Programs 24\u201331", "25 - Sound 25", 16},
        {"kit", true, 25, true, "Drum Kits", "25 - TR-808", 1},
        {"odd kit", true, 26, true, "", "Drum kit (program 26)", 2},
        {"unassigned", false, -1, true, "", "Unassigned", 17},
    };
    for (const Case& c : cases) {
        Json track = guitar;
        track["isPercussionTrack"] = c.percussion;
        track["channel"]["instrument"] = c.program;
        InstrumentDialog dialog(track, names, nullptr, c.generalMidi);
        EXPECT_EQ(dialog.size(), QSize(566, 398));
        QTreeWidgetItem* item = dialog.tree->currentItem();
        ASSERT_NE(item, nullptr) << c.what;
        EXPECT_EQ(item->text(0), c.current) << c.what;
        EXPECT_EQ(item->parent() ? item->parent()->text(0) : QString(), c.family) << c.what;
        if (item->parent())
            EXPECT_TRUE(item->parent()->isExpanded()) << c.what;
        EXPECT_EQ(dialog.tree->topLevelItemCount(), c.topLevel) << c.what;
        dialog.accept();
        // Accepting without a change must return the program it was opened with, also for -1 and
        // for the unlisted kit 26.
        EXPECT_EQ(dialog.result()["channel"]["instrument"], c.program) << c.what;
        EXPECT_EQ(dialog.result()["channel"]["bank"], 0) << c.what;
        EXPECT_EQ(dialog.result()["settings"]["autoLetRing"], false) << c.what;
        EXPECT_EQ(dialog.result()["settings"]["autoBrush"], false) << c.what;
    }

    // A family item can be neither heard nor accepted; a double click on a
    // program accepts it with the bank and boxes.
    InstrumentDialog dialog(guitar, names, nullptr, true);
    // -1 is no program, so a callback with program 0 would still be noticed.
    int heard = -1;
    dialog.listen = [&](int program, int) { heard = program; };
    dialog.tree->setCurrentItem(dialog.tree->topLevelItem(0));
    EXPECT_FALSE(dialog.listenButton->isEnabled());
    EXPECT_FALSE(dialog.okButton->isEnabled());
    // Calls accept directly, past the disabled button: the dialog itself must refuse a family item
    // and leave the result as the record passed in.
    dialog.accept();
    EXPECT_EQ(dialog.result(), guitar);
    EXPECT_NE(dialog.result(), Json());
    // Family 4, third child: 4 * 8 + 2 = 34.
    QTreeWidgetItem* program = dialog.tree->topLevelItem(4)->child(2);  // 34
    dialog.tree->setCurrentItem(program);
    dialog.listenButton->click();
    EXPECT_EQ(heard, 34);
    dialog.bankBox->setValue(3);
    dialog.letRingBox->setChecked(true);
    emit dialog.tree->itemDoubleClicked(program, 0);
    EXPECT_EQ(dialog.result()["channel"]["instrument"], 34);
    EXPECT_EQ(dialog.result()["channel"]["bank"], 3);
    EXPECT_EQ(dialog.result()["settings"]["autoLetRing"], true);
}

}  // namespace
