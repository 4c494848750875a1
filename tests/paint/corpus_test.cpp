/*
 * Paints real score files from a test corpus and checks the result in two ways: by the ink in
 * rendered images and by the drawing calls a recording device collects. A file is read into a
 * shared score, given to a view, turned into an export page and laid out, and only then are its
 * pages and rows examined. The tests depend on the corpus being present, and several count what
 * they checked so that an empty run cannot pass.
 */
#include "corpus.h"
#include "paint_support.h"

#include "gp/gp.h"
#include "view/glyphs.h"
#include "view/pageimage.h"
#include "view/scorepage.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QFontMetricsF>
#include <QPainter>

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>

using namespace tavlo;
using namespace tavlo::painttest;

namespace {

// Reads one JSON object per line and maps its file name to its bar count. A line that does not
// parse becomes an empty object and is passed over, as is one without a bar count. If the file
// cannot be opened the map stays empty, and the bar number comparison is then skipped.
std::map<std::string, int> referenceBars()
{
    std::map<std::string, int> bars;
    std::ifstream in(test::corpusDir() / "reference.jsonl");
    std::string line;
    while (std::getline(in, line)) {
        const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
        if (o.contains("bars"))
            bars[o.value("file").toString().toStdString()] = o.value("bars").toInt();
    }
    return bars;
}

// Bar numbers drawn (bar-number pen: red on white paper) over every page.
std::set<int> drawnBarNumbers(ScorePage& page)
{
    std::set<int> numbers;
    for (const QRectF& r : page.pageRects()) {
        auto device = record(page, r);
        for (const DrawCall* c : device->ofKind(DrawCall::Text)) {
            // Titles and other words fail the conversion, and the pen colour sets bar numbers
            // apart from digits drawn in another colour. The set folds repeats, so a number drawn
            // twice is not noticed here.
            bool ok = false;
            const int n = c->text.toInt(&ok);
            if (ok && c->pen.color() == QColor(Qt::red))
                numbers.insert(n);
        }
    }
    return numbers;
}

}  // namespace

