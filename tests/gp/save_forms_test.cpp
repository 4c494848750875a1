/*
 * Checks how a song record is brought into its GP5 forms, as a whole and through the separate
 * track and bar calls, and whether the two predicates foresee that work. The table test edits one
 * fresh document into the editor's form and a second one into the expected form, converts a copy
 * of the first and compares the complete songs. The small accessors return references into the
 * document, so a case edits by assigning through them, and they point at different beats so that
 * notes, mix changes and chords stay apart. The later tests compare the partial calls with the
 * whole-song call and feed in records of the wrong shape.
 */
#include "gp/gp5forms.h"

#include "save_fixtures.h"
#include "model/access.h"
#include "document_paths.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using tavlo::Json;
using namespace tavlo::test;

namespace {

// Relies on gp5Document() having put a note (string 3, fret 2) in this beat, since document()
// alone leaves the beat's note list empty. The reference points into doc and lasts only as long as
// that list is not rebuilt.
Json& firstNote(Json& doc)
{
    return beatAt(doc, 0, 0, 0, 0)["notes"][0];
}

// The second beat of the same bar. Assigning through the reference replaces the complete record,
// so cases first assign a default object and then set single fields.
Json& mixChange(Json& doc)
{
    return beatAt(doc, 0, 0, 0, 1)["effect"]["mixTableChange"];
}

Json& chord(Json& doc)
{
    return beatAt(doc, 0, 0, 0, 2)["effect"]["chord"];
}

// The tests pass -2 for the slots that the conversion is expected to pad.
Json fingering(int v)
{
    return Json{{"$enum", "Fingering"}, {"value", v}};
}

// A chord of the old layout as a GP5 file stores it, read back.
Json newLayoutChord(const char* name, int firstFret, std::vector<int> frets)
{
    const Json pitchC = {{"$type", "PitchClass"}, {"just", 0}, {"accidental", 0}, {"value", 0}, {"intonation", "sharp"}};
    const Json natural = {{"$enum", "ChordAlteration"}, {"value", 0}};
    Json c = tavlo::gp::defaultObject("Chord");
    c["newFormat"] = true;
    c["sharp"] = true;
    c["root"] = pitchC;
    c["bass"] = pitchC;
    c["type"] = {{"$enum", "ChordType"}, {"value", 0}};
    c["extension"] = {{"$enum", "ChordExtension"}, {"value", 0}};
    // The assignment runs from right to left, and the four keys end up with separate copies of the
    // same record.
    c["tonality"] = c["fifth"] = c["ninth"] = c["eleventh"] = natural;
    c["add"] = false;
    c["name"] = name;
    c["firstFret"] = firstFret;
    // The vector becomes a JSON array of the same length: the callers pass six frets, while
    // omissions and fingerings hold seven entries.
    c["strings"] = frets;
    c["omissions"] = Json::array({true, true, true, true, true, true, true});
    c["fingerings"] = Json::array();
    for (int i = 0; i < 7; ++i)
        c["fingerings"].push_back(fingering(-2));
    c["show"] = false;
    return c;
}

// A document whose values are all in their GP5 forms already.
Json gp5Document()
{
    // The second track's lowest string is 28, which gives the clef rule a case that differs from
    // the first track, whose lowest string is 40.
    Json doc = document({track("Lead"), track("Bass", {43, 38, 33, 28})});
    // A plain number is the converted form here; a record with an enum tag and a value would count
    // as still needing conversion.
    doc["song"]["pageSetup"]["headerAndFooter"] = 511;
    for (auto& t : tavlo::test::songTracks(doc)) {
        // A null clef counts as needing conversion, so both clef fields get a number. The 0 also
        // stands on the bass track, because a clef that is already set is not recomputed.
        t["clefTranspose"] = 0;
        t["clefTransposeSecondary"] = 0;
    }
    // String 3 is tuned to 55, so this note sounds at 57 without a capo. The artificial harmonic
    // cases build on that pitch.
    beatAt(doc, 0, 0, 0, 0)["notes"].push_back(note(3, 2));
    return doc;
}

// One rule of the conversion. An empty after means that the value must come through unchanged and
// that songNeedsGp5Forms must answer false; a case that expects a change has to supply one.
struct FormCase {
    const char* name;
    std::function<void(Json&)> before; // the editor's value (GP3/GP4 form)
    std::function<void(Json&)> after;  // the same value in its GP5 form (nothing: unchanged)
    bool written;                      // the writer cannot code the editor's value as it is
};

TEST(Gp5Forms, RulesTable)
{
    const std::vector<FormCase> cases = {
        {"bass clef for a lowest string of 28",
         [](Json& d) {
             // Both clef fields are cleared, and both must be filled from the lowest string: 28
             // gives 12, while the next case's 40 gives 0.
             tavlo::trackRecord(d, 1)["clefTranspose"] = nullptr;
             tavlo::trackRecord(d, 1)["clefTransposeSecondary"] = nullptr;
         },
         [](Json& d) {
             tavlo::trackRecord(d, 1)["clefTranspose"] = 12;
             tavlo::trackRecord(d, 1)["clefTransposeSecondary"] = 12;
         },
         false},
        {"treble clef for a lowest string of 40",
         [](Json& d) { tavlo::trackRecord(d, 0)["clefTranspose"] = nullptr; },
         [](Json& d) { tavlo::trackRecord(d, 0)["clefTranspose"] = 0; }, false},
        {"header and footer set as its number",
         [](Json& d) { d["song"]["pageSetup"]["headerAndFooter"] = {{"$enum", "HeaderFooterElements"}, {"value", 300}}; },
         [](Json& d) { d["song"]["pageSetup"]["headerAndFooter"] = 300; }, false},
        {"a set clef stays", [](Json& d) { tavlo::trackRecord(d, 1)["clefTranspose"] = 5; }, nullptr, false},
        {"null wah",
         [](Json& d) { mixChange(d) = tavlo::gp::defaultObject("MixTableChange"); },
         [](Json& d) {
             mixChange(d) = tavlo::gp::defaultObject("MixTableChange");
             mixChange(d)["wah"] = {{"$type", "WahEffect"}, {"value", -1}, {"display", false}};
         },
         false},
        {"zero offsets are dropped",
         [](Json& d) {
             mixChange(d) = tavlo::gp::defaultObject("MixTableChange");
             mixChange(d)["wah"] = tavlo::gp::defaultObject("WahEffect");
             // The wah is already set, so the offset alone makes this record need conversion. Even
             // 0.4 has to go, not just an exact 0.
             mixChange(d)["_gpifOffset"] = 0.4;
             // This stores a copy, so the next line changes the offset on the second track and
             // leaves 0.4 on the first.
             beatAt(d, 1, 0, 0, 3)["effect"]["mixTableChange"] = mixChange(d);
             beatAt(d, 1, 0, 0, 3)["effect"]["mixTableChange"]["_gpifOffset"] = 0;
         },
         [](Json& d) {
             mixChange(d) = tavlo::gp::defaultObject("MixTableChange");
             mixChange(d)["wah"] = tavlo::gp::defaultObject("WahEffect");
             beatAt(d, 1, 0, 0, 3)["effect"]["mixTableChange"] = mixChange(d);
         },
         false},
        {"offsets inside the beat are dropped: the change is written on its beat",
         [](Json& d) {
             mixChange(d) = tavlo::gp::defaultObject("MixTableChange");
             mixChange(d)["wah"] = tavlo::gp::defaultObject("WahEffect");
             // A quarter beat lasts 960 ticks, so 528 falls within it. The copy on the other track
             // gets -2, which must be dropped as well.
             mixChange(d)["_gpifOffset"] = 528;
             beatAt(d, 1, 0, 0, 3)["effect"]["mixTableChange"] = mixChange(d);
             beatAt(d, 1, 0, 0, 3)["effect"]["mixTableChange"]["_gpifOffset"] = -2;
         },
         [](Json& d) {
             mixChange(d) = tavlo::gp::defaultObject("MixTableChange");
             mixChange(d)["wah"] = tavlo::gp::defaultObject("WahEffect");
             beatAt(d, 1, 0, 0, 3)["effect"]["mixTableChange"] = mixChange(d);
         },
         false},
        {"a malformed offset stays for the checks to report",
         [](Json& d) {
             mixChange(d) = tavlo::gp::defaultObject("MixTableChange");
             mixChange(d)["wah"] = tavlo::gp::defaultObject("WahEffect");
             // Text in place of a number must neither trigger the conversion nor be removed by it.
             mixChange(d)["_gpifOffset"] = "528";
         },
         nullptr, false},
        {"new-layout chord without fingerings",
         [](Json& d) {
             chord(d) = tavlo::gp::defaultObject("Chord");
             chord(d)["newFormat"] = true;
         },
         [](Json& d) {
             chord(d) = tavlo::gp::defaultObject("Chord");
             chord(d)["newFormat"] = true;
             chord(d)["fingerings"] = Json::array();
             for (int i = 0; i < 7; ++i)
                 chord(d)["fingerings"].push_back(fingering(-2));
             chord(d)["show"] = false;
         },
         false},
        {"new-layout chord with some fingerings",
         [](Json& d) {
             chord(d) = tavlo::gp::defaultObject("Chord");
             chord(d)["newFormat"] = true;
             chord(d)["show"] = true;
             // Three entries are given and seven expected: the first three keep their order and
             // four of -2 follow. The show flag stays true here, whereas the case without
             // fingerings expects false.
             chord(d)["fingerings"] = {fingering(1), fingering(0), fingering(3)};
         },
         [](Json& d) {
             chord(d) = tavlo::gp::defaultObject("Chord");
             chord(d)["newFormat"] = true;
             chord(d)["show"] = true;
             chord(d)["fingerings"] = {fingering(1), fingering(0), fingering(3), fingering(-2),
                                       fingering(-2), fingering(-2), fingering(-2)};
         },
         false},
        // GP5 files hold no old-layout chord: it is written, and read back, as
        // the new-layout record that the format's own editor stores for it.
        {"old-layout chord with a name only",
         [](Json& d) {
             chord(d) = tavlo::gp::defaultObject("Chord");
             chord(d)["newFormat"] = false;
             chord(d)["name"] = "C";
             // A first fret of 0 is expected back as 1, and the frets as six entries of -1.
             chord(d)["firstFret"] = 0;
         },
         [](Json& d) { chord(d) = newLayoutChord("C", 1, {-1, -1, -1, -1, -1, -1}); }, false},
        {"old-layout chord with frets and no format byte",
         [](Json& d) {
             // newFormat keeps its default here, and the chord must still be handled as old
             // layout: its frets survive and its name comes out as an empty string.
             chord(d) = tavlo::gp::defaultObject("Chord");
             chord(d)["firstFret"] = 1;
             chord(d)["strings"] = {0, 0, 1, 1, 2, 0};
         },
         [](Json& d) { chord(d) = newLayoutChord("", 1, {0, 0, 1, 1, 2, 0}); }, false},
        {"dead grace note with fret -1",
         [](Json& d) {
             Json grace = tavlo::gp::defaultObject("GraceEffect");
             // The dead flag decides the outcome: with it, fret -1 becomes 0 and the written-forms
             // predicate is true; the live grace note in the next case keeps -1.
             grace["isDead"] = true;
             grace["fret"] = -1;
             firstNote(d)["effect"]["grace"] = grace;
         },
         [](Json& d) {
             Json grace = tavlo::gp::defaultObject("GraceEffect");
             grace["isDead"] = true;
             grace["fret"] = 0;
             firstNote(d)["effect"]["grace"] = grace;
         },
         true},
        {"live grace note with fret -1 stays (the writer refuses it)",
         [](Json& d) {
             firstNote(d)["effect"]["grace"] = tavlo::gp::defaultObject("GraceEffect");
             firstNote(d)["effect"]["grace"]["fret"] = -1;
         },
         nullptr, false},
        {"artificial harmonic without pitch and octave",
         [](Json& d) {
             tavlo::trackRecord(d, 0)["offset"] = 1;
             firstNote(d)["effect"]["harmonic"] = tavlo::gp::defaultObject("ArtificialHarmonic");
         },
         [](Json& d) {
             // string 3 (55) + fret 2 + capo 1 = 58, A sharp
             tavlo::trackRecord(d, 0)["offset"] = 1;
             Json h = tavlo::gp::defaultObject("ArtificialHarmonic");
             // 58 % 12 = 10, expressed as the natural 9 raised by an accidental of 1. Without the
             // track offset of 1 the value would be 9, so the case also proves that the capo is
             // counted.
             h["pitch"] = {{"$type", "PitchClass"}, {"just", 9}, {"accidental", 1}, {"value", 10},
                           {"intonation", "sharp"}};
             h["octave"] = {{"$enum", "Octave"}, {"value", 1}};
             firstNote(d)["effect"]["harmonic"] = h;
         },
         true},
        {"artificial harmonic with a pitch keeps it",
         [](Json& d) {
             Json h = tavlo::gp::defaultObject("ArtificialHarmonic");
             // The pitch is already a record, so only the octave is filled in, yet the
             // written-forms predicate must still be true.
             h["pitch"] = tavlo::gp::defaultObject("PitchClass");
             firstNote(d)["effect"]["harmonic"] = h;
         },
         [](Json& d) {
             Json h = tavlo::gp::defaultObject("ArtificialHarmonic");
             h["pitch"] = tavlo::gp::defaultObject("PitchClass");
             h["octave"] = {{"$enum", "Octave"}, {"value", 1}};
             firstNote(d)["effect"]["harmonic"] = h;
         },
         true},
        {"natural harmonic stays",
         [](Json& d) { firstNote(d)["effect"]["harmonic"] = tavlo::gp::defaultObject("NaturalHarmonic"); },
         nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Json editor = gp5Document();
        c.before(editor);
        // Built from a new document rather than from the edited one, so nothing but the case's own
        // edit can separate the two songs.
        Json expected = gp5Document();
        (c.after ? c.after : c.before)(expected);

        // Ties the predicate to the table: it has to be true exactly for the cases that list a
        // changed form.
        EXPECT_EQ(tavlo::gp::songNeedsGp5Forms(editor["song"]), c.after != nullptr);
        EXPECT_EQ(tavlo::gp::songNeedsWrittenForms(editor["song"]), c.written);
        Json song = editor["song"];
        tavlo::gp::gp5FormSong(song);
        // Comparing whole songs also catches a change made outside the field under test.
        EXPECT_EQ(song, expected["song"]);
        // The GP5 form is a fixpoint.
        EXPECT_FALSE(tavlo::gp::songNeedsGp5Forms(song));
        Json again = song;
        tavlo::gp::gp5FormSong(again);
        EXPECT_EQ(again, song);
    }
}

TEST(Gp5Forms, BarAndTrackFormsMatchTheSongForm)
{
    Json doc = gp5Document();
    Json& t = tavlo::trackRecord(doc, 1);
    t["clefTranspose"] = nullptr;
    // String 4 exists on the four-string bass and is its lowest, tuned to 28.
    beatAt(doc, 1, 0, 0, 0)["notes"] = Json::array({note(4, 3)});
    beatAt(doc, 1, 0, 0, 0)["notes"][0]["effect"]["harmonic"] = tavlo::gp::defaultObject("ArtificialHarmonic");
    beatAt(doc, 1, 0, 0, 1)["effect"]["mixTableChange"] = tavlo::gp::defaultObject("MixTableChange");

    // The conversions work on copies, so the track and bar taken from doc below still hold the
    // editor's values.
    Json whole = doc["song"];
    tavlo::gp::gp5FormSong(whole);
    Json track = tavlo::trackRecord(doc, 1);
    tavlo::gp::gp5FormTrack(track);
    Json bar = tavlo::measureRecord(doc, 1, 0);
    // The bar comes from doc, not from the converted track, so this call has to do the work
    // itself. It is given the track because a harmonic's pitch depends on the string tuning.
    tavlo::gp::gp5FormBar(bar, track);
    // Putting the separately converted bar into the track makes one comparison cover both calls:
    // the clef from the track call and the bar's contents from the bar call.
    track["measures"][0] = bar;
    EXPECT_EQ(track, whole["tracks"][1]);
    // E1 (28) + 3 = G (31), octave 1
    EXPECT_EQ(bar["voices"][0]["beats"][0]["notes"][0]["effect"]["harmonic"]["pitch"]["value"], 7);
}

TEST(Gp5Forms, MalformedRecordsAreLeftAlone)
{
    // Wrong shapes at successive depths: no object at all, tracks that is a number, a track that
    // is a number, measures that is text, and a null clef with no strings to derive it from. The
    // loop variable is a copy because the conversion takes a song it may modify.
    for (Json song : {Json(nullptr), Json::array(), Json{{"tracks", 3}},
                      Json{{"tracks", {1, {{"measures", "x"}}, {{"strings", nullptr}, {"clefTranspose", nullptr}}}}}}) {
        const Json before = song;
        EXPECT_FALSE(tavlo::gp::songNeedsGp5Forms(song));
        tavlo::gp::gp5FormSong(song);
        EXPECT_EQ(song, before);
    }
    // A harmonic whose note lies on no string of the track keeps a null pitch.
    Json doc = gp5Document();
    // The first track has six strings, so 9 gives no pitch to work from. The octave does not
    // depend on the string and is still filled with 1.
    firstNote(doc)["string"] = 9;
    firstNote(doc)["effect"]["harmonic"] = tavlo::gp::defaultObject("ArtificialHarmonic");
    tavlo::gp::gp5FormSong(doc["song"]);
    EXPECT_TRUE(firstNote(doc)["effect"]["harmonic"]["pitch"].is_null());
    EXPECT_EQ(firstNote(doc)["effect"]["harmonic"]["octave"]["value"], 1);
}

} // namespace
