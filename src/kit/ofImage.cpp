// Images loaded and saved through FreeImage, drawn through a lazily made texture.
#include "ofImage.h"

#include "AtomicFileWriter.h"
#include "ImageHeader.h"
#include "ofFileUtils.h"
#include "ofLog.h"

#include <FreeImage.h>

#include <cassert>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

namespace {
// Ties FreeImage_Unload to scope, so the many early returns below free their bitmaps; unique_ptr
// does not call it for a null pointer.
struct BitmapDeleter {
    void operator()(FIBITMAP* b) const { FreeImage_Unload(b); }
};
using Bitmap = std::unique_ptr<FIBITMAP, BitmapDeleter>;

// FreeImage reports through one global callback; each thread collects its own messages.
thread_local std::string freeImageMessages;

// Messages are joined with "; ", so one failing call that reports twice yields a single reason,
// and a null message becomes "?".
void onFreeImageMessage(FREE_IMAGE_FORMAT, const char* message) {
    if (!freeImageMessages.empty()) freeImageMessages += "; ";
    freeImageMessages += message ? message : "?";
}

// Call this at the start of each operation. The callback is process-wide and set once, but the
// clearing must happen on every call, or a message left by an earlier picture on this thread would
// be given as the reason for this one.
void installMessageHandler() {
    static std::once_flag once;
    std::call_once(once, [] { FreeImage_SetOutputMessage(onFreeImageMessage); });
    freeImageMessages.clear();
}

// Meaningful only on the thread that made the failing FreeImage call, and before freeImageMessages
// is cleared again.
std::string reasonOr(const std::string& fallback) {
    return freeImageMessages.empty() ? fallback : freeImageMessages;
}

// 0 marks a value outside the enum; setImageType() takes a plain int and relies on it to reject
// such values.
int channelsOfType(int type) {
    switch (type) {
    case OF_IMAGE_GRAYSCALE: return 1;
    case OF_IMAGE_COLOR: return 3;
    case OF_IMAGE_COLOR_ALPHA: return 4;
    default: return 0;
    }
}

// Rows of a FreeImage bitmap run bottom to top and 8-bit colour is B, G, R(, A) here.
void copyBitmapRows(FIBITMAP* dib, int channels, ofPixels& out) {
    // The bitmap must already have channels * 8 bits a pixel, and a one-channel bitmap must have
    // black as index 0, because its palette indices are copied as grey values. bitmapToPixels()
    // arranges both.
    int w = static_cast<int>(FreeImage_GetWidth(dib));
    int h = static_cast<int>(FreeImage_GetHeight(dib));
    out.allocate(w, h, channels);
    if (!out.isAllocated()) return;
    unsigned char* dst = out.data();
    for (int y = 0; y < h; ++y) {
        const BYTE* src = FreeImage_GetScanLine(dib, h - 1 - y);
        if (channels == 1) {
            std::memcpy(dst, src, static_cast<size_t>(w));
            dst += w;
            continue;
        }
        for (int x = 0; x < w; ++x, src += channels, dst += channels) {
            dst[0] = src[FI_RGBA_RED];
            dst[1] = src[FI_RGBA_GREEN];
            dst[2] = src[FI_RGBA_BLUE];
            if (channels == 4) dst[3] = src[FI_RGBA_ALPHA];
        }
    }
}

// 16 bits a channel: the high byte of each sample.
bool copyWideRows(FIBITMAP* dib, FREE_IMAGE_TYPE type, ofPixels& out) {
    // The caller passes only the three 16-bit types, so whatever is neither FIT_UINT16 nor
    // FIT_RGB16 here is FIT_RGBA16.
    int channels = type == FIT_UINT16 ? 1 : type == FIT_RGB16 ? 3 : 4;
    int w = static_cast<int>(FreeImage_GetWidth(dib));
    int h = static_cast<int>(FreeImage_GetHeight(dib));
    out.allocate(w, h, channels);
    if (!out.isAllocated()) return false;
    unsigned char* dst = out.data();
    for (int y = 0; y < h; ++y) {
        const uint16_t* src = reinterpret_cast<const uint16_t*>(FreeImage_GetScanLine(dib, h - 1 - y));
        // FIRGB16 and FIRGBA16 hold red, green, blue(, alpha) in that order.
        for (int i = 0; i < w * channels; ++i) *dst++ = static_cast<unsigned char>(src[i] >> 8);
    }
    return true;
}

// Any FreeImage bitmap as 8-bit grey, RGB or RGBA, rows top to bottom.
bool bitmapToPixels(FIBITMAP* dib, ofPixels& out) {
    FREE_IMAGE_TYPE type = FreeImage_GetImageType(dib);
    // The 16-bit types go first because the standard conversion below stretches the picture's own
    // value range over 0 to 255, which would change their brightness.
    if (type == FIT_UINT16 || type == FIT_RGB16 || type == FIT_RGBA16) return copyWideRows(dib, type, out);
    // The caller keeps ownership of the bitmap passed in; standard and converted own the
    // intermediate ones, and dib merely points at whichever is current. Both must therefore live
    // until the rows are copied.
    Bitmap standard;
    if (type != FIT_BITMAP) {
        standard.reset(FreeImage_ConvertToStandardType(dib, TRUE));
        if (!standard) return false;
        dib = standard.get();
    }
    unsigned bpp = FreeImage_GetBPP(dib);
    FREE_IMAGE_COLOR_TYPE colorType = FreeImage_GetColorType(dib);
    int channels = 3;
    // A palette picture with transparency needs four channels to keep it. So an 8-bit palette with
    // a transparent entry becomes RGBA, a 1-bit black and white picture becomes grey, and a 16-bit
    // one falls through to RGB.
    if (bpp == 32 || (bpp <= 8 && FreeImage_IsTransparent(dib))) channels = 4;
    else if (bpp <= 8 && (colorType == FIC_MINISBLACK || colorType == FIC_MINISWHITE)) channels = 1;

    Bitmap converted;
    // Converts only when the depth or the grey order differs from what copyBitmapRows() expects;
    // an 8-bit grey picture with black as 0 is copied straight from dib.
    if (channels == 4 && bpp != 32) converted.reset(FreeImage_ConvertTo32Bits(dib));
    else if (channels == 3 && bpp != 24) converted.reset(FreeImage_ConvertTo24Bits(dib));
    else if (channels == 1 && (bpp != 8 || colorType != FIC_MINISBLACK)) converted.reset(FreeImage_ConvertToGreyscale(dib));
    if (converted) dib = converted.get();
    else if ((channels == 4 && bpp != 32) || (channels == 3 && bpp != 24) || (channels == 1 && bpp != 8)) return false;
    copyBitmapRows(dib, channels, out);
    return out.isAllocated();
}

// 8-bit pixels as a FreeImage bitmap (grey gets a linear palette).
Bitmap pixelsToBitmap(const ofPixels& pixels) {
    int channels = pixels.getNumChannels();
    int w = pixels.getWidth();
    int h = pixels.getHeight();
    // Grey with alpha has two channels and no counterpart here, so it yields null like a failed
    // allocation.
    if (channels != 1 && channels != 3 && channels != 4) return nullptr;
    Bitmap dib(FreeImage_Allocate(w, h, channels * 8, FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK));
    if (!dib) return nullptr;
    if (channels == 1) {
        RGBQUAD* palette = FreeImage_GetPalette(dib.get());
        // The palette maps each index to the same grey level, so pixel bytes can be copied as
        // indices and FreeImage recognises the bitmap as greyscale with black first.
        for (int i = 0; i < 256; ++i) {
            palette[i].rgbRed = palette[i].rgbGreen = palette[i].rgbBlue = static_cast<BYTE>(i);
            palette[i].rgbReserved = 0;
        }
    }
    // Pixels may be set directly and so be in B, G, R order; the source order is resolved here,
    // while the FI_RGBA_* indices take care of FreeImage's own order.
    bool bgr = pixels.getPixelFormat() == OF_PIXELS_BGR;
    const unsigned char* src = pixels.data();
    for (int y = 0; y < h; ++y) {
        BYTE* dst = FreeImage_GetScanLine(dib.get(), h - 1 - y);
        if (channels == 1) {
            std::memcpy(dst, src, static_cast<size_t>(w));
            src += w;
            continue;
        }
        for (int x = 0; x < w; ++x, src += channels, dst += channels) {
            dst[FI_RGBA_RED] = bgr ? src[2] : src[0];
            dst[FI_RGBA_GREEN] = src[1];
            dst[FI_RGBA_BLUE] = bgr ? src[0] : src[2];
            if (channels == 4) dst[FI_RGBA_ALPHA] = src[3];
        }
    }
    return dib;
}

// 0 is the best. Anything outside 0 to 3, negative values included, gets the lowest quality: 4, 7
// and -1 all end in the default case.
int jpegQuality(int quality) {
    switch (quality) {
    case 0: return JPEG_QUALITYSUPERB;
    case 1: return JPEG_QUALITYGOOD;
    case 2: return JPEG_QUALITYNORMAL;
    case 3: return JPEG_QUALITYAVERAGE;
    default: return JPEG_QUALITYBAD;
    }
}

// FreeImage's output procedures over an AtomicFileWriter.
unsigned DLL_CALLCONV writeToFile(void* buffer, unsigned size, unsigned count, fi_handle handle) {
    auto* file = static_cast<AtomicFileWriter*>(handle);
    return file->write(buffer, size_t(size) * count) ? count : 0;
}
// Fills the read slot of FreeImageIO while saving; it reports that no items were read.
unsigned DLL_CALLCONV readNothing(void*, unsigned, unsigned, fi_handle) { return 0; }
// Turns the writer's true or false into the fseek convention FreeImage expects, where 0 means
// success.
int DLL_CALLCONV seekInFile(fi_handle handle, long offset, int origin) {
    return static_cast<AtomicFileWriter*>(handle)->seek(offset, origin) ? 0 : -1;
}
long DLL_CALLCONV tellInFile(fi_handle handle) {
    return static_cast<long>(static_cast<AtomicFileWriter*>(handle)->tell());
}

// An empty result means the size is accepted. The limit itself passes: 20000 x 10000 is exactly
// 200000000, while 20001 x 10000 is refused. The product is taken in 64 bits, since 65536 x 65536
// would wrap to 0 in 32.
std::string sizeRefusal(uint64_t width, uint64_t height) {
    if (width * height <= ofImageMaxPixels) return "";
    return "the picture is " + std::to_string(width) + " x " + std::to_string(height) +
           " pixels, more than the limit of " + std::to_string(ofImageMaxPixels / 1000000) + " million pixels";
}

// How FreeImage is to decode the file, or why it must not: the format as the content
// (else the name) says, and the size from the header, read before anything is decoded,
// since a header may claim any size and decoding takes that much memory first.
struct Decodable {
    FREE_IMAGE_FORMAT fif = FIF_UNKNOWN;
    int flags = 0;
    uint64_t width = 0, height = 0;
    std::string refusal;
};

// Shared by loading, the refusal query and the size query, so all three judge a file alike. An
// empty refusal means fif, flags, width and height are filled in. The caller runs
// installMessageHandler() first.
Decodable checkBeforeDecoding(const std::string& full) {
    Decodable plan;
    std::error_code ec;
    // The error_code overload does not throw; a path that cannot be examined is treated like a
    // missing file, and so is a folder.
    if (!std::filesystem::is_regular_file(full, ec)) {
        plan.refusal = "no such file";
        return plan;
    }
    plan.fif = FreeImage_GetFileType(full.c_str(), 0);
    // The extension is consulted only when the content has no signature FreeImage recognises, so a
    // PNG named .jpg is still read as PNG.
    if (plan.fif == FIF_UNKNOWN) plan.fif = FreeImage_GetFIFFromFilename(full.c_str());
    if (plan.fif == FIF_UNKNOWN || !FreeImage_FIFSupportsReading(plan.fif)) {
        plan.refusal = "not an image format FreeImage reads";
        return plan;
    }
    // Sample values as stored: no gamma correction, no automatic rotation.
    plan.flags = plan.fif == FIF_PNG ? PNG_IGNOREGAMMA : 0;
    // Drops anything reported while the format was being detected, so that the reason below comes
    // from reading the header.
    freeImageMessages.clear();
    // The size the decoder will allocate: a file whose header cannot be read is not decoded.
    const ImageHeader header = readImageHeader(plan.fif, full, plan.flags);
    if (!header.known) {
        plan.refusal = reasonOr(header.problem);
        return plan;
    }
    plan.width = header.width;
    plan.height = header.height;
    plan.refusal = sizeRefusal(plan.width, plan.height);
    return plan;
}

// Luma of 8-bit R, G, B (Rec. 601 weights, rounded).
unsigned char luma(const unsigned char* p) {
    // The weights add up to 1000, so white stays 255 and grey keeps its value; the 500 rounds to
    // nearest. Pure red gives (76245 + 500) / 1000 = 76.
    return static_cast<unsigned char>((299 * p[0] + 587 * p[1] + 114 * p[2] + 500) / 1000);
}
}

