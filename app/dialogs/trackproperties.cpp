/*
 * Carries one track from the cursor through a dialog to a single commit. editTrackProperties
 * copies the track record, lets a dialog edit another copy and, for the full dialog, loops until
 * the questions about lost strings or a new tuning are settled or the user cancels. The helpers
 * before it read the JSON tolerantly and decide which question applies. The result passes through
 * withTrackRecord, which also spreads changed channel settings to tracks linked by channel, and
 * then goes to the host. Until that last call the code works on copies only.
 */
#include "dialogs/trackproperties.h"

#include "dialogs/builders.h"
#include "dialogs/trackdialogs.h"
#include "model/access.h"
#include "model/retune.h"
#include "model/score.h"

#include <QMessageBox>
#include <QPushButton>

#include <algorithm>
#include <set>

namespace tavlo::dialogs {

namespace {

// What tracks on linked channels have in common. The "channel" and "effectChannel" numbers are not
// listed, so a track that receives these settings keeps its own channels.
const char* const channelSettingKeys[] = {"instrument", "bank", "volume", "balance",
                                          "chorus", "reverb", "phaser", "tremolo"};

// Falls back for a record that is no object, a missing key and a value that is not an integer; a
// stored 3.0 also gives the fallback.
int intOf(const Json& record, const char* key, int fallback)
{
    if (!record.is_object())
        return fallback;
    const auto it = record.find(key);
    return it != record.end() && it->is_number_integer() ? it->get<int>() : fallback;
}

// A missing member reads as null, which has size 0 and iterates zero times, so the loops below
// need no checks for absent arrays.
const Json& member(const Json& record, const char* key)
{
    return memberOrNullValue(record, key);
}

template <typename F>
void forEachBeat(const Json& track, F visit)
{
    for (const Json& measure : member(track, "measures"))
        for (const Json& voice : member(measure, "voices"))
            for (const Json& beat : member(voice, "beats"))
                visit(beat);
}

// A note without a "string" counts as string 0 and so never as above. With 6 strings left, a note
// on string 7 gives true and one on string 6 does not.
bool hasNoteAbove(const Json& track, int strings)
{
    bool found = false;
    forEachBeat(track, [&](const Json& beat) {
        for (const Json& note : member(beat, "notes"))
            if (intOf(note, "string", 0) > strings)
                found = true;
    });
    return found;
}

bool hasNotes(const Json& track)
{
    bool found = false;
    forEachBeat(track, [&](const Json& beat) { found = found || !member(beat, "notes").empty(); });
    return found;
}

// A string present in both records sounds another pitch.
bool sharedStringRetuned(const Json& oldTrack, const Json& edited)
{
    // Only the strings both tunings have are compared: going from 6 to 7 strings checks the first
    // 6, so an added string alone is no retuning.
    const Json& a = member(oldTrack, "strings");
    const Json& b = member(edited, "strings");
    const std::size_t shared = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < shared; ++i)
        if (intOf(a[i], "value", -1) != intOf(b[i], "value", -1))
            return true;
    return false;
}

// Changes the track in place, unlike the read-only walk of forEachBeat. Strings up to and
// including `strings` keep their notes.
void deleteNotesAbove(Json& track, int strings)
{
    for (Json& measure : track["measures"])
        for (Json& voice : measure["voices"])
            for (Json& beat : voice["beats"]) {
                Json& notes = beat["notes"];
                // A beat that was already empty is skipped here, so its status stays as it was;
                // only a beat that loses its last note gets a new one below.
                if (!notes.is_array() || notes.empty())
                    continue;
                Json kept = Json::array();
                for (Json& note : notes)
                    if (intOf(note, "string", 0) <= strings)
                        kept.push_back(std::move(note));
                if (kept.empty())
                    beat["status"]["value"] = 2;
                notes = std::move(kept);
            }
}

// The outcome of one round of questions: back reopens the dialog, commit leaves the loop.
enum class Answer { back, commit };

}  // namespace

