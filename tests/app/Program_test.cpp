// Tests of the program as started: its window as the X server sees it, a clean close, and
// the exit code when no window can be made.
#include "TestSupport.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

// Last: Xlib's macros (None, Bool, True...) would break the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

std::string programPath() {
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "rivozevovo").string();
}

// Starts the program with stdout and stderr in files; without a display when noDisplay.
pid_t startProgram(const std::string& out, const std::string& err, bool noDisplay) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(o, 1);
    dup2(e, 2);
#if defined(__SANITIZE_ADDRESS__)
    // The system libraries' caches kept at exit would turn the exit code into the leak
    // checker's; our own code's leaks are checked in-process by the application's tests.
    const char* asan = getenv("ASAN_OPTIONS");
    const std::string options = std::string(asan ? asan : "") + (asan && *asan ? ":" : "") + "detect_leaks=0";
    setenv("ASAN_OPTIONS", options.c_str(), 1);
#endif
#if defined(__SANITIZE_THREAD__)
    // llvmpipe's own threads are not instrumented; rasterising on the drawing thread
    // keeps their locking out of the report.
    setenv("LP_NUM_THREADS", "0", 1);
#endif
    if (noDisplay) {
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
    }
    const std::string path = programPath();
    execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
    _exit(127);
}

// Waits for the child; -1 when it is still running after the bound (then it is killed).
int waitExit(pid_t pid, int seconds) {
    for (int i = 0; i < seconds * 20; ++i) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
}

// The few Xlib calls the test needs, loaded at run time: the test program is not linked
// against libX11 itself.
struct Xlib {
    void* lib = dlopen("libX11.so.6", RTLD_NOW);
    template <typename F>
    F get(const char* name) const { return reinterpret_cast<F>(dlsym(lib, name)); }
    decltype(&XOpenDisplay) openDisplay = get<decltype(&XOpenDisplay)>("XOpenDisplay");
    decltype(&XCloseDisplay) closeDisplay = get<decltype(&XCloseDisplay)>("XCloseDisplay");
    decltype(&XQueryTree) queryTree = get<decltype(&XQueryTree)>("XQueryTree");
    decltype(&XFetchName) fetchName = get<decltype(&XFetchName)>("XFetchName");
    decltype(&XFree) free = get<decltype(&XFree)>("XFree");
    decltype(&XGetWindowAttributes) attributes = get<decltype(&XGetWindowAttributes)>("XGetWindowAttributes");
    decltype(&XGetWMNormalHints) normalHints = get<decltype(&XGetWMNormalHints)>("XGetWMNormalHints");
    decltype(&XAllocSizeHints) allocSizeHints = get<decltype(&XAllocSizeHints)>("XAllocSizeHints");
    decltype(&XInternAtom) internAtom = get<decltype(&XInternAtom)>("XInternAtom");
    decltype(&XSendEvent) sendEvent = get<decltype(&XSendEvent)>("XSendEvent");
    decltype(&XFlush) flush = get<decltype(&XFlush)>("XFlush");
    decltype(&XGetWindowProperty) getProperty = get<decltype(&XGetWindowProperty)>("XGetWindowProperty");
    decltype(&XSetErrorHandler) setErrorHandler = get<decltype(&XSetErrorHandler)>("XSetErrorHandler");

    bool ok() const {
        return lib && openDisplay && closeDisplay && queryTree && fetchName && free && attributes && normalHints &&
               allocSizeHints && internAtom && sendEvent && flush && getProperty && setErrorHandler;
    }
    ~Xlib() {
        if (lib) dlclose(lib);
    }

    // The process that owns a window, as the window says (_NET_WM_PID), or 0.
    long ownerPid(Display* d, Window w) const {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, left = 0;
        unsigned char* data = nullptr;
        long pid = 0;
        if (getProperty(d, w, internAtom(d, "_NET_WM_PID", False), 0, 1, False, AnyPropertyType, &type, &format,
                        &items, &left, &data) == Success && data) {
            if (format == 32 && items == 1) pid = *reinterpret_cast<long*>(data);
            free(data);
        }
        return pid;
    }

    // A top-level window of process pid with the given name, or 0. Other test programs
    // running beside this one open windows of the same name.
    Window find(Display* d, const char* name, pid_t pid) const {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        Window found = 0;
        if (!queryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) return 0;
        for (unsigned i = 0; i < count && !found; ++i) {
            char* title = nullptr;
            if (fetchName(d, children[i], &title) && title) {
                if (std::strcmp(title, name) == 0 && ownerPid(d, children[i]) == pid) found = children[i];
                free(title);
            }
        }
        if (children) free(children);
        return found;
    }

