/*
 * Paints small guitar scores into a recording device and checks the recorded draw calls against
 * positions that the page and the layout helpers report. A test edits a track, wraps it in a
 * score, lays out a page and records one painting; the beam and tie primitives are also called
 * directly with plain coordinates. A recording is a snapshot, so a page or score changed later has
 * to be recorded again, and laid out again first if positions depend on the change. Draw calls
 * carry no musical meaning, so elements are recognised by glyph, pen width, size or place.
 * Changing such a value in the painter means changing it here too.
 */
#include "paint_support.h"

#include "view/glyphs.h"
#include "view/notation.h"
#include "view/painter.h"
#include "view/scorepage.h"

#include <QPainter>

#include <gtest/gtest.h>

using namespace tavlo;
using namespace tavlo::layouttest;
using namespace tavlo::painttest;

namespace {

// One bar of a guitar track, set up by `fill`, laid out in the export view.
struct OneBar {
    std::shared_ptr<Score> score;
    std::unique_ptr<ScorePage> page;
    // Holds the calls of one painting. A test that alters the page afterwards has to assign a new
    // recording, or it checks the old picture.
    std::unique_ptr<RecordingDevice> device;

    // The fill function works on a local track that is copied into the score once it returns.
    // References to beats or notes taken inside it therefore do not point into the laid out score;
    // tests read those through track().
    explicit OneBar(const std::function<void(Track&)>& fill, bool exportMode = true, int bars = 1)
    {
        Track t = guitar(bars);
        fill(t);
        score = documentScore({t});
        page = laidOutPage(score, exportMode);
        device = record(*page);
    }
    const Track& track() const { return score->tracks[0]; }
    // Measured on the first system, so this and headY() hold for bars laid out in that system.
    double top() const { return page->systemRows().front().notationTop; }
    // Goes from indices to the beat's start tick, then lets the page's layout turn the tick into
    // an x position.
    double x(int bar, int beat) const { return beatXOf(*page, bar, track().bars[static_cast<std::size_t>(bar)].beats[static_cast<std::size_t>(beat)].start); }
    // noteHeadY() gives a height relative to the top of the notation, so the system's top is
    // added. Passing the page's own transposition keeps the result level with the head as drawn,
    // not with the sounding pitch.
    double headY(int bar, int beat, int note = 0) const
    {
        const Bar& b = track().bars[static_cast<std::size_t>(bar)];
        return top() + noteHeadY(track(), b, b.beats[static_cast<std::size_t>(beat)].notes[static_cast<std::size_t>(note)],
                                 page->metrics().staffSpace, page->notationTransposition(0));
    }
    std::size_t glyphs(QChar g, double size) const
    {
        return glyphCalls(*device, page->musicFont(), g, size).size();
    }
    // Filled paths whose bounds span [x0, x1] (within 0.05).
    std::vector<const DrawCall*> pathsSpanning(double x0, double x1) const
    {
        std::vector<const DrawCall*> out;
        for (const DrawCall* c : device->ofKind(DrawCall::Path)) {
            // A path is recorded in the coordinates it was drawn in; the transform brings it to
            // those of the page before its edges are compared.
            const QRectF b = c->transform.map(c->path).boundingRect();
            if (std::abs(b.left() - x0) < 0.05 && std::abs(b.right() - x1) < 0.05)
                out.push_back(c);
        }
        return out;
    }
};

}  // namespace

TEST(Ties, RunFromHeadToHeadOrFromTheBarStart)
{
    OneBar inside([](Track& t) {
        addBeat(t.bars[0], 4, {{3, 2}});
        // Type 2 ties the note back to the one before it, so the mark belongs on the second note.
        addBeat(t.bars[0], 4, {{3, 2}}).notes[0].type = 2;
    });
    // The tie leaves a gap of 4 at both heads, hence the inset at either end.
    EXPECT_EQ(inside.pathsSpanning(inside.x(0, 0) + 4, inside.x(0, 1) - 4).size(), 1u);

    // A tied note opening the second system ties from its bar's left edge.
    Track t = guitar(24);
    fillBars(t, 4, 4);
    auto score = documentScore({t});
    auto page = laidOutPage(score, true);
    // 24 bars are meant to overflow the first system; without a second one there would be no row
    // start to test.
    ASSERT_GT(page->rowBarLayouts().size(), 1u);
    // Which bar opens the second system is known only after a layout, so the tie is added to the
    // finished score and the page is laid out again.
    const int bar = page->rowBarLayouts()[1].front().bar;
    score->tracks[0].bars[static_cast<std::size_t>(bar)].beats[0].notes[0].type = 2;
    page->relayout(false, -1);
    // The second layout could have broken the systems elsewhere. The tied note must still open the
    // row, or the span below would describe a different place.
    ASSERT_EQ(page->rowBarLayouts()[1].front().bar, bar);
    auto device = record(*page);
    // The tie starts 2 inside the bar's left edge and ends 4 before the head, the same gap as
    // between two heads.
    const double left = barLeftOf(*page, bar) + 2;
    const double headX = beatXOf(*page, bar, score->tracks[0].bars[static_cast<std::size_t>(bar)].start);
    int found = 0;
    for (const DrawCall* c : device->ofKind(DrawCall::Path)) {
        const QRectF b = c->path.boundingRect();
        if (std::abs(b.left() - left) < 0.05 && std::abs(b.right() - (headX - 4)) < 0.05)
            ++found;
    }
    EXPECT_GE(found, 1);
}

