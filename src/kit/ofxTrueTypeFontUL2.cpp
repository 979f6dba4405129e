// Fonts: faces and fallbacks, layout with wrapping, ink boxes, outline and texture drawing.
//
// Threads: one mutex per font guards the faces, the shaper, every cache and the
// counters. Measuring holds it for the whole call. Drawing outlines holds it while it
// lays out the text and copies the cached triangles, moved into place, into a buffer
// of the calling thread; the GL calls run after it is released, so two threads that
// draw in their own contexts share only that CPU work. Textured drawing is for the
// main thread only (its atlas lives in the main context).
#include "ofxTrueTypeFontUL2.h"

#include "FontFace.h"
#include "GlyphAtlas.h"
#include "OutlineTessellator.h"
#include "TextShaper.h"
#include "ofGL.h"
#include "ofLog.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace {
const char* const kModule = "ofxTrueTypeFontUL2";

// Sizes beyond this are refused: an em of more than 13,000 pixels helps nobody and
// FreeType's 26.6 sizes overflow long before memory does.
constexpr int kMaxFontSize = 10000;

// Detail levels: the drawn scale (device pixels per font pixel) rounded up to a power
// of two from 2^kMinLevel to 2^kMaxLevel. Larger scales use the finest level.
constexpr int kMinLevel = -12;
constexpr int kMaxLevel = 6;

// Triangle cache policy: when its vertex data passes this, the whole cache is dropped
// and refills from the glyphs in use (a run draws a small set of texts over and over).
constexpr size_t kMaxMeshBytes = 64u << 20;

struct Placed {
    uint32_t glyph;
    uint16_t face;
    float x, y;
};

