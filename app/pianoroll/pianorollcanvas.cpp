// The canvas's note model: items built from the typed score, geometry, the
// tie carry used by range rebuilds, the other tracks, the selection and the
// cursor.

#include "pianoroll/pianorollcanvas.h"

#include "model/score.h"
#include "view/spelling.h"

#include <QApplication>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <limits>

using tavlo::Json;

namespace {

// Halves away from zero.
long long roundAway(double v)
{
    // Rounds the magnitude and puts the sign back: 2.5 gives 3 and -2.5 gives -3, where floor(v +
    // 0.5) alone would turn -2.5 into -2.
    return v < 0 ? -(long long)std::floor(-v + 0.5) : (long long)std::floor(v + 0.5);
}

// The sounding length of a note in ticks, or nothing for a fraction that is
// not a finite number above 0.
std::optional<int> soundingTicks(const tavlo::Beat& beat, const tavlo::Note& note)
{
    const double fraction = note.durationPercent;
    if (!std::isfinite(fraction) || fraction <= 0.0)
        return std::nullopt;
    // The cap is applied while the value is still a double, so the conversion to int cannot
    // overflow. The lower bound keeps very short notes alive: 960 ticks at 0.5 give 480, while 1
    // tick at 0.25 rounds to 0 and becomes 1.
    const double raw = std::min(double(beat.ticks) * fraction, 2147483647.0);
    return int(std::max<long long>(1, roundAway(raw)));
}

// The pitch a note of `track` sounds, or nothing when the note is no note
// (type 0, negative fret, foreign string, a string without a tuning entry).
std::optional<int> soundingPitch(const tavlo::Track& track, const tavlo::Note& note)
{
    // The limit of 16 strings matches the callers' tables of 17 slots, which are indexed by string
    // number with slot 0 unused.
    if (note.type == 0 || note.fret < 0 || note.string < 1 || note.string > track.stringCount || note.string > 16)
        return std::nullopt;
    // On a percussion track the fret number is itself the pitch, so no tuning entry is needed.
    if (track.isPercussion)
        return note.fret;
    if (size_t(note.string - 1) >= track.tuning.size())
        return std::nullopt;
    return track.tuning[size_t(note.string - 1)] + tavlo::fretWithCapo(track, note.string, note.fret);
}

// The tests are independent, so one note can carry several badges, in the order tested here. The
// beat's effects come after the note's own and repeat on each note of the beat.
QStringList badgesOf(const tavlo::Beat& beat, const tavlo::Note& note)
{
    QStringList out;
    auto add = [&](bool on, const char* id) {
        if (on)
            out.push_back(QLatin1String(id));
    };
    add(note.type == 3, "NoteEffect_DeadNote");
    add(note.ghost, "NoteEffect_GhostNote");
    add(note.accentuated, "NoteEffect_Accent");
    add(note.heavyAccentuated, "NoteEffect_HeavyAccent");
    add(note.hammer, "NoteEffect_HammerOnPullOff");
    add(note.palmMute, "NoteEffect_PalmMute");
    add(note.letRing, "NoteEffect_LetRing");
    add(note.staccato, "NoteEffect_Staccato");
    add(note.vibrato, "NoteEffect_Vibrato");
    add(!note.bend.empty(), "NoteEffect_Bend");
    add(note.hasGrace, "NoteEffect_GraceNote");
    add(note.trillFret >= 0, "NoteEffect_Trill");
    add(note.harmonicType == 1, "NoteEffect_Harmonic_Natural");
    add(note.harmonicType > 1, "NoteEffect_Harmonic_Artificial");
    add(note.tremoloPicking > 0, "NoteEffect_TremoloPicking_1");
    add(!note.slides.empty(), "NoteEffect_LegatoSlide");
    add(beat.vibrato, "BeatEffect_WideVibrato");
    add(beat.fadeIn, "BeatEffect_FadeIn");
    add(beat.pickStroke == 1, "BeatEffect_PickStroke_Up");
    add(beat.pickStroke == 2, "BeatEffect_PickStroke_Down");
    add(beat.strokeDirection == 1, "BeatEffect_Upstroke");
    add(beat.strokeDirection == 2, "BeatEffect_Downstroke");
    add(beat.slapEffect == 1, "BeatEffect_Tapping");
    add(beat.slapEffect == 2, "BeatEffect_Slap");
    add(beat.slapEffect == 3, "BeatEffect_Pop");
    add(!beat.tremoloBar.empty(), "BeatEffect_TremoloBar");
    return out;
}

// Notes of a chord share the same x, so the bar breaks the tie. Hints equal in both keep their
// insertion order, because the callers use stable sorts and merges.
bool hintBefore(const PianoRollPitchHint& a, const PianoRollPitchHint& b)
{
    return a.x < b.x || (a.x == b.x && a.bar < b.bar);
}

}  // namespace

