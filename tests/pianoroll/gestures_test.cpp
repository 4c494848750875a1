// Mouse and keyboard gestures of the canvas, the ruler and the keyboard
// gutter, and the edits they emit.

#include "rollfixture.h"

#include "pianoroll/pianorollview.h"
#include "pianoroll/pianorollwidgets.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

using namespace tavlo::test;
using tavlo::Json;

namespace {

// y of the centre of a pitch's row at zoom 1.
int rowY(int pitch)
{
    // Pitch 127 is the top row and a row is 17 px high, so pitch 60 gives 67 * 17 + 8 = 1147.
    return (127 - pitch) * 17 + 8;
}

// Records what the canvas asks for and applies none of it: the document and canvas.notes stay as
// built, so a test can keep using the same note indices after a delete or move edit. The callbacks
// capture this, so an object has to stay where it was constructed.
struct Gestures : Roll {
    // Edits that arrive one at a time. In the checks below kind 0 is an add, 1 a move, 2 a length
    // change and 3 a delete.
    QList<PianoRollEdit> single;
    // One entry per editsRequested call: the outer size counts gestures, the inner size the notes
    // of one gesture.
    QList<QList<PianoRollEdit>> lists;
    QList<QPoint> menus;
    int appends = 0;

    explicit Gestures(int bars = 2) : Roll(bars)
    {
        // 240 ticks serve both as the grid step and as the length of an undragged new note. At
        // 0.07 px a tick one step is 16.8 px wide.
        canvas.defaultLength = 240;
        canvas.editRequested = [this](const PianoRollEdit& e) { single.push_back(e); };
        canvas.editsRequested = [this](const QList<PianoRollEdit>& e) { lists.push_back(e); };
        canvas.contextMenuRequested = [this](const QPoint& p) { menus.push_back(p); };
        canvas.appendBarRequested = [this] {
            ++appends;
            // False reports that no bar was added, so the canvas has no new end to move to.
            return false;
        };
    }

    QPoint at(const PianoRollNote& n) const { return n.rect.center().toPoint(); }
    void click(QPoint p, Qt::KeyboardModifiers m = {}) { QTest::mouseClick(&canvas, Qt::LeftButton, m, p); }
    void drag(QPoint from, QPoint to, Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers m = {})
    {
        QTest::mousePress(&canvas, button, m, from);
        // A halfway step makes the canvas see a drag in progress before the final position. It
        // carries no modifiers; the press, the last move and the release carry m.
        moveWith((from + to) / 2, button);
        QMouseEvent move(QEvent::MouseMove, QPointF(to), canvas.mapToGlobal(QPointF(to)), Qt::NoButton, button, m);
        QApplication::sendEvent(&canvas, &move);
        QTest::mouseRelease(&canvas, button, m, to);
    }
    void moveWith(QPoint to, Qt::MouseButton button)
    {
        // A move event has no button of its own: button() is NoButton and the held button goes
        // into buttons(), which is how the canvas can tell a drag from hovering.
        QMouseEvent move(QEvent::MouseMove, QPointF(to), canvas.mapToGlobal(QPointF(to)), Qt::NoButton, button, {});
        QApplication::sendEvent(&canvas, &move);
    }
};

}  // namespace

