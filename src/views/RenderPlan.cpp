// The render's plan: tile grid, bands, preview size and the coupled side, in the writer's own precision.
#include "RenderPlan.h"

#include "PaletteProportions.h"
#include "UIPartsBase.h"

#include <algorithm>
#include <cassert>
#include <cmath>

int renderTileCount(int size, int tileSize) {
    assert(tileSize > 0);
    return static_cast<int>(ceilf(static_cast<float>(size) / static_cast<float>(tileSize)));
}

RenderTile renderTileAt(int renderWidth, int renderHeight, int col, int row, int tileSize) {
    RenderTile tile;
    tile.x = col * tileSize;
    tile.y = row * tileSize;
    tile.width = std::min(tileSize, renderWidth - tile.x);
    tile.height = std::min(tileSize, renderHeight - tile.y);
    return tile;
}

bool bigImageBanded(int renderWidth, int renderHeight, int64_t pixelLimit) {
    return static_cast<float>(renderHeight) * static_cast<float>(renderWidth) > static_cast<float>(pixelLimit);
}

int bigImageBandRows(int renderWidth, int64_t pixelLimit, int tileSize) {
    if (renderWidth <= 0) return 0;
    const float rowsOfPixels = floorf(static_cast<float>(pixelLimit) / static_cast<float>(renderWidth));
    return static_cast<int>(floorf(rowsOfPixels / static_cast<float>(tileSize)));
}

int bigImageBandHeight(int renderHeight, int bandRows, int bandIndex, int tileSize) {
    const int64_t band = int64_t(bandRows) * tileSize;
    const int64_t left = int64_t(renderHeight) - int64_t(bandIndex) * band;
    return static_cast<int>(std::max<int64_t>(0, std::min(left, band)));
}

RenderExtent renderPreviewSize(int renderWidth, int renderHeight, int windowW, int windowH) {
    assert(renderWidth > 0 && renderHeight > 0 && windowW > 0 && windowH > 0);
    if (renderWidth <= 0 || renderHeight <= 0 || windowW <= 0 || windowH <= 0) return {1, 1};
    const int64_t rw = renderWidth, rh = renderHeight, W = windowW, H = windowH;
    int64_t pw, ph;
    if (rw / W > rh / H) {
        pw = W;
        ph = W * rh / rw;
    } else {
        pw = rw * H / rh;
        ph = H;
    }
    // An output smaller than the window is fitted by height, which for a flat one asks
    // for a buffer far wider than any screen (1279 x 1 would want 1,023,200 x 800);
    // fitting it into the window shows the same picture.
    if (pw > W || ph > H) {
        if (rw * H > rh * W) {
            pw = W;
            ph = W * rh / rw;
        } else {
            pw = rw * H / rh;
            ph = H;
        }
    }
    return {static_cast<int>(std::max<int64_t>(1, pw)), static_cast<int>(std::max<int64_t>(1, ph))};
}

int coupledRenderSize(int size, int margin, uint64_t along, uint64_t across) {
    assert(along > 0 && across > 0);
    // A margin of half the size or more leaves no picture; the other side then shows
    // the margins alone rather than a wrapped-around product.
    const int64_t inner = std::max<int64_t>(0, int64_t(size) - 2 * int64_t(margin));
    // The palette's own derivation, so that the output keeps the analysed picture's proportions.
    const float other =
        proportionalSide(static_cast<uint64_t>(inner), along, across) + static_cast<float>(2 * int64_t(margin));
    return truncateToInt32(other);
}
