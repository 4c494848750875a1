// Section markers: the marker dialog (insert, edit, move) and the markers
// list (delete, go), each change one header step.

#include "commandtest.h"
#include "dialog_support.h"

#include "view/markerheader.h"
#include "view/overview.h"
#include "view/scorepage.h"

#include <QColorDialog>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>

using tavlo::Json;
using tavlo::test::BoxCloser;
using tavlo::test::CommandWindow;
using tavlo::test::makeDocument;
using tavlo::test::named;
using tavlo::test::okButton;

namespace {

// Builds the full stored record, so a comparison with it covers title, colour and type names
// together.
Json marker(const char* title, int r, int g, int b)
{
    return Json{{"$type", "Marker"}, {"title", title}, {"color", Json{{"$type", "Color"}, {"r", r}, {"g", g}, {"b", b}}}};
}

// A score of 14 bars with markers on the given 0-based bars.
Json markedDocument(std::initializer_list<int> bars)
{
    // Fourteen bars leave room for the highest index used below, 11.
    Json document = makeDocument(1, 14);
    // The title carries the 0-based index, so "Part 4" sits on the bar that the dialog calls 5.
    for (int bar : bars)
        document["song"]["measureHeaders"][size_t(bar)]["marker"] =
            marker(("Part " + std::to_string(bar)).c_str(), 0, 0, 255);
    return document;
}

struct MarkerWindow : CommandWindow {
    explicit MarkerWindow(const Json& document) { install(document); }

    // Looks the header up anew on each call, so it shows the document as it stands after an edit
    // or an undo.
    const Json& header(int bar) const { return window->session.score()->document["song"]["measureHeaders"][size_t(bar)]; }
    // QUndoStack's count includes undone commands, so it does not go down after undo().
    int steps() const { return window->session.undoStack().count(); }

    // Handlers are keyed by the dialog's object name and have to be in place before the call that
    // opens the dialog.
    BoxCloser closer;
};

}  // namespace

TEST(MarkerDialog, ProposesTheNextSectionInRed)
{
    // Two markers are already stored, so the proposed name is number 3.
    MarkerWindow w(markedDocument({1, 4}));
    QString name;
    QColor colour;
    int bar = 0;
    // Runs while editMarker() is still executing. The values are copied into locals because the
    // checks come after the call has returned.
    w.closer.answers[QStringLiteral("MarkerDialog")] = [&](QWidget* dialog) {
        name = named<QLineEdit>(*dialog, "MarkerName")->text();
        colour = named<QComboBox>(*dialog, "MarkerColor")->currentData().value<QColor>();
        bar = named<QSpinBox>(*dialog, "MarkerBar")->value();
        static_cast<QDialog*>(dialog)->accept();
    };
    w.window->editMarker(6);
    EXPECT_EQ(name, "Section 3");
    EXPECT_EQ(colour, QColor(255, 0, 0));
    // The spin box counts bars from 1, the document from 0: index 6 is shown as 7.
    EXPECT_EQ(bar, 7);
    ASSERT_EQ(w.steps(), 1);
    EXPECT_EQ(w.window->session.undoStack().command(0)->text(), "Edit section marker");
    EXPECT_EQ(w.header(6)["marker"], marker("Section 3", 255, 0, 0));
    EXPECT_EQ(w.window->trackOverview->markerHeader->markers.size(), 3);
}

