// Push button: a rectangle filled by state and outlined, with a centred label.
#pragma once

#include "UIPartsBase.h"

#include <string>

// Fill: pressColor while pressed (pressed wins), hoverColor while hovered, else fillColor;
// then a one-pixel lineColor outline and the label in opaque white. A click sets fired.
// Main thread only: label changes draw and measure with the widget's font.
class UIButton : public UIPartsBase {
public:
    // Sets the rectangle first, then the label (which is centred on it).
    void init(const std::u16string& label, float x, float y, float w, float h);
    // Stores the label and centres it: labelX from the measured width and the paddings,
    // labelY = height - (height - font size) / 2 (the baseline). Draws the label once at
    // the origin of the current target before measuring it.
    void setLabel(const std::u16string& label);
    // UTF-8 form; text that is not well-formed UTF-8 gives an empty label.
    void setLabel(const std::string& label);

    void draw(int mouseX, int mouseY, bool hover, bool pressed) override;
    void clicked() override;

    std::u16string label;
    float labelX = 0;  // pen x relative to the left edge
    float labelY = 0;  // baseline relative to the top edge
    std::u16string editText;  // the number field's digits; unused by plain buttons
};
