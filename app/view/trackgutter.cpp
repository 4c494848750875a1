/*
 * Paints the label column beside the score and fills column 0 of the track table. The gutter keeps
 * no row data of its own: painting, clicks and tooltips read the page's rows on each event and
 * convert them with mapY, so a label and its click area agree. Its width depends on the page's
 * scale through labelFont, so updateWidth has to run again after the scale changes. Left clicks
 * leave through trackClicked, and wheel movement goes to the scroll area's vertical bar. The table
 * buttons keep their state in the item of their cell, under Qt::UserRole + 1.
 */
#include "view/trackgutter.h"

#include "model/score.h"
#include "view/scorepage.h"
#include "shell/textstyles.h"

#include <QFontMetricsF>
#include <QHeaderView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

using tavlo::roundAway;

namespace {

// In layout units of 96 per inch: 4 * 1.55 / 25.4 * 96 = 23.433.
constexpr double notationStaffHeight = 23.43307113647461;  // four staff spaces of 1.55 mm
// Distance between neighbouring tablature lines in layout units; six strings span five gaps, about
// 45.4.
constexpr double tabLineGap = 9.070866584777832;

// Checks the type at each level, so a document of unexpected shape gives null instead of an
// exception. The pointer points into the score's document and holds only while that document is
// unchanged.
const tavlo::Json* trackRecord(const tavlo::Score* score, int track)
{
    if (!score || !score->document.is_object())
        return nullptr;
    auto song = score->document.find("song");
    if (song == score->document.end() || !song->is_object())
        return nullptr;
    auto tracks = song->find("tracks");
    if (tracks == song->end() || !tracks->is_array() || track < 0 || track >= static_cast<int>(tracks->size()))
        return nullptr;
    const tavlo::Json& record = (*tracks)[static_cast<std::size_t>(track)];
    return record.is_object() ? &record : nullptr;
}

// A missing or non-numeric key gives the fallback. Numbers are clamped before the cast, because
// converting an out-of-range double to int is undefined; -1 and 256 lie just outside the range, so
// the last clamp settles them. For example 300.7 becomes 256, then 255.
int channelValue(const tavlo::Json& colour, const char* key, int fallback)
{
    auto it = colour.find(key);
    int value = fallback;
    if (it != colour.end() && it->is_number())
        value = it->is_number_float() ? static_cast<int>(std::clamp(it->get<double>(), -1.0, 256.0))
                                      : static_cast<int>(std::clamp<std::int64_t>(it->get<std::int64_t>(), -1, 256));
    return std::clamp(value, 0, 255);
}

}  // namespace

