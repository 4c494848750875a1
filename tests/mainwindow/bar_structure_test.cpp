// Bars inserted and removed in every track as one undo step: timing, bar
// references, ties, the crash record's stages and the refusals.

#include "windowtest.h"

#include "corpus.h"

#include "dialogs/timesignaturedialog.h"
#include "edit/barstructure.h"
#include "edit/template.h"
#include "edit_documents.h"
#include "gp/gp.h"
#include "mainwindow/mainwindow.h"
#include "model/reader.h"
#include "shell/crash.h"
#include "view/barmetrics.h"
#include "view/barspacing.h"
#include "view/scorepage.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QRadioButton>
#include <QSpinBox>
#include <QFile>
#include <QTimer>
#include <QTest>

#include <array>
#include <map>
#include <csignal>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

using tavlo::Json;
using tavlo::test::application;
using tavlo::test::BoxCloser;
using tavlo::test::SettingsFixture;
using namespace tavlo::test;
using Cursor = MainWindow::Cursor;

namespace {

// A main window on its own settings, with helpers to load a document, place the cursor and compare
// states. The tests edit through the window's commands and then look at two forms of one score:
// the Json document and the typed tracks and bars, which have to stay in step.
struct BarWindow {
    BarWindow()
    {
        application();
        // Built in the body, after application(), because Qt needs its application object before
        // the first widget.
        window = std::make_unique<MainWindow>(settings.path);
    }
    // Takes the document by value, so a test that passes a variable keeps its own copy unchanged.
    void open(Json document)
    {
        window->installScore(std::make_shared<tavlo::Score>(tavlo::Reader::fromDocument(std::move(document))), true, 0);
    }
    // The live document itself: a write through it skips the undo stack and leaves the typed score
    // as it was.
    Json& song() { return window->session.score()->document["song"]; }
    // The whole document as text. Equal text before a step and after its undo means that the undo
    // restored each field, not just the ones a test looks at.
    std::string dump() const { return window->session.score()->document.dump(); }
    void cursorBar(int bar)
    {
        { tavlo::Cursor moved = window->scorePage->editCursor(); moved.bar = bar; moved.beat = 0; window->scorePage->setCursor(moved); }
        // Clears the tick cached for the cursor, so that none computed for the previous position
        // is left.
        window->scorePage->testProbes().cachedCursorTick() = -1;
    }
    // The typed score read again from the document equals the live one.
    void expectTypedMatchesDocument()
    {
        const tavlo::Score reread = tavlo::Reader::fromDocument(window->session.score()->document);
        // ASSERT leaves just this helper, not the calling test; it keeps the loops below from
        // indexing a live score with another number of bars.
        ASSERT_EQ(reread.barCount, window->session.score()->barCount);
        for (size_t t = 0; t < reread.tracks.size(); ++t)
            for (size_t b = 0; b < reread.tracks[t].bars.size(); ++b) {
                const tavlo::Bar& live = window->session.score()->tracks[t].bars[b];
                const tavlo::Bar& fresh = reread.tracks[t].bars[b];
                EXPECT_EQ(live.start, fresh.start) << t << "/" << b;
                EXPECT_EQ(live.headerIndex, fresh.headerIndex);
                EXPECT_EQ(live.beats, fresh.beats);
            }
    }

    // Declared before the window, so the settings exist when the window is built and are destroyed
    // after it.
    SettingsFixture settings;
    std::unique_ptr<MainWindow> window;
};

// `line` counts from 0, while `start` is a bar number counted from 1, as the document stores it.
void setLine(Json& song, int line, const std::string& text, int start)
{
    song["lyrics"]["lines"][size_t(line)]["lyrics"] = text;
    song["lyrics"]["lines"][size_t(line)]["startingMeasure"] = start;
}

// Three bars, a lyrics line from bar 1, the song clipboard 1-2, frets in bar 0.
Json referencedBars()
{
    Json document = documentWith(3);
    beatsOf(document, 0, 0) = quarters({1, 2, 3, 4});
    Json& song = document["song"];
    setLine(song, 0, "one two", 1);
    // Starts from the parser's defaults so that the clipboard has its other fields too; the two
    // bar numbers set next count from 1.
    song["clipboard"] = tavlo::gp::parsedModelDefaults().at("Clipboard");
    song["clipboard"]["startMeasure"] = 1;
    song["clipboard"]["stopMeasure"] = 2;
    // The beats were replaced by hand, so the times must be worked out again before the document
    // is used.
    tavlo::editing::rebuildTimeline(document);
    return document;
}

// Collects the stages the crash record reports while it lives, as "operation|nested
// operation|stage". The observer is global, so one log at a time can listen.
struct StageLog {
    StageLog()
    {
        // The list is static and outlives the object; without this, entries of an earlier test
        // would still be in it.
        entries().clear();
        // The lambda captures nothing and so writes to the static list. A nested operation of 0
        // means none and leaves the middle part empty, as in "Insert bar||Validation".
        tavlo::crash::stageObserver = [](std::uint32_t op, std::uint32_t nested, std::uint32_t stage) {
            entries().push_back(std::string(tavlo::crash::operationText(op)) + "|" +
                                (nested ? tavlo::crash::operationText(nested) : "") + "|" +
                                tavlo::crash::stageText(stage));
        };
    }
    // Detaches the observer, so that later tests no longer add to the list.
    ~StageLog() { tavlo::crash::stageObserver = nullptr; }
    static std::vector<std::string>& entries()
    {
        static std::vector<std::string> log;
        return log;
    }
};

}  // namespace

