/*
 * Exercises the MIDI export from a score and per-track options to the saved file.
 * buildExportSequence runs the whole chain in memory, while some tests call single steps on
 * hand-written events to reach exact keys, ticks and channels. Splitting and unmapped drum notes
 * add tracks, so dropping unticked tracks has to work on the result of both. The saving tests then
 * check the returned error text and which files are left in the folder.
 */
#include "midifile/midiexport.h"

#include "../playback/playback_support.h"
#include "score_builders.h"

#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tavlo;
using namespace tavlo::playbacktest;
using tavlo::midiExport::ExportJob;
using tavlo::midiExport::TrackOptions;
using tavlo::test::addBar;
using tavlo::test::addBeat;
using tavlo::test::guitar;

namespace {

Json item(double value) { return Json{{"value", value}, {"duration", 0}, {"allTracks", false}}; }

// Pads the options to one entry per track and ticks every track. The score is moved last because
// its track count is needed first. The braces in the options stand for guitar, split and clean, in
// that order.
ExportJob jobOf(Score score, std::vector<TrackOptions> options = {})
{
    ExportJob job;
    options.resize(score.tracks.size());
    job.trackOptions = std::move(options);
    job.exportFlags.assign(score.tracks.size(), true);
    job.score = std::move(score);
    return job;
}

std::vector<midi::Event> notesOn(const midi::Sequence& sequence, int track)
{
    return eventsWhere(sequence.ownEvents, [&](const midi::Event& e) { return e.track == track && isNoteOn(e); });
}

// Collects controllers (0xBn) and program changes (0xCn) on any channel, the two kinds that the
// Clean option strips.
std::vector<midi::Event> controlsOf(const midi::Sequence& sequence, int track)
{
    return eventsWhere(sequence.ownEvents, [&](const midi::Event& e) {
        return e.track == track && ((status(e) & 0xF0) == 0xB0 || (status(e) & 0xF0) == 0xC0);
    });
}

// Track "Lead" (instrument 25) with one quarter per bar and the given
// instrument change at the start of bar i + 1 (-1 none).
Score leadWithPrograms(std::vector<int> programs)
{
    Track t = guitar(int(programs.size()) + 1, "Lead");
    t.instrument = 25;
    for (std::size_t b = 0; b < t.bars.size(); ++b) {
        Beat& beat = addBeat(t.bars[b], 4, {{1, 0}});
        // The first bar never gets a change, and testing b first keeps the index from going below
        // zero. For {30, 25} the track has three bars, with changes at the second and third.
        if (b > 0 && programs[b - 1] >= 0)
            beat.mixTableChange = Json{{"instrument", item(programs[b - 1])}};
    }
    return scoreOf({t});
}

}  // namespace

// The guitar option replaces written velocities: 127 for the pinch harmonic, 40 for palm mutes and
// 110 for the rest. The first note is 64 + 5 + 12 = 81 at 127, not its written 95. A ghost note
// counts as normal, and palm mute wins when a note is both.
TEST(MidiExportSteps, GuitarOptionVelocitiesAndOctave)
{
    Track t = guitar(1);
    Bar& bar = t.bars[0];
    Note& pinch = addBeat(bar, 8, {{1, 5}}).notes[0];
    pinch.harmonicType = 4;
    pinch.velocity = 95;
    addBeat(bar, 8, {{2, 0}}).notes[0].palmMute = true;
    addBeat(bar, 8, {{3, 0}});
    addBeat(bar, 8, {{4, 0}}).notes[0].ghost = true;
    Note& ghostMute = addBeat(bar, 8, {{5, 0}}).notes[0];
    ghostMute.ghost = true;
    ghostMute.palmMute = true;
    Track drums = guitar(1, "Drums");
    drums.isPercussion = true;
    addBeat(drums.bars[0], 4, {{1, 0}}).notes[0].velocity = 70;
    ExportJob job = jobOf(scoreOf({t, drums}), {{true, false, false}, {true, false, false}});
    const Track plain = job.score.tracks[0];
    const midi::Sequence sequence = midiExport::buildExportSequence(job);

    const auto notes = notesOn(sequence, 0);
    ASSERT_EQ(notes.size(), 5u);
    const std::vector<std::pair<int, int>> expected = {
        {64 + 5 + 12, 127}, {59 + 12, 40}, {55 + 12, 110}, {50 + 12, 110}, {45 + 12, 40}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(data1(notes[i]), expected[i].first) << i;
        EXPECT_EQ(data2(notes[i]), expected[i].second) << i;
    }
    // Percussion keeps its velocity and key.
    const auto drumNotes = notesOn(sequence, 1);
    ASSERT_EQ(drumNotes.size(), 1u);
    // The same drum track exported without the guitar option gives the velocity to compare with.
    // The drum track above has the option set, so this shows that percussion ignores it.
    ExportJob without = jobOf(scoreOf({plain, drums}));
    const auto reference = notesOn(midiExport::buildExportSequence(without), 1);
    ASSERT_EQ(reference.size(), 1u);
    EXPECT_EQ(data2(drumNotes[0]), data2(reference[0]));
}

