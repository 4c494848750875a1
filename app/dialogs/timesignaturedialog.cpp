#include "dialogs/timesignaturedialog.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace tavlo {

TimeSignatureDialog::TimeSignatureDialog(const Json& header, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TimeSignatureDialog"));
    setWindowTitle(tr("Time signature"));
    const Json& signature = header.at("timeSignature");

    numerator = new QComboBox(this);
    numerator->setObjectName(QStringLiteral("Numerator"));
    numerator->setEditable(true);
    for (int n = 1; n <= 32; ++n)
        numerator->addItem(QString::number(n));
    numerator->setCurrentText(QString::number(signature.value("numerator", 4)));

    denominator = new QComboBox(this);
    denominator->setObjectName(QStringLiteral("Denominator"));
    for (int d = 1; d <= 32; d *= 2)
        denominator->addItem(QString::number(d));
    denominator->setCurrentText(QString::number(signature.at("denominator").value("value", 4)));

    auto* beamRow = new QHBoxLayout;
    const Json beamValues = signature.value("beams", Json::array({2, 2, 2, 2}));
    for (int i = 0; i < 4; ++i) {
        beams[i] = new QSpinBox(this);
        beams[i]->setObjectName(QStringLiteral("Beam%1").arg(i + 1));
        beams[i]->setRange(0, 128);
        if (beamValues.is_array() && size_t(i) < beamValues.size() && beamValues[size_t(i)].is_number())
            beams[i]->setValue(beamValues[size_t(i)].get<int>());
        beamRow->addWidget(beams[i]);
    }

    range = new QButtonGroup(this);
    auto* rangeBox = new QVBoxLayout;
    const QString labels[] = {tr("One Bar"), tr("Until Next Change"), tr("Until The End")};
    for (int id = 0; id < 3; ++id) {
        auto* button = new QRadioButton(labels[id], this);
        button->setObjectName(QStringLiteral("Range%1").arg(id));
        range->addButton(button, id);
        rangeBox->addWidget(button);
    }
    range->button(1)->setChecked(true);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* form = new QFormLayout;
    form->addRow(tr("Numerator"), numerator);
    form->addRow(tr("Denominator"), denominator);
    form->addRow(tr("Beams"), beamRow);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(rangeBox);
    layout->addWidget(buttons);
}

}  // namespace tavlo
