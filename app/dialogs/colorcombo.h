#pragma once

#include <QColor>
#include <QString>

class QComboBox;
class QWidget;

namespace tavlo::dialogs {

// The colour choice of tracks and markers: eight named colours and a last
// "Custom" entry that opens the colour dialog. The choice is the current
// item's Qt::UserRole QColor; "LastColorIndex" is where a cancelled colour
// dialog returns to.
QComboBox* makeColorCombo(QWidget* parent, QColor colour, const QString& objectName);

// currentIndexChanged: a preset becomes the index to return to.
void rememberColorIndex(QComboBox* combo, int index);
// activated: forwards to chooseCustomColor with the combo's parent.
void onColorComboActivated(QComboBox* combo, QWidget* parent, int index);
// On "Custom" asks for a colour; a cancelled dialog returns to the last index.
void chooseCustomColor(QComboBox* combo, QWidget* parent, int index);

}  // namespace tavlo::dialogs