namespace tavlo {

// Returned by reference, so a caller can reset the count as well as read it.
int& beepCount()
{
    static int count = 0;
    return count;
}

void beep()
{
    ++beepCount();
    QApplication::beep();
}

}  // namespace tavlo

// The closing rebuild gives the widget its size from the start; without a track to edit, that is
// the empty canvas of 900 by 1250.
PianoRollCanvas::PianoRollCanvas(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("PianoRollCanvas"));
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    rebuildModel();
}

// The common guard of this class: null without a score or with `track` outside it, and the callers
// then return an empty or neutral result.
const tavlo::Track* PianoRollCanvas::editedTrack() const
{
    if (!score || track < 0 || size_t(track) >= score->tracks.size())
        return nullptr;
    return &score->tracks[size_t(track)];
}

long long PianoRollCanvas::trackEnd() const
{
    const tavlo::Track* t = editedTrack();
    if (!t || t->bars.empty())
        return 0;
    // The first tick after the last bar, so it is an exclusive end. The sum is made in 64 bits
    // because start plus length could exceed an int.
    return (long long)t->bars.back().start + t->bars.back().length;
}

double PianoRollCanvas::endX() const
{
    const tavlo::Track* t = editedTrack();
    if (!t || t->bars.empty() || barX.isEmpty())
        return 0.0;
    return barX.back() + double(t->bars.back().length) * pixelsPerTick();
}

// Needs the bars in ascending order of start. With bars at 0, 3840 and 7680, tick 3840 gives bar
// 1. A tick before the first bar gives bar 0, and one past the end gives the last bar.
int PianoRollCanvas::lastBarAtOrBefore(long long tick) const
{
    const tavlo::Track* t = editedTrack();
    if (!t || t->bars.empty())
        return 0;
    auto it = std::upper_bound(t->bars.begin(), t->bars.end(), tick,
                               [](long long v, const tavlo::Bar& bar) { return v < bar.start; });
    const int index = int(it - t->bars.begin()) - 1;
    return std::clamp(index, 0, int(t->bars.size()) - 1);
}

double PianoRollCanvas::tickToX(long tick) const
{
    const tavlo::Track* t = editedTrack();
    if (!t || barX.isEmpty() || t->bars.empty())
        return 0.0;
    // Clamped to barX as well, since the score may have gained bars since barX was last built.
    const int bar = std::clamp(lastBarAtOrBefore(tick), 0, int(barX.size()) - 1);
    // Measures from the left edge of the tick's bar: at 0.1 pixels per tick, with bar 1 starting
    // at tick 3840 and x 384, tick 4320 lands at 384 + 48 = 432. Ticks past the end simply
    // continue from the last bar.
    return barX[bar] + double((long long)tick - t->bars[size_t(bar)].start) * pixelsPerTick();
}

// The rectangle is inset from its grid cell, by 1 pixel at each side and 2 at top and bottom, so
// neighbours stay apart. At 0.1 pixels per tick, 480 ticks are 46 pixels wide; 20 ticks would
// leave 0 and get the minimum of 4.
QRectF PianoRollCanvas::noteRectFor(int pitch, int tick, int length) const
{
    const double x = (editedTrack() && !barX.isEmpty()) ? tickToX(tick) + 1.0 : 1.0;
    return QRectF(x, (highestPitch - pitch) * rowHeight + 2.0, std::max(4.0, double(length) * pixelsPerTick() - 2.0),
                  rowHeight - 4.0);
}

void PianoRollCanvas::applyCanvasSize()
{
    setFixedSize(std::max(contentWidth, viewportWidth), int((highestPitch - lowestPitch + 1) * rowHeight + 1.0));
}

