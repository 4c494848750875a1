/*
 * Drives the transpose dialog without a user: the tests set its widgets directly, call accept() or
 * reject() and compare the resulting song as JSON. songWith builds most inputs, and firstBeat
 * reads single beats out of a song before or after the change. Where accept() is expected to open
 * a message box, answerNextBox has to be called first, since accept() does not return until that
 * box is closed. Some tests replace the dialog's `refret` callback, which separates the shifting
 * of frets from the later choice of strings and lets a test force a failure.
 */
#include "edit_documents.h"
#include "dialogs/transposedialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace tavlo;
using dialogs::Transpose;

namespace {

// Runs `answer` on the next message box that opens (polled, since it is modal).
void answerNextBox(std::function<void(QMessageBox*)> answer, QString* seenText = nullptr, QString* seenName = nullptr)
{
    // Unparented because it must outlive this function; it is deleted by the branch that finds a
    // box or by the one that gives up.
    auto* timer = new QTimer;
    timer->setInterval(10);
    // The callback and both output pointers are copied into the lambda, so the strings they point
    // to must live until the box is answered.
    QObject::connect(timer, &QTimer::timeout, [=, tries = 0]() mutable {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (box && box->isVisible()) {
                // Stopped before `answer` runs, so that one call handles one box. If the answer
                // led to a second box while this timer still ran, the first answer would be
                // applied to that box too.
                timer->stop();
                timer->deleteLater();
                // Title, text and name are read before the answer, because the answer closes the
                // box.
                if (seenText)
                    *seenText = box->windowTitle() + "|" + box->text();
                if (seenName)
                    *seenName = box->objectName();
                answer(box);
                return;
            }
        }
        // Gives up after 500 polls of 10 ms, about five seconds, and leaves the output strings
        // untouched.
        if (++tries >= 500) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
}

// Compares the whole label, so the text must match exactly. Returns null when no button has it,
// which lets a test check that a button is there.
QPushButton* buttonNamed(QMessageBox* box, const QString& text)
{
    for (QAbstractButton* b : box->buttons())
        if (b->text() == text)
            return qobject_cast<QPushButton*>(b);
    return nullptr;
}

// A song of `bars` bars on a standard-tuned guitar; bar 0 voice 0 holds the given notes as one beat.
Json songWith(std::initializer_list<Json> notes, int bars = 2, int tracks = 1)
{
    Json document = test::documentWith(bars, tracks);
    // Each track gets the same single beat in its first bar. Later bars stay as documentWith made
    // them.
    for (int t = 0; t < tracks; ++t)
        test::beatsOf(document, t, 0) = Json::array({test::beat(test::duration(1), 1, notes)});
    editing::rebuildTimeline(document);
    return document["song"];
}

// Track, bar and voice count from 0. The result refers into `song`, so it is valid only while that
// song exists, and the voice must have at least one beat.
const Json& firstBeat(const Json& song, int track = 0, int bar = 0, int voice = 0)
{
    return song["tracks"][size_t(track)]["measures"][size_t(bar)]["voices"][size_t(voice)]["beats"][0];
}

}  // namespace

TEST(TransposeDialog, WidgetsAndRememberedChoices)
{
    QTemporaryDir dir;
    const QString settings = dir.filePath("settings.ini");
    {
        // The block ends the QSettings object before the dialog opens the same file; its
        // destructor writes out pending changes.
        QSettings s(settings, QSettings::IniFormat);
        s.setValue("Transpose/Scope", 1);
        // Outside the box's range of -48..48, so the dialog has to hold it to 48 when it loads.
        s.setValue("Transpose/Semitones", 99);
    }
    const Json song = songWith({test::note(1, 3)}, 4);
    {
        Transpose d(song, 0, 2, nullptr, settings);
        EXPECT_EQ(d.objectName(), "TransposeDialog");
        EXPECT_EQ(d.windowTitle(), "Transpose");
        EXPECT_EQ(d.semitones->minimum(), -48);
        EXPECT_EQ(d.semitones->maximum(), 48);
        EXPECT_EQ(d.semitones->value(), 48);  // clamped
        // The remembered scope is still reported as 1, selection, although the selection button is
        // disabled and the whole track is checked in its place.
        EXPECT_EQ(d.storedScope(), 1);
        EXPECT_TRUE(d.scope.wholeTrack->isChecked());  // no selection: the caller does not check it
        EXPECT_FALSE(d.scope.selection->isEnabled());
        EXPECT_FALSE(d.scope.firstBar->isEnabled());
        EXPECT_EQ(d.scope.firstBar->value(), 3);
        EXPECT_EQ(d.scope.firstBar->maximum(), 4);
        d.semitones->setValue(-5);
        // Cancelling still remembers the choices. The file then holds -5 semitones and scope 2,
        // since the whole track was the checked button, and this replaces the 1 stored before.
        d.reject();
    }
    {
        QSettings s(settings, QSettings::IniFormat);
        EXPECT_EQ(s.value("Transpose/Semitones").toInt(), -5);
        EXPECT_EQ(s.value("Transpose/Scope").toInt(), 2);
        s.setValue("Transpose/Scope", 0);
        // Bars are stored counting from 1, as the boxes show them. The score has 4 bars, so a last
        // bar of 40 must come back as 4.
        s.setValue("Transpose/First", 3);
        s.setValue("Transpose/Last", 40);
        s.setValue("Transpose/AllTracks", true);
    }
    // Opened at bar index 0, yet the remembered bar 3 wins over the cursor's bar because the
    // stored scope is the bar range.
    Transpose d(song, 0, 0, nullptr, settings);
    EXPECT_TRUE(d.scope.barRange->isChecked());
    EXPECT_TRUE(d.scope.firstBar->isEnabled());
    EXPECT_EQ(d.scope.firstBar->value(), 3);
    EXPECT_EQ(d.scope.lastBar->value(), 4);  // clamped to the score
    EXPECT_TRUE(d.scope.allTracks->isChecked());
    // First bar 4 matches last bar 4. Lowering the last bar to 1 then pulls the first bar down
    // with it.
    d.scope.firstBar->setValue(4);
    d.scope.lastBar->setValue(1);
    EXPECT_EQ(d.scope.firstBar->value(), 1);
}

TEST(TransposeDialog, MovesFretsGracesAndTrillsButNotDeadNotes)
{
    // With a shift of 2, this note goes from fret 5 to 7, its grace note from 4 to 6 and its trill
    // from 7 to 9. Each of the three is a separate fret in the JSON and has to be moved on its
    // own.
    Json grace = test::note(2, 5);
    grace["effect"]["grace"] = Json::parse(R"({"fret": 4, "isDead": false})");
    grace["effect"]["trill"] = Json::parse(R"({"fret": 7})");
    Json deadGrace = test::note(3, 5);
    deadGrace["effect"]["grace"] = Json::parse(R"({"fret": 4, "isDead": true})");
    deadGrace["effect"]["trill"] = Json::parse(R"({"fret": 1})");
    // The third argument of note() is its type, and 3 marks a dead note.
    const Json song = songWith({test::note(1, 3), grace, deadGrace, test::note(4, 2, 3)});
    Transpose d(song, 0, 0, nullptr, QString());
    int calls = 0;
    // Reports success without touching the notes, so the shifted frets can be read on their old
    // strings. The real step could move them to other strings and hide the result. One call is
    // expected, because a successful first pass needs no second.
    d.refret = [&calls](const Json&, Json&, bool, bool) { return ++calls > 0; };  // step 2 alone
    d.semitones->setValue(2);
    d.accept();
    ASSERT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(calls, 1);
    const Json& notes = firstBeat(d.transposed())["notes"];
    EXPECT_EQ(notes[0]["value"], 5);
    EXPECT_EQ(notes[1]["value"], 7);
    EXPECT_EQ(notes[1]["effect"]["grace"]["fret"], 6);
    EXPECT_EQ(notes[1]["effect"]["trill"]["fret"], 9);
    EXPECT_EQ(notes[2]["value"], 7);
    EXPECT_EQ(notes[2]["effect"]["grace"]["fret"], 4);  // dead grace keeps its fret
    EXPECT_EQ(notes[2]["effect"]["trill"]["fret"], 3);  // a trill always moves
    EXPECT_EQ(notes[3]["value"], 2);                    // dead note keeps its fret
}

TEST(TransposeDialog, ZeroSemitonesStillReFrets)
{
    // The notes are given with string 3 before string 1. They come back as 1 and then 3, which
    // shows that the re-fretting step ran although the shift is 0.
    const Json song = songWith({test::note(3, 2), test::note(1, 0)});
    Transpose d(song, 0, 0, nullptr, QString());
    d.accept();
    ASSERT_EQ(d.result(), QDialog::Accepted);
    const Json& notes = firstBeat(d.transposed())["notes"];
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0]["string"], 1);
    EXPECT_EQ(notes[1]["string"], 3);
}

