#pragma once

#include "model/json.h"

#include <QDialog>

class QSpinBox;

namespace tavlo::dialogs {

// Chooses the bar range of the automatic finger positioning; accepting runs
// the positioning on a fresh copy of the song as opened.
class ToolOptions : public QDialog {
    Q_OBJECT

public:
    ToolOptions(const Json& song, int track, int bar, QWidget* parent);

    void accept() override;

    // The song after an accepted run (the song as opened before that).
    const Json& resultSong() const { return resultRecord; }

    QSpinBox* firstBar = nullptr;
    QSpinBox* lastBar = nullptr;

private:
    Json input;
    int track = 0;
    Json resultRecord;
};

}  // namespace tavlo::dialogs