TEST(BarInsertion, BeforeTheFirstBarShiftsTimesAndReferencesAndUndoesExactly)
{
    BarWindow w;
    w.open(referencedBars());
    const std::string before = w.dump();
    w.cursorBar(0);
    w.window->barCommand(QStringLiteral("Bar_Insert"));
    ASSERT_EQ(w.window->session.score()->barCount, 4);
    const Json& headers = w.song()["measureHeaders"];
    // The song starts at tick 960 and a 4/4 bar lasts 4 * 960 = 3840 ticks, so the old first bar
    // now begins at 960 + 3840 = 4800.
    EXPECT_EQ(headers[0]["start"], 960);
    EXPECT_EQ(headers[1]["start"], 4800);
    EXPECT_TRUE(w.song()["tracks"][0]["measures"][0]["voices"][0]["beats"].empty());
    EXPECT_EQ(w.song()["tracks"][0]["measures"][1]["voices"][0]["beats"][0]["start"], 4800);
    // References follow the bars they named: the lyrics move from bar 1 to 2 and the clipboard
    // range from 1-2 to 2-3.
    EXPECT_EQ(w.song()["lyrics"]["lines"][0]["startingMeasure"], 2);
    EXPECT_EQ(w.song()["clipboard"]["startMeasure"], 2);
    EXPECT_EQ(w.song()["clipboard"]["stopMeasure"], 3);
    // The cursor index stays 0, which is now the new empty bar.
    EXPECT_EQ(w.window->scorePage->editCursor().bar, 0);
    EXPECT_EQ(w.window->session.undoStack().index(), 1);
    w.expectTypedMatchesDocument();
    // Kept for the redo checks: a redo must give the same text as the first insertion.
    const std::string inserted = w.dump();

    // Each undo and redo, again and again, gives the same records.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        w.window->session.undoStack().undo();
        EXPECT_EQ(w.dump(), before);
        w.expectTypedMatchesDocument();
        w.window->session.undoStack().redo();
        EXPECT_EQ(w.song()["measureHeaders"][1]["start"], 4800);
        EXPECT_EQ(w.song()["clipboard"]["stopMeasure"], 3);
        EXPECT_EQ(w.dump(), inserted);
        w.expectTypedMatchesDocument();
    }
}

TEST(BarInsertion, AppendingLeavesReferencesAndTakesTheLastTimeSignature)
{
    BarWindow w;
    Json document = referencedBars();
    // Makes the last bar 3/4, unlike the others, to show which bar the new one takes its time
    // signature from.
    document["song"]["measureHeaders"][2]["timeSignature"]["numerator"] = 3;
    tavlo::editing::rebuildTimeline(document);
    w.open(document);
    w.cursorBar(2);
    w.window->barCommand(QStringLiteral("Bar_InsertAfter"));
    ASSERT_EQ(w.window->session.score()->barCount, 4);
    EXPECT_EQ(w.song()["measureHeaders"][3]["timeSignature"]["numerator"], 3);
    // Three quarters of 960 ticks each: 2880.
    EXPECT_EQ(w.window->session.score()->tracks[0].bars[3].length, 2880);
    // The new bar comes after the bars that the lyrics and the clipboard name, so their numbers
    // stay.
    EXPECT_EQ(w.song()["lyrics"]["lines"][0]["startingMeasure"], 1);
    EXPECT_EQ(w.song()["clipboard"]["stopMeasure"], 2);
    EXPECT_EQ(w.window->scorePage->editCursor().bar, 3);

    { tavlo::Cursor moved = w.window->scorePage->editCursor(); moved.beat = 2; w.window->scorePage->setCursor(moved); }
    EXPECT_TRUE(w.window->appendBarFromPianoRoll());
    EXPECT_EQ(w.window->session.score()->barCount, 5);
    EXPECT_EQ(w.window->scorePage->editCursor().bar, 4);
    EXPECT_EQ(w.window->scorePage->editCursor().beat, 0);
    // Two bars were appended in two steps, so two undos lead back to the three bars of the start.
    w.window->session.undoStack().undo();
    w.window->session.undoStack().undo();
    EXPECT_EQ(w.song()["clipboard"]["stopMeasure"], 2);
    EXPECT_EQ(w.window->session.score()->barCount, 3);
}

