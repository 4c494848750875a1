/*
 * Builds a score document from the selected tracks of a parsed MIDI file. Notes are rounded to the
 * grids, bars are laid out from the time signatures, and each bar is cut where a note starts or
 * ends; the pieces are then filled with the fewest notated lengths. Rows, tracks and placements
 * belong together by position. The records are counted against the limits before the first beat is
 * built, and bad input is reported by exceptions whose text suits the user. Times count from 0
 * here, at 960 ticks to the quarter, and are shifted by 960 when written to the document.
 */
#include "midifile/midiimport.h"

#include "edit/template.h"
#include "model/defaults.h"
#include "model/budget.h"
#include "model/score.h"
#include "theory/fingering.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <set>
#include <stdexcept>
#include <string>

namespace tavlo::midiImport {

namespace {

const char* const unsupportedDurations =
    "The selected quantization grids create unsupported durations. Use matching straight or triplet grids.";

// The most beats and notes a score may hold (the reader's limits).
constexpr std::int64_t maxBeats = 2000000;
constexpr std::int64_t maxNotes = 4000000;
constexpr int maxBars = 20000;

// Refuses a build whose records would not fit in memory as an open score,
// or that is far more than the file's size explains (scoreRecordBudget).
void requireBuildFits(const File& file, std::uint64_t trackBars, std::uint64_t beats, std::uint64_t notes)
{
    if (scoreMemoryEstimate(trackBars, beats, notes) > scoreMemoryLimit)
        throw std::runtime_error(scoreTooLargeMessage);
    const std::uint64_t records = trackBars + beats + notes;
    if (file.byteSize > 0 && records > scoreRecordBudget(std::uint64_t(file.byteSize)))
        throw std::runtime_error("The selected tracks would build a score of at least " + std::to_string(records) +
                                 " bars, beats and notes from a MIDI file of " + std::to_string(file.byteSize) +
                                 " bytes, far more than its size explains. Untick some tracks.");
}

// Rounds to the nearest multiple, halves upward: on a grid of 240, tick 119 gives 0 and tick 120
// gives 240. The grid must be at least 1, which callers ensure by clamping.
std::int64_t roundToGrid(std::int64_t tick, std::int64_t grid)
{
    return std::max<std::int64_t>(0, grid * ((grid / 2 + tick) / grid));
}

// The fewest lengths of the duration table adding up to any length up to
// the one it was made for, planned once for all of them.
class DurationPlan {
public:
    // Fills a table of the fewest lengths for each multiple of 20 ticks. Taking the longest
    // fitting length each time would not do: for 140 ticks, 120 leaves 20, which no length fills,
    // while the table finds 80 + 60.
    explicit DurationPlan(std::int64_t longest)
    {
        if (longest <= 0 || longest / 20 > INT_MAX - 1)
            throw std::runtime_error(unsupportedDurations);
        const std::vector<DurationChoice>& table = durationTable();
        const std::size_t n = std::size_t(longest / 20);
        best_.assign(n + 1, unreachable);
        choice_.assign(n + 1, -1);
        best_[0] = 0;
        for (std::size_t i = 1; i <= n; ++i) {
            for (std::size_t j = 0; j < table.size(); ++j) {
                const int t = table[j].ticks;
                // Lengths that are not whole steps of 20 cannot be used; the dotted 64th, 90
                // ticks, is one.
                if (t % 20 != 0 || std::size_t(t / 20) > i)
                    continue;
                const int before = best_[i - std::size_t(t / 20)];
                // The strict comparison keeps the first of equally good choices. As the table runs
                // from long to short, the longest wins, and a plain quarter wins over a dotted
                // triplet quarter, which also has 960 ticks.
                if (before != unreachable && before + 1 < best_[i]) {
                    best_[i] = before + 1;
                    choice_[i] = int(j);
                }
            }
        }
    }

    // How many lengths make up `ticks`.
    std::size_t count(std::int64_t ticks) const { return std::size_t(best_[index(ticks)]); }

    // Their positions in the duration table, longest first.
    std::vector<std::size_t> choices(std::int64_t ticks) const
    {
        const std::vector<DurationChoice>& table = durationTable();
        std::vector<std::size_t> out;
        // Each entry names one length of the best sum; stepping back by that length leads to the
        // entry for the rest, until nothing remains.
        for (std::size_t i = index(ticks); i > 0; i -= std::size_t(table[std::size_t(choice_[i])].ticks / 20))
            out.push_back(std::size_t(choice_[i]));
        return out;
    }

private:
    static constexpr int unreachable = INT_MAX;