TEST(Ties, ShortTiesAndSlursDrawNothing)
{
    // A page without a score is enough, because both drawing calls get their coordinates as
    // arguments.
    ScorePage page;
    struct Case {
        bool slur;
        double length;
        bool drawn;
    };
    // The pairs close in on the shortest length drawn: a tie of 0.5 is dropped and one of 0.6
    // drawn, a slur of 2.0 is dropped and one of 2.1 drawn. The dropped lengths are exact in
    // binary, so rounding does not decide them.
    for (const Case c : {Case{false, 0.5, false}, Case{false, 0.6, true}, Case{true, 2.0, false},
                         Case{true, 2.1, true}}) {
        RecordingDevice device;
        {
            // The inner scope ends the painter before the device's calls are read and before the
            // device itself goes away.
            QPainter painter(&device);
            if (c.slur)
                page.drawSlur(&painter, true, 10, 10, 10 + c.length, 10);
            else
                page.drawTie(&painter, false, true, 10, 10, 10 + c.length, 10);
        }
        EXPECT_EQ(!device.calls.empty(), c.drawn) << c.slur << " " << c.length;
    }
}

TEST(NotationHeads, LedgerLinesDotsAndFlags)
{
    // Fret 22 on the top string: far above the staff.
    OneBar high([](Track& t) { addBeat(t.bars[0], 4, {{1, 22}}); });
    const double ss = high.page->metrics().staffSpace;
    // Heights grow downwards from the top staff line, so a head above the staff has a negative
    // one.
    const double y = high.headY(0, 0) - high.top();
    ASSERT_LT(y, -2 * ss);
    int expected = 0;
    // Counts one line per staff space from the first place above the staff up to the head. With a
    // spacing of 10, a head at -45 gives -10, -20, -30 and -40, so four. The 0.1 keeps a line that
    // runs through the head itself, which rounding could otherwise drop.
    for (double ly = -ss; ly >= y - 0.1; ly -= ss)
        ++expected;
    int ledgers = 0;
    // Staff lines are horizontal too; the length limit of 30 keeps them out of the count.
    for (const DrawCall* c : high.device->ofKind(DrawCall::Line))
        if (c->line.dy() == 0 && c->line.length() < 30 && c->pen.color() == high.page->colors().staffColor)
            ++ledgers;
    EXPECT_EQ(ledgers, expected);

    // A dotted note on a line (the bottom line, E) puts its dot a half space higher.
    OneBar dotted([](Track& t) {
        Beat& b = addBeat(t.bars[0], 4, {{4, 2}});
        b.dotted = true;
        // The length in ticks is stored beside the dotted flag, so both have to be set to agree.
        // The two ones stand for no tuplet.
        b.ticks = beatTicks(4, true, 1, 1);
    });
    const double headY = dotted.headY(0, 0);
    // The half space shift applies to a head on a line. A remainder of zero proves that this head
    // is on one, so the expectation further down tests that shift.
    ASSERT_NEAR(std::fmod(headY - dotted.top(), ss), 0.0, 1e-6);
    std::vector<double> dots;
    // Augmentation dots are picked out by their width of 2.8.
    for (const DrawCall* c : dotted.device->ofKind(DrawCall::Ellipse))
        if (std::abs(c->rect.width() - 2.8) < 1e-9)
            dots.push_back(c->rect.center().y());
    ASSERT_EQ(dots.size(), 1u);
    EXPECT_NEAR(dots[0], headY - ss / 2, 1e-9);

    // Unbeamed eighths: "H" on a stem up (low note), "L" on a stem down (high note).
    OneBar low([](Track& t) { addBeat(t.bars[0], 8, {{6, 0}}); });
    EXPECT_EQ(low.glyphs(QChar(72), glyph::flagSize), 1u);
    EXPECT_EQ(low.glyphs(QChar(76), glyph::flagSize), 0u);
    OneBar upper([](Track& t) { addBeat(t.bars[0], 8, {{1, 12}}); });
    EXPECT_EQ(upper.glyphs(QChar(76), glyph::flagSize), 1u);
    EXPECT_EQ(upper.glyphs(QChar(72), glyph::flagSize), 0u);
}

TEST(NotationHeads, TheLowerNoteOfASecondStandsLeft)
{
    // A and B a second apart: on the middle of the staff under an up-stem,
    // above it under a down-stem.
    struct Case {
        const char* name;
        int lowerString, lowerFret, upperString, upperFret;
    } cases[] = {{"stem up", 6, 5, 5, 2}, {"stem down", 2, 10, 1, 7}};
    for (const Case& c : cases) {
        OneBar bar([&](Track& t) { addBeat(t.bars[0], 4, {{c.lowerString, c.lowerFret}, {c.upperString, c.upperFret}}); });
        std::vector<QRectF> heads;
        for (const DrawCall* call : glyphCalls(*bar.device, bar.page->musicFont(), QChar(glyph::blackHead),
                                               glyph::headSize))
            heads.push_back(call->transform.map(call->path).boundingRect());
        ASSERT_EQ(heads.size(), 2u) << c.name;
        // The order of painting is left open. Sorting by the top edge puts the higher note first,
        // since smaller values are further up.
        std::sort(heads.begin(), heads.end(), [](const QRectF& a, const QRectF& b) { return a.top() < b.top(); });
        const QRectF& upper = heads[0];
        const QRectF& lower = heads[1];
        // Neighbouring scale steps are half a staff space apart, which also confirms that the two
        // strings gave A and B and not a wider interval.
        EXPECT_NEAR(lower.center().y() - upper.center().y(), bar.page->metrics().staffSpace / 2, 0.01) << c.name;
        EXPECT_NEAR(upper.left() - lower.left(), lower.width(), 0.6) << c.name << ": the upper head one width right";
    }
}

