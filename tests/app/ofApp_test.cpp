// Tests of the application object: wiring, the screen state machine frame by frame, and
// an analysis that the window's closing ends.
#include "ClickInside.h"
#include "DialogTestBackend.h"
#include "ProjectDatabase.h"
#include "Rgb.h"
#include "SqliteCursor.h"
#include "SqliteStatement.h"
#include "TestSupport.h"
#include "ThreadContext.h"
#include "ofApp.h"
#include "ofAppRunner.h"
#include "ofFbo.h"
#include "ofGraphics.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

namespace {

class AppTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(hiddenProgramWindow(), nullptr);
        glfwMakeContextCurrent(hiddenProgramWindow());
        notifyMouseButton(0, false);
        notifyMouseMoved(-100, -100);
        app = std::make_unique<ofApp>();
        app->setup();
    }
    void TearDown() override {
        if (!app) return;
        app->exit();
        app.reset();
    }

    // One frame as the main loop runs it: update, the clear, draw.
    void frame() {
        app->update();
        setupScreenProjection(1280, 800);
        enableAlphaBlending();
        clear(0, 255);
        app->draw();
    }

    // Press and release inside the button, a frame each: the click fires in the second
    // frame's draw, so the screen changes in the frame after.
    void click(const UIPartsBase& button) {
        clickInside(button, [&] { frame(); });
    }

    std::unique_ptr<ofApp> app;
    TempDir dir;
};

TEST_F(AppTest, SetupWiresEveryScreenToTheSharedObjectsAndStartsOnTheTitle) {
    ofApp& a = *app;
    EXPECT_EQ(getFrameRate(), 30);
    EXPECT_NE(threadWindow, nullptr);
    EXPECT_EQ(a.currentScreen, SCREEN_MAIN);
    EXPECT_FALSE(a.database.isOpen());
    const int32_t results[] = {a.mainView.result, a.editView.result, a.analyzeView.result, a.renderView.result};
    for (int32_t r : results) EXPECT_EQ(r, RESULT_NONE);

    EXPECT_EQ(a.mainView.settings, &a.settings);
    EXPECT_EQ(a.mainView.database, &a.database);
    EXPECT_EQ(a.editView.settings, &a.settings);
    EXPECT_EQ(a.editView.database, &a.database);
    EXPECT_EQ(a.editView.analysisFont, &a.analysisFont);
    EXPECT_EQ(a.renderView.settings, &a.settings);
    EXPECT_EQ(a.renderView.database, &a.database);
    EXPECT_EQ(a.renderView.analysisFont, &a.analysisFont);
    EXPECT_EQ(a.analyzeView.engine.settings, &a.settings);
    EXPECT_EQ(a.analyzeView.engine.database, &a.database);
    EXPECT_EQ(a.analyzeView.engine.font, &a.analysisFont);
    EXPECT_EQ(a.analyzeView.editView, &a.editView);
    EXPECT_EQ(windowWidth(), 1280);
    EXPECT_EQ(windowHeight(), 800);
}

TEST_F(AppTest, CreateNewOpensTheFilledEditorNextFrameAndCloseReturnsWithoutEntryStep) {
    app->settings.charList = u"stale";
    app->editView.charsField.setText(u"stale");

    click(app->mainView.createButton);
    EXPECT_EQ(app->currentScreen, SCREEN_MAIN) << "acted on at the next update";
    EXPECT_EQ(app->mainView.result, RESULT_CREATE_NEW);

    frame();
    EXPECT_EQ(app->currentScreen, SCREEN_EDIT);
    EXPECT_EQ(app->mainView.result, RESULT_NONE);
    EXPECT_EQ(app->editView.charsField.getText(), ProjectSettings().charList) << "filled from the reset settings";

    // The editor's Close: no entry step runs, the title comes back.
    app->editView.charsField.setText(u"typed");
    app->editView.result = RESULT_CLOSE_PROJECT;
    frame();
    EXPECT_EQ(app->currentScreen, SCREEN_MAIN);
    EXPECT_EQ(app->editView.result, RESULT_NONE);
    EXPECT_EQ(app->editView.charsField.getText(), u"typed");
    frame();
    EXPECT_EQ(app->currentScreen, SCREEN_MAIN) << "acted on once";
}

