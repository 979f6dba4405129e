// The analysis worker: covers the source picture with glyphs on its own thread and context.
#pragma once

#include "AnalysisFont.h"
#include "AnalysisStatistics.h"
#include "CandidateScan.h"
#include "PlacementRecord.h"
#include "ProjectSettings.h"
#include "ScanPool.h"
#include "UseFailure.h"
#include "ofFbo.h"
#include "ofMatrix4x4.h"
#include "ofPixels.h"
#include "ofThread.h"
#include "ofxTarsinoDBInput.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class ofImage;
class ofxTrueTypeFontUL2;
class ProjectDatabase;

// One analysis worker lives for the whole program; each start() begins a run on a new
// thread, which makes the hidden window's context current (ThreadContext.h), prepares the
// picture and the coverage, places glyph after glyph until stop(), then stores every
// queued glyph, frees its buffers and saves the settings row.
//
// Lock protocol: the worker holds its ofThread mutex for the whole of setup, while it gives
// the run's buffers back at the end and around the drawing and read-back of every glyph it
// tries, and at no other time; it never holds it while pushing to the writer or waiting for
// the writer and the file at the end. The main thread holds it between its frames while
// the analysis screen is shown, and releases it before it stops the run and waits for
// `running` to drop.
//
// Threads: the wiring and the setters belong to the main thread while no run is active;
// start() and stop() to the main thread at any time; the getters and `running` may be read
// from any thread at any time. The other public fields belong to the worker while a run
// lasts (tests read them after `running` has dropped, or drive the pieces themselves).
//
// A run that cannot work (no picture, a palette too large, an exception in the worker or
// the writer) ends by itself: the writer is drained, the buffers freed, the settings row
// saved as far as the store still works, `running` drops and errorMessage() says why; an
// exception is also logged by the thread's guard. A store failure of the writer ends the
// run after the step in which it is seen; what is still queued is tried once more, and
// the statistics then count only the glyphs the file holds.
//
// Each glyph goes to the writer with the statistics once it is counted, and the writer
// stores them into the settings row with the glyph's batch, so the file describes its
// own rows also when the run never reaches its end (a crash, a failed save).
//
// The end of a run waits for the writer and the file (another program's lock may hold
// them for seconds) without the mutex, so the analysis screen keeps drawing meanwhile.
//
// The run's lists leave out what draws no ink (PlaceableText.h): blanks, line breaks,
// controls, invisible format characters, lone surrogate halves and characters that no
// face of the font has among the characters, empty words and words of those only; a
// character step takes a surrogate pair whole. A run
// raises its thread's priority where the system allows it.
class ofxTarsinoMain : public ofThread {
public:
    // Timings of a run, gathered only while profiling is on.
    struct Profile {
        double drawSeconds = 0;       // drawing, read-back and ink box of the tried sizes, mutex wait included
        double maskSeconds = 0;       // mask copy
        double scanPlaceSeconds = 0;  // candidate scan and placement
        uint64_t sizesTried = 0;      // drawings
        uint64_t candidates = 0;      // candidate positions tested
        uint64_t sharedScans = 0;     // scans shared with the helpers
        double levelSeconds[10] = {};  // drawing, read-back and ink box per glyph level
        uint64_t levelSizes[10] = {};
    };

    ofxTarsinoMain();
    // A run still going is stopped and waited for; the caller must not hold the mutex.
    ~ofxTarsinoMain() override;

    // Wiring, set once by the application before any run; not owned.
    ofxTrueTypeFontUL2* font = nullptr;
    ProjectSettings* settings = nullptr;
    ProjectDatabase* database = nullptr;

    // The run's lists: the words split from wordList on ",", and charList, both without
    // what draws no ink.
    std::vector<std::u16string> words;
    std::u16string chars;

    int width = 0;          // W, the analysis picture's width in pixels
    int height = 0;         // H
    int wordCountdown = 0;  // word steps still to come; -1 after the switch to characters
    int paintedPixels = 0;  // coverage cells set
    int totalPixels = 0;    // W × H
    bool lastWasWord = false;

    // Begins a run on a new thread (ofThread::start) and clears the last run's message.
    // Returns whether the run began; false while a run still goes, or when the system
    // cannot make the thread, which errorMessage() then says. Main thread.
    bool start(bool blocking = true);

    // Set while a run's body works, cleared after its finish on every path (also when the
    // run failed), so whoever waits for it never hangs. Any thread may read it.
    std::atomic<bool> running{false};

