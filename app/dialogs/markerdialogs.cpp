// Section markers: the marker dialog, which inserts, edits or moves the
// marker of one bar, and the markers list. Every change is one header step.

#include "dialogs/scoredialogs.h"

#include "dialogs/colorcombo.h"
#include "dialogs/builders.h"
#include "dialogs/markerslist.h"
#include "edit/scoredocument.h"
#include "model/access.h"
#include "model/score.h"
#include "view/markerheader.h"
#include "view/scorepage.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

using tavlo::Json;

namespace {

// A "marker" that is null counts as absent, which is what lets the code below clear a marker by
// setting it to null.
bool hasMarker(const Json& header)
{
    if (!header.is_object())
        return false;
    const auto marker = header.find("marker");
    return marker != header.end() && marker->is_object();
}

// Without a colour object the marker is red. Inside one, a missing channel reads as 0 and values
// are clamped to what QColor accepts, so r = 300 alone gives 255, 0, 0.
QColor markerColour(const Json& marker)
{
    const auto colour = marker.find("color");
    if (colour == marker.end() || !colour->is_object())
        return QColor(255, 0, 0);
    auto channel = [&](const char* key) { return std::clamp(tavlo::intField(*colour, key, 0), 0, 255); };
    return QColor(channel("r"), channel("g"), channel("b"));
}

}  // namespace

