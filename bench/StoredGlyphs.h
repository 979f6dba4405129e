// A project file full of stored glyphs, as the drawing benchmarks read it.
#pragma once

#include "ProjectDatabase.h"
#include "RandomGlyphs.h"
#include "SqliteStatement.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace benchglyphs {

// Glyph sizes, as the em's share of the picture width (log-uniform between the two).
struct GlyphSizes {
    float smallest, largest;
};
// From specks to 40 % of the picture: glyphs pile up, their ink boxes cover the
// picture about 250 times over.
constexpr GlyphSizes kPiledSizes{0.004f * 0.6827f, 0.6f * 0.6827f};
// As an analysis leaves 100,000 glyphs: each placed where the picture is still free,
// so their ink boxes cover it about once (0.05 % to 1.6 % of the width).
constexpr GlyphSizes kAnalysisSizes{0.0005f, 0.016f};

// Glyphs as an analysis stores them: mostly characters, some words, sizes between the
// two shares, any angle, anywhere in a square picture (0..1 both ways).
inline std::vector<PlacementRecord> makeGlyphs(int n, GlyphSizes sizes = kPiledSizes) {
    GlyphScatter how;
    how.seed = 12345;
    for (char16_t c : std::u16string(u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789&@%#"))
        how.texts.emplace_back(1, c);
    how.words = {u"coffee", u"picture", u"glyph", u"typography", u"mosaic", u"RIVOZEVOVO", u"cat"};
    how.wordShare = 0.15f;
    how.smallestEm = sizes.smallest;
    how.largestEm = sizes.largest;
    how.angleFrom = -3.14159265f;
    how.angleTo = 3.14159265f;
    how.sizeAndRange = true;
    return scatterGlyphs(n, how);
}

// A project file of n glyphs in a temporary folder, removed with the object.
class StoredProject {
public:
    explicit StoredProject(int n, const char* name = "bench", GlyphSizes sizes = kPiledSizes) {
        std::string tmpl = (std::filesystem::temp_directory_path() / (std::string(name) + "-XXXXXX")).string();
        if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
        folder_ = tmpl;
        path_ = folder_ + "/bench.osproj";
        db.open(path_);
        std::vector<PlacementRecord> glyphs = makeGlyphs(n, sizes);
        run("BEGIN");
        for (const PlacementRecord& g : glyphs) db.insert(g);
        run("COMMIT");
    }
    ~StoredProject() {
        db.close();
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }
    StoredProject(const StoredProject&) = delete;
    StoredProject& operator=(const StoredProject&) = delete;

    const std::string& path() const { return path_; }
    const std::string& folder() const { return folder_; }

    ProjectDatabase db;

private:
    void run(const char* sql) {
        std::unique_ptr<sqlitepp::SqliteStatement> st(db.getConnection().createStatement(sql));
        st->execute();
    }
    std::string folder_;
    std::string path_;
};

}  // namespace benchglyphs
