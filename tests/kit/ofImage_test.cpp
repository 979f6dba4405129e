// Images: every depth comes in as 8-bit grey, RGB or RGBA; bad files; saving; drawing.
#include "LogCapture.h"
#include "Rgb.h"
#include "TestSupport.h"
#include "TinyPictures.h"
#include "ofFileUtils.h"
#include "ofGL.h"
#include "ofGraphics.h"
#include "ofImage.h"

#include <FreeImage.h>
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace {
const int W = 6, H = 4;

// The fixtures are written with FreeImage itself, rows bottom to top as it keeps them.
void saveBitmap(FIBITMAP* dib, FREE_IMAGE_FORMAT fif, const std::string& path, int flags = 0) {
    ASSERT_NE(dib, nullptr);
    ASSERT_TRUE(FreeImage_Save(fif, dib, path.c_str(), flags)) << path;
    FreeImage_Unload(dib);
}

Rgb rgbAt(int x, int y) { return {x * 40, y * 60, 200 - x * 10, 0}; }

FIBITMAP* makeRgb(int bpp) {
    FIBITMAP* dib = FreeImage_Allocate(W, H, bpp);
    for (int y = 0; y < H; ++y) {
        BYTE* row = FreeImage_GetScanLine(dib, H - 1 - y);
        for (int x = 0; x < W; ++x) {
            const Rgb c = rgbAt(x, y);
            BYTE* p = row + x * (bpp / 8);
            p[FI_RGBA_RED] = BYTE(c.r);
            p[FI_RGBA_GREEN] = BYTE(c.g);
            p[FI_RGBA_BLUE] = BYTE(c.b);
            if (bpp == 32) p[FI_RGBA_ALPHA] = BYTE(x * 50);
        }
    }
    return dib;
}

FIBITMAP* makeIndexed(bool grey) {
    FIBITMAP* dib = FreeImage_Allocate(W, H, 8);
    RGBQUAD* pal = FreeImage_GetPalette(dib);
    for (int i = 0; i < 256; ++i) pal[i].rgbRed = pal[i].rgbGreen = pal[i].rgbBlue = BYTE(i);
    if (!grey) {
        pal[0] = RGBQUAD{0, 0, 255, 0};    // blue, green, red, reserved: red
        pal[1] = RGBQUAD{0, 255, 0, 0};    // green
        pal[2] = RGBQUAD{255, 0, 0, 0};    // blue
    }
    for (int y = 0; y < H; ++y) {
        BYTE* row = FreeImage_GetScanLine(dib, H - 1 - y);
        for (int x = 0; x < W; ++x) row[x] = BYTE(grey ? x * 40 + y * 10 : (x + y) % 3);
    }
    return dib;
}

FIBITMAP* makeWide(FREE_IMAGE_TYPE type) {
    FIBITMAP* dib = FreeImage_AllocateT(type, W, H);
    int channels = type == FIT_UINT16 ? 1 : type == FIT_RGB16 ? 3 : 4;
    for (int y = 0; y < H; ++y) {
        uint16_t* row = reinterpret_cast<uint16_t*>(FreeImage_GetScanLine(dib, H - 1 - y));
        for (int x = 0; x < W; ++x) {
            const Rgb c = rgbAt(x, y);
            const int rgb[] = {c.r, c.g, c.b};
            for (int i = 0; i < channels; ++i) {
                int v = channels == 1 ? x * 40 : i < 3 ? rgb[i] : 255;
                row[x * channels + i] = uint16_t(v * 256 + 0x7f);
            }
        }
    }
    return dib;
}

class Image : public ::testing::Test {
protected:
    static void SetUpTestSuite() { context_ = std::make_unique<GlTestContext>(); }
    static void TearDownTestSuite() { context_.reset(); }
    void SetUp() override { glDisable(GL_BLEND); ofSetColor(255); }
    // Draws the image over a w × h RGB buffer on black and reads it back.
    static ofPixels drawnAt(const ofImage& img, int w, int h) {
        return drawnFrame([&] { img.draw(0, 0); }, w, h, false);
    }
    static std::unique_ptr<GlTestContext> context_;
    TempDir dir_;
};
std::unique_ptr<GlTestContext> Image::context_;
}

