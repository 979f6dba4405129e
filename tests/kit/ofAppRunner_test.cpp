// The window and its loop (each run in a child process, since the loop ends GLFW), the
// input state and the key codes.
#include "ofAppRunner.h"
#include "ofEvents.h"
#include "ofGL.h"
#include "ofGraphics.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace {
// CloseWindow, ExitCall and ThrowInDraw end the loop from the third draw. TypedKeys and QuickClick
// end it from update, once xdotool's input has arrived or after 1200 updates.
enum class Ending { CloseWindow, ExitCall, ThrowInDraw, TypedKeys, QuickClick };

// The loop runs in a child process of which the test judges only the exit code, so failed checks
// are gathered here and runLoop turns them into exit code 2.
std::string failures;
void check(bool ok, const std::string& what) {
    if (!ok) failures += what + "\n";
}

// Reads one pixel of the back buffer at kit coordinates (origin top left).
std::array<int, 3> backPixel(int x, int y) {
    unsigned char px[3] = {0, 0, 0};
    // draw runs before the buffers are swapped, so the frame in progress is in the back buffer.
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // GL counts rows from the bottom: in a window 48 high, y = 46 reads row 1.
    glReadPixels(x, windowHeight() - 1 - y, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, px);
    return {px[0], px[1], px[2]};
}

struct KeyRecorder {
    std::vector<int> pressed, released;
    void onPress(ofKeyEventArgs& a) { pressed.push_back(a.key); }
    void onRelease(ofKeyEventArgs& a) { released.push_back(a.key); }
};

