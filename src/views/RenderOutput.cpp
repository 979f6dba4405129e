// The tiled output writer: tiles drawn page by page, tile images, the big image and its bands.
#include "RenderView.h"

#include "AtomicFileWriter.h"
#include "Dialogs.h"
#include "ProjectDatabase.h"
#include "ProjectFolders.h"
#include "ProjectSettings.h"
#include "SqliteException.h"
#include "UIPartsBase.h"
#include "ofAppRunner.h"
#include "ofFileUtils.h"
#include "ofGL.h"
#include "ofGraphics.h"
#include "ofLog.h"
#include "ofUtils.h"

#include <FreeImage.h>

#include <algorithm>
#include <cassert>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <regex>

namespace {

struct BitmapDeleter {
    void operator()(FIBITMAP* bitmap) const { FreeImage_Unload(bitmap); }
};
using Bitmap = std::unique_ptr<FIBITMAP, BitmapDeleter>;

std::string sizeText(int w, int h) { return std::to_string(w) + " x " + std::to_string(h); }

}  // namespace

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
    const float product = static_cast<float>(static_cast<uint64_t>(inner) * across);
    const float other = product / static_cast<float>(along) + static_cast<float>(2 * int64_t(margin));
    return truncateToInt32(other);
}

std::string clusterTileFileName(const std::string& projectPath, int tileCols, int tileCol, int tileRow) {
    const int n = tileCols * tileRow + tileCol;
    return projectFilesFolder(projectPath) + "/no_" + std::to_string(n) + "_pos" + std::to_string(tileCol) + "x" +
           std::to_string(tileRow) + ".png";
}

std::string bandImageFileName(const std::string& projectPath, int bandIndex) {
    return projectFilesFolder(projectPath) + "/final_no_" + std::to_string(bandIndex) + ".png";
}

std::string bigImageFileName(const std::string& projectPath) { return projectFilesFolder(projectPath) + "/final.png"; }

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
        for (int top = 0, bottom = h - 1; top < bottom; ++top, --bottom)
            std::swap_ranges(data + rowBytes * size_t(top), data + rowBytes * size_t(top + 1),
                             data + rowBytes * size_t(bottom));
    };
    reverseRows();
    FIBITMAP* bitmap = FreeImage_ConvertFromRawBitsEx(FALSE, data, FIT_BITMAP, w, h, static_cast<int>(rowBytes), 24,
                                                      0, 0, 0, FALSE);
    if (bitmap) return bitmap;
    reverseRows();
    return getBmpFromPixels(pixels);
}

RenderOutputKind renderOutputKind(const std::string& fileName) {
    // Numbers as the writer prints them: no sign, no leading zero.
    static const std::regex tile("no_(0|[1-9][0-9]*)_pos(0|[1-9][0-9]*)x(0|[1-9][0-9]*)\\.png");
    static const std::regex bigImage("final\\.png|final_no_(0|[1-9][0-9]*)\\.png");
    const std::string temporaryOf = AtomicFileWriter::finalNameOf(fileName);
    const std::string& name = temporaryOf.empty() ? fileName : temporaryOf;
    if (std::regex_match(name, tile)) return RenderOutputKind::Tile;
    if (std::regex_match(name, bigImage)) return RenderOutputKind::BigImage;
    return RenderOutputKind::None;
}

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
    unsigned char* bits = bitmap ? FreeImage_GetBits(bitmap) : nullptr;
    if (!bits) {
        ofLogError("ofImage", "getBmpFromPixels(): unable to get FIBITMAP from ofPixels");
        if (bitmap) FreeImage_Unload(bitmap);
        return nullptr;
    }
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
    // Only a complete set replaces the earlier one; after a failure both stay in part.
    if (renderProblems.empty() && failedFiles.empty()) removeStaleOutputs();

    // A file that was not written must not be reported as written.
    if (renderProblems.empty() && failedFiles.empty()) {
        alertDialog(u"Complete!", u"Rendering");
        return;
    }
    std::string text = "Rendering finished, but not everything was written.";
    for (const std::string& problem : renderProblems) text += "\n" + problem;
    if (!failedFiles.empty()) {
        text += "\nThese files could not be written:";
        const size_t shown = std::min<size_t>(failedFiles.size(), 5);
        for (size_t i = 0; i < shown; ++i) text += "\n" + failedFiles[i];
        if (failedFiles.size() > shown) text += "\nand " + std::to_string(failedFiles.size() - shown) + " more";
    }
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

void RenderView::removeStaleOutputs() {
    namespace fs = std::filesystem;
    const std::string folder = projectFilesFolder(settings->path);
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const RenderOutputKind kind = renderOutputKind(name);
        // A kind this render did not write stays as it was.
        const bool wroteKind = (kind == RenderOutputKind::Tile && outputCluster) ||
                               (kind == RenderOutputKind::BigImage && outputBigImage);
        std::error_code typeError;
        if (!wroteKind || it->is_directory(typeError)) continue;
        if (std::find(writtenFiles.begin(), writtenFiles.end(), name) != writtenFiles.end()) continue;
        std::error_code removeError;
        if (!fs::remove(it->path(), removeError) && removeError) {
            renderProblems.push_back("An earlier output could not be removed: " + it->path().string() + " (" +
                                     removeError.message() + ")");
        }
    }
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