TEST_F(Image, EveryDepthComesInAsEightBitChannelsTopRowFirst) {
    struct Case {
        const char* name;
        std::function<void(const std::string&)> write;
        int channels;
        std::function<Rgb(int, int)> expected;
        int tolerance;
    };
    auto rgb = [](int x, int y) { return rgbAt(x, y); };
    auto grey = [](int x, int y) { return Rgb{x * 40 + y * 10, 0, 0, 0}; };
    const Rgb palette[] = {{255, 0, 0, 0}, {0, 255, 0, 0}, {0, 0, 255, 0}};
    const Case cases[] = {
        {"rgb.png", [](const std::string& f) { saveBitmap(makeRgb(24), FIF_PNG, f); }, 3, rgb, 0},
        {"rgb.bmp", [](const std::string& f) { saveBitmap(makeRgb(24), FIF_BMP, f); }, 3, rgb, 0},
        {"rgb.tiff", [](const std::string& f) { saveBitmap(makeRgb(24), FIF_TIFF, f); }, 3, rgb, 0},
        {"rgb.jpg", [](const std::string& f) { saveBitmap(makeRgb(24), FIF_JPEG, f, JPEG_QUALITYSUPERB); }, 3, rgb, 40},
        {"rgba.png", [](const std::string& f) { saveBitmap(makeRgb(32), FIF_PNG, f); }, 4,
         [](int x, int y) { Rgb c = rgbAt(x, y); c.a = x * 50; return c; }, 0},
        {"grey.png", [](const std::string& f) { saveBitmap(makeIndexed(true), FIF_PNG, f); }, 1, grey, 0},
        {"palette.png", [](const std::string& f) { saveBitmap(makeIndexed(false), FIF_PNG, f); }, 3,
         [&](int x, int y) { return palette[(x + y) % 3]; }, 0},
        {"transparent.gif",
         [](const std::string& f) {
             FIBITMAP* dib = makeIndexed(false);
             FreeImage_SetTransparentIndex(dib, 1);
             saveBitmap(dib, FIF_GIF, f);
         },
         4,
         [&](int x, int y) {
             Rgb c = palette[(x + y) % 3];
             c.a = (x + y) % 3 == 1 ? 0 : 255;
             return c;
         },
         0},
        {"grey16.png", [](const std::string& f) { saveBitmap(makeWide(FIT_UINT16), FIF_PNG, f); }, 1,
         [](int x, int) { return Rgb{x * 40, 0, 0, 0}; }, 0},
        {"rgb16.png", [](const std::string& f) { saveBitmap(makeWide(FIT_RGB16), FIF_PNG, f); }, 3, rgb, 0},
        {"rgba16.png", [](const std::string& f) { saveBitmap(makeWide(FIT_RGBA16), FIF_PNG, f); }, 4,
         [](int x, int y) { Rgb c = rgbAt(x, y); c.a = 255; return c; }, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir_.file(c.name);
        c.write(file);
        ofImage img;
        ASSERT_TRUE(img.loadImage(file));
        ASSERT_EQ(img.width(), W);
        ASSERT_EQ(img.height(), H);
        ASSERT_EQ(img.pixels.getNumChannels(), c.channels);
        for (int y = 0; y < H; ++y) {
            for (int x = 0; x < W; ++x) {
                const Rgb got = pixel(img.pixels, x, y), want = c.expected(x, y);
                EXPECT_TRUE(near(got, want, c.tolerance) && std::abs(got.a - want.a) <= c.tolerance)
                    << x << "," << y << ": " << got << ", expected " << want;
            }
        }
    }
}

TEST_F(Image, FilesThatCannotBeReadLeaveItEmptyAndSayWhy) {
    std::ofstream(dir_.file("text.png")) << "not a picture";
    std::ofstream(dir_.file("empty.jpg"));
    const std::string cases[] = {testPicture("truncated.jpg"), dir_.file("missing.png"), dir_.file("text.png"),
                                 dir_.file("empty.jpg"), dir_.path()};
    for (const auto& file : cases) {
        SCOPED_TRACE(file);
        LogCapture log;
        ofImage img;
        ASSERT_TRUE(img.loadImage(testPicture("coffee.png")));
        EXPECT_FALSE(img.loadImage(file));
        EXPECT_FALSE(img.isAllocated());
        EXPECT_EQ(img.width(), 0);
        EXPECT_TRUE(log.contains("ofImage: loadImage(): cannot read \"" + file + "\""));
        img.draw(0, 0, 10, 10);  // nothing to draw, nothing to crash
    }
}

namespace {
long statusKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
    return -1;
}
// Sets the kernel's high-water mark of resident memory back to what is resident now.
bool resetPeakMemory() { return bool(std::ofstream("/proc/self/clear_refs") << "5" << std::flush); }

struct Refusal {
    std::string file;
    std::string reason;  // the whole reason expected, or empty for any
};
// Far below any of the claimed pictures decoded (the smallest, 1 bit a pixel, takes
// hundreds of megabytes), far above what a header takes to read.
constexpr long kPeakGrowthKiB = 64 * 1024;

// A load that has not returned after this long is taken for one that never will (only
// a guard: nothing here takes more than a fraction of it).
constexpr unsigned kHangSeconds = 120;
const char* loading = "";
void onHang(int) {
    const char said[] = "this load never returned: ";
    const bool told = write(2, said, sizeof said - 1) > 0 && write(2, loading, std::strlen(loading)) > 0;
    exitChildProcess(told ? 2 : 3);
}

// Runs in a child process: loads each file and exits with 0 only when every one was
// refused with its reason, returned, left the image empty and (where the kernel can
// tell) never grew the resident memory by kPeakGrowthKiB; what went wrong goes to
// standard error for the parent. The address space is capped a little above what the
// process holds, so a picture that is decoded after all fails with the library's own
// reason instead of taking the machine's memory.
[[noreturn]] void loadEachAndReport(const std::vector<Refusal>& cases) {
    const rlim_t cap = rlim_t(statusKiB("VmSize:")) * 1024 + (rlim_t(256) << 20);
    const rlimit limit{cap, cap};
    bool allRefused = setrlimit(RLIMIT_AS, &limit) == 0;
    if (!allRefused) std::fprintf(stderr, "cannot cap the address space\n");
    std::signal(SIGALRM, onHang);
    for (const Refusal& c : cases) {
        const long before = statusKiB("VmRSS:");
        const bool measured = resetPeakMemory();
        loading = c.file.c_str();
        alarm(kHangSeconds);
        ofImage img;
        std::string reason;
        const bool loaded = img.loadImage(c.file, &reason);
        alarm(0);
        const long grew = measured ? statusKiB("VmHWM:") - before : 0;
        if (loaded || img.isAllocated() || grew >= kPeakGrowthKiB || (!c.reason.empty() && reason != c.reason)) {
            std::fprintf(stderr, "%s: loaded %d, memory grew %ld KiB, reason: %s\n", c.file.c_str(), loaded ? 1 : 0,
                         grew, reason.c_str());
            allRefused = false;
        }
    }
    exitChildProcess(allRefused ? 0 : 1);
}

std::string tooLarge(uint32_t width, uint32_t height) {
    return "the picture is " + std::to_string(width) + " x " + std::to_string(height) +
           " pixels, more than the limit of 200 million pixels";
}
}  // namespace