// The callbacks check each other through the two counters: equal on entry to update, one apart
// until draw counts, equal again in exit.
class LoopApp : public ofBaseApp {
public:
    // Both flags are references to the caller's variables, because runApp has deleted the app by
    // the time they are read.
    LoopApp(Ending ending, bool& destroyed, bool& exited) : ending_(ending), destroyed_(destroyed), exited_(exited) {}
    ~LoopApp() override {
        // The listeners point into keys_, which dies with this object. Removal has to name the
        // same object, member and priority 0 as the registration in setup.
        coreEvents().keyPressed.remove(&keys_, &KeyRecorder::onPress, 0);
        coreEvents().keyReleased.remove(&keys_, &KeyRecorder::onRelease, 0);
        destroyed_ = true;
    }
    void setup() override {
        check(updates_ == 0 && draws_ == 0, "setup runs first");
        check(glfwGetCurrentContext() == nativeWindowHandle(), "the window's context is current in setup");
        setFrameRate(60);
        coreEvents().keyPressed.add(&keys_, &KeyRecorder::onPress, 0);
        coreEvents().keyReleased.add(&keys_, &KeyRecorder::onRelease, 0);
        setup_ = true;
    }
    void update() override {
        check(setup_ && updates_ == draws_, "update comes before each draw");
        ++updates_;
        // Real X key events into this window, so the char path is the one taken. On a
        // busy X server the first batch can go missing; it is sent again while none came.
        if (ending_ == Ending::TypedKeys && keys_.pressed.empty() && updates_ % 120 == 2) {
            // Sent at updates 2, 122, 242 and so on until a key arrives. The process id in the
            // title and the ^ and $ around it keep the keys out of other windows. The trailing &
            // lets the loop go on while xdotool searches and types.
            std::string cmd = "xdotool search --sync --name '^" + title() +
                              "$' key --window %1 7 BackSpace Delete Return a > /dev/null 2>&1 &";
            // With the command in the background, 0 means only that the shell launched it; whether
            // the keys came is judged by the recorder.
            check(std::system(cmd.c_str()) == 0, "xdotool started");
        }
        // A click from xdotool is far shorter than a frame: a frame must still see the
        // button down, and the next one see it up again.
        if (ending_ == Ending::QuickClick) {
            // -1 asks for any button.
            const bool down = isMousePressed(-1);
            if (down) sawDown_ = true;
            if (!sawDown_ && updates_ % 120 == 2) {
                // The point 10, 10 lies inside the 64 x 48 window, so the click lands in it.
                std::string cmd = "xdotool search --sync --name '^" + title() +
                                  "$' mousemove --window %1 10 10 click 1 > /dev/null 2>&1 &";
                check(std::system(cmd.c_str()) == 0, "xdotool started");
            }
            // Ends on the first update that finds the button up after a press was seen. After 1200
            // updates it gives up, and at least one of the two checks fails if no full click was
            // seen.
            if ((sawDown_ && !down) || updates_ > 1200) {
                check(sawDown_, "a frame saw the quick click's press");
                check(!down, "the next frame saw its release");
                ofExit();
            }
        }
        // A key's release follows its press, so five releases mean that the presses are in as
        // well. Giving up after 1200 updates leaves short lists, which the comparison reports.
        if (ending_ == Ending::TypedKeys && (keys_.released.size() >= 5 || updates_ > 1200)) {
            const std::vector<int> typed{'7', 8, 127, 13, 'a'};
            // A batch that was sent twice may give more than five keys, so only the first five
            // count. The min keeps the range inside a shorter list: three keys stay three and
            // compare unequal.
            auto first5 = [](const std::vector<int>& v) { return std::vector<int>(v.begin(), v.begin() + std::min<size_t>(5, v.size())); };
            check(first5(keys_.pressed) == typed, "typed keys pressed: " + list(keys_.pressed));
            check(first5(keys_.released) == typed, "typed keys released: " + list(keys_.released));
            ofExit();
        }
    }
    void draw() override {
        // Counted before anything can throw, so the third draw of ThrowInDraw is included and exit
        // still finds both counters equal.
        ++draws_;
        if (draws_ == 1) {
            check(windowWidth() == 64 && windowHeight() == 48, "drawing area 64 x 48");
            // Read before this frame draws anything, so the pixel shows the clear alone.
            check(backPixel(32, 24) == std::array<int, 3>{30, 60, 90}, "cleared to the background colour");
            GLint src = 0, dst = 0;
            glGetIntegerv(GL_BLEND_SRC_RGB, &src);
            glGetIntegerv(GL_BLEND_DST_RGB, &dst);
            check(glIsEnabled(GL_BLEND) && src == GL_SRC_ALPHA && dst == GL_ONE_MINUS_SRC_ALPHA, "normal alpha blending");
            ofSetColor(255, 0, 0);
            drawRectangle(0, 0, 4, 4);
            ofSetColor(0, 255, 0, 128);
            drawRectangle(60, 44, 4, 4);
            check(backPixel(1, 1) == std::array<int, 3>{255, 0, 0}, "origin at the top left");
            std::array<int, 3> mixed = backPixel(62, 46);
            // Green at alpha 128 over 30, 60, 90 gives about 255 x 0.5 + 60 x 0.5 = 158 for green
            // and 90 x 0.5 = 45 for blue. The ranges leave room for rounding; without blending,
            // green would be 255 and blue 0.
            check(mixed[1] > 140 && mixed[1] < 170 && mixed[2] > 35 && mixed[2] < 55, "blended bottom-right corner");
            // This is the bottom left corner, which the red rectangle would cover if y ran up.
            check(backPixel(1, 46) == std::array<int, 3>{30, 60, 90}, "y runs down");
            glDisable(GL_BLEND);  // a screen leaving blending off
            glMatrixMode(GL_MODELVIEW);
            glTranslatef(100, 100, 0);  // and the model-view moved
        }
        if (draws_ == 2) {
            check(glIsEnabled(GL_BLEND), "blending is on again next frame");
            float m[16];
            glGetFloatv(GL_MODELVIEW_MATRIX, m);
            // The matrix is stored by columns, so elements 12 and 13 are the x and y translation;
            // the first frame's move would show here as 100.
            check(m[12] == 0 && m[13] == 0, "each frame starts with the identity model-view");
        }
        if (draws_ == 3) {
            if (ending_ == Ending::CloseWindow) glfwSetWindowShouldClose(nativeWindowHandle(), GLFW_TRUE);
            if (ending_ == Ending::ExitCall) ofExit();
            // The exception must not escape runApp: runLoop expects the result 1, with exit called
            // and the app deleted as in the other endings.
            if (ending_ == Ending::ThrowInDraw) throw std::runtime_error("draw failed");
        }
    }
    void exit() override {
        const bool driven = ending_ == Ending::TypedKeys || ending_ == Ending::QuickClick;
        // The number of frames in an input-driven run depends on when xdotool's events arrive, so
        // there draws_ is compared with itself and passes. The other endings must stop after the
        // third frame, without a fourth.
        check(draws_ == (driven ? draws_ : 3), "three frames drawn");
        // This also holds when ofExit is called in update: the draw of that frame still takes
        // place.
        check(updates_ == draws_, "as many updates as draws");
        check(glfwGetCurrentContext() == nativeWindowHandle(), "the context is still current in exit");
        exited_ = true;
    }
    // The process id makes the title unique to this child; runLoop gives it to the window and the
    // xdotool commands search for it.
    static std::string title() { return "kit loop " + std::to_string(getpid()); }

private:
    static std::string list(const std::vector<int>& v) {
        std::string s;
        for (int k : v) s += std::to_string(k) + " ";
        return s;
    }
    Ending ending_;
    bool& destroyed_;
    bool& exited_;
    bool setup_ = false;
    bool sawDown_ = false;
    int updates_ = 0, draws_ = 0;
    KeyRecorder keys_;
};

