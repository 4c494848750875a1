/*
 * Holds the display mode, the scale and the playback window shared by the instrument panes, and
 * pushes track data and notes into their widgets. While playing, openView sets how long a computed
 * picture stays valid, and closeView or resetSoundingCaches ends that early. The keyboard and pad
 * updates compare new values with those the widget already holds and repaint on a difference,
 * which keeps frequent refreshes cheap. The pane pointers stay null until a pane is built, so the
 * shown checks come before a widget is used.
 */
#include "panes/instrumentpanes.h"

#include "panes/fretboard.h"
#include "panes/instrumenttoolbar.h"
#include "panes/percussionpads.h"
#include "panes/pianokeyboard.h"
#include "theory/scales.h"

#include <QMenu>
#include <QSettings>
#include <QToolButton>

#include <algorithm>
#include <array>
#include <limits>
#include <set>
#include <utility>

namespace tavlo {

namespace {

// The scale names "Keyboard/ScaleType" meant before the scale library.
constexpr std::array<const char*, 13> legacyScaleNames{
    "Major Scale",        "Minor Scale",         "Harmonic Minor Scale", "Melodic Minor Scale", "Pentatonic Major Scale",
    "Pentatonic Minor Scale", "Blues Minor Scale", "Dorian Mode",         "Phrygian Mode",       "Lydian Mode",
    "Mixolydian Mode",    "Locrian Mode",        "Chromatic Scale",
};

}  // namespace

// Stores both values as given: unlike loadSettings it clamps nothing, and it neither saves nor
// repaints.
void InstrumentPanes::setScale(int root, int type)
{
    scaleRoot_ = root;
    scaleType_ = type;
}

void InstrumentPanes::loadSettings(const QString& settingsFile)
{
    QSettings s(settingsFile, QSettings::IniFormat);
    displayMode_ = validDisplayMode(s.value(QStringLiteral("Keyboard/Mode"), 4).toInt());
    scaleRoot_ = std::clamp(s.value(QStringLiteral("Keyboard/ScaleRoot"), 0).toInt(), 0, 11);
    const int scales = int(scales::library().size());
    // The lower bound is -1 because "no scale" is a valid choice. With 20 scales in the library, a
    // stored 50 becomes 19 and -1 stays -1.
    scaleType_ = std::clamp(s.value(QStringLiteral("Keyboard/ScaleType"), 0).toInt(), -1, scales - 1);
    // Without the version key the stored number counts in legacyScaleNames, so it is translated by
    // name and replaces the clamped value above. A stored 1 gives "Minor Scale", which is looked
    // up as "Natural Minor"; a stored 20 is outside the table and falls back to "Major Scale". An
    // empty settings file also takes this path, with 0.
    if (!s.contains(QStringLiteral("Keyboard/ScaleLibraryVersion"))) {
        // Read again unclamped, because the clamp above used the size of the library and not that
        // of the old table.
        const int legacy = s.value(QStringLiteral("Keyboard/ScaleType"), 0).toInt();
        QString name = QString::fromLatin1(legacy >= 0 && legacy < int(legacyScaleNames.size())
                                               ? legacyScaleNames[size_t(legacy)]
                                               : legacyScaleNames[0]);
        if (name == QLatin1String("Minor Scale"))
            name = QStringLiteral("Natural Minor");
        // Stays 0 when no library entry has the name.
        scaleType_ = 0;
        const auto& library = scales::library();
        for (size_t i = 0; i < library.size(); ++i)
            if (library[i].name == name) {
                scaleType_ = int(i);
                break;
            }
    }
}

void InstrumentPanes::saveSettings(const QString& settingsFile) const
{
    QSettings s(settingsFile, QSettings::IniFormat);
    s.setValue(QStringLiteral("Keyboard/Mode"), displayMode_);
    s.setValue(QStringLiteral("Keyboard/ScaleRoot"), scaleRoot_);
    s.setValue(QStringLiteral("Keyboard/ScaleType"), scaleType_);
    // Marks ScaleType as a library index. Without this key the next load would translate the
    // number again as an old one.
    s.setValue(QStringLiteral("Keyboard/ScaleLibraryVersion"), 1);
}

// The window runs from the tick up to, but not including, the nearest later edge. In a bar from 0
// to 3840 with beats of 960 ticks at 0 and 960, tick 100 gives 100 to 960. A jump back before 100
// falls outside it and computes anew.
void InstrumentPanes::openView(int index, const Track& track, std::int64_t tick)
{
    viewTrack_ = index;
    viewStart_ = tick;
    viewEnd_ = std::numeric_limits<std::int64_t>::max();
    // With -1, for no bar at or before the tick, b + 1 is the first bar, and the window ends where
    // that bar starts.
    const int b = barAtOrBefore(track.bars, long(tick));
    if (size_t(b + 1) < track.bars.size())
        viewEnd_ = track.bars[size_t(b + 1)].start;
    if (b >= 0) {
        const Bar& bar = track.bars[size_t(b)];
        const std::int64_t end = std::int64_t(bar.start) + bar.length;
        // A tick in a gap after the bar's end must not use that end, which would leave an empty
        // window.
        if (tick < end)
            viewEnd_ = std::min(viewEnd_, end);
        // Beat ends count as well as starts, since a note may stop before the next beat begins. An
        // edge equal to the tick is passed over, or the window would be empty and each refresh
        // would compute again.
        for (const Beat& beat : bar.beats)
            for (const std::int64_t edge : {std::int64_t(beat.start), std::int64_t(beat.start) + beat.ticks})
                if (edge > tick)
                    viewEnd_ = std::min(viewEnd_, edge);
    }
}

void InstrumentPanes::resetSoundingCaches()
{
    closeView();
    // The playable keys are kept, as they depend on the track and not on the playhead. An already
    // empty keyboard is not repainted.
    if (pianoKeyboard && (!pianoKeyboard->beatNotes.empty() || !pianoKeyboard->contextNotes.empty())) {
        pianoKeyboard->beatNotes.clear();
        pianoKeyboard->contextNotes.clear();
        pianoKeyboard->update();
    }
    if (fretboard && (!fretboard->beatMarks.empty() || !fretboard->contextMarks.empty())) {
        fretboard->beatMarks.clear();
        fretboard->contextMarks.clear();
        fretboard->update();
    }
    if (percussionPads)
        for (PercussionPad* pad : percussionPads->pads)
            if (pad && pad->lit) {
                pad->lit = false;
                pad->update();
            }
}

void InstrumentPanes::refreshFretboard(const Track& track, int storedFrets, long tick, bool playing, bool showBeat,
                                       int transposition)
{
    if (!fretboardShown())
        return;
    auto* modeButton = fretboardToolbar->findChild<QToolButton*>(QStringLiteral("FretboardDisplayMode"));
    if (modeButton) {
        if (QMenu* menu = modeButton->menu())
            for (QAction* action : menu->actions()) {
                const bool on = action->data().toInt() == displayMode_;
                action->setChecked(on);
                // Menu texts escape the ampersand, the button draws it literally: "Beat && Bar"
                // becomes "Beat & Bar".
                if (on)
                    setControlLabel(modeButton, action->text().replace(QStringLiteral("&&"), QStringLiteral("&")));
            }
        // Follows the label, whose text it measures, and precedes the container's width, which is
        // computed from this button's width.
        modeButton->setFixedWidth(modeButton->fontMetrics().horizontalAdvance(modeButton->text()) + 22);
    }
    QWidget* container = fretboard->parentWidget();
    auto* scalesButton = fretboardToolbar->findChild<QToolButton*>(QStringLiteral("FretboardScales"));
    if (container)
        container->setFixedWidth(fretboard->width()
                                 + std::max(modeButton ? modeButton->width() : 0, scalesButton ? scalesButton->width() : 0)
                                 + 3);

    // Percussion ignores the stored count. For other tracks a stored 0 becomes 1 and 255 becomes
    // 36.
    const int frets = track.isPercussion ? 24 : std::clamp(storedFrets, 1, 36);
    const int height = Fretboard::heightFor(track.stringCount);
    const Track& own = fretboard->track;
    // These fields decide whether the fretboard must be set up again. A field added to the copy
    // below belongs in this comparison too, or a change to it alone goes unnoticed.
    if (own.stringCount != track.stringCount || own.tuning != track.tuning || own.offset != track.offset
        || own.isPercussion != track.isPercussion || own.is12String != track.is12String || own.isBanjo != track.isBanjo
        || fretboard->fretCount != frets || fretboard->height() != height) {
        // Copies the layout fields without the bars, so the widget's track holds no beats;
        // setMarks gets the full track instead.
        Track copy;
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
    // Heights are passed outwards, each step reading the one before: a fretboard of 120 gives a
    // container of 120 and a toolbar of 126.
    if (container && container->height() != fretboard->height())
        container->setFixedHeight(fretboard->height());
    if (container && fretboardToolbar->height() != container->height() + 6)
        fretboardToolbar->setFixedHeight(container->height() + 6);
    // Runs even when the layout is unchanged, because the tick, mode and scale change
    // independently of it.
    fretboard->setMarks(track, tick, displayMode_, scaleRoot_, scaleType_, playing, showBeat, transposition);
}

void InstrumentPanes::refreshPercussionPads(const Track& track, long tick, bool enabled, bool silenced, bool playing)
{
    if (!percussionShown())
        return;
    PercussionPads& pads = *percussionPads;
    pads.setEnabled(enabled);
    if (track.isPercussion != pads.percussionTrack) {
        pads.percussionTrack = track.isPercussion;
        pads.updatePadsEnabled();
    }
    // Stays empty for a pitched or silenced track, so the loop below switches off pads that are
    // still lit. The pads use plain beat mode without scale or transposition, whatever mode the
    // other panes show.
    std::set<int> drums;
    if (track.isPercussion && !silenced)
        drums = soundingNotes(track, tick, BeatMode, 0, 0, playing, 0).beat;
    for (PercussionPad* pad : pads.pads) {
        // A pad in pattern mode stays dark even when its drum sounds.
        const bool lit = !pad->patternMode && drums.count(pad->note) > 0;
        if (pad->lit != lit) {
            pad->lit = lit;
            pad->update();
        }
    }
}

// In Qt a widget is not visible while its parent is hidden, so the pane also counts as not shown
// until the window appears.
bool InstrumentPanes::keyboardShown() const
{
    return pianoKeyboard && keyboardToolbar && keyboardToolbar->isVisible();
}

bool InstrumentPanes::fretboardShown() const
{
    return fretboard && fretboardToolbar && fretboardToolbar->isVisible();
}

bool InstrumentPanes::percussionShown() const
{
    return percussionPads && percussionToolbar && percussionToolbar->isVisible();
}

// Needs a built keyboard; refreshViews checks keyboardShown before calling. The notes come by
// value so that their sets can be moved into the widget.
void InstrumentPanes::showKeyboardNotes(const Track& track, int storedFrets, int transposition, InstrumentNotes notes)
{
    std::set<int> playable;
    if (track.isPercussion) {
        for (int p = 0; p < 128; ++p)
            playable.insert(p);
    } else {
        // Strings count from 1 while the tuning counts from 0, and the loop stops at the shorter
        // of the two. An open string at 64 with 24 frets and no start, offset or transposition
        // gives keys 64 to 88. The set merges pitches that several strings share.
        for (int s = 1; s <= track.stringCount && s <= int(track.tuning.size()); ++s)
            for (int f = 0; f <= storedFrets - stringStart(track, s); ++f) {
                const int p = track.tuning[size_t(s - 1)] + stringOffset(track, s) + f + transposition;
                if (p >= 0 && p <= 127)
                    playable.insert(p);
            }
    }
    // The flag tells a set never filled from one that is really empty, which compare as equal.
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

}  // namespace tavlo
