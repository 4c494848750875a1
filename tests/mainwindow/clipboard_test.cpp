// The score clipboard: the envelope bytes, the cached reader, copying and
// pasting notes and bars between windows, the checks of crafted payloads.

#include "peak_memory.h"
#include "windowtest.h"

#include "dialogs/rangedialogs.h"
#include "edit/clipboard.h"
#include "edit/clipboardedit.h"
#include "edit/template.h"
#include "edit_documents.h"
#include "shell/calllog.h"
#include "mainwindow/mainwindow.h"
#include "model/access.h"
#include "model/reader.h"
#include "view/scorepage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QRadioButton>
#include <QSettings>
#include <QSpinBox>
#include <QStatusBar>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using tavlo::Json;
using namespace tavlo::test;

namespace {

using tavlo::test::peakMemoryCounts;

const char* const mime = tavlo::clipboardMimeType;

// The result is empty both when the clipboard has no data object and when it has one without this
// format, so an empty result means "nothing of ours" to the tests.
QByteArray clipboardBytes()
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return data ? data->data(QLatin1String(mime)) : QByteArray();
}

// Places raw bytes without going through copyToClipboard(), so that damaged envelopes can be
// offered to the reader. The clipboard takes ownership of the data object; it must not be deleted
// here.
void putBytes(const QByteArray& bytes)
{
    auto* data = new QMimeData;
    data->setData(QLatin1String(mime), bytes);
    QGuiApplication::clipboard()->setMimeData(data);
}

// Bars whose quarters carry frets 10 * bar + track + 1 .. + 4 on string 1.
Json numberedScore(int bars, int tracks = 1)
{
    Json document = documentWith(bars, tracks);
    for (int t = 0; t < tracks; ++t)
        for (int b = 0; b < bars; ++b) {
            // Bars differ by 10 and tracks by 1: track index 1, bar index 1 carries frets 12 to
            // 15, and the same bar of track index 0 carries 11 to 14. A pasted beat thus shows
            // where it came from.
            const int base = 10 * b + t;
            beatsOf(document, t, b) = quarters({base + 1, base + 2, base + 3, base + 4});
        }
    // Beat starts have to be recomputed after the beats were replaced; the tests select and
    // compare by tick.
    tavlo::editing::rebuildTimeline(document);
    return document;
}

// Numbers the strings from 1 in the order given, so the first value becomes string 1. With {64,
// 59, 55} string 3 is tuned to 55. The other fields of a string keep the model's defaults.
Json stringsOf(std::initializer_list<int> values)
{
    Json strings = Json::array();
    int number = 1;
    for (int v : values) {
        Json s = tavlo::gp::parsedModelDefaults().at("GuitarString");
        s["number"] = number++;
        s["value"] = v;
        strings.push_back(std::move(s));
    }
    return strings;
}

// A main window on its own settings file, with short ways to set the cursor, select and run
// commands. Tracks, bars and beats are counted from 0 here, while the dialogs count bars from 1.
// The extra text follows the [MIDIInput] section, so it has to start with a section header of its
// own.
struct Window {
    explicit Window(const QByteArray& extra = QByteArray())
        : settings("[MIDIInput]\nEnabled=false\n" + extra)
    {
        application();
        window = std::make_unique<MainWindow>(settings.path);
    }
    void open(Json document)
    {
        window->installScore(std::make_shared<tavlo::Score>(tavlo::Reader::fromDocument(std::move(document))), true, 0);
    }
    Json& document() { return window->session.score()->document; }
    ScorePage& page() { return *window->scorePage; }
    void cursor(int track, int bar, int beat = 0, int voice = 0)
    {
        // The track is chosen first; editCursor() is read after that, and the rest of the cursor
        // is changed on a copy that setCursor() hands back.
        window->selectTrack(track);
        { tavlo::Cursor moved = page().editCursor(); moved.bar = bar; moved.beat = beat; moved.voice = voice; page().setCursor(moved); }
        // The tick cached for the former place is overwritten, because tests read cursorTick()
        // right after moving the cursor and expect the new place.
        page().testProbes().cachedCursorTick() = -1;
    }
    long barStart(int bar) const { return window->session.score()->tracks[0].bars[size_t(bar)].start; }
    // Both bar numbers are included. The end tick is the start of the last bar, not its end:
    // selectBars(0, 1) in 4/4 gives 960 and 4800.
    void selectBars(int first, int last)
    {
        // The selection is made active before it is copied, so the copy that setSelection() writes
        // back carries the active flag along.
        page().setSelectionActive(true);
        { ScorePage::Selection range = page().selection(); range.wholeBars = true; range.anchorBar = first; range.endBar = last; range.anchorTick = barStart(first); range.endTick = barStart(last); page().setSelection(range); }
    }
    // Both ticks are beat starts, and the beat at "to" belongs to the selection. The anchor is put
    // at the later tick and the end at the earlier one, as if the user had dragged from right to
    // left; commands must cope with that order.
    void selectTicks(int bar, long from, long to)
    {
        page().setSelectionActive(true);
        { ScorePage::Selection range = page().selection(); range.wholeBars = false; range.anchorBar = bar; range.endBar = bar; range.anchorTick = to; range.endTick = from; page().setSelection(range); }
    }
    void run(const char* id) { window->dialogCommand(QLatin1String(id), nullptr); }
    // index() is the number of commands in effect, so the latest one is at index - 1. After an
    // undo this names the command before the undone one, and with nothing to undo the text is
    // empty.
    QString undoText() const
    {
        const int i = window->session.undoStack().index();
        return i > 0 ? window->session.undoStack().command(i - 1)->text() : QString();
    }

    // Declared before the window, so the settings file exists when the window is built and is
    // still there while the window is destroyed.
    SettingsFixture settings;
    std::unique_ptr<MainWindow> window;
};

// Sets the named spin boxes and radio of a bars dialog and accepts it.
BoxCloser::Answer barsAnswer(int first, int last, int count = 1, const char* radio = nullptr)
{
    // Captures by value, because the answer runs later, when the dialog opens. The radio name is
    // copied as a pointer and must outlive the answer; callers pass literals. A first or last bar
    // of 0 leaves the dialog's own choice in place, as does a dialog without that box.
    return [=](QWidget* widget) {
        auto* dialog = qobject_cast<QDialog*>(widget);
        if (auto* box = widget->findChild<QSpinBox*>(QStringLiteral("LastBar")); box && last > 0)
            box->setValue(last);
        if (auto* box = widget->findChild<QSpinBox*>(QStringLiteral("FirstBar")); box && first > 0)
            box->setValue(first);
        widget->findChild<QSpinBox*>(QStringLiteral("PasteCount"))->setValue(count);
        if (radio)
            widget->findChild<QRadioButton*>(QLatin1String(radio))->setChecked(true);
        dialog->accept();
    };
}

// The measures with "headerIndex" and beat starts removed.
Json withoutPlaces(Json measure)
{
    // Takes a copy, so the document being compared keeps its places. What stays in the bar, empty
    // voices included, must match exactly.
    measure.erase("headerIndex");
    for (Json& voice : measure["voices"])
        for (Json& beat : voice["beats"])
            beat.erase("start");
    return measure;
}

// Gives (string, fret) pairs in stored order, so comparisons with a list also check the order of
// the notes in a chord.
std::vector<std::pair<int, int>> notesOf(const Json& beat)
{
    std::vector<std::pair<int, int>> result;
    for (const Json& n : beat.at("notes"))
        result.emplace_back(n.at("string").get<int>(), n.at("value").get<int>());
    return result;
}

}  // namespace

