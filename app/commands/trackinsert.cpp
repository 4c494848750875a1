// "Track_Insert": the kind and place of the new track, a complete track
// record with free MIDI channels, the track properties dialog, and one undo
// step "Add track".

#include "mainwindow/mainwindow.h"

#include "dialogs/trackdialogs.h"
#include "edit/template.h"
#include "mainwindow/calllog.h"
#include "model/access.h"
#include "model/defaults.h"
#include "view/scorepage.h"

#include <QButtonGroup>

#include <algorithm>
#include <set>
#include <stdexcept>

using tavlo::Json;

namespace {

// A record that is not an object counts as port 1, the same as a track that names no port.
int portOf(const Json& track)
{
    return track.is_object() ? tavlo::intField(track, "port", 1) : 1;
}

// Gives an instrument track the first port with a free channel (9 is kept
// for drums), or the cursor track's port and the channels of its first
// pitched track when all four are full.
void allocateChannels(Json& track, const Json& tracks, int cursorTrack)
{
    for (int port = 1; port <= 4; ++port) {
        // Both the main and the effect channel of a track count as taken. A missing number reads
        // as -1, which matches no channel from 0 to 15 and so blocks nothing.
        std::set<int> used;
        for (const Json& other : tracks) {
            if (portOf(other) != port || !other.is_object())
                continue;
            const Json channel = other.value("channel", Json::object());
            used.insert(tavlo::intField(channel, "channel", -1));
            used.insert(tavlo::intField(channel, "effectChannel", -1));
        }
        int channel = -1;
        for (int c = 0; c < 16 && channel < 0; ++c)
            if (c != 9 && !used.count(c))
                channel = c;
        // No free channel on this port, so the next one is tried. Nothing has been written to the
        // track yet.
        if (channel < 0)
            continue;
        // The effect channel is the next free one above the main channel. With 0 to 7 taken the
        // track gets 8 and 10, since 9 is skipped; with only 15 free both are 15.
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
    // A cursor outside the track list falls back to port 1, and a stored port outside 1 to 4 is
    // clamped.
    const int port = std::clamp(cursorTrack >= 0 && size_t(cursorTrack) < tracks.size()
                                    ? portOf(tracks[size_t(cursorTrack)]) : 1,
                                1, 4);
    track["port"] = port;
    for (const Json& other : tracks) {
        if (portOf(other) != port || !other.is_object())
            continue;
        const auto percussion = other.find("isPercussionTrack");
        if (percussion != other.end() && percussion->is_boolean() && percussion->get<bool>())
            continue;
        // The whole channel record is copied, so the instrument set before this call is replaced
        // too. Only the first pitched track on the port is consulted; without one the track keeps
        // the channels it came with.
        const auto channel = other.find("channel");
        if (channel != other.end() && channel->is_object())
            track["channel"] = *channel;
        return;
    }
}

}  // namespace

void MainWindow::insertTrackCommand()
{
    if (!score || drumPatternFile)
        return;
    const Json& tracks = score->document.at("song").at("tracks");
    if (tracks.size() >= 256)
        throw std::runtime_error("A score supports at most 256 tracks.");
    tavlo::AddTrackDialog choice(this);
    if (choice.exec() != QDialog::Accepted)
        return;
    // Playback stops only once the first dialog is accepted, so cancelling that choice leaves it
    // running.
    stopPlayback();
    const int count = int(tracks.size());
    const int cursor = scorePage ? scorePage->currentTrack : 0;
    const int position = choice.positionGroup->checkedId();
    // With four tracks and the cursor on 1, ids 0, 2 and 3 give index 0, 1 and 2. Any other id,
    // including -1 for no checked button, appends at 4.
    const int index = position == 0 ? 0 : position == 2 ? cursor : position == 3 ? cursor + 1 : count;
    const bool drums = choice.typeGroup->checkedId() == 1;

    Json track = tavlo::editing::newScoreDocument().at("song").at("tracks").at(0);
    track["name"] = drums ? std::string("Drums") : "Track " + std::to_string(count + 1);
    track["number"] = index + 1;
    track["port"] = 1;
    // One default measure is made for each bar of the score, and its headerIndex ties it to the
    // header that bar shares with the other tracks.
    Json measures = Json::array();
    for (int bar = 0; bar < score->barCount; ++bar) {
        Json measure = tavlo::gp::defaultObject("Measure");
        measure["headerIndex"] = bar;
        measures.push_back(std::move(measure));
    }
    track["measures"] = std::move(measures);
    // Drums take channel 9 for both roles on port 1 and skip the channel search, because
    // allocateChannels never hands out 9.
    if (drums) {
        track["isPercussionTrack"] = true;
        track["channel"]["channel"] = 9;
        track["channel"]["effectChannel"] = 9;
        track["channel"]["instrument"] = 0;
        track["color"] = Json{{"r", 0}, {"g", 0}, {"b", 255}};
        track["fretCount"] = 87;
        for (Json& string : track["strings"])
            string["value"] = 0;
    } else {
        track["channel"]["instrument"] = 30;
        allocateChannels(track, tracks, cursor);
    }

    // The dialog edits the prepared record, and the score is untouched until changeTracks runs
    // below. The patch names are fetched here because the port is settled only after allocation.
    tavlo::AddTrackPropertiesDialog dialog(track, this, settingsFile, true, portPatchNames(track));
    dialog.tuningLibraryChanged = [this] { scorePage->relayout(false, -1); };
    dialog.listenPitches = [](const QList<int>& pitches) {
        QStringList numbers;
        for (int pitch : pitches)
            numbers << QString::number(pitch);
        tavlo::recordCall(QStringLiteral("auditionTrackPitches"), numbers);
    };
    dialog.listenPitch = [&dialog](int pitch) { dialog.listenPitches({pitch}); };
    const int result = dialog.exec();
    // Runs for both results, so no preview goes on sounding after a cancel.
    previewPlayer.stop();
    if (result == QDialog::Accepted)
        changeTracks(-1, index, dialog.result());
}
