// Text field: a long wrapped text shown from an off-screen buffer; a click edits it in a dialog.
#pragma once

#include "UIButton.h"
#include "ofFbo.h"

#include <string>

// The text is rendered once per change into a buffer of the widget's size (opaque black
// background, white glyphs, wrapped at width - 20 without keeping words together) and the
// buffer is added onto the button's fill every frame. Main thread only, with the main
// window's OpenGL context current.
class UITextField : public UIButton {
public:
    // Places the widget, stores the dialog title, allocates the buffer anew (8 samples,
    // RGBA, no depth or stencil) and renders the text. A size the driver refuses leaves
    // the buffer unallocated: the text is kept but not shown.
    void init(const std::u16string& text, const std::u16string& title, float x, float y, float w, float h);
    // Stores the text and renders it into the buffer.
    void setText(const std::u16string& text);
    std::u16string getText() const { return text; }

    void draw(int mouseX, int mouseY, bool hover, bool pressed) override;
    // Opens editTextDialog; a changed text replaces the content and sets fired.
    void clicked() override;

    ofFbo fbo;
    std::u16string text;
    std::u16string dialogTitle;
};
