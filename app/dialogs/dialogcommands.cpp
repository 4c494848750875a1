// The dialog commands of the bar, tool and loop dialogs: each runs its dialog
// on a copy of the element and commits an accepted result as one step.

#include "dialogs/scoredialogs.h"

#include "dialogs/dialogframe.h"
#include "dialogs/keysignaturedialog.h"
#include "dialogs/rangedialogs.h"
#include "dialogs/tooloptions.h"
#include "dialogs/repeatdialogs.h"
#include "dialogs/selector.h"
#include "dialogs/tempodialog.h"
#include "edit/barstructure.h"
#include "edit/editing.h"
#include "edit/scoredocument.h"
#include "edit/template.h"
#include "model/access.h"
#include "model/score.h"
#include "playback/transport.h"
#include "view/scorepage.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>

#include <algorithm>
#include <optional>

using tavlo::Json;

namespace {

// The view selection in ascending order.
struct ViewSelection {
    int firstBar = 0;
    int lastBar = 0;
    long firstTick = 0;
    long lastTick = 0;
};

// Gives nothing when no selection is active. Bars and ticks are sorted separately, so a selection
// dragged backwards from bar 5 to bar 2 gives firstBar 2 and lastBar 5, both inclusive.
std::optional<ViewSelection> viewSelection(const ScorePage& page)
{
    if (!page.selection().active)
        return std::nullopt;
    return ViewSelection{std::min(page.selection().anchorBar, page.selection().endBar),
                         std::max(page.selection().anchorBar, page.selection().endBar),
                         std::min(page.selection().anchorTick, page.selection().endTick),
                         std::max(page.selection().anchorTick, page.selection().endTick)};
}

// Finds the spin box by its object name; a dialog that has none of that name is left as it is.
void setSpin(QObject* dialog, const char* name, int value)
{
    if (auto* box = dialog->findChild<QSpinBox*>(QLatin1String(name)))
        box->setValue(value);
}

}  // namespace

