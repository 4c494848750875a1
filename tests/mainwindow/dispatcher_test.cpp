// The command dispatcher: routing through the real slot, the "not
// implemented" fallbacks, the entry guards, the metronome hand-over to a
// running player and the inline commands.

#include "call_log.h"
#include "commandtest.h"

#include "edit/clipboard.h"
#include "pianoroll/pianorollcanvas.h"
#include "pianoroll/pianorollview.h"

#include <utility>
#include "mainwindow/commandroute.h"
#include "pianoroll/pianorollcanvas.h"
#include "pianoroll/pianorollview.h"
#include "view/markerheader.h"
#include "view/overview.h"
#include "view/scorepage.h"
#include "model/access.h"

#include <QSettings>

#include <stdexcept>

using tavlo::midi::testing::PlayerProbe;

using tavlo::Json;
using tavlo::callLog;
using tavlo::test::BoxCloser;
using tavlo::test::CommandWindow;
using tavlo::test::makeDocument;

namespace {

// The recorded calls without the refresh's own entries.
QStringList handlerCalls()
{
    // Entries logged with arguments are matched by their prefix, the others by their whole text,
    // so a new argument value in the refresh does not disturb the comparison.
    QStringList calls;
    for (const QString& entry : std::as_const(callLog()))
        if (entry != QLatin1String("updateTransportActions()") && entry != QLatin1String("updateStartingTempoButton()")
            && entry != QLatin1String("fitToolbarTextButtons()")
            && !entry.startsWith(QLatin1String("refreshMixerInstruments(")) && !entry.startsWith(QLatin1String("refreshInstrumentViews(")))
            calls << entry;
    return calls;
}

}  // namespace

TEST(Dispatcher, RoutesIdsToTheirHandlers)
{
    // An empty `calls` means that the command logs nothing beyond the refresh. Which dialog it
    // opened is then read from the closer after the loop.
    struct Case {
        const char* id;
        const char* layout;
        QStringList calls;
    };
    const Case cases[] = {
        // The cursor note takes each of these effects as one committed step.
        {"NoteEffect_TremoloPicking_2", "Page", {"commitDocument(Tremolo picking)"}},
        {"Note_15ma", "Page", {"commitDocument(Octave marking)"}},
        {"NoteEffect_SlideIntoAbove", "Page", {"commitDocument(Slide)"}},
        // These open their dialogs (checked below) and commit nothing.
        {"Bar_Clear", "Page", {}},
        {"Bar_Clear", "PianoRoll", {}},
        {"Tempo_StartingTempo", "Page", {}},
        {"Edit_Copy", "Page", {}},  // opens the bars dialog, checked below
        {"Edit_Copy", "PianoRoll", {"PianoRollCanvas::copySelection()"}},
        {"Edit_Paste", "PianoRoll", {"PianoRollCanvas::pasteNotes()"}},
        {"Edit_SelectAll", "PianoRoll", {"PianoRollCanvas::selectAll()"}},
        {"Edit_Cut", "PianoRoll", {"PianoRollCanvas::copySelection()"}},
        {"File_Export_MIDI", "Page", {"exportMidi()"}},
        {"Track_Instrument", "Page", {"InstrumentDialog::exec()"}},
        {"File_SaveAs", "Page", {"saveScore(true)"}},
        {"Transport_Play", "Page", {"playFromCursor(false)"}},
        // The marker dialog opens (and is rejected by the closer).
        {"Marker_Insert", "Page", {}},
    };
    CommandWindow w;
    w.install(makeDocument(3, 2));
    // The clipboard is set through a free function and is not tied to this window, so it is
    // emptied again at the end of the test.
    tavlo::setClipboardContent({QStringLiteral("piano"), Json::object()});
    BoxCloser closer;
    // Several rows open modal dialogs; dispatchCommand would not return from them unless something
    // closed them.
    closer.closeEveryDialog = true;
    for (const Case& c : cases) {
        // The order matters. The layout comes first, then updateActions so that the enabled states
        // fit it, since a disabled action stops the dispatch. The log is cleared last, which keeps
        // entries of the update out of the comparison.
        w.window->preferences.layout = QLatin1String(c.layout);
        w.window->updateActions();
        tavlo::test::recordCalls();
        w.window->dispatchCommand(QLatin1String(c.id), QLatin1String(c.id));
        EXPECT_EQ(handlerCalls(), c.calls) << c.id << " " << c.layout;
        // Every command that passed the guards ends in the refresh.
        EXPECT_TRUE(callLog().contains(QStringLiteral("updateTransportActions()"))) << c.id;
    }
    EXPECT_TRUE(closer.closed.contains(QStringLiteral("MarkerDialog"))) << closer.closed.join(' ').toStdString();
    EXPECT_TRUE(closer.closed.contains(QStringLiteral("CopyBarsDialog")));
    // One for each Bar_Clear row, so the dialog opens in the page layout as well as in the piano
    // roll.
    EXPECT_EQ(closer.closed.count(QStringLiteral("Clear BarsBarsDialog")), 2) << closer.closed.join(' ').toStdString();
    EXPECT_TRUE(closer.closed.contains(QStringLiteral("TempoDialog")));
    tavlo::setClipboardContent({});
}

