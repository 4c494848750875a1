/*
 * Puts the note canvas in a scroll area with a ruler above and a pitch gutter and two zoom sliders
 * to the left, and keeps them in step. Settings are held in the view; applySettings clamps them,
 * copies them to the canvas and rebuilds its model when needed, so they take effect once setScore
 * has supplied a score with tracks. Sliders and wheel both end in the two zoom setters. Canvas
 * events come back through callbacks and are passed on to the host's own callbacks when those are
 * set; several then hand the keyboard focus back to the canvas.
 */
#include "pianoroll/pianorollview.h"

#include "shell/calllog.h"
#include "model/score.h"
#include "pianoroll/pianorollcanvas.h"
#include "pianoroll/pianorollwidgets.h"
#include "shell/proxystyles.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

constexpr int keyboardWidth = 150;
constexpr int rulerHeight = 24;
// Zoom factors closer than this count as equal. One slider step is 0.01, far above it, so rounding
// noise starts no rebuild but a real step does.
constexpr double zoomEpsilon = 1e-5;

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3, where a bare floor(v + 0.5) would give
// -2.
long long roundAway(double v)
{
    return v < 0 ? -(long long)std::floor(-v + 0.5) : (long long)std::floor(v + 0.5);
}

QString wheelText(int code)
{
    switch (code) {
    case 1:
        return QStringLiteral("Ctrl + Scroll");
    case 2:
        return QStringLiteral("Shift + Scroll");
    case 3:
        return QStringLiteral("Ctrl + Shift + Scroll");
    default:
        return QStringLiteral("Scroll");
    }
}

// Gives the codes that wheelText names and the wheel preferences store: neither key 0, Ctrl 1,
// Shift 2, both 3. Other modifiers do not count, so Alt + Scroll acts as plain Scroll.
int modifierCode(Qt::KeyboardModifiers modifiers)
{
    return (modifiers.testFlag(Qt::ControlModifier) ? 1 : 0) + (modifiers.testFlag(Qt::ShiftModifier) ? 2 : 0);
}

QHBoxLayout* bareRow()
{
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    return row;
}

}  // namespace

PianoRollView::PianoRollView(QWidget* parent) : PianoRollView(nullptr, 0, 0, parent) {}

