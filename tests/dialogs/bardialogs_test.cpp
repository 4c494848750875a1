// The bar dialogs on their own: tempo, repeat close, alternate endings, key
// signature and time signature, each with the header or song it is given.

#include "dialog_support.h"

#include "dialogs/keysignaturedialog.h"
#include "dialogs/repeatdialogs.h"
#include "dialogs/tempodialog.h"
#include "dialogs/timesignaturedialog.h"
#include "model/defaults.h"
#include "shell/musicfont.h"
#include "view/glyphs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>

using tavlo::Json;
using tavlo::test::named;
using tavlo::test::okButton;

namespace {

// Fonts need an application object, so application() runs before the family name is asked for.
QString family()
{
    tavlo::test::application();
    return tavlo::theme::musicFontFamily();
}

Json header()
{
    tavlo::test::application();
    return tavlo::gp::defaultObject("MeasureHeader");
}

}  // namespace

// --- Tempo ---------------------------------------------------------------------

TEST(TempoDialog, RangeWidensToTheStoredTempo)
{
    // A stored tempo outside 1..400 moves the nearer limit to itself, since a QSpinBox would
    // otherwise clamp it and OK would store another tempo: 500 opens as 500 within 1..500, 0 as 0
    // within 0..400. Without the member the box shows 120 and keeps the plain range.
    struct Row {
        std::optional<int> stored;
        int shown, minimum, maximum;
    };
    for (const Row row : {Row{std::nullopt, 120, 1, 400}, Row{500, 500, 1, 500}, Row{0, 0, 0, 400}, Row{90, 90, 1, 400}}) {
        SCOPED_TRACE(row.shown);
        Json song = tavlo::gp::defaultObject("Song");
        if (row.stored)
            song["tempo"] = *row.stored;
        else
            song.erase("tempo");
        tavlo::TempoDialog dialog(song, nullptr, family());
        auto* bpm = named<QSpinBox>(dialog, "TempoBpm");
        EXPECT_EQ(bpm->value(), row.shown);
        EXPECT_EQ(bpm->minimum(), row.minimum);
        EXPECT_EQ(bpm->maximum(), row.maximum);
    }
}

// Each block opens a new dialog on song. The whole-object comparisons demand exactly the members
// tempo, tempoName and hideTempo, so no other member of the song may slip into the result.
TEST(TempoDialog, ResultKeepsUntouchedValuesAndTakesEdits)
{
    Json song = tavlo::gp::defaultObject("Song");
    song["tempo"] = 97;
    song["tempoName"] = std::string(70, 'x');
    song["hideTempo"] = true;
    {
        // A 70-character name is cut to 64 by the line edit, and OK stores those.
        tavlo::TempoDialog dialog(song, nullptr, family());
        dialog.accept();
        EXPECT_EQ(dialog.result(), (Json{{"tempo", 97}, {"tempoName", std::string(64, 'x')}, {"hideTempo", true}}));
    }
    song["tempoName"] = "Moderate";
    {
        tavlo::TempoDialog dialog(song, nullptr, family());
        dialog.accept();
        EXPECT_EQ(dialog.result(), (Json{{"tempo", 97}, {"tempoName", "Moderate"}, {"hideTempo", true}}));
    }
    {
        tavlo::TempoDialog dialog(song, nullptr, family());
        auto* preset = named<QComboBox>(dialog, "TempoPreset");
        preset->setCurrentIndex(preset->findText(QStringLiteral("Galloping")));
        dialog.accept();
        EXPECT_EQ(dialog.result()["tempoName"], "Galloping");
    }
    {
        // The placeholder is never stored.
        tavlo::TempoDialog dialog(song, nullptr, family());
        auto* name = named<QLineEdit>(dialog, "TempoName");
        name->clear();
        EXPECT_EQ(name->placeholderText(), "<Blank>");
        named<QCheckBox>(dialog, "TempoHidden")->setChecked(false);
        dialog.accept();
        EXPECT_EQ(dialog.result(), (Json{{"tempo", 97}, {"tempoName", ""}, {"hideTempo", false}}));
    }
}

