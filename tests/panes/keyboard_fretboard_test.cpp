// The piano keyboard and the fretboard: geometry, hit tests, tooltips, the
// percussion case and painted marks.

#include "panes/fretboard.h"
#include "panes/pianokeyboard.h"
#include "score_builders.h"

#include <QImage>
#include <QMouseEvent>
#include <QPixmap>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Sends a move with no button held straight to the widget. sendEvent returns after the handler has
// run, so a tooltip can be checked on the next line.
void move(QWidget& widget, QPointF at)
{
    QMouseEvent event(QEvent::MouseMove, at, widget.mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &event);
}

// The result tells whether the widget took the press: a mouse event starts out accepted, and false
// means a handler ignored it.
bool press(QWidget& widget, QPointF at, Qt::MouseButton button)
{
    QMouseEvent event(QEvent::MouseButtonPress, at, widget.mapToGlobal(at), button, button, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &event);
    return event.isAccepted();
}

// The margins let anti-aliased or slightly blended red still count, while white, grey and black
// all fail on at least one channel.
bool reddish(QRgb c)
{
    return qRed(c) > 200 && qGreen(c) < 80 && qBlue(c) < 80;
}

// Strings number from 1 at index 0, and each is five semitones below the one before: six strings
// give 64, 59, 54, 49, 44, 39. The 40 from assign is overwritten by the loop.
tavlo::Track withStrings(int count)
{
    tavlo::Track t = tavlo::test::guitar();
    t.tuning.assign(size_t(count), 40);
    for (int s = 0; s < count; ++s)
        t.tuning[size_t(s)] = 64 - 5 * s;
    t.stringCount = count;
    return t;
}

}  // namespace

TEST(PianoKeyboard, KeyRectanglesFollowTheWhiteKeyGrid)
{
    PianoKeyboard keyboard;
    // An octave is 85 wide and holds seven white keys. Note 60 is four octaves above 12, so x = 4
    // * 85 = 340; note 107 is the 56th white key, so x = 55 * 85 / 7 = 667.857. Black key 13 is
    // centred on the edge between two white keys: 8.257 + 7.771 / 2 = 12.143 = 85 / 7.
    struct Case {
        int note;
        double x;
        double width;
    } cases[] = {
        {12, 0.0, 85.0 / 7}, {13, 8.257, 7.771}, {60, 340.0, 85.0 / 7}, {61, 348.257, 7.771}, {107, 667.857, 85.0 / 7},
    };
    for (const Case& c : cases) {
        const QRectF r = keyboard.keyRect(c.note);
        EXPECT_NEAR(r.x(), c.x, 0.001) << c.note;
        EXPECT_NEAR(r.width(), c.width, 0.001) << c.note;
    }
    // The keyboard covers notes 12 to 107; the neighbours on both sides get an empty rectangle.
    EXPECT_TRUE(keyboard.keyRect(11).isEmpty());
    EXPECT_TRUE(keyboard.keyRect(108).isEmpty());
    // x = 10 lies within white key 12 (0 to 12.14) and black key 13 (8.26 to 16.03), so y alone
    // decides here. At y = 64 the point is already below the keys.
    EXPECT_EQ(keyboard.keyAt(10, 20), 13);  // the black key wins over the white one below it
    EXPECT_EQ(keyboard.keyAt(10, 50), 12);
    EXPECT_EQ(keyboard.keyAt(10, 64), -1);
}

TEST(PianoKeyboard, LeftPressReportsTheKeyTooltipNamesItRightPressIsIgnored)
{
    PianoKeyboard keyboard;
    QList<int> clicked;
    keyboard.onNoteClicked = [&](int note) { clicked << note; };
    EXPECT_TRUE(press(keyboard, {10, 50}, Qt::LeftButton));
    // An ignored right press must not reach the callback either, so the list below holds a single
    // 12.
    EXPECT_FALSE(press(keyboard, {10, 50}, Qt::RightButton));
    EXPECT_EQ(clicked, QList<int>{12});

    const QRectF r = keyboard.keyRect(61);
    move(keyboard, r.center());
    // Octaves are counted so that note 60 is C4, which makes 61 C#4 and agrees with the "C0" label
    // under key 12.
    EXPECT_EQ(keyboard.toolTip(), QStringLiteral("C#4 (MIDI 61)"));
    move(keyboard, {10, 64});  // over no key: the tooltip stays
    EXPECT_EQ(keyboard.toolTip(), QStringLiteral("C#4 (MIDI 61)"));
}

