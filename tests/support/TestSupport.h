// Helpers shared by the tests: a hidden OpenGL context, temporary folders, test pictures.
#pragma once

#include <string>

struct GLFWwindow;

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

// A fresh folder under the system's temporary folder, removed with everything in it.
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

// A picture from the shared test pictures (coffee.png, chelsea.png, horse.png, truncated.jpg).
std::string testPicture(const std::string& name);
// The repository's data folder (interface images).
std::string sourceDataDir();

// The program's own window (the kit's, 1280 × 800, not resizable), opened hidden once per
// test program: the screens lay themselves out from it. Null when it cannot be made.
GLFWwindow* hiddenProgramWindow();
