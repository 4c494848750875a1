#pragma once

// Recording outputs for main-window tests: the synthesizer's id 0 and the
// ALSA port "Keys / Out [0]" (0x1400), recorded while the fixture lives and
// listed by the windows made with `services()`.

#include "../playback/recording_output.h"
#include "mainwindow/mainwindow.h"
#include "windowtest.h"

#include <QTest>

#include <chrono>
#include <memory>
#include <thread>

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

    // The same wait without running the event loop, so that the window's
    // timers (the playback poll above all) cannot change its state meanwhile.
    template <typename F>
    static bool waitForSent(midi::testing::RecordingOutput& output, F match, int ms = 5000)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        do {
            for (std::uint32_t m : output.messages())
                if (match(m))
                    return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        } while (std::chrono::steady_clock::now() < deadline);
        return false;
    }

    std::shared_ptr<midi::testing::RecordingOutput> synth = std::make_shared<midi::testing::RecordingOutput>();
    std::shared_ptr<midi::testing::RecordingOutput> keys = std::make_shared<midi::testing::RecordingOutput>();
};

}  // namespace tavlo::test
