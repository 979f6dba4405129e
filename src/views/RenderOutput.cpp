// The tiled output writer: tiles drawn page by page, tile images, the big image and its bands.
#include "RenderView.h"

#include "Dialogs.h"
#include "ProjectDatabase.h"
#include "ProjectFolders.h"
#include "ProjectSettings.h"
#include "RenderBitmap.h"
#include "RenderOutputFiles.h"
#include "SqliteException.h"
#include "ofAppRunner.h"
#include "ofFileUtils.h"
#include "ofGL.h"
#include "ofGraphics.h"
#include "ofUtils.h"

#include <FreeImage.h>

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

namespace {

struct BitmapDeleter {
    void operator()(FIBITMAP* bitmap) const { FreeImage_Unload(bitmap); }
};
using Bitmap = std::unique_ptr<FIBITMAP, BitmapDeleter>;

std::string sizeText(int w, int h) { return std::to_string(w) + " x " + std::to_string(h); }

// Adds the heading and the first five items on lines of their own, then how many more.
void appendListed(std::string& text, const char* heading, const std::vector<std::string>& items) {
    if (items.empty()) return;
    text += "\n" + std::string(heading);
    const size_t shown = std::min<size_t>(items.size(), 5);
    for (size_t i = 0; i < shown; ++i) text += "\n" + items[i];
    if (items.size() > shown) text += "\nand " + std::to_string(items.size() - shown) + " more";
}

}  // namespace

void RenderView::renderStep() {
    assert(settings && database && analysisFont && "the render screen is not wired");
    if (drawOffset >= 0) {
        try {
            drawOffset = database->drawFetch(*analysisFont, tileFbo, true, innerWidth, tileX - margin,
                                             tileY - margin, drawOffset, minFontFilter, colorRangeFilter);
        } catch (const sqlitepp::SqliteException& e) {
            stopRender(u"Rendering stopped: " + toWide(projectFileUseFailureText(settings->path, UseFailure::of(e))));
        }
        return;
    }
    if (!tileFbo.isAllocated()) {
        beginRender();
        return;
    }
    finishTile();
}

void RenderView::beginRender() {
    tileCol = 0;
    tileRow = 0;
    renderProblems.clear();
    failedFiles.clear();
    writtenFiles.clear();

    const RenderExtent preview = renderPreviewSize(renderWidth, renderHeight, std::max(1, windowWidth()),
                                                   std::max(1, windowHeight()));
    FboSettings s;
    s.width = preview.width;
    s.height = preview.height;
    s.internalformat = GL_RGB;
    s.numSamples = 16;
    // A preview that cannot be made only goes unseen; the files do not need it.
    if (previewFbo.allocate(s)) {
        previewFbo.begin(true);
        clear(1, 0, 0, 0);
        previewFbo.end();
    }

    banded = false;
    // Nothing earlier is removed yet: each file is replaced whole when its new one is
    // written, and what the new set leaves over goes only once the set is complete.
    // A folder that cannot be made is listed; each tile's save then fails and is listed too.
    if (outputCluster) makeOutputFolder();
    if (outputBigImage) {
        int bandHeight = renderHeight;
        if (bigImageBanded(renderWidth, renderHeight, bigImagePixelLimit)) {
            banded = true;
            bandRows = bigImageBandRows(renderWidth, bigImagePixelLimit, tileSize);
            bandIndex = 0;
            bandHeight = bigImageBandHeight(renderHeight, bandRows, 0, tileSize);
        }
        bandPixels.clear();
        if (banded && bandRows < 1) {
            // The screen refuses such widths before starting; this keeps a direct call safe.
            dropBigImage("The big image is too wide to be split into bands of whole tile rows.");
        } else {
            if (!allocateBandPixels(bandHeight)) {
                // Up to 1.5 GB: without it the big image is left out and the tiles go on.
                dropBigImage("Not enough memory for the big image (" + sizeText(renderWidth, bandHeight) +
                             " pixels); it is not written.");
            }
        }
    }
    startTile();
}

