// The text, triplet feel, trill, harmonic, brush and grace note dialogs:
// what OK gives back untouched and after an edit, how imported values the
// widgets cannot show survive, and the grace note's own preview.

#include "dialogs/brushdialog.h"
#include "dialogs/gracenotedialog.h"
#include "dialogs/harmonicdialog.h"
#include "dialogs/textdialogs.h"
#include "dialogs/trilldialog.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <vector>

using tavlo::Json;

namespace {

// Finds a descendant by type and object name. A missing widget, or one of another type, gives null
// and a recorded failure with the name; EXPECT is used because ASSERT macros can't return from a
// function with a return value. Execution goes on afterwards, so the pointer can still be null at
// the caller.
template <typename T>
T* named(const QWidget& parent, const char* name)
{
    T* widget = parent.findChild<T*>(QLatin1String(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

// Presses OK without showing the dialog or running an event loop: click() runs directly connected
// slots before it returns, so result can be read on the next line. It relies on the button box
// being named "EffectButtons". A disabled button ignores click().
void clickOk(QWidget& dialog)
{
    dialog.findChild<QDialogButtonBox*>(QStringLiteral("EffectButtons"))->button(QDialogButtonBox::Ok)->click();
}

// The plain two-member form, which is what the dialog is expected to add when a header has no
// tripletFeel of its own.
Json feel(int value)
{
    return Json{{"$enum", "TripletFeel"}, {"value", value}};
}

// The additional "x" member stands for data the dialog doesn't know; comparing whole records then
// shows whether the enum was edited in place or rebuilt.
Json header()
{
    return Json{{"$type", "MeasureHeader"}, {"number", 3}, {"tripletFeel", {{"$enum", "TripletFeel"}, {"value", 1}, {"x", 1}}}};
}

}  // namespace

// Json() is null and differs from Json(""), so the table pins that an emptied line gives null and
// not an empty string. Two spaces come back as typed: the text isn't trimmed, and blank isn't
// treated as empty.
TEST(TextEffectDialog, LineBecomesTheTextOrNull)
{
    struct Case {
        Json input;
        const char* typed;  // null: untouched
        Json expected;
    };
    const std::vector<Case> cases = {
        {Json(), "", Json()},
        {Json(), "Intro", Json("Intro")},
        {Json("Verse"), nullptr, Json("Verse")},
        {Json("Verse"), "", Json()},
        {Json(), "  ", Json("  ")},
        {Json("Caf\u00e9"), nullptr, Json("Caf\u00e9")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input.dump() + " / " + (c.typed ? c.typed : "untouched"));
        TextEffectDialog dialog(c.input, nullptr);
        auto* line = named<QLineEdit>(dialog, "BeatText");
        ASSERT_TRUE(line);
        EXPECT_EQ(line->text().toStdString(), c.input.is_string() ? c.input.get<std::string>() : std::string());
        // A null typed leaves the line alone, while "" is a real edit that clears it; "Verse"
        // therefore stays in the first case and becomes null in the second.
        if (c.typed)
            line->setText(QString::fromUtf8(c.typed));
        clickOk(dialog);
        EXPECT_EQ(dialog.result, c.expected);
    }
}

// Each block builds its own dialog, so no choice carries over. They cover an edit of an existing
// feel, a header without one, a value with no radio button, and the range choice.
TEST(TripletFeelDialog, OnlyTheChosenValueChanges)
{
    {
        TripletFeelDialog dialog(header(), nullptr);
        EXPECT_TRUE(named<QRadioButton>(dialog, "TripletFeel1")->isChecked());
        named<QRadioButton>(dialog, "TripletFeel2")->click();
        clickOk(dialog);
        Json expected = header();
        // Only the number moves from 1 to 2; the other members of the expected record come
        // straight from header().
        expected["tripletFeel"]["value"] = 2;
        EXPECT_EQ(dialog.result, expected) << "\"$enum\" and \"x\" are kept";
    }
    {
        // With no tripletFeel member the dialog shows choice 0, but OK must not write that default
        // into the record. The member appears only once another choice is clicked.
        const Json bare{{"$type", "MeasureHeader"}, {"number", 1}};
        TripletFeelDialog untouched(bare, nullptr);
        EXPECT_TRUE(named<QRadioButton>(untouched, "TripletFeel0")->isChecked());
        clickOk(untouched);
        EXPECT_EQ(untouched.result, bare) << "no member added";

        TripletFeelDialog chosen(bare, nullptr);
        named<QRadioButton>(chosen, "TripletFeel1")->click();
        clickOk(chosen);
        Json expected = bare;
        expected["tripletFeel"] = feel(1);
        EXPECT_EQ(chosen.result, expected);
    }
    {
        Json imported = header();
        // 3 has no radio button, so the combo shows it as an extra entry and all three radios stay
        // unchecked. OK must then return 3 and not fall back to one of the known choices.
        imported["tripletFeel"]["value"] = 3;
        TripletFeelDialog dialog(imported, nullptr);
        EXPECT_EQ(dialog.feelCombo->currentText(), "Imported value (3)");
        for (const char* name : {"TripletFeel0", "TripletFeel1", "TripletFeel2"})
            EXPECT_FALSE(named<QRadioButton>(dialog, name)->isChecked()) << name;
        clickOk(dialog);
        EXPECT_EQ(dialog.result, imported);
    }
    {
        // The range buttons have ids in applyToGroup, starting at 1. Changing the range is kept
        // apart from edited, which concerns the feel itself.
        TripletFeelDialog dialog(header(), nullptr);
        EXPECT_EQ(dialog.applyToGroup->checkedId(), 1);
        named<QRadioButton>(dialog, "TripletExtent2")->click();
        EXPECT_FALSE(dialog.edited) << "the range alone is no edit";
        EXPECT_EQ(dialog.applyToGroup->checkedId(), 2);
    }
}

// TrillDialog::lastSpeed is static and OK writes to it, so it outlives each dialog and each test.
// Resetting it to 16 before every test keeps the results independent of the order the tests run
// in.
class TrillDialogTest : public ::testing::Test {
protected:
    void SetUp() override { TrillDialog::lastSpeed = 16; }
};

// The blocks must stay in this order: the second leaves 64 in lastSpeed, and the third expects a
// new dialog to start from it.
TEST_F(TrillDialogTest, FirstTrillAndRememberedSpeed)
{
    {
        TrillDialog dialog(Json(), nullptr, 24, 5);
        // Without a record the trill fret starts one above the note's fret: 5 gives 6. The limit
        // of 24 holds it back at the end of this test, where 24 + 1 would be 25.
        EXPECT_EQ(named<QSpinBox>(dialog, "TrillFret")->value(), 6);
        EXPECT_EQ(dialog.durationCombo->currentText(), "1/16");
        clickOk(dialog);
        EXPECT_EQ(dialog.result,
                  Json::parse(R"({"$type":"TrillEffect","fret":6,"duration":{"$type":"Duration","value":16,
                      "isDotted":false,"tuplet":{"$type":"Tuplet","enters":1,"times":1}}})"));
    }
    {
        TrillDialog dialog(Json(), nullptr, 24, 5);
        // Index 2 is the 1/64 entry and index 0 is 1/16. OK stores the note value 64 in lastSpeed,
        // not the index.
        dialog.durationCombo->setCurrentIndex(2);
        clickOk(dialog);
        EXPECT_EQ(TrillDialog::lastSpeed, 64);
    }
    {
        TrillDialog dialog(Json(), nullptr, 24, 5);
        EXPECT_EQ(dialog.durationCombo->currentText(), "1/64");
        dialog.durationCombo->setCurrentIndex(0);
        dialog.reject();
        EXPECT_EQ(TrillDialog::lastSpeed, 64) << "Cancel keeps the remembered speed";
    }
    TrillDialog top(Json(), nullptr, 24, 24);
    EXPECT_EQ(top.fretSpin->value(), 24) << "capped by the largest fret";
}

TEST_F(TrillDialogTest, InputRecordKeepsWhatTheDialogDoesNotSet)
{
    // The duration is dotted and has no tuplet, unlike the record built for a new trill. Both
    // traits must survive an edit of the speed.
    const Json input{{"$type", "TrillEffect"}, {"fret", 7}, {"duration", {{"$type", "Duration"}, {"value", 32}, {"isDotted", true}}}};
    {
        // The record's fret 7 wins over the note's fret 3, which would otherwise suggest 4.
        TrillDialog dialog(input, nullptr, 24, 3);
        EXPECT_EQ(dialog.fretSpin->value(), 7);
        EXPECT_EQ(dialog.durationCombo->currentText(), "1/32");
        // The group is reached by type because no name is used for it; value(0) gives null instead
        // of failing when the list is empty. Button id 0 is the 1/16 speed.
        auto* group = dialog.findChildren<QButtonGroup*>().value(0);
        ASSERT_TRUE(group);
        group->button(0)->click();
        clickOk(dialog);
        Json expected = input;
        expected["duration"]["value"] = 16;
        EXPECT_EQ(dialog.result, expected);
    }
    {
        // An eighth has no regular speed entry, so the dialog offers it as an imported one, with
        // id 4 in the group. The button carries no text, and its tooltip repeats the combo's
        // wording.
        Json eighth = input;
        eighth["duration"]["value"] = 8;
        TrillDialog dialog(eighth, nullptr, 24, 3);
        EXPECT_EQ(dialog.durationCombo->currentText(), "Imported value (8)");
        auto* group = dialog.findChildren<QButtonGroup*>().value(0);
        ASSERT_TRUE(group);
        QAbstractButton* imported = group->button(4);
        ASSERT_TRUE(imported);
        EXPECT_TRUE(imported->isChecked());
        EXPECT_TRUE(imported->text().isEmpty()) << "an eighth-note button";
        EXPECT_EQ(imported->toolTip(), "Imported value (8)");
        clickOk(dialog);
        EXPECT_EQ(dialog.result, eighth);
        // An imported speed is remembered on OK just like a regular one, even though nothing was
        // edited.
        EXPECT_EQ(TrillDialog::lastSpeed, 8);
    }
}

// The pitch, octave and right-hand widgets are already filled while disabled, yet none of their
// values reach the pinch record, which holds only its type.
TEST(HarmonicDialog, NullInputIsAPinchHarmonic)
{
    HarmonicDialog dialog(Json(), nullptr, 24, 15, 43, 3);
    auto* pinch = named<QRadioButton>(dialog, "HarmonicRadio4");
    ASSERT_TRUE(pinch);
    EXPECT_TRUE(pinch->isChecked());
    EXPECT_EQ(pinch->text(), "P.H.    Pinch Harmonic");
    EXPECT_FALSE(dialog.pitchCombo->isEnabled());
    EXPECT_FALSE(dialog.octaveCombo->isEnabled());
    EXPECT_FALSE(named<QComboBox>(dialog, "HarmonicRightHand")->isEnabled());
    EXPECT_EQ(dialog.octaveCombo->currentText(), "8va");
    EXPECT_EQ(dialog.tapFretSpin->value(), 15);
    clickOk(dialog);
    EXPECT_EQ(dialog.result, Json::parse(R"({"$type":"PinchHarmonic","type":4})"));
}

// The combo's item data encodes the spelling: natural * 3 + accidental + 1. G gives 7 * 3 + 1 =
// 22, C sharp 0 * 3 + 2 = 2 and B 11 * 3 + 1 = 34. C sharp and D flat sound the same, so the
// chosen spelling has to be stored through just, accidental and intonation, with value 1 for both.
TEST(HarmonicDialog, ArtificialPitchSpelling)
{
    struct Case {
        int pitch;
        const char* shown;
        int data;
        const char* chosen;  // null: keep the default
        Json pitchClass;
    };
    const std::vector<Case> cases = {
        {43, "G", 22, nullptr,
         Json::parse(R"({"$type":"PitchClass","just":7,"accidental":0,"value":7,"intonation":"sharp"})")},
        {49, "C\u266F", 2, "D\u266D",
         Json::parse(R"({"$type":"PitchClass","just":2,"accidental":-1,"value":1,"intonation":"flat"})")},
        {-1, "B", 34, nullptr,
         Json::parse(R"({"$type":"PitchClass","just":11,"accidental":0,"value":11,"intonation":"sharp"})")},
    };
    // The pitch is reduced modulo 12: 43 gives 7 and 49 gives 1. -1 must wrap to 11, where the
    // plain C++ remainder would stay negative.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pitch);
        HarmonicDialog dialog(Json(), nullptr, 24, 15, c.pitch, 3);
        EXPECT_EQ(dialog.pitchCombo->currentText(), QString::fromUtf8(c.shown));
        EXPECT_EQ(dialog.pitchCombo->currentData().toInt(), c.data);
        // The pitch combo is enabled only after the switch to type 2, as the default type is the
        // pinch harmonic.
        named<QRadioButton>(dialog, "HarmonicRadio2")->click();
        EXPECT_TRUE(dialog.pitchCombo->isEnabled());
        if (c.chosen)
            dialog.pitchCombo->setCurrentIndex(dialog.pitchCombo->findText(QString::fromUtf8(c.chosen)));
        clickOk(dialog);
        // The outer parentheses are needed: the preprocessor would otherwise split the macro's
        // arguments at the commas inside the braces.
        EXPECT_EQ(dialog.result,
                  (Json{{"$type", "ArtificialHarmonic"}, {"type", 2}, {"pitch", c.pitchClass},
                        {"octave", {{"$enum", "Octave"}, {"value", 1}}}}));
    }
}

TEST(HarmonicDialog, InputRecordsAndImportedTypes)
{
    {
        // The record's fret 15 wins over the 12 passed to the constructor. Combo indexes equal
        // fret numbers, so index 24 is fret 24, and the combo and spin box follow each other in
        // both directions.
        const Json tapped{{"$type", "TappedHarmonic"}, {"type", 3}, {"fret", 15}};
        HarmonicDialog dialog(tapped, nullptr, 24, 12, 40, 3);
        EXPECT_TRUE(named<QRadioButton>(dialog, "HarmonicRadio3")->isChecked());
        auto* rightHand = named<QComboBox>(dialog, "HarmonicRightHand");
        EXPECT_EQ(rightHand->currentText(), "15");
        EXPECT_TRUE(rightHand->isEnabled());
        rightHand->setCurrentIndex(24);
        EXPECT_EQ(dialog.tapFretSpin->value(), 24) << "the right hand and the spin box agree";
        dialog.tapFretSpin->setValue(15);
        EXPECT_EQ(rightHand->currentIndex(), 15);
        // Changing the type drops the member that belonged to the old one and adds pitch and
        // octave. The octave is 0 here, whereas a dialog opened on null starts at 8va, which is
        // value 1.
        named<QRadioButton>(dialog, "HarmonicRadio2")->click();
        clickOk(dialog);
        EXPECT_FALSE(dialog.result.contains("fret"));
        EXPECT_EQ(dialog.result["$type"], "ArtificialHarmonic");
        EXPECT_TRUE(dialog.result["pitch"].is_object());
        EXPECT_EQ(dialog.result["octave"]["value"], 0) << "a record without an octave is loco";
    }
    {
        // Unknown members sit both at the top level and inside pitch, so an octave edit that
        // rebuilt either object would fail the comparison.
        const Json artificial = Json::parse(R"({"$type":"ArtificialHarmonic","type":2,"extra":true,
            "pitch":{"$type":"PitchClass","just":9,"accidental":0,"value":9,"intonation":"sharp","note":"kept"},
            "octave":{"$enum":"Octave","value":0}})");
        HarmonicDialog dialog(artificial, nullptr, 24, 12, 40, 3);
        EXPECT_EQ(dialog.pitchCombo->currentText(), "A");
        dialog.octaveCombo->setCurrentIndex(2);
        clickOk(dialog);
        Json expected = artificial;
        expected["octave"]["value"] = 2;
        EXPECT_EQ(dialog.result, expected);
    }
    {
        // Type 7 matches none of the radios 2 to 5 and has no record name to write, so
        // currentEffect() has to hand back the input, including its fret.
        const Json strange{{"$type", "Harmonic"}, {"type", 7}, {"fret", 3}};
        HarmonicDialog dialog(strange, nullptr, 24, 12, 40, 3);
        EXPECT_EQ(dialog.typeCombo->currentText(), "Imported value (7)");
        for (int t = 2; t <= 5; ++t)
            EXPECT_FALSE(dialog.findChild<QRadioButton*>(QStringLiteral("HarmonicRadio%1").arg(t))->isChecked());
        EXPECT_EQ(dialog.currentEffect(), strange) << "no record name for the type";
        clickOk(dialog);
        EXPECT_EQ(dialog.result, strange);
    }
}

