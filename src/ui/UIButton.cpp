// Push button drawing and label centring.
#include "UIButton.h"

#include "ofGraphics.h"
#include "ofUtils.h"
#include "ofxTrueTypeFontUL2.h"

#include <cassert>

void UIButton::init(const std::u16string& text, float x_, float y_, float w, float h) {
    setRect(x_, y_, w, h);
    setLabel(text);
}

void UIButton::setLabel(const std::u16string& text) {
    assert(font && "a widget needs a font");
    label = text;
    font->drawString(label, 0, 0, 0, 0, 0);
    const ofRectangle box = font->getStringBoundingBox(label, 0, 0, 0, 0, 0);
    // The differences in float, the halving and the sums in double: the pixel positions
    // of the labels depend on this exact arithmetic.
    const float room = static_cast<float>(width) - paddingLeft - paddingRight - box.width;
    labelX = static_cast<float>(room * 0.5 + paddingLeft);
    const float gap = static_cast<float>(height) - static_cast<float>(font->getFontSize());
    labelY = static_cast<float>(height - gap * 0.5);
}

void UIButton::setLabel(const std::string& text) {
    std::u16string wide;
    if (!utf8ToUtf16(text, wide)) wide.clear();
    setLabel(wide);
}

void UIButton::draw(int, int, bool hover, bool pressed) {
    ofSetColor(pressed ? pressColor : (hover ? hoverColor : fillColor));
    drawRectangle(static_cast<float>(x), static_cast<float>(y), static_cast<float>(width),
                  static_cast<float>(height));
    // Outline on pixel centres so that each line covers exactly one pixel.
    ofSetColor(lineColor);
    setLineWidth(1);
    disableFill();
    drawRectangle(x + 0.5f, y + 0.5f, static_cast<float>(width), static_cast<float>(height));
    enableFill();
    ofSetColor(255);
    if (!label.empty()) font->drawString(label, x + labelX, y + labelY, 0, 0, 0);
}

void UIButton::clicked() { fired = true; }
