// The scope dialogs on their own: the setup selector with its bar range,
// the loop options, the bar range of the clipboard commands and the finger
// positioning options.

#include "dialog_support.h"

#include "document_builders.h"
#include "dialogs/rangedialogs.h"
#include "dialogs/tooloptions.h"
#include "dialogs/selector.h"
#include "dialogs/scopecontrols.h"
#include "shell/calllog.h"
#include "model/access.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>
#include <memory>

#include <nlohmann/json.hpp>

using tavlo::Json;
using tavlo::test::makeBeat;
using tavlo::test::makeDocument;
using tavlo::test::makeNote;
using tavlo::test::named;
using tavlo::test::okButton;

namespace {

// One track of `bars` bars; every bar holds in both voices one beat with a
// note on each string 1..6 (voice 1 at the bar start, voice 2 half a bar in).
Json chordSong(int bars, int strings = 6)
{
    // Qt widgets need an application object before the first one is built. The Selector tests get
    // theirs through this call; the other tests ask for it themselves.
    tavlo::test::application();
    Json doc = makeDocument(1, bars);
    Json& track = tavlo::trackRecord(doc, 0);
    // Adds copies of the last string until the track has enough, giving each the next number: with
    // six present the first copy becomes 7. A smaller request removes nothing.
    while (int(track["strings"].size()) < strings) {
        Json extra = track["strings"].back();
        extra["number"] = int(track["strings"].size()) + 1;
        track["strings"].push_back(extra);
    }
    for (int b = 0; b < bars; ++b) {
        Json& voices = track["measures"][size_t(b)]["voices"];
        for (int v = 0; v < 2; ++v) {
            // Ticks start at 960 and a bar is 3840 long, so voice 2 of the second bar (b = 1, v =
            // 1) starts at 960 + 3840 + 1920 = 6720. The selection test relies on these positions.
            Json beat = makeBeat(2, 1, 960 + 3840 * b + 1920 * v);
            // Strings 0 and strings + 1 are outside the track: never touched.
            // Values none of the checked choices keep as they are.
            for (int s = 0; s <= strings + 1; ++s) {
                Json note = makeNote(s, 5);
                // The rows below write velocities 95, 15 and 127, palm mute off and let ring on.
                // Starting from 50, on and off makes each of those writes show up as a difference.
                note["velocity"] = 50;
                note["effect"]["palmMute"] = true;
                note["effect"]["letRing"] = false;
                beat["notes"].push_back(std::move(note));
            }
            voices[size_t(v)]["beats"] = Json::array({beat});
        }
    }
    return doc["song"];
}

QCheckBox* stringBox(const QWidget& dialog, int s)
{
    // The temporary byte array lives until the end of the return statement, so the pointer stays
    // valid for the whole lookup.
    return named<QCheckBox>(dialog, QStringLiteral("AffectedString_%1").arg(s).toLatin1().constData());
}

QComboBox* stringValue(const QWidget& dialog, int s)
{
    return named<QComboBox>(dialog, QStringLiteral("StringValue_%1").arg(s).toLatin1().constData());
}

// Looks only at the first track and the first beat of the voice, which is all chordSong() creates.
// The reference points into the given song, so that song must outlive it. A string without a note
// gives a shared null value.
const Json& noteOf(const Json& song, int bar, int voice, int string)
{
    for (const Json& note : song["tracks"][0]["measures"][size_t(bar)]["voices"][size_t(voice)]["beats"][0]["notes"])
        if (note["string"] == string)
            return note;
    static const Json none;
    return none;
}

// The notes that differ between two songs, as "bar/voice/string".
std::vector<std::string> changedNotes(const Json& before, const Json& after, int bars, int strings)
{
    // Results come in bar, voice, string order, and the expected lists must use the same order.
    // The scan includes string 0 and the string past the last, so a write outside the track is
    // reported too.
    std::vector<std::string> out;
    for (int b = 0; b < bars; ++b)
        for (int v = 0; v < 2; ++v)
            for (int s = 0; s <= strings + 1; ++s)
                if (noteOf(before, b, v, s) != noteOf(after, b, v, s))
                    out.push_back(std::to_string(b) + "/" + std::to_string(v) + "/" + std::to_string(s));
    return out;
}

}  // namespace

