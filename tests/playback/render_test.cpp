/*
 * Builds small scores by hand, renders them to MIDI sequences and compares the resulting events
 * with exact ticks, bytes and channels. Most tests fill tracks through addBeat, wrap them with
 * scoreOf, adjust the JSON record of a track where needed and call renderScore; the event list is
 * then filtered down to the notes, bends or controllers in question. Record edits have to come
 * after scoreOf and before renderScore. Other tests skip the score and call the pitch-curve and
 * channel-choice functions directly. The expected numbers rest on 960 ticks to a quarter note, a
 * bend centre of 8192 and a usual bend range of 12 semitones.
 */
#include "playback_support.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

using namespace tavlo;
using namespace tavlo::playbacktest;

namespace {

// Callers either keep the sequence in a local or finish with the result inside the same full
// expression, as the program-change check does with a temporary; storing the reference from a
// temporary sequence would leave it dangling.
const std::vector<midi::Event>& eventsOf(const midi::Sequence& s)
{
    return s.eventList();
}

std::vector<midi::Event> ofTrack(const midi::Sequence& s, int track)
{
    return eventsWhere(s.eventList(), [&](const midi::Event& e) { return e.track == track; });
}

// The single beat is a whole note on string 1, whose open key is 64, so fret 3 sounds key 67 from
// tick 0 to 3840.
Track oneNoteTrack(int fret = 0, const std::string& name = "Guitar")
{
    Track t = guitar(1, name);
    addBeat(t.bars[0], 1, {{1, fret}});
    return t;
}

}  // namespace

// A track without bars still contributes its name and the score its tempo, while the end stays at
// tick 0. A default Score with no tracks at all must render to no events.
TEST(TrackFrame, EmptyScore)
{
    Score s = scoreOf({guitar(0)}, 97);
    const midi::Sequence seq = midi::renderScore(s, false);
    EXPECT_EQ(seq.timeline.scoreStart, 0);
    EXPECT_EQ(seq.endTick, 0);
    EXPECT_EQ(seq.tempo, (std::vector<midi::TempoPoint>{{0, 97}}));
    EXPECT_EQ(seq.trackNames, (std::vector<std::string>{"Guitar"}));
    EXPECT_TRUE(midi::renderScore(Score{}, true).eventList().empty());
}

// Pins the exact event list of one track: controller reset, bank, volume, balance, program, then
// the note. The order field rises from 0 to 3 within tick 0, and a note-off has order 2, below the
// 3 of a note-on.
TEST(TrackFrame, SetUpOfATrack)
{
    Track t = oneNoteTrack(3);
    t.instrument = 29;
    t.channel = 2;
    Score s = scoreOf({t});
    // These values are read from the JSON record, not from the typed track. Bank 300 does not fit
    // a 7-bit data byte and is expected as 127.
    trackRecord(s, 0)["channel"]["bank"] = 300;
    trackRecord(s, 0)["channel"]["volume"] = 90;
    trackRecord(s, 0)["channel"]["balance"] = 20;
    const midi::Sequence seq = midi::renderScore(s, false);
    const auto& e = eventsOf(seq);
    // Has to be fatal: the loop below indexes the seven expected rows by the size of the event
    // list.
    ASSERT_EQ(e.size(), 7u);
    // The mixer flag is true only for volume and balance, the two events marked as mixer
    // controlled; the bank change shares their order 1 but not the flag.
    struct Expect {
        std::int64_t tick;
        int status, d1, d2, order;
        bool mixer;
    } expected[] = {{0, 0xB2, 121, 0, 0, false}, {0, 0xB2, 0, 127, 1, false}, {0, 0xB2, 7, 90, 1, true},
                    {0, 0xB2, 10, 20, 1, true},  {0, 0xC2, 29, 0, 2, false},  {0, 0x92, 67, 95, 3, false},
                    {3840, 0x82, 67, 0, 2, false}};
    for (std::size_t i = 0; i < e.size(); ++i) {
        EXPECT_EQ(e[i].tick, expected[i].tick) << i;
        EXPECT_EQ(status(e[i]), expected[i].status) << i;
        EXPECT_EQ(data1(e[i]), expected[i].d1) << i;
        EXPECT_EQ(data2(e[i]), expected[i].d2) << i;
        EXPECT_EQ(e[i].order, expected[i].order) << i;
        EXPECT_EQ(e[i].mixerControlled, expected[i].mixer) << i;
        EXPECT_EQ(e[i].track, 0);
    }
    EXPECT_EQ(seq.endTick, 3840);

    Track none = oneNoteTrack();
    none.instrument = -1;
    // Masking off the low nibble finds a program change on whichever channel it was sent.
    const auto programs = eventsWhere(eventsOf(midi::renderScore(scoreOf({none}), false)),
                                      [](const midi::Event& x) { return (status(x) & 0xf0) == 0xC0; });
    EXPECT_TRUE(programs.empty()) << "instrument -1 has no program change";
}

