/*
 * Finds fret patterns for a chord, draws chord diagrams and turns mouse actions on a diagram into
 * callbacks. voicings slides a window of five frets up the neck, lets Search try the usable frets
 * string by string, then prunes, ranks and converts the shapes to chord records. Drawing and hit
 * testing share shapeGeometry, which keeps clicks on the strings and rows shown. In fret lists, -1
 * is a muted string, 0 an open one, and higher numbers count from the capo.
 */
#include "theory/chorddiagrams.h"

#include "model/chords.h"

#include <QMouseEvent>
#include <QPainter>
#include <bit>

#include <algorithm>
#include <cmath>
#include <set>

namespace tavlo::chords {

namespace {

int pc(int value)
{
    return ((value % 12) + 12) % 12;
}

// Accepts an integer, a finite number, whose fraction is cut off (3.7 becomes 3), or an object
// whose member value is one of these. On false, out is unchanged, which lets callers preset a
// fallback.
bool integerOf(const Json& value, int& out)
{
    if (value.is_number_integer()) {
        out = int(std::clamp<long long>(value.get<long long>(), -1000000, 1000000));
        return true;
    }
    if (value.is_number_float()) {
        const double d = value.get<double>();
        if (!std::isfinite(d))
            return false;
        out = int(std::clamp(d, -1e6, 1e6));
        return true;
    }
    if (value.is_object()) {
        const auto v = value.find("value");
        if (v != value.end() && !v->is_object())
            return integerOf(*v, out);
    }
    return false;
}

// One accepted pattern: a lower score ranks earlier within its window, and window is the lowest
// fret that was searched.
struct Shape {
    int score;
    std::vector<int> frets;
    int window;
};

// Backtracking search over the strings. It keeps references to the definition and the tuning, so
// both must outlive it; nodes, seen and shapes carry over from one window to the next.
class Search {
public:
    Search(const Definition& d, const std::vector<int>& tuning, int capo, int mode, std::uint32_t required, int span,
           int lastWindow)
        : d(d), tuning(tuning), capo(capo), mode(mode), required(required), span(span), lastWindow(lastWindow),
          n(tuning.size()), frets(n, -1)
    {
    }

    void window(int w, int available)
    {
        this->w = w;
        // Each string may be muted, open if that note belongs to the chord, or held at a fitting
        // fret from w to w + 4. For an open pitch of 64, no capo, the notes C, E and G and w = 1,
        // that leaves -1, 0 and 3, since fret 3 sounds 67, a G.
        allowed.assign(n, {});
        for (size_t s = 0; s < n; ++s) {
            const int open = capo + tuning[s];
            allowed[s].push_back(-1);
            if (open <= 127 && (required >> pc(open) & 1u))
                allowed[s].push_back(0);
            for (int k = w; k <= std::min(available, w + 4); ++k)
                if (open + k <= 127 && (required >> pc(open + k) & 1u))
                    allowed[s].push_back(k);
        }
        // Start values: 999 lies above the highest allowed pitch, 127, and a lo of 100 means no
        // string is fretted yet.
        visit(0, 0, 0, 999, 100, 0);
    }

    long nodes = 0;
    std::vector<Shape> shapes;

private:
    void visit(size_t s, std::uint32_t classes, int sounding, int lowest, int lo, int hi)
    {
        // The count covers all windows. Past the limit each pending call returns at once, and the
        // shapes found so far stay.
        if (++nodes > voicingNodeLimit)
            return;
        if (s == n) {
            accept(classes, sounding, lowest, lo == 100 ? 0 : lo, hi);
            return;
        }
        for (int v : allowed[s]) {
            frets[s] = v;
            if (v < 0) {
                visit(s + 1, classes, sounding, lowest, lo, hi);
            } else {
                const int pitch = capo + tuning[s] + v;
                // An open string adds its note but leaves lo and hi alone, since it needs no
                // finger and does not widen the stretch.
                visit(s + 1, classes | (1u << pc(pitch)), sounding + 1, std::min(lowest, pitch),
                      v > 0 ? std::min(lo, v) : lo, v > 0 ? std::max(hi, v) : hi);
            }
        }
        frets[s] = -1;
    }

    int pitchOf(size_t s) const { return capo + tuning[s] + frets[s]; }

