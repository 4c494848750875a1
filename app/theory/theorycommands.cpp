/*
 * Runs the theory dialogs of the score on copies of its document and commits a copy once a dialog
 * has returned a result. A command takes the score, cursor and selection from the host, passes
 * them to one of the host's dialogs, writes the answer into its copy and hands that to
 * commitTheoryDocument. The installed score is only read here. Scale detection differs: it commits
 * nothing and reports scales through a callback.
 */
#include "theory/theorycommands.h"

#include "edit/template.h"
#include "model/access.h"
#include "model/score.h"
#include "theory/chorddiagrams.h"
#include "theory/chordreadout.h"
#include "theory/trackpitch.h"
#include "view/scorepage.h"

#include <algorithm>
#include <exception>

namespace tavlo {

namespace {

constexpr int kChordDialogStrings = 7;  // the dialog and the voicing search stop here

// A missing member and a stored null both come back as a null Json, so callers need one test for
// "no chord".
Json chordOf(const Json& beat)
{
    const Json* effect = memberOr(beat, "effect");
    const Json* chord = effect ? memberOr(*effect, "chord") : nullptr;
    return chord ? *chord : Json();
}

void setChord(Json& beat, const Json& chord)
{
    // operator[] adds a missing "effect" as null. The check below turns that, or a value of
    // another type, into an object; a number, for example, would make the string index throw.
    Json& effect = beat["effect"];
    if (!effect.is_object())
        effect = Json::object();
    effect["chord"] = chord;
}

}  // namespace

// Skips a measure or voice that lacks its list or has the wrong type, so a partly filled record
// still gives its other chords. Duplicates stay: a chord on three beats is listed three times.
Json usedChordsOf(const Json& track)
{
    Json used = Json::array();
    const auto measures = track.find("measures");
    if (measures == track.end() || !measures->is_array())
        return used;
    for (const Json& measure : *measures) {
        const auto voices = measure.is_object() ? measure.find("voices") : measure.end();
        if (!measure.is_object() || voices == measure.end() || !voices->is_array())
            continue;
        for (const Json& voice : *voices) {
            const auto beats = voice.is_object() ? voice.find("beats") : voice.end();
            if (!voice.is_object() || beats == voice.end() || !beats->is_array())
                continue;
            for (const Json& beat : *beats) {
                Json chord = chordOf(beat);
                if (!chord.is_null())
                    used.push_back(std::move(chord));
            }
        }
    }
    return used;
}

// Bars and ticks are sorted because the anchor may lie after the end: anchor bar 5 and end bar 2
// give 2 to 5. The voice is the cursor's, not the selection's.
std::optional<ToolSelection> TheoryCommands::selection(const Cursor& cursor) const
{
    const ScorePage::Selection s = host_.theoryPage().selection();
    if (!s.active)
        return std::nullopt;
    return ToolSelection{std::min(s.anchorBar, s.endBar), std::max(s.anchorBar, s.endBar), cursor.voice,
                         std::min(s.anchorTick, s.endTick), std::max(s.anchorTick, s.endTick), s.wholeBars};
}

// Works on a copy of one beat: fetch or create it, propose a chord if it has none, ask the dialog,
// then fill `target` or commit. An exception on the way, such as at() with a bad index, ends in
// the warning.
void TheoryCommands::chordDiagram(Json* target)
{
    try {
        const Score& score = *host_.theoryScore();
        const Cursor cursor = host_.theoryCursor();
        const Json& installed = score.document;
        const Json& trackRecord = installed.at("song").at("tracks").at(size_t(cursor.track));
        const Json& beatsNow = trackRecord.at("measures").at(size_t(cursor.bar)).at("voices")
                                   .at(size_t(cursor.voice)).at("beats");
        // With 4 beats, cursor beat 3 edits the last one, while 4 or -1 stands for a new beat at
        // the end.
        const bool appended = cursor.beat < 0 || size_t(cursor.beat) >= beatsNow.size();
        Json working = appended ? installed : host_.theoryMeasuresDocument();
        Json& beats = working.at("song").at("tracks").at(size_t(cursor.track)).at("measures")
                          .at(size_t(cursor.bar)).at("voices").at(size_t(cursor.voice)).at("beats");
        Json beat = appended ? host_.theoryNewBeat() : beats.at(size_t(cursor.beat));

        const Track& track = score.tracks.at(size_t(cursor.track));
        const Preferences& preferences = host_.theoryPreferences();
        const int fretCount = intField(trackRecord, "fretCount", 24);
        const Json before = chordOf(beat);
        Json chord = before;
        if (chord.is_null()) {
            const chords::ChordRecognition recognition = chords::recognizeChordAtCursor(&score, &host_.theoryPage());
            if (recognition.found) {
                // The dialog's strings: the first ones of a longer tuning.
                const size_t strings = std::min<size_t>(track.tuning.size(), kChordDialogStrings);
                const std::vector<int> tuning(track.tuning.begin(), track.tuning.begin() + long(strings));
                std::vector<Json> shapes = chords::voicings(recognition.definition, tuning, track.offset, 0, fretCount);
                if (!shapes.empty()) {
                    chord = std::move(shapes.front());
                    // The voicing was searched with the recognised chord and the track's offset;
                    // the definition and name written into it are those of the chord moved by
                    // chordShapeShift.
                    const chords::Definition shaped =
                        shapeChord(&score, cursor.track, preferences, recognition.definition);
                    chords::writeDefinition(chord, shaped);
                    chord["name"] = chords::name(shaped).toStdString();
                }
            }
        }

        const std::optional<Json> result =
            host_.editedChord(chord, cursor.track, trackRecord, usedChordsOf(trackRecord), fretCount,
                              chordShapeShift(&score, cursor.track, preferences));
        // No result is a cancel. A null result removes the chord, which is a change only if the
        // beat had one before.
        const bool accepted = result && (!result->is_null() || !before.is_null());
        if (accepted)
            setChord(beat, *result);

        if (target) {
            if (accepted)
                *target = beat;
            return;
        }
        // An appended beat that still equals a fresh one carries no edit, so it is not added.
        if (accepted && !(appended && beat == host_.theoryNewBeat())) {
            // Only an append changes the number of beats, so only it rebuilds the timeline before
            // the commit.
            if (appended) {
                beats.push_back(beat);
                editing::rebuildTimeline(working);
            } else {
                beats.at(size_t(cursor.beat)) = beat;
            }
            QString text = host_.theoryActionText(QStringLiteral("Beat_ChordDiagram"));
            if (text.isEmpty())
                text = QStringLiteral("Beat_ChordDiagram");
            // Menu texts mark the shortcut letter with an ampersand, which the undo step must not
            // show.
            text.remove(QLatin1Char('&'));
            host_.commitTheoryDocument(text, std::move(working), cursor);
        }
    } catch (const std::exception& error) {
        host_.showTheoryWarning(QStringLiteral("Menu command"), QString::fromUtf8(error.what()));
    }
    // Reached after a cancel or a caught error as well, but not when a beat was delivered to
    // `target`.
    if (!target)
        host_.syncTheoryCursorActions();
}

void TheoryCommands::transpose()
{
    const Score* score = host_.theoryScore();
    if (!score)
        return;
    Json copy = score->document;
    const Cursor cursor = host_.theoryCursor();
    std::optional<Json> song = host_.transposedSong(copy.at("song"), cursor, selection(cursor));
    // An unchanged song makes no undo step. The comparison has to come before the move below,
    // which takes the contents of *song.
    if (!song || *song == copy["song"])
        return;
    copy["song"] = std::move(*song);
    host_.commitTheoryDocument(QStringLiteral("Transpose"), std::move(copy), cursor);
}

void TheoryCommands::modalShift()
{
    const Score* score = host_.theoryScore();
    if (!score || host_.theoryLoadingOrSaving())
        return;
    // The transpositions the score view drew the notes with: written pitch is
    // what the user reads, and the view already counts a capo-relative staff.
    std::vector<int> transpositions;
    for (size_t i = 0; i < score->tracks.size(); ++i)
        transpositions.push_back(host_.theoryPage().notationTransposition(int(i)));
    Json copy = score->document;
    const Cursor cursor = host_.theoryCursor();
    std::optional<Json> song =
        host_.modalShiftedSong(copy.at("song"), cursor, std::move(transpositions), selection(cursor));
    // Past this check the song is committed even when it equals the old one, unlike in
    // transpose().
    if (!song)
        return;
    copy["song"] = std::move(*song);
    host_.commitTheoryDocument(QStringLiteral("Modal Shift"), std::move(copy), cursor);
}

void TheoryCommands::scaleDetection(std::function<void(int root, int scale)> chosen)
{
    const Score* score = host_.theoryScore();
    if (!score || host_.theoryLoadingOrSaving())
        return;
    const Cursor cursor = host_.theoryCursor();
    // One entry per track, in track order; drum tracks give 0.
    std::vector<int> transpositions;
    for (int t = 0; t < int(score->tracks.size()); ++t)
        transpositions.push_back(scoreTransposition(score, t, host_.theoryPreferences()));
    host_.detectScale(score->document.at("song"), cursor, std::move(transpositions), selection(cursor),
                      [this, chosen](int root, int scale) {
                          host_.setTheoryScale(root, scale);
                          if (chosen)
                              chosen(root, scale);
                      });
}

}  // namespace tavlo