// Takes each readable file through three export variants and three screen modes. Export pages must
// have ink, and nothing painted in either route may produce a message.
TEST(PaintCorpus, EveryFileRendersEveryPage)
{
    TAVLO_REQUIRE_CORPUS();
    const auto reference = referenceBars();
    int files = 0;
    for (const char* folder : {"gp3", "gp4", "gp5", "gpx", "gp7", "gp8"}) {
        for (const auto& path : test::corpusFiles(folder)) {
            SCOPED_TRACE(path.string());
            std::shared_ptr<Score> score;
            try {
                score = std::make_shared<Score>(gp::readScore(QString::fromStdString(path.string())));
            } catch (const std::exception&) {
                continue;  // the reader's own tests cover refused files
            }
            // Without a track there is nothing to paint, and the page and ink checks below would
            // fail for no good reason.
            if (score->tracks.empty())
                continue;
            ++files;
            // Lives for one file only, so a message is reported under the path named by the trace
            // above.
            MessageCapture messages;
            ScorePage view;
            view.setScore(score);
            view.setMusicFontFamily(layouttest::musicFamily());
            // Variant 0 is the plain single-track export, 1 switches on the second argument of
            // exportPageView, and 2 shows all tracks together. The multitrack setting goes on the
            // view first because the export page is made from the view.
            for (int variant = 0; variant < 3; ++variant) {
                view.setMultitrack(variant == 2);
                auto page = exportPageView(view, variant == 1);
                page->relayout(false, -1);
                ASSERT_FALSE(page->pageRects().empty());
                for (std::size_t i = 0; i < page->pageRects().size(); ++i) {
                    // Half scale keeps the images small, which is enough to tell a blank page from
                    // a painted one.
                    const PageImage image = renderPageImage(*page, i, 0.5);
                    ASSERT_FALSE(image.image.isNull()) << image.error.toStdString();
                    EXPECT_GT(inkPixels(image.image, image.image.rect()), 0) << "page " << i;
                }
                if (variant == 0) {
                    // Reference names have the form folder/file, so equal file names in two format
                    // folders stay apart.
                    const std::string key = std::string(folder) + "/" + path.filename().string();
                    auto it = reference.find(key);
                    if (it != reference.end()) {
                        // The numbers must be exactly 1 to the bar count: for 3 bars the set is
                        // {1, 2, 3}, so both a missing number and a surplus one fail.
                        std::set<int> expected;
                        for (int b = 1; b <= it->second; ++b)
                            expected.insert(b);
                        EXPECT_EQ(drawnBarNumbers(*page), expected);
                    }
                }
            }
            // Screen views, painted through the widget in viewport pieces.
            for (int mode = 0; mode < 3; ++mode) {
                auto screen = layouttest::pageFor(score);
                // Each call changes one mode and hands back the current values of the other two.
                // Mode 0 leaves both off, 1 turns on the vertical view and 2 the horizontal one.
                screen->setLayoutModes(screen->layoutMode().pageMode, mode == 1, screen->layoutMode().horizontalMode);
                screen->setLayoutModes(screen->layoutMode().pageMode, screen->layoutMode().verticalMode, mode == 2);
                screen->relayout(false, -1);
                const QSize size = screen->size();
                // The pixels of this image are not examined; painting into it serves to provoke
                // messages, which are checked after the loop.
                QImage piece(800, 600, QImage::Format_RGB32);
                // A height of 1300 gives 1300 / 600 + 1 = 3 pieces. Long scores stop at 4, so only
                // their first 2400 pixels are painted here.
                const int pieces = std::min(4, std::max(1, size.height() / 600 + 1));
                for (int k = 0; k < pieces; ++k) {
                    QPainter painter(&piece);
                    // The source region moves down by 600 per piece while the target offset stays
                    // at the origin, so each piece lands at the top of the image, as a scrolled
                    // viewport would show it.
                    screen->render(&painter, QPoint(), QRegion(0, k * 600, std::min(size.width(), 800), 600));
                }
            }
            EXPECT_TRUE(messages.messages().isEmpty()) << messages.messages().join('\n').toStdString();
        }
    }
    // Refused files are skipped silently above, so this keeps the test from passing when hardly
    // any file could be read.
    EXPECT_GT(files, 20);
}
TEST(PaintCorpus, DownTunedScoreWithoutAKeyReadsWithoutAccidentals)
{
    TAVLO_REQUIRE_CORPUS();
    // Tuned a whole step down, no key set: its notes written for standard
    // tuning need no signs on the first page.
    for (const char* name : {"gpx/serenade.gpx", "gp5/serenade.gp5"}) {
        SCOPED_TRACE(name);
        auto score = std::make_shared<Score>(gp::readScore(QString::fromStdString((test::corpusDir() / name).string())));
        ScorePage view;
        view.setScore(score);
        view.setMusicFontFamily(layouttest::musicFamily());
        auto page = exportPageView(view, false);
        page->relayout(false, -1);
        // A whole step is two semitones. If the transposition were not found, the accidentals
        // counted below would be judged against the wrong pitches.
        ASSERT_EQ(page->notationTransposition(0), 2);
        auto device = record(*page);
        std::size_t signs = 0;
        // Only glyphs at the size used beside notes are counted; signs drawn at another size, such
        // as those of a key signature, do not enter the sum.
        for (char16_t g : {glyph::sharp, glyph::flat, glyph::natural})
            signs += glyphCalls(*device, page->musicFont(), QChar(g), glyph::noteAccidentalSize).size();
        EXPECT_EQ(signs, 0u);
    }
}