    // The word or character of the current step, copied. Any thread.
    std::u16string getCurrentText() const;
    // Why the last run ended early or did not begin (a picture that cannot be loaded, a
    // palette too large, a thread that cannot be made, an exception in the worker or the
    // writer): what failed, with the store's code for the project file; empty when it
    // ended by stop() alone. The first failure of a run stays. Cleared by start(). Any
    // thread.
    UseFailure runFailure() const;
    // Its text.
    std::string errorMessage() const { return runFailure().text(); }

    // Run buffers, sized once by setup and freed by finish. coverage cell (x, y) is at
    // y × W + x (1 covered, 0 free); sourceRgb holds its red, green, blue at 3 × that.
    std::vector<unsigned char> coverage;
    std::vector<unsigned char> sourceRgb;
    // Scratch: the ink box of the tried glyph, K cells a row. 1024 × 1024 cells, so the
    // ink box of the largest level always fits.
    std::vector<unsigned char> glyphMask;

    static constexpr int glyphLevelCount = 10;  // squares of 2, 4, ..., 1024 pixels
    // The smallest font size a run tries, in pixels of the analysis picture: a text
    // fitted to the largest level then covers at most one pixel. A smaller minimum
    // (0, a negative value from another program's file, not a number) stands for it,
    // so the shrinking sizes of a step always end.
    static constexpr float smallestFontSize = 1.0f;
    static float usableMinFontSize(float requested) {
        return requested >= smallestFontSize ? requested : smallestFontSize;
    }
    ofFbo glyphFbos[glyphLevelCount];
    ofPixels glyphPixels[glyphLevelCount];

    float minFontSize = 0;  // as set; the step never goes below smallestFontSize
    int pixelThreshold = 0;
    int colorRangeMax = 0;
    int maxFontSize = analysisFontSize;
    bool wordMode = false;
    bool wordRotation = false;
    bool charRotation = false;
    int colorRange = 0;    // C, the colour tolerance
    int gridStep = 5;      // P, the candidate grid step in pixels
    float scale = 1.0f;    // S; 1 draws the analysis font at its loaded size
    int listIndex = 0;

    ofxTarsinoDBInput dbInput;
    PlacementRecord record;
    Matrix4x4 matrix;

    // Run pieces. threadedFunction calls setup, the steps and finish on the worker
    // thread; setup ends with buildMask. A caller that drives them itself (tests) needs a
    // current OpenGL context and must hold the mutex around setup and finish. setup
    // throws what the store throws and returns false, with errorMessage() set, when the
    // picture or its buffers cannot be made. finish stores the rest (storeRun) and gives
    // the buffers back (releaseRun), also when storing throws, which it then passes on.
    bool setup();
    bool buildMask();
    void finish();
    // One placement attempt: takes the mutex itself around each drawing.
    void step();

    // A fixed seed for the random choices of every following run (angles, grid starts),
    // so that the same inputs place the same glyphs; without one a run seeds from the clock.
    void setSeed(uint32_t seed) { seed_ = seed; }
    // Ends each following run, as stop() would, once it has placed this many glyphs
    // (0: no limit). For tests and benchmarks.
    void setPlacementLimit(int glyphs) { placementLimit_ = glyphs; }
    // Helpers the following runs share long candidate scans with (-1, the default: one
    // fewer than the cores the process may use, at most a few). The stored glyphs do not
    // depend on it. For tests and benchmarks.
    void setScanHelpers(int helpers) { scanHelpers_ = helpers; }
    // Gathers the timings of each following run (cheap when off).
    void setProfiling(bool on) { profiling_ = on; }
    // The timings of the last run; read after `running` has dropped.
    Profile profile() const { return profile_; }
    // Steps and placements of the current or last run. Any thread.
    uint64_t stepCount() const { return steps_.load(); }
    uint64_t placedCount() const { return placed_.load(); }

    // Pure pieces of the placement, exposed for tests.

