// Project settings defaults, reset and copying.
#include "CustomSettings.h"
#include "PlacementRecord.h"
#include "ProjectSettings.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// srcHeight is left out because the two callers expect different values for it: 0 on a fresh
// object, 533 after a reset. charList is not looked at here either.
void expectDefaults(const ProjectSettings& s) {
    EXPECT_EQ(s.path, "");
    EXPECT_EQ(s.srcImageName, "");
    EXPECT_EQ(s.maskImageName, "");
    EXPECT_TRUE(s.fontName.empty());
    EXPECT_EQ(s.srcWidth, 0u);
    EXPECT_FALSE(s.wordMode);
    EXPECT_EQ(s.wordList, u"Words,String,alt");
    EXPECT_EQ(s.wordCount, 100);
    EXPECT_FALSE(s.wordEnableRotation);
    EXPECT_TRUE(s.charEnableRotation);
    EXPECT_EQ(s.minFontSize, 2.0f);
    EXPECT_EQ(s.colorRangeStart, 20);
    EXPECT_EQ(s.colorRangeEnd, 256);  // above the editor's 255 on purpose
    EXPECT_EQ(s.AnalyzedCount, 0);
    EXPECT_EQ(s.AnalyzedWordCount, 0);
    EXPECT_EQ(s.AnalyzedRate, 0.0f);
    EXPECT_EQ(s.BackGroundColor, RgbaColor(0, 0, 0, 255));
}


}  // namespace

TEST(ProjectSettings, FreshEqualsResetWithHeightZero) {
    ProjectSettings fresh;
    expectDefaults(fresh);
    EXPECT_EQ(fresh.srcHeight, 0u);

    // Every field that expectDefaults checks starts at a non-default value here (srcWidth 800,
    // wordCount 42), so one that reset() skips shows up below.
    ProjectSettings used = customSettings();
    used.reset();
    expectDefaults(used);
    EXPECT_EQ(used.srcWidth, 0u);
    EXPECT_EQ(used.srcHeight, 533u);  // kept: the editor recomputes it
}

TEST(ProjectSettings, DefaultCharacterListPlacesZeroTwice) {
    ProjectSettings s;
    // 63 is 52 characters followed by the 11 of "01234567890". That tail begins and ends with a
    // zero, and the count of 2 shows the first 52 hold none.
    EXPECT_EQ(s.charList.size(), 63u);
    EXPECT_EQ(std::count(s.charList.begin(), s.charList.end(), u'0'), 2);
    EXPECT_EQ(s.charList.substr(52), u"01234567890");
}

TEST(ProjectSettings, CopyingCopiesEveryFieldAndLeavesTheSourceAlone) {
    const ProjectSettings source = customSettings();
    // Copy construction and copy assignment are separate operations, so both results go through
    // the same checks.
    ProjectSettings copied(source);
    ProjectSettings assigned;
    assigned = source;
    for (const ProjectSettings* s : {&copied, &assigned}) {
        EXPECT_EQ(s->path, "/somewhere/p.osproj");
        EXPECT_EQ(s->srcImageName, "/pics/caf\xC3\xA9.png");
        EXPECT_EQ(s->maskImageName, "/pics/mask.png");
        EXPECT_EQ(s->fontName, (std::vector<std::string>{"/fonts/a.ttf", "/fonts/b.otf"}));
        EXPECT_EQ(s->srcWidth, 800u);
        EXPECT_EQ(s->srcHeight, 533u);
        EXPECT_TRUE(s->wordMode);
        EXPECT_EQ(s->wordList, u"\u65e5\u672c,\U0001F600,word");
        EXPECT_EQ(s->wordCount, 42);
        EXPECT_TRUE(s->wordEnableRotation);
        EXPECT_EQ(s->charList, u"xyz");
        EXPECT_FALSE(s->charEnableRotation);
        EXPECT_EQ(s->minFontSize, 3.5f);
        EXPECT_EQ(s->colorRangeStart, 7);
        EXPECT_EQ(s->colorRangeEnd, 300);
        EXPECT_EQ(s->AnalyzedCount, 13);
        EXPECT_EQ(s->AnalyzedWordCount, 2);
        EXPECT_EQ(s->AnalyzedRate, 0.625f);
        EXPECT_EQ(s->BackGroundColor, RgbaColor(18, 52, 86, 128));
    }
    // Changes the copy, then looks at the source: shared font storage would make its size 3, a
    // shared counter would read 14.
    copied.fontName.push_back("c.ttf");
    copied.AnalyzedCount += 1;
    EXPECT_EQ(source.fontName.size(), 2u);
    EXPECT_EQ(source.AnalyzedCount, 13);

    // An assignment that cleared its target before reading from it would lose the word list here.
    assigned = assigned;  // self-assignment keeps everything
    EXPECT_EQ(assigned.wordList, source.wordList);
}

TEST(PlacementRecord, DefaultIsEmptyAndCopiesAreDeep) {
    PlacementRecord record;
    EXPECT_TRUE(record.tex.empty());
    record.tex = u"word";
    record.m[12] = 0.5f;
    record.colRange = 9;
    PlacementRecord copy = record;
    // The original changes after the copy was made. If both shared their characters, the copy
    // would now read "cord".
    record.tex[0] = u'c';
    EXPECT_EQ(copy.tex, u"word");
    EXPECT_EQ(copy.m[12], 0.5f);
    EXPECT_EQ(copy.colRange, 9);
}