// The note-entry, rhythm and bar ids reach their real commands: each leaves
// its own undo step on the cursor bar.
TEST(Dispatcher, RoutesNoteEntryRhythmAndBarIdsToTheirCommands)
{
    struct Case {
        const char* id;
        QString undoText;
    };
    CommandWindow w;
    w.install(makeDocument(1, 2));
    // The table is filled after the window exists, because two of the expected undo texts are read
    // from the live actions.
    const Case cases[] = {
        {"Rhythm_Tuplet_3", w.action("Rhythm_Tuplet_3")->text()},
        {"NoteEffect_DeadNote", QStringLiteral("Dead note")},
        {"Bar_Insert", w.action("Bar_Insert")->text()},
    };
    for (const Case& c : cases) {
        { tavlo::Cursor moved = w.window->scorePage->editCursor(); moved.bar = 0; moved.beat = 0; moved.string = 1; w.window->scorePage->setCursor(moved); }
        w.window->updateActions();
        // The index of an undo stack is the number of steps done, so it is also the position of
        // the next one. With 0 before the command, the index must be 1 afterwards and command(0)
        // is the new step.
        const int before = w.window->session.undoStack().index();
        w.window->dispatchCommand(QLatin1String(c.id), QLatin1String(c.id));
        ASSERT_EQ(w.window->session.undoStack().index(), before + 1) << c.id;
        EXPECT_EQ(w.window->session.undoStack().command(before)->text(), c.undoText) << c.id;
    }
    const Json& song = w.window->session.score()->document["song"];
    // Two bars and the inserted one.
    EXPECT_EQ(song["measureHeaders"].size(), 3u);
    // Bar_Insert ran last with the cursor on bar 0 and put the new bar in front. The beat that
    // took the tuplet and the dead note has therefore moved from measure 0 to measure 1.
    const Json& beat = song["tracks"][0]["measures"][1]["voices"][0]["beats"][0];
    EXPECT_EQ(beat["duration"]["tuplet"]["enters"], 3);
    EXPECT_EQ(beat["notes"][0]["type"]["value"], 3);
}

TEST(Dispatcher, PianoRollEditCommandsNeverReachTheScoreClipboard)
{
    CommandWindow w;
    w.install(makeDocument());
    w.window->preferences.layout = QStringLiteral("PianoRoll");
    // Takes the canvas pointer out of the view while the widget itself lives on. The loop then
    // shows that the four commands do nothing in the piano roll layout without a canvas, instead
    // of falling back to the score's own copy and paste.
    PianoRollCanvas* const canvas = std::exchange(w.window->pianoRoll->canvas, nullptr);
    for (const char* id : {"Edit_Copy", "Edit_Cut", "Edit_Paste", "Edit_SelectAll"}) {
        tavlo::test::recordCalls();
        w.window->dispatchCommand(QLatin1String(id), QLatin1String(id));
        EXPECT_EQ(handlerCalls(), QStringList()) << id << " without a canvas";
    }
    // Has to be put back before setScore, as the rest of the test works on the notes of this
    // canvas.
    w.window->pianoRoll->canvas = canvas;
    // Cut deletes only what a copy put on the clipboard.
    w.window->pianoRoll->setScore(w.window->session.score().get());
    ASSERT_FALSE(canvas->notes.isEmpty());
    tavlo::test::recordCalls();
    w.window->dispatchCommand(QStringLiteral("Edit_Cut"), QStringLiteral("Cu&t"));
    EXPECT_EQ(handlerCalls(), QStringList{"PianoRollCanvas::copySelection()"}) << "nothing selected or under the cursor";
    // Selects the first note directly, without mouse input. The same command that only tried to
    // copy a moment ago now goes on to delete.
    canvas->selection.insert(tavlo::pianoRoll::selectionKey(0, 0, 0));
    tavlo::test::recordCalls();
    w.window->dispatchCommand(QStringLiteral("Edit_Cut"), QStringLiteral("Cu&t"));
    // Just the first two entries are compared, because their order is the point: copy, then
    // delete. What the deletion logs after them is left open.
    EXPECT_EQ(handlerCalls().mid(0, 2),
              (QStringList{"PianoRollCanvas::copySelection()", "PianoRollCanvas::deleteSelectedNotes()"}));
    EXPECT_TRUE(tavlo::beatRecord(w.window->session.score()->document, 0, 0, 0, 0)["notes"].empty());
    tavlo::setClipboardContent({});
}

