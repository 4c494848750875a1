/*
 * Edits a bar's meter together with the way its eighth notes are beamed. A change of numerator or
 * denominator runs resetBeamGroups(), which proposes a grouping and ends in validateBeams(); a
 * change in one beam box runs validateBeams() alone. That method refreshes the total and the
 * message and decides whether OK is enabled. `updating` holds back the signals while code, not the
 * user, fills the boxes.
 */
#include "dialogs/timesignaturedialog.h"

#include "dialogs/builders.h"
#include "model/access.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace tavlo {

namespace {

// A combo's text as a decimal int; 0 for anything else, an overflow included.
int comboNumber(const QComboBox* combo)
{
    bool ok = false;
    const int value = combo->currentText().toInt(&ok, 10);
    return ok ? value : 0;
}

}  // namespace

TimeSignatureDialog::TimeSignatureDialog(const Json& header, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TimeSignatureDialog"));
    setWindowTitle(QStringLiteral("Time Signature"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 10);
    layout->setSpacing(8);

    auto* firstRow = new QHBoxLayout;
    firstRow->setSpacing(12);
    auto* signatureBox = new QGroupBox(QStringLiteral("Time Signature"));
    auto* signatureRow = new QHBoxLayout(signatureBox);
    signatureRow->setContentsMargins(10, 10, 10, 10);
    signatureRow->setSpacing(6);
    numerator = new QComboBox;
    numerator->setObjectName(QStringLiteral("Numerator"));
    numerator->setAccessibleName(QStringLiteral("Numerator"));
    numerator->setEditable(true);
    numerator->setInsertPolicy(QComboBox::NoInsert);
    // The list stops at 32, but larger values up to 128 can be typed. Text may still be incomplete
    // while typing, so validateBeams() checks the range again.
    numerator->setValidator(new QIntValidator(1, 128, numerator));
    for (int n = 1; n <= 32; ++n)
        numerator->addItem(QString::number(n));
    numerator->setFixedWidth(60);
    denominator = new QComboBox;
    denominator->setObjectName(QStringLiteral("Denominator"));
    denominator->setAccessibleName(QStringLiteral("Denominator"));
    for (int d = 1; d <= 32; d *= 2)
        denominator->addItem(QString::number(d));
    denominator->setFixedWidth(60);
    signatureRow->addWidget(numerator);
    signatureRow->addWidget(new QLabel(QStringLiteral("/")));
    signatureRow->addWidget(denominator);
    firstRow->addWidget(signatureBox);
    auto* applyColumn = new QVBoxLayout;
    range = barDialogs::addApplyToGroup(applyColumn, this, QStringLiteral("MeterExtent"));
    firstRow->addLayout(applyColumn);
    layout->addLayout(firstRow);

    auto* beamBox = new QGroupBox(QStringLiteral("Beam Eighth Notes By"));
    auto* beamRow = new QHBoxLayout(beamBox);
    beamRow->setSpacing(4);
    for (int i = 0; i < 4; ++i) {
        if (i > 0)
            beamRow->addWidget(new QLabel(QStringLiteral("+")));
        beams[i] = new QSpinBox;
        beams[i]->setObjectName(QStringLiteral("BeamGroup%1").arg(i + 1));
        beams[i]->setRange(0, 128);
        beams[i]->setFixedWidth(48);
        // validateBeams() reads all four boxes, the total, the message and the buttons, so no
        // value may change here until the constructor has created them.
        connect(beams[i], &QSpinBox::valueChanged, this, [this] {
            if (!updating)
                validateBeams();
        });
        beamRow->addWidget(beams[i]);
    }
    beamRow->addWidget(new QLabel(QStringLiteral("=")));
    total = new QLabel;
    total->setObjectName(QStringLiteral("TotalEighthNotes"));
    total->setMinimumWidth(28);
    beamRow->addWidget(total);
    layout->addWidget(beamBox);

    message = new QLabel;
    message->setWordWrap(true);
    layout->addWidget(message);
    buttons = barDialogs::addDialogButtons(this, layout);

    // Stands in for a missing or malformed signature, so the lookups below find nothing and give
    // 4/4. It must outlive `signature`, which may refer to it.
    const Json empty = Json::object();
    const auto signatureAt = header.is_object() ? header.find("timeSignature") : header.end();
    const Json& signature =
        header.is_object() && signatureAt != header.end() && signatureAt->is_object() ? *signatureAt : empty;
    const auto denominatorAt = signature.find("denominator");
    const int storedDenominator =
        denominatorAt != signature.end() ? intField(*denominatorAt, "value", 4) : 4;
    numerator->setCurrentText(QString::number(intField(signature, "numerator", 4)));
    denominator->setCurrentText(QString::number(storedDenominator));

    // Fills in the default groups first; stored groups then overwrite them position by position. A
    // position that is not stored, or is not an integer, keeps its default.
    resetBeamGroups();
    const auto stored = signature.find("beams");
    if (stored != signature.end() && stored->is_array()) {
        updating = true;
        for (size_t i = 0; i < std::min<size_t>(4, stored->size()); ++i) {
            const Json& value = (*stored)[i];
            if (value.is_number_integer())
                beams[i]->setValue(int(std::clamp<long long>(value.get<long long>(), 0, 128)));
        }
        updating = false;
        validateBeams();
    }

    // Connected only after loading, so setting the stored meter above does not trigger a reset.
    connect(numerator, &QComboBox::currentTextChanged, this, [this] { resetBeamGroups(); });
    connect(denominator, &QComboBox::currentTextChanged, this, [this] { resetBeamGroups(); });
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

// Splits the bar's length in eighths into groups of two, or of three when the denominator is 8 and
// the numerator divides by three. The fourth box takes what is left: 4/4 gives 2+2+2+2, 6/8 gives
// 3+3+0+0, 7/8 gives 2+2+2+1 and 5/4 gives 2+2+2+4.
void TimeSignatureDialog::resetBeamGroups()
{
    if (updating)
        return;
    updating = true;
    const long long num = comboNumber(numerator);
    const long long den = comboNumber(denominator);
    long long remaining = 0;
    bool enabled = false;
    long long group = 2;
    if (den >= 1) {
        // A bar that is not a whole number of eighths cannot be split: for 5/16, 40 % 16 is 8, so
        // the boxes are set to zero and disabled.
        if ((num * 8) % den == 0) {
            remaining = num * 8 / den;
            enabled = true;
        }
        if (den == 8)
            group = num % 3 == 0 ? 3 : 2;
    }
    for (int i = 0; i < 3; ++i) {
        const long long value = std::max(0LL, std::min(remaining, group));
        beams[i]->setValue(int(value));
        remaining -= value;
        beams[i]->setEnabled(enabled);
    }
    beams[3]->setValue(int(std::clamp(remaining, 0LL, 128LL)));
    beams[3]->setEnabled(enabled);
    // Cleared before the call below, so later edits by the user are validated again.
    updating = false;
    validateBeams();
}

// OK needs a numerator from 1 to 128 and, if the bar is a whole number of eighths, groups that add
// up to it: 3/4 needs a sum of 6. For other meters the sum is ignored, as the boxes are disabled.
void TimeSignatureDialog::validateBeams()
{
    // The wider type keeps `num * 8` from overflowing, since comboNumber() can return any int.
    const long long num = comboNumber(numerator);
    const long long den = comboNumber(denominator);
    long long sum = 0;
    for (const QSpinBox* box : beams)
        sum += box->value();
    bool valid = false;
    // Unreadable text counts as 0, so this also avoids dividing by zero.
    if (den < 1) {
        total->clear();
    } else {
        // Fractions are shown as well: 5/16 gives "2.5", while 4/4 gives "8".
        total->setText(QString::number(double(num) * 8.0 / double(den), 'g', 5));
        const bool whole = (num * 8) % den == 0;
        valid = num >= 1 && num <= 128 && (!whole || sum == num * 8 / den);
    }
    message->setText(valid ? QString() : QStringLiteral("Beam groups must add up to the total."));
    message->setVisible(!valid);
    if (QPushButton* ok = buttons->button(QDialogButtonBox::Ok))
        ok->setEnabled(valid);
}

}  // namespace tavlo
