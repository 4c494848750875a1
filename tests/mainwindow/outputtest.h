#pragma once

// Recording outputs for main-window tests: the synthesizer's id 0 and the
// ALSA port "Keys / Out [0]" (0x1400), recorded while the fixture lives and
// listed by the windows made with `services()`.

#include "../playback/recording_output.h"
#include "mainwindow/mainwindow.h"
#include "windowtest.h"

#include <QTest>

#include <memory>

namespace tavlo::test {

inline constexpr int keysPort = 0x1400;

struct RecordedOutputs {
    RecordedOutputs()
    {
        application();
        midi::testing::putConnection(0, {}, synth);
        midi::testing::putConnection(keysPort, {}, keys);
    }
    ~RecordedOutputs() { silenceOutputs(); }
    // Window services whose output list is the two recorded outputs.
    static WindowServices services()
    {
        WindowServices services;
        services.outputPorts = [] {
            return std::vector<midi::PortInfo>{{0, "FluidSynth (General MIDI)"}, {keysPort, "Keys / Out [0]"}};
        };
        return services;
    }
    RecordedOutputs(const RecordedOutputs&) = delete;
    RecordedOutputs& operator=(const RecordedOutputs&) = delete;

    // Waits (at most `ms`) until `output` has recorded a message for which `match` holds.
    template <typename F>
    static bool waitFor(midi::testing::RecordingOutput& output, F match, int ms = 5000)
    {
        return QTest::qWaitFor(
            [&] {
                for (std::uint32_t m : output.messages())
                    if (match(m))
                        return true;
                return false;
            },
            ms);
    }

    std::shared_ptr<midi::testing::RecordingOutput> synth = std::make_shared<midi::testing::RecordingOutput>();
    std::shared_ptr<midi::testing::RecordingOutput> keys = std::make_shared<midi::testing::RecordingOutput>();
};

}  // namespace tavlo::test
