/*
 * Builds notes and drum-pattern payloads, checks payloads that come back from the clipboard, and
 * turns them into edited measures. A notes payload from copyNotes carries beat starts counted from
 * the selection plus the source tuning, so pasteNotes can either keep the pitches, through
 * placeClipboardChord and the assign solver, or just shift the string numbers. Bars go through
 * adaptPastedMeasure or, for drum patterns, mapPatternStrings, and keep their strings and frets.
 * The checks run the copied material through Reader::measure inside probe measures, and refusals
 * reach the caller as exceptions. The state carried from beat to beat is the PreviousStrings map,
 * which pasteNotes starts afresh for each voice.
 */
#include "edit/clipboardedit.h"

#include "edit/barstructure.h"
#include "edit/rests.h"
#include "edit/template.h"
#include "model/access.h"
#include "model/defaults.h"
#include "model/reader.h"
#include "model/score.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace tavlo::editing {

namespace {

// A number member read as a number; a boolean counts as 0 or 1.
double asNumber(const Json& value)
{
    if (value.is_boolean())
        return value.get<bool>() ? 1.0 : 0.0;
    return value.get<double>();
}

int beatTicks(const Json& beat)
{
    return durationTicks(beat.at("duration")).first;
}

// Open-string pitch of string s (1-based) of a typed track.
int stringPitch(const Track& track, int s)
{
    int shift = std::max(track.offset, 0);
    // The fifth string of a five-string banjo takes just the part of the capo above 5: offset 7
    // raises it by 2, offset 3 not at all.
    if (track.isBanjo && track.stringCount == 5 && s == 5)
        shift = std::max(track.offset - 5, 0);
    return track.tuning.at(std::size_t(s - 1)) + shift;
}

// Moves g by whole octaves into 0..top (up first when negative, then down).
// Returns false when it ends below 0.
bool intoRange(int& g, int top)
{
    // Adding 11 rounds up to whole octaves: -3 becomes 9 and -12 becomes 0.
    if (g < 0)
        g += ((-g + 11) / 12) * 12;
    // 30 with top 20 becomes 18. When top is below 11 the two steps can cancel out: with top 5, -3
    // goes up to 9 and back to -3, which is the false result.
    if (g > top)
        g -= ((g - top + 11) / 12) * 12;
    return g >= 0;
}

// The minimal-cost assignment of n rows to distinct columns of an n x m
// matrix (n <= m): the column (1-based) of each row.
std::vector<int> assign(const std::vector<std::vector<std::int64_t>>& cost, int m)
{
    // Hungarian method, matching one more row per pass, with potentials u for rows and v for
    // columns. p[j] is the row matched to column j, 0 while the column is free, and way[j] is the
    // column before j on the alternating path. Counting from 1 leaves column 0 as the starting
    // point that holds the new row. With more rows than columns a pass would run out of free
    // columns, hence n <= m.
    const int n = int(cost.size());
    // A quarter of the maximum leaves headroom for the sums and differences with potentials.
    const std::int64_t inf = INT64_MAX / 4;
    std::vector<std::int64_t> u(std::size_t(n + 1), 0), v(std::size_t(m + 1), 0);
    std::vector<int> p(std::size_t(m + 1), 0), way(std::size_t(m + 1), 0);
    for (int i = 1; i <= n; ++i) {
        p[0] = i;
        int j0 = 0;
        std::vector<std::int64_t> minv(std::size_t(m + 1), inf);
        std::vector<bool> used(std::size_t(m + 1), false);
        do {
            used[std::size_t(j0)] = true;
            const int i0 = p[std::size_t(j0)];
            std::int64_t delta = inf;
            int j1 = 0;
            for (int j = 1; j <= m; ++j) {
                if (used[std::size_t(j)])
                    continue;
                const std::int64_t cur = cost[std::size_t(i0 - 1)][std::size_t(j - 1)] - u[std::size_t(i0)] - v[std::size_t(j)];
                if (cur < minv[std::size_t(j)]) {
                    minv[std::size_t(j)] = cur;
                    way[std::size_t(j)] = j0;
                }
                if (minv[std::size_t(j)] < delta) {
                    delta = minv[std::size_t(j)];
                    j1 = j;
                }
            }
            // Shifting the potentials by delta brings column j1 to reduced cost zero while the
            // pairs already matched stay at zero, so the path can go on through j1.
            for (int j = 0; j <= m; ++j) {
                if (used[std::size_t(j)]) {
                    u[std::size_t(p[std::size_t(j)])] += delta;
                    v[std::size_t(j)] -= delta;
                } else {
                    minv[std::size_t(j)] -= delta;
                }
            }
            j0 = j1;
        } while (p[std::size_t(j0)] != 0);
        // A free column is reached: walking back along way gives each column on the path the row
        // of the column before it, so the new row gets a place and no earlier row loses its own.
        do {
            const int j1 = way[std::size_t(j0)];
            p[std::size_t(j0)] = p[std::size_t(j1)];
            j0 = j1;
        } while (j0 != 0);
    }
    // p goes from column to row; the caller asks by row, so it is inverted here.
    std::vector<int> column(std::size_t(n), 0);
    for (int j = 1; j <= m; ++j)
        if (p[std::size_t(j)] != 0)
            column[std::size_t(p[std::size_t(j)] - 1)] = j;
    return column;
}

[[noreturn]] void fail(const char* message)
{
    throw std::runtime_error(message);
}

std::int64_t integer(const Json& value)
{
    return value.get<std::int64_t>();
}

void checkNotes(const Json& payload, const Json& track)
{
    const std::int64_t length = integer(payload.at("length"));
    // Length 0, which copyNotes gives when no beat fell in the range, is refused here.
    if (length < 1 || length > 23592960)
        fail("Invalid note selection.");
    int stringCount = int(track.at("strings").size());
    // The copied notes are still numbered for their source instrument, so the payload's own
    // tuning, when it has one, sets the string limit for the reader. An empty list falls back to
    // the destination track's count.
    auto strings = payload.find("sourceStrings");
    if (strings != payload.end() && !strings->empty()) {
        if (!strings->is_array() || strings->size() > 16)
            fail("Unsupported string count");
        for (const Json& s : *strings) {
            const std::int64_t value = integer(s.at("value"));
            if (value < 0 || value > 127)
                fail("Score value out of bounds");
        }
        const int capo = payloadInt(payload, "sourceCapo", 0);
        if (capo < 0 || capo > 36)
            fail("Score value out of bounds");
        stringCount = int(strings->size());
    }
    const Json& voices = payload.at("voices");
    if (!voices.is_array())
        fail("Invalid note selection.");
    // The copied voices are wrapped in a default measure so that the score reader judges them like
    // a bar of a document. Its result is dropped; what matters is whether it throws.
    Json probe = gp::parsedModelDefaults().at("Measure");
    probe["headerIndex"] = 0;
    probe["voices"] = Json::array();
    for (const Json& beats : voices) {
        Json voice = Json::object();
        voice["beats"] = beats;
        probe["voices"].push_back(std::move(voice));
    }
    const Json headers = Json::array({gp::parsedModelDefaults().at("MeasureHeader")});
    (void)Reader::measure(probe, headers, stringCount, 1);
}

// The measures member holds one list of bars per track. A drum pattern has exactly one list and
// needs no headers; otherwise each list must match the headers one to one, so two tracks with
// three headers need two lists of three.
void checkBars(const Json& payload)
{
    const bool drum = payloadFlag(payload, "drumPatterns");
    const Json& measures = payload.at("measures");
    if (!measures.is_array() || measures.empty())
        fail("Inconsistent bar count");
    if (drum) {
        if (measures.size() != 1 || !measures[0].is_array())
            fail("Inconsistent bar count");
        const Json headers = Json::array({gp::parsedModelDefaults().at("MeasureHeader")});
        for (const Json& bar : measures[0]) {
            Json probe = bar;
            // The index 0 points at the single default header, whatever the pattern bar itself
            // carries.
            probe["headerIndex"] = 0;
            (void)Reader::measure(probe, headers, 16, 1);
        }
        return;
    }
    const Json& headers = payload.at("headers");
    if (!headers.is_array())
        fail("Inconsistent bar count");
    if (headers.size() > 100000)
        fail("Score count limit exceeded");
    for (const Json& list : measures)
        if (!list.is_array() || list.size() != headers.size())
            fail("Inconsistent bar count");
    for (const Json& list : measures) {
        for (std::size_t i = 0; i < list.size(); ++i) {
            Json probe = list[i];
            // The probe is numbered by its place in the payload's own header list, not by any
            // index the copied bar brought along.
            probe["headerIndex"] = i;
            (void)Reader::measure(probe, headers, 16, int(headers.size()));
        }
    }
}

// Gives 0 for a measure without notes, so a bar of rests passes the string checks below on any
// track.
int highestString(const Json& measure)
{
    int highest = 0;
    for (const Json& voice : measure.at("voices"))
        for (const Json& beat : voice.at("beats"))
            for (const Json& note : beat.at("notes"))
                highest = std::max(highest, note.at("string").get<int>());
    return highest;
}

}  // namespace

