// Tests of the palette size the screens take when a stored side is 0: the one the analysis works at.
#include "PaletteSize.h"

#include "ProjectSettings.h"
#include "TestSupport.h"
#include "ofImage.h"
#include "ofxTarsinoMain.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// A grey PNG of the given size.
std::string writeGreyPicture(const std::string& path, int w, int h) {
    std::vector<unsigned char> data(static_cast<size_t>(w) * h, 128);
    ofImage image;
    image.setFromPixels(data.data(), w, h, OF_IMAGE_GRAYSCALE);
    EXPECT_TRUE(image.saveImage(path));
    return path;
}

TEST(PaletteSize, IsTheSizeTheAnalysisWorksAt) {
    struct Case {
        const char* what;
        int pictureW, pictureH;  // 0: no picture at the source's path
        uint64_t srcWidth, srcHeight;
        bool ok;
        uint64_t w, h;
    };
    const Case cases[] = {
        {"a stored palette stands, the picture unread", 0, 0, 999, 562, true, 999, 562},
        {"width 0: the picture's own size", 600, 400, 0, 0, true, 600, 400},
        {"height 0: the width in the picture's proportions", 600, 400, 300, 0, true, 300, 200},
        // 5981 x 3199 is rounded to single precision before the division: 10749, not 10748.
        {"height 0, a product beyond single precision", 1780, 5981, 3199, 0, true, 3199, 10749},
        // The analysis derives the height from the width even at the picture's own width.
        {"width 0, a product beyond single precision", 1585, 10585, 0, 0, true, 1585, 10584},
        {"the height truncates to 0: no proportions", 1000, 10, 1, 0, false, 1, 0},
        {"no picture: no proportions", 0, 0, 0, 0, false, 0, 0},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProjectSettings settings;
        settings.srcImageName = dir.file("source.png");
        if (c.pictureW > 0) writeGreyPicture(settings.srcImageName, c.pictureW, c.pictureH);
        settings.srcWidth = c.srcWidth;
        settings.srcHeight = c.srcHeight;
        uint64_t w = 0, h = 0;
        EXPECT_EQ(effectivePaletteSize(settings, w, h), c.ok);
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
        if (c.ok && c.pictureW > 0) {
            // The worker, given the same picture, analyses at exactly this size.
            int workerW = 0, workerH = 0;
            ASSERT_TRUE(ofxTarsinoMain::paletteSize(c.srcWidth, c.pictureW, c.pictureH, workerW, workerH));
            EXPECT_EQ(w, static_cast<uint64_t>(workerW));
            EXPECT_EQ(h, static_cast<uint64_t>(workerH));
        }
        std::remove(settings.srcImageName.c_str());
    }
}

TEST(PaletteSize, ReadsThePicturesSizeFromItsHeader) {
    // PNGs whose headers claim more than their data hold: only the header gives a size.
    TempDir dir;
    struct Case {
        const char* what;
        uint32_t claimW, claimH;
        uint64_t srcWidth;
        bool ok;
        uint64_t w, h;
    };
    const Case cases[] = {
        {"a size the analysis can take", 1780, 5981, 3199, true, 3199, 10749},
        // The loader would refuse the picture before decoding it, and so would the analysis.
        {"more pixels than a picture may have", 30000, 30000, 0, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProjectSettings settings;
        settings.srcImageName = pngClaimingSize(testPicture("coffee.png"), dir.file("claims.png"), c.claimW, c.claimH);
        settings.srcWidth = c.srcWidth;
        uint64_t w = 0, h = 0;
        EXPECT_EQ(effectivePaletteSize(settings, w, h), c.ok);
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
    }
}

}  // namespace
