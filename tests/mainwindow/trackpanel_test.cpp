// Track selection, the track table's port and channel choosers, the track
// overview's clicks, track colours and the drum-patterns file.

#include "call_log.h"
#include "commandtest.h"

#include "files/drumpatternfile.h"
#include "view/overview.h"
#include "view/scorepage.h"
#include "model/access.h"

#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QInputDialog>
#include <QMenu>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableWidget>
#include <QToolButton>

#include <array>
#include <vector>

using tavlo::Json;
using tavlo::test::BoxCloser;
using tavlo::test::CommandWindow;
using tavlo::test::makeDocument;

namespace {

// Keeps just the commit entries, so comparing the result with a one-item list checks the undo text
// and also that no second commit was recorded.
QStringList commits()
{
    return tavlo::callLog().filter(QStringLiteral("commitDocument("));
}

// The reference points into doc, so writing through it edits the document in place. The tests here
// do that before handing the document to install().
Json& trackRecord(Json& doc, int track)
{
    return tavlo::trackRecord(doc, track);
}

}  // namespace

// Checks what selectTrack() leaves alone and what it resets: a bad index or a missing score
// changes nothing, the current track keeps its selection, and another track ends it and pulls the
// cursor into range.
TEST(TrackSelection, IgnoresBadIndexesAndEndsRangesOnOtherTracks)
{
    CommandWindow w;
    Json doc = makeDocument(3, 2);
    Json& bass = trackRecord(doc, 1);
    // Erasing from index 4 leaves track 1 with four strings, fewer than the string 6 the cursor is
    // put on below.
    bass["strings"].erase(bass["strings"].begin() + 4, bass["strings"].end());
    w.install(doc);
    MainWindow& window = *w.window;
    ScorePage& page = *window.scorePage;
    page.setSelectionActive(true);
    // With three tracks the valid indexes are 0 to 2, so -1 and 3 are the nearest values on either
    // side. Both must return before the cursor or the selection is touched.
    for (int index : {-1, 3}) {
        window.selectTrack(index);
        EXPECT_EQ(page.editCursor().track, 0) << index;
        EXPECT_TRUE(page.selection().active) << index;
    }
    // Choosing the track the cursor is already on is no move, so the selection survives it.
    window.selectTrack(0);
    EXPECT_TRUE(page.selection().active);

    { tavlo::Cursor moved = page.editCursor(); moved.bar = 1; moved.beat = 2; moved.string = 6; page.setCursor(moved); }
    // The cursor arrives from bar 1, beat 2, string 6. The bar is kept, the beat goes back to 0,
    // and the string drops to 4, the last one track 1 has.
    window.selectTrack(1);
    EXPECT_FALSE(page.selection().active);
    EXPECT_EQ(page.editCursor().track, 1);
    EXPECT_EQ(page.editCursor().string, 4);
    EXPECT_EQ(page.editCursor().beat, 0);
    EXPECT_EQ(page.editCursor().bar, 1);
    EXPECT_EQ(window.trackMixer->currentRow(), 1);

    page.setMultitrack(true);
    // A cursor on a hidden track would have nothing to stand on in the page, so selecting track 2
    // has to empty the hidden set.
    page.setHiddenTracks({2});
    window.selectTrack(2);
    EXPECT_TRUE(page.hiddenTrackSet().empty());

    // Holds the score while the session has none, so that it can be put back before the window
    // goes away. Without a score, selectTrack(0) must leave the cursor on track 2.
    auto saved = window.session.score();
    window.session.setScore(nullptr);
    window.selectTrack(0);
    EXPECT_EQ(page.editCursor().track, 2);
    window.session.setScore(saved);
}

