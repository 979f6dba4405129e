// Fonts: loading, measuring, wrapping, fallbacks, drawing outlines and textures,
// the triangle cache and use from two threads.
#include "ofxTrueTypeFontUL2.h"

#include "AnalysisFont.h"
#include "LogCapture.h"
#include "TestFonts.h"
#include "TestSupport.h"
#include "ofGL.h"
#include "ofLog.h"
#include "ofUtils.h"

#include <GLFW/glfw3.h>
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>
#include <hb.h>

#include <atomic>
#include <cmath>
#include <fstream>
#include <thread>
#include <vector>

namespace {
const std::string kSans = dejaVuFont("DejaVuSans.ttf");
const std::string kSansBold = dejaVuFont("DejaVuSans-Bold.ttf");
const std::string kMono = dejaVuFont("DejaVuSansMono.ttf");

// DejaVu metrics in font units (2048 an em).
constexpr float kUnitsPerEm = 2048;
constexpr float kCapHeight = 1493;    // "A" and "H" of DejaVu Sans and Mono
constexpr float kMonoAdvance = 1233;
constexpr float kLineUnits = 2384;

float emPixels(int size) { return size * 96.0f / 72.0f; }

// A plain RGBA frame buffer with screen coordinates (origin top left, y down).
class Target {
public:
    Target(int w, int h) : w_(w), h_(h) {
        glGenTextures(1, &tex_);
        glBindTexture(GL_TEXTURE_2D, tex_);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glBindTexture(GL_TEXTURE_2D, 0);
        glGenFramebuffers(1, &fbo_);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex_, 0);
        complete_ = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        glViewport(0, 0, w, h);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, w, h, 0, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
        clear();
    }
    ~Target() {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &fbo_);
        glDeleteTextures(1, &tex_);
    }
    bool ok() const { return complete_; }
    void clear() {
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        glColor4f(1, 1, 1, 1);
    }
    // Red channel, row 0 at the top.
    std::vector<unsigned char> red() const {
        std::vector<unsigned char> rgba(static_cast<size_t>(w_) * h_ * 4), out(static_cast<size_t>(w_) * h_);
        glReadPixels(0, 0, w_, h_, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        for (int y = 0; y < h_; ++y)
            for (int x = 0; x < w_; ++x) out[static_cast<size_t>(y) * w_ + x] = rgba[(static_cast<size_t>(h_ - 1 - y) * w_ + x) * 4];
        return out;
    }
    int width() const { return w_; }
    int height() const { return h_; }

private:
    int w_, h_;
    GLuint tex_ = 0, fbo_ = 0;
    bool complete_ = false;
};

struct InkStats {
    int inside = 0, outside = 0;
};

// Lit pixels inside and outside a box widened by margin pixels.
InkStats inkAgainst(const Target& t, const ofRectangle& box, float margin) {
    InkStats s;
    auto px = t.red();
    for (int y = 0; y < t.height(); ++y)
        for (int x = 0; x < t.width(); ++x) {
            if (px[static_cast<size_t>(y) * t.width() + x] < 128) continue;
            float cx = x + 0.5f, cy = y + 0.5f;
            bool in = cx >= box.x - margin && cx <= box.getRight() + margin && cy >= box.y - margin &&
                      cy <= box.getBottom() + margin;
            (in ? s.inside : s.outside)++;
        }
    return s;
}

class FontGl : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(gl.ok()); }
    GlTestContext gl;
};
}

