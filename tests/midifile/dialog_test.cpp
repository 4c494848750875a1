/*
 * Drives the MIDI export dialog without showing it: each test builds a small score in memory,
 * constructs the dialog over it, finds widgets by object name and changes them through setChecked
 * or setCurrentIndex. Results are read back through exportFlags, trackOptions, options and
 * selectedDrumMap, or from the widgets themselves. Drum map files live in a temporary folder and
 * are written before the dialog is constructed, because the combo is already filled when the
 * constructor returns.
 */
#include "midifile/exportmididialog.h"

#include "../playback/playback_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tavlo;
using namespace tavlo::playbacktest;
using tavlo::midiExport::ExportMidiDialog;
using tavlo::midiExport::ExportOptions;

namespace {

// Holds just the instrument entry of a mix-table change, in the shape a beat's mixTableChange
// takes, so the program is the one thing that changes at that beat.
Json instrumentChange(double program)
{
    return Json{{"instrument", Json{{"value", program}, {"duration", 0}, {"allTracks", false}}}};
}

// One bar with a single open-string quarter note. Percussion is only a flag here; the note is the
// same for a kit and a guitar, so differences between rows come from the instrument and the flag.
Track track(const std::string& name, int instrument, bool percussion = false)
{
    Track t = guitar(1, name);
    t.instrument = instrument;
    t.isPercussion = percussion;
    addBeat(t.bars[0], 4, {{1, 0}});
    return t;
}

// Records a failure naming the missing box but still returns the null pointer, since ASSERT_NE
// needs a function returning void. Callers that use the result at once depend on the box being
// there.
QCheckBox* box(const QDialog& dialog, const QString& name)
{
    auto* found = dialog.findChild<QCheckBox*>(name);
    EXPECT_NE(found, nullptr) << name.toStdString();
    return found;
}

// Row boxes are named from the zero-based row and the column's header label, so row 0 and "Guitar"
// look up "MidiExport_0_Guitar".
QCheckBox* rowBox(const QDialog& dialog, int row, const char* column)
{
    return box(dialog, QStringLiteral("MidiExport_%1_%2").arg(row).arg(QLatin1String(column)));
}

// Looks the button up by its standard role, not its caption, so the "Export" caption can be
// checked on its own.
QPushButton* exportButton(const QDialog& dialog)
{
    return dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
}

// An empty drum folder, so the dialog never depends on the shipped maps.
struct DrumFolder {
    // Removes the folder and its files when the struct goes out of scope, so a test declares it
    // ahead of the dialogs that read from it.
    QTemporaryDir dir;