TEST(BarInsertion, RefusalsShowTheirMessageAndChangeNothing)
{
    // One refusal: `prepare` spoils the installed document, and `message` is the text the user
    // must then see.
    struct Row {
        const char* name;
        void (*prepare)(Json& song);
        const char* message;
    };
    // The time line row leaves 2147483647 - 2147480000 = 3647 ticks below the largest 32-bit
    // integer, less than one 4/4 bar of 3840.
    const Row rows[] = {
        // Validation reads only the header count: placeholders stand for the bars.
        {"bar limit", [](Json& song) { while (song["measureHeaders"].size() < 100000) song["measureHeaders"].push_back(nullptr); },
         "Cannot insert a bar at this position."},
        {"time line", [](Json& song) { song["measureHeaders"][2]["start"] = 2147480000; },
         "Score timeline exceeds its supported length."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        BarWindow w;
        w.open(referencedBars());
        row.prepare(w.song());
        // Taken after prepare(), so the later comparison covers just what the command does.
        const std::string before = w.dump();
        StageLog log;
        BoxCloser closer;
        w.cursorBar(0);
        w.window->barCommand(QStringLiteral("Bar_InsertAfter"));
        EXPECT_EQ(closer.titles, QStringList{QStringLiteral("Bar editing")});
        EXPECT_EQ(closer.texts, QStringList{QString::fromUtf8(row.message)});
        EXPECT_EQ(w.dump(), before);
        EXPECT_EQ(w.window->session.undoStack().count(), 0);
        // A refusal ends in the first stage: no memory is reserved and no undo step registered.
        EXPECT_EQ(StageLog::entries(), std::vector<std::string>{"Insert bar||Validation"});
        // The operation must be closed on this path too, or a later crash would be blamed on it.
        EXPECT_FALSE(tavlo::crash::record().active.load());
    }
}

// The save task walks the document's arrays: a caller that forgot to check
// for it gets no insertion, and no reserve moves an array under the save.
TEST(BarInsertion, ARunningSaveOrLoadLeavesTheArraysAlone)
{
    for (const bool saving : {true, false}) {
        SCOPED_TRACE(saving ? "saving" : "loading");
        BarWindow w;
        w.open(referencedBars());
        const std::string before = w.dump();
        // Addresses of the three arrays. An array that was reallocated can hold equal contents, so
        // comparing the dumps alone would miss a move.
        const void* headers = w.song()["measureHeaders"].get_ref<Json::array_t&>().data();
        const void* measures = w.song()["tracks"][0]["measures"].get_ref<Json::array_t&>().data();
        const void* bars = w.window->session.score()->tracks[0].bars.data();
        saving ? w.window->session.setSaving(true) : w.window->session.setLoading(true);
        // Calls the commit directly, past the checks of the menu command: first an insertion at
        // bar 1, then an append at 3 that also replaces bar 2 of track 0.
        w.window->commitInsertBar(QStringLiteral("Insert a Bar"), 1, 0, {0, 1, 0, 0, 1}, std::nullopt);
        w.window->commitInsertBar(QStringLiteral("Add empty beat and next bar"), 3, 2, {0, 3, 0, 0, 1},
                                  std::make_tuple(0, 2, w.song()["tracks"][0]["measures"][2]));
        // Clears both flags, as either one may have been set in this round.
        w.window->session.setSaving(false);
        w.window->session.setLoading(false);
        EXPECT_EQ(w.dump(), before);
        EXPECT_EQ(w.window->session.undoStack().count(), 0);
        EXPECT_EQ(w.song()["measureHeaders"].get_ref<Json::array_t&>().data(), headers);
        EXPECT_EQ(w.song()["tracks"][0]["measures"].get_ref<Json::array_t&>().data(), measures);
        EXPECT_EQ(w.window->session.score()->tracks[0].bars.data(), bars);
    }
}

namespace {

// What the page shows: the bars of every system and where rows and pages
// lie, the marks of the mix-table changes, the tempo marks, and the
// tempo and played order the marks and the playhead follow.
struct PageShape {
    std::vector<QList<tavlo::BarLayout>> systems;
    std::vector<int> barToRow;
    std::vector<std::tuple<double, double, double, double, std::size_t>> rows;
    std::vector<QRectF> pages;
    std::vector<std::tuple<QRectF, int, int, bool>> mixMarkers;
    std::vector<std::tuple<QPointF, int, int, QString>> tempoMarks;
    std::vector<std::pair<std::int64_t, double>> tempoChanges;
    std::vector<tavlo::midi::TimelineSegment> passes;
    std::vector<std::tuple<std::int64_t, double, int>> tempoMap;

    // Copies everything into its own members, so a snapshot keeps its values when the page is laid
    // out again.
    explicit PageShape(const ScorePage& page) : systems(page.rowBarLayouts()), barToRow(page.barRowIndex()), pages(page.pageRects())
    {
        // The fields go into tuples, which compare member by member without needing operator== on
        // the page's own types.
        for (const auto& row : page.systemRows())
            rows.emplace_back(row.top, row.notationTop, row.tabTop, row.bottom, row.pageIndex);
        for (const auto& m : page.mixMarkers())
            mixMarkers.emplace_back(m.box, m.bar, m.tick, m.greyed);
        for (const auto& m : page.tempoMarkList())
            tempoMarks.emplace_back(m.position, m.bpm, m.tick, m.tempoName);
        for (const auto& [tick, change] : page.mixChangeTimeline().tempo.changes)
            tempoChanges.emplace_back(tick, change.value);
        passes = page.playedTimeline().segments;
        for (const auto& e : page.playedTimeline().tempoMap)
            tempoMap.emplace_back(e.tick, e.milliseconds, e.bpm);
    }
    // Compares each member in turn, the positions exactly and without a tolerance: a kept layout
    // must have the same numbers as a new one.
    bool operator==(const PageShape&) const = default;
};

// The vertical metrics the page holds for the bars of the score, by (track, bar).
std::map<std::pair<int, int>, std::vector<double>> heldMetrics(const ScorePage& page, const tavlo::Score& score)
{
    std::map<std::pair<int, int>, std::vector<double>> held;
    // The cache is keyed by the address of a bar, so an entry is found just while the bar lies
    // where it was measured.
    const auto& memo = page.testProbes().barMetricsCache();
    for (std::size_t t = 0; t < score.tracks.size(); ++t)
        for (std::size_t b = 0; b < score.tracks[t].bars.size(); ++b) {
            const auto it = memo.find(&score.tracks[t].bars[b]);
            // A bar without valid metrics is left out of the result; callers must expect gaps.
            if (it == memo.end() || !it->second.valid)
                continue;
            const tavlo::BarVerticalMetrics& m = it->second;
            // Flags become 0 or 1, so that one vector holds all the values and one comparison
            // covers a bar.
            held[{int(t), int(b)}] = {m.notationTop, m.notationBottom, m.textHeight, m.chordHeight,
                                      m.fingeringHeight, m.tappedHarmonicHeight, m.tabEffectsHeight,
                                      m.vibratoHeight, m.tabBottom, m.vibratoLift, double(m.hasAccent),
                                      double(m.hasTabEffects), double(m.hasLetRing), double(m.hasOttavaAbove),
                                      double(m.hasOttavaBelow), double(m.isLast)};
        }
    return held;
}

// After a step, the page and the metrics it kept of every bar equal a layout
// made from nothing.
void expectFreshPage(MainWindow& window, const char* step)
{
    ScorePage& page = *window.scorePage;
    // Both snapshots must be taken before relayout(), which replaces what the page shows.
    // Afterwards the page stays freshly laid out, and the next step starts from there.
    const PageShape shown(page);
    const auto kept = heldMetrics(page, *window.session.score());
    page.relayout(false, -1);
    EXPECT_TRUE(shown == PageShape(page)) << step;
    const auto fresh = heldMetrics(page, *window.session.score());
    // Compares just the bars that have metrics on both sides; one measured on a single side says
    // nothing about stale values.
    for (const auto& [key, metrics] : kept) {
        const auto it = fresh.find(key);
        if (it != fresh.end())
            EXPECT_EQ(metrics, it->second) << step << ": track " << key.first << " bar " << key.second;
    }
}

}  // namespace

// Inserting and deleting bars keeps the spacing of the bars that only moved:
// after each step and its undo the page equals a layout made from nothing,
// for every GP5 score of the corpus, one track and all tracks.
TEST(BarInsertion, ThePageAfterEachStepEqualsAFreshLayout)
{
    TAVLO_REQUIRE_CORPUS();
    for (const auto& path : corpusFiles("gp5")) {
        std::shared_ptr<tavlo::Score> score;
        try {
            score = std::make_shared<tavlo::Score>(tavlo::gp::readScore(QString::fromStdString(path.string())));
        } catch (const std::exception&) {
            continue;  // the files the reader refuses are tested elsewhere
        }
        // Three bars are the least that give a middle bar with neighbours on both sides and leave
        // a bar over when two are deleted.
        if (score->tracks.empty() || score->barCount < 3)
            continue;
        for (const bool multitrack : {false, true}) {
            SCOPED_TRACE(path.filename().string() + (multitrack ? " all tracks" : " one track"));
            BarWindow w;
            w.window->installScore(score, true, 0);
            w.window->scorePage->setMultitrack(multitrack);
            w.window->scorePage->relayout(false, -1);
            // The middle bar, so that there are bars before it that stay and bars after it that
            // move.
            const int bar = score->barCount / 2;
            const auto expectFresh = [&](const char* step) { expectFreshPage(*w.window, step); };
            for (const char* id : {"Bar_Insert", "Bar_Delete"}) {
                w.cursorBar(bar);
                // The counter keeps running, so the cost of the command is a difference. It must
                // be read before expectFresh, whose full layout would add to it.
                const long long spaced = tavlo::barSpacingCount();
                w.window->barCommand(QString::fromLatin1(id));
                // The new bar and its neighbours, the cursor's tail and the
                // bars a cursor move re-measures, not the whole track.
                if (!multitrack)
                    EXPECT_LE(tavlo::barSpacingCount() - spaced, 8) << id;
                expectFresh(id);
                w.window->session.undoStack().undo();
                expectFresh("undo");
                w.window->session.undoStack().redo();
                expectFresh("redo");
                // Takes the step back, so that the next command, and the next mode with the same
                // score object, start from the original bars.
                w.window->session.undoStack().undo();
            }
            w.cursorBar(0);
            // A range at the very start moves every remaining bar and leaves none before it.
            w.window->removeBars(0, 1, QStringLiteral("Delete Bars"));
            expectFresh("two bars at the start");
            w.window->session.undoStack().undo();
            expectFresh("undo two bars");
        }
    }
}

TEST(BarInsertion, RecordsItsStagesInTheCrashRecord)
{
    BarWindow w;
    w.open(referencedBars());
    w.cursorBar(1);
    // Created after the cursor is placed, so that the log holds just the stages of the command.
    StageLog log;
    w.window->barCommand(QStringLiteral("Bar_Insert"));
    // The stages of applying the change, the same for the first insertion, an undo and a redo.
    const std::vector<std::string> applied = {"Modifying score", "Retiming", "Updating overview",
                                              "Updating notation", "Restoring selection", "Completed"};
    std::vector<std::string> expected = {"Insert bar||Validation", "Insert bar||Reserving memory",
                                         "Insert bar||Registering undo"};
    // Pushing a command onto a QUndoStack runs its redo() at once, so the first application is
    // nested inside "Insert bar".
    for (const std::string& stage : applied)
        expected.push_back("Insert bar|Redo insert bar|" + stage);
    EXPECT_EQ(StageLog::entries(), expected);
    EXPECT_FALSE(tavlo::crash::record().active.load());

    for (bool undo : {true, false}) {
        StageLog::entries().clear();
        // Called from the stack itself, the undo or redo is the outer operation and the nested
        // part stays empty.
        undo ? w.window->session.undoStack().undo() : w.window->session.undoStack().redo();
        std::vector<std::string> step;
        for (const std::string& stage : applied)
            step.push_back(std::string(undo ? "Undo insert bar" : "Redo insert bar") + "||" + stage);
        EXPECT_EQ(StageLog::entries(), step);
    }

    // A removal records nothing of its own.
    StageLog::entries().clear();
    w.window->removeBars(0, 0, QStringLiteral("Delete Bar"));
    EXPECT_TRUE(StageLog::entries().empty());
    EXPECT_FALSE(tavlo::crash::record().active.load());
}

TEST(BarRemoval, RenumbersLyricsLinesAroundTheRange)
{
    BarWindow w;
    Json document = documentWith(10);
    // Bars 3 and 4 by index are numbers 4 and 5. Starts 5 and 4 lie in the range and go to the bar
    // that takes its place, 4; start 8 drops by the two removed bars to 6; start 2 lies before the
    // range and stays.
    const int starts[] = {5, 4, 8, 2};
    for (int i = 0; i < 4; ++i)
        setLine(document["song"], i, "la", starts[i]);
    w.open(document);
    const std::string before = w.dump();
    w.window->removeBars(3, 4, QStringLiteral("Delete Bars"));
    EXPECT_EQ(w.window->session.score()->barCount, 8);
    const int expected[] = {4, 4, 6, 2};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(w.song()["lyrics"]["lines"][size_t(i)]["startingMeasure"], expected[i]) << i;
    // The bar that followed the range now comes after three full 4/4 bars: 960 + 3 * 3840 = 12480.
    EXPECT_EQ(w.song()["measureHeaders"][3]["start"], 960 + 3 * 3840);
    w.expectTypedMatchesDocument();
    w.window->session.undoStack().undo();
    EXPECT_EQ(w.dump(), before);
    w.expectTypedMatchesDocument();
}

TEST(BarRemoval, RemovingEveryBarKeepsOneEmptyBar)
{
    BarWindow w;
    Json document = referencedBars();
    // A 5/4 first bar tells whether the bar that remains takes over its time signature or gets a
    // plain 4/4.
    document["song"]["measureHeaders"][0]["timeSignature"]["numerator"] = 5;
    document["song"]["clipboard"]["stopMeasure"] = 3;
    tavlo::editing::rebuildTimeline(document);
    w.open(document);
    const std::string before = w.dump();
    w.window->removeBars(0, 2, QStringLiteral("Delete Bars"));
    // A score keeps at least one bar: removing the whole range leaves an empty one.
    ASSERT_EQ(w.window->session.score()->barCount, 1);
    EXPECT_EQ(w.song()["measureHeaders"][0]["timeSignature"]["numerator"], 5);
    EXPECT_TRUE(w.song()["tracks"][0]["measures"][0]["voices"][0]["beats"].empty());
    // With a single bar left, the references must name it: the clipboard range 1-3 shrinks to 1-1.
    EXPECT_EQ(w.song()["lyrics"]["lines"][0]["startingMeasure"], 1);
    EXPECT_EQ(w.song()["clipboard"]["startMeasure"], 1);
    EXPECT_EQ(w.song()["clipboard"]["stopMeasure"], 1);
    w.expectTypedMatchesDocument();
    w.window->session.undoStack().undo();
    EXPECT_EQ(w.dump(), before);
    w.window->session.undoStack().redo();
    EXPECT_EQ(w.window->session.score()->barCount, 1);

    // Ranges outside the score, and the only bar through the command, do nothing.
    w.window->barCommand(QStringLiteral("Bar_Delete"));
    w.window->removeBars(0, 1, QStringLiteral("x"));
    w.window->removeBars(-1, 0, QStringLiteral("x"));
    // The index still stands at the one removal, so the three calls pushed nothing.
    EXPECT_EQ(w.window->session.undoStack().index(), 1);
}

TEST(BarRemoval, RepairsTiesTheRemovalBreaks)
{
    // One removal: which bars go, which fret sounds before them, and what becomes of the tied note
    // that follows.
    struct Row {
        const char* name;
        int fretBefore; // string 1 in bar 0; -1: no note
        int first;
        int last;
        int tiedType;   // type of the tied note afterwards
    };
    // The tied note has fret 7 on string 1. Without bar 1 it follows bar 0: fret 3 or no note
    // there cannot be held on, so it turns into a plain note of type 1; fret 7 can, and type 2
    // stays.
    const Row rows[] = {
        {"other fret", 3, 1, 1, 1},
        {"no note before", -1, 1, 1, 1},
        {"same fret", 7, 1, 1, 2},
        {"range reaches the last bar", 3, 1, 2, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        BarWindow w;
        Json document = documentWith(3);
        beatsOf(document, 0, 0) = row.fretBefore >= 0 ? quarters({row.fretBefore}) : Json::array();
        beatsOf(document, 0, 1) = quarters({7});
        // The tied note: string 1, fret 7, type 2. It holds on the fret 7 of bar 1.
        beatsOf(document, 0, 2) = Json::array({beat(duration(4), 1, {note(1, 7, 2)})});
        tavlo::editing::rebuildTimeline(document);
        w.open(document);
        const std::string before = w.dump();
        w.window->removeBars(row.first, row.last, QStringLiteral("Delete Bars"));
        // Removing bar 1 moves the tied note from bar 2 to bar 1. When the range reaches bar 2 the
        // note is gone, and there is nothing to check.
        if (row.last < 2) {
            EXPECT_EQ(w.song()["tracks"][0]["measures"][1]["voices"][0]["beats"][0]["notes"][0]["type"]["value"],
                      row.tiedType);
            EXPECT_EQ(w.window->session.score()->tracks[0].bars[1].beats[0].notes[0].type, row.tiedType);
        }
        const std::string removed = w.dump();
        w.window->session.undoStack().undo();
        EXPECT_EQ(w.dump(), before);
        // The document text was compared above; this reads the typed note, which the undo must
        // turn back into a tie as well.
        EXPECT_EQ(w.window->session.score()->tracks[0].bars[2].beats[0].notes[0].type, 2);
        w.window->session.undoStack().redo();
        EXPECT_EQ(w.dump(), removed);
        w.expectTypedMatchesDocument();
        w.window->session.undoStack().undo();
        EXPECT_EQ(w.dump(), before);
        w.expectTypedMatchesDocument();
    }
}

// The bars whose notes a step rewrites besides the new ones (a tie the
// removal breaks, the bar an insertion replaces) are measured again; the
// bars that only moved keep their metrics, all equal to a fresh measurement.
TEST(BarStructure, RewrittenBarsAreMeasuredAgainAndMovedOnesKeepFreshMetrics)
{
    // Builds a bar of quarter notes on one string from pairs of fret and note type.
    const auto onString = [](int string, std::initializer_list<std::pair<int, int>> frets) {
        Json beats = Json::array();
        for (const auto& [fret, type] : frets)
            beats.push_back(beat(duration(4), 1, {note(string, fret, type)}));
        return beats;
    };
    struct Row {
        const char* name;
        bool remove;  // remove bar 1, else insert at 30 replacing bar 1
    };
    const Row rows[] = {{"tie broken by a removal", true}, {"insertion replacing an earlier bar", false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        BarWindow w;
        // Bars of one width, so that the systems after the edit hold the same
        // columns. High notes with stems down: a tied one takes room for its
        // arc above. The tie in bar 20 holds bar 1's last note over the bars
        // between, which play on another string.
        Json document = documentWith(40);
        for (int b = 0; b < 40; ++b)
            beatsOf(document, 0, b) = onString(2, {{10, 1}, {12, 1}, {10, 1}, {12, 1}});
        // The last note, fret 15 on string 1, is what the tie in bar 20 continues; the bars
        // between use string 2.
        beatsOf(document, 0, 1) = onString(1, {{12, 1}, {13, 1}, {12, 1}, {15, 1}});
        beatsOf(document, 0, 20) = onString(1, {{15, 2}, {13, 1}, {12, 1}, {13, 1}});
        tavlo::editing::rebuildTimeline(document);
        w.open(document);
        w.window->scorePage->relayout(false, -1);
        // Read after the first full layout, so that the difference below counts just the step.
        const long long measured = tavlo::barMeasureCount();
        if (row.remove) {
            w.cursorBar(1);
            w.window->removeBars(1, 1, QStringLiteral("Delete Bar"));
            // Bar 20 is now bar 19. No earlier note on string 1 is left, so the tie became a plain
            // note: a bar far from the edit was rewritten.
            ASSERT_EQ(w.window->session.score()->tracks[0].bars[19].beats[0].notes[0].type, 1);
        } else {
            w.cursorBar(30);
            // A copy: the live bar has to stay as it is until the commit, which then stores the
            // old one for the undo.
            Json replaced = w.song()["tracks"][0]["measures"][1];
            // Overfull: the bar plays longer and moves the ones after it.
            replaced["voices"][0]["beats"] = onString(1, {{20, 1}, {22, 1}, {20, 1}, {22, 1}, {20, 1}});
            // The new beats have no times yet; they are counted from the start of the bar they
            // replace. Five quarters take 4800 ticks in a bar of 3840.
            tavlo::editing::assignBeatStarts(replaced, w.window->session.score()->tracks[0].bars[1].start);
            // The last argument names track 0 and bar 1 and brings its new contents, so that the
            // insertion at 30 and the replacement make one undo step.
            w.window->commitInsertBar(QStringLiteral("Insert a Bar"), 30, 0, {0, 30, 0, 0, 1},
                                      std::make_tuple(0, 1, replaced));
            ASSERT_EQ(w.window->session.score()->tracks[0].bars[1].beats[0].notes[0].fret, 20);
        }
        // The bars that kept their columns are not measured again.
        EXPECT_LT(tavlo::barMeasureCount() - measured, 30);
        expectFreshPage(*w.window, "step");
        w.window->session.undoStack().undo();
        expectFreshPage(*w.window, "undo");
        w.window->session.undoStack().redo();
        expectFreshPage(*w.window, "redo");
    }
}

namespace {

// Fills the time-signature dialog once it is shown and presses OK.
struct DialogFiller {
    // Must exist before the command is called: the command blocks in the dialog, and this timer
    // goes on firing in the dialog's event loop.
    DialogFiller(QString numerator, QString denominator, int range, std::array<int, 4> beams)
    {
        timer.setInterval(20);
        // Captures copies of the arguments, which are gone by the time the timer fires.
        QObject::connect(&timer, &QTimer::timeout, [=, this] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* dialog = dynamic_cast<tavlo::TimeSignatureDialog*>(widget);
                // Passes over other windows, and over a dialog that has been closed but still
                // exists, so that one showing is counted once.
                if (!dialog || !dialog->isVisible())
                    continue;
                dialog->numerator->setCurrentText(numerator);
                dialog->denominator->setCurrentText(denominator);
                // `range` is the button's id in the group and selects how far the change reaches.
                dialog->range->button(range)->setChecked(true);
                for (int i = 0; i < 4; ++i)
                    dialog->beams[i]->setValue(beams[size_t(i)]);
                dialog->accept();
                ++shown;
            }
        });
        timer.start();
    }
    QTimer timer;
    int shown = 0;
};

}  // namespace

TEST(TimeSignature, RewritesTheScopeInOneStep)
{
    // `range` is the id of the scope button, `lastChanged` the index of the last bar that must
    // change.
    struct Row {
        int range;
        int lastChanged;
    };
    // Bars 6.. are 6/8 in the fixture: "Until Next Change" stops before them.
    for (const Row row : {Row{2, 9}, Row{1, 5}}) {
        SCOPED_TRACE(row.range);
        BarWindow w;
        Json document = documentWith(10);
        for (int b = 6; b < 10; ++b) {
            document["song"]["measureHeaders"][size_t(b)]["timeSignature"]["numerator"] = 6;
            document["song"]["measureHeaders"][size_t(b)]["timeSignature"]["denominator"]["value"] = 8;
        }
        tavlo::editing::rebuildTimeline(document);
        w.open(document);
        const std::string before = w.dump();
        w.cursorBar(4);
        DialogFiller filler(QStringLiteral("3"), QStringLiteral("4"), row.range, {3, 1, 0, 0});
        w.window->timeSignatureCommand();
        EXPECT_EQ(filler.shown, 1);
        const Json& headers = w.song()["measureHeaders"];
        for (int b = 0; b < 10; ++b) {
            const bool changed = b >= 4 && b <= row.lastChanged;
            // Changed bars read 3; of the others, bars from 6 on keep their 6 and the earlier ones
            // their 4.
            EXPECT_EQ(headers[size_t(b)]["timeSignature"]["numerator"], changed ? 3 : (b >= 6 ? 6 : 4)) << b;
            if (changed)
                EXPECT_EQ(headers[size_t(b)]["timeSignature"]["beams"], Json::array({3, 1, 0, 0}));
        }
        // Four 4/4 bars and one new 3/4 bar come before it: 960 + 4 * 3840 + 2880 = 19200.
        EXPECT_EQ(headers[5]["start"], 960 + 4 * 3840 + 2880);
        EXPECT_EQ(w.window->session.score()->tracks[0].bars[5].length, 2880);
        // However many bars change, one undo must take them all back.
        EXPECT_EQ(w.window->session.undoStack().count(), 1);
        EXPECT_EQ(w.window->session.undoStack().command(0)->text(), "Change time signature");
        w.window->session.undoStack().undo();
        EXPECT_EQ(w.dump(), before);
    }
}

TEST(TimeSignature, ATypedNumeratorOutsideOneTo128IsRefused)
{
    // 0 and 129 lie just outside the range, "abc" is no number, and the last text does not fit a
    // 32-bit integer.
    for (const char* text : {"0", "-3", "abc", "129", "600000", "99999999999"}) {
        SCOPED_TRACE(text);
        BarWindow w;
        w.open(documentWith(2));
        const std::string before = w.dump();
        DialogFiller filler(QString::fromLatin1(text), QStringLiteral("4"), 2, {2, 2, 2, 2});
        // Two helpers share the work: the filler accepts the dialog with the wrong text, and the
        // closer answers the message box that follows.
        BoxCloser closer;
        w.window->timeSignatureCommand();
        EXPECT_EQ(closer.titles, QStringList{QStringLiteral("Time signature")});
        EXPECT_EQ(closer.texts, QStringList{QStringLiteral("The numerator must be a whole number from 1 to 128.")});
        EXPECT_EQ(w.dump(), before);
        EXPECT_EQ(w.window->session.undoStack().count(), 0);
    }
    BarWindow w;
    w.open(documentWith(2));
    // The upper limit is accepted, with the longest note value: 128 whole notes of 3840 ticks give
    // a bar of 491520.
    DialogFiller filler(QStringLiteral("128"), QStringLiteral("1"), 0, {2, 2, 2, 2});
    w.window->timeSignatureCommand();
    EXPECT_EQ(w.window->session.score()->tracks[0].bars[0].length, 491520);
    EXPECT_EQ(w.song()["measureHeaders"][1]["start"], 960 + 491520);
}

TEST(BarInsertionDeathTest, ACrashWhileUpdatingNotationNamesBothOperations)
{
    // Forked, so that the child writes into this process's crash folder.
    const std::string style = GTEST_FLAG_GET(death_test_style);
    // Set for this test alone; the previous style is put back after the child has ended.
    GTEST_FLAG_SET(death_test_style, "fast");
    BarWindow w;
    w.open(referencedBars());
    const QString reason = tavlo::crash::crashFolder() + QStringLiteral("/crash-reason.txt");
    // Removes the report of an earlier run, so that the file read below can come just from this
    // crash.
    QFile::remove(reason);
    // The statement runs in the child process, so the parent's window keeps its three bars. The
    // child must still die of SIGSEGV: a handler that wrote the report and exited normally would
    // fail the test.
    EXPECT_EXIT(
        {
            tavlo::crash::installHandlers();
            tavlo::crash::stageObserver = [](std::uint32_t, std::uint32_t, std::uint32_t stage) {
                // Raises the signal in the middle of the insertion, when both the command and its
                // nested redo are active.
                if (stage == std::uint32_t(tavlo::crash::Stage::UpdatingNotation))
                    std::raise(SIGSEGV);
            };
            w.window->barCommand(QStringLiteral("Bar_Insert"));
        },
        ::testing::KilledBySignal(SIGSEGV), "");
    GTEST_FLAG_SET(death_test_style, style);
    QFile file(reason);
    // The child wrote this file, and it is the one trace of the crash that the parent can read.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << reason.toStdString();
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("Active operation: Insert bar"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Nested operation: Redo insert bar"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Last stage: Updating notation"))) << text.toStdString();
}

