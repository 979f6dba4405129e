// The real GTK dialogs under an X server, driven by xdotool from a helper thread.
#include "Dialogs.h"
#include "DialogsGtk.h"

#include "TestSupport.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3.h>
#include <GLFW/glfw3native.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string runCommand(const std::string& command, bool& ok) {
    std::string out;
    FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
    if (!pipe) {
        ok = false;
        return out;
    }
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
    ok = pclose(pipe) == 0;
    return out;
}

// Test programs run side by side on one X server, and the keyboard focus is the server's:
// dialogs driven by keys take turns, across processes. A turn is an abstract socket named
// after the display: the system frees the name when its holder ends, however it ends,
// and nothing is left in a folder.
class KeyboardTurn {
public:
    KeyboardTurn() : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        if (fd_ < 0) return;
        const char* display = std::getenv("DISPLAY");
        const std::string name = std::string("rivozevovo-dialog-keyboard ") + (display ? display : "");
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const size_t length = std::min(name.size(), sizeof address.sun_path - 1);
        std::memcpy(address.sun_path + 1, name.data(), length);  // a leading NUL: abstract
        const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
        while (::bind(fd_, reinterpret_cast<const sockaddr*>(&address), size) != 0 && errno == EADDRINUSE)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ~KeyboardTurn() {
        if (fd_ >= 0) ::close(fd_);  // closing gives the turn back
    }
    KeyboardTurn(const KeyboardTurn&) = delete;
    KeyboardTurn& operator=(const KeyboardTurn&) = delete;

private:
    int fd_;
};

// Finds the window titled title, gives it the keyboard focus (no window manager does) and
// runs the xdotool actions on it, on its own thread. Every step has a time limit.
// Construct it before the dialog's Watchdog: waiting for the keyboard is not the dialog's time.
class Driver {
public:
    Driver(std::string title, std::vector<std::string> actions, std::string probe = "")
        : thread_([this, title, actions, probe] { drive(title, actions, probe); }) {}
    ~Driver() {
        if (thread_.joinable()) thread_.join();
    }
    Driver(const Driver&) = delete;
    Driver& operator=(const Driver&) = delete;

    // Waits for the thread; true when the window was found and every action ran.
    bool finished() {
        if (thread_.joinable()) thread_.join();
        return ok_;
    }
    // The step that failed, for the test's message.
    const std::string& failure() const { return failure_; }
    // Output of the probe command ("%W" stands for the window id), run before the actions.
    const std::string& probeOutput() const { return probeOutput_; }

private:
    void drive(const std::string& title, const std::vector<std::string>& actions, std::string probe) {
        bool ok = false;
        failure_ = "no window titled " + title;
        // Polled rather than --sync: a search dies of an X error when another program's
        // window vanishes while it walks the window tree.
        std::string ids;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(40);
        while (std::chrono::steady_clock::now() < deadline) {
            ids = runCommand("timeout 10 xdotool search --onlyvisible --name '^" + title + "$'", ok);
            if (ok && !ids.empty()) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (!ok || ids.empty()) return;
        const std::string id = ids.substr(0, ids.find('\n'));
        failure_ = "cannot focus " + id;
        runCommand("timeout 10 xdotool windowfocus --sync " + id, ok);
        if (!ok) return;
        if (!probe.empty()) {
            probe.replace(probe.find("%W"), 2, id);
            probeOutput_ = runCommand("timeout 10 " + probe, ok);
        }
        for (const std::string& action : actions) {
            // Focus again right before each step: a window of a program started beside us
            // may have taken it.
            failure_ = action;
            runCommand("timeout 20 xdotool windowfocus --sync " + id + " " + action, ok);
            if (!ok) return;
        }
        failure_.clear();
        ok_ = true;
    }

    KeyboardTurn turn_;
    std::atomic<bool> ok_{false};
    std::string failure_;
    std::string probeOutput_;
    std::thread thread_;
};

// Runs inside the dialog's own loop: remembers the size of the window titled title and,
// after the deadline (or closeAfterMs once the window shows), closes every open window
// so that a test whose driver fails ends instead of hanging.
class Watchdog {
public:
    explicit Watchdog(std::string title, int closeAfterMs = 60000)
        : title_(std::move(title)), closeAfterMs_(closeAfterMs), start_(std::chrono::steady_clock::now()) {
        source_ = g_timeout_add(100, tick, this);
    }
    ~Watchdog() { g_source_remove(source_); }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    bool fired() const { return fired_; }
    bool seen() const { return shownAt_ != 0; }
    int width() const { return width_; }
    int height() const { return height_; }

private:
    static gboolean tick(gpointer data) {
        auto* self = static_cast<Watchdog*>(data);
        GList* windows = gtk_window_list_toplevels();
        bool shown = false;
        for (GList* w = windows; w; w = w->next) {
            GtkWindow* window = GTK_WINDOW(w->data);
            const char* title = gtk_window_get_title(window);
            if (gtk_widget_get_mapped(GTK_WIDGET(window)) && title && self->title_ == title) {
                shown = true;
                if (self->width_ == 0) gtk_window_get_size(window, &self->width_, &self->height_);
            }
        }
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::steady_clock::now() - self->start_).count();
        if (shown && !self->shownAt_) self->shownAt_ = elapsed;
        const bool due = elapsed > 60000 || (self->shownAt_ && elapsed - self->shownAt_ > self->closeAfterMs_);
        if (due) {
            self->fired_ = true;
            for (GList* w = windows; w; w = w->next)
                if (gtk_widget_get_mapped(GTK_WIDGET(w->data))) gtk_window_close(GTK_WINDOW(w->data));
        }
        g_list_free(windows);
        return G_SOURCE_CONTINUE;
    }

