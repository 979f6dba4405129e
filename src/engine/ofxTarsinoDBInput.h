// The database writer thread: stores accepted glyphs 30 rows per statement while an
// analysis runs, and the rest one by one when it stops.
#pragma once

#include "AnalysisStatistics.h"
#include "PlacementRecord.h"
#include "UseFailure.h"
#include "ofThread.h"

#include <atomic>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class ProjectDatabase;

// Owned by the analysis worker, started for every run:
//   worker set-up:  setDatabase(db); start(true);
//   each glyph:     push(record, statistics after it);
//   while running:  hasFailed() after each step: a failed store ends the run at once;
//   worker finish:  stop(); then poll running (every 100 ms) until false, and look at
//                   storeFailure(): set when the body ended by an exception; then
//                   retryQueued() tries what the failure left queued once more.
// The ofThread mutex guards the queue and nothing else.
//
// The writer stores the records in push order and stops at its first failure, so the
// stored records are always the first storedCount() pushed since setDatabase; those of
// a failed statement go back to the front of the queue. Each batch (and each single
// row) goes in with the statistics its last record was pushed with, in one transaction,
// so the settings row always describes the glyph rows the file holds.
class ofxTarsinoDBInput : public ofThread {
public:
    // Records go in batches only while more than this many are queued.
    static constexpr size_t batchSize = 30;
    static constexpr long pollMillis = 100;
    // push waits while this many records are queued and the writer is still working
    // (a disk or a lock holding the writer up), so the queue stays bounded.
    static constexpr size_t queueLimit = 2048;

    ofxTarsinoDBInput() = default;
    // Frees every record still queued. A thread still alive is stopped and waited for
    // first, its queue dropped without touching the database (which may be gone).
    ~ofxTarsinoDBInput() override;

    // Sets the database and clears running and the last failure; frees records a failed
    // run left queued (they belong to that run's file). Worker thread, before start.
    void setDatabase(ProjectDatabase* db);
    // Sets running before the thread exists, so a stop right after start cannot see a
    // stale false; then starts the thread (ofThread::start). Returns whether it runs;
    // when the thread cannot be made, running is false again and nothing will be stored.
    bool start(bool blocking = true);

    // Queues a copy of the record (copied before the mutex is taken) with the run's
    // statistics once it and every record before it are stored; while queueLimit
    // records wait and the writer is alive and has not failed, first waits for room.
    // Worker thread; the caller may change its record at once. Throws std::bad_alloc only.
    void push(const PlacementRecord& record, const AnalysisStatistics& after) { queueCopy(record, after); }
    // The same without statistics: only the row is stored.
    void push(const PlacementRecord& record) { queueCopy(record, std::nullopt); }
    void push(const PlacementRecord* record) { push(*record); }

    // Records waiting in the queue. Any thread.
    size_t queuedCount();
    // The exception that ended the last run's body, with the store's code (empty when
    // none did); failure() is its text. Read it once running is false. Any thread.
    UseFailure storeFailure() const;
    std::string failure() const { return storeFailure().text(); }
    // Whether a store failed in this run (the body has ended or is ending). Any thread;
    // cheap enough to ask after every placement step.
    bool hasFailed() const { return failed_.load(); }
    // Records stored since setDatabase. Any thread.
    uint64_t storedCount() const { return stored_.load(); }
    // The statistics stored with the last stored record that carried them since
    // setDatabase; none before. Any thread.
    std::optional<AnalysisStatistics> storedStatistics() const;

    // After the body has ended by a failure: stores what is queued once more, in
    // batches while more than batchSize wait and then one by one, and stops at the
    // first failure, which it returns (empty when everything went in). The records it
    // could not store stay queued until the next setDatabase. Worker thread, with the
    // writer's thread ended.
    std::string retryQueued();

    // True from start until the queue has been stored, or until the body ended by an
    // exception. Written by the writer, read by the worker.
    std::atomic<bool> running{false};

protected:
    void threadedFunction() override;

private:
    // A queued record, owned, and the statistics it was pushed with.
    struct Queued {
        PlacementRecord* record = nullptr;
        std::optional<AnalysisStatistics> after;
    };

    void queueCopy(const PlacementRecord& record, const std::optional<AnalysisStatistics>& after);
    void writeUntilStopped();
    // Stores one batch or one record; on failure puts them back at the front of the
    // queue and rethrows. Frees what it stored.
    void storeBatch(std::vector<Queued>& batch, int& total);
    void storeOne(Queued next);
    void noteStored(size_t records, const std::optional<AnalysisStatistics>& after);
    // Takes the oldest batchSize records off the queue when more than batchSize wait.
    bool takeBatch(std::vector<Queued>& batch);
    bool takeOne(Queued& next);
    void freeQueue();

    std::vector<Queued> queue;
    ProjectDatabase* database = nullptr;
    std::vector<PlacementRecord*> batchRecords_;  // the batch as the store takes it
    std::atomic<bool> abandon_{false};
    std::atomic<bool> failed_{false};
    std::atomic<uint64_t> stored_{0};
    mutable std::mutex failureMutex_;
    UseFailure failure_;
    mutable std::mutex storedMutex_;
    std::optional<AnalysisStatistics> storedStatistics_;
};
