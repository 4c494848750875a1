#pragma once

// Helpers of the notation command tests: a main window with a score built
// from the new-score template, the cursor and the range selection set by
// hand, and the undo checks every command shares.

#include "call_log.h"
#include "windowtest.h"

#include "edit/template.h"
#include "edit_documents.h"
#include "shell/calllog.h"
#include "mainwindow/mainwindow.h"
#include "model/reader.h"
#include "view/scorepage.h"
#include "model/access.h"

#include <QAction>

#include <memory>
#include <string>

namespace tavlo::test {

struct NotationWindow {
    explicit NotationWindow(const QByteArray& ini = QByteArray())
        : settings("ReopenLastFile=false\n[MIDIInput]\nEnabled=false\n" + ini)
    {
        application();
        window = std::make_unique<MainWindow>(settings.path);
    }

    void open(Json document)
    {
        editing::rebuildTimeline(document);
        window->installScore(std::make_shared<Score>(Reader::fromDocument(std::move(document))), true, 0);
        tavlo::test::recordCalls();
    }

    Json& doc() { return window->session.score()->document; }
    Json& measure(int bar, int track = 0) { return tavlo::measureRecord(doc(), track, bar); }
    Json& beat(int bar, int index, int voice = 0, int track = 0)
    {
        return measure(bar, track)["voices"][size_t(voice)]["beats"][size_t(index)];
    }
    Json& noteAt(int bar, int index, int n = 0, int voice = 0, int track = 0)
    {
        return beat(bar, index, voice, track)["notes"][size_t(n)];
    }

    void cursor(int bar, int beatIndex, int string, int voice = 0, int track = 0)
    {
        ScorePage& page = *window->scorePage;
        { tavlo::Cursor moved = page.editCursor(); moved.track = track; moved.bar = bar; moved.voice = voice; moved.beat = beatIndex; moved.string = string; page.setCursor(moved); }
        page.testProbes().cachedCursorTick() = -1;
        page.setSelectionActive(false);
        { ScorePage::Selection range = page.selection(); range.wholeBars = false; page.setSelection(range); }
    }

    // A range selection from (bar, tick) to (bar, tick), optionally of whole bars.
    void select(int firstBar, long firstTick, int lastBar, long lastTick, bool wholeBars = false)
    {
        ScorePage& page = *window->scorePage;
        { ScorePage::Selection range = page.selection(); range.anchorBar = firstBar; range.anchorTick = firstTick; range.endBar = lastBar; range.endTick = lastTick; page.setSelection(range); }
        page.setSelectionActive(true);
        { ScorePage::Selection range = page.selection(); range.wholeBars = wholeBars; page.setSelection(range); }
    }

    void selectBars(int firstBar, int lastBar)
    {
        const Score& s = *window->session.score();
        const Bar& last = s.tracks[size_t(window->scorePage->editCursor().track)].bars[size_t(lastBar)];
        select(firstBar, s.tracks[0].bars[size_t(firstBar)].start, lastBar, last.start + last.length - 1, true);
    }

    int steps() const { return window->session.undoStack().index(); }
    QString lastText() const { return window->session.undoStack().command(window->session.undoStack().count() - 1)->text(); }

    // Undo gives `before` back byte for byte, redo the edited document.
    void expectUndoRedo(const std::string& before, const char* what)
    {
        const std::string edited = doc().dump();
        window->session.undoStack().undo();
        EXPECT_EQ(doc().dump(), before) << what << ": undo";
        window->session.undoStack().redo();
        EXPECT_EQ(doc().dump(), edited) << what << ": redo";
    }

    SettingsFixture settings;
    std::unique_ptr<MainWindow> window;
};

// A beat of `value` (8: eighth) with the notes given as (string, fret) pairs.
inline Json chord(int value, std::initializer_list<std::pair<int, int>> notes, int enters = 1, int times = 1)
{
    Json b = beat(duration(value, false, enters, times), 1);
    for (const auto& [string, fret] : notes)
        b["notes"].push_back(note(string, fret));
    return b;
}

inline Json rest(int value)
{
    return beat(duration(value), 2);
}

}  // namespace tavlo::test
