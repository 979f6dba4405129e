// Drawing a project's stored glyphs as filled outlines into a 5000 × 5000 tile through the
// project database: glyphs per second, the share of the time spent tessellating, and peak memory.
//
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bin/draw_glyphs
#include "AnalysisFont.h"
#include "StoredGlyphs.h"
#include "TestFonts.h"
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
const std::string kFont = dejaVuFont("DejaVuSans.ttf");
constexpr int kTile = 5000;
using benchglyphs::StoredProject;

StoredProject& project(int n) {
    static std::map<int, std::unique_ptr<StoredProject>> projects;
    auto& p = projects[n];
    if (!p) p = std::make_unique<StoredProject>(n, "draw_glyphs");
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
    if (!loadAnalysisFont(font, kFont)) {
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
            loadAnalysisFont(font, kFont);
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
