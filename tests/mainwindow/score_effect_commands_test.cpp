// The beat text, triplet feel, mix table, stroke, trill, harmonic and grace
// note commands through their actions: one undo step named after the
// action, nothing for a cancelled dialog, the piano roll's target, and the
// effect preview of the dialogs.

#include "call_log.h"
#include "notationtest.h"

#include "dialogs/brushdialog.h"
#include "dialogs/gracenotedialog.h"
#include "dialogs/harmonicdialog.h"
#include "dialogs/mixtabledialog.h"
#include "dialogs/textdialogs.h"
#include "dialogs/trilldialog.h"
#include "model/access.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>

using tavlo::Json;
using namespace tavlo::test;

namespace {

// Names under which the fixture registers answer() with the box closer. A test that opens another
// dialog needs its name added here, or onDialog does not run for it and `opened` does not count
// it.
const char* dialogNames[] = {"TextEffectDialog", "TripletFeelDialog", "TrillDialog",         "HarmonicDialog",
                             "BrushDialog",      "GraceNoteDialog",   "MixTableChangeDialog"};

// A notation window over a four-bar score whose dialogs answer themselves. trigger() runs an
// action, the box closer hands the dialog it opens to answer(), and that runs the test's onDialog
// before it presses OK. A test therefore sets onDialog and pressOk first and calls trigger()
// afterwards.
struct ScoreEffectWindow : NotationWindow {
    ScoreEffectWindow()
    {
        Json document = documentWith(4);
        // Bar 1 holds three beats: a quarter chord (string 1 fret 3, string 2 fret 5), a quarter
        // rest and a half note (string 3 fret 2). Beat index 3 is therefore the place after the
        // last beat, and beat 0 has no note on string 4.
        beatsOf(document, 0, 0) = Json::array({chord(4, {{1, 3}, {2, 5}}), rest(4), chord(2, {{3, 2}})});
        open(document);
        // The handler captures `this`, so the fixture has to stay where it was built and must not
        // be copied or moved.
        for (const char* name : dialogNames)
            closer.answers.insert(QLatin1String(name), [this](QWidget* w) { answer(w); });
    }

    // The order matters: the dialog is counted, then the test changes it, then OK is pressed. A
    // failed ASSERT in here leaves just this method, so the test body goes on and has to check the
    // outcome itself.
    void answer(QWidget* widget)
    {
        auto* dialog = qobject_cast<QDialog*>(widget);
        ASSERT_TRUE(dialog);
        ++opened;
        if (onDialog)
            onDialog(*dialog);
        // onDialog may have closed the dialog already, so OK is pressed just while it is still
        // visible. With pressOk false the dialog is left to the box closer, for tests in which
        // nothing may be committed.
        if (dialog->isVisible() && pressOk) {
            QPushButton* ok = dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
            // A disabled OK is not clicked. The test without a note relies on this and then
            // expects no undo step.
            if (ok->isEnabled())
                ok->click();
        }
    }

    // The action states are refreshed first, because the test has just moved the cursor and the
    // check below reads the enabled state that follows from it. The ASSERTs leave only this
    // method, which is why callers check steps() right after it.
    void trigger(const char* id)
    {
        window->updateActions();
        QAction* action = window->actionRegistry.action(QLatin1String(id));
        ASSERT_TRUE(action) << id;
        ASSERT_TRUE(action->isEnabled()) << id;
        action->trigger();
    }

    // The action's text without mnemonic marks, for comparison with the name of the undo step. A
    // text such as "&Trill" becomes "Trill".
    QString actionText(const char* id) const
    {
        QString text = window->actionRegistry.action(QLatin1String(id))->text();
        return text.remove(QLatin1Char('&'));
    }

    BoxCloser closer;
    // Runs while the dialog is open, before OK. When empty, the dialog is confirmed exactly as it
    // came up.
    std::function<void(QDialog&)> onDialog;
    bool pressOk = true;
    // Dialogs seen over the whole life of the window. It is not reset between commands, so a test
    // compares it with a running total or with a value noted before.
    int opened = 0;
};

template <typename T>
T& as(QDialog& dialog)
{
    T* typed = dynamic_cast<T*>(&dialog);
    EXPECT_TRUE(typed) << dialog.objectName().toStdString();
    return *typed;
}

// The tagged form in which the document stores this enum, so that a header's whole value can be
// compared and not just its number.
Json feel(int value)
{
    return Json{{"$enum", "TripletFeel"}, {"value", value}};
}

}  // namespace

