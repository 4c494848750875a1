#pragma once

// The track properties command: one of the two track dialogs, the questions
// that protect the notes when strings go or the tuning changes, and the
// document with the edited track, whose channel settings also reach the
// tracks sharing its channel.

#include "model/json.h"
#include "score/cursor.h"

#include <QList>
#include <QString>
#include <QStringList>

class QWidget;

namespace tavlo {
struct Score;
}

namespace tavlo::dialogs {

// What the track properties command needs of the window.
class TrackPropertiesHost {
public:
    // The open score; null without one.
    virtual const Score* propertiesScore() const = 0;
    // A load or a save runs: the command does nothing.
    virtual bool propertiesLocked() const = 0;
    // The track the command edits and the cursor the commit starts from.
    virtual Cursor propertiesCursor() const = 0;
    // Playback stops before a dialog opens.
    virtual void stopForProperties() = 0;
    // The program names of the patch set of `track`'s port, and whether
    // `port` (1..4) plays "General MIDI".
    virtual QStringList propertiesPatchNames(const Json& track) const = 0;
    virtual bool generalMidiPort(int port) const = 0;
    // The dialogs' listen buttons, and the end of what they started.
    virtual void listenInstrument(const Json& track, int program, int bank) = 0;
    virtual void listenPitches(const Json& track, const QList<int>& pitches, int program, const QWidget* dialog) = 0;
    virtual void stopListening() = 0;
    // The user's tuning library changed while the dialog was open.
    virtual void tuningLibraryChanged() = 0;
    // The parent of the dialogs and the settings file they remember in.
    virtual QWidget* propertiesParent() = 0;
    virtual QString propertiesSettingsFile() const = 0;
    // One undo step "Track properties" to `document`, the cursor at `after`;
    // `trackName` is the edited track's name.
    virtual void commitTrackProperties(Json document, Cursor after, const QString& trackName) = 0;

protected:
    ~TrackPropertiesHost() = default;
};

// Runs the command on the cursor's track: the instrument dialog alone, or
// the whole track dialog with its questions. Nothing is committed when the
// user cancels.
void editTrackProperties(TrackPropertiesHost& host, bool instrumentOnly);

// `document` with track `track` replaced by `edited`; when the edited
// channel settings differ from the replaced ones, they are copied to every
// track on the same port that shares one of its channels (through others,
// too). Throws (a std::exception) when the document has no such track.
Json withTrackRecord(Json document, int track, const Json& edited);

}  // namespace tavlo::dialogs
