// Song-level commands: bar headers, the starting tempo, solo and mute, and
// the whole-score step.

#include "mainwindow/mainwindow.h"

#include "edit/editing.h"
#include "files/drumpatternfile.h"
#include "model/reader.h"
#include "view/overview.h"
#include "view/scorepage.h"
#include "mainwindow/scorepanes.h"

#include <QAbstractButton>
#include <QScrollBar>

#include <set>

using tavlo::Json;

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

// Doubles as a check: at() throws for a missing member and get() for a wrong type, which is why
// commitHeaders() calls it once just to discard the result. A null marker means none, and a marker
// without a title gives an empty one.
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

// Estimates the memory a map of records holds: 48 for the map and 48 for each entry on top of its
// JSON size. Records of 100 and 200 bytes give 48 + 148 + 248 = 444.
std::uint64_t headerMapBytes(const std::map<int, Json>& headers)
{
    std::uint64_t bytes = 48;
    for (const auto& [index, record] : headers)
        bytes += tavlo::editing::jsonByteSize(record) + 48;
    return bytes;
}

// The names must match the object names of the buttons, since findChild() looks them up by it.
// Track 2 with "isSolo" gives "TrackSolo_2"; any other key gives the mute button.
QString switchButtonName(int track, const std::string& key)
{
    return (key == "isSolo" ? QStringLiteral("TrackSolo_") : QStringLiteral("TrackMute_")) + QString::number(track);
}

}  // namespace

// Reduces the given records to those that differ from the document, checks them, and pushes one
// undo step holding the old and new versions. The document is not written here but in the step's
// callback, which serves undo and redo alike.
void MainWindow::commitHeaders(QString text, std::map<int, Json> headers)
{
    if (!session.score || headers.empty())
        return;
    const Json& current = session.score->document.at("song").at("measureHeaders");
    std::map<int, Json> old;
    for (auto it = headers.begin(); it != headers.end();) {
        // A negative index has to be caught before the cast to size_t turns it into a huge one. An
        // index past the end is left to at(), which throws.
        if (it->first < 0)
            throw std::out_of_range("Bar index out of range");
        const Json& record = current.at(size_t(it->first));
        if (it->second == record) {
            // erase() returns the following entry, so this branch must not advance the iterator as
            // well.
            it = headers.erase(it);
        } else {
            old.emplace(it->first, record);
            ++it;
        }
    }
    if (headers.empty())
        return;
    // Every new record is read before the step exists: a type error must not
    // leave headers half written.
    for (const auto& [index, record] : headers)
        (void)headerProperties(record);

    // Both maps are measured here because the next statement moves them away.
    const std::uint64_t cost = headerMapBytes(old) + headerMapBytes(headers) + 160;
    // Copies of the callback share this one pair: first holds the old records, second the new
    // ones.
    auto state = std::make_shared<std::pair<std::map<int, Json>, std::map<int, Json>>>(std::move(old), std::move(headers));
    auto* command = new ScoreEditCommand(
        text,
        [this, state](bool redo) {
            const std::map<int, Json>& records = redo ? state->second : state->first;
            // The scroll position is put back after the bars have been reported as changed, so
            // that the edit does not move the view.
            const int scrollValue = scoreArea->verticalScrollBar()->value();
            Json& list = session.score->document.at("song").at("measureHeaders");
            const Json& tracks = session.score->document.at("song").at("tracks");
            std::set<std::pair<int, int>> changedBars;
            for (const auto& [index, record] : records) {
                const HeaderProperties p = headerProperties(record);
                // The record goes into the list before the bars are rebuilt, because the reader
                // takes the header properties from that list.
                list.at(size_t(index)) = record;
                // Every header field a bar carries (signs, repeats, marker,
                // key) is read again, as opening the file would.
                for (size_t t = 0; t < session.score->tracks.size(); ++t) {
                    tavlo::Track& track = session.score->tracks[t];
                    tavlo::Bar& bar = track.bars.at(size_t(index));
                    tavlo::Bar rebuilt = tavlo::Reader::measure(tracks.at(t).at("measures").at(size_t(index)), list,
                                                                track.stringCount, session.score->barCount);
                    // The rebuilt bar comes fresh from the reader, so these two marks are carried
                    // over from the bar it replaces.
                    rebuilt.badDuration = bar.badDuration;
                    rebuilt.editedBadDuration = bar.editedBadDuration;
                    // After the swap bar is the new content and rebuilt the old, the order in
                    // which invalidateBar() is given them.
                    std::swap(bar, rebuilt);
                    scorePage->invalidateBar(int(t), bar, rebuilt);
                    changedBars.insert({int(t), index});
                }
                if (QTableWidgetItem* item = trackOverview->horizontalHeaderItem(index))
                    item->setToolTip(QString::fromStdString(p.markerTitle));
            }
            updateTrackOverviewMarkers();
            scorePage->barsChanged(changedBars);
            scoreArea->verticalScrollBar()->setValue(scrollValue);
            syncCursorActions(true);
            updateStatusBar();
            updateWindowTitle();
        },
        0);
    command->cost = cost;
    session.undoStack.push(command);
    focusEditor();
}

