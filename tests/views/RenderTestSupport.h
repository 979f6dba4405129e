// Helpers of the render tests: the kit's window, the analysis font, a project with stored
// glyphs, and a render screen driven frame by frame.
#pragma once

#include "DialogTestBackend.h"
#include "ProjectDatabase.h"
#include "ProjectSettings.h"
#include "RenderView.h"
#include "Rgb.h"
#include "ScreenTest.h"
#include "TestFonts.h"
#include "TestSupport.h"
#include "WidgetResources.h"
#include "ofAppRunner.h"
#include "ofFileUtils.h"
#include "ofGraphics.h"
#include "ofImage.h"
#include "ofUtils.h"
#include "ofxTrueTypeFontUL2.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace rendertest {

// The full block, whose ink is one rectangle: placed glyphs show exactly where they land.
constexpr char16_t kBlock[] = u"\u2588";

// A block glyph whose ink covers the normalised rectangle [x0, x1] × [y0, y1] (picture
// coordinates divided by the analysis width).
inline PlacementRecord blockGlyph(float x0, float y0, float x1, float y1, Rgb colour, float fontSize = 0.1f,
                                  int colRange = 10) {
    const ofRectangle box = analysisFont().getStringBoundingBox(std::u16string(kBlock), 0, 0);
    PlacementRecord r;
    const float sx = (x1 - x0) / box.width;
    const float sy = (y1 - y0) / box.height;
    r.m[0] = sx;
    r.m[5] = sy;
    r.m[10] = 1;
    r.m[12] = x0 - box.x * sx;
    r.m[13] = y0 - box.y * sy;
    r.m[15] = 1;
    r.tex = kBlock;
    r.r = colour.r / 255.0f;
    r.g = colour.g / 255.0f;
    r.b = colour.b / 255.0f;
    r.fontSize = fontSize;
    r.colRange = colRange;
    return r;
}

// A project file in a temporary folder with its palette size and background colour.
struct RenderProject {
    TempDir dir;
    ProjectDatabase db;
    ProjectSettings settings;

    RenderProject(uint64_t paletteW, uint64_t paletteH, RgbaColor background = RgbaColor(10, 20, 200)) {
        settings.path = dir.file("art.osproj");
        settings.srcWidth = paletteW;
        settings.srcHeight = paletteH;
        settings.BackGroundColor = background;
        db.open(settings.path);
    }
    void add(const PlacementRecord& record) { db.insert(record); }
    std::string output(const std::string& name) const { return settings.path + ".files/" + name; }
};

inline ofPixels loadPng(const std::string& path) {
    ofImage image;
    image.setTextureEnabled(false);
    if (!image.loadImage(path)) return ofPixels();
    return image.pixels;
}

inline bool fileExists(const std::string& path) { return ofFile::doesFileExist(path, false); }

// The lines of captured console output that start with the prefix.
inline std::vector<std::string> linesStartingWith(const std::string& text, const std::string& prefix) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.compare(0, prefix.size(), prefix) == 0) out.push_back(line);
    return out;
}

// The console output since testing::internal::CaptureStdout.
inline std::string capturedStdout() {
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

class RenderTest : public ScreenTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ScreenTest::SetUp());
        ASSERT_EQ(windowWidth(), 1280);
        ASSERT_EQ(windowHeight(), 800);
    }

    void TearDown() override {
        // The widget font's textures belong to this window's context.
        glfwMakeContextCurrent(window);
    }

    static void wire(RenderView& view, RenderProject& project) {
        view.settings = &project.settings;
        view.database = &project.db;
        view.analysisFont = &analysisFont();
    }

    // One frame of the screen, as the main loop runs it.
    static void frame(RenderView& view) {
        enableAlphaBlending();
        ofSetColor(255);
        clear(0, 255);
        view.draw();
    }

    // Types the width (and margin) and lets the screen couple the height.
    static void setSize(RenderView& view, int width, int margin) {
        view.marginNumber.setValue(static_cast<float>(margin));
        frame(view);
        view.widthNumber.setValue(static_cast<float>(width));
        frame(view);
    }

    // Wires the screen to the project, enters it from the editor and types the size.
    static void prepareRender(RenderView& view, RenderProject& project, int width, int margin = 0) {
        wire(view, project);
        view.prepare();
        frame(view);
        setSize(view, width, margin);
    }

    // renderToEnd with the writer's console lines kept out of the test's output.
    static bool renderQuietly(RenderView& view) {
        testing::internal::CaptureStdout();
        const bool ended = renderToEnd(view);
        capturedStdout();
        return ended;
    }

    // Renders to the end with the console output swallowed; the render must end with the
    // one alert "Complete!".
    static void renderCompletely(RenderView& view) {
        ScriptedDialogs dialogs;
        ASSERT_TRUE(renderQuietly(view));
        ASSERT_EQ(dialogs.asked().size(), 1u);
        EXPECT_EQ(dialogs.asked()[0].text, u"Complete!");
    }

    // Clicks Rendering and runs frames until the render ends; false if it never does.
    static bool renderToEnd(RenderView& view, int maxFrames = 20000) {
        view.renderButton.fired = true;
        frame(view);
        if (view.rendering != 1) return false;
        for (int i = 0; i < maxFrames && view.rendering == 1; ++i) frame(view);
        return view.rendering == 0;
    }
};

}  // namespace rendertest
