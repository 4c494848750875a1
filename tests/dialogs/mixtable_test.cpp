// The mix table dialog: rows started from the mix state or the stored
// items, what OK writes for enabled and unchecked rows, and that an
// untouched OK gives back stored values the widgets clamp or cannot show.

#include "dialogs/mixtabledialog.h"

#include "corpus.h"
#include "gp/gp.h"
#include "model/defaults.h"
#include "panes/mixerwidgets.h"
#include "document_paths.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QSpinBox>

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <vector>

using tavlo::Json;
using tavlo::dialogs::MixTable;

namespace {

// Rows without a stored item start from these values: program 25, volume 13 and tempo 120 show up
// in the layout test. None of them is written unless its row is enabled.
const Json mixState{{"instrument", 25}, {"volume", 13}, {"balance", 8}, {"chorus", 0}, {"reverb", 0},
                    {"phaser", 0},      {"tremolo", 0}, {"bank", 0},    {"tempo", 120}};

// Duration 0 is the combo's first entry, "Immediately".
Json item(int value, int duration = 0, bool allTracks = false)
{
    return Json{{"$type", "MixTableItem"}, {"value", value}, {"duration", duration}, {"allTracks", allTracks}};
}

// The base for both inputs and expected results, so each case names only the members that matter
// to it.
Json defaultChange()
{
    return tavlo::gp::defaultObject("MixTableChange");
}

// A missing widget is reported by its name, and the null pointer is still returned to the caller.
template <typename T>
T* named(const QWidget& parent, const QString& name)
{
    T* widget = parent.findChild<T*>(name);
    EXPECT_NE(widget, nullptr) << name.toStdString();
    return widget;
}

// One name for each of the 128 programs, so no entry needs the fallback text.
QStringList programNames()
{
    QStringList names;
    for (int i = 0; i < 128; ++i)
        names << QStringLiteral("Patch %1").arg(i);
    return names;
}

// Clicks the real OK button, which works although the dialog is never shown, and returns a copy of
// what it left in the result.
Json accepted(MixTable& dialog)
{
    dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    return dialog.result;
}

}  // namespace

TEST(MixTable, LayoutAndItems)
{
    MixTable dialog(Json(), programNames(), nullptr, mixState, false);
    EXPECT_EQ(dialog.size(), QSize(423, 228));
    EXPECT_EQ(dialog.objectName(), "MixTableChangeDialog");
    auto* duration = named<QComboBox>(dialog, "MixDuration_volume");
    // "Immediately" plus 1 to 16 beats makes 17 entries, so the index equals the number of beats.
    ASSERT_EQ(duration->count(), 17);
    EXPECT_EQ(duration->itemText(0), "Immediately");
    EXPECT_EQ(duration->itemText(1), "1 beat");
    EXPECT_EQ(duration->itemText(2), "2 beats");
    EXPECT_EQ(duration->itemText(16), "16 beats");
    auto* programs = named<QComboBox>(dialog, "MixValue_instrument");
    EXPECT_EQ(programs->currentText(), "25 - Patch 25") << "started from the mix state";
    // The change is null, so the row is off: it displays the mix state's program but cannot be
    // edited.
    EXPECT_FALSE(programs->isEnabled());
    EXPECT_EQ(named<QSpinBox>(dialog, "MixValue_volume")->value(), 13);
    EXPECT_EQ(named<QSpinBox>(dialog, "MixValue_tempo")->value(), 120);

    // With a single name, entry 0 uses it and entries beyond the list fall back to "Program" and
    // their number.
    MixTable shortList(Json(), {QStringLiteral("Only")}, nullptr, mixState, false);
    auto* fallback = named<QComboBox>(shortList, "MixValue_instrument");
    EXPECT_EQ(fallback->itemText(0), "0 - Only");
    EXPECT_EQ(fallback->itemText(127), "Program 127");

    Json drums = defaultChange();
    // Program 26 has no kit name of its own. The combo shows it in a special entry, and OK must
    // give back 26 rather than a named kit.
    drums["instrument"] = item(26);
    MixTable kit(drums, {}, nullptr, mixState, true);
    auto* kits = named<QComboBox>(kit, "MixValue_instrument");
    EXPECT_EQ(kits->currentText(), "Drum kit (program 26)");
    EXPECT_EQ(kits->itemText(0), "0 - Standard");
    EXPECT_EQ(accepted(kit)["instrument"], item(26));
}

