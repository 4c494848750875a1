// The track mixer's widgets: solo and mute toggles, volume and pan strips,
// and the instrument text of a row.

#include "mainwindow/mainwindow.h"
#include "panes/mixertoggle.h"

#include <QHBoxLayout>
#include <QSlider>

MixerToggle::MixerToggle(bool isSolo, QWidget* parent)
    : QToolButton(parent)
    , solo(isSolo)
{
}

void MixerToggle::paintEvent(QPaintEvent* event)
{
    QToolButton::paintEvent(event);
}

QWidget* MainWindow::buildMixerStrip(int track, const char* key, int value)
{
    // Built without a parent, so the caller owns the container; the layout and the slider are its
    // children and go with it.
    auto* container = new QWidget;
    auto* layout = new QHBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* slider = new QSlider(Qt::Horizontal, container);
    slider->setObjectName(QStringLiteral("Mixer_%1_%2").arg(QString::fromLatin1(key)).arg(track));
    // The range has to come before the value: a new QSlider ends at 99, so a value of 120 set
    // first would be cut to 99.
    slider->setRange(0, 127);
    slider->setValue(value);
    slider->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(slider);
    return container;
}

QString MainWindow::instrumentLabel(int track) const
{
    // The test for a negative track comes before the cast, as -1 turned into size_t would be a
    // huge index.
    if (!score || track < 0 || size_t(track) >= score->tracks.size())
        return QString();
    return QString::number(score->tracks[size_t(track)].instrument);
}
