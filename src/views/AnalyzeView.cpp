// The analysis progress screen: lock step, live picture, statistics and Stop.
#include "AnalyzeView.h"

#include "Dialogs.h"
#include "EditView.h"
#include "PaletteSize.h"
#include "ProjectDatabase.h"
#include "SqliteException.h"
#include "StatisticsText.h"
#include "WidgetResources.h"
#include "ofAppRunner.h"
#include "ofGL.h"
#include "ofGraphics.h"
#include "ofImage.h"
#include "ofLog.h"
#include "ofUtils.h"

#include <algorithm>
#include <cassert>
#include <exception>

namespace {

const char16_t* const kCaption = u"Analyzer";

// The screen lays itself out from the fixed window size; without a window (tests) the
// size the program opens it at.
int drawWidth() {
    const int w = windowWidth();
    return w > 0 ? w : 1280;
}

int drawHeight() {
    const int h = windowHeight();
    return h > 0 ? h : 800;
}

// The largest square the driver draws into and samples from.
int maxBufferSide() {
    GLint texture = 0, renderbuffer = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &texture);
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbuffer);
    const int side = std::min(texture, renderbuffer);
    return side > 0 ? side : 1024;
}

} // namespace

AnalyzeView::AnalyzeView() {
    stopButton.init(u"Stop", 1000, 700, 150, 45);
    addPart(&stopButton);
    holdingLock = false;
}

AnalyzeView::~AnalyzeView() {
    // A locked mutex must not be destroyed, and the worker's own destructor waits for a
    // run that needs it.
    releaseLock();
}

bool AnalyzeView::pictureSize(uint64_t srcWidth, uint64_t srcHeight, int windowW, int windowH, int& w, int& h) {
    if (srcWidth == 0 || srcHeight == 0 || windowW <= 0 || windowH <= 0) return false;
    const float sw = static_cast<float>(srcWidth);
    const float sh = static_cast<float>(srcHeight);
    const float ww = static_cast<float>(windowW);
    const float wh = static_cast<float>(windowH);
    if (sw / ww > sh / wh) {
        w = windowW;
        h = static_cast<int>(sh * ww / sw);
    } else {
        h = windowH;
        w = static_cast<int>(sw * wh / sh);
    }
    // A very thin palette still gets a visible line rather than an empty buffer.
    w = std::max(w, 1);
    h = std::max(h, 1);
    return true;
}

void AnalyzeView::start() {
    assert(engine.font && engine.settings && engine.database && "the worker is wired before a run");
    resetRunState();
    lastRecord = 0;

    const ProjectSettings& settings = *engine.settings;
    const int windowW = drawWidth();
    const int windowH = drawHeight();
    // With a side of 0 the worker analyses at the source's own width (or in its
    // proportions), so the picture follows the source; without one it fills the window.
    uint64_t paletteW = 0, paletteH = 0;
    if (!effectivePaletteSize(settings, paletteW, paletteH) || paletteW == 0 || paletteH == 0) {
        paletteW = static_cast<uint64_t>(windowW);
        paletteH = static_cast<uint64_t>(windowH);
    }
    int w = 0, h = 0;
    pictureSize(paletteW, paletteH, windowW, windowH, w, h);
    // A window larger than the driver's buffers: the same picture, smaller.
    const int side = maxBufferSide();
    if (w > side || h > side) {
        const double shrink = static_cast<double>(side) / std::max(w, h);
        w = std::max(1, static_cast<int>(w * shrink));
        h = std::max(1, static_cast<int>(h * shrink));
    }

    FboSettings fboSettings;
    fboSettings.width = w;
    fboSettings.height = h;
    fboSettings.internalformat = GL_RGB;
    fboSettings.numSamples = 8;
    if (!progressFbo.allocate(fboSettings)) {
        failLater(UseFailure::system("Cannot make the progress picture of " + std::to_string(w) + " x " +
                                     std::to_string(h) + " pixels."));
        return;
    }
    progressFbo.begin(false);
    clear(settings.BackGroundColor);
    progressFbo.end();

    try {
        lastRecord = engine.database->drawAll(*engine.font, progressFbo, true, 0, 0, 0, 0, 0);
    } catch (const std::exception& e) {
        // A store failure opens nothing: the next frame shows it and goes back.
        progressFbo.release();
        failLater(UseFailure::of(e));
        return;
    }

    // The worker raises its own thread's priority as its run begins.
    if (!engine.start(true)) {
        // No thread for the run: the next frame says so and goes back.
        progressFbo.release();
        failLater(engine.runFailure());
        return;
    }
    started_ = true;
}

