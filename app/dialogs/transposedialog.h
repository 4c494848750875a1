#pragma once

#include "model/json.h"
#include "dialogs/scopecontrols.h"

#include <QDialog>

#include <cstdint>
#include <functional>

class QSpinBox;

namespace tavlo::dialogs {

// Moves the notes of a bar range, the selection or whole tracks by a number
// of semitones and re-frets them within each track's tuning.
class Transpose : public QDialog {
    Q_OBJECT

public:
    Transpose(const Json& song, int track, int bar, QWidget* parent, QString settingsPath);

    void accept() override;
    void done(int r) override;

    // The song record after an accepted run.
    const Json& transposed() const { return resultSong; }
    int storedScope() const { return stored; }

    // Filled by the caller from the score view's selection.
    int selectionFirstBar = -1;
    int selectionLastBar = 0;
    int selectionVoice = 0;
    std::int64_t selectionStartTick = 0;
    std::int64_t selectionEndTick = 0;
    bool selectionWholeBars = false;

    ScopeControls scope;
    QSpinBox* semitones = nullptr;

    // The re-fret step (reference track, track to re-fret, delete, octave
    // shift); tavlo::editing::preserveTuningPitches unless replaced.
    std::function<bool(const Json&, Json&, bool, bool)> refret;

public slots:
    void onFirstBarChanged(int value);
    void onLastBarChanged(int value);

private:
    // Both passes; false when the dialog must stay open.
    bool compute();

    Json song;
    int track;
    QString settingsPath;
    int stored = ScopeControls::WholeTrack;
    Json resultSong;
};

}  // namespace tavlo::dialogs
