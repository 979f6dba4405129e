// The run's lists of text: splitting the word list, which characters and words a run can
// place, and whether a project has any.
#include "PlaceableText.h"
#include "ProjectSettings.h"
#include "ofUtils.h"

#include <gtest/gtest.h>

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
    const char16_t inkless[] = {u'\0', u'\t', u'\n', u'\v', u'\f', u'\r', 0x1B, u' ', 0x7F, 0x85, 0xA0,
                                0x1680, 0x2000, 0x2003, 0x200A, 0x200B, 0x200D, 0x2028, 0x2029, 0x202F,
                                0x205F, 0x2060, 0x3000, 0xFEFF};
    for (char16_t unit : inkless) EXPECT_TRUE(isInklessUnit(unit)) << static_cast<int>(unit);
    const char16_t inked[] = {u'!', u'a', u'Z', u'0', u'~', 0xA1, 0xE9, 0x2010, 0x2030, 0x4E00, 0xD835, 0xDC9C,
                              0xFFFD};
    for (char16_t unit : inked) EXPECT_FALSE(isInklessUnit(unit)) << static_cast<int>(unit);
}

TEST(PlaceableText, ListsKeepOnlyWhatDrawsInkInOrder) {
    EXPECT_EQ(placeableCharacters(u"XO\nAB "), u"XOAB");
    EXPECT_EQ(placeableCharacters(u"\r\n\t \u3000"), u"");
    EXPECT_EQ(placeableCharacters(u"x\U0001D49Cy"), u"x\U0001D49Cy");  // both halves kept
    const std::vector<std::u16string> words{u"", u"New York", u" ", u"\n", u"alt", u"\u00A0\u2003"};
    EXPECT_EQ(placeableWords(words), (std::vector<std::u16string>{u"New York", u"alt"}));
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
        ProjectSettings settings;
        settings.wordMode = c.wordMode;
        settings.charList = c.chars;
        settings.wordList = c.words;
        settings.wordCount = c.wordCount;
        EXPECT_EQ(hasPlaceableText(settings), c.placeable)
            << c.wordMode << " [" << toNarrow(c.chars) << "] [" << toNarrow(c.words) << "] " << c.wordCount;
    }
}
