// The edits of "Edit_Copy", "Edit_Cut" and "Edit_Paste" of the score view:
// notes inside one bar, whole bars (one track or all) and the drum-pattern
// form of bars.

#include "edit/barstructure.h"
#include "edit/clipboardedit.h"
#include "edit/editing.h"
#include "edit/template.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>

namespace tavlo::editing {

namespace {

// The beats of every voice of `measure` starting outside [from, to] stay.
void dropBeatsBetween(Json& measure, long from, long to, bool all)
{
    // Both bounds are inclusive and only a beat's start counts: of beats at 0, 960 and 1920, the
    // range 960 to 1919 drops just the second. A beat that starts before the range and lasts into
    // it stays. With `all` every voice ends up empty, whatever the bounds.
    for (Json& voice : measure.at("voices")) {
        Json kept = Json::array();
        for (Json& beat : voice.at("beats")) {
            const long start = beat.at("start").get<long>();
            if (!all && (start < from || start > to))
                kept.push_back(std::move(beat));
        }
        voice["beats"] = std::move(kept);
    }
}

}  // namespace

bool sameClipboardTuning(const Json& payload, const Json& track)
{
    // A payload without source strings has no tuning to compare and counts as matching.
    const Json strings = payload.value("sourceStrings", Json::array());
    if (strings.empty())
        return true;
    const Json& own = track.at("strings");
    // The sizes are compared here so that own[i] below stays within its array.
    if (payloadFlag(payload, "sourceBanjo") != payloadFlag(track, "isBanjoTrack") || strings.size() != own.size() ||
        payloadInt(payload, "sourceCapo", 0) != payloadInt(track, "offset", 0))
        return false;
    bool equal = true;
    for (std::size_t i = 0; i < strings.size(); ++i)
        if (strings[i].at("value") != own[i].at("value"))
            equal = false;
    return equal;
}

Json cutNotesMeasure(const Score& score, int track, int bar, long from, long to)
{
    // This is a copy: the score stays as it is, and the caller receives the changed measure.
    Json measure = score.document.at("song").at("tracks").at(std::size_t(track)).at("measures").at(std::size_t(bar));
    dropBeatsBetween(measure, from, to, false);
    assignBeatStarts(measure, score.tracks[std::size_t(track)].bars[std::size_t(bar)].start);
    return measure;
}

NotesPasteEdit pasteNotesEdit(const Score& score, const Cursor& cursor, long cursorTick,
                              const NotesSelection& selection, const Json& payload, bool keepNotes)
{
    const Json& trackRecord = score.document.at("song").at("tracks").at(std::size_t(cursor.track));
    const auto& bars = score.tracks[std::size_t(cursor.track)].bars;
    NotesPasteEdit edit;
    edit.bar = cursor.bar;
    long tick = cursorTick;
    // An active selection overrides the cursor: its first bar receives the notes, at the bar's
    // start for whole bars, else at the selection's first tick.
    if (selection.active) {
        edit.bar = selection.firstBar;
        tick = selection.wholeBars ? long(bars.at(std::size_t(edit.bar)).start) : selection.fromTick;
    }
    edit.measure = trackRecord.at("measures").at(std::size_t(edit.bar));
    const long barStart = bars.at(std::size_t(edit.bar)).start;
    // The selected beats go before the paste, so the pasted notes replace them. tick was taken
    // beforehand and does not depend on what is left.
    if (selection.active) {
        dropBeatsBetween(edit.measure, selection.fromTick, selection.toTick, selection.wholeBars);
        assignBeatStarts(edit.measure, barStart);
    }
    int k = pasteNotes(edit.measure, trackRecord, barStart, cursor.voice, tick, payload, keepNotes, &edit.warnings);
    // Without a beat index from pasteNotes, the first beat at or after tick is used. With beats at
    // 0, 960 and 1920, tick 1000 gives 2, while tick 3000 gives 3, one past the last beat.
    if (k < 0) {
        const Json& beats = edit.measure.at("voices").at(std::size_t(cursor.voice)).at("beats");
        k = int(beats.size());
        for (std::size_t i = 0; i < beats.size(); ++i)
            if (beats[i].at("start").get<long>() >= tick) {
                k = int(i);
                break;
            }
    }
    edit.beat = k;
    return edit;
}

Json barsClipboardPayload(const Json& song, int track, int first, int last, bool allTracks, bool drumPatternFile)
{
    const Json& tracks = song.at("tracks");
    const Json& cursorTrack = tracks.at(std::size_t(track));
    // The drum-pattern form describes a single track, so it is used for a percussion track only
    // when no other track would be copied with it.
    if (drumPatternFile && payloadFlag(cursorTrack, "isPercussionTrack") && (!allTracks || tracks.size() == 1))
        return drumPatternClipboard(cursorTrack, first, last);
    Json payload = Json::object();
    payload["allTracks"] = allTracks;
    Json headers = Json::array();
    for (int i = first; i <= last; ++i)
        headers.push_back(song.at("measureHeaders").at(std::size_t(i)));
    payload["headers"] = std::move(headers);
    // The outer list has one entry per copied track, each holding the bars first to last
    // inclusive. Bars 2 to 3 of one track give one list of two measures; with allTracks, a score
    // of three tracks gives three such lists.
    Json measures = Json::array();
    for (std::size_t t = 0; t < tracks.size(); ++t) {
        if (int(t) != track && !allTracks)
            continue;
        Json list = Json::array();
        for (int i = first; i <= last; ++i)
            list.push_back(tracks[t].at("measures").at(std::size_t(i)));
        measures.push_back(std::move(list));
    }
    payload["measures"] = std::move(measures);
    return payload;
}

BarsPasteEdit pasteBarsEdit(const Score& score, const Cursor& cursor, const Json& payload, const BarsPastePlace& place)
{
    BarsPasteEdit edit;
    const bool drumPatterns = payloadFlag(payload, "drumPatterns");
    const bool allTracks = !drumPatterns && payload.value("allTracks", false);
    // For drum patterns the bar count comes from the first measures list, otherwise from the
    // headers. An empty copy returns an edit with nothing in it.
    const std::int64_t size =
        std::int64_t(drumPatterns ? payload.at("measures").at(0).size() : payload.at("headers").size());
    if (size == 0)
        return edit;
    const Json& song = score.document.at("song");
    const std::int64_t barCount = std::int64_t(song.at("measureHeaders").size());
    const bool atEnd = place.atEnd;
    const bool before = !atEnd && place.before;
    const std::int64_t position = atEnd ? barCount : place.firstBar;
    const std::int64_t total = size * std::int64_t(place.count);
    // Inserting adds all pasted bars, while overwriting grows the score only past its end: with 10
    // bars, 2 bars pasted twice from index 8 give max(10, 8 + 4) = 12. The limit is tested before
    // the document is copied.
    const std::int64_t newCount = atEnd || before ? barCount + total : std::max(barCount, position + total);
    if (newCount > 100000)
        throw std::runtime_error("That paste exceeds the score's supported bar count.");
    const BarsPaste context{payload, allTracks, drumPatterns};
    const Json& tracks = song.at("tracks");
    if (allTracks && payload.at("measures").size() != tracks.size())
        throw std::runtime_error(
            "The copied track count differs from this score. Copy one track to paste between scores.");
    edit.after = {cursor.track, int(position), cursor.voice, 0, cursor.string};

    // When one track's existing bars are overwritten, the headers and the other tracks stay as
    // they are, so only the changed measures are returned by index and no document is copied.
    if (!allTracks && place.atSelection && position >= 0 && position + total <= barCount) {
        const Json& track = tracks.at(std::size_t(cursor.track));
        for (std::int64_t i = position; i < position + total; ++i) {
            const std::int64_t k = i - position;
            // k % size repeats the copied bars: 2 bars pasted three times are read as 0, 1, 0, 1,
            // 0, 1.
            Json m = adaptPastedMeasure(context, track, cursor.track, int(k % size), int(i));
            assignBeatStarts(m, song.at("measureHeaders").at(std::size_t(i)).at("start").get<std::int64_t>());
            // Both sides must carry beat starts for this comparison, hence assignBeatStarts first.
            // A measure that comes out equal is left out of the edit.
            if (m != track.at("measures").at(std::size_t(i)))
                edit.measures.emplace(int(i), std::move(m));
        }
        return edit;
    }

    Json copy = score.document;
    for (std::int64_t i = position; i < position + total; ++i) {
        const std::int64_t k = i - position;
        Json& copySong = copy.at("song");
        // An overwriting paste inserts only once i has passed the last bar, and the size is read
        // anew because each insert raises it. insertBar gives every track a template measure, so
        // the tracks not pasted into keep the same length. Retiming is left to the single
        // rebuildTimeline after the loop.
        if (atEnd || before || std::size_t(i) >= copySong.at("measureHeaders").size())
            insertBar(copy, int(i), int(std::max<std::int64_t>(i - 1, 0)), false);
        if (allTracks) {
            // Only a paste of all tracks brings its own headers, replacing the one insertBar made.
            // Their numbers are 1-based, and their copied start times hold for the source position
            // until the timeline is rebuilt.
            Json header = payload.at("headers").at(std::size_t(k % size));
            header["number"] = i + 1;
            copySong.at("measureHeaders").at(std::size_t(i)) = std::move(header);
        }
        Json& copyTracks = copySong.at("tracks");
        for (std::size_t j = 0; j < copyTracks.size(); ++j) {
            if (!allTracks && int(j) != cursor.track)
                continue;
            Json m = adaptPastedMeasure(context, copyTracks[j], int(j), int(k % size), int(i));
            copyTracks[j].at("measures").at(std::size_t(i)) = std::move(m);
        }
    }
    rebuildTimeline(copy);
    const std::size_t trackCount = copy.at("song").at("tracks").size();
    // Inserting before existing bars puts new measures between old neighbours in every track, so
    // all tracks are gone through then, not just those pasted into.
    for (std::size_t j = 0; j < trackCount; ++j)
        if (int(j) == cursor.track || allTracks || before)
            fixTiedFrets(copy, int(j));
    edit.document = std::move(copy);
    // barCount is still the count before the paste, which is the index of the first bar added at
    // the end.
    edit.editBar = before ? int(position) : int(barCount);
    return edit;
}

}  // namespace tavlo::editing