// The whole life of the window in this process; the exit code tells the test.
int runLoop(Ending ending) {
    ofGLFWWindowSettings settings;
    settings.width = 64;
    settings.height = 48;
    settings.numSamples = 0;
    settings.resizable = false;
    setWindowTitle(LoopApp::title());
    auto window = ofCreateWindow(settings);
    // A code of its own tells a window that could not be created from failed checks, which give 2.
    if (!window) return 10;
    check(nativeWindowHandle() == window->getNativeHandle(), "the handle is the window's");
    check(!ofCreateWindow(settings), "a second window is refused");
    // Set before the loop starts, so that the first frame is already cleared to the colour draw
    // looks for.
    setBackground(30, 60, 90, 255);
    bool destroyed = false, exited = false;
    // runApp takes over the app and deletes it, so the results come back through the two local
    // flags.
    int rc = runApp(new LoopApp(ending, destroyed, exited));
    check(rc == (ending == Ending::ThrowInDraw ? 1 : 0), "runApp's result " + std::to_string(rc));
    check(exited && destroyed, "exit called, then the app deleted");
    // The test still holds the window object here; it is the native window behind it that the end
    // of the loop destroys.
    check(window->getNativeHandle() == nullptr && nativeWindowHandle() == nullptr, "the window is gone");
    check(windowWidth() == 0, "no drawing area without a window");
    if (!failures.empty()) {
        std::fputs(failures.c_str(), stderr);
        return 2;
    }
    return 0;
}
}

namespace {
// The child leaves by _exit: ending GLFW unloads the GL driver, which leaks a little
// on the way out, and that is not ours to report.
[[noreturn]] void runLoopAndExit(Ending ending) {
    int code = runLoop(ending);
    // _exit does not flush the stdio buffers, so the failure messages are pushed out first.
    std::fflush(stderr);
    _exit(code);
}
}

TEST(AppLoopDeathTest, RunsFramesAndShutsDownCleanly) {
    // In this style the child starts the test program afresh instead of continuing from a fork, so
    // each loop begins without GLFW or window state from the parent.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (Ending e : {Ending::CloseWindow, Ending::ExitCall, Ending::ThrowInDraw}) {
        // The empty pattern accepts whatever is on stderr; the exit code alone decides, and the
        // loop's ending is added to the message.
        EXPECT_EXIT(runLoopAndExit(e), ::testing::ExitedWithCode(0), "") << int(e);
    }
}

TEST(AppLoopDeathTest, TypedKeysArriveAsCharactersAndKitCodes) {
    if (std::system("command -v xdotool > /dev/null 2>&1") != 0) GTEST_SKIP() << "xdotool is not installed";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(runLoopAndExit(Ending::TypedKeys), ::testing::ExitedWithCode(0), "");
}

