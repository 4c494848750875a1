/*
 * Reads scores from the corpus, renders them to MIDI sequences and compares the result with rules
 * that hold for every score and with known answers for chosen files. The folder-wide test sends
 * each file through readCorpus and midi::renderScore, then hands the sequence to checkSequence and
 * checkTimeline. Both return a text that is empty on success, so comparing it with "" prints the
 * fault itself. The later tests follow the same path for single files and look at sounding keys,
 * bar positions and the order in which bars are played.
 */
#include "corpus.h"
#include "gp/gp.h"
#include "playback_support.h"
#include "score/repeats.h"

#include <QString>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <tuple>

using namespace tavlo;
using namespace tavlo::playbacktest;

namespace {

Score readCorpus(const std::string& name)
{
    return gp::readScore(QString::fromStdString((test::corpusDir() / name).string()));
}

// The checks every rendered score meets; returns the first fault, or "".
std::string checkSequence(const Score& score, const midi::Sequence& s, bool soloMute)
{
    const auto& events = s.eventList();
    std::vector<std::string> names;
    for (const Track& t : score.tracks)
        names.push_back(t.name);
    // Names are compared in order, so a sequence that lists the right tracks in another order
    // fails too.
    if (s.trackNames != names)
        return "track names";
    for (std::size_t i = 0; i < events.size(); ++i) {
        const midi::Event& e = events[i];
        // endTick itself is allowed, since a note that fills the last bar is released exactly
        // there.
        if (e.tick < 0 || e.tick > s.endTick)
            return "tick " + std::to_string(e.tick) + " outside [0, " + std::to_string(s.endTick) + "]";
        // Within one tick, order decides: order 1 followed by order 2 at tick 960 passes, the
        // reverse fails, and equal orders are accepted.
        if (i > 0 && (events[i - 1].tick > e.tick || (events[i - 1].tick == e.tick && events[i - 1].order > e.order)))
            return "unsorted at " + std::to_string(i);
    }
    // Note-ons and note-offs alternate per (track, port, channel, key).
    std::map<std::tuple<int, int, int, int>, bool> sounding;
    for (const midi::Event& e : events) {
        // Events with a negative track are left out of the per-track checks, here and in the
        // set-up check below.
        if (e.track < 0 || !(isNoteOn(e) || isNoteOff(e)))
            continue;
        // The lookup creates a missing entry as false, so a key counts as silent until its first
        // note-on, and a leading note-off is reported as released twice.
        bool& on = sounding[{e.track, portIndex(e), status(e) & 15, data1(e)}];
        // The event must flip the state. A note-on while on is true, or a note-off while it is
        // false, makes both sides equal. The message reads the old state, so on must be updated
        // only afterwards.
        if (isNoteOn(e) == on)
            return "note " + std::to_string(data1(e)) + (on ? " struck twice" : " released twice") + " at "
                   + std::to_string(e.tick);
        on = isNoteOn(e);
    }
    for (const auto& [key, on] : sounding)
        if (on)
            return "note " + std::to_string(std::get<3>(key)) + " never released";
    // Every audible track starts with its reset.
    std::set<int> started;
    for (const midi::Event& e : events) {
        // insert reports true only for a track not seen before, so just the first event of each
        // track gets past this line.
        if (e.track < 0 || !started.insert(e.track).second)
            continue;
        if (e.tick != 0 || !isController(e, 121))
            return "track " + std::to_string(e.track) + " does not start with CC 121";
    }
    // With solo and mute applied, silenced tracks may have no events, so the count is compared
    // only when they are ignored.
    if (!soloMute && started.size() != score.tracks.size() && !score.tracks.empty())
        return "a track without set-up";
    // Every (port, channel) that bends ends centred with range 12.
    std::map<std::pair<int, int>, int> lastBend, lastRange;
    for (const midi::Event& e : events) {
        const std::pair<int, int> key{portIndex(e), status(e) & 15};
        // A pitch bend carries 14 bits, the low seven in the first data byte. Centre is 0 and 64:
        // 0 | 64 << 7 = 8192. Later events overwrite earlier ones, so the map ends up holding the
        // final bend.
        if ((status(e) & 0xf0) == 0xE0)
            lastBend[key] = data1(e) | data2(e) << 7;
        // CC 6 is data entry, taken here as the bend range without looking at which parameter was
        // selected. A renderer that sent it last for another parameter would have to change this
        // check.
        if (isController(e, 6))
            lastRange[key] = data2(e);
    }
    // Only channels that had a bend event are examined; a channel that merely set its range has no
    // entry in lastBend.
    for (const auto& [key, value] : lastBend) {
        if (value != 8192)
            return "channel " + std::to_string(key.second) + " ends bent";
        if (lastRange.count(key) == 0 || lastRange[key] != 12)
            return "channel " + std::to_string(key.second) + " ends without range 12";
    }
    if (s.tempo.empty() || s.tempo.front().tick != 0)
        return "no tempo at 0";
    for (const midi::TempoPoint& p : s.tempo)
        if (p.bpm < 1 || p.bpm > 1000)
            return "tempo " + std::to_string(p.bpm);
    return "";
}

// Played bar lengths and the lead-in, and the round trip of every played bar start.
std::string checkTimeline(const Score& score, const midi::Sequence& s)
{
    if (score.tracks.empty())
        return "";
    // The first track's bars stand for the whole score, as the bar layout is read from no other
    // track.
    const auto& bars = score.tracks.front().bars;
    std::int64_t total = 0, leadIn = 0;
    std::vector<std::int64_t> starts;
    // An empty segment list is taken to mean that the bars play once, in written order and without
    // a lead-in, so lengths and starts come from the score itself.
    if (s.timeline.segments.empty()) {
        for (const Bar& b : bars) {
            total += b.length;
            starts.push_back(b.start);
        }
    } else {
        // The first segment need not start at 0. Whatever comes before it is the lead-in, which
        // endTick includes but the segment lengths do not.
        leadIn = s.timeline.segments.front().performanceStart;
        for (const midi::TimelineSegment& seg : s.timeline.segments) {
            total += seg.length;
            starts.push_back(seg.scoreStart);
        }
    }
    if (s.endTick != total + leadIn)
        return "endTick " + std::to_string(s.endTick) + " for " + std::to_string(total + leadIn);
    // A repeated bar is in starts once per pass. Every entry must survive the way from score tick
    // to timeline tick and back, or a cursor placed on the bar would jump elsewhere.
    for (std::int64_t start : starts)
        if (s.timeline.scoreTick(s.timeline.timelineTick(start, 0)) != start)
            return "bar start " + std::to_string(start) + " does not map back";
    return "";
}

}  // namespace