    // The file is closed by its destructor on return, which puts the content on disk before a
    // dialog loads the folder. A failed open ends this function only; the calling test runs on
    // with the failure recorded.
    void add(const QString& name, const QByteArray& content)
    {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    QString path() const { return dir.path(); }
};

}  // namespace

// The kit sits at row 1 between pitched tracks, so a rule for drum rows that hit its neighbours
// would show. Rows follow the score's track order, and their captions count from one: row 3 reads
// "4. Pad".
TEST(ExportMidiDialog, LayoutColumnsAndBoxes)
{
    DrumFolder drums;
    const Score score = scoreOf({track("Lead", 25), track("Kit", 0, true), track("Bass", 33), track("Pad", 88)});
    ExportMidiDialog dialog(score, {}, drums.path(), nullptr);
    EXPECT_EQ(dialog.objectName(), "ExportMidiDialog");
    EXPECT_EQ(dialog.windowTitle(), "Export MIDI");
    EXPECT_EQ(dialog.size(), QSize(800, 420));
    EXPECT_EQ(exportButton(dialog)->text(), "Export");
    EXPECT_EQ(dialog.findChild<QGroupBox*>()->title(), "Drum Mapping");
    EXPECT_EQ(dialog.findChild<QGroupBox*>()->width(), 272);

    // ASSERT stops the test here, because everything below goes through this pointer.
    auto* table = dialog.findChild<QTableWidget*>(QStringLiteral("MidiExportTracks"));
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->rowCount(), 4);
    EXPECT_EQ(table->minimumWidth(), 455);
    EXPECT_FALSE(table->verticalHeader()->isVisible());
    EXPECT_FALSE(table->horizontalHeader()->stretchLastSection());
    EXPECT_EQ(table->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(table->selectionMode(), QAbstractItemView::NoSelection);
    EXPECT_TRUE(table->alternatingRowColors());
    for (int r = 0; r < table->rowCount(); ++r)
        EXPECT_EQ(table->rowHeight(r), 27) << r;
    EXPECT_EQ(table->item(0, 1)->text(), "1. Lead");
    EXPECT_EQ(table->item(3, 1)->text(), "4. Pad");

    // One record serves three checks: the header cell, the boxes in that column and the matching
    // group box. The label must equal both the header text and the last part of the row boxes'
    // object names.
    struct Column {
        const char* label;
        const char* toolTip;
        int width; // 0: stretches
    };
    const Column columns[] = {
        {"Export", "Include this track. Defaults to the current solo/mute status.", 55},
        {"Track", "Track name.", 0},
        {"Guitar", "Transpose notes +12; normal velocity 110, palm mute 40, pinch harmonic 127 at the written pitch.",
         57},
        {"Split", "Create separate MIDI tracks when the instrument program changes.", 46},
        {"Clean", "Strip CC (Control Change) and Program Change messages after splitting. Keep pitch bends.", 49},
    };
    QHeaderView* header = table->horizontalHeader();
    for (int c = 0; c < 5; ++c) {
        SCOPED_TRACE(columns[c].label);
        EXPECT_EQ(table->horizontalHeaderItem(c)->text(), columns[c].label);
        EXPECT_EQ(table->horizontalHeaderItem(c)->toolTip(), columns[c].toolTip);
        // Width 0 marks the Track column, which stretches and holds text instead of boxes, so
        // looking for a row box there would fail.
        if (columns[c].width > 0) {
            EXPECT_EQ(header->sectionResizeMode(c), QHeaderView::Fixed);
            EXPECT_EQ(header->sectionSize(c), columns[c].width);
            // Every row's box carries the column's name and tool tip and sits
            // in the cell's container.
            for (int r = 0; r < table->rowCount(); ++r) {
                QCheckBox* check = rowBox(dialog, r, columns[c].label);
                ASSERT_NE(check, nullptr);
                EXPECT_EQ(check->toolTip(), columns[c].toolTip);
                // The box is a child of the cell widget and not the cell widget itself, so code
                // that wants the box must search inside the container.
                EXPECT_EQ(check->parentWidget(), table->cellWidget(r, c));
            }
        } else {
            EXPECT_EQ(header->sectionResizeMode(c), QHeaderView::Stretch);
        }
    }
    // The group's boxes repeat the column tool tips.
    EXPECT_EQ(box(dialog, "MidiExportAlwaysShreddage")->toolTip(), columns[2].toolTip);
    // The indexes follow the columns array above: 3 is Split and 4 is Clean.
    EXPECT_EQ(box(dialog, "MidiExportAlwaysSplit")->toolTip(), columns[3].toolTip);
    EXPECT_EQ(box(dialog, "MidiExportAlwaysClean")->toolTip(), columns[4].toolTip);
    EXPECT_EQ(box(dialog, "MidiExportMarkers")->toolTip(), "Include section markers as MIDI markers.");
    // The Guitar box is off on the drum track only.
    EXPECT_TRUE(rowBox(dialog, 0, "Guitar")->isEnabled());
    EXPECT_FALSE(rowBox(dialog, 1, "Guitar")->isEnabled());
    // With an empty drum folder nothing can fail to load, and the error label is then not created
    // at all, as opposed to being hidden or blank.
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("MidiExportDrumMapErrors")), nullptr);
}

