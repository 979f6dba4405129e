// Placement matrices: operation order, rotation against OpenGL itself, point transforms.
#include "TestSupport.h"
#include "ofFbo.h"
#include "ofGL.h"
#include "ofGraphics.h"
#include "ofMatrix4x4.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>

namespace {
// Non-fatal checks, so a mismatch reports each wrong element rather than just the first. A
// tolerance of 0 demands equal values.
void expectMatrixNear(const float* a, const float* b, float tolerance, const char* what) {
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(a[i], b[i], tolerance) << what << ", element " << i;
}

// Builds the turn with setAngleAxis followed by setRotation, the same two steps the placed glyph
// test uses, so comparing the result with glRotatef checks both at once.
Matrix4x4 rotationAboutZ(float degrees) {
    Quaternion q;
    q.setAngleAxis(degrees, 0, 0, 1);
    Matrix4x4 r;
    r.setRotation(q);
    return r;
}
}

TEST(Matrix4x4, PreOperationsActBeforeWhatIsThere) {
    Matrix4x4 m;
    m.preScale(2, 3, 1);
    m.preTranslate(10, 20, 0);  // applied first: (p + t) scaled
    float x, y, z;
    m.transformPoint(1, 1, 5, x, y, z);
    // x is (1 + 10) * 2 = 22 and y is (1 + 20) * 3 = 63. Scaling before moving would give 12 and
    // 23 instead, so these numbers tell the two orders apart.
    EXPECT_FLOAT_EQ(x, 22);
    EXPECT_FLOAT_EQ(y, 63);
    EXPECT_FLOAT_EQ(z, 5);
    // The stored translation is the offset after scaling, 10 * 2 and 20 * 3, because the scale
    // acts on the moved point.
    EXPECT_FLOAT_EQ(m[12], 20);  // translation sits in 12 to 14
    EXPECT_FLOAT_EQ(m[13], 60);

    Matrix4x4 t;
    t.preTranslate(10, 20, 0);
    Matrix4x4 post = t;
    Matrix4x4 s;
    s.preScale(2, 3, 1);
    post.postMultiply(s);  // scale after: same as m
    // Zero tolerance works because all the products are small whole numbers, which floats hold
    // exactly.
    expectMatrixNear(post.getPtr(), m.getPtr(), 0, "postMultiply");
    Matrix4x4 pre = s;
    // The mirror image of the postMultiply route: here the scale is already in place and the
    // translation is put in front of it, so points are still moved first.
    pre.preMultiply(t);
    expectMatrixNear(pre.getPtr(), m.getPtr(), 0, "preMultiply");
}

TEST(Matrix4x4, GlyphPlacementWithoutRotation) {
    // S 0.5, box at (10, -300), ink box corner (2, 1), candidate (100, 50), width 1000.
    const float S = 0.5f, x0 = 10, y0 = -300, W = 1000;
    const int F = 2, G = 1, M = 100, L = 50;
    Matrix4x4 m;
    m.setIdentity();
    // The first call acts last on a point: it divides the finished pixel position by the width,
    // after every later step has been applied.
    m.preScale(float(1.0 / W), float(1.0 / W), 1);
    m.preTranslate(float(M - F), float(L - G), 0);
    m.preScale(S, S, 1);
    // A zero offset leaves the matrix as it is. It keeps the place where the rotated cases
    // subtract minX and minY.
    m.preTranslate(0, 0, 0);
    Quaternion q;
    q.setAngleAxis(0, 0, 0, 1);
    // A turn of 0 degrees must be recognised as identity, since the placement steps use that to
    // leave out the rotation multiply.
    EXPECT_TRUE(q.isIdentity());
    m.preTranslate(-x0, -y0, 0);
    // The scale is 0.5 / 1000 = 0.0005. The x offset is (100 - 2 - 0.5 * 10) / 1000 = 0.093 and
    // the y offset is (50 - 1 + 0.5 * 300) / 1000 = 0.199.
    const float expected[16] = {0.0005f, 0, 0, 0, 0, 0.0005f, 0, 0, 0, 0, 1, 0, 0.093f, 0.199f, 0, 1};
    expectMatrixNear(m.getPtr(), expected, 1e-6f, "placement");
}

TEST(Matrix4x4, AngleAxisNormalisesAndZeroAxisIsIdentity) {
    Quaternion a, b;
    a.setAngleAxis(40, 0, 0, 1);
    // An axis seven times as long points the same way, so it must give the same quaternion;
    // without normalising, z would grow with the axis.
    b.setAngleAxis(40, 0, 0, 7);
    EXPECT_FLOAT_EQ(a.z, b.z);
    EXPECT_FLOAT_EQ(a.w, b.w);
    // A quaternion holds the half angle, so 40 degrees shows up as sin(20 degrees), converted to
    // radians for std::sin.
    EXPECT_NEAR(a.z, std::sin(20 * M_PI / 180), 1e-6);
    Quaternion none;
    // A zero axis has no direction and cannot be divided by its length. The result must be
    // identity even though the angle is 30.
    none.setAngleAxis(30, 0, 0, 0);
    EXPECT_TRUE(none.isIdentity());
}

