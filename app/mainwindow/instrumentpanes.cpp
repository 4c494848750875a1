// Keeping the instrument panes (keyboard, fretboard, drum pads) and the piano
// roll's scale stripes and gutter in step with the cursor or the playhead.

#include "mainwindow/mainwindow.h"

#include "panes/fretboard.h"
#include "panes/notedisplay.h"
#include "panes/instrumenttoolbar.h"
#include "panes/percussionpads.h"
#include "panes/pianokeyboard.h"
#include "pianoroll/pianorollview.h"
#include "pianoroll/pianorollwidgets.h"
#include "view/scorepage.h"

#include <QMenu>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <limits>

namespace {

const tavlo::Json* trackRecord(const tavlo::Score& score, int track)
{
    const tavlo::Json& doc = score.document;
    const auto song = doc.find("song");
    if (song == doc.end() || !song->is_object())
        return nullptr;
    const auto tracks = song->find("tracks");
    if (tracks == song->end() || !tracks->is_array() || track < 0 || size_t(track) >= tracks->size())
        return nullptr;
    return &(*tracks)[size_t(track)];
}

bool flagOf(const tavlo::Json* record, const char* key)
{
    if (!record || !record->is_object())
        return false;
    const auto it = record->find(key);
    return it != record->end() && it->is_boolean() && it->get<bool>();
}

// While playing: the current track is silenced by its mute or by another
// track's solo.
bool silenced(const tavlo::Score& score, int track)
{
    if (flagOf(trackRecord(score, track), "isMute"))
        return true;
    if (flagOf(trackRecord(score, track), "isSolo"))
        return false;
    for (size_t t = 0; t < score.tracks.size(); ++t)
        if (flagOf(trackRecord(score, int(t)), "isSolo"))
            return true;
    return false;
}

int storedFretCount(const tavlo::Score& score, int track)
{
    const tavlo::Json* record = trackRecord(score, track);
    if (!record || !record->is_object())
        return 24;
    const auto it = record->find("fretCount");
    return it != record->end() && it->is_number_integer() ? int(std::clamp<std::int64_t>(it->get<std::int64_t>(), 0, 255))
                                                          : 24;
}

}  // namespace

void MainWindow::refreshInstrumentViews(long tick, bool useTick)
{
    if (!score || score->tracks.empty() || !scorePage) {
        instrumentViewTrack = -1;
        return;
    }
    const int current = std::clamp(scorePage->currentTrack, 0, int(score->tracks.size()) - 1);
    const tavlo::Track& track = score->tracks[size_t(current)];
    if (!playing) {
        tick = scorePage->cursorTick();
        instrumentViewTrack = -1;
    } else {
        if (useTick) {
            if (instrumentViewTrack == current && instrumentViewStart <= tick && tick < instrumentViewEnd)
                return;
        } else {
            tick = long(playbackTimeline.scoreTick(playbackTick));
        }
        instrumentViewTrack = current;
        instrumentViewStart = tick;
        instrumentViewEnd = std::numeric_limits<std::int64_t>::max();
        const int b = tavlo::barAtOrBefore(track.bars, tick);
        if (size_t(b + 1) < track.bars.size())
            instrumentViewEnd = track.bars[size_t(b + 1)].start;
        if (b >= 0) {
            const tavlo::Bar& bar = track.bars[size_t(b)];
            const std::int64_t end = std::int64_t(bar.start) + bar.length;
            if (tick < end)
                instrumentViewEnd = std::min(instrumentViewEnd, end);
            for (const tavlo::Beat& beat : bar.beats)
                for (const std::int64_t edge : {std::int64_t(beat.start), std::int64_t(beat.start) + beat.ticks})
                    if (edge > tick)
                        instrumentViewEnd = std::min(instrumentViewEnd, edge);
        }
    }
    ++instrumentViewComputations;

    refreshPercussionPads(tick);
    refreshFretboard(tick);

    const bool keyboardCounts = pianoKeyboard && keyboardToolbar && keyboardToolbar->isVisible();
    const bool rollCounts = pianoRoll && pianoRoll->isVisible();
    if (!keyboardCounts && !rollCounts)
        return;
    const int transposition = scoreTransposition(current);
    tavlo::InstrumentNotes notes = tavlo::soundingNotes(track, tick, keyboardDisplayMode, keyboardScaleRoot,
                                                        keyboardScaleType, playing, transposition);
    if (playing && silenced(*score, current))
        notes.beat.clear();

    if (rollCounts) {
        PianoRollCanvas& canvas = *pianoRoll->canvas;
        const int mask = keyboardDisplayMode == tavlo::BeatAndScaleMode && !track.isPercussion
                             ? tavlo::scaleMask(keyboardScaleRoot, keyboardScaleType)
                             : 0;
        const int keyOpacity = std::clamp(preferences.keyStripeOpacity, 0, 100);
        const int scaleOpacity = std::clamp(preferences.scaleStripeOpacity, 0, 100);
        if (canvas.scalePitchClasses != mask || canvas.keyStripeOpacity != keyOpacity
            || canvas.scaleStripeOpacity != scaleOpacity || canvas.keyStripeColor != preferences.keyStripeColor
            || canvas.scaleStripeColor != preferences.scaleStripeColor) {
            canvas.scalePitchClasses = mask;
            canvas.keyStripeOpacity = keyOpacity;
            canvas.scaleStripeOpacity = scaleOpacity;
            canvas.keyStripeColor = preferences.keyStripeColor;
            canvas.scaleStripeColor = preferences.scaleStripeColor;
            ++pianoRollStripeUpdates;
            canvas.update();
        }
        if (canvas.soundingPitches != notes.beat) {
            canvas.soundingPitches = notes.beat;
            ++pianoRollGutterUpdates;
            if (pianoRoll->gutter)
                pianoRoll->gutter->update();
        }
    }

    if (keyboardCounts) {
        std::set<int> playable;
        if (track.isPercussion) {
            for (int p = 0; p < 128; ++p)
                playable.insert(p);
        } else {
            const int frets = storedFretCount(*score, current);
            for (int s = 1; s <= track.stringCount && s <= int(track.tuning.size()); ++s)
                for (int f = 0; f <= frets - tavlo::stringStart(track, s); ++f) {
                    const int p = track.tuning[size_t(s - 1)] + tavlo::stringOffset(track, s) + f + transposition;
                    if (p >= 0 && p <= 127)
                        playable.insert(p);
                }
        }
        if (!pianoKeyboard->playableValid || playable != pianoKeyboard->playableNotes) {
            pianoKeyboard->playableNotes = std::move(playable);
            pianoKeyboard->playableValid = true;
            pianoKeyboard->update();
        }
        if (notes.beat != pianoKeyboard->beatNotes || notes.context != pianoKeyboard->contextNotes) {
            pianoKeyboard->beatNotes = std::move(notes.beat);
            pianoKeyboard->contextNotes = std::move(notes.context);
            pianoKeyboard->update();
        }
    }
}