    std::string title_;
    int closeAfterMs_;
    std::chrono::steady_clock::time_point start_;
    long shownAt_ = 0;
    guint source_ = 0;
    bool fired_ = false;
    int width_ = 0;
    int height_ = 0;
};

const char16_t kPictures[] = u"Image Files (*.png)\0*.png\0All Files (*.*)\0*.*\0";

void writeFile(const std::string& path) { std::ofstream(path) << "x"; }

TEST(GtkFileDialogs, OpenReturnsTypedExistingFile) {
    TempDir dir;
    const std::string file = dir.file("typed.png");
    writeFile(file);
    // The pauses let the chooser finish loading its folder, which would otherwise take the keys.
    // The name is typed in the folder the chooser starts in (that of a file no longer there):
    // a full path would have the location bar's completion list every sibling of the temporary
    // folder as it is typed, and GTK keeps some of those names when the dialog closes, which the
    // leak checker then reports.
    Driver driver("Select Image File",
                  {"sleep 1", "key ctrl+l", "type --delay 20 'typed.png'", "sleep 1", "key Return"});
    Watchdog watchdog("Select Image File");
    const FileDialogResult r = openFileDialog("Select Image File", false, dir.file("moved.png"), kPictures);
    EXPECT_TRUE(driver.finished()) << driver.failure();
    EXPECT_FALSE(watchdog.fired()) << (watchdog.seen() ? "the window showed" : "the window never showed");
    EXPECT_TRUE(r.succeeded);
    EXPECT_EQ(r.path(), file);
    EXPECT_EQ(r.name(), "typed.png");
}