// Every format FreeImage reads, under its own name and under a .png name (the "Image
// Files" filter lets it through; the content decides the format), with a header that
// claims far more than the limit and hardly any data.
TEST(ImageSizeLimit, AHeaderClaimingTooManyPixelsIsRefusedBeforeDecoding) {
    if (!resetPeakMemory()) GTEST_SKIP() << "the kernel cannot reset the peak of resident memory";
    TempDir dir;
    std::vector<Refusal> cases;
    const auto add = [&](const std::string& name, const Bytes& bytes, const std::string& reason, bool byNameOnly) {
        writeFileBytes(dir.file(name), bytes);
        cases.push_back({dir.file(name), reason});
        // Under a .png name a format told by its name only is taken for a PNG, which it is not.
        writeFileBytes(dir.file(name + ".png"), bytes);
        cases.push_back({dir.file(name + ".png"), byNameOnly ? "" : reason});
    };
    for (const ClaimingFormat& f : claimingFormats()) {
        const uint32_t side = std::min<uint32_t>(f.largest, 100000);
        add(f.name, f.bytes(side, side), tooLarge(side, side), f.byNameOnly);
    }
    // The decoder makes a JNG's alpha plane at the header's size, whatever its JPEG's, and
    // decodes whatever it finds in place of the JPEG, even to read the header alone.
    const Bytes smallJpeg = claimingPicture("claim.jpg", 6, 4);
    add("alpha.jng", jngClaiming(60000, 60000, smallJpeg, true), tooLarge(60000, 60000), false);
    add("gif-inside.jng", jngClaiming(6, 4, claimingPicture("claim.gif", 65535, 65535), false),
        "the JNG picture holds no JPEG image", false);
    add("palette.gif", gifWithPaletteClaiming(65535, 65535), tooLarge(65535, 65535), false);
    // Within the pixel limit, but OpenJPEG holds 4 bytes for each channel of each pixel.
    for (const char* name : {"claim.j2k", "claim.jp2"}) {
        for (unsigned channels : {8u, 64u}) {
            add("channels-" + std::to_string(channels) + "-" + name, jpeg2000Claiming(name, 14000, 14000, channels),
                "the picture is 14000 x 14000 pixels with " + std::to_string(channels) +
                    " channels, more than the limit of 200 million pixels with 4 channels",
                false);
        }
    }
    add("palette.jp2", jp2WithPaletteClaiming(14000, 14000, 200),
        "the picture is 14000 x 14000 pixels with 200 channels, more than the limit of 200 million pixels with 4 "
        "channels",
        false);
    saveBitmap(FreeImage_Allocate(16, 16, 1), FIF_PNG, dir.file("bits.png"));
    const std::string oneBit = pngClaimingSize(dir.file("bits.png"), dir.file("one-bit.png"), 40000, 40000);
    cases.push_back({oneBit, tooLarge(40000, 40000)});
    const std::string rgb = pngClaimingSize(testPicture("coffee.png"), dir.file("rgb.png"), 30000, 30000);
    cases.push_back({rgb, tooLarge(30000, 30000)});

    // A fresh process, so its memory is these loads' alone.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(loadEachAndReport(cases), ::testing::ExitedWithCode(0), "");
}

