// Whether a note drawn or stretched in the piano roll could still be written
// as tablature (every note sounding with it keeps a string of its own), and
// the score-document helpers of the piano-roll edits.

#include "pianoroll/pianorollcanvas.h"

#include "model/score.h"
#include "view/spelling.h"

#include <algorithm>
#include <cmath>

using tavlo::Json;

namespace {

// Reads score JSON through lookups that give a null pointer or a default where data is absent or
// mistyped, and decides whether a previewed note leaves a string for each note sounding with it.
// The tie, string and placement helpers walk measures, voices, beats and notes by index.
// canPreviewNote works mainly on the typed track: it turns overlapping notes into string bitmasks,
// sweeps their starts and ends in time order, and runs the matcher whenever the sounding set
// changes. Its latest answer is kept in previewCache.
const Json* member(const Json& object, const char* name)
{
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(name);
    // A member holding JSON null is still returned here, unlike in records::member, so callers
    // test the type themselves.
    return it == object.end() ? nullptr : &*it;
}

// Accepts a null array so that lookups can be chained without a check at every level.
const Json* element(const Json* array, int index)
{
    if (!array || !array->is_array() || index < 0 || size_t(index) >= array->size())
        return nullptr;
    return &(*array)[size_t(index)];
}

// A number stored as a float, such as 3.0, is not an integer to the JSON library and yields the
// fallback.
int intMember(const Json& object, const char* name, int otherwise)
{
    const Json* v = member(object, name);
    return v && v->is_number_integer() ? v->get<int>() : otherwise;
}

// The type may be stored as an enum object with a "value" member or as a bare integer; any other
// form reads as 0.
int typeOf(const Json& note)
{
    const Json* type = member(note, "type");
    if (type && type->is_object())
        return intMember(*type, "value", 0);
    return type && type->is_number_integer() ? type->get<int>() : 0;
}

// Null means the bar, voice or member is absent. A non-null result has not been checked to be an
// array.
const Json* beatsOf(const Json& measures, int bar, int voice)
{
    const Json* measure = element(&measures, bar);
    if (!measure)
        return nullptr;
    const Json* voiceRecord = element(member(*measure, "voices"), voice);
    return voiceRecord ? member(*voiceRecord, "beats") : nullptr;
}

int fretCountOf(const tavlo::Score& score, int track)
{
    const Json* song = member(score.document, "song");
    const Json* record = song ? element(member(*song, "tracks"), track) : nullptr;
    const Json* frets = record ? member(*record, "fretCount") : nullptr;
    if (!frets || !frets->is_number())
        return 24;
    const double v = frets->get<double>();
    // Clamping comes before the cast because converting an out-of-range double to int is
    // undefined; a fraction such as 22.7 becomes 22.
    return std::isfinite(v) ? int(std::clamp(v, 0.0, 99.0)) : 24;
}

// Augmenting-path matching of active notes to strings.
bool tryString(int candidate, const std::vector<quint32>& masks, std::vector<int>& owner, quint32& visited,
               int strings)
{
    // Suppose note A fits strings 1 and 2 and holds 1, while note B fits only 1. B asks for 1, the
    // recursion moves A to 2, and B takes 1. The visited bits stop a search from trying a string
    // twice, which also bounds the recursion.
    for (int s = 0; s < strings; ++s) {
        const quint32 bit = quint32(1) << s;
        if (!(masks[size_t(candidate)] & bit) || (visited & bit))
            continue;
        visited |= bit;
        if (owner[size_t(s)] < 0 || tryString(owner[size_t(s)], masks, owner, visited, strings)) {
            owner[size_t(s)] = candidate;
            return true;
        }
    }
    return false;
}

bool everyNoteGetsAString(const std::vector<int>& active, const std::vector<quint32>& masks, int strings)
{
    std::vector<int> owner(size_t(strings), -1);
    for (int candidate : active) {
        // Visited strings belong to one search, so they are cleared for each note, while owner
        // carries the assignments forward.
        quint32 visited = 0;
        if (!tryString(candidate, masks, owner, visited, strings))
            return false;
    }
    return true;
}

}  // namespace

