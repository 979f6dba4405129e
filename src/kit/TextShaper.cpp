// Itemising text by face, script and direction, shaping each run with HarfBuzz and
// putting each paragraph's runs in visual order.
#include "TextShaper.h"

#include <algorithm>
#include <iterator>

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

// Bidirectional classes (Bidi_Class of the Unicode data) as far as the ordering here
// tells them apart; explicit embeddings and isolates count as other neutrals.
enum : uint8_t { kL, kR, kAL, kEN, kAN, kES, kET, kCS, kNSM, kB, kS, kWS, kON };

// The characters whose class is not that of their script's direction, from UnicodeData's
// Bidi_Class: digits, signs, separators, blanks and the Arabic marks of Common script;
// the rest of Common is L for letters (not modifiers) and private use, ON otherwise. Sorted.
struct ClassRange {
    uint32_t first, last;
    uint8_t type;
};
constexpr ClassRange kClassRanges[] = {
    {0x09, 0x09, kS},         {0x0A, 0x0A, kB},         {0x0B, 0x0B, kS},         {0x0C, 0x0C, kWS},
    {0x0D, 0x0D, kB},         {0x1C, 0x1E, kB},         {0x1F, 0x1F, kS},         {0x20, 0x20, kWS},
    {0x23, 0x25, kET},        {0x2B, 0x2B, kES},        {0x2C, 0x2C, kCS},        {0x2D, 0x2D, kES},
    {0x2E, 0x2F, kCS},        {0x30, 0x39, kEN},        {0x3A, 0x3A, kCS},        {0x85, 0x85, kB},
    {0xA0, 0xA0, kCS},        {0xA2, 0xA5, kET},        {0xB0, 0xB1, kET},        {0xB2, 0xB3, kEN},
    {0xB9, 0xB9, kEN},        {0x58F, 0x58F, kET},      {0x600, 0x605, kAN},      {0x609, 0x60A, kET},
    {0x60C, 0x60C, kCS},      {0x61B, 0x61C, kAL},      {0x61F, 0x61F, kAL},      {0x640, 0x640, kAL},
    {0x660, 0x669, kAN},      {0x66A, 0x66A, kET},      {0x66B, 0x66C, kAN},      {0x6DD, 0x6DD, kAN},
    {0x6F0, 0x6F9, kEN},      {0x890, 0x891, kAN},      {0x8E2, 0x8E2, kAN},      {0x9F2, 0x9F3, kET},
    {0x9FB, 0x9FB, kET},      {0xAF1, 0xAF1, kET},      {0xBF9, 0xBF9, kET},      {0xE3F, 0xE3F, kET},
    {0x1680, 0x1680, kWS},    {0x17DB, 0x17DB, kET},    {0x2000, 0x200A, kWS},    {0x200E, 0x200E, kL},
    {0x200F, 0x200F, kR},     {0x2028, 0x2028, kWS},    {0x2029, 0x2029, kB},     {0x202F, 0x202F, kCS},
    {0x2030, 0x2034, kET},    {0x2044, 0x2044, kCS},    {0x205F, 0x205F, kWS},    {0x2070, 0x2070, kEN},
    {0x2074, 0x2079, kEN},    {0x207A, 0x207B, kES},    {0x2080, 0x2089, kEN},    {0x208A, 0x208B, kES},
    {0x20A0, 0x20CF, kET},    {0x212E, 0x212E, kET},    {0x2212, 0x2212, kES},    {0x2213, 0x2213, kET},
    {0x2488, 0x249B, kEN},    {0x3000, 0x3000, kWS},    {0xA838, 0xA839, kET},    {0xFB29, 0xFB29, kES},
    {0xFE50, 0xFE50, kCS},    {0xFE52, 0xFE52, kCS},    {0xFE55, 0xFE55, kCS},    {0xFE5F, 0xFE5F, kET},
    {0xFE62, 0xFE63, kES},    {0xFE69, 0xFE6A, kET},    {0xFF03, 0xFF05, kET},    {0xFF0B, 0xFF0B, kES},
    {0xFF0C, 0xFF0C, kCS},    {0xFF0D, 0xFF0D, kES},    {0xFF0E, 0xFF0F, kCS},    {0xFF10, 0xFF19, kEN},
    {0xFF1A, 0xFF1A, kCS},    {0xFFE0, 0xFFE1, kET},    {0xFFE5, 0xFFE6, kET},    {0x102E1, 0x102FB, kEN},
    {0x10D30, 0x10D39, kAN},  {0x10E60, 0x10E7E, kAN},  {0x11FDD, 0x11FE0, kET},  {0x1D7CE, 0x1D7FF, kEN},
    {0x1E2FF, 0x1E2FF, kET},  {0x1EC71, 0x1ECB4, kAL},  {0x1ED01, 0x1ED3D, kAL},  {0x1F100, 0x1F10A, kEN},
    {0x1FBF0, 0x1FBF9, kEN},
};

