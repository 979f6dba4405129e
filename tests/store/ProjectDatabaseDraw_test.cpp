// Paged drawing of stored glyphs with real OpenGL and a real font: paging, filters,
// colour, placement and the state given back after a failure.
#include "AnalysisFont.h"
#include "ProjectDatabase.h"
#include "RandomGlyphs.h"
#include "Rgb.h"
#include "SqliteException.h"
#include "SqliteStatement.h"
#include "TestFonts.h"
#include "TestSupport.h"
#include "ofFbo.h"
#include "ofGL.h"
#include "ofPixels.h"
#include "ofxTrueTypeFontUL2.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using sqlitepp::QueryException;

namespace {

class ProjectDatabaseDraw : public ::testing::Test {
protected:
    void SetUp() override {
        // Loaded as the analysis font is: outlines, no texture.
        ASSERT_TRUE(loadAnalysisFont(font, dejaVuFont("DejaVuSans.ttf")));
        ASSERT_TRUE(target.allocate(64, 64, GL_RGBA));
        db.open(dir.file("p.osproj"));
    }
    void run(const std::string& sql) {
        std::unique_ptr<sqlitepp::SqliteStatement> s(db.getConnection().createStatement(sql));
        s->execute();
    }
    void clearTarget() {
        target.begin(true);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        target.end();
    }
    // n rows whose matrix collapses every glyph to a point; every 1000th text lies outside
    // the Basic Multilingual Plane and counts 2.
    void insertCollapsedRows(int n) {
        run("BEGIN");
        run("WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < " + std::to_string(n) +
              ") INSERT INTO tarsino_data(r,g,b,m0,m1,m2,m3,m4,m5,m6,m7,m8,m9,m10,m11,m12,m13,m14,m15,tex,fontSize,"
              "colRange) SELECT 1,1,1,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,1,"
              "CASE WHEN i % 1000 = 0 THEN char(128512, 0) ELSE char(97, 0) END, 0.01, 5 FROM k");
        run("COMMIT");
    }
    // drawFetch with its console line swallowed (failure messages stay visible).
    int fetchQuietly(bool colorOn, int scale, int offsetX, int offsetY, int firstRow, float minFontSize,
                     int maxColorRange) {
        testing::internal::CaptureStdout();
        int result = db.drawFetch(font, target, colorOn, scale, offsetX, offsetY, firstRow, minFontSize, maxColorRange);
        testing::internal::GetCapturedStdout();
        return result;
    }
    ofPixels pixels() {
        ofPixels p;
        target.readPixels(p);
        return p;
    }

    GlTestContext gl;
    TempDir dir;
    ofxTrueTypeFontUL2 font;
    ofFbo target;
    ProjectDatabase db;
};

}  // namespace

TEST_F(ProjectDatabaseDraw, PagesOf5000ThenMinusOne) {
    insertCollapsedRows(12345);
    struct Page {
        int first, next, chars;
        std::string printed;
    };
    const Page pages[] = {
        {0, 5000, 5005, " DRAW FETCH record :5000 char :5005\n"},
        {5000, 10000, 5005, " DRAW FETCH record :10000 char :5005\n"},
        {10000, 12345, 2347, " DRAW FETCH record :12345 char :2347\n"},
        {12345, -1, 0, ""},
        {20000, -1, 0, ""},
    };
    for (const Page& p : pages) {
        SCOPED_TRACE(p.first);
        testing::internal::CaptureStdout();
        int next = db.drawFetch(font, target, true, 0, 0, 0, p.first, 0, 0);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), p.printed);
        EXPECT_EQ(next, p.next);
        EXPECT_EQ(db.drawnCharCount, p.chars);
    }
    testing::internal::CaptureStdout();
    EXPECT_EQ(db.drawAll(font, target, false, 0, 0, 0, 0, 0), 12345);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), " DRAW ALL record :12345 char :12357\n");
    EXPECT_EQ(db.drawnCharCount, 12357);
}

TEST_F(ProjectDatabaseDraw, EmptyTable) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(db.drawFetch(font, target, true, 0, 0, 0, 0, 0, 0), -1);
    EXPECT_EQ(db.drawAll(font, target, true, 0, 0, 0, 0, 0), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), " DRAW ALL record :0 char :0\n");
    EXPECT_EQ(db.drawnCharCount, 0);
}

