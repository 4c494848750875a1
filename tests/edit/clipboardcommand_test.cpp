// The edits of the score view's clipboard and bar commands, built from the
// score as it is: cutting notes out of a bar, pasting notes at the cursor or
// over a selection, the bars payload and where a bars paste lands, and the
// time signature over a dialog's scope.

#include "edit/barcommands.h"
#include "model/access.h"
#include "edit/clipboardedit.h"

#include "edit_documents.h"
#include "model/reader.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

using tavlo::Json;
using namespace tavlo::test;
namespace editing = tavlo::editing;

namespace {

// `bars` bars of `tracks` tracks; bar b of track t holds the quarters
// 10t + b, +1, +2, +3.
tavlo::Score scoreWith(int bars, int tracks = 1)
{
    Json document = documentWith(bars, tracks);
    for (int t = 0; t < tracks; ++t)
        for (int b = 0; b < bars; ++b) {
            const int f = 10 * t + b;
            beatsOf(document, t, b) = quarters({f, f + 1, f + 2, f + 3});
        }
    editing::rebuildTimeline(document);
    return tavlo::Reader::fromDocument(std::move(document));
}

std::vector<int> frets(const Json& measure)
{
    std::vector<int> list;
    for (const Json& beat : measure.at("voices").at(0).at("beats"))
        list.push_back(beat.at("notes").empty() ? -1 : beat.at("notes").at(0).at("value").get<int>());
    return list;
}

std::vector<long> starts(const Json& measure)
{
    std::vector<long> list;
    for (const Json& beat : measure.at("voices").at(0).at("beats"))
        list.push_back(beat.at("start").get<long>());
    return list;
}

long beatStart(const tavlo::Score& score, int track, int bar, int beat)
{
    return score.document.at("song").at("tracks").at(std::size_t(track)).at("measures").at(std::size_t(bar))
        .at("voices").at(0).at("beats").at(std::size_t(beat)).at("start").get<long>();
}

}  // namespace

TEST(ClipboardCommands, CutNotesKeepsTheBeatsOutsideTheRangeAndRestartsThem)
{
    const tavlo::Score score = scoreWith(3);
    const long barStart = score.tracks[0].bars[1].start;
    const long quarter = beatStart(score, 0, 1, 1) - barStart;
    ASSERT_GT(quarter, 0);
    // Both ends count: the second and third beat go.
    const Json cut = editing::cutNotesMeasure(score, 0, 1, barStart + quarter, barStart + 2 * quarter);
    EXPECT_EQ(frets(cut), (std::vector<int>{1, 4}));
    EXPECT_EQ(starts(cut), (std::vector<long>{barStart, barStart + quarter}));
    // A range between beat starts takes nothing.
    EXPECT_EQ(frets(editing::cutNotesMeasure(score, 0, 1, barStart + 1, barStart + quarter - 1)),
              (std::vector<int>{1, 2, 3, 4}));
}

