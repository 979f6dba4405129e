// The analysis worker's run: set-up of the picture and the coverage, the loop, and the end.
#include "ofxTarsinoMain.h"

#include "PaletteProportions.h"
#include "PlaceableText.h"
#include "ProjectDatabase.h"
#include "ThreadContext.h"
#include "WorkerLock.h"
#include "ofGL.h"
#include "ofGraphics.h"
#include "ofImage.h"
#include "ofLog.h"
#include "ofUtils.h"
#include "ofxTrueTypeFontUL2.h"

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <exception>
#include <new>

namespace {

// Helpers of the candidate scan beyond the worker itself: more would mostly wait on each
// other in a scan of a few milliseconds.
constexpr int maxScanHelpers = 7;

// The cores this process may run on (1 when that cannot be told).
int availableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    return std::max(1, CPU_COUNT(&set));
}

constexpr int maskSide = 1024;  // the largest level: any ink box fits
constexpr int fboSamples = 16;  // asked for; the kit clamps it to what the driver has

// A buffer of a run: multisampled, no depth or stencil.
FboSettings runBufferSettings(int width, int height, GLint internalformat) {
    FboSettings s;
    s.width = width;
    s.height = height;
    s.internalformat = internalformat;
    s.numSamples = fboSamples;
    s.useDepth = false;
    s.useStencil = false;
    return s;
}

// SQLite's own words, without the wrapper's operation name in front of them.
std::string storeReason(const std::string& failure) {
    const size_t at = failure.find(" : ");
    return at == std::string::npos ? failure : failure.substr(at + 3);
}

// A thread or process limit: the worker's thread or its writer's cannot be made.
const char* const noThreadMessage =
    "The analysis could not start: the system cannot make another thread (too many programs or threads are "
    "running).";

std::string sizeText(int w, int h) { return std::to_string(w) + " x " + std::to_string(h); }

UseFailure driverFailure(int w, int h) {
    return UseFailure::system("The palette of " + sizeText(w, h) + " pixels is too large for the graphics driver.");
}

UseFailure memoryFailure(int w, int h) {
    return UseFailure::system("Not enough memory for a palette of " + sizeText(w, h) + " pixels.");
}

// The worker asks for the highest priority the system grants it; without the right to
// raise it the run goes on at normal priority.
void raiseThreadPriority() {
    const auto tid = static_cast<id_t>(syscall(SYS_gettid));
    errno = 0;
    int nice = getpriority(PRIO_PROCESS, tid);
    if (nice == -1 && errno != 0) nice = 0;
    if (setpriority(PRIO_PROCESS, tid, std::max(nice - 10, -20)) != 0) {
        ofLogNotice("ofxTarsinoMain", "cannot raise the analysis thread's priority; it runs at normal priority");
    }
}

} // namespace

ofxTarsinoMain::ofxTarsinoMain() = default;

ofxTarsinoMain::~ofxTarsinoMain() {
    // The application ends a run before it destroys the worker; should one still be
    // going, it is stopped and waited for (the caller must not hold the mutex), since
    // its body uses every member.
    if (isThreadAlive()) {
        stop();
        waitForThread();
    }
}

std::u16string ofxTarsinoMain::getCurrentText() const {
    std::lock_guard<std::mutex> guard(textMutex_);
    return currentText_;
}

void ofxTarsinoMain::setCurrentText(const std::u16string& text) {
    std::lock_guard<std::mutex> guard(textMutex_);
    currentText_ = text;
}

UseFailure ofxTarsinoMain::runFailure() const {
    std::lock_guard<std::mutex> guard(errorMutex_);
    return error_;
}

bool ofxTarsinoMain::fail(UseFailure failure) {
    ofLogError("ofxTarsinoMain", failure.text());
    std::lock_guard<std::mutex> guard(errorMutex_);
    if (error_.empty()) error_ = std::move(failure);
    return false;
}

