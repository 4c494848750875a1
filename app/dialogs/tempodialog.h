#pragma once

// The starting tempo of the song: beats per minute, the tempo's name and
// whether the printed score hides it.

#include "model/json.h"

#include <QDialog>
#include <QLabel>

class QCheckBox;
class QLineEdit;
class QSpinBox;

namespace tavlo {

namespace barDialogs {

// "♩ =" painted with the music font's quarter note.
class QuarterEqualsLabel : public QLabel {
public:
    QuarterEqualsLabel(const QString& text, const QString& musicFontFamily);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString family;
};

}  // namespace barDialogs

class TempoDialog : public QDialog {
public:
    // Reads "tempo" (120 when absent), "tempoName" and "hideTempo" of a Song record.
    TempoDialog(const Json& song, QWidget* parent, const QString& musicFontFamily);

    void accept() override;

    // {"tempo", "tempoName", "hideTempo"}; read after QDialog::Accepted.
    const Json& result() const { return resultValues; }
    // The "Mix Table" link closed the dialog: tempo changes go to the mix table.
    bool mixTableRequested() const { return mixTableRequest; }

private:
    Json values;
    QSpinBox* bpm = nullptr;
    QLineEdit* name = nullptr;
    QCheckBox* hidden = nullptr;
    Json resultValues;
    bool mixTableRequest = false;
};

}  // namespace tavlo