void AnalyzeView::drawBeforeParts(int, int) {
    releaseLock();
    if (ending_ && !started_) return;  // nothing was opened; drawAfterParts goes back

    ofThread::sleep(100);  // the only time in the frame at which the worker can draw
    while (!engine.lock()) {
    }
    holdingLock = true;

    // A run that ended by itself (it failed, or it reached a test's placement limit):
    // this frame still shows what it stored, then the screen goes back.
    if (!ending_ && !engine.isThreadAlive()) {
        ending_ = true;
        failure_ = engine.runFailure();
    }

    if (progressFbo.isAllocated()) {
        try {
            const int r = engine.database->drawFetch(*engine.font, progressFbo, true, 0, 0, 0, lastRecord, 0, 0);
            if (r >= 0) lastRecord = r;
        } catch (const std::exception& e) {
            failLater(UseFailure::of(e));
        }
        glColor4f(1, 1, 1, 1);
        progressFbo.draw((drawWidth() - progressFbo.width()) * 0.5f, (drawHeight() - progressFbo.height()) * 0.5f);
    }

    if (editView) {
        const std::u16string text = engine.getCurrentText();
        glPushMatrix();
        glTranslatef(50, static_cast<float>(drawHeight() - 50), 0);
        editView->previewFont.drawString(text, 0, 0, 0, 0, 0);
        glPopMatrix();
    }
    drawCaptions();
}

void AnalyzeView::drawCaptions() {
    const ProjectSettings& settings = *engine.settings;
    glColor4f(1, 1, 1, 1);
    widgetFont.drawString(std::string("Num of Chars :"), 0, 50, 150, 0, UL2_TEXT_ALIGN_RIGHT);
    widgetFont.drawString(std::string("Painted :"), 0, 90, 150, 0, UL2_TEXT_ALIGN_RIGHT);
    ofSetColor(0, 212, 10);
    widgetFont.drawString(countText(settings.AnalyzedCount.load(), settings.AnalyzedWordCount.load()), 160, 50, 0,
                          0, UL2_TEXT_ALIGN_LEFT);
    widgetFont.drawString(rateText(settings.AnalyzedRate.load()), 160, 90, 0, 0, UL2_TEXT_ALIGN_LEFT);
    glColor4f(1, 1, 1, 1);
}

void AnalyzeView::drawAfterParts(int, int) {
    const bool stopAsked = stopButton.takeFired();
    if (!stopping_) {
        if (!ending_) {
            if (!stopAsked) return;
            // The mutex is still held while the box is open, so the worker draws nothing.
            if (!confirmDialog(std::u16string(u"Stop?"), std::u16string(kCaption))) return;
        }
        // Storing what is queued and saving the settings row may wait seconds for
        // another program's lock: the frames go on meanwhile, and the worker takes the
        // mutex in their pause to give its buffers back.
        engine.stop();
        stopping_ = true;
    }
    if (workerAlive()) return;

    releaseLock();
    engine.waitForThread();
    UseFailure failure = failure_;
    if (failure.empty() && started_) failure = engine.runFailure();
    if (!failure.empty()) alertDialog(toWide(projectFileUseFailureText(engine.database->getPath(), failure)), kCaption);
    progressFbo.release();
    if (editView) {
        try {
            editView->loadFromSettings();
        } catch (const std::exception& e) {
            ofLogError("AnalyzeView", std::string("cannot refill the editor: ") + e.what());
        }
    }
    resetRunState();
    result = RESULT_BACK;
}

void AnalyzeView::shutdown() {
    stopWorker();
    if (started_) {
        const std::string message = engine.errorMessage();
        if (!message.empty()) ofLogError("AnalyzeView", "the analysis ended with: " + message);
    }
    progressFbo.release();
    resetRunState();
}

void AnalyzeView::resetRunState() {
    ending_ = false;
    stopping_ = false;
    started_ = false;
    failure_ = UseFailure();
}

void AnalyzeView::releaseLock() {
    if (!holdingLock) return;
    engine.unlock();
    holdingLock = false;
}

void AnalyzeView::stopWorker() {
    // The worker's finish takes the mutex, so it must be free before the wait.
    releaseLock();
    engine.stop();
    while (workerAlive()) ofThread::sleep(100);
    engine.waitForThread();
}

bool AnalyzeView::workerAlive() const {
    // Until the body has returned, not only until `running` drops: a run asked to stop
    // before its body began would otherwise start after we left.
    return engine.running.load() || engine.isThreadAlive();
}

void AnalyzeView::failLater(UseFailure failure) {
    if (failure_.empty()) failure_ = failure.empty() ? UseFailure::system("The analysis failed.") : std::move(failure);
    ending_ = true;
}
