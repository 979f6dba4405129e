// Pixel blocks: layouts, copies, channel order and sizes that cannot be had.
#include "LogCapture.h"
#include "Rgb.h"
#include "ofPixels.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <utility>

TEST(Pixels, AllocateGivesTheLayoutAskedFor) {
    struct Case {
        int channels;
        ofPixelFormat format;
    };
    // The channel count alone has to select the format: 1, 3 and 4 each have one.
    const Case byChannels[] = {{1, OF_PIXELS_GRAY}, {3, OF_PIXELS_RGB}, {4, OF_PIXELS_RGBA}};
    for (const auto& c : byChannels) {
        ofPixels p;
        p.allocate(5, 3, c.channels);
        ASSERT_TRUE(p.isAllocated()) << c.channels;
        EXPECT_EQ(p.getPixelFormat(), c.format);
        EXPECT_EQ(p.getNumChannels(), c.channels);
        EXPECT_EQ(p.getBitsPerPixel(), 8 * c.channels);
        // One byte per channel with no row padding: 5 by 3 with 4 channels is 60 bytes.
        EXPECT_EQ(p.size(), size_t(5 * 3 * c.channels));
    }
    // Format code 3 is the B, G, R layout the big-image writer hands to FreeImage.
    ofPixels bgr;
    // The cast pins the numeric value of the enum, so renumbering the formats fails here.
    bgr.allocate(2, 2, static_cast<ofPixelFormat>(3));
    EXPECT_EQ(bgr.getPixelFormat(), OF_PIXELS_BGR);
    EXPECT_EQ(bgr.getNumChannels(), 3);
}

TEST(Pixels, SizesThatCannotBeHadLeaveItEmpty) {
    struct Case {
        int w, h, channels;
        bool logged;
    };
    // An empty or negative size is quietly accepted as no block, while an unsupported channel
    // count or an impossible size is logged. The last case asks for about 1.8e19 bytes, a product
    // far beyond the range of int.
    const Case cases[] = {{0, 10, 3, false},        {10, 0, 3, false}, {-4, 10, 1, false},
                          {10, 10, 5, true},        {10, 10, 0, true},  {INT_MAX, INT_MAX, 4, true}};
    for (const auto& c : cases) {
        LogCapture log;
        ofPixels p;
        // Starts from a valid block, so the failing call has to drop the old pixels and size
        // rather than leave them in place.
        p.allocate(4, 4, 3);
        p.allocate(c.w, c.h, c.channels);
        EXPECT_FALSE(p.isAllocated()) << c.w << "x" << c.h << "x" << c.channels;
        EXPECT_EQ(p.data(), nullptr);
        EXPECT_EQ(p.getWidth(), 0);
        EXPECT_EQ(p.size(), 0u);
        EXPECT_EQ(!log.lines().empty(), c.logged) << c.w << "x" << c.h << "x" << c.channels;
    }
}

TEST(Pixels, SameSizeKeepsTheBlockOtherSizesReplaceIt) {
    ofPixels p;
    p.allocate(8, 8, 1);
    const unsigned char* block = p.data();
    // One channel and OF_PIXELS_GRAY name the same layout, so the block stays and pointers to it
    // remain usable.
    p.allocate(8, 8, OF_PIXELS_GRAY);
    EXPECT_EQ(p.data(), block);
    // Same byte count, other layout: RGB and BGR share the block, the format follows.
    p.allocate(4, 4, OF_PIXELS_RGB);
    p.data()[0] = 7;
    const unsigned char* rgb = p.data();
    // Both layouts need 4 * 4 * 3 = 48 bytes. Keeping the block must not mean keeping the old
    // format, or the channels would be read in the wrong order.
    p.allocate(4, 4, OF_PIXELS_BGR);
    EXPECT_EQ(p.data(), rgb);
    EXPECT_EQ(p.getPixelFormat(), OF_PIXELS_BGR);
    // Now 5 * 4 * 3 = 60 bytes are needed. Only the size is checked, as an allocator may hand back
    // the same address.
    p.allocate(5, 4, OF_PIXELS_BGR);
    EXPECT_EQ(p.getWidth(), 5);
    EXPECT_EQ(p.size(), 60u);
}

TEST(Pixels, CopiesAreDeepAndMovesEmptyTheSource) {
    const unsigned char data[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    ofPixels a;
    a.setFromPixels(data, 2, 2, 3);
    ASSERT_TRUE(a.isAllocated());
    EXPECT_EQ(0, std::memcmp(a.data(), data, sizeof(data)));

    ofPixels b(a);
    // Fatal, because with a shared block the write below would change both objects.
    ASSERT_NE(b.data(), a.data());
    b.data()[0] = 99;
    EXPECT_EQ(a.data()[0], 1);

    ofPixels c;
    c = b;
    EXPECT_EQ(c.data()[0], 99);
    c = ofPixels();  // copy of an empty block empties
    EXPECT_FALSE(c.isAllocated());

    ofPixels d(std::move(a));
    // Reading a after the move is deliberate: the class has to leave its source empty, with a
    // width of 0, not merely in some valid state.
    EXPECT_FALSE(a.isAllocated());
    EXPECT_EQ(a.getWidth(), 0);
    EXPECT_EQ(d.getWidth(), 2);
    // Pixel (1, 1) begins at byte (1 * 2 + 1) * 3 = 9, which holds 10. The fourth value is 0
    // because RGB has no alpha.
    EXPECT_EQ(pixel(d, 1, 1), (Rgb{10, 11, 12, 0}));

    d.clear();
    EXPECT_FALSE(d.isAllocated());
    EXPECT_EQ(d.getPixelFormat(), OF_PIXELS_UNKNOWN);
}

TEST(Pixels, SwapRgbExchangesFirstAndThirdChannel) {
    const unsigned char rgb[] = {1, 2, 3, 4, 5, 6};
    ofPixels p;
    p.setFromPixels(rgb, 2, 1, OF_PIXELS_RGB);
    // The bytes and the format change together. The helper pixel() shows the bytes in stored
    // order, so 1, 2, 3 reads as 3, 2, 1 although the colour meant is the same.
    p.swapRgb();
    EXPECT_EQ(p.getPixelFormat(), OF_PIXELS_BGR);
    EXPECT_EQ(pixel(p, 0, 0), (Rgb{3, 2, 1, 0}));
    EXPECT_EQ(pixel(p, 1, 0), (Rgb{6, 5, 4, 0}));
    p.swapRgb();
    EXPECT_EQ(p.getPixelFormat(), OF_PIXELS_RGB);
    EXPECT_EQ(pixel(p, 0, 0), (Rgb{1, 2, 3, 0}));

    const unsigned char rgba[] = {1, 2, 3, 4};
    p.setFromPixels(rgba, 1, 1, 4);
    // Steps by four bytes here and leaves the fourth, alpha, where it was.
    p.swapRgb();
    EXPECT_EQ(pixel(p, 0, 0), (Rgb{3, 2, 1, 4}));

    const unsigned char grey[] = {9, 8};
    p.setFromPixels(grey, 2, 1, 1);
    // Grey has no third channel to exchange, so the call must leave the two bytes alone; treating
    // them as a colour pixel would reach past the block.
    p.swapRgb();
    EXPECT_EQ(pixel(p, 0, 0).r, 9);
}
