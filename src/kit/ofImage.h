// An image in memory (loaded and saved through FreeImage) with an optional texture.
#pragma once

#include "ofBaseDraws.h"
#include "ofGL.h"
#include "ofPixels.h"

#include <cstdint>
#include <string>

struct FIBITMAP;

// The most pixels (width times height) a picture may have to be loaded: room for the
// largest camera photographs (about 150 million) and long panoramas, while a decoded
// picture and its 8-bit copy still fit in a desktop's memory. Larger ones are refused
// from their header, before anything is decoded.
constexpr uint64_t ofImageMaxPixels = 200000000;

// Why loadImage would refuse the picture file at path before decoding it, in plain words
// (for a picture too large: its size and the limit), or empty when it would decode it:
// the file must be one FreeImage reads, and its header (read without decoding pixels,
// see readImageHeader) must be whole and give at most ofImageMaxPixels. A relative path
// is taken inside the data folder. Any thread.
std::string ofImageLoadRefusal(const std::string& path);

// Writes a FreeImage bitmap in the given format (a FREE_IMAGE_FORMAT) with the format's
// flags, whole or not at all (AtomicFileWriter): true only when every byte reached the
// file, it was closed without error and it stands under path. On failure path keeps
// what it held before, nothing partial is left beside it, and reason (when given) says
// why in plain words. Any thread.
bool ofSaveBitmap(FIBITMAP* bitmap, int format, const std::string& path, int flags, std::string* reason = nullptr);

enum ofImageType { OF_IMAGE_GRAYSCALE = 0, OF_IMAGE_COLOR = 1, OF_IMAGE_COLOR_ALPHA = 2 };

// Main thread or worker thread, each with its own images: the texture belongs to the
// context that was current when the image was first drawn, and is freed only while a
// context is current (an image destroyed after the window is gone just drops it).
class ofImage : public ofBaseDraws {
public:
    ofImage() = default;
    ~ofImage() override;
    ofImage(const ofImage&) = delete;
    ofImage& operator=(const ofImage&) = delete;

    // Loads any format FreeImage reads (png, jpg/jpeg, gif, bmp, tiff and the rest; the
    // content decides, else the extension); a relative path is taken inside the data
    // folder. Every depth (16-bit, palette, grey, alpha) comes in as 8-bit channels:
    // grey, RGB or RGBA. A file that cannot be read, or that ofImageLoadRefusal refuses,
    // leaves the image empty, logs why and returns false; reason, when given, says why
    // in plain words (for a picture too large: its size and the limit).
    bool loadImage(const std::string& path) { return loadImage(path, nullptr); }
    bool loadImage(const std::string& path, std::string* reason);
    // File type from the extension; quality 0 is the best (0 to 4, for JPEG). A relative
    // path is taken inside the data folder. Written whole or not at all (ofSaveBitmap).
    // Logs and returns false on failure; reason, when given, says why.
    bool saveImage(const std::string& path, int quality = 0) const { return saveImage(path, quality, nullptr); }
    bool saveImage(const std::string& path, int quality, std::string* reason) const;

    // Copies the pixels; B, G, R becomes R, G, B and grey with alpha becomes RGBA.
    void setFromPixels(const ofPixels& pixels);
    void setFromPixels(const unsigned char* data, int width, int height, ofImageType type);
    // Converts the pixels to grey, RGB or RGBA (OF_IMAGE_*); grey is the Rec. 601 luma.
    void setImageType(int type);
    // Resamples to the new size (Catmull-Rom); a size of 0 or less is logged and ignored.
    void resize(int width, int height);
    // Frees pixels and texture.
    void clear();

    // Without a texture the image is not drawn; turning it off frees the texture.
    void setTextureEnabled(bool enabled);

    bool isAllocated() const { return pixels.isAllocated(); }
    float width() const override { return static_cast<float>(pixels.getWidth()); }
    float height() const override { return static_cast<float>(pixels.getHeight()); }
    using ofBaseDraws::draw;
    // Uploads the texture when the pixels changed, then draws it in the current colour.
    void draw(float x, float y, float w, float h) const override;

    // The pixels. After changing them directly, the texture is refreshed at the next draw
    // only through update().
    ofPixels pixels;
    void update();

private:
    void releaseTexture() const;
    bool uploadTexture() const;

    bool useTexture_ = true;
    mutable GLuint texture_ = 0;
    mutable bool textureDirty_ = true;
    mutable const void* textureContext_ = nullptr;  // the context that owns texture_
    mutable int textureWidth_ = 0;
    mutable int textureHeight_ = 0;
    mutable int textureChannels_ = 0;
};

// The size of the picture at path as loadImage would give it, read from the file's header
// without decoding pixels. False, with 0 x 0, for whatever ofImageLoadRefusal refuses
// (a missing file, one that is no picture or has no size, one of more than ofImageMaxPixels). A relative path is taken inside
// the data folder. Any thread.
bool ofImageFileSize(const std::string& path, uint64_t& width, uint64_t& height);
