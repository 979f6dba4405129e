// The kit's logger: one line per message on standard error, "[level] module: message".
// Safe to call from any thread.
#pragma once

#include <functional>
#include <string>

enum ofLogLevel { OF_LOG_VERBOSE, OF_LOG_NOTICE, OF_LOG_WARNING, OF_LOG_ERROR, OF_LOG_FATAL_ERROR, OF_LOG_SILENT };

void ofLog(ofLogLevel level, const std::string& module, const std::string& message);

inline void ofLogNotice(const std::string& module, const std::string& message) { ofLog(OF_LOG_NOTICE, module, message); }
inline void ofLogWarning(const std::string& module, const std::string& message) { ofLog(OF_LOG_WARNING, module, message); }
inline void ofLogError(const std::string& module, const std::string& message) { ofLog(OF_LOG_ERROR, module, message); }
inline void ofLogFatalError(const std::string& module, const std::string& message) { ofLog(OF_LOG_FATAL_ERROR, module, message); }

// Messages below this level are dropped. Default: OF_LOG_NOTICE.
void ofSetLogLevel(ofLogLevel level);

// Also hands every message that passes the level to the given sink (empty: none).
// Lets a caller show or collect log lines; the sink may be called from any thread.
using ofLogSink = std::function<void(ofLogLevel, const std::string& module, const std::string& message)>;
void ofSetLogSink(ofLogSink sink);

const char* ofLogLevelName(ofLogLevel level);
