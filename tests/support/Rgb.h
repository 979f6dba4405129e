// A colour of 0..255 channels, for the pictures tests write and the pixels they read back:
// the one colour and the one pixel reader of every test program.
#pragma once

#include "ofPixels.h"

#include <cstddef>
#include <cstdlib>
#include <ostream>

// Channels in a buffer's order; a channel the buffer lacks is 0, so a grey buffer reads
// as r alone and one without alpha reads a = 0.
struct Rgb {
    int r = 0, g = 0, b = 0, a = 0;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
    bool operator!=(const Rgb& o) const { return !(*this == o); }
};

inline std::ostream& operator<<(std::ostream& os, const Rgb& c) {
    return os << "(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")";
}

// Within `tolerance` on red, green and blue (alpha is not compared): drawing may round a
// channel either way.
inline bool near(const Rgb& a, const Rgb& b, int tolerance = 1) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

// The channels of 8-bit pixel (x, y), as many as the buffer has (at most four).
inline Rgb pixel(const ofPixels& px, int x, int y) {
    const size_t n = px.getNumChannels();
    const unsigned char* p = px.data() + (static_cast<size_t>(y) * px.getWidth() + x) * n;
    int c[4] = {0, 0, 0, 0};
    for (size_t i = 0; i < n && i < 4; ++i) c[i] = p[i];
    return {c[0], c[1], c[2], c[3]};
}
