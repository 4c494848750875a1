// The frame of the dialog commands (membership, refusal, the error box, the
// working document) and the handlers without a dialog of their own family:
// bar headers, line breaks, directions, the note duration, the drum
// machine, loops, audio output, print and format dialogs, track channels.

#include "call_log.h"
#include "commandtest.h"
#include "dialog_support.h"

#include "dialogs/dialogframe.h"
#include "dialogs/formatdialog.h"
#include "dialogs/rangedialogs.h"
#include "edit/editing.h"
#include "edit/template.h"
#include "edit/trackinsert.h"
#include "mainwindow/commandroute.h"
#include "panes/instrumenttoolbar.h"
#include "dialogs/audiosettings.h"
#include "view/scorepage.h"
#include "document_paths.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSignalBlocker>
#include <QSpinBox>

using tavlo::Json;
using tavlo::callLog;
using tavlo::test::BoxCloser;
using tavlo::test::CommandWindow;
using tavlo::test::makeDocument;
using tavlo::test::named;

namespace {

struct FrameWindow : CommandWindow {
    explicit FrameWindow(const Json& document, const QByteArray& more = QByteArray()) : CommandWindow(more)
    {
        install(document);
        window->updateActions();
    }

    bool run(const char* id, Json* target = nullptr)
    {
        return window->dialogCommand(QLatin1String(id), target);
    }

    void cursorAt(int bar, int beat = 0, int string = 1, int track = 0)
    {
        ScorePage& page = *window->scorePage;
        { tavlo::Cursor moved = page.editCursor(); moved.track = track; moved.bar = bar; moved.voice = 0; moved.beat = beat; moved.string = string; page.setCursor(moved); }
        page.testProbes().cachedCursorTick() = -1;
    }

    const Json& song() const { return window->session.score()->document["song"]; }
    const Json& header(int bar) const { return song()["measureHeaders"][size_t(bar)]; }
    int steps() const { return window->session.undoStack().count(); }
    QString lastText() const { return window->session.undoStack().command(window->session.undoStack().count() - 1)->text(); }

    BoxCloser closer;
};

const QStringList listedIds{
    "BarNotation_DoubleBar", "BarNotation_ForceBreakLine", "BarNotation_PreventBreakLine",
    "BarNotation_ResetLineBreaks", "View_DrumMachine", "Edit_Copy", "Edit_Cut", "Edit_Paste", "Transport_Loop",
    "BarNotation_TripletFeel", "NoteEffect_Harmonic_Artificial", "BarNotation_KeySignature",
    "BarNotation_AlternateEndings", "BarNotation_RepeatOpen", "BarNotation_RepeatClose", "Tempo_StartingTempo",
    "Beat_Text", "Beat_ChordDiagram", "Beat_MixTable", "NoteEffect_GraceNote", "NoteEffect_Bend",
    "BeatEffect_TremoloBar", "NoteEffect_Trill", "BeatEffect_Downstroke", "BeatEffect_Upstroke",
    "Note_SoundDuration", "Tools_Scales", "Tools_IntelligentScaleDetection", "Tools_Transpose", "Tools_ModalShift",
    "Tools_TransposeBars", "Tools_LetRingSetup", "Tools_PalmMuteSetup", "Tools_DynamicsSetup",
    "Tools_AutomaticFingerPositioning", "Tools_ArrangeBars", "Track_Insert", "Bar_Clear", "Settings_Midi",
    "Settings_Shortcuts", "File_PrintSetup", "File_Print", "File_PrintPreview",
};

}  // namespace

TEST(DialogFrame, MembershipAndRefusal)
{
    ASSERT_EQ(listedIds.size(), 43);
    int directions = 0;
    for (const DirectionCommand* row = directionCommandsBegin(); row != directionCommandsEnd(); ++row, ++directions)
        EXPECT_TRUE(tavlo::isDialogCommand(QLatin1String(row->id))) << row->id;
    EXPECT_EQ(directions, 19);
    for (const QString& id : listedIds)
        EXPECT_TRUE(tavlo::isDialogCommand(id)) << id.toStdString();
    EXPECT_TRUE(tavlo::isDialogCommand(QStringLiteral("File_Import_Foo")));
    EXPECT_TRUE(tavlo::isDialogCommand(QStringLiteral("File_Export_WAVE")));

    FrameWindow w(makeDocument(1, 2));
    EXPECT_FALSE(w.run("File_Export_MIDI"));
    EXPECT_FALSE(w.run("bar_clear"));

    // A save running: every dialog command answers true and opens nothing;
    // the checkable actions keep showing what really is.
    w.closer.closeEveryDialog = true;
    w.window->session.setSaving(true);
    EXPECT_TRUE(w.run("Bar_Clear"));
    w.trigger("Transport_Loop");
    w.trigger("View_DrumMachine");
    w.window->session.setSaving(false);
    EXPECT_TRUE(w.closer.closed.isEmpty()) << w.closer.closed.join(',').toStdString();
    EXPECT_FALSE(w.action("Transport_Loop")->isChecked());
    EXPECT_EQ(w.action("View_DrumMachine")->isChecked(), w.window->instrumentPanes.percussionToolbar->isVisibleTo(w.window.get()));
    EXPECT_EQ(w.steps(), 0);
}

