// Project settings with every field away from its default, for the store's tests.
#pragma once

#include "ProjectSettings.h"

inline ProjectSettings customSettings() {
    ProjectSettings s;
    s.path = "/somewhere/p.osproj";
    // Spelled as the UTF-8 bytes of é, so the path is non-ASCII whatever the source encoding.
    s.srcImageName = "/pics/caf\xC3\xA9.png";
    s.maskImageName = "/pics/mask.png";
    s.fontName = {"/fonts/a.ttf", "/fonts/b.otf"};
    s.srcWidth = 800;
    s.srcHeight = 533;
    s.wordMode = true;
    // U+1F600 takes two UTF-16 units, so characters and code units differ in number here.
    s.wordList = u"\u65e5\u672c,\U0001F600,word";
    s.wordCount = 42;
    s.wordEnableRotation = true;
    s.charList = u"xyz";
    s.charEnableRotation = false;
    s.minFontSize = 3.5f;
    s.colorRangeStart = 7;
    s.colorRangeEnd = 300;
    s.AnalyzedCount = 13;
    s.AnalyzedWordCount = 2;
    // 5/8 is exact in binary, as is 3.5 above.
    s.AnalyzedRate = 0.625f;
    // Four different values, so swapped channels would show.
    s.BackGroundColor.set(18, 52, 86, 128);
    return s;
}
