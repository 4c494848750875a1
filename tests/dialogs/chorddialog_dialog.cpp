// The chord diagram dialog, built without exec() and driven by object name:
// its start on a null chord, a record and a name-only chord, the spelling
// rules, the alternative names, Listen and Clear, the diagram editor, the
// library and damaged records.

#include "corpus.h"
#include "gp/gp.h"
#include "model/chords.h"
#include "model/score.h"
#include "theory/chorddiagrams.h"
#include "dialogs/chorddialog.h"
#include "view/painter.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace tavlo;

namespace {

// MIDI pitches of the open strings, highest string first. Fret lists use the same order: index 0
// is string 1, 0 means open and -1 muted.
const std::vector<int> standard = {64, 59, 55, 50, 45, 40};

// Holds a dialog that is never shown or executed, together with shortcuts for its widgets by
// object name. The audition callback keeps `this`, so an Opened has to stay where it was built.
// The 24 in the constructor call is also what the tests pass to chords::voicings() for their
// expected shapes, so the two must change together.
struct Opened {
    explicit Opened(const Json& chord, int strings = 6, std::vector<int> tuning = standard, int capo = 0,
                    QString settings = QString(), Json used = Json::array(), int nameShift = 0)
        : dialog(std::make_unique<ChordDiagramDialog>(chord, strings, nullptr, tuning, capo, used, settings, 24,
                                                      nameShift))
    {
        // No layout pass can be relied on without showing the dialog, so the preview gets a fixed
        // size. The pixel positions in the hitTest checks hold for this size.
        dialog->preview->resize(175, 185);
        // Records the pitches instead of playing them: one entry in `heard` for each press of
        // Listen, even when the list of pitches is empty.
        dialog->audition = [this](const std::vector<int>& pitches) { heard.push_back(pitches); };
    }

    template <typename T>
    T* find(const char* name) const
    {
        // Searches the whole tree of children, and reports a missing widget under the name that
        // was asked for.
        T* widget = dialog->findChild<T*>(QLatin1String(name));
        EXPECT_TRUE(widget) << name;
        return widget;
    }
    QListWidget* list(const char* name) const { return find<QListWidget>(name); }
    QString name() const { return find<QLineEdit>("ChordName")->text(); }
    // Read from the chord record, while spins() reads the widgets. The editor tests compare both,
    // to show that record and controls stay in step.
    std::vector<int> frets() const { return chords::chordFrets(dialog->chord); }
    std::vector<int> spins() const
    {
        std::vector<int> values;
        for (QSpinBox* spin : dialog->stringSpins)
            values.push_back(spin->value());
        return values;
    }
    // Clicks the real button, so the test takes the same way to accept() as a user does.
    void ok() { find<QDialogButtonBox>("EffectButtons")->button(QDialogButtonBox::Ok)->click(); }
    void cancel() { find<QDialogButtonBox>("EffectButtons")->button(QDialogButtonBox::Cancel)->click(); }
    void row(const char* listName, int r) { list(listName)->setCurrentRow(r); }
    void click(const char* buttonName) { find<QAbstractButton>(buttonName)->click(); }

