// The application object: owns the four screens and what they share, and switches screens.
#pragma once

#include "AnalyzeView.h"
#include "AppScreen.h"
#include "EditView.h"
#include "MainView.h"
#include "ProjectDatabase.h"
#include "ProjectSettings.h"
#include "RenderView.h"
#include "ofAppRunner.h"
#include "ofxTrueTypeFontUL2.h"

#include <cstdint>
#include <exception>
#include <string>

// Built on the main thread once the window and its OpenGL context exist (the screens
// build widgets and load images); the main loop then calls setup once and update and
// draw every frame. Main thread only.
//
// update acts on the current screen's result, once, and clears it:
//
//   | current screen | result               | entry step                 | next screen    |
//   |----------------|----------------------|----------------------------|----------------|
//   | SCREEN_MAIN    | RESULT_CREATE_NEW,   | EditView::loadFromSettings | SCREEN_EDIT    |
//   |                | RESULT_LOAD_PROJECT  |                            |                |
//   | SCREEN_EDIT    | RESULT_CLOSE_PROJECT | none                       | SCREEN_MAIN    |
//   | SCREEN_EDIT    | RESULT_ANALYZE       | AnalyzeView::start         | SCREEN_ANALYZE |
//   | SCREEN_EDIT    | RESULT_RENDER        | RenderView::prepare        | SCREEN_RENDER  |
//   | SCREEN_ANALYZE | RESULT_BACK          | EditView::updateFontButtons| SCREEN_EDIT    |
//   | SCREEN_RENDER  | RESULT_BACK          | EditView::updateFontButtons| SCREEN_EDIT    |
//
// Any other value stays and does nothing. A store failure (sqlitepp::SqliteException)
// in an entry step or a screen's frame is shown in an alert and never ends the program.
class ofApp : public ofBaseApp {
public:
    // Not user-provided, so `new ofApp()` zeroes every field before the members build.
    ofApp() = default;
    // Ends a run still going, as exit() does, before the members go.
    ~ofApp() override;
    ofApp(const ofApp&) = delete;
    ofApp& operator=(const ofApp&) = delete;

    // Frame rate 30, black background, the main thread's random seed, the wiring of the
    // shared objects, the window title and the worker's hidden window. Call once.
    void setup() override;
    // The screen state machine (table above). Never throws a store failure.
    void update() override;
    // The current screen's frame; nothing for an unknown screen. Never throws a store failure.
    void draw() override;
    // The window is closing: a running analysis is ended as by Stop. Never throws.
    void exit() override;

    MainView mainView;
    EditView editView;
    RenderView renderView;
    AnalyzeView analyzeView;
    int32_t currentScreen = SCREEN_MAIN;
    ofxTrueTypeFontUL2 analysisFont;
    ProjectSettings settings;
    ProjectDatabase database;

private:
    // The analysis and render screens' RESULT_BACK: cleared, and the editor shown again.
    void backToEditor(int32_t& result);
    void endAnalysis() noexcept;
    // Logs the failure and tells the user which project file failed and why.
    void showStoreFailure(const std::exception& e);
    void leaveFailedScreen();
};
