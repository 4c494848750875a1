// "Beat_ChordDiagram" through its action: the dialog opens filled in with
// the recognised chord or a copy of the beat's chord, an accepted result is
// one undo step, a null result removes the chord, Cancel changes nothing.

#include "notationtest.h"

#include "model/chords.h"
#include "theory/chorddiagrams.h"
#include "dialogs/chorddialog.h"
#include "model/access.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

using tavlo::Json;
using namespace tavlo::test;

namespace {

// The constructor opens the score and registers a handler for the chord dialog; a test then sets
// the cursor and answer and calls trigger(). The handler captures this, so a window must not be
// copied or moved.
struct ChordWindow : NotationWindow {
    // Capo 2; beat 0 of bar 0 sounds 50, 54, 57, 62, 66 (a C shape), beat 1
    // holds a single note.
    explicit ChordWindow(const std::vector<int>& tuning = {})
    {
        Json document = documentWith(2);
        Json& track = tavlo::trackRecord(document, 0);
        track["offset"] = 2;
        if (!tuning.empty()) {
            // Copied by value because the next line replaces the array it comes from. Each new
            // string keeps the other fields of this one and differs only in its pitch.
            const Json string = track["strings"][0];
            track["strings"] = Json::array();
            for (int pitch : tuning) {
                Json s = string;
                s["value"] = pitch;
                track["strings"].push_back(s);
            }
        }
        beatsOf(document, 0, 0) = Json::array({chord(4, {{1, 0}, {2, 1}, {3, 0}, {4, 2}, {5, 3}}), chord(4, {{1, 5}})});
        open(document);
        closer.answers.insert(QStringLiteral("ChordDiagramDialog"), [this](QWidget* w) {
            auto* dialog = dynamic_cast<ChordDiagramDialog*>(w);
            // A fatal assertion here leaves only the handler, with opened still 0. That is why the
            // tests assert opened == 1 before they use the seen values.
            ASSERT_TRUE(dialog);
            ++opened;
            // The dialog is recorded before the answer runs, so these hold what it opened with
            // even when the answer clears the chord.
            seen = dialog->chord;
            seenInput = dialog->effect;
            seenName = dialog->findChild<QLineEdit*>(QStringLiteral("ChordName"))->text();
            // An empty answer presses no button, which is how the Cancel rows are played.
            if (answer)
                answer(*dialog);
        });
    }

    void trigger()
    {
        window->updateActions();
        QAction* action = window->actionRegistry.action(QStringLiteral("Beat_ChordDiagram"));
        ASSERT_TRUE(action);
        ASSERT_TRUE(action->isEnabled());
        action->trigger();
    }

    static void ok(ChordDiagramDialog& d)
    {
        d.findChild<QDialogButtonBox*>(QStringLiteral("EffectButtons"))->button(QDialogButtonBox::Ok)->click();
    }
    static void clear(ChordDiagramDialog& d) { d.findChild<QPushButton*>(QStringLiteral("ChordClear"))->click(); }

    // Indexing a mutable Json object inserts a null member for a missing key, so calling this on a
    // chordless beat changes the document. Tests for absence use value() instead.
    Json& beatChord(int index) { return beat(0, index)["effect"]["chord"]; }

    BoxCloser closer;
    std::function<void(ChordDiagramDialog&)> answer;
    int opened = 0;
    Json seen;
    Json seenInput;
    QString seenName;
};

}  // namespace

TEST(ChordDiagramCommand, OpensOnTheRecognisedChordInTheCapoShape)
{
    ChordWindow w;
    w.cursor(0, 0, 1);
    const std::string before = w.doc().dump();
    w.answer = ChordWindow::ok;
    w.trigger();
    ASSERT_EQ(w.opened, 1);
    // Frets run from string 1 to string 6 and count from the capo: string 5 sounds 50, which is 45
    // open plus capo 2 plus fret 3. String 6 has no note and reads -1.
    EXPECT_EQ(tavlo::chords::chordFrets(w.seen), (std::vector<int>{0, 1, 0, 2, 3, -1}));
    EXPECT_EQ(w.seenName, "Cmaj");
    EXPECT_FALSE(w.seenInput.is_null()) << "the pre-filled chord is the dialog's input";
    ASSERT_EQ(w.steps(), 1);
    QString text = w.window->actionRegistry.action(QStringLiteral("Beat_ChordDiagram"))->text();
    // The action text may carry a mnemonic ampersand, which the name of the undo step lacks.
    text.remove(QLatin1Char('&'));
    EXPECT_EQ(w.lastText(), text);
    EXPECT_EQ(w.beatChord(0)["name"], "Cmaj");
    // Root 0 is C, the shape under the capo; the sounding root, pitch 50, is a D and would give 2.
    EXPECT_EQ(w.beatChord(0)["root"]["value"], 0);
    EXPECT_EQ(w.beatChord(0).dump(), w.seenInput.dump()) << "OK untouched keeps the pre-fill";
    w.expectUndoRedo(before, "chord");
}

