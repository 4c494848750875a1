#pragma once

// Builders of small typed scores and helpers of the score view widget tests.

#include "model/score.h"
#include "score_builders.h"

#include <QColor>
#include <QImage>
#include <QString>

#include <initializer_list>
#include <memory>
#include <utility>

class QWidget;
class ScorePage;

namespace tavlo::widgettest {

// Family of the music font built into the build tree (registered once).
QString musicFamily();

using test::addBar;
using test::addBeat;
using test::guitar;
// A score with a document whose "song" holds one default track record per track.
std::shared_ptr<Score> scoreWith(std::initializer_list<Track> tracks);
Json& trackRecord(Score& score, int track);

// The widget painted through its paint event into an image of its size.
QImage render(QWidget& widget);

// The text of the tool tip shown for a tool-tip event at `pos` of `target`.
QString toolTipAt(QWidget& target, const QPoint& pos);
// Rich text read back as plain text, as Qt shows it.
QString richToPlain(const QString& html);

}  // namespace tavlo::widgettest
