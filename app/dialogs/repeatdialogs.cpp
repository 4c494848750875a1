/*
 * Each of the two dialogs edits a single field of a measure header. The header is held twice, as
 * input and as result; accept() rebuilds the result from the input and replaces one key, so the
 * other fields pass through and a cancelled dialog still returns the header as it came.
 */
#include "dialogs/repeatdialogs.h"

#include "dialogs/builders.h"
#include "model/access.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

namespace tavlo {

RepeatCloseDialog::RepeatCloseDialog(const Json& header, QWidget* parent)
    : QDialog(parent), input(header), resultHeader(header)
{
    setObjectName(QStringLiteral("RepeatCloseDialog"));
    setWindowTitle(QStringLiteral("Repeat Close"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 12);
    auto* row = new QHBoxLayout;
    // A missing field reads as -1, giving 0 plays, and the box then opens at its minimum of 2. The
    // INT_MAX test keeps the addition from overflowing.
    const int stored = intField(header, "repeatClose", -1);
    const int plays = stored == INT_MAX ? INT_MAX : stored + 1;
    // The upper limit grows with the stored value, so a large count is not cut to 99: 149 stored
    // repeats open as 150 in a range of 2 to 150.
    count = dialogs::makeSpinBox("RepeatCount", 2, std::max(99, plays), std::max(2, plays));
    count->setFixedWidth(72);
    row->addWidget(new QLabel(QStringLiteral("Play")));
    row->addWidget(count);
    row->addWidget(new QLabel(QStringLiteral("times")));
    layout->addLayout(row);
    barDialogs::addDialogButtons(this, layout);
    setFixedSize(sizeHint());
}

void RepeatCloseDialog::accept()
{
    resultHeader = input;
    resultHeader["repeatClose"] = count->value() - 1;
    QDialog::accept();
}

AlternateEndingsDialog::AlternateEndingsDialog(const Json& header, QWidget* parent)
    : QDialog(parent), input(header), resultHeader(header)
{
    setObjectName(QStringLiteral("AlternateEndingsDialog"));
    setWindowTitle(QStringLiteral("Alternate Ending"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 12);
    auto* group = new QGroupBox(QStringLiteral("Alternate Ending"));
    auto* grid = new QGridLayout(group);
    grid->setSpacing(12);
    // A value of 5, binary 101, checks boxes 1 and 3.
    const int bits = intField(header, "repeatAlternative", 0);
    for (int i = 1; i <= 8; ++i) {
        auto* box = new QCheckBox(QString::number(i) + QLatin1Char('.'));
        box->setObjectName(QStringLiteral("AlternateEnding_%1").arg(i));
        box->setChecked((bits >> (i - 1)) & 1);
        grid->addWidget(box, (i - 1) / 4, (i - 1) % 4);
        endings.push_back(box);
    }
    layout->addWidget(group);
    barDialogs::addDialogButtons(this, layout);
    setFixedSize(sizeHint());
}

void AlternateEndingsDialog::accept()
{
    // The boxes replace bits 0-7; the stored higher bits survive the dialog.
    int bits = intField(input, "repeatAlternative", 0) & ~0xff;
    // The boxes were pushed in ascending order, so index k is also the bit number.
    for (size_t k = 0; k < endings.size(); ++k) {
        if (endings[k]->isChecked())
            bits |= 1 << k;
    }
    resultHeader = input;
    resultHeader["repeatAlternative"] = bits;
    QDialog::accept();
}

}  // namespace tavlo
