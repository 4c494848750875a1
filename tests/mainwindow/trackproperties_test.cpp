// The track properties command: the questions that protect the notes, the
// "Go Back" loop, the single undo step and the shared channel settings.

#include "commandtest.h"

#include "dialogs/trackdialogs.h"
#include "shell/assets.h"
#include "shell/icons.h"
#include "view/infopanel.h"
#include "view/scorepage.h"
#include "model/access.h"
#include "document_paths.h"

#include <QAbstractButton>
#include <QMessageBox>

using tavlo::AddTrackPropertiesDialog;
using tavlo::InstrumentDialog;
using tavlo::Json;
using tavlo::test::BoxCloser;
using tavlo::test::CommandWindow;
using tavlo::test::beatsOf;
using tavlo::test::makeDocument;
using tavlo::test::makeNote;

namespace {

// A 7-string track: string 7 tuned to B1 (35) and a note on it in bar 0.
Json sevenStringDocument()
{
    // Starts from the usual six strings. The seventh is appended, so it is the last entry and the
    // one withoutLastString() takes away.
    Json doc = makeDocument(1, 2);
    Json& track = tavlo::trackRecord(doc, 0);
    Json low = tavlo::gp::defaultObject("GuitarString");
    low["number"] = 7;
    low["value"] = 35;
    track["strings"].push_back(low);
    Json& beats = beatsOf(doc, 0, 0);
    // Gives the beat a status other than 2, the value the first test expects once the beat has
    // become a rest.
    beats[1]["status"]["value"] = 1;
    // String 7, fret 2 sounds 35 + 2 = 37, below the lowest open string that remains, so this note
    // cannot be moved.
    beats[1]["notes"].push_back(makeNote(7, 2));
    return doc;
}

// Works on its own copy, so callers assign the result back. The track must have at least one
// string, because the index is size() - 1.
Json withoutLastString(Json track)
{
    track["strings"].erase(track["strings"].size() - 1);
    return track;
}

// The dialog double answers with the edits of `edit` (Accepted) the first
// `accepts` times and then cancels; every run is counted with its dialog.
struct DialogScript {
    std::function<void(Json&)> edit;
    // Runs beyond this number are cancelled. With 1, a "Go Back" leads to a second run that ends
    // the loop, which would otherwise go on for ever.
    int accepts = 1;
    int runs = 0;
    // Kept to compare addresses, to tell whether a second run used the same dialog object. They
    // are not to be followed after the command has returned.
    std::vector<const QDialog*> dialogs;
    // The track as the dialog held it at the start of each run, before the edits of that run.
    std::vector<Json> seen;

    DialogScript()
    {
        // The hook is static and captures this, so one script is active at a time: a newer one
        // replaces it, and the object must stay where it is while the hook is set.
        AddTrackPropertiesDialog::execHook = [this](AddTrackPropertiesDialog& dialog) {
            ++runs;
            dialogs.push_back(&dialog);
            // Copied before edit runs, so the second entry shows what the first run left in the
            // dialog.
            seen.push_back(dialog.edited);
            if (runs > accepts)
                return int(QDialog::Rejected);
            if (edit)
                edit(dialog.edited);
            return int(QDialog::Accepted);
        };
    }
    // Clears the hook so that no later dialog calls into a destroyed script. This also applies
    // when a newer script had taken over the hook from an older one.
    ~DialogScript() { AddTrackPropertiesDialog::execHook = nullptr; }
};

// Looks the track up in the session's present score, so call it after the command whose result is
// to be read.
const Json& track0(const MainWindow& window)
{
    return tavlo::trackRecord(window.session.score()->document, 0);
}

// A box's button texts in name order (the box lays them out by role).
QString sortedButtons(const QString& joined)
{
    QStringList names = joined.split(QLatin1Char('|'));
    names.sort();
    return names.join(QLatin1Char('|'));
}

QString lastUndoText(const MainWindow& window)
{
    // index() is the number of commands in force, so the latest is at index - 1. With nothing to
    // undo the result is an empty string.
    const int index = window.session.undoStack().index();
    return index > 0 ? window.session.undoStack().command(index - 1)->text() : QString();
}

}  // namespace

