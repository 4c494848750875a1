// Piano-roll edits applied to copies of the touched bars: the single edits,
// the delete lists, the batches of moves and pastes, the drum edits and the
// note commands. Every check runs on the copies, so a refusal changes
// nothing.

#include "pianoroll/pianorolledits.h"
#include "pianoroll/pianorollrecords.h"

#include "edit/barstructure.h"
#include "edit/template.h"
#include "model/access.h"
#include "model/defaults.h"
#include "panes/percussionpads.h"

#include <algorithm>
#include <climits>

using tavlo::Json;

namespace tavlo::pianoRoll {

namespace {

using Kind = EditOutcome::Kind;

// An outcome that commits nothing. Kind::Nothing stays silent, while Kind::Beep makes
// PianoRollCommands::finish beep.
EditOutcome refusal(Kind kind = Kind::Nothing)
{
    EditOutcome out;
    out.kind = kind;
    return out;
}

// For working bars that are to be written; a missing voice or beat list throws. beatsIn is the
// reading counterpart, which returns null instead.
Json& beatsOf(Json& measure, int voice)
{
    return measure.at("voices").at(size_t(voice)).at("beats");
}

// Tolerates any shape of measure, so callers can pass indexes from an edit without checking them
// first.
const Json* beatsIn(const Json& measure, int voice)
{
    const Json* voices = records::member(measure, "voices");
    if (!voices || !voices->is_array() || voice < 0 || size_t(voice) >= voices->size())
        return nullptr;
    const Json* beats = records::member((*voices)[size_t(voice)], "beats");
    return beats && beats->is_array() ? beats : nullptr;
}

// The note at (beat, note) of one voice of a measure; null for bad indices.
const Json* noteIn(const Json& measure, int voice, int beat, int note)
{
    const Json* beats = beatsIn(measure, voice);
    if (!beats || beat < 0 || size_t(beat) >= beats->size())
        return nullptr;
    const Json* notes = records::member((*beats)[size_t(beat)], "notes");
    if (!notes || !notes->is_array() || note < 0 || size_t(note) >= notes->size())
        return nullptr;
    return &(*notes)[size_t(note)];
}

// At least 1, because callers divide note lengths by it.
int beatTicks(const Json& beat)
{
    return std::max(1, durationTicks(beat.at("duration")).first);
}

// The end tick of the last bar, added in 64 bits so that a bar close to the int limit cannot
// overflow.
long long scoreEnd(const Track& track)
{
    if (track.bars.empty())
        return 0;
    return (long long)track.bars.back().start + track.bars.back().length;
}

// The last bar starting at or before `tick`, clamped to the bars.
int barAt(const Track& track, long long tick)
{
    // With bars starting at 960, 4800 and 8640, tick 5000 finds the third bar as the first later
    // one, which gives index 1. A tick past the end still gives the last bar, so callers that need
    // the tick inside the bar also ask barHolds.
    const auto it = std::upper_bound(track.bars.begin(), track.bars.end(), tick,
                                     [](long long t, const Bar& b) { return t < b.start; });
    return std::clamp(int(it - track.bars.begin()) - 1, 0, std::max(0, int(track.bars.size()) - 1));
}

// The end is exclusive: a tick on a bar line belongs to the bar that starts there.
bool barHolds(const Bar& bar, long long tick)
{
    return bar.start <= tick && tick < (long long)bar.start + bar.length;
}

// A track record without the member counts as having 24 frets.
int fretCountOf(const Json& trackRecord)
{
    const Json* count = records::member(trackRecord, "fretCount");
    return std::clamp(count ? count->get<int>() : 24, 1, 99);
}

Json defaultNote()
{
    return gp::parsedModelDefaults().at("Note");
}

// The work score of an edit that needs the time line to reach `end`: the
// extended copy, or none when the score already reaches it. `ok` false: the
// end lies beyond the score and nothing came back.
std::optional<Score> extendFor(const Score& score, const Track& track, long long end, bool& ok)
{
    // A missing copy is ambiguous: either no extension was needed or none was possible. Comparing
    // with the present end tells the two apart.
    std::optional<Score> extended = editing::extendToTick(score, long(end));
    ok = extended || end <= scoreEnd(track);
    return extended;
}

// Keeps the extended copy alive while an edit holds references into it. Those references must come
// from current(), and extended is moved out only with the final commit.
struct Work {
    const Score& score;
    std::optional<Score> extended;
    const Score& current() const { return extended ? *extended : score; }
};

// The set orders the chain by bar, beat and note, which removeNotes relies on, and merges chains
// that overlap.
RemovalSet tieChainSet(const Json& measures, int bar, int voice, int beat, int note)
{
    RemovalSet out;
    for (const auto& t : tieChain(measures, bar, voice, beat, note))
        out.insert(t);
    return out;
}

EditOutcome commitOf(int track, int voice, WorkingBars measures, std::optional<Score> extended, QString text,
                     Cursor after)
{
    EditOutcome out;
    out.kind = Kind::Commit;
    out.track = track;
    out.voice = voice;
    out.measures = std::move(measures);
    out.extended = std::move(extended);
    out.text = std::move(text);
    out.after = after;
    return out;
}

// Drops the working bars equal to the document's measures.
void dropUnchanged(const Json& measures, WorkingBars& working)
{
    // Callers take an empty map afterwards as "nothing changed" and commit no undo step. A bar the
    // document does not have is kept.
    for (auto it = working.begin(); it != working.end();) {
        if (it->first >= 0 && size_t(it->first) < measures.size() && it->second == measures[size_t(it->first)])
            it = working.erase(it);
        else
            ++it;
    }
}

// Finds the placed note marked `i` (not a tie) in one voice of a measure.
bool findPlaced(const Json& measure, int voice, int i, int& beat, int& note)
{
    const Json* beats = beatsIn(measure, voice);
    if (!beats)
        return false;
    for (int l = 0; l < int(beats->size()); ++l) {
        const Json* notes = records::member((*beats)[size_t(l)], "notes");
        if (!notes || !notes->is_array())
            continue;
        for (int m = 0; m < int(notes->size()); ++m) {
            const Json& n = (*notes)[size_t(m)];
            // applyBatch marks its notes with their number, and that number is matched here. The
            // true that applyDrumEdits writes is not an integer and is never found this way.
            const Json* mark = records::member(n, "_pianoRollPlacement");
            if (mark && mark->is_number_integer() && mark->get<int>() == i && records::noteType(n) != 2) {
                beat = l;
                note = m;
                return true;
            }
        }
    }
    return false;
}

// Steps B.1 to B.7 of a single add or move: places `placed` at the edit's
// target in the working copies. Returns the beat index, or -1 after a
// refusal written into `refused`.
struct Placed {
    // beatStart is read from the beat that took the note, and string is the final one after
    // assignStringsForDuration; a single add reports both for selection and audition.
    int beat = -1;
    int beatStart = 0;
    int pitch = 0;
    int string = 1;
};

// Picks string and fret, finds the beat, appends the note, settles the strings for its duration,
// and then notates the length inside the bar and beyond it. A refusal may leave the working copies
// half changed, so the caller must drop them.
std::optional<Placed> placeNote(const Json& measures, WorkingBars& working, const Track& track,
                                const PianoRollEdit& edit, int targetBar, int maxFret, Json placed, Kind& refused)
{
    // Set first so that every early return beeps; it is cleared only once all steps have
    // succeeded.
    refused = Kind::Beep;
    const Bar& bar = track.bars[size_t(targetBar)];
    const int preferred = records::intOf(placed, "string", 1);
    const int pitch = std::clamp(edit.targetPitch, 0, 127);
    // Keeps the tick inside the bar: one that starts at 960 and lasts 3840 ticks allows 960 to
    // 4799.
    const int tick = int(std::clamp<long long>(edit.targetTick, bar.start, (long long)bar.start + bar.length - 1));
    const auto choice = chooseString(track, pitch, preferred, maxFret);
    if (!choice)
        return std::nullopt;
    Json& measure = workingBar(measures, working, targetBar);
    const int beat = beatAtTick(measure, edit.voice, bar.start, bar.start + bar.length, tick, edit.defaultLength);
    // Fetched after beatAtTick, which receives the measure for writing, so that index and array
    // belong together.
    Json& beats = beatsOf(measure, edit.voice);
    if (beat < 0 || size_t(beat) >= beats.size())
        return std::nullopt;
    Json& beatRecord = beats[size_t(beat)];
    Json& notes = beatRecord["notes"];
    if (!notes.is_array())
        notes = Json::array();
    // A beat holds at most 16 notes; the batch and the drum edits keep the same limit.
    if (notes.size() >= 16)
        return std::nullopt;
    const int start = records::intOf(beatRecord, "start", 0);
    // An added note counts as at least defaultLength long while strings are assigned: length 240
    // with a default of 480 in a beat of 960 ticks gives 0.5, not 0.25. The real length goes to
    // the notation calls below.
    int provisional = std::max(edit.length, 1);
    if (edit.kind == 0)
        provisional = std::max(provisional, edit.defaultLength);
    placed["durationPercent"] = records::clampPercent(double(provisional) / beatTicks(beatRecord));
    placed["string"] = choice->first;
    placed["value"] = choice->second;
    // Type 3 survives. Any other type becomes 1, so a tied continuation (type 2) that is moved on
    // its own turns into a struck note.
    if (records::noteType(placed) != 3)
        records::setType(placed, 1);
    const int note = int(notes.size());
    notes.push_back(std::move(placed));
    records::setStatus(beatRecord, 1);
    // Passed on as a variable and returned in Placed, because the string after this call is the
    // one that counts, not the first choice.
    int string = choice->first;
    if (!assignStringsForDuration(measures, working, targetBar, edit.voice, beat, note, track, maxFret, string,
                                  nullptr))
        return std::nullopt;
    const int length = std::max(edit.length, 1);
    // A rewrite of the bar leaves the note at the same beat and note index, since its tied pieces
    // go in after it. The next call can therefore use the same indexes.
    notateNoteInBar(measures, working, track, targetBar, edit.voice, beat, note, length);
    if (!extendNoteAcrossBars(measures, working, track, targetBar, edit.voice, beat, note, length))
        return std::nullopt;
    refused = Kind::Nothing;
    return Placed{beat, start, pitch, string};
}

// Whether notation may overwrite this beat. A rest that carries a text, a chord or a mix table
// change does not qualify, because absorbing it would lose that content.
bool plainRest(const Json& beat)
{
    if (records::beatStatus(beat) != 2)
        return false;
    const Json* notes = records::member(beat, "notes");
    if (notes && notes->is_array() && !notes->empty())
        return false;
    if (records::member(beat, "text"))
        return false;
    if (const Json* effect = records::member(beat, "effect"))
        if (records::member(*effect, "chord") || records::member(*effect, "mixTableChange"))
            return false;
    return true;
}

}  // namespace

// The cheapest playable string. Each fret costs 2, and leaving the preferred string costs 16 plus
// 2 per string of distance. With open pitches 64 and 59 on strings 1 and 2, pitch 64 with string 2
// preferred costs 10 there (fret 5) and 18 on string 1 (fret 0), so it stays on string 2.
std::optional<std::pair<int, int>> chooseString(const Track& track, int pitch, int preferred, int maxFret)
{
    std::optional<std::pair<int, int>> best;
    int bestCost = INT_MAX;
    for (int s = 1; s <= track.stringCount; ++s) {
        const int fret = pitch - openPitch(track, s);
        if (fret < 0 || fret > fretLimit(track, s, maxFret))
            continue;
        const int cost = 2 * fret + (s == preferred ? 0 : 16 + 2 * std::abs(s - preferred));
        // Strictly smaller, so of two equal costs the lower string number wins.
        if (cost < bestCost) {
            bestCost = cost;
            best = std::make_pair(s, fret);
        }
    }
    return best;
}

// Spells a lone note's length as a beat and tied beats within its bar, using up the rests behind
// it. When it cannot, it returns with the beats as they were and the note keeps its
// durationPercent, so callers have no result to test.
void notateNoteInBar(const Json& measures, WorkingBars& working, const Track& track, int bar, int voice, int beat,
                     int note, int length)
{
    if (bar < 0 || size_t(bar) >= track.bars.size() || voice < 0 || voice > 1 || length < 1
        || size_t(bar) >= measures.size())
        return;
    Json& measure = workingBar(measures, working, bar);
    Json& beats = beatsOf(measure, voice);
    if (beat < 0 || size_t(beat) >= beats.size())
        return;
    // The beat's duration applies to all its notes, so it is rewritten only when there is a single
    // note, and that of type 1.
    const Json* notes = records::member(beats[size_t(beat)], "notes");
    if (!notes || !notes->is_array() || notes->size() != 1 || note != 0 || records::noteType((*notes)[0]) != 1)
        return;
    const Bar& typed = track.bars[size_t(bar)];
    const long long start = records::intOf(beats[size_t(beat)], "start", 0);
    const long long barEnd = (long long)typed.start + typed.length;
    if (start >= barEnd)
        return;
    // The part inside the bar: a note of 1440 ticks at 3840 in a bar that ends at 4800 has a span
    // of 960 and runs past the end.
    const long long span = std::min<long long>(length, barEnd - start);
    const bool pastEnd = length > barEnd - start;
    std::vector<Json> pieces;
    if (!durationsForTicks(int(span), pieces) || pieces.empty())
        return;
    // A note that crosses the bar line must fit one duration here; the callers have
    // extendNoteAcrossBars handle the remainder next.
    if (pastEnd && pieces.size() > 1)
        return;
    // Finds the first beat behind the note that must be kept. Everything before it is an empty
    // rest whose time may be used.
    int next = beat + 1;
    while (next < int(beats.size()) && plainRest(beats[size_t(next)]))
        ++next;
    const long long freeEnd = next < int(beats.size()) ? records::intOf(beats[size_t(next)], "start", 0) : barEnd;
    // A kept beat starts before the note would end, so the bar stays as it is.
    if (freeEnd < start + span)
        return;
    // Time left between the note and the next kept beat is refilled with rests: a note of 480 at
    // 960 with that beat at 2880 leaves 1440 ticks. Without the filler the later beats would slide
    // forward when the starts are reassigned. No filler is made when no kept beat follows.
    std::vector<Json> gap;
    if (next < int(beats.size()) && !durationsForTicks(int(freeEnd - (start + span)), gap))
        return;
    const Json& n = (*notes)[0];
    // String, fret and velocity are copied out now, because the beat that holds the note is moved
    // away below.
    const int string = records::intOf(n, "string", 0);
    const int value = records::intOf(n, "value", -1);
    if (string < 1 || string > track.stringCount || value < 0)
        return;
    const int velocity = records::intOf(n, "velocity", 95);
    // From here on beats are moved out of the old array, so all checks that may give up have to
    // come before this point.
    Json rebuilt = Json::array();
    for (int k = 0; k < beat; ++k)
        rebuilt.push_back(std::move(beats[size_t(k)]));
    Json own = std::move(beats[size_t(beat)]);
    own["duration"] = pieces[0];
    // A note that ends in the bar fills its pieces completely. One that crosses the line gets the
    // share of the written duration that its span covers.
    own["notes"][0]["durationPercent"] = pastEnd ? double(span) / std::max(1, durationTicks(pieces[0]).first) : 1.0;
    rebuilt.push_back(std::move(own));
    for (size_t p = 1; p < pieces.size(); ++p) {
        // Each further piece is a beat with one type 2 note on the same string and fret: if a
        // length comes back as 960 and 240, the beat of 240 continues the first.
        Json piece = editing::newBeat(pieces[p]);
        Json tie = defaultNote();
        tie["string"] = string;
        tie["value"] = value;
        tie["velocity"] = velocity;
        records::setType(tie, 2);
        tie["durationPercent"] = 1.0;
        piece["notes"] = Json::array({std::move(tie)});
        records::setStatus(piece, 1);
        rebuilt.push_back(std::move(piece));
    }
    for (const Json& d : gap)
        rebuilt.push_back(editing::newBeat(d));
    for (int k = next; k < int(beats.size()); ++k)
        rebuilt.push_back(std::move(beats[size_t(k)]));
    beats = std::move(rebuilt);
    // Beats were inserted and dropped, so the stored starts are counted anew from the start of the
    // bar.
    editing::assignBeatStarts(measure, typed.start);
}

// Erases from the highest position to the lowest, so the indexes still to come stay right: of
// notes 0 and 2 in one beat, 2 goes first. Entries that do not exist are skipped.
void removeNotes(const Json& measures, WorkingBars& working, int voice, const RemovalSet& notes)
{
    for (auto it = notes.rbegin(); it != notes.rend(); ++it) {
        const auto& [bar, beat, note] = *it;
        if (bar < 0 || size_t(bar) >= measures.size())
            continue;
        // Looks at the working copy if there is one and at the document otherwise, so a missing
        // note does not cause a copy of its bar.
        const Json* source = working.count(bar) ? &working.at(bar) : &measures[size_t(bar)];
        if (!noteIn(*source, voice, beat, note))
            continue;
        Json& beatRecord = beatsOf(workingBar(measures, working, bar), voice)[size_t(beat)];
        Json& list = beatRecord["notes"];
        list.erase(list.begin() + note);
        // An emptied beat stays as a rest (status 2), which keeps the beat indexes of the bar
        // valid for the caller.
        if (list.empty())
            records::setStatus(beatRecord, 2);
    }
}

// Applies one add, move, length change or delete. The score is first extended if needed, then the
// change is made on copies of the touched bars, and only a complete result becomes a commit.
EditOutcome applySingleEdit(const Score& score, const PianoRollEdit& edit, const Cursor& cursor,
                            const PercussionPads* pads)
{
    if (edit.track < 0 || size_t(edit.track) >= score.tracks.size() || (edit.voice != 0 && edit.voice != 1))
        return refusal();
    const Track& current = score.tracks[size_t(edit.track)];
    // Drum notes store the pitch as their value and follow other string rules, so even a single
    // edit takes the drum path.
    if (current.isPercussion)
        return applyDrumEdits(score, {edit}, cursor, pads);
    if (edit.bar < 0 || size_t(edit.bar) >= current.bars.size())
        return refusal();
    // A move dropped where it began makes no undo step and no beep.
    if (edit.kind == 1 && edit.bar == edit.targetBar && edit.targetTick == edit.tick && edit.targetPitch == edit.pitch)
        return refusal();
    // The tick the score must reach. A delete leaves it at 0 and so asks for no extension.
    long long end = 0;
    if (edit.kind == 0 || edit.kind == 1)
        end = (long long)edit.targetTick + std::max(edit.length, 1);
    else if (edit.kind == 2)
        end = std::max<long long>((long long)edit.tick + 1, edit.targetTick);
    bool ok = true;
    Work work{score, extendFor(score, current, end, ok)};
    if (!ok)
        return refusal(Kind::Beep);
    // Track, bars and measures are taken from the work score from here on, since the given one
    // lacks any bars that were just added.
    const Score& ws = work.current();
    const Track& track = ws.tracks[size_t(edit.track)];
    const int targetBar = barAt(track, edit.targetTick);
    // barAt clamps to the last bar, so a target outside every bar shows up only here. The
    // targetTick of a length edit is an end and may lie on a bar line, so it is not tested.
    if ((edit.kind == 0 || edit.kind == 1) && !barHolds(track.bars[size_t(targetBar)], edit.targetTick))
        return refusal();
    const Json& trackRecord = ws.document.at("song").at("tracks").at(size_t(edit.track));
    const Json& measures = trackRecord.at("measures");
    const int maxFret = fretCountOf(trackRecord);
    WorkingBars working;
    // Makes the copy of the source bar now, because the steps below read it with working.at.
    workingBar(measures, working, edit.bar);

    Json placed;
    if (edit.kind == 0) {
        placed = edit.noteRecord.is_object() ? edit.noteRecord : defaultNote();
    } else {
        const Json* source = noteIn(working.at(edit.bar), edit.voice, edit.beat, edit.note);
        if (!source)
            return refusal();
        // Copied before a move removes the note from the working bar.
        placed = *source;
    }
    if (edit.kind == 3) {
        removeNotes(measures, working, edit.voice, tieChainSet(measures, edit.bar, edit.voice, edit.beat, edit.note));
        return commitOf(edit.track, edit.voice, std::move(working), std::move(work.extended),
                        QStringLiteral("Piano roll: delete note"), cursor);
    }
    if (edit.kind == 2) {
        RemovalSet chain = tieChainSet(measures, edit.bar, edit.voice, edit.beat, edit.note);
        // The head of the chain stays and only its continuations go. Their emptied beats become
        // rests, which notateNoteInBar can then use for the new length.
        chain.erase({edit.bar, edit.beat, edit.note});
        removeNotes(measures, working, edit.voice, chain);
        // Dragging the end to or before the start still leaves one tick; a start of 1920 and an
        // end of 2400 give 480.
        const int length = int(std::max<long long>((long long)edit.targetTick - edit.tick, 1));
        Json& beatRecord = beatsOf(working.at(edit.bar), edit.voice).at(size_t(edit.beat));
        Json& note = beatRecord.at("notes").at(size_t(edit.note));
        note["durationPercent"] = records::clampPercent(double(length) / beatTicks(beatRecord));
        int string = records::intOf(note, "string", 0);
        if (!assignStringsForDuration(measures, working, edit.bar, edit.voice, edit.beat, edit.note, track, maxFret,
                                      string, nullptr))
            return refusal(Kind::Beep);
        notateNoteInBar(measures, working, track, edit.bar, edit.voice, edit.beat, edit.note, length);
        if (!extendNoteAcrossBars(measures, working, track, edit.bar, edit.voice, edit.beat, edit.note, length))
            return refusal(Kind::Beep);
        return commitOf(edit.track, edit.voice, std::move(working), std::move(work.extended),
                        QStringLiteral("Piano roll: note length"), cursor);
    }
    if (edit.kind != 0 && edit.kind != 1)
        return refusal();
    // The old note goes first, so that it cannot occupy a string or count towards the limit of its
    // beat when it is placed again.
    if (edit.kind == 1)
        removeNotes(measures, working, edit.voice, tieChainSet(measures, edit.bar, edit.voice, edit.beat, edit.note));
    Kind refused = Kind::Nothing;
    const auto where = placeNote(measures, working, track, edit, targetBar, maxFret, std::move(placed), refused);
    if (!where)
        return refusal(refused);
    EditOutcome out = commitOf(edit.track, edit.voice, std::move(working), std::move(work.extended),
                               edit.kind == 0 ? QStringLiteral("Piano roll: add note")
                                              : QStringLiteral("Piano roll: move note"),
                               Cursor{edit.track, targetBar, edit.voice, where->beat, where->string});
    // Only an add is reported for selection and audition; a move just takes the cursor along.
    if (edit.kind == 0) {
        out.added = true;
        out.addedBar = targetBar;
        out.addedTick = where->beatStart;
        out.addedPitch = where->pitch;
        out.addedString = where->string;
    }
    return out;
}

// The edit names a track of the score and one of its two voices.
static bool onScoreTrack(const Score& score, const PianoRollEdit& edit)
{
    return edit.track >= 0 && size_t(edit.track) < score.tracks.size() && (edit.voice == 0 || edit.voice == 1);
}

// Deletes a list of notes together with their ties as one step. Nothing is refused because of one
// bad entry: those of another kind, track or voice, or outside the bars, are passed over.
EditOutcome applyDeleteList(const Score& score, const QList<PianoRollEdit>& edits, const Cursor& cursor)
{
    if (edits.isEmpty())
        return refusal();
    const PianoRollEdit& first = edits.front();
    if (!onScoreTrack(score, first))
        return refusal();
    const Json& measures = score.document.at("song").at("tracks").at(size_t(first.track)).at("measures");
    RemovalSet removal;
    for (const PianoRollEdit& e : edits) {
        if (e.kind != 3 || e.track != first.track || e.voice != first.voice || e.bar < 0
            || size_t(e.bar) >= measures.size())
            continue;
        // A selected note and its selected continuation yield the same chain. The set holds each
        // position once; erasing one twice would also take the note that moved up into its place.
        for (const auto& t : tieChain(measures, e.bar, e.voice, e.beat, e.note))
            removal.insert(t);
    }
    WorkingBars working;
    removeNotes(measures, working, first.voice, removal);
    // No listed note existed, so there is nothing to commit.
    if (working.empty())
        return refusal();
    return commitOf(first.track, first.voice, std::move(working), std::nullopt,
                    QStringLiteral("Piano roll: delete notes"), cursor);
}

// Moves or pastes many notes as one step, or refuses them all. Targets and strings are checked
// first, then the sources are removed, all notes are inserted, and only afterwards are strings
// settled and lengths notated, so those passes see the whole group.
EditOutcome applyBatch(const Score& score, const QList<PianoRollEdit>& input, const Cursor& cursor,
                       const PercussionPads* pads)
{
    if (input.isEmpty())
        return refusal();
    const PianoRollEdit& first = input.front();
    if (!onScoreTrack(score, first))
        return refusal();
    const Track& current = score.tracks[size_t(first.track)];
    if (current.isPercussion)
        return applyDrumEdits(score, input, cursor, pads);
    // One extension serves the whole batch: with the track ending at 4800 and notes ending at 5000
    // and 6000, the score must reach 6000.
    long long end = scoreEnd(current);
    for (const PianoRollEdit& e : input)
        end = std::max(end, (long long)e.targetTick + std::max(e.length, 1));
    bool ok = true;
    Work work{score, extendFor(score, current, end, ok)};
    if (!ok)
        return refusal(Kind::Beep);
    const Score& ws = work.current();
    const Track& track = ws.tracks[size_t(first.track)];
    if (track.bars.empty())
        return refusal();
    const Json& trackRecord = ws.document.at("song").at("tracks").at(size_t(first.track));
    const Json& measures = trackRecord.at("measures");
    const int maxFret = fretCountOf(trackRecord);
    const bool moves = first.kind == 1;
    QList<PianoRollEdit> edits = input;
    // Computed again after the extension, because the caller could only name bars that existed
    // before it.
    for (PianoRollEdit& e : edits)
        e.targetBar = barAt(track, e.targetTick);

    // A note as it will be inserted: its record, copied before any removal, with the string and
    // fret chosen for its target.
    struct Placement {
        PianoRollEdit edit;
        Json note;
        int string = 1;
        int fret = 0;
    };
    std::vector<Placement> placements;
    const int barCount = int(track.bars.size());
    for (const PianoRollEdit& e : edits) {
        // The first edit sets track, voice and kind for all; adds and moves cannot be mixed.
        if (e.track != first.track || e.voice != first.voice || (e.kind != 0 && e.kind != 1) || (e.kind == 1) != moves)
            return refusal();
        if (e.bar < 0 || e.bar >= barCount || e.targetBar < 0 || e.targetBar >= barCount
            || !barHolds(track.bars[size_t(e.targetBar)], e.targetTick))
            return refusal();
        Json note;
        if (moves) {
            // Read from the unchanged measures, so the indexes hold whatever the order of the
            // edits.
            const Json* source = size_t(e.bar) < measures.size()
                                     ? noteIn(measures[size_t(e.bar)], e.voice, e.beat, e.note)
                                     : nullptr;
            if (!source)
                return refusal();
            note = *source;
        } else {
            note = e.noteRecord.is_object() ? e.noteRecord : defaultNote();
        }
        // A pitch outside MIDI's range is refused before a string is sought.
        if (e.targetPitch < 0 || e.targetPitch > 127 || track.stringCount < 1)
            return refusal(Kind::Beep);
        const auto choice = chooseString(track, e.targetPitch, records::intOf(note, "string", 1), maxFret);
        if (!choice)
            return refusal(Kind::Beep);
        placements.push_back({e, std::move(note), choice->first, choice->second});
    }
    WorkingBars working;
    if (moves) {
        RemovalSet removal;
        // All sources leave before any note is inserted. Notes can thus move onto places that
        // others of the group have just given up.
        for (const Placement& p : placements)
            for (const auto& t : tieChain(measures, p.edit.bar, p.edit.voice, p.edit.beat, p.edit.note))
                removal.insert(t);
        removeNotes(measures, working, first.voice, removal);
    }
    // Insertion runs by tick and then by pitch, and equal notes keep their input order. The
    // markers below number the notes in this order.
    std::stable_sort(placements.begin(), placements.end(), [](const Placement& a, const Placement& b) {
        return std::tie(a.edit.targetTick, a.edit.targetPitch) < std::tie(b.edit.targetTick, b.edit.targetPitch);
    });
    const int voice = first.voice;
    for (size_t i = 0; i < placements.size(); ++i) {
        const Placement& p = placements[i];
        const Bar& bar = track.bars[size_t(p.edit.targetBar)];
        Json& measure = workingBar(measures, working, p.edit.targetBar);
        const int beat = beatAtTick(measure, voice, bar.start, bar.start + bar.length, p.edit.targetTick,
                                    p.edit.defaultLength);
        Json& beats = beatsOf(measure, voice);
        if (beat < 0 || size_t(beat) >= beats.size())
            return refusal(Kind::Beep);
        Json& beatRecord = beats[size_t(beat)];
        Json& notes = beatRecord["notes"];
        if (!notes.is_array())
            notes = Json::array();
        if (notes.size() >= 16)
            return refusal(Kind::Beep);
        Json note = p.note;
        note["string"] = p.string;
        note["value"] = p.fret;
        if (records::noteType(note) != 3)
            records::setType(note, 1);
        note["durationPercent"] = records::clampPercent(double(std::max(p.edit.length, 1)) / beatTicks(beatRecord));
        // The marker lets the later passes find the note again when rewriting a bar has shifted
        // its beat.
        note["_pianoRollPlacement"] = int(i);
        notes.push_back(std::move(note));
        records::setStatus(beatRecord, 1);
    }
    // One index is shared by the calls for a group; a single note passes null, as the single edit
    // does.
    DurationIndex shared;
    for (size_t i = 0; i < placements.size(); ++i) {
        const int bar = placements[i].edit.targetBar;
        int beat = 0;
        int note = 0;
        // Searched for rather than remembered, because notes inserted after it may have changed
        // the beats of its bar.
        if (!findPlaced(working.at(bar), voice, int(i), beat, note))
            return refusal(Kind::Beep);
        int string = 0;
        if (!assignStringsForDuration(measures, working, bar, voice, beat, note, track, maxFret, string,
                                      placements.size() > 1 ? &shared : nullptr))
            return refusal(Kind::Beep);
    }
    // Notation starts only after every note has its final string, since it copies the string into
    // the tied pieces.
    for (size_t i = 0; i < placements.size(); ++i) {
        const int bar = placements[i].edit.targetBar;
        const int length = std::max(placements[i].edit.length, 1);
        int beat = 0;
        int note = 0;
        if (!findPlaced(working.at(bar), voice, int(i), beat, note))
            return refusal(Kind::Beep);
        notateNoteInBar(measures, working, track, bar, voice, beat, note, length);
        // notateNoteInBar may have rebuilt the bar, so the position is looked up once more before
        // the note is carried on.
        if (!findPlaced(working.at(bar), voice, int(i), beat, note)
            || !extendNoteAcrossBars(measures, working, track, bar, voice, beat, note, length))
            return refusal(Kind::Beep);
    }
    // Takes the markers out again. This has to come before dropUnchanged, because a bar that still
    // holds a marker would never equal its original.
    std::set<quint64> placed = collectPlacedNotes(working, voice);
    dropUnchanged(measures, working);
    if (working.empty())
        return refusal();
    // The cursor goes to the bar of the earliest placed note and keeps its beat and string.
    EditOutcome out = commitOf(first.track, voice, std::move(working), std::move(work.extended),
                               moves ? QStringLiteral("Piano roll: move notes") : QStringLiteral("Piano roll: paste notes"),
                               Cursor{first.track, placements.front().edit.targetBar, voice, cursor.beat, cursor.string});
    out.placed = std::move(placed);
    return out;
}

// The drum counterpart of applySingleEdit and applyBatch, which also accepts lists of mixed kinds.
// A note's value is its pitch and its string only a free slot in the beat, so there is no fret
// choice, and the length is stored as a percentage of the beat without ties.
EditOutcome applyDrumEdits(const Score& score, const QList<PianoRollEdit>& edits, const Cursor& cursor,
                           const PercussionPads* pads)
{
    if (edits.isEmpty())
        return refusal();
    const PianoRollEdit& first = edits.front();
    if (!onScoreTrack(score, first))
        return refusal();
    const Track& current = score.tracks[size_t(first.track)];
    if (!current.isPercussion || current.bars.empty())
        return refusal();
    long long end = scoreEnd(current);
    for (const PianoRollEdit& e : edits) {
        if (e.track != first.track || e.voice != first.voice || e.bar < 0 || size_t(e.bar) >= current.bars.size())
            return refusal();
        // Adds and moves need room for their length. The target of a length edit is already its
        // end, and a delete needs none.
        if (e.kind == 0 || e.kind == 1)
            end = std::max(end, (long long)e.targetTick + std::max(e.length, 1));
        else if (e.kind == 2)
            end = std::max<long long>(end, e.targetTick);
    }
    bool ok = true;
    Work work{score, extendFor(score, current, end, ok)};
    if (!ok)
        return refusal(Kind::Beep);
    const Score& ws = work.current();
    const Track& track = ws.tracks[size_t(first.track)];
    const Json& measures = ws.document.at("song").at("tracks").at(size_t(first.track)).at("measures");
    const int voice = first.voice;

    struct Placement {
        PianoRollEdit edit;
        Json note;
    };
    std::vector<Placement> placements;
    RemovalSet removal;
    WorkingBars working;
    for (const PianoRollEdit& e : edits) {
        if (e.kind == 0) {
            placements.push_back({e, e.noteRecord.is_object() ? e.noteRecord : defaultNote()});
            continue;
        }
        // Every source is read from the unchanged measures, before removal shifts the note
        // indexes.
        const Json* source = noteIn(measures.at(size_t(e.bar)), voice, e.beat, e.note);
        if (!source)
            return refusal();
        if (e.kind == 1 || e.kind == 3)
            for (const auto& t : tieChain(measures, e.bar, voice, e.beat, e.note))
                removal.insert(t);
        if (e.kind == 1)
            placements.push_back({e, *source});
        // Written into the copy while its indexes still match the edit, which is why removeNotes
        // runs only after this loop.
        if (e.kind == 2) {
            Json& beatRecord = beatsOf(workingBar(measures, working, e.bar), voice).at(size_t(e.beat));
            Json& note = beatRecord.at("notes").at(size_t(e.note));
            const long long length = std::max<long long>((long long)e.targetTick - e.tick, 1);
            note["durationPercent"] = records::clampPercent(double(length) / beatTicks(beatRecord));
        }
    }
    if (!removal.empty())
        removeNotes(measures, working, voice, removal);
    // Sorted by tick alone. Notes on the same tick keep their input order, and the earlier ones
    // choose their strings first.
    std::stable_sort(placements.begin(), placements.end(),
                     [](const Placement& a, const Placement& b) { return a.edit.targetTick < b.edit.targetTick; });
    int lastPlacedBar = -1;
    for (const Placement& p : placements) {
        const PianoRollEdit& e = p.edit;
        if (e.targetPitch < 0 || e.targetPitch > 127)
            return refusal(Kind::Beep);
        const int targetBar = barAt(track, e.targetTick);
        const Bar& bar = track.bars[size_t(targetBar)];
        if (!barHolds(bar, e.targetTick))
            return refusal(Kind::Beep);
        Json& measure = workingBar(measures, working, targetBar);
        const int beat = beatAtTick(measure, voice, bar.start, bar.start + bar.length, e.targetTick, e.defaultLength);
        Json& beats = beatsOf(measure, voice);
        if (beat < 0 || size_t(beat) >= beats.size())
            return refusal(Kind::Beep);
        Json& beatRecord = beats[size_t(beat)];
        Json& notes = beatRecord["notes"];
        if (!notes.is_array())
            notes = Json::array();
        if (notes.size() > 15)
            return refusal(Kind::Beep);
        // The string of the record is the starting wish; the first pad assigned to the target
        // pitch overrides it.
        int preferred = records::intOf(p.note, "string", 1);
        if (pads)
            for (const PercussionPad* pad : pads->pads)
                if (pad && pad->note == e.targetPitch) {
                    preferred = pad->string;
                    break;
                }
        if (track.stringCount < 1)
            return refusal(Kind::Beep);
        // Takes the free string nearest to the wish. With 3 preferred but taken, and 2 and 4 free,
        // it is 2, because 4 is not strictly nearer. Notes this loop has already placed count as
        // taken, and with no free string the whole edit is refused.
        int chosen = -1;
        for (int s = 1; s <= track.stringCount; ++s) {
            if (beatHasNoteOnString(beats, e.targetTick, s))
                continue;
            if (chosen < 0 || std::abs(s - preferred) < std::abs(chosen - preferred))
                chosen = s;
        }
        if (chosen < 0)
            return refusal(Kind::Beep);
        Json note = p.note;
        note["string"] = chosen;
        note["value"] = e.targetPitch;
        // A plain true is enough, since these notes are not looked up by number but only gathered
        // by collectPlacedNotes.
        note["_pianoRollPlacement"] = true;
        if (records::noteType(note) != 3)
            records::setType(note, 1);
        note["durationPercent"] = records::clampPercent(double(std::max(e.length, 1)) / beatTicks(beatRecord));
        notes.push_back(std::move(note));
        records::setStatus(beatRecord, 1);
        lastPlacedBar = targetBar;
    }
    std::set<quint64> placed = collectPlacedNotes(working, voice);
    dropUnchanged(measures, working);
    if (working.empty())
        return refusal();
    // A mixed list is named after its first edit.
    const QString text = first.kind == 2   ? QStringLiteral("Piano roll: resize drum note")
                         : first.kind == 3 ? QStringLiteral("Piano roll: delete drum notes")
                         : first.kind == 1 ? QStringLiteral("Piano roll: move drum notes")
                                           : QStringLiteral("Piano roll: add drum notes");
    // When nothing was placed, as after a delete, the cursor goes to the bar of the first edit.
    const int afterBar = std::clamp(lastPlacedBar >= 0 ? lastPlacedBar : first.bar, 0, int(track.bars.size()) - 1);
    EditOutcome out = commitOf(first.track, voice, std::move(working), std::move(work.extended), text,
                               Cursor{first.track, afterBar, voice, cursor.beat, cursor.string});
    out.placed = std::move(placed);
    return out;
}

// Shifts the selected notes by a semitone or to a neighbouring string. New positions are computed
// and checked for the whole selection before the first bar is copied, so one impossible note
// refuses them all.
EditOutcome noteCommand(const Score& score, const QString& id, const QString& text,
                        const QList<PianoRollEdit>& edits, const Cursor& cursor)
{
    if (edits.isEmpty())
        return refusal();
    const PianoRollEdit& first = edits.front();
    if (!onScoreTrack(score, first))
        return refusal();
    const Track& track = score.tracks[size_t(first.track)];
    const Json& trackRecord = score.document.at("song").at("tracks").at(size_t(first.track));
    const Json& measures = trackRecord.at("measures");
    const Json* frets = records::member(trackRecord, "fretCount");
    const int maxFret = std::clamp(frets ? frets->get<int>() : 24, 0, 99);
    const bool transpose = id.startsWith(QLatin1String("Note_Transpose"));
    // Moving down means the next higher string number, so it shares +1 with transposing up; every
    // other id counts as -1.
    const int step = id == QLatin1String("Note_TransposeUpSemitone") || id == QLatin1String("Note_MoveDown") ? 1 : -1;
    const int voice = first.voice;
    // Old position to new string and fret. Continuations get the target of their note, and a note
    // reached through two selected members of a chain is entered once.
    std::map<std::tuple<int, int, int>, std::pair<int, int>> moved;
    for (const PianoRollEdit& e : edits) {
        if (e.track != first.track || e.voice != voice || e.bar < 0 || size_t(e.bar) >= measures.size())
            return refusal();
        const auto chain = tieChain(measures, e.bar, voice, e.beat, e.note);
        if (chain.empty())
            continue;
        const Json* note = noteIn(measures[size_t(e.bar)], voice, e.beat, e.note);
        if (!note)
            continue;
        const int string = records::intOf(*note, "string", 0);
        const int fret = records::intOf(*note, "value", -1);
        if (string > track.stringCount || fret < 0)
            return refusal();
        const int newString = transpose ? string : string + step;
        if (newString < 1 || newString > track.stringCount)
            return refusal(Kind::Beep);
        int newFret = fret;
        // Transposing changes the fret. Changing the string keeps the pitch instead: fret 5 on a
        // string open at 59 becomes fret 0 on one open at 64. A drum note keeps its value, which
        // is its pitch.
        if (transpose)
            newFret = fret + step;
        else if (!track.isPercussion)
            newFret = fret + openPitch(track, string) - openPitch(track, newString);
        if (track.isPercussion) {
            if (newFret < 0 || newFret > 127)
                return refusal(Kind::Beep);
        } else {
            // The track's offset shortens the usable neck, as do five frets on the fifth string of
            // a five-string banjo, and the larger of the two counts: with 24 frets and an offset
            // of 2 the limit is 22, but 19 on that string.
            const int limit = maxFret
                              - std::max(track.offset, track.isBanjo && track.stringCount == 5 && newString == 5 ? 5 : 0);
            const int pitch = openPitch(track, newString) + newFret;
            if (newFret < 0 || newFret > limit || pitch < 0 || pitch > 127)
                return refusal(Kind::Beep);
        }
        for (const auto& key : chain)
            moved[key] = {newString, newFret};
    }
    if (moved.empty())
        return refusal();
    // Safe to dereference because the keys come from tieChain on the same unchanged measures.
    auto startOf = [&](const std::tuple<int, int, int>& key) {
        const auto& [b, l, m] = key;
        return records::intOf(beatsIn(measures[size_t(b)], voice)->at(size_t(l)), "start", 0);
    };
    for (const auto& [key, target] : moved) {
        const int start = startOf(key);
        // Two moved notes that would meet on one string at the same start are refused.
        for (const auto& [otherKey, otherTarget] : moved)
            if (otherKey != key && otherTarget.first == target.first && startOf(otherKey) == start)
                return refusal(Kind::Beep);
        const int bar = std::get<0>(key);
        // Both voices are searched, because they share the strings of the track. Only beats with
        // the same start are compared.
        for (int v = 0; v < 2; ++v) {
            const Json* beats = beatsIn(measures[size_t(bar)], v);
            if (!beats)
                continue;
            for (int l = 0; l < int(beats->size()); ++l) {
                const Json& b = (*beats)[size_t(l)];
                if (records::intOf(b, "start", -1) != start)
                    continue;
                const Json* notes = records::member(b, "notes");
                if (!notes || !notes->is_array())
                    continue;
                for (int m = 0; m < int(notes->size()); ++m) {
                    const Json& n = (*notes)[size_t(m)];
                    if (records::noteType(n) == 0)
                        continue;
                    // Notes that move too are leaving their old place and do not block it: a chord
                    // on strings 1 and 2 can go to 2 and 3 together.
                    if (v == voice && moved.count({bar, l, m}))
                        continue;
                    if (records::intOf(n, "string", 0) == target.first)
                        return refusal(Kind::Beep);
                }
            }
        }
    }
    WorkingBars working;
    // Only string and value change, so no index shifts and the keys can be applied in any order.
    for (const auto& [key, target] : moved) {
        const auto& [b, l, m] = key;
        Json& n = beatsOf(workingBar(measures, working, b), voice).at(size_t(l)).at("notes").at(size_t(m));
        n["string"] = target.first;
        n["value"] = target.second;
    }
    dropUnchanged(measures, working);
    if (working.empty())
        return refusal();
    const int bar = std::clamp(first.bar, 0, std::max(0, int(track.bars.size()) - 1));
    return commitOf(first.track, voice, std::move(working), std::nullopt, text,
                    Cursor{first.track, bar, voice, cursor.beat, cursor.string});
}

}  // namespace tavlo::pianoRoll
