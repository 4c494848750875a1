// The dialog commands of the bar, tool and loop dialogs: each runs its dialog
// on a copy of the element and commits an accepted result as one step.

#include "mainwindow/mainwindow.h"

#include "mainwindow/dialogframe.h"

#include "dialogs/keysignaturedialog.h"
#include "dialogs/rangedialogs.h"
#include "dialogs/tooloptions.h"
#include "dialogs/repeatdialogs.h"
#include "dialogs/selector.h"
#include "dialogs/tempodialog.h"
#include "edit/barstructure.h"
#include "edit/editing.h"
#include "edit/template.h"
#include "model/access.h"
#include "view/scorepage.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>

#include <algorithm>

using tavlo::Json;

namespace {

// The view selection in ascending order.
struct ViewSelection {
    // Bar indices count from zero and both ends belong to the selection. Dialog fields count from
    // one, so 1 is added when they are filled.
    int firstBar = 0;
    int lastBar = 0;
    // The last tick is still inside the selection. loopDialog adds 1 to it because a loop ends at
    // the first tick outside.
    long firstTick = 0;
    long lastTick = 0;
};

// Bars and ticks are sorted separately, so a selection dragged backwards from bar 5 to bar 2 gives
// 2 and 5. Callers must test for the empty result, which means that nothing is selected.
std::optional<ViewSelection> viewSelection(const ScorePage& page)
{
    if (!page.selection().active)
        return std::nullopt;
    return ViewSelection{std::min(page.selection().anchorBar, page.selection().endBar),
                         std::max(page.selection().anchorBar, page.selection().endBar),
                         std::min(page.selection().anchorTick, page.selection().endTick),
                         std::max(page.selection().anchorTick, page.selection().endTick)};
}

// The box is found by its object name. A dialog without such a box is left alone, and QSpinBox
// itself limits the value to its range.
void setSpin(QObject* dialog, const char* name, int value)
{
    if (auto* box = dialog->findChild<QSpinBox*>(QLatin1String(name)))
        box->setValue(value);
}

}  // namespace

void MainWindow::startingTempoDialog()
{
    tavlo::TempoDialog dialog(session.score()->document.at("song"), this, scorePage->musicFont());
    // The tempo is committed before the mix table is opened, so the second step starts from the
    // changed score.
    if (dialog.exec() == QDialog::Accepted)
        commitStartingTempo(dialog.result());
    // The zero timer runs once control is back in the event loop, when this dialog has been
    // destroyed. With the window as its context, the call is dropped if the window goes away
    // first.
    if (dialog.mixTableRequested())
        QTimer::singleShot(0, this, [this] { openMixTableAtCursor(); });
}

void MainWindow::openMixTableAtCursor()
{
    // This arrives through the event loop, so the score may have been closed or a load or save may
    // have begun since it was requested.
    if (!session.score() || session.isLoading() || session.isSaving())
        return;
    // The mix table is opened for voice 0. The cursor moves to that voice at the same tick, and
    // this has to happen before the action is triggered, since the action works at the cursor.
    if (scorePage->editCursor().voice == 1) {
        scorePage->setVoiceAtTick(0, scorePage->cursorTick());
        scorePage->relayout(false, -1);
        cursorChanged(true);
    }
    if (QAction* action = actionRegistry.action(QStringLiteral("Beat_MixTable")))
        action->trigger();
}