TEST(ProjectDatabaseDrawQuery, TextOfTheFilters) {
    struct Case {
        float minFontSize;
        int maxColorRange;
        const char* query;
    };
    const Case cases[] = {
        {0, 0, "SELECT * FROM tarsino_data  LIMIT ? OFFSET ? ;"},
        {-1, -3, "SELECT * FROM tarsino_data  LIMIT ? OFFSET ? ;"},
        {0.0004f, 0, "SELECT * FROM tarsino_data  WHERE  fontSize > 0.0004 LIMIT ? OFFSET ? ;"},
        {2.0f / 3000, 12, "SELECT * FROM tarsino_data  WHERE  fontSize > 0.000666667 AND  colRange < 12 LIMIT ? OFFSET ? ;"},
        {0.00002f, 0, "SELECT * FROM tarsino_data  WHERE  fontSize > 2e-05 LIMIT ? OFFSET ? ;"},
        {0, 40, "SELECT * FROM tarsino_data  WHERE  colRange < 40 LIMIT ? OFFSET ? ;"},
        {1234567.0f, 1000000, "SELECT * FROM tarsino_data  WHERE  fontSize > 1.23457e+06 AND  colRange < 1000000 LIMIT ? OFFSET ? ;"},
    };
    for (const Case& c : cases) EXPECT_EQ(ProjectDatabase::drawQuery(c.minFontSize, c.maxColorRange), c.query);
}

// Both comparisons are strict; offsets count the rows that pass the filters.
TEST_F(ProjectDatabaseDraw, FiltersAreStrict) {
    run("INSERT INTO tarsino_data(m15, tex, fontSize, colRange) VALUES"
        "(1, 'a', 0.25, 10), (1, 'b', 0.5, 20), (1, 'c', 0.75, 30), (1, 'd', 0.5, 30), (1, 'e', 0.75, 10)");
    struct Case {
        float minFontSize;
        int maxColorRange;
        int firstRow;
        int result;
    };
    const Case cases[] = {
        {0, 0, 0, 5},      {-1, -1, 0, 5},   {0.5f, 0, 0, 2}, {0, 20, 0, 2},
        {0.5f, 30, 0, 1},  {0.75f, 0, 0, -1}, {0, 10, 0, -1}, {0.5f, 0, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ProjectDatabase::drawQuery(c.minFontSize, c.maxColorRange) + " from " + std::to_string(c.firstRow));
        EXPECT_EQ(fetchQuietly(true, 0, 0, 0, c.firstRow, c.minFontSize, c.maxColorRange), c.result);
    }
    testing::internal::CaptureStdout();
    int all = db.drawAll(font, target, true, 0, 0, 0, 0.5f, 30);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(all, 1);
}

// A stored matrix maps the glyph's ink box onto the middle half of the picture; the
// scale and offsets move that square in buffer pixels. Colour off draws white.
TEST_F(ProjectDatabaseDraw, GlyphLandsThroughItsMatrixInItsColour) {
    ofRectangle ink = font.getStringBoundingBox(u"H", 0, 0);
    ASSERT_GT(ink.width, 0);
    ASSERT_GT(ink.height, 0);
    PlacementRecord record;
    record.tex = u"H";
    record.m[0] = 0.5f / ink.width;
    record.m[5] = 0.5f / ink.height;
    record.m[10] = 1;
    record.m[15] = 1;
    record.m[12] = 0.25f - ink.x * record.m[0];
    record.m[13] = 0.25f - ink.y * record.m[5];
    record.r = 1;
    record.g = 0;
    record.b = 0.5f;
    db.insert(record);

    struct Case {
        bool colorOn;
        int scale, offsetX, offsetY;
        int left, top, right, bottom;  // expected ink box in buffer pixels
        unsigned char r, g, b;
    };
    const Case cases[] = {
        {true, 0, 0, 0, 16, 16, 48, 48, 255, 0, 128},
        {false, 0, 0, 0, 16, 16, 48, 48, 255, 255, 255},
        {true, 32, -16, -16, 24, 24, 40, 40, 255, 0, 128},
        {true, 64, 8, 0, 8, 16, 40, 48, 255, 0, 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.scale) + (c.colorOn ? " colour" : " white"));
        clearTarget();
        ASSERT_EQ(fetchQuietly(c.colorOn, c.scale, c.offsetX, c.offsetY, 0, 0, 0), 1);
        ofPixels p = pixels();
        ASSERT_EQ(p.getNumChannels(), 4);
        int inkInside = 0, inkOutside = 0, wrongColour = 0;
        for (int y = 0; y < p.getHeight(); ++y) {
            for (int x = 0; x < p.getWidth(); ++x) {
                const Rgb px = pixel(p, x, y);
                if (px.r == 0 && px.g == 0 && px.b == 0) continue;
                // One pixel of slack at the edges of the box for rasterisation.
                bool inside = x >= c.left - 1 && x <= c.right && y >= c.top - 1 && y <= c.bottom;
                (inside ? inkInside : inkOutside)++;
                if (px.r != c.r || px.g != c.g || abs(px.b - c.b) > 1) ++wrongColour;
            }
        }
        int area = (c.right - c.left) * (c.bottom - c.top);
        EXPECT_GT(inkInside, area / 3);
        EXPECT_EQ(inkOutside, 0);
        EXPECT_EQ(wrongColour, 0);
    }
}

