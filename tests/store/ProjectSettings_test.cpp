// Project settings defaults, reset and copying.
#include "PlacementRecord.h"
#include "ProjectSettings.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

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

void changeEverything(ProjectSettings& s) {
    s.path = "p.osproj";
    s.srcImageName = "src.png";
    s.maskImageName = "mask.png";
    s.fontName = {"a.ttf", "b.ttf"};
    s.srcWidth = 800;
    s.srcHeight = 600;
    s.wordMode = true;
    s.wordList = u"x,y";
    s.wordCount = 3;
    s.wordEnableRotation = true;
    s.charList = u"q";
    s.charEnableRotation = false;
    s.minFontSize = 9.0f;
    s.colorRangeStart = 1;
    s.colorRangeEnd = 2;
    s.AnalyzedCount = 77;
    s.AnalyzedWordCount = 5;
    s.AnalyzedRate = 0.5f;
    s.BackGroundColor.set(1, 2, 3, 4);
}

}  // namespace

TEST(ProjectSettings, FreshEqualsResetWithHeightZero) {
    ProjectSettings fresh;
    expectDefaults(fresh);
    EXPECT_EQ(fresh.srcHeight, 0u);

    ProjectSettings used;
    changeEverything(used);
    used.reset();
    expectDefaults(used);
    EXPECT_EQ(used.srcWidth, 0u);
    EXPECT_EQ(used.srcHeight, 600u);  // kept: the editor recomputes it
}

TEST(ProjectSettings, DefaultCharacterListPlacesZeroTwice) {
    ProjectSettings s;
    EXPECT_EQ(s.charList.size(), 63u);
    EXPECT_EQ(std::count(s.charList.begin(), s.charList.end(), u'0'), 2);
    EXPECT_EQ(s.charList.substr(52), u"01234567890");
}

TEST(ProjectSettings, CopyingCopiesEveryFieldAndLeavesTheSourceAlone) {
    ProjectSettings source;
    changeEverything(source);
    ProjectSettings copied(source);
    ProjectSettings assigned;
    assigned = source;
    for (const ProjectSettings* s : {&copied, &assigned}) {
        EXPECT_EQ(s->path, "p.osproj");
        EXPECT_EQ(s->srcImageName, "src.png");
        EXPECT_EQ(s->maskImageName, "mask.png");
        EXPECT_EQ(s->fontName, source.fontName);
        EXPECT_EQ(s->srcWidth, 800u);
        EXPECT_EQ(s->srcHeight, 600u);
        EXPECT_TRUE(s->wordMode);
        EXPECT_EQ(s->wordList, u"x,y");
        EXPECT_EQ(s->wordCount, 3);
        EXPECT_TRUE(s->wordEnableRotation);
        EXPECT_EQ(s->charList, u"q");
        EXPECT_FALSE(s->charEnableRotation);
        EXPECT_EQ(s->minFontSize, 9.0f);
        EXPECT_EQ(s->colorRangeStart, 1);
        EXPECT_EQ(s->colorRangeEnd, 2);
        EXPECT_EQ(s->AnalyzedCount, 77);
        EXPECT_EQ(s->AnalyzedWordCount, 5);
        EXPECT_EQ(s->AnalyzedRate, 0.5f);
        EXPECT_EQ(s->BackGroundColor, RgbaColor(1, 2, 3, 4));
    }
    copied.fontName.push_back("c.ttf");
    copied.AnalyzedCount += 1;
    EXPECT_EQ(source.fontName.size(), 2u);
    EXPECT_EQ(source.AnalyzedCount, 77);

    assigned = assigned;  // self-assignment keeps everything
    EXPECT_EQ(assigned.wordList, u"x,y");
}

TEST(PlacementRecord, DefaultIsEmptyAndCopiesAreDeep) {
    PlacementRecord record;
    EXPECT_TRUE(record.tex.empty());
    record.tex = u"word";
    record.m[12] = 0.5f;
    record.colRange = 9;
    PlacementRecord copy = record;
    record.tex[0] = u'c';
    EXPECT_EQ(copy.tex, u"word");
    EXPECT_EQ(copy.m[12], 0.5f);
    EXPECT_EQ(copy.colRange, 9);
}