TEST(NotationHeads, AccidentalsFollowKeyAndBar)
{
    // Written F sharp 4 is string 4 fret 4; F natural fret 3. G major.
    OneBar bars(
        [](Track& t) {
            // The key is stored per bar, so both bars need it for the second to start from G major
            // as well.
            for (Bar& b : t.bars)
                b.key = 1;
            addBeat(t.bars[0], 8, {{4, 4}});  // F#: in the key, nothing
            addBeat(t.bars[0], 8, {{4, 3}});  // F: natural
            addBeat(t.bars[0], 8, {{4, 4}});  // F# again: sharp
            addBeat(t.bars[0], 8, {{4, 3}}).notes[0].type = 2;  // tied: nothing, state kept
            addBeat(t.bars[0], 8, {{4, 4}});  // still sharp in the state: nothing
            addBeat(t.bars[1], 4, {{4, 4}});  // next bar starts from the key: nothing
        },
        true, 2);
    // Traced through the bar, F goes sharp by key, natural with a sign, sharp with a sign, then a
    // tied natural without one. If the tied note changed the running state to natural, the fifth
    // note would draw a second sharp and the count below would be 2.
    EXPECT_EQ(bars.glyphs(QChar(glyph::natural), glyph::noteAccidentalSize), 1u);
    EXPECT_EQ(bars.glyphs(QChar(glyph::sharp), glyph::noteAccidentalSize), 1u);
}

TEST(NotationHeads, OpacityOfVoicesAndDynamics)
{
    // Collects the opacity of each black head in painting order. Heads are found by comparing
    // sizes with the shape that the painter's own cache yields, so a path of another size is
    // passed over.
    auto headOpacities = [](const OneBar& b) {
        std::vector<double> out;
        const GlyphShape& shape =
            noteHeadShape(b.page->testProbes().noteHeadCache(), b.page->musicFont(), QChar(glyph::blackHead), false, 4);
        for (const DrawCall* c : b.device->ofKind(DrawCall::Path))
            if (std::abs(c->path.boundingRect().width() - shape.bounds.width()) < 1e-6
                && std::abs(c->path.boundingRect().height() - shape.bounds.height()) < 1e-6)
                out.push_back(c->opacity);
        return out;
    };
    auto twoVoices = [](Track& t) {
        addBeat(t.bars[0], 4, {{3, 2}});
        // The last argument puts this beat into the second voice, at the same time as the first
        // voice's beat.
        addBeat(t.bars[0], 4, {{1, 5}}, 1);
    };
    struct Case {
        bool exportMode;
        bool playing;
        double other;
    };
    // Dimming to 0.35 needs both the screen view and no playback. Export alone or playback alone
    // brings the other voice back to full strength.
    for (const Case c : {Case{false, false, 0.35}, Case{true, false, 1.0}, Case{false, true, 1.0}}) {
        Track t = guitar(1);
        twoVoices(t);
        OneBar b([&](Track& tr) { tr = t; }, c.exportMode);
        // The constructor has already painted the page, so the flag shows only in a new recording.
        // It affects opacity and not positions, which is why no new layout is made.
        b.page->testProbes().playbackDimmingOff() = c.playing;
        b.device = record(*b.page);
        std::vector<double> o = headOpacities(b);
        ASSERT_EQ(o.size(), 2u);
        // Sorting makes the check independent of which voice is painted first: the fainter head
        // comes first, the full one last.
        std::sort(o.begin(), o.end());
        EXPECT_DOUBLE_EQ(o[0], c.other) << c.exportMode << c.playing;
        EXPECT_DOUBLE_EQ(o[1], 1.0);
    }

    OneBar dyn([](Track& t) {
        addBeat(t.bars[0], 4, {{3, 2}}).notes[0].velocity = 127;
        addBeat(t.bars[0], 4, {{3, 2}}).notes[0].velocity = 15;
    });
    // With dynamics shown, opacity follows velocity: 127 gives full strength and 15 gives half.
    // The results are not sorted here, so they are expected in beat order.
    dyn.page->testProbes().showDynamics() = true;
    dyn.device = record(*dyn.page);
    const std::vector<double> o = headOpacities(dyn);
    ASSERT_EQ(o.size(), 2u);
    EXPECT_DOUBLE_EQ(o[0], 1.0);
    EXPECT_DOUBLE_EQ(o[1], 0.5);
}

TEST(NotationHeads, GraceHarmonicAndHeavyAccent)
{
    for (bool onBeat : {false, true}) {
        OneBar b([&](Track& t) {
            Note& n = addBeat(t.bars[0], 4, {{3, 4}}).notes[0];
            // A grace note is not a beat of its own. It is stored as fields of the main note and
            // shares its string.
            n.hasGrace = true;
            n.graceFret = 2;
            n.graceOnBeat = onBeat;
            n.graceVelocity = 95;
        });
        int thin = 0;
        // The pen of 0.65 belongs to the small strokes of the grace note, so the main note's stem
        // is not counted.
        for (const DrawCall* c : b.device->ofKind(DrawCall::Line))
            if (std::abs(c->pen.widthF() - 0.65) < 1e-9)
                ++thin;
        EXPECT_EQ(thin, onBeat ? 1 : 2) << onBeat;  // the stem, and the slash before the beat
    }

    for (int value : {4, 2}) {
        OneBar b([&](Track& t) { addBeat(t.bars[0], value, {{3, 12}}).notes[0].harmonicType = 1; });
        const QChar head(value == 2 ? glyph::halfHead : glyph::blackHead);
        // The expected diamond comes from the same function and the same head glyph, filled for a
        // quarter and open for a half. The check is therefore that this shape is painted once, not
        // what it looks like.
        const GlyphShape diamond = diamondHead(b.page->musicFont(), head, value);
        int found = 0;
        for (const DrawCall* c : b.device->ofKind(DrawCall::Path))
            if (c->path.boundingRect().size() == diamond.bounds.size()
                && c->path.fillRule() == diamond.path.fillRule())
                ++found;
        EXPECT_EQ(found, 1) << value;
    }

    OneBar heavy([](Track& t) { addBeat(t.bars[0], 4, {{3, 2}}).notes[0].heavyAccentuated = true; });
    const GlyphShape mark = centredGlyph(heavy.page->musicFont(), QChar(glyph::heavyAccent), glyph::accentSize);
    // A font without this glyph would give an empty path, and comparing sizes with that would
    // prove nothing.
    ASSERT_FALSE(mark.path.isEmpty());
    int marks = 0;
    for (const DrawCall* c : heavy.device->ofKind(DrawCall::Path))
        if (!c->path.isEmpty() && c->path.boundingRect().size() == mark.bounds.size())
            ++marks;
    EXPECT_EQ(marks, 1);
}

