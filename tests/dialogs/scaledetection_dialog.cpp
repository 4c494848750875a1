// Intelligent scale detection: ranking, range, weights, banjo capo and applying.

#include "edit_documents.h"
#include "dialogs/scaledetection.h"
#include "theory/scales.h"

#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

using namespace tavlo;
using dialogs::IntelligentScaleDetection;

namespace {

// One bar per list; each list entry is a beat of (string, fret) notes in voice 0.
Json songWith(std::initializer_list<std::vector<std::pair<int, int>>> beats, int bars = 1)
{
    Json document = test::documentWith(bars);
    Json& list = test::beatsOf(document, 0, 0);
    list = Json::array();
    for (const auto& notes : beats) {
        Json b = test::beat(test::duration(4), 1);
        for (const auto& [string, fret] : notes)
            b["notes"].push_back(test::note(string, fret));
        list.push_back(std::move(b));
    }
    editing::rebuildTimeline(document);
    return document["song"];
}

// C, E and G as quarter notes on standard tuning: 60 (string 2 fret 1),
// 64 (string 1 open) and 67 (string 1 fret 3).
Json cMajorTriad()
{
    return songWith({{{2, 1}}, {{1, 0}}, {{1, 3}}});
}

QStringList row(const QTreeWidget* tree, int index)
{
    const QTreeWidgetItem* item = tree->topLevelItem(index);
    if (!item)
        return {};
    return {item->text(0), item->text(1), item->text(2), item->text(3)};
}

}  // namespace

TEST(ScaleDetection, RanksTheDiatonicModesOfATriad)
{
    // The song the dialog is built from is gone before it is shown: the
    // dialog reads its own copy.
    auto song = std::make_unique<Json>(cMajorTriad());
    IntelligentScaleDetection d(*song, 0, 0, nullptr);
    song.reset();
    EXPECT_EQ(d.objectName(), "IntelligentScaleDetectionDialog");
    EXPECT_EQ(d.windowTitle(), "Intelligent Scale Detection");
    EXPECT_EQ(d.analysisCount, 0);  // built, not analysed
    d.show();
    ASSERT_EQ(d.analysisCount, 1);
    const QTreeWidget* tree = d.results;
    ASSERT_EQ(tree->topLevelItemCount(), 25);  // 7 modes x 12 roots, the best 25
    const QStringList expected[] = {
        {"C Ionian Mode", "100%", "71%", "C, D, E, F, G, A, B"},
        {"C Lydian Mode", "100%", "71%", "C, D, E, F#, G, A, B"},
        {"C Mixolydian Mode", "100%", "71%", "C, D, E, F, G, A, A#"},
        {"E Phrygian Mode", "100%", "46%", "E, F, G, A, B, C, D"},
        {"E Aeolian Mode", "100%", "46%", "E, F#, G, A, B, C, D"},
        {"E Locrian Mode", "100%", "46%", "E, F, G, A, A#, C, D"},
    };
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(row(tree, i), expected[i]) << i;
    EXPECT_EQ(tree->currentItem(), tree->topLevelItem(0));
    EXPECT_TRUE(d.setScale->isEnabled());
    EXPECT_EQ(tree->topLevelItem(0)->data(0, Qt::UserRole).toInt(), 0);
    const auto& library = scales::library();
    EXPECT_EQ(library[size_t(tree->topLevelItem(0)->data(0, Qt::UserRole + 1).toInt())].name, "Ionian Mode");

    // Every scale of five to nine notes competes once the box is cleared;
    // one analysis runs after the event loop.
    d.basicOnly->setChecked(false);
    EXPECT_FALSE(d.results->isEnabled());
    EXPECT_FALSE(d.setScale->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.analysisCount == 2; }));
    ASSERT_EQ(tree->topLevelItemCount(), 25);
    for (int i = 0; i < 25; ++i) {
        const int index = tree->topLevelItem(i)->data(0, Qt::UserRole + 1).toInt();
        const size_t n = library[size_t(index)].semitones.size();
        EXPECT_TRUE(n >= 5 && n <= 9) << row(tree, i).join('|').toStdString();
        EXPECT_FALSE(row(tree, i)[0].contains("Chromatic")) << i;
    }
}