// Drops malformed sequences: they have no character to draw.
void decodeUtf8(const std::string& in, std::u16string& out) {
    out.clear();
    size_t i = 0, n = in.size();
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(in[i]);
        uint32_t cp = 0;
        size_t len = 0;
        if (c < 0x80) { cp = c; len = 1; }
        else if ((c & 0xE0) == 0xC0) { cp = c & 0x1F; len = 2; }
        else if ((c & 0xF0) == 0xE0) { cp = c & 0x0F; len = 3; }
        else if ((c & 0xF8) == 0xF0) { cp = c & 0x07; len = 4; }
        else { ++i; continue; }
        if (i + len > n) break;
        bool ok = true;
        for (size_t k = 1; k < len; ++k) {
            unsigned char d = static_cast<unsigned char>(in[i + k]);
            if ((d & 0xC0) != 0x80) { ok = false; break; }
            cp = (cp << 6) | (d & 0x3F);
        }
        static const uint32_t minimum[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (!ok || cp < minimum[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) { ++i; continue; }
        i += len;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
}

// Device pixels per unit of the current matrices at the origin (the larger axis).
float currentDeviceScale() {
    GLfloat mv[16], pr[16];
    GLint vp[4];
    glGetFloatv(GL_MODELVIEW_MATRIX, mv);
    glGetFloatv(GL_PROJECTION_MATRIX, pr);
    glGetIntegerv(GL_VIEWPORT, vp);
    auto m = [&](int row, int col) {  // (projection × model-view), column-major storage
        float s = 0;
        for (int k = 0; k < 4; ++k) s += pr[k * 4 + row] * mv[col * 4 + k];
        return s;
    };
    float w = std::fabs(m(3, 3));
    if (w < 1e-12f) w = 1;
    float hw = static_cast<float>(vp[2]) * 0.5f, hh = static_cast<float>(vp[3]) * 0.5f;
    float sx = std::hypot(m(0, 0) * hw, m(1, 0) * hh) / w;
    float sy = std::hypot(m(0, 1) * hw, m(1, 1) * hh) / w;
    float s = std::max(sx, sy);
    return std::isfinite(s) && s > 0 ? s : 1.0f;
}

int detailLevel(float deviceScale) {
    int level = static_cast<int>(std::ceil(std::log2(deviceScale)));
    return std::clamp(level, kMinLevel, kMaxLevel);
}
}

struct ofxTrueTypeFontUL2::Impl {
    mutable std::mutex mutex;
    FtLibrary ft;
    std::vector<std::unique_ptr<FontFace>> faces;  // [0] the main face, then fallbacks
    TextShaper shaper;
    OutlineTessellator tessellator;
    GlyphAtlas atlas;
    std::unordered_map<uint64_t, std::vector<float>> meshes;
    size_t meshBytes = 0;
    ofxTrueTypeFontUL2Stats stats;

    int fontSize = 0;
    int dpi = 96;
    float pixelsPerEm = 0;
    bool antialiased = true;
    float simplifyAmt = 0.3f;
    bool wordBreak = true;
    bool proportional = false;

    // Reused from call to call so that warm calls do not allocate.
    std::u16string utf16;
    std::vector<Placed> placed;
    std::vector<float> scratchMesh;

    bool loaded() const { return !faces.empty(); }
    float lineHeight() const { return faces.empty() ? 0.0f : faces[0]->lineHeight(); }

    void clearCaches() {
        shaper.clear();
        meshes.clear();
        meshBytes = 0;
        atlas.reset();
    }

    void layout(const std::u16string& text, float x, float y, float width, float height, int align);
    // The placed glyphs' ink boxes, or their outline boxes, joined.
    ofRectangle inkBox(float x, float y, bool outlines = false);
    ofRectangle measure(const std::u16string& text, const std::string* utf8, float x, float y, float width,
                        float height, int align, bool outlines, const char* caller);
    const std::vector<float>& mesh(uint16_t face, uint32_t glyph, int level);
};

// Lines break at '\n' and, with a width, before the first glyph whose advance would
// pass it; with word break on, after the last space before that glyph when the line
// has one. A line is never left empty, so a glyph wider than the width stands alone.
// With a height, lines whose baseline lies below y + height are left out.
void ofxTrueTypeFontUL2::Impl::layout(const std::u16string& text, float x, float y, float width, float height,
                                      int align) {
    placed.clear();
    const std::vector<ShapedGlyph>& g = shaper.shape(text, faces);
    const float lh = lineHeight();
    const size_t n = g.size();
    int line = 0;
    size_t i = 0;
    while (true) {
        size_t end = i;
        while (end < n && g[end].kind != ShapedGlyph::LineBreak) ++end;
        size_t s = i;
        do {
            const float baseline = y + static_cast<float>(line) * lh;
            if (height > 0 && baseline > y + height) return;
            size_t e = end, next = end;
            if (width > 0 && s < end) {
                const float start = g[s].pen;
                for (size_t j = s + 1; j < end; ++j) {
                    if (g[j].pen + g[j].advance - start <= width) continue;
                    size_t b = j;
                    while (b > s + 1 && g[b].cluster == g[b - 1].cluster) --b;  // keep clusters whole
                    e = next = b;
                    if (wordBreak) {
                        for (size_t k = j; k > s; --k) {
                            if (g[k].space) {
                                e = k;
                                next = k + 1;
                                break;
                            }
                        }
                    }
                    break;
                }
            }
            if (s < e) {
                size_t last = e;
                while (last > s && g[last - 1].space) --last;
                float lineWidth = last > s ? g[last - 1].pen + g[last - 1].advance - g[s].pen : 0.0f;
                float lineX = align == UL2_TEXT_ALIGN_RIGHT ? x + width - lineWidth : x;
                for (size_t j = s; j < e; ++j) {
                    // The missing glyph (of a character no face has) keeps its advance
                    // but is neither drawn nor measured.
                    if (g[j].space || g[j].glyph == 0) continue;
                    placed.push_back({g[j].glyph, g[j].face, lineX + g[j].pen - g[s].pen + g[j].dx, baseline + g[j].dy});
                }
            }
            ++line;
            s = next;
        } while (s < end);
        if (end >= n) return;
        i = end + 1;
    }
}

ofRectangle ofxTrueTypeFontUL2::Impl::inkBox(float x, float y, bool outlines) {
    bool any = false;
    float l = 0, t = 0, r = 0, b = 0;
    for (const Placed& p : placed) {
        FontFace& face = *faces[p.face];
        const GlyphBox& box = outlines ? face.outlineBox(p.glyph) : face.glyphBox(p.glyph);
        if (box.empty) continue;
        float gl = p.x + box.left, gt = p.y + box.top, gr = p.x + box.right, gb = p.y + box.bottom;
        if (!any) {
            l = gl; t = gt; r = gr; b = gb;
            any = true;
        } else {
            l = std::min(l, gl); t = std::min(t, gt); r = std::max(r, gr); b = std::max(b, gb);
        }
    }
    // Text without ink measures empty at the pen.
    if (!any) return ofRectangle(x, y, 0, 0);
    return ofRectangle(l, t, r - l, b - t);
}

const std::vector<float>& ofxTrueTypeFontUL2::Impl::mesh(uint16_t face, uint32_t glyph, int level) {
    uint64_t key = (static_cast<uint64_t>(face) << 40) | (static_cast<uint64_t>(level - kMinLevel) << 32) | glyph;
    auto it = meshes.find(key);
    if (it != meshes.end()) {
        ++stats.meshCacheHits;
        return it->second;
    }
    auto t0 = std::chrono::steady_clock::now();
    scratchMesh.clear();
    FontFace& f = *faces[face];
    FT_Face ftFace = f.ftFace();
    if (FT_Load_Glyph(ftFace, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0 &&
        ftFace->glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
        // Tolerance in device pixels, turned into font pixels at this level's scale.
        float tolerance = std::max(simplifyAmt, 0.02f) / std::ldexp(1.0f, level);
        if (!tessellator.tessellate(ftFace->glyph->outline, f.unitScale(), tolerance, scratchMesh)) {
            ofLogWarning(kModule, "cannot tessellate glyph " + std::to_string(glyph));
        }
    }
    size_t bytes = scratchMesh.size() * sizeof(float);
    if (meshBytes + bytes > kMaxMeshBytes) {
        meshes.clear();
        meshBytes = 0;
    }
    meshBytes += bytes;
    ++stats.tessellations;
    stats.tessellationNanos += static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0).count());
    return meshes.emplace(key, std::vector<float>(scratchMesh.begin(), scratchMesh.end())).first->second;
}