// A row starts ticked when its track is not muted and, if some track is soloed, is soloed itself.
// In the last case the solo on A rules out B and C while A's own mute rules out A, so no row is
// ticked and the button is disabled.
TEST(ExportMidiDialog, ExportBoxesFollowSoloAndMute)
{
    struct Case {
        const char* what;
        // One pair per track, solo first and mute second.
        std::vector<std::pair<bool, bool>> soloMute;
        std::vector<bool> ticked;
    };
    const Case cases[] = {
        {"no solo, no mute", {{false, false}, {false, false}, {false, false}}, {true, true, true}},
        {"a muted track", {{false, false}, {false, true}, {false, false}}, {true, false, true}},
        {"one soloed track", {{false, false}, {true, false}, {false, false}}, {false, true, false}},
        {"two soloed tracks", {{true, false}, {true, false}, {false, false}}, {true, true, false}},
        {"a muted soloed track", {{true, true}, {false, false}, {false, false}}, {false, false, false}},
    };
    DrumFolder drums;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Score score = scoreOf({track("A", 25), track("B", 25), track("C", 25)});
        for (std::size_t t = 0; t < c.soloMute.size(); ++t) {
            // Both flags go into the track records before the dialog is built, since its starting
            // ticks are taken from them.
            trackRecord(score, t)["isSolo"] = c.soloMute[t].first;
            trackRecord(score, t)["isMute"] = c.soloMute[t].second;
        }
        ExportMidiDialog dialog(score, {}, drums.path(), nullptr);
        EXPECT_EQ(dialog.exportFlags(), c.ticked);
        const bool any = std::find(c.ticked.begin(), c.ticked.end(), true) != c.ticked.end();
        EXPECT_EQ(exportButton(dialog)->isEnabled(), any);
    }
}

// The button state must be worked out again on each toggle, in both directions: one ticked row of
// two is enough, none disables it, and ticking a row brings it back.
TEST(ExportMidiDialog, ExportButtonNeedsOneTickedTrack)
{
    DrumFolder drums;
    ExportMidiDialog dialog(scoreOf({track("A", 25), track("B", 0)}), {}, drums.path(), nullptr);
    QPushButton* ok = exportButton(dialog);
    EXPECT_TRUE(ok->isEnabled());
    rowBox(dialog, 0, "Export")->setChecked(false);
    EXPECT_TRUE(ok->isEnabled());
    rowBox(dialog, 1, "Export")->setChecked(false);
    EXPECT_FALSE(ok->isEnabled());
    rowBox(dialog, 1, "Export")->setChecked(true);
    EXPECT_TRUE(ok->isEnabled());
    EXPECT_EQ(dialog.exportFlags(), (std::vector<bool>{false, true}));
}

// A track counts as guitar-like when it is not percussion and its own program, or one set by a
// mix-table change, is 24 to 31, 33 or 34. The cases stand on both sides of each limit: 23 and 35
// fail, 24 and 34 pass, and 32 is the gap. The percussion flag wins over both sources, as the two
// drum cases show.
TEST(ExportMidiDialog, GuitarLikeTracks)
{
    struct Case {
        const char* what;
        int instrument;
        bool percussion;
        // Program 0 is a valid value, so the marker for no change has to be negative.
        double mixProgram; // -1: no mix-table change
        bool guitarLike;
    };
    const Case cases[] = {
        {"program 24", 24, false, -1, true},
        {"program 25", 25, false, -1, true},
        {"program 31", 31, false, -1, true},
        {"program 32 (acoustic bass)", 32, false, -1, false},
        {"program 33", 33, false, -1, true},
        {"program 34", 34, false, -1, true},
        {"program 35", 35, false, -1, false},
        {"program 23", 23, false, -1, false},
        {"piano changed to guitar by the mix table", 0, false, 26, true},
        {"piano changed to strings by the mix table", 0, false, 48, false},
        {"drum track with a guitar program", 25, true, -1, false},
        {"drum track changed to guitar", 0, true, 27, false},
    };
    std::vector<Track> tracks;
    for (const Case& c : cases) {
        Track t = track(c.what, c.instrument, c.percussion);
        // The change goes on a second beat, so the piano tracks really start as piano and qualify,
        // or not, only through the later program 26 or 48.
        if (c.mixProgram >= 0)
            addBeat(t.bars[0], 4, {{1, 0}}).mixTableChange = instrumentChange(c.mixProgram);
        // Checked on the track directly and before the move below, which leaves t without its
        // content.
        EXPECT_EQ(midiExport::isGuitarLike(t), c.guitarLike) << c.what;
        tracks.push_back(std::move(t));
    }

    // "Always Export Guitars for Shreddage" ticks exactly the guitar-like rows,
    // from the remembered option and when toggled.
    DrumFolder drums;
    // All cases become tracks of one score, so row i of both dialogs belongs to cases[i].
    const Score score = scoreOf(tracks);
    ExportOptions remembered;
    remembered.alwaysShreddage = true;
    ExportMidiDialog dialog(score, remembered, drums.path(), nullptr);
    // The first dialog gets the option from its constructor argument, this one from a toggle. Both
    // ways have to give the same rows.
    ExportMidiDialog plain(score, {}, drums.path(), nullptr);
    QCheckBox* always = box(plain, "MidiExportAlwaysShreddage");
    EXPECT_FALSE(always->isChecked());
    always->setChecked(true);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(dialog.trackOptions()[i].guitar, cases[i].guitarLike);
        EXPECT_EQ(plain.trackOptions()[i].guitar, cases[i].guitarLike);
    }
    always->setChecked(false);
    for (const midiExport::TrackOptions& o : plain.trackOptions())
        EXPECT_FALSE(o.guitar);
}

