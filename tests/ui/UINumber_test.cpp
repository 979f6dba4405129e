// Number field: parsing and clamping, key editing, focus and key listeners, the caret.
#include "UINumber.h"
#include "UIWidgetFixture.h"
#include "ofUtils.h"

#include <chrono>
#include <cmath>
#include <limits>
#include <optional>
#include <thread>
#include <vector>

namespace {

// Checks how a number field turns typed or set values into text, a clamped value and a fired flag,
// and how focus controls its key input. The parsing tests send key codes straight to the field.
// The focus tests click through a TestView and send keys through the global core events, counting
// listeners to see that the field registers and unregisters itself. The caret test reads drawn
// pixels at chosen moments of the blink cycle.
class NumberTest : public WidgetTest {};

// Calls the handler directly, so the field needs neither focus nor a registered listener.
void key(UINumber& field, int code) {
    ofKeyEventArgs args;
    args.key = code;
    field.keyPressed(args);
}

TEST_F(NumberTest, InitShowsTheValueAndFiresOnAChange) {
    UINumber field;
    EXPECT_EQ(field.minValue, 0);
    EXPECT_EQ(field.maxValue, 999999);
    field.init(1234, 10, 10, 70, 25);
    EXPECT_TRUE(field.integerOnly);
    EXPECT_EQ(field.editText, u"1234");
    EXPECT_EQ(field.label, u"1234");
    EXPECT_EQ(field.getValue(), 1234);
    // A new field holds 0, so init with 1234 counts as a change and fires, while init with 0 below
    // does not.
    EXPECT_TRUE(field.fired);
    UINumber zero;
    zero.init(0, 10, 10, 70, 25);
    EXPECT_EQ(zero.editText, u"0");
    EXPECT_FALSE(zero.fired);
}

// Each edit is parsed, clamped and written back as text, so editText, label and value are checked
// together. The field fires when the value changed, not merely because a key arrived: a 5 typed
// after 999999 is clamped back to 999999 and does not fire.
TEST_F(NumberTest, EditsParseAndClamp) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const int bs = OF_KEY_BACKSPACE, del = OF_KEY_DEL;
    struct Case {
        const char* what;
        int start;
        float minV, maxV;
        std::optional<float> set;  // setValue before the keys
        std::vector<int> keys;
        std::u16string text;
        // A float cannot hold 2147483647, so the case whose text stops there has the value
        // 2147483648.
        float value;
        bool fired;
        bool floatMode = false;
    };
    // The maximum is applied last: with minimum 10 and maximum 5, a 7 ends at 5. Even an ignored
    // key parses the text again, which is how 50 becomes 40 once the maximum is lowered. Backspace
    // on -7 leaves a lone minus, which reads as 0. In float mode, backspace turns 1.500000 into
    // 1.50000, which is still 1.5 and is written back with six decimals.
    const Case cases[] = {
        {"setValue truncates", 0, 0, 999999, 12.7f, {}, u"12", 12, true},
        {"setValue below the minimum", 3, 0, 999999, -5.0f, {}, u"0", 0, true},
        {"setValue above the maximum", 0, 0, 999999, 2000000.0f, {}, u"999999", 999999, true},
        {"setValue to the same value", 42, 0, 999999, 42.0f, {}, u"42", 42, false},
        {"digit after 0", 0, 0, 999999, {}, {'7'}, u"7", 7, true},
        {"digit at the maximum", 999999, 0, 999999, {}, {'5'}, u"999999", 999999, false},
        {"backspace to empty", 7, 0, 999999, {}, {bs}, u"0", 0, true},
        {"backspace", 123, 0, 999999, {}, {bs}, u"12", 12, true},
        {"delete", 123, 0, 999999, {}, {del}, u"12", 12, true},
        {"ignored keys", 42, 0, 999999, {}, {'a', OF_KEY_LEFT, '-', ':', '.', ' ', OF_KEY_RETURN}, u"42", 42, false},
        {"typing several digits", 0, 0, 999999, {}, {'1', '2', '3'}, u"123", 123, true},
        {"minimum above maximum", 0, 10, 5, 7.0f, {}, u"5", 5, true},
        {"bounds apply at the next parse", 50, 0, 40, {}, {'x'}, u"40", 40, true},
        {"NaN ends at the minimum", 8, 3, 999999, nan, {}, u"3", 3, true},
        {"huge ends at the maximum", 0, 0, 999999, 1e20f, {}, u"999999", 999999, true},
        {"minus huge ends at the minimum", 9, 2, 999999, -1e20f, {}, u"2", 2, true},
        {"infinity ends at the maximum", 0, 0, 999, inf, {}, u"999", 999, true},
        {"negative bounds", 0, -100, 100, -7.0f, {}, u"-7", -7, true},
        {"lone minus after backspace", 0, -100, 100, -7.0f, {bs}, u"0", 0, true},
        {"digits beyond 32 bits", 0, 0, 4e9f, 2000000000.0f, {'0', '0'}, u"2147483647", 2147483648.0f, true},
        {"float mode keeps decimals", 0, 0, 999999, 1.5f, {}, u"1.500000", 1.5f, true, true},
        {"float mode backspace", 0, 0, 999999, 1.5f, {bs, '.'}, u"1.500000", 1.5f, true, true},
        {"float mode NaN ends at the minimum", 0, 1, 999999, nan, {}, u"1.000000", 1, true, true},
        {"float mode infinity ends at the maximum", 0, 0, 99, inf, {}, u"99.000000", 99, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UINumber field;
        field.init(c.start, 10, 10, 90, 25);
        field.integerOnly = !c.floatMode;
        if (c.floatMode) field.editText.clear();  // a float field starts empty
        // Bounds are set after init, so the start value is accepted under the default range of 0
        // to 999999 and the new bounds first act on the following edit.
        field.minValue = c.minV;
        field.maxValue = c.maxV;
        // Clears what init may have raised, so the flag reports the edits alone.
        field.fired = false;
        if (c.set) field.setValue(*c.set);
        for (int k : c.keys) key(field, k);
        EXPECT_EQ(field.editText, c.text);
        EXPECT_EQ(field.label, c.text) << "the label shows the rewritten text";
        EXPECT_EQ(field.value, c.value);
        EXPECT_EQ(field.fired, c.fired);
        // The lower bound is the smaller of the two, because with crossed bounds the value ends at
        // the maximum, below the minimum.
        EXPECT_GE(field.value, std::min(c.minV, c.maxV));
        EXPECT_LE(field.value, c.maxV);
    }
}

class NumberFocusTest : public NumberTest {
protected:
    void SetUp() override {
        NumberTest::SetUp();
        field.init(5, 100, 50, 70, 25);
        field.fired = false;
        view.addPart(&field);
        // Listener counts are compared with these starting sizes, so listeners that others have
        // registered do not matter.
        pressedBase = coreEvents().keyPressed.size();
        releasedBase = coreEvents().keyReleased.size();
    }
    // Drawing after the press and again after the release lets the field see both halves of the
    // click.
    void clickAt(int x, int y) {
        moveTo(x, y);
        press();
        view.draw();
        release();
        view.draw();
    }
    // Draws one frame with the kit's clock inside [from, to) of its second; retries when
    // the frame straddles the end of that window.
    ofPixels frameInPhase(uint64_t from, uint64_t to) {
        for (;;) {
            const uint64_t start = elapsedMillis();
            if (start % 1000 < from || start % 1000 >= to) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            ofPixels px = frame(view);
            // Accepts the frame if the time it took is less than what was left of the window. With
            // a window ending at 450 and a start at 440, a frame of 12 ms is thrown away and drawn
            // again.
            if (elapsedMillis() - start < to - start % 1000) return px;
        }
    }
    // Declared before the view, so it is destroyed after the view that points to it.
    UINumber field;
    TestView view;
    size_t pressedBase = 0, releasedBase = 0;
};

TEST_F(NumberFocusTest, ListenersFollowTheFocus) {
    clickAt(120, 60);
    EXPECT_TRUE(field.focused);
    EXPECT_FALSE(field.fired) << "a click on the field never fires";
    EXPECT_EQ(coreEvents().keyPressed.size(), pressedBase + 1);
    EXPECT_EQ(coreEvents().keyReleased.size(), releasedBase + 1);
    clickAt(130, 70);
    field.gotFocus();  // even a direct second registration replaces the first
    EXPECT_EQ(coreEvents().keyPressed.size(), pressedBase + 1) << "registered once";

    notifyKeyPressed('3');
    notifyKeyReleased('3');
    // The 3 is appended to the 5 already there, so gaining focus does not clear the text, and the
    // key release adds nothing.
    EXPECT_EQ(field.editText, u"53");
    EXPECT_TRUE(field.takeFired());

    clickAt(10, 10);
    EXPECT_FALSE(field.focused);
    EXPECT_EQ(coreEvents().keyPressed.size(), pressedBase);
    EXPECT_EQ(coreEvents().keyReleased.size(), releasedBase);
    notifyKeyPressed('9');
    EXPECT_EQ(field.editText, u"53") << "keys reach only a focused field";
    // Also shows that takeFired above lowered the flag, as nothing has raised it since.
    EXPECT_FALSE(field.fired);
}

// A field that goes away while focused must remove its own listeners, or the next key event would
// call into a destroyed object.
TEST_F(NumberFocusTest, DestroyedFocusedFieldLeavesNoListener) {
    {
        UINumber other;
        other.init(1, 0, 0, 50, 25);
        TestView v;
        v.addPart(&other);
        moveTo(10, 10);
        press();
        v.draw();
        release();
        v.draw();
        // Makes sure the field really was listening; otherwise the counts after the block would
        // prove nothing.
        ASSERT_EQ(coreEvents().keyPressed.size(), pressedBase + 1);
    }
    EXPECT_EQ(coreEvents().keyPressed.size(), pressedBase);
    EXPECT_EQ(coreEvents().keyReleased.size(), releasedBase);
    notifyKeyPressed('4');  // must not reach the destroyed field
}

TEST_F(NumberFocusTest, CaretBlinksOnlyWhileFocused) {
    const float boxWidth = widgetFont.getStringBoundingBox(field.label, 0, 0, 0, 0, 0).width;
    // The caret stands 3 pixels after the measured end of the label, cut down to a whole column.
    EXPECT_EQ(field.caretX, static_cast<int>(100 + field.labelX + boxWidth + 3));
    const auto caretShown = [&](const ofPixels& px) {
        const Rgb white{255, 255, 255, 255};
        return pixel(px, field.caretX, 50 + 5) == white && pixel(px, field.caretX, 50 + 20) == white;
    };
    // The caret shows in the first half of each second. The windows keep at least 20 ms away from
    // the changes at 0 and 500, so a frame cannot land on a switch.
    struct Case { const char* what; bool focus; uint64_t from, to; bool shown; };
    const Case cases[] = {
        {"unfocused, first half", false, 20, 450, false},
        {"unfocused, second half", false, 520, 950, false},
        {"focused, first half", true, 20, 450, true},
        {"focused, second half", true, 520, 950, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // x 120 is inside the field, which starts at 100, and x 10 is outside, so the click either
        // gives or removes focus.
        clickAt(c.focus ? 120 : 10, 60);
        moveTo(300, 190);  // no hover fill behind the caret
        view.draw();
        ASSERT_EQ(field.focused, c.focus);
        const ofPixels px = frameInPhase(c.from, c.to);
        EXPECT_EQ(caretShown(px), c.shown);
        if (c.shown) {
            EXPECT_FALSE(isInk(pixel(px, field.caretX, 50 + 2))) << "starts 4 pixels below the top";
            EXPECT_FALSE(isInk(pixel(px, field.caretX, 50 + 25 - 2))) << "ends 3 pixels above the bottom";
            EXPECT_FALSE(isInk(pixel(px, field.caretX + 1, 50 + 5))) << "one pixel wide";
        }
    }
}

}  // namespace
