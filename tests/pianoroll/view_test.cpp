// The piano-roll view (wheel, zoom controls, scrolling, settings pushed to
// the canvas) and the painting of canvas and gutter, checked on images.

#include "rollfixture.h"

#include "corpus.h"
#include "gp/gp.h"
#include "pianoroll/pianorollview.h"
#include "pianoroll/pianorollwidgets.h"
#include "model/access.h"

#include <QDir>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace tavlo::test;
using tavlo::Json;

namespace {

// The view is given a raw pointer to the score, so `score` is declared before `view` and outlives
// it on destruction. The zoom callback captures `this`, so a fixture has to stay where it was
// constructed.
struct ViewFixture {
    Json document = redDocument(8);
    std::shared_ptr<tavlo::Score> score;
    std::unique_ptr<PianoRollView> view;
    QList<std::pair<int, int>> zooms;

    ViewFixture()
    {
        beatsOf(document, 0, 0) = quarters({0, 1, 2, 3});
        tavlo::editing::rebuildTimeline(document);
        score = std::make_shared<tavlo::Score>(tavlo::Reader::fromDocument(document));
        view = std::make_unique<PianoRollView>(score.get(), 0, 0);
        view->zoomChanged = [this](int h, int v) { zooms.push_back({h, v}); };
        view->resize(1200, 700);
    }

    // Hands the event straight to the view, so no shown window or event delivery is needed.
    // `angle` is in eighths of a degree, 120 being one notch of a common mouse wheel; `pixel`
    // stays null for a mouse and is filled for a trackpad gesture.
    void wheel(QPoint angle, Qt::KeyboardModifiers modifiers, QPoint pixel = {})
    {
        QWheelEvent event(QPointF(10, 10), QPointF(10, 10), pixel, angle, Qt::NoButton, modifiers, Qt::NoScrollPhase,
                          false);
        view->scrollOrZoom(&event);
    }
};

QPalette paletteFor(bool dark)
{
    QPalette palette;
    palette.setColor(QPalette::Window, dark ? QColor(40, 40, 40) : QColor(239, 239, 239));
    palette.setColor(QPalette::Base, dark ? QColor(30, 30, 30) : QColor(255, 255, 255));
    return palette;
}

}  // namespace

