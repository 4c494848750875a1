/*
 * Decides when the chord label needs new text and passes playback ticks to a tracker. Both paths
 * share state_, so restarting the tracker also drops what the label last showed.
 */
#include "theory/chordreadout.h"

#include "theory/chords.h"

namespace tavlo::chords {

ChordReadout::ChordReadout(QObject* parent) : QObject(parent)
{
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &ChordReadout::refreshDue);
}

std::optional<QString> ChordReadout::labelText(const ChordRecognition& recognition, int root)
{
    if (!recognition.found) {
        // Forgetting the chord here makes the same chord return its text again after the dash.
        state_.labelValid = false;
        return QStringLiteral("\u2014");
    }
    const Definition& d = recognition.definition;
    if (state_.labelValid && state_.labelRoot == root && state_.labelType == d.type && state_.labelSharp == d.sharp)
        return std::nullopt;
    state_.labelValid = true;
    state_.labelRoot = root;
    state_.labelType = d.type;
    state_.labelSharp = d.sharp;
    Definition shown = d;
    shown.root = root;
    shown.bass = root;
    return name(shown);
}

TrackedChord ChordReadout::followPlayback(long tick, const ChordRecognition& now)
{
    // forgetLabel clears this flag, so the next playback call after it begins with fresh state.
    if (!state_.livePlaying) {
        state_.reset();
        state_.livePlaying = true;
    }
    return state_.tracker.feed(tick, now, now.definition.root, now.definition.type, now.found, now.barStart);
}

}  // namespace tavlo::chords
