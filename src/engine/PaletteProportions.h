// The palette's proportions: the one derivation of a side from the other that the
// analysis sizes its picture with and every screen showing a palette size follows.
#pragma once

#include <cstdint>

// The side across, in the proportions along : across, of a side along of `size`:
// size × across ÷ along with each of the three in single precision and the product and
// the quotient rounded to single precision, not yet truncated. along must be above 0.
// Any thread.
float proportionalSide(uint64_t size, uint64_t along, uint64_t across);

// proportionalSide truncated toward zero to whole pixels, saturated at the 64-bit range.
// Any thread.
uint64_t wholeProportionalSide(uint64_t size, uint64_t along, uint64_t across);

// The palette the analysis works at for the palette width srcWidth (0: the picture's own
// width) and a picture of imageWidth × imageHeight: the width rounded to single precision
// and truncated, the height in the picture's proportions (wholeProportionalSide). The
// stored palette height plays no part. False, with 0 × 0, when the picture has no size,
// a side comes out below 1, or three bytes a pixel are beyond what an int can address.
// Any thread.
bool analysisPaletteSize(uint64_t srcWidth, uint64_t imageWidth, uint64_t imageHeight, int& width, int& height);
