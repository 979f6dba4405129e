// Helpers for the tests of the analysis engine and of the screen that runs it: the main
// context, the worker's hidden window, pictures written for a test, small projects,
// stored glyphs and their ink drawn back, and waiting for a run to end.
#pragma once

#include "ProjectDatabase.h"
#include "Rgb.h"
#include "SqliteCursor.h"
#include "SqliteStatement.h"
#include "TestFonts.h"
#include "TestSupport.h"
#include "ThreadContext.h"
#include "ofFbo.h"
#include "ofGL.h"
#include "ofImage.h"
#include "ofPixels.h"
#include "ofxTarsinoMain.h"
#include "ofxTrueTypeFontUL2.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

// How a failed comparison shows the statistics.
inline void PrintTo(const AnalysisStatistics& s, std::ostream* out) {
    *out << "{AnalyzedCount " << s.AnalyzedCount << ", AnalyzedWordCount " << s.AnalyzedWordCount
         << ", AnalyzedRate " << s.AnalyzedRate << ", wordCount " << s.wordCount << "}";
}

namespace enginetest {

// The test thread's own context, kept for the whole program; other tests in the program
// may make their contexts current, so every fixture makes this one current again.
inline GlTestContext& mainContext() {
    static GlTestContext context;
    return context;
}

inline void useMainContext() { glfwMakeContextCurrent(mainContext().window()); }

// The hidden window the worker draws in, created once after GLFW is up.
inline void ensureThreadWindow() {
    mainContext();
    ASSERT_TRUE(createThreadWindow(false));
}

// Writes a w × h PNG whose pixel (x, y), y from the top, has the colour colourAt(x, y).
template <typename ColourAt>
std::string writePicture(const TempDir& dir, const std::string& name, int w, int h, ColourAt colourAt) {
    std::vector<unsigned char> data(static_cast<size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const Rgb c = colourAt(x, y);
            unsigned char* p = &data[(static_cast<size_t>(y) * w + x) * 3];
            p[0] = static_cast<unsigned char>(c.r);
            p[1] = static_cast<unsigned char>(c.g);
            p[2] = static_cast<unsigned char>(c.b);
        }
    }
    ofImage image;
    image.setFromPixels(data.data(), w, h, OF_IMAGE_COLOR);
    const std::string path = dir.file(name);
    if (!image.saveImage(path)) throw std::runtime_error("cannot write " + path);
    return path;
}

// Writes a w × h PNG whose left half is one flat colour and right half another.
inline std::string writeTwoColourPicture(const TempDir& dir, const std::string& name, int w, int h, Rgb left,
                                         Rgb right) {
    return writePicture(dir, name, w, h, [&](int x, int) { return x < w / 2 ? left : right; });
}

// A project file in a temporary folder with settings for a small, quick analysis.
struct Project {
    TempDir dir;
    ProjectDatabase db;
    ProjectSettings settings;

    explicit Project(const std::string& source) {
        db.open(dir.file("test.osproj"));
        settings.path = dir.file("test.osproj");
        settings.srcImageName = source;
        settings.wordCount = 0;  // characters only unless a test asks for words
    }

    void wire(ofxTarsinoMain& engine) {
        engine.font = &analysisFont();
        engine.settings = &settings;
        engine.database = &db;
    }
};

struct StoredGlyph {
    float r, g, b;
    float m[16];
    std::u16string tex;
    double fontSize;
    double colRange;
};

inline std::vector<StoredGlyph> readGlyphs(ProjectDatabase& db) {
    std::vector<StoredGlyph> out;
    std::unique_ptr<sqlitepp::SqliteStatement> statement(
        db.getConnection().createStatement("SELECT * FROM tarsino_data ORDER BY id"));
    std::unique_ptr<sqlitepp::SqliteCursor> cursor(statement->createCursor());
    while (cursor->next()) {
        StoredGlyph g;
        g.r = static_cast<float>(cursor->getReal(1));
        g.g = static_cast<float>(cursor->getReal(2));
        g.b = static_cast<float>(cursor->getReal(3));
        for (int i = 0; i < 16; ++i) g.m[i] = static_cast<float>(cursor->getReal(4 + i));
        cursor->getString(20, g.tex);
        g.fontSize = cursor->getReal(21);
        g.colRange = cursor->getReal(22);
        out.push_back(g);
    }
    return out;
}

