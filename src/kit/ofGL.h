// OpenGL through GLEW. Include this instead of GL headers.
#pragma once

#include <GL/glew.h>

// Loads the OpenGL entry points once per process. Call with a context current on
// the calling thread, before its first GL call; later calls return at once.
// Returns false (and logs) when GLEW cannot load them.
bool ofInitGL();

// The OpenGL (GLX) context current on the calling thread, or null. GL objects remember the
// context that made them and are deleted only while it is current.
const void* ofCurrentContext();

// Draws the texture over (x, y, w, h) in the current colour and blend
// mode, texture row 0 at y. Leaves texture binding and enable state as they were.
void ofDrawTextureQuad(GLuint texture, float x, float y, float w, float h);