TEST(Dispatcher, SelectsTracksAndStoresTheIconSize)
{
    CommandWindow w;
    // Three tracks, so the valid track indices are 0 to 2. The ids count from 1: Track_GoTo3 leads
    // to index 2.
    w.install(makeDocument(3, 1));
    w.window->dispatchCommand(QStringLiteral("Track_GoTo3"), QStringLiteral("Track 3"));
    EXPECT_EQ(w.window->scorePage->editCursor().track, 2);
    // There is no track 0, so the cursor stays on index 2 where the call before left it.
    w.window->dispatchCommand(QStringLiteral("Track_GoTo0"), QStringLiteral("Track 0"));
    EXPECT_EQ(w.window->scorePage->editCursor().track, 2);
    w.window->dispatchCommand(QStringLiteral("Track_Previous"), QStringLiteral("Previous"));
    EXPECT_EQ(w.window->scorePage->editCursor().track, 1);
    w.window->dispatchCommand(QStringLiteral("Track_Last"), QStringLiteral("Last"));
    EXPECT_EQ(w.window->scorePage->editCursor().track, 2);
    // Already on the last track: the step neither wraps round to the first one nor leaves the
    // range.
    w.window->dispatchCommand(QStringLiteral("Track_Next"), QStringLiteral("Next"));
    EXPECT_EQ(w.window->scorePage->editCursor().track, 2);

    // The rows run in one window and build on each other. The id without a number comes last and
    // expects the 25 that the row before it has set.
    const struct {
        const char* id;
        int size;
    } sizes[] = {{"Settings_Interface150", 20}, {"Settings_Interface100", 16}, {"Settings_Interface200", 25},
                 {"Settings_InterfaceSize", 25}};
    for (const auto& c : sizes) {
        w.window->dispatchCommand(QLatin1String(c.id), QLatin1String(c.id));
        EXPECT_EQ(w.window->preferences.iconSize, c.size) << c.id;
        // A second QSettings on the same path shows that the size was stored at once, and not only
        // when the window closes.
        QSettings stored(w.settings.path, QSettings::IniFormat);
        EXPECT_EQ(stored.value(QStringLiteral("View/IconSize")).toInt(), c.size) << c.id;
    }
}

TEST(Dispatcher, UnhandledIdsShowOneNotImplementedBox)
{
    CommandWindow w;
    w.install(makeDocument());
    // Ids that resemble handled ones end here too: Track_GoToX starts like the track ids but has
    // no number. The box names the entry by the text passed in, without its mnemonic, so "&Foo"
    // reads "Foo".
    const struct {
        const char* id;
        const char* text;
        const char* shown;
    } cases[] = {
        {"Tempo_Coefficient", "Tempo &Coefficient", "Tempo Coefficient is not implemented yet."},
        {"View_Toolbar_NoteDuration", "Note Duration", "Note Duration is not implemented yet."},
        {"Track_GoToX", "Track X", "Track X is not implemented yet."},
        {"Unknown_Command", "&Foo", "Foo is not implemented yet."},
    };
    for (const auto& c : cases) {
        // A new closer for each row, so its lists hold the box of this row alone and can be
        // compared as a whole.
        BoxCloser closer;
        tavlo::test::recordCalls();
        w.window->dispatchCommand(QLatin1String(c.id), QLatin1String(c.text));
        EXPECT_EQ(closer.titles, QStringList{QStringLiteral("Not implemented yet")}) << c.id;
        EXPECT_EQ(closer.texts, QStringList{QLatin1String(c.shown)}) << c.id;
        EXPECT_EQ(closer.buttonCounts, QList<int>{1}) << c.id;
        EXPECT_TRUE(callLog().contains(QStringLiteral("updateTransportActions()"))) << c.id;
    }
}