// Removes string 7 while a note is on it and answers "Delete Notes".
TEST(TrackProperties, DeletingNotesOfARemovedStringTurnsTheirBeatsIntoRests)
{
    CommandWindow w;
    w.install(sevenStringDocument());
    MainWindow& window = *w.window;
    DialogScript script;
    // The argument is copied before the assignment, so handing the track its own shortened copy is
    // fine.
    script.edit = [](Json& track) { track = withoutLastString(track); };
    BoxCloser closer;
    closer.clickButton = QStringLiteral("Delete Notes");
    window.trackProperties(false);
    ASSERT_EQ(closer.titles, QStringList{QStringLiteral("Strings Removed")});
    EXPECT_EQ(closer.texts.value(0), QStringLiteral("A string you are removing contains notes. Choose how to proceed."));
    // Beat 1 loses its one note and becomes a rest. Beat 0 has its note on a string that stays, so
    // it must come through unchanged.
    const Json& beats = track0(window)["measures"][0]["voices"][0]["beats"];
    EXPECT_TRUE(beats[1]["notes"].empty());
    EXPECT_EQ(beats[1]["status"]["value"], 2);
    EXPECT_EQ(beats[0]["notes"].size(), 1u);
    EXPECT_EQ(track0(window)["strings"].size(), 6u);
    // The deleted notes and the new strings form one step, so a single undo brings both back.
    EXPECT_EQ(window.session.undoStack().index(), 1);
    EXPECT_EQ(lastUndoText(window), QStringLiteral("Track properties"));
}

TEST(TrackProperties, FailedMoveOffersDeletingOrGoingBackToTheSameDialog)
{
    // Fret 2 on B1 (37) has no place on the six strings above (lowest E2 = 40).
    struct Case {
        const char* secondButton;
        int runs;
        bool committed;
    };
    // Going back opens the dialog a second time, which the script cancels: two runs and no commit.
    // Deleting finishes in the first run.
    const Case cases[] = {{"Delete Unplayable Notes", 1, true}, {"Go Back", 2, false}};
    for (const Case& c : cases) {
        CommandWindow w;
        w.install(sevenStringDocument());
        MainWindow& window = *w.window;
        DialogScript script;
        script.edit = [](Json& track) { track = withoutLastString(track); };
        BoxCloser closer;
        closer.onBox = [&](QMessageBox* box) {
            // Chooses the answer by the text of the box: the first question always gets the move,
            // and the box after the failed move gets the button under test.
            closer.clickButton = box->text().startsWith(QLatin1String("A string"))
                                     ? QStringLiteral("Move notes to other strings if possible")
                                     : QLatin1String(c.secondButton);
        };
        window.trackProperties(false);
        EXPECT_EQ(closer.texts.value(1), QStringLiteral("Some notes cannot be moved to the remaining strings."))
            << c.secondButton;
        EXPECT_EQ(sortedButtons(closer.buttons.value(1)), QStringLiteral("Delete Unplayable Notes|Go Back"))
            << c.secondButton;
        EXPECT_EQ(script.runs, c.runs) << c.secondButton;
        EXPECT_EQ(window.session.undoStack().index(), c.committed ? 1 : 0) << c.secondButton;
        if (c.runs == 2) {
            // The same dialog object, its edits still in it.
            EXPECT_EQ(script.dialogs[0], script.dialogs[1]);
            // The second run is cancelled without editing, so six strings here can only come from
            // the edit of the first run.
            EXPECT_EQ(script.seen[1]["strings"].size(), 6u);
        }
    }
}

