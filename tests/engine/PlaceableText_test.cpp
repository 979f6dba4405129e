// The run's lists of text: splitting the word list, which characters and words a run can
// place, and whether a project has any.
#include "PlaceableText.h"
#include "ProjectSettings.h"
#include "TestFonts.h"
#include "ofUtils.h"

#include <gtest/gtest.h>

namespace {

// Settings that differ from the defaults only in what decides what a run places.
ProjectSettings listSettings(bool wordMode, const std::u16string& chars, const std::u16string& words, int wordCount) {
    ProjectSettings settings;
    settings.wordMode = wordMode;
    settings.charList = chars;
    settings.wordList = words;
    settings.wordCount = wordCount;
    return settings;
}

} // namespace

TEST(SplitWString, KeepsEveryPieceInOrder) {
    struct Case {
        std::u16string text;
        std::vector<std::u16string> pieces;
    } cases[] = {
        {u"Words,String,alt", {u"Words", u"String", u"alt"}},
        {u"", {u""}},
        {u"a,,b", {u"a", u"", u"b"}},
        {u"a,", {u"a", u""}},
        {u",", {u"", u""}},
        {u"one", {u"one"}},
    };
    for (const Case& c : cases) {
        std::vector<std::u16string> out;
        splitWString(c.text, u",", out);
        EXPECT_EQ(out, c.pieces) << toNarrow(c.text);
    }
    std::vector<std::u16string> out{u"kept"};
    splitWString(u"x;;y", u";;", out);
    EXPECT_EQ(out, (std::vector<std::u16string>{u"kept", u"x", u"y"}));
}

TEST(PlaceableText, BlanksLineBreaksAndControlsDrawNoInk) {
    const char32_t inkless[] = {u'\0', u'\t', u'\n', u'\v', u'\f', u'\r', 0x1B,   u' ',   0x7F,    0x85,
                                0xA0,  0x1680, 0x2000, 0x2003, 0x200A, 0x200B, 0x200D, 0x2028, 0x2029,  0x202F,
                                0x205F, 0x2060, 0x3000, 0xFEFF, 0xD835, 0xDC9C, 0xAD,   0x200E, 0xE0100, 0xFE0F};
    for (char32_t c : inkless) EXPECT_TRUE(isInklessCodePoint(c)) << static_cast<int>(c);
    const char32_t inked[] = {u'!',   u'a',   u'Z',   u'0',   u'~',    0xA1,    0xE9,    0x2010,
                              0x2030, 0x4E00, 0xFFFD, 0x2764, 0x1D49C, 0x1F600, 0x1F3F4, 0x10FFFF};
    for (char32_t c : inked) EXPECT_FALSE(isInklessCodePoint(c)) << static_cast<int>(c);
}

TEST(PlaceableText, ListsKeepOnlyWhatDrawsInkInOrder) {
    EXPECT_EQ(placeableCharacters(u"XO\nAB "), u"XOAB");
    EXPECT_EQ(placeableCharacters(u"\r\n\t \u3000"), u"");
    EXPECT_EQ(placeableCharacters(u"x\U0001D49Cy"), u"x\U0001D49Cy");  // both halves kept
    const std::vector<std::u16string> words{u"", u"New York", u" ", u"\n", u"alt", u"\u00A0\u2003"};
    EXPECT_EQ(placeableWords(words), (std::vector<std::u16string>{u"New York", u"alt"}));
}

