#pragma once

// The time-signature dialog: numerator and denominator, four beam groups and
// the range the change covers ("One Bar", "Until Next Change", "Until The End").

#include "model/json.h"

#include <QDialog>

class QButtonGroup;
class QComboBox;
class QSpinBox;

namespace tavlo {

class TimeSignatureDialog : public QDialog {
    Q_OBJECT

public:
    // Shows the values of a MeasureHeader record.
    explicit TimeSignatureDialog(const Json& header, QWidget* parent = nullptr);

    QComboBox* numerator = nullptr;   // "Numerator", editable
    QComboBox* denominator = nullptr; // "Denominator"
    QSpinBox* beams[4] = {};          // "Beam1" .. "Beam4"
    QButtonGroup* range = nullptr;    // ids 0 one bar, 1 until next change, 2 until the end
};

}  // namespace tavlo
