#pragma once

// The trill of a note: the fret trilled with and the speed of the
// alternation as a note value.

#include "dialogs/effectdialog.h"

class QComboBox;
class QSpinBox;

class TrillDialog : public EffectDialogBase {
public:
    // `trill`: null or a TrillEffect record; `noteFret` + 1 (at most
    // `maxFret`) is the fret offered without one.
    TrillDialog(const tavlo::Json& trill, QWidget* parent, int maxFret, int noteFret);

    tavlo::Json currentEffect() const override;
    // The base's acceptance, then the chosen speed is remembered.
    void accept() override;

    QSpinBox* fretSpin = nullptr;
    QComboBox* durationCombo = nullptr;

    // The speed of the last trill accepted by OK (GUI thread, not saved).
    static int lastSpeed;
};

namespace tavlo::dialogs {

// {"$type": "Duration", "value": value, "isDotted": false, "tuplet": 1:1}.
Json makeDuration(int value);

// Shows the combo (holding its items and current index) as a row of
// note-value buttons in a group box titled `title` at the end of the
// dialog's layout; the combo is reparented to the dialog and hidden.
void addDurationButtons(EffectDialogBase* dialog, QComboBox* combo, const QString& title);

// The icon of a note value (4 .. 128), a null icon for any other value.
QIcon noteValueIcon(int value);

}  // namespace tavlo::dialogs
