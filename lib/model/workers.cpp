#include "model/workers.h"

#include <QRunnable>
#include <QThreadPool>

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tavlo {

namespace {

std::atomic<int> threadLimit{0};
// Beyond this many workers the memory traffic, not the work, sets the pace.
constexpr unsigned kDefaultWorkers = 8;

// The threads of every read and save, kept for a while after each: a thread
// that comes back finds the memory it freed still with its allocator, where
// a new thread starts from fresh pages. Apart from the application's global
// pool, so that work waiting there never waits for a read.
QThreadPool& workerPool()
{
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(static_cast<int>(2 * kDefaultWorkers));
        return p;
    }();
    return *pool;
}

// One share of the work on a pool thread; the caller waits for it.
class Share : public QRunnable {
public:
    explicit Share(const std::function<void()>& work) : work_(work) { setAutoDelete(false); }

    void run() override
    {
        work_();
        std::lock_guard lock(mutex_);
        done_ = true;
        ended_.notify_all();
    }

    void wait()
    {
        std::unique_lock lock(mutex_);
        ended_.wait(lock, [this] { return done_; });
    }

private:
    const std::function<void()>& work_;
    std::mutex mutex_;
    std::condition_variable ended_;
    bool done_ = false;
};

// The cores this process may run on (its CPU affinity, which taskset, cgroup
// cpusets and containers narrow), else the machine's.
int usableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0)
            return count;
    }
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

} // namespace

namespace detail {

void setWorkerThreads(int threads)
{
    threadLimit.store(std::max(0, threads));
}

} // namespace detail

int workerThreads(int units)
{
    int workers = threadLimit.load();
    if (workers == 0)
        workers = std::clamp(usableCores(), 1, static_cast<int>(kDefaultWorkers));
    return std::max(1, std::min(workers, units));
}

void runOnWorkers(int workers, const std::function<void()>& work)
{
    // Shares start only on threads free right now, never queued behind
    // other work: the calling thread takes whatever no share picked up.
    std::vector<std::unique_ptr<Share>> shares;
    shares.reserve(static_cast<std::size_t>(std::max(0, workers - 1)));
    QThreadPool& pool = workerPool();
    for (int i = 1; i < workers; ++i) {
        auto share = std::make_unique<Share>(work);
        if (!pool.tryStart(share.get()))
            break;
        shares.push_back(std::move(share));
    }
    work();
    for (const auto& share : shares)
        share->wait();
}

} // namespace tavlo
