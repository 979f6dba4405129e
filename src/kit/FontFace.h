// One loaded font face (FreeType for outlines and bitmaps, HarfBuzz for shaping) and
// the fontconfig lookup of family names. Knows no OpenGL.
//
// Not thread-safe: the font object that owns the faces serialises every call.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// Owns an FT_Library. Each font object has its own, so two fonts never share
// FreeType state across threads.
class FtLibrary {
public:
    FtLibrary();
    ~FtLibrary();
    FtLibrary(const FtLibrary&) = delete;
    FtLibrary& operator=(const FtLibrary&) = delete;
    FT_Library get() const { return lib_; }

private:
    FT_Library lib_ = nullptr;
};

// Ink box of one glyph in pixels at its face's size, pen at the origin, y down.
struct GlyphBox {
    float left = 0, top = 0, right = 0, bottom = 0;
    bool empty = true;
};

class FontFace {
public:
    // Opens a face from a file at pixelsPerEm pixels per em; yShift (pixels) moves
    // its glyphs down in horizontal text. Returns null and sets error when the file is
    // missing or not a font.
    static std::unique_ptr<FontFace> open(FT_Library lib, const std::string& path, int faceIndex,
                                          float pixelsPerEm, float yShift, std::string& error);
    ~FontFace();
    FontFace(const FontFace&) = delete;
    FontFace& operator=(const FontFace&) = delete;

    bool hasChar(uint32_t codepoint) const { return FT_Get_Char_Index(ft_, codepoint) != 0; }
    hb_font_t* hbFont() const { return hb_; }
    FT_Face ftFace() const { return ft_; }
    // Pixels per font unit at this face's size.
    float unitScale() const { return unitScale_; }
    // HarfBuzz positions are in font units × this factor (sub-unit precision).
    static constexpr int kHbSubunits = 16;
    float pixelsPerEm() const { return pixelsPerEm_; }
    float yShift() const { return yShift_; }
    // Baseline-to-baseline distance in pixels.
    float lineHeight() const;
    // Ink box of a glyph, computed once from its outline.
    const GlyphBox& glyphBox(uint32_t glyph) { return boxes(glyph).ink; }
    // Box of all the outline's points, control points included, which holds its curves
    // and so every triangle drawn from it: the ink box is measured in whole font units
    // and can lie inside the ink where a curve's extreme falls between points.
    const GlyphBox& outlineBox(uint32_t glyph) { return boxes(glyph).outline; }

private:
    struct GlyphBoxes {
        GlyphBox ink, outline;
    };
    FontFace() = default;
    const GlyphBoxes& boxes(uint32_t glyph);

    std::vector<unsigned char> data_;  // the file; FreeType and HarfBuzz read from it
    FT_Face ft_ = nullptr;
    hb_font_t* hb_ = nullptr;
    float pixelsPerEm_ = 0;
    float unitScale_ = 0;
    float yShift_ = 0;
    std::unordered_map<uint32_t, GlyphBoxes> boxes_;
};

// Resolves what loadFont was given to a font file: an existing file is used as it is;
// a name that looks like a path (a slash or a font extension) but does not exist is
// returned unchanged (so opening it fails); anything else is a family name matched by
// fontconfig. Returns an empty string when fontconfig finds nothing.
std::string resolveFontFile(const std::string& nameOrPath, int& faceIndex);