TEST(MixTable, AcceptanceRules)
{
    // A null edit means that OK is pressed on an untouched dialog.
    struct Case {
        const char* what;
        Json change;
        std::function<void(MixTable&)> edit;
        std::function<Json()> expected;
    };
    const std::vector<Case> cases = {
        {"null, nothing enabled", Json(), nullptr, [] { return Json(); }},
        {"null, volume 10", Json(),
         [](MixTable& d) {
             // The arrays are indexed by row: 1 is volume, 2 balance and 7 tempo. The row is
             // switched on first, because it starts off when nothing is stored.
             d.enableBoxes[1]->setChecked(true);
             d.valueSpins[1]->setValue(10);
         },
         [] {
             // A change made from nothing also gets hideTempo set to false and a wah record with
             // value -1.
             Json c = defaultChange();
             c["volume"] = item(10);
             c["hideTempo"] = false;
             c["wah"] = Json{{"$type", "WahEffect"}, {"value", -1}, {"display", false}};
             return c;
         }},
        {"stored item untouched",
         [] {
             Json c = defaultChange();
             // Duration 2 and allTracks are set to values other than item()'s defaults, so losing
             // either would show.
             c["volume"] = item(10, 2, true);
             // This extra member is absent from the expected result, although the item beside it
             // comes back unchanged.
             c["_gpifOffset"] = 1234;
             return c;
         }(),
         nullptr,
         [] {
             Json c = defaultChange();
             c["volume"] = item(10, 2, true);
             c["wah"] = Json{{"$type", "WahEffect"}, {"value", -1}, {"display", false}};
             return c;
         }},
        {"pan slider to the left",
         [] {
             Json c = defaultChange();
             // Stored balance is the widget value plus 8: stored 8 is shown as 0, and the slider
             // at -8 is written as 0.
             c["balance"] = item(8);
             return c;
         }(),
         [](MixTable& d) {
             EXPECT_EQ(d.valueSpins[2]->value(), 0);
             // Moves the slider and not the spin box, so the written item shows that both drive
             // the same value.
             d.findChild<MixerSlider*>(QStringLiteral("MixSlider_balance"))->setValue(-8);
         },
         [] {
             Json c = defaultChange();
             c["balance"] = item(0);
             c["wah"] = Json{{"$type", "WahEffect"}, {"value", -1}, {"display", false}};
             return c;
         }},
        {"only a tempo item, unchecked",
         [] {
             Json c = defaultChange();
             // Unchecking the only stored item leaves nothing to write, so the result is null and
             // not an empty change.
             c["tempo"] = item(90);
             return c;
         }(),
         [](MixTable& d) { d.enableBoxes[7]->setChecked(false); }, [] { return Json(); }},
        {"Clear",
         [] {
             Json c = defaultChange();
             c["tempo"] = item(90);
             // Clear drops the chorus item too, whereas unchecking the rows in the next case keeps
             // it.
             c["chorus"] = item(3);
             return c;
         }(),
         [](MixTable& d) { d.findChild<QPushButton*>(QStringLiteral("ClearMixEvent"))->click(); },
         [] { return Json(); }},
        {"a chorus item survives unchecked rows",
         [] {
             Json c = defaultChange();
             c["tempo"] = item(90);
             c["volume"] = item(5);
             c["chorus"] = item(3);
             return c;
         }(),
         [](MixTable& d) {
             // Some entries of the array are null, so each is tested before use. Every box that
             // exists is unchecked, which removes tempo and volume; chorus stays, and the result
             // is therefore not null.
             for (QCheckBox* box : d.enableBoxes)
                 if (box)
                     box->setChecked(false);
         },
         [] {
             Json c = defaultChange();
             c["chorus"] = item(3);
             return c;
         }},
        {"24 beats kept",
         [] {
             Json c = defaultChange();
             // 24 beats is longer than the 16 the combo normally offers.
             c["tempo"] = item(100, 24);
             return c;
         }(),
         [](MixTable& d) {
             // The long duration gets a text of its own, and changing only the tempo to 101 must
             // leave it at 24.
             EXPECT_EQ(d.durationCombos[7]->currentText(), "24 beats");
             d.valueSpins[7]->setValue(101);
         },
         [] {
             Json c = defaultChange();
             c["tempo"] = item(101, 24);
             c["wah"] = Json{{"$type", "WahEffect"}, {"value", -1}, {"display", false}};
             return c;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new dialog for each case, so no edit carries over.
        MixTable dialog(c.change, programNames(), nullptr, mixState, false);
        if (c.edit)
            c.edit(dialog);
        EXPECT_EQ(accepted(dialog), c.expected());
    }
}

// Stored values the widgets clamp or cannot show come back from an
// untouched OK; moving the widget writes the widget's value.
TEST(MixTable, UntouchedRowsKeepWhatWasStored)
{
    struct Case {
        const char* key;
        Json stored;
        std::function<void(MixTable&)> move;
        Json moved;
    };
    // The stored values lie outside what the widgets offer, such as program 200 of 128 or duration
    // -1. Each move goes to a valid value, which must then replace the stored one: the balance
    // widget at -8 is written as 0, and duration index 2 as 2 beats.
    const std::vector<Case> cases = {
        {"volume", item(20), [](MixTable& d) { d.valueSpins[1]->setValue(12); }, item(12)},
        {"balance", item(20), [](MixTable& d) { d.valueSpins[2]->setValue(-8); }, item(0)},
        {"tempo", item(0), [](MixTable& d) { d.valueSpins[7]->setValue(5); }, item(5)},
        {"tempo", item(1000), [](MixTable& d) { d.valueSpins[7]->setValue(998); }, item(998)},
        {"instrument", item(200), [](MixTable& d) { d.instrumentCombo->setCurrentIndex(3); }, item(3)},
        {"volume", item(4, -1), [](MixTable& d) { d.durationCombos[1]->setCurrentIndex(2); }, item(4, 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.stored.dump());
        Json change = defaultChange();
        change[c.key] = c.stored;
        {
            // The first dialog is accepted untouched in its own scope. The move needs a second
            // one, started from the same stored change.
            MixTable dialog(change, programNames(), nullptr, mixState, false);
            EXPECT_EQ(accepted(dialog)[c.key], c.stored);
        }
        MixTable dialog(change, programNames(), nullptr, mixState, false);
        c.move(dialog);
        EXPECT_EQ(accepted(dialog)[c.key], c.moved);
    }
}

// Every mix-table change of the GP5 corpus, accepted untouched, keeps its
// eight parameter items.
TEST(MixTable, CorpusChangesKeepTheirItems)
{
    TAVLO_REQUIRE_CORPUS();
    // Counts the dialogs really checked, since the loops below may skip files and beats.
    int checked = 0;
    for (const auto& file : tavlo::test::corpusFiles("gp5")) {
        SCOPED_TRACE(file.filename().string());
        Json document;
        try {
            document = tavlo::gp::readFile(QString::fromStdString(file.string()));
        } catch (const std::exception&) {
            continue;  // the damaged files of the corpus
        }
        for (const Json& track : tavlo::test::songTracks(document)) {
            // Selects between kit names and program names in the dialog, so percussion tracks go
            // through the drum kit entries.
            const bool percussion = track.value("isPercussionTrack", false);
            for (const Json& measure : track["measures"])
                for (const Json& voice : measure["voices"])
                    for (const Json& beat : voice["beats"]) {
                        // value() returns a copy, and binding it to a const reference keeps it
                        // alive for the rest of the loop body. The reference to the change taken
                        // from it below relies on that.
                        const Json& effect = beat.value("effect", Json());
                        // The order matters: the key is looked up only in an object, and a null
                        // change is skipped like a missing one.
                        if (!effect.is_object() || !effect.contains("mixTableChange")
                            || !effect["mixTableChange"].is_object())
                            continue;
                        const Json& change = effect["mixTableChange"];
                        MixTable dialog(change, programNames(), nullptr, mixState, percussion);
                        const Json result = accepted(dialog);
                        ++checked;
                        for (const char* key : MixTable::keys) {
                            // The null default makes an absent key and a stored null compare as
                            // equal.
                            const Json before = change.value(key, Json());
                            // Has to come before value(), which throws on anything but an object.
                            ASSERT_TRUE(result.is_object()) << change.dump();
                            EXPECT_EQ(result.value(key, Json()), before) << key << " of " << change.dump();
                        }
                    }
        }
    }
    std::cout << "[ corpus   ] " << checked << " mix-table changes checked\n";
    // Fails when no change was checked at all, for instance because every file was skipped as
    // unreadable.
    EXPECT_GT(checked, 0);
}
