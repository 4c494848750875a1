// Output devices, the audio-output problem box, Audio Settings, beat
// previews and the MIDI keyboard input of the main window, on recording
// outputs (no timing asserted here).

#include "transport_probe.h"
#include "timeline_probe.h"
#include "call_log.h"
#include "commandtest.h"
#include "outputtest.h"

#include "dialogs/audiosettings.h"
#include "view/scorepage.h"
#include "model/access.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QStatusBar>
#include <QTreeWidget>

#include <functional>
#include <unistd.h>

using tavlo::Json;
using tavlo::test::BoxCloser;
using tavlo::test::CommandWindow;
using tavlo::test::RecordedOutputs;
using tavlo::test::keysPort;
using tavlo::test::makeDocument;
using tavlo::test::makeNote;

namespace {

// Two tracks of `bars` bars; bar b of every track starts with fret b + 1 on string 1.
Json numberedBars(int bars, int tempo = 240)
{
    // At the default 240 bpm a bar lasts one second. String 1 sounds key 64 when open, so bar
    // index b starts with key 65 + b. Both tracks get the same frets, and the remaining beats stay
    // as makeDocument built them.
    Json document = makeDocument(2, bars);
    document["song"]["tempo"] = tempo;
    for (int t = 0; t < 2; ++t)
        for (int b = 0; b < bars; ++b)
            tavlo::test::beatsOf(document, t, b)[0]["notes"][0]["value"] = b + 1;
    return document;
}

// Finds the boxes through the application and not through a window, so it also works in tests that
// build their own MainWindow. Hidden boxes and those with another title, such as the "Playback"
// warning, don't count. The list is empty when no problem is shown.
QList<QMessageBox*> problemBoxes()
{
    QList<QMessageBox*> boxes;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible() && box->windowTitle() == "Audio output")
            boxes << box;
    return boxes;
}

// A closed box may still wait in the event queue for its deletion. Sending the DeferredDelete
// events carries that out now, so that no box of one case is met by the next. The loop walks over
// a list of its own, which closing a box doesn't change.
void closeProblemBoxes()
{
    for (QMessageBox* box : problemBoxes())
        box->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A window with a score on recording outputs. The outputs are declared first so that they outlive
// the window, and the destructor closes problem boxes while the window still exists. It doesn't
// wait for the start-up output, so a test that counts messages has to allow for that output.
struct Window {
    explicit Window(const Json& document = numberedBars(4)) { w.install(document); }
    ~Window() { closeProblemBoxes(); }
    MainWindow& operator*() { return *w.window; }
    MainWindow* operator->() { return w.window.get(); }

    RecordedOutputs outputs;
    CommandWindow w{QByteArray(), RecordedOutputs::services()};
};

}  // namespace

// Each row gives the device names of ports 1 to 4 and the ports that are needed, and expects the
// resolved ids, whether playback may start, and the text of the box. The result and the box are
// separate: a metronome port that is switched off gives a box, yet ok stays true.
TEST(OutputDevices, ResolutionOfThePortsTheTracksAndTheMetronomeNeed)
{
    struct Case {
        const char* name;
        // The first name goes to preferences.playbackDevice, the other three to playbackDevices[0]
        // to [2], so port p above 1 has index p - 2 there. An empty name means the synthesizer,
        // "@none" no output.
        std::array<const char*, 4> devices;
        std::vector<std::int32_t> trackPorts;
        bool metronome;
        int metronomePort;
        // One id for each port: 0 is the synthesizer, -1 a port that isn't needed or has no
        // output. With tracks on ports 1 and 2 and empty names this gives 0, 0, -1, -1.
        std::array<int, 4> ids;
        bool ok;
        const char* text;  // of the problem box; null: no box
    };
    const Case cases[] = {
        {"empty settings", {"", "", "", ""}, {1, 2}, false, 1, {0, 0, -1, -1}, true, nullptr},
        {"missing only port", {"Gone / Out [0]", "", "", ""}, {1}, false, 1, {-1, -1, -1, -1}, false,
         "Audio output unavailable on port 1."},
        {"metronome port switched off", {"", "@none", "", ""}, {1}, true, 2, {0, -1, -1, -1}, true,
         "Audio output unavailable on port 2."},
        {"two ports missing", {"Gone", "", "Gone too", ""}, {1, 3}, false, 1, {-1, -1, -1, -1}, false,
         "Audio output unavailable on port 1, 3."},
        {"no output", {"@none", "", "", ""}, {1}, false, 1, {-1, -1, -1, -1}, false,
         "No audio output is available for playback."},
        {"named device", {"Keys / Out [0]", "", "", ""}, {1, 1}, false, 1, {keysPort, -1, -1, -1}, true, nullptr},
    };
    for (const Case& c : cases) {
        // A new window for each row, so that no preference or metronome switch is carried over.
        Window w;
        w->preferences.playbackDevice = QLatin1String(c.devices[0]);
        for (int k = 0; k < 3; ++k)
            w->preferences.playbackDevices[size_t(k)] = QLatin1String(c.devices[size_t(k + 1)]);
        w->preferences.metronomePort = c.metronomePort;
        w->transport.setMetronomeEnabled(c.metronome);
        w->refreshOutputDevices();
        const MainWindow::OutputResolution result = w->resolveOutputDevices(c.trackPorts, {}, false, true);
        EXPECT_EQ(result.ids, c.ids) << c.name;
        EXPECT_EQ(result.ok, c.ok) << c.name;
        const QList<QMessageBox*> boxes = problemBoxes();
        // Checked with ASSERT because the text is read from boxes[0], which exists only when the
        // count is right.
        ASSERT_EQ(boxes.size(), c.text ? 1 : 0) << c.name;
        if (c.text)
            EXPECT_EQ(boxes[0]->text(), QLatin1String(c.text)) << c.name;
        // The box has to go before Play is tried: a box that is still open would take the place of
        // the one Play may raise.
        closeProblemBoxes();

        // Play starts exactly when the resolution is ok.
        w->playFromCursor(false);
        // Play works out the ports from the score, whose tracks are both on port 1, and not from
        // c.trackPorts. The rows are chosen so that both ways lead to the same ok.
        EXPECT_EQ(w->transport.playbackPlayer().isSounding(), c.ok) << c.name;
        w->stopPlayback();
        closeProblemBoxes();
    }
}

// Device names are matched whole and with their case, so "Keys" and "keys / out [0]" both give -1.
// The label "None" of the list isn't a device name either; the stored form of that choice is
// "@none".
TEST(OutputDevices, DeviceIdsAreExactNamesAndNoneIsStored)
{
    Window w;
    w->refreshOutputDevices();
    const std::pair<const char*, int> ids[] = {
        {"@none", -1}, {"", 0}, {"Keys / Out [0]", keysPort}, {"keys / out [0]", -1}, {"Keys", -1}, {"None", -1},
    };
    for (const auto& [name, id] : ids)
        EXPECT_EQ(w->outputDeviceId(QLatin1String(name)), id) << name;
    // Port 9 is brought down to 4, and port 4 takes its device from playbackDevices[2].
    EXPECT_EQ(w->outputForTrack(Json{{"port", 9}}), w->outputDeviceId(w->preferences.playbackDevices[2]))
        << "a port above 4 is port 4";

    // Choosing "None" in the output list stores "@none"; Play then reports no output.
    w->preferences.playbackDevice = QString();
    w->refreshOutputDevices();
    // "None" is the last entry of the output list. Entry 0 is the synthesizer and entry 1 the keys
    // output.
    w->outputCombo->setCurrentIndex(w->outputCombo->count() - 1);
    EXPECT_EQ(w->preferences.playbackDevice, QStringLiteral("@none"));
    // Read through a QSettings object of its own, which shows that the choice is written when it
    // is made and not just kept in the preferences.
    EXPECT_EQ(QSettings(w.w.settings.path, QSettings::IniFormat).value("Playback/Device").toString(), "@none");
    w->outputCombo->setCurrentIndex(1);
    EXPECT_EQ(w->preferences.playbackDevice, QStringLiteral("Keys / Out [0]"));
    w->outputCombo->setCurrentIndex(w->outputCombo->count() - 1);
    w.w.trigger("Transport_Play");
    ASSERT_EQ(problemBoxes().size(), 1);
    EXPECT_EQ(problemBoxes()[0]->text(), QStringLiteral("No audio output is available for playback."));
    EXPECT_FALSE(w->transport.playbackPlayer().isSounding());
}

