// The project editor's construction, layout and per-frame drawing.
#include "EditView.h"

#include "ProjectSettings.h"
#include "StatisticsText.h"
#include "WidgetResources.h"
#include "ofAppRunner.h"
#include "ofGL.h"
#include "ofGraphics.h"

#include <string>

// Later rectangles are computed from earlier widgets' x, y and height, so each init must come
// before the lines that read it. The order of the addPart calls is the order in which the widgets
// are updated and drawn. The worked numbers below assume a window of 1280 x 800.
EditView::EditView() {
    const float W = static_cast<float>(windowWidth());
    const float H = static_cast<float>(windowHeight());

    // Four buttons 230 wide at steps of 260: with W = 1280 they start at 240, 500, 760 and 1020,
    // and the last ends at 1250, 30 short of the window's edge.
    const float x0 = W - 1040;
    const float y0 = H - 75;
    analyzeButton.init(u"Analyze", x0 + 260, y0, 230, 45);
    renderButton.init(u"Rendering", x0 + 520, y0, 230, 45);
    closeButton.init(u"Close", x0 + 780, y0, 230, 45);
    resetButton.init(u"Reset Data", x0, y0, 230, 45);
    addPart(&analyzeButton);
    addPart(&renderButton);
    addPart(&closeButton);
    addPart(&resetButton);

    addIcon.loadImage("assets/add.png");
    deleteIcon.loadImage("assets/del.png");

    imageButton.init(u"Load", 30, 50, 200, 200);
    addPart(&imageButton);
    maskButton.init(u"Load", imageButton.x + 230, 50, 200, 200);

    maskDeleteButton.lineColor.set(0, 0);
    // Spans x 435 to 460 and y 25 to 50, just above the right end of the mask button (260 to 460).
    // It stays disabled until drawAfterParts finds a mask name in the settings.
    maskDeleteButton.setRect(imageButton.x + 405, 25, 25, 25);
    maskDeleteButton.enabled = false;
    addPart(&maskDeleteButton);
    addPart(&maskButton);

    // Starting at 360 with a width of W - 390 ends the field 30 before the window's right edge.
    // The tops come out at 50 + 200 + 40 = 290 here and 290 + 140 = 430 for the words.
    charsField.init(u"", u"INPUT CHARACTORS", 360, maskButton.y + maskButton.height + 40, W - 390, 100);
    wordsField.init(u"", u"INPUT WORDS", 360, charsField.y + 100 + 40, W - 390, 100);
    addPart(&charsField);
    addPart(&wordsField);

    iconImage.loadImage("assets/ico01.png");

    wordCountNumber.init(0, charsField.x - 110, wordsField.y + wordsField.height - 25, 90, 25);

    // The frame drawn in drawAfterParts starts at wordsField.y + 162.5, and the first row sits 18
    // below it. With the words at 430 the rows are 610.5 and 649.5, which setRect truncates to 610
    // and 649.
    const float row1 = (wordsField.y + 162 + 0.5f) + 18;
    const float row2 = row1 + 25 + 14;

    bgColorButton.setRect(500, row2, 100, 25);
    addPart(&bgColorButton);

    // The field is held by reference, so the loop below sets up the member widgets themselves and
    // not copies.
    struct NumberSpec {
        UINumber& field;
        float x, y, maxValue;
    };
    const NumberSpec numbers[] = {
        {minFontSizeNumber, 500, row1, 64},
        {colorRangeStartNumber, 170, row2, 255},
        {colorRangeEndNumber, 270, row2, 255},
        {paletteWidthNumber, 170, row1, 9999},
        {paletteHeightNumber, 270, row1, 9999},
    };
    for (const NumberSpec& n : numbers) {
        // init runs while the default limits still apply, and assigning the limits afterwards does
        // not clamp again. That is enough here because the starting value 0 lies within every
        // range in the table.
        n.field.init(0, n.x, n.y, 70, 25);
        n.field.maxValue = n.maxValue;
        n.field.minValue = 0;
    }
    addPart(&wordCountNumber);
    addPart(&minFontSizeNumber);
    addPart(&colorRangeStartNumber);
    addPart(&colorRangeEndNumber);
    addPart(&paletteWidthNumber);
    addPart(&paletteHeightNumber);

    charRotationBox.init(false, charsField.x - 45, charsField.y, 25);
    // With the words at 430 the three rows beside the field are 430 for the word-only box, 430 +
    // 75 / 2 = 467 for this one (integer division) and 505 for the count.
    wordRotationBox.init(false, wordsField.x - 45, wordsField.y + (wordsField.height - 25) / 2, 25);
    wordOnlyBox.init(false, wordsField.x - 45, wordsField.y, 25);
    addPart(&charRotationBox);
    addPart(&wordRotationBox);
    addPart(&wordOnlyBox);

    // The padding goes in first: the label is centred when it is set, in the left part
    // of the button, leaving room for the add icon.
    fontAddButton.paddingRight = 20;
    fontAddButton.init(u"Add", 510, 50, 75, 25);
    addPart(&fontAddButton);

    // The strip has the size of the 740 x 160 frame that drawAfterParts outlines at (510.5, 90.5),
    // and is drawn at its corner.
    FboSettings fbo;
    fbo.width = 740;
    fbo.height = 160;
    fbo.numSamples = 8;
    fbo.useDepth = false;
    fbo.useStencil = false;
    fontPreviewFbo.allocate(fbo);
}

