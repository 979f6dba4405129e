// A thread with a mutex and a running flag, on std::thread.
#include "ofThread.h"

#include "ofLog.h"

#include <cerrno>
#include <chrono>
#include <exception>
#include <system_error>

namespace {

std::mutex hooksMutex;
ofThread::TestHooks hooks;

// Whether the test seam has this start fail.
bool startRefused() {
    std::lock_guard<std::mutex> guard(hooksMutex);
    if (hooks.passingStarts > 0) {
        --hooks.passingStarts;
        return false;
    }
    if (hooks.failingStarts > 0) {
        --hooks.failingStarts;
        return true;
    }
    return false;
}

}  // namespace

ofThread::ofThread() = default;

void ofThread::setTestHooks(const TestHooks& newHooks) {
    std::lock_guard<std::mutex> guard(hooksMutex);
    hooks = newHooks;
}

ofThread::~ofThread() {
    if (!thread_.joinable()) return;
    if (thread_.get_id() == std::this_thread::get_id()) {
        // Destroyed from its own body: joining would deadlock.
        thread_.detach();
        return;
    }
    if (alive_.load()) {
        // The body would outlive its object; ask it to end and wait rather than let
        // std::thread terminate the program or the body use freed memory.
        ofLogError("ofThread", "destroyed while its thread runs; stopping it and waiting");
        running_ = false;
    }
    thread_.join();
}

bool ofThread::start(bool blocking) {
    if (alive_.load()) {
        ofLogWarning("ofThread", " - Cannot start, thread already running.");
        return false;
    }
    // A finished run leaves a joinable std::thread behind; assigning over it would
    // terminate the program.
    if (thread_.joinable()) thread_.join();
    blocking_ = blocking;
    {
        std::lock_guard<std::mutex> guard(exceptionMutex_);
        lastException_.clear();
    }
    running_ = true;
    alive_ = true;
    try {
        if (startRefused()) throw std::system_error(EAGAIN, std::generic_category());
        thread_ = std::thread(&ofThread::run, this);
    } catch (const std::system_error& e) {
        running_ = false;
        alive_ = false;
        ofLogError("ofThread", std::string("cannot start a thread: ") + e.what());
        return false;
    }
    return true;
}

void ofThread::stop() { running_ = false; }

void ofThread::waitForThread() {
    if (!thread_.joinable()) return;
    if (thread_.get_id() == std::this_thread::get_id()) {
        ofLogError("ofThread", "waitForThread called from the thread itself");
        return;
    }
    thread_.join();
}

bool ofThread::lock() {
    if (blocking_.load()) {
        mutex_.lock();
        return true;
    }
    return mutex_.try_lock();
}

void ofThread::unlock() { mutex_.unlock(); }

void ofThread::sleep(long milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

std::string ofThread::lastException() const {
    std::lock_guard<std::mutex> guard(exceptionMutex_);
    return lastException_;
}

void ofThread::run() {
    bool failed = true;
    std::string failure;
    try {
        threadedFunction();
        failed = false;
    } catch (const std::exception& e) {
        failure = e.what();
    } catch (...) {
        failure = "Unknown exception.";
    }
    if (failed) {
        // Nothing may escape the thread's entry: that would terminate the program.
        try {
            {
                std::lock_guard<std::mutex> guard(exceptionMutex_);
                lastException_ = failure;
            }
            ofLogFatalError("ofThreadErrorLogger::exception", failure);
        } catch (...) {
        }
    }
    running_ = false;
    alive_ = false;
}