// A query failing part-way still pops the matrices and ends the frame buffer.
TEST_F(ProjectDatabaseDraw, FailuresGiveTheStateBack) {
    struct Case {
        const char* name;
        const char* breakIt;
        const char* message;
    };
    const Case cases[] = {
        {"no glyph table", "DROP TABLE tarsino_data",
         "SqliteConnection::createStatement() : no such table: tarsino_data"},
        {"too few columns", "CREATE TABLE tarsino_data(id INTEGER PRIMARY KEY, r REAL)", "getReal"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        run("DROP TABLE IF EXISTS tarsino_data");
        if (std::string(c.breakIt).rfind("CREATE", 0) == 0) {
            run(c.breakIt);
            run("INSERT INTO tarsino_data(r) VALUES(1)");
        }
        GLint depthBefore = 0, fboBefore = -1;
        glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depthBefore);
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &fboBefore);
        for (bool all : {false, true}) {
            try {
                if (all) {
                    db.drawAll(font, target, true, 0, 0, 0, 0, 0);
                } else {
                    db.drawFetch(font, target, true, 0, 0, 0, 0, 0, 0);
                }
                ADD_FAILURE() << "no exception";
            } catch (const QueryException& e) {
                EXPECT_STREQ(e.what(), c.message);
            }
            GLint depth = 0, fbo = -1;
            glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
            glGetIntegerv(GL_FRAMEBUFFER_BINDING, &fbo);
            EXPECT_EQ(depth, depthBefore);
            EXPECT_EQ(fbo, fboBefore);
            EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        }
    }
    // The buffer still pairs begin and end after the failures.
    clearTarget();
}

namespace {

// Glyphs of every kind (characters, words, blocks) at any angle and size, from specks to
// larger than the target, scattered over three times the target's extent around it.
std::vector<PlacementRecord> scatteredGlyphs(int n, float pixelsPerUnit, float extent) {
    GlyphScatter how;
    how.seed = 7;
    how.texts = {u"A", u"g", u"@", u"\u2588", u"W", u"coffee", u"Oj", u"i"};
    // Em sizes from 0.5 to 60 pixels.
    how.smallestEm = 0.5f;
    how.largestEm = 60.0f;
    how.pixelsPerUnit = pixelsPerUnit;
    how.x = how.y = [=](float u) { return (u * 3 - 1) * extent / pixelsPerUnit; };
    return scatterGlyphs(n, how);
}

// A block glyph whose ink spans [x0, x1] × [y0, y1] target pixels at the given scale.
PlacementRecord blockAt(const ofxTrueTypeFontUL2& font, float x0, float y0, float x1, float y1, float scale) {
    const ofRectangle ink = font.getStringBoundingBox(std::u16string(u"\u2588"), 0, 0);
    PlacementRecord r;
    r.tex = u"\u2588";
    r.m[0] = (x1 - x0) / scale / ink.width;
    r.m[5] = (y1 - y0) / scale / ink.height;
    r.m[10] = 1;
    r.m[15] = 1;
    r.m[12] = x0 / scale - ink.x * r.m[0];
    r.m[13] = y0 / scale - ink.y * r.m[5];
    r.r = 1;
    r.g = 0.5f;
    r.b = 0.25f;
    return r;
}

}  // namespace

