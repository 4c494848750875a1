/*
 * Drives a score page with synthetic mouse, key and context menu events and checks where the
 * cursor, selection and drag state end up. A fixture builds a small score, replaces the computed
 * layout with hand-written rows and bars, and counts the page's signals. Hit tests call the page
 * directly with coordinates; input tests send events through the application, as a real window
 * would receive them. Both rely on the same numbers: bars 200 pixels wide starting at x 100, and
 * ticks of 960 per quarter. Playback, hover and cached cursor state are reached through the page's
 * test probes.
 */
#include "view/scorepage.h"
#include "view/spelling.h"

#include "widget_support.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

using namespace tavlo;
using namespace tavlo::widgettest;

namespace {

// Distance between two staff lines in pixels; tabGap is the same for two tablature strings.
// Expected heights below are multiples of these.
constexpr double ss = 5.858267784118652;
constexpr double tabGap = 9.070866584777832;

// Two tracks of three bars, laid out by hand in the vertical screen view
// (no view margin, one pixel per unit). Bar 0: voice 0 a quarter (string 1,
// open E) at 960, then a quarter; voice 1 a quarter on string 2 fret 5 (the
// same E) at 960. Bar 1 is empty. Bar 2: voice 0 a half; voice 1 two
// quarters, so at 9600 + 960 only voice 1 has a beat.
std::shared_ptr<Score> inputScore()
{
    Track a = guitar(3, "Lead");
    addBeat(a.bars[0], 4, {{1, 0}});
    addBeat(a.bars[0], 4, {{3, 2}});
    // Each pair is a string and a fret, and the last argument is the voice, 0 when left out. Beats
    // are appended, so the order of calls fixes the beat indexes that the tests expect.
    addBeat(a.bars[0], 4, {{2, 5}}, 1);
    addBeat(a.bars[2], 2, {{1, 7}});
    addBeat(a.bars[2], 4, {{4, 2}}, 1);
    addBeat(a.bars[2], 4, {{4, 4}}, 1);
    Track b = guitar(3, "Bass");
    addBeat(b.bars[0], 1, {{6, 3}});
    return scoreWith({a, b});
}

// A page with its layout written in by hand and a counter or list for each signal. The connected
// lambdas hold this object's address, so an Input must stay where it was constructed. Most cases
// build a new one to start from zero counts and no selection.
struct Input {
    std::unique_ptr<ScorePage> page = std::make_unique<ScorePage>();
    int moved = 0, released = 0, started = 0, dragged = 0, menus = 0;
    std::vector<std::pair<int, Qt::KeyboardModifiers>> keys;
    std::vector<std::tuple<int, int, int, int>> mixTables;

    explicit Input(bool multitrack = false)
    {
        page->setScore(inputScore());
        // Turns vertical mode on, then page mode off in the next call; each call passes the other
        // modes back unchanged.
        page->setLayoutModes(page->layoutMode().pageMode, true, page->layoutMode().horizontalMode);
        page->setLayoutModes(false, page->layoutMode().verticalMode, page->layoutMode().horizontalMode);
        page->setMultitrack(multitrack);
        page->testProbes().systemLeft() = 100;
        page->resize(1000, 600);
        auto row = [](double top) {
            SystemRow r;
            r.top = top;
            r.notationTop = top + 40;
            r.tabTop = top + 110;
            r.bottom = top + 180;
            return r;
        };
        // Each bar gives its index, left edge and width, then its beat positions as pairs of tick
        // and x within the bar, and near the end the tick at which the bar stops. A bar lasts 3840
        // ticks, so bar 2 runs from 8640 to 12480.
        const QList<BarLayout> bars{
            BarLayout{0, 0, 200, 10, {{960, 20}, {1920, 70}}, 190, 4800, {}},
            BarLayout{1, 200, 200, 10, {{4800, 20}}, 190, 8640, {}},
            BarLayout{2, 400, 200, 10, {{8640, 20}, {9600, 70}}, 190, 12480, {}},
        };
        page->testProbes().rows() = {row(0)};
        page->testProbes().rowBars() = {bars};
        if (multitrack) {
            // The second row repeats the bars 200 pixels lower. The first ends at 180, which
            // leaves a gap of 20 that belongs to neither.
            page->testProbes().rows().push_back(row(200));
            page->testProbes().rowBars().push_back(bars);
            page->testProbes().rowTracks() = {0, 1};
        }
        // Has to follow the rows and their tracks, because the map from bar to row is derived from
        // them.
        page->rebuildBarToRow();
        ScorePage* p = &*page;
        QObject::connect(p, &ScorePage::cursorMoved, [this] { ++moved; });
        QObject::connect(p, &ScorePage::mouseReleased, [this] { ++released; });
        QObject::connect(p, &ScorePage::dragStarted, [this] { ++started; });
        QObject::connect(p, &ScorePage::selectionDragged, [this] { ++dragged; });
        QObject::connect(p, &ScorePage::contextMenuRequested, [this](const QPoint&) { ++menus; });
        QObject::connect(p, &ScorePage::keyPressed,
                         [this](int key, Qt::KeyboardModifiers m) { keys.emplace_back(key, m); });
        QObject::connect(p, &ScorePage::mixTableActivated,
                         [this](int t, int b, int v, int i) { mixTables.emplace_back(t, b, v, i); });
    }