TEST(TempoDialog, MixTableLinkRejectsWithTheRequestAndOpensNoBrowser)
{
    tavlo::TempoDialog dialog(tavlo::gp::defaultObject("Song"), nullptr, family());
    auto* help = named<QLabel>(dialog, "TempoMixTableHelp");
    // With external links off, QLabel emits linkActivated instead of handing the address to the
    // desktop. Emitting the signal by hand below takes the place of a click.
    EXPECT_FALSE(help->openExternalLinks());
    EXPECT_TRUE(help->textInteractionFlags() & Qt::LinksAccessibleByKeyboard);
    EXPECT_FALSE(dialog.mixTableRequested());
    emit help->linkActivated(QStringLiteral("mix-table"));
    EXPECT_TRUE(dialog.mixTableRequested());
    EXPECT_EQ(dialog.result()["tempo"], 120);
}

TEST(TempoDialog, QuarterNoteGlyphExists)
{
    // The label places the music font's "h" by its bounds: an empty glyph would draw nothing.
    EXPECT_FALSE(tavlo::glyphPath(family(), QChar(u'h'), 28).boundingRect().isEmpty());
}

// --- Repeat close and alternate endings -----------------------------------------

TEST(RepeatCloseDialog, PlaysAreRepeatsPlusOne)
{
    // The header counts repeats and the box counts plays, one more: a stored 5 opens as 6 and is
    // saved as 5 again. A stored -1 would give 0 plays, below the minimum, so the box opens at 2
    // and an unchanged OK stores 1. A stored 120 needs 121 plays and lifts the maximum from 99 to
    // 121.
    struct Row {
        int stored, shown, maximum, chosen, result;
    };
    const Row rows[] = {
        {-1, 2, 99, 2, 1},
        {-1, 2, 99, 99, 98},
        {120, 121, 121, 121, 120},  // only when built directly: the typed score holds 0..255
        {5, 6, 99, 6, 5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.stored);
        Json h = header();
        h["repeatClose"] = row.stored;
        tavlo::RepeatCloseDialog dialog(h, nullptr);
        auto* count = named<QSpinBox>(dialog, "RepeatCount");
        EXPECT_EQ(count->value(), row.shown);
        EXPECT_EQ(count->minimum(), 2);
        EXPECT_EQ(count->maximum(), row.maximum);
        count->setValue(row.chosen);
        dialog.accept();
        // A copy of the input with one member replaced, so a change to anything else in the header
        // fails the test.
        Json expected = h;
        expected["repeatClose"] = row.result;
        EXPECT_EQ(dialog.result(), expected);
    }
}

TEST(AlternateEndingsDialog, BoxesSetTheLowBitsAndKeepTheOthers)
{
    // Box n stands for the bit worth 2 to the power n - 1. A stored 5 is 1 + 4 and ticks boxes 1
    // and 3; toggling box 8 adds 128 and gives 133. 261 is 256 + 5: the 256 has no box but stays,
    // so the same toggle ends at 389.
    struct Row {
        int stored;
        std::vector<int> shown;
        std::vector<int> toggle;
        int result;
    };
    const Row rows[] = {
        {5, {1, 3}, {8}, 133},
        {5, {1, 3}, {1, 3}, 0},
        {0, {}, {}, 0},
        // Bits above 7 have no box: an untouched OK keeps them.
        {261, {1, 3}, {}, 261},
        {261, {1, 3}, {8}, 389},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.stored);
        Json h = header();
        h["repeatAlternative"] = row.stored;
        tavlo::AlternateEndingsDialog dialog(h, nullptr);
        std::vector<int> ticked;
        for (int i = 1; i <= 8; ++i) {
            auto* box = named<QCheckBox>(dialog, QStringLiteral("AlternateEnding_%1").arg(i).toLatin1().constData());
            EXPECT_EQ(box->text(), QString::number(i) + QLatin1Char('.'));
            if (box->isChecked())
                ticked.push_back(i);
        }
        EXPECT_EQ(ticked, row.shown);
        for (int i : row.toggle) {
            auto* box = named<QCheckBox>(dialog, QStringLiteral("AlternateEnding_%1").arg(i).toLatin1().constData());
            box->setChecked(!box->isChecked());
        }
        dialog.accept();
        EXPECT_EQ(dialog.result()["repeatAlternative"], row.result);
    }
}

// --- Key signature ----------------------------------------------------------------

