// Tests of the render screen: the coupled size fields, when Rendering starts, Cancel, and
// what the screen shows idle and while a render runs.
#include "RenderTestSupport.h"

#include "AppScreen.h"
#include "ofFbo.h"

namespace {

using namespace rendertest;

class RenderViewTest : public RenderTest {
protected:
    // One frame drawn into a window-sized buffer, read back.
    static ofPixels shownFrame(RenderView& view) {
        return drawnFrame([&] { frame(view); });
    }
};

TEST_F(RenderViewTest, SizeFieldsKeepThePaletteProportions) {
    struct Step { char field; int value; int widthShown, heightShown, renderWidth, renderHeight; };
    struct Case { const char* what; uint64_t srcW, srcH; int margin; std::vector<Step> steps; };
    const Case cases[] = {
        {"width drives, then height back", 1000, 500, 20,
         {{'w', 2000, 2000, 1020, 2000, 1020}, {'h', 1020, 2000, 1020, 2000, 1020}, {'h', 540, 1040, 540, 1040, 540}}},
        {"no margin keeps the palette's aspect", 1000, 500, 0, {{'w', 3000, 3000, 1500, 3000, 1500}}},
        {"beyond the field's bound the render keeps the size", 100, 9999, 20,
         {{'w', 20000, 20000, 999999, 20000, 1995840}}},
        {"margin over half the width shows the margins alone", 1000, 500, 600, {{'w', 1000, 1000, 1200, 1000, 1200}}},
        {"a changed margin couples again", 1000, 500, 20, {{'w', 2000, 2000, 1020, 2000, 1020}, {'m', 0, 2000, 1000, 2000, 1000}}},
        {"no palette width: the fields stand alone", 0, 500, 20,
         {{'w', 800, 800, 500, 800, 500}, {'h', 300, 800, 300, 800, 300}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RenderProject project(c.srcW, c.srcH);
        RenderView view;
        wire(view, project);
        view.prepare();
        frame(view);
        view.marginNumber.setValue(static_cast<float>(c.margin));
        frame(view);
        for (const Step& s : c.steps) {
            UINumber& field = s.field == 'w' ? view.widthNumber : s.field == 'h' ? view.heightNumber : view.marginNumber;
            field.setValue(static_cast<float>(s.value));
            frame(view);
            EXPECT_EQ(view.widthNumber.getValue(), s.widthShown) << s.field << s.value;
            EXPECT_EQ(view.heightNumber.getValue(), s.heightShown) << s.field << s.value;
            EXPECT_EQ(view.renderWidth, s.renderWidth) << s.field << s.value;
            EXPECT_EQ(view.renderHeight, s.renderHeight) << s.field << s.value;
            EXPECT_EQ(view.innerWidth, view.renderWidth - 2 * view.margin);
            EXPECT_EQ(view.innerHeight, view.renderHeight - 2 * view.margin);
        }
    }

    // The tile grid follows the size: 5000 is one tile, 5001 two, 12000 three.
    RenderProject project(12000, 5001);
    RenderView view;
    wire(view, project);
    view.prepare();
    setSize(view, 12000, 0);
    EXPECT_EQ(view.tileCols, 3);
    EXPECT_EQ(view.tileRows, 2);
    view.heightNumber.setValue(5000);
    frame(view);
    EXPECT_EQ(view.tileRows, 1);
}

TEST_F(RenderViewTest, EntryCouplesTheSizeToTheCurrentPalette) {
    struct Visit {
        uint64_t srcW, srcH;
        int widthShown, heightShown;
    };
    struct Case {
        const char* what;
        uint32_t sourceW, sourceH;  // the size the project's source claims; 0 x 0: none
        std::vector<Visit> visits;
    };
    const Case cases[] = {
        // First entry: the width (from 0) drives, 960 x 500 / 1000 + 40. Again untouched:
        // only the height changes (520 to 500) and drives, 460 x 1000 / 500 + 40.
        {"first entry and again untouched", 0, 0, {{1000, 500, 1000, 520}, {1000, 500, 960, 500}}},
        // The new palette equals what the fields show, so neither changes: the width drives.
        {"a palette equal to the fields' values", 0, 0, {{1000, 500, 1000, 520}, {1000, 520, 1000, 539}}},
        {"both change: the width drives", 0, 0, {{1000, 500, 1000, 520}, {2000, 500, 2000, 530}}},
        {"palette 0: the source's proportions", 600, 400, {{0, 0, 600, 413}}},
        {"palette height 0: the width in the source's proportions", 600, 400, {{300, 0, 300, 213}}},
        // The analysis works at 3199 x 10749 (5981 x 3199 rounded to single precision
        // first): 3159 x 10749 / 3199 + 40, where 10748 rows would give 10653.
        {"palette height 0: the rows the analysis works at", 1780, 5981, {{3199, 0, 3199, 10654}}},
        {"palette 0 without a readable source: no proportions", 0, 0, {{0, 0, 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RenderProject project(0, 0);
        if (c.sourceW > 0) {
            project.settings.srcImageName =
                pngClaimingSize(testPicture("coffee.png"), project.dir.file("source.png"), c.sourceW, c.sourceH);
        }
        RenderView view;
        wire(view, project);
        view.rendering = 1;  // whatever a previous visit left
        for (const Visit& v : c.visits) {
            project.settings.srcWidth = v.srcW;
            project.settings.srcHeight = v.srcH;
            view.prepare();
            EXPECT_EQ(view.rendering, 0);
            EXPECT_EQ(view.drawOffset, -1);
            frame(view);
            frame(view);
            EXPECT_EQ(view.widthNumber.getValue(), v.widthShown) << v.srcW << "x" << v.srcH;
            EXPECT_EQ(view.heightNumber.getValue(), v.heightShown) << v.srcW << "x" << v.srcH;
            EXPECT_EQ(view.renderWidth, v.widthShown);
            EXPECT_EQ(view.renderHeight, v.heightShown);
            EXPECT_EQ(view.margin, 20);
        }
    }
}

TEST_F(RenderViewTest, RenderingStartsOnlyWhenItCanProduceItsOutput) {
    struct Case {
        const char* what;
        uint64_t srcW, srcH;
        int width, margin, minFontSize;
        bool bigImage, openProject, shrunkGrid, fontLoaded;
        bool starts;
        const char* alert;  // part of the alert's text, or null for none
        float filter;
    };
    const Case cases[] = {
        {"a picture between the margins", 1000, 500, 2000, 20, 10, true, true, false, true, true, nullptr, 0.005f},
        {"no filter", 1000, 500, 2000, 20, 0, true, true, false, true, true, nullptr, 0.0f},
        {"margins meet", 1000, 500, 2000, 1000, 0, true, true, false, true, false, "leaves no room", 0},
        {"margins overlap", 1000, 500, 2000, 1200, 0, true, true, false, true, false, "leaves no room", 0},
        {"margins meet across", 1000, 1, 1000, 20, 0, true, true, false, true, false, "leaves no room", 0},
        {"no height", 0, 0, 2000, 0, 0, true, true, false, true, false, "cannot be rendered", 0},
        {"no project file", 1000, 500, 2000, 20, 0, true, false, false, true, false, "no project file", 0},
        {"bands could hold no tile row", 105, 6, 105, 0, 0, true, true, true, true, false, "too wide", 0},
        {"too wide for bands, without the big image", 105, 6, 105, 0, 0, false, true, true, true, true, nullptr, 0},
        {"wide but not banded", 104, 5, 104, 0, 0, true, true, true, true, true, nullptr, 0},
        {"no font to draw with", 1000, 500, 2000, 20, 0, true, true, false, false, false, "font is not loaded", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RenderProject project(c.srcW, c.srcH);
        if (!c.openProject) project.db.close();
        RenderView view;
        if (c.shrunkGrid) {
            view.tileSize = 5;
            view.bigImagePixelLimit = 524;
        }
        wire(view, project);
        ofxTrueTypeFontUL2 unloaded;
        if (!c.fontLoaded) view.analysisFont = &unloaded;
        view.prepare();
        frame(view);
        setSize(view, c.width, c.margin);
        view.minFontSizeNumber.setValue(static_cast<float>(c.minFontSize));
        view.colorRangeNumber.setValue(30);
        view.bigImageBox.setChecked(c.bigImage);
        view.clusterBox.setChecked(false);

        ScriptedDialogs dialogs;
        view.renderButton.fired = true;
        frame(view);
        EXPECT_EQ(view.rendering, c.starts ? 1 : 0);
        if (c.alert) {
            ASSERT_EQ(dialogs.asked().size(), 1u);
            EXPECT_NE(toNarrow(dialogs.asked()[0].text).find(c.alert), std::string::npos)
                << toNarrow(dialogs.asked()[0].text);
            EXPECT_EQ(dialogs.asked()[0].title, u"Rendering");
        } else {
            EXPECT_TRUE(dialogs.asked().empty());
        }
        EXPECT_FALSE(view.renderButton.fired);  // the click is taken either way
        if (c.starts) {
            EXPECT_FLOAT_EQ(view.minFontFilter, c.filter);
            EXPECT_EQ(view.colorRangeFilter, 30);
            EXPECT_EQ(view.outputBigImage, c.bigImage);
            EXPECT_FALSE(view.outputCluster);
            // The writer has not run yet: the first step begins with the next frame.
            EXPECT_FALSE(view.tileFbo.isAllocated());
            view.rendering = 0;
        }
    }
}

// A render cannot be stopped: what is clicked meanwhile is dropped, never acted on after
// it (a second Rendering would redo the whole render and overwrite its files).
TEST_F(RenderViewTest, ClicksWhileRenderingAreDropped) {
    struct Case {
        const char* what;
        UIButton RenderView::*button;
    };
    const Case cases[] = {{"Rendering", &RenderView::renderButton}, {"Cancel", &RenderView::cancelButton}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RenderProject project(100, 50);
        RenderView view;
        wire(view, project);
        view.prepare();
        frame(view);
        view.cancelButton.fired = true;
        frame(view);
        EXPECT_EQ(view.result, RESULT_BACK);  // read while idle
        view.result = RESULT_NONE;

        ScriptedDialogs dialogs;
        view.renderButton.fired = true;
        frame(view);
        ASSERT_EQ(view.rendering, 1);
        // A real click on the button in the middle of the render.
        const UIButton& button = view.*c.button;
        notifyMouseMoved(button.x + 10, button.y + 10);
        testing::internal::CaptureStdout();
        notifyMouseButton(0, true);
        frame(view);
        notifyMouseButton(0, false);
        frame(view);
        for (int i = 0; i < 100 && view.rendering == 1; ++i) frame(view);
        ASSERT_EQ(view.rendering, 0);
        for (int i = 0; i < 3; ++i) frame(view);  // the first idle frames
        capturedStdout();
        EXPECT_EQ(view.rendering, 0);
        EXPECT_EQ(view.result, RESULT_NONE);
        ASSERT_EQ(dialogs.asked().size(), 1u);
        EXPECT_EQ(dialogs.asked()[0].text, u"Complete!");
        EXPECT_TRUE(view.renderButton.enabled);
        notifyMouseMoved(-1000, -1000);
    }
}

TEST_F(RenderViewTest, ShowsThePanelIdleAndThePreviewWhileRendering) {
    RenderProject project(600, 400, RgbaColor(10, 200, 20));
    RenderView view;
    prepareRender(view, project, 600, 20);

    // Idle: the panel outline at (390, 220, 500, 320) and the labels right-aligned at 570.
    const ofPixels idle = shownFrame(view);
    EXPECT_TRUE(near(pixel(idle, 640, 220), {255, 255, 255}, 60)) << pixel(idle, 640, 220);
    EXPECT_TRUE(near(pixel(idle, 390, 400), {255, 255, 255}, 60)) << pixel(idle, 390, 400);
    int labelInk = 0, beyond = 0;
    for (int y = 255; y < 275; ++y)  // the "Rendering Size" row, baseline at 270
        for (int x = 390; x < 600; ++x) {
            const bool ink = pixel(idle, x, y).r > 100;
            if (x < 571) labelInk += ink;
            else if (x < 589) beyond += ink;
        }
    EXPECT_GT(labelInk, 40);
    EXPECT_EQ(beyond, 0);

    // Rendering: the first step makes the preview (1162 × 800) and the first tile, cleared
    // to the background, which is shown in its place, centred in the window.
    ScriptedDialogs dialogs;
    view.renderButton.fired = true;
    frame(view);
    testing::internal::CaptureStdout();
    const ofPixels busy = shownFrame(view);
    capturedStdout();
    ASSERT_TRUE(view.previewFbo.isAllocated());
    ASSERT_TRUE(view.tileFbo.isAllocated());
    EXPECT_TRUE(near(pixel(busy, 640, 400), {10, 200, 20}, 2)) << pixel(busy, 640, 400);
    EXPECT_TRUE(near(pixel(busy, 70, 10), {10, 200, 20}, 2)) << pixel(busy, 70, 10);
    // Left and right of the preview the window stays black.
    EXPECT_TRUE(near(pixel(busy, 30, 400), {0, 0, 0}, 2)) << pixel(busy, 30, 400);
    EXPECT_TRUE(near(pixel(busy, 1250, 400), {0, 0, 0}, 2)) << pixel(busy, 1250, 400);
}

// While the closing alert is up the window shows the frame before it: by then every tile,
// the last one too, must be in the preview, however recently the tile was last shown.
TEST_F(RenderViewTest, EveryTileIsShownWhenTheClosingAlertIsAsked) {
    const Rgb kOrange{255, 128, 0}, kGreen{0, 200, 0}, kPurple{160, 0, 200}, kYellow{230, 230, 0};
    const Rgb colours[2][2] = {{kOrange, kGreen}, {kPurple, kYellow}};
    struct Case { const char* what; int tileSize; };
    for (const Case& c : {Case{"one tile", RENDER_TILE_SIZE}, Case{"2 x 2 tiles", 50}}) {
        SCOPED_TRACE(c.what);
        RenderProject project(100, 100);
        for (int row = 0; row < 2; ++row)
            for (int col = 0; col < 2; ++col)
                project.add(blockGlyph(col * 0.5f + 0.05f, row * 0.5f + 0.05f, col * 0.5f + 0.45f,
                                       row * 0.5f + 0.45f, colours[row][col]));
        RenderView view;
        view.tileSize = c.tileSize;
        prepareRender(view, project, 100);
        ScriptedDialogs dialogs;
        view.renderButton.fired = true;
        testing::internal::CaptureStdout();
        // The output, 100 x 100, is shown 800 x 800 in the middle of the window.
        auto at = [](const ofPixels& px, int col, int row) { return pixel(px, 240 + 200 + col * 400, 200 + row * 400); };
        std::vector<ofPixels> frames{shownFrame(view)};
        for (int i = 0; i < 100 && dialogs.asked().empty(); ++i) frames.push_back(shownFrame(view));
        capturedStdout();
        // The last frame asked the alert; the one before stays on screen under it.
        frames.pop_back();
        ASSERT_FALSE(frames.empty());
        const ofPixels& shown = frames.back();
        // Meanwhile a tile's place shows its own glyphs, the background or nothing yet,
        // never the tile drawn before it in the same buffer.
        for (size_t i = 0; i < frames.size(); ++i)
            for (int row = 0; row < 2; ++row)
                for (int col = 0; col < 2; ++col) {
                    const Rgb c = at(frames[i], col, row);
                    EXPECT_TRUE(near(c, colours[row][col], 2) || near(c, {10, 20, 200}, 2) || near(c, {1, 0, 0}, 2))
                        << "frame " << i << ", tile " << col << "," << row << ": " << c;
                }
        ASSERT_EQ(dialogs.asked().size(), 1u);
        EXPECT_EQ(dialogs.asked()[0].text, u"Complete!");
        for (int row = 0; row < 2; ++row)
            for (int col = 0; col < 2; ++col)
                EXPECT_TRUE(near(at(shown, col, row), colours[row][col], 2))
                    << "tile " << col << "," << row << ": " << at(shown, col, row);
    }
}

}  // namespace
