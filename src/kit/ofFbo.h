// Off-screen frame buffers, single- or multisampled, with a texture to draw and read back.
#pragma once

#include "ofBaseDraws.h"
#include "ofGL.h"
#include "ofPixels.h"

#include <chrono>

struct FboSettings {
    int width = 0;
    int height = 0;
    GLint internalformat = GL_RGBA;  // GL_RGB, GL_RGBA or GL_R8
    int numSamples = 0;              // clamped to what the driver offers
    bool useDepth = false;           // not supported: a request is logged and ignored
    bool useStencil = false;         // not supported: a request is logged and ignored
    GLint minFilter = GL_LINEAR;
    GLint maxFilter = GL_LINEAR;
    GLint wrapModeHorizontal = GL_CLAMP_TO_EDGE;
    GLint wrapModeVertical = GL_CLAMP_TO_EDGE;
};

// A frame buffer lives in the context that allocated it and must be used, read and
// released on that context's thread. Non-copyable, movable. Destroying it while
// another context (or none) is current drops its GL objects without touching GL.
class ofFbo : public ofBaseDraws {
public:
    ofFbo() = default;
    ~ofFbo() override;
    ofFbo(const ofFbo&) = delete;
    ofFbo& operator=(const ofFbo&) = delete;
    ofFbo(ofFbo&& other) noexcept;
    ofFbo& operator=(ofFbo&& other) noexcept;

    // Releases what was allocated, then allocates. A size or format the driver refuses
    // (too large, incomplete) is logged, leaves the buffer unallocated and returns false.
    // Needs a current context; leaves the current bindings as they were.
    bool allocate(const FboSettings& settings);
    bool allocate(int width, int height, GLint internalformat = GL_RGBA, int numSamples = 0);
    bool isAllocated() const { return fbo_ != 0; }
    void release();

    // Makes the buffer the drawing target, with its viewport. With setupScreen the
    // projection is the screen one: one unit per pixel, origin top left, y down, and
    // the model-view is the identity. Begin/end pairs nest.
    void begin(bool setupScreen = true);
    // Gives back the previous target, viewport, matrices and drawing style.
    void end();

    // Resolves multisampling and copies the buffer into pixels (allocated to the
    // buffer's size; 1, 3 or 4 channels after the internal format). Row 0 is the top
    // row as drawn with begin(true). Allocates nothing when pixels already have that
    // size and layout. An unallocated buffer leaves pixels empty.
    void readPixels(ofPixels& pixels, int attachmentPoint = 0) const;
    // As readPixels, for an RGB buffer, with the bytes of each pixel in blue-green-red
    // order (OF_PIXELS_BGR): the order image files are written from, with no pass to
    // reorder them. Leaves pixels empty for buffers of another format.
    void readPixelsBgr(ofPixels& pixels) const;

    using ofBaseDraws::draw;
    // Draws the (resolved) texture; row 0 of the buffer at the top.
    void draw(float x, float y, float w, float h) const override;
    // Draws the texture as last resolved, at its size; resolves first only when the
    // buffer was drawn into and was never resolved since allocation or the last resolve
    // is minIntervalSeconds old. For a preview of a large multisampled buffer that is
    // still being drawn: resolving it costs far more than drawing it.
    void drawThrottled(float x, float y, double minIntervalSeconds) const;
    float width() const override { return static_cast<float>(settings_.width); }
    float height() const override { return static_cast<float>(settings_.height); }

    const FboSettings& getSettings() const { return settings_; }
    int getNumSamples() const { return samples_; }  // after clamping
    GLuint getTextureId() const;                    // resolves first when multisampled

private:
    void resolve() const;
    // Resolves and copies the whole buffer into pixels, allocated as given.
    void readInto(ofPixels& pixels, ofPixelFormat layout, GLenum glFormat) const;
    void dropHandles();

    FboSettings settings_;
    int samples_ = 0;
    GLuint fbo_ = 0;             // drawing target (multisampled when samples_ > 0)
    GLuint colorBuffer_ = 0;     // multisampled render buffer
    GLuint resolveFbo_ = 0;      // single-sampled copy with the texture
    GLuint texture_ = 0;
    const void* context_ = nullptr;  // the GLFW context that owns the objects
    int beginDepth_ = 0;         // begins not yet ended
    mutable bool dirty_ = false; // drawn since the last resolve
    mutable bool resolvedOnce_ = false;
    mutable std::chrono::steady_clock::time_point resolvedAt_{};
};
