// Piano-roll edits through the main window: each gesture path is one undo
// step that undo and redo restore byte for byte while the piano roll
// follows; refusals change nothing; the time-line boxes; the note commands
// and the clipboard; edited corpus scores still save as verified GP5.

#include "call_log.h"
#include "notationtest.h"

#include "edit/clipboard.h"
#include "gp/gp.h"
#include "gp/save.h"
#include "pianoroll/pianorollcanvas.h"
#include "pianoroll/pianorollview.h"
#include "model/access.h"

#include <QTemporaryDir>

#include <functional>
#include <tuple>

using tavlo::Json;
using namespace tavlo::test;

namespace {

// These tests drive piano-roll edits through a real main window and compare the whole score
// document, dumped to text, before and after. An edit record built by editOf or moved goes through
// the roll's request callbacks, the window commits it to the session's undo stack, and the canvas
// is then compared with a fresh rebuild of its own model. Ticks count 960 per quarter note and the
// first bar starts at tick 960, so the 4/4 bars here begin at 960, 4800 and 8640. The clipboard
// and the beep counter outlive a window, so tests that use them clear the one and measure
// differences of the other.
struct RollWindow : NotationWindow {
    explicit RollWindow(Json document)
    {
        open(std::move(document));
        window->preferences.previewNotes = false;
        // The layout must be set before applyViewMode runs, because that call turns the preference
        // into the visible view.
        window->preferences.layout = QStringLiteral("PianoRoll");
        window->show();
        window->applyViewMode();
        view = window->pianoRoll;
        canvas = view->canvas;
    }

    // A single request and a list of one are different paths with their own undo texts: deleting
    // one drum note gives "delete drum notes" through this one and "delete notes" through the
    // list.
    void edit(const PianoRollEdit& e) { view->editRequested(e); }
    void edits(const QList<PianoRollEdit>& list) { view->editsRequested(list); }

    // What the canvas shows, as (bar, beat, note, pitch, tick, length).
    std::vector<std::tuple<int, int, int, int, int, int>> shown() const
    {
        std::vector<std::tuple<int, int, int, int, int, int>> out;
        for (const PianoRollNote& n : canvas->notes)
            out.emplace_back(n.bar, n.beat, n.note, n.pitch, n.tick, n.length);
        return out;
    }
    // The canvas after the last step equals a fresh rebuild.
    void expectResynced(const char* what)
    {
        // The copy has to be taken before rebuildModel, which refills the notes; afterwards there
        // would be nothing old to compare with.
        const auto kept = shown();
        canvas->rebuildModel();
        EXPECT_EQ(kept, shown()) << what;
    }

    // Both pointers are borrowed from the window in the constructor and are valid only as long as
    // it lives.
    PianoRollView* view = nullptr;
    PianoRollCanvas* canvas = nullptr;
};

// Builds an edit whose target equals its source, so a kind 1 edit left as it is asks for a move to
// its own place. Kinds are 0 add, 1 move, 2 length and 3 delete; an add names no existing note and
// passes -1 for beat and note.
PianoRollEdit editOf(int kind, int bar, int beatIndex, int n, int tick, int pitch, int length = 960)
{
    PianoRollEdit e;
    e.kind = kind;
    e.bar = e.targetBar = bar;
    e.beat = beatIndex;
    e.note = n;
    e.tick = e.targetTick = tick;
    e.pitch = e.targetPitch = pitch;
    e.length = length;
    e.defaultLength = 960;
    return e;
}

// Changes the target tick and pitch only. The source fields still identify the note being moved,
// and targetBar stays the source bar.
PianoRollEdit moved(PianoRollEdit e, int tick, int pitch)
{
    e.targetTick = tick;
    e.targetPitch = pitch;
    return e;
}

// Searches objects and arrays at any depth for the temporary placement key, which must not survive
// in a committed document. Scalars and empty containers give false.
bool holdsMarker(const Json& value)
{
    if (value.is_object())
        for (auto it = value.begin(); it != value.end(); ++it)
            if (it.key().str() == "_pianoRollPlacement" || holdsMarker(it.value()))
                return true;
    if (value.is_array())
        for (const Json& item : value)
            if (holdsMarker(item))
                return true;
    return false;
}

// Three bars: a quarter (string 1 fret 5, pitch 69), a chord of two
// quarters (69 and 64) and rests; bar 2 starts with a quarter 57.
Json pitchedDocument()
{
    // The beats of the first bar start at ticks 960, 1920 and 2880, those of the second at 4800,
    // 5760 and 6720. In the chord, note 0 is pitch 69 and note 1 is pitch 64; the edits below rely
    // on these indexes.
    Json document = documentWith(3);
    beatsOf(document, 0, 0) = Json::array({chord(4, {{1, 5}}), chord(4, {{1, 5}, {2, 5}}), rest(2)});
    beatsOf(document, 0, 1) = Json::array({chord(4, {{3, 2}}), rest(4), rest(2)});
    return document;
}

// On a percussion track the note's value is the pitch itself, so the edits name 36 at tick 960 and
// 38 at tick 1920. A half rest from 2880 leaves room for adds and moves.
Json drumDocument()
{
    Json document = documentWith(2);
    tavlo::trackRecord(document, 0)["isPercussionTrack"] = true;
    beatsOf(document, 0, 0) = Json::array({chord(4, {{6, 36}}), chord(4, {{5, 38}}), rest(2)});
    return document;
}

}  // namespace

