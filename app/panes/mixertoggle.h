#pragma once

#include <QToolButton>

// The solo ("S") and mute ("M") button of a track mixer row.
class MixerToggle : public QToolButton {
    Q_OBJECT

public:
    MixerToggle(bool solo, QWidget* parent = nullptr);

    bool solo = false;

protected:
    void paintEvent(QPaintEvent* event) override;
};
