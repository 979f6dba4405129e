// The kit's thread: running flag, stop, locks, the exception guard and restarts.
#include "ofLog.h"
#include "ofThread.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct LogLine {
    ofLogLevel level;
    std::string module;
    std::string message;
};

// Collects log lines for the life of the test.
class LogCollector {
public:
    LogCollector() {
        // The sink runs on whichever thread logs, so lines_ is only touched under the mutex. The
        // lambda holds this, which ties the sink to the collector's lifetime.
        ofSetLogSink([this](ofLogLevel level, const std::string& module, const std::string& message) {
            std::lock_guard<std::mutex> guard(mutex_);
            lines_.push_back({level, module, message});
        });
    }
    // Takes the sink out before the members go; a later log call would otherwise write into a
    // destroyed vector.
    ~LogCollector() { ofSetLogSink(nullptr); }
    // Returns a copy made under the lock, so the caller can inspect it while other threads go on
    // logging.
    std::vector<LogLine> lines() {
        std::lock_guard<std::mutex> guard(mutex_);
        return lines_;
    }

private:
    std::mutex mutex_;
    std::vector<LogLine> lines_;
};

// A thread whose body is given by the test.
class LambdaThread : public ofThread {
public:
    // The body is handed the thread itself, so it can call isRunning, sleep or lock without
    // capturing the variable that is still being initialised.
    explicit LambdaThread(std::function<void(LambdaThread&)> body) : body_(std::move(body)) {}
    // Stopping and joining must happen here and not be left to the base class: by the time the
    // base destructor runs, body_ is gone and the override no longer applies, while the thread
    // could still be using both.
    ~LambdaThread() override {
        stop();
        waitForThread();
    }
    using ofThread::sleep;

protected:
    void threadedFunction() override { body_(*this); }

private:
    std::function<void(LambdaThread&)> body_;
};

// Polls about every millisecond and gives up after ten seconds without reporting it, so callers
// must check the outcome themselves.
void waitUntil(const std::function<bool()>& condition) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition() && std::chrono::steady_clock::now() < deadline) ofThread::sleep(1);
}

}  // namespace

TEST(ofThread, RunsUntilStoppedThenClearsItsFlags) {
    std::atomic<int> loops{0};
    LambdaThread thread([&](LambdaThread& self) {
        while (self.isRunning()) {
            ++loops;
            self.sleep(1);
        }
    });
    EXPECT_FALSE(thread.isRunning());
    thread.start();
    // Checked straight after start, when the body may not have begun yet, so start itself has to
    // set the flag.
    EXPECT_TRUE(thread.isRunning());
    // Waiting for a third loop shows that the body keeps running until told to stop.
    waitUntil([&] { return loops > 2; });
    EXPECT_TRUE(thread.isThreadAlive());
    thread.stop();
    // stop only clears the flag the body polls. The join makes the checks below independent of
    // timing.
    thread.waitForThread();
    EXPECT_FALSE(thread.isRunning());
    EXPECT_FALSE(thread.isThreadAlive());
    EXPECT_EQ(thread.lastException(), "");
}

TEST(ofThread, BodyReturningClearsTheRunningFlag) {
    LambdaThread thread([](LambdaThread&) {});
    thread.start();
    // stop is never called here, so the flag can only have been cleared by the end of the run.
    thread.waitForThread();
    EXPECT_FALSE(thread.isRunning());
}

// Whatever escapes the body is logged once as a fatal error and ends the thread.
TEST(ofThread, ExceptionGuardLogsAndClearsTheFlag) {
    struct Case {
        const char* name;
        std::function<void()> raise;
        // Expected both from lastException and as the logged message.
        std::string text;
    };
    // A thrown int carries no message of its own, so a fixed text has to take its place.
    const Case cases[] = {
        {"standard exception", [] { throw std::runtime_error("disk on fire"); }, "disk on fire"},
        {"not a standard exception", [] { throw 42; }, "Unknown exception."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the thread, so it is destroyed after it and the sink outlives anything
        // the thread logs.
        LogCollector log;
        LambdaThread thread([&](LambdaThread&) { c.raise(); });
        thread.start();
        thread.waitForThread();
        EXPECT_FALSE(thread.isRunning());
        EXPECT_FALSE(thread.isThreadAlive());
        EXPECT_EQ(thread.lastException(), c.text);
        std::vector<LogLine> lines = log.lines();
        // Fatal, because lines[0] is read next; a size of 1 also rules out logging the exception
        // twice.
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].level, OF_LOG_FATAL_ERROR);
        EXPECT_EQ(lines[0].module, "ofThreadErrorLogger::exception");
        EXPECT_EQ(lines[0].message, c.text);
    }
}

