// Off-screen frame buffers on GL_ARB_framebuffer_object.
#include "ofFbo.h"

#include "ofGraphics.h"
#include "ofLog.h"

#include <cassert>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace {
struct Format {
    GLenum internal = 0;  // sized format of texture and render buffer
    GLenum pixel = 0;     // transfer format for glReadPixels
    // Zero marks an unsupported format: allocate() tests this field before it creates any GL
    // object.
    int channels = 0;
};

// Sized and unsized requests end in the same sized format, so GL_RGBA and GL_RGBA8 both give
// {GL_RGBA8, GL_RGBA, 4}. allocate() refuses whatever falls to the default, which is why the read
// functions can look up settings_.internalformat again without a check for zero channels.
Format formatFor(GLint requested) {
    switch (requested) {
    case GL_RGB:
    case GL_RGB8: return {GL_RGB8, GL_RGB, 3};
    case GL_RGBA:
    case GL_RGBA8: return {GL_RGBA8, GL_RGBA, 4};
    case GL_R8:
    case GL_RED: return {GL_R8, GL_RED, 1};
    default: return {};
    }
}

// What a begin() replaced, given back by the matching end().
struct Saved {
    // Only compared with this in end(), to tell whether the innermost open begin() belongs to the
    // buffer being ended.
    const ofFbo* fbo = nullptr;
    GLint drawFbo = 0;
    GLint readFbo = 0;
    GLint viewport[4] = {0, 0, 0, 0};
    // True when begin() replaced the matrices. The matrix mode and both matrix arrays are filled
    // in only then, and end() reads them only then.
    bool screen = false;
    GLint matrixMode = GL_MODELVIEW;
    GLfloat projection[16];
    GLfloat modelview[16];
    GLfloat color[4];
    ofStyle style;
};

// Per thread, like the contexts: the worker's begin/end pairs never meet the main thread's.
thread_local std::vector<Saved> beginStack;

// Framebuffer, texture and render buffer bindings, restored on scope exit.
class BindingGuard {
public:
    // Draw and read framebuffers are separate bindings and may differ on entry, so each is queried
    // and later restored by itself.
    BindingGuard() {
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw_);
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read_);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture_);
        glGetIntegerv(GL_RENDERBUFFER_BINDING, &renderbuffer_);
    }
    ~BindingGuard() {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(draw_));
        glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read_));
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture_));
        glBindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(renderbuffer_));
    }
    BindingGuard(const BindingGuard&) = delete;
    BindingGuard& operator=(const BindingGuard&) = delete;

private:
    GLint draw_ = 0, read_ = 0, texture_ = 0, renderbuffer_ = 0;
};

// glGetError() hands out recorded errors one at a time. Errors left by earlier code have to go
// first, or allocate() would take them for its own failure. The limit of 16 ends the loop even if
// the driver keeps reporting an error.
void drainGlErrors() {
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
    }
}

std::string sizeText(int w, int h) { return std::to_string(w) + "x" + std::to_string(h); }
}

// The open begin() is reported before release(), because release() ends in dropHandles(), which
// sets beginDepth_ back to zero.
ofFbo::~ofFbo() {
    if (beginDepth_ > 0) ofLogError("ofFbo", "destroyed between begin() and end()");
    release();
}

// The members already hold their defaults here, so the release() inside the assignment finds
// nothing allocated and returns at once.
ofFbo::ofFbo(ofFbo&& other) noexcept { *this = std::move(other); }

// Takes over the GL names without touching the objects behind them. Neither side may be between
// begin() and end(): beginStack holds the address of the buffer, so a moved one would no longer
// match its entry, and beginDepth_ is not carried over.
ofFbo& ofFbo::operator=(ofFbo&& other) noexcept {
    if (this == &other) return *this;
    assert(beginDepth_ == 0 && other.beginDepth_ == 0 && "moving a frame buffer between begin() and end()");
    release();
    settings_ = other.settings_;
    samples_ = other.samples_;
    fbo_ = other.fbo_;
    colorBuffer_ = other.colorBuffer_;
    resolveFbo_ = other.resolveFbo_;
    texture_ = other.texture_;
    context_ = other.context_;
    dirty_ = other.dirty_;
    resolvedOnce_ = other.resolvedOnce_;
    resolvedAt_ = other.resolvedAt_;
    // The source must forget its names, or its destructor would delete the objects this buffer now
    // owns.
    other.dropHandles();
    return *this;
}