class Matrix4x4Gl : public ::testing::Test {
protected:
    // One GL context serves the whole suite, made before its first test and released after its
    // last. GL state therefore carries over from test to test, and each test has to set what it
    // relies on.
    static void SetUpTestSuite() { context_ = std::make_unique<GlTestContext>(); }
    static void TearDownTestSuite() { context_.reset(); }
    static std::unique_ptr<GlTestContext> context_;
};
std::unique_ptr<GlTestContext> Matrix4x4Gl::context_;

TEST_F(Matrix4x4Gl, SetRotationMatchesGlRotate) {
    // Covers no turn, tiny and negative angles, quarter and half turns, and more than a full turn:
    // 700 degrees must land where 340 does, although its quaternion has the opposite sign.
    const float angles[] = {0, 1, 30, -45, 90, 135.5f, 180, -270, 359.9f, 700};
    for (float d : angles) {
        glMatrixMode(GL_MODELVIEW);
        // glRotatef multiplies onto the current matrix, so it must start from identity for the
        // matrix read back to be the rotation alone.
        glLoadIdentity();
        glRotatef(d, 0, 0, 1);
        float gl[16];
        glGetFloatv(GL_MODELVIEW_MATRIX, gl);
        Matrix4x4 ours = rotationAboutZ(d);
        expectMatrixNear(ours.getPtr(), gl, 2e-6f, "rotation");

        // transformPoint agrees with GL's convention for the same matrix.
        float x, y, z;
        ours.transformPoint(3, -2, 0, x, y, z);
        // GL stores matrices by column, so x takes elements 0, 4 and 12. Element 8 is left out
        // because z is 0.
        EXPECT_NEAR(x, gl[0] * 3 + gl[4] * -2 + gl[12], 1e-5) << d;
        EXPECT_NEAR(y, gl[1] * 3 + gl[5] * -2 + gl[13], 1e-5) << d;
    }
}

TEST_F(Matrix4x4Gl, PlacedGlyphDrawsWhereTheGlPathDrewIt) {
    // The glyph level draws with glScalef, glTranslatef, glRotatef, glTranslatef; the
    // stored matrix must put the same shape at the same pixels.
    struct Case {
        float degrees, scale, minX, minY, x0, y0;
    };
    // In the first case the corner (0, 0) moves to (0, 20) by subtracting y0, and the last
    // translation puts it at pixel (10, 32).
    const Case cases[] = {{0, 1, 0, 0, 0, -20},     {37, 0.8f, -12.5f, 0, 3, -30},
                          {-63, 1.3f, 0, -18, -2, -25}, {180, 1, -40, -30, 0, -28}};
    const int size = 64;
    ofFbo glPath, matrixPath;
    ASSERT_TRUE(glPath.allocate(size, size, GL_R8, 0));
    ASSERT_TRUE(matrixPath.allocate(size, size, GL_R8, 0));
    ofPixels a, b;
    auto shape = [] {
        // An L of two quads: not symmetric under any turn or mirror.
        drawRectangle(0, 0, 30, 6);
        drawRectangle(0, 0, 6, 24);
    };
    for (const auto& c : cases) {
        glPath.begin(true);
        clear(0, 255);
        ofSetColor(255);
        glPushMatrix();
        // Each GL call multiplies on the right, so vertices meet these calls from the bottom up:
        // the origin is subtracted first, then come the turn, the minimum, the scale and the final
        // position.
        glTranslatef(10, 12, 0);
        glScalef(c.scale, c.scale, 1);
        glTranslatef(-c.minX, -c.minY, 0);
        glRotatef(c.degrees, 0, 0, 1);
        glTranslatef(-c.x0, -c.y0, 0);
        shape();
        glPopMatrix();
        glPath.end();
        glPath.readPixels(a);

        Matrix4x4 m;
        m.setIdentity();
        // Follows the GL calls above one for one and in the same order; swapping any two steps
        // that do not commute would move the shape.
        m.preTranslate(10, 12, 0);
        m.preScale(c.scale, c.scale, 1);
        m.preTranslate(-c.minX, -c.minY, 0);
        Quaternion q;
        q.setAngleAxis(c.degrees, 0, 0, 1);
        if (!q.isIdentity()) {
            Matrix4x4 r;
            r.setRotation(q);
            // Puts the turn before the minimum offset and scale already in m. The origin shift
            // added afterwards acts earlier still, as in the GL path.
            m.preMultiply(r);
        }
        m.preTranslate(-c.x0, -c.y0, 0);
        matrixPath.begin(true);
        clear(0, 255);
        ofSetColor(255);
        glPushMatrix();
        // Multiplies onto the matrix already current, just as the separate GL calls do, so both
        // paths start from the same base.
        glMultMatrixf(m.getPtr());
        shape();
        glPopMatrix();
        matrixPath.end();
        matrixPath.readPixels(b);

        int ink = 0, differing = 0;
        // With one 8-bit channel, each byte is one pixel, so both counts are in pixels.
        for (size_t i = 0; i < a.size(); ++i) {
            ink += a.data()[i] > 0;
            differing += std::abs(a.data()[i] - b.data()[i]) > 0;
        }
        // Without this, two blank images would count as a perfect match.
        EXPECT_GT(ink, 50) << c.degrees;
        // Rounding may flip a pixel on an edge, never the shape.
        EXPECT_LE(differing, 4) << c.degrees;
    }
}
