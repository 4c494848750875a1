// The scales dialog: its tree, selection, note buttons, listening and the
// two-octave keyboard.

#include "theory/scales.h"
#include "dialogs/scalesdialog.h"

#include <QImage>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <vector>

using namespace tavlo;
using dialogs::ScaleKeyboard;
using dialogs::Scales;

namespace {

// Looks a scale up by its exact library name, so the tests need no fixed indexes. An unknown name
// records a failure without stopping the test and falls back to index 0, which keeps later library
// lookups in range.
int scaleNamed(const char* name)
{
    const auto& library = scales::library();
    for (size_t i = 0; i < library.size(); ++i)
        if (library[i].name == QLatin1String(name))
            return int(i);
    ADD_FAILURE() << "no scale " << name;
    return 0;
}

// A dialog whose callbacks record what they are asked.
struct Recorded {
    // The callbacks are attached after the dialog is built, so what the constructor selects is not
    // recorded. They capture this, so a Recorded has to stay where it was created.
    Recorded()
    {
        // Reads the dialog back while the callback runs, so each entry is the (root, scale index)
        // pair the dialog already held when it reported the change.
        dialog.onScaleChanged = [this] { changes.push_back({dialog.currentRoot(), dialog.scaleIndex}); };
        dialog.onPlayNotes = [this](QList<int> notes) { played.push_back(notes); };
        dialog.onStopNotes = [this] { ++stops; };
        dialog.onDetect = [this] { ++detects; };
    }

    Scales dialog{Json::object(), nullptr};
    std::vector<std::pair<int, int>> changes;
    std::vector<QList<int>> played;
    int stops = 0;
    int detects = 0;
};

// Asks isHidden() rather than isVisible(): most tests never show the dialog, and a child of an
// unshown window is not visible even when nobody has hidden it.
QStringList visibleDegrees(const Scales& d)
{
    QStringList out;
    for (const QToolButton* button : d.degreeButtons)
        if (!button->isHidden())
            out << button->text();
    return out;
}

// Group rows carry no index, and an invalid QVariant converts to 0. Without the isValid() test the
// first group would therefore be returned for scale 0. A scale without a row gives nullptr.
QTreeWidgetItem* itemOf(const Scales& d, int scale)
{
    for (QTreeWidgetItemIterator it(d.scaleTree); *it; ++it)
        if ((*it)->data(0, Qt::UserRole).isValid() && (*it)->data(0, Qt::UserRole).toInt() == scale)
            return *it;
    return nullptr;
}

}  // namespace

TEST(ScalesDialog, TreeOfTheEightGroups)
{
    Scales d(Json::object(), nullptr);
    EXPECT_EQ(d.objectName(), "ScalesDialog");
    EXPECT_EQ(d.windowTitle(), "Scales");
    // Equal minimum and maximum sizes mean that the window cannot be resized.
    EXPECT_EQ(d.minimumSize(), QSize(343, 269));
    EXPECT_EQ(d.maximumSize(), QSize(343, 269));
    EXPECT_EQ(d.rootList->count(), 12);
    EXPECT_EQ(d.rootList->item(1)->text(), "C#");

    const QStringList groups = {"Major & Minor", "Major Modes", "Minor Modes", "Arpeggios", "Pentatonic Modes",
                                "Blues", "Symmetric Scales", "Exotic Scales"};
    // Children per group, in the order of the names above: 90 scale rows in all.
    const int counts[] = {4, 7, 14, 14, 9, 3, 7, 32};
    // Stops the test here on a mismatch, because the loop dereferences all eight group items.
    ASSERT_EQ(d.scaleTree->topLevelItemCount(), 8);
    for (int g = 0; g < 8; ++g) {
        const QTreeWidgetItem* group = d.scaleTree->topLevelItem(g);
        EXPECT_EQ(group->text(0), groups[g]);
        EXPECT_EQ(group->childCount(), counts[g]) << g;
        EXPECT_FALSE(group->flags() & Qt::ItemIsSelectable);
        EXPECT_FALSE(group->data(0, Qt::UserRole).isValid());
        // Children in library order, each carrying its library index.
        for (int c = 0; c < group->childCount(); ++c) {
            // The stored index, not the row's position, links a row to the library. The strictly
            // rising order checked below also rules out the same scale twice in one group.
            const int index = group->child(c)->data(0, Qt::UserRole).toInt();
            EXPECT_EQ(scales::library()[size_t(index)].name, group->child(c)->text(0));
            if (c > 0)
                EXPECT_GT(index, group->child(c - 1)->data(0, Qt::UserRole).toInt());
        }
    }
    // Opened on C and the first scale.
    EXPECT_EQ(d.rootList->currentRow(), 0);
    EXPECT_EQ(d.scaleIndex, 0);
    EXPECT_EQ(d.scaleTree->currentItem(), itemOf(d, 0));
}