// Edit > Undo and Redo in the real menu name the step: "Undo Insert Bar".
TEST(BarInsertion, UndoAndRedoMenuTextsNameTheInsertion)
{
    BarWindow w;
    w.open(referencedBars());
    QAction* undo = w.window->actionRegistry.action(QStringLiteral("Edit_Undo"));
    QAction* redo = w.window->actionRegistry.action(QStringLiteral("Edit_Redo"));
    ASSERT_TRUE(undo && redo);
    EXPECT_EQ(undo->text(), QStringLiteral("&Undo"));
    w.cursorBar(0);
    QAction* insert = w.window->actionRegistry.action(QStringLiteral("Bar_Insert"));
    ASSERT_NE(insert, nullptr);
    // Triggers the menu action rather than calling barCommand, so the route from the menu to the
    // command is tested too.
    insert->trigger();
    ASSERT_EQ(w.window->session.score()->barCount, 4);
    // The label is the plain word followed by the text of the next step to undo; with nothing to
    // redo, the other action keeps its plain word.
    EXPECT_EQ(undo->text(), QStringLiteral("&Undo Insert Bar"));
    EXPECT_EQ(redo->text(), QStringLiteral("&Redo"));
    undo->trigger();
    ASSERT_EQ(w.window->session.score()->barCount, 3);
    // The one step has moved to the redo side, so the step's name moves from Undo to Redo.
    EXPECT_EQ(undo->text(), QStringLiteral("&Undo"));
    EXPECT_EQ(redo->text(), QStringLiteral("&Redo Insert Bar"));
    redo->trigger();
    EXPECT_EQ(undo->text(), QStringLiteral("&Undo Insert Bar"));
}