void MainWindow::commitStartingTempo(const Json& values)
{
    if (!session.score)
        return;
    // Being static, the array can be used in the callback without a capture and is still there
    // when the step is undone later.
    static const char* const keys[] = {"tempo", "tempoName", "hideTempo"};
    const Json& song = session.score->document.at("song");
    Json old = Json::object();
    Json now = Json::object();
    for (const char* key : keys) {
        old[key] = song.at(key);
        now[key] = values.at(key);
    }
    // Equal values leave no step behind that would undo nothing.
    if (old == now)
        return;
    // The typed score holds the tempo to 1..1000.
    (void)tavlo::Reader::bounded(now.at("tempo"), 1, 1000);
    const std::uint64_t cost = tavlo::editing::jsonByteSize(old) + 96 + tavlo::editing::jsonByteSize(now);
    auto* command = new ScoreEditCommand(
        QStringLiteral("Tempo"),
        [this, old, now](bool redo) {
            const Json& stored = redo ? now : old;
            Json& target = session.score->document.at("song");
            for (const char* key : keys)
                target[key] = stored.at(key);
            // The typed score keeps a tempo beside the document's, so both are set in the same
            // step, for undo as well as redo.
            session.score->tempo = tavlo::Reader::bounded(stored.at("tempo"), 1, 1000);
            scorePage->allBarsChanged();
            syncCursorActions(true);
            updateStatusBar();
            updateWindowTitle();
        },
        0);
    command->cost = cost;
    session.undoStack.push(command);
    focusEditor();
}

// Turns a press of a solo or mute button into an undo step. The document, not the button, holds
// the truth: the press is refused if it changes nothing, if the track does not exist, or while a
// score is loading or saving.
void MainWindow::trackSwitch(int track, const char* key, bool on)
{
    const std::string name(key);
    bool documentValue = false;
    bool valid = session.score && track >= 0 && size_t(track) < session.score->tracks.size();
    if (valid) {
        const Json& record = session.score->document.at("song").at("tracks").at(size_t(track));
        const auto it = record.find(name);
        // An absent or non-boolean member counts as off.
        documentValue = it != record.end() && it->is_boolean() && it->get<bool>();
    }
    if (!valid || session.loading || session.saving || documentValue == on) {
        // The button flipped before it asked: show the document's value again.
        if (auto* button = findChild<QAbstractButton*>(switchButtonName(track, name))) {
            // Without the blocker, setChecked() would signal a toggle and could lead straight back
            // into this method.
            const QSignalBlocker blocker(button);
            button->setChecked(documentValue);
        }
        return;
    }
    const bool old = documentValue;
    // The step keeps the key as its own string, since the caller's pointer need not outlive this
    // call.
    auto* command = new ScoreEditCommand(
        name == "isSolo" ? QStringLiteral("Solo track") : QStringLiteral("Mute track"),
        [this, track, name, old, on](bool redo) { applyTrackSwitch(track, name.c_str(), redo ? on : old); }, 0);
    command->cost = 32872;
    session.undoStack.push(command);
}

// Runs for the first press and for each undo and redo, so it also sets the button, which on undo
// nobody has pressed.
void MainWindow::applyTrackSwitch(int track, const char* key, bool value)
{
    // The subscript adds the member if it is absent, so undoing on such a track leaves an explicit
    // false.
    session.score->document.at("song").at("tracks").at(size_t(track))[key] = value;
    // Solo and mute change what sounds, not the notes the piano roll shows.
    mixerPanel.markMixerOnlyChange();
    applyAudibleTracks(true);
    if (auto* button = findChild<QAbstractButton*>(switchButtonName(track, key))) {
        const QSignalBlocker blocker(button);
        button->setChecked(value);
    }
    updateWindowTitle();
}

// Exchanges the session's score and path with those in the state, so one object serves both
// directions. After importing B over A the state holds A; undo shows A again and puts B back into
// the state for redo.
void MainWindow::applyWholeScore(WholeScoreState& state, bool redo)
{
    stopPlayback();
    std::shared_ptr<tavlo::Score> keptScore = session.score;
    QString keptPath = session.currentPath;
    // The path and the drum pattern flag are set before replaceScore(), so that whatever it
    // refreshes finds them matching the new score.
    session.currentPath = state.path;
    session.drumPatternFile = tavlo::isDrumPatternsFile(session.currentPath, settingsFile);
    // Redo starts the incoming score at a fixed selection, while undo returns to the one recorded
    // when the command was made.
    replaceScore(std::move(state.score), redo ? Selection{0, 0, 0, 0, 1} : state.selection);
    state.score = std::move(keptScore);
    state.path = std::move(keptPath);
}

ScoreEditCommand* MainWindow::wholeScoreCommand(const QString& text, std::shared_ptr<tavlo::Score> imported,
                                                QString path, std::optional<std::uint64_t> exactCost)
{
    // The size is taken before the score is moved into the state; a null score counts as 0.
    const std::size_t bytes = imported ? tavlo::editing::jsonByteSize(imported->document) : 0;
    auto state = std::make_shared<WholeScoreState>(WholeScoreState{std::move(imported), std::move(path),
                                                                   cursorSelection()});
    auto apply = [this, state](bool redo) { applyWholeScore(*state, redo); };
    // A cost given by the caller replaces the measured size, as in importScore().
    if (exactCost)
        return new ScoreEditCommand(text, std::move(apply), ScoreEditCommand::ExactCost{*exactCost});
    return new ScoreEditCommand(text, std::move(apply), bytes);
}