// Rebuilds everything in order of dependence: bar positions first, because tickToX reads them for
// each note, then the notes, then the tie carry, block bounds and hints made from them. Without a
// track or bars it leaves an empty model at the default size, and the listener is still told.
void PianoRollCanvas::rebuildModel()
{
    ++modelRebuilds;
    notes.clear();
    blockBounds.clear();
    otherTracks.clear();
    pitchHints.clear();
    tieCarry.clear();
    barX.clear();
    barSpans.clear();
    // An index into `notes`, which means nothing once the list is cleared.
    pressedNote = -1;
    previewCache = PreviewCache();
    const tavlo::Track* t = editedTrack();
    if (!t || t->bars.empty()) {
        contentWidth = 900;
        setFixedSize(900, 1250);
        draggedNotes.clear();
        notifyChanged();
        return;
    }
    const double ppt = pixelsPerTick();
    double x = 0.0;
    barX.reserve(qsizetype(t->bars.size()));
    barSpans.reserve(qsizetype(t->bars.size()));
    for (const tavlo::Bar& bar : t->bars) {
        // Remembered so that rebuildBars can tell whether a bar has moved or changed length since.
        barSpans.push_back({bar.start, bar.length});
        barX.push_back(x);
        x += double(bar.length) * ppt;
    }
    const double lastWidth = double(t->bars.back().length) * ppt;
    // Leaves free room behind the last bar: one more width of that bar, but at least 90 pixels.
    const double total = x + std::max(lastWidth, 90.0);
    // Between 900 and 16777215, the largest size Qt allows a widget. The upper bound is tested
    // before rounding, so the conversion to int stays in range.
    if (total <= 900.0)
        contentWidth = 900;
    else if (total >= 16777215.0)
        contentWidth = 16777215;
    else
        contentWidth = int(roundAway(total));
    applyCanvasSize();

    // One table serves all bars, which lets a tie at the start of a bar extend a note of an
    // earlier bar.
    std::array<int, 17> last;
    last.fill(-1);
    for (int b = 0; b < int(t->bars.size()); ++b)
        buildBarNotes(b, notes, last);
    // The extra last slot stays 0 and stands for the end of the track. The bars are filled from
    // last to first because each mask starts from that of the bar after it.
    tieCarry.assign(t->bars.size() + 1, 0);
    for (int b = int(t->bars.size()) - 1; b >= 0; --b)
        tieCarry[size_t(b)] = tieCarryOfBar(b);
    updateBlockBounds(notes, blockBounds, 0, -1);
    sortPitchHints(0);
    // Comes after barX is complete, since the other tracks' notes are placed by the edited track's
    // bars.
    if (otherTracksShown) {
        for (int other = 0; other < int(score->tracks.size()); ++other)
            if (other != track && !excludedTracks.count(other))
                rebuildOtherTrack(other);
    }
    // A negative tick means the cursor has no place yet; it then starts at the first bar.
    if (cursorTick < 0) {
        cursorBar = 0;
        cursorTick = t->bars.front().start;
    }
    draggedNotes.clear();
    notifyChanged();
}