TEST_F(AppTest, LoadProjectShowsTheEditorFilledFromTheFile) {
    const std::string path = dir.file("coffee.osproj");
    {
        ProjectSettings stored;
        stored.srcImageName = testPicture("coffee.png");
        stored.srcWidth = 300;
        stored.srcHeight = 200;
        stored.charList = u"kaffee";
        stored.colorRangeStart = 42;
        ProjectDatabase db;
        db.open(path);
        db.saveInfo(stored);
    }
    ScriptedDialogs dialogs;
    dialogs.answer(DialogReply::chosenPath(path));

    click(app->mainView.loadButton);
    frame();

    EXPECT_EQ(app->currentScreen, SCREEN_EDIT);
    EXPECT_EQ(app->mainView.result, RESULT_NONE);
    EXPECT_TRUE(app->database.isOpen());
    EXPECT_EQ(app->settings.path, path);
    EXPECT_EQ(app->editView.charsField.getText(), u"kaffee");
    EXPECT_EQ(app->editView.colorRangeStartNumber.getValue(), 42);
    EXPECT_EQ(app->editView.paletteWidthNumber.getValue(), 300);
    EXPECT_EQ(app->editView.sourceWidth, 600) << "the source picture was loaded";
    EXPECT_EQ(dialogs.asked().size(), 1u) << "nothing else was asked";
}

// The state machine is update's alone; draw only runs the current screen's frame, so the
// screens' own reactions (an analysis screen with no run goes back) stay out of this table.
TEST_F(AppTest, EachResultIsActedOnOnceAndOtherValuesStay) {
    ofApp& a = *app;
    a.editView.loadFromSettings();
    struct Row {
        const char* name;
        int32_t screen;
        int32_t* result;
        int32_t value;
        int32_t next;    // the screen afterwards
        bool cleared;    // whether the value was taken
        int32_t placed;  // AnalyzedCount while the step runs
    };
    const Row rows[] = {
        {"edit render", SCREEN_EDIT, &a.editView.result, RESULT_RENDER, SCREEN_RENDER, true, 0},
        {"render back", SCREEN_RENDER, &a.renderView.result, RESULT_BACK, SCREEN_EDIT, true, 0},
        {"render back, glyphs", SCREEN_RENDER, &a.renderView.result, RESULT_BACK, SCREEN_EDIT, true, 12},
        {"analysis back", SCREEN_ANALYZE, &a.analyzeView.result, RESULT_BACK, SCREEN_EDIT, true, 0},
        {"analysis back, glyphs", SCREEN_ANALYZE, &a.analyzeView.result, RESULT_BACK, SCREEN_EDIT, true, 3},
        {"edit close", SCREEN_EDIT, &a.editView.result, RESULT_CLOSE_PROJECT, SCREEN_MAIN, true, 0},
        {"title unknown", SCREEN_MAIN, &a.mainView.result, 3, SCREEN_MAIN, false, 0},
        {"edit unknown", SCREEN_EDIT, &a.editView.result, 7, SCREEN_EDIT, false, 0},
        {"analysis unknown", SCREEN_ANALYZE, &a.analyzeView.result, 2, SCREEN_ANALYZE, false, 0},
        {"render unknown", SCREEN_RENDER, &a.renderView.result, 3, SCREEN_RENDER, false, 0},
        {"another screen's result", SCREEN_EDIT, &a.renderView.result, RESULT_BACK, SCREEN_EDIT, false, 0},
        {"unknown screen", 9, &a.mainView.result, RESULT_CREATE_NEW, 9, false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        a.settings.srcWidth = 777;
        a.settings.srcHeight = 333;
        a.settings.AnalyzedCount = row.placed;
        a.renderView.widthNumber.setValue(0);
        a.editView.fontAddButton.enabled = row.placed != 0;  // the opposite of what a step sets
        a.currentScreen = row.screen;
        *row.result = row.value;

        a.update();
        EXPECT_EQ(a.currentScreen, row.next);
        EXPECT_EQ(*row.result, row.cleared ? RESULT_NONE : row.value);
        const bool prepared = row.screen == SCREEN_EDIT && row.next == SCREEN_RENDER;
        EXPECT_EQ(a.renderView.widthNumber.getValue(), prepared ? 777 : 0) << "prepared only on the way in";
        if (row.next == SCREEN_EDIT && row.cleared) {
            EXPECT_EQ(a.editView.fontAddButton.enabled, row.placed == 0) << "font buttons updated";
        }
        a.update();
        EXPECT_EQ(a.currentScreen, row.next) << "nothing happens twice";
        *row.result = RESULT_NONE;
    }
    a.settings.AnalyzedCount = 0;
}

TEST_F(AppTest, DrawRunsTheCurrentScreenAndNothingForAnUnknownOne) {
    // Ink where the title picture stands, for the title screen and for no screen.
    auto titleInk = [&](int32_t screen) {
        app->currentScreen = screen;
        const ofPixels px = drawnFrame([&] { app->draw(); });
        int ink = 0;
        for (int y = 0; y < 800; ++y)
            for (int x = 0; x < 1280; ++x) {
                const Rgb p = pixel(px, x, y);
                if (p.r > 60 || p.g > 60 || p.b > 60) ++ink;
            }
        return ink;
    };
    EXPECT_GT(titleInk(SCREEN_MAIN), 1000);
    EXPECT_EQ(titleInk(-1), 0);
    EXPECT_EQ(titleInk(4), 0);
}

// An analysis of coffee.png that is running when the window closes, ended by exit() as the
// loop does, or by the destructor alone.
class ClosingDuringAnalysis : public AppTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ClosingDuringAnalysis, StoresEveryGlyphAndSavesTheSettingsRow) {
    const bool throughExit = GetParam();
    const std::string path = dir.file("run.osproj");
    ofApp& a = *app;
    a.settings.srcImageName = testPicture("coffee.png");
    a.settings.srcWidth = 150;
    a.settings.srcHeight = 100;
    a.settings.minFontSize = 6.0f;
    a.settings.wordCount = 0;  // characters only, so the stored count equals the rows
    a.settings.path = path;
    a.database.open(path);
    a.database.saveInfo(a.settings);
    a.currentScreen = SCREEN_EDIT;
    a.editView.loadFromSettings();
    ASSERT_TRUE(a.analysisFont.isLoaded()) << "the editor loads the analysis font";