// --- Envelope and reader ----------------------------------------------------------

TEST(ClipboardEnvelope, HasExactBytesRawUtf8AndRefusesInvalidText)
{
    application();
    EXPECT_TRUE(tavlo::copyToClipboard("notes", Json::object(), nullptr));
    // Compared byte for byte, which fixes the order of the keys as well: kind, schema, version,
    // payload.
    EXPECT_EQ(clipboardBytes(), QByteArray(R"({"kind":"notes","schema":"tavlo.clipboard","version":1,"payload":{}})"));
    // No plain text is offered beside the envelope, so a text field of another program does not
    // receive the JSON.
    EXPECT_FALSE(QGuiApplication::clipboard()->mimeData()->hasText());

    Json beat = tavlo::gp::parsedModelDefaults().at("Beat");
    // The literal is split because "a" is a hexadecimal digit and would otherwise be read as part
    // of the escape before it.
    beat["text"] = "\xC3\x87" "a";
    EXPECT_TRUE(tavlo::copyToClipboard("notes", Json{{"voices", Json::array({Json::array({beat})})}}, nullptr));
    EXPECT_TRUE(clipboardBytes().contains("\"text\":\"\xC3\x87" "a\""));
    const QByteArray before = clipboardBytes();

    BoxCloser closer;
    // A lead byte followed by a bracket is not valid UTF-8. The copy has to fail with a message
    // and leave the former clipboard content in place, which the saved bytes prove.
    beat["text"] = "\xC3(";
    EXPECT_FALSE(tavlo::copyToClipboard("notes", Json{{"beat", beat}}, nullptr));
    EXPECT_EQ(closer.titles, QStringList{QStringLiteral("Clipboard")});
    EXPECT_EQ(closer.texts, QStringList{QStringLiteral("Could not prepare this selection for copying.")});
    EXPECT_EQ(clipboardBytes(), before);

    // The text alone reaches the byte limit, so the envelope around it pushes the content over.
    EXPECT_FALSE(tavlo::copyToClipboard("bars", Json{{"x", std::string(tavlo::clipboardByteLimit, 'a')}}, nullptr));
    EXPECT_EQ(closer.texts.value(1), QStringLiteral("This selection is too large for the clipboard."));
    EXPECT_EQ(clipboardBytes(), before);
}

TEST(ClipboardReader, AcceptsOnlyTavloEnvelopesAndParsesEachByteSequenceOnce)
{
    application();
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* kind;
        bool hasNotes;
    };
    // An entry fails on its version, schema, payload or syntax. The last case separates the two
    // queries: with a null payload the kind is still reported, but clipboardHas() says no.
    const Case cases[] = {
        {"envelope", R"({"kind":"notes","schema":"tavlo.clipboard","version":1,"payload":{"length":1}})", "notes", true},
        {"version 2", R"({"kind":"notes","schema":"tavlo.clipboard","version":2,"payload":{}})", "", false},
        {"score schema", R"({"kind":"notes","schema":"tavlo.score","version":1,"payload":{}})", "", false},
        {"no payload", R"({"kind":"notes","schema":"tavlo.clipboard","version":1})", "", false},
        {"bad JSON", R"({"kind":"notes",)", "", false},
        {"version as text", R"({"kind":"notes","schema":"tavlo.clipboard","version":"1","payload":{}})", "", false},
        {"null payload", R"({"kind":"notes","schema":"tavlo.clipboard","version":1,"payload":null})", "notes", false},
    };
    for (const Case& c : cases) {
        putBytes(c.bytes);
        EXPECT_EQ(tavlo::clipboardContent().kind, QLatin1String(c.kind)) << c.name;
        EXPECT_EQ(tavlo::clipboardHas("notes"), c.hasNotes) << c.name;
    }

    // Setting text replaces the former data object, so none of the envelopes from the loop may
    // still be reported from the cache.
    QGuiApplication::clipboard()->setText(QStringLiteral("plain text"));
    EXPECT_TRUE(tavlo::clipboardContent().kind.isEmpty());
    for (const char* kind : {"notes", "bars", "piano"})
        EXPECT_FALSE(tavlo::clipboardHas(kind));

    const QByteArray same = R"({"kind":"bars","schema":"tavlo.clipboard","version":1,"payload":{"x":1}})";
    putBytes(same);
    // Read after the bytes are placed and before the first query. The expected increase of one
    // shows both that parsing waits for a query and that the second data object, having equal
    // bytes, is served from the cache.
    const int before = tavlo::clipboardParseCount();
    EXPECT_TRUE(tavlo::clipboardHas("bars"));
    putBytes(same);
    EXPECT_TRUE(tavlo::clipboardHas("bars"));
    EXPECT_EQ(tavlo::clipboardContent().payload, Json({{"x", 1}}));
    EXPECT_EQ(tavlo::clipboardParseCount(), before + 1);

    // Over the byte limit the content counts as none.
    QByteArray huge = R"({"kind":"bars","schema":"tavlo.clipboard","version":1,"payload":")";
    // The filler alone is as long as the limit, so the whole envelope is over it although its JSON
    // is well formed.
    huge.append(QByteArray(qsizetype(tavlo::clipboardByteLimit), 'a'));
    huge.append("\"}");
    putBytes(huge);
    EXPECT_FALSE(tavlo::clipboardHas("bars"));
    EXPECT_TRUE(tavlo::clipboardContent().kind.isEmpty());
    // Leaves no oversized content behind for the tests that follow in this process.
    QGuiApplication::clipboard()->clear();
}

// Under the byte limit a payload of empty brackets or short values would
// still parse into gigabytes; such contents count as none, and are refused
// before anything is built. Real contents of the same size are read.
TEST(ClipboardReader, ContentsThatWouldParseIntoGigabytesCountAsNone)
{
    application();
    const QByteArray head = R"({"kind":"bars","schema":"tavlo.clipboard","version":1,"payload":{"x":[)";
    const auto filled = [&](const QByteArray& item) {
        QByteArray bytes = head;
        // An item costs its own size plus a comma, so "[]" takes 3 bytes. Of the 8 bytes set aside
        // the closing brackets use 3, and the first item has no comma, so the result stays at
        // least 6 bytes below the limit and the size check alone cannot refuse it.
        const qsizetype count = (qsizetype(tavlo::clipboardByteLimit) - head.size() - 8) / (item.size() + 1);
        bytes.reserve(head.size() + count * (item.size() + 1) + 8);
        for (qsizetype i = 0; i < count; ++i) {
            if (i)
                bytes.append(',');
            bytes.append(item);
        }
        bytes.append("]}}");
        return bytes;
    };
    struct Case {
        const char* name;
        QByteArray item;
        bool read;
    };
    const Case cases[] = {
        {"empty arrays", "[]", false},
        {"empty objects", "{}", false},
        {"empty texts", R"("")", false},
        {"records of a real size", R"({"$type":"Note","value":3,"string":2,"velocity":95,"text":"a longer text of a note"})", true},
    };
    for (const Case& c : cases) {
        putBytes(filled(c.item));
        // Reset after the bytes are built and placed, so the peak covers the reading and not the
        // making of the test data.
        tavlo::test::resetPeakMemory();
        EXPECT_EQ(tavlo::clipboardHas("bars"), c.read) << c.name;
        // The bound is 1 GiB and is checked where the build can measure peak memory; elsewhere
        // just the answer of clipboardHas() counts.
        if (peakMemoryCounts)
            EXPECT_LT(tavlo::test::peakMemoryBytes(), std::uint64_t(1) << 30) << c.name;
        QGuiApplication::clipboard()->clear();
        // The records of a real size were accepted just before; once the clipboard is cleared,
        // their cached result must not be reported again.
        EXPECT_FALSE(tavlo::clipboardHas("bars"));
    }
}