// One test per folder, so that ctest spreads the corpus over its jobs.
class CorpusPlaybackFolder : public ::testing::TestWithParam<const char*> {};

TEST_P(CorpusPlaybackFolder, EveryScoreRenders)
{
    TAVLO_REQUIRE_CORPUS();
    const std::string folder = GetParam();
    const auto paths = test::corpusFiles(folder);
    // Without this an empty or misnamed folder would pass, because the loop below would not run.
    EXPECT_FALSE(paths.empty()) << folder;
    for (const auto& path : paths) {
        const std::string name = folder + "/" + path.filename().string();
        Score score;
        try {
            score = readCorpus(name);
        } catch (const std::exception& e) {
            // A file that cannot be read is recorded as a failure and skipped, so one bad file
            // does not hide the results of the others.
            ADD_FAILURE() << name << ": " << e.what();
            continue;
        }
        for (bool soloMute : {false, true}) {
            // The second rendering, with solo and mute applied, is done for the gp5 folder only.
            if (soloMute && folder != "gp5")
                continue;
            midi::Sequence s;
            try {
                s = midi::renderScore(score, soloMute);
            } catch (const std::exception& e) {
                ADD_FAILURE() << name << ": " << e.what();
                continue;
            }
            EXPECT_EQ(checkSequence(score, s, soloMute), "") << name << (soloMute ? " (solo and mute)" : "");
            EXPECT_EQ(checkTimeline(score, s), "") << name;
        }
    }
}

// The folder names are listed again in HoldsEveryFile; a new folder has to be added in both places
// to be rendered and counted.
INSTANTIATE_TEST_SUITE_P(Corpus, CorpusPlaybackFolder, ::testing::Values("gp3", "gp4", "gp5", "gpx", "gp7", "gp8"));

TEST(CorpusPlayback, HoldsEveryFile)
{
    TAVLO_REQUIRE_CORPUS();
    std::size_t files = 0;
    for (const char* folder : {"gp3", "gp4", "gp5", "gpx", "gp7", "gp8"})
        files += test::corpusFiles(folder).size();
    // The count is exact, so adding or removing a corpus file means changing it. It catches a
    // partial corpus, which the folder tests would accept as long as each folder holds one file.
    EXPECT_EQ(files, 180u);
}

