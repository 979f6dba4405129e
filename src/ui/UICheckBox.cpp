// Check box state and drawing.
#include "UICheckBox.h"

#include "WidgetResources.h"

UICheckBox::UICheckBox() {
    if (!checkMarkImage.pixels.isAllocated()) checkMarkImage.loadImage("assets/check.png");
}

void UICheckBox::init(bool on, float x_, float y_, float size) {
    checked = on;
    setRect(x_, y_, size, size);
}

void UICheckBox::draw(int mouseX, int mouseY, bool hover, bool pressed) {
    UIButton::draw(mouseX, mouseY, hover, pressed);
    // A missing image shows no mark; skipping it spares the log a warning every frame.
    if (checked && checkMarkImage.isAllocated()) {
        // 64-bit: a rectangle at the 32-bit limits must not overflow.
        checkMarkImage.draw(static_cast<float>(int64_t(x) + 3), static_cast<float>(int64_t(y) + 3),
                            static_cast<float>(int64_t(width) - 6), static_cast<float>(int64_t(height) - 6));
    }
}

void UICheckBox::clicked() {
    fired = true;
    checked = !checked;
}
