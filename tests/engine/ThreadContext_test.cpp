// The worker's hidden window and the scope that makes its context current on a thread.
#include "EngineTestSupport.h"
#include "ThreadContext.h"

#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>
#include <GL/glx.h>
#include <X11/Xlib.h>

#include <string>
#include <thread>

using namespace enginetest;

// Checks the window from the test thread through plain Xlib calls, then hands its context to a
// second thread and records there what the assertions after the join compare.
TEST(ThreadContext, HiddenWindowIsCreatedOnceAndServesAnotherThread) {
    ensureThreadWindow();
    ThreadWindow* window = threadWindow;
    ASSERT_NE(window, nullptr);
    XWindowAttributes attributes{};
    ASSERT_TRUE(XGetWindowAttributes(window->display, window->window, &attributes));
    EXPECT_EQ(attributes.map_state, IsUnmapped);
    EXPECT_EQ(attributes.width, 1);
    char* name = nullptr;
    ASSERT_TRUE(XFetchName(window->display, window->window, &name));
    // The name is copied into a std::string for the comparison, and EXPECT rather than ASSERT lets
    // a mismatch still reach the XFree below.
    EXPECT_EQ(std::string(name), "Thread");
    XFree(name);
    EXPECT_NE(window->display, glfwGetX11Display()) << "a connection of its own";
    EXPECT_TRUE(createThreadWindow(false));
    EXPECT_EQ(threadWindow, window) << "a second call keeps the first window";

    // Plain variables are enough here: the worker writes them, and the test thread reads them only
    // after join.
    bool ok = false, currentInside = false, noneAfter = false;
    GLenum status = 0;
    std::thread worker([&] {
        {
            // The inner block ends this scope while the thread is still running, so noneAfter sees
            // the state its destructor leaves.
            ScopedThreadContext context;
            ok = context.ok();
            currentInside = glXGetCurrentContext() == window->context && ofCurrentContext() == window->context;
            // The context draws: a cleared frame buffer reads back its colour.
            ofFbo fbo;
            if (fbo.allocate(4, 4, GL_RGB, 0)) {
                fbo.begin(true);
                glClearColor(1, 0, 0, 1);
                glClear(GL_COLOR_BUFFER_BIT);
                fbo.end();
                ofPixels pixels;
                fbo.readPixels(pixels, 0);
                // A clear to red 1.0 reads back as byte 255 with green 0; GL_INVALID_VALUE is only
                // a marker for a mismatch, not a result of glGetError.
                status = pixels.isAllocated() && pixels.data()[0] == 255 && pixels.data()[1] == 0 ? GL_NO_ERROR
                                                                                                  : GL_INVALID_VALUE;
            }
        }
        noneAfter = glXGetCurrentContext() == nullptr;
    });
    worker.join();
    EXPECT_TRUE(ok);
    EXPECT_TRUE(currentInside);
    EXPECT_EQ(status, static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_TRUE(noneAfter);
    // The test thread's own context was not touched.
    useMainContext();
    EXPECT_EQ(glfwGetCurrentContext(), mainContext().window());
}
