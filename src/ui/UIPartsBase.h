// Base of every widget: rectangle, colours and the per-frame press, release and focus machine.
#pragma once

#include "RgbaColor.h"

#include <cstdint>

class ofxTrueTypeFontUL2;

// One widget of an immediate-mode screen. Main thread only.
//
// update() runs once per frame for an enabled widget; on a change of the any-button
// mouse state it decides:
//
//   | button now | mouse   | effect                                                 |
//   |------------|---------|--------------------------------------------------------|
//   | held       | inside  | pressedInside = true; gotFocus() unless focused; focused |
//   | held       | outside | lostFocus() if focused; not focused                    |
//   | released   | inside  | clicked() if pressedInside; pressedInside = false      |
//   | released   | outside | pressedInside = false                                  |
//
// then draws. Without a change nothing but the drawing happens. A disabled widget is
// neither updated nor drawn and keeps its stale wasMouseDown.
class UIPartsBase {
public:
    // Loads widgetFont when it is not loaded yet; needs the main window's OpenGL context.
    UIPartsBase();
    // Virtual so that deleting any widget through a base pointer is safe.
    virtual ~UIPartsBase() = default;

    // Draws the widget. hover: the mouse is inside; pressed: pressedInside.
    virtual void draw(int mouseX, int mouseY, bool hover, bool pressed) = 0;
    // Released inside after a press inside.
    virtual void clicked() {}
    // Pressed inside while not focused.
    virtual void gotFocus() {}
    // Pressed outside while focused.
    virtual void lostFocus() {}

    // The widget's step of the frame (see the table above). Called by UIViewBase::draw.
    void update(int mouseX, int mouseY);
    // Returns fired and clears it.
    bool takeFired();
    // Sets the rectangle; each value is truncated toward zero (saturating at the 32-bit
    // limits, NaN giving 0). Nothing else changes.
    void setRect(float x, float y, float w, float h);

    RgbaColor lineColor;
    RgbaColor fillColor;
    RgbaColor hoverColor;
    RgbaColor pressColor;
    bool enabled;
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    bool pressedInside;
    bool focused;
    bool fired;
    bool wasMouseDown;
    ofxTrueTypeFontUL2* font;  // not owned; widgetFont unless a screen sets another
    float paddingLeft;
    float paddingRight;
};

// Truncates toward zero into the 32-bit range: beyond it saturates, NaN gives nanValue.
int32_t truncateToInt32(double v, int32_t nanValue = 0);