TEST(DialogFrame, HandlerErrorsEndInTheMenuCommandWarning)
{
    Json document = makeDocument(1, 1);
    Json& tracks = tavlo::test::songTracks(document);
    while (tracks.size() < 256)
        tracks.push_back(tracks[0]);
    FrameWindow w(document);
    EXPECT_TRUE(w.run("Track_Insert"));
    ASSERT_EQ(w.closer.titles, QStringList{"Menu command"});
    EXPECT_EQ(w.closer.texts, QStringList{"A score supports at most 256 tracks."});
    EXPECT_EQ(w.closer.formats.value(0), Qt::PlainText);
    EXPECT_EQ(tavlo::test::songTracks(w.window->session.score()->document).size(), 256u);

    // A stale cursor ends the same way, never in an out-of-range read.
    w.cursorAt(7);
    EXPECT_TRUE(w.run("BarNotation_DoubleBar"));
    EXPECT_TRUE(w.run("Note_SoundDuration"));
    EXPECT_EQ(w.closer.titles.size(), 3);
    EXPECT_EQ(w.steps(), 0);
}

TEST(BarHeaderCommands, TogglesCommitTheCursorHeader)
{
    FrameWindow w(makeDocument(1, 3));
    // The reader wants the flag, so the installed document loses it.
    w.window->session.score()->document["song"]["measureHeaders"][1].erase("hasDoubleBar");
    w.cursorAt(1);
    struct Case {
        const char* id;
        const char* key;
        bool after;
        const char* text;
    };
    for (const Case& c : {Case{"BarNotation_DoubleBar", "hasDoubleBar", true, "Double bar line"},
                          Case{"BarNotation_DoubleBar", "hasDoubleBar", false, "Double bar line"},
                          Case{"BarNotation_RepeatOpen", "isRepeatOpen", true, "Repeat open"}}) {
        const int before = w.steps();
        w.run(c.id);
        ASSERT_EQ(w.steps(), before + 1) << c.id << w.closer.texts.join('|').toStdString();
        EXPECT_EQ(w.lastText(), c.text);
        EXPECT_EQ(w.header(1)[c.key], c.after) << c.id;
    }
    EXPECT_FALSE(w.header(0).value("isRepeatOpen", false));
    w.window->undoOrRedo(false);
    EXPECT_FALSE(w.header(1).value("isRepeatOpen", false));
}

TEST(BarHeaderCommands, LineBreaksOfTheCursorTrack)
{
    FrameWindow w(makeDocument(2, 3));
    auto lineBreak = [&w](int track, int bar) {
        return w.song()["tracks"][size_t(track)]["measures"][size_t(bar)]["lineBreak"]["value"].get<int>();
    };
    w.cursorAt(1);
    w.run("BarNotation_ForceBreakLine");
    EXPECT_EQ(lineBreak(0, 1), 1);
    EXPECT_EQ(w.lastText(), "Change line break");
    w.run("BarNotation_ForceBreakLine");
    EXPECT_EQ(lineBreak(0, 1), 0);
    w.run("BarNotation_ForceBreakLine");
    w.run("BarNotation_PreventBreakLine");
    EXPECT_EQ(lineBreak(0, 1), 2);
    EXPECT_EQ(w.steps(), 4);

    // Reset clears the cursor track only.
    w.cursorAt(2, 0, 1, 1);
    w.run("BarNotation_ForceBreakLine");
    w.cursorAt(0);
    w.run("BarNotation_PreventBreakLine");
    w.run("BarNotation_ResetLineBreaks");
    EXPECT_EQ(lineBreak(0, 0), 0);
    EXPECT_EQ(lineBreak(0, 1), 0);
    EXPECT_EQ(lineBreak(1, 2), 1);
    EXPECT_EQ(w.window->session.score()->tracks[0].bars[1].lineBreak, 0);
    EXPECT_EQ(w.window->session.score()->tracks[1].bars[2].lineBreak, 1);
}