// Filters and wrap modes keep the defaults of FboSettings; callers who need others use the
// overload below.
bool ofFbo::allocate(int width, int height, GLint internalformat, int numSamples) {
    FboSettings s;
    s.width = width;
    s.height = height;
    s.internalformat = internalformat;
    s.numSamples = numSamples;
    return allocate(s);
}

// The checks come before any member is written, so a refused request leaves the defaults that
// release() or an earlier dropHandles() put there. After that, a failure deletes the names made so
// far and calls dropHandles(), so the buffer ends up either complete or unallocated.
bool ofFbo::allocate(const FboSettings& settings) {
    release();
    const std::string size = sizeText(settings.width, settings.height);
    Format format = formatFor(settings.internalformat);
    if (format.channels == 0) {
        ofLogError("ofFbo", "allocate(): unsupported internal format " + std::to_string(settings.internalformat));
        return false;
    }
    if (settings.width <= 0 || settings.height <= 0) {
        ofLogError("ofFbo", "allocate(): invalid size " + size);
        return false;
    }
    const void* context = ofCurrentContext();
    if (!context) {
        ofLogError("ofFbo", "allocate(): no OpenGL context is current");
        return false;
    }
    if (settings.useDepth || settings.useStencil) {
        ofLogWarning("ofFbo", "allocate(): depth and stencil buffers are not supported; allocating colour only");
    }

    GLint maxTexture = 0, maxRenderbuffer = 0, maxSamples = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxRenderbuffer);
    glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    // A negative count means no multisampling, and a large one is lowered to the driver's limit: a
    // request for 16 where GL_MAX_SAMPLES is 8 gives 8. samples_ keeps this result, while
    // settings_ keeps the number asked for.
    int samples = settings.numSamples > 0 ? settings.numSamples : 0;
    if (samples > maxSamples) samples = maxSamples;
    // The render buffer limit matters only when one is made. With limits of 16384 for textures and
    // 8192 for render buffers, a multisampled buffer may be 8192 a side and a single-sampled one
    // 16384.
    GLint maxSize = samples > 0 && maxRenderbuffer < maxTexture ? maxRenderbuffer : maxTexture;
    if (settings.width > maxSize || settings.height > maxSize) {
        ofLogError("ofFbo", "allocate(): " + size + " is larger than the graphics driver allows (" +
                                std::to_string(maxSize) + " pixels a side)");
        return false;
    }

    // Constructed after release(), so it doesn't record names that release() has just deleted.
    // From here on each return, failed or not, puts the caller's bindings back.
    BindingGuard bindings;
    drainGlErrors();
    context_ = context;
    settings_ = settings;
    samples_ = samples;

    glGenTextures(1, &texture_);
    glBindTexture(GL_TEXTURE_2D, texture_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, settings.minFilter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, settings.maxFilter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, settings.wrapModeHorizontal);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, settings.wrapModeVertical);
    // The null pointer reserves storage without uploading anything; the contents stay undefined
    // until something is drawn, cleared or resolved into the texture.
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format.internal), settings.width, settings.height, 0,
                 format.pixel, GL_UNSIGNED_BYTE, nullptr);
    // Asked right after the storage call, so that a texture that didn't fit stops the work before
    // a render buffer is requested as well.
    GLenum err = glGetError();

    // Starts as complete so that, when a storage error skips the framebuffer checks, err alone
    // decides and gives the reason logged.
    GLenum status = GL_FRAMEBUFFER_COMPLETE;
    // Multisampled buffers need two framebuffers: drawing goes to fbo_, backed by the render
    // buffer, and resolve() copies from it to resolveFbo_, backed by the texture. Both storages
    // use format.internal and the same size, as the copy between them requires.
    if (err == GL_NO_ERROR && samples > 0) {
        glGenRenderbuffers(1, &colorBuffer_);
        glBindRenderbuffer(GL_RENDERBUFFER, colorBuffer_);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, format.internal, settings.width,
                                         settings.height);
        err = glGetError();
        if (err == GL_NO_ERROR) {
            glGenFramebuffers(1, &fbo_);
            glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colorBuffer_);
            status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
        }
        if (err == GL_NO_ERROR && status == GL_FRAMEBUFFER_COMPLETE) {
            glGenFramebuffers(1, &resolveFbo_);
            glBindFramebuffer(GL_FRAMEBUFFER, resolveFbo_);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
            status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
        }
    } else if (err == GL_NO_ERROR) {
        // Without multisampling fbo_ draws straight into the texture. resolveFbo_ and colorBuffer_
        // stay 0 and nothing ever has to be resolved.
        glGenFramebuffers(1, &fbo_);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
        status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    }
    // Collects errors from the framebuffer calls, but doesn't overwrite an earlier storage error,
    // which is the real cause.
    if (err == GL_NO_ERROR) err = glGetError();

    if (err != GL_NO_ERROR || status != GL_FRAMEBUFFER_COMPLETE) {
        std::string why = err == GL_OUT_OF_MEMORY ? "out of graphics memory"
                          : err != GL_NO_ERROR    ? "GL error " + std::to_string(err)
                                                  : "incomplete frame buffer (status " + std::to_string(status) + ")";
        ofLogError("ofFbo", "allocate(): cannot allocate " + size + ": " + why);
        // Deleting name 0 is a no-op, so whatever was made before the failure goes.
        glDeleteFramebuffers(1, &resolveFbo_);
        glDeleteFramebuffers(1, &fbo_);
        glDeleteRenderbuffers(1, &colorBuffer_);
        glDeleteTextures(1, &texture_);
        dropHandles();
        return false;
    }

    // A new buffer starts transparent black, not with whatever the driver left in it.
    GLfloat clearColor[4];
    // BindingGuard covers bindings only, so the clear colour and the viewport are saved and put
    // back by hand.
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColor);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glViewport(0, 0, settings.width, settings.height);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(clearColor[0], clearColor[1], clearColor[2], clearColor[3]);
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    // The clear reached only the render buffer. Marking a multisampled buffer dirty makes the
    // first read or draw resolve it; otherwise that read would return the texture's undefined
    // contents.
    dirty_ = samples_ > 0;
    return true;
}

