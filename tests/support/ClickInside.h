// A mouse click on a widget as the screens see it, for the screen tests.
#pragma once

#include "UIPartsBase.h"
#include "ofAppRunner.h"

// Press and release inside the widget, a frame each: the click fires in the second
// frame's draw, so the screen changes in the frame after. The pointer then leaves.
template <typename Frame>
void clickInside(const UIPartsBase& part, Frame frame) {
    notifyMouseMoved(static_cast<int>(part.x + part.width / 2), static_cast<int>(part.y + part.height / 2));
    notifyMouseButton(0, true);
    frame();
    notifyMouseButton(0, false);
    frame();
    notifyMouseMoved(-100, -100);
}
