// The window, the main loop and the input state, on GLFW.
#include "ofAppRunner.h"

#include "RgbaColor.h"
#include "ofEvents.h"
#include "ofGL.h"
#include "ofGraphics.h"
#include "ofLog.h"

#include <GLFW/glfw3.h>

#include <atomic>
#include <bitset>
#include <cassert>
#include <chrono>
#include <cmath>
#include <exception>
#include <map>
#include <thread>
#include <unistd.h>

// X11 headers come last: their macros (None, Status, Bool) clash with ordinary names.
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>
#include <X11/Xlib.h>

struct ofAppGLFWWindowAccess {
    static GLFWwindow*& handle(ofAppGLFWWindow& w) { return w.handle_; }
    static ofGLFWWindowSettings& settings(ofAppGLFWWindow& w) { return w.settings_; }
};

namespace {
using Clock = std::chrono::steady_clock;

// Main thread only, like GLFW's window functions.
struct RunnerState {
    std::shared_ptr<ofAppGLFWWindow> window;
    std::string title;
    int frameRate = 60;
    RgbaColor background{0, 0, 0, 255};
    bool exitRequested = false;
    int mouseX = 0;
    int mouseY = 0;
    std::bitset<GLFW_MOUSE_BUTTON_LAST + 1> buttons;
    // Widgets poll the buttons once a frame, so a click shorter than a frame (a touchpad
    // tap) would pass unseen: a release that arrives in the same poll as its press is
    // held back until the next poll, so one frame sees the button down.
    std::bitset<GLFW_MOUSE_BUTTON_LAST + 1> pressedThisPoll;
    std::bitset<GLFW_MOUSE_BUTTON_LAST + 1> heldBackRelease;
    // A printable key's press arrives as its character right after the key callback;
    // the character is remembered for the key's release.
    int pendingKey = GLFW_KEY_UNKNOWN;
    int pendingScancode = 0;
    std::map<int, int> typedChars;
};

RunnerState& state() {
    static RunnerState s;
    return s;
}

GLFWwindow* handle() { return state().window ? state().window->getNativeHandle() : nullptr; }

void onGlfwError(int code, const char* description) {
    ofLogError("GLFW", std::string(description ? description : "unknown error") + " (" + std::to_string(code) + ")");
}

// Cursor positions come in window coordinates; the drawing area may have more pixels.
void toPixels(GLFWwindow* window, double x, double y, int& px, int& py) {
    int ww = 0, wh = 0, fw = 0, fh = 0;
    glfwGetWindowSize(window, &ww, &wh);
    glfwGetFramebufferSize(window, &fw, &fh);
    double sx = ww > 0 ? double(fw) / ww : 1.0;
    double sy = wh > 0 ? double(fh) / wh : 1.0;
    px = static_cast<int>(std::floor(x * sx));
    py = static_cast<int>(std::floor(y * sy));
}

void onCursor(GLFWwindow* window, double x, double y) {
    int px = 0, py = 0;
    toPixels(window, x, y, px, py);
    notifyMouseMoved(px, py);
}

void onMouseButton(GLFWwindow*, int button, int action, int) {
    RunnerState& s = state();
    if (button < 0 || static_cast<size_t>(button) >= s.buttons.size()) return;
    const auto b = static_cast<size_t>(button);
    if (action == GLFW_PRESS) {
        s.pressedThisPoll.set(b);
        s.heldBackRelease.reset(b);
        notifyMouseButton(button, true);
    } else if (s.pressedThisPoll.test(b)) {
        s.heldBackRelease.set(b);
    } else {
        notifyMouseButton(button, false);
    }
}

// Before each poll: the releases held back for the frame that has now seen their press.
void releaseHeldBackButtons() {
    RunnerState& s = state();
    for (size_t b = 0; b < s.heldBackRelease.size(); ++b)
        if (s.heldBackRelease.test(b)) notifyMouseButton(static_cast<int>(b), false);
    s.heldBackRelease.reset();
    s.pressedThisPoll.reset();
}

void onKey(GLFWwindow*, int key, int scancode, int action, int) {
    RunnerState& s = state();
    int mapped = ofKeyFromGlfw(key);
    if (action == GLFW_PRESS || action == GLFW_REPEAT) {
        if (mapped != 0) {
            notifyKeyPressed(mapped, key, scancode);
        } else {
            s.pendingKey = key;
            s.pendingScancode = scancode;
        }
    } else if (action == GLFW_RELEASE) {
        if (mapped != 0) {
            notifyKeyReleased(mapped, key, scancode);
        } else {
            auto it = s.typedChars.find(key);
            if (it != s.typedChars.end()) {
                int typed = it->second;
                s.typedChars.erase(it);
                notifyKeyReleased(typed, key, scancode);
            }
        }
    }
}

void onChar(GLFWwindow*, unsigned int codepoint) {
    RunnerState& s = state();
    int key = s.pendingKey;
    int scancode = s.pendingScancode;
    s.pendingKey = GLFW_KEY_UNKNOWN;
    s.pendingScancode = 0;
    if (key != GLFW_KEY_UNKNOWN) s.typedChars[key] = static_cast<int>(codepoint);
    notifyKeyPressed(static_cast<int>(codepoint), key, scancode);
}

// The window can be destroyed from outside (a window manager or session going away,
// xdotool windowclose). Xlib's own error handler would exit() from inside whichever
// X call comes next, on any thread, running static destructors under the analysis
// threads; GDK's handler, once a dialog has started GTK, ignores errors on our
// connection, and the program would go on without a window. So errors on our
// connection come here: those about our window mark it gone and the loop ends as on a
// close. Errors on other connections (GDK's) go to the handler that was there before.
// The handler may run on any thread that uses the connection.
namespace xwatch {
std::atomic<Display*> display{nullptr};
std::atomic<unsigned long> window{0};
std::atomic<bool> lost{false};
std::atomic<XErrorHandler> previous{nullptr};
std::atomic<XIOErrorHandler> previousIo{nullptr};

int onError(Display* d, XErrorEvent* e) {
    if (d && d == display.load()) {
        if (e->resourceid == window.load() && (e->error_code == BadWindow || e->error_code == BadDrawable)) {
            if (!lost.exchange(true)) ofLogError("ofAppRunner", "the window was destroyed from outside; closing");
        } else if (!lost.load()) {
            ofLogWarning("ofAppRunner", "X error " + std::to_string(e->error_code) + " on request " +
                                            std::to_string(e->request_code) + ", ignored");
        }
        return 0;
    }
    const XErrorHandler next = previous.load();
    return next ? next(d, e) : 0;
}

// The connection itself is gone: nothing of the window system can be used any more, and
// Xlib exits when this returns. Leave at once, without running destructors that other
// threads may still be using; the project file keeps what was committed.
int onIoError(Display*) {
    static const char text[] = "[fatal] ofAppRunner: the connection to the X server was lost\n";
    if (write(2, text, sizeof text - 1) < 0) {
        // Nothing more can be said.
    }
    _exit(1);
}

// (Re)installs both handlers; called every frame because GLFW resets the error handler
// to Xlib's after creating a window, and GTK sets its own when it starts.
void install() {
    const XErrorHandler was = XSetErrorHandler(onError);
    if (was != onError) previous = was;
    const XIOErrorHandler wasIo = XSetIOErrorHandler(onIoError);
    if (wasIo != onIoError) previousIo = wasIo;
}

void watch(GLFWwindow* w) {
    lost = false;
    display = glfwGetX11Display();
    window = static_cast<unsigned long>(glfwGetX11Window(w));
    install();
}

// After GLFW has closed its connection: the handlers that were there before come back.
void stop() {
    if (!display.load()) return;
    display = nullptr;
    window = 0;
    XSetErrorHandler(previous.exchange(nullptr));
    XSetIOErrorHandler(previousIo.exchange(nullptr));
}
}  // namespace xwatch

void shutDown() {
    RunnerState& s = state();
    if (s.window) {
        GLFWwindow*& window = ofAppGLFWWindowAccess::handle(*s.window);
        if (window) glfwDestroyWindow(window);
        window = nullptr;
        s.window.reset();
    }
    glfwTerminate();
    xwatch::stop();
    // Images and buffers destroyed after this ask GLFW for the current context; with no
    // callback the "not initialized" answer stays quiet.
    glfwSetErrorCallback(nullptr);
    s.buttons.reset();
    s.pressedThisPoll.reset();
    s.heldBackRelease.reset();
    s.typedChars.clear();
    s.pendingKey = GLFW_KEY_UNKNOWN;
}
}