// Forgets the names without deleting anything, so callers must first have deleted the objects,
// handed them to another ofFbo, or found that they can't be deleted from here. resolvedAt_ may
// keep its old value because it is read only while resolvedOnce_ is true.
void ofFbo::dropHandles() {
    settings_ = FboSettings();
    samples_ = 0;
    fbo_ = colorBuffer_ = resolveFbo_ = texture_ = 0;
    context_ = nullptr;
    beginDepth_ = 0;
    dirty_ = false;
    resolvedOnce_ = false;
}

namespace {

// Mesa keeps the storage of deleted buffers while its own state still names them: the
// last frame buffer drawn to and the textures last sampled, until the next drawing
// changes that state. A render tile holds half a gigabyte; without this it stays until
// the next frame, while the big image is written. A triangle of no area validates the
// whole drawing state and draws nothing.
void letDriverDropStorage() {
    glBegin(GL_TRIANGLES);
    for (int i = 0; i < 3; ++i) glVertex2f(0, 0);
    glEnd();
    // Returns only once the commands issued so far, the deletions included, have been carried out.
    glFinish();
}

}  // namespace

// A second call is harmless, because dropHandles() zeroes fbo_ and isAllocated() is then false.
// The objects are deleted only if the context that made them is current; in the other cases just
// the names are forgotten.
void ofFbo::release() {
    if (!isAllocated()) return;
    assert(beginDepth_ == 0 && "release() between begin() and end()");
    const void* current = ofCurrentContext();
    if (current == context_) {
        glDeleteFramebuffers(1, &fbo_);
        if (resolveFbo_) glDeleteFramebuffers(1, &resolveFbo_);
        if (colorBuffer_) glDeleteRenderbuffers(1, &colorBuffer_);
        glDeleteTextures(1, &texture_);
        // Has to follow the deletions, since it makes the driver let go of storage whose names are
        // already gone.
        letDriverDropStorage();
    } else if (current) {
        // Deleting these names here would hit another context's objects.
        ofLogWarning("ofFbo", "release(): another context is current; leaving the buffer to its own context");
    }
    // No context current: the window is gone and its objects with it.
    dropHandles();
}