// The box is shown without blocking, so the second call is reached while the first box is open.
// The first problem keeps its text and the second is dropped. The end of the test follows the
// button into Preferences and checks that the box is forgotten afterwards.
TEST(OutputDevices, ProblemBoxIsOneNonModalBoxThatOpensTheAudioPage)
{
    Window w;
    w->showAudioOutputProblem(false, QStringLiteral("Audio output unavailable on port 3."));
    w->showAudioOutputProblem(false, QStringLiteral("Another problem"));
    const QList<QMessageBox*> boxes = problemBoxes();
    ASSERT_EQ(boxes.size(), 1) << "a second problem adds no box";
    QMessageBox* box = boxes[0];
    EXPECT_EQ(box->text(), QStringLiteral("Audio output unavailable on port 3."));
    // Plain text keeps characters such as < or & in a message from being read as markup.
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    EXPECT_FALSE(box->isModal());
    EXPECT_EQ(box->informativeText(),
              QStringLiteral("Make sure your audio device is connected and turned on, or choose a device in Audio "
                             "Outputs."));
    QStringList buttons;
    for (QAbstractButton* button : box->buttons())
        buttons << button->text();
    // Sorted because the order of a message box's buttons depends on the platform's layout.
    buttons.sort();
    EXPECT_EQ(buttons, (QStringList{"Close", "Open Audio Settings"}));

    BoxCloser closer;
    bool audioPage = false;
    // The answer runs while the dialog is still open, so the selected category has to be noted
    // here for the check further down. A missing tree or an empty selection leaves audioPage
    // false.
    closer.answers.insert(QStringLiteral("PreferencesDialog"), [&](QWidget* dialog) {
        auto* tree = dialog->findChild<QTreeWidget*>(QStringLiteral("PreferencesCategories"));
        audioPage = tree && tree->currentItem() && tree->currentItem()->text(0) == QStringLiteral("Audio Outputs");
    });
    // Up to here the closer had no button to press for the box. The click follows once events run
    // in the wait below.
    closer.clickButton = QStringLiteral("Open Audio Settings");
    ASSERT_TRUE(QTest::qWaitFor([&] { return closer.closed.contains(QStringLiteral("PreferencesDialog")); }, 10000));
    EXPECT_TRUE(audioPage);
    EXPECT_TRUE(problemBoxes().isEmpty());
    // The transport must let go of the closed box; as long as it held one, a later problem would
    // add no box.
    EXPECT_EQ(w->transport.audioProblemBox(), nullptr);
}

TEST(OutputDevices, StartUpOpensTheFirstConfiguredOutputOrWarnsOnce)
{
    RecordedOutputs outputs;
    {
        // Empty settings: the synthesizer opens on the preview player.
        tavlo::test::SettingsFixture settings;
        // Written before the window is built, because the window reads its settings file on
        // construction. The temporary QSettings ends with the statement, which writes the value
        // out.
        QSettings(settings.path, QSettings::IniFormat).setValue("Playback/Device", QString());
        MainWindow window(settings.path, nullptr, RecordedOutputs::services());
        // No events have run since the constructor, so the start-up check is still queued. The
        // wait on the next line runs the event loop and lets it happen.
        EXPECT_FALSE(window.transport.previewPlayer().isSounding()) << "0 ms after construction, not during it";
        ASSERT_TRUE(QTest::qWaitFor([&] { return window.transport.previewPlayer().isSounding(); }, 5000));
        EXPECT_TRUE(problemBoxes().isEmpty());
        // A later preview plays on the same output.
        window.auditionOutputDevice(QString());
        // 0x5F4090 is a note-on on channel 0 with key 64 and velocity 95. It must arrive at the
        // synthesizer, and the keys output must have received nothing at all.
        EXPECT_TRUE(RecordedOutputs::waitFor(*outputs.synth, [](std::uint32_t m) { return m == 0x5F4090; }));
        EXPECT_TRUE(outputs.keys->messages().empty());
    }
}

