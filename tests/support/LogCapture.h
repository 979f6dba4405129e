// What the kit logs while a test runs, for the tests that look at it.
#pragma once

#include "ofLog.h"

#include <mutex>
#include <string>
#include <vector>

// Collects the lines logged at `least` or above while it lives, each as "level module:
// message" (the level as ofLogLevelName names it). It is the kit's one log sink, so one
// lives at a time; lines may come from any thread.
class LogCapture {
public:
    explicit LogCapture(ofLogLevel least = OF_LOG_VERBOSE) {
        ofSetLogSink([this, least](ofLogLevel level, const std::string& module, const std::string& message) {
            if (level < least) return;
            std::lock_guard<std::mutex> guard(mutex_);
            lines_.push_back(std::string(ofLogLevelName(level)) + " " + module + ": " + message);
        });
    }
    ~LogCapture() { ofSetLogSink(nullptr); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> lines() const {
        std::lock_guard<std::mutex> guard(mutex_);
        return lines_;
    }
    // Whether some line contains the text.
    bool contains(const std::string& text) const {
        for (const auto& line : lines())
            if (line.find(text) != std::string::npos) return true;
        return false;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};
