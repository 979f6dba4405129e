// The render's plan: the tile grid, the big image's bands and the preview's size.
#pragma once

#include <cstdint>

// Pure arithmetic over sizes in output pixels, kept apart from the writer so it can be
// checked at any size without drawing. Nothing here owns anything or keeps state; any
// thread may call it.

// Tile edge in output pixels.
constexpr int RENDER_TILE_SIZE = 5000;
// Above this many pixels the big image is written in bands of whole tile rows.
constexpr int BIG_IMAGE_PIXEL_LIMIT = 524288000;

struct RenderExtent {
    int width = 0;
    int height = 0;
};
// Tiles needed to cover size pixels: ceilf(size / tile), in single precision.
int renderTileCount(int size, int tileSize = RENDER_TILE_SIZE);
// The tile at (col, row): its top-left corner and its size (the last column and row
// take the rest).
struct RenderTile {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};
RenderTile renderTileAt(int renderWidth, int renderHeight, int col, int row, int tileSize = RENDER_TILE_SIZE);
// Whether the big image exceeds the limit (strictly), in single precision.
bool bigImageBanded(int renderWidth, int renderHeight, int64_t pixelLimit = BIG_IMAGE_PIXEL_LIMIT);
// Whole tile rows of renderWidth pixels that fit into the limit; 0 when not even one does.
int bigImageBandRows(int renderWidth, int64_t pixelLimit = BIG_IMAGE_PIXEL_LIMIT, int tileSize = RENDER_TILE_SIZE);
// Output rows of band bandIndex (0 once no row is left).
int bigImageBandHeight(int renderHeight, int bandRows, int bandIndex, int tileSize = RENDER_TILE_SIZE);
// The preview buffer's size: as wide as the window when the output is relatively wider
// (integer quotients), else as high; then fitted into the window when that came out
// larger, and never below one pixel a side.
RenderExtent renderPreviewSize(int renderWidth, int renderHeight, int windowW, int windowH);
// The size across that keeps the palette's proportions for the given size along (both
// including the margin on each side): inner × across / along + 2 × margin. A negative
// inner size counts as 0; saturates at the int range. along and across must be above 0.
int coupledRenderSize(int size, int margin, uint64_t along, uint64_t across);