namespace {

// Where a drawing call puts ink, as a page rectangle (lines may be thin).
QRectF inkRect(const DrawCall& c)
{
    switch (c.kind) {
    case DrawCall::Text:
        // The tight box is relative to the text's baseline origin, so it is shifted to the drawing
        // position first and put through the call's transform last.
        return c.transform.mapRect(QFontMetricsF(c.font).tightBoundingRect(c.text).translated(c.position));
    case DrawCall::Path:
        return c.transform.map(c.path).boundingRect();
    case DrawCall::Line: {
        const QLineF l = c.deviceLine();
        // A line drawn right to left or upwards would give a negative width or height; normalizing
        // makes the edge comparisons in overlaps valid. The pen width is not included.
        return QRectF(l.p1(), l.p2()).normalized();
    }
    default:
        return c.deviceRect();
    }
}

// Replaces QRectF::intersects, which reports false for a rectangle without width or height and so
// would miss straight lines. With a mark from y 10 to 20, a line at 15 meets it because 15 < 20
// and 15 > 10, while one at 20 only touches and does not count.
bool overlaps(const QRectF& a, const QRectF& b)
{
    return b.left() < a.right() && b.right() > a.left() && b.top() < a.bottom() && b.bottom() > a.top();
}

}  // namespace

// Collects the marker lines of the first track, finds them again among the recorded text calls,
// and compares each one with the other marks on its page.
TEST(PaintCorpus, MarkersClearEveryOtherMark)
{
    TAVLO_REQUIRE_CORPUS();
    int checked = 0;
    for (const char* folder : {"gp3", "gp4", "gp5", "gpx", "gp7", "gp8"}) {
        for (const auto& path : test::corpusFiles(folder)) {
            std::shared_ptr<Score> score;
            try {
                score = std::make_shared<Score>(gp::readScore(QString::fromStdString(path.string())));
            } catch (const std::exception&) {
                continue;
            }
            if (score->tracks.empty())
                continue;
            // A marker may hold several lines, and they are looked for as separate text calls, so
            // the text is split in the same way. Files with no marker are left out.
            std::set<QString> lines;
            for (const Bar& bar : score->tracks[0].bars)
                for (const QString& line : QString::fromStdString(bar.marker).split('\n', Qt::SkipEmptyParts))
                    lines.insert(line);
            if (lines.empty())
                continue;
            for (bool multitrack : {false, true}) {
                if (multitrack && score->tracks.size() == 1)
                    continue;  // the same page as the single-track view
                SCOPED_TRACE(path.filename().string() + (multitrack ? " multitrack" : ""));
                ScorePage view;
                view.setScore(score);
                view.setMusicFontFamily(layouttest::musicFamily());
                view.setMultitrack(multitrack);
                auto page = exportPageView(view, false);
                page->relayout(false, -1);
                for (std::size_t i = 0; i < page->pageRects().size(); ++i) {
                    auto device = record(*page, page->pageRects()[i]);
                    for (const DrawCall* m : device->ofKind(DrawCall::Text)) {
                        // Text alone is not enough, since a title may use the same words; the bold
                        // 12 pixel font narrows the match to markers.
                        if (!lines.count(m->text) || m->font.pixelSize() != 12 || !m->font.bold())
                            continue;
                        ++checked;
                        // Half a pixel is taken off each side so that boxes which merely graze
                        // each other are not reported.
                        const QRectF r = inkRect(*m).adjusted(0.5, 0.5, -0.5, -0.5);
                        for (const DrawCall& other : device->calls) {
                            // A mark overlaps itself, and pixmaps and rectangles are left out so
                            // that a marker lying on a filled area is not taken for a collision.
                            if (&other == m || other.kind == DrawCall::Pixmap || other.kind == DrawCall::Rect)
                                continue;
                            const QRectF o = inkRect(other);
                            EXPECT_FALSE(overlaps(r, o))
                                << "page " << i + 1 << ": marker \"" << m->text.toStdString() << "\" at " << r.x()
                                << "," << r.y() << " meets kind " << int(other.kind) << " \""
                                << other.text.toStdString() << "\" at " << o.x() << "," << o.y() << " size "
                                << o.width() << "x" << o.height();
                        }
                    }
                }
            }
        }
    }
    // Guards against a change of marker font or text splitting that would make the match above
    // find nothing.
    EXPECT_GT(checked, 10);
}

