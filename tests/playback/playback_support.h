#pragma once

// Small typed scores with a document, and readers of rendered events.

#include "model/score.h"
#include "playback/render.h"
#include "score_builders.h"

#include <initializer_list>
#include <vector>

namespace tavlo::playbacktest {

using test::addBar;
using test::addBeat;
using test::guitar;

// A score of the tracks whose document holds one default track record per
// track (solo, mute, port, channel record).
Score scoreOf(std::vector<Track> tracks, int tempo = 120);
Json& trackRecord(Score& score, std::size_t track);
Beat& addRest(Bar& bar, int value, int voice = 0);

inline int status(const midi::Event& e) { return int(e.message & 0xff); }
inline int data1(const midi::Event& e) { return int((e.message >> 8) & 0xff); }
inline int data2(const midi::Event& e) { return int((e.message >> 16) & 0xff); }
inline int portIndex(const midi::Event& e) { return int((e.message >> 24) & 0xff); }
inline bool isNoteOn(const midi::Event& e) { return (status(e) & 0xf0) == 0x90 && data2(e) != 0; }
inline bool isNoteOff(const midi::Event& e)
{
    return (status(e) & 0xf0) == 0x80 || ((status(e) & 0xf0) == 0x90 && data2(e) == 0);
}
inline bool isController(const midi::Event& e, int number)
{
    return (status(e) & 0xf0) == 0xB0 && data1(e) == number;
}

// The events of the list that satisfy the predicate.
template <typename Pred>
std::vector<midi::Event> eventsWhere(const std::vector<midi::Event>& events, Pred pred)
{
    std::vector<midi::Event> out;
    for (const midi::Event& e : events)
        if (pred(e))
            out.push_back(e);
    return out;
}

struct NoteSpan {
    std::int64_t on = 0;
    std::int64_t off = 0;
    int key = 0;
    int velocity = 0;
    int channel = 0;

    friend bool operator==(const NoteSpan&, const NoteSpan&) = default;
};
// Note-on/note-off pairs of one track, by start then key.
std::vector<NoteSpan> notesOf(const std::vector<midi::Event>& events, int track = 0);

// Pitch-bend values (0..16383) on one channel with their ticks.
std::vector<std::pair<std::int64_t, int>> bendsOn(const std::vector<midi::Event>& events, int channel);

}  // namespace tavlo::playbacktest