// The canvas must exist before the ruler and gutter, which take it as an argument, and setScore
// comes after the wiring because it updates both of them.
PianoRollView::PianoRollView(const tavlo::Score* shown, int initialTrack, int initialVoice, QWidget* parent)
    : QWidget(parent), track(initialTrack), voice(initialVoice)
{
    setObjectName(QStringLiteral("PianoRollView"));
    setFocusPolicy(Qt::StrongFocus);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    QHBoxLayout* top = bareRow();
    QHBoxLayout* bottom = bareRow();
    layout->addLayout(top, 0);
    layout->addLayout(bottom, 1);

    scrollArea = new QScrollArea(this);
    scrollArea->setObjectName(QStringLiteral("PianoRollScroll"));
    scrollArea->setWidgetResizable(false);
    scrollArea->setFrameShape(QFrame::NoFrame);
    scrollArea->setFocusPolicy(Qt::NoFocus);
    scrollArea->horizontalScrollBar()->setObjectName(QStringLiteral("PianoRollHorizontalScrollBar"));
    scrollArea->verticalScrollBar()->setObjectName(QStringLiteral("PianoRollVerticalScrollBar"));
    for (QScrollBar* bar : {scrollArea->horizontalScrollBar(), scrollArea->verticalScrollBar()}) {
        bar->setFocusPolicy(Qt::NoFocus);
        // setStyle does not take ownership, so the scroll bar is made the parent and deletes the
        // style with itself.
        auto* style = new ScoreScrollStyle();
        style->setParent(bar);
        bar->setStyle(style);
    }
    canvas = new PianoRollCanvas;
    scrollArea->setWidget(canvas);
    scrollArea->viewport()->installEventFilter(this);
    setFocusProxy(canvas);

    rulerCorner = new QWidget(this);
    rulerCorner->setObjectName(QStringLiteral("PianoRollRulerCorner"));
    rulerCorner->setAutoFillBackground(true);
    ruler = new PianoRollRuler(canvas, scrollArea, this);
    ruler->setFixedHeight(rulerHeight);
    top->addWidget(rulerCorner, 0);
    top->addWidget(ruler, 1);

    keyboardColumn = new QWidget(this);
    keyboardColumn->setObjectName(QStringLiteral("PianoRollKeyboardColumn"));
    auto* column = new QVBoxLayout(keyboardColumn);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    gutter = new PianoRollKeyboardGutter(canvas, scrollArea, keyboardColumn);
    column->addWidget(gutter, 1);
    auto* zoomControls = new QWidget(keyboardColumn);
    zoomControls->setObjectName(QStringLiteral("PianoRollZoomControls"));
    auto* zoomLayout = new QVBoxLayout(zoomControls);
    zoomLayout->setContentsMargins(5, 3, 5, 5);
    zoomLayout->setSpacing(2);
    zoomLayout->addWidget(makeZoomSlider(horizontalZoomSlider, horizontalZoomLabel,
                                         QStringLiteral("PianoRollHorizontalZoom"), QStringLiteral("H"), 25, 400));
    zoomLayout->addWidget(makeZoomSlider(verticalZoomSlider, verticalZoomLabel, QStringLiteral("PianoRollVerticalZoom"),
                                         QStringLiteral("V"), 50, 250));
    column->addWidget(zoomControls, 0);
    bottom->addWidget(keyboardColumn, 0);
    bottom->addWidget(scrollArea, 1);
    setLabelColumnWidth(keyboardWidth);

    connect(horizontalZoomSlider, &QSlider::valueChanged, this,
            [this](int value) { setHorizontalZoom(value / 100.0, true); });
    connect(verticalZoomSlider, &QSlider::valueChanged, this, [this](int value) { setVerticalZoom(value / 100.0, true); });
    updateZoomControls();

    canvas->editRequested = [this](const PianoRollEdit& edit) {
        if (editRequested)
            editRequested(edit);
        focusCanvas();
    };
    canvas->editsRequested = [this](const QList<PianoRollEdit>& edits) {
        if (editsRequested)
            editsRequested(edits);
        focusCanvas();
    };
    canvas->appendBarRequested = [this] {
        const bool added = appendBarRequested && appendBarRequested();
        focusCanvas();
        return added;
    };
    canvas->notesCopied = [this] {
        if (notesCopied)
            notesCopied();
    };
    canvas->entryDurationStep = [this](bool shorter) {
        if (entryDurationStep)
            entryDurationStep(shorter);
    };
    canvas->contextMenuRequested = [this](const QPoint& position) {
        if (contextMenuRequested)
            contextMenuRequested(position);
    };
    canvas->actionIcon = [this](const QString& id) { return actionIcon ? actionIcon(id) : QIcon(); };
    canvas->cursorMoved = [this](int t, int v, int bar, int tick) { followCursor(t, v, bar, tick); };
    // The last reported selection is kept for comparison, so the host hears of a selection only
    // when it differs, however often the canvas calls this.
    canvas->changed = [this] {
        ruler->update();
        if (canvas->selection != reportedSelection) {
            reportedSelection = canvas->selection;
            if (selectionChanged)
                selectionChanged();
        }
    };
    // The result of selectPitch is kept for the next followCursor, which leaves the scroll
    // position as it is when the flag is set.
    gutter->pitchClicked = [this](int pitch, bool extend) {
        skipCursorFollow = canvas->selectPitch(pitch, extend);
    };

    connect(scrollArea->horizontalScrollBar(), &QScrollBar::valueChanged, ruler, qOverload<>(&QWidget::update));
    connect(scrollArea->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        gutter->update();
        updateVisibleBand();
    });
    scrollArea->verticalScrollBar()->setValue(int(55 * canvas->rowHeight));
    setScore(shown);
    updateVisibleBand();
}