// A key moves up twelve only if the result fits in 127: 115 becomes 127, while 116 and above stay.
// Note-offs must move as well (100 to 112), or the raised notes would never be ended. The
// controller with data 100 and the note on track 1, which lacks the option, stay.
TEST(MidiExportSteps, OctaveShiftLimitAndTiedNotes)
{
    std::vector<midi::Event> events;
    for (int key : {115, 116, 120, 127})
        events.push_back({0, midi::packMessage(0x90, key, 90), 0, 0, false});
    events.push_back({0, midi::packMessage(0x80, 100, 0), 0, 0, false});
    events.push_back({0, midi::packMessage(0xB0, 100, 0), 0, 0, false});
    events.push_back({0, midi::packMessage(0x90, 100, 90), 0, 1, false});
    midiExport::shiftGuitarOctave(events, {{true, false, false}, {false, false, false}});
    const std::vector<int> keys = {127, 116, 120, 127, 112, 100, 100};
    for (std::size_t i = 0; i < keys.size(); ++i)
        EXPECT_EQ(data1(events[i]), keys[i]) << i;

    Score score = scoreOf({guitar(1)});
    Note& tied = addBeat(score.tracks[0].bars[0], 4, {{1, 0}}).notes[0];
    // Type 2 marks the tied note; the velocity step passes over it, so the written 33 stays.
    tied.type = 2;
    tied.velocity = 33;
    midiExport::prepareGuitarVelocities(score, {{true, false, false}});
    EXPECT_EQ(score.tracks[0].bars[0].beats[0].notes[0].velocity, 33);
}

// Names count programs from one, so value 30 becomes "Program 31". Going back to the starting
// program 25 opens a third track instead of returning to the first.
TEST(MidiExportSteps, SplitAtProgramChanges)
{
    ExportJob job = jobOf(leadWithPrograms({30, 25}), {{false, true, false}});
    const midi::Sequence sequence = midiExport::buildExportSequence(job);
    EXPECT_EQ(sequence.trackNames, (std::vector<std::string>{"Lead", "Lead (Program 31)", "Lead (Program 26)"}));
    for (int track = 0; track < 3; ++track)
        EXPECT_EQ(notesOn(sequence, track).size(), 1u) << track;

    // A change to the same program or at tick 0 never splits.
    ExportJob same = jobOf(leadWithPrograms({40, -1}), {{false, true, false}});
    Beat& first = same.score.tracks[0].bars[0].beats[0];
    // This change at tick 0 makes 40 the current program, so the 40 at the second bar changes
    // nothing and the track stays whole.
    first.mixTableChange = Json{{"instrument", item(40)}};
    const midi::Sequence unsplit = midiExport::buildExportSequence(same);
    EXPECT_EQ(unsplit.trackNames, (std::vector<std::string>{"Lead"}));
}

// The program change on channel 1, the effect channel, does not split; the one on channel 0 does,
// and itself moves to the new track. Note 60 began before the split, so its end at tick 40 stays
// on track 0. Note 62 ends with a note-on of velocity 0, which counts as a note-off and follows
// its start to track 1.
TEST(MidiExportSteps, SplitKeepsHeldNotesAndIgnoresOtherChannels)
{
    Score score = scoreOf({guitar(1, "Lead")});
    score.tracks[0].channel = 0;
    score.tracks[0].effectChannel = 1;
    midi::Sequence sequence;
    sequence.trackNames = {"Lead"};
    sequence.ownEvents = {
        {0, midi::packMessage(0x90, 60, 90), 0, 0, false},   {10, midi::packMessage(0xC1, 5, 0), 0, 0, false},
        {20, midi::packMessage(0xC0, 7, 0), 0, 0, false},    {30, midi::packMessage(0x90, 62, 90), 0, 0, false},
        {40, midi::packMessage(0x80, 60, 0), 0, 0, false},   {50, midi::packMessage(0x90, 62, 0), 0, 0, false},
    };
    const std::vector<int> map = midiExport::splitProgramChanges(sequence, score, {{false, true, false}});
    // The result gives the score track behind each sequence track, so both halves lead back to 0.
    EXPECT_EQ(map, (std::vector<int>{0, 0}));
    EXPECT_EQ(sequence.trackNames, (std::vector<std::string>{"Lead", "Lead (Program 8)"}));
    const std::vector<int> tracks = {0, 0, 1, 1, 0, 1};
    for (std::size_t i = 0; i < tracks.size(); ++i)
        EXPECT_EQ(sequence.ownEvents[i].track, tracks[i]) << i;
}