namespace tavlo::pianoRoll {

// Follows one string forward from the given note and returns (bar, beat, note) positions, the
// starting note first. The result is empty when the voice is not 0 or 1, the note is absent or its
// string is not positive.
std::vector<std::tuple<int, int, int>> tieChain(const Json& measures, int bar, int voice, int beat, int note)
{
    std::vector<std::tuple<int, int, int>> out;
    if (voice < 0 || voice > 1)
        return out;
    const Json* beats = beatsOf(measures, bar, voice);
    const Json* beatRecord = element(beats, beat);
    const Json* noteRecord = beatRecord ? element(member(*beatRecord, "notes"), note) : nullptr;
    if (!noteRecord)
        return out;
    const int string = intMember(*noteRecord, "string", 0);
    if (string <= 0)
        return out;
    out.emplace_back(bar, beat, note);
    int b = bar;
    int l = beat + 1;
    while (true) {
        const Json* list = beatsOf(measures, b, voice);
        if (!list) {
            // A bar that exists but has no beats for this voice is stepped over; running past the
            // last measure ends the chain.
            if (!element(&measures, b))
                return out;
        } else {
            for (; l < int(list->size()); ++l) {
                const Json* notesOf = member((*list)[size_t(l)], "notes");
                if (!notesOf || !notesOf->is_array())
                    continue;
                int found = -1;
                for (int m = 0; m < int(notesOf->size()); ++m)
                    if (intMember((*notesOf)[size_t(m)], "string", 0) == string) {
                        found = m;
                        break;
                    }
                // Beats without a note on this string do not break the chain.
                if (found < 0)
                    continue;
                // The next note on the string decides: type 2 continues the chain, any other type
                // ends it.
                if (typeOf((*notesOf)[size_t(found)]) != 2)
                    return out;
                out.emplace_back(b, l, found);
            }
        }
        ++b;
        l = 0;
    }
}

bool beatHasNoteOnString(const Json& beats, int tick, int string)
{
    if (!beats.is_array())
        return false;
    for (const Json& beat : beats) {
        // A beat without an integer start reads as -1 and so matches no tick from 0 upwards. The
        // search goes on after a match, as several beats may share a start.
        if (intMember(beat, "start", -1) != tick)
            continue;
        const Json* notes = member(beat, "notes");
        if (!notes || !notes->is_array())
            continue;
        for (const Json& note : *notes)
            if (intMember(note, "string", 0) == string)
                return true;
    }
    return false;
}

// Strips the placement marker from the given voice and returns keys for the marked notes. Marked
// ties lose the marker too but get no key. Keys are built from positions, so they hold only until
// beats or notes are inserted, removed or reordered.
std::set<quint64> collectPlacedNotes(std::map<int, Json>& measures, int voice)
{
    std::set<quint64> keys;
    for (auto& [bar, measure] : measures) {
        if (!measure.is_object())
            continue;
        auto voices = measure.find("voices");
        if (voices == measure.end() || !voices->is_array() || voice < 0 || size_t(voice) >= voices->size())
            continue;
        Json& voiceRecord = (*voices)[size_t(voice)];
        auto beats = voiceRecord.is_object() ? voiceRecord.find("beats") : voiceRecord.end();
        if (!voiceRecord.is_object() || beats == voiceRecord.end() || !beats->is_array())
            continue;
        for (size_t l = 0; l < beats->size(); ++l) {
            Json& beat = (*beats)[l];
            if (!beat.is_object() || !beat.contains("notes") || !beat["notes"].is_array())
                continue;
            Json& list = beat["notes"];
            for (size_t m = 0; m < list.size(); ++m) {
                Json& note = list[m];
                if (!note.is_object() || !note.contains("_pianoRollPlacement"))
                    continue;
                note.erase("_pianoRollPlacement");
                if (typeOf(note) != 2)
                    keys.insert(selectionKey(bar, int(l), int(m)));
            }
        }
    }
    return keys;
}

}  // namespace tavlo::pianoRoll

