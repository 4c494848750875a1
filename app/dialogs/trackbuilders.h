#pragma once

#include <QRect>
#include <QSize>

class QDialog;
class QDialogButtonBox;
class QPushButton;
class QWidget;

namespace tavlo::dialogs {

// An OK/Cancel box at a fixed rectangle, buttons 97 x 25, OK the default;
// accepted and rejected reach the dialog's (virtual) accept and reject.
QDialogButtonBox* placeButtonBox(QDialog* dialog, const QRect& rect, Qt::Orientation orientation);

// A "Listen" button with the listen icon.
QPushButton* makeListenButton(QWidget* parent);

// Fixed size, 11-pixel "Tahoma", no context help button.
void applyFixedDialogStyle(QDialog* dialog, const QSize& size);

}  // namespace tavlo::dialogs