bool RenderView::startTile() {
    const RenderTile tile = renderTileAt(renderWidth, renderHeight, tileCol, tileRow, tileSize);
    tileX = tile.x;
    tileY = tile.y;
    FboSettings s;
    s.width = tile.width;
    s.height = tile.height;
    s.internalformat = GL_RGB;
    s.numSamples = 16;
    // The next call tells a finished tile from the first call by the tile buffer, so one
    // that cannot be made must end the render here. A buffer kept from the last tile has
    // the size already; the clear below sets every sample.
    const bool kept = tileFbo.isAllocated() && tileFbo.getSettings().width == s.width &&
                      tileFbo.getSettings().height == s.height;
    if (!kept && !tileFbo.allocate(s)) {
        stopRender(u"Rendering stopped: a tile buffer of " + toWide(sizeText(tile.width, tile.height)) +
                   u" pixels could not be made.");
        return false;
    }
    tileFbo.begin(true);
    clear(settings->BackGroundColor);
    tileFbo.end();
    drawOffset = 0;
    tileStartedAt = std::chrono::steady_clock::now();
    tileShownSinceStart = false;
    std::printf("OUT SIZE: %i,%i,%i,%i\n", tileX, tileY, tile.width, tile.height);
    return true;
}

void RenderView::finishTile() {
    // The tile's pixels, in the byte order files are written from: saved over their own
    // memory and copied from there into the big image, without a second copy.
    ofPixels pixels;
    tileFbo.readPixelsBgr(pixels);
    const int tw = pixels.getWidth();
    const int th = pixels.getHeight();

    // The preview takes the tile from its own buffer, just resolved by the read.
    if (previewFbo.isAllocated()) {
        const float pw = previewFbo.width();
        previewFbo.begin(true);
        glPushMatrix();
        glScalef(pw / static_cast<float>(renderWidth), pw / static_cast<float>(renderWidth), 1.0f);
        glColor4f(1, 1, 1, 1);
        tileFbo.draw(static_cast<float>(tileCol * tileSize), static_cast<float>(tileRow * tileSize));
        glPopMatrix();
        previewFbo.end();
    }
    // The next tile of the same size is drawn into the same buffer (startTile clears it):
    // a 5000 x 5000 tile holds half a gigabyte with its samples, and the driver lets go of
    // a released one only later, so a new buffer per tile held two at once.
    const RenderTile next = renderTileAt(renderWidth, renderHeight, tileCol + 1 < tileCols ? tileCol + 1 : 0,
                                         tileCol + 1 < tileCols ? tileRow : tileRow + 1, tileSize);
    const bool lastTile = tileCol + 1 >= tileCols && tileRow + 1 >= tileRows;
    if (lastTile || next.width != tw || next.height != th) tileFbo.release();

    // The file before the copy: the big image's pages for this tile are not touched yet
    // while the file is encoded.
    bool upsideDown = false;
    if (outputCluster) {
        const std::string name = clusterTileFileName(settings->path, tileCols, tileCol, tileRow);
        std::puts((" Saving FILE ;" + name).c_str());
        Bitmap bitmap(takeBmpFromPixels(pixels));
        // Encoded over the pixels' own memory, their rows are now bottom up.
        upsideDown = bitmap && FreeImage_GetBits(bitmap.get()) == pixels.data();
        saveBitmap(bitmap.get(), name);
    }

    if (outputBigImage && bandPixels.isAllocated() && pixels.isAllocated()) {
        const int r = banded ? tileRow - bandIndex * bandRows : tileRow;
        const size_t bandWidth = static_cast<size_t>(bandPixels.getWidth());
        const size_t rowBytes = static_cast<size_t>(tw) * 3;
        unsigned char* band = bandPixels.data();
        const unsigned char* src = pixels.data();
        for (int i = 0; i < th; ++i) {
            const int64_t y = int64_t(r) * tileSize + i;
            assert(y >= 0 && y < bandPixels.getHeight() && "a tile row outside the band");
            unsigned char* d = band + (static_cast<size_t>(y) * bandWidth + static_cast<size_t>(tileCol) * tileSize) * 3;
            std::memcpy(d, src + static_cast<size_t>(upsideDown ? th - 1 - i : i) * rowBytes, rowBytes);
        }
    }
    pixels.clear();

    tileCol += 1;
    if (tileCol >= tileCols) {
        tileCol = 0;
        tileRow += 1;
        if (banded && tileRow > (bandIndex + 1) * bandRows - 1) {
            saveBandPixels(bandImageFileName(settings->path, bandIndex));
            bandPixels.clear();
            bandIndex += 1;
            const int nextHeight = bigImageBandHeight(renderHeight, bandRows, bandIndex, tileSize);
            if (!allocateBandPixels(nextHeight) && nextHeight > 0) {
                dropBigImage("Not enough memory for band " + std::to_string(bandIndex) + " of the big image (" +
                             sizeText(renderWidth, nextHeight) + " pixels); it and the bands after it are not written.");
            }
        }
    }
    if (tileRow >= tileRows) {
        completeRender();
        return;
    }
    startTile();
}

