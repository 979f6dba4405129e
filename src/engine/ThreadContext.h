// The analysis worker's hidden window and the scope in which its OpenGL context is current.
#pragma once

struct GLFWwindow;

// The hidden 1 × 1 window whose context the analysis worker draws in; null until
// createThreadWindow has run, and null when it failed. Never destroyed: it ends with GLFW.
extern GLFWwindow* threadWindow;

// Creates the hidden window "Thread" (once; later calls return at once). With share true
// its context shares objects with the context current on the calling thread; the program
// passes false. Main thread only, after glfwInit and after the main window exists.
// Returns whether threadWindow exists. Does not throw.
bool createThreadWindow(bool share);

// Makes threadWindow's context current on the calling thread while the object lives, and
// loads the OpenGL entry points on first use; on destruction no context is current on
// that thread. The context must not be current on another thread at the same time.
class ScopedThreadContext {
public:
    ScopedThreadContext();
    ~ScopedThreadContext();
    ScopedThreadContext(const ScopedThreadContext&) = delete;
    ScopedThreadContext& operator=(const ScopedThreadContext&) = delete;

    // False when there is no hidden window or its entry points could not be loaded:
    // nothing may be drawn then.
    bool ok() const { return ok_; }

private:
    bool ok_ = false;
};
