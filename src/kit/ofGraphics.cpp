// Colours and simple shapes in the current OpenGL context.
#include "ofGraphics.h"

#include "ofGL.h"
#include "ofLog.h"

#include <cassert>
#include <vector>

namespace {
// Per thread: the worker draws in its own context with its own style.
thread_local ofStyle currentStyle;
// Per thread like currentStyle, so a push on one thread can't be popped on another.
thread_local std::vector<ofStyle> styleStack;

void sendColor(const RgbaColor& c) { glColor4ub(c.r, c.g, c.b, c.a); }
}

void ofSetColor(int grey) { ofSetColor(grey, grey, grey, 255); }
void ofSetColor(int r, int g, int b) { ofSetColor(r, g, b, 255); }
void ofSetColor(int r, int g, int b, int a) { ofSetColor(RgbaColor(r, g, b, a)); }
void ofSetColor(const RgbaColor& color, int alpha) { ofSetColor(RgbaColor(color.r, color.g, color.b, alpha)); }
// The other overloads all end here, which keeps currentStyle and the GL colour in step.
void ofSetColor(const RgbaColor& color) {
    currentStyle.color = color;
    sendColor(color);
}
RgbaColor ofGetColor() { return currentStyle.color; }

// Changes no GL state; drawRectangle() reads the flag when it draws.
void enableFill() { currentStyle.fill = true; }
void disableFill() { currentStyle.fill = false; }
bool isFillEnabled() { return currentStyle.fill; }

void setLineWidth(float width) {
    currentStyle.lineWidth = width;
    glLineWidth(width);
}
float getLineWidth() { return currentStyle.lineWidth; }

void drawRectangle(float x, float y, float w, float h) {
    // The corners run around the edge, so the same four vertices serve as a filled quad or as a
    // closed outline.
    glBegin(currentStyle.fill ? GL_QUADS : GL_LINE_LOOP);
    glVertex2f(x, y);
    glVertex2f(x + w, y);
    glVertex2f(x + w, y + h);
    glVertex2f(x, y + h);
    glEnd();
}

void drawLine(float x1, float y1, float x2, float y2) {
    glBegin(GL_LINES);
    glVertex2f(x1, y1);
    glVertex2f(x2, y2);
    glEnd();
}

void clear(int grey, int alpha) { clear(grey, grey, grey, alpha); }
void clear(const RgbaColor& c) { clear(c.r, c.g, c.b, c.a); }
void clear(int r, int g, int b, int a) {
    RgbaColor c(r, g, b, a);  // clamps
    // GL takes components from 0 to 1, so 51 becomes 0.2. The clear colour stays set in GL
    // afterwards.
    glClearColor(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}

// Blending is not recorded in currentStyle, so popStyle() doesn't undo it.
void enableAlphaBlending() {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

void pushStyle() { styleStack.push_back(currentStyle); }

void popStyle() {
    assert(!styleStack.empty() && "popStyle() without pushStyle()");
    if (styleStack.empty()) {
        ofLogWarning("ofGraphics", "popStyle() without pushStyle()");
        return;
    }
    ofStyle saved = styleStack.back();
    styleStack.pop_back();
    ofSetStyle(saved);
}

ofStyle ofGetStyle() { return currentStyle; }

void ofSetStyle(const ofStyle& style) {
    // Compared before currentStyle is overwritten, or the widths would always be equal. The colour
    // is sent regardless, as direct glColor* calls may have changed it unnoticed.
    if (style.lineWidth != currentStyle.lineWidth) glLineWidth(style.lineWidth);
    currentStyle = style;
    sendColor(style.color);
}

void setupScreenProjection(int w, int h) {
    glViewport(0, 0, w, h);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Bottom is h and top is 0, so y = 0 is the window's upper edge. ofFbo::begin() uses the
    // opposite order for its buffers.
    glOrtho(0, w, h, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}