namespace tavlo::dialogs {

// Callers test the result for null before they use it.
QAction* ScoreDialogs::action(const char* id) const
{
    return parts_.actions->value(QString::fromLatin1(id));
}

void ScoreDialogs::startingTempo()
{
    QWidget* parent = parts_.parent;
    TempoDialog dialog(openScore()->document.at("song"), parent, parts_.page->musicFont());
    // The editor gets the focus back only when the dialog was accepted and the commit reported
    // success.
    if (dialog.exec() == QDialog::Accepted && parts_.document->commitStartingTempo(dialog.result()))
        host_->focusEditor();
    // The request counts even if the tempo dialog was cancelled. The zero timer lets this function
    // return and destroy its dialog before the next one opens, and with `parent` as context the
    // call is dropped if that widget is gone by then.
    if (dialog.mixTableRequested())
        QTimer::singleShot(0, parent, [this] { openMixTableAtCursor(); });
}

void ScoreDialogs::openMixTableAtCursor()
{
    // This runs later from the event loop, so the score may have been closed or locked since the
    // request and both are checked again.
    if (!openScore() || parts_.locked())
        return;
    ScorePage& page = *parts_.page;
    // A cursor in voice 1 is moved to voice 0 at the same tick before the action runs, so the
    // command works on the first voice.
    if (page.editCursor().voice == 1) {
        page.setVoiceAtTick(0, page.cursorTick());
        page.relayout(false, -1);
        host_->cursorChanged(true);
    }
    if (QAction* mixTable = action("Beat_MixTable"))
        mixTable->trigger();
}

void ScoreDialogs::repeat(bool repeatClose)
{
    const int bar = parts_.page->editCursor().bar;
    QWidget* parent = parts_.parent;
    Json header = openScore()->document.at("song").at("measureHeaders").at(size_t(bar));
    if (repeatClose) {
        // A value of 0 or more means the bar already closes a repeat: the command then removes it
        // by writing -1 and asks nothing. Only a bar without one opens the dialog.
        if (tavlo::intField(header, "repeatClose", -1) >= 0) {
            header["repeatClose"] = -1;
        } else {
            RepeatCloseDialog dialog(header, parent);
            if (dialog.exec() != QDialog::Accepted) {
                // The bar still has no repeat close after a cancel, so the action's check mark is
                // taken back.
                if (QAction* toggle = action("BarNotation_RepeatClose"))
                    toggle->setChecked(false);
                return;
            }
            header = dialog.result();
        }
        if (parts_.document->commitHeaders(QStringLiteral("Repeat close"), {{bar, header}}))
            host_->focusEditor();
        return;
    }
    AlternateEndingsDialog dialog(header, parent);
    if (dialog.exec() != QDialog::Accepted)
        return;
    if (parts_.document->commitHeaders(QStringLiteral("Alternate endings"), {{bar, dialog.result()}}))
        host_->focusEditor();
}

// Edits a full copy of the document: the cursor bar takes the whole header from the dialog, the
// bars after it in the chosen range take only the key signature. The installed document stays
// untouched until the commit, so a cancel needs no undoing.
void ScoreDialogs::keySignature()
{
    const Score& score = *openScore();
    const Cursor cursor = parts_.page->editCursor();
    Json working = score.document;
    const Json& before = score.document.at("song").at("measureHeaders");
    Json& headers = working.at("song").at("measureHeaders");
    const bool bassClef = cursor.track >= 0 && size_t(cursor.track) < score.tracks.size()
                          && score.tracks[size_t(cursor.track)].clefTranspose != 0;
    KeySignatureDialog dialog(headers.at(size_t(cursor.bar)), parts_.parent, parts_.page->musicFont(),
                              bassClef);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const Json& result = dialog.result();
    headers.at(size_t(cursor.bar)) = result;
    // The range is measured on `before`, because the cursor bar's header in `working` already
    // holds the new key and would no longer compare equal to its old neighbours.
    const int last = editing::applyRangeEnd(before, cursor.bar, dialog.applyTo()->checkedId(), "keySignature");
    for (int b = cursor.bar + 1; b <= last; ++b)
        headers.at(size_t(b))["keySignature"] = result.at("keySignature");
    // The song's own key follows the first bar, and only when that bar's key really changed. A
    // missing or malformed record is first replaced by a default one, so that the element written
    // below exists.
    if (cursor.bar == 0 && before.at(0).value("keySignature", Json()) != result.at("keySignature")) {
        Json& key = working["song"]["key"];
        if (!key.is_object())
            key = Json{{"$enum", "KeySignature"}, {"value", Json::array({0, 0})}};
        Json& value = key["value"];
        if (!value.is_array() || value.empty())
            value = Json::array({0, 0});
        // Only the first element is copied; the others keep what they held.
        value[0] = result.at("keySignature").at("value").at(0);
    }
    host_->commitDocument(QStringLiteral("Key signature"), std::move(working), cursor, -1);
}

void ScoreDialogs::selector(const QString& key)
{
    const Cursor cursor = parts_.page->editCursor();
    Json working = openScore()->document;
    Selector dialog(working.at("song"), cursor.track, cursor.bar, key, parts_.parent);
    // An active view selection is handed over and switched on in advance; without one the dialog
    // keeps its own defaults.
    if (const auto selection = viewSelection(*parts_.page)) {
        dialog.selectionFirstBar = selection->firstBar;
        dialog.selectionLastBar = selection->lastBar;
        dialog.selectionFirstTick = selection->firstTick;
        dialog.selectionLastTick = selection->lastTick;
        dialog.useSelection->setEnabled(true);
        dialog.useSelection->setChecked(true);
    }
    if (dialog.exec() != QDialog::Accepted)
        return;
    working["song"] = dialog.result();
    host_->commitDocument(dialog.windowTitle(), std::move(working), cursor, -1);
}

void ScoreDialogs::toolOptions(const QString& kind)
{
    const Cursor cursor = parts_.page->editCursor();
    Json working = openScore()->document;
    ToolOptions dialog(working.at("song"), cursor.track, cursor.bar, parts_.parent, kind);
    // Selection bars are 0-based and the spin boxes 1-based, so bars 2 to 5 are shown as 3 to 6.
    if (const auto selection = viewSelection(*parts_.page)) {
        setSpin(&dialog, "LastBar", selection->lastBar + 1);
        setSpin(&dialog, "FirstBar", selection->firstBar + 1);
    }
    // Accepting without a change commits nothing, which avoids an empty undo step.
    if (dialog.exec() != QDialog::Accepted || dialog.resultSong() == working.at("song"))
        return;
    working["song"] = dialog.resultSong();
    host_->commitDocument(dialog.windowTitle(), std::move(working), cursor, -1);
}

// Works as a switch: an enabled loop is turned off without a dialog, otherwise the dialog builds a
// LoopRequest from one of three ranges. An active selection takes precedence over the remembered
// range kind when the dialog opens, and the kind is remembered only on acceptance. The steps after
// the branch also run on a cancel.
void ScoreDialogs::loop()
{
    midi::Transport& transport = *parts_.transport;
    const Score& score = *openScore();
    const ScorePage& page = *parts_.page;
    QAction* loopAction = action("Transport_Loop");
    if (transport.loop().enabled) {
        transport.switchLoopOff();
    } else {
        const Cursor cursor = parts_.page->editCursor();
        const auto selection = viewSelection(page);
        const int kind = selection ? int(LoopSelection) : loopRangeKind_;
        const int first = selection ? selection->firstBar : cursor.bar;
        const int last = selection ? selection->lastBar : cursor.bar;
        LoopOptions dialog(score.document.at("song"), cursor.bar, parts_.parent, transport.loop().speedTrainer,
                           transport.loop().startPercent, transport.loop().endPercent, transport.loop().stepPercent, kind,
                           first, last, selection.has_value());
        if (dialog.exec() == QDialog::Accepted) {
            midi::LoopRequest request;
            request.speedTrainer = dialog.speedTrainer->isChecked();
            request.startPercent = dialog.startTempo->value();
            request.endPercent = dialog.endTempo->value();
            request.stepPercent = dialog.tempoStep->value();
            // Bar positions are read from the first track, so the score must have at least one.
            const std::vector<Bar>& bars = score.tracks.front().bars;
            if (dialog.selection->isChecked() && selection) {
                loopRangeKind_ = LoopSelection;
                request.startTick = selection->firstTick;
                // The end tick is exclusive, hence one past the last selected tick.
                request.endTick = selection->lastTick + 1;
                request.wholeBars = page.selection().wholeBars;
                // For whole bars the ticks are replaced by the bars' own bounds, so the loop runs
                // to the end of the last bar even if its last beat starts earlier.
                if (page.selection().wholeBars) {
                    const Bar& a = bars.at(size_t(selection->firstBar));
                    const Bar& b = bars.at(size_t(selection->lastBar));
                    request.startTick = a.start;
                    request.endTick = std::int64_t(b.start) + b.length;
                } else if (cursor.track >= 0 && size_t(cursor.track) < score.tracks.size()) {
                    // The selection ends at a beat's start, which would cut that beat off. The end
                    // is pushed to the latest end of the selected beats on the cursor track: a
                    // last beat starting at tick 1920 and lasting 960 moves it from 1921 to 2880.
                    const Track& track = score.tracks[size_t(cursor.track)];
                    for (int b = selection->firstBar; b <= selection->lastBar && size_t(b) < track.bars.size(); ++b)
                        for (const Beat& beat : track.bars[size_t(b)].beats)
                            if (page.selectionContains(b, beat.start))
                                request.endTick = std::max<std::int64_t>(request.endTick, std::int64_t(beat.start) + beat.ticks);
                }
            } else if (dialog.barRange->isChecked()) {
                loopRangeKind_ = LoopBarRange;
                request.wholeBars = true;
                // The dialog's 1-based numbers may come in either order or lie outside the score;
                // the helper orders and clamps them, so the at() calls below cannot throw for a
                // score with bars.
                const auto [f, l] =
                    loopBarRange(dialog.firstBar->value() - 1, dialog.lastBar->value() - 1, int(bars.size()));
                const Bar& a = bars.at(size_t(f));
                const Bar& b = bars.at(size_t(l));
                request.startTick = a.start;
                request.endTick = std::int64_t(b.start) + b.length;
            } else {
                // The tick range keeps its defaults here, as wholeScore stands for it.
                loopRangeKind_ = LoopWholeSong;
                request.wholeScore = true;
                request.wholeBars = true;
            }
            // The loop takes over from a selection being played: its range
            // is shown, and the player does not switch it off again.
            transport.setLoop(request);
        }
    }
    // The check mark is taken from the transport and not from the click, so it is right after a
    // cancel too.
    if (loopAction)
        loopAction->setChecked(transport.loop().enabled);
    transport.showLoopRange();
    // A running player picks up the new loop.
    if (transport.isPlaying())
        transport.scheduleResequence();
}

// Empties the chosen bars on the cursor track or on all tracks. It collects the changed measures
// by track and bar first and then commits them together as one step.
void ScoreDialogs::clearBars()
{
    const Score& score = *openScore();
    ScorePage& page = *parts_.page;
    const Cursor cursor = parts_.page->editCursor();
    ClipboardRange dialog(score.document.at("song"), cursor.track, cursor.bar, QStringLiteral("Clear Bars"), false,
                          parts_.parent);
    if (const auto selection = viewSelection(page)) {
        dialog.lastBar->setValue(selection->lastBar + 1);
        dialog.firstBar->setValue(selection->firstBar + 1);
    }
    if (dialog.exec() != QDialog::Accepted)
        return;
    const int first = dialog.firstBar->value() - 1;
    const int last = dialog.lastBarIndex();
    const bool all = dialog.allTracks->isChecked();
    // Only the cleared measures and the ties they break change: each track's
    // changed measures are committed by index, not as a copy of the score.
    const Json& tracks = score.document.at("song").at("tracks");
    std::map<std::pair<int, int>, MeasureChange> changes;
    for (size_t t = 0; t < tracks.size(); ++t) {
        if (!all && int(t) != cursor.track)
            continue;
        const Json& current = tracks[t].at("measures");
        std::map<int, Json> measures;
        for (int b = std::max(first, 0); b <= last && size_t(b) < current.size(); ++b) {
            Json measure = current[size_t(b)];
            // The voices themselves stay in place; only their beat lists become empty.
            for (Json& voice : measure.at("voices"))
                voice["beats"] = Json::array();
            measures.emplace(b, std::move(measure));
        }
        if (measures.empty())
            continue;
        // Runs on the track's emptied measures before they are compared, so its corrections are
        // part of the same commit.
        editing::fixTiedFretsInMeasures(score, int(t), measures);
        // A bar that was already empty compares equal and adds no change.
        for (auto& [b, measure] : measures)
            if (measure != current.at(size_t(b)))
                changes.emplace(std::pair{int(t), b},
                                editing::makeMeasureChange(score, int(t), std::move(measure)));
    }
    // The selection is dropped before the commit, as the beats it spans are about to go.
    page.setSelectionActive(false);
    page.update();
    // The old beat index may no longer exist, so the cursor goes to the first beat position of the
    // first cleared bar.
    Cursor after = cursor;
    after.bar = first;
    after.beat = 0;
    if (parts_.document->commitMeasures(QStringLiteral("Clear bars"), std::move(changes), after))
        host_->focusEditor();
}

}  // namespace tavlo::dialogs