    // Palette size from srcWidth (0: the image's own width) and the image's size; false
    // when the result is empty or beyond what a buffer index can address.
    static bool paletteSize(uint64_t srcWidth, int imageWidth, int imageHeight, int& w, int& h);
    // The smallest level whose width is at least cw and whose height exceeds ch; the
    // 1024-pixel level when none does.
    static int glyphLevelFor(int cw, int ch);
    // Box of the text's box (0, 0)-(w, h) turned by angle radians about its top-left corner.
    static void turnedBox(float w, float h, float angle, float& minX, float& minY, float& bw,
                          float& bh);
    // After a step in which no size fitted: a finer grid first, then a wider tolerance
    // (by half, and by at least 1, so that 0 and 1 widen too; a negative one to 0).
    // Returns false when nothing was left to relax.
    static bool relaxSearch(int& gridStep, int& colorRange, int colorRangeMax);
    // The placement matrix of a glyph whose ink box (left f, top g in its level) lands at
    // column m, row l of a picture w pixels wide.
    static Matrix4x4 placementMatrix(int w, int m, int l, int f, int g, float s, float minX,
                                     float minY, float degrees, float x0, float y0);

protected:
    void threadedFunction() override;

private:
    using Candidate = CandidateScan::Candidate;
    struct TextBox;
    struct GlyphInk;
    class StageTimer;
    bool fail(UseFailure failure);  // records the first failure, returns false
    // The end of a run, in two parts. storeRun: the writer stores what it holds, and
    // after a failure what is queued is tried again; then the settings row is saved.
    // Throws what the save throws; needs no mutex. releaseRun: the buffers and levels go;
    // needs the mutex (the renderer); never throws.
    void storeRun();
    void releaseRun();
    // After a store failure of the writer: retries what is queued, sets the statistics
    // back to those of the glyphs the file holds and records the message.
    void endAfterStoreFailure(const UseFailure& writerFailure);
    void setCurrentText(const std::u16string& text);

    // The stages of setup, in their order; those that can fail have said why (fail()).
    void resetDrawingState();                 // opaque white, no blending, no depth test
    bool startRunThreads();                   // the writer, then the scan helpers
    void copyRunLists();                      // the word countdown, the characters and words
    bool loadPalettePicture();                // the source image at the palette size
    bool resamplePicture(ofImage& image, int w, int h);  // drawn at w × h into sourceRgb
    void clearCoverage();                     // nothing covered yet
    void copyRunSettings();                   // the search's parameters from the settings
    bool allocateGlyphBuffers();              // the mask, the cell orders and the ten levels

    // The stages of a step, in their order.
    bool chooseText(float& angle);            // the word or character, its angle; false: none
    void waitForText();                       // nothing to choose: a pause
    TextBox measureText(float angle);         // its box, turned, and the scale fitted to it
    bool drawSize(const TextBox& box, GlyphInk& ink);  // the size drawn and its ink box; false: no ink
    void copyMask(GlyphInk& ink);             // the ink box into the mask and the cells' order
    bool findPlace(const GlyphInk& ink, Candidate& found);  // the scan from a random start
    void accept(const TextBox& box, const GlyphInk& ink, const Candidate& found);
    void markCoverage(const GlyphInk& ink, const Candidate& found);
    void recordGlyph(const TextBox& box, const GlyphInk& ink, const Candidate& found);
    AnalysisStatistics countPlacement();  // the statistics, as they are then
    void grow();                              // after a placement
    void shrink();                            // after a size that found no place
    void relaxAfterFailure();                 // no size fitted: finer grid, then wider tolerance

    void drawLevel(int level, int clipW, int clipH, const TextBox& box);
    void findInk(int level, int& f, int& g, int& x1, int& y1) const;

    mutable std::mutex textMutex_;
    std::u16string currentText_;
    mutable std::mutex errorMutex_;
    UseFailure error_;

    std::u16string stepText_;          // the worker's own copy of the step's text
    std::vector<int> inkOffsets_;      // ink cells of the mask as offsets into the picture
    std::vector<int> testOrder_;       // the same cells in the order a candidate tests them
    AnalysisStatistics runStart_;      // the statistics once the coverage is built (buildMask)
    // Per level, the corner rectangle outside which both of its buffers hold only zeros.
    int dirtyWidth_[glyphLevelCount] = {};
    int dirtyHeight_[glyphLevelCount] = {};
    std::optional<uint32_t> seed_;
    int placementLimit_ = 0;
    // What the last scan tested, for the profile.
    struct ScanCount {
        uint64_t candidates = 0;
        bool shared = false;  // with the helpers
    };
    ScanCount lastScan_;
    bool profiling_ = false;
    Profile profile_;
    std::atomic<uint64_t> steps_{0};
    std::atomic<uint64_t> placed_{0};
    ScanPool scanPool_;                // helpers for long scans, for the length of a run
    int scanHelpers_ = -1;
    bool writerStarted_ = false;
    bool setupDone_ = false;
};
