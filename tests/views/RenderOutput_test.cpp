// Tests of the tiled output writer: real renders of stored glyphs into tile images, the
// big image and its bands, and what a render reports and leaves in the output folder.
#include "RenderTestSupport.h"

#include "AtomicFileWriter.h"
#include "DialogTestBackend.h"
#include "RandomGlyphs.h"
#include "RenderOutputFiles.h"
#include "SqliteConnection.h"
#include "SqliteCursor.h"
#include "SqliteStatement.h"
#include "ofFileUtils.h"

#include <gtest/gtest-spi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace rendertest;

// The saving seam of the kit, set for one test and reset after it.
class SavingHooks {
public:
    explicit SavingHooks(const AtomicFileWriter::TestHooks& hooks) { AtomicFileWriter::setTestHooks(hooks); }
    ~SavingHooks() { AtomicFileWriter::setTestHooks({}); }
};

// The names in a folder (sub-folders end in "/").
std::set<std::string> folderEntries(const std::string& folder) {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        names.insert(entry.path().filename().string() + (entry.is_directory() ? "/" : ""));
    return names;
}

void runSql(RenderProject& project, const char* sql) {
    std::unique_ptr<sqlitepp::SqliteStatement> statement(project.db.getConnection().createStatement(sql));
    statement->execute();
}

class RenderOutputTest : public RenderTest {};

const Rgb kOrange{255, 128, 0};
const Rgb kBackground{10, 20, 200};

TEST_F(RenderOutputTest, SmallRenderWritesTileAndBigImageWithGlyphsInPlace) {
    RenderProject project(600, 400);
    // Picture coordinates run 0..1 across and 0..0.667 down.
    project.add(blockGlyph(0.25f, 0.1f, 0.5f, 0.3f, kOrange));
    RenderView view;
    prepareRender(view, project, 600, 20);
    ASSERT_EQ(view.renderHeight, 413);  // 560 × 400 / 600 + 40

    ScriptedDialogs dialogs;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(renderToEnd(view));
    const std::string out = capturedStdout();

    EXPECT_EQ(linesStartingWith(out, "OUT SIZE:"), std::vector<std::string>{"OUT SIZE: 0,0,600,413"});
    EXPECT_EQ(linesStartingWith(out, " Saving FILE ;"),
              std::vector<std::string>{" Saving FILE ;" + project.output("no_0_pos0x0.png")});
    ASSERT_EQ(dialogs.asked().size(), 1u);
    EXPECT_EQ(dialogs.asked()[0].kind, DialogKind::Alert);
    EXPECT_EQ(dialogs.asked()[0].text, u"Complete!");
    EXPECT_EQ(dialogs.asked()[0].title, u"Rendering");

    // The glyph spans columns 20 + 0.25 × 560 = 160 to 300 and rows 76 to 188.
    for (const char* name : {"no_0_pos0x0.png", "final.png"}) {
        const ofPixels px = loadPng(project.output(name));
        ASSERT_EQ(px.getWidth(), 600) << name;
        ASSERT_EQ(px.getHeight(), 413) << name;
        EXPECT_EQ(px.getNumChannels(), 3) << name;
        struct Probe { int x, y; Rgb want; };
        const Probe probes[] = {{230, 132, kOrange}, {163, 79, kOrange}, {297, 185, kOrange},
                                {5, 5, kBackground},  {157, 132, kBackground}, {303, 132, kBackground},
                                {230, 73, kBackground}, {230, 191, kBackground}, {590, 400, kBackground}};
        for (const Probe& p : probes)
            EXPECT_TRUE(near(pixel(px, p.x, p.y), p.want)) << name << " at " << p.x << "," << p.y << ": "
                                                            << pixel(px, p.x, p.y) << " want " << p.want;
    }

    // The preview holds the same picture, fitted by height: 1162 × 800.
    ASSERT_TRUE(view.previewFbo.isAllocated());
    EXPECT_EQ(view.previewFbo.width(), 1162);
    EXPECT_EQ(view.previewFbo.height(), 800);
    ofPixels preview;
    view.previewFbo.readPixels(preview);
    const float k = 1162.0f / 600.0f;
    EXPECT_TRUE(near(pixel(preview, int(230 * k), int(132 * k)), kOrange, 2)) << pixel(preview, int(230 * k), int(132 * k));
    EXPECT_TRUE(near(pixel(preview, int(450 * k), int(300 * k)), kBackground, 2));

    // The render left its state ready for the next one.
    EXPECT_EQ(view.drawOffset, -1);
    EXPECT_FALSE(view.tileFbo.isAllocated());
    EXPECT_FALSE(view.bandPixels.isAllocated());
}