TEST(FontMeasure, BoxOfLetterAndWordAtAnalysisSize) {
    ofxTrueTypeFontUL2 font;
    ASSERT_TRUE(loadAnalysisFont(font, kSans));
    EXPECT_TRUE(font.isLoaded());
    EXPECT_EQ(font.getFontSize(), 512);
    const float em = emPixels(analysisFontSize);
    EXPECT_NEAR(font.getLineHeight(), kLineUnits / kUnitsPerEm * em, 0.5f);

    ofRectangle a = font.getStringBoundingBox(u"A", 0, 0, 0, 0, 0);
    EXPECT_NEAR(a.height, kCapHeight / kUnitsPerEm * em, 1.0f);  // about 498 pixels
    EXPECT_NEAR(a.y, -a.height, 1.0f);                          // sits on the baseline
    EXPECT_GT(a.width, 400.0f);
    EXPECT_GE(a.x, 0.0f);

    ofRectangle word = font.getStringBoundingBox(u"Hello", 0, 0, 0, 0, 0);
    EXPECT_GT(word.width, 3 * a.width);
    EXPECT_LT(word.y, a.y);  // the "l" rises above the capitals

    // UTF-8 and UTF-16 measure alike; the pen position moves the box.
    EXPECT_EQ(font.getStringBoundingBox(std::string("Hello"), 0, 0), word);
    ofRectangle moved = font.getStringBoundingBox(u"Hello", 100, 50);
    EXPECT_FLOAT_EQ(moved.x, word.x + 100);
    EXPECT_FLOAT_EQ(moved.y, word.y + 50);

    // Text without ink measures empty at the pen.
    EXPECT_EQ(font.getStringBoundingBox(u"", 7, 9), ofRectangle(7, 9, 0, 0));
    EXPECT_EQ(font.getStringBoundingBox(u"   ", 7, 9), ofRectangle(7, 9, 0, 0));
}