bool payloadFlag(const Json& object, std::string_view key)
{
    const Json* value = memberOr(object, key, true);
    return value && value->get<bool>();
}

int payloadInt(const Json& object, std::string_view key, int fallback)
{
    const Json* value = memberOr(object, key, true);
    return value ? value->get<int>() : fallback;
}

Json copyNotes(const Json& document, int track, int bar, int voice, long from, long to)
{
    const Json& record = document.at("song").at("tracks").at(std::size_t(track));
    Json result = Json::object();
    // The voice argument filters nothing: all voices are copied, and this number later tells
    // pasteNotes which of them belongs in the cursor's voice.
    result["sourceVoice"] = voice;
    result["percussion"] = record.at("isPercussionTrack");
    result["length"] = 0;
    result["sourceStrings"] = record.at("strings");
    result["sourceCapo"] = record.value("offset", Json(0));
    result["sourceBanjo"] = record.value("isBanjoTrack", Json(false));
    result["voices"] = Json::array();
    // Starting at from makes the length 0 when no beat is copied.
    long end = from;
    for (const Json& v : record.at("measures").at(std::size_t(bar)).at("voices")) {
        Json list = Json::array();
        for (const Json& beat : v.at("beats")) {
            const double start = asNumber(beat.at("start"));
            // The upper bound is inclusive: a beat starting exactly at to is copied with its whole
            // duration.
            if (start < double(from) || start > double(to) || asNumber(beat.at("status").at("value")) == BeatStatus::empty)
                continue;
            Json copy = beat;
            const long s = long(start);
            // With from 960, beats of 480 ticks at 960 and 1440 get starts 0 and 480, and the
            // length becomes 960. Silence before the first copied beat survives as a first start
            // above 0.
            copy["start"] = s - from;
            end = std::max(end, s + long(beatTicks(beat)));
            list.push_back(std::move(copy));
        }
        result["voices"].push_back(std::move(list));
    }
    result["length"] = end - from;
    return result;
}