TEST(BarHeaderCommands, DirectionsStandInOneBar)
{
    Json document = makeDocument(1, 6);
    document["song"]["measureHeaders"][2]["direction"] = Json{{"$type", "DirectionSign"}, {"name", "Segno"}};
    document["song"]["measureHeaders"][4]["direction"] = Json{{"$type", "DirectionSign"}, {"name", "Fine"}};
    FrameWindow w(document);

    w.cursorAt(5);
    w.run("BarNotation_Segno");
    ASSERT_EQ(w.steps(), 1);
    EXPECT_EQ(w.lastText(), "Musical direction");
    EXPECT_TRUE(w.header(2)["direction"].is_null());
    EXPECT_EQ(w.header(5)["direction"]["name"], "Segno");
    w.window->undoOrRedo(false);
    EXPECT_EQ(w.header(2)["direction"]["name"], "Segno");
    EXPECT_TRUE(w.header(5)["direction"].is_null());

    // Coda over Fine replaces it; again, it removes Coda.
    w.cursorAt(4);
    w.run("BarNotation_Coda");
    EXPECT_EQ(w.header(4)["direction"]["name"], "Coda");
    w.run("BarNotation_Coda");
    EXPECT_TRUE(w.header(4)["direction"].is_null());

    // A jump goes under "fromDirection" and leaves the target alone.
    w.cursorAt(2);
    w.run("BarNotation_DaCapo");
    EXPECT_EQ(w.header(2)["fromDirection"], (Json{{"$type", "DirectionSign"}, {"name", "Da Capo"}}));
    EXPECT_EQ(w.header(2)["direction"]["name"], "Segno");
}

TEST(NoteDurationCommand, DialogValuesTargetAndWorkingDocument)
{
    Json document = makeDocument(1, 1);
    tavlo::test::beatsOf(document, 0, 0)[0]["notes"][0]["durationPercent"] = 0.5;
    FrameWindow w(document);

    // The note on string 1: 50 shown, 150 written as 1.5, one step named
    // after the action, on the sparse document of the existing beat.
    int shown = 0;
    w.closer.answers[QStringLiteral("NoteDurationDialog")] = [&](QWidget* widget) {
        auto* dialog = qobject_cast<QDialog*>(widget);
        auto* percent = named<QSpinBox>(*dialog, "NoteDurationPercent");
        shown = percent->value();
        EXPECT_EQ(dialog->windowTitle(), "Note Duration");
        EXPECT_EQ(percent->minimum(), 5);
        EXPECT_EQ(percent->maximum(), 9999);
        EXPECT_EQ(percent->singleStep(), 5);
        EXPECT_EQ(percent->suffix(), "%");
        percent->setValue(150);
        dialog->accept();
    };
    w.cursorAt(0, 0, 1);
    const QString actionText = w.action("Note_SoundDuration")->text().remove('&');
    w.run("Note_SoundDuration");
    EXPECT_EQ(shown, 50);
    ASSERT_EQ(w.steps(), 1);
    EXPECT_EQ(w.lastText(), actionText);
    EXPECT_DOUBLE_EQ(w.song()["tracks"][0]["measures"][0]["voices"][0]["beats"][0]["notes"][0]["durationPercent"]
                         .get<double>(),
                     1.5);
    EXPECT_TRUE(callLog().contains("workingDocument(Note_SoundDuration, sparse)"));

    // With a target the beat comes back whole and nothing is committed.
    Json target;
    w.run("Note_SoundDuration", &target);
    EXPECT_EQ(w.steps(), 1);
    ASSERT_TRUE(target.is_object());
    EXPECT_EQ(target["$type"], "Beat");
    EXPECT_DOUBLE_EQ(target["notes"][0]["durationPercent"].get<double>(), 1.5);

    // No note on the cursor string: 100, OK disabled, the hint above the
    // buttons; past the last beat the frame takes a full copy.
    QString hintBeforeButtons;
    bool okEnabled = true;
    w.closer.answers[QStringLiteral("NoteDurationDialog")] = [&](QWidget* widget) {
        auto* dialog = qobject_cast<QDialog*>(widget);
        shown = named<QSpinBox>(*dialog, "NoteDurationPercent")->value();
        okEnabled = dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->isEnabled();
        auto* layout = qobject_cast<QBoxLayout*>(dialog->layout());
        const int last = layout->count() - 1;
        if (auto* label = qobject_cast<QLabel*>(layout->itemAt(last - 1)->widget()))
            hintBeforeButtons = label->text();
        dialog->accept();
    };
    tavlo::test::recordCalls();
    w.cursorAt(0, 3, 2);
    w.run("Note_SoundDuration");
    EXPECT_EQ(shown, 100);
    EXPECT_FALSE(okEnabled);
    EXPECT_EQ(hintBeforeButtons, "Select a note on the score to apply this effect.");
    EXPECT_TRUE(callLog().contains("workingDocument(Note_SoundDuration, sparse)"));
    w.cursorAt(0, 4, 1);
    w.run("Note_SoundDuration");
    EXPECT_TRUE(callLog().contains("workingDocument(Note_SoundDuration, full)"));
    EXPECT_EQ(w.steps(), 1);
}

