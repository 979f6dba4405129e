// The analysis worker's placement step: choosing the text, drawing its sizes, placing it.
#include "ofxTarsinoMain.h"

#include "AnalysisFont.h"
#include "PlaceableText.h"
#include "WorkerLock.h"
#include "ofGL.h"
#include "ofUtils.h"
#include "ofxTrueTypeFontUL2.h"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numeric>

namespace {

constexpr double halfPi = 1.5707963267948966;
constexpr double twoPi = 6.283185307179586;
constexpr double pi = 3.141592653589793;
constexpr long emptyListPauseMillis = 100;

using Clock = std::chrono::steady_clock;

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

// What a step knows of its text: the measured box (from (x0, y0)) and the box turned by
// the step's angle (from (minX, minY), bw × bh).
struct ofxTarsinoMain::TextBox {
    float x0, y0;
    float minX, minY, bw, bh;
    float degrees;
};

// The ink of one tried size: its level, the ink box's top-left corner (f, g) in the
// level and its size k × hb, and how many of its cells are ink.
struct ofxTarsinoMain::GlyphInk {
    int level = 0;
    int f = 0, g = 0, k = 0, hb = 0;
    int inkCount = 0;
};

// ---------------------------------------------------------------------------------------
// Pure pieces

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
        // Half of 0 or 1 is nothing in whole numbers; below colorRangeMax, + 1 cannot overflow.
        colorRange = std::min(std::max({widened, colorRange + 1, 0}), colorRangeMax);
    }
    return true;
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
// Choosing the text and drawing it

bool ofxTarsinoMain::chooseText(float& angle) {
    // Word steps with no word that draws ink would only fail: characters come at once.
    if (!wordMode && wordCountdown > 0 && words.empty()) wordCountdown = 0;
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
    // A surrogate pair is one character (the list holds no lone halves).
    const size_t units = characterAt(chars, static_cast<size_t>(listIndex)).units;
    stepText_.assign(chars, static_cast<size_t>(listIndex), units);
    const size_t next = static_cast<size_t>(listIndex) + units;
    listIndex = next >= chars.size() ? 0 : static_cast<int>(next);
    angle = charRotation ? static_cast<float>(static_cast<double>(randomSigned()) * twoPi) : 0.0f;
    return true;
}