TEST(NotationHeads, GraceAccidentalsStandLevelWithTheSmallHead)
{
    struct Case {
        const char* name;
        int key;
        int string;
        int graceFret;
    };
    const Case cases[] = {
        {"G sharp in C", 0, 3, 1},
        {"high E flat in C", 0, 1, 11},
        {"F natural in G", 1, 4, 3},
        {"low F sharp in C", 0, 6, 2},  // on ledger lines below the staff
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OneBar b([&](Track& t) {
            t.bars[0].key = c.key;
            Note& n = addBeat(t.bars[0], 4, {{3, 5}}).notes[0];
            // The main note becomes the open string under the grace. Open G and E in C, and open D
            // in G, need no accidental, so the single sign found later must belong to the grace
            // note.
            n.string = c.string;
            n.fret = 0;
            n.hasGrace = true;
            n.graceFret = c.graceFret;
        });
        // The grace has no note object of its own to measure. A copy of the main note with the
        // grace fret gives the height at which the small head should stand.
        Note grace = b.track().bars[0].beats[0].notes[0];
        grace.fret = c.graceFret;
        const double gy = b.top() + noteHeadY(b.track(), b.track().bars[0], grace, b.page->metrics().staffSpace,
                                              b.page->notationTransposition(0));
        std::vector<const DrawCall*> signs;
        // All three signs are searched, so a wrong sign drawn beside the right one would break the
        // count of one. 16 is the size at which the grace's accidental is drawn.
        for (char16_t g : {glyph::sharp, glyph::flat, glyph::natural})
            for (const DrawCall* call : glyphCalls(*b.device, b.page->musicFont(), QChar(g), 16))
                signs.push_back(call);
        ASSERT_EQ(signs.size(), 1u);
        const QRectF ink = signs[0]->transform.map(signs[0]->path).boundingRect();
        EXPECT_NEAR(ink.center().y(), gy, 1.0);
        EXPECT_LT(ink.right(), b.x(0, 0) - 12);  // left of the small head
    }
}

TEST(NotationHeads, TremoloStrokesStayClearOfTheHeads)
{
    struct Case {
        int value;
        int tremolo;
        int string;
        int fret;
    };
    std::vector<Case> cases;
    for (int value : {4, 8, 2})
        for (int tremolo : {8, 16, 32})
            for (auto [string, fret] : {std::pair{6, 0}, std::pair{1, 12}, std::pair{3, 2}})
                cases.push_back({value, tremolo, string, fret});
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "value " << c.value << " tremolo " << c.tremolo << " string " << c.string);
        OneBar b([&](Track& t) {
            addBeat(t.bars[0], c.value, {{c.string, c.fret}}).notes[0].tremoloPicking = c.tremolo;
        });
        const QString family = b.page->musicFont();
        const char16_t strokeGlyph = c.tremolo == 8 ? glyph::tremolo8 : c.tremolo == 16 ? glyph::tremolo16 : glyph::tremolo32;
        const auto strokes = glyphCalls(*b.device, family, QChar(strokeGlyph), glyph::tremoloSize);
        const auto heads = glyphCalls(*b.device, family, QChar(c.value == 2 ? glyph::halfHead : glyph::blackHead),
                                      glyph::headSize);
        ASSERT_EQ(strokes.size(), 1u);
        ASSERT_EQ(heads.size(), 1u);
        // Both outlines are mapped to the page, because glyphs are recorded around their own
        // origin and could not be compared otherwise.
        const QRectF stroke = strokes[0]->transform.map(strokes[0]->path).boundingRect();
        const QRectF head = heads[0]->transform.map(heads[0]->path).boundingRect();
        // The stroke's box is grown by 0.5 above and below, so merely not touching the head is not
        // enough; there must be a visible gap.
        EXPECT_FALSE(stroke.adjusted(0, -0.5, 0, 0.5).intersects(head))
            << "stroke " << stroke.top() << ".." << stroke.bottom() << " head " << head.top() << ".." << head.bottom();
        // The strokes stay on the stem.
        const auto stems = verticalLines(*b.device, 0.85);
        ASSERT_EQ(stems.size(), 1u);
        const QLineF stem = stems[0]->deviceLine();
        // Smaller values are higher up, so the stem's smaller end must lie at or above the top of
        // the strokes and its larger end at or below their bottom, whichever way the stem points.
        EXPECT_LE(std::min(stem.y1(), stem.y2()), stroke.top());
        EXPECT_GE(std::max(stem.y1(), stem.y2()), stroke.bottom());
    }
}

