// Shared set-up of the widget tests: one OpenGL context for the whole program, scripted
// mouse state, and screens drawn into a frame buffer to read back.
#pragma once

#include "TestSupport.h"
#include "UIPartsBase.h"
#include "UIViewBase.h"
#include "WidgetResources.h"
#include "ofAppRunner.h"
#include "ofFbo.h"
#include "ofGraphics.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

// The widget font and the check mark keep their textures across tests, so every test
// draws in the same context; it goes, with them, when the program ends.
inline GlTestContext*& widgetGlSlot() {
    static GlTestContext* context = nullptr;
    return context;
}

inline GlTestContext& widgetGl() {
    GlTestContext*& context = widgetGlSlot();
    if (!context) context = new GlTestContext(64, 64);
    return *context;
}

class WidgetEnvironment : public ::testing::Environment {
public:
    void TearDown() override {
        GlTestContext*& context = widgetGlSlot();
        if (!context) return;
        glfwMakeContextCurrent(context->window());
        widgetFont.unloadFont();
        checkMarkImage.clear();
        delete context;
        context = nullptr;
    }
};

inline ::testing::Environment* const widgetEnvironment =
    ::testing::AddGlobalTestEnvironment(new WidgetEnvironment);

// A screen whose own drawing a test supplies.
class TestView : public UIViewBase {
public:
    std::function<void(int, int)> before;
    std::function<void(int, int)> after;
    void drawBeforeParts(int mx, int my) override {
        if (before) before(mx, my);
    }
    void drawAfterParts(int mx, int my) override {
        if (after) after(mx, my);
    }
};

struct Rgba {
    int r, g, b, a;
    bool operator==(const Rgba& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};

inline std::ostream& operator<<(std::ostream& os, const Rgba& c) {
    return os << "(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")";
}

inline Rgba pixelAt(const ofPixels& px, int x, int y) {
    const unsigned char* p = px.data() + (static_cast<size_t>(y) * px.getWidth() + x) * px.getNumChannels();
    if (px.getNumChannels() == 1) return {p[0], p[0], p[0], 255};
    if (px.getNumChannels() == 3) return {p[0], p[1], p[2], 255};
    return {p[0], p[1], p[2], p[3]};
}

inline bool isInk(const Rgba& c, int level = 64) { return c.r > level || c.g > level || c.b > level; }

class WidgetTest : public ::testing::Test {
protected:
    void SetUp() override {
        glfwMakeContextCurrent(widgetGl().window());
        for (int button = 0; button < 3; ++button) notifyMouseButton(button, false);
        moveTo(-1000, -1000);
        // What the main loop gives every frame: normal blending, fill on, opaque white.
        enableAlphaBlending();
        enableFill();
        setLineWidth(1);
        ofSetColor(255);
    }

    static void moveTo(int x, int y) { notifyMouseMoved(x, y); }
    static void press() { notifyMouseButton(0, true); }
    static void release() { notifyMouseButton(0, false); }

    // One frame of the screen drawn into a single-sampled buffer cleared to opaque black,
    // as the window is before each frame; returns what it shows.
    ofPixels frame(UIViewBase& view, int w = 320, int h = 200) {
        return drawnFrame([&] { view.draw(); }, w, h);
    }
};
