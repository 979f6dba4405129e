// The widget base's per-frame state machine and the screen base's frame pass.
#include "UIWidgetFixture.h"

#include <cmath>
#include <limits>
#include <vector>

namespace {

// Records what the state machine asked of it.
struct Probe : UIPartsBase {
    // Totals since construction that nothing resets, so PressMoveReleaseSequences builds a new
    // Probe for each sequence.
    int clicks = 0, gains = 0, losses = 0, draws = 0;
    bool lastHover = false, lastPressed = false;
    RgbaColor colorAtDraw;
    std::vector<std::string>* log = nullptr;
    std::string name;

    void draw(int, int, bool hover, bool pressed) override {
        ++draws;
        lastHover = hover;
        lastPressed = pressed;
        colorAtDraw = ofGetColor();
        if (log) log->push_back(name + ".draw");
    }
    void clicked() override {
        ++clicks;
        // The override raises the flag itself; takeFired() later returns it and clears it.
        fired = true;
    }
    void gotFocus() override {
        ++gains;
        if (log) log->push_back(name + ".gotFocus");
    }
    void lostFocus() override { ++losses; }
};

class PartsBaseTest : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        probe.setRect(10, 20, 30, 40);  // right edge 40, bottom edge 60
        view.addPart(&probe);
    }
    Probe probe;
    // Declared after probe and so destroyed before it, because the view holds only a raw pointer
    // to the widget.
    TestView view;
};

TEST_F(PartsBaseTest, EdgesCountAsInside) {
    struct Case { int x, y; bool inside; };
    // Both ends belong to the widget: x runs from 10 to 40 and y from 20 to 60, so (40, 60) hits
    // while 41 and 61 are the first misses.
    const Case cases[] = {
        {10, 20, true},  {40, 60, true},  {40, 20, true},  {10, 60, true},  {25, 40, true},
        {9, 40, false},  {41, 40, false}, {25, 19, false}, {25, 61, false}, {41, 61, false},
    };
    for (const Case& c : cases) {
        moveTo(c.x, c.y);
        view.draw();
        EXPECT_EQ(probe.lastHover, c.inside) << "mouse at " << c.x << ", " << c.y;
    }
    Probe negative;
    // The right edge is 50 + -10 = 40, so a hit would need x >= 50 and x <= 40 at once. The mouse
    // at 45 lies between the two edges, where a test that swapped them would report a hit.
    negative.setRect(50, 50, -10, -10);
    view.addPart(&negative);
    moveTo(45, 45);
    view.draw();
    EXPECT_FALSE(negative.lastHover) << "a negative size can never be inside";
}

// Steps: 'm' moves to (x, y), 'p' presses, 'r' releases; a frame follows each step.
struct Step { char op; int x = 0, y = 0; };
struct Sequence {
    const char* what;
    std::vector<Step> steps;
    int clicks, gains, losses;
    bool focused, pressedInside;
};

TEST_F(PartsBaseTest, PressMoveReleaseSequences) {
    const Step in{'m', 20, 30}, out{'m', 100, 100}, p{'p'}, r{'r'};
    const Sequence sequences[] = {
        {"press and release inside", {in, p, r}, 1, 1, 0, true, false},
        {"press inside, release outside", {in, p, out, r}, 0, 1, 0, true, false},
        {"press outside, release inside", {out, p, in, r}, 0, 0, 0, false, false},
        {"press inside, out and back in", {in, p, out, in, r}, 1, 1, 0, true, false},
        {"second press inside keeps the focus", {in, p, r, p, r}, 2, 1, 0, true, false},
        {"press outside takes the focus", {in, p, r, out, p, r}, 1, 1, 1, false, false},
        {"held inside", {in, p}, 0, 1, 0, true, true},
        {"held, moved out: still pressed", {in, p, out}, 0, 1, 0, true, true},
        {"release alone changes nothing", {in, r, r}, 0, 0, 0, false, false},
    };
    for (const Sequence& s : sequences) {
        SCOPED_TRACE(s.what);
        Probe w;
        w.setRect(10, 20, 30, 40);
        TestView v;
        v.addPart(&w);
        // The mouse state is shared, and a sequence such as "held inside" ends with the button
        // down. Releasing it away from the widget and drawing one frame lets the new widget record
        // the button as up, so the next 'p' counts as a new press.
        release();
        moveTo(-1000, -1000);
        v.draw();
        for (const Step& st : s.steps) {
            if (st.op == 'm') moveTo(st.x, st.y);
            if (st.op == 'p') press();
            if (st.op == 'r') release();
            v.draw();
        }
        EXPECT_EQ(w.clicks, s.clicks);
        EXPECT_EQ(w.gains, s.gains);
        EXPECT_EQ(w.losses, s.losses);
        EXPECT_EQ(w.focused, s.focused);
        EXPECT_EQ(w.pressedInside, s.pressedInside);
    }
}

