/*
 * Provides the groundwork for bar edits: finding the bars of a loop, estimating the memory of a
 * measure change, building and recognising sparse documents, and repairing ties. A measure exists
 * both as a JSON record and as a typed Bar, and the functions here depend on the two matching
 * index for index. The tie functions share one rule and a table of the last fret per string, which
 * must be carried through the bars in playing order, separately for each voice.
 */
#include "edit/editing.h"

#include "model/reader.h"

#include <algorithm>
#include <stdexcept>

namespace tavlo {

LoopRange loopRangeOf(const Track& track, std::int64_t start, std::int64_t end)
{
    LoopRange range;
    const std::vector<Bar>& bars = track.bars;
    if (bars.empty())
        return range;
    // Both searches need the bars sorted by start. This one finds the first bar that starts after
    // the loop start, so the bar before it holds the start. With bars at 960, 4800 and 8640, a
    // start of 4800 gives first bar 1 and offset 0.
    auto first = std::upper_bound(bars.begin(), bars.end(), start,
                                  [](std::int64_t tick, const Bar& bar) { return tick < bar.start; });
    // An end exactly on a bar line belongs to the bar before it: with the same bars, an end of
    // 8640 gives last bar 1 and end offset 3840.
    auto last = std::lower_bound(bars.begin(), bars.end(), end,
                                 [](const Bar& bar, std::int64_t tick) { return bar.start < tick; });
    range.barCount = int(bars.size());
    // A start before the first bar would give -1, so it is held at bar 0 and the offset becomes
    // negative.
    range.firstBar = std::max(0, int(first - bars.begin()) - 1);
    range.lastBar = std::max(0, int(last - bars.begin()) - 1);
    range.startOffset = start - bars[size_t(range.firstBar)].start;
    range.endOffset = end - bars[size_t(range.lastBar)].start;
    return range;
}

}  // namespace tavlo

namespace tavlo::editing {

std::size_t jsonByteSize(const Json& value)
{
    // The result is an estimate built recursively from flat costs per value. An array of three
    // numbers counts 16 * 4 + 3 * 16 = 112 bytes.
    switch (value.type()) {
    case Json::value_t::string: {
        const std::string& text = value.get_ref<const std::string&>();
        // A short text lives inside the string object itself.
        const char* data = text.data();
        const char* self = reinterpret_cast<const char*>(&text);
        if (data >= self && data < self + sizeof(std::string))
            return 32;
        return text.capacity() + 17;
    }
    case Json::value_t::array: {
        std::size_t bytes = 16 * (value.size() + 1);
        for (const Json& element : value)
            bytes += jsonByteSize(element);
        return bytes;
    }
    case Json::value_t::object: {
        std::size_t bytes = 56 * value.size() + 16;
        for (const auto& [key, member] : value.get_ref<const Json::object_t&>())
            bytes += jsonByteSize(member) + key.size() + 1;
        return bytes;
    }
    default:
        return 16;
    }
}

std::size_t reservedBarBytes(const Bar& bar)
{
    // Capacity is counted instead of size, because reserved but unused slots take memory too.
    std::size_t bytes = bar.beats.capacity() * sizeof(Beat);
    for (const Beat& beat : bar.beats)
        bytes += beat.notes.capacity() * sizeof(Note);
    return bytes;
}

}  // namespace tavlo::editing

namespace tavlo {

std::size_t MeasureChange::bytes(const Score& current, int track, int barIndex) const
{
    editing::requireBar(current, track, barIndex);
    const Json& record = current.document.at("song").at("tracks").at(size_t(track)).at("measures").at(size_t(barIndex));
    const Bar& typed = current.tracks.at(size_t(track)).bars.at(size_t(barIndex));
    const std::size_t old = editing::jsonByteSize(record) + editing::reservedBarBytes(typed);
    const std::size_t now = editing::jsonByteSize(measure) + editing::reservedBarBytes(bar);
    // The larger side counts, so replacing a full bar of 5000 bytes with an empty one of 800 still
    // reports 5000.
    return std::max(old, now);
}

}  // namespace tavlo

