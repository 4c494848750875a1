#pragma once

// The unsaved-changes prompt: Yes, No or Cancel (the default).

#include <QDialog>
#include <QString>

class SaveChangesDialog : public QDialog {
public:
    SaveChangesDialog(const QString& name, QWidget* parent);
};