// GL frees the texture name only if the owning context is current on this thread at that moment;
// otherwise the name is just forgotten.
ofImage::~ofImage() { releaseTexture(); }

bool ofImage::loadImage(const std::string& path, std::string* reason) {
    // Emptied before anything can fail, so every refusal below leaves no old picture or texture
    // behind.
    clear();
    const std::string full = ofToDataPath(path);
    auto refuse = [&](const std::string& why) {
        ofLogError("ofImage", "loadImage(): cannot read \"" + full + "\": " + why);
        if (reason) *reason = why;
        return false;
    };
    installMessageHandler();
    const Decodable plan = checkBeforeDecoding(full);
    if (!plan.refusal.empty()) return refuse(plan.refusal);
    // Warnings from the header pass must not be reported as the reason the decoding failed.
    freeImageMessages.clear();
    Bitmap dib(FreeImage_Load(plan.fif, full.c_str(), plan.flags));
    if (!dib) return refuse(reasonOr("the file is damaged"));
    // The decoded size is checked again because the first check rests on the header alone; this
    // one precedes the 8-bit copy, which needs as much memory again.
    const std::string tooMany = sizeRefusal(FreeImage_GetWidth(dib.get()), FreeImage_GetHeight(dib.get()));
    if (!tooMany.empty()) return refuse(tooMany);
    if (!bitmapToPixels(dib.get(), pixels)) {
        pixels.clear();
        const std::string why = reasonOr("not enough memory or an unsupported layout");
        ofLogError("ofImage", "loadImage(): cannot convert \"" + full + "\" to 8-bit pixels: " + why);
        if (reason) *reason = why;
        return false;
    }
    textureDirty_ = true;
    return true;
}

