// Shapes UTF-16 text into positioned glyphs with HarfBuzz, taking each character from
// the first face that has it, and caches the result per text. Knows no OpenGL.
//
// Right-to-left scripts (Hebrew, Arabic, ...) are shaped right to left and each paragraph
// (the text between line breaks) is put in visual order by the Unicode bidirectional
// algorithm without explicit embeddings or bracket pairs: in the direction of the
// paragraph's first letter, numbers keeping their separators, signs and units ("1.5",
// "12:30", "5%", "$5"), Arabic-Indic digits as Arabic numbers, and tabs putting the blanks
// before them at the paragraph's level. A paragraph that wrapping splits is ordered as a
// whole, so a right-to-left one fills its first line from its left end. A mark typed
// alone is shaped alone, never on a dotted circle.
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

    // The glyphs of text from left to right: paragraphs separated by LineBreak entries;
    // lone surrogates and control characters other than '\n' give no glyph. A character
    // that no face has gives the main face's missing glyph (glyph 0) with its advance.
    // The reference stays valid until the next call or clear().
    const std::vector<ShapedGlyph>& shape(const std::u16string& text,
                                          const std::vector<std::unique_ptr<FontFace>>& faces);
    // Appends to out each character of text that no face has (shaped alone, it gives
    // only the missing glyph), once, in the order of first appearance. Blanks, controls
    // and lone surrogate halves are never among them; without faces nothing is.
    void missingCharacters(const std::u16string& text, const std::vector<std::unique_ptr<FontFace>>& faces,
                           std::u16string& out);

    void setProportional(bool on);
    // Drops cached results (faces changed).
    void clear() { cache_.clear(); }

    uint64_t shapedTexts() const { return shapedTexts_; }

    // Cache policy: at most this many texts; when full, everything is dropped and the
    // cache refills from the texts in use (texts repeat in long runs, so this is rare).
    static constexpr size_t kMaxCachedTexts = 8192;

private:
    // One character of a paragraph with what the bidirectional ordering found for it.
    struct CharInfo {
        uint32_t start, units;  // no units: a tab or other separator that draws nothing
        uint16_t face;
        uint8_t type;      // bidirectional class from the Unicode data
        uint8_t resolved;  // the class the weak rules leave
        uint8_t level;     // 0 left to right; 1 right to left; 2 left to right inside right to left
        hb_script_t script;
    };
    struct Run {
        uint32_t start, length;
        uint16_t face;
        uint8_t level;
        size_t first, end;  // its glyphs in runGlyphs_
    };
    void shapeInto(const std::u16string& text, const std::vector<std::unique_ptr<FontFace>>& faces,
                   std::vector<ShapedGlyph>& out);
    void shapeParagraph(const std::u16string& text, const std::vector<std::unique_ptr<FontFace>>& faces,
                        std::vector<ShapedGlyph>& out);
    void resolveLevels();
    void shapeRun(const std::u16string& text, const FontFace& face, Run& run);

    hb_buffer_t* buffer_ = nullptr;
    bool proportional_ = false;
    std::unordered_map<std::u16string, std::vector<ShapedGlyph>> cache_;
    uint64_t shapedTexts_ = 0;
    // Scratch of one paragraph.
    std::vector<CharInfo> chars_;
    std::vector<Run> runs_;
    std::vector<ShapedGlyph> runGlyphs_;
    std::vector<size_t> visualRuns_;
    std::u16string single_;
};
