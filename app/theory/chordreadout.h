#pragma once

#include "theory/chordrecognition.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <optional>
#include <vector>

class InformationPanel;
class ScorePage;
struct Preferences;

namespace tavlo {
struct Score;
}

namespace tavlo::chords {

// The chord of the notes at the page's cursor, or of its selection when one
// is active, spelled with sharps when the first matching note of the current
// track is written so. Nothing without a score or page.
ChordRecognition recognizeChordAtCursor(const Score* score, const ScorePage* page);

// The status bar's chord readout: the delay timer of the cursor readout,
// the memory of the chord the label shows and, during playback, the tracker
// that holds a chord over short rests.
class ChordReadout : public QObject {
    Q_OBJECT

public:
    explicit ChordReadout(QObject* parent = nullptr);

    // The label text of `recognition` with its root and bass at `root` (the
    // shown track's pitch), or nothing when the label already names that
    // chord in that spelling. Without a chord: a dash, the memory forgotten.
    std::optional<QString> labelText(const ChordRecognition& recognition, int root);
    // The chord the live readout shows at `tick` given the recognition
    // there; the first call after a reset starts the tracker afresh.
    TrackedChord followPlayback(long tick, const ChordRecognition& now);
    // Forgets the tracker and the label memory.
    void reset() { state_.reset(); }
    // The label was cleared outside the readout (a status refresh).
    void forgetLabel()
    {
        state_.labelValid = false;
        state_.livePlaying = false;
    }
    const ChordReadoutState& state() const { return state_; }

    // Shows `recognition` on `label` (may be null), its root moved by
    // `rootShift` semitones into the shown track's pitch; the label keeps its
    // text when it already names that chord.
    void showOn(InformationPanel* label, const ChordRecognition& recognition, int rootShift);
    // During playback: the chord the readout shows at `tick` (held over short
    // rests by the tracker), spelled as the first matching note of `track` is
    // written under `transpositions`.
    ChordRecognition livePlaybackChord(const Score& score, long tick, int track, const std::vector<int>& transpositions);
    // showOn for the current track of `page` (the first without a page):
    // the root moved into that track's pitch under `preferences`.
    void showForPage(InformationPanel* label, const ChordRecognition& recognition, const Score* score,
                     const ScorePage* page, const Preferences& preferences);
    // During playback: the live chord at `tick` on `label`, for the current
    // track of `page` and spelled as the page writes it.
    void showLive(InformationPanel* label, const Score& score, long tick, const ScorePage* page,
                  const Preferences& preferences);
    // The single-shot delay of the cursor readout; its timeout emits refreshDue.
    QTimer& timer() { return timer_; }

signals:
    void refreshDue();

private:
    ChordReadoutState state_;
    QTimer timer_;
};

}  // namespace tavlo::chords