// Runs each case in its own window and checks four things: one step with the right text, no
// leftover marker, exact undo and redo, and a canvas in step with the document after each of them.
TEST(PianoRollEdits, EveryPathIsOneStepThatUndoRestores)
{
    struct Case {
        const char* text;
        bool drums;
        std::function<void(RollWindow&)> run;
    };
    // A length edit gives the new end in targetTick: 960 + 480 = 1440 makes the quarter at 960 an
    // eighth. The second pasted note starts at 960 + 3 * 3840 = 12480, exactly where the third and
    // last bar ends, although its bar field says 0.
    const Case cases[] = {
        {"Piano roll: add note", false, [](RollWindow& w) { w.edit(editOf(0, 0, -1, -1, 960 + 2880, 60, 480)); }},
        {"Piano roll: move note", false,
         [](RollWindow& w) { w.edit(moved(editOf(1, 0, 0, 0, 960, 69), 960 + 1920, 67)); }},
        {"Piano roll: note length", false,
         [](RollWindow& w) {
             PianoRollEdit e = editOf(2, 0, 0, 0, 960, 69);
             e.targetTick = 960 + 480;
             w.edit(e);
         }},
        {"Piano roll: delete note", false, [](RollWindow& w) { w.edit(editOf(3, 0, 1, 1, 1920, 64)); }},
        {"Piano roll: delete notes", false,
         [](RollWindow& w) { w.edits({editOf(3, 1, 0, 0, 4800, 57), editOf(3, 0, 0, 0, 960, 69)}); }},
        {"Piano roll: move notes", false,
         [](RollWindow& w) {
             w.edits({moved(editOf(1, 0, 1, 0, 1920, 69), 2880, 70), moved(editOf(1, 0, 1, 1, 1920, 64), 2880, 65)});
         }},
        {"Piano roll: paste notes", false,
         [](RollWindow& w) {
             PianoRollEdit a = editOf(0, 0, -1, -1, 2880, 62, 960);
             PianoRollEdit b = editOf(0, 0, -1, -1, 960 + 3 * 3840, 62, 1920);
             w.edits({a, b});
         }},
        {"Piano roll: add drum notes", true, [](RollWindow& w) { w.edit(editOf(0, 0, -1, -1, 2880, 42, 240)); }},
        {"Piano roll: move drum notes", true,
         [](RollWindow& w) { w.edits({moved(editOf(1, 0, 1, 0, 1920, 38), 2880, 40)}); }},
        {"Piano roll: resize drum note", true,
         [](RollWindow& w) {
             PianoRollEdit e = editOf(2, 0, 0, 0, 960, 36);
             e.targetTick = 960 + 240;
             w.edit(e);
         }},
        {"Piano roll: delete drum notes", true, [](RollWindow& w) { w.edit(editOf(3, 0, 0, 0, 960, 36)); }},
        {"Piano roll: delete notes", true, [](RollWindow& w) { w.edits({editOf(3, 0, 1, 0, 1920, 38)}); }},
    };
    for (const Case& c : cases) {
        RollWindow w(c.drums ? drumDocument() : pitchedDocument());
        // The roll must be on screen, since following the document while shown is part of what is
        // checked.
        ASSERT_TRUE(w.view->isVisible());
        const std::string before = w.doc().dump();
        c.run(w);
        // Stops the test here if no step was made, because the undo below would then have nothing
        // of this case to take back.
        ASSERT_EQ(w.steps(), 1) << c.text;
        EXPECT_EQ(w.lastText(), c.text);
        EXPECT_FALSE(holdsMarker(w.doc())) << c.text;
        w.expectResynced(c.text);
        const std::string edited = w.doc().dump();
        w.window->session.undoStack().undo();
        EXPECT_EQ(w.doc().dump(), before) << c.text;
        w.expectResynced(c.text);
        w.window->session.undoStack().redo();
        EXPECT_EQ(w.doc().dump(), edited) << c.text;
        w.expectResynced(c.text);
    }
}