// The tapping plus sign stands clear of the stem and, on a tuplet, of the
// bracket and number above the group.
TEST(NotationHeads, TappingMarkClearsStemsAndTupletBrackets)
{
    for (bool tuplet : {false, true}) {
        SCOPED_TRACE(tuplet ? "triplet" : "eighths");
        OneBar b([&](Track& t) {
            Bar& bar = t.bars[0];
            for (int i = 0; i < 3; ++i) {
                Beat& beat = addBeat(bar, 8, {{3, 0}});  // G below the middle line: stems up
                if (tuplet) {
                    // Three notes in the time of two: 320 ticks each start at 0, 320 and 640 and
                    // fill 960. Start and length are both written so that the beats follow each
                    // other without gaps.
                    beat.enters = 3;
                    beat.times = 2;
                    beat.ticks = 320;
                    beat.start = bar.start + 320 * i;
                }
            }
            // The mark goes on the middle beat, where it competes with the number in the middle of
            // the bracket.
            bar.beats[1].slapEffect = 1;
        });
        const Bar& bar = b.track().bars[0];
        // Rebuilds the bar's stem geometry from the same beat positions and left edge that the
        // page uses. Stems are keyed by the address of the beat, so the bar must come from the
        // laid out score and not from a copy.
        auto notation = b.page->barNotation(b.track(), bar, b.page->barLayoutOf(0)->beatX, barLeftOf(*b.page, 0));
        ASSERT_TRUE(notation);
        double stemTop = 1e9;
        for (const Beat& beat : bar.beats) {
            const StemGeometry& stem = notation->stems.at(&beat);
            ASSERT_TRUE(stem.up);
            // The smallest value is the highest stem end in the group, which sets the height of
            // the bracket.
            stemTop = std::min(stemTop, stem.to);
        }
        // The plus sign: two crossing 0.8-wide strokes, 4.6 long, at the beat.
        const double x = b.x(0, 1);
        std::vector<double> ys;
        for (const DrawCall* c : b.device->ofKind(DrawCall::Line)) {
            const QLineF l = c->deviceLine();
            // Only the horizontal stroke is matched, by width, length and centre. Its height is
            // the centre of the plus sign.
            if (std::abs(c->pen.widthF() - 0.8) < 1e-9 && std::abs(l.dy()) < 1e-9 && std::abs(l.length() - 4.6) < 1e-6
                && std::abs((l.x1() + l.x2()) / 2 - x) < 1e-6)
                ys.push_back(l.y1());
        }
        ASSERT_EQ(ys.size(), 1u);
        // The mark stays at least 7 above its own stem. If that stem ends at -3, the centre is at
        // -10 or higher.
        const double own = b.top() + notation->stems.at(&bar.beats[1]).to - 7;
        EXPECT_LE(ys[0], own + 1e-9);
        // Over a triplet the mark must rise 26 above the highest stem, to -29 in the same example.
        // Without a tuplet it must stay lower than that, so a mark that is simply raised in both
        // cases fails.
        if (tuplet)
            EXPECT_LE(ys[0], b.top() + stemTop - 26 + 1e-9);
        else
            EXPECT_GT(ys[0], b.top() + stemTop - 26 + 1e-9);
    }
}

TEST(NotationHeads, KeySignatureMovesWithTransposedNotes)
{
    struct Case {
        const char* name;
        int tuningShift;  // semitones from standard tuning
        int key;
        std::vector<int> pitches;  // sounding, played on the G string
        int writtenKey;
        int accidentals;
    };
    // A tuning a whole step down is written a whole step up, which adds two sharps: -2 becomes 0
    // and 3 becomes 5. Sounding 58, 63, 65, 62 is then written C, F, G, E and needs no signs in C.
    // A key of 0 is the exception and stays 0, so the F sharp there gets its own accidental.
    const Case cases[] = {
        {"B flat, a whole step down", -2, -2, {58, 63, 65, 62}, 0, 0},
        {"A major, a whole step down", -2, 3, {57, 61, 64, 66}, 5, 0},
        {"B flat, standard tuning", 0, -2, {58, 63, 65, 62}, -2, 0},
        {"no key, a whole step down", -2, 0, {60, 62, 64}, 0, 1},  // written D E F sharp
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OneBar b([&](Track& t) {
            // The strings are retuned before the frets are worked out. Sounding 58 then falls on
            // fret 5 of a G string lowered to 53, and on fret 3 at the standard 55.
            for (int& open : t.tuning)
                open += c.tuningShift;
            t.bars[0].key = c.key;
            for (int pitch : c.pitches)
                addBeat(t.bars[0], 8, {{3, pitch - t.tuning[2]}});
        });
        const QString family = b.page->musicFont();
        std::size_t signs = 0;
        for (char16_t g : {glyph::sharp, glyph::flat, glyph::natural})
            signs += b.glyphs(QChar(g), glyph::noteAccidentalSize);
        EXPECT_EQ(signs, std::size_t(c.accidentals));
        // A signature is identified by the size of its whole outline, so no single sign has to be
        // told apart.
        const QSizeF expected = keySignaturePath(family, 0, c.writtenKey, false).boundingRect().size();
        for (int other = -7; other <= 7; ++other) {
            // Key 0 has no signs to look for, and the written key is counted separately below. The
            // remaining keys must not appear, among them the stored one where it differs from the
            // written one.
            if (other == 0 || other == c.writtenKey)
                continue;
            const QSizeF wrong = keySignaturePath(family, 0, other, false).boundingRect().size();
            int drawn = 0;
            for (const DrawCall* call : b.device->ofKind(DrawCall::Path))
                if (call->path.boundingRect().size() == wrong)
                    ++drawn;
            EXPECT_EQ(drawn, 0) << "signature of key " << other;
        }
        if (c.writtenKey != 0) {
            int drawn = 0;
            for (const DrawCall* call : b.device->ofKind(DrawCall::Path))
                if (call->path.boundingRect().size() == expected)
                    ++drawn;
            EXPECT_EQ(drawn, 1);
        }
        EXPECT_EQ(b.track().bars[0].key, c.key);  // the stored key stays
    }
}