TEST(Selector, RefusesWithoutAStringAndStaysOpen)
{
    tavlo::dialogs::Selector dialog(chordSong(2), 0, 0, QStringLiteral("letRing"), nullptr);
    dialog.show();
    okButton(dialog)->click();
    EXPECT_EQ(named<QLabel>(dialog, "DialogError")->text(), "Select at least one string.");
    EXPECT_TRUE(dialog.isVisible());
    // The dialog's own result() returns a song and hides the one from QDialog. After a refusal it
    // still equals the input.
    EXPECT_EQ(dialog.result(), dialog.inputSong());
    // The refusal is not final: ticking one string lets the same dialog accept.
    stringBox(dialog, 1)->setChecked(true);
    okButton(dialog)->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.QDialog::result(), QDialog::Accepted);
}

TEST(Selector, WritesTheChosenValueOnlyInsideTheScope)
{
    struct Row {
        const char* key;
        const char* title;
        std::vector<int> strings;
        const char* choice;  // button text, or null for the default
        int first, last;     // 1-based
        // Index in the voice box. As the expected lists show, 0 changes both voices, 1 only the
        // first and 2 only the second.
        int voiceScope;
        Json expected;
        std::vector<std::string> changed;
    };
    // The first row covers bars 1 to 4 of five with two voices and two strings, hence 16 notes,
    // and leaves the last bar alone. Rows without a choice check the defaults: let ring on and
    // velocity 95.
    const std::vector<Row> rows = {
        {"palmMute", "Palm Mute Setup", {5, 6}, "No", 1, 4, 0, false,
         {"0/0/5", "0/0/6", "0/1/5", "0/1/6", "1/0/5", "1/0/6", "1/1/5", "1/1/6", "2/0/5", "2/0/6", "2/1/5",
          "2/1/6", "3/0/5", "3/0/6", "3/1/5", "3/1/6"}},
        {"letRing", "Let Ring Setup", {1}, nullptr, 2, 2, 2, true, {"1/1/1"}},
        {"velocity", "Dynamics Setup", {1}, nullptr, 1, 1, 0, 95, {"0/0/1", "0/1/1"}},
        {"velocity", "Dynamics Setup", {2}, "ppp", 1, 1, 1, 15, {"0/0/2"}},
        {"velocity", "Dynamics Setup", {6}, "fff", 5, 5, 0, 127, {"4/0/6", "4/1/6"}},
    };
    // All rows share this song. It is const and serves as the "before" side of each comparison.
    const Json song = chordSong(5);
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.key) + " " + std::to_string(row.first));
        tavlo::dialogs::Selector dialog(song, 0, 3, QLatin1String(row.key), nullptr);
        EXPECT_EQ(dialog.windowTitle(), QLatin1String(row.title));
        // The scope starts as the whole score.
        EXPECT_EQ(named<QSpinBox>(dialog, "FirstBar")->value(), 1);
        EXPECT_EQ(named<QSpinBox>(dialog, "LastBar")->value(), 5);
        // "From" is still 1 here, so no value for "to" can fall below it and move the other box.
        named<QSpinBox>(dialog, "LastBar")->setValue(row.last);
        named<QSpinBox>(dialog, "FirstBar")->setValue(row.first);
        named<QComboBox>(dialog, "VoiceScope")->setCurrentIndex(row.voiceScope);
        for (int s : row.strings) {
            stringBox(dialog, s)->setChecked(true);
            // Without a choice the string keeps the value its row opened with.
            if (!row.choice)
                continue;
            // The visible buttons carry the choice into the hidden combo.
            QAbstractButton* chosen = nullptr;
            // Buttons match by text or, for icon buttons, by tooltip, and only in rows enabled by
            // a ticked string. There is no break on purpose of the result: with strings 5 and 6
            // both rows are enabled by the second pass, and the last match has to be the row of
            // string 6. Strings in a table row must therefore be listed in ascending order.
            for (auto* button : dialog.findChildren<QAbstractButton*>())
                if ((button->text() == QLatin1String(row.choice) || button->toolTip() == QLatin1String(row.choice))
                    && button->parentWidget() && button->parentWidget()->isEnabled()
                    && !qobject_cast<QCheckBox*>(button))
                    chosen = button;
            // Stops before a null button is clicked, for instance when a button's text or tooltip
            // has changed.
            ASSERT_NE(chosen, nullptr);
            chosen->click();
            EXPECT_EQ(stringValue(dialog, s)->currentText(), QLatin1String(row.choice));
        }
        dialog.accept();
        ASSERT_EQ(dialog.QDialog::result(), QDialog::Accepted);
        const Json& result = dialog.result();
        EXPECT_EQ(changedNotes(song, result, 5, 6), row.changed);
        const std::string& at = row.changed.front();
        // Reads the digits at fixed places: "4/0/6" gives bar 4, voice 0, string 6. This holds
        // only while all three numbers have one digit.
        const int bar = at[0] - '0', voice = at[2] - '0', string = at[4] - '0';
        const Json& note = noteOf(result, bar, voice, string);
        // Velocity sits on the note itself, the other settings under its effect. Only the first
        // changed note has its value checked; the list above shows just that the others changed.
        EXPECT_EQ(std::string(row.key) == "velocity" ? note["velocity"] : note["effect"][row.key], row.expected);
    }
}