// Takes the three ways to pick a track by hand in turn: the combo box, a click in the table and a
// double click, which also opens the track dialog.
TEST(TrackSelection, ChooserAndTableClicks)
{
    CommandWindow w;
    w.install(makeDocument(3, 1));
    MainWindow& window = *w.window;
    ASSERT_NE(window.trackCombo, nullptr);
    // The selection is expected to update the combo box too. A count of one shows that this
    // feedback does not set off a second index change.
    QSignalSpy changes(window.trackCombo, &QComboBox::currentIndexChanged);
    window.trackCombo->setCurrentIndex(2);
    EXPECT_EQ(window.scorePage->editCursor().track, 2);
    EXPECT_EQ(changes.count(), 1);

    window.mixerPanel.trackPanel().tableClicked(2, 7);  // the current track's instrument cell
    EXPECT_EQ(window.scorePage->editCursor().track, 2);
    // Column 7 again, but in a row that is not current: this click has to move the cursor from
    // track 2 to track 1.
    window.mixerPanel.trackPanel().tableClicked(1, 7);
    EXPECT_EQ(window.scorePage->editCursor().track, 1);
    tavlo::test::recordCalls();
    {
        // The track dialog opens over the table; the closer cancels it.
        tavlo::test::BoxCloser closer;
        closer.closeEveryDialog = true;
        // Row 0 is not current at this point, so the double click has to select it as well as open
        // the dialog, and cancelling the dialog does not undo the selection.
        window.mixerPanel.trackPanel().tableDoubleClicked(0, 1);
    }
    EXPECT_EQ(window.scorePage->editCursor().track, 0);
    EXPECT_TRUE(tavlo::callLog().contains(QStringLiteral("AddTrackPropertiesDialog::exec()")));
}

// Runs the port chooser with a scripted answer and checks three things: the port it offers first,
// the commit it makes, and that it stays shut during playback.
TEST(TrackPanel, PortChooserPreselectsTheStoredPortAndCommitsChanges)
{
    struct Case {
        int stored;
        const char* preselected;
        const char* chosen;
        bool committed;
    };
    // Stored ports outside the choices show as the nearest one: 0 appears as 1 and 7 as 4. In the
    // last case the answer equals the stored 2, so no commit may follow.
    const Case cases[] = {{0, "1", "3", true}, {7, "4", "2", true}, {2, "2", "2", false}};
    for (const Case& c : cases) {
        CommandWindow w;
        Json doc = makeDocument(2, 1);
        trackRecord(doc, 1)["port"] = c.stored;
        w.install(doc);
        BoxCloser closer;
        QString shown;
        closer.answers.insert(QStringLiteral("Port"), [&](QWidget* widget) {
            auto* dialog = qobject_cast<QInputDialog*>(widget);
            ASSERT_NE(dialog, nullptr);
            // Read before setTextValue() below replaces it, since this is the preselected port the
            // test is after.
            shown = dialog->textValue();
            EXPECT_EQ(dialog->labelText(), QStringLiteral("MIDI Output"));
            dialog->setTextValue(QLatin1String(c.chosen));
            dialog->accept();
        });
        tavlo::test::recordCalls();
        w.window->mixerPanel.trackPanel().tableDoubleClicked(1, 4);
        EXPECT_EQ(shown, QLatin1String(c.preselected)) << c.stored;
        EXPECT_EQ(w.window->scorePage->editCursor().track, 1);
        // Comparing whole lists covers both outcomes: exactly one commit with this text, or none
        // when the port did not change.
        EXPECT_EQ(commits(), c.committed ? QStringList{QStringLiteral("commitDocument(Track MIDI port)")} : QStringList())
            << c.stored;
        // The dialog works with text, but the document must hold a number: the answer "3" has to
        // be stored as the integer 3.
        if (c.committed)
            EXPECT_EQ(tavlo::trackRecord(w.window->session.score()->document, 1)["port"],
                      QString::fromLatin1(c.chosen).toInt());
    }
    // Nothing while playing.
    CommandWindow w;
    w.install(makeDocument(2, 1));
    BoxCloser closer;
    closer.answers.insert(QStringLiteral("Port"), nullptr);
    w.window->transport.setPlaying(true);
    w.window->mixerPanel.trackPanel().tableDoubleClicked(1, 4);
    // Gives a chooser that was opened through a queued call the chance to appear, so the empty
    // list below means that none was on its way.
    QCoreApplication::processEvents();
    EXPECT_TRUE(closer.closed.isEmpty());
    w.window->transport.setPlaying(false);
}

