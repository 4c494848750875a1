#include "pianoroll/pianorollview.h"

#include "mainwindow/calllog.h"
#include "pianoroll/pianorollcanvas.h"
#include "shell/proxystyles.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QWheelEvent>

#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

PianoRollView::PianoRollView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("PianoRollView"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    keyColumn = new QWidget(this);
    keyColumn->setObjectName(QStringLiteral("PianoRollKeyColumn"));
    auto* column = new QVBoxLayout(keyColumn);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    keyCorner = new QWidget(keyColumn);
    keyCorner->setObjectName(QStringLiteral("PianoRollKeyCorner"));
    trackLabels = new QWidget(keyColumn);
    trackLabels->setObjectName(QStringLiteral("PianoRollTrackLabels"));
    keyGutter = new QWidget(keyColumn);
    keyGutter->setObjectName(QStringLiteral("PianoRollKeyGutter"));
    column->addWidget(keyCorner);
    column->addWidget(trackLabels);
    column->addWidget(keyGutter, 1);
    layout->addWidget(keyColumn);
    scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("PianoRollScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->horizontalScrollBar()->setObjectName(QStringLiteral("PianoRollHorizontalScrollBar"));
    scroll->verticalScrollBar()->setObjectName(QStringLiteral("PianoRollVerticalScrollBar"));
    for (QScrollBar* bar : {scroll->horizontalScrollBar(), scroll->verticalScrollBar()}) {
        auto* style = new ScoreScrollStyle();
        style->setParent(bar);
        bar->setStyle(style);
    }
    layout->addWidget(scroll, 1);
    setLabelColumnWidth(150);
}

void PianoRollView::setLabelColumnWidth(int width)
{
    trackLabels->setFixedWidth(width);
    keyGutter->setFixedWidth(width);
    keyCorner->setFixedSize(width, 24);
}

namespace {

QString flag(bool on)
{
    return on ? QStringLiteral("true") : QStringLiteral("false");
}

}  // namespace

void PianoRollView::applySettings()
{
    tavlo::recordCall(QStringLiteral("PianoRollView::applySettings"));
}

void PianoRollView::updateZoomControls()
{
    tavlo::recordCall(QStringLiteral("PianoRollView::updateZoomControls"));
}

void PianoRollView::setHorizontalZoom(double zoom, bool notify)
{
    horizontalZoom = zoom;
    tavlo::recordCall(QStringLiteral("PianoRollView::setHorizontalZoom"), {QString::number(zoom), flag(notify)});
}

void PianoRollView::setVerticalZoom(double zoom, bool notify)
{
    verticalZoom = zoom;
    tavlo::recordCall(QStringLiteral("PianoRollView::setVerticalZoom"), {QString::number(zoom), flag(notify)});
}

void PianoRollView::setTrackAndBar(int track, int voice, int bar)
{
    tavlo::recordCall(QStringLiteral("PianoRollView::setTrackAndBar"),
                      {QString::number(track), QString::number(voice), QString::number(bar)});
}

void PianoRollView::setPlaybackTick(long tick, bool follow)
{
    tavlo::recordCall(QStringLiteral("PianoRollView::setPlaybackTick"), {QString::number(tick), flag(follow)});
}

void PianoRollView::scrollOrZoom(QWheelEvent* event)
{
    tavlo::recordCall(QStringLiteral("PianoRollView::scrollOrZoom"),
                      {QString::number(event->angleDelta().y()), QString::number(int(event->modifiers()))});
}

void PianoRollView::contextMenuEvent(QContextMenuEvent* event)
{
    if (contextMenuRequested) {
        contextMenuRequested(event->globalPos());
        event->accept();
        return;
    }
    QWidget::contextMenuEvent(event);
}

void PianoRollView::focusCanvas()
{
    tavlo::recordCall(QStringLiteral("PianoRollView::focusCanvas"));
    if (!canvas || !isVisible() || canvas->hasFocus() || QApplication::activeModalWidget())
        return;
    canvas->setFocus(Qt::OtherFocusReason);
}
