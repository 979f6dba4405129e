// Helpers shared by the tests.
#include "TestSupport.h"

#include "ofAppRunner.h"
#include "ofFileUtils.h"
#include "ofGL.h"

#include <GLFW/glfw3.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <stdexcept>

namespace {
void initGlfwOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (!glfwInit()) throw std::runtime_error("glfwInit failed: is there an X server?");
    });
}
}

GlTestContext::GlTestContext(int width, int height) {
    initGlfwOnce();
    glfwDefaultWindowHints();
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 2);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 1);
    window_ = glfwCreateWindow(width, height, "test", nullptr, nullptr);
    if (!window_) throw std::runtime_error("cannot create a hidden GLFW window");
    glfwMakeContextCurrent(window_);
    if (!ofInitGL()) throw std::runtime_error("cannot load OpenGL");
}

GlTestContext::~GlTestContext() {
    if (window_) {
        glfwMakeContextCurrent(nullptr);
        glfwDestroyWindow(window_);
    }
}

TempDir::TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "rivozevovo-test-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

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

std::string sourceDataDir() { return SOURCE_DATA_DIR; }

GLFWwindow* hiddenProgramWindow() {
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
