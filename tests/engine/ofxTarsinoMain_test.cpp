// The analysis worker's pieces: palette size, levels, the relax rule, the colour test, the
// placement matrix, and set-up and steps driven on the test thread.
#include "EngineTestSupport.h"

#include "ofMatrix4x4.h"
#include "ofUtils.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <random>
#include <vector>

using namespace enginetest;

TEST(PaletteSize, FollowsThePaletteWidthInTheImagesProportions) {
    struct Case {
        uint64_t srcWidth;
        int imageW, imageH;
        bool ok;
        int w, h;
    } cases[] = {
        {0, 1600, 1200, true, 1600, 1200},
        {800, 1600, 1200, true, 800, 600},
        {500, 1000, 333, true, 500, 166},
        {600, 600, 400, true, 600, 400},
        {3199, 1780, 5981, true, 3199, 10749},  // 5981 x 3199 rounded to single precision first
        {0, 1585, 10585, true, 1585, 10584},    // the height follows even the image's own width
        {1, 1000, 10, false, 0, 0},           // height truncates to 0
        {0, 0, 10, false, 0, 0},              // no picture
        {1ull << 40, 100, 100, false, 0, 0},  // beyond an int
        {100000, 100, 100, false, 0, 0},      // beyond what a buffer index can address
    };
    for (const Case& c : cases) {
        int w = -1, h = -1;
        EXPECT_EQ(ofxTarsinoMain::paletteSize(c.srcWidth, c.imageW, c.imageH, w, h), c.ok) << c.srcWidth;
        if (c.ok) {
            EXPECT_EQ(w, c.w);
            EXPECT_EQ(h, c.h);
        }
    }
}

TEST(GlyphLevel, TakesTheSmallestLevelWiderOrEqualAndHigher) {
    struct Case {
        int cw, ch, level;
    } cases[] = {
        {0, 0, 0},     {2, 1, 0},     {2, 2, 1},     {1, 2, 1},   {3, 1, 1},
        {512, 512, 9}, {512, 511, 8}, {511, 512, 9}, {513, 1, 9}, {2000, 2000, 9},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ofxTarsinoMain::glyphLevelFor(c.cw, c.ch), c.level) << c.cw << " x " << c.ch;
    }
}

TEST(RelaxSearch, RefinesTheGridThenWidensTheToleranceToItsCeiling) {
    int p = 5, c = 20;
    std::vector<std::pair<int, int>> seen;
    while (ofxTarsinoMain::relaxSearch(p, c, 256)) seen.emplace_back(p, c);
    const std::vector<std::pair<int, int>> expected{{4, 20},  {3, 20},  {2, 20},  {1, 20},  {1, 30}, {1, 45},
                                                    {1, 67},  {1, 100}, {1, 150}, {1, 225}, {1, 256}};
    EXPECT_EQ(seen, expected);
    EXPECT_FALSE(ofxTarsinoMain::relaxSearch(p, c, 256));
    EXPECT_EQ(p, 1);
    EXPECT_EQ(c, 256);

    // A failed word step lowers the coarse grid only.
    p = 100;
    c = 20;
    EXPECT_TRUE(ofxTarsinoMain::relaxSearch(p, c, 256));
    EXPECT_EQ(p, 99);
    EXPECT_EQ(c, 20);

    // Tolerances far beyond the editor's range neither overflow nor pass the ceiling.
    p = 1;
    c = INT_MAX - 1;
    EXPECT_TRUE(ofxTarsinoMain::relaxSearch(p, c, INT_MAX));
    EXPECT_EQ(c, INT_MAX);
}

