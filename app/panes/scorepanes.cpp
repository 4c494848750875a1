/*
 * Provides the split between the score and the track panel, and the sizing of that panel. A
 * double-click on the grab bar runs the handle's callback, which forwards to the splitter's own;
 * the fitting itself is done by fitScorePanes, which measures the track table and the overview and
 * divides the splitter's height. createTrackMixer builds the table, and applyTrackPanelSize later
 * scales its fonts, columns and cell widgets together with the overview. These two share a fixed
 * column order, so a column moved in one must be moved in the other.
 */
#include "panes/scorepanes.h"

#include "model/access.h"
#include "model/score.h"
#include "panes/mixerwidgets.h"
#include "view/markerheader.h"
#include "view/overview.h"
#include "view/scorepage.h"

#include <QEnterEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSlider>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <array>
#include <cmath>

using tavlo::roundAway;

// --- Splitter ---------------------------------------------------------------------

ScorePaneSplitter::ScorePaneSplitter(Qt::Orientation orientation, QWidget* parent) : QSplitter(orientation, parent) {}

ScorePaneSplitter::ScorePaneSplitter(QWidget* parent) : QSplitter(Qt::Vertical, parent) {}

QSplitterHandle* ScorePaneSplitter::createHandle()
{
    auto* handle = new ScorePaneHandle(orientation(), this);
    handle->setCursor(Qt::ArrowCursor);
    // Hover feedback needs move events while no button is held.
    handle->setAttribute(Qt::WA_MouseTracking);
    // QSplitter names every new handle after its widget; this one keeps its own name.
    static const QString name = QStringLiteral("LowerPaneGrabBar");
    handle->setObjectName(name);
    // Restoring the name emits the signal again, but then it equals `name`, so the handler stops
    // after one round.
    QObject::connect(handle, &QObject::objectNameChanged, handle, [handle](const QString& now) {
        if (now != name)
            handle->setObjectName(name);
    });
    // The splitter's callback is looked up at the moment of the double-click, so it may be set or
    // replaced after the handle exists.
    handle->fitRequested = [this] {
        if (fitRequested)
            fitRequested();
    };
    return handle;
}

// --- Grab bar ---------------------------------------------------------------------

ScorePaneHandle::ScorePaneHandle(Qt::Orientation orientation, QSplitter* parent) : QSplitterHandle(orientation, parent)
{
}

QRect ScorePaneHandle::gripRect(int w, int h)
{
    // The grip is 348 pixels wide and centred, or spans the full width of a narrower bar. For w =
    // 800, h = 10: left = 400 - 174 = 226, right = 226 + 348 - 1 = 573, bottom = 7.
    const int left = w / 2 < 174 ? 0 : w / 2 - 174;
    const int right = left + std::min(w, 348) - 1;
    // setCoords takes inclusive edges and the top is 2, so for heights up to 4 the bottom of 1
    // makes an empty grip that no point can hit.
    const int bottom = h < 4 ? 1 : h - 3;
    QRect grip;
    grip.setCoords(left, 2, right, bottom);
    return grip;
}

bool ScorePaneHandle::inGrip(const QPointF& position) const
{
    return grip().contains(QPoint(roundAway(position.x()), roundAway(position.y())));
}

void ScorePaneHandle::updateHover(const QPointF& position)
{
    const bool now = inGrip(position);
    if (now != hovered) {
        hovered = now;
        update();
    }
    // The resize cursor stays during a drag even when the mouse leaves the grip, whereas highlight
    // and tooltip follow the position alone.
    setCursor(hovered || dragging ? Qt::SizeVerCursor : Qt::ArrowCursor);
    setToolTip(hovered ? QStringLiteral("Drag to resize tracks; double-click to fit") : QString());
}

void ScorePaneHandle::mouseMoveEvent(QMouseEvent* event)
{
    updateHover(event->position());
    // QSplitterHandle sees moves only during a drag that began in the grip; passing others on
    // could move the splitter.
    if (dragging)
        QSplitterHandle::mouseMoveEvent(event);
    else
        event->accept();
}

void ScorePaneHandle::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && inGrip(event->position())) {
        dragging = true;
        QSplitterHandle::mousePressEvent(event);
        return;
    }
    // Presses beside the grip are consumed here, so they neither start a drag nor reach the
    // parent.
    event->accept();
}