// Each refused edit must leave the undo stack, the document and the selection as they were, and
// beep only where the case says so.
TEST(PianoRollEdits, RefusalsChangeNothing)
{
    struct Case {
        const char* what;
        bool beeps;
        std::function<void(RollWindow&)> run;
    };
    // The early add lies at tick 480, before the first bar's 960. Pitch 12 is far below the
    // strings' open notes and is the one refusal here that beeps. The mixed batch is refused
    // whole, so its valid move is not carried out either.
    const Case cases[] = {
        {"a move onto its own place", false, [](RollWindow& w) { w.edit(editOf(1, 0, 0, 0, 960, 69)); }},
        {"an add before the first bar", false, [](RollWindow& w) { w.edit(editOf(0, 0, -1, -1, 480, 60)); }},
        {"a pitch no string holds", true, [](RollWindow& w) { w.edit(editOf(0, 0, -1, -1, 2880, 12)); }},
        {"a batch mixing a move and an add", false,
         [](RollWindow& w) { w.edits({moved(editOf(1, 0, 0, 0, 960, 69), 2880, 69), editOf(0, 0, -1, -1, 2880, 60)}); }},
        {"an edit while playback blocks", false,
         [](RollWindow& w) {
             // A tick of 960 makes the page count as playing during the edit, and -1 sets it back
             // to idle before the checks.
             w.window->scorePage->testProbes().playbackTick() = 960;
             w.edit(editOf(0, 0, -1, -1, 2880, 60));
             w.window->scorePage->testProbes().playbackTick() = -1;
         }},
        {"an edit while loading", false,
         [](RollWindow& w) {
             w.window->session.setLoading(true);
             w.edit(editOf(0, 0, -1, -1, 2880, 60));
             w.window->session.setLoading(false);
         }},
    };
    for (const Case& c : cases) {
        RollWindow w(pitchedDocument());
        // Selecting a note first makes a refusal that clears or replaces the selection show up in
        // the last check.
        w.canvas->selection = {tavlo::pianoRoll::selectionKey(0, 0, 0)};
        const std::string before = w.doc().dump();
        // The beep counter keeps running across cases, so only the difference counts.
        const int beeps = tavlo::beepCount();
        c.run(w);
        EXPECT_EQ(w.steps(), 0) << c.what;
        EXPECT_EQ(w.doc().dump(), before) << c.what;
        EXPECT_EQ(tavlo::beepCount() - beeps, c.beeps ? 1 : 0) << c.what;
        EXPECT_EQ(w.canvas->selection, (QSet<quint64>{tavlo::pianoRoll::selectionKey(0, 0, 0)})) << c.what;
    }
}