TEST(PianoKeyboard, PaintsFilledDotsRingsGreyKeysAndOctaveLabels)
{
    PianoKeyboard keyboard;
    // Eight octaves of 85 make 680, so at this size keyRect coordinates can be used directly as
    // pixels of the grabbed image.
    keyboard.resize(680, 64);
    // A dot sits 13 pixels above the lower end of its key. Rounding down picks the pixel that
    // contains the centre.
    auto dotCentre = [&](int note) {
        const QRectF r = keyboard.keyRect(note);
        return QPoint(int(std::floor(r.x() + r.width() / 2)), int(std::floor(r.height() - 13)));
    };
    // The unmarked image is the baseline: it shows that the red found later comes from the marks,
    // and the grey and label checks use it too.
    const QImage before = keyboard.grab().toImage();
    EXPECT_FALSE(reddish(before.pixel(dotCentre(60))));

    keyboard.beatNotes = {60};
    keyboard.contextNotes = {60, 64};
    const QImage marked = keyboard.grab().toImage();
    EXPECT_TRUE(reddish(marked.pixel(dotCentre(60))));   // in both sets: one filled dot
    EXPECT_FALSE(reddish(marked.pixel(dotCentre(64))));  // context only: a ring, open centre
    // Counts red in the 9 by 9 block around the centre, so the test needs no exact ring radius or
    // line width.
    int ringPixels = 0;
    const QPoint c = dotCentre(64);
    for (int dx = -4; dx <= 4; ++dx)
        for (int dy = -4; dy <= 4; ++dy)
            ringPixels += reddish(marked.pixel(c + QPoint(dx, dy))) ? 1 : 0;
    EXPECT_GT(ringPixels, 4);

    // A valid but empty playable set means that no key can be played, so the whole keyboard turns
    // grey. The probes take both ends and both key colours, and avoid the marked keys 60 and 64.
    keyboard.playableValid = true;
    keyboard.playableNotes.clear();
    const QImage grey = keyboard.grab().toImage();
    for (int note : {12, 13, 59, 107}) {
        const QPoint probe = keyboard.keyRect(note).center().toPoint();
        // A grey veil darkens a white key and lightens a black one.
        if (PianoKeyboard::isBlack(note))
            EXPECT_GT(qGray(grey.pixel(probe)), qGray(before.pixel(probe))) << note;
        else
            EXPECT_LT(qGray(grey.pixel(probe)), qGray(before.pixel(probe))) << note;
    }
    // Labels: "C0" under key 12 .. "C7" under key 96, grey text near the bottom.
    auto labelInk = [&](const QImage& image, int note) {
        // Counts dark pixels in the lower rows, kept in from both sides so that the key's borders
        // are not taken for text.
        const QRectF r = keyboard.keyRect(note);
        int ink = 0;
        for (int x = int(r.x()) + 2; x < int(r.right()) - 1; ++x)
            for (int y = 48; y < 60; ++y)
                ink += qGray(image.pixel(x, y)) < 200 ? 1 : 0;
        return ink;
    };
    EXPECT_GT(labelInk(before, 12), 0);
    EXPECT_GT(labelInk(before, 96), 0);
    // Key 14 carries no label, so zero here shows that the counts above come from text.
    EXPECT_EQ(labelInk(before, 14), 0);
}

