// The MIDI import dialog offscreen: default rows, channel rules, the fit
// check's life cycle, the octave spin box and importing.

#include "dialogs/midiimportdialog.h"
#include "dialogs/trackdialogs.h"
#include "score/tuninglibrary.h"
#include "edit/template.h"
#include "theory/notes.h"

#include "corpus.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

using tavlo::Json;
using tavlo::dialogs::MidiImport;
using tavlo::midiImport::File;
using tavlo::midiImport::Note;
using tavlo::midiImport::SourceTrack;

namespace {

// Lays the keys out end to end, each a quarter note (960 ticks) long at velocity 100, so {64, 67}
// becomes 0–960 and 960–1920. No two notes sound together, which leaves the pitch range to decide
// whether a row fits. Channels count from 0 here, so 9 is the percussion channel shown as 10.
SourceTrack sourceTrack(int channel, int program, std::vector<int> keys, const char* name = "Track")
{
    SourceTrack track{QString::fromUtf8(name), channel, program, {}};
    // The size is read before the push, so it serves as the note's position: the first note starts
    // at 0 with index 0, and an empty key list leaves a track without notes.
    for (int key : keys)
        track.notes.push_back(Note{int(track.notes.size()) * 960, int(track.notes.size()) * 960 + 960, key, 100,
                                   channel, int(track.notes.size())});
    return track;
}

// The array holds one list of instrument names per port. The empty settings path means that no
// saved tunings take part, so tuning labels depend on presets and spelled pitches alone. The
// dialog is never shown; the tests read and drive its widgets directly.
std::unique_ptr<MidiImport> open(File file, std::array<QStringList, 4> names = {})
{
    return std::make_unique<MidiImport>(std::move(file), tavlo::editing::newScoreDocument(), std::move(names),
                                        QString());
}

// Runs the event loop until the fit check ends, which is how its results reach the labels. It
// gives up after 10 seconds and returns false, so callers assert on it before reading a dot, a
// tooltip or the Import state.
bool waitForChecks(MidiImport& dialog)
{
    return QTest::qWaitFor([&] { return !dialog.checking; }, 10000);
}

// Labels are found by an object name that carries the row number. A row whose widgets are not
// built yet gives a null pointer, so call this only for rows that exist already.
QLabel* fitLabel(MidiImport& dialog, int row)
{
    return dialog.findChild<QLabel*>(QStringLiteral("ImportFit_%1").arg(row));
}

// Samples one pixel inside the painted dot. The tests tell three states apart by it: grey (145,
// 145, 145) while checking, green (30, 180, 65) for a fit and red (220, 45, 45) for a misfit.
QColor dotCentre(QLabel* label)
{
    return label->pixmap().toImage().pixelColor(8, 8);
}

}  // namespace

TEST(MidiImportDialog, DefaultPortsChannelsAndTracks)
{
    File file;
    // The source channels run 0 to 8 and repeat, so none of these rows is a drum row, and the
    // expected defaults below cannot come from copying the source channel.
    for (int i = 0; i < 20; ++i)
        file.tracks.push_back(sourceTrack(i % 9, i == 0 ? 33 : 25, {64}));
    file.tracks.push_back(sourceTrack(9, 0, {36}, "Kit"));
    file.tracks.push_back(sourceTrack(0, 0, {}, "Empty"));
    auto dialog = open(std::move(file));
    // Rows come back in the order of the file's tracks: 0 to 19 pitched, 20 the kit, 21 the empty
    // track.
    const auto rows = dialog->collectRows();
    ASSERT_EQ(rows.size(), 22u);
    std::vector<std::pair<int, int>> expected;
    // Each port offers fifteen channels to pitched rows, with 9 skipped for drums. Row 8 gets
    // channel 8, row 9 gets 9 + 1 = 10, row 14 gets 15, and row 15 starts again at port 2, channel
    // 0. The port never goes above 4.
    for (int n = 0; n < 20; ++n)
        expected.emplace_back(std::min(n / 15 + 1, 4), n % 15 + (n % 15 > 8 ? 1 : 0));
    for (int n = 0; n < 20; ++n) {
        EXPECT_EQ(rows[size_t(n)].port, expected[size_t(n)].first) << n;
        EXPECT_EQ(rows[size_t(n)].channel, expected[size_t(n)].second) << n;
        EXPECT_EQ(rows[size_t(n)].effectChannel, expected[size_t(n)].second) << n;
    }
    // The kit stays on port 1, channel 9, although the pitched rows before it have already moved
    // on to port 2: drum rows do not use up a place in the count.
    EXPECT_EQ(rows[20].port, 1);
    EXPECT_EQ(rows[20].channel, 9);
    EXPECT_EQ(rows[20].effectChannel, 9);
    // A track without notes keeps its row, hidden and unticked, so that row numbers still match
    // the positions of the file's tracks.
    EXPECT_TRUE(dialog->table->isRowHidden(21));
    EXPECT_FALSE(rows[21].selected);

    // Bass program: the four-string preset when the presets ship; drums: six strings of 0.
    const Json& bass = rows[0].track;
    // Written to hold with or without the presets: a tuning of five strings or fewer, taken as a
    // bass, is written an octave up (12), and a six-string fallback gets 0.
    EXPECT_EQ(bass.at("clefTranspose"), rows[0].tuning.size() <= 5 ? 12 : 0);
    EXPECT_EQ(rows[20].tuning, std::vector<int>(6, 0));
    // Drum and pitched rows get different default colours: the kit has full blue, while a pitched
    // row has full red and no green.
    EXPECT_EQ(rows[20].track.at("color").at("b"), 255);
    EXPECT_EQ(rows[1].track.at("color").at("r"), 255);
    EXPECT_EQ(rows[1].track.at("color").at("g"), 0);
    EXPECT_EQ(dialog->findChild<QPushButton*>(QStringLiteral("ImportTuning_20"))->text(), QStringLiteral("Drums"));
}

