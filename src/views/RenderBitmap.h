// FreeImage bitmaps made from the render's pixel blocks, for writing PNG files.
#pragma once

#include "ofPixels.h"

struct FIBITMAP;

// Both return a bitmap the caller owns and unloads (FreeImage_Unload) once it is saved.
// Channel bytes go as they are, so a 3-channel block must be B, G, R, the byte order of
// a 24-bit FreeImage bitmap. No OpenGL; any thread, one block at a time.

// A bitmap of the same size and depth with a copy of the block's rows (top row first in
// the block, bottom row first in the bitmap, as FreeImage keeps them). Null (logged)
// when FreeImage cannot make it or the block is empty. The block is not changed.
FIBITMAP* getBmpFromPixels(const ofPixels& pixels);
// The same bitmap, made over the block's own memory when its rows need no padding (3 ×
// width a multiple of 4): the rows are reversed in place into FreeImage's order, so the
// block is left upside down and must outlive the bitmap. Other blocks are copied as
// getBmpFromPixels does and stay as they are.
FIBITMAP* takeBmpFromPixels(ofPixels& pixels);