void ScorePaneHandle::mouseReleaseEvent(QMouseEvent* event)
{
    if (dragging) {
        QSplitterHandle::mouseReleaseEvent(event);
        // Cleared before updateHover, which would otherwise keep the resize cursor for a mouse
        // that is off the grip.
        dragging = false;
        updateHover(event->position());
        return;
    }
    event->accept();
}

void ScorePaneHandle::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && inGrip(event->position()) && fitRequested) {
        // The release that follows a double-click then finds no drag and is merely accepted.
        dragging = false;
        fitRequested();
    }
    event->accept();
}

void ScorePaneHandle::enterEvent(QEnterEvent* event)
{
    updateHover(event->position());
    QSplitterHandle::enterEvent(event);
}

void ScorePaneHandle::leaveEvent(QEvent* event)
{
    hovered = false;
    update();
    QSplitterHandle::leaveEvent(event);
}

void ScorePaneHandle::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const int w = width();
    const int h = height();
    const QPalette& pal = palette();
    painter.fillRect(rect(), pal.color(QPalette::Button));
    if (hovered) {
        QColor highlight = pal.color(QPalette::Highlight);
        highlight.setAlpha(95);
        painter.fillRect(grip(), highlight);
    }
    painter.setPen(pal.color(QPalette::Mid));
    painter.drawLine(QPoint(0, h - 1), QPoint(w, h - 1));
    QColor dots = pal.color(QPalette::WindowText);
    dots.setAlpha(hovered ? 190 : 110);
    QPen pen(dots, 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    painter.setPen(pen);
    // Two rows of dots, 5 pixels apart, kept inside the grip: for w = 800 they run from x = 230 to
    // 565, within 226 to 573.
    for (int x = std::max(0, w / 2 - 170); x < std::min(w, w / 2 + 170); x += 5) {
        painter.drawPoint(x, h / 2 - 2);
        painter.drawPoint(x, h / 2 + 2);
    }
}

// --- Scroll area ------------------------------------------------------------------

ScoreScrollArea::ScoreScrollArea(QWidget* parent) : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setViewportMargins(0, 0, 0, 0);
    viewport()->setAutoFillBackground(true);
}

void ScoreScrollArea::wheelEvent(QWheelEvent* event)
{
    if (!(event->modifiers() & Qt::ControlModifier)) {
        // Plain scrolling drops a partly collected zoom step, so it cannot add to a later
        // Ctrl+wheel gesture.
        wheelRemainder = 0;
        QScrollArea::wheelEvent(event);
        return;
    }
    int d = event->angleDelta().y();
    if (d == 0)
        d = 3 * event->pixelDelta().y();
    // Wheel movement is collected until it makes whole steps of 120. Three events of 50 give 50,
    // 100 and 150: the third yields one step and leaves 30. Division truncates towards zero, so
    // -150 likewise gives -1 and leaves -30.
    d += wheelRemainder;
    const int steps = d / 120;
    wheelRemainder = d - steps * 120;
    if (steps != 0 && zoomSteps)
        zoomSteps(steps);
    // Accepted even below a full step, so a Ctrl+wheel movement does not scroll the page.
    event->accept();
}

bool ScoreScrollArea::viewportEvent(QEvent* event)
{
    // The base class handles the resize first, so the callback runs after the scroll area has
    // adjusted itself.
    const bool result = QScrollArea::viewportEvent(event);
    if (event->type() == QEvent::Resize && resized)
        resized();
    return result;
}

// --- Fitting and panel size -------------------------------------------------------