// The file fontconfig itself picks for a family name.
static std::string fontconfigMatch(const char* family) {
    std::string file;
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    if (FcPattern* match = FcFontMatch(nullptr, pattern, &result)) {
        FcChar8* path = nullptr;
        if (FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch) file = reinterpret_cast<char*>(path);
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return file;
}

TEST(FontMeasure, FamilyNameResolvesToInstalledFace) {
    const std::string resolved = fontconfigMatch("sans-serif");
    ASSERT_FALSE(resolved.empty());
    ofxTrueTypeFontUL2 byName, byFile;
    ASSERT_TRUE(byName.loadFont("sans-serif", 14));
    ASSERT_TRUE(byFile.loadFont(resolved, 14));
    EXPECT_EQ(byName.getStringBoundingBox(u"Ag", 0, 0), byFile.getStringBoundingBox(u"Ag", 0, 0));
    EXPECT_EQ(byName.getFontSize(), 14);
}

// The tests' font set is the checkout's DejaVu copies and nothing else: the generic
// families land on them, and a family outside the set (the EB Garamond in tests/data)
// falls back to DejaVu Sans instead of a face the machine happens to have.
TEST(FontMeasure, FamilyNamesResolveToTheCheckoutsCopies) {
    const struct {
        const char* family;
        std::string file;
    } cases[] = {{"sans-serif", kSans},
                 {"sans-serif:bold", kSansBold},
                 {"serif", dejaVuFont("DejaVuSerif.ttf")},
                 {"monospace", kMono},
                 {"EB Garamond SC", kSans}};
    for (const auto& c : cases) EXPECT_EQ(fontconfigMatch(c.family), c.file) << c.family;
}

TEST(FontMeasure, LoneSurrogatesAndBadUtf8HaveNoInk) {
    ofxTrueTypeFontUL2 font;
    ASSERT_TRUE(font.loadFont(kSans, 64));
    ofRectangle a = font.getStringBoundingBox(u"A", 0, 0);
    const std::u16string high(1, char16_t(0xD83D)), low(1, char16_t(0xDE00));
    EXPECT_EQ(font.getStringBoundingBox(high, 3, 4), ofRectangle(3, 4, 0, 0));
    EXPECT_EQ(font.getStringBoundingBox(low, 3, 4), ofRectangle(3, 4, 0, 0));
    EXPECT_EQ(font.getStringBoundingBox(u"A" + high, 0, 0), a);
    EXPECT_EQ(font.getStringBoundingBox(low + u"A", 0, 0).height, a.height);
    EXPECT_EQ(font.getStringBoundingBox(std::string("A\xff\xc3"), 0, 0), a);
}

TEST(FontMeasure, FilesThatCannotLoadLeaveFontUnloaded) {
    TempDir dir;
    std::string notFont = dir.file("notes.ttf");
    std::ofstream(notFont) << "this is not a font";
    struct Case {
        std::string path;
        int size;
    } cases[] = {{dir.file("missing.ttf"), 512}, {notFont, 512}, {dir.path(), 512}, {kSans, 0}, {kSans, 1000000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + " @" + std::to_string(c.size));
        LogCapture log(OF_LOG_ERROR);
        ofxTrueTypeFontUL2 font;
        ASSERT_TRUE(font.loadFont(kSans, 20));  // a failed load also drops what was loaded
        EXPECT_FALSE(font.loadFont(c.path, c.size, false, true, 0.3f, 0, false, ""));
        EXPECT_FALSE(font.isLoaded());
        EXPECT_TRUE(log.contains("ofxTrueTypeFontUL2"));
        EXPECT_EQ(font.getStringBoundingBox(u"A", 5, 5), ofRectangle(0, 0, 0, 0));
        EXPECT_TRUE(log.contains("ofxTrueTypeFontUL2::getStringBoundingBox - font not allocated"));
        EXPECT_EQ(font.getLineHeight(), 0.0f);
        EXPECT_FALSE(font.addFont(kSans, 1, 0));
    }
}

// Wrapping with a monospaced face: every character advances alike, so the box tells
// how many lines there are and how many characters the longest holds.
TEST(FontLayout, WrapsAtWidthWithAndWithoutWordBreak) {
    ofxTrueTypeFontUL2 font;
    ASSERT_TRUE(font.loadFont(kMono, 48));
    const float em = emPixels(48), adv = kMonoAdvance / kUnitsPerEm * em;
    const float lh = font.getLineHeight();
    const ofRectangle one = font.getStringBoundingBox(u"H", 0, 0);
    struct Case {
        std::u16string text;
        float widthInAdvances;
        bool wordBreak;
        int lines;
        int longest;  // characters from the first to the last inked one
    } cases[] = {
        {u"HHHHHHHH", 0, false, 1, 8},
        {u"HHHHHHHH", 3.5f, false, 3, 3},   // a word straddling the width is split
        {u"HHHH HHHH", 6, false, 2, 6},     // "HHHH H" then "HHH"
        {u"HHHH HHHH", 6, true, 2, 4},      // whole words
        {u"HHHHHHHH", 3.5f, true, 3, 3},    // no space: split anyway
        {u"HH\nHHHH", 0, false, 2, 4},      // explicit break
        {u"HH\n\nHH", 0, true, 3, 2},       // an empty line still takes its height
        {u"HHHH", 0.5f, false, 4, 1},       // narrower than one glyph: one a line
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()) + " width " + std::to_string(c.widthInAdvances) +
                     (c.wordBreak ? " break" : " split"));
        font.setWordBreak(c.wordBreak);
        ofRectangle box = font.getStringBoundingBox(c.text, 0, 0, c.widthInAdvances * adv, 0, 0);
        EXPECT_NEAR(box.height, one.height + (c.lines - 1) * lh, 1.0f);
        EXPECT_NEAR(box.width, one.width + (c.longest - 1) * adv, 1.0f);
    }
}

