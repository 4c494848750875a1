// Bringing the window in line with a changed preferences record: display
// changes take the full view path, the rest is applied one by one.

#include "mainwindow/mainwindow.h"

#include "pianoroll/pianorollcanvas.h"
#include "pianoroll/pianorollview.h"
#include "shell/assets.h"
#include "view/scorepage.h"

#include <QAction>
#include <QComboBox>
#include <QTableWidget>

#include <algorithm>
#include <cmath>
#include <tuple>

namespace {

// Decides between the full view path and the single steps in applyPreferences. A display setting
// that needs the view rebuilt has to be listed here, or changing it alone will not take that path.
bool viewFieldsDiffer(const Preferences& a, const Preferences& b)
{
    const auto fields = [](const Preferences& p) {
        // The tuple holds references into p, which stay valid because both records outlive the
        // comparison.
        return std::tie(p.appearance, p.layout, p.zoom, p.noteSpacing, p.progressiveScaling, p.iconSize,
                        p.timelineSize, p.paperColor, p.textColor, p.staffColor, p.fixedTransposition,
                        p.hideStandardNotation, p.hideTab, p.capoRelativeNotation, p.transpositionSemitones,
                        p.showHorizontalSidebar);
    };
    // The cast picks the comparison of the font base, so the other preferences do not take part in
    // it.
    return !(static_cast<const ScoreFontPreferences&>(a) == static_cast<const ScoreFontPreferences&>(b))
           || fields(a) != fields(b);
}

bool midiInputDiffers(const Preferences& a, const Preferences& b)
{
    return std::tie(a.midiInputEnabled, a.midiInputDevice, a.midiInputSensitivity, a.midiInputChannels)
           != std::tie(b.midiInputEnabled, b.midiInputDevice, b.midiInputSensitivity, b.midiInputChannels);
}

bool pianoRollViewDiffers(const Preferences& a, const Preferences& b)
{
    const auto fields = [](const Preferences& p) {
        return std::tie(p.alternateTrackOpacity, p.horizontalZoomWheel, p.verticalZoomWheel, p.horizontalScrollWheel,
                        p.verticalScrollWheel, p.invertHorizontalScroll, p.invertVerticalScroll,
                        p.invertHorizontalZoom, p.invertVerticalZoom, p.pianoRollHorizontalZoom,
                        p.pianoRollVerticalZoom);
    };
    return fields(a) != fields(b);
}

bool stripesDiffer(const Preferences& a, const Preferences& b)
{
    return std::tie(a.keyStripeOpacity, a.scaleStripeOpacity, a.keyStripeColor, a.scaleStripeColor)
           != std::tie(b.keyStripeOpacity, b.scaleStripeOpacity, b.keyStripeColor, b.scaleStripeColor);
}

}  // namespace