// Half of a small tolerance is nothing in whole numbers: each widening still adds at
// least 1, so a start of 0 or 1 reaches its ceiling and the failures end in "/".
TEST(RelaxSearch, SmallTolerancesStillWidenToTheCeiling) {
    struct Case {
        int start, ceiling;
        std::vector<int> widened;
    } cases[] = {
        {0, 256, {1, 2, 3, 4, 6, 9, 13, 19, 28, 42, 63, 94, 141, 211, 256}},
        {1, 10, {2, 3, 4, 6, 9, 10}},
        {-40, 3, {0, 1, 2, 3}},  // from another program's file
        {5, 5, {}},
    };
    for (const Case& c : cases) {
        int p = 1, colour = c.start;
        std::vector<int> seen;
        for (int i = 0; i < 100 && ofxTarsinoMain::relaxSearch(p, colour, c.ceiling); ++i) seen.push_back(colour);
        EXPECT_EQ(seen, c.widened) << c.start;
        EXPECT_EQ(p, 1);
    }
}

TEST(ColorSpread, ComparesWithTheCubeOfTheTolerance) {
    struct Case {
        int squared, c;
        bool fits;
    } cases[] = {
        {8000, 20, true},     {8001, 20, false},     {195075, 58, true}, {195075, 57, false},
        {185193, 57, true},   {195075, 1291, true},  {195075, INT_MAX, true},
        {0, 0, true},         {1, 0, false},         {0, -1, false},     {0, INT_MIN, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CandidateScan::colorSpreadFits(c.squared, c.c), c.fits) << c.squared << " vs " << c.c;
    }
}

// The scan may pass over a candidate only when its ink cell lands on a covered cell: on
// every row pattern, every grid step and every number of candidates left, the columns
// passed over all hold covered cells, and a run of covered cells is passed in one jump.
TEST(ColumnsToNextFree, PassesOverOnlyCandidatesThatFail) {
    struct Case {
        const char* row;  // '#' covered, '.' free; the first cell is the failing ink cell
        int limit, p, expected;
    } cases[] = {
        {"#.......", 7, 1, 1},  {"####....", 7, 1, 4},  {"####....", 7, 2, 4},  {"####....", 7, 3, 6},
        {"#.##....", 7, 2, 4},  {"##.#####", 7, 2, 2},  {"########", 7, 1, 8},  {"########", 7, 3, 8},
        {"########", 2, 3, 3},  {"####....", 3, 1, 4},  {"#.", 1, 1, 1},         {"#", 0, 1, 1},
        {"#####...", 7, 5, 5},  {"######..", 7, 5, 10},
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> cells;
        for (const char* at = c.row; *at; ++at) cells.push_back(*at == '#');
        EXPECT_EQ(CandidateScan::columnsToNextFree(cells.data(), c.limit, c.p), c.expected)
            << c.row << " limit " << c.limit << " step " << c.p;
    }

    std::mt19937 random(5);
    for (int trial = 0; trial < 3000; ++trial) {
        const int length = 1 + static_cast<int>(random() % 60);
        const unsigned density = random() % 10;
        std::vector<unsigned char> cells(static_cast<size_t>(length));
        for (auto& cell : cells) cell = random() % 10 < density ? 1 : 0;
        cells[0] = 1;
        for (int p = 1; p <= 6; ++p) {
            for (int limit = 0; limit < length; ++limit) {
                const int jump = CandidateScan::columnsToNextFree(cells.data(), limit, p);
                ASSERT_GE(jump, p);
                if (jump <= limit) {
                    ASSERT_EQ(jump % p, 0);
                }
                for (int d = p; d < jump && d <= limit; d += p) {
                    ASSERT_TRUE(cells[d]) << trial << " step " << p << " at " << d;
                }
                // Every candidate whose cell lies in the covered run from cell 0 is passed.
                int run = 1;
                while (run < length && cells[run]) ++run;
                ASSERT_GE(jump, std::min(limit + 1, (run + p - 1) / p * p)) << trial << " step " << p;
            }
        }
    }
}