Json drumPatternClipboard(const Json& track, int first, int last)
{
    Json bars = Json::array();
    for (int i = first; i <= last; ++i) {
        // The voices are enough, because mapPatternStrings takes the rest of the measure from the
        // destination bar.
        Json bar = Json::object();
        bar["voices"] = track.at("measures").at(std::size_t(i)).at("voices");
        bars.push_back(std::move(bar));
    }
    Json result = Json::object();
    result["drumPatterns"] = true;
    result["allTracks"] = false;
    // The extra array level makes this one track's list, the single entry that checkBars requires
    // of a drum pattern.
    result["measures"] = Json::array({std::move(bars)});
    return result;
}

// Any kind other than "notes" is checked as bars, and only the notes check looks at track.
void checkClipboardPayload(const char* kind, const Json& payload, const Json& track)
{
    if (!payload.is_object())
        fail("Invalid clipboard payload.");
    if (std::string_view(kind) == "notes")
        checkNotes(payload, track);
    else
        checkBars(payload);
}

// Fills just the four fields that stringPitch reads; the others keep their defaults.
Track trackFromTuning(const Json& strings, int capo, bool banjo)
{
    Track track;
    for (const Json& s : strings)
        track.tuning.push_back(int(asNumber(s.at("value"))));
    track.stringCount = int(track.tuning.size());
    track.offset = capo;
    track.isBanjo = banjo;
    return track;
}