std::shared_ptr<ofAppGLFWWindow> ofCreateWindow(const ofGLFWWindowSettings& settings) {
    RunnerState& s = state();
    if (s.window) {
        ofLogError("ofCreateWindow", "the window exists already");
        return nullptr;
    }
    glfwSetErrorCallback(onGlfwError);
    if (!glfwInit()) {
        ofLogError("ofCreateWindow", "cannot initialise GLFW (is there a display?)");
        return nullptr;
    }
    glfwDefaultWindowHints();
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, settings.glVersionMajor);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, settings.glVersionMinor);
    if (settings.glVersionMajor * 10 + settings.glVersionMinor >= 32) {
        glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_COMPAT_PROFILE);
    }
    glfwWindowHint(GLFW_SAMPLES, settings.numSamples > 0 ? settings.numSamples : 0);
    glfwWindowHint(GLFW_DOUBLEBUFFER, settings.doubleBuffering ? GLFW_TRUE : GLFW_FALSE);
    glfwWindowHint(GLFW_RED_BITS, settings.redBits);
    glfwWindowHint(GLFW_GREEN_BITS, settings.greenBits);
    glfwWindowHint(GLFW_BLUE_BITS, settings.blueBits);
    glfwWindowHint(GLFW_ALPHA_BITS, settings.alphaBits);
    glfwWindowHint(GLFW_DEPTH_BITS, settings.depthBits);
    glfwWindowHint(GLFW_STENCIL_BITS, settings.stencilBits);
    glfwWindowHint(GLFW_STEREO, settings.stereo ? GLFW_TRUE : GLFW_FALSE);
    glfwWindowHint(GLFW_VISIBLE, settings.visible ? GLFW_TRUE : GLFW_FALSE);
    glfwWindowHint(GLFW_DECORATED, settings.decorated ? GLFW_TRUE : GLFW_FALSE);
    glfwWindowHint(GLFW_RESIZABLE, settings.resizable ? GLFW_TRUE : GLFW_FALSE);

    GLFWmonitor* monitor = nullptr;
    int width = settings.width;
    int height = settings.height;
    if (settings.windowMode == OF_FULLSCREEN) {
        int count = 0;
        GLFWmonitor** monitors = glfwGetMonitors(&count);
        if (monitors && count > 0) {
            monitor = monitors[settings.monitor >= 0 && settings.monitor < count ? settings.monitor : 0];
            // Full screen means the monitor's own mode, whatever size was asked.
            if (const GLFWvidmode* mode = glfwGetVideoMode(monitor)) {
                width = mode->width;
                height = mode->height;
            }
        }
    }
    GLFWwindow* window = glfwCreateWindow(width, height, s.title.c_str(), monitor, settings.shareContextWith);
    if (!window) {
        ofLogError("ofCreateWindow", "cannot create a " + std::to_string(width) + "x" + std::to_string(height) +
                                         " window with an OpenGL " + std::to_string(settings.glVersionMajor) + "." +
                                         std::to_string(settings.glVersionMinor) + " context");
        return nullptr;
    }
    glfwMakeContextCurrent(window);
    if (!ofInitGL()) {
        glfwMakeContextCurrent(nullptr);
        glfwDestroyWindow(window);
        return nullptr;
    }
    if (settings.iconified) glfwIconifyWindow(window);
    glfwSwapInterval(1);
    glfwSetCursorPosCallback(window, onCursor);
    glfwSetMouseButtonCallback(window, onMouseButton);
    glfwSetKeyCallback(window, onKey);
    glfwSetCharCallback(window, onChar);
    enableAlphaBlending();

    auto result = std::make_shared<ofAppGLFWWindow>();
    ofAppGLFWWindowAccess::handle(*result) = window;
    ofAppGLFWWindowAccess::settings(*result) = settings;
    s.window = result;
    s.exitRequested = false;
    return result;
}