TEST(FontLayout, RightAlignmentEndsAtWidthAndHeightCutsLines) {
    ofxTrueTypeFontUL2 font;
    ASSERT_TRUE(font.loadFont(kMono, 48));
    const float adv = kMonoAdvance / kUnitsPerEm * emPixels(48);
    const ofRectangle one = font.getStringBoundingBox(u"H", 0, 0);
    const float rightBearing = adv - one.getRight();
    const float x = 30, width = 10 * adv;

    ofRectangle right = font.getStringBoundingBox(u"HHH", x, 0, width, 0, UL2_TEXT_ALIGN_RIGHT);
    EXPECT_NEAR(right.getRight(), x + width - rightBearing, 0.5f);
    EXPECT_NEAR(right.x, x + width - 3 * adv + one.x, 0.5f);
    // Every line ends there; the longest sets the left edge.
    ofRectangle two = font.getStringBoundingBox(u"H\nHHHH", x, 0, width, 0, UL2_TEXT_ALIGN_RIGHT);
    EXPECT_NEAR(two.getRight(), x + width - rightBearing, 0.5f);
    EXPECT_NEAR(two.x, x + width - 4 * adv + one.x, 0.5f);
    // Left alignment starts at the pen.
    EXPECT_NEAR(font.getStringBoundingBox(u"HHH", x, 0, width, 0, 0).x, x + one.x, 0.01f);

    // Lines whose baseline falls below y + height are left out.
    const float lh = font.getLineHeight();
    ofRectangle cut = font.getStringBoundingBox(u"H\nH\nH\nH", 0, 100, 0, 1.5f * lh, 0);
    EXPECT_NEAR(cut.height, one.height + lh, 1.0f);
    ofRectangle all = font.getStringBoundingBox(u"H\nH\nH\nH", 0, 100, 0, 0, 0);
    EXPECT_NEAR(all.height, one.height + 3 * lh, 1.0f);
}

TEST(FontLayout, ProportionalAlternatesKeepMeasuring) {
    ofxTrueTypeFontUL2 font;
    ASSERT_TRUE(font.loadFont(kSans, 32));
    ofRectangle before = font.getStringBoundingBox(u"Type", 0, 0);
    font.setProportional(true);  // DejaVu has no "palt": nothing moves
    EXPECT_EQ(font.getStringBoundingBox(u"Type", 0, 0), before);
}

TEST(FontFallback, MissingCharacterComesFromFallbackScaledAndShifted) {
    const std::u16string dz = u"\u01C4";  // in DejaVu Sans, not in DejaVu Sans Mono
    ofxTrueTypeFontUL2 sans;
    ASSERT_TRUE(sans.loadFont(kSans, 100));
    const ofRectangle ref = sans.getStringBoundingBox(dz, 0, 0);
    ASSERT_GT(ref.width, 0);
    ofxTrueTypeFontUL2 plainMono;
    ASSERT_TRUE(plainMono.loadFont(kMono, 100));

    struct Case {
        float scale, shift;
    } cases[] = {{1, 0}, {2, 0}, {0.5f, 0.25f}, {1, -0.1f}};
    for (const Case& c : cases) {
        SCOPED_TRACE("scale " + std::to_string(c.scale) + " shift " + std::to_string(c.shift));
        ofxTrueTypeFontUL2 mono;
        ASSERT_TRUE(mono.loadFont(kMono, 100));
        ofRectangle alone = mono.getStringBoundingBox(dz, 0, 0);  // the missing-glyph box
        ASSERT_TRUE(mono.addFont(kSans, c.scale, c.shift, 0, 0, ""));
        EXPECT_EQ(mono.missingCharacters(dz), u"");
        ofRectangle box = mono.getStringBoundingBox(dz, 0, 0);
        EXPECT_FALSE(box == alone);
        EXPECT_NEAR(box.width, ref.width * c.scale, 0.5f);
        EXPECT_NEAR(box.height, ref.height * c.scale, 0.5f);
        EXPECT_NEAR(box.y, ref.y * c.scale + c.shift * 100, 0.5f);
        // Characters the main face has stay its own.
        EXPECT_EQ(mono.getStringBoundingBox(u"H", 0, 0), plainMono.getStringBoundingBox(u"H", 0, 0));
    }
    EXPECT_EQ(plainMono.missingCharacters(dz), dz);
}