TEST(Selector, SevenStringsGiveSevenRows)
{
    const Json song = chordSong(1, 7);
    tavlo::dialogs::Selector dialog(song, 0, 0, QStringLiteral("velocity"), nullptr);
    EXPECT_EQ(dialog.affectedStrings().size(), 7u);
    // Eight dynamics buttons a string, each with its shipped icon.
    const auto buttons = dialog.findChildren<QToolButton*>();
    // Seven strings with eight buttons each make 56, so any further tool button in this dialog
    // would break the count.
    ASSERT_EQ(buttons.size(), 56);
    for (const QToolButton* button : buttons)
        EXPECT_FALSE(button->icon().isNull()) << button->toolTip().toStdString();
    EXPECT_EQ(dialog.findChild<QCheckBox*>(QStringLiteral("AffectedString_8")), nullptr);
    for (int s = 1; s <= 7; ++s)
        stringBox(dialog, s)->setChecked(true);
    dialog.accept();
    // Notes on string 0 and string 8 are outside the track.
    EXPECT_EQ(changedNotes(song, dialog.result(), 1, 7).size(), 14u);
    // The test song does contain notes on strings 0 and 8, so these lines compare real notes and
    // not two null values.
    EXPECT_EQ(noteOf(dialog.result(), 0, 0, 0), noteOf(song, 0, 0, 0));
    EXPECT_EQ(noteOf(dialog.result(), 0, 0, 8), noteOf(song, 0, 0, 8));
}

TEST(Selector, SelectionLimitsTheChangeToItsTicks)
{
    const Json song = chordSong(4);
    tavlo::dialogs::Selector dialog(song, 0, 0, QStringLiteral("letRing"), nullptr);
    // Bar indexes 1-2, from the second beat of bar 1 to the first beat of bar 2.
    dialog.selectionFirstBar = 1;
    dialog.selectionLastBar = 2;
    // The limits are 6720, where voice 2 starts in bar index 1, and 8640, where voice 1 starts in
    // bar index 2. Voice 1 of the former (4800) and voice 2 of the latter (10560) fall outside.
    dialog.selectionFirstTick = 960 + 3840 + 1920;
    dialog.selectionLastTick = 960 + 2 * 3840;
    dialog.useSelection->setEnabled(true);
    // Ticking the box puts the selection's bars into the bar boxes and locks them, so the
    // selection fields are filled in first.
    dialog.useSelection->setChecked(true);
    auto* first = named<QSpinBox>(dialog, "FirstBar");
    auto* last = named<QSpinBox>(dialog, "LastBar");
    EXPECT_FALSE(first->isEnabled());
    EXPECT_FALSE(last->isEnabled());
    // The boxes count bars from 1, the selection fields from 0.
    EXPECT_EQ(first->value(), 2);
    EXPECT_EQ(last->value(), 3);
    stringBox(dialog, 3)->setChecked(true);
    dialog.accept();
    // Both changed notes lie exactly on a limit, so the first and the last tick both belong to the
    // selection.
    EXPECT_EQ(changedNotes(song, dialog.result(), 4, 6), (std::vector<std::string>{"1/1/3", "2/0/3"}));
    dialog.useSelection->setChecked(false);
    EXPECT_TRUE(first->isEnabled());
}

