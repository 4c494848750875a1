#pragma once

// The key signature of a bar: tonic and mode, a staff preview and how far
// the new key reaches.

#include "model/json.h"

#include <QDialog>
#include <QPainterPath>
#include <QWidget>

class QButtonGroup;
class QComboBox;

namespace tavlo {

// The preview's clef and accidentals in staff units (the staff's top line at
// y = 0, one staff space 5.858 units), before the preview scales them.
struct KeyPreviewPaths {
    QPainterPath clef;
    QPainterPath accidentals;
};
KeyPreviewPaths keyPreviewPaths(const QString& musicFontFamily, int key, bool bassClef);

// A staff with the clef and the accidentals of a key (-7..7).
class KeySignaturePreview : public QWidget {
public:
    KeySignaturePreview(const QString& musicFontFamily, bool bassClef, QWidget* parent);

    void setKey(int key);
    int key() const { return shownKey; }
    bool bassClef() const { return bass; }
    const QString& fontFamily() const { return family; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString family;
    int shownKey = 0;
    bool bass = false;
};

class KeySignatureDialog : public QDialog {
public:
    KeySignatureDialog(const Json& header, QWidget* parent, const QString& musicFontFamily, bool bassClef);

    void accept() override;
    // Names the fifteen tonic items after the checked mode (minor for id 1).
    void updateTonicNames();

    const Json& result() const { return resultHeader; }
    QButtonGroup* applyTo() const { return applyToGroup; }

private:
    Json input;
    QComboBox* tonic = nullptr;
    QButtonGroup* mode = nullptr;
    QButtonGroup* applyToGroup = nullptr;
    KeySignaturePreview* preview = nullptr;
    Json resultHeader;
};

}  // namespace tavlo
