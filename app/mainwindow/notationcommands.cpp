// "Tools_CompleteBarsWithRests": the box that chooses the tracks, bars and
// voices to fill with rests up to their time signature's length.

#include "mainwindow/commandframe.h"
#include "dialogs/builders.h"
#include "dialogs/selector.h"
#include "edit/rests.h"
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

void MainWindow::completeBarsWithRests()
{
    if (!tavlo::commands::editAllowed(*this, true))
        return;
    const Json& song = session.score()->document.at("song");
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("CompleteBarsDialog"));
    dialog.setWindowTitle(QStringLiteral("Complete Bars with Rests"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* range = new tavlo::dialogs::Range(song, scorePage->currentTrack, scorePage->cursorBar, &dialog);
    layout->addWidget(range);
    QDialogButtonBox* buttons = tavlo::dialogs::addButtonBox(&dialog, layout);
    if (scorePage->selectionActive) {
        range->firstBar->setValue(std::min(scorePage->selectionAnchorBar, scorePage->selectionEndBar) + 1);
        range->lastBar->setValue(std::max(scorePage->selectionAnchorBar, scorePage->selectionEndBar) + 1);
    }
    tavlo::dialogs::enableOkWhenAnyChecked(*range, buttons->button(QDialogButtonBox::Ok));
    if (dialog.exec() != QDialog::Accepted)
        return;

    Json copy = session.score()->document;
    Json& tracks = copy.at("song").at("tracks");
    const Json& headers = copy.at("song").at("measureHeaders");
    const int scope = range->voices->currentIndex();
    for (int t = 0; t < range->tracks->count() && std::size_t(t) < tracks.size(); ++t) {
        if (range->tracks->item(t)->data(Qt::CheckStateRole).toInt() != 2)
            continue;
        for (int b = range->firstBar->value() - 1; b <= range->lastBar->value() - 1; ++b)
            for (int v = 0; v < 2; ++v)
                if (scope == 0 || scope == v + 1)
                    tavlo::editing::completeVoiceWithRests(tracks[std::size_t(t)].at("measures").at(std::size_t(b)),
                                                           headers.at(std::size_t(b)), v);
    }
    commitDocument(QStringLiteral("Complete bars with rests"), std::move(copy), cursorSelection(), -1);
}
