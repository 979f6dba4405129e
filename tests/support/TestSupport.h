// Helpers shared by the tests: a hidden OpenGL context, temporary folders, test pictures.
#pragma once

#include "ofPixels.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

struct GLFWwindow;
struct passwd;

// A hidden GLFW window whose OpenGL 2.1 context is current on the creating thread while
// the object lives. Needs an X server (the test command starts Xvfb when there is none).
class GlTestContext {
public:
    GlTestContext(int width = 64, int height = 64);
    ~GlTestContext();
    GlTestContext(const GlTestContext&) = delete;
    GlTestContext& operator=(const GlTestContext&) = delete;

    bool ok() const { return window_ != nullptr; }
    GLFWwindow* window() const { return window_; }

private:
    GLFWwindow* window_ = nullptr;
};

// A fresh folder under the temporary folder (TMPDIR, which the test program points at a
// folder of its own), removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Ends the child process of a death test with `code`, as std::_Exit does. No destructor
// runs there, so the folders of the TempDirs that the child made and that are still
// alive are removed first (a threadsafe death test runs the test again from its start in
// the child, making folders of its own); a forked child leaves its parent's alone.
[[noreturn]] void exitChildProcess(int code);

// Whether the user may reach what TempDir makes: the temporary folder and every folder
// above it must let them search it, which a private one (TMPDIR=$(mktemp -d) as root)
// does not. Root only: a child process becomes the user to try.
bool userReachesTempFolders(const passwd& user);

// A small tmpfs mounted on a fresh folder, to see what writers do on a full disk;
// unmounted (lazily) and removed with the object. Mounting needs the right to mount
// (root in CI); mounted() says whether it worked and why() why not.
class SmallTmpfs {
public:
    explicit SmallTmpfs(size_t bytes);
    ~SmallTmpfs();
    SmallTmpfs(const SmallTmpfs&) = delete;
    SmallTmpfs& operator=(const SmallTmpfs&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& why() const { return why_; }
    const std::string& path() const { return dir_.path(); }
    // Fills the file system with one file until about `left` bytes stay free.
    void fillUpTo(size_t left);
    // Makes it read-only, as a write-protected medium (even root cannot write then).
    bool remountReadOnly();

private:
    TempDir dir_;
    bool mounted_ = false;
    std::string why_;
};

// A folder a test fills, then makes read-only for whoever runs the tests: for root, who
// may write any file on a writable medium, a small tmpfs remounted read-only (needs the
// right to mount); for anyone else, the folder and the files in it without their write
// permission, which is given back so that the folder can be removed.
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(size_t bytes = 16 << 20);  // room for a project's log
    ~ReadOnlyFolder();
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

    // Whether the folder is there to be filled; why() says why not.
    bool ready() const { return why_.empty(); }
    const std::string& why() const { return why_; }
    const std::string& path() const;
    // Takes writing away from the folder and the files in it; false (why() set) when it cannot.
    bool makeReadOnly();
    // The system's words for the failure of a write there, as access() gives them.
    std::string refusal() const;

private:
    std::unique_ptr<SmallTmpfs> disk_;
    std::unique_ptr<TempDir> dir_;
    std::string why_;
};

// Points the kit's data folder at a folder while the object lives, then gives the default
// (environment variable or beside the executable) back, so no test leaks its choice.
class ScopedDataRoot {
public:
    explicit ScopedDataRoot(const std::string& root);
    ~ScopedDataRoot();
    ScopedDataRoot(const ScopedDataRoot&) = delete;
    ScopedDataRoot& operator=(const ScopedDataRoot&) = delete;
};

// A picture from the repository's test pictures in tests/data (coffee.png, chelsea.png,
// horse.png, truncated.jpg). Throws, naming the file, when it is missing, so the test fails
// at once instead of waiting on an input that never comes.
std::string testPicture(const std::string& name);
// Copies the PNG from to to with its header claiming width x height (IHDR rewritten with
// a matching CRC, pixel data unchanged): a small file that asks to be decoded huge.
// Returns to; throws when from is no PNG or to cannot be written.
std::string pngClaimingSize(const std::string& from, const std::string& to, uint32_t width, uint32_t height);
// The bytes of the file at path; empty when it is no file that can be read (missing, a folder).
std::string readBytes(const std::string& path);
// The repository's data folder (interface images).
std::string sourceDataDir();

// What `draw` shows in a single-sampled w × h buffer cleared to opaque black, as the window
// is before each frame (RGBA, or RGB without alpha).
ofPixels drawnFrame(const std::function<void()>& draw, int w = 1280, int h = 800, bool alpha = true);

// The program's own window (the kit's, 1280 × 800, not resizable), opened hidden once per
// test program: the screens lay themselves out from it. Null when it cannot be made.
GLFWwindow* hiddenProgramWindow();

// While it lives, thread starts in this process fail as on a system that has no thread
// left: `passing` more starts succeed, then the next `failing` fail (ofThread's test seam).
class FailingThreadStarts {
public:
    FailingThreadStarts(int passing, int failing);
    ~FailingThreadStarts();
    FailingThreadStarts(const FailingThreadStarts&) = delete;
    FailingThreadStarts& operator=(const FailingThreadStarts&) = delete;
};