TEST(GtkFileDialogs, EscapeCancels) {
    TempDir dir;
    writeFile(dir.file("existing.png"));
    struct Case {
        const char* title;
        std::function<FileDialogResult()> open;
    };
    const std::string existing = dir.file("existing.png");
    const Case cases[] = {
        {"Open Escape", [&] { return openFileDialog("Open Escape", false, existing, kPictures); }},
        {"Select Directory", [&] { return openFileDialog("", true, dir.path(), nullptr); }},
        {"Save", [&] { return saveFileDialog(dir.file("new.osproj"), "", kPictures); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        Driver driver(c.title, {"key Escape"});
        Watchdog watchdog(c.title);
        const FileDialogResult r = c.open();
        EXPECT_TRUE(driver.finished()) << driver.failure();
        EXPECT_FALSE(watchdog.fired()) << (watchdog.seen() ? "the window showed" : "the window never showed");
        EXPECT_FALSE(r.succeeded);
        EXPECT_TRUE(r.path().empty());
        EXPECT_TRUE(r.name().empty());
    }
}

TEST(GtkFileDialogs, SaveReturnsDefaultNameInItsFolder) {
    TempDir dir;
    const std::string target = dir.file("coffee.osproj");
    Driver driver("Save Project File", {"key Return"});
    Watchdog watchdog("Save Project File");
    const FileDialogResult r = saveFileDialog(target, "Save Project File", u"Project Files (*.osproj)\0*.osproj\0");
    EXPECT_TRUE(driver.finished()) << driver.failure();
    EXPECT_FALSE(watchdog.fired()) << (watchdog.seen() ? "the window showed" : "the window never showed");
    EXPECT_TRUE(r.succeeded);
    EXPECT_EQ(r.path(), target);
    EXPECT_EQ(r.name(), "coffee.osproj");
}

// A name typed without an extension gets the selected filter's; one with its own keeps it.
TEST(GtkFileDialogs, SaveAddsTheSelectedFiltersExtensionToATypedName) {
    struct Case {
        const char* typed;
        const char* returned;
    };
    const Case cases[] = {{"myproject", "myproject.osproj"}, {"notes.txt", "notes.txt"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        TempDir dir;
        Driver driver("Save Project File", {"sleep 1", "key ctrl+a", std::string("type --delay 20 '") + c.typed + "'",
                                            "sleep 0.5", "key Return"});
        Watchdog watchdog("Save Project File");
        const FileDialogResult r =
            saveFileDialog(dir.file("coffee.osproj"), "Save Project File", u"Project Files (*.osproj)\0*.osproj\0");
        EXPECT_TRUE(driver.finished()) << driver.failure();
        EXPECT_FALSE(watchdog.fired()) << (watchdog.seen() ? "the window showed" : "the window never showed");
        EXPECT_TRUE(r.succeeded);
        EXPECT_EQ(r.path(), dir.file(c.returned));
        EXPECT_EQ(r.name(), c.returned);
    }
}

// The name with its extension added is asked about when it exists (GTK asks only about
// the name as typed); Replace takes it.
TEST(GtkFileDialogs, SaveAsksBeforeReplacingTheNameWithItsExtension) {
    TempDir dir;
    writeFile(dir.file("myproject.osproj"));
    const std::string prompt = "search --sync --onlyvisible --name '^Confirm Save As$' windowfocus --sync %1 ";
    Driver driver("Save Project File", {"sleep 1", "key ctrl+a", "type --delay 20 myproject", "sleep 0.5",
                                        "key Return", "sleep 0.5 " + prompt + "key alt+r"});
    Watchdog watchdog("Save Project File");
    const FileDialogResult r =
        saveFileDialog(dir.file("coffee.osproj"), "Save Project File", u"Project Files (*.osproj)\0*.osproj\0");
    EXPECT_TRUE(driver.finished()) << driver.failure();
    EXPECT_FALSE(watchdog.fired()) << (watchdog.seen() ? "the window showed" : "the window never showed");
    EXPECT_TRUE(r.succeeded);
    EXPECT_EQ(r.path(), dir.file("myproject.osproj"));
}

// GTK would switch the process to the user's locale when it starts; the program keeps
// the classic one, so number formats never change after a first dialog.
TEST(GtkDialogs, StartingGtkKeepsTheClassicLocale) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("LC_ALL", "C.UTF-8", 1);
            const std::string before = setlocale(LC_ALL, nullptr);
            {
                Driver driver("Locale", {"key Return"});
                Watchdog watchdog("Locale");
                alertDialog(u"Still the classic locale?", u"Locale");
                if (!driver.finished()) std::exit(3);
            }
            const std::string after = setlocale(LC_ALL, nullptr);
            std::fprintf(stderr, "locale %s -> %s\n", before.c_str(), after.c_str());
            std::exit(before == "C" && after == "C" ? 0 : 1);
        },
        testing::ExitedWithCode(0), "locale C -> C");
}

