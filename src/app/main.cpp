// Program entry: opens the one window and hands the application to the main loop.
#include "ConsoleOutput.h"
#include "ofApp.h"
#include "ofAppRunner.h"

#include <cstdio>

int main() {
    lineBufferStandardOutput();
    ofGLFWWindowSettings settings;
    settings.width = 1280;
    settings.height = 800;
    settings.windowMode = OF_WINDOW;
    settings.glVersionMajor = 2;
    settings.glVersionMinor = 1;
    settings.numSamples = 4;
    // The screens lay themselves out once from this size.
    settings.resizable = false;

    if (!ofCreateWindow(settings)) {
        std::fprintf(stderr, "RIVOZEVOVO cannot open its 1280 x 800 OpenGL 2.1 window "
                             "(is there a display, and does it offer OpenGL 2.1?)\n");
        return 1;
    }
    // The window and its context exist now, as the screens' widgets and images need.
    // The loop owns the application from here and deletes it after the last frame.
    // Its result is 0 after a normal close; 1 when an exception ended the loop, which
    // must not look like success to whoever started the program.
    return runApp(new ofApp());
}