// Changes the pitch of string 1 and goes through the answers to "Tuning Changed", including those
// of the box that follows when notes cannot be placed.
TEST(TrackProperties, TuningChangeQuestionAndItsAnswers)
{
    // Bar 0 holds fret 3 on string 1 (E4 = 64, pitch 67).
    struct Case {
        const char* name;
        int firstString;       // the new pitch of string 1
        QMessageBox::StandardButton answer;  // of "Tuning Changed"
        const char* unplayable;  // of the failure box, if any
        int fret;              // string 1's note afterwards, -1 when gone
        int commits;
    };
    // At 62 the note needs fret 67 - 62 = 5 to sound the same, while "No" leaves fret 3 and lets
    // the pitch fall to 65. A fret below 0 is not compared; those cases are checked by the button
    // they press.
    const Case cases[] = {
        {"no keeps the frets", 62, QMessageBox::No, nullptr, 3, 1},
        {"yes re-frets", 62, QMessageBox::Yes, nullptr, 5, 1},
        {"cancel goes back", 62, QMessageBox::Cancel, nullptr, 3, 0},
        // String 1 raised to 100: every string is above pitch 67, so the
        // strict move fails.
        {"octave shift", 100, QMessageBox::Yes, "Octave Shift Unplayable Notes", -2, 1},
        {"delete unplayable", 100, QMessageBox::Yes, "Delete Unplayable Notes", -2, 1},
        {"go back", 100, QMessageBox::Yes, "Go Back", 3, 0},
    };
    for (const Case& c : cases) {
        CommandWindow w;
        Json doc = makeDocument(1, 1);
        // Only string 1 can reach the note: the others are tuned above it.
        for (int s = 1; s < 6; ++s)
            tavlo::trackRecord(doc, 0)["strings"][size_t(s)]["value"] = 100;
        w.install(doc);
        MainWindow& window = *w.window;
        DialogScript script;
        // Changes string 1 alone. The others stay at 100, out of reach for pitch 67, so the note
        // has nowhere else to go.
        script.edit = [&](Json& track) { track["strings"][0]["value"] = c.firstString; };
        BoxCloser closer;
        QStringList keptIcons;
        closer.onBox = [&](QMessageBox* box) {
            if (box->objectName() == QLatin1String("TuningChangedDialog")) {
                // Takes the label from the box itself, so the test does not depend on how the
                // platform words its standard buttons.
                closer.clickButton = box->button(c.answer)->text();
                return;
            }
            closer.clickButton = QLatin1String(c.unplayable);
            // Shown: the dialog icons have run and left the buttons' own.
            const QString icons = tavlo::assetsDirectory() + QStringLiteral("icons/");
            // The icon each button should still carry, built in the same way for the comparison
            // below.
            const std::pair<const char*, QIcon> expected[] = {
                {"Octave Shift Unplayable Notes",
                 tavlo::theme::flatIcon(QIcon(icons + "Note_8va.png"), tavlo::theme::PositiveTone)},
                {"Delete Unplayable Notes", tavlo::theme::flatIcon(QIcon(icons + "Cancel.png"), tavlo::theme::NegativeTone)},
                {"Go Back", tavlo::theme::themedIcon(icons + "Edit_Undo.png")},
            };
            // Icons cannot be compared directly, so both are drawn at 16 pixels and their images
            // compared. A button is listed only when text and picture match, so three entries mean
            // that all three kept their icon.
            for (const auto& [text, icon] : expected)
                for (QAbstractButton* button : box->buttons())
                    if (button->text() == QLatin1String(text)
                        && button->icon().pixmap(16).toImage() == icon.pixmap(16).toImage())
                        keptIcons << button->text();
        };
        window.trackProperties(false);
        // Stops here if no question came up, since the checks after it would then say little about
        // the cause.
        ASSERT_FALSE(closer.titles.isEmpty()) << c.name;
        EXPECT_EQ(closer.titles.value(0), QStringLiteral("Tuning Changed")) << c.name;
        EXPECT_EQ(closer.texts.value(0), QStringLiteral("Do you want to adjust fingerings so notes sound the same?"))
            << c.name;
        if (c.unplayable) {
            EXPECT_EQ(sortedButtons(closer.buttons.value(1)),
                      QStringLiteral("Delete Unplayable Notes|Go Back|Octave Shift Unplayable Notes"))
                << c.name;
            EXPECT_EQ(keptIcons.size(), 3) << c.name << ": " << keptIcons.join(QLatin1Char('|')).toStdString();
        }
        // Both ways of going back, from the first box and from the second, end with the cancelled
        // second run and leave the undo stack empty.
        EXPECT_EQ(window.session.undoStack().index(), c.commits) << c.name;
        const Json& notes = track0(window)["measures"][0]["voices"][0]["beats"][0]["notes"];
        if (c.fret >= 0) {
            ASSERT_EQ(notes.size(), 1u) << c.name;
            EXPECT_EQ(notes[0]["value"], c.fret) << c.name;
        } else if (std::string(c.unplayable) == "Delete Unplayable Notes") {
            // The text is compared by content through std::string, because comparing two const
            // char pointers would compare addresses.
            EXPECT_TRUE(notes.empty()) << c.name;
        } else {
            // Octave shifted: a note remains, sounding 67 +- octaves on string 1.
            ASSERT_EQ(notes.size(), 1u) << c.name;
        }
    }
}

