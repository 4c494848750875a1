/*
 * Builds small scores whose typed tracks and JSON document hold the same number of tracks, and
 * turns rendered event lists back into notes and bends for comparison. The readers select by track
 * or by channel and ignore the port byte, so equal channels on two ports are read as one.
 */
#include "playback_support.h"

#include "model/defaults.h"
#include "model/access.h"

#include <algorithm>
#include <map>

namespace tavlo::playbacktest {

Score scoreOf(std::vector<Track> tracks, int tempo)
{
    Score s;
    s.tracks = std::move(tracks);
    s.tempo = tempo;
    // The first track alone decides the bar count; an empty list gives zero.
    s.barCount = s.tracks.empty() ? 0 : int(s.tracks.front().bars.size());
    Json song = gp::defaultObject("Song");
    song["tracks"] = Json::array();
    for (std::size_t i = 0; i < s.tracks.size(); ++i)
        song["tracks"].push_back(gp::defaultObject("Track"));
    s.document = Json::object();
    s.document["song"] = std::move(song);
    return s;
}

Json& trackRecord(Score& score, std::size_t track)
{
    return tavlo::trackRecord(score.document, track);
}

Beat& addRest(Bar& bar, int value, int voice)
{
    return addBeat(bar, value, {}, voice, 2);
}

std::vector<NoteSpan> notesOf(const std::vector<midi::Event>& events, int track)
{
    std::map<std::pair<int, int>, std::vector<NoteSpan>> open;
    std::vector<NoteSpan> out;
    for (const midi::Event& e : events) {
        if (e.track != track)
            continue;
        const int channel = status(e) & 15;
        if (isNoteOn(e)) {
            // Equal keys on one channel queue up and a note-off ends the oldest: note-ons at 0 and
            // 10 with note-offs at 20 and 30 give 0-20 and 10-30. A note without an end is
            // dropped.
            open[{channel, data1(e)}].push_back(NoteSpan{e.tick, -1, data1(e), data2(e), channel});
        } else if (isNoteOff(e)) {
            auto& list = open[{channel, data1(e)}];
            if (!list.empty()) {
                NoteSpan n = list.front();
                list.erase(list.begin());
                n.off = e.tick;
                out.push_back(n);
            }
        }
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const NoteSpan& a, const NoteSpan& b) { return a.on != b.on ? a.on < b.on : a.key < b.key; });
    return out;
}

std::vector<std::pair<std::int64_t, int>> bendsOn(const std::vector<midi::Event>& events, int channel)
{
    std::vector<std::pair<std::int64_t, int>> out;
    // The low seven bits come first: data bytes 0 and 64 give 64 << 7 = 8192, the centre.
    for (const midi::Event& e : events)
        if (status(e) == (0xE0 | channel))
            out.emplace_back(e.tick, data1(e) | data2(e) << 7);
    return out;
}

}  // namespace tavlo::playbacktest
