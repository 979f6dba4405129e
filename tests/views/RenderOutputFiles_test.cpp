// Tests of the render's output file names and of which names count as outputs.
#include "RenderOutputFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(RenderOutputFiles, OutputFileNamesLieInTheProjectFolder) {
    const std::string project = "/art/cat.osproj";
    std::vector<std::string> names;
    // Rows run in the outer loop, so the names come out in the order of their numbers, left to
    // right and then down.
    for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 3; ++col) names.push_back(clusterTileFileName(project, 3, col, row));
    const std::vector<std::string> expected = {
        "/art/cat.osproj.files/no_0_pos0x0.png", "/art/cat.osproj.files/no_1_pos1x0.png",
        "/art/cat.osproj.files/no_2_pos2x0.png", "/art/cat.osproj.files/no_3_pos0x1.png",
        "/art/cat.osproj.files/no_4_pos1x1.png", "/art/cat.osproj.files/no_5_pos2x1.png"};
    EXPECT_EQ(names, expected);
    // The number is row × columns + column, here 10 × 12 + 11 = 131; with column and row swapped
    // it would be 142, so this catches a mix-up that a small grid could hide.
    EXPECT_EQ(clusterTileFileName(project, 12, 11, 10), "/art/cat.osproj.files/no_131_pos11x10.png");
    EXPECT_EQ(bandImageFileName(project, 2), "/art/cat.osproj.files/final_no_2.png");
    EXPECT_EQ(bigImageFileName(project), "/art/cat.osproj.files/final.png");
}

TEST(RenderOutputFiles, OnlyTheWritersOwnNamesCountAsOutputs) {
    // Bands and the single big image share one kind, and a temporary name has the kind of the
    // final name inside it.
    constexpr RenderOutputKind tile = RenderOutputKind::Tile, big = RenderOutputKind::BigImage,
                               none = RenderOutputKind::None;
    struct Name { const char* name; RenderOutputKind kind; };
    // A temporary name needs both the leading dot and one ".part" around a valid output name:
    // "final.png.part" lacks the dot, and ".final.png.part.part" still ends in ".part" once
    // unwrapped. Matching is exact, so a leading zero, a sign, a missing number or another letter
    // case gives None.
    const Name names[] = {
        {"no_0_pos0x0.png", tile},       {"no_17_pos2x5.png", tile},     {"final.png", big},
        {"final_no_0.png", big},         {"final_no_12.png", big},       {".final.png.part", big},
        {".no_3_pos0x1.png.part", tile}, {".final_no_2.png.part", big},  {"no_01_pos1x0.png", none},
        {"no_1_pos1x0.png.bak", none},   {"final.PNG", none},            {"final_no_.png", none},
        {"final_no_-1.png", none},       {"final.jpg", none},            {"assets", none},
        {".notes.txt.part", none},       {".final.png.part.part", none}, {"final.png.part", none},
        {"my final.png", none},          {".part", none},                {"..part", none},
    };
    for (const Name& n : names) EXPECT_EQ(renderOutputKind(n.name), n.kind) << n.name;
}

}  // namespace