// Leaving out the glyphs that cannot reach the target changes no pixel, in a multisampled
// tile as the render draws them and a plain buffer as the analysis screen does, even for
// glyphs of which only an antialiased edge or a few samples fall inside; and it does
// leave glyphs out.
TEST_F(ProjectDatabaseDraw, GlyphsOutsideTheTargetAreLeftOutWithoutChangingAPixel) {
    constexpr int scale = 100, offsetX = 30, offsetY = -20;
    run("BEGIN");
    for (const PlacementRecord& r : scatteredGlyphs(3000, scale, 64)) db.insert(r);
    // Blocks reaching a fraction of a pixel into the target (in target pixels, before the
    // offset), on each side, and others just as far outside.
    for (float d : {0.1f, 0.3f, 0.55f, 0.9f, -0.1f, -0.4f}) {
        db.insert(blockAt(font, offsetX - 20 + d, offsetY + 10, offsetX + d, offsetY + 30, scale));
        db.insert(blockAt(font, offsetX + 64 - d, offsetY + 34, offsetX + 84 - d, offsetY + 54, scale));
        db.insert(blockAt(font, offsetX + 8, offsetY - 20 + d, offsetX + 28, offsetY + d, scale));
        db.insert(blockAt(font, offsetX + 36, offsetY + 64 - d, offsetX + 56, offsetY + 84 - d, scale));
    }
    run("COMMIT");

    for (int samples : {16, 0}) {
        SCOPED_TRACE(std::to_string(samples) + " samples");
        FboSettings s;
        s.width = 64;
        s.height = 64;
        s.internalformat = GL_RGB;
        s.numSamples = samples;
        ASSERT_TRUE(target.allocate(s));
        ofPixels drawn[2];
        uint64_t triangles[2];
        int chars[2] = {0, 0};
        for (int cull = 0; cull < 2; ++cull) {
            db.cullOutsideTarget = cull == 1;
            clearTarget();
            font.resetStats();
            // Left-out rows still count as drawn rows and characters.
            int next = 0, rows = 0;
            while ((next = fetchQuietly(true, scale, offsetX, offsetY, next, 0, 0)) > 0) {
                rows = next;
                chars[cull] += db.drawnCharCount;
            }
            EXPECT_EQ(rows, 3024);
            triangles[cull] = font.getStats().drawnTriangles;
            drawn[cull] = pixels();
        }
        ASSERT_EQ(drawn[0].getWidth(), 64);
        const size_t bytes = size_t(64) * 64 * drawn[0].getNumChannels();
        int differing = 0;
        for (size_t i = 0; i < bytes; ++i) differing += drawn[0].data()[i] != drawn[1].data()[i];
        EXPECT_EQ(differing, 0);
        EXPECT_EQ(chars[1], chars[0]);
        // Most of the scattered glyphs lie outside.
        EXPECT_LT(triangles[1], triangles[0] / 2);
        EXPECT_GT(triangles[1], 0u);
    }
}

// Glyphs whose curves pass their outermost points by up to a font unit, drawn 16 output
// pixels to a font pixel with their measured ink box just outside the target on each side:
// leaving out what cannot reach the target still draws every pixel they ink.
TEST_F(ProjectDatabaseDraw, GlyphsWhoseCurvesPassTheirPointsKeepTheirInkAtLargeScales) {
    struct Case { const char* font; const char16_t* text; };
    const Case cases[] = {{"EBGaramondSC12-Regular.ttf", u"z"},
                          {"JunicodeTwoBeta-SemiCondensed.otf", u"%"}};
    constexpr int scale = 1000;
    constexpr float zoom = 16;      // output pixels per font pixel
    constexpr float outside = 2.5f;  // the measured box's distance from the target
    constexpr int depth = 24;        // of the target, across the side the glyph lies beyond
    for (const Case& c : cases) {
        SCOPED_TRACE(c.font);
        ASSERT_TRUE(loadAnalysisFont(font, testFont(c.font)));
        const ofRectangle ink = font.getStringBoundingBox(std::u16string(c.text), 0, 0);
        const float w = ink.width * zoom, h = ink.height * zoom;
        int inked = 0;
        // The glyph above, below, left and right of the target, which spans its side.
        struct Side { float x, y; int tw, th; };
        const Side sides[] = {{0, -h - outside, int(w), depth}, {0, depth + outside, int(w), depth},
                              {-w - outside, 0, depth, int(h)}, {depth + outside, 0, depth, int(h)}};
        for (const Side& side : sides) {
            run("DELETE FROM tarsino_data");
            PlacementRecord r;
            r.tex = c.text;
            r.m[0] = r.m[5] = zoom / scale;
            r.m[10] = r.m[15] = 1;
            r.m[12] = (side.x - ink.x * zoom) / scale;
            r.m[13] = (side.y - ink.y * zoom) / scale;
            r.r = r.g = r.b = 1;
            db.insert(r);
            FboSettings s;
            s.width = side.tw;
            s.height = side.th;
            s.internalformat = GL_RGB;
            s.numSamples = 16;
            ASSERT_TRUE(target.allocate(s));
            ofPixels drawn[2];
            for (int cull = 0; cull < 2; ++cull) {
                db.cullOutsideTarget = cull == 1;
                clearTarget();
                fetchQuietly(true, scale, 0, 0, 0, 0, 0);
                drawn[cull] = pixels();
            }
            int differing = 0, lit = 0;
            for (size_t i = 0; i < drawn[0].size(); ++i) {
                differing += drawn[0].data()[i] != drawn[1].data()[i];
                lit += drawn[0].data()[i] != 0;
            }
            EXPECT_EQ(differing, 0) << "side " << (&side - sides) << ": " << lit << " bytes inked";
            inked += lit;
        }
        // The fixture is worth its bytes only if some ink reaches past the measured box.
        EXPECT_GT(inked, 0);
    }
}
