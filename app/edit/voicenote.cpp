// Moving the note under the cursor from the other voice into the edited one.

#include "edit/noteentry.h"

#include "edit/editing.h"
#include "edit/noteentryhost.h"
#include "edit/rests.h"
#include "model/score.h"
#include "view/scorepage.h"
#include "model/access.h"

#include <algorithm>

using tavlo::Json;

namespace tavlo::editing {

// Works on a copy of the measure: the note is added to the active voice, then removed from the
// other, and the result goes to the host as a single edit. The early returns all come before that
// hand-over, so they leave the score unchanged.
void NoteEntry::moveVoiceNote()
{
    if (!host->entryScore() || host->entryBlocked() || scorePage->selection().active)
        return;
    const tavlo::Cursor c = cursor();
    tavlo::editing::requireBar(score(), c.track, c.bar);
    const int v = std::clamp(c.voice, 0, 1);
    // The voices are 0 and 1, so 1 - v gives the opposite one.
    const int other = 1 - v;
    Json measure = tavlo::measureRecord(score().document, c.track, c.bar);
    const long tick = scorePage->cursorTick();

    Json& otherBeats = measure.at("voices").at(size_t(other)).at("beats");
    std::optional<size_t> from;
    Json note;
    // Beats are matched by start tick, not by index, since the two voices may divide the bar
    // differently.
    for (size_t k = 0; k < otherBeats.size(); ++k) {
        const Json& beat = otherBeats[k];
        if (beat.at("start").get<long>() != tick)
            continue;
        for (const Json& candidate : beat.at("notes"))
            if (candidate.at("string").get<int>() == c.string) {
                from = k;
                note = candidate;
            }
    }
    if (!from)
        return;
    // Held as a copy, because fillVoiceWithRests rewrites the measure this value comes from.
    const Json duration = otherBeats[*from].at("duration");
    const std::int64_t barStart = score().tracks[size_t(c.track)].bars[size_t(c.bar)].start;
    const int index = tavlo::editing::fillVoiceWithRests(measure, v, barStart, tick, duration);
    Json& target = measure["voices"][size_t(v)]["beats"][size_t(index)];
    for (const Json& taken : target.at("notes"))
        if (taken.at("string").get<int>() == c.string) {
            host->showEntryStatus(QStringLiteral("That string already contains a note in the active voice."), 0);
            return;
        }
    target["notes"].push_back(note);
    auto& notes = target["notes"].get_ref<Json::array_t&>();
    // Restores string order after the append: a note on string 3 lands between those on 1 and 4.
    std::stable_sort(notes.begin(), notes.end(),
                     [](const Json& a, const Json& b) { return a.at("string").get<int>() < b.at("string").get<int>(); });
    target["status"]["value"] = 1;

    // fillVoiceWithRests may have removed empty beats of the active voice
    // only, so the other voice's beat keeps its index.
    Json& source = measure["voices"][size_t(other)]["beats"][*from];
    Json kept = Json::array();
    for (const Json& n : source.at("notes"))
        if (n.at("string").get<int>() != c.string)
            kept.push_back(n);
    source["notes"] = std::move(kept);
    // The emptied beat is kept and only its status changes, so the later beats of that voice keep
    // their places.
    if (source["notes"].empty())
        source["status"]["value"] = 2;

    host->pushEntryMeasureEdit(
        QStringLiteral("Move note to active voice"), c.track, c.bar, std::move(measure),
        [this, c, index](bool redo) {
            // Redo selects the beat that received the note; undo returns to the beat index from
            // before the move.
            scorePage->setCursor({c.track, c.bar, c.voice, redo ? index : c.beat, c.string});
        },
        true, true);
    host->focusEntryEditor();
}

}  // namespace tavlo::editing
