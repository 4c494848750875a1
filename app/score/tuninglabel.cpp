/*
 * Finds the label for a set of pitches, turning to the saved library when the presets give no
 * label or an empty one.
 */
#include "score/tuninglabel.h"

#include "score/tuninglibrary.h"
#include "model/score.h"
#include "shell/settings.h"
#include "score/tunings.h"

namespace tavlo {

QString tuningLibraryLabel(const std::vector<int>& pitches)
{
    const std::shared_ptr<const Json> library = cachedTuningLibrary(settingsFilePath());
    for (const Json& entry : *library) {
        const Json& values = entry.at("values");  // checked by the loader
        if (values.size() != pitches.size())
            continue;
        bool equal = true;
        for (size_t k = 0; k < pitches.size() && equal; ++k)
            equal = values[k].get<int>() == pitches[k];
        if (!equal)
            continue;
        // The first entry with equal pitches decides. Its scoreLabel wins over its name even when
        // empty, and a scoreLabel that is not a string gives an empty label instead of falling
        // back to the name.
        for (const char* key : {"scoreLabel", "name"}) {
            const auto it = entry.find(key);
            if (it != entry.end())
                return it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
        }
        return {};
    }
    return {};
}

QString tuningLabel(const Track& track)
{
    const QString preset = tunings::presetLabel(track.tuning, tunings::all());
    return preset.isEmpty() ? tuningLibraryLabel(track.tuning) : preset;
}

}  // namespace tavlo
