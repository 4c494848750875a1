/*
 * Keeps measure headers, each track's measures and the 1-based bar numbers in lyrics lines and the
 * song's clipboard record in step when the bar count changes. insertBar changes the arrays first
 * and then moves the references; extendToTick repeats it on a copy of the document. Bar times are
 * stale after such a change until rebuildTimeline runs, so a run of inserts passes retime as false
 * and retimes once at the end.
 */
#include "edit/barstructure.h"

#include "edit/template.h"
#include "model/defaults.h"
#include "model/reader.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

namespace tavlo::editing {

namespace {

constexpr std::int64_t lastTick = 2147483647;
constexpr std::size_t barLimit = 100000;

void shiftMember(Json& record, const char* key, int index, bool inserted, int barCount)
{
    const int value = record.at(key).get<int>();
    record[key] = shiftBarReference(value, index, inserted, barCount);
}

}  // namespace

// Both parts are bounded before the division, so the divisor is never zero. 6/8 gives 6 * 3840 / 8
// = 2880, and the shortest bar, 1/128, still gives 30.
int barTicks(const Json& header)
{
    const Json& signature = header.at("timeSignature");
    const std::int64_t numerator = Reader::bounded(signature.at("numerator"), 1, 128);
    const std::int64_t denominator = Reader::bounded(signature.at("denominator").at("value"), 1, 128);
    return static_cast<int>(numerator * 3840 / denominator);
}

int shiftBarReference(int value, int index, bool inserted, int barCount)
{
    std::int64_t v = value;
    // A 1-based value above the 0-based index names the bar at index or a later one. With index 2,
    // an insert turns 3 into 4 and leaves 2 alone; a removal turns 4 into 3 but leaves 3, which
    // then names the bar that moved into the gap.
    if (v > index) {
        if (inserted)
            v += 1;
        else if (v > std::int64_t(index) + 1)
            v -= 1;
    }
    // After the last bar is removed, a reference to it is one too high and is pulled back here.
    // The lower end stays 1 even when no bar is left.
    return static_cast<int>(std::clamp<std::int64_t>(v, 1, std::max(barCount, 1)));
}

void shiftBarReferences(Json& song, int index, bool inserted)
{
    // This must be the count after the change, so the headers have to gain or lose their bar
    // before this call.
    const int barCount = static_cast<int>(song.at("measureHeaders").size());
    if (song.contains("lyrics") && song["lyrics"].is_object() && song["lyrics"].contains("lines")) {
        for (Json& line : song["lyrics"]["lines"]) {
            if (!line.at("lyrics").get<std::string>().empty())
                shiftMember(line, "startingMeasure", index, inserted, barCount);
        }
    }
    if (song.contains("clipboard") && !song["clipboard"].is_null()) {
        Json& clipboard = song["clipboard"];
        shiftMember(clipboard, "startMeasure", index, inserted, barCount);
        shiftMember(clipboard, "stopMeasure", index, inserted, barCount);
    }
}

void insertBar(Json& document, int index, int source, bool retime)
{
    Json& song = document.at("song");
    Json& headers = song.at("measureHeaders");
    if (headers.size() > barLimit - 1)
        throw std::runtime_error("Score bar limit reached.");
    const int count = static_cast<int>(headers.size());
    if (index < 0 || index > count)
        throw std::out_of_range("Bar index out of range");
    if (source < 0)
        source = std::max(0, std::min(index, count - 1));
    const Json& defaults = gp::parsedModelDefaults();
    Json header = defaults.at("MeasureHeader");
    // This reference points into headers, so its fields are copied before the insert below can
    // move the elements.
    const Json& from = headers.at(static_cast<std::size_t>(source));
    header["timeSignature"] = from.at("timeSignature");
    header["keySignature"] = from.at("keySignature");
    header["tripletFeel"] = from.at("tripletFeel");
    headers.insert(headers.begin() + index, std::move(header));
    for (Json& track : song.at("tracks")) {
        Json& measures = track.at("measures");
        // A track with fewer measures than index gets the new one at its end.
        measures.insert(measures.begin() + std::min<std::ptrdiff_t>(index, std::ptrdiff_t(measures.size())),
                        defaults.at("Measure"));
    }
    shiftBarReferences(song, index, true);
    if (retime)
        rebuildTimeline(document);
}

std::optional<Score> extendToTick(const Score& score, long tick)
{
    if (score.tracks.empty() || score.tracks.front().bars.empty())
        return std::nullopt;
    const Bar& last = score.tracks.front().bars.back();
    std::int64_t end = std::int64_t(last.start) + last.length;
    if (end >= tick)
        return std::nullopt;
    if (tick > lastTick || last.length <= 0)
        throw std::runtime_error("Score timeline exceeds its supported length.");
    Json copy = score.document;
    // Each pass adds at least 30 ticks, so the loop ends. From an end of 7680 in 4/4, tick 12000
    // takes two bars: 11520, then 15360.
    while (end < tick) {
        const int n = static_cast<int>(copy.at("song").at("measureHeaders").size());
        insertBar(copy, n, n - 1, false);
        end += barTicks(copy["song"]["measureHeaders"][static_cast<std::size_t>(n)]);
    }
    rebuildTimeline(copy);
    return Reader::fromDocument(std::move(copy));
}

int applyRangeEnd(const Json& headers, int bar, int scope, const char* key)
{
    const int lastIndex = static_cast<int>(headers.size()) - 1;
    if (scope == 0)
        return bar;
    if (scope == 2)
        return lastIndex;
    // The whole value is compared, so time signatures that differ only in their beams also end the
    // range.
    const Json& value = headers.at(static_cast<std::size_t>(bar)).at(key);
    for (int i = bar + 1; i <= lastIndex; ++i) {
        if (headers[static_cast<std::size_t>(i)].at(key) != value)
            return i - 1;
    }
    return lastIndex;
}

void setTimeSignature(Json& document, int firstBar, int lastBar, int numerator, int denominator)
{
    Json& headers = document.at("song").at("measureHeaders");
    for (int i = firstBar; i <= lastBar; ++i) {
        Json& signature = headers.at(static_cast<std::size_t>(i))["timeSignature"];
        signature["numerator"] = numerator;
        Json d = gp::parsedModelDefaults().at("Duration");
        d["value"] = denominator;
        signature["denominator"] = std::move(d);
        signature["beams"] = Json::array({2, 2, 2, 2});
    }
    rebuildTimeline(document);
}

int parseNumerator(const std::string& text)
{
    long long value = 0;
    if (!text.empty()) {
        // strtoll reports overflow through errno, which it never resets. Overflow, no digits or
        // leftover text as in "4/4" keep value at 0, which the range check below rejects.
        errno = 0;
        char* end = nullptr;
        const long long parsed = std::strtoll(text.c_str(), &end, 10);
        if (errno == 0 && end && *end == '\0' && parsed >= INT32_MIN && parsed <= INT32_MAX)
            value = parsed;
    }
    if (value < 1 || value > 128)
        throw std::runtime_error("The numerator must be a whole number from 1 to 128.");
    return static_cast<int>(value);
}

}  // namespace tavlo::editing
