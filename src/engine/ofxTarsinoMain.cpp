// The analysis worker: a run's body, its set-up and coverage, its end, and the placement step.
#include "ofxTarsinoMain.h"

#include "ProjectDatabase.h"
#include "ThreadContext.h"
#include "ofGL.h"
#include "ofGraphics.h"
#include "ofImage.h"
#include "ofLog.h"
#include "ofUtils.h"
#include "ofxTrueTypeFontUL2.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <numeric>

namespace {

constexpr double halfPi = 1.5707963267948966;
constexpr double twoPi = 6.283185307179586;
constexpr double pi = 3.141592653589793;
constexpr int maskSide = 1024;  // the largest level: any ink box fits
constexpr int fboSamples = 16;  // asked for; the kit clamps it to what the driver has
constexpr long emptyListPauseMillis = 100;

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

using Clock = std::chrono::steady_clock;

// Holds the worker's mutex for a scope, so that a throw never leaves it held.
class WorkerLock {
public:
    explicit WorkerLock(ofThread& thread) : thread_(thread) {
        while (!thread_.lock()) std::this_thread::yield();
    }
    ~WorkerLock() { thread_.unlock(); }
    WorkerLock(const WorkerLock&) = delete;
    WorkerLock& operator=(const WorkerLock&) = delete;

private:
    ofThread& thread_;
};

// Adds the time of a scope to a total when profiling is on; costs a branch otherwise.
class ScopeTimer {
public:
    ScopeTimer(bool on, double& total) : on_(on), total_(total) {
        if (on_) start_ = Clock::now();
    }
    ~ScopeTimer() {
        if (on_) total_ += std::chrono::duration<double>(Clock::now() - start_).count();
    }
    ScopeTimer(const ScopeTimer&) = delete;
    ScopeTimer& operator=(const ScopeTimer&) = delete;

private:
    bool on_;
    double& total_;
    Clock::time_point start_;
};

std::string describe(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Unknown exception.";
    }
}

std::string sizeText(int w, int h) { return std::to_string(w) + " x " + std::to_string(h); }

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

// First and last column with a byte above zero in a row, or false for a row without ink.
// Eight bytes at a time: most of a level is empty.
bool rowInk(const unsigned char* row, int size, int& first, int& last) {
    int x = 0;
    for (; x + 8 <= size; x += 8) {
        uint64_t word;
        std::memcpy(&word, row + x, 8);
        if (word) break;
    }
    for (; x < size && row[x] == 0; ++x) {
    }
    if (x >= size) return false;
    first = x;
    int y = size - 1;
    while (row[y] == 0) --y;
    last = y;
    return true;
}

} // namespace

struct ofxTarsinoMain::Candidate {
    int m = 0, l = 0;
    int mins[3] = {0, 0, 0};
    int maxs[3] = {0, 0, 0};
    int squaredSpread = 0;
};

void splitWString(const std::u16string& text, const std::u16string& delimiter,
                  std::vector<std::u16string>& out) {
    assert(!delimiter.empty() && "splitWString needs a delimiter");
    size_t p = 0;
    for (;;) {
        size_t q = text.find(delimiter, p);
        if (q == std::u16string::npos) {
            out.push_back(text.substr(p));
            return;
        }
        out.push_back(text.substr(p, q - p));
        p = q + delimiter.size();
    }
}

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

std::string ofxTarsinoMain::errorMessage() const {
    std::lock_guard<std::mutex> guard(errorMutex_);
    return error_;
}

bool ofxTarsinoMain::fail(const std::string& message) {
    ofLogError("ofxTarsinoMain", message);
    std::lock_guard<std::mutex> guard(errorMutex_);
    if (error_.empty()) error_ = message;
    return false;
}

// ---------------------------------------------------------------------------------------
// Pure pieces

