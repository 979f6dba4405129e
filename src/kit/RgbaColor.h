// The kit's 8-bit colour: red, green, blue and alpha, in that order.
#pragma once

#include <cstdint>

struct RgbaColor {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    uint8_t a = 255;

    // The largest channel value.
    static constexpr int limit() { return 255; }

    RgbaColor() = default;
    RgbaColor(int red, int green, int blue, int alpha = 255) { set(red, green, blue, alpha); }

    // Grey level and alpha.
    void set(int grey, int alpha = 255) { set(grey, grey, grey, alpha); }
    void set(int red, int green, int blue, int alpha) {
        r = clamp(red);
        g = clamp(green);
        b = clamp(blue);
        a = clamp(alpha);
    }

    // 0xRRGGBB; alpha is not part of it.
    int toHex() const { return (r << 16) | (g << 8) | b; }
    void setHex(int hex, int alpha = 255) {
        r = static_cast<uint8_t>((hex >> 16) & 0xff);
        g = static_cast<uint8_t>((hex >> 8) & 0xff);
        b = static_cast<uint8_t>(hex & 0xff);
        a = clamp(alpha);
    }

    bool operator==(const RgbaColor& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
    bool operator!=(const RgbaColor& o) const { return !(*this == o); }

private:
    static uint8_t clamp(int v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }
};