void RenderView::completeRender() {
    rendering = 0;
    drawOffset = -1;
    tileFbo.release();
    if (outputBigImage && !banded) {
        saveBandPixels(bigImageFileName(settings->path));
        bandPixels.clear();
    }
    if (outputBigImage && banded && tileRows > bandIndex * bandRows) {
        saveBandPixels(bandImageFileName(settings->path, bandIndex));
        bandPixels.clear();
    }
    bandPixels.clear();

    if (renderProblems.empty() && failedFiles.empty()) {
        // Only a complete set replaces the earlier one; after a failure both stay in part.
        const StaleOutputs left = removeStaleRenderOutputs(projectFilesFolder(settings->path), outputCluster,
                                                           outputBigImage, writtenFiles);
        if (left.empty()) {
            alertDialog(u"Complete!", u"Rendering");
            return;
        }
        // The new set is whole; only what it should have replaced is not gone.
        std::string text = std::string("Rendering finished: every file was written, but earlier outputs it did not ") +
                           (left.unreadFolder.empty() ? "replace are still there." : "replace may still be there.");
        appendListed(text, "These could not be removed:", left.notRemoved);
        if (!left.unreadFolder.empty()) text += "\nThe output folder could not be read: " + left.unreadFolder;
        alertDialog(toWide(text), u"Rendering");
        return;
    }
    // A file that was not written must not be reported as written.
    std::string text = "Rendering finished, but not everything was written.";
    for (const std::string& problem : renderProblems) text += "\n" + problem;
    appendListed(text, "These files could not be written:", failedFiles);
    alertDialog(toWide(text), u"Rendering");
}

void RenderView::stopRender(const std::u16string& message) {
    rendering = 0;
    drawOffset = -1;
    tileFbo.release();
    previewFbo.release();
    bandPixels.clear();
    alertDialog(message, u"Rendering");
}

void RenderView::dropBigImage(const std::string& reason) {
    outputBigImage = false;
    banded = false;
    bandPixels.clear();
    renderProblems.push_back(reason);
    // Said at once, so nobody waits for a file that will not come; the tiles go on.
    alertDialog(toWide(reason), u"Rendering");
}

bool RenderView::allocateBandPixels(int height) {
    const uint64_t bytes = uint64_t(std::max(0, renderWidth)) * uint64_t(std::max(0, height)) * 3;
    if (bytes > bigImageMemoryLimit) {
        bandPixels.clear();
        return false;
    }
    bandPixels.allocate(renderWidth, height, OF_PIXELS_BGR);
    return bandPixels.isAllocated();
}

bool RenderView::makeOutputFolder() {
    const std::string folder = projectFilesFolder(settings->path);
    if (ofDirectory::createDirectory(folder, false, false)) return true;
    const std::string problem = "The output folder could not be made: " + folder;
    if (std::find(renderProblems.begin(), renderProblems.end(), problem) == renderProblems.end())
        renderProblems.push_back(problem);
    return false;
}

void RenderView::saveBandPixels(const std::string& fileName) {
    makeOutputFolder();
    // The big image is written once and dropped: encoded over its own memory, it is not
    // held twice (up to 1.5 GB each).
    Bitmap bitmap(takeBmpFromPixels(bandPixels));
    saveBitmap(bitmap.get(), fileName);
}

bool RenderView::saveBitmap(FIBITMAP* bitmap, const std::string& fileName) {
    std::string why = "the image could not be prepared for writing";
    if (!bitmap || !ofSaveBitmap(bitmap, FIF_PNG, fileName, 0, &why)) {
        failedFiles.push_back(fileName + ": " + why);
        return false;
    }
    writtenFiles.push_back(std::filesystem::path(fileName).filename().string());
    return true;
}
