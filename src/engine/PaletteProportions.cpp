// The palette's proportions, in the single-precision arithmetic the stored glyphs were placed with.
#include "PaletteProportions.h"

#include <cassert>
#include <climits>

namespace {
// 2^64 and 2^31 in single precision: the first values beyond each range.
constexpr float kBeyondUint64 = 18446744073709551616.0f;
constexpr float kBeyondInt = 2147483648.0f;
}  // namespace

float proportionalSide(uint64_t size, uint64_t along, uint64_t across) {
    assert(along > 0 && "proportions need a side to divide by");
    return static_cast<float>(across) * static_cast<float>(size) / static_cast<float>(along);
}

uint64_t wholeProportionalSide(uint64_t size, uint64_t along, uint64_t across) {
    const float side = proportionalSide(size, along, across);
    return side < kBeyondUint64 ? static_cast<uint64_t>(side) : UINT64_MAX;
}

bool analysisPaletteSize(uint64_t srcWidth, uint64_t imageWidth, uint64_t imageHeight, int& width, int& height) {
    width = height = 0;
    if (imageWidth == 0 || imageHeight == 0) return false;
    const float w = static_cast<float>(srcWidth == 0 ? imageWidth : srcWidth);
    if (!(w < kBeyondInt)) return false;
    const int iw = static_cast<int>(w);
    if (iw <= 0) return false;
    const uint64_t h = wholeProportionalSide(static_cast<uint64_t>(iw), imageWidth, imageHeight);
    // Three bytes a pixel must stay addressable with an int.
    if (h == 0 || h > static_cast<uint64_t>(INT_MAX) || static_cast<uint64_t>(iw) * h > INT_MAX / 3) return false;
    width = iw;
    height = static_cast<int>(h);
    return true;
}
