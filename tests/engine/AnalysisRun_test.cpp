// Whole analysis runs on the worker thread: placement without overlap, colours, the mask,
// stopping, continuing from stored glyphs, reproducibility and failures.
#include "EngineTestSupport.h"
#include "StoreFaults.h"

#include "GlyphTableChecksum.h"
#include "ofLog.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ios>
#include <limits>
#include <mutex>
#include <optional>

using namespace enginetest;

namespace {

constexpr double runSeconds = 60;  // a bound only: runs end by their glyph limit

const Rgb red{200, 40, 40};
const Rgb blue{40, 40, 200};

class AnalysisRun : public ::testing::Test {
protected:
    void SetUp() override {
        ensureThreadWindow();
        useMainContext();
    }

    std::string twoColour(int w = 64, int h = 48) { return writeTwoColourPicture(pictures, "two.png", w, h, red, blue); }

    // Wires the engine to the project and runs it with a fixed seed until it has placed
    // the given number of glyphs (or ended by itself).
    static void runSeeded(ofxTarsinoMain& engine, Project& project, uint32_t seed, int glyphs) {
        project.wire(engine);
        engine.setSeed(seed);
        engine.setPlacementLimit(glyphs);
        ASSERT_TRUE(runUntilEnd(engine, runSeconds));
    }

    TempDir pictures;
};

// Every pixel under a glyph's ink has the glyph's colour within its recorded spread.
int pixelsOutsideRange(const StoredGlyph& glyph, const std::vector<unsigned char>& ink,
                       const std::vector<Rgb>& picture) {
    const float mid[3] = {glyph.r / 0.003922f, glyph.g / 0.003922f, glyph.b / 0.003922f};
    const float half = static_cast<float>(glyph.colRange) / 2 + 0.5f;
    int outside = 0;
    for (size_t i = 0; i < ink.size(); ++i) {
        if (!ink[i]) continue;
        const Rgb p = picture[i];
        outside += std::fabs(p.r - mid[0]) > half || std::fabs(p.g - mid[1]) > half || std::fabs(p.b - mid[2]) > half;
    }
    return outside;
}

} // namespace

