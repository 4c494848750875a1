// Painting a page through many small rectangles (as the window repaints
// what changed) gives exactly the pixels of one paint of the whole page:
// whatever a bar draws past its own bar lines is still drawn when the
// rectangle holds only that part of it.

#include "corpus.h"
#include "widget_support.h"

#include "gp/gp.h"
#include "model/defaults.h"
#include "view/scorepage.h"

#include <QImage>
#include <QRegion>

#include <functional>

#include <gtest/gtest.h>

using namespace tavlo;
using namespace tavlo::widgettest;

namespace {

QImage wholePaint(ScorePage& page)
{
    QImage image(page.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    page.QWidget::render(&image);
    return image;
}

// The page painted tile by tile (tiles of w x h from `origin`), each through
// its own paint event, compared with the whole paint; a failure names the
// first differing tile.
void expectTilesGiveWholePaint(ScorePage& page, int w, int h, QPoint origin, int maxHeight)
{
    const QImage expected = wholePaint(page);
    QImage tiled(page.size(), QImage::Format_ARGB32_Premultiplied);
    tiled.fill(Qt::transparent);
    const int height = std::min(page.height(), maxHeight);
    for (int y = origin.y() - h; y < height; y += h)
        for (int x = origin.x() - w; x < page.width(); x += w) {
            const QRect tile = QRect(x, y, w, h).intersected(QRect(0, 0, page.width(), height));
            if (!tile.isEmpty())
                page.QWidget::render(&tiled, tile.topLeft(), QRegion(tile));
        }
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < page.width(); ++x)
            if (tiled.pixel(x, y) != expected.pixel(x, y)) {
                ADD_FAILURE() << "pixel " << x << "," << y << " differs (tiles " << w << "x" << h << ")";
                return;
            }
}

Note fretted(int string, int fret)
{
    Note n;
    n.string = string;
    n.fret = fret;
    return n;
}

// Twelve bars in one track where every bar carries effects that draw past
// its bar lines or into the next bar.
std::shared_ptr<Score> effectsScore()
{
    Track track = guitar(0);
    const std::vector<std::function<void(Bar&, Beat&, Note&)>> effects = {
        [](Bar&, Beat& beat, Note&) { beat.text = "a rather long beat text over the bars"; },
        [](Bar&, Beat& beat, Note&) { beat.chordName = "Cmaj7#11"; },
        [](Bar& bar, Beat&, Note&) { bar.marker = "A marker whose text runs on"; },
        [](Bar&, Beat&, Note& note) { note.hammer = true; },
        [](Bar&, Beat&, Note& note) { note.slides = {1}; },
        [](Bar&, Beat&, Note& note) { note.slides = {2, 3}; },
        [](Bar&, Beat&, Note& note) { note.bend = {{0, 0, false}, {6, 4, false}, {12, 4, false}}; },
        [](Bar&, Beat& beat, Note&) { beat.tremoloBar = {{0, 0, false}, {12, -4, false}}; },
        [](Bar&, Beat&, Note& note) { note.letRing = true; },
        [](Bar&, Beat&, Note& note) { note.palmMute = true; },
        [](Bar&, Beat&, Note& note) { note.vibrato = true; },
        [](Bar&, Beat&, Note& note) { note.trillFret = 7; },
        [](Bar&, Beat&, Note& note) {
            note.hasGrace = true;
            note.graceFret = 3;
        },
        [](Bar&, Beat&, Note& note) { note.tremoloPicking = 16; },
        [](Bar&, Beat& beat, Note&) {
            beat.wahDisplay = true;
            beat.wah = 40;
        },
        [](Bar&, Beat& beat, Note&) { beat.fadeIn = true; },
        [](Bar&, Beat& beat, Note&) { beat.slapEffect = 1; },
        [](Bar& bar, Beat&, Note&) { bar.direction = "Fine"; },
        [](Bar&, Beat&, Note& note) { note.type = 2; },  // tied over the bar line
        [](Bar&, Beat&, Note& note) { note.fret = 24; },  // high above the staff
    };
    for (std::size_t i = 0; i < 2 * effects.size(); ++i) {
        Bar& bar = addBar(track);
        bar.beats.clear();
        addBeat(bar, 4, {{2, static_cast<int>(3 + i % 9)}});
        addBeat(bar, 8, {{3, 5}, {4, 7}});
        addBeat(bar, 8, {{3, 7}});
        addBeat(bar, 2, {{2, static_cast<int>(3 + i % 9)}});
        // The effect on the bar's first or last beat, by turns.
        Beat& beat = i % 2 == 0 ? bar.beats.back() : bar.beats.front();
        effects[i % effects.size()](bar, beat, beat.notes.front());
    }
    // A tie needs the same fret before it.
    for (std::size_t b = 1; b < track.bars.size(); ++b) {
        Note& first = track.bars[b].beats.front().notes.front();
        if (first.type == 2)
            first.fret = track.bars[b - 1].beats.back().notes.front().fret;
    }
    auto score = scoreWith({track});
    score->barCount = static_cast<int>(track.bars.size());
    return score;
}

}  // namespace

TEST(TiledPaint, TilesOfAGeneratedScoreWithEveryEffectGiveTheWholePaint)
{
    const struct {
        int w, h;
        QPoint origin;
    } grids[] = {{97, 61, {0, 0}}, {53, 400, {31, 0}}, {211, 37, {120, 17}}};
    for (const bool notation : {true, false}) {
        SCOPED_TRACE(notation ? "notation and tablature" : "tablature");
        ScorePage page;
        page.setScore(effectsScore());
        page.setMusicFontFamily(musicFamily());
        page.relayout(false, -1);
        if (!notation) {
            page.testProbes().hideStandardNotation() = true;
            page.relayout(false, -1);
        }
        for (const auto& g : grids)
            expectTilesGiveWholePaint(page, g.w, g.h, g.origin, 1 << 20);
    }
}

TEST(TiledPaint, TilesOfCorpusPagesGiveTheWholePaint)
{
    TAVLO_REQUIRE_CORPUS();
    for (const char* name : {"gp5/canon.gp5", "gp5/effects.gp5", "gp5/bends.gp5", "gp3/tuplets.gp3",
                             "gp5/ottavia.gp5", "gp5/pg-Directions.gp5"}) {
        SCOPED_TRACE(name);
        ScorePage page;
        page.setScore(std::make_shared<Score>(gp::readScore(QString::fromStdString((test::corpusDir() / name).string()))));
        page.setMusicFontFamily(musicFamily());
        page.relayout(false, -1);
        // The first page (the frame where two pages meet is drawn a pixel
        // differently under a clip that cuts it).
        ASSERT_FALSE(page.pageRects().empty());
        const int bottom = static_cast<int>(page.toWidgetRect(page.pageRects().front()).bottom()) - 2;
        expectTilesGiveWholePaint(page, 89, 73, {13, 5}, bottom);
    }
}