TEST(TurnedBox, BoundsTheBoxTurnedAboutItsCorner) {
    float minX, minY, bw, bh;
    ofxTarsinoMain::turnedBox(30, 10, 0, minX, minY, bw, bh);
    EXPECT_FLOAT_EQ(minX, 0);
    EXPECT_FLOAT_EQ(minY, 0);
    EXPECT_FLOAT_EQ(bw, 30);
    EXPECT_FLOAT_EQ(bh, 10);
    ofxTarsinoMain::turnedBox(30, 10, static_cast<float>(M_PI / 2), minX, minY, bw, bh);
    EXPECT_NEAR(minX, -10, 1e-4);
    EXPECT_NEAR(minY, 0, 1e-4);
    EXPECT_NEAR(bw, 10, 1e-4);
    EXPECT_NEAR(bh, 30, 1e-4);
    ofxTarsinoMain::turnedBox(30, 10, static_cast<float>(M_PI), minX, minY, bw, bh);
    EXPECT_NEAR(minX, -30, 1e-4);
    EXPECT_NEAR(minY, -10, 1e-4);
    ofxTarsinoMain::turnedBox(10, 10, static_cast<float>(M_PI / 4), minX, minY, bw, bh);
    EXPECT_NEAR(bw, 10 * std::sqrt(2.0f), 1e-4);
    EXPECT_NEAR(minX, -10 / std::sqrt(2.0f), 1e-4);
}

TEST(PlacementMatrix, WithoutRotationScalesAndShifts) {
    const Matrix4x4 m = ofxTarsinoMain::placementMatrix(1000, 100, 50, 2, 1, 0.5f, 0, 0, 0, 10, -300);
    for (int i = 0; i < 16; ++i) {
        switch (i) {
        case 0:
        case 5: EXPECT_FLOAT_EQ(m[i], 0.0005f) << i; break;
        case 10:
        case 15: EXPECT_FLOAT_EQ(m[i], 1) << i; break;
        case 12: EXPECT_NEAR(m[i], 0.093f, 1e-6) << i; break;
        case 13: EXPECT_NEAR(m[i], 0.199f, 1e-6) << i; break;
        default: EXPECT_EQ(m[i], 0) << i;
        }
    }
}

class EngineGl : public ::testing::Test {
protected:
    void SetUp() override { useMainContext(); }
};

// The matrix must turn a glyph exactly as the drawing of a tried size does, so that a
// stored glyph lands on the ink that was found.
TEST_F(EngineGl, PlacementMatrixMatchesTheDrawingsTransforms) {
    for (float degrees : {0.0f, 37.5f, -90.0f, 180.0f, 300.0f}) {
        const float s = 0.25f, minX = -12.5f, minY = 3.0f, x0 = 4.0f, y0 = -380.0f;
        const int w = 640, m = 17, l = 33, f = 3, g = 5;
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
        glScalef(1.0f / w, 1.0f / w, 1);
        glTranslatef(static_cast<float>(m - f), static_cast<float>(l - g), 0);
        glScalef(s, s, 1);
        glTranslatef(-minX, -minY, 0);
        glRotatef(degrees, 0, 0, 1);
        glTranslatef(-x0, -y0, 0);
        float gl[16];
        glGetFloatv(GL_MODELVIEW_MATRIX, gl);
        glPopMatrix();
        const Matrix4x4 built = ofxTarsinoMain::placementMatrix(w, m, l, f, g, s, minX, minY, degrees, x0, y0);
        for (int i = 0; i < 16; ++i) EXPECT_NEAR(built[i], gl[i], 1e-6) << degrees << " element " << i;
    }
}

// Set-up, steps and finish on the test thread, in the test's own context.
class EnginePieces : public EngineGl {
protected:
    void setupRun(ofxTarsinoMain& engine, Project& project) {
        project.wire(engine);
        engine.setSeed(7);
        seedRandom(7);
        engine.lock();
        const bool ok = engine.setup();
        engine.unlock();
        ASSERT_TRUE(ok) << engine.errorMessage();
    }
    void finishRun(ofxTarsinoMain& engine) {
        engine.lock();
        engine.finish();
        engine.unlock();
    }
};

