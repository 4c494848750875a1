// Draws the toolbar and menu icons of the interface description into
// <output>/icons/: 40 x 40 PNG silhouettes on a transparent background (the
// theme colours them by their alpha). Shapes are painted here, music symbols
// come from the project's music font, letters and arrows from DejaVu Sans.
//
//   make_icons --music-font Tavlo.ttf --sans DejaVuSans.ttf --sans-bold DejaVuSans-Bold.ttf --output DIR

#include <QCommandLineParser>
#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>
#include <functional>
#include <map>

namespace {

// Turns a table of named drawing recipes into one PNG per name. main loads three fonts and stores
// their family names in globals, asks recipes() for the table, then runs each recipe on a new
// transparent image and saves the result under the recipe's name. Recipes draw with Qt primitives
// and small helpers; letters and music symbols become outlines that fillFitted scales into a box.
// Helpers leave the pen and brush they set on the painter, and some recipes go on drawing with
// them, so call order matters. Coordinates are literals for a 40-unit square, so changing the side
// alone does not scale the drawings.
constexpr int side = 40;
// Fully opaque, so the alpha of a pixel comes from shape coverage and from any opacity a recipe
// sets, not from this colour.
const QColor ink(24, 24, 24);

// Set by main before the first recipe runs. textPath gets them while an icon is being painted, not
// while the table is built, so recipes() itself does not need them.
QString musicFamily;
QString sansFamily;
QString boldFamily;

// Glyph codes of the music font.
enum Glyph : char16_t {
    // The underlying type is char16_t and the enum is unscoped, so these names pass straight to
    // glyph() and note() without a cast. The numbers only make sense for the font given as
    // --music-font; with another font the same codes select other shapes.
    wholeHead = 61,
    halfHead = 65,
    blackHead = 66,
    deadHead = 67,
    sharp = 68,
    flat = 69,
    flagUp8 = 72,
    restQuarter = 80,
    tremolo32 = 87,
    tremolo16 = 88,
    tremolo8 = 89,
    wave = 90,
    trill = 92,
    accent = 62,
    heavyAccent = 127,
    pickUp = 60,
    pickDown = 124,
    ottava8va = 117,
    ottava8vb = 118,
    ottava15ma = 119,
    ottava15mb = 120,
    tempoNote = 104,
};

// Returns the outline of the text with its baseline starting at (0, 0), so most of it lies at
// negative y until fillFitted moves it. The outline is taken at 256 pixels and scaled down, which
// keeps more detail than asking for a small font. Each caller here passes the result to
// fillFitted, which rescales to the bounding box, so the size argument does not affect the
// finished icon.
QPainterPath textPath(const QString& family, const QString& text, double size, bool italic = false)
{
    QFont font(family);
    font.setPixelSize(256);
    font.setItalic(italic);
    QPainterPath path;
    path.addText(0, 0, font, text);
    return QTransform::fromScale(size / 256, size / 256).map(path);
}

// Fills `path` fitted into `box` (keeping its proportions), centred there.
void fillFitted(QPainter& p, QPainterPath path, const QRectF& box)
{
    // These are the bounds of the drawn outline, not the font's advance or line height, so side
    // bearings and ascent do not push a symbol off centre.
    const QRectF bounds = path.boundingRect();
    // An outline with no width or no height, such as that of a space, would lead to a division by
    // zero below. It draws nothing and reports nothing.
    if (bounds.isEmpty())
        return;
    // The smaller ratio wins, so the shape touches the box in one direction and is centred in the
    // other. Bounds of 20 x 28 in a 34 x 28 box give min(1.7, 1.0) = 1.0, leaving 7 units free at
    // each side.
    const double scale = std::min(box.width() / bounds.width(), box.height() / bounds.height());
    QTransform t;
    // QTransform applies the last added step first: a point is moved so that the outline's centre
    // is at the origin, then scaled, then moved to the centre of the box. Reordering these calls
    // would scale the offsets too and misplace the shape.
    t.translate(box.center().x(), box.center().y());
    t.scale(scale, scale);
    t.translate(-bounds.center().x(), -bounds.center().y());
    p.fillPath(t.map(path), ink);
}

// The flag only chooses which loaded family name goes to textPath. The box limits both directions,
// so a longer string comes out smaller instead of running over the edge. The painter's current pen
// and brush are neither used nor changed.
void text(QPainter& p, const QString& s, QRectF box = QRectF(3, 6, 34, 28), bool bold = true, bool italic = false)
{
    fillFitted(p, textPath(bold ? boldFamily : sansFamily, s, 40, italic), box);
}

// Makes a one-character string from the code and fits its outline like any other text. Because it
// fills with ink directly, it can be called between pen changes without disturbing them.
void glyph(QPainter& p, char16_t code, QRectF box = QRectF(6, 4, 28, 32))
{
    fillFitted(p, textPath(musicFamily, QString(QChar(code)), 40), box);
}

// Round caps add half the width beyond each end of a line. A 2.6 wide line from y = 2 to y = 38
// covers 0.7 to 39.3, so end points must stay at least half a pen width inside the 40-unit square.
QPen pen(double width)
{
    QPen pen(ink, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

// A note of the given head with stem and `flags` flags; `dotted` adds a dot.
void note(QPainter& p, char16_t head, int flags, bool dotted = false, bool stem = true)
{
    // The head is centred at (15, 30.5). The stem at x = 20.8 and the dot at x = 29 are placed by
    // hand to suit this box, so moving it means moving them as well.
    const QRectF headBox(8, 25, 14, 11);
    glyph(p, head, headBox);
    if (stem) {
        p.setPen(pen(2.4));
        p.drawLine(QPointF(20.8, 29), QPointF(20.8, 5));
    }
    for (int i = 0; i < flags; ++i) {
        QPainterPath flag;
        // Flags are stacked downwards from the top of the stem, and five need tighter spacing.
        // With four flags the last starts at 5 + 3 * 6 = 23, with five at 5 + 4 * 4.5 = 23, so in
        // both cases the lowest tip ends at y = 36.
        const double y = 5 + i * (flags > 4 ? 4.5 : 6);
        flag.moveTo(20.8, y);
        flag.cubicTo(24, y + 3, 31, y + 6, 28, y + 13);
        p.setPen(pen(2.6));
        // A brush left by an earlier call would fill the open curve as if its ends were joined,
        // turning the flag into a solid blob.
        p.setBrush(Qt::NoBrush);
        p.drawPath(flag);
    }
    if (dotted) {
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        p.drawEllipse(QPointF(29, 31), 2.6, 2.6);
    }
}

void arrow(QPainter& p, QPointF from, QPointF to, double width = 3)
{
    p.setPen(pen(width));
    p.drawLine(from, to);
    // Runs from the tip back along the shaft, so both barbs start at the tip once turned 35
    // degrees to either side. Their length is fixed at 8 whatever the shaft's length. For an
    // upward arrow ending at (28, 6) they reach about (23.4, 12.6) and (32.6, 12.6).
    const QLineF line(to, from);
    QLineF a = line;
    a.setLength(8);
    a.setAngle(line.angle() + 35);
    QLineF b = line;
    b.setLength(8);
    b.setAngle(line.angle() - 35);
    p.drawLine(a);
    p.drawLine(b);
}

// Draws a sheet whose top right corner is cut by 8 units, then the two edges of the folded flap,
// so the rectangle must be larger than 8 each way. The 2.6 pen and the empty brush stay set on
// return; File_New and View_PageMode draw their inner lines with them.
void page(QPainter& p, QRectF r = QRectF(8, 3, 24, 34))
{
    QPainterPath path;
    path.moveTo(r.left(), r.top());
    path.lineTo(r.right() - 8, r.top());
    path.lineTo(r.right(), r.top() + 8);
    path.lineTo(r.right(), r.bottom());
    path.lineTo(r.left(), r.bottom());
    path.closeSubpath();
    p.setPen(pen(2.6));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    p.drawLine(QPointF(r.right() - 8, r.top()), QPointF(r.right() - 8, r.top() + 8));
    p.drawLine(QPointF(r.right() - 8, r.top() + 8), QPointF(r.right(), r.top() + 8));
}

// The defaults give lines at y = 10, 15, 20, 25 and 30, the span that barLine and dots are fixed
// to. Icons that pass other values, such as View_Multitrack, do not combine the staff with those
// two helpers.
void staffLines(QPainter& p, double top = 10, int count = 5, double gap = 5)
{
    p.setPen(pen(1.6));
    for (int i = 0; i < count; ++i)
        p.drawLine(QPointF(3, top + i * gap), QPointF(37, top + i * gap));
}

void barLine(QPainter& p, double x, double width = 2.2)
{
    // Builds a plain pen instead of calling pen(), which gives the bar line square ends rather
    // than round ones.
    p.setPen(QPen(ink, width));
    p.drawLine(QPointF(x, 10), QPointF(x, 30));
}

// The heights 17.5 and 22.5 are the middles of the two inner spaces of the default staff, on
// either side of its centre line at y = 20. Leaves the painter with no pen and an ink brush.
void dots(QPainter& p, double x)
{
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawEllipse(QPointF(x, 17.5), 2.2, 2.2);
    p.drawEllipse(QPointF(x, 22.5), 2.2, 2.2);
}

// Draws two notes whose stems stand at x = 14.6 and 32.6. When joined, the first beam spans both
// stems, and secondBroken decides whether the second beam does so too or is only a stub at the
// right stem. When not joined, each stem gets its own stub and secondBroken has no effect.
void beamedPair(QPainter& p, bool joined, bool secondBroken)
{
    glyph(p, blackHead, QRectF(4, 27, 12, 9));
    glyph(p, blackHead, QRectF(22, 27, 12, 9));
    p.setPen(pen(2.2));
    p.drawLine(QPointF(14.6, 31), QPointF(14.6, 6));
    p.drawLine(QPointF(32.6, 31), QPointF(32.6, 6));
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    if (joined) {
        p.drawRect(QRectF(14, 5, 19.5, 4));
        if (!secondBroken)
            p.drawRect(QRectF(14, 11, 19.5, 4));
        else
            p.drawRect(QRectF(27, 11, 6.5, 4));
    } else {
        p.drawRect(QRectF(14, 5, 7, 4));
        p.drawRect(QRectF(32, 5, 1, 4));
        p.drawRect(QRectF(26, 5, 7.5, 4));
    }
}

using Recipe = std::function<void(QPainter&)>;

// Builds the table without painting anything. The map is ordered by name, and a name added twice
// keeps the later recipe. The stored functions run after this one has returned, so they must
// capture by value whatever locals they need.
std::map<QString, Recipe> recipes()
{
    std::map<QString, Recipe> r;
    auto add = [&r](const char* name, Recipe recipe) { r[QString::fromLatin1(name)] = std::move(recipe); };
    // For icons that are only a short text in the standard box. The outer lambda may hold add by
    // reference because it is used only in here; the stored inner one copies the string and the
    // italic flag.
    auto label = [&add](const char* name, QString s, bool italic = false) {
        add(name, [s, italic](QPainter& p) { text(p, s, QRectF(3, 6, 34, 28), true, italic); });
    };

    // Files and editing.
    add("File_New", [](QPainter& p) {
        // Sets the pen that the plus sign below is drawn with, so it has to come first.
        page(p);
        p.drawLine(QPointF(20, 17), QPointF(20, 29));
        p.drawLine(QPointF(14, 23), QPointF(26, 23));
    });
    add("File_Open", [](QPainter& p) {
        QPainterPath folder;
        folder.moveTo(3, 10);
        folder.lineTo(14, 10);
        folder.lineTo(17, 14);
        folder.lineTo(35, 14);
        folder.lineTo(35, 33);
        folder.lineTo(3, 33);
        folder.closeSubpath();
        p.setPen(pen(2.6));
        p.setBrush(Qt::NoBrush);
        p.drawPath(folder);
        p.drawLine(QPointF(3, 19), QPointF(35, 19));
    });
    add("File_Save", [](QPainter& p) {
        p.setPen(pen(2.6));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(5, 5, 30, 30), 3, 3);
        p.drawRect(QRectF(12, 5, 16, 10));
        p.drawRect(QRectF(11, 22, 18, 13));
    });
    add("File_Print", [](QPainter& p) {
        p.setPen(pen(2.6));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(11, 4, 18, 10));
        p.drawRoundedRect(QRectF(4, 14, 32, 14), 3, 3);
        p.drawRect(QRectF(11, 24, 18, 12));
    });
    label("Edit_Undo", QStringLiteral("\u21b6"));
    label("Edit_Redo", QStringLiteral("\u21b7"));
    label("Edit_Cut", QStringLiteral("\u2702"));
    // Both sheets are outlines without fill, so the back one shows through the front one. Painting
    // a background colour would not hide it, since the theme would colour that area as well.
    add("Edit_Copy", [](QPainter& p) {
        page(p, QRectF(4, 3, 20, 26));
        page(p, QRectF(15, 11, 20, 26));
    });
    add("Edit_Paste", [](QPainter& p) {
        p.setPen(pen(2.6));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(6, 7, 24, 30), 2, 2);
        p.drawRect(QRectF(12, 3, 12, 7));
        page(p, QRectF(17, 15, 18, 22));
    });