// Each note is priced on each destination string at its cheapest fret there, then assign picks
// distinct strings with the lowest total for the whole chord. The beat is rewritten in place,
// keeping the order of the notes that found a string.
void placeClipboardChord(Json& beat, const Track& source, const Track& destination, PreviousStrings& previous,
                         PasteWarnings& warnings)
{
    Json& notes = beat.at("notes");
    const int n = int(notes.size());
    if (n > 16)
        fail("Invalid chord in clipboard.");
    // A beat without notes breaks the chain, so a tie after it finds no earlier position to hold
    // on to.
    if (n == 0) {
        previous.clear();
        return;
    }
    const int D = destination.stringCount;
    // The n columns after the destination strings mean "left out". Their price exceeds sixteen
    // octave-changing placements together (about 1.6 trillion against 10 trillion), so a playable
    // note is dropped only when strings run out. A string the note cannot use costs twice that, so
    // leaving it out wins.
    const std::int64_t unplaced = 10000000000000LL;
    const std::int64_t unreachable = 20000000000000LL;
    std::vector<std::vector<std::int64_t>> cost(std::size_t(n), std::vector<std::int64_t>(std::size_t(D + n), unplaced));
    std::vector<std::vector<int>> frets(std::size_t(n), std::vector<int>(std::size_t(D), -1));

    for (int k = 0; k < n; ++k) {
        const Json& note = notes[std::size_t(k)];
        const int S = note.at("string").get<int>();
        const int U = note.at("value").get<int>();
        const int type = note.at("type").at("value").get<int>();
        if (S < 1 || S > source.stringCount || U > 255)
            fail("Invalid clipboard fingering.");
        const bool dead = type == 3;
        const int P = stringPitch(source, S) + std::max(U, 0);
        auto before = previous.find(S);
        std::vector<int> offsets;
        // Grace and trill frets are kept as distances from the main fret so they can follow it to
        // another string.
        if (!dead && U >= 0 && note.contains("effect") && note.at("effect").is_object()) {
            const Json& effect = note.at("effect");
            for (const char* key : {"grace", "trill"}) {
                auto it = effect.find(key);
                if (it != effect.end() && it->is_object() && !payloadFlag(*it, "isDead"))
                    offsets.push_back(payloadInt(*it, "fret", 0) - U);
            }
        }
        for (int j = 1; j <= D; ++j) {
            const int base = stringPitch(destination, j);
            const int top = 127 - base;
            // Strings line up at the highest number: from six strings to four, string 6 aligns
            // with 4 and string 3 with 1, while string 1 gives -1, which still works as a
            // distance.
            const int aligned = S + D - source.stringCount;
            const std::int64_t dist = std::abs(j - aligned);
            std::int64_t& cell = cost[std::size_t(k)][std::size_t(j - 1)];
            int& fret = frets[std::size_t(k)][std::size_t(j - 1)];
            cell = unreachable;
            // Dead notes and negative frets keep their value and fit any string, so only the
            // distance from the aligned string counts.
            if (dead || U < 0) {
                fret = U;
                cell = dist;
                continue;
            }
            // Tries each octave of the note's pitch class from 0 to 127 that falls on frets 0 to
            // 99 of this string.
            for (int c = ((P % 12) + 12) % 12; c <= 127; c += 12) {
                const int f = c - base;
                if (f < 0 || f > 99)
                    continue;
                int moved = 0;
                bool rejected = false;
                for (int r : offsets) {
                    int g = f + r;
                    if (!intoRange(g, top)) {
                        rejected = true;
                        break;
                    }
                    if (g != f + r)
                        ++moved;
                }
                if (rejected)
                    continue;
                // A tie counts as kept only at the very string and fret where the previous beat
                // put the note from the same source string.
                const bool tieKept =
                    type == 2 && before != previous.end() && before->second == std::make_pair(j, f);
                // The weights rank the compromises: changing octave, then each moved grace or
                // trill, the number of octaves, a broken tie, string distance and fret difference.
                // A note at pitch 67 on source fret 3, on an aligned string of pitch 62, costs 2
                // at fret 5 but 100001000014 an octave higher at fret 17.
                const std::int64_t candidate = std::int64_t(moved) * 1000000000LL + (c != P ? 100000000000LL : 0) +
                                               std::int64_t(std::abs(c - P) / 12) * 1000000LL +
                                               (type == 2 && !tieKept ? 5000 : 0) + dist * 100 + std::abs(f - U);
                if (candidate < cell) {
                    cell = candidate;
                    fret = f;
                }
            }
        }
    }

    const std::vector<int> column = assign(cost, D + n);
    // The old positions were needed for the costs above. From here the map is refilled from this
    // beat alone, so a tie looks back exactly one beat, and dropped notes leave no entry.
    previous.clear();
    Json placed = Json::array();
    for (int k = 0; k < n; ++k) {
        Json note = notes[std::size_t(k)];
        const int c = column[std::size_t(k)];
        // A column past the destination strings means the note was left out.
        if (c > D || c < 1) {
            ++warnings.notPasted;
            continue;
        }
        const int S = note.at("string").get<int>();
        const int U = note.at("value").get<int>();
        const bool dead = note.at("type").at("value").get<int>() == 3;
        const int j = c;
        const int f = frets[std::size_t(k)][std::size_t(j - 1)];
        if (!dead && f >= 0) {
            const int base = stringPitch(destination, j);
            bool changed = f + base != U + stringPitch(source, S);
            if (note.contains("effect") && note.at("effect").is_object()) {
                Json& effect = note["effect"];
                for (const char* key : {"grace", "trill"}) {
                    auto it = effect.find(key);
                    if (it == effect.end() || !it->is_object() || payloadFlag(*it, "isDead"))
                        continue;
                    // With the main fret going from 3 to 5, a grace fret of 5 becomes 7. The move
                    // into range cannot fail here, since frets where it would were rejected during
                    // costing.
                    const int wanted = f + payloadInt(*it, "fret", 0) - U;
                    int g = wanted;
                    intoRange(g, 127 - base);
                    if (g != wanted)
                        changed = true;
                    (*it)["fret"] = g;
                }
            }
            // Counted once per note, even if its pitch, grace and trill all moved.
            if (changed)
                ++warnings.octaveChanged;
        }
        previous[S] = {j, f};
        note["string"] = j;
        note["value"] = f;
        placed.push_back(std::move(note));
    }
    // Read before placed is moved from.
    const bool empty = placed.empty();
    notes = std::move(placed);
    if (empty)
        beat["status"]["value"] = 2;
}