TEST(FontFallback, UnusableFallbacksAreRefused) {
    LogCapture log(OF_LOG_ERROR);
    ofxTrueTypeFontUL2 font;
    ASSERT_TRUE(font.loadFont(kMono, 40));
    ofRectangle alone = font.getStringBoundingBox(u"\u01C4", 0, 0);
    EXPECT_FALSE(font.addFont(kSans, INFINITY, 0));
    EXPECT_FALSE(font.addFont(kSans, 0, 0));
    EXPECT_FALSE(font.addFont(kSans, 1, NAN));
    EXPECT_FALSE(font.addFont("/no/such/font.ttf", 1, 0));
    EXPECT_EQ(log.lines().size(), 4u);
    EXPECT_TRUE(font.isLoaded());
    EXPECT_EQ(font.getStringBoundingBox(u"\u01C4", 0, 0), alone);
}

// A character that no face has (emoji, a CJK character, the family and flag sequences)
// measures and draws as nothing, where the missing glyph's box would otherwise show; in
// a word it keeps its advance, empty. The font names such characters.
TEST_F(FontGl, CharactersNoFaceHasDrawNothing) {
    Target target(400, 200);
    ASSERT_TRUE(target.ok());
    ofxTrueTypeFontUL2 shapes, textured;
    ASSERT_TRUE(loadAnalysisFont(shapes, kSans));
    ASSERT_TRUE(textured.loadFont(kSans, 16, true, false, 0.3f, 0, true, ""));
    const std::u16string missing[] = {u"\U0001F44D", u"\u6F22", u"\U0001F468\u200D\U0001F469\u200D\U0001F467",
                                      u"\U0001F1EF\U0001F1F5"};
    for (const std::u16string& text : missing) {
        SCOPED_TRACE(toNarrow(text));
        EXPECT_EQ(shapes.getStringBoundingBox(text, 5, 7), ofRectangle(5, 7, 0, 0));
        EXPECT_EQ(shapes.getStringOutlineBox(text, 5, 7), ofRectangle(5, 7, 0, 0));
        target.clear();
        glPushMatrix();
        glTranslatef(20, 150, 0);
        glScalef(0.2f, 0.2f, 1);
        shapes.drawStringAsShapes(text, 0, 0);
        glPopMatrix();
        textured.drawString(text, 20, 50);
        EXPECT_EQ(inkAgainst(target, ofRectangle(), 0).outside, 0);
    }
    EXPECT_EQ(shapes.missingCharacters(u"A\U0001F44D\u6F22 \u6F22\U0001F44D\u05E9"), u"\U0001F44D\u6F22");

    // "A漢B" inks as "AB" with B moved on by the missing glyph's advance.
    const ofRectangle ab = shapes.getStringBoundingBox(u"AB", 0, 0);
    const ofRectangle gap = shapes.getStringBoundingBox(u"A\u6F22B", 0, 0);
    EXPECT_FLOAT_EQ(gap.x, ab.x);
    EXPECT_FLOAT_EQ(gap.y, ab.y);
    EXPECT_FLOAT_EQ(gap.height, ab.height);
    EXPECT_GT(gap.width - ab.width, 0.3f * emPixels(analysisFontSize));
    // Drawn, nothing lies between the A and the B.
    target.clear();
    const float scale = 0.15f, penX = 10, penY = 150;
    glPushMatrix();
    glTranslatef(penX, penY, 0);
    glScalef(scale, scale, 1);
    shapes.drawStringAsShapes(u"A\u6F22B", 0, 0);
    glPopMatrix();
    const float aRight = penX + shapes.getStringBoundingBox(u"A", 0, 0).getRight() * scale;
    const float bLeft = penX + (gap.getRight() - shapes.getStringBoundingBox(u"B", 0, 0).width) * scale;
    ASSERT_GT(bLeft - aRight, 20);
    const ofRectangle between(aRight + 2, 0, bLeft - aRight - 4, static_cast<float>(target.height()));
    const InkStats ink = inkAgainst(target, between, 0);
    EXPECT_EQ(ink.inside, 0);
    EXPECT_GT(ink.outside, 1000);  // the A and the B
}

