// The bar commands of the menus: insert before or after the cursor bar and
// delete it.

#include "mainwindow/mainwindow.h"

#include "dialogs/timesignaturedialog.h"
#include "edit/barstructure.h"
#include "view/scorepage.h"

#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QMessageBox>
#include <QSpinBox>

#include <exception>

using tavlo::Json;

namespace {

QString actionText(const QHash<QString, QAction*>& actions, const QString& id, const QString& fallback)
{
    const auto it = actions.constFind(id);
    return it != actions.constEnd() && *it ? (*it)->text() : fallback;
}

}  // namespace

void MainWindow::barCommand(const QString& id)
{
    if (!session.score || session.loading || session.saving || playbackActive().blocked)
        return;
    try {
        const Selection cursor = cursorSelection();
        const int b = cursor.bar;
        if (id == QLatin1String("Bar_Insert") || id == QLatin1String("Bar_InsertAfter")) {
            const int index = id == QLatin1String("Bar_Insert") ? b : b + 1;
            commitInsertBar(actionText(actionRegistry.actions, id, QStringLiteral("Insert a Bar")), index, b,
                            {cursor.track, index, cursor.voice, 0, cursor.string}, std::nullopt);
        } else if (id == QLatin1String("Bar_Delete")) {
            if (session.score->barCount < 2)
                return;
            removeBars(b, b, actionText(actionRegistry.actions, id, QStringLiteral("Delete Bar")));
        }
        // "Bar_Clear" is a dialog command; the dispatcher routes it there.
    } catch (const std::exception& e) {
        showMessage(QMessageBox::Information, QStringLiteral("Bar editing"), QString::fromUtf8(e.what()));
    }
}

void MainWindow::timeSignatureCommand()
{
    if (!session.score || session.loading || session.saving || playbackActive().blocked)
        return;
    const Selection cursor = cursorSelection();
    const Json& headers = session.score->document.at("song").at("measureHeaders");
    if (cursor.bar < 0 || size_t(cursor.bar) >= headers.size())
        return;
    tavlo::TimeSignatureDialog dialog(headers[size_t(cursor.bar)], this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    try {
        Json copy = session.score->document;
        const int last = tavlo::editing::applyRangeEnd(headers, cursor.bar, dialog.range->checkedId(), "timeSignature");
        bool ok = false;
        int denominator = dialog.denominator->currentText().toInt(&ok, 10);
        if (!ok)
            denominator = 0;
        // The typed numerator is checked before it reaches the headers.
        const int numerator = tavlo::editing::parseNumerator(dialog.numerator->currentText().toStdString());
        tavlo::editing::setTimeSignature(copy, cursor.bar, last, numerator, denominator);
        Json beams = Json::array();
        for (const QSpinBox* spin : dialog.beams)
            beams.push_back(spin->value());
        for (int bar = cursor.bar; bar <= last; ++bar)
            copy["song"]["measureHeaders"][size_t(bar)]["timeSignature"]["beams"] = beams;
        commitDocument(QStringLiteral("Change time signature"), std::move(copy), cursor, -1);
    } catch (const std::exception& e) {
        showMessage(QMessageBox::Information, QStringLiteral("Time signature"), QString::fromUtf8(e.what()));
    }
}
