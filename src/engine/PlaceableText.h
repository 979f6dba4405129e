// The run's lists of text: the word list split into words, and which characters and
// words a run can place (those that draw some ink).
#pragma once

#include "ProjectSettings.h"

#include <string>
#include <vector>

// Appends the pieces of text between occurrences of delimiter to out (empty pieces stay:
// "" gives one empty piece, "a,,b" gives "a", "", "b"). Any thread.
void splitWString(const std::u16string& text, const std::u16string& delimiter,
                  std::vector<std::u16string>& out);

// Whether a UTF-16 code unit draws nothing in any font: Unicode white space (blanks,
// tabs, line breaks), controls, and the zero-width joiners, spaces and marks. Such a
// unit fails every size it is tried at, and each failure shrinks and loosens the search
// for the glyphs after it, so a run never chooses one. Any thread.
bool isInklessUnit(char16_t unit);

// The list without its inkless code units, in order. Any thread.
std::u16string placeableCharacters(const std::u16string& chars);
// The words that hold at least one unit with ink, in order (empty words and words of
// blanks only are left out). Any thread.
std::vector<std::u16string> placeableWords(const std::vector<std::u16string>& words);

// Whether a run on these settings has anything to place: a word in word mode; otherwise a
// character, or a word while word steps remain (wordCount above 0). Any thread, while
// nobody writes the lists.
bool hasPlaceableText(const ProjectSettings& settings);
