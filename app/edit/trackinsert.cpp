// "Track_Insert": a complete track record with free MIDI channels for the
// track properties dialog to finish.

#include "edit/trackinsert.h"

#include "edit/template.h"
#include "model/access.h"
#include "model/defaults.h"

#include <algorithm>
#include <set>
#include <string>

namespace tavlo::editing {

namespace {

int portOf(const Json& track)
{
    return track.is_object() ? intField(track, "port", 1) : 1;
}

// A missing or non-boolean flag counts as not percussion.
bool isPercussion(const Json& track)
{
    const auto flag = track.find("isPercussionTrack");
    return flag != track.end() && flag->is_boolean() && flag->get<bool>();
}

}  // namespace

// With channels 0 and 1 taken on port 1, the track gets port 1, channel 2 and effect channel 3.
void allocateTrackChannels(Json& track, const Json& tracks, int cursorTrack)
{
    for (int port = 1; port <= 4; ++port) {
        std::set<int> used;
        for (const Json& other : tracks) {
            if (!other.is_object() || portOf(other) != port)
                continue;
            const auto channel = other.find("channel");
            if (channel == other.end() || !channel->is_object())
                continue;
            // The fallback -1 matches no channel from 0 to 15, so an absent field blocks nothing.
            used.insert(intField(*channel, "channel", -1));
            used.insert(intField(*channel, "effectChannel", -1));
        }
        int channel = -1;
        for (int c = 0; c < 16 && channel < 0; ++c)
            if (c != 9 && !used.count(c))
                channel = c;
        if (channel < 0)
            continue;
        // `channel` is the lowest free one, so searching above it covers all the others. If only
        // 15 is free, both fields get 15.
        int effect = channel;
        for (int c = channel + 1; c < 16; ++c)
            if (c != 9 && !used.count(c)) {
                effect = c;
                break;
            }
        track["port"] = port;
        track["channel"]["channel"] = channel;
        track["channel"]["effectChannel"] = effect;
        return;
    }
    // Reached only when no port has a free channel. An invalid cursor track means port 1, and a
    // port of 7 is held to 4.
    const bool cursorValid = cursorTrack >= 0 && size_t(cursorTrack) < tracks.size();
    const int port = std::clamp(cursorValid ? portOf(tracks[size_t(cursorTrack)]) : 1, 1, 4);
    track["port"] = port;
    for (const Json& other : tracks) {
        if (!other.is_object() || portOf(other) != port || isPercussion(other))
            continue;
        const auto channel = other.find("channel");
        if (channel != other.end() && channel->is_object())
            track["channel"] = *channel;
        return;
    }
}

// Starts from the template's guitar track, so fields not set here keep the template's values.
Json newTrackRecord(const Json& tracks, int barCount, int index, bool drums, int cursorTrack)
{
    Json track = newScoreDocument().at("song").at("tracks").at(0);
    track["name"] = drums ? std::string("Drums") : "Track " + std::to_string(tracks.size() + 1);
    // Provisional: commitTrackChange renumbers all tracks when the step is applied.
    track["number"] = index + 1;
    track["port"] = 1;
    // Replaces the template's single measure with one per bar, as the reader checks the track
    // against the song's bars.
    Json measures = Json::array();
    for (int bar = 0; bar < barCount; ++bar) {
        Json measure = gp::defaultObject("Measure");
        measure["headerIndex"] = bar;
        measures.push_back(std::move(measure));
    }
    track["measures"] = std::move(measures);
    if (drums) {
        track["isPercussionTrack"] = true;
        // Channels count from 0, so 9 is MIDI channel 10, the General MIDI percussion channel. The
        // allocator skips it, and drum tracks may share it.
        track["channel"]["channel"] = 9;
        track["channel"]["effectChannel"] = 9;
        track["channel"]["instrument"] = 0;
        track["color"] = Json{{"r", 0}, {"g", 0}, {"b", 255}};
        track["fretCount"] = 87;
        for (Json& string : track["strings"])
            string["value"] = 0;
    } else {
        // Set before allocation, whose fallback replaces the whole channel record, instrument
        // included.
        track["channel"]["instrument"] = 30;
        allocateTrackChannels(track, tracks, cursorTrack);
    }
    return track;
}

}  // namespace tavlo::editing