// Two pictures: left and right halves, and a top third unlike the rest, which is not
// symmetric top to bottom, so a source read or a glyph drawn back upside down is caught.
TEST_F(AnalysisRun, PlacesGlyphsApartInTheirOwnColours) {
    struct Case {
        const char* name;
        int w, h;
        bool (*isRed)(int x, int y, int w, int h);
    } cases[] = {
        {"left and right halves", 64, 48, [](int x, int, int w, int) { return x < w / 2; }},
        {"top third", 48, 72, [](int, int y, int, int h) { return y < h / 3; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto colourAt = [&](int x, int y) { return c.isRed(x, y, c.w, c.h) ? red : blue; };
        Project project(writePicture(pictures, "two.png", c.w, c.h, colourAt));
        // The two colours differ by far more than a tolerance of 20 allows, so no glyph
        // may straddle the seam.
        project.settings.colorRangeStart = 20;
        project.settings.colorRangeEnd = 20;
        ofxTarsinoMain engine;
        ASSERT_NO_FATAL_FAILURE(runSeeded(engine, project, 11, 40));
        EXPECT_FALSE(engine.running);
        EXPECT_EQ(engine.errorMessage(), "");
        EXPECT_EQ(engine.placedCount(), 40u);

        const std::vector<StoredGlyph> glyphs = readGlyphs(project.db);
        ASSERT_EQ(glyphs.size(), 40u) << "every accepted glyph is stored when the run ends";
        std::vector<Rgb> picture(static_cast<size_t>(c.w) * c.h);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) picture[static_cast<size_t>(y) * c.w + x] = colourAt(x, y);
        int letters = 0, reds = 0;
        for (const StoredGlyph& glyph : glyphs) {
            letters += static_cast<int>(glyph.tex.size());
            EXPECT_EQ(glyph.colRange, 0);
            const bool isRed = std::fabs(glyph.r - red.r * 0.003922f) < 1e-6;
            const bool isBlue = std::fabs(glyph.r - blue.r * 0.003922f) < 1e-6;
            EXPECT_TRUE(isRed || isBlue) << glyph.r;
            reds += isRed;
            EXPECT_LE(pixelsOutsideRange(glyph, glyphInk(glyph, c.w, c.h), picture), 1);
        }
        EXPECT_GT(reds, 0);
        EXPECT_LT(reds, 40);
        EXPECT_LE(overlappingPixels(glyphs, c.w, c.h), 2);

        EXPECT_EQ(project.settings.AnalyzedCount, letters);
        EXPECT_GT(project.settings.AnalyzedRate, 0.05f);
        EXPECT_LE(project.settings.AnalyzedRate, 1.0f);
        // The settings row holds the run's statistics.
        ProjectSettings loaded;
        project.db.loadInfo(loaded);
        EXPECT_FLOAT_EQ(loaded.AnalyzedRate, project.settings.AnalyzedRate);
        EXPECT_EQ(loaded.AnalyzedCount, 40);  // loading counts rows
    }
}

TEST_F(AnalysisRun, WidenedToleranceStillKeepsEachGlyphWithinItsSpread) {
    Project project(testPicture("coffee.png"));
    project.settings.srcWidth = 120;  // 120 × 80
    ofxTarsinoMain engine;
    ASSERT_NO_FATAL_FAILURE(runSeeded(engine, project, 3, 60));
    ASSERT_EQ(engine.errorMessage(), "");

    // The picture as the engine saw it: drawn at the palette size.
    ofImage coffee;
    ASSERT_TRUE(coffee.loadImage(testPicture("coffee.png")));
    ofFbo fbo;
    FboSettings s;
    s.width = 120;
    s.height = 80;
    s.internalformat = GL_RGB;
    s.numSamples = 16;
    ASSERT_TRUE(fbo.allocate(s));
    fbo.begin(true);
    glColor4f(1, 1, 1, 1);
    coffee.draw(0, 0, 120, 80);
    fbo.end();
    ofPixels pixels;
    fbo.readPixels(pixels, 0);
    std::vector<Rgb> picture(120 * 80);
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 120; ++x) picture[static_cast<size_t>(y) * 120 + x] = pixel(pixels, x, y);

    const std::vector<StoredGlyph> glyphs = readGlyphs(project.db);
    ASSERT_EQ(glyphs.size(), 60u);
    for (const StoredGlyph& glyph : glyphs) {
        EXPECT_LE(glyph.colRange * glyph.colRange, 256.0 * 256 * 256);
        EXPECT_LE(pixelsOutsideRange(glyph, glyphInk(glyph, 120, 80), picture), 2);
    }
    EXPECT_LE(overlappingPixels(glyphs, 120, 80), 3);
}

TEST_F(AnalysisRun, MaskKeepsGlyphsOutOfItsWhite) {
    Project project(testPicture("coffee.png"));
    project.settings.srcWidth = 200;  // 200 × 133
    project.settings.maskImageName = testPicture("horse.png");
    ofxTarsinoMain engine;
    ASSERT_NO_FATAL_FAILURE(runSeeded(engine, project, 5, 40));
    ASSERT_EQ(engine.errorMessage(), "");
    ASSERT_EQ(countRows(project.db, "tarsino_data"), 40);

    ofImage mask;
    ASSERT_TRUE(mask.loadImage(testPicture("horse.png")));
    const std::vector<unsigned char> masked = drawR8(200, 133, [&](ofFbo&) { mask.draw(0, 0, 200, 133); });
    const std::vector<unsigned char> glyphs = drawR8(200, 133, [&](ofFbo& target) {
        project.db.drawAll(analysisFont(), target, false, 0, 0, 0, 0, 0);
    });
    int inked = 0, onMask = 0;
    for (size_t i = 0; i < masked.size(); ++i) {
        inked += glyphs[i] > 0;
        onMask += glyphs[i] > 0 && masked[i] > 0;
    }
    EXPECT_GT(inked, 100);
    EXPECT_LE(onMask, 3);
}