TEST(PianoRollGestures, ClickMovesTheCursorAndASecondPressDrawsANote)
{
    Gestures g;
    g.build();
    g.click({42, rowY(60)});
    // x 42 is 600 ticks into the bar, tick 1560, which goes down to the grid line at 1440.
    EXPECT_EQ(g.canvas.cursorTick, 1440);
    EXPECT_EQ(g.canvas.cursorPitch, 60);
    // The cursor already stands on this cell, so this press starts a note instead of only moving
    // the cursor.
    QTest::mousePress(&g.canvas, Qt::LeftButton, {}, {42, rowY(60)});
    g.moveWith({60, rowY(60)}, Qt::LeftButton);
    g.moveWith({76, rowY(60)}, Qt::LeftButton);
    QTest::mouseRelease(&g.canvas, Qt::LeftButton, {}, {76, rowY(60)});
    ASSERT_EQ(g.single.size(), 1);
    const PianoRollEdit& e = g.single[0];
    // The release at x 76 is about 1086 ticks into the bar and snaps to 1200; from the start at
    // 480 that leaves a length of 720. An add names no existing note, hence -1 for beat and note.
    EXPECT_EQ(std::make_tuple(e.kind, e.bar, e.beat, e.note, e.tick, e.targetTick, e.pitch, e.targetPitch, e.length),
              std::make_tuple(0, 0, -1, -1, 1440, 1440, 60, 60, 720));
    EXPECT_EQ(e.defaultLength, 240);
    EXPECT_TRUE(e.noteRecord.is_null());

    // The written pitch leaves the notation transposition out.
    Gestures shifted;
    shifted.canvas.pitchOffset = 12;
    shifted.build();
    shifted.click({42, rowY(60)});
    shifted.click({42, rowY(60)});
    ASSERT_EQ(shifted.single.size(), 1);
    // The row under the mouse is 60, and 60 - 12 = 48 goes into the edit.
    EXPECT_EQ(shifted.single[0].pitch, 48);
    EXPECT_EQ(shifted.single[0].length, 240);

    // A placement the track cannot take emits nothing: the chord fills every string.
    Gestures full;
    // The chord is a whole note, so it still sounds at tick 1440 where the clicks land.
    full.beats(0) = Json::array({beat(duration(1), 1,
                                       {note(1, 0), note(2, 0), note(3, 1), note(4, 2), note(5, 2), note(6, 0)})});
    full.build();
    full.click({42, rowY(60)});
    full.click({42, rowY(60)});
    EXPECT_TRUE(full.single.isEmpty());
}

TEST(PianoRollGestures, ModifiersStartAddsOrToggleTheSelection)
{
    Gestures g;
    g.beats(0) = quarters({0, 1, 2, 3});
    g.build();
    // Shift on empty space without a selection starts an add at once.
    g.click({42, rowY(50)}, Qt::ShiftModifier);
    ASSERT_EQ(g.single.size(), 1);
    EXPECT_EQ(g.single[0].kind, 0);
    EXPECT_EQ(g.single[0].pitch, 50);

    // Ctrl toggles a note and never resizes it.
    const PianoRollNote first = g.canvas.notes[0];
    // 2 px inside the right edge lies on the end handle, where a press without Ctrl begins a
    // resize.
    const QPoint handle(int(first.rect.right() - 2), int(first.rect.center().y()));
    g.click(handle, Qt::ControlModifier);
    EXPECT_TRUE(g.canvas.selection.contains(tavlo::pianoRoll::selectionKey(0, 0, 0)));
    EXPECT_FALSE(g.canvas.resizing);
    g.click(g.at(g.canvas.notes[1]), Qt::ControlModifier);
    EXPECT_EQ(g.canvas.selection.size(), 2);
    g.click(handle, Qt::ControlModifier);
    EXPECT_EQ(g.canvas.selection.size(), 1);
    // Still just the add from the Shift click: toggling the selection emits no edit.
    EXPECT_EQ(g.single.size(), 1);
}

TEST(PianoRollGestures, ClicksAndDoubleClicksDeleteOrAdd)
{
    Gestures g;
    g.beats(0) = quarters({0, 1, 2, 3});
    g.build();
    const QPoint second = g.at(g.canvas.notes[1]);
    g.click(second);
    EXPECT_TRUE(g.single.isEmpty()) << "the first click selects";
    g.click(second);
    ASSERT_EQ(g.single.size(), 1);
    EXPECT_EQ(g.single[0].kind, 3);
    EXPECT_EQ(std::make_tuple(g.single[0].bar, g.single[0].beat, g.single[0].note, g.single[0].tick), std::make_tuple(0, 1, 0, 1920));
    // On a widget QTest::mouseDClick sends only the double-click event, as it would arrive after
    // the second click above, whose delete must not be repeated.
    QTest::mouseDClick(&g.canvas, Qt::LeftButton, {}, second);
    EXPECT_EQ(g.single.size(), 1) << "the double click of that click deletes nothing more";

    // A double click on a note deletes it; on an empty cell it arms an add of
    // the default length that the following release emits.
    QTest::mouseDClick(&g.canvas, Qt::LeftButton, {}, g.at(g.canvas.notes[2]));
    ASSERT_EQ(g.single.size(), 2);
    EXPECT_EQ(g.single[1].kind, 3);
    EXPECT_EQ(g.single[1].beat, 2);
    QTest::mouseDClick(&g.canvas, Qt::LeftButton, {}, {42, rowY(55)});
    // The release is sent by hand because mouseDClick does not include one.
    QTest::mouseRelease(&g.canvas, Qt::LeftButton, {}, {42, rowY(55)});
    ASSERT_EQ(g.single.size(), 3);
    EXPECT_EQ(std::make_tuple(g.single[2].kind, g.single[2].tick, g.single[2].pitch, g.single[2].length),
              std::make_tuple(0, 1440, 55, 240));

    // Dragging the end handle: a length edit with the snapped end tick.
    const PianoRollNote last = g.canvas.notes[3];
    const QPoint handle(int(last.rect.right() - 2), int(last.rect.center().y()));
    g.drag(handle, handle + QPoint(40, 0));
    ASSERT_EQ(g.single.size(), 4);
    EXPECT_EQ(g.single[3].kind, 2);
    EXPECT_EQ(g.single[3].targetTick, last.tick + 960 + 480) << "end 3840 + 571 ticks snaps to the grid of 240";
    // length keeps the note's old 960; the new end, 5280, travels in targetTick alone.
    EXPECT_EQ(g.single[3].length, 960);
}

