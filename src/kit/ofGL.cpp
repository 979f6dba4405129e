// OpenGL through GLEW.
#include "ofGL.h"

#include "ofLog.h"

#include <GL/glx.h>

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

// GLX itself, so that contexts the kit did not make through GLFW count too.
const void* ofCurrentContext() { return glXGetCurrentContext(); }

void ofDrawTextureQuad(GLuint texture, float x, float y, float w, float h) {
    if (texture == 0) return;
    GLboolean wasEnabled = glIsEnabled(GL_TEXTURE_2D);
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(x, y);
    glTexCoord2f(1, 0);
    glVertex2f(x + w, y);
    glTexCoord2f(1, 1);
    glVertex2f(x + w, y + h);
    glTexCoord2f(0, 1);
    glVertex2f(x, y + h);
    glEnd();
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
    if (!wasEnabled) glDisable(GL_TEXTURE_2D);
}