TEST_F(AnalysisRun, StopDuringSetupPlacesNothingAndSavesTheSettings) {
    Project project(twoColour());
    ofxTarsinoMain engine;
    project.wire(engine);
    // Holding the worker's mutex keeps the run before its set-up, as the analysis
    // screen does between frames; the stop is then seen once set-up is done.
    engine.lock();
    engine.start(true);
    engine.stop();
    engine.unlock();
    ASSERT_TRUE(waitForEnd(engine, runSeconds));
    EXPECT_EQ(engine.stepCount(), 0u);
    EXPECT_EQ(engine.errorMessage(), "");
    EXPECT_EQ(countRows(project.db, "tarsino_data"), 0);
    EXPECT_EQ(countRows(project.db, "tarsino_info"), 1);
}

TEST_F(AnalysisRun, SecondRunContinuesFromTheStoredGlyphs) {
    Project project(twoColour());
    ofxTarsinoMain engine;
    ASSERT_NO_FATAL_FAILURE(runSeeded(engine, project, 21, 25));
    const std::vector<StoredGlyph> first = readGlyphs(project.db);
    ASSERT_EQ(first.size(), 25u);
    const float firstRate = project.settings.AnalyzedRate;

    // A stale count is replaced by the stored texts' total at the start of the next run.
    project.settings.AnalyzedCount = 1000;
    engine.setSeed(22);
    ASSERT_TRUE(runUntilEnd(engine, runSeconds));
    ASSERT_EQ(engine.errorMessage(), "");
    const std::vector<StoredGlyph> all = readGlyphs(project.db);
    ASSERT_EQ(all.size(), 50u);
    EXPECT_EQ(project.settings.AnalyzedCount, 50);
    EXPECT_GT(project.settings.AnalyzedRate, firstRate);
    // The glyphs of the second run keep clear of those of the first.
    EXPECT_LE(overlappingPixels(all, 64, 48), 3);
}

TEST_F(AnalysisRun, SameSeedPlacesTheSameGlyphs) {
    const std::string source = twoColour();
    std::vector<StoredGlyph> runs[2];
    for (auto& glyphs : runs) {
        Project project(source);
        ofxTarsinoMain engine;
        ASSERT_NO_FATAL_FAILURE(runSeeded(engine, project, 1234, 20));
        glyphs = readGlyphs(project.db);
    }
    ASSERT_EQ(runs[0].size(), 20u);
    ASSERT_EQ(runs[1].size(), runs[0].size());
    for (size_t i = 0; i < runs[0].size(); ++i) {
        EXPECT_EQ(runs[0][i].tex, runs[1][i].tex);
        for (int k = 0; k < 16; ++k) EXPECT_EQ(runs[0][i].m[k], runs[1][i].m[k]) << i << "/" << k;
        EXPECT_EQ(runs[0][i].r, runs[1][i].r);
    }
}

// A seeded run on a real picture stores exactly the glyphs of a recorded run: every column
// of every row. The run goes on until the grid is at its finest and most of the picture is
// covered, where the candidate scan takes its shortcuts.
//
// The checksum was recorded from the engine as it was before the scan learned to skip runs
// of covered cells, on coffee.png at palette width 160 with seed 7, under Xvfb with Debian
// 12's Mesa 22.3.6 (llvmpipe), FreeType 2.12.1, DejaVu Sans 2.37 and FreeImage 3.18.0. The
// stored glyphs follow the rasteriser, the font outlines and the decoded picture: when one
// of them changes, check that the engine itself has not, then record the checksum again
// from the failure message of
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bin/engine_tests --gtest_filter=AnalysisRun.SeededRunStoresTheRecordedGlyphs
TEST_F(AnalysisRun, SeededRunStoresTheRecordedGlyphs) {
    Project project(testPicture("coffee.png"));
    project.settings.srcWidth = 160;
    ofxTarsinoMain engine;
    ASSERT_NO_FATAL_FAILURE(runSeeded(engine, project, 7, 1200));
    ASSERT_EQ(engine.errorMessage(), "");
    EXPECT_EQ(countRows(project.db, "tarsino_data"), 1200);
    EXPECT_EQ(engine.gridStep, 1);
    EXPECT_GT(project.settings.AnalyzedRate, 0.5f);
    const uint64_t checksum = glyphTableChecksum(project.db);
    EXPECT_EQ(checksum, 0x67d85c74143e0ef6ull) << "stored rows checksum: 0x" << std::hex << checksum;
}