// Cleaning has to come after splitting, which needs the program changes that cleaning removes; the
// track names must therefore match the uncleaned export.
TEST(MidiExportSteps, CleanKeepsBendRangeAndSplitTrack)
{
    Track t = guitar(2, "Lead");
    t.instrument = 25;
    addBeat(t.bars[0], 1, {{3, 5}}).notes[0].bend = {{0, 0}, {6, 4}, {12, 4}};
    addBeat(t.bars[1], 1, {{3, 5}}).mixTableChange = Json{{"instrument", item(30)}};
    ExportJob unclean = jobOf(scoreOf({t}), {{false, true, false}});
    ExportJob clean = jobOf(scoreOf({t}), {{false, true, true}});
    const midi::Sequence plain = midiExport::buildExportSequence(unclean);
    const midi::Sequence cleaned = midiExport::buildExportSequence(clean);
    EXPECT_EQ(cleaned.trackNames, plain.trackNames);
    ASSERT_EQ(cleaned.trackNames.size(), 2u);

    auto bendRange = [](const midi::Sequence& s) {
        return eventsWhere(s.ownEvents, [](const midi::Event& e) {
            // Controllers 101 and 100 select the registered parameter, and 6 and 38 set its value.
            // These survive cleaning because the pitch bends that are kept depend on the bend
            // range.
            return (status(e) & 0xF0) == 0xB0 && (data1(e) == 101 || data1(e) == 100 || data1(e) == 6 || data1(e) == 38);
        });
    };
    const auto kept = bendRange(plain);
    ASSERT_FALSE(kept.empty());
    EXPECT_EQ(bendRange(cleaned), kept);
    // Equal counts mean that the bend range messages are the only controllers or program changes
    // left.
    EXPECT_EQ(controlsOf(cleaned, 0).size() + controlsOf(cleaned, 1).size(), kept.size());
    EXPECT_FALSE(eventsWhere(cleaned.ownEvents, [](const midi::Event& e) { return (status(e) & 0xF0) == 0xE0; }).empty());
    EXPECT_FALSE(notesOn(cleaned, 1).empty());
}

// The flags are per score track, so an unticked track takes its split and unmapped tracks with it,
// and the remaining ones are renumbered from zero.
TEST(MidiExportSteps, UntickedTrackDropsItsSplitAndUnmappedTracks)
{
    Score score = leadWithPrograms({30, -1});
    Track drums = guitar(3, "Drums");
    drums.isPercussion = true;
    for (Bar& bar : drums.bars)
        addBeat(bar, 4, {{1, 38}});
    score.tracks.push_back(drums);
    score = scoreOf(score.tracks);
    ExportJob job = jobOf(score, {{false, true, false}, {false, false, false}});
    job.drumMap = midiExport::DrumMap{};
    // Mapping only key 0 gives the map a nonzero count, which enables splitting, yet covers none
    // of the drum notes. All of them move to "Drums (Unmapped)", and the emptied "Drums" track is
    // still exported.
    job.drumMap->mapped[0] = true;
    job.drumMap->count = 1;
    job.splitUnmapped = true;
    job.exportFlags = {false, true};
    const midi::Sequence sequence = midiExport::buildExportSequence(job);
    EXPECT_EQ(sequence.trackNames, (std::vector<std::string>{"Drums", "Drums (Unmapped)"}));
    for (const midi::Event& e : sequence.ownEvents)
        EXPECT_LT(e.track, 2);

    job.exportFlags = {true, false};
    EXPECT_EQ(midiExport::buildExportSequence(job).trackNames,
              (std::vector<std::string>{"Lead", "Lead (Program 31)"}));
}