// Where HarfBuzz's own shaping puts each glyph of the text, in pixels of a face loaded
// at pixelsPerEm, and the character it stands for, from left to right.
std::vector<std::pair<std::u16string, float>> harfBuzzPens(const std::string& file, float pixelsPerEm,
                                                           const std::u16string& text) {
    hb_blob_t* blob = hb_blob_create_from_file(file.c_str());
    hb_face_t* face = hb_face_create(blob, 0);
    hb_font_t* font = hb_font_create(face);
    const float perUnit = pixelsPerEm / static_cast<float>(hb_face_get_upem(face));
    hb_buffer_t* buffer = hb_buffer_create();
    hb_buffer_add_utf16(buffer, reinterpret_cast<const uint16_t*>(text.data()), static_cast<int>(text.size()), 0,
                        static_cast<int>(text.size()));
    hb_buffer_guess_segment_properties(buffer);
    hb_shape(font, buffer, nullptr, 0);
    unsigned n = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &n);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, nullptr);
    std::vector<std::pair<std::u16string, float>> out;
    float pen = 0;
    for (unsigned i = 0; i < n; ++i) {
        out.emplace_back(text.substr(info[i].cluster, 1), pen + static_cast<float>(pos[i].x_offset) * perUnit);
        pen += static_cast<float>(pos[i].x_advance) * perUnit;
    }
    hb_buffer_destroy(buffer);
    hb_font_destroy(font);
    hb_face_destroy(face);
    hb_blob_destroy(blob);
    return out;
}

// A Hebrew word is drawn from right to left: its ink is that of its letters, each drawn
// alone where HarfBuzz's own shaping of the word puts it (the final mem leftmost).
TEST_F(FontGl, HebrewWordsDrawFromRightToLeft) {
    Target target(400, 120);
    ASSERT_TRUE(target.ok());
    ofxTrueTypeFontUL2 font;
    ASSERT_TRUE(loadAnalysisFont(font, kSans));
    const float scale = 0.12f, penX = 20, penY = 100;
    auto drawAt = [&](const std::u16string& text, float x) {
        glPushMatrix();
        glTranslatef(penX, penY, 0);
        glScalef(scale, scale, 1);
        font.drawStringAsShapes(text, x, 0);
        glPopMatrix();
    };
    for (const std::u16string word : {u"שלום", u"עברית"}) {
        SCOPED_TRACE(toNarrow(word));
        target.clear();
        drawAt(word, 0);
        const std::vector<unsigned char> drawn = target.red();
        target.clear();
        const auto pens = harfBuzzPens(kSans, emPixels(analysisFontSize), word);
        ASSERT_EQ(pens.size(), word.size());
        EXPECT_EQ(pens.front().first, word.substr(word.size() - 1));
        for (const auto& letter : pens) drawAt(letter.first, letter.second);
        const std::vector<unsigned char> expected = target.red();
        int lit = 0, differ = 0;
        for (size_t i = 0; i < drawn.size(); ++i) {
            lit += expected[i] >= 128;
            differ += (drawn[i] >= 128) != (expected[i] >= 128);
        }
        EXPECT_GT(lit, 500);
        EXPECT_LE(differ, lit / 100);
    }
}

