// Stored glyphs drawn at random, for the tests and benchmarks that need many of them:
// texts picked evenly, log-uniform em sizes, any angle, scattered positions, random colours.
// Header-only, so the benchmarks can use it too.
#pragma once

#include "PlacementRecord.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

// How the glyphs are drawn. The draws come in a fixed order per glyph (text, size, angle,
// x, y, red, green, blue, then the colour spread if asked), so a seed always gives the same
// glyphs: the benchmarks compare their results against runs recorded from them.
struct GlyphScatter {
    uint32_t seed = 0;
    std::vector<std::u16string> texts;  // picked evenly
    // With words: one draw decides first whether a word stands instead of one of the texts.
    std::vector<std::u16string> words;
    float wordShare = 0;
    // Em sizes, log-uniform between the two, in pixels of which pixelsPerUnit make one unit of
    // the matrix (the analysis font's em is 682.7 of its units: 512 points at 96 dpi).
    float smallestEm = 1, largestEm = 1;
    float pixelsPerUnit = 1;
    float angleFrom = 0, angleTo = 6.2831853f;
    // From a uniform draw in 0..1 to the position in matrix units.
    std::function<float(float)> x = [](float u) { return u; };
    std::function<float(float)> y = [](float u) { return u; };
    // Font size and colour spread as an analysis stores them (one more draw per glyph);
    // otherwise they stay as in the base record.
    bool sizeAndRange = false;
};

// n glyphs drawn as `how` says, each starting from `base`.
inline std::vector<PlacementRecord> scatterGlyphs(int n, const GlyphScatter& how, const PlacementRecord& base = {}) {
    std::mt19937 rng(how.seed);
    std::uniform_real_distribution<float> unit(0, 1), angle(how.angleFrom, how.angleTo);
    std::vector<PlacementRecord> out(static_cast<size_t>(n), base);
    for (PlacementRecord& r : out) {
        const bool word = !how.words.empty() && unit(rng) < how.wordShare;
        r.tex = word ? how.words[rng() % how.words.size()] : how.texts[rng() % how.texts.size()];
        const float em = std::exp(std::log(how.smallestEm) +
                                  unit(rng) * (std::log(how.largestEm) - std::log(how.smallestEm)));
        const float k = em / 682.7f / how.pixelsPerUnit;
        const float a = angle(rng);
        const float x = how.x(unit(rng));
        const float y = how.y(unit(rng));
        const float m[16] = {std::cos(a) * k, std::sin(a) * k, 0, 0, -std::sin(a) * k, std::cos(a) * k, 0, 0,
                             0, 0, 1, 0, x, y, 0, 1};
        std::copy(m, m + 16, r.m);
        r.r = unit(rng);
        r.g = unit(rng);
        r.b = unit(rng);
        if (how.sizeAndRange) {
            r.fontSize = k * 512;
            r.colRange = static_cast<int>(unit(rng) * 100);
        }
    }
    return out;
}