TEST(PianoRollView, WheelZoomsAndScrollsByItsBindings)
{
    ViewFixture f;
    f.wheel({0, 120}, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(f.view->horizontalZoom, 1.05);
    EXPECT_EQ(f.zooms, (QList<std::pair<int, int>>{{105, 100}}));
    // Half notches are added up until they make 120: the first leaves the zoom alone, the second
    // brings 1.05 to 1.10.
    f.wheel({0, 60}, Qt::ControlModifier);
    f.wheel({0, 60}, Qt::ControlModifier);
    EXPECT_NEAR(f.view->horizontalZoom, 1.10, 1e-9);
    // The remainder carries its sign: +60 is kept, then -120 brings the sum to -60, short of a
    // step in either direction. The two callbacks counted below are those for 105 and 110, so
    // neither event here may report a zoom.
    f.wheel({0, 60}, Qt::ControlModifier);
    f.wheel({0, -120}, Qt::ControlModifier);
    EXPECT_NEAR(f.view->horizontalZoom, 1.10, 1e-9) << "60 then -120 leaves -60 over";
    EXPECT_EQ(f.zooms.size(), 2);

    // The view is not shown here, so the canvas size and both scroll ranges are set by hand.
    // Starting at 1000 leaves room to scroll either way.
    f.view->canvas->setFixedSize(5000, 3000);
    QScrollBar* h = f.view->scrollArea->horizontalScrollBar();
    QScrollBar* v = f.view->scrollArea->verticalScrollBar();
    h->setRange(0, 4000);
    v->setRange(0, 2000);
    h->setValue(1000);
    v->setValue(1000);
    f.wheel({0, -120}, Qt::ShiftModifier);
    EXPECT_GT(h->value(), 1000) << "Shift and a vertical wheel scroll horizontally";
    EXPECT_EQ(v->value(), 1000);
    const int hv = h->value();
    f.wheel({0, -120}, Qt::AltModifier);
    EXPECT_GT(v->value(), 1000) << "Alt alone is no modifier: plain vertical scrolling";
    EXPECT_EQ(h->value(), hv);
    // With no angle delta the pixel delta counts, and it scrolls one to one against its sign: -30
    // moves the bar forward by 30.
    f.wheel({}, Qt::NoModifier, {-30, 4});
    EXPECT_EQ(h->value(), hv + 30) << "a mostly horizontal trackpad gesture";

    // An inverted vertical zoom: Ctrl+Shift and the wheel away lowers it.
    f.view->applyWheelPreferences(15, 1, 3, 2, 0, false, false, false, true);
    // The vertical zoom is still at 1.00, so one step down gives 0.95. The -60 left over from the
    // horizontal zoom must not count here: 120 - 60 would be half a notch and no step at all.
    f.wheel({0, 120}, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_DOUBLE_EQ(f.view->verticalZoom, 0.95);
}

TEST(PianoRollView, SlidersLabelsAndTooltipsFollowTheZoom)
{
    ViewFixture f;
    // The slider works in whole percent. Moving it has to update the view, the canvas and the
    // label but report the zoom once, so bringing the controls into line must not set off a second
    // report.
    f.view->horizontalZoomSlider->setValue(250);
    EXPECT_DOUBLE_EQ(f.view->horizontalZoom, 2.5);
    EXPECT_DOUBLE_EQ(f.view->canvas->horizontalZoom, 2.5);
    EXPECT_EQ(f.view->horizontalZoomLabel->text(), QStringLiteral("H 250%"));
    EXPECT_EQ(f.zooms, (QList<std::pair<int, int>>{{250, 100}}));
    f.view->setHorizontalZoom(2.500001, true);
    EXPECT_EQ(f.zooms.size(), 1) << "within 1e-5";
    EXPECT_EQ(f.view->horizontalZoomSlider->toolTip(), QStringLiteral("Horizontal zoom: Ctrl + Scroll"));
    EXPECT_EQ(f.view->verticalZoomLabel->toolTip(), QStringLiteral("Vertical zoom: Ctrl + Shift + Scroll"));

    // Zooming keeps the cursor in the middle of the viewport.
    f.view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f.view.get()));
    // Ticks start at 960 and a 4/4 bar lasts 3840, so 960 + 4 * 3840 = 16320 is the start of the
    // fifth bar, index 4. Tick and bar are written directly and have to agree.
    f.view->canvas->cursorTick = 960 + 3840 * 4;
    f.view->canvas->cursorBar = 4;
    f.view->setHorizontalZoom(1.5, false);
    // Read after the zoom, because the cursor's rectangle moves with the horizontal scale. Its
    // centre less half the viewport width is the scroll position that puts it in the middle.
    const QRectF r = f.view->canvas->cursorRect();
    const int expected = int(std::lround(r.center().x() - f.view->scrollArea->viewport()->width() / 2.0));
    EXPECT_EQ(f.view->scrollArea->horizontalScrollBar()->value(), expected);
    EXPECT_EQ(f.view->canvas->rowHeight, 17.0);
    f.view->setVerticalZoom(2.0, false);
    EXPECT_EQ(f.view->canvas->rowHeight, 34.0);
}

