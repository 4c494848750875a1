// The rhythm commands: note lengths, the dot, tuplets, rests, and inserting
// and deleting beats, on the cursor beat, on a selection, or on the entry
// duration that note entry gives to new beats.

#include "edit/noteentry.h"

#include "edit/editing.h"
#include "edit/noteedits.h"
#include "edit/noteentryhost.h"
#include "edit/rests.h"
#include "edit/template.h"
#include "model/score.h"
#include "shell/preferences.h"
#include "view/scorepage.h"
#include "model/access.h"

#include <algorithm>
#include <array>
#include <exception>
#include <limits>
#include <map>
#include <tuple>
#include <vector>

using tavlo::Json;

namespace {

struct LengthId {
    const char* id;
    int value;
};

// The commands stop at 64, although splitBeatAt can also produce 128ths.
constexpr std::array<LengthId, 7> lengthIds{{
    {"Rhythm_Whole", 1},
    {"Rhythm_Half", 2},
    {"Rhythm_Quarter", 4},
    {"Rhythm_Eighth", 8},
    {"Rhythm_Sixteenth", 16},
    {"Rhythm_ThirtySecond", 32},
    {"Rhythm_SixtyFourth", 64},
}};

// The length value of a length id; 0 for any other id.
int lengthOf(const QString& id)
{
    for (const LengthId& length : lengthIds)
        if (id == QLatin1String(length.id))
            return length.value;
    return 0;
}

// Checks the prefix only; whether the number after it is usable has to be tested separately with
// isTupletNumber.
bool isTupletId(const QString& id)
{
    return id.startsWith(QLatin1String("Rhythm_Tuplet_"));
}

int beatStatus(const Json& beat)
{
    return beat.at("status").at("value").get<int>();
}

// The per-duration change of one id.
struct ApplyRhythm {
    QString id;
    // Zero means that the id is not a length; the dot and tuplet ids are looked at only then.
    int length = 0;

    // Toggles against this one duration, which suits the cursor beat and the entry duration. The
    // selection branch of rhythmCommand decides across all its beats instead. Rest and beat ids
    // change nothing here.
    void operator()(Json& duration) const
    {
        if (length > 0) {
            duration["value"] = length;
        } else if (id == QLatin1String("Rhythm_Dotted")) {
            duration["isDotted"] = !duration.value("isDotted", false);
        } else if (isTupletId(id)) {
            const int n = tavlo::editing::tupletNumberOf(id.toStdString());
            if (!tavlo::editing::isTupletNumber(n))
                return;
            Json& tuplet = duration["tuplet"];
            // Repeating the current number returns to 1:1, while another number replaces the
            // ratio: 3 on a 3:2 beat removes the tuplet, 5 makes it a quintuplet. A missing tuplet
            // record is created by the else branch.
            if (tuplet.is_object() && tuplet.value("enters", 1) == n) {
                tuplet["enters"] = 1;
                tuplet["times"] = 1;
            } else {
                tuplet["enters"] = n;
                tuplet["times"] = tavlo::editing::tupletTimes(n);
            }
        }
    }
};

}  // namespace

