// The document's song-level steps: bar headers, the starting tempo, and a
// track's solo and mute.

#include "edit/scoredocument.h"

#include "model/reader.h"

#include <stdexcept>

namespace tavlo::editing {

namespace {

// The bar properties a header record gives every track's typed bar. Reading
// throws the JSON library's type error for a member of the wrong kind.
struct HeaderProperties {
    bool hasDoubleBar = false;
    bool isRepeatOpen = false;
    int repeatClose = -1;
    int repeatAlternative = 0;
    bool hasMarker = false;
    std::string markerTitle;
};

// Doubles as the check on a new record: commitHeaders calls it ahead of the step, so a missing
// member or a wrong kind throws before any header is written. `marker` may be null or an object;
// an object without a title gives an empty one.
HeaderProperties headerProperties(const Json& header)
{
    HeaderProperties p;
    p.hasDoubleBar = header.at("hasDoubleBar").get<bool>();
    p.isRepeatOpen = header.at("isRepeatOpen").get<bool>();
    p.repeatClose = header.at("repeatClose").get<int>();
    p.repeatAlternative = header.at("repeatAlternative").get<int>();
    const Json& marker = header.at("marker");
    p.hasMarker = !marker.is_null();
    if (p.hasMarker)
        p.markerTitle = marker.value("title", std::string());
    return p;
}

// Two records of 300 bytes count as 48 + 2 * (300 + 48) = 744; an empty map counts as 48.
std::uint64_t headerMapBytes(const std::map<int, Json>& headers)
{
    std::uint64_t bytes = 48;
    for (const auto& [index, record] : headers)
        bytes += jsonByteSize(record) + 48;
    return bytes;
}

}  // namespace

// Entries equal to the stored header are dropped, and `old` gets an entry for each one that stays,
// so both maps end up with the same keys and undo writes exactly the headers redo wrote.
bool ScoreDocument::commitHeaders(QString text, std::map<int, Json> headers)
{
    if (!score || headers.empty())
        return false;
    const Json& current = score->document.at("song").at("measureHeaders");
    std::map<int, Json> old;
    for (auto it = headers.begin(); it != headers.end();) {
        if (it->first < 0)
            throw std::out_of_range("Bar index out of range");
        const Json& record = current.at(size_t(it->first));
        if (it->second == record) {
            it = headers.erase(it);
        } else {
            old.emplace(it->first, record);
            ++it;
        }
    }
    if (headers.empty())
        return false;
    // Every new record is read before the step exists: a type error must not
    // leave headers half written.
    for (const auto& [index, record] : headers)
        (void)headerProperties(record);

    const std::uint64_t cost = headerMapBytes(old) + headerMapBytes(headers) + 160;
    auto state = std::make_shared<std::pair<std::map<int, Json>, std::map<int, Json>>>(std::move(old), std::move(headers));
    auto* command = new ScoreEditCommand(
        text,
        [this, state](bool redo) {
            const std::map<int, Json>& records = redo ? state->second : state->first;
            const int scrollValue = editViews ? editViews->editScrollValue() : 0;
            Json& list = score->document.at("song").at("measureHeaders");
            const Json& tracks = score->document.at("song").at("tracks");
            BarKeys changedBars;
            std::map<int, QString> titles;
            for (const auto& [index, record] : records) {
                const HeaderProperties p = headerProperties(record);
                // The header goes into the list first, because the reader below is given that list
                // to read the bar against.
                list.at(size_t(index)) = record;
                // Every header field a bar carries (signs, repeats, marker,
                // key) is read again, as opening the file would.
                for (size_t t = 0; t < score->tracks.size(); ++t) {
                    // A header is shared by all tracks, so one changed header in a song of 3
                    // tracks re-reads 3 bars.
                    Track& track = score->tracks[t];
                    Bar& bar = track.bars.at(size_t(index));
                    Bar rebuilt = Reader::measure(tracks.at(t).at("measures").at(size_t(index)), list,
                                                  track.stringCount, score->barCount);
                    // Carried over from the old bar: the measure record is untouched, so a header
                    // edit neither sets nor clears the mark for bad durations.
                    rebuilt.badDuration = bar.badDuration;
                    rebuilt.editedBadDuration = bar.editedBadDuration;
                    std::swap(bar, rebuilt);
                    emit barReplacing(int(t), bar, rebuilt);
                    changedBars.insert({int(t), index});
                }
                // A bar without a marker is passed on with an empty title rather than left out.
                titles[index] = QString::fromStdString(p.markerTitle);
            }
            if (editViews)
                editViews->headerMarkersChanged(titles);
            emit barsChanged(changedBars);
            if (editViews)
                editViews->headersApplied(scrollValue);
        },
        0);
    command->cost = cost;
    pushStep(command);
    return true;
}

bool ScoreDocument::commitStartingTempo(const Json& values)
{
    if (!score)
        return false;
    // Static, so the step's function can use it without a capture after this call has returned.
    static const char* const keys[] = {"tempo", "tempoName", "hideTempo"};
    const Json& song = score->document.at("song");
    Json old = Json::object();
    Json now = Json::object();
    for (const char* key : keys) {
        old[key] = song.at(key);
        // `values` must hold all three members, as at() throws for a missing one; others in it are
        // ignored.
        now[key] = values.at(key);
    }
    if (old == now)
        return false;
    // The typed score holds the tempo to 1..1000.
    (void)Reader::bounded(now.at("tempo"), 1, 1000);
    const std::uint64_t cost = jsonByteSize(old) + 96 + jsonByteSize(now);
    auto* command = new ScoreEditCommand(
        QStringLiteral("Tempo"),
        [this, old, now](bool redo) {
            const Json& stored = redo ? now : old;
            Json& target = score->document.at("song");
            for (const char* key : keys)
                target[key] = stored.at(key);
            // The tempo is the one value of the three that is also written to the typed score
            // here; the other two go to the document alone.
            score->tempo = Reader::bounded(stored.at("tempo"), 1, 1000);
            if (editViews)
                editViews->startingTempoApplied();
        },
        0);
    command->cost = cost;
    pushStep(command);
    return true;
}

// Pushes a step without comparing `old` and `on`. Undo writes the `old` given by the caller, not a
// value read from the document, so it has to be the true earlier state. A key other than "isSolo"
// gets the mute title.
void ScoreDocument::commitTrackSwitch(int track, const std::string& key, bool old, bool on)
{
    auto* command = new ScoreEditCommand(
        key == "isSolo" ? QStringLiteral("Solo track") : QStringLiteral("Mute track"),
        [this, track, key, old, on](bool redo) { setTrackSwitch(track, key.c_str(), redo ? on : old); }, 0);
    command->cost = 32872;
    pushStep(command);
}

// Writes the document record alone: the typed score is not touched and no signal goes out here, so
// the views learn of it through trackSwitchApplied. A track outside the song throws before the
// write.
void ScoreDocument::setTrackSwitch(int track, const char* key, bool value)
{
    score->document.at("song").at("tracks").at(size_t(track))[key] = value;
    if (editViews)
        editViews->trackSwitchApplied(track, key, value);
}

}  // namespace tavlo::editing