TEST(PianoRollEdits, TimelineLimitsShowTheirBoxes)
{
    RollWindow w(pitchedDocument());
    BoxCloser closer;
    const std::string before = w.doc().dump();
    // 2147483000 + 960 = 2147483960 is past 2147483647, the largest 32-bit signed value, so the
    // note's end cannot be held as a tick.
    w.edit(editOf(0, 0, -1, -1, 2147483000, 60, 960));
    ASSERT_EQ(closer.titles, QStringList{"Piano Roll"});
    EXPECT_EQ(closer.texts, QStringList{"Score timeline exceeds its supported length."});

    tavlo::setClipboardContent({QStringLiteral("piano"),
                                Json::array({Json{{"deltaTick", 2147483000}, {"pitch", 60}, {"length", 960}}})});
    // The paste adds the cursor tick to deltaTick, 960 + 2147483000, which passes the same limit
    // already at the note's start.
    w.canvas->cursorTick = 960;
    w.canvas->pasteNotes();
    // The closer collects across the whole test, so the first box's title is still in the list.
    ASSERT_EQ(closer.titles, (QStringList{"Piano Roll", "Paste"}));
    EXPECT_EQ(closer.texts.back(), "These notes extend beyond the supported score timeline.");
    EXPECT_EQ(w.doc().dump(), before);
    EXPECT_EQ(w.steps(), 0);
    // The clipboard is shared by all windows; emptying it keeps this content out of later tests.
    tavlo::setClipboardContent({});
}

TEST(PianoRollEdits, AnAddSelectsTheNoteAndAuditionsItsBar)
{
    RollWindow w(pitchedDocument());
    w.cursor(0, 0, 1);
    // Recording starts after the cursor is placed and just before the edit, so the log holds what
    // the edit caused.
    tavlo::test::recordCalls();
    w.edit(editOf(0, 0, -1, -1, 960 + 2880, 60, 480));
    ASSERT_EQ(w.steps(), 1);
    // The arguments are the bar and the new note's tick, 960 + 2880 = 3840. The call is expected
    // although the fixture switched previewNotes off.
    EXPECT_TRUE(tavlo::callLog().contains(QStringLiteral("previewEditedBar(0, 3840)"))) << tavlo::callLog().join(' ').toStdString();
    const QList<const PianoRollNote*> selected = w.canvas->selectedNotes();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected[0]->tick, 3840);
    EXPECT_EQ(selected[0]->pitch, 60);
    EXPECT_EQ(w.window->scorePage->editCursor().bar, 0);
}

// After a chord is moved as a list, the selection must hold the notes at their new place: 69 and
// 64 at tick 1920 become 70 and 65 at 2880.
TEST(PianoRollEdits, PlacedListsBecomeTheSelection)
{
    RollWindow w(pitchedDocument());
    w.edits({moved(editOf(1, 0, 1, 0, 1920, 69), 2880, 70), moved(editOf(1, 0, 1, 1, 1920, 64), 2880, 65)});
    ASSERT_EQ(w.steps(), 1);
    std::vector<int> pitches;
    for (const PianoRollNote* n : w.canvas->selectedNotes()) {
        EXPECT_EQ(n->tick, 2880);
        pitches.push_back(n->pitch);
    }
    // Sorting keeps the check independent of the order in which the canvas lists its selection.
    std::sort(pitches.begin(), pitches.end());
    EXPECT_EQ(pitches, (std::vector<int>{65, 70}));
}

// A pasted note shown at 127 with a notation transposition of -6 would be
// written as 133, which no GP5 file holds.
TEST(PianoRollEdits, APasteAboveMidiRangeBeeps)
{
    Json document = pitchedDocument();
    // With 99 frets, pitch 133 would fit on string 1, whose open note is 64, at fret 69. The
    // refusal therefore comes from the pitch range and not from a missing fret.
    tavlo::trackRecord(document, 0)["fretCount"] = 99;
    RollWindow w(document);
    // The written pitch is the shown pitch minus this offset: 127 - (-6) = 133.
    w.canvas->pitchOffset = -6;
    w.canvas->cursorTick = 960;
    tavlo::setClipboardContent(
        {QStringLiteral("piano"), Json::array({Json{{"deltaTick", 0}, {"pitch", 127}, {"length", 240}}})});
    const std::string before = w.doc().dump();
    const int beeps = tavlo::beepCount();
    w.canvas->pasteNotes();
    EXPECT_EQ(tavlo::beepCount() - beeps, 1);
    EXPECT_EQ(w.doc().dump(), before);
    tavlo::setClipboardContent({});
}