// Harmonics of real files sound where their editors put them: the tapped
// and the artificial harmonic over fret 2 of the G string both sound A 69,
// an octave above the fretted note, in every format.
TEST(CorpusPlayback, HarmonicsSoundAnOctaveAboveTheFrettedNote)
{
    TAVLO_REQUIRE_CORPUS();
    struct Case {
        const char* file;
        int bar;        // 0-based
        int artificial; // beat index of the artificial harmonic
        int tapped;     // beat index of the tapped harmonic
    };
    for (const Case& c : {Case{"gp4/effects.gp4", 3, 1, 2}, Case{"gp5/harmonics.gp5", 0, 1, 2},
                          Case{"gp7/harmonics.gp", 0, 1, 2}}) {
        const Score score = readCorpus(c.file);
        const auto notes = notesOf(midi::renderScore(score, false).eventList());
        const Bar& bar = score.tracks.at(0).bars.at(std::size_t(c.bar));
        // Score ticks do not begin at 0 but rendered ones do, so the first beat's start is
        // subtracted. This matches beats to notes only while no repeat or lead-in shifts the bars
        // before them.
        const int first = score.tracks.at(0).bars.at(0).beats.at(0).start;
        for (int k : {c.artificial, c.tapped}) {
            const Beat& beat = bar.beats.at(std::size_t(k));
            ASSERT_EQ(beat.notes.size(), 1u) << c.file;
            // The reader is expected to give 3 for the tapped harmonic and 2 for the artificial
            // one.
            EXPECT_EQ(beat.notes[0].harmonicType, k == c.tapped ? 3 : 2) << c.file;
            // Notes are matched by start tick alone. If several begin together, the first in the
            // list is taken, whatever its track.
            const auto it = std::find_if(notes.begin(), notes.end(),
                                         [&](const NoteSpan& n) { return n.on == beat.start - first; });
            ASSERT_NE(it, notes.end()) << c.file << " beat " << k + 1;
            // The open G string is key 55, so fret 2 is 57 and an octave more is 69.
            EXPECT_EQ(it->key, 69) << c.file << " beat " << k + 1;
        }
    }
}

// The artificial harmonics of GP3 and GP4 files (types 15 and 17) sound
// where the files' editors put them: 15 two octaves above the fretted note,
// 17 an octave and a fifth.
TEST(CorpusPlayback, Gp4ArtificialHarmonicsSoundTheirStoredInterval)
{
    TAVLO_REQUIRE_CORPUS();
    struct Case {
        const char* file;
        int bar;  // 0-based
        int beat; // 0-based
        int key;
    };
    // Two octaves are 24 semitones and an octave and a fifth are 19, so confusing the two stored
    // types would miss the expected key by 5.
    for (const Case& c : {Case{"gp4/pg-Effects.gp4", 1, 2, 70}, Case{"gp4/pg-Harmonics.gp4", 0, 2, 62},
                          Case{"gp4/pg-Harmonics.gp4", 0, 3, 67}}) {
        SCOPED_TRACE(std::string(c.file) + " bar " + std::to_string(c.bar + 1) + " beat " + std::to_string(c.beat + 1));
        const Score score = readCorpus(c.file);
        const auto notes = notesOf(midi::renderScore(score, false).eventList());
        const int first = score.tracks.at(0).bars.at(0).beats.at(0).start;
        const Beat& beat = score.tracks.at(0).bars.at(std::size_t(c.bar)).beats.at(std::size_t(c.beat));
        ASSERT_EQ(beat.notes.size(), 1u);
        // All three cases expect the same harmonicType, so only the sounding key can tell the
        // intervals apart.
        EXPECT_EQ(beat.notes[0].harmonicType, 2);
        const auto it =
            std::find_if(notes.begin(), notes.end(), [&](const NoteSpan& n) { return n.on == beat.start - first; });
        ASSERT_NE(it, notes.end());
        EXPECT_EQ(it->key, c.key);
    }
}

