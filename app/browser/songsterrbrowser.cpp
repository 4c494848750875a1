#include "browser/songsterrbrowser.h"

#include "mainwindow/calllog.h"

int SongsterrBrowser::nextResult = QDialog::Rejected;
QString SongsterrBrowser::nextPath;

SongsterrBrowser::SongsterrBrowser(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("SongsterrBrowser"));
}

int SongsterrBrowser::exec()
{
    tavlo::recordCall(QStringLiteral("SongsterrBrowser::exec"));
    downloadedPath = nextResult == QDialog::Accepted ? nextPath : QString();
    return nextResult;
}
