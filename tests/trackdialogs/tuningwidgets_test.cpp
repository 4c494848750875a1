// The pitch edit, the string picture, the capo bar and the colour combo.

#include "windowtest.h"

#include "dialogs/colorcombo.h"
#include "dialogs/tuningwidgets.h"
#include "theory/notes.h"

#include <QColorDialog>
#include <QComboBox>
#include <QImage>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using tavlo::TuningPitchEdit;

namespace {

TEST(TuningPitchEdit, ReadsNamesAndNumbersAndKeepsTheValueOtherwise)
{
    tavlo::test::application();
    TuningPitchEdit edit;
    edit.setRange(0, 127);
    edit.setValue(52);
    const std::pair<const char*, int> cases[] = {
        {" e2 ", 40}, {"E2", 40}, {"c#4", 61}, {"40", 40}, {"200", 127}, {"-5", 0},
        {"xyz", 52},  {"", 52},   {"99999999999999", 52},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(edit.valueFromText(QString::fromLatin1(text)), expected) << text;
    EXPECT_EQ(edit.textFromValue(60), QStringLiteral("C4"));

    const std::pair<const char*, QValidator::State> states[] = {
        {"C#4", QValidator::Acceptable}, {"12", QValidator::Intermediate}, {"hello", QValidator::Invalid},
        {"abcd", QValidator::Intermediate},
    };
    for (const auto& [text, state] : states) {
        QString input = QString::fromLatin1(text);
        int position = 1;
        EXPECT_EQ(edit.validate(input, position), state) << text;
        EXPECT_EQ(position, 1);
    }
}

// What the user types and confirms with Return: a number reaches the value
// although the validator holds it as intermediate while it is typed.
TEST(TuningPitchEdit, TypedNamesAndNumbersBecomeTheValue)
{
    tavlo::test::application();
    const std::pair<const char*, int> cases[] = {
        {"e2", 40}, {"C#4", 61}, {"40", 40}, {"200", 127}, {"-5", 0}, {"xy", 52},
    };
    for (const auto& [text, expected] : cases) {
        TuningPitchEdit edit;
        edit.setRange(0, 127);
        edit.setButtonSymbols(QAbstractSpinBox::NoButtons);
        edit.setValue(52);
        edit.show();
        edit.selectAll();
        QTest::keyClicks(&edit, QString::fromLatin1(text));
        QTest::keyClick(&edit, Qt::Key_Return);
        EXPECT_EQ(edit.value(), expected) << text;
        EXPECT_EQ(edit.text(), tavlo::notes::pitchName(expected)) << text;
    }
}

TEST(TuningStringLine, ThicknessHatchAndOctaveString)
{
    tavlo::test::application();
    EXPECT_DOUBLE_EQ(tavlo::stringThickness(64), 1.0);
    EXPECT_NEAR(tavlo::stringThickness(40), 2.52, 0.01);
    EXPECT_DOUBLE_EQ(tavlo::stringThickness(0), 6.0);
    EXPECT_DOUBLE_EQ(tavlo::stringThickness(127), 0.65);

    // The hatch draws Shadow-coloured lines across a wound string: a flat
    // Mid/Shadow palette shows them as pixels darker than the gradient.
    auto darkPixels = [](int pitch) {
        tavlo::TuningStringLine line;
        line.resize(223, 19);
        QPalette palette = line.palette();
        palette.setColor(QPalette::Mid, QColor(128, 128, 128));
        palette.setColor(QPalette::Shadow, QColor(0, 0, 0));
        line.setPalette(palette);
        line.setPitch(pitch);
        QImage image(line.size(), QImage::Format_ARGB32);
        image.fill(Qt::white);
        line.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
        const int y = 9;
        int dark = 0;
        // Compare each pixel with its right neighbour: the gradient is the
        // same along a row, the hatch lines are not.
        for (int x = 5; x < 210; ++x)
            if (qAbs(qGray(image.pixel(x, y)) - qGray(image.pixel(x + 1, y))) > 6)
                ++dark;
        return dark;
    };
    EXPECT_GT(darkPixels(50), 10);
    EXPECT_EQ(darkPixels(51), 0);
}

TEST(TuningCapoOverlay, PaintsOnlyWithACapo)
{
    tavlo::test::application();
    tavlo::TuningCapoOverlay overlay;
    overlay.resize(11, 120);
    auto centre = [&] {
        QImage image(overlay.size(), QImage::Format_ARGB32);
        image.fill(Qt::white);
        overlay.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
        return image.pixelColor(6, 60);
    };
    EXPECT_EQ(centre(), QColor(Qt::white));
    overlay.setCapo(3);
    EXPECT_EQ(centre(), QColor(127, 133, 140));
}

// Answers the next colour dialog with `colour` (invalid: cancel) once it shows.
void answerColourDialog(const QColor& colour)
{
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, colour] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QColorDialog*>(widget);
            if (!dialog || !dialog->isVisible())
                continue;
            timer->stop();
            timer->deleteLater();
            if (colour.isValid()) {
                dialog->setCurrentColor(colour);
                dialog->accept();
            } else {
                dialog->reject();
            }
            return;
        }
    });
    timer->start();
}