bool ofxTarsinoMain::paletteSize(uint64_t srcWidth, int imageWidth, int imageHeight, int& w, int& h) {
    w = h = 0;
    if (imageWidth <= 0 || imageHeight <= 0) return false;
    const float fw = srcWidth == 0 ? static_cast<float>(imageWidth) : static_cast<float>(srcWidth);
    if (!(fw < 2147483648.0f)) return false;
    const int iw = static_cast<int>(fw);
    const float fh = static_cast<float>(imageHeight) * static_cast<float>(iw) / static_cast<float>(imageWidth);
    if (!(fh < 2147483648.0f)) return false;
    const int ih = static_cast<int>(fh);
    // Three bytes a pixel must stay addressable with an int.
    if (iw <= 0 || ih <= 0 || static_cast<int64_t>(iw) * ih > INT_MAX / 3) return false;
    w = iw;
    h = ih;
    return true;
}

int ofxTarsinoMain::glyphLevelFor(int cw, int ch) {
    for (int i = 0; i < glyphLevelCount; ++i) {
        const int size = 2 << i;
        if (size >= cw && size > ch) return i;
    }
    return glyphLevelCount - 1;
}

void ofxTarsinoMain::turnedBox(float w, float h, float angle, float& minX, float& minY, float& bw, float& bh) {
    const float cs = cosf(angle);
    const float sn = sinf(angle);
    const float x1 = cs * w, y1 = sn * w;
    const auto x2 = static_cast<float>(std::cos(static_cast<double>(angle) + halfPi) * h);
    const auto y2 = static_cast<float>(std::sin(static_cast<double>(angle) + halfPi) * h);
    const float x3 = cs * w - sn * h, y3 = sn * w + cs * h;
    minX = std::min({0.0f, x1, x2, x3});
    minY = std::min({0.0f, y1, y2, y3});
    const float maxX = std::max({0.0f, x1, x2, x3});
    const float maxY = std::max({0.0f, y1, y2, y3});
    bw = std::fabs(minX - maxX);
    bh = std::fabs(minY - maxY);
}

bool ofxTarsinoMain::relaxSearch(int& gridStep, int& colorRange, int colorRangeMax) {
    if (colorRange >= colorRangeMax) return false;
    if (gridStep > 1) {
        gridStep -= 1;
    } else {
        const double wider = static_cast<double>(colorRange) * 1.5;
        const int widened = wider >= INT_MAX ? INT_MAX : (wider <= INT_MIN ? INT_MIN : static_cast<int>(wider));
        colorRange = std::min(widened, colorRangeMax);
    }
    return true;
}

bool ofxTarsinoMain::colorSpreadFits(int squaredSpread, int c) {
    // The squared spread is at most 3 × 255² = 195,075, below 58³: clamping c to ±64
    // changes no outcome and keeps the cube small for any c.
    const int64_t cc = std::clamp(c, -64, 64);
    return static_cast<int64_t>(squaredSpread) <= cc * cc * cc;
}

Matrix4x4 ofxTarsinoMain::placementMatrix(int w, int m, int l, int f, int g, float s, float minX, float minY,
                                         float degrees, float x0, float y0) {
    Matrix4x4 out;
    out.setIdentity();
    const auto invW = static_cast<float>(1.0 / w);
    out.preScale(invW, invW, 1.0f);
    out.preTranslate(static_cast<float>(m - f), static_cast<float>(l - g), 0.0f);
    out.preScale(s, s, 1.0f);
    out.preTranslate(-minX, -minY, 0.0f);
    Quaternion q;
    q.setAngleAxis(degrees, 0.0f, 0.0f, 1.0f);
    if (!q.isIdentity()) {
        Matrix4x4 rotation;
        rotation.setIdentity();
        rotation.setRotation(q);
        out.preMultiply(rotation);
    }
    out.preTranslate(-x0, -y0, 0.0f);
    return out;
}

// ---------------------------------------------------------------------------------------
// A run

