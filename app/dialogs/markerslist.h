#pragma once

// The markers list's table: one row per marker, bar and name.

#include "view/markerheader.h"

#include <QList>

class QTableWidget;

namespace tavlo::dialogs {

// Fills the two columns "Bar" (1-based, the 0-based bar as Qt::UserRole data)
// and "Name" (with a swatch of the marker colour) and keeps the current row
// within the entries.
void fillMarkersTable(QTableWidget* table, const QList<MarkerFlag>& entries);

}  // namespace tavlo::dialogs