// Opens the channel menu for a normal and for a percussion track and reads its buttons without
// clicking one, which also shows that closing the menu commits nothing.
TEST(TrackPanel, ChannelChooserOffersTheTrackKindsChannels)
{
    for (bool percussion : {false, true}) {
        CommandWindow w;
        Json doc = makeDocument(1, 1);
        trackRecord(doc, 0)["isPercussionTrack"] = percussion;
        w.install(doc);
        BoxCloser closer;
        QList<bool> enabled;
        QList<QPoint> places;
        // Runs while the menu is open, the time at which its buttons exist, and copies their state
        // into lists that are checked after the menu has closed.
        closer.answers.insert(QStringLiteral("TrackChannelMenu"), [&](QWidget* menu) {
            for (int n = 1; n <= 16; ++n) {
                auto* button = menu->findChild<QToolButton*>(QStringLiteral("ChannelChoice%1").arg(n));
                ASSERT_NE(button, nullptr);
                enabled << button->isEnabled();
                auto* grid = qobject_cast<QGridLayout*>(button->parentWidget()->layout());
                int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
                grid->getItemPosition(grid->indexOf(button), &row, &column, &rowSpan, &columnSpan);
                // Stored as x = column and y = row, so the expected points below read (column,
                // row).
                places << QPoint(column, row);
            }
        });
        tavlo::test::recordCalls();
        w.window->mixerPanel.trackPanel().chooseChannel(0, false);
        // A failed ASSERT inside the lambda leaves just the lambda. This check stops the test
        // before a short list is indexed up to 15.
        ASSERT_EQ(enabled.size(), 16);
        // Channel 10 is the General MIDI drum channel: a percussion track may choose that one
        // alone, other tracks any of the remaining fifteen.
        for (int n = 1; n <= 16; ++n)
            EXPECT_EQ(enabled[n - 1], percussion ? n == 10 : n != 10) << n << " percussion " << percussion;
        // The lists start at 0, so index 6 is channel 7. Channels 1 to 7 fill the left column and
        // channel 8 starts the right one, where channel 16 lands in row 16 - 8 = 8.
        EXPECT_EQ(places[6], QPoint(0, 6));
        EXPECT_EQ(places[7], QPoint(1, 0));
        EXPECT_EQ(places[15], QPoint(1, 8));
        EXPECT_TRUE(commits().isEmpty());  // closed without a choice
    }
}

TEST(TrackPanel, TakenChannelsAdoptAndLinkSettings)
{
    // A (1, 2), B (2, 3) on port 1, D on port 2 using channel 1; C takes 3.
    Json doc = makeDocument(4, 1);
    // The document counts channels from 0 and the buttons from 1, so the pair {5, 6} means
    // channels 6 and 7 in the menu.
    const int channels[4][2] = {{0, 1}, {1, 2}, {5, 6}, {0, 4}};
    for (int t = 0; t < 4; ++t) {
        Json& channel = trackRecord(doc, t)["channel"];
        channel["channel"] = channels[t][0];
        channel["effectChannel"] = channels[t][1];
        // Volume and instrument differ per track, so a value found later tells which track it came
        // from: 11 and 21 can only be track 1's.
        channel["volume"] = 10 + t;
        channel["instrument"] = 20 + t;
    }
    trackRecord(doc, 3)["port"] = 2;
    CommandWindow w;
    w.install(doc);
    BoxCloser closer;
    int pick = 3;
    // Captures pick by reference, so assigning it later changes which button the same handler
    // clicks.
    closer.answers.insert(QStringLiteral("TrackChannelMenu"), [&](QWidget* menu) {
        menu->findChild<QToolButton*>(QStringLiteral("ChannelChoice%1").arg(pick))->click();
    });
    tavlo::test::recordCalls();
    // The second argument selects the channel to change: false for the main one, true for the
    // effect one. Button 3 is stored as 2.
    w.window->mixerPanel.trackPanel().chooseChannel(2, false);
    ASSERT_EQ(commits(), QStringList{QStringLiteral("commitDocument(Main MIDI channel)")});
    const Json& result = w.window->session.score()->document;
    const Json& c = tavlo::trackRecord(result, 2)["channel"];
    EXPECT_EQ(c["channel"], 2);
    EXPECT_EQ(c["volume"], 11);  // adopted from B, the first track on channel 3
    // The settings travel along shared channels. Track 2 now meets track 1 on channel 2, and track
    // 1 meets track 0 on channel 1, so track 0 changes too although it shares nothing with track 2
    // directly.
    for (int t : {0, 1, 2}) {
        EXPECT_EQ(tavlo::trackRecord(result, t)["channel"]["volume"], 11) << t;
        EXPECT_EQ(tavlo::trackRecord(result, t)["channel"]["instrument"], 21) << t;
    }
    EXPECT_EQ(tavlo::trackRecord(result, 3)["channel"]["volume"], 13);  // another port

    // The channel the track already has records nothing.
    pick = 1;
    // Starts a new log, so the commit from the first choice does not count. Button 1 is channel 0,
    // which track 0 already has.
    tavlo::test::recordCalls();
    w.window->mixerPanel.trackPanel().chooseChannel(0, false);
    EXPECT_TRUE(commits().isEmpty());
    pick = 5;
    w.window->mixerPanel.trackPanel().chooseChannel(0, true);
    EXPECT_EQ(commits(), QStringList{QStringLiteral("commitDocument(Effect MIDI channel)")});
}