    // x of a tick in bar `bar`, in widget pixels (the layouts above).
    static double xOf(int bar, double beatX) { return 100 + 200 * bar + beatX; }

    // Sends the event straight to the page and returns once it is handled. As in Qt, button is the
    // one that changed and held is the state after the event: a move has no changed button, and a
    // release no longer holds the left one.
    void mouse(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QMouseEvent event(type, at, page->mapToGlobal(at), button, held, modifiers);
        QCoreApplication::sendEvent(page.get(), &event);
    }
    void press(QPointF at) { mouse(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton); }
    void moveHeld(QPointF at) { mouse(QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton); }
    void release(QPointF at) { mouse(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton); }
    void doubleClick(QPointF at) { mouse(QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton); }
    bool key(int key, Qt::KeyboardModifiers modifiers)
    {
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        // Key events start out accepted. Clearing the flag makes the return value tell whether the
        // page took the key.
        event.setAccepted(false);
        QCoreApplication::sendEvent(page.get(), &event);
        return event.isAccepted();
    }
    // Height of a note head in the first row. The note is spelled in the bar's key to get its
    // staff step; step 38 falls on the top line, and each step below it adds half a staff space.
    double headY(int track, int bar, int string, int fret) const
    {
        const Track& t = page->shownScore()->tracks[static_cast<std::size_t>(track)];
        Note n;
        n.string = string;
        n.fret = fret;
        const int step = spellNote(t, n, t.bars[static_cast<std::size_t>(bar)].key,
                                   page->notationTransposition(track)).staffStep;
        return page->systemRows()[0].notationTop + (19 - step * 0.5) * ss;
    }
};

TEST(ScorePageHitTest, StaffAndString)
{
    // Halfway between the lowest staff line, four spaces below 40, and the top string at 110. A
    // click exactly here counts as tablature, and anything above it as notation.
    const double mid = (40 + 4 * ss + 110) * 0.5;
    struct Case {
        double y;
        bool notation;
        int string;
    };
    // On the tablature the nearest string wins: 2.49 gaps down is string 3, 2.5 is string 4.
    // Beyond the outer strings the result is clamped, so 179, more than seven gaps down, still
    // gives 6. A click on the notation leaves the string at the 3 set beforehand.
    for (Case c : {Case{mid, false, 1}, {mid - 0.01, true, 3}, {110 + 2 * tabGap, false, 3},
                   {110 + 2.49 * tabGap, false, 3}, {110 + 2.5 * tabGap, false, 4}, {179, false, 6}}) {
        SCOPED_TRACE(c.y);
        Input in;
        { tavlo::Cursor moved = in.page->editCursor(); moved.string = 3; in.page->setCursor(moved); }
        // Bar 1 is empty, so there is no note that could change the string.
        ASSERT_TRUE(in.page->placeCursorAt(Input::xOf(1, 20), c.y));
        EXPECT_EQ(in.page->staffCursor().cursorOnNotation, c.notation);
        EXPECT_EQ(in.page->editCursor().string, c.string);
        EXPECT_EQ(in.page->editCursor().bar, 1);
    }
}

TEST(ScorePageHitTest, MissesOutsideRowsAndBars)
{
    Input in;
    { tavlo::Cursor moved = in.page->editCursor(); moved.bar = 2; in.page->setCursor(moved); }
    // One point beyond each edge: below the row's bottom at 180, left of the first bar at 100,
    // right of the last bar's end at 700, and above the row. The cursor waits in bar 2 so that an
    // unwanted move would show.
    for (QPointF p : {QPointF(Input::xOf(0, 20), 181), QPointF(99, 100), QPointF(701, 100), QPointF(150, -1)}) {
        SCOPED_TRACE(p.x());
        EXPECT_FALSE(in.page->placeCursorAt(p.x(), p.y()));
        EXPECT_EQ(in.page->editCursor().bar, 2);
    }
    in.page->setScore(nullptr);
    EXPECT_FALSE(in.page->placeCursorAt(150, 100));
}

TEST(ScorePageHitTest, NoteVoiceAndTick)
{
    Input in;
    const double y = in.headY(0, 0, 1, 0);
    // Two equally near E heads at 960, voice 0 (string 1) and voice 1 (string 2):
    // the cursor's voice wins.
    for (int voice : {0, 1}) {
        SCOPED_TRACE(voice);
        { tavlo::Cursor moved = in.page->editCursor(); moved.voice = voice; in.page->setCursor(moved); }
        ASSERT_TRUE(in.page->placeCursorAt(Input::xOf(0, 22), y));
        EXPECT_EQ(in.page->editCursor().voice, voice);
        EXPECT_EQ(in.page->editCursor().string, voice == 0 ? 1 : 2);
        EXPECT_EQ(in.page->editCursor().beat, 0);
        EXPECT_TRUE(in.page->staffCursor().cursorOnNote);
        EXPECT_TRUE(in.page->staffCursor().cursorOnNotation);
    }
    // The nearest beat position: between 960 (x 20) and 1920 (x 70) at 46 the second wins.
    { tavlo::Cursor moved = in.page->editCursor(); moved.voice = 0; in.page->setCursor(moved); }
    // Height 150 is about 4.4 gaps below the top string, so it addresses the tablature, where no
    // note head can attract the click.
    ASSERT_TRUE(in.page->placeCursorAt(Input::xOf(0, 46), 150));
    EXPECT_EQ(in.page->cursorTick(), 1920);
    EXPECT_EQ(in.page->editCursor().beat, 1);
    // Equally near: the earlier position.
    ASSERT_TRUE(in.page->placeCursorAt(Input::xOf(0, 45), 150));
    EXPECT_EQ(in.page->cursorTick(), 960);

    // Where only voice 1 has a beat (bar 2 at 9600), the voice switches.
    { tavlo::Cursor moved = in.page->editCursor(); moved.voice = 0; in.page->setCursor(moved); }
    ASSERT_TRUE(in.page->placeCursorAt(Input::xOf(2, 70), 110 + 5 * tabGap));
    // Voice 0 has a half note from 8640, which is still sounding at 9600 but does not start there.
    EXPECT_EQ(in.page->editCursor().voice, 1);
    EXPECT_EQ(in.page->editCursor().beat, 1);
    // The click was on string 6, while the beat's note is on string 4.
    EXPECT_FALSE(in.page->staffCursor().cursorOnNote);

    // An empty bar: after the voice's last beat, the clicked tick remembered.
    ASSERT_TRUE(in.page->placeCursorAt(Input::xOf(1, 20), 150));
    EXPECT_EQ(in.page->editCursor().bar, 1);
    // With no beats in the bar, index 0 is the place after the last one. No beat supplies a tick
    // there, so the page keeps the clicked one, 4800.
    EXPECT_EQ(in.page->editCursor().beat, 0);
    EXPECT_EQ(in.page->testProbes().cachedCursorTick(), 4800);
    EXPECT_EQ(in.page->testProbes().cachedCursorKey(), std::make_pair(1, 1));
}

TEST(ScorePageHitTest, StaffStepAndAccidentalOnTheNotation)
{
    Input in;
    in.page->shownScore()->tracks[0].bars[1].key = 2;  // D major: F and C sharp
    // The top line is step 38 (F); one staff space lower is step 36 (D).
    ASSERT_TRUE(in.page->placeCursorAt(Input::xOf(1, 20), 40));
    EXPECT_EQ(in.page->staffCursor().cursorStaffStep, 38);
    EXPECT_EQ(in.page->staffCursor().cursorAccidental, 1);
    // One staff space is two steps, which takes F down to D. The key signature does not alter D,
    // so the accidental returns to 0.
    ASSERT_TRUE(in.page->placeCursorAt(Input::xOf(1, 20), 40 + ss));
    EXPECT_EQ(in.page->staffCursor().cursorStaffStep, 36);
    EXPECT_EQ(in.page->staffCursor().cursorAccidental, 0);
    EXPECT_FALSE(in.page->staffCursor().cursorOnNote);
}

TEST(ScorePageHitTest, ClickInAnotherTracksRowSwitchesTrack)
{
    Input in(true);
    ASSERT_EQ(in.page->barRowIndex(), (std::vector<int>{0, 0, 0}));
    // The second row starts at 200 and its tablature at 310. Height 350 is 4.4 gaps below that,
    // hence string 5.
    ASSERT_TRUE(in.page->placeCursorAt(Input::xOf(0, 20), 200 + 150));
    EXPECT_EQ(in.page->editCursor().track, 1);
    // The map covers the current track only, so switching the track redirects every bar to the
    // second row.
    EXPECT_EQ(in.page->barRowIndex(), (std::vector<int>{1, 1, 1}));
    EXPECT_EQ(in.page->editCursor().voice, 0);
    EXPECT_EQ(in.page->editCursor().string, 5);
}

TEST(ScorePageInput, PressClearsSelectionAndStartsADrag)
{
    struct Case {
        const char* name;
        QPointF at;
        bool playing;
        int moved;
        bool dragging;
    };
    // A press clears the selection whether or not it hits a bar. Only a hit while stopped begins a
    // drag, and only a miss during playback reports no cursor move.
    for (Case c : {Case{"hit", {Input::xOf(0, 20), 150}, false, 1, true},
                   {"hit while playing", {Input::xOf(0, 20), 150}, true, 1, false},
                   {"miss", {50, 50}, false, 1, false},
                   {"miss while playing", {50, 50}, true, 0, false}}) {
        SCOPED_TRACE(c.name);
        Input in;
        in.page->setSelectionActive(true);
        { ScorePage::Selection range = in.page->selection(); range.wholeBars = true; in.page->setSelection(range); }
        in.page->testProbes().keySelecting() = true;
        // Zero or more is a playback position, -1 means stopped.
        in.page->testProbes().playbackTick() = c.playing ? 960 : -1;
        in.press(c.at);
        EXPECT_FALSE(in.page->selection().active || in.page->selection().wholeBars || in.page->isKeySelecting());
        EXPECT_EQ(in.moved, c.moved);
        EXPECT_EQ(in.page->isDragSelecting(), c.dragging);
        EXPECT_EQ(in.started, c.dragging ? 1 : 0);
    }
}

TEST(ScorePageInput, DragSelectsOnlyBeyondTheStartDistance)
{
    Input in;
    const QPointF start(Input::xOf(0, 20), 150);
    in.press(start);
    ASSERT_TRUE(in.page->isDragSelecting());
    EXPECT_EQ(in.page->selection().anchorBar, 0);
    EXPECT_EQ(in.page->selection().anchorTick, 960);
    const int d = QApplication::startDragDistance();
    in.moveHeld(start + QPointF(d - 1 - 1, 1));  // |dx| + |dy| = d - 1
    EXPECT_FALSE(in.page->selection().active);
    EXPECT_EQ(in.dragged, 0);
    // Lands on x 570, the second beat position of bar 2, well past the start distance. The
    // selection becomes active only now, although its anchor was set by the press.
    in.moveHeld(QPointF(Input::xOf(2, 70), 150));
    EXPECT_TRUE(in.page->selection().active);
    EXPECT_EQ(in.dragged, 1);
    EXPECT_EQ(in.page->selection().endBar, 2);
    EXPECT_EQ(in.page->selection().endTick, 9600);
    // One pixel further, the nearest beat position is still 9600.
    in.moveHeld(QPointF(Input::xOf(2, 71), 150));  // same position: no new report
    EXPECT_EQ(in.dragged, 1);
    in.release(QPointF(Input::xOf(1, 20), 150));
    EXPECT_FALSE(in.page->isDragSelecting());
    EXPECT_TRUE(in.page->selection().active);
    // The release updates the end once more before the drag stops, so the selection ends at the
    // release point and not at the last move.
    EXPECT_EQ(in.page->selection().endBar, 1);
    EXPECT_EQ(in.released, 1);

    // A short drag and release: no selection.
    Input shortDrag;
    shortDrag.press(start);
    shortDrag.moveHeld(start + QPointF(1, 0));
    shortDrag.release(start + QPointF(1, 0));
    EXPECT_FALSE(shortDrag.page->selection().active);
    EXPECT_EQ(shortDrag.dragged, 0);
    EXPECT_EQ(shortDrag.released, 1);

    // While playing dragSelectTo does nothing.
    Input playing;
    // Set by hand so that playback alone can stop the call. Tick 0 already counts as playing.
    playing.page->testProbes().dragSelecting() = true;
    playing.page->testProbes().playbackTick() = 0;
    playing.page->dragSelectTo(Input::xOf(2, 70), 150);
    EXPECT_FALSE(playing.page->selection().active);
}

TEST(ScorePageInput, PositionAtClampsToTheCurrentTracksRows)
{
    Input in(true);
    struct Case {
        QPointF at;
        int bar;
        long tick;
    };
    // Points outside are pulled to the nearest bar and beat position: x 0 gives the first tick of
    // bar 0, x 5000 the last position of bar 2. Heights above or below the rows are accepted too.
    for (Case c : {Case{{0, 100}, 0, 960}, {{5000, 100}, 2, 9600}, {{Input::xOf(1, 150), 900}, 1, 4800},
                   {{Input::xOf(0, 69), -40}, 0, 1920}}) {
        SCOPED_TRACE(c.at.x());
        const auto p = in.page->positionAt(c.at.x(), c.at.y());
        ASSERT_TRUE(p.has_value());
        EXPECT_EQ(*p, std::make_pair(c.bar, c.tick));
    }
    in.page->setScore(nullptr);
    EXPECT_FALSE(in.page->positionAt(100, 100).has_value());
}

TEST(ScorePageInput, DoubleClickSelectsTheWholeBar)
{
    struct Case {
        int bar;
        int overfullStart;  // 0: none
        long end;
    };
    // A whole bar ends one tick before the next begins: 960 + 3840 - 1 = 4799. If a beat starts
    // beyond that, the end moves out to its start, here 12580 instead of 12479.
    for (Case c : {Case{0, 0, 960 + 3840 - 1}, {2, 8640 + 3840 + 100, 8640 + 3840 + 100}}) {
        SCOPED_TRACE(c.bar);
        Input in;
        if (c.overfullStart) {
            Beat& extra = addBeat(in.page->shownScore()->tracks[0].bars[2], 4, {{1, 1}});
            // The start is overwritten after the beat is appended, which places it 100 ticks past
            // the bar's end.
            extra.start = c.overfullStart;
        }
        in.doubleClick(QPointF(Input::xOf(c.bar, 20), 150));
        EXPECT_TRUE(in.page->selection().active && in.page->isDragSelecting() && in.page->selection().wholeBars);
        EXPECT_EQ(in.page->selection().anchorBar, c.bar);
        EXPECT_EQ(in.page->selection().anchorTick, in.page->shownScore()->tracks[0].bars[static_cast<std::size_t>(c.bar)].start);
        EXPECT_EQ(in.page->selection().endBar, c.bar);
        EXPECT_EQ(in.page->selection().endTick, c.end);
        EXPECT_EQ(in.moved, 1);
        EXPECT_EQ(in.started, 1);
        // Dragging on extends bar by bar, to the end of the bar reached.
        in.moveHeld(QPointF(Input::xOf(1, 150), 150));
        // From bar 0 this drag goes forward, from bar 2 backward. In both cases the end is the
        // last tick of bar 1, 4800 + 3840 - 1 = 8639.
        EXPECT_EQ(in.page->selection().endBar, 1);
        EXPECT_EQ(in.page->selection().endTick, 4800 + 3840 - 1);
    }
    Input playing;
    playing.page->testProbes().playbackTick() = 960;
    playing.page->setSelectionActive(true);
    playing.doubleClick(QPointF(Input::xOf(0, 20), 150));
    // During playback a double-click still moves the cursor and drops the old selection, but
    // starts neither a bar selection nor a drag.
    EXPECT_FALSE(playing.page->selection().active || playing.page->isDragSelecting());
    EXPECT_EQ(playing.moved, 1);
    EXPECT_EQ(playing.started, 0);
}

TEST(ScorePageInput, KeysGoToTheEditorOrTheShortcuts)
{
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        bool editor;
    };
    // Plain and shifted keys go to the editor, and so do arrows with Ctrl and Shift. Ctrl+C and
    // the Alt combinations stay unaccepted, which leaves them to the shortcuts.
    for (Case c : {Case{Qt::Key_C, Qt::ControlModifier, false}, {Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier, true},
                   {Qt::Key_Left, Qt::ShiftModifier, true}, {Qt::Key_Right, Qt::AltModifier | Qt::ShiftModifier, false},
                   {Qt::Key_5, Qt::NoModifier, true}, {Qt::Key_Up, Qt::ShiftModifier, true},
                   {Qt::Key_Z, Qt::AltModifier, false}}) {
        SCOPED_TRACE(c.key);
        Input in;
        const bool accepted = in.key(c.key, c.modifiers);
        EXPECT_EQ(accepted, c.editor);
        EXPECT_EQ(in.keys.size(), c.editor ? 1u : 0u);
        if (c.editor) {
            EXPECT_EQ(in.keys[0], std::make_pair(c.key, c.modifiers));
        }
    }
    Input none;
    // Removes every receiver of the signal. With nobody listening the page must not claim the key,
    // or it would be swallowed.
    QObject::disconnect(&*none.page, &ScorePage::keyPressed, nullptr, nullptr);
    EXPECT_FALSE(none.key(Qt::Key_5, Qt::NoModifier));