TEST(DrumMachineCommand, FollowsTheCheckMark)
{
    FrameWindow w(makeDocument());
    QAction* action = w.action("View_DrumMachine");
    action->setChecked(true);
    w.run("View_DrumMachine");
    EXPECT_TRUE(w.window->instrumentPanes.percussionToolbar->isVisibleTo(w.window.get()));
    action->setChecked(false);
    w.run("View_DrumMachine");
    EXPECT_FALSE(w.window->instrumentPanes.percussionToolbar->isVisibleTo(w.window.get()));
}

TEST(LoopCommand, OffWithoutDialogAndAnOrderedBarRange)
{
    FrameWindow w(makeDocument(1, 6));
    w.cursorAt(2);
    // The boxes say 6 and 4 (1-based): the loop covers bars 3-5 (0-based).
    w.closer.answers[QStringLiteral("PlayLoopedDialog")] = [](QWidget* widget) {
        auto& dialog = *dynamic_cast<tavlo::dialogs::LoopOptions*>(widget);
        dialog.barRange->setChecked(true);
        // Past the dialog's own ordering: the command must not rely on it.
        const QSignalBlocker first(dialog.firstBar), last(dialog.lastBar);
        dialog.firstBar->setValue(6);
        dialog.lastBar->setValue(4);
        dialog.accept();
    };
    w.run("Transport_Loop");
    ASSERT_TRUE(w.window->transport.loop().enabled);
    EXPECT_EQ(w.window->transport.loop().startTick, 960 + 3 * 3840);
    EXPECT_EQ(w.window->transport.loop().endTick, 960 + 6 * 3840);
    EXPECT_TRUE(w.action("Transport_Loop")->isChecked());

    // While looping: off at once, no dialog, one more change.
    const auto revision = w.window->transport.loop().revision;
    w.closer.closed.clear();
    w.run("Transport_Loop");
    EXPECT_FALSE(w.window->transport.loop().enabled);
    EXPECT_EQ(w.window->transport.loop().revision, revision + 1);
    EXPECT_TRUE(w.closer.closed.isEmpty());
    EXPECT_FALSE(w.action("Transport_Loop")->isChecked());

    // A cancelled dialog leaves it off and unchecked.
    w.closer.answers[QStringLiteral("PlayLoopedDialog")] = {};
    w.action("Transport_Loop")->setChecked(true);
    w.run("Transport_Loop");
    EXPECT_FALSE(w.window->transport.loop().enabled);
    EXPECT_FALSE(w.action("Transport_Loop")->isChecked());
}

TEST(LoopCommand, BarRangeIsOrderedAndHeld)
{
    struct Case {
        int first, last, bars;
        std::pair<int, int> range;
    };
    for (const Case& c : {Case{4, 2, 6, {2, 4}}, Case{2, 4, 6, {2, 4}}, Case{-3, 9, 6, {0, 5}}, Case{3, 3, 1, {0, 0}},
                          Case{0, 0, 0, {0, 0}}})
        EXPECT_EQ(tavlo::loopBarRange(c.first, c.last, c.bars), c.range) << c.first << ' ' << c.last << ' ' << c.bars;
}

