// The run's lists of text: the word list split into words, and which characters and
// words a run can place (those that draw some ink).
#pragma once

#include "ProjectSettings.h"

class ofxTrueTypeFontUL2;

#include <string>
#include <vector>

// Appends the pieces of text between occurrences of delimiter to out (empty pieces stay:
// "" gives one empty piece, "a,,b" gives "a", "", "b"). Any thread.
void splitWString(const std::u16string& text, const std::u16string& delimiter,
                  std::vector<std::u16string>& out);

// One character of a UTF-16 text: its code point and its length in code units, 2 for a
// surrogate pair. A lone half of a pair stands for itself, one unit long. Any thread.
struct TextCharacter {
    char32_t codePoint;
    size_t units;
};
TextCharacter characterAt(const std::u16string& text, size_t at);

// Whether a code point draws nothing in any font: Unicode white space (blanks, tabs, line
// breaks), controls, the invisible format characters (zero-width spaces and joiners, soft
// hyphen, directional marks, variation selectors, tags) and a lone half of a surrogate
// pair. Such a character fails every size it is tried at, and each failure shrinks and
// loosens the search for the glyphs after it, so a run never chooses one. Any thread.
bool isInklessCodePoint(char32_t c);

// With a font, the characters that none of its faces has draw nothing too, and fail alike
// (ofxTrueTypeFontUL2::missingCharacters); without one, only the inkless ones count.

// The list without its inkless characters, in order; a surrogate pair stays whole. Any
// thread.
std::u16string placeableCharacters(const std::u16string& chars, const ofxTrueTypeFontUL2* font = nullptr);
// The words that hold at least one character with ink, in order (empty words and words of
// blanks only are left out; a word keeps the characters it has no ink for). Any thread.
std::vector<std::u16string> placeableWords(const std::vector<std::u16string>& words,
                                           const ofxTrueTypeFontUL2* font = nullptr);

// Whether a run on these settings has anything to place: a word in word mode; otherwise a
// character, or a word while word steps remain (wordCount above 0). Any thread, while
// nobody writes the lists.
bool hasPlaceableText(const ProjectSettings& settings, const ofxTrueTypeFontUL2* font = nullptr);

// The characters of the character list and of the words that would draw ink but that
// none of the font's faces has, each once, in order. Any thread, as above.
std::u16string missingListCharacters(const ProjectSettings& settings, const ofxTrueTypeFontUL2& font);