TEST(ClipboardCopyNotes, GivesRelativeStartsTwoVoicesAndZeroLengthForEmptyBeats)
{
    Json document = numberedScore(2);
    // The first bar starts at 960 and lasts 3840 ticks, so these are the second and third quarter
    // of bar 2, at 5760 and 6720. The last tick names the start of the last beat, which is copied
    // too.
    const Json payload = tavlo::editing::copyNotes(document, 0, 1, 0, 960 + 3840 + 960, 960 + 3840 + 1920);
    ASSERT_EQ(payload.at("voices").size(), 2u);
    ASSERT_EQ(payload["voices"][0].size(), 2u);
    // Starts are counted from the first copied beat: 5760 becomes 0 and 6720 becomes 960. The
    // length of 1920 covers both quarters, including the duration of the last one.
    EXPECT_EQ(payload["voices"][0][0]["start"], 0);
    EXPECT_EQ(payload["voices"][0][1]["start"], 960);
    // The second voice has an entry although nothing in it was copied, so the payload keeps its
    // two-voice form.
    EXPECT_TRUE(payload["voices"][1].empty());
    EXPECT_EQ(payload["length"], 1920);
    EXPECT_EQ(payload["sourceStrings"], tavlo::trackRecord(document, 0)["strings"]);

    // Status 0 marks an empty beat. A range made up of such beats has length 0 however many ticks
    // it spans, and the copy command below takes that as nothing to copy.
    for (Json& beat : beatsOf(document, 0, 0))
        beat["status"]["value"] = 0;
    EXPECT_EQ(tavlo::editing::copyNotes(document, 0, 0, 0, 960, 960 + 2880)["length"], 0);

    // The command then copies nothing and shows nothing.
    Window w;
    w.open(document);
    // Emptied first, so that the empty bytes checked after the command cannot be confused with
    // what an earlier test left behind.
    tavlo::setClipboardContent({});
    w.cursor(0, 0);
    w.selectTicks(0, 960, 960 + 1920);
    BoxCloser closer;
    w.run("Edit_Copy");
    EXPECT_TRUE(clipboardBytes().isEmpty());
    EXPECT_TRUE(closer.titles.isEmpty());
    EXPECT_TRUE(w.window->statusBar()->currentMessage().isEmpty());
}

// --- Two windows in one process --------------------------------------------------------

TEST(ClipboardWindows, BarsAndNotesCopiedInOneWindowPasteIntoAnother)
{
    Window a;
    Window b;
    a.open(numberedScore(4));
    b.open(numberedScore(3));
    const std::string bBefore = b.document().dump();

    BoxCloser closer;
    // The dialog counts bars from 1: bars 2 to 3 are indexes 1 and 2, which is why the comparison
    // below reads k + 1 from window a.
    closer.answers.insert(QStringLiteral("CopyBarsDialog"), barsAnswer(2, 3));
    a.cursor(0, 1);
    a.run("Edit_Copy");
    EXPECT_EQ(a.window->statusBar()->currentMessage(), QStringLiteral("Bars copied"));
    EXPECT_TRUE(tavlo::clipboardHas("bars"));

    // Zeros keep the range and place the dialog proposes: one paste, starting at the cursor's bar.
    closer.answers.insert(QStringLiteral("PasteBarsDialog"), barsAnswer(0, 0));
    b.cursor(0, 0);
    b.run("Edit_Paste");
    EXPECT_TRUE(closer.titles.isEmpty()) << closer.texts.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(b.undoText(), QStringLiteral("Paste bars"));
    for (int k = 0; k < 2; ++k)
        EXPECT_EQ(withoutPlaces(measureOf(b.document(), 0, k)), withoutPlaces(measureOf(a.document(), 0, k + 1))) << k;
    // The bar came from index 1, so this shows that the paste rewrites the place stored in the bar
    // instead of carrying it over.
    EXPECT_EQ(measureOf(b.document(), 0, 0)["headerIndex"], 0);
    // Undo has to restore the document to the same text, not merely to equal notes.
    b.window->session.undoStack().undo();
    EXPECT_EQ(b.document().dump(), bBefore);

    // Notes of a beat selection inside one bar.
    a.cursor(0, 2);
    // Bar index 2 holds frets 21 to 24; the second and third quarter are 22 and 23.
    a.selectTicks(2, a.barStart(2) + 960, a.barStart(2) + 1920);
    a.run("Edit_Copy");
    EXPECT_EQ(a.window->statusBar()->currentMessage(), QStringLiteral("Selected notes copied"));
    b.cursor(0, 1);
    b.run("Edit_Paste");
    EXPECT_EQ(b.undoText(), QStringLiteral("Paste notes"));
    const Json& pasted = beatsOf(b.document(), 0, 1);
    EXPECT_EQ(notesOf(pasted[0]), (std::vector<std::pair<int, int>>{{1, 22}}));
    EXPECT_EQ(notesOf(pasted[1]), (std::vector<std::pair<int, int>>{{1, 23}}));
    // Without a selection in window b the notes are inserted at the cursor: the bar's old first
    // beat, fret 11, follows the two pasted ones instead of being overwritten.
    EXPECT_EQ(notesOf(pasted[2]), (std::vector<std::pair<int, int>>{{1, 11}}));
    EXPECT_TRUE(closer.titles.isEmpty());
}

TEST(ClipboardCut, NotesLeaveNoRestsAndBarsAreRemovedFromEveryTrack)
{
    Window w;
    w.open(numberedScore(3, 2));
    const long start = w.barStart(1);
    w.cursor(0, 1, 1);
    // Selects frets 12 and 13 of the bar 11, 12, 13, 14.
    w.selectTicks(1, start + 960, start + 1920);
    w.run("Edit_Cut");
    EXPECT_EQ(w.undoText(), QStringLiteral("Cut notes"));
    const Json& beats = beatsOf(w.document(), 0, 1);
    ASSERT_EQ(beats.size(), 2u);
    EXPECT_EQ(notesOf(beats[0]), (std::vector<std::pair<int, int>>{{1, 11}}));
    EXPECT_EQ(notesOf(beats[1]), (std::vector<std::pair<int, int>>{{1, 14}}));
    // The last beat moves from start + 2880 to start + 960, closing the gap of two quarters. The
    // cut shortens the bar and puts no rests in place of the notes.
    EXPECT_EQ(beats[1]["start"], start + 960);
    EXPECT_EQ(w.page().editCursor().beat, 0);
    EXPECT_TRUE(tavlo::clipboardHas("notes"));

    BoxCloser closer;
    // Checks the dialog's own preset before accepting: cutting bars proposes both tracks of this
    // score, since bars are removed from the whole song.
    closer.answers.insert(QStringLiteral("CutBarsDialog"), [](QWidget* widget) {
        EXPECT_TRUE(widget->findChild<QRadioButton*>(QStringLiteral("AllTracks"))->isChecked());
        qobject_cast<QDialog*>(widget)->accept();
    });
    // Without an active selection the cut command works on bars and opens its dialog; with one it
    // would cut notes as above.
    w.page().setSelectionActive(false);
    w.cursor(0, 2);
    w.run("Edit_Cut");
    EXPECT_EQ(w.undoText(), QStringLiteral("Cut bars"));
    EXPECT_EQ(w.window->session.score()->barCount, 2);
    EXPECT_EQ(tavlo::trackRecord(w.document(), 1)["measures"].size(), 2u);
    ASSERT_TRUE(tavlo::clipboardHas("bars"));
    // The payload has one list of measures per track, so 2 counts the tracks here and not the
    // bars.
    EXPECT_EQ(tavlo::clipboardContent().payload["measures"].size(), 2u);
    EXPECT_EQ(tavlo::clipboardContent().payload["allTracks"], true);
}

