/*
 * Builds the zoom list once, on the first call, and returns the same list afterwards.
 */
#include "score/zoomsteps.h"

namespace tavlo {

const QStringList& zoomPercentages()
{
    static const QStringList steps = [] {
        QStringList list;
        for (int percent = 50; percent <= 300; percent += 10)
            list << QStringLiteral("%1%").arg(percent);
        return list;
    }();
    return steps;
}

}  // namespace tavlo