// With soloMute false both switches are ignored. With it true, any solo silences the tracks that
// are not soloed, and a mute silences its own track even when that is the soloed one, which leaves
// nothing audible in the third case.
TEST(TrackFrame, SoloAndMute)
{
    struct Case {
        const char* name;
        bool solo[3], mute[3];
        bool soloMute;
        bool audible[3];
    } cases[] = {
        {"two soloed", {true, true, false}, {false, false, false}, true, {true, true, false}},
        {"switches ignored", {true, true, false}, {false, false, false}, false, {true, true, true}},
        {"mute wins over solo", {true, false, false}, {true, false, false}, true, {false, false, false}},
        {"muted alone", {false, false, false}, {false, true, false}, true, {true, false, true}},
    };
    for (const Case& c : cases) {
        // This track has two bars and a note only in the first, so it alone brings the end to 2 *
        // 3840, also in the cases where it is silent.
        Track last = guitar(2, "C");
        addBeat(last.bars[0], 1, {{1, 0}});
        Score s = scoreOf({oneNoteTrack(0, "A"), oneNoteTrack(1, "B"), last});
        for (std::size_t i = 0; i < 3; ++i) {
            trackRecord(s, i)["isSolo"] = c.solo[i];
            trackRecord(s, i)["isMute"] = c.mute[i];
        }
        const midi::Sequence seq = midi::renderScore(s, c.soloMute);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(!ofTrack(seq, i).empty(), c.audible[i]) << c.name << " track " << i;
        EXPECT_EQ(seq.endTick, 2 * 3840) << c.name << ": a silent track still counts";
    }
}

// The status nibble is the channel modulo 16, so 37 gives 5, and percussion gives 9 whatever the
// channel says. The port index is the one-based port less one, held within 0 to 3: port 3 gives 2,
// port 0 gives 0 and port 9 gives 3.
TEST(TrackFrame, ChannelsAndPorts)
{
    struct Case {
        const char* name;
        int channel;
        bool percussion;
        Json port;
        int statusNibble, portIndex;
    } cases[] = {
        {"percussion", 5, true, 1, 9, 0},   {"channel 37 on port 3", 37, false, 3, 5, 2},
        {"port 0", 1, false, 0, 1, 0},      {"port missing", 1, false, nullptr, 1, 0},
        {"port 9", 1, false, 9, 1, 3},
    };
    for (const Case& c : cases) {
        Track t = oneNoteTrack(40);
        t.channel = c.channel;
        t.isPercussion = c.percussion;
        Score s = scoreOf({t});
        // A null in the table stands for an absent key: the entry is erased rather than set to a
        // JSON null.
        if (c.port.is_null())
            trackRecord(s, 0).erase("port");
        else
            trackRecord(s, 0)["port"] = c.port;
        const midi::Sequence seq = midi::renderScore(s, false);
        // Without this check an empty sequence would pass, since the loop below would have nothing
        // to compare.
        ASSERT_FALSE(eventsOf(seq).empty()) << c.name;
        for (const midi::Event& e : eventsOf(seq)) {
            EXPECT_EQ(status(e) & 15, c.statusNibble) << c.name;
            EXPECT_EQ(portIndex(e), c.portIndex) << c.name;
        }
    }
    // Channels count from 0, so 64 is the first one out of range.
    Track bad = oneNoteTrack();
    bad.channel = 64;
    // Catching the exception by hand, instead of using EXPECT_THROW, lets the message text be
    // compared too.
    try {
        midi::renderScore(scoreOf({bad}), false);
        FAIL() << "channel 64";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Score uses a MIDI channel outside the supported 64-channel GP5 range");
    }
}