ofxTrueTypeFontUL2::ofxTrueTypeFontUL2() : impl_(std::make_unique<Impl>()) {}

ofxTrueTypeFontUL2::~ofxTrueTypeFontUL2() = default;

bool ofxTrueTypeFontUL2::loadFont(const std::string& filenameOrFamily, int size, bool antialiased,
                                  bool makeContours, float simplifyAmt, int dpi, bool useTexture,
                                  const std::string& extra) {
    // Outlines and bitmaps both come from the face on demand, so makeContours and
    // useTexture only say what the caller means to draw; extra is not used.
    (void)makeContours;
    (void)useTexture;
    (void)extra;
    unloadFont();
    std::string error;
    {
        std::lock_guard<std::mutex> guard(impl_->mutex);
        Impl& d = *impl_;
        if (size <= 0 || size > kMaxFontSize) {
            error = "unsupported font size " + std::to_string(size) + " for \"" + filenameOrFamily + "\"";
        } else if (dpi < 0 || dpi > 10000) {
            error = "unsupported resolution " + std::to_string(dpi);
        } else {
            int faceIndex = 0;
            std::string file = resolveFontFile(filenameOrFamily, faceIndex);
            if (file.empty()) {
                error = "no font found for \"" + filenameOrFamily + "\"";
            } else {
                d.dpi = dpi == 0 ? 96 : dpi;
                d.pixelsPerEm = static_cast<float>(size) * static_cast<float>(d.dpi) / 72.0f;
                auto face = FontFace::open(d.ft.get(), file, faceIndex, d.pixelsPerEm, 0.0f, error);
                if (face) {
                    d.faces.push_back(std::move(face));
                    d.fontSize = size;
                    d.antialiased = antialiased;
                    d.simplifyAmt = std::isfinite(simplifyAmt) ? simplifyAmt : 0.3f;
                }
            }
        }
    }
    if (!error.empty()) {
        ofLogError(kModule, "loadFont - " + error);
        return false;
    }
    return true;
}

void ofxTrueTypeFontUL2::unloadFont() {
    std::lock_guard<std::mutex> guard(impl_->mutex);
    impl_->clearCaches();
    impl_->faces.clear();
    impl_->fontSize = 0;
    impl_->pixelsPerEm = 0;
    impl_->stats = ofxTrueTypeFontUL2Stats();
}

bool ofxTrueTypeFontUL2::isLoaded() const {
    std::lock_guard<std::mutex> guard(impl_->mutex);
    return impl_->loaded();
}

bool ofxTrueTypeFontUL2::addFont(const std::string& filename, float scale, float shift, float lineHeightShift,
                                 int faceIndex, const std::string& extra) {
    // The line height stays the main face's; extra is not used.
    (void)lineHeightShift;
    (void)extra;
    std::string error;
    {
        std::lock_guard<std::mutex> guard(impl_->mutex);
        Impl& d = *impl_;
        if (!d.loaded()) {
            error = "no main face loaded";
        } else if (!std::isfinite(scale) || scale <= 0 || !std::isfinite(shift) || scale * d.pixelsPerEm > 1e5f) {
            // A zero, negative or infinite scale (a face whose "A" measured nothing)
            // would give glyphs of no size or of infinite size.
            error = "unusable scale " + std::to_string(scale) + " or shift " + std::to_string(shift);
        } else {
            int index = faceIndex;
            std::string file = resolveFontFile(filename, index);
            if (file.empty()) {
                error = "no font found";
            } else {
                auto face = FontFace::open(d.ft.get(), file, index, d.pixelsPerEm * scale,
                                           shift * static_cast<float>(d.fontSize), error);
                if (face) {
                    d.faces.push_back(std::move(face));
                    d.shaper.clear();
                }
            }
        }
    }
    if (!error.empty()) {
        ofLogError(kModule, "addFont - \"" + filename + "\": " + error);
        return false;
    }
    return true;
}

