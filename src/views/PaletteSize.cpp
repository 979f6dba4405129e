// The palette's proportions, taken from the source picture when the stored palette has a side of 0.
#include "PaletteSize.h"

#include "ProjectSettings.h"
#include "ofImage.h"

bool effectivePaletteSize(const ProjectSettings& settings, uint64_t& width, uint64_t& height) {
    width = settings.srcWidth;
    height = settings.srcHeight;
    if (width > 0 && height > 0) return true;
    if (settings.srcImageName.empty()) return false;
    ofImage source;
    source.setTextureEnabled(false);
    if (!source.loadImage(settings.srcImageName) || !source.isAllocated()) return false;
    const auto imageW = static_cast<uint64_t>(source.width());
    const auto imageH = static_cast<uint64_t>(source.height());
    if (width == 0) {
        width = imageW;
        height = imageH;
    } else {
        height = imageW > 0 ? width * imageH / imageW : 0;
    }
    if (width > 0 && height > 0) return true;
    width = settings.srcWidth;
    height = settings.srcHeight;
    return false;
}