// Damaged files on which FreeImage's decoder would go on reading for ever (at the end of
// the file it reads the same bytes again, or its opcodes lead back) or pass the end of
// its row buffer: refused from their header instead, in a child process, which a load
// that never returns or crashes cannot hold up.
TEST(DamagedImage, HeadersTheDecoderWouldNeverFinishAreRefused) {
    TempDir dir;
    const std::string pictStart = std::string(512 + 2 + 8, '\0');  // size and frame
    const std::string pictHeader = pictStart + std::string("\x00\x11\x02\xFF\x0C\x00", 6) + std::string(24, '\0');
    const std::string iffHeader = std::string("FORM\x7F\xFF\xFF\xF0ILBMBMHD\0\0\0\x14\0\x10\0\x10", 24) +
                                  std::string(16, '\0');
    const std::pair<const char*, std::string> cases[] = {
        {"short.xbm", "#define short_width 16\n#define short_height 16\nstatic char short_bits[] = {\n0x00, 0xff,\n"},
        {"extension.wbmp", std::string("\x00\x80", 2)},  // an extension header that never ends
        {"zeros.pct", std::string(600, '\0')},  // no version opcode
        {"quicktime.pct", pictHeader + std::string("\x82\x00\x00\x00\x00\xC8", 6) + std::string(20, '\0')},  // no JPEG
        // Version 2, then an opcode without data and one whose length of -8 leads back to it.
        {"cycle.pct", pictStart + std::string("\x11\x02\xFF\x00\x80\x00\x00\xD0\xFF\xFF\xFF\xF8", 12) +
                          std::string(66, '\0')},
        {"no-body.iff", iffHeader},
    };
    std::vector<Refusal> refusals;
    for (const auto& [name, bytes] : cases) {
        writeFileBytes(dir.file(name), Bytes(bytes.begin(), bytes.end()));
        refusals.push_back({dir.file(name), "the file is damaged"});
    }
    // Rows of 32 bits wider than the decoder's 16-bit row buffer, which it would pass.
    for (uint32_t width : {16384u, 65344u}) {
        const std::string file = dir.file("wide-" + std::to_string(width) + ".pct");
        writeFileBytes(file, claimingPicture("claim.pct", width, 4));
        refusals.push_back({file, "the PICT picture's rows are wider than its decoder can hold"});
    }
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(loadEachAndReport(refusals), ::testing::ExitedWithCode(0), "");
}

