#include "edit/template.h"

#include "edit/barstructure.h"

#include "model/defaults.h"
#include "model/reader.h"
#include "model/score.h"
#include "model/workers.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <stdexcept>
#include <vector>

namespace tavlo::editing {

Json newScoreDocument()
{
    const Json& defaults = gp::parsedModelDefaults();

    Json song = defaults.at("Song");
    Json& pageSetup = song["pageSetup"];
    pageSetup["headerAndFooter"] = pageSetup.at("headerAndFooter").at("value").get<int>();
    song["title"] = "Untitled";
    song["versionTuple"] = Json::array({5, 1, 0});
    song["masterEffect"]["volume"] = 100;
    song["measureHeaders"] = Json::array({defaults.at("MeasureHeader")});

    Json track = defaults.at("Track");
    track["name"] = "Guitar";
    track["channel"]["instrument"] = 30;
    track["clefTranspose"] = 0;
    track["clefTransposeSecondary"] = 0;
    Json strings = Json::array();
    for (int pitch : {64, 59, 55, 50, 45, 40}) {
        Json string = defaults.at("GuitarString");
        string["number"] = int(strings.size()) + 1;
        string["value"] = pitch;
        strings.push_back(std::move(string));
    }
    track["strings"] = std::move(strings);
    track["measures"] = Json::array({defaults.at("Measure")});
    song["tracks"] = Json::array({std::move(track)});

    Json document = Json::object();
    document["schema"] = "tavlo.score";
    document["schemaVersion"] = 2;
    document["sourceVersion"] = "FICHIER GUITAR PRO v5.10";
    document["song"] = std::move(song);
    return document;
}

namespace {

constexpr std::int64_t lastTick = 2147483647;

// Object member `key`, made (null) when missing, without the node that the
// library's operator[] builds and drops on every call.
Json& member(Json& object, const char* key)
{
    const auto it = object.find(key);
    return it != object.end() ? *it : object[key];
}

[[noreturn]] void timelineTooLong()
{
    throw std::runtime_error("Score timeline exceeds its supported length.");
}

// A value that the time line divides by or multiplies with: held to 1..128
// before any arithmetic ("Score value out of bounds"), as the typed model does.
std::int64_t factor(const Json& value)
{
    return Reader::bounded(value, 1, 128);
}

std::int64_t beatLength(const Json& duration)
{
    const std::int64_t value = factor(duration.at("value"));
    const bool dotted = duration.at("isDotted").get<bool>();
    const Json& tuplet = duration.at("tuplet");
    const std::int64_t times = factor(tuplet.at("times"));
    const std::int64_t enters = factor(tuplet.at("enters"));
    std::int64_t base = 3840 / value;
    if (dotted)
        base += base / 2;
    return times * base / enters;
}

}  // namespace

Json newBeat(const Json& duration)
{
    Json beat = gp::parsedModelDefaults().at("Beat");
    beat["duration"] = duration;
    beat["status"]["value"] = 2;
    return beat;
}

void assignBeatStarts(Json& measure, std::int64_t start)
{
    for (Json& voice : measure.at("voices")) {
        std::int64_t position = start;
        for (Json& beat : voice.at("beats")) {
            if (position > lastTick)
                timelineTooLong();
            member(beat, "start") = position;
            if (beat.at("status").at("value").get<std::int64_t>() != BeatStatus::empty)
                position += beatLength(beat.at("duration"));
        }
    }
}

namespace {

// Writes beat starts into their records, many records at once. One lookup of
// "start" in a record is a walk down its member tree, each step a node that is
// seldom in the cache; walking a group of records a level at a time lets the
// loads of one record overlap those of the others instead of waiting for each
// in turn.
class StartWriter {
public:
    void add(Json& beat, std::int64_t start)
    {
        pending_[count_++] = {&beat, start};
        if (count_ == kGroup)
            flush();
    }

