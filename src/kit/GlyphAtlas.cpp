// Glyph texture pages: shelf packing of FreeType bitmaps.
#include "GlyphAtlas.h"

#include <GL/glx.h>

#include <algorithm>
#include <cstring>

// Renders glyphs with FreeType on first use and keeps them in alpha texture pages, returning
// texture coordinates and offsets from the pen. get() looks in the cache, and on a miss place()
// reserves a cell, adding a page when none has room, and the bitmap is uploaded there. beginDraw()
// has to come before get() in a drawing, because it ties the cache to the current GLX context and
// empties it when the context has changed. Textures are deleted only while their own context is
// current; otherwise reset just forgets them.
GlyphAtlas::~GlyphAtlas() { reset(); }

void GlyphAtlas::reset() {
    // Deleting names in a context other than their own would hit someone else's.
    if (context_ && glXGetCurrentContext() == context_) {
        for (auto& p : pages_) glDeleteTextures(1, &p.texture);
    }
    pages_.clear();
    entries_.clear();
    context_ = nullptr;
}

void GlyphAtlas::beginDraw() {
    void* current = glXGetCurrentContext();
    // The page limit is checked only here, so a single drawing may go past it. That way pages are
    // not deleted while entries from the same drawing still refer to them.
    if (current != context_ || static_cast<int>(pages_.size()) > kMaxPages) {
        reset();
        context_ = current;
    }
}

int GlyphAtlas::newPage(int w, int h) {
    Page p;
    p.width = w;
    p.height = h;
    glGenTextures(1, &p.texture);
    GLint previous = 0;
    // The caller's texture binding and unpack alignment are saved and put back, so adding a page
    // in the middle of a drawing does not disturb its state.
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glBindTexture(GL_TEXTURE_2D, p.texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Texture storage starts undefined, so the page is filled with zeros. The padding around
    // glyphs then stays transparent when linear filtering reads across a glyph's edge.
    scratch_.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
    GLint align = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &align);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA, w, h, 0, GL_ALPHA, GL_UNSIGNED_BYTE, scratch_.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, align);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
    pages_.push_back(p);
    return static_cast<int>(pages_.size()) - 1;
}

// Reserves a cell one pixel larger than the glyph on each side and returns the glyph's own corner
// inside it. False means that the glyph exceeds the driver's largest texture.
bool GlyphAtlas::place(int w, int h, int& page, int& x, int& y) {
    const int pad = 1;
    if (w + 2 * pad > kPageSize || h + 2 * pad > kPageSize) {
        // A glyph larger than a page gets a page of its own, if the driver allows it.
        GLint maxSize = 0;
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
        if (w + 2 * pad > maxSize || h + 2 * pad > maxSize) return false;
        page = newPage(w + 2 * pad, h + 2 * pad);
        // The width test below already skips most oversized pages, but one exactly kPageSize wide
        // and taller would pass it; with shelfY at the bottom, the height test rejects it.
        pages_[static_cast<size_t>(page)].shelfY = h + 2 * pad;  // full
        x = pad;
        y = pad;
        return true;
    }
    for (int i = 0; i <= static_cast<int>(pages_.size()); ++i) {
        // Reaching the page count means no existing page had room, so one is added and tried in
        // this same pass. The reference p is taken afterwards because push_back may move the
        // pages.
        if (i == static_cast<int>(pages_.size())) newPage(kPageSize, kPageSize);
        Page& p = pages_[static_cast<size_t>(i)];
        if (p.width != kPageSize) continue;
        if (p.shelfX + w + 2 * pad > p.width) {  // next shelf
            // The new shelf starts below the tallest cell of the old one, and the space left at
            // the old shelf's right end is not used again.
            p.shelfY += p.shelfHeight;
            p.shelfX = 0;
            p.shelfHeight = 0;
        }
        if (p.shelfY + h + 2 * pad > p.height) continue;
        page = i;
        // For example, a 10 by 12 glyph takes a 12 by 14 cell: with shelfX at 24 it is drawn at x
        // 25, and the next cell starts at 36.
        x = p.shelfX + pad;
        y = p.shelfY + pad;
        p.shelfX += w + 2 * pad;
        p.shelfHeight = std::max(p.shelfHeight, h + 2 * pad);
        return true;
    }
    return false;
}

