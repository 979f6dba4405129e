// Frame buffers under real OpenGL: orientation, formats, multisampling, nesting, failures.
#include "LogCapture.h"
#include "Rgb.h"
#include "TestSupport.h"
#include "ofFbo.h"
#include "ofGL.h"
#include "ofGraphics.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

namespace {
// Draws into real frame buffers and checks both the pixels read back and the GL state left behind.
// The tests share one GL context, made before the first of them and destroyed after the last, so
// matrices, bindings and errors left by one are seen by the next; SetUp puts back just blending
// and the draw colour. The usual path is allocate, begin, clear and draw, end, then readPixels
// into an ofPixels that is compared point by point. Other tests query GL directly to see that
// begin and end nest, that refused or released buffers stay harmless to use, and that storage is
// really given back.
class Fbo : public ::testing::Test {
protected:
    static void SetUpTestSuite() { context_ = std::make_unique<GlTestContext>(32, 24); }
    static void TearDownTestSuite() { context_.reset(); }
    void SetUp() override {
        // Blending and colour outlive a test because the context does; with blending left on, a
        // colour with alpha below 255 would mix with the buffer and miss the exact values compared
        // below.
        glDisable(GL_BLEND);
        ofSetColor(255);
    }
    static std::unique_ptr<GlTestContext> context_;
};
std::unique_ptr<GlTestContext> Fbo::context_;

GLint currentDrawTarget() {
    // GL leaves the variable alone when a query fails, so a failure gives -1, which cannot be
    // taken for target 0, the window's own.
    GLint id = -1;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &id);
    return id;
}
}

