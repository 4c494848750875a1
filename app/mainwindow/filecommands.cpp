// Score information and page setup of the open score.

#include "dialogs/pagesetup.h"
#include "dialogs/scoreinformation.h"
#include "edit/template.h"
#include "shell/calllog.h"
#include "mainwindow/mainwindow.h"
#include "view/scorepage.h"
#include "mainwindow/scorepanes.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

// Runs one dialog for both commands and commits its result as a single document change. While it
// is open, page setup edits reach the score page through a temporary song override, which is
// dropped before anything is committed or laid out again.
void MainWindow::scoreInformation(bool pageSetupTab)
{
    tavlo::recordCall(QStringLiteral("scoreInformation"),
                      {pageSetupTab ? QStringLiteral("true") : QStringLiteral("false")});
    if (!session.score || session.loading || session.saving)
        return;
    if (pageSetupTab)
        stopPlayback();
    // Shared ownership keeps this score alive while the dialog's event loop runs.
    const std::shared_ptr<tavlo::Score> held = session.score;
    const int scroll = scoreArea->verticalScrollBar()->value();
    const tavlo::Json factory = tavlo::editing::newScoreDocument().at("song");
    ScoreInformationDialog dialog(held->document.at("song"), factory, settingsFile, this);
    if (pageSetupTab)
        dialog.showPageSetupTab();

    QTimer preview;
    preview.setSingleShot(true);
    connect(&preview, &QTimer::timeout, this, [this] { scorePage->relayout(true, -1); });
    dialog.pageSetupEditor->pageSetupChanged = [this, &dialog, &preview](const tavlo::Json& setup) {
        // The first change installs the whole song, later ones replace only its page setup.
        if (scorePage->songOverride.is_null())
            scorePage->setSongOverride(dialog.songCopy);
        scorePage->songOverride["pageSetup"] = setup;
        // Each start restarts the single-shot timer, so changes less than 80 ms apart cause one
        // relayout.
        preview.start(80);
    };
    const int answer = dialog.exec();
    preview.stop();
    dialog.pageSetupEditor->pageSetupChanged = nullptr;
    // Read before the reset below, which would erase the answer.
    const bool previewed = !scorePage->songOverride.is_null();
    scorePage->setSongOverride(tavlo::Json());

    if (answer == QDialog::Accepted && !dialog.result.is_null() && dialog.result != dialog.songCopy) {
        tavlo::Json document = held->document;
        tavlo::Json& song = document["song"];
        // Merged key by key, so song fields absent from the result keep their values.
        for (auto it = dialog.result.begin(); it != dialog.result.end(); ++it)
            song[it.key()] = it.value();
        commitDocument(pageSetupTab ? QStringLiteral("Page setup") : QStringLiteral("Score information"),
                       std::move(document), cursorSelection(), -1);
        return;
    }
    // Without a commit, the pages may still show the previewed setup, so they are laid out again
    // from the score.
    if (previewed)
        scorePage->relayout(true, -1);
    if (answer != QDialog::Accepted)
        scoreArea->verticalScrollBar()->setValue(scroll);
}
