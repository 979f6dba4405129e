// Tests of the render's plan: the tile grid, the bands of the big image, the preview size.
#include "RenderPlan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(RenderPlan, TileGridBandsAndPreviewFollowTheOutputSize) {
    struct Tiles { int size, count; };
    for (const Tiles& t : {Tiles{1, 1}, Tiles{5000, 1}, Tiles{5001, 2}, Tiles{7000, 2}, Tiles{12000, 3}})
        EXPECT_EQ(renderTileCount(t.size), t.count) << t.size;

    // 12000 x 7000: a 3 x 2 grid whose last column and row take the rest.
    const RenderTile expected[] = {{0, 0, 5000, 5000},    {5000, 0, 5000, 5000},    {10000, 0, 2000, 5000},
                                   {0, 5000, 5000, 2000}, {5000, 5000, 5000, 2000}, {10000, 5000, 2000, 2000}};
    for (int row = 0, i = 0; row < 2; ++row)
        for (int col = 0; col < 3; ++col, ++i) {
            const RenderTile t = renderTileAt(12000, 7000, col, row);
            EXPECT_EQ(t.x, expected[i].x);
            EXPECT_EQ(t.y, expected[i].y);
            EXPECT_EQ(t.width, expected[i].width);
            EXPECT_EQ(t.height, expected[i].height);
        }

    struct Band { int w, h; bool banded; int rows; std::vector<int> heights; };
    const Band bands[] = {
        {12000, 7000, false, 0, {}},
        {20480, 25600, false, 0, {}},  // exactly the limit: the test is strictly greater
        {20480, 25601, true, 5, {25000, 601, 0}},
        {30000, 30000, true, 3, {15000, 15000, 0}},
        {30000, 32000, true, 3, {15000, 15000, 2000, 0}},
        {104857, 6000, true, 1, {5000, 1000, 0}},
    };
    for (const Band& b : bands) {
        EXPECT_EQ(bigImageBanded(b.w, b.h), b.banded) << b.w << "x" << b.h;
        if (!b.banded) continue;
        EXPECT_EQ(bigImageBandRows(b.w), b.rows) << b.w;
        for (size_t k = 0; k < b.heights.size(); ++k)
            EXPECT_EQ(bigImageBandHeight(b.h, b.rows, static_cast<int>(k)), b.heights[k]) << b.w << " band " << k;
    }
    // From 104,858 pixels on not one tile row fits into a band.
    EXPECT_EQ(bigImageBandRows(104858), 0);

    struct Preview { int w, h, pw, ph; };
    const Preview previews[] = {
        {12000, 7000, 1280, 746},
        {5000, 5000, 800, 800},
        {1000, 500, 1280, 640},  // smaller than the window: fitted into it, not 1600 x 800
        {1279, 1, 1280, 1},      // not 1,023,200 x 800
        {1, 1279, 1, 800},
        {2600, 1600, 1280, 787},  // by height it would be 1300 wide
        {100000, 1, 1280, 1},
        {1, 100000, 1, 800},
    };
    for (const Preview& p : previews) {
        const RenderExtent e = renderPreviewSize(p.w, p.h, 1280, 800);
        EXPECT_EQ(e.width, p.pw) << p.w << "x" << p.h;
        EXPECT_EQ(e.height, p.ph) << p.w << "x" << p.h;
    }
}

}  // namespace
