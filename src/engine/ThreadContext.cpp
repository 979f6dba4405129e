// The analysis worker's hidden window and its OpenGL context scope.
#include "ThreadContext.h"

#include "ofGL.h"
#include "ofLog.h"

#include <GLFW/glfw3.h>

GLFWwindow* threadWindow = nullptr;

bool createThreadWindow(bool share) {
    if (threadWindow) return true;
    GLFWwindow* current = glfwGetCurrentContext();
    // Hidden from the start, so it never flashes on screen; the hint is put back for
    // whatever window the program creates next.
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    threadWindow = glfwCreateWindow(1, 1, "Thread", nullptr, share ? current : nullptr);
    glfwWindowHint(GLFW_VISIBLE, GLFW_TRUE);
    if (!threadWindow) {
        // Shutting GLFW down here would take the main window with it; instead every
        // analysis run ends at once with a message (see ofxTarsinoMain).
        ofLogError("createThreadWindow", "cannot create the hidden window for the analysis");
        return false;
    }
    glfwHideWindow(threadWindow);
    return true;
}

ScopedThreadContext::ScopedThreadContext() {
    if (!threadWindow) return;
    glfwMakeContextCurrent(threadWindow);
    ok_ = glfwGetCurrentContext() == threadWindow && ofInitGL();
}

ScopedThreadContext::~ScopedThreadContext() {
    if (threadWindow) glfwMakeContextCurrent(nullptr);
}
