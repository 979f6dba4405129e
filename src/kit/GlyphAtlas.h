// Glyph bitmaps packed into OpenGL alpha textures for textured text.
//
// Lives in the OpenGL context that was current when it first uploaded; used only on
// that context's thread (the main thread). When another context is found current,
// the old textures are forgotten (that context is gone or not ours) and rebuilt.
#pragma once

#include "FontFace.h"
#include "ofGL.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

class GlyphAtlas {
public:
    struct Entry {
        int page = -1;                 // -1: nothing to draw (blank or too large)
        float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
        float left = 0, top = 0;       // bitmap offset from the pen, y down
        float width = 0, height = 0;
    };

    GlyphAtlas() = default;
    ~GlyphAtlas();
    GlyphAtlas(const GlyphAtlas&) = delete;
    GlyphAtlas& operator=(const GlyphAtlas&) = delete;

    // Call at the start of each draw: adopts the current context and applies the
    // policy when full (more than kMaxPages pages: everything is dropped and glyphs
    // are rendered again as they are drawn).
    void beginDraw();
    // The glyph's entry, rendering and uploading it on first use.
    const Entry& get(FontFace& face, uint16_t faceIndex, uint32_t glyph, bool antialiased);
    GLuint texture(int page) const { return pages_[static_cast<size_t>(page)].texture; }
    // Deletes the textures when their context is current, else forgets them.
    void reset();

    static constexpr int kPageSize = 1024;
    static constexpr int kMaxPages = 16;

private:
    struct Page {
        GLuint texture = 0;
        int width = 0, height = 0;
        int shelfX = 0, shelfY = 0, shelfHeight = 0;
    };
    bool place(int w, int h, int& page, int& x, int& y);
    int newPage(int w, int h);

    void* context_ = nullptr;
    std::vector<Page> pages_;
    std::unordered_map<uint64_t, Entry> entries_;
    std::vector<unsigned char> scratch_;
};