void ofxTrueTypeFontUL2::setProportional(bool on) {
    std::lock_guard<std::mutex> guard(impl_->mutex);
    impl_->proportional = on;
    impl_->shaper.setProportional(on);
}

void ofxTrueTypeFontUL2::setWordBreak(bool on) {
    std::lock_guard<std::mutex> guard(impl_->mutex);
    impl_->wordBreak = on;
}

std::u16string ofxTrueTypeFontUL2::missingCharacters(const std::u16string& text) const {
    std::u16string missing;
    std::lock_guard<std::mutex> guard(impl_->mutex);
    impl_->shaper.missingCharacters(text, impl_->faces, missing);
    return missing;
}

float ofxTrueTypeFontUL2::getLineHeight() const {
    std::lock_guard<std::mutex> guard(impl_->mutex);
    return impl_->lineHeight();
}

int ofxTrueTypeFontUL2::getFontSize() const {
    std::lock_guard<std::mutex> guard(impl_->mutex);
    return impl_->fontSize;
}

ofxTrueTypeFontUL2Stats ofxTrueTypeFontUL2::getStats() const {
    std::lock_guard<std::mutex> guard(impl_->mutex);
    ofxTrueTypeFontUL2Stats s = impl_->stats;
    s.shapedTexts = impl_->shaper.shapedTexts();
    s.cachedMeshes = impl_->meshes.size();
    s.cachedMeshBytes = impl_->meshBytes;
    return s;
}

void ofxTrueTypeFontUL2::resetStats() {
    std::lock_guard<std::mutex> guard(impl_->mutex);
    impl_->stats = ofxTrueTypeFontUL2Stats();
}

// Lays out the text (UTF-8 when utf8 is given) and joins its glyphs' boxes, under the lock;
// an unloaded font logs in the caller's name.
ofRectangle ofxTrueTypeFontUL2::Impl::measure(const std::u16string& text, const std::string* utf8, float x, float y,
                                              float width, float height, int align, bool outlines,
                                              const char* caller) {
    {
        std::lock_guard<std::mutex> guard(mutex);
        if (loaded()) {
            if (utf8) decodeUtf8(*utf8, utf16);
            layout(utf8 ? utf16 : text, x, y, width, height, align);
            return inkBox(x, y, outlines);
        }
    }
    ofLogError(kModule, std::string("ofxTrueTypeFontUL2::") + caller + " - font not allocated");
    return ofRectangle(0, 0, 0, 0);
}

ofRectangle ofxTrueTypeFontUL2::getStringBoundingBox(const std::u16string& text, float x, float y, float width,
                                                     float height, int align) const {
    return impl_->measure(text, nullptr, x, y, width, height, align, false, "getStringBoundingBox");
}

ofRectangle ofxTrueTypeFontUL2::getStringBoundingBox(const std::string& utf8, float x, float y, float width,
                                                     float height, int align) const {
    return impl_->measure(std::u16string(), &utf8, x, y, width, height, align, false, "getStringBoundingBox");
}

ofRectangle ofxTrueTypeFontUL2::getStringOutlineBox(const std::u16string& text, float x, float y, float width,
                                                    float height, int align) const {
    return impl_->measure(text, nullptr, x, y, width, height, align, true, "getStringOutlineBox");
}

namespace {
// Triangles of the calling thread's last outline drawing, ready for GL.
thread_local std::vector<float> shapeVertices;

void emitTriangles(const std::vector<float>& v) {
    if (v.size() < 6) return;
    GLboolean texturing = glIsEnabled(GL_TEXTURE_2D);
    if (texturing) glDisable(GL_TEXTURE_2D);
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    GLint arrayBuffer = 0;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &arrayBuffer);
    if (arrayBuffer != 0) glBindBuffer(GL_ARRAY_BUFFER, 0);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(2, GL_FLOAT, 0, v.data());
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(v.size() / 2));
    glPopClientAttrib();
    if (arrayBuffer != 0) glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(arrayBuffer));
    if (texturing) glEnable(GL_TEXTURE_2D);
}
}