int runApp(ofBaseApp* app) {
    assert(app && "runApp() needs an application");
    RunnerState& s = state();
    GLFWwindow* window = handle();
    if (!window) {
        ofLogError("runApp", "there is no window: ofCreateWindow must succeed first");
        delete app;
        return 1;
    }
    int result = 0;
    auto fatal = [&](const char* where, const char* what) {
        ofLogFatalError("runApp", std::string("exception in ") + where + ": " + what);
        result = 1;
    };
    const char* stage = "setup";
    xwatch::watch(window);
    try {
        app->setup();
        Clock::time_point next = Clock::now();
        while (!glfwWindowShouldClose(window) && !s.exitRequested && !xwatch::lost) {
            xwatch::install();
            stage = "update";
            app->update();

            int w = 0, h = 0;
            glfwGetFramebufferSize(window, &w, &h);
            // A window found gone here has nothing left to draw into.
            if (xwatch::lost) break;
            setupScreenProjection(w, h);
            enableAlphaBlending();
            const RgbaColor& bg = s.background;
            glClearColor(bg.r / 255.0f, bg.g / 255.0f, bg.b / 255.0f, bg.a / 255.0f);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            stage = "draw";
            app->draw();

            if (!xwatch::lost) glfwSwapBuffers(window);
            releaseHeldBackButtons();
            glfwPollEvents();

            if (s.frameRate > 0) {
                auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / s.frameRate));
                next += period;
                Clock::time_point now = Clock::now();
                if (next > now) std::this_thread::sleep_until(next);
                else if (now - next > period) next = now;  // fell behind: do not race to catch up
            } else {
                next = Clock::now();
            }
        }
    } catch (const std::exception& e) {
        fatal(stage, e.what());
    } catch (...) {
        fatal(stage, "unknown exception");
    }
    try {
        app->exit();
    } catch (const std::exception& e) {
        fatal("exit", e.what());
    } catch (...) {
        fatal("exit", "unknown exception");
    }
    delete app;
    shutDown();
    return result;
}