namespace {

// The value is a pair of key and mode. The key counts accidentals, sharps as positive and flats as
// negative numbers; mode 0 is major and 1 minor, and a test may pass another number to act as an
// imported mode.
Json keyHeader(Json key, Json mode)
{
    Json h = header();
    h["keySignature"]["value"] = Json::array({key, mode});
    return h;
}

struct KeyView {
    QString tonic;
    int key;
    int previewKey;
};

KeyView viewOf(const tavlo::KeySignatureDialog& dialog)
{
    auto* tonic = named<QComboBox>(dialog, "KeyTonic");
    auto* preview = dialog.findChild<tavlo::KeySignaturePreview*>(QStringLiteral("KeyPreview"));
    // 99 is a key no test expects, so a missing preview shows up as a failed comparison instead of
    // a null dereference.
    return {tonic->currentText(), tonic->currentData().toInt(), preview ? preview->key() : 99};
}

}  // namespace

TEST(KeySignatureDialog, ModeSwitchKeepsTheTonicNote)
{
    struct Row {
        int key, mode;
        const char* before;
        int shownKey;
        const char* press;
        const char16_t* after;
        int afterKey;
    };
    // The tonic stays while the count of accidentals moves by three: D major has 2 sharps and D
    // minor 1 flat, so 2 becomes -1, and the other way -1 becomes 2. Key 9 is beyond seven sharps
    // and opens as 7, C sharp major, whose minor has 7 - 3 = 4 sharps.
    const Row rows[] = {
        {2, 0, "D", 2, "KeyMinor", u"D", -1},
        {0, 0, "C", 0, "KeyMinor", u"C", -3},
        {-1, 1, "D", -1, "KeyMajor", u"D", 2},
        {9, 0, "C\u266F", 7, "KeyMinor", u"C\u266F", 4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.key);
        tavlo::KeySignatureDialog dialog(keyHeader(row.key, row.mode), nullptr, family(), false);
        const KeyView opened = viewOf(dialog);
        EXPECT_EQ(opened.tonic, QString::fromUtf8(row.before));
        EXPECT_EQ(opened.key, row.shownKey);
        EXPECT_EQ(opened.previewKey, row.shownKey);
        // setChecked emits toggled but not clicked, so the tonic list and the preview follow only
        // if the dialog reacts to a toggled signal.
        named<QRadioButton>(dialog, row.press)->setChecked(true);
        const KeyView switched = viewOf(dialog);
        EXPECT_EQ(switched.tonic, QString::fromUtf16(row.after));
        EXPECT_EQ(switched.key, row.afterKey);
        EXPECT_EQ(switched.previewKey, row.afterKey);
        dialog.accept();
        EXPECT_EQ(dialog.result()["keySignature"]["value"],
                  Json::array({row.afterKey, QLatin1String(row.press) == QLatin1String("KeyMinor") ? 1 : 0}));
    }
}

TEST(KeySignatureDialog, ImportedModeSurvivesAnUntouchedOk)
{
    {
        // Mode 2 is neither major nor minor, so the dialog offers a further radio button labelled
        // with the number, found here by its text. While it stays checked, OK returns the header
        // unchanged, mode 2 included.
        tavlo::KeySignatureDialog dialog(keyHeader(2, 2), nullptr, family(), false);
        QRadioButton* imported = nullptr;
        for (auto* radio : dialog.findChildren<QRadioButton*>())
            if (radio->text() == QLatin1String("Imported (2)"))
                imported = radio;
        ASSERT_NE(imported, nullptr);
        EXPECT_TRUE(imported->isChecked());
        EXPECT_EQ(viewOf(dialog).tonic, "D");  // the major names
        dialog.accept();
        EXPECT_EQ(dialog.result(), keyHeader(2, 2));
    }
    tavlo::KeySignatureDialog dialog(keyHeader(2, 2), nullptr, family(), false);
    named<QRadioButton>(dialog, "KeyMinor")->setChecked(true);
    dialog.accept();
    EXPECT_EQ(dialog.result()["keySignature"]["value"][1], 1);
}

TEST(KeySignatureDialog, MissingKeyOpensAsCMajor)
{
    Json h = header();
    h.erase("keySignature");
    tavlo::KeySignatureDialog dialog(h, nullptr, family(), false);
    EXPECT_EQ(viewOf(dialog).tonic, "C");
    EXPECT_TRUE(named<QRadioButton>(dialog, "KeyMajor")->isChecked());
    EXPECT_EQ(dialog.applyTo()->checkedId(), 1);
}

