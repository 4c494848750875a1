#pragma once

// Dialogs open big enough for what they hold: when a dialog is shown, it
// grows to at least its size hint (or, for a dialog that places its widgets
// itself, to the rectangle of its widgets), within the screen. A dialog given
// a fixed size keeps a fixed size, the grown one. Message boxes and file
// dialogs size themselves.

#include <QObject>

class QDialog;

namespace tavlo {

// Grows `dialog` as described above; returns whether it changed size.
bool growToContents(QDialog* dialog);

// Installed on the application: grows every dialog as it is shown.
class DialogSizeGuard : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace tavlo