// Split and Clean apply to every row including the kit, unlike the Guitar column, so the loops
// expect one value throughout.
TEST(ExportMidiDialog, AlwaysBoxesSetTheirColumns)
{
    DrumFolder drums;
    const Score score = scoreOf({track("A", 25), track("Kit", 0, true), track("C", 40)});
    ExportOptions remembered;
    remembered.alwaysClean = true;
    ExportMidiDialog dialog(score, remembered, drums.path(), nullptr);
    for (const midiExport::TrackOptions& o : dialog.trackOptions()) {
        EXPECT_FALSE(o.split);
        EXPECT_TRUE(o.clean);
    }
    // One row changed by hand, then the column's box overrides it.
    rowBox(dialog, 1, "Split")->setChecked(true);
    // Row 1 is already ticked by hand; the column box sets all rows to its own state instead of
    // flipping them, so that row stays ticked here and is cleared with the others further down.
    box(dialog, "MidiExportAlwaysSplit")->setChecked(true);
    box(dialog, "MidiExportAlwaysClean")->setChecked(false);
    for (const midiExport::TrackOptions& o : dialog.trackOptions()) {
        EXPECT_TRUE(o.split);
        EXPECT_FALSE(o.clean);
    }
    box(dialog, "MidiExportAlwaysSplit")->setChecked(false);
    for (const midiExport::TrackOptions& o : dialog.trackOptions())
        EXPECT_FALSE(o.split);

    // The group's boxes are what the dialog hands back.
    box(dialog, "MidiExportSplitUnmapped")->setChecked(true);
    box(dialog, "MidiExportMarkers")->setChecked(false);
    // Starts from the defaults and names just the two boxes that differ. The comparison therefore
    // also shows that Clean, remembered as on, and Split, toggled twice, are reported in their
    // final unticked state.
    ExportOptions expected;
    expected.splitUnmapped = true;
    expected.includeMarkers = false;
    EXPECT_EQ(dialog.options(), expected);
}