TEST(MidiImportDialog, StatusRulesAndFitLifeCycle)
{
    File file;
    // Row 0 fits a guitar, rows 1 and 2 are drums that share channel 10, and row 3 spans 100
    // semitones, more than any octave shift can bring into the guitar's range.
    file.tracks = {sourceTrack(0, 25, {64, 67}), sourceTrack(9, 0, {36}), sourceTrack(9, 0, {38}),
                   sourceTrack(0, 25, {20, 120})};
    auto dialog = open(std::move(file));
    // The button pointer is kept for the whole test, up to the reset that destroys the dialog and
    // the button with it.
    QPushButton* import = dialog->importButton;
    // Right after opening: grey, checking, Import disabled.
    EXPECT_FALSE(import->isEnabled());
    EXPECT_EQ(fitLabel(*dialog, 0)->toolTip(), QStringLiteral("Checking fingering\u2026"));
    EXPECT_EQ(dotCentre(fitLabel(*dialog, 0)), QColor(145, 145, 145));
    // The expectations above must run before this wait, because the event loop is what lets the
    // grey state end.
    ASSERT_TRUE(waitForChecks(*dialog));
    EXPECT_EQ(dotCentre(fitLabel(*dialog, 0)), QColor(30, 180, 65));
    EXPECT_TRUE(fitLabel(*dialog, 0)->property("FitsTuning").toBool());
    // Key 20 is below the guitar's low E and no octave up keeps key 120 a
    // MIDI pitch: red, Import disabled, and the status says why.
    EXPECT_EQ(dialog->findChild<QSpinBox*>(QStringLiteral("ImportOctave_3"))->value(), 0);
    EXPECT_EQ(dotCentre(fitLabel(*dialog, 3)), QColor(220, 45, 45));
    EXPECT_EQ(fitLabel(*dialog, 3)->toolTip(),
              QStringLiteral("Some notes or chords cannot fit this tuning. Change tuning or octave."));
    // One ticked misfit is enough to block Import, even though the other rows fit.
    EXPECT_FALSE(import->isEnabled());
    EXPECT_FALSE(dialog->status->isHidden());
    EXPECT_EQ(dialog->status->text(),
              QStringLiteral("Track \u201CTrack\u201D cannot be imported as set: Some notes or chords cannot fit this "
                             "tuning. Change tuning or octave. Or untick the track."));
    // Unticking the misfit row, the two drum rows share channel 10 with one kit.
    dialog->table->item(3, 0)->setCheckState(Qt::Unchecked);
    // Rows 1 and 2 may both stay on channel 10 as long as they ask for the same program, here kit
    // 0.
    ASSERT_TRUE(waitForChecks(*dialog));
    EXPECT_TRUE(import->isEnabled());
    EXPECT_TRUE(dialog->status->isHidden());

    // Kit 8 on row 2 against kit 0 on row 1 asks one channel for two programs, which is the
    // conflict. The entry is looked up by its program number, since a kit's place in the list is
    // not its number.
    auto* kit = dialog->findChild<QComboBox*>(QStringLiteral("ImportProgram_2"));
    kit->setCurrentIndex(kit->findData(8));
    EXPECT_EQ(dialog->status->text(),
              QStringLiteral("Selected tracks share an output channel. Choose separate channels or ports."));
    EXPECT_FALSE(import->isEnabled());
    // Going back to kit 0 removes the conflict, so the next rule is tested by itself.
    kit->setCurrentIndex(kit->findData(0));
    // A pitched row on channel 10, alone.
    dialog->table->item(1, 0)->setCheckState(Qt::Unchecked);
    dialog->table->item(2, 0)->setCheckState(Qt::Unchecked);
    // The spin boxes in columns 6 and 7 count channels from 1, while the collected rows count from
    // 0. Only column 7 is changed here, which shows that the percussion rule covers this second
    // channel as well as the first.
    auto* ch2 = qobject_cast<QSpinBox*>(dialog->table->cellWidget(0, 7));
    ch2->setValue(10);
    EXPECT_EQ(dialog->status->text(), QStringLiteral("Channel 10 is reserved for percussion."));
    EXPECT_FALSE(import->isEnabled());
    ch2->setValue(2);
    // No wait is needed: channel rules are applied as soon as the value changes and leave the
    // finished fit results alone.
    EXPECT_TRUE(import->isEnabled());
    // An instrument change keeps the result; an octave change re-checks.
    dialog->findChild<QComboBox*>(QStringLiteral("ImportProgram_0"))->setCurrentIndex(30);
    // Fitting depends on pitches and strings, not on the sound, so a new program must not start a
    // check.
    EXPECT_FALSE(dialog->checking);
    dialog->findChild<QSpinBox*>(QStringLiteral("ImportOctave_0"))->setValue(1);
    // The flag and the grey dot change inside setValue, before any event runs, so an outdated
    // green dot is never left standing during the new check.
    EXPECT_TRUE(dialog->checking);
    EXPECT_EQ(dotCentre(fitLabel(*dialog, 0)), QColor(145, 145, 145));
    ASSERT_TRUE(waitForChecks(*dialog));
    for (int row = 0; row < 4; ++row)
        dialog->table->item(row, 0)->setCheckState(Qt::Unchecked);
    EXPECT_EQ(dialog->status->text(), QStringLiteral("No tracks selected."));
    EXPECT_FALSE(import->isEnabled());

    // Closing during a check is safe.
    dialog->table->item(0, 0)->setCheckState(Qt::Checked);
    // Ticks and shifts row 0 to make sure that a check is under way when the dialog is destroyed.
    dialog->findChild<QSpinBox*>(QStringLiteral("ImportOctave_0"))->setValue(2);
    EXPECT_TRUE(dialog->checking);
    dialog.reset();
    // Gives the event loop 50 ms after the destruction, so that anything the check had still
    // queued is delivered while the dialog no longer exists.
    QTest::qWait(50);
}