namespace tavlo {

QColor trackHighlightColour(const Score* score, int track)
{
    if (const Json* record = trackRecord(score, track)) {
        auto it = record->find("color");
        if (it != record->end() && it->is_object())
            return QColor(channelValue(*it, "r", 80), channelValue(*it, "g", 130), channelValue(*it, "b", 190));
    }
    // The second modulo keeps the hue in 0..359 for negative tracks, which trackRecord turns away:
    // track -4 gives -58, then 302. Track 3 gives 411, then 51.
    const int hue = ((track * 67 + 210) % 360 + 360) % 360;
    return QColor::fromHsv(hue, 160, 190, 255);
}

// Can be called again at any time: existing items and buttons are kept and only brought up to
// date.
void updateMultitrackColumn(QTableWidget& table, int overviewRowHeight, bool multitrackView,
                            const std::set<int>& hiddenTracks)
{
    // Without this, each setData and setText below would announce an item change to the table's
    // listeners.
    const QSignalBlocker blockTable(&table);
    const int base = multitrackView ? 32 : 26;
    // Scales with the row height: at 24 the column is 32 or 26 wide, at 12 the multitrack width of
    // 16 is raised to 18.
    table.setColumnWidth(0, std::max(roundAway(overviewRowHeight / 24.0 * base), 18));
    table.setFixedWidth(table.horizontalHeader()->length() + 2 * table.frameWidth() + 4);

    QTableWidget* tablePtr = &table;
    for (int i = 0; i < table.rowCount(); ++i) {
        QTableWidgetItem* item = table.item(i, 0);
        if (!item) {
            item = new QTableWidgetItem;
            table.setItem(i, 0, item);
        }
        const bool shown = !hiddenTracks.count(i);
        // Both steps are needed to get rid of an item's own check box: the flag stops toggling,
        // and the empty check state stops it from being drawn.
        item->setFlags(item->flags() & ~Qt::ItemIsUserCheckable);
        item->setData(Qt::CheckStateRole, QVariant());
        // Holds the visibility flag in the multitrack view and an invalid QVariant outside it, so
        // a reader can tell "excluded" from "not applicable".
        item->setData(Qt::UserRole + 1, multitrackView ? QVariant(shown) : QVariant());
        item->setText(multitrackView ? QString() : QString::number(i + 1));

        if (!multitrackView) {
            if (table.cellWidget(i, 0))
                table.removeCellWidget(i, 0);
            continue;
        }
        // The cast gives null for an empty cell as well as for a widget of another type; both get
        // a new button.
        auto* button = qobject_cast<TrackVisibilityButton*>(table.cellWidget(i, 0));
        if (!button) {
            button = new TrackVisibilityButton;
            button->setCheckable(true);
            button->setFocusPolicy(Qt::NoFocus);
            button->setCursor(Qt::PointingHandCursor);
            button->setObjectName(QStringLiteral("MultitrackTrack_%1").arg(i));
            // Fires on user clicks, not on setChecked, and writes to the item with the table's
            // signals active, so the table reports the change. The table is the context object,
            // which ends the connection with it. The row number is fixed when the button is made.
            QObject::connect(button, &QToolButton::clicked, tablePtr, [tablePtr, i](bool checked) {
                if (QTableWidgetItem* cell = tablePtr->item(i, 0))
                    cell->setData(Qt::UserRole + 1, checked);
            });
            // The table takes ownership of the button.
            table.setCellWidget(i, 0, button);
        }
        // Keeps the setChecked below from emitting toggled when the state is only being refreshed.
        const QSignalBlocker blockButton(button);
        button->setText(QString::number(i + 1));
        button->setChecked(shown);
        button->setToolTip(shown ? QStringLiteral("Included in multitrack view")
                                 : QStringLiteral("Excluded from multitrack view"));
    }
}

}  // namespace tavlo

// Starts hidden, with the width for scale 1, since no page is attached yet.
TrackLabelGutter::TrackLabelGutter(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("HorizontalTrackLabels"));
    setAttribute(Qt::WA_MouseTracking);
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    hide();
    updateWidth();
}

// page->y() is the page widget's position in its parent, so the rows move with the page. With
// scale 2, margin 10 and the page at -100, layout y 80 lands at 160 + 10 - 100 = 70.
double TrackLabelGutter::mapY(double y) const
{
    if (!page)
        return y;
    return y * page->scale() + page->viewMargin() + page->y();
}

int TrackLabelGutter::trackAt(double y) const
{
    if (!page || !page->shownScore() || page->shownScore()->tracks.empty() || page->systemRows().empty())
        return -1;
    for (std::size_t n = 0; n < page->systemRows().size(); ++n) {
        const tavlo::SystemRow& row = page->systemRows()[n];
        const double top = mapY(row.top);
        const double bottom = mapY(page->rowBottom(row));
        // The lower edge is excluded, so where two rows touch, the edge belongs to the lower one.
        // Rows beyond the end of rowTrackIndex count as the cursor's track, as in paintEvent.
        if (top <= y && y < bottom)
            return n < page->rowTrackIndex().size() ? page->rowTrackIndex()[n] : page->editCursor().track;
    }
    return -1;
}

QFont TrackLabelGutter::labelFont() const
{
    QFont font = tavlo::scoreFont(tavlo::TrackNamesRole, true, false, 11);
    const double s = page ? page->scale() : 1.0;
    // Follows the zoom but stays at 8 pixels or more, so names remain legible in a small view.
    font.setPixelSize(std::max(roundAway(font.pixelSize() * s), 8));
    return font;
}