// The combo shows a file's base name and keeps the full file name as item data. Selection and the
// remembered option go by that file name, so the order of the loaded maps and the order of the
// entries may differ.
TEST(ExportMidiDialog, DrumMapCombo)
{
    DrumFolder drums;
    drums.add("A.txt", "36=35\n");
    // Lives beside "general midi.txt" below, so the test needs a file system that tells upper from
    // lower case; otherwise both names would be one file.
    drums.add("General MIDI.txt", "36=40\n");
    drums.add("B.txt", "38=40\n42=44\n");
    // Source key 36 appears twice, which makes the second line the invalid one. The file gets no
    // entry in the combo but is reported in the error label.
    drums.add("Broken.txt", "36=35\n36=37\n");
    drums.add("general midi.txt", "40=41\n"); // only the exact name is left out
    const QString brokenError = drums.dir.filePath("Broken.txt") + ":2: invalid MIDI mapping";
    const Score withDrums = scoreOf({track("Lead", 25), track("Kit", 0, true)});
    const Score withoutDrums = scoreOf({track("Lead", 25)});

    auto combo = [](const QDialog& dialog) { return dialog.findChild<QComboBox*>(QStringLiteral("MidiExportDrumMap")); };
    {
        ExportMidiDialog dialog(withDrums, {}, drums.path(), nullptr);
        QComboBox* maps = combo(dialog);
        ASSERT_NE(maps, nullptr);
        QStringList texts;
        QStringList data;
        for (int i = 0; i < maps->count(); ++i) {
            texts << maps->itemText(i);
            data << maps->itemData(i).toString();
        }
        EXPECT_EQ(texts, (QStringList{"General MIDI", "A", "B", "general midi"}));
        EXPECT_EQ(data, (QStringList{"", "A.txt", "B.txt", "general midi.txt"}));
        EXPECT_TRUE(maps->isEnabled());
        // Entry 0 is the built-in "General MIDI", which stands for no remapping, so the optional
        // is empty.
        EXPECT_FALSE(dialog.selectedDrumMap());
        auto* errors = dialog.findChild<QLabel*>(QStringLiteral("MidiExportDrumMapErrors"));
        ASSERT_NE(errors, nullptr);
        EXPECT_EQ(errors->text(), brokenError);
        EXPECT_TRUE(errors->wordWrap());
        // Plain text keeps a path with markup-like characters from being interpreted by the label.
        EXPECT_EQ(errors->textFormat(), Qt::PlainText);

        // Every entry applies the map of its own file, although the combo
        // leaves "General MIDI.txt" out: by position, "general midi" would
        // apply "General MIDI.txt".
        for (int i = 1; i < maps->count(); ++i) {
            maps->setCurrentIndex(i);
            const auto map = dialog.selectedDrumMap();
            ASSERT_TRUE(map) << i;
            EXPECT_EQ(map->name, maps->itemData(i).toString());
        }
        maps->setCurrentIndex(3);
        // Key 40 tells the two similarly named files apart: "general midi.txt" sends it to 41,
        // while "General MIDI.txt" lists only key 36.
        EXPECT_EQ(dialog.selectedDrumMap()->target[40], 41);
        maps->setCurrentIndex(2);
        const auto chosen = dialog.selectedDrumMap();
        ASSERT_TRUE(chosen);
        EXPECT_EQ(chosen->name, "B.txt");
        EXPECT_EQ(chosen->count, 2);
        EXPECT_EQ(chosen->target[38], 40);
        // The file name with its extension is handed back, not the shown text, because that is the
        // form the remembered option is matched against below.
        EXPECT_EQ(dialog.options().drumMap, "B.txt");
    }

    {
        // The folder of the reported fault: choosing "B" applies "B.txt".
        DrumFolder three;
        three.add("A.txt", "36=35\n");
        three.add("General MIDI.txt", "36=40\n");
        three.add("B.txt", "36=41\n");
        ExportMidiDialog dialog(withDrums, {}, three.path(), nullptr);
        combo(dialog)->setCurrentIndex(combo(dialog)->findText("B"));
        ASSERT_TRUE(dialog.selectedDrumMap());
        EXPECT_EQ(dialog.selectedDrumMap()->name, "B.txt");
        EXPECT_EQ(dialog.selectedDrumMap()->target[36], 41);
    }

    // A remembered name selects an entry only if it equals that entry's file name exactly;
    // anything else falls back to the built-in entry without an error.
    struct Remembered {
        const char* drumMap;
        bool drums;
        const char* shown;
    };
    const Remembered rows[] = {
        {"B.txt", true, "B"},
        {"B.txt", false, "B"},            // disabled, still the remembered entry
        {"gone.txt", true, "General MIDI"}, // the file is gone
        {"b.txt", true, "General MIDI"},    // compared case-sensitively
        {"General MIDI.txt", true, "General MIDI"},
        {"../A.txt", true, "General MIDI"}, // a name, never a path
    };
    for (const Remembered& r : rows) {
        SCOPED_TRACE(r.drumMap);
        ExportOptions options;
        options.drumMap = QString::fromLatin1(r.drumMap);
        ExportMidiDialog dialog(r.drums ? withDrums : withoutDrums, options, drums.path(), nullptr);
        EXPECT_EQ(combo(dialog)->currentText(), r.shown);
        EXPECT_EQ(combo(dialog)->isEnabled(), r.drums);
        // Whether a map is returned depends on the entry shown and not on the combo being enabled:
        // "B.txt" still yields its map for the score without drums.
        EXPECT_EQ(dialog.selectedDrumMap().has_value(), QString::fromLatin1(r.shown) != "General MIDI");
    }
}