TEST(MidiImportDialog, RowsBelowTheTuningOpenAtAFittingOctaveOrOnBass)
{
    // Strings are listed from highest to lowest, as MIDI pitches. The last entry is the lowest
    // note the tuning can play: 28 for the bass, 40 for the guitar.
    const std::vector<int> bass = {43, 38, 33, 28};
    const std::vector<int> guitar = {64, 59, 55, 50, 45, 40};
    // The opening shift is the smallest number of octaves that lifts the lowest note to the lowest
    // string while the highest stays within 127. For {21, 60} on guitar, one octave gives 33,
    // still below 40, and two give 45 and 84, so 2. For {21, 110} two octaves would give 134, so
    // the row stays at 0. The same {36, 48} that program 40 shifts on guitar would need no shift
    // on a bass.
    const struct {
        const char* what;
        SourceTrack track;
        int octave;
        std::vector<int> tuning;
    } cases[] = {
        {"guitar range stays", sourceTrack(0, 25, {40, 76}), 0, guitar},
        {"piano left hand down to C2 goes one octave up", sourceTrack(0, 0, {36, 72}), 1, guitar},
        {"down to A0 goes two octaves up", sourceTrack(0, 0, {21, 60}), 2, guitar},
        {"no shift keeps the top a MIDI pitch", sourceTrack(0, 0, {21, 110}), 0, guitar},
        {"a fingered bass (33) gets the bass tuning", sourceTrack(1, 33, {28, 55}), 0, bass},
        {"a synth bass (39) below E1 goes up on bass", sourceTrack(2, 39, {24, 48}), 1, bass},
        {"program 40 is no bass", sourceTrack(3, 40, {36, 48}), 1, guitar},
        {"drums never shift", sourceTrack(9, 0, {35, 81}), 0, std::vector<int>(6, 0)},
    };
    File file;
    // Row i is case i, which the index comparisons below rely on; row 3 is the one that no shift
    // helps.
    for (const auto& c : cases)
        file.tracks.push_back(c.track);
    auto dialog = open(std::move(file));
    // Octave and tuning are settled when the rows are built, so they can be collected before the
    // fit check is done.
    const auto rows = dialog->collectRows();
    ASSERT_EQ(rows.size(), std::size(cases));
    ASSERT_TRUE(waitForChecks(*dialog));
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(rows[i].octave, cases[i].octave);
        EXPECT_EQ(rows[i].tuning, cases[i].tuning);
    }
    // Every row but the one no octave fixes fits at once.
    for (int i = 0; i < int(rows.size()); ++i)
        EXPECT_EQ(fitLabel(*dialog, i)->property("FitsTuning").toBool(), i != 3) << cases[i].what;
    // Row 3 alone keeps Import off, and the status offers unticking as the way out.
    EXPECT_FALSE(dialog->importButton->isEnabled());
    EXPECT_TRUE(dialog->status->text().contains(QStringLiteral("Or untick the track.")));
    // With the misfit unticked, the remaining seven rows must also pass the channel rules, or the
    // button would stay off.
    dialog->table->item(3, 0)->setCheckState(Qt::Unchecked);
    ASSERT_TRUE(waitForChecks(*dialog));
    EXPECT_TRUE(dialog->importButton->isEnabled()) << dialog->status->text().toStdString();
    EXPECT_TRUE(dialog->status->isHidden());
}

