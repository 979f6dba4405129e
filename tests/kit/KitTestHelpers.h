// Helpers for the platform layer's tests: log capture and pixel access.
#pragma once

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

// Channels of pixel (x, y), unused ones 0.
inline std::array<int, 4> pixelAt(const ofPixels& p, int x, int y) {
    std::array<int, 4> out{0, 0, 0, 0};
    int n = p.getNumChannels();
    const unsigned char* d = p.data() + (static_cast<size_t>(y) * p.getWidth() + x) * n;
    for (int i = 0; i < n; ++i) out[static_cast<size_t>(i)] = d[i];
    return out;
}
