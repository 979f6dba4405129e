// Screen numbers and the result codes by which a screen asks the application to move on.
#pragma once

#include <cstdint>

// The value of ofApp::currentScreen.
enum AppScreen : int32_t {
    SCREEN_MAIN = 0,     // title screen; the screen at start
    SCREEN_EDIT = 1,     // project editor
    SCREEN_ANALYZE = 2,  // analysis progress
    SCREEN_RENDER = 3,   // render screen
};

// Each screen's `result`: set only by the screen itself in its drawAfterParts, read and
// set back to RESULT_NONE by ofApp::update at the next frame. The values are per screen,
// so the same number means different things on different screens.
//
//   | screen                   | code                 | value | meaning                              |
//   |--------------------------|----------------------|-------|--------------------------------------|
//   | every screen             | RESULT_NONE          | 0     | nothing to do                        |
//   | MainView                 | RESULT_CREATE_NEW    | 1     | settings reset; open the editor      |
//   | MainView                 | RESULT_LOAD_PROJECT  | 2     | project opened and loaded; editor    |
//   | EditView                 | RESULT_CLOSE_PROJECT | 1     | back to the title screen             |
//   | EditView                 | RESULT_ANALYZE       | 2     | project saved with its inputs; analyse |
//   | EditView                 | RESULT_RENDER        | 3     | open the render screen               |
//   | AnalyzeView, RenderView  | RESULT_BACK          | 1     | back to the editor                   |
constexpr int32_t RESULT_NONE = 0;
constexpr int32_t RESULT_CREATE_NEW = 1;
constexpr int32_t RESULT_LOAD_PROJECT = 2;
constexpr int32_t RESULT_CLOSE_PROJECT = 1;
constexpr int32_t RESULT_ANALYZE = 2;
constexpr int32_t RESULT_RENDER = 3;
constexpr int32_t RESULT_BACK = 1;