TEST(MidiImportDialog, TheLargestTableAScoreHoldsOpensWithEveryRow)
{
    // 256 pitched rows: the most a file may bring (more are refused before
    // the dialog is built).
    File file;
    // Source channel 9 is replaced by 0 so that no row turns into a drum row, and i % 128 goes
    // through all the programs twice.
    for (int i = 0; i < 256; ++i)
        file.tracks.push_back(sourceTrack(i % 16 == 9 ? 0 : i % 16, i % 128, {60, 64, 67}));
    auto dialog = open(std::move(file));
    // The table has its full row count from the start; only the widgets inside the rows are added
    // in slices.
    EXPECT_EQ(dialog->table->rowCount(), 256);
    // The first rows come at once, the rest between events.
    EXPECT_NE(dialog->findChild<QComboBox*>(QStringLiteral("ImportProgram_0")), nullptr);
    // Pins the slicing itself: building all 256 rows in the constructor would already give the
    // last row its list.
    EXPECT_EQ(dialog->findChild<QComboBox*>(QStringLiteral("ImportProgram_255")), nullptr);
    // Import has to stay off until all the rows exist, since neither the channel rules nor the fit
    // check can speak for rows that are not there yet.
    EXPECT_FALSE(dialog->importButton->isEnabled());
    EXPECT_EQ(dialog->status->text(), QStringLiteral("Reading tracks\u2026"));
    // Waits on the count of built rows rather than on the checks, because the widgets of the last
    // row are looked up next.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->rowsBuilt == 256; }, 10000));
    auto* last = dialog->findChild<QComboBox*>(QStringLiteral("ImportProgram_255"));
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->currentData().toInt(), 255 % 128);
    const auto rows = dialog->collectRows();
    // Row 255 would land on port 255 / 15 + 1 = 18, which is capped at 4. Had the count started
    // again with each slice, a late row could fall back to a lower port.
    EXPECT_EQ(rows[255].port, 4) << "the default channels count on across the slices";
    EXPECT_EQ(rows[64].port, std::min(64 / 15 + 1, 4));
    // Row 64 computes port 5, capped to 4, and channel 64 % 15 = 4. Capped rows therefore repeat
    // pairs that earlier rows on port 4 already hold.
    EXPECT_EQ(rows[64].channel, 64 % 15 + (64 % 15 > 8 ? 1 : 0));
    ASSERT_TRUE(waitForChecks(*dialog));
    EXPECT_TRUE(fitLabel(*dialog, 255)->property("FitsTuning").toBool());
    // Four ports of fifteen channels cannot give 256 rows their own.
    EXPECT_EQ(dialog->status->text(),
              QStringLiteral("Selected tracks share an output channel. Choose separate channels or ports."));
}

