// Buttons and check boxes: fill by state, outline, label centring, check mark.
#include "UIButton.h"
#include "UICheckBox.h"
#include "UIWidgetFixture.h"
#include "ofFileUtils.h"

#include <memory>
#include <vector>

namespace {

// Drives buttons and check boxes through simulated mouse input and checks their state and drawn
// pixels. Tests put a widget into a TestView, move, press or release the mouse, and draw the view
// after a step before looking at the effect. Pixel checks read back a rendered frame, while layout
// checks compare labelX and labelY with values worked out from the font's measured width. The
// check box tests also share the global checkMarkImage, which their fixture reloads after each
// test.
class ButtonTest : public WidgetTest {};

// The ink of a drawn frame inside a rectangle: its left, right, top and bottom columns/rows.
struct InkBox { int left = 1 << 30, right = -1, top = 1 << 30, bottom = -1; };
// The scan includes x0 and y0 but stops before x1 and y1.
InkBox inkIn(const ofPixels& px, int x0, int y0, int x1, int y1) {
    InkBox box;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (isInk(pixel(px, x, y), 100)) {
                box.left = std::min(box.left, x);
                box.right = std::max(box.right, x);
                box.top = std::min(box.top, y);
                box.bottom = std::max(box.bottom, y);
            }
    return box;
}

TEST_F(ButtonTest, FillFollowsTheStateAndTheOutlineIsOnePixel) {
    UIButton button;
    // The far outline lies at x + width and y + height: 40 + 100 = 140 and 30 + 50 = 80. The
    // outlined area is therefore 101 by 51 pixels.
    button.setRect(40, 30, 100, 50);  // no label: the centre shows the fill alone
    TestView view;
    view.addPart(&button);
    struct Case { const char* what; std::vector<char> steps; Rgb fill; };
    // 'i' moves inside, 'o' outside, 'p' presses, 'r' releases.
    const Case cases[] = {
        {"idle: transparent", {'o'}, {0, 0, 0, 255}},
        {"hovered", {'i'}, {30, 30, 30, 255}},
        {"pressed wins over hover", {'i', 'p'}, {252, 64, 0, 255}},
        {"pressed, held outside", {'i', 'p', 'o'}, {252, 64, 0, 255}},
        {"released outside", {'i', 'p', 'o', 'r'}, {0, 0, 0, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The same button serves all cases, so a press left over from the last one is ended here.
        // The pointer moves away before the next draw: a draw between the two calls would see a
        // release inside the button and fire it, breaking the check after the loop.
        release();
        moveTo(-1000, -1000);
        view.draw();
        for (char s : c.steps) {
            if (s == 'i') moveTo(90, 55);
            if (s == 'o') moveTo(300, 190);
            if (s == 'p') press();
            if (s == 'r') release();
            // One draw per step lets the button meet each input separately; a press and a release
            // without a draw between them would not show the pressed state.
            view.draw();
        }
        const ofPixels px = frame(view);
        EXPECT_EQ(pixel(px, 90, 55), c.fill);
        EXPECT_EQ(pixel(px, 41, 55), c.fill);
        const Rgb white{255, 255, 255, 255}, black{0, 0, 0, 255};
        // The outline runs through the first and last pixels the hit test counts.
        EXPECT_EQ(pixel(px, 40, 55), white);
        EXPECT_EQ(pixel(px, 140, 55), white);
        EXPECT_EQ(pixel(px, 90, 30), white);
        EXPECT_EQ(pixel(px, 90, 80), white);
        EXPECT_EQ(pixel(px, 39, 55), black);
        EXPECT_EQ(pixel(px, 141, 55), black);
        EXPECT_EQ(pixel(px, 90, 81), black);
    }
    EXPECT_FALSE(button.fired) << "no click: every press ended outside";
}

TEST_F(ButtonTest, ClickFiresOnlyOnAReleaseInside) {
    UIButton button;
    button.init(u"OK", 0, 0, 50, 30);
    TestView view;
    view.addPart(&button);
    moveTo(25, 15);
    press();
    view.draw();
    EXPECT_FALSE(button.fired);
    release();
    view.draw();
    EXPECT_TRUE(button.takeFired());
}

// The text is centred in the width left after padding, then shifted by the left padding. Load has
// 200 - 15 - 5 = 180 to use, so its labelX is (180 - measured) / 2 + 15.
TEST_F(ButtonTest, LabelIsCentredOnTheMeasuredWidth) {
    struct Case { std::u16string text; float w, h, padLeft, padRight; };
    const Case cases[] = {
        {u"Create New", 230, 45, 0, 0},
        {u"Add", 75, 25, 0, 20},
        {u"Load", 200, 200, 15, 5},
        {u"A label far wider than its button", 40, 25, 0, 0},
        {u"", 100, 25, 10, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
        UIButton button;
        // Padding has to be set before init, because init computes the label position.
        button.paddingLeft = c.padLeft;
        button.paddingRight = c.padRight;
        button.init(c.text, 10, 20, c.w, c.h);
        const float measured = widgetFont.getStringBoundingBox(c.text, 0, 0, 0, 0, 0).width;
        const float expectedX = static_cast<float>((c.w - c.padLeft - c.padRight - measured) * 0.5 + c.padLeft);
        EXPECT_EQ(button.labelX, expectedX);
        // Puts the baseline at (h + 14) / 2 below the top edge, whatever the text: 19.5 for a
        // height of 25.
        EXPECT_EQ(button.labelY, static_cast<float>(c.h - (c.h - 14.0f) * 0.5));
        if (c.text.empty()) {
            // An empty label has no width, so it sits in the middle of the padded span: (100 - 10
            // - 20) / 2 + 10 = 45.
            EXPECT_EQ(button.labelX, (c.w - c.padLeft - c.padRight) * 0.5f + c.padLeft);
        }
        if (measured > c.w) {
            // A label that is too wide is neither shrunk nor moved to the edge; it sticks out on
            // both sides, hence the negative start.
            EXPECT_LT(button.labelX, 0.0f);
        }
    }
    UIButton create;
    create.init(u"Create New", 265, 580, 230, 45);
    EXPECT_EQ(create.labelY, 29.5f) << "the baseline of a 45-pixel button";
}

TEST_F(ButtonTest, DrawnLabelSitsWhereItWasCentred) {
    UIButton button;
    button.init(u"Create New", 20, 40, 230, 45);
    TestView view;
    view.addPart(&button);
    const ofPixels px = frame(view);
    // The search area leaves out the outline at x 20 and 250 and y 40 and 85, which would
    // otherwise count as ink.
    const InkBox ink = inkIn(px, 21, 41, 250, 85);
    ASSERT_GE(ink.right, 0) << "the label is drawn";
    const ofRectangle box = widgetFont.getStringBoundingBox(button.label, 0, 0, 0, 0, 0);
    // labelX and labelY are relative to the button's corner, so its position is added to get frame
    // coordinates.
    const float penX = 20 + button.labelX, baseline = 40 + button.labelY;
    EXPECT_NEAR(ink.left, penX + box.x, 1.5);
    EXPECT_NEAR(ink.right + 1, penX + box.x + box.width, 1.5);
    EXPECT_NEAR(ink.bottom + 1, baseline + box.y + box.height, 1.5);
    // Half of 230 is 115. The layout centres the measured width and not the ink, so the ink is off
    // by box.x, the gap between pen and first glyph.
    EXPECT_NEAR((ink.left + ink.right + 1) * 0.5, 20 + 115 + box.x, 1.5) << "centred in the button";
}

// Input that is not valid UTF-8 gives an empty label, with no partial text kept.
TEST_F(ButtonTest, NarrowLabelsConvertStrictly) {
    struct Case { std::string in; std::u16string out; };
    const Case cases[] = {
        {"Add", u"Add"},
        {"Gr\xc3\xb6\xc3\x9f" "e", u"Gr\u00f6\u00dfe"},
        {"#1E1E1E", u"#1E1E1E"},
        {"bad \xff\xfe", u""},
        {"cut \xc3", u""},
    };
    for (const Case& c : cases) {
        UIButton button;
        button.setRect(0, 0, 100, 25);
        // Sets a known text first, so a rejected string that left the previous label standing
        // would be noticed.
        button.setLabel(u"old");
        button.setLabel(c.in);
        EXPECT_EQ(button.label, c.out) << c.in;
    }
}

// Moving or resizing does not centre the label again; that takes another init. From width 230 to
// 100, labelX then drops by (230 - 100) / 2 = 65.
TEST_F(ButtonTest, SetRectAloneKeepsTheLabelWhereItWas) {
    UIButton button;
    button.init(u"Close", 0, 0, 230, 45);
    const float x = button.labelX, y = button.labelY;
    button.setRect(5, 5, 100, 25);
    EXPECT_EQ(button.labelX, x);
    EXPECT_EQ(button.labelY, y);
    button.init(u"Close", 5, 5, 100, 25);
    EXPECT_LT(button.labelX, x);
    EXPECT_EQ(button.labelY, 19.5f);
}

class CheckBoxTest : public WidgetTest {
protected:
    void TearDown() override {
        // Put the real mark back for whoever comes next.
        checkMarkImage.clear();
        checkMarkImage.loadImage("assets/check.png");
    }
};

TEST_F(CheckBoxTest, ClickTogglesAndFiresSetCheckedDoesNot) {
    UICheckBox box;
    box.init(true, 10, 10, 25);
    EXPECT_TRUE(box.isChecked());
    EXPECT_FALSE(box.fired);
    EXPECT_EQ(box.width, 25);
    EXPECT_EQ(box.height, 25);
    // Starts the loop from unchecked, so the first click must give true and the second false.
    box.setChecked(false);
    EXPECT_FALSE(box.fired);
    TestView view;
    view.addPart(&box);
    for (bool expected : {true, false}) {
        moveTo(20, 20);
        press();
        view.draw();
        release();
        view.draw();
        EXPECT_EQ(box.isChecked(), expected);
        EXPECT_TRUE(box.takeFired());
    }
}

// The mark is inset by 3 on each side, leaving 20 - 6 = 14 pixels: columns 33 to 46 and rows 43 to
// 56.
TEST_F(CheckBoxTest, MarkFillsTheBoxThreePixelsInside) {
    // A plain green mark makes its rectangle exact to read back.
    const unsigned char green[4 * 4 * 4] = {
#define G 0, 255, 0, 255
        G, G, G, G, G, G, G, G, G, G, G, G, G, G, G, G
#undef G
    };
    UICheckBox box;
    checkMarkImage.setFromPixels(green, 4, 4, OF_IMAGE_COLOR_ALPHA);
    box.init(true, 30, 40, 20);
    TestView view;
    view.addPart(&box);
    for (bool checked : {true, false}) {
        box.setChecked(checked);
        const ofPixels px = frame(view);
        int minX = 1 << 30, maxX = -1, minY = 1 << 30, maxY = -1;
        for (int y = 0; y < px.getHeight(); ++y)
            for (int x = 0; x < px.getWidth(); ++x) {
                const Rgb c = pixel(px, x, y);
                // Asking for low red and blue as well keeps the white outline from counting as
                // part of the mark.
                if (c.g > 128 && c.r < 64 && c.b < 64) {
                    minX = std::min(minX, x);
                    maxX = std::max(maxX, x);
                    minY = std::min(minY, y);
                    maxY = std::max(maxY, y);
                }
            }
        if (!checked) {
            EXPECT_EQ(maxX, -1) << "an unchecked box shows no mark";
            continue;
        }
        EXPECT_EQ(minX, 33);
        EXPECT_EQ(maxX, 46) << "14 pixels wide";
        EXPECT_EQ(minY, 43);
        EXPECT_EQ(maxY, 56) << "14 pixels high";
        EXPECT_EQ(pixel(px, 40, 50), (Rgb{0, 255, 0, 255})) << "drawn untinted";
    }
}

TEST_F(CheckBoxTest, MarkComesFromTheDataFolderAndIsRetried) {
    TempDir empty;
    checkMarkImage.clear();
    // Held by pointer so that the folder change can end in the middle of the test. The mark must
    // be cleared first, since a box looks for it when none is loaded.
    auto emptyRoot = std::make_unique<ScopedDataRoot>(empty.path());
    UICheckBox first;
    EXPECT_FALSE(checkMarkImage.isAllocated()) << "no check.png in that folder";
    first.init(true, 0, 0, 20);
    TestView view;
    view.addPart(&first);
    frame(view);  // a checked box without a mark draws and survives
    emptyRoot.reset();
    UICheckBox second;
    EXPECT_TRUE(checkMarkImage.isAllocated()) << "the next check box tries again";
    EXPECT_EQ(checkMarkImage.width(), 64);
}

}  // namespace