TEST(TransposeDialog, ScopeDecidesTracksBarsAndVoices)
{
    // Two tracks, three bars and two voices each hold one note on fret 1. After a shift of 1, fret
    // 2 means the scope reached the note and fret 1 means it did not.
    Json document = test::documentWith(3, 2);
    for (int t = 0; t < 2; ++t)
        for (int b = 0; b < 3; ++b)
            for (int v = 0; v < 2; ++v)
                test::beatsOf(document, t, b, v) = Json::array({test::beat(test::duration(1), 1, {test::note(1, 1)})});
    editing::rebuildTimeline(document);
    const Json song = document["song"];
    // Start tick of the second bar, which is also the start of the single beat each voice has
    // there.
    const std::int64_t bar1 = firstBeat(song, 0, 1)["start"].get<std::int64_t>();

    struct Case {
        const char* what;
        // The numbers are the same as those stored under "Transpose/Scope".
        int scope;  // 0 range 2..2, 1 selection of bar 2, 2 whole track
        bool all;
        bool wholeBars;
        std::vector<std::array<int, 3>> moved;  // track, bar, voice
    } cases[] = {
        {"whole track", 2, false, false, {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}, {0, 1, 1}, {0, 2, 0}, {0, 2, 1}}},
        {"bar range", 0, false, false, {{0, 1, 0}, {0, 1, 1}}},
        {"bar range, all tracks", 0, true, false, {{0, 1, 0}, {0, 1, 1}, {1, 1, 0}, {1, 1, 1}}},
        {"selection: cursor voice only", 1, false, false, {{0, 1, 1}}},
        {"selection of whole bars", 1, false, true, {{0, 1, 0}, {0, 1, 1}}},
        {"selection, all tracks", 1, true, false, {{0, 1, 0}, {0, 1, 1}, {1, 1, 0}, {1, 1, 1}}},
    };
    for (const Case& c : cases) {
        // Cursor bar index 1 presets both bar boxes to 2, so the bar range cases need no further
        // setup.
        Transpose d(song, 0, 1, nullptr, QString());
        d.refret = [](const Json&, Json&, bool, bool) { return true; };
        d.selectionFirstBar = 1;
        d.selectionLastBar = 1;
        // The voice narrows the selection only if it does not cover whole bars and "all tracks" is
        // off. The selection cases with either flag set move both voices.
        d.selectionVoice = 1;
        // Start and end are the same tick, and the beat that starts there still moves, so the end
        // of a selection is inclusive.
        d.selectionStartTick = bar1;
        d.selectionEndTick = bar1;
        d.selectionWholeBars = c.wholeBars;
        // The button is disabled until a caller with a selection enables it; the test takes the
        // caller's part here.
        d.scope.selection->setEnabled(true);
        (c.scope == 0 ? d.scope.barRange : c.scope == 1 ? d.scope.selection : d.scope.wholeTrack)->setChecked(true);
        d.scope.allTracks->setChecked(c.all);
        d.semitones->setValue(1);
        d.accept();
        ASSERT_EQ(d.result(), QDialog::Accepted) << c.what;
        for (int t = 0; t < 2; ++t)
            for (int b = 0; b < 3; ++b)
                for (int v = 0; v < 2; ++v) {
                    // Checks each of the 12 notes, so a note moved outside the scope fails the
                    // case just as a missed one does.
                    const bool expected = std::find(c.moved.begin(), c.moved.end(), std::array<int, 3>{t, b, v}) != c.moved.end();
                    EXPECT_EQ(firstBeat(d.transposed(), t, b, v)["notes"][0]["value"], expected ? 2 : 1)
                        << c.what << " track " << t << " bar " << b << " voice " << v;
                }
    }
    // A selection whose ticks miss the beat moves nothing.
    Transpose d(song, 0, 1, nullptr, QString());
    d.selectionFirstBar = d.selectionLastBar = 1;
    // The selection begins one tick after the beat starts. The whole note still sounds within it,
    // but only a beat's start tick decides whether it is selected, even with whole bars set.
    d.selectionStartTick = bar1 + 1;
    d.selectionEndTick = bar1 + 100;
    d.selectionWholeBars = true;
    d.scope.selection->setEnabled(true);
    d.scope.selection->setChecked(true);
    d.semitones->setValue(1);
    d.accept();
    EXPECT_EQ(firstBeat(d.transposed(), 0, 1, 0)["notes"][0]["value"], 1);
}