TEST(Fretboard, GeometryAtTheToolbarSize)
{
    Fretboard board;
    board.track = withStrings(6);
    // Fret positions follow equal temperament from the nut at 20 with a string length of 932: fret
    // 12 is at half of it, 20 + 466 = 486, and fret 24 at three quarters, 20 + 699 = 719. Fret 1
    // gives 20 + 932 * (1 - 2^(-1/12)) = 72.31.
    EXPECT_NEAR(board.fretX(1), 72.31, 0.01);
    EXPECT_NEAR(board.fretX(12), 486.0, 1e-9);
    EXPECT_NEAR(board.fretX(24), 719.0, 1e-9);
    EXPECT_DOUBLE_EQ(board.fretX(0), 20.0);
    // The outer strings keep 9 pixels from the edges of the 96 pixel board, which leaves 78 / 5 =
    // 15.6 between strings.
    const double ys[] = {9, 24.6, 40.2, 55.8, 71.4, 87};
    for (int s = 1; s <= 6; ++s)
        EXPECT_NEAR(board.stringY(s), ys[s - 1], 1e-9) << s;
    struct Height {
        int strings;
        int height;
    } heights[] = {{4, 96}, {5, 96}, {6, 96}, {7, 108}, {8, 123}};
    for (const Height& h : heights)
        EXPECT_EQ(Fretboard::heightFor(h.strings), h.height) << h.strings;
    EXPECT_EQ(board.markPixelSize(16), 10);
    EXPECT_EQ(board.markPixelSize(17), 8);
    EXPECT_EQ(board.markPixelSize(24), 8);
}

TEST(Fretboard, InlaysCountFromTheCapo)
{
    Fretboard board;
    board.track = withStrings(6);
    std::vector<std::pair<int, int>> frets;
    for (const Fretboard::Inlay& inlay : board.inlays())
        frets.push_back({inlay.fret, inlay.dots});
    const std::vector<std::pair<int, int>> expected = {{3, 1},  {5, 1},  {7, 1},  {9, 1},  {12, 2}, {15, 1},
                                                       {17, 1}, {19, 1}, {21, 1}, {24, 2}};
    EXPECT_EQ(frets, expected);
    board.track.offset = 2;
    const Fretboard::Inlay first = board.inlays().front();
    EXPECT_EQ(first.fret, 3);
    // With the capo at 2 the inlay keeps its number 3 but is drawn at fret 5 of the neck, midway
    // between wires 4 and 5.
    EXPECT_DOUBLE_EQ(first.x, (board.fretX(4) + board.fretX(5)) / 2);
}

TEST(Fretboard, HitTestCases)
{
    Fretboard board;
    board.track = withStrings(6);
    // A position is string, then fret. Strings start at 1, so string 0 stands for a miss, while
    // fret 0 on a real string is the open string.
    EXPECT_EQ(board.hitTest(10, board.stringY(6)), Fretboard::Position(6, 0));  // nut area
    EXPECT_EQ(board.hitTest((board.fretX(4) + board.fretX(5)) / 2, board.stringY(1)), Fretboard::Position(1, 5));
    EXPECT_EQ(board.hitTest(10, 1), Fretboard::Position(0, 0));      // above the board
    EXPECT_EQ(board.hitTest(-1, 40), Fretboard::Position(0, 0));
    EXPECT_EQ(board.hitTest(720, 40), Fretboard::Position(0, 0));

    board.track.offset = 3;
    // The open-string zone reaches a little past the capo: 40 percent of the next fret's width,
    // but at most 7. Here the width is about 44, so 17.6 is cut to 7. Beyond the zone, frets count
    // from the capo, hence 1 and not 4.
    const double zone = std::min(0.4 * (board.fretX(4) - board.fretX(3)), 7.0);
    EXPECT_EQ(board.hitTest(board.fretX(3) + zone - 0.2, board.stringY(2)), Fretboard::Position(2, 0));
    EXPECT_EQ(board.hitTest(board.fretX(3) + zone + 0.5, board.stringY(2)), Fretboard::Position(2, 1));
    EXPECT_EQ(board.hitTest(5, board.stringY(2)), Fretboard::Position(2, 0));  // left of the capo: open

    tavlo::Track banjo = withStrings(5);
    banjo.isBanjo = true;
    board.track = banjo;
    // The banjo's fifth string starts at fret 5. Left of that its row is a miss, just past the
    // wire it is open, and string 4 at the same x is hit as usual.
    EXPECT_EQ(board.hitTest(board.fretX(5) - 6, board.stringY(5)), Fretboard::Position(0, 0));
    EXPECT_EQ(board.hitTest(board.fretX(5) + 1, board.stringY(5)), Fretboard::Position(5, 0));
    EXPECT_EQ(board.hitTest(board.fretX(5) - 6, board.stringY(4)).first, 4);

    tavlo::Track high = withStrings(6);
    high.tuning[0] = 120;  // frets past MIDI 127 are never reported
    board.track = high;
    // From an open pitch of 120 the highest fret within MIDI is 7, so a hit around fret 10 would
    // exceed 127.
    EXPECT_EQ(board.hitTest(board.fretX(10), board.stringY(1)), Fretboard::Position(0, 0));
}

