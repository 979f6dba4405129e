// A rectangle in floats: top-left corner and size.
#pragma once

// Plain value type: right and bottom edges are computed from corner plus size, and equality
// compares all four floats exactly, without a tolerance.
struct ofRectangle {
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;

    ofRectangle() = default;
    ofRectangle(float x_, float y_, float w, float h) : x(x_), y(y_), width(w), height(h) {}

    float getRight() const { return x + width; }
    float getBottom() const { return y + height; }
    bool operator==(const ofRectangle& o) const {
        return x == o.x && y == o.y && width == o.width && height == o.height;
    }
};