void ofxTrueTypeFontUL2::drawStringAsShapes(const std::u16string& text, float x, float y, float width,
                                            float height, int align) const {
    if (text.empty()) return;
    const int level = detailLevel(currentDeviceScale());
    std::vector<float>& out = shapeVertices;
    out.clear();
    {
        std::lock_guard<std::mutex> guard(impl_->mutex);
        Impl& d = *impl_;
        if (!d.loaded()) return;
        d.layout(text, x, y, width, height, align);
        for (const Placed& p : d.placed) {
            const std::vector<float>& m = d.mesh(p.face, p.glyph, level);
            size_t base = out.size();
            out.resize(base + m.size());
            for (size_t k = 0; k < m.size(); k += 2) {
                out[base + k] = m[k] + p.x;
                out[base + k + 1] = m[k + 1] + p.y;
            }
        }
        d.stats.drawnTriangles += out.size() / 6;
    }
    emitTriangles(out);
}

void ofxTrueTypeFontUL2::drawStringAsShapes(const std::string& utf8, float x, float y, float width, float height,
                                            int align) const {
    thread_local std::u16string text;
    decodeUtf8(utf8, text);
    drawStringAsShapes(text, x, y, width, height, align);
}

namespace {
struct TexturedQuads {
    std::vector<float> vertices;   // x, y, u, v; six vertices a quad
    std::vector<GLuint> textures;  // one per quad
    std::vector<float> batch;
};
TexturedQuads texturedQuads;  // main thread only
}

void ofxTrueTypeFontUL2::drawString(const std::u16string& text, float x, float y, float width, float height,
                                    int align) const {
    if (text.empty()) return;
    TexturedQuads& q = texturedQuads;
    q.vertices.clear();
    q.textures.clear();
    {
        std::lock_guard<std::mutex> guard(impl_->mutex);
        Impl& d = *impl_;
        if (!d.loaded()) return;
        d.atlas.beginDraw();
        d.layout(text, x, y, width, height, align);
        for (const Placed& p : d.placed) {
            const GlyphAtlas::Entry& e = d.atlas.get(*d.faces[p.face], p.face, p.glyph, d.antialiased);
            if (e.page < 0) continue;
            // Whole-pixel pens keep small text crisp.
            float x0 = std::round(p.x) + e.left, y0 = std::round(p.y) + e.top;
            float x1 = x0 + e.width, y1 = y0 + e.height;
            const float quad[24] = {x0, y0, e.u0, e.v0, x1, y0, e.u1, e.v0, x1, y1, e.u1, e.v1,
                                    x0, y0, e.u0, e.v0, x1, y1, e.u1, e.v1, x0, y1, e.u0, e.v1};
            q.vertices.insert(q.vertices.end(), quad, quad + 24);
            q.textures.push_back(d.atlas.texture(e.page));
        }
    }
    if (q.textures.empty()) return;

    glPushAttrib(GL_ENABLE_BIT | GL_TEXTURE_BIT | GL_COLOR_BUFFER_BIT);
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    GLint arrayBuffer = 0;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &arrayBuffer);
    if (arrayBuffer != 0) glBindBuffer(GL_ARRAY_BUFFER, 0);
    // Glyph coverage is alpha: without blending the quads would show as boxes, so
    // blending is switched on (the kit's usual mode) when the caller has it off.
    if (!glIsEnabled(GL_BLEND)) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    // One draw per texture page, in first-use order.
    size_t quads = q.textures.size();
    for (size_t first = 0; first < quads; ++first) {
        GLuint tex = q.textures[first];
        if (tex == 0) continue;
        q.batch.clear();
        for (size_t k = first; k < quads; ++k) {
            if (q.textures[k] != tex) continue;
            q.batch.insert(q.batch.end(), q.vertices.begin() + static_cast<ptrdiff_t>(k * 24),
                           q.vertices.begin() + static_cast<ptrdiff_t>(k * 24 + 24));
            q.textures[k] = 0;
        }
        glBindTexture(GL_TEXTURE_2D, tex);
        glVertexPointer(2, GL_FLOAT, 4 * sizeof(float), q.batch.data());
        glTexCoordPointer(2, GL_FLOAT, 4 * sizeof(float), q.batch.data() + 2);
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(q.batch.size() / 4));
    }
    glPopClientAttrib();
    if (arrayBuffer != 0) glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(arrayBuffer));
    glPopAttrib();
}

void ofxTrueTypeFontUL2::drawString(const std::string& utf8, float x, float y, float width, float height,
                                    int align) const {
    thread_local std::u16string text;
    decodeUtf8(utf8, text);
    drawString(text, x, y, width, height, align);
}
