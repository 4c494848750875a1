#pragma once

// The mix table change of one beat: instrument, volume, pan and tempo rows,
// each with an enable box (a checked row writes its MixTableItem, an
// unchecked one removes it), plus the tempo name and "Hide Tempo". The
// other members of the change pass through untouched.

#include "model/json.h"

#include <QDialog>
#include <QStringList>

#include <array>

class QCheckBox;
class QComboBox;
class QSpinBox;

namespace tavlo::dialogs {

class MixTable : public QDialog {
public:
    // `change`: null or a MixTableChange record; `programNames`: the
    // port's program names; `mixState`: what tavlo::mixValuesAt gives at the
    // cursor (the start of rows without an item).
    MixTable(const Json& change, const QStringList& programNames, QWidget* parent, const Json& mixState,
             bool percussion);

    void accept() override;
    // Unchecks every row and empties the tempo name and "Hide Tempo"; OK
    // then removes the change unless a row is enabled again.
    void clear();

    // The parameter keys, by index; rows exist for 0, 1, 2 and 7.
    static const std::array<const char*, 8> keys;

    bool cleared = false;
    Json input;
    std::array<QCheckBox*, 8> enableBoxes{};
    std::array<QCheckBox*, 8> allTracksBoxes{};
    std::array<QSpinBox*, 8> valueSpins{};
    std::array<QComboBox*, 8> durationCombos{};
    // What was read, before any clamping by a widget.
    std::array<int, 8> shownValues{};
    std::array<int, 8> shownDurations{};
    std::array<bool, 8> shownAllTracks{};
    QComboBox* instrumentCombo = nullptr;
    QComboBox* tempoNameCombo = nullptr;
    QCheckBox* hideTempoBox = nullptr;
    Json result;

private:
    // The widgets' states right after construction: a stored member is
    // rewritten only when its widget moved away from them, so that values
    // the widgets clamp or cannot show survive an untouched OK.
    std::array<int, 8> builtSpinValues{};
    std::array<int, 8> builtDurationIndexes{};
    std::array<bool, 8> builtAllTracks{};
    int builtProgramIndex = -1;
};

}  // namespace tavlo::dialogs