TEST(PianoRollView, FirstShowPutsPitch83OnTopAndThePlayheadIsFollowed)
{
    ViewFixture f;
    f.view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f.view.get()));
    QScrollBar* v = f.view->scrollArea->verticalScrollBar();
    // Row 0 is pitch 127, so pitch 83 has 127 - 83 = 44 rows above it, and 44 * 17 = 748.
    EXPECT_EQ(v->value(), 748);
    v->setValue(300);
    f.view->hide();
    f.view->show();
    EXPECT_EQ(v->value(), 300) << "later shows keep the position";

    QScrollBar* h = f.view->scrollArea->horizontalScrollBar();
    const int w = f.view->scrollArea->viewport()->width();
    // At scroll position 0 canvas and viewport coordinates agree, so the loop below can look for
    // the first sixteenth beyond 82% of the visible width, a place where following has to scroll.
    h->setValue(0);
    long tick = 960;
    while (f.view->canvas->tickToX(tick) <= 0.82 * w)
        tick += 240;
    f.view->setPlaybackTick(tick, false);
    EXPECT_EQ(h->value(), 0) << "not followed";
    // Following puts the playhead at 20% of the viewport width, held to the end of the scroll
    // range. The tick is one step further than before, so the call is a real change of position.
    f.view->setPlaybackTick(tick + 240, true);
    const double x = f.view->canvas->tickToX(tick + 240);
    EXPECT_EQ(h->value(), std::min(h->maximum(), int(std::lround(x - 0.2 * w))));
    f.view->setPlaybackTick(-1, false);
    EXPECT_EQ(f.view->canvas->playbackTick, -1);

    // Without a score the playhead and the mapping cope.
    f.view->setScore(nullptr);
    // Following is requested here because it is the path that needs a position; without bars a
    // tick maps to 0.
    f.view->setPlaybackTick(5000, true);
    EXPECT_DOUBLE_EQ(f.view->canvas->tickToX(5000), 0.0);
}

TEST(PianoRollView, SettingsRebuildOnlyWhatChanged)
{
    ViewFixture f;
    PianoRollCanvas& canvas = *f.view->canvas;
    // The first call places the cursor. The same track and voice with bar 5 then leave it at 3; a
    // score at another address, even with equal content, lets the next call move it.
    f.view->setTrackAndBar(0, 0, 3);
    EXPECT_EQ(canvas.cursorBar, 3);
    f.view->setTrackAndBar(0, 0, 5);
    EXPECT_EQ(canvas.cursorBar, 3) << "same track and voice, no new score";
    auto other = std::make_shared<tavlo::Score>(*f.score);
    f.view->setScore(other.get());
    f.view->setTrackAndBar(0, 0, 5);
    EXPECT_EQ(canvas.cursorBar, 5);

    int rebuilds = canvas.modelRebuilds;
    f.view->applySettings();
    EXPECT_EQ(canvas.modelRebuilds, rebuilds);
    f.view->defaultLength = 480;
    f.view->applySettings();
    EXPECT_EQ(canvas.modelRebuilds, rebuilds);
    EXPECT_EQ(canvas.defaultLength, 480);

    // Bar edits of an excluded track rebuild nothing.
    f.view->setOtherTracks(true, {1});
    rebuilds = canvas.modelRebuilds;
    const int notes = int(canvas.notes.size());
    f.view->refreshChangedBars({{1, 0}});
    EXPECT_EQ(canvas.modelRebuilds, rebuilds);
    EXPECT_TRUE(canvas.otherTracks.empty());
    // Each pair is a track and a bar. Track 0 is the one shown, so its first bar is rebuilt in
    // place: the counter of full rebuilds stays, and the equal note count shows that old notes
    // were replaced, not doubled.
    f.view->refreshChangedBars({{0, 0}});
    EXPECT_EQ(canvas.modelRebuilds, rebuilds) << "a range rebuild";
    EXPECT_EQ(int(canvas.notes.size()), notes);
}