// Hands the new slider and label back through the reference arguments; values are whole percents.
// Clicking a slider takes the focus, so releasing it returns the focus to the canvas.
QWidget* PianoRollView::makeZoomSlider(QSlider*& slider, QLabel*& label, const QString& name, const QString& letter,
                                       int min, int max)
{
    auto* control = new QWidget;
    auto* box = new QVBoxLayout(control);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    label = new QLabel(letter + QStringLiteral(" 100%"), control);
    label->setObjectName(name + QStringLiteral("Label"));
    label->setAlignment(Qt::AlignCenter);
    label->setFixedHeight(17);
    slider = new QSlider(Qt::Horizontal, control);
    slider->setObjectName(name);
    slider->setFocusPolicy(Qt::ClickFocus);
    slider->setRange(min, max);
    slider->setSingleStep(5);
    slider->setPageStep(10);
    slider->setValue(100);
    slider->setFixedHeight(21);
    connect(slider, &QSlider::sliderReleased, this, [this] { canvas->setFocus(Qt::OtherFocusReason); });
    box->addWidget(label);
    box->addWidget(slider);
    return control;
}

// Corner, column and gutter share one width so that the ruler starts at the same x as the scroll
// area below it.
void PianoRollView::setLabelColumnWidth(int width)
{
    keyboardColumn->setFixedWidth(width);
    gutter->setFixedWidth(width);
    rulerCorner->setFixedSize(width, rulerHeight);
}

// Tells the canvas which part of its height is in view. The comparison keeps events that change
// neither value from notifying it.
void PianoRollView::updateVisibleBand()
{
    const int top = std::max(scrollArea->verticalScrollBar()->value(), 0);
    const int height = std::max(scrollArea->viewport()->height(), 0);
    if (top != canvas->visibleTop || height != canvas->visibleHeight) {
        canvas->visibleTop = top;
        canvas->visibleHeight = height;
        canvas->notifyChanged();
    }
}

// The scroll area does not resize its widget, so the larger of viewport and content is set here: a
// viewport of 900 with 400 of content gives 900, with 3000 of content 3000.
void PianoRollView::updateCanvasWidth()
{
    canvas->viewportWidth = std::max(scrollArea->viewport()->width(), 0);
    const int wanted = std::max(canvas->viewportWidth, canvas->contentWidth);
    if (canvas->width() != wanted)
        canvas->setFixedWidth(wanted);
    canvas->notifyChanged();
}

void PianoRollView::setScore(const tavlo::Score* s)
{
    // A different score makes the next setTrackAndBar place the cursor even if track and voice
    // stay the same.
    if (s != score)
        barSyncPending = true;
    score = s;
    // Selection keys are bar, beat and note numbers, which would point at other notes in another
    // score. Passing the same score again keeps the selection but still rebuilds the model.
    if (s != canvas->score)
        canvas->selection.clear();
    canvas->score = s;
    canvas->rebuildModel();
    applySettings();
    ruler->score = s;
    ruler->update();
}

void PianoRollView::applySettings()
{
    if (!score || score->tracks.empty())
        return;
    // Clamped values go to the canvas while the view keeps what was asked for: with 3 tracks,
    // track 7 is shown as track 2.
    const int t = std::clamp(track, 0, int(score->tracks.size()) - 1);
    const int v = voice <= 0 ? 0 : 1;
    const double h = std::clamp(horizontalZoom, 0.25, 4.0);
    const double vz = std::clamp(verticalZoom, 0.5, 2.5);
    const int length = std::max(defaultLength, 1);
    bool rebuild = false;
    // Selection keys hold no track or voice, so the old selection would mark unrelated notes.
    if (t != canvas->track || v != canvas->voice) {
        canvas->selection.clear();
        rebuild = true;
    } else if (pitchOffset == canvas->pitchOffset && std::abs(h - canvas->horizontalZoom) < zoomEpsilon
               && std::abs(vz - canvas->verticalZoom) < zoomEpsilon) {
        // A new default length alone needs no rebuild of the model; emptying the preview cache is
        // enough.
        if (length != canvas->defaultLength) {
            canvas->defaultLength = length;
            canvas->previewCache = PianoRollCanvas::PreviewCache();
            canvas->notifyChanged();
        }
    } else {
        rebuild = true;
    }
    if (rebuild) {
        canvas->track = t;
        canvas->voice = v;
        canvas->defaultLength = length;
        canvas->pitchOffset = pitchOffset;
        canvas->horizontalZoom = h;
        canvas->verticalZoom = vz;
        canvas->rowHeight = 17.0 * vz;
        canvas->rebuildModel();
    }
    if (otherTracksShown == canvas->otherTracksShown && excludedTracks == canvas->excludedTracks) {
        gutter->update();
        return;
    }
    canvas->otherTracksShown = otherTracksShown;
    canvas->excludedTracks = excludedTracks;
    canvas->rebuildModel();
    gutter->update();
}

