// Two threads, each with its own hidden window's context, draw into their own frame
// buffers at the same time and each reads back only its own drawing.
#include "Rgb.h"
#include "TestSupport.h"
#include "ofFbo.h"
#include "ofGL.h"
#include "ofGraphics.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {
// unique_ptr doesn't call its deleter on null, so a window that could not be created needs no
// special handling.
struct WindowDeleter {
    void operator()(GLFWwindow* w) const { glfwDestroyWindow(w); }
};
using HiddenWindow = std::unique_ptr<GLFWwindow, WindowDeleter>;

// One context serves the whole suite. It is released in TearDownTestSuite, not left to static
// destruction after main has returned.
class GlThreads : public ::testing::Test {
protected:
    static void SetUpTestSuite() { context_ = std::make_unique<GlTestContext>(); }
    static void TearDownTestSuite() { context_.reset(); }
    static std::unique_ptr<GlTestContext> context_;
};
std::unique_ptr<GlTestContext> GlThreads::context_;

// One worker's run: its own colour, its own place, many frames; returns what went wrong.
std::string drawAndCheck(GLFWwindow* window, int index, std::atomic<int>& ready) {
    // A context is current per thread, so this must come before the GL set-up and all drawing on
    // this worker.
    glfwMakeContextCurrent(window);
    std::string problems;
    if (!ofInitGL()) problems += "no GL; ";
    const int size = 32;
    FboSettings s;
    s.width = size;
    s.height = size;
    s.internalformat = GL_RGB;
    s.numSamples = 16;
    ofFbo fbo;
    if (!fbo.allocate(s)) problems += "no buffer; ";
    ofPixels pixels;
    const RgbaColor mine = index == 0 ? RgbaColor(255, 0, 0) : RgbaColor(0, 0, 255);
    // Counted even when the set-up above failed; otherwise the other worker would spin in the loop
    // below for ever.
    ++ready;
    while (ready < 2) std::this_thread::yield();  // start together
    for (int frame = 0; frame < 200 && problems.empty(); ++frame) {
        // The squares move in opposite directions in separate rows: at frame 5 worker 0 draws at
        // (5, 0) and worker 1 at (11, 16). The right edge never passes 24, so the square stays
        // inside the 32-pixel buffer.
        const int x = index == 0 ? frame % 16 : 16 - frame % 16, y = index * 16;
        fbo.begin(true);
        clear(0, 255);
        ofSetColor(mine);
        drawRectangle(float(x), float(y), 8, 8);
        fbo.end();
        // The colour set between begin() and end() must be undone by end(), which brings back this
        // thread's white.
        if (ofGetColor() != RgbaColor(255, 255, 255)) problems += "style leaked; ";
        fbo.readPixels(pixels);
        for (int py = 0; py < size; ++py) {
            for (int px = 0; px < size; ++px) {
                auto got = pixel(pixels, px, py);
                bool inside = px >= x && px < x + 8 && py >= y && py < y + 8;
                // The buffer is GL_RGB, so the fourth value is expected to be 0 although clear()
                // is given 255.
                const Rgb want = inside ? Rgb{mine.r, mine.g, mine.b, 0} : Rgb{0, 0, 0, 0};
                if (got != want) {
                    problems += "frame " + std::to_string(frame) + " pixel " + std::to_string(px) + "," +
                                std::to_string(py) + " is " + std::to_string(got.r) + "/" + std::to_string(got.b) + "; ";
                    // Ends both pixel loops, so only the first wrong pixel is reported; the text
                    // in problems then stops the frame loop.
                    py = px = size;
                }
            }
        }
    }
    // The buffer's GL objects are released while their context is still current. Detaching the
    // context afterwards lets the main thread destroy the window, which GLFW forbids while it is
    // current on another thread.
    fbo.release();
    glfwMakeContextCurrent(nullptr);
    return problems;
}
}

TEST_F(GlThreads, EachThreadSeesOnlyItsOwnDrawing) {
    // Windows are made on the main thread; their contexts are used on the workers.
    glfwDefaultWindowHints();
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 2);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 1);
    HiddenWindow windows[2] = {HiddenWindow(glfwCreateWindow(1, 1, "Thread", nullptr, nullptr)),
                               HiddenWindow(glfwCreateWindow(1, 1, "Thread", nullptr, nullptr))};
    ASSERT_TRUE(windows[0] && windows[1]);

    std::atomic<int> ready{0};
    // Each worker writes only its own slot, and the slots are read after join(), so they need no
    // lock.
    std::string results[2];
    std::vector<std::thread> workers;
    // The index is captured by value because i changes while the workers run; the rest is shared
    // by reference.
    for (int i = 0; i < 2; ++i)
        workers.emplace_back([&, i] { results[i] = drawAndCheck(windows[i].get(), i, ready); });

    // Meanwhile the main thread draws in its own context with its own style.
    ofFbo mainFbo;
    ASSERT_TRUE(mainFbo.allocate(8, 8, GL_R8, 4));
    ofSetColor(0, 255, 0);
    ofPixels p;
    for (int i = 0; i < 50; ++i) {
        mainFbo.begin(true);
        clear(0, 255);
        // Differs from the green set before the loop, so the last colour check shows that end()
        // restored the outer style every time.
        ofSetColor(77);
        drawRectangle(0, 0, 8, 8);
        mainFbo.end();
        mainFbo.readPixels(p);
        ASSERT_EQ(pixel(p, 4, 4).r, 77);
    }
    for (auto& w : workers) w.join();
    EXPECT_EQ(results[0], "");
    EXPECT_EQ(results[1], "");
    EXPECT_EQ(ofGetColor(), RgbaColor(0, 255, 0));
    // Making a context current on the workers must not have changed which one is current here.
    EXPECT_EQ(glfwGetCurrentContext(), context_->window());
}
