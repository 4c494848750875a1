#pragma once

#include "model/json.h"

#include <QDialog>
#include <QString>

class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QSpinBox;
class QTimer;

namespace tavlo::dialogs {

// "Export ASCII Tab": a live preview of one track's plain-text tablature and
// its export to a UTF-8 ".txt" file. `song` must outlive the modal run.
class AsciiExport : public QDialog {
    Q_OBJECT

public:
    AsciiExport(const Json& song, int track, QWidget* parent, const QString& suggestedPath);
    ~AsciiExport() override;

    // The "Export" button: asks for the file and writes the preview text
    // atomically; the dialog closes only when the file was written.
    void save();
    // Shows the text of the current choices (a render error goes to the
    // message label).
    void refresh();

    QPlainTextEdit* preview = nullptr;

private:
    const Json& song;
    QString suggestedPath;
    QComboBox* trackBox = nullptr;
    QSpinBox* columns = nullptr;
    QCheckBox* rhythm = nullptr;
    QLabel* message = nullptr;
    QTimer* previewTimer = nullptr;
};

}  // namespace tavlo::dialogs