TEST(PianoRollGestures, GroupMovesBeepWhenANoteWouldNotFit)
{
    Gestures g;
    g.beats(0) = quarters({0, 1, 2, 3});
    g.build();
    g.canvas.selectAll();
    // Half a grid step of 960 ticks is 33.6 px, beyond the start-drag distance.
    struct Case {
        const char* what;
        int grid;
        QPoint offset;
        int beeps;
        int lists;
    } cases[] = {
        {"before the first bar", 240, {-40, 0}, 1, 0},
        {"onto an unplayable pitch", 240, {0, 17 * 30}, 1, 0},
        {"under half a grid step in the same row", 960, {25, 3}, 0, 0},
        {"one beat later", 240, {67, 0}, 0, 1},
    };
    // At 0.07 px a tick, -40 px is -571 ticks and would take the first note, at 960, before the
    // bar. 30 rows down turns pitches 64 to 67 into 34 to 37, below the lowest open string at 40.
    // 25 px is 357 ticks, less than half of 960, so nothing moves and nothing beeps. 67 px is 957
    // ticks, which snaps to 960.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g.canvas.defaultLength = c.grid;
        g.canvas.selectAll();
        // The beep counter and g.lists run on from case to case, so each case compares
        // differences.
        const int beeps = tavlo::beepCount();
        const int lists = int(g.lists.size());
        // 10 px left of the centre keeps the press on the note's body, well away from the end
        // handle.
        const QPoint from = g.at(g.canvas.notes[1]) - QPoint(10, 0);
        g.drag(from, from + c.offset);
        EXPECT_EQ(tavlo::beepCount() - beeps, c.beeps);
        EXPECT_EQ(int(g.lists.size()) - lists, c.lists);
    }
    ASSERT_EQ(g.lists.back().size(), 4);
    EXPECT_EQ(g.lists.back()[0].kind, 1);
    EXPECT_EQ(g.lists.back()[0].targetTick, 960 + 960);
    // The last note goes from 3840 to 4800, the first tick of the second bar.
    EXPECT_EQ(g.lists.back()[3].targetBar, 1);
    EXPECT_TRUE(g.single.isEmpty());

    QList<PianoRollEdit> edits;
    PianoRollNote n = g.canvas.notes[0];
    // A moved note's end must still fit an int: 2147482687 + 960 = 2147483647 is accepted, one
    // tick more is refused. The target may lie far behind the last bar.
    EXPECT_FALSE(g.canvas.moveEditForOffset(n, 2147482688LL - n.tick, 0, edits));
    EXPECT_TRUE(g.canvas.moveEditForOffset(n, 2147482687LL - n.tick, 0, edits));
    ASSERT_EQ(edits.size(), 1);
    EXPECT_EQ(edits[0].targetTick, 2147482687);
    // n is a copy, so the canvas keeps its note. The new start 2147483000 would fit an int, but
    // its end 960 ticks later would not.
    n.tick = 2147482000;
    EXPECT_FALSE(g.canvas.moveEditForOffset(n, 1000, 0, edits));
}

