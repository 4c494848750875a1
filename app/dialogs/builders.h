#pragma once

#include <QString>

#include <array>

class QButtonGroup;
class QDialog;
class QDialogButtonBox;
class QLabel;
class QMessageBox;
class QPushButton;
class QSpinBox;
class QVBoxLayout;

namespace tavlo::dialogs {

// A new spin box with this object name, range and value.
QSpinBox* makeSpinBox(const char* objectName, int min, int max, int value);

// A word-wrapped plain-text label with this text.
QLabel* makeWrappedLabel(const QString& text);

// Adds an OK/Cancel box to `layout` whose signals call the dialog's accept and reject.
QDialogButtonBox* addButtonBox(QDialog* dialog, QVBoxLayout* layout);

// Adds "Octave Shift Unplayable Notes" (the default), "Delete Unplayable
// Notes" and "Go Back" (the escape button); returns them in that order.
std::array<QPushButton*, 3> addUnplayableNotesButtons(QMessageBox* box);

}  // namespace tavlo::dialogs

namespace tavlo::barDialogs {

// The Apply To ids: how far a bar dialog's change reaches.
enum ApplyToScope { OneBar = 0, UntilNextChange = 1, UntilTheEnd = 2 };

// addButtonBox, with the box named "DialogButtons".
QDialogButtonBox* addDialogButtons(QDialog* dialog, QVBoxLayout* layout);

// The "Apply To" group ("One Bar", "Until Next Change" checked, "Until The
// End"), radios named `prefix` + id; the group is owned by the dialog.
QButtonGroup* addApplyToGroup(QVBoxLayout* layout, QDialog* dialog, const QString& prefix);

}  // namespace tavlo::barDialogs
