// The bend and tremolo bar dialog on null input, on stored records (also
// damaged ones and every bend of the corpus) and through curve clicks.

#include "dialogs/benddialog.h"

#include "corpus.h"
#include "dialogs/bendpreview.h"
#include "gp/gp.h"
#include "gp/save.h"
#include "document_paths.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

using tavlo::Json;

namespace {

using Points = std::vector<std::tuple<int, int, bool>>;

// Reduces each point to three members and drops the others, so tests of extra members look at the
// JSON itself. at() throws on a missing member, which fails the test instead of passing a default.
Points pointsOf(const Json& points)
{
    Points out;
    for (const Json& p : points)
        out.emplace_back(p.at("position").get<int>(), p.at("value").get<int>(), p.at("vibrato").get<bool>());
    return out;
}

Json point(int position, int value, bool vibrato = false)
{
    return Json{{"$type", "BendPoint"}, {"position", position}, {"value", value}, {"vibrato", vibrato}};
}

// An amount of 1.0 in the dialog is 100 as the record's value and 4 as a point's value, and the
// points here lie at positions 0 to 12. A full bend thus has value 100 and points that rise to 4.
Json bend(int type, int value, Json points)
{
    return Json{{"$type", "BendEffect"},
                {"type", {{"$enum", "BendType"}, {"value", type}}},
                {"points", std::move(points)},
                {"value", value}};
}

// Goes through the real button: click() does nothing while OK is disabled, so the checks of result
// would then fail.
void pressOk(BendEffectDialog& dialog)
{
    dialog.findChild<QDialogButtonBox*>(QStringLiteral("EffectButtons"))->button(QDialogButtonBox::Ok)->click();
}

QAbstractButton* preset(BendEffectDialog& dialog, int type)
{
    return dialog.findChild<QAbstractButton*>(QStringLiteral("BendPresetButton%1").arg(type));
}

QStringList amountTexts(BendEffectDialog& dialog)
{
    QStringList texts;
    auto* list = dialog.findChild<QListWidget*>(QStringLiteral("BendAmounts"));
    for (int row = 0; row < list->count(); ++row)
        texts << list->item(row)->text();
    return texts;
}

int amountRow(BendEffectDialog& dialog)
{
    return dialog.findChild<QListWidget*>(QStringLiteral("BendAmounts"))->currentRow();
}

// The labels use the minus sign U+2212, which does not compare equal to an ASCII hyphen.
const QString minus(QChar(0x2212));

}  // namespace

