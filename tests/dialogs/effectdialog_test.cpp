// The effect dialog base: what OK, Clear and Cancel leave in `result`, the
// shared combo and enumeration helpers, and the debounced effect preview.

#include "dialogs/effectdialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <vector>

using tavlo::Json;

namespace {

// A dialog with one spin box whose value is the effect's "amount".
class AmountDialog : public EffectDialogBase {
public:
    // The order of the steps matters: the starting value is set before the signal is connected,
    // and the button row is added after the spin box.
    AmountDialog(const Json& input, bool withEnableBox) : EffectDialogBase(input, "AmountDialog", "Amount", nullptr)
    {
        if (withEnableBox)
            addEnableBox();
        spin = new QSpinBox(this);
        spin->setValue(3);
        layout->addWidget(spin);
        // The connection comes after setValue(3), so the starting value does not count as an edit.
        // Otherwise the untouched rows of the table below would get the widget's 3 instead of the
        // stored 9.
        connect(spin, &QSpinBox::valueChanged, this, [this] { markEdited(); });
        addEffectButtonRow();
    }
    // Builds the effect from the spin box alone and never writes "hidden". A result that still has
    // that member can therefore only be the input handed back.
    Json currentEffect() const override { return Json{{"$type", "Amount"}, {"amount", spin->value()}}; }
    void accept() override
    {
        // Counts the calls that reach the override: OK is expected to give 1, Clear and Cancel 0,
        // even though Clear also ends with the Accepted code.
        ++ownAccepts;
        EffectDialogBase::accept();
    }
    QAbstractButton* button(const char* name) const { return findChild<QAbstractButton*>(QLatin1String(name)); }
    QAbstractButton* ok() const
    {
        // The OK button is reached through its button box and standard role, whereas Clear and
        // Preview are found by object name.
        return findChild<QDialogButtonBox*>(QStringLiteral("EffectButtons"))->button(QDialogButtonBox::Ok);
    }

    QSpinBox* spin = nullptr;
    int ownAccepts = 0;
};

// Differs from a fresh dialog in two ways: the amount is 9 where the spin box starts at 3, and
// "hidden" has no widget. Either one shows whether a result came from the input or from the
// widgets.
const Json stored = {{"$type", "Amount"}, {"amount", 9}, {"hidden", "kept"}};

}  // namespace

TEST(EffectDialogBase, ResultFollowsTheAcceptanceRule)
{
    // What currentEffect() returns for a dialog nobody has edited.
    const Json shown = {{"$type", "Amount"}, {"amount", 3}};
    enum Action { Ok, Clear, Cancel };
    // Each row gives the input, the edits made before the closing action, and what must be left
    // afterwards. For example, stored 9 with an edit to 4 and OK gives amount 4 without "hidden",
    // while the same edit with Cancel gives the whole stored object.
    const struct {
        const char* name;
        Json input;
        bool enableBox;
        bool uncheck;
        bool edit;
        Action action;
        Json expected;
        int ownAccepts;
        int code;
    } cases[] = {
        {"existing, untouched: the input with its hidden member", stored, false, false, false, Ok, stored, 1,
         QDialog::Accepted},
        {"null, untouched: what the widgets show", Json(), false, false, false, Ok, shown, 1, QDialog::Accepted},
        {"existing, edited", stored, false, false, true, Ok, {{"$type", "Amount"}, {"amount", 4}}, 1,
         QDialog::Accepted},
        {"enable box off", stored, true, true, false, Ok, Json(), 1, QDialog::Accepted},
        {"enable box on, untouched", stored, true, false, false, Ok, stored, 1, QDialog::Accepted},
        {"Clear skips the override", stored, false, false, true, Clear, Json(), 0, QDialog::Accepted},
        {"Cancel keeps the input", stored, false, false, true, Cancel, stored, 0, QDialog::Rejected},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AmountDialog dialog(c.input, c.enableBox);
        EXPECT_EQ(dialog.minimumWidth(), 380);
        EXPECT_EQ(dialog.objectName(), "AmountDialog");
        EXPECT_EQ(dialog.windowTitle(), "Amount");
        // The result already equals the input before any button is pressed, so a cancelled dialog
        // only has to leave it alone.
        EXPECT_EQ(dialog.result, c.input);
        dialog.show();
        // Only rows that also ask for the enable box may set uncheck, because the constructor adds
        // the box on request.
        if (c.uncheck)
            dialog.enableBox->setChecked(false);
        // The new value must differ from the starting 3, since a spin box emits valueChanged only
        // on a real change.
        if (c.edit)
            dialog.spin->setValue(4);
        if (c.action == Ok)
            dialog.ok()->click();
        else if (c.action == Clear)
            dialog.button("EffectClear")->click();
        else
            dialog.reject();
        EXPECT_FALSE(dialog.isVisible());
        // The qualified call is needed because the Json member named result hides QDialog's
        // function of the same name.
        EXPECT_EQ(dialog.QDialog::result(), c.code);
        // Compares the serialized text, so the written form of a number counts as well as its
        // value.
        EXPECT_EQ(dialog.result.dump(), c.expected.dump());
        EXPECT_EQ(dialog.ownAccepts, c.ownAccepts);
    }
}

