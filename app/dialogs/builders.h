#pragma once

#include <QString>

#include <array>
#include <functional>

class QButtonGroup;
class QDialog;
class QDialogButtonBox;
class QLabel;
class QMessageBox;
class QPushButton;
class QSpinBox;
class QVBoxLayout;

namespace tavlo::dialogs {

// A parentless spin box: object name (empty for null), then range, then
// value, so that a value outside the range is clamped by the spin box.
QSpinBox* makeSpinBox(const char* objectName, int min, int max, int value);

// Runs `settled` with the box's value whenever the value is settled: stepped
// (arrow keys, the wheel, the arrow buttons), set by code, or typed and then
// confirmed (Enter, leaving the box). A value still being typed is not
// settled: typing "10" passes through 1, which must not count.
void onValueSettled(QSpinBox* box, std::function<void(int)> settled);

// Keeps first <= last for a from/to pair of spin boxes once a value is
// settled (see onValueSettled): a "first" above "last" raises "last" to it, a
// "last" below "first" lowers "first" to it. With 9 in "first", typing "10"
// into "last" gives 9 to 10.
void keepRangeOrdered(QSpinBox* first, QSpinBox* last);

// A parentless word-wrapped plain-text label with this text.
QLabel* makeWrappedLabel(const QString& text);

// Appends an OK/Cancel box to `layout`; OK and Cancel call the dialog's
// accept() and reject() as virtual calls, so that an overriding accept (one
// that builds a result, or refuses and keeps the dialog open) runs.
QDialogButtonBox* addButtonBox(QDialog* dialog, QVBoxLayout* layout);

// Adds "Octave Shift Unplayable Notes" (the default), "Delete Unplayable
// Notes" and "Go Back" (the escape button), each with its own flat icon,
// which the dialog icons leave alone; returns them in that order.
std::array<QPushButton*, 3> addUnplayableNotesButtons(QMessageBox* box);

}  // namespace tavlo::dialogs

namespace tavlo::barDialogs {

// The ids of the Apply To radio buttons: how far the change of one bar's
// value reaches (tavlo::editing::applyRangeEnd turns the id into bars).
enum ApplyToScope : int { OneBar = 0, UntilNextChange = 1, UntilTheEnd = 2 };

// addButtonBox with the box named "DialogButtons".
QDialogButtonBox* addDialogButtons(QDialog* dialog, QVBoxLayout* layout);

// Appends the "Apply To" group box ("One Bar", "Until Next Change", "Until
// The End", named prefix + id) to `layout` and returns its exclusive button
// group, a child of the dialog, with id 1 checked. The opener reads
// checkedId() after the dialog was accepted.
QButtonGroup* addApplyToGroup(QVBoxLayout* layout, QDialog* dialog, const QString& prefix);

}  // namespace tavlo::barDialogs
