// The analysis worker's hidden window and its OpenGL context scope.
#include "ThreadContext.h"

#include "ScopedEnvDefault.h"
#include "ofGL.h"
#include "ofLog.h"

#include <GLFW/glfw3.h>
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>
#include <GL/glx.h>
#include <X11/Xlib.h>

ThreadWindow* threadWindow = nullptr;

namespace {

// A 1 × 1 unmapped window and a context on `display`; null on failure. The window only
// gives the context somewhere to be current: the worker draws into frame buffers.
ThreadWindow* makeHiddenWindow(Display* display, GLXContext shareWith) {
    if (!glXQueryExtension(display, nullptr, nullptr)) return nullptr;
    const int attributes[] = {GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT, GLX_RENDER_TYPE, GLX_RGBA_BIT,
                              GLX_RED_SIZE,      8,              GLX_GREEN_SIZE,  8,
                              GLX_BLUE_SIZE,     8,              None};
    int count = 0;
    GLXFBConfig* configs = glXChooseFBConfig(display, DefaultScreen(display), attributes, &count);
    if (!configs || count == 0) {
        if (configs) XFree(configs);
        return nullptr;
    }
    const GLXFBConfig config = configs[0];
    XFree(configs);
    XVisualInfo* visual = glXGetVisualFromFBConfig(display, config);
    if (!visual) return nullptr;
    const Window root = RootWindow(display, visual->screen);
    XSetWindowAttributes windowAttributes{};
    windowAttributes.colormap = XCreateColormap(display, root, visual->visual, AllocNone);
    const Window window = XCreateWindow(display, root, 0, 0, 1, 1, 0, visual->depth, InputOutput, visual->visual,
                                        CWColormap, &windowAttributes);
    XFree(visual);
    if (!window) {
        XFreeColormap(display, windowAttributes.colormap);
        return nullptr;
    }
    XStoreName(display, window, "Thread");
    const GLXContext context = glXCreateNewContext(display, config, GLX_RGBA_TYPE, shareWith, True);
    if (!context) {
        XDestroyWindow(display, window);
        return nullptr;
    }
    XSync(display, False);
    return new ThreadWindow{display, window, context};
}

}  // namespace

bool createThreadWindow(bool share) {
    if (threadWindow) return true;
    if (share) {
        // Objects are shared only within one connection's renderer.
        Display* display = glfwGetX11Display();
        if (display) threadWindow = makeHiddenWindow(display, glXGetCurrentContext());
    } else {
        // The renderer of a new connection starts on the first GLX call for it.
        ScopedEnvDefault oneThread("LP_NUM_THREADS", "0");
        if (Display* display = XOpenDisplay(nullptr)) {
            threadWindow = makeHiddenWindow(display, nullptr);
            if (!threadWindow) XCloseDisplay(display);
        }
    }
    if (!threadWindow) {
        // Shutting GLFW down here would take the main window with it; instead every
        // analysis run ends at once with a message (see ofxTarsinoMain).
        ofLogError("createThreadWindow", "cannot create the hidden window for the analysis");
        return false;
    }
    return true;
}

ScopedThreadContext::ScopedThreadContext() {
    if (!threadWindow) return;
    const auto context = static_cast<GLXContext>(threadWindow->context);
    glXMakeCurrent(threadWindow->display, threadWindow->window, context);
    ok_ = glXGetCurrentContext() == context && ofInitGL();
}

ScopedThreadContext::~ScopedThreadContext() {
    if (threadWindow) glXMakeCurrent(threadWindow->display, None, nullptr);
}