void ofExit() { state().exitRequested = true; }

void setFrameRate(int fps) { state().frameRate = fps > 0 ? fps : 0; }
int getFrameRate() { return state().frameRate; }

void setBackground(int grey, int alpha) { setBackground(grey, grey, grey, alpha); }
void setBackground(int r, int g, int b, int a) { state().background = RgbaColor(r, g, b, a); }

void setWindowTitle(const std::string& title) {
    state().title = title;
    if (GLFWwindow* window = handle()) glfwSetWindowTitle(window, title.c_str());
}

namespace {
// A window destroyed from outside reports no size (GLFW would hand back whatever the
// failed query left).
void drawingArea(int& w, int& h) {
    w = 0;
    h = 0;
    GLFWwindow* window = handle();
    if (!window || xwatch::lost) return;
    glfwGetFramebufferSize(window, &w, &h);
    if (xwatch::lost) w = h = 0;
}
}  // namespace

int windowWidth() {
    int w = 0, h = 0;
    drawingArea(w, h);
    return w;
}

int windowHeight() {
    int w = 0, h = 0;
    drawingArea(w, h);
    return h;
}

GLFWwindow* nativeWindowHandle() { return handle(); }

int mouseX() { return state().mouseX; }
int mouseY() { return state().mouseY; }

bool isMousePressed(int button) {
    const auto& buttons = state().buttons;
    if (button == -1) return buttons.any();
    if (button < 0 || static_cast<size_t>(button) >= buttons.size()) return false;
    return buttons.test(static_cast<size_t>(button));
}

void notifyMouseMoved(int x, int y) {
    state().mouseX = x;
    state().mouseY = y;
}

void notifyMouseButton(int button, bool pressed) {
    auto& buttons = state().buttons;
    if (button < 0 || static_cast<size_t>(button) >= buttons.size()) return;
    buttons.set(static_cast<size_t>(button), pressed);
}

void notifyKeyPressed(int key) { notifyKeyPressed(key, 0, 0); }
void notifyKeyReleased(int key) { notifyKeyReleased(key, 0, 0); }

namespace {

void notifyKey(ofEvent<ofKeyEventArgs>& event, ofKeyEventArgs::Type type, int key, int keycode, int scancode) {
    ofKeyEventArgs args;
    args.type = type;
    args.key = key;
    args.keycode = keycode;
    args.scancode = scancode;
    event.notify(args);
}

}  // namespace

void notifyKeyPressed(int key, int keycode, int scancode) {
    notifyKey(coreEvents().keyPressed, ofKeyEventArgs::Pressed, key, keycode, scancode);
}

void notifyKeyReleased(int key, int keycode, int scancode) {
    notifyKey(coreEvents().keyReleased, ofKeyEventArgs::Released, key, keycode, scancode);
}

int ofKeyFromGlfw(int glfwKey) {
    if (glfwKey >= GLFW_KEY_F1 && glfwKey <= GLFW_KEY_F25) return OF_KEY_F1 + (glfwKey - GLFW_KEY_F1);
    switch (glfwKey) {
    case GLFW_KEY_ESCAPE: return OF_KEY_ESC;
    case GLFW_KEY_ENTER:
    case GLFW_KEY_KP_ENTER: return OF_KEY_RETURN;
    case GLFW_KEY_TAB: return OF_KEY_TAB;
    case GLFW_KEY_BACKSPACE: return OF_KEY_BACKSPACE;
    case GLFW_KEY_DELETE: return OF_KEY_DEL;
    case GLFW_KEY_LEFT: return OF_KEY_LEFT;
    case GLFW_KEY_UP: return OF_KEY_UP;
    case GLFW_KEY_RIGHT: return OF_KEY_RIGHT;
    case GLFW_KEY_DOWN: return OF_KEY_DOWN;
    case GLFW_KEY_HOME: return OF_KEY_HOME;
    case GLFW_KEY_END: return OF_KEY_END;
    case GLFW_KEY_PAGE_UP: return OF_KEY_PAGE_UP;
    case GLFW_KEY_PAGE_DOWN: return OF_KEY_PAGE_DOWN;
    case GLFW_KEY_INSERT: return OF_KEY_INSERT;
    case GLFW_KEY_LEFT_SHIFT:
    case GLFW_KEY_RIGHT_SHIFT: return OF_KEY_SHIFT;
    case GLFW_KEY_LEFT_CONTROL:
    case GLFW_KEY_RIGHT_CONTROL: return OF_KEY_CONTROL;
    case GLFW_KEY_LEFT_ALT:
    case GLFW_KEY_RIGHT_ALT: return OF_KEY_ALT;
    case GLFW_KEY_LEFT_SUPER:
    case GLFW_KEY_RIGHT_SUPER: return OF_KEY_SUPER;
    default: return 0;
    }
}