TEST(BendEffectDialog, NullInputShowsTheFirstPreset)
{
    // row is where the amount 1.0 stands in the list. Bends go in steps of 1/4, so it is row 3,
    // "full"; the tremolo bar goes in steps of 1/2, so it is row 1. The spin box holds a positive
    // 1.0 in both cases; the downward direction is in the labels and the point value -4.
    const struct {
        bool tremoloBar;
        const char* name;
        const char* title;
        QSize size;
        int type;
        QStringList labels;
        int row;
        Points points;
    } cases[] = {
        {false, "BendEffectDialog", "Bend Type", {650, 350}, 1,
         {"1/4", "1/2", "3/4", "full", "1 1/4", "1 1/2", "1 3/4", "2", "2 1/4", "2 1/2", "2 3/4", "3"}, 3,
         {{0, 0, false}, {6, 4, false}, {12, 4, false}}},
        {true, "TremoloBarDialog", "Tremolo Bar", {650, 390}, 6,
         {minus + "1/2", minus + "1", minus + "1 1/2", minus + "2", minus + "2 1/2", minus + "3", minus + "3 1/2",
          minus + "4", minus + "4 1/2", minus + "5", minus + "5 1/2", minus + "6"},
         1, {{0, 0, false}, {6, -4, false}, {12, 0, false}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BendEffectDialog dialog(Json(), c.tremoloBar, nullptr);
        EXPECT_EQ(dialog.objectName(), c.name);
        EXPECT_EQ(dialog.windowTitle(), c.title);
        EXPECT_EQ(dialog.size(), c.size);
        ASSERT_TRUE(preset(dialog, c.type));
        EXPECT_TRUE(preset(dialog, c.type)->isChecked());
        EXPECT_EQ(dialog.presetCombo->currentData().toInt(), c.type);
        EXPECT_DOUBLE_EQ(dialog.amountSpin->value(), 1.0);
        EXPECT_EQ(dialog.amountSpin->objectName(), "BendAmount");
        EXPECT_EQ(amountTexts(dialog), c.labels);
        EXPECT_EQ(amountRow(dialog), c.row);
        EXPECT_EQ(pointsOf(dialog.pointsFromTable()), c.points);
        EXPECT_EQ(pointsOf(dialog.curveEditor->curvePoints), c.points);
        EXPECT_TRUE(dialog.pointTable->isHidden());
        auto* listen = dialog.findChild<QToolButton*>(QStringLiteral("EffectPreview"));
        EXPECT_EQ(listen->text(), "Listen");
        EXPECT_EQ(listen->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
        // Before show(), isVisible() is false for every child, and the check on EffectEnabled
        // would pass without meaning anything.
        dialog.show();
        EXPECT_FALSE(dialog.findChild<QWidget*>(QStringLiteral("EffectEnabled"))->isVisible());
        pressOk(dialog);
        if (!c.tremoloBar) {
            // Comparing dump() texts also tells 100 from 100.0, which == treats as equal.
            const Json expected = bend(1, 100, Json::array({point(0, 0), point(6, 4), point(12, 4)}));
            EXPECT_EQ(dialog.result.dump(), expected.dump());
        }
        EXPECT_EQ(pointsOf(dialog.result["points"]), c.points);
    }
}

TEST(BendEffectDialog, StoredRecords)
{
    // The points are out of order, and a point, the type and the record itself each carry an
    // additional member. An untouched OK must return all this to the letter, without sorting or
    // tidying it.
    Json unsorted = bend(2, 75, Json::array({point(12, 0), point(0, 0), point(6, 3)}));
    unsorted["points"][0]["extra"] = "kept";
    unsorted["extra"] = 5;
    unsorted["type"]["extra"] = true;
    const Json dip = bend(6, 100, Json::array({point(0, 0), point(6, -4), point(12, 0)}));

    const struct {
        const char* name;
        Json input;
        bool tremoloBar;
        std::function<void(BendEffectDialog&)> edit;
        std::function<void(const Json& result)> check;
    } cases[] = {
        {"untouched, unsorted with extra members", unsorted, false, nullptr,
         [&](const Json& r) { EXPECT_EQ(r.dump(), unsorted.dump()); }},
        {"untouched tremolo bar", dip, true, nullptr, [&](const Json& r) { EXPECT_EQ(r.dump(), dip.dump()); }},
        {"another preset keeps the amount's stored value", unsorted, false,
         [](BendEffectDialog& d) { preset(d, 4)->click(); },
         [](const Json& r) {
             // Just the number in the type changes; its additional member stays. The amount 75 is
             // three quarters, so the flat curve of preset 4 lies at 3.
             EXPECT_EQ(r["type"], (Json{{"$enum", "BendType"}, {"value", 4}, {"extra", true}}));
             EXPECT_EQ(pointsOf(r["points"]), (Points{{0, 3, false}, {12, 3, false}}));
             EXPECT_EQ(r["value"], 75);
             EXPECT_EQ(r["extra"], 5);
         }},
        {"then the amount changes", unsorted, false,
         [](BendEffectDialog& d) {
             preset(d, 4)->click();
             d.findChild<QListWidget*>(QStringLiteral("BendAmounts"))->setCurrentRow(5);
         },
         [](const Json& r) {
             EXPECT_EQ(pointsOf(r["points"]), (Points{{0, 6, false}, {12, 6, false}}));
             EXPECT_EQ(r["value"], 150);
         }},
        {"Custom: an amount change draws the straight line", bend(0, 100, Json::array({point(0, 0), point(3, 4)})),
         false, [](BendEffectDialog& d) { d.amountSpin->setValue(2.0); },
         [](const Json& r) {
             EXPECT_EQ(r["type"]["value"], 0);
             // The stored points give way to a line from 0 up to the new amount: 2.0 is 8 as a
             // point's value and 200 as the record's, and the point at position 3 is gone.
             EXPECT_EQ(pointsOf(r["points"]), (Points{{0, 0, false}, {12, 8, false}}));
             EXPECT_EQ(r["value"], 200);
         }},
        {"the current preset again restores its points", dip, true,
         [](BendEffectDialog& d) {
             // The click adds a point, and the next line presses the button of the type the record
             // already has. That press still has to rebuild the points, although the type does not
             // change.
             d.clickPoint(3, -8, false);
             preset(d, 6)->click();
         },
         [](const Json& r) {
             EXPECT_EQ(pointsOf(r["points"]), (Points{{0, 0, false}, {6, -4, false}, {12, 0, false}}));
             EXPECT_EQ(r["value"], 100);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BendEffectDialog dialog(c.input, c.tremoloBar, nullptr);
        EXPECT_FALSE(dialog.edited);
        if (c.edit)
            c.edit(dialog);
        pressOk(dialog);
        c.check(dialog.result);
    }
}

TEST(BendEffectDialog, ShowsWhatItCannotOffer)
{
    // Amounts outside the list go to its nearest end: 0 becomes 0.25 for a bend and 0.5 for a
    // tremolo bar, 700 becomes 3.0. The value has to be an integer, so "x" and even 150.0 fall
    // back to 1.0, while 150 gives 1.5. The tremolo bar row reads "1/2" here, without the minus
    // sign of the null-input labels.
    const struct {
        const char* name;
        Json input;
        bool tremoloBar;
        double amount;
        QString row;
    } cases[] = {
        {"bend value 0", {{"value", 0}}, false, 0.25, "1/4"},
        {"tremolo bar value 0", {{"value", 0}}, true, 0.5, "1/2"},
        {"value 700", {{"value", 700}}, false, 3.0, "3"},
        {"value 150", {{"value", 150}}, false, 1.5, "1 1/2"},
        {"value not an integer", {{"value", "x"}}, false, 1.0, "full"},
        {"value as a float", {{"value", 150.0}}, false, 1.0, "full"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BendEffectDialog dialog(c.input, c.tremoloBar, nullptr);
        EXPECT_DOUBLE_EQ(dialog.amountSpin->value(), c.amount);
        ASSERT_GE(amountRow(dialog), 0);
        EXPECT_EQ(amountTexts(dialog)[amountRow(dialog)], c.row);
        EXPECT_EQ(dialog.presetCombo->currentData().toInt(), 0) << "no type shows Custom";
    }

    // Type 99 has no preset, so the dialog offers a button and a combo entry made for it. A new
    // amount draws the same straight line as for Custom, up to 8 at 2.0, but the type stays 99.
    Json imported = bend(99, 100, Json::array({point(0, 0), point(12, 4)}));
    BendEffectDialog dialog(imported, false, nullptr);
    EXPECT_EQ(dialog.presetCombo->currentText(), "Imported value (99)");
    ASSERT_TRUE(preset(dialog, 99));
    EXPECT_TRUE(preset(dialog, 99)->isChecked());
    EXPECT_EQ(preset(dialog, 99)->text(), "Imported value (99)");
    dialog.amountSpin->setValue(2.0);
    pressOk(dialog);
    EXPECT_EQ(dialog.result["type"]["value"], 99) << "written back unchanged";
    EXPECT_EQ(pointsOf(dialog.result["points"]), (Points{{0, 0, false}, {12, 8, false}}));

    // Damaged points: not an array gives no rows; an element that is not an
    // object, or holds no integers, gives the row (0, 0, no vibrato).
    const struct {
        const char* name;
        Json points;
        Points expected;
    } damaged[] = {
        {"not an array", 5, {}},
        {"number element", Json::array({7, point(12, 4)}), {{0, 0, false}, {12, 4, false}}},
        {"members of other kinds",
         Json::array({{{"position", 6.5}, {"value", "4"}, {"vibrato", 1}}}), {{0, 0, false}}},
    };
    for (const auto& c : damaged) {
        SCOPED_TRACE(c.name);
        const Json input = {{"$type", "BendEffect"}, {"points", c.points}};
        BendEffectDialog d(input, false, nullptr);
        EXPECT_EQ(pointsOf(d.pointsFromTable()), c.expected);
        // The order of the conditions matters: the first case has the number 5 for points, and
        // indexing that would throw. Its expected list is empty, so the second condition is not
        // reached.
        if (!c.expected.empty() && c.points[0].is_number())
            EXPECT_EQ(d.pointsFromTable()[0], point(0, 0)) << "built from a fresh BendPoint";
        pressOk(d);
        // The repaired rows are for display; without an edit, OK returns the damaged record as it
        // came.
        EXPECT_EQ(d.result, input) << "untouched";
    }
}

TEST(BendEffectDialog, CurveClicksEditThePoints)
{
    Json input = bend(1, 100, Json::array({point(0, 0), point(6, 4), point(12, 4)}));
    input["points"][1]["extra"] = "kept";
    BendEffectDialog dialog(input, false, nullptr);
    ASSERT_TRUE(dialog.curveEditor->onPointClick);
    // Calls the curve's callback directly, with a position and a value instead of mouse
    // coordinates.
    const auto click = [&](int position, int value, bool right) { dialog.curveEditor->onPointClick(position, value, right); };
    // The steps share one dialog and build on each other, so their order matters and expected is
    // the state after all steps so far. A left click compares values: (3, 2) adds a point and,
    // repeated, removes it. A right click on an existing point ignores the value: at 6 with value
    // 0 it turns vibrato on and leaves 8.
    const struct {
        const char* name;
        int position;
        int value;
        bool right;
        Points expected;
    } steps[] = {
        {"an empty position adds", 3, 2, false, {{0, 0, false}, {3, 2, false}, {6, 4, false}, {12, 4, false}}},
        {"the same value removes", 3, 2, false, {{0, 0, false}, {6, 4, false}, {12, 4, false}}},
        {"another value moves", 6, 8, false, {{0, 0, false}, {6, 8, false}, {12, 4, false}}},
        {"right button toggles vibrato", 6, 0, true, {{0, 0, false}, {6, 8, true}, {12, 4, false}}},
        {"and back", 6, 0, true, {{0, 0, false}, {6, 8, false}, {12, 4, false}}},
        {"right button on an empty position", 9, 5, true,
         {{0, 0, false}, {6, 8, false}, {9, 5, true}, {12, 4, false}}},
    };
    for (const auto& s : steps) {
        click(s.position, s.value, s.right);
        EXPECT_EQ(pointsOf(dialog.pointsFromTable()), s.expected) << s.name;
        EXPECT_EQ(pointsOf(dialog.curveEditor->curvePoints), s.expected) << s.name;
    }
    EXPECT_TRUE(dialog.edited);
    // currentEffect() gives the record as it stands, without OK. Index 1 is still the point at
    // position 6.
    Json points = dialog.currentEffect()["points"];
    EXPECT_EQ(points[1]["extra"], "kept") << "a point's own member survives point edits";

    // A cell edit also reaches the curve.
    auto* value = qobject_cast<QDoubleSpinBox*>(dialog.pointTable->cellWidget(1, 1));
    ASSERT_TRUE(value);
    // The cell holds the value of the point at position 6 as an amount, so 1.5 becomes 1.5 * 4 = 6
    // in the point.
    value->setValue(1.5);
    EXPECT_EQ(dialog.curveEditor->curvePoints[1]["value"], 6);
    EXPECT_EQ(dialog.curveEditor->curvePoints[1]["extra"], "kept");

    preset(dialog, 2)->click();
    points = dialog.currentEffect()["points"];
    EXPECT_EQ(pointsOf(points), (Points{{0, 0, false}, {6, 4, false}, {12, 0, false}}));
    EXPECT_FALSE(points[1].contains("extra")) << "a preset rebuilds the points";
    EXPECT_EQ(dialog.pointTable->rowCount(), 3);
}

TEST(BendEffectDialog, EveryCorpusBendSurvivesTheDialog)
{
    TAVLO_REQUIRE_CORPUS();
    const struct {
        const char* file;
        const char* key;
        bool tremoloBar;
    } files[] = {
        {"gp5/bends.gp5", "bend", false},
        {"gp7/bends-advanced.gp", "bend", false},
        {"gp7/whammy-advanced.gp", "tremoloBar", true},
    };
    QTemporaryDir dir;
    for (const auto& f : files) {
        SCOPED_TRACE(f.file);
        const QString path = QString::fromStdString((tavlo::test::corpusDir() / f.file).string());
        Json document = tavlo::gp::readFile(path);
        // These point into document and are used later to write the edited records back; adding or
        // removing elements in between could leave them dangling.
        std::vector<Json*> records;
        for (Json& track : tavlo::test::songTracks(document))
            for (Json& measure : track["measures"])
                for (Json& voice : measure["voices"])
                    for (Json& beat : voice["beats"]) {
                        if (f.tremoloBar) {
                            // contains() is asked first because [] on a non-const Json adds a
                            // missing key as null, which would change the document that is saved
                            // later.
                            if (beat["effect"].is_object() && beat["effect"].contains(f.key)
                                && !beat["effect"][f.key].is_null())
                                records.push_back(&beat["effect"][f.key]);
                            continue;
                        }
                        for (Json& note : beat["notes"])
                            if (note["effect"].is_object() && note["effect"].contains(f.key)
                                && !note["effect"][f.key].is_null())
                                records.push_back(&note["effect"][f.key]);
                    }
        ASSERT_FALSE(records.empty());
        for (Json* record : records) {
            BendEffectDialog untouched(*record, f.tremoloBar, nullptr);
            pressOk(untouched);
            ASSERT_EQ(untouched.result.dump(), record->dump());

            BendEffectDialog again(*record, f.tremoloBar, nullptr);
            // Combo entry 0 is Custom and has no button, so the index less one finds the button of
            // the selected type. For Custom that is -1, for which value() gives null.
            auto* current = qobject_cast<QAbstractButton*>(
                again.findChildren<BendPresetButton*>().value(again.presetCombo->currentIndex() - 1));
            // Pressing the selected preset forces a rebuild without a change of type. Custom has
            // no button to press, so the amount changes instead, to 2.0 if it is 1.0 already,
            // since setting an equal value emits no signal.
            if (current)
                current->click();
            else
                again.amountSpin->setValue(again.amountSpin->value() == 1.0 ? 2.0 : 1.0);  // "Custom"
            pressOk(again);
            ASSERT_EQ(again.result["$type"], "BendEffect");
            *record = again.result;
        }
        const QString target = dir.filePath(QStringLiteral("saved.gp5"));
        Json problem;
        // By now the edited records have replaced the stored ones in document, so saving and
        // reading back shows that the writer accepts what the dialog returns.
        ASSERT_NO_THROW(tavlo::gp::saveFile(document, target, QString(), &problem, false, 1, false)) << problem.dump();
        EXPECT_NO_THROW(tavlo::gp::readFile(target));
    }
}