constexpr bool rangesSorted() {
    for (size_t i = 1; i < std::size(kClassRanges); ++i)
        if (kClassRanges[i].first <= kClassRanges[i - 1].last) return false;
    return true;
}
static_assert(rangesSorted(), "the class ranges are searched by halves");

// Letters of the scripts written with Arabic letters' rules (AL, not R).
bool isArabicLetterScript(hb_script_t s) {
    return s == HB_SCRIPT_ARABIC || s == HB_SCRIPT_SYRIAC || s == HB_SCRIPT_THAANA || s == HB_SCRIPT_HANIFI_ROHINGYA ||
           s == HB_SCRIPT_SOGDIAN;
}

bool isRealScript(hb_script_t s) {
    return s != HB_SCRIPT_COMMON && s != HB_SCRIPT_INHERITED && s != HB_SCRIPT_UNKNOWN && s != HB_SCRIPT_INVALID;
}

// The class of a character of the given script.
uint8_t bidiClass(hb_unicode_funcs_t* unicode, uint32_t cp, hb_script_t script) {
    const ClassRange* r = std::upper_bound(std::begin(kClassRanges), std::end(kClassRanges), cp,
                                           [](uint32_t c, const ClassRange& range) { return c < range.first; });
    if (r != std::begin(kClassRanges) && cp <= (r - 1)->last) return (r - 1)->type;
    const hb_unicode_general_category_t category = hb_unicode_general_category(unicode, cp);
    if (script == HB_SCRIPT_INHERITED || category == HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK ||
        category == HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK)
        return kNSM;
    if (!isRealScript(script)) {
        const bool letter = category == HB_UNICODE_GENERAL_CATEGORY_LOWERCASE_LETTER ||
                            category == HB_UNICODE_GENERAL_CATEGORY_OTHER_LETTER ||
                            category == HB_UNICODE_GENERAL_CATEGORY_TITLECASE_LETTER ||
                            category == HB_UNICODE_GENERAL_CATEGORY_UPPERCASE_LETTER ||
                            category == HB_UNICODE_GENERAL_CATEGORY_PRIVATE_USE;
        return letter ? kL : kON;
    }
    if (hb_script_get_horizontal_direction(script) != HB_DIRECTION_RTL) return kL;
    return isArabicLetterScript(script) ? kAL : kR;
}

bool isNeutral(uint8_t type) { return type == kB || type == kS || type == kWS || type == kON; }

// The direction a class the weak rules leave gives the neutrals beside it: numbers count
// as right to left.
uint8_t directionOf(uint8_t type) { return type == kL ? kL : kR; }

// The level a class the weak rules leave takes in a paragraph of level base (0 or 1):
// left to right even, right to left odd, numbers 2 (I1, I2).
uint8_t levelOf(uint8_t type, uint8_t base) {
    if (type == kR) return 1;
    if (type == kL) return base == 0 ? 0 : 2;
    return 2;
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
        const hb_script_t script = hb_unicode_script(unicode, c.cp);
        const uint8_t type = bidiClass(unicode, c.cp, script);
        if (givesNoGlyph(c.cp)) {
            // A tab draws nothing but still puts the blanks before it at the paragraph's level.
            if (type == kS || type == kB) chars_.push_back({c.start, 0, 0, type, type, 0, script});
            continue;
        }
        CharInfo info{c.start, c.units, 0, type, type, 0, script};
        for (size_t k = 0; k < faces.size(); ++k) {
            if (faces[k]->hasChar(c.cp)) {
                info.face = static_cast<uint16_t>(k);
                break;
            }
        }
        // A mark goes with the character it sits on.
        if (script == HB_SCRIPT_INHERITED && !chars_.empty()) info.script = chars_.back().script;
        chars_.push_back(info);
    }
    shapeParagraph(text, faces, out);
}

