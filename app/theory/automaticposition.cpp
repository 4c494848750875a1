/*
 * Logs each call with its bar range as text and leaves the track record untouched.
 */
#include "theory/automaticposition.h"

#include "mainwindow/calllog.h"

namespace tavlo::editing {

void automaticPosition(Json&, int firstBar, int lastBar)
{
    recordCall(QStringLiteral("automaticPosition"), {QString::number(firstBar), QString::number(lastBar)});
}

}  // namespace tavlo::editing