// Entries go through dropFontEntry, from the last to the first, so that no delete button is freed
// while parts still lists it.
EditView::~EditView() {
    while (!fontEntries.empty()) dropFontEntry(fontEntries.size() - 1);
}

// The index must be below fontEntries.size(); it is not checked. Entries behind it move down by
// one.
void EditView::dropFontEntry(size_t index) {
    // Taken out of the list before the erase, which would otherwise destroy the entry and its
    // button while parts still held the button's pointer.
    std::unique_ptr<FontEntry> entry = std::move(fontEntries[index]);
    fontEntries.erase(fontEntries.begin() + static_cast<std::ptrdiff_t>(index));
    removePart(entry->deleteButton.get());
    // The button goes with the entry.
}

namespace {

void drawText(const std::string& text, float x, float y) { widgetFont.drawString(text, x, y, 0, 0, 0); }

// The text ends at x + w. A label for a field at 170 is given x = -40 and w = 200, so it ends at
// 160, ten pixels before the field.
void drawTextRight(const std::string& text, float x, float y, float w) {
    widgetFont.drawString(text, x, y, w, 0, UL2_TEXT_ALIGN_RIGHT);
}

// The thumbnail's place inside its 200 x 200 button, centred by the given size.
float centred(int buttonEdge, float size) { return (200 - size) * 0.5f + static_cast<float>(buttonEdge); }

}  // namespace