// The start-up output warns only about an output that a track of the open
// score plays on and whose device does not open; "None" on every port is a
// choice and says nothing. The warning comes once, and not above a modal
// window: it waits until that window closes.
TEST(OutputDevices, StartUpWarnsOnlyAboutAnOutputTheScoreUsesThatDoesNotOpen)
{
    RecordedOutputs outputs;
    // A listed device that cannot be opened: no connection stands behind its id.
    constexpr int brokenPort = 0x7F00;
    // These services are put together by hand because a third port has to be listed. Being a
    // constant, brokenPort can be used in the lambda without a capture.
    WindowServices services;
    services.outputPorts = [] {
        return std::vector<tavlo::midi::PortInfo>{{0, "FluidSynth (General MIDI)"},
                                                  {keysPort, "Keys / Out [0]"},
                                                  {brokenPort, "Broken / Out [0]"}};
    };
    struct Case {
        const char* label;
        std::array<const char*, 4> devices;  // ports 1-4
        bool modal;                          // a modal window is open when the check runs
        const char* text;                    // of the one warning; null: none, "*": any text
        bool opened;                         // the preview player holds the output (only one the score uses)
    };
    // The score's tracks are on port 1, so just the first name of each row counts for the warning.
    // In the second row the synthesizer on port 2 stays closed for the same reason: no track plays
    // on it.
    const Case cases[] = {
        {"every port None", {"@none", "@none", "@none", "@none"}, false, nullptr, false},
        {"port 1 None, port 2 the synthesizer", {"@none", "", "@none", "@none"}, false, nullptr, false},
        {"port 1 the synthesizer", {"", "@none", "@none", "@none"}, false, nullptr, true},
        {"a missing device on the score's port", {"Gone / Out [0]", "@none", "@none", "@none"}, false,
         "Audio output unavailable on port 1.", false},
        {"a missing device on a port no track uses", {"@none", "Gone / Out [0]", "@none", "@none"}, false, nullptr,
         false},
        {"a device that does not open on the score's port", {"Broken / Out [0]", "@none", "@none", "@none"}, false,
         "*", false},
        {"a device that does not open on a port no track uses", {"@none", "Broken / Out [0]", "@none", "@none"},
         false, nullptr, false},
        {"a missing device while a modal window is open", {"Gone / Out [0]", "@none", "@none", "@none"}, true,
         "Audio output unavailable on port 1.", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        tavlo::test::SettingsFixture settings;
        {
            // The inner block ends the QSettings object, and with it the writing, before the
            // window reads the file. Port 1 is stored as "Playback/Device", the others as
            // "Playback/Device2" to "Playback/Device4".
            QSettings s(settings.path, QSettings::IniFormat);
            s.setValue(QStringLiteral("Playback/Device"), QLatin1String(c.devices[0]));
            for (int k = 2; k <= 4; ++k)
                s.setValue(QStringLiteral("Playback/Device%1").arg(k), QLatin1String(c.devices[size_t(k - 1)]));
        }
        MainWindow window(settings.path, nullptr, services);
        window.show();
        // Declared after the window so that it is destroyed first, also when an ASSERT leaves the
        // test early. Otherwise the window would delete its child dialog and the pointer would
        // delete it again.
        std::unique_ptr<QDialog> modal;
        if (c.modal) {
            modal = std::make_unique<QDialog>(&window);
            modal->setModal(true);
            modal->show();
            // Checked without running events, so the queued start-up check can't have come before
            // the dialog.
            ASSERT_EQ(QApplication::activeModalWidget(), modal.get());
        }
        // The check runs 0 ms after construction; a failed open is seen by the
        // 30 ms poll once the player's thread has given up: a warning is
        // waited for, its absence is given 600 ms to show.
        if (c.text && !c.modal)
            QTest::qWaitFor([] { return !problemBoxes().isEmpty(); }, 20000);
        else
            QTest::qWait(600);
        // The first wait has already given the check 600 ms with the dialog open. Closing the
        // dialog then has to bring the postponed warning, which is waited for up to 20 s.
        if (c.modal) {
            EXPECT_TRUE(problemBoxes().isEmpty()) << "not above a modal window";
            modal->close();
            modal.reset();
            QTest::qWaitFor([] { return !problemBoxes().isEmpty(); }, 20000);
        }
        const QList<QMessageBox*> boxes = problemBoxes();
        // A warning that never came within the wait above shows here as a wrong count, which is
        // why the result of that wait isn't looked at.
        ASSERT_EQ(boxes.size(), c.text ? 1 : 0);
        if (c.text) {
            if (QLatin1String(c.text) != QLatin1String("*"))
                EXPECT_EQ(boxes[0]->text(), QLatin1String(c.text));
            EXPECT_FALSE(boxes[0]->text().isEmpty());
            EXPECT_TRUE(boxes[0]->testAttribute(Qt::WA_ShowWithoutActivating)) << "typing stays in the score";
            closeProblemBoxes();
            // Runs the start-up check once more by hand. With the settings unchanged the problem
            // is still there, so an empty list after 200 ms shows that the warning isn't repeated.
            window.primeAudioOutput();
            QTest::qWait(200);
            EXPECT_TRUE(problemBoxes().isEmpty()) << "once per session";
        }
        EXPECT_EQ(window.transport.previewPlayer().isSounding(), c.opened);
        // Ends the output of this case before the next window is built on the same recording
        // outputs.
        window.transport.previewPlayer().stop();
        closeProblemBoxes();
    }
}

// The start-up box leaves the keyboard on the score (a Space plays, it does
// not press a button of the box) and offers "Do not show again"; after that
// the status bar says it at start. A problem met on playing still shows the box.
TEST(OutputDevices, StartUpBoxKeepsTheKeyboardAndCanBeTurnedOff)
{
    // Two windows are built one after the other on the same settings file. The first one's box is
    // used to turn the warning off, and the second has to find that choice in the file and use the
    // status bar instead.
    RecordedOutputs outputs;
    tavlo::test::SettingsFixture settings;
    QSettings(settings.path, QSettings::IniFormat).setValue(QStringLiteral("Playback/Device"), QStringLiteral("Gone / Out [0]"));
    {
        MainWindow window(settings.path, nullptr, RecordedOutputs::services());
        window.show();
        ASSERT_TRUE(QTest::qWaitFor([] { return !problemBoxes().isEmpty(); }, 5000));
        QMessageBox* box = problemBoxes()[0];
        // The window flag keeps the box as a whole from taking the focus, and the focus policy
        // checked below does the same for its buttons.
        EXPECT_TRUE(box->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
        for (QAbstractButton* button : box->buttons())
            EXPECT_EQ(button->focusPolicy(), Qt::NoFocus) << button->text().toStdString();
        QWidget* focus = QApplication::focusWidget();
        // focus may be null. The message reads its name all the same, because it is evaluated just
        // when the check fails, and then focus is set.
        EXPECT_FALSE(focus && box->isAncestorOf(focus)) << focus->objectName().toStdString();
        QCheckBox* dontShow = box->checkBox();
        ASSERT_NE(dontShow, nullptr);
        EXPECT_EQ(dontShow->text(), QStringLiteral("Do not show again"));
        // The mark has to be set before the click on Close, since the box is gone after that and
        // its check box with it.
        dontShow->setChecked(true);
        box->button(QMessageBox::Close)->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(window.preferences.warnMissingOutput);
        EXPECT_FALSE(QSettings(settings.path, QSettings::IniFormat).value(QStringLiteral("Playback/WarnMissingOutput")).toBool());
    }
    {
        MainWindow window(settings.path, nullptr, RecordedOutputs::services());
        window.show();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return window.statusBar()->currentMessage() == QStringLiteral("Audio output unavailable on port 1."); },
            5000));
        EXPECT_TRUE(problemBoxes().isEmpty());
        // Playing asks for the output: that problem is told in the box.
        window.showAudioOutputProblem(false, QStringLiteral("No audio output is available for playback."));
        ASSERT_EQ(problemBoxes().size(), 1);
        // The offer to turn the box off belongs to the start-up warning; a box raised by playing
        // has none, although the preference is already off here.
        EXPECT_EQ(problemBoxes()[0]->checkBox(), nullptr);
        closeProblemBoxes();
    }
}

