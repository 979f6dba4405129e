// Widget base: construction, the per-frame state machine and the rectangle.
#include "UIPartsBase.h"

#include "WidgetResources.h"
#include "ofAppRunner.h"

#include <cmath>
#include <limits>

int32_t truncateToInt32(double v, int32_t nanValue) {
    if (std::isnan(v)) return nanValue;
    if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

UIPartsBase::UIPartsBase()
    : lineColor(255, 255, 255, 255),
      fillColor(0, 0, 0, 0),
      hoverColor(30, 30, 30, 255),
      pressColor(252, 64, 0, 255),
      enabled(true),
      pressedInside(false),
      focused(false),
      fired(false),
      wasMouseDown(false),
      font(&widgetFont),
      paddingLeft(0),
      paddingRight(0) {
    if (!widgetFont.isLoaded()) widgetFont.loadFont("sans-serif", 14, true, false, 0.3f, 0, true, "");
}

void UIPartsBase::update(int mouseX, int mouseY) {
    if (!enabled) return;
    // 64-bit sums: a rectangle near the 32-bit limits must not overflow the hit test.
    const int64_t mx = mouseX, my = mouseY;
    const bool inside = x <= mx && mx <= int64_t(x) + width && y <= my && my <= int64_t(y) + height;
    if (isMousePressed(-1) != wasMouseDown) {
        // Read again: the branch follows the state as it is now.
        if (isMousePressed(-1)) {
            if (inside) {
                pressedInside = true;
                if (!focused) gotFocus();
                focused = true;
            } else {
                if (focused) lostFocus();
                focused = false;
            }
        } else {
            if (inside && pressedInside) clicked();
            pressedInside = false;
        }
    }
    // Read after the callbacks, which may have run a modal dialog.
    wasMouseDown = isMousePressed(-1);
    draw(mouseX, mouseY, inside, pressedInside);
}

bool UIPartsBase::takeFired() {
    const bool was = fired;
    fired = false;
    return was;
}

void UIPartsBase::setRect(float x_, float y_, float w, float h) {
    x = truncateToInt32(x_);
    y = truncateToInt32(y_);
    width = truncateToInt32(w);
    height = truncateToInt32(h);
}