// Runs the same check as loadImage() but decodes nothing and logs nothing here, so it suits asking
// in advance.
std::string ofImageLoadRefusal(const std::string& path) {
    installMessageHandler();
    return checkBeforeDecoding(ofToDataPath(path)).refusal;
}

bool ofSaveBitmap(FIBITMAP* bitmap, int format, const std::string& path, int flags, std::string* reason) {
    auto failed = [&](const std::string& why) {
        ofLogError("ofImage", "cannot write \"" + path + "\": " + why);
        if (reason) *reason = why;
        return false;
    };
    if (!bitmap) return failed("there is no image to write");
    installMessageHandler();
    AtomicFileWriter file(path);
    if (!file.ok()) return failed(file.error());
    // The writer is passed as the handle, so the four procedures get it back as their fi_handle
    // argument. It must stay alive until FreeImage_SaveToHandle() returns.
    FreeImageIO io{readNothing, writeToFile, seekInFile, tellInFile};
    // FreeImage does not look at every write's result, so the writer's own state decides.
    const bool encoded = FreeImage_SaveToHandle(static_cast<FREE_IMAGE_FORMAT>(format), bitmap, &io, &file, flags);
    // Checked before encoded, because a full disk should be reported as the writer's error and not
    // as an encoding failure. commit() comes last: the new file takes its place under path only
    // after both checks have passed.
    if (!file.ok()) return failed(file.error());
    if (!encoded) return failed(reasonOr("FreeImage could not encode it"));
    if (!file.commit()) return failed(file.error());
    return true;
}