namespace tavlo {

std::pair<int, int> fitPaneSizes(int splitterHeight, int handleWidth, int wanted)
{
    const int available = splitterHeight - handleWidth;
    // Many tracks scroll in their table rather than squeeze the score.
    const int share = available * lowerPaneShareTenths / 10;
    // The lower pane gets the smallest of three limits: what leaves 180 pixels for the score, the
    // wanted height, and its share. The floors of 1 keep the first and last limit positive in a
    // tiny splitter: height 156 with a handle of 6 leaves 150, so wanting 200 gives {149, 1}.
    const int lower = std::min({std::max(available - 180, 1), wanted, std::max(share, 1)});
    return {available - lower, lower};
}

namespace {

int shownScrollBarHeight(const QAbstractScrollArea* area, const QHeaderView* header)
{
    // Worked out from the policy and the content width instead of the bar's current visibility,
    // which may not yet reflect a size change.
    const Qt::ScrollBarPolicy policy = area->horizontalScrollBarPolicy();
    const bool shown = policy == Qt::ScrollBarAlwaysOn
                       || (policy != Qt::ScrollBarAlwaysOff && header->length() > area->viewport()->width());
    return shown ? area->horizontalScrollBar()->sizeHint().height() : 0;
}

void setSectionSizes(QHeaderView* header, int size)
{
    // The order keeps the minimum from exceeding the maximum at any point. Growing from 24 to 30
    // raises the maximum first; shrinking from 30 to 20 lowers the minimum first. With both limits
    // equal, sections can have no other size.
    if (size > header->maximumSectionSize())
        header->setMaximumSectionSize(size);
    header->setMinimumSectionSize(size);
    header->setMaximumSectionSize(size);
    header->setDefaultSectionSize(size);
}

}  // namespace

bool fitScorePanes(QWidget* window, bool scoreLoaded, const QTableView* trackTable, const TrackOverview* overview)
{
    if (!window || !scoreLoaded || !trackTable || !overview)
        return false;
    auto* splitter = window->findChild<QSplitter*>(QStringLiteral("ScorePaneSplitter"));
    // Before the first layout there may be no height to divide; false tells the caller that
    // nothing was fitted.
    if (!splitter || splitter->height() <= 0)
        return false;
    // The track table's row heights stand for both panes, which relies on applyTrackPanelSize
    // giving the overview's rows the same height.
    const int rows = trackTable->verticalHeader()->length();
    const int overviewHeight = rows + overview->horizontalHeader()->height() + 2 * overview->frameWidth()
                               + shownScrollBarHeight(overview, overview->horizontalHeader());
    const int tableHeight = rows + trackTable->horizontalHeader()->height() + 2 * trackTable->frameWidth()
                            + shownScrollBarHeight(trackTable, trackTable->horizontalHeader());
    const int strip = overview->markerHeader ? overview->markerHeader->markerStripHeight : 0;
    // The marker strip is added to the table's side only, and the taller side decides, so neither
    // has to scroll vertically if the splitter grants this height.
    const int wanted = std::max(strip + tableHeight, overviewHeight);
    const auto [upper, lower] = fitPaneSizes(splitter->height(), splitter->handleWidth(), wanted);
    splitter->setSizes({upper, lower});
    return true;
}

TrackPanelSize trackPanelSize(int timelineSize)
{
    static constexpr std::array<TrackPanelSize, 3> sizes{{{20, 125}, {24, 150}, {30, 188}}};
    // Out-of-range settings take the nearest size: -1 gives the 20-pixel rows, 7 the 30-pixel
    // rows.
    return sizes[static_cast<std::size_t>(std::clamp(timelineSize, 0, 2))];
}

int scaledPanelValue(int n, int rowHeight)
{
    // Base values are meant for a row height of 24, where they stay unchanged: 48 becomes 40 at
    // height 20 and 60 at height 30. The divisor is a double because 20 / 24 in integers would be
    // 0.
    return roundAway(n * (rowHeight / 24.0));
}

// Every widget pointer and callback may be unset; its part is then skipped. The result is the
// applied row height, which can serve as previousRowHeight in the next call.
int applyTrackPanelSize(const TrackPanelWidgets& widgets, int timelineSize, const QFont& windowFont,
                        bool multitrackView, int previousRowHeight, const std::function<void()>& fit)
{
    const TrackPanelSize size = trackPanelSize(timelineSize);
    const int rh = size.rowHeight;
    const double f = rh / 24.0;
    auto scaled = [rh](int n) { return scaledPanelValue(n, rh); };

    QFont panelFont = windowFont;
    // A font set in pixels reports a point size of -1, so it is scaled by pixels instead. The
    // floors keep small text legible: 8 points at row height 20 would be 6.67 and becomes 7.
    if (windowFont.pointSizeF() > 0)
        panelFont.setPointSizeF(std::max(windowFont.pointSizeF() * f, 7.0));
    else
        panelFont.setPixelSize(std::max(roundAway(windowFont.pixelSize() * f), 8));
    const QFontMetrics metrics(panelFont);

    QTableWidget* table = widgets.trackTable;
    TrackOverview* overview = widgets.overview;
    MarkerHeader* header = overview ? overview->markerHeader : nullptr;
    if (table) {
        table->setFont(panelFont);
        table->horizontalHeader()->setFont(panelFont);
    }
    if (overview)
        overview->setFont(panelFont);
    if (header)
        header->setFont(panelFont);

    if (table) {
        static constexpr std::array<int, 10> baseWidths{26, 150, 21, 21, 28, 24, 26, 175, 105, 115};
        for (int c = 0; c < 10 && c < table->columnCount(); ++c) {
            const int base = c == 0 && multitrackView ? 32 : baseWidths[static_cast<std::size_t>(c)];
            const QString title = table->model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
            // A column is never narrower than its title plus 8 pixels, in the font just chosen.
            // Column 2 at row height 20 scales to only 17.5, so the floor of 18 holds.
            table->setColumnWidth(c, std::max({scaled(base), 18, metrics.horizontalAdvance(title) + 8}));
        }
        // Must follow the loop above, since the header's length is the sum of the new column
        // widths.
        table->setFixedWidth(table->horizontalHeader()->length() + 2 * table->frameWidth() + 4);
    }

    // Used for both the table's header and the bar-number part of the overview's header, so that
    // the rows of the two can line up.
    int barNumberHeight = std::max(scaled(16), metrics.height() + 4);
    int markerStripHeight = 0;
    if (overview) {
        overview->rowHeight = rh;
        if (header) {
            header->sectionSize = rh;
            setSectionSizes(header, rh);
            // Without markers the strip takes no room; the gap widget below gets the same height,
            // so both sides shift together.
            header->markerStripHeight = header->markers.isEmpty() ? 0 : scaled(19);
            header->barNumberHeight = barNumberHeight;
            header->setFixedHeight(header->barNumberHeight + header->markerStripHeight);
            markerStripHeight = header->markerStripHeight;
        }
        setSectionSizes(overview->verticalHeader(), rh);
        for (int c = 0; c < overview->columnCount(); ++c)
            overview->setColumnWidth(c, rh);
        for (int r = 0; r < overview->rowCount(); ++r)
            overview->setRowHeight(r, rh);
        overview->horizontalScrollBar()->setProperty("ThumbPixels", scaled(48));
    }

    if (widgets.setLabelColumnWidth)
        widgets.setLabelColumnWidth(size.labelColumnWidth);

    if (table) {
        table->horizontalHeader()->setFixedHeight(barNumberHeight);
        QFont nameFont = panelFont;
        nameFont.setWeight(QFont::Bold);
        for (int r = 0; r < table->rowCount(); ++r) {
            table->setRowHeight(r, rh);
            if (QTableWidgetItem* name = table->item(r, 1))
                name->setFont(nameFont);
            // The solo and mute cells from createTrackMixer.
            for (int c : {2, 3}) {
                if (QWidget* cell = table->cellWidget(r, c)) {
                    for (QToolButton* button : cell->findChildren<QToolButton*>()) {
                        button->setFixedSize(scaled(18), scaled(18));
                        // The panel's size, the toggle's own (bold) weight.
                        QFont toggleFont = panelFont;
                        toggleFont.setWeight(button->font().weight());
                        button->setFont(toggleFont);
                    }
                }
            }
            // The volume and pan cells; a row without such a widget is passed over.
            for (int c : {8, 9}) {
                QWidget* cell = table->cellWidget(r, c);
                if (!cell)
                    continue;
                if (QLayout* layout = cell->layout()) {
                    if (c == 8)
                        layout->setContentsMargins(1, 1, 1, 1);
                    else
                        layout->setContentsMargins(scaled(17), 1, scaled(9), 1);
                }
                for (QSlider* slider : cell->findChildren<QSlider*>()) {
                    slider->setFont(panelFont);
                    slider->setMinimumWidth(scaled(45));
                    slider->setMaximumHeight(scaled(22));
                    slider->setProperty("HandleWidth", scaled(24));
                }
            }
        }
    }
    if (widgets.markerGap)
        widgets.markerGap->setFixedHeight(markerStripHeight);

    // Deferred to the event loop, so the fit runs after this function has finished resizing. Only
    // a changed row height triggers it, so reapplying the same size leaves a split the user
    // dragged alone. The timer keeps its own copy of `fit`, but whatever that refers to must still
    // exist then.
    if (rh != previousRowHeight && fit)
        QTimer::singleShot(0, fit);
    return rh;
}

// Builds one row per track, and an empty table for a null score. No signals are connected here;
// the toggles and sliders can be found by object names that end in the zero-based track index,
// while column "#" counts from 1.
QTableWidget* createTrackMixer(const Score* score, QWidget* parent)
{
    auto* table = new QTableWidget(parent);
    table->setObjectName(QStringLiteral("TrackMixer"));
    table->setColumnCount(10);
    table->setHorizontalHeaderLabels({QStringLiteral("#"), QStringLiteral("Name"), QStringLiteral("S"),
                                      QStringLiteral("M"), QStringLiteral("Port"), QStringLiteral("Ch1"),
                                      QStringLiteral("Ch2"), QStringLiteral("Instrument"), QStringLiteral("Volume"),
                                      QStringLiteral("Pan")});
    table->verticalHeader()->hide();
    table->setShowGrid(false);
    table->setAlternatingRowColors(true);
    const int tracks = score ? static_cast<int>(score->tracks.size()) : 0;
    table->setRowCount(tracks);

    // Points into the score's own document, and stays null unless song.tracks exists there as an
    // array.
    const Json* records = nullptr;
    if (score && score->document.is_object()) {
        auto song = score->document.find("song");
        if (song != score->document.end() && song->is_object()) {
            auto list = song->find("tracks");
            if (list != song->end() && list->is_array())
                records = &*list;
        }
    }
    // Stands in for a missing record when the document lists fewer tracks than the score. It lives
    // outside the loop because `record` is a reference to it.
    const Json none;
    for (int t = 0; t < tracks; ++t) {
        const Track& track = score->tracks[static_cast<std::size_t>(t)];
        const Json& record =
            records && t < static_cast<int>(records->size()) ? (*records)[static_cast<std::size_t>(t)] : none;
        const Json channel = record.is_object() && record.contains("channel") ? record.at("channel") : Json();
        auto text = [table, t](int column, const QString& value) {
            auto* item = new QTableWidgetItem(value);
            table->setItem(t, column, item);
        };
        text(0, QString::number(t + 1));
        text(1, QString::fromStdString(track.name));
        text(4, QString::number(intField(record, "port", 1)));
        text(5, QString::number(track.channel + 1));
        text(6, QString::number(track.effectChannel + 1));
        text(7, QString::number(track.instrument));
        for (int column : {2, 3}) {
            auto* cell = new QWidget;
            auto* layout = new QHBoxLayout(cell);
            layout->setContentsMargins(0, 0, 0, 0);
            auto* button = new MixerToggle(column == 2, cell);
            // Has to precede setChecked, which has no effect on a button that is not checkable.
            button->setCheckable(true);
            button->setFixedSize(18, 18);
            button->setObjectName((column == 2 ? QStringLiteral("TrackSolo_") : QStringLiteral("TrackMute_"))
                                  + QString::number(t));
            button->setText(column == 2 ? QStringLiteral("S") : QStringLiteral("M"));
            if (record.is_object()) {
                auto flag = record.find(column == 2 ? "isSolo" : "isMute");
                // Only a real boolean true checks the button; a missing flag or a number leaves it
                // off.
                button->setChecked(flag != record.end() && flag->is_boolean() && flag->get<bool>());
            }
            layout->addWidget(button);
            table->setCellWidget(t, column, cell);
        }
        for (int column : {8, 9}) {
            auto* cell = new QWidget;
            auto* layout = new QHBoxLayout(cell);
            layout->setContentsMargins(0, 0, 0, 0);
            // The mixer's strips in eighths: volume 0..16, pan -8..8.
            const bool pan = column == 9;
            auto* slider = new MixerSlider(cell);
            slider->setObjectName((pan ? QStringLiteral("TrackPan_") : QStringLiteral("TrackVolume_")) + QString::number(t));
            slider->setProperty("FillBothSides", pan);
            // The range comes before the value: with the slider's default minimum of 0, a negative
            // pan would be clamped to 0.
            slider->setRange(pan ? -8 : 0, pan ? 8 : 16);
            const int stored = intField(channel, pan ? "balance" : "volume", pan ? 64 : 104);
            // Stored 104 gives 13 for a volume; stored balance 64 gives 8 - 8 = 0, the centre. 127
            // rounds from 15.875 to 16, hence full volume or pan 8. The clamp holds stray stored
            // values inside the range.
            slider->setValue(std::clamp(int(std::lround(stored * 0.125)), 0, 16) - (pan ? 8 : 0));
            layout->addWidget(slider);
            // The table takes ownership of the cell, which was created without a parent.
            table->setCellWidget(t, column, cell);
        }
    }
    return table;
}

}  // namespace tavlo
