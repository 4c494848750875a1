/*
 * Works out the engraving geometry of one bar: head positions, stem directions and lengths, beams,
 * tuplet groups and displaced heads. computeBarNotation first gives each beat with notes a stem of
 * its own, then lets layOutBeam replace the stems of beats that share a beam. Y grows downwards
 * from the top staff line at 0 to the bottom line at four staff spaces, so an upward stem ends at
 * a smaller y. The results hold pointers to the bar's beats and notes, so the bar must outlive
 * them and its lists must not change meanwhile.
 */
#include "view/notation.h"

#include "model/score.h"
#include "view/spelling.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numeric>

namespace tavlo {

namespace {

bool hasActiveVoice1(const Bar& bar)
{
    // Any status but empty counts, even for a beat without notes.
    return std::any_of(bar.beats.begin(), bar.beats.end(),
                       [](const Beat& b) { return b.voice == 1 && b.status != BeatStatus::empty; });
}

// The pulse used where the bar's beam list does not say: a dotted quarter in
// compound x/8 time, else a quarter.
int pulseTicks(const Bar& bar)
{
    // Only the denominator 8 with a numerator divisible by 3 counts as compound, so 6/8 and 3/8
    // give 1440, while 4/4 and 6/4 give 960.
    return (bar.denominator == 8 && bar.numerator % 3 == 0) ? 1440 : 960;
}

// Beat unit of an offset from the bar start (comparable between beats of one bar).
long long beatUnit(const Bar& bar, long long offset)
{
    offset = std::max<long long>(offset, 0);
    long long end = 0;
    long long index = 0;
    for (int count : bar.beams) {
        if (count <= 0)
            continue;
        // Beam counts are in eighths of 480 ticks: {3, 3, 2} ends its units at 1440, 2880 and
        // 3840, so offset 1440 is in unit 1. Counts of zero or less take no index.
        end += static_cast<long long>(count) * 480;
        if (end > offset)
            return index;
        ++index;
    }
    // Beyond the listed units: pulses, kept apart from the unit indices.
    const long long pulse = pulseTicks(bar);
    // The result is negative and cannot equal a listed index. Without a beam list in 4/4, offset
    // 1440 lies in the pulse starting at 960 and gives -961.
    return -1 - (offset / pulse) * pulse;
}

// The highest (minY) and lowest (maxY) head of a beat, with the sum and count for the mean.
struct HeadExtremes {
    double minY = 0.0;
    double maxY = 0.0;
    double sum = 0.0;
    int count = 0;
};

HeadExtremes extremes(const Track& track, const Bar& bar, const Beat& beat, double staffSpace, int transposition)
{
    HeadExtremes e;
    for (const Note& n : beat.notes) {
        const double y = noteHeadY(track, bar, n, staffSpace, transposition);
        if (e.count == 0) {
            e.minY = e.maxY = y;
        } else {
            e.minY = std::min(e.minY, y);
            e.maxY = std::max(e.maxY, y);
        }
        e.sum += y;
        ++e.count;
    }
    // A beat without notes spans the whole staff, so a stem can still be worked out for it. The
    // count stays 0, so callers must not take a mean.
    if (e.count == 0) {
        e.maxY = 4 * staffSpace;
        e.minY = 0;
    }
    return e;
}

// The stem starts at the head farthest from its tip and extends its full length past the nearest
// one, so a wide chord gets a longer stem.
StemGeometry stemWithDirection(const Track& track, const Bar& bar, const Beat& beat, bool up, double staffSpace, int transposition)
{
    const HeadExtremes e = extremes(track, bar, beat, staffSpace, transposition);
    const double length = stemLength(beat.value, staffSpace);
    if (up)
        return {e.maxY, e.minY - length, true};
    return {e.minY, e.maxY + length, false};
}

}  // namespace

double staffStepY(int staffStep, int clefTranspose, double staffSpace)
{
    // One staff step is half a space. Without clef transposition, step 38 lies on the top line at
    // 0, step 34 on the middle line at 2 spaces and step 30 on the bottom line at 4.
    return (19.0 - (staffStep + clefTranspose) / 2.0) * staffSpace;
}

double noteHeadY(const Track& track, const Bar& bar, const Note& note, double staffSpace, int transposition)
{
    const NoteSpelling s = spellNote(track, note, writtenKey(bar.key, transposition), transposition);
    return staffStepY(s.staffStep, track.clefTranspose, staffSpace);
}

double stemLength(int durationValue, double staffSpace)
{
    const int quarters = std::max(durationValue, 4) / 4;
    // Values up to 16 keep the base length; from there each halving of the note adds half a space,
    // one level for 32 and two for 64.
    const int levels = std::max(static_cast<int>(std::floor(std::log2(static_cast<double>(quarters)))) - 2, 0);
    return 20.78740119934082 + levels * staffSpace / 2;
}

// Splits each voice into runs of beats under one beam, in the order of the bar's beat list. Runs
// of a single beat are returned too, so callers check the size. With beams {2, 2, 2, 2}, eighths
// at 0, 480 and 960 give the first two one group and start another at 960.
std::vector<BeatGroup> beamGroups(const Bar& bar)
{
    std::vector<BeatGroup> result;
    for (int voice = 0; voice < 2; ++voice) {
        BeatGroup group;
        auto close = [&] {
            if (!group.empty())
                result.push_back(std::move(group));
            group.clear();
        };
        for (const Beat& beat : bar.beats) {
            if (beat.voice != voice)
                continue;
            // A beat without notes, or longer than an eighth, ends the run and belongs to none.
            const bool beamable = beat.status == BeatStatus::normal && !beat.notes.empty() && beat.value >= 8;
            if (!beamable) {
                close();
                continue;
            }
            bool joins = group.empty();
            if (!joins) {
                const Beat& previous = *group.back();
                const bool contiguous
                    = static_cast<long long>(previous.start) + previous.ticks == static_cast<long long>(beat.start);
                const bool sameUnit
                    = beatUnit(bar, static_cast<long long>(previous.start) - bar.start)
                      == beatUnit(bar, static_cast<long long>(beat.start) - bar.start);
                // forceBeam carries a beam over a unit boundary, but neither across a gap in time
                // nor past breakBeam.
                joins = !beat.breakBeam && contiguous && (beat.forceBeam || sameUnit);
            }
            if (!joins)
                close();
            group.push_back(&beat);
        }
        close();
    }
    return result;
}

// Collects neighbouring beats of one voice and one ratio into tuplets, closing a group as soon as
// its written lengths fill the ratio. What is left at a gap, a ratio change or the end of the
// voice is returned as an unfinished group, possibly of one beat.
std::vector<BeatGroup> tupletGroups(const Bar& bar)
{
    std::vector<BeatGroup> result;
    const long long pulse = pulseTicks(bar);
    for (int voice = 0; voice < 2; ++voice) {
        std::vector<const Beat*> beats;
        for (const Beat& beat : bar.beats)
            if (beat.voice == voice)
                beats.push_back(&beat);
        std::stable_sort(beats.begin(), beats.end(),
                         [](const Beat* a, const Beat* b) { return a->start < b->start; });
        BeatGroup group;
        long long sum = 0;
        long long divisor = 0;
        long long longest = 0;
        auto reset = [&] {
            group.clear();
            sum = 0;
            divisor = 0;
            longest = 0;
        };
        auto close = [&] {
            if (!group.empty())
                result.push_back(group);
            reset();
        };
        for (const Beat* beat : beats) {
            if (beat->status == 0 || beat->enters == beat->times) {
                close();
                continue;
            }
            if (!group.empty()) {
                const Beat& previous = *group.back();
                const bool continues
                    = static_cast<long long>(previous.start) + previous.ticks == static_cast<long long>(beat->start)
                      && previous.enters == beat->enters && previous.times == beat->times;
                if (!continues)
                    close();
            }
            group.push_back(beat);
            // Written length in half ticks, which keeps dotted values whole: an eighth is 960, a
            // dotted eighth 1440.
            const long long m = (3840 / std::max(beat->value, 1)) * (beat->dotted ? 3 : 2);
            sum += m;
            divisor = std::gcd(divisor, m);
            longest = std::max(longest, m);
            if (group.size() >= 2) {
                // The group is full when its sum is a multiple of the ratio's first number times
                // the common divisor. Three triplet eighths give 2880 = 3 * 960, and so do a
                // quarter and an eighth. The test for a positive unit keeps the modulo from
                // dividing by zero.
                const long long unit = static_cast<long long>(beat->enters) * divisor;
                bool complete = unit > 0 && sum % unit == 0;
                const long long endOffset
                    = static_cast<long long>(beat->start) + beat->ticks - static_cast<long long>(bar.start);
                const bool onPulse = endOffset > 0 && endOffset % pulse == 0;
                // A group ending off the pulse must also hold the ratio's count of its longest
                // member. A triplet quarter and eighth starting at 480 end at 1440; their 2880 is
                // below 3 * 1920, so the group stays open.
                if (complete && !onPulse)
                    complete = sum >= static_cast<long long>(beat->enters) * longest;
                if (complete) {
                    result.push_back(group);
                    reset();
                }
            }
        }
        close();
    }
    return result;
}

// Chooses one direction for a whole group. The first beat with a set direction decides, then the
// voice if voice 1 is in use, and last the head farthest from the middle line, with the stem
// pointing back towards the middle.
bool stemsUp(const Track& track, const Bar& bar, const BeatGroup& group, double staffSpace, int transposition)
{
    for (const Beat* beat : group)
        if (beat->beamDirection != 0)
            return beat->beamDirection == 1;
    if (hasActiveVoice1(bar)) {
        if (group.empty())
            return true;
        return group.front()->voice == 0;
    }
    if (group.empty())
        return false;
    const double middle = 2 * staffSpace;
    double farBelow = 0.0;
    double farAbove = 0.0;
    double sum = 0.0;
    for (const Beat* beat : group)
        for (const Note& n : beat->notes) {
            const double d = noteHeadY(track, bar, n, staffSpace, transposition) - middle;
            if (d > 0)
                farBelow = std::max(farBelow, d);
            else if (d < 0)
                farAbove = std::max(farAbove, -d);
            // Signed squares settle a tie of the extremes: heads 10 below, 10 above and 5 below
            // sum to 25, so the stems go up. A balanced group gives 0 and points down.
            sum += d * std::abs(d);
        }
    if (std::abs(farBelow - farAbove) > 0.001)
        return farBelow > farAbove;
    return sum > 0;
}

StemGeometry stemGeometry(const Track& track, const Bar& bar, const Beat& beat, int direction, double staffSpace, int transposition)
{
    bool up = false;
    // A direction of 1 forces the stem up, any other nonzero value down, and 0 leaves the choice
    // to the beat, the voices and the heads, in that order.
    if (direction != 0) {
        up = direction == 1;
    } else if (beat.beamDirection != 0) {
        up = beat.beamDirection == 1;
    } else if (hasActiveVoice1(bar)) {
        up = beat.voice == 0;
    } else if (beat.notes.empty()) {
        up = true;
    } else {
        const HeadExtremes e = extremes(track, bar, beat, staffSpace, transposition);
        // A single beat goes by the mean of its heads, unlike a group, which goes by the farthest
        // one. The count is above 0 here because beats without notes were handled before.
        const double mean = e.sum / e.count;
        // Like a beam group, a note on the middle line points down.
        up = mean - 2 * staffSpace > 0.001;
    }
    return stemWithDirection(track, bar, beat, up, staffSpace, transposition);
}

// Gives all stems of a group one direction and ends them on one straight line. Ticks missing from
// xByTick are placed at the bar's x.
std::map<const Beat*, StemGeometry> layOutBeam(const Track& track, const Bar& bar, const BeatGroup& group,
                                               bool horizontal, double staffSpace, double barX,
                                               const std::map<int, double>& xByTick, int transposition)
{
    std::map<const Beat*, StemGeometry> result;
    if (group.empty())
        return result;
    const bool up = stemsUp(track, bar, group, staffSpace, transposition);
    std::vector<StemGeometry> stems;
    std::vector<double> xs;
    std::vector<double> tops;
    stems.reserve(group.size());
    for (const Beat* beat : group) {
        stems.push_back(stemWithDirection(track, bar, *beat, up, staffSpace, transposition));
        auto it = xByTick.find(beat->start);
        xs.push_back(barX + (it != xByTick.end() ? it->second : 0.0));
        tops.push_back(extremes(track, bar, *beat, staffSpace, transposition).minY);
    }
    double slope = 0.0;
    if (!horizontal && group.size() >= 2) {
        int direction = 0;
        bool monotone = true;
        for (std::size_t i = 1; i < tops.size() && monotone; ++i) {
            const double delta = tops[i] - tops[i - 1];
            // Equal neighbours keep the contour monotone; one turn in the highest heads makes the
            // beam level.
            if (std::abs(delta) <= 0.001)
                continue;
            const int sign = delta > 0 ? 1 : -1;
            if (direction != 0 && sign != direction)
                monotone = false;
            direction = sign;
        }
        if (monotone) {
            // The span of at least 1 prevents a division by zero when all beats share one x. Four
            // stems whose ends differ by 12 over a span of 60 give 12 / 3 / 60, about 0.067, well
            // inside the limit of 0.15.
            const double span = std::max(xs.back() - xs.front(), 1.0);
            slope = ((stems.back().to - stems.front().to) / static_cast<double>(group.size() - 1)) / span;
            slope = std::clamp(slope, -0.15, 0.15);
        }
    }
    // Moves the line to the outermost stem end, so stems can only grow: level upward stems ending
    // at 10 and 14 both end at 10.
    double offset = up ? 1e9 : -1e9;
    for (std::size_t i = 0; i < stems.size(); ++i) {
        const double v = stems[i].to - (xs[i] - xs.front()) * slope;
        offset = up ? std::min(offset, v) : std::max(offset, v);
    }
    for (std::size_t i = 0; i < stems.size(); ++i) {
        StemGeometry s = stems[i];
        s.to = (xs[i] - xs.front()) * slope + offset;
        result[group[i]] = s;
    }
    return result;
}

BarNotation computeBarNotation(const Track& track, const Bar& bar, const std::map<int, double>& xByTick,
                               double barX, bool forceHorizontal, double staffSpace, int transposition)
{
    BarNotation n;
    for (const Beat& beat : bar.beats) {
        if (beat.status == BeatStatus::empty)
            continue;
        n.beats.push_back(&beat);
        // Direction 0 lets the beat choose for itself; this stem stays unless a beam of two or
        // more beats overwrites it below.
        if (!beat.notes.empty())
            n.stems[&beat] = stemGeometry(track, bar, beat, 0, staffSpace, transposition);
    }
    std::stable_sort(n.beats.begin(), n.beats.end(), [](const Beat* a, const Beat* b) { return a->start < b->start; });
    n.beamGroups = beamGroups(bar);
    n.tupletGroups = tupletGroups(bar);
    for (const BeatGroup& group : n.beamGroups) {
        if (group.size() < 2)
            continue;
        for (const auto& [beat, stem] : layOutBeam(track, bar, group, forceHorizontal, staffSpace, barX, xByTick, transposition)) {
            n.stems[beat] = stem;
            n.beamedBeats.insert(beat);
        }
    }
    return n;
}

// Moves every second head of a cluster to the other side of the stem. The heads must be sorted by
// ascending y, since only neighbours in the list are compared.
void displaceSeconds(std::vector<NoteHead>& heads, bool percussion, double staffSpace, bool up)
{
    std::size_t begin = 0;
    while (begin < heads.size()) {
        std::size_t end = begin + 1;
        // Heads a second apart differ by half a space and a third by a whole one, so 0.6 joins
        // seconds and unisons only.
        while (end < heads.size() && heads[end].y - heads[end - 1].y <= 0.6 * staffSpace)
            ++end;
        // The head nearest the stem's root keeps its side of the stem and its
        // neighbours alternate; on drums the head of the highest string.
        std::size_t anchor = up ? end - 1 : begin;
        if (percussion) {
            anchor = begin;
            for (std::size_t i = begin; i < end; ++i)
                if (heads[i].note && heads[anchor].note && heads[i].note->string > heads[anchor].note->string)
                    anchor = i;
        }
        for (std::size_t i = begin; i < end; ++i) {
            const std::size_t distance = i > anchor ? i - anchor : anchor - i;
            // In a cluster of three with the stem up, the distances from the lowest head are 2, 1
            // and 0, so only the middle head moves.
            heads[i].displaced = distance % 2 == 1;
        }
        begin = end;
    }
}

std::vector<NoteHead> noteHeads(const Track& track, const Bar& bar, const Beat& beat, double staffSpace, int transposition,
                                bool up)
{
    std::vector<NoteHead> heads;
    heads.reserve(beat.notes.size());
    for (const Note& n : beat.notes)
        heads.push_back({noteHeadY(track, bar, n, staffSpace, transposition), &n, false});
    const bool percussion = track.isPercussion;
    std::stable_sort(heads.begin(), heads.end(), [percussion](const NoteHead& a, const NoteHead& b) {
        if (a.y != b.y)
            return a.y < b.y;
        // Drum heads at the same height are ordered by string, which makes their alternation
        // independent of the order of the notes.
        return percussion && a.note->string < b.note->string;
    });
    displaceSeconds(heads, percussion, staffSpace, up);
    return heads;
}

// Finds the two notes the stem relates to. stemNote is the head nearest the stem's root among
// those not displaced; endNote is the head at the root height itself, displaced or not. On drums
// they can differ, because the undisplaced head follows the string and not the height. Ties go to
// the higher string number.
NoteHeadLayout noteHeadLayout(const Track& track, const Bar& bar, const Beat& beat, bool up, double staffSpace, int transposition)
{
    NoteHeadLayout layout;
    layout.heads = noteHeads(track, bar, beat, staffSpace, transposition, up);
    if (layout.heads.empty())
        return layout;
    const double ref = up ? layout.heads.back().y : layout.heads.front().y;
    const NoteHead* stem = nullptr;
    for (const NoteHead& h : layout.heads) {
        if (h.displaced)
            continue;
        if (!stem) {
            stem = &h;
            continue;
        }
        const double d = std::abs(h.y - ref);
        const double best = std::abs(stem->y - ref);
        if (d < best || (d == best && h.note->string > stem->note->string))
            stem = &h;
    }
    if (stem)
        layout.stemNote = stem->note;
    const NoteHead* end = nullptr;
    // The exact comparison is sound because ref was copied from one of these heads, so a match is
    // always found.
    for (const NoteHead& h : layout.heads)
        if (h.y == ref && (!end || h.note->string > end->note->string))
            end = &h;
    if (end) {
        layout.endNote = end->note;
        layout.endNoteDisplaced = end->displaced;
    }
    return layout;
}

char16_t noteHeadGlyph(const Track& track, const Bar& bar, const Beat& beat, const Note& note, int transposition)
{
    const NoteSpelling s = spellNote(track, note, writtenKey(bar.key, transposition), transposition);
    // The order sets the precedence: a glyph from the spelling wins over the dead note, and both
    // win over the duration, so a dead whole note keeps the dead glyph.
    if (s.headGlyph != 0)
        return static_cast<char16_t>(s.headGlyph);
    if (s.deadNote)
        return 67;
    if (beat.value == 1)
        return 61;
    if (beat.value == 2)
        return 65;
    return 66;
}

}  // namespace tavlo
