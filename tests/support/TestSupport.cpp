// Helpers shared by the tests.
#include "TestSupport.h"
#include "TinyPictures.h"

#include "ofAppRunner.h"
#include "ofFbo.h"
#include "ofFileUtils.h"
#include "ofGraphics.h"
#include "ofGL.h"
#include "ofThread.h"

#include <GLFW/glfw3.h>

#include <grp.h>
#include <pwd.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <vector>
#include <mutex>
#include <stdexcept>

namespace {
void initGlfwOnce() {
    static std::once_flag once;
    // If glfwInit fails, the exception leaves the flag unset, so the next context made tries again
    // instead of going on without GLFW.
    std::call_once(once, [] {
        if (!glfwInit()) throw std::runtime_error("glfwInit failed: is there an X server?");
    });
}
}

GlTestContext::GlTestContext(int width, int height) {
    initGlfwOnce();
    // Window hints are global to GLFW and stay set between windows, so they are reset before this
    // window sets its own.
    glfwDefaultWindowHints();
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 2);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 1);
    window_ = glfwCreateWindow(width, height, "test", nullptr, nullptr);
    if (!window_) throw std::runtime_error("cannot create a hidden GLFW window");
    glfwMakeContextCurrent(window_);
    // OpenGL functions are looked up through the current context, so this has to follow
    // glfwMakeContextCurrent.
    if (!ofInitGL()) throw std::runtime_error("cannot load OpenGL");
}

GlTestContext::~GlTestContext() {
    if (window_) {
        glfwMakeContextCurrent(nullptr);
        glfwDestroyWindow(window_);
    }
}

namespace {
// The folders of the TempDirs alive in this process, with the process that made each:
// a child forked by a death test must not remove its parent's.
std::mutex& liveDirsMutex() {
    // Both statics are made on first use, inside TempDir's constructor. A static TempDir therefore
    // finishes its construction after them and is destroyed before them, so its destructor can
    // still lock and erase.
    static std::mutex mutex;
    return mutex;
}
std::map<std::string, pid_t>& liveDirs() {
    static std::map<std::string, pid_t> dirs;
    return dirs;
}
}  // namespace

TempDir::TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "rivozevovo-test-XXXXXX").string();
    // mkdtemp writes the real name over the six X in place, so tmpl is both the pattern and the
    // result.
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
    std::lock_guard<std::mutex> guard(liveDirsMutex());
    liveDirs()[path_] = getpid();
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing. The entry is erased after the
    // removal, so the folder stays registered while it may still exist.
    std::filesystem::remove_all(path_, ec);
    std::lock_guard<std::mutex> guard(liveDirsMutex());
    liveDirs().erase(path_);
}

void exitChildProcess(int code) {
    {
        std::lock_guard<std::mutex> guard(liveDirsMutex());
        for (const auto& [dir, maker] : liveDirs()) {
            // A fork copies the map. If process 100 made a folder and forks 101, the child finds
            // the entry with maker 100 and skips it, while a folder it made itself carries 101 and
            // is removed.
            if (maker != getpid()) continue;
            std::error_code ec;
            std::filesystem::remove_all(dir, ec);
        }
    }
    std::_Exit(code);
}