QColor choice(QComboBox* combo)
{
    return combo->currentData(Qt::UserRole).value<QColor>();
}

TEST(ColorCombo, PresetsCustomColoursAndCancelledChoices)
{
    tavlo::test::application();
    QWidget owner;
    QComboBox* blue = tavlo::dialogs::makeColorCombo(&owner, QColor(0, 0, 255), QStringLiteral("TrackColor"));
    EXPECT_EQ(blue->objectName(), QStringLiteral("TrackColor"));
    EXPECT_EQ(blue->count(), 9);
    EXPECT_EQ(blue->currentText(), QStringLiteral("Blue"));
    EXPECT_EQ(blue->property("LastColorIndex").toInt(), 5);
    EXPECT_EQ(blue->itemText(8), QStringLiteral("Custom"));
    EXPECT_EQ(blue->itemData(8, Qt::UserRole).value<QColor>(), QColor(0, 0, 255));
    // The "?" swatch: an empty frame, not the colour.
    const QImage question = blue->itemIcon(8).pixmap(16, 16).toImage();
    EXPECT_NE(question.pixelColor(8, 12), QColor(0, 0, 255));
    EXPECT_EQ(blue->itemIcon(5).pixmap(16, 16).toImage().pixelColor(8, 8), QColor(0, 0, 255));

    QComboBox* odd = tavlo::dialogs::makeColorCombo(&owner, QColor(1, 2, 3), QStringLiteral("Odd"));
    EXPECT_EQ(odd->currentText(), QStringLiteral("Custom"));
    EXPECT_EQ(odd->property("LastColorIndex").toInt(), 8);
    EXPECT_EQ(odd->itemIcon(8).pixmap(16, 16).toImage().pixelColor(8, 8), QColor(1, 2, 3));

    // "Custom" from "Green", cancelled: back to "Green".
    QComboBox* combo = tavlo::dialogs::makeColorCombo(&owner, QColor(64, 210, 110), QStringLiteral("Green"));
    combo->setCurrentIndex(8);
    answerColourDialog(QColor());
    tavlo::dialogs::chooseCustomColor(combo, &owner, 8);
    EXPECT_EQ(combo->currentText(), QStringLiteral("Green"));
    EXPECT_EQ(choice(combo), QColor(64, 210, 110));

    // A chosen colour is the owner's result, and the next dialog starts from it.
    combo->setCurrentIndex(8);
    answerColourDialog(QColor(12, 34, 56));
    emit combo->activated(8);
    EXPECT_EQ(combo->currentIndex(), 8);
    EXPECT_EQ(choice(combo), QColor(12, 34, 56));
    EXPECT_EQ(combo->property("LastColorIndex").toInt(), 8);
    answerColourDialog(QColor());
    combo->setCurrentIndex(8);
    emit combo->activated(8);
    EXPECT_EQ(choice(combo), QColor(12, 34, 56));

    // A preset after a custom colour gives the preset.
    combo->setCurrentIndex(0);
    emit combo->activated(0);
    EXPECT_EQ(choice(combo), QColor(255, 0, 0));
    EXPECT_EQ(combo->property("LastColorIndex").toInt(), 0);
}

}  // namespace