void ofxTarsinoMain::threadedFunction() {
    {
        std::lock_guard<std::mutex> guard(errorMutex_);
        error_.clear();
    }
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
                fail("The analysis has no OpenGL context.");
            } else {
                bool ready;
                {
                    WorkerLock lock(*this);
                    ready = setup();
                }
                while (ready && isRunning()) {
                    step();
                    if (placementLimit_ > 0 && placed_.load() >= static_cast<uint64_t>(placementLimit_)) break;
                }
            }
        } catch (...) {
            failure = std::current_exception();
            fail(describe(failure));
        }
        // The end of a run also follows a failure: the writer stores what it holds, the
        // buffers go and the settings row is saved, as far as the store still works.
        try {
            WorkerLock lock(*this);
            finish();
        } catch (...) {
            if (!failure) failure = std::current_exception();
            fail(describe(std::current_exception()));
        }
    } // the context is given up before running drops, so the next run can take it
    running = false;
    // Logged by the thread's exception guard, as for any thread.
    if (failure) std::rethrow_exception(failure);
}

bool ofxTarsinoMain::setup() {
    assert(settings && database && font && "the worker is wired before a run");
    setupDone_ = false;
    glColor4f(1, 1, 1, 1);
    ofSetColor(255);
    // Whatever ran in this context before, drawing here is opaque and flat.
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);

    dbInput.setDatabase(database);
    dbInput.start(true);
    writerStarted_ = true;

    wordCountdown = settings->wordCount;
    chars = settings->charList;
    words.clear();
    splitWString(settings->wordList, u",", words);

    if (!font->isLoaded()) return fail("The analysis font is not loaded.");

    try {
        // Source picture, resampled at the palette width by drawing it.
        {
            ofImage image;
            if (!image.loadImage(settings->srcImageName) || !image.isAllocated()) {
                return fail("Cannot load the source image: " + settings->srcImageName);
            }
            int w = 0, h = 0;
            if (!paletteSize(settings->srcWidth, static_cast<int>(image.width()), static_cast<int>(image.height()), w,
                             h)) {
                return fail("The palette of " +
                            std::to_string(settings->srcWidth == 0 ? static_cast<uint64_t>(image.width())
                                                                   : settings->srcWidth) +
                            " pixels wide is too large or leaves no picture.");
            }
            ofPixels pixels;
            {
                ofFbo fbo;
                if (!fbo.allocate(runBufferSettings(w, h, GL_RGB))) {
                    return fail("The palette of " + sizeText(w, h) + " pixels is too large for the graphics driver.");
                }
                fbo.begin(true);
                image.draw(0, 0, fbo.width(), fbo.height());
                fbo.end();
                image.clear();
                fbo.readPixels(pixels, 0);
            }
            if (!pixels.isAllocated() || pixels.getWidth() != w || pixels.getHeight() != h ||
                pixels.getNumChannels() != 3) {
                return fail("Not enough memory for a palette of " + sizeText(w, h) + " pixels.");
            }
            width = w;
            height = h;
            const size_t cells = static_cast<size_t>(w) * h;
            sourceRgb.assign(pixels.data(), pixels.data() + cells * 3);
        }

        paintedPixels = 0;
        totalPixels = width * height;
        coverage.assign(static_cast<size_t>(totalPixels), 0);

        minFontSize = settings->minFontSize;
        pixelThreshold = 0;
        colorRangeMax = settings->colorRangeEnd;
        wordMode = settings->wordMode;
        wordRotation = settings->wordEnableRotation;
        charRotation = settings->charEnableRotation;
        colorRange = settings->colorRangeStart;
        scale = 1.0f;
        gridStep = 5;
        maxFontSize = 512;

        glyphMask.assign(static_cast<size_t>(maskSide) * maskSide, 0);
        inkOffsets_.assign(static_cast<size_t>(maskSide) * maskSide, 0);
        testOrder_.assign(static_cast<size_t>(maskSide) * maskSide, 0);
        stepText_.reserve(64);

        for (int i = 0; i < glyphLevelCount; ++i) {
            const int size = 2 << i;
            if (!glyphFbos[i].allocate(runBufferSettings(size, size, GL_R8))) {
                return fail("Cannot allocate the " + sizeText(size, size) + " glyph buffer.");
            }
            dirtyWidth_[i] = dirtyHeight_[i] = size;
            glyphPixels[i].allocate(size, size, 1);
            if (!glyphPixels[i].isAllocated()) return fail("Not enough memory for the glyph buffers.");
        }
    } catch (const std::bad_alloc&) {
        return fail("Not enough memory for a palette of " + sizeText(width, height) + " pixels.");
    }

    listIndex = 0;
    if (!buildMask()) return false;
    setupDone_ = true;
    return true;
}

