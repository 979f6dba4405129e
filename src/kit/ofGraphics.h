// Colours and simple shapes in the current OpenGL context.
//
// The drawing style (colour, fill, line width) is kept per thread: each thread draws
// in its own context, so neither sees the other's style.
#pragma once

#include "RgbaColor.h"

// Opaque grey; r, g, b with alpha 255; r, g, b, a; a colour; a colour with another alpha.
void ofSetColor(int grey);
void ofSetColor(int r, int g, int b);
void ofSetColor(int r, int g, int b, int a);
void ofSetColor(const RgbaColor& color);
void ofSetColor(const RgbaColor& color, int alpha);
RgbaColor ofGetColor();

void enableFill();
void disableFill();
bool isFillEnabled();
void setLineWidth(float width);

// Filled or outlined after the fill mode, in the current colour.
void drawRectangle(float x, float y, float w, float h);
void drawLine(float x1, float y1, float x2, float y2);

// Clears the current target's colour buffer (0 to 255 scale).
void clear(int grey, int alpha);
void clear(int r, int g, int b, int a);

// The kit's normal blending: GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA.
void enableAlphaBlending();

// Saves and restores the drawing style (colour, fill, line width) of this thread.
void pushStyle();
void popStyle();

// Sets the screen projection for a w × h target: one unit per pixel, origin top left,
// y down; identity model-view; viewport 0, 0, w, h.
void setupScreenProjection(int w, int h);