void TrackLabelGutter::updateWidth()
{
    // The name is drawn rotated, so the font's height sets the width. At height 14 the gutter is
    // 40 wide: the text takes 4 to 20, and the brace has the space to its right.
    const int width = std::max(QFontMetrics(labelFont()).height() + 26, 34);
    if (width != this->width() || minimumWidth() != width || maximumWidth() != width)
        setFixedWidth(width);
}

bool TrackLabelGutter::event(QEvent* event)
{
    // The text is set just before QWidget::event handles the same event and shows it, so the
    // tooltip fits the row under the pointer. An empty text shows none.
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int track = trackAt(help->pos().y());
        QString name;
        if (track >= 0 && page && page->shownScore() && track < static_cast<int>(page->shownScore()->tracks.size()))
            name = QString::fromStdString(page->shownScore()->tracks[static_cast<std::size_t>(track)].name);
        // The name comes from the file: shown as plain text, never as markup.
        setToolTip(name.isEmpty() ? QString() : Qt::convertFromPlainText(name));
    }
    return QWidget::event(event);
}

void TrackLabelGutter::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const int track = trackAt(event->position().y());
    if (track >= 0 && trackClicked)
        trackClicked(track);
    // Left presses end here even when they hit no row; other buttons go to the base class.
    event->accept();
}

void TrackLabelGutter::wheelEvent(QWheelEvent* event)
{
    const QPoint pixels = event->pixelDelta();
    const QPoint angle = event->angleDelta();
    if (!scrollArea || (pixels.isNull() && angle.isNull())) {
        QWidget::wheelEvent(event);
        return;
    }
    QScrollBar* bar = scrollArea->verticalScrollBar();
    int step = pixels.y();
    // Pixel deltas are used as they are. Otherwise one wheel notch, 120 units, moves three single
    // steps: with a single step of 20, that is 60. Turning the wheel up is positive and lowers the
    // bar's value.
    if (step == 0)
        step = roundAway(angle.y() / 120.0 * bar->singleStep() * 3);
    bar->setValue(bar->value() - step);
    event->accept();
}

