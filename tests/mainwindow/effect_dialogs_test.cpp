// The bend and tremolo bar commands through their actions: one undo step
// per accepted edit, nothing for an untouched dialog or a missing note, the
// appended beat, the target of the piano roll, and the effect preview.

#include "call_log.h"
#include "notationtest.h"

#include "dialogs/benddialog.h"
#include "dialogs/bendpreview.h"

#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

using tavlo::Json;
using namespace tavlo::test;

namespace {

struct EffectWindow : NotationWindow {
    EffectWindow()
    {
        Json document = documentWith(2);
        beatsOf(document, 0, 0) = Json::array({chord(4, {{1, 3}, {2, 5}}), rest(4), chord(2, {{3, 2}})});
        open(document);
        closer.answers.insert(QStringLiteral("BendEffectDialog"), [this](QWidget* w) { answer(w); });
        closer.answers.insert(QStringLiteral("TremoloBarDialog"), [this](QWidget* w) { answer(w); });
    }

    void answer(QWidget* widget)
    {
        auto* dialog = dynamic_cast<BendEffectDialog*>(widget);
        ASSERT_TRUE(dialog);
        ++opened;
        if (onDialog)
            onDialog(*dialog);
        if (dialog->isVisible() && pressOk)
            ok(*dialog)->click();
    }

    static QPushButton* ok(BendEffectDialog& dialog)
    {
        return dialog.findChild<QDialogButtonBox*>(QStringLiteral("EffectButtons"))->button(QDialogButtonBox::Ok);
    }

    // Triggers the action as the menu does, and waits for the dialog's end.
    void trigger(const char* id)
    {
        window->updateActions();  // the tests move the cursor by hand
        QAction* action = window->actionRegistry.action(QLatin1String(id));
        ASSERT_TRUE(action) << id;
        ASSERT_TRUE(action->isEnabled()) << id;
        action->trigger();
    }

    // The command itself, where the action is unavailable (a rest, or the
    // cursor after the last beat) but the piano roll or a caller still runs it.
    void command(const char* id) { EXPECT_TRUE(window->dialogCommand(QLatin1String(id), nullptr)); }

    BoxCloser closer;
    std::function<void(BendEffectDialog&)> onDialog;
    bool pressOk = true;
    int opened = 0;
};

Json bendRecord()
{
    return Json{{"$type", "BendEffect"},
                {"type", {{"$enum", "BendType"}, {"value", 1}}},
                {"points", Json::array({{{"$type", "BendPoint"}, {"position", 0}, {"value", 0}, {"vibrato", false}},
                                        {{"$type", "BendPoint"}, {"position", 12}, {"value", 2}, {"vibrato", false}}})},
                {"value", 50},
                {"stored", "as is"}};
}

}  // namespace

TEST(EffectDialogCommands, BendPresetIsOneUndoStep)
{
    EffectWindow w;
    w.cursor(0, 0, 2);
    const std::string before = w.doc().dump();
    w.onDialog = [](BendEffectDialog& d) { d.findChild<QAbstractButton*>(QStringLiteral("BendPresetButton2"))->click(); };
    w.trigger("NoteEffect_Bend");
    ASSERT_EQ(w.opened, 1);
    ASSERT_EQ(w.steps(), 1);
    EXPECT_EQ(w.lastText(), "Bend...");
    const Json& bend = w.noteAt(0, 0, 1)["effect"]["bend"];
    EXPECT_EQ(bend["type"]["value"], 2);
    ASSERT_EQ(bend["points"].size(), 3u);
    const int expected[3][2] = {{0, 0}, {6, 4}, {12, 0}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(bend["points"][i]["position"], expected[i][0]);
        EXPECT_EQ(bend["points"][i]["value"], expected[i][1]);
    }
    EXPECT_TRUE(w.noteAt(0, 0, 0)["effect"]["bend"].is_null()) << "only the note on the cursor string";
    w.expectUndoRedo(before, "bend");
    EXPECT_TRUE(tavlo::callLog().contains("stopEffectPreview()")) << "the dialog's end stops the preview";
}

TEST(EffectDialogCommands, UntouchedDialogOrCancelMakesNoStep)
{
    for (bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancel" : "OK untouched");
        EffectWindow w;
        w.noteAt(0, 0, 1)["effect"]["bend"] = bendRecord();
        w.open(w.doc());
        w.cursor(0, 0, 2);
        w.pressOk = !cancel;
        const std::string before = w.doc().dump();
        w.trigger("NoteEffect_Bend");
        ASSERT_EQ(w.opened, 1);
        EXPECT_EQ(w.steps(), 0);
        EXPECT_EQ(w.doc().dump(), before);
    }
}