const GlyphAtlas::Entry& GlyphAtlas::get(FontFace& face, uint16_t faceIndex, uint32_t glyph, bool antialiased) {
    // The face index sits above the 32 glyph bits, so face 2 with glyph 5 gives 0x200000005. The
    // antialiased flag is not part of the key: a cached glyph comes back as it was first rendered
    // until the next reset.
    uint64_t key = (static_cast<uint64_t>(faceIndex) << 32) | glyph;
    auto it = entries_.find(key);
    if (it != entries_.end()) return it->second;
    // Stored as it is when the glyph is blank, fails to load or cannot be placed, so the work is
    // not repeated on each request.
    Entry e;
    FT_Face ft = face.ftFace();
    FT_Int32 flags = FT_LOAD_RENDER | (antialiased ? FT_LOAD_TARGET_LIGHT : FT_LOAD_TARGET_MONO);
    if (FT_Load_Glyph(ft, glyph, flags) == 0 && ft->glyph->bitmap.width > 0 && ft->glyph->bitmap.rows > 0) {
        const FT_Bitmap& bm = ft->glyph->bitmap;
        int w = static_cast<int>(bm.width), h = static_cast<int>(bm.rows);
        int page = 0, x = 0, y = 0;
        if (place(w, h, page, x, y)) {
            // Bitmaps come as 8-bit grey or 1-bit mono; textures take 8-bit alpha.
            scratch_.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
            for (int r = 0; r < h; ++r) {
                // Rows are stepped by pitch, not by width, since FreeType may pad them.
                const unsigned char* src = bm.buffer + static_cast<ptrdiff_t>(r) * bm.pitch;
                unsigned char* dst = scratch_.data() + static_cast<size_t>(r) * static_cast<size_t>(w);
                if (bm.pixel_mode == FT_PIXEL_MODE_MONO) {
                    // The leftmost pixel is the highest bit: column 10 is in byte 1 under the mask
                    // 0x80 >> 2 = 0x20.
                    for (int c = 0; c < w; ++c) dst[c] = (src[c >> 3] & (0x80 >> (c & 7))) ? 255 : 0;
                } else if (bm.pixel_mode == FT_PIXEL_MODE_GRAY) {
                    std::memcpy(dst, src, static_cast<size_t>(w));
                } else {
                    std::memset(dst, 0, static_cast<size_t>(w));
                }
            }
            const Page& p = pages_[static_cast<size_t>(page)];
            GLint previous = 0, align = 4;
            glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
            glGetIntegerv(GL_UNPACK_ALIGNMENT, &align);
            glBindTexture(GL_TEXTURE_2D, p.texture);
            // Rows in scratch_ are packed without gaps; with an alignment of 4, a 13-pixel row
            // would be read as 16 bytes and the glyph would come out slanted.
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, w, h, GL_ALPHA, GL_UNSIGNED_BYTE, scratch_.data());
            glPixelStorei(GL_UNPACK_ALIGNMENT, align);
            glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
            e.page = page;
            // The coordinates cover the glyph without its padding and are divided by this page's
            // own size, since oversized pages differ.
            e.u0 = static_cast<float>(x) / static_cast<float>(p.width);
            e.v0 = static_cast<float>(y) / static_cast<float>(p.height);
            e.u1 = static_cast<float>(x + w) / static_cast<float>(p.width);
            e.v1 = static_cast<float>(y + h) / static_cast<float>(p.height);
            e.left = static_cast<float>(ft->glyph->bitmap_left);
            // FreeType measures bitmap_top upwards from the baseline, so a value of 30 becomes -30
            // with y down.
            e.top = -static_cast<float>(ft->glyph->bitmap_top);
            e.width = static_cast<float>(w);
            e.height = static_cast<float>(h);
        }
    }
    return entries_.emplace(key, e).first->second;
}