void TrackLabelGutter::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const int w = width();
    const int h = height();
    const QPalette& pal = palette();
    painter.fillRect(rect(), pal.color(QPalette::Window));
    painter.setPen(pal.color(QPalette::Mid));
    painter.drawLine(QPointF(w - 1, 0), QPointF(w - 1, h));

    // The background and edge line are already drawn, so outside the horizontal multitrack view
    // the gutter is a plain column.
    if (!page || !page->shownScore() || page->shownScore()->tracks.empty() || !page->layoutMode().multitrack || !page->layoutMode().horizontalMode
        || page->systemRows().empty())
        return;
    const tavlo::Score& score = *page->shownScore();
    const QFont font = labelFont();
    const QFontMetricsF metrics(font);
    const double fontHeight = metrics.height();
    const QColor roleColour = tavlo::scoreTextStyles[tavlo::TrackNamesRole].color;
    const QColor textColour = roleColour.isValid() ? roleColour : pal.color(QPalette::WindowText);

    for (std::size_t n = 0; n < page->systemRows().size(); ++n) {
        const tavlo::SystemRow& row = page->systemRows()[n];
        const int t = n < page->rowTrackIndex().size() ? page->rowTrackIndex()[n] : page->editCursor().track;
        if (t < 0 || t >= static_cast<int>(score.tracks.size()))
            continue;
        const tavlo::Track& track = score.tracks[static_cast<std::size_t>(t)];
        const double top = mapY(row.top);
        const double bottom = mapY(page->rowBottom(row));
        if (!(bottom > 0 && top < h && top < bottom))
            continue;

        const tavlo::TrackDisplayOptions options = page->trackDisplayOptions(t);
        bool notation = options.notation && !page->displayOptions().hideStandardNotation;
        bool tablature = options.tablature && !page->displayOptions().hideTablature;
        // Taken before the fallback below, so a row that gets its staff from the fallback has no
        // brace.
        const bool brace = notation && tablature;
        // With neither staff showing, one is still assumed so that the label has a place to stand.
        if (!notation && !tablature) {
            if (page->displayOptions().hideStandardNotation)
                tablature = true;
            else
                notation = true;
        }
        // The max keeps a track without strings from putting its last line above tabTop.
        const double lastTabLine = row.tabTop + std::max(track.stringCount - 1, 0) * tabLineGap;
        double staffTop = 0;
        double staffBottom = 0;
        if (notation) {
            staffTop = row.notationTop;
            staffBottom = tablature ? lastTabLine : row.notationTop + notationStaffHeight;
        } else {
            staffTop = row.tabTop;
            staffBottom = lastTabLine;
        }
        staffTop = mapY(staffTop);
        staffBottom = mapY(staffBottom);

        if (t == page->editCursor().track) {
            QColor colour = tavlo::trackHighlightColour(&score, t);
            colour.setAlpha(82);
            const double bandTop = std::max(top, 0.0);
            painter.fillRect(QRectF(0, bandTop, w - 1, std::min(bottom, double(h)) - bandTop), colour);
        }

        // Only the visible part of the staff counts, so the name stays centred in what can be
        // seen. In a gutter 300 high, a staff from -100 to 200 gives a band from 0 to 200 and a
        // name centred at 100.
        const double bandTop = std::max({top, staffTop, 0.0});
        const double bandBottom = std::min({double(h), bottom, staffBottom});
        const double bandHeight = bandBottom - bandTop;
        if (bandHeight > fontHeight + 4) {
            painter.save();
            painter.setClipRect(QRectF(0, bandTop, w, bandHeight));
            painter.setFont(font);
            painter.setPen(textColour);
            // Moves the origin to the centre of the text column before rotating, so the name reads
            // upwards and `length` runs along the gutter's height.
            painter.translate(w - 20 - (fontHeight + 2) / 2, (bandTop + bandBottom) / 2);
            painter.rotate(-90);
            const double length = std::max(double(roundAway(bandHeight - 8)), 0.0);
            const QString name =
                metrics.elidedText(QString::fromStdString(track.name), Qt::ElideRight, length);
            painter.drawText(QRectF(-length / 2, -(fontHeight + 2) / 2, length, fontHeight + 2), Qt::AlignCenter,
                             name);
            painter.restore();
        }

        // Uses the staff's full extent, not the visible band, so the brace keeps its shape while
        // partly scrolled out. The two curves mirror each other about `mid`, where the tip points
        // left.
        if (brace) {
            const double x = w - 11;
            const double mid = (staffTop + staffBottom) / 2;
            QPainterPath path(QPointF(x + 4, staffTop));
            path.cubicTo(QPointF(x - 6, staffTop), QPointF(x + 5, mid - 6), QPointF(x - 4, mid));
            path.cubicTo(QPointF(x + 5, mid + 6), QPointF(x - 6, staffBottom), QPointF(x + 4, staffBottom));
            painter.save();
            painter.setRenderHint(QPainter::Antialiasing, true);
            QPen pen(pal.color(QPalette::WindowText), 1.9);
            pen.setCapStyle(Qt::RoundCap);
            painter.setPen(pen);
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(path);
            painter.restore();
        }
    }
}

TrackVisibilityButton::TrackVisibilityButton(QWidget* parent) : QToolButton(parent) {}

// Draws the whole button without the style. Pressed is tested before hover, because a pressed
// button is normally under the mouse too.
void TrackVisibilityButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    QColor base = isChecked() ? QColor(35, 160, 65) : QColor(210, 50, 50);
    if (isDown())
        base = base.darker(120);
    else if (underMouse())
        base = base.lighter(110);
    painter.setPen(base.darker(125));
    painter.setBrush(base);
    painter.drawRoundedRect(QRectF(3, 3, width() - 6, height() - 6), 2, 2);
    painter.setPen(Qt::white);
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, text());
}