TEST(Dispatcher, GuardsSkipTheCommandAndTheRefresh)
{
    CommandWindow w;
    w.install(makeDocument());
    QAction* insert = w.action("Bar_Insert");
    ASSERT_NE(insert, nullptr);
    // Switched off by hand. No updateActions may follow before the dispatch, as it could work out
    // the state anew.
    insert->setEnabled(false);
    tavlo::test::recordCalls();
    w.window->dispatchCommand(QStringLiteral("Bar_Insert"), insert->text());
    // The whole log is compared here, not handlerCalls, because a command stopped by a guard must
    // leave out the refresh as well.
    EXPECT_EQ(callLog(), QStringList());

    // The second guard: the starting tempo cannot be changed while the transport is playing. The
    // flag alone is enough for this, no player has to run.
    w.window->transport.setPlaying(true);
    tavlo::test::recordCalls();
    w.window->dispatchCommand(QStringLiteral("Tempo_StartingTempo"), QStringLiteral("Tempo"));
    EXPECT_EQ(callLog(), QStringList());
    w.window->transport.setPlaying(false);
}

TEST(Dispatcher, MenuCommandGuardShowsTheErrorAsPlainText)
{
    CommandWindow w;
    BoxCloser closer;
    // An exception from the command ends here: it becomes a message box and the return value
    // false. A command that returns normally gives true, as the last line checks.
    const bool ran = tavlo::runMenuCommand(*w.window, [] { throw std::runtime_error("<b>bad</b> value"); });
    EXPECT_FALSE(ran);
    EXPECT_EQ(closer.titles, QStringList{QStringLiteral("Menu command")});
    EXPECT_EQ(closer.texts, QStringList{QStringLiteral("<b>bad</b> value")});
    // With automatic detection Qt would take the tags for markup and show "bad" in bold, losing
    // part of the message.
    EXPECT_EQ(closer.formats, QList<Qt::TextFormat>{Qt::PlainText});
    EXPECT_TRUE(tavlo::runMenuCommand(*w.window, [] {}));
}

