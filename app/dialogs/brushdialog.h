#pragma once

// The stroke (brush) of a beat: its speed on six steps from short to long
// and whether it is a rasgueado. The direction comes from the command.

#include "dialogs/effectdialog.h"

class QCheckBox;
class QSlider;

class BrushDialog : public EffectDialogBase {
public:
    // `stroke`: null or a BeatStroke record; `direction`: 1 up, 2 down.
    BrushDialog(const tavlo::Json& stroke, int direction, QWidget* parent, bool rasgueado);

    // The record with the command's direction and "value" 128 >> step. The
    // rasgueado flag is not part of it: the opener reads `rasgueadoBox`.
    tavlo::Json currentEffect() const override;

    // The slider step (0..5) nearest to a stroke "value", the lower step
    // winning a tie; 2 for a value below 1.
    static int stepOf(int value);

    int direction = 2;
    QSlider* speedSlider = nullptr;
    QCheckBox* rasgueadoBox = nullptr;
};
