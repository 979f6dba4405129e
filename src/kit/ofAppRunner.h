// The window, the main loop and the input state. Main thread only.
#pragma once

#include <memory>
#include <string>

struct GLFWwindow;

enum ofWindowMode { OF_WINDOW = 0, OF_FULLSCREEN = 1 };

struct ofGLFWWindowSettings {
    int width = 1024;
    int height = 768;
    ofWindowMode windowMode = OF_WINDOW;
    int glVersionMajor = 2;
    int glVersionMinor = 1;
    int numSamples = 4;
    bool doubleBuffering = true;
    int redBits = 8, greenBits = 8, blueBits = 8, alphaBits = 8;
    int depthBits = 24;
    int stencilBits = 0;
    bool stereo = false;
    bool visible = true;
    bool iconified = false;
    bool decorated = true;
    bool resizable = true;
    int monitor = 0;
    GLFWwindow* shareContextWith = nullptr;
};

// The application: the loop calls setup once, then update and draw every frame.
class ofBaseApp {
public:
    virtual ~ofBaseApp() = default;
    virtual void setup() {}
    virtual void update() {}
    virtual void draw() {}
    virtual void exit() {}
};

// The one window. The kit keeps it; a reference only looks at it (null handle once
// the loop has ended and the window is gone).
class ofAppGLFWWindow {
public:
    GLFWwindow* getNativeHandle() const { return handle_; }
    const ofGLFWWindowSettings& getSettings() const { return settings_; }

private:
    friend struct ofAppGLFWWindowAccess;  // the loop's own code
    GLFWwindow* handle_ = nullptr;
    ofGLFWWindowSettings settings_;
};

// Creates the window and its OpenGL context (a compatibility context of the asked
// version), makes the context current on the calling thread and loads OpenGL. The
// context starts with the kit's normal alpha blending on. Returns null (and logs)
// when no window can be made, or when the window exists already.
std::shared_ptr<ofAppGLFWWindow> ofCreateWindow(const ofGLFWWindowSettings& settings);

// Takes ownership of app and runs the loop until the window is closed (or ofExit, or
// the window is destroyed from outside, which ends the loop the same way; a lost X
// connection ends the process at once with status 1, running no destructors):
// setup once; then per frame update, the automatic background clear, draw, buffer swap,
// event polling and the wait for the frame rate. Each frame's clear and draw start with
// the screen projection of the window and the kit's normal alpha blending.
// Destroys app (calling exit first), then the window, then ends GLFW. Returns 0; 1 when
// there is no window (app is deleted unrun) or when an exception left setup, update or
// draw (it is logged as a fatal error and the program shuts down in the same order).
int runApp(ofBaseApp* app);

// Ends the loop after the current frame.
void ofExit();

void setFrameRate(int fps);           // default 60; 0 (or less) runs unthrottled
int getFrameRate();
// The colour the loop clears the window to before every draw; default opaque black.
void setBackground(int grey, int alpha);
void setBackground(int r, int g, int b, int a);
void setWindowTitle(const std::string& title);
int windowWidth();                    // drawing area, pixels
int windowHeight();
GLFWwindow* nativeWindowHandle();     // null before ofCreateWindow

// Input state, as the window reports it. The notify functions are how the window's
// callbacks feed the state; a test may drive them directly in the same way.
int mouseX();
int mouseY();
// button -1: whether any button is held; otherwise that button (0 left, 1 right, 2 middle).
bool isMousePressed(int button = -1);
void notifyMouseMoved(int x, int y);
void notifyMouseButton(int button, bool pressed);
// Sends the key-pressed or key-released event of coreEvents() (ofKeyEventArgs key codes),
// with the window system's key code and scan code where known.
void notifyKeyPressed(int key);
void notifyKeyReleased(int key);
void notifyKeyPressed(int key, int keycode, int scancode);
void notifyKeyReleased(int key, int keycode, int scancode);

// The kit's key code (ofKeyEventArgs) for a GLFW key that types no character: return,
// escape, tab, backspace, delete, arrows, function keys, modifiers... 0 for a key that
// types a character (its press comes with the character itself) or that has no code.
int ofKeyFromGlfw(int glfwKey);