TEST(TransposeDialog, PercussionTrackIsLeftAlone)
{
    Json song = songWith({test::note(1, 36)});
    song["tracks"][0]["isPercussionTrack"] = true;
    Transpose d(song, 0, 0, nullptr, QString());
    d.semitones->setValue(5);
    d.accept();
    ASSERT_EQ(d.result(), QDialog::Accepted);
    // Compares the whole song, so neither the shift nor the re-fretting may leave a trace on a
    // percussion track.
    EXPECT_EQ(d.transposed(), song);
}

TEST(TransposeDialog, UnplayableNotesAskWhatToDo)
{
    const Json song = songWith({test::note(6, 0)});
    const Json& strings = song["tracks"][0]["strings"];
    // Pitch is the open string's value plus the fret. String numbers count from 1 and the array
    // from 0, hence the -1.
    auto pitchOf = [&](const Json& note) {
        return strings[note["string"].get<size_t>() - 1]["value"].get<int>() + note["value"].get<int>();
    };
    ASSERT_EQ(pitchOf(firstBeat(song)["notes"][0]), 40);

    {
        Transpose d(song, 0, 0, nullptr, QString());
        // Pitch 40 on the lowest open string becomes 39, which no string can play, so accept() has
        // to ask.
        d.semitones->setValue(-1);
        QString text, name;
        answerNextBox([](QMessageBox* box) { buttonNamed(box, "Go Back")->click(); }, &text, &name);
        d.accept();
        EXPECT_EQ(name, "UnplayableTransposeDialog");
        EXPECT_EQ(text, QString::fromUtf8("Transpose|Some notes cannot be played after transposition within the "
                                          "tracks' tuning and MIDI note range (0\u2013127)."));
        EXPECT_NE(d.result(), QDialog::Accepted);
        // The result stays null until an accept succeeds, so going back leaves nothing a caller
        // could take for a new song.
        EXPECT_TRUE(d.transposed().is_null());
    }
    {
        Transpose d(song, 0, 0, nullptr, QString());
        d.semitones->setValue(-1);
        bool buttonsRight = false;
        // Capturing by reference works here because accept() returns only after the box is
        // answered, while the locals are still in scope.
        answerNextBox([&](QMessageBox* box) {
            QPushButton* octave = buttonNamed(box, "Octave Shift Unplayable Notes");
            // Enter must choose the octave shift and Escape must go back, so neither key deletes
            // notes. The count of 3 rules out further buttons.
            buttonsRight = octave && box->defaultButton() == octave && buttonNamed(box, "Delete Unplayable Notes")
                && box->escapeButton() == buttonNamed(box, "Go Back") && box->buttons().size() == 3;
            octave->click();
        });
        d.accept();
        EXPECT_TRUE(buttonsRight);
        ASSERT_EQ(d.result(), QDialog::Accepted);
        ASSERT_EQ(firstBeat(d.transposed())["notes"].size(), 1u);
        // 40 - 1 = 39 is too low, and one octave up gives 39 + 12 = 51.
        EXPECT_EQ(pitchOf(firstBeat(d.transposed())["notes"][0]), 51);
    }
    {
        Transpose d(song, 0, 0, nullptr, QString());
        d.semitones->setValue(-1);
        answerNextBox([](QMessageBox* box) { buttonNamed(box, "Delete Unplayable Notes")->click(); });
        d.accept();
        ASSERT_EQ(d.result(), QDialog::Accepted);
        // The beat itself remains and turns into a rest, so the bar keeps its length.
        EXPECT_TRUE(firstBeat(d.transposed())["notes"].empty());
        EXPECT_EQ(firstBeat(d.transposed())["status"]["value"], 2);  // a rest
    }
}