void PianoRollView::setTrackAndBar(int newTrack, int newVoice, int bar)
{
    if (!score || score->tracks.empty())
        return;
    if (newTrack != track || newVoice != voice) {
        track = newTrack;
        voice = newVoice;
        applySettings();
    } else if (!barSyncPending) {
        // Repeated calls for the same track and voice end here, so they do not pull the cursor
        // away from where the user put it.
        return;
    }
    const tavlo::Track* t = canvas->editedTrack();
    // Returning here leaves barSyncPending set, so a later call still places the cursor once the
    // track has bars.
    if (!t || t->bars.empty())
        return;
    // The track may hold fewer bars than the score: bar 12 with 10 bars in the score becomes 9,
    // then 7 when the track has 8.
    bar = std::clamp(bar, 0, std::max(0, score->barCount - 1));
    bar = std::min(bar, int(t->bars.size()) - 1);
    canvas->cursorBar = bar;
    canvas->cursorTick = t->bars[size_t(bar)].start;
    canvas->notifyChanged();
    barSyncPending = false;
}

void PianoRollView::setHorizontalZoom(double factor, bool notify)
{
    factor = std::clamp(factor, 0.25, 4.0);
    if (std::abs(factor - horizontalZoom) < zoomEpsilon)
        return;
    horizontalZoom = factor;
    // Without a score the factor is just stored and setScore applies it later. With one, the
    // canvas needs the new zoom before cursorRect is read, or the scroll target would be computed
    // at the old scale.
    applySettings();
    const QRectF r = canvas->cursorRect();
    // Puts the cursor in the middle: centre 1000 in a viewport 600 wide scrolls to 700. The scroll
    // bar itself limits values past its range.
    scrollArea->horizontalScrollBar()->setValue(int(roundAway(r.center().x() - scrollArea->viewport()->width() / 2.0)));
    ruler->update();
    updateZoomControls();
    if (notify && zoomChanged)
        zoomChanged(int(roundAway(100 * horizontalZoom)), int(roundAway(100 * verticalZoom)));
}

void PianoRollView::setVerticalZoom(double factor, bool notify)
{
    factor = std::clamp(factor, 0.5, 2.5);
    if (std::abs(factor - verticalZoom) < zoomEpsilon)
        return;
    verticalZoom = factor;
    applySettings();
    const QRectF r = canvas->cursorRect();
    scrollArea->verticalScrollBar()->setValue(int(roundAway(r.center().y() - scrollArea->viewport()->height() / 2.0)));
    gutter->update();
    updateZoomControls();
    if (notify && zoomChanged)
        zoomChanged(int(roundAway(100 * horizontalZoom)), int(roundAway(100 * verticalZoom)));
}

void PianoRollView::updateZoomControls()
{
    const int h = int(roundAway(100 * horizontalZoom));
    const int v = int(roundAway(100 * verticalZoom));
    {
        // Signals are blocked because a slider holds whole percents: a zoom of 1.234 would come
        // back through valueChanged as 1.23 and overwrite the exact factor.
        const QSignalBlocker blockH(horizontalZoomSlider);
        const QSignalBlocker blockV(verticalZoomSlider);
        horizontalZoomSlider->setValue(h);
        verticalZoomSlider->setValue(v);
    }
    horizontalZoomLabel->setText(QStringLiteral("H %1%").arg(h));
    verticalZoomLabel->setText(QStringLiteral("V %1%").arg(v));
    horizontalZoomSlider->setToolTip(QStringLiteral("Horizontal zoom: ") + wheelText(horizontalZoomWheel));
    verticalZoomSlider->setToolTip(QStringLiteral("Vertical zoom: ") + wheelText(verticalZoomWheel));
    horizontalZoomLabel->setToolTip(horizontalZoomSlider->toolTip());
    verticalZoomLabel->setToolTip(verticalZoomSlider->toolTip());
}