    // View.
    add("View_PageMode", [](QPainter& p) {
        page(p);
        p.drawLine(QPointF(13, 17), QPointF(27, 17));
        p.drawLine(QPointF(13, 23), QPointF(27, 23));
        p.drawLine(QPointF(13, 29), QPointF(27, 29));
    });
    add("View_ContinuousPageMode", [](QPainter& p) {
        p.setPen(pen(2.6));
        p.drawLine(QPointF(8, 2), QPointF(8, 38));
        p.drawLine(QPointF(32, 2), QPointF(32, 38));
        for (double y : {9.0, 16.0, 23.0, 30.0})
            p.drawLine(QPointF(13, y), QPointF(27, y));
    });
    add("View_VerticalScreenMode", [](QPainter& p) {
        p.setPen(pen(2.6));
        p.setBrush(Qt::NoBrush);
        // The frame ends at y = 30 while the arrow runs on to 38, so its tip stands out below the
        // frame.
        p.drawRect(QRectF(4, 6, 32, 24));
        arrow(p, QPointF(20, 12), QPointF(20, 38), 2.6);
    });
    add("View_HorizontalScreenMode", [](QPainter& p) {
        p.setPen(pen(2.6));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(4, 6, 26, 28));
        arrow(p, QPointF(10, 20), QPointF(38, 20), 2.6);
    });
    add("View_PianoRoll", [](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        p.drawRect(QRectF(3, 8, 12, 4));
        p.drawRect(QRectF(13, 16, 14, 4));
        p.drawRect(QRectF(22, 24, 15, 4));
        p.drawRect(QRectF(6, 30, 10, 4));
    });
    add("View_Multitrack", [](QPainter& p) {
        staffLines(p, 6, 3, 4);
        staffLines(p, 24, 3, 4);
    });
    add("View_Fretboard", [](QPainter& p) {
        p.setPen(pen(1.8));
        for (int i = 0; i < 6; ++i)
            p.drawLine(QPointF(3, 10 + i * 4), QPointF(37, 10 + i * 4));
        p.setPen(pen(2.6));
        for (double x : {10.0, 20.0, 30.0})
            p.drawLine(QPointF(x, 8), QPointF(x, 32));
    });
    add("View_Keyboard", [](QPainter& p) {
        p.setPen(pen(2.2));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(3, 8, 34, 24));
        for (double x : {10.0, 17.0, 24.0, 31.0})
            p.drawLine(QPointF(x, 8), QPointF(x, 32));
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        // Black keys sit over the dividers at x = 10, 17 and 31. The one at 24 has none, as
        // between E and F on a real keyboard, which gives the familiar group of two followed by
        // the next group.
        for (double x : {8.0, 15.0, 29.0})
            p.drawRect(QRectF(x, 8, 4.5, 14));
    });
    add("View_DrumMachine", [](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        // Pads of 8 units at a step of 11 start at 5, 16 and 27, and the last one ends at 35, so
        // the margin is 5 on each side.
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col)
                p.drawRoundedRect(QRectF(5 + col * 11, 5 + row * 11, 8, 8), 1.5, 1.5);
    });

    // Bars.
    add("Bar_Insert", [](QPainter& p) {
        staffLines(p);
        barLine(p, 6);
        barLine(p, 34);
        p.setPen(pen(3.2));
        p.drawLine(QPointF(20, 13), QPointF(20, 27));
        p.drawLine(QPointF(13, 20), QPointF(27, 20));
    });
    add("Bar_Delete", [](QPainter& p) {
        staffLines(p);
        barLine(p, 6);
        barLine(p, 34);
        p.setPen(pen(3.2));
        p.drawLine(QPointF(14, 14), QPointF(26, 26));
        p.drawLine(QPointF(26, 14), QPointF(14, 26));
    });
    add("BarNotation_TimeSignature", [](QPainter& p) {
        // The two digits get equal boxes, from y = 2 to 19 and from 21 to 38, which leaves a gap
        // of 2 around the centre.
        fillFitted(p, textPath(boldFamily, QStringLiteral("4"), 40), QRectF(10, 2, 20, 17));
        fillFitted(p, textPath(boldFamily, QStringLiteral("4"), 40), QRectF(10, 21, 20, 17));
    });
    add("BarNotation_KeySignature", [](QPainter& p) {
        glyph(p, sharp, QRectF(4, 6, 14, 28));
        glyph(p, flat, QRectF(22, 6, 14, 28));
    });
    // The thick line is at x = 8, the thin one at 14 and the dots at 20. BarNotation_RepeatClose
    // mirrors this about x = 20, with 32 and 26, so the two should be changed together.
    add("BarNotation_RepeatOpen", [](QPainter& p) {
        staffLines(p);
        barLine(p, 8, 4.5);
        barLine(p, 14);
        dots(p, 20);
    });
    add("BarNotation_RepeatClose", [](QPainter& p) {
        staffLines(p);
        barLine(p, 32, 4.5);
        barLine(p, 26);
        dots(p, 20);
    });
    add("BarNotation_AlternateEndings", [](QPainter& p) {
        p.setPen(pen(2.4));
        p.drawLine(QPointF(6, 30), QPointF(6, 8));
        p.drawLine(QPointF(6, 8), QPointF(36, 8));
        fillFitted(p, textPath(boldFamily, QStringLiteral("1."), 40), QRectF(10, 13, 16, 16));
    });
    add("BarNotation_DoubleBar", [](QPainter& p) {
        staffLines(p);
        barLine(p, 22);
        barLine(p, 28);
    });
    label("BarNotation_TripletFeel", QStringLiteral("\u266a=3"));
    add("ToolbarMenu_MusicalDirections", [](QPainter& p) {
        // A segno-like sign: an S with a slash and two dots.
        text(p, QStringLiteral("S"), QRectF(9, 5, 22, 30));
        p.setPen(pen(2.6));
        p.drawLine(QPointF(10, 33), QPointF(30, 7));
        dots(p, 8);
        p.drawEllipse(QPointF(32, 22.5), 0.5, 0.5);
    });
    add("Tempo_StartingTempo", [](QPainter& p) { note(p, blackHead, 0); });

    // Markers.
    add("Marker_Insert", [](QPainter& p) {
        p.setPen(pen(2.6));
        p.drawLine(QPointF(10, 4), QPointF(10, 36));
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        p.drawPolygon(QPolygonF({QPointF(11, 5), QPointF(30, 11), QPointF(11, 18)}));
        p.setPen(pen(3));
        p.drawLine(QPointF(28, 24), QPointF(28, 36));
        p.drawLine(QPointF(22, 30), QPointF(34, 30));
    });
    add("Marker_Previous", [](QPainter& p) {
        p.setPen(pen(2.6));
        p.drawLine(QPointF(22, 6), QPointF(22, 34));
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        p.drawPolygon(QPolygonF({QPointF(23, 7), QPointF(36, 12), QPointF(23, 17)}));
        arrow(p, QPointF(18, 26), QPointF(4, 26));
    });
    add("Marker_Next", [](QPainter& p) {
        p.setPen(pen(2.6));
        p.drawLine(QPointF(6, 6), QPointF(6, 34));
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        p.drawPolygon(QPolygonF({QPointF(7, 7), QPointF(20, 12), QPointF(7, 17)}));
        arrow(p, QPointF(20, 26), QPointF(36, 26));
    });
    add("Marker_List", [](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        // Each row is 10 units below the last. The bar starts 1.5 below the top of its 6-unit
        // marker and is 3 high, so both share the same middle line.
        for (double y : {7.0, 17.0, 27.0}) {
            p.drawPolygon(QPolygonF({QPointF(4, y), QPointF(11, y + 3), QPointF(4, y + 6)}));
            p.drawRect(QRectF(15, y + 1.5, 21, 3));
        }
    });

    // Playback. The file names carry the tone: Sound_Play… positive,
    // Sound_PlayLooped neutral, Sound_Stop… negative.
    add("Sound_Play", [](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        p.drawPolygon(QPolygonF({QPointF(10, 5), QPointF(33, 20), QPointF(10, 35)}));
    });
    add("Sound_PlayFromStart", [](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        p.drawRect(QRectF(6, 6, 4, 28));
        p.drawPolygon(QPolygonF({QPointF(13, 6), QPointF(35, 20), QPointF(13, 34)}));
    });
    // Play from the cursor: the triangle starting at a thin cursor line.
    add("Sound_PlayFromTheCurrentPosition", [](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        p.drawRect(QRectF(7, 5, 2.5, 30));
        p.drawPolygon(QPolygonF({QPointF(13, 7), QPointF(34, 20), QPointF(13, 33)}));
    });
    add("Sound_Stop", [](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        p.drawRect(QRectF(8, 8, 24, 24));
    });
    add("Sound_PlayLooped", [](QPainter& p) {
        p.setPen(pen(3));
        p.setBrush(Qt::NoBrush);
        // Qt measures arc angles in sixteenths of a degree, counter-clockwise from three o'clock.
        // The arc runs from 30 to 330 degrees and leaves a 60 degree gap at the right; the
        // arrowhead below sits near its start at about (32.1, 13).
        p.drawArc(QRectF(6, 6, 28, 28), 30 * 16, 300 * 16);
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        p.drawPolygon(QPolygonF({QPointF(27, 3), QPointF(36, 12), QPointF(25, 14)}));
    });
    add("Transport_Metronome", [](QPainter& p) {
        p.setPen(pen(2.6));
        p.setBrush(Qt::NoBrush);
        p.drawPolygon(QPolygonF({QPointF(14, 4), QPointF(26, 4), QPointF(33, 36), QPointF(7, 36)}));
        p.drawLine(QPointF(20, 30), QPointF(29, 10));
        p.drawLine(QPointF(10, 26), QPointF(30, 26));
    });
    label("Transport_CountDown", QStringLiteral("1 2"));
    add("Tempo_Coefficient", [](QPainter& p) {
        note(p, blackHead, 0);
        p.setPen(pen(2.4));
        p.drawLine(QPointF(26, 24), QPointF(36, 34));
        p.drawLine(QPointF(36, 24), QPointF(26, 34));
    });

    // Transposition.
    add("Note_TransposeUpSemitone", [](QPainter& p) {
        glyph(p, sharp, QRectF(4, 8, 14, 28));
        arrow(p, QPointF(28, 34), QPointF(28, 6));
    });
    add("Note_TransposeDownSemitone", [](QPainter& p) {
        glyph(p, flat, QRectF(4, 6, 14, 28));
        arrow(p, QPointF(28, 6), QPointF(28, 34));
    });
    add("Note_MoveUp", [](QPainter& p) {
        // Six lines from y = 8 to 33 instead of the usual five, so the arrow from 36 to 4 crosses
        // all of them.
        staffLines(p, 8, 6, 5);
        arrow(p, QPointF(20, 36), QPointF(20, 4), 3.4);
    });
    add("Note_MoveDown", [](QPainter& p) {
        staffLines(p, 8, 6, 5);
        arrow(p, QPointF(20, 4), QPointF(20, 36), 3.4);
    });
    add("Note_8va", [](QPainter& p) { glyph(p, ottava8va, QRectF(2, 8, 36, 24)); });
    add("Note_8vb", [](QPainter& p) { glyph(p, ottava8vb, QRectF(2, 8, 36, 24)); });
    add("Note_15ma", [](QPainter& p) { glyph(p, ottava15ma, QRectF(2, 8, 36, 24)); });
    add("Note_15mb", [](QPainter& p) { glyph(p, ottava15mb, QRectF(2, 8, 36, 24)); });

    // Durations.
    add("Rhythm_Whole", [](QPainter& p) { glyph(p, wholeHead, QRectF(6, 12, 28, 16)); });
    add("Rhythm_Half", [](QPainter& p) { note(p, halfHead, 0); });
    add("Rhythm_Quarter", [](QPainter& p) { note(p, blackHead, 0); });
    add("Rhythm_Eighth", [](QPainter& p) { note(p, blackHead, 1); });
    add("Rhythm_Sixteenth", [](QPainter& p) { note(p, blackHead, 2); });
    add("Rhythm_ThirtySecond", [](QPainter& p) { note(p, blackHead, 3); });
    add("Rhythm_SixtyFourth", [](QPainter& p) { note(p, blackHead, 4); });
    add("Rhythm_Dotted", [](QPainter& p) { note(p, blackHead, 0, true); });
    add("Rhythm_Rest", [](QPainter& p) { glyph(p, restQuarter, QRectF(10, 3, 20, 34)); });
    add("Note_QuarterNote", [](QPainter& p) { note(p, blackHead, 0); });
    add("Note_EighthNote", [](QPainter& p) { note(p, blackHead, 1); });
    add("Note_SixteenthNote", [](QPainter& p) { note(p, blackHead, 2); });
    add("Note_ThirtySecondNote", [](QPainter& p) { note(p, blackHead, 3); });
    add("Note_SixtyFourthNote", [](QPainter& p) { note(p, blackHead, 4); });
    add("Note_OneHundredTwentyEighthNote", [](QPainter& p) { note(p, blackHead, 5); });
    for (int n : {3, 5, 6, 7, 9, 10, 11, 12, 13}) {
        const QString name = QStringLiteral("Rhythm_Tuplet_%1").arg(n);
        // The name is put together at run time, so the entry goes into the map directly; add()
        // takes a C string. n is copied into the recipe, since the loop variable is gone when it
        // runs.
        r[name] = [n](QPainter& p) {
            p.setPen(pen(2.2));
            p.drawLine(QPointF(4, 16), QPointF(4, 10));
            p.drawLine(QPointF(4, 10), QPointF(36, 10));
            p.drawLine(QPointF(36, 10), QPointF(36, 16));
            text(p, QString::number(n), QRectF(9, 16, 22, 20));
        };
    }
    add("Note_Tie", [](QPainter& p) {
        glyph(p, blackHead, QRectF(3, 24, 12, 9));
        glyph(p, blackHead, QRectF(25, 24, 12, 9));
        p.setPen(pen(2.6));
        p.setBrush(Qt::NoBrush);
        // From 200 degrees through 340, which is the lower part of the ellipse. The curve starts
        // near (8.7, 21.4), sags to y = 28 between the two heads and rises to (31.3, 21.4).
        p.drawArc(QRectF(8, 8, 24, 20), 200 * 16, 140 * 16);
    });

    // Beaming.
    add("Note_AutoLink", [](QPainter& p) {
        beamedPair(p, true, false);
    });
    add("Note_ForceLink", [](QPainter& p) {
        beamedPair(p, true, false);
        p.setPen(pen(2.4));
        p.drawLine(QPointF(2, 20), QPointF(8, 20));
    });
    // With the first flag false, the second makes no difference.
    add("Note_BreakLink", [](QPainter& p) { beamedPair(p, false, false); });
    add("Note_BreakSecondaryBeam", [](QPainter& p) { beamedPair(p, true, true); });
    add("Note_ForceTupletBracket", [](QPainter& p) {
        p.setPen(pen(2.4));
        p.drawLine(QPointF(4, 20), QPointF(4, 10));
        // The bracket's top edge is left open from x = 14 to 26 to make room for the digit, whose
        // box spans 15 to 25.
        p.drawLine(QPointF(4, 10), QPointF(14, 10));
        p.drawLine(QPointF(26, 10), QPointF(36, 10));
        p.drawLine(QPointF(36, 10), QPointF(36, 20));
        text(p, QStringLiteral("3"), QRectF(15, 3, 10, 16));
        glyph(p, blackHead, QRectF(8, 26, 10, 8));
        glyph(p, blackHead, QRectF(22, 26, 10, 8));
    });

    // Voices.
    label("Voice_Edit_1", QStringLiteral("V1"));
    label("Voice_Edit_2", QStringLiteral("V2"));
    add("Voice_GrayInactive", [](QPainter& p) {
        text(p, QStringLiteral("V"), QRectF(4, 6, 18, 28));
        // Lower opacity gives the second letter a lower alpha, the one property that survives the
        // theme's colouring. A lighter grey at full alpha would look the same as the first letter.
        p.setOpacity(0.45);
        text(p, QStringLiteral("V"), QRectF(20, 6, 16, 28));
        p.setOpacity(1);
    });

    // Dynamics, in the italic of dynamic marks.
    for (const char* name : {"ppp", "pp", "p", "mp", "mf", "f", "ff", "fff"}) {
        const QString s = QString::fromLatin1(name);
        const auto mark = [s](QPainter& p) {
            // The box widens with the mark so that letters keep a similar size: one letter gets 18
            // units, three get 34, from x = 3 to 37. A mark of four letters would need 42 and no
            // longer fit the icon.
            const double width = 10 + 8 * s.size();
            text(p, s, QRectF(20 - width / 2, 8, width, 26), true, true);
        };
        r[QStringLiteral("Dynamic_") + s] = mark;
        // The dynamics setup's per-string choice.
        r[QStringLiteral("Note_") + s] = mark;
    }
    add("Dynamic_ApplyToChord", [](QPainter& p) {
        glyph(p, blackHead, QRectF(4, 27, 11, 8));
        glyph(p, blackHead, QRectF(4, 17, 11, 8));
        glyph(p, blackHead, QRectF(4, 7, 11, 8));
        text(p, QStringLiteral("f"), QRectF(20, 8, 16, 26), true, true);
    });

    // Note and beat effects.
    add("NoteEffect_DeadNote", [](QPainter& p) { glyph(p, deadHead, QRectF(8, 8, 24, 24)); });
    label("NoteEffect_GhostNote", QStringLiteral("(5)"));
    add("NoteEffect_Accent", [](QPainter& p) { glyph(p, accent, QRectF(5, 10, 30, 20)); });
    add("NoteEffect_HeavyAccent", [](QPainter& p) { glyph(p, heavyAccent, QRectF(8, 5, 24, 30)); });
    label("NoteEffect_HammerOnPullOff", QStringLiteral("H"));
    label("NoteEffect_LetRing", QStringLiteral("LR"));
    label("NoteEffect_PalmMute", QStringLiteral("PM"));
    add("NoteEffect_Staccato", [](QPainter& p) {
        glyph(p, blackHead, QRectF(10, 20, 20, 15));
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        p.drawEllipse(QPointF(20, 9), 4, 4);
    });
    add("NoteEffect_Vibrato", [](QPainter& p) { glyph(p, wave, QRectF(2, 12, 36, 16)); });
    add("BeatEffect_WideVibrato", [](QPainter& p) { glyph(p, wave, QRectF(2, 6, 36, 28)); });
    add("NoteEffect_Bend", [](QPainter& p) {
        QPainterPath curve;
        curve.moveTo(4, 34);
        // The last control point is straight below the end point, so the curve arrives vertically
        // at (28, 10) and runs into the upright arrow, which starts a little lower at y = 14 to
        // cover the joint.
        curve.cubicTo(22, 34, 28, 26, 28, 10);
        p.setPen(pen(3));
        p.setBrush(Qt::NoBrush);
        p.drawPath(curve);
        arrow(p, QPointF(28, 14), QPointF(28, 4));
    });
    add("BeatEffect_TremoloBar", [](QPainter& p) {
        p.setPen(pen(3));
        // drawPolyline neither closes nor fills the shape, so no brush has to be set here.
        p.drawPolyline(QPolygonF({QPointF(3, 12), QPointF(13, 12), QPointF(22, 30), QPointF(37, 30)}));
    });
    add("NoteEffect_Trill", [](QPainter& p) { glyph(p, trill, QRectF(4, 6, 32, 28)); });
    add("NoteEffect_GraceNote", [](QPainter& p) {
        glyph(p, blackHead, QRectF(5, 24, 10, 8));
        p.setPen(pen(2));
        p.drawLine(QPointF(14, 28), QPointF(14, 8));
        p.drawLine(QPointF(9, 20), QPointF(20, 12));
        glyph(p, blackHead, QRectF(22, 22, 15, 12));
    });
    add("NoteEffect_Harmonic_Natural", [](QPainter& p) {
        p.setPen(pen(3));
        p.setBrush(Qt::NoBrush);
        p.drawPolygon(QPolygonF({QPointF(20, 5), QPointF(34, 20), QPointF(20, 35), QPointF(6, 20)}));
    });
    add("NoteEffect_Harmonic_Artificial", [](QPainter& p) {
        p.setPen(pen(3));
        p.setBrush(Qt::NoBrush);
        // The diamond is moved left compared with the natural harmonic, ending at x = 28, to make
        // room for the letter at the lower right.
        p.drawPolygon(QPolygonF({QPointF(16, 7), QPointF(28, 20), QPointF(16, 33), QPointF(4, 20)}));
        text(p, QStringLiteral("A"), QRectF(25, 20, 13, 16));
    });
    add("NoteEffect_LegatoSlide", [](QPainter& p) {
        p.setPen(pen(3));
        p.drawLine(QPointF(6, 32), QPointF(34, 12));
        p.setBrush(Qt::NoBrush);
        // From 20 to 160 degrees, the upper part of the ellipse, so this slur arches above the
        // slide line, unlike the arc in Note_Tie. Without the arc the icon would be hard to tell
        // from NoteEffect_ShiftSlide.
        p.drawArc(QRectF(6, 4, 28, 16), 20 * 16, 140 * 16);
    });
    add("NoteEffect_ShiftSlide", [](QPainter& p) {
        p.setPen(pen(3));
        p.drawLine(QPointF(6, 32), QPointF(34, 8));
    });
    add("ToolbarMenu_Slide", [](QPainter& p) {
        p.setPen(pen(3));
        p.drawLine(QPointF(6, 32), QPointF(34, 8));
        p.drawLine(QPointF(6, 20), QPointF(18, 10));
    });
    add("NoteEffect_SlideIntoBelow", [](QPainter& p) {
        glyph(p, blackHead, QRectF(22, 10, 15, 11));
        p.setPen(pen(3));
        // y grows downwards, so the line starts below the head at y = 32 and rises towards it. The
        // other three slide icons around a single head differ only in the side and the direction.
        p.drawLine(QPointF(4, 32), QPointF(20, 20));
    });
    add("NoteEffect_SlideIntoAbove", [](QPainter& p) {
        glyph(p, blackHead, QRectF(22, 19, 15, 11));
        p.setPen(pen(3));
        p.drawLine(QPointF(4, 8), QPointF(20, 20));
    });
    add("NoteEffect_SlideOutDown", [](QPainter& p) {
        glyph(p, blackHead, QRectF(3, 10, 15, 11));
        p.setPen(pen(3));
        p.drawLine(QPointF(20, 20), QPointF(36, 32));
    });
    add("NoteEffect_SlideOutUp", [](QPainter& p) {
        glyph(p, blackHead, QRectF(3, 19, 15, 11));
        p.setPen(pen(3));
        p.drawLine(QPointF(20, 20), QPointF(36, 8));
    });
    // The three boxes share a width of 24 but grow in height, 12, 20 and 30, because a taller
    // symbol fitted into a fixed height would also come out narrower.
    add("NoteEffect_TremoloPicking_1", [](QPainter& p) { glyph(p, tremolo8, QRectF(8, 14, 24, 12)); });
    add("NoteEffect_TremoloPicking_2", [](QPainter& p) { glyph(p, tremolo16, QRectF(8, 10, 24, 20)); });
    add("NoteEffect_TremoloPicking_3", [](QPainter& p) { glyph(p, tremolo32, QRectF(8, 5, 24, 30)); });
    add("BeatEffect_FadeIn", [](QPainter& p) {
        p.setPen(pen(3));
        p.drawLine(QPointF(4, 20), QPointF(36, 9));
        p.drawLine(QPointF(4, 20), QPointF(36, 31));
    });
    label("BeatEffect_Tapping", QStringLiteral("T"));
    label("BeatEffect_Slap", QStringLiteral("S"));
    label("BeatEffect_Pop", QStringLiteral("P"));
    add("BeatEffect_PickStroke_Up", [](QPainter& p) { glyph(p, pickUp, QRectF(8, 4, 24, 32)); });
    add("BeatEffect_PickStroke_Down", [](QPainter& p) { glyph(p, pickDown, QRectF(8, 4, 24, 32)); });
    add("BeatEffect_Downstroke", [](QPainter& p) {
        p.setPen(pen(2.4));
        p.setBrush(Qt::NoBrush);
        QPainterPath wiggle;
        wiggle.moveTo(20, 4);
        // Each pass adds one S-shaped wave 7 units long, pulled right to x = 26 and then left to
        // 14. Every segment begins where the last one ended, so the line goes from y = 4 through
        // 11, 18 and 25 to 32, and the arrow takes over from 28.
        for (int i = 0; i < 4; ++i)
            wiggle.cubicTo(26, 7 + i * 7, 14, 10 + i * 7, 20, 11 + i * 7);
        p.drawPath(wiggle);
        arrow(p, QPointF(20, 28), QPointF(20, 37), 2.4);
    });
    add("BeatEffect_Upstroke", [](QPainter& p) {
        p.setPen(pen(2.4));
        p.setBrush(Qt::NoBrush);
        QPainterPath wiggle;
        wiggle.moveTo(20, 36);
        // The same waves as in BeatEffect_Downstroke with y replaced by 40 - y: they run from 36
        // up to 8, and the arrow goes from 12 to 3. Keep the two icons in step.
        for (int i = 0; i < 4; ++i)
            wiggle.cubicTo(26, 33 - i * 7, 14, 30 - i * 7, 20, 29 - i * 7);
        p.drawPath(wiggle);
        arrow(p, QPointF(20, 12), QPointF(20, 3), 2.4);
    });
    label("ToolbarMenu_Wah", QStringLiteral("wah"), true);
    label("WahWah_Open", QStringLiteral("o"));
    label("WahWah_Close", QStringLiteral("+"));
    label("WahWah_On", QStringLiteral("w+"));
    label("WahWah_Off", QStringLiteral("w\u2013"));

    // Note entries.
    add("Note_SoundDuration", [](QPainter& p) {
        glyph(p, blackHead, QRectF(3, 14, 14, 11));
        p.setPen(pen(3));
        p.drawLine(QPointF(19, 19.5), QPointF(36, 19.5));
        p.drawLine(QPointF(36, 13), QPointF(36, 26));
    });
    label("ToolbarMenu_LeftHandFingering", QStringLiteral("L1"));
    label("ToolbarMenu_RightHandFingering", QStringLiteral("Ri"));
    const char* left[] = {"T", "1", "2", "3", "4"};
    const char* right[] = {"p", "i", "m", "a", "c"};
    // Both arrays must have five entries, as the index reads them together and also numbers the
    // icon: Fingering_Left0 shows T and Fingering_Right0 shows p. Each recipe copies its own
    // letter.
    for (int i = 0; i < 5; ++i) {
        const QString l = QString::fromLatin1(left[i]);
        const QString rr = QString::fromLatin1(right[i]);
        r[QStringLiteral("Fingering_Left%1").arg(i)] = [l](QPainter& p) { text(p, l, QRectF(10, 6, 20, 28)); };
        r[QStringLiteral("Fingering_Right%1").arg(i)] = [rr](QPainter& p) {
            text(p, rr, QRectF(10, 6, 20, 28), true, true);
        };
    }
    label("Beat_Text", QStringLiteral("Tx"));
    add("Beat_ChordDiagram", [](QPainter& p) {
        p.setPen(pen(2));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(7, 6, 26, 28));
        // With the sides of the frame at 7 and 33 these make six strings 5.2 apart. The finger
        // dots are centred on a string and midway between two frets, such as y = 16.5 between 13
        // and 20.
        for (double x : {12.2, 17.4, 22.6, 27.8})
            p.drawLine(QPointF(x, 6), QPointF(x, 34));
        for (double y : {13.0, 20.0, 27.0})
            p.drawLine(QPointF(7, y), QPointF(33, y));
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        p.drawEllipse(QPointF(17.4, 16.5), 3, 3);
        p.drawEllipse(QPointF(27.8, 23.5), 3, 3);
    });
    add("Beat_MixTable", [](QPainter& p) {
        p.setPen(pen(2.4));
        for (double x : {9.0, 20.0, 31.0})
            p.drawLine(QPointF(x, 4), QPointF(x, 36));
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        // Each knob is 8 wide and starts 4 to the left of its track, which centres it on x = 9, 20
        // or 31.
        p.drawRect(QRectF(5, 22, 8, 5));
        p.drawRect(QRectF(16, 10, 8, 5));
        p.drawRect(QRectF(27, 27, 8, 5));
    });

    // The listen icon of the audition controls.
    add("listen", [](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        p.drawPolygon(QPolygonF({QPointF(4, 14), QPointF(12, 14), QPointF(22, 5), QPointF(22, 35), QPointF(12, 26),
                                 QPointF(4, 26)}));
        p.setPen(pen(2.6));
        p.setBrush(Qt::NoBrush);
        // From -60 to 60 degrees, so the arc opens towards the speaker and bulges to the right.
        // The second arc repeats this in a larger ellipse that reaches x = 36.
        p.drawArc(QRectF(18, 12, 10, 16), -60 * 16, 120 * 16);
        p.drawArc(QRectF(16, 6, 20, 28), -60 * 16, 120 * 16);
    });

    // Scale detection: a magnifying glass over a staff.
    add("Tools_IntelligentScaleDetection", [](QPainter& p) {
        staffLines(p, 6, 5, 5);
        // The lens is clear: the icons are silhouettes, tinted where opaque.
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        p.setPen(Qt::NoPen);
        // Clear mode erases whatever the ellipse covers, so the black is not seen. A solid brush
        // is still needed, because without one nothing would be covered and the staff would remain
        // inside the lens.
        p.setBrush(Qt::black);
        p.drawEllipse(QRectF(13, 9, 16, 16));
        // Must be restored before the rim and the handle are drawn, or they would erase pixels
        // instead of painting them.
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        p.setPen(pen(3.0));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(13, 9, 16, 16));
        p.setPen(pen(4.4));
        // Starts almost exactly on the rim: the lens has its centre at (21, 17) and a radius of 8,
        // which puts its lower right point at about (26.7, 22.7).
        p.drawLine(QPointF(26.5, 22.5), QPointF(35, 33));
    });

    // Saving a tuning to the library and deleting a saved one: three strings
    // with a plus or a minus sign.
    const auto tuningStrings = [](QPainter& p) {
        p.setPen(pen(2.0));
        for (double y : {9.0, 17.0, 25.0})
            p.drawLine(QPointF(4, y), QPointF(24, y));
    };
    add("Tuning_Add", [tuningStrings](QPainter& p) {
        tuningStrings(p);
        p.setPen(pen(3.4));
        p.drawLine(QPointF(29, 22), QPointF(29, 36));
        p.drawLine(QPointF(22, 29), QPointF(36, 29));
    });
    add("Tuning_Remove", [tuningStrings](QPainter& p) {
        tuningStrings(p);
        p.setPen(pen(3.4));
        p.drawLine(QPointF(22, 29), QPointF(36, 29));
    });
    return r;
}

}  // namespace