TEST(MidiImportDialog, OctaveSpinAndRange)
{
    File file;
    file.tracks = {sourceTrack(0, 25, {60, 79})};
    auto dialog = open(std::move(file));
    // Looks for the spin box by its own class, since the test calls its text conversions directly.
    auto* spin = dialog->findChild<tavlo::dialogs::MidiImportOctaveSpin*>(QStringLiteral("ImportOctave_0"));
    ASSERT_NE(spin, nullptr);
    EXPECT_EQ(spin->text(), QStringLiteral("Same"));
    int pos = 0;
    QString input = QStringLiteral("s");
    // A beginning of the word counts as Intermediate, so the user can type "Same" letter by
    // letter; the full word is accepted in any case and stands for 0.
    EXPECT_EQ(spin->validate(input, pos), QValidator::Intermediate);
    input = QStringLiteral("SAME");
    EXPECT_EQ(spin->validate(input, pos), QValidator::Acceptable);
    EXPECT_EQ(spin->valueFromText(QStringLiteral("SAME")), 0);
    // A shift beyond the range is pulled back to its limit of 6 instead of being refused.
    EXPECT_EQ(spin->valueFromText(QStringLiteral("+7")), 6);
    EXPECT_EQ(spin->textFromValue(1), QStringLiteral("+1"));
    EXPECT_EQ(spin->textFromValue(-2), QStringLiteral("-2"));
    // Column 10 shows the sounding range after the shift: 60 is C4 and 79 is G5.
    QTableWidgetItem* range = dialog->table->item(0, 10);
    EXPECT_EQ(range->text(), QStringLiteral("C4 \u2013 G5"));
    EXPECT_EQ(range->toolTip(), QStringLiteral("MIDI pitches 60\u201379 (octave shift 0)"));
    // Six octaves add 72 semitones, which makes 60 into 132 and 79 into 151. Both lie above 127,
    // so there is no range to name.
    spin->setValue(6);
    EXPECT_EQ(range->text(), QStringLiteral("N/A"));
    ASSERT_TRUE(waitForChecks(*dialog));
}

// The instrument list of a row: drum kits for a drum row (with an entry for
// a program that is no known kit), else the 128 programs named by the row's
// port; the tuning button names the tuning or spells its pitches.
TEST(MidiImportDialog, InstrumentListsAndTuningLabels)
{
    File file;
    // A known kit, a drum program without a kit name, and a pitched row, in that order.
    file.tracks = {sourceTrack(9, 0, {36}), sourceTrack(9, 3, {38}), sourceTrack(0, 25, {64})};
    // Port 1 has two names and port 2 has one, so the lists also show what happens past the end of
    // the names.
    std::array<QStringList, 4> names;
    names[0] = {QStringLiteral("Piano"), QStringLiteral("Bright Piano")};
    names[1] = {QStringLiteral("Organ")};
    auto dialog = open(std::move(file), std::move(names));
    auto* kit = dialog->findChild<QComboBox*>(QStringLiteral("ImportProgram_0"));
    ASSERT_NE(kit, nullptr);
    EXPECT_EQ(kit->count(), int(tavlo::notes::drumKits().size()));
    EXPECT_EQ(kit->currentText(), QStringLiteral("0 - Standard Drum Kit"));
    auto* unknown = dialog->findChild<QComboBox*>(QStringLiteral("ImportProgram_1"));
    // The unknown program is added as an entry of its own instead of being replaced by a known
    // kit, so its number 3 survives the import.
    EXPECT_EQ(unknown->count(), int(tavlo::notes::drumKits().size()) + 1);
    EXPECT_EQ(unknown->currentText(), QStringLiteral("Program 3 (unknown drum kit)"));
    EXPECT_EQ(unknown->currentData().toInt(), 3);

    auto* programs = dialog->findChild<QComboBox*>(QStringLiteral("ImportProgram_2"));
    ASSERT_EQ(programs->count(), 128);
    EXPECT_EQ(programs->itemText(1), QStringLiteral("1 - Bright Piano"));
    // Programs without a name fall back to their number, which keeps the list at 128 entries
    // however few names a port has.
    EXPECT_EQ(programs->itemText(2), QStringLiteral("Program 2"));
    EXPECT_EQ(programs->currentData().toInt(), 25);
    // Another port: its own names, the program kept.
    qobject_cast<QSpinBox*>(dialog->table->cellWidget(2, 5))->setValue(2);
    // The same combo box is relabelled from the second list. Entry 1 loses "Bright Piano", because
    // names are not carried over from another port.
    EXPECT_EQ(programs->itemText(0), QStringLiteral("0 - Organ"));
    EXPECT_EQ(programs->itemText(1), QStringLiteral("Program 1"));
    EXPECT_EQ(programs->currentData().toInt(), 25);

    EXPECT_EQ(dialog->tuningLabel(0), QStringLiteral("Drums"));
    // Writes to the row's record directly. Pitch 64 is spelled E4, while 130 is above the MIDI
    // range and has no note name, so the label shows the bare number.
    dialog->rows[2].track["strings"] = Json::array({Json{{"value", 64}}, Json{{"value", 130}}});
    EXPECT_EQ(dialog->tuningLabel(2), QStringLiteral("E4  MIDI 130"));
    // The label is worked out from the record on each call, but the button keeps its old text
    // until it is refreshed.
    dialog->updateTuningButton(2);
    EXPECT_EQ(dialog->findChild<QPushButton*>(QStringLiteral("ImportTuning_2"))->toolTip(),
              QStringLiteral("E4  MIDI 130\nEdit track properties"));
    ASSERT_TRUE(waitForChecks(*dialog));
}