// Long scans shared with helper threads find the same first place as one thread does.
TEST_F(AnalysisRun, ScansSharedWithHelpersStoreTheSameGlyphs) {
    uint64_t checksums[2] = {};
    for (int helpers : {0, 3}) {
        SCOPED_TRACE(helpers);
        Project project(testPicture("coffee.png"));
        project.settings.srcWidth = 1200;
        ofxTarsinoMain engine;
        engine.setScanHelpers(helpers);
        engine.setProfiling(true);
        ASSERT_NO_FATAL_FAILURE(runSeeded(engine, project, 11, 150));
        ASSERT_EQ(engine.errorMessage(), "");
        EXPECT_EQ(countRows(project.db, "tarsino_data"), 150);
        if (helpers > 0) EXPECT_GT(engine.profile().sharedScans, 0u) << "no scan was long enough to share";
        else EXPECT_EQ(engine.profile().sharedScans, 0u);
        checksums[helpers > 0] = glyphTableChecksum(project.db);
    }
    EXPECT_EQ(checksums[0], checksums[1]);
}

// Runs that cannot work end by themselves, with a message the screen can show; the
// writer is drained and the settings row saved where the store still works.
TEST_F(AnalysisRun, FailuresEndTheRunWithAMessage) {
    TempDir dir;
    const std::string huge = pngClaimingSize(testPicture("coffee.png"), dir.file("huge.png"), 30000, 30000);
    using What = UseFailure::Subject;
    struct Case {
        const char* name;
        std::string source, mask;
        uint64_t srcWidth;
        bool closeDatabase;
        std::string message;
        bool settingsSaved;
        What what;
    } cases[] = {
        {"unreadable source", testPicture("truncated.jpg"), "", 0, false, "Cannot load the source image", true,
         What::Picture},
        {"missing source", "/nonexistent/picture.png", "", 0, false, "Cannot load the source image", true,
         What::Picture},
        {"missing mask", testPicture("coffee.png"), "/nonexistent/mask.png", 100, false, "Cannot load the mask image",
         true, What::Picture},
        {"source beyond the pixel limit", huge, "", 0, false,
         "Cannot load the source image: " + huge + " (the picture is 30000 x 30000 pixels, more than the limit", true,
         What::Picture},
        {"mask beyond the pixel limit", testPicture("coffee.png"), huge, 100, false,
         "Cannot load the mask image: " + huge + " (the picture is 30000 x 30000", true, What::Picture},
        {"palette beyond the driver", testPicture("coffee.png"), "", 20000, false, "too large", true, What::System},
        {"palette beyond memory", testPicture("coffee.png"), "", 60000, false, "too large", true, What::System},
        {"database closed", testPicture("coffee.png"), "", 100, true, "", false, What::ProjectFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Project project(c.source);
        project.settings.maskImageName = c.mask;
        project.settings.srcWidth = c.srcWidth;
        if (c.closeDatabase) project.db.close();
        ofxTarsinoMain engine;
        project.wire(engine);
        ASSERT_TRUE(runUntilEnd(engine, runSeconds)) << "the run must end by itself";
        EXPECT_FALSE(engine.running);
        EXPECT_EQ(engine.stepCount(), 0u);
        const std::string message = engine.errorMessage();
        EXPECT_FALSE(message.empty());
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
        EXPECT_EQ(engine.runFailure().subject, c.what);
        EXPECT_FALSE(engine.dbInput.running);
        if (c.closeDatabase) {
            // An exception: logged the thread's way as well.
            EXPECT_EQ(engine.lastException(), message);
            EXPECT_EQ(engine.runFailure().code, SQLITE_MISUSE);
        } else {
            EXPECT_EQ(engine.lastException(), "");
            EXPECT_EQ(countRows(project.db, "tarsino_info"), c.settingsSaved ? 1 : 0);
        }
        // The mutex is free again: no dead run kept it.
        ASSERT_TRUE(engine.getMutex().try_lock());
        engine.getMutex().unlock();
    }
}

TEST_F(AnalysisRun, WriterFailureReachesTheWorker) {
    Project project(twoColour());
    // Every glyph insert now fails inside SQLite.
    std::unique_ptr<sqlitepp::SqliteStatement> trigger(project.db.getConnection().createStatement(
        "CREATE TRIGGER refuse BEFORE INSERT ON tarsino_data BEGIN SELECT RAISE(ABORT, 'disk says no'); END"));
    trigger->execute();
    ofxTarsinoMain engine;
    ASSERT_NO_FATAL_FAILURE(runSeeded(engine, project, 2, 35));  // more than one batch, so the writer fails while the run goes on
    EXPECT_NE(engine.errorMessage().find("disk says no"), std::string::npos) << engine.errorMessage();
    EXPECT_FALSE(engine.dbInput.running);
    EXPECT_EQ(countRows(project.db, "tarsino_data"), 0);
    EXPECT_EQ(countRows(project.db, "tarsino_info"), 1);  // the settings row still saved
    // The next run on the same object starts clean.
    std::unique_ptr<sqlitepp::SqliteStatement> drop(project.db.getConnection().createStatement("DROP TRIGGER refuse"));
    drop->execute();
    engine.setPlacementLimit(5);
    ASSERT_TRUE(runUntilEnd(engine, runSeconds));
    EXPECT_EQ(engine.errorMessage(), "");
    EXPECT_EQ(countRows(project.db, "tarsino_data"), 5);
}

// A thread that cannot be made (a thread or process limit), the worker's or the writer's:
// the run ends before its first glyph with a plain message, and nothing is counted that
// the file does not hold. The next run on the same object starts clean.
TEST_F(AnalysisRun, AThreadThatCannotBeMadeEndsTheRunBeforeItsFirstGlyph) {
    struct Case {
        const char* name;
        int passingStarts;  // the worker's start comes first, then its writer's
        bool settingsSaved;
    } cases[] = {
        {"the worker's thread", 0, false},
        {"the writer's thread", 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Project project(twoColour());
        ofxTarsinoMain engine;
        project.wire(engine);
        engine.setPlacementLimit(40);
        {
            FailingThreadStarts refused(c.passingStarts, 1);
            engine.start(true);
            ASSERT_TRUE(waitForEnd(engine, runSeconds)) << "the run must end by itself";
        }
        EXPECT_EQ(engine.errorMessage(),
                  "The analysis could not start: the system cannot make another thread (too many programs or "
                  "threads are running).");
        EXPECT_EQ(engine.placedCount(), 0u);
        EXPECT_EQ(engine.dbInput.queuedCount(), 0u);
        EXPECT_FALSE(engine.dbInput.running);
        EXPECT_EQ(countRows(project.db, "tarsino_data"), 0);
        EXPECT_EQ(project.settings.AnalyzedCount, 0);
        EXPECT_EQ(project.settings.AnalyzedRate, 0.0f);
        EXPECT_EQ(countRows(project.db, "tarsino_info"), c.settingsSaved ? 1 : 0);

        engine.setPlacementLimit(5);
        ASSERT_TRUE(runUntilEnd(engine, runSeconds));
        EXPECT_EQ(engine.errorMessage(), "");
        EXPECT_EQ(countRows(project.db, "tarsino_data"), 5);
    }
}

// The main thread's side of the lock protocol: holding the mutex between frames pauses
// placement, and the statistics and current text can be read meanwhile without a race.
TEST_F(AnalysisRun, HoldingTheMutexPausesPlacement) {
    Project project(testPicture("coffee.png"));
    project.settings.srcWidth = 150;
    ofxTarsinoMain engine;
    project.wire(engine);
    engine.setSeed(9);
    engine.start(true);
    int frames = 0;
    for (; frames < 200 && engine.placedCount() < 3; ++frames) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        engine.lock();
        const uint64_t held = engine.placedCount();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // A step may finish the glyph it had drawn before we took the mutex, not more.
        EXPECT_LE(engine.placedCount(), held + 1);
        (void)engine.getCurrentText();
        (void)project.settings.AnalyzedCount.load();
        (void)project.settings.AnalyzedRate.load();
        engine.unlock();
    }
    engine.stop();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (engine.running && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(engine.running);
    engine.waitForThread();
    EXPECT_GE(engine.placedCount(), 3u);
    EXPECT_EQ(countRows(project.db, "tarsino_data"), static_cast<int>(engine.placedCount()));
}

// A minimum font size of 0 or below (or not a number, from another program's file) stands
// for the smallest size that can be drawn: on a picture where nothing fits, every step
// still ends, so steps follow one another and Stop ends the run in order.
TEST_F(AnalysisRun, MinimumFontSizeAtOrBelowZeroStillEndsEachStep) {
    const std::string mask = writeTwoColourPicture(pictures, "white.png", 64, 48, {255, 255, 255}, {255, 255, 255});
    for (float minimum : {0.0f, -5.0f, std::numeric_limits<float>::quiet_NaN()}) {
        SCOPED_TRACE(minimum);
        Project project(twoColour());
        project.settings.maskImageName = mask;  // covered all over: every size of every step fails
        project.settings.minFontSize = minimum;
        ofxTarsinoMain engine;
        project.wire(engine);
        engine.setSeed(4);
        testing::internal::CaptureStdout();
        engine.start(true);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);  // a bound only
        while (engine.stepCount() < 5 && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_GE(engine.stepCount(), 5u);
        engine.stop();
        const bool ended = waitForEnd(engine, runSeconds);
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(ended);
        EXPECT_EQ(engine.errorMessage(), "");
        EXPECT_EQ(engine.placedCount(), 0u);
        // After a failed step the scale waits just above the smallest size.
        EXPECT_FLOAT_EQ(engine.scale, static_cast<float>(ofxTarsinoMain::smallestFontSize * 1.2 / 512.0));
        EXPECT_EQ(countRows(project.db, "tarsino_info"), 1);
    }
}

// A store failure during a run without a glyph limit ends the run at once: what is queued
// is tried once more, the screen's message says what happened and how much is stored, and
// the statistics count only what the file holds. A later failure (the settings row)
// does not replace that message, and a settings row saved before the run (as the editor
// does) still describes the stored rows: their statistics went in with them.
TEST_F(AnalysisRun, StoreFailureEndsTheRunAndTheStatisticsCountWhatIsStored) {
    struct Case {
        const char* name;
        int refusals;       // -1: the file takes nothing more
        bool allStored;     // the retry at the end stores everything
        bool wordMode;
        int32_t wordCount;  // word steps before the characters
        bool savedBefore;   // the settings row is in the file before the run
        bool settingsRefused;
    } cases[] = {
        {"a lasting failure", -1, false, false, 0, false, false},
        {"a passing failure", 1, true, false, 0, false, false},
        {"a lasting failure among words", -1, false, false, 1000, false, false},
        {"a lasting failure, then the settings row refused", -1, false, false, 0, false, true},
        {"a lasting failure among words, the settings row saved before and refused after", -1, false, false, 1000,
         true, true},
        {"word mode with no words to count down", -1, false, true, 0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Project project(testPicture("coffee.png"));
        project.settings.srcWidth = 160;
        project.settings.wordMode = c.wordMode;
        project.settings.wordCount = c.wordCount;
        if (c.savedBefore) project.db.saveInfo(project.settings);
        StoreFaults faults(project.db);
        faults.refuse(60, c.refusals, SQLITE_FULL);
        if (c.settingsRefused) faults.refuseSettings();
        ofxTarsinoMain engine;
        project.wire(engine);
        engine.setSeed(8);
        testing::internal::CaptureStdout();
        const bool ended = runUntilEnd(engine, runSeconds);
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(ended) << "the run must end by itself";

        const std::vector<StoredGlyph> glyphs = readGlyphs(project.db);
        const uint64_t stored = glyphs.size();
        if (c.allStored) {
            EXPECT_EQ(stored, engine.placedCount());
        } else {
            EXPECT_EQ(stored, 60u);
            EXPECT_GT(engine.placedCount(), stored);
        }
        EXPECT_EQ(engine.dbInput.storedCount(), stored);
        EXPECT_EQ(engine.errorMessage(), "The project file could not be written (database or disk is full). " +
                                             std::to_string(stored) + " glyphs of this run are stored.");
        // The writer's code, taken at its failing insert, goes with the message.
        EXPECT_EQ(engine.runFailure().subject, UseFailure::Subject::ProjectFile);
        EXPECT_EQ(engine.runFailure().code, SQLITE_FULL);

        int letters = 0, words = 0;
        for (const StoredGlyph& glyph : glyphs) {
            letters += static_cast<int>(glyph.tex.size());
            words += glyph.tex.size() > 1;  // the words are longer than one letter
        }
        if (c.wordCount > 0 || c.wordMode) {
            EXPECT_EQ(words, static_cast<int>(stored)) << "the failure must come among words";
        }
        EXPECT_EQ(project.settings.AnalyzedCount, letters);
        EXPECT_EQ(project.settings.AnalyzedWordCount, words);
        // The next run places the words that did not reach the file; none are counted
        // down below 0.
        const int32_t wordsLeft = c.wordCount - std::min(words, c.wordCount);
        EXPECT_EQ(project.settings.wordCount, wordsLeft);
        // The covered share is that of the stored glyphs drawn back, give or take the
        // pixels where an edge passes a sample point.
        const int w = 160, h = 106;
        const std::vector<unsigned char> ink = drawR8(w, h, [&](ofFbo& target) {
            project.db.drawAll(analysisFont(), target, false, 0, 0, 0, 0, 0);
        });
        int covered = 0;
        for (unsigned char v : ink) covered += v > 0;
        EXPECT_NEAR(project.settings.AnalyzedRate * w * h, covered, 2.0 * stored + 2);
        if (c.settingsRefused) {
            EXPECT_NE(engine.lastException().find("settings refused"), std::string::npos) << "logged all the same";
        }
        if (c.settingsRefused && !c.savedBefore) {
            EXPECT_EQ(countRows(project.db, "tarsino_info"), 0);
            continue;
        }
        // Saved at the end or, when that failed, with the last stored batch.
        ASSERT_EQ(countRows(project.db, "tarsino_info"), 1);
        const AnalysisStatistics inFile = statisticsIn(project.db);
        EXPECT_EQ(inFile.AnalyzedCount, letters);
        EXPECT_EQ(inFile.AnalyzedWordCount, words);
        EXPECT_EQ(inFile.wordCount, wordsLeft);
        EXPECT_FLOAT_EQ(inFile.AnalyzedRate, project.settings.AnalyzedRate);
    }
}

namespace {

// Tells the child of a death test where the project is: the child runs the test again
// from its start, in a fresh process, and must use the parent's folder, not make its own.
const char* const killedRunFolder = "RIVOZEVOVO_TEST_KILLED_RUN_FOLDER";

// In the child: loads the project as the title screen does, starts a run and kills the
// process outright (as kill -9) once `rows` glyph rows are stored. Never returns.
[[noreturn]] void runAndKillAfter(const std::string& file, uint64_t rows) {
    if (!std::freopen("/dev/null", "w", stdout)) std::_Exit(3);  // the progress lines
    ProjectDatabase db;
    db.open(file);
    ProjectSettings settings;
    db.loadInfo(settings);
    settings.path = file;
    ofxTarsinoMain engine;
    engine.font = &analysisFont();
    engine.settings = &settings;
    engine.database = &db;
    engine.setSeed(5);
    engine.start(true);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);  // a bound only
    while (engine.dbInput.storedCount() < rows && engine.isThreadAlive() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (engine.dbInput.storedCount() >= rows) ::kill(::getpid(), SIGKILL);
    std::_Exit(2);
}

struct StoredCounts {
    int rows = 0, letters = 0, words = 0;
};

StoredCounts storedCounts(ProjectDatabase& db) {
    StoredCounts n;
    for (const StoredGlyph& glyph : readGlyphs(db)) {
        ++n.rows;
        n.letters += static_cast<int>(glyph.tex.size());
        n.words += glyph.tex.size() > 1;  // the words are longer than one letter
    }
    return n;
}

} // namespace

// A run killed outright after some batches (a crash, kill -9) leaves a file that agrees
// with itself: its settings row counts the stored words and the words that remain, so a
// resumed run keeps to the word budget instead of placing all the words again.
TEST(AnalysisRunKilled, TheFileDescribesItsRowsAndAResumeKeepsTheWordBudget) {
    ensureThreadWindow();
    useMainContext();
    constexpr int32_t wordBudget = 100;
    constexpr uint64_t killAfterRows = 90;  // three batches
    std::optional<TempDir> made;  // in the parent only
    std::string folder;
    if (const char* given = std::getenv(killedRunFolder)) {
        folder = given;
    } else {
        made.emplace();
        folder = made->path();
        setenv(killedRunFolder, folder.c_str(), 1);
    }
    const std::string file = folder + "/killed.osproj";
    if (made) {
        // The project as the editor leaves it before Analyze: its settings row saved.
        ProjectDatabase db;
        db.open(file);
        ProjectSettings settings;
        settings.srcImageName = testPicture("coffee.png");
        settings.srcWidth = 160;
        settings.wordCount = wordBudget;
        db.saveInfo(settings);
    }
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(runAndKillAfter(file, killAfterRows), ::testing::KilledBySignal(SIGKILL), "");
    unsetenv(killedRunFolder);

    ProjectDatabase db;
    db.open(file);
    const StoredCounts killed = storedCounts(db);
    ASSERT_GE(killed.rows, static_cast<int>(killAfterRows));
    ASSERT_GT(killed.words, 0);
    AnalysisStatistics inFile = statisticsIn(db);
    EXPECT_EQ(inFile.AnalyzedCount, killed.letters);
    EXPECT_EQ(inFile.AnalyzedWordCount, killed.words);
    EXPECT_EQ(inFile.wordCount, wordBudget - killed.words);
    // The covered share of the last stored batch: the stored glyphs drawn back, give or
    // take the pixels where an edge passes a sample point.
    const int w = 160, h = 106;
    const std::vector<unsigned char> ink =
        drawR8(w, h, [&](ofFbo& target) { db.drawAll(analysisFont(), target, false, 0, 0, 0, 0, 0); });
    int covered = 0;
    for (unsigned char v : ink) covered += v > 0;
    EXPECT_NEAR(inFile.AnalyzedRate * w * h, covered, 2.0 * killed.rows + 2);

    // Resumed as the title screen loads it: only the words that remain are placed.
    ProjectSettings settings;
    db.loadInfo(settings);
    EXPECT_EQ(settings.wordCount, wordBudget - killed.words);
    ofxTarsinoMain engine;
    engine.font = &analysisFont();
    engine.settings = &settings;
    engine.database = &db;
    engine.setSeed(6);
    engine.setPlacementLimit(wordBudget + 30);
    testing::internal::CaptureStdout();
    const bool ended = runUntilEnd(engine, runSeconds);
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(ended);
    ASSERT_EQ(engine.errorMessage(), "");
    const StoredCounts resumed = storedCounts(db);
    EXPECT_LE(resumed.words, wordBudget);
    EXPECT_GT(resumed.rows - killed.rows, resumed.words - killed.words) << "the resume went on to characters";
    inFile = statisticsIn(db);
    EXPECT_EQ(inFile.AnalyzedWordCount, resumed.words);
    EXPECT_EQ(inFile.wordCount, wordBudget - resumed.words);
}
