// Colours, shapes, clears, styles and the screen projection, drawn and read back.
#include "Rgb.h"
#include "TestSupport.h"
#include "ofGL.h"
#include "ofGraphics.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>

namespace {

// Draws with the kit's colours, shapes and clears into a small frame buffer and compares the
// pixels read back, or asks GL for the state a call has set. The kit keeps its own style (colour,
// fill, line width) beside GL's, so several tests compare both. The GL context is shared by the
// suite and the style lasts as long as the thread, which is why SetUp puts back blending, colour,
// fill and width before each test.
class Graphics : public ::testing::Test {
protected:
    static void SetUpTestSuite() { context_ = std::make_unique<GlTestContext>(); }
    static void TearDownTestSuite() { context_.reset(); }
    void SetUp() override {
        glDisable(GL_BLEND);
        ofSetColor(255);
        enableFill();
        setLineWidth(1);
    }
    // Draws on opaque black in a 12 × 12 RGBA buffer and reads back.
    static ofPixels drawn(const std::function<void()>& draw) { return drawnFrame(draw, 12, 12); }
    // Counts pixels by their red alone, which is enough for white shapes on black; a partly
    // covered pixel counts as a whole one.
    static int lit(const ofPixels& p) {
        int n = 0;
        for (int y = 0; y < p.getHeight(); ++y)
            for (int x = 0; x < p.getWidth(); ++x) n += pixel(p, x, y).r > 0;
        return n;
    }
    static std::unique_ptr<GlTestContext> context_;
};
std::unique_ptr<GlTestContext> Graphics::context_;
}

TEST_F(Graphics, SetColorFormsAndClamping) {
    struct Case {
        std::function<void()> set;
        Rgb expected;
    };
    // Grey and RGB forms get alpha 255. A separate alpha replaces the colour's own, 200 instead of
    // 15, and values outside 0 to 255 are clamped: 300 becomes 255 and -5 becomes 0.
    const Case cases[] = {
        {[] { ofSetColor(100); }, {100, 100, 100, 255}},
        {[] { ofSetColor(1, 2, 3); }, {1, 2, 3, 255}},
        {[] { ofSetColor(4, 5, 6, 7); }, {4, 5, 6, 7}},
        {[] { ofSetColor(RgbaColor(8, 9, 10, 11)); }, {8, 9, 10, 11}},
        {[] { ofSetColor(RgbaColor(12, 13, 14, 15), 200); }, {12, 13, 14, 200}},
        {[] { ofSetColor(300, -5, 128, 999); }, {255, 0, 128, 255}},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        RgbaColor got;
        ofPixels p = drawn([&] {
            c.set();
            // Has to be asked for while still drawing, since the colour from before is back once
            // the buffer has ended.
            got = ofGetColor();
            drawRectangle(0, 0, 12, 12);
        });
        // With blending off the alpha is stored as it is, so 7 or 11 can be read back exactly.
        EXPECT_EQ(pixel(p, 5, 5), c.expected) << "case " << i;
        EXPECT_EQ((Rgb{got.r, got.g, got.b, got.a}), c.expected) << "case " << i;
        // The buffer's end gave back the style from before its begin.
        EXPECT_EQ(ofGetColor(), RgbaColor(255, 255, 255, 255));
    }
}

TEST_F(Graphics, RectanglesFollowTheFillModeAndLinesTheirWidth) {
    ofPixels filled = drawn([] { drawRectangle(2, 3, 4, 5); });
    // 4 x 5 = 20 pixels, x 2 to 5 and y 3 to 7, so (6, 7) is the first one past the right edge.
    EXPECT_EQ(lit(filled), 20);
    EXPECT_EQ(pixel(filled, 2, 3).r, 255);
    EXPECT_EQ(pixel(filled, 5, 7).r, 255);
    EXPECT_EQ(pixel(filled, 6, 7).r, 0);

    // An outline on pixel centres lights the border only.
    ofPixels outline = drawn([] {
        disableFill();
        // Runs from 2.5 to 8.5, through the centres of pixels 2 and 8.
        drawRectangle(2.5f, 2.5f, 6, 6);
        enableFill();
    });
    EXPECT_EQ(pixel(outline, 2, 5).r, 255);
    EXPECT_EQ(pixel(outline, 8, 5).r, 255);
    EXPECT_EQ(pixel(outline, 5, 2).r, 255);
    EXPECT_EQ(pixel(outline, 5, 8).r, 255);
    EXPECT_EQ(pixel(outline, 5, 5).r, 0);
    // The border of a 7 x 7 square has 24 pixels; up to two may be missing, as drivers differ on
    // where the lines meet at the corners.
    EXPECT_GE(lit(outline), 22);
    EXPECT_LE(lit(outline), 24);
    EXPECT_TRUE(isFillEnabled());

    // The centre of row 6, so a line one pixel wide falls on that row alone and lights all 12
    // columns.
    ofPixels thin = drawn([] { drawLine(0, 6.5f, 12, 6.5f); });
    EXPECT_EQ(lit(thin), 12);
    EXPECT_EQ(pixel(thin, 4, 6).r, 255);
    ofPixels thick = drawn([] {
        setLineWidth(3);
        drawLine(0, 6.5f, 12, 6.5f);
    });
    // Three rows of 12, the centre row and one on either side.
    EXPECT_EQ(lit(thick), 36);
    EXPECT_EQ(pixel(thick, 4, 5).r, 255);
    EXPECT_EQ(pixel(thick, 4, 7).r, 255);
    // end() gave back the width from before begin(), in GL too.
    float width = 0;
    glGetFloatv(GL_LINE_WIDTH, &width);
    // Both are checked because the kit's stored width and GL's could drift apart if just one were
    // put back.
    EXPECT_FLOAT_EQ(getLineWidth(), 1);
    EXPECT_FLOAT_EQ(width, 1);
}

