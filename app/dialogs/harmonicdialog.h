#pragma once

// The harmonic of a note: artificial (pitch class and octave), tapped
// (right-hand fret), pinch or semi. Natural harmonics are not offered.

#include "dialogs/effectdialog.h"

class QComboBox;
class QSpinBox;

class HarmonicDialog : public EffectDialogBase {
public:
    // `harmonic`: null or a harmonic record of type 2 or more; `pitch`: the
    // MIDI pitch of the fretted note (the default pitch class);
    // `noteFret`: the left-hand fret shown.
    HarmonicDialog(const tavlo::Json& harmonic, QWidget* parent, int maxFret, int tapFretDefault, int pitch,
                   int noteFret);

    // The record of the chosen type; while an imported type outside the
    // known ones is current, the input unchanged.
    tavlo::Json currentEffect() const override;

    QComboBox* typeCombo = nullptr;
    QComboBox* pitchCombo = nullptr;
    QComboBox* octaveCombo = nullptr;
    QSpinBox* tapFretSpin = nullptr;
};
