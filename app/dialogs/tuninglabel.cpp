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
    for (const tunings::Tuning& t : tunings::all()) {
        if (t.pitches == track.tuning) {
            if (!t.label.isEmpty())
                return t.label;
            break;
        }
    }
    return tuningLibraryLabel(track.tuning);
}

}  // namespace tavlo
