/*
 * Turns the cursor, the selection and the answers to dialogs into changed measure records, bar
 * headers or whole documents, and passes them on to be committed. A command typically reads the
 * score through the host, asks its question, lets a builder function compute the result and
 * commits last, so a cancelled question leaves the score as it was. The held clipboard payloads
 * live in the note entry: copy and cut fill them, and paste refreshes and checks them before use.
 * The methods share the host, page and entry pointers without testing them for null, so attach
 * must run first.
 */
#include "edit/editcommands.h"

#include "edit/barcommands.h"
#include "edit/barheaders.h"
#include "edit/clipboard.h"
#include "edit/noteentry.h"
#include "edit/noteentryhost.h"
#include "edit/trackinsert.h"
#include "model/access.h"
#include "model/score.h"
#include "view/scorepage.h"

#include <QFileInfo>

#include <algorithm>
#include <stdexcept>

namespace tavlo::editing {

void EditCommands::attach(NoteEntryHost& windowHost, ScorePage& scorePage, NoteEntry& noteEntry)
{
    host = &windowHost;
    page = &scorePage;
    entry = &noteEntry;
}

Cursor EditCommands::cursor() const
{
    return page->editCursor();
}

NotesSelection EditCommands::notesSelection() const
{
    // Bars and ticks are ordered separately, so a selection dragged backwards gives the same
    // result: anchor bar 5 and end bar 3 yield first bar 3. The last bar is not carried in the
    // result; a caller that needs it takes the maximum from the page's selection.
    const ScorePage::Selection s = page->selection();
    return {s.active, s.wholeBars, std::min(s.anchorBar, s.endBar), std::min(s.anchorTick, s.endTick),
            std::max(s.anchorTick, s.endTick)};
}

// --- Commits ----------------------------------------------------------------------

void EditCommands::commitMeasures(QString text, std::map<BarKey, MeasureChange> changes, Cursor after)
{
    if (host->entryDocument().commitMeasures(std::move(text), std::move(changes), after))
        host->focusEntryEditor();
}

void EditCommands::commitSingleMeasure(QString text, int track, int bar, Json measure, Cursor after, bool audition)
{
    if (host->entryDocument().commitSingleMeasure(std::move(text), track, bar, std::move(measure), after, audition))
        host->focusEntryEditor();
}

void EditCommands::commitTrackMeasures(QString text, std::map<int, Json> measures, Cursor after)
{
    if (host->entryDocument().commitTrackMeasures(std::move(text), std::move(measures), after))
        host->focusEntryEditor();
}

void EditCommands::commitHeaders(QString text, std::map<int, Json> headers)
{
    if (host->entryDocument().commitHeaders(std::move(text), std::move(headers)))
        host->focusEntryEditor();
}

void EditCommands::commitStartingTempo(const Json& values)
{
    if (host->entryDocument().commitStartingTempo(values))
        host->focusEntryEditor();
}

Json EditCommands::localMeasuresDocument() const
{
    // Array positions stand for track and bar numbers, so both lists are padded with nulls in
    // front. With the cursor on track 2 and bars 3 to 4 selected, "tracks" is [null, null, record]
    // and that record's "measures" is [null, null, null, bar 3, bar 4].
    Json document = Json::object();
    document["_localMeasures"] = true;
    const Cursor at = cursor();
    const int t = at.track;
    const Json& source = host->entryScore()->document.at("song").at("tracks").at(size_t(t));
    Json track = Json::object();
    // Members are copied one by one to leave out "measures", which spares a copy of the whole
    // track's bars when just a few are carried.
    for (const auto& [key, value] : source.get_ref<const Json::object_t&>()) {
        if (key != std::string_view("measures"))
            track[key] = value;
    }
    int first = at.bar;
    int last = first;
    const ScorePage::Selection selection = page->selection();
    if (selection.active) {
        first = std::min(selection.anchorBar, selection.endBar);
        last = std::max(selection.anchorBar, selection.endBar);
    }
    const Json& measures = source.at("measures");
    Json carried = Json::array();
    // The range is clamped at both ends: negative bars are raised to 0 and bars past the last
    // measure are dropped, so a range wholly past the end leaves "measures" empty. The inner loop
    // pads just before the first carried bar.
    for (int bar = std::max(first, 0); bar <= last && size_t(bar) < measures.size(); ++bar) {
        while (carried.size() < size_t(bar))
            carried.push_back(nullptr);
        carried.push_back(measures[size_t(bar)]);
    }
    track["measures"] = std::move(carried);
    Json tracks = Json::array();
    for (int i = 0; i < t; ++i)
        tracks.push_back(nullptr);
    tracks.push_back(std::move(track));
    document["song"] = Json::object({{"tracks", std::move(tracks)}});
    return document;
}

void EditCommands::trackSwitch(int track, const char* key, bool on)
{
    const std::string name(key);
    const Score* score = host->entryScore();
    bool documentValue = false;
    const bool valid = score && track >= 0 && size_t(track) < score->tracks.size();
    if (valid) {
        // A switch that is absent, null or not a boolean in the track record counts as off.
        const Json* value = memberOr(score->document.at("song").at("tracks").at(size_t(track)), name);
        documentValue = value && value->is_boolean() && value->get<bool>();
    }
    if (!valid || host->entryLoadingOrSaving() || documentValue == on) {
        // The switch flipped before it asked: show the document's value again.
        host->showEntryTrackSwitch(track, key, documentValue);
        return;
    }
    host->entryDocument().commitTrackSwitch(track, name, documentValue, on);
}

// --- Clipboard ----------------------------------------------------------------------

void EditCommands::clipboardCommand(const QString& id)
{
    // A paste first refreshes the held payloads, then places notes if there are some and otherwise
    // asks about bars. A copy or cut works on notes when part of a single bar is selected, and
    // goes through the bar range dialog in the other cases.
    const Score* score = host->entryScore();
    if (!score || score->tracks.empty())
        return;
    const bool paste = id == QLatin1String("Edit_Paste");
    const Cursor at = cursor();
    const Json& trackRecord = score->document.at("song").at("tracks").at(std::size_t(at.track));
    if (paste) {
        const ClipboardContent& content = clipboardContent();
        // Content of another kind passes a null here, so notes from an earlier copy do not win
        // over what the clipboard holds now. Held bars are replaced just when new bars arrive, so
        // they stay available for a later paste.
        entry->keepClipboardNotes(content.kind == QLatin1String("notes") ? content.payload : Json());
        if (content.kind == QLatin1String("bars"))
            entry->keepClipboardBars(content.payload);
        // Both payloads are checked against the cursor's track before a dialog opens or the score
        // changes. If either check throws, the held clipboard is cleared and the message is shown,
        // so the same payload is not tried again on the next paste.
        try {
            if (!entry->clipboardNotes().is_null())
                checkClipboardPayload("notes", entry->clipboardNotes(), trackRecord);
            if (!entry->clipboardBars().is_null())
                checkClipboardPayload("bars", entry->clipboardBars(), trackRecord);
        } catch (const std::exception& error) {
            entry->clearClipboard();
            host->showClipboardRefused(QString::fromUtf8(error.what()));
            return;
        }
    }
    const QString verb = id == QLatin1String("Edit_Copy") ? QStringLiteral("Copy")
                         : id == QLatin1String("Edit_Cut") ? QStringLiteral("Cut")
                                                            : QStringLiteral("Paste");
    const NotesSelection selection = notesSelection();
    const ScorePage::Selection range = page->selection();
    const int lastSelected = std::max(range.anchorBar, range.endBar);

    // Held notes take precedence over held bars, and they need no range dialog because they go to
    // the cursor or the selection.
    if (paste && !entry->clipboardNotes().is_null()) {
        pasteNotesAtCursor();
        return;
    }
    // This takes a partial selection inside one bar. A selection from bar 4 to bar 5 has first bar
    // 4 and last bar 5, fails the comparison and goes on to the dialog, as does one that covers
    // whole bars.
    if (!paste && selection.active && !selection.wholeBars && selection.firstBar == lastSelected) {
        Json payload = copyNotes(score->document, at.track, selection.firstBar, at.voice, selection.fromTick,
                                 selection.toTick);
        // The clipboard is written before the cut, so a copy that fails or a payload without
        // length ends the command while the notes are still in the score.
        if (payload.at("length").get<long>() <= 0 || !host->copyEntryClipboard("notes", payload))
            return;
        entry->keepClipboardNotes(std::move(payload));
        if (verb == QLatin1String("Copy")) {
            host->showEntryStatus(QStringLiteral("Selected notes copied"), 0);
            return;
        }
        // The cut measure is built before the cursor and selection are touched, so an exception
        // here leaves both as they were. The ticks come from the local selection copy and stay
        // valid after the page drops its own.
        Json measure = cutNotesMeasure(*score, at.track, selection.firstBar, selection.fromTick, selection.toTick);
        // The cursor goes to beat 0, since its old beat index counted the beats of the bar before
        // the cut.
        page->setCursor({at.track, at.bar, at.voice, 0, at.string});
        page->dropSelection();
        page->update();
        commitTrackMeasures(QStringLiteral("Cut notes"), {{selection.firstBar, std::move(measure)}},
                            {at.track, selection.firstBar, at.voice, 0, at.string});
        return;
    }

    ClipboardRangeRequest request;
    request.verb = verb;
    request.track = at.track;
    request.bar = at.bar;
    request.barsHeld = !entry->clipboardBars().is_null();
    if (paste && request.barsHeld) {
        const Json& bars = entry->clipboardBars();
        request.pasteAllTracks = bars.value("allTracks", false);
        // A null "drumPatterns" counts as false here, which a plain value() lookup would refuse
        // with a type error.
        const auto drums = bars.find("drumPatterns");
        const bool drumPatterns = drums != bars.end() && !drums->is_null() && drums->get<bool>();
        // A drum pattern payload takes its bar count from the first list in "measures", other
        // payloads from their headers. Three headers give a count of 3.
        request.pasteBarCount = int(drumPatterns ? bars.at("measures").at(0).size() : bars.at("headers").size());
    }
    if (!paste && selection.active) {
        request.firstSelected = selection.firstBar;
        request.lastSelected = lastSelected;
    }
    const std::optional<ClipboardRangeChoice> choice = host->askClipboardRange(request);
    if (!choice)
        return;
    // The dialog is shown for a paste even when no bars are held; accepting it then changes
    // nothing.
    if (paste) {
        if (!entry->clipboardBars().is_null())
            pasteBars(*choice);
        return;
    }
    copyBars(*choice, verb == QLatin1String("Cut"));
}

void EditCommands::pasteNotesAtCursor()
{
    const Score& score = *host->entryScore();
    const Cursor at = cursor();
    const Json& trackRecord = score.document.at("song").at("tracks").at(std::size_t(at.track));
    const Json& payload = entry->clipboardNotes();
    if (!payload.is_object())
        throw std::runtime_error("Invalid note selection.");
    // With matching tunings no question is asked and this stays false. Otherwise it becomes true
    // just for the answer KeepNotes, and Cancel returns before anything has changed.
    bool keepNotes = false;
    if (!sameClipboardTuning(payload, trackRecord)) {
        const PasteTuning answer = host->askPasteTuning();
        if (answer == PasteTuning::Cancel)
            return;
        keepNotes = answer == PasteTuning::KeepNotes;
    }
    const NotesSelection selection = notesSelection();
    // The edit is computed while the selection still stands, because the selection decides what
    // the paste replaces. Dropping it first would also lose it if the builder throws.
    NotesPasteEdit edit = pasteNotesEdit(score, at, page->cursorTick(), selection, payload, keepNotes);
    page->dropSelection();
    page->update();
    commitTrackMeasures(selection.active ? QStringLiteral("Replace selected notes") : QStringLiteral("Paste notes"),
                        {{edit.bar, std::move(edit.measure)}}, {at.track, edit.bar, at.voice, edit.beat, at.string});
    // Warnings are reported after the commit, so they describe a paste that has already been
    // handed over and cannot hold it back.
    host->reportPasteWarnings(edit.warnings);
}

void EditCommands::copyBars(const ClipboardRangeChoice& choice, bool cut)
{
    const Cursor at = cursor();
    // The file is recognised by its name alone: the folder and the letter case play no part.
    const bool drumPatternFile =
        QFileInfo(host->entryScorePath()).fileName().compare(QStringLiteral("Drum Patterns.gp5"), Qt::CaseInsensitive) ==
        0;
    Json payload = barsClipboardPayload(host->entryScore()->document.at("song"), at.track, choice.firstBar,
                                        choice.lastBar, choice.allTracks, drumPatternFile);
    // As with notes, a failed clipboard write stops here, before the held bars are replaced and
    // before a cut removes anything.
    if (!host->copyEntryClipboard("bars", payload))
        return;
    entry->keepClipboardBars(std::move(payload));
    if (!cut)
        host->showEntryStatus(QStringLiteral("Bars copied"), 0);
    else
        host->removeEntryBars(choice.firstBar, choice.lastBar, QStringLiteral("Cut bars"));
}

void EditCommands::pasteBars(const ClipboardRangeChoice& choice)
{
    BarsPasteEdit edit = pasteBarsEdit(*host->entryScore(), cursor(), entry->clipboardBars(), choice.paste);
    // The builder answers with a whole document or with measures of the cursor's track. The
    // document is looked at first, and when neither is present no step is made.
    if (edit.document)
        host->commitEntryDocument(QStringLiteral("Paste bars"), std::move(*edit.document), edit.after, edit.editBar);
    else if (!edit.measures.empty())
        commitTrackMeasures(QStringLiteral("Paste bars"), std::move(edit.measures), edit.after);
}

// --- Bars -------------------------------------------------------------------------

void EditCommands::barCommand(const QString& id)
{
    if (!host->entryScore() || host->entryBlocked())
        return;
    // Exceptions from the edit are shown to the user as a message instead of leaving the command.
    try {
        const Cursor at = cursor();
        const int b = at.bar;
        const QString menuText = host->entryActionText(id);
        if (id == QLatin1String("Bar_Insert") || id == QLatin1String("Bar_InsertAfter")) {
            // With the cursor on bar 3, "Bar_Insert" uses index 3 and pushes the current bar back,
            // while "Bar_InsertAfter" uses 4. Either way the cursor is to land on beat 0 of the
            // new bar.
            const int index = id == QLatin1String("Bar_Insert") ? b : b + 1;
            host->commitEntryInsertBar(menuText.isEmpty() ? QStringLiteral("Insert a Bar") : menuText, index, b,
                                       {at.track, index, at.voice, 0, at.string}, std::nullopt);
        } else if (id == QLatin1String("Bar_Delete")) {
            // A score keeps at least one bar, so deleting the last remaining one is silently
            // ignored.
            if (host->entryScore()->barCount < 2)
                return;
            host->removeEntryBars(b, b, menuText.isEmpty() ? QStringLiteral("Delete Bar") : menuText);
        }
        // "Bar_Clear" is a dialog command; the dispatcher routes it there.
    } catch (const std::exception& e) {
        host->showEntryInformation(QStringLiteral("Bar editing"), QString::fromUtf8(e.what()));
    }
}

void EditCommands::timeSignatureCommand()
{
    if (!host->entryScore() || host->entryBlocked())
        return;
    const Cursor at = cursor();
    const Json& headers = host->entryScore()->document.at("song").at("measureHeaders");
    // The sign is tested before the cast, because a negative bar would turn into a huge unsigned
    // index.
    if (at.bar < 0 || size_t(at.bar) >= headers.size())
        return;
    const std::optional<TimeSignatureChoice> choice = host->askTimeSignature(headers[size_t(at.bar)]);
    if (!choice)
        return;
    try {
        bool ok = false;
        int denominator = choice->denominator.toInt(&ok, 10);
        if (!ok)
            denominator = 0;
        Json beams = Json::array();
        for (int beam : choice->beams)
            beams.push_back(beam);
        // The new document is built as an argument, so if the builder throws, the commit is not
        // called and the message below is shown instead.
        host->commitEntryDocument(QStringLiteral("Change time signature"),
                                  timeSignatureDocument(host->entryScore()->document, at.bar, choice->range,
                                                        choice->numerator, denominator, beams),
                                  at, -1);
    } catch (const std::exception& e) {
        host->showEntryInformation(QStringLiteral("Time signature"), QString::fromUtf8(e.what()));
    }
}

// --- Tracks -----------------------------------------------------------------------

void EditCommands::insertTrackCommand()
{
    const Score* score = host->entryScore();
    if (!score || host->entryIsDrumPatternFile())
        return;
    const Json& tracks = score->document.at("song").at("tracks");
    // The limit is tested before the first question, so the user does not fill in dialogs for a
    // track that cannot be added.
    if (tracks.size() >= 256)
        throw std::runtime_error("A score supports at most 256 tracks.");
    const std::optional<NewTrackKind> kind = host->askNewTrackKind();
    if (!kind)
        return;
    host->stopEntryPlayback();
    const int count = int(tracks.size());
    const int current = page->editCursor().track;
    const int position = kind->position;
    // With 4 tracks and the cursor on track 1, position 0 gives index 0, position 2 gives 1,
    // position 3 gives 2 and other positions give 4, the end of the list.
    const int index = position == 0 ? 0 : position == 2 ? current : position == 3 ? current + 1 : count;
    const std::optional<Json> track =
        host->editNewTrack(newTrackRecord(tracks, score->barCount, index, kind->drums, current));
    // The -1 stands where a move passes the track's present index, as the new track has none yet.
    // Cancelling the track editor adds nothing, though playback has already been stopped.
    if (track)
        host->changeEntryTracks(-1, index, *track);
}

void EditCommands::trackCommand(const QString& id)
{
    if (!host->entryScore() || host->entryBlocked())
        return;
    const int t = page->editCursor().track;
    // The first two arguments are the track's present and new index; -1 as the new index removes
    // it.
    if (id == QLatin1String("Track_Remove"))
        host->changeEntryTracks(t, -1, nullptr);
    else if (id == QLatin1String("Track_MoveUp")) {
        // Without this test, moving track 0 up would pass -1 as the new index, which is the call
        // that removes a track.
        if (t > 0)
            host->changeEntryTracks(t, t - 1, nullptr);
    } else if (id == QLatin1String("Track_MoveDown"))
        host->changeEntryTracks(t, t + 1, nullptr);
}

// --- Bar headers and line breaks ------------------------------------------------

void EditCommands::headerToggleCommand(const QString& id)
{
    const int bar = cursor().bar;
    // Any id other than the double bar's is treated as the repeat open toggle.
    const bool doubleBar = id == QLatin1String("BarNotation_DoubleBar");
    commitHeaders(doubleBar ? QStringLiteral("Double bar line") : QStringLiteral("Repeat open"),
                  {{bar, toggledHeader(*host->entryScore(), bar, doubleBar)}});
}

void EditCommands::lineBreakCommand(const QString& id)
{
    const Cursor at = cursor();
    host->commitEntryDocument(QStringLiteral("Change line break"),
                              lineBreakDocument(*host->entryScore(), at, id.toStdString()), at, -1);
}

void EditCommands::directionCommand(bool jump, const std::string& sign)
{
    const int bar = cursor().bar;
    // The builder returns headers keyed by bar, and they are committed together so that one undo
    // takes the whole change back.
    commitHeaders(QStringLiteral("Musical direction"), directionHeaders(*host->entryScore(), bar, jump, sign));
}

}  // namespace tavlo::editing