void PianoRollView::scrollOrZoom(QWheelEvent* event)
{
    const int code = modifierCode(event->modifiers());
    const QPoint pixel = event->pixelDelta();
    const QPoint angle = event->angleDelta();
    const int px = pixel.x(), py = pixel.y(), ax = angle.x(), ay = angle.y();
    auto firstNonZero = [](std::initializer_list<int> values) {
        for (int v : values)
            if (v != 0)
                return v;
        return 0;
    };
    // A wheel notch is 120 units and moves three single steps: with a single step of 20 it scrolls
    // 60. Pixel deltas are used as they are. A positive amount lowers the scroll value unless
    // inverted.
    auto scrollBy = [](QScrollBar* bar, int amount, bool byAngle, bool inverted) {
        int step = amount;
        if (byAngle)
            step = int(roundAway(bar->singleStep() * (amount / 120.0) * 3));
        if (step == 0)
            return;
        bar->setValue(bar->value() + (inverted ? step : -step));
    };
    QScrollBar* horizontal = scrollArea->horizontalScrollBar();
    QScrollBar* vertical = scrollArea->verticalScrollBar();
    // Zoom is tested before scrolling and horizontal before vertical, so when two actions share a
    // code the earlier one wins.
    if (code == horizontalZoomWheel || code == verticalZoomWheel) {
        const bool horizontalAxis = code == horizontalZoomWheel;
        const int delta = firstNonZero({ay, ax, 3 * py, 3 * px});
        int& remainder = horizontalAxis ? horizontalZoomRemainder : verticalZoomRemainder;
        // Fine-grained wheels send less than a notch at a time, so the rest is carried over: three
        // deltas of 50 make 150, which is one step and 30 left. Division truncates toward zero, so
        // -150 gives -1 and -30.
        remainder += delta;
        int steps = remainder / 120;
        remainder = remainder % 120;
        if (steps != 0) {
            if (horizontalAxis ? invertHorizontalZoom : invertVerticalZoom)
                steps = -steps;
            if (horizontalAxis)
                setHorizontalZoom(std::clamp(horizontalZoom + steps * 0.05, 0.25, 4.0), true);
            else
                setVerticalZoom(std::clamp(verticalZoom + steps * 0.05, 0.5, 2.5), true);
        }
    } else if (code == horizontalScrollWheel) {
        // Either axis will do, so an ordinary vertical wheel can scroll sideways.
        if (px != 0 || py != 0)
            scrollBy(horizontal, firstNonZero({px, py}), false, invertHorizontalScroll);
        else
            scrollBy(horizontal, firstNonZero({ax, ay}), true, invertHorizontalScroll);
    } else if (code == verticalScrollWheel) {
        // The axis with the larger movement wins and a tie goes to vertical, so a slightly slanted
        // gesture does not drift: 3 across and 20 down moves vertically.
        if (px != 0 || py != 0) {
            if (std::abs(px) > std::abs(py))
                scrollBy(horizontal, px, false, invertHorizontalScroll);
            else
                scrollBy(vertical, py, false, invertVerticalScroll);
        } else if (std::abs(ax) > std::abs(ay)) {
            scrollBy(horizontal, ax, true, invertHorizontalScroll);
        } else {
            scrollBy(vertical, ay, true, invertVerticalScroll);
        }
    }
    // Accepted even when no code matches, so a parent widget does not scroll as well.
    event->accept();
}