TEST(Fretboard, PressTooltipAndThePercussionTrack)
{
    Fretboard board;
    board.track = withStrings(6);
    QList<Fretboard::Position> clicked;
    board.onPositionClicked = [&](int s, int f) { clicked << Fretboard::Position(s, f); };
    const QPointF fret3((board.fretX(2) + board.fretX(3)) / 2, board.stringY(1));
    EXPECT_TRUE(press(board, fret3, Qt::LeftButton));
    // The fretboard accepts the right press, unlike the keyboard, but does not report it: the list
    // still has one entry.
    EXPECT_TRUE(press(board, fret3, Qt::RightButton));
    EXPECT_EQ(clicked, QList<Fretboard::Position>{Fretboard::Position(1, 3)});
    move(board, fret3);
    // The pitch is the open string plus the fret, 64 + 3 = 67.
    EXPECT_EQ(board.toolTip(), QStringLiteral("String 1 · Fret 3 · MIDI 67"));
    move(board, {10, 1});
    // Off the strings the tooltip is cleared, whereas the keyboard keeps its last one.
    EXPECT_EQ(board.toolTip(), QString());

    // On percussion hitTest itself reports a miss, even on a marked position, so neither a tooltip
    // nor a click can come from it.
    board.track.isPercussion = true;
    board.beatMarks = {{1, 3}};
    move(board, fret3);
    EXPECT_EQ(board.toolTip(), QString());
    press(board, fret3, Qt::LeftButton);
    EXPECT_EQ(clicked.size(), 1);
    EXPECT_EQ(board.hitTest(fret3.x(), fret3.y()), Fretboard::Position(0, 0));
}

TEST(Fretboard, PaintsBeatMarksRedAndNoMarksOnPercussion)
{
    Fretboard board;
    board.track = withStrings(6);
    board.beatMarks = {{3, 5}};
    board.contextMarks = {{1, 7}};
    const QImage image = board.grab().toImage();
    EXPECT_EQ(image.size(), QSize(720, 96));
    // The probe lies beside the middle of the mark for string 3, fret 5, between wires 4 and 5.
    const QPoint beat(int((board.fretX(4) + board.fretX(5)) / 2) + 6, int(board.stringY(3)) - 4);
    const QRgb b = image.pixel(beat);
    EXPECT_TRUE(qRed(b) > 200 && qGreen(b) < 60) << std::hex << b;
    const QPoint context(int((board.fretX(6) + board.fretX(7)) / 2) + 8, int(board.stringY(1)) + 4);
    const QRgb c = image.pixel(context);
    // Context marks are a darker red than beat marks: the red channel stays between 110 and 160
    // instead of above 200.
    EXPECT_TRUE(qRed(c) > 110 && qRed(c) < 160 && qGreen(c) < 60) << std::hex << c;

    // The mark sets stay filled, so it is the painting that has to leave them out.
    board.track.isPercussion = true;
    const QImage drums = board.grab().toImage();
    EXPECT_NE(drums.pixel(beat), b);
}
