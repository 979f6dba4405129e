// The database writer thread on a real project file: batching thresholds, the drain at
// stop, ordering, restarts and failures.
#include "EngineTestSupport.h"
#include "LogCapture.h"
#include "ProjectDatabase.h"
#include "SqliteCursor.h"
#include "SqliteStatement.h"
#include "StoreFaults.h"
#include "TestSupport.h"
#include "ofLog.h"
#include "ofxTarsinoDBInput.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace {

using enginetest::countRows;

PlacementRecord numbered(int n) {
    PlacementRecord record;
    record.tex.assign(1, u'g');
    record.colRange = n;  // the push order, read back from the table
    record.m[12] = static_cast<float>(n);
    return record;
}

// The statistics a run would push with its n-th glyph (from 1).
AnalysisStatistics statisticsAfter(int n) { return {n, n / 3, static_cast<float>(n) / 128, 100 - n / 3}; }

std::vector<int> storedOrder(ProjectDatabase& db) {
    std::unique_ptr<sqlitepp::SqliteStatement> s(
        db.getConnection().createStatement("SELECT colRange FROM tarsino_data ORDER BY id"));
    std::unique_ptr<sqlitepp::SqliteCursor> c(s->createCursor());
    std::vector<int> order;
    while (c->next()) order.push_back(c->getInt(0));
    return order;
}

bool waitUntil(const std::function<bool()>& condition) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        ofThread::sleep(5);
    }
    return true;
}

// Stops the writer as the worker's finish does: stop, then poll running.
void stopAndWait(ofxTarsinoDBInput& writer) {
    writer.stop();
    ASSERT_TRUE(waitUntil([&] { return !writer.running; }));
    writer.waitForThread();
}

}  // namespace

// Batches go in only while more than 30 wait; the rest at the stop, one by one, in
// push order. One writer serves the runs in turn, its printed total starting at 0 each.
TEST(ofxTarsinoDBInput, ThresholdsDrainAndRestart) {
    struct Case {
        int queued;
        int storedWhileRunning;
        std::string printed;
    };
    const Case cases[] = {
        {0, 0, ""},
        {30, 0, ""},
        {31, 30, "DB INSERTED 30\n"},
        {61, 60, "DB INSERTED 30\nDB INSERTED 60\n"},
    };
    TempDir dir;
    ofxTarsinoDBInput writer;
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.queued);
        ProjectDatabase db;
        db.open(dir.file("run" + std::to_string(run++) + ".osproj"));
        writer.setDatabase(&db);
        for (int i = 0; i < c.queued; ++i) writer.push(numbered(i));

        testing::internal::CaptureStdout();
        writer.start(true);
        EXPECT_TRUE(writer.running);
        ASSERT_TRUE(waitUntil([&] { return countRows(db, "tarsino_data") == c.storedWhileRunning; }));
        // Several polls later nothing more has gone in: what is left stays queued.
        ofThread::sleep(3 * ofxTarsinoDBInput::pollMillis);
        EXPECT_EQ(countRows(db, "tarsino_data"), c.storedWhileRunning);
        EXPECT_EQ(writer.queuedCount(), static_cast<size_t>(c.queued - c.storedWhileRunning));

        stopAndWait(writer);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
        EXPECT_EQ(writer.queuedCount(), 0u);
        EXPECT_EQ(writer.failure(), "");
        std::vector<int> order = storedOrder(db);
        ASSERT_EQ(order.size(), static_cast<size_t>(c.queued));
        for (int i = 0; i < c.queued; ++i) EXPECT_EQ(order[i], i);
    }
}

// Each batch, and each row stored alone at the stop, goes in with the statistics its last
// record was pushed with: the settings row never counts a glyph that is still queued.
TEST(ofxTarsinoDBInput, EachStoreWritesTheStatisticsOfItsLastRecord) {
    struct Case {
        int queued;
        int storedWhileRunning;
    };
    const Case cases[] = {{31, 30}, {61, 60}, {30, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.queued);
        TempDir dir;
        ProjectDatabase db;
        db.open(dir.file("p.osproj"));
        ProjectSettings settings;
        db.saveInfo(settings);
        const AnalysisStatistics before = AnalysisStatistics::of(settings);
        ofxTarsinoDBInput writer;
        writer.setDatabase(&db);
        for (int i = 1; i <= c.queued; ++i) writer.push(numbered(i), statisticsAfter(i));

        testing::internal::CaptureStdout();
        writer.start(true);
        ASSERT_TRUE(waitUntil([&] { return countRows(db, "tarsino_data") == c.storedWhileRunning; }));
        ofThread::sleep(2 * ofxTarsinoDBInput::pollMillis);
        const AnalysisStatistics running = c.storedWhileRunning ? statisticsAfter(c.storedWhileRunning) : before;
        EXPECT_EQ(enginetest::statisticsIn(db), running);
        EXPECT_EQ(writer.storedStatistics().has_value(), c.storedWhileRunning > 0);

        stopAndWait(writer);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(countRows(db, "tarsino_data"), c.queued);
        EXPECT_EQ(enginetest::statisticsIn(db), statisticsAfter(c.queued));
        ASSERT_TRUE(writer.storedStatistics().has_value());
        EXPECT_EQ(*writer.storedStatistics(), statisticsAfter(c.queued));
        EXPECT_EQ(countRows(db, "tarsino_info"), 1);
    }
}