TEST(GtkMessageDialogs, ConfirmReturnIsOkEscapeIsCancel) {
    struct Case {
        const char* key;
        bool wide;
        bool expected;
    };
    const Case cases[] = {{"Return", false, true}, {"Escape", false, false}, {"Return", true, true}, {"Escape", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + (c.wide ? " wide" : " narrow"));
        Driver driver("Close Project", {std::string("key ") + c.key});
        Watchdog watchdog("Close Project");
        const bool r = c.wide ? confirmDialog(u"Are you sure you want to close this project ?", u"Close Project")
                              : confirmDialog(std::string("Are you sure you want to close this project ?"),
                                              std::string("Close Project"));
        EXPECT_TRUE(driver.finished()) << driver.failure();
        EXPECT_FALSE(watchdog.fired()) << (watchdog.seen() ? "the window showed" : "the window never showed");
        EXPECT_EQ(r, c.expected);
    }
}

TEST(GtkMessageDialogs, AlertClosesOnOk) {
    Driver driver("Rendering", {"key Return"});
    Watchdog watchdog("Rendering");
    alertDialog(u"Complete!", u"Rendering");
    EXPECT_TRUE(driver.finished()) << driver.failure();
    EXPECT_FALSE(watchdog.fired()) << (watchdog.seen() ? "the window showed" : "the window never showed");
}

TEST(GtkMessageDialogs, TransientForTheOwnerWindow) {
    GlTestContext context;
    const unsigned long owner = glfwGetX11Window(context.window());
    DialogRequest request;
    request.kind = DialogKind::Confirm;
    request.title = u"Owned";
    request.text = u"Owned by the GL window?";
    Driver driver("Owned", {"key Return"}, "xprop -id %W WM_TRANSIENT_FOR");
    Watchdog watchdog("Owned");
    const DialogReply reply = showGtkDialog(request, context.window());
    EXPECT_TRUE(driver.finished()) << driver.failure();
    EXPECT_FALSE(watchdog.fired()) << (watchdog.seen() ? "the window showed" : "the window never showed");
    EXPECT_TRUE(reply.accepted);
    char hex[32];
    std::snprintf(hex, sizeof hex, "0x%lx", owner);
    EXPECT_NE(driver.probeOutput().find(hex), std::string::npos) << driver.probeOutput();
}

// Clicks and keys that reach the program's window while a dialog is open are dropped when
// it closes, as for a disabled window; releases still arrive so nothing stays held.
TEST(GtkMessageDialogs, OwnerInputDuringTheDialogIsDropped) {
    GlTestContext context;  // starts GLFW
    glfwWindowHint(GLFW_VISIBLE, GLFW_TRUE);
    GLFWwindow* owner = glfwCreateWindow(120, 120, "owner", nullptr, nullptr);
    ASSERT_NE(owner, nullptr);
    static int presses, releases;
    presses = releases = 0;
    glfwSetMouseButtonCallback(owner, [](GLFWwindow*, int, int action, int) {
        (action == GLFW_PRESS ? presses : releases)++;
    });
    glfwPollEvents();
    char click[96];
    std::snprintf(click, sizeof click, "mousemove --window %lu 30 30 click 1", glfwGetX11Window(owner));
    DialogRequest request;
    request.kind = DialogKind::Confirm;
    request.title = u"Stray Click";
    request.text = u"Click the window behind?";
    {
        Driver driver("Stray Click", {click, "sleep 0.5", "key Return"});
        Watchdog watchdog("Stray Click");
        EXPECT_TRUE(showGtkDialog(request, owner).accepted);
        EXPECT_TRUE(driver.finished()) << driver.failure();
        EXPECT_FALSE(watchdog.fired());
    }
    glfwPollEvents();
    EXPECT_EQ(presses, 0);
    EXPECT_EQ(releases, 1);
    glfwDestroyWindow(owner);
}