TEST(AudioSettingsCommand, StoresTheDeviceAndTheNoOutputName)
{
    FrameWindow w(makeDocument());
    w.window->outputCombo->insertItem(0, QStringLiteral("Test Synth"), 7);
    struct Case {
        const char* chosen;
        const char* stored;
        int delay;
    };
    for (const Case& c : {Case{"Test Synth", "Test Synth", 120}, Case{"None", "@none", 40}}) {
        w.closer.answers[QStringLiteral("AudioSettingsDialog")] = [&c](QWidget* widget) {
            auto* dialog = qobject_cast<QDialog*>(widget);
            named<QComboBox>(*dialog, "AudioOutput")->setCurrentText(QLatin1String(c.chosen));
            named<QSpinBox>(*dialog, "AudioDelay")->setValue(c.delay);
            dialog->accept();
        };
        w.run("Settings_Midi");
        EXPECT_EQ(w.window->preferences.playbackDevice, c.stored);
        QSettings settings(w.settings.path, QSettings::IniFormat);
        EXPECT_EQ(settings.value(QStringLiteral("Playback/Device")).toString(), c.stored);
        EXPECT_EQ(settings.value(QStringLiteral("Playback/Delay1")).toInt(), c.delay);
    }
    // (The made-up device cannot open, so an output problem box may have shown.)
    EXPECT_FALSE(w.closer.titles.contains("Menu command")) << w.closer.texts.join('\n').toStdString();
}

TEST(PrintCommands, PageSizeFromTheScoreHeldToTheLayoutBounds)
{
    Json document = makeDocument();
    FrameWindow w(document);
    struct Case {
        double x, y;
        QSizeF printed;
    };
    for (const Case& c : {Case{9000, 20, {2000, 50}}, Case{210, 297, {210, 297}}}) {
        Json size = Json{{"x", c.x}, {"y", c.y}};
        Json changed = w.window->session.score()->document;
        changed["song"]["pageSetup"]["pageSize"] = size;
        w.install(changed);
        w.window->updateActions();
        w.closer.answers[QStringLiteral("PrintDialog")] = [](QWidget* widget) {
            EXPECT_EQ(widget->windowTitle(), "Print");
            EXPECT_EQ(widget->size(), QSize(1000, 750));
        };
        w.run("File_Print");
        ASSERT_NE(w.window->session.printer(), nullptr);
        const QPageLayout layout = w.window->session.printer()->pageLayout();
        const QSizeF mm = layout.pageSize().size(QPageSize::Millimeter);
        EXPECT_NEAR(mm.width(), c.printed.width(), 0.5);
        EXPECT_NEAR(mm.height(), c.printed.height(), 0.5);
        EXPECT_EQ(layout.margins(QPageLayout::Millimeter), QMarginsF(0, 0, 0, 0));
    }
    EXPECT_EQ(w.closer.closed, (QStringList{"PrintDialog", "PrintDialog"}));

    // Margins set in between are reset; a preview has its own name and size.
    w.window->session.printer()->setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
    w.closer.answers[QStringLiteral("PrintPreviewDialog")] = [](QWidget* widget) {
        EXPECT_EQ(widget->size(), QSize(900, 700));
    };
    w.run("File_PrintPreview");
    EXPECT_EQ(w.window->session.printer()->pageLayout().margins(QPageLayout::Millimeter), QMarginsF(0, 0, 0, 0));

    // A size that is no number ends in the warning.
    // (The reader refuses such a document, so the installed one is changed.)
    w.window->session.score()->document["song"]["pageSetup"]["pageSize"]["x"] = "x";
    w.run("File_Print");
    EXPECT_EQ(w.closer.titles, QStringList{"Menu command"});
}

TEST(FormatCommands, SuggestedExtensionByIdEnding)
{
    const std::pair<const char*, const char*> cases[] = {
        {"File_Export_WAVE", "wav"},     {"File_Export_MusicXML", "musicxml"}, {"File_Export_GP400", "gp4"},
        {"File_Import_PTBFile", "mid"}, {"File_Import_Foo", "mid"},
    };
    for (const auto& [id, extension] : cases)
        EXPECT_EQ(tavlo::suggestedFormatExtension(QLatin1String(id)), extension) << id;

    FrameWindow w(makeDocument());
    QString path;
    bool exportEnabled = true;
    w.closer.answers[QStringLiteral("File_Export_WAVEDialog")] = [&](QWidget* widget) {
        auto& dialog = *dynamic_cast<tavlo::dialogs::FormatDialog*>(widget);
        path = dialog.path->text();
        exportEnabled = dialog.buttons->button(QDialogButtonBox::Ok)->isEnabled();
    };
    EXPECT_TRUE(w.run("File_Export_WAVE"));
    EXPECT_EQ(w.closer.closed, QStringList{"File_Export_WAVEDialog"});
    EXPECT_TRUE(path.endsWith(".wav")) << path.toStdString();
    EXPECT_FALSE(exportEnabled);
    EXPECT_EQ(w.steps(), 0);
}

