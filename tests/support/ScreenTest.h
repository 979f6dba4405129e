// The fixture the screen tests start from: the program's window current, no mouse button
// held, the pointer outside the window and the drawing state a frame starts with.
#pragma once

#include "TestSupport.h"
#include "ofAppRunner.h"
#include "ofGraphics.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

class ScreenTest : public ::testing::Test {
protected:
    // Before the members of the test that derives from it: a screen lays itself out from
    // the window when it is made. Null when the window cannot be made (SetUp fails then).
    GLFWwindow* window = currentProgramWindow();

    // A test that sets up more calls this first, through ASSERT_NO_FATAL_FAILURE.
    void SetUp() override {
        ASSERT_NE(window, nullptr);
        for (int button = 0; button <= GLFW_MOUSE_BUTTON_LAST; ++button) notifyMouseButton(button, false);
        notifyMouseMoved(-100, -100);
        enableAlphaBlending();
        enableFill();
        ofSetColor(255);
    }

private:
    static GLFWwindow* currentProgramWindow() {
        GLFWwindow* w = hiddenProgramWindow();
        glfwMakeContextCurrent(w);
        return w;
    }
};