bool ofxTarsinoMain::buildMask() {
    ofImage mask;
    const bool masked = !settings->maskImageName.empty();
    // A mask that cannot be read ends the run: going on without it would cover exactly
    // what the user asked to keep free, and stored glyphs are never taken back.
    if (masked && (!mask.loadImage(settings->maskImageName) || !mask.isAllocated())) {
        return fail("Cannot load the mask image: " + settings->maskImageName);
    }

    ofFbo fbo;
    if (!fbo.allocate(runBufferSettings(width, height, GL_R8))) {
        return fail("The palette of " + sizeText(width, height) + " pixels is too large for the graphics driver.");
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
    if (!pixels.isAllocated()) return fail("Not enough memory for a palette of " + sizeText(width, height) + " pixels.");
    fbo.readPixels(pixels, 0);
    fbo.release();
    if (!pixels.isAllocated() || pixels.getWidth() != width || pixels.getHeight() != height ||
        pixels.getNumChannels() != 1) {
        return fail("Not enough memory for a palette of " + sizeText(width, height) + " pixels.");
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
    return true;
}

void ofxTarsinoMain::finish() {
    if (writerStarted_) {
        writerStarted_ = false;
        dbInput.stop();
        // The writer's flag drops once everything is stored, or when its body failed.
        while (dbInput.running && dbInput.isThreadAlive()) ofThread::sleep(100);
        dbInput.waitForThread();
        const std::string writerFailure = dbInput.failure();
        if (!writerFailure.empty()) fail(writerFailure);
    }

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

    database->saveInfo(*settings);
}

// ---------------------------------------------------------------------------------------
// The placement step

bool ofxTarsinoMain::chooseText(float& angle) {
    bool word = false;
    if (wordMode) {
        word = true;
    } else if (wordCountdown > 0) {
        --wordCountdown;
        word = true;
    }
    if (word) {
        if (words.empty()) return false;
        if (listIndex < 0 || static_cast<size_t>(listIndex) >= words.size()) listIndex = 0;
        stepText_ = words[listIndex];
        listIndex = static_cast<size_t>(listIndex) + 1 >= words.size() ? 0 : listIndex + 1;
        gridStep = 100;
        scale = 1.0f;
        angle = wordRotation ? static_cast<float>(static_cast<double>(randomSigned()) * halfPi) : 0.0f;
        lastWasWord = true;
        return true;
    }
    if (wordCountdown == 0) {
        gridStep = 5;
        scale = 1.0f;
        listIndex = 0;
        wordCountdown = -1;
    }
    lastWasWord = false;
    if (chars.empty()) return false;
    if (listIndex < 0 || static_cast<size_t>(listIndex) >= chars.size()) listIndex = 0;
    stepText_.assign(1, chars[listIndex]);
    listIndex = static_cast<size_t>(listIndex) + 1 >= chars.size() ? 0 : listIndex + 1;
    angle = charRotation ? static_cast<float>(static_cast<double>(randomSigned()) * twoPi) : 0.0f;
    return true;
}

bool ofxTarsinoMain::testCandidate(int base, int inkCount, Candidate& found) const {
    const int* offsets = testOrder_.data();
    const unsigned char* cov = coverage.data() + base;
    // Whether a candidate passes does not depend on the order of its cells (the spread
    // only grows), so the cheap coverage test runs over all cells first.
    for (int k = 0; k < inkCount; ++k) {
        if (cov[offsets[k]]) return false;
    }
    const unsigned char* rgb = sourceRgb.data() + static_cast<size_t>(base) * 3;
    const unsigned char* first = rgb + static_cast<size_t>(offsets[0]) * 3;
    int rmin = first[0], rmax = first[0];
    int gmin = first[1], gmax = first[1];
    int bmin = first[2], bmax = first[2];
    int spread = 0;
    for (int k = 1; k < inkCount; ++k) {
        const unsigned char* p = rgb + static_cast<size_t>(offsets[k]) * 3;
        rmin = std::min<int>(rmin, p[0]);
        rmax = std::max<int>(rmax, p[0]);
        gmin = std::min<int>(gmin, p[1]);
        gmax = std::max<int>(gmax, p[1]);
        bmin = std::min<int>(bmin, p[2]);
        bmax = std::max<int>(bmax, p[2]);
        const int dr = rmin - rmax, dg = gmin - gmax, db = bmin - bmax;
        spread = dr * dr + dg * dg + db * db;
        if (!colorSpreadFits(spread, colorRange)) return false;
    }
    found.mins[0] = rmin;
    found.maxs[0] = rmax;
    found.mins[1] = gmin;
    found.maxs[1] = gmax;
    found.mins[2] = bmin;
    found.maxs[2] = bmax;
    found.squaredSpread = spread;
    return true;
}

bool ofxTarsinoMain::scan(int k, int hb, int inkCount, int m0, int l0, Candidate& found) {
    const int w = width, h = height, p = gridStep;
    if (k > w || hb > h || inkCount <= 0) return false;
    auto row = [&](int l) {
        for (int m = m0; m <= w - k; m += p) {
            if (profiling_) ++profile_.candidates;
            if (testCandidate(l * w + m, inkCount, found)) {
                found.m = m;
                found.l = l;
                return true;
            }
        }
        return false;
    };
    for (int l = l0; l <= h - hb; l += p) {
        if (row(l)) return true;
    }
    for (int l = l0 % p; l < l0; l += p) {
        if (row(l)) return true;
    }
    return false;
}

// Draws the step's text at the current scale into a level and reads the level back,
// clearing, drawing and resolving only its corner of clipW × clipH pixels (the whole
// level when they reach its size). The multisampled clear and resolve cost by area.
void ofxTarsinoMain::drawLevel(int level, int clipW, int clipH, float minX, float minY, float degrees, float x0,
                               float y0) {
    const int size = 2 << level;
    const bool clipped = clipW < size || clipH < size;
    WorkerLock lock(*this);
    ofFbo& fbo = glyphFbos[level];
    fbo.begin(true);
    if (clipped) {
        // Drawn rows run with GL rows in these buffers, so the corner is at the origin.
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, 0, clipW, clipH);
    }
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glColor4f(1, 1, 1, 1);
    glPushMatrix();
    glScalef(scale, scale, 1);
    glTranslatef(-minX, -minY, 0);
    glRotatef(degrees, 0, 0, 1);
    glTranslatef(-x0, -y0, 0);
    font->drawStringAsShapes(stepText_, 0, 0, 0, 0, 0);
    glPopMatrix();
    fbo.end();
    fbo.readPixels(glyphPixels[level], 0);  // the resolve keeps to the scissor as well
    if (clipped) glDisable(GL_SCISSOR_TEST);
}

// The ink box over the whole level: smallest and largest column and row with ink.
void ofxTarsinoMain::findInk(int level, int& f, int& g, int& x1, int& y1) const {
    const int size = 2 << level;
    f = size;
    g = size;
    x1 = 0;
    y1 = 0;
    const ofPixels& pixels = glyphPixels[level];
    const unsigned char* data = pixels.data();
    // A read-back of the wrong shape counts as no ink rather than a read past the buffer.
    if (!data || pixels.getWidth() != size || pixels.getHeight() != size || pixels.getNumChannels() != 1) return;
    for (int y = 0; y < size; ++y) {
        int first, last;
        if (!rowInk(data + static_cast<size_t>(y) * size, size, first, last)) continue;
        f = std::min(f, first);
        x1 = std::max(x1, last);
        g = std::min(g, y);
        y1 = std::max(y1, y);
    }
}

void ofxTarsinoMain::step() {
    assert(setupDone_ && "step runs only after a successful setup");
    ++steps_;
    float angle = 0.0f;
    if (!chooseText(angle)) {
        // Nothing to place (an empty character list): no text is taken from beyond the
        // list, and the run idles instead of spinning through empty steps.
        setCurrentText(u"");
        ofThread::sleep(emptyListPauseMillis);
        return;
    }
    setCurrentText(stepText_);

    const ofRectangle box = font->getStringBoundingBox(stepText_, 0, 0, 0, 0, 0);
    const float x0 = box.x, y0 = box.y;
    float minX, minY, bw, bh;
    turnedBox(box.width, box.height, angle, minX, minY, bw, bh);

    const float maxSize = static_cast<float>(maxFontSize);
    const float fit = bw > bh ? maxSize / bw : maxSize / bh;
    scale = std::min({fit, scale, 1.0f});
    std::printf(" ");

    const float minScale = minFontSize / maxSize;
    if (scale > minScale) {
        const auto degrees = static_cast<float>(static_cast<double>(angle * 180.0f) / pi);
        const int w = width;
        // A scale that underflows to 0 ends the sizes even with a floor at or below 0.
        while (scale > minScale && scale > 0.0f) {
            const int cw = static_cast<int>(ceilf(scale * bw));
            const int ch = static_cast<int>(ceilf(scale * bh));
            const int level = glyphLevelFor(cw, ch);
            const int size = 2 << level;
            ofPixels& pixels = glyphPixels[level];
            // Only the level's corner that can hold the turned box (with a margin), and
            // what an earlier drawing left there, is drawn: the rest of both buffers
            // stays zero, so the read-back equals a drawing over the whole level. Ink
            // that reaches the corner's edge may have been cut off; then the whole
            // level is drawn again.
            constexpr int margin = 2;
            const int clipW = std::max(std::min(size, std::max(cw, 0) + margin), dirtyWidth_[level]);
            const int clipH = std::max(std::min(size, std::max(ch, 0) + margin), dirtyHeight_[level]);
            int f, g, x1, y1;
            {
                ScopeTimer timer(profiling_, profile_.drawSeconds);
                ScopeTimer levelTimer(profiling_, profile_.levelSeconds[level]);
                if (profiling_) {
                    ++profile_.sizesTried;
                    ++profile_.levelSizes[level];
                }
                drawLevel(level, clipW, clipH, minX, minY, degrees, x0, y0);
            }
            {
                ScopeTimer timer(profiling_, profile_.inkSeconds);
                findInk(level, f, g, x1, y1);
            }
            if ((clipW < size && x1 >= clipW - 1) || (clipH < size && y1 >= clipH - 1)) {
                ScopeTimer timer(profiling_, profile_.drawSeconds);
                drawLevel(level, size, size, minX, minY, degrees, x0, y0);
                findInk(level, f, g, x1, y1);
            }
            // A pixel reads 0 only when all its samples are 0, so nothing lies beyond the ink.
            const bool readBack = pixels.getWidth() == size && pixels.getHeight() == size;
            dirtyWidth_[level] = readBack ? x1 + 1 : size;
            dirtyHeight_[level] = readBack ? y1 + 1 : size;

            int k = 0, hb = 0, inkCount = 0;
            {
                ScopeTimer timer(profiling_, profile_.inkSeconds);
                const unsigned char* data = pixels.data();
                if (x1 != 0) {
                    k = x1 - f + 1;
                    hb = y1 - g + 1;
                    const bool fitsPicture = k <= w && hb <= height;
                    unsigned char* mask = glyphMask.data();
                    int* offsets = inkOffsets_.data();
                    for (int m = 0; m < hb; ++m) {
                        const unsigned char* src = data + static_cast<size_t>(g + m) * size + f;
                        unsigned char* dst = mask + static_cast<size_t>(m) * k;
                        for (int j = 0; j < k; ++j) {
                            const unsigned char ink = src[j] > pixelThreshold ? 1 : 0;
                            dst[j] = ink;
                            if (ink && fitsPicture) offsets[inkCount++] = m * w + j;
                        }
                    }
                    // Whether a candidate passes does not depend on the order of its
                    // cells; cells spread over the glyph find a covered cell or the
                    // colour extremes sooner than neighbours do.
                    int stride = 1;
                    if (inkCount > 2) {
                        stride = static_cast<int>(inkCount * 0.6180339887) | 1;
                        while (std::gcd(stride, inkCount) != 1) ++stride;
                    }
                    int* order = testOrder_.data();
                    for (int i = 0, at = 0; i < inkCount; ++i) {
                        order[i] = offsets[at];
                        at += stride;
                        if (at >= inkCount) at -= inkCount;
                    }
                }
            }

            if (x1 != 0) {
                const int m0 = gridStep >= 2 ? threadRand() % gridStep : 0;
                const int l0 = height - hb > 0 ? threadRand() % (height - hb) : 0;
                std::printf(".");
                Candidate found;
                bool placed;
                {
                    ScopeTimer timer(profiling_, profile_.scanSeconds);
                    placed = scan(k, hb, inkCount, m0, l0, found);
                }
                if (placed) {
                    ScopeTimer timer(profiling_, profile_.scanSeconds);
                    const int base = found.l * w + found.m;
                    unsigned char* cov = coverage.data() + base;
                    const int* offsets = inkOffsets_.data();
                    for (int i = 0; i < inkCount; ++i) cov[offsets[i]] = 1;
                    paintedPixels += inkCount;

                    matrix = placementMatrix(w, found.m, found.l, f, g, scale, minX, minY, degrees, x0, y0);
                    record.fontSize = maxSize * scale / static_cast<float>(w);
                    record.colRange = static_cast<int32_t>(std::sqrt(static_cast<double>(found.squaredSpread)));
                    record.tex = stepText_;
                    record.r = static_cast<float>(found.mins[0] + found.maxs[0]) * 0.5f * 0.003922f;
                    record.g = static_cast<float>(found.mins[1] + found.maxs[1]) * 0.5f * 0.003922f;
                    record.b = static_cast<float>(found.mins[2] + found.maxs[2]) * 0.5f * 0.003922f;
                    std::memcpy(record.m, matrix.getPtr(), sizeof(record.m));
                    dbInput.push(record);

                    settings->AnalyzedCount += static_cast<int32_t>(stepText_.size());
                    settings->AnalyzedRate = static_cast<float>(paintedPixels) / static_cast<float>(totalPixels);
                    if (lastWasWord) {
                        if (settings->wordCount > 0) settings->wordCount -= 1;
                        settings->AnalyzedWordCount += 1;
                    }
                    scale = scale * 1.1f;
                    ++placed_;
                    std::printf("   P:%ix%i C:%i,%i,%i S:%i cnt %i\n", found.m, found.l,
                                static_cast<int>(record.r * 255), static_cast<int>(record.g * 255),
                                static_cast<int>(record.b * 255), static_cast<int>(maxSize * scale),
                                settings->AnalyzedCount.load());
                    return;
                }
            }
            scale = static_cast<float>(static_cast<double>(scale) * 0.93);
        }
    }

    const double floorScale = static_cast<double>(minFontSize) * 1.2 / 512.0;
    if (static_cast<double>(scale) < floorScale) scale = static_cast<float>(floorScale);
    if (relaxSearch(gridStep, colorRange, colorRangeMax)) {
        std::printf("fault----------STEP  %i, RANGE %i\n", gridStep, colorRange);
    } else {
        std::printf("/");
    }
}