TEST(ScoreEffectCommands, BeatTextIsOneStepText)
{
    ScoreEffectWindow w;
    w.cursor(0, 0, 1);
    const std::string before = w.doc().dump();
    w.onDialog = [](QDialog& d) { as<TextEffectDialog>(d).textEdit->setText(QStringLiteral("Intro")); };
    w.trigger("Beat_Text");
    ASSERT_EQ(w.opened, 1);
    ASSERT_EQ(w.steps(), 1);
    EXPECT_EQ(w.lastText(), "Text");
    EXPECT_EQ(w.beat(0, 0)["text"], "Intro");
    // The step is applied again when this returns: the next command brings the count to 2, not to
    // 1.
    w.expectUndoRedo(before, "text");

    w.onDialog = [](QDialog& d) { as<TextEffectDialog>(d).textEdit->clear(); };
    w.trigger("Beat_Text");
    ASSERT_EQ(w.steps(), 2);
    // The field goes back to null. An empty string would leave a text on the beat that shows
    // nothing.
    EXPECT_TRUE(w.beat(0, 0)["text"].is_null()) << "a cleared line removes the text";

    w.onDialog = nullptr;  // untouched: nothing differs
    w.trigger("Beat_Text");
    EXPECT_EQ(w.steps(), 2);

    w.cursor(0, 3, 1);  // after the last beat: nothing happens
    // The command still reports that it handled the id, although it opens no dialog: `opened`
    // stays at the three dialogs from above.
    EXPECT_TRUE(w.window->dialogCommand(QStringLiteral("Beat_Text"), nullptr));
    EXPECT_EQ(w.opened, 3);
}

