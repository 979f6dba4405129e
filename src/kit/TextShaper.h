// Shapes UTF-16 text into positioned glyphs with HarfBuzz, taking each character from
// the first face that has it, and caches the result per text. Knows no OpenGL.
//
// Not thread-safe: used under the owning font's lock.
#pragma once

#include "FontFace.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

struct ShapedGlyph {
    enum Kind : uint8_t { Glyph, LineBreak };
    uint32_t glyph = 0;
    uint32_t cluster = 0;  // index of its first UTF-16 unit in the text
    uint16_t face = 0;
    Kind kind = Glyph;
    bool space = false;    // a place where word wrapping may break
    float pen = 0;         // pen x before the glyph, from the start of its paragraph
    float advance = 0;
    float dx = 0, dy = 0;  // offset from the pen, face shift included (y down)
};

class TextShaper {
public:
    TextShaper();
    ~TextShaper();
    TextShaper(const TextShaper&) = delete;
    TextShaper& operator=(const TextShaper&) = delete;

    // The glyphs of text in order: paragraphs separated by LineBreak entries; lone
    // surrogates and control characters other than '\n' give no glyph. The reference
    // stays valid until the next call or clear().
    const std::vector<ShapedGlyph>& shape(const std::u16string& text,
                                          const std::vector<std::unique_ptr<FontFace>>& faces);

    void setProportional(bool on);
    // Drops cached results (faces changed).
    void clear() { cache_.clear(); }

    uint64_t shapedTexts() const { return shapedTexts_; }

    // Cache policy: at most this many texts; when full, everything is dropped and the
    // cache refills from the texts in use (texts repeat in long runs, so this is rare).
    static constexpr size_t kMaxCachedTexts = 8192;

private:
    void shapeInto(const std::u16string& text, const std::vector<std::unique_ptr<FontFace>>& faces,
                   std::vector<ShapedGlyph>& out);

    hb_buffer_t* buffer_ = nullptr;
    bool proportional_ = false;
    std::unordered_map<std::u16string, std::vector<ShapedGlyph>> cache_;
    uint64_t shapedTexts_ = 0;
};