bool ofxTarsinoMain::paletteSize(uint64_t srcWidth, int imageWidth, int imageHeight, int& w, int& h) {
    w = h = 0;
    if (imageWidth <= 0 || imageHeight <= 0) return false;
    return analysisPaletteSize(srcWidth, static_cast<uint64_t>(imageWidth), static_cast<uint64_t>(imageHeight), w, h);
}

// ---------------------------------------------------------------------------------------
// A run

bool ofxTarsinoMain::start(bool blocking) {
    if (isThreadAlive()) return ofThread::start(blocking);  // logs that a run still goes
    {
        std::lock_guard<std::mutex> guard(errorMutex_);
        error_ = UseFailure();
    }
    if (ofThread::start(blocking)) return true;
    return fail(UseFailure::system(noThreadMessage));
}

void ofxTarsinoMain::threadedFunction() {
    setCurrentText(u"");
    steps_ = 0;
    placed_ = 0;
    profile_ = Profile{};
    if (seed_) {
        seedRandom(*seed_);
    } else {
        seedRandom();
    }
    running = true;
    raiseThreadPriority();

    std::exception_ptr failure;
    {
        ScopedThreadContext context;
        try {
            if (!context.ok()) {
                fail(UseFailure::system("The analysis has no OpenGL context."));
            } else {
                bool ready;
                {
                    WorkerLock lock(*this);
                    ready = setup();
                }
                while (ready && isRunning()) {
                    step();
                    // Glyphs the file no longer takes would be lost: the run ends here.
                    if (dbInput.hasFailed()) break;
                    if (placementLimit_ > 0 && placed_.load() >= static_cast<uint64_t>(placementLimit_)) break;
                }
            }
        } catch (...) {
            failure = std::current_exception();
            fail(UseFailure::of(failure));
        }
        // The end of a run also follows a failure: the writer stores what it holds and
        // the settings row is saved, as far as the store still works, then the buffers
        // go. Storing may wait seconds for the file, so the mutex stays free meanwhile.
        try {
            storeRun();
        } catch (...) {
            if (!failure) failure = std::current_exception();
            fail(UseFailure::of(std::current_exception()));
        }
        {
            WorkerLock lock(*this);
            releaseRun();
        }
    } // the context is given up before running drops, so the next run can take it
    running = false;
    // Logged by the thread's exception guard, as for any thread.
    if (failure) std::rethrow_exception(failure);
}

bool ofxTarsinoMain::setup() {
    assert(settings && database && font && "the worker is wired before a run");
    setupDone_ = false;
    resetDrawingState();
    if (!startRunThreads()) return false;
    copyRunLists();
    if (!font->isLoaded()) return fail(UseFailure::font("The analysis font is not loaded."));

    try {
        if (!loadPalettePicture()) return false;
        clearCoverage();
        copyRunSettings();
        if (!allocateGlyphBuffers()) return false;
    } catch (const std::bad_alloc&) {
        return fail(memoryFailure(width, height));
    }

    listIndex = 0;
    if (!buildMask()) return false;
    setupDone_ = true;
    return true;
}

void ofxTarsinoMain::resetDrawingState() {
    glColor4f(1, 1, 1, 1);
    ofSetColor(255);
    // Whatever ran in this context before, drawing here is opaque and flat.
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
}

bool ofxTarsinoMain::startRunThreads() {
    dbInput.setDatabase(database);
    // Without the writer nothing placed would reach the file: no step runs.
    if (!dbInput.start(true)) return fail(UseFailure::system(noThreadMessage));
    writerStarted_ = true;
    // Long scans are shared with a few helpers where the run may use more than one core.
    scanPool_.start(scanHelpers_ >= 0 ? scanHelpers_ : std::min(availableCores() - 1, maxScanHelpers));
    return true;
}

void ofxTarsinoMain::copyRunLists() {
    wordCountdown = settings->wordCount;
    // What draws no ink (blanks, characters no face of the font has) would fail every
    // size and loosen the search for what follows.
    chars = placeableCharacters(settings->charList, font);
    std::vector<std::u16string> pieces;
    splitWString(settings->wordList, u",", pieces);
    words = placeableWords(pieces, font);
}