TEST(AudioSettings, DialogShowsTheDeviceDelayAndInput)
{
    // The dialog is built without a main window, so the application object that widgets need has
    // to be made first.
    tavlo::test::application();
    const QStringList names{"FluidSynth (General MIDI)", "Keys / Out [0]", "None"};
    QList<int> played;
    // The name selects the entry, here index 1, and 30 is the delay in milliseconds. The callback
    // gets the index of the chosen entry when the sample button is pressed.
    tavlo::dialogs::AudioSettings dialog(names, QStringLiteral("Keys / Out [0]"), 30,
                                         [&](int index) { played << index; }, nullptr);
    EXPECT_EQ(dialog.objectName(), QStringLiteral("AudioSettingsDialog"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Audio Settings"));
    EXPECT_EQ(dialog.size(), QSize(550, 300));
    auto* device = dialog.findChild<QComboBox*>(QStringLiteral("AudioOutput"));
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->currentIndex(), 1);
    auto* delay = dialog.findChild<QSpinBox*>(QStringLiteral("AudioDelay"));
    ASSERT_NE(delay, nullptr);
    EXPECT_EQ(delay->value(), 30);
    EXPECT_EQ(delay->minimum(), -500);
    EXPECT_EQ(delay->maximum(), 500);
    EXPECT_EQ(delay->singleStep(), 10);
    EXPECT_EQ(delay->suffix(), QStringLiteral(" ms"));
    EXPECT_EQ(delay->toolTip(),
              QStringLiteral("Negative sends notes before the playhead; positive sends later. Applied at next playback."));
    QStringList otherCombos;
    // Each remaining combo is written as count, first entry and enabled state. "1:None:0" is thus
    // a combo with the single entry None that can't be used, which is how the missing input device
    // is shown.
    for (QComboBox* combo : dialog.findChildren<QComboBox*>())
        if (combo != device)
            otherCombos << QStringLiteral("%1:%2:%3").arg(combo->count()).arg(combo->itemText(0)).arg(combo->isEnabled());
    otherCombos.sort();
    EXPECT_EQ(otherCombos, (QStringList{"1:General MIDI:1", "1:None:0"})) << "the patch and the input shown";
    QStringList labels;
    for (QLabel* label : dialog.findChildren<QLabel*>())
        labels << label->text();
    EXPECT_TRUE(labels.contains(QStringLiteral("MIDI note input is set on the MIDI input page of Preferences.")));
    EXPECT_TRUE(labels.contains(QStringLiteral(
        "All tracks play through the selected output. Additional output ports are configured in Preferences > Audio "
        "Outputs. Negative delay compensates for latency during playback.")));
    auto* sample = dialog.findChild<QPushButton*>(QStringLiteral("AudioSample"));
    ASSERT_NE(sample, nullptr);
    EXPECT_TRUE(sample->isEnabled());
    sample->click();
    // The click reaches the callback directly, so the list can be compared without a wait.
    EXPECT_EQ(played, QList<int>{1});

    // A device that isn't in the list falls back to entry 0. The callback is null here, so the
    // sample button isn't pressed; the last argument is the name of the open input device.
    tavlo::dialogs::AudioSettings unknown(names, QStringLiteral("Gone"), 0, nullptr, nullptr, QStringLiteral("Keys"));
    EXPECT_EQ(unknown.findChild<QComboBox*>(QStringLiteral("AudioOutput"))->currentIndex(), 0);
    bool inputShown = false;
    for (QComboBox* combo : unknown.findChildren<QComboBox*>())
        inputShown = inputShown || (!combo->isEnabled() && combo->itemText(0) == QStringLiteral("Keys"));
    EXPECT_TRUE(inputShown) << "the open input device is named";
    // With no entries there is nothing to play a sample on, so the button has to be disabled.
    tavlo::dialogs::AudioSettings empty({}, QString(), 0, nullptr, nullptr);
    EXPECT_FALSE(empty.findChild<QPushButton*>(QStringLiteral("AudioSample"))->isEnabled());
}

// The first part plays a sample directly while the playing flag is set. The second goes through
// the command: the dialog is filled in by the closer, and the choice must reach both the
// preferences and the settings file.
TEST(AudioSettings, CommandStoresTheChoiceAndSamplePlaysOnTheEntry)
{
    Window w;
    w->refreshOutputDevices();
    // The sample of an entry plays on that entry's output, even while playing.
    // (Waited for without events: the playback poll would end this pretend run.)
    w->transport.setPlaying(true);
    w->playOutputSample(1);
    ASSERT_TRUE(RecordedOutputs::waitForSent(*w.outputs.keys, [](std::uint32_t m) { return m == 0x5F4090; }));
    // 0x18C0 is a program change on channel 0 to program 0x18 = 24. It has to come before the
    // note, which would otherwise sound with the program set earlier.
    EXPECT_EQ(w.outputs.keys->messages().front(), 0x18C0u) << "program 24 first";
    w->transport.setPlaying(false);

    // Set up before the command, because the dialog is already closed when the trigger returns and
    // has to be answered while it is open.
    BoxCloser closer;
    closer.answers.insert(QStringLiteral("AudioSettingsDialog"), [](QWidget* widget) {
        auto* dialog = static_cast<tavlo::dialogs::AudioSettings*>(widget);
        dialog->deviceCombo->setCurrentIndex(dialog->deviceCombo->findText(QStringLiteral("None")));
        dialog->delaySpin->setValue(120);
        // The sample is pressed with None chosen and the dialog is accepted right after, so the
        // last check also covers a preview cut off by closing.
        dialog->sampleButton->click();
        dialog->accept();
    });
    w.w.trigger("Settings_Midi");
    EXPECT_TRUE(closer.closed.contains(QStringLiteral("AudioSettingsDialog")));
    EXPECT_EQ(w->preferences.playbackDevice, QStringLiteral("@none"));
    // Index 0 is port 1, stored below as "Playback/Delay1". The 120 ms lie within the range of
    // -500 to 500 that the dialog allows.
    EXPECT_EQ(w->preferences.playbackDelays[0], 120);
    const QSettings stored(w.w.settings.path, QSettings::IniFormat);
    EXPECT_EQ(stored.value("Playback/Device").toString(), QStringLiteral("@none"));
    EXPECT_EQ(stored.value("Playback/Delay1").toInt(), 120);
    EXPECT_FALSE(w->transport.previewPlayer().isSounding()) << "the sample stops with the dialog";
}

// As soon as one track is soloed, just the soloed tracks are heard and mute no longer counts: a
// track that is both soloed and muted is audible. Without a solo the tracks that aren't muted are
// heard.
TEST(Transport, AudibleTracksFollowSoloThenMute)
{
    struct Case {
        const char* name;
        std::vector<Json> flags;  // per track: the switches it carries
        std::vector<bool> audible;
    };
    const Case cases[] = {
        {"no flags", {Json::object(), Json::object()}, {true, true}},
        {"one muted", {{{"isMute", true}}, Json::object()}, {false, true}},
        {"solo wins", {{{"isSolo", true}}, {{"isMute", false}}, Json::object()}, {true, false, false}},
        {"soloed and muted", {{{"isSolo", true}, {"isMute", true}}, {{"isMute", true}}}, {true, false}},
    };
    for (const Case& c : cases) {
        Json document = makeDocument(int(c.flags.size()), 1);
        for (size_t t = 0; t < c.flags.size(); ++t) {
            Json& track = tavlo::trackRecord(document, t);
            // Both switches are removed first, so that a row with an empty object really stands
            // for a track without them and not for one with the values of makeDocument.
            track.erase("isSolo");
            track.erase("isMute");
            track.update(c.flags[t]);
        }
        Window w(document);
        EXPECT_EQ(w->audibleTracks(), c.audible) << c.name;
    }
}

TEST(Transport, RenderingErrorsWarnAndNothingPlays)
{
    Json document = numberedBars(2);
    // 70 lies beyond the 64 channels that a score may use. It is set in the document before the
    // window installs it, so the error appears when Play renders the score.
    tavlo::trackRecord(document, 0)["channel"]["channel"] = 70;
    Window w(document);
    w->preferences.playbackDevice = QString();
    w->refreshOutputDevices();
    BoxCloser closer;
    w.w.trigger("Transport_Play");
    // The whole lists are compared, so a second box or a different one would fail here. The closer
    // has to exist before Play because it answers the warning.
    EXPECT_EQ(closer.titles, QStringList{"Playback"});
    EXPECT_EQ(closer.texts, QStringList{"Score uses a MIDI channel outside the supported 64-channel GP5 range"});
    EXPECT_FALSE(w->transport.playbackPlayer().isSounding());
    EXPECT_FALSE(w->transport.isPlaying());
}

TEST(Transport, TransportActionTextsFollowTheSwitches)
{
    Window w;
    tavlo::midi::Transport& t = w->transport;
    // Each row holds the command, the way to set its switch, and the texts for on and off. The
    // loop is switched directly in the transport's state.
    const std::tuple<const char*, std::function<void(bool)>, const char*, const char*> switches[] = {
        {"Transport_Metronome", [&t](bool on) { t.setMetronomeEnabled(on); }, "Disable Metronome", "Metronome"},
        {"Transport_CountDown", [&t](bool on) { t.setCountdownEnabled(on); }, "Disable Countdown", "Countdown"},
        {"Transport_Loop", [&t](bool on) { tavlo::midi::testing::TransportProbe::loop(t).enabled = on; }, "Cancel Loop", "Loop"},
    };
    for (const auto& [id, setSwitch, on, off] : switches) {
        for (bool value : {true, false}) {
            setSwitch(value);
            // The texts are brought up to date by this call, not by the switches set before it.
            // The order true, false leaves each switch off at the end.
            w->updateTransportActions();
            EXPECT_EQ(w.w.action(id)->text(), QLatin1String(value ? on : off)) << id;
        }
    }
    EXPECT_EQ(w.w.action("Transport_Play")->text(), QStringLiteral("Play"));
    EXPECT_FALSE(w.w.action("Transport_Stop")->isEnabled());
}

TEST(Transport, LoopDisplayKeepsItsWholeBarFlagAndLeavesAPlayedRangeAlone)
{
    Window w;
    ScorePage& page = *w->scorePage;
    tavlo::midi::testing::TransportProbe::loop(w->transport).enabled = true;
    tavlo::midi::testing::TransportProbe::loop(w->transport).startTick = 960 + 3840;
    tavlo::midi::testing::TransportProbe::loop(w->transport).endTick = 960 + 3 * 3840;
    for (const bool wholeBars : {true, false}) {
        tavlo::midi::testing::TransportProbe::loop(w->transport).wholeBars = wholeBars;
        // The opposite value is put in first, so the expected one can only come from
        // showLoopRange.
        page.testProbes().loopWholeBars() = !wholeBars;
        w->showLoopRange();
        EXPECT_EQ(page.loopMarks().loopWholeBars, wholeBars);
        EXPECT_EQ(page.loopMarks().loopStartTick, 960 + 3840);
        // The loop's end is exclusive and the last tick lies one before it: 960 + 3 * 3840 = 12480
        // gives 12479.
        EXPECT_EQ(page.loopMarks().loopLastTick, 960 + 3 * 3840 - 1);
    }
    // A selected range being played keeps its own display.
    w->transport.setRangePlayback(true);
    // Marks from 1460 to 1660 match no bar, and the loop's whole-bar flag is set against the
    // displayed one. If showLoopRange wrote anything here, at least one of the three checks would
    // notice.
    page.testProbes().loopStartTick() = 960 + 500;
    page.testProbes().loopEndTick() = page.testProbes().loopLastTick() = 960 + 700;
    page.testProbes().loopWholeBars() = false;
    tavlo::midi::testing::TransportProbe::loop(w->transport).wholeBars = true;
    w->showLoopRange();
    EXPECT_EQ(page.loopMarks().loopStartTick, 960 + 500);
    EXPECT_EQ(page.loopMarks().loopEndTick, 960 + 700);
    EXPECT_FALSE(page.loopMarks().loopWholeBars);
    w->transport.setRangePlayback(false);
    tavlo::midi::testing::TransportProbe::loop(w->transport).enabled = false;
    w->showLoopRange();
    // With neither a played range nor an active loop, the display is cleared and its start becomes
    // -1.
    EXPECT_EQ(page.loopMarks().loopStartTick, -1);
}

// --- Beat preview --------------------------------------------------------------------------

TEST(BeatPreview, CommittedEditsSoundTheCursorBeat)
{
    Json document = numberedBars(2, 120);
    Window w(document);
    w->preferences.playbackDevice = QString();
    w->refreshOutputDevices();
    // The score page carries what the last preview did as properties. A property that isn't set
    // yet reads as 0, so counting starts there.
    const auto count = [&] { return w->scorePage->property("PreviewCount").toInt(); };

    Json chord = tavlo::measureRecord(w->session.score()->document, 0, 0);
    // Three open strings give keys 64, 59 and 55, the ones waited for below, and the three attacks
    // of the preview.
    chord["voices"][0]["beats"][0]["notes"] = Json::array({makeNote(1, 0), makeNote(2, 0), makeNote(3, 0)});
    { tavlo::Cursor moved = w->scorePage->editCursor(); moved.bar = 0; moved.beat = 0; w->scorePage->setCursor(moved); }
    w->commitSingleMeasure(QStringLiteral("Chord"), 0, 0, chord, w->cursorSelection(), true);
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(w->scorePage->property("PreviewBpm").toInt(), 120);
    EXPECT_EQ(w->scorePage->property("PreviewAttacks").toInt(), 3);
    EXPECT_EQ(w->scorePage->property("PreviewTicks").toLongLong(), 960) << "a quarter note, released at its end";
    for (int key : {64, 59, 55})
        EXPECT_TRUE(RecordedOutputs::waitFor(*w.outputs.synth, [key](std::uint32_t m) {
            return (m & 0xF0) == 0x90 && int((m >> 8) & 0x7F) == key && (m >> 16) > 0;
        })) << key;

    // A rest at the cursor, Preview off, or playback running: nothing.
    { tavlo::Cursor moved = w->scorePage->editCursor(); moved.beat = 1; w->scorePage->setCursor(moved); }
    // Beat index 1 of the bar is a rest, so the same bar that sounded before gives no preview with
    // the cursor there. The following calls go back to beat 0 and change one condition at a time.
    w->previewEditedBar(chord, w->scorePage->cursorTick());
    EXPECT_EQ(count(), 1) << "a rest";
    { tavlo::Cursor moved = w->scorePage->editCursor(); moved.beat = 0; w->scorePage->setCursor(moved); }
    w->preferences.previewNotes = false;
    w->previewEditedBar(chord, w->scorePage->cursorTick());
    EXPECT_EQ(count(), 1) << "Preview off";
    w->preferences.previewNotes = true;
    w->transport.setPlaying(true);
    w->previewEditedBar(chord, w->scorePage->cursorTick());
    EXPECT_EQ(count(), 1) << "while playing";
    w->transport.setPlaying(false);
    // With each obstacle removed the same call sounds again, which shows that the conditions had
    // held it back and not the bar or the cursor.
    w->previewEditedBar(chord, w->scorePage->cursorTick());
    EXPECT_EQ(count(), 2);
}

// The Listen button of the Instruments dialog plays the chosen program on
// the track's open strings; a drum track plays bass drum, snare and hi-hat.
TEST(BeatPreview, InstrumentAuditionPlaysTheOpenStrings)
{
    // Each row changes a copy of the first track and names the keys that must then sound. The
    // first row changes nothing and so gives the tuning of the document.
    struct Case {
        const char* name;
        std::function<void(Json&)> edit;
        std::vector<int> keys;
    };
    const Case cases[] = {
        {"standard guitar", [](Json&) {}, {64, 59, 55, 50, 45, 40}},
        {"drop D bass", [](Json& track) {
             track["strings"] = Json::array();
             for (int pitch : {43, 38, 33, 26})
                 track["strings"].push_back({{"$type", "GuitarString"}, {"value", pitch}});
         }, {43, 38, 33, 26}},
        {"drums", [](Json& track) { track["isPercussionTrack"] = true; }, {36, 38, 42}},
    };
    for (const Case& c : cases) {
        Window w;
        w->preferences.playbackDevice = QString();
        w->refreshOutputDevices();
        // A copy, so the edits of a row never reach the score; the audition works from the record
        // it is given.
        Json track = tavlo::trackRecord(w->session.score()->document, 0);
        c.edit(track);
        w->auditionInstrument(track, 25, 0);
        for (int key : c.keys)
            EXPECT_TRUE(RecordedOutputs::waitFor(*w.outputs.synth, [key](std::uint32_t m) {
                return (m & 0xF0) == 0x90 && int((m >> 8) & 0x7F) == key && (m >> 16) > 0;
            })) << c.name << " " << key;
        // The player is stopped before counting, so no further note is added while the record is
        // read.
        w->transport.previewPlayer().stop();
        int attacks = 0;
        for (std::uint32_t m : w.outputs.synth->messages())
            attacks += (m & 0xF0) == 0x90 && (m >> 16) > 0;
        // The count must match exactly: the waits above prove that each key came, this one that no
        // other note and no repeat did.
        EXPECT_EQ(attacks, int(c.keys.size())) << c.name << ": nothing else sounds";
    }
}

// The chord, scale and pitch auditions find their MIDI channel in the track
// record: a Guitar Pro 5 channel number names port and channel (37 is
// channel index 5 of port 3); a drum chord sounds on channel 10 and a drum
// scale on channel 1 with program 24.
TEST(BeatPreview, AuditionsTakeTheirChannelFromTheTrack)
{
    struct Case {
        const char* name;
        bool percussion;
        int channel;
        int chordChannel, scaleChannel, pitchChannel;
        int scaleProgram;
    } cases[] = {
        {"guitar on channel 3", false, 3, 3, 3, 3, 29},
        {"guitar on channel 37", false, 37, 5, 5, 5, 29},
        {"drums on channel 37", true, 37, 9, 0, 5, 24},
    };
    for (const Case& c : cases) {
        // The record is changed before the window takes the document. auditionScale gets no track,
        // so it has to find channel, program and percussion flag in the installed score.
        Json document = numberedBars(1);
        Json& record = tavlo::trackRecord(document, 0);
        record["isPercussionTrack"] = c.percussion;
        record["channel"]["channel"] = c.channel;
        record["channel"]["instrument"] = 29;
        Window w(document);
        w->preferences.playbackDevice = QString();
        w->refreshOutputDevices();
        const Json track = tavlo::trackRecord(w->session.score()->document, 0);
        // Every note-on of `key` sounds on `channel`, and at least one came.
        const auto heardOn = [&](int key, int channel) {
            const auto isKey = [key](std::uint32_t m) {
                return (m & 0xF0) == 0x90 && int((m >> 8) & 0x7F) == key && (m >> 16) > 0;
            };
            if (!RecordedOutputs::waitFor(*w.outputs.synth, isKey))
                return false;
            for (std::uint32_t m : w.outputs.synth->messages())
                if (isKey(m) && int(m & 0x0F) != channel)
                    return false;
            return true;
        };
        // The three auditions use different keys, 60, 62 and 65. As the record isn't cleared in
        // between, the key is what tells their notes apart.
        w->auditionChord(track, {60});
        EXPECT_TRUE(heardOn(60, c.chordChannel)) << c.name << ": chord";
        w->auditionScale({62});
        EXPECT_TRUE(heardOn(62, c.scaleChannel)) << c.name << ": scale";
        EXPECT_TRUE(RecordedOutputs::waitFor(*w.outputs.synth, [&](std::uint32_t m) {
            // A program change holds the channel in the low four bits and the program in the
            // second byte: channel 5 with program 29 is 0x1DC5.
            return m == (0xC0u | std::uint32_t(c.scaleChannel) | std::uint32_t(c.scaleProgram) << 8);
        })) << c.name << ": scale program";
        w->auditionTrackPitches(track, {65}, 30, nullptr);
        EXPECT_TRUE(heardOn(65, c.pitchChannel)) << c.name << ": pitches";
        w->transport.previewPlayer().stop();
    }
}

// The preview count tells whether a call played something. Two calls with a note under the cursor
// raise it; taking the note away, or marking the beat as appended, must leave it at 2. The
// document is compared at the end with the copy taken here.
TEST(BeatPreview, EffectPreviewPlaysACopyOfTheCursorBar)
{
    Window w(numberedBars(2, 120));
    w->preferences.playbackDevice = QString();
    w->refreshOutputDevices();
    const Json before = w->session.score()->document;
    const auto count = [&] { return w->scorePage->property("PreviewCount").toInt(); };
    { tavlo::Cursor moved = w->scorePage->editCursor(); moved.bar = 0; moved.beat = 0; moved.string = 1; w->scorePage->setCursor(moved); }
    // The context holds plain pointers into the live document, which stay valid because nothing in
    // this test replaces or edits it.
    const Json& song = w->session.score()->document.at("song");
    const Json& beat = song["tracks"][0]["measures"][0]["voices"][0]["beats"][0];
    MainWindow::EffectPreviewContext context;
    context.song = &song;
    context.selection = w->cursorSelection();
    context.beat = &beat;
    context.note = &beat["notes"][0];
    const Json stroke{{"direction", {{"value", 2}}}, {"value", 8}};
    w->previewBeatEffect(context, "stroke", true, stroke);
    EXPECT_EQ(count(), 1);
    const Json trill{{"fret", 5}, {"duration", {{"value", 16}}}};
    w->previewBeatEffect(context, "trill", false, trill);
    EXPECT_EQ(count(), 2) << "a note on the cursor string";
    // A trill belongs to a note, so without one there is nothing to play.
    context.note = nullptr;
    w->previewBeatEffect(context, "trill", false, trill);
    EXPECT_EQ(count(), 2) << "no note at the cursor";
    context.appended = true;
    w->previewBeatEffect(context, "stroke", true, stroke);
    EXPECT_EQ(count(), 2) << "a beat not yet in the bar";
    // The last two calls played nothing, yet the player is silent: a refused preview still ends
    // the one before it.
    EXPECT_FALSE(w->transport.previewPlayer().isSounding()) << "the preview player stops first";
    EXPECT_EQ(w->session.score()->document, before) << "the document is unchanged";
}

// --- MIDI keyboard input -------------------------------------------------------------------

namespace {

// A window whose keyboard input comes from a queue filled by the test, so no MIDI device is
// needed. The constructor puts in a source that hands out the queue and leaves it empty, which
// means each message is delivered once.
struct InputWindow : Window {
    InputWindow()
    {
        (*this)->preferences.midiInputEnabled = true;
        (*this)->preferences.midiInputSensitivity = 50;
        (*this)->services.midiInputSource = [this] { return std::exchange(queue, {}); };
    }
    // The keys of the chord still being collected, in the order they were struck. An empty result
    // means that no chord has begun.
    std::vector<int> pendingKeys()
    {
        std::vector<int> keys;
        for (const auto& note : (*this)->transport.midiInput().chord().notes)
            keys.push_back(note.key);
        return keys;
    }
    // Fills the queue and polls directly, without waiting for a timer, so the effect can be
    // checked on the next line. Messages left over from an earlier call would be replaced.
    void poll(std::vector<std::uint32_t> messages)
    {
        queue = std::move(messages);
        (*this)->transport.midiInput().poll();
    }
    std::vector<std::uint32_t> queue;
};

// Packs a note-on the way the input delivers it: noteOn(59, 80, 3) is 0x503B93, with key 0x3B,
// velocity 0x50 and channel 3 in the status byte.
constexpr std::uint32_t noteOn(int key, int velocity = 100, int channel = 0)
{
    return std::uint32_t(0x90 | channel) | std::uint32_t(key) << 8 | std::uint32_t(velocity) << 16;
}

}  // namespace

TEST(MidiInput, NotesStruckTogetherFormOneChordAtTheCursor)
{
    InputWindow w;
    { tavlo::Cursor moved = w->scorePage->editCursor(); moved.bar = 1; moved.beat = 0; w->scorePage->setCursor(moved); }
    w.poll({noteOn(64), noteOn(59, 80, 3)});
    // A second poll adds to the same chord. No events run between the two, so the 50 ms timer
    // can't fire and close it.
    w.poll({noteOn(55)});
    EXPECT_EQ(w.pendingKeys(), (std::vector<int>{64, 59, 55}));
    EXPECT_EQ(w->transport.midiInput().chord().notes[1].velocity, 80);
    EXPECT_EQ(w->transport.midiInput().chord().notes[1].channel, 3);
    EXPECT_TRUE(w->transport.midiInput().chordTimer().isActive());
    EXPECT_EQ(w->transport.midiInput().chordTimer().interval(), 50);
    // The chord keeps the cursor and tick it began with, so it has a fixed place in the score.
    EXPECT_EQ(w->transport.midiInput().chord().cursor.bar, 1);
    EXPECT_EQ(w->transport.midiInput().chord().tick, w->scorePage->cursorTick());
    EXPECT_FALSE(w->transport.midiInput().chord().overflow);

    // Seventeen notes: sixteen kept and the overflow flag.
    std::vector<std::uint32_t> many;
    // Three notes are already pending, and 14 more make 17, one above the limit of 16.
    for (int k = 0; k < 14; ++k)
        many.push_back(noteOn(40 + k));
    w.poll(many);
    EXPECT_EQ(w->transport.midiInput().chord().notes.size(), 16u);
    EXPECT_TRUE(w->transport.midiInput().chord().overflow);
}

TEST(MidiInput, OnlyConsideredNoteOnsStartAChord)
{
    // In order: a note-off for key 64, a note-on with velocity 0, controller 7 with value 127, a
    // timing clock and a program change. None of them may start a chord or its timer.
    const std::vector<std::uint32_t> others{0x004080, noteOn(60, 0), 0x7F07B0, 0xF8, 0x0000C0};
    {
        InputWindow w;
        w.poll(others);
        EXPECT_TRUE(w->transport.midiInput().chord().notes.empty()) << "note-offs, velocity 0, controllers, clock";
        EXPECT_FALSE(w->transport.midiInput().chordTimer().isActive());
    }
    struct Case {
        const char* name;
        std::function<void(MainWindow&)> set;
    };
    // Each row sets one condition under which a struck key must be ignored. The last one shows a
    // playback position in the view while nothing is playing.
    const Case blocked[] = {
        {"playing", [](MainWindow& m) { m.transport.setPlaying(true); }},
        {"loading", [](MainWindow& m) { m.session.setLoading(true); }},
        {"input disabled", [](MainWindow& m) { m.preferences.midiInputEnabled = false; }},
        {"playback position shown", [](MainWindow& m) { m.scorePage->testProbes().playbackTick() = 0; }},
    };
    for (const Case& c : blocked) {
        InputWindow w;
        c.set(*w);
        w.poll({noteOn(60)});
        EXPECT_TRUE(w->transport.midiInput().chord().notes.empty()) << c.name;
        // The states are put back before the window is destroyed at the end of the pass.
        w->transport.setPlaying(false);
        w->session.setLoading(false);
        w->scorePage->testProbes().playbackTick() = -1;
    }
    InputWindow w;
    QDialog modal(w.w.window.get());
    modal.setModal(true);
    modal.show();
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; }, 20000));
    w.poll({noteOn(60)});
    EXPECT_TRUE(w->transport.midiInput().chord().notes.empty()) << "under a modal dialog";
    modal.close();
}