    // The pending starts are handed over once, even when writing one throws.
    void flush()
    {
        const std::size_t count = count_;
        count_ = 0;
        writeGroup(pending_, count);
    }

private:
    struct Pending {
        Json* beat;
        std::int64_t start;
    };
    static constexpr std::size_t kGroup = 16;

    static void writeGroup(Pending* items, std::size_t count);

    Pending pending_[kGroup];
    std::size_t count_ = 0;
};

#if defined(__GLIBCXX__)
// The member tree is libstdc++'s red-black tree: the map's end node is its
// header, whose parent is the root.
void StartWriter::writeGroup(Pending* items, std::size_t count)
{
    using Fields = Json::object_t;
    using Node = std::_Rb_tree_node<Fields::value_type>;
    using Base = std::_Rb_tree_node_base;
    constexpr std::string_view key = "start";
    const Fields::key_compare less;

    Base* header[kGroup];
    Base* at[kGroup];
    Base* below[kGroup];
    for (std::size_t g = 0; g < count; ++g) {
        Fields* fields = items[g].beat->get_ptr<Fields*>();
        header[g] = fields ? fields->end()._M_node : nullptr;
        if (header[g])
            __builtin_prefetch(header[g]);
    }
    for (std::size_t g = 0; g < count; ++g) {
        at[g] = header[g] ? header[g]->_M_parent : nullptr;
        below[g] = header[g];
        if (at[g])
            __builtin_prefetch(at[g]);
    }
    for (bool walking = true; walking;) {
        walking = false;
        for (std::size_t g = 0; g < count; ++g) {
            Base* node = at[g];
            if (!node)
                continue;
            if (!less(static_cast<Node*>(node)->_M_valptr()->first, key)) {
                below[g] = node;
                node = node->_M_left;
            } else {
                node = node->_M_right;
            }
            at[g] = node;
            if (node) {
                __builtin_prefetch(node);
                walking = true;
            }
        }
    }
    for (std::size_t g = 0; g < count; ++g) {
        Base* found = below[g];
        if (found && found != header[g] && !less(key, static_cast<Node*>(found)->_M_valptr()->first))
            static_cast<Node*>(found)->_M_valptr()->second = items[g].start;
        else
            member(*items[g].beat, "start") = items[g].start;
    }
}
#else
void StartWriter::writeGroup(Pending* items, std::size_t count)
{
    for (std::size_t g = 0; g < count; ++g)
        member(*items[g].beat, "start") = items[g].start;
}
#endif

// retimeBar's work, with the records' starts handed to `writer`; the typed
// bar is moved at once. Throws before handing over a start past the time line.
void retimeBarInto(Json& measure, Bar& bar, std::int64_t start, StartWriter& writer)
{
    bar.start = int(start);
    Json& voices = measure.at("voices");
    // The bar holds the first voice's beats, then the second's, in order.
    bool mirrored = voices.is_array() && voices.size() <= 2;
    Json* beatLists[2] = {nullptr, nullptr};
    std::size_t next = 0;
    for (std::size_t v = 0; mirrored && v < voices.size(); ++v) {
        const auto beats = voices[v].is_object() ? voices[v].find("beats") : voices[v].end();
        if (beats == voices[v].end() || !beats->is_array() || next + beats->size() > bar.beats.size()) {
            mirrored = false;
            break;
        }
        for (std::size_t i = 0; i < beats->size(); ++i)
            mirrored = mirrored && bar.beats[next + i].voice == int(v);
        next += beats->size();
        beatLists[v] = &*beats;
    }
    mirrored = mirrored && next == bar.beats.size();

    std::int64_t running[2] = {start, start};
    if (!mirrored) {
        assignBeatStarts(measure, start);
        for (Beat& beat : bar.beats) {
            std::int64_t& position = running[beat.voice == 1 ? 1 : 0];
            beat.start = int(position);
            if (beat.status != BeatStatus::empty)
                position += beat.ticks;
        }
        return;
    }
    std::size_t i = 0;
    for (std::size_t v = 0; v < voices.size(); ++v) {
        std::int64_t& position = running[v];
        for (Json& beat : *beatLists[v]) {
            if (position > lastTick)
                timelineTooLong();
            Beat& typed = bar.beats[i++];
            writer.add(beat, position);
            typed.start = int(position);
            if (typed.status != BeatStatus::empty)
                position += typed.ticks;
        }
    }
}

}  // namespace

void retimeBar(Json& measure, Bar& bar, std::int64_t start)
{
    StartWriter writer;
    try {
        retimeBarInto(measure, bar, start, writer);
    } catch (...) {
        writer.flush();
        throw;
    }
    writer.flush();
}

void retimeFrom(Score& score, int index)
{
    Json& song = score.document.at("song");
    Json& headers = song.at("measureHeaders");
    Json& tracks = song.at("tracks");
    const std::size_t first = std::size_t(std::max(index, 0));
    std::int64_t t = 960;
    if (first > 0) {
        const Json& previous = headers.at(first - 1);
        t = previous.at("start").get<std::int64_t>() + barTicks(previous);
    }
    std::vector<std::int64_t> starts;
    starts.reserve(headers.size() - std::min(first, headers.size()));
    for (std::size_t i = first; i < headers.size(); ++i) {
        Json& header = headers[i];
        member(header, "number") = std::int64_t(i) + 1;
        member(header, "start") = t;
        starts.push_back(t);
        t += barTicks(header);
    }
    if (starts.empty())
        return;

    // Each track's measures and bars are its own: the tracks run side by
    // side, and the first failure (in track order) is thrown here.
    const std::size_t trackCount = tracks.size();
    std::vector<std::exception_ptr> failures(trackCount);
    std::atomic<std::size_t> nextTrack{0};
    const auto work = [&] {
        for (std::size_t k = nextTrack++; k < trackCount; k = nextTrack++) {
            StartWriter writer;
            try {
                Json& measures = tracks[k].at("measures");
                std::vector<Bar>& bars = score.tracks.at(k).bars;
                for (std::size_t j = 0; j < starts.size(); ++j) {
                    const std::size_t i = first + j;
                    Json& measure = measures.at(i);
                    member(measure, "headerIndex") = std::int64_t(i);
                    Bar& bar = bars.at(i);
                    bar.headerIndex = int(i);
                    retimeBarInto(measure, bar, starts[j], writer);
                }
                writer.flush();
            } catch (...) {
                failures[k] = std::current_exception();
                // The starts handed over before the failure are written; one
                // of them failing came first.
                try {
                    writer.flush();
                } catch (...) {
                    failures[k] = std::current_exception();
                }
            }
        }
    };
    // Below this many bars in all tracks a thread costs more than it saves.
    constexpr std::size_t barsPerWorker = 2048;
    const std::size_t moved = starts.size() * trackCount;
    const int workers = workerThreads(int(std::min<std::size_t>(trackCount, moved / barsPerWorker)));
    if (workers > 1)
        runOnWorkers(workers, work);
    else
        work();
    for (const std::exception_ptr& failure : failures)
        if (failure)
            std::rethrow_exception(failure);
}

void rebuildTimeline(Json& document)
{
    Json& song = document.at("song");
    Json& headers = song.at("measureHeaders");
    Json& tracks = song.at("tracks");
    std::int64_t start = 960;
    for (std::size_t i = 0; i < headers.size(); ++i) {
        Json& header = headers.at(i);
        header["number"] = std::int64_t(i) + 1;
        header["start"] = start;
        for (Json& track : tracks) {
            Json& measure = track.at("measures").at(i);
            measure["headerIndex"] = std::int64_t(i);
            assignBeatStarts(measure, start);
        }
        start += barTicks(header);
        if (start > lastTick)
            timelineTooLong();
    }
}

}  // namespace tavlo::editing