namespace tavlo::editing {

void requireBar(const Score& score, int track, int bar)
{
    if (track < 0 || size_t(track) >= score.tracks.size())
        throw std::out_of_range("Track index out of range");
    if (bar < 0 || size_t(bar) >= score.tracks[size_t(track)].bars.size())
        throw std::out_of_range("Bar index out of range");
    // The document is checked as well as the typed score, since callers go on to index both with
    // the same numbers.
    const Json& tracks = score.document.at("song").at("tracks");
    if (size_t(track) >= tracks.size() || size_t(bar) >= tracks[size_t(track)].at("measures").size())
        throw std::out_of_range("Bar index out of range");
}

MeasureChange makeMeasureChange(const Score& score, int track, Json measure)
{
    if (track < 0 || size_t(track) >= score.tracks.size())
        throw std::out_of_range("Track index out of range");
    const Json& headers = score.document.at("song").at("measureHeaders");
    // The record must be read before the return statement moves it away.
    Bar bar = Reader::measure(measure, headers, score.tracks[size_t(track)].stringCount, score.barCount);
    return MeasureChange{std::move(measure), std::move(bar)};
}

Json sparseTrackDocument(int track, std::map<int, Json>& measures)
{
    Json list = Json::array();
    // The map runs in ascending bar order, so padding forward is enough: bars 2 and 4 give [null,
    // null, A, null, B]. The records are moved out, so the caller's map no longer holds usable
    // measures afterwards.
    for (auto& [bar, record] : measures) {
        if (bar < 0)
            continue;
        while (list.size() < size_t(bar))
            list.push_back(nullptr);
        list.push_back(std::move(record));
    }
    Json tracks = Json::array();
    for (int i = 0; i < track; ++i)
        tracks.push_back(nullptr);
    Json carried = Json::object();
    carried["measures"] = std::move(list);
    tracks.push_back(std::move(carried));
    Json song = Json::object();
    song["tracks"] = std::move(tracks);
    Json document = Json::object();
    document["_localMeasures"] = true;
    document["song"] = std::move(song);
    return document;
}

bool isSparseDocument(const Json& document)
{
    if (!document.is_object())
        return false;
    const auto it = document.find("_localMeasures");
    // A marker that is not a boolean is treated as not set.
    return it != document.end() && it->is_boolean() && it->get<bool>();
}

namespace {

constexpr int normalNote = 1;
constexpr int tiedNote = 2;

// The note rule; returns true when a tied note must become normal.
bool breaksTie(int string, int fret, int type, std::vector<int>& last)
{
    // Strings count from 1, so slot 0 stays unused and the table needs one slot more than there
    // are strings.
    if (string < 1 || size_t(string) >= last.size())
        return false;
    int& slot = last[size_t(string)];
    if (type == tiedNote) {
        const int previous = slot;
        // The fret is stored even when the tie breaks, because the note then sounds as a normal
        // one. After fret 5, a tied 7 breaks, and a following tied 7 holds.
        slot = fret;
        // The test for a negative value matters when the fret is missing too: both would be -1 and
        // look equal.
        return previous < 0 || previous != fret;
    }
    // Notes of other types clear the slot, so a tie that follows them breaks.
    slot = type == normalNote ? fret : -1;
    return false;
}

int memberInt(const Json& object, const char* key, int fallback)
{
    const auto it = object.find(key);
    return it == object.end() ? fallback : it->get<int>();
}

}  // namespace

void fixTiedFretsInVoice(Json& measure, int voice, std::vector<int>& last)
{
    Json& voices = measure.at("voices");
    if (voice < 0 || size_t(voice) >= voices.size())
        return;
    for (Json& beat : voices.at(size_t(voice)).at("beats")) {
        // Beats with another status leave the table untouched, so a tie can reach across them to
        // an earlier note.
        if (beat.at("status").at("value").get<int>() != BeatStatus::normal)
            continue;
        for (Json& note : beat.at("notes")) {
            Json& type = note.at("type");
            if (breaksTie(memberInt(note, "string", 0), memberInt(note, "value", -1), type.at("value").get<int>(),
                          last))
                type["value"] = normalNote;
        }
    }
}

void fixTiedFrets(Json& document, int track)
{
    Json& tracks = document.at("song").at("tracks");
    if (track < 0 || size_t(track) >= tracks.size())
        return;
    Json& record = tracks.at(size_t(track));
    const size_t slots = record.at("strings").size() + 1;
    for (int voice = 0; voice < 2; ++voice) {
        // Each voice starts with a fresh table, so a note in one voice cannot hold a tie in the
        // other. A null measure makes the walk below throw, so this needs a document with its bars
        // filled in.
        std::vector<int> last(slots, -1);
        for (Json& measure : record.at("measures"))
            fixTiedFretsInVoice(measure, voice, last);
    }
}

void fixTiedFretsInMeasures(const Score& score, int track, std::map<int, Json>& measures)
{
    const Track& typed = score.tracks.at(size_t(track));
    const Json* records = nullptr;
    for (int voice = 0; voice < 2; ++voice) {
        std::vector<int> last(size_t(typed.stringCount) + 1, -1);
        // Unchanged bars are walked too, because an edit can break a tie further on. If bar 2
        // changes from fret 5 to 7, a tied 5 in bar 3 must become normal, and bar 3 joins the map.
        for (size_t b = 0; b < typed.bars.size(); ++b) {
            const int barIndex = int(b);
            if (auto it = measures.find(barIndex); it != measures.end()) {
                fixTiedFretsInVoice(it->second, voice, last);
                continue;
            }
            // Typed beats of both voices share one list, while the record keeps a list per voice,
            // so k counts this voice's beats alone. For voices 0, 1, 0 the third beat is index 1
            // of voice 0. It advances for beats of any status.
            int k = 0;
            for (const Beat& beat : typed.bars[b].beats) {
                if (beat.voice != voice)
                    continue;
                if (beat.status == BeatStatus::normal) {
                    for (size_t j = 0; j < beat.notes.size(); ++j) {
                        const Note& note = beat.notes[j];
                        if (!breaksTie(note.string, note.fret, note.type, last))
                            continue;
                        if (!records)
                            records = &score.document.at("song").at("tracks").at(size_t(track)).at("measures");
                        // The document's record is copied the first time a bar needs a fix; later
                        // fixes go into the same copy, so earlier ones are kept.
                        auto [entry, added] = measures.try_emplace(barIndex);
                        if (added)
                            entry->second = records->at(b);
                        entry->second.at("voices").at(size_t(voice)).at("beats").at(size_t(k)).at("notes").at(j)
                            .at("type")["value"] = normalNote;
                    }
                }
                ++k;
            }
        }
    }
}

}  // namespace tavlo::editing