// GTK keeps chooser colours in the user's settings; a call must leave them as it found them.
std::string chooserCustomColours() {
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    GSettingsSchema* schema = source ? g_settings_schema_source_lookup(source, "org.gtk.Settings.ColorChooser", TRUE)
                                     : nullptr;
    if (!schema) return "";
    GSettings* settings = g_settings_new_full(schema, nullptr, nullptr);
    GVariant* value = g_settings_get_value(settings, "custom-colors");
    gchar* text = g_variant_print(value, FALSE);
    std::string result(text);
    g_free(text);
    g_variant_unref(value);
    g_object_unref(settings);
    g_settings_schema_unref(schema);
    return result;
}

TEST(GtkColorDialog, OpensOnGivenColourAndKeepsNoCustomColours) {
    const RgbaColor given(10, 20, 30, 0);
    struct Case {
        const char* key;
        RgbaColor expected;
    };
    // alt+s is the Select button's mnemonic: selecting unchanged must give the given colour back.
    const Case cases[] = {{"Escape", given}, {"alt+s", RgbaColor(10, 20, 30, 255)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const std::string before = chooserCustomColours();
        Driver driver("Color", {std::string("key ") + c.key});
        Watchdog watchdog("Color");
        EXPECT_EQ(chooseColorDialog(given), c.expected);
        EXPECT_TRUE(driver.finished()) << driver.failure();
        EXPECT_FALSE(watchdog.fired()) << (watchdog.seen() ? "the window showed" : "the window never showed");
        EXPECT_EQ(chooserCustomColours(), before);
    }
}

TEST(GtkTextDialog, ReturnBreaksTheLineAndOkConfirms) {
    Driver driver("Characters", {"type --delay 30 xy", "key Return", "type --delay 30 z", "key alt+o"});
    Watchdog watchdog("Characters");
    const std::u16string r = editTextDialog(u"Characters", u"abc");
    EXPECT_TRUE(driver.finished()) << driver.failure();
    EXPECT_FALSE(watchdog.fired()) << (watchdog.seen() ? "the window showed" : "the window never showed");
    EXPECT_TRUE(r == u"xy\nzabc");
    EXPECT_EQ(watchdog.width(), 640);
    EXPECT_EQ(watchdog.height(), 480);
}

TEST(GtkTextDialog, EscapeAndCloseGiveTheOriginal) {
    {
        Driver driver("Words", {"type --delay 30 qq", "key Escape"});
        Watchdog watchdog("Words");
        EXPECT_TRUE(editTextDialog(u"Words", u"one\ntwo") == u"one\ntwo");
        EXPECT_TRUE(driver.finished()) << driver.failure();
        EXPECT_FALSE(watchdog.fired()) << (watchdog.seen() ? "the window showed" : "the window never showed");
    }
    {
        // The close box: the window is asked to close, as a window manager would.
        Watchdog closer("Words", 300);
        EXPECT_TRUE(editTextDialog(u"Words", u"one\ntwo") == u"one\ntwo");
        EXPECT_TRUE(closer.fired());
    }
}

TEST(GtkDialogs, WithoutDisplayEveryDialogCancels) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            bool cancelled = !confirmDialog(std::string("text"), std::string("caption"));
            cancelled = cancelled && !openFileDialog("t", false, "", kPictures).succeeded;
            cancelled = cancelled && chooseColorDialog(RgbaColor(1, 2, 3, 4)) == RgbaColor(1, 2, 3, 4);
            cancelled = cancelled && editTextDialog(u"t", u"keep") == u"keep";
            alertDialog(u"text", u"caption");
            std::exit(cancelled ? 0 : 1);
        },
        testing::ExitedWithCode(0), "cannot open the display");
}

}  // namespace
