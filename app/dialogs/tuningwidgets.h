#pragma once

#include <QSpinBox>
#include <QToolButton>
#include <QWidget>

namespace tavlo {

// Thickness in pixels of a drawn string of this pitch: 2^((64 - p) / 18),
// held to 0.65 .. 6.
double stringThickness(int pitch);

// A pitch spin box that shows and reads note names ("E2") and numbers.
class TuningPitchEdit : public QSpinBox {
public:
    using QSpinBox::QSpinBox;

    QValidator::State validate(QString& text, int& position) const override;
    // A typed number, which the validator holds as intermediate, becomes the
    // name of its pitch when the text is confirmed.
    void fixup(QString& text) const override;
    int valueFromText(const QString& text) const override;
    QString textFromValue(int value) const override;
};

// A picture of one string, its thickness following its pitch; wound strings
// (pitch 50 and below) are hatched.
class TuningStringLine : public QWidget {
public:
    explicit TuningStringLine(QWidget* parent = nullptr);

    void setPitch(int pitch);
    void setTwelveString(bool on);
    void setBanjo(bool on);
    int pitch() const { return pitchValue; }
    bool twelveString() const { return twelve; }
    bool banjo() const { return banjoString; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void paintString(QPainter& painter, int pitch, double centreY, double left, double right) const;

    int pitchValue = 64;
    bool twelve = false;
    bool banjoString = false;
};

// The capo bar across the strings of the tuning rows.
class TuningCapoOverlay : public QWidget {
public:
    explicit TuningCapoOverlay(QWidget* parent = nullptr);

    void setCapo(int capo);
    int capo() const { return capoValue; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int capoValue = 0;
};

// A small chevron button that steps a pitch up (+1) or down.
class TuningStepButton : public QToolButton {
public:
    TuningStepButton(int direction, QWidget* parent = nullptr);

    const int direction;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace tavlo
