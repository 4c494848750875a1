// Score information and page setup of the open score.

#include "files/scoresession.h"

#include "dialogs/pagesetup.h"
#include "dialogs/scoreinformation.h"
#include "edit/template.h"
#include "files/scorefileshost.h"
#include "shell/calllog.h"
#include "view/scorepage.h"
#include "panes/scorepanes.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

namespace tavlo::files {

// Runs the dialog on the song record and previews page setup through a temporary song override on
// the score page. The score's own document is not touched during the preview; accepted changes go
// through commitSong.
void ScoreSession::scoreInformation(bool pageSetupTab)
{
    tavlo::recordCall(QStringLiteral("scoreInformation"),
                      {pageSetupTab ? QStringLiteral("true") : QStringLiteral("false")});
    if (!score_ || loading_ || saving_)
        return;
    ScorePage* const scorePage = window.page;
    if (pageSetupTab)
        host->stopPlayback();
    // Shares ownership, so the score outlives the dialog's nested event loop.
    const std::shared_ptr<tavlo::Score> held = score_;
    const int scroll = window.scroller->verticalScrollBar()->value();
    const tavlo::Json factory = tavlo::editing::newScoreDocument().at("song");
    ScoreInformationDialog dialog(held->document.at("song"), factory, *window.settingsFile, window.widget);
    if (pageSetupTab)
        dialog.showPageSetupTab();

    // Restarting the single-shot timer merges quick changes: edits at 0 and 50 ms give one
    // relayout, at about 130 ms.
    QTimer preview;
    preview.setSingleShot(true);
    connect(&preview, &QTimer::timeout, this, [scorePage] { scorePage->relayout(true, -1); });
    dialog.pageSetupEditor->pageSetupChanged = [scorePage, &dialog, &preview](const tavlo::Json& setup) {
        // The first change starts from the dialog's song copy; later ones replace only pageSetup
        // in the existing override.
        if (scorePage->songOverrideRecord().is_null())
            scorePage->setSongOverride(dialog.songCopy);
        {
            tavlo::Json song = scorePage->songOverrideRecord();
            song["pageSetup"] = setup;
            scorePage->setSongOverride(std::move(song));
        }
        preview.start(80);
    };
    const int answer = dialog.exec();
    // No preview may fire once the override is gone, so the timer stops before it is cleared.
    preview.stop();
    dialog.pageSetupEditor->pageSetupChanged = nullptr;
    // Must be read before the next line clears the override.
    const bool previewed = !scorePage->songOverrideRecord().is_null();
    scorePage->setSongOverride(tavlo::Json());

    if (answer == QDialog::Accepted && !dialog.result.is_null() && dialog.result != dialog.songCopy) {
        tavlo::Json document = held->document;
        tavlo::Json& song = document["song"];
        // Merged key by key, so song entries that the dialog does not return keep their values.
        for (auto it = dialog.result.begin(); it != dialog.result.end(); ++it)
            song[it.key()] = it.value();
        host->commitSong(pageSetupTab ? QStringLiteral("Page setup") : QStringLiteral("Score information"),
                         std::move(document));
        return;
    }
    // Reached on cancel or when nothing changed; the page is laid out again only if a preview had
    // altered it.
    if (previewed)
        scorePage->relayout(true, -1);
    // Set after the relayout, which may have changed the scroll range.
    if (answer != QDialog::Accepted)
        window.scroller->verticalScrollBar()->setValue(scroll);
}

}  // namespace tavlo::files
