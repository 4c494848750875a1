/*
 * Edits the speed of a beat's stroke on a six-step slider, with a check box for the rasgueado
 * flag. Step s stands for the stored value 128 >> s, so the steps mean 128, 64, 32, 16, 8 and 4.
 * stepOf turns a stored value into a step when the dialog opens, and currentEffect turns the
 * slider back into a value. Both must keep the same formula, or an untouched slider would change
 * the record.
 */
#include "dialogs/brushdialog.h"

#include "model/access.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>

using tavlo::Json;

BrushDialog::BrushDialog(const Json& stroke, int direction, QWidget* parent, bool rasgueado)
    : EffectDialogBase(stroke, QStringLiteral("BrushDialog"),
                       direction == 1 ? QStringLiteral("Upstroke (High to Low)")
                                      : QStringLiteral("Downstroke (Low to High)"),
                       parent),
      direction(direction)
{
    auto* box = new QGroupBox(QStringLiteral("Stroke Speed"), this);
    auto* row = new QHBoxLayout(box);
    row->addWidget(new QLabel(QStringLiteral("Short"), box));
    speedSlider = new QSlider(Qt::Horizontal, box);
    speedSlider->setObjectName(QStringLiteral("BrushSpeed"));
    speedSlider->setAccessibleName(QStringLiteral("Stroke speed, six steps from short to long"));
    speedSlider->setRange(0, 5);
    speedSlider->setSingleStep(1);
    speedSlider->setPageStep(1);
    speedSlider->setTickPosition(QSlider::TicksBelow);
    speedSlider->setTickInterval(1);
    speedSlider->setMinimumWidth(200);
    speedSlider->setValue(stepOf(tavlo::intField(stroke, "value", 0)));
    row->addWidget(speedSlider, 1);
    row->addWidget(new QLabel(QStringLiteral("Long"), box));
    layout->addWidget(box);
    connect(speedSlider, &QSlider::valueChanged, this, [this] { markEdited(); });

    rasgueadoBox = new QCheckBox(QStringLiteral("Rasgueado"), this);
    rasgueadoBox->setObjectName(QStringLiteral("BrushRasgueado"));
    rasgueadoBox->setChecked(rasgueado);
    layout->addWidget(rasgueadoBox);
    connect(rasgueadoBox, &QCheckBox::toggled, this, [this] { markEdited(); });

    // The command's direction always wins, so OK never returns the bare input.
    edited = true;
    setMinimumWidth(0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    addEffectButtonRow();
}

int BrushDialog::stepOf(int value)
{
    // A record without a usable value opens on step 2, which is written back as 32.
    if (value < 1)
        return 2;
    int best = 0;
    // The strict comparison keeps the earlier step on a tie. For 50 the distances to 64 and 32 are
    // 14 and 18, so step 1; for 48 both are 16 and step 1 stays.
    for (int step = 1; step <= 5; ++step)
        if (std::abs((128 >> step) - value) < std::abs((128 >> best) - value))
            best = step;
    return best;
}

Json BrushDialog::currentEffect() const
{
    // Starting from the stored record keeps members that this dialog does not edit.
    Json record = effect.is_object() ? effect : Json{{"$type", "BeatStroke"}};
    tavlo::dialogs::setEnumField(record, "direction", "BeatStrokeDirection", direction);
    record["value"] = 128 >> std::clamp(speedSlider->value(), 0, 5);
    return record;
}
