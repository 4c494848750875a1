#include "files/scorerelease.h"

#include <mutex>
#include <utility>
#include <vector>

namespace tavlo::files {

ScoreReleaser::ScoreReleaser()
{
    worker.setMaxThreadCount(1);
    worker.setExpiryTimeout(-1); // keep the thread: releases come with every open
}

ScoreReleaser::~ScoreReleaser()
{
    waitForDone();
}

void ScoreReleaser::release(std::shared_ptr<const void> owner)
{
    if (!owner)
        return;
    // The holder is shared by the copies std::function may make; the one
    // reference to the object itself goes when the task has run.
    auto holder = std::make_shared<std::shared_ptr<const void>>(std::move(owner));
    worker.start([holder] { holder->reset(); });
}

void ScoreReleaser::waitForDone()
{
    worker.waitForDone();
}

void ScoreReleaser::keepUntilExit(std::shared_ptr<const void> owner)
{
    if (!owner)
        return;
    // Never freed, and reachable to the end: no leak to a leak checker.
    static auto* const kept = new std::vector<std::shared_ptr<const void>>;
    static std::mutex guard;
    std::lock_guard lock(guard);
    kept->push_back(std::move(owner));
}

} // namespace tavlo::files