// Appends the notes of one bar to `out` and its hints to pitchHints. `lastOnString` holds, per
// string, the index in `out` of the note a tie may extend, or -1. Callers start it at -1 and pass
// the same table and list for consecutive bars in ascending order. Indexes are used because `out`
// may reallocate while it grows.
void PianoRollCanvas::buildBarNotes(int barIndex, QList<PianoRollNote>& out, std::array<int, 17>& lastOnString)
{
    const tavlo::Track* t = editedTrack();
    if (!t || barIndex < 0 || size_t(barIndex) >= t->bars.size())
        return;
    const tavlo::Bar& bar = t->bars[size_t(barIndex)];
    int beatIndex = -1;
    for (const tavlo::Beat& beat : bar.beats) {
        if (beat.voice != voice)
            continue;
        // Counts every beat of the edited voice, rests included, so it must come before the skip
        // below: a note after one rest has beat index 1.
        ++beatIndex;
        if (beat.status != 1 || beat.notes.empty())
            continue;
        const double x = tickToX(beat.start);
        for (int n = 0; n < int(beat.notes.size()); ++n) {
            const tavlo::Note& note = beat.notes[size_t(n)];
            const std::optional<int> sounding = soundingPitch(*t, note);
            if (!sounding)
                continue;
            const int p = *sounding + pitchOffset;
            // Added before the range check, so a pitch outside the visible rows still leaves a
            // hint. Tied notes add none, as they start no new sound.
            if (note.type != 2)
                pitchHints.push_back({beat.start, p, barIndex, x + 7.0});
            int& lastIndex = lastOnString[size_t(note.string)];
            // Forgetting the string's last note keeps a later tie from reaching past this hidden
            // note and stretching an older one.
            if (p < lowestPitch || p > highestPitch) {
                lastIndex = -1;
                continue;
            }
            const std::optional<int> length = soundingTicks(beat, note);
            if (!length) {
                lastIndex = -1;
                continue;
            }
            // A tie on the same string and pitch extends the earlier item and adds none: a note at
            // 0 with 960 ticks, tied at 960 for 480, ends with length 1440. The index stays put,
            // so a chain of ties grows one item. A tie with nothing to extend falls through and
            // becomes an item of its own.
            if (note.type == 2 && lastIndex >= 0 && lastIndex < out.size() && out[lastIndex].pitch == p
                && out[lastIndex].tick < beat.start) {
                PianoRollNote& item = out[lastIndex];
                const long long end = (long long)beat.start + *length - item.tick;
                item.length = int(std::min<long long>(std::max<long long>(item.length, end), 2147483647LL));
                item.rect = noteRectFor(item.pitch, item.tick, item.length);
                continue;
            }
            PianoRollNote item;
            item.bar = barIndex;
            item.beat = beatIndex;
            item.note = n;
            item.pitch = p;
            item.tick = beat.start;
            item.length = *length;
            item.string = note.string;
            item.rect = noteRectFor(p, beat.start, *length);
            item.badges = badgesOf(beat, note);
            out.push_back(std::move(item));
            // A note of type 3 is not offered for extension, so a tie after it starts a new item.
            lastIndex = note.type == 3 ? -1 : int(out.size()) - 1;
        }
    }
}

// Bit `string - 1` is set when the first note on that string, from this bar onward, is a tie, so
// it leans on a note before the bar. A leading tie on string 3 sets bit value 4.
int PianoRollCanvas::tieCarryOfBar(int barIndex) const
{
    const tavlo::Track* t = editedTrack();
    if (!t || barIndex < 0 || size_t(barIndex) >= t->bars.size())
        return 0;
    // Strings silent in this bar inherit the next bar's bits, so that bar's entry must already be
    // up to date.
    int mask = size_t(barIndex + 1) < tieCarry.size() ? tieCarry[size_t(barIndex + 1)] : 0;
    const tavlo::Bar& bar = t->bars[size_t(barIndex)];
    // Walks backwards, so the earliest note on a string has the last word.
    for (auto beat = bar.beats.rbegin(); beat != bar.beats.rend(); ++beat) {
        if (beat->voice != voice || beat->status != 1)
            continue;
        for (auto note = beat->notes.rbegin(); note != beat->notes.rend(); ++note) {
            if (note->type == 0 || note->string < 1 || note->string > 16)
                continue;
            const int bit = 1 << (note->string - 1);
            if (note->type == 2)
                mask |= bit;
            else
                mask &= ~bit;
        }
    }
    return mask;
}

