// The document a track properties edit commits: the edited track in place,
// its channel settings carried along the chain of tracks sharing a channel
// on the same port, and nothing else touched.

#include "dialogs/trackproperties.h"
#include "model/access.h"
#include "document_paths.h"

#include <gtest/gtest.h>

#include <exception>
#include <vector>

using tavlo::Json;
using tavlo::dialogs::withTrackRecord;

namespace {

struct TrackSpec {
    int port;
    int channel;
    int effectChannel;
};

Json documentOf(const std::vector<TrackSpec>& specs)
{
    Json tracks = Json::array();
    for (const TrackSpec& spec : specs) {
        Json channel = Json::object();
        channel["channel"] = spec.channel;
        channel["effectChannel"] = spec.effectChannel;
        channel["volume"] = 10;
        channel["instrument"] = 25;
        Json track = Json::object();
        track["port"] = spec.port;
        track["channel"] = channel;
        track["name"] = "Track";
        tracks.push_back(track);
    }
    Json doc = Json::object();
    tavlo::test::songTracks(doc) = tracks;
    return doc;
}

}  // namespace

TEST(TrackRecord, ChannelSettingsFollowTheSharedChannelChain)
{
    // Port 1: 0 (0/1), 1 (2/3), 2 (3/4, reached from 1 through 3), 3 (6/7);
    // port 2: 4 (2/5) shares a channel number but not the port.
    const std::vector<TrackSpec> specs{{1, 0, 1}, {1, 2, 3}, {1, 3, 4}, {1, 6, 7}, {2, 2, 5}};
    struct Case {
        const char* why;
        int track;
        int channel;  // the edited track's new main channel
        int volume;   // its new volume
        std::vector<int> volumes;
    };
    const Case cases[] = {
        {"a volume change reaches the tracks chained to the new channel", 0, 2, 99, {99, 99, 99, 10, 10}},
        {"the chain starts from both channels of the edited track", 3, 3, 50, {10, 50, 50, 50, 10}},
        {"channels of its own keep the change to the track", 3, 9, 70, {10, 10, 10, 70, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const Json doc = documentOf(specs);
        Json edited = tavlo::trackRecord(doc, c.track);
        edited["name"] = "Edited";
        edited["channel"]["channel"] = c.channel;
        edited["channel"]["volume"] = c.volume;
        const Json result = withTrackRecord(doc, c.track, edited);
        const Json& tracks = tavlo::trackList(result);
        ASSERT_EQ(tracks.size(), specs.size());
        EXPECT_EQ(tracks[size_t(c.track)], edited);
        for (size_t t = 0; t < specs.size(); ++t) {
            SCOPED_TRACE(t);
            EXPECT_EQ(tracks[t]["channel"]["volume"], c.volumes[t]);
            // Only the settings travel: the other tracks keep their own
            // channels and names.
            if (int(t) != c.track) {
                EXPECT_EQ(tracks[t]["channel"]["channel"], specs[t].channel);
                EXPECT_EQ(tracks[t]["name"], "Track");
            }
        }
    }
}

TEST(TrackRecord, AMissingTrackThrowsAndLeavesNoDocument)
{
    const Json doc = documentOf({{1, 0, 1}});
    EXPECT_THROW(withTrackRecord(doc, 1, tavlo::trackRecord(doc, 0)), std::exception);
    EXPECT_THROW(withTrackRecord(Json::object(), 0, Json::object()), std::exception);
}