TEST(MidiImportDialog, ImportBuildsTheScoreOrShowsTheError)
{
    File file;
    // The second row gets one late note. A 4/4 bar has 4 × 960 = 3840 ticks, and 76,800,000 / 3840
    // = 20,000 whole bars lie before it, so it falls in the first bar past the limit.
    file.tracks = {sourceTrack(0, 25, {64}), sourceTrack(1, 25, {})};
    // A note in bar 20,001 on the second row.
    file.tracks[1].notes.push_back(Note{76800000, 76800240, 64, 100, 1, 0});
    auto dialog = open(std::move(file));
    ASSERT_TRUE(waitForChecks(*dialog));
    // The pitch fits, so the fit check passes and Import is on. The bar limit only comes up when
    // the score is built.
    ASSERT_TRUE(dialog->importButton->isEnabled());
    dialog->accept();
    EXPECT_EQ(dialog->status->text(), QStringLiteral("MIDI import exceeds 20,000 bars."));
    EXPECT_FALSE(dialog->status->isHidden());
    // A failed build leaves no score behind and keeps the dialog usable, so the user can untick
    // the row and try again.
    EXPECT_FALSE(dialog->score);
    dialog->table->item(1, 0)->setCheckState(Qt::Unchecked);
    ASSERT_TRUE(waitForChecks(*dialog));
    dialog->accept();
    ASSERT_TRUE(dialog->score);
    // Only ticked rows become tracks.
    EXPECT_EQ(dialog->score->tracks.size(), 1u);
    EXPECT_GT(dialog->scoreBytes, 0u);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);

    // With Import disabled, accept leaves the dialog as it is.
    File none;
    auto empty = open(std::move(none));
    EXPECT_EQ(empty->status->text(), QStringLiteral("No tracks selected."));
    // An empty file has nothing to select, so Import is off from the start, and calling accept
    // directly must not get round that.
    empty->accept();
    EXPECT_FALSE(empty->score);
}

TEST(MidiImportDialogCorpus, AraberNeedsAnOctaveAndDrumsShowOneRow)
{
    TAVLO_REQUIRE_CORPUS();
    const auto corpusFile = [](const char* name) {
        return tavlo::midiImport::readFile(QString::fromStdString((tavlo::test::corpusDir() / "midi" / name).string()));
    };
    auto dialog = open(corpusFile("araber.mid"));
    EXPECT_FALSE(dialog->importButton->isEnabled());
    ASSERT_TRUE(waitForChecks(*dialog));
    int row = -1;
    // Finds the row by its displayed name, so the test does not depend on how many rows come
    // before it. The assertion below stops the test if the name is not there, before -1 is used as
    // a row.
    for (int i = 0; i < dialog->table->rowCount(); ++i)
        if (dialog->table->item(i, 1)->text() == QStringLiteral("Track 3 \u2014 Ch 2"))
            row = i;
    ASSERT_GE(row, 0);
    EXPECT_EQ(dialog->findChild<QPushButton*>(QStringLiteral("ImportTuning_%1").arg(row))->text(),
              QStringLiteral("Guitar - Standard"));
    // The part below the low E opens an octave up, so Import works at once.
    auto* octave = dialog->findChild<QSpinBox*>(QStringLiteral("ImportOctave_%1").arg(row));
    // The shift is the dialog's own choice; nothing in the test has touched the spin box yet.
    EXPECT_EQ(octave->value(), 1);
    EXPECT_EQ(dotCentre(fitLabel(*dialog, row)), QColor(30, 180, 65));
    EXPECT_TRUE(dialog->importButton->isEnabled());
    // At its own octave it does not fit, and the status names it.
    octave->setValue(0);
    ASSERT_TRUE(waitForChecks(*dialog));
    EXPECT_EQ(fitLabel(*dialog, row)->toolTip(),
              QStringLiteral("Some notes or chords cannot fit this tuning. Change tuning or octave."));
    EXPECT_FALSE(dialog->importButton->isEnabled());
    EXPECT_TRUE(dialog->status->text().startsWith(QStringLiteral("Track \u201CTrack 3 \u2014 Ch 2\u201D cannot be imported")))
        << dialog->status->text().toStdString();
    // Returning to the shift the dialog chose must bring back the green dot and Import, so a
    // misfit leaves nothing behind.
    octave->setValue(1);
    ASSERT_TRUE(waitForChecks(*dialog));
    EXPECT_EQ(dotCentre(fitLabel(*dialog, row)), QColor(30, 180, 65));
    ASSERT_TRUE(dialog->importButton->isEnabled());
    dialog->accept();
    ASSERT_TRUE(dialog->score);

    auto drums = open(corpusFile("drums.mid"));
    int visible = 0;
    int drumRow = -1;
    // Counts the rows the user would see. With exactly one visible, drumRow is that row, whatever
    // number of hidden rows surrounds it.
    for (int i = 0; i < drums->table->rowCount(); ++i)
        if (!drums->table->isRowHidden(i)) {
            ++visible;
            drumRow = i;
        }
    ASSERT_EQ(visible, 1);
    EXPECT_EQ(drums->table->item(drumRow, 2)->text(), QStringLiteral("10"));
    EXPECT_EQ(drums->findChild<QPushButton*>(QStringLiteral("ImportTuning_%1").arg(drumRow))->text(),
              QStringLiteral("Drums"));
    // The two channel columns show 10 for the stored channel 9.
    EXPECT_EQ(qobject_cast<QSpinBox*>(drums->table->cellWidget(drumRow, 6))->value(), 10);
    EXPECT_EQ(qobject_cast<QSpinBox*>(drums->table->cellWidget(drumRow, 7))->value(), 10);
    EXPECT_EQ(drums->findChild<QComboBox*>(QStringLiteral("ImportProgram_%1").arg(drumRow))->currentText(),
              QStringLiteral("0 - Standard Drum Kit"));
    // Drum keys pick instruments rather than pitches, so shifting them by octaves is not offered.
    EXPECT_FALSE(drums->findChild<QSpinBox*>(QStringLiteral("ImportOctave_%1").arg(drumRow))->isEnabled());
    ASSERT_TRUE(waitForChecks(*drums));
}

