// The run's lists of text: splitting the word list, and what of the lists draws ink.
#include "PlaceableText.h"

#include "ofxTrueTypeFontUL2.h"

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

TextCharacter characterAt(const std::u16string& text, size_t at) {
    const char32_t unit = text[at];
    if (unit >= 0xD800 && unit <= 0xDBFF && at + 1 < text.size()) {
        const char32_t low = text[at + 1];
        if (low >= 0xDC00 && low <= 0xDFFF) return {0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00), 2};
    }
    return {unit, 1};
}

bool isInklessCodePoint(char32_t c) {
    if (c <= 0x20 || (c >= 0x7F && c <= 0xA0)) return true;  // C0 controls, space, DEL, C1, no-break space
    switch (c) {
    case 0x00AD:  // soft hyphen
    case 0x034F:  // combining grapheme joiner
    case 0x061C:  // Arabic letter mark
    case 0x1680:  // ogham space mark
    case 0x2028:  // line separator
    case 0x2029:  // paragraph separator
    case 0x202F:  // narrow no-break space
    case 0x205F:  // medium mathematical space
    case 0x3000:  // ideographic space
    case 0xFEFF:  // zero-width no-break space
        return true;
    default:
        break;
    }
    return (c >= 0x180B && c <= 0x180F)       // Mongolian variation selectors and vowel separator
           || (c >= 0x2000 && c <= 0x200F)    // typographic spaces, zero-width ones, directional marks
           || (c >= 0x202A && c <= 0x202E)    // directional embeddings and overrides
           || (c >= 0x2060 && c <= 0x206F)    // word joiner, invisible operators, directional isolates
           || (c >= 0xD800 && c <= 0xDFFF)    // a lone half of a surrogate pair
           || (c >= 0xFE00 && c <= 0xFE0F)    // variation selectors
           || (c >= 0x1BCA0 && c <= 0x1BCA3)  // shorthand format controls
           || (c >= 0xE0000 && c <= 0xE0FFF);  // tags and the supplementary variation selectors
}

namespace {

// Whether the character at text[at] draws ink: not inkless, and not among the missing
// characters (whole characters, so a pair is found whole).
bool drawsInk(const std::u16string& text, size_t at, const TextCharacter& c, const std::u16string& missing) {
    if (isInklessCodePoint(c.codePoint)) return false;
    return missing.empty() || missing.find(text.data() + at, 0, c.units) == std::u16string::npos;
}

std::u16string missingIn(const std::u16string& text, const ofxTrueTypeFontUL2* font) {
    return font ? font->missingCharacters(text) : std::u16string();
}

bool hasInk(const std::u16string& text, const ofxTrueTypeFontUL2* font) {
    const std::u16string missing = missingIn(text, font);
    for (size_t at = 0; at < text.size();) {
        const TextCharacter c = characterAt(text, at);
        if (drawsInk(text, at, c, missing)) return true;
        at += c.units;
    }
    return false;
}

} // namespace

std::u16string placeableCharacters(const std::u16string& chars, const ofxTrueTypeFontUL2* font) {
    const std::u16string missing = missingIn(chars, font);
    std::u16string out;
    out.reserve(chars.size());
    for (size_t at = 0; at < chars.size();) {
        const TextCharacter c = characterAt(chars, at);
        if (drawsInk(chars, at, c, missing)) out.append(chars, at, c.units);
        at += c.units;
    }
    return out;
}

std::vector<std::u16string> placeableWords(const std::vector<std::u16string>& words, const ofxTrueTypeFontUL2* font) {
    std::vector<std::u16string> out;
    for (const std::u16string& word : words) {
        if (hasInk(word, font)) out.push_back(word);
    }
    return out;
}

bool hasPlaceableText(const ProjectSettings& settings, const ofxTrueTypeFontUL2* font) {
    std::vector<std::u16string> pieces;
    splitWString(settings.wordList, u",", pieces);
    const bool anyWord = !placeableWords(pieces, font).empty();
    if (settings.wordMode) return anyWord;
    return !placeableCharacters(settings.charList, font).empty() || (anyWord && settings.wordCount.load() > 0);
}

std::u16string missingListCharacters(const ProjectSettings& settings, const ofxTrueTypeFontUL2& font) {
    std::vector<std::u16string> pieces;
    splitWString(settings.wordList, u",", pieces);
    std::u16string text = settings.charList;
    for (const std::u16string& piece : pieces) text += piece;
    const std::u16string missing = font.missingCharacters(text);
    std::u16string out;
    for (size_t at = 0; at < missing.size();) {
        const TextCharacter c = characterAt(missing, at);
        if (!isInklessCodePoint(c.codePoint)) out.append(missing, at, c.units);
        at += c.units;
    }
    return out;
}