TEST(PianoRollPaint, CanvasColoursInTheDarkAndLightSets)
{
    struct Shade {
        std::tuple<int, int, int> dark, light;
    };
    for (bool dark : {true, false}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        auto pick = [&](const Shade& s) { return dark ? s.dark : s.light; };
        PianoRollCanvas empty;
        empty.setPalette(paletteFor(dark));
        EXPECT_EQ(rgb(pixelOf(empty, {450, 600})), dark ? std::make_tuple(27, 30, 36) : rgb(paletteFor(false).color(QPalette::Base)));

        // One 6/8 bar, a grid of 480 ticks.
        Roll r;
        r.document["song"]["measureHeaders"][0]["timeSignature"]["numerator"] = 6;
        r.document["song"]["measureHeaders"][0]["timeSignature"]["denominator"]["value"] = 8;
        r.canvas.defaultLength = 480;
        r.canvas.setPalette(paletteFor(dark));
        r.beats(0) = Json::array({beat(duration(4), 1, {note(1, 0)})});
        r.build();
        ASSERT_EQ(r.score->tracks[0].bars[0].length, 2880);
        const double ppt = r.canvas.pixelsPerTick();
        // Rows are 17 pixels high with pitch 127 on top: pitch 62 is row 65, sampled at 65 * 17 +
        // 9 = 1114.
        auto rowCentre = [](int pitch) { return (127 - pitch) * 17 + 9; };
        auto column = [&](int tick) { return int(std::floor(tick * ppt)); };
        QImage image(r.canvas.size(), QImage::Format_ARGB32);
        r.canvas.render(&image);
        auto at = [&](int x, int y) { return rgb(image.pixelColor(x, y)); };
        // Tick 600 falls between the grid lines at 480 and 960, so the plain row colour shows. The
        // lines themselves are sampled in the row of pitch 50, which has no note to cover them.
        EXPECT_EQ(at(column(600), rowCentre(62)), pick({{35, 40, 48}, {250, 251, 253}})) << "white-key row";
        EXPECT_EQ(at(column(600), rowCentre(61)), pick({{30, 34, 41}, {213, 213, 215}})) << "black-key row";
        for (int t : {960, 1920})
            EXPECT_EQ(at(column(t), rowCentre(50)), pick({{86, 96, 110}, {179, 191, 206}})) << t;
        for (int t : {480, 1440, 2400})
            EXPECT_EQ(at(column(t), rowCentre(50)), pick({{52, 59, 69}, {220, 226, 234}})) << t;
        const int end = int(r.canvas.endX());
        EXPECT_EQ(at(end + 20, rowCentre(50)), pick({{22, 25, 29}, {230, 233, 238}})) << "past the end";
        EXPECT_EQ(at(end, rowCentre(50)), pick({{151, 161, 178}, {113, 125, 143}})) << "end line";
        const PianoRollNote& n = r.canvas.notes[0];
        EXPECT_EQ(at(int(n.rect.x()) + 40, int(n.rect.center().y())), std::make_tuple(255, 0, 0));

        // Selected note, scale stripes and the playhead.
        r.canvas.selection = {tavlo::pianoRoll::selectionKey(0, 0, 0)};
        // Bit n stands for pitch class n, with C as bit 0. 0xAB5 sets bits 0, 2, 4, 5, 7, 9 and
        // 11, so pitch 60 (class 0) is inside and 61 (class 1) outside.
        r.canvas.scalePitchClasses = 0xAB5;
        r.canvas.playbackTick = 960 + 2000;
        r.canvas.cursorTick = -1;
        // The image still holds the first painting; clearing it makes sure the next checks see
        // what this render drew.
        image.fill(Qt::black);
        r.canvas.render(&image);
        EXPECT_EQ(at(int(n.rect.x()) + 40, int(n.rect.center().y())), std::make_tuple(0, 255, 255));
        EXPECT_EQ(at(int(n.rect.x()) + 40, int(n.rect.top())), std::make_tuple(255, 255, 255)) << "white outline";
        EXPECT_EQ(at(column(600), rowCentre(60)), pick({{20, 46, 95}, {185, 207, 253}})) << "C row in the scale";
        EXPECT_EQ(at(column(600), rowCentre(61)), pick({{27, 33, 42}, {246, 248, 252}})) << "C# row outside it";
        EXPECT_EQ(at(int(r.canvas.tickToX(2960)), rowCentre(30)), pick({{77, 231, 113}, {30, 139, 75}})) << "playhead";
    }
}