TEST(MidiImportDialogCorpus, EveryFileCanBeImportedAtTheDefaults)
{
    TAVLO_REQUIRE_CORPUS();
    int files = 0;
    // Looks at this folder only, not at subfolders, and compares the extension exactly, so a name
    // ending in ".MID" is passed over.
    for (const auto& entry : std::filesystem::directory_iterator(tavlo::test::corpusDir() / "midi")) {
        if (entry.path().extension() != ".mid")
            continue;
        SCOPED_TRACE(entry.path().filename().string());
        ++files;
        auto dialog = open(tavlo::midiImport::readFile(QString::fromStdString(entry.path().string())));
        // Long files get their rows in slices, and Import can only come on once the last one is
        // built, so this wait goes before the one for the checks.
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->rowsBuilt == int(dialog->rows.size()); }, 10000));
        ASSERT_TRUE(waitForChecks(*dialog));
        EXPECT_TRUE(dialog->importButton->isEnabled()) << dialog->status->text().toStdString();
        dialog->accept();
        EXPECT_TRUE(dialog->score) << dialog->status->text().toStdString();
    }
    // Without a minimum, an empty folder would let the loop pass without testing anything.
    EXPECT_GE(files, 6);
}

TEST(TuningLibrary, KeepsOnlyValidEntries)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("TavloGuitar.ini"));
    // An entry is kept if it has a text name and whole pitches from 0 to 127, with at least one
    // string and fewer than seventeen. A bad entry is dropped by itself: in the mixed case six go
    // and "ok" stays. Text that is not a JSON array gives nothing at all.
    const struct {
        const char* what;
        QString text;
        size_t kept;
    } cases[] = {
        {"valid", QStringLiteral(R"([{"name":"Drop D","values":[64,59,55,50,45,38]}])"), 1},
        {"not JSON", QStringLiteral("[{"), 0},
        {"not an array", QStringLiteral(R"({"name":"x","values":[1]})"), 0},
        {"bad entries dropped",
         QStringLiteral(R"([{"name":1,"values":[1]},{"name":"e","values":[]},{"name":"f","values":[1.5]},)"
                        R"({"name":"h","values":[128]},{"name":"n","values":[-1]},{"values":[1]},)"
                        R"({"name":"ok","values":[60]}])"),
         1},
        {"seventeen strings", QStringLiteral(R"([{"name":"x","values":[1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1]}])"), 0},
    };
    for (const auto& c : cases) {
        // The temporary QSettings object is destroyed at the end of this statement and writes its
        // changes to the file then, so the load on the next line reads this case's text.
        QSettings(path, QSettings::IniFormat).setValue(QStringLiteral("Tunings/Library"), c.text);
        EXPECT_EQ(tavlo::loadTuningLibrary(path).size(), c.kept) << c.what;
    }
    EXPECT_TRUE(tavlo::loadTuningLibrary(QString()).empty());
    EXPECT_TRUE(tavlo::loadTuningLibrary(dir.filePath(QStringLiteral("missing.ini"))).empty());

    // The import dialog labels a row by a saved tuning when no preset matches.
    QSettings(path, QSettings::IniFormat)
        .setValue(QStringLiteral("Tunings/Library"), QStringLiteral(R"([{"name":"Mine","values":[64,59,55,50,45,40,31]}])"));
    File file;
    file.tracks = {sourceTrack(0, 25, {64})};
    std::array<QStringList, 4> names;
    // Built directly instead of through the helper, because this dialog needs the settings path to
    // find the saved tuning.
    MidiImport dialog(std::move(file), tavlo::editing::newScoreDocument(), std::move(names), QString(path));
    // A seventh string of 31 turns the standard guitar row into 64, 59, 55, 50, 45, 40, 31,
    // exactly the values saved as "Mine".
    dialog.rows[0].track["strings"].push_back({{"$type", "GuitarString"}, {"number", 7}, {"value", 31}});
    dialog.updateTuningButton(0);
    EXPECT_EQ(dialog.findChild<QPushButton*>(QStringLiteral("ImportTuning_0"))->text(), QStringLiteral("Mine"));
    ASSERT_TRUE(waitForChecks(dialog));
}

