#pragma once

// The bend of a note or the tremolo bar of a beat: a BendEffect record
// edited through preset buttons, a list of amounts and a clickable curve.
// Units: point "position" 0..12, point "value" in quarter tones, the
// record's own "value" in hundredths of a whole tone (100 = one step).

#include "dialogs/effectdialog.h"

class BendCurvePreview;
class QButtonGroup;
class QComboBox;
class QDoubleSpinBox;
class QListWidget;
class QTableWidget;

class BendEffectDialog : public EffectDialogBase {
public:
    BendEffectDialog(const tavlo::Json& effect, bool tremoloBar, QWidget* parent);

    tavlo::Json currentEffect() const override;

    // The curve editor's click: adds, moves or removes the point at the
    // position, or toggles its vibrato with the right button.
    void clickPoint(int position, int value, bool rightButton);

    // The table's points (stored members kept), sorted by position.
    tavlo::Json pointsFromTable() const;

    bool isTremoloBar = false;
    QComboBox* presetCombo = nullptr;
    QDoubleSpinBox* amountSpin = nullptr;
    QTableWidget* pointTable = nullptr;
    BendCurvePreview* curveEditor = nullptr;
    bool building = false;

private:
    void refreshPreview();
    void addPointRow(const tavlo::Json& point);
    void removeAllRows();
    void applyPreset();
    void relabelAmounts();
    int amountRow(double amount) const;

    QListWidget* amountList = nullptr;
    QButtonGroup* presetGroup = nullptr;
};
