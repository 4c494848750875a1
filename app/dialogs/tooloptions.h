#pragma once

#include "model/json.h"

#include <QDialog>
#include <QString>

class QSpinBox;

namespace tavlo::dialogs {

// Chooses the bar range of the automatic finger positioning; accepting runs
// the positioning on a fresh copy of the song as opened.
class ToolOptions : public QDialog {
    Q_OBJECT

public:
    // `kind` ("fingers", "bars") is kept for the caller; the dialog is the same for both.
    ToolOptions(const Json& song, int track, int bar, QWidget* parent, const QString& kind = QString());

    void accept() override;

    // The song after an accepted run (the song as opened before that).
    const Json& resultSong() const { return resultRecord; }
    const QString& kind() const { return toolKind; }

    QSpinBox* firstBar = nullptr;
    QSpinBox* lastBar = nullptr;

private:
    Json input;
    int track = 0;
    Json resultRecord;
    QString toolKind;
};

}  // namespace tavlo::dialogs
