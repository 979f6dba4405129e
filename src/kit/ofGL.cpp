// OpenGL through GLEW.
#include "ofGL.h"

#include "ofLog.h"

#include <mutex>

bool ofInitGL() {
    // GLX hands out the same entry points for every context, so one load serves all
    // threads; call_once keeps a second context's thread from racing the first.
    static std::once_flag once;
    static bool loaded = false;
    std::call_once(once, [] {
        glewExperimental = GL_TRUE;
        GLenum err = glewInit();
        // GLEW built for GLX reports "no GLX display" when used under EGL; the GL
        // entry points themselves are still loaded then.
        loaded = (err == GLEW_OK) || (err == GLEW_ERROR_NO_GLX_DISPLAY);
        if (!loaded) {
            ofLogError("ofInitGL", std::string("cannot load OpenGL: ") +
                                       reinterpret_cast<const char*>(glewGetErrorString(err)));
        }
    });
    return loaded;
}