bool ofImage::saveImage(const std::string& path, int quality, std::string* reason) const {
    const std::string full = ofToDataPath(path);
    auto refuse = [&](const std::string& why) {
        ofLogError("ofImage", "saveImage(): " + why);
        if (reason) *reason = why;
        return false;
    };
    // Tested first, so that an empty image never touches an existing file at that path.
    if (!pixels.isAllocated()) return refuse("nothing to save to \"" + full + "\": the image is empty");
    installMessageHandler();
    FREE_IMAGE_FORMAT fif = FreeImage_GetFIFFromFilename(full.c_str());
    if (fif == FIF_UNKNOWN || !FreeImage_FIFSupportsWriting(fif))
        return refuse("cannot tell an image format FreeImage writes from \"" + full + "\"");
    Bitmap dib = pixelsToBitmap(pixels);
    if (!dib) {
        return refuse("not enough memory for a bitmap of " + std::to_string(pixels.getWidth()) + "x" +
                      std::to_string(pixels.getHeight()));
    }
    // Formats that cannot store this depth get the nearest one they can.
    unsigned bpp = FreeImage_GetBPP(dib.get());
    // JPEG takes 32 bits only as CMYK, so alpha goes.
    bool storable = FreeImage_FIFSupportsExportBPP(fif, static_cast<int>(bpp)) && !(fif == FIF_JPEG && bpp == 32);
    // Alpha or colours may be lost here. RGBA to JPEG becomes 24 bits; RGBA to a format with
    // palettes only, such as GIF, goes to 24 bits and is then reduced to 256 colours.
    if (!storable) {
        Bitmap other;
        if (bpp != 24 && FreeImage_FIFSupportsExportBPP(fif, 24)) other.reset(FreeImage_ConvertTo24Bits(dib.get()));
        else if (FreeImage_FIFSupportsExportBPP(fif, 8)) {
            // Stays null for a 24-bit source, which is quantised directly without a copy.
            Bitmap rgb(bpp == 24 ? nullptr : FreeImage_ConvertTo24Bits(dib.get()));
            other.reset(FreeImage_ColorQuantize(rgb ? rgb.get() : dib.get(), FIQ_WUQUANT));
        }
        if (!other) {
            return refuse("the format of \"" + full + "\" cannot store " + std::to_string(pixels.getNumChannels()) +
                          "-channel pixels");
        }
        // The assignment unloads the original bitmap; dib then owns the converted one, so the call
        // below is the same in both cases.
        dib = std::move(other);
    }
    int flags = fif == FIF_JPEG ? jpegQuality(quality) : 0;
    return ofSaveBitmap(dib.get(), fif, full, flags, reason);
}

