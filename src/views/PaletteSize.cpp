// The palette's proportions, taken from the source picture when the stored palette has a side of 0.
#include "PaletteSize.h"

#include "PaletteProportions.h"
#include "ProjectSettings.h"
#include "ofImage.h"

bool effectivePaletteSize(const ProjectSettings& settings, uint64_t& width, uint64_t& height) {
    width = settings.srcWidth;
    height = settings.srcHeight;
    if (width > 0 && height > 0) return true;
    if (settings.srcImageName.empty()) return false;
    uint64_t imageW = 0, imageH = 0;
    if (!ofImageFileSize(settings.srcImageName, imageW, imageH)) return false;
    int w = 0, h = 0;
    if (!analysisPaletteSize(settings.srcWidth, imageW, imageH, w, h)) return false;
    width = static_cast<uint64_t>(w);
    height = static_cast<uint64_t>(h);
    return true;
}
