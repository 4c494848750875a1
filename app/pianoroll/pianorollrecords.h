#pragma once

// Small readers and writers of score records shared by the piano-roll
// edits. A missing (or null) member reads as its default; a member of the
// wrong JSON type throws the JSON library's type error, which the edits'
// callers report.

#include "model/json.h"

#include <algorithm>
#include <cmath>

namespace tavlo::pianoRoll::records {

inline const Json* member(const Json& record, const char* key)
{
    if (!record.is_object())
        return nullptr;
    const auto it = record.find(key);
    return it == record.end() || it->is_null() ? nullptr : &*it;
}

inline Json* memberOf(Json& record, const char* key)
{
    if (!record.is_object())
        return nullptr;
    const auto it = record.find(key);
    return it == record.end() || it->is_null() ? nullptr : &*it;
}

inline const Json* memberOf(const Json& record, const char* key)
{
    return member(record, key);
}

inline int intOf(const Json& record, const char* key, int fallback)
{
    const Json* v = member(record, key);
    return v ? v->get<int>() : fallback;
}

inline int enumOf(const Json& record, const char* key)
{
    const Json* v = member(record, key);
    if (!v)
        return 0;
    if (v->is_number())
        return v->get<int>();
    return intOf(*v, "value", 0);
}

inline void setEnum(Json& record, const char* key, const char* name, int value)
{
    Json& e = record[key];
    if (!e.is_object())
        e = Json{{"$enum", name}, {"value", value}};
    else
        e["value"] = value;
}

inline int noteType(const Json& note) { return enumOf(note, "type"); }
inline void setType(Json& note, int value) { setEnum(note, "type", "NoteType", value); }
inline int beatStatus(const Json& beat) { return enumOf(beat, "status"); }
inline void setStatus(Json& beat, int value) { setEnum(beat, "status", "BeatStatus", value); }

inline double durationPercent(const Json& note)
{
    const Json* v = member(note, "durationPercent");
    return v ? v->get<double>() : 1.0;
}

inline double clampPercent(double v)
{
    if (!(v >= 0.001))
        return 0.001;
    return std::min(v, 1000.0);
}

inline long long roundAway(double v)
{
    return v < 0 ? -(long long)std::floor(-v + 0.5) : (long long)std::floor(v + 0.5);
}

}  // namespace tavlo::pianoRoll::records