TEST(MarkerDialog, MovingAMarkerIsOneStep)
{
    MarkerWindow w(markedDocument({4}));
    w.closer.answers[QStringLiteral("MarkerDialog")] = [](QWidget* dialog) {
        EXPECT_EQ(named<QLineEdit>(*dialog, "MarkerName")->text(), "Part 4");
        EXPECT_EQ(named<QComboBox>(*dialog, "MarkerColor")->currentText(), "Blue");
        // Bar 9 in the box is header index 8, where the marker is expected below.
        named<QSpinBox>(*dialog, "MarkerBar")->setValue(9);
        static_cast<QDialog*>(dialog)->accept();
    };
    w.window->editMarker(4);
    // Clearing the old bar and filling the new one form one command, so the single undo below
    // restores both headers.
    ASSERT_EQ(w.steps(), 1);
    EXPECT_TRUE(w.header(4)["marker"].is_null());
    EXPECT_EQ(w.header(8)["marker"], marker("Part 4", 0, 0, 255));
    w.window->session.undoStack().undo();
    EXPECT_EQ(w.header(4)["marker"], marker("Part 4", 0, 0, 255));
    EXPECT_TRUE(w.header(8)["marker"].is_null());

    // From a bar without a marker, only the chosen bar gets one.
    w.closer.answers[QStringLiteral("MarkerDialog")] = [](QWidget* dialog) {
        named<QSpinBox>(*dialog, "MarkerBar")->setValue(9);
        static_cast<QDialog*>(dialog)->accept();
    };
    // The undo left the only marker on index 4. Opening the dialog on index 2 and choosing bar 9
    // must write index 8 and touch neither of the other two.
    w.window->editMarker(2);
    EXPECT_EQ(w.header(4)["marker"], marker("Part 4", 0, 0, 255));
    EXPECT_FALSE(w.header(8)["marker"].is_null());
    EXPECT_TRUE(w.header(2)["marker"].is_null());
}

TEST(MarkerDialog, NamesNeedAVisibleCharacterAndKeepTheirBlanks)
{
    struct Row {
        const char* name;
        bool ok;
    };
    // Blank and empty names disable OK. " A " has a visible character and is accepted.
    for (const Row row : {Row{"   ", false}, Row{"", false}, Row{" A ", true}}) {
        SCOPED_TRACE(row.name);
        MarkerWindow w(markedDocument({}));
        // Starts as true so that the refused rows fail if the handler never runs.
        bool enabled = true;
        w.closer.answers[QStringLiteral("MarkerDialog")] = [&](QWidget* dialog) {
            named<QLineEdit>(*dialog, "MarkerName")->setText(QLatin1String(row.name));
            // Read right after the text is set: the button must follow the name field at once.
            enabled = okButton(*dialog)->isEnabled();
            if (enabled)
                okButton(*dialog)->click();
        };
        w.window->editMarker(0);
        EXPECT_EQ(enabled, row.ok);
        EXPECT_EQ(w.steps(), row.ok ? 1 : 0);
        // The title is stored with its outer blanks, not trimmed.
        if (row.ok)
            EXPECT_EQ(w.header(0)["marker"]["title"], row.name);
    }
}

TEST(MarkerDialog, CustomColourIsStoredAsAColorRecord)
{
    MarkerWindow w(markedDocument({}));
    // The colour dialog runs inside the closer's answer: a timer of its own answers it.
    bool picked = false;
    // Must be running before editMarker(), because the colour dialog blocks inside the handler
    // below and only a timer can still reach it.
    QTimer colourCloser;
    colourCloser.setInterval(20);
    QObject::connect(&colourCloser, &QTimer::timeout, [&picked] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* colours = qobject_cast<QColorDialog*>(widget);
            // Skips other windows and colour dialogs that are not on screen, then waits for the
            // next tick.
            if (!colours || !colours->isVisible())
                continue;
            EXPECT_EQ(colours->windowTitle(), "Custom color");
            colours->setCurrentColor(QColor(12, 34, 56));
            colours->accept();
            picked = true;
        }
    });
    colourCloser.start();
    w.closer.answers[QStringLiteral("MarkerDialog")] = [](QWidget* dialog) {
        auto* combo = named<QComboBox>(*dialog, "MarkerColor");
        // The custom entry is the last one in the combo.
        const int custom = combo->count() - 1;
        combo->setCurrentIndex(custom);
        // setCurrentIndex() does not emit activated, which Qt reserves for a choice by the user,
        // so the signal is sent by hand. When it returns, the colour dialog has been answered and
        // the entry holds the picked colour.
        emit combo->activated(custom);
        EXPECT_EQ(combo->currentData().value<QColor>(), QColor(12, 34, 56));
        static_cast<QDialog*>(dialog)->accept();
    };
    w.window->editMarker(3);
    // Proves that the colour dialog really opened and was answered by the timer.
    EXPECT_TRUE(picked);
    EXPECT_EQ(w.header(3)["marker"]["color"], (Json{{"$type", "Color"}, {"r", 12}, {"g", 34}, {"b", 56}}));
}