TEST(ofThread, StartWhileRunningWarnsAndKeepsTheRun) {
    LogCollector log;
    std::atomic<int> starts{0};
    LambdaThread thread([&](LambdaThread& self) {
        // Counted before the flag is looked at, so the run is counted even if stop comes before
        // the body begins.
        ++starts;
        while (self.isRunning()) self.sleep(1);
    });
    EXPECT_TRUE(thread.start());
    // The refused call must not disturb the first run: it returns false, adds one warning and
    // starts no second body.
    EXPECT_FALSE(thread.start());
    thread.stop();
    thread.waitForThread();
    EXPECT_EQ(starts, 1);
    std::vector<LogLine> lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, OF_LOG_WARNING);
    EXPECT_EQ(lines[0].message, " - Cannot start, thread already running.");
}

// A finished run leaves a joinable std::thread: starting again or destroying the object
// must join it instead of terminating the program.
TEST(ofThread, RestartsAndDestroysAfterAFinishedRunWithoutWaiting) {
    // Lives outside the inner block because the thread writes to it until its destructor has
    // joined.
    std::atomic<int> runs{0};
    {
        LambdaThread thread([&](LambdaThread&) { ++runs; });
        for (int i = 0; i < 3; ++i) {
            // Polls instead of joining, so the old std::thread is still joinable when start is
            // called. Without the wait, start could be refused because the previous run had not
            // ended.
            waitUntil([&] { return !thread.isThreadAlive(); });
            thread.start();
        }
        // Lets the third run count itself before the block ends. Nobody joins that run, so this is
        // left to the destructor.
        waitUntil([&] { return runs == 3; });
    }
    EXPECT_EQ(runs, 3);
}

TEST(ofThread, LockBlocksOrTriesAfterTheStartMode) {
    for (bool blocking : {true, false}) {
        SCOPED_TRACE(blocking ? "blocking" : "non-blocking");
        // -1 means the body has not got past lock yet; 1 means it got the mutex and 0 that it was
        // refused.
        std::atomic<int> result{-1};
        LambdaThread thread([&](LambdaThread& self) {
            bool got = self.lock();
            if (got) self.unlock();
            result = got ? 1 : 0;
        });
        // Taken before the start, so the body is certain to find the mutex held.
        thread.getMutex().lock();
        thread.start(blocking);
        if (blocking) {
            // Gives a lock that wrongly fails to wait time to show itself. A slow machine cannot
            // make the check fail, as a correct body stays blocked however long this takes.
            ofThread::sleep(20);
            EXPECT_EQ(result, -1);  // still waiting for the mutex
        } else {
            waitUntil([&] { return result != -1; });
            EXPECT_EQ(result, 0);
        }
        // Must come before the join: the blocking body waits for this mutex, so joining first
        // would hang the test.
        thread.getMutex().unlock();
        thread.waitForThread();
        // The blocking body gets the mutex once it is released. The other tried once and keeps its
        // 0.
        EXPECT_EQ(result, blocking ? 1 : 0);
    }
}

// A thread the system cannot make (a thread or process limit): start says so, nothing
// runs and no flag stays set; the error is logged with the system's reason, and a later
// start works again.
TEST(ofThread, StartThatCannotMakeTheThreadReportsIt) {
    LogCollector log;
    std::atomic<int> runs{0};
    LambdaThread thread([&](LambdaThread&) { ++runs; });
    {
        // Lives only inside this block, so it is gone before the second start.
        FailingThreadStarts refused(0, 1);
        EXPECT_FALSE(thread.start());
    }
    EXPECT_FALSE(thread.isRunning());
    EXPECT_FALSE(thread.isThreadAlive());
    // Taken before the second start, so the single line belongs to the refused one.
    std::vector<LogLine> lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, OF_LOG_ERROR);
    // The reason is the system's text for EAGAIN, which pthread_create returns when a thread limit
    // is reached.
    EXPECT_EQ(lines[0].message, "cannot start a thread: Resource temporarily unavailable");

    EXPECT_TRUE(thread.start());
    thread.waitForThread();
    // Counts the second start only, which shows that the refused one never ran the body.
    EXPECT_EQ(runs, 1);
}