// Note commands on the roll take their undo text from the action rather than a "Piano roll:" text,
// and beep when the target string is occupied.
TEST(PianoRollEdits, NoteCommandsTakeTheActionText)
{
    RollWindow w(pitchedDocument());
    w.canvas->selection.clear();
    w.canvas->cursorTick = 4000;  // no note under the cursor
    // True means the roll has taken the command, even though there is no note to act on and no
    // step is made.
    EXPECT_TRUE(w.window->pianoRollNoteCommand(QStringLiteral("Note_MoveDown")));
    EXPECT_EQ(w.steps(), 0);
    w.canvas->selection = {tavlo::pianoRoll::selectionKey(0, 0, 0)};
    const std::string before = w.doc().dump();
    w.window->dispatchCommand(QStringLiteral("Note_MoveDown"), QStringLiteral("Note_MoveDown"));
    ASSERT_EQ(w.steps(), 1);
    EXPECT_EQ(w.lastText(), w.window->actionRegistry.action(QStringLiteral("Note_MoveDown"))->text());
    // Moving down a string keeps the sounding pitch: fret 5 on string 1 is 69, and string 2 is
    // open at 59, so the fret becomes 10.
    EXPECT_EQ(w.noteAt(0, 0)["string"], 2);
    EXPECT_EQ(w.noteAt(0, 0)["value"], 10);
    w.expectUndoRedo(before, "Note_MoveDown");
    const int beeps = tavlo::beepCount();
    // This selects the upper note of the chord, whose other note already occupies string 2.
    w.canvas->selection = {tavlo::pianoRoll::selectionKey(0, 1, 0)};
    EXPECT_TRUE(w.window->pianoRollNoteCommand(QStringLiteral("Note_MoveDown")));
    EXPECT_EQ(tavlo::beepCount() - beeps, 1) << "string 2 is taken at that beat";
}

// A cut with nothing to copy must neither delete nor fill the clipboard; a cut of two notes does
// both in one undo step.
TEST(PianoRollEdits, CutDeletesOnlyAfterACopy)
{
    RollWindow w(pitchedDocument());
    // Without this, content left from earlier could make the check for an empty clipboard fail.
    tavlo::setClipboardContent({});
    w.canvas->selection.clear();
    // Tick 4000 lies inside the half rest from 2880 to 4800, so there is no note under the cursor
    // to fall back on.
    w.canvas->cursorTick = 4000;
    w.window->dispatchCommand(QStringLiteral("Edit_Cut"), QStringLiteral("Cu&t"));
    EXPECT_EQ(w.steps(), 0);
    EXPECT_FALSE(tavlo::clipboardHas("piano"));
    w.canvas->selection = {tavlo::pianoRoll::selectionKey(0, 1, 0), tavlo::pianoRoll::selectionKey(0, 1, 1)};
    w.window->dispatchCommand(QStringLiteral("Edit_Cut"), QStringLiteral("Cu&t"));
    ASSERT_EQ(w.steps(), 1);
    EXPECT_EQ(w.lastText(), "Piano roll: delete notes");
    ASSERT_TRUE(tavlo::clipboardHas("piano"));
    EXPECT_EQ(tavlo::clipboardContent().payload.size(), 2u);
    // Paste them back at the cursor.
    w.canvas->cursorTick = 960 + 3840 * 2;
    w.window->dispatchCommand(QStringLiteral("Edit_Paste"), QStringLiteral("&Paste"));
    ASSERT_EQ(w.steps(), 2);
    EXPECT_EQ(w.lastText(), "Piano roll: paste notes");
    // Both notes came from tick 1920, so they keep a common start and land in one beat at 8640,
    // the start of the third bar.
    EXPECT_EQ(w.beat(2, 0)["notes"].size(), 2u);
    tavlo::setClipboardContent({});
}

