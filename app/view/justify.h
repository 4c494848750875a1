#pragma once

#include "view/barlayout.h"

#include <QList>

namespace tavlo {

// Gives the bars of one system their final horizontal geometry: the content
// of every bar (between contentStart and contentEnd) is scaled by `factor`,
// with progressive scaling (`progressive`, clamped to 0..1) handing more of a
// stretch to short gaps; then the bars are placed side by side from x 0.
void justifySystem(QList<BarLayout>& bars, double factor, double progressive);

}  // namespace tavlo
