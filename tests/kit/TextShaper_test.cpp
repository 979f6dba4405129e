// Shaping: right-to-left scripts in HarfBuzz's own order, lone marks without a dotted
// circle, and which characters no face has.
#include "TextShaper.h"

#include "TestFonts.h"
#include "ofUtils.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Faces as the font object holds them: [0] the main face, then fallbacks.
struct Faces {
    FtLibrary ft;
    std::vector<std::unique_ptr<FontFace>> list;

    void add(const std::string& file, float pixelsPerEm = 100) {
        std::string error;
        std::unique_ptr<FontFace> face = FontFace::open(ft.get(), file, 0, pixelsPerEm, 0, error);
        if (!face) throw std::runtime_error(error);
        list.push_back(std::move(face));
    }
    FontFace& main() const { return *list[0]; }
};

// One glyph as drawn: its id and where it starts, in pixels from the text's pen.
struct Drawn {
    uint32_t glyph;
    float x, y;
    bool operator==(const Drawn& o) const { return glyph == o.glyph && x == o.x && y == o.y; }
};

std::ostream& operator<<(std::ostream& out, const Drawn& d) {
    return out << "{" << d.glyph << " @" << d.x << "," << d.y << "}";
}

std::vector<Drawn> drawnBy(const std::vector<ShapedGlyph>& glyphs) {
    std::vector<Drawn> out;
    for (const ShapedGlyph& g : glyphs) out.push_back({g.glyph, g.pen + g.dx, g.dy});
    return out;
}

// The clusters of text in the order the glyphs give them, each by its first character.
std::u16string clustersInOrder(const std::vector<ShapedGlyph>& glyphs, const std::u16string& text) {
    std::u16string out;
    for (size_t i = 0; i < glyphs.size(); ++i)
        if (i == 0 || glyphs[i].cluster != glyphs[i - 1].cluster) out += text[glyphs[i].cluster];
    return out;
}

// HarfBuzz's own shaping of each piece with the face, direction and script guessed from
// the piece itself, the pieces laid one after the other from left to right.
std::vector<Drawn> harfBuzzShaping(const FontFace& face, const std::vector<std::u16string>& pieces) {
    std::vector<Drawn> out;
    hb_buffer_t* buffer = hb_buffer_create();
    const float k = face.unitScale() / FontFace::kHbSubunits;
    float pen = 0;
    for (const std::u16string& piece : pieces) {
        hb_buffer_clear_contents(buffer);
        hb_buffer_add_utf16(buffer, reinterpret_cast<const uint16_t*>(piece.data()), static_cast<int>(piece.size()), 0,
                            static_cast<int>(piece.size()));
        hb_buffer_guess_segment_properties(buffer);
        hb_shape(face.hbFont(), buffer, nullptr, 0);
        unsigned n = 0;
        const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &n);
        const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, nullptr);
        for (unsigned i = 0; i < n; ++i) {
            out.push_back({info[i].codepoint, pen + static_cast<float>(pos[i].x_offset) * k,
                           -static_cast<float>(pos[i].y_offset) * k});
            pen += static_cast<float>(pos[i].x_advance) * k;
        }
    }
    hb_buffer_destroy(buffer);
    return out;
}

uint32_t nominalGlyph(const FontFace& face, uint32_t codepoint) {
    hb_codepoint_t glyph = 0;
    hb_font_get_nominal_glyph(face.hbFont(), codepoint, &glyph);
    return glyph;
}

} // namespace