TEST_F(Image, TheSharedPicturesLoad) {
    ofImage img;
    ASSERT_TRUE(img.loadImage(testPicture("coffee.png")));
    EXPECT_EQ(img.width(), 600);
    EXPECT_EQ(img.height(), 400);
    EXPECT_EQ(img.pixels.getNumChannels(), 3);
    ASSERT_TRUE(img.loadImage(testPicture("horse.png")));
    EXPECT_EQ(img.pixels.getNumChannels(), 4);
}

TEST_F(Image, RelativePathsAreTakenInsideTheDataFolder) {
    saveBitmap(makeRgb(24), FIF_PNG, dir_.file("relative.png"));
    {
        ScopedDataRoot root(dir_.path());
        ofImage img;
        EXPECT_TRUE(img.loadImage("relative.png"));
        EXPECT_TRUE(img.saveImage("saved.png"));
    }
    EXPECT_TRUE(ofFile(dir_.file("saved.png")).exists());
}

TEST_F(Image, SavedPngsReloadUnchanged) {
    struct Case {
        ofImageType type;
        int channels;
    };
    const Case cases[] = {{OF_IMAGE_GRAYSCALE, 1}, {OF_IMAGE_COLOR, 3}, {OF_IMAGE_COLOR_ALPHA, 4}};
    for (const auto& c : cases) {
        std::vector<unsigned char> data(size_t(W * H * c.channels));
        for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 7 + 3);
        ofImage out;
        out.setFromPixels(data.data(), W, H, c.type);
        const std::string file = dir_.file("saved" + std::to_string(c.channels) + ".png");
        ASSERT_TRUE(out.saveImage(file));
        ofImage in;
        ASSERT_TRUE(in.loadImage(file));
        ASSERT_EQ(in.pixels.getNumChannels(), c.channels);
        ASSERT_EQ(in.pixels.size(), data.size());
        EXPECT_EQ(0, std::memcmp(in.pixels.data(), data.data(), data.size())) << c.channels;
    }
    // Other formats by extension, with the depth they can hold.
    ofImage rgba;
    ASSERT_TRUE(rgba.loadImage(testPicture("horse.png")));
    for (const char* name : {"out.jpg", "out.bmp", "out.gif", "out.tif"}) {
        ASSERT_TRUE(rgba.saveImage(dir_.file(name))) << name;
        ofImage back;
        EXPECT_TRUE(back.loadImage(dir_.file(name))) << name;
        EXPECT_EQ(back.width(), 400) << name;
    }
}

TEST_F(Image, SaveFailuresAreReported) {
    ofImage img;
    ofImage empty;
    ASSERT_TRUE(img.loadImage(testPicture("chelsea.png")));
    struct Case {
        const ofImage* image;
        std::string path;
        const char* message;
    };
    const Case cases[] = {{&empty, dir_.file("empty.png"), "the image is empty"},
                          {&img, dir_.file("picture.xyz"), "cannot tell an image format"},
                          {&img, dir_.file("no/such/folder/picture.png"), "cannot write"}};
    for (const auto& c : cases) {
        LogCapture log;
        EXPECT_FALSE(c.image->saveImage(c.path)) << c.path;
        EXPECT_TRUE(log.contains(c.message)) << c.path;
    }
}

