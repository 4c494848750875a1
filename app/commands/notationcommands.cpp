// The notation commands of the main window that are not built yet: each
// records its call and changes nothing.

#include "mainwindow/calllog.h"
#include "mainwindow/mainwindow.h"

using tavlo::recordCall;

void MainWindow::barCommand(const QString& id) { recordCall(QStringLiteral("barCommand"), {id}); }
void MainWindow::timeSignatureCommand() { recordCall(QStringLiteral("timeSignatureCommand")); }
void MainWindow::rhythmCommand(const QString& id) { recordCall(QStringLiteral("rhythmCommand"), {id}); }
void MainWindow::completeBarsWithRests() { recordCall(QStringLiteral("completeBarsWithRests")); }

void MainWindow::editSelection(int key, Qt::KeyboardModifiers modifiers)
{
    recordCall(QStringLiteral("editSelection"), {QString(QChar(key)), QString::number(int(modifiers))});
}
