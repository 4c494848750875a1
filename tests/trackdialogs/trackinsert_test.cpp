// "Track_Insert", "Track_Properties" and "Track_Instrument" with the real
// dialogs, answered by object name.

#include "commandtest.h"
#include "outputtest.h"

#include "dialogs/trackdialogs.h"
#include "view/scorepage.h"
#include "model/access.h"
#include "document_paths.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOption>
#include <QSpinBox>
#include <QTreeWidget>

#include <gtest/gtest.h>

using tavlo::Json;
using tavlo::test::BoxCloser;
using tavlo::test::CommandWindow;
using tavlo::test::makeDocument;

namespace {

// Names in document order, so an index in the list is also the track index.
QStringList trackNames(MainWindow& window)
{
    QStringList names;
    for (const Json& track : tavlo::test::songTracks(window.session.score()->document))
        names << QString::fromStdString(track["name"].get<std::string>());
    return names;
}

// The defaults are an instrument track placed last. TrackInsert relies on them when a case names
// no button.
TEST(AddTrackDialog, LayoutAndDefaults)
{
    tavlo::test::application();
    tavlo::AddTrackDialog dialog(nullptr);
    EXPECT_EQ(dialog.objectName(), QStringLiteral("AddTrackDialog"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Add a Track"));
    EXPECT_EQ(dialog.size(), QSize(270, 175));
    EXPECT_TRUE(dialog.findChild<QRadioButton*>(QStringLiteral("AddTrackInstrument"))->isChecked());
    EXPECT_TRUE(dialog.findChild<QRadioButton*>(QStringLiteral("AddTrackLast"))->isChecked());
    EXPECT_EQ(dialog.typeGroup->checkedId(), 0);
    EXPECT_EQ(dialog.positionGroup->checkedId(), 1);
    for (const char* name : {"AddTrackFirst", "AddTrackBefore", "AddTrackAfter", "AddTrackPercussion"})
        EXPECT_NE(dialog.findChild<QRadioButton*>(QLatin1String(name)), nullptr) << name;

    // Every button lies inside its box's frame, below the title, and the
    // buttons of a box do not overlap each other.
    dialog.show();
    // Lets the pending layout and show events run; before that the children need not have their
    // final geometry.
    QCoreApplication::processEvents();
    for (QGroupBox* box : dialog.findChildren<QGroupBox*>()) {
        SCOPED_TRACE(box->title().toStdString());
        // Asks the style for the frame and title rectangles, since they differ between styles. The
        // option needs the title text, or the label rectangle would not be that of the real title.
        QStyleOptionGroupBox option;
        option.initFrom(box);
        option.text = box->title();
        option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
        const QRect frame = box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxFrame, box);
        const QRect label = box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
        const QList<QRadioButton*> buttons = box->findChildren<QRadioButton*>();
        // Without this a box with no radio buttons would pass, as the loop below would have
        // nothing to check.
        ASSERT_FALSE(buttons.isEmpty());
        for (QRadioButton* button : buttons) {
            SCOPED_TRACE(button->text().toStdString());
            // QRect::bottom() is the last row inside the rectangle, so a button must start at
            // least one row below both the title and the frame's top edge.
            EXPECT_GT(button->y(), std::max(frame.top(), label.bottom()));
            EXPECT_LT(button->geometry().bottom(), frame.bottom());
            for (QRadioButton* other : buttons)
                if (other != button)
                    EXPECT_FALSE(button->geometry().intersects(other->geometry())) << other->text().toStdString();
        }
        EXPECT_LE(box->geometry().bottom(), dialog.height());
    }
}

// One way through the first dialog and the track it should produce. "index" is where the new track
// lands among the four existing ones, and "dialog" names the second dialog expected.
struct InsertCase {
    const char* button;  // extra radio button to check, or null
    bool drums;
    int index;
    const char* name;
    const char* dialog;
};

// The command opens two dialogs in turn, and the closer answers them by object name. Before gives
// index 0 and after gives 1, so the place is relative to the first track; the default puts the
// track at 4, behind the others. The name uses the new number of tracks, "Track 5", wherever the
// track goes, except for "Drums".
TEST(TrackInsert, KindAndPlaceThenTheNewTrackDialogThenOneStep)
{
    const InsertCase cases[] = {
        {nullptr, false, 4, "Track 5", "AddInstrumentPropertiesDialog"},
        {"AddTrackPercussion", true, 4, "Drums", "AddPercussionPropertiesDialog"},
        {"AddTrackBefore", false, 0, "Track 5", "AddInstrumentPropertiesDialog"},
        {"AddTrackAfter", false, 1, "Track 5", "AddInstrumentPropertiesDialog"},
        {"AddTrackFirst", false, 0, "Track 5", "AddInstrumentPropertiesDialog"},
    };
    for (const InsertCase& c : cases) {
        CommandWindow w;
        Json doc = makeDocument(4, 2);
        // Each track gets its own number as effect channel, so none of them reserves a second
        // channel. That leaves 4 and 5 as the first free pair, which the new track must get below.
        for (int t = 0; t < 4; ++t)
            tavlo::trackRecord(doc, t)["channel"]["effectChannel"] = t;
        w.install(doc);
        MainWindow& window = *w.window;
        // Counted after the document is installed. The insertion must add exactly one command,
        // which then has index "steps".
        const int steps = window.session.undoStack().count();
        std::vector<int> offered;
        BoxCloser closer;
        closer.answers[QStringLiteral("AddTrackDialog")] = [&](QWidget* dialog) {
            if (c.button)
                dialog->findChild<QRadioButton*>(QLatin1String(c.button))->setChecked(true);
            static_cast<QDialog*>(dialog)->accept();
        };
        closer.answers[QLatin1String(c.dialog)] = [&](QWidget* dialog) {
            // The percussion dialog has no such combo, so findChild gives null and "offered" stays
            // empty.
            if (auto* strings = dialog->findChild<QComboBox*>(QStringLiteral("TrackStrings")))
                for (int i = 0; i < strings->count(); ++i)
                    offered.push_back(strings->itemData(i).toInt());
            static_cast<QDialog*>(dialog)->accept();
        };
        w.trigger("Track_Insert");
        // "closed" keeps the order, which proves that kind and place are asked for before the
        // properties.
        EXPECT_EQ(closer.closed, (QStringList{QStringLiteral("AddTrackDialog"), QLatin1String(c.dialog)})) << c.name;
        ASSERT_EQ(window.session.undoStack().count(), steps + 1) << c.button;
        EXPECT_EQ(window.session.undoStack().command(steps)->text(), QStringLiteral("Add track"));
        ASSERT_EQ(window.session.score()->tracks.size(), 5u);
        const Json& added = tavlo::trackRecord(window.session.score()->document, c.index);
        EXPECT_EQ(trackNames(window).value(c.index), QLatin1String(c.name)) << c.button;
        EXPECT_EQ(added.value("isPercussionTrack", false), c.drums);
        // The new track must have as many bars as the rest of the song, two here.
        EXPECT_EQ(added["measures"].size(), 2u);
        if (c.drums) {
            // Channel 9, counted from 0, is the General MIDI percussion channel.
            EXPECT_EQ(added["channel"]["channel"], 9);
        } else {
            EXPECT_EQ(offered, (std::vector<int>{4, 5, 6, 7}));
            EXPECT_EQ(added["channel"]["channel"], 4);  // channels 0..3 are taken on port 1
            EXPECT_EQ(added["channel"]["effectChannel"], 5);
            EXPECT_EQ(added["channel"]["instrument"], 30);
        }
    }
}

// Whether the recorded synthesizer receives a note-on of `key`.
bool soundedKey(tavlo::test::RecordedOutputs& outputs, int key)
{
    // A short MIDI message has its status in the low byte, then the key, then the velocity:
    // 0x504090 is a note-on for key 64 with velocity 80. The mask drops the channel. Velocity 0 is
    // excluded because such a note-on means note-off.
    return tavlo::test::RecordedOutputs::waitFor(*outputs.synth, [key](std::uint32_t m) {
        return (m & 0xF0) == 0x90 && int((m >> 8) & 0x7F) == key && (m >> 16) > 0;
    });
}

// The Listen buttons of the new track's dialog sound its strings with the
// instrument the track will get and the 12-string box as it stands.
TEST(TrackInsert, TheNewTrackDialogAuditionsItsStrings)
{
    // Declared before the window and therefore destroyed after it, so the recorder outlives the
    // window that plays into it.
    tavlo::test::RecordedOutputs outputs;
    CommandWindow w{QByteArray(), tavlo::test::RecordedOutputs::services()};
    w.install(makeDocument(1, 1));
    MainWindow& window = *w.window;
    window.preferences.playbackDevice = QString();
    window.refreshOutputDevices();
    const auto sounded = [&](int key) { return soundedKey(outputs, key); };
    // A program change has status 0xC0 and the program in the next byte, so 0x1EC0 selects program
    // 30.
    const auto programmed = [&](int program) {
        return tavlo::test::RecordedOutputs::waitFor(*outputs.synth, [program](std::uint32_t m) {
            return (m & 0xF0) == 0xC0 && int((m >> 8) & 0x7F) == program;
        });
    };
    BoxCloser closer;
    closer.answers[QStringLiteral("AddTrackDialog")] = [](QWidget* d) { static_cast<QDialog*>(d)->accept(); };
    // These checks run while the dialog is still open, before the track is in the document. The
    // sound must therefore come from the dialog's present settings.
    closer.answers[QStringLiteral("AddInstrumentPropertiesDialog")] = [&](QWidget* dialog) {
        dialog->findChild<QCheckBox*>(QStringLiteral("TrackOption_is12StringedGuitarTrack"))->setChecked(true);
        // String 1 is E4 (64), and the 12-string box adds the octave above it, 64 + 12 = 76.
        dialog->findChild<QAbstractButton*>(QStringLiteral("TrackStringPreview_1"))->click();
        EXPECT_TRUE(programmed(30)) << "the guitar of a new six-string track";
        EXPECT_TRUE(sounded(64));
        EXPECT_TRUE(sounded(76)) << "with its octave string";
        window.transport.previewPlayer().stop();
        // Drops the messages of the first audition, so the checks below can be met only by what
        // the second one plays.
        outputs.synth->clear();
        dialog->findChild<QCheckBox*>(QStringLiteral("TrackOption_is12StringedGuitarTrack"))->setChecked(false);
        auto* strings = dialog->findChild<QComboBox*>(QStringLiteral("TrackStrings"));
        // Going to four strings loads the bass tuning 43, 38, 33, 28 and changes the instrument to
        // 34; the preview must use both at once.
        strings->setCurrentIndex(strings->findData(4));
        dialog->findChild<QPushButton*>(QStringLiteral("TrackTuningPreview"))->click();
        EXPECT_TRUE(programmed(34)) << "a four-string track becomes a bass";
        for (int key : {43, 38, 33, 28})
            EXPECT_TRUE(sounded(key)) << key;
        static_cast<QDialog*>(dialog)->accept();
    };
    w.trigger("Track_Insert");
    EXPECT_EQ(closer.closed, (QStringList{QStringLiteral("AddTrackDialog"), QStringLiteral("AddInstrumentPropertiesDialog")}));
    EXPECT_FALSE(window.transport.previewPlayer().isSounding()) << "the audition ends with the dialog";
    // Index 1 is the track added behind the only existing one. It must be stored with the same
    // instrument that was heard.
    EXPECT_EQ(tavlo::trackRecord(window.session.score()->document, 1)["channel"]["instrument"], 34);
}

// An existing track's string is heard with its octave as soon as the
// 12-string box is ticked, before the dialog is accepted.
TEST(TrackPropertiesCommand, StringAuditionFollowsTheTwelveStringBox)
{
    tavlo::test::RecordedOutputs outputs;
    CommandWindow w{QByteArray(), tavlo::test::RecordedOutputs::services()};
    w.install(makeDocument(1, 1));
    MainWindow& window = *w.window;
    window.preferences.playbackDevice = QString();
    window.refreshOutputDevices();
    BoxCloser closer;
    closer.answers[QStringLiteral("AddInstrumentPropertiesDialog")] = [&](QWidget* dialog) {
        dialog->findChild<QCheckBox*>(QStringLiteral("TrackOption_is12StringedGuitarTrack"))->setChecked(true);
        // String 2 is 59, so its octave string is 59 + 12 = 71.
        dialog->findChild<QAbstractButton*>(QStringLiteral("TrackStringPreview_2"))->click();
        EXPECT_TRUE(soundedKey(outputs, 71)) << "B3 with B4 above it";
        // Rejecting is enough: the sound was checked while the dialog was open and nothing needs
        // to be stored.
        static_cast<QDialog*>(dialog)->reject();
    };
    w.trigger("Track_Properties");
    EXPECT_EQ(closer.closed, QStringList{QStringLiteral("AddInstrumentPropertiesDialog")});
}

// Tries a cancel at each of the two stages. Neither may leave an undo step or a half-made track
// behind.
TEST(TrackInsert, CancellingEitherDialogChangesNothing)
{
    for (const char* cancelled : {"AddTrackDialog", "AddInstrumentPropertiesDialog"}) {
        CommandWindow w;
        w.install(makeDocument(2, 1));
        MainWindow& window = *w.window;
        // A full copy, not a reference; otherwise the comparison at the end would compare the
        // document with itself.
        const Json before = window.session.score()->document;
        const int steps = window.session.undoStack().count();
        BoxCloser closer;
        // The second dialog appears only after the first is accepted, so that case needs this
        // extra answer. When the first dialog is the one cancelled, it must get no accept.
        if (std::string_view(cancelled) != "AddTrackDialog")
            closer.answers[QStringLiteral("AddTrackDialog")] = [](QWidget* d) { static_cast<QDialog*>(d)->accept(); };
        closer.answers[QLatin1String(cancelled)] = nullptr;  // rejected
        w.trigger("Track_Insert");
        EXPECT_TRUE(closer.closed.contains(QLatin1String(cancelled))) << cancelled;
        EXPECT_EQ(window.session.undoStack().count(), steps) << cancelled;
        EXPECT_EQ(window.session.score()->document, before) << cancelled;
    }
}

// A 7-string track: string 7 tuned to B1 (35) with a note on it in bar 0.
Json sevenStringDocument()
{
    Json doc = makeDocument(1, 1);
    Json& track = tavlo::trackRecord(doc, 0);
    // Copied by value: push_back may move the array's elements, and a reference to the first
    // string would then dangle. The copy also keeps the other keys of a string record.
    Json low = track["strings"][0];
    low["number"] = 7;
    low["value"] = 35;
    track["strings"].push_back(low);
    Json& beats = tavlo::test::beatsOf(doc, 0, 0);
    // The beat is given status 1 along with its note. RemovingAStringWithNotesAsksAndDeletes
    // expects 2 once that note is gone.
    beats[1]["status"]["value"] = 1;
    beats[1]["notes"].push_back(tavlo::test::makeNote(7, 2));
    return doc;
}

// Going from seven strings to six would leave a note on a string that no longer exists. The
// command asks first, then removes the string and its notes in a single undo step.
TEST(TrackPropertiesCommand, RemovingAStringWithNotesAsksAndDeletes)
{
    CommandWindow w;
    w.install(sevenStringDocument());
    MainWindow& window = *w.window;
    const int steps = window.session.undoStack().count();
    BoxCloser closer;
    closer.answers[QStringLiteral("AddInstrumentPropertiesDialog")] = [](QWidget* dialog) {
        auto* strings = dialog->findChild<QComboBox*>(QStringLiteral("TrackStrings"));
        // Blocks the combo's change signal, which would otherwise load the default pitches for six
        // strings. The pitches stay as they were, so only the question about removed strings
        // appears.
        const QSignalBlocker blocker(strings);  // keep the pitches, drop string 7
        strings->setCurrentIndex(strings->findData(6));
        static_cast<QDialog*>(dialog)->accept();
    };
    closer.clickButton = QStringLiteral("Delete Notes");
    w.trigger("Track_Properties");
    EXPECT_EQ(closer.titles, QStringList{QStringLiteral("Strings Removed")});
    ASSERT_EQ(window.session.undoStack().count(), steps + 1);
    EXPECT_EQ(window.session.undoStack().command(steps)->text(), QStringLiteral("Track properties"));
    Json& track = tavlo::trackRecord(window.session.score()->document, 0);
    EXPECT_EQ(track["strings"].size(), 6u);
    const Json& beat = track["measures"][0]["voices"][0]["beats"][1];
    EXPECT_TRUE(beat["notes"].empty());
    // The emptied beat stays in its voice, with its status changed from 1 to 2.
    EXPECT_EQ(beat["status"]["value"], 2);
}

// String 1 drops from 64 to 62, so fret 3 would sound 65 instead of 67. Answering yes moves the
// note so that it still sounds 67.
TEST(TrackPropertiesCommand, ATuningChangeCanKeepEverySoundingPitch)
{
    CommandWindow w;
    w.install(makeDocument(1, 1));  // string 1, fret 3: G4 (67)
    MainWindow& window = *w.window;
    BoxCloser closer;
    closer.answers[QStringLiteral("AddInstrumentPropertiesDialog")] = [](QWidget* dialog) {
        dialog->findChild<QSpinBox*>(QStringLiteral("TrackString_1"))->setValue(62);
        static_cast<QDialog*>(dialog)->accept();
    };
    closer.onBox = [](QMessageBox* box) { EXPECT_EQ(box->objectName(), QStringLiteral("TuningChangedDialog")); };
    closer.answerYes = true;
    w.trigger("Track_Properties");
    EXPECT_EQ(closer.titles, QStringList{QStringLiteral("Tuning Changed")});
    const Json& track = tavlo::trackRecord(window.session.score()->document, 0);
    EXPECT_EQ(track["strings"][0]["value"], 62);
    const Json& note = track["measures"][0]["voices"][0]["beats"][0]["notes"][0];
    // Adds the pitch of the note's own string to its fret, so any placement that sounds 67 passes,
    // such as 62 + 5 on string 1 or 59 + 8 on string 2. String numbers start at 1, hence the - 1.
    EXPECT_EQ(track["strings"][note["string"].get<int>() - 1]["value"].get<int>() + note["value"].get<int>(), 67);
}

// The dialog is opened and answered once, yet both tracks must end up with the new program,
// because they share a channel group.
TEST(TrackPropertiesCommand, InstrumentDialogSetsTheProgramOfTheWholeChannelGroup)
{
    CommandWindow w;
    Json doc = makeDocument(2, 1);
    // Track 1 plays on channel 1 with its effects on channel 0, which ties it to the first track's
    // channels.
    tavlo::trackRecord(doc, 1)["channel"]["channel"] = 1;
    tavlo::trackRecord(doc, 1)["channel"]["effectChannel"] = 0;
    w.install(doc);
    MainWindow& window = *w.window;
    BoxCloser closer;
    closer.answers[QStringLiteral("InstrumentDialog")] = [](QWidget* widget) {
        auto* tree = widget->findChild<QTreeWidget*>(QStringLiteral("InstrumentTree"));
        // The first program of family 5: 5 * 8 + 0 = 40.
        tree->setCurrentItem(tree->topLevelItem(5)->child(0));  // 40
        static_cast<QDialog*>(widget)->accept();
    };
    w.trigger("Track_Instrument");
    ASSERT_EQ(closer.closed, QStringList{QStringLiteral("InstrumentDialog")});
    for (int t = 0; t < 2; ++t)
        EXPECT_EQ(tavlo::trackRecord(window.session.score()->document, t)["channel"]["instrument"], 40) << t;
}

}  // namespace
