// Committing an edited document. Until the edit engine lands here the commit
// records its call (only when the document changed) and keeps the document
// for inspection; the score stays as it was.

#include "edit/commitstandin.h"

#include "mainwindow/calllog.h"
#include "mainwindow/mainwindow.h"

namespace tavlo::editing {

RecordedCommit& lastRecordedCommit()
{
    static RecordedCommit commit;
    return commit;
}

}  // namespace tavlo::editing

void MainWindow::commitDocument(QString text, tavlo::Json document, Selection after, int editBar)
{
    (void)after;
    if (score && document == score->document)
        return;
    tavlo::recordCall(QStringLiteral("commitDocument"), {text});
    tavlo::editing::lastRecordedCommit() = {text, std::move(document), editBar};
}