// A 32nd grace note lasts 3840 / 32 = 120 ticks. As nothing precedes the first beat to take that
// time from, the whole piece moves 120 ticks later, including the other track, which has no grace
// note.
TEST(TrackFrame, GraceBeforeTheFirstBeatShiftsEverything)
{
    Track t = guitar(2);
    Note& n = addBeat(t.bars[0], 4, {{1, 5}}).notes[0];
    n.hasGrace = true;
    n.graceDuration = 32;
    n.graceFret = 3;
    n.graceVelocity = 80;
    addBeat(t.bars[1], 4, {{1, 7}});
    Track other = guitar(2, "Bass");
    addBeat(other.bars[1], 1, {{2, 0}});
    const midi::Sequence seq = midi::renderScore(scoreOf({t, other}), false);
    const auto notes = notesOf(eventsOf(seq), 0);
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_EQ(notes[0], (NoteSpan{0, 120, 67, 80, 0})) << "the grace note";
    EXPECT_EQ(notes[1].on, 120);
    EXPECT_EQ(notes[2].on, 120 + 3840);
    EXPECT_EQ(notesOf(eventsOf(seq), 1).at(0).on, 120 + 3840);
    EXPECT_EQ(seq.endTick, 120 + 2 * 3840);
    ASSERT_EQ(seq.timeline.segments.size(), 2u) << "a lead-in makes the segments";
    EXPECT_EQ(seq.timeline.segments[0], (midi::TimelineSegment{120, 960, 3840, 0}));
    // Score ticks begin at 960, not 0. Tick 960 maps to 0 so that playing from the start includes
    // the grace note, while 961 already maps past the lead-in: 120 + 1 = 121.
    EXPECT_EQ(seq.timeline.timelineTick(960, 0), 0) << "the very start includes the lead-in";
    EXPECT_EQ(seq.timeline.timelineTick(961, 0), 121);
    EXPECT_EQ(seq.timeline.scoreTick(120 + 3840), 960 + 3840);
}

namespace {

// Returns 0 for an empty list, which lies below the centre of 8192 and so cannot be mistaken for a
// real peak.
int maxBend(const std::vector<std::pair<std::int64_t, int>>& bends)
{
    int m = 0;
    for (const auto& b : bends)
        m = std::max(m, b.second);
    return m;
}

// Controller 6 is data entry, which carries the bend range in semitones here. Values keep the
// order of the event list, so the last one is the range the channel is left with.
std::vector<int> rangesOn(const std::vector<midi::Event>& events, int channel)
{
    std::vector<int> out;
    for (const midi::Event& e : events)
        if (status(e) == (0xB0 | channel) && data1(e) == 6)
            out.push_back(data2(e));
    return out;
}

}  // namespace

// Four quarter tones are 2 semitones: 8192 + 8192 * 2 / 12 = 9557. Thirty-two are 16 semitones,
// more than the usual 12, so the range is widened to 16 for the note and set back to 12 after it;
// the full bend would be 16384 and is held at the 14-bit maximum of 16383.
TEST(PitchCurves, BendRanges)
{
    struct Case {
        int quarterTones;
        int peak;
        std::vector<int> ranges;  // data entries on the channel: set-up, note start, note end
    } cases[] = {
        {4, 9557, {12, 12, 12}},
        {32, 16383, {12, 16, 12}},
    };
    for (const Case& c : cases) {
        Track t = guitar(1);
        addBeat(t.bars[0], 4, {{1, 0}}).notes[0].bend = {{0, 0}, {6, c.quarterTones}, {12, c.quarterTones}};
        const midi::Sequence s = midi::renderScore(scoreOf({t}), false);
        const auto bends = bendsOn(s.eventList(), 0);
        EXPECT_EQ(maxBend(bends), c.peak) << c.quarterTones;
        EXPECT_EQ(bends.back(), (std::pair<std::int64_t, int>{960, 8192}));
        EXPECT_EQ(rangesOn(s.eventList(), 0), c.ranges) << c.quarterTones;
    }
    EXPECT_NEAR(midi::pitchOffsetAt(midi::NoteVoice{}, {}, 0), 0.0, 1e-12);
}