// Covers tracks with no stored colour, with a part that is out of range and with parts missing.
TEST(TrackPanel, TrackColours)
{
    Json doc = makeDocument(5, 1);
    trackRecord(doc, 3).erase("color");
    for (int t : {0, 1})
        trackRecord(doc, t).erase("color");
    // A red of 300 is above 255, so this colour has to come out invalid instead of being clamped
    // or replaced by a default.
    trackRecord(doc, 2)["color"] = Json{{"r", 300}};
    // Only green is given. The missing red and blue are filled in with 80 and 190, as the last
    // check shows.
    trackRecord(doc, 4)["color"] = Json{{"g", 10}};
    CommandWindow w;
    w.install(doc);
    // The hues follow 210 + 67 * track, wrapped at 360. Track 1 gives 277, and track 3 gives 411,
    // which becomes 51.
    const struct {
        int track;
        int hue;
    } hues[] = {{0, 210}, {1, 277}, {3, 51}};
    for (const auto& c : hues) {
        const QColor colour = w.window->trackColor(c.track);
        EXPECT_EQ(colour.hsvHue(), c.hue) << c.track;
        EXPECT_EQ(colour.hsvSaturation(), 160) << c.track;
        EXPECT_EQ(colour.value(), 190) << c.track;
    }
    EXPECT_FALSE(w.window->trackColor(2).isValid());
    EXPECT_EQ(w.window->trackColor(4), QColor(80, 10, 190));
}

// Both folders hold a file of the same name, so the answer can depend only on where the path
// leads, not on the name.
TEST(TrackPanel, DrumPatternsFileBesideTheSettings)
{
    QTemporaryDir dir;
    const QString settings = dir.filePath(QStringLiteral("TavloGuitar.ini"));
    tavlo::test::writeFile(dir.filePath(QStringLiteral("Drum Patterns.gp5")), "x");
    QTemporaryDir other;
    tavlo::test::writeFile(other.filePath(QStringLiteral("Drum Patterns.gp5")), "x");
    const QString previous = QDir::currentPath();
    // Relative paths resolve against the current directory, so it has to be the settings folder
    // for the next two checks to find the file.
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    EXPECT_TRUE(tavlo::isDrumPatternsFile(QStringLiteral("Drum Patterns.gp5"), settings));
    EXPECT_TRUE(tavlo::isDrumPatternsFile(QStringLiteral("./Drum Patterns.gp5"), settings));
    // The current directory belongs to the whole process. It is put back before the temporary
    // folder is deleted and before other tests run.
    QDir::setCurrent(previous);
    EXPECT_FALSE(tavlo::isDrumPatternsFile(QString(), settings));
    EXPECT_FALSE(tavlo::isDrumPatternsFile(other.filePath(QStringLiteral("Drum Patterns.gp5")), settings));
}

