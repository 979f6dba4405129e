// The kit's logger.
#include "ofLog.h"

#include <cstdio>
#include <mutex>

namespace {
// Guards both currentLevel and currentSink, and also keeps lines from different threads from
// mixing on stderr.
std::mutex logMutex;
ofLogLevel currentLevel = OF_LOG_NOTICE;
ofLogSink currentSink;
}

const char* ofLogLevelName(ofLogLevel level) {
    switch (level) {
    case OF_LOG_VERBOSE: return "verbose";
    case OF_LOG_NOTICE: return "notice";
    case OF_LOG_WARNING: return "warning";
    case OF_LOG_ERROR: return "error";
    case OF_LOG_FATAL_ERROR: return "fatal";
    case OF_LOG_SILENT: return "silent";
    }
    // Reached only by a value outside the enum.
    return "";
}

void ofLog(ofLogLevel level, const std::string& module, const std::string& message) {
    ofLogSink sink;
    {
        std::lock_guard<std::mutex> guard(logMutex);
        // Relies on the enum running from least to most severe. At level OF_LOG_SILENT nothing
        // passes, and a message sent as OF_LOG_SILENT is itself never printed.
        if (level < currentLevel || level == OF_LOG_SILENT) return;
        std::fprintf(stderr, "[%s] %s: %s\n", ofLogLevelName(level), module.c_str(), message.c_str());
        // Copied under the lock, so ofSetLogSink() can replace the sink while this call still uses
        // the old one.
        sink = currentSink;
    }
    // Outside the lock, so a sink may log itself.
    if (sink) sink(level, module, message);
}

void ofSetLogLevel(ofLogLevel level) {
    std::lock_guard<std::mutex> guard(logMutex);
    currentLevel = level;
}

void ofSetLogSink(ofLogSink sink) {
    std::lock_guard<std::mutex> guard(logMutex);
    currentSink = std::move(sink);
}
