/*
 * Turns the written bars into the order they are played and works out how long bars last.
 * expandRepeats first pairs repeat signs and notes the direction signs, then walks the bars with a
 * stack of running repeats until it passes the last bar or reaches an active Fine. The length
 * functions widen a bar to its longest beat run over all tracks. The rest orders timeline segments
 * by score position and swings note pairs in bars that are already laid out.
 */
#include "score/repeats.h"

#include "model/score.h"
#include "model/workers.h"
#include "score/playedbars.h"
#include "score/timeline.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <limits>
#include <map>
#include <numeric>
#include <set>
#include <stdexcept>
#include <string>

namespace tavlo {

namespace {

struct Repeat {
    int close = 0;
    int passes = 1;
};

// A repeat being played, innermost last on the stack. The mask holds the passes of the ending now
// in force; 0 means no ending restricts the bars.
struct Frame {
    int open = 0;
    int close = 0;
    int passes = 1;
    int pass = 1;
    int mask = 0;
};

// Bit 0 stands for pass 1, so mask 5 plays on passes 1 and 3. Passes above 8 match no ending.
bool hasPass(int mask, int pass)
{
    return pass >= 1 && pass <= 8 && ((mask >> (pass - 1)) & 1) != 0;
}

bool startsWith(const std::string& text, const char* prefix)
{
    return text.rfind(prefix, 0) == 0;
}

}  // namespace

std::vector<int> expandRepeats(const std::vector<Bar>& bars)
{
    const int count = static_cast<int>(bars.size());
    std::map<int, Repeat> repeats;
    {
        std::vector<int> opens;
        // A close without an open goes back to here: the first bar, or the bar after the last
        // close that left no repeat open.
        int implicitStart = 0;
        for (int i = 0; i < count; ++i) {
            if (bars[i].isRepeatOpen)
                opens.push_back(i);
            if (bars[i].repeatClose >= 0) {
                int open = implicitStart;
                if (!opens.empty()) {
                    open = opens.back();
                    opens.pop_back();
                }
                // The stored number counts the extra passes, so 1 means the section is played
                // twice; a negative value means no close.
                repeats[open] = Repeat{i, std::max(1, bars[i].repeatClose + 1)};
                if (opens.empty())
                    implicitStart = i + 1;
            }
        }
    }
    std::map<std::string, int> signs;
    // When a sign occurs more than once, the last bar carrying it is the target.
    for (int i = 0; i < count; ++i)
        if (!bars[i].direction.empty())
            signs[bars[i].direction] = i;

    std::vector<int> played;
    std::vector<Frame> frames;
    std::set<int> taken;
    std::string pending;
    bool jumped = false;
    int implicitPass = 1;
    long steps = 0;
    int current = 0;
    while (current < count) {
        // Skipped bars add steps but no played bars, so both counts are needed to bound the walk.
        if (played.size() > 99999 || steps >= 1000000)
            throw std::runtime_error("Repeat expansion exceeds the supported playback length.");
        ++steps;
        const Bar& bar = bars[current];
        // After a jump no repeat is entered again. On later passes the frame is already on top, so
        // it is not pushed twice.
        if (auto it = repeats.find(current); it != repeats.end() && !jumped) {
            if (frames.empty() || frames.back().open != current)
                frames.push_back(Frame{current, it->second.close, it->second.passes, 1, 0});
        }
        bool play;
        if (frames.empty()) {
            // An ending behind the close sign is reached once its frame is gone, so it is tested
            // against the last pass. With bar 0 open, bar 1 closing as ending 1 and bar 2 as
            // ending 2, the result is 0, 1, 0, 2.
            play = bar.repeatAlternative == 0 || hasPass(bar.repeatAlternative, implicitPass);
        } else {
            // The ending stays in force for following bars without a mark of their own.
            if (bar.repeatAlternative != 0)
                frames.back().mask = bar.repeatAlternative;
            play = std::all_of(frames.begin(), frames.end(),
                               [](const Frame& f) { return f.mask == 0 || hasPass(f.mask, f.pass); });
        }
        if (play) {
            played.push_back(current);
            // Fine stops playback only after a jump whose text asked for it; before that the bar
            // plays on.
            if (jumped && pending == "Fine" && bar.direction == "Fine")
                break;
            const std::string& from = bar.fromDirection;
            // Each jump is followed once, otherwise a Da Capo would loop for ever.
            if (!from.empty() && !taken.count(current)) {
                int target = -1;
                std::string nextPending;
                if (from == "Da Coda" || from == "Da Double Coda") {
                    // Drops "Da ", leaving the name of the sign to look for.
                    const std::string name = from.substr(3);
                    auto sign = signs.find(name);
                    if (jumped && pending == name && sign != signs.end())
                        target = sign->second;
                } else {
                    if (startsWith(from, "Da Capo")) {
                        target = 0;
                    } else if (startsWith(from, "Da Segno Segno")) {
                        // The longer name is tested first, since "Da Segno" is also a prefix of
                        // it.
                        auto sign = signs.find("Segno Segno");
                        target = sign != signs.end() ? sign->second : -1;
                    } else if (startsWith(from, "Da Segno")) {
                        auto sign = signs.find("Segno");
                        target = sign != signs.end() ? sign->second : -1;
                    }
                    // "Da Capo al Fine" leaves "Fine" pending; without " al " nothing is pending
                    // after the jump.
                    const auto al = from.find(" al ");
                    if (al != std::string::npos)
                        nextPending = from.substr(al + 4);
                }
                // With no target the text is ignored and the walk goes on.
                if (target >= 0) {
                    taken.insert(current);
                    pending = nextPending;
                    jumped = true;
                    // A jump abandons the repeats it leaves unfinished.
                    frames.clear();
                    current = target;
                    continue;
                }
            }
        }
        // This runs for skipped bars too: an ending that is silent on this pass may hold the close
        // sign.
        if (!frames.empty() && frames.back().close == current) {
            Frame& f = frames.back();
            if (f.pass < f.passes) {
                ++f.pass;
                // Without the reset, the old ending's mask would silence the section's opening
                // bars on the new pass.
                f.mask = 0;
                current = f.open;
            } else {
                implicitPass = f.passes;
                frames.pop_back();
                ++current;
            }
        } else {
            ++current;
        }
    }
    return played;
}

namespace {

// Where the bar's last-ending beat ends, from the bar's start; the lowest
// value for a bar without beats.
std::int64_t longestBeatEnd(const Bar& bar)
{
    std::int64_t longest = std::numeric_limits<std::int64_t>::min();
    for (const Beat& beat : bar.beats)
        longest = std::max<std::int64_t>(longest, std::int64_t(beat.start) + beat.ticks - bar.start);
    return longest;
}

}  // namespace

// The first track sets the number of bars and their base lengths. A bar of 3840 ticks whose last
// beat ends at 4000 counts as 4000.
std::vector<std::int64_t> playedBarLengths(const Score& score)
{
    std::vector<std::int64_t> lengths;
    if (score.tracks.empty())
        return lengths;
    const std::vector<Bar>& bars = score.tracks.front().bars;
    lengths.reserve(bars.size());
    for (const Bar& bar : bars)
        lengths.push_back(bar.length);
    // Each track's runs are found on its own (side by side on a large
    // score), then the longest of every bar is taken in track order.
    const std::size_t trackCount = score.tracks.size();
    std::vector<std::vector<std::int64_t>> runs(trackCount);
    std::atomic<std::size_t> nextTrack{0};
    const auto work = [&] {
        // The atomic counter hands each track to one worker, which writes its own run alone, so no
        // lock is needed.
        for (std::size_t t = nextTrack++; t < trackCount; t = nextTrack++) {
            const std::vector<Bar>& trackBars = score.tracks[t].bars;
            std::vector<std::int64_t>& run = runs[t];
            run.assign(std::min(trackBars.size(), lengths.size()), 0);
            for (std::size_t i = 0; i < run.size(); ++i) {
                run[i] = longestBeatEnd(trackBars[i]);
            }
        }
    };
    constexpr std::size_t barsPerWorker = 4096;
    // Eight tracks of 1024 bars make 8192 bars and ask for two workers; the request never exceeds
    // the track count.
    const int workers = workerThreads(int(std::min(trackCount, trackCount * lengths.size() / barsPerWorker)));
    if (workers > 1)
        runOnWorkers(workers, work);
    else
        work();
    for (const std::vector<std::int64_t>& run : runs)
        for (std::size_t i = 0; i < run.size(); ++i)
            lengths[i] = std::max(lengths[i], run[i]);
    return lengths;
}

// Gives the same value as playedBarLengths for one bar without measuring the others; an index past
// the first track's bars gives 0.
std::int64_t playedBarLength(const Score& score, std::size_t index)
{
    if (score.tracks.empty() || index >= score.tracks.front().bars.size())
        return 0;
    std::int64_t length = score.tracks.front().bars[index].length;
    for (const Track& track : score.tracks) {
        if (index >= track.bars.size())
            continue;
        length = std::max(length, longestBeatEnd(track.bars[index]));
    }
    return length;
}

void buildTickOrder(midi::Timeline& timeline)
{
    // Cleared first so that a timeline without segments keeps no old order.
    timeline.passOrder.reset();
    if (timeline.segments.empty())
        return;
    auto order = std::make_shared<std::vector<std::uint64_t>>(timeline.segments.size());
    std::iota(order->begin(), order->end(), std::uint64_t{0});
    const auto& segments = timeline.segments;
    auto byStart = [&](std::uint64_t a, std::uint64_t b) { return segments[a].scoreStart < segments[b].scoreStart; };
    // Passes over the same score position stay in played order. The order holds indices, so it
    // must be rebuilt when the segments change.
    if (!std::is_sorted(order->begin(), order->end(), byStart))
        std::stable_sort(order->begin(), order->end(), byStart);
    timeline.passOrder = std::move(order);
}

namespace midi {

void applyTripletFeel(const Bar& bar, PlayedBar& played, FeelMap& feel)
{
    int value, note, span, first, second;
    if (bar.tripletFeel == 1) {
        // A pair of 480 + 480 ticks becomes 640 + 320, so it still fills 960.
        value = 8, note = 480, span = 960, first = 640, second = 320;
    } else if (bar.tripletFeel == 2) {
        value = 16, note = 240, span = 480, first = 320, second = 160;
    } else {
        return;
    }
    // played.beats[i] refers to bar.beats[i] or at least to one beat of the bar.
    for (int voice = 0; voice < 2; ++voice) {
        // These point into played.beats, which must not grow or shrink meanwhile.
        std::vector<BeatRef*> beats;
        for (BeatRef& r : played.beats)
            if (r.beat->voice == voice && r.beat->status != 0)
                beats.push_back(&r);
        std::stable_sort(beats.begin(), beats.end(),
                         [](const BeatRef* a, const BeatRef* b) { return a->beat->start < b->beat->start; });
        // Dotted notes, tuplets and notes of another length are left straight.
        auto plain = [&](const Beat& b) {
            return b.value == value && !b.dotted && b.enters == b.times && b.ticks == note;
        };
        std::size_t i = 0;
        while (i + 1 < beats.size()) {
            BeatRef& a = *beats[i];
            BeatRef& b = *beats[i + 1];
            // The pair must adjoin and start on a whole span from the bar: eighths at 0 and 480
            // swing, those at 480 and 960 do not.
            if (plain(*a.beat) && plain(*b.beat) && std::int64_t(b.beat->start) == std::int64_t(a.beat->start) + note
                && (std::int64_t(a.beat->start) - bar.start) % span == 0) {
                a.duration = first;
                // Built on the played tick, which may differ from the written start: a first note
                // at 9600 puts the second at 10240.
                b.tick = std::int32_t(std::min<std::int64_t>(std::int64_t(a.tick) + first, INT32_MAX));
                b.duration = second;
                feel[a.tick] = note;
                i += 2;
            } else {
                ++i;
            }
        }
    }
}

}  // namespace midi

}  // namespace tavlo