TEST(ChordDiagramCommand, ResultsAndCancel)
{
    // A step is expected only where the answer changes the document: clearing a beat without a
    // chord, or accepting an unchanged one, must leave the undo stack empty.
    struct Case {
        const char* what;
        bool hasChord;
        std::function<void(ChordDiagramDialog&)> answer;
        int steps;
        bool chordAfter;
    } cases[] = {
        {"Cancel on a chordless beat", false, nullptr, 0, false},
        {"Cancel on a chord", true, nullptr, 0, true},
        {"Clear on a chordless beat", false, ChordWindow::clear, 0, false},
        {"Clear removes the chord", true, ChordWindow::clear, 1, false},
        {"OK untouched on a chord", true, ChordWindow::ok, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChordWindow w;
        Json existing = tavlo::chords::blank(6);
        existing["name"] = "Mine";
        // These frets differ from the beat's notes, which would be recognised as 0, 1, 0, 2, 3,
        // -1, so a dialog that ignored the stored chord would fail the comparison below.
        existing["strings"] = {3, 3, 0, 0, 2, 3};
        if (c.hasChord) {
            w.beat(0, 0)["effect"]["chord"] = existing;
            // The chord was written straight into the document, so the score is opened again to
            // make it part of the starting state, not an edit.
            w.open(w.doc());
        }
        w.cursor(0, 0, 1);
        const std::string before = w.doc().dump();
        w.answer = c.answer;
        w.trigger();
        ASSERT_EQ(w.opened, 1);
        if (c.hasChord)
            EXPECT_EQ(w.seenInput.dump(), existing.dump()) << "opened on a copy of the beat's chord";
        EXPECT_EQ(w.steps(), c.steps);
        // value() reads without inserting, so the comparison with before still sees an untouched
        // document.
        const Json chordNow = w.beat(0, 0)["effect"].value("chord", Json());
        EXPECT_EQ(chordNow.is_object(), c.chordAfter);
        if (c.steps == 0) {
            EXPECT_EQ(w.doc().dump(), before);
        } else {
            w.expectUndoRedo(before, c.what);
        }
    }
}

TEST(ChordDiagramCommand, UsedChordsAndLongTunings)
{
    // An eight-string track: the pre-fill searches its first seven strings.
    const std::vector<int> eight = {62, 57, 53, 48, 43, 38, 33, 28};
    ChordWindow w(eight);
    Json named = tavlo::chords::blank(8);
    named["name"] = "Other";
    // The named chord sits on beat 1 while the cursor is on beat 0, so the one used chord listed
    // must come from elsewhere in the score.
    w.beat(0, 1)["effect"]["chord"] = named;
    w.open(w.doc());
    w.cursor(0, 0, 1);
    int used = -1;
    std::vector<int> tuning;
    w.answer = [&](ChordDiagramDialog& d) {
        used = d.findChild<QListWidget*>(QStringLiteral("ChordUsed"))->count();
        tuning = d.tuning;
        EXPECT_TRUE(bool(d.audition)) << "Listen plays on the track";
        // Listening accepts nothing, so the test still expects zero steps at the end.
        d.findChild<QPushButton*>(QStringLiteral("ChordAudition"))->click();
    };
    w.trigger();
    ASSERT_EQ(w.opened, 1);
    EXPECT_EQ(used, 1);
    // The eighth pitch, 28, is dropped, and the capo of 2 is not added to the others.
    EXPECT_EQ(tuning, (std::vector<int>{62, 57, 53, 48, 43, 38, 33}));
    EXPECT_EQ(tavlo::chords::chordFrets(w.seen).size(), 7u);
    EXPECT_TRUE(w.seenInput.is_object()) << "a voicing was found on seven strings";
    EXPECT_EQ(w.steps(), 0);
}

TEST(ChordDiagramCommand, TargetGetsTheBeatAndNothingIsCommitted)
{
    ChordWindow w;
    w.cursor(0, 1, 1);
    w.answer = ChordWindow::ok;
    Json target;
    // Called directly, with a target to receive the edited beat in place of the document. Beat 1
    // holds a single note, and that is enough for OK to yield a chord object.
    EXPECT_TRUE(w.window->dialogCommand(QStringLiteral("Beat_ChordDiagram"), &target));
    ASSERT_EQ(w.opened, 1);
    EXPECT_EQ(w.steps(), 0);
    ASSERT_TRUE(target.is_object());
    EXPECT_TRUE(target["effect"]["chord"].is_object());
    EXPECT_TRUE(w.beat(0, 1)["effect"].value("chord", Json()).is_null());
}
