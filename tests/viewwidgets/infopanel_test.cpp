/*
 * Checks the size, painting and mouse handling of a status bar panel, then the set of panels built
 * for the main window. Size expectations are computed from the panel's own font metrics, so they
 * hold for whichever font the system supplies within the asserted height. Painting is checked by
 * rendering the panel to an image and reading single pixels, or by comparing whole images. The
 * indicator and separator are plain members, so a test sets them and renders again.
 */
#include "view/infopanel.h"

#include "widget_support.h"

#include <QFontMetrics>
#include <QStatusBar>
#include <QTest>

#include <gtest/gtest.h>

using namespace tavlo;
using namespace tavlo::widgettest;

namespace {

// Compares each channel separately. Callers pass a wide tolerance for antialiased edge pixels,
// whose exact mix depends on how the shape covers them.
bool near(QColor a, QColor b, int tolerance)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
           && std::abs(a.blue() - b.blue()) <= tolerance;
}

TEST(InformationPanel, SizeHints)
{
    InformationPanel panel;
    QFont font(QStringLiteral("Segoe UI"));
    font.setPointSize(9);
    panel.setFont(font);
    const QFontMetrics metrics(panel.font());
    // The heights of 24 expected below are only checked for a text line of at most 18 pixels, so a
    // taller substitute font stops the test here.
    ASSERT_LE(metrics.height(), 18);
    panel.indicator = 1;
    // With no text, an indicator adds 18 pixels to the 18 that an empty panel takes.
    EXPECT_EQ(panel.sizeHint(), QSize(36, 24));
    panel.indicator = 0;
    EXPECT_EQ(panel.sizeHint(), QSize(18, 24));

    panel.setText(QStringLiteral("Bar 12 / 240"));
    const QRect bounds = metrics.boundingRect(panel.text());
    // Covers both the ink and the advance, since glyphs may reach beyond either end.
    // QRect::right() is the last pixel inside, hence the + 1. With left -1, right 69 and advance
    // 68 the width is 70 - (-1) = 71.
    const int textWidth =
        std::max(bounds.right() + 1, metrics.horizontalAdvance(panel.text())) - std::min(bounds.left(), 0);
    EXPECT_EQ(panel.sizeHint().width(), textWidth + 18);

    panel.setText(QString(60, QLatin1Char('x')));
    struct Case {
        QSizePolicy::Policy policy;
        int characters;  // 0: not limited
    };
    for (Case c : {Case{QSizePolicy::Fixed, 0}, {QSizePolicy::Preferred, 5}, {QSizePolicy::Expanding, 12}}) {
        panel.setSizePolicy(c.policy, QSizePolicy::Fixed);
        // The limit only lowers the width, never raises it above the size hint. With an average
        // character of 6 pixels, five characters give 5 * 6 + 16 = 46.
        const int expected = c.characters ? std::min(panel.sizeHint().width(),
                                                     c.characters * metrics.averageCharWidth() + 16)
                                          : panel.sizeHint().width();
        EXPECT_EQ(panel.minimumSizeHint(), QSize(expected, panel.sizeHint().height()));
    }
}

TEST(InformationPanel, PaintsIndicatorsAndSeparator)
{
    InformationPanel panel;
    panel.resize(120, 24);
    const int h = 24;
    panel.indicator = 2;
    QImage dot = render(panel);
    EXPECT_EQ(dot.pixelColor(12, h / 2), QColor(65, 185, 75));
    // The outline pixel is half outline, half fill.
    EXPECT_TRUE(near(dot.pixelColor(6, h / 2), QColor((30 + 65) / 2, (120 + 185) / 2, (45 + 75) / 2), 14));

    panel.indicator = 1;
    QImage warning = render(panel);
    // Sampled left of the middle column, which holds the exclamation mark, so that the plain fill
    // is read.
    EXPECT_EQ(warning.pixelColor(9, h / 2 + 4), QColor(255, 215, 45));
    EXPECT_TRUE(near(warning.pixelColor(12, h / 2 + 5), QColor((255 + 135) / 2, (215 + 100) / 2, 45 / 2), 14));
    EXPECT_LT(warning.pixelColor(12, h / 2 - 1).lightness(), 60);  // the exclamation mark

    const QColor window = panel.palette().color(QPalette::Window);
    EXPECT_NE(warning.pixelColor(119, 12), window);  // separator
    panel.separator = false;
    panel.indicator = 0;
    QImage plain = render(panel);
    // The separator occupies the last pixel column. The indicator sits far to the left, so only
    // the separator flag can account for the change here.
    EXPECT_EQ(plain.pixelColor(119, 12), window);
}

TEST(InformationPanel, NarrowPanelDrawsOnlyTheIndicator)
{
    InformationPanel panel;
    panel.resize(30, 24);
    panel.indicator = 2;
    const QImage empty = render(panel);
    panel.setText(QStringLiteral("WWWW"));
    // The whole image must equal the one without text: at 30 pixels wide not even part of a letter
    // may appear.
    EXPECT_EQ(render(panel), empty);
    panel.resize(120, 24);
    const QImage wide = render(panel);
    int dark = 0;
    // Starts right of the indicator and ends before the separator at 119, so only text can add
    // dark pixels. This shows that the same string is drawn once there is room.
    for (int x = 26; x < 110; ++x)
        for (int y = 0; y < 24; ++y)
            dark += wide.pixelColor(x, y).lightness() < 100;
    EXPECT_GT(dark, 10);
}

TEST(InformationPanel, OnlyLeftDoubleClickIsReported)
{
    InformationPanel panel;
    panel.resize(100, 24);
    int calls = 0;
    panel.doubleClicked = [&](QMouseEvent*) { ++calls; };
    QTest::mouseDClick(&panel, Qt::RightButton);
    EXPECT_EQ(calls, 0);
    QTest::mouseDClick(&panel, Qt::LeftButton);
    EXPECT_EQ(calls, 1);
}

TEST(StatusPanels, EightPlainTextPanelsInOrder)
{
    // Declared before the bar, which is its child: the bar is destroyed first and leaves its
    // parent, so it is not deleted twice.
    QWidget window;
    QStatusBar bar(&window);
    const QList<InformationPanel*> panels = createStatusPanels(&window, &bar);
    const QStringList names{"StatusPage", "StatusPosition", "StatusBarValidity", "StatusMeter",
                            "StatusTime", "StatusChord",    "StatusTrack",       "StatusTitle"};
    // Must stop the test on a mismatch, since the loop indexes names by panel number.
    ASSERT_EQ(panels.size(), names.size());
    for (int i = 0; i < panels.size(); ++i) {
        SCOPED_TRACE(names[i].toStdString());
        InformationPanel* p = panels[i];
        EXPECT_EQ(p->objectName(), names[i]);
        EXPECT_EQ(p->textFormat(), Qt::PlainText);
        EXPECT_EQ(p->font().family(), QStringLiteral("Segoe UI"));
        EXPECT_EQ(p->font().pointSize(), 9);
        EXPECT_EQ(p->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
        // Only the last panel expands and takes the spare width. The track panel may shrink or
        // grow around its hint, and the others keep theirs.
        const QSizePolicy::Policy horizontal =
            i == 6 ? QSizePolicy::Preferred : i == 7 ? QSizePolicy::Expanding : QSizePolicy::Fixed;
        EXPECT_EQ(p->sizePolicy().horizontalPolicy(), horizontal);
        EXPECT_EQ(p->separator, i != 7);
        EXPECT_EQ(p->parentWidget(), &bar);  // added to the status bar
    }
}

}  // namespace
