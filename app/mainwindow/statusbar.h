#pragma once

// Texts of the information bar under the score.

#include "model/json.h"
#include "model/score.h"
#include "playback/playedbar.h"
#include "score/timeline.h"

#include <QColor>
#include <QList>
#include <QString>

struct MarkerFlag;
class QLabel;
class QStatusBar;
class QWidget;

namespace tavlo {

// Ticks as beats of `unit` ticks: "2", "2 1/2", "1/4".
QString formatBeats(long unit, long ticks);

// Artist and title joined by " - ", then " (subtitle)"; only the subtitle
// when both are empty. Each part has its white space simplified.
QString statusTitleText(const QString& artist, const QString& title, const QString& subtitle);

// Whole seconds as "minutes:seconds", both at least two digits.
QString formatClock(double milliseconds);

// The marker row of a song: one flag per measure header with a "marker"
// object. Wrongly typed values read as absent; never throws.
QList<MarkerFlag> songMarkers(const Json& song, int barCount);

// The status bar's own look: no size grip, items without frames.
void prepareStatusBar(QStatusBar& bar);

// The information bar is a permanent item of `bar` that takes its whole
// width. While `bar` shows a temporary message, the information bar gives
// up room on its left (down to its minimum width) so that the message is
// read beside the labels instead of hiding them.
void keepMessageRoom(QStatusBar& bar, QWidget& informationBar);

// The permanent undo memory label "UndoCacheStatus" at the status bar's
// right end (text and visibility are the undo history's); owned by `bar`.
QLabel* addUndoMemoryLabel(QStatusBar& bar);

}  // namespace tavlo
