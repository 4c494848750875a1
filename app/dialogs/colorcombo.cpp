/*
 * Builds a combo box whose items each carry a QColor in Qt::UserRole, and keeps its custom entry
 * and a remembered index up to date. makeColorCombo adds the presets, appends the custom entry
 * last and connects two signals: a change of index stores a preset's index, and a user's
 * activation of the last item runs the colour dialog. The remembered index is a dynamic property
 * of the combo, so the handlers share no other state. They recognise the custom entry by count() -
 * 1, so nothing may be added after it.
 */
#include "dialogs/colorcombo.h"

#include "shell/icons.h"

#include <QColorDialog>
#include <QComboBox>
#include <QIcon>
#include <QPixmap>

namespace tavlo::dialogs {

namespace {

struct Preset {
    const char* name;
    int r, g, b;
};

constexpr Preset presets[] = {
    {"Red", 255, 0, 0},     {"Orange", 255, 153, 51}, {"Yellow", 255, 255, 0}, {"Green", 64, 210, 110},
    {"Cyan", 32, 200, 220}, {"Blue", 0, 0, 255},      {"Purple", 170, 100, 255}, {"Pink", 255, 100, 180},
};

const char lastIndexProperty[] = "LastColorIndex";

QIcon swatch(const QColor& colour)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(colour);
    return QIcon(pixmap);
}

}  // namespace

QComboBox* makeColorCombo(QWidget* parent, QColor colour, const QString& objectName)
{
    auto* combo = new QComboBox(parent);
    combo->setObjectName(objectName);
    combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    combo->setMinimumWidth(145);
    for (const Preset& preset : presets) {
        const QColor c(preset.r, preset.g, preset.b);
        combo->addItem(swatch(c), QString::fromLatin1(preset.name), c);
    }
    // Searched before the custom entry exists, so only a preset can match: 255, 0, 0 gives index
    // 0, while 255, 0, 1 gives -1 and selects the custom entry at index 8.
    const int found = combo->findData(colour, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    combo->addItem(QIcon(new CustomColorIconEngine(found >= 0 ? QColor() : colour)), QStringLiteral("Custom"), colour);
    const int current = found >= 0 ? found : combo->count() - 1;
    // Set before the signals are connected, so the property below has to be written by hand.
    combo->setCurrentIndex(current);
    combo->setProperty(lastIndexProperty, current);
    QObject::connect(combo, &QComboBox::currentIndexChanged, parent,
                     [combo](int index) { rememberColorIndex(combo, index); });
    QObject::connect(combo, &QComboBox::activated, parent,
                     [combo, parent](int index) { chooseCustomColor(combo, parent, index); });
    return combo;
}

void rememberColorIndex(QComboBox* combo, int index)
{
    // The custom index is skipped here because this signal comes before activated: a cancelled
    // dialog must still find the previous index.
    if (index >= 0 && index < combo->count() - 1)
        combo->setProperty(lastIndexProperty, index);
}

void chooseCustomColor(QComboBox* combo, QWidget* parent, int index)
{
    const int last = combo->property(lastIndexProperty).toInt();
    if (index == combo->count() - 1) {
        const QColor chosen = QColorDialog::getColor(combo->itemData(index).value<QColor>(), parent,
                                                     QStringLiteral("Custom color"));
        // A cancelled colour dialog returns an invalid colour.
        if (!chosen.isValid()) {
            combo->setCurrentIndex(last);
            return;
        }
        combo->setItemData(index, chosen, Qt::UserRole);
        combo->setItemIcon(index, QIcon(new CustomColorIconEngine(chosen)));
    }
    combo->setProperty(lastIndexProperty, index);
}

}  // namespace tavlo::dialogs
