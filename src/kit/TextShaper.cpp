// Itemising text by face, script and direction, shaping each run with HarfBuzz and
// putting each paragraph's runs in visual order.
#include "TextShaper.h"

#include <algorithm>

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

// Characters that give no glyph: lone surrogate halves and controls ('\n' is handled apart).
bool givesNoGlyph(uint32_t cp) { return cp == 0 || cp < 0x20 || cp == 0x7F; }

bool isBreakSpace(char16_t c) { return c == u' ' || c == u'\t' || c == 0x3000; }

// Bidirectional types, as far as the ordering here tells them apart.
enum : uint8_t { kLeft, kRight, kNumber, kNeutral };

bool isRealScript(hb_script_t s) {
    return s != HB_SCRIPT_COMMON && s != HB_SCRIPT_INHERITED && s != HB_SCRIPT_UNKNOWN && s != HB_SCRIPT_INVALID;
}

// Left-to-right levels are even: 0 in a left-to-right paragraph, 2 inside a right-to-left one.
uint8_t levelOf(uint8_t direction, uint8_t paragraph) {
    if (direction == kRight) return 1;
    return paragraph == kRight ? 2 : 0;
}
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

void TextShaper::missingCharacters(const std::u16string& text, const std::vector<std::unique_ptr<FontFace>>& faces,
                                   std::u16string& out) {
    if (faces.empty()) return;
    for (size_t i = 0; i < text.size();) {
        const Char c = charAt(text, i);
        i += c.units;
        if (givesNoGlyph(c.cp) || c.cp == u'\n') continue;
        single_.assign(text, c.start, c.units);
        if (out.find(single_) != std::u16string::npos) continue;
        const std::vector<ShapedGlyph>& glyphs = shape(single_, faces);
        const bool missing = !glyphs.empty() && std::all_of(glyphs.begin(), glyphs.end(), [](const ShapedGlyph& g) {
            return g.glyph == 0;
        });
        if (missing) out += single_;
    }
}

void TextShaper::shapeInto(const std::u16string& text, const std::vector<std::unique_ptr<FontFace>>& faces,
                           std::vector<ShapedGlyph>& out) {
    out.clear();
    if (faces.empty()) return;
    hb_unicode_funcs_t* unicode = hb_unicode_funcs_get_default();
    chars_.clear();
    for (size_t i = 0; i < text.size();) {
        const Char c = charAt(text, i);
        i += c.units;
        if (c.cp == u'\n') {
            shapeParagraph(text, faces, out);
            chars_.clear();
            ShapedGlyph br;
            br.kind = ShapedGlyph::LineBreak;
            br.cluster = c.start;
            out.push_back(br);
            continue;
        }
        if (givesNoGlyph(c.cp)) continue;
        CharInfo info{c.start, c.units, 0, kNeutral, 0, hb_unicode_script(unicode, c.cp)};
        for (size_t k = 0; k < faces.size(); ++k) {
            if (faces[k]->hasChar(c.cp)) {
                info.face = static_cast<uint16_t>(k);
                break;
            }
        }
        if (hb_unicode_general_category(unicode, c.cp) == HB_UNICODE_GENERAL_CATEGORY_DECIMAL_NUMBER) {
            info.type = kNumber;  // digits read left to right in every script
        } else if (info.script == HB_SCRIPT_INHERITED) {
            // A mark goes with the character it sits on.
            if (!chars_.empty()) {
                info.type = chars_.back().type;
                info.script = chars_.back().script;
            }
        } else if (isRealScript(info.script)) {
            info.type = hb_script_get_horizontal_direction(info.script) == HB_DIRECTION_RTL ? kRight : kLeft;
        }
        chars_.push_back(info);
    }
    shapeParagraph(text, faces, out);
}

// The levels of one paragraph's characters: its direction is that of its first strong
// character; digits after a left-to-right letter read as letters do; neutrals between two
// of the same direction take it, others the paragraph's.
void TextShaper::resolveLevels() {
    uint8_t paragraph = kLeft;
    for (const CharInfo& c : chars_) {
        if (c.type == kLeft || c.type == kRight) {
            paragraph = c.type;
            break;
        }
    }
    // Forward: the strong direction before each character (numbers count as right to
    // left for the neutrals), kept in level until the backward pass.
    uint8_t lastStrong = paragraph, before = paragraph;
    for (CharInfo& c : chars_) {
        if (c.type == kNumber && lastStrong == kLeft) c.type = kLeft;
        c.level = before;
        if (c.type == kLeft || c.type == kRight) lastStrong = c.type;
        if (c.type != kNeutral) before = c.type == kLeft ? kLeft : kRight;
    }
    uint8_t after = paragraph;
    for (auto it = chars_.rbegin(); it != chars_.rend(); ++it) {
        CharInfo& c = *it;
        const uint8_t previous = c.level;
        if (c.type == kNeutral) {
            c.level = levelOf(previous == after ? after : paragraph, paragraph);
        } else {
            c.level = c.type == kNumber ? 2 : levelOf(c.type, paragraph);
            after = c.type == kLeft ? kLeft : kRight;
        }
    }
}

