// FreeImage bitmaps from pixel blocks: a copy, or a view over the block's own memory.
#include "RenderBitmap.h"

#include "ofLog.h"

#include <FreeImage.h>

#include <algorithm>
#include <climits>
#include <cstring>

FIBITMAP* getBmpFromPixels(const ofPixels& pixels) {
    const unsigned char* data = pixels.data();
    const int w = pixels.getWidth();
    const int h = pixels.getHeight();
    const int bpp = pixels.getBitsPerPixel();
    if (!data || w <= 0 || h <= 0) {
        ofLogError("ofImage", "getBmpFromPixels(): unable to get FIBITMAP from ofPixels");
        return nullptr;
    }
    FIBITMAP* bitmap = FreeImage_AllocateT(FIT_BITMAP, w, h, bpp, 0, 0, 0);
    // A failed allocation leaves bits null too, so one check covers both cases.
    unsigned char* bits = bitmap ? FreeImage_GetBits(bitmap) : nullptr;
    if (!bits) {
        ofLogError("ofImage", "getBmpFromPixels(): unable to get FIBITMAP from ofPixels");
        if (bitmap) FreeImage_Unload(bitmap);
        return nullptr;
    }
    // Block rows are packed while the pitch is padded: 5 pixels of 3 bytes give 15 against 16, so
    // those rows are copied one by one.
    const size_t rowBytes = size_t(pixels.getBytesPerPixel()) * size_t(w);
    const size_t pitch = FreeImage_GetPitch(bitmap);
    if (rowBytes == pitch) {
        std::memcpy(bits, data, pitch * size_t(h));
    } else {
        for (int y = 0; y < h; ++y) std::memcpy(bits + pitch * size_t(y), data + rowBytes * size_t(y), rowBytes);
    }
    // The rows went in top row first; FreeImage keeps the bottom row first.
    FreeImage_FlipVertical(bitmap);
    return bitmap;
}

// finishTile tells a view from a copy by comparing FreeImage_GetBits with the block's data
// pointer; equal means the block is now upside down.
FIBITMAP* takeBmpFromPixels(ofPixels& pixels) {
    const int w = pixels.getWidth();
    const int h = pixels.getHeight();
    const size_t rowBytes = size_t(pixels.getBytesPerPixel()) * size_t(w);
    // FreeImage pads its rows to 4 bytes; rows that would need it take the copy.
    if (!pixels.data() || w <= 0 || h <= 0 || pixels.getBitsPerPixel() != 24 || rowBytes % 4 != 0 ||
        rowBytes > size_t(INT_MAX))
        return getBmpFromPixels(pixels);
    unsigned char* data = pixels.data();
    auto reverseRows = [&] {
        // With h = 5, row 0 swaps with 4 and 1 with 3; row 2 stays.
        for (int top = 0, bottom = h - 1; top < bottom; ++top, --bottom)
            std::swap_ranges(data + rowBytes * size_t(top), data + rowBytes * size_t(top + 1),
                             data + rowBytes * size_t(bottom));
    };
    reverseRows();
    // The first FALSE makes the bitmap use data without copying, so unloading it does not free the
    // pixels; the last marks the first row as the bottom one.
    FIBITMAP* bitmap = FreeImage_ConvertFromRawBitsEx(FALSE, data, FIT_BITMAP, w, h, static_cast<int>(rowBytes), 24,
                                                      0, 0, 0, FALSE);
    if (bitmap) return bitmap;
    // A second reversal restores the top-first order the copy expects; without it the bitmap would
    // come out upside down.
    reverseRows();
    return getBmpFromPixels(pixels);
}
