// Something that draws itself as a textured rectangle: images and frame buffers.
#pragma once

class ofBaseDraws {
public:
    virtual ~ofBaseDraws() = default;

    // Draws at (x, y) at its own size, in the current colour and blend mode.
    virtual void draw(float x, float y) const { draw(x, y, width(), height()); }
    // Draws stretched over the rectangle (x, y, w, h).
    virtual void draw(float x, float y, float w, float h) const = 0;

    virtual float width() const = 0;
    virtual float height() const = 0;
};
