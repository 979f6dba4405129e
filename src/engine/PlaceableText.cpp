// The run's lists of text: splitting the word list, and what of the lists draws ink.
#include "PlaceableText.h"

#include <algorithm>
#include <cassert>

void splitWString(const std::u16string& text, const std::u16string& delimiter,
                  std::vector<std::u16string>& out) {
    assert(!delimiter.empty() && "splitWString needs a delimiter");
    size_t p = 0;
    for (;;) {
        size_t q = text.find(delimiter, p);
        if (q == std::u16string::npos) {
            out.push_back(text.substr(p));
            return;
        }
        out.push_back(text.substr(p, q - p));
        p = q + delimiter.size();
    }
}

bool isInklessUnit(char16_t unit) {
    const auto c = static_cast<unsigned>(unit);
    if (c <= 0x20 || (c >= 0x7F && c <= 0xA0)) return true;  // C0 controls, space, DEL, C1, no-break space
    switch (c) {
    case 0x1680:  // ogham space mark
    case 0x2028:  // line separator
    case 0x2029:  // paragraph separator
    case 0x202F:  // narrow no-break space
    case 0x205F:  // medium mathematical space
    case 0x2060:  // word joiner
    case 0x3000:  // ideographic space
    case 0xFEFF:  // zero-width no-break space
        return true;
    default:
        break;
    }
    return c >= 0x2000 && c <= 0x200D;  // the typographic spaces and the zero-width ones
}

std::u16string placeableCharacters(const std::u16string& chars) {
    std::u16string out;
    out.reserve(chars.size());
    for (char16_t unit : chars) {
        if (!isInklessUnit(unit)) out.push_back(unit);
    }
    return out;
}

std::vector<std::u16string> placeableWords(const std::vector<std::u16string>& words) {
    std::vector<std::u16string> out;
    for (const std::u16string& word : words) {
        if (std::any_of(word.begin(), word.end(), [](char16_t unit) { return !isInklessUnit(unit); })) {
            out.push_back(word);
        }
    }
    return out;
}

bool hasPlaceableText(const ProjectSettings& settings) {
    std::vector<std::u16string> pieces;
    splitWString(settings.wordList, u",", pieces);
    const bool anyWord = !placeableWords(pieces).empty();
    if (settings.wordMode) return anyWord;
    return !placeableCharacters(settings.charList).empty() || (anyWord && settings.wordCount.load() > 0);
}