void TextShaper::shapeRun(const std::u16string& text, const FontFace& face, Run& run) {
    hb_buffer_clear_contents(buffer_);
    hb_buffer_set_flags(buffer_, HB_BUFFER_FLAG_DO_NOT_INSERT_DOTTED_CIRCLE);
    hb_buffer_add_utf16(buffer_, reinterpret_cast<const uint16_t*>(text.data()), static_cast<int>(text.size()),
                        run.start, static_cast<int>(run.length));
    hb_buffer_set_direction(buffer_, run.level % 2 ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    hb_buffer_guess_segment_properties(buffer_);
    hb_feature_t palt{HB_TAG('p', 'a', 'l', 't'), 1, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END};
    hb_shape(face.hbFont(), buffer_, proportional_ ? &palt : nullptr, proportional_ ? 1 : 0);
    unsigned n = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer_, &n);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer_, nullptr);
    const float k = face.unitScale() / FontFace::kHbSubunits;
    run.first = runGlyphs_.size();
    float pen = 0;
    for (unsigned g = 0; g < n; ++g) {
        ShapedGlyph sg;
        sg.glyph = info[g].codepoint;
        sg.cluster = info[g].cluster;
        sg.face = run.face;
        sg.space = sg.cluster < text.size() && isBreakSpace(text[sg.cluster]);
        sg.pen = pen;
        sg.advance = static_cast<float>(pos[g].x_advance) * k;
        sg.dx = static_cast<float>(pos[g].x_offset) * k;
        sg.dy = -static_cast<float>(pos[g].y_offset) * k + face.yShift();
        pen += sg.advance;
        runGlyphs_.push_back(sg);
    }
    run.end = runGlyphs_.size();
}

// Runs of characters with the same face, level and script (neutrals and marks join the
// script around them), cut where a character without a glyph lies between; shaped in
// their own direction, then laid out from left to right in visual order.
void TextShaper::shapeParagraph(const std::u16string& text, const std::vector<std::unique_ptr<FontFace>>& faces,
                                std::vector<ShapedGlyph>& out) {
    if (chars_.empty()) return;
    resolveLevels();
    runs_.clear();
    runGlyphs_.clear();
    hb_script_t runScript = HB_SCRIPT_INVALID;
    for (const CharInfo& c : chars_) {
        bool joins = false;
        if (!runs_.empty()) {
            const Run& r = runs_.back();
            joins = r.start + r.length == c.start && r.face == c.face && r.level == c.level &&
                    (!isRealScript(c.script) || !isRealScript(runScript) || c.script == runScript);
        }
        if (joins) {
            runs_.back().length += c.units;
        } else {
            runs_.push_back({c.start, c.units, c.face, c.level, 0, 0});
            runScript = HB_SCRIPT_INVALID;
        }
        if (isRealScript(c.script)) runScript = c.script;
    }
    uint8_t maxLevel = 0;
    for (Run& r : runs_) {
        shapeRun(text, *faces[r.face], r);
        maxLevel = std::max(maxLevel, r.level);
    }
    // From the highest level down to 1, every stretch of runs at that level or above
    // turns round.
    visualRuns_.resize(runs_.size());
    for (size_t i = 0; i < runs_.size(); ++i) visualRuns_[i] = i;
    for (uint8_t level = maxLevel; level >= 1; --level) {
        for (size_t i = 0; i < visualRuns_.size();) {
            if (runs_[visualRuns_[i]].level < level) {
                ++i;
                continue;
            }
            size_t end = i;
            while (end < visualRuns_.size() && runs_[visualRuns_[end]].level >= level) ++end;
            std::reverse(visualRuns_.begin() + static_cast<std::ptrdiff_t>(i),
                         visualRuns_.begin() + static_cast<std::ptrdiff_t>(end));
            i = end;
        }
    }
    float pen = 0;
    for (size_t index : visualRuns_) {
        const Run& r = runs_[index];
        for (size_t g = r.first; g < r.end; ++g) {
            ShapedGlyph sg = runGlyphs_[g];
            sg.pen += pen;
            out.push_back(sg);
        }
        if (r.end > r.first) pen = out.back().pen + out.back().advance;
    }
}