// Runs after the widgets have been updated and drawn, so captions, thumbnails and icons land on
// top of them. Positions are read from the widgets' rectangles where possible, which keeps labels
// beside their fields when the layout moves.
void EditView::drawAfterParts(int, int) {
    // Events are handled before any drawing here, so what they change already shows in this
    // frame's captions and thumbnails.
    handleEvents();

    ofSetColor(255);

    struct Heading {
        const char* caption;
        bool icon;
        float iconX, iconY, captionX, captionY;
    };
    const float charsY = static_cast<float>(charsField.y);
    const float wordsY = static_cast<float>(wordsField.y);
    const float maskX = static_cast<float>(maskButton.x);
    // MASK has no icon, so its icon position is unused. FONT follows from the mask button: with
    // maskX = 260 its icon is at 510 and its caption at 535.
    const Heading headings[] = {
        {"IMAGE", true, 30, 20, 55, 39},
        {"MASK", false, 0, 0, maskX, 39},
        {"FONT", true, maskX + 250, 20, maskX + 275, 39},
        {"CHAR", true, 30, charsY + 2, 55, charsY + 21},
        {"WORDS", true, 30, wordsY + 2, 55, wordsY + 21},
        {"SETTINGS", true, 30, wordsY + 132, 55, wordsY + 151},
        {"STATS", true, 680, wordsY + 132, 705, wordsY + 151},
    };
    for (const Heading& h : headings) {
        if (h.icon) iconImage.draw(h.iconX, h.iconY, 22, 22);
        drawText(h.caption, h.captionX, h.captionY);
    }

    const float paletteY = static_cast<float>(paletteWidthNumber.y + 20);
    const float rangeY = static_cast<float>(colorRangeStartNumber.y + 20);
    const float bgY = static_cast<float>(bgColorButton.y + 20);
    const float minSizeY = static_cast<float>(minFontSizeNumber.y + 20);
    drawTextRight("Palette Size", static_cast<float>(paletteWidthNumber.x - 210), paletteY, 200);
    drawTextRight("Color Range", static_cast<float>(colorRangeStartNumber.x - 210), rangeY, 200);
    drawText("x", static_cast<float>(paletteWidthNumber.x + paletteWidthNumber.width + 12), paletteY);
    drawText("-", static_cast<float>(colorRangeStartNumber.x + colorRangeStartNumber.width + 14), rangeY);
    drawTextRight("BG Color", static_cast<float>(bgColorButton.x - 210), bgY, 200);
    drawTextRight("Min Font Size", static_cast<float>(minFontSizeNumber.x - 210), minSizeY, 200);
    drawText("pixel", static_cast<float>(minFontSizeNumber.x + minFontSizeNumber.width + 14), minSizeY);
    drawText("Enable Rotation", 165, static_cast<float>(charRotationBox.y + 20));
    drawText("Enable Rotation", 165, static_cast<float>(wordRotationBox.y + 20));
    drawText("Word Only", 165, static_cast<float>(wordOnlyBox.y + 20));
    drawText("Number", 165, static_cast<float>(wordCountNumber.y + 20));
    drawTextRight("Project File :", 680, paletteY, 150);
    drawTextRight("Num of Chars :", 680, bgY, 150);
    drawTextRight("Painted :", 960, bgY, 150);

    ofSetColor(0, 212, 10);
    drawText(projectFileName, 840, paletteY);
    // Without settings the captions stay and only the figures are left out.
    if (settings) {
        drawText(countText(settings->AnalyzedCount.load(), settings->AnalyzedWordCount.load()), 840, bgY);
        drawText(rateText(settings->AnalyzedRate.load()), 1120, bgY);
    }

    ofSetColor(128);
    // Outline mode must be switched off again after the frames, as later shapes expect filling.
    // The half-pixel offsets put the thin lines on pixel centres.
    disableFill();
    drawRectangle(30.5f, wordsY + 162 + 0.5f, 620, 100);
    drawRectangle(680.5f, wordsY + 162 + 0.5f, 570, 100);
    drawRectangle(510.5f, 90.5f, 740, 160);
    enableFill();
    ofSetColor(255);

    const bool haveSource = sourceThumb.pixels.isAllocated();
    if (haveSource) {
        // A thumbnail 150 wide in the button at 30 starts at (200 - 150) / 2 + 30 = 55.
        sourceThumb.draw(centred(imageButton.x, sourceThumb.width()), centred(imageButton.y, sourceThumb.height()));
    }
    if (maskThumb.pixels.isAllocated()) {
        // Over a source, the mask takes the source's place and size, so the two line up
        // as the analysis will use them.
        if (haveSource) {
            maskThumb.draw(centred(maskButton.x, sourceThumb.width()), centred(maskButton.y, sourceThumb.height()),
                           sourceThumb.width(), sourceThumb.height());
        } else {
            maskThumb.draw(centred(maskButton.x, maskThumb.width()), centred(maskButton.y, maskThumb.height()));
        }
    }

    // Also for a mask that could not be read: its name would fail every Analyze.
    maskDeleteButton.enabled = settings && !settings->maskImageName.empty();
    // The widgets have already run, so a changed flag reaches the button's own update only in the
    // next frame, while the icon follows at once.
    if (maskDeleteButton.enabled) {
        deleteIcon.draw(static_cast<float>(maskDeleteButton.x + 2), static_cast<float>(maskDeleteButton.y + 2), 21, 21);
    }

    if (sourceWidth > 0) {
        const std::string size = std::to_string(sourceWidth) + " x " + std::to_string(sourceHeight);
        // The measured width right-aligns the size inside the button: a text 60 wide starts at 230
        // - 60 - 10 = 160 and ends ten pixels before the edge. The mask's size does the same
        // against 460.
        const float w = widgetFont.getStringBoundingBox(size, 0, 0, 0, 0, 0).width;
        drawText(size, 230 - w - 10, 240);
    }
    if (maskWidth > 0) {
        const std::string size = std::to_string(maskWidth) + " x " + std::to_string(maskHeight);
        const float w = widgetFont.getStringBoundingBox(size, 0, 0, 0, 0, 0).width;
        drawText(size, 460 - w - 10, 240);
    }

    drawFontList();

    RgbaColor white;
    white.set(255, RgbaColor::limit());
    ofSetColor(white, 255);
    // The strip holds white glyphs on transparent black: added onto the window.
    glBlendFunc(GL_ONE, GL_ONE);
    fontPreviewFbo.draw(510, 90);
    // The widgets and text of the next frame need normal alpha blending again.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

// Draws the fonts from left to right and lays them out on the way: x is the running left edge, and
// the delete buttons and the add button are moved to match. The widget pass uses these positions
// from the next frame on.
void EditView::drawFontList() {
    int x = 510;
    for (const std::unique_ptr<FontEntry>& entry : fontEntries) {
        // An unusable font is kept in the list (the default face draws in its place), in red.
        if (entry->usable) {
            ofSetColor(255);
        } else {
            ofSetColor(230, 60, 60);
        }
        drawText(entry->name, static_cast<float>(x + 5), 70);
        ofSetColor(255);
        UIButton& button = *entry->deleteButton;
        if (button.enabled) {
            disableFill();
            drawRectangle(x + 0.5f, 50.5f, static_cast<float>(entry->labelWidth + 29), 25);
            enableFill();
            // For a label 60 wide at x = 510 the button goes to 575, the frame is 89 wide, and the
            // next entry starts at 609, leaving a gap of about ten pixels.
            button.x = x + 5 + entry->labelWidth;
            deleteIcon.draw(static_cast<float>(button.x + 2), static_cast<float>(button.y + 2), 21, 21);
            x += 39 + entry->labelWidth;
        } else {
            disableFill();
            ofSetColor(128);
            drawRectangle(x + 0.5f, 50.5f, static_cast<float>(entry->labelWidth + 8), 25);
            enableFill();
            // Without a delete button the frame is 21 narrower, and so is the step: the same label
            // of 60 puts the next entry at 588, with the same gap.
            x += 18 + entry->labelWidth;
        }
        ofSetColor(255);
    }
    // The add button follows the last entry; with an empty list it returns to 510, where the
    // constructor put it.
    fontAddButton.x = x;
    if (fontAddButton.enabled) {
        // The icon covers 50 to 71 of the 75 pixels, the room that paddingRight keeps free of the
        // label.
        addIcon.draw(static_cast<float>(x + 50), static_cast<float>(fontAddButton.y + 2), 21, 21);
    }
}