// Both branches leave their result in `edited` and meet again at the commit; a cancelled dialog
// returns before that.
void editTrackProperties(TrackPropertiesHost& host, bool instrumentOnly)
{
    const Score* score = host.propertiesScore();
    // These checks come before stopForProperties, so playback goes on when there is nothing to
    // edit.
    if (!score || host.propertiesLocked())
        return;
    const Cursor cursor = host.propertiesCursor();
    const int t = cursor.track;
    const Json& tracks = member(member(score->document, "song"), "tracks");
    if (t < 0 || size_t(t) >= tracks.size())
        return;
    // A copy, not a reference: the dialogs run their own event loops, and the score may be another
    // one when they return. The listen callbacks and the note questions also rely on this
    // unchanged record.
    const Json old = tracks[size_t(t)];
    host.stopForProperties();
    const QStringList patchNames = host.propertiesPatchNames(old);
    QWidget* parent = host.propertiesParent();

    Json edited;
    if (instrumentOnly) {
        // generalMidiPort takes ports 1 to 4. A missing port counts as 1, and a stored 7 is asked
        // about as 4.
        const int port = std::clamp(intOf(old, "port", 1), 1, 4);
        InstrumentDialog dialog(old, patchNames, parent, host.generalMidiPort(port));
        dialog.listen = [&host, &old](int program, int bank) { host.listenInstrument(old, program, bank); };
        const int result = dialog.exec();
        // Called before the result is looked at, so that a sound started by the listen button ends
        // on Cancel too.
        host.stopListening();
        if (result != QDialog::Accepted)
            return;
        edited = dialog.result();
    } else {
        AddTrackPropertiesDialog dialog(old, parent, host.propertiesSettingsFile(), false, patchNames);
        dialog.tuningLibraryChanged = [&host] { host.tuningLibraryChanged(); };
        // The 12-string box is read as it stands, not as it was stored.
        const auto listen = [&host, &old, &dialog](const QList<int>& pitches) {
            host.listenPitches(old, pitches, dialog.instrument, &dialog);
        };
        dialog.listenPitch = [listen](int pitch) { listen({pitch}); };
        dialog.listenPitches = listen;
        // The dialog object outlives the rounds, so going back shows it again with the user's
        // entries instead of starting afresh.
        for (;;) {
            const int result = dialog.exec();
            host.stopListening();
            if (result != QDialog::Accepted)
                return;
            // Taken anew in each round, which drops whatever deletions or moves an abandoned round
            // made in `edited`.
            edited = dialog.result();
            const int n = int(member(edited, "strings").size());
            Answer answer = Answer::commit;
            // The old notes are held against the new string count. This question goes first and
            // excludes the tuning question below, so a round asks only one of them.
            if (hasNoteAbove(old, n)) {
                QMessageBox box(QMessageBox::Question, QStringLiteral("Strings Removed"),
                                QStringLiteral("A string you are removing contains notes. Choose how to proceed."),
                                QMessageBox::NoButton, parent);
                box.setObjectName(QStringLiteral("StringsRemovedDialog"));
                QPushButton* move =
                    box.addButton(QStringLiteral("Move notes to other strings if possible"), QMessageBox::AcceptRole);
                QPushButton* remove = box.addButton(QStringLiteral("Delete Notes"), QMessageBox::DestructiveRole);
                QPushButton* back = box.addButton(QStringLiteral("Go Back"), QMessageBox::RejectRole);
                box.setDefaultButton(back);
                // Escape or closing the box counts as Go Back, so no note is lost without an
                // explicit choice.
                box.setEscapeButton(back);
                box.exec();
                if (box.clickedButton() == remove) {
                    deleteNotesAbove(edited, n);
                } else if (box.clickedButton() == move) {
                    // The strict attempt: it reports failure when some note finds no place, and
                    // only then is the user asked whether such notes may be deleted.
                    if (!editing::preserveTuningPitches(old, edited, false, false)) {
                        QMessageBox failed(QMessageBox::Warning, QStringLiteral("Strings Removed"),
                                           QStringLiteral("Some notes cannot be moved to the remaining strings."),
                                           QMessageBox::NoButton, parent);
                        QPushButton* drop =
                            failed.addButton(QStringLiteral("Delete Unplayable Notes"), QMessageBox::DestructiveRole);
                        QPushButton* again = failed.addButton(QStringLiteral("Go Back"), QMessageBox::RejectRole);
                        failed.setDefaultButton(again);
                        failed.setEscapeButton(again);
                        failed.exec();
                        if (failed.clickedButton() == drop)
                            editing::preserveTuningPitches(old, edited, true, false);
                        else
                            answer = Answer::back;
                    }
                } else {
                    // Any button other than the two above, Go Back included, returns to the
                    // dialog.
                    answer = Answer::back;
                }
            } else if (!member(old, "isPercussionTrack").is_boolean() || !member(old, "isPercussionTrack").get<bool>()) {
                if (sharedStringRetuned(old, edited) && hasNotes(old)) {
                    QMessageBox box(QMessageBox::Question, QStringLiteral("Tuning Changed"),
                                    QStringLiteral("Do you want to adjust fingerings so notes sound the same?"),
                                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, parent);
                    box.setObjectName(QStringLiteral("TuningChangedDialog"));
                    box.setDefaultButton(QMessageBox::Yes);
                    box.setEscapeButton(QMessageBox::Cancel);
                    const int choice = box.exec();
                    if (choice == QMessageBox::Yes) {
                        if (!editing::preserveTuningPitches(old, edited, false, false)) {
                            QMessageBox failed(
                                QMessageBox::Warning, QStringLiteral("Tuning Changed"),
                                QStringLiteral("Some notes cannot be played in the new tuning within this track's "
                                               "tuning and MIDI note range (0\u2013127)."),
                                QMessageBox::NoButton, parent);
                            failed.setObjectName(QStringLiteral("UnplayableTuningDialog"));
                            const auto buttons = addUnplayableNotesButtons(&failed);
                            failed.exec();
                            // The first button passes the last flag and the second the one before
                            // it, the same pairing the transpose dialog uses for these buttons.
                            if (failed.clickedButton() == buttons[0])
                                editing::preserveTuningPitches(old, edited, false, true);
                            else if (failed.clickedButton() == buttons[1])
                                editing::preserveTuningPitches(old, edited, true, false);
                            else
                                answer = Answer::back;
                        }
                    } else if (choice != QMessageBox::No) {
                        answer = Answer::back;
                    }
                }
            }
            if (answer == Answer::commit)
                break;
        }
    }

    Cursor after = cursor;
    // At least 1, because std::clamp needs an upper bound not below the lower one. A cursor on
    // string 7 of a track cut to 6 strings lands on 6.
    const int strings = std::max(1, int(member(edited, "strings").size()));
    after.string = std::clamp(after.string, 1, strings);
    const Json& name = member(edited, "name");
    // Fetched again because `score` may be stale after the dialogs; the edited track goes into the
    // document as it is now.
    const Score* current = host.propertiesScore();  // as the dialog left it
    if (!current)
        return;
    host.commitTrackProperties(withTrackRecord(current->document, t, edited), after,
                               name.is_string() ? QString::fromStdString(name.get<std::string>()) : QString());
}