TEST(Beams, LevelsPartialsAndBreaks)
{
    ScorePage page;
    // Draws one beam group directly, with stems 30 apart from x = 100, and returns the bounds of
    // the beam polygons in painting order. The three lists are indexed together, so they need the
    // same length.
    auto beamsOf = [&](std::vector<int> values, std::vector<int> breaks, std::vector<bool> dotted) {
        // Sized in advance: the pointers collected below would dangle if the vector grew while
        // they were taken.
        std::vector<Beat> beats(values.size());
        std::vector<const Beat*> ptrs;
        std::vector<QPointF> ends;
        for (std::size_t i = 0; i < values.size(); ++i) {
            beats[i].value = values[i];
            beats[i].breakSecondary = breaks[i];
            beats[i].dotted = dotted[i];
            ptrs.push_back(&beats[i]);
            ends.emplace_back(100 + 30.0 * i, 50);
        }
        RecordingDevice device;
        {
            QPainter painter(&device);
            paint::drawBeamLevels(page, painter, true, ptrs, ends, 7);
        }
        std::vector<QRectF> out;
        for (const DrawCall* c : device.ofKind(DrawCall::Polygon))
            out.push_back(c->polygon.boundingRect());
        return out;
    };
    // Two sixteenths: two beams 5 apart, 3 thick, 0.425 beyond both stems.
    auto two = beamsOf({16, 16}, {0, 0}, {false, false});
    ASSERT_EQ(two.size(), 2u);
    EXPECT_NEAR(two[1].top() - two[0].top(), 5, 1e-9);
    EXPECT_NEAR(two[0].height(), 3, 1e-9);
    EXPECT_NEAR(two[0].left(), 100 - 0.425, 1e-9);
    EXPECT_NEAR(two[0].right(), 130 + 0.425, 1e-9);

    // breakSecondary 1 on the second of four sixteenths.
    auto broken = beamsOf({16, 16, 16, 16}, {0, 1, 0, 0}, {false, false, false, false});
    // The main beam has three pieces between four stems. The break parts the second level before
    // beat 2, which leaves a stub on beat 1 and two pieces joining beats 2 to 4, six polygons in
    // total.
    ASSERT_EQ(broken.size(), 3u + 1u + 2u);
    int partial = 0;
    // Picks the stub: the second level lies 5 below the first, and a full piece would be at least
    // 30 wide.
    for (const QRectF& r : broken)
        if (r.top() > 51 && r.width() < 10) {
            ++partial;
            EXPECT_NEAR(r.left(), 100 - 0.425, 1e-9);  // on beat 1, towards beat 2
        }
    EXPECT_EQ(partial, 1);

    // A dotted eighth and a sixteenth: the partial points back, at most 0.4 of the way.
    auto dotted = beamsOf({8, 16}, {0, 0}, {true, false});
    ASSERT_EQ(dotted.size(), 2u);
    const QRectF& p = dotted[1];
    EXPECT_NEAR(p.right(), 130 + 0.425, 1e-9);
    // The 0.425 overhang on both sides is taken off before comparing, so the stub may be at most
    // 12 + 0.85 wide for stems 30 apart.
    EXPECT_LE(p.width() - 0.85, 0.4 * 30 + 1e-9);
}

// Beamed stems stop at the near edge of their main beam, so that a dimmed
// voice does not show the overlap darker; a flagged stem runs to its end.
TEST(Beams, StemsMeetTheMainBeam)
{
    struct Case {
        const char* name;
        int string;
        int fret;
        bool up;
    };
    for (const Case c : {Case{"stems up", 3, 0, true}, Case{"stems down", 1, 12, false}}) {
        SCOPED_TRACE(c.name);
        OneBar b([&](Track& t) {
            addBeat(t.bars[0], 8, {{c.string, c.fret}});
            addBeat(t.bars[0], 8, {{c.string, c.fret}});
            addBeat(t.bars[0], 4, {{c.string, c.fret}});
            addBeat(t.bars[0], 8, {{c.string, c.fret}});
            // The rest leaves the fourth beat without a neighbour to beam with, so it keeps its
            // flag.
            addRest(t.bars[0], 8);
        });
        const Bar& bar = b.track().bars[0];
        auto notation = b.page->barNotation(b.track(), bar, b.page->barLayoutOf(0)->beatX, barLeftOf(*b.page, 0));
        ASSERT_TRUE(notation);
        const auto stems = verticalLines(*b.device, 0.85);
        // Four notes give four stems and the rest gives none, so the recorded stems can be paired
        // with the first four beats by index.
        ASSERT_EQ(stems.size(), 4u);
        for (std::size_t i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            const StemGeometry& stem = notation->stems.at(&bar.beats[i]);
            ASSERT_EQ(stem.up, c.up);
            const QLineF line = stems[i]->deviceLine();
            const double head = b.top() + stem.from;
            const double free = b.top() + stem.to;
            // A line may have been drawn from either end. The end that does not lie at the head is
            // the free one.
            const double end = std::abs(line.y1() - head) < 1e-9 ? line.y2() : line.y1();
            if (i >= 2) {  // a quarter, and an eighth alone with its flag
                EXPECT_NEAR(end, free, 1e-9);
                continue;
            }
            // The beam reaches from the stem's free end back towards the head. That is downwards
            // for stems up and upwards for stems down, hence the sign.
            const double edge = free + (c.up ? beamThickness : -beamThickness);
            // The stem must reach the beam's near edge but may run past it by 1/128 of its length.
            // For a stem 32 long and a beam 3 thick, lengths from 29 to 29.25 pass.
            const double step = std::abs(free - head) / 128;
            EXPECT_LE(std::abs(end - head), std::abs(edge - head) + step + 1e-9);
            EXPECT_GE(std::abs(end - head), std::abs(edge - head) - 1e-9);
        }
    }
}

