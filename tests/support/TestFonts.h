// The fonts the tests and benchmarks draw with: copies in tests/data/fonts, so no result
// depends on what the machine has installed. Header-only, so the benchmarks can use it too.
#pragma once

#include "AnalysisFont.h"
#include "ofxTrueTypeFontUL2.h"

#include <filesystem>
#include <stdexcept>
#include <string>

// A font from tests/data/fonts (their licences lie beside them). Throws, naming the file,
// when it is missing, so the test fails at once.
inline std::string testFont(const std::string& name) {
    const std::string path = std::string(TEST_PICTURES_DIR) + "/fonts/" + name;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) throw std::runtime_error("missing test fixture: " + path);
    return path;
}

// A DejaVu face from tests/data/fonts/dejavu, e.g. "DejaVuSans.ttf": the folder the tests'
// fontconfig file lists, so a face named by file and one found by family are the same file.
inline std::string dejaVuFont(const std::string& file) { return testFont("dejavu/" + file); }

// The analysis font as the program loads it (loadAnalysisFont), from DejaVu Sans.
inline ofxTrueTypeFontUL2& analysisFont() {
    static ofxTrueTypeFontUL2 font;
    static const bool loaded = loadAnalysisFont(font, dejaVuFont("DejaVuSans.ttf"));
    if (!loaded) throw std::runtime_error("cannot load the analysis font");
    return font;
}