TEST(ScalesDialog, SelectingClearingAndTheNoteButtons)
{
    // One dialog runs through the whole test, so each step starts from the state the previous one
    // left. The recorded lists are cleared wherever an exact count matters.
    Recorded r;
    Scales& d = r.dialog;

    // The root is held to 0..11 and the scale to the library.
    d.select(14, 3);
    // Out-of-range roots are clamped, not wrapped: 14 becomes 11 (B), where wrapping by octave
    // would give 2 (D).
    EXPECT_EQ(d.rootList->currentRow(), 11);
    EXPECT_EQ(d.scaleIndex, 3);
    EXPECT_EQ(scales::library()[3].name, "Natural Minor");
    EXPECT_EQ(d.scaleTree->currentItem(), itemOf(d, 3));
    EXPECT_TRUE(itemOf(d, 3)->parent()->isExpanded());
    EXPECT_EQ(visibleDegrees(d), QStringList({"B", "C#", "D", "E", "F#", "G", "A"}));
    const int last = int(scales::library().size()) - 1;
    d.select(-3, 100000);
    EXPECT_EQ(d.rootList->currentRow(), 0);
    EXPECT_EQ(d.scaleIndex, last);

    struct Case {
        const char* scale;
        int root;
        QStringList degrees;
    };
    const Case cases[] = {
        {"Chromatic Scale", 0, {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"}},
        {"Major Arpeggio", 2, {"D", "F#", "A"}},
        {"Major Scale", 7, {"G", "A", "B", "C", "D", "E", "F#"}},
    };
    for (const Case& c : cases) {
        d.select(c.root, scaleNamed(c.scale));
        EXPECT_EQ(visibleDegrees(d), c.degrees) << c.scale;
        EXPECT_TRUE(d.listenButton->isEnabled());
        EXPECT_EQ(d.keyboard->root, c.root);
        // The keyboard gets the scale's steps as the library stores them, relative to the root,
        // and the root separately; the steps are not transposed.
        EXPECT_EQ(d.keyboard->semitones, scales::library()[size_t(scaleNamed(c.scale))].semitones);
    }
    // D major arpeggio: the second button is F# above middle C.
    d.select(2, scaleNamed("Major Arpeggio"));
    EXPECT_EQ(d.degreeButtons[1]->toolTip(), "Listen: F#");
    // Middle C is 60, the root D adds 2 and the major third adds 4, which makes 66.
    EXPECT_EQ(d.degreeButtons[1]->property("MidiNote").toInt(), 66);
    r.played.clear();
    d.degreeButtons[1]->click();
    EXPECT_EQ(r.played, std::vector<QList<int>>({{66}}));

    // A negative scale clears: no buttons, no marks, no Listen.
    r.changes.clear();
    d.select(0, -1);
    EXPECT_EQ(d.scaleIndex, -1);
    // No row is current after clearing, yet the change is reported with root 0: currentRoot()
    // answers 0 when the list has no current row.
    EXPECT_EQ(d.rootList->currentRow(), -1);
    EXPECT_EQ(d.scaleTree->currentItem(), nullptr);
    EXPECT_TRUE(visibleDegrees(d).isEmpty());
    EXPECT_TRUE(d.keyboard->semitones.empty());
    EXPECT_FALSE(d.listenButton->isEnabled());
    EXPECT_TRUE(d.listenNotes().isEmpty());
    EXPECT_EQ(r.changes, (std::vector<std::pair<int, int>>{{0, -1}}));

    // Cleared, a root click alone changes nothing; a scale click then takes C.
    d.rootList->setCurrentRow(5);
    EXPECT_EQ(r.changes.size(), 1u);
    // Drops row 5 again, so the scale click that follows really starts without a root; otherwise
    // it could take F instead of C.
    d.clearButton->click();
    r.changes.clear();
    d.scaleTree->setCurrentItem(itemOf(d, scaleNamed("Major Scale")));
    EXPECT_EQ(r.changes, (std::vector<std::pair<int, int>>{{0, scaleNamed("Major Scale")}}));
    // value(0) yields an empty string when no button is visible, so a failure is reported instead
    // of indexing an empty list.
    EXPECT_EQ(visibleDegrees(d).value(0), "C");
    EXPECT_EQ(d.keyboard->root, 0);

    // With a scale chosen, each root click reports the new pair.
    d.rootList->setCurrentRow(4);
    EXPECT_EQ(r.changes.back(), std::make_pair(4, scaleNamed("Major Scale")));

    // A group item changes nothing, nor does opening it.
    r.changes.clear();
    QTreeWidgetItem* group = d.scaleTree->topLevelItem(7);
    d.scaleTree->setCurrentItem(group);
    EXPECT_TRUE(r.changes.empty());
    // The tree's current item has moved to the heading, but the chosen scale stays, so the two may
    // differ.
    EXPECT_EQ(d.scaleIndex, scaleNamed("Major Scale"));
    d.scaleTree->expandItem(group);
    EXPECT_TRUE(r.changes.empty());

    d.detectButton->click();
    EXPECT_EQ(r.detects, 1);
}

TEST(ScalesDialog, ListeningUpAndDownAndStopping)
{
    Recorded r;
    Scales& d = r.dialog;
    const int major = scaleNamed("Major Scale");
    d.select(0, major);
    // Eight notes up including the octave, then seven down. The top note sounds once, which makes
    // 15.
    EXPECT_EQ(d.listenNotes(), QList<int>({60, 62, 64, 65, 67, 69, 71, 72, 71, 69, 67, 65, 64, 62, 60}));
    d.select(11, major);
    const QList<int> onB = {71, 73, 75, 76, 78, 80, 82, 83, 82, 80, 78, 76, 75, 73, 71};
    EXPECT_EQ(d.listenNotes(), onB);

    // Listen plays the run; a new root while it sounds plays the new run.
    d.listenButton->click();
    // The root change below plays a new run only while Listen is down, so there is no point in
    // going on without it.
    ASSERT_TRUE(d.listenButton->isChecked());
    d.rootList->setCurrentRow(0);
    ASSERT_EQ(r.played.size(), 2u);
    EXPECT_EQ(r.played[0], onB);
    EXPECT_EQ(r.played[1].front(), 60);
    EXPECT_EQ(r.played[1].size(), 15);
    // The new run replaces the old one directly, with no stop call in between.
    EXPECT_EQ(r.stops, 0);
    // Unchecking stops once.
    d.listenButton->click();
    EXPECT_EQ(r.stops, 1);
    EXPECT_EQ(r.played.size(), 2u);
    // Clearing while it sounds stops it too.
    d.listenButton->click();
    d.clearButton->click();
    EXPECT_FALSE(d.listenButton->isChecked());
    EXPECT_EQ(r.stops, 2);

    // Close and Escape both stop the audition.
    for (bool escape : {false, true}) {
        // A fresh recorder for each way of closing keeps the stop count at zero beforehand. Listen
        // is never pressed here, so the one stop comes from closing alone.
        Recorded other;
        other.dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&other.dialog));
        if (escape)
            QTest::keyClick(&other.dialog, Qt::Key_Escape);
        else
            other.dialog.closeButton->click();
        EXPECT_FALSE(other.dialog.isVisible());
        EXPECT_EQ(other.stops, 1) << escape;
        // Escape ends the dialog as rejected and the Close button as accepted; both still stop the
        // notes.
        EXPECT_EQ(other.dialog.result(), escape ? QDialog::Rejected : QDialog::Accepted);
    }
}

