// The render screen: its panel, the coupled output size and the start of a render.
#include "RenderView.h"

#include "AppScreen.h"
#include "Dialogs.h"
#include "PaletteSize.h"
#include "ProjectDatabase.h"
#include "ProjectSettings.h"
#include "WidgetResources.h"
#include "ofxTrueTypeFontUL2.h"
#include "ofAppRunner.h"
#include "ofGL.h"
#include "ofGraphics.h"
#include "ofUtils.h"

#include <cassert>
#include <string>

namespace {

// Panel origin: the 500 × 420 panel centred in the window.
int panelX() { return static_cast<int>((windowWidth() - 500) * 0.5); }
int panelY() { return static_cast<int>((windowHeight() - 420) * 0.5); }

// How stale the preview of the tile being drawn may get.
constexpr double previewRefreshSeconds = 0.5;

}  // namespace

RenderView::RenderView() {
    const float e = static_cast<float>(panelX());
    const float f = static_cast<float>(panelY());
    renderButton.init(u"Rendering", e, f + 370, 240, 45);
    cancelButton.init(u"Cancel", e + 260, f + 370, 240, 45);
    widthNumber.init(0, e + 200, f + 60, 90, 25);
    heightNumber.init(0, e + 320, f + 60, 90, 25);
    marginNumber.init(20, e + 200, f + 106, 90, 25);
    clusterBox.init(true, e + 200, f + 152, 25);
    bigImageBox.init(true, e + 200, f + 198, 25);
    minFontSizeNumber.init(0, e + 200, f + 244, 70, 25);
    colorRangeNumber.init(0, e + 200, f + 290, 70, 25);

    addPart(&renderButton);
    addPart(&cancelButton);
    addPart(&widthNumber);
    addPart(&heightNumber);
    addPart(&marginNumber);
    addPart(&bigImageBox);
    addPart(&clusterBox);
    addPart(&minFontSizeNumber);
    addPart(&colorRangeNumber);

    iconImage.loadImage("assets/ico01.png");
}

RenderView::~RenderView() = default;

void RenderView::prepare() {
    assert(settings && "the render screen has no settings");
    // A palette side of 0 takes the source picture's proportions, as the analysis does.
    effectivePaletteSize(*settings, paletteWidth, paletteHeight);
    rendering = 0;
    drawOffset = -1;
    // Nothing left over from the last visit drives the coupling.
    setWidgetsEnabled(true);
    // Whichever field changes drives the coupling, the width first: on a later visit with
    // the fields untouched only the height changes back to the palette's.
    widthNumber.setValue(static_cast<float>(paletteWidth));
    heightNumber.setValue(static_cast<float>(paletteHeight));
    // A field fires only when its value changes: a palette equal to both fields' old
    // values would keep a height coupled to another palette, so the width drives then.
    if (!widthNumber.fired && !heightNumber.fired) widthNumber.fired = true;
    coupleSizes();
}

void RenderView::setWidgetsEnabled(bool on) {
    for (UIPartsBase* part : parts) {
        part->enabled = on;
        // Nothing done meanwhile is acted on later.
        part->takeFired();
    }
}

void RenderView::drawAfterParts(int, int) {
    if (rendering == 1) {
        renderStep();
        drawPreview();
        // A render cannot be stopped: clicks made meanwhile never reached the widgets,
        // which come back when it ends.
        if (rendering == 0) setWidgetsEnabled(true);
        return;
    }
    drawPanel();
    coupleSizes();
    if (renderButton.takeFired()) startRender();
    if (cancelButton.takeFired()) result = RESULT_BACK;
}

void RenderView::drawPreview() {
    // The preview is released when a render had to stop; nothing to show then.
    if (!previewFbo.isAllocated()) return;
    const float W = static_cast<float>(windowWidth());
    const float H = static_cast<float>(windowHeight());
    const float pw = previewFbo.width();
    const float ph = previewFbo.height();
    const float s = H / ph > W / pw ? W / pw : H / ph;
    glPushMatrix();
    glTranslatef(W * 0.5f, H * 0.5f, 0);
    glScalef(s, s, 1);
    glTranslatef(-pw * 0.5f, -ph * 0.5f, 0);
    previewFbo.draw(0, 0);
    if (tileFbo.isAllocated() && renderWidth > 0) {
        glPushMatrix();
        const float k = pw / static_cast<float>(renderWidth);
        glScalef(k, k, 1);
        const float x = static_cast<float>(tileCol * tileSize), y = static_cast<float>(tileRow * tileSize);
        glColor4f(1, 1, 1, 1);
        if (drawOffset < 0) {
            // Complete: shown whole before it is finished, so the frame left on screen
            // under the next tile or the closing alert holds it. The resolve is the one
            // the read-back would make.
            tileFbo.draw(x, y);
        } else if (tileShownSinceStart) {
            // Resolving a 5000 x 5000 multisampled tile costs more than drawing a page into
            // it, so the tile in progress is shown as resolved at most twice a second.
            tileFbo.drawThrottled(x, y, previewRefreshSeconds);
        } else if (drawOffset > 0 && std::chrono::duration<double>(std::chrono::steady_clock::now() - tileStartedAt)
                                             .count() >= previewRefreshSeconds) {
            tileFbo.draw(x, y);
            tileShownSinceStart = true;
        } else {
            // Until the tile is first resolved its place shows the background it was
            // cleared to: a buffer kept from the last tile still holds that tile's picture.
            ofSetColor(settings->BackGroundColor);
            drawRectangle(x, y, tileFbo.width(), tileFbo.height());
            ofSetColor(255);
        }
        glPopMatrix();
    }
    glPopMatrix();
}

