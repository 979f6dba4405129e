// Itemising text by face and shaping each run with HarfBuzz.
#include "TextShaper.h"

namespace {
// One character of the text: its code point and where it starts; 0 for no glyph.
struct Char {
    uint32_t cp;
    uint32_t start;
    uint32_t units;
};

Char charAt(const std::u16string& text, size_t i) {
    uint32_t u = text[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size()) {
        uint32_t lo = text[i + 1];
        if (lo >= 0xDC00 && lo <= 0xDFFF)
            return {0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00), static_cast<uint32_t>(i), 2};
    }
    // A lone half of a surrogate pair has no character of its own.
    if (u >= 0xD800 && u <= 0xDFFF) return {0, static_cast<uint32_t>(i), 1};
    return {u, static_cast<uint32_t>(i), 1};
}

bool isBreakSpace(char16_t c) { return c == u' ' || c == u'\t' || c == 0x3000; }
}

TextShaper::TextShaper() : buffer_(hb_buffer_create()) {}

TextShaper::~TextShaper() { hb_buffer_destroy(buffer_); }

void TextShaper::setProportional(bool on) {
    if (on == proportional_) return;
    proportional_ = on;
    cache_.clear();
}

const std::vector<ShapedGlyph>& TextShaper::shape(const std::u16string& text,
                                                  const std::vector<std::unique_ptr<FontFace>>& faces) {
    auto it = cache_.find(text);
    if (it != cache_.end()) return it->second;
    if (cache_.size() >= kMaxCachedTexts) cache_.clear();
    auto& out = cache_[text];
    shapeInto(text, faces, out);
    ++shapedTexts_;
    return out;
}

void TextShaper::shapeInto(const std::u16string& text, const std::vector<std::unique_ptr<FontFace>>& faces,
                           std::vector<ShapedGlyph>& out) {
    out.clear();
    if (faces.empty()) return;
    hb_feature_t palt{HB_TAG('p', 'a', 'l', 't'), 1, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END};
    float pen = 0;

    auto shapeRun = [&](uint32_t start, uint32_t length, uint16_t faceIndex) {
        FontFace& face = *faces[faceIndex];
        hb_buffer_clear_contents(buffer_);
        hb_buffer_add_utf16(buffer_, reinterpret_cast<const uint16_t*>(text.data()), static_cast<int>(text.size()),
                            start, static_cast<int>(length));
        hb_buffer_set_direction(buffer_, HB_DIRECTION_LTR);
        hb_buffer_guess_segment_properties(buffer_);
        hb_shape(face.hbFont(), buffer_, proportional_ ? &palt : nullptr, proportional_ ? 1 : 0);
        unsigned n = 0;
        const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer_, &n);
        const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer_, nullptr);
        const float k = face.unitScale() / FontFace::kHbSubunits;
        for (unsigned g = 0; g < n; ++g) {
            ShapedGlyph sg;
            sg.glyph = info[g].codepoint;
            sg.cluster = info[g].cluster;
            sg.face = faceIndex;
            sg.space = sg.cluster < text.size() && isBreakSpace(text[sg.cluster]);
            sg.pen = pen;
            sg.advance = static_cast<float>(pos[g].x_advance) * k;
            sg.dx = static_cast<float>(pos[g].x_offset) * k;
            sg.dy = -static_cast<float>(pos[g].y_offset) * k + face.yShift();
            pen += sg.advance;
            out.push_back(sg);
        }
    };

    // Runs of characters that take the same face, cut at line breaks and at characters
    // without a glyph.
    uint32_t runStart = 0, runLength = 0;
    uint16_t runFace = 0;
    auto flush = [&] {
        if (runLength > 0) shapeRun(runStart, runLength, runFace);
        runLength = 0;
    };
    for (size_t i = 0; i < text.size();) {
        Char c = charAt(text, i);
        i += c.units;
        if (c.cp == u'\n') {
            flush();
            ShapedGlyph br;
            br.kind = ShapedGlyph::LineBreak;
            br.cluster = c.start;
            out.push_back(br);
            pen = 0;
            continue;
        }
        if (c.cp == 0 || c.cp < 0x20 || c.cp == 0x7F) {
            flush();
            continue;
        }
        uint16_t f = 0;
        for (size_t k = 0; k < faces.size(); ++k) {
            if (faces[k]->hasChar(c.cp)) {
                f = static_cast<uint16_t>(k);
                break;
            }
        }
        if (runLength > 0 && f != runFace) flush();
        if (runLength == 0) {
            runStart = c.start;
            runFace = f;
        }
        runLength += c.units;
    }
    flush();
}