// Hebrew and Arabic run from right to left: the glyphs come out in HarfBuzz's visual
// order, the word's last letter leftmost (Arabic with its joined forms and the lam-alef
// ligature). In a line that mixes directions each script keeps its own, the line takes
// that of its first letter, and digits read from left to right.
TEST(TextShaper, RightToLeftWordsAreDrawnInHarfBuzzOrder) {
    Faces faces;
    faces.add(dejaVuFont("DejaVuSans.ttf"));
    TextShaper shaper;
    struct Case {
        const char* name;
        std::u16string text;
        std::vector<std::u16string> pieces;  // from left to right, each shaped by HarfBuzz on its own
    } cases[] = {
        {"Hebrew", u"שלום", {u"שלום"}},
        {"Arabic", u"سلام", {u"سلام"}},
        {"Arabic joined", u"مرحبا", {u"مرحبا"}},
        {"two Hebrew words", u"שלום עולם", {u"שלום עולם"}},
        {"Latin", u"Shalom", {u"Shalom"}},
        {"Latin then Hebrew", u"Shalom שלום", {u"Shalom ", u"שלום"}},
        {"Hebrew then Latin", u"שלום Shalom", {u"Shalom", u"שלום "}},
        {"Hebrew then digits", u"שלום 123", {u"123", u"שלום "}},
        {"Hebrew and Arabic in a Latin line", u"a,שלום,سلام", {u"a,", u"سلام", u",", u"שלום"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(drawnBy(shaper.shape(c.text, faces.list)), harfBuzzShaping(faces.main(), c.pieces));
    }
    // The first glyph drawn of "שלום" is its final mem.
    const std::vector<ShapedGlyph>& hebrew = shaper.shape(u"שלום", faces.list);
    ASSERT_EQ(hebrew.size(), 4u);
    EXPECT_EQ(hebrew.front().glyph, nominalGlyph(faces.main(), 0x05DD));
    EXPECT_EQ(hebrew.front().cluster, 3u);
}

// Mixed text comes out in the visual order the Unicode bidirectional rules give (checked
// against a reference implementation): numbers keep their separators, signs and units, and
// letters and Arabic punctuation of no script of their own are strong. Each order is
// written as the clusters' characters from left to right; an editor shows its
// right-to-left letters turned back.
TEST(TextShaper, MixedTextIsOrderedByTheBidirectionalRules) {
    Faces faces;
    faces.add(dejaVuFont("DejaVuSans.ttf"));
    TextShaper shaper;
    struct Case {
        const char* name;
        std::u16string text, visual;
    } cases[] = {
        {"a decimal point", u"שלום 1.5", u"1.5 םולש"},
        {"a Latin line with a Hebrew word and a number", u"abc שלום 1.5", u"abc 1.5 םולש"},
        {"a time", u"שלום 12:30", u"12:30 םולש"},
        {"a percentage", u"שלום 5%", u"5% םולש"},
        {"a currency sign before the number", u"שלום $5", u"$5 םולש"},
        {"a minus sign before a number stays on its right", u"שלום -5", u"5- םולש"},
        {"a minus sign between numbers", u"שלום 3-1", u"3-1 םולש"},
        {"numbers in a list", u"שלום 1, 2", u"2 ,1 םולש"},
        {"a mark on a digit before a unit", u"שלום 5\u0301%", u"5% םולש"},
        {"Arabic with Arabic-Indic digits", u"مرحبا ١٢.٥", u"١٢.٥ ابحرم"},
        {"European digits after Arabic letters", u"مرحبا 12.5", u"12.5 ابحرم"},
        {"a plus between them is no part of an Arabic number", u"مرحبا 1+2", u"2+1 ابحرم"},
        {"a tab ends the blanks before it", u"שלום abc \tdef", u"def abc םולש"},
        {"a tab between numbers parts them", u"שלום 1\t2", u"21 םולש"},
        {"an Arabic question mark before digits in a Latin line", u"abc ؟12", u"abc 12؟"},
        {"a letterlike symbol starts a Latin line", u"ℝ שלום", u"ℝ םולש"},
        {"a private-use character starts a Latin line", u"\uE000 שלום", u"\uE000 םולש"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(toNarrow(clustersInOrder(shaper.shape(c.text, faces.list), c.text)), toNarrow(c.visual)) << c.name;
}

// A mark typed alone draws alone: HarfBuzz would put it on a dotted circle (U+25CC) in
// the scripts it shapes by syllables, such as N'Ko, whose marks DejaVu Sans has.
TEST(TextShaper, LoneMarksDrawWithoutADottedCircle) {
    Faces faces;
    faces.add(dejaVuFont("DejaVuSans.ttf"));
    TextShaper shaper;
    const uint32_t circle = nominalGlyph(faces.main(), 0x25CC);
    ASSERT_NE(circle, 0u);
    for (uint32_t mark : {0x07EBu, 0x07EFu, 0x07F3u, 0x0301u}) {
        SCOPED_TRACE(mark);
        const std::u16string text(1, static_cast<char16_t>(mark));
        const std::vector<ShapedGlyph>& glyphs = shaper.shape(text, faces.list);
        ASSERT_EQ(glyphs.size(), 1u);
        EXPECT_EQ(glyphs[0].glyph, nominalGlyph(faces.main(), mark));
    }
    // On a letter the mark still attaches to it.
    const std::vector<ShapedGlyph>& onLetter = shaper.shape(u"\u07CA\u07EB", faces.list);
    ASSERT_EQ(onLetter.size(), 2u);
    for (const ShapedGlyph& g : onLetter) EXPECT_NE(g.glyph, circle);
}

// A character is missing when shaped alone it gives nothing but the missing glyph: no
// face has it. Fallbacks fill in for the main face; blanks, controls and lone surrogate
// halves are never missing (they have no glyph to miss).
TEST(TextShaper, MissingCharactersAreThoseNoFaceHas) {
    Faces mono;
    mono.add(dejaVuFont("DejaVuSansMono.ttf"));
    Faces monoAndSans;
    monoAndSans.add(dejaVuFont("DejaVuSansMono.ttf"));
    monoAndSans.add(dejaVuFont("DejaVuSans.ttf"));
    const std::u16string highHalf(1, char16_t(0xD83D));
    struct Case {
        const char* name;
        const Faces& faces;
        std::u16string text, missing;
    } cases[] = {
        {"thumbs up and a CJK character", mono, u"A\U0001F44D\u6F22A\U0001F44Db", u"\U0001F44D\u6F22"},
        {"each once, in order", mono, u"\u6F22\u6F22\U0001F44D\u6F22", u"\u6F22\U0001F44D"},
        {"a letter the main face lacks", mono, u"x\u01C4", u"\u01C4"},
        {"taken from the fallback", monoAndSans, u"x\u01C4", u""},
        {"Hebrew from the fallback", monoAndSans, u"שלום", u""},
        {"lacking in both", monoAndSans, u"\u01C4\u6F22", u"\u6F22"},
        {"blanks and controls", mono, u" \t\n\r\u0001", u""},
        {"a lone surrogate half", mono, u"a" + highHalf, u""},
        {"empty", mono, u"", u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextShaper shaper;  // its cache knows only one set of faces
        std::u16string missing;
        shaper.missingCharacters(c.text, c.faces.list, missing);
        EXPECT_EQ(toNarrow(missing), toNarrow(c.missing));
    }
    TextShaper shaper;
    std::u16string none = u"kept";
    shaper.missingCharacters(u"\u6F22", {}, none);
    EXPECT_EQ(none, u"kept") << "without faces nothing is looked at";
}
