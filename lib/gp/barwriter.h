#pragma once

// The bars of a GP5 file written on worker threads (internal).

#include "gp/stream.h"
#include "model/workers.h"

#include <atomic>
#include <exception>
#include <functional>
#include <thread>
#include <vector>

namespace tavlo::gp {

// Appends the bars of every track to the writing stream, runs of bars of
// each track coded on worker threads and the bars then put in file order
// (bar by bar, track by track); the bytes are those the one-thread writer
// yields, and writtenBarStarts (when set) gets the offset of every bar.
// Declines (false, nothing written) where the writer must count beats and
// notes in file order: a score near the beat or note limits, bars of an
// unexpected shape, a single track or a single worker. The first fault in file order is
// thrown as the one-thread writer throws it.
bool writeBarsByTrack(GpStream& stream, const Json& headers, const Json& tracks, int barCount);

// The worker threads a save uses for a score of trackCount tracks (1: the
// calling thread only).
int barWorkerLimit(int trackCount);

// How far worker threads have come through runs of bars, for a read's or a
// save's progress function (stream.progress): every thread adds the bars it
// has done; the calling thread alone tells the function, after each of its
// runs, the bars of all tracks done, as whole bars of barCount.
class RunProgress {
public:
    RunProgress(const std::function<bool(int, int)>* progress, int barCount, int trackCount);
    // Bars of one track done (any thread).
    void add(int bars) { done.fetch_add(bars, std::memory_order_relaxed); }
    // After a run: on the calling thread, tells the function how far all
    // threads are. True once it has answered false or thrown: the workers stop.
    bool report();
    // After the workers: the function's exception, or ReadCancelled for a
    // false answer.
    void finish() const;

private:
    const std::function<bool(int, int)>* progress;
    int barCount;
    int trackCount;
    std::thread::id caller;
    std::atomic<int> done{0};
    int reported = 0;
    bool cancelled = false;
    std::exception_ptr failure;
};

// A run of bars of one track: bars firstBar to endBar - 1.
struct BarSpan {
    int track = 0;
    int firstBar = 0;
    int endBar = 0;
};

// The bars of every track cut into runs of about the same number of bytes,
// a few per worker, each within one track. starts holds the offset of every
// bar in file order (bar by bar, track by track), end where the last one ends.
std::vector<BarSpan> runsOfEqualBytes(const std::vector<qint64>& starts, qint64 end, int trackCount, int barCount,
                                      int workers);

// Decodes bar m of track t (of trackCount) from its offset in starts into
// bar, made a default Measure first (keeping the nodes of bar that fit);
// false when it does not end where the next bar begins (the last bar: at
// lastEnd).
bool decodeBarAt(GpStream& stream, const std::vector<qint64>& starts, qint64 lastEnd, const Json& headers,
                 const Json& track, int trackCount, int t, int m, Json& bar, Json& scratch);

namespace detail {
// The most worker threads a save or a read uses (0: one per core up to
// eight, the default; 1 runs the whole save or read on the calling thread:
// the checks, and every bar coded, verified or read through the one-thread
// loops). For tests and programs that must not start threads.
void setBarWriterThreads(int threads);
} // namespace detail

} // namespace tavlo::gp