TEST(PianoRollGestures, RightButtonSelectsByBandAndOpensTheMenuOnNotes)
{
    Gestures g;
    g.beats(0) = quarters({0, 1, 2, 3});
    g.build();
    // A band over the first two notes; Shift adds the last one to them.
    const QRectF a = g.canvas.notes[0].rect;
    const QRectF b = g.canvas.notes[1].rect;
    // The band runs from below the first note to 3 px inside the second, which sits one row
    // higher: touching a note is enough to select it.
    g.drag((a.bottomLeft() + QPointF(-3, 3)).toPoint(), (b.topLeft() + QPointF(3, -3)).toPoint(), Qt::RightButton);
    EXPECT_EQ(g.canvas.selection.size(), 2);
    EXPECT_EQ(g.canvas.cursorTick, 960);
    const QRectF d = g.canvas.notes[3].rect;
    g.drag((d.topLeft() - QPointF(3, 3)).toPoint(), (d.bottomRight() + QPointF(3, 3)).toPoint(), Qt::RightButton,
           Qt::ShiftModifier);
    EXPECT_EQ(g.canvas.selection.size(), 3);
    // A right-button drag only selects; the menu belongs to a right click without a drag.
    EXPECT_TRUE(g.menus.isEmpty());

    // A right click on a note selects it and asks for the menu; on empty space nothing.
    QTest::mouseClick(&g.canvas, Qt::RightButton, {}, g.at(g.canvas.notes[2]));
    ASSERT_EQ(g.menus.size(), 1);
    EXPECT_EQ(g.menus[0], g.canvas.mapToGlobal(g.at(g.canvas.notes[2])));
    // The clicked note replaces the three selected by the bands, so the menu acts on that note
    // alone.
    EXPECT_EQ(g.canvas.selection, QSet<quint64>{tavlo::pianoRoll::selectionKey(0, 2, 0)});
    QTest::mouseClick(&g.canvas, Qt::RightButton, {}, {300, rowY(30)});
    EXPECT_EQ(g.menus.size(), 1);

    // A press at the track's end asks for a bar once.
    QTest::mouseClick(&g.canvas, Qt::LeftButton, {}, {int(g.canvas.endX()) + 3, rowY(60)});
    EXPECT_EQ(g.appends, 1);
}