TEST_F(EnginePieces, SetupResamplesThePictureAndFinishReleasesEverything) {
    TempDir pictures;
    // Not symmetric either way: a source read upside down or mirrored is caught.
    const Rgb left{200, 40, 40}, right{40, 40, 200}, top{40, 200, 40};
    const auto colourAt = [&](int x, int y, int w, int h) { return y < h / 3 ? top : x < w / 2 ? left : right; };
    const std::string source =
        writePicture(pictures, "two.png", 64, 48, [&](int x, int y) { return colourAt(x, y, 64, 48); });
    struct Case {
        uint64_t srcWidth;
        int w, h;
    } cases[] = {{0, 64, 48}, {32, 32, 24}, {128, 128, 96}};
    for (const Case& c : cases) {
        Project project(source);
        project.settings.srcWidth = c.srcWidth;
        project.settings.AnalyzedCount = 99;
        ofxTarsinoMain engine;
        setupRun(engine, project);
        ASSERT_EQ(engine.width, c.w);
        ASSERT_EQ(engine.height, c.h);
        EXPECT_EQ(engine.totalPixels, c.w * c.h);
        ASSERT_EQ(engine.sourceRgb.size(), static_cast<size_t>(c.w * c.h * 3));
        ASSERT_EQ(engine.coverage.size(), static_cast<size_t>(c.w * c.h));
        EXPECT_EQ(engine.paintedPixels, 0);
        EXPECT_EQ(project.settings.AnalyzedCount, 0);  // no stored glyphs
        // Away from the seams each part keeps its flat colour, rows from the top.
        int wrong = 0;
        for (int y = 0; y < c.h; ++y) {
            for (int x = 0; x < c.w; ++x) {
                if (std::abs(x - c.w / 2) <= 1 || std::abs(y - c.h / 3) <= 1) continue;
                const Rgb expect = colourAt(x, y, c.w, c.h);
                const unsigned char* p = &engine.sourceRgb[(static_cast<size_t>(y) * c.w + x) * 3];
                wrong += p[0] != expect.r || p[1] != expect.g || p[2] != expect.b;
            }
        }
        EXPECT_EQ(wrong, 0) << c.srcWidth;
        for (int i = 0; i < ofxTarsinoMain::glyphLevelCount; ++i) {
            EXPECT_TRUE(engine.glyphFbos[i].isAllocated());
            EXPECT_EQ(engine.glyphFbos[i].width(), 2 << i);
            EXPECT_EQ(engine.glyphPixels[i].getWidth(), 2 << i);
        }
        finishRun(engine);
        EXPECT_TRUE(engine.coverage.empty());
        EXPECT_TRUE(engine.sourceRgb.empty());
        EXPECT_TRUE(engine.glyphMask.empty());
        for (int i = 0; i < ofxTarsinoMain::glyphLevelCount; ++i) {
            EXPECT_FALSE(engine.glyphFbos[i].isAllocated());
            EXPECT_FALSE(engine.glyphPixels[i].isAllocated());
        }
        EXPECT_EQ(countRows(project.db, "tarsino_info"), 1);
    }
}

TEST_F(EnginePieces, MaskCoversWhereItsRedIsAboveZero) {
    Project project(testPicture("coffee.png"));
    project.settings.srcWidth = 400;  // the mask's own size: 400 × 328 stretched to 400 × 266
    project.settings.maskImageName = testPicture("horse.png");
    ofxTarsinoMain engine;
    setupRun(engine, project);
    ofImage mask;
    ASSERT_TRUE(mask.loadImage(testPicture("horse.png")));
    const std::vector<unsigned char> expected =
        drawR8(engine.width, engine.height, [&](ofFbo&) { mask.draw(0, 0, 400, 266); });
    int covered = 0, differ = 0;
    for (size_t i = 0; i < expected.size(); ++i) {
        covered += engine.coverage[i];
        differ += engine.coverage[i] != (expected[i] > 0 ? 1 : 0);
    }
    EXPECT_EQ(engine.paintedPixels, covered);
    EXPECT_EQ(differ, 0);
    // The horse is black on white: most of the picture is covered, not all.
    EXPECT_GT(covered, engine.totalPixels / 3);
    EXPECT_LT(covered, engine.totalPixels);
    finishRun(engine);
}

