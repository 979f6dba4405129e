// The candidate scan's helper threads.
#include "ScanPool.h"

#include <system_error>

void ScanPool::start(int helpers) {
    stop();
    uint64_t current;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = false;
        current = generation_;
    }
    for (int i = 0; i < helpers; ++i) {
        try {
            // A new helper waits for the next job, not the last one of an earlier run.
            threads_.emplace_back(&ScanPool::helperLoop, this, current);
        } catch (const std::system_error&) {
            break;  // fewer helpers: the scan is only slower
        }
    }
}

void ScanPool::stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
    threads_.clear();
}

void ScanPool::work() {
    for (int part = next_.fetch_add(1); part < parts_; part = next_.fetch_add(1)) job_(context_, part);
}

void ScanPool::helperLoop(uint64_t seen) {
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
            if (stopping_) return;
            seen = generation_;
        }
        work();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ++finished_;
        }
        done_.notify_one();
    }
}

void ScanPool::run(int parts, Job job, void* context) {
    if (threads_.empty()) {
        for (int part = 0; part < parts; ++part) job(context, part);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        job_ = job;
        context_ = context;
        parts_ = parts;
        next_.store(0);
        finished_ = 0;
        ++generation_;
    }
    wake_.notify_all();
    work();
    // Every helper takes part in every job, if only to find nothing left: none can still
    // be looking at this one when the next is posted.
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [&] { return finished_ == threads_.size(); });
}
