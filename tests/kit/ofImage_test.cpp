// Images: every depth comes in as 8-bit grey, RGB or RGBA; bad files; saving; drawing.
#include "KitTestHelpers.h"
#include "TestSupport.h"
#include "ofFbo.h"
#include "ofFileUtils.h"
#include "ofGL.h"
#include "ofGraphics.h"
#include "ofImage.h"

#include <FreeImage.h>
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <vector>

namespace {
using Px = std::array<int, 4>;
const int W = 6, H = 4;

// The fixtures are written with FreeImage itself, rows bottom to top as it keeps them.
void saveBitmap(FIBITMAP* dib, FREE_IMAGE_FORMAT fif, const std::string& path, int flags = 0) {
    ASSERT_NE(dib, nullptr);
    ASSERT_TRUE(FreeImage_Save(fif, dib, path.c_str(), flags)) << path;
    FreeImage_Unload(dib);
}

Px rgbAt(int x, int y) { return {x * 40, y * 60, 200 - x * 10, 0}; }

FIBITMAP* makeRgb(int bpp) {
    FIBITMAP* dib = FreeImage_Allocate(W, H, bpp);
    for (int y = 0; y < H; ++y) {
        BYTE* row = FreeImage_GetScanLine(dib, H - 1 - y);
        for (int x = 0; x < W; ++x) {
            Px c = rgbAt(x, y);
            BYTE* p = row + x * (bpp / 8);
            p[FI_RGBA_RED] = BYTE(c[0]);
            p[FI_RGBA_GREEN] = BYTE(c[1]);
            p[FI_RGBA_BLUE] = BYTE(c[2]);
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
            Px c = rgbAt(x, y);
            for (int i = 0; i < channels; ++i) {
                int v = channels == 1 ? x * 40 : i < 3 ? c[size_t(i)] : 255;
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
    ofPixels drawnAt(const ofImage& img, int w, int h) {
        ofFbo fbo;
        EXPECT_TRUE(fbo.allocate(w, h, GL_RGB, 0));
        fbo.begin(true);
        clear(0, 255);
        img.draw(0, 0);
        fbo.end();
        ofPixels p;
        fbo.readPixels(p);
        return p;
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
        std::function<Px(int, int)> expected;
        int tolerance;
    };
    auto rgb = [](int x, int y) { return rgbAt(x, y); };
    auto grey = [](int x, int y) { return Px{x * 40 + y * 10, 0, 0, 0}; };
    const Px palette[] = {{255, 0, 0, 0}, {0, 255, 0, 0}, {0, 0, 255, 0}};
    const Case cases[] = {
        {"rgb.png", [](const std::string& f) { saveBitmap(makeRgb(24), FIF_PNG, f); }, 3, rgb, 0},
        {"rgb.bmp", [](const std::string& f) { saveBitmap(makeRgb(24), FIF_BMP, f); }, 3, rgb, 0},
        {"rgb.tiff", [](const std::string& f) { saveBitmap(makeRgb(24), FIF_TIFF, f); }, 3, rgb, 0},
        {"rgb.jpg", [](const std::string& f) { saveBitmap(makeRgb(24), FIF_JPEG, f, JPEG_QUALITYSUPERB); }, 3, rgb, 40},
        {"rgba.png", [](const std::string& f) { saveBitmap(makeRgb(32), FIF_PNG, f); }, 4,
         [](int x, int y) { Px c = rgbAt(x, y); c[3] = x * 50; return c; }, 0},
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
             Px c = palette[(x + y) % 3];
             c[3] = (x + y) % 3 == 1 ? 0 : 255;
             return c;
         },
         0},
        {"grey16.png", [](const std::string& f) { saveBitmap(makeWide(FIT_UINT16), FIF_PNG, f); }, 1,
         [](int x, int) { return Px{x * 40, 0, 0, 0}; }, 0},
        {"rgb16.png", [](const std::string& f) { saveBitmap(makeWide(FIT_RGB16), FIF_PNG, f); }, 3, rgb, 0},
        {"rgba16.png", [](const std::string& f) { saveBitmap(makeWide(FIT_RGBA16), FIF_PNG, f); }, 4,
         [](int x, int y) { Px c = rgbAt(x, y); c[3] = 255; return c; }, 0},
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
                Px got = pixelAt(img.pixels, x, y), want = c.expected(x, y);
                for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(got[i], want[i], c.tolerance) << x << "," << y << " ch " << i;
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
std::vector<unsigned char> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
void writeBytes(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}
void putBigEndian(std::vector<unsigned char>& b, size_t at, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b[at + size_t(i)] = static_cast<unsigned char>(v >> (8 * (bytes - 1 - i)));
}

// The JPEG with its baseline frame header claiming another size.
void jpegClaiming(const std::string& from, const std::string& to, uint16_t w, uint16_t h) {
    std::vector<unsigned char> b = readBytes(from);
    size_t at = 2;
    while (at + 9 < b.size() && !(b[at] == 0xFF && b[at + 1] == 0xC0)) at += 2 + (size_t(b[at + 2]) << 8 | b[at + 3]);
    ASSERT_LT(at + 9, b.size()) << "no baseline frame header in " << from;
    putBigEndian(b, at + 5, h, 2);
    putBigEndian(b, at + 7, w, 2);
    writeBytes(to, b);
}

// A GIF whose one frame claims w x h with two pixels of data.
void gifClaiming(const std::string& to, uint16_t w, uint16_t h) {
    const unsigned char lo = w & 0xFF, hi = w >> 8, hlo = h & 0xFF, hhi = h >> 8;
    writeBytes(to, {'G', 'I', 'F', '8', '9', 'a', lo, hi, hlo, hhi, 0x00, 0, 0,           // screen, no palette
                    0x21, 0xF9, 4, 0, 0, 0, 0, 0,                                         // one extension
                    0x2C, 0, 0, 0, 0, lo, hi, hlo, hhi, 0x80,                             // frame, 2 colours
                    0, 0, 0, 255, 255, 255, 2, 2, 0x44, 0x01, 0, 0x3B});
}

// Runs in a child process: loads the file and exits with 0 only when it was refused and
// the process never held 1 GiB; what it saw goes to standard error for the parent.
[[noreturn]] void loadAndReportPeak(const std::string& file) {
    ofImage img;
    std::string reason;
    const bool loaded = img.loadImage(file, &reason);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const long peakKiB = usage.ru_maxrss;
    std::fprintf(stderr, "loaded %d, peak %ld KiB, reason: %s\n", loaded ? 1 : 0, peakKiB, reason.c_str());
    std::_Exit(!loaded && peakKiB < 1024L * 1024 ? 0 : 1);
}
}  // namespace

TEST(ImageSizeLimit, AHeaderClaimingTooManyPixelsIsRefusedBeforeDecoding) {
    TempDir dir;
    saveBitmap(FreeImage_Allocate(16, 16, 1), FIF_PNG, dir.file("bits.png"));
    saveBitmap(makeRgb(24), FIF_JPEG, dir.file("small.jpg"));
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;
        const char* size;
    };
    const Case cases[] = {
        {"rgb.png", [](const std::string& f) { pngClaimingSize(testPicture("coffee.png"), f, 30000, 30000); },
         "30000 x 30000"},
        {"one-bit.png", [&](const std::string& f) { pngClaimingSize(dir.file("bits.png"), f, 40000, 40000); },
         "40000 x 40000"},
        {"frame.jpg", [&](const std::string& f) { jpegClaiming(dir.file("small.jpg"), f, 65000, 65000); },
         "65000 x 65000"},
        {"frame.gif", [](const std::string& f) { gifClaiming(f, 65535, 65535); }, "65535 x 65535"},
    };
    // A fresh process each, so its peak memory is this load's alone.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir.file(c.name);
        c.make(file);
        EXPECT_EXIT(loadAndReportPeak(file), ::testing::ExitedWithCode(0),
                    std::string("reason: the picture is ") + c.size +
                        " pixels, more than the limit of 200 million pixels");
    }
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
        Px first, last;
    };
    const Case cases[] = {{OF_IMAGE_GRAYSCALE, 1, {76, 0, 0, 0}, {18, 0, 0, 0}},
                          {OF_IMAGE_COLOR_ALPHA, 4, {255, 0, 0, 255}, {10, 20, 30, 255}},
                          {OF_IMAGE_COLOR, 3, {255, 0, 0, 0}, {10, 20, 30, 0}}};
    for (const auto& c : cases) {
        ofImage img;
        img.setFromPixels(rgb, 3, 1, OF_IMAGE_COLOR);
        img.setImageType(c.type);
        ASSERT_EQ(img.pixels.getNumChannels(), c.channels);
        EXPECT_EQ(pixelAt(img.pixels, 0, 0), c.first);
        EXPECT_EQ(pixelAt(img.pixels, 2, 0), c.last);
    }
    ofImage grey;
    const unsigned char g[] = {7, 200};
    grey.setFromPixels(g, 2, 1, OF_IMAGE_GRAYSCALE);
    grey.setImageType(OF_IMAGE_COLOR_ALPHA);
    EXPECT_EQ(pixelAt(grey.pixels, 1, 0), (Px{200, 200, 200, 255}));
}

