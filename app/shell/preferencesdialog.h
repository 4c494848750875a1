#pragma once

#include <QDialog>

// The program's modal settings dialog. For now only what the program's close
// request asks of it: whether closing it now would lose anything.
class PreferencesDialog : public QDialog {
    Q_OBJECT

public:
    using QDialog::QDialog;

    // Whether closing the dialog now would lose anything.
    bool isDirty() const { return dirty; }

    bool dirty = false;
};
