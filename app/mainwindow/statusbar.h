#pragma once

// The status bar's widgets; the information bar's texts come from view/statustext.h.

#include "playback/playedbar.h"

class QLabel;
class QStatusBar;
class QWidget;

namespace tavlo {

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