TEST(AppLoopDeathTest, AClickShorterThanAFrameIsSeen) {
    if (std::system("command -v xdotool > /dev/null 2>&1") != 0) GTEST_SKIP() << "xdotool is not installed";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(runLoopAndExit(Ending::QuickClick), ::testing::ExitedWithCode(0), "");
}

// Result 1 is also what a throwing draw gives, so the flags are needed to show that setup did not
// run and that the app was still deleted.
TEST(AppLoop, WithoutAWindowTheAppIsDeletedUnrun) {
    struct App : ofBaseApp {
        bool* deleted;
        bool* ran;
        App(bool* d, bool* r) : deleted(d), ran(r) {}
        ~App() override { *deleted = true; }
        void setup() override { *ran = true; }
    };
    bool deleted = false, ran = false;
    EXPECT_EQ(runApp(new App(&deleted, &ran)), 1);
    EXPECT_TRUE(deleted);
    EXPECT_FALSE(ran);
    EXPECT_EQ(nativeWindowHandle(), nullptr);
}

TEST(Input, MouseButtonsAndPosition) {
    struct Step {
        int button;
        bool pressed;
        bool any, left, right, middle;
    };
    // The steps build on each other. After 0 and 2 are pressed and 0 is released, only the middle
    // button is down; the unknown buttons 99 and -3 leave that as it is. The last step releases
    // everything, so no button stays down for later tests.
    const Step steps[] = {{0, true, true, true, false, false},   {2, true, true, true, false, true},
                          {0, false, true, false, false, true},  {99, true, true, false, false, true},
                          {-3, true, true, false, false, true},  {2, false, false, false, false, false},
                          {1, true, true, false, true, false},   {1, false, false, false, false, false}};
    EXPECT_FALSE(isMousePressed(-1));
    for (const auto& s : steps) {
        notifyMouseButton(s.button, s.pressed);
        EXPECT_EQ(isMousePressed(-1), s.any) << s.button << " " << s.pressed;
        // Without an argument the question is the same as with -1.
        EXPECT_EQ(isMousePressed(), s.any);
        EXPECT_EQ(isMousePressed(0), s.left);
        EXPECT_EQ(isMousePressed(1), s.right);
        EXPECT_EQ(isMousePressed(2), s.middle);
        EXPECT_FALSE(isMousePressed(99));
    }
    notifyMouseMoved(1279, 799);
    EXPECT_EQ(mouseX(), 1279);
    EXPECT_EQ(mouseY(), 799);
}

TEST(Input, KeysThatTypeNoCharacterGetKitCodes) {
    struct Case {
        int glfw, kit;
    };
    // A result of 0 means that the key has no code of its own here. F12 is F1 + 11, so the
    // function key codes are consecutive.
    const Case cases[] = {{GLFW_KEY_BACKSPACE, 8},       {GLFW_KEY_DELETE, 127},       {GLFW_KEY_ENTER, 13},
                          {GLFW_KEY_KP_ENTER, 13},       {GLFW_KEY_ESCAPE, 27},        {GLFW_KEY_TAB, 9},
                          {GLFW_KEY_LEFT, OF_KEY_LEFT},  {GLFW_KEY_DOWN, OF_KEY_DOWN}, {GLFW_KEY_HOME, OF_KEY_HOME},
                          {GLFW_KEY_F1, OF_KEY_F1},      {GLFW_KEY_F12, OF_KEY_F1 + 11},
                          {GLFW_KEY_RIGHT_SHIFT, OF_KEY_SHIFT}, {GLFW_KEY_LEFT_CONTROL, OF_KEY_CONTROL},
                          // Keys that type a character arrive as that character instead.
                          {GLFW_KEY_7, 0}, {GLFW_KEY_A, 0}, {GLFW_KEY_SPACE, 0}, {GLFW_KEY_KP_5, 0},
                          {GLFW_KEY_UNKNOWN, 0}};
    for (const auto& c : cases) EXPECT_EQ(ofKeyFromGlfw(c.glfw), c.kit) << c.glfw;
    // At 256 or above, the code cannot be confused with a one-byte character.
    EXPECT_GE(OF_KEY_LEFT, 256);
}