TEST(MidiInput, DevicesAndPollFailuresAreReported)
{
    InputWindow w;
    w->preferences.midiInputDevice = QStringLiteral("Keys");
    // An empty list stands for a device that was named in the preferences but isn't connected.
    w->services.inputPorts = [] { return std::vector<tavlo::midi::PortInfo>{}; };
    w->openMidiInput();
    EXPECT_EQ(w->statusBar()->currentMessage(), QStringLiteral("MIDI input device unavailable: Keys"));
    EXPECT_FALSE(w->transport.midiInput().isOpen());

    // access returns 0 when the sequencer can be read and written. Opening might then succeed, so
    // the rest of the test is skipped; GTEST_SKIP leaves the function.
    if (access("/dev/snd/seq", R_OK | W_OK) == 0) {
        w->services.inputPorts = nullptr;
        GTEST_SKIP() << "a sequencer exists here; the open failure needs a machine without one";
    }
    w->services.inputPorts = [] { return std::vector<tavlo::midi::PortInfo>{{keysPort, "Keys"}}; };
    std::unique_ptr<tavlo::midi::AlsaPort> probe;
    // The error code is found by opening the same port directly, so the expected text doesn't
    // depend on one fixed code. A negative value means failure.
    const int code = tavlo::midi::openInput(probe, keysPort);
    ASSERT_LT(code, 0);
    w->openMidiInput();
    EXPECT_EQ(w->statusBar()->currentMessage(),
              QStringLiteral("MIDI input: ") + QString::fromStdString(tavlo::midi::midiErrorText(code)));
    EXPECT_TRUE(w->transport.midiInput().device().isEmpty());
    w->services.inputPorts = nullptr;

    // A chord has to be pending before the source fails, or the check that it is dropped would
    // prove nothing.
    w.poll({noteOn(60)});
    ASSERT_EQ(w->transport.midiInput().chord().notes.size(), 1u);
    // The return type is written out because a lambda that only throws would otherwise return
    // void. The poll must catch the exception, put its text into the status bar, drop the chord
    // and stop the timer.
    w->services.midiInputSource = [] () -> std::vector<std::uint32_t> { throw std::runtime_error("port vanished"); };
    w->transport.midiInput().poll();
    EXPECT_EQ(w->statusBar()->currentMessage(), QStringLiteral("MIDI input error: port vanished"));
    EXPECT_TRUE(w->transport.midiInput().chord().notes.empty());
    EXPECT_FALSE(w->transport.midiInput().chordTimer().isActive());
}