TEST(Range, ShowsTheScopeAndKeepsItOrdered)
{
    tavlo::test::application();
    Json song = makeDocument(3, 6)["song"];
    song["tracks"][1]["name"] = "Bass";
    tavlo::dialogs::Range range(song, 1, 2, nullptr);
    // Opened at bar index 2, the range runs from that bar to the end of the song, unlike the
    // Selector, which starts at bar 1 wherever the cursor is.
    EXPECT_EQ(named<QSpinBox>(range, "FirstBar")->value(), 3);
    EXPECT_EQ(named<QSpinBox>(range, "LastBar")->value(), 6);
    auto* tracks = named<QListWidget>(range, "TrackScope");
    ASSERT_EQ(tracks->count(), 3);
    EXPECT_EQ(tracks->item(1)->text(), "2. Bass");
    // Reads the check marks anew on each call, so the same helper serves before and after the
    // clicks.
    auto checked = [tracks] {
        std::vector<bool> out;
        for (int i = 0; i < tracks->count(); ++i)
            out.push_back(tracks->item(i)->checkState() == Qt::Checked);
        return out;
    };
    EXPECT_EQ(checked(), (std::vector<bool>{false, true, false}));
    // Clicks each push button in the dialog: "All tracks" must leave all three ticked and any
    // other button none. A push button added to this dialog is caught by the same rule.
    for (auto* button : range.findChildren<QPushButton*>()) {
        button->click();
        EXPECT_EQ(checked(), std::vector<bool>(3, button->text() == QLatin1String("All tracks"))) << button->text().toStdString();
    }
    // A value set from code is settled at once: "to" at 2 pulls "from" down from 3, and then
    // "from" at 5 pulls "to" up.
    range.lastBar->setValue(2);
    EXPECT_EQ(range.firstBar->value(), 2);
    range.firstBar->setValue(5);
    EXPECT_EQ(range.lastBar->value(), 5);

    // A number where the name should be text makes the constructor throw. The bad track is not the
    // current one, so the names of other tracks are read as well.
    song["tracks"][2]["name"] = 7;
    EXPECT_THROW(tavlo::dialogs::Range(song, 0, 0, nullptr), nlohmann::json::type_error);
}

TEST(LoopOptions, OpensWithAnOrderedRange)
{
    tavlo::test::application();
    const Json song = makeDocument(1, 10)["song"];
    struct Row {
        // Kind 0 opens on the whole song, 1 on the bar range and 2 on the selection, or on the
        // whole song when there is none. A first or last of -1 stands for the cursor bar.
        int cursor, kind, first, last;
        bool selection;
        int shownFirst, shownLast;
        const char* checked;
    };
    // All inputs count from 0 and the boxes from 1, so cursor 4 shows as 5. In the sixth row
    // "from" comes from cursor 7 and shows 8; "to" would show 3, which is lower, so it becomes 8
    // too. In the last row 40 and 50 are held to the tenth and final bar.
    const Row rows[] = {
        {4, 1, -1, -1, false, 5, 5, "LoopBarRange"},
        {4, 2, -1, -1, false, 5, 5, "LoopWholeSong"},
        {0, 2, 2, 6, true, 3, 7, "LoopSelection"},
        {0, 0, 2, 6, true, 3, 7, "LoopWholeSong"},
        // Out of order: the range opens as one bar at "from".
        {0, 1, 8, 2, false, 9, 9, "LoopBarRange"},
        {7, 1, -1, 2, false, 8, 8, "LoopBarRange"},
        {0, 1, 40, 50, false, 10, 10, "LoopBarRange"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.first) + " " + std::to_string(row.last));
        tavlo::dialogs::LoopOptions dialog(song, row.cursor, nullptr, false, 50, 100, 10, row.kind, row.first,
                                           row.last, row.selection);
        EXPECT_EQ(dialog.firstBar->value(), row.shownFirst);
        EXPECT_EQ(dialog.lastBar->value(), row.shownLast);
        EXPECT_TRUE(named<QRadioButton>(dialog, row.checked)->isChecked());
        // Whether the selection can be picked depends on the flag alone, not on the kind asked
        // for.
        EXPECT_EQ(dialog.selection->isEnabled(), row.selection);
        EXPECT_EQ(dialog.firstBar->isEnabled(), QLatin1String(row.checked) == QLatin1String("LoopBarRange"));
    }
}