// On screen a beat of the voice without the cursor is drawn translucent: its
// stems end where the beam begins, so the beam shows one even shade.
TEST(Beams, ADimmedVoiceShowsAnEvenBeam)
{
    Track t = guitar(1);
    addBeat(t.bars[0], 8, {{3, 0}});
    addBeat(t.bars[0], 8, {{3, 0}});
    addRest(t.bars[0], 4);
    addRest(t.bars[0], 2);
    // The screen view is needed here, because the export view paints both voices at full strength.
    auto page = laidOutPage(documentScore({t}), false);
    { tavlo::Cursor moved = page->editCursor(); moved.voice = 1; page->setCursor(moved); }  // voice 0 is dimmed
    const Bar& bar = page->shownScore()->tracks[0].bars[0];
    auto notation = page->barNotation(page->shownScore()->tracks[0], bar, page->barLayoutOf(0)->beatX, barLeftOf(*page, 0));
    ASSERT_TRUE(notation);
    const StemGeometry& stem = notation->stems.at(&bar.beats[0]);
    ASSERT_TRUE(stem.up);
    const double top = page->systemRows().front().notationTop;
    // The two stems as painted: cosmetic vertical lines reaching the beam.
    auto device = record(*page);
    std::vector<double> stems;
    for (const DrawCall* c : device->ofKind(DrawCall::Line)) {
        const QLineF l = c->deviceLine();
        // Keeps lines that reach the beam's near edge from below. The margin of 0.01 admits a stem
        // ending exactly there.
        if (c->pen.isCosmetic() && l.dx() == 0 && std::min(l.y1(), l.y2()) < top + stem.to + beamThickness + 0.01
            && std::max(l.y1(), l.y2()) > top + stem.to + beamThickness)
            stems.push_back(l.x1());
    }
    ASSERT_EQ(stems.size(), 2u);
    const QImage image = paintScreen(*page, QSize(int(page->naturalLayoutWidth() + page->metrics().systemLeft + 60), int(top + 120)));
    // The painted image includes the view margin while the recorded positions do not, so it is
    // added to both coordinates.
    const double m = page->viewMargin();
    // The row through the middle of the beam avoids its softened upper and lower edges.
    const int y = int(std::floor(top + stem.to + beamThickness / 2 + m));  // the beam's middle pixel row
    // Two layers of 0.35 cover 1 - 0.65 * 0.65, about 0.58. For black on white that is a grey near
    // 108 against 166 for the beam alone, far more than the difference of 20 allowed below.
    int darkest = 255, lightest = 0;
    for (int x = int(stems[0] + m); x <= int(stems[1] + m); ++x) {  // from stem to stem, both included
        const int grey = qGray(image.pixel(x, y));
        darkest = std::min(darkest, grey);
        lightest = std::max(lightest, grey);
    }
    // The lightest pixel is tested, so a single unpainted column between the stems would fail as
    // well.
    EXPECT_LT(lightest, 230) << "the beam is drawn";
    // The beam alone is a 0.35 shade; a stem over it would be about 0.58.
    EXPECT_LE(lightest - darkest, 20) << "no darker stem inside the beam";
}

TEST(Tuplets, BracketsAndNumbers)
{
    auto tupletBar = [](int enters, int times, int value, int count, bool force) {
        // The returned function runs after this call has ended, so it has to capture the numbers
        // by value.
        return [=](Track& t) {
            for (int i = 0; i < count; ++i) {
                Beat& b = addBeat(t.bars[0], value, {{3, 2}});
                b.enters = enters;
                b.times = times;
                b.ticks = beatTicks(value, false, enters, times);
                // Setting the flag on the first beat is enough to ask for a bracket over the whole
                // group.
                b.forceBracket = force && i == 0;
            }
        };
    };
    auto numberCount = [](const OneBar& b, const QString& text) {
        // Outlined numbers: stroked and filled text paths of "Times New Roman" height.
        int n = 0;
        QFont font(QStringLiteral("Times New Roman"));
        font.setPixelSize(10);
        font.setWeight(QFont::Black);
        font.setItalic(true);
        // The reference text is built with the same font settings, so a substituted font changes
        // both widths alike. The pen of 0.16 tells the outlined number from other paths.
        QPainterPath want;
        want.addText(0, 0, font, text);
        for (const DrawCall* c : b.device->ofKind(DrawCall::Path))
            if (std::abs(c->path.boundingRect().width() - want.boundingRect().width()) < 1e-6
                && std::abs(c->pen.widthF() - 0.16) < 1e-9)
                ++n;
        return n;
    };
    auto bracketLines = [](const OneBar& b) {
        int n = 0;
        // One bracket is made of four lines drawn with the 0.9 pen, which is where the expected
        // count of 4 comes from.
        for (const DrawCall* c : b.device->ofKind(DrawCall::Line))
            if (std::abs(c->pen.widthF() - 0.9) < 1e-9)
                ++n;
        return n;
    };
    struct Case {
        int enters, times, value, count;
        bool force;
        int numbers;
        bool bracket;
    };
    // A full triplet of eighths gets a bracket and one number. A full quintuplet of sixteenths
    // gets the number alone unless the bracket is forced. With four of its five notes the group is
    // incomplete, so each note carries its own number and there is no bracket.
    for (const Case c : {Case{3, 2, 8, 3, false, 1, true}, Case{5, 4, 16, 5, false, 1, false},
                         Case{5, 4, 16, 5, true, 1, true}, Case{5, 4, 16, 4, false, 4, false}}) {
        OneBar b(tupletBar(c.enters, c.times, c.value, c.count, c.force));
        EXPECT_EQ(numberCount(b, QString::number(c.enters)), c.numbers) << c.enters << " " << c.count << c.force;
        EXPECT_EQ(bracketLines(b), c.bracket ? 4 : 0) << c.enters << " " << c.count << c.force;
    }
}