// Applies four kinds of edit to the first pitched and the first percussion track of a real score,
// undoes and redoes them singly and all together, then saves the result.
TEST(PianoRollEdits, EditedCorpusScoreSavesVerified)
{
    TAVLO_REQUIRE_CORPUS();
    Json document = tavlo::gp::readFile(canonScore());
    RollWindow w(document);
    const std::string original = w.doc().dump();
    const tavlo::Score& score = *w.window->session.score();
    int pitched = -1;
    int drums = -1;
    for (size_t t = 0; t < score.tracks.size(); ++t) {
        // The reference picks which slot to fill, and the test for a negative value keeps the
        // first track of each kind.
        int& slot = score.tracks[t].isPercussion ? drums : pitched;
        if (slot < 0)
            slot = int(t);
    }
    ASSERT_GE(pitched, 0);
    int edits = 0;
    for (int track : {pitched, drums}) {
        // A score without percussion is accepted; a pitched track is required above.
        if (track < 0)
            continue;
        { tavlo::Cursor moved = w.window->scorePage->editCursor(); moved.track = track; w.window->scorePage->setCursor(moved); }
        w.view->setTrackAndBar(track, 0, 0);
        w.canvas->track = track;
        w.canvas->rebuildModel();
        ASSERT_GT(w.canvas->notes.size(), 4) << track;
        // Edits of every kind on the first notes of the track.
        const PianoRollNote first = w.canvas->notes[0];
        // These are copies, because each rebuild refills the canvas's list. Later steps thus still
        // use the indexes from before the first edit, and one that no longer fits may be refused.
        const PianoRollNote second = w.canvas->notes[1];
        const PianoRollNote third = w.canvas->notes[2];
        auto of = [&](int kind, const PianoRollNote& n) {
            // The canvas holds shown pitches while an edit carries written ones, so the offset is
            // taken off again.
            PianoRollEdit e = editOf(kind, n.bar, n.beat, n.note, n.tick, n.pitch - w.canvas->pitchOffset, n.length);
            e.track = track;
            return e;
        };
        const std::vector<std::function<void()>> steps = {
            [&] { w.edit(moved(of(1, first), first.tick, of(1, first).pitch + 1)); },
            [&] {
                PianoRollEdit e = of(2, second);
                // Halves the note, but keeps the new end at least one tick after its start: a
                // length of 1 would otherwise give 0.
                e.targetTick = second.tick + std::max(1, second.length / 2);
                w.edit(e);
            },
            [&] { w.edits({of(3, third)}); },
            [&] {
                PianoRollEdit e = of(0, first);
                e.beat = e.note = -1;
                // The add repeats the first note's pitch at the start of the third, where the step
                // before asked for a deletion.
                e.targetTick = e.tick = third.tick;
                w.edit(e);
            },
        };
        for (const auto& step : steps) {
            // The edits stay inside the track's bars: its record is compared
            // byte for byte at each step, the whole document at the end.
            const std::string before = tavlo::trackRecord(w.doc(), track).dump();
            const int index = w.steps();
            step();
            if (w.steps() == index)
                continue;  // refused (for example a clash); nothing changed
            ++edits;
            const std::string edited = tavlo::trackRecord(w.doc(), track).dump();
            const std::string text = w.lastText().toStdString();
            w.expectResynced(text.c_str());
            w.window->session.undoStack().undo();
            EXPECT_EQ(tavlo::trackRecord(w.doc(), track).dump(), before) << text;
            w.expectResynced(text.c_str());
            w.window->session.undoStack().redo();
            EXPECT_EQ(tavlo::trackRecord(w.doc(), track).dump(), edited) << text;
            w.expectResynced(text.c_str());
        }
    }
    // There are four steps per track, so with two tracks up to half of them may be refused.
    EXPECT_GE(edits, 4);
    EXPECT_FALSE(holdsMarker(w.doc()));
    const std::string edited = w.doc().dump();
    // This counts on one undo step per edit: an edit that had pushed two would leave the document
    // short of the original.
    for (int i = 0; i < edits; ++i)
        w.window->session.undoStack().undo();
    EXPECT_EQ(w.doc().dump(), original);
    for (int i = 0; i < edits; ++i)
        w.window->session.undoStack().redo();
    EXPECT_EQ(w.doc().dump(), edited);
    QTemporaryDir dir;
    Json problem;
    // The call reports into problem, which is printed if the saved file does not verify.
    const Json saved = tavlo::gp::saveFile(w.doc(), dir.filePath("edited.gp5"), QString(), &problem, false, 1, false);
    EXPECT_TRUE(saved["verified"].get<bool>()) << problem.dump();
}