// Slides move in whole semitones, so the sampled ticks sit just before and on each step. With a
// range of 12, offset -2 becomes 8192 - 1365 = 6827 and -1 becomes 7509; a closing bend at the
// note end leaves the channel centred.
TEST(PitchCurves, OffsetsOfSlides)
{
    midi::NoteVoice in;
    in.start = 1000;
    in.end = 1960;
    in.slides = {-1};
    struct Case {
        std::int64_t tick;
        double offset;
    } slideIn[] = {{1000, -2}, {1239, -2}, {1240, -1}, {1479, -1}, {1480, 0}, {1900, 0}};
    for (const Case& c : slideIn)
        EXPECT_DOUBLE_EQ(midi::pitchOffsetAt(in, {}, c.tick), c.offset) << c.tick;
    midi::Sequence out;
    midi::emitSlideBends(out, 4, in.start, in.end, in.slides);
    std::vector<std::pair<std::int64_t, int>> expected{{1000, 6827}, {1240, 7509}, {1480, 8192}, {1960, 8192}};
    EXPECT_EQ(bendsOn(out.ownEvents, 4), expected);

    // Copies the start and end of the voice above, so tick 1959 is the last one inside the note,
    // where the slide has fallen a full octave.
    midi::NoteVoice out12 = in;
    out12.slides = {3};
    EXPECT_DOUBLE_EQ(midi::pitchOffsetAt(out12, {}, 1000), 0);
    EXPECT_DOUBLE_EQ(midi::pitchOffsetAt(out12, {}, 1959), -12);

    // The three semitones are crowded into the end of the slide, at 850, 925 and 1000, so the
    // pitch holds at 0 until then. The slide is over at slideEnd, although the voice sounds until
    // 2000.
    midi::NoteVoice shift;  // fret 5 -> 8 over 1000 ticks
    shift.start = 0;
    shift.end = 2000;
    shift.pitch = 69;
    shift.slideTarget = 72;
    shift.slideKind = 4;
    shift.slideEnd = 1000;
    const Case steps[] = {{0, 0}, {840, 0}, {851, 1}, {920, 1}, {926, 2}, {990, 2}, {1000, 3}};
    for (const Case& c : steps)
        EXPECT_DOUBLE_EQ(midi::pitchOffsetAt(shift, {}, c.tick), c.offset) << c.tick;
    std::vector<std::int64_t> ticks;
    midi::addSlideTicks(ticks, shift, shift);
    // Sorting and removing duplicates makes the comparison independent of the order in which the
    // ticks were appended.
    midi::sortUniqueTicks(ticks);
    EXPECT_EQ(ticks, (std::vector<std::int64_t>{850, 925, 1000}));
}