// With repeatClose set this toggles the repeat close of the cursor's bar, otherwise it edits the
// alternate endings.
void MainWindow::repeatDialog(bool repeatClose)
{
    const int bar = cursorSelection().bar;
    // This is a copy of the header, so a cancelled dialog leaves the document untouched.
    Json header = session.score()->document.at("song").at("measureHeaders").at(size_t(bar));
    if (repeatClose) {
        // A repeat close that is already there is removed without asking, by writing -1. Only
        // adding one opens the dialog.
        if (tavlo::intField(header, "repeatClose", -1) >= 0) {
            header["repeatClose"] = -1;
        } else {
            tavlo::RepeatCloseDialog dialog(header, this);
            if (dialog.exec() != QDialog::Accepted) {
                // Clicking a checkable action flips its mark before this runs. The bar had no
                // repeat close, so after a cancel the mark goes back to off.
                if (QAction* action = actionRegistry.action(QStringLiteral("BarNotation_RepeatClose")))
                    action->setChecked(false);
                return;
            }
            header = dialog.result();
        }
        commitHeaders(QStringLiteral("Repeat close"), {{bar, header}});
        return;
    }
    tavlo::AlternateEndingsDialog dialog(header, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    commitHeaders(QStringLiteral("Alternate endings"), {{bar, dialog.result()}});
}

void MainWindow::keySignatureDialog()
{
    const Cursor cursor = cursorSelection();
    // All changes go into a full copy, while before keeps pointing at the live document. The old
    // first key must still be readable after the copy has been overwritten.
    Json working = session.score()->document;
    const Json& before = session.score()->document.at("song").at("measureHeaders");
    Json& headers = working.at("song").at("measureHeaders");
    const bool bassClef = cursor.track >= 0 && size_t(cursor.track) < session.score()->tracks.size()
                          && session.score()->tracks[size_t(cursor.track)].clefTranspose != 0;
    tavlo::KeySignatureDialog dialog(headers.at(size_t(cursor.bar)), this, scorePage->musicFont(), bassClef);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const Json& result = dialog.result();
    headers.at(size_t(cursor.bar)) = result;
    const int last = tavlo::editing::applyRangeEnd(before, cursor.bar, dialog.applyTo()->checkedId(), "keySignature");
    // The cursor's bar takes the whole header from the dialog, the later ones only its key
    // signature, so their repeats and signs survive. With the cursor on index 4 and last at 7, the
    // bars 5, 6 and 7 follow.
    for (int b = cursor.bar + 1; b <= last; ++b)
        headers.at(size_t(b))["keySignature"] = result.at("keySignature");
    // The song has a key of its own that follows the first bar. It is touched only when that bar's
    // key really changed. A missing old signature compares as null and counts as a change.
    if (cursor.bar == 0 && before.at(0).value("keySignature", Json()) != result.at("keySignature")) {
        Json& key = working["song"]["key"];
        if (!key.is_object())
            key = Json{{"$enum", "KeySignature"}, {"value", Json::array({0, 0})}};
        Json& value = key["value"];
        if (!value.is_array() || value.empty())
            value = Json::array({0, 0});
        // Only the first number is replaced. The rest of an existing key value is kept.
        value[0] = result.at("keySignature").at("value").at(0);
    }
    commitDocument(QStringLiteral("Key signature"), std::move(working), cursor, -1);
}

void MainWindow::selectorDialog(const QString& key)
{
    const Cursor cursor = cursorSelection();
    Json working = session.score()->document;
    tavlo::dialogs::Selector dialog(working.at("song"), cursor.track, cursor.bar, key, this);
    // The range has to reach the dialog before it is executed. With a selection present, working
    // on the selection becomes the preset, which the user can still switch off.
    if (const auto selection = viewSelection(*scorePage)) {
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
    commitDocument(dialog.windowTitle(), std::move(working), cursor, -1);
}

void MainWindow::toolOptionsDialog(const QString& kind)
{
    const Cursor cursor = cursorSelection();
    Json working = session.score()->document;
    tavlo::dialogs::ToolOptions dialog(working.at("song"), cursor.track, cursor.bar, this, kind);
    if (const auto selection = viewSelection(*scorePage)) {
        // The spin boxes count bars from one: a selection from index 2 to 4 is shown as 3 to 5.
        setSpin(&dialog, "LastBar", selection->lastBar + 1);
        setSpin(&dialog, "FirstBar", selection->firstBar + 1);
    }
    // An accepted dialog that changed nothing makes no undo step. The comparison covers the whole
    // song by value.
    if (dialog.exec() != QDialog::Accepted || dialog.resultSong() == working.at("song"))
        return;
    working["song"] = dialog.resultSong();
    commitDocument(dialog.windowTitle(), std::move(working), cursor, -1);
}

// Works as a toggle: a running loop is switched off at once, and only switching on opens the
// dialog. The revision goes up whenever the loop really changes, but not when the dialog is
// cancelled.
void MainWindow::loopDialog()
{
    QAction* action = actionRegistry.action(QStringLiteral("Transport_Loop"));
    if (transport.loop().enabled) {
        ++transport.loop().revision;
        transport.setRangePlayback(false);
        transport.loop().enabled = false;
    } else {
        const Cursor cursor = cursorSelection();
        const auto selection = viewSelection(*scorePage);
        // A selection in the view decides the preset kind. Without one the kind of the last
        // accepted loop is offered again, on the cursor's bar.
        const int kind = selection ? int(tavlo::dialogs::LoopSelection) : loopRangeKind;
        const int first = selection ? selection->firstBar : cursor.bar;
        const int last = selection ? selection->lastBar : cursor.bar;
        tavlo::dialogs::LoopOptions dialog(session.score()->document.at("song"), cursor.bar, this, transport.loop().speedTrainer,
                                           transport.loop().startPercent, transport.loop().endPercent, transport.loop().stepPercent, kind, first, last,
                                           selection.has_value());
        if (dialog.exec() == QDialog::Accepted) {
            ++transport.loop().revision;
            // The loop takes over from a selection being played: its range
            // is shown, and the player does not switch it off again.
            transport.setRangePlayback(false);
            transport.loop().enabled = true;
            transport.loop().speedTrainer = dialog.speedTrainer->isChecked();
            transport.loop().startPercent = dialog.startTempo->value();
            transport.loop().endPercent = dialog.endTempo->value();
            transport.loop().stepPercent = dialog.tempoStep->value();
            transport.playbackPlayer().speedTrainerPercent.store(0);
            const std::vector<tavlo::Bar>& bars = session.score()->tracks.front().bars;
            if (dialog.selection->isChecked() && selection) {
                loopRangeKind = tavlo::dialogs::LoopSelection;
                transport.loop().wholeScore = false;
                transport.loop().startTick = selection->firstTick;
                // The end tick is exclusive, so 1 is added to include the last selected tick. The
                // branches below replace or extend it.
                transport.loop().endTick = selection->lastTick + 1;
                transport.loop().wholeBars = scorePage->selection().wholeBars;
                if (scorePage->selection().wholeBars) {
                    const tavlo::Bar& a = bars.at(size_t(selection->firstBar));
                    const tavlo::Bar& b = bars.at(size_t(selection->lastBar));
                    // Whole bars run from the start of the first to the end of the last: a last
                    // bar that starts at 3840 and lasts 3840 ticks ends the loop at 7680. The sum
                    // is formed in 64 bits so that it cannot overflow int.
                    transport.loop().startTick = a.start;
                    transport.loop().endTick = std::int64_t(b.start) + b.length;
                } else if (cursor.track >= 0 && size_t(cursor.track) < session.score()->tracks.size()) {
                    const tavlo::Track& track = session.score()->tracks[size_t(cursor.track)];
                    for (int b = selection->firstBar; b <= selection->lastBar && size_t(b) < track.bars.size(); ++b)
                        for (const tavlo::Beat& beat : track.bars[size_t(b)].beats)
                            if (scorePage->selectionContains(b, beat.start))
                                transport.loop().endTick = std::max<std::int64_t>(transport.loop().endTick, std::int64_t(beat.start) + beat.ticks);
                }
            } else if (dialog.barRange->isChecked()) {
                loopRangeKind = tavlo::dialogs::LoopBarRange;
                transport.loop().wholeScore = false;
                transport.loop().wholeBars = true;
                // The dialog counts bars from one and the vector from zero, so bars 3 to 5 are
                // passed on as 2 and 4. The bar count goes along as the limit, and at() throws if
                // an index still does not fit.
                const auto [f, l] =
                    tavlo::loopBarRange(dialog.firstBar->value() - 1, dialog.lastBar->value() - 1, int(bars.size()));
                const tavlo::Bar& a = bars.at(size_t(f));
                const tavlo::Bar& b = bars.at(size_t(l));
                transport.loop().startTick = a.start;
                transport.loop().endTick = std::int64_t(b.start) + b.length;
            } else {
                loopRangeKind = tavlo::dialogs::LoopWholeSong;
                // The start and end ticks keep their former values here, so wholeScore has to be
                // tested before they are used.
                transport.loop().wholeScore = true;
                transport.loop().wholeBars = true;
            }
        }
    }
    // The click has already flipped the action. Setting it from the real state also puts the mark
    // back after a cancelled dialog.
    if (action)
        action->setChecked(transport.loop().enabled);
    showLoopRange();
    // A running player picks up the new loop.
    if (transport.isPlaying())
        transport.resequenceTimer().start(0);
}

void MainWindow::clearBarsDialog()
{
    const Cursor cursor = cursorSelection();
    tavlo::dialogs::ClipboardRange dialog(session.score()->document.at("song"), cursor.track, cursor.bar,
                                          QStringLiteral("Clear Bars"), false, this);
    if (const auto selection = viewSelection(*scorePage)) {
        dialog.lastBar->setValue(selection->lastBar + 1);
        dialog.firstBar->setValue(selection->firstBar + 1);
    }
    if (dialog.exec() != QDialog::Accepted)
        return;
    const int first = dialog.firstBar->value() - 1;
    // lastBarIndex counts from zero already, unlike the firstBar box, so no 1 is subtracted.
    const int last = dialog.lastBarIndex();
    const bool all = dialog.allTracks->isChecked();
    // Only the cleared measures and the ties they break change: each track's
    // changed measures are committed by index, not as a copy of the score.
    const Json& tracks = session.score()->document.at("song").at("tracks");
    // Keyed by track and bar, so each measure has at most one change.
    std::map<std::pair<int, int>, tavlo::MeasureChange> changes;
    for (size_t t = 0; t < tracks.size(); ++t) {
        if (!all && int(t) != cursor.track)
            continue;
        const Json& current = tracks[t].at("measures");
        std::map<int, Json> measures;
        // The range stops at the track's own measure count, so a track with fewer bars than the
        // chosen range is not read past its end.
        for (int b = std::max(first, 0); b <= last && size_t(b) < current.size(); ++b) {
            Json measure = current[size_t(b)];
            // Only the beats go. The voices and the other members of the measure stay in place.
            for (Json& voice : measure.at("voices"))
                voice["beats"] = Json::array();
            measures.emplace(b, std::move(measure));
        }
        if (measures.empty())
            continue;
        // Ties that lead out of the cleared bars are handled while the emptied measures are in the
        // map, so this has to run before the comparison below.
        tavlo::editing::fixTiedFretsInMeasures(*session.score(), int(t), measures);
        for (auto& [b, measure] : measures)
            if (measure != current.at(size_t(b)))
                changes.emplace(std::pair{int(t), b},
                                tavlo::editing::makeMeasureChange(*session.score(), int(t), std::move(measure)));
    }
    // The selection is dropped and the cursor goes to beat 0 of the first cleared bar, because the
    // beats both referred to no longer exist after the commit.
    scorePage->setSelectionActive(false);
    scorePage->update();
    Cursor after = cursor;
    after.bar = first;
    after.beat = 0;
    commitMeasures(QStringLiteral("Clear bars"), std::move(changes), after);
}
