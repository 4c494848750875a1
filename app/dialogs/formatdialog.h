#pragma once

#include "model/json.h"

#include <QDialog>
#include <QString>

class QComboBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QSpinBox;

namespace tavlo::dialogs {

// The options of an import or export format that has no reader or writer of
// its own: path, track and the format's options. With `available` false the
// confirm button never enables.
class FormatDialog : public QDialog {
    Q_OBJECT

public:
    FormatDialog(const QString& id, QString title, const Json& song, int track, bool available, QWidget* parent);
    ~FormatDialog() override;

    void browse();
    void onPathChanged();
    void onFirstPageChanged(int value);
    void onLastPageChanged(int value);

    QLineEdit* path = nullptr;
    QComboBox* trackBox = nullptr;
    QSpinBox* firstPage = nullptr;
    QSpinBox* lastPage = nullptr;
    QComboBox* resolution = nullptr;
    QLabel* status = nullptr;
    QDialogButtonBox* buttons = nullptr;

private:
    bool available = false;
    bool import = false;
    QString format;
    QString extension;
};

// The default file extension of a format key ("MusicXML" -> "musicxml").
QString formatExtension(const QString& format);

}  // namespace tavlo::dialogs