// An opened score has room for inserted bars: the first Insert Bar, and a
// run of them, leave every track's bars where they are instead of moving
// them all, even when the read left no room; undo keeps them in place too.
TEST(BarStructure, InsertedBarsFindRoomInTheOpenedScore)
{
    BarWindow w;
    auto score = std::make_shared<tavlo::Score>(tavlo::Reader::fromDocument(documentWith(300, 3)));
    // Gives up the spare capacity of the typed bars and of the document's measures, so that any
    // room found later was made when the score was installed.
    for (tavlo::Track& track : score->tracks)
        track.bars.shrink_to_fit();
    for (Json& track : score->document["song"]["tracks"])
        track["measures"].get_ref<Json::array_t&>().shrink_to_fit();
    w.window->installScore(score, true, 0);

    // The address of each track's first bar; it changes when the vector has to move to a larger
    // block.
    std::vector<const tavlo::Bar*> storage;
    for (const tavlo::Track& track : w.window->session.score()->tracks)
        storage.push_back(track.bars.data());
    // Inserting at the front shifts the existing bars inside their block, which needs spare
    // capacity but no new block.
    for (int step = 0; step < 5; ++step)
        w.window->commitInsertBar(QStringLiteral("Insert a Bar"), 0, 0, {0, 0, 0, 0, 1}, std::nullopt);
    w.window->session.undoStack().undo();
    // 300 bars, five inserted and one taken back: 304.
    ASSERT_EQ(w.window->session.score()->barCount, 304);
    for (std::size_t t = 0; t < storage.size(); ++t)
        EXPECT_EQ(w.window->session.score()->tracks[t].bars.data(), storage[t]) << "track " << t;
}