TEST(EffectDialogBase, PreviewPassesNullOnlyForTheDisabledEffectAndTheReleasedButton)
{
    // The spin box shows 3 while the input holds 9, so the previews expected below carry what the
    // widgets show and not the stored object.
    AmountDialog dialog(stored, true);
    std::vector<Json> heard;
    dialog.preview = [&](const Json& value) { heard.push_back(value); };
    const Json current = dialog.currentEffect();
    // The box stays off for the next three calls. The debounced slot then sends null, the pressed
    // button sends the effect all the same, and the released button sends null.
    dialog.enableBox->setChecked(false);
    dialog.previewSlot();
    // The button is checkable, so one click presses it and the next releases it. Two clicks make
    // two separate previews.
    dialog.button("EffectPreview")->click();  // pressed
    dialog.button("EffectPreview")->click();  // released
    // With the box on again the same slot must send the effect, which shows that the first null
    // came from the box and not from the slot.
    dialog.enableBox->setChecked(true);
    dialog.previewSlot();
    // Stops here on a wrong count, because the checks below index the vector directly.
    ASSERT_EQ(heard.size(), 4u);
    EXPECT_TRUE(heard[0].is_null()) << "the debounced preview honours the enable box";
    EXPECT_EQ(heard[1], current) << "the Preview button does not";
    EXPECT_TRUE(heard[2].is_null());
    EXPECT_EQ(heard[3], current);

    auto* listen = qobject_cast<QToolButton*>(dialog.button("EffectPreview"));
    ASSERT_TRUE(listen);
    EXPECT_TRUE(listen->isCheckable());
    EXPECT_EQ(listen->toolTip(), "Preview");
    EXPECT_TRUE(listen->text().isEmpty());

    // With no callback installed both slots still have to return normally. Getting through the two
    // calls is the whole check.
    AmountDialog silent(stored, false);  // no preview installed
    silent.previewSlot();
    silent.previewToggleSlot(true);
}

TEST(EffectDialogHelpers, ChoiceComboShowsAnImportedValue)
{
    const QStringList texts{"16", "32", "64", "128"};
    const QList<int> values{16, 32, 64, 128};
    // A current value outside the list is added as a fifth entry and selected: 8 gives count 5 and
    // index 4, while 32 is found at index 1 and the count stays 4. Negative values are treated the
    // same way.
    const struct {
        int current;
        int count;
        int index;
    } cases[] = {{8, 5, 4}, {32, 4, 1}, {128, 4, 3}, {-1, 5, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.current);
        std::unique_ptr<QComboBox> combo(tavlo::dialogs::makeChoiceCombo("Speed", texts, values, c.current));
        EXPECT_EQ(combo->objectName(), "Speed");
        ASSERT_EQ(combo->count(), c.count);
        EXPECT_EQ(combo->currentIndex(), c.index);
        EXPECT_EQ(combo->currentData().toInt(), c.current);
        // The extra entry goes to the end, so the regular choices keep their indexes.
        EXPECT_EQ(combo->itemData(1).toInt(), 32);
        if (c.count == 5)
            EXPECT_EQ(combo->itemText(4), QStringLiteral("Imported value (%1)").arg(c.current));
    }
}

TEST(EffectDialogHelpers, SetEnumFieldKeepsTheStoredObject)
{
    // Only "value" changes in an enumeration that is already an object, so its "extra" member
    // survives. A missing key, a plain 5 or a null record gets a new object holding just the type
    // name and the value.
    const struct {
        const char* name;
        Json record;
        Json expected;
    } cases[] = {
        {"existing enumeration",
         {{"tripletFeel", {{"$enum", "TripletFeel"}, {"value", 0}, {"extra", 1}}}},
         {{"tripletFeel", {{"$enum", "TripletFeel"}, {"value", 2}, {"extra", 1}}}}},
        {"missing key", {{"other", 1}}, {{"other", 1}, {"tripletFeel", {{"$enum", "TripletFeel"}, {"value", 2}}}}},
        {"member of another kind", {{"tripletFeel", 5}}, {{"tripletFeel", {{"$enum", "TripletFeel"}, {"value", 2}}}}},
        {"null record", Json(), {{"tripletFeel", {{"$enum", "TripletFeel"}, {"value", 2}}}}},
    };
    for (const auto& c : cases) {
        // The helper changes its argument in place, so it works on a copy of the constant row.
        Json record = c.record;
        tavlo::dialogs::setEnumField(record, "tripletFeel", "TripletFeel", 2);
        EXPECT_EQ(record, c.expected) << c.name;
    }
}