TEST_F(Image, SetFromPixelsTakesBgrAsRgb) {
    ofPixels bgr;
    const unsigned char data[] = {1, 2, 3};
    bgr.setFromPixels(data, 1, 1, OF_PIXELS_BGR);
    ofImage img;
    img.setFromPixels(bgr);
    EXPECT_EQ(img.pixels.getPixelFormat(), OF_PIXELS_RGB);
    EXPECT_EQ(pixelAt(img.pixels, 0, 0), (Px{3, 2, 1, 0}));
}

TEST_F(Image, ResizeKeepsTheContentAndRefusesEmptySizes) {
    ofImage img;
    std::vector<unsigned char> flat(8 * 4 * 3, 90);
    img.setFromPixels(flat.data(), 8, 4, OF_IMAGE_COLOR);
    img.resize(190, 95);
    ASSERT_EQ(img.width(), 190);
    ASSERT_EQ(img.height(), 95);
    EXPECT_EQ(img.pixels.getNumChannels(), 3);
    EXPECT_NEAR(pixelAt(img.pixels, 100, 50)[1], 90, 1);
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
        for (int x = 0; x < W; ++x) EXPECT_EQ(pixelAt(p, x, y), rgbAt(x, y)) << x << "," << y;

    // Changed pixels show after update(); a grey image draws grey.
    img.pixels.data()[0] = 17;
    img.update();
    EXPECT_EQ(pixelAt(drawnAt(img, W, H), 0, 0)[0], 17);
    img.setImageType(OF_IMAGE_GRAYSCALE);
    Px g = pixelAt(drawnAt(img, W, H), 5, 3);
    EXPECT_EQ(g[0], g[1]);
    EXPECT_EQ(g[1], g[2]);
    EXPECT_GT(g[0], 0);

    img.setTextureEnabled(false);
    EXPECT_EQ(pixelAt(drawnAt(img, W, H), 5, 3), (Px{0, 0, 0, 0}));
    img.setTextureEnabled(true);
    EXPECT_EQ(pixelAt(drawnAt(img, W, H), 5, 3), g);
    img.clear();
    EXPECT_FALSE(img.isAllocated());
    EXPECT_EQ(pixelAt(drawnAt(img, W, H), 5, 3), (Px{0, 0, 0, 0}));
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