    Input escape;
    escape.page->setSelectionActive(true);
    escape.page->testProbes().dragSelecting() = true;
    // Escape is handled by the page itself: it is accepted and ends selection and drag, but is not
    // passed on as a key.
    EXPECT_TRUE(escape.key(Qt::Key_Escape, Qt::NoModifier));
    EXPECT_FALSE(escape.page->selection().active || escape.page->isDragSelecting());
    EXPECT_EQ(escape.moved, 1);
    EXPECT_TRUE(escape.keys.empty());
}

TEST(ScorePageInput, MixTableMarker)
{
    for (const char* name : {"Lead", "<b>Lead</b>", "<img src=x>", "Tom & Jerry"}) {
        SCOPED_TRACE(name);
        Input in;
        MixTableMarker marker;
        marker.box = QRectF(300, 20, 14, 14);
        marker.track = 0;
        marker.bar = 1;
        marker.voice = 1;
        marker.beat = 3;
        marker.text = QString::fromUtf8(name);
        // Markers are identified by their index in this list, so the single one is 0, and -1 means
        // none.
        in.page->testProbes().mixTableMarkers() = {marker};
        in.page->show();

        // The box starts at 300 and is hit from 298 on, so 298.5 is inside and 297.5 is outside.
        EXPECT_EQ(in.page->mixTableMarkerAt(298.5, 20), 0);   // grown by 2
        EXPECT_EQ(in.page->mixTableMarkerAt(297.5, 20), -1);
        in.mouse(QEvent::MouseMove, QPointF(305, 25), Qt::NoButton, Qt::NoButton);
        EXPECT_EQ(in.page->testProbes().hoveredMixTableMarker(), 0);
        EXPECT_EQ(in.page->cursor().shape(), Qt::PointingHandCursor);

        const QString tip = toolTipAt(*in.page, QPoint(305, 25));
        // The name must come back literally after the prefix, so markup in it has to be escaped in
        // the tip.
        EXPECT_EQ(richToPlain(tip), QStringLiteral("Mix Table: ") + QString::fromUtf8(name));
        EXPECT_FALSE(tip.contains(QStringLiteral("<b>")) || tip.contains(QStringLiteral("<img")));
        EXPECT_TRUE(toolTipAt(*in.page, QPoint(600, 25)).isEmpty());

        // A press on the marker changes nothing; a double-click opens it.
        { tavlo::Cursor moved = in.page->editCursor(); moved.bar = 2; in.page->setCursor(moved); }
        // A press elsewhere would clear this selection, so its survival shows that the marker
        // takes the press before the normal handling.
        in.page->setSelectionActive(true);
        in.press(QPointF(305, 25));
        EXPECT_EQ(in.page->editCursor().bar, 2);
        EXPECT_TRUE(in.page->selection().active);
        EXPECT_EQ(in.moved, 0);
        in.doubleClick(QPointF(305, 25));
        // The signal carries the marker's own track, bar, voice and beat, not the cursor's, which
        // is in bar 2.
        EXPECT_EQ(in.mixTables, (std::vector<std::tuple<int, int, int, int>>{{0, 1, 1, 3}}));

        in.mouse(QEvent::MouseMove, QPointF(600, 25), Qt::NoButton, Qt::NoButton);
        EXPECT_EQ(in.page->cursor().shape(), Qt::ArrowCursor);
        // Hovers the marker again, so that the Leave event has a hover state and a hand cursor to
        // undo.
        in.mouse(QEvent::MouseMove, QPointF(305, 25), Qt::NoButton, Qt::NoButton);
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(in.page.get(), &leave);
        EXPECT_EQ(in.page->testProbes().hoveredMixTableMarker(), -1);
        EXPECT_EQ(in.page->cursor().shape(), Qt::ArrowCursor);
    }
}

