// Check box: a square button that toggles a check mark drawn from checkMarkImage.
#pragma once

#include "UIButton.h"

// Main thread only.
class UICheckBox : public UIButton {
public:
    // Loads "assets/check.png" into checkMarkImage while it has no pixels (a failed
    // load is logged and retried by the next check box).
    UICheckBox();

    // Sets the state (without firing) and the square rectangle; no label.
    void init(bool checked, float x, float y, float size);
    bool isChecked() const { return checked; }
    // Changes the state without setting fired.
    void setChecked(bool on) { checked = on; }

    // The button drawing, then, when checked, the mark 3 pixels inside each edge.
    void draw(int mouseX, int mouseY, bool hover, bool pressed) override;
    // Toggles and fires.
    void clicked() override;

    bool checked = false;
};
