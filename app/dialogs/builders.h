#pragma once

#include <QString>

#include <array>

class QDialog;
class QDialogButtonBox;
class QMessageBox;
class QPushButton;
class QSpinBox;
class QVBoxLayout;

namespace tavlo::dialogs {

// A new spin box with this object name, range and value.
QSpinBox* makeSpinBox(const char* objectName, int min, int max, int value);

// Adds an OK/Cancel box to `layout` whose signals call the dialog's accept and reject.
QDialogButtonBox* addButtonBox(QDialog* dialog, QVBoxLayout* layout);

// Adds "Octave Shift Unplayable Notes" (the default), "Delete Unplayable
// Notes" and "Go Back" (the escape button); returns them in that order.
std::array<QPushButton*, 3> addUnplayableNotesButtons(QMessageBox* box);

}  // namespace tavlo::dialogs