TEST_F(PartsBaseTest, HoverAndPressedReachTheDrawing) {
    moveTo(100, 100);
    press();
    view.draw();
    moveTo(20, 30);
    view.draw();
    EXPECT_TRUE(probe.lastHover) << "pressed outside, moved in: drawn hovered";
    EXPECT_FALSE(probe.lastPressed);
    // The release needs a frame of its own: without it the widget would see the button down in
    // both frames and take the second press for the old one still held.
    release();
    moveTo(20, 30);
    view.draw();
    press();
    view.draw();
    moveTo(100, 100);
    view.draw();
    EXPECT_FALSE(probe.lastHover);
    EXPECT_TRUE(probe.lastPressed) << "a press inside stays pressed while held outside";
}

TEST_F(PartsBaseTest, DisabledWidgetKeepsItsStaleButtonState) {
    moveTo(20, 30);
    press();
    view.draw();
    ASSERT_TRUE(probe.pressedInside);
    const int drawsBefore = probe.draws;

    probe.enabled = false;
    release();
    view.draw();
    EXPECT_EQ(probe.draws, drawsBefore) << "a disabled widget is not drawn";
    EXPECT_TRUE(probe.wasMouseDown) << "and does not refresh its button state";
    EXPECT_EQ(probe.clicks, 0);

    probe.enabled = true;
    // The widget now finds the button up, wasMouseDown still true and the mouse over it, which
    // together make the click.
    view.draw();
    EXPECT_EQ(probe.clicks, 1) << "the release while disabled counts at the next update";

    // A button held since before the widget was disabled gives no new press.
    moveTo(100, 100);
    // This press lands outside, so it takes away the focus won by the first press and leaves
    // wasMouseDown true. Once the widget is enabled again under the mouse, the held button shows
    // no change from up to down, and gains stays at 1.
    press();
    view.draw();
    ASSERT_FALSE(probe.focused);
    probe.enabled = false;
    moveTo(20, 30);
    view.draw();
    probe.enabled = true;
    view.draw();
    EXPECT_EQ(probe.gains, 1);
    EXPECT_FALSE(probe.focused);
    EXPECT_FALSE(probe.pressedInside);
}

TEST_F(PartsBaseTest, FiredIsTakenOnceAndWaitsUntilTaken) {
    moveTo(20, 30);
    press();
    view.draw();
    release();
    view.draw();
    view.draw();
    EXPECT_TRUE(probe.fired) << "kept across frames until a screen takes it";
    EXPECT_TRUE(probe.takeFired());
    EXPECT_FALSE(probe.takeFired());
    EXPECT_FALSE(probe.fired);
}