TEST_F(FontGl, ShapesFillWhereTheBoxSays) {
    Target target(400, 300);
    ASSERT_TRUE(target.ok());
    ofxTrueTypeFontUL2 font;
    ASSERT_TRUE(loadAnalysisFont(font, kSans));
    struct Case {
        std::u16string text;
        float scale, penX, penY;
    } cases[] = {{u"A", 0.4f, 20, 250}, {u"Og", 0.2f, 50, 200}, {u"Wave", 0.15f, 10, 150}, {u"\u01C4", 0.3f, 40, 250}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
        target.clear();
        ofRectangle box = font.getStringBoundingBox(c.text, 0, 0);
        glPushMatrix();
        glTranslatef(c.penX, c.penY, 0);
        glScalef(c.scale, c.scale, 1);
        font.drawStringAsShapes(c.text, 0, 0, 0, 0, 0);
        glPopMatrix();
        ofRectangle onScreen(c.penX + box.x * c.scale, c.penY + box.y * c.scale, box.width * c.scale,
                             box.height * c.scale);
        InkStats ink = inkAgainst(target, onScreen, 1.0f);
        EXPECT_EQ(ink.outside, 0);
        // Glyphs cover a good part of their box (a box has no ink only for blanks).
        EXPECT_GT(ink.inside, onScreen.width * onScreen.height * 0.15f);
    }
    // An unloaded font and a lone surrogate draw nothing.
    target.clear();
    ofxTrueTypeFontUL2 unloaded;
    unloaded.drawStringAsShapes(u"A", 100, 100);
    font.drawStringAsShapes(std::u16string(1, char16_t(0xD800)), 100, 200);
    EXPECT_EQ(inkAgainst(target, ofRectangle(), 0).outside, 0);
}