void PianoRollView::setPlaybackTick(long tick, bool follow)
{
    if (tick != canvas->playbackTick) {
        const long old = canvas->playbackTick;
        canvas->playbackTick = tick;
        // Just the strips around the old and new positions are repainted, each 15 pixels wide and
        // starting 7 to the left. A negative tick has no strip.
        for (long t : {old, tick})
            if (t >= 0) {
                const double x = canvas->tickToX(t);
                canvas->update(QRect(int(std::floor(x - 7)), 0, 15, canvas->height()));
            }
    }
    if (tick >= 0 && follow && isVisible()) {
        QScrollBar* bar = scrollArea->horizontalScrollBar();
        const double x = canvas->tickToX(tick);
        const int width = scrollArea->viewport()->width();
        // The view turns like a page: past 82% of the width, or left of the view, the position is
        // put at 20%. At width 1000 and scroll 0, x = 850 scrolls to 650.
        if (x > bar->value() + 0.82 * width || x < bar->value())
            bar->setValue(int(roundAway(x - 0.2 * width)));
    }
}

void PianoRollView::scrollToBar(int bar)
{
    if (!score || score->tracks.empty() || !canvas || !scrollArea)
        return;
    bar = std::clamp(bar, 0, std::max(score->barCount - 1, 0));
    const tavlo::Track* t = canvas->editedTrack();
    if (!t || size_t(bar) >= t->bars.size())
        return;
    canvas->cursorBar = bar;
    canvas->cursorTick = t->bars[size_t(bar)].start;
    canvas->notifyChanged();
    const double x = bar < canvas->barX.size() ? canvas->barX[bar] : 0.0;
    scrollArea->ensureVisible(int(roundAway(x)) + 8, int(roundAway(canvas->cursorRect().center().y())), 24, 24);
    if (isVisible() && !canvas->hasFocus() && !QApplication::activeModalWidget())
        canvas->setFocus(Qt::OtherFocusReason);
}

void PianoRollView::focusCanvas()
{
    // Commands that hand the focus back are checked through the call log.
    tavlo::recordCall(QStringLiteral("PianoRollView::focusCanvas"));
    // Focus is not taken from a modal dialog, nor given to the canvas of a hidden view.
    if (canvas && isVisible() && !canvas->hasFocus() && !QApplication::activeModalWidget())
        canvas->setFocus(Qt::OtherFocusReason);
}

void PianoRollView::refreshChangedBars(const std::set<std::pair<int, int>>& changes)
{
    if (!score || !canvas || changes.empty())
        return;
    int first = -1;
    int last = -1;
    std::set<int> others;
    for (const auto& [t, bar] : changes) {
        // Changes in the shown track are merged into one range, so bars 3 and 9 rebuild 3 to 9,
        // and bars outside the score are ignored. Other tracks go into a set so that each is
        // rebuilt once, however many of its bars changed.
        if (t == track) {
            if (bar >= 0 && bar < score->barCount) {
                first = first < 0 ? bar : std::min(first, bar);
                last = std::max(last, bar);
            }
        } else {
            others.insert(t);
        }
    }
    if (first >= 0)
        canvas->rebuildBars(first, last);
    // Hidden and excluded tracks are skipped here; setOtherTracks rebuilds the model when that
    // choice changes.
    if (canvas->otherTracksShown)
        for (int t : others)
            if (t != canvas->track && t >= 0 && size_t(t) < score->tracks.size() && !canvas->excludedTracks.count(t)) {
                canvas->rebuildOtherTrack(t);
                canvas->notifyChanged();
            }
    gutter->update();
}

void PianoRollView::setOtherTracks(bool shown, const std::set<int>& excluded)
{
    if (shown == otherTracksShown && excluded == excludedTracks)
        return;
    otherTracksShown = shown;
    excludedTracks = excluded;
    if (shown != canvas->otherTracksShown || excluded != canvas->excludedTracks) {
        canvas->otherTracksShown = shown;
        canvas->excludedTracks = excluded;
        canvas->rebuildModel();
    }
}

