/*
 * Edits the JSON records of beats and notes, either in the measure handed in or in a copy that is
 * returned. The readers at the top turn a missing or non-integer field into a fallback, and
 * voiceBeats and noteOnString report an absent voice or string as null, so callers can refuse
 * early. Numbers steer the edits: beat status 0 is empty, 1 normal and 2 a rest; note type 1 is
 * normal and 2 tied. Ties search backwards through the working measure first, then through the
 * earlier bars of the document.
 */
#include "edit/noteedits.h"

#include "edit/rests.h"
#include "edit/template.h"
#include "model/defaults.h"

#include <algorithm>
#include <charconv>
#include <string>

namespace tavlo::editing {

namespace {

int intAt(const Json& value, const char* key, int fallback)
{
    if (!value.is_object())
        return fallback;
    const auto it = value.find(key);
    return it != value.end() && it->is_number_integer() ? it->get<int>() : fallback;
}

// A beat without a status reads as 0, the same as an empty beat. The beat has to be an object,
// because value() throws on other types.
int statusOf(const Json& beat)
{
    return intAt(beat.value("status", Json()), "value", 0);
}

int typeOf(const Json& note)
{
    return intAt(note.value("type", Json()), "value", 0);
}

// The voice's beat array of a Measure record, or null.
Json* voiceBeats(Json& measure, int voice)
{
    if (!measure.is_object() || !measure.contains("voices"))
        return nullptr;
    Json& voices = measure["voices"];
    if (!voices.is_array() || voice < 0 || size_t(voice) >= voices.size())
        return nullptr;
    Json& beats = voices[size_t(voice)]["beats"];
    return beats.is_array() ? &beats : nullptr;
}

const Json* voiceBeats(const Json& measure, int voice)
{
    return voiceBeats(const_cast<Json&>(measure), voice);
}

Json* noteOnString(Json& beat, int string)
{
    if (!beat.contains("notes") || !beat["notes"].is_array())
        return nullptr;
    for (Json& note : beat["notes"])
        if (intAt(note, "string", 0) == string)
            return &note;
    return nullptr;
}

const Json* noteOnString(const Json& beat, int string)
{
    return noteOnString(const_cast<Json&>(beat), string);
}

// Needs a "notes" array, as get_ref throws otherwise. The sort moves records, so a note pointer
// taken before it may point at a different note afterwards.
void sortNotesByString(Json& beat)
{
    auto& notes = beat["notes"].get_ref<Json::array_t&>();
    std::stable_sort(notes.begin(), notes.end(),
                     [](const Json& a, const Json& b) { return intAt(a, "string", 0) < intAt(b, "string", 0); });
}

// The previous note on the string of one voice, searched backwards from
// beat index `before` of `beats`; set `found` or `stop` as it ends.
void searchBeats(const Json& beats, size_t before, int string, const Json*& found, bool& stop)
{
    // The test decrements k before the body runs, so the unsigned index goes from before - 1 down
    // to 0 without wrapping: before 3 visits 2, 1, 0.
    for (size_t k = before; k-- > 0 && !found;) {
        const Json& beat = beats[k];
        if (statusOf(beat) != 1)
            continue;
        if (const Json* note = noteOnString(beat, string)) {
            found = note;
            stop = true;
        }
    }
}

}  // namespace

bool isTupletNumber(int n)
{
    return n == 3 || n == 5 || n == 6 || n == 7 || (n >= 9 && n <= 13);
}

int tupletTimes(int n)
{
    return n == 3 ? 2 : n < 8 ? 4 : 8;
}

int tupletNumberOf(const std::string& id)
{
    const size_t underscore = id.rfind('_');
    if (underscore == std::string::npos)
        return 0;
    const char* first = id.data() + underscore + 1;
    const char* last = id.data() + id.size();
    int n = 0;
    const auto [end, error] = std::from_chars(first, last, n);
    // from_chars stops at the first character that does not fit, so the end check is what makes
    // "Rhythm_Tuplet_5x" give 0 and not 5.
    if (error != std::errc() || end != last || first == last)
        return 0;
    return n;
}

// A missing tuplet record or "enters" counts as 1, so n = 1 matches a beat without a tuplet.
bool hasTuplet(int n, const Json& beat)
{
    if (!beat.is_object() || !beat.contains("duration"))
        return false;
    return intAt(beat["duration"].value("tuplet", Json()), "enters", 1) == n;
}

bool tieNoteToPrevious(const Json& document, Json& measure, int track, int bar, int voice, int beat, int string,
                       const Json& duration)
{
    Json* beats = voiceBeats(measure, voice);
    if (!beats || beat < 0)
        return false;
    if (size_t(beat) < beats->size())
        if (Json* note = noteOnString((*beats)[size_t(beat)], string); note && typeOf(*note) == 2) {
            (*note)["type"]["value"] = 1;
            return true;
        }

    const Json* previous = nullptr;
    bool stop = false;
    // The clamp lets a position past the end start at the voice's last beat. The target beat
    // itself is not searched.
    searchBeats(*beats, std::min(size_t(beat), beats->size()), string, previous, stop);
    const Json& measures = document.at("song").at("tracks").at(size_t(track)).at("measures");
    for (int b = bar - 1; b >= 0 && !stop; --b) {
        if (size_t(b) >= measures.size())
            continue;
        if (const Json* earlier = voiceBeats(measures[size_t(b)], voice))
            searchBeats(*earlier, earlier->size(), string, previous, stop);
    }
    if (!previous)
        return false;
    const int previousType = typeOf(*previous);
    if (previousType != 1 && previousType != 2)
        return false;
    // Fret and velocity are copied out here because previous may point into the same beat array
    // that push_back can reallocate below.
    const Json fret = previous->value("value", Json(0));
    const Json velocity = previous->value("velocity", Json(95));

    if (size_t(beat) >= beats->size()) {
        Json fresh = newBeat(duration);
        if (beats->empty()) {
            fresh["start"] = document.at("song").at("measureHeaders").at(size_t(bar)).at("start");
        } else {
            const Json& last = beats->back();
            fresh["start"] = last.at("start").get<std::int64_t>() + durationRecordTicks(last.at("duration"));
        }
        beats->push_back(std::move(fresh));
        // From here beat names the appended record: asking for beat 7 of a voice with three beats
        // fills index 3.
        beat = int(beats->size()) - 1;
    }
    Json& target = (*beats)[size_t(beat)];
    Json* note = noteOnString(target, string);
    // A note already on the string is reused and keeps its other fields; only string, fret,
    // velocity and type are overwritten.
    if (!note) {
        target["notes"].push_back(gp::parsedModelDefaults().at("Note"));
        note = &target["notes"].back();
    }
    (*note)["string"] = string;
    (*note)["value"] = fret;
    (*note)["velocity"] = velocity;
    (*note)["type"]["value"] = 2;
    sortNotesByString(target);
    target["status"]["value"] = 1;
    return true;
}

bool tieBeatToPrevious(const Json& document, Json& measure, int track, int bar, int voice, int beat,
                       int stringCount, const Json& duration)
{
    const Json* beats = voiceBeats(measure, voice);
    if (!beats || beat < 0 || size_t(beat) >= beats->size())
        return false;
    // The strings are gathered before the first tie, since each tie may re-sort the notes. Notes
    // of type 0 do not count.
    std::vector<int> strings;
    for (int s = 1; s <= stringCount; ++s)
        if (const Json* note = noteOnString((*beats)[size_t(beat)], s); note && typeOf(*note) != 0)
            strings.push_back(s);
    bool changed = false;
    // The call stands left of ||, so an earlier success does not short-circuit the ties of the
    // remaining strings.
    for (int s : strings)
        changed = tieNoteToPrevious(document, measure, track, bar, voice, beat, s, duration) || changed;
    return changed;
}

void setWah(Json& beat, int value)
{
    Json& effect = beat["effect"];
    if (!effect.is_object())
        effect = gp::defaultObject("BeatEffect");
    Json& mix = effect["mixTableChange"];
    if (!mix.is_object())
        mix = gp::defaultObject("MixTableChange");
    const Json noWah = Json{{"$type", "WahEffect"}, {"value", -1}, {"display", false}};
    Json& wah = mix["wah"];
    if (!wah.is_object())
        wah = noWah;
    if (value == -1) {
        wah["display"] = !wah.value("display", false);
    } else if (intAt(wah, "value", -1) == value) {
        // Choosing the value already set clears it: 100 on a wah at 100 goes back to -1 and hides
        // the display.
        wah["value"] = -1;
        wah["display"] = false;
    } else {
        wah["value"] = value;
        if (value == -2)
            wah["display"] = false;
    }
    // The comparison needs the wah in its cleared form, whatever the defaults hold for it. Setting
    // 100 twice on a beat without a mix table change therefore ends with null again, while a
    // change to another field keeps the record.
    Json bare = gp::defaultObject("MixTableChange");
    bare["wah"] = noWah;
    if (mix == bare)
        mix = nullptr;
}

int copyBeatToEnd(Json& measure, int voice, int beat)
{
    Json* beats = voiceBeats(measure, voice);
    if (!beats || beat < 0 || size_t(beat) >= beats->size() || statusOf((*beats)[size_t(beat)]) == 0)
        return 0;
    Json copy = (*beats)[size_t(beat)];
    const Json& last = beats->back();
    // The start is worked out before push_back, which may invalidate last. The copy begins where
    // the last beat ends, not after the beat it was taken from.
    copy["start"] = last.at("start").get<std::int64_t>() + durationRecordTicks(last.at("duration"));
    if (copy.contains("effect") && copy["effect"].is_object())
        copy["effect"]["chord"] = nullptr;
    beats->push_back(std::move(copy));
    return 1;
}

std::optional<Json> removeSoundingPitch(const Track& track, const Json& measure, int voice, long tick, int pitch,
                                        int transposition)
{
    std::optional<Json> result;
    const auto sounds = [&](const Json& note) {
        if (typeOf(note) == 0)
            return false;
        if (track.isPercussion)
            return intAt(note, "value", -1) == pitch;
        const int s = intAt(note, "string", 0);
        if (s < 1 || size_t(s) > track.tuning.size())
            return false;
        // A negative offset counts as no capo. The fifth banjo string takes the capo less five
        // frets: offset 7 raises it by 2, offset 3 by nothing.
        int capo = std::max(0, track.offset);
        if (s == 5 && track.isBanjo && track.stringCount == 5)
            capo = std::max(0, track.offset - 5);
        // For example, an open string of 64 with capo 2, fret 3 and transposition 0 sounds 69. A
        // negative fret counts as 0.
        return track.tuning[size_t(s - 1)] + capo + std::max(intAt(note, "value", 0), 0) + transposition == pitch;
    };
    const Json* voices = measure.is_object() ? &measure.at("voices") : nullptr;
    if (!voices || !voices->is_array())
        return result;
    for (size_t v = 0; v < voices->size(); ++v) {
        if (voice >= 0 && int(v) != voice)
            continue;
        const Json* beats = voiceBeats(measure, int(v));
        if (!beats)
            continue;
        for (size_t k = 0; k < beats->size(); ++k) {
            const Json& beat = (*beats)[k];
            const Json start = beat.value("start", Json());
            // Only an exact start matches; a beat that began earlier and still lasts at the tick
            // is left alone.
            if (!start.is_number_integer() || start.get<long>() != tick || !beat.contains("notes"))
                continue;
            const Json& notes = beat["notes"];
            if (std::none_of(notes.begin(), notes.end(), sounds))
                continue;
            // The measure is copied at the first match, so a search without one costs no copy.
            // Reading goes on from the original; v and k fit both because beats are changed but
            // not removed.
            if (!result)
                result = measure;
            Json& target = (*result)["voices"][v]["beats"][k];
            Json kept = Json::array();
            for (const Json& note : notes)
                if (!sounds(note))
                    kept.push_back(note);
            target["notes"] = std::move(kept);
            if (target["notes"].empty())
                target["status"]["value"] = 2;
        }
    }
    return result;
}

}  // namespace tavlo::editing