// A bent note takes the track channel if it is free, else the effect channel. If neither can be
// had, the bend is played as separate notes a semitone apart, which is why the number of note-ons
// is checked along with the channels.
TEST(EffectChannels, ChoosingChannels)
{
    auto bent = [](Beat& b, std::size_t i, int quarterTones) { b.notes[i].bend = {{0, 0}, {12, quarterTones}}; };
    struct Case {
        const char* name;
        std::function<void(Track&, Track&)> setup;
        bool secondTrack;
        std::vector<int> bendChannels;  // channels that get pitch bends
        std::size_t bentNotes;          // note-ons of the bent beat
    } cases[] = {
        {"alone: the track channel", [&](Track& t, Track&) { bent(addBeat(t.bars[0], 4, {{1, 0}}), 0, 4); }, false, {0}, 1},
        {"over a sustained note: the effect channel",
         [&](Track& t, Track&) {
             addBeat(t.bars[0], 1, {{6, 0}}, 1);
             bent(addBeat(t.bars[0], 4, {{1, 0}}), 0, 4);
         },
         false, {1}, 1},
        {"both busy: semitone re-strikes",
         [&](Track& t, Track& other) {
             // Voice 1 holds channel 0 and the other track holds channel 1, the effect channel of
             // the first. The bend of 4 quarter tones is then struck at 0, +1 and +2 semitones,
             // giving 3 note-ons.
             addBeat(t.bars[0], 1, {{6, 0}}, 1);
             addBeat(other.bars[0], 1, {{3, 0}});
             bent(addBeat(t.bars[0], 4, {{1, 0}}), 0, 4);
         },
         true, {}, 3},
        {"equal chord bends share a channel",
         [&](Track& t, Track&) {
             Beat& b = addBeat(t.bars[0], 4, {{1, 0}, {2, 0}});
             bent(b, 0, 4);
             bent(b, 1, 4);
         },
         false, {0}, 2},
        {"a third different bend finds no channel",
         [&](Track& t, Track&) {
             // The bends reach 1, 2 and 3 semitones. The first two take channels 0 and 1 with one
             // note-on each; the third is struck at 0, +1, +2 and +3, so 1 + 1 + 4 = 6.
             Beat& b = addBeat(t.bars[0], 4, {{1, 0}, {2, 0}, {3, 0}});
             bent(b, 0, 2);
             bent(b, 1, 4);
             bent(b, 2, 6);
         },
         false, {0, 1}, 6},
    };
    for (const Case& c : cases) {
        Track t = guitar(1);
        t.effectChannel = 1;
        Track other = guitar(1, "Other");
        other.channel = 1;
        // Must run before the tracks are copied into the vector below, or the beats would be
        // missing from the score.
        c.setup(t, other);
        std::vector<Track> tracks{t};
        if (c.secondTrack)
            tracks.push_back(other);
        Score s = scoreOf(tracks);
        for (std::size_t i = 0; i < tracks.size(); ++i)
            trackRecord(s, i)["channel"].erase("effectChannel");  // the typed effect channel holds
        const midi::Sequence seq = midi::renderScore(s, false);
        std::vector<int> channels;
        // Channels are collected in ascending order, so bendChannels has to be listed that way
        // too.
        for (int ch = 0; ch < 16; ++ch)
            if (!bendsOn(seq.eventList(), ch).empty())
                channels.push_back(ch);
        EXPECT_EQ(channels, c.bendChannels) << c.name;
        std::size_t ons = 0;
        // Key 40 is the open sixth string, the sustained note that only keeps the channel busy; it
        // is left out of the count.
        for (const NoteSpan& n : notesOf(seq.eventList(), 0))
            ons += n.on < 960 && n.key != 40 ? 1 : 0;
        EXPECT_EQ(ons, c.bentNotes) << c.name;
        // A channel left off centre or with another range would detune the next note played on it.
        for (int ch : channels) {
            const auto bends = bendsOn(seq.eventList(), ch);
            EXPECT_EQ(bends.back().second, 8192) << c.name << " channel " << ch;
            EXPECT_EQ(rangesOn(seq.eventList(), ch).back(), 12) << c.name << " channel " << ch;
        }
    }
    // Equal bends make one set of pitch bends.
    Track one = guitar(1);
    addBeat(one.bars[0], 4, {{1, 0}}).notes[0].bend = {{0, 0}, {12, 4}};
    Track two = guitar(1);
    Beat& chord = addBeat(two.bars[0], 4, {{1, 0}, {2, 0}});
    chord.notes[0].bend = chord.notes[1].bend = {{0, 0}, {12, 4}};
    // Only the number of bends is compared; a second copy for the second chord note would make it
    // larger.
    EXPECT_EQ(bendsOn(midi::renderScore(scoreOf({one}), false).eventList(), 0).size(),
              bendsOn(midi::renderScore(scoreOf({two}), false).eventList(), 0).size());
}

