#pragma once

// Engraving rules of standard notation: beam and tuplet groups, stem
// directions and lengths, beam slopes and note-head columns. Vertical values
// are layout units below the top line of the notation staff.

#include <map>
#include <set>
#include <vector>

namespace tavlo {

struct Track;
struct Bar;
struct Beat;
struct Note;

inline constexpr double defaultStaffSpace = 5.858267784118652;  // 1.55 mm

using BeatGroup = std::vector<const Beat*>;

struct StemGeometry {
    double from = 0.0;  // head at the stem's root
    double to = 0.0;    // the stem's free end
    bool up = false;

    friend bool operator==(const StemGeometry&, const StemGeometry&) = default;
};

// Stems, beams and tuplets of one bar, as the painter needs them.
struct BarNotation {
    std::map<const Beat*, StemGeometry> stems;
    std::set<const Beat*> beamedBeats;
    std::vector<BeatGroup> beamGroups;
    std::vector<BeatGroup> tupletGroups;
    std::vector<const Beat*> beats;  // non-empty beats of both voices by start tick
};

// y of a staff step on the notation staff of a track.
double staffStepY(int staffStep, int clefTranspose, double staffSpace);

// Head y of a note in its bar (spelled in the bar's key). `transposition` is
// the semitones the view moves the track's notation by, here and below.
double noteHeadY(const Track& track, const Bar& bar, const Note& note, double staffSpace, int transposition);

// Stem length for a duration value: 5.5 mm plus half a staff space per
// level beyond the 16th.
double stemLength(int durationValue, double staffSpace);

// Beam groups of voice 0, then voice 1.
std::vector<BeatGroup> beamGroups(const Bar& bar);

// Tuplet bracket groups of voice 0, then voice 1.
std::vector<BeatGroup> tupletGroups(const Bar& bar);

// Stem direction of a beam group.
bool stemsUp(const Track& track, const Bar& bar, const BeatGroup& group, double staffSpace, int transposition);

// Stem of one unbeamed beat; direction 0 automatic, 1 up, other values down.
StemGeometry stemGeometry(const Track& track, const Bar& bar, const Beat& beat, int direction, double staffSpace, int transposition);

// Stems of one beam group, their ends on one straight beam.
std::map<const Beat*, StemGeometry> layOutBeam(const Track& track, const Bar& bar, const BeatGroup& group,
                                               bool horizontal, double staffSpace, double barX,
                                               const std::map<int, double>& xByTick, int transposition);

// Stems, beams and tuplets of a bar, computed afresh.
BarNotation computeBarNotation(const Track& track, const Bar& bar, const std::map<int, double>& xByTick,
                               double barX, bool forceHorizontal, double staffSpace, int transposition);

struct NoteHead {
    double y = 0.0;
    const Note* note = nullptr;
    bool displaced = false;  // on the far side of the stem
};

struct NoteHeadLayout {
    std::vector<NoteHead> heads;
    const Note* stemNote = nullptr;
    const Note* endNote = nullptr;
    bool endNoteDisplaced = false;
};

// Marks the displaced heads of heads sorted top to bottom: neighbours at most
// 0.6 staff spaces apart form one cluster whose heads alternate sides. The
// lower note of a second always stands on the left: under an up-stem the
// lowest head of a cluster keeps its side, under a down-stem the highest.
void displaceSeconds(std::vector<NoteHead>& heads, bool percussion, double staffSpace, bool up = true);

// Heads of a beat sorted top to bottom, seconds displaced for a stem in
// direction `up`.
std::vector<NoteHead> noteHeads(const Track& track, const Bar& bar, const Beat& beat, double staffSpace,
                                int transposition, bool up = true);

NoteHeadLayout noteHeadLayout(const Track& track, const Bar& bar, const Beat& beat, bool up, double staffSpace, int transposition);

// The music-font head character of a note of a beat.
char16_t noteHeadGlyph(const Track& track, const Bar& bar, const Beat& beat, const Note& note,
                       int transposition);

}  // namespace tavlo