bool userReachesTempFolders(const passwd& user) {
    const std::string folder = std::filesystem::temp_directory_path().string();
    const pid_t child = ::fork();
    if (child == 0) {
        // The order matters: once setuid has given up root, the process may no longer change its
        // groups. The child ends through _exit, which neither runs the parent's exit handlers nor
        // flushes copies of its buffers.
        const bool became = ::setgroups(0, nullptr) == 0 && ::setgid(user.pw_gid) == 0 && ::setuid(user.pw_uid) == 0;
        ::_exit(became && ::access(folder.c_str(), X_OK) == 0 ? 0 : 1);
    }
    int status = 0;
    // A failed fork gives -1 and counts as not reaching the folder, as does a child that was
    // killed by a signal.
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

SmallTmpfs::SmallTmpfs(size_t bytes) {
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
    // A refused mount does not throw: dir_ stays an ordinary folder, mounted() is false and why()
    // carries the system's reason.
    if (mount("tmpfs", dir_.path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0) {
        mounted_ = true;
    } else {
        why_ = std::string("cannot mount a tmpfs here: ") + std::strerror(errno);
    }
}

SmallTmpfs::~SmallTmpfs() {
    // This runs before dir_ is destroyed, so TempDir then finds a plain folder; a folder still
    // serving as a mount point could not be removed. MNT_DETACH works even while a file in it is
    // open.
    if (mounted_) umount2(dir_.path().c_str(), MNT_DETACH);
}

bool SmallTmpfs::remountReadOnly() {
    // A remount replaces the mount's flags, so NOSUID and NODEV are given again. The kernel
    // refuses it while a file there is open for writing.
    return mounted_ && mount("tmpfs", dir_.path().c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV,
                             nullptr) == 0;
}

void SmallTmpfs::fillUpTo(size_t left) {
    struct statvfs info {};
    if (statvfs(dir_.path().c_str(), &info) != 0) throw std::runtime_error("statvfs failed");
    const size_t available = size_t(info.f_bavail) * info.f_frsize;
    // Without this the subtraction below would wrap round to a huge size. With 1048576 bytes
    // available and 4096 to leave, the filler takes 1044480.
    if (available <= left) return;
    std::FILE* f = std::fopen((dir_.path() + "/filler").c_str(), "wb");
    if (!f) throw std::runtime_error("cannot make the filler file");
    const std::vector<char> block(available - left, 'f');
    std::fwrite(block.data(), 1, block.size(), f);
    std::fclose(f);
}


ReadOnlyFolder::ReadOnlyFolder(size_t bytes) {
    // Permission bits do not stop root, so root gets a file system that refuses writes itself. One
    // of disk_ and dir_ is set from here on, even when the mount fails, and path() relies on that.
    if (::geteuid() == 0) {
        disk_ = std::make_unique<SmallTmpfs>(bytes);
        if (!disk_->mounted()) why_ = disk_->why();
    } else {
        dir_ = std::make_unique<TempDir>();
    }
}

ReadOnlyFolder::~ReadOnlyFolder() {
    // Removing files needs write permission on their folder, not on the files, so restoring the
    // folder's mode is enough for dir_, which is destroyed after this body.
    if (dir_) ::chmod(dir_->path().c_str(), 0700);
}

const std::string& ReadOnlyFolder::path() const { return disk_ ? disk_->path() : dir_->path(); }

bool ReadOnlyFolder::makeReadOnly() {
    if (!why_.empty()) return false;
    if (disk_) {
        if (!disk_->remountReadOnly()) why_ = "cannot make the tmpfs read-only";
        return why_.empty();
    }
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir_->path(), ec)) {
        // The folder's mode stops creating, renaming and deleting, but not writing to a file
        // already there, so the files directly in it lose their write permission too.
        if (entry.is_regular_file(ec)) ::chmod(entry.path().c_str(), 0444);
    }
    if (::chmod(dir_->path().c_str(), 0555) != 0) why_ = std::string("cannot take writing away: ") + std::strerror(errno);
    return why_.empty();
}

// The remounted tmpfs refuses with EROFS (read-only file system), the folder without write
// permission with EACCES (permission denied).
std::string ReadOnlyFolder::refusal() const { return std::strerror(disk_ ? EROFS : EACCES); }

namespace {
std::string existingFixture(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) throw std::runtime_error("missing test fixture: " + path);
    return path;
}
}  // namespace

ScopedDataRoot::ScopedDataRoot(const std::string& root) { ofSetDataPathRoot(root); }

ScopedDataRoot::~ScopedDataRoot() { ofSetDataPathRoot(""); }

std::string testPicture(const std::string& name) { return existingFixture(std::string(TEST_PICTURES_DIR) + "/" + name); }

std::string pngClaimingSize(const std::string& from, const std::string& to, uint32_t width, uint32_t height) {
    std::ifstream in(from, std::ios::binary);
    std::vector<unsigned char> b{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // 33 bytes are the 8 of the signature, then IHDR's length (4), type (4), data (13) and CRC
    // (4). A file that cannot be opened reads as empty and ends here too.
    if (b.size() < 33 || std::memcmp(&b[12], "IHDR", 4) != 0) throw std::runtime_error("not a PNG: " + from);
    const auto put = [&b](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + size_t(i)] = static_cast<unsigned char>(v >> (24 - 8 * i));
    };
    put(16, width);
    put(20, height);
    // The CRC covers the type and the 13 data bytes, 17 from offset 12, so it is computed after
    // both sizes are in place.
    put(29, chunkCrc(&b[12], 17));
    std::ofstream out(to, std::ios::binary);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    if (!out.flush()) throw std::runtime_error("cannot write " + to);
    return to;
}

std::string readBytes(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return "";  // a folder's read would throw
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string sourceDataDir() { return SOURCE_DATA_DIR; }

ofPixels drawnFrame(const std::function<void()>& draw, int w, int h, bool alpha) {
    ofFbo target;
    ofPixels px;
    if (!target.allocate(w, h, alpha ? GL_RGBA : GL_RGB, 0)) throw std::runtime_error("cannot allocate a frame buffer");
    target.begin(true);
    clear(0, 255);
    draw();
    target.end();
    target.readPixels(px);
    return px;
}

GLFWwindow* hiddenProgramWindow() {
    // The lambda's result is kept for the whole process, a null one included: later calls return
    // it without trying again.
    static GLFWwindow* window = [] {
        // Another test of this program may have opened it already.
        if (!nativeWindowHandle()) {
            ofGLFWWindowSettings settings;
            settings.width = 1280;
            settings.height = 800;
            settings.visible = false;
            settings.resizable = false;
            ofCreateWindow(settings);
        }
        return nativeWindowHandle();
    }();
    return window;
}

// The hooks belong to the whole process and the destructor sets default ones, not those that were
// there before, so these objects do not nest.
FailingThreadStarts::FailingThreadStarts(int passing, int failing) { ofThread::setTestHooks({passing, failing}); }

FailingThreadStarts::~FailingThreadStarts() { ofThread::setTestHooks({}); }