namespace tavlo::editing {

// Tries its targets in a fixed order: the entry duration in the piano roll, then the selection,
// then the entry duration again when the cursor has no filled beat, and last the cursor beat.
// Score edits are made on copies and committed at the end, so an exception on the way leaves the
// score as it was.
void NoteEntry::rhythmCommand(const QString& id)
{
    if (!host->entryScore() || host->entryLoadingOrSaving())
        return;
    const int length = lengthOf(id);
    const bool durationId = length > 0 || id == QLatin1String("Rhythm_Dotted") || isTupletId(id);
    // Only the tuplet numbers of the menus make ratios the score can hold; any
    // other number (0 among them) changes nothing on every path.
    if (isTupletId(id) && !tavlo::editing::isTupletNumber(tavlo::editing::tupletNumberOf(id.toStdString())))
        return;
    const ApplyRhythm applyRhythm{id, length};

    // In this layout lengths, dots and tuplets change only what the next note gets. Rests and beat
    // commands go on to edit the score.
    if (durationId && preferences->layout == QLatin1String("PianoRoll")) {
        applyRhythm(entryDuration);
        host->syncEntryCursorActions(true);
        return;
    }
    if (id == QLatin1String("Beat_Delete") && scorePage->selection().active) {
        editSelection(Qt::Key_Delete, Qt::NoModifier);
        return;
    }

    try {
        const tavlo::Cursor cursor = this->cursor();
        const int t = cursor.track;
        const int b = cursor.bar;
        const int v = std::clamp(cursor.voice, 0, 1);
        const int i = cursor.beat;
        // Has to come before the unchecked track and bar indexing in the next statement.
        tavlo::editing::requireBar(score(), t, b);
        const std::int64_t barStart = score().tracks[size_t(t)].bars[size_t(b)].start;

        // Beat_Insert is not included, so even with a selection it works on the cursor beat alone.
        if (scorePage->selection().active && (durationId || id == QLatin1String("Rhythm_Rest"))) {
            // The anchor may lie after the end when the selection was extended backwards.
            const int first = std::min(scorePage->selection().anchorBar, scorePage->selection().endBar);
            const int last = std::max(scorePage->selection().anchorBar, scorePage->selection().endBar);
            std::map<int, Json> measures;
            std::vector<std::tuple<int, int, size_t>> collected;
            const Json& trackMeasures = score().document.at("song").at("tracks").at(size_t(t)).at("measures");
            for (int bar = first; bar <= last; ++bar) {
                tavlo::editing::requireBar(score(), t, bar);
                Json& copy = measures[bar] = trackMeasures.at(size_t(bar));
                for (int voice = 0; voice < 2; ++voice) {
                    // A whole-bar selection covers both voices, any other only the cursor's voice.
                    if (voice != v && !scorePage->selection().wholeBars)
                        continue;
                    const Json& beats = copy.at("voices").at(size_t(voice)).at("beats");
                    for (size_t k = 0; k < beats.size(); ++k)
                        if (scorePage->selectionContains(bar, beats[k].at("start").get<long>()))
                            collected.emplace_back(bar, voice, k);
                }
            }
            if (collected.empty())
                return;
            const auto beatOf = [&](const std::tuple<int, int, size_t>& where) -> Json& {
                return measures[std::get<0>(where)]["voices"][size_t(std::get<1>(where))]["beats"][std::get<2>(where)];
            };
            const int n = tavlo::editing::tupletNumberOf(id.toStdString());
            // The dot or tuplet is removed only if all the beats already have it. A dotted and a
            // plain quarter both become dotted on the first press and both lose the dot on the
            // second.
            bool allDotted = true;
            bool allTuplet = true;
            for (const auto& where : collected) {
                const Json& beat = beatOf(where);
                allDotted = allDotted && beat.at("duration").value("isDotted", false);
                allTuplet = allTuplet && tavlo::editing::hasTuplet(n, beat);
            }
            for (const auto& where : collected) {
                Json& beat = beatOf(where);
                Json& duration = beat["duration"];
                if (length > 0) {
                    duration["value"] = length;
                } else if (id == QLatin1String("Rhythm_Dotted")) {
                    duration["isDotted"] = !allDotted;
                } else if (isTupletId(id)) {
                    duration["tuplet"]["enters"] = allTuplet ? 1 : n;
                    duration["tuplet"]["times"] = allTuplet ? 1 : tavlo::editing::tupletTimes(n);
                } else {
                    beat["notes"] = Json::array();
                    beat["status"]["value"] = 2;
                }
            }
            // New lengths shift the beats that follow, so the starts are recomputed before the
            // selection range is read from them.
            for (auto& [bar, measure] : measures)
                tavlo::editing::assignBeatStarts(measure, score().tracks[size_t(t)].bars.at(size_t(bar)).start);
            // The selection is refitted to the moved beats: two quarters at 0 and 960 turned into
            // eighths start at 0 and 480, so its end moves to 480.
            long low = std::numeric_limits<long>::max();
            long high = std::numeric_limits<long>::min();
            for (const auto& where : collected) {
                const long start = beatOf(where).at("start").get<long>();
                low = std::min(low, start);
                high = std::max(high, start);
            }
            scorePage->setSelection({first, low, last, high, scorePage->selection().active, scorePage->selection().wholeBars});
            entryDuration = beatOf(collected.front()).at("duration");
            // Only the rest command removes notes here, and a tied note further on may have
            // continued one of them.
            if (id == QLatin1String("Rhythm_Rest"))
                tavlo::editing::fixTiedFretsInMeasures(score(), t, measures);
            host->commitEntryDocument(QStringLiteral("Change selected rhythm"), tavlo::editing::sparseTrackDocument(t, measures),
                           cursor, -1);
            host->syncEntryCursorActions(true);
            return;
        }

        Json measure = score().document.at("song").at("tracks").at(size_t(t)).at("measures").at(size_t(b));
        Json& beats = measure.at("voices").at(size_t(v)).at("beats");
        const bool beatExists = i >= 0 && size_t(i) < beats.size();
        // An empty beat (status 0) has no length of its own worth keeping, so it is treated like a
        // missing one and takes the entry duration.
        const bool fromEntry = !beatExists || beatStatus(beats[size_t(i)]) == 0;
        if (fromEntry && durationId) {
            applyRhythm(entryDuration);
            host->syncEntryCursorActions(true);
            return;
        }

        if (id == QLatin1String("Beat_Delete")) {
            if (!beatExists)
                return;
            // The cursor index is kept, which puts the following beat under the cursor.
            beats.erase(beats.begin() + i);
        } else {
            size_t target = 0;
            if (beatExists && id == QLatin1String("Beat_Insert")) {
                // The new beat goes in front of the cursor beat and copies its length; in front of
                // an empty beat it takes the entry duration.
                beats.insert(beats.begin() + i,
                             tavlo::editing::newBeat(fromEntry ? entryDuration : beats[size_t(i)].at("duration")));
                target = size_t(i);
            } else if (beatExists) {
                target = size_t(i);
            } else {
                // Past the last beat, both the rest and the insert command append a beat.
                beats.push_back(tavlo::editing::newBeat(entryDuration));
                target = beats.size() - 1;
            }
            Json& beat = beats[target];
            if (fromEntry)
                beat["duration"] = entryDuration;
            applyRhythm(beat["duration"]);
            // The next entered note continues with the length this beat ended up with.
            entryDuration = beat["duration"];
            if (id == QLatin1String("Rhythm_Rest"))
                beat["notes"] = Json::array();
            // Status follows the notes, 1 with and 2 without, so an empty beat touched by a
            // command turns into a rest.
            beat["status"]["value"] = beat["notes"].empty() ? 2 : 1;
        }
        tavlo::editing::assignBeatStarts(measure, barStart);

        // A command that leaves the bar identical, such as choosing quarter on a quarter, creates
        // no edit.
        if (measure != tavlo::measureRecord(score().document, t, b)) {
            const QString text = host->actionTextOr(id);
            const tavlo::Cursor after{t, b, v, i, cursor.string};
            if (id == QLatin1String("Beat_Delete") || id == QLatin1String("Rhythm_Rest")) {
                editCommands.commitTrackMeasures(text, {{b, std::move(measure)}}, after);
            } else {
                host->pushEntryMeasureEdit(
                    text, t, b, std::move(measure),
                    [this, after](bool) {
                        scorePage->setCursor(after);
                    },
                    true, true);
            }
        }
        host->focusEntryEditor();
    } catch (const std::exception& error) {
        // Brings the actions back in line with the actual state before the message is shown.
        host->syncEntryCursorActions(true);
        host->showEntryInformation(QStringLiteral("Rhythm"), QString::fromUtf8(error.what()));
    }
}

void NoteEntry::applyCurrentTuplet()
{
    rhythmCommand(QStringLiteral("Rhythm_Tuplet_%1").arg(entryTuplet));
}

void NoteEntry::selectTuplet(int n)
{
    // A number outside the menu's set would leave '/' and the button with a
    // tuplet the commands refuse.
    if (!tavlo::editing::isTupletNumber(n))
        return;
    // Remembered before the checks below, so the choice holds for applyCurrentTuplet even when
    // nothing can be changed now.
    entryTuplet = n;
    if (!host->entryScore() || host->entryLoadingOrSaving() || score().tracks.empty()) {
        host->syncEntryCursorActions(false);
        return;
    }
    const tavlo::Cursor cursor = this->cursor();
    // Checked here so that a cursor outside the score ends quietly; inside rhythmCommand the same
    // case could surface as a message.
    if (cursor.track < 0 || size_t(cursor.track) >= score().tracks.size() || cursor.bar < 0
        || size_t(cursor.bar) >= score().tracks[size_t(cursor.track)].bars.size()) {
        host->syncEntryCursorActions(false);
        return;
    }
    if (!scorePage->selection().active) {
        const Json& measure = tavlo::measureRecord(score().document, cursor.track, cursor.bar);
        const Json& beats = measure.at("voices").at(size_t(std::clamp(cursor.voice, 0, 1))).at("beats");
        // Past the last beat only the chosen number is kept. rhythmCommand would apply the tuplet
        // to the entry duration there.
        if (cursor.beat < 0 || size_t(cursor.beat) >= beats.size()) {
            host->syncEntryCursorActions(false);
            return;
        }
    }
    rhythmCommand(QStringLiteral("Rhythm_Tuplet_%1").arg(n));
}

// Refused not only during playback but also while a playback position is still set, meaning a tick
// of 0 or more.
void NoteEntry::stepEntryDuration(bool shorter)
{
    if (!host->entryScore() || host->entryLoadingOrSaving() || host->entryPlaybackRunning() || scorePage->playbackPosition().playbackTick >= 0)
        return;
    if (!stepDuration(shorter))
        return;
    // The length shown is never less than one tick.
    host->showEntryLengthInPianoRoll(std::max(1, tavlo::editing::durationRecordTicks(entryDuration)));
    host->syncEntryCursorActions(false);
}

}  // namespace tavlo::editing