TEST(Rests, EveryDurationValueGetsARestInsideTheGlyphTable)
{
    // Values that are no power of two round down; 3 takes the quarter rest.
    struct Case {
        int value;
        char16_t glyph;  // 0: a filled block (whole and half rests)
    };
    // From 8 on, the glyph index rises by one per halving: 12 counts as 8 and takes 1, 64 takes 4.
    // 128 would need 5 and is held at 4, the same sign as 64.
    for (const Case c : {Case{1, 0}, Case{2, 0}, Case{3, glyph::restQuarter}, Case{4, glyph::restQuarter},
                         Case{6, glyph::restQuarter}, Case{8, glyph::restQuarter + 1}, Case{12, glyph::restQuarter + 1},
                         Case{64, glyph::restQuarter + 4}, Case{128, glyph::restQuarter + 4}}) {
        OneBar b([&](Track& t) { addRest(t.bars[0], c.value); });
        if (c.glyph == 0) {
            int blocks = 0;
            // Whole and half rests are recognised alike by their 10 by 4 block; their height on
            // the staff is not compared.
            for (const DrawCall* d : b.device->ofKind(DrawCall::Rect))
                if (std::abs(d->rect.width() - 10) < 1e-9 && std::abs(d->rect.height() - 4) < 1e-9)
                    ++blocks;
            EXPECT_EQ(blocks, 1) << c.value;
        } else {
            EXPECT_EQ(b.glyphs(QChar(c.glyph), glyph::restSize), 1u) << c.value;
        }
    }
}

TEST(NotationTransposition, LayoutLeavesTheGivenScoreAloneAndDrawsTheMovedNotes)
{
    struct Case {
        const char* name;
        bool fixed;
        int semitones;
        bool capoRelative;
        int capo;
        bool downTuned;  // a whole step down: the automatic setting writes it up again
        int expected;
    };
    // The settings add up: a tuning lowered by 2 gives +2 automatically, a capo on fret 3 gives
    // -3, and a fixed 5 with a capo on fret 2 gives 3.
    const Case cases[] = {
        {"fixed up", true, 2, false, 0, false, 2},
        {"fixed down", true, -3, false, 0, false, -3},
        {"automatic", false, 0, false, 0, true, 2},
        {"capo-relative", false, 0, true, 3, false, -3},
        {"fixed and capo-relative", true, 5, true, 2, false, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Track t = guitar(1);
        t.offset = c.capo;
        if (c.downTuned)
            for (int& pitch : t.tuning)
                pitch -= 2;
        addBeat(t.bars[0], 4, {{3, 2}});
        auto score = documentScore({t});
        // A full copy by value, taken before the first layout, so that a change anywhere in the
        // score is noticed.
        const Score untouched = *score;

        // Laid out twice: as set, and moved by nothing, for the head's written place.
        double staffSpace = 0;
        // Makes a new page over the same score for each setting and returns the head's height
        // below the top of the notation. Taking off that top matters, because the two layouts may
        // place the staff at different heights.
        auto headCentre = [&](bool fixed, int semitones, bool capoRelative, int* transposition) {
            auto page = pageFor(score);
            page->testProbes().exportMode() = true;
            page->testProbes().fixedTransposition() = fixed;
            page->testProbes().fixedTranspositionSemitones() = semitones;
            page->testProbes().capoRelativeNotation() = capoRelative;
            // The settings have to be in place before this call, since the transposition and the
            // head positions come out of the layout.
            page->relayout(false, -1);
            *transposition = page->notationTransposition(0);
            staffSpace = page->metrics().staffSpace;
            EXPECT_TRUE(*score == untouched) << "laying out changed the score it shows";
            auto device = record(*page);
            const auto heads = glyphCalls(*device, page->musicFont(), QChar(glyph::blackHead), glyph::headSize);
            EXPECT_EQ(heads.size(), 1u);
            // A fatal assertion cannot be used in a function that returns a value, so the case
            // without heads is caught by hand before the first one is read.
            return heads.empty() ? 0.0
                                 : heads[0]->transform.map(heads[0]->path).boundingRect().center().y()
                                       - page->systemRows().front().notationTop;
        };
        int moved = 0;
        int still = 0;
        const double movedY = headCentre(c.fixed, c.semitones, c.capoRelative, &moved);
        // A fixed transposition of 0 also overrides the automatic one, so the lowered tuning gives
        // an unmoved reference too.
        const double stillY = headCentre(true, 0, false, &still);

        EXPECT_EQ(moved, c.expected);
        EXPECT_EQ(still, 0);
        const Track& typed = score->tracks[0];
        const Note& note = typed.bars[0].beats[0].notes[0];
        // Comparing differences cancels a constant offset between the ink's centre and the nominal
        // height of the head.
        const double shift = noteHeadY(typed, typed.bars[0], note, staffSpace, c.expected)
                             - noteHeadY(typed, typed.bars[0], note, staffSpace, 0);
        // If the transposition left the head on the same step, the comparison would pass without
        // showing that anything had moved.
        ASSERT_NE(shift, 0.0);
        EXPECT_NEAR(movedY - stillY, shift, 1e-6);
    }
}
