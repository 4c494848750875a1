// The track panel's content for a score: the mixer rows of the track table
// and the track overview's rows and bar columns.

#include "panes/trackpanelfill.h"

#include "model/access.h"
#include "model/score.h"
#include "panes/mixerpanel.h"
#include "panes/mixerwidgets.h"
#include "view/overview.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QTableWidget>
#include <QToolButton>

namespace tavlo {

namespace {

// One height for both tables, so a track's overview row is exactly as tall as its mixer row.
constexpr int rowHeight = 24;
constexpr int barColumnWidth = 24;

// Clears only the editable flag, so the cell can still be selected and clicked, but a double click
// opens no text editor in it. The table that receives the item takes ownership.
QTableWidgetItem* cellItem(const QString& text, bool centred)
{
    auto* item = new QTableWidgetItem(text);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    if (centred)
        item->setTextAlignment(Qt::AlignCenter);
    return item;
}

}  // namespace

void fillTrackPanel(QTableWidget& table, TrackOverview& overview, const Score& score, MixerPanel& mixer,
                    const TrackPanelCallbacks& callbacks)
{
    // Raw records and typed tracks run parallel by index. The typed list sets the row count; a row
    // without a raw record is filled from the defaults given below.
    const Json& records = trackList(score.document);
    const int trackCount = int(score.tracks.size());

    // Mixer rows; the instrument cells start from the tracks' own programs.
    mixer.forgetInstruments();
    // Runs over the old row count, before it changes. Qt deletes a removed cell widget only later,
    // from the event loop, so each one is hidden first and cannot show over the new rows.
    for (int row = 0; row < table.rowCount(); ++row) {
        for (int column : {0, 2, 3, 8, 9}) {
            if (QWidget* widget = table.cellWidget(row, column)) {
                widget->hide();
                table.removeCellWidget(row, column);
            }
        }
    }
    table.setRowCount(trackCount);
    // Lives outside the loop so that `record` can refer to it without a copy when a track has no
    // raw record.
    const Json none;
    for (int row = 0; row < trackCount; ++row) {
        const Track& typed = score.tracks[size_t(row)];
        const Json& record = size_t(row) < records.size() ? records[size_t(row)] : none;
        const Json channel = record.is_object() ? record.value("channel", Json()) : Json();
        const QString name = QString::fromStdString(typed.name);

        table.setItem(row, 0, cellItem(QString::number(intField(record, "number", row + 1)), true));
        QTableWidgetItem* nameItem = cellItem(name, false);
        QFont bold = nameItem->font();
        bold.setBold(true);
        nameItem->setFont(bold);
        table.setItem(row, 1, nameItem);
        // The cells that get a widget also get an empty read-only item, because QTableWidget
        // treats a cell without an item as editable.
        table.setItem(row, 2, cellItem(QString(), true));
        table.setItem(row, 3, cellItem(QString(), true));
        table.setItem(row, 4, cellItem(QString::number(intField(record, "port", 1)), true));
        // Channels are stored from 0 and shown from 1: a stored 9 reads "10". The effect channel
        // falls back to the main one, so without its own entry both cells show the same number.
        table.setItem(row, 5, cellItem(QString::number(typed.channel + 1), true));
        table.setItem(row, 6,
                            cellItem(QString::number(intField(channel, "effectChannel", typed.channel) + 1), true));
        const QString instrument = mixer.instrumentLabel(typed, row, -1);
        QTableWidgetItem* instrumentItem = cellItem(instrument, false);
        instrumentItem->setToolTip(instrument);
        // Keeps the instrument number with the cell, so it can be read back without parsing the
        // label.
        instrumentItem->setData(Qt::UserRole + 30, typed.instrument);
        table.setItem(row, 7, instrumentItem);
        table.setItem(row, 8, cellItem(QString(), true));
        table.setItem(row, 9, cellItem(QString(), true));

        const std::pair<const char*, int> toggles[] = {{"isSolo", 2}, {"isMute", 3}};
        for (const auto& [key, column] : toggles) {
            const bool solo = column == 2;
            // A cell widget is stretched over its whole cell; the container with its centred
            // layout lets the button keep its 18 by 18 pixels.
            auto* container = new QWidget;
            auto* layout = new QHBoxLayout(container);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(0);
            layout->setAlignment(Qt::AlignCenter);
            auto* toggle = new MixerToggle(solo, container);
            toggle->setFixedSize(18, 18);
            toggle->setCheckable(true);
            QFont font = toggle->font();
            font.setWeight(QFont::Weight(700));
            toggle->setFont(font);
            toggle->setObjectName((solo ? QStringLiteral("TrackSolo_") : QStringLiteral("TrackMute_"))
                                  + QString::number(row));
            toggle->setText(solo ? QStringLiteral("S") : QStringLiteral("M"));
            toggle->setToolTip((solo ? QStringLiteral("Solo ") : QStringLiteral("Mute ")) + name);
            const auto flag = record.is_object() ? record.find(key) : record.end();
            // Only a stored boolean true checks the button; a missing key or another type leaves
            // it off. setChecked does not emit clicked, so filling the table never calls
            // switchTrack.
            toggle->setChecked(record.is_object() && flag != record.end() && flag->is_boolean() && flag->get<bool>());
            // The lambda holds its own copy of switchTrack, so `callbacks` may go after the fill.
            // `key` points to a string literal and stays valid. With the table as context, the
            // connection ends when the table does.
            QObject::connect(toggle, &QToolButton::clicked, &table,
                             [switchTrack = callbacks.switchTrack, row, key = key](bool checked) {
                                 switchTrack(row, key, checked);
                             });
            layout->addWidget(toggle);
            table.setCellWidget(row, column, container);
        }
        table.setCellWidget(row, 8, mixer.buildStrip(row, "volume", intField(channel, "volume", 104)));
        table.setCellWidget(row, 9, mixer.buildStrip(row, "balance", intField(channel, "balance", 64)));
    }

    // Overview: one 24-pixel column per bar, headed by its number, with the
    // marker title as tool tip.
    overview.clear();
    overview.setRowCount(trackCount);
    overview.setColumnCount(score.barCount);
    overview.horizontalHeader()->setDefaultSectionSize(barColumnWidth);
    // The document must hold song.measureHeaders, since at() throws on a missing key. A list
    // shorter than barCount only leaves the later bars without a tool tip.
    const Json& headers = score.document.at("song").at("measureHeaders");
    for (int bar = 0; bar < score.barCount; ++bar) {
        auto* item = new QTableWidgetItem(QString::number(bar + 1));
        if (size_t(bar) < headers.size()) {
            const Json& header = headers[size_t(bar)];
            const auto marker = header.find("marker");
            if (marker != header.end() && marker->is_object())
                item->setToolTip(stringField(*marker, "title", QString()));
        }
        overview.setHorizontalHeaderItem(bar, item);
    }
    overview.setScore(&score, callbacks.trackColour);

    for (int row = 0; row < trackCount; ++row) {
        table.setRowHeight(row, rowHeight);
        overview.setRowHeight(row, rowHeight);
    }
}

}  // namespace tavlo