// Rebuilds the notes of bars `first` to `last` in place, widened in both directions as far as ties
// reach. The other tracks are left alone, because on this path the bars keep their positions.
void PianoRollCanvas::rebuildBars(int first, int last)
{
    const tavlo::Track* t = editedTrack();
    if (!t)
        return;
    const int count = int(t->bars.size());
    // A changed bar count, a bad range or a bar of the range with a new start or length shifts the
    // geometry, so nothing can be patched and the whole model is rebuilt.
    bool full = count != barX.size() || count != barSpans.size() || tieCarry.size() != size_t(count) + 1 || first < 0
                || last < first || last >= count;
    for (int b = first; !full && b <= last; ++b)
        full = barSpans[b].first != t->bars[size_t(b)].start || barSpans[b].second != t->bars[size_t(b)].length;
    if (full) {
        rebuildModel();
        return;
    }
    // A bar whose stored mask is not 0 holds a tie that may extend a note of the range, and its
    // length is lost unless that bar is built again too. The masks after `last` are still valid,
    // since each depends only on its own bar and later ones.
    int end = last;
    while (end + 1 < count && tieCarry[size_t(end + 1)] != 0)
        ++end;
    int start = first;
    // Renews the masks backwards and moves `start` to the first bar into which no tie reaches. The
    // old mask counts as well: when a tie has just been removed, the earlier note it had
    // lengthened must shrink. Once both are 0, the masks before it cannot change either.
    for (int j = last; j >= 0; --j) {
        const int oldMask = tieCarry[size_t(j)];
        const int newMask = tieCarryOfBar(j);
        tieCarry[size_t(j)] = newMask;
        if (j <= first) {
            start = j;
            if (oldMask == 0 && newMask == 0)
                break;
        }
    }
    auto byBar = [](const PianoRollNote& n, int bar) { return n.bar < bar; };
    // The notes are ordered by bar, so the run to replace is found by binary search. A note
    // lengthened by ties keeps the bar in which it began.
    const int runBegin = int(std::lower_bound(notes.begin(), notes.end(), start, byBar) - notes.begin());
    const int runEnd = int(std::lower_bound(notes.begin(), notes.end(), end + 1, byBar) - notes.begin());
    pitchHints.erase(std::remove_if(pitchHints.begin(), pitchHints.end(),
                                    [&](const PianoRollPitchHint& h) { return h.bar >= start && h.bar <= end; }),
                     pitchHints.end());
    // The kept hints stay sorted at the front; buildBarNotes appends the new ones behind this
    // mark.
    const int hintsKept = int(pitchHints.size());

    QList<PianoRollNote> rebuilt;
    std::array<int, 17> lastOnString;
    lastOnString.fill(-1);
    for (int b = start; b <= end; ++b)
        buildBarNotes(b, rebuilt, lastOnString);
    const int oldCount = runEnd - runBegin;
    const int newCount = int(rebuilt.size());
    // Makes the run fit before it is overwritten: with 5 old and 7 new notes, 2 blanks go in at
    // its end, and with 5 old and 3 new, the last 2 are removed.
    if (newCount > oldCount)
        notes.insert(runEnd, newCount - oldCount, PianoRollNote());
    else if (newCount < oldCount)
        notes.remove(runBegin + newCount, oldCount - newCount);
    for (int i = 0; i < newCount; ++i)
        notes[runBegin + i] = std::move(rebuilt[i]);
    // With equal counts only the blocks touching the run change. Otherwise every later note has
    // moved to another index, so the bounds are redone to the end.
    updateBlockBounds(notes, blockBounds, runBegin, newCount == oldCount ? runBegin + newCount : -1);
    sortPitchHints(hintsKept);
    previewCache = PreviewCache();
    pressedNote = -1;
    draggedNotes.clear();
    notifyChanged();
}

