// Holds the analysis worker's mutex for a scope, shared by the run and the placement step.
#pragma once

#include "ofThread.h"

#include <thread>

// Takes the thread's mutex (retrying until it is free) and gives it up at the end of the
// scope, so that a throw never leaves it held. Only the worker thread uses it, on itself.
class WorkerLock {
public:
    explicit WorkerLock(ofThread& thread) : thread_(thread) {
        while (!thread_.lock()) std::this_thread::yield();
    }
    ~WorkerLock() { thread_.unlock(); }
    WorkerLock(const WorkerLock&) = delete;
    WorkerLock& operator=(const WorkerLock&) = delete;

private:
    ofThread& thread_;
};