TEST(TrackInsertion, ChannelAllocation)
{
    auto trackOn = [](int port, int channel, int effect, bool drums = false) {
        return Json{{"port", port},
                    {"isPercussionTrack", drums},
                    {"channel", {{"channel", channel}, {"effectChannel", effect}, {"instrument", 25}}}};
    };
    auto fullPort = [&](int port) {
        Json tracks = Json::array();
        for (int c = 0; c < 16; c += 2)
            tracks.push_back(trackOn(port, c, c + 1));
        return tracks;
    };
    struct Case {
        const char* name;
        Json tracks;
        int cursor;
        int port, channel, effect;
    };
    Json nearlyFull = Json::array();
    for (int c = 0; c < 15; ++c)
        if (c != 9)
            nearlyFull.push_back(trackOn(1, c, c));
    Json allFull = Json::array();
    for (int p = 1; p <= 4; ++p)
        for (const Json& t : fullPort(p))
            allFull.push_back(t);
    allFull[16] = trackOn(3, 0, 1, true);  // port 3's first track is drums
    Json portOne = Json::array();
    for (int c = 0; c < 16; ++c)
        if (c != 9)
            portOne.push_back(trackOn(1, c, c));
    const Case cases[] = {
        {"port 1 full", portOne, 0, 2, 0, 1},
        {"0 and 1 used", Json::array({trackOn(1, 0, 1)}), 0, 1, 2, 3},
        {"only 15 free", nearlyFull, 0, 1, 15, 15},
        {"missing port counts as 1", Json::array({Json{{"channel", {{"channel", 0}, {"effectChannel", 2}}}}}), 0, 1, 1, 3},
    };
    for (const Case& c : cases) {
        Json track = Json{{"channel", {{"channel", 0}, {"effectChannel", 0}, {"instrument", 30}}}};
        tavlo::editing::allocateTrackChannels(track, c.tracks, c.cursor);
        EXPECT_EQ(track["port"], c.port) << c.name;
        EXPECT_EQ(track["channel"]["channel"], c.channel) << c.name;
        EXPECT_EQ(track["channel"]["effectChannel"], c.effect) << c.name;
        EXPECT_EQ(track["channel"]["instrument"], 30) << c.name;
    }

    // All four ports full: the cursor track's port and the channel record of
    // that port's first pitched track.
    Json track = Json{{"channel", {{"channel", 0}, {"effectChannel", 0}, {"instrument", 30}}}};
    tavlo::editing::allocateTrackChannels(track, allFull, 16);
    EXPECT_EQ(track["port"], 3);
    EXPECT_EQ(track["channel"], allFull[17]["channel"]);
}

TEST(UndoCost, ExactCostIsRecordedAsGiven)
{
    MemoryUndoStack stack;
    stack.push(new ScoreEditCommand("Sized", [](bool) {}, 100));
    EXPECT_EQ(stack.usedBytes(), 228u);
    stack.push(new ScoreEditCommand("Exact", [](bool) {}, ScoreEditCommand::ExactCost{100}));
    EXPECT_EQ(stack.usedBytes(), 328u);
}

TEST(ClearBarsCommand, AnInvertedRangeClearsNothingButEndsTheSelection)
{
    FrameWindow w(makeDocument(1, 8));
    ScorePage& page = *w.window->scorePage;
    page.setSelectionActive(true);
    { ScorePage::Selection range = page.selection(); range.anchorBar = 2; range.endBar = 4; range.anchorTick = 960 + 2 * 3840; range.endTick = 960 + 4 * 3840; page.setSelection(range); }
    w.closer.answers[QStringLiteral("Clear BarsBarsDialog")] = [](QWidget* widget) {
        auto& dialog = *dynamic_cast<tavlo::dialogs::ClipboardRange*>(widget);
        const QSignalBlocker first(dialog.firstBar), last(dialog.lastBar);
        dialog.firstBar->setValue(6);
        dialog.lastBar->setValue(3);
        dialog.accept();
    };
    const std::string before = w.window->session.score()->document.dump();
    w.run("Bar_Clear");
    EXPECT_EQ(w.closer.closed, QStringList{"Clear BarsBarsDialog"});
    EXPECT_EQ(w.window->session.score()->document.dump(), before);
    EXPECT_EQ(w.steps(), 0);
    EXPECT_FALSE(page.selection().active);
}