// A click near the right edge has to scroll the overview on, and a click in the middle must leave
// it where it is.
TEST(TrackPanel, OverviewClickNearTheEdgeScrollsOneColumn)
{
    CommandWindow w;
    w.install(makeDocument(1, 60));
    MainWindow& window = *w.window;
    TrackOverview& overview = *window.trackOverview;
    overview.resize(600, 200);
    overview.show();
    // Lets the layout run, since the column positions and the viewport width measured below are of
    // use only once the widget has its real size.
    QCoreApplication::processEvents();
    const int width = overview.viewport()->width();
    ASSERT_GT(width, 100);
    int edgeBar = -1;
    for (int bar = 0; bar < 60; ++bar) {
        const QRect r = overview.visualRect(overview.model()->index(0, bar));
        // Takes the first bar whose centre lies past 93% of the width, for example past 558 in a
        // viewport 600 wide.
        if ((r.left() + r.right()) / 2 > 0.93 * width) {
            edgeBar = bar;
            break;
        }
    }
    ASSERT_GE(edgeBar, 0);
    const int before = overview.horizontalScrollBar()->value();
    window.mixerPanel.trackPanel().overviewCellClicked(0, edgeBar);
    EXPECT_EQ(window.scorePage->editCursor().bar, edgeBar);
    EXPECT_GE(overview.horizontalScrollBar()->value(), before + overview.columnWidth(0));
    const int middle = overview.horizontalScrollBar()->value();
    int centreBar = -1;
    for (int bar = 0; bar < 60; ++bar) {
        // visualRect() is relative to the viewport, so after the scroll the bars have to be
        // measured again to find one between 40% and 60%.
        const QRect r = overview.visualRect(overview.model()->index(0, bar));
        const int c = (r.left() + r.right()) / 2;
        if (c > 0.4 * width && c < 0.6 * width) {
            centreBar = bar;
            break;
        }
    }
    ASSERT_GE(centreBar, 0);
    window.mixerPanel.trackPanel().overviewCellClicked(0, centreBar);
    EXPECT_EQ(overview.horizontalScrollBar()->value(), middle);
}

// The instrument cell opens the mix table of the change that put the
// instrument in force at the cursor; before it, or when a later change went
// back to the track's own instrument, the track's instrument dialog opens.
TEST(TrackPanel, InstrumentCellOpensTheChangeThatSetTheInstrument)
{
    // The changes below put track 1 through 25, 30, 30 with a new volume, and 25 again, one state
    // per bar.
    Json doc = makeDocument(2, 4);
    trackRecord(doc, 1)["channel"]["instrument"] = 25;
    const auto setInstrument = [&](int bar, int program) {
        Json mix = tavlo::gp::defaultObject("MixTableChange");
        mix["instrument"] = Json{{"value", program}};
        // Goes on beat 1 of the bar, so each instrument change lies inside its bar and not at its
        // start.
        tavlo::test::beatsOf(doc, 1, bar)[1]["effect"]["mixTableChange"] = mix;
    };
    setInstrument(1, 30);
    Json volume = tavlo::gp::defaultObject("MixTableChange");
    // A change without an instrument. The search back from bar 2 has to pass over it and go on to
    // the change in bar 1.
    volume["volume"] = Json{{"value", 9}};
    tavlo::test::beatsOf(doc, 1, 2)[0]["effect"]["mixTableChange"] = volume;
    setInstrument(3, 25);
    CommandWindow w;
    w.install(doc);
    MainWindow& window = *w.window;
    ASSERT_EQ(window.session.score()->tracks[1].instrument, 25);
    std::vector<std::array<int, 4>> opened;
    // The page's mix-table request is recorded instead of opening the dialog.
    QObject::disconnect(window.scorePage, &ScorePage::mixTableActivated, &window, nullptr);
    QObject::connect(window.scorePage, &ScorePage::mixTableActivated, [&](int track, int bar, int voice, int beat) {
        opened.push_back({track, bar, voice, beat});
    });
    const struct {
        int cursorBar;
        bool mixTable;
    } cases[] = {{0, false}, {1, true}, {2, true}, {3, false}};
    for (const auto& c : cases) {
        opened.clear();
        window.moveCursorToBar(c.cursorBar);
        // The cursor is on track 0 while track 1 is asked about, so only its place in time counts.
        // It stands after beat 1, where a change in the same bar is already in force.
        window.scorePage->setCursor({0, c.cursorBar, 0, 3, 1});
        tavlo::test::recordCalls();
        {
            tavlo::test::BoxCloser closer;
            closer.closeEveryDialog = true;
            window.mixerPanel.trackPanel().editInstrument(1);
        }
        const bool dialog = tavlo::callLog().contains(QStringLiteral("InstrumentDialog::exec()"));
        if (c.mixTable) {
            ASSERT_EQ(opened.size(), 1u) << c.cursorBar;
            // Track 1, bar 1, voice 0, beat 1. The answer is the same from bar 2, since the change
            // found there sets only the volume.
            EXPECT_EQ(opened[0], (std::array<int, 4>{1, 1, 0, 1})) << c.cursorBar;
            EXPECT_FALSE(dialog) << c.cursorBar;
        } else {
            EXPECT_TRUE(opened.empty()) << c.cursorBar;
            EXPECT_TRUE(dialog) << c.cursorBar;
        }
    }
}