    // A mouse event on the preview at the centre of string index `s` and fret
    // row `row` (-1: the row above the nut).
    QPointF at(int s, int row) const
    {
        // The point comes from shapeGeometry() with the preview's own size and settings, so it
        // follows any change to the layout. Row 0 is the first fret row; adding 0.5 aims at its
        // middle. The fixed 26 lies above the nut, which is at y 36 for this size.
        const ChordDiagramPreview* p = dialog->preview;
        const chords::ShapeGeometry g = chords::shapeGeometry(QRectF(0, 0, p->width(), p->height()),
                                                              int(frets().size()), p->showFingers, p->tuning.empty());
        return {g.stringX(s), row < 0 ? 26.0 : g.gridTop + (row + 0.5) * g.cell};
    }
    void mouse(QEvent::Type type, QPointF position, Qt::MouseButton button = Qt::LeftButton)
    {
        ChordDiagramPreview* p = dialog->preview;
        // The state of the buttons is the one after the event: the button is down on a press and
        // no longer down on a release.
        QMouseEvent event(type, position, p->mapToGlobal(position), button,
                          type == QEvent::MouseButtonPress ? button : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(p, &event);
    }
    // Sends no move events, since the editor acts on the press and release positions. Equal points
    // make a plain click.
    void drag(QPointF from, QPointF to)
    {
        mouse(QEvent::MouseButtonPress, from);
        mouse(QEvent::MouseButtonRelease, to);
    }

    std::unique_ptr<ChordDiagramDialog> dialog;
    std::vector<std::vector<int>> heard;
};

// The open C shape, from string 1 down: E, C, G, E, C and a muted string 6. completeDiagram() runs
// last because it works from the frets already in the record.
Json cMajorRecord()
{
    Json c = chords::blank(6);
    c["name"] = "C";
    c["strings"] = {0, 1, 0, 2, 3, -1};
    chords::completeDiagram(c);
    return c;
}

// The number of frets decides the number of strings, so the same helper makes four, six or seven
// string records. The name is left as blank() sets it.
Json withFrets(std::vector<int> frets)
{
    Json c = chords::blank(int(frets.size()));
    c["strings"] = frets;
    chords::completeDiagram(c);
    return c;
}

// Takes plain integers as well as objects that carry the number under "value", so strings and
// fingerings can be compared in the same way.
std::vector<int> ints(const Json& array)
{
    std::vector<int> values;
    for (const Json& v : array)
        values.push_back(v.is_object() ? v["value"].get<int>() : v.get<int>());
    return values;
}

// Reads the raw file rather than the settings, so a test can show that not one character changed.
// A file that cannot be opened reads as empty.
QString iniText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

void writeLibrary(const QString& path, const QString& text)
{
    QSettings settings(path, QSettings::IniFormat);
    settings.setValue(QStringLiteral("Chords/Library"), text);
    // Puts the text on disk now, because the tests go on to read the file directly or through
    // another QSettings.
    settings.sync();
}

Json storedLibrary(const QString& path)
{
    const QSettings settings(path, QSettings::IniFormat);
    // Parsing throws if nothing was stored or the text is not JSON, which fails the calling test.
    return Json::parse(settings.value(QStringLiteral("Chords/Library")).toString().toStdString());
}

}  // namespace

TEST(ChordDialog, NullChordOpensOnTheFirstVoicingOfCMajor)
{
    Opened o(nullptr);
    EXPECT_EQ(o.list("ChordRoot")->currentItem()->text(), "C");
    EXPECT_EQ(o.list("ChordQuality")->currentItem()->text(), "maj");
    EXPECT_EQ(o.list("ChordExtension")->currentRow(), 0);
    EXPECT_EQ(o.name(), "Cmaj");
    // The open C shape: the first voicing found is applied at once, without a click in the list.
    EXPECT_EQ(o.spins(), (std::vector<int>{0, 1, 0, 2, 3, -1}));
    EXPECT_TRUE(o.find<QCheckBox>("ChordShowDiagram")->isChecked());
    // Filling in a default chord does not count as an edit by the user.
    EXPECT_FALSE(o.dialog->edited);
    EXPECT_EQ(o.list("ChordSolutions")->count(), int(o.dialog->voicings.size()));
    o.ok();
    const Json& r = o.dialog->result;
    ASSERT_TRUE(r.is_object());
    EXPECT_TRUE(r["newFormat"].get<bool>());
    EXPECT_EQ(r["firstFret"], 1);
    EXPECT_EQ(r["name"], "Cmaj");
    EXPECT_EQ(ints(r["strings"]), (std::vector<int>{0, 1, 0, 2, 3, -1}));
    // Seven entries even for six strings, with -2 for a string without a finger. Fingers 1, 2 and
    // 3 sit on frets 1, 2 and 3.
    EXPECT_EQ(ints(r["fingerings"]), (std::vector<int>{-2, 1, -2, 2, 3, -2, -2}));
    EXPECT_EQ(r["barres"], Json::array());
    // One flag for each of seven degrees. The major triad sounds the first three, so the other
    // four are marked as omitted.
    EXPECT_EQ(r["omissions"], Json::parse("[false,false,false,true,true,true,true]"));
}

TEST(ChordDialog, RecordsComeBackUntouchedAndNameOnlyChordsStayNameOnly)
{
    const Json record = cMajorRecord();
    {
        Opened o(record);
        EXPECT_EQ(o.list("ChordSolutions")->count(), 0) << "no search until the spelling changes";
        EXPECT_EQ(o.find<QLabel>("ChordVoicingCounter")->text(), "");
        EXPECT_EQ(o.spins(), (std::vector<int>{0, 1, 0, 2, 3, -1}));
        o.ok();
        // Dumps are compared rather than values, because 1 and 1.0 are equal as JSON numbers but
        // are written differently.
        EXPECT_EQ(o.dialog->result.dump(), record.dump());
    }
    Json nameOnly = chords::nameOnlyChord(QStringLiteral("Riff"), 6);
    {
        // A name-only chord opens with the diagram switched off, and accepting it must not add
        // one.
        Opened o(nameOnly);
        EXPECT_FALSE(o.find<QCheckBox>("ChordShowDiagram")->isChecked());
        o.ok();
        EXPECT_EQ(o.dialog->result.dump(), nameOnly.dump());
    }
    {
        // A new name is an edit, yet the record must stay name-only: null root and first fret 0,
        // just as nameOnlyChord() builds it.
        Opened o(nameOnly);
        o.find<QLineEdit>("ChordName")->setText(QStringLiteral("Riff 2"));
        o.ok();
        EXPECT_EQ(o.dialog->result.dump(), chords::nameOnlyChord(QStringLiteral("Riff 2"), 6).dump());
        EXPECT_TRUE(o.dialog->result["root"].is_null());
        EXPECT_EQ(o.dialog->result["firstFret"], 0);
    }
}

TEST(ChordDialog, StringCountsAndTunings)
{
    const std::vector<int> eight = {62, 57, 53, 48, 43, 38, 33, 28};
    struct Case {
        const char* what;
        int strings;
        std::vector<int> tuning;
        std::vector<int> sounding;  // Listen on all-open strings
    } cases[] = {
        {"nine strings clamp to seven", 9, {64, 59, 55, 50, 45, 40, 35, 30, 25}, {64, 59, 55, 50, 45, 40, 35}},
        {"an eight-string tuning gives its first seven", 8, eight, {62, 57, 53, 48, 43, 38, 33}},
        {"a short tuning falls back to the table", 6, {64, 59, 55, 50}, {64, 59, 55, 50, 45, 40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The expected pitches also give the number of strings in the chord. With each string
        // open, Listen returns the tuning that the dialog really uses.
        Opened o(withFrets(std::vector<int>(c.sounding.size(), 0)), c.strings, c.tuning);
        EXPECT_EQ(o.dialog->stringSpins.size(), c.sounding.size());
        o.click("ChordAudition");
        ASSERT_EQ(o.heard.size(), 1u);
        EXPECT_EQ(o.heard[0], c.sounding);
    }
    // The null chord on the eight-string track: the first voicing of those
    // seven pitches, and fret limits from the true tuning.
    Opened o(nullptr, 8, eight);
    // A default Definition stands for the C major that a null chord opens on.
    chords::Definition c;
    const std::vector<Json> expected =
        chords::voicings(c, {62, 57, 53, 48, 43, 38, 33}, 0, 1, 24);
    // Stops here when there is no voicing, since front() needs at least one.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(o.frets(), chords::chordFrets(expected.front()));
    // The seventh string sounds 33 when open, so its highest fret is 127 - 33 = 94, where it
    // reaches the top MIDI pitch.
    EXPECT_EQ(o.dialog->stringSpins[6]->maximum(), 127 - 33);
    Opened high(nullptr, 6, {120, 59, 55, 50, 45, 40}, 2);
    EXPECT_EQ(high.dialog->stringSpins[0]->maximum(), 5) << "127 - 120 - capo 2";
}

TEST(ChordDialog, SpellingRules)
{
    // Each case starts from a new dialog on Cmaj. `act` changes the controls and `check` reads the
    // outcome, so no case depends on the one before it.
    struct Case {
        const char* what;
        std::function<void(Opened&)> act;
        std::function<void(Opened&)> check;
    } cases[] = {
        {"dim resets and disables the extensions",
         [](Opened& o) {
             // The extension and the fifth are set first, so the change to dim has something to
             // reset.
             o.row("ChordExtension", 3);
             o.row("ChordFifth", 1);
             o.row("ChordQuality", 12);
         },
         [](Opened& o) {
             for (const char* name : {"ChordExtension", "ChordTonality", "ChordFifth", "ChordNinth", "ChordEleventh"}) {
                 // Row 0 is the neutral choice in each of these lists. They must be both reset and
                 // disabled, or a hidden choice would still enter the name.
                 EXPECT_EQ(o.list(name)->currentRow(), 0) << name;
                 EXPECT_FALSE(o.list(name)->isEnabled()) << name;
             }
             EXPECT_FALSE(o.find<QCheckBox>("ChordAdd")->isChecked());
             EXPECT_FALSE(o.find<QCheckBox>("ChordAdd")->isEnabled());
             EXPECT_EQ(o.name(), "Cdim");
         }},
        {"6 with 9 is an added ninth",
         [](Opened& o) {
             o.row("ChordQuality", 3);
             o.row("ChordExtension", 1);
         },
         [](Opened& o) {
             EXPECT_EQ(o.name(), "C6add9");
             // Add is checked by the rule itself and then locked, because next to a 6 the ninth
             // can only be an added one.
             EXPECT_TRUE(o.find<QCheckBox>("ChordAdd")->isChecked());
             EXPECT_FALSE(o.find<QCheckBox>("ChordAdd")->isEnabled());
         }},
        {"7 with 9 is a ninth chord",
         [](Opened& o) {
             o.row("ChordExtension", 1);
             o.click("ChordAdd");
             // A failed ASSERT leaves only this lambda; the check still runs afterwards.
             ASSERT_EQ(o.name(), "Cmajadd9");
             o.row("ChordQuality", 1);
         },
         [](Opened& o) {
             EXPECT_EQ(o.name(), "C9");
             EXPECT_FALSE(o.find<QCheckBox>("ChordAdd")->isChecked());
         }},
        {"an unchecked fifth stays omitted until another type",
         [](Opened& o) {
             // ChordDegree2 is the fifth. Choosing another quality below brings it back, so the
             // "(no5)" does not carry over to Cmin.
             o.click("ChordDegree2");
             EXPECT_EQ(o.name(), "Cmaj (no5)");
             o.row("ChordQuality", 4);
         },
         [](Opened& o) {
             EXPECT_EQ(o.name(), "Cmin");
             EXPECT_TRUE(o.find<QCheckBox>("ChordDegree2")->isChecked());
         }},
        {"inversion 1 puts the third in the bass",
         [](Opened& o) { o.find<QComboBox>("ChordInversion")->setCurrentIndex(1); },
         [](Opened& o) {
             EXPECT_EQ(o.name(), "Cmaj/E");
             // The bass list counts semitones from C, so E is index 4.
             EXPECT_EQ(o.find<QComboBox>("ChordBass")->currentIndex(), 4);
         }},
        {"inversion 5 on a triad gives the fifth",
         [](Opened& o) { o.find<QComboBox>("ChordInversion")->setCurrentIndex(5); },
         [](Opened& o) { EXPECT_EQ(o.name(), "Cmaj/G"); }},
        {"flat names",
         [](Opened& o) {
             o.row("ChordRoot", 1);
             o.click("ChordFlat");
         },
         [](Opened& o) {
             EXPECT_EQ(o.list("ChordRoot")->item(1)->text(), "Db");
             EXPECT_EQ(o.find<QComboBox>("ChordBass")->itemText(1), "Db");
             // The User entry comes after the twelve notes and is no note name, so the switch to
             // flats leaves it alone.
             EXPECT_EQ(o.list("ChordRoot")->item(12)->text(), "User");
             EXPECT_EQ(o.name(), "Dbmaj");
         }},
        {"User root, then a degree click spells root 11",
         [](Opened& o) {
             // With the User root there is nothing to spell: no voicings are listed and the
             // spelling controls are disabled. Only the name stays open for typing, and it goes
             // straight into the record.
             o.row("ChordRoot", 12);
             EXPECT_EQ(o.find<QLabel>("ChordVoicingCounter")->text(), "0/0");
             EXPECT_EQ(o.list("ChordSolutions")->count(), 0);
             EXPECT_FALSE(o.list("ChordQuality")->isEnabled());
             EXPECT_FALSE(o.find<QComboBox>("ChordBass")->isEnabled());
             EXPECT_TRUE(o.find<QLineEdit>("ChordName")->isEnabled());
             o.find<QLineEdit>("ChordName")->setText(QStringLiteral("mine"));
             EXPECT_EQ(o.dialog->chord["name"], "mine");
             // A click on a degree leaves the User state. The root is then the last real note,
             // index 11, which is B.
             o.click("ChordDegree0");
         },
         [](Opened& o) { EXPECT_TRUE(o.name().startsWith(QStringLiteral("B"))) << o.name().toStdString(); }},
        {"a name is cut to 22 characters",
         [](Opened& o) {
             Json c = cMajorRecord();
             // 26 letters; the first 22 end at "v".
             c["name"] = "abcdefghijklmnopqrstuvwxyz";
             o.dialog->applyChord(c, true);
         },
         [](Opened& o) { EXPECT_EQ(o.name(), "abcdefghijklmnopqrstuv"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Opened o(nullptr);
        c.act(o);
        c.check(o);
    }

    // A thirteenth chord on four strings needs omissions.
    Opened bass(nullptr, 4, {43, 38, 33, 28});
    bass.row("ChordExtension", 3);
    // Runs the search directly instead of waiting for the timer that a change of row starts.
    bass.dialog->refreshVoicings();
    // isHidden() reports the label's own flag. isVisible() would be false in both states, because
    // the dialog itself is never shown.
    EXPECT_FALSE(bass.find<QLabel>("ChordOmissionsHint")->isHidden());
    bass.row("ChordExtension", 0);
    bass.dialog->refreshVoicings();
    EXPECT_TRUE(bass.find<QLabel>("ChordOmissionsHint")->isHidden());
}

TEST(ChordDialog, OkWithinTheDebounceAppliesTheNewSpelling)
{
    Opened o(nullptr);
    o.row("ChordQuality", 4);
    // A changed spelling only starts the timer; the voicings on display still belong to Cmaj at
    // this moment.
    EXPECT_TRUE(o.dialog->voicingTimer.isActive());
    // No event loop runs between the change and this click, so the timer cannot have fired. OK has
    // to finish the pending search itself, or the record would pair the name Cmin with the old C
    // major frets.
    o.ok();
    chords::Definition cMinor;
    // The type number equals the row in the quality list, where 4 is min.
    cMinor.type = 4;
    const std::vector<Json> minor = chords::voicings(cMinor, standard, 0, 1, 24);
    ASSERT_FALSE(minor.empty());
    EXPECT_EQ(chords::chordFrets(o.dialog->result), chords::chordFrets(minor.front()));
    EXPECT_EQ(o.dialog->result["name"], "Cmin");
    EXPECT_EQ(o.dialog->result["type"]["value"], 4);
}

TEST(ChordDialog, AlternativeNamesListenAndClear)
{
    struct Case {
        std::vector<int> frets;
        const char* first;
    } cases[] = {
        {{0, 1, 0, 2, 3, -1}, "Cmaj"},          // C E G C E
        {{0, 1, -1, 2, 3, -1}, "Cmaj (no5)"},   // C E C E
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        Opened o(withFrets(c.frets));
        QListWidget* names = o.list("ChordDifferentNames");
        ASSERT_GE(names->count(), 1);
        EXPECT_EQ(names->item(0)->text(), c.first);
        // A click loads the item: its name and spelling, the same diagram.
        o.row("ChordQuality", 4);  // change the spelling first
        o.dialog->voicingTimer.stop();
        o.dialog->applyChord(withFrets(c.frets), true);
        // Looked up after applyChord(), so the item belongs to the list as it stands now.
        QListWidgetItem* item = o.list("ChordDifferentNames")->item(0);
        o.dialog->onChordItemClicked(item);
        EXPECT_EQ(o.name(), c.first);
        EXPECT_EQ(o.list("ChordQuality")->currentRow(), 0);
        EXPECT_EQ(o.frets(), c.frets);
    }

    // Listen: muted strings give an empty list; pitches above 127 are left out.
    Opened muted(withFrets({-1, -1, -1, -1, -1, -1}));
    muted.click("ChordAudition");
    ASSERT_EQ(muted.heard.size(), 1u);
    // The callback is still called once, with no pitches.
    EXPECT_TRUE(muted.heard[0].empty());
    // Fret 10 on a string tuned to 120 would sound 130, above the MIDI limit, so only the open
    // second string, 59, is heard.
    Opened high(withFrets({10, 0, -1, -1, -1, -1}), 6, {120, 59, 55, 50, 45, 40});
    high.click("ChordAudition");
    ASSERT_EQ(high.heard.size(), 1u);
    EXPECT_EQ(high.heard[0], (std::vector<int>{59}));

    // Clear: accepted, null, and the library is still saved.
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("t.ini"));
    Opened cleared(cMajorRecord(), 6, standard, 0, ini);
    cleared.click("ChordLibraryAdd");
    cleared.click("ChordClear");
    // The qualified call is needed because the dialog has a member of its own named `result`, the
    // chord record, which hides QDialog::result().
    EXPECT_EQ(cleared.dialog->QDialog::result(), QDialog::Accepted);
    // A null record together with Accepted tells the caller to remove the chord, which a plain
    // Cancel would not.
    EXPECT_TRUE(cleared.dialog->result.is_null());
    EXPECT_EQ(storedLibrary(ini).size(), 1u);
}

TEST(ChordDialog, UsedChordsListEachRecordOnce)
{
    Json a = cMajorRecord();
    Json b = withFrets({3, 0, 0, 0, 2, 3});
    b["name"] = "G";
    // The number and the text are skipped, and the second copy of `a` adds no row. Rows keep the
    // order in which the chords first appear.
    Opened o(nullptr, 6, standard, 0, QString(), Json::array({a, 7, b, a, "text"}));
    QListWidget* used = o.list("ChordUsed");
    ASSERT_EQ(used->count(), 2);
    EXPECT_EQ(used->item(0)->text(), "C");
    EXPECT_EQ(used->item(1)->text(), "G");
    o.dialog->onChordItemClicked(used->item(1));
    EXPECT_EQ(o.frets(), (std::vector<int>{3, 0, 0, 0, 2, 3}));
    EXPECT_TRUE(o.dialog->edited);
    // An item whose text is not an object does nothing.
    used->item(0)->setData(Qt::UserRole, QStringLiteral("[1, 2"));
    o.dialog->onChordItemClicked(used->item(0));
    EXPECT_EQ(o.frets(), (std::vector<int>{3, 0, 0, 0, 2, 3}));
}

TEST(ChordDialogEditor, ClicksAndDrags)
{
    // Frets in the tables are listed from string 1, and at() counts fret rows from 0, so row 2 is
    // fret 3. The expected frets must appear both in the record and in the spin boxes.
    struct Case {
        const char* what;
        std::vector<int> start;
        std::vector<int> tuning;
        std::function<void(Opened&)> act;
        std::vector<int> expected;
    } cases[] = {
        {"an open string fretted in the first row", {0, 1, 0, 2, 3, -1}, standard,
         [](Opened& o) { o.drag(o.at(0, 0), o.at(0, 0)); }, {1, 1, 0, 2, 3, -1}},
        {"a second click mutes it", {0, 1, 0, 2, 3, -1}, standard,
         [](Opened& o) {
             // The first click sets fret 1. The same spot clicked again finds that fret already
             // set and mutes the string.
             o.drag(o.at(0, 0), o.at(0, 0));
             o.drag(o.at(0, 0), o.at(0, 0));
         },
         {-1, 1, 0, 2, 3, -1}},
        {"above the nut: open", {0, 1, 0, 2, 3, -1}, standard,
         [](Opened& o) { o.drag(o.at(5, -1), o.at(5, -1)); }, {0, 1, 0, 2, 3, 0}},
        {"above the nut: open, then muted", {0, 1, 0, 2, 3, -1}, standard,
         [](Opened& o) {
             // The muted string 6 becomes open and then muted again. The frets end as they began,
             // but the chord counts as edited.
             o.drag(o.at(5, -1), o.at(5, -1));
             o.drag(o.at(5, -1), o.at(5, -1));
         },
         {0, 1, 0, 2, 3, -1}},
        {"a drag lays the fret across", {0, 1, 0, 2, 3, -1}, standard,
         [](Opened& o) { o.drag(o.at(5, 2), o.at(0, 2)); }, {3, 3, 3, 3, 3, 3}},
        {"a release in another row is a click at the press", {0, 1, 0, 2, 3, -1}, standard,
         [](Opened& o) { o.drag(o.at(5, 2), o.at(0, 3)); }, {0, 1, 0, 2, 3, 3}},
        {"a fret over a string's limit changes nothing", {0, 0, 0, 0, 0, 0}, {125, 59, 55, 50, 45, 40},
         [](Opened& o) {
             // A string tuned to 125 allows no fret above 127 - 125 = 2, so fret 3 is refused
             // there. The drag across three strings still sets the other two and skips only this
             // one.
             o.drag(o.at(0, 2), o.at(0, 2));
             o.drag(o.at(2, 2), o.at(0, 2));
         },
         {0, 3, 3, 0, 0, 0}},
        {"a hidden string spin box sets its string", {0, 1, 0, 2, 3, -1}, standard,
         [](Opened& o) { o.find<QSpinBox>("ChordString_2")->setValue(3); }, {0, 3, 0, 2, 3, -1}},
        {"a press outside the diagram does nothing", {0, 1, 0, 2, 3, -1}, standard,
         [](Opened& o) { o.drag(QPointF(2, 2), o.at(0, 0)); }, {0, 1, 0, 2, 3, -1}},
        {"a right press does not click", {0, 1, 0, 2, 3, -1}, standard,
         [](Opened& o) {
             // Without the handler the right press opens no menu, which would otherwise wait for
             // input.
             o.dialog->preview->onFingeringMenu = nullptr;
             o.mouse(QEvent::MouseButtonPress, o.at(0, 0), Qt::RightButton);
             o.mouse(QEvent::MouseButtonRelease, o.at(0, 0));
         },
         {0, 1, 0, 2, 3, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Opened o(withFrets(c.start), 6, c.tuning);
        c.act(o);
        EXPECT_EQ(o.frets(), c.expected);
        EXPECT_EQ(o.spins(), c.expected);
        // Edited means that something was changed, even if the frets returned to the start. The
        // word "then" in a case's description marks such a case, so these texts are part of the
        // check and cannot be reworded freely.
        EXPECT_EQ(o.dialog->edited, c.start != c.expected || std::string(c.what).find("then") != std::string::npos);
    }

    // hitTest shares the painter's geometry: string 1 at x 153, the nut at y 36.
    Opened o(cMajorRecord());
    // The result is the string index and the fret. Just below the nut is fret 1, just above it is
    // fret 0, and a point too high or beyond the right edge gives (-1, -1).
    EXPECT_EQ(o.dialog->preview->hitTest(153, 40), (std::pair<int, int>(0, 1)));
    EXPECT_EQ(o.dialog->preview->hitTest(153, 30), (std::pair<int, int>(0, 0)));
    EXPECT_EQ(o.dialog->preview->hitTest(153, 10), (std::pair<int, int>(-1, -1)));
    EXPECT_EQ(o.dialog->preview->hitTest(400, 40), (std::pair<int, int>(-1, -1)));
}

TEST(ChordDialogEditor, BarresAndFingers)
{
    Opened o(withFrets({-1, 3, 1, 1, 1, 1}));
    // Starts from a record without barres, whatever completeDiagram() chose. Since the record is
    // changed behind the dialog's back, syncDiagramControls() has to bring the widgets up to date.
    o.dialog->chord["barres"] = Json::array();
    o.dialog->syncDiagramControls();
    o.click("ChordBarre1");
    // String numbers start at 1 here. The barre runs from string 6 over the strings at fret 1 and
    // includes string 2, whose fret 3 lies above it. It stops before the muted string 1.
    EXPECT_EQ(o.dialog->chord["barres"],
              Json::parse(R"([{"$type":"Barre","fret":1,"start":6,"end":2}])"));
    EXPECT_TRUE(o.find<QCheckBox>("ChordBarre1")->isChecked());
    o.click("ChordBarre1");
    EXPECT_EQ(o.dialog->chord["barres"], Json::array());

    // Five barres present: a sixth is refused and its box stays unchecked.
    Opened full(withFrets({5, 5, 5, 5, 5, 5}));
    // Five is the most barres a record takes. The check box has already toggled when the refusal
    // happens, so it must be set back to match the record.
    Json five = Json::array();
    for (int fret : {10, 11, 12, 13, 14})
        five.push_back(Json{{"$type", "Barre"}, {"fret", fret}, {"start", 6}, {"end", 1}});
    full.dialog->chord["barres"] = five;
    full.dialog->syncDiagramControls();
    full.click("ChordBarre1");
    EXPECT_EQ(full.dialog->chord["barres"], five);
    EXPECT_FALSE(full.find<QCheckBox>("ChordBarre1")->isChecked());

    // The finger menu: "T" on empty fingerings fills seven entries.
    Opened fingers(withFrets({0, 1, 0, 2, 3, -1}));
    fingers.dialog->chord["fingerings"] = Json::array();
    fingers.dialog->syncDiagramControls();
    // The click on the finger button does not return until its menu is closed, so the choice has
    // to come from a timer that fires inside the menu's own event loop. It must be started before
    // the click.
    QTimer picker;
    picker.setInterval(10);
    QObject::connect(&picker, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        // The menu may not be open yet at the first tick; the timer simply tries again 10 ms
        // later.
        if (!menu)
            return;
        // Stopped before the key is sent, so a later tick cannot act on a second popup.
        picker.stop();
        for (QAction* action : menu->actions())
            if (action->text() == QLatin1String("T"))
                menu->setActiveAction(action);
        // Return triggers the active action, which also closes the menu and lets the click below
        // come back.
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(menu, &enter);
    });
    picker.start();
    fingers.click("ChordFinger_3");
    ASSERT_EQ(fingers.dialog->chord["fingerings"].size(), 7u);
    // String 3 is index 2, and 0 stands for the thumb. The empty array is first filled with -2, no
    // finger, which the buttons show as a dot.
    EXPECT_EQ(ints(fingers.dialog->chord["fingerings"]), (std::vector<int>{-2, -2, 0, -2, -2, -2, -2}));
    EXPECT_EQ(fingers.find<QToolButton>("ChordFinger_3")->text(), "T");
    EXPECT_EQ(fingers.find<QToolButton>("ChordFinger_1")->text(), QString::fromUtf8("\u00b7"));
    EXPECT_TRUE(fingers.dialog->edited);
}

TEST(ChordLibrary, Buttons)
{
    Opened o(cMajorRecord());
    struct Button {
        const char* name;
        const char* text;
        const char* tip;
    } buttons[] = {
        {"ChordLibraryAdd", "+", "Add chord to library"},
        {"ChordLibraryRemove", "\u2212", "Remove library chord"},
        {"ChordLibraryUpdate", "", "Update library chord"},
        {"ChordLibraryUp", "\u2191", "Move library chord up"},
        {"ChordLibraryDown", "\u2193", "Move library chord down"},
    };
    for (const Button& b : buttons) {
        auto* button = o.find<QToolButton>(b.name);
        EXPECT_EQ(button->text(), QString::fromUtf8(b.text));
        EXPECT_EQ(button->toolTip(), b.tip);
        EXPECT_EQ(button->size(), QSize(15, 16));
    }
    // This button has an icon instead of a text, hence the empty string in the table.
    EXPECT_FALSE(o.find<QToolButton>("ChordLibraryUpdate")->icon().isNull());

    QListWidget* list = o.list("ChordLibrary");
    // The library may hold the same chord twice, unlike the list of used chords. Each new entry
    // goes to the end and becomes the current row.
    o.click("ChordLibraryAdd");
    o.click("ChordLibraryAdd");
    ASSERT_EQ(o.dialog->library.size(), 2u);
    EXPECT_EQ(o.dialog->library[0], o.dialog->library[1]);
    EXPECT_EQ(list->currentRow(), 1);
    EXPECT_FALSE(o.dialog->edited) << "library buttons are no edit";

    // Three named entries, then the moves at the ends, "=" without a row and "−".
    o.find<QLineEdit>("ChordName")->setText(QStringLiteral("third"));
    o.click("ChordLibraryAdd");
    // Reads the rows from the widget in order, so one string shows both the names and their
    // sequence.
    auto names = [&] {
        QStringList texts;
        for (int i = 0; i < list->count(); ++i)
            texts << list->item(i)->text();
        return texts.join(QLatin1Char(','));
    };
    ASSERT_EQ(names(), "C,C,third");
    o.click("ChordLibraryDown");
    EXPECT_EQ(names(), "C,C,third") << "down on the last row";
    o.click("ChordLibraryUp");
    EXPECT_EQ(names(), "C,third,C");
    // The selection moves with the chord, so pressing the button again would move the same one.
    EXPECT_EQ(list->currentRow(), 1);
    list->setCurrentRow(0);
    o.click("ChordLibraryUp");
    EXPECT_EQ(names(), "C,third,C") << "up on row 0";
    list->setCurrentRow(-1);
    o.click("ChordLibraryUpdate");
    EXPECT_EQ(names(), "C,third,C") << "= without a row";
    // The update overwrites the selected row with the chord now in the dialog, which is still
    // named "third".
    list->setCurrentRow(0);
    o.click("ChordLibraryUpdate");
    EXPECT_EQ(names(), "third,third,C");
    list->setCurrentRow(2);
    o.click("ChordLibraryRemove");
    EXPECT_EQ(names(), "third,third");
    // Row 2 was the last one, so the selection falls back to the row before it.
    EXPECT_EQ(list->currentRow(), 1) << "the new last row";
    o.dialog->onChordItemClicked(list->item(0));
    EXPECT_EQ(o.name(), "third");
}

TEST(ChordLibrary, LoadingAndSaving)
{
    QTemporaryDir dir;
    const Json six = withFrets({0, 1, 0, 2, 3, -1});
    struct Case {
        const char* what;
        QString stored;
        int shown;
    } cases[] = {
        {"unparsable text", QStringLiteral("[{\"strings\": [0,"), 0},
        {"not an array", QStringLiteral("{\"strings\": [0, 0, 0, 0, 0, 0]}"), 0},
        {"other kinds of elements are skipped",
         QString::fromStdString(Json::array({1, "x", six, nullptr, Json::object()}).dump()), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One settings file for each case, so nothing saved by one case is read by the next.
        const QString ini = dir.filePath(QString::fromLatin1(c.what) + ".ini");
        writeLibrary(ini, c.stored);
        const QString before = iniText(ini);
        {
            // The inner block destroys the dialog before the file is read again, so a write on
            // closing would show up too.
            Opened o(six, 6, standard, 0, ini);
            EXPECT_EQ(o.list("ChordLibrary")->count(), c.shown);
            o.click("ChordLibraryAdd");
            o.cancel();
        }
        EXPECT_EQ(iniText(ini), before) << "Cancel writes nothing";
        Opened o(six, 6, standard, 0, ini);
        o.click("ChordLibraryAdd");
        // Unreadable text does not stop saving: a new array that holds just the added chord takes
        // its place.
        o.ok();
        const QSettings settings(ini, QSettings::IniFormat);
        const QString text = settings.value(QStringLiteral("Chords/Library")).toString();
        const Json saved = Json::parse(text.toStdString());
        EXPECT_EQ(text.toStdString(), saved.dump()) << "compact JSON";
        // In the third case only one element is listed, but one more is kept without being shown.
        // With the added chord that makes 3. The other two cases save 0 + 1 = 1.
        EXPECT_EQ(int(saved.size()), c.shown + 1 + (c.shown == 1 ? 1 : 0));
    }

    // No settings path: nothing read or saved, the buttons still work.
    Opened none(six);
    none.click("ChordLibraryAdd");
    EXPECT_EQ(none.list("ChordLibrary")->count(), 1);
    none.ok();
}

TEST(ChordLibrary, EntriesOfOtherStringCountsSurvive)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("t.ini"));
    Json sixA = withFrets({0, 1, 0, 2, 3, -1});
    sixA["name"] = "C six";
    Json sixB = withFrets({3, 0, 0, 0, 2, 3});
    sixB["name"] = "G six";
    Json seven = withFrets({0, 1, 0, 2, 3, -1, -1});
    seven["name"] = "C seven";
    // The six-string chords are stored first, so the test can see that hidden entries keep their
    // places.
    writeLibrary(ini, QString::fromStdString(Json::array({sixA, sixB, seven}).dump()));

    Opened o(seven, 7, {64, 59, 55, 50, 45, 40, 35}, 0, ini);
    QListWidget* list = o.list("ChordLibrary");
    // Only chords with as many strings as the dialog are listed.
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->item(0)->text(), "C seven");
    o.click("ChordLibraryAdd");
    o.ok();
    const Json saved = storedLibrary(ini);
    // The three stored records plus the one just added, which goes to the end. Saving only the
    // listed rows would lose both six-string chords.
    ASSERT_EQ(saved.size(), 4u);
    EXPECT_EQ(saved[0].dump(), sixA.dump());
    EXPECT_EQ(saved[1].dump(), sixB.dump());
    EXPECT_EQ(saved[2].dump(), seven.dump());
    EXPECT_EQ(saved[3]["strings"].size(), 7u);

    // A six-string dialog sees the two six-string chords, and keeps the rest.
    Opened back(sixA, 6, standard, 0, ini);
    EXPECT_EQ(back.list("ChordLibrary")->count(), 2);
    // OK without a change in the library still keeps the seven-string entries it does not list.
    back.ok();
    EXPECT_EQ(storedLibrary(ini).size(), 4u);
}

TEST(ChordDialog, DamagedRecordsOpenPaintAndAccept)
{
    // Each record breaks other fields: wrong types, lists that are too short, and numbers out of
    // range such as 1e300, which fits no int. None of them may throw while the dialog opens,
    // paints, edits or accepts.
    const char* const damaged[] = {
        R"({"newFormat": true, "sharp": "yes", "strings": [0, 1, 0, 2, 3, -1]})",
        R"({"newFormat": true, "strings": ["a", 2]})",
        R"({"newFormat": true, "strings": [0, 1, 0, 2, 3, -1], "fingerings": [7, "x"]})",
        R"({"newFormat": true, "strings": [0, 1, 0, 2, 3, -1], "barres": [{"fret": "3"}, 5]})",
        R"({"newFormat": true, "strings": [0, 1, 0, 2, 3, -1], "firstFret": -4})",
        R"({"newFormat": true, "strings": [0, 1, 0, 2, 3, -1], "firstFret": 1000})",
        R"({"newFormat": "yes", "add": 3, "name": 7, "show": "no", "omissions": [1, "x"], "root": {"value": 1e300}})",
        R"({"strings": 5, "type": {"value": 99}, "extension": {"value": -3}})",
    };
    for (const char* text : damaged) {
        SCOPED_TRACE(text);
        Opened o(Json::parse(text));
        QImage image(175, 185, QImage::Format_ARGB32);
        image.fill(Qt::white);
        // Runs the paint code on the damaged data. An undisplayed widget would otherwise never
        // paint.
        o.dialog->preview->render(&image);
        // One edit of each kind, a fret, a barre and a quality, so that the code which writes to
        // the record meets the damage as well.
        o.drag(o.at(0, 0), o.at(0, 0));
        o.click("ChordBarre1");
        o.row("ChordQuality", 1);
        o.ok();
        EXPECT_EQ(o.dialog->QDialog::result(), QDialog::Accepted);
        EXPECT_TRUE(o.dialog->result.is_object());
        // The accepted record is readable again.
        Opened again(o.dialog->result);
        again.ok();
        EXPECT_EQ(again.dialog->result, o.dialog->result);
    }
}

TEST(ChordDialog, CorpusChordsComeBackUnchangedAndPaint)
{
    TAVLO_REQUIRE_CORPUS();
    // Guards against an empty pass: if no chord were found, the checks in the loops would never
    // run.
    int seen = 0;
    for (const char* name : {"gp5/pg-Chords.gp5", "gp5/pg-Unknown Chord Extension.gp5", "gp7/chords.gp"}) {
        SCOPED_TRACE(name);
        const Score score = gp::readScore(QString::fromStdString((test::corpusDir() / name).string()));
        const Json& tracks = score.document.at("song").at("tracks");
        for (size_t t = 0; t < tracks.size(); ++t) {
            // score.tracks and the tracks in the JSON document share their order, so the same
            // index serves both.
            const Track& track = score.tracks[t];
            for (const Json& measure : tracks[t].at("measures"))
                for (const Json& voice : measure.at("voices"))
                    for (const Json& beat : voice.at("beats")) {
                        // Tested before the lookup, because reading an absent key from a constant
                        // JSON object is not allowed.
                        if (!beat.contains("effect") || !beat["effect"].is_object())
                            continue;
                        // An absent chord and one stored as null both come out as null and are
                        // skipped.
                        const Json chord = beat["effect"].value("chord", Json());
                        if (chord.is_null())
                            continue;
                        ++seen;
                        // The dialog gets the strings, tuning and offset of the chord's own track,
                        // since its fret limits depend on them.
                        Opened o(chord, track.stringCount, track.tuning, track.offset);
                        QImage image(175, 185, QImage::Format_ARGB32);
                        image.fill(Qt::white);
                        o.dialog->preview->render(&image);
                        QImage page(300, 300, QImage::Format_ARGB32);
                        page.fill(Qt::white);
                        {
                            // The block ends the painter before `page` goes away; a QImage must
                            // not be destroyed while it is being painted on.
                            QPainter painter(&page);
                            chords::drawChordShape(&painter, chord, QPalette(), true, track.tuning, track.offset,
                                                   QRectF(0, 0, 175, 185));
                            drawChordDiagram(&painter, chord, true, 150, 150);
                        }
                        o.ok();
                        // Chords read from files must survive OK to the last character, with
                        // painting in between.
                        EXPECT_EQ(o.dialog->result.dump(), chord.dump());
                    }
        }
    }
    EXPECT_GT(seen, 0);
}