// --- Sequences of a running playback -------------------------------------------------------

TEST(Transport, SequencesKeepTheRangeThePassCountAndDropTheCacheOnEdits)
{
    Window w(numberedBars(4, 240));
    w->preferences.playbackDevice = QString();
    w->refreshOutputDevices();
    ScorePage& page = *w->scorePage;
    page.setSelectionActive(true);
    { ScorePage::Selection range = page.selection(); range.wholeBars = true; range.anchorBar = 1; range.anchorTick = 960 + 3840; range.endBar = 2; range.endTick = 960 + 2 * 3840; page.setSelection(range); }
    w->playFromCursor(false);
    ASSERT_TRUE(w->transport.playbackPlayer().isSounding());
    EXPECT_TRUE(w->transport.playedSelection().stored);
    EXPECT_EQ(w->transport.playedSelection().start, 960 + 3840);
    // The selection ends in bar index 2 and covers whole bars, so the range ends where bar 4
    // starts, at 960 + 3 * 3840 = 12480.
    EXPECT_EQ(w->transport.playedSelection().end, 960 + 3 * 3840);
    EXPECT_TRUE(w->transport.performanceCache().valid);
    const tavlo::midi::Sequence again = w->buildPlaybackSequence(false, false);
    EXPECT_TRUE(again.loop) << "a re-sequence keeps looping the range";
    // Sequence ticks count from 0 and score ticks from 960, so the range from 4800 to 12480
    // becomes 3840 to 11520.
    EXPECT_EQ(again.loopStart, 3840);
    EXPECT_EQ(again.loopEnd, 3 * 3840);

    // An edit drops the cached performance, so the next build hears it.
    Json edited = tavlo::measureRecord(w->session.score()->document, 0, 1);
    // Fret 9 gives key 73. It isn't in the score before this edit, so finding it below shows that
    // the sequence was built from the new bar and not from the cache.
    edited["voices"][0]["beats"][0]["notes"][0]["value"] = 9;
    w->commitSingleMeasure(QStringLiteral("Fret"), 0, 1, edited, w->cursorSelection(), false);
    EXPECT_FALSE(w->transport.performanceCache().valid);
    bool heard = false;
    for (const tavlo::midi::Event& e : w->buildPlaybackSequence(false, false).eventList())
        heard = heard || ((e.message & 0xF0) == 0x90 && ((e.message >> 8) & 0x7F) == 73);
    EXPECT_TRUE(heard);
    w->stopPlayback();
    // The stored range must be gone before the next part, or the new run would be taken for a
    // continuation of it.
    EXPECT_FALSE(w->transport.playedSelection().stored);

    // During a trainer loop a re-sequence goes on from the player's pass.
    tavlo::midi::testing::TransportProbe::loop(w->transport).enabled = true;
    tavlo::midi::testing::TransportProbe::loop(w->transport).speedTrainer = true;
    tavlo::midi::testing::TransportProbe::loop(w->transport).startTick = 960;
    tavlo::midi::testing::TransportProbe::loop(w->transport).endTick = 960 + 3840;
    w->playFromCursor(false);
    ASSERT_TRUE(w->transport.playbackPlayer().isSounding());
    // The pass is set by hand so the test needn't wait for three rounds. A build with false as its
    // first argument goes on from this pass; with true it begins again at 0.
    w->transport.playbackPlayer().loopPass = 3;
    EXPECT_EQ(w->buildPlaybackSequence(false, false).trainerPasses, 3);
    EXPECT_EQ(w->buildPlaybackSequence(true, false).trainerPasses, 0);
}