TEST(PianoRollPaint, GutterKeysAndPercussionLabels)
{
    for (bool dark : {true, false}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        Json document = redDocument(1);
        tavlo::editing::rebuildTimeline(document);
        auto score = std::make_shared<tavlo::Score>(tavlo::Reader::fromDocument(document));
        PianoRollView view(score.get(), 0, 0);
        view.setPalette(paletteFor(dark));
        view.resize(600, 800);
        QScrollBar* v = view.scrollArea->verticalScrollBar();
        // The view is not shown, so the range is set by hand. At 1300 the sampled keys lie inside
        // the 600 pixels of the gutter: pitch 40 is at 87 * 17 + 9 - 1300 = 188.
        v->setRange(0, 3000);
        v->setValue(1300);
        PianoRollKeyboardGutter& gutter = *view.gutter;
        gutter.resize(150, 600);
        auto keyColour = [&](int pitch) { return rgb(pixelOf(gutter, {20, (127 - pitch) * 17 + 9 - 1300})); };
        EXPECT_EQ(keyColour(40), dark ? std::make_tuple(232, 235, 239) : std::make_tuple(255, 255, 255)) << "playable white";
        EXPECT_EQ(keyColour(39), dark ? std::make_tuple(66, 68, 71) : std::make_tuple(151, 157, 166)) << "unplayable black";
        EXPECT_EQ(keyColour(38), dark ? std::make_tuple(110, 114, 121) : std::make_tuple(221, 225, 230)) << "unplayable white";
    }

    // Percussion: key 38 has a name and is labelled, key 34 has none.
    Json document = redDocument(1);
    tavlo::trackRecord(document, 0)["isPercussionTrack"] = true;
    tavlo::editing::rebuildTimeline(document);
    auto score = std::make_shared<tavlo::Score>(tavlo::Reader::fromDocument(document));
    PianoRollView view(score.get(), 0, 0);
    view.scrollArea->verticalScrollBar()->setRange(0, 3000);
    view.scrollArea->verticalScrollBar()->setValue(1300);
    view.gutter->resize(150, 600);
    QImage image(view.gutter->size(), QImage::Format_ARGB32);
    view.gutter->render(&image);
    // Counts the pixels in one key's label area that differ from the key's own colour, which is
    // sampled left of the text. Taking 13 of the 17 pixel rows, from 2 below the top, keeps the
    // edges of the row out of the count.
    auto inked = [&](int pitch) {
        const int top = (127 - pitch) * 17 - 1300 + 2;
        const QColor background = image.pixelColor(8, top + 6);
        int count = 0;
        for (int y = top; y < top + 13; ++y)
            for (int x = 10; x < 140; ++x)
                count += image.pixelColor(x, y) != background;
        return count;
    };
    EXPECT_GT(inked(38), 0);
    EXPECT_EQ(inked(34), 0);
}

TEST(PianoRollPaint, NarrowNotesAskForNoBadgeIcons)
{
    Roll r;
    Json n = note(1, 0);
    n["effect"]["vibrato"] = true;
    Json low = note(6, 0);
    low["effect"]["vibrato"] = true;
    // A sixty-fourth gives a narrow note and a whole note a wide one. They are on strings 1 and 6,
    // far enough apart in pitch for one to be exposed without the other.
    r.beats(0) = Json::array({beat(duration(64), 1, {n}), beat(duration(1), 1, {low})});
    r.build();
    QStringList asked;
    r.canvas.actionIcon = [&](const QString& id) {
        asked.push_back(id);
        return QIcon();
    };
    r.canvas.resize(r.canvas.size());
    QImage image(QSize(200, 200), QImage::Format_ARGB32);
    const QRectF narrow = r.canvas.notes[0].rect;
    // The region limits what is painted: first 20 pixels around the narrow note, then 200 in the
    // same rows, and last the rows of the wide note. `asked` is not cleared in between, so the
    // final list covers the three renders together.
    r.canvas.render(&image, QPoint(), QRegion(QRect(0, int(narrow.y()) - 10, 20, 40)));
    EXPECT_TRUE(asked.isEmpty());
    r.canvas.render(&image, QPoint(), QRegion(QRect(0, int(narrow.y()) - 10, 200, 40)));
    EXPECT_TRUE(asked.isEmpty()) << "the wide note lies outside the exposed rows";
    const QRectF wide = r.canvas.notes[1].rect;
    r.canvas.render(&image, QPoint(), QRegion(QRect(0, int(wide.y()) - 10, 200, 40)));
    EXPECT_EQ(asked, QStringList{QStringLiteral("NoteEffect_Vibrato")});
}