// Expects the new record to be in place already and gets the previous one as the argument. Each
// step compares the two and acts only on a difference, so unchanged settings cause no repaint,
// device reopening or resequencing.
void MainWindow::applyPreferences(const Preferences& old)
{
    const Preferences& now = preferences;
    ScorePage& page = *scorePage;

    // Only a delay already running is restarted, with its new length; an idle timer is not set off
    // by a change of preferences.
    if (now.chordDelayMs != old.chordDelayMs && chordReadout.timer().isActive())
        chordReadout.timer().start(now.chordDelayMs);
    if (midiInputDiffers(old, now))
        openMidiInput();

    const bool patchesChanged = now.playbackPatches != old.playbackPatches;
    const bool devicesChanged =
        now.playbackDevice != old.playbackDevice || now.playbackDevices != old.playbackDevices;
    // The mixer's patch names and the audio-problem flag follow the patches
    // and devices on both paths, or a display change made together with them
    // would leave old names and hide a failure of the new device.
    const auto refreshPatches = [&] {
        if (!patchesChanged)
            return;
        // The catalogue is replaced even without a score, so a score opened later finds the new
        // patches.
        patchCatalogue.reset(tavlo::newPatchCatalogue(tavlo::assetsDirectory(), settingsFile));
        if (!session.score())
            return;
        // Remembered instruments and the values kept in the cells are cleared first, so that the
        // refresh below cannot reuse results from the old catalogue.
        mixerPanel.forgetInstruments();
        for (int row = 0; row < trackMixer->rowCount(); ++row)
            if (QTableWidgetItem* cell = trackMixer->item(row, 7))
                cell->setData(Qt::UserRole + 30, QVariant());
        // While playing, the instruments are those at the playhead, whose tick is first converted
        // from playback time to score time. Otherwise the cursor's position counts.
        refreshMixerInstruments(transport.isPlaying() ? long(transport.playbackTimeline().scoreTick(transport.playheadTick())) : page.cursorTick());
    };

    // The remaining steps are skipped after a full view change. Work that is needed on both paths
    // must therefore be done above or repeated in this branch, as with the patches.
    if (viewFieldsDiffer(old, now)) {
        applyViewMode();
        refreshPatches();
        if (devicesChanged)
            transport.setAudioProblemShown(false);
        return;
    }

    if (now.playheadColor != old.playheadColor || now.playheadThickness != old.playheadThickness) {
        // Read before the style is replaced, because the old line has to be erased as well.
        const int previous = page.colors().playheadThickness;
        page.setPlayheadStyle(now.playheadColor, now.playheadThickness);
        const QRectF head = page.playheadRect();
        if (!head.isEmpty()) {
            // The larger of the two widths covers both lines. Going from 6 to 2 gives max(6, 2) +
            // 2 = 8 pixels on each side; using the new width alone could leave the edges of the
            // old line behind.
            const double grow = std::max(previous, now.playheadThickness) + 2;
            const QRectF pixels = QRectF(page.toWidgetRect(head)).adjusted(-grow, -grow, grow, grow);
            page.update(pixels.toAlignedRect());
        }
    }
    if (now.selectionColor != old.selectionColor || now.activeCursorColor != old.activeCursorColor
        || now.secondaryCursorColor != old.secondaryCursorColor) {
        page.setCursorColors(now.selectionColor, now.activeCursorColor, now.secondaryCursorColor);
        page.update();
    }
    if (now.showUndoMemory != old.showUndoMemory || now.undoCacheMiB != old.undoCacheMiB)
        updateUndoMemoryLabel();

    if (pianoRoll) {
        PianoRollCanvas* canvas = pianoRoll->canvas;
        // The canvas may already show the wanted state, in which case it is not notified again.
        if (now.pitchHints != old.pitchHints && canvas && canvas->pitchHintsShown != now.pitchHints) {
            canvas->pitchHintsShown = now.pitchHints;
            canvas->notifyChanged();
        }
        if (pianoRollViewDiffers(old, now)) {
            pianoRoll->applyWheelPreferences(now.alternateTrackOpacity, now.horizontalZoomWheel, now.verticalZoomWheel,
                                             now.horizontalScrollWheel, now.verticalScrollWheel,
                                             now.invertHorizontalScroll, now.invertVerticalScroll,
                                             now.invertHorizontalZoom, now.invertVerticalZoom);
            // The preferences hold percentages and the view takes factors: 150 becomes 1.5.
            pianoRoll->setHorizontalZoom(now.pianoRollHorizontalZoom / 100.0, false);
            pianoRoll->setVerticalZoom(now.pianoRollVerticalZoom / 100.0, false);
        }
        if (stripesDiffer(old, now))
            refreshInstrumentViews(page.cursorTick(), false);
    }

    if (now.showDynamics != old.showDynamics) {
        // The options are read, changed in one field and written back, so the others keep their
        // values.
        tavlo::PageDisplayOptions display = page.displayOptions();
        display.showDynamics = now.showDynamics;
        page.setDisplayOptions(display);
        page.update();
    }
    if (now.playbackDevice != old.playbackDevice && outputCombo) {
        // Without the blocker, selecting the entry would signal a change as if the user had picked
        // the device in the combo box.
        const QSignalBlocker blocker(outputCombo);
        outputCombo->setCurrentIndex(outputEntryOf(now.playbackDevice));
    }
    refreshPatches();
    // Only a running playback needs to be sequenced again for the new port.
    if (now.metronomePort != old.metronomePort && transport.isPlaying())
        resequencePlayback(false);
    if (devicesChanged)
        transport.setAudioProblemShown(false);
}

// Takes over an edited record. The old one is copied before it is overwritten, since
// applyPreferences finds out what to do by comparing the two.
void MainWindow::acceptPreferences(const Preferences& edited, const QHash<QString, QKeySequence>& shortcutEdits)
{
    const Preferences before = preferences;
    preferences = edited;
    // The budget in 64 bits: 2048 MiB does not fit an int.
    session.undoStack().setLimits(preferences.undoStepLimit, preferences.undoCacheMiB);
    // Only edited shortcuts are set, and an id that has no action is passed over.
    for (auto it = shortcutEdits.cbegin(); it != shortcutEdits.cend(); ++it)
        if (QAction* action = actionRegistry.action(it.key()))
            action->setShortcut(it.value());
    applyPreferences(before);
}