TEST_F(EnginePieces, WordStepsCountDownThenCharactersStartFresh) {
    TempDir pictures;
    const std::string source = writeTwoColourPicture(pictures, "flat.png", 200, 150, {90, 90, 90}, {90, 90, 90});
    Project project(source);
    project.settings.wordList = u"Ab,Cd,Ef";
    project.settings.wordCount = 3;
    project.settings.charEnableRotation = false;
    ofxTarsinoMain engine;
    setupRun(engine, project);
    EXPECT_EQ(engine.words, (std::vector<std::u16string>{u"Ab", u"Cd", u"Ef"}));

    const std::u16string expectedTexts[] = {u"Ab", u"Cd", u"Ef"};
    for (const std::u16string& text : expectedTexts) {
        const uint64_t before = engine.placedCount();
        engine.step();
        EXPECT_TRUE(engine.lastWasWord);
        EXPECT_EQ(engine.getCurrentText(), text);
        EXPECT_EQ(engine.gridStep, engine.placedCount() > before ? 100 : 99);
    }
    // A flat picture takes every word somewhere.
    EXPECT_EQ(engine.placedCount(), 3u);
    EXPECT_EQ(project.settings.wordCount, 0);
    EXPECT_EQ(project.settings.AnalyzedWordCount, 3);
    EXPECT_EQ(project.settings.AnalyzedCount, 6);

    engine.step();
    EXPECT_FALSE(engine.lastWasWord);
    EXPECT_EQ(engine.wordCountdown, -1);
    EXPECT_EQ(engine.getCurrentText(), u"a");
    EXPECT_EQ(engine.listIndex, 1);
    EXPECT_EQ(engine.gridStep, engine.placedCount() == 4 ? 5 : 4);
    EXPECT_EQ(project.settings.AnalyzedCount, engine.placedCount() == 4 ? 7 : 6);
    EXPECT_EQ(project.settings.AnalyzedWordCount, 3);
    finishRun(engine);
    EXPECT_EQ(countRows(project.db, "tarsino_data"), static_cast<int>(engine.placedCount()));
}

// A character beyond the Basic Multilingual Plane is one step, not two halves without ink
// that would each shrink the glyphs after them. A list with nothing the font can draw
// (empty, or only characters that no face has) places nothing and loosens nothing.
TEST_F(EnginePieces, CharactersAreTakenWholeAndAnEmptyListPlacesNothing) {
    TempDir pictures;
    const std::string source = writeTwoColourPicture(pictures, "flat.png", 64, 48, {10, 200, 10}, {10, 200, 10});
    {
        Project project(source);
        project.settings.charList = u"x\U0001D538y\U0001D538";  // a character beyond the BMP in between and last
        ofxTarsinoMain engine;
        setupRun(engine, project);
        const std::u16string expected[] = {u"x", u"\U0001D538", u"y", u"\U0001D538", u"x"};
        for (const std::u16string& text : expected) {
            engine.step();
            EXPECT_EQ(engine.getCurrentText(), text);
        }
        EXPECT_EQ(engine.placedCount(), 5u) << "a flat picture takes every glyph";
        EXPECT_EQ(project.settings.AnalyzedCount, 7);  // in UTF-16 code units
        finishRun(engine);
        for (const StoredGlyph& glyph : readGlyphs(project.db)) EXPECT_NE(glyph.tex.size(), 0u);
    }
    for (const std::u16string& chars : {std::u16string(), std::u16string(u"\U0001F44D\u6F22\U0001F1EF\U0001F1F5")}) {
        SCOPED_TRACE(toNarrow(chars));
        Project project(source);
        project.settings.charList = chars;
        ofxTarsinoMain engine;
        setupRun(engine, project);
        const int p = engine.gridStep, c = engine.colorRange;
        for (int i = 0; i < 3; ++i) engine.step();
        EXPECT_EQ(engine.getCurrentText(), u"");
        EXPECT_EQ(engine.placedCount(), 0u);
        EXPECT_EQ(engine.listIndex, 0);
        // Nothing was tried, so nothing is relaxed.
        EXPECT_EQ(engine.gridStep, p);
        EXPECT_EQ(engine.colorRange, c);
        finishRun(engine);
    }
}