inline int countRows(ProjectDatabase& db, const char* table) {
    std::unique_ptr<sqlitepp::SqliteStatement> statement(
        db.getConnection().createStatement(std::string("SELECT count(*) FROM ") + table));
    std::unique_ptr<sqlitepp::SqliteCursor> cursor(statement->createCursor());
    return cursor->next() ? cursor->getInt(0) : -1;
}

// The statistics columns of the first settings row as stored, without loadInfo's
// recount; all 0 with wordCount -1 when there is no row.
inline AnalysisStatistics statisticsIn(ProjectDatabase& db) {
    std::unique_ptr<sqlitepp::SqliteStatement> statement(db.getConnection().createStatement(
        "SELECT AnalyzedCount, AnalyzedWordCount, AnalyzedRate, wordCount FROM tarsino_info"));
    std::unique_ptr<sqlitepp::SqliteCursor> cursor(statement->createCursor());
    AnalysisStatistics s;
    s.wordCount = -1;
    if (!cursor->next()) return s;
    s.AnalyzedCount = cursor->getInt(0);
    s.AnalyzedWordCount = cursor->getInt(1);
    s.AnalyzedRate = static_cast<float>(cursor->getReal(2));
    s.wordCount = cursor->getInt(3);
    return s;
}

// Draws into a fresh single-channel w × h buffer (cleared to 0) and reads it back.
template <typename Draw>
std::vector<unsigned char> drawR8(int w, int h, Draw draw) {
    ofFbo fbo;
    FboSettings s;
    s.width = w;
    s.height = h;
    s.internalformat = GL_R8;
    s.numSamples = 16;
    if (!fbo.allocate(s)) throw std::runtime_error("cannot allocate a test buffer");
    fbo.begin(true);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_BLEND);
    glColor4f(1, 1, 1, 1);
    draw(fbo);
    fbo.end();
    ofPixels pixels;
    fbo.readPixels(pixels, 0);
    return std::vector<unsigned char>(pixels.data(), pixels.data() + static_cast<size_t>(w) * h);
}

// The ink of one stored glyph drawn back at the analysis width, as the store draws it.
inline std::vector<unsigned char> glyphInk(const StoredGlyph& glyph, int w, int h) {
    return drawR8(w, h, [&](ofFbo&) {
        glPushMatrix();
        glScalef(static_cast<float>(w), static_cast<float>(w), 1);
        glMultMatrixf(glyph.m);
        analysisFont().drawStringAsShapes(glyph.tex, 0, 0, 0, 0, 0);
        glPopMatrix();
    });
}

// How many pixels the ink of two or more stored glyphs shares.
inline int overlappingPixels(const std::vector<StoredGlyph>& glyphs, int w, int h) {
    std::vector<int> count(static_cast<size_t>(w) * h, 0);
    for (const StoredGlyph& glyph : glyphs) {
        const std::vector<unsigned char> ink = glyphInk(glyph, w, h);
        for (size_t i = 0; i < ink.size(); ++i) count[i] += ink[i] > 0;
    }
    int shared = 0;
    for (int c : count) shared += c > 1;
    return shared;
}

// Waits (bounded) until a started run's thread has ended; a run that overstays is
// stopped. Returns whether it ended by itself within the time.
inline bool waitForEnd(ofxTarsinoMain& engine, double seconds) {
    using Clock = std::chrono::steady_clock;
    const auto until = Clock::now() + std::chrono::duration<double>(seconds);
    while ((engine.running || engine.isThreadAlive()) && Clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const bool ended = !engine.running && !engine.isThreadAlive();
    if (!ended) {
        engine.stop();
        const auto grace = Clock::now() + std::chrono::seconds(30);
        while ((engine.running || engine.isThreadAlive()) && Clock::now() < grace) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    return ended;
}

inline bool runUntilEnd(ofxTarsinoMain& engine, double seconds) {
    engine.start(true);
    return waitForEnd(engine, seconds);
}

} // namespace enginetest