void RenderView::drawPanel() {
    const int e = panelX();
    const int f = panelY();
    disableFill();
    drawRectangle(e + 0.5f, f + 30 + 0.5f, 500, 320);
    enableFill();
    iconImage.draw(static_cast<float>(e), static_cast<float>(f), 22, 22);
    widgetFont.drawString(u"RENDERING", static_cast<float>(e + 25), static_cast<float>(f + 19));
    struct Label {
        const char16_t* text;
        int baseline;
    };
    const Label labels[] = {{u"Rendering Size", 80}, {u"Margin", 126},        {u"Output Cluster", 172},
                            {u"Output Big Image", 218}, {u"Min Font Size", 264}, {u"Color Range", 310}};
    for (const Label& label : labels)
        widgetFont.drawString(label.text, static_cast<float>(e), static_cast<float>(f + label.baseline), 180, 0,
                              UL2_TEXT_ALIGN_RIGHT);
}

void RenderView::coupleSizes() {
    assert(settings && "the render screen has no settings");
    const uint64_t srcW = paletteWidth;
    const uint64_t srcH = paletteHeight;
    // Without a palette size there are no proportions to keep: each field stands alone.
    const bool proportional = srcW > 0 && srcH > 0;
    // The typed side sets its own size; the other follows it in the palette's proportions.
    const auto follow = [&](UINumber& typed, int& typedSize, uint64_t typedSrc, UINumber& other, int& otherSize,
                            uint64_t otherSrc) {
        typedSize = typed.getValue();
        if (proportional) {
            otherSize = coupledRenderSize(typedSize, margin, typedSrc, otherSrc);
            other.setValue(static_cast<float>(otherSize));
            other.takeFired();
        } else {
            otherSize = other.getValue();
        }
    };
    const bool marginFired = marginNumber.takeFired();
    if (marginFired || widthNumber.takeFired()) {
        margin = marginNumber.getValue();
        follow(widthNumber, renderWidth, srcW, heightNumber, renderHeight, srcH);
    }
    if (heightNumber.takeFired()) follow(heightNumber, renderHeight, srcH, widthNumber, renderWidth, srcW);
    innerWidth = renderWidth - 2 * margin;
    innerHeight = renderHeight - 2 * margin;
    tileCols = renderTileCount(renderWidth, tileSize);
    tileRows = renderTileCount(renderHeight, tileSize);
}

bool RenderView::startRender() {
    if (renderWidth < 1 || renderHeight < 1) {
        alertDialog(u"An output of " + toWide(std::to_string(renderWidth) + " x " + std::to_string(renderHeight)) +
                        u" pixels cannot be rendered: give it a width and a height of at least 1 pixel.",
                    u"Rendering");
        return false;
    }
    if (innerWidth <= 0 || innerHeight <= 0) {
        alertDialog(u"A margin of " + toWide(std::to_string(margin)) + u" pixels leaves no room for the picture in " +
                        toWide(std::to_string(renderWidth) + " x " + std::to_string(renderHeight)) +
                        u" pixels: make the margin less than half the width and half the height.",
                    u"Rendering");
        return false;
    }
    // The render reads the project file and writes beside it.
    if (!database || !database->isOpen() || settings->path.empty()) {
        alertDialog(u"There is no project file to render: save or load a project first.", u"Rendering");
        return false;
    }
    // An unloaded font draws nothing, which would pass for a project without glyphs.
    if (!analysisFont || !analysisFont->isLoaded()) {
        alertDialog(u"The project's font is not loaded, so no glyph can be drawn.", u"Rendering");
        return false;
    }
    const bool bigImage = bigImageBox.isChecked();
    if (bigImage && bigImageBanded(renderWidth, renderHeight, bigImagePixelLimit) &&
        bigImageBandRows(renderWidth, bigImagePixelLimit, tileSize) < 1) {
        // Not even one tile row of this width fits into a band: refuse the size rather
        // than write bands beyond the memory limit.
        const int widest = static_cast<int>(bigImagePixelLimit / tileSize);
        alertDialog(u"The big image of this size is too wide: at most " + toWide(std::to_string(widest)) +
                        u" pixels wide when it has to be split into bands.\nMake the output narrower or "
                        u"untick \"Output Big Image\".",
                    u"Rendering");
        return false;
    }
    rendering = 1;
    setWidgetsEnabled(false);
    outputBigImage = bigImage;
    outputCluster = clusterBox.isChecked();
    minFontFilter = static_cast<float>(minFontSizeNumber.getValue()) / static_cast<float>(renderWidth);
    colorRangeFilter = colorRangeNumber.getValue();
    return true;
}