TEST(LoopOptions, BarsFollowEachOtherAndTheTrainerSwitchesItsParameters)
{
    tavlo::test::application();
    tavlo::dialogs::LoopOptions dialog(makeDocument(1, 10)["song"], 4, nullptr, true, 60, 120, 0, 1, -1, -1, false);
    // Both boxes open on bar 5, so raising "from" to 8 takes "to" along, and lowering "to" to 3
    // then brings "from" back.
    dialog.firstBar->setValue(8);
    EXPECT_EQ(dialog.lastBar->value(), 8);
    dialog.lastBar->setValue(3);
    EXPECT_EQ(dialog.firstBar->value(), 3);
    auto* parameters = named<QWidget>(dialog, "SpeedTrainerParameters");
    EXPECT_TRUE(dialog.speedTrainer->isChecked());
    EXPECT_TRUE(parameters->isEnabled());
    // A step of 0 is kept because the box's minimum is 0, while the start tempo cannot go below 1.
    EXPECT_EQ(dialog.tempoStep->value(), 0);
    EXPECT_EQ(dialog.tempoStep->minimum(), 0);
    EXPECT_EQ(dialog.startTempo->minimum(), 1);
    // Simple loop and speed trainer exclude each other, so choosing one switches off the
    // parameters of the other.
    dialog.simpleLoop->setChecked(true);
    EXPECT_FALSE(parameters->isEnabled());
    dialog.wholeSong->setChecked(true);
    EXPECT_FALSE(dialog.firstBar->isEnabled());
    EXPECT_NE(dialog.findChild<QWidget*>(QStringLiteral("LoopButtons")), nullptr);
}