// Takes the document by value and returns the changed copy; the at() calls throw for a track index
// out of range.
Json withTrackRecord(Json doc, int t, const Json& edited)
{
    Json& docTracks = doc.at("song").at("tracks");
    // Copied before the next line overwrites it, since the comparison below needs the old channel
    // settings.
    const Json replaced = docTracks.at(size_t(t));
    docTracks.at(size_t(t)) = edited;
    const Json& editedChannel = member(edited, "channel");
    if (editedChannel != member(replaced, "channel") && editedChannel.is_object()) {
        const int port = intOf(edited, "port", 1);
        std::set<int> shared{intOf(editedChannel, "channel", -1), intOf(editedChannel, "effectChannel", -1)};
        // Repeats until a whole pass adds no channel, because links can run through tracks in any
        // order. With the edited track on 1 and 2, one on 3 and 4, then one on 2 and 3, the first
        // pass adds only 3 and the second adds 4.
        for (bool grew = true; grew;) {
            grew = false;
            for (const Json& track : docTracks) {
                if (intOf(track, "port", 1) != port)
                    continue;
                const Json& channel = member(track, "channel");
                const int a = intOf(channel, "channel", -1);
                const int b = intOf(channel, "effectChannel", -1);
                if (shared.count(a) || shared.count(b)) {
                    // The insert stands left of || so that it runs even when `grew` is already
                    // true.
                    grew = shared.insert(a).second || grew;
                    grew = shared.insert(b).second || grew;
                }
            }
        }
        for (Json& track : docTracks) {
            if (intOf(track, "port", 1) != port || !track.contains("channel") || !track["channel"].is_object())
                continue;
            Json& channel = track["channel"];
            // Testing "channel" alone is enough: the loop above has put both channels of every
            // linked track on this port into the set.
            if (!shared.count(intOf(channel, "channel", -1)))
                continue;
            for (const char* key : channelSettingKeys)
                if (editedChannel.contains(key))
                    channel[key] = editedChannel[key];
        }
    }
    return doc;
}

}  // namespace tavlo::dialogs
