// Tests of the bitmaps made from pixel blocks: row order, bytes, and the PNG they give.
#include "RenderBitmap.h"

#include "TestSupport.h"

#include <FreeImage.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>

namespace {

TEST(RenderBitmap, BitmapHoldsTheRowsBottomUpWithTheirBytesUnchanged) {
    // Width 3 leaves padding at the end of each bitmap row; width 4 does not.
    for (int w : {3, 4}) {
        const int h = 2;
        ofPixels px;
        px.allocate(w, h, OF_PIXELS_BGR);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                unsigned char* p = px.data() + (y * w + x) * 3;
                p[0] = static_cast<unsigned char>(10 * x + 1);    // blue
                p[1] = static_cast<unsigned char>(100 + y);       // green
                p[2] = static_cast<unsigned char>(200 + x + y);   // red
            }
        std::unique_ptr<FIBITMAP, decltype(&FreeImage_Unload)> bmp(getBmpFromPixels(px), &FreeImage_Unload);
        ASSERT_TRUE(bmp) << w;
        EXPECT_EQ(FreeImage_GetWidth(bmp.get()), unsigned(w));
        EXPECT_EQ(FreeImage_GetHeight(bmp.get()), unsigned(h));
        EXPECT_EQ(FreeImage_GetBPP(bmp.get()), 24u);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                RGBQUAD c;
                // FreeImage counts rows from the bottom.
                ASSERT_TRUE(FreeImage_GetPixelColor(bmp.get(), x, h - 1 - y, &c));
                EXPECT_EQ(c.rgbBlue, 10 * x + 1) << w << ": " << x << "," << y;
                EXPECT_EQ(c.rgbGreen, 100 + y) << w << ": " << x << "," << y;
                EXPECT_EQ(c.rgbRed, 200 + x + y) << w << ": " << x << "," << y;
            }
    }
    EXPECT_EQ(getBmpFromPixels(ofPixels()), nullptr);
}

// Written over the block's own memory or from a copy, a PNG comes out byte for byte as
// from getBmpFromPixels; over its memory the block is left upside down.
TEST(RenderBitmap, BitmapOverTheBlockWritesTheSamePng) {
    TempDir dir;
    std::mt19937 rng(3);
    // Width 8 needs no row padding (24 bytes): written in place. Width 5 (15 bytes) is copied.
    for (int w : {8, 5}) {
        const int h = 7;
        ofPixels px;
        px.allocate(w, h, OF_PIXELS_BGR);
        for (int i = 0; i < w * h * 3; ++i) px.data()[i] = static_cast<unsigned char>(rng());
        const ofPixels original = px;
        const std::string copied = dir.file("copied" + std::to_string(w) + ".png");
        const std::string inPlace = dir.file("in-place" + std::to_string(w) + ".png");
        {
            std::unique_ptr<FIBITMAP, decltype(&FreeImage_Unload)> bmp(getBmpFromPixels(px), &FreeImage_Unload);
            ASSERT_TRUE(bmp && FreeImage_Save(FIF_PNG, bmp.get(), copied.c_str(), 0)) << w;
        }
        {
            std::unique_ptr<FIBITMAP, decltype(&FreeImage_Unload)> bmp(takeBmpFromPixels(px), &FreeImage_Unload);
            ASSERT_TRUE(bmp && FreeImage_Save(FIF_PNG, bmp.get(), inPlace.c_str(), 0)) << w;
        }
        std::ifstream a(copied, std::ios::binary), b(inPlace, std::ios::binary);
        const std::string bytesA((std::istreambuf_iterator<char>(a)), {}), bytesB((std::istreambuf_iterator<char>(b)), {});
        EXPECT_FALSE(bytesA.empty());
        EXPECT_TRUE(bytesA == bytesB) << w;
        const size_t row = size_t(w) * 3;
        for (int y = 0; y < h; ++y) {
            const int from = w == 8 ? h - 1 - y : y;
            EXPECT_EQ(std::memcmp(px.data() + row * y, original.data() + row * from, row), 0) << w << " row " << y;
        }
    }
    ofPixels empty;
    EXPECT_EQ(takeBmpFromPixels(empty), nullptr);
}

}  // namespace
