// Speed of the analysis engine alone: coffee.png at palette width 600 with the default
// settings and a fixed seed, for a fixed number of placed glyphs and for a fixed time.
//
// Run inside an X server, e.g.
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bin/analysis
// The worker's progress lines go to /dev/null while it runs; the figures are printed by
// the benchmark (counters) and, for the coverage over time, on standard error.
#include "ProjectDatabase.h"
#include "ProjectSettings.h"
#include "ThreadContext.h"
#include "ofxTarsinoMain.h"
#include "ofxTrueTypeFontUL2.h"

#include <GLFW/glfw3.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t seed = 42;
constexpr int glyphTarget = 2000;
constexpr double wallSeconds = 5.0;

ofxTrueTypeFontUL2& analysisFont() {
    static ofxTrueTypeFontUL2 font;
    static bool loaded = font.loadFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 512, false, true, 0.3f,
                                       0, false, "") ||
                         font.loadFont("sans-serif", 512, false, true, 0.3f, 0, false, "");
    if (!loaded) throw std::runtime_error("cannot load the analysis font");
    return font;
}

bool initGl() {
    static bool ok = [] {
        if (!glfwInit()) return false;
        glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 2);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 1);
        return createThreadWindow(false);
    }();
    return ok;
}

// Sends standard output (the worker's progress lines) to /dev/null for a scope.
class QuietStdout {
public:
    QuietStdout() {
        std::fflush(stdout);
        saved_ = dup(1);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        close(null);
    }
    ~QuietStdout() {
        std::fflush(stdout);
        dup2(saved_, 1);
        close(saved_);
    }
    QuietStdout(const QuietStdout&) = delete;
    QuietStdout& operator=(const QuietStdout&) = delete;

private:
    int saved_;
};

// A fresh project file with the default settings on coffee.png at width 600.
struct BenchProject {
    std::filesystem::path dir;
    ProjectDatabase db;
    ProjectSettings settings;

    BenchProject() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "analysis-bench-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
        dir = tmpl;
        db.open((dir / "bench.osproj").string());
        settings.srcImageName = std::string(TEST_PICTURES_DIR) + "/coffee.png";
        settings.srcWidth = 600;
        settings.srcHeight = 400;
    }
    ~BenchProject() {
        db.close();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

void waitUntilEnded(ofxTarsinoMain& engine) {
    while (engine.running || engine.isThreadAlive()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void report(benchmark::State& state, const ofxTarsinoMain& engine, const ProjectSettings& settings,
            double seconds) {
    const ofxTarsinoMain::Profile p = engine.profile();
    state.counters["glyphs"] = static_cast<double>(engine.placedCount());
    state.counters["glyphs_per_s"] = static_cast<double>(engine.placedCount()) / seconds;
    state.counters["steps_per_s"] = static_cast<double>(engine.stepCount()) / seconds;
    state.counters["sizes_per_s"] = static_cast<double>(p.sizesTried) / seconds;
    state.counters["coverage_pct"] = 100.0 * settings.AnalyzedRate.load();
    state.counters["draw_readback_s"] = p.drawSeconds;
    state.counters["ink_box_s"] = p.inkSeconds;
    state.counters["scan_s"] = p.scanSeconds;
    state.counters["run_s"] = seconds;
    std::fprintf(stderr, "drawing and read-back per glyph level (pixels, sizes, ms each, s total):\n");
    for (int i = 0; i < ofxTarsinoMain::glyphLevelCount; ++i) {
        if (p.levelSizes[i] == 0) continue;
        std::fprintf(stderr, "  %5d  %6llu  %7.3f  %6.3f\n", 2 << i, static_cast<unsigned long long>(p.levelSizes[i]),
                     1000.0 * p.levelSeconds[i] / static_cast<double>(p.levelSizes[i]), p.levelSeconds[i]);
    }
}

// The engine on the project, with the fixed seed and its timers on.
void wire(ofxTarsinoMain& engine, BenchProject& project) {
    engine.font = &analysisFont();
    engine.settings = &project.settings;
    engine.database = &project.db;
    engine.setSeed(seed);
    engine.setProfiling(true);
}

void BM_PlaceGlyphs(benchmark::State& state) {
    if (!initGl()) {
        state.SkipWithError("no X server or OpenGL");
        return;
    }
    for (auto _ : state) {
        BenchProject project;
        ofxTarsinoMain engine;
        wire(engine, project);
        engine.setPlacementLimit(glyphTarget);
        double seconds;
        {
            QuietStdout quiet;
            const auto start = Clock::now();
            engine.start(true);
            waitUntilEnded(engine);
            seconds = std::chrono::duration<double>(Clock::now() - start).count();
        }
        state.SetIterationTime(seconds);
        if (!engine.errorMessage().empty()) {
            state.SkipWithError(engine.errorMessage().c_str());
            return;
        }
        report(state, engine, project.settings, seconds);
    }
}

void BM_FixedTime(benchmark::State& state) {
    if (!initGl()) {
        state.SkipWithError("no X server or OpenGL");
        return;
    }
    for (auto _ : state) {
        BenchProject project;
        ofxTarsinoMain engine;
        wire(engine, project);
        std::vector<std::pair<double, float>> coverage;
        std::vector<uint64_t> placed;
        double seconds;
        {
            QuietStdout quiet;
            const auto start = Clock::now();
            engine.start(true);
            for (int tick = 1; tick <= static_cast<int>(wallSeconds * 2); ++tick) {
                std::this_thread::sleep_until(start + std::chrono::milliseconds(500 * tick));
                coverage.emplace_back(0.5 * tick, project.settings.AnalyzedRate.load());
                placed.push_back(engine.placedCount());
            }
            engine.stop();
            waitUntilEnded(engine);
            seconds = std::chrono::duration<double>(Clock::now() - start).count();
        }
        state.SetIterationTime(seconds);
        std::fprintf(stderr, "coverage over time (s, glyphs, %%):\n");
        for (size_t i = 0; i < coverage.size(); ++i) {
            std::fprintf(stderr, "  %4.1f  %6llu  %6.2f\n", coverage[i].first,
                         static_cast<unsigned long long>(placed[i]), 100.0 * coverage[i].second);
        }
        report(state, engine, project.settings, seconds);
    }
}

} // namespace

BENCHMARK(BM_PlaceGlyphs)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_FixedTime)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);

BENCHMARK_MAIN();