TEST(ScaleDetection, EqualScoresKeepLibraryThenRootOrder)
{
    // A lone C: the seven modes on C lead; after them every mode holding C
    // scores the same, listed by library index, then by root.
    IntelligentScaleDetection d(songWith({{{2, 1}}}), 0, 0, nullptr);
    d.show();
    const QTreeWidget* tree = d.results;
    ASSERT_EQ(tree->topLevelItemCount(), 25);
    std::vector<std::pair<int, int>> tied;
    for (int i = 0; i < 25; ++i) {
        const QTreeWidgetItem* item = tree->topLevelItem(i);
        const int root = item->data(0, Qt::UserRole).toInt();
        const int scale = item->data(0, Qt::UserRole + 1).toInt();
        EXPECT_EQ(root == 0, i < 7) << row(tree, i).join('|').toStdString();
        if (i >= 7) {
            EXPECT_EQ(row(tree, i)[1], "100%");
            tied.emplace_back(scale, root);
        }
    }
    EXPECT_TRUE(std::is_sorted(tied.begin(), tied.end()));
    EXPECT_EQ(std::adjacent_find(tied.begin(), tied.end()), tied.end());
}

TEST(ScaleDetection, BeatWeights)
{
    const struct {
        Json duration;
        double weight;
    } cases[] = {
        {test::duration(8, true), 0.75},
        {test::duration(8, false, 3, 2), 1.0 / 3.0},
        {test::duration(1), 4.0},
        {test::duration(4), 1.0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(IntelligentScaleDetection::beatWeight(c.duration), c.weight) << c.duration.dump();
    Json broken = test::duration(0);
    broken["tuplet"]["enters"] = 0;
    broken["tuplet"]["times"] = 0;
    EXPECT_DOUBLE_EQ(IntelligentScaleDetection::beatWeight(broken), 4.0);  // values below 1 count as 1
}

TEST(ScaleDetection, NothingToAnalyse)
{
    struct Case {
        const char* name;
        Json song;
    };
    Json percussion = cMajorTriad();
    percussion["tracks"][0]["isPercussionTrack"] = true;
    Json dead = songWith({});
    dead["tracks"][0]["measures"][0]["voices"][0]["beats"] =
        Json::array({test::beat(test::duration(4), 1, {test::note(1, 0, 3), test::note(9, 0)})});
    for (const Case& c : {Case{"percussion", percussion}, Case{"dead and off the strings", dead},
                          Case{"empty bar", songWith({})}}) {
        IntelligentScaleDetection d(c.song, 0, 0, nullptr);
        d.show();
        EXPECT_EQ(d.results->topLevelItemCount(), 0) << c.name;
        EXPECT_EQ(d.results->toolTip(), "No pitched notes in this range.") << c.name;
        EXPECT_FALSE(d.setScale->isEnabled()) << c.name;
    }
}

TEST(ScaleDetection, RangeChangesAnalyseOnceWhenShown)
{
    IntelligentScaleDetection d(songWith({{{1, 0}}}, 4), 0, 1, nullptr);
    EXPECT_EQ(d.firstBar->value(), 2);
    EXPECT_FALSE(d.firstBar->isEnabled());
    d.barRange->setChecked(true);  // hidden: schedules nothing
    d.firstBar->setValue(3);
    EXPECT_FALSE(d.analysisTimer.isActive());
    d.show();
    ASSERT_EQ(d.analysisCount, 1);
    EXPECT_EQ(d.results->topLevelItemCount(), 0);  // bar 3 holds no notes

    d.firstBar->setValue(4);
    EXPECT_EQ(d.lastBar->value(), 4);
    d.lastBar->setValue(1);
    EXPECT_EQ(d.firstBar->value(), 1);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(d.analysisCount, 2);
    EXPECT_GT(d.results->topLevelItemCount(), 0);  // bar 1 holds the E
}

TEST(ScaleDetection, SelectionVoicesAndTheBanjoCapo)
{
    // Voice 1 holds C, voice 2 holds F#.
    Json song = songWith({{{2, 1}}});
    song["tracks"][0]["measures"][0]["voices"][1]["beats"] =
        Json::array({test::beat(test::duration(4), 1, {test::note(1, 2)})});
    auto first = [](IntelligentScaleDetection& d) { return d.results->topLevelItem(0)->text(3); };
    for (bool all : {false, true}) {
        IntelligentScaleDetection d(song, 0, 0, nullptr);
        d.selectionFirstBar = 0;
        d.selectionLastBar = 0;
        d.selectionVoice = 0;
        d.selectionStartTick = 0;
        d.selectionEndTick = 1 << 20;
        d.selectionOnly->setEnabled(true);
        d.selectionOnly->setChecked(true);
        d.allTracks->setChecked(all);
        d.show();
        ASSERT_GT(d.results->topLevelItemCount(), 0);
        // Only C: the best row holds C; with both voices it holds F# too.
        EXPECT_EQ(first(d).contains("F#"), all) << all;
    }

    // A five-string banjo (62, 59, 55, 50, 67): string 5 fret 0 sounds G,
    // plus 2 with capo 7 (A), plus 0 with capo 3.
    for (const auto& [capo, root] : {std::pair<int, const char*>{7, "A"}, {3, "G"}}) {
        Json banjo = songWith({{{5, 0}}});
        Json& track = banjo["tracks"][0];
        Json strings = Json::array();
        for (int pitch : {62, 59, 55, 50, 67}) {
            Json s = track["strings"][0];
            s["value"] = pitch;
            strings.push_back(s);
        }
        track["strings"] = strings;
        track["isBanjoTrack"] = true;
        track["offset"] = capo;
        IntelligentScaleDetection d(banjo, 0, 0, nullptr);
        d.show();
        ASSERT_GT(d.results->topLevelItemCount(), 0);
        EXPECT_TRUE(d.results->topLevelItem(0)->text(0).startsWith(QString::fromLatin1(root) + " ")) << capo;
    }
}

TEST(ScaleDetection, ApplyingCallsBackAndAccepts)
{
    {
        IntelligentScaleDetection d(cMajorTriad(), 0, 0, nullptr);
        std::vector<std::pair<int, int>> applied;
        d.onApply = [&](int root, int scale) { applied.emplace_back(root, scale); };
        d.show();
        d.results->setCurrentItem(d.results->topLevelItem(3));
        d.setScale->click();
        ASSERT_EQ(applied.size(), 1u);
        EXPECT_EQ(applied[0].first, 4);
        EXPECT_EQ(scales::library()[size_t(applied[0].second)].name, "Phrygian Mode");
        EXPECT_EQ(d.result(), QDialog::Accepted);
    }
    {
        // A double click applies its row.
        IntelligentScaleDetection d(cMajorTriad(), 0, 0, nullptr);
        std::vector<std::pair<int, int>> applied;
        d.onApply = [&](int root, int scale) { applied.emplace_back(root, scale); };
        d.show();
        d.results->setCurrentItem(d.results->topLevelItem(1));  // as the first click does
        emit d.results->itemDoubleClicked(d.results->topLevelItem(1), 0);
        ASSERT_EQ(applied.size(), 1u);
        EXPECT_EQ(applied[0].first, 0);
        EXPECT_EQ(scales::library()[size_t(applied[0].second)].name, "Lydian Mode");
        EXPECT_FALSE(d.isVisible());
        EXPECT_EQ(d.result(), QDialog::Accepted);
    }
    // Without a receiver a double click leaves the dialog open.
    IntelligentScaleDetection d(cMajorTriad(), 0, 0, nullptr);
    d.show();
    emit d.results->itemDoubleClicked(d.results->topLevelItem(0), 0);
    EXPECT_TRUE(d.isVisible());
    d.reject();
}