TEST(Transport, ResequenceRestartsOnOtherOutputsAndStopsOnFailures)
{
    Window w(numberedBars(4, 240));
    w->preferences.playbackDevice = QString();
    w->refreshOutputDevices();
    w->playFromCursor(false);
    ASSERT_TRUE(w->transport.playbackPlayer().isSounding());
    EXPECT_EQ(w->transport.outputs().ids, (std::array<int, 4>{0, -1, -1, -1}));

    // Other ids: the playback restarts on them.
    w->preferences.playbackDevice = QStringLiteral("Keys / Out [0]");
    // The playback runs on id 0 while the preferences now name the keys output. The changed ids
    // are what turns this re-sequence into a restart.
    w->resequencePlayback(false);
    EXPECT_EQ(w->transport.outputs().ids, (std::array<int, 4>{keysPort, -1, -1, -1}));
    EXPECT_TRUE(RecordedOutputs::waitFor(*w.outputs.keys, [](std::uint32_t m) { return (m & 0xF0) == 0xC0; }))
        << "the set-up goes to the new output";
    EXPECT_TRUE(w->transport.playbackPlayer().isSounding());

    // A rendering error stops playback with a warning.
    w->session.score()->tracks[0].channel = 70;
    tavlo::trackRecord(w->session.score()->document, 0)["channel"]["channel"] = 70;
    w->invalidatePlaybackCaches();
    BoxCloser closer;
    w->resequencePlayback(false);
    EXPECT_FALSE(w->transport.playbackPlayer().isSounding());
    EXPECT_FALSE(w->transport.isPlaying());
    EXPECT_EQ(closer.titles, QStringList{"Playback"});
    EXPECT_EQ(closer.texts, QStringList{"Score uses a MIDI channel outside the supported 64-channel GP5 range"});
}