// An overfull bar (gp4/effects.gp4 bar 24: ten quarters in 4/4) plays every
// beat, and the bars after it move by its real length.
TEST(CorpusPlayback, AnOverfullBarPlaysEveryBeat)
{
    TAVLO_REQUIRE_CORPUS();
    const Score score = readCorpus("gp4/effects.gp4");
    const Bar& bar = score.tracks.at(0).bars.at(23);
    ASSERT_EQ(bar.beats.size(), 10u);
    // The stored length stays that of a 4/4 bar, 4 * 960 = 3840, although the beats fill 10 * 960
    // = 9600.
    ASSERT_EQ(bar.length, 3840);
    const midi::Sequence s = midi::renderScore(score, false);
    // Segments 23 and 24 are read below. Using the bar index as segment index works because the
    // bars up to there play once, in order.
    ASSERT_GT(s.timeline.segments.size(), 24u);
    const std::int64_t start = s.timeline.segments[23].performanceStart;
    EXPECT_EQ(s.timeline.segments[24].performanceStart, start + 9600);
    const auto notes = notesOf(s.eventList());
    for (std::size_t k = 0; k < bar.beats.size(); ++k) {
        const std::int64_t at = start + std::int64_t(k) * 960;
        EXPECT_TRUE(std::any_of(notes.begin(), notes.end(), [&](const NoteSpan& n) { return n.on == at; }))
            << "beat " << k + 1;
    }
    // The playhead maps the last quarter and the next bar back to their bars.
    EXPECT_EQ(s.timeline.scoreTick(start + 9 * 960), bar.start + 9 * 960);
    EXPECT_EQ(s.timeline.scoreTick(start + 9600), score.tracks.at(0).bars.at(24).start);
    EXPECT_EQ(checkTimeline(score, s), "");
}

TEST(CorpusPlayback, PlayedOrders)
{
    TAVLO_REQUIRE_CORPUS();
    // Both ends are included: range(0, 3) gives 0, 1, 2, 3.
    auto range = [](int a, int b) {
        std::vector<int> out;
        for (int i = a; i <= b; ++i)
            out.push_back(i);
        return out;
    };
    auto join = [](std::initializer_list<std::vector<int>> parts) {
        std::vector<int> out;
        for (const auto& p : parts)
            out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    // Expected bar indices, 0-based. In the alternate endings case the four passes are 0 1, then 0
    // 2 3, then 0 1, then 0 4. In the demo file the second pass leaves out bar 3, and after bar 36
    // play jumps back to 17 to 24 before going on at 37.
    const std::vector<std::pair<std::vector<const char*>, std::vector<int>>> cases = {
        {{"gp5/repeat-close.gp5", "gp7/repeat-close.gp"}, {0, 1, 0, 1, 2}},
        {{"gp5/repeat-close-without-start-at-beginning.gp5"}, {0, 1, 0, 1}},
        {{"gp5/repeat-close-alternate-endings.gp5", "gp7/repeat-close-alternate-endings.gp"},
         {0, 1, 0, 2, 3, 0, 1, 0, 4}},
        {{"gp5/pg-Repeat.gp5", "gp4/pg-Repeat.gp4"}, {0, 1, 0, 1, 4, 5, 4, 5, 7, 7, 7, 7}},
        {{"gp5/pg-Measure Header.gp5"}, {0, 0, 1, 2}},
        {{"gp3/pg-Measure Header.gp3", "gp4/pg-Measure Header.gp4"}, {0, 0, 1, 1, 2}},
        {{"gp5/alternate-endings-section-error.gp5"}, {0}},
        {{"gp5/pg-Directions.gp5"}, join({range(0, 5), range(0, 7), range(0, 8), range(0, 4)})},
        {{"gp5/pg-Demo v5.gp5"}, join({range(0, 3), range(0, 2), range(4, 36), range(17, 24), range(37, 48)})},
    };
    for (const auto& [files, played] : cases) {
        for (const char* file : files) {
            Score score;
            try {
                score = readCorpus(file);
            } catch (const std::exception& e) {
                ADD_FAILURE() << file << ": " << e.what();
                continue;
            }
            ASSERT_FALSE(score.tracks.empty()) << file;
            // The order is checked twice, as expandRepeats computes it and as the rendered
            // segments show it, so a renderer that strays from the expansion is noticed.
            EXPECT_EQ(expandRepeats(score.tracks.front().bars), played) << file;
            const midi::Sequence s = midi::renderScore(score, false);
            std::vector<int> segments;
            for (const midi::TimelineSegment& seg : s.timeline.segments)
                segments.push_back(seg.bar);
            // One segment per played bar is expected even where nothing repeats, as in the case
            // whose order is just {0}.
            EXPECT_EQ(segments, played) << file << ": rendered segments";
        }
    }
}
