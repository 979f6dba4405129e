// OpenGL through GLEW. Include this instead of GL headers.
#pragma once

#include <GL/glew.h>

// Loads the OpenGL entry points once per process. Call with a context current on
// the calling thread, before its first GL call; later calls return at once.
// Returns false (and logs) when GLEW cannot load them.
bool ofInitGL();