// The measure is edited in place, voice by voice, so an exception can leave it half pasted; hand
// it a working copy. The caller's warnings are overwritten at the end, not added to, and stay
// untouched on a throw.
int pasteNotes(Json& measure, const Json& track, long barStart, int voice, long pasteTick, const Json& payload,
               bool keepNotes, PasteWarnings* warnings)
{
    if (track.value("isPercussionTrack", Json(false)) != payload.at("percussion"))
        fail("Copy instrument notes to an instrument track, or drum notes to a drum track.");
    const std::int64_t length = integer(payload.at("length"));
    const std::int64_t sourceVoice = integer(payload.at("sourceVoice"));
    const Json& voices = payload.at("voices");
    if (length <= 0 || pasteTick < barStart || std::int64_t(pasteTick) + length >= 2147483648LL ||
        voices.size() > 2 || (sourceVoice != 0 && sourceVoice != 1))
        fail("Invalid note selection.");

    const Track destination = trackFromTuning(track.at("strings"), payloadInt(track, "offset", 0), payloadFlag(track, "isBanjoTrack"));
    // A payload without a tuning is taken to match the destination, so no string numbers shift.
    const Track source = payload.contains("sourceStrings")
                             ? trackFromTuning(payload.at("sourceStrings"), payloadInt(payload, "sourceCapo", 0),
                                               payloadFlag(payload, "sourceBanjo"))
                             : destination;
    const bool percussion = payloadFlag(track, "isPercussionTrack");
    int result = -1;
    PasteWarnings counters;

    for (std::size_t i = 0; i < voices.size(); ++i) {
        const Json& copied = voices[i];
        if (copied.empty())
            continue;
        PreviousStrings previous;
        Json list = Json::array();
        std::int64_t t = 0;
        for (const Json& original : copied) {
            Json beat = original;
            const std::int64_t s = integer(beat.at("start"));
            if (s < 0 || s >= length)
                fail("Invalid clipboard beat position.");
            if (keepNotes && !percussion) {
                placeClipboardChord(beat, source, destination, previous, counters);
            } else if (source.stringCount != destination.stringCount) {
                // Without pitch keeping, and for percussion, frets stay and strings shift by the
                // difference in count: from six to four, string 6 becomes 4, while string 2
                // becomes 0 and is dropped.
                Json kept = Json::array();
                for (Json note : beat.at("notes")) {
                    const int moved = note.at("string").get<int>() + destination.stringCount - source.stringCount;
                    if (moved < 1 || moved > destination.stringCount) {
                        ++counters.notPasted;
                        continue;
                    }
                    note["string"] = moved;
                    kept.push_back(std::move(note));
                }
                beat["notes"] = std::move(kept);
                if (beat["notes"].empty() && beat.at("status").at("value").get<int>() == BeatStatus::normal)
                    beat["status"]["value"] = 2;
            }
            // t is where the previous beat ended, so gaps become rests: beats of 480 ticks at 0
            // and 960 get 480 ticks of rest between them.
            if (s > t)
                appendRests(list, int(s - t));
            t = s + beatTicks(beat);
            list.push_back(std::move(beat));
        }
        // The tail is filled too, so a voice with beats spans at least the copied length.
        if (length > t)
            appendRests(list, int(length - t));
        // The source voice lands in the cursor's voice and the other one opposite: copied from
        // voice 0 and pasted in voice 1, the two swap places.
        const int target = std::int64_t(i) == sourceVoice ? voice : 1 - voice;
        const int k = insertBeats(measure.at("voices").at(std::size_t(target)).at("beats"), barStart, pasteTick, list);
        if (target == voice)
            result = k;
    }
    // The copied beats came in with starts counted from the selection, so starts are assigned anew
    // from the start of the bar.
    assignBeatStarts(measure, barStart);
    if (warnings)
        *warnings = counters;
    return result;
}