void PianoRollCanvas::rebuildOtherTrack(int other)
{
    if (!score || other < 0 || size_t(other) >= score->tracks.size())
        return;
    // Creates the entry on first use; an existing one is emptied and refilled.
    PianoRollOtherTrack& entry = otherTracks[other];
    entry.notes.clear();
    entry.pitchHints.clear();
    const tavlo::Track& t = score->tracks[size_t(other)];
    const int offset = trackTransposition ? trackTransposition(other) : 0;
    // One table per voice, so a tie in one voice cannot extend a note of the other. Both voices
    // are shown here, unlike in the edited track.
    std::array<std::array<int, 17>, 2> last;
    for (auto& perVoice : last)
        perVoice.fill(-1);
    for (const tavlo::Bar& bar : t.bars) {
        for (const tavlo::Beat& beat : bar.beats) {
            if (beat.voice < 0 || beat.voice > 1 || beat.status != 1 || beat.notes.empty())
                continue;
            // Placed by the edited track's bars, so equal ticks line up across tracks.
            const double x = tickToX(beat.start);
            std::array<int, 17>& lastOnString = last[size_t(beat.voice)];
            for (const tavlo::Note& note : beat.notes) {
                const std::optional<int> sounding = soundingPitch(t, note);
                if (!sounding)
                    continue;
                const int p = *sounding + offset;
                // Bar -1 marks a hint tied to no bar; these hints are always rebuilt for the whole
                // track.
                if (note.type != 2)
                    entry.pitchHints.push_back({beat.start, p, -1, x + 7.0});
                int& lastIndex = lastOnString[size_t(note.string)];
                const std::optional<int> length = soundingTicks(beat, note);
                if (p < lowestPitch || p > highestPitch || !length) {
                    lastIndex = -1;
                    continue;
                }
                // The same joining rule as in buildBarNotes: string, pitch and an earlier start
                // must agree.
                if (note.type == 2 && lastIndex >= 0 && lastIndex < entry.notes.size()
                    && entry.notes[lastIndex].pitch == p && entry.notes[lastIndex].tick < beat.start) {
                    PianoRollOtherNote& item = entry.notes[lastIndex];
                    const long long end = (long long)beat.start + *length - item.tick;
                    item.length = int(std::min<long long>(std::max<long long>(item.length, end), 2147483647LL));
                    item.rect = noteRectFor(item.pitch, item.tick, item.length);
                    continue;
                }
                entry.notes.push_back({p, beat.start, *length, noteRectFor(p, beat.start, *length)});
                lastIndex = note.type == 3 ? -1 : int(entry.notes.size()) - 1;
            }
        }
    }
    entry.blockBounds.clear();
    // Rounds up, so a last, partly filled block gets its own rectangle and an empty list has none.
    const qsizetype blocks = (entry.notes.size() + tavlo::pianoRoll::blockSize - 1) / tavlo::pianoRoll::blockSize;
    entry.blockBounds.resize(blocks);
    for (qsizetype i = 0; i < entry.notes.size(); ++i) {
        QRectF& block = entry.blockBounds[i / tavlo::pianoRoll::blockSize];
        block = (i % tavlo::pianoRoll::blockSize == 0) ? entry.notes[i].rect : block.united(entry.notes[i].rect);
    }
    std::stable_sort(entry.pitchHints.begin(), entry.pitchHints.end(), hintBefore);
}

// Renews the rectangles of the blocks that hold notes `from` up to, not including, `to`; a
// negative `to` means up to the end. It begins at the block containing `from`: if blocks held 64
// notes, 130 would start at block 2, note 128. Each touched block is united afresh from all its
// notes, so it can also shrink.
void PianoRollCanvas::updateBlockBounds(const QList<PianoRollNote>& list, QList<QRectF>& blocks, int from, int to)
{
    const int count = int(list.size());
    const int size = tavlo::pianoRoll::blockSize;
    blocks.resize((count + size - 1) / size);
    const int limit = to < 0 ? count : std::min(to, count);
    for (int block = std::max(0, from) / size; block < blocks.size() && block * size < limit; ++block) {
        QRectF bounds;
        const int last = std::min(block * size + size - 1, count - 1);
        for (int i = block * size; i <= last; ++i)
            bounds = i == block * size ? list[i].rect : bounds.united(list[i].rect);
        blocks[block] = bounds;
    }
}

// The hints before `from` must already be sorted. Only the tail is sorted, then merged with them;
// with `from` 0 this sorts the whole list.
void PianoRollCanvas::sortPitchHints(int from)
{
    from = std::clamp(from, 0, int(pitchHints.size()));
    auto middle = pitchHints.begin() + from;
    if (!std::is_sorted(middle, pitchHints.end(), hintBefore))
        std::stable_sort(middle, pitchHints.end(), hintBefore);
    std::inplace_merge(pitchHints.begin(), middle, pitchHints.end(), hintBefore);
}

// Returns pointers into `notes`, valid only until the list is next rebuilt, and always in list
// order. With no selection, the notes that start exactly at the cursor's tick and pitch stand in
// for it.
QList<const PianoRollNote*> PianoRollCanvas::selectedNotes() const
{
    QList<const PianoRollNote*> out;
    if (selection.isEmpty()) {
        auto byBar = [](const PianoRollNote& n, int bar) { return n.bar < bar; };
        auto it = std::lower_bound(notes.begin(), notes.end(), cursorBar, byBar);
        for (; it != notes.end() && it->bar == cursorBar; ++it)
            if (it->tick == cursorTick && it->pitch == cursorPitch)
                out.push_back(&*it);
        return out;
    }
    auto keyOf = [](const PianoRollNote& n) { return tavlo::pianoRoll::selectionKey(n.bar, n.beat, n.note); };
    // A small selection is looked up key by key with binary search, which relies on `notes` being
    // ordered by selection key. From 33 keys on, one pass over all notes is used. Keys without a
    // matching note are skipped.
    if (selection.size() < 33) {
        std::vector<quint64> keys(selection.begin(), selection.end());
        std::sort(keys.begin(), keys.end());
        for (quint64 key : keys) {
            auto it = std::lower_bound(notes.begin(), notes.end(), key,
                                       [&](const PianoRollNote& n, quint64 k) { return keyOf(n) < k; });
            if (it != notes.end() && keyOf(*it) == key)
                out.push_back(&*it);
        }
        return out;
    }
    for (const PianoRollNote& n : notes)
        if (selection.contains(keyOf(n)))
            out.push_back(&n);
    return out;
}