// --- Notes paste ---------------------------------------------------------------------------

TEST(ClipboardPasteNotes, AdaptsToTheDestinationTuning)
{
    application();
    struct Case {
        const char* name;
        std::vector<int> sourceTuning;
        int sourceCapo;
        std::vector<std::pair<int, int>> copied;  // (string, fret) of one chord
        const char* button;                       // answer of "Paste Notes", "" none
        bool asks;
        std::vector<std::pair<int, int>> pasted;  // empty: a rest beat
        QString report;
    };
    // Open string pitches, string 1 first.
    const std::vector<int> guitar{64, 59, 55, 50, 45, 40};
    const std::vector<int> seven{64, 59, 55, 50, 45, 40, 35};
    // Keeping fingerings lines the instruments up at their lowest string: from 4 to 6 strings,
    // string 4 becomes 4 + 2 = 6; from 7 to 6, string 1 becomes 0 and is dropped. Keeping notes
    // goes by pitch instead: the seventh string's 35 lies below the lowest open string, 40, so
    // that note is lost and the other six stay.
    const Case cases[] = {
        {"same tuning", guitar, 0, {{2, 3}, {5, 7}}, "", false, {{2, 3}, {5, 7}}, {}},
        {"fingerings 4 to 6", {43, 38, 33, 28}, 0, {{4, 5}}, "Keep Fingerings", true, {{6, 5}}, {}},
        {"fingerings 7 to 6 drops string 1", seven, 0, {{1, 3}}, "Keep Fingerings", true, {},
         QStringLiteral("1 note couldn\u2019t be pasted.")},
        {"keep notes 7 of 7", seven, 0, {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}}, "Keep Notes", true,
         {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}}, QStringLiteral("1 note couldn\u2019t be pasted.")},
    };
    for (const Case& c : cases) {
        Json source = numberedScore(1);
        Json& track = tavlo::trackRecord(source, 0);
        track["strings"] = Json::array();
        int number = 1;
        for (int v : c.sourceTuning) {
            Json s = tavlo::gp::parsedModelDefaults().at("GuitarString");
            s["number"] = number++;
            s["value"] = v;
            track["strings"].push_back(s);
        }
        track["offset"] = c.sourceCapo;
        Json chord = beat(duration(4), 1);
        for (auto [s, f] : c.copied)
            chord["notes"].push_back(note(s, f));
        // The chord is the bar's one beat and starts at 960, so a copy from 960 to 960 takes
        // exactly this chord.
        beatsOf(source, 0, 0) = Json::array({chord});
        tavlo::editing::rebuildTimeline(source);
        tavlo::setClipboardContent({QStringLiteral("notes"), tavlo::editing::copyNotes(source, 0, 0, 0, 960, 960)});

        Window w;
        w.open(numberedScore(1));
        w.cursor(0, 0);
        BoxCloser closer;
        closer.clickButton = QLatin1String(c.button);
        w.run("Edit_Paste");
        // The box counts as the tuning question when its title and the start of its text both fit.
        // Without a box, value(0) is an empty text and the result is false.
        EXPECT_EQ(closer.titles.contains(QStringLiteral("Paste Notes")) && closer.texts.value(0).startsWith("The source"),
                  c.asks)
            << c.name;
        const Json& first = beatsOf(w.document(), 0, 0)[0];
        EXPECT_EQ(notesOf(first), c.pasted) << c.name;
        // Status 2 is a rest, 1 a sounding beat. If no note can be placed, the beat is still
        // pasted as a rest and keeps its time.
        EXPECT_EQ(first["status"]["value"], c.pasted.empty() ? 2 : 1) << c.name;
        // One comparison serves both kinds of case: with a report, a box must show it; without
        // one, no box may have an empty text, which holds when no box appears.
        EXPECT_EQ(closer.texts.contains(c.report), !c.report.isEmpty()) << c.name;
        EXPECT_EQ(w.undoText(), QStringLiteral("Paste notes")) << c.name;
    }
}

TEST(ClipboardPasteNotes, CapoQuestionCancelsAndWholeBarSelectionReplacesOnlyItsFirstBar)
{
    application();
    Json source = numberedScore(1);
    // The strings are the same and just the capo differs, which is enough to bring up the
    // question.
    tavlo::trackRecord(source, 0)["offset"] = 2;
    tavlo::setClipboardContent({QStringLiteral("notes"), tavlo::editing::copyNotes(source, 0, 0, 0, 960, 960)});
    Window w;
    w.open(numberedScore(2));
    const std::string before = w.document().dump();
    w.cursor(0, 0);
    {
        // Ok matches neither way of adapting the notes, so the paste is given up: same document,
        // no undo step.
        BoxCloser closer;  // answers with Ok: neither named button
        w.run("Edit_Paste");
        EXPECT_EQ(closer.titles, QStringList{QStringLiteral("Paste Notes")});
    }
    EXPECT_EQ(w.document().dump(), before);
    EXPECT_EQ(w.window->session.undoStack().index(), 0);

    // Same tuning, whole bars 1-2 selected.
    tavlo::setClipboardContent(
        {QStringLiteral("notes"), tavlo::editing::copyNotes(numberedScore(1), 0, 0, 0, 960 + 960, 960 + 960)});
    // Two bars are selected but the one copied beat replaces the content of the first; the second
    // must stay equal to the text saved before. The selection is gone afterwards.
    w.selectBars(0, 1);
    w.run("Edit_Paste");
    EXPECT_EQ(w.undoText(), QStringLiteral("Replace selected notes"));
    const Json& first = beatsOf(w.document(), 0, 0);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(notesOf(first[0]), (std::vector<std::pair<int, int>>{{1, 2}}));
    Json original = Json::parse(before);
    EXPECT_EQ(measureOf(w.document(), 0, 1), measureOf(original, 0, 1));
    EXPECT_FALSE(w.page().selection().active);
}

TEST(ClipboardPasteNotes, WarningsFollowTheSetting)
{
    application();
    Json source = numberedScore(1);
    tavlo::trackRecord(source, 0)["strings"] = stringsOf({64, 59, 55, 50, 45, 40, 35});
    // Moving from 7 to 6 strings with fingerings kept shifts strings down by one: string 2 becomes
    // 1 and string 1 has no place. One note is left and one is reported.
    Json chord = beat(duration(4), 1, {note(1, 3), note(2, 3)});
    beatsOf(source, 0, 0) = Json::array({chord});
    tavlo::editing::rebuildTimeline(source);
    const Json payload = tavlo::editing::copyNotes(source, 0, 0, 0, 960, 960);
    {
        Window w("[Editor]\nShowPasteWarnings=false\n");
        w.open(numberedScore(1));
        tavlo::setClipboardContent({QStringLiteral("notes"), payload});
        BoxCloser closer;
        closer.clickButton = QStringLiteral("Keep Fingerings");
        w.run("Edit_Paste");
        // The setting silences the report of lost notes, not the question, because the paste needs
        // that answer.
        EXPECT_EQ(closer.titles, QStringList{QStringLiteral("Paste Notes")});  // the question only
        EXPECT_EQ(w.undoText(), QStringLiteral("Paste notes"));
    }
    Window w;
    w.open(numberedScore(1));
    tavlo::setClipboardContent({QStringLiteral("notes"), payload});
    BoxCloser closer;
    closer.clickButton = QStringLiteral("Keep Fingerings");
    // Called for the question as well as for the report, so a box without a check box has to be
    // let through.
    closer.onBox = [](QMessageBox* box) {
        if (box->checkBox())
            box->checkBox()->setChecked(true);
    };
    w.run("Edit_Paste");
    ASSERT_EQ(closer.titles.size(), 2);
    EXPECT_EQ(closer.texts[1], QStringLiteral("1 note couldn\u2019t be pasted."));
    EXPECT_FALSE(w.window->preferences.showPasteWarnings);
    // Reads the file afresh to prove that ticking the box was stored on disk and not just kept in
    // the window's preferences.
    QSettings stored(w.settings.path, QSettings::IniFormat);
    EXPECT_EQ(stored.value(QStringLiteral("Editor/ShowPasteWarnings")).toBool(), false);
    // A missing key would also read as false above; this check tells a stored false from no entry.
    EXPECT_TRUE(stored.contains(QStringLiteral("Editor/ShowPasteWarnings")));
}