TEST(MarkerDialog, ShowsNothingWithoutAScoreOrDuringALoad)
{
    MarkerWindow w(markedDocument({}));
    // Any dialog that did open would be closed and listed in `closed`, so an empty list means that
    // none appeared.
    w.closer.closeEveryDialog = true;
    w.window->session.setLoading(true);
    w.window->editMarker(0);
    w.window->session.setLoading(false);
    EXPECT_TRUE(w.closer.closed.isEmpty());
    EXPECT_EQ(w.steps(), 0);
}

TEST(MarkerDialog, DoubleClickOnTheStripOpensItForThatBar)
{
    MarkerWindow w(markedDocument({}));
    // No bar has this number, so the value shows whether the handler ran.
    int shown = -1;
    w.closer.answers[QStringLiteral("MarkerDialog")] = [&](QWidget* dialog) {
        shown = named<QSpinBox>(*dialog, "MarkerBar")->value();
        static_cast<QDialog*>(dialog)->reject();
    };
    MarkerHeader* header = w.window->trackOverview->markerHeader;
    // The callback is called directly, without a mouse event, so it has to be set first.
    ASSERT_TRUE(header->markerActivated);
    // Index 5 appears as bar 6. The handler rejects the dialog, so no step is recorded.
    header->markerActivated(5);
    EXPECT_EQ(shown, 6);
    EXPECT_EQ(w.steps(), 0);
}

TEST(MarkersList, DeleteEmptiesTheTableAndGoMovesTheCursor)
{
    MarkerWindow w(markedDocument({11}));
    w.closer.answers[QStringLiteral("MarkersListDialog")] = [&](QWidget* dialog) {
        auto* table = named<QTableWidget>(*dialog, "MarkersTable");
        // A failed ASSERT inside the lambda leaves only the lambda; the test itself goes on.
        ASSERT_EQ(table->rowCount(), 1);
        EXPECT_EQ(table->item(0, 0)->text(), "12");
        named<QPushButton>(*dialog, "MarkerDelete")->click();
        EXPECT_EQ(table->rowCount(), 0);
        // With no row left, the buttons that act on a row are disabled, and only adding stays
        // possible.
        for (const char* name : {"MarkerEdit", "MarkerDelete", "MarkerGo"})
            EXPECT_FALSE(named<QPushButton>(*dialog, name)->isEnabled()) << name;
        EXPECT_TRUE(named<QPushButton>(*dialog, "MarkerAdd")->isEnabled());
        static_cast<QDialog*>(dialog)->accept();
    };
    w.window->showMarkersList();
    // The deletion is the only step; accepting the list afterwards adds none.
    ASSERT_EQ(w.steps(), 1);
    EXPECT_EQ(w.window->session.undoStack().command(0)->text(), "Delete section marker");
    EXPECT_TRUE(w.header(11)["marker"].is_null());

    // Brings the marker back so that the list has a row to go to.
    w.window->session.undoStack().undo();
    for (bool doubleClick : {false, true}) {
        SCOPED_TRACE(doubleClick);
        // Resets the cursor in each round, so bar 11 cannot be left over from the round before.
        w.window->moveCursorToBar(0);
        bool closed = false;
        w.closer.answers[QStringLiteral("MarkersListDialog")] = [&](QWidget* dialog) {
            auto* table = named<QTableWidget>(*dialog, "MarkersTable");
            if (doubleClick)
                emit table->cellDoubleClicked(0, 1);
            else
                named<QPushButton>(*dialog, "MarkerGo")->click();
            // Read inside the handler, right after the click, so it shows that going to the marker
            // closes the list by itself.
            closed = !dialog->isVisible();
        };
        w.window->showMarkersList();
        EXPECT_TRUE(closed);
        EXPECT_EQ(w.window->scorePage->editCursor().bar, 11);
    }
    // Checks index() because the undone deletion may still be counted. Index 0 means nothing is
    // applied, so moving the cursor made no step.
    EXPECT_EQ(w.window->session.undoStack().index(), 0);
}
