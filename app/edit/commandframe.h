#pragma once

// The frame the note, effect and dynamics commands share: the range and
// cursor scopes over a working document, and small readers and writers of
// the document's enumeration and flag fields.
//
// Readers follow the document: a missing member reads as its default, a
// member of the wrong JSON type throws the JSON library's type error.

#include "model/access.h"
#include "model/json.h"
#include "score/cursor.h"

#include <QString>

#include <vector>

class ScorePage;

namespace tavlo::commands {

// Where a command acts, captured when it starts.
struct Scope {
    tavlo::Cursor cursor;
    bool range = false;      // a range selection is active
    bool wholeBars = false;  // ... and covers whole bars
    int firstBar = 0;        // range bars (or the cursor bar alone)
    int lastBar = 0;
    const ScorePage* page = nullptr;

    // Whether the beat of `voice` at `start` of `bar` lies in the range scope;
    // `otherVoiceWhenWhole` admits the other voice when whole bars are selected.
    bool contains(int bar, int voice, long start, bool otherVoiceWhenWhole = true) const;
};

// The scope of the score view's selection, or of `cursor` alone.
Scope scopeOf(const ScorePage& page, const tavlo::Cursor& cursor);

// The name of an effect for its undo step ("Palm Mute"): the action text
// `actionText` without its mnemonic marker ("&&" stays one "&") and without
// a trailing "..."; `fallback` when that leaves nothing.
QString effectStepName(const QString& actionText, const QString& fallback);

// Members of records; null when absent or null.
inline const Json* member(const Json& record, const char* key)
{
    return memberOr(record, key, true);
}
// The "value" of an enumeration member, `fallback` when absent.
int enumField(const Json& record, const char* key, int fallback = 0);
// Writes the "value" of an enumeration member, making the record when absent.
void setEnumField(Json& record, const char* key, const char* enumName, int value);
// A boolean member; absent and null read false.
bool flagField(const Json& record, const char* key);
// An integer member; absent and null read `fallback`.
int intMember(const Json& record, const char* key, int fallback);

int noteType(const Json& note);
int beatStatus(const Json& beat);
long beatStart(const Json& beat);
int durationValue(const Json& beat);
// The note's or beat's "effect" record, made from the defaults when absent.
Json& effectOf(Json& record, const char* defaultType);

// The beats of one voice of a Measure record; null when absent.
Json* voiceBeats(Json& measure, int voice);
const Json* voiceBeats(const Json& measure, int voice);
// The beat `index` of a voice; null past the end.
Json* beatAt(Json& measure, int voice, int index);
const Json* beatAt(const Json& measure, int voice, int index);
// The carried Measure record of a working document; null when absent.
Json* workingMeasure(Json& document, int track, int bar);

// One beat of the range scope, in order: bar by bar, voice 0 then voice 1,
// beat by beat.
struct ScopedBeat {
    int bar = 0;
    int voice = 0;
    int index = 0;
    Json* beat = nullptr;
};

// The beats in range scope of a working document that carries the range
// bars of the scope's track.
std::vector<ScopedBeat> rangeBeats(Json& document, const Scope& scope, bool otherVoiceWhenWhole = true);

// The notes of `beat` (none when it holds no note list), and those on `string`.
std::vector<Json*> allNotes(Json& beat);
std::vector<Json*> notesOnString(Json& beat, int string);

}  // namespace tavlo::commands

namespace tavlo {

// The member `key` of the record's "effect", or null (also for a null record
// and an "effect" that is not an object).
Json effectMember(const Json* record, const char* key);
// record["effect"][key] = value, making "effect" an object first.
void setEffectMember(Json& record, const char* key, const Json& value);

// The played duration percent shown by "Note_SoundDuration" for a note's
// "durationPercent" (a fraction; 1 when missing or not a number): times
// 100, rounded half away from zero.
int durationPercentShown(const Json* note);

}  // namespace tavlo
