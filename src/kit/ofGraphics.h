// Colours and simple shapes in the current OpenGL context.
//
// The drawing style (colour, fill, line width) is kept per thread: each thread draws
// in its own context, so neither sees the other's style. Every function here draws
// with, or changes, the context current on the calling thread.
#pragma once

#include "RgbaColor.h"

// Opaque grey; r, g, b with alpha 255; r, g, b, a; a colour; a colour with another alpha.
// Values are clamped to 0..255 and sent to GL at once (glColor4ub).
void ofSetColor(int grey);
void ofSetColor(int r, int g, int b);
void ofSetColor(int r, int g, int b, int a);
void ofSetColor(const RgbaColor& color);
void ofSetColor(const RgbaColor& color, int alpha);
// The colour last set through ofSetColor on this thread (not what glColor* set since).
RgbaColor ofGetColor();

// Fill is on by default.
void enableFill();
void disableFill();
bool isFillEnabled();
// Default 1.
void setLineWidth(float width);
float getLineWidth();

// Filled or outlined after the fill mode, in the current colour.
void drawRectangle(float x, float y, float w, float h);
void drawLine(float x1, float y1, float x2, float y2);

// Clears the current target's colour buffer (0 to 255 scale).
void clear(int grey, int alpha);
void clear(int r, int g, int b, int a);
void clear(const RgbaColor& color);

// The kit's normal blending: GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA.
void enableAlphaBlending();

// Saves and restores the drawing style (colour, fill, line width) of this thread.
// A pop without a push is a programming error (asserted; ignored in release builds).
void pushStyle();
void popStyle();

// The style itself, for code that must save and restore it without the stack.
struct ofStyle {
    RgbaColor color{255, 255, 255, 255};
    bool fill = true;
    float lineWidth = 1.0f;
};
ofStyle ofGetStyle();
// Makes the style current, sending colour and line width to GL.
void ofSetStyle(const ofStyle& style);

// Sets the screen projection for a w × h target: one unit per pixel, origin top left,
// y down; identity model-view; viewport 0, 0, w, h. Leaves the model-view matrix mode.
void setupScreenProjection(int w, int h);