TEST(PaintCorpus, OlderFormatsShowTheirChordNamesInTheScore)
{
    TAVLO_REQUIRE_CORPUS();
    for (const char* name : {"gp3/pg-Chords.gp3", "gp4/pg-Chords.gp4"}) {
        SCOPED_TRACE(name);
        const auto path = test::corpusDir() / name;
        // These files are optional: a missing one is reported on the console and passed over
        // without failing.
        if (!std::filesystem::is_regular_file(path)) {
            std::printf("corpus file not found: %s skipped\n", name);
            continue;
        }
        ScorePage view;
        view.setScore(std::make_shared<Score>(gp::readScore(QString::fromStdString(path.string()))));
        view.setMusicFontFamily(layouttest::musicFamily());
        auto page = exportPageView(view, false);
        page->relayout(false, -1);
        ASSERT_FALSE(page->systemRows().empty());
        // "C7" names the first beat of bar 2; the diagram list above the
        // music names it too, so only a name inside the first system counts.
        auto device = record(*page);
        const DrawCall* inScore = nullptr;
        // Positions grow downwards, so a name below the top of the first row belongs to the music
        // and one above it to the diagram list.
        for (const DrawCall* c : device->texts(QStringLiteral("C7")))
            if (c->devicePosition().y() > page->systemRows()[0].top)
                inScore = c;
        ASSERT_NE(inScore, nullptr) << "no chord name in the first system";
        const PageImage image = renderPageImage(*page, 0, 1.0);
        ASSERT_FALSE(image.image.isNull());
        const QPoint at = inScore->devicePosition().toPoint();
        // The text position is on the baseline, so the box reaches 10 pixels up from it. At scale
        // 1.0 on the first page, page coordinates serve directly as image pixels.
        EXPECT_GT(inkPixels(image.image, QRect(at.x(), at.y() - 10, 16, 12)), 10);
    }
}

TEST(PaintCorpus, SlightAndNoteVibratoAreDrawnOverEveryBeat)
{
    TAVLO_REQUIRE_CORPUS();
    // The same four notes: two with note vibrato, two with the beat's slight
    // vibrato; the newer format stores the second kind on the beat.
    for (const char* name : {"gp3/vibrato.gp3", "gp7/vibrato.gp"}) {
        SCOPED_TRACE(name);
        const auto path = test::corpusDir() / name;
        if (!std::filesystem::is_regular_file(path)) {
            std::printf("corpus file not found: %s skipped\n", name);
            continue;
        }
        ScorePage view;
        view.setScore(std::make_shared<Score>(gp::readScore(QString::fromStdString(path.string()))));
        view.setMusicFontFamily(layouttest::musicFamily());
        auto page = exportPageView(view, false);
        page->relayout(false, -1);
        ASSERT_FALSE(page->systemRows().empty());
        const PageImage image = renderPageImage(*page, 0, 1.0);
        ASSERT_FALSE(image.image.isNull());
        // Beats are taken from the score the page shows, so that their start ticks match the
        // layout that beatXOf looks them up in.
        const Bar& bar = page->shownScore()->tracks[0].bars[0];
        int beats = 0;
        for (const Beat& beat : bar.beats) {
            if (beat.voice != 0 || beat.notes.empty())
                continue;
            ++beats;
            // The wave above the tablature, over the beat's column.
            const double x = beatXOf(*page, 0, beat.start);
            const double y = page->systemRows()[0].tabTop - 16;
            // A small box 16 above the tablature is searched for each beat, so a wave missing over
            // a single beat is found even if its neighbours have one.
            EXPECT_GT(inkPixels(image.image, QRect(int(x) + 1, int(y) - 5, 8, 10)), 3) << "beat at " << beat.start;
        }
        // Without this count the test would pass if the bar had no beats to look at.
        EXPECT_EQ(beats, 4);
    }
}
