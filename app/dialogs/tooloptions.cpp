// The bar range dialog of the automatic finger positioning.

#include "dialogs/tooloptions.h"

#include "dialogs/builders.h"
#include "theory/positioning.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <stdexcept>

namespace tavlo::dialogs {

ToolOptions::ToolOptions(const Json& song, int track, int bar, QWidget* parent, const QString& kind)
    : QDialog(parent)
    , input(song)
    , track(track)
    , resultRecord(song)
    , toolKind(kind)
{
    setObjectName(QStringLiteral("FingerPositioningDialog"));
    setWindowTitle(QStringLiteral("Automatic Finger Positioning"));
    auto* layout = new QVBoxLayout(this);

    const auto headers = song.find("measureHeaders");
    const int bars = headers != song.end() && headers->is_array() ? int(headers->size()) : 0;
    // The upper limit is held at 1 or more, so a song without a header array still gets a valid
    // range of 1 to 1. The bar argument is zero-based: bar 4 in a song of 3 headers becomes 5 and
    // is cut to 3.
    const int maximum = std::max(1, bars);
    const int value = std::clamp(bar + 1, 1, maximum);
    auto* group = new QGroupBox(QStringLiteral("Automatic Finger Positioning"), this);
    auto* row = new QHBoxLayout(group);
    firstBar = makeSpinBox("FirstBar", 1, maximum, value);
    lastBar = makeSpinBox("LastBar", 1, maximum, value);
    row->addWidget(new QLabel(QStringLiteral("Bars"), group));
    row->addWidget(firstBar);
    row->addWidget(new QLabel(QStringLiteral("to"), group));
    row->addWidget(lastBar);
    layout->addWidget(group);
    keepRangeOrdered(firstBar, lastBar);
    addButtonBox(this, layout);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void ToolOptions::accept()
{
    try {
        // Every acceptance starts again from the song as opened.
        Json fresh = input;
        Json& tracks = fresh.at("tracks");
        // The unchecked array access below would not throw for a bad index, so it is tested here.
        // The throw lands in the handler below, which shows the message and leaves the dialog
        // open.
        if (track < 0 || std::size_t(track) >= tracks.size())
            throw std::runtime_error("The track of this tool no longer exists.");
        Json& record = tracks[std::size_t(track)];
        const auto percussion = record.find("isPercussionTrack");
        // Only a boolean true marks percussion; such a track is accepted with its positions
        // untouched. The spin boxes count bars from 1 and the positioning from 0, so bars 3 to 5
        // are passed as 2 to 4.
        if (!(percussion != record.end() && percussion->is_boolean() && percussion->get<bool>()))
            tavlo::editing::automaticPosition(record, firstBar->value() - 1, lastBar->value() - 1);
        // Reached only when nothing threw, so a failed run keeps the earlier result.
        resultRecord = std::move(fresh);
    } catch (const std::exception& e) {
        QMessageBox::warning(this, windowTitle(), QString::fromUtf8(e.what()));
        return;
    }
    QDialog::accept();
}

}  // namespace tavlo::dialogs
