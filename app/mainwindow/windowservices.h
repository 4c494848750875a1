#pragma once

#include "gp/gp.h"
#include "model/json.h"
#include "model/score.h"
#include "playback/output.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <cstdint>
#include <functional>
#include <vector>

class MainWindow;
class SongsterrBrowser;

// The services of a main window that can be swapped (an unset entry is the
// real one) and the counters the window keeps of its own work. A
// default-constructed record is the program's; tests and benchmarks hand in
// their own to the constructor.
struct WindowServices {
    // Reader of the load task; scoreProgressReader when unset.
    std::function<tavlo::Score(const QString&)> scoreReader;
    // Reader of the load task that reports its progress (and stops when the
    // progress function returns false); tavlo::gp::readScore when unset.
    std::function<tavlo::Score(const QString&, const tavlo::gp::ReadProgress&)> scoreProgressReader;
    // The output ports the device list offers (listOutputPorts when unset);
    // `outputPortNames` is the older form whose ids are the list indices.
    std::function<std::vector<tavlo::midi::PortInfo>()> outputPorts;
    std::function<QStringList()> outputPortNames;
    // The MIDI input ports (listInputPorts when unset).
    std::function<std::vector<tavlo::midi::PortInfo>()> inputPorts;
    // Where the input messages come from (pollInput of the open port when unset).
    std::function<std::vector<std::uint32_t>()> midiInputSource;
    // What an effect dialog command answers without its dialog: the edited
    // beat record, or null (cancelled); unset: nothing is answered.
    std::function<tavlo::Json(const QString& id)> effectDialogAnswer;
    // Makes the tab browser on first use; unset: a browser of the program's
    // own hosts with the window as parent.
    std::function<SongsterrBrowser*(MainWindow*)> tabBrowserFactory;
    // Starts the pattern editor: a program and its arguments, never a shell
    // (startDetachedProgram when unset).
    std::function<bool(const QString& program, const QStringList& arguments)> launchProgram;
    // Runs an update check (manual flag); installed by the program's start-up.
    std::function<void(bool manual)> checkForUpdates;

    // Instrument-pane refreshes that computed.
    int instrumentViewComputations = 0;
    // Piano-roll stripe and gutter replacements.
    int pianoRollStripeUpdates = 0;
    int pianoRollGutterUpdates = 0;
    // Drum pattern library reads, successful and failed.
    int drumPatternReads = 0;
    // Instrument cell texts made (counted by a const function).
    mutable int instrumentLabelCount = 0;
};
