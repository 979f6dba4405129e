// The analysis font's load: the one size and set of options that glyphs are measured,
// placed and drawn back with.
#pragma once

#include "ofxTrueTypeFontUL2.h"

#include <string>

// Points the analysis font is loaded at: a placed glyph of scale 1 is drawn at this size.
constexpr int analysisFontSize = 512;

// Loads a face (file or family) as the analysis font: outlines, no antialiasing, no
// textures, since it is only measured and drawn as filled outlines, on either thread.
// Returns what loadFont returns. Not while another thread uses the font.
inline bool loadAnalysisFont(ofxTrueTypeFontUL2& font, const std::string& fileOrFamily) {
    return font.loadFont(fileOrFamily, analysisFontSize, false, true, 0.3f, 0, false, "");
}