TEST(ClipboardPasteNotes, PastingInsideABeatSplitsIt)
{
    Json document = numberedScore(1);
    beatsOf(document, 0, 0) = Json::array({beat(duration(1), 1, {note(2, 5)})});
    tavlo::editing::rebuildTimeline(document);
    // A copy of the bar: pasteNotes() changes this one, and the document stays as it was.
    Json measure = measureOf(document, 0, 0);
    const Json payload = tavlo::editing::copyNotes(numberedScore(1), 0, 0, 0, 960, 960);
    const int k = tavlo::editing::pasteNotes(measure, tavlo::trackRecord(document, 0), 960, 0, 960 + 1920, payload,
                                             false, nullptr);
    const Json& beats = measure["voices"][0]["beats"];
    // The return value is the index of the first pasted beat. The whole note from 960 to 4800 is
    // cut at 2880, so its first half keeps index 0, the pasted quarter gets 1 and the remainder
    // starts at 3840.
    ASSERT_EQ(k, 1);
    EXPECT_EQ(beats[0]["start"], 960);
    EXPECT_EQ(beats[0]["duration"]["value"], 2);
    EXPECT_EQ(notesOf(beats[1]), (std::vector<std::pair<int, int>>{{1, 1}}));
    EXPECT_EQ(beats[1]["start"], 960 + 1920);
    EXPECT_EQ(beats[2]["start"], 960 + 1920 + 960);
    EXPECT_EQ(beats[2]["notes"][0]["type"]["value"], 2);  // the rest of the split beat, tied
}

// --- Bars paste ---------------------------------------------------------------------------

TEST(ClipboardPasteBars, RepeatsAppendsInsertsAndSkipsUnchangedPastes)
{
    Window w;
    w.open(numberedScore(4, 2));
    BoxCloser closer;
    closer.answers.insert(QStringLiteral("CopyBarsDialog"), barsAnswer(1, 2));
    w.cursor(0, 0);
    w.run("Edit_Copy");
    ASSERT_TRUE(tavlo::clipboardHas("bars"));
    // Taken before the first paste, because the pastes below change the same document they compare
    // with.
    const Json bar1 = withoutPlaces(measureOf(w.document(), 0, 0));
    const Json bar2 = withoutPlaces(measureOf(w.document(), 0, 1));
    const std::string original = w.document().dump();

    // Three pastes of two bars make six, placed from bar 3 on. They overwrite bars 3 and 4 and add
    // four more, so the score grows from 4 to 8 bars; even indexes hold the first copied bar, odd
    // ones the second.
    closer.answers.insert(QStringLiteral("PasteBarsDialog"), barsAnswer(0, 0, 3));
    w.cursor(0, 2);
    w.run("Edit_Paste");
    ASSERT_EQ(w.document()["song"]["measureHeaders"].size(), 8u);
    for (int b = 2; b < 8; ++b)
        EXPECT_EQ(withoutPlaces(measureOf(w.document(), 0, b)), b % 2 == 0 ? bar1 : bar2) << b;
    EXPECT_EQ(w.window->session.score()->barCount, 8);
    w.window->session.undoStack().undo();
    EXPECT_EQ(w.document().dump(), original);

    // The cursor is on the first bar, yet the copies land at indexes 4 and 5: this choice ignores
    // the cursor.
    closer.answers.insert(QStringLiteral("PasteBarsDialog"), barsAnswer(0, 0, 1, "PasteAtEnd"));
    w.cursor(0, 0);
    w.run("Edit_Paste");
    ASSERT_EQ(w.document()["song"]["measureHeaders"].size(), 6u);
    EXPECT_EQ(withoutPlaces(measureOf(w.document(), 0, 4)), bar1);
    EXPECT_EQ(withoutPlaces(measureOf(w.document(), 0, 5)), bar2);
    w.window->session.undoStack().undo();

    closer.answers.insert(QStringLiteral("PasteBarsDialog"), barsAnswer(0, 0, 1, "PasteBeforeSelection"));
    w.cursor(0, 1);
    w.run("Edit_Paste");
    ASSERT_EQ(w.document()["song"]["measureHeaders"].size(), 6u);
    EXPECT_EQ(withoutPlaces(measureOf(w.document(), 0, 1)), bar1);
    EXPECT_EQ(withoutPlaces(measureOf(w.document(), 0, 2)), bar2);
    EXPECT_EQ(withoutPlaces(measureOf(w.document(), 0, 3)), bar2);  // the old bar 2 moved on
    // One track was copied, but inserted bars exist in the whole song, so the second track
    // receives default bars in the same place.
    Json fresh = documentWith(1);
    const Json defaultMeasure = withoutPlaces(measureOf(fresh, 0, 0));
    EXPECT_EQ(withoutPlaces(measureOf(w.document(), 1, 1)), defaultMeasure);
    w.window->session.undoStack().undo();
    EXPECT_EQ(w.document().dump(), original);

    // Bars 1-2 pasted over themselves change nothing.
    const int index = w.window->session.undoStack().index();
    closer.answers.insert(QStringLiteral("PasteBarsDialog"), barsAnswer(0, 0));
    w.cursor(0, 0);
    w.run("Edit_Paste");
    EXPECT_EQ(w.window->session.undoStack().index(), index);
    EXPECT_TRUE(closer.titles.isEmpty()) << closer.texts.join(QLatin1Char('|')).toStdString();
}