bool ofxTarsinoMain::loadPalettePicture() {
    ofImage image;
    std::string reason;
    if (!image.loadImage(settings->srcImageName, &reason) || !image.isAllocated()) {
        return fail(UseFailure::picture("Cannot load the source image: " + settings->srcImageName + " (" + reason +
                                        ")"));
    }
    int w = 0, h = 0;
    if (!paletteSize(settings->srcWidth, static_cast<int>(image.width()), static_cast<int>(image.height()), w, h)) {
        return fail(UseFailure::system(
            "The palette of " +
            std::to_string(settings->srcWidth == 0 ? static_cast<uint64_t>(image.width()) : settings->srcWidth) +
            " pixels wide is too large or leaves no picture."));
    }
    return resamplePicture(image, w, h);
}

bool ofxTarsinoMain::resamplePicture(ofImage& image, int w, int h) {
    ofPixels pixels;
    {
        ofFbo fbo;
        if (!fbo.allocate(runBufferSettings(w, h, GL_RGB))) return fail(driverFailure(w, h));
        fbo.begin(true);
        image.draw(0, 0, fbo.width(), fbo.height());
        fbo.end();
        image.clear();
        fbo.readPixels(pixels, 0);
    }
    if (!pixels.isAllocated() || pixels.getWidth() != w || pixels.getHeight() != h || pixels.getNumChannels() != 3) {
        return fail(memoryFailure(w, h));
    }
    width = w;
    height = h;
    const size_t cells = static_cast<size_t>(w) * h;
    sourceRgb.assign(pixels.data(), pixels.data() + cells * 3);
    return true;
}

void ofxTarsinoMain::clearCoverage() {
    paintedPixels = 0;
    totalPixels = width * height;
    coverage.assign(static_cast<size_t>(totalPixels), 0);
}

void ofxTarsinoMain::copyRunSettings() {
    minFontSize = settings->minFontSize;
    pixelThreshold = 0;
    colorRangeMax = settings->colorRangeEnd;
    wordMode = settings->wordMode;
    wordRotation = settings->wordEnableRotation;
    charRotation = settings->charEnableRotation;
    colorRange = settings->colorRangeStart;
    scale = 1.0f;
    gridStep = 5;
    maxFontSize = analysisFontSize;
}

bool ofxTarsinoMain::allocateGlyphBuffers() {
    glyphMask.assign(static_cast<size_t>(maskSide) * maskSide, 0);
    inkOffsets_.assign(static_cast<size_t>(maskSide) * maskSide, 0);
    testOrder_.assign(static_cast<size_t>(maskSide) * maskSide, 0);
    stepText_.reserve(64);

    for (int i = 0; i < glyphLevelCount; ++i) {
        const int size = 2 << i;
        if (!glyphFbos[i].allocate(runBufferSettings(size, size, GL_R8))) {
            return fail(UseFailure::system("Cannot allocate the " + sizeText(size, size) + " glyph buffer."));
        }
        dirtyWidth_[i] = dirtyHeight_[i] = size;
        glyphPixels[i].allocate(size, size, 1);
        if (!glyphPixels[i].isAllocated()) return fail(UseFailure::system("Not enough memory for the glyph buffers."));
    }
    return true;
}

