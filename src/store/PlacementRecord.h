// One placed glyph: its placement matrix, text, colour, size and colour spread.
#pragma once

#include <cstdint>
#include <string>

// The in-memory form of one row of the glyph table. Copying copies every field.
struct PlacementRecord {
    // 4 x 4 matrix in glMultMatrixf order (translation in 12 to 14), mapping the
    // analysis font's outline coordinates to picture coordinates divided by the
    // analysis width.
    float m[16] = {};
    std::u16string tex;       // one character or one word (UTF-16)
    float r = 0.0f;           // colour, 0 to 1
    float g = 0.0f;
    float b = 0.0f;
    float fontSize = 0.0f;    // font size divided by the analysis width
    int32_t colRange = 0;     // colour spread under the glyph, a whole number
};