bool PianoRollCanvas::canPreviewNote(long tick, int pitch, long length, int ignoredNote) const
{
    const tavlo::Track* t = editedTrack();
    if (!t || !canPlayPitch(pitch) || length <= 0)
        return false;
    // The key is just the four arguments, so a cached answer holds only while the score and the
    // edited track stay unchanged.
    if (previewCache.tick == tick && previewCache.length == length && previewCache.pitch == pitch
        && previewCache.ignoredNote == ignoredNote)
        return previewCache.answer;
    previewCache = {tick, length, pitch, ignoredNote, false};
    ++previewScans;
    auto answer = [&](bool value) {
        previewCache.answer = value;
        return value;
    };
    if (t->bars.empty() || t->stringCount < 1 || t->stringCount > 32)
        return answer(false);
    // Percussion needs no string matching and is accepted before the tick range is looked at.
    if (t->isPercussion)
        return answer(true);
    const long long first = t->bars.front().start;
    const long long trackEndTick = trackEnd();
    // The sum is widened first because long can be 32 bits; the end must still fit a 32-bit int.
    if (tick < first || tick >= trackEndTick || (long long)tick + length > 2147483647LL)
        return answer(false);
    const long long end = std::min(trackEndTick, (long long)tick + length);

    const int strings = t->stringCount;
    const int fretCount = fretCountOf(*score, track);
    const bool banjo = t->isBanjo && strings == 5;
    // Bit s-1 stands for string s. A fixed string gives one bit; otherwise each string that can
    // reach the pitch gets one. With 24 frets and offset 2, pitch 69 on a string tuned to 64 is
    // fret 3, within the limit of 22. On a five-string banjo the fifth string starts at fret 5, so
    // its limit there is 19.
    auto maskOf = [&](long long p, int fixedString) -> quint32 {
        if (fixedString > 0)
            return fixedString <= strings ? quint32(1) << (fixedString - 1) : 0;
        quint32 mask = 0;
        for (int s = 1; s <= strings && size_t(s - 1) < t->tuning.size(); ++s) {
            const bool fifth = banjo && s == 5;
            const int capo = fifth ? std::max(t->offset - 5, 0) : std::max(t->offset, 0);
            const int upper = fifth ? fretCount - std::max(t->offset, 5) : fretCount - std::max(t->offset, 0);
            const long long fret = p - t->tuning[size_t(s - 1)] - capo;
            if (fret >= 0 && fret <= upper)
                mask |= quint32(1) << (s - 1);
        }
        return mask;
    };

    // Index 0 is the previewed note; overlapping notes are appended after it. pitchOffset is taken
    // off to reach the scale of the tuning.
    std::vector<quint32> masks{maskOf((long long)pitch - pitchOffset, 0)};
    if (masks.front() == 0)
        return answer(false);

    const PianoRollNote* ignored = ignoredNote >= 0 && ignoredNote < notes.size() ? &notes[ignoredNote] : nullptr;
    struct Event {
        long long time;
        bool begin;
        int candidate;
    };
    std::vector<Event> events;
    for (int b = lastBarAtOrBefore(tick); b < int(t->bars.size()) && t->bars[size_t(b)].start < end; ++b) {
        for (const tavlo::Beat& beat : t->bars[size_t(b)].beats) {
            if (beat.status == 0)
                continue;
            for (const tavlo::Note& note : beat.notes) {
                if (note.type == 0 || note.string < 1 || note.string > strings || note.fret < 0
                    || size_t(note.string - 1) >= t->tuning.size())
                    continue;
                const double fraction = note.durationPercent;
                if (!std::isfinite(fraction) || fraction <= 0.0)
                    continue;
                const long long p = t->tuning[size_t(note.string - 1)] + tavlo::fretWithCapo(*t, note.string, note.fret);
                const long long start = beat.start;
                // The cap keeps the cast to an integer in range, and the end below is at least one
                // tick after the start. Half of a 960-tick beat gives 480.
                const double raw = std::min(fraction * double(beat.ticks), 2147483647.0);
                const long long noteEnd = start + std::max<long long>(1, (long long)std::floor(raw + 0.5));
                // The note being stretched must not compete with itself, so it is skipped along
                // with later ties of the same string and pitch.
                if (ignored && note.string == ignored->string && p + pitchOffset == ignored->pitch
                    && (start == ignored->tick || (note.type == 2 && start > ignored->tick)))
                    continue;
                // Spans are half-open: a note ending exactly at tick, or starting at end, does not
                // overlap.
                if (!(tick < noteEnd && start < end))
                    continue;
                // Types 2 and 3 stay on their written string; other notes may be moved to any
                // string that reaches their pitch.
                const quint32 mask = maskOf(p, note.type == 2 || note.type == 3 ? note.string : 0);
                if (mask == 0)
                    return answer(false);
                const int candidate = int(masks.size());
                masks.push_back(mask);
                events.push_back({std::max<long long>(start, tick), true, candidate});
                events.push_back({std::min(noteEnd, end), false, candidate});
            }
        }
    }
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
        return a.time < b.time || (a.time == b.time && !a.begin && b.begin);
    });
    std::vector<char> activeFlags(masks.size(), 0);
    activeFlags[0] = 1;
    auto check = [&] {
        std::vector<int> active;
        for (size_t i = 0; i < activeFlags.size(); ++i)
            if (activeFlags[i])
                active.push_back(int(i));
        return everyNoteGetsAString(active, masks, strings);
    };
    if (!check())
        return answer(false);
    for (size_t i = 0; i < events.size();) {
        const long long time = events[i].time;
        // All changes at one tick are applied before matching, so a note that ends where another
        // begins does not hold its string against it.
        for (; i < events.size() && events[i].time == time; ++i)
            activeFlags[size_t(events[i].candidate)] = events[i].begin ? 1 : 0;
        // Only endings can fall on end, because starts at or after it were filtered out above.
        if (time >= end)
            return answer(true);
        if (!check())
            return answer(false);
    }
    return answer(true);
}
