// A colour of 0..255 channels, for the pictures tests write and the pixels they read back.
#pragma once

#include "ofPixels.h"

#include <cstddef>
#include <cstdlib>
#include <ostream>

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};

inline std::ostream& operator<<(std::ostream& os, const Rgb& c) {
    return os << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

// Within `tolerance` on every channel: drawing may round a channel either way.
inline bool near(const Rgb& a, const Rgb& b, int tolerance = 1) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

// The colour at (x, y) of 8-bit pixels; one or two channels read as grey.
inline Rgb pixel(const ofPixels& px, int x, int y) {
    const unsigned char* p = px.data() + (static_cast<size_t>(y) * px.getWidth() + x) * px.getNumChannels();
    if (px.getNumChannels() < 3) return {p[0], p[0], p[0]};
    return {p[0], p[1], p[2]};
}
