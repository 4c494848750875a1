#pragma once

// A scope in the score (a bar range, the voices and the tracks), and the
// dialog of the let ring, palm mute and dynamics setups, which sets one
// property per string on every note of a bar range of the current track.

#include "model/json.h"

#include <QDialog>
#include <QGroupBox>

#include <cstdint>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QSpinBox;

namespace tavlo::dialogs {

class Range : public QGroupBox {
public:
    // Throws the JSON library's type error for a track whose "name" is not a string.
    Range(const Json& song, int currentTrack, int currentBar, QWidget* parent);

    QSpinBox* firstBar = nullptr;    // "FirstBar", 1-based
    QSpinBox* lastBar = nullptr;     // "LastBar"
    QListWidget* tracks = nullptr;   // "TrackScope", checkable items
    QComboBox* voices = nullptr;     // "VoiceScope": both, voice 1, voice 2
};

class Selector : public QDialog {
public:
    // `key` is "letRing", "palmMute" or "velocity".
    Selector(const Json& song, int track, int bar, const QString& key, QWidget* parent);

    // Refuses without a ticked string; otherwise builds the result song.
    void accept() override;

    const Json& inputSong() const { return input; }
    const QString& key() const { return noteKey; }
    const Range& scope() const { return *range; }
    const std::vector<QCheckBox*>& affectedStrings() const { return strings; }
    const std::vector<QComboBox*>& stringValues() const { return values; }
    const Json& result() const { return resultSong; }

    // Set by the opener before exec() when the score view has a selection.
    int selectionFirstBar = -1;
    int selectionLastBar = -1;
    std::int64_t selectionFirstTick = 0;
    std::int64_t selectionLastTick = 0;
    QCheckBox* useSelection = nullptr;  // "UseSelection"

private:
    Json input;
    QString noteKey;
    Range* range = nullptr;
    std::vector<QCheckBox*> strings;
    std::vector<QComboBox*> values;
    QLabel* error = nullptr;
    Json resultSong;
};

// Writes the dialog's per-string values into the notes of `song` inside the scope.
void applySelectorValues(const Range& scope, Json& song, const Selector& dialog);

// At least one track row of the range is checked.
bool anyRowChecked(const Range& range);
// Keeps `ok` enabled exactly while a track row of the range is checked.
void enableOkWhenAnyChecked(const Range& range, QWidget* ok);

}  // namespace tavlo::dialogs