TEST(ScalesDialog, KeyboardKeysAndMarks)
{
    Recorded r;
    Scales& d = r.dialog;
    ScaleKeyboard* keyboard = d.keyboard;
    EXPECT_EQ(keyboard->geometry(), QRect(8, 177, 327, 49));

    // Black keys are tested first; below their reach the white key counts.
    struct Press {
        QPoint at;
        int note;
    };
    // Fourteen white keys share 327 pixels, about 23.4 each. So x = 24 lies just inside D, with C#
    // reaching over it at the top, and x = 163 is still within the seventh key, B. At x = 325 no
    // black key is in the way, so even the top edge gives B.
    const Press presses[] = {
        {{24, 5}, 61}, {{24, 40}, 62}, {{2, 5}, 60}, {{325, 5}, 83}, {{300, 20}, 82}, {{163, 40}, 71},
    };
    for (const Press& p : presses) {
        r.played.clear();
        QTest::mouseClick(keyboard, Qt::LeftButton, {}, p.at);
        EXPECT_EQ(r.played, std::vector<QList<int>>({{p.note}})) << p.at.x() << "," << p.at.y();
    }
    r.played.clear();
    QTest::mouseClick(keyboard, Qt::RightButton, {}, QPoint(24, 40));
    EXPECT_TRUE(r.played.empty());
    // keyAt() counts keys from 0 at the left end, while the played note is that key plus 60: key 1
    // here, note 61 above. A point beyond the keys gives -1.
    EXPECT_EQ(ScaleKeyboard::keyAt(QPointF(24, 5), QSizeF(327, 49)), 1);
    EXPECT_EQ(ScaleKeyboard::keyAt(QPointF(400, 5), QSizeF(327, 49)), -1);

    // B major marks B in both octaves filled, C# outlined, C not at all.
    d.select(11, scaleNamed("Major Scale"));
    QImage image(keyboard->size(), QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, so it is filled before the keyboard is drawn into it.
    image.fill(Qt::white);
    keyboard->render(&image);
    // The point where a mark is expected: the middle of the key, 7 pixels above its lower end.
    // Using each key's own height makes it fit black and white keys alike.
    const auto markCentre = [&](int key) {
        const QRectF k = ScaleKeyboard::keyRect(key, QSizeF(keyboard->size()));
        return QPoint(int(k.x() + k.width() / 2), int(k.height() - 7));
    };
    // White fails because its red is not twice its green, and black fails the minimum of 120, so
    // bare keys never count as red.
    const auto isRed = [](QColor c) { return c.red() > 120 && c.red() > 2 * c.green() && c.red() > 2 * c.blue(); };
    // Counts red pixels in a 7 by 7 square, which catches an outline whose centre is not red.
    const auto redAround = [&](QPoint centre) {
        int count = 0;
        for (int dy = -3; dy <= 3; ++dy)
            for (int dx = -3; dx <= 3; ++dx)
                count += isRed(image.pixelColor(centre + QPoint(dx, dy))) ? 1 : 0;
        return count;
    };
    EXPECT_TRUE(isRed(image.pixelColor(markCentre(11))));
    EXPECT_TRUE(isRed(image.pixelColor(markCentre(23))));
    // C# is outlined: red around a centre that keeps the key's colour.
    EXPECT_FALSE(isRed(image.pixelColor(markCentre(1))));
    // A lower bound is enough, since the exact number of red pixels depends on how the outline is
    // rasterised.
    EXPECT_GT(redAround(markCentre(1)), 3);
    EXPECT_EQ(redAround(markCentre(0)), 0);
    EXPECT_EQ(redAround(markCentre(12)), 0);
    EXPECT_GT(redAround(markCentre(13)), 3);
}
