// Font faces on FreeType and HarfBuzz; family names through fontconfig.
#include "FontFace.h"

#include FT_OUTLINE_H
#include FT_BBOX_H
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <mutex>
#include <sys/stat.h>

// Opens font faces from memory, measures their glyphs and turns family names into font files.
// FontFace::open reads the whole file and gives the same bytes to FreeType and HarfBuzz; glyph
// boxes are then computed on first request and cached without a lock. The fontconfig lookup is
// separate and guarded by a process-wide mutex. If FreeType fails to start, the library stays null
// and open reports it. An FtLibrary must outlive the faces opened with it, since FT_Done_FreeType
// also destroys them.
FtLibrary::FtLibrary() {
    if (FT_Init_FreeType(&lib_) != 0) lib_ = nullptr;
}

FtLibrary::~FtLibrary() {
    if (lib_) FT_Done_FreeType(lib_);
}

namespace {
bool readFile(const std::string& path, std::vector<unsigned char>& out) {
    struct stat st {};
    // On Linux a directory can be opened as a stream, so anything but a regular file is refused
    // first. stat follows symbolic links, so a link to a font file passes.
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.resize(static_cast<size_t>(st.st_size));
    if (!out.empty()) in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size()));
    return static_cast<bool>(in) || in.eof();
}
}

std::unique_ptr<FontFace> FontFace::open(FT_Library lib, const std::string& path, int faceIndex,
                                         float pixelsPerEm, float yShift, std::string& error) {
    if (!lib) {
        error = "FreeType is not available";
        return nullptr;
    }
    // Owned from the start, so each early return below runs the destructor, which skips whichever
    // handle is still null.
    std::unique_ptr<FontFace> face(new FontFace());
    if (!readFile(path, face->data_)) {
        error = "cannot read font file \"" + path + "\"";
        return nullptr;
    }
    // FreeType does not copy the bytes, so data_ must not be resized or changed once this call is
    // made.
    if (FT_New_Memory_Face(lib, face->data_.data(), static_cast<FT_Long>(face->data_.size()), faceIndex,
                           &face->ft_) != 0) {
        face->ft_ = nullptr;
        error = "not a font file: \"" + path + "\"";
        return nullptr;
    }
    // A zero units_per_EM must stop here because unitScale_ is computed by dividing by it.
    if (!FT_IS_SCALABLE(face->ft_) || face->ft_->units_per_EM == 0) {
        error = "font has no outlines: \"" + path + "\"";
        return nullptr;
    }
    FT_Select_Charmap(face->ft_, FT_ENCODING_UNICODE);
    // Bitmaps for textures are rendered at the face's pixel size (72 dpi: 1 pt = 1 px).
    FT_Set_Char_Size(face->ft_, 0, static_cast<FT_F26Dot6>(pixelsPerEm * 64.0f + 0.5f), 72, 72);

    // The blob only borrows data_: read-only mode makes no copy, and there is no destroy callback.
    hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(face->data_.data()),
                                     static_cast<unsigned>(face->data_.size()), HB_MEMORY_MODE_READONLY,
                                     nullptr, nullptr);
    hb_face_t* hbFace = hb_face_create(blob, static_cast<unsigned>(faceIndex));
    // HarfBuzz objects are reference counted: the face keeps the blob and the font keeps the face.
    // Dropping the local references leaves hb_ as the one handle to release.
    hb_blob_destroy(blob);
    face->hb_ = hb_font_create(hbFace);
    hb_face_destroy(hbFace);
    int upem = face->ft_->units_per_EM;
    // The scale is what one em measures in HarfBuzz positions, so with the factor 16 an advance of
    // 600 font units is reported as 9600.
    hb_font_set_scale(face->hb_, upem * kHbSubunits, upem * kHbSubunits);

    face->pixelsPerEm_ = pixelsPerEm;
    face->unitScale_ = pixelsPerEm / static_cast<float>(upem);
    face->yShift_ = yShift;
    return face;
}

// This body runs before the members are destroyed, so data_ still exists while both libraries let
// go of it.
FontFace::~FontFace() {
    if (hb_) hb_font_destroy(hb_);
    if (ft_) FT_Done_Face(ft_);
}

float FontFace::lineHeight() const { return static_cast<float>(ft_->height) * unitScale_; }

// A glyph that fails to load or has no outline, such as a space, is cached too, with both boxes
// empty. Returned references stay valid as the cache grows, since unordered_map does not move its
// elements.
const FontFace::GlyphBoxes& FontFace::boxes(uint32_t glyph) {
    auto it = boxes_.find(glyph);
    if (it != boxes_.end()) return it->second;
    GlyphBoxes found;
    // In font units, y up; the boxes are in pixels, y down.
    auto toPixels = [this](const FT_BBox& bb, GlyphBox& box) {
        box.left = static_cast<float>(bb.xMin) * unitScale_;
        box.right = static_cast<float>(bb.xMax) * unitScale_;
        // Flipping the axis makes yMax the top: at a unitScale_ of 0.5, yMax 700 and yMin -200
        // become top -350 and bottom 100.
        box.top = -static_cast<float>(bb.yMax) * unitScale_;
        box.bottom = -static_cast<float>(bb.yMin) * unitScale_;
        box.empty = false;
    };
    // FT_LOAD_NO_SCALE keeps the points in font units, so the pixel size set in open() has no
    // effect on the boxes.
    if (FT_Load_Glyph(ft_, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0 &&
        ft_->glyph->format == FT_GLYPH_FORMAT_OUTLINE && ft_->glyph->outline.n_points > 0) {
        FT_BBox bb;
        if (FT_Outline_Get_BBox(&ft_->glyph->outline, &bb) == 0 && bb.xMax > bb.xMin && bb.yMax > bb.yMin) {
            toPixels(bb, found.ink);
            FT_Outline_Get_CBox(&ft_->glyph->outline, &bb);
            toPixels(bb, found.outline);
        }
    }
    return boxes_.emplace(glyph, found).first->second;
}

namespace {
bool looksLikePath(const std::string& s) {
    if (s.find('/') != std::string::npos || s.find('\\') != std::string::npos) return true;
    auto dot = s.rfind('.');
    if (dot == std::string::npos) return false;
    // Only the text after the last dot counts: "Foo.TTF" is taken as a path, while "Foo 1.5" has
    // the extension "5" and stays a family name.
    std::string ext = s.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext == "ttf" || ext == "otf" || ext == "ttc" || ext == "otc" || ext == "pfb" || ext == "woff";
}

bool fileExists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// fontconfig's own configuration is loaded once per process.
std::mutex fontconfigMutex;
}

std::string resolveFontFile(const std::string& nameOrPath, int& faceIndex) {
    if (nameOrPath.empty()) return std::string();
    if (fileExists(nameOrPath) || looksLikePath(nameOrPath)) return nameOrPath;

    std::lock_guard<std::mutex> guard(fontconfigMutex);
    if (!FcInit()) return std::string();
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(nameOrPath.c_str()));
    if (!pattern) return std::string();
    // Asks for scalable fonts because FontFace::open refuses a face without outlines.
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    // fontconfig returns the closest font it has, so a match may belong to another family than the
    // one asked for.
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    std::string file;
    if (match) {
        FcChar8* path = nullptr;
        if (FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path) {
            // The string belongs to match and must be copied before the pattern is destroyed.
            file = reinterpret_cast<const char*>(path);
            int index = 0;
            // faceIndex is written only here, so the caller must set it beforehand for paths and
            // for matches without an index.
            if (FcPatternGetInteger(match, FC_INDEX, 0, &index) == FcResultMatch) faceIndex = index;
        }
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return file;
}
