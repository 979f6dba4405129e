// The render screen: output size, margin, filters and kinds of output; drives the tiled writer.
#pragma once

#include "UIButton.h"
#include "UICheckBox.h"
#include "UINumber.h"
#include "UIViewBase.h"
#include "ofFbo.h"
#include "ofImage.h"
#include "ofPixels.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

class ProjectDatabase;
class ProjectSettings;
class ofxTrueTypeFontUL2;
struct FIBITMAP;

// Tile edge in output pixels.
constexpr int RENDER_TILE_SIZE = 5000;
// Above this many pixels the big image is written in bands of whole tile rows.
constexpr int BIG_IMAGE_PIXEL_LIMIT = 524288000;

// The output plan's arithmetic, kept pure so it can be checked at any size. Any thread.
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

// Output file names inside the project's output folder ("<project path>.files").
std::string clusterTileFileName(const std::string& projectPath, int tileCols, int tileCol, int tileRow);
std::string bandImageFileName(const std::string& projectPath, int bandIndex);
std::string bigImageFileName(const std::string& projectPath);
// The two kinds of files a render writes: tile images, and the big image or its bands.
enum class RenderOutputKind { None, Tile, BigImage };
// Which kind a file name (without folder) is: the writer's own names with plain decimal
// numbers, or their temporary names while they are written; None for anything else.
// A finished render removes the files of the kinds it wrote that it did not write this
// time, so what is left of each kind belongs together. Any thread.
RenderOutputKind renderOutputKind(const std::string& fileName);

// A FreeImage bitmap of the same size and depth with the block's rows (top row first in
// the block, bottom row first in the bitmap, as FreeImage keeps them). The caller owns
// it and unloads it; null (logged) when FreeImage cannot make it or the block is empty.
// Channel bytes are copied as they are, so a 3-channel block must be B, G, R. Any thread.
FIBITMAP* getBmpFromPixels(const ofPixels& pixels);
// The same bitmap, made over the block's own memory when its rows need no padding (3 ×
// width a multiple of 4): the rows are reversed in place into FreeImage's order, so the
// block is left upside down and must outlive the bitmap, which the caller unloads. Other
// blocks are copied as getBmpFromPixels does and stay as they are. Any thread.
FIBITMAP* takeBmpFromPixels(ofPixels& pixels);

// The render screen. Main thread only, with the window's OpenGL context current; no
// analysis runs while it is shown. Needs settings, database and analysisFont wired
// before its first frame.
class RenderView : public UIViewBase {
public:
    // Builds the widgets and loads the section icon; needs the window's context.
    RenderView();
    ~RenderView() override;
    RenderView(const RenderView&) = delete;
    RenderView& operator=(const RenderView&) = delete;

    // Entry from the editor: proposes the palette size (a side of 0 takes the source
    // picture's proportions) and couples it at once with the current margin, driven by
    // the field whose value changed (the width when both or neither did), and puts the
    // screen in its idle state with its widgets enabled.
    void prepare();
    // Idle: the panel, the size coupling, Rendering and Cancel; a size that cannot be
    // rendered is explained in an alert. Rendering: one writer step, then the preview
    // fitted into the window; the widgets are disabled, so clicks made meanwhile are
    // dropped, and enabled again (no flag left) when the render ends.
    void drawAfterParts(int mouseX, int mouseY) override;
    // One step of the tiled writer (first call, one page of glyphs, or a finished tile).
    // Shows a modal alert at the end ("Complete!", or what could not be written), when
    // the big image must be left out for want of memory, and when the render has to
    // stop (a store failure, a tile buffer that cannot be made; the screen is then idle
    // with its buffers released). Never throws.
    void renderStep();

    int result = 0;  // RESULT_NONE or RESULT_BACK; read and cleared by the application
    ofImage iconImage;
    ofxTrueTypeFontUL2* analysisFont = nullptr;  // not owned
    ProjectSettings* settings = nullptr;         // not owned
    ProjectDatabase* database = nullptr;         // not owned
    UIButton renderButton;
    UIButton cancelButton;
    UICheckBox bigImageBox;
    UICheckBox clusterBox;
    UINumber minFontSizeNumber;
    UINumber colorRangeNumber;
    UINumber widthNumber;
    UINumber heightNumber;
    UINumber marginNumber;
    int rendering = 0;  // 0 idle, 1 a render runs
    int tileCol = 0;
    int tileRow = 0;
    int drawOffset = -1;  // next stored row for the current tile; -1 when none is drawn
    int tileX = 0;
    int tileY = 0;
    ofFbo tileFbo;
    ofFbo previewFbo;
    ofPixels bandPixels;  // B, G, R; the big image or its current band
    int renderWidth = 0;
    int renderHeight = 0;
    int margin = 0;
    int innerWidth = 0;
    int innerHeight = 0;
    int tileCols = 0;
    int tileRows = 0;
    float minFontFilter = 0.0f;
    int colorRangeFilter = 0;
    bool outputBigImage = false;
    bool outputCluster = false;
    bool banded = false;
    int bandRows = 0;
    int bandIndex = 0;

    // The proportions the sizes are coupled in, set on entry: the palette, or the
    // source picture's when the palette has a side of 0 (0 x 0: no proportions).
    uint64_t paletteWidth = 0;
    uint64_t paletteHeight = 0;

    // The grid and the band limit; tests shrink them to check tiling and banding on
    // small pictures. Not to be changed while a render runs.
    int tileSize = RENDER_TILE_SIZE;
    int64_t bigImagePixelLimit = BIG_IMAGE_PIXEL_LIMIT;
    // Bytes the big image's block may take before it counts as beyond memory; tests
    // lower it to leave the big image out of a small render.
    uint64_t bigImageMemoryLimit = UINT64_MAX;

    // What went wrong during the current render (files not written, memory); shown
    // instead of "Complete!" at the end.
    std::vector<std::string> renderProblems;
    std::vector<std::string> failedFiles;
    // File names (without folder) the current render has written.
    std::vector<std::string> writtenFiles;

private:
    // When the current tile was started, and whether the preview has shown it resolved
    // since: until then its buffer, when kept from the last tile, holds that tile.
    std::chrono::steady_clock::time_point tileStartedAt;
    bool tileShownSinceStart = false;

    bool startRender();
    void setWidgetsEnabled(bool on);
    void coupleSizes();
    void drawPanel();
    void drawPreview();
    void beginRender();
    void finishTile();
    bool startTile();
    void completeRender();
    void stopRender(const std::u16string& message);
    void dropBigImage(const std::string& reason);
    // Empties bandPixels and allocates it renderWidth x height; false when that fails.
    bool allocateBandPixels(int height);
    bool makeOutputFolder();
    void removeStaleOutputs();
    void saveBandPixels(const std::string& fileName);
    bool saveBitmap(FIBITMAP* bitmap, const std::string& fileName);
};
