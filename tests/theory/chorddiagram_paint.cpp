#include "theory/chorddiagrams.h"
#include "view/painter.h"

#include <QApplication>
#include <QImage>
#include <QListWidget>
#include <QPainter>
#include <QStandardItemModel>

#include <gtest/gtest.h>

using namespace tavlo;

namespace {

QPalette plainPalette()
{
    QPalette p;
    p.setColor(QPalette::Text, Qt::black);
    p.setColor(QPalette::Base, Qt::white);
    return p;
}

QImage blankImage(int w = 175, int h = 185)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(Qt::white);
    return image;
}

QImage shape(const Json& chord, const std::vector<int>& tuning = {64, 59, 55, 50, 45, 40}, bool fingers = true)
{
    QImage image = blankImage();
    QPainter painter(&image);
    chords::drawChordShape(&painter, chord, plainPalette(), fingers, tuning, 0, QRectF(0, 0, 175, 185));
    return image;
}

Json cMajor()
{
    return Json::parse(R"({"name": "C", "firstFret": 1, "strings": [0, 1, 0, 2, 3, -1],
        "fingerings": [{"value": -2}, {"value": 1}, {"value": -2}, {"value": 2}, {"value": 3}, {"value": -2}, {"value": -2}],
        "barres": [], "show": true, "sharp": true})");
}

double darkness(const QImage& image, const QRect& area)
{
    double sum = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            sum += 255 - qGray(image.pixel(x, y));
    return sum;
}

}  // namespace

TEST(ChordShapePainting, GeometryDotsNutAndFirstFret)
{
    const chords::ShapeGeometry g = chords::shapeGeometry(QRectF(0, 0, 175, 185), 6, true, false);
    EXPECT_DOUBLE_EQ(g.cell, 24.6);
    EXPECT_DOUBLE_EQ(g.stringX(0), 153.0);
    EXPECT_DOUBLE_EQ(g.gridTop, 36.0);

    const QImage c = shape(cMajor());
    // The dot of string 2 at fret 1 and of string 5 at fret 3 (beside the
    // finger letter written in the middle); string 1 is open.
    EXPECT_LT(qGray(c.pixel(int(g.stringX(1)) - 6, int(36 + 0.5 * g.cell))), 60);
    EXPECT_LT(qGray(c.pixel(int(g.stringX(4)) - 6, int(36 + 2.5 * g.cell))), 60);
    EXPECT_GT(qGray(c.pixel(int(g.stringX(3)) - 6, int(36 + 0.5 * g.cell))), 200);
    EXPECT_GT(qGray(c.pixel(int(g.stringX(0)), int(36 + 0.5 * g.cell))), 60);

    Json high = cMajor();
    high["firstFret"] = 5;
    const QImage h = shape(high);
    const QRect nut(int(g.gridLeft) + 3, 33, int(g.gridWidth) - 6, 7);
    EXPECT_GT(darkness(c, nut), 1.8 * darkness(h, nut));
    const QRect number(0, 36, 16, int(g.cell));
    EXPECT_GT(darkness(h, number), 0.0);
    EXPECT_NE(c.copy(number), h.copy(number));

    Json empty = cMajor();
    empty["strings"] = Json::array();
    EXPECT_EQ(shape(empty), blankImage());
    EXPECT_EQ(shape(Json()), blankImage());
}

TEST(ChordShapePainting, PaintersRestoreThePainterAndSurviveDamagedRecords)
{
    Json damaged[] = {cMajor(), cMajor(), cMajor(), cMajor(), cMajor(), cMajor(), cMajor()};
    damaged[0]["sharp"] = "yes";
    damaged[1]["strings"] = Json::array({"a", 2});
    damaged[2]["fingerings"] = Json::array({7, "x"});
    damaged[3]["barres"] = Json::parse(R"([{"fret": "3"}, 4, {"fret": 1, "start": 99, "end": -3}])");
    damaged[4]["firstFret"] = -4;
    damaged[5]["firstFret"] = 1000;
    damaged[6]["show"] = "no";
    for (const Json& chord : damaged) {
        SCOPED_TRACE(chord.dump());
        QImage image = blankImage();
        QPainter painter(&image);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(21);
        painter.setFont(font);
        painter.setPen(QPen(Qt::red, 3));
        painter.setTransform(QTransform::fromTranslate(3, 4));
        EXPECT_NO_THROW(chords::drawChordShape(&painter, chord, plainPalette(), true, {64, 59}, 2,
                                               QRectF(0, 0, 90, 100)));
        EXPECT_NO_THROW(drawChordDiagram(&painter, chord, true, 60, 20));
        EXPECT_EQ(painter.pen(), QPen(Qt::red, 3));
        EXPECT_EQ(painter.font(), font);
        EXPECT_EQ(painter.transform(), QTransform::fromTranslate(3, 4));
    }
}

TEST(ChordShapePainting, PageDiagramDrawsDotsInBlack)
{
    QImage image = blankImage(200, 200);
    {
        QPainter painter(&image);
        painter.scale(4, 4);  // page points magnified
        drawChordDiagram(&painter, cMajor(), false, 25, 5);
    }
    // Fret 3 on string 5: x = centre - 5 mm + 4 x 2 mm... string 5 is index 4.
    const double mm = 72.0 / 25.4;
    const double left = 25 - 5 * mm;
    const double top = 5 + 4.6 * mm + 1.6 * mm;
    const double x = left + (6 - 1 - 4) * 2 * mm;
    const double y = top + 2.5 * 2 * mm;
    EXPECT_LT(qGray(image.pixel(int(x * 4), int(y * 4))), 60);
    Json none = cMajor();
    none["strings"] = Json::array();
    QImage untouched = blankImage(200, 200);
    {
        QPainter painter(&untouched);
        drawChordDiagram(&painter, none, true, 25, 5);
    }
    EXPECT_EQ(untouched, blankImage(200, 200));
}

TEST(ChordShapeDelegate, SizeAndCells)
{
    QStandardItemModel model(3, 1);
    model.setData(model.index(0, 0), QString::fromStdString(cMajor().dump()), Qt::UserRole);
    model.setData(model.index(1, 0), QStringLiteral("{not json"), Qt::UserRole);
    model.setData(model.index(2, 0), QStringLiteral("[1, 2]"), Qt::UserRole);
    ChordShapeDelegate delegate;
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 59, 60);
    option.palette = plainPalette();
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(delegate.sizeHint(option, model.index(row, 0)), QSize(59, 60));
        QImage image(59, 60, QImage::Format_ARGB32);
        image.fill(Qt::red);
        QPainter painter(&image);
        delegate.paint(&painter, option, model.index(row, 0));
        painter.end();
        QImage background(59, 60, QImage::Format_ARGB32);
        background.fill(Qt::white);
        if (row == 0)
            EXPECT_NE(image, background);
        else
            EXPECT_EQ(image, background);
    }
}