// A time signature (0x58) is written only when it changes, so the second 7/8 bar adds none. The
// denominator is stored as a power of two: 4 gives 2, 8 gives 3 and 64 gives 6.
TEST(MidiExportSteps, ConductorMeta)
{
    Track t = guitar(0);
    addBar(t, 4, 4);
    addBar(t, 7, 8);
    addBar(t, 7, 8).isRepeatOpen = true;
    t.bars[2].marker = "Verse";
    t.bars[2].hasMarker = true;
    // The bar also opens the repeat, so it repeats by itself and its marker is due once per pass.
    t.bars[2].repeatClose = 2;
    addBar(t, 3, 64);
    for (Bar& bar : t.bars)
        addBeat(bar, 8, {{1, 0}});
    Score score = scoreOf({t});
    for (bool markers : {true, false}) {
        ExportJob job = jobOf(score);
        job.includeMarkers = markers;
        const midi::Sequence sequence = midiExport::buildExportSequence(job);
        std::vector<std::pair<int, std::vector<std::uint8_t>>> meta;
        for (const midi::MetaEvent& m : sequence.metaEvents)
            meta.emplace_back(m.kind, m.data);
        std::vector<std::pair<int, std::vector<std::uint8_t>>> expected = {
            {0x58, {4, 2, 24, 8}}, {0x58, {7, 3, 24, 8}}};
        // The number of passes is counted from the timeline, not fixed here; the check below for
        // at least two makes sure that a repeated marker is really tested.
        const auto passes = std::count_if(sequence.timeline.segments.begin(), sequence.timeline.segments.end(),
                                          [](const midi::TimelineSegment& s) { return s.bar == 2; });
        ASSERT_GE(passes, 2);
        for (int pass = 0; markers && pass < passes; ++pass)
            expected.push_back({0x06, {'V', 'e', 'r', 's', 'e'}});
        expected.push_back({0x58, {3, 6, 24, 8}});
        EXPECT_EQ(meta, expected) << markers;
        for (std::size_t i = 1; i < sequence.metaEvents.size(); ++i)
            EXPECT_LE(sequence.metaEvents[i - 1].tick, sequence.metaEvents[i].tick);
    }

    midi::Sequence sequence;
    // Each tempo is compared with the one before it: the second 120 is dropped, but the 120 after
    // 90 stays because it is a change again.
    sequence.tempo = {{0, 120}, {100, 120}, {200, 90}, {300, 120}};
    midiExport::buildConductorMeta(sequence, score, false);
    EXPECT_EQ(sequence.tempo, (std::vector<midi::TempoPoint>{{0, 120}, {200, 90}, {300, 120}}));
}

TEST(MidiExportSave, WritesAFileAndKeepsTheTargetOnFailure)
{
    QTemporaryDir dir;
    Track t = guitar(1);
    addBeat(t.bars[0], 4, {{1, 0}});
    ExportJob job = jobOf(scoreOf({t}));
    job.path = dir.filePath("song.mid");
    EXPECT_EQ(midiExport::exportScore(job), "");
    QFile written(job.path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // The length is given because the literal contains zero bytes and would otherwise end at the
    // first one.
    EXPECT_EQ(written.readAll().left(14), QByteArray("MThd\0\0\0\x06\0\x01\0\x02\x03\xC0", 14));

    // A writer failure (a delta past the file limit: 600 bars of 128/1
    // end beyond 0x0FFFFFFF ticks) leaves the old file as it was.
    QFile old(dir.filePath("old.mid"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("previous");
    old.close();
    Track longTrack = guitar(0);
    // At 960 ticks per quarter a bar of 128/1 is 128 * 4 * 960 = 491,520 ticks, so 600 bars come
    // to 294,912,000, past the limit of 268,435,455.
    for (int b = 0; b < 600; ++b)
        addBar(longTrack, 128, 1);
    addBeat(longTrack.bars[0], 4, {{1, 0}});
    ExportJob failing = jobOf(scoreOf({longTrack}));
    failing.path = old.fileName();
    EXPECT_EQ(midiExport::exportScore(failing), "MIDI delta time exceeds file limit");
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), "previous");
    // Only song.mid and old.mid may remain, so the failed save must not leave a temporary file
    // behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);

    // A target that cannot be created: the save file's error, no file.
    const QString blocker = dir.filePath("plain");
    // An ordinary file takes the place of the parent folder, so no path below it can be created.
    // It is also the third file in the count below.
    QFile(blocker).open(QIODevice::WriteOnly);
    job.path = blocker + "/song.mid";
    EXPECT_NE(midiExport::exportScore(job), "");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 3);
}

TEST(MidiExportSave, ReadOnlyFolderCreatesNoFile)
{
    QTemporaryDir dir;
    Track t = guitar(1);
    addBeat(t.bars[0], 4, {{1, 0}});
    ExportJob job = jobOf(scoreOf({t}));
    const QString locked = dir.filePath("locked");
    QDir(dir.path()).mkdir("locked");
    // Read and execute without write lets the folder be listed but not added to.
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    // Some accounts, such as root, can write regardless of permissions. The probe finds that out
    // by trying, and the test is skipped since the save would then succeed.
    if (QFile(locked + "/probe").open(QIODevice::WriteOnly))
        GTEST_SKIP() << "running with rights that ignore folder permissions";
    job.path = locked + "/song.mid";
    EXPECT_NE(midiExport::exportScore(job), "");
    // Hidden files are listed too, so a leftover temporary file with a leading dot would be
    // noticed.
    EXPECT_TRUE(QDir(locked).entryList(QDir::Files | QDir::Hidden).isEmpty());
}