void ofImage::setFromPixels(const ofPixels& source) {
    // Passing the image its own pixels changes nothing, and the texture is not marked for refresh
    // either; that remains the job of update().
    if (&source == &pixels) return;
    pixels = source;
    // The rest of the class takes three- and four-channel pixels as red first: luma() weighs them
    // so and the texture is uploaded as GL_RGB or GL_RGBA.
    if (pixels.getPixelFormat() == OF_PIXELS_BGR) pixels.swapRgb();
    if (pixels.getPixelFormat() == OF_PIXELS_GRAY_ALPHA) {
        ofPixels rgba;
        rgba.allocate(pixels.getWidth(), pixels.getHeight(), OF_PIXELS_RGBA);
        if (rgba.isAllocated()) {
            const unsigned char* s = pixels.data();
            unsigned char* d = rgba.data();
            for (size_t i = 0, n = size_t(pixels.getWidth()) * pixels.getHeight(); i < n; ++i, s += 2, d += 4) {
                d[0] = d[1] = d[2] = s[0];
                d[3] = s[1];
            }
        }
        // If the RGBA buffer could not be allocated, this moves an empty one in, so the image ends
        // up empty and not in a two-channel layout.
        pixels = std::move(rgba);
    }
    textureDirty_ = true;
}

void ofImage::setFromPixels(const unsigned char* data, int width, int height, ofImageType type) {
    pixels.setFromPixels(data, width, height, channelsOfType(type));
    textureDirty_ = true;
}