TEST(ClipboardPasteBars, RefusalsLeaveTheDocumentUnchanged)
{
    struct Case {
        const char* name;
        int pasteCount;
        bool allTracks;
        int copiedString;  // a note on this string in the copied bar; 0 none
        int destinationTracks;
        const char* text;
    };
    // Two bars are copied, so the first case asks for 4294967294 bars, more than a 32-bit int can
    // hold; the count has to be refused before anything is built. The second sets 2 copied tracks
    // against 3, the third a note on string 7 against a track with 6 strings.
    const Case cases[] = {
        {"bar limit", 2147483647, false, 0, 1, "That paste exceeds the score's supported bar count."},
        {"track count", 1, true, 0, 3,
         "The copied track count differs from this score. Copy one track to paste between scores."},
        {"strings", 1, false, 7, 1, "The destination track has fewer strings than the copied notes."},
    };
    for (const Case& c : cases) {
        Json source = numberedScore(2, 2);
        if (c.copiedString) {
            // The source needs seven strings too, so that the copied note is valid where it comes
            // from and just the destination lacks the string.
            tavlo::trackRecord(source, 0)["strings"] = stringsOf({64, 59, 55, 50, 45, 40, 35});
            beatsOf(source, 0, 0)[0]["notes"][0]["string"] = c.copiedString;
        }
        Window a;
        a.open(source);
        BoxCloser closer;
        closer.answers.insert(QStringLiteral("CopyBarsDialog"), [&](QWidget* widget) {
            if (c.allTracks)
                widget->findChild<QRadioButton*>(QStringLiteral("AllTracks"))->setChecked(true);
            widget->findChild<QSpinBox*>(QStringLiteral("LastBar"))->setValue(2);
            qobject_cast<QDialog*>(widget)->accept();
        });
        a.cursor(0, 0);
        a.run("Edit_Copy");
        ASSERT_TRUE(tavlo::clipboardHas("bars")) << c.name;

        Window b;
        b.open(numberedScore(2, c.destinationTracks));
        const std::string before = b.document().dump();
        closer.answers.insert(QStringLiteral("PasteBarsDialog"), barsAnswer(0, 0, c.pasteCount));
        b.cursor(0, 0);
        b.run("Edit_Paste");
        // The refusal arrives after the paste dialog was accepted, as an error of the command, and
        // must come before the document or the undo stack is touched.
        EXPECT_EQ(closer.titles, QStringList{QStringLiteral("Menu command")}) << c.name;
        EXPECT_EQ(closer.texts, QStringList{QLatin1String(c.text)}) << c.name;
        EXPECT_EQ(b.document().dump(), before) << c.name;
        EXPECT_EQ(b.window->session.undoStack().index(), 0) << c.name;
    }
}

TEST(ClipboardDrumPatterns, CopyInThePatternFilePastesOnlyIntoDrumTracks)
{
    QTemporaryDir folder;
    Json drums = numberedScore(2);
    Json& track = tavlo::trackRecord(drums, 0);
    track["isPercussionTrack"] = true;
    const QString path = folder.filePath(QStringLiteral("Drum Patterns.gp5"));

    Window w;
    w.open(drums);
    // The file name makes this score the pattern file for the copy command. The path is merely
    // set; nothing is written there.
    w.window->session.setCurrentPath(path);
    BoxCloser closer;
    closer.answers.insert(QStringLiteral("CopyBarsDialog"), barsAnswer(1, 2));
    w.cursor(0, 0);
    w.run("Edit_Copy");
    ASSERT_TRUE(tavlo::clipboardHas("bars"));
    const Json payload = tavlo::clipboardContent().payload;
    EXPECT_EQ(payload["allTracks"], false);
    EXPECT_EQ(payload["drumPatterns"], true);
    // Copied patterns carry voices alone, without bar headers or other bar fields, so pasting them
    // cannot change the meter of the destination.
    EXPECT_FALSE(payload.contains("headers"));
    ASSERT_EQ(payload["measures"].size(), 1u);
    ASSERT_EQ(payload["measures"][0].size(), 2u);
    EXPECT_EQ(payload["measures"][0][1], Json({{"voices", measureOf(w.document(), 0, 1)["voices"]}}));

    Window guitar;
    guitar.open(numberedScore(2));
    const std::string before = guitar.document().dump();
    closer.answers.insert(QStringLiteral("PasteBarsDialog"), barsAnswer(0, 0));
    guitar.cursor(0, 0);
    // The track is not a percussion track, so the paste is refused. The clipboard keeps the
    // pattern, which the drum track below then receives.
    guitar.run("Edit_Paste");
    EXPECT_EQ(closer.texts, QStringList{QStringLiteral("Select a drum track first.")});
    EXPECT_EQ(guitar.document().dump(), before);

    Json other = numberedScore(2);
    tavlo::trackRecord(other, 0)["isPercussionTrack"] = true;
    // The second bar differs from the copied one, so the comparison after the paste can show a
    // change. The first bars are equal in both scores and would prove nothing.
    beatsOf(other, 0, 1) = quarters({35, 36, 38, 42});
    tavlo::editing::rebuildTimeline(other);
    Window drumTrack;
    drumTrack.open(other);
    drumTrack.cursor(0, 0);
    drumTrack.run("Edit_Paste");
    EXPECT_EQ(drumTrack.undoText(), QStringLiteral("Paste bars"));
    EXPECT_EQ(measureOf(drumTrack.document(), 0, 1)["voices"], measureOf(w.document(), 0, 1)["voices"]);

    // The inner block compares the message and throws on, so that EXPECT_THROW can check the type
    // as well. A pattern index of -1 stands for no bar.
    EXPECT_THROW(
        {
            try {
                tavlo::editing::patternMeasures(payload["measures"][0], -1, other["song"], 0, 0, 0);
            } catch (const std::runtime_error& error) {
                EXPECT_STREQ(error.what(), "This pattern bar is missing.");
                throw;
            }
        },
        std::runtime_error);
}

// --- Crafted payloads ---------------------------------------------------------------------------

TEST(ClipboardSafety, CraftedPayloadsAreRefusedWithTheirReason)
{
    Window w;
    w.open(numberedScore(2));
    // Two beats are copied because a case below damages the second one.
    const Json notes = tavlo::editing::copyNotes(w.document(), 0, 0, 0, 960, 960 + 960);
    // Built by hand as a valid payload: one track with as many measures as there are headers,
    // which the last cases then break.
    Json bars = Json::object();
    bars["allTracks"] = false;
    bars["headers"] = w.document()["song"]["measureHeaders"];
    bars["measures"] = Json::array({tavlo::trackRecord(w.document(), 0)["measures"]});

    struct Case {
        const char* name;
        const char* kind;
        std::function<void(Json&)> craft;
        std::string reason;  // empty: the JSON library's text, not checked
    };
    // Each case damages one thing in an otherwise valid payload. The beat starts with one note, so
    // 16 more make 17. Removing one of two measures leaves fewer measures than headers. Without a
    // duration the JSON library itself throws, and its wording is not fixed here.
    const Case cases[] = {
        {"duration value 0", "notes", [](Json& p) { p["voices"][0][0]["duration"]["value"] = 0; },
         "Score value out of bounds"},
        {"tuplet enters 0", "notes", [](Json& p) { p["voices"][0][1]["duration"]["tuplet"]["enters"] = 0; },
         "Score value out of bounds"},
        {"huge length", "notes", [](Json& p) { p["length"] = 1073741824; }, "Invalid note selection."},
        {"17 notes", "notes",
         [](Json& p) {
             for (int i = 0; i < 16; ++i)
                 p["voices"][0][0]["notes"].push_back(note(1 + i % 6, i));
         },
         "Too many notes in beat"},
        {"no duration", "notes", [](Json& p) { p["voices"][0][0].erase("duration"); }, ""},
        {"denominator 0", "bars", [](Json& p) { p["headers"][1]["timeSignature"]["denominator"]["value"] = 0; },
         "Score value out of bounds"},
        {"short measure list", "bars", [](Json& p) { p["measures"][0].erase(1); }, "Inconsistent bar count"},
        {"no measures", "bars", [](Json& p) { p["measures"] = Json::array(); }, "Inconsistent bar count"},
    };
    for (const Case& c : cases) {
        // Compared as a string_view, since == on two char pointers would compare addresses. The
        // copy gives each case a fresh, valid payload to damage.
        Json payload = std::string_view(c.kind) == "notes" ? notes : bars;
        c.craft(payload);
        tavlo::setClipboardContent({QLatin1String(c.kind), payload});
        const std::string before = w.document().dump();
        BoxCloser closer;
        QStringList informative;
        // The box has a general text for the user and the exact reason as informative text, so the
        // reason is collected separately.
        closer.onBox = [&](QMessageBox* box) { informative << box->informativeText(); };
        // A dialog that opens after all is closed and recorded. The empty record below proves that
        // the payload is checked before the user is asked where to paste the bars.
        closer.closeEveryDialog = true;
        w.cursor(0, 1);
        w.run("Edit_Paste");
        EXPECT_EQ(closer.titles, QStringList{QStringLiteral("Clipboard")}) << c.name;
        EXPECT_EQ(closer.texts.value(0), QStringLiteral("The clipboard content cannot be pasted.")) << c.name;
        if (!c.reason.empty())
            EXPECT_EQ(informative.value(0).toStdString(), c.reason) << c.name;
        else
            EXPECT_FALSE(informative.value(0).isEmpty()) << c.name;
        EXPECT_TRUE(closer.closed.isEmpty()) << c.name;  // no bars dialog
        EXPECT_EQ(w.document().dump(), before) << c.name;
        EXPECT_EQ(w.window->session.undoStack().index(), 0) << c.name;
    }
}