// A character beyond the Basic Multilingual Plane is two code units that draw as one:
// kept whole, while a lone half and the code points that draw nothing (soft hyphen,
// directional marks, variation selectors, tags) go with the blanks.
TEST(PlaceableText, SurrogatePairsStayWholeAndInvisibleCodePointsGo) {
    struct Case {
        const char* name;
        std::u16string chars, placeable;
    } cases[] = {
        {"emoji", u"a😀b", u"a😀b"},
        {"only an emoji", u"😀", u"😀"},
        {"low half at the top of its range", u"a\U0001F3FFb", u"a\U0001F3FFb"},  // D83C DFFF
        {"lone high half", u"a" + std::u16string(1, u'\xD83D') + u"b", u"ab"},
        {"lone low half", u"a" + std::u16string(1, u'\xDE00') + u"b", u"ab"},
        {"halves the wrong way round", std::u16string{u'\xDE00', u'\xD83D'}, u""},
        {"high half at the end", u"ab" + std::u16string(1, u'\xD83D'), u"ab"},
        {"soft hyphen", u"a\u00ADb", u"ab"},
        {"directional marks", u"\u200Ex\u200F\u061C\u202Ay\u202E\u2066\u2069", u"xy"},
        {"variation selectors", u"\u2764\uFE0F\u2764\uFE0E", u"\u2764\u2764"},
        {"supplementary variation selector", u"\u845B\U000E0100", u"\u845B"},
        {"emoji flag tags", u"🏴󠁧󠁢󠁿", u"🏴"},
        {"combining grapheme joiner", u"a\u034Fb", u"ab"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(placeableCharacters(c.chars), c.placeable) << c.name;
    }
    const std::vector<std::u16string> words{u"😀", std::u16string(1, u'\xD83D'), u"\u00AD\u200E\uFE0F",
                                            u"x\u00ADy"};
    EXPECT_EQ(placeableWords(words), (std::vector<std::u16string>{u"😀", u"x\u00ADy"}));
}

TEST(PlaceableText, AProjectHasSomethingToPlaceWhileAListHoldsInk) {
    struct Case {
        bool wordMode;
        std::u16string chars, words;
        int wordCount;
        bool placeable;
    } cases[] = {
        {false, u"abc", u"", 0, true},
        {false, u" \n\t", u"Words,alt", 5, true},  // the words are placed, then nothing
        {false, u" \n\t", u"Words,alt", 0, false},
        {false, u" \n\t", u",, ,", 5, false},
        {false, u"", u"", 100, false},
        {true, u"abc", u",\n,", 100, false},  // word mode never takes characters
        {true, u"", u"one", 0, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hasPlaceableText(listSettings(c.wordMode, c.chars, c.words, c.wordCount)), c.placeable)
            << c.wordMode << " [" << toNarrow(c.chars) << "] [" << toNarrow(c.words) << "] " << c.wordCount;
    }
}

// With the run's font, a character that none of its faces has draws nothing as well: it
// leaves the character list, a word of such characters only leaves the word list, and a
// word keeps such a letter beside ones it has (its place stays empty). The editor names
// these characters.
TEST(PlaceableText, CharactersNoFaceHasCountAsInkless) {
    const ofxTrueTypeFontUL2& font = analysisFont();  // DejaVu Sans
    EXPECT_EQ(placeableCharacters(u"A\U0001F44D \u6F22B\U0001F44D", &font), u"AB");
    EXPECT_EQ(placeableCharacters(u"A\U0001F44D \u6F22B", nullptr), u"A\U0001F44D\u6F22B");
    EXPECT_EQ(placeableCharacters(u"\U0001D538\u05E9", &font), u"\U0001D538\u05E9");
    const std::vector<std::u16string> words{u"\U0001F44D", u"A\u6F22B", u"\u6F22 \u6F22", u"\u05E9\u05DC"};
    EXPECT_EQ(placeableWords(words, &font), (std::vector<std::u16string>{u"A\u6F22B", u"\u05E9\u05DC"}));

    struct Case {
        bool wordMode;
        std::u16string chars, words;
        int wordCount;
        bool placeable;
        std::u16string missing;
    } cases[] = {
        {false, u"A\U0001F44D", u"", 0, true, u"\U0001F44D"},
        {false, u"\U0001F44D\u6F22", u"", 0, false, u"\U0001F44D\u6F22"},
        {false, u"\U0001F44D \n", u"\u6F22\u5B57,ok", 3, true, u"\U0001F44D\u6F22\u5B57"},
        {false, u"\U0001F44D", u"\u6F22,ok", 0, false, u"\U0001F44D\u6F22"},  // no word steps
        {true, u"abc", u"\u6F22\u5B57,\U0001F44D", 0, false, u"\u6F22\u5B57\U0001F44D"},
        {false, u"abc\u00AD\u200B", u"Words,alt", 0, true, u""},
    };
    for (const Case& c : cases) {
        const ProjectSettings settings = listSettings(c.wordMode, c.chars, c.words, c.wordCount);
        SCOPED_TRACE(toNarrow(c.chars) + " | " + toNarrow(c.words));
        EXPECT_EQ(hasPlaceableText(settings, &font), c.placeable);
        EXPECT_TRUE(hasPlaceableText(settings)) << "without a font every visible character counts";
        EXPECT_EQ(toNarrow(missingListCharacters(settings, font)), toNarrow(c.missing));
    }
}
