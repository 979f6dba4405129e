// Number field: parsing, clamping, key editing and the caret.
#include "UINumber.h"

#include "ofGraphics.h"
#include "ofUtils.h"
#include "ofxTrueTypeFontUL2.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace {

constexpr int kKeyPriority = 200;

// The leading decimal integer, read like strtol with a 32-bit long: leading white space,
// an optional sign, digits; saturated at the 32-bit limits; 0 when there is none.
int32_t readLeadingInt(const std::string& s) {
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    int64_t v = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        v = v * 10 + (s[i] - '0');
        if (v > int64_t(1) << 32) v = int64_t(1) << 32;  // far enough past either limit
    }
    if (negative) v = -v;
    if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

// The leading floating-point number (not locale dependent); 0 when there is none.
float readLeadingFloat(const std::string& s) {
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r'))) ++i;
    if (i < s.size() && s[i] == '+') ++i;
    double d = 0;
    const auto r = std::from_chars(s.data() + i, s.data() + s.size(), d);
    if (r.ec == std::errc::result_out_of_range) {
        // Typed texts have no exponent, so out of range means too many digits.
        d = (i < s.size() && s[i] == '-') ? -HUGE_VAL : HUGE_VAL;
    } else if (r.ec != std::errc()) {
        d = 0;
    }
    const double big = std::numeric_limits<float>::max();
    if (d > big) return std::numeric_limits<float>::infinity();
    if (d < -big) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(d);
}

// "%f": fixed with six decimals, without the locale's decimal separator.
std::u16string formatFixed(float v) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
    if (r.ec != std::errc()) return u"0";
    return toWide(std::string(buf, r.ptr));
}

}  // namespace

UINumber::~UINumber() { removeKeyListeners(this, kKeyPriority); }

void UINumber::init(int v, float x_, float y_, float w, float h) {
    integerOnly = true;
    setRect(x_, y_, w, h);
    setValue(static_cast<float>(v));
}

void UINumber::setValue(float v) {
    // NaN maps to the smallest 32-bit integer, so it ends at the lower bound.
    if (integerOnly) v = static_cast<float>(truncateToInt32(v, std::numeric_limits<int32_t>::min()));
    editText = formatFixed(v);
    parseText();
}

int UINumber::getValue() const { return truncateToInt32(value); }

void UINumber::parseText() {
    const float old = value;
    const std::string text = toNarrow(editText);
    if (text.empty()) value = 0;
    else if (integerOnly) value = static_cast<float>(readLeadingInt(text));
    else value = readLeadingFloat(text);
    // A NaN would pass both comparisons below and stay outside the bounds.
    if (std::isnan(value)) value = minValue;
    if (minValue > value) value = minValue;
    if (value > maxValue) value = maxValue;
    if (integerOnly) editText = toWide(std::to_string(truncateToInt32(value)));
    else editText = formatFixed(value);
    setLabel(std::u16string(editText));
    const ofRectangle box = font->getStringBoundingBox(label, 0, 0, 0, 0, 0);
    caretX = truncateToInt32(static_cast<float>(x) + labelX + box.width + 3.0f);
    if (!(value == old)) fired = true;  // NaN on either side counts as a change
}

void UINumber::keyPressed(ofKeyEventArgs& args) {
    const int k = args.key;
    if (k == OF_KEY_BACKSPACE || k == OF_KEY_DEL) {
        if (!editText.empty()) editText.pop_back();
    } else if (k >= '0' && k <= '9') {
        editText.push_back(static_cast<char16_t>(k));
    } else if (!integerOnly && k == '.' && editText.find(u'.') == std::u16string::npos) {
        editText.push_back(u'.');
    }
    parseText();
}

void UINumber::keyReleased(ofKeyEventArgs&) {}

void UINumber::draw(int mouseX, int mouseY, bool hover, bool pressed) {
    UIButton::draw(mouseX, mouseY, hover, pressed);
    if (focused && elapsedMillis() % 1000 < 500) {
        ofSetColor(255);
        drawLine(caretX + 0.5f, static_cast<float>(int64_t(y) + 4) + 0.5f, caretX + 0.5f,
                 static_cast<float>(int64_t(y) + height - 3) + 0.5f);
    }
}

void UINumber::clicked() {}

void UINumber::gotFocus() { addKeyListeners(this, kKeyPriority); }

void UINumber::lostFocus() {
    removeKeyListeners(this, kKeyPriority);
    if (editText.empty()) editText.push_back(u'0');
    parseText();
}

void addKeyListeners(UINumber* field, int priority) {
    coreEvents().keyPressed.add(field, &UINumber::keyPressed, priority);
    coreEvents().keyReleased.add(field, &UINumber::keyReleased, priority);
}

void removeKeyListeners(UINumber* field, int priority) {
    coreEvents().keyPressed.remove(field, &UINumber::keyPressed, priority);
    coreEvents().keyReleased.remove(field, &UINumber::keyReleased, priority);
}
