// Sizes read from picture headers: the size the decoder then allocates, and the limit.
#include "ImageHeader.h"
#include "TestSupport.h"
#include "TinyPictures.h"
#include "ofImage.h"

#include <FreeImage.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {
// As the loader picks it: from the content, else from the name.
FREE_IMAGE_FORMAT formatOf(const std::string& path) {
    const FREE_IMAGE_FORMAT fif = FreeImage_GetFileType(path.c_str(), 0);
    return fif != FIF_UNKNOWN ? fif : FreeImage_GetFIFFromFilename(path.c_str());
}
struct Unload {
    void operator()(FIBITMAP* b) const { FreeImage_Unload(b); }
};
}  // namespace

// For every format whose header is read here, small files decoded by FreeImage: what
// the header gave is what the decoder made, its quirks included.
TEST(ImageHeader, GivesTheSizeTheDecoderAllocates) {
    TempDir dir;
    struct Case {
        const char* name;
        Bytes bytes;
        uint64_t width, height;
    };
    const Case cases[] = {
        {"claim.gif", claimingPicture("claim.gif", 6, 4), 6, 4},
        {"palette.gif", gifWithPaletteClaiming(6, 4), 6, 4},
        {"claim.sgi", claimingPicture("claim.sgi", 6, 4), 6, 4},
        {"claim.xbm", claimingPicture("claim.xbm", 6, 4), 6, 4},
        {"claim.dds", claimingPicture("claim.dds", 7, 5), 4, 4},  // whole blocks of 4 x 4 only
        {"claim.j2k", claimingPicture("claim.j2k", 64, 64), 64, 64},
        {"claim.jp2", claimingPicture("claim.jp2", 64, 64), 64, 64},
        {"rgba.j2k", jpeg2000Claiming("claim.j2k", 64, 64, 4), 64, 64},
        {"rgba.jp2", jpeg2000Claiming("claim.jp2", 64, 64, 4), 64, 64},
        {"palette.jp2", jp2WithPaletteClaiming(64, 64, 3), 64, 64},
        {"claim.wbmp", claimingPicture("claim.wbmp", 65536 + 6, 65536 + 4), 6, 4},  // kept to 16 bits
        {"claim.iff", claimingPicture("claim.iff", 6, 4), 6, 4},
        {"claim.lbm", claimingPicture("claim.lbm", 6, 4), 6, 4},
        {"claim.mng", claimingPicture("claim.mng", 6, 4), 6, 4},
        {"claim.jng", claimingPicture("claim.jng", 6, 4), 6, 4},
        // Without an alpha plane the header's own size is not allocated.
        {"big-header.jng", jngClaiming(60000, 60000, claimingPicture("claim.jpg", 6, 4), false), 6, 4},
        {"claim.pct", claimingPicture("claim.pct", 6, 4), 6, 4},
        {"tiny.koa", Bytes{0x00, 0x60, 0, 0, 0, 0}, 320, 200},  // always 320 x 200
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir.file(c.name);
        writeFileBytes(file, c.bytes);
        const FREE_IMAGE_FORMAT fif = formatOf(file);
        const ImageHeader header = readImageHeader(fif, file, 0);
        ASSERT_TRUE(header.known) << header.problem;
        EXPECT_EQ(header.width, c.width);
        EXPECT_EQ(header.height, c.height);
        std::unique_ptr<FIBITMAP, Unload> decoded(FreeImage_Load(fif, file.c_str(), 0));
        ASSERT_TRUE(decoded);
        EXPECT_EQ(FreeImage_GetWidth(decoded.get()), header.width);
        EXPECT_EQ(FreeImage_GetHeight(decoded.get()), header.height);
    }
}

// 10000 x 20000 is exactly the limit: accepted from the header without decoding it (a
// decode of 200 million pixels would take seconds and gigabytes), while four rows more
// are refused, for headers read here and by FreeImage alike. XBM is not among them: its
// data is looked at too, and would take 25 MB at this size. (A PICT of 32 bits cannot be
// much wider: its decoder's row buffer has 16 bits.)
TEST(ImageHeader, ThePictureAtTheLimitIsAcceptedAndFourRowsMoreAreNot) {
    TempDir dir;
    for (const char* name : {"claim.sgi", "claim.gif", "claim.dds", "claim.j2k", "claim.jp2", "claim.iff", "claim.pct",
                             "claim.wbmp", "claim.mng", "claim.png", "claim.bmp", "claim.tif"}) {
        SCOPED_TRACE(name);
        const std::string atLimit = dir.file(std::string("limit-") + name);
        const std::string over = dir.file(std::string("over-") + name);
        writeFileBytes(atLimit, claimingPicture(name, 10000, 20000));
        writeFileBytes(over, claimingPicture(name, 10000, 20004));
        EXPECT_EQ(ofImageLoadRefusal(atLimit), "");
        EXPECT_EQ(ofImageLoadRefusal(over),
                  "the picture is 10000 x 20004 pixels, more than the limit of 200 million pixels");
    }
}

// OpenJPEG holds 4 bytes for each channel of each pixel: an RGBA picture at the pixel
// limit is accepted, one more channel is not, in a codestream, a JP2, and a JP2 whose
// palette makes the channels.
TEST(ImageHeader, JpegTwoThousandIsSizedWithItsChannels) {
    TempDir dir;
    const std::string fiveTooMany =
        "the picture is 20000 x 10000 pixels with 5 channels, more than the limit of 200 million pixels with 4 channels";
    const struct {
        const char* name;
        Bytes bytes;
        std::string refusal;
    } cases[] = {
        {"rgba.j2k", jpeg2000Claiming("claim.j2k", 20000, 10000, 4), ""},
        {"five.j2k", jpeg2000Claiming("claim.j2k", 20000, 10000, 5), fiveTooMany},
        {"rgba.jp2", jpeg2000Claiming("claim.jp2", 20000, 10000, 4), ""},
        {"five.jp2", jpeg2000Claiming("claim.jp2", 20000, 10000, 5), fiveTooMany},
        {"palette-rgba.jp2", jp2WithPaletteClaiming(20000, 10000, 4), ""},
        {"palette-five.jp2", jp2WithPaletteClaiming(20000, 10000, 5), fiveTooMany},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFileBytes(dir.file(c.name), c.bytes);
        EXPECT_EQ(ofImageLoadRefusal(dir.file(c.name)), c.refusal);
    }
}