TEST(Transport, MuteThatChangesTheNeededOutputsRestarts)
{
    Json document = numberedBars(4, 240);
    // The second track moves to port 2, whose device is playbackDevices[0], so two outputs are
    // open at the start. Muting that track then leaves port 1 as the only one needed.
    tavlo::trackRecord(document, 1)["port"] = 2;
    Window w(document);
    w->preferences.playbackDevice = QString();
    w->preferences.playbackDevices[0] = QStringLiteral("Keys / Out [0]");
    w->refreshOutputDevices();
    w->playFromCursor(false);
    ASSERT_TRUE(w->transport.playbackPlayer().isSounding());
    EXPECT_EQ(w->transport.outputs().ids, (std::array<int, 4>{0, keysPort, -1, -1}));
    tavlo::test::recordCalls();
    w->trackSwitch(1, "isMute", true);
    EXPECT_TRUE(tavlo::callLog().contains(QStringLiteral("resequencePlayback(false)")));
    EXPECT_EQ(w->transport.outputs().ids, (std::array<int, 4>{0, -1, -1, -1})) << "restarted without port 2";
    EXPECT_TRUE(w->transport.playbackPlayer().isSounding());
    // A mute that keeps the outputs only changes the mask.
    tavlo::test::recordCalls();
    // A solo on the first track leaves port 1 as the needed output, so the ids stay as they are
    // and no re-sequence may be logged.
    w->trackSwitch(0, "isSolo", true);
    EXPECT_FALSE(tavlo::callLog().contains(QStringLiteral("resequencePlayback(false)")));
    EXPECT_TRUE(w->transport.playbackPlayer().isSounding());
}

TEST(Transport, AFailingPollStopsPlaybackAndReportsOnce)
{
    Window w(numberedBars(4, 240));
    w->preferences.playbackDevice = QString();
    w->refreshOutputDevices();
    w->playFromCursor(false);
    ASSERT_TRUE(w->transport.playbackPlayer().isSounding());
    ASSERT_TRUE(w->transport.isPlaying());

    // Every mapping of the playhead fails from now on, also the one the stop makes.
    tavlo::midi::testing::TimelineProbe::setScoreTickOf(w->transport.playbackTimeline(), [](std::int64_t) -> std::int64_t {
        throw std::runtime_error("timeline broken");
    });
    testing::internal::CaptureStderr();
    // Called three times directly: the first poll meets the error and stops playback, the other
    // two must add no second report. The exact text captured from stderr would show a repeat.
    w->pollPlayback();
    w->pollPlayback();
    w->pollPlayback();
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(w->transport.isPlaying());
    EXPECT_FALSE(w->transport.playbackPlayer().isSounding());
    EXPECT_EQ(w->scorePage->playbackPosition().playbackTick, -1) << "no playhead is left behind";
    EXPECT_EQ(w->statusBar()->currentMessage(), QStringLiteral("Playback failed: timeline broken"));
    EXPECT_EQ(printed, "tavloguitar: Playback failed: timeline broken\n") << "reported once";
    EXPECT_EQ(w->actionRegistry.action(QStringLiteral("Transport_Play"))->text(), QStringLiteral("Play"));

    // The window goes on working: the next playback starts and stops.
    w->playFromCursor(false);
    // Sounding again shows that the failure left no state behind that blocks a new start; the
    // status text then changes from the error to "Stopped".
    EXPECT_TRUE(w->transport.playbackPlayer().isSounding());
    w->stopPlayback();
    EXPECT_FALSE(w->transport.playbackPlayer().isSounding());
    EXPECT_EQ(w->statusBar()->currentMessage(), QStringLiteral("Stopped"));
}