TEST(MidiImportDialog, EditTrackReplacesTheRecordAndRechecks)
{
    File file;
    file.tracks = {sourceTrack(0, 25, {45, 50})};
    auto dialog = open(std::move(file));
    ASSERT_TRUE(waitForChecks(*dialog));
    std::vector<std::vector<int>> played;
    std::vector<int> ports;
    // Packs port, channel and the twelve-string flag into one number: port 1, channel 0 and no
    // twelve strings give 100. The program must already be 33, so listening uses the record being
    // edited and not the row's old program 25.
    dialog->audition = [&](const std::vector<int>& pitches, int port, int channel, int program, int, bool twelve) {
        played.push_back(pitches);
        ports.push_back(port * 100 + channel * 10 + (twelve ? 1 : 0));
        EXPECT_EQ(program, 33);
    };
    // Stands in for running the properties dialog, which would otherwise wait for a user. It edits
    // the record, listens twice and accepts.
    tavlo::AddTrackPropertiesDialog::execHook = [](tavlo::AddTrackPropertiesDialog& properties) {
        Json& edited = properties.edited;
        // The properties dialog must open with the row's own port and channel, counted from 1 and
        // from 0.
        EXPECT_EQ(edited.at("port"), 1);
        EXPECT_EQ(edited.at("channel").at("channel"), 0);
        edited["name"] = "Bass";
        edited["channel"]["instrument"] = 33;
        // The strings are replaced rather than extended. Each number is the size before the push
        // plus one, which gives 1 to 4 from the highest string down.
        edited["strings"] = Json::array();
        for (int pitch : {43, 38, 33, 28})
            edited["strings"].push_back({{"$type", "GuitarString"}, {"number", edited["strings"].size() + 1},
                                         {"value", pitch}});
        properties.listenPitch(40);
        properties.listenPitches({40, 45});
        return int(QDialog::Accepted);
    };
    // The click runs the hook and takes over the result before it returns, so the expectations can
    // follow directly.
    dialog->findChild<QPushButton*>(QStringLiteral("ImportTuning_0"))->click();
    // The hook is static and would otherwise stay in place for later tests.
    tavlo::AddTrackPropertiesDialog::execHook = nullptr;
    // A single pitch arrives as a list of one, so both ways of listening share the same callback.
    EXPECT_EQ(played, (std::vector<std::vector<int>>{{40}, {40, 45}}));
    EXPECT_EQ(ports, (std::vector<int>{100, 100}));
    EXPECT_EQ(dialog->table->item(0, 1)->text(), QStringLiteral("Bass"));
    EXPECT_EQ(dialog->findChild<QComboBox*>(QStringLiteral("ImportProgram_0"))->currentData().toInt(), 33);
    EXPECT_EQ(dialog->collectRows()[0].tuning, (std::vector<int>{43, 38, 33, 28}));
    // The new tuning is checked again.
    EXPECT_TRUE(dialog->checking);
    ASSERT_TRUE(waitForChecks(*dialog));
    EXPECT_TRUE(fitLabel(*dialog, 0)->property("FitsTuning").toBool());
}