TEST(Dispatcher, MetronomeDuringPlaybackFlipsOnlyThePlayersSwitchWhenThePortsMatch)
{
    // Two devices: the synthesizer (0) and "Keys / Out [0]" (0x1400); the
    // running playback plays its one track on the synthesizer.
    WindowServices services;
    // A fixed device list in place of the one of the machine, so that the names below resolve the
    // same way everywhere.
    services.outputPorts = [] {
        return std::vector<tavlo::midi::PortInfo>{{0, "FluidSynth (General MIDI)"}, {0x1400, "Keys / Out [0]"}};
    };
    // `switched` stands for a request to the running player to turn its metronome on,
    // `resequenced` for a rebuilt playback. A row may expect either or both.
    struct Case {
        const char* name;
        const char* port1;
        const char* port2;
        int metronomePort;
        bool switched;
        bool resequenced;
    };
    // The devices resolved from the preferences are weighed against the running ids {0, -1, -1,
    // -1}. In the second row port 1 leads to 0x1400 instead of 0, and in the third its name is not
    // in the list; both call for a rebuild. In the last row the metronome is on port 2, whose
    // running id is -1, so the switch alone is not enough.
    const Case cases[] = {
        {"same ports", "", "", 1, true, false},
        {"other ports", "Keys / Out [0]", "", 1, false, true},
        {"failed resolution", "Gone / Out [0]", "", 1, false, true},
        {"metronome port not running", "", "@none", 2, true, true},
    };
    for (const Case& c : cases) {
        CommandWindow w(QByteArray(), services);
        w.install(makeDocument());
        MainWindow& window = *w.window;
        window.preferences.playbackDevice = QLatin1String(c.port1);
        window.preferences.playbackDevices[0] = QLatin1String(c.port2);
        window.refreshOutputDevices();
        window.transport.setPlaying(true);
        // Only the state of a running playback is set up: the flag, the output ids with the
        // synthesizer in slot 0, and one track on port 1. Nothing is played, so the requests stay
        // in place for the checks below.
        window.transport.playbackPlayer().running = true;
        window.transport.outputs().ids = {0, -1, -1, -1};
        window.transport.setTrackPorts({1});
        window.preferences.metronomePort = c.metronomePort;
        // Taken before the trigger, because only the difference counts. A switched metronome must
        // wake the player at least once, or it would notice the request late.
        const int wakeups = tavlo::midi::testing::PlayerProbe::wakeups(window.transport.playbackPlayer());
        tavlo::test::recordCalls();
        w.trigger("Transport_Metronome");
        EXPECT_TRUE(window.transport.isMetronomeEnabled()) << c.name;
        EXPECT_EQ(PlayerProbe::requests(window.transport.playbackPlayer()).metronome, c.switched) << c.name;
        EXPECT_EQ(PlayerProbe::requests(window.transport.playbackPlayer()).metronomeChanged, c.switched) << c.name;
        EXPECT_GE(tavlo::midi::testing::PlayerProbe::wakeups(window.transport.playbackPlayer()) - wakeups, c.switched ? 1 : 0) << c.name;
        EXPECT_EQ(callLog().contains(QStringLiteral("resequencePlayback(false)")), c.resequenced) << c.name;
        QSettings stored(w.settings.path, QSettings::IniFormat);
        EXPECT_TRUE(stored.value(QStringLiteral("Playback/Metronome")).toBool()) << c.name;
        // Takes back the pretended playback before the window is destroyed at the end of the row.
        window.transport.playbackPlayer().running = false;
        window.transport.setPlaying(false);
    }
}

TEST(Dispatcher, RunningOutputIdsDropTheReleasedSlot)
{
    CommandWindow w;
    w.window->transport.outputs().ids = {5, 6, 7, 8};
    EXPECT_EQ(w.window->runningOutputIds(), (std::array<int, 4>{5, 6, 7, 8}));
    // Slots count from 0, so slot 2 is the third id: the 7 gives way to -1 while the others keep
    // their places. A releasedSlot of -1 means that no slot is released.
    w.window->transport.playbackPlayer().releasedSlot = 2;
    EXPECT_EQ(w.window->runningOutputIds(), (std::array<int, 4>{5, 6, -1, 8}));
    w.window->transport.playbackPlayer().releasedSlot = -1;
}

TEST(Dispatcher, TempoCoefficientChecksTheToggle)
{
    CommandWindow w;
    w.install(makeDocument());
    ASSERT_NE(w.window->actionRegistry.tempoCoefficientToggle(), nullptr);
    // Starts unchecked, so the check mark found below can only come from the command. Its text is
    // the percentage as a factor: 125 becomes "x 1.25".
    w.window->actionRegistry.tempoCoefficientToggle()->setChecked(false);
    tavlo::test::recordCalls();
    w.window->dispatchCommand(QStringLiteral("Tempo_Coefficient125"), QStringLiteral("125%"));
    EXPECT_EQ(w.window->transport.tempoCoefficient(), 125);
    EXPECT_TRUE(w.window->actionRegistry.tempoCoefficientToggle()->isChecked());
    EXPECT_EQ(w.window->actionRegistry.tempoCoefficientToggle()->text(), QStringLiteral("x 1.25"));
}

