// The current project's inputs, settings and analysis statistics.
#pragma once

#include "RgbaColor.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

// One object, owned by the application and reached through plain pointers. Every field
// but path is a column of the settings row, in the same order.
//
// Threads: during an analysis the worker writes AnalyzedCount, AnalyzedWordCount,
// AnalyzedRate and wordCount while the main thread reads them every frame, so these
// four are atomic; every other field is only read while a run lasts.
//
// Header-only: the project store and the engine both use it, and the store's library
// does not link the engine's.
class ProjectSettings {
public:
    // Empty strings and list, srcHeight 0, then reset().
    ProjectSettings() { reset(); }
    ~ProjectSettings() = default;
    // Written out because atomics do not copy by themselves; every field is copied.
    ProjectSettings(const ProjectSettings& o) { copyFrom(o); }
    ProjectSettings& operator=(const ProjectSettings& o) {
        if (this != &o) copyFrom(o);
        return *this;
    }

    // Back to the defaults; srcHeight keeps its value. Main thread, no run active.
    void reset() {
        path.clear();
        srcImageName.clear();
        maskImageName.clear();
        fontName.clear();
        srcWidth = 0;
        wordMode = false;
        wordList = u"Words,String,alt";
        wordCount = 100;
        wordEnableRotation = false;
        // The digit 0 stands both before 1 and after 9: 63 characters.
        charList = u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ01234567890";
        charEnableRotation = true;
        minFontSize = 2.0f;
        colorRangeStart = 20;
        colorRangeEnd = 256;
        AnalyzedCount = 0;
        AnalyzedWordCount = 0;
        AnalyzedRate = 0.0f;
        BackGroundColor.set(0, 255);
    }

    std::string path;                  // project file; not stored in it
    std::string srcImageName;          // source image path (UTF-8)
    std::string maskImageName;         // mask image path; empty for none
    std::vector<std::string> fontName; // font paths: main face first, then fallbacks
    uint64_t srcWidth = 0;             // palette width; 0 = the source image's width
    uint64_t srcHeight = 0;            // palette height
    bool wordMode = false;             // words only, never single characters
    std::u16string wordList;           // words separated by ","
    std::atomic<int32_t> wordCount{0}; // words still to place before characters
    bool wordEnableRotation = false;
    std::u16string charList;           // characters placed one at a time in turn
    bool charEnableRotation = true;
    float minFontSize = 0.0f;          // sizes tried stay above this
    int32_t colorRangeStart = 0;       // colour tolerance a run starts with
    int32_t colorRangeEnd = 0;         // highest tolerance it widens to
    std::atomic<int32_t> AnalyzedCount{0};      // placed characters ("Num of Chars :")
    std::atomic<int32_t> AnalyzedWordCount{0};  // placed words
    std::atomic<float> AnalyzedRate{0.0f};      // covered fraction, 0 to 1
    RgbaColor BackGroundColor;         // stored without its alpha

private:
    void copyFrom(const ProjectSettings& o) {
        path = o.path;
        srcImageName = o.srcImageName;
        maskImageName = o.maskImageName;
        fontName = o.fontName;
        srcWidth = o.srcWidth;
        srcHeight = o.srcHeight;
        wordMode = o.wordMode;
        wordList = o.wordList;
        wordCount = o.wordCount.load();
        wordEnableRotation = o.wordEnableRotation;
        charList = o.charList;
        charEnableRotation = o.charEnableRotation;
        minFontSize = o.minFontSize;
        colorRangeStart = o.colorRangeStart;
        colorRangeEnd = o.colorRangeEnd;
        AnalyzedCount = o.AnalyzedCount.load();
        AnalyzedWordCount = o.AnalyzedWordCount.load();
        AnalyzedRate = o.AnalyzedRate.load();
        BackGroundColor = o.BackGroundColor;
    }
};