// Ranges are half-open and kept as start to end, so [200, 300) joins its two neighbours into [100,
// 400). The empty range and channel 16 leave no trace.
TEST(EffectChannels, OccupancyMerges)
{
    midi::ChannelOccupancy port;
    midi::occupyChannel(port, 3, 100, 200);
    midi::occupyChannel(port, 3, 300, 400);
    midi::occupyChannel(port, 3, 200, 300);  // touches both
    midi::occupyChannel(port, 3, 50, 50);    // empty
    midi::occupyChannel(port, 16, 0, 10);    // no such channel
    EXPECT_EQ(port.ranges[3], (std::map<std::int64_t, std::int64_t>{{100, 400}}));
    Track t = guitar();
    t.effectChannel = 9;
    // A successful choice also books the range: this call takes 400 to 500 on channel 3, which is
    // why the next one, for 450 to 460, no longer gets channel 3. The order of these calls
    // matters.
    EXPECT_EQ(midi::chooseEffectChannel(port, 3, nullptr, t, 400, 500), 3) << "touching is not overlapping";
    EXPECT_EQ(midi::chooseEffectChannel(port, 3, nullptr, t, 450, 460), -1) << "channel 9 is never chosen";
    const Json record{{"effectChannel", 7}};
    EXPECT_EQ(midi::chooseEffectChannel(port, 3, &record, t, 450, 460), 7);
    // An empty range gets no channel, even though channel 7 is still free at tick 460.
    EXPECT_EQ(midi::chooseEffectChannel(port, 3, &record, t, 460, 460), -1);
}

// The whole note in voice 1 keeps channel 0 busy, so the fade-in moves to channel 1. Expression
// climbs from 0 during the half note and must end at 127 on tick 1920, or later notes on that
// channel would stay quiet.
TEST(EffectChannels, FadeInAndMixValuesOnTheEffectChannel)
{
    Track t = guitar(2);
    addBeat(t.bars[0], 1, {{2, 0}}, 1);  // holds the track channel
    Beat& fade = addBeat(t.bars[0], 2, {{1, 0}});
    fade.fadeIn = true;
    addBeat(t.bars[0], 2, {{1, 0}}).mixTableChange = Json{{"volume", Json{{"value", 10}, {"duration", 0}}}};
    t.effectChannel = 1;
    Score s = scoreOf({t});
    trackRecord(s, 0)["channel"].erase("effectChannel");
    const midi::Sequence seq = midi::renderScore(s, false);
    std::vector<std::pair<std::int64_t, int>> expression;
    for (const midi::Event& e : seq.eventList())
        if (isController(e, 11))
            expression.emplace_back(e.tick, data2(e));
    // Fatal because front, back and end() - 1 below need a filled list.
    ASSERT_GE(expression.size(), 3u);
    EXPECT_EQ(expression.front(), (std::pair<std::int64_t, int>{0, 0}));
    EXPECT_TRUE(std::is_sorted(expression.begin(), expression.end() - 1,
                               [](auto& a, auto& b) { return a.second < b.second; }));
    EXPECT_EQ(expression.back(), (std::pair<std::int64_t, int>{1920, 127}));
    // The effect channel gets the volume in force at the note start; the
    // change at 1920 lies after the fade-in note.
    std::vector<std::pair<std::int64_t, int>> volumes;
    // Status 0xB1 is a controller on channel 1, the effect channel.
    for (const midi::Event& e : seq.eventList())
        if (status(e) == 0xB1 && data1(e) == 7)
            volumes.emplace_back(e.tick, data2(e));
    EXPECT_EQ(volumes, (std::vector<std::pair<std::int64_t, int>>{{0, 104}, {0, 104}}))
        << "set-up and note start";
}