TEST_F(FontGl, ShapesRespectWrappingAndCurrentColour) {
    Target target(300, 200);
    ASSERT_TRUE(target.ok());
    ofxTrueTypeFontUL2 font;
    ASSERT_TRUE(font.loadFont(kMono, 24, true, true));
    font.setWordBreak(false);
    const std::u16string text = u"HHHHHHHHHHHH";
    ofRectangle box = font.getStringBoundingBox(text, 10, 40, 100, 0, 0);
    ASSERT_GT(box.height, font.getLineHeight());  // wrapped into several lines
    glColor4f(1, 0, 0, 1);
    font.drawStringAsShapes(text, 10, 40, 100, 0, 0);
    InkStats ink = inkAgainst(target, box, 1.0f);
    EXPECT_EQ(ink.outside, 0);
    EXPECT_GT(ink.inside, 200);
    // Red only: the colour is the caller's.
    std::vector<unsigned char> rgba(300 * 200 * 4);
    glReadPixels(0, 0, 300, 200, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    for (size_t i = 0; i < rgba.size(); i += 4) ASSERT_EQ(rgba[i + 1], 0);
}

TEST_F(FontGl, GlyphsAreTessellatedOncePerDetailLevel) {
    Target target(64, 64);
    ASSERT_TRUE(target.ok());
    ofxTrueTypeFontUL2 font;
    ASSERT_TRUE(loadAnalysisFont(font, kSans));
    const float tiny = 2.0f / emPixels(analysisFontSize);  // the em drawn 2 pixels high
    auto drawAt = [&](float scale, int times) {
        for (int i = 0; i < times; ++i) {
            glPushMatrix();
            glScalef(scale, scale, 1);
            font.drawStringAsShapes(u"O", 0, 0);
            glPopMatrix();
        }
    };
    drawAt(tiny, 1000);
    ofxTrueTypeFontUL2Stats s = font.getStats();
    EXPECT_EQ(s.tessellations, 1u);
    EXPECT_EQ(s.meshCacheHits, 999u);
    const size_t tinyBytes = s.cachedMeshBytes;

    drawAt(1.0f, 10);
    drawAt(8.0f, 10);
    s = font.getStats();
    EXPECT_EQ(s.tessellations, 3u);
    EXPECT_EQ(s.cachedMeshes, 3u);
    // Small drawings get coarse triangles; large ones finer than at the font's size.
    const size_t fullBytes = s.cachedMeshBytes - tinyBytes;
    EXPECT_LT(tinyBytes * 4, fullBytes);

    font.resetStats();
    drawAt(1.0f, 5);
    EXPECT_EQ(font.getStats().tessellations, 0u);
    // A new load starts afresh.
    ASSERT_TRUE(font.loadFont(kSans, 512, false, true));
    drawAt(1.0f, 2);
    EXPECT_EQ(font.getStats().tessellations, 1u);
}

TEST_F(FontGl, TexturedTextDrawsInsideItsBox) {
    Target target(320, 120);
    ASSERT_TRUE(target.ok());
    ofxTrueTypeFontUL2 font;
    ASSERT_TRUE(font.loadFont("sans-serif", 16, true, false, 0.3f, 0, true, ""));
    font.setWordBreak(false);
    struct Case {
        std::u16string text;
        float width;
        int align;
    } cases[] = {{u"Hello world", 0, 0}, {u"A long line that wraps around", 120, 0}, {u"Right", 200, UL2_TEXT_ALIGN_RIGHT}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
        target.clear();
        float y = font.getLineHeight();
        ofRectangle box = font.getStringBoundingBox(c.text, 10, y, c.width, 0, c.align);
        font.drawString(c.text, 10, y, c.width, 0, c.align);
        InkStats ink = inkAgainst(target, box, 2.0f);
        EXPECT_EQ(ink.outside, 0);
        EXPECT_GT(ink.inside, 40);
    }
    // The caller's blending state is given back.
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
}

// The analysis worker measures while the main thread draws, and both draw outlines,
// each in its own context. Run under ThreadSanitizer to see races.
TEST(FontThreads, MeasureAndDrawFromTwoThreads) {
    GlTestContext mainGl(64, 64), workerGl(64, 64);
    ASSERT_TRUE(mainGl.ok() && workerGl.ok());
    glfwMakeContextCurrent(nullptr);

    ofxTrueTypeFontUL2 font;
    ASSERT_TRUE(loadAnalysisFont(font, kSans));
    ASSERT_TRUE(font.addFont(kSansBold, 0.9f, 0.01f));
    const std::u16string texts[] = {u"A", u"word", u"Zebra", u"\u01C4x", u"g"};
    std::vector<ofRectangle> expected;
    for (auto& t : texts) expected.push_back(font.getStringBoundingBox(t, 0, 0));

    std::atomic<int> mismatches{0};
    auto drawer = [&](GLFWwindow* w, float scale) {
        glfwMakeContextCurrent(w);
        Target target(64, 64);
        for (int i = 0; i < 300; ++i) {
            glPushMatrix();
            glScalef(scale * (1 + i % 7), scale * (1 + i % 7), 1);
            font.drawStringAsShapes(texts[i % 5], 0, 60);
            glPopMatrix();
        }
        glFinish();
        glfwMakeContextCurrent(nullptr);
    };
    auto measurer = [&] {
        for (int i = 0; i < 2000; ++i)
            if (!(font.getStringBoundingBox(texts[i % 5], 0, 0) == expected[static_cast<size_t>(i % 5)])) ++mismatches;
    };
    // llvmpipe builds its shader code on a context's first draws; doing that one
    // context at a time keeps its uninstrumented internals out of the race report.
    for (GLFWwindow* w : {mainGl.window(), workerGl.window()}) {
        glfwMakeContextCurrent(w);
        {
            Target target(64, 64);
            font.drawStringAsShapes(u"A", 0, 60);
            glFinish();
        }
        glfwMakeContextCurrent(nullptr);
    }
    font.unloadFont();
    ASSERT_TRUE(loadAnalysisFont(font, kSans));
    ASSERT_TRUE(font.addFont(kSansBold, 0.9f, 0.01f));

    std::thread worker(drawer, workerGl.window(), 0.01f);
    std::thread measuring(measurer);
    drawer(mainGl.window(), 0.02f);
    worker.join();
    measuring.join();
    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_GT(font.getStats().meshCacheHits, 0u);
}
