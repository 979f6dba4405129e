// Helpers for the platform layer's tests: log capture, and pixel access as arrays.
#pragma once

#include "Rgb.h"
#include "ofLog.h"
#include "ofPixels.h"

#include <array>
#include <mutex>
#include <string>
#include <vector>

// Collects the kit's log lines while it lives.
class LogCapture {
public:
    LogCapture() {
        ofSetLogSink([this](ofLogLevel level, const std::string& module, const std::string& message) {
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

// pixel() as an array, for the tests that index the channels.
inline std::array<int, 4> pixelAt(const ofPixels& p, int x, int y) {
    const Rgb c = pixel(p, x, y);
    return {c.r, c.g, c.b, c.a};
}
