// "Track_Insert": the kind and place of the new track, a complete track
// record with free MIDI channels, the track properties dialog, and one undo
// step "Add track".

#include "mainwindow/mainwindow.h"

#include "mainwindow/dialogframe.h"
#include "dialogs/trackdialogs.h"
#include "edit/template.h"
#include "model/access.h"
#include "model/defaults.h"
#include "view/scorepage.h"

#include <QButtonGroup>

#include <stdexcept>

using tavlo::Json;

void MainWindow::insertTrackCommand()
{
    if (!session.score || session.drumPatternFile)
        return;
    const Json& tracks = session.score->document.at("song").at("tracks");
    // Checked before the dialog opens, so the user does not fill it in for nothing.
    if (tracks.size() >= 256)
        throw std::runtime_error("A score supports at most 256 tracks.");
    tavlo::AddTrackDialog choice(this);
    if (choice.exec() != QDialog::Accepted)
        return;
    stopPlayback();
    const int count = int(tracks.size());
    const int cursor = scorePage ? scorePage->currentTrack : 0;
    const int position = choice.positionGroup->checkedId();
    // With the cursor on index 1 of 4 tracks, button 0 gives 0, button 2 gives 1 (before the
    // current track), button 3 gives 2 (after it), and otherwise the track goes to the end at 4.
    const int index = position == 0 ? 0 : position == 2 ? cursor : position == 3 ? cursor + 1 : count;
    const bool drums = choice.typeGroup->checkedId() == 1;

    Json track = tavlo::editing::newScoreDocument().at("song").at("tracks").at(0);
    track["name"] = drums ? std::string("Drums") : "Track " + std::to_string(count + 1);
    track["number"] = index + 1;
    track["port"] = 1;
    Json measures = Json::array();
    // One measure for each bar, with matching header indexes, because changeTracks reads the
    // record against the song's bar headers.
    for (int bar = 0; bar < session.score->barCount; ++bar) {
        Json measure = tavlo::gp::defaultObject("Measure");
        measure["headerIndex"] = bar;
        measures.push_back(std::move(measure));
    }
    track["measures"] = std::move(measures);
    if (drums) {
        track["isPercussionTrack"] = true;
        // Channels are stored from 0, so 9 is the channel shown as 10, the only one
        // chooseTrackChannel offers to a percussion track.
        track["channel"]["channel"] = 9;
        track["channel"]["effectChannel"] = 9;
        track["channel"]["instrument"] = 0;
        track["color"] = Json{{"r", 0}, {"g", 0}, {"b", 255}};
        track["fretCount"] = 87;
        for (Json& string : track["strings"])
            string["value"] = 0;
    } else {
        track["channel"]["instrument"] = 30;
        tavlo::allocateTrackChannels(track, tracks, cursor);
    }

    tavlo::AddTrackPropertiesDialog dialog(track, this, settingsFile, true, portPatchNames(track));
    dialog.tuningLibraryChanged = [this] { scorePage->relayout(false, -1); };
    // The strings sound with the instrument the new track will get.
    dialog.listenPitches = [this, &track, &dialog](const QList<int>& pitches) {
        // The instrument is read from the dialog at the moment of listening, so a choice made
        // there is heard before it is accepted.
        auditionTrackPitches(track, pitches, dialog.instrument, &dialog);
    };
    dialog.listenPitch = [&dialog](int pitch) { dialog.listenPitches({pitch}); };
    const int result = dialog.exec();
    transport.previewPlayer().stop();
    // Until here the track is a separate record, so cancelling leaves the score as it was. The -1
    // asks changeTracks for an insertion at `index`.
    if (result == QDialog::Accepted)
        changeTracks(-1, index, dialog.result());
}
