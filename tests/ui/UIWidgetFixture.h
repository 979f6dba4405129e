// Shared set-up of the widget tests: one OpenGL context for the whole program, scripted
// mouse state, and screens drawn into a frame buffer to read back.
#pragma once

#include "Rgb.h"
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

inline bool isInk(const Rgb& c, int level = 64) { return c.r > level || c.g > level || c.b > level; }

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
