// A block of 8-bit pixels in main memory.
#include "ofPixels.h"

#include "ofLog.h"

#include <cassert>
#include <cstring>
#include <new>
#include <string>
#include <utility>

namespace {
// Manages one owned block of bytes whose size follows from width, height and layout. Copy
// assignment and both setFromPixels forms go through allocate, then copy size() bytes only if a
// block exists. Failure is not returned: allocate leaves the object empty, so callers test
// isAllocated() afterwards. The two helpers translate between layouts and channel counts, with 0
// channels marking a layout that cannot be allocated.
int channelsOf(ofPixelFormat format) {
    switch (format) {
    case OF_PIXELS_GRAY: return 1;
    case OF_PIXELS_GRAY_ALPHA: return 2;
    case OF_PIXELS_RGB:
    case OF_PIXELS_BGR: return 3;
    case OF_PIXELS_RGBA: return 4;
    case OF_PIXELS_UNKNOWN: break;
    }
    return 0;
}

// Not a full inverse of channelsOf: 3 channels come back as RGB, so BGR has to be asked for by
// format.
ofPixelFormat formatOf(int channels) {
    switch (channels) {
    case 1: return OF_PIXELS_GRAY;
    case 2: return OF_PIXELS_GRAY_ALPHA;
    case 3: return OF_PIXELS_RGB;
    case 4: return OF_PIXELS_RGBA;
    default: return OF_PIXELS_UNKNOWN;
    }
}
}

ofPixels::ofPixels(const ofPixels& other) { *this = other; }

ofPixels& ofPixels::operator=(const ofPixels& other) {
    if (this == &other) return *this;
    if (!other.isAllocated()) {
        clear();
        return *this;
    }
    allocate(other.width_, other.height_, other.format_);
    // If the allocation failed, this object is now empty; its old pixels are not kept.
    if (isAllocated()) std::memcpy(bytes_.get(), other.bytes_.get(), size());
    return *this;
}

ofPixels::ofPixels(ofPixels&& other) noexcept { *this = std::move(other); }

ofPixels& ofPixels::operator=(ofPixels&& other) noexcept {
    if (this == &other) return *this;
    bytes_ = std::move(other.bytes_);
    width_ = other.width_;
    height_ = other.height_;
    format_ = other.format_;
    // The moved pointer is already null; zeroing these keeps size() at 0 to match it.
    other.width_ = other.height_ = 0;
    other.format_ = OF_PIXELS_UNKNOWN;
    return *this;
}

void ofPixels::allocate(int width, int height, int channels) {
    ofPixelFormat format = formatOf(channels);
    if (format == OF_PIXELS_UNKNOWN) {
        ofLogError("ofPixels", "allocate(): unsupported number of channels " + std::to_string(channels));
        clear();
        return;
    }
    allocate(width, height, format);
}

void ofPixels::allocate(int width, int height, ofPixelFormat format) {
    int channels = channelsOf(format);
    if (width <= 0 || height <= 0 || channels == 0) {
        clear();
        return;
    }
    // Same size and layout: keep the block, so a read-back loop does not allocate.
    if (bytes_ && width == width_ && height == height_ && channels == getNumChannels()) {
        // RGB and BGR both have 3 channels, so switching between them changes only the label and
        // the old bytes stay.
        format_ = format;
        return;
    }
    // Frees the old block before asking for the new one, and makes the failure returns below leave
    // an empty object.
    clear();
    // Far beyond any machine's memory; refusing it here keeps the request from
    // reaching the allocator at all (which a sanitizer would take as a fault).
    const size_t limit = size_t(1) << 39;
    size_t w = static_cast<size_t>(width);
    size_t h = static_cast<size_t>(height);
    // Dividing avoids overflow in the test itself. For 1000000 x 1000000, limit / h is 549755, so
    // w is refused before w * h is used.
    if (w > limit / h || w * h > limit / static_cast<size_t>(channels)) {
        ofLogError("ofPixels", "allocate(): " + std::to_string(width) + "x" + std::to_string(height) +
                                   " pixels do not fit in memory");
        return;
    }
    size_t bytes = w * h * static_cast<size_t>(channels);
    bytes_.reset(new (std::nothrow) unsigned char[bytes]);
    if (!bytes_) {
        ofLogError("ofPixels", "allocate(): cannot allocate " + std::to_string(bytes) + " bytes for " +
                                   std::to_string(width) + "x" + std::to_string(height) + " pixels");
        return;
    }
    // Set only once the block exists, so a nonzero size implies allocated bytes.
    width_ = width;
    height_ = height;
    format_ = format;
}

void ofPixels::setFromPixels(const unsigned char* data, int width, int height, int channels) {
    allocate(width, height, channels);
    if (isAllocated()) {
        assert(data && "setFromPixels() needs data");
        // data must hold size() bytes without row padding, and must not point into this object's
        // block, which allocate may have freed.
        std::memcpy(bytes_.get(), data, size());
    }
}

void ofPixels::setFromPixels(const unsigned char* data, int width, int height, ofPixelFormat format) {
    allocate(width, height, format);
    if (isAllocated()) {
        assert(data && "setFromPixels() needs data");
        std::memcpy(bytes_.get(), data, size());
    }
}

void ofPixels::clear() {
    bytes_.reset();
    width_ = height_ = 0;
    format_ = OF_PIXELS_UNKNOWN;
}

int ofPixels::getNumChannels() const { return channelsOf(format_); }

void ofPixels::swapRgb() {
    int channels = getNumChannels();
    // Grey layouts have no third channel, so p[2] would belong to a later pixel.
    if (!bytes_ || channels < 3) return;
    unsigned char* p = bytes_.get();
    unsigned char* end = p + size();
    for (; p < end; p += channels) std::swap(p[0], p[2]);
    // The layout follows the bytes; four channels have one code for both orders.
    if (format_ == OF_PIXELS_RGB) format_ = OF_PIXELS_BGR;
    else if (format_ == OF_PIXELS_BGR) format_ = OF_PIXELS_RGB;
}
