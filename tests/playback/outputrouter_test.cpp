// The logical ports resolved over a device list, without a window.

#include "playback/outputrouter.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

using tavlo::midi::OutputRouter;

namespace {

// Two devices around the "None" entry, as the window lists them.
OutputRouter listed()
{
    // The entry with id -1 sits between the real devices, so ids 3 and 5 cannot be mistaken for
    // list positions.
    OutputRouter router;
    router.setDevices({{QStringLiteral("Synth A"), 3}, {QStringLiteral("None"), -1}, {QStringLiteral("Synth B"), 5}});
    return router;
}

// Sets the devices of ports 1 and 2 by name. Ports 3 and 4 keep an empty name, which stands for
// the default device, here the first in the list.
Preferences devices(const char* first, const char* second, int metronomePort = 1)
{
    Preferences preferences;
    preferences.playbackDevice = QLatin1String(first);
    preferences.playbackDevices = {QLatin1String(second), QString(), QString()};
    preferences.metronomePort = metronomePort;
    return preferences;
}

}  // namespace

TEST(OutputRouter, DeviceIdsAreExactNamesOfListedDevices)
{
    const OutputRouter router = listed();
    // Names must match exactly, including case, so "synth b" finds nothing. The empty name gives
    // the first device, and -1 covers both "no output" and "not found".
    const std::pair<const char*, int> ids[] = {
        {"", 3}, {"Synth B", 5}, {"synth b", -1}, {"None", -1}, {"@none", -1}, {"Gone", -1},
    };
    for (const auto& [name, id] : ids)
        EXPECT_EQ(router.deviceId(QLatin1String(name)), id) << name;
    EXPECT_EQ(OutputRouter().deviceId(QString()), -1) << "an empty list has no default device";

    const Preferences preferences = devices("Synth B", "@none");
    EXPECT_EQ(router.trackOutput(preferences, tavlo::Json::object()), 5) << "a track without a port plays on port 1";
    EXPECT_EQ(router.trackOutput(preferences, tavlo::Json{{"port", 2}}), -1);
    EXPECT_EQ(router.trackOutput(preferences, tavlo::Json{{"port", 9}}), 3) << "a port above 4 is port 4 (default)";
}

TEST(OutputRouter, ResolutionOfTheHeardPortsAndTheMetronome)
{
    // The ids are indexed by port minus one. An empty `audible` list means that no track is muted.
    struct Case {
        const char* name;
        Preferences preferences;
        std::vector<std::int32_t> trackPorts;
        std::vector<bool> audible;
        bool metronome;
        std::array<int, 4> ids;
        bool ok;
        const char* problem;
    };
    // In the first row port 1 gets device 3 and port 2 fails; ok stays true because something can
    // still be heard, but the problem names port 2. Choosing "@none" for a track's port is no
    // problem, whereas a metronome with nothing else to play and no output is reported.
    const Case cases[] = {
        {"one port missing", devices("", "Gone"), {1, 2}, {}, false, {3, -1, -1, -1}, true,
         "Audio output unavailable on port 2."},
        {"muted track's port is not examined", devices("", "Gone"), {1, 2}, {true, false}, false, {3, -1, -1, -1},
         true, ""},
        {"no output is a choice", devices("@none", ""), {1}, {}, false, {-1, -1, -1, -1}, false, ""},
        {"only the metronome, set to no output", devices("", "@none", 2), {1}, {false}, true, {-1, -1, -1, -1},
         false, "Audio output unavailable on port 2."},
        {"only the metronome, listed", devices("", "", 2), {}, {}, true, {-1, 3, -1, -1}, true, ""},
        {"ports outside 1..4 are not played", devices("Gone", ""), {0, 5}, {}, false, {-1, -1, -1, -1}, true, ""},
    };
    const OutputRouter router = listed();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const tavlo::midi::OutputResolution result = router.resolve(c.preferences, c.trackPorts, c.audible, c.metronome);
        EXPECT_EQ(result.ids, c.ids);
        EXPECT_EQ(result.ok, c.ok);
        EXPECT_EQ(result.problem, QLatin1String(c.problem));
        // Reportable covers a result that is not ok as well as one that plays but has a problem
        // text.
        EXPECT_EQ(result.reportable(), !c.ok || *c.problem);
    }
}

TEST(OutputRouter, MissingDevicesAndTheStartupPort)
{
    // The ports are given per track and the mute flags run in parallel to them, so {1, 2} with
    // {true, false} leaves out port 2.
    const OutputRouter router = listed();
    EXPECT_TRUE(router.missesDevice(devices("", "Gone"), {2}, {}));
    EXPECT_FALSE(router.missesDevice(devices("", "Gone"), {1, 2}, {true, false})) << "the track on port 2 is muted";
    EXPECT_FALSE(router.missesDevice(devices("", "@none"), {2}, {})) << "no output is not missing";

    // Port 1 is set to no output, so the next used port is chosen. "Gone" still counts: the
    // function is static and sees names, not the device list.
    EXPECT_EQ(OutputRouter::startupPort(devices("@none", "Gone"), {true, true, false, false}), 2);
    EXPECT_EQ(OutputRouter::startupPort(devices("", ""), {false, false, true, false}), 3);
    // 0 means that no used port wants an output; real ports start at 1.
    EXPECT_EQ(OutputRouter::startupPort(devices("@none", "@none"), {true, true, false, false}), 0);
}
