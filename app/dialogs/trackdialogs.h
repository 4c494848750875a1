#pragma once

// The two track dialogs of the track properties command: the full track
// dialog and the instrument dialog. Their pages are not built yet: each
// shows the track's name and hands back its record; a test sets the result
// through `execHook`; each run is counted and recorded in the call log.

#include "model/json.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace tavlo {

class AddTrackPropertiesDialog : public QDialog {
public:
    AddTrackPropertiesDialog(const Json& track, QWidget* parent, QString settingsFile, bool newTrack,
                             QStringList patchNames);

    int exec() override;
    // The edited track record; valid after an accepted run.
    const Json& result() const { return edited; }

    std::function<void()> tuningLibraryChanged;
    std::function<void(int pitch)> listenPitch;
    std::function<void(const QList<int>& pitches)> listenPitches;

    Json edited;
    QString settingsFile;
    bool newTrack = false;
    QStringList patchNames;

    // Replaces the modal run (tests): may change `edited`, returns the result code.
    static std::function<int(AddTrackPropertiesDialog&)> execHook;
    static int execCount;
};

class InstrumentDialog : public QDialog {
public:
    InstrumentDialog(const Json& track, QStringList patchNames, QWidget* parent, bool generalMidi);

    int exec() override;
    const Json& result() const { return edited; }

    std::function<void(int program, int bank)> listen;

    Json edited;
    QStringList patchNames;
    bool generalMidi = true;

    static std::function<int(InstrumentDialog&)> execHook;
    static int execCount;
};

}  // namespace tavlo