TEST_F(PartsBaseTest, FramePassOrderAndColours) {
    Probe top;
    top.setRect(15, 25, 10, 10);  // overlaps the probe
    std::vector<std::string> log;
    probe.log = &log;
    probe.name = "a";
    top.log = &log;
    top.name = "b";
    view.addPart(&top);
    bool firedSeenAfter = false;
    int mouseSeenBefore = -1;
    view.before = [&](int mx, int) {
        mouseSeenBefore = mx;
        log.push_back("before");
        ofSetColor(10, 200, 30);
    };
    view.after = [&](int, int) {
        log.push_back("after");
        // Runs in both frames and the last value stays: false after the press, true after the
        // release.
        firedSeenAfter = top.takeFired();
        ofSetColor(200, 10, 30, 128);
    };
    moveTo(20, 30);
    press();
    view.draw();
    release();
    view.draw();
    EXPECT_EQ(mouseSeenBefore, 20);
    // Focus is gained in the press frame alone; the second frame has no gotFocus because both
    // widgets still hold it.
    const std::vector<std::string> expected = {
        "before", "a.gotFocus", "a.draw", "b.gotFocus", "b.draw", "after",
        "before", "a.draw", "b.draw", "after"};
    EXPECT_EQ(log, expected) << "both overlapping widgets react; the later one runs last";
    EXPECT_TRUE(firedSeenAfter) << "a click is seen by the screen in the same frame";
    // Widget a is drawn right after before() has set (10, 200, 30), so white here means the colour
    // is set back ahead of the parts.
    EXPECT_EQ(probe.colorAtDraw, RgbaColor(255, 255, 255, 255));
    EXPECT_EQ(ofGetColor(), RgbaColor(255, 255, 255, 255)) << "white after the frame";
}

TEST_F(PartsBaseTest, RemovePartTakesTheFirstOccurrenceOnly) {
    Probe a, b;
    TestView v;
    v.addPart(&a);
    v.addPart(&b);
    v.addPart(&a);
    v.removePart(&probe);
    // The outer parentheses keep the commas between the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(v.parts, (std::vector<UIPartsBase*>{&a, &b, &a})) << "absent: unchanged";
    v.removePart(&a);
    EXPECT_EQ(v.parts, (std::vector<UIPartsBase*>{&b, &a}));
}

TEST_F(PartsBaseTest, SetRectTruncatesTowardZero) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case { float in; int32_t out; };
    // -1.9 must give -1, where rounding down would give -2. NaN and values beyond int32_t need
    // handling of their own, because a plain cast of them is undefined in C++.
    const Case cases[] = {
        {1.9f, 1}, {-1.9f, -1}, {0.0f, 0}, {nan, 0},
        {1e20f, std::numeric_limits<int32_t>::max()}, {-1e20f, std::numeric_limits<int32_t>::min()},
    };
    for (const Case& c : cases) {
        Probe w;
        w.setRect(c.in, c.in, c.in, c.in);
        EXPECT_EQ(w.x, c.out) << c.in;
        EXPECT_EQ(w.y, c.out) << c.in;
        EXPECT_EQ(w.width, c.out) << c.in;
        EXPECT_EQ(w.height, c.out) << c.in;
    }
    // A rectangle at the limits must not overflow the hit test.
    Probe huge;
    // 2e9 fits an int32_t, whose maximum is 2147483647, but the far edge 2e9 + 2e9 = 4e9 does not.
    huge.setRect(2e9f, 2e9f, 2e9f, 2e9f);
    view.addPart(&huge);
    moveTo(20, 30);
    view.draw();
    EXPECT_FALSE(huge.lastHover);
}

TEST_F(PartsBaseTest, FirstWidgetLoadsTheSharedFont) {
    // The fixture's probe has already been constructed, so the font must be unloaded to make w the
    // first widget again.
    widgetFont.unloadFont();
    Probe w;
    EXPECT_TRUE(widgetFont.isLoaded()) << "an unloaded font is loaded again by the next widget";
    EXPECT_EQ(widgetFont.getFontSize(), 14);
    EXPECT_EQ(w.font, &widgetFont);
    EXPECT_EQ(w.fillColor, RgbaColor(0, 0, 0, 0));
    EXPECT_EQ(w.lineColor, RgbaColor(255, 255, 255, 255));
    EXPECT_EQ(w.hoverColor, RgbaColor(30, 30, 30, 255));
    EXPECT_EQ(w.pressColor, RgbaColor(252, 64, 0, 255));
}

}  // namespace
