// Number field: a button-like box showing a clamped number, typed digit by digit while focused.
#pragma once

#include "UIButton.h"
#include "ofEvents.h"

#include <cstdint>

// Main thread only. A press inside gives the focus and registers the key listeners
// (priority 200 on coreEvents()); a press outside removes them and re-reads the text.
// Every key re-reads the text; a change of the value sets fired, a click never does.
//
//   | key                    | edit of editText                  |
//   |------------------------|-----------------------------------|
//   | 8 backspace, 127 delete| drop the last character           |
//   | '0' to '9'             | append it                         |
//   | '.' (float mode only)  | append it when there is none yet  |
//   | anything else          | nothing (the text is still re-read)|
class UINumber : public UIButton {
public:
    UINumber() = default;
    // Removes the key listeners, so a field destroyed while focused leaves none behind.
    ~UINumber() override;
    UINumber(const UINumber&) = delete;
    UINumber& operator=(const UINumber&) = delete;

    // Integer mode, the rectangle, then setValue(value).
    void init(int value, float x, float y, float w, float h);
    // In integer mode v is first truncated toward zero to 32 bits (beyond: saturated;
    // NaN ends at minValue); then written as "%f" into editText and re-read. Sets fired
    // when the value changes.
    void setValue(float v);
    // The value truncated toward zero (saturated at the 32-bit limits).
    int getValue() const;
    // Reads editText (empty: 0; integer mode: the leading decimal integer, saturated at
    // the 32-bit limits; float mode: the leading number), clamps lower bound first,
    // rewrites editText and the label, places the caret, fires on a change.
    void parseText();

    void keyPressed(ofKeyEventArgs& args);
    void keyReleased(ofKeyEventArgs& args);

    // The button drawing, then the caret while focused during the first half of each
    // second of the kit's clock.
    void draw(int mouseX, int mouseY, bool hover, bool pressed) override;
    void clicked() override;
    void gotFocus() override;
    void lostFocus() override;

    float value = 0;
    bool integerOnly = false;
    float maxValue = 999999;
    float minValue = 0;
    int32_t caretX = 0;  // window x of the caret line
};

// Registers the field's keyPressed and keyReleased on coreEvents() at the priority,
// replacing an equal registration. Main thread.
void addKeyListeners(UINumber* field, int priority);
// Removes both registrations; absent ones change nothing. Main thread.
void removeKeyListeners(UINumber* field, int priority);
