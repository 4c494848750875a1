#include "pianoroll/pianorollview.h"

#include <QHBoxLayout>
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
    layout->addStretch(1);
    setLabelColumnWidth(150);
}

void PianoRollView::setLabelColumnWidth(int width)
{
    trackLabels->setFixedWidth(width);
    keyGutter->setFixedWidth(width);
    keyCorner->setFixedSize(width, 24);
}