TEST_F(Image, SetImageTypeConvertsChannels) {
    const unsigned char rgb[] = {255, 0, 0, 0, 255, 0, 10, 20, 30};
    struct Case {
        int type;
        int channels;
        Rgb first, last;
    };
    const Case cases[] = {{OF_IMAGE_GRAYSCALE, 1, {76, 0, 0, 0}, {18, 0, 0, 0}},
                          {OF_IMAGE_COLOR_ALPHA, 4, {255, 0, 0, 255}, {10, 20, 30, 255}},
                          {OF_IMAGE_COLOR, 3, {255, 0, 0, 0}, {10, 20, 30, 0}}};
    for (const auto& c : cases) {
        ofImage img;
        img.setFromPixels(rgb, 3, 1, OF_IMAGE_COLOR);
        img.setImageType(c.type);
        ASSERT_EQ(img.pixels.getNumChannels(), c.channels);
        EXPECT_EQ(pixel(img.pixels, 0, 0), c.first);
        EXPECT_EQ(pixel(img.pixels, 2, 0), c.last);
    }
    ofImage grey;
    const unsigned char g[] = {7, 200};
    grey.setFromPixels(g, 2, 1, OF_IMAGE_GRAYSCALE);
    grey.setImageType(OF_IMAGE_COLOR_ALPHA);
    EXPECT_EQ(pixel(grey.pixels, 1, 0), (Rgb{200, 200, 200, 255}));
}

TEST_F(Image, SetFromPixelsTakesBgrAsRgb) {
    ofPixels bgr;
    const unsigned char data[] = {1, 2, 3};
    bgr.setFromPixels(data, 1, 1, OF_PIXELS_BGR);
    ofImage img;
    img.setFromPixels(bgr);
    EXPECT_EQ(img.pixels.getPixelFormat(), OF_PIXELS_RGB);
    EXPECT_EQ(pixel(img.pixels, 0, 0), (Rgb{3, 2, 1, 0}));
}

TEST_F(Image, ResizeKeepsTheContentAndRefusesEmptySizes) {
    ofImage img;
    std::vector<unsigned char> flat(8 * 4 * 3, 90);
    img.setFromPixels(flat.data(), 8, 4, OF_IMAGE_COLOR);
    img.resize(190, 95);
    ASSERT_EQ(img.width(), 190);
    ASSERT_EQ(img.height(), 95);
    EXPECT_EQ(img.pixels.getNumChannels(), 3);
    EXPECT_NEAR(pixel(img.pixels, 100, 50).g, 90, 1);
    LogCapture log;
    img.resize(0, 10);
    EXPECT_EQ(img.width(), 190);
    EXPECT_TRUE(log.contains("invalid size"));
}

TEST_F(Image, DrawUploadsLazilyAndFollowsChanges) {
    ofImage img;
    saveBitmap(makeRgb(24), FIF_PNG, dir_.file("draw.png"));
    ASSERT_TRUE(img.loadImage(dir_.file("draw.png")));
    ofPixels p = drawnAt(img, W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) EXPECT_EQ(pixel(p, x, y), rgbAt(x, y)) << x << "," << y;

    // Changed pixels show after update(); a grey image draws grey.
    img.pixels.data()[0] = 17;
    img.update();
    EXPECT_EQ(pixel(drawnAt(img, W, H), 0, 0).r, 17);
    img.setImageType(OF_IMAGE_GRAYSCALE);
    const Rgb grey = pixel(drawnAt(img, W, H), 5, 3);
    EXPECT_EQ(grey.r, grey.g);
    EXPECT_EQ(grey.g, grey.b);
    EXPECT_GT(grey.r, 0);

    img.setTextureEnabled(false);
    EXPECT_EQ(pixel(drawnAt(img, W, H), 5, 3), (Rgb{0, 0, 0, 0}));
    img.setTextureEnabled(true);
    EXPECT_EQ(pixel(drawnAt(img, W, H), 5, 3), grey);
    img.clear();
    EXPECT_FALSE(img.isAllocated());
    EXPECT_EQ(pixel(drawnAt(img, W, H), 5, 3), (Rgb{0, 0, 0, 0}));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(Image, AnImageOutlivingItsContextIsDroppedQuietly) {
    auto img = std::make_unique<ofImage>();
    ASSERT_TRUE(img->loadImage(testPicture("chelsea.png")));
    drawnAt(*img, 4, 4);  // makes the texture
    glfwMakeContextCurrent(nullptr);
    img.reset();
    glfwMakeContextCurrent(context_->window());
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
