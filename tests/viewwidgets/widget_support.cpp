/*
 * Builds in-memory scores and reads back what widgets draw or show as tool tips. A score from
 * scoreWith holds its tracks twice, as typed objects and as JSON records in the same order, so one
 * index serves for both.
 */
#include "widget_support.h"

#include "model/defaults.h"
#include "shell/musicfont.h"
#include "model/access.h"

#include <QCoreApplication>
#include <QHelpEvent>
#include <QPainter>
#include <QTextDocument>
#include <QToolTip>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>

namespace tavlo::widgettest {

QString musicFamily()
{
    return test::musicFamilyIn(QStringLiteral(TAVLO_TEST_PROGRAM_DIR));
}

std::shared_ptr<Score> scoreWith(std::initializer_list<Track> tracks)
{
    auto score = std::make_shared<Score>();
    score->tracks = tracks;
    // Only the first track sets the count: tracks of 4 and 6 bars, in that order, give 4.
    score->barCount = score->tracks.empty() ? 0 : static_cast<int>(score->tracks.front().bars.size());
    Json song = gp::defaultObject("Song");
    for (std::size_t i = 0; i < score->tracks.size(); ++i) {
        Json record = gp::defaultObject("Track");
        record["name"] = score->tracks[i].name;
        record.erase("color");  // tests that need a colour add one
        song["tracks"].push_back(std::move(record));
    }
    score->document = Json::object();
    score->document["song"] = std::move(song);
    return score;
}

Json& trackRecord(Score& score, int track)
{
    return tavlo::trackRecord(score.document, static_cast<std::size_t>(track));
}

QImage render(QWidget& widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so without the fill, areas the widget leaves
    // unpainted would vary between runs.
    image.fill(Qt::transparent);
    widget.render(&image);
    return image;
}

QString toolTipAt(QWidget& target, const QPoint& pos)
{
    // A tip that stays up means the event showed none (hiding takes a timer).
    static const QString sentinel = QStringLiteral("no tool tip");
    QToolTip::showText(target.mapToGlobal(pos), sentinel, &target);
    QHelpEvent event(QEvent::ToolTip, pos, target.mapToGlobal(pos));
    QCoreApplication::sendEvent(&target, &event);
    // sendEvent returns after the handler has run, so the tip can be read at once. A hidden tip
    // and an untouched sentinel both give an empty string.
    const QString text = QToolTip::isVisible() ? QToolTip::text() : QString();
    return text == sentinel ? QString() : text;
}

QString richToPlain(const QString& html)
{
    QTextDocument document;
    document.setHtml(html);
    return document.toPlainText();
}

}  // namespace tavlo::widgettest