namespace tavlo::dialogs {

void fillMarkersTable(QTableWidget* table, const QList<MarkerFlag>& entries)
{
    // Read before the row count changes, since shrinking the table can move or drop the current
    // row.
    const int previous = table->currentRow();
    table->setRowCount(int(entries.size()));
    for (int k = 0; k < entries.size(); ++k) {
        const MarkerFlag& entry = entries[k];
        auto* barItem = new QTableWidgetItem(QString::number(entry.bar + 1));
        // The text shows the bar counted from 1, while the item data holds the index from 0 that
        // the dialog code uses. The table owns its items and deletes the one it replaces.
        barItem->setData(Qt::UserRole, entry.bar);
        table->setItem(k, 0, barItem);
        QPixmap swatch(12, 12);
        swatch.fill(entry.colour.isValid() ? entry.colour : QColor(Qt::transparent));
        table->setItem(k, 1, new QTableWidgetItem(QIcon(swatch), entry.title));
    }
    // Keeps the selection near where it was. After deleting the last of five rows, previous is 4
    // and min(4, 3) selects row 3; with no earlier selection, -1 becomes row 0.
    if (!entries.isEmpty())
        table->selectRow(std::min(std::max(previous, 0), int(entries.size()) - 1));
}

// Opens the marker dialog for a bar counted from 0 and commits the outcome. It does nothing when
// no score is open, the parts are locked or the bar is out of range.
void ScoreDialogs::editMarker(int bar)
{
    if (!openScore() || parts_.locked())
        return;
    const Json& headers = openScore()->document.at("song").at("measureHeaders");
    if (bar < 0 || size_t(bar) >= headers.size())
        return;
    // A new marker is numbered after those in earlier bars. With markers in bars 0 and 4, bar 6 is
    // offered "Section 3".
    int before = 0;
    for (int b = 0; b < bar; ++b)
        before += hasMarker(headers[size_t(b)]) ? 1 : 0;
    QString name = QStringLiteral("Section %1").arg(before + 1);
    QColor colour(255, 0, 0);
    const bool existing = hasMarker(headers[size_t(bar)]);
    if (existing) {
        const Json& marker = headers[size_t(bar)].at("marker");
        name = tavlo::stringField(marker, "title", QString());
        colour = markerColour(marker);
    }

    QDialog dialog(parts_.parent);
    dialog.setObjectName(QStringLiteral("MarkerDialog"));
    dialog.setWindowTitle(QStringLiteral("Insert/Edit a Marker"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* form = new QFormLayout;
    // The box counts from 1; newBar below converts back. The max keeps the range valid for a score
    // without bars.
    QSpinBox* barBox = makeSpinBox("MarkerBar", 1, std::max(1, openScore()->barCount), bar + 1);
    auto* nameEdit = new QLineEdit(name);
    nameEdit->setObjectName(QStringLiteral("MarkerName"));
    QComboBox* colourBox = makeColorCombo(&dialog, colour, QStringLiteral("MarkerColor"));
    form->addRow(QStringLiteral("Bar"), barBox);
    form->addRow(QStringLiteral("Name"), nameEdit);
    form->addRow(QStringLiteral("Color"), colourBox);
    layout->addLayout(form);
    QDialogButtonBox* buttons = addButtonBox(&dialog, layout);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    // A title of spaces alone blocks OK. The trim serves just this test, and the title is stored
    // as typed.
    auto updateOk = [ok, nameEdit] { ok->setEnabled(!nameEdit->text().trimmed().isEmpty()); };
    QObject::connect(nameEdit, &QLineEdit::textChanged, &dialog, updateOk);
    // Run once by hand, since an existing marker may have an empty title and no text change has
    // happened yet.
    updateOk();
    nameEdit->setFocus(Qt::OtherFocusReason);
    // exec() runs its own event loop, so the score can be different or gone by the time it
    // returns. That is why it is checked again here and the headers are fetched anew instead of
    // reusing the earlier reference.
    if (dialog.exec() != QDialog::Accepted || !openScore())
        return;

    const Json& current = openScore()->document.at("song").at("measureHeaders");
    const int newBar = barBox->value() - 1;
    if (newBar < 0 || size_t(newBar) >= current.size())
        return;
    // Collects whole replacement headers by bar, so that a move, which touches two bars, goes
    // through a single commit.
    std::map<int, Json> edit;
    edit[newBar] = current[size_t(newBar)];
    // Moving from bar index 2 to 7 yields two entries: 7 receives the marker and 2 gets a null
    // one. A marker already at the target is replaced. A new marker has nothing to clear, even if
    // the user changed the bar.
    if (existing && newBar != bar) {
        Json moved = current[size_t(bar)];
        moved["marker"] = nullptr;
        edit[bar] = std::move(moved);
    }
    const QColor chosen = colourBox->currentData(Qt::UserRole).value<QColor>();
    edit[newBar]["marker"] = Json{{"$type", "Marker"},
                                  {"title", nameEdit->text().toStdString()},
                                  {"color", Json{{"$type", "Color"}, {"r", chosen.red()}, {"g", chosen.green()}, {"b", chosen.blue()}}}};
    if (parts_.document->commitHeaders(QStringLiteral("Edit section marker"), std::move(edit)))
        host_->focusEditor();
}

// Shows the list in a modal dialog. The local lambdas capture widgets and each other by reference,
// which holds because exec() at the end keeps this function's frame alive while the buttons can be
// clicked.
void ScoreDialogs::showMarkersList()
{
    if (!openScore())
        return;
    QDialog dialog(parts_.parent);
    dialog.setObjectName(QStringLiteral("MarkersListDialog"));
    dialog.setWindowTitle(QStringLiteral("Markers List"));
    dialog.resize(480, 300);
    auto* layout = new QHBoxLayout(&dialog);
    auto* table = new QTableWidget(0, 2);
    table->setObjectName(QStringLiteral("MarkersTable"));
    table->setHorizontalHeaderLabels({QStringLiteral("Bar"), QStringLiteral("Name")});
    table->verticalHeader()->hide();
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(table, 1);
    auto* column = new QVBoxLayout;
    auto button = [&](const char* text, const char* name) {
        auto* b = new QPushButton(QString::fromLatin1(text));
        if (name)
            b->setObjectName(QString::fromLatin1(name));
        column->addWidget(b);
        return b;
    };
    QPushButton* add = button("Add", "MarkerAdd");
    QPushButton* edit = button("Edit", "MarkerEdit");
    QPushButton* remove = button("Delete", "MarkerDelete");
    QPushButton* go = button("Go", "MarkerGo");
    column->addStretch();
    QPushButton* close = button("Close", nullptr);
    layout->addLayout(column);

    // Reads the markers afresh from the host, so it must follow each possible change. Edit, Delete
    // and Go need a row and are disabled for an empty list; Add stays available.
    auto refresh = [&, table] {
        const QList<MarkerFlag> entries = host_->dialogMarkers();
        fillMarkersTable(table, entries);
        for (QPushButton* b : {edit, remove, go})
            b->setEnabled(!entries.isEmpty());
    };
    // Gives the bar index stored in the selected row, or -1 without a selection; callers test for
    // that.
    auto currentBar = [table] {
        const int row = table->currentRow();
        const QTableWidgetItem* item = row >= 0 ? table->item(row, 0) : nullptr;
        return item ? item->data(Qt::UserRole).toInt() : -1;
    };
    QObject::connect(add, &QPushButton::clicked, &dialog, [&, this] {
        // Uses the bar of the edit cursor, not the selected row. If that bar already has a marker,
        // editMarker() opens it for editing.
        editMarker(parts_.page->editCursor().bar);
        refresh();
    });
    QObject::connect(edit, &QPushButton::clicked, &dialog, [&, this] {
        if (const int bar = currentBar(); bar >= 0)
            editMarker(bar);
        refresh();
    });
    QObject::connect(remove, &QPushButton::clicked, &dialog, [&, this] {
        const int bar = currentBar();
        if (bar >= 0 && openScore()) {
            const Json& headers = openScore()->document.at("song").at("measureHeaders");
            // The row's bar dates from the last refresh, so it is checked against the current
            // headers before use.
            if (size_t(bar) < headers.size()) {
                // Works on a copy, because changes reach the document through commitHeaders()
                // alone.
                Json header = headers[size_t(bar)];
                header["marker"] = nullptr;
                if (parts_.document->commitHeaders(QStringLiteral("Delete section marker"), {{bar, std::move(header)}}))
                    host_->focusEditor();
            }
        }
        refresh();
    });
    auto goToMarker = [&, this] {
        const int bar = currentBar();
        if (bar < 0)
            return;
        // The cursor moves first, then the list closes, and the editor takes the focus last, once
        // the dialog is no longer in front.
        host_->moveCursorToBar(bar);
        dialog.accept();
        host_->focusEditor();
    };
    QObject::connect(go, &QPushButton::clicked, &dialog, goToMarker);
    QObject::connect(table, &QTableWidget::cellDoubleClicked, &dialog, goToMarker);
    QObject::connect(close, &QPushButton::clicked, &dialog, &QDialog::accept);
    // Fills the table and sets the button states before the dialog appears.
    refresh();
    dialog.exec();
}

}  // namespace tavlo::dialogs