TEST(KeySignatureDialog, BassClefHangsFromTheTopLineAndLowersTheSharps)
{
    const QString f = family();
    tavlo::KeySignatureDialog dialog(keyHeader(2, 0), nullptr, f, true);
    auto* preview = dialog.findChild<tavlo::KeySignaturePreview*>(QStringLiteral("KeyPreview"));
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->size(), QSize(190, 104));
    EXPECT_TRUE(preview->bassClef());

    const double space = 5.858267784118652;
    const tavlo::KeyPreviewPaths treble = tavlo::keyPreviewPaths(f, 2, false);
    const tavlo::KeyPreviewPaths bass = tavlo::keyPreviewPaths(f, 2, true);
    const QRectF bassGlyph = tavlo::glyphPath(f, QChar(u';'), 24.377952575683594).boundingRect();
    const QRectF trebleGlyph = tavlo::glyphPath(f, QChar(u':'), 24.377952575683594).boundingRect();
    // An empty rectangle, as from a font without this glyph, would make the position checks below
    // meaningless, so the test stops first.
    ASSERT_FALSE(bassGlyph.isEmpty());
    EXPECT_NE(bassGlyph, trebleGlyph);
    EXPECT_EQ(bass.clef.boundingRect(), bassGlyph.translated(3, space));
    ASSERT_FALSE(treble.accidentals.boundingRect().isEmpty());
    // Larger y values lie lower in Qt, so the bass sharps sit one space below the treble ones,
    // with no sideways shift. The tolerance absorbs rounding of the coordinates.
    EXPECT_NEAR(bass.accidentals.boundingRect().top() - treble.accidentals.boundingRect().top(), space, 1e-6);
    EXPECT_NEAR(bass.accidentals.boundingRect().left(), treble.accidentals.boundingRect().left(), 1e-6);

    // The preview paints (no crash, something drawn in the text colour).
    QImage image(preview->size(), QImage::Format_ARGB32);
    // A new QImage holds uninitialised pixels, so without this fill leftover memory could satisfy
    // the check below. The pixel read there, (95, 52), is the centre of the 190 by 104 preview.
    image.fill(Qt::transparent);
    preview->render(&image);
    EXPECT_NE(image.pixelColor(95, 52), QColor(Qt::transparent));
}

// --- Time signature -------------------------------------------------------------

namespace {

std::array<int, 4> beamsOf(const tavlo::TimeSignatureDialog& dialog)
{
    return {dialog.beams[0]->value(), dialog.beams[1]->value(), dialog.beams[2]->value(), dialog.beams[3]->value()};
}

// A null beams argument, the default, removes the member, so the dialog has to work out the groups
// itself; an array is stored as given, whatever its length or sum.
Json signatureHeader(int numerator, int denominator, Json beams = Json())
{
    Json h = header();
    h["timeSignature"]["numerator"] = numerator;
    h["timeSignature"]["denominator"]["value"] = denominator;
    if (beams.is_null())
        h["timeSignature"].erase("beams");
    else
        h["timeSignature"]["beams"] = beams;
    return h;
}

// isHidden() tells whether the label itself was hidden. isVisible() would be false in either case,
// because these tests do not show the dialog.
bool messageShown(const tavlo::TimeSignatureDialog& dialog)
{
    return !dialog.message->isHidden() && dialog.message->text() == QLatin1String("Beam groups must add up to the total.");
}

}  // namespace

TEST(TimeSignatureDialog, DefaultBeamGroups)
{
    struct Row {
        int numerator, denominator;
        std::array<int, 4> beams;
        const char* total;
        bool enabled, ok;
    };
    // The total is numerator * 8 / denominator: 4/4 gives 8 eighths and 7/16 gives 3.5. The groups
    // are threes for 6/8, 9/8 and 12/8 and twos for the other signatures, with the last box in use
    // taking what is left: 5/4 has 10 eighths, so 2 + 2 + 2 leaves 4. For 32/1 the rest of 250 is
    // cut to 128, and the sum 134 misses 256, which disables OK.
    const Row rows[] = {
        {4, 4, {2, 2, 2, 2}, "8", true, true},    {3, 4, {2, 2, 2, 0}, "6", true, true},
        {5, 4, {2, 2, 2, 4}, "10", true, true},   {6, 8, {3, 3, 0, 0}, "6", true, true},
        {9, 8, {3, 3, 3, 0}, "9", true, true},    {12, 8, {3, 3, 3, 3}, "12", true, true},
        {7, 8, {2, 2, 2, 1}, "7", true, true},    {5, 8, {2, 2, 1, 0}, "5", true, true},
        {4, 32, {1, 0, 0, 0}, "1", true, true},
        // Three and a half eighths: no grouping to check.
        {7, 16, {0, 0, 0, 0}, "3.5", false, true},
        // 256 eighths cannot be grouped in four boxes of at most 128.
        {32, 1, {2, 2, 2, 128}, "256", true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.numerator) + "/" + std::to_string(row.denominator));
        tavlo::TimeSignatureDialog dialog(signatureHeader(row.numerator, row.denominator), nullptr);
        EXPECT_EQ(beamsOf(dialog), row.beams);
        EXPECT_EQ(named<QLabel>(dialog, "TotalEighthNotes")->text(), QLatin1String(row.total));
        // A total that is not whole switches the four boxes off together, and OK stays enabled
        // because their sum no longer counts.
        for (QSpinBox* box : dialog.beams)
            EXPECT_EQ(box->isEnabled(), row.enabled);
        EXPECT_EQ(okButton(dialog)->isEnabled(), row.ok);
        EXPECT_EQ(messageShown(dialog), !row.ok);
        EXPECT_EQ(named<QWidget>(dialog, "DialogButtons"), dialog.buttons);
    }
}

