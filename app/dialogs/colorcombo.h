#pragma once

// The colour choice of tracks and markers: eight named colours and a last
// "Custom" entry that opens the colour dialog. The choice is the current
// item's Qt::UserRole data (a QColor).

#include <QColor>
#include <QString>

class QComboBox;
class QWidget;

namespace tavlo::dialogs {

// A combo, child of `parent`, preset to `colour` ("Custom" when no preset matches).
QComboBox* makeColorCombo(QWidget* parent, QColor colour, const QString& objectName);

// The index a cancelled colour dialog returns to ("LastColorIndex").
void rememberColorIndex(QComboBox* combo, int index);

// An activation of `index`; "Custom" asks for a colour with `parent` as parent.
void chooseCustomColor(QComboBox* combo, QWidget* parent, int index);

}  // namespace tavlo::dialogs
