// Text field rendering and editing through the text dialog.
#include "UITextField.h"

#include "Dialogs.h"
#include "ofGL.h"
#include "ofGraphics.h"
#include "ofxTrueTypeFontUL2.h"

// The order matters: setRect comes first because the buffer takes its size from width and height,
// release drops the old buffer so that a refused size leaves none, and setText comes last because
// it renders into the new one.
void UITextField::init(const std::u16string& content, const std::u16string& title, float x_, float y_,
                       float w, float h) {
    setRect(x_, y_, w, h);
    dialogTitle = title;
    fbo.release();
    FboSettings settings;
    settings.width = width;
    settings.height = height;
    settings.numSamples = 8;
    settings.useDepth = false;
    settings.useStencil = false;
    fbo.allocate(settings);
    setText(content);
}

void UITextField::setText(const std::u16string& content) {
    text = content;
    if (!fbo.isAllocated()) return;
    fbo.begin(true);
    clear(0, 255);
    font->setWordBreak(false);
    // A width of 200 wraps at 180, ten pixels in from either side. The subtraction is done in 64
    // bits so that a width near the lower 32-bit limit cannot overflow.
    font->drawString(text, 10, font->getLineHeight(), static_cast<float>(int64_t(width) - 20), 0, 0);
    fbo.end();
}

void UITextField::draw(int mouseX, int mouseY, bool hover, bool pressed) {
    UIButton::draw(mouseX, mouseY, hover, pressed);
    if (!fbo.isAllocated()) return;
    // The black background adds nothing, so the button's fill shows under the text.
    glBlendFunc(GL_ONE, GL_ONE);
    fbo.draw(static_cast<float>(x), static_cast<float>(y));
    // Back to normal alpha blending, or whatever is drawn next would be added onto the window too.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

void UITextField::clicked() {
    const std::u16string edited = editTextDialog(dialogTitle, text);
    if (edited != text) {
        setText(edited);
        fired = true;
    }
}
