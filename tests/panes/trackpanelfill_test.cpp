// The track panel's fill: one table row and one overview row per track, the
// solo and mute buttons as the records say, the overview's bar columns with
// their marker titles, and a fill for a score with fewer tracks.

#include "document_builders.h"
#include "edit/undostack.h"
#include "model/access.h"
#include "model/reader.h"
#include "model/score.h"
#include "panes/mixerpanel.h"
#include "panes/trackpanelfill.h"
#include "playback/transport.h"
#include "shell/preferences.h"
#include "view/overview.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QStringList>
#include <QTableWidget>
#include <QToolButton>

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace {

using tavlo::Json;

// Gives the mixer a score and a table and nothing else. The other getters return null, false, -1
// or an empty value, and the callbacks have empty bodies, so whatever the mixer asks for or
// reports beyond those two has no effect on a test.
class Host final : public tavlo::MixerHost {
public:
    // Neither this pointer nor the table's is owned. The fixture sets the table once in its
    // constructor and the score anew on each fill, so a score has to outlive the use of the
    // fixture it was filled into.
    tavlo::Score* score = nullptr;
    QTableWidget* table = nullptr;
    tavlo::Score* mixerScore() const override { return score; }
    bool mixerLocked() const override { return false; }
    QTableWidget* mixerTable() const override { return table; }
    QSlider* findMixerSlider(const QString&) const override { return nullptr; }
    ScorePage* mixerPage() const override { return nullptr; }
    const tavlo::PatchCatalogue* mixerPatches() const override { return nullptr; }
    int mixerPreviewOutput(const Json&) const override { return -1; }
    void mixerEdited() override {}
    void mixerLabelMade() const override {}
    TrackOverview* trackOverviewTable() const override { return nullptr; }
    QComboBox* trackChooser() const override { return nullptr; }
    TrackLabelGutter* trackGutter() const override { return nullptr; }
    ScoreScrollArea* scoreScrollArea() const override { return nullptr; }
    QWidget* trackChooserParent() override { return nullptr; }
    void followTrackInPianoRoll(int) override {}
    bool focusTrackPianoRoll() override { return false; }
    void rememberCursor() override {}
    void syncCursorActions(bool) override {}
    void centerOnCursor() override {}
    void updateStatusBar() override {}
    void updatePlayhead() override {}
    void updateActions() override {}
    void focusEditor() override {}
    void moveCursorToBar(int) override {}
    bool seekPlayback(long) override { return false; }
    void trackProperties(bool) override {}
    tavlo::Cursor cursorSelection() const override { return {}; }
    void commitDocument(QString, Json, tavlo::Cursor, int) override {}
};

// Members are destroyed in reverse order of declaration, so the mixer goes before the host,
// transport, undo stack and preferences it was attached to. Keep those four above it.
struct Fixture {
    Host host;
    tavlo::midi::Transport transport;
    MemoryUndoStack undoStack;
    Preferences preferences;
    tavlo::MixerPanel mixer;
    // Starts without rows but with ten columns, 0 to 9. The tests read up to column 9, the pan
    // strip, and the row count has to come from the fill.
    QTableWidget table{0, 10};
    TrackOverview overview;
    // One entry per call of the switch callback, in call order: track, key, new state. The key is
    // stored as a std::string, so the comparison is by text and not by pointer.
    std::vector<std::tuple<int, std::string, bool>> switches;

    Fixture()
    {
        host.table = &table;
        mixer.attach(host, transport, undoStack, preferences);
    }

    // Points the host at the score before filling, so that the mixer finds the same score through
    // its host as the fill gets directly. The two lambdas are the panel's callbacks: one records
    // switches, the other answers red for any track.
    void fill(tavlo::Score& score)
    {
        host.score = &score;
        tavlo::fillTrackPanel(table, overview, score, mixer,
                              {[this](int track, const char* key, bool on) { switches.emplace_back(track, key, on); },
                               [](int) { return QColor(Qt::red); }});
    }

    // Looks inside the cell widget for a button named after kind and row, such as "TrackMute_2".
    // Solo sits in column 2, and any other kind is looked up in column 3. The result is null when
    // the cell has no widget or holds no such button, so tests assert on it before they click.
    QToolButton* button(const char* kind, int row) const
    {
        QWidget* cell = table.cellWidget(row, QLatin1String(kind) == QLatin1String("TrackSolo_") ? 2 : 3);
        return cell ? cell->findChild<QToolButton*>(QLatin1String(kind) + QString::number(row)) : nullptr;
    }
};

// Three tracks and four bars. Track 0 is muted, track 1 is solo and track 2 is neither, which
// gives each row of the table a different pair of button states.
Json threeTracksWithMarker()
{
    Json document = tavlo::test::makeDocument(3, 4);
    Json& tracks = tavlo::trackList(document);
    tracks[0]["isMute"] = true;
    tracks[1]["isSolo"] = true;
    tracks[2]["isSolo"] = "yes";  // not a boolean: off
    // Index 2 is the third bar, so just the header that reads "3" gets the title as its tooltip.
    document["song"]["measureHeaders"][2]["marker"] = Json{{"$type", "Marker"}, {"title", "Bridge"}};
    return document;
}

TEST(TrackPanelFill, RowsButtonsAndBarColumnsFollowTheScore)
{
    Fixture f;
    tavlo::Score score = tavlo::Reader::fromDocument(threeTracksWithMarker());
    f.fill(score);

    // The counts are asserted, not just expected, because the loops below dereference items by row
    // and column, and a missing one would be a null pointer.
    ASSERT_EQ(f.table.rowCount(), 3);
    ASSERT_EQ(f.overview.rowCount(), 3);
    ASSERT_EQ(f.overview.columnCount(), 4);
    // (row, solo on, mute on)
    const std::tuple<int, bool, bool> rows[] = {{0, false, true}, {1, true, false}, {2, false, false}};
    for (const auto& [row, solo, mute] : rows) {
        SCOPED_TRACE(row);
        ASSERT_NE(f.button("TrackSolo_", row), nullptr);
        ASSERT_NE(f.button("TrackMute_", row), nullptr);
        EXPECT_EQ(f.button("TrackSolo_", row)->isChecked(), solo);
        EXPECT_EQ(f.button("TrackMute_", row)->isChecked(), mute);
        EXPECT_EQ(f.table.item(row, 1)->text(), QStringLiteral("Track %1").arg(row + 1));
        EXPECT_TRUE(f.table.item(row, 1)->font().bold());
        EXPECT_EQ(f.table.item(row, 5)->text(), QString::number(row + 1)) << "1-based channel";
        EXPECT_EQ(f.table.rowHeight(row), 24);
        EXPECT_EQ(f.overview.verticalHeader()->sectionSize(row), 24);
        EXPECT_NE(f.table.cellWidget(row, 8), nullptr) << "volume strip";
        EXPECT_NE(f.table.cellWidget(row, 9), nullptr) << "pan strip";
    }
    for (int bar = 0; bar < 4; ++bar) {
        SCOPED_TRACE(bar);
        const QTableWidgetItem* header = f.overview.horizontalHeaderItem(bar);
        ASSERT_NE(header, nullptr);
        EXPECT_EQ(header->text(), QString::number(bar + 1));
        EXPECT_EQ(header->toolTip(), bar == 2 ? QStringLiteral("Bridge") : QString());
    }

    // A click asks for the switch of its own row and key.
    f.button("TrackMute_", 2)->click();
    // Both switches are off before the click, so each reports true. The whole list is compared,
    // which also shows that the fill itself reported nothing when it set the mute of row 0 and the
    // solo of row 1.
    f.button("TrackSolo_", 0)->click();
    const std::vector<std::tuple<int, std::string, bool>> expected = {{2, "isMute", true}, {0, "isSolo", true}};
    EXPECT_EQ(f.switches, expected);
}

TEST(TrackPanelFill, AFillForFewerTracksLeavesNoRowOfTheLastScore)
{
    Fixture f;
    tavlo::Score first = tavlo::Reader::fromDocument(threeTracksWithMarker());
    f.fill(first);
    tavlo::Score second = tavlo::Reader::fromDocument(tavlo::test::makeDocument(1, 2));
    // Runs on the widgets of the first fill, going from three tracks and four bars to one track
    // and two bars.
    f.fill(second);

    EXPECT_EQ(f.table.rowCount(), 1);
    EXPECT_EQ(f.overview.rowCount(), 1);
    EXPECT_EQ(f.overview.columnCount(), 2);
    ASSERT_NE(f.button("TrackMute_", 0), nullptr);
    // Track 0 was muted in the first score, so a button carried over with its state would still be
    // checked here.
    EXPECT_FALSE(f.button("TrackMute_", 0)->isChecked()) << "the new record's switch, not the old row's";
    EXPECT_EQ(f.overview.horizontalHeaderItem(1)->toolTip(), QString());
    // The first fill's buttons are gone from the table once the replaced
    // cell widgets are deleted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QStringList names;
    for (const QToolButton* button : f.table.findChildren<QToolButton*>())
        names << button->objectName();
    // Sorted because the order of the children found is of no interest. The list has to hold
    // exactly one mute and one solo button, both of row 0.
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("TrackMute_0"), QStringLiteral("TrackSolo_0")}));
    f.button("TrackSolo_", 0)->click();
    // Exactly one report: the click must not also reach a callback left from the first fill.
    ASSERT_EQ(f.switches.size(), 1u);
    EXPECT_EQ(std::get<0>(f.switches[0]), 0);
}

}  // namespace