// Larger values give lower slider steps: 200 and 96 share step 0, 16 is step 3 and 2 is step 5. A
// negative value lands on step 2, the same as no record at all; the next block shows that step
// writing 32.
TEST(BrushDialog, SpeedStepsAndDirection)
{
    struct Case {
        Json value;
        int step;
    };
    const std::vector<Case> cases = {{Json(), 2}, {16, 3}, {96, 0}, {48, 1}, {6, 4}, {200, 0}, {2, 5}, {-4, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.dump());
        const Json input = c.value.is_null() ? Json() : Json{{"$type", "BeatStroke"}, {"value", c.value}};
        BrushDialog dialog(input, 2, nullptr, false);
        EXPECT_EQ(named<QSlider>(dialog, "BrushSpeed")->value(), c.step);
    }
    {
        BrushDialog dialog(Json(), 2, nullptr, false);
        EXPECT_EQ(dialog.windowTitle(), "Downstroke (Low to High)");
        clickOk(dialog);
        EXPECT_EQ(dialog.result,
                  Json::parse(R"({"$type":"BeatStroke","direction":{"$enum":"BeatStrokeDirection","value":2},"value":32})"));
    }
    {
        // The record says direction 2 while the constructor is given 1. The 1 is used for the
        // title and the result, but value 16 and the unknown "x" inside direction are kept.
        const Json down = Json::parse(
            R"({"$type":"BeatStroke","direction":{"$enum":"BeatStrokeDirection","value":2,"x":0},"value":16})");
        BrushDialog dialog(down, 1, nullptr, false);
        EXPECT_EQ(dialog.windowTitle(), "Upstroke (High to Low)");
        named<QCheckBox>(dialog, "BrushRasgueado")->setChecked(true);
        clickOk(dialog);
        Json expected = down;
        expected["direction"]["value"] = 1;
        EXPECT_EQ(dialog.result, expected) << "the command's direction wins; rasgueado is not a member";
    }
    {
        BrushDialog dialog(Json(), 1, nullptr, true);
        named<QPushButton>(dialog, "EffectClear")->click();
        EXPECT_TRUE(dialog.result.is_null());
        // The dialog's own result member hides QDialog::result(), hence the qualified call. Clear
        // closes with Accepted, so a null result means removing the stroke and can't be mistaken
        // for Cancel.
        EXPECT_EQ(dialog.QDialog::result(), QDialog::Accepted);
    }
}