// Records pushed while batches are stored keep their order across batches and singles.
TEST(ofxTarsinoDBInput, PushesDuringARunKeepTheirOrder) {
    TempDir dir;
    ProjectDatabase db;
    db.open(dir.file("p.osproj"));
    ofxTarsinoDBInput writer;
    writer.setDatabase(&db);
    testing::internal::CaptureStdout();
    writer.start(true);
    PlacementRecord record;
    for (int i = 0; i < 200; ++i) {
        record = numbered(i);
        writer.push(record);
        record.colRange = -1;  // the caller may change its record at once
        if (i % 50 == 0) ofThread::sleep(20);
    }
    ASSERT_TRUE(waitUntil([&] { return writer.queuedCount() <= 30; }));
    stopAndWait(writer);
    testing::internal::GetCapturedStdout();
    std::vector<int> order = storedOrder(db);
    ASSERT_EQ(order.size(), 200u);
    for (int i = 0; i < 200; ++i) ASSERT_EQ(order[i], i);
}

// A failing insert ends the body: running drops, the failure is readable and logged
// by the kit, and no record is stored twice, leaked or handed to the next run. The
// records of the failed statement stay queued with the rest, for the retry.
TEST(ofxTarsinoDBInput, FailingInsertsEndTheRunVisibly) {
    struct Case {
        const char* name;
        int queued;
        std::function<void(ProjectDatabase&)> breakIt;
        bool failsBeforeStop;
        std::string failure;
        int code;  // the store's, taken at the failing call
        size_t leftQueued;
    };
    const Case cases[] = {
        {"table dropped, batch insert", 31,
         [](ProjectDatabase& db) {
             std::unique_ptr<sqlitepp::SqliteStatement> s(db.getConnection().createStatement("DROP TABLE tarsino_data"));
             s->execute();
         },
         true, "SqliteStatement::checkResult() : no such table: tarsino_data", SQLITE_ERROR, 31},
        {"database closed, single inserts", 5, [](ProjectDatabase& db) { db.close(); }, false,
         "ProjectDatabase::insert() : no project file is open", SQLITE_MISUSE, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        ProjectDatabase db;
        db.open(dir.file("p.osproj"));
        c.breakIt(db);
        LogCapture log(OF_LOG_FATAL_ERROR);
        ofxTarsinoDBInput writer;
        writer.setDatabase(&db);
        for (int i = 0; i < c.queued; ++i) writer.push(numbered(i));
        writer.start(true);
        if (c.failsBeforeStop) {
            ASSERT_TRUE(waitUntil([&] { return !writer.running; }));
        } else {
            ofThread::sleep(ofxTarsinoDBInput::pollMillis / 2);
            EXPECT_TRUE(writer.running);
        }
        stopAndWait(writer);
        EXPECT_FALSE(writer.isRunning());
        EXPECT_EQ(writer.failure(), c.failure);
        EXPECT_EQ(writer.storeFailure().subject, UseFailure::Subject::ProjectFile);
        EXPECT_EQ(writer.storeFailure().code, c.code);
        EXPECT_EQ(writer.lastException(), c.failure);
        EXPECT_EQ(log.lines(), std::vector<std::string>{"fatal ofThreadErrorLogger::exception: " + c.failure});
        EXPECT_EQ(writer.queuedCount(), c.leftQueued);

        // The next run starts clean: nothing of the failed run reaches its file.
        ProjectDatabase next;
        next.open(dir.file("next.osproj"));
        writer.setDatabase(&next);
        EXPECT_EQ(writer.queuedCount(), 0u);
        EXPECT_EQ(writer.failure(), "");
        writer.start(true);
        writer.push(numbered(7));
        stopAndWait(writer);
        EXPECT_EQ(storedOrder(next), std::vector<int>{7});
    }
}

// Destroyed mid-run (the window closed during an analysis): no hang, no crash, and the
// queued records are dropped without touching the database.
TEST(ofxTarsinoDBInput, DestroyedWhileRunningDropsItsQueue) {
    TempDir dir;
    ProjectDatabase db;
    db.open(dir.file("p.osproj"));
    {
        ofxTarsinoDBInput writer;
        writer.setDatabase(&db);
        writer.start(true);
        for (int i = 0; i < 10; ++i) writer.push(numbered(i));
        ASSERT_TRUE(writer.running);
    }
    EXPECT_EQ(countRows(db, "tarsino_data"), 0);
}

// A writer on a project file whose inserts can be held up or refused.
class FaultyStore : public ::testing::Test {
protected:
    void SetUp() override {
        db.open(dir.file("p.osproj"));
        faults = std::make_unique<enginetest::StoreFaults>(db);
        writer.setDatabase(&db);
    }
    void TearDown() override {
        faults->open();
        if (writer.isThreadAlive()) {
            writer.stop();
            writer.waitForThread();
        }
    }

    TempDir dir;
    ProjectDatabase db;
    std::unique_ptr<enginetest::StoreFaults> faults;
    ofxTarsinoDBInput writer;
};

// A stop asked while batches are stored: the queue is first worked down to 30 or fewer
// in batches, and only the rest goes in one by one.
TEST_F(FaultyStore, StopDuringABatchStoresTheOtherBatchesFirst) {
    enginetest::StoreFaults& faults = *this->faults;
    for (int i = 0; i < 100; ++i) writer.push(numbered(i));
    faults.hold();
    testing::internal::CaptureStdout();
    writer.start(true);
    ASSERT_TRUE(waitUntil([&] { return faults.waiting(); }));  // inside the first batch
    EXPECT_EQ(writer.queuedCount(), 70u);
    writer.stop();
    faults.open();
    ASSERT_TRUE(waitUntil([&] { return !writer.running; }));
    writer.waitForThread();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "DB INSERTED 30\nDB INSERTED 60\nDB INSERTED 90\n");
    EXPECT_EQ(writer.storedCount(), 100u);
    std::vector<int> order = storedOrder(db);
    ASSERT_EQ(order.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(order[i], i);
}

// While the writer is held up, pushing waits once queueLimit records are queued, and goes
// on as soon as there is room; nothing is lost or reordered.
TEST_F(FaultyStore, QueueStaysBoundedWhileNothingIsWritten) {
    enginetest::StoreFaults& faults = *this->faults;
    faults.hold();
    testing::internal::CaptureStdout();
    writer.start(true);
    const int total = static_cast<int>(ofxTarsinoDBInput::queueLimit) + 200;
    std::atomic<int> pushed{0};
    std::thread worker([&] {
        for (int i = 0; i < total; ++i) {
            writer.push(numbered(i));
            ++pushed;
        }
    });
    ASSERT_TRUE(waitUntil([&] { return faults.waiting() && writer.queuedCount() >= ofxTarsinoDBInput::queueLimit; }));
    ofThread::sleep(3 * ofxTarsinoDBInput::pollMillis);
    EXPECT_EQ(writer.queuedCount(), ofxTarsinoDBInput::queueLimit);
    // One batch is in the writer's hands, the rest wait at the limit.
    EXPECT_EQ(pushed.load(), static_cast<int>(ofxTarsinoDBInput::queueLimit + ofxTarsinoDBInput::batchSize));
    faults.open();
    worker.join();
    stopAndWait(writer);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(writer.failure(), "");
    std::vector<int> order = storedOrder(db);
    ASSERT_EQ(order.size(), static_cast<size_t>(total));
    for (int i = 0; i < total; ++i) ASSERT_EQ(order[i], i);
}

// After a failure the queued records, those of the failed statement first, are tried once
// more: a passing fault lets them all in; a lasting one stops at its first failure and
// keeps the stored records a prefix of the pushed ones.
TEST(ofxTarsinoDBInput, RetryAfterAFailureStoresWhatTheStoreTakes) {
    struct Case {
        const char* name;
        int refusals;
        uint64_t stored;
        std::string retryFailure;
    } cases[] = {
        {"a passing fault", 1, 70, ""},
        {"a lasting fault", -1, 30, "SqliteStatement::checkResult() : database or disk is full"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        ProjectDatabase db;
        db.open(dir.file("p.osproj"));
        enginetest::StoreFaults faults(db);
        faults.refuse(30, c.refusals, SQLITE_FULL);
        LogCapture log(OF_LOG_FATAL_ERROR);
        db.saveInfo(ProjectSettings());
        ofxTarsinoDBInput writer;
        writer.setDatabase(&db);
        for (int i = 0; i < 70; ++i) writer.push(numbered(i), statisticsAfter(i + 1));
        testing::internal::CaptureStdout();
        writer.start(true);
        ASSERT_TRUE(waitUntil([&] { return !writer.running; }));
        writer.stop();
        writer.waitForThread();
        EXPECT_TRUE(writer.hasFailed());
        EXPECT_EQ(writer.failure(), "SqliteStatement::checkResult() : database or disk is full");
        EXPECT_EQ(writer.storeFailure().subject, UseFailure::Subject::ProjectFile);
        EXPECT_EQ(writer.storeFailure().code, SQLITE_FULL);
        EXPECT_EQ(writer.storedCount(), 30u);
        EXPECT_EQ(writer.queuedCount(), 40u);

        EXPECT_EQ(writer.retryQueued(), c.retryFailure);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(writer.storedCount(), c.stored);
        EXPECT_EQ(writer.queuedCount(), 70u - c.stored);
        std::vector<int> order = storedOrder(db);
        ASSERT_EQ(order.size(), c.stored);
        for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(order[i], static_cast<int>(i));
        // The settings row describes the stored rows, the retried ones included.
        EXPECT_EQ(enginetest::statisticsIn(db), statisticsAfter(static_cast<int>(c.stored)));
        EXPECT_EQ(writer.storedStatistics().value_or(AnalysisStatistics{}), statisticsAfter(static_cast<int>(c.stored)));
    }
}