TEST(TransposeDialog, FailedSecondPassOrBadNoteCommitsNothing)
{
    {
        const Json song = songWith({test::note(6, 0)});
        Transpose d(song, 0, 0, nullptr, QString());
        std::vector<std::pair<bool, bool>> modes;
        // Records the flags of each pass and always fails. The first pass runs with both flags
        // off, and the second uses the choice made in the box, here removal. Its failure must end
        // in a warning and not in another question.
        d.refret = [&modes](const Json&, Json&, bool remove, bool octave) {
            modes.emplace_back(remove, octave);
            return false;
        };
        QString warning;
        // The second watcher is armed after the click has closed the first box, so it can only
        // find the warning that follows. Arming both at the start would let them compete for the
        // first box.
        answerNextBox([&](QMessageBox* box) {
            buttonNamed(box, "Delete Unplayable Notes")->click();
            answerNextBox([](QMessageBox* second) { second->accept(); }, &warning);
        });
        d.accept();
        EXPECT_EQ(warning, "Transpose|Some notes could not be placed. Nothing was changed.");
        EXPECT_EQ(modes, (std::vector<std::pair<bool, bool>>{{false, false}, {true, false}}));
        EXPECT_NE(d.result(), QDialog::Accepted);
        EXPECT_TRUE(d.transposed().is_null());
    }
    {
        Json song = songWith({test::note(1, 3)});
        // A text where a number belongs makes the shift fail on this note. The error must reach
        // the user as a warning and not escape from accept().
        song["tracks"][0]["measures"][0]["voices"][0]["beats"][0]["notes"][0]["value"] = "three";
        Transpose d(song, 0, 0, nullptr, QString());
        QString warning;
        answerNextBox([](QMessageBox* box) { box->accept(); }, &warning);
        d.accept();
        EXPECT_TRUE(warning.startsWith("Transpose|")) << warning.toStdString();
        // "Transpose|" is 10 characters long, so a larger size proves that the box has a message
        // of its own. Its wording is left open.
        EXPECT_GT(warning.size(), 10);
        EXPECT_NE(d.result(), QDialog::Accepted);
        EXPECT_TRUE(d.transposed().is_null());
    }
}