bool ofxTarsinoMain::buildMask() {
    ofImage mask;
    const bool masked = !settings->maskImageName.empty();
    // A mask that cannot be read ends the run: going on without it would cover exactly
    // what the user asked to keep free, and stored glyphs are never taken back.
    std::string reason;
    if (masked && (!mask.loadImage(settings->maskImageName, &reason) || !mask.isAllocated())) {
        return fail(
            UseFailure::picture("Cannot load the mask image: " + settings->maskImageName + " (" + reason + ")"));
    }

    ofFbo fbo;
    if (!fbo.allocate(runBufferSettings(width, height, GL_R8))) {
        return fail(driverFailure(width, height));
    }
    fbo.begin(true);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    if (masked) mask.draw(0, 0, static_cast<float>(width), static_cast<float>(height));
    fbo.end();
    mask.clear();

    database->drawAll(*font, fbo, false, 0, 0, 0, 0.0f, 0);

    ofPixels pixels;
    pixels.allocate(width, height, 1);
    if (!pixels.isAllocated()) return fail(memoryFailure(width, height));
    fbo.readPixels(pixels, 0);
    fbo.release();
    if (!pixels.isAllocated() || pixels.getWidth() != width || pixels.getHeight() != height ||
        pixels.getNumChannels() != 1) {
        return fail(memoryFailure(width, height));
    }

    const unsigned char* read = pixels.data();
    int painted = 0;
    for (int i = 0; i < totalPixels; ++i) {
        const unsigned char covered = read[i] > pixelThreshold ? 1 : 0;
        coverage[i] = covered;
        painted += covered;
    }
    paintedPixels = painted;
    settings->AnalyzedCount = database->drawnCharCount;
    // What the statistics go back to when no glyph of the run reaches the file.
    runStart_ = AnalysisStatistics::of(*settings);
    runStart_.AnalyzedRate = static_cast<float>(paintedPixels) / static_cast<float>(totalPixels);
    return true;
}

void ofxTarsinoMain::endAfterStoreFailure(const UseFailure& writerFailure) {
    // A lock of another program may be gone by now; a full disk stays full.
    const std::string retryFailure = dbInput.retryQueued();
    if (!retryFailure.empty()) ofLogError("ofxTarsinoMain", "storing the queued glyphs again failed: " + retryFailure);

    // Back to the statistics stored with the last glyph the file holds, or, when it
    // holds none of this run, to those the run began with.
    const uint64_t stored = dbInput.storedCount();
    if (placed_.load() > stored) {
        const std::optional<AnalysisStatistics> kept = dbInput.storedStatistics();
        (kept ? *kept : runStart_).applyTo(*settings);
    }

    // Told as the writer's failure was: the project file's, with its code.
    UseFailure told = writerFailure;
    told.message = "The project file could not be written (" + storeReason(writerFailure.text()) + "). " +
                   std::to_string(stored) +
                   (stored == 1 ? " glyph of this run is stored." : " glyphs of this run are stored.");
    told.detail.clear();
    fail(std::move(told));
}

void ofxTarsinoMain::finish() {
    std::exception_ptr failure;
    try {
        storeRun();
    } catch (...) {
        failure = std::current_exception();
    }
    releaseRun();
    if (failure) std::rethrow_exception(failure);
}

void ofxTarsinoMain::storeRun() {
    // Each write here (the writer's last glyphs, their second try, the settings row)
    // waits for another program's lock on its own: a lock given up late still lets every
    // glyph in, and the screen keeps drawing meanwhile.
    if (writerStarted_) {
        writerStarted_ = false;
        dbInput.stop();
        // The writer's flag drops once everything is stored, or when its body failed.
        while (dbInput.running && dbInput.isThreadAlive()) ofThread::sleep(100);
        dbInput.waitForThread();
        const UseFailure writerFailure = dbInput.storeFailure();
        if (!writerFailure.empty()) endAfterStoreFailure(writerFailure);
    }
    database->saveInfo(*settings);
}

void ofxTarsinoMain::releaseRun() {
    scanPool_.stop();
    std::vector<unsigned char>().swap(coverage);
    std::vector<unsigned char>().swap(sourceRgb);
    std::vector<unsigned char>().swap(glyphMask);
    std::vector<int>().swap(inkOffsets_);
    std::vector<int>().swap(testOrder_);
    for (int i = 0; i < glyphLevelCount; ++i) {
        glyphFbos[i].release();
        glyphPixels[i].clear();
    }
    setupDone_ = false;
}
