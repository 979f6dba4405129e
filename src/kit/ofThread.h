// A thread with a mutex and a running flag, on std::thread.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

// The thread runs threadedFunction() inside an exception guard: an exception that
// escapes it is logged as a fatal error under "ofThreadErrorLogger::exception" with
// its text ("Unknown exception." when it is not a std::exception), then the running
// flag is cleared. The flag is also cleared when threadedFunction returns.
//
// Destroying the object neither stops nor waits for a thread that has ended: the owner
// stops it and waits (waitForThread) before destruction. As a last resort, a body still
// running at destruction is asked to stop and waited for (logged as an error), since
// it would otherwise use a destroyed object.
class ofThread {
public:
    ofThread();
    virtual ~ofThread();
    ofThread(const ofThread&) = delete;
    ofThread& operator=(const ofThread&) = delete;

    // Starts the thread and sets the running flag; returns whether a new thread runs.
    // With blocking true, lock() waits for the mutex; otherwise it only tries. Starting
    // while the thread still runs logs the warning " - Cannot start, thread already
    // running." and returns false. A thread the system cannot make (a thread or process
    // limit) is logged as an error and returns false, the running flag cleared.
    bool start(bool blocking = true);
    // Clears the running flag: a polite request that threadedFunction checks.
    void stop();
    // Whether the running flag is set. Any thread.
    bool isRunning() const { return running_.load(); }
    // Waits until the thread has ended (joins it). Not from the thread itself.
    void waitForThread();
    // Whether the thread's body has not yet returned (or thrown).
    bool isThreadAlive() const { return alive_.load(); }

    // The thread's mutex. lock returns whether the mutex was taken.
    bool lock();
    void unlock();
    std::mutex& getMutex() { return mutex_; }

    // Sleeps the calling thread.
    static void sleep(long milliseconds);

    // The text of the exception that ended the last run, empty when it ended normally.
    std::string lastException() const;

    // Test seam, process-wide: a system that has no thread left for this process. After
    // `passingStarts` more starts (of any ofThread, from any thread), the next
    // `failingStarts` fail as std::thread does then (EAGAIN). Reset with TestHooks{}.
    struct TestHooks {
        int passingStarts = 0;
        int failingStarts = 0;
    };
    static void setTestHooks(const TestHooks& hooks);

protected:
    virtual void threadedFunction() = 0;

private:
    void run();

    std::thread thread_;
    std::mutex mutex_;
    std::atomic<bool> running_{false};
    std::atomic<bool> alive_{false};
    std::atomic<bool> blocking_{true};
    mutable std::mutex exceptionMutex_;
    std::string lastException_;
};