// --- MIDI chord input -------------------------------------------------------------------------

namespace {

// One struck chord and what must come of it. Mode 0 maps the first channel to the highest string,
// mode 1 to the lowest, and mode 2 chooses strings by itself. A case without expected notes must
// leave the document alone.
struct MidiCase {
    const char* name;
    int mode;
    std::vector<tavlo::midi::MidiInput::Note> keys;  // key, velocity, channel
    std::vector<std::pair<int, int>> notes;         // expected (string, fret), empty: nothing entered
    QString status;
    bool overflow = false;
    bool percussion = false;
};

}  // namespace

TEST(MidiChordInput, EntersOneBeatOrRejectsInTheStatusBar)
{
    // Frets are key minus open string: 67 - 64 = 3 on string 1, 62 - 59 = 3 on string 2, 45 - 40 =
    // 5 on string 6. Key 60 on string 1 would give -4 and is rejected. On percussion tracks the
    // key itself is the fret, and a second key on one channel goes to the next string. The {1, 2}
    // of the fifth case is the note already in the beat.
    const MidiCase cases[] = {
        {"automatic, repeated key", 2, {{64, 100, 0}, {59, 100, 0}, {55, 100, 0}, {64, 90, 0}}, {{1, 0}, {2, 0}, {3, 0}}, {}},
        {"first channel highest", 0, {{67, 100, 0}, {62, 100, 1}}, {{1, 3}, {2, 3}}, {}},
        {"two notes one string", 0, {{67, 100, 0}, {69, 100, 0}}, {},
         QStringLiteral("MIDI chord rejected. Two notes use string 1. Use separate channels or automatic string "
                        "assignment.")},
        {"below the open string", 0, {{60, 100, 0}}, {}, QStringLiteral("MIDI note is outside the track's fret range.")},
        {"first channel lowest", 1, {{45, 100, 0}}, {{1, 2}, {6, 5}}, {}},
        {"seven keys", 2, {{40, 90, 0}, {45, 90, 0}, {50, 90, 0}, {55, 90, 0}, {59, 90, 0}, {64, 90, 0}, {69, 90, 0}}, {},
         QStringLiteral("MIDI chord rejected: 7 notes exceed 6 available strings.")},
        {"overflow", 2, {{64, 90, 0}}, {}, QStringLiteral("MIDI chord rejected: too many simultaneous note-on messages."),
         true},
        {"percussion spreads upwards", 0, {{38, 90, 0}, {36, 90, 0}}, {{1, 38}, {2, 36}}, {}, false, true},
    };
    for (const MidiCase& c : cases) {
        Json document = numberedScore(2);
        tavlo::trackRecord(document, 0)["isPercussionTrack"] = c.percussion;
        Window w;
        w.open(document);
        w.window->preferences.midiInputChannels = c.mode;
        w.cursor(0, 0, 1);
        const std::string before = w.document().dump();
        // The chord carries the cursor and tick at which it was struck; they must match the
        // present ones, or the chord would be dropped.
        w.window->transport.midiInput().setChord({c.keys, c.overflow, w.window->cursorSelection(), w.page().cursorTick()});
        // Cleared so that the message compared below comes from this chord. An accepted chord
        // shows none.
        w.window->statusBar()->clearMessage();
        w.window->acceptMidiInput();
        // The pending chord is used up whether it was entered or rejected, so it cannot be entered
        // a second time.
        EXPECT_TRUE(w.window->transport.midiInput().chord().notes.empty()) << c.name;
        EXPECT_FALSE(w.window->transport.midiInput().chord().overflow) << c.name;
        EXPECT_EQ(w.window->statusBar()->currentMessage(), c.status) << c.name;
        if (c.notes.empty()) {
            EXPECT_EQ(w.document().dump(), before) << c.name;
            continue;
        }
        EXPECT_EQ(w.undoText(), QStringLiteral("MIDI note input")) << c.name;
        std::vector<std::pair<int, int>> entered = notesOf(beatsOf(w.document(), 0, 0)[1]);
        // The expected lists are ordered by string, while the stored order depends on how the
        // notes were entered.
        std::sort(entered.begin(), entered.end());
        EXPECT_EQ(entered, c.notes) << c.name;
    }
}

TEST(MidiChordInput, QuantisesVelocitiesAndDropsAChordWhoseCursorMoved)
{
    // Velocities go to the nearest of the steps 15, 31, 47 up to 127, and halves go up: 22 is 7
    // from 15 and 9 from 31, so it becomes 15; 23 is 8 from both and becomes 31. Values beyond the
    // ends are held at 15 and 127.
    const std::pair<int, int> velocities[] = {{1, 15}, {22, 15}, {23, 31}, {127, 127}, {255, 127}};
    for (auto [in, out] : velocities) {
        Window w;
        w.open(numberedScore(1));
        w.cursor(0, 0, 0);
        w.window->transport.midiInput().setChord({{{64, in, 0}}, false, w.window->cursorSelection(), w.page().cursorTick()});
        w.window->acceptMidiInput();
        EXPECT_EQ(beatsOf(w.document(), 0, 0)[0]["notes"].back()["velocity"], out) << in;
    }
    Window w;
    w.open(numberedScore(2));
    w.cursor(0, 0, 0);
    // Remembers the place of the strike, then the cursor moves on to the next bar. The late chord
    // is dropped without a message, since entering it would put notes where the player did not
    // mean them.
    const MainWindow::Cursor struck = w.window->cursorSelection();
    const std::int64_t struckTick = w.page().cursorTick();
    w.cursor(0, 1, 0);
    w.window->transport.midiInput().setChord({{{64, 90, 0}}, false, struck, struckTick});
    const std::string before = w.document().dump();
    w.window->acceptMidiInput();
    EXPECT_EQ(w.document().dump(), before);
    EXPECT_TRUE(w.window->statusBar()->currentMessage().isEmpty());
    EXPECT_TRUE(w.window->transport.midiInput().chord().notes.empty());
}