void ofImage::setImageType(int type) {
    int want = channelsOfType(type);
    assert(want != 0 && "setImageType() takes OF_IMAGE_GRAYSCALE, OF_IMAGE_COLOR or OF_IMAGE_COLOR_ALPHA");
    int have = pixels.getNumChannels();
    // Asking for the type the image already has costs nothing and does not trigger a new upload.
    // In release builds an unknown type also ends here, with the image unchanged.
    if (want == 0 || !pixels.isAllocated() || want == have) return;
    ofPixels out;
    out.allocate(pixels.getWidth(), pixels.getHeight(), want);
    if (!out.isAllocated()) return;  // logged; the image stays as it was
    const unsigned char* s = pixels.data();
    unsigned char* d = out.data();
    // Source and target advance by different steps, hence the separate buffer. Grey 100 to RGBA
    // gives 100, 100, 100, 255; RGBA to RGB drops alpha without blending it in.
    for (size_t i = 0, n = size_t(pixels.getWidth()) * pixels.getHeight(); i < n; ++i, s += have, d += want) {
        if (want == 1) {
            d[0] = have == 1 ? s[0] : luma(s);
            continue;
        }
        if (have == 1) d[0] = d[1] = d[2] = s[0];
        else {
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
        }
        if (want == 4) d[3] = have == 4 ? s[3] : 255;
    }
    pixels = std::move(out);
    textureDirty_ = true;
}

void ofImage::resize(int width, int height) {
    if (width <= 0 || height <= 0) {
        ofLogError("ofImage", "resize(): invalid size " + std::to_string(width) + "x" + std::to_string(height));
        return;
    }
    if (!pixels.isAllocated() || (width == pixels.getWidth() && height == pixels.getHeight())) return;
    installMessageHandler();
    Bitmap dib = pixelsToBitmap(pixels);
    // Skipped when the first bitmap could not be made, so both failures reach the one error branch
    // below.
    Bitmap scaled(dib ? FreeImage_Rescale(dib.get(), width, height, FILTER_CATMULLROM) : nullptr);
    ofPixels out;
    if (!scaled || !bitmapToPixels(scaled.get(), out)) {
        ofLogError("ofImage", "resize(): cannot resize to " + std::to_string(width) + "x" + std::to_string(height) +
                                  ": " + reasonOr("not enough memory"));
        return;
    }
    // Replaced only once the whole chain has succeeded; after a failure the image keeps its old
    // size and content.
    pixels = std::move(out);
    textureDirty_ = true;
}

void ofImage::clear() {
    pixels.clear();
    releaseTexture();
    textureDirty_ = true;
}

void ofImage::setTextureEnabled(bool enabled) {
    useTexture_ = enabled;
    // The pixels stay, and the dirty flag set below makes the next draw after re-enabling upload
    // them again.
    if (!enabled) releaseTexture();
    textureDirty_ = true;
}

void ofImage::update() { textureDirty_ = true; }

// Const because draw() reaches it through uploadTexture(); it touches only the mutable texture
// fields and leaves textureDirty_ to its callers.
void ofImage::releaseTexture() const {
    if (texture_ != 0) {
        // Only the owning context may delete the name; with none current the window
        // and its objects are gone already.
        if (ofCurrentContext() == textureContext_) glDeleteTextures(1, &texture_);
        texture_ = 0;
    }
    textureContext_ = nullptr;
    textureWidth_ = textureHeight_ = textureChannels_ = 0;
}

