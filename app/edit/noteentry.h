#pragma once

// What note entry keeps between keys: the duration, velocity and tuplet new
// beats and notes take, the fret digit waiting for a second one, the fret,
// pitch or string an instrument pane chose for the next key, and the
// contents of the note clipboard last copied or read.

#include "model/json.h"

#include <QElapsedTimer>

namespace tavlo::editing {

class NoteEntry {
public:
    NoteEntry();

    // The duration record, velocity and tuplet number of entered beats and notes.
    tavlo::Json duration;
    int velocity = 95;
    int tuplet = 3;
    // A dynamic reaches every note of the cursor beat, not only the cursor's.
    bool dynamicsToChord = false;
    // Back to a new score's duration (a quarter) and velocity.
    void resetDurationAndVelocity();
    // Halves (shorter) or doubles the duration's note value within whole..64th;
    // false when it stays.
    bool stepDuration(bool shorter);

    // What an instrument pane chose for the next key (-1: nothing).
    int fretOverride = -1;
    int pitchOverride = -1;
    int preferredString = -1;
    void clearOverrides();

    // A typed fret digit: it completes the waiting digit into a two-digit fret
    // when that came less than `timeoutMs` ago and the fret stays within
    // `limit`, else it waits for a second digit itself. A pane's fret
    // (fretOverride) never joins. Returns the fret to enter now.
    int typeDigit(int digit, int limit, int timeoutMs);
    // The digit waiting for a second one, -1 when none.
    int pendingDigit() const { return waitingDigit; }
    void clearDigit() { waitingDigit = -1; }

    // The last "notes" or "bars" payload copied or read for a paste (null: none).
    tavlo::Json clipboardNotes;
    tavlo::Json clipboardBars;
    // Keeps `payload` as the one clipboard content, dropping the other kind.
    void keepClipboardNotes(tavlo::Json payload);
    void keepClipboardBars(tavlo::Json payload);

private:
    int waitingDigit = -1;
    QElapsedTimer digitTimer;
};

}  // namespace tavlo::editing