// GL counts rows from the bottom, while the kit's row 0 is the one drawn at y = 0. The two shapes
// differ in colour, size and position, so a flip in drawing or in reading shows up. Each format
// runs with and without multisampling, since GL cannot read a multisampled buffer directly and its
// samples have to be resolved first.
TEST_F(Fbo, RowZeroIsTheTopRowAsDrawnInEveryFormat) {
    struct Case {
        GLint format;
        int samples;
        int channels;
    };
    const Case cases[] = {{GL_RGB, 0, 3}, {GL_RGBA, 0, 4}, {GL_R8, 0, 1},
                          {GL_RGB, 4, 3}, {GL_RGBA, 4, 4}, {GL_R8, 4, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE("format " + std::to_string(c.format) + ", samples " + std::to_string(c.samples));
        ofFbo fbo;
        ASSERT_TRUE(fbo.allocate(12, 8, c.format, c.samples));
        fbo.begin(true);
        clear(0, 0, 0, 255);
        ofSetColor(200, 100, 50);
        drawRectangle(0, 0, 12, 1);  // top row
        ofSetColor(10, 20, 30);
        // Covers x 0 to 2 and y 5 to 7 of the 8 rows, so (2, 5) is its inner corner and (3, 7) the
        // first pixel beside it.
        drawRectangle(0, 5, 3, 3);   // bottom-left corner
        fbo.end();
        ofPixels p;
        fbo.readPixels(p);
        ASSERT_EQ(p.getWidth(), 12);
        ASSERT_EQ(p.getHeight(), 8);
        ASSERT_EQ(p.getNumChannels(), c.channels);
        // Channels the buffer lacks are expected as 0: one channel keeps just the red 200, three
        // channels give alpha 0, and RGBA holds the 255 that a colour set without alpha gets.
        const Rgb top = c.channels == 1 ? Rgb{200, 0, 0, 0} : c.channels == 3 ? Rgb{200, 100, 50, 0} : Rgb{200, 100, 50, 255};
        const Rgb corner = c.channels == 1 ? Rgb{10, 0, 0, 0} : c.channels == 3 ? Rgb{10, 20, 30, 0} : Rgb{10, 20, 30, 255};
        const Rgb empty = c.channels == 4 ? Rgb{0, 0, 0, 255} : Rgb{0, 0, 0, 0};
        EXPECT_EQ(pixel(p, 0, 0), top);
        EXPECT_EQ(pixel(p, 11, 0), top);
        EXPECT_EQ(pixel(p, 6, 1), empty);
        EXPECT_EQ(pixel(p, 0, 7), corner);
        EXPECT_EQ(pixel(p, 2, 5), corner);
        EXPECT_EQ(pixel(p, 3, 7), empty);
        EXPECT_EQ(pixel(p, 11, 7), empty);

        // The same rows in the byte order files are written from; only RGB buffers have it.
        ofPixels bgr;
        fbo.readPixelsBgr(bgr);
        if (c.channels != 3) {
            // One- and four-channel buffers give no BGR data at all, so the checks below would
            // have nothing to look at.
            EXPECT_FALSE(bgr.isAllocated());
            continue;
        }
        ASSERT_EQ(bgr.getPixelFormat(), OF_PIXELS_BGR);
        // The pixel is given in stored order, so the blue 50 arrives in the first field and the
        // red 200 in the third.
        EXPECT_EQ(pixel(bgr, 0, 0), (Rgb{50, 100, 200, 0}));
        EXPECT_EQ(pixel(bgr, 2, 5), (Rgb{30, 20, 10, 0}));
        EXPECT_EQ(pixel(bgr, 11, 7), empty);
    }
}

TEST_F(Fbo, SixteenSamplesAreClampedAndResolved) {
    GLint maxSamples = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    // With a single sample a pixel is either covered or not, and the half-covered edge below could
    // not be seen.
    ASSERT_GT(maxSamples, 1);
    FboSettings s;
    s.width = 16;
    s.height = 16;
    s.internalformat = GL_R8;
    s.numSamples = 16;
    ofFbo fbo;
    ASSERT_TRUE(fbo.allocate(s));
    // The number in use is the driver's limit when that is lower: a limit of 8 gives min(16, 8) =
    // 8. The settings still report the 16 asked for.
    EXPECT_EQ(fbo.getNumSamples(), std::min(16, maxSamples));
    EXPECT_EQ(fbo.getSettings().numSamples, 16);

    // A rectangle edge on a pixel's middle covers half its samples.
    fbo.begin(true);
    clear(0, 255);
    ofSetColor(255);
    // The right edge at x = 4.5 covers pixels 0 to 3 fully, pixel 4 by half and pixel 5 not at
    // all.
    drawRectangle(0, 0, 4.5f, 16);
    fbo.end();
    ofPixels p;
    fbo.readPixels(p);
    EXPECT_EQ(pixel(p, 3, 8).r, 255);
    // Half coverage comes to about 128, but where the samples lie in a pixel is up to the driver,
    // so roughly a quarter to three quarters is accepted.
    EXPECT_GT(pixel(p, 4, 8).r, 64);
    EXPECT_LT(pixel(p, 4, 8).r, 192);
    EXPECT_EQ(pixel(p, 5, 8).r, 0);

    // Redrawing after a read resolves again.
    fbo.begin(true);
    clear(0, 255);
    fbo.end();
    fbo.readPixels(p);
    // A read that gave back the earlier resolved copy would still show 255 here.
    EXPECT_EQ(pixel(p, 3, 8).r, 0);
}

TEST_F(Fbo, AlphaBlendingMixesWithTheBuffer) {
    ofFbo fbo;
    ASSERT_TRUE(fbo.allocate(4, 4, GL_RGB, 0));
    ofPixels p;
    // Red at alpha 128 over blue: the weight is 128 / 255, so red becomes 128 and blue 255 - 128 =
    // 127, give or take one for rounding. Without blending the alpha has no effect on an RGB
    // buffer and the red replaces the blue.
    for (bool blend : {true, false}) {
        fbo.begin(true);
        clear(0, 0, 255, 255);
        if (blend) enableAlphaBlending();
        else glDisable(GL_BLEND);
        ofSetColor(255, 0, 0, 128);
        drawRectangle(0, 0, 4, 4);
        fbo.end();
        fbo.readPixels(p);
        Rgb got = pixel(p, 1, 1);
        if (blend) {
            EXPECT_NEAR(got.r, 128, 1);
            EXPECT_NEAR(got.b, 127, 1);
        } else {
            EXPECT_EQ(got, (Rgb{255, 0, 0, 0}));
        }
    }
    glDisable(GL_BLEND);
}

TEST_F(Fbo, EndGivesBackTheOuterTargetViewportMatricesAndColour) {
    ofFbo outer, inner;
    ASSERT_TRUE(outer.allocate(20, 10, GL_RGB, 4));
    ASSERT_TRUE(inner.allocate(6, 6, GL_RGB, 0));
    // Asked for rather than assumed to be 0, since the test cares that the target comes back, not
    // which one it is.
    const GLint screenTarget = currentDrawTarget();
    GLint screenViewport[4];
    glGetIntegerv(GL_VIEWPORT, screenViewport);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(3, 4, 0);
    // Set straight through GL, while the colour last set through the kit is SetUp's white. Sending
    // the kit's colour again would give 1, 1, 1, so end() has to bring back what GL itself held.
    glColor4f(0.25f, 0.5f, 0.75f, 1);

    outer.begin(true);
    const GLint outerTarget = currentDrawTarget();
    EXPECT_NE(outerTarget, screenTarget);
    clear(0, 255);
    glTranslatef(1, 0, 0);  // the outer drawing's own transform
    inner.begin(true);
    clear(255, 255);
    // Ends have to come in the reverse order of the begins, each returning to what was current at
    // its own begin: here the outer buffer, with its 20 x 10 viewport and its translate.
    inner.end();
    EXPECT_EQ(currentDrawTarget(), outerTarget);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 20);
    EXPECT_EQ(viewport[3], 10);
    ofSetColor(0, 255, 0);
    drawRectangle(0, 0, 2, 2);  // lands at x 1..2 thanks to the outer translate
    // An allocation inside a begin leaves the target alone.
    ofFbo third;
    ASSERT_TRUE(third.allocate(5, 5, GL_RGBA, 4));
    EXPECT_EQ(currentDrawTarget(), outerTarget);
    outer.end();

    EXPECT_EQ(currentDrawTarget(), screenTarget);
    glGetIntegerv(GL_VIEWPORT, viewport);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(viewport[i], screenViewport[i]);
    float m[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    // GL keeps matrices by column, so elements 12 and 13 are the x and y of the translate (3, 4)
    // made before the outer begin.
    EXPECT_FLOAT_EQ(m[12], 3);
    EXPECT_FLOAT_EQ(m[13], 4);
    float color[4];
    glGetFloatv(GL_CURRENT_COLOR, color);
    EXPECT_FLOAT_EQ(color[0], 0.25f);
    EXPECT_FLOAT_EQ(color[2], 0.75f);
    // The context goes on to the next test, which would otherwise start with this translate.
    glLoadIdentity();

    ofPixels p;
    outer.readPixels(p);
    // Black here and green at (1, 1) show that the outer translate of 1 survived the inner begin
    // and end; had it been lost, the square would cover x 0 to 1.
    EXPECT_EQ(pixel(p, 0, 0), (Rgb{0, 0, 0, 0}));
    EXPECT_EQ(pixel(p, 1, 1), (Rgb{0, 255, 0, 0}));
    EXPECT_EQ(pixel(p, 3, 0), (Rgb{0, 0, 0, 0}));
    inner.readPixels(p);
    EXPECT_EQ(pixel(p, 5, 5), (Rgb{255, 255, 255, 0}));
}

TEST_F(Fbo, BeginWithoutScreenKeepsTheMatricesAndSetsTheViewport) {
    ofFbo fbo;
    ASSERT_TRUE(fbo.allocate(8, 8, GL_RGBA, 8));
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(5, 0, 0);
    // Without the screen projection the caller's translate of 5 stays in force, yet the viewport
    // still has to become the buffer's 8 pixels, or drawing would be scaled to the former target.
    fbo.begin(false);
    float m[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    EXPECT_FLOAT_EQ(m[12], 5);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 8);
    clear(RgbaColor(10, 20, 30, 40));
    fbo.end();
    glLoadIdentity();
    ofPixels p;
    fbo.readPixels(p);
    EXPECT_EQ(pixel(p, 7, 7), (Rgb{10, 20, 30, 40}));
}

TEST_F(Fbo, RefusedAllocationsAreLoggedAndLeaveItUnallocated) {
    struct Case {
        int w, h;
        GLint format;
        int samples;
        const char* message;
    };
    // 20000 x 8 in one channel takes just 160,000 bytes, so there it is the length of the side,
    // not the memory, that has to be refused.
    const Case cases[] = {{20000, 20000, GL_RGB, 16, "larger than the graphics driver allows"},
                          {20000, 8, GL_R8, 0, "larger than the graphics driver allows"},
                          {0, 8, GL_RGB, 0, "invalid size"},
                          {8, -1, GL_RGB, 0, "invalid size"},
                          {8, 8, GL_DEPTH_COMPONENT, 0, "unsupported internal format"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        // A fresh capture for each case, so a message logged by an earlier one cannot satisfy this
        // one.
        LogCapture log;
        ofFbo fbo;
        // Starts from a working buffer: a refused allocation has to drop it too, not leave the old
        // 4 x 4 in use.
        ASSERT_TRUE(fbo.allocate(4, 4));
        EXPECT_FALSE(fbo.allocate(c.w, c.h, c.format, c.samples));
        EXPECT_FALSE(fbo.isAllocated());
        EXPECT_TRUE(log.contains(c.message));
        EXPECT_EQ(fbo.width(), 0);
        // Using it anyway is logged, not fatal.
        GLint before = currentDrawTarget();
        fbo.begin(true);
        fbo.end();
        EXPECT_EQ(currentDrawTarget(), before);
        ofPixels p;
        // Filled beforehand, so the check shows that reading an unallocated buffer empties the
        // block instead of leaving old pixels that look like a result.
        p.allocate(2, 2, 3);
        fbo.readPixels(p);
        EXPECT_FALSE(p.isAllocated());
        fbo.draw(0, 0);
    }
    // GL holds an error until it is asked for, so one check after the loop covers all the cases.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(Fbo, ReadPixelsReusesAMatchingBlock) {
    ofFbo fbo;
    ASSERT_TRUE(fbo.allocate(7, 5, GL_R8, 4));
    ofPixels p;
    // A block of another size and depth, so the first read has to replace it; the pointer is taken
    // after that.
    p.allocate(3, 3, 3);
    fbo.readPixels(p);
    ASSERT_EQ(p.getWidth(), 7);
    ASSERT_EQ(p.getNumChannels(), 1);
    const unsigned char* block = p.data();
    for (int i = 0; i < 3; ++i) {
        fbo.begin(true);
        clear(i * 50, 255);
        fbo.end();
        fbo.readPixels(p);
        EXPECT_EQ(p.data(), block);
        // The grey goes 0, 50, 100, which shows that the same memory is filled anew on each read
        // and not just left alone.
        EXPECT_EQ(pixel(p, 6, 4).r, i * 50);
    }
    // Odd widths read without row padding, and the pack alignment is given back.
    GLint pack = 0;
    glGetIntegerv(GL_PACK_ALIGNMENT, &pack);
    // A row of 7 one-byte pixels would be padded to 8 at the alignment of 4, GL's initial value,
    // so the read needs a smaller one and has to put the 4 back for others.
    EXPECT_EQ(pack, 4);
}

TEST_F(Fbo, DrawPutsRowZeroAtTheTopInTheCurrentColour) {
    ofFbo source, target;
    ASSERT_TRUE(source.allocate(4, 4, GL_RGB, 4));
    ASSERT_TRUE(target.allocate(10, 10, GL_RGB, 0));
    source.begin(true);
    clear(0, 0, 255, 255);
    ofSetColor(255, 0, 0);
    drawRectangle(0, 0, 4, 2);  // red top half over blue
    source.end();

    target.begin(true);
    clear(0, 255);
    ofSetColor(255);
    // Covers x 2 to 5 and y 3 to 6: rows 3 and 4 are red, 5 and 6 blue. White leaves the colours
    // as they are.
    source.draw(2, 3);  // own size
    ofSetColor(128);
    // Twice the height, so each source row fills two: red in rows 0 to 3, blue in 4 to 7. The grey
    // scales 255 down to 128.
    source.draw(6, 0, 4, 8);  // stretched and tinted
    target.end();
    ofPixels p;
    target.readPixels(p);
    EXPECT_EQ(pixel(p, 2, 3), (Rgb{255, 0, 0, 0}));
    EXPECT_EQ(pixel(p, 5, 4), (Rgb{255, 0, 0, 0}));
    EXPECT_EQ(pixel(p, 2, 6), (Rgb{0, 0, 255, 0}));
    EXPECT_EQ(pixel(p, 1, 3), (Rgb{0, 0, 0, 0}));
    EXPECT_NEAR(pixel(p, 7, 1).r, 128, 1);
    EXPECT_NEAR(pixel(p, 7, 6).b, 128, 1);
    EXPECT_EQ(pixel(p, 7, 9), (Rgb{0, 0, 0, 0}));
    GLint texture = -1;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
    EXPECT_EQ(texture, 0);
    // With texturing left on, shapes drawn later would be textured too.
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
}

TEST_F(Fbo, ReleaseAndMoveHandOverTheObjects) {
    ofFbo a;
    ASSERT_TRUE(a.allocate(5, 5, GL_RGB, 4));
    a.begin(true);
    clear(90, 255);
    a.end();
    ofFbo b(std::move(a));
    // A moved-from buffer is empty, so its destructor has nothing to delete that the new owner
    // still uses.
    EXPECT_FALSE(a.isAllocated());
    ASSERT_TRUE(b.isAllocated());
    EXPECT_EQ(b.getNumSamples(), 4);
    ofPixels p;
    b.readPixels(p);
    EXPECT_EQ(pixel(p, 4, 4), (Rgb{90, 90, 90, 0}));
    ofFbo c;
    // The target of the assignment already holds a 2 x 2 buffer, which the moved 5 x 5 one
    // replaces.
    ASSERT_TRUE(c.allocate(2, 2));
    c = std::move(b);
    EXPECT_EQ(c.width(), 5);
    c.release();
    EXPECT_FALSE(c.isAllocated());
    EXPECT_EQ(c.width(), 0);
    c.release();  // twice is fine
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Resident memory of the process, in MiB.
static long residentMiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    // Linux gives the figure in KiB after the field's name. If the field is missing, both
    // measurements are -1 and the comparison fails rather than passing unnoticed.
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6)) / 1024;
    return -1;
}

