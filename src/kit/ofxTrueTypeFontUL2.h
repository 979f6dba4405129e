// Fonts: loading faces (files or family names), shaping, measuring and drawing text,
// as textured glyphs or as filled outlines.
//
// Coordinates: pen at (x, y), baseline on y, y down; one unit is one pixel of the
// current matrix. Sizes are points at 96 dots per inch unless another dpi is given.
#pragma once

#include "ofRectangle.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

enum ofxTrueTypeFontUL2Align {
    UL2_TEXT_ALIGN_LEFT = 0,
    UL2_TEXT_ALIGN_RIGHT = 4,
};

// Counters of the font's caches, for tests and benchmarks.
struct ofxTrueTypeFontUL2Stats {
    uint64_t tessellations = 0;      // glyph outlines tessellated (triangle cache misses)
    uint64_t meshCacheHits = 0;      // glyphs drawn from cached triangles
    uint64_t tessellationNanos = 0;  // time spent flattening and tessellating
    uint64_t shapedTexts = 0;        // texts shaped by HarfBuzz (shaping cache misses)
    uint64_t drawnTriangles = 0;     // triangles handed to OpenGL by drawStringAsShapes
    size_t cachedMeshes = 0;         // triangle cache entries now
    size_t cachedMeshBytes = 0;
};

class ofxTrueTypeFontUL2 {
public:
    ofxTrueTypeFontUL2();
    ~ofxTrueTypeFontUL2();
    ofxTrueTypeFontUL2(const ofxTrueTypeFontUL2&) = delete;
    ofxTrueTypeFontUL2& operator=(const ofxTrueTypeFontUL2&) = delete;

    // Loads a font file or a family name (resolved through fontconfig). size in points
    // (1 to 10000); dpi 0 means 96, so an em is size × dpi / 72 pixels. simplifyAmt is
    // the outline tolerance in device pixels. makeContours and useTexture say what the
    // caller means to draw; both kinds of drawing work either way (outlines and
    // bitmaps come from the face on demand, textures on the first drawString), so no
    // OpenGL context is needed here. extra is not used. Unloads first. A file that
    // cannot be loaded (missing, not a font) or a size out of range is logged and
    // leaves the object unloaded; returns false then. Never throws. Not while another
    // thread uses the font.
    bool loadFont(const std::string& filenameOrFamily, int size, bool antialiased = true,
                  bool makeContours = false, float simplifyAmt = 0.3f, int dpi = 0,
                  bool useTexture = true, const std::string& extra = "");
    void unloadFont();
    bool isLoaded() const;

    // Adds a fallback face: characters that the faces before lack are taken from the
    // first fallback that has them, drawn at scale × the loaded size and moved down by
    // shift × the loaded size (in pixels). Returns false (logged) when the face cannot
    // be loaded, nothing is loaded yet, or scale is not a finite positive number.
    // lineHeightShift and extra are not used: the line height stays the main face's.
    bool addFont(const std::string& filename, float scale = 1.0f, float shift = 0.0f,
                 float lineHeightShift = 0.0f, int faceIndex = 0, const std::string& extra = "");

    // OpenType proportional alternates ("palt") on or off.
    void setProportional(bool on);
    // With word break on, wrapping keeps words together; off, a line ends at the first
    // character that does not fit.
    void setWordBreak(bool on);

    // The characters of text that no face has, each once, in the order they first
    // appear: they draw as nothing (the missing glyph is never drawn or measured, a word
    // keeps its advance empty). Blanks, controls and lone surrogate halves are never
    // among them; an unloaded font names none. Any thread.
    std::u16string missingCharacters(const std::u16string& text) const;

    // The main face's baseline-to-baseline distance in pixels; 0 when unloaded.
    float getLineHeight() const;
    // The size given to loadFont; 0 when unloaded.
    int getFontSize() const;

    // Ink box of the text drawn with its pen at (x, y), baseline on y, y down: y is
    // negative above the baseline, y + height the bottom of the ink. Text without ink
    // (empty, blanks, lone surrogates, characters no face has) gives (x, y, 0, 0).
    // Right-to-left scripts run from right to left (TextShaper.h).
    // Layout, shared by measuring and both kinds of drawing: lines break at '\n' and,
    // with width > 0, before the first character whose advance would pass the width
    // (with word break on, after the last space before it when the line has one); a
    // line keeps at least one character. Line advance is getLineHeight(). height > 0
    // leaves out the lines whose baseline lies below y + height. align 4
    // (UL2_TEXT_ALIGN_RIGHT) ends every line's advance at x + width; any other value
    // is left-aligned at x.
    // An unloaded font returns (0, 0, 0, 0) and logs
    // "ofxTrueTypeFontUL2::getStringBoundingBox - font not allocated".
    // Any thread; does not allocate once the text has been seen.
    ofRectangle getStringBoundingBox(const std::u16string& text, float x, float y,
                                     float width = 0, float height = 0, int align = 0) const;
    ofRectangle getStringBoundingBox(const std::string& utf8, float x, float y,
                                     float width = 0, float height = 0, int align = 0) const;
    // A box, laid out the same way, that holds every triangle drawStringAsShapes draws
    // for the text: the glyphs' outline points with their control points. Never smaller
    // than the ink box, and for curves whose extremes lie between points slightly
    // larger (the ink box is measured in whole font units). Empty and unloaded as above.
    ofRectangle getStringOutlineBox(const std::u16string& text, float x, float y,
                                    float width = 0, float height = 0, int align = 0) const;

    // Textured glyphs in the current colour and matrix, laid out as above. Turns on the
    // kit's alpha blending while it draws when blending is off, and gives back the
    // GL state it touches. Main thread only (textures live in its context).
    void drawString(const std::u16string& text, float x, float y, float width = 0,
                    float height = 0, int align = 0) const;
    void drawString(const std::string& utf8, float x, float y, float width = 0,
                    float height = 0, int align = 0) const;

    // Filled glyph outlines in the current colour and matrix, laid out as above. The
    // curves are flattened for the scale the current matrices draw at; triangles are
    // cached per face, glyph and detail level. Any thread with its own current context;
    // two threads may draw at once. An unloaded font draws nothing.
    void drawStringAsShapes(const std::u16string& text, float x, float y, float width = 0,
                            float height = 0, int align = 0) const;
    void drawStringAsShapes(const std::string& utf8, float x, float y, float width = 0,
                            float height = 0, int align = 0) const;

    // Counters since loading (or the last resetStats). Any thread.
    ofxTrueTypeFontUL2Stats getStats() const;
    void resetStats();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