    // What a window manager sends when the user closes the window.
    void askToClose(Display* d, Window w) const {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = w;
        event.xclient.message_type = internAtom(d, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(internAtom(d, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        sendEvent(d, w, False, NoEventMask, &event);
        flush(d);
    }
};

// The started program's window; 0 when none showed. The title is set in setup, after
// the window exists; the bound only ends a broken start.
Window programWindow(const Xlib& x, Display* display, pid_t pid) {
    Window window = 0;
    for (int i = 0; i < 400 && !window; ++i) {
        window = x.find(display, "RIVOZEVOVO", pid);
        if (!window) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return window;
}

TEST(Program, OpensItsFixedSizeTitledWindowAndEndsCleanlyWhenClosed) {
    if (!std::filesystem::exists(programPath())) GTEST_SKIP() << "rivozevovo is not built";
    Xlib x;
    ASSERT_TRUE(x.ok()) << "libX11 could not be loaded";
    // Windows of other programs come and go while the tree is read; asking about one that
    // is gone is an X error, which must not end the test program.
    x.setErrorHandler([](Display*, XErrorEvent*) { return 0; });
    Display* display = x.openDisplay(nullptr);
    ASSERT_NE(display, nullptr) << "the tests run inside an X server";

    TempDir dir;
    const pid_t pid = startProgram(dir.file("out.txt"), dir.file("err.txt"), false);
    const Window window = programWindow(x, display, pid);
    ASSERT_NE(window, 0u) << "no window titled RIVOZEVOVO; stderr: " << readBytes(dir.file("err.txt"));

    XWindowAttributes attributes{};
    ASSERT_TRUE(x.attributes(display, window, &attributes));
    EXPECT_EQ(attributes.width, 1280);
    EXPECT_EQ(attributes.height, 800);
    EXPECT_EQ(attributes.map_state, IsViewable);

    // Not resizable: the window asks for a minimum and a maximum of its own size.
    XSizeHints* hints = x.allocSizeHints();
    long supplied = 0;
    ASSERT_TRUE(x.normalHints(display, window, hints, &supplied));
    EXPECT_TRUE((hints->flags & PMinSize) && (hints->flags & PMaxSize));
    EXPECT_EQ(hints->min_width, 1280);
    EXPECT_EQ(hints->max_width, 1280);
    EXPECT_EQ(hints->min_height, 800);
    EXPECT_EQ(hints->max_height, 800);
    x.free(hints);

    x.askToClose(display, window);
    EXPECT_EQ(waitExit(pid, 20), 0) << "stderr: " << readBytes(dir.file("err.txt"));
    x.closeDisplay(display);
}

// Runs a shell command quietly; true when it succeeded.
bool shell(const std::string& command) { return std::system((command + " > /dev/null 2>&1").c_str()) == 0; }

// Destroying the window outright (as a window manager or a session going away does)
// ends the program as a close does: before any dialog, with Xlib's own error handling,
// and after one, once GTK has put its own in place.
TEST(ProgramGtk, AWindowDestroyedFromOutsideEndsTheProgramAsACloseDoes) {
    if (!std::filesystem::exists(programPath())) GTEST_SKIP() << "rivozevovo is not built";
    if (!shell("command -v xdotool")) GTEST_SKIP() << "xdotool is not installed";
    Xlib x;
    ASSERT_TRUE(x.ok()) << "libX11 could not be loaded";
    x.setErrorHandler([](Display*, XErrorEvent*) { return 0; });
    Display* display = x.openDisplay(nullptr);
    ASSERT_NE(display, nullptr) << "the tests run inside an X server";

    for (bool afterADialog : {false, true}) {
#if defined(__SANITIZE_THREAD__)
        // GTK's dialogs stay out of the ThreadSanitizer runs: GLib's and Pango's threads
        // are not instrumented, and what is reported inside them is not ours.
        if (afterADialog) continue;
#endif
        SCOPED_TRACE(afterADialog ? "after a dialog" : "before any dialog");
        TempDir dir;
        const pid_t pid = startProgram(dir.file("out.txt"), dir.file("err.txt"), false);
        const Window window = programWindow(x, display, pid);
        ASSERT_NE(window, 0u) << "stderr: " << readBytes(dir.file("err.txt"));
        const std::string id = std::to_string(window);
        if (afterADialog) {
            // "Load Project" opens the file chooser, which starts GTK; Escape closes it.
            EXPECT_TRUE(shell("timeout 20 xdotool mousemove --window " + id + " 640 602 mousedown 1 sleep 0.2 mouseup 1"));
            bool closed = false;
            for (int i = 0; i < 40 && !closed; ++i) {
                closed = shell("timeout 10 xdotool search --onlyvisible --name '^Select Oskerby Project File$' "
                               "windowfocus --sync %1 key Escape");
                if (!closed) std::this_thread::sleep_for(std::chrono::milliseconds(250));
            }
            EXPECT_TRUE(closed) << "the chooser never showed";
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
        EXPECT_TRUE(shell("timeout 10 xdotool windowclose " + id));
        EXPECT_EQ(waitExit(pid, 20), 0) << "stderr: " << readBytes(dir.file("err.txt"));
        EXPECT_NE(readBytes(dir.file("err.txt")).find("destroyed from outside"), std::string::npos)
            << readBytes(dir.file("err.txt"));
    }
    x.closeDisplay(display);
}

TEST(Program, WithoutADisplaySaysSoAndExitsWithOne) {
    if (!std::filesystem::exists(programPath())) GTEST_SKIP() << "rivozevovo is not built";
    TempDir dir;
    const pid_t pid = startProgram(dir.file("out.txt"), dir.file("err.txt"), true);
    EXPECT_EQ(waitExit(pid, 20), 1);
    EXPECT_NE(readBytes(dir.file("err.txt")).find("cannot open its 1280 x 800 OpenGL 2.1 window"), std::string::npos)
        << readBytes(dir.file("err.txt"));
}

}  // namespace
