// The project's two font objects, loaded from the editor's font list, and the preview strip.
#include "EditView.h"

#include "AnalysisFont.h"
#include "Dialogs.h"
#include "ProjectSettings.h"
#include "ofGL.h"
#include "ofGraphics.h"
#include "ofLog.h"
#include "ofUtils.h"

#include <algorithm>
#include <cassert>

namespace {

constexpr int kPreviewSize = 16;

bool loadPreview(ofxTrueTypeFontUL2& font, const std::string& file) {
    return font.loadFont(file, kPreviewSize, true, false, 0.3f, 0, true, "");
}

}  // namespace

bool fontFallbackMetrics(const ofRectangle& mainA, const ofRectangle& fallbackA, float& scale, float& shift) {
    if (!(mainA.height > 0) || !(fallbackA.height > 0)) return false;
    scale = mainA.height / fallbackA.height;
    shift = ((fallbackA.y + fallbackA.height) - (mainA.y + mainA.height)) * 0.001953125f;
    return true;
}

bool EditView::fontIsUsable(const std::string& path, const std::string& name, const std::string& consequence) {
    // Measured as the analysis measures it: a face whose "A" has no height would make
    // the fallback scales a division by zero, so the user is told, with a reason.
    ofxTrueTypeFontUL2 probe;
    if (loadAnalysisFont(probe, path) && probe.getStringBoundingBox(std::string("A"), 0, 0, 0, 0, 0).height > 0) {
        return true;
    }
    alertDialog(toWide("This font cannot be used (it cannot be loaded, or its letter A has no height):\n" + name +
                       (consequence.empty() ? "" : "\n" + consequence)),
                u"Font");
    return false;
}

void EditView::loadMainFace(const std::string& file) {
    // The file may be unusable (kept in a project's list) or may have gone bad since it
    // was added: an unloaded analysis font would place nothing, so the default face
    // stands in.
    if (loadPreview(previewFont, file) && loadAnalysisFont(*analysisFont, file)) return;
    ofLogError("EditView", "main font cannot be loaded, using sans-serif: " + file);
    previewFont.unloadFont();
    analysisFont->unloadFont();
    loadPreview(previewFont, "sans-serif");
    loadAnalysisFont(*analysisFont, "sans-serif");
}

void EditView::reloadFonts(bool fontsChanged) {
    assert(settings && analysisFont && "EditView used before the application's setup");
    if (fontsChanged) {
        previewFont.unloadFont();
        analysisFont->unloadFont();
        fontScales.assign(fontEntries.size(), 1.0f);
        fontShifts.assign(fontEntries.size(), 0.0f);

        settings->fontName.clear();
        for (const std::unique_ptr<FontEntry>& entry : fontEntries) settings->fontName.push_back(entry->path);
        const std::vector<std::string>& files = settings->fontName;

        if (files.empty()) {
            loadPreview(previewFont, "sans-serif");
            loadAnalysisFont(*analysisFont, "sans-serif");
        } else if (files.size() == 1) {
            loadMainFace(files[0]);
        } else {
            std::vector<ofRectangle> boxes;
            for (const std::string& file : files) {
                loadAnalysisFont(*analysisFont, file);
                // An unloaded object measures an empty box (and logs why).
                boxes.push_back(analysisFont->getStringBoundingBox(std::string("A"), 0, 0, 0, 0, 0));
                analysisFont->unloadFont();
            }
            loadMainFace(files[0]);
            // The fallbacks match the face that actually draws as the main one, which is
            // the default face when the main file cannot be used.
            const ofRectangle mainA = analysisFont->getStringBoundingBox(std::string("A"), 0, 0, 0, 0, 0);
            const bool mainHasA = mainA.height > 0;
            if (!mainHasA) ofLogError("EditView", "the main font's \"A\" has no height; fallbacks keep their size: " + files[0]);
            for (size_t i = 1; i < files.size(); ++i) {
                float scale = 1.0f;
                float shift = 0.0f;
                // An unusable fallback is left out rather than added at an infinite or
                // zero scale; a main face without an "A" gives nothing to match, so the
                // fallbacks keep their own size.
                if (mainHasA && !fontFallbackMetrics(mainA, boxes[i], scale, shift)) {
                    ofLogError("EditView", "font left out as a fallback, its \"A\" has no height: " + files[i]);
                    continue;
                }
                fontScales[i] = scale;
                fontShifts[i] = shift;
                previewFont.addFont(files[i], scale, shift, 0, 0, "");
                analysisFont->addFont(files[i], scale, shift, 0, 0, "");
            }
        }

        charsField.font = &previewFont;
        charsField.setText(charsField.getText());
        wordsField.font = &previewFont;
        wordsField.setText(wordsField.getText());

        previewFont.setProportional(true);
        analysisFont->setProportional(true);
    }

    const float w = fontPreviewFbo.width();
    const float h = fontPreviewFbo.height();
    fontPreviewFbo.begin(true);
    clear(0, 0);
    ofSetColor(0, 0, 200, 255);
    drawLine(30.5f, 0.5f, 30.5f, h + 0.5f);
    ofSetColor(200, 0, 0, 255);
    drawLine(0.5f, h - 30 + 0.5f, w + 0.5f, h - 30 + 0.5f);
    ofSetColor(255, 255, 255, 255);
    glPushMatrix();
    glTranslatef(30, h - 30, 0);
    glScalef(0.2f, 0.2f, 0.2f);
    const std::u16string& chars = settings->charList;
    analysisFont->drawStringAsShapes(chars.substr(0, std::min<size_t>(chars.size(), 10)), 0, 0, 0, 0, 0);
    glPopMatrix();
    fontPreviewFbo.end();
}