// True means texture_ holds the current pixels and is valid in the current context. The caller
// must have checked that the pixels are allocated.
bool ofImage::uploadTexture() const {
    const void* context = ofCurrentContext();
    if (!context) return false;
    if (texture_ != 0 && textureContext_ != context) {
        // Drawn in another context than before: that texture is not visible here.
        texture_ = 0;
        textureWidth_ = textureHeight_ = textureChannels_ = 0;
        textureDirty_ = true;
    }
    if (!textureDirty_) return texture_ != 0;
    // Cleared before the attempt, so a picture that cannot be uploaded is logged once and not at
    // every frame; later draws return false until something marks the texture dirty again.
    textureDirty_ = false;

    int w = pixels.getWidth();
    int h = pixels.getHeight();
    int channels = pixels.getNumChannels();
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    if (w > maxSize || h > maxSize) {
        ofLogError("ofImage", "draw(): " + std::to_string(w) + "x" + std::to_string(h) +
                                  " is larger than the graphics driver's largest texture (" + std::to_string(maxSize) + ")");
        releaseTexture();
        return false;
    }
    GLenum format = channels == 1 ? GL_LUMINANCE : channels == 3 ? GL_RGB : GL_RGBA;
    GLint internal = channels == 1 ? GL_LUMINANCE8 : channels == 3 ? GL_RGB8 : GL_RGBA8;

    // The caller's texture binding and unpack alignment are remembered here and put back before
    // returning, since drawing code elsewhere may depend on them.
    GLint previous = 0, unpack = 4;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpack);
    // Rows are packed without padding. With GL's default alignment of 4, a row of 5 RGB pixels
    // would be read as 16 bytes instead of 15, skewing the picture and running past the buffer.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Empties errors left by earlier GL calls, so that the check after the upload sees only its
    // own.
    while (glGetError() != GL_NO_ERROR) {
    }
    // Same size and channel count: the existing storage is overwritten, which avoids reallocating
    // it for images that change every frame. Any difference redefines the texture under the same
    // name.
    if (texture_ != 0 && w == textureWidth_ && h == textureHeight_ && channels == textureChannels_) {
        glBindTexture(GL_TEXTURE_2D, texture_);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, format, GL_UNSIGNED_BYTE, pixels.data());
    } else {
        if (texture_ == 0) glGenTextures(1, &texture_);
        // Recorded before the upload is known to have worked, because releaseTexture() needs it to
        // delete the new name if an error follows.
        textureContext_ = context;
        glBindTexture(GL_TEXTURE_2D, texture_);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexImage2D(GL_TEXTURE_2D, 0, internal, w, h, 0, format, GL_UNSIGNED_BYTE, pixels.data());
        textureWidth_ = w;
        textureHeight_ = h;
        textureChannels_ = channels;
    }
    GLenum err = glGetError();
    glPixelStorei(GL_UNPACK_ALIGNMENT, unpack);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
    if (err != GL_NO_ERROR) {
        ofLogError("ofImage", "draw(): cannot make a texture of " + std::to_string(w) + "x" + std::to_string(h) +
                                  ": GL error " + std::to_string(err));
        releaseTexture();
        return false;
    }
    return true;
}

void ofImage::draw(float x, float y, float w, float h) const {
    if (!useTexture_ || !pixels.isAllocated()) return;
    if (!uploadTexture()) return;
    ofDrawTextureQuad(texture_, x, y, w, h);
}

bool ofImageFileSize(const std::string& path, uint64_t& width, uint64_t& height) {
    // Zeroed first, so every false return leaves 0 x 0 as promised.
    width = height = 0;
    installMessageHandler();
    const Decodable plan = checkBeforeDecoding(ofToDataPath(path));
    if (!plan.refusal.empty() || plan.width == 0 || plan.height == 0) return false;
    width = plan.width;
    height = plan.height;
    return true;
}