TEST(GraceNoteDialog, NullInputAndShownValues)
{
    {
        GraceNoteDialog dialog(Json(), nullptr, 24, 7);
        EXPECT_EQ(dialog.fretSpin->value(), 7);
        EXPECT_TRUE(named<QRadioButton>(dialog, "GraceBeforeBeat")->isChecked());
        EXPECT_TRUE(named<QRadioButton>(dialog, "GraceDuration32")->isChecked());
        EXPECT_TRUE(named<QToolButton>(dialog, "GraceDynamic5")->isChecked());
        EXPECT_TRUE(named<QRadioButton>(dialog, "GraceTransition0")->isChecked());
        clickOk(dialog);
        EXPECT_EQ(dialog.result, Json::parse(R"({"$type":"GraceEffect","fret":7,"velocity":95,"duration":32,
            "isDead":false,"isOnBeat":false,"transition":{"$enum":"GraceEffectTransition","value":0}})"));
    }
    // Inputs hold only the members under test; the rest fall back to fret 7, dynamic f and
    // duration 32.
    struct Case {
        Json input;
        const char* dynamic;  // the checked dynamic's text
        int fret;
        int duration;
    };
    // Dynamics go to the nearest button. Button 0 writes 15 and button 5 writes 95, so even steps
    // of 16 put pp at 31: 22 is closer to 15, while 23 lies halfway and goes to the louder one.
    // Values beyond the ends take ppp or fff, frets are held to 0 to 24, and duration 8 is shown
    // as 32.
    const std::vector<Case> cases = {
        {{{"velocity", 100}, {"fret", 3}}, "f", 3, 32},
        {{{"velocity", 22}}, "ppp", 7, 32},
        {{{"velocity", 23}}, "pp", 7, 32},
        {{{"velocity", 127}}, "fff", 7, 32},
        {{{"velocity", 400}, {"duration", 8}}, "fff", 7, 32},
        {{{"velocity", -50}, {"duration", 64}}, "ppp", 7, 64},
        {{{"fret", -3}}, "f", 0, 32},
        {{{"fret", 40}, {"transition", {{"$enum", "GraceEffectTransition"}, {"value", 9}}}}, "f", 24, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input.dump());
        Json input = c.input;
        input["$type"] = "GraceEffect";
        GraceNoteDialog dialog(input, nullptr, 24, 7);
        // checkedId() is -1 when nothing is checked; stopping here keeps the next line from using
        // a null checkedButton().
        ASSERT_GE(dialog.dynamicGroup->checkedId(), 0);
        EXPECT_EQ(dialog.dynamicGroup->checkedButton()->text(), c.dynamic);
        EXPECT_EQ(dialog.fretSpin->value(), c.fret);
        EXPECT_EQ(dialog.durationGroup->checkedId(), c.duration);
        clickOk(dialog);
        // What is shown may differ from the record, such as fret 40 displayed as 24, but opening
        // and accepting must not write the displayed value back.
        EXPECT_EQ(dialog.result, input) << "untouched: the input as read";
    }
    {
        // One edit, here isDead, makes the dialog write its shown values: velocity 100 becomes 95
        // and duration 8 becomes 32. Transition 9 has no button, so there is no shown value to
        // replace it.
        const Json input{{"$type", "GraceEffect"}, {"velocity", 100}, {"duration", 8},
                         {"transition", {{"$enum", "GraceEffectTransition"}, {"value", 9}}}};
        GraceNoteDialog dialog(input, nullptr, 24, 7);
        EXPECT_EQ(dialog.transitionGroup->checkedId(), -1);
        named<QCheckBox>(dialog, "GraceDead")->setChecked(true);
        clickOk(dialog);
        EXPECT_EQ(dialog.result["velocity"], 95);
        EXPECT_EQ(dialog.result["duration"], 32);
        EXPECT_EQ(dialog.result["isDead"], true);
        EXPECT_EQ(dialog.result["transition"]["value"], 9) << "an unshown transition is kept";
    }
}

