// The analysis worker's hidden window and the scope in which its OpenGL context is current.
#pragma once

struct _XDisplay;

// The hidden 1 × 1 window "Thread" whose context the analysis worker draws in. It lives on
// a connection to the X server of its own, so that the driver gives the worker a renderer
// of its own too (see createThreadWindow). Never destroyed: it ends with the process.
struct ThreadWindow {
    _XDisplay* display = nullptr;  // the worker's own connection
    unsigned long window = 0;      // an X window id, never mapped
    void* context = nullptr;       // its GLXContext
};

// Null until createThreadWindow has run, and null when it failed.
extern ThreadWindow* threadWindow;

// Creates the hidden window "Thread" (once; later calls return at once). With share true
// its context is made on the main window's connection and shares objects with the context
// current on the calling thread; the program passes false: its own connection, sharing
// nothing. Mesa's software renderer spreads every drawing over all cores, which costs the
// worker's many tiny drawings and read-backs ten times the drawing itself; its renderer
// reads LP_NUM_THREADS once per connection, so the worker's own connection is made with
// LP_NUM_THREADS=0 (drawing on the worker's thread) unless the user has set it, while the
// main window keeps every core for the large render tiles. Drawn pixels do not depend on
// the thread count. Main thread only, after glfwInit and after the main window exists.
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
