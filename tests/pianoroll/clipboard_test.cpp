// The piano roll's "piano" clipboard: what a copy writes and what a paste
// emits, including payloads another program may have put there.

#include "rollfixture.h"

#include "edit/clipboard.h"
#include "pianoroll/pianorollcanvas.h"

#include <gtest/gtest.h>

using tavlo::Json;
using namespace tavlo::test;

namespace {

// Bar 1 (from 4800): a quarter at 4800 and a two-note quarter at 5760.
struct ClipRoll : Roll {
    // Two bars, with the notes in the second. The callback captures this object, so a ClipRoll
    // must stay where it was built. Each request is kept as a list of its own, which lets a test
    // count requests as well as edits.
    ClipRoll() : Roll(2)
    {
        beats(1) = Json::array({beat(duration(4), 1, {note(1, 0)}), beat(duration(4), 1, {note(1, 2), note(2, 3)}),
                                beat(duration(2), 2)});
        build();
        canvas.editsRequested = [this](const QList<PianoRollEdit>& list) { emitted.push_back(list); };
    }
    QList<QList<PianoRollEdit>> emitted;
};

// The fields are taken as Json and not as numbers, so a test can pass a fraction or a text where a
// tick or pitch belongs. A null record leaves the "note" key out altogether.
Json entry(Json delta, Json pitch, Json length, Json record = nullptr)
{
    Json e = Json::object();
    e["deltaTick"] = std::move(delta);
    e["pitch"] = std::move(pitch);
    e["length"] = std::move(length);
    if (!record.is_null())
        e["note"] = std::move(record);
    return e;
}

}  // namespace

TEST(PianoClipboard, CopiesTheSelectionRelativeToItsFirstNote)
{
    ClipRoll r;
    // The clipboard is shared by the tests of this process, so it is emptied before the copy. What
    // is read below can then come only from this copy.
    tavlo::setClipboardContent({});
    int copied = 0;
    r.canvas.notesCopied = [&] { ++copied; };
    r.canvas.selectAll();
    ASSERT_EQ(r.canvas.selection.size(), 3);
    ASSERT_TRUE(r.canvas.copySelection());
    EXPECT_EQ(copied, 1);
    const tavlo::ClipboardContent& content = tavlo::clipboardContent();
    ASSERT_EQ(content.kind, "piano");
    ASSERT_EQ(content.payload.size(), 3u);
    std::vector<int> deltas;
    for (const Json& e : content.payload)
        deltas.push_back(e["deltaTick"].get<int>());
    // Ticks count from the earliest selected note: 4800 gives 0, and both notes at 5760 give 960.
    EXPECT_EQ(deltas, (std::vector<int>{0, 960, 960}));
    EXPECT_EQ(content.payload[0]["pitch"], 64);
    EXPECT_EQ(content.payload[0]["note"]["value"], 0);
    // The keys have to appear in alphabetical order in the written text, which a comparison of
    // parsed values would not notice.
    const std::string text = content.payload[0].dump();
    EXPECT_LT(text.find("\"deltaTick\""), text.find("\"length\""));
    EXPECT_LT(text.find("\"length\""), text.find("\"note\""));
    EXPECT_LT(text.find("\"note\""), text.find("\"pitch\""));
}

TEST(PianoClipboard, WithoutASelectionCopiesTheNotesUnderTheCursor)
{
    ClipRoll r;
    // Content of another kind makes a refused copy visible: it must still be there afterwards,
    // neither replaced nor emptied.
    tavlo::setClipboardContent({QStringLiteral("notes"), Json::object({{"kept", true}})});
    r.canvas.selection.clear();
    r.canvas.cursorBar = 1;
    // Tick 6240 is halfway through the quarter that runs from 5760 to 6720. The copy finds nothing
    // there although the note still sounds, and succeeds once the cursor is on the note's start.
    r.canvas.cursorTick = 5760 + 480;
    r.canvas.cursorPitch = 66;
    EXPECT_FALSE(r.canvas.copySelection());
    EXPECT_EQ(tavlo::clipboardContent().kind, "notes") << "left alone";
    r.canvas.cursorTick = 5760;
    r.canvas.cursorPitch = 66;  // string 1 fret 2
    ASSERT_TRUE(r.canvas.copySelection());
    // Two notes start at this tick, and the cursor's pitch picks one of them.
    ASSERT_EQ(tavlo::clipboardContent().payload.size(), 1u);
    EXPECT_EQ(tavlo::clipboardContent().payload[0]["deltaTick"], 0);
    tavlo::setClipboardContent({});
}

TEST(PianoClipboard, PasteEmitsAddsAtTheCursor)
{
    ClipRoll r;
    // The record carries one ordinary key and one with a leading underscore. The paste has to hand
    // on the first and drop the second.
    Json record = note(2, 7);
    record["velocity"] = 101;
    record["_private"] = 1;
    tavlo::setClipboardContent(
        {QStringLiteral("piano"), Json::array({entry(0, 62, 480, record), entry(960, 64, 240)})});
    // The first bar starts at 960, so the deltas 0 and 960 land on 960 and 1920, both before that
    // bar ends at 4800.
    r.canvas.cursorTick = 960;
    r.canvas.pasteNotes();
    ASSERT_EQ(r.emitted.size(), 1);
    const QList<PianoRollEdit>& list = r.emitted[0];
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].tick, 960);
    EXPECT_EQ(list[1].tick, 1920);
    EXPECT_EQ(list[1].targetBar, 0);
    for (const PianoRollEdit& e : list) {
        EXPECT_EQ(e.kind, 0);
        // An add names no existing note, hence -1 for both beat and note index.
        EXPECT_EQ(e.beat, -1);
        EXPECT_EQ(e.note, -1);
        EXPECT_EQ(e.targetTick, e.tick);
    }
    EXPECT_EQ(list[0].noteRecord["velocity"], 101);
    EXPECT_FALSE(list[0].noteRecord.contains("_private"));
    EXPECT_TRUE(list[1].noteRecord.is_null());
    EXPECT_EQ(list[0].length, 480);
    tavlo::setClipboardContent({});
}

TEST(PianoClipboard, MalformedPayloadsPasteNothing)
{
    Json badString = note(17, 0);
    // In order: zero length, a number beside a good entry, a negative delta, pitch 128 where 127
    // is the highest, a fractional delta, a pitch given as text, an array as the record, string
    // 17, an empty list and an object in place of the list. The second case shows that one bad
    // entry refuses the whole paste.
    const Json payloads[] = {
        Json::array({entry(0, 60, 0)}),
        Json::array({entry(0, 60, 240), 5}),
        Json::array({entry(-1, 60, 240)}),
        Json::array({entry(0, 128, 240)}),
        Json::array({entry(0.5, 60, 240)}),
        Json::array({entry(0, "60", 240)}),
        Json::array({entry(0, 60, 240, Json::array({1}))}),
        Json::array({entry(0, 60, 240, badString)}),
        Json::array(),
        Json::object(),
    };
    for (const Json& payload : payloads) {
        // A new roll for each payload keeps the emissions of one case out of the next.
        ClipRoll r;
        tavlo::setClipboardContent({QStringLiteral("piano"), payload});
        r.canvas.cursorTick = 960;
        r.canvas.pasteNotes();
        EXPECT_TRUE(r.emitted.isEmpty()) << payload.dump();
    }
    tavlo::setClipboardContent({});
}
