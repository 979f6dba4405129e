// The database writer thread.
#include "ofxTarsinoDBInput.h"

#include "ProjectDatabase.h"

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

// Frees the records of a batch when the scope ends, stored or not.
struct BatchOwner {
    std::vector<PlacementRecord*>& records;
    ~BatchOwner() {
        for (PlacementRecord* record : records) delete record;
        records.clear();
    }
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
    {
        std::lock_guard<std::mutex> guard(failureMutex_);
        failure_.clear();
    }
    // Left by a run that failed: they belong to that run's file, not to the next one.
    if (!isThreadAlive()) freeQueue();
}

void ofxTarsinoDBInput::start(bool blocking) {
    if (isThreadAlive()) {
        ofThread::start(blocking);  // logs that it already runs
        return;
    }
    running = true;
    ofThread::start(blocking);
    if (!isThreadAlive() && !isRunning()) running = false;  // the thread could not be made
}

void ofxTarsinoDBInput::push(const PlacementRecord& record) {
    // Copy outside the lock: the writer never waits for an allocation.
    auto copy = std::make_unique<PlacementRecord>(record);
    std::lock_guard<std::mutex> guard(getMutex());
    queue.push_back(copy.get());
    copy.release();
}

size_t ofxTarsinoDBInput::queuedCount() {
    std::lock_guard<std::mutex> guard(getMutex());
    return queue.size();
}

std::string ofxTarsinoDBInput::failure() const {
    std::lock_guard<std::mutex> guard(failureMutex_);
    return failure_;
}

void ofxTarsinoDBInput::threadedFunction() {
    running = true;
    // running drops however the body ends, so a worker polling it never waits forever.
    ClearOnExit clear(running);
    try {
        writeUntilStopped();
    } catch (const std::exception& e) {
        std::lock_guard<std::mutex> guard(failureMutex_);
        failure_ = e.what();
        throw;  // the kit's guard logs it
    } catch (...) {
        std::lock_guard<std::mutex> guard(failureMutex_);
        failure_ = "Unknown exception.";
        throw;
    }
}

void ofxTarsinoDBInput::writeUntilStopped() {
    int total = 0;
    std::vector<PlacementRecord*> batch;
    batch.reserve(batchSize);
    while (isRunning()) {
        if (takeBatch(batch)) {
            BatchOwner owner{batch};
            if (!abandon_) {
                database->insertBatch(batch);
                total += static_cast<int>(batch.size());
                std::printf("DB INSERTED %i\n", total);
            }
            continue;  // batches follow one another while more than 30 wait
        }
        sleep(pollMillis);
    }
    // The worker pushes only from its placement steps, which have all ended by now; the
    // mutex is still taken, it costs nothing and keeps the queue's rule simple.
    while (PlacementRecord* next = takeOne()) {
        std::unique_ptr<PlacementRecord> record(next);
        if (!abandon_) database->insert(*record);
    }
}

bool ofxTarsinoDBInput::takeBatch(std::vector<PlacementRecord*>& batch) {
    std::lock_guard<std::mutex> guard(getMutex());
    if (queue.size() <= batchSize) return false;
    batch.assign(queue.begin(), queue.begin() + batchSize);
    queue.erase(queue.begin(), queue.begin() + batchSize);
    return true;
}

PlacementRecord* ofxTarsinoDBInput::takeOne() {
    std::lock_guard<std::mutex> guard(getMutex());
    if (queue.empty()) return nullptr;
    PlacementRecord* record = queue.front();
    queue.erase(queue.begin());
    return record;
}

void ofxTarsinoDBInput::freeQueue() {
    std::lock_guard<std::mutex> guard(getMutex());
    for (PlacementRecord* record : queue) delete record;
    queue.clear();
}