TEST(EffectDialogHelpers, ButtonGroupFollowsItsHiddenCombo)
{
    QWidget dialog;
    // The value 7 is not among the choices, so the combo gets a fourth entry at index 3. There are
    // only three radio buttons, which leaves that entry without a partner.
    QComboBox* combo = tavlo::dialogs::makeChoiceCombo("Kind", {"A", "B", "C"}, {1, 2, 3}, 7);
    auto* group = new QButtonGroup(&dialog);
    for (int index = 0; index < 3; ++index) {
        auto* radio = new QRadioButton(combo->itemText(index), &dialog);
        // The button id is the combo index, and the binding relies on this match in both
        // directions.
        group->addButton(radio, index);
    }
    group->button(1)->setChecked(true);
    tavlo::bindGroupToCombo(group, combo, &dialog);
    EXPECT_EQ(combo->parent(), &dialog);
    // Asks isHidden() and not isVisible(), which would be false anyway because the parent window
    // is never shown.
    EXPECT_TRUE(combo->isHidden());

    group->button(2)->click();
    EXPECT_EQ(combo->currentIndex(), 2);
    combo->setCurrentIndex(0);
    EXPECT_EQ(group->checkedId(), 0);
    // Selecting the entry without a button leaves the group on button 0, set by the step before.
    combo->setCurrentIndex(3);  // "Imported value (7)": no button of its own
    EXPECT_EQ(combo->itemText(3), "Imported value (7)");
    EXPECT_EQ(group->checkedId(), 0);
}

namespace {

// A dialog with one input of every kind the preview listens to.
class InputsDialog : public EffectDialogBase {
public:
    // All inputs are created here, ahead of installPreviewTimer(), which connects only the widgets
    // it finds at that moment.
    InputsDialog() : EffectDialogBase(Json(), "Inputs", "Inputs", nullptr)
    {
        spin = new QSpinBox(this);
        combo = new QComboBox(this);
        combo->addItems({"a", "b", "c"});
        toggle = new QPushButton(this);
        toggle->setCheckable(true);
        grace = new QToolButton(this);
        // This button is as checkable as the plain one above, yet the test expects its toggle to
        // leave the timer alone.
        grace->setObjectName(QStringLiteral("GracePreview"));
        grace->setCheckable(true);
        table = new QTableWidget(0, 1, this);
        // The element type is spelled out because the five pointers have different types and no
        // common one would be deduced.
        for (QWidget* w : std::initializer_list<QWidget*>{spin, combo, toggle, grace, table})
            layout->addWidget(w);
        addEffectButtonRow();
    }
    Json currentEffect() const override { return Json{{"spin", spin->value()}, {"combo", combo->currentIndex()}}; }

    QSpinBox* spin;
    QComboBox* combo;
    QPushButton* toggle;
    QToolButton* grace;
    QTableWidget* table;
};

}  // namespace

TEST(EffectPreview, DebouncesEveryInputAndStopsAtTheEnd)
{
    InputsDialog dialog;
    std::vector<Json> heard;
    int stops = 0;
    dialog.preview = [&](const Json& value) { heard.push_back(value); };
    QTimer* timer = tavlo::dialogs::installPreviewTimer(dialog, [&] { ++stops; });
    ASSERT_TRUE(timer);
    EXPECT_EQ(timer->parent(), &dialog);
    EXPECT_TRUE(timer->isSingleShot());
    EXPECT_EQ(timer->interval(), 60);
    EXPECT_FALSE(timer->isActive());

    // Inputs that restart the timer, and the two preview toggles that do not.
    const struct {
        const char* name;
        std::function<void()> change;
        bool restarts;
    } cases[] = {
        {"spin box", [&] { dialog.spin->setValue(5); }, true},
        {"combo", [&] { dialog.combo->setCurrentIndex(2); }, true},
        {"checkable button", [&] { dialog.toggle->toggle(); }, true},
        {"table row", [&] { dialog.table->insertRow(0); }, true},
        {"table cell", [&] { dialog.table->setItem(0, 0, new QTableWidgetItem("x")); }, true},
        {"EffectPreview", [&] { dialog.findChild<QToolButton*>("EffectPreview")->toggle(); }, false},
        {"GracePreview", [&] { dialog.grace->toggle(); }, false},
    };
    for (const auto& c : cases) {
        // Clears the run started by the previous row, so isActive() tells about this change alone.
        timer->stop();
        c.change();
        EXPECT_EQ(timer->isActive(), c.restarts) << c.name;
    }
    auto* late = new QSpinBox(&dialog);
    timer->stop();
    late->setValue(7);
    EXPECT_FALSE(timer->isActive()) << "widgets made after the install are not connected";

    // Two changes, one preview with what the widgets show then.
    heard.clear();
    // Both values really change (5 to 8 and 2 to 1), so both signals fire. The second restarts the
    // single-shot timer, and one preview with spin 8 and combo 1 follows.
    dialog.spin->setValue(8);
    dialog.combo->setCurrentIndex(1);
    // Runs the event loop until the timer has fired; without it the timeout could not be
    // delivered.
    QTRY_VERIFY(!timer->isActive());
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0], dialog.currentEffect());

    // A preview that has fired is not a stop. The stop callback is due once, when the dialog
    // finishes.
    EXPECT_EQ(stops, 0);
    dialog.show();
    dialog.reject();
    EXPECT_EQ(stops, 1);
}