TEST(EffectDialogCommands, WithoutANoteOnlyCancelRemains)
{
    EffectWindow w;
    w.cursor(0, 1, 2);  // the rest
    const std::string before = w.doc().dump();
    bool checked = false;
    w.onDialog = [&](BendEffectDialog& d) {
        EXPECT_FALSE(EffectWindow::ok(d)->isEnabled());
        auto* clear = d.findChild<QPushButton*>(QStringLiteral("EffectClear"));
        ASSERT_TRUE(clear);
        EXPECT_FALSE(clear->isEnabled());
        const auto* hint = d.findChild<QLabel*>(QStringLiteral("EffectNoNoteHint"));
        ASSERT_TRUE(hint);
        EXPECT_EQ(hint->text(), "Select a note on the score to apply this effect.");
        EXPECT_TRUE(hint->wordWrap());
        checked = true;
        // What a disabled Clear would have done: an accepted null result.
        d.clearSlot();
    };
    w.command("NoteEffect_Bend");
    ASSERT_TRUE(checked);
    EXPECT_EQ(w.steps(), 0);
    EXPECT_EQ(w.doc().dump(), before);

    // The next command still works.
    w.onDialog = nullptr;
    w.cursor(0, 2, 3);
    w.trigger("NoteEffect_Bend");
    EXPECT_EQ(w.steps(), 1);
    EXPECT_EQ(w.noteAt(0, 2, 0)["effect"]["bend"]["type"]["value"], 1);
}

TEST(EffectDialogCommands, TremoloBarAfterTheLastBeatAppendsABeat)
{
    EffectWindow w;
    w.cursor(0, 3, 1);
    const std::string before = w.doc().dump();
    w.command("BeatEffect_TremoloBar");
    ASSERT_EQ(w.opened, 1);
    ASSERT_EQ(w.steps(), 1);
    EXPECT_EQ(w.lastText(), "Tremolo Bar...");
    const Json& beats = beatsOf(w.doc(), 0, 0);
    ASSERT_EQ(beats.size(), 4u);
    EXPECT_EQ(beats[3]["effect"]["tremoloBar"]["type"]["value"], 6);
    EXPECT_EQ(beats[3]["effect"]["tremoloBar"]["points"][1]["value"], -4);
    w.expectUndoRedo(before, "tremolo bar");

    // Cancelled on the appended beat: nothing.
    w.pressOk = false;
    w.cursor(0, 4, 1);
    w.command("BeatEffect_TremoloBar");
    EXPECT_EQ(w.steps(), 1);
}

TEST(EffectDialogCommands, TargetReceivesTheBeatAndNothingIsCommitted)
{
    EffectWindow w;
    w.cursor(0, 0, 1);
    w.onDialog = [](BendEffectDialog& d) { d.amountSpin->setValue(2.0); };
    Json target;
    EXPECT_TRUE(w.window->dialogCommand(QStringLiteral("NoteEffect_Bend"), &target));
    EXPECT_EQ(w.steps(), 0);
    ASSERT_TRUE(target.is_object());
    EXPECT_EQ(target["notes"][0]["effect"]["bend"]["value"], 200);
    EXPECT_EQ(target["notes"][1], w.noteAt(0, 0, 1));
    EXPECT_TRUE(w.noteAt(0, 0, 0)["effect"]["bend"].is_null());

    // A cancelled dialog, or one without a note, leaves the target empty.
    w.pressOk = false;
    Json cancelled;
    w.window->dialogCommand(QStringLiteral("BeatEffect_TremoloBar"), &cancelled);
    EXPECT_TRUE(cancelled.is_null());
    w.pressOk = true;
    w.onDialog = [](BendEffectDialog& d) { d.clearSlot(); };
    w.cursor(0, 1, 1);
    Json noNote;
    w.window->dialogCommand(QStringLiteral("NoteEffect_Bend"), &noNote);
    EXPECT_TRUE(noNote.is_null());
    EXPECT_EQ(w.steps(), 0);
}

TEST(EffectDialogCommands, PreviewAuditionsACopyOfTheCursorBar)
{
    EffectWindow w;
    w.cursor(0, 0, 2);
    const std::string before = w.doc().dump();
    const auto previews = [&] { return w.window->scorePage->property("PreviewCount").toInt(); };
    int previewsBefore = 0;
    w.onDialog = [&](BendEffectDialog& d) {
        auto* timer = d.findChild<QTimer*>();
        ASSERT_TRUE(timer);
        EXPECT_EQ(timer->interval(), 60);
        d.amountSpin->setValue(1.5);
        EXPECT_TRUE(timer->isActive()) << "the change restarted the debounce";
        timer->stop();
        previewsBefore = previews();
        tavlo::test::recordCalls();
        d.previewSlot();  // what the timer's expiry runs
    };
    w.pressOk = false;
    w.trigger("NoteEffect_Bend");
    EXPECT_EQ(previews(), previewsBefore + 1) << "the cursor beat is auditioned";
    bool bendPreviewed = false;
    for (const QString& entry : tavlo::callLog())
        bendPreviewed = bendPreviewed || (entry.startsWith("previewBeatEffect(bend") && entry.contains("150"));
    EXPECT_TRUE(bendPreviewed);
    EXPECT_EQ(w.doc().dump(), before) << "the preview reads copies only";
    EXPECT_EQ(w.steps(), 0);
    EXPECT_TRUE(tavlo::callLog().contains("stopEffectPreview()"));
}