    void accept(std::uint32_t classes, int sounding, int lowest, int lo, int hi)
    {
        if ((classes & required) != required)
            return;
        if (sounding < (d.type == 14 ? 3 : std::min<int>(int(n), 4)))
            return;
        if (pc(lowest) != pc(d.bass))
            return;
        // With a span of 3, frets 1 to 3 pass and 1 to 4 do not.
        if (hi > 0 && hi - lo >= span)
            return;
        int first = -1;
        int last = -1;
        for (size_t s = 0; s < n; ++s) {
            if (frets[s] >= 0) {
                if (first < 0)
                    first = int(s);
                last = int(s);
            }
        }
        if (d.type == 14) {
            if (sounding != 3 || last - first != 2)
                return;
            // The last of three neighbouring strings is the reference; the middle one must lie 7
            // semitones above it and the first 12, as in 57, 52, 45.
            const int reference = pitchOf(size_t(last));
            if (pitchOf(size_t(last - 1)) != reference + 7 || pitchOf(size_t(first)) != reference + 12)
                return;
        }
        // Modes 0 and 1 allow muted strings outside the sounding block but not inside it. From
        // window 6 on they also refuse open strings, except as the last sounding one.
        if (mode < 2) {
            for (int s = first; s <= last; ++s)
                if (frets[size_t(s)] < 0)
                    return;
            if (w >= 6)
                for (int s = first; s < last; ++s)
                    if (frets[size_t(s)] == 0)
                        return;
        }
        for (size_t s = 0; s + 1 < n; ++s)
            if (frets[s] >= 0 && frets[s + 1] >= 0 && pitchOf(s) == pitchOf(s + 1))
                return;
        // Windows overlap, so between the first and the last a shape is taken where its lowest
        // fret starts the window. Frets 4 to 6 fit windows 2, 3 and 4 and are kept in 4 when the
        // last window lies higher.
        if (w != 1 && w != lastWindow && lo != w)
            return;
        // Fingers: one per fretted string, a barre saving all but one on a fret.
        int fingers = 0;
        std::set<int> fretted;
        for (int f : frets)
            if (f > 0) {
                ++fingers;
                fretted.insert(f);
            }
        // Strings are scanned from index 0, and a lower fret or an open string ends the scan,
        // since a barre across it would raise its note. Frets 1 1 2 3 3 1 start at six fingers;
        // the three on fret 1 share one, which makes four and passes.
        for (int fret : fretted) {
            int j = 0;
            for (int f : frets) {
                if (f >= 0 && f < fret)
                    break;
                if (f == fret)
                    ++j;
            }
            if (j >= 2)
                fingers -= j - 1;
        }
        if (fingers > 4)
            return;
        // The same frets can turn up in two windows, for example 3 to 5 in windows 1 and 3; the
        // earlier window keeps them.
        if (!seen.insert(frets).second)
            return;
        int muted = 0;
        int sum = 0;
        for (int f : frets) {
            if (f < 0)
                ++muted;
            else
                sum += f;
        }
        // A muted string costs 12 and each fret of stretch 5, on top of position and fret sum.
        // Frets 0 1 0 2 3 -1 cost 12 + 3 + 10 + 6 = 31.
        shapes.push_back({12 * muted + 3 * lo + 5 * (hi - lo) + sum, frets, w});
    }

