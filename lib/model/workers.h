#pragma once

// Worker threads for reading and saving scores: how many to start, and a
// way to run one piece of work on several of them.

#include "model/export.h"

#include <functional>

namespace tavlo {

// The worker threads to use for `units` pieces of work that can run side by
// side: one per core up to eight, no more than `units`, at least one (the
// calling thread alone).
TAVLO_API int workerThreads(int units);

// Runs `work` on the calling thread and on workers - 1 more threads, and
// returns when every one has ended; when fewer threads can be started, the
// ones that were and the calling thread share the work.
TAVLO_API void runOnWorkers(int workers, const std::function<void()>& work);

namespace detail {
// The most worker threads a read or save uses (0: one per usable core up to eight,
// the default; 1: everything on the calling thread). For tests and
// programs that must not start threads.
TAVLO_API void setWorkerThreads(int threads);
} // namespace detail

} // namespace tavlo
