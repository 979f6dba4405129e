// The font and the check-mark image that every widget shares.
#pragma once

#include "ofImage.h"
#include "ofxTrueTypeFontUL2.h"

// "sans-serif" at 14 points with textures, loaded by the first widget constructed while it
// is unloaded (a failed load is retried by the next widget). Also used by the screens for
// their captions. Main thread only, with the main window's OpenGL context current.
extern ofxTrueTypeFontUL2 widgetFont;

// "assets/check.png", loaded by the first check box constructed while it has no pixels.
// Main thread only.
extern ofImage checkMarkImage;