    const Definition& d;
    const std::vector<int>& tuning;
    const int capo;
    const int mode;
    const std::uint32_t required;
    const int span;
    const int lastWindow;
    const size_t n;
    int w = 1;
    std::vector<int> frets;
    std::vector<std::vector<int>> allowed;
    std::set<std::vector<int>> seen;
};

}  // namespace

std::vector<Json> voicings(const Definition& definition, const std::vector<int>& tuning, int capo, int mode,
                           int fretCount)
{
    std::vector<Json> result;
    const Intervals degrees = intervals(definition);
    std::uint32_t required = 0;
    for (size_t slot = 0; slot < degrees.size(); ++slot)
        if (degrees[slot] >= 0 && !definition.omissions[slot])
            required |= 1u << pc(definition.root + degrees[slot]);
    const int classes = std::popcount(required);
    // More notes than strings cannot all sound, so such a chord has no voicing. Tunings of over
    // seven strings also give an empty list.
    if (classes == 0 || tuning.empty() || tuning.size() > 7 || int(tuning.size()) < classes)
        return result;

    const int available = std::max(0, fretCount - capo);
    const int span = mode == 0 ? 3 : mode == 1 ? 4 : 5;
    // The last window ends on the last fret: 19 frets with capo 2 leave 17, so it is 13 and covers
    // 13 to 17.
    const int lastWindow = available >= 5 ? available - 4 : 1;
    Search search(definition, tuning, capo, mode, required, span, lastWindow);
    for (int w = 1; w <= lastWindow; ++w) {
        search.window(w, available);
        if (search.nodes > voicingNodeLimit)
            break;
    }

    std::vector<Shape>& shapes = search.shapes;
    // Drops a shape when another has the same frets on its sounding strings and sounds at least
    // one more: -1 1 0 2 3 -1 gives way to 0 1 0 2 3 -1. Type 14 shapes sound exactly three
    // strings, so none can contain another.
    if (definition.type != 14) {
        std::vector<bool> dropped(shapes.size(), false);
        for (size_t q = 0; q < shapes.size(); ++q) {
            const std::vector<int>& small = shapes[q].frets;
            for (size_t p = 0; p < shapes.size() && !dropped[q]; ++p) {
                if (p == q)
                    continue;
                const std::vector<int>& big = shapes[p].frets;
                bool same = true;
                bool more = false;
                for (size_t s = 0; s < small.size() && same; ++s) {
                    if (small[s] >= 0)
                        same = big[s] == small[s];
                    else if (big[s] >= 0)
                        more = true;
                }
                dropped[q] = same && more;
            }
        }
        std::vector<Shape> kept;
        for (size_t i = 0; i < shapes.size(); ++i)
            if (!dropped[i])
                kept.push_back(std::move(shapes[i]));
        shapes = std::move(kept);
    }
    std::stable_sort(shapes.begin(), shapes.end(), [](const Shape& a, const Shape& b) {
        return a.window != b.window ? a.window < b.window : a.score < b.score;
    });
    for (const Shape& shape : shapes) {
        if (result.size() >= size_t(voicingResultLimit))
            break;
        Json chord = blank(int(tuning.size()));
        writeDefinition(chord, definition);
        chord["strings"] = Json::array();
        for (int f : shape.frets)
            chord["strings"].push_back(f);
        completeDiagram(chord);
        // Set after completeDiagram so that the searched window decides the first row; its five
        // frets are the five rows drawn.
        chord["firstFret"] = shape.window;
        result.push_back(std::move(chord));
    }
    return result;
}

int chordInt(const Json& record, const char* key, int fallback)
{
    if (!record.is_object())
        return fallback;
    const auto it = record.find(key);
    int value = fallback;
    if (it == record.end() || !integerOf(*it, value))
        return fallback;
    return value;
}

bool chordBool(const Json& record, const char* key, bool fallback)
{
    if (!record.is_object())
        return fallback;
    const auto it = record.find(key);
    return it != record.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

QString chordText(const Json& record, const char* key)
{
    if (!record.is_object())
        return {};
    const auto it = record.find(key);
    return it != record.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

std::vector<int> chordFrets(const Json& chord)
{
    std::vector<int> frets;
    if (!chord.is_object())
        return frets;
    const auto it = chord.find("strings");
    if (it == chord.end() || !it->is_array())
        return frets;
    for (const Json& v : *it) {
        int f = -1;
        // An entry that is no number becomes muted instead of being skipped, so the remaining
        // entries keep their string index.
        frets.push_back(v.is_number() && integerOf(v, f) ? std::clamp(f, -1, 999) : -1);
    }
    return frets;
}

// -2 stands for no readable finger; it lies outside the 0 to 4 that drawing accepts.
int chordFinger(const Json& chord, size_t i)
{
    if (!chord.is_object())
        return -2;
    const auto it = chord.find("fingerings");
    if (it == chord.end() || !it->is_array() || i >= it->size())
        return -2;
    int g = -2;
    return integerOf((*it)[i], g) ? g : -2;
}

ShapeGeometry shapeGeometry(const QRectF& rect, int strings, bool fingersShown, bool tuningEmpty)
{
    ShapeGeometry g;
    const double bottom = !fingersShown && tuningEmpty ? 10.0 : 26.0;
    const int gaps = std::max(1, strings - 1);
    // Cells are square, so the tighter of height and width decides. For 83 by 94, six strings and
    // a bottom margin of 10, min(48 / 5, 51 / 5) = 9.6, which gives a grid 48 wide starting at x =
    // 21.5.
    g.cell = std::min((rect.height() - 36 - bottom) / 5, (rect.width() - 32) / gaps);
    g.gridWidth = gaps * g.cell;
    g.gridTop = rect.y() + 36;
    g.gridLeft = rect.x() + 20 + (rect.width() - 32) / 2 - g.gridWidth / 2;
    return g;
}

void drawChordShape(QPainter* painter, const Json& chord, const QPalette& palette, bool showFingers,
                    const std::vector<int>& tuning, int capo, const QRectF& rect)
{
    const std::vector<int> frets = chordFrets(chord);
    if (!painter || frets.empty())
        return;
    const int n = int(frets.size());
    const int firstFret = chordInt(chord, "firstFret", 1);
    const int F = std::max(1, firstFret);
    const bool fingers = showFingers && chordBool(chord, "show", true);
    const bool large = rect.width() >= 140;
    const QColor ink = palette.color(palette.currentColorGroup(), QPalette::Text);
    const QColor base = palette.color(palette.currentColorGroup(), QPalette::Base);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    QFont font = painter->font();
    font.setPixelSize(large ? 13 : 10);
    font.setWeight(large ? QFont::Bold : QFont::Normal);
    painter->setFont(font);
    const double r = large ? 7.5 : 4.3;
    const ShapeGeometry g = shapeGeometry(rect, n, fingers, tuning.empty());
    const double c = g.cell;
    const double T = g.gridTop;

    painter->setPen(ink);
    painter->drawText(QRectF(rect.x(), rect.y(), rect.width(), 18), Qt::AlignCenter, chordText(chord, "name"));

    QPen line(ink, 0.8, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    painter->setPen(line);
    painter->setBrush(Qt::NoBrush);
    for (int i = 0; i < n; ++i)
        painter->drawLine(QPointF(g.stringX(i), T), QPointF(g.stringX(i), T + 5 * c));
    for (int k = 0; k <= 5; ++k) {
        QPen p = line;
        if (k == 0 && firstFret <= 1)
            p.setWidthF(2);
        painter->setPen(p);
        painter->drawLine(QPointF(g.gridLeft, T + k * c), QPointF(g.gridLeft + g.gridWidth, T + k * c));
    }
    painter->setPen(ink);
    painter->drawText(QRectF(rect.x(), T, 16, c), Qt::AlignRight | Qt::AlignVCenter, QString::number(F));

    if (chord.is_object()) {
        const auto barres = chord.find("barres");
        if (barres != chord.end() && barres->is_array()) {
            painter->setPen(QPen(ink, large ? 15 : 6, Qt::SolidLine, Qt::RoundCap));
            for (const Json& b : *barres) {
                const int fret = chordInt(b, "fret", 0);
                const int start = chordInt(b, "start", 1);
                const int end = chordInt(b, "end", 1);
                // Barre ends are string numbers from 1, in either order; a barre outside the five
                // rows or the strings is skipped.
                if (fret < F || fret > F + 4 || start < 1 || start > n || end < 1 || end > n)
                    continue;
                // Half a cell more puts the line in the middle of its row: fret 7 with F = 5 lies
                // 2.5 cells below T.
                const double y = T + (fret - F + 0.5) * c;
                painter->drawLine(QPointF(g.stringX(start - 1), y), QPointF(g.stringX(end - 1), y));
            }
        }
    }

    static const QString letters = QStringLiteral("T1234");
    static const char* const sharpNames[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    static const char* const flatNames[] = {"C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B"};
    const bool sharp = chordBool(chord, "sharp", true);
    const double m = large ? 6.5 : 3.5;
    QFont fingerFont = font;
    fingerFont.setPixelSize(large ? 13 : 9);
    fingerFont.setWeight(QFont::Bold);
    for (int i = 0; i < n; ++i) {
        const int f = frets[size_t(i)];
        const int finger = chordFinger(chord, size_t(i));
        const double x = g.stringX(i);
        if (f > 0 && f >= F && f <= F + 4) {
            const QPointF centre(x, T + (f - F + 0.5) * c);
            painter->setPen(Qt::NoPen);
            painter->setBrush(ink);
            painter->drawEllipse(centre, r, r);
            painter->setBrush(Qt::NoBrush);
            if (fingers && finger >= 0 && finger <= 4) {
                painter->setFont(fingerFont);
                painter->setPen(base);
                painter->drawText(QRectF(centre.x() - r, centre.y() - r, 2 * r, 2 * r), Qt::AlignCenter,
                                  letters.mid(finger, 1));
                painter->setFont(font);
            }
        } else if (f == 0) {
            painter->setPen(QPen(ink, large ? 1.5 : 1.0));
            painter->setBrush(Qt::NoBrush);
            painter->drawEllipse(QPointF(x, T - 13), m, m);
        } else if (f < 0) {
            painter->setPen(QPen(ink, large ? 1.5 : 1.0));
            painter->drawLine(QPointF(x - m, T - 13 - m), QPointF(x + m, T - 13 + m));
            painter->drawLine(QPointF(x - m, T - 13 + m), QPointF(x + m, T - 13 - m));
        }
        QString label;
        // With a tuning, the sounding note is named: 64 with capo 2 and fret 1 is 67, class 7, a
        // G. Without one, the finger takes this place.
        if (size_t(i) < tuning.size() && f >= 0)
            label = QString::fromLatin1((sharp ? sharpNames : flatNames)[pc(capo + tuning[size_t(i)] + f)]);
        else if (tuning.empty() && fingers && finger >= 0 && finger <= 4)
            label = letters.mid(finger, 1);
        if (!label.isEmpty()) {
            painter->setPen(ink);
            painter->drawText(QRectF(x - 10, T + 5 * c + 4, 20, 15), Qt::AlignCenter, label);
        }
    }
    painter->restore();
}

}  // namespace tavlo::chords

ChordDiagramPreview::ChordDiagramPreview(QWidget* parent) : QWidget(parent)
{
    chord = tavlo::chords::blank(6);
}

std::pair<int, int> ChordDiagramPreview::hitTest(double x, double y) const
{
    const auto strings = chord.is_object() ? chord.find("strings") : chord.end();
    const int n = strings != chord.end() && strings->is_array() ? int(strings->size()) : 0;
    if (n == 0)
        return {-1, -1};
    const tavlo::chords::ShapeGeometry g =
        tavlo::chords::shapeGeometry(QRectF(0, 0, width(), height()), n, showFingers, tuning.empty());
    const double t = g.cell;
    // A widget too small for the grid gives a cell of zero or less, and then no string can be hit.
    if (!(t > 0))
        return {-1, -1};
    // String 0 is at the right edge. The nearest string wins, so a click just under half a cell
    // outside the grid still counts.
    const double s = std::round((g.gridLeft + g.gridWidth - x) / t);
    if (s < 0 || s >= n)
        return {-1, -1};
    if (y < 16 || y > 36 + 5 * t)
        return {-1, -1};
    // The band above the grid holds the open and muted marks and reports fret 0.
    if (y <= 36)
        return {int(s), 0};
    // The rows as drawn: a first fret below 1 shows from fret 1.
    const int firstFret = std::clamp(tavlo::chords::chordInt(chord, "firstFret", 1), 1, 99);
    // The min covers a click on the bottom line itself, which would be a sixth row. With first
    // fret 3, cells of 20 and y = 80, the row is 2 and the fret 5.
    return {int(s), firstFret + std::min(4, int(std::floor((y - 36) / t)))};
}

void ChordDiagramPreview::mousePressEvent(QMouseEvent* event)
{
    const QPointF at = event->position();
    const auto [string, fret] = hitTest(at.x(), at.y());
    pressString = string;
    pressFret = fret;
    if (string >= 0 && event->button() == Qt::RightButton) {
        pressString = -1;
        if (onFingeringMenu)
            onFingeringMenu(string, mapToGlobal(at.toPoint()));
    }
}

void ChordDiagramPreview::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || pressString < 0)
        return;
    const QPointF at = event->position();
    const auto [string, fret] = hitTest(at.x(), at.y());
    const int from = pressString;
    pressString = -1;
    // A drag needs a release on another string in the same fret row, 1 or higher. Anything else,
    // including a release outside the grid, is a click on the string pressed.
    if (string == -1 || string == from || fret != pressFret || pressFret < 1) {
        if (onStringClicked)
            onStringClicked(from, pressFret);
    } else if (onStringsDragged) {
        onStringsDragged(from, string, pressFret);
    }
}

void ChordDiagramPreview::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Base));
    try {
        tavlo::chords::drawChordShape(&painter, chord, palette(), showFingers, tuning, capo,
                                      QRectF(0, 0, width(), height()));
    } catch (...) {
        // A damaged record shows as much as was drawn.
    }
}

void ChordShapeDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    painter->save();
    const bool selected = option.state & QStyle::State_Selected;
    painter->fillRect(option.rect, option.palette.color(selected ? QPalette::Highlight : QPalette::Base));
    QPalette palette = option.palette;
    // drawChordShape takes its ink from Text, so the highlighted text colour is put there.
    if (selected)
        palette.setColor(QPalette::Text, option.palette.color(QPalette::HighlightedText));
    // With exceptions off, broken text parses to a discarded value, which is no object; the item
    // then shows its background alone.
    const tavlo::Json chord = tavlo::Json::parse(index.data(Qt::UserRole).toString().toStdString(), nullptr, false);
    if (chord.is_object()) {
        // Scaled by 0.6, the 83 by 94 drawing takes 49.8 by 56.4, which fits with its offset in
        // the 59 by 60 of sizeHint.
        painter->translate(option.rect.topLeft() + QPointF(2, 1));
        painter->scale(0.6, 0.6);
        try {
            tavlo::chords::drawChordShape(painter, chord, palette, false, {}, 0, QRectF(0, 0, 83, 94));
        } catch (...) {
        }
    }
    painter->restore();
}

QSize ChordShapeDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    return {59, 60};
}