// Blanks, line breaks, controls and characters that no face of the font has in the
// character list, and words of only those in the word list, are never chosen: each would
// fail every size and loosen the search after it.
TEST_F(EnginePieces, TextsWithoutInkAreNeverChosen) {
    TempDir pictures;
    const std::string source = writeTwoColourPicture(pictures, "flat.png", 200, 150, {90, 90, 90}, {90, 90, 90});
    struct Case {
        const char* name;
        bool wordMode;
        int wordCount;
        std::u16string chars, words;
        std::u16string expected;  // the texts of the steps, in turn, one letter each
    } cases[] = {
        {"characters", false, 0, u"X O\r\nA\tB \u3000\u200B", u"", u"XOABXOAB"},
        {"words", true, 0, u"", u",A, ,\n,B,", u"ABABAB"},
        {"no word to count down", false, 100, u"\nQ", u", ,", u"QQQ"},
        {"characters no face has", false, 0, u"\U0001F44DA\u6F22", u"", u"AAA"},
        {"words no face has", true, 0, u"", u"\U0001F44D,Z,\u6F22 \u6F22", u"ZZZ"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Project project(source);
        project.settings.wordMode = c.wordMode;
        project.settings.wordCount = c.wordCount;
        project.settings.charList = c.chars;
        project.settings.wordList = c.words;
        project.settings.charEnableRotation = false;
        ofxTarsinoMain engine;
        setupRun(engine, project);
        std::u16string seen;
        for (size_t i = 0; i < c.expected.size(); ++i) {
            engine.step();
            seen += engine.getCurrentText();
        }
        EXPECT_EQ(toNarrow(seen), toNarrow(c.expected));
        // A flat picture takes every glyph, so none of the steps failed and loosened the search.
        EXPECT_EQ(engine.placedCount(), c.expected.size());
        finishRun(engine);
    }
}

// A placed glyph's record: its colour is the middle of the covered pixels' range, its
// spread their range's length, its size 512 × scale / W; its ink is exactly the cells
// the step marked, and the scale grows afterwards.
TEST_F(EnginePieces, PlacedGlyphRecordMatchesItsInk) {
    TempDir pictures;
    const Rgb colour{180, 120, 60};
    const std::string source = writeTwoColourPicture(pictures, "flat.png", 96, 64, colour, colour);
    Project project(source);
    project.settings.charList.assign(1, u'W');  // GCC 12 warns falsely on "= u\"W\"" here
    project.settings.charEnableRotation = true;
    ofxTarsinoMain engine;
    setupRun(engine, project);
    for (int i = 0; i < 6; ++i) {
        const int painted = engine.paintedPixels;
        const std::vector<unsigned char> before = engine.coverage;
        engine.step();
        ASSERT_EQ(engine.placedCount(), static_cast<uint64_t>(i + 1)) << "a flat picture takes every glyph";
        EXPECT_FLOAT_EQ(engine.record.r, 180 * 0.003922f);
        EXPECT_FLOAT_EQ(engine.record.g, 120 * 0.003922f);
        EXPECT_FLOAT_EQ(engine.record.b, 60 * 0.003922f);
        EXPECT_EQ(engine.record.colRange, 0);
        EXPECT_NEAR(engine.record.fontSize, 512 * (engine.scale / 1.1f) / 96, 1e-5);
        EXPECT_FLOAT_EQ(project.settings.AnalyzedRate,
                        static_cast<float>(engine.paintedPixels) / static_cast<float>(engine.totalPixels));

        StoredGlyph glyph{};
        std::copy(engine.record.m, engine.record.m + 16, glyph.m);
        glyph.tex = engine.record.tex;
        const std::vector<unsigned char> ink = glyphInk(glyph, engine.width, engine.height);
        int marked = 0, mismatched = 0, onCovered = 0;
        for (size_t c = 0; c < ink.size(); ++c) {
            const bool newly = engine.coverage[c] && !before[c];
            marked += newly;
            mismatched += (ink[c] > 0) != newly;
            onCovered += ink[c] > 0 && before[c];
        }
        EXPECT_EQ(marked, engine.paintedPixels - painted);
        EXPECT_GT(marked, 0);
        // Drawn back through its matrix, the glyph covers what the step found, give or
        // take a pixel where an edge passes a sample point.
        EXPECT_LE(mismatched, 2) << "glyph " << i;
        EXPECT_LE(onCovered, 1) << "glyph " << i;
    }
    finishRun(engine);
}

// A picture covered all over by its mask: every step fails, relaxes the grid, then the
// tolerance, then only reports that nothing is left; the console lines say so.
TEST_F(EnginePieces, FailedStepsRelaxTheSearchThenOnlyReport) {
    TempDir pictures;
    const std::string source = writeTwoColourPicture(pictures, "flat.png", 64, 48, {90, 90, 90}, {90, 90, 90});
    const std::string mask = writeTwoColourPicture(pictures, "white.png", 64, 48, {255, 255, 255}, {255, 255, 255});
    Project project(source);
    project.settings.maskImageName = mask;
    project.settings.colorRangeEnd = 45;
    ofxTarsinoMain engine;
    setupRun(engine, project);
    EXPECT_EQ(engine.paintedPixels, engine.totalPixels);
    EXPECT_FLOAT_EQ(project.settings.AnalyzedRate, 0);  // set only by placements

    const char* expected[] = {
        "fault----------STEP  4, RANGE 20\n", "fault----------STEP  3, RANGE 20\n",
        "fault----------STEP  2, RANGE 20\n", "fault----------STEP  1, RANGE 20\n",
        "fault----------STEP  1, RANGE 30\n", "fault----------STEP  1, RANGE 45\n",
        "/",                                  "/",
    };
    for (size_t i = 0; i < sizeof expected / sizeof *expected; ++i) {
        testing::internal::CaptureStdout();
        engine.step();
        const std::string out = testing::internal::GetCapturedStdout();
        // " " after the fit, "." for every size that had ink, then the verdict.
        const std::string line = expected[i];
        ASSERT_GE(out.size(), line.size() + 1) << out;
        EXPECT_EQ(out[0], ' ') << out;
        EXPECT_EQ(out.find_first_not_of('.', 1), out.size() - line.size()) << out;
        EXPECT_EQ(out.substr(out.size() - line.size()), line) << i;
        // The next character step starts just above the smallest size.
        EXPECT_FLOAT_EQ(engine.scale, static_cast<float>(2.0 * 1.2 / 512.0));
        // From there three sizes are left, the dots counting those that had ink.
        if (i > 0) {
            EXPECT_LE(out.size() - line.size(), 4u) << out;
        }
    }
    EXPECT_EQ(engine.placedCount(), 0u);
    finishRun(engine);
    EXPECT_EQ(countRows(project.db, "tarsino_data"), 0);
}

TEST_F(EnginePieces, PlacementLineReportsPositionColourSizeAndCount) {
    TempDir pictures;
    const std::string source = writeTwoColourPicture(pictures, "flat.png", 96, 64, {180, 120, 60}, {180, 120, 60});
    Project project(source);
    ofxTarsinoMain engine;
    setupRun(engine, project);
    testing::internal::CaptureStdout();
    engine.step();
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(engine.placedCount(), 1u);
    const std::string tail = out.substr(out.find("   P:"));
    // Position aside (it depends on the random start), the line is exact.
    int px = -1, py = -1, r, g, b, size, count;
    ASSERT_EQ(std::sscanf(tail.c_str(), "   P:%dx%d C:%d,%d,%d S:%d cnt %d", &px, &py, &r, &g, &b, &size, &count), 7)
        << tail;
    EXPECT_GE(px, 0);
    EXPECT_GE(py, 0);
    EXPECT_EQ(r, 180);
    EXPECT_EQ(g, 120);
    EXPECT_EQ(b, 60);
    EXPECT_EQ(size, static_cast<int>(512 * engine.scale));
    EXPECT_EQ(count, 1);
    EXPECT_EQ(tail.back(), '\n');
    EXPECT_EQ(out.substr(0, 2), " .");
    finishRun(engine);
}