// The levels of one paragraph's characters by the Unicode bidirectional rules for text
// without explicit embeddings: the paragraph takes the direction of its first strong
// letter (P2, P3), then come the weak rules (W1-W7), the neutrals (N1, N2), the levels
// (I1, I2) and the blanks at the paragraph's level (L1).
void TextShaper::resolveLevels() {
    uint8_t paragraph = kL;
    for (const CharInfo& c : chars_) {
        if (c.type == kL || c.type == kR || c.type == kAL) {
            paragraph = c.type == kL ? kL : kR;
            break;
        }
    }
    const uint8_t base = paragraph == kL ? 0 : 1;
    const size_t n = chars_.size();
    // W1-W3: a mark takes the class before it, European digits after an Arabic letter are
    // Arabic numbers, and Arabic letters are right to left.
    uint8_t previous = paragraph, strong = paragraph;
    for (CharInfo& c : chars_) {
        uint8_t t = c.type == kNSM ? previous : c.type;
        if (t == kEN && strong == kAL) t = kAN;
        if (t == kL || t == kR || t == kAL) strong = t;
        previous = t;
        if (t == kAL) t = kR;
        c.resolved = t;
    }
    // W4: one separator between two numbers of a kind joins them ("1.5", "3-1", "١٢.٥").
    for (size_t i = 1; i + 1 < n; ++i) {
        const uint8_t before = chars_[i - 1].resolved, t = chars_[i].resolved;
        if (before == chars_[i + 1].resolved &&
            ((t == kES && before == kEN) || (t == kCS && (before == kEN || before == kAN))))
            chars_[i].resolved = before;
    }
    // W5: terminators beside European digits go with them ("5%", "$5").
    for (size_t i = 0; i < n;) {
        size_t end = i;
        while (end < n && chars_[end].resolved == kET) ++end;
        if (end == i) {
            ++i;
            continue;
        }
        if ((i > 0 && chars_[i - 1].resolved == kEN) || (end < n && chars_[end].resolved == kEN))
            for (size_t k = i; k < end; ++k) chars_[k].resolved = kEN;
        i = end;
    }
    // W6: other separators and terminators are neutral; W7: European digits after a
    // left-to-right letter read as letters do.
    strong = paragraph;
    for (CharInfo& c : chars_) {
        if (c.resolved == kES || c.resolved == kET || c.resolved == kCS)
            c.resolved = kON;
        else if (c.resolved == kEN && strong == kL)
            c.resolved = kL;
        else if (c.resolved == kL || c.resolved == kR)
            strong = c.resolved;
    }
    // N1, N2: neutrals between two of the same direction (numbers count as right to left)
    // take it, others the paragraph's.
    for (size_t i = 0; i < n;) {
        if (!isNeutral(chars_[i].resolved)) {
            chars_[i].level = levelOf(chars_[i].resolved, base);
            ++i;
            continue;
        }
        size_t end = i;
        while (end < n && isNeutral(chars_[end].resolved)) ++end;
        const uint8_t before = i == 0 ? paragraph : directionOf(chars_[i - 1].resolved);
        const uint8_t after = end == n ? paragraph : directionOf(chars_[end].resolved);
        const uint8_t level = levelOf(before == after ? before : paragraph, base);
        for (; i < end; ++i) chars_[i].level = level;
    }
    // L1: separators, and the blanks before them or at the paragraph's end.
    bool blanksEnd = true;
    for (auto it = chars_.rbegin(); it != chars_.rend(); ++it) {
        if (it->type == kS || it->type == kB) {
            it->level = base;
            blanksEnd = true;
        } else if (it->type == kWS && blanksEnd) {
            it->level = base;
        } else {
            blanksEnd = false;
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
// their own direction, then laid out from left to right in visual order. A tab is a run
// without glyphs, so that the runs beside it turn round apart.
void TextShaper::shapeParagraph(const std::u16string& text, const std::vector<std::unique_ptr<FontFace>>& faces,
                                std::vector<ShapedGlyph>& out) {
    if (chars_.empty()) return;
    resolveLevels();
    runs_.clear();
    runGlyphs_.clear();
    hb_script_t runScript = HB_SCRIPT_INVALID;
    for (const CharInfo& c : chars_) {
        bool joins = false;
        if (!runs_.empty() && c.units > 0) {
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
        if (r.length > 0)
            shapeRun(text, *faces[r.face], r);
        else
            r.first = r.end = runGlyphs_.size();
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