// Pushes one entry on every call, even for an unallocated buffer, so that the matching end() pops
// its own entry and not that of an enclosing pair.
void ofFbo::begin(bool setupScreen) {
    Saved saved;
    saved.fbo = this;
    if (!isAllocated()) {
        ofLogError("ofFbo", "begin(): the frame buffer is not allocated");
        beginStack.push_back(saved);  // keeps end() paired
        return;
    }
    assert(ofCurrentContext() == context_ && "frame buffer used outside its context");
    // The state is read before anything is bound. In a nested pair, a.begin() then b.begin(), b's
    // entry holds a's framebuffer and viewport, so b.end() continues drawing into a.
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &saved.drawFbo);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &saved.readFbo);
    glGetIntegerv(GL_VIEWPORT, saved.viewport);
    glGetFloatv(GL_CURRENT_COLOR, saved.color);
    saved.style = ofGetStyle();
    saved.screen = setupScreen;
    if (setupScreen) {
        glGetIntegerv(GL_MATRIX_MODE, &saved.matrixMode);
        glGetFloatv(GL_PROJECTION_MATRIX, saved.projection);
        glGetFloatv(GL_MODELVIEW_MATRIX, saved.modelview);
    }
    beginStack.push_back(saved);

    // GL_FRAMEBUFFER sets the draw and the read binding together, which is why both were saved.
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glViewport(0, 0, settings_.width, settings_.height);
    if (setupScreen) {
        // y runs down in drawing coordinates but up in GL rows, so drawn row 0 lands in
        // GL row 0: the first row glReadPixels returns and the texture's first row.
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, settings_.width, 0, settings_.height, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    }
    // Counts only begins that really bound the buffer. end() relies on this to leave GL alone for
    // a begin() that found the buffer unallocated.
    ++beginDepth_;
    dirty_ = true;
}

// Pairs must close in reverse order. If the innermost entry belongs to another buffer, the call is
// refused and the stack stays as it was, so that buffer's own end() still works.
void ofFbo::end() {
    assert(!beginStack.empty() && beginStack.back().fbo == this && "end() does not match the last begin()");
    if (beginStack.empty() || beginStack.back().fbo != this) {
        ofLogError("ofFbo", "end() without a matching begin()");
        return;
    }
    // Popped before the test below, so the entry of a begin() on an unallocated buffer goes too.
    // Nothing was changed for it, so nothing is restored.
    Saved saved = beginStack.back();
    beginStack.pop_back();
    if (!isAllocated() || beginDepth_ == 0) return;

    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(saved.drawFbo));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(saved.readFbo));
    glViewport(saved.viewport[0], saved.viewport[1], saved.viewport[2], saved.viewport[3]);
    if (saved.screen) {
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixf(saved.projection);
        glMatrixMode(GL_MODELVIEW);
        glLoadMatrixf(saved.modelview);
        glMatrixMode(static_cast<GLenum>(saved.matrixMode));
    }
    // Must come before the glColor4fv below, because ofSetStyle() sends the style's own colour to
    // GL and would overwrite the restored one.
    ofSetStyle(saved.style);
    // The GL colour as it was, also when it was set by glColor* rather than ofSetColor.
    glColor4fv(saved.color);
    --beginDepth_;
    dirty_ = true;
}