// Every from/to pair of bar boxes applies "from <= to" when a value is settled
// (Enter, leaving the box, the arrow keys), not at each typed digit: with 9 in
// "from", typing "10" into "to" passes through 1, which must not pull "from"
// down.
TEST(BarRangeBoxes, OrderIsKeptWhenEditingFinishesNotPerKeystroke)
{
    tavlo::test::application();
    const Json song = makeDocument(1, 12)["song"];
    // The window owns both boxes, so the two plain pointers are valid only as long as this struct
    // keeps the window.
    struct Boxes {
        std::unique_ptr<QWidget> window;
        QSpinBox* first = nullptr;
        QSpinBox* last = nullptr;
    };
    struct Opener {
        const char* name;
        // Builds a new window on each call, so no case sees values or focus left over from the one
        // before.
        std::function<Boxes()> open;
    };
    const Opener openers[] = {
        {"Play Looped",
         [&] {
             // Kind 1 opens on the bar range. With another kind the bar boxes would be disabled
             // and take neither focus nor keys.
             auto* d = new tavlo::dialogs::LoopOptions(song, 0, nullptr, false, 50, 100, 10, 1, -1, -1, false);
             return Boxes{std::unique_ptr<QWidget>(d), d->firstBar, d->lastBar};
         }},
        {"Copy bars",
         [&] {
             auto* d = new tavlo::dialogs::ClipboardRange(song, 0, 0, QStringLiteral("Copy"), true, nullptr);
             return Boxes{std::unique_ptr<QWidget>(d), d->firstBar, d->lastBar};
         }},
        {"Setup scope",
         [&] {
             auto* d = new tavlo::dialogs::Range(song, 0, 0, nullptr);
             return Boxes{std::unique_ptr<QWidget>(d), d->firstBar, d->lastBar};
         }},
        {"Finger positioning",
         [&] {
             auto* d = new tavlo::dialogs::ToolOptions(song, 0, 0, nullptr);
             return Boxes{std::unique_ptr<QWidget>(d), d->firstBar, d->lastBar};
         }},
        {"Theory scope",
         [&] {
             auto* w = new QWidget;
             auto* scope = new tavlo::dialogs::ScopeControls({"T", QStringLiteral("Apply to"),
                                                              QStringLiteral("All tracks"), QString()},
                                                             12, 0, w);
             auto* layout = new QVBoxLayout(w);
             layout->addWidget(scope->group);
             scope->barRange->setChecked(true);
             Boxes boxes{std::unique_ptr<QWidget>(w), scope->firstBar, scope->lastBar};
             // The returned struct holds only the window, so the scope object is deleted when that
             // window is destroyed. It has to live that long because it is what ties the two boxes
             // together.
             QObject::connect(w, &QObject::destroyed, [scope] { delete scope; });
             return boxes;
         }},
    };
    enum Finish { Enter, Tab, None };
    struct Case {
        const char* label;
        int first, last;
        bool intoLast;  // typed into "to", else into "from"
        const char* typed;
        Finish finish;
        // While typing, the pair may be out of order, such as 9 and 5. Only finishing the edit
        // brings it to the wanted values.
        int typingFirst, typingLast;  // while the text is still being typed
        int wantFirst, wantLast;
    };
    // In the fourth case "12" passes through 1 on its way, and "from" then stands above "to" at 11
    // until Tab raises "to" to 12. The last case does the same with Enter, starting from 3 and 10.
    const Case cases[] = {
        {"10 into to, Enter", 9, 9, true, "10", Enter, 9, 10, 9, 10},
        {"10 into to, Tab", 9, 9, true, "10", Tab, 9, 10, 9, 10},
        {"a lower to lowers from once finished", 9, 12, true, "5", Enter, 9, 5, 5, 5},
        {"a higher from raises to once finished", 2, 11, false, "12", Tab, 12, 11, 12, 12},
        {"11 into from over to 10 passes through 1", 3, 10, false, "11", Enter, 11, 10, 11, 11},
    };
    for (const Opener& opener : openers) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(opener.name) + ": " + c.label);
            Boxes boxes = opener.open();
            ASSERT_TRUE(boxes.first && boxes.last);
            boxes.window->show();
            // Keyboard focus needs an active window, and the Tab cases depend on focus really
            // leaving the box.
            QApplication::setActiveWindow(boxes.window.get());
            ASSERT_TRUE(QTest::qWaitForWindowActive(boxes.window.get()));
            boxes.last->setValue(c.last);
            boxes.first->setValue(c.first);
            // Confirms the starting pair before typing, so a wrong start is not mistaken for a
            // fault in the typing rules.
            ASSERT_EQ(boxes.first->value(), c.first);
            ASSERT_EQ(boxes.last->value(), c.last);
            QSpinBox* typedInto = c.intoLast ? boxes.last : boxes.first;
            typedInto->setFocus();
            // Selects the old number so that the keys replace it; otherwise "10" would be added to
            // the 9 already there.
            typedInto->selectAll();
            QTest::keyClicks(typedInto, QLatin1String(c.typed));
            // The typed box already reports the new number at this point, while the other box must
            // not have moved yet.
            EXPECT_EQ(boxes.first->value(), c.typingFirst) << "while typing";
            EXPECT_EQ(boxes.last->value(), c.typingLast) << "while typing";
            if (c.finish == Enter)
                QTest::keyClick(typedInto, Qt::Key_Return);
            else if (c.finish == Tab)
                QTest::keyClick(typedInto, Qt::Key_Tab);
            if (c.finish == Tab)
                EXPECT_FALSE(typedInto->hasFocus()) << "Tab left the box";
            EXPECT_EQ(boxes.first->value(), c.wantFirst);
            EXPECT_EQ(boxes.last->value(), c.wantLast);
        }
        // Arrow keys settle at once: Up on "from" at the end of the range takes "to" along.
        SCOPED_TRACE(opener.name);
        Boxes boxes = opener.open();
        boxes.window->show();
        QApplication::setActiveWindow(boxes.window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(boxes.window.get()));
        // Starting from 6 and 6, one Up gives 7 and 7, and two Downs on "to" then give 5 and 5. No
        // Enter or change of focus is needed in between.
        boxes.last->setValue(6);
        boxes.first->setValue(6);
        boxes.first->setFocus();
        QTest::keyClick(boxes.first, Qt::Key_Up);
        EXPECT_EQ(boxes.first->value(), 7);
        EXPECT_EQ(boxes.last->value(), 7);
        boxes.last->setFocus();
        QTest::keyClick(boxes.last, Qt::Key_Down);
        QTest::keyClick(boxes.last, Qt::Key_Down);
        EXPECT_EQ(boxes.first->value(), 5);
        EXPECT_EQ(boxes.last->value(), 5);
    }
}