TEST(Dispatcher, EditedVoiceAndSelectAll)
{
    CommandWindow w;
    w.install(makeDocument(1, 3));
    ScorePage& page = *w.window->scorePage;
    // An active selection is set up first, to show that changing the voice drops it.
    page.setSelectionActive(true);
    w.window->dispatchCommand(QStringLiteral("Voice_Edit_2"), QStringLiteral("Voice 2"));
    EXPECT_FALSE(page.selection().active);
    // Voice ids count from 1, the cursor from 0.
    EXPECT_EQ(page.editCursor().voice, 1);
    EXPECT_TRUE(w.action("Voice_Edit_2")->isChecked());
    EXPECT_FALSE(w.action("Voice_Edit_1")->isChecked());

    w.window->dispatchCommand(QStringLiteral("Voice_Edit_1"), QStringLiteral("Voice 1"));
    w.window->dispatchCommand(QStringLiteral("Edit_SelectAll"), QStringLiteral("Select All"));
    EXPECT_TRUE(page.selection().active);
    EXPECT_TRUE(page.selection().wholeBars);
    // The selection is complete at once, with no drag left open that a later mouse move could
    // extend.
    EXPECT_FALSE(page.isDragSelecting());
    EXPECT_EQ(page.selection().anchorBar, 0);
    EXPECT_EQ(page.selection().anchorTick, 960);
    EXPECT_EQ(page.selection().endBar, 2);
    // The first bar starts at tick 960 and each bar lasts 3840 ticks. Three bars end at 960 +
    // 11520 = 12480, and the last tick inside them is 12479.
    EXPECT_EQ(page.selection().endTick, 960 + 3 * 3840 - 1);
}

TEST(Dispatcher, MarkerJumpsStopAtTheEndsAndFollowThePlayback)
{
    Json doc = makeDocument(1, 5);
    // Bar indices from 0; bars 0, 2 and 4 stay without a marker, so there is room before, between
    // and after the two.
    for (int bar : {1, 3}) {
        Json marker = tavlo::gp::defaultObject("Marker");
        marker["title"] = "M" + std::to_string(bar);
        doc["song"]["measureHeaders"][size_t(bar)]["marker"] = marker;
    }
    CommandWindow w;
    w.install(doc);
    MainWindow& window = *w.window;
    ASSERT_EQ(window.trackOverview->markerHeader->markers.size(), 2);
    ScorePage& page = *window.scorePage;
    { tavlo::Cursor moved = page.editCursor(); moved.bar = 1; page.setCursor(moved); }
    // Bar 1 holds the first marker. As none lies before it, the cursor stays instead of going to
    // the start or round to the last marker.
    window.dispatchCommand(QStringLiteral("Marker_Previous"), QStringLiteral("Previous"));
    EXPECT_EQ(page.editCursor().bar, 1);
    window.dispatchCommand(QStringLiteral("Marker_Next"), QStringLiteral("Next"));
    EXPECT_EQ(page.editCursor().bar, 3);
    window.dispatchCommand(QStringLiteral("Marker_Next"), QStringLiteral("Next"));
    EXPECT_EQ(page.editCursor().bar, 3);

    // While playing the jump starts from the bar of the playback position.
    { tavlo::Cursor moved = page.editCursor(); moved.bar = 0; page.setCursor(moved); }
    window.transport.setPlaying(true);
    window.transport.playbackPlayer().running = true;
    // Tick 16330, ten ticks into bar 4. From there the previous marker is in bar 3, while from the
    // cursor in bar 0 there would be none, so the result tells which of the two positions was
    // used.
    window.transport.setPlayheadTick(960 + 4 * 3840 + 10);
    window.dispatchCommand(QStringLiteral("Marker_Previous"), QStringLiteral("Previous"));
    EXPECT_EQ(page.editCursor().bar, 3);
    EXPECT_TRUE(PlayerProbe::requests(window.transport.playbackPlayer()).seekRequested);
    // The player is sent to the start of bar 3, tick 12480, and not to the same offset within the
    // bar.
    EXPECT_EQ(PlayerProbe::requests(window.transport.playbackPlayer()).seekTarget, 960 + 3 * 3840);
    window.transport.setPlaying(false);
    window.transport.playbackPlayer().running = false;
}