// Brings the texture up to date with the multisampled render buffer. It is const because reading
// and drawing are; the bookkeeping it changes is mutable. Unallocated and single-sampled buffers
// have samples_ 0 and return at once.
void ofFbo::resolve() const {
    if (samples_ == 0 || !dirty_) return;
    GLint draw = 0, read = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolveFbo_);
    // A multisample resolve needs source and destination rectangles of the same size, so the blit
    // covers the whole buffer one to one and GL_NEAREST loses nothing.
    glBlitFramebuffer(0, 0, settings_.width, settings_.height, 0, 0, settings_.width, settings_.height,
                      GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(draw));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read));
    // Still being drawn into: the next read must resolve again.
    dirty_ = beginDepth_ > 0;
    resolvedOnce_ = true;
    // A steady clock, so setting the system time can't stretch or cut the interval that
    // drawThrottled() measures.
    resolvedAt_ = std::chrono::steady_clock::now();
}

void ofFbo::readPixels(ofPixels& pixels, int attachmentPoint) const {
    assert(attachmentPoint == 0 && "a frame buffer has one colour attachment");
    (void)attachmentPoint;
    if (!isAllocated()) {
        ofLogError("ofFbo", "readPixels(): the frame buffer is not allocated");
        pixels.clear();
        return;
    }
    const Format format = formatFor(settings_.internalformat);
    // The pixel layout must have as many channels as the transfer format from the same Format
    // entry, because glReadPixels writes into memory sized by the layout.
    const ofPixelFormat layout =
        format.channels == 1 ? OF_PIXELS_GRAY : format.channels == 3 ? OF_PIXELS_RGB : OF_PIXELS_RGBA;
    readInto(pixels, layout, format.pixel);
}

void ofFbo::readPixelsBgr(ofPixels& pixels) const {
    // Only GL_RGB and GL_RGB8 pass. formatFor() is consulted rather than the raw setting, so both
    // spellings are accepted.
    if (!isAllocated() || formatFor(settings_.internalformat).channels != 3) {
        ofLogError("ofFbo", "readPixelsBgr(): the frame buffer is not an allocated RGB buffer");
        pixels.clear();
        return;
    }
    readInto(pixels, OF_PIXELS_BGR, GL_BGR);
}

void ofFbo::readInto(ofPixels& pixels, ofPixelFormat layout, GLenum glFormat) const {
    // Done before resolve(), so that a failed allocation costs no blit.
    pixels.allocate(settings_.width, settings_.height, layout);
    if (!pixels.isAllocated()) return;  // logged by ofPixels
    resolve();
    GLint read = 0, pack = 4;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    glGetIntegerv(GL_PACK_ALIGNMENT, &pack);
    // glReadPixels can't read a multisampled framebuffer, so those are read through the resolved
    // copy.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, samples_ > 0 ? resolveFbo_ : fbo_);
    // GL pads rows to 4 bytes by default. An RGB row 5 pixels wide has 15 bytes and would take 16,
    // shifting each later row and writing past tightly packed memory. The caller's value is put
    // back below.
    if (pack != 1) glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, settings_.width, settings_.height, glFormat, GL_UNSIGNED_BYTE, pixels.data());
    if (pack != 1) glPixelStorei(GL_PACK_ALIGNMENT, pack);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read));
}

// The resolve happens at the time of the call: after more drawing into a multisampled buffer, ask
// again rather than keep using the id. Returns 0 when unallocated.
GLuint ofFbo::getTextureId() const {
    resolve();
    return texture_;
}

void ofFbo::draw(float x, float y, float w, float h) const {
    if (!isAllocated()) return;
    ofDrawTextureQuad(getTextureId(), x, y, w, h);
}

void ofFbo::drawThrottled(float x, float y, double minIntervalSeconds) const {
    if (!isAllocated()) return;
    // resolvedOnce_ is tested first because resolvedAt_ means nothing before the first resolve.
    const bool recent = resolvedOnce_ && std::chrono::duration<double>(std::chrono::steady_clock::now() -
                                                                       resolvedAt_).count() < minIntervalSeconds;
    // Only a multisampled buffer with unresolved drawing can be shown out of date. With an
    // interval of 0.5 s, a resolve 0.2 s ago draws the older texture, and one 0.6 s ago falls
    // through to draw(), which resolves. Otherwise draw() has nothing to resolve and costs no
    // more.
    if (samples_ > 0 && dirty_ && recent) {
        ofDrawTextureQuad(texture_, x, y, width(), height());
        return;
    }
    draw(x, y);
}
