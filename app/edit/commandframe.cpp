/*
 * Gives edit commands a common way to find what they act on and to read or write single fields of
 * the JSON score. scopeOf freezes the cursor and the selected bar range into a Scope, and
 * rangeBeats walks that range through workingMeasure and voiceBeats to collect the selected beats.
 * The finders return pointers into the document itself, so edits through them change it directly,
 * and they hold only while the arrays they point into keep their size. Most readers fall back to a
 * default when a member is absent.
 */
#include "edit/commandframe.h"

#include "model/defaults.h"
#include "view/scorepage.h"

#include <algorithm>
#include <cmath>

namespace tavlo::commands {

// The other voice counts only when whole bars are selected and the command asks for it; otherwise
// the cursor's voice alone matches.
bool Scope::contains(int bar, int voice, long start, bool otherVoiceWhenWhole) const
{
    if (!range || !page)
        return false;
    if (voice != cursor.voice && !(wholeBars && otherVoiceWhenWhole))
        return false;
    return page->selectionContains(bar, start);
}

Scope scopeOf(const ScorePage& page, const tavlo::Cursor& cursor)
{
    Scope scope;
    scope.cursor = cursor;
    // The Scope keeps a plain pointer, so the page must outlive it.
    scope.page = &page;
    scope.range = page.selection().active;
    scope.wholeBars = page.selection().active && page.selection().wholeBars;
    scope.firstBar = scope.lastBar = scope.cursor.bar;
    if (scope.range) {
        // The anchor may lie after the end when the selection was made backwards, so the bars are
        // put in order here.
        scope.firstBar = std::min(page.selection().anchorBar, page.selection().endBar);
        scope.lastBar = std::max(page.selection().anchorBar, page.selection().endBar);
    }
    return scope;
}

// Turns a menu text into a step name: "&Bend..." becomes "Bend", and "A && B" becomes "A & B". The
// fallback also serves when nothing but markers and spaces is left.
QString effectStepName(const QString& text, const QString& fallback)
{
    if (text.isEmpty())
        return fallback;
    QString name;
    for (qsizetype k = 0; k < text.size(); ++k) {
        if (text[k] != QLatin1Char('&'))
            name += text[k];
        else if (k + 1 < text.size() && text[k + 1] == QLatin1Char('&'))
            name += QLatin1Char('&'), ++k;
    }
    if (name.endsWith(QLatin1String("...")))
        name.chop(3);
    name = name.trimmed();
    return name.isEmpty() ? fallback : name;
}

int enumField(const Json& record, const char* key, int fallback)
{
    const Json* value = member(record, key);
    if (!value)
        return fallback;
    // A field may be an enum object or a bare number; both forms are read.
    if (value->is_object())
        return value->contains("value") ? enumValue(*value) : fallback;
    return value->get<int>();
}

void setEnumField(Json& record, const char* key, const char* enumName, int value)
{
    Json& field = record[key];
    // An enum object already there keeps its "$enum" name, and enumName is used only when a new
    // object is built.
    if (field.is_object()) {
        field["value"] = value;
        return;
    }
    field = Json::object();
    field["$enum"] = enumName;
    field["value"] = value;
}

bool flagField(const Json& record, const char* key)
{
    const Json* value = member(record, key);
    return value && value->get<bool>();
}

int intMember(const Json& record, const char* key, int fallback)
{
    const Json* value = member(record, key);
    return value ? value->get<int>() : fallback;
}

int noteType(const Json& note)
{
    return enumField(note, "type", 0);
}

int beatStatus(const Json& beat)
{
    return enumField(beat, "status", 0);
}

long beatStart(const Json& beat)
{
    const Json* start = member(beat, "start");
    return start ? start->get<long>() : 0;
}

int durationValue(const Json& beat)
{
    const Json* duration = member(beat, "duration");
    return duration ? intMember(*duration, "value", 4) : 4;
}

Json& effectOf(Json& record, const char* defaultType)
{
    // Indexing creates the member when it is missing, so even a call meant for reading can add a
    // default effect to the record.
    Json& effect = record["effect"];
    if (!effect.is_object())
        effect = gp::defaultObject(defaultType);
    return effect;
}

Json* voiceBeats(Json& measure, int voice)
{
    if (!measure.is_object() || voice < 0)
        return nullptr;
    auto voices = measure.find("voices");
    if (voices == measure.end() || !voices->is_array() || size_t(voice) >= voices->size())
        return nullptr;
    Json& record = (*voices)[size_t(voice)];
    if (!record.is_object())
        return nullptr;
    auto beats = record.find("beats");
    if (beats == record.end() || !beats->is_array())
        return nullptr;
    return &*beats;
}

const Json* voiceBeats(const Json& measure, int voice)
{
    // The cast adds no write: the mutable overload only looks members up and checks bounds before
    // indexing.
    return voiceBeats(const_cast<Json&>(measure), voice);
}

const Json* beatAt(const Json& measure, int voice, int index)
{
    return beatAt(const_cast<Json&>(measure), voice, index);
}

Json* beatAt(Json& measure, int voice, int index)
{
    Json* beats = voiceBeats(measure, voice);
    if (!beats || index < 0 || size_t(index) >= beats->size())
        return nullptr;
    return &(*beats)[size_t(index)];
}

// Indexes out of range and null measures give a null pointer, but a document without "song" or
// "tracks" throws.
Json* workingMeasure(Json& document, int track, int bar)
{
    if (track < 0 || bar < 0)
        return nullptr;
    Json& tracks = document.at("song").at("tracks");
    if (size_t(track) >= tracks.size() || !tracks[size_t(track)].is_object())
        return nullptr;
    Json& measures = tracks[size_t(track)].at("measures");
    if (size_t(bar) >= measures.size() || measures[size_t(bar)].is_null())
        return nullptr;
    return &measures[size_t(bar)];
}

std::vector<ScopedBeat> rangeBeats(Json& document, const Scope& scope, bool otherVoiceWhenWhole)
{
    std::vector<ScopedBeat> beats;
    if (!scope.range)
        return beats;
    // Starting at 0 covers a negative firstBar, and bars past the end are skipped because
    // workingMeasure returns null for them.
    for (int bar = std::max(scope.firstBar, 0); bar <= scope.lastBar; ++bar) {
        Json* measure = workingMeasure(document, scope.cursor.track, bar);
        if (!measure)
            continue;
        for (int voice = 0; voice < 2; ++voice) {
            if (voice != scope.cursor.voice && !(scope.wholeBars && otherVoiceWhenWhole))
                continue;
            Json* list = voiceBeats(*measure, voice);
            if (!list)
                continue;
            for (size_t i = 0; i < list->size(); ++i) {
                Json& beat = (*list)[i];
                // Beats come out ordered by bar, voice and index. The stored pointer goes stale
                // once beats are inserted into or removed from that list.
                if (scope.page->selectionContains(bar, beatStart(beat)))
                    beats.push_back({bar, voice, int(i), &beat});
            }
        }
    }
    return beats;
}

std::vector<Json*> allNotes(Json& beat)
{
    std::vector<Json*> notes;
    if (!beat.is_object())
        return notes;
    auto list = beat.find("notes");
    if (list == beat.end() || !list->is_array())
        return notes;
    for (Json& note : *list)
        notes.push_back(&note);
    return notes;
}

std::vector<Json*> notesOnString(Json& beat, int string)
{
    std::vector<Json*> notes = allNotes(beat);
    // A note without a string number counts as string 0.
    std::erase_if(notes, [string](const Json* note) { return intMember(*note, "string", 0) != string; });
    return notes;
}

}  // namespace tavlo::commands

namespace tavlo {

// Returns a copy, and null both for a missing member and for one stored as null, so callers cannot
// tell these apart.
Json effectMember(const Json* record, const char* key)
{
    if (!record || !record->is_object())
        return Json();
    const auto effect = record->find("effect");
    if (effect == record->end() || !effect->is_object())
        return Json();
    const auto found = effect->find(key);
    return found == effect->end() ? Json() : *found;
}

void setEffectMember(Json& record, const char* key, const Json& value)
{
    Json& effect = record["effect"];
    // Unlike effectOf, this starts from an empty object without default members. A null value is
    // stored as null rather than removing the key.
    if (!effect.is_object())
        effect = Json::object();
    effect[key] = value;
}

int durationPercentShown(const Json* note)
{
    double fraction = 1.0;
    if (note && note->is_object())
        if (const auto found = note->find("durationPercent"); found != note->end() && found->is_number())
            fraction = found->get<double>();
    // A fraction of 0.5 shows as 50 and 0.125 as 13, since lround rounds halves away from zero.
    // Without a note or a numeric member the result is 100.
    return int(std::lround(fraction * 100.0));
}

}  // namespace tavlo
