#pragma once

#include <QString>
#include <QToolBar>
#include <QToolButton>

// A toolbar that holds one instrument pane (keyboard, fretboard or drum
// machine); a movable horizontal one draws grip dots.
class InstrumentToolbar : public QToolBar {
    Q_OBJECT

public:
    InstrumentToolbar(const QString& objectName, const QString& title, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The flat text button beside the keyboard and the fretboard: the style draws
// the frame, the button its text (a literal "&") and a chevron for a menu.
class KeyboardControlButton : public QToolButton {
public:
    using QToolButton::QToolButton;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Sets the text of a control button. The "&" of "Beat & Bar" is text, not a
// mnemonic: without this the button would take Alt+Space (ambiguous between
// the keyboard's and the fretboard's button, it moves the focus off the score).
void setControlLabel(QToolButton* button, const QString& label);
