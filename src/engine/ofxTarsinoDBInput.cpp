// The database writer thread.
#include "ofxTarsinoDBInput.h"

#include "ProjectDatabase.h"

#include <cassert>
#include <cstdio>
#include <exception>
#include <memory>

namespace {

// Clears a flag when the scope ends, by return or by exception.
class ClearOnExit {
public:
    explicit ClearOnExit(std::atomic<bool>& flag) : flag_(flag) {}
    ~ClearOnExit() { flag_ = false; }
    ClearOnExit(const ClearOnExit&) = delete;
    ClearOnExit& operator=(const ClearOnExit&) = delete;

private:
    std::atomic<bool>& flag_;
};

}  // namespace

ofxTarsinoDBInput::~ofxTarsinoDBInput() {
    if (isThreadAlive()) {
        // Destroyed during a run: the database may already be gone, so the body drops
        // what is queued instead of storing it.
        abandon_ = true;
        stop();
        waitForThread();
    }
    freeQueue();
}

void ofxTarsinoDBInput::setDatabase(ProjectDatabase* db) {
    database = db;
    running = false;
    failed_ = false;
    stored_ = 0;
    {
        std::lock_guard<std::mutex> guard(failureMutex_);
        failure_ = UseFailure();
    }
    {
        std::lock_guard<std::mutex> guard(storedMutex_);
        storedStatistics_.reset();
    }
    // Left by a run that failed: they belong to that run's file, not to the next one.
    if (!isThreadAlive()) freeQueue();
}

bool ofxTarsinoDBInput::start(bool blocking) {
    if (isThreadAlive()) return ofThread::start(blocking);  // logs that it already runs
    running = true;
    if (ofThread::start(blocking)) return true;
    running = false;  // the thread could not be made
    return false;
}

void ofxTarsinoDBInput::queueCopy(const PlacementRecord& record, const std::optional<AnalysisStatistics>& after) {
    // Copy outside the lock: the writer never waits for an allocation.
    auto copy = std::make_unique<PlacementRecord>(record);
    std::unique_lock<std::mutex> guard(getMutex());
    // A writer held up (a lock of another program, a slow disk) must not let the
    // queue grow without bound; a writer that failed or ended takes no more, and its
    // owner ends the run.
    while (queue.size() >= queueLimit && isThreadAlive() && !failed_ && !abandon_) {
        guard.unlock();
        sleep(1);
        guard.lock();
    }
    queue.push_back(Queued{copy.get(), after});
    copy.release();
}

size_t ofxTarsinoDBInput::queuedCount() {
    std::lock_guard<std::mutex> guard(getMutex());
    return queue.size();
}

UseFailure ofxTarsinoDBInput::storeFailure() const {
    std::lock_guard<std::mutex> guard(failureMutex_);
    return failure_;
}

std::optional<AnalysisStatistics> ofxTarsinoDBInput::storedStatistics() const {
    std::lock_guard<std::mutex> guard(storedMutex_);
    return storedStatistics_;
}

void ofxTarsinoDBInput::threadedFunction() {
    running = true;
    // running drops however the body ends, so a worker polling it never waits forever.
    ClearOnExit clear(running);
    try {
        writeUntilStopped();
    } catch (...) {
        {
            std::lock_guard<std::mutex> guard(failureMutex_);
            failure_ = UseFailure::of(std::current_exception());
        }
        failed_ = true;
        throw;  // the kit's guard logs it
    }
}

void ofxTarsinoDBInput::writeUntilStopped() {
    int total = 0;
    std::vector<Queued> batch;
    batch.reserve(batchSize);
    batchRecords_.reserve(batchSize);
    while (isRunning()) {
        // Batches follow one another while more than 30 wait; a stop asked meanwhile
        // is looked at only after them and one more pause.
        while (takeBatch(batch)) storeBatch(batch, total);
        sleep(pollMillis);
    }
    // The worker pushes only from its placement steps, which have all ended by now; the
    // mutex is still taken, it costs nothing and keeps the queue's rule simple.
    Queued next;
    while (takeOne(next)) storeOne(next);
}

std::string ofxTarsinoDBInput::retryQueued() {
    assert(!isThreadAlive() && "the retry runs after the writer's thread has ended");
    int total = static_cast<int>(stored_.load());
    std::vector<Queued> batch;
    try {
        while (takeBatch(batch)) storeBatch(batch, total);
        Queued next;
        while (takeOne(next)) storeOne(next);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Unknown exception.";
    }
    return "";
}

void ofxTarsinoDBInput::storeBatch(std::vector<Queued>& batch, int& total) {
    if (!abandon_) {
        batchRecords_.clear();
        for (const Queued& queued : batch) batchRecords_.push_back(queued.record);
        // What holds once the whole batch is in: the statistics of its last record.
        const std::optional<AnalysisStatistics>& after = batch.back().after;
        try {
            if (after) {
                database->insertBatch(batchRecords_, *after);
            } else {
                database->insertBatch(batchRecords_);
            }
        } catch (...) {
            // Kept, in their place at the front, for the retry at the end of the run.
            std::lock_guard<std::mutex> guard(getMutex());
            queue.insert(queue.begin(), batch.begin(), batch.end());
            batch.clear();
            throw;
        }
        noteStored(batch.size(), after);
        total += static_cast<int>(batch.size());
        std::printf("DB INSERTED %i\n", total);
    }
    for (const Queued& queued : batch) delete queued.record;
    batch.clear();
}

void ofxTarsinoDBInput::storeOne(Queued next) {
    std::unique_ptr<PlacementRecord> record(next.record);
    if (abandon_) return;
    try {
        if (next.after) {
            database->insert(*record, *next.after);
        } else {
            database->insert(*record);
        }
    } catch (...) {
        std::lock_guard<std::mutex> guard(getMutex());
        queue.insert(queue.begin(), Queued{record.release(), next.after});
        throw;
    }
    noteStored(1, next.after);
}

void ofxTarsinoDBInput::noteStored(size_t records, const std::optional<AnalysisStatistics>& after) {
    if (after) {
        std::lock_guard<std::mutex> guard(storedMutex_);
        storedStatistics_ = after;
    }
    stored_ += records;
}

bool ofxTarsinoDBInput::takeBatch(std::vector<Queued>& batch) {
    std::lock_guard<std::mutex> guard(getMutex());
    if (queue.size() <= batchSize) return false;
    batch.assign(queue.begin(), queue.begin() + batchSize);
    queue.erase(queue.begin(), queue.begin() + batchSize);
    return true;
}

bool ofxTarsinoDBInput::takeOne(Queued& next) {
    std::lock_guard<std::mutex> guard(getMutex());
    if (queue.empty()) return false;
    next = queue.front();
    queue.erase(queue.begin());
    return true;
}

void ofxTarsinoDBInput::freeQueue() {
    std::lock_guard<std::mutex> guard(getMutex());
    for (const Queued& queued : queue) delete queued.record;
    queue.clear();
}