    a.editView.result = RESULT_ANALYZE;
    frame();
    ASSERT_EQ(a.currentScreen, SCREEN_ANALYZE);
    ASSERT_TRUE(a.analyzeView.isAnalyzing());
    // Each frame sleeps 100 ms for the worker; give it enough frames to place a few dozen
    // glyphs, so some wait in the writer's queue. The bound only keeps a broken run from hanging.
    for (int i = 0; i < 600 && a.analyzeView.engine.placedCount() < 45; ++i) frame();
    ASSERT_GE(a.analyzeView.engine.placedCount(), 45u) << a.analyzeView.engine.errorMessage();
    ASSERT_TRUE(a.analyzeView.holdingLock) 
        << "the close comes while the main thread holds the worker; the run said: "
        << a.analyzeView.engine.errorMessage();

    uint64_t placed = 0;
    if (throughExit) {
        a.exit();
        EXPECT_FALSE(a.analyzeView.isAnalyzing());
        EXPECT_FALSE(a.analyzeView.engine.running.load());
        placed = a.analyzeView.engine.placedCount();
    }
    app.reset();

    ProjectDatabase db;
    db.open(path);
    ProjectSettings stored;
    db.loadInfo(stored);
    const int rows = stored.AnalyzedCount.load();
    std::unique_ptr<sqlitepp::SqliteStatement> query(
        db.getConnection().createStatement("SELECT AnalyzedCount, AnalyzedRate FROM tarsino_info"));
    std::unique_ptr<sqlitepp::SqliteCursor> cursor(query->createCursor());
    ASSERT_TRUE(cursor->next());
    EXPECT_EQ(cursor->getInt(0), rows) << "the saved count matches the stored glyphs: none was left queued";
    EXPECT_GT(cursor->getReal(1), 0.0) << "the settings row was saved at the end of the run";
    EXPECT_GE(rows, 45);
    if (throughExit) {
        EXPECT_EQ(static_cast<uint64_t>(rows), placed) << "every placed glyph is stored";
    }
}

INSTANTIATE_TEST_SUITE_P(App, ClosingDuringAnalysis, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("ThroughExit") : std::string("ByDestructorAlone");
                         });

}  // namespace
