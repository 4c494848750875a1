#pragma once

// The text attached to a beat and the triplet feel of a bar.

#include "dialogs/effectdialog.h"

class QButtonGroup;
class QComboBox;
class QLineEdit;

class TextEffectDialog : public EffectDialogBase {
public:
    // `text`: the beat's "text" (a string, or null when it has none).
    TextEffectDialog(const tavlo::Json& text, QWidget* parent);

    // The line as typed (blanks kept) as a string; null when it is empty.
    tavlo::Json currentEffect() const override;

    QLineEdit* textEdit = nullptr;
};

class TripletFeelDialog : public EffectDialogBase {
public:
    // `header`: a copy of the bar's whole MeasureHeader record.
    TripletFeelDialog(const tavlo::Json& header, QWidget* parent);

    // The header with "tripletFeel" set to the chosen value (an existing
    // enumeration object keeps its other members).
    tavlo::Json currentEffect() const override;

    QComboBox* feelCombo = nullptr;
    // The Apply To choice, read by the opener after acceptance.
    QButtonGroup* applyToGroup = nullptr;
};
