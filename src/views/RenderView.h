// The render screen: output size, margin, filters and kinds of output; drives the tiled writer.
#pragma once

#include "RenderPlan.h"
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

// The render screen and the state of its tiled output writer. One object, held by the
// application. Main thread only, with the window's OpenGL context current; no analysis
// runs while it is shown. settings, database and analysisFont are the application's,
// wired before the first frame and not owned. The screen owns its widgets, its two frame
// buffers (of the window's context) and the big image's block in main memory.
//
// RenderView.cpp holds the panel, the size coupling and the start of a render;
// RenderOutput.cpp the writer, renderStep and what it calls, one step a frame:
//
// | state                                  | renderStep                                    |
// |----------------------------------------|-----------------------------------------------|
// | drawOffset >= 0                        | draws one page of glyphs into tileFbo         |
// | drawOffset < 0, tileFbo not allocated  | begins: preview, big image block, first tile  |
// | drawOffset < 0, tileFbo allocated      | finishes the tile (its file, the preview, the |
// |                                        | big image or band), starts the next or ends   |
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
    // Shows a modal alert at the end ("Complete!", or what could not be written, or which
    // earlier outputs could not be cleared away), when the big image must be left out for
    // want of memory, and when the render has to stop (a store failure, a tile buffer that
    // cannot be made; the screen is then idle with its buffers released, and no earlier
    // output is removed). Never throws.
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
    void saveBandPixels(const std::string& fileName);
    bool saveBitmap(FIBITMAP* bitmap, const std::string& fileName);
};