void MainWindow::refreshFretboard(long tick)
{
    if (!fretboard || !fretboardToolbar || !fretboardToolbar->isVisible() || !score || score->tracks.empty())
        return;
    const int current = std::clamp(scorePage->currentTrack, 0, int(score->tracks.size()) - 1);
    const tavlo::Track& track = score->tracks[size_t(current)];

    auto* modeButton = fretboardToolbar->findChild<QToolButton*>(QStringLiteral("FretboardDisplayMode"));
    if (modeButton) {
        if (QMenu* menu = modeButton->menu())
            for (QAction* action : menu->actions()) {
                const bool on = action->data().toInt() == keyboardDisplayMode;
                action->setChecked(on);
                if (on)
                    modeButton->setText(action->text().replace(QStringLiteral("&&"), QStringLiteral("&")));
            }
        modeButton->setFixedWidth(modeButton->fontMetrics().horizontalAdvance(modeButton->text()) + 22);
    }
    QWidget* container = fretboard->parentWidget();
    auto* scalesButton = fretboardToolbar->findChild<QToolButton*>(QStringLiteral("FretboardScales"));
    if (container)
        container->setFixedWidth(fretboard->width()
                                 + std::max(modeButton ? modeButton->width() : 0, scalesButton ? scalesButton->width() : 0)
                                 + 3);

    const int frets = track.isPercussion ? 24 : std::clamp(storedFretCount(*score, current), 1, 36);
    const int height = Fretboard::heightFor(track.stringCount);
    const tavlo::Track& own = fretboard->track;
    if (own.stringCount != track.stringCount || own.tuning != track.tuning || own.offset != track.offset
        || own.isPercussion != track.isPercussion || own.is12String != track.is12String || own.isBanjo != track.isBanjo
        || fretboard->fretCount != frets || fretboard->height() != height) {
        tavlo::Track copy;
        copy.stringCount = track.stringCount;
        copy.tuning = track.tuning;
        copy.offset = track.offset;
        copy.isPercussion = track.isPercussion;
        copy.is12String = track.is12String;
        copy.isBanjo = track.isBanjo;
        fretboard->track = std::move(copy);
        fretboard->fretCount = frets;
        if (track.isPercussion) {
            fretboard->beatMarks.clear();
            fretboard->contextMarks.clear();
            fretboard->scalePitches.clear();
        }
        if (fretboard->height() != height)
            fretboard->setFixedHeight(height);
        fretboard->update();
    }
    if (container && container->height() != fretboard->height())
        container->setFixedHeight(fretboard->height());
    if (container && fretboardToolbar->height() != container->height() + 6)
        fretboardToolbar->setFixedHeight(container->height() + 6);
    const bool showBeat = !playing || !silenced(*score, current);
    fretboard->setMarks(track, tick, keyboardDisplayMode, keyboardScaleRoot, keyboardScaleType, playing, showBeat,
                        scoreTransposition(current));
}

void MainWindow::refreshPercussionPads(long tick)
{
    if (!percussionPads || !percussionToolbar || !percussionToolbar->isVisible() || !score || score->tracks.empty())
        return;
    PercussionPads& pads = *percussionPads;
    pads.setEnabled(!session.loading && !session.saving);
    const int current = std::clamp(scorePage->currentTrack, 0, int(score->tracks.size()) - 1);
    const tavlo::Track& track = score->tracks[size_t(current)];
    if (track.isPercussion != pads.percussionTrack) {
        pads.percussionTrack = track.isPercussion;
        pads.updatePadsEnabled();
    }
    std::set<int> drums;
    if (track.isPercussion && !(playing && silenced(*score, current)))
        drums = tavlo::soundingNotes(track, tick, tavlo::BeatMode, 0, 0, playing, 0).beat;
    for (PercussionPad* pad : pads.pads) {
        const bool lit = !pad->patternMode && drums.count(pad->note) > 0;
        if (pad->lit != lit) {
            pad->lit = lit;
            pad->update();
        }
    }
}
