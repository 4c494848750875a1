// The chord readout of the status bar: the chord at the cursor or in the
// selection, and the live readout during playback.
#include "theory/chordreadout.h"

#include "theory/trackpitch.h"
#include "view/infopanel.h"
#include "view/scorepage.h"

#include <algorithm>

namespace tavlo::chords {

void ChordReadout::showOn(InformationPanel* label, const ChordRecognition& recognition, int rootShift)
{
    // The doubled modulo keeps the root in 0 to 11 for a negative shift: root 1 shifted by -3
    // gives -2, then 10.
    const int root = recognition.found ? ((rootShift + recognition.definition.root) % 12 + 12) % 12 : 0;
    const std::optional<QString> text = labelText(recognition, root);
    // No text leaves the label as it is, and equal text is not set again.
    if (text && label && label->text() != *text)
        label->setText(*text);
}

// Recognition at a single tick goes through followPlayback, and the label shows the chord that
// returns, not the raw find. The bass is set to the root, and without a tracked chord found stays
// false.
ChordRecognition ChordReadout::livePlaybackChord(const Score& score, long tick, int track,
                                                 const std::vector<int>& transpositions)
{
    const ChordRecognition now = recognize(score, tick, tick, false);
    const TrackedChord shown = followPlayback(tick, now);
    ChordRecognition label;
    label.found = shown.hasChord;
    if (shown.hasChord) {
        label.definition.root = shown.root;
        label.definition.bass = shown.root;
        label.definition.type = shown.type;
        label.definition.sharp = firstMatchingOnset(score, track, shown.root, tick, tick, false, transpositions);
    }
    return label;
}

namespace {

// Without a page, track index 0 stands in.
int shownTrack(const ScorePage* page)
{
    return page ? page->editCursor().track : 0;
}

}  // namespace

void ChordReadout::showForPage(InformationPanel* label, const ChordRecognition& recognition, const Score* score,
                               const ScorePage* page, const Preferences& preferences)
{
    // The shift depends on the track under the edit cursor; the recognition keeps its unshifted
    // root and showOn moves it for display.
    showOn(label, recognition, chordShapeShift(score, shownTrack(page), preferences));
}

void ChordReadout::showLive(InformationPanel* label, const Score& score, long tick, const ScorePage* page,
                            const Preferences& preferences)
{
    showForPage(label,
                livePlaybackChord(score, tick, shownTrack(page), page ? page->notationTranspositionList() : std::vector<int>{}),
                &score, page, preferences);
}

ChordRecognition recognizeChordAtCursor(const Score* score, const ScorePage* page)
{
    ChordRecognition recognition;
    if (!score || !page)
        return recognition;
    long from = page->cursorTick();
    long to = from;
    if (page->selection().active) {
        // The anchor may lie after the end of the selection, so the two ticks are put in order.
        from = std::min(page->selection().anchorTick, page->selection().endTick);
        to = std::max(page->selection().anchorTick, page->selection().endTick);
    }
    recognition = recognize(*score, from, to, page->selection().active);
    // The spelling is looked up from the root, so it needs a chord that was found.
    if (recognition.found)
        recognition.definition.sharp = firstMatchingOnset(*score, page->editCursor().track, recognition.definition.root,
                                                          from, to, page->selection().active,
                                                          page->notationTranspositionList());
    return recognition;
}

}  // namespace tavlo::chords