// A released buffer's storage goes at once, not at the next drawing: a render writes its
// big image right after releasing a half-gigabyte tile.
TEST_F(Fbo, ReleaseGivesTheStorageBackAtOnce) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' allocators keep freed memory back";
#endif
    ofFbo fbo;
    ASSERT_TRUE(fbo.allocate(3000, 3000, GL_RGB, 4));  // about 170 MiB with its samples
    fbo.begin(true);
    // Memory counts as resident once it has been written to, so the buffer has to be filled before
    // it is measured.
    clear(90, 255);
    fbo.end();
    ofPixels p;
    fbo.readPixels(p);
    fbo.draw(0, 0);  // sampled, as the render's preview does
    // Emptied before the first measurement, so that its 26 MiB are not counted among what the
    // buffer holds.
    p.clear();
    const long held = residentMiB();
    fbo.release();
    // Asks for 100 of the roughly 170 MiB, which leaves room for what the allocator or the driver
    // holds on to.
    EXPECT_LT(residentMiB(), held - 100) << "held " << held << " MiB";
}

TEST_F(Fbo, ABufferOutlivingItsContextIsDroppedQuietly) {
    auto fbo = std::make_unique<ofFbo>();
    ASSERT_TRUE(fbo->allocate(4, 4, GL_RGB, 4));
    glfwMakeContextCurrent(nullptr);
    // GL objects can be deleted only while a context is current; these are left to go with their
    // context.
    fbo.reset();  // no context: nothing is deleted, nothing crashes
    // The later tests of the suite rely on this context being current.
    glfwMakeContextCurrent(context_->window());
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A throttled draw resolves a new buffer, then shows what it last resolved until the
// interval has passed; a zero interval always shows the buffer as it is now.
TEST_F(Fbo, ThrottledDrawShowsTheLastResolveWithinTheInterval) {
    ofFbo source, target;
    ASSERT_TRUE(source.allocate(4, 4, GL_RGB, 4));
    ASSERT_TRUE(target.allocate(4, 4, GL_RGB, 0));
    auto shown = [&](double interval) {
        target.begin(true);
        clear(0, 255);
        ofSetColor(255);
        // Drawn over black, so a draw that shows nothing gives black, which none of the checks
        // expects. The target is read, not the source, because reading the source would resolve it
        // and spoil what is being tested.
        source.drawThrottled(0, 0, interval);
        target.end();
        ofPixels p;
        target.readPixels(p);
        return pixel(p, 1, 1);
    };
    source.begin(true);
    clear(0, 0, 255, 255);
    source.end();
    EXPECT_EQ(shown(3600), (Rgb{0, 0, 255, 0}));  // never resolved: resolved now
    source.begin(true);
    clear(255, 0, 0, 255);
    source.end();
    EXPECT_EQ(shown(3600), (Rgb{0, 0, 255, 0}));  // the last resolve, an hour is not up
    EXPECT_EQ(shown(0), (Rgb{255, 0, 0, 0}));
    // A new allocation forgets the last resolve.
    ASSERT_TRUE(source.allocate(4, 4, GL_RGB, 4));
    source.begin(true);
    clear(0, 255, 0, 255);
    source.end();
    // Had the earlier resolve been kept, the hour's interval would still show the red.
    EXPECT_EQ(shown(3600), (Rgb{0, 255, 0, 0}));
}
