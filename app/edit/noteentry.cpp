#include "edit/noteentry.h"

#include "model/defaults.h"

#include <algorithm>
#include <utility>

namespace tavlo::editing {

NoteEntry::NoteEntry()
{
    resetDurationAndVelocity();
}

void NoteEntry::resetDurationAndVelocity()
{
    duration = tavlo::gp::parsedModelDefaults().at("Duration");
    velocity = 95;
}

bool NoteEntry::stepDuration(bool shorter)
{
    const int value = duration.value("value", 4);
    const int n = std::clamp(shorter ? value * 2 : value / 2, 1, 64);
    if (n == value)
        return false;
    duration["value"] = n;
    return true;
}

void NoteEntry::clearOverrides()
{
    fretOverride = -1;
    pitchOverride = -1;
    preferredString = -1;
}

int NoteEntry::typeDigit(int digit, int limit, int timeoutMs)
{
    const bool joins = fretOverride < 0 && waitingDigit >= 0 && digitTimer.isValid()
                       && digitTimer.elapsed() < timeoutMs && waitingDigit * 10 + digit <= limit;
    int fret = digit;
    if (joins) {
        fret = waitingDigit * 10 + digit;
        waitingDigit = -1;
    } else {
        waitingDigit = digit;
    }
    digitTimer.restart();
    return fret;
}

void NoteEntry::keepClipboardNotes(tavlo::Json payload)
{
    clipboardNotes = std::move(payload);
    clipboardBars = tavlo::Json();
}

void NoteEntry::keepClipboardBars(tavlo::Json payload)
{
    clipboardBars = std::move(payload);
    clipboardNotes = tavlo::Json();
}

}  // namespace tavlo::editing