TEST(Dispatcher, LayoutChoiceSwitchesMultitrackOnlyForScoreLayouts)
{
    // The extra text follows the [MIDIInput] section of the common settings, so it needs a section
    // header of its own.
    CommandWindow w("[View]\nAutoMultitrack=true\n");
    w.install(makeDocument(2, 2));
    MainWindow& window = *w.window;
    ASSERT_TRUE(window.preferences.autoMultitrack);
    window.dispatchCommand(QStringLiteral("View_VerticalScreenMode"), QStringLiteral("Vertical"));
    EXPECT_TRUE(window.multitrackView);
    EXPECT_EQ(window.preferences.layout, QStringLiteral("Vertical"));
    // The piano roll is no score layout: multitrack keeps the value that the vertical layout gave
    // it, and only the page layout turns it off.
    window.dispatchCommand(QStringLiteral("View_PianoRoll"), QStringLiteral("Piano Roll"));
    EXPECT_TRUE(window.multitrackView);
    window.dispatchCommand(QStringLiteral("View_PageMode"), QStringLiteral("Page"));
    EXPECT_FALSE(window.multitrackView);
    QSettings stored(w.settings.path, QSettings::IniFormat);
    EXPECT_EQ(stored.value(QStringLiteral("View/Layout")).toString(), QStringLiteral("Page"));
    // The automatic switch changes the view only and is not written to the settings as if the user
    // had chosen it.
    EXPECT_FALSE(stored.contains(QStringLiteral("View/Multitrack")));
}

TEST(Dispatcher, WahCommitsTheValueOnTheCursorBeat)
{
    const struct {
        const char* id;
        int value;
    } cases[] = {{"WahWah_Open", 0}, {"WahWah_Close", 100}, {"WahWah_Off", -2}, {"WahWah_On", -1}};
    for (const auto& c : cases) {
        // A new window and score for each row, so a wah value from the row before cannot pass for
        // the result of this one.
        CommandWindow w;
        w.install(makeDocument());
        { tavlo::Cursor moved = w.window->scorePage->editCursor(); moved.beat = 1; w.window->scorePage->setCursor(moved); }
        w.window->updateActions();
        tavlo::test::recordCalls();
        w.window->dispatchCommand(QLatin1String(c.id), QLatin1String(c.id));
        ASSERT_EQ(callLog().filter(QStringLiteral("commitDocument(")), QStringList{QStringLiteral("commitDocument(Wah)")})
            << c.id;
        const Json& beat =
            tavlo::beatRecord(w.window->session.score()->document, 0, 0, 0, 1);
        EXPECT_EQ(beat["effect"]["mixTableChange"]["wah"]["value"], c.value) << c.id;
    }
    // Past the last beat nothing is committed.
    CommandWindow w;
    w.install(makeDocument());
    { tavlo::Cursor moved = w.window->scorePage->editCursor(); moved.beat = 4; w.window->scorePage->setCursor(moved); }
    tavlo::test::recordCalls();
    // Calls the handler directly, so that no entry guard of the dispatcher can stop the command
    // first. The beats count from 0, which makes 4 the first index past a bar of four.
    w.window->wahCommand(QStringLiteral("WahWah_Open"));
    EXPECT_TRUE(callLog().filter(QStringLiteral("commitDocument(")).isEmpty());
}

TEST(Dispatcher, EveryShippedActionRunsItsHandler)
{
    CommandWindow w;
    w.install(makeDocument(2, 2));
    MainWindow& window = *w.window;
    BoxCloser closer;
    // The actions run one after the other without a user, so a dialog left open would hold up the
    // loop.
    closer.closeEveryDialog = true;
    int triggered = 0;
    for (const QString& id : std::as_const(window.actionRegistry.actionOrder())) {
        QAction* action = window.actionRegistry.action(id);
        if (!action || id == QLatin1String("File_Exit"))
            continue;
        // Worked out anew before each action, because the one before may have changed the score,
        // the selection or the layout.
        window.updateActions();
        if (!action->isEnabled())
            continue;
        tavlo::test::recordCalls();
        action->trigger();
        ++triggered;
        // Each command ends in the refresh, which reaches the transport actions.
        EXPECT_TRUE(callLog().contains(QStringLiteral("updateTransportActions()"))) << id.toStdString();
        // An action may have started the transport, and a playing transport blocks some of the
        // commands that follow.
        window.transport.setPlaying(false);
    }
    // Keeps the test from passing when most actions are disabled and hardly any handler runs.
    EXPECT_GT(triggered, 100);
    for (const QString& title : std::as_const(closer.titles))
        // The fixture has no output on port 1: "Transport_Play" reports it;
        // without an installed printer "File_PrintSetup" says so.
        EXPECT_TRUE(title == QLatin1String("Not implemented yet") || title.startsWith(QLatin1String("About "))
                    || title == QLatin1String("Audio output") || title == QLatin1String("Print Setup"))
            << title.toStdString();
}