TEST(ClipboardRange, EachActionShowsItsChoices)
{
    tavlo::test::application();
    const Json song = makeDocument(2, 8)["song"];
    struct Row {
        const char* action;
        bool canApply;
        bool okEnabled;
        bool trackChoice;
        bool allTracks;
        bool placement;
    };
    // The flag that allows applying matters only for Paste: the other three actions are enabled
    // although it is false. Cut hides the track choice and has all tracks ticked.
    const Row rows[] = {
        {"Paste", false, false, false, false, true},
        {"Paste", true, true, false, false, true},
        {"Copy", false, true, true, false, false},
        {"Cut", false, true, false, true, false},
        {"Clear Bars", false, true, true, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.action);
        tavlo::dialogs::ClipboardRange dialog(song, 1, 3, QLatin1String(row.action), row.canApply, nullptr);
        // The dialog must be shown first, because isVisible() is false for children of an unshown
        // window and the checks below would see every control as absent.
        dialog.show();
        EXPECT_EQ(dialog.objectName(), QLatin1String(row.action) + QStringLiteral("BarsDialog"));
        EXPECT_EQ(named<QPushButton>(dialog, "ApplyClipboard")->isEnabled(), row.okEnabled);
        EXPECT_EQ(dialog.currentTrackOnly->isVisible(), row.trackChoice);
        EXPECT_EQ(dialog.allTracks->isChecked(), row.allTracks);
        EXPECT_EQ(dialog.pasteAtSelection->isVisible(), row.placement);
        EXPECT_EQ(dialog.firstBar->isVisible(), !row.placement);
        EXPECT_EQ(dialog.firstBar->value(), 4);
        // Opened at bar index 3, the box shows 4 and lastBarIndex() converts back to 3. The range
        // starts as this single bar.
        EXPECT_EQ(dialog.lastBarIndex(), 3);
        bool cutNote = false;
        for (auto* label : dialog.findChildren<QLabel*>())
            cutNote = cutNote || label->text() == QLatin1String("Cuts bars on all tracks.");
        EXPECT_EQ(cutNote, QLatin1String(row.action) == QLatin1String("Cut"));
    }
    tavlo::dialogs::ClipboardRange paste(song, 0, 0, QStringLiteral("Paste"), true, nullptr);
    EXPECT_EQ(paste.pasteCount->minimum(), 1);
    // The largest value a 32-bit int can hold, so the box sets no practical limit of its own.
    EXPECT_EQ(paste.pasteCount->maximum(), 2147483647);
    auto* confirmation = named<QLabel>(paste, "PasteConfirmation");
    EXPECT_EQ(confirmation->text(), "Paste at bar 1?");
    // A static function that gets the dialog as an argument and replaces the opening question,
    // which names the target bar, with one giving the number of bars and the tracks. One bar takes
    // the singular.
    tavlo::dialogs::ClipboardRange::updatePasteConfirmation(&paste, 1, false);
    EXPECT_EQ(confirmation->text(), "Paste 1 bar (current track)?");
    tavlo::dialogs::ClipboardRange::updatePasteConfirmation(&paste, 3, true);
    EXPECT_EQ(confirmation->text(), "Paste 3 bars (all tracks)?");

    tavlo::dialogs::ClipboardRange copy(song, 0, 5, QStringLiteral("Copy"), false, nullptr);
    // "From" opened at bar 6, so a "to" of 2 pulls it down to 2.
    copy.lastBar->setValue(2);
    EXPECT_EQ(copy.firstBar->value(), 2);
    tavlo::dialogs::ClipboardRange::updatePasteConfirmation(&copy, 3, true);  // no label: nothing happens
}

TEST(ToolOptions, RunsThePositioningOnlyOnPitchedTracks)
{
    tavlo::test::application();
    Json song = makeDocument(2, 8)["song"];
    // Makes the second track percussion, so the loop runs the same steps once on a pitched track
    // and once on one that must stay unchanged.
    song["tracks"][1]["isPercussionTrack"] = true;
    for (int track : {0, 1}) {
        SCOPED_TRACE(track);
        tavlo::dialogs::ToolOptions dialog(song, track, 2, nullptr, QStringLiteral("bars"));
        EXPECT_EQ(dialog.windowTitle(), "Automatic Finger Positioning");
        auto* first = named<QSpinBox>(dialog, "FirstBar");
        auto* last = named<QSpinBox>(dialog, "LastBar");
        EXPECT_EQ(first->value(), 3);
        last->setValue(6);
        // "To" is 6, so it is raised to 7. Setting "from" back to 4 afterwards leaves it there,
        // and accept() works on bars 4 to 7.
        first->setValue(7);
        EXPECT_EQ(last->value(), 7);
        first->setValue(4);
        dialog.accept();
        // Only the percussion track has its song compared. For the pitched track the test checks
        // that accepting works, not which fingers are chosen.
        if (track == 1)
            EXPECT_EQ(dialog.resultSong(), song) << "a percussion track is not re-fingered";
        EXPECT_EQ(dialog.kind(), "bars");
    }
}