TEST(PianoRollKeys, KeysMoveTheCursorAddAndDelete)
{
    Gestures g;
    g.beats(0) = quarters({0, 1, 2, 3});
    g.build();
    int shorter = 0, longer = 0;
    // The argument is true for a step to a shorter duration; Plus and Equal both send it, Minus
    // sends false.
    g.canvas.entryDurationStep = [&](bool s) { ++(s ? shorter : longer); };
    g.canvas.cursorTick = 1920;
    g.canvas.cursorPitch = 60;
    QTest::keyClick(&g.canvas, Qt::Key_Right);
    EXPECT_EQ(g.canvas.cursorTick, 2160);
    QTest::keyClick(&g.canvas, Qt::Key_Left);
    QTest::keyClick(&g.canvas, Qt::Key_Left);
    EXPECT_EQ(g.canvas.cursorTick, 1680);
    QTest::keyClick(&g.canvas, Qt::Key_Up);
    EXPECT_EQ(g.canvas.cursorPitch, 61);
    QTest::keyClick(&g.canvas, Qt::Key_Down);
    QTest::keyClick(&g.canvas, Qt::Key_Down);
    EXPECT_EQ(g.canvas.cursorPitch, 59);
    // The digit only triggers the add. Pitch and tick come from the cursor, and the length is
    // defaultLength.
    QTest::keyClick(&g.canvas, Qt::Key_5);
    ASSERT_EQ(g.single.size(), 1);
    EXPECT_EQ(std::make_tuple(g.single[0].kind, g.single[0].tick, g.single[0].pitch, g.single[0].length),
              std::make_tuple(0, 1680, 59, 240));
    QTest::keyClick(&g.canvas, Qt::Key_Plus);
    QTest::keyClick(&g.canvas, Qt::Key_Equal);
    QTest::keyClick(&g.canvas, Qt::Key_Minus);
    EXPECT_EQ(shorter, 2);
    EXPECT_EQ(longer, 1);

    // Delete with nothing selected: the notes under the cursor.
    g.canvas.cursorTick = 1920;
    g.canvas.cursorBar = 0;
    g.canvas.cursorPitch = 65;
    QTest::keyClick(&g.canvas, Qt::Key_Delete);
    // The Delete key reports through editsRequested even for one note, while a deleting click uses
    // editRequested.
    ASSERT_EQ(g.lists.size(), 1);
    ASSERT_EQ(g.lists[0].size(), 1);
    EXPECT_EQ(g.lists[0][0].beat, 1);
    // With a selection: one list, descending.
    QTest::keyClick(&g.canvas, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(g.canvas.selection.size(), 4);
    QTest::keyClick(&g.canvas, Qt::Key_Backspace);
    ASSERT_EQ(g.lists.size(), 2);
    QList<int> beats;
    for (const PianoRollEdit& e : g.lists[1])
        beats.push_back(e.beat);
    // Going from the last beat to the first keeps the positions named by later edits valid while
    // earlier ones are applied.
    EXPECT_EQ(beats, (QList<int>{3, 2, 1, 0}));
    EXPECT_TRUE(g.canvas.selection.isEmpty());

    // A row the track cannot sound: a notation transposition of -6 with 99
    // frets shows 127 where 133 would be written.
    Gestures high;
    // From the open string at 64, 99 frets reach 163, so it is the limit of 127 that refuses the
    // pitch and not the fretboard.
    high.track()["fretCount"] = 99;
    high.build();
    high.canvas.pitchOffset = -6;
    high.canvas.cursorPitch = 127;
    QTest::keyClick(&high.canvas, Qt::Key_1);
    EXPECT_TRUE(high.single.isEmpty());
    high.canvas.cursorPitch = 121;
    QTest::keyClick(&high.canvas, Qt::Key_1);
    ASSERT_EQ(high.single.size(), 1);
    EXPECT_EQ(high.single[0].pitch, 127);
}

TEST(PianoRollKeys, RulerAndGutterClicksSelectMoveAndAdd)
{
    Json document = redDocument(2);
    beatsOf(document, 0, 0) = quarters({0, 1, 2, 3});
    beatsOf(document, 0, 1) = quarters({0, 0, 5, 5});
    tavlo::editing::rebuildTimeline(document);
    // The view gets a bare pointer; score is declared before it and therefore outlives it.
    auto score = std::make_shared<tavlo::Score>(tavlo::Reader::fromDocument(document));
    PianoRollView view(score.get(), 0, 0);
    view.resize(900, 600);
    PianoRollCanvas& canvas = *view.canvas;
    QList<PianoRollEdit> edits;
    view.editRequested = [&](const PianoRollEdit& e) { edits.push_back(e); };
    // The gutter is clicked in window coordinates, so the scroll offset is taken off the row's y
    // below.
    const int s = view.scrollArea->verticalScrollBar()->value();

    // Ruler: right click selects bar 2, Shift extends by bar 1; left click clears and moves.
    const int bar2 = int(canvas.barX[1]) + 20;
    QTest::mouseClick(view.ruler, Qt::RightButton, {}, {bar2, 10});
    EXPECT_EQ(canvas.selection.size(), 4);
    EXPECT_EQ(canvas.cursorBar, 1);
    // The click is 20 px into the bar, yet the cursor goes to the bar's first tick.
    EXPECT_EQ(canvas.cursorTick, 960 + 3840);
    QTest::mouseClick(view.ruler, Qt::RightButton, Qt::ShiftModifier, {20, 10});
    EXPECT_EQ(canvas.selection.size(), 8);
    QTest::mouseClick(view.ruler, Qt::LeftButton, {}, {bar2, 10});
    EXPECT_TRUE(canvas.selection.isEmpty());
    EXPECT_EQ(canvas.cursorTick, 960 + 3840);
    // The ruler gives a bar but no pitch.
    EXPECT_FALSE(canvas.cursorPitchSet);

    // Gutter: right click selects a pitch and skips the cursor follow; left adds at the cursor.
    const int y64 = (127 - 64) * 17 + 8 - s;
    // Cleared first, so that the check below proves the click sets it.
    view.skipCursorFollow = false;
    QTest::mouseClick(view.gutter, Qt::RightButton, {}, {40, y64});
    // Pitch 64 is fret 0: once in bar 1 and twice in bar 2. The cursor goes to the first of them.
    EXPECT_EQ(canvas.selection.size(), 3);
    EXPECT_TRUE(view.skipCursorFollow);
    EXPECT_EQ(canvas.cursorTick, 960);
    // One row up is pitch 65; the tick is the 960 left by the right click.
    QTest::mouseClick(view.gutter, Qt::LeftButton, {}, {40, y64 - 17});
    ASSERT_EQ(edits.size(), 1);
    EXPECT_EQ(std::make_tuple(edits[0].kind, edits[0].tick, edits[0].pitch), std::make_tuple(0, 960, 65));
}