// Preview is a toggle. While it is up, edits are silent; pressing it sends the current effect,
// later edits are sent as they happen, and releasing it sends null.
TEST(GraceNoteDialog, OwnPreviewAndClear)
{
    GraceNoteDialog dialog(Json(), nullptr, 24, 7);
    std::vector<Json> heard;
    dialog.gracePreview = [&](const Json& effect) { heard.push_back(effect); };
    dialog.fretSpin->setValue(8);
    EXPECT_TRUE(heard.empty()) << "nothing at once while Preview is up";
    auto* preview = named<QToolButton>(dialog, "GracePreview");
    preview->click();
    // ASSERT stops the test before heard[0] is indexed on an empty vector.
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0]["fret"], 8);
    named<QToolButton>(dialog, "GraceDynamic0")->click();
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[1]["velocity"], 15);
    named<QRadioButton>(dialog, "GraceOnBeat")->click();
    EXPECT_EQ(heard.back()["isOnBeat"], true);
    preview->click();
    EXPECT_TRUE(heard.back().is_null()) << "released: the note without a grace note";

    const std::size_t before = heard.size();
    // This dialog has no gracePreview set. Calling an empty std::function throws
    // std::bad_function_call, so the dialog must check it before each use; the unchanged count
    // also shows that the first dialog's callback wasn't reached.
    GraceNoteDialog noPreview(Json(), nullptr, 24, 7);
    named<QToolButton>(noPreview, "GracePreview")->click();
    noPreview.fretSpin->setValue(3);
    EXPECT_EQ(heard.size(), before);

    // Clear discards the edits made above, fret 8 and the new velocity included, and still closes
    // as accepted.
    named<QPushButton>(dialog, "GraceClear")->click();
    EXPECT_TRUE(dialog.result.is_null());
    EXPECT_EQ(dialog.QDialog::result(), QDialog::Accepted);
}