TEST(TimeSignatureDialog, StoredBeamsOpenAsStoredUntilTheSignatureChanges)
{
    // 3 + 3 + 2 + 0 makes the 8 eighths of 4/4, so the stored groups are valid and stay, although
    // the default would be four twos.
    tavlo::TimeSignatureDialog dialog(signatureHeader(4, 4, Json::array({3, 3, 2, 0})), nullptr);
    EXPECT_EQ(beamsOf(dialog), (std::array<int, 4>{3, 3, 2, 0}));
    EXPECT_TRUE(okButton(dialog)->isEnabled());
    EXPECT_FALSE(messageShown(dialog));
    // A new numerator throws the stored groups away: 3/4 has 6 eighths and gets its default of
    // three twos.
    dialog.numerator->setCurrentText(QStringLiteral("3"));
    EXPECT_EQ(beamsOf(dialog), (std::array<int, 4>{2, 2, 2, 0}));

    // An array of two fills two boxes, and the others show 2. The sum 5 + 3 + 2 + 2 = 12 is not 8,
    // so OK is off from the start.
    tavlo::TimeSignatureDialog two(signatureHeader(4, 4, Json::array({5, 3})), nullptr);
    EXPECT_EQ(beamsOf(two), (std::array<int, 4>{5, 3, 2, 2}));
    EXPECT_FALSE(okButton(two)->isEnabled());
}

TEST(TimeSignatureDialog, WrongSumsAndNumeratorsDisableOk)
{
    tavlo::TimeSignatureDialog dialog(signatureHeader(4, 4), nullptr);
    // 2 + 2 + 2 + 3 = 9 misses the total of 8. The check follows the change of a box at once,
    // without waiting for OK.
    dialog.beams[3]->setValue(3);
    EXPECT_TRUE(messageShown(dialog));
    EXPECT_FALSE(okButton(dialog)->isEnabled());
    dialog.beams[3]->setValue(2);
    EXPECT_FALSE(messageShown(dialog));
    EXPECT_TRUE(okButton(dialog)->isEnabled());

    // The validator lets an empty text through while typing.
    dialog.numerator->setEditText(QString());
    EXPECT_EQ(dialog.total->text(), "0");
    EXPECT_TRUE(messageShown(dialog));
    EXPECT_FALSE(okButton(dialog)->isEnabled());

    // Too large for an int: counts as 0, not as a wrapped number.
    dialog.numerator->setEditText(QStringLiteral("99999999999"));
    EXPECT_EQ(dialog.total->text(), "0");
    EXPECT_FALSE(okButton(dialog)->isEnabled());
}

TEST(TimeSignatureDialog, OddStoredValues)
{
    // No item "64": the first item stays.
    tavlo::TimeSignatureDialog dialog(signatureHeader(4, 64), nullptr);
    EXPECT_EQ(dialog.denominator->currentText(), "1");
    Json h = header();
    // Without the member the dialog opens as 4/4 with its default groups, as if 4/4 had been
    // stored without beams.
    h.erase("timeSignature");
    tavlo::TimeSignatureDialog missing(h, nullptr);
    EXPECT_EQ(missing.numerator->currentText(), "4");
    EXPECT_EQ(missing.denominator->currentText(), "4");
    EXPECT_EQ(beamsOf(missing), (std::array<int, 4>{2, 2, 2, 2}));
    EXPECT_EQ(missing.range->checkedId(), 1);
    EXPECT_NE(missing.findChild<QRadioButton*>(QStringLiteral("MeterExtent2")), nullptr);
}