    // Turns ticks into a table position and rejects what cannot be notated: zero, lengths off the
    // 20-tick step, lengths beyond the plan, and sums that no combination reaches, such as 20
    // ticks.
    std::size_t index(std::int64_t ticks) const
    {
        if (ticks <= 0 || ticks % 20 != 0 || std::uint64_t(ticks / 20) >= best_.size() ||
            choice_[std::size_t(ticks / 20)] < 0)
            throw std::runtime_error(unsupportedDurations);
        return std::size_t(ticks / 20);
    }

    std::vector<int> best_;
    std::vector<int> choice_;
};

// Positions in the duration table of the fewest lengths adding up to `ticks`.
std::vector<std::size_t> durationChoices(std::int64_t ticks)
{
    return DurationPlan(ticks).choices(ticks);
}

// Snaps a velocity to the nearest of eight levels, 15, 31 and so on up to 127. For 100, (100 - 7)
// / 16 is 5, which gives 95; values below 23 give 15.
int importedVelocity(int velocity)
{
    return 15 + 16 * std::min(std::max(velocity - 7, 0) / 16, 7);
}

// Copies the record so that its other fields survive and only the value changes.
Json enumValue(const Json& record, int value)
{
    Json out = record;
    out["value"] = value;
    return out;
}

}  // namespace

// Built on first use and shared from then on. Positions in this table are what the duration plan
// hands out, so the order must stay fixed while they are in use.
const std::vector<DurationChoice>& durationTable()
{
    static const std::vector<DurationChoice> table = [] {
        const Json& base = gp::parsedModelDefaults().at("Duration");
        std::vector<DurationChoice> entries;
        for (int value = 1; value <= 64; value *= 2) {
            for (bool dotted : {false, true}) {
                for (bool triplet : {false, true}) {
                    // A whole note is 3840 ticks. A dotted eighth gives 480 + 240 = 720, an eighth
                    // triplet 480 * 2 / 3 = 320; the divisions leave no remainder for the values
                    // used here.
                    int ticks = 3840 / value;
                    if (dotted)
                        ticks += ticks / 2;
                    if (triplet)
                        ticks = ticks * 2 / 3;
                    Json duration = base;
                    duration["value"] = value;
                    duration["isDotted"] = dotted;
                    duration["tuplet"]["enters"] = triplet ? 3 : 1;
                    duration["tuplet"]["times"] = triplet ? 2 : 1;
                    entries.push_back({ticks, std::move(duration)});
                }
            }
        }
        // Longest first, which the plan relies on to prefer long lengths. The stable sort keeps
        // the plain form ahead of the dotted triplet of equal length.
        std::stable_sort(entries.begin(), entries.end(),
                         [](const DurationChoice& a, const DurationChoice& b) { return a.ticks > b.ticks; });
        return entries;
    }();
    return table;
}

void requireImportableTrackCount(const File& file)
{
    if (file.tracks.size() > maxImportTracks)
        throw std::runtime_error("This MIDI file holds " + std::to_string(file.tracks.size()) +
                                 " tracks (each channel of a format-0 track counts as one), but a score holds at "
                                 "most 256. Split the file into smaller ones before importing.");
}

// Suggests how many octaves to raise a track so that its lowest note reaches the lowest string.
// With a lowest string of 40 and a lowest note of 30, one octave gives 42 and fits. The result is
// 0 for drums, for empty input, and when raising would push the highest note past key 127.
int fittingOctave(const SourceTrack& track, const std::vector<int>& tuning)
{
    if (track.channel == 9 || track.notes.empty() || tuning.empty())
        return 0;
    const auto [low, high] = std::minmax_element(track.notes.begin(), track.notes.end(),
                                                 [](const Note& a, const Note& b) { return a.key < b.key; });
    const int lowestString = *std::min_element(tuning.begin(), tuning.end());
    if (low->key >= lowestString)
        return 0;
    for (int octave = 1; octave <= 2; ++octave)
        if (low->key + 12 * octave >= lowestString && high->key + 12 * octave <= 127)
            return octave;
    return 0;
}

// Rounds starts and lengths separately, each on its own grid, and applies the row's octave.
// Rounding does not reorder starts, so a list sorted by start stays sorted, which the beat loop in
// buildScore needs.
std::vector<Note> quantizeNotes(const SourceTrack& track, const ImportRow& row, int positionGrid, int lengthGrid)
{
    std::vector<Note> notes = track.notes;
    const std::int64_t position = std::max(positionGrid, 1);
    const std::int64_t length = std::max(lengthGrid, 1);
    for (Note& note : notes) {
        note.key += 12 * row.octave;
        const std::int64_t start = roundToGrid(note.start, position);
        // A note keeps at least one grid step: on a length grid of 240, 100 ticks would round to 0
        // and become 240 instead.
        const std::int64_t span =
            std::max<std::int64_t>(length, length * ((length / 2 + (std::int64_t(note.end) - note.start)) / length));
        const std::int64_t end = start + span;
        // Checked in 64 bits, before the value is narrowed to int.
        if (end > INT_MAX)
            throw std::runtime_error("Score timeline exceeds its supported length.");
        note.start = int(start);
        note.end = int(end);
    }
    return notes;
}

std::vector<Json> quantizeDurations(int ticks)
{
    const std::vector<DurationChoice>& table = durationTable();
    std::vector<Json> out;
    for (std::size_t j : durationChoices(ticks))
        out.push_back(table[j].duration);
    return out;
}

Json buildScore(const File& file, const std::vector<ImportRow>& rows, int positionGrid, int lengthGrid,
                Json templateDocument, const std::vector<std::shared_ptr<const std::map<int, int>>>& placements)
{
    const Json& defaults = gp::parsedModelDefaults();

    // 1. The template, emptied of tracks and bars.
    Json document = std::move(templateDocument);
    Json& song = document["song"];
    // Copied before the arrays are emptied below; a template without a track or a measure header
    // throws here.
    const Json templateTrack = song.at("tracks").at(0);
    const Json templateHeader = song.at("measureHeaders").at(0);
    song["tracks"] = Json::array();
    song["measureHeaders"] = Json::array();
    if (song.contains("lyrics") && song["lyrics"].is_object()) {
        Json& lyrics = song["lyrics"];
        lyrics["trackChoice"] = 0;
        if (lyrics.contains("lines") && lyrics["lines"].is_array())
            for (Json& line : lyrics["lines"])
                if (line.is_object())
                    line["lyrics"] = "";
    }
    song["tempo"] = 120;
    song["tempoName"] = "";

    // 2. The quantized notes of the selected rows.
    const std::size_t rowCount = std::min(rows.size(), file.tracks.size());
    std::size_t selectedCount = 0;
    for (std::size_t i = 0; i < rowCount; ++i)
        selectedCount += rows[i].selected ? 1 : 0;
    if (selectedCount > maxImportTracks)
        throw std::runtime_error("Score count limit exceeded");
    std::vector<std::vector<Note>> notes(rowCount);
    std::int64_t lastEnd = 0;
    for (std::size_t i = 0; i < rowCount; ++i) {
        if (!rows[i].selected)
            continue;
        notes[i] = quantizeNotes(file.tracks[i], rows[i], positionGrid, lengthGrid);
        for (const Note& note : notes[i])
            lastEnd = std::max<std::int64_t>(lastEnd, note.end);
    }
    // Each quantized note ends after tick 0, so 0 means that the selected rows hold no notes.
    if (lastEnd == 0)
        throw std::runtime_error("Select at least one track containing notes.");

    // 3. Bars from the time signatures.
    struct Bar {
        std::int64_t start;
        std::int64_t end;
        int numerator;
        int denominator;
    };
    std::vector<Bar> bars;
    {
        int numerator = 4;
        int denominator = 4;
        std::int64_t start = 0;
        std::size_t next = 0;
        // The outer loop adds one bar per turn until the last note is covered. The inner loop
        // first applies the changes due by the bar's start and recomputes its end, so the last of
        // several changes at one place wins. A change to 3/4 at 3840 gives bars 0 to 3840 and 3840
        // to 6720.
        for (;;) {
            std::int64_t end = 0;
            for (;;) {
                end = start + std::int64_t(numerator) * 3840 / denominator;
                if (next >= file.timeSignatures.size())
                    break;
                const TimeSignatureChange& change = file.timeSignatures[next];
                // Rounded like the note starts, so a change slightly off a bar line can still land
                // on it: on a grid of 240, tick 3850 becomes 3840.
                const std::int64_t at = roundToGrid(change.tick, std::max(positionGrid, 1));
                if (at > start) {
                    if (at < end)
                        throw std::runtime_error("A MIDI time-signature change occurs inside a bar. Adjust the MIDI "
                                                 "time signatures to bar boundaries before importing.");
                    break;
                }
                numerator = change.numerator;
                denominator = change.denominator;
                ++next;
            }
            if (int(bars.size()) >= maxBars)
                throw std::runtime_error("MIDI import exceeds 20,000 bars.");
            bars.push_back({start, end, numerator, denominator});
            if (end >= lastEnd)
                break;
            start = end;
        }
    }

    const std::vector<DurationChoice>& table = durationTable();
    std::int64_t longestBar = 0;
    for (const Bar& bar : bars)
        longestBar = std::max(longestBar, bar.end - bar.start);
    // Bar lines cut the music, so no piece is longer than the longest bar and one plan serves all
    // tracks.
    const DurationPlan plan(longestBar);

    // The tempo map on the position grid; a later change at one place wins.
    std::map<std::int64_t, int> tempoMap;
    for (const TempoChange& tempo : file.tempos)
        tempoMap[roundToGrid(tempo.tick, std::max(positionGrid, 1))] = tempo.bpm;

    // Where the beats of a track start: every note start and end, tempo
    // change (first track) and bar line cuts a bar, and each piece is filled
    // with the fewest notated lengths.
    const auto boundariesOf = [&](std::size_t i, bool firstTrack) {
        // Counting and building both use this set, so they see the same cuts. Tempo ticks are
        // included for the first track because the tempo is written on a beat that starts exactly
        // there.
        std::set<std::int64_t> boundaries;
        for (const Note& note : notes[i]) {
            boundaries.insert(note.start);
            boundaries.insert(note.end);
        }
        if (firstTrack)
            for (const auto& [tick, bpm] : tempoMap)
                boundaries.insert(tick);
        return boundaries;
    };
    // Boundaries on the bar's own start or end are left out, as they would make an empty piece. A
    // bar from 0 to 3840 with one note from 960 to 1920 gives 0, 960, 1920, 3840.
    const auto cutsOf = [&bars](const std::set<std::int64_t>& boundaries, std::size_t k) {
        std::vector<std::int64_t> cuts{bars[k].start};
        for (auto it = boundaries.upper_bound(bars[k].start); it != boundaries.end() && *it < bars[k].end; ++it)
            cuts.push_back(*it);
        cuts.push_back(bars[k].end);
        return cuts;
    };

    // Before any beat is built, every record counted: the bars of each
    // selected track, the beats (rests filling a bar included) and a note
    // in every beat it sounds in.
    const std::uint64_t trackBars = std::uint64_t(selectedCount) * bars.size();
    {
        requireBuildFits(file, trackBars, 0, 0);
        std::uint64_t beatsCounted = 0;
        std::uint64_t notesCounted = 0;
        bool first = true;
        for (std::size_t i = 0; i < rowCount; ++i) {
            if (!rows[i].selected)
                continue;
            const std::set<std::int64_t> boundaries = boundariesOf(i, first);
            first = false;
            std::vector<std::int64_t> starts; // of the beats, ascending
            for (std::size_t k = 0; k < bars.size(); ++k) {
                const std::vector<std::int64_t> cuts = cutsOf(boundaries, k);
                for (std::size_t c = 0; c + 1 < cuts.size(); ++c) {
                    beatsCounted += plan.count(cuts[c + 1] - cuts[c]);
                    // Checked at each piece, before its beats are stored, so that the list of
                    // starts cannot grow far beyond the limit.
                    requireBuildFits(file, trackBars, beatsCounted, notesCounted);
                    std::int64_t p = cuts[c];
                    for (std::size_t j : plan.choices(cuts[c + 1] - cuts[c])) {
                        starts.push_back(p);
                        p += table[j].ticks;
                    }
                }
            }
            for (const Note& note : notes[i]) {
                // Counts the beats that start within the note's half-open span, since the note
                // gets a record in each of them.
                const auto from = std::lower_bound(starts.begin(), starts.end(), std::int64_t(note.start));
                notesCounted += std::uint64_t(std::lower_bound(from, starts.end(), std::int64_t(note.end)) - from);
            }
            requireBuildFits(file, trackBars, beatsCounted, notesCounted);
        }
    }
    for (std::size_t k = 0; k < bars.size(); ++k) {
        Json header = templateHeader;
        header["number"] = k + 1;
        header["start"] = bars[k].start + 960;
        header["timeSignature"]["numerator"] = bars[k].numerator;
        header["timeSignature"]["denominator"]["value"] = bars[k].denominator;
        header["marker"] = nullptr;
        header["hasDoubleBar"] = false;
        header["isRepeatOpen"] = false;
        header["repeatClose"] = -1;
        song["measureHeaders"].push_back(std::move(header));
    }

    // 4. One track per selected row.
    std::int64_t beatCount = 0;
    std::int64_t noteCount = 0;
    for (std::size_t i = 0; i < rowCount; ++i) {
        const ImportRow& row = rows[i];
        if (!row.selected)
            continue;
        const SourceTrack& source = file.tracks[i];
        const bool drum = source.channel == 9;
        const std::vector<int> offsets = editing::tuningOffsets(row);
        const bool firstTrack = song["tracks"].empty();

        std::map<int, int> searched;
        const std::map<int, int>* placement = nullptr;
        // A placement supplied for this row saves the search; its strings are still checked when
        // the notes are written.
        if (i < placements.size() && placements[i]) {
            placement = placements[i].get();
        } else {
            if (!place(notes[i], offsets, drum, searched))
                throw std::runtime_error("Selected tuning cannot display every note of " + source.name.toStdString() +
                                         ". Change tuning or octave, or untick the track.");
            placement = &searched;
        }

        // A row may bring its own track record, whose name, clef and colour are kept; otherwise
        // the template's track is used and these are filled in.
        const bool ownRecord = row.track.is_object();
        Json track = ownRecord ? row.track : templateTrack;
        if (!ownRecord || !track.contains("name") || !track["name"].is_string())
            track["name"] = source.name.toStdString();
        track["number"] = song["tracks"].size() + 1;
        track["isPercussionTrack"] = drum;
        track["port"] = row.port;
        track["channel"]["channel"] = row.channel;
        track["channel"]["effectChannel"] = row.effectChannel;
        track["channel"]["instrument"] = row.program;
        Json strings = Json::array();
        // The strings carry the plain tuning; the track's offset enters only through the fret
        // numbers.
        for (std::size_t n = 0; n < row.tuning.size(); ++n)
            strings.push_back({{"$type", "GuitarString"}, {"number", n + 1}, {"value", drum ? 0 : row.tuning[n]}});
        track["strings"] = std::move(strings);
        track["measures"] = Json::array();
        if (!ownRecord) {
            const bool bass = !drum && row.tuning.size() <= 5;
            track["clefTranspose"] = bass ? 12 : 0;
            track["color"]["r"] = 255;
            track["color"]["g"] = bass ? 255 : 0;
            track["color"]["b"] = drum ? 255 : 0;
        }

        const std::set<std::int64_t> boundaries = boundariesOf(i, firstTrack);

        // The notes sounding at the current beat, by note index. The pointers refer to the row's
        // note list, which must not change during the loop.
        std::map<int, const Note*> active;
        // The notes of the beat before. It lives outside the bar loop so that ties also cross bar
        // lines.
        std::set<int> previous;
        std::size_t cursor = 0;
        const std::vector<Note>& trackNotes = notes[i];
        Json& measures = track["measures"];
        for (std::size_t k = 0; k < bars.size(); ++k) {
            Json measure = defaults.at("Measure");
            measure["headerIndex"] = k;
            Json& beats = measure["voices"][0]["beats"];
            const std::vector<std::int64_t> cuts = cutsOf(boundaries, k);
            for (std::size_t c = 0; c + 1 < cuts.size(); ++c) {
                std::int64_t p = cuts[c];
                for (std::size_t j : plan.choices(cuts[c + 1] - cuts[c])) {
                    // Ended notes go first, then new ones enter. A note ending exactly at this
                    // beat no longer sounds, so a following note on the same string does not
                    // collide with it.
                    for (auto it = active.begin(); it != active.end();)
                        it = it->second->end <= p ? active.erase(it) : std::next(it);
                    while (cursor < trackNotes.size() && trackNotes[cursor].start <= p) {
                        const Note& note = trackNotes[cursor++];
                        if (note.end > p)
                            active[note.index] = &note;
                    }
                    if (++beatCount > maxBeats)
                        throw std::runtime_error("Beat limit exceeded");
                    noteCount += std::int64_t(active.size());
                    if (noteCount > maxNotes)
                        throw std::runtime_error("Note limit exceeded");

                    Json beat = defaults.at("Beat");
                    beat["duration"] = table[j].duration;
                    beat["start"] = p + 960;
                    Json beatNotes = Json::array();
                    std::set<int> current;
                    for (const auto& [index, note] : active) {
                        const auto found = placement->find(index);
                        if (found == placement->end() || found->second < 0 ||
                            std::size_t(found->second) >= offsets.size())
                            throw std::runtime_error("Selected tuning cannot display every note of " +
                                                     source.name.toStdString() +
                                                     ". Change tuning or octave, or untick the track.");
                        const int string = found->second;
                        Json record = defaults.at("Note");
                        record["string"] = string + 1;
                        // Drums store the MIDI key itself. Other tracks store the fret: key 45 on
                        // a string that sounds 40 when open gives 5.
                        record["value"] = drum ? note->key : note->key - offsets[std::size_t(string)];
                        record["velocity"] = importedVelocity(note->velocity);
                        // A note still sounding from the beat before is written as a continuation
                        // (2), not struck again (1). Matching by index rather than pitch means
                        // that a repeated pitch is a new stroke.
                        record["type"]["value"] = previous.count(index) ? 2 : 1;
                        beatNotes.push_back(std::move(record));
                        current.insert(index);
                    }
                    // The active notes come in index order; the beat lists them by string.
                    std::stable_sort(beatNotes.begin(), beatNotes.end(), [](const Json& a, const Json& b) {
                        return a.at("string").get<int>() < b.at("string").get<int>();
                    });
                    beat["status"] = enumValue(beat["status"], beatNotes.empty() ? 2 : 1);
                    beat["notes"] = std::move(beatNotes);
                    if (firstTrack) {
                        if (const auto tempo = tempoMap.find(p); tempo != tempoMap.end()) {
                            // The tempo at the start belongs to the song, later ones to the beat
                            // where they occur. Without a tempo at tick 0 the song keeps the 120
                            // set above.
                            if (p == 0) {
                                song["tempo"] = tempo->second;
                            } else {
                                Json change = defaults.at("MixTableChange");
                                Json item = defaults.at("MixTableItem");
                                item["value"] = tempo->second;
                                item["duration"] = 0;
                                change["tempo"] = std::move(item);
                                change["hideTempo"] = false;
                                change["wah"] = defaults.at("WahEffect");
                                beat["effect"]["mixTableChange"] = std::move(change);
                            }
                        }
                    }
                    beats.push_back(std::move(beat));
                    p += table[j].ticks;
                    previous = std::move(current);
                }
            }
            measures.push_back(std::move(measure));
        }
        song["tracks"].push_back(std::move(track));
    }

    // 5.
    editing::rebuildTimeline(document);
    return document;
}

}  // namespace tavlo::midiImport

namespace tavlo::editing {

// The pitch of each open string with the track's offset added; fret numbers count from it. Missing
// or wrongly typed fields count as no offset and no banjo, and a negative offset counts as 0.
std::vector<int> tuningOffsets(const midiImport::ImportRow& row)
{
    int offset = 0;
    bool banjo = false;
    if (row.track.is_object()) {
        if (const auto it = row.track.find("offset"); it != row.track.end() && it->is_number_integer())
            offset = it->get<int>();
        if (const auto it = row.track.find("isBanjoTrack"); it != row.track.end() && it->is_boolean())
            banjo = it->get<bool>();
    }
    const std::size_t count = row.tuning.size();
    std::vector<int> out(count);
    for (std::size_t n = 0; n < count; ++n) {
        // The fifth string of a five-string banjo is raised only by what the offset exceeds 5: an
        // offset of 7 raises it by 2 and the others by 7, an offset of 3 leaves it as it is.
        if (n == 4 && count == 5 && banjo)
            out[n] = row.tuning[n] + std::max(offset, 5) - 5;
        else
            out[n] = row.tuning[n] + std::max(offset, 0);
    }
    return out;
}

}  // namespace tavlo::editing