TEST(TrackProperties, HarmlessEditsAskNothing)
{
    struct Case {
        const char* name;
        std::function<void(Json& doc)> prepare;
        std::function<void(Json& track)> edit;
    };
    // Each case makes an edit that could raise a question but has no note to protect: retuning a
    // percussion track, retuning a track without notes, and removing a string that no note uses.
    const Case cases[] = {
        {"percussion rename",
         [](Json& doc) { tavlo::trackRecord(doc, 0)["isPercussionTrack"] = true; },
         [](Json& track) {
             track["name"] = "Drums";
             track["strings"][0]["value"] = 50;
         }},
        {"retune an empty track",
         [](Json& doc) { beatsOf(doc, 0, 0)[0]["notes"] = Json::array(); },
         [](Json& track) { track["strings"][0]["value"] = 60; }},
        {"remove an empty string", [](Json&) {}, [](Json& track) { track = withoutLastString(track); }},
    };
    for (const Case& c : cases) {
        CommandWindow w;
        Json doc = makeDocument(1, 1);
        // Has to come before install(), so that the window is given the document already prepared.
        c.prepare(doc);
        w.install(doc);
        MainWindow& window = *w.window;
        DialogScript script;
        script.edit = c.edit;
        BoxCloser closer;
        window.trackProperties(false);
        // No box may appear, yet the edit still has to be committed in one run, so silence alone
        // does not pass.
        EXPECT_EQ(closer.titles, QStringList()) << c.name;
        EXPECT_EQ(window.session.undoStack().index(), 1) << c.name;
        EXPECT_EQ(script.runs, 1) << c.name;
    }
}

