// A few helper threads that share one job at a time with the thread that posts it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

// The analysis worker's helpers for the candidate scan: started for a run, stopped at its
// end. One thread posts jobs (run); the helpers and that thread take the job's parts in
// increasing order until none is left. Posting allocates nothing.
class ScanPool {
public:
    using Job = void (*)(void* context, int part);

    ScanPool() = default;
    ~ScanPool() { stop(); }
    ScanPool(const ScanPool&) = delete;
    ScanPool& operator=(const ScanPool&) = delete;

    // Starts `helpers` threads (none for 0 or less); stops any started before. Threads that
    // cannot be started are left out. The posting thread only.
    void start(int helpers);
    // Lets the helpers finish and joins them. Any thread but a helper; safe to repeat.
    void stop();
    int helpers() const { return static_cast<int>(threads_.size()); }

    // Runs job(context, part) for every part in [0, parts), each once, on the helpers and
    // the calling thread, parts taken in increasing order; returns when every part is done,
    // with all their effects visible to the caller. The posting thread only.
    void run(int parts, Job job, void* context);

private:
    void helperLoop(uint64_t seen);
    void work();

    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    uint64_t generation_ = 0;  // guarded by mutex_
    bool stopping_ = false;    // guarded by mutex_
    size_t finished_ = 0;      // helpers done with the current job; guarded by mutex_
    Job job_ = nullptr;
    void* context_ = nullptr;
    int parts_ = 0;
    std::atomic<int> next_{0};
};