// Draws the step's text at the current scale into a level and reads the level back,
// clearing, drawing and resolving only its corner of clipW × clipH pixels (the whole
// level when they reach its size). The multisampled clear and resolve cost by area.
void ofxTarsinoMain::drawLevel(int level, int clipW, int clipH, const TextBox& box) {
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
    glTranslatef(-box.minX, -box.minY, 0);
    glRotatef(box.degrees, 0, 0, 1);
    glTranslatef(-box.x0, -box.y0, 0);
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

// ---------------------------------------------------------------------------------------
// The step, stage by stage

// The run's profile: the timed stages (drawing a size, the mask copy, the scan, the
// placement) each open one of these, which adds the stage's time (and what it counted)
// to the profile while profiling is on, and costs a branch otherwise.
class ofxTarsinoMain::StageTimer {
public:
    enum Stage { drawing, mask, scan, placement };
    StageTimer(ofxTarsinoMain& engine, Stage stage, int level = 0)
        : engine_(engine), stage_(stage), level_(level) {
        if (engine_.profiling_) start_ = Clock::now();
    }
    ~StageTimer() {
        if (!engine_.profiling_) return;
        const double seconds = std::chrono::duration<double>(Clock::now() - start_).count();
        Profile& p = engine_.profile_;
        switch (stage_) {
        case drawing:
            p.drawSeconds += seconds;
            p.levelSeconds[level_] += seconds;
            ++p.sizesTried;
            ++p.levelSizes[level_];
            break;
        case mask: p.maskSeconds += seconds; break;
        case scan:
            p.scanPlaceSeconds += seconds;
            p.candidates += engine_.lastScan_.candidates;
            p.sharedScans += engine_.lastScan_.shared ? 1 : 0;
            break;
        case placement: p.scanPlaceSeconds += seconds; break;
        }
    }
    StageTimer(const StageTimer&) = delete;
    StageTimer& operator=(const StageTimer&) = delete;

private:
    ofxTarsinoMain& engine_;
    Stage stage_;
    int level_;
    Clock::time_point start_;
};

void ofxTarsinoMain::step() {
    assert(setupDone_ && "step runs only after a successful setup");
    ++steps_;
    float angle = 0.0f;
    if (!chooseText(angle)) {
        waitForText();
        return;
    }
    setCurrentText(stepText_);
    const TextBox box = measureText(angle);
    const float minScale = usableMinFontSize(minFontSize) / static_cast<float>(maxFontSize);
    while (scale > minScale) {
        GlyphInk ink;
        if (drawSize(box, ink)) {
            copyMask(ink);
            Candidate found;
            if (findPlace(ink, found)) {
                accept(box, ink, found);
                return;
            }
        }
        shrink();
    }
    relaxAfterFailure();
}

void ofxTarsinoMain::waitForText() {
    // Nothing to place (an empty character list): no text is taken from beyond the list,
    // and the run idles instead of spinning through empty steps.
    setCurrentText(u"");
    ofThread::sleep(emptyListPauseMillis);
}

ofxTarsinoMain::TextBox ofxTarsinoMain::measureText(float angle) {
    const ofRectangle measured = font->getStringBoundingBox(stepText_, 0, 0, 0, 0, 0);
    TextBox box;
    box.x0 = measured.x;
    box.y0 = measured.y;
    turnedBox(measured.width, measured.height, angle, box.minX, box.minY, box.bw, box.bh);
    box.degrees = static_cast<float>(static_cast<double>(angle * 180.0f) / pi);
    // The larger side of the turned box fits the analysis font's size; the scale never grows here.
    const float maxSize = static_cast<float>(maxFontSize);
    const float fit = box.bw > box.bh ? maxSize / box.bw : maxSize / box.bh;
    scale = std::min({fit, scale, 1.0f});
    std::printf(" ");
    return box;
}

bool ofxTarsinoMain::drawSize(const TextBox& box, GlyphInk& ink) {
    const int cw = static_cast<int>(ceilf(scale * box.bw));
    const int ch = static_cast<int>(ceilf(scale * box.bh));
    const int level = glyphLevelFor(cw, ch);
    const StageTimer timer(*this, StageTimer::drawing, level);
    const int size = 2 << level;
    // Only the level's corner that can hold the turned box (with a margin), and what an
    // earlier drawing left there, is drawn: the rest of both buffers stays zero, so the
    // read-back equals a drawing over the whole level. Ink that reaches the corner's edge
    // may have been cut off; then the whole level is drawn again.
    constexpr int margin = 2;
    const int clipW = std::max(std::min(size, std::max(cw, 0) + margin), dirtyWidth_[level]);
    const int clipH = std::max(std::min(size, std::max(ch, 0) + margin), dirtyHeight_[level]);
    int f, g, x1, y1;
    drawLevel(level, clipW, clipH, box);
    findInk(level, f, g, x1, y1);
    if ((clipW < size && x1 >= clipW - 1) || (clipH < size && y1 >= clipH - 1)) {
        drawLevel(level, size, size, box);
        findInk(level, f, g, x1, y1);
    }
    // A pixel reads 0 only when all its samples are 0, so nothing lies beyond the ink.
    const ofPixels& pixels = glyphPixels[level];
    const bool readBack = pixels.getWidth() == size && pixels.getHeight() == size;
    dirtyWidth_[level] = readBack ? x1 + 1 : size;
    dirtyHeight_[level] = readBack ? y1 + 1 : size;
    // Ink in column 0 alone counts as none, as the rightmost ink column is what is looked at.
    if (x1 == 0) return false;
    ink.level = level;
    ink.f = f;
    ink.g = g;
    ink.k = x1 - f + 1;
    ink.hb = y1 - g + 1;
    return true;
}

void ofxTarsinoMain::copyMask(GlyphInk& ink) {
    const StageTimer timer(*this, StageTimer::mask);
    const int size = 2 << ink.level;
    const int w = width, k = ink.k, hb = ink.hb;
    const unsigned char* data = glyphPixels[ink.level].data();
    const bool fitsPicture = k <= w && hb <= height;
    unsigned char* mask = glyphMask.data();
    int* offsets = inkOffsets_.data();
    int inkCount = 0;
    for (int m = 0; m < hb; ++m) {
        const unsigned char* src = data + static_cast<size_t>(ink.g + m) * size + ink.f;
        unsigned char* dst = mask + static_cast<size_t>(m) * k;
        for (int j = 0; j < k; ++j) {
            const unsigned char cell = src[j] > pixelThreshold ? 1 : 0;
            dst[j] = cell;
            if (cell && fitsPicture) offsets[inkCount++] = m * w + j;
        }
    }
    // Whether a candidate passes does not depend on the order of its cells; cells spread
    // over the glyph find a covered cell or the colour extremes sooner than neighbours do.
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
    ink.inkCount = inkCount;
}

bool ofxTarsinoMain::findPlace(const GlyphInk& ink, Candidate& found) {
    const StageTimer timer(*this, StageTimer::scan);
    const int m0 = gridStep >= 2 ? threadRand() % gridStep : 0;
    const int l0 = height - ink.hb > 0 ? threadRand() % (height - ink.hb) : 0;
    std::printf(".");
    CandidateScan scan({coverage.data(), sourceRgb.data(), width, height},
                       {testOrder_.data(), ink.inkCount, ink.k, ink.hb}, gridStep, colorRange);
    const bool placed = scan.run(m0, l0, scanPool_, found);
    lastScan_.candidates = scan.candidates();
    lastScan_.shared = scan.shared();
    return placed;
}

void ofxTarsinoMain::accept(const TextBox& box, const GlyphInk& ink, const Candidate& found) {
    const StageTimer timer(*this, StageTimer::placement);
    markCoverage(ink, found);
    recordGlyph(box, ink, found);
    // The statistics with this glyph counted go with it into the settings row.
    dbInput.push(record, countPlacement());
    grow();
    std::printf("   P:%ix%i C:%i,%i,%i S:%i cnt %i\n", found.m, found.l, static_cast<int>(record.r * 255),
                static_cast<int>(record.g * 255), static_cast<int>(record.b * 255),
                static_cast<int>(static_cast<float>(maxFontSize) * scale), settings->AnalyzedCount.load());
}

void ofxTarsinoMain::markCoverage(const GlyphInk& ink, const Candidate& found) {
    unsigned char* cov = coverage.data() + found.l * width + found.m;
    const int* offsets = inkOffsets_.data();
    for (int i = 0; i < ink.inkCount; ++i) cov[offsets[i]] = 1;
    paintedPixels += ink.inkCount;
}

void ofxTarsinoMain::recordGlyph(const TextBox& box, const GlyphInk& ink, const Candidate& found) {
    const int w = width;
    matrix = placementMatrix(w, found.m, found.l, ink.f, ink.g, scale, box.minX, box.minY, box.degrees, box.x0,
                             box.y0);
    record.fontSize = static_cast<float>(maxFontSize) * scale / static_cast<float>(w);
    record.colRange = static_cast<int32_t>(std::sqrt(static_cast<double>(found.squaredSpread)));
    record.tex = stepText_;
    record.r = static_cast<float>(found.mins[0] + found.maxs[0]) * 0.5f * 0.003922f;
    record.g = static_cast<float>(found.mins[1] + found.maxs[1]) * 0.5f * 0.003922f;
    record.b = static_cast<float>(found.mins[2] + found.maxs[2]) * 0.5f * 0.003922f;
    std::memcpy(record.m, matrix.getPtr(), sizeof(record.m));
}

AnalysisStatistics ofxTarsinoMain::countPlacement() {
    settings->AnalyzedCount += static_cast<int32_t>(stepText_.size());
    settings->AnalyzedRate = static_cast<float>(paintedPixels) / static_cast<float>(totalPixels);
    const bool countdown = lastWasWord && settings->wordCount > 0;
    if (lastWasWord) {
        if (countdown) settings->wordCount -= 1;
        settings->AnalyzedWordCount += 1;
    }
    ++placed_;
    return AnalysisStatistics::of(*settings);
}

void ofxTarsinoMain::grow() { scale = scale * 1.1f; }

void ofxTarsinoMain::shrink() { scale = static_cast<float>(static_cast<double>(scale) * 0.93); }

void ofxTarsinoMain::relaxAfterFailure() {
    const double floorScale = static_cast<double>(usableMinFontSize(minFontSize)) * 1.2 / analysisFontSize;
    if (static_cast<double>(scale) < floorScale) scale = static_cast<float>(floorScale);
    if (relaxSearch(gridStep, colorRange, colorRangeMax)) {
        std::printf("fault----------STEP  %i, RANGE %i\n", gridStep, colorRange);
    } else {
        std::printf("/");
    }
}
