// The ranges and records the dialog commands compute before anything is
// committed.

#include "dialogs/dialogframe.h"

#include <QString>

#include <algorithm>
#include <cstring>
#include <iterator>

namespace tavlo {

// Compares the text with strcmp, since equal literals need not share an address; `id` must not be
// null.
bool isBeatLevelDialogId(const char* id)
{
    static constexpr const char* ids[] = {
        "NoteEffect_Harmonic_Artificial", "NoteEffect_GraceNote", "NoteEffect_Bend", "BeatEffect_TremoloBar",
        "NoteEffect_Trill", "BeatEffect_Downstroke", "BeatEffect_Upstroke", "Note_SoundDuration", "Beat_MixTable",
    };
    return std::any_of(std::begin(ids), std::end(ids), [id](const char* candidate) {
        return std::strcmp(candidate, id) == 0;
    });
}

// With 7, 2 and a count of 5 the top index is 4, the clamped values are 4 and 2, and the result is
// 2, 4. A count of 0 is treated as 1 and gives 0, 0.
std::pair<int, int> loopBarRange(int first, int last, int barCount)
{
    const int top = std::max(barCount, 1) - 1;
    first = std::clamp(first, 0, top);
    last = std::clamp(last, 0, top);
    return std::minmax(first, last);
}

// The comparison is case-sensitive.
QString suggestedFormatExtension(const QString& id)
{
    if (id.endsWith(QLatin1String("WAVE")))
        return QStringLiteral("wav");
    if (id.endsWith(QLatin1String("MusicXML")))
        return QStringLiteral("musicxml");
    if (id.endsWith(QLatin1String("GP400")))
        return QStringLiteral("gp4");
    return QStringLiteral("mid");
}

}  // namespace tavlo
