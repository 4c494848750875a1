// The mixer rows of the main window: strips, live messages, undo steps,
// channel groups and instrument labels.

#include "commandtest.h"

#include "panes/mixerwidgets.h"
#include "view/scorepage.h"
#include "model/access.h"
#include "document_paths.h"

#include <QLayout>
#include <QSlider>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

using tavlo::midi::testing::PlayerProbe;

using tavlo::Json;
using tavlo::test::CommandWindow;
using tavlo::test::makeDocument;

namespace {

// The slider of the row's own cell (replaced rows wait for their deletion).
MixerSlider* slider(MainWindow& window, const char* prefix, int track)
{
    // Column 9 holds the pan strip and column 8 the volume strip; a prefix other than "TrackPan_"
    // looks in column 8. A row without a cell widget, or a cell without a slider of that name,
    // gives null, which the tests check before they use the slider.
    QWidget* cell = window.trackMixer->cellWidget(track, std::string_view(prefix) == "TrackPan_" ? 9 : 8);
    return cell ? cell->findChild<MixerSlider*>(QString::fromLatin1(prefix) + QString::number(track)) : nullptr;
}

// Live messages a player holds, in key order.
std::vector<std::uint32_t> held(tavlo::midi::Player& player)
{
    std::vector<std::uint32_t> list;
    for (const auto& [key, live] : PlayerProbe::live(player))
        list.push_back(live.message);
    return list;
}

// The tags come in the same key order as held(), so entry i of both lists belongs to the same
// message.
std::vector<int> tags(tavlo::midi::Player& player)
{
    std::vector<int> list;
    for (const auto& [key, live] : PlayerProbe::live(player))
        list.push_back(live.tag);
    return list;
}

// A player that takes live messages without a thread.
struct RunningFlag {
    // Setting the flag by hand is what lets messages sent by the window collect in the player's
    // live map, where held() and tags() read them. Declare it after the CommandWindow: it keeps a
    // reference to the window's player and has to be destroyed first.
    explicit RunningFlag(tavlo::midi::Player& p) : player(p) { player.running.store(true); }
    ~RunningFlag()
    {
        // The flag drops before the map is emptied, so the player is left stopped and holds no
        // messages from this test.
        player.running.store(false);
        PlayerProbe::clearLive(player);
    }
    tavlo::midi::Player& player;
};

// Reads the session's document, not the slider, so it shows what was committed and not what a drag
// displays.
int channelValue(MainWindow& window, int track, const char* key)
{
    return tavlo::trackRecord(window.session.score()->document, track)["channel"][key].get<int>();
}

TEST(MixerStrips, SliderValuesTipsAndMarginsFromTheDocument)
{
    CommandWindow w;
    struct Case {
        const char* key;
        int value;
        int expected;
        const char* tip;
    };
    // One slider step is 8 document units. Volume 104 gives 104 / 8 = 13, and 100 gives 12.5,
    // rounded up to 13. Pan counts from the centre 64: 68 is half a step and rounds to 1. Results
    // beyond the ends are clamped, so volume 200 (25 steps) stops at 16, volume -20 at 0 and
    // balance 200 (17 steps) at 8.
    const Case cases[] = {
        {"volume", 104, 13, "Volume: 13"}, {"volume", 100, 13, "Volume: 13"}, {"volume", 200, 16, "Volume: 16"},
        {"volume", -20, 0, "Volume: 0"},   {"balance", 64, 0, "Pan: 0"},      {"balance", 68, 1, "Pan: 1"},
        {"balance", 200, 8, "Pan: 8"},
    };
    for (const Case& c : cases) {
        // The strip is built without a parent and belongs to the unique_ptr, so each case frees
        // its own widget and does not touch the strips in the table.
        std::unique_ptr<QWidget> strip(w.window->buildMixerStrip(0, c.key, c.value));
        const bool pan = std::string_view(c.key) == "balance";
        auto* s = strip->findChild<MixerSlider*>(pan ? QStringLiteral("TrackPan_0") : QStringLiteral("TrackVolume_0"));
        ASSERT_NE(s, nullptr) << c.key;
        EXPECT_EQ(s->value(), c.expected) << c.key << c.value;
        EXPECT_EQ(s->toolTip(), QString::fromLatin1(c.tip));
        EXPECT_EQ(s->minimum(), pan ? -8 : 0);
        EXPECT_EQ(s->maximum(), pan ? 8 : 16);
        EXPECT_EQ(s->property("FillBothSides").toBool(), pan);
        EXPECT_EQ(strip->layout()->contentsMargins(), pan ? QMargins(17, 1, 9, 1) : QMargins(1, 1, 1, 1));
    }
}

TEST(MixerLive, DragSendsReleaseCommitsUndoResends)
{
    CommandWindow w;
    Json doc = makeDocument(2, 1);
    Json& track = tavlo::trackRecord(doc, 0);
    // Port 2 with two different channels makes each send visible as two messages that carry a port
    // number other than zero.
    track["port"] = 2;
    track["channel"]["channel"] = 3;
    track["channel"]["effectChannel"] = 4;
    w.install(doc);
    MainWindow& window = *w.window;
    RunningFlag playing(window.transport.playbackPlayer());
    MixerSlider* volume = slider(window, "TrackVolume_", 0);
    ASSERT_NE(volume, nullptr);

    const int steps = window.session.undoStack().count();
    // The slider has to be down before the value changes. That makes the change a drag, which
    // sends live messages but leaves the document and the undo stack alone until the release.
    volume->setSliderDown(true);
    volume->setValue(16);
    // From the low byte up: status B3 or B4 (control change on channel 3 or 4), controller 07
    // (volume), the value, then the port counted from 0, so port 2 gives 01. Slider 16 means 16 *
    // 8 = 128 in the document, but a MIDI data byte ends at 127, hence 7F.
    EXPECT_EQ(held(window.transport.playbackPlayer()), (std::vector<std::uint32_t>{0x017F07B3u, 0x017F07B4u}));
    EXPECT_EQ(tags(window.transport.playbackPlayer()), (std::vector<int>{0, 0}));
    EXPECT_EQ(window.session.undoStack().count(), steps);
    EXPECT_EQ(channelValue(window, 0, "volume"), 104);

    volume->setSliderDown(false);  // emits sliderReleased
    ASSERT_EQ(window.session.undoStack().count(), steps + 1);
    EXPECT_EQ(window.session.undoStack().command(steps)->text(), QStringLiteral("Track volume"));
    EXPECT_EQ(window.session.undoStack().command(steps)->cost, 32912u);
    // The document keeps the full 128; the limit of 127 applies to the live message only.
    EXPECT_EQ(channelValue(window, 0, "volume"), 128);

    // Emptied here so that the messages checked below can only come from the undo.
    PlayerProbe::clearLive(window.transport.playbackPlayer());
    window.session.undoStack().undo();
    EXPECT_EQ(channelValue(window, 0, "volume"), 104);
    EXPECT_EQ(volume->value(), 13);
    EXPECT_EQ(volume->toolTip(), QStringLiteral("Volume: 13"));
    EXPECT_EQ(window.session.undoStack().count(), steps + 1);  // the blocked slider pushed nothing
    // Undo sends the restored value again: 0x68 is 104. These messages carry tag 1, where the
    // drag's carried 0.
    EXPECT_EQ(held(window.transport.playbackPlayer()), (std::vector<std::uint32_t>{0x016807B3u, 0x016807B4u}));
    EXPECT_EQ(tags(window.transport.playbackPlayer()), (std::vector<int>{1, 1}));

    // A running preview with an output for the port gets the list without
    // the port bits; without an output it gets nothing.
    RunningFlag previewing(window.transport.previewPlayer());
    window.preferences.playbackDevices[0] = QStringLiteral("@none");
    window.sendMixerControl(0, "volume", 64, 0);
    EXPECT_TRUE(PlayerProbe::live(window.transport.previewPlayer()).empty());
    // The stub has to be in place before the refresh, so that "Synth" names an existing output by
    // the time the control is sent.
    window.services.outputPortNames = [] { return QStringList{QStringLiteral("Synth")}; };
    window.refreshOutputDevices();
    window.preferences.playbackDevices[0] = QStringLiteral("Synth");
    window.sendMixerControl(0, "volume", 64, 0);
    window.services.outputPortNames = nullptr;
    // 0x40 is the 64 sent above. The top byte is 00 although the track is on port 2, whose
    // playback messages have 01 there.
    EXPECT_EQ(held(window.transport.previewPlayer()), (std::vector<std::uint32_t>{0x004007B3u, 0x004007B4u}));
}

TEST(MixerLive, KeyboardCommitsAtOnceAndNothingHappensDuringALoadOrSave)
{
    CommandWindow w;
    w.install(makeDocument(1, 1));
    MainWindow& window = *w.window;
    RunningFlag playing(window.transport.playbackPlayer());
    MixerSlider* pan = slider(window, "TrackPan_", 0);
    ASSERT_NE(pan, nullptr);
    const int steps = window.session.undoStack().count();
    pan->setFocus();
    // A key press moves the slider without a drag, so there is no release to wait for and the step
    // is committed at once. One step right of the centre is 64 + 8 = 72.
    QTest::keyClick(pan, Qt::Key_Right);
    ASSERT_EQ(window.session.undoStack().count(), steps + 1);
    EXPECT_EQ(window.session.undoStack().command(steps)->text(), QStringLiteral("Track pan"));
    EXPECT_EQ(channelValue(window, 0, "balance"), 72);

    for (const bool saving : {false, true}) {
        PlayerProbe::clearLive(window.transport.playbackPlayer());
        // The session is busy for the whole drag, release included, and free again before the
        // checks. A change that was merely postponed would therefore show up in them.
        saving ? window.session.setSaving(true) : window.session.setLoading(true);
        pan->setSliderDown(true);
        pan->setValue(-8);
        pan->setSliderDown(false);
        saving ? window.session.setSaving(false) : window.session.setLoading(false);
        EXPECT_TRUE(PlayerProbe::live(window.transport.playbackPlayer()).empty());
        EXPECT_EQ(window.session.undoStack().count(), steps + 1);
        EXPECT_EQ(channelValue(window, 0, "balance"), 72);
        EXPECT_EQ(pan->value(), -8);  // only the slider moved
        // Puts the slider back to 1, the value that matches the stored 72. Without this the second
        // pass would set -8 on a slider already at -8, no change would be signalled and the pass
        // would prove nothing. Signals are blocked because the session is no longer busy and the
        // reset would otherwise be committed.
        pan->blockSignals(true);
        pan->setValue(1);
        pan->blockSignals(false);
    }
}

// One track layout with the results expected for track 0. The group holds MIDI channels, while the
// last list holds track indexes.
struct GroupCase {
    const char* what;
    std::vector<std::tuple<int, int, int>> tracks;  // port, channel, effect channel
    std::set<int> group;
    std::vector<std::uint32_t> statuses;  // of the live messages of track 0
    std::vector<int> changed;             // tracks one pan step of track 0 stores
};

TEST(MixerGroups, ChannelsJoinTransitivelyOnOnePort)
{
    // In "chain" track 0 reaches track 2 only through track 1, and track 3 stays out because it
    // shares channel 1 on another port. Channel 19 counts as 19 - 16 = 3 and 20 as 4. Numbers such
    // as 70 or -1 give no channel at all: nothing is sent, and a shared 70 does not join two
    // tracks, yet track 0 itself still stores the change.
    const GroupCase cases[] = {
        {"chain", {{1, 0, 1}, {1, 1, 2}, {1, 2, 3}, {2, 1, 1}}, {0, 1, 2, 3}, {0xB0, 0xB1, 0xB2, 0xB3}, {0, 1, 2}},
        {"high numbers", {{2, 3, 19}, {2, 19, 19}}, {3}, {0xB3}, {0, 1}},
        {"sixteen up", {{1, 20, 20}}, {4}, {0xB4}, {0}},
        {"outside", {{1, 70, 70}, {1, 6, 70}}, {}, {}, {0}},
        {"negative", {{1, -1, -1}, {1, 0, 0}}, {}, {}, {0}},
    };
    for (const GroupCase& c : cases) {
        CommandWindow w;
        Json doc = makeDocument(int(c.tracks.size()), 1);
        w.install(doc);
        MainWindow& window = *w.window;
        // Written past the reader, which refuses some of these numbers.
        for (size_t i = 0; i < c.tracks.size(); ++i) {
            Json& track = tavlo::trackRecord(window.session.score()->document, i);
            track["port"] = std::get<0>(c.tracks[i]);
            track["channel"]["channel"] = std::get<1>(c.tracks[i]);
            track["channel"]["effectChannel"] = std::get<2>(c.tracks[i]);
        }
        EXPECT_EQ(window.trackChannels(0), c.group) << c.what;
        RunningFlag playing(window.transport.playbackPlayer());
        // 200 is above the data byte range, so every message must carry 127. Controller 10 is pan.
        window.sendMixerControl(0, "balance", 200, 0);
        std::vector<std::uint32_t> statuses;
        for (std::uint32_t m : held(window.transport.playbackPlayer())) {
            statuses.push_back(m & 0xFF);
            EXPECT_EQ(m >> 8 & 0xFF, 10u) << c.what;
            EXPECT_EQ(m >> 16 & 0xFF, 127u) << c.what;
        }
        EXPECT_EQ(statuses, c.statuses) << c.what;

        const Json before = tavlo::test::songTracks(window.session.score()->document);
        const int steps = window.session.undoStack().count();
        // The value is in document units, so 0 is stored as 0, the far left, and marks the tracks
        // that were changed.
        window.mixerControl(0, "balance", 0);
        // However many tracks the group changes, they share one undo step, and a single undo has
        // to restore them all.
        ASSERT_EQ(window.session.undoStack().count(), steps + 1) << c.what;
        std::vector<int> changed;
        for (size_t i = 0; i < c.tracks.size(); ++i)
            if (channelValue(window, int(i), "balance") == 0)
                changed.push_back(int(i));
        EXPECT_EQ(changed, c.changed) << c.what;
        window.session.undoStack().undo();
        EXPECT_EQ(tavlo::test::songTracks(window.session.score()->document), before) << c.what;
        // The same value again pushes nothing.
        window.session.undoStack().redo();
        window.mixerControl(0, "balance", 0);
        EXPECT_EQ(window.session.undoStack().count(), steps + 1) << c.what;
    }
}

TEST(MixerInstruments, LabelsFollowPatchSetsAndKits)
{
    CommandWindow w;
    Json doc = makeDocument(2, 1);
    tavlo::trackRecord(doc, 1)["isPercussionTrack"] = true;
    // There are four patch set slots and 7 lies beyond them. The cases below expect this track to
    // use the last one, index 3.
    tavlo::trackRecord(doc, 1)["port"] = 7;
    w.install(doc);
    MainWindow& window = *w.window;
    ASSERT_NE(window.patchCatalogue, nullptr);
    tavlo::PatchEntry custom{QStringLiteral("Custom"), {}};
    for (int p = 0; p < 128; ++p)
        custom.programNames << QStringLiteral("Custom %1").arg(p);
    window.patchCatalogue->entries.push_back(custom);
    // Taken after the push_back, since growing the list may move its entries and leave an earlier
    // reference dangling.
    const QStringList& gm = window.patchCatalogue->entries.front().programNames;
    // Both tracks are copies, so changing the guitar's instrument at the end does not touch the
    // score.
    tavlo::Track drums = window.session.score()->tracks[1];
    tavlo::Track guitar = window.session.score()->tracks[0];

    struct Case {
        const char* what;
        bool percussion;
        QString patchSet;  // of port 4 (drums) or port 1 (guitar)
        int program;
        QString expected;
    };
    // Kit names belong to General MIDI: with "Custom" selected, a drum track shows that set's own
    // program name. A set missing from the catalogue falls back to the General MIDI names, and a
    // program past the end of the names is "Unassigned".
    const Case cases[] = {
        {"kit", true, "General MIDI", 25, "TR-808 Drum Kit"},
        {"other kit", true, "General MIDI", 3, "Drum kit (program 3)"},
        {"custom drums", true, "Custom", 25, "Custom 25"},
        {"program", false, "General MIDI", 25, gm.value(25)},
        {"too high", false, "General MIDI", 200, "Unassigned"},
        {"unknown set", false, "Nobody", 30, gm.value(30)},
    };
    for (const Case& c : cases) {
        // All four slots are reset in every pass, because the previous case has left its own set
        // in one of them.
        window.preferences.playbackPatches = {QStringLiteral("General MIDI"), QStringLiteral("General MIDI"),
                                              QStringLiteral("General MIDI"), QStringLiteral("General MIDI")};
        window.preferences.playbackPatches[c.percussion ? 3 : 0] = c.patchSet;
        const QString label = c.percussion ? window.instrumentLabel(drums, 1, c.program)
                                           : window.instrumentLabel(guitar, 0, c.program);
        EXPECT_EQ(label, c.expected) << c.what;
    }
    guitar.instrument = -1;
    EXPECT_EQ(window.instrumentLabel(guitar, 0, -1), QStringLiteral("Unassigned"));
}

TEST(MixerInstruments, PlaybackRefreshMarksMixTableProgramsOnlyWhenTheWindowIsLeft)
{
    CommandWindow w;
    w.install(makeDocument(2, 4));
    MainWindow& window = *w.window;
    // The mix automation of the view: track 0 plays 25, changes to 30 at
    // tick 5000 and back to 25 at 9000.
    auto& curves = window.scorePage->testProbes().mixTimeline().tracks;
    curves.assign(2, {});
    curves[0][0].initial = 25;
    curves[0][0].changes[5000].value = 30;
    curves[0][0].changes[9000].value = 25;
    curves[0][0].finalize();
    curves[1][0].initial = 25;
    curves[1][0].finalize();
    // The tracks' own program equals the start of their curves. The mark therefore appears only
    // while the automation plays something else: 30 from tick 5000, and no longer at 9500.
    window.session.score()->tracks[0].instrument = 25;
    window.session.score()->tracks[1].instrument = 25;
    const QString name25 = window.instrumentLabel(window.session.score()->tracks[0], 0, 25);
    const QString name30 = window.instrumentLabel(window.session.score()->tracks[0], 0, 30);
    // The pointer is used across all the refreshes below, so a refresh has to change this item in
    // place and not replace it.
    QTableWidgetItem* cell = window.trackMixer->item(0, 7);
    ASSERT_NE(cell, nullptr);

    window.mixerPanel.forgetInstruments();
    window.refreshMixerInstruments(1000);
    EXPECT_EQ(cell->text(), name25);
    // Reset after the first refresh, so that only labels built from here on are counted.
    window.services.instrumentLabelCount = 0;
    // These ticks all lie before the change at 5000, 4999 being the last of them, so the label is
    // still valid and none may be built.
    for (long tick : {1200L, 3000L, 4999L})
        window.refreshMixerInstruments(tick);
    EXPECT_EQ(window.services.instrumentLabelCount, 0);
    window.refreshMixerInstruments(5000);
    EXPECT_EQ(cell->text(), name30 + QStringLiteral(" *"));
    EXPECT_EQ(cell->toolTip(), cell->text());
    EXPECT_EQ(cell->data(Qt::UserRole + 30).toInt(), 30);
    EXPECT_EQ(window.services.instrumentLabelCount, 1);  // the other row kept its label
    window.refreshMixerInstruments(9500);
    EXPECT_EQ(cell->text(), name25);
    EXPECT_EQ(window.trackMixer->item(1, 7)->text(), name25);
}

}  // namespace