// Plain vibrato swings 0.25 semitones with a period of 480 ticks, so tick 120 is its first crest,
// where the depth has grown to only 120 / 480 of that.
TEST(PitchCurves, VibratoTiesAndGraceGlides)
{
    midi::NoteVoice v;
    v.start = 0;
    v.end = 4000;
    v.vibrato = true;
    EXPECT_NEAR(midi::pitchOffsetAt(v, {}, 120), 0.25 * 0.25, 1e-9) << "depth grows over 480 ticks";
    EXPECT_NEAR(midi::pitchOffsetAt(v, {}, 480 + 120), 0.25, 1e-9);
    EXPECT_NEAR(midi::pitchOffsetAt(v, {}, 480 + 360), -0.25, 1e-9);
    // The plain vibrato flag stays set, yet the result is exactly 1.0: the wide vibrato replaces
    // the plain one instead of adding to it.
    v.beatVibrato = true;
    EXPECT_NEAR(midi::pitchOffsetAt(v, {}, 480 + 60), 1.0, 1e-9) << "wide vibrato: 240-tick period";
    EXPECT_NEAR(midi::pitchOffsetAt(v, {}, 480 + 180), -1.0, 1e-9);

    // A bend going on over a tie spreads its positions over the whole tie.
    midi::NoteVoice tied;
    tied.start = 0;
    tied.end = 2000;
    // Copied before the continuations are set, so the two parts carry none of their own.
    midi::NoteVoice a = tied, b = tied;
    a.end = 1000;
    a.bend = {{0, 0}, {12, 4}};
    b.start = 1000;
    b.bend = a.bend;
    b.bendContinues = true;
    tied.continuations = {a, b};
    const midi::CurveRanges ranges = midi::curveRanges(tied);
    EXPECT_EQ(ranges.bend[1], (std::pair<std::int64_t, std::int64_t>{0, 2000}));
    // The bend of 4 quarter tones is 2 semitones over 0 to 2000, so the middle gives 1.0. Spread
    // over the first part alone it would already have reached 2.0 here.
    EXPECT_NEAR(midi::pitchOffsetAt(tied, ranges, 1000), 1.0, 1e-9) << "half way through the tie";
    EXPECT_NEAR(midi::pitchOffsetAt(tied, ranges, 2000), 2.0, 1e-9);

    // Grace glides two semitones up: a slide in whole steps, a bend smoothly.
    for (int kind : {1, 2}) {
        midi::NoteVoice g;
        g.start = 0;
        g.end = 240;
        g.pitch = 62;
        g.slideTarget = 64;
        g.slideKind = kind;
        midi::Sequence out;
        midi::emitLightCurve(out, 3, g);
        // A set drops order and repeats, leaving the distinct pitch levels.
        std::set<int> values;
        for (const auto& [tick, value] : bendsOn(out.ownEvents, 3))
            values.insert(value);
        // One semitone is 8192 / 12, rounded to 683, and two are 1365, so the slide knows three
        // levels in all.
        if (kind == 1)
            EXPECT_EQ(values, (std::set<int>{8192, 8192 + 683, 8192 + 1365})) << "slide";
        else
            EXPECT_GT(values.size(), 10u) << "bend";
    }
}

TEST(EffectChannels, SetUpOnceAndChangesInsideTheNote)
{
    // Two bent notes one after the other: one set-up of the channel.
    Track t = guitar(1);
    addBeat(t.bars[0], 4, {{1, 0}}).notes[0].bend = {{0, 0}, {12, 4}};
    addBeat(t.bars[0], 4, {{1, 0}}).notes[0].bend = {{0, 0}, {12, 2}};
    const midi::Sequence s = midi::renderScore(scoreOf({t}), false);
    const auto programs = eventsWhere(s.eventList(), [](const midi::Event& e) { return status(e) == 0xC0; });
    EXPECT_EQ(programs.size(), 2u) << "the track set-up and the channel set-up";
    // One range from the set-up plus a start and an end for each of the two notes: 1 + 2 * 2 = 5.
    EXPECT_EQ(rangesOn(s.eventList(), 0), (std::vector<int>{12, 12, 12, 12, 12}));

    // A volume change inside a note on the effect channel reaches it there.
    Track e = guitar(1);
    e.effectChannel = 1;
    addBeat(e.bars[0], 2, {{1, 0}}).notes[0].bend = {{0, 0}, {12, 4}};
    addBeat(e.bars[0], 4, {{6, 0}}, 1);  // voice 1 holds the track channel
    // Starts at tick 960, halfway through the bent half note. Mix values are scaled by 8, so 8 is
    // expected as volume 64.
    addBeat(e.bars[0], 4, {{6, 0}}, 1).mixTableChange = Json{{"volume", Json{{"value", 8}, {"duration", 0}}}};
    Score score = scoreOf({e});
    trackRecord(score, 0)["channel"].erase("effectChannel");
    const midi::Sequence q = midi::renderScore(score, false);
    std::vector<std::pair<std::int64_t, int>> effectVolumes;
    for (const midi::Event& x : q.eventList())
        if (status(x) == 0xB1 && data1(x) == 7)
            effectVolumes.emplace_back(x.tick, data2(x));
    EXPECT_EQ(effectVolumes, (std::vector<std::pair<std::int64_t, int>>{{0, 104}, {0, 104}, {960, 64}}))
        << "set-up, the volume at the note start, the change inside the note";
}