// Wheel codes are held to 0..3, the values modifierCode can return. The zoom controls are
// refreshed because their tooltips name the wheel codes.
void PianoRollView::applyWheelPreferences(int opacityPercent, int hZoomWheel, int vZoomWheel, int hScrollWheel,
                                          int vScrollWheel, bool invertHScroll, bool invertVScroll, bool invertHZoom,
                                          bool invertVZoom)
{
    otherTrackOpacityPercent = std::clamp(opacityPercent, 0, 100);
    horizontalZoomWheel = std::clamp(hZoomWheel, 0, 3);
    verticalZoomWheel = std::clamp(vZoomWheel, 0, 3);
    horizontalScrollWheel = std::clamp(hScrollWheel, 0, 3);
    verticalScrollWheel = std::clamp(vScrollWheel, 0, 3);
    invertHorizontalScroll = invertHScroll;
    invertVerticalScroll = invertVScroll;
    invertHorizontalZoom = invertHZoom;
    invertVerticalZoom = invertVZoom;
    canvas->otherTrackOpacity = otherTrackOpacityPercent / 100.0;
    canvas->notifyChanged();
    updateZoomControls();
}

void PianoRollView::followCursor(int t, int v, int bar, int tick)
{
    // The flag is cleared on the first call, even in a hidden view, so it holds back one scroll at
    // most.
    const bool skip = skipCursorFollow;
    skipCursorFollow = false;
    if (cursorMoved)
        cursorMoved(t, v, bar, tick);
    gutter->update();
    if (isVisible() && !skip) {
        const QPointF centre = canvas->cursorRect().center();
        QScrollBar* horizontal = scrollArea->horizontalScrollBar();
        QScrollBar* vertical = scrollArea->verticalScrollBar();
        const double w = scrollArea->viewport()->width();
        const double h = horizontal->value();
        // Inside the middle 80% the view stays still. Beyond it the cursor is placed at a quarter
        // or three quarters of the width, which leaves room ahead: at width 1000 and scroll 0, x =
        // 950 scrolls to 200.
        if (centre.x() - h < 0.1 * w)
            horizontal->setValue(int(roundAway(centre.x() - 0.25 * w)));
        else if (centre.x() - h > 0.9 * w)
            horizontal->setValue(int(roundAway(centre.x() - 0.75 * w)));
        const double height = scrollArea->viewport()->height();
        const double top = vertical->value();
        // Vertically the view moves only when the cursor's centre has left it, and then centres
        // it.
        if (centre.y() - top < 0 || centre.y() - top > height)
            vertical->setValue(int(roundAway(centre.y() - height / 2)));
    }
    focusCanvas();
}

void PianoRollView::setCursorTick(int bar, long tick, bool extend, long anchorTick)
{
    if (!score || !canvas || bar < 0 || bar >= score->barCount)
        return;
    if (canvas->editedTrack()) {
        canvas->selection.clear();
        // Selects notes that start between anchor and tick, both included and in either order; a
        // note that began earlier and still sounds is not taken. Without extend the old selection
        // is just cleared.
        if (extend) {
            const long low = std::min(tick, anchorTick);
            const long high = std::max(tick, anchorTick);
            for (const PianoRollNote& n : canvas->notes)
                if (n.tick >= low && n.tick <= high)
                    canvas->selection.insert(tavlo::pianoRoll::selectionKey(n.bar, n.beat, n.note));
        }
        canvas->cursorBar = bar;
        canvas->cursorTick = tick;
        canvas->cursorPitchSet = false;
        canvas->notifyChanged();
    }
    if (scrollArea && isVisible()) {
        const QRectF r = canvas->cursorRect();
        scrollArea->ensureVisible(int(roundAway(canvas->tickToX(tick))), int(roundAway(r.y() + r.height() / 2)), 24, 24);
    }
}

bool PianoRollView::eventFilter(QObject* watched, QEvent* event)
{
    // The viewport is watched because its size can change without the view being resized, as when
    // a scroll bar appears.
    if (scrollArea && watched == scrollArea->viewport() && event->type() == QEvent::Resize) {
        updateCanvasWidth();
        updateVisibleBand();
    }
    return QWidget::eventFilter(watched, event);
}

void PianoRollView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    updateCanvasWidth();
    updateVisibleBand();
    // Later shows keep the user's scroll position; the first one goes to row 44, after the canvas
    // has been sized.
    if (!firstShowDone) {
        firstShowDone = true;
        scrollArea->verticalScrollBar()->setValue(int(44 * canvas->rowHeight));
        gutter->update();
    }
    canvas->setFocus(Qt::OtherFocusReason);
}
