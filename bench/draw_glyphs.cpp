// Drawing a project's stored glyphs as filled outlines into a 5000 × 5000 tile through the
// project database: glyphs per second, the share of the time spent tessellating, and peak memory.
//
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bin/draw_glyphs
#include "ProjectDatabase.h"
#include "SqliteStatement.h"
#include "ofFbo.h"
#include "ofGL.h"
#include "ofxTrueTypeFontUL2.h"

#include <GLFW/glfw3.h>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {
const char* const kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr int kTile = 5000;
constexpr float kAnalysisWidth = 1000;

// Glyphs as an analysis leaves them: mostly characters, some words, sizes from a few
// pixels to most of the tile, any angle, anywhere.
std::vector<PlacementRecord> makeGlyphs(int n) {
    const std::u16string chars = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789&@%#";
    const std::u16string words[] = {u"coffee", u"picture", u"glyph", u"typography", u"mosaic", u"RIVOZEVOVO", u"cat"};
    std::mt19937 rng(12345);
    std::uniform_real_distribution<float> unit(0, 1), angle(-3.14159265f, 3.14159265f);
    std::vector<PlacementRecord> out(static_cast<size_t>(n));
    for (auto& s : out) {
        s.tex = unit(rng) < 0.15f ? words[rng() % 7] : std::u16string(1, chars[rng() % chars.size()]);
        float scale = std::exp(std::log(0.004f) + unit(rng) * (std::log(0.6f) - std::log(0.004f))) / kAnalysisWidth;
        float a = angle(rng), c = std::cos(a) * scale, sn = std::sin(a) * scale;
        float m[16] = {c, sn, 0, 0, -sn, c, 0, 0, 0, 0, 1, 0, unit(rng), unit(rng), 0, 1};
        std::copy(m, m + 16, s.m);
        s.r = unit(rng);
        s.g = unit(rng);
        s.b = unit(rng);
        s.fontSize = scale * 512;
        s.colRange = static_cast<int>(unit(rng) * 100);
    }
    return out;
}

// A project file of n glyphs in a temporary folder, made once per size and reused.
class StoredProject {
public:
    explicit StoredProject(int n) {
        std::string tmpl = (std::filesystem::temp_directory_path() / "draw_glyphs-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
        folder_ = tmpl;
        db.open(folder_ + "/bench.osproj");
        std::vector<PlacementRecord> glyphs = makeGlyphs(n);
        run("BEGIN");
        for (const PlacementRecord& g : glyphs) db.insert(g);
        run("COMMIT");
    }
    ~StoredProject() {
        db.close();
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }

    ProjectDatabase db;

private:
    void run(const char* sql) {
        std::unique_ptr<sqlitepp::SqliteStatement> st(db.getConnection().createStatement(sql));
        st->execute();
    }
    std::string folder_;
};

StoredProject& project(int n) {
    static std::map<int, std::unique_ptr<StoredProject>> projects;
    auto& p = projects[n];
    if (!p) p = std::make_unique<StoredProject>(n);
    return *p;
}

// As every caller draws them: the whole picture across the tile's width, colours on,
// no filters; glFinish so the driver's queued work counts too.
void drawStored(const ofxTrueTypeFontUL2& font, ofFbo& target, ProjectDatabase& db) {
    db.drawAll(font, target, true, 0, 0, 0, 0, 0);
    glFinish();
}

double peakRssMiB() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return static_cast<double>(ru.ru_maxrss) / 1024.0;
}

ofFbo& tile() {
    static ofFbo fbo;
    if (!fbo.isAllocated()) fbo.allocate(kTile, kTile, GL_RGB);
    return fbo;
}

// cold: every run starts from a freshly loaded font (empty caches); warm: the same
// font draws the same glyphs again.
void drawGlyphs(benchmark::State& state, bool cold) {
    const int n = static_cast<int>(state.range(0));
    ProjectDatabase& glyphs = project(n).db;
    ofxTrueTypeFontUL2 font;
    if (!font.loadFont(kFont, 512, false, true, 0.3f, 0, false, "")) {
        state.SkipWithError("cannot load the font");
        return;
    }
    ofFbo& target = tile();
    if (!target.isAllocated()) {
        state.SkipWithError("cannot allocate the tile");
        return;
    }
    if (!cold) drawStored(font, target, glyphs);
    uint64_t tessNanos = 0, totalNanos = 0, tessellations = 0, triangles = 0;
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            font.loadFont(kFont, 512, false, true, 0.3f, 0, false, "");
            state.ResumeTiming();
        }
        font.resetStats();
        auto t0 = std::chrono::steady_clock::now();
        drawStored(font, target, glyphs);
        totalNanos += static_cast<uint64_t>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0).count());
        ofxTrueTypeFontUL2Stats s = font.getStats();
        tessNanos += s.tessellationNanos;
        tessellations += s.tessellations;
        triangles += s.drawnTriangles;
    }
    const double runs = static_cast<double>(state.iterations());
    // Wall time of the drawing itself (the GL driver renders on its own threads).
    state.counters["glyphs_per_s"] = totalNanos ? static_cast<double>(n) * runs * 1e9 / static_cast<double>(totalNanos) : 0.0;
    state.counters["triangles"] = static_cast<double>(triangles) / runs;
    state.counters["tess_share_pct"] = totalNanos ? 100.0 * static_cast<double>(tessNanos) / static_cast<double>(totalNanos) : 0.0;
    state.counters["tessellations"] = static_cast<double>(tessellations) / runs;
    state.counters["cached_MiB"] = static_cast<double>(font.getStats().cachedMeshBytes) / (1024.0 * 1024.0);
    state.counters["peak_rss_MiB"] = peakRssMiB();
}

void BM_DrawGlyphsCold(benchmark::State& state) { drawGlyphs(state, true); }
void BM_DrawGlyphsWarm(benchmark::State& state) { drawGlyphs(state, false); }
}

BENCHMARK(BM_DrawGlyphsCold)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DrawGlyphsWarm)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
    if (!glfwInit()) {
        std::fprintf(stderr, "draw_glyphs: no display (run it under xvfb-run)\n");
        return 1;
    }
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 2);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 1);
    GLFWwindow* window = glfwCreateWindow(64, 64, "draw_glyphs", nullptr, nullptr);
    if (!window) {
        std::fprintf(stderr, "draw_glyphs: cannot create an OpenGL context\n");
        glfwTerminate();
        return 1;
    }
    glfwMakeContextCurrent(window);
    int rc = 0;
    if (!ofInitGL()) {
        rc = 1;
    } else {
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }
    tile().release();
    glfwDestroyWindow(window);
    glfwTerminate();
    return rc;
}
