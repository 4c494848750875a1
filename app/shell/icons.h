#pragma once

// Flat icons: a shipped bitmap reduced to its silhouette (only its alpha
// counts) and filled with one colour by tone and theme, grey when disabled;
// a vector "no" sign; a colour swatch; and the filter that puts icons on the
// standard buttons of every dialog.

#include <QColor>
#include <QIcon>
#include <QIconEngine>
#include <QObject>
#include <QString>

namespace tavlo::theme {

// Tones of a flat icon.
enum IconTone : int { NeutralTone = 0, PositiveTone = 1, NegativeTone = 2 };

// The tone of an icon file, from its last path component compared without
// regard to case: positive for "Sound_Play*" (except "Sound_PlayLooped.png"),
// "Yes.png" and "OK.png"; negative for "Sound_Stop*", "No.png" and
// "Cancel.png"; neutral otherwise.
int iconTone(const QString& path);

// The tint of a tone: disabled #919499; positive #20b54b; negative #e03337;
// neutral #183761, or white while the application palette is dark.
QColor iconTint(int tone, bool disabled);

// A null icon stays null; any other icon is drawn by a FlatIconEngine.
QIcon flatIcon(const QIcon& icon, int tone);

// The flat icon of an icon file with the tone of its name; a null icon for a
// path ending in "/" and for a file that is missing or cannot be read.
QIcon themedIcon(const QString& path);

// The process-wide "no" sign (a NoDialogIcon), made on first use.
QIcon noDialogIcon();

// Installs one DialogIcons filter on the application unless its property
// "TavloDialogIcons" is already true, and sets that property.
void installDialogIcons();

// A tinted silhouette of a source icon. Nothing is cached: the neutral tint
// is looked up at each call, so a theme switch repaints the same QIcon.
class FlatIconEngine : public QIconEngine {
public:
    FlatIconEngine(const QIcon& source, int tone);
    ~FlatIconEngine() override;

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QIconEngine* clone() const override;

    QIcon source;
    int tone = NeutralTone;
};

// A circle with a diagonal bar in #d72d23 (alpha 100 when disabled).
class NoDialogIcon : public QIconEngine {
public:
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QIconEngine* clone() const override;
};

// Application-wide filter: when a dialog is shown, the buttons of its button
// boxes get the icon of their role (OK and Apply, Cancel, Yes, No, and the no
// sign for destructive buttons). Buttons whose property
// "TavloPreserveDialogIcon" is true, and the other roles, keep theirs.
class DialogIcons : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace tavlo::theme

namespace tavlo {

// A colour swatch framed in the Text colour; an invalid colour (none chosen
// yet) draws a framed "?" instead.
class CustomColorIconEngine : public QIconEngine {
public:
    explicit CustomColorIconEngine(const QColor& colour);

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QIconEngine* clone() const override;

    QColor colour;
};

}  // namespace tavlo
