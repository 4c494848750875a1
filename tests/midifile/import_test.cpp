// MIDI import: quantization to the grids, notated durations, and the score
// builder, down to a GP5 file that reads back with the same music.

#include "edit/template.h"
#include "gp/gp.h"
#include "gp/save.h"
#include "midifile/midiimport.h"
#include "model/reader.h"
#include "smfbuilder.h"

#include "corpus.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <string>
#include <vector>

using namespace tavlo::test;
using tavlo::Json;
using tavlo::midiImport::File;
using tavlo::midiImport::ImportRow;
using tavlo::midiImport::Note;
using tavlo::midiImport::SourceTrack;

namespace {

const std::vector<int> standardTuning = {64, 59, 55, 50, 45, 40};
const std::vector<int> bassTuning = {43, 38, 33, 28};
const char* const unsupported =
    "The selected quantization grids create unsupported durations. Use matching straight or triplet grids.";

// Returns the text of the exception that run throws, or "(no error)" when it returns, so one
// string comparison covers both outcomes. Something thrown that is not a std::exception passes
// through to the test runner.
std::string errorOf(const std::function<void()>& run)
{
    try {
        run();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "(no error)";
}

// A duration as "value", dotted flag and tuplet: "4", "2.", "16t".
std::string label(const Json& duration)
{
    std::string out = std::to_string(duration.at("value").get<int>());
    if (duration.at("isDotted").get<bool>())
        out += ".";
    if (duration.at("tuplet").at("enters").get<int>() == 3 && duration.at("tuplet").at("times").get<int>() == 2)
        out += "t";
    return out;
}

std::vector<std::string> labels(int ticks)
{
    std::vector<std::string> out;
    for (const Json& d : tavlo::midiImport::quantizeDurations(ticks))
        out.push_back(label(d));
    return out;
}

// Numbers the notes by position and gives them the track's channel, replacing the zeros that
// note() puts there. The vector is taken by value, so a caller's own list stays as it was.
SourceTrack sourceTrack(std::vector<Note> notes, int channel = 0, const char* name = "Lead")
{
    for (size_t i = 0; i < notes.size(); ++i) {
        notes[i].index = int(i);
        notes[i].channel = channel;
    }
    return SourceTrack{QString::fromUtf8(name), channel, 0, std::move(notes)};
}

Note note(int start, int end, int key, int velocity = 100)
{
    return Note{start, end, key, velocity, 0, 0};
}

ImportRow row(std::vector<int> tuning = standardTuning, int octave = 0)
{
    ImportRow r;
    r.selected = true;
    r.tuning = std::move(tuning);
    r.octave = octave;
    return r;
}

// One grid serves for both positions and lengths. The default of 240 ticks is a sixteenth, as a
// quarter is 960.
Json build(const File& file, const std::vector<ImportRow>& rows, int grid = 240)
{
    return tavlo::midiImport::buildScore(file, rows, grid, grid, tavlo::editing::newScoreDocument(), {});
}

// Looks at the first voice only. The result refers into the document, so a temporary document can
// be used only within the same expression, as in the velocity loop below.
const Json& beatsOf(const Json& document, size_t track, size_t bar)
{
    return document.at("song").at("tracks").at(track).at("measures").at(bar).at("voices").at(0).at("beats");
}

// Status 2 marks a rest and adds "r", so "2.r" is a dotted half rest.
std::vector<std::string> beatLabels(const Json& document, size_t track, size_t bar)
{
    std::vector<std::string> out;
    for (const Json& beat : beatsOf(document, track, bar))
        out.push_back(label(beat.at("duration")) + (beat.at("status").at("value") == 2 ? "r" : ""));
    return out;
}

}  // namespace

// Start and length are rounded separately. For 120 to 480 on the 240 grid the start goes to 240
// and the length of 360, one and a half steps, goes to 480, so the end is 720 and not 480. A
// length that would round to nothing becomes one step: 100 to 130 gives 0 to 240. An octave adds
// 12 to the key, and 5 - 12 = -7 is returned as it is.
TEST(MidiImportQuantize, NotesRoundToTheGrids)
{
    const struct {
        const char* what;
        Note in;
        int octave;
        int position;
        int length;
        int start, end, key;
    } cases[] = {
        {"short note on the 16th grid", note(100, 130, 60), 0, 240, 240, 0, 240, 60},
        {"half a grid goes up", note(120, 480, 60), 0, 240, 240, 240, 720, 60},
        {"octave down, not clamped", note(0, 960, 5), -1, 240, 240, 0, 960, -7},
        {"octave up twice", note(0, 960, 60), 2, 240, 240, 0, 960, 84},
        {"triplet grid halves truncate", note(79, 239, 60), 0, 160, 160, 0, 160, 60},
    };
    for (const auto& c : cases) {
        ImportRow r = row();
        r.octave = c.octave;
        const auto out = tavlo::midiImport::quantizeNotes(sourceTrack({c.in}), r, c.position, c.length);
        ASSERT_EQ(out.size(), 1u) << c.what;
        EXPECT_EQ(out[0].start, c.start) << c.what;
        EXPECT_EQ(out[0].end, c.end) << c.what;
        EXPECT_EQ(out[0].key, c.key) << c.what;
        EXPECT_EQ(out[0].index, 0) << c.what;
    }
    // Rounded ends past the 32-bit timeline are refused, not wrapped.
    EXPECT_EQ(errorOf([] {
                  (void)tavlo::midiImport::quantizeNotes(sourceTrack({note(2147483400, 2147483520, 60)}), row(), 960,
                                                         960);
              }),
              "Score timeline exceeds its supported length.");
}

// A quarter is 960 ticks, so 1200 is 960 + 240, 3600 is a dotted half of 2880 and a dotted eighth
// of 720, and 1000 needs a 64th triplet of 40 beside the quarter. In each two-part case the longer
// value comes first.
TEST(MidiImportQuantize, DurationsAreTheFewestNotatedValues)
{
    const struct {
        int ticks;
        std::vector<std::string> durations;
    } cases[] = {
        {1200, {"4", "16"}},  {4800, {"1", "4"}},    {7680, {"1.", "2"}},   {3600, {"2.", "8."}},
        {1000, {"4", "64t"}}, {200, {"16t", "64t"}}, {100, {"64", "64t"}},  {40, {"64t"}},
        {3840, {"1"}},        {5760, {"1."}},        {2560, {"1t"}},        {960, {"4"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(labels(c.ticks), c.durations) << c.ticks;
    // 20 and 30 lie below the shortest value, the 64th triplet of 40 ticks, and a length of zero
    // or less has no notation, so each is refused with the same text.
    for (int ticks : {0, 20, 30, -240})
        EXPECT_EQ(errorOf([ticks] { (void)tavlo::midiImport::quantizeDurations(ticks); }), unsupported) << ticks;
    EXPECT_EQ(tavlo::midiImport::durationTable().size(), 28u);
}

TEST(MidiImportBuild, BarsBeatsAndTies)
{
    File file;
    file.tracks.push_back(sourceTrack({note(0, 960, 64, 100)}));
    Json one = build(file, {row()});
    EXPECT_EQ(one.at("song").at("measureHeaders").size(), 1u);
    // With no time signature in the file the bars are 4/4, 3840 ticks each. The note fills 960 of
    // them and a rest of 2880, a dotted half, fills the remainder.
    EXPECT_EQ(beatLabels(one, 0, 0), (std::vector<std::string>{"4", "2.r"}));
    const Json& first = beatsOf(one, 0, 0).at(0).at("notes").at(0);
    EXPECT_EQ(first.at("string"), 1);
    EXPECT_EQ(first.at("value"), 0);
    EXPECT_EQ(first.at("velocity"), 95);
    // Type 1 starts a note; type 2, seen below, continues one through a tie.
    EXPECT_EQ(first.at("type").at("value"), 1);

    // Five quarters: a whole tied over the bar line to a quarter.
    file.tracks[0] = sourceTrack({note(0, 4800, 64)});
    Json tied = build(file, {row()});
    EXPECT_EQ(beatLabels(tied, 0, 0), (std::vector<std::string>{"1"}));
    EXPECT_EQ(beatLabels(tied, 0, 1), (std::vector<std::string>{"4", "2.r"}));
    EXPECT_EQ(beatsOf(tied, 0, 1).at(0).at("notes").at(0).at("type").at("value"), 2);

    // A chord: one beat, notes by string.
    file.tracks[0] = sourceTrack({note(0, 960, 40), note(0, 960, 64), note(0, 960, 52)});
    // The notes are given out of string order, with 40 first, so the result shows that the builder
    // sorts them. Key 40 can only be the open string 6.
    Json chord = build(file, {row()});
    std::vector<int> strings;
    for (const Json& n : beatsOf(chord, 0, 0).at(0).at("notes"))
        strings.push_back(n.at("string").get<int>());
    ASSERT_EQ(strings.size(), 3u);
    EXPECT_TRUE(std::is_sorted(strings.begin(), strings.end()));
    EXPECT_EQ(strings.front(), 1);
    EXPECT_EQ(strings.back(), 6);
    EXPECT_NO_THROW((void)tavlo::Reader::fromDocument(chord));
}

// A 3/4 bar is 3 * 960 = 2880 ticks and a 6/8 bar 6 * 480 = 2880, so the note of 5760 spans one of
// each, and the change at 2880 falls on a bar line. At 1920 it falls two quarters into the first
// bar and the import is refused.
TEST(MidiImportBuild, TimeSignaturesTemposAndVelocities)
{
    File file;
    file.tracks.push_back(sourceTrack({note(0, 5760, 64)}));
    file.timeSignatures = {{0, 3, 4}, {2880, 6, 8}};
    Json bars = build(file, {row()});
    const Json& headers = bars.at("song").at("measureHeaders");
    ASSERT_EQ(headers.size(), 2u);
    EXPECT_EQ(headers[0].at("timeSignature").at("numerator"), 3);
    EXPECT_EQ(headers[1].at("timeSignature").at("numerator"), 6);
    EXPECT_EQ(headers[1].at("timeSignature").at("denominator").at("value"), 8);
    file.timeSignatures = {{0, 3, 4}, {1920, 6, 8}};
    EXPECT_EQ(errorOf([&] { (void)build(file, {row()}); }),
              "A MIDI time-signature change occurs inside a bar. Adjust the MIDI time signatures to bar boundaries "
              "before importing.");
    // Without this the rejected change would remain in the file and the builds below would throw
    // too.
    file.timeSignatures.clear();

    // Tempo 90 at the start is the song's; one in bar 2 is a mix-table change
    // of the first track only, cutting its long note.
    file.tracks = {sourceTrack({note(0, 7680, 64)}), sourceTrack({note(0, 7680, 60)})};
    // Bar 2 runs from 3840 to 7680, so 5760 is its middle: the first track's whole note is split
    // into two tied halves, while the second track keeps one whole note.
    file.tempos = {{0, 90}, {5760, 140}};
    Json tempo = build(file, {row(), row()});
    EXPECT_EQ(tempo.at("song").at("tempo"), 90);
    EXPECT_EQ(beatLabels(tempo, 0, 1), (std::vector<std::string>{"2", "2"}));
    const Json& change = beatsOf(tempo, 0, 1).at(1).at("effect").at("mixTableChange");
    EXPECT_EQ(change.at("tempo").at("value"), 140);
    EXPECT_EQ(change.at("hideTempo"), false);
    EXPECT_EQ(beatsOf(tempo, 0, 1).at(1).at("notes").at(0).at("type").at("value"), 2);
    EXPECT_EQ(beatLabels(tempo, 1, 1), (std::vector<std::string>{"1"}));
    EXPECT_TRUE(beatsOf(tempo, 0, 0).at(0).at("effect").at("mixTableChange").is_null());

    // Velocities move to the nearest of a row of levels 16 apart, from 15 to 127, and a value
    // halfway goes up: 22 becomes 15, 23 becomes 31, and 119, midway between 111 and 127, becomes
    // 127. The lowest input, 1, is raised to 15.
    const int velocities[][2] = {{1, 15}, {22, 15}, {23, 31}, {100, 95}, {119, 127}, {127, 127}};
    for (const auto& v : velocities) {
        file.tempos.clear();
        file.tracks = {sourceTrack({note(0, 960, 64, v[0])})};
        EXPECT_EQ(beatsOf(build(file, {row()}), 0, 0).at(0).at("notes").at(0).at("velocity"), v[1]) << v[0];
    }
}

TEST(MidiImportBuild, TracksFromRows)
{
    File file;
    file.tracks = {sourceTrack({note(0, 960, 36), note(960, 1920, 42)}, 9, "Drums"),
                   sourceTrack({note(0, 960, 40)}, 1, "Bass"), sourceTrack({note(0, 960, 64)}, 0, "Unticked")};
    // An open key of 0 on every string makes the fret equal to the drum key, so key 42 is stored
    // as value 42.
    ImportRow drums = row(std::vector<int>(6, 0));
    drums.channel = 9;
    drums.effectChannel = 9;
    ImportRow bass = row(bassTuning);
    bass.program = 33;
    bass.port = 2;
    ImportRow unticked = row();
    unticked.selected = false;
    const Json document = build(file, {drums, bass, unticked});
    const Json& tracks = document.at("song").at("tracks");
    ASSERT_EQ(tracks.size(), 2u);
    EXPECT_EQ(tracks[0].at("name"), "Drums");
    EXPECT_EQ(tracks[0].at("isPercussionTrack"), true);
    EXPECT_EQ(tracks[0].at("strings").at(0).at("value"), 0);
    EXPECT_EQ(beatsOf(document, 0, 0).at(1).at("notes").at(0).at("value"), 42);
    EXPECT_EQ(tracks[0].at("color").at("b"), 255);
    EXPECT_EQ(tracks[1].at("name"), "Bass");
    EXPECT_EQ(tracks[1].at("clefTranspose"), 12);
    EXPECT_EQ(tracks[1].at("color").at("g"), 255);
    EXPECT_EQ(tracks[1].at("port"), 2);
    EXPECT_EQ(tracks[1].at("channel").at("instrument"), 33);
    EXPECT_EQ(tracks[1].at("number"), 2);
    EXPECT_NO_THROW((void)tavlo::Reader::fromDocument(document));

    // Nothing but empty or unticked rows.
    File empty;
    // One track is ticked but empty, the other has a note but is unticked, so neither gives the
    // score anything.
    empty.tracks = {sourceTrack({}), sourceTrack({note(0, 960, 64)})};
    ImportRow off = row();
    off.selected = false;
    EXPECT_EQ(errorOf([&] { (void)build(empty, {row(), off}); }), "Select at least one track containing notes.");
    // A note the tuning cannot reach.
    File low;
    // Key 30 lies below 40, the lowest open string, so no fret can produce it.
    low.tracks = {sourceTrack({note(0, 960, 30)}, 0, "Low")};
    EXPECT_EQ(errorOf([&] { (void)build(low, {row()}); }),
              "Selected tuning cannot display every note of Low. Change tuning or octave, or untick the track.");
}

TEST(MidiImportBuild, LimitsOfBarsTracksAndTimeline)
{
    File file;
    // 20,000 bars of 3840 ticks are 76,800,000 ticks. This note ends exactly there, in the last
    // allowed bar; the next one starts there, in bar 20,001.
    file.tracks = {sourceTrack({note(76800000 - 960, 76800000, 64)})};
    EXPECT_EQ(build(file, {row()}, 960).at("song").at("measureHeaders").size(), 20000u);
    file.tracks = {sourceTrack({note(76800000, 76800240, 64)})};
    EXPECT_EQ(errorOf([&] { (void)build(file, {row()}); }), "MIDI import exceeds 20,000 bars.");

    // 257 one-note drum rows are refused before any bar is built.
    File many;
    std::vector<ImportRow> rows;
    for (int i = 0; i < 257; ++i) {
        many.tracks.push_back(sourceTrack({note(0, 960, 36)}, 9, "Kit"));
        rows.push_back(row(std::vector<int>(6, 0)));
    }
    EXPECT_EQ(errorOf([&] { (void)build(many, rows); }), "Score count limit exceeded");
}

// A format-1 file of `tracks` chunks, each one note held for `bars` bars of
// 4/4 (one tick per quarter note): a few bytes per track, one tied beat per
// bar of every track once imported.
QByteArray heldNotes(int tracks, int bars)
{
    // The division of one tick per quarter makes a 4/4 bar four ticks, so 20,000 bars are a delta
    // of only 80,000.
    QByteArray out = header(1, tracks, 1);
    // t % 9 keeps the channels at 0 to 8, so no track lands on 9, the percussion channel.
    for (int t = 0; t < tracks; ++t)
        out += chunk(noteOn(0, t % 9, 60) + noteOff(quint32(4 * bars), t % 9, 60) + endOfTrack());
    return out;
}

// A held note costs one tied beat per bar, so 20 tracks of 20,000 bars ask for 400,000 beats and
// 60 tracks for 1,200,000. The first is refused for being out of proportion to the file, the
// second for its size alone.
TEST(MidiImportBuild, ScoresBeyondTheMemoryGuardOrTheFileSizeAreRefusedBeforeBuilding)
{
    const std::string tooLarge = tavlo::scoreTooLargeMessage;
    const struct {
        const char* what;
        int tracks;
        int bars;
        qint64 byteSize;  // 0: the size of the generated file
        std::string error;  // empty: builds
    } cases[] = {
        {"a few held notes build", 2, 500, 0, ""},
        {"20 tracks x 20,000 bars from a few hundred bytes", 20, 20000, 0, "far more than its size explains"},
        {"60 tracks x 20,000 bars pass 4 GiB whatever the file size", 60, 20000, 32 << 20, tooLarge},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray bytes = heldNotes(c.tracks, c.bars);
        File file = tavlo::midiImport::read(bytes);
        ASSERT_EQ(file.byteSize, bytes.size());
        // Replaces the real size by 32 MiB (32 << 20), so that the check against the file size has
        // no cause to refuse and the fixed memory limit must.
        if (c.byteSize)
            file.byteSize = c.byteSize;
        const std::vector<ImportRow> rows(file.tracks.size(), row());
        const std::string error = errorOf([&] { (void)build(file, rows, 960); });
        if (c.error.empty())
            EXPECT_EQ(error, "(no error)");
        else
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

TEST(MidiImportBuild, TheRestsThatFillEachBarAreCountedBeforeBuilding)
{
    // One quarter note at the start of bar `bars` + 1 of a 128/1 piece (one
    // tick per quarter note): a few dozen bytes, but each empty bar before
    // it is 86 rests (85 dotted wholes and a whole), not one beat.
    const auto wide = [](int bars) {
        // The meta event 0x58 stores the denominator as a power of two, so 128, 0 is 128/1: 128
        // whole notes, or 512 ticks at one tick per quarter. The delta of bars * 512 therefore
        // puts the note at the start of the bar after the empty ones. 200 and 400 give deltas of
        // 102,400 and 204,800, both three bytes long in MIDI's variable-length form, so the two
        // files are equally large.
        return smf(0, 1, {meta(0, 0x58, bytes({128, 0, 24, 8})) + noteOn(quint32(bars) * 512, 0, 60) +
                              noteOff(1, 0, 60) + endOfTrack()});
    };
    // At 86 rests a bar, 200 empty bars make 17,200 beats, which are accepted, and 400 make
    // 34,400, which are not.
    const struct {
        int bars;
        bool builds;
    } cases[] = {{200, true}, {400, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bars);
        const File file = tavlo::midiImport::read(wide(c.bars));
        Json document;
        const std::string error = errorOf([&] { document = build(file, {row()}, 960); });
        if (c.builds) {
            ASSERT_EQ(error, "(no error)");
            EXPECT_EQ(beatsOf(document, 0, 0).size(), 86u);
            EXPECT_EQ(document["song"]["measureHeaders"].size(), std::size_t(c.bars) + 1);
        } else {
            // rfind with position 0 tests the start of the text. The count that follows is left
            // open, and the next check takes up the rest of the message, including the file's
            // size.
            EXPECT_EQ(error.rfind("The selected tracks would build a score of at least ", 0), 0u) << error;
            EXPECT_NE(error.find(" bars, beats and notes from a MIDI file of " + std::to_string(file.byteSize) +
                                 " bytes, far more than its size explains. Untick some tracks."),
                      std::string::npos)
                << error;
        }
    }
}

// The offset is added to each open string: 64 + 2 = 66. The banjo's last string is different. It
// is the short fifth string, which begins at the fifth fret, so only the part of the offset above
// 5 raises it: 67 + (7 - 5) = 69, and an offset of 2 leaves it at 67. A row with no record returns
// its tuning unchanged.
TEST(MidiImportBuild, TuningOffsets)
{
    ImportRow capo = row();
    capo.track = {{"offset", 2}};
    EXPECT_EQ(tavlo::editing::tuningOffsets(capo), (std::vector<int>{66, 61, 57, 52, 47, 42}));
    ImportRow banjo = row({62, 59, 55, 50, 67});
    banjo.track = {{"offset", 7}, {"isBanjoTrack", true}};
    EXPECT_EQ(tavlo::editing::tuningOffsets(banjo), (std::vector<int>{69, 66, 62, 57, 69}));
    banjo.track["offset"] = 2;
    EXPECT_EQ(tavlo::editing::tuningOffsets(banjo).back(), 67);
    EXPECT_EQ(tavlo::editing::tuningOffsets(row()), standardTuning);
}

TEST(MidiImportCorpus, EveryFileBuildsAScoreThatSurvivesGp5)
{
    TAVLO_REQUIRE_CORPUS();
    const struct {
        const char* file;
        size_t sourceTracks;
        size_t withNotes;
        size_t notes;
        int tempo;
        std::vector<std::pair<int, int>> signatures;  // numerator, denominator
        size_t bars;
    } cases[] = {
        {"araber.mid", 5, 4, 629, 144, {{4, 4}}, 36},
        {"boys.mid", 3, 2, 326, 120, {{6, 8}, {6, 8}}, 32},
        {"daramud.mid", 1, 1, 51, 135, {{4, 4}}, 8},
        {"demo.mid", 1, 1, 188, 127, {{4, 4}}, 24},
        {"detune.mid", 1, 1, 49, 120, {{4, 4}, {12, 8}, {13, 8}}, 5},
        {"drums.mid", 3, 1, 48, 120, {{2, 4}}, 12},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const File file = tavlo::midiImport::readFile(QString::fromStdString((corpusDir() / "midi" / c.file).string()));
        ASSERT_EQ(file.tracks.size(), c.sourceTracks);
        std::vector<ImportRow> rows;
        size_t withNotes = 0;
        size_t notes = 0;
        for (const SourceTrack& track : file.tracks) {
            withNotes += track.notes.empty() ? 0 : 1;
            notes += track.notes.size();
            const bool drum = track.channel == 9;
            // Programs 32 to 39 are the General MIDI basses, counted from 0, so they get the
            // four-string tuning; drums get zeros so that fret and key agree.
            ImportRow r = row(drum ? std::vector<int>(6, 0)
                                   : track.program >= 32 && track.program <= 39 ? bassTuning : standardTuning);
            r.selected = !track.notes.empty();
            // As the dialog gives them: drums on channel 10 for both.
            r.channel = track.channel;
            r.effectChannel = track.channel;
            r.program = track.program;
            if (track.name == QStringLiteral("Track 3 \u2014 Ch 2"))
                r.octave = 1;
            rows.push_back(r);
        }
        EXPECT_EQ(withNotes, c.withNotes);
        EXPECT_EQ(notes, c.notes);
        EXPECT_EQ(file.tempos.empty() ? 120 : file.tempos.front().bpm, c.tempo);
        std::vector<std::pair<int, int>> signatures;
        for (const auto& s : file.timeSignatures)
            signatures.emplace_back(s.numerator, s.denominator);
        // The list is compared as read, so a repeated signature counts twice, as the two 6/8
        // entries of boys.mid show.
        EXPECT_EQ(signatures, c.signatures);

        Json document;
        ASSERT_NO_THROW(document = build(file, rows));
        EXPECT_EQ(document.at("song").at("measureHeaders").size(), c.bars);
        EXPECT_EQ(document.at("song").at("tempo"), c.tempo);
        const tavlo::Score score = tavlo::Reader::fromDocument(document);
        // Every source note starts exactly one untied note.
        size_t t = 0;
        // i runs over source tracks and t over score tracks. They drift apart as soon as a row is
        // unticked, so t moves only after a ticked one.
        for (size_t i = 0; i < file.tracks.size(); ++i) {
            if (!rows[i].selected)
                continue;
            // A note split at a bar line or a tempo change continues as type 2, so counting type 1
            // gives each source note once.
            size_t started = 0;
            for (const auto& bar : score.tracks.at(t).bars)
                for (const auto& beat : bar.beats)
                    for (const auto& n : beat.notes)
                        started += n.type == 1 ? 1 : 0;
            EXPECT_EQ(started, file.tracks[i].notes.size()) << file.tracks[i].name.toStdString();
            ++t;
        }

        const QString target = dir.filePath(QString::fromLatin1(c.file) + QStringLiteral(".gp5"));
        Json problem;
        const std::string saveError =
            errorOf([&] { (void)tavlo::gp::saveFile(document, target, QString(), &problem, false, 1, false); });
        ASSERT_EQ(saveError, "(no error)") << problem.dump();
        const tavlo::Score back = tavlo::gp::readScore(target);
        ASSERT_EQ(back.tracks.size(), score.tracks.size());
        for (size_t i = 0; i < score.tracks.size(); ++i) {
            ASSERT_EQ(back.tracks[i].bars.size(), score.tracks[i].bars.size());
            // GP5 stores an empty voice as one empty beat (status 0, no notes).
            const auto held = [](const std::vector<tavlo::Beat>& beats) {
                // Applied to both scores, so an empty voice counts as no beats on either side.
                std::vector<tavlo::Beat> out;
                for (const auto& beat : beats)
                    if (beat.status != 0 || !beat.notes.empty())
                        out.push_back(beat);
                return out;
            };
            for (size_t b = 0; b < score.tracks[i].bars.size(); ++b) {
                const auto mine = held(score.tracks[i].bars[b].beats);
                const auto theirs = held(back.tracks[i].bars[b].beats);
                // Must match before the loop below uses k for both lists.
                ASSERT_EQ(theirs.size(), mine.size()) << "track " << i << " bar " << b;
                for (size_t k = 0; k < mine.size(); ++k) {
                    EXPECT_EQ(theirs[k].start, mine[k].start);
                    EXPECT_EQ(theirs[k].notes, mine[k].notes) << "track " << i << " bar " << b << " beat " << k;
                }
            }
        }
    }
}