// Prefers the selected note under the cursor, then the first selected note. Without either, it is
// a cell at the cursor as long as defaultLength. It spans the full row and is at least 2 pixels
// wide.
QRectF PianoRollCanvas::cursorRect() const
{
    const PianoRollNote* focused = nullptr;
    if (!selection.isEmpty()) {
        const QList<const PianoRollNote*> chosen = selectedNotes();
        for (const PianoRollNote* n : chosen)
            if (n->bar == cursorBar && n->tick == cursorTick && n->pitch == cursorPitch) {
                focused = n;
                break;
            }
        if (!focused && !chosen.isEmpty())
            focused = chosen.front();
    }
    const double ppt = pixelsPerTick();
    if (focused)
        return QRectF(tickToX(focused->tick), (highestPitch - focused->pitch) * rowHeight,
                      std::max(2.0, focused->length * ppt), rowHeight);
    return QRectF(tickToX(cursorTick), (highestPitch - cursorPitch) * rowHeight, std::max(2.0, defaultLength * ppt),
                  rowHeight);
}

// Several moves before the event loop runs again end in a single call, which reports the position
// at that time. The bar is checked then, as the score may have changed meanwhile.
void PianoRollCanvas::queueCursorNotification()
{
    if (cursorNotifyPending)
        return;
    cursorNotifyPending = true;
    QTimer::singleShot(0, this, [this] {
        cursorNotifyPending = false;
        const tavlo::Track* t = editedTrack();
        if (t && cursorBar >= 0 && size_t(cursorBar) < t->bars.size() && cursorMoved)
            cursorMoved(track, voice, cursorBar, int(cursorTick));
    });
}

void PianoRollCanvas::moveCursor(long tick, int pitch)
{
    const tavlo::Track* t = editedTrack();
    if (!t || t->bars.empty())
        return;
    long long wanted = std::max<long long>(tick, t->bars.front().start);
    const long long end = trackEnd();
    // A position at or past the end first asks for a new bar, from the event loop rather than
    // inside this call. While that is pending, further moves past the end are dropped.
    if (wanted >= end && appendBarRequested) {
        if (!appendPending) {
            appendPending = true;
            QTimer::singleShot(0, this, [this, wanted, pitch] {
                appendPending = false;
                const bool added = appendBarRequested && appendBarRequested();
                if (added) {
                    // If the tick still lies past the new end, this asks again, so a far target
                    // gains one bar per turn of the event loop.
                    moveCursor(long(wanted), pitch);
                } else {
                    const long long newEnd = trackEnd();
                    // One tick inside the end, so this call cannot ask for a bar again.
                    moveCursor(long(std::min<long long>(wanted, newEnd - 1)), pitch);
                }
            });
        }
        return;
    }
    // The end is exclusive: in a track ending at 7680 the cursor stops at 7679.
    wanted = std::min(wanted, end - 1);
    cursorTick = long(wanted);
    cursorBar = lastBarAtOrBefore(wanted);
    cursorPitch = std::clamp(pitch, lowestPitch, highestPitch);
    // True after a direct move; moveCursorToSelection clears it, because there the pitch comes
    // from a note.
    cursorPitchSet = true;
    queueCursorNotification();
    notifyChanged();
}

