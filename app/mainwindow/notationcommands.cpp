// "Tools_CompleteBarsWithRests": the box that chooses the tracks, bars and
// voices to fill with rests up to their time signature's length.

#include "edit/commandframe.h"
#include "dialogs/builders.h"
#include "dialogs/selector.h"
#include "mainwindow/mainwindow.h"
#include "model/access.h"
#include "view/scorepage.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

using tavlo::Json;

// Collects tracks, bars and voices in a modal box and passes them to note entry once it is
// accepted; cancelling changes nothing. The box counts bars from 1, the score from 0.
void MainWindow::completeBarsWithRests()
{
    if (!session.score() || entryBlocked())
        return;
    const Json& song = session.score()->document.at("song");
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("CompleteBarsDialog"));
    dialog.setWindowTitle(QStringLiteral("Complete Bars with Rests"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* range = new tavlo::dialogs::Range(song, scorePage->editCursor().track, scorePage->editCursor().bar, &dialog);
    layout->addWidget(range);
    QDialogButtonBox* buttons = tavlo::dialogs::addButtonBox(&dialog, layout);
    if (scorePage->selection().active) {
        // A selection may run backwards, so min and max put its ends in order. An anchor at bar 6
        // with the end at bar 2 shows 3 to 7.
        range->firstBar->setValue(std::min(scorePage->selection().anchorBar, scorePage->selection().endBar) + 1);
        range->lastBar->setValue(std::max(scorePage->selection().anchorBar, scorePage->selection().endBar) + 1);
    }
    tavlo::dialogs::enableOkWhenAnyChecked(*range, buttons->button(QDialogButtonBox::Ok));
    if (dialog.exec() != QDialog::Accepted)
        return;

    std::vector<int> tracks;
    // The row number in the list serves as the track index. The value 2 is Qt::Checked, so a
    // partially checked row, 1, would not count.
    for (int t = 0; t < range->tracks->count(); ++t)
        if (range->tracks->item(t)->data(Qt::CheckStateRole).toInt() == 2)
            tracks.push_back(t);
    // Subtracting 1 returns to bars counted from 0: 3 to 7 in the box becomes 2 to 6.
    noteEntry.completeBarsWithRests(tracks, range->firstBar->value() - 1, range->lastBar->value() - 1,
                                    range->voices->currentIndex());
}
