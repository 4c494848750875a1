#pragma once

// The bars of a GP3, GP4 or GP5 file read on worker threads (internal).

#include "gp/stream.h"

#include <cstdint>
#include <vector>

namespace tavlo::gp {

// Where the bars of a GP3/GP4/GP5 file begin, found by walking their bytes without
// building records: the stream is at the first bar, tracks are the decoded
// tracks. The walk follows the layout of every field that sizes a bar.
struct BarStarts {
    std::vector<qint64> starts; // one per bar of each track, in file order
    qint64 end = 0;             // where the last bar ends
    std::int64_t beats = 0;     // beats and notes as a decode counts them
    std::int64_t notes = 0;
};
// False (nothing found) for bytes it cannot walk: a count out of range, a
// truncated bar, an unknown harmonic. Such bytes are left to the
// one-thread decode, which reports them.
bool scanBarStarts(const GpStream& stream, const Json& tracks, int barCount, BarStarts& found);

// Reads every bar of the song into tracks' "measures" (and the typed bars of
// target, when given): runs of bars of each track decoded on worker threads
// from the offsets scanBarStarts finds. Each bar must decode exactly up to
// the next one's offset, each run must start from the tie frets the run
// before it ended with, the beat, note and memory limits must hold and no
// bar may be refused. Then the stream is after the last bar with the counts
// of the whole decode and true is returned, the result equal to that of the
// one-thread loop. Otherwise nothing is changed and false is returned: the
// one-thread loop then reads the bars and gives its result or its error.
// Reports progress through stream.progress; a cancel throws ReadCancelled.
bool readBarsByTrack(GpStream& stream, const Json& headers, Json& tracks, int barCount, Score* target);

namespace detail {
// Whether the last read on this thread took its bars from worker threads
// (for the tests).
bool lastReadUsedWorkers();
// The fewest bars (of all tracks) a read hands to worker threads; 0 restores
// the default. For the tests, which walk small files too.
void setParallelReadMinimum(int bars);
} // namespace detail

} // namespace tavlo::gp