// Corpus scores rendered as a 1200 x 700 view at bar 1, dark and light.
TEST(PianoRollPaint, CorpusScoresRenderToPng)
{
    TAVLO_REQUIRE_CORPUS();
    QDir().mkpath(QStringLiteral(TAVLO_PNG_DIR));
    struct Job {
        const char* file;
        int track;  // -1: the first percussion track
        bool others;
    } jobs[] = {{"canon.gp5", 0, true}, {"canon.gp5", -1, false}, {"effects.gp5", 0, false}, {"pg-Tie.gp5", 0, false}};
    for (const Job& job : jobs) {
        const auto path = corpusDir() / "gp5" / job.file;
        if (!std::filesystem::exists(path))
            continue;
        auto score = std::make_shared<tavlo::Score>(
            tavlo::Reader::fromDocument(tavlo::gp::readFile(QString::fromStdString(path.string()))));
        // -1 is replaced by the first percussion track. Without one it stays -1, and the assertion
        // below stops the test before it is used as an index.
        int track = job.track;
        if (track < 0)
            for (int t = 0; t < int(score->tracks.size()) && track < 0; ++t)
                if (score->tracks[size_t(t)].isPercussion)
                    track = t;
        ASSERT_GE(track, 0) << job.file;
        for (bool dark : {true, false}) {
            SCOPED_TRACE(testing::Message() << job.file << " " << track << (dark ? " dark" : " light"));
            PianoRollView view(score.get(), track, 0);
            view.setPalette(paletteFor(dark));
            view.actionIcon = [](const QString& id) {
                return QIcon(QStringLiteral(TAVLO_BUILD_ASSETS) + QStringLiteral("icons/") + id + QStringLiteral(".png"));
            };
            view.setOtherTracks(job.others, {});
            view.resize(1200, 700);
            view.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
            view.scrollToBar(0);
            const QImage image = view.grab().toImage();
            const QString name = QStringLiteral(TAVLO_PNG_DIR "/%1-t%2-%3.png")
                                     .arg(QString::fromLatin1(job.file).section(QLatin1Char('.'), 0, 0))
                                     .arg(track)
                                     .arg(dark ? QStringLiteral("dark") : QStringLiteral("light"));
            ASSERT_TRUE(image.save(name));
            const QImage back(name);
            EXPECT_EQ(back.size(), view.size() * back.devicePixelRatio());
            if (!dark)
                continue;
            // Every note fully in view shows the track colour inside.
            const PianoRollCanvas& canvas = *view.canvas;
            const QPoint origin = canvas.mapTo(&view, QPoint(0, 0));
            const QRect visible(-origin, view.scrollArea->viewport()->size());
            const QColor colour = canvas.trackColor(track);
            int checked = 0;
            for (const PianoRollNote& n : canvas.notes) {
                // Cursor box and pitch hints are drawn over the notes.
                const QRect band = visible.adjusted(0, 12, 0, -12);
                // Left out are notes that reach beyond the band, which is 12 pixels smaller above
                // and below, and notes under the cursor box, since their colour may be cut off or
                // covered.
                if (!band.contains(n.rect.toAlignedRect()) || n.rect.intersects(canvas.cursorRect()))
                    continue;
                const QPointF inside = n.rect.topLeft() + QPointF(2, 2) + QPointF(origin);
                EXPECT_EQ(back.pixelColor(inside.toPoint()), colour) << n.tick << " " << n.pitch;
                ++checked;
            }
            // Guards against a loop that skipped every note. The names are compared as std::string
            // because two char pointers would compare addresses.
            if (job.track == 0 && std::string(job.file) != "canon.gp5")
                EXPECT_GT(checked, 0);
        }
    }
}