TEST(ScoreEffectCommands, TripletFeelSpreadsOverTheChosenBars)
{
    struct Case {
        const char* what;
        int bar;
        const char* radio;  // null: untouched
        const char* scope;
        std::vector<int> expected;
    };
    // The bars start as 0, 0, 1, 0. From bar index 0, "until next change" covers indexes 0 and 1
    // and stops at index 2, which differs and keeps its 1. "One bar" touches index 1 alone. The
    // untouched dialog starts from the 1 of bar index 2 and carries it on to index 3.
    const std::vector<Case> cases = {
        {"until next change", 0, "TripletFeel1", "TripletExtent1", {1, 1, 1, 0}},
        {"one bar", 1, "TripletFeel2", "TripletExtent0", {0, 2, 1, 0}},
        {"until the end, untouched", 2, nullptr, "TripletExtent2", {0, 0, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScoreEffectWindow w;
        const int start[] = {0, 0, 1, 0};
        for (int b = 0; b < 4; ++b)
            w.doc()["song"]["measureHeaders"][size_t(b)]["tripletFeel"] = feel(start[b]);
        // The headers were written straight into the document, so the score is installed again
        // before the window works on them.
        w.open(w.doc());
        w.cursor(c.bar, 0, 1);
        const std::string before = w.doc().dump();
        w.onDialog = [&](QDialog& d) {
            if (c.radio)
                d.findChild<QRadioButton*>(QLatin1String(c.radio))->click();
            d.findChild<QRadioButton*>(QLatin1String(c.scope))->click();
        };
        w.trigger("BarNotation_TripletFeel");
        // One undo step, however many bars the chosen extent covers.
        ASSERT_EQ(w.steps(), 1);
        EXPECT_EQ(w.lastText(), "Triplet feel");
        for (int b = 0; b < 4; ++b)
            EXPECT_EQ(w.doc()["song"]["measureHeaders"][size_t(b)]["tripletFeel"], feel(c.expected[size_t(b)]))
                << "bar " << b;
        w.expectUndoRedo(before, "triplet feel");
    }
}

TEST(ScoreEffectCommands, MixTableStartsFromTheMixState)
{
    ScoreEffectWindow w;
    // The dialog shows this channel volume of 104 as 13, since 104 / 8 = 13. The spin box and the
    // stored change below both use the smaller scale.
    tavlo::trackRecord(w.doc(), 0)["channel"]["volume"] = 104;
    w.open(w.doc());
    // Beat index 1 is the rest: a mix table change belongs to the beat and needs no note.
    w.cursor(0, 1, 1);
    w.onDialog = [](QDialog& d) {
        auto& mix = as<tavlo::dialogs::MixTable>(d);
        EXPECT_EQ(mix.valueSpins[1]->value(), 13);
        // Ticking the row is enough to store it with the value it already shows. Rows left
        // unticked, such as the tempo, stay null in the change.
        mix.enableBoxes[1]->setChecked(true);
    };
    w.trigger("Beat_MixTable");
    ASSERT_EQ(w.steps(), 1);
    EXPECT_EQ(w.lastText(), w.actionText("Beat_MixTable"));
    const Json& change = w.beat(0, 1)["effect"]["mixTableChange"];
    EXPECT_EQ(change["volume"]["value"], 13);
    EXPECT_TRUE(change["tempo"].is_null());

    // Unchecking the only row removes the change again.
    w.onDialog = [](QDialog& d) { as<tavlo::dialogs::MixTable>(d).enableBoxes[1]->setChecked(false); };
    w.trigger("Beat_MixTable");
    ASSERT_EQ(w.steps(), 2);
    EXPECT_TRUE(w.beat(0, 1)["effect"]["mixTableChange"].is_null());
}

TEST(ScoreEffectCommands, NoteEffectsWithoutANoteOnlyCancelRemains)
{
    for (const char* id : {"NoteEffect_GraceNote", "NoteEffect_Trill", "NoteEffect_Harmonic_Artificial"}) {
        SCOPED_TRACE(id);
        ScoreEffectWindow w;
        w.cursor(0, 0, 4);  // no note on string 4
        // Set at the end of the lambda. It shows that the dialog did open and that the ASSERT on
        // the hint did not end the checks early.
        bool checked = false;
        w.onDialog = [&](QDialog& d) {
            EXPECT_FALSE(d.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->isEnabled());
            // The dialogs name their clear button differently, so both names are tried and one
            // that is not found is skipped.
            for (const char* clear : {"GraceClear", "EffectClear"})
                if (auto* button = d.findChild<QPushButton*>(QLatin1String(clear)))
                    EXPECT_FALSE(button->isEnabled()) << clear;
            auto* hint = d.findChild<QLabel*>(QStringLiteral("EffectNoNoteHint"));
            ASSERT_TRUE(hint);
            EXPECT_EQ(hint->text(), "Select a note on the score to apply this effect.");
            checked = true;
        };
        // The action is off without a note; the piano roll or a caller still runs it.
        EXPECT_TRUE(w.window->dialogCommand(QLatin1String(id), nullptr));
        EXPECT_TRUE(checked);
        EXPECT_EQ(w.steps(), 0);
    }
}

TEST(ScoreEffectCommands, NoteEffectsReachTheCursorNote)
{
    // The last speed is static and outlives a dialog, so a test that ran earlier could have
    // changed it. Setting it here fixes the duration of 16 expected below.
    TrillDialog::lastSpeed = 16;
    ScoreEffectWindow w;
    w.cursor(0, 0, 2);  // fret 5
    w.onDialog = [](QDialog& d) {
        auto& grace = as<GraceNoteDialog>(d);
        EXPECT_EQ(grace.fretSpin->value(), 5);
        EXPECT_TRUE(static_cast<bool>(grace.gracePreview)) << "the dialog's own preview is wired";
    };
    w.trigger("NoteEffect_GraceNote");
    ASSERT_EQ(w.steps(), 1);
    EXPECT_EQ(w.lastText(), w.actionText("NoteEffect_GraceNote"));
    // noteAt() counts the notes within the beat from 0, while the cursor counts strings from 1:
    // the note on string 2 is index 1 here.
    EXPECT_EQ(w.noteAt(0, 0, 1)["effect"]["grace"]["fret"], 5);
    EXPECT_EQ(w.noteAt(0, 0, 1)["effect"]["grace"]["velocity"], 95);

    // The trill starts one fret above the note: 5 + 1 = 6.
    w.onDialog = [](QDialog& d) { EXPECT_EQ(as<TrillDialog>(d).fretSpin->value(), 6); };
    w.trigger("NoteEffect_Trill");
    ASSERT_EQ(w.steps(), 2);
    EXPECT_EQ(w.noteAt(0, 0, 1)["effect"]["trill"]["fret"], 6);
    EXPECT_EQ(w.noteAt(0, 0, 1)["effect"]["trill"]["duration"]["value"], 16);

    // onDialog is still set from the step before, so a dialog opened by mistake would be counted
    // and confirmed.
    const int openedBefore = w.opened;
    w.trigger("NoteEffect_Trill");
    EXPECT_EQ(w.opened, openedBefore) << "an existing trill is removed without a dialog";
    ASSERT_EQ(w.steps(), 3);
    EXPECT_TRUE(w.noteAt(0, 0, 1)["effect"]["trill"].is_null());
}

TEST(ScoreEffectCommands, HarmonicRightHandStopsAtThePlayableLimit)
{
    ScoreEffectWindow w;
    Json& track = tavlo::trackRecord(w.doc(), 0);
    // With an open string of pitch 28, fret 99 gives 28 + 99 = 127, the highest MIDI pitch, and it
    // is also the last fret of the track. Twelve frets above the note at 90 would be 102, so the
    // right hand has to stop at 99.
    track["strings"][0]["value"] = 28;
    track["fretCount"] = 99;
    w.noteAt(0, 0, 0)["value"] = 90;
    w.noteAt(0, 0, 0)["effect"]["harmonic"] = Json{{"$type", "NaturalHarmonic"}, {"type", 1}};
    w.open(w.doc());
    w.cursor(0, 0, 1);
    w.onDialog = [](QDialog& d) {
        auto& harmonic = as<HarmonicDialog>(d);
        EXPECT_EQ(harmonic.findChild<QComboBox*>(QStringLiteral("HarmonicRightHand"))->currentText(), "99");
        EXPECT_EQ(harmonic.findChild<QLabel*>(QStringLiteral("HarmonicLeftHand"))->text(), "Left Hand : 90");
        EXPECT_TRUE(harmonic.findChild<QRadioButton*>(QStringLiteral("HarmonicRadio4"))->isChecked())
            << "a natural harmonic is not offered";
    };
    w.trigger("NoteEffect_Harmonic_Artificial");
    ASSERT_EQ(w.steps(), 1);
    // Confirming the untouched dialog replaces the natural harmonic with the kind that was
    // preselected, the one behind HarmonicRadio4.
    EXPECT_EQ(w.noteAt(0, 0, 0)["effect"]["harmonic"], Json::parse(R"({"$type":"PinchHarmonic","type":4})"));
}

TEST(ScoreEffectCommands, StrokesStoreTheRasgueadoBox)
{
    ScoreEffectWindow w;
    w.cursor(0, 0, 1);
    w.onDialog = [](QDialog& d) { as<BrushDialog>(d).rasgueadoBox->setChecked(true); };
    w.trigger("BeatEffect_Upstroke");
    ASSERT_EQ(w.steps(), 1);
    EXPECT_EQ(w.lastText(), w.actionText("BeatEffect_Upstroke"));
    EXPECT_EQ(w.beat(0, 0)["effect"]["hasRasgueado"], true);
    EXPECT_EQ(w.beat(0, 0)["effect"]["stroke"]["direction"]["value"], 1);
    EXPECT_EQ(w.beat(0, 0)["effect"]["stroke"]["value"], 32);

    w.onDialog = [](QDialog& d) { as<BrushDialog>(d).clearSlot(); };
    w.trigger("BeatEffect_Downstroke");
    ASSERT_EQ(w.steps(), 2);
    EXPECT_EQ(w.beat(0, 0)["effect"]["hasRasgueado"], false);
    // A cleared stroke stays in the document as an object with direction 0 and value 0. It does
    // not become null, unlike a removed trill or mix table change.
    EXPECT_EQ(w.beat(0, 0)["effect"]["stroke"],
              Json::parse(R"({"$type":"BeatStroke","direction":{"$enum":"BeatStrokeDirection","value":0},"value":0})"));
}

TEST(ScoreEffectCommands, TargetGetsTheBeatAndNothingIsCommitted)
{
    for (const char* id : {"BeatEffect_Downstroke", "NoteEffect_GraceNote", "Beat_MixTable"}) {
        SCOPED_TRACE(id);
        ScoreEffectWindow w;
        w.cursor(0, 0, 1);
        // The mix table needs a ticked row before it has something to store. The stroke and grace
        // note dialogs are confirmed as they open.
        w.onDialog = [](QDialog& d) {
            if (auto* mix = dynamic_cast<tavlo::dialogs::MixTable*>(&d))
                mix->enableBoxes[7]->setChecked(true);
        };
        const std::string before = w.doc().dump();
        Json target;
        // A target takes the result in place of the score: the undo count and the dumped document
        // have to stay exactly as they were.
        EXPECT_TRUE(w.window->dialogCommand(QLatin1String(id), &target));
        EXPECT_EQ(w.steps(), 0);
        EXPECT_EQ(w.doc().dump(), before);
        ASSERT_TRUE(target.is_object());
        EXPECT_EQ(target["notes"].size(), 2u) << "the whole beat";
        EXPECT_FALSE(target["effect"]["stroke"].is_null() && target["notes"][0]["effect"]["grace"].is_null()
                     && target["effect"]["mixTableChange"].is_null());
    }
}

TEST(ScoreEffectCommands, EachDialogAuditionsItsEffect)
{
    // `key` is the effect name that the logged preview call has to start with, and `change` is one
    // user change that should start the debounce timer.
    struct Case {
        const char* id;
        const char* key;
        std::function<void(QDialog&)> change;
    };
    const std::vector<Case> cases = {
        {"NoteEffect_GraceNote", "grace", [](QDialog& d) { as<GraceNoteDialog>(d).fretSpin->setValue(9); }},
        {"NoteEffect_Trill", "trill", [](QDialog& d) { as<TrillDialog>(d).fretSpin->setValue(9); }},
        {"NoteEffect_Harmonic_Artificial", "harmonic",
         [](QDialog& d) { d.findChild<QRadioButton*>(QStringLiteral("HarmonicRadio5"))->click(); }},
        {"BeatEffect_Downstroke", "stroke", [](QDialog& d) { as<BrushDialog>(d).speedSlider->setValue(4); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        ScoreEffectWindow w;
        w.cursor(0, 0, 1);
        w.pressOk = false;
        w.onDialog = [&](QDialog& d) {
            auto* timer = d.findChild<QTimer*>();
            ASSERT_TRUE(timer);
            EXPECT_EQ(timer->interval(), 60);
            // Opening the dialog and filling its fields must not start a preview; a change by the
            // user does.
            EXPECT_FALSE(timer->isActive());
            if (auto* grace = d.findChild<QToolButton*>(QStringLiteral("GracePreview"))) {
                // Toggled twice, so the button ends in the state it started in.
                grace->toggle();
                grace->toggle();
                EXPECT_FALSE(timer->isActive()) << "the grace note's own preview does not restart it";
            }
            c.change(d);
            EXPECT_TRUE(timer->isActive());
            // Stopped by hand, so that the timer cannot expire later and add a second preview to
            // the one counted below.
            timer->stop();
            tavlo::test::recordCalls();
            as<EffectDialogBase>(d).previewSlot();  // what the timer's expiry runs
            int previews = 0;
            for (const QString& entry : tavlo::callLog())
                previews += entry.startsWith(QStringLiteral("previewBeatEffect(%1, ").arg(QLatin1String(c.key)));
            EXPECT_EQ(previews, 1);
        };
        w.trigger(c.id);
        EXPECT_EQ(w.opened, 1);
        EXPECT_TRUE(tavlo::callLog().contains("stopEffectPreview()")) << "closing stops the preview player";
        // The dialog was changed and auditioned but not confirmed, so the score has no new step.
        EXPECT_EQ(w.steps(), 0);
    }
}

// The stroke preview plays the beat with the rasgueado box as it stands,
// the debounced preview and the Preview button alike.
TEST(ScoreEffectCommands, StrokePreviewCarriesTheRasgueadoBox)
{
    ScoreEffectWindow w;
    w.cursor(0, 0, 1);
    w.pressOk = false;
    // Three previews in order: debounced with the box off, debounced with it on, and through the
    // Preview button with it on.
    QStringList heard;
    w.onDialog = [&](QDialog& d) {
        auto& brush = as<BrushDialog>(d);
        const auto last = [] {
            QString found;
            // The loop runs to the end and keeps the last match, since the log also holds the
            // previews made before.
            for (const QString& entry : tavlo::callLog())
                if (entry.startsWith(QStringLiteral("previewBeatEffect(stroke, ")))
                    found = entry;
            return found;
        };
        tavlo::test::recordCalls();
        brush.previewSlot();
        heard << last();
        brush.rasgueadoBox->setChecked(true);
        brush.previewSlot();
        heard << last();
        d.findChild<QToolButton*>(QStringLiteral("EffectPreview"))->toggle();
        heard << last();
    };
    w.trigger("BeatEffect_Downstroke");
    // An ASSERT, because the lines below index the list, which would be empty had the dialog not
    // opened.
    ASSERT_EQ(heard.size(), 3);
    EXPECT_TRUE(heard[0].endsWith(QStringLiteral(", no rasgueado)"))) << heard[0].toStdString();
    // The comma belongs to the pattern: ", no rasgueado)" does not end in ", rasgueado)", so the
    // two states cannot be mistaken for each other.
    EXPECT_TRUE(heard[1].endsWith(QStringLiteral(", rasgueado)"))) << heard[1].toStdString();
    EXPECT_TRUE(heard[2].endsWith(QStringLiteral(", rasgueado)"))) << heard[2].toStdString();
    EXPECT_EQ(w.steps(), 0);
}