Json adaptPastedMeasure(const BarsPaste& paste, const Json& track, int trackIndex, int sourceBar, int targetBar)
{
    // Unless all tracks were copied, the payload has its bars in the first list, whatever the
    // destination track.
    const Json& m = paste.payload.at("measures")
                        .at(std::size_t(paste.allTracks ? trackIndex : 0))
                        .at(std::size_t(sourceBar));
    if (paste.drumPatterns)
        return mapPatternStrings(m, track, targetBar);
    // Bars are not re-fingered, so a string number beyond the destination's count cannot be
    // placed.
    if (highestString(m) > int(track.at("strings").size()))
        fail("The destination track has fewer strings than the copied notes.");
    Json copy = m;
    copy["headerIndex"] = targetBar;
    return copy;
}

Json mapPatternStrings(const Json& patternBar, const Json& track, int targetBar)
{
    if (!payloadFlag(track, "isPercussionTrack"))
        fail("Select a drum track first.");
    if (highestString(patternBar) > int(track.at("strings").size()))
        fail("The destination drum track has too few strings for this pattern.");
    // The destination bar supplies everything except the voices. String numbers are not changed,
    // which is why the highest one is checked first.
    Json copy = track.at("measures").at(std::size_t(targetBar));
    copy["voices"] = patternBar.at("voices");
    return copy;
}

std::map<int, Json> patternMeasures(const Json& patternBars, int patternIndex, const Json& song, int track,
                                    int firstBar, int lastBar)
{
    if (patternIndex < 0 || std::size_t(patternIndex) >= patternBars.size())
        fail("This pattern bar is missing.");
    std::map<int, Json> result;
    const Json& record = song.at("tracks").at(std::size_t(track));
    for (int g = firstBar; g <= lastBar; ++g) {
        // The same pattern bar is repeated for each target bar, but its beat starts must be set
        // from that bar's own header. A firstBar after lastBar gives an empty map.
        Json m = mapPatternStrings(patternBars.at(std::size_t(patternIndex)), record, g);
        assignBeatStarts(m, song.at("measureHeaders").at(std::size_t(g)).at("start").get<std::int64_t>());
        result.emplace(g, std::move(m));
    }
    return result;
}

}  // namespace tavlo::editing