TEST_F(RenderOutputTest, TilesMeetAtTheirEdgesInTheBigImage) {
    struct Case { int w, h; std::vector<std::string> outSizes, tiles; };
    const Case cases[] = {
        {5001, 30, {"OUT SIZE: 0,0,5000,30", "OUT SIZE: 5000,0,1,30"}, {"no_0_pos0x0.png", "no_1_pos1x0.png"}},
        {30, 5001, {"OUT SIZE: 0,0,30,5000", "OUT SIZE: 0,5000,30,1"}, {"no_0_pos0x0.png", "no_1_pos0x1.png"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        RenderProject project(c.w, c.h);
        // A block over the far end of the picture, across the seam at 5000.
        const float aspect = float(c.h) / float(c.w);
        if (c.w > c.h) project.add(blockGlyph(4990.0f / c.w, 0.2f * aspect, 1.0f, 0.8f * aspect, kOrange));
        else project.add(blockGlyph(0.2f, 4990.0f / c.w, 0.8f, aspect, kOrange));
        RenderView view;
        prepareRender(view, project, c.w);
        ASSERT_EQ(view.renderHeight, c.h);

        ScriptedDialogs dialogs;
        testing::internal::CaptureStdout();
        ASSERT_TRUE(renderToEnd(view));
        const std::string out = capturedStdout();
        EXPECT_EQ(linesStartingWith(out, "OUT SIZE:"), c.outSizes);
        std::vector<std::string> saved;
        for (const std::string& t : c.tiles) saved.push_back(" Saving FILE ;" + project.output(t));
        EXPECT_EQ(linesStartingWith(out, " Saving FILE ;"), saved);

        const ofPixels big = loadPng(project.output("final.png"));
        const ofPixels first = loadPng(project.output(c.tiles[0]));
        const ofPixels second = loadPng(project.output(c.tiles[1]));
        ASSERT_EQ(big.getWidth(), c.w);
        ASSERT_EQ(big.getHeight(), c.h);
        const bool across = c.w > c.h;
        // Along the seam: 5 pixels before it in the first tile, the last pixel in the second.
        for (int t = 12; t < 18; ++t) {
            const int bx = across ? 4995 : t, by = across ? t : 4995;
            const int ex = across ? 5000 : t, ey = across ? t : 5000;
            EXPECT_TRUE(near(pixel(big, bx, by), kOrange)) << pixel(big, bx, by);
            EXPECT_TRUE(near(pixel(big, ex, ey), kOrange)) << pixel(big, ex, ey);
            EXPECT_EQ(pixel(first, bx, by), pixel(big, bx, by));
            EXPECT_EQ(pixel(second, ex - (across ? 5000 : 0), ey - (across ? 0 : 5000)), pixel(big, ex, ey));
        }
        EXPECT_TRUE(near(pixel(big, 2, 2), kBackground));
    }
}

// The grid and the band limit shrunk a thousandfold: the shapes of 12000 × 7000,
// 30000 × 30000 and 30000 × 32000 with 5-pixel tiles and a limit of 524 pixels.
TEST_F(RenderOutputTest, ShrunkGridWritesTilesAndBandsInOrder) {
    struct Case {
        int w, h;
        std::vector<std::string> firstOutSizes;  // the first OUT SIZE lines
        std::string lastOutSize;
        int tiles;
        std::vector<std::pair<std::string, int>> bigFiles;  // name and height
        std::vector<std::string> absent;
    };
    const Case cases[] = {
        {12, 7, {"OUT SIZE: 0,0,5,5", "OUT SIZE: 5,0,5,5", "OUT SIZE: 10,0,2,5", "OUT SIZE: 0,5,5,2"},
         "OUT SIZE: 10,5,2,2", 6, {{"final.png", 7}}, {"final_no_0.png"}},
        {30, 30, {}, "OUT SIZE: 25,25,5,5", 36, {{"final_no_0.png", 15}, {"final_no_1.png", 15}},
         {"final.png", "final_no_2.png"}},
        {30, 32, {}, "OUT SIZE: 25,30,5,2", 42,
         {{"final_no_0.png", 15}, {"final_no_1.png", 15}, {"final_no_2.png", 2}}, {"final.png", "final_no_3.png"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        RenderProject project(c.w, c.h);
        // A wide block across the tile seams (and the band seam at row 15).
        project.add(blockGlyph(0.1f, 0.3f * c.h / c.w, 0.9f, 0.9f * c.h / c.w, kOrange));
        RenderView view;
        view.tileSize = 5;
        view.bigImagePixelLimit = 524;
        prepareRender(view, project, c.w);
        ASSERT_EQ(view.renderHeight, c.h);

        ScriptedDialogs dialogs;
        testing::internal::CaptureStdout();
        ASSERT_TRUE(renderToEnd(view));
        const std::string out = capturedStdout();
        const auto sizes = linesStartingWith(out, "OUT SIZE:");
        ASSERT_EQ(sizes.size(), size_t(c.tiles));
        for (size_t i = 0; i < c.firstOutSizes.size(); ++i) EXPECT_EQ(sizes[i], c.firstOutSizes[i]);
        EXPECT_EQ(sizes.back(), c.lastOutSize);
        EXPECT_EQ(linesStartingWith(out, " Saving FILE ;").size(), size_t(c.tiles));
        ASSERT_FALSE(dialogs.asked().empty());
        EXPECT_EQ(dialogs.asked().back().text, u"Complete!");

        // Put the tiles together; the big image, band by band, must hold the same pixels.
        const int cols = renderTileCount(c.w, 5);
        std::vector<Rgb> fromTiles(size_t(c.w) * c.h);
        for (int n = 0; n < c.tiles; ++n) {
            const int col = n % cols, row = n / cols;
            const ofPixels tile = loadPng(clusterTileFileName(project.settings.path, cols, col, row));
            ASSERT_TRUE(tile.isAllocated()) << n;
            for (int y = 0; y < tile.getHeight(); ++y)
                for (int x = 0; x < tile.getWidth(); ++x)
                    fromTiles[size_t(row * 5 + y) * c.w + col * 5 + x] = pixel(tile, x, y);
        }
        int top = 0;
        for (const auto& [name, height] : c.bigFiles) {
            const ofPixels band = loadPng(project.output(name));
            ASSERT_EQ(band.getWidth(), c.w) << name;
            ASSERT_EQ(band.getHeight(), height) << name;
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < c.w; ++x)
                    ASSERT_EQ(pixel(band, x, y), fromTiles[size_t(top + y) * c.w + x]) << name << " " << x << "," << y;
            top += height;
        }
        EXPECT_EQ(top, c.h);
        for (const std::string& name : c.absent) EXPECT_FALSE(fileExists(project.output(name))) << name;
        const Rgb middle = fromTiles[size_t(c.h * 6 / 10) * c.w + c.w / 2];
        EXPECT_TRUE(near(middle, kOrange)) << middle;
        EXPECT_TRUE(near(fromTiles[0], kBackground)) << fromTiles[0];
    }
}

TEST_F(RenderOutputTest, OutputChoicesAndEmptyProjects) {
    struct Case { const char* what; bool tiles, big, glyph; int minFontSize; std::vector<std::string> files; };
    const Case cases[] = {
        {"neither output", false, false, true, 0, {}},
        {"tiles only", true, false, true, 0, {"no_0_pos0x0.png"}},
        {"big image only", false, true, true, 0, {"final.png"}},
        {"no stored glyph", true, true, false, 0, {"no_0_pos0x0.png", "final.png"}},
        {"a filter that keeps none", true, true, true, 200, {"no_0_pos0x0.png", "final.png"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RenderProject project(200, 100);
        if (c.glyph) project.add(blockGlyph(0.2f, 0.1f, 0.8f, 0.4f, kOrange, 0.5f));
        RenderView view;
        prepareRender(view, project, 200);
        view.clusterBox.setChecked(c.tiles);
        view.bigImageBox.setChecked(c.big);
        view.minFontSizeNumber.setValue(static_cast<float>(c.minFontSize));  // 200 px of 200: above 0.5

        ASSERT_NO_FATAL_FAILURE(renderCompletely(view));
        EXPECT_TRUE(view.previewFbo.isAllocated());
        if (c.files.empty()) {
            EXPECT_FALSE(ofDirectory::doesDirectoryExist(project.settings.path + ".files", false));
        }
        for (const char* name : {"no_0_pos0x0.png", "final.png"}) {
            const bool wanted = std::find(c.files.begin(), c.files.end(), name) != c.files.end();
            EXPECT_EQ(fileExists(project.output(name)), wanted) << name;
            if (!wanted) continue;
            const ofPixels px = loadPng(project.output(name));
            ASSERT_EQ(px.getWidth(), 200);
            ASSERT_EQ(px.getHeight(), 100);
            // The glyph covers (40..160, 20..80) when it is drawn at all.
            const bool drawn = c.glyph && c.minFontSize == 0;
            EXPECT_TRUE(near(pixel(px, 100, 50), drawn ? kOrange : kBackground)) << name << pixel(px, 100, 50);
            EXPECT_TRUE(near(pixel(px, 10, 90), kBackground)) << name;
        }
    }
}

TEST_F(RenderOutputTest, FilesThatCannotBeWrittenAreReportedNotCompleted) {
    RenderProject project(100, 50);
    project.add(blockGlyph(0.2f, 0.1f, 0.8f, 0.4f, kOrange));
    // A file where the output folder should be.
    { std::ofstream(project.settings.path + ".files") << "in the way"; }
    RenderView view;
    prepareRender(view, project, 100);

    ScriptedDialogs dialogs;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(renderToEnd(view));
    capturedStdout();
    ASSERT_EQ(dialogs.asked().size(), 1u);
    const std::string text = toNarrow(dialogs.asked()[0].text);
    EXPECT_EQ(dialogs.asked()[0].title, u"Rendering");
    EXPECT_NE(text, "Complete!");
    EXPECT_NE(text.find("not everything was written"), std::string::npos) << text;
    EXPECT_NE(text.find(project.settings.path + ".files"), std::string::npos) << text;
    EXPECT_NE(text.find("no_0_pos0x0.png"), std::string::npos) << text;
    EXPECT_NE(text.find("final.png"), std::string::npos) << text;
    EXPECT_EQ(view.rendering, 0);
}

TEST_F(RenderOutputTest, StoreFailureStopsTheRenderAndStaysOnTheScreen) {
    RenderProject project(100, 50);
    project.add(blockGlyph(0.2f, 0.1f, 0.8f, 0.4f, kOrange));
    RenderView view;
    prepareRender(view, project, 100);
    std::unique_ptr<sqlitepp::SqliteStatement> drop(
        project.db.getConnection().createStatement("DROP TABLE tarsino_data"));
    std::unique_ptr<sqlitepp::SqliteCursor> step(drop->createCursor());
    step->next();

    ScriptedDialogs dialogs;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(renderToEnd(view, 100));
    capturedStdout();
    ASSERT_EQ(dialogs.asked().size(), 1u);
    const std::string text = toNarrow(dialogs.asked()[0].text);
    EXPECT_NE(text.find("Rendering stopped"), std::string::npos) << text;
    EXPECT_NE(text.find("\"" + project.settings.path + "\" could not be used: "), std::string::npos) << text;
    EXPECT_NE(text.find("no such table"), std::string::npos) << text;
    EXPECT_EQ(view.result, 0);
    EXPECT_EQ(view.drawOffset, -1);
    EXPECT_FALSE(view.tileFbo.isAllocated());
    EXPECT_FALSE(view.bandPixels.isAllocated());
    EXPECT_FALSE(fileExists(project.output("final.png")));
    // The screen is idle again and draws its panel.
    frame(view);
    EXPECT_EQ(view.rendering, 0);
}

TEST_F(RenderOutputTest, BuffersThatCannotBeMadeAreReported) {
    // A tile wider than the driver allows stops the render instead of restarting it.
    {
        RenderProject project(17000, 10);
        RenderView view;
        view.tileSize = 20000;
        prepareRender(view, project, 17000);
        ScriptedDialogs dialogs;
        testing::internal::CaptureStdout();
        ASSERT_TRUE(renderToEnd(view, 10));
        capturedStdout();
        ASSERT_EQ(dialogs.asked().size(), 1u);
        EXPECT_NE(toNarrow(dialogs.asked()[0].text).find("tile buffer of 17000 x 10 pixels"), std::string::npos)
            << toNarrow(dialogs.asked()[0].text);
        EXPECT_FALSE(view.tileFbo.isAllocated());
        EXPECT_FALSE(view.bandPixels.isAllocated());
    }
    // A big image beyond memory is left out at once; the tiles go on.
    {
        RenderProject project(1, 1);
        RenderView view;
        view.bigImagePixelLimit = int64_t(1) << 41;  // no bands: one block of 3 TB
        prepareRender(view, project, 999999);
        ASSERT_EQ(view.renderHeight, 999999);
        ScriptedDialogs dialogs;
        testing::internal::CaptureStdout();
        view.renderButton.fired = true;
        frame(view);  // starts
        frame(view);  // first step: buffers and the first tile
        capturedStdout();
        ASSERT_EQ(dialogs.asked().size(), 1u);
        EXPECT_NE(toNarrow(dialogs.asked()[0].text).find("Not enough memory for the big image"), std::string::npos)
            << toNarrow(dialogs.asked()[0].text);
        EXPECT_EQ(view.rendering, 1);
        EXPECT_FALSE(view.outputBigImage);
        EXPECT_FALSE(view.bandPixels.isAllocated());
        EXPECT_TRUE(view.tileFbo.isAllocated());
        EXPECT_EQ(view.drawOffset, 0);
    }
}

// A big image left out for want of memory is said at once and again at the end, where
// the render must not pass for complete; the tiles are all written.
TEST_F(RenderOutputTest, ABigImageLeftOutIsNamedInTheClosingAlert) {
    RenderProject project(12, 7);
    project.add(blockGlyph(0.1f, 0.1f, 0.9f, 0.5f, kOrange));
    RenderView view;
    view.tileSize = 5;
    view.bigImageMemoryLimit = 12 * 7 * 3 - 1;
    prepareRender(view, project, 12);
    ScriptedDialogs dialogs;
    ASSERT_TRUE(renderQuietly(view));
    ASSERT_EQ(dialogs.asked().size(), 2u);
    const std::string early = toNarrow(dialogs.asked()[0].text), closing = toNarrow(dialogs.asked()[1].text);
    EXPECT_NE(early.find("Not enough memory for the big image (12 x 7 pixels)"), std::string::npos) << early;
    EXPECT_NE(closing, "Complete!");
    EXPECT_EQ(dialogs.asked()[1].title, u"Rendering");
    EXPECT_NE(closing.find("not everything was written"), std::string::npos) << closing;
    EXPECT_NE(closing.find("Not enough memory for the big image (12 x 7 pixels)"), std::string::npos) << closing;
    EXPECT_FALSE(fileExists(project.output("final.png")));
    for (int n = 0; n < 6; ++n)
        EXPECT_TRUE(loadPng(clusterTileFileName(project.settings.path, 3, n % 3, n / 3)).isAllocated()) << n;
}

// Many small blocks in scattered colours, so the PNGs do not shrink to almost nothing.
void addScatter(RenderProject& project, int count, float aspect) {
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) / float(1u << 24);
    };
    for (int i = 0; i < count; ++i) {
        const float x = next() * 0.97f, y = next() * aspect * 0.97f;
        const Rgb colour{int(next() * 255), int(next() * 255), int(next() * 255)};
        project.add(blockGlyph(x, y, x + 0.01f + next() * 0.02f, y + 0.01f + next() * 0.02f, colour));
    }
}

// The closing alert of a render that could not write these files, naming each.
void expectReportedFiles(const ScriptedDialogs& dialogs, const std::vector<std::string>& files,
                         const std::string& reason) {
    ASSERT_FALSE(dialogs.asked().empty());
    const DialogRequest& last = dialogs.asked().back();
    const std::string text = toNarrow(last.text);
    EXPECT_EQ(last.title, u"Rendering");
    EXPECT_NE(text, "Complete!");
    EXPECT_NE(text.find("not everything was written"), std::string::npos) << text;
    for (const std::string& file : files) EXPECT_NE(text.find(file), std::string::npos) << file << " in " << text;
    EXPECT_NE(text.find(reason), std::string::npos) << text;
}

TEST_F(RenderOutputTest, AFullDiskIsReportedAndLeavesNoCutOffFile) {
    SmallTmpfs disk(512 * 1024);
    if (!disk.mounted()) GTEST_SKIP() << disk.why();
    RenderProject project(600, 400);
    addScatter(project, 600, 400.0f / 600.0f);
    RenderView view;
    prepareRender(view, project, 600);

    // On the ordinary disk first, to learn how large the files are.
    {
        ScriptedDialogs dialogs;
        ASSERT_TRUE(renderQuietly(view));
        ASSERT_EQ(dialogs.asked().back().text, u"Complete!");
    }
    const auto tileBytes = std::filesystem::file_size(project.output("no_0_pos0x0.png"));
    ASSERT_GT(tileBytes, 3 * 4096u) << "the tile must span several pages of the small disk";

    // The same project written to a disk with room for half a tile.
    project.settings.path = disk.path() + "/art.osproj";
    const std::string folder = project.settings.path + ".files";
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    disk.fillUpTo(tileBytes / 2);
    ScriptedDialogs dialogs;
    ASSERT_TRUE(renderQuietly(view));
    expectReportedFiles(dialogs, {folder + "/no_0_pos0x0.png", folder + "/final.png"}, "No space left on device");
    // Nothing cut off under a final name, nothing half-written beside it.
    EXPECT_EQ(folderEntries(folder), std::set<std::string>{});
}

// Each file that could not be written is named, up to five; the rest are counted.
TEST_F(RenderOutputTest, WritesCutShortThroughTheSavingSeamAreReported) {
    struct Case {
        const char* what;
        int64_t limit;  // bytes of each file that reach the disk
        int width, height, tileSize;
        std::vector<std::string> named, counted;
    };
    const Case cases[] = {
        {"not one byte reaches the disk", 0, 200, 100, RENDER_TILE_SIZE, {"no_0_pos0x0.png", "final.png"}, {}},
        {"the PNG is cut off inside its data", 700, 200, 100, RENDER_TILE_SIZE, {"no_0_pos0x0.png", "final.png"}, {}},
        {"five files, all named", 0, 20, 5, 5,
         {"no_0_pos0x0.png", "no_1_pos1x0.png", "no_2_pos2x0.png", "no_3_pos3x0.png", "final.png"}, {}},
        {"six files: five named, one counted", 0, 25, 5, 5,
         {"no_0_pos0x0.png", "no_1_pos1x0.png", "no_2_pos2x0.png", "no_3_pos3x0.png", "no_4_pos4x0.png"},
         {"final.png"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RenderProject project(c.width, c.height);
        addScatter(project, 50, float(c.height) / float(c.width));
        RenderView view;
        view.tileSize = c.tileSize;
        prepareRender(view, project, c.width);
        ASSERT_EQ(view.renderHeight, c.height);
        AtomicFileWriter::TestHooks hooks;
        hooks.failAfterBytes = c.limit;
        SavingHooks seam(hooks);
        ScriptedDialogs dialogs;
        ASSERT_TRUE(renderQuietly(view));
        std::vector<std::string> named;
        for (const std::string& name : c.named) named.push_back(project.output(name));
        expectReportedFiles(dialogs, named, "No space left on device");
        const std::string text = toNarrow(dialogs.asked().back().text);
        for (const std::string& name : c.counted)
            EXPECT_EQ(text.find(project.output(name)), std::string::npos) << name << " in " << text;
        const std::string more = "\nand " + std::to_string(c.counted.size()) + " more";
        EXPECT_EQ(text.find(" more") != std::string::npos, !c.counted.empty()) << text;
        if (!c.counted.empty()) {
            EXPECT_EQ(text.substr(text.size() - more.size()), more) << text;
        }
        EXPECT_EQ(folderEntries(project.settings.path + ".files"), std::set<std::string>{});
    }
}

// The name whose save stops between writing and renaming, as a killed process would.
std::string interruptedName;
bool interruptAtName(const std::string&, const std::string& final) {
    return std::filesystem::path(final).filename() != interruptedName;
}

TEST_F(RenderOutputTest, AnInterruptedSaveLeavesNoTruncatedFileUnderAFinalName) {
    RenderProject project(12, 7);
    addScatter(project, 20, 7.0f / 12.0f);
    RenderView view;
    view.tileSize = 5;
    prepareRender(view, project, 12);
    const std::string folder = project.settings.path + ".files";

    // Interrupted at the big image, and then (a later run) at a tile in the middle, whose
    // earlier file, complete, stays under its name until a save replaces it.
    struct Case { const char* name; size_t entries; bool earlier; };
    for (const Case& c : {Case{"final.png", 7, false}, Case{"no_3_pos0x1.png", 8, true}}) {
        SCOPED_TRACE(c.name);
        const std::string earlier = readBytes(folder + "/" + c.name);
        interruptedName = c.name;
        AtomicFileWriter::TestHooks hooks;
        hooks.beforeRename = &interruptAtName;
        SavingHooks seam(hooks);
        ScriptedDialogs dialogs;
        ASSERT_TRUE(renderQuietly(view));
        expectReportedFiles(dialogs, {folder + "/" + c.name}, "interrupted");

        // Whatever stands under a final name is a complete picture; the interrupted one
        // is only there under its temporary name, and the last run's leftover is gone.
        const std::set<std::string> entries = folderEntries(folder);
        EXPECT_EQ(entries.count(c.name), c.earlier ? 1u : 0u);
        if (c.earlier) {
            EXPECT_TRUE(readBytes(folder + "/" + c.name) == earlier);
        }
        EXPECT_EQ(entries.count(std::string(".") + c.name + ".part"), 1u);
        EXPECT_EQ(entries.size(), c.entries);
        for (const std::string& entry : entries) {
            if (entry[0] == '.') continue;
            EXPECT_TRUE(loadPng(folder + "/" + entry).isAllocated()) << entry;
        }
    }

    // The next render removes the leftover and writes everything.
    ScriptedDialogs dialogs;
    ASSERT_TRUE(renderQuietly(view));
    EXPECT_EQ(dialogs.asked().back().text, u"Complete!");
    EXPECT_EQ(folderEntries(folder),
              (std::set<std::string>{"final.png", "no_0_pos0x0.png", "no_1_pos1x0.png", "no_2_pos2x0.png",
                                     "no_3_pos0x1.png", "no_4_pos1x1.png", "no_5_pos2x1.png"}));
}

// A render replaces earlier outputs only of the kinds it writes, and only once its own set
// is complete: a failed, stopped or interrupted render leaves every earlier file as it was.
// A complete one also clears what killed renders left under temporary names, of any kind.
TEST_F(RenderOutputTest, EachRenderReplacesOnlyTheKindsItWroteOnceComplete) {
    RenderProject project(12, 7);
    project.add(blockGlyph(0.1f, 0.1f, 0.9f, 0.5f, kOrange));
    const std::string folder = project.settings.path + ".files";
    // What the user keeps there, and names that only look like outputs.
    const std::set<std::string> usersFiles = {"assets/",   "notes.txt",      ".notes.txt.part", "no_01_pos1x0.png",
                                              "final.PNG", "final_no_x.png", "no_1_pos1x0.png.bak"};
    ASSERT_TRUE(std::filesystem::create_directories(folder + "/assets"));
    { std::ofstream(folder + "/assets/final.png") << "the user's own picture"; }
    for (const std::string& name : usersFiles)
        if (name.back() != '/') std::ofstream(folder + "/" + name) << "kept";
    // A temporary file of a render that was killed.
    { std::ofstream(folder + "/.no_9_pos0x0.png.part") << "cut off"; }

    const std::set<std::string> grid = {"no_0_pos0x0.png", "no_1_pos1x0.png", "no_2_pos2x0.png",
                                        "no_3_pos0x1.png", "no_4_pos1x1.png", "no_5_pos2x1.png"};
    auto with = [](std::set<std::string> names, std::initializer_list<const char*> more) {
        names.insert(more.begin(), more.end());
        return names;
    };
    constexpr int64_t noBands = BIG_IMAGE_PIXEL_LIMIT;
    enum Ending { Completes, SavesFail, StopsAfterTwoTiles, StoreFailsAfterOneTile };
    struct Step {
        const char* what;
        int width;
        bool tiles, big;
        int64_t pixelLimit;
        Ending ending;
        bool sameScreen;       // rendered by the screen of the step before
        const char* leftover;  // a killed render's temporary file, put there before the step
        std::set<std::string> outputs;
        std::set<std::string> unchanged;  // byte for byte as before the step
    };
    const Step steps[] = {
        {"3 x 2 tiles and the big image", 12, true, true, noBands, Completes, false, nullptr,
         with(grid, {"final.png"}), {}},
        {"tiles only: the big image stays, one cut off in its save goes", 12, true, false, noBands, Completes, false,
         ".final.png.part", with(grid, {"final.png"}), {"final.png"}},
        {"one tile: the other five go, the big image stays", 5, true, false, noBands, Completes, false, nullptr,
         {"no_0_pos0x0.png", "final.png"}, {"final.png"}},
        {"bands replace the big image, the tile stays", 12, false, true, 60, Completes, false, nullptr,
         {"no_0_pos0x0.png", "final_no_0.png", "final_no_1.png"}, {"no_0_pos0x0.png"}},
        {"the big image replaces the bands", 12, false, true, noBands, Completes, false, nullptr,
         {"no_0_pos0x0.png", "final.png"}, {"no_0_pos0x0.png"}},
        {"saves that fail change nothing", 12, true, true, noBands, SavesFail, false, ".final_no_1.png.part",
         {"no_0_pos0x0.png", "final.png", ".final_no_1.png.part"},
         {"no_0_pos0x0.png", "final.png", ".final_no_1.png.part"}},
        {"stopped after two tiles: nothing removed", 12, true, true, noBands, StopsAfterTwoTiles, false, nullptr,
         {"no_0_pos0x0.png", "no_1_pos1x0.png", "final.png", ".final_no_1.png.part"},
         {"final.png", ".final_no_1.png.part"}},
        {"both outputs again", 12, true, true, noBands, Completes, false, nullptr, with(grid, {"final.png"}), {}},
        {"one tile on the same screen: the five it wrote before go", 5, true, false, noBands, Completes, true,
         nullptr, {"no_0_pos0x0.png", "final.png"}, {"final.png"}},
        {"a store failure after one tile: nothing removed", 12, true, true, noBands, StoreFailsAfterOneTile, false,
         nullptr, {"no_0_pos0x0.png", "final.png"}, {"final.png"}},
    };
    std::unique_ptr<RenderView> view;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.leftover) std::ofstream(folder + "/" + step.leftover) << "cut off";
        std::map<std::string, std::string> before;
        for (const std::string& name : step.unchanged) before[name] = readBytes(folder + "/" + name);
        if (!step.sameScreen || !view) {
            view.reset();
            view = std::make_unique<RenderView>();
            view->tileSize = 5;
        }
        view->bigImagePixelLimit = step.pixelLimit;
        prepareRender(*view, project, step.width);
        view->clusterBox.setChecked(step.tiles);
        view->bigImageBox.setChecked(step.big);
        {
            AtomicFileWriter::TestHooks hooks;
            if (step.ending == SavesFail) hooks.failAfterBytes = 0;
            SavingHooks seam(hooks);
            ScriptedDialogs dialogs;
            if (step.ending == StopsAfterTwoTiles || step.ending == StoreFailsAfterOneTile) {
                const int tilesDone = step.ending == StopsAfterTwoTiles ? 2 : 1;
                view->renderButton.fired = true;
                testing::internal::CaptureStdout();
                frame(*view);
                for (int i = 0; i < 100 && view->rendering == 1 && view->tileCol < tilesDone; ++i) frame(*view);
                if (step.ending == StoreFailsAfterOneTile) {
                    // The glyph table is gone while the second tile is drawn.
                    runSql(project, "ALTER TABLE tarsino_data RENAME TO tarsino_held");
                    for (int i = 0; i < 100 && view->rendering == 1; ++i) frame(*view);
                    runSql(project, "ALTER TABLE tarsino_held RENAME TO tarsino_data");
                }
                capturedStdout();
                if (step.ending == StopsAfterTwoTiles) {
                    // The window closed while the third tile is drawn.
                    ASSERT_EQ(view->rendering, 1);
                    EXPECT_TRUE(dialogs.asked().empty());
                } else {
                    ASSERT_EQ(view->rendering, 0);
                    ASSERT_EQ(dialogs.asked().size(), 1u);
                    EXPECT_EQ(toNarrow(dialogs.asked()[0].text).rfind("Rendering stopped", 0), 0u)
                        << toNarrow(dialogs.asked()[0].text);
                }
            } else {
                ASSERT_TRUE(renderQuietly(*view));
                ASSERT_FALSE(dialogs.asked().empty());
                EXPECT_EQ(dialogs.asked().back().text == u"Complete!", step.ending == Completes);
            }
        }
        // The screen is kept only for a step that renders on it again.
        if (&step + 1 == std::end(steps) || !(&step + 1)->sameScreen) view.reset();
        std::set<std::string> expected = usersFiles;
        expected.insert(step.outputs.begin(), step.outputs.end());
        EXPECT_EQ(folderEntries(folder), expected);
        for (const auto& [name, bytes] : before) {
            EXPECT_FALSE(bytes.empty()) << name;
            EXPECT_TRUE(readBytes(folder + "/" + name) == bytes) << name << " changed";
        }
    }
    EXPECT_EQ(folderEntries(folder + "/assets"), std::set<std::string>{"final.png"});

    // A render that writes nothing (preview only) keeps the last set; what a killed render
    // left under a temporary name goes all the same.
    const std::set<std::string> last = folderEntries(folder);
    { std::ofstream(folder + "/.final_no_4.png.part") << "cut off"; }
    RenderView previewOnly;
    previewOnly.tileSize = 5;
    prepareRender(previewOnly, project, 5);
    previewOnly.clusterBox.setChecked(false);
    previewOnly.bigImageBox.setChecked(false);
    ASSERT_NO_FATAL_FAILURE(renderCompletely(previewOnly));
    EXPECT_EQ(folderEntries(folder), last);
}

// The user's identity for file access while the object lives; the real one stays root's,
// so the process takes root's back for the cleanup after. Root only.
class ActingAs {
public:
    explicit ActingAs(const passwd& user) {
        ok_ = ::setgroups(0, nullptr) == 0 && ::setegid(user.pw_gid) == 0 && ::seteuid(user.pw_uid) == 0;
    }
    ~ActingAs() {
        if (::seteuid(0) != 0 || ::setegid(0) != 0) std::abort();
    }
    ActingAs(const ActingAs&) = delete;
    ActingAs& operator=(const ActingAs&) = delete;
    bool ok() const { return ok_; }

private:
    bool ok_ = false;
};

// Runs checks in a death test's child, of which only the standard error and the exit
// status reach the parent: each failed check is written there. Returns how many failed.
template <typename Checks>
int failuresOnStderr(const Checks& checks) {
    testing::TestPartResultArray results;
    {
        testing::ScopedFakeTestPartResultReporter reporter(
            testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS, &results);
        checks();
    }
    for (int i = 0; i < results.size(); ++i) {
        const testing::TestPartResult& r = results.GetTestPartResult(i);
        std::fprintf(stderr, "%s:%d: %s\n", r.file_name() ? r.file_name() : "?", r.line_number(), r.message());
    }
    return results.size();
}

class RenderAsUserTest : public RenderOutputTest {
protected:
    static void earlierOutputsThatStayAreNamed(const passwd& user);
};

// A user who may write into the output folder but not remove what root left there, or not
// list it. Each render writes every file, so the closing alert must say so, and name what
// is still there and why.
void RenderAsUserTest::earlierOutputsThatStayAreNamed(const passwd& user) {
    struct Case {
        const char* what;
        bool listable;                     // root's sticky folder, or the user's without read access
        std::vector<std::string> earlier;  // root's files there before the render
        std::vector<std::string> lines;    // the alert's, "%" standing for the folder
    };
    const std::string denied = " (Operation not permitted)";
    const std::string stay = "Rendering finished: every file was written, but earlier outputs it did not replace ";
    const Case cases[] = {
        {"root's earlier tile and a cut-off big image", true, {"no_1_pos1x0.png", ".final.png.part"},
         {stay + "are still there.", "These could not be removed:", "%/.final.png.part" + denied,
          "%/no_1_pos1x0.png" + denied}},
        {"seven earlier tiles: five named, two counted", true,
         {"no_7_pos7x0.png", "no_6_pos6x0.png", "no_5_pos5x0.png", "no_4_pos4x0.png", "no_3_pos3x0.png",
          "no_2_pos2x0.png", "no_1_pos1x0.png"},
         {stay + "are still there.", "These could not be removed:", "%/no_1_pos1x0.png" + denied,
          "%/no_2_pos2x0.png" + denied, "%/no_3_pos3x0.png" + denied, "%/no_4_pos4x0.png" + denied,
          "%/no_5_pos5x0.png" + denied, "and 2 more"}},
        {"a folder that cannot be listed", false, {"no_1_pos1x0.png"},
         {stay + "may still be there.", "The output folder could not be read: % (Permission denied)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RenderProject project(5, 5);
        project.add(blockGlyph(0.2f, 0.2f, 0.8f, 0.8f, kOrange));
        const std::string folder = project.settings.path + ".files";
        ASSERT_EQ(::chmod(project.dir.path().c_str(), 0755), 0);
        ASSERT_TRUE(std::filesystem::create_directory(folder));
        for (const std::string& name : c.earlier) std::ofstream(folder + "/" + name) << "earlier";
        if (c.listable) {
            ASSERT_EQ(::chmod(folder.c_str(), 01777), 0);
        } else {
            ASSERT_EQ(::chown(folder.c_str(), user.pw_uid, user.pw_gid), 0);
            ASSERT_EQ(::chmod(folder.c_str(), 0300), 0);
        }
        RenderView view;
        view.tileSize = 5;
        prepareRender(view, project, 5);
        view.bigImageBox.setChecked(false);
        ScriptedDialogs dialogs;
        bool ended = false;
        {
            ActingAs acting(user);
            ASSERT_TRUE(acting.ok());
            ended = renderQuietly(view);
        }
        ASSERT_TRUE(ended);

        std::string expected;
        for (const std::string& line : c.lines) {
            expected += (expected.empty() ? "" : "\n") + line;
            const size_t at = expected.find('%');
            if (at != std::string::npos) expected.replace(at, 1, folder);
        }
        ASSERT_EQ(dialogs.asked().size(), 1u);
        EXPECT_EQ(dialogs.asked()[0].title, u"Rendering");
        EXPECT_EQ(toNarrow(dialogs.asked()[0].text), expected);
        // The render's file is written; what it could not clear is as it was.
        EXPECT_TRUE(loadPng(project.output("no_0_pos0x0.png")).isAllocated());
        for (const std::string& name : c.earlier) EXPECT_EQ(readBytes(folder + "/" + name), "earlier") << name;
    }
}

TEST_F(RenderAsUserTest, EarlierOutputsThatStayAreNamedOnceEveryFileIsWritten) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to make the files and then act as the user nobody";
    const passwd* nobody = ::getpwnam("nobody");
    if (!nobody) GTEST_SKIP() << "there is no user nobody";
    const passwd user = *nobody;
    if (!userReachesTempFolders(user))
        GTEST_SKIP() << "the user nobody cannot reach the temporary folder " << std::filesystem::temp_directory_path()
                     << ": it must let others search it, as /tmp does";
    // The child runs this test again from the start in a fresh process with its own
    // connection to the X server, and acts as the user only while it renders.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(exitChildProcess(failuresOnStderr([&] { earlierOutputsThatStayAreNamed(user); }) == 0 ? 0 : 1),
                ::testing::ExitedWithCode(0), "");
}

// Each filter reaches the drawing as the user set it: the minimum size keeps larger
// glyphs only, the colour range those of a smaller spread, and neither stands for the other.
TEST_F(RenderOutputTest, EachFilterKeepsItsOwnGlyphs) {
    const Rgb kGreen{0, 200, 0}, kPurple{160, 0, 200};
    struct Glyph { float x0; Rgb colour; float fontSize; int colRange; };
    const Glyph glyphs[] = {{0.05f, kOrange, 0.5f, 10},   // large, even colour
                            {0.40f, kGreen, 0.05f, 10},   // small, even colour
                            {0.70f, kPurple, 0.5f, 100}};  // large, spread colour
    struct Case { const char* what; int minFontSize, colorRange; bool shown[3]; };
    // Output width 200: a minimum of 20 pixels is 0.1 of the width.
    const Case cases[] = {
        {"no filter", 0, 0, {true, true, true}},
        {"minimum size alone", 20, 0, {true, false, true}},
        {"colour range alone", 0, 50, {true, true, false}},
        {"both", 20, 50, {true, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RenderProject project(200, 100);
        for (const Glyph& g : glyphs)
            project.add(blockGlyph(g.x0, 0.1f, g.x0 + 0.2f, 0.4f, g.colour, g.fontSize, g.colRange));
        RenderView view;
        prepareRender(view, project, 200);
        view.clusterBox.setChecked(false);
        view.minFontSizeNumber.setValue(static_cast<float>(c.minFontSize));
        view.colorRangeNumber.setValue(static_cast<float>(c.colorRange));
        ScriptedDialogs dialogs;
        testing::internal::CaptureStdout();
        ASSERT_TRUE(renderToEnd(view));
        capturedStdout();
        const ofPixels px = loadPng(project.output("final.png"));
        ASSERT_EQ(px.getWidth(), 200);
        for (int i = 0; i < 3; ++i) {
            const Rgb at = pixel(px, int((glyphs[i].x0 + 0.1f) * 200), 50);
            EXPECT_TRUE(near(at, c.shown[i] ? glyphs[i].colour : kBackground)) << "glyph " << i << ": " << at;
        }
    }
}

// Every finished tile lands in its own place on the preview, not all on its corner.
TEST_F(RenderOutputTest, ThePreviewShowsEachTileInItsPlace) {
    const Rgb kGreen{0, 200, 0}, kPurple{160, 0, 200}, kYellow{230, 230, 0};
    RenderProject project(100, 100);
    // One colour per quarter; with 50-pixel tiles each quarter is one tile.
    const Rgb colours[2][2] = {{kOrange, kGreen}, {kPurple, kYellow}};
    for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 2; ++col)
            project.add(blockGlyph(col * 0.5f + 0.05f, row * 0.5f + 0.05f, col * 0.5f + 0.45f, row * 0.5f + 0.45f,
                                   colours[row][col]));
    RenderView view;
    view.tileSize = 50;
    prepareRender(view, project, 100);
    ScriptedDialogs dialogs;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(renderToEnd(view));
    capturedStdout();
    ASSERT_EQ(view.tileCols, 2);
    ASSERT_EQ(view.tileRows, 2);
    ASSERT_TRUE(view.previewFbo.isAllocated());
    ofPixels preview;
    view.previewFbo.readPixels(preview);
    const int pw = preview.getWidth(), ph = preview.getHeight();
    for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 2; ++col) {
            const Rgb at = pixel(preview, pw / 4 + col * pw / 2, ph / 4 + row * ph / 2);
            EXPECT_TRUE(near(at, colours[row][col], 2)) << "tile " << col << "," << row << ": " << at;
        }
}

}  // namespace

// Each tile draws only the glyphs that can reach it, yet every output file comes out
// byte for byte as when every tile draws every glyph: glyphs across the seams, turned,
// from specks to larger than a tile, words among them.
TEST_F(RenderOutputTest, TilesLeaveOutGlyphsOutsideThemWithIdenticalFiles) {
    RenderProject project(300, 200);
    GlyphScatter how;
    how.seed = 11;
    how.texts = {u"A", u"g", u"\u2588", u"mosaic", u"W", u"@"};
    // Em sizes of 0.3 to 120 output pixels at the inner width of 286.
    how.smallestEm = 0.3f;
    how.largestEm = 120.0f;
    how.pixelsPerUnit = 286;
    how.x = [](float u) { return u * 1.1f - 0.05f; };
    how.y = [](float u) { return u * 0.75f - 0.05f; };
    runSql(project, "BEGIN");
    for (const PlacementRecord& r : scatterGlyphs(600, how, blockGlyph(0, 0, 1, 1, kOrange))) project.add(r);
    runSql(project, "COMMIT");

    const std::vector<std::string> names = {"no_0_pos0x0.png", "no_2_pos2x0.png", "no_6_pos1x1.png",
                                            "no_14_pos4x2.png", "no_19_pos4x3.png", "final.png"};
    std::vector<std::string> files[2];
    uint64_t triangles[2];
    for (int cull = 0; cull < 2; ++cull) {
        SCOPED_TRACE(cull ? "culled" : "every glyph in every tile");
        project.db.cullOutsideTarget = cull == 1;
        RenderView view;
        view.tileSize = 64;  // a 5 × 4 grid
        prepareRender(view, project, 300, 7);
        ASSERT_EQ(view.renderHeight, 204);
        analysisFont().resetStats();
        ASSERT_NO_FATAL_FAILURE(renderCompletely(view));
        triangles[cull] = analysisFont().getStats().drawnTriangles;
        for (const std::string& name : names) files[cull].push_back(readBytes(project.output(name)));
    }
    project.db.cullOutsideTarget = true;
    for (size_t i = 0; i < names.size(); ++i) {
        EXPECT_FALSE(files[0][i].empty()) << names[i];
        EXPECT_TRUE(files[0][i] == files[1][i]) << names[i] << " differs";
    }
    // The big image shows glyphs, not only the background.
    const ofPixels big = loadPng(project.output("final.png"));
    int coloured = 0;
    for (int y = 0; y < big.getHeight(); ++y)
        for (int x = 0; x < big.getWidth(); ++x) coloured += !near(pixel(big, x, y), kBackground);
    EXPECT_GT(coloured, 300 * 204 / 10);
    EXPECT_LT(triangles[1], triangles[0] / 4);
}