TEST(MidiChordInput, AChordCompletingTheLastBarAppendsABarInOneStep)
{
    Json document = numberedScore(1);
    // Three quarters fill 2880 of 3840 ticks, so one more quarter completes the bar.
    beatsOf(document, 0, 0) = quarters({1, 2, 3});
    tavlo::editing::rebuildTimeline(document);
    Window w;
    w.open(document);
    w.window->noteEntry.setDuration(duration(4));
    const std::string before = w.document().dump();
    // Beat index 3 is one past the last beat; the check below confirms that the cursor stands at
    // the open end of the bar, tick 3840.
    w.cursor(0, 0, 3);
    ASSERT_EQ(w.page().cursorTick(), 960 + 2880);
    w.window->transport.midiInput().setChord({{{64, 90, 0}, {59, 90, 0}}, false, w.window->cursorSelection(), w.page().cursorTick()});
    w.window->acceptMidiInput();
    EXPECT_EQ(w.undoText(), QStringLiteral("MIDI note input and next bar"));
    EXPECT_EQ(w.window->session.score()->barCount, 2);
    EXPECT_EQ(w.page().editCursor().bar, 1);
    EXPECT_EQ(beatsOf(w.document(), 0, 0).size(), 4u);
    // One undo takes back both the chord and the added bar, as they were entered as a single step.
    w.window->session.undoStack().undo();
    EXPECT_EQ(w.window->session.score()->barCount, 1);
    EXPECT_EQ(w.document().dump(), before);
}

// --- Complete bars with rests --------------------------------------------------------------------

namespace {

// Gives the start and length in ticks of the beats with status 2, the rests. Sounding and empty
// beats are passed over, so a filled bar can be compared by its rests alone.
std::vector<std::pair<long, int>> restsOf(const Json& beats)
{
    std::vector<std::pair<long, int>> result;
    for (const Json& b : beats)
        if (b["status"]["value"] == 2)
            result.emplace_back(b["start"].get<long>(), tavlo::durationTicks(b["duration"]).first);
    return result;
}

BoxCloser::Answer completeAnswer(int voiceScope, std::vector<int> checked)
{
    return [=](QWidget* widget) {
        auto* list = widget->findChild<QListWidget*>(QStringLiteral("TrackScope"));
        // Sets the state of each row, so the tracks the dialog had ticked beforehand do not
        // matter. Rows are counted from 0.
        for (int i = 0; i < list->count(); ++i)
            list->item(i)->setCheckState(std::count(checked.begin(), checked.end(), i) ? Qt::Checked : Qt::Unchecked);
        widget->findChild<QComboBox*>(QStringLiteral("VoiceScope"))->setCurrentIndex(voiceScope);
        widget->findChild<QSpinBox*>(QStringLiteral("FirstBar"))->setValue(1);
        auto* ok = widget->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
        // The dialog is accepted through its Ok button's state, as a user would have to; accepting
        // it regardless would get round the check for an empty choice.
        if (ok->isEnabled())
            qobject_cast<QDialog*>(widget)->accept();
    };
}

}  // namespace

TEST(CompleteBars, FillsTheChosenVoicesInOneStep)
{
    Json document = numberedScore(4, 2);
    beatsOf(document, 0, 0) = Json::array({beat(duration(4), 1, {note(1, 1)})});
    // In 6/8 the bar lasts 2880 ticks. After the eighth a rest of 960 completes the first half of
    // 1440, and one of 1440 fills the second.
    beatsOf(document, 0, 1) = Json::array({beat(duration(8), 1, {note(1, 1)})});
    document["song"]["measureHeaders"][1]["timeSignature"]["numerator"] = 6;
    document["song"]["measureHeaders"][1]["timeSignature"]["denominator"]["value"] = 8;
    beatsOf(document, 0, 2) = Json::array({beat(duration(4), 0)});  // voice 1 empty
    beatsOf(document, 0, 3) = quarters({1, 2, 3, 4, 5});             // overfull
    // A voice without beats is not filled up, so it must still be empty at the end.
    beatsOf(document, 0, 0, 1) = Json::array();
    beatsOf(document, 1, 0) = Json::array({beat(duration(2), 1, {note(1, 1)}), beat(duration(4), 0)});
    // Runs after the meter of bar 2 was changed, because that shortens the bar and moves the start
    // of bar 3 to 960 + 3840 + 2880 = 7680.
    tavlo::editing::rebuildTimeline(document);

    Window w;
    w.open(document);
    const std::string before = w.document().dump();
    const Json overfull = measureOf(w.document(), 0, 3);
    {
        BoxCloser closer;
        // Starts as true, so the test also fails if the dialog does not open.
        bool okEnabled = true;
        closer.answers.insert(QStringLiteral("CompleteBarsDialog"), [&](QWidget* widget) {
            // No track is ticked. The state of the Ok button is read after the answer has changed
            // the rows.
            completeAnswer(0, {})(widget);
            okEnabled = widget->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->isEnabled();
        });
        w.window->completeBarsWithRests();
        EXPECT_FALSE(okEnabled);
        EXPECT_EQ(w.document().dump(), before);
    }
    BoxCloser closer;
    closer.answers.insert(QStringLiteral("CompleteBarsDialog"), completeAnswer(0, {0}));
    w.cursor(0, 0);
    w.window->completeBarsWithRests();
    EXPECT_EQ(w.undoText(), QStringLiteral("Complete bars with rests"));
    const long s0 = w.barStart(0);
    const long s1 = w.barStart(1);
    const long s2 = w.barStart(2);
    EXPECT_EQ(restsOf(beatsOf(w.document(), 0, 0)),
              (std::vector<std::pair<long, int>>{{s0 + 960, 960}, {s0 + 1920, 960}, {s0 + 2880, 960}}));
    EXPECT_EQ(restsOf(beatsOf(w.document(), 0, 1)),
              (std::vector<std::pair<long, int>>{{s1 + 480, 960}, {s1 + 1440, 1440}}));
    EXPECT_EQ(restsOf(beatsOf(w.document(), 0, 2)), (std::vector<std::pair<long, int>>{{s2, 3840}}));
    EXPECT_EQ(beatsOf(w.document(), 0, 2).size(), 1u);  // the empty beat is gone
    EXPECT_TRUE(beatsOf(w.document(), 0, 0, 1).empty());
    // Five quarters are more than the bar holds; such a bar is left as it is, neither filled nor
    // shortened.
    EXPECT_EQ(measureOf(w.document(), 0, 3), overfull);
    EXPECT_EQ(beatsOf(w.document(), 1, 0).size(), 2u);  // track 2 unchecked
    w.window->session.undoStack().undo();
    EXPECT_EQ(w.document().dump(), before);
}

TEST(CompleteBars, AnUnrepresentableGapIsReportedAndChangesNothing)
{
    Json document = numberedScore(1);
    // The dotted quarter in a 7:4 tuplet lasts 1440 * 4 / 7, about 822.86 ticks, and the 64th adds
    // 60. No row of GP5 rests leads from there to the bar's end at 3840 ticks.
    beatsOf(document, 0, 0) = Json::array({beat(duration(4, true, 7, 4), 1, {note(1, 1)}), beat(duration(64), 1, {note(1, 2)})});
    tavlo::editing::rebuildTimeline(document);
    Window w;
    w.open(document);
    const std::string before = w.document().dump();
    BoxCloser closer;
    closer.answers.insert(QStringLiteral("CompleteBarsDialog"), completeAnswer(0, {0}));
    // Sent by command name instead of calling completeBarsWithRests() directly, because the
    // failure is expected in the box that reports errors of menu commands.
    w.window->dispatchCommand(QStringLiteral("Tools_CompleteBarsWithRests"), QString());
    EXPECT_EQ(closer.titles, QStringList{QStringLiteral("Menu command")});
    EXPECT_EQ(closer.texts, QStringList{QStringLiteral("This voice position cannot be represented by GP5 rests.")});
    EXPECT_EQ(w.document().dump(), before);
}
