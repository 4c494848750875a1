#pragma once

// The time signature of a bar: numerator and denominator, up to four beam
// groups of eighth notes that must add up to the bar's length, and how far
// the change reaches ("One Bar", "Until Next Change", "Until The End").
// The opener reads the widgets after QDialog::Accepted.

#include "model/json.h"

#include <QDialog>

class QButtonGroup;
class QComboBox;
class QDialogButtonBox;
class QLabel;
class QSpinBox;

namespace tavlo {

class TimeSignatureDialog : public QDialog {
public:
    // Shows the values of a MeasureHeader record; missing members keep the defaults.
    explicit TimeSignatureDialog(const Json& header, QWidget* parent = nullptr);

    // The default grouping for the current numerator and denominator.
    void resetBeamGroups();
    // Total, message and OK button for the current values.
    void validateBeams();

    QComboBox* numerator = nullptr;   // "Numerator", editable, 1..128
    QComboBox* denominator = nullptr; // "Denominator"
    QButtonGroup* range = nullptr;    // the Apply To ids
    QSpinBox* beams[4] = {};          // "BeamGroup1" .. "BeamGroup4"
    QLabel* total = nullptr;          // "TotalEighthNotes"
    QLabel* message = nullptr;
    QDialogButtonBox* buttons = nullptr;

private:
    bool updating = false;
};

}  // namespace tavlo