int main(int argc, char** argv)
{
    // Qt's font database and text outlines need a GUI application object, so this must exist
    // before the fonts are loaded.
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption musicOption("music-font", "The project's music font.", "file");
    const QCommandLineOption sansOption("sans", "DejaVu Sans.", "file");
    const QCommandLineOption boldOption("sans-bold", "DejaVu Sans Bold.", "file");
    const QCommandLineOption outputOption("output", "The assets folder to write icons/ into.", "folder");
    parser.addOptions({musicOption, sansOption, boldOption, outputOption});
    // Prints an error and ends the program when it meets an unknown option. Options left out are
    // not reported here; they just yield an empty value further down.
    parser.process(app);

    // Registers the font file for this process only, so it need not be installed, and returns the
    // family name that QFont can look up. Any failure ends the program at once, since icons drawn
    // with a substitute font would look plausible but be wrong.
    auto family = [](const QString& file) {
        const int id = QFontDatabase::addApplicationFont(file);
        // A failed load gives the id -1, for which Qt returns an empty list, so the check below
        // covers both a bad file and a font without families.
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        if (families.isEmpty()) {
            std::fprintf(stderr, "make_icons: cannot load the font %s\n", qPrintable(file));
            std::exit(1);
        }
        return families.first();
    };
    musicFamily = family(parser.value(musicOption));
    sansFamily = family(parser.value(sansOption));
    boldFamily = family(parser.value(boldOption));

    // With no --output the path is empty, and QDir takes that as the current working directory.
    const QDir output(parser.value(outputOption));
    // Also creates missing parent folders, and succeeds when the folder is already there, so the
    // tool can be run again over earlier results.
    if (!output.mkpath(QStringLiteral("icons"))) {
        std::fprintf(stderr, "make_icons: cannot make %s/icons\n", qPrintable(output.path()));
        return 1;
    }
    for (const auto& [name, recipe] : recipes()) {
        QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds uninitialised pixels. Without this fill the background would be
        // random instead of transparent.
        image.fill(Qt::transparent);
        // Image and painter are new for each icon, so a pen, brush, opacity or composition mode
        // left by one recipe cannot reach the next.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        recipe(painter);
        // Painting has to be finished before the image is saved; the painter would otherwise still
        // be active on it.
        painter.end();
        const QString path = output.filePath(QStringLiteral("icons/%1.png").arg(name));
        // The first failed write stops the run with exit code 1. Icons written before it stay on
        // disk, so the folder may then hold a mix of new and old files.
        if (!image.save(path, "PNG")) {
            std::fprintf(stderr, "make_icons: cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
