// The bar range dialog of the automatic finger positioning.

#include "dialogs/tooloptions.h"
#include "edit_documents.h"

#include <QApplication>
#include <QMessageBox>
#include <QSpinBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

using namespace tavlo;
using dialogs::ToolOptions;

namespace {

// Closes the next message box that opens, keeping its title and text
// (polled, since the box runs its own loop).
void closeNextBox(QString* seen)
{
    // The timer has no parent and must live on after this function returns, so each branch that
    // stops it also deletes it. deleteLater is used because that code runs inside the timer's own
    // timeout signal.
    auto* timer = new QTimer;
    timer->setInterval(10);
    // Captures are copies, but `seen` is a copied pointer, so the caller's string must live until
    // the box has been closed. `tries` counts between calls, which is why the lambda is mutable.
    QObject::connect(timer, &QTimer::timeout, [=, tries = 0]() mutable {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (box && box->isVisible()) {
                timer->stop();
                timer->deleteLater();
                *seen = box->windowTitle() + "|" + box->text();
                box->done(QMessageBox::Ok);
                return;
            }
        }
        // Gives up after 1000 polls of 10 ms, about ten seconds. The string then stays as it was,
        // so the caller's comparison fails and no timer is left to close a box of a later test.
        if (++tries >= 1000) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
}

// Four bars; bars 1 and 3 (1-based) hold an E4 on string 2 fret 5.
Json fourBars()
{
    Json document = test::documentWith(4);
    for (int bar : {0, 2})
        test::beatsOf(document, 0, bar) = Json::array({test::beat(test::duration(1), 1, {test::note(2, 5)})});
    editing::rebuildTimeline(document);
    return document["song"];
}

const Json& noteOf(const Json& song, int bar)
{
    return song["tracks"][0]["measures"][size_t(bar)]["voices"][0]["beats"][0]["notes"][0];
}

}  // namespace

TEST(ToolOptionsDialog, RangeBoxesKeepTheirOrder)
{
    // The bar argument counts from 0 and the boxes count from 1, so 2 shows as 3 in both.
    ToolOptions d(fourBars(), 0, 2, nullptr);
    EXPECT_EQ(d.objectName(), "FingerPositioningDialog");
    EXPECT_EQ(d.windowTitle(), "Automatic Finger Positioning");
    ASSERT_EQ(d.firstBar, d.findChild<QSpinBox*>("FirstBar"));
    ASSERT_EQ(d.lastBar, d.findChild<QSpinBox*>("LastBar"));
    EXPECT_EQ(d.firstBar->minimum(), 1);
    EXPECT_EQ(d.firstBar->maximum(), 4);
    EXPECT_EQ(d.firstBar->value(), 3);
    EXPECT_EQ(d.lastBar->value(), 3);
    // Each box pushes the other one when the order would break: 3..3 becomes 4..4 here, and
    // lowering the last bar to 2 gives 2..2. Setting the first bar to 1 afterwards leaves 1..2,
    // which is already in order.
    d.firstBar->setValue(4);
    EXPECT_EQ(d.lastBar->value(), 4);
    d.lastBar->setValue(2);
    EXPECT_EQ(d.firstBar->value(), 2);
    d.firstBar->setValue(1);
    EXPECT_EQ(d.lastBar->value(), 2);
}

TEST(ToolOptionsDialog, EachAcceptStartsFromTheSongAsOpened)
{
    const Json song = fourBars();
    ToolOptions d(song, 0, 0, nullptr);
    EXPECT_EQ(d.resultSong(), song);
    d.accept();
    ASSERT_EQ(d.result(), QDialog::Accepted);
    // Fret 5 on string 2 sounds the same as open string 1, so the note moves there. Bar 3 is
    // outside the range 1..1 and stays on string 2.
    EXPECT_EQ(noteOf(d.resultSong(), 0)["string"], 1);
    EXPECT_EQ(noteOf(d.resultSong(), 2)["string"], 2);

    // The second run covers only bar 3: bar 1 is back as opened.
    d.firstBar->setValue(3);
    d.lastBar->setValue(3);
    d.accept();
    EXPECT_EQ(noteOf(d.resultSong(), 0)["string"], 2);
    EXPECT_EQ(noteOf(d.resultSong(), 0)["value"], 5);
    EXPECT_EQ(noteOf(d.resultSong(), 2)["string"], 1);
    EXPECT_EQ(noteOf(d.resultSong(), 2)["value"], 0);
}

TEST(ToolOptionsDialog, PercussionIsAcceptedUnchanged)
{
    Json song = fourBars();
    song["tracks"][0]["isPercussionTrack"] = true;
    ToolOptions d(song, 0, 0, nullptr);
    // Widens the range to bars 1..4, so both bars with notes are covered and only the percussion
    // flag can keep them unchanged.
    d.lastBar->setValue(4);
    d.accept();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(d.resultSong(), song);
}

TEST(ToolOptionsDialog, ABrokenNoteWarnsAndKeepsTheDialogOpen)
{
    Json song = fourBars();
    Json& n = song["tracks"][0]["measures"][0]["voices"][0]["beats"][0]["notes"][0];
    n["string"] = 9;
    ToolOptions d(song, 0, 0, nullptr);
    // The dialog has to be visible beforehand, or the check that a failed accept leaves it open
    // would prove nothing.
    d.show();
    QString seen;
    // Must be armed before accept(), which does not return until the warning box is closed.
    closeNextBox(&seen);
    d.accept();
    EXPECT_EQ(seen, "Automatic Finger Positioning|A note lies on a string this track does not have.");
    EXPECT_TRUE(d.isVisible());
    EXPECT_NE(d.result(), QDialog::Accepted);
    EXPECT_EQ(d.resultSong(), song);
    d.reject();
}
