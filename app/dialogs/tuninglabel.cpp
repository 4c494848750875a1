#include "dialogs/tuninglabel.h"

#include "model/score.h"
#include "theory/tunings.h"

namespace tavlo {

QString tuningLibraryLabel(const std::vector<int>& pitches)
{
    // The saved tuning library lives in the settings file, which this build
    // does not have yet: no saved tuning matches.
    (void)pitches;
    return {};
}

QString tuningLabel(const Track& track)
{
    const QString preset = tunings::presetLabel(track.tuning, tunings::all());
    return preset.isEmpty() ? tuningLibraryLabel(track.tuning) : preset;
}

}  // namespace tavlo