TEST_F(Graphics, ClearTakesGreyOrRgbaOnTheByteScale) {
    struct Case {
        std::function<void()> clearIt;
        Rgb expected;
    };
    // Two values are grey and alpha, four are RGBA. The 1 in the second case stays 1 of 255; on
    // GL's own scale of 0 to 1 it would be full red.
    const Case cases[] = {{[] { clear(128, 64); }, {128, 128, 128, 64}},
                          {[] { clear(1, 0, 0, 0); }, {1, 0, 0, 0}},
                          {[] { clear(10, 20, 30, 255); }, {10, 20, 30, 255}},
                          {[] { clear(RgbaColor(5, 6, 7, 8)); }, {5, 6, 7, 8}}};
    for (const auto& c : cases) {
        ofPixels p = drawn(c.clearIt);
        EXPECT_EQ(pixel(p, 0, 0), c.expected);
        // The opposite corner shows that the clear reached the whole buffer.
        EXPECT_EQ(pixel(p, 11, 11), c.expected);
    }
}

TEST_F(Graphics, PopStyleRestoresWhatPushStyleSaved) {
    ofSetColor(10, 20, 30, 40);
    setLineWidth(2);
    pushStyle();
    ofSetColor(200);
    disableFill();
    setLineWidth(5);
    // A second level: its pop has to return to the 200 grey set in between, and only the next pop
    // to the first colour.
    pushStyle();
    ofSetColor(7);
    popStyle();
    EXPECT_EQ(ofGetColor(), RgbaColor(200, 200, 200, 255));
    EXPECT_FALSE(isFillEnabled());
    popStyle();
    EXPECT_EQ(ofGetColor(), RgbaColor(10, 20, 30, 40));
    EXPECT_TRUE(isFillEnabled());
    EXPECT_FLOAT_EQ(getLineWidth(), 2);
    // GL got the restored colour and width too.
    float color[4], width = 0;
    glGetFloatv(GL_CURRENT_COLOR, color);
    glGetFloatv(GL_LINE_WIDTH, &width);
    // GL holds colours from 0 to 1, here 10 / 255; scaled back, half a step is allowed so that it
    // still rounds to the same byte.
    EXPECT_NEAR(color[0] * 255, 10, 0.5);
    EXPECT_NEAR(color[3] * 255, 40, 0.5);
    EXPECT_FLOAT_EQ(width, 2);
}

TEST_F(Graphics, TheStyleBelongsToTheThread) {
    ofSetColor(1, 2, 3);
    disableFill();
    setLineWidth(4);
    RgbaColor seen;
    bool fill = false;
    float width = 0;
    // The new thread should start with the default style, white, filled and one wide, whatever
    // this thread has set.
    std::thread other([&] {
        // No GL here: this thread has no context, only its own style.
        seen = ofGetColor();
        fill = isFillEnabled();
        width = getLineWidth();
        // Checked from the other side below: this thread's fill has to stay off.
        enableFill();
    });
    // The results are read after the join, so the two threads never use them at the same time.
    other.join();
    EXPECT_EQ(seen, RgbaColor(255, 255, 255, 255));
    EXPECT_TRUE(fill);
    EXPECT_FLOAT_EQ(width, 1);
    EXPECT_FALSE(isFillEnabled());
    enableFill();
}

TEST_F(Graphics, ScreenProjectionPutsTheOriginTopLeft) {
    setupScreenProjection(40, 20);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 40);
    EXPECT_EQ(viewport[3], 20);
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    // Left on the modelview matrix, so that a translate made next moves the drawing and not the
    // projection.
    EXPECT_EQ(mode, GL_MODELVIEW);
    float p[16], m[16];
    glGetFloatv(GL_PROJECTION_MATRIX, p);
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    EXPECT_FLOAT_EQ(m[12], 0);
    // (0, 0) is the top-left corner (-1, 1); (40, 20) the bottom-right (1, -1).
    EXPECT_FLOAT_EQ(p[12], -1);
    EXPECT_FLOAT_EQ(p[13], 1);
    // The scale times the coordinate plus the offset: x gives 40 * 0.05 - 1 = 1 and y gives 20 *
    // -0.1 + 1 = -1. The negative y scale is what makes y grow downwards.
    EXPECT_FLOAT_EQ(40 * p[0] + p[12], 1);
    EXPECT_FLOAT_EQ(20 * p[5] + p[13], -1);
}

TEST_F(Graphics, NormalAlphaBlendingIsTheKitsBlendFunction) {
    // Switched off first, so that finding it on below is the call's own doing.
    glDisable(GL_BLEND);
    enableAlphaBlending();
    GLint src = 0, dst = 0;
    glGetIntegerv(GL_BLEND_SRC_RGB, &src);
    glGetIntegerv(GL_BLEND_DST_RGB, &dst);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    // Together the two factors give source * alpha + buffer * (1 - alpha) for the colour channels;
    // the factors for alpha are not looked at here.
    EXPECT_EQ(src, GL_SRC_ALPHA);
    EXPECT_EQ(dst, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_BLEND);
}