TEST(ClipboardCommands, PastedNotesLandAtTheCursorOrReplaceTheSelection)
{
    const tavlo::Score score = scoreWith(3);
    const long bar0 = score.tracks[0].bars[0].start;
    const long quarter = beatStart(score, 0, 0, 1) - bar0;
    const Json payload = editing::copyNotes(score.document, 0, 0, 0, bar0, bar0 + quarter);  // frets 0, 1
    ASSERT_GT(payload.at("length").get<long>(), 0);

    struct Case {
        const char* name;
        editing::NotesSelection selection;
        tavlo::Cursor cursor;
        int cursorBeat;  // the cursor tick is this beat's start in the cursor bar
        int bar;
        std::vector<int> frets;
        int beat;
    };
    const long bar2 = score.tracks[0].bars[2].start;
    const Case cases[] = {
        // Pasted notes go in before the cursor beat; the beats after it move on.
        {"at the cursor beat", {}, {0, 1, 0, 2, 1}, 2, 1, {1, 2, 0, 1, 3, 4}, 2},
        {"over two selected notes", {true, false, 2, bar2 + quarter, bar2 + 2 * quarter}, {0, 1, 0, 0, 1}, 0, 2,
         {2, 0, 1, 5}, 1},
        {"over a whole selected bar", {true, true, 2, bar2, bar2}, {0, 0, 0, 3, 1}, 3, 2, {0, 1}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const long tick = beatStart(score, 0, c.cursor.bar, c.cursorBeat);
        const editing::NotesPasteEdit edit = editing::pasteNotesEdit(score, c.cursor, tick, c.selection, payload, false);
        EXPECT_EQ(edit.bar, c.bar);
        EXPECT_EQ(frets(edit.measure), c.frets);
        EXPECT_EQ(edit.beat, c.beat);
        EXPECT_EQ(edit.warnings.notPasted, 0);
    }
    EXPECT_TRUE(editing::sameClipboardTuning(payload, tavlo::trackRecord(score.document, 0)));
    Json bass = tavlo::trackRecord(score.document, 0);
    bass["strings"].erase(0);
    EXPECT_FALSE(editing::sameClipboardTuning(payload, bass));
}

TEST(ClipboardCommands, BarsPasteRewritesBarsInPlaceOrInsertsThem)
{
    const tavlo::Score score = scoreWith(4, 2);
    const Json& song = score.document.at("song");
    const Json one = editing::barsClipboardPayload(song, 1, 0, 1, false, false);
    ASSERT_EQ(one.at("measures").size(), 1u);
    ASSERT_EQ(one.at("headers").size(), 2u);
    const tavlo::Cursor cursor{1, 0, 0, 0, 1};

    // Over bars 2 and 3 of the cursor track: measures only, each with the
    // copied notes.
    editing::BarsPastePlace over;
    over.atSelection = true;
    over.firstBar = 2;
    editing::BarsPasteEdit edit = editing::pasteBarsEdit(score, cursor, one, over);
    EXPECT_FALSE(edit.document);
    ASSERT_EQ(edit.measures.size(), 2u);
    EXPECT_EQ(frets(edit.measures.at(2)), (std::vector<int>{10, 11, 12, 13}));
    EXPECT_EQ(frets(edit.measures.at(3)), (std::vector<int>{11, 12, 13, 14}));
    EXPECT_EQ(edit.after.bar, 2);
    EXPECT_EQ(edit.after.track, 1);
    // Over the very bars copied: nothing changes, no step.
    over.firstBar = 0;
    edit = editing::pasteBarsEdit(score, cursor, one, over);
    EXPECT_FALSE(edit.document);
    EXPECT_TRUE(edit.measures.empty());

    // Past the end, at the end and before a bar: a new document.
    struct Case {
        const char* name;
        editing::BarsPastePlace place;
        std::size_t bars;
        int editBar;
        int firstPasted;
    };
    const Case cases[] = {
        {"over the last bar and beyond", {false, false, true, 3, 1}, 5, 4, 3},
        {"at the end, twice", {true, false, false, 0, 2}, 8, 4, 4},
        {"before bar 2", {false, true, false, 1, 1}, 6, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        edit = editing::pasteBarsEdit(score, cursor, one, c.place);
        ASSERT_TRUE(edit.document);
        const Json& tracks = edit.document->at("song").at("tracks");
        EXPECT_EQ(edit.document->at("song").at("measureHeaders").size(), c.bars);
        EXPECT_EQ(edit.editBar, c.editBar);
        EXPECT_EQ(frets(tracks.at(1).at("measures").at(std::size_t(c.firstPasted))),
                  (std::vector<int>{10, 11, 12, 13}));
        EXPECT_EQ(tracks.at(0).at("measures").size(), c.bars) << "every track gets the new bars";
    }

    // Errors: nothing built.
    Json all = editing::barsClipboardPayload(song, 0, 0, 0, true, false);
    EXPECT_EQ(all.at("measures").size(), 2u);
    all["measures"].erase(1);
    EXPECT_THROW(editing::pasteBarsEdit(score, cursor, all, over), std::runtime_error);
    editing::BarsPastePlace huge;
    huge.atEnd = true;
    huge.count = 60000;
    EXPECT_THROW(editing::pasteBarsEdit(score, cursor, one, huge), std::runtime_error);
    Json empty = one;
    empty["headers"] = Json::array();
    edit = editing::pasteBarsEdit(score, cursor, empty, over);
    EXPECT_FALSE(edit.document);
    EXPECT_TRUE(edit.measures.empty());
}

TEST(BarCommands, TimeSignatureCoversTheScopeAndRefusesABadNumerator)
{
    const tavlo::Score score = scoreWith(4);
    const Json beams = Json::array({3, 3, 2, 0});
    // Scope 2: from the cursor bar to the end.
    const Json changed = editing::timeSignatureDocument(score.document, 1, 2, "7", 8, beams);
    const Json& headers = changed.at("song").at("measureHeaders");
    EXPECT_EQ(headers.at(0), score.document.at("song").at("measureHeaders").at(0));
    for (int bar = 1; bar < 4; ++bar) {
        SCOPED_TRACE(bar);
        const Json& signature = headers.at(std::size_t(bar)).at("timeSignature");
        EXPECT_EQ(signature.at("numerator"), 7);
        EXPECT_EQ(signature.at("beams"), beams);
    }
    // Scope 0: the one bar, the bars after it retimed.
    const Json single = editing::timeSignatureDocument(score.document, 1, 0, "3", 4, beams);
    const Json& original = score.document.at("song").at("measureHeaders");
    const Json& retimed = single.at("song").at("measureHeaders");
    EXPECT_EQ(retimed.at(1).at("timeSignature").at("numerator"), 3);
    EXPECT_EQ(retimed.at(2).at("timeSignature"), original.at(2).at("timeSignature"));
    const long fourFour = original.at(2).at("start").get<long>() - original.at(1).at("start").get<long>();
    EXPECT_EQ(retimed.at(2).at("start").get<long>() - retimed.at(1).at("start").get<long>(), fourFour * 3 / 4);
    EXPECT_THROW(editing::timeSignatureDocument(score.document, 1, 0, "0", 4, beams), std::exception);
    EXPECT_THROW(editing::timeSignatureDocument(score.document, 1, 0, "x", 4, beams), std::exception);
}
