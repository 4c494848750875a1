#pragma once

// Proxy styles: flat scroll bars for the score area, the timeline and the
// piano roll, and the branch indicators of the instrument tree.

#include <QProxyStyle>

// Flat scroll bars: groove and slider as plain rectangles in the widget
// palette's Window, Button and Dark colours (the scroll-bar palette of the
// theme); only the arrow buttons come from the base style. The bars are
// recognised by object name: "ScoreVerticalScrollBar",
// "ScoreHorizontalScrollBar", "TimelineScrollBar", "PianoRollVerticalScrollBar"
// and "PianoRollHorizontalScrollBar". The timeline's slider has the width of
// its "ThumbPixels" property (at least 12 pixels, at most the groove).
class ScoreScrollStyle : public QProxyStyle {
    Q_OBJECT

public:
    ScoreScrollStyle();
    ~ScoreScrollStyle() override;

    static bool isScoreScrollBar(QStyle::ComplexControl control, const QWidget* widget);

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;
    SubControl hitTestComplexControl(ComplexControl control, const QStyleOptionComplex* option, const QPoint& pos,
                                     const QWidget* widget = nullptr) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sc,
                         const QWidget* widget = nullptr) const override;
};

namespace tavlo {

// Branch lines in Mid and 9 x 9 plus and minus boxes (Base fill, Mid
// outline, Text sign) for the instrument tree; over a "Fusion" style.
class InstrumentTreeStyle : public QProxyStyle {
    Q_OBJECT

public:
    InstrumentTreeStyle();
    ~InstrumentTreeStyle() override;

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
};

}  // namespace tavlo