void PianoRollCanvas::moveCursorToSelection()
{
    if (selection.isEmpty())
        return;
    const PianoRollNote* best = nullptr;
    // The earliest note wins, and among notes starting together the lowest: of pitches 60 and 64
    // at one tick, the cursor takes 60.
    for (const PianoRollNote* n : selectedNotes())
        if (!best || n->tick < best->tick || (n->tick == best->tick && n->pitch < best->pitch))
            best = n;
    // A selection can be non-empty and still match no note, and the cursor then stays where it is.
    if (!best)
        return;
    cursorBar = best->bar;
    cursorTick = best->tick;
    cursorPitch = best->pitch;
    cursorPitchSet = false;
    queueCursorNotification();
    notifyChanged();
}

void PianoRollCanvas::notifyChanged()
{
    update();
    if (changed)
        changed();
}

// Reads the stored colour from the raw document and checks each level on the way, so a missing or
// malformed part gives the fallback instead of an exception.
QColor PianoRollCanvas::trackColor(int index) const
{
    const QColor fallback(117, 171, 222);
    if (!score || index < 0)
        return fallback;
    const Json& document = score->document;
    if (!document.is_object())
        return fallback;
    const auto song = document.find("song");
    if (song == document.end() || !song->is_object())
        return fallback;
    const auto tracks = song->find("tracks");
    if (tracks == song->end() || !tracks->is_array() || size_t(index) >= tracks->size())
        return fallback;
    const Json& record = (*tracks)[size_t(index)];
    if (!record.is_object())
        return fallback;
    const auto color = record.find("color");
    if (color == record.end() || !color->is_object())
        return fallback;
    // Each component falls back by itself and is clamped: a red of 300 with no green stored gives
    // 255 and 171.
    auto channel = [&](const char* name, int otherwise) {
        const auto it = color->find(name);
        if (it == color->end() || !it->is_number())
            return otherwise;
        const double v = it->get<double>();
        if (!std::isfinite(v))
            return otherwise;
        return int(std::clamp(v, 0.0, 255.0));
    };
    return QColor(channel("r", 117), channel("g", 171), channel("b", 222));
}

namespace {

// Gives 24 when the record has no usable number, and limits a stored one to 0..99.
int fretCountOf(const tavlo::Score& score, int track)
{
    const Json& document = score.document;
    if (!document.is_object())
        return 24;
    const auto song = document.find("song");
    if (song == document.end() || !song->is_object())
        return 24;
    const auto tracks = song->find("tracks");
    if (tracks == song->end() || !tracks->is_array() || size_t(track) >= tracks->size())
        return 24;
    const Json& record = (*tracks)[size_t(track)];
    if (!record.is_object())
        return 24;
    const auto frets = record.find("fretCount");
    if (frets == record.end() || !frets->is_number())
        return 24;
    const double v = frets->get<double>();
    return std::isfinite(v) ? int(std::clamp(v, 0.0, 99.0)) : 24;
}

}  // namespace

bool PianoRollCanvas::canPlayPitch(int pitch) const
{
    const tavlo::Track* t = editedTrack();
    if (!t)
        return false;
    // Takes off the offset that buildBarNotes adds, so the comparison is made in the track's own
    // pitches.
    const long long p = (long long)pitch - pitchOffset;
    if (p < 0 || p > 127)
        return false;
    if (t->isPercussion)
        return true;
    if (t->stringCount <= 0)
        return false;
    const int fretCount = fretCountOf(*score, track);
    // The fifth string of a five-string banjo starts at the fifth fret, so a capo shortens it only
    // beyond that fret.
    const bool banjo = t->isBanjo && t->stringCount == 5;
    for (int s = 1; s <= t->stringCount && size_t(s - 1) < t->tuning.size(); ++s) {
        const bool fifth = banjo && s == 5;
        // With 24 frets and an offset of 7, the fifth string has a capo of 2 and 17 frets left.
        // With an offset of 2 it has no capo and 19 frets left, while the other strings have 22.
        const int capo = fifth ? std::max(t->offset - 5, 0) : std::max(t->offset, 0);
        const int upper = fifth ? fretCount - std::max(t->offset, 5) : fretCount - std::max(t->offset, 0);
        // Counted from the capo: pitch 70 on a string tuned to 64 with an offset of 2 is fret 4,
        // which is playable. One string that reaches the pitch is enough.
        const long long fret = p - t->tuning[size_t(s - 1)] - capo;
        if (fret >= 0 && fret <= upper)
            return true;
    }
    return false;
}
