// A block of 8-bit pixels in main memory: rows top to bottom, no gaps between rows.
#pragma once

#include <cstddef>
#include <memory>

// Channel layouts. The numbers are part of the interface (3 is B, G, R).
enum ofPixelFormat {
    OF_PIXELS_UNKNOWN = -1,
    OF_PIXELS_GRAY = 0,
    OF_PIXELS_GRAY_ALPHA = 1,
    OF_PIXELS_RGB = 2,
    OF_PIXELS_BGR = 3,
    OF_PIXELS_RGBA = 4,
};

class ofPixels {
public:
    ofPixels() = default;
    ofPixels(const ofPixels& other);
    ofPixels& operator=(const ofPixels& other);
    ofPixels(ofPixels&& other) noexcept;
    ofPixels& operator=(ofPixels&& other) noexcept;
    ~ofPixels() = default;

    // 1, 3 or 4 channels: grey, RGB or RGBA. A width or height of 0 or less, or a
    // block that cannot be had, leaves the pixels empty (the latter is logged).
    // The contents are not initialised.
    void allocate(int width, int height, int channels);
    void allocate(int width, int height, ofPixelFormat format);
    // Copies w × h pixels of the given layout from data.
    void setFromPixels(const unsigned char* data, int width, int height, int channels);
    void setFromPixels(const unsigned char* data, int width, int height, ofPixelFormat format);
    void clear();
    bool isAllocated() const { return static_cast<bool>(bytes_); }

    // Pixel (x, y) starts at data() + (y * width + x) * bytes per pixel.
    unsigned char* data() { return bytes_.get(); }
    const unsigned char* data() const { return bytes_.get(); }

    int getWidth() const { return width_; }
    int getHeight() const { return height_; }
    int getNumChannels() const;
    int getBytesPerPixel() const { return getNumChannels(); }
    int getBitsPerPixel() const { return getNumChannels() * 8; }
    ofPixelFormat getPixelFormat() const { return format_; }
    size_t size() const { return static_cast<size_t>(width_) * height_ * getNumChannels(); }

    // Exchanges the first and third channel of every pixel: RGB(A) <-> BGR(A).
    void swapRgb();

private:
    std::unique_ptr<unsigned char[]> bytes_;
    int width_ = 0;
    int height_ = 0;
    ofPixelFormat format_ = OF_PIXELS_UNKNOWN;
};
