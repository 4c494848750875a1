#pragma once

#include <QStringList>

namespace tavlo {

// The 26 zoom steps of the zoom list, "50%" to "300%" in steps of 10.
const QStringList& zoomPercentages();

}  // namespace tavlo
