// The bar commands of the menus: insert before or after the cursor bar and
// delete it.

#include "mainwindow/mainwindow.h"

#include "view/scorepage.h"

#include <QAction>
#include <QMessageBox>

#include <exception>

namespace {

QString actionText(const QHash<QString, QAction*>& actions, const QString& id, const QString& fallback)
{
    const auto it = actions.constFind(id);
    return it != actions.constEnd() && *it ? (*it)->text() : fallback;
}

}  // namespace

void MainWindow::barCommand(const QString& id)
{
    if (!score || loading || saving || playbackActive().blocked)
        return;
    try {
        const Selection cursor = cursorSelection();
        const int b = cursor.bar;
        if (id == QLatin1String("Bar_Insert") || id == QLatin1String("Bar_InsertAfter")) {
            const int index = id == QLatin1String("Bar_Insert") ? b : b + 1;
            commitInsertBar(actionText(actions, id, QStringLiteral("Insert a Bar")), index, b,
                            {cursor.track, index, cursor.voice, 0, cursor.string}, std::nullopt);
        } else if (id == QLatin1String("Bar_Delete")) {
            if (score->barCount < 2)
                return;
            removeBars(b, b, actionText(actions, id, QStringLiteral("Delete Bar")));
        }
        // "Bar_Clear" is a dialog command; the dispatcher routes it there.
    } catch (const std::exception& e) {
        showMessage(QMessageBox::Information, QStringLiteral("Bar editing"), QString::fromUtf8(e.what()));
    }
}
