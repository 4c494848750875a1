#pragma once

// The grace note of a note: fret, dead, before or on the beat, duration,
// dynamic (a velocity) and transition. It has its own Clear and Preview
// buttons; while Preview is down every change is auditioned at once.

#include "dialogs/effectdialog.h"

#include <functional>

class QButtonGroup;
class QCheckBox;
class QRadioButton;
class QSpinBox;
class QToolButton;

class GraceNoteDialog : public EffectDialogBase {
public:
    GraceNoteDialog(const tavlo::Json& grace, QWidget* parent, int maxFret, int noteFret);

    tavlo::Json currentEffect() const override;

    void clearSlot();
    void previewToggleSlot(bool on);
    void changeSlot();

    QSpinBox* fretSpin = nullptr;
    QButtonGroup* durationGroup = nullptr;
    QButtonGroup* dynamicGroup = nullptr;
    QButtonGroup* transitionGroup = nullptr;
    QCheckBox* deadBox = nullptr;
    QRadioButton* onBeatButton = nullptr;
    QToolButton* previewButton = nullptr;
    // Set by the opener to its preview function; empty without one.
    std::function<void(const tavlo::Json&)> gracePreview;
};