// Follows a commit into the rest of the window: the preview player stops, the cursor string is
// clamped and the status label takes the new name.
TEST(TrackProperties, CommitClampsTheCursorStringAndShowsTheNewName)
{
    CommandWindow w;
    w.install(makeDocument(1, 1));
    MainWindow& window = *w.window;
    { tavlo::Cursor moved = window.scorePage->editCursor(); moved.string = 6; window.scorePage->setCursor(moved); }
    DialogScript script;
    script.edit = [](Json& track) {
        // The name contains markup characters, which the label's text must carry unchanged.
        track["name"] = "Bass <b>";
        // Removes the higher index first, since erasing 4 first would move the last string down
        // and make 5 out of range. Four strings remain, so the cursor has to go from 6 to 4.
        track["strings"].erase(5);
        track["strings"].erase(4);
    };
    int stops = 0;
    tavlo::midi::testing::PlayerProbe::onStopped(window.transport.previewPlayer(), [&] { ++stops; });
    window.trackProperties(false);
    // The callback refers to the local counter, so it is removed before the further commands below
    // and before the counter goes out of scope.
    tavlo::midi::testing::PlayerProbe::onStopped(window.transport.previewPlayer(), nullptr);
    EXPECT_GE(stops, 1);
    EXPECT_EQ(window.scorePage->editCursor().string, 4);
    auto* label = window.findChild<InformationPanel*>(QStringLiteral("StatusTrack"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QStringLiteral("Bass <b>"));

    // Cancelling or changing nothing commits nothing.
    for (int accepts : {0, 1}) {
        // Takes the hook over from the script above, so the renaming edit does not run again. With
        // 0 the dialog is cancelled at once; with 1 it is accepted without any edit.
        DialogScript unchanged;
        unchanged.accepts = accepts;
        window.trackProperties(false);
        // Still 1 from the rename: accepting an unchanged track adds no empty step to the undo
        // stack.
        EXPECT_EQ(window.session.undoStack().index(), 1) << accepts;
    }
}

// Makes an edit in the instrument dialog that the track dialog would question, and checks that it
// is committed silently and that the channel settings spread to the linked tracks.
TEST(TrackProperties, InstrumentDialogNeverAsksAndSharesTheChannelSettings)
{
    // Port 1: tracks 0 (ch 0/1), 1 (ch 2/3), 2 (ch 3/4, chained to 1 through
    // 3); track 3 on port 2 has channel 2 as well.
    CommandWindow w;
    Json doc = makeDocument(4, 1);
    Json& tracks = tavlo::test::songTracks(doc);
    const int channels[4][2] = {{0, 1}, {2, 3}, {3, 4}, {2, 5}};
    for (int t = 0; t < 4; ++t) {
        tracks[size_t(t)]["channel"]["channel"] = channels[t][0];
        tracks[size_t(t)]["channel"]["effectChannel"] = channels[t][1];
        tracks[size_t(t)]["channel"]["volume"] = 10;
        // Track 3 shares channel 2 with track 1 but sits on port 2, so it shows that links stop at
        // the port.
        tracks[size_t(t)]["port"] = t == 3 ? 2 : 1;
    }
    w.install(doc);
    MainWindow& window = *w.window;
    int runs = 0;
    InstrumentDialog::execHook = [&](InstrumentDialog& dialog) {
        ++runs;
        EXPECT_TRUE(dialog.generalMidi);
        // Moves track 0 from channels 0/1 to 2/1. Channel 2 joins it to track 1, whose effect
        // channel 3 joins track 2, so the new settings have to reach all three.
        dialog.edited["channel"]["channel"] = 2;
        dialog.edited["channel"]["effectChannel"] = 1;
        dialog.edited["channel"]["volume"] = 99;
        dialog.edited["channel"]["instrument"] = 33;
        dialog.edited["strings"][0]["value"] = 20;  // would ask in the track dialog
        return int(QDialog::Accepted);
    };
    BoxCloser closer;
    w.trigger("Track_Instrument");
    // The hook refers to local variables, so it is cleared as soon as the command is done.
    InstrumentDialog::execHook = nullptr;
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(closer.titles, QStringList());
    EXPECT_EQ(window.session.undoStack().index(), 1);
    EXPECT_EQ(lastUndoText(window), QStringLiteral("Track properties"));
    const Json& result = tavlo::test::songTracks(window.session.score()->document);
    // The tracks linked on port 1 take volume 99 and instrument 33. Track 3 keeps the volume 10 it
    // was given and the instrument it had in the prepared document.
    const int volumes[4] = {99, 99, 99, 10};
    const int instruments[4] = {33, 33, 33, tracks[3]["channel"]["instrument"].get<int>()};
    for (int t = 0; t < 4; ++t) {
        EXPECT_EQ(result[size_t(t)]["channel"]["volume"], volumes[t]) << t;
        EXPECT_EQ(result[size_t(t)]["channel"]["instrument"], instruments[t]) << t;
    }
    // One step for all of it.
    window.session.undoStack().undo();
    // Track 1 was changed through the link and not in the dialog. Finding its old volume after one
    // undo shows that the linked changes belong to the same step.
    EXPECT_EQ(tavlo::trackRecord(window.session.score()->document, 1)["channel"]["volume"], 10);
}
