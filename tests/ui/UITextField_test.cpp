// Text field: the rendered buffer, wrapping, drawing over the fill, editing through the dialog.
#include "DialogTestBackend.h"
#include "UITextField.h"
#include "UIWidgetFixture.h"

#include <vector>

namespace {

class TextFieldTest : public WidgetTest {
protected:
    // Reads the field's own buffer, which holds the text alone on black; fill and outline appear
    // only in a drawn frame.
    ofPixels buffer(const UITextField& field) {
        ofPixels px;
        field.fbo.readPixels(px);
        return px;
    }
    // Ink between rows [y0, y1): its rightmost column, or -1.
    static int rightmostInk(const ofPixels& px, int y0, int y1) {
        int right = -1;
        // Rows are clamped to the buffer, so a band may reach past the bottom; one wholly outside
        // gives -1.
        for (int y = std::max(0, y0); y < std::min(y1, px.getHeight()); ++y)
            for (int x = 0; x < px.getWidth(); ++x)
                if (isInk(pixel(px, x, y))) right = std::max(right, x);
        return right;
    }
    static int leftmostInk(const ofPixels& px) {
        for (int x = 0; x < px.getWidth(); ++x)
            for (int y = 0; y < px.getHeight(); ++y)
                if (isInk(pixel(px, x, y))) return x;
        return -1;
    }
};

TEST_F(TextFieldTest, EmptyTextGivesAnOpaqueBlackBuffer) {
    UITextField field;
    field.init(u"", u"INPUT", 10, 10, 120, 60);
    ASSERT_TRUE(field.fbo.isAllocated());
    EXPECT_EQ(field.fbo.width(), 120);
    EXPECT_EQ(field.fbo.height(), 60);
    EXPECT_EQ(field.fbo.getSettings().numSamples, 8);
    const ofPixels px = buffer(field);
    for (int y = 0; y < px.getHeight(); ++y)
        for (int x = 0; x < px.getWidth(); ++x)
            ASSERT_EQ(pixel(px, x, y), (Rgb{0, 0, 0, 255})) << x << ", " << y;
    // The second argument of init is the title that the dialog shows after a click, so it must not
    // end up as the label.
    EXPECT_TRUE(field.label.empty());
}

TEST_F(TextFieldTest, TextWrapsAtTheWidthWithoutKeepingWords) {
    UIButton first;  // the first widget loads the font measured below
    const int lineHeight = static_cast<int>(widgetFont.getLineHeight());
    struct Case {
        const char* what;
        std::u16string text;
        int lines;  // lines that must show ink
    };
    // Long enough to overrun the 180 pixels of one line, short enough for two, in any face.
    std::u16string longWord;
    // Text may use width - 20 = 180 pixels of a 200 pixel field. More than 215 must spill onto a
    // second line, and less than 340 stays under the 360 of two. The cap of 100 letters ends the
    // loop if the font measures no width.
    while (widgetFont.getStringBoundingBox(u"ab " + longWord, 0, 0).width <= 215 && longWord.size() < 100)
        longWord += u'W';
    const float straddling = widgetFont.getStringBoundingBox(u"ab " + longWord, 0, 0).width;
    ASSERT_GT(straddling, 215);
    ASSERT_LT(straddling, 340);
    const Case cases[] = {
        {"one short line", u"abc", 1},
        {"a word straddling the edge is split", u"ab " + longWord, 2},
        {"lines past the bottom are cut", std::u16string(400, u'M'), 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UITextField field;
        // The buffer is exactly three lines high, so the 400 letters must stop at the third, whose
        // baseline lies on the bottom edge.
        field.init(c.text, u"", 0, 0, 200, 3 * lineHeight);
        const ofPixels px = buffer(field);
        // One pixel of slack left of the pen, for a glyph whose edge is smoothed or reaches back a
        // little.
        EXPECT_GE(leftmostInk(px), 9) << "the pen starts at x 10";
        // Line i has its baseline at (i + 1) * lineHeight; its band starts a quarter line
        // lower so that glyph bottoms touching the baseline stay in their own band.
        const int shift = lineHeight / 4;
        for (int line = 0; line < 3; ++line) {
            // With a line height of 20 the shift is 5 and the bands are rows 5 to 24, 25 to 44 and
            // 45 to 64, the last one cut at row 59 by the helper.
            const int right = rightmostInk(px, line * lineHeight + shift, (line + 1) * lineHeight + shift);
            if (line < c.lines) {
                EXPECT_GE(right, 0) << "line " << line;
                EXPECT_LE(right, 200 - 10) << "wrapped at width - 20 from the pen";
            } else {
                EXPECT_EQ(right, -1) << "line " << line;
            }
        }
        if (c.lines > 1) {
            // Without word breaking the long word fills the first line instead of moving down.
            EXPECT_GT(rightmostInk(px, 0, lineHeight + shift), 150);
        }
    }
}

TEST_F(TextFieldTest, BufferIsAddedOverTheFillAndBlendingIsRestored) {
    UITextField field;
    field.init(u"Hello", u"", 20, 20, 200, 60);
    TestView view;
    view.addPart(&field);
    moveTo(150, 60);  // hovered: grey 30 fill under the text
    const ofPixels px = frame(view);
    // Added to the fill, a black pixel leaves 0 + 30 = 30; with normal blending the opaque buffer
    // would cover the fill and give 0.
    EXPECT_EQ(pixel(px, 150, 70), (Rgb{30, 30, 30, 255})) << "black adds nothing to the fill";
    EXPECT_EQ(pixel(px, 20, 50), (Rgb{255, 255, 255, 255})) << "outline";
    int brightest = 0;
    for (int y = 20; y < 50; ++y)
        for (int x = 25; x < 80; ++x) brightest = std::max(brightest, pixel(px, x, y).r);
    EXPECT_EQ(brightest, 255) << "the white text on top";
    // Blend state is global to the context, so additive blending left on would change what is
    // drawn after the field.
    GLint src = 0, dst = 0;
    glGetIntegerv(GL_BLEND_SRC_RGB, &src);
    glGetIntegerv(GL_BLEND_DST_RGB, &dst);
    EXPECT_EQ(src, GL_SRC_ALPHA);
    EXPECT_EQ(dst, GL_ONE_MINUS_SRC_ALPHA);
}

TEST_F(TextFieldTest, ResizingAloneKeepsTheBuffer) {
    UITextField field;
    field.init(u"x", u"", 0, 0, 100, 50);
    // setRect changes the rectangle alone; the buffer takes its new size from the second init
    // below.
    field.setRect(0, 0, 300, 80);
    EXPECT_EQ(field.fbo.width(), 100);
    EXPECT_EQ(field.fbo.height(), 50);
    field.init(u"x", u"", 0, 0, 300, 80);
    EXPECT_EQ(field.fbo.width(), 300);
}

TEST_F(TextFieldTest, ClickEditsThroughTheDialog) {
    struct Case {
        const char* what;
        DialogReply reply;
        std::u16string after;
        bool fired;
    };
    // The ink check compares the rightmost column, so the changed texts must differ from "ABC" in
    // width: "ABCD" reaches further and the empty text gives -1.
    const Case cases[] = {
        {"confirmed unchanged", DialogReply::editedText(u"ABC"), u"ABC", false},
        {"cancelled", DialogReply::cancelled(), u"ABC", false},
        {"confirmed with a change", DialogReply::editedText(u"ABCD\nEF"), u"ABCD\nEF", true},
        {"confirmed empty", DialogReply::editedText(u""), u"", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UITextField field;
        field.init(u"ABC", u"INPUT CHARACTORS", 10, 10, 200, 60);
        TestView view;
        view.addPart(&field);
        const int inkBefore = rightmostInk(buffer(field), 0, 60);
        ScriptedDialogs dialogs;
        // The answer must be queued before the click, because the dialog opens inside the
        // view.draw() that sees the release.
        dialogs.answer(c.reply);
        moveTo(50, 30);
        press();
        view.draw();
        release();
        view.draw();
        ASSERT_EQ(dialogs.asked().size(), 1u);
        EXPECT_EQ(dialogs.asked()[0].kind, DialogKind::EditText);
        EXPECT_EQ(dialogs.asked()[0].title, u"INPUT CHARACTORS");
        EXPECT_EQ(dialogs.asked()[0].text, u"ABC");
        EXPECT_EQ(field.getText(), c.after);
        // Confirming the dialog is not enough: the flag is raised only when the returned text
        // differs from the old one, as the first case shows.
        EXPECT_EQ(field.takeFired(), c.fired);
        EXPECT_FALSE(field.takeFired()) << "fires once";
        const int inkAfter = rightmostInk(buffer(field), 0, 60);
        if (c.fired) {
            EXPECT_NE(inkAfter, inkBefore) << "the buffer shows the new text";
        } else {
            EXPECT_EQ(inkAfter, inkBefore);
        }
    }
}

}  // namespace