TEST(ScorePageInput, ContextMenu)
{
    struct Case {
        const char* name;
        QPoint at;
        bool selection;
        QContextMenuEvent::Reason reason;
        bool accepted;
        int menus;
        int moved;
    };
    // A mouse request without a selection first moves the cursor to the bar under the pointer, and
    // is refused where there is none. With a selection the cursor stays put and the menu opens
    // anywhere. A keyboard request ignores the position, so it succeeds at the same point where
    // the mouse fails.
    for (Case c : {Case{"outside, mouse", {50, 50}, false, QContextMenuEvent::Mouse, false, 0, 0},
                   {"on a bar, mouse", {320, 150}, false, QContextMenuEvent::Mouse, true, 1, 1},
                   {"outside with a selection", {50, 50}, true, QContextMenuEvent::Mouse, true, 1, 0},
                   {"keyboard", {50, 50}, false, QContextMenuEvent::Keyboard, true, 1, 0}}) {
        SCOPED_TRACE(c.name);
        Input in;
        in.page->setSelectionActive(c.selection);
        QContextMenuEvent event(c.reason, c.at, in.page->mapToGlobal(c.at));
        QCoreApplication::sendEvent(in.page.get(), &event);
        EXPECT_EQ(event.isAccepted(), c.accepted);
        EXPECT_EQ(in.menus, c.menus);
        EXPECT_EQ(in.moved, c.moved);
    }
}

}  // namespace
