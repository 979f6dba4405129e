// Speed of the analysis engine alone: coffee.png with the default settings and a fixed
// seed, for a fixed number of placed glyphs (palette widths 600 and 1200) and for a fixed
// time (palette 600), each on one core and unpinned. The one-core runs happen in a child
// process pinned to one core before OpenGL starts, so that the renderer's own threads
// share that core too, as under taskset.
//
// Run inside an X server, e.g.
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bin/analysis [--cores=one|all|both]
// The worker's progress lines go to /dev/null while it runs; the figures are printed by
// the benchmark (counters) and, for the coverage over time, on standard error.
//
// The fixed-count runs also check the stored rows (every column) against a checksum of
// the same run recorded earlier: a change that moves a single glyph fails the benchmark.
#include "GlyphTableChecksum.h"
#include "ProjectDatabase.h"
#include "ProjectSettings.h"
#include "TestFonts.h"
#include "ThreadContext.h"
#include "ofxTarsinoMain.h"
#include "ofxTrueTypeFontUL2.h"

#include <GLFW/glfw3.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t seed = 42;
constexpr int glyphTarget = 2000;
constexpr double wallSeconds = 10.0;

// FNV-1a of every column of the first 2000 stored rows of the seeded run, as the engine
// placed them before the candidate scan learned to skip runs of covered cells, recorded
// under Xvfb with Debian 12's Mesa 22.3.6 (llvmpipe), FreeType 2.12.1, DejaVu Sans 2.37 and
// FreeImage 3.18.0. The stored glyphs follow the rasteriser, the font outlines and the
// decoded picture: when one of them changes, check that the engine itself has not, then
// copy the checksums that
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bin/analysis --cores=one --benchmark_filter=PlaceGlyphs
// prints on standard error ("stored rows checksum ...") into this table.
struct RecordedRun {
    int palette;
    uint64_t checksum;
};
constexpr RecordedRun recordedRuns[] = {
    {600, 0x87f2bfd532d92367ull},
    {1200, 0x087b9edee0f3014bull},
};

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

// A fresh project file with the default settings on coffee.png at the given width.
struct BenchProject {
    std::filesystem::path dir;
    ProjectDatabase db;
    ProjectSettings settings;

    explicit BenchProject(int palette) {
        std::string tmpl = (std::filesystem::temp_directory_path() / "analysis-bench-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
        dir = tmpl;
        db.open((dir / "bench.osproj").string());
        settings.srcImageName = std::string(TEST_PICTURES_DIR) + "/coffee.png";
        settings.srcWidth = palette;
        settings.srcHeight = palette * 2 / 3;
        // As the editor does before a run: the run then writes its statistics into this
        // row with every batch of glyphs, which the figures include.
        db.saveInfo(settings);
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
    state.counters["mask_s"] = p.maskSeconds;
    state.counters["scan_place_s"] = p.scanPlaceSeconds;
    state.counters["candidates_M"] = static_cast<double>(p.candidates) / 1e6;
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

void placeGlyphs(benchmark::State& state, int palette) {
    if (!initGl()) {
        state.SkipWithError("no X server or OpenGL");
        return;
    }
    for (auto _ : state) {
        BenchProject project(palette);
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
        const uint64_t checksum = glyphTableChecksum(project.db, glyphTarget);
        std::fprintf(stderr, "stored rows checksum (palette %d, %d glyphs): 0x%016llx\n", palette, glyphTarget,
                     static_cast<unsigned long long>(checksum));
        for (const RecordedRun& recorded : recordedRuns) {
            if (recorded.palette != palette || recorded.checksum == 0) continue;
            state.counters["rows_identical"] = checksum == recorded.checksum;
            if (checksum != recorded.checksum) {
                state.SkipWithError("the stored rows differ from the recorded run of the same seed");
                return;
            }
        }
    }
}

void fixedTime(benchmark::State& state, int palette) {
    if (!initGl()) {
        state.SkipWithError("no X server or OpenGL");
        return;
    }
    for (auto _ : state) {
        BenchProject project(palette);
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
        // The count at the deadline, not after the step that was running when it came.
        state.counters["glyphs_in_time"] = placed.empty() ? 0.0 : static_cast<double>(placed.back());
    }
}

void registerRuns(const std::string& cores) {
    for (int palette : {600, 1200}) {
        benchmark::RegisterBenchmark(("PlaceGlyphs/palette:" + std::to_string(palette) + "/cores:" + cores).c_str(),
                                     [palette](benchmark::State& state) { placeGlyphs(state, palette); })
            ->Unit(benchmark::kSecond)
            ->UseManualTime()
            ->Iterations(1);
    }
    benchmark::RegisterBenchmark(("FixedTime/palette:600/seconds:10/cores:" + cores).c_str(),
                                 [](benchmark::State& state) { fixedTime(state, 600); })
        ->Unit(benchmark::kSecond)
        ->UseManualTime()
        ->Iterations(1);
}

int runRegistered(int argc, char** argv, const std::string& cores) {
    registerRuns(cores);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// Pins the calling process to the first core it may use, as `taskset -c <core>` would.
bool pinToOneCore() {
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof(allowed), &allowed) != 0) return false;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (!CPU_ISSET(cpu, &allowed)) continue;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        return sched_setaffinity(0, sizeof(one), &one) == 0;
    }
    return false;
}

} // namespace

// --cores=one runs pinned to one core, --cores=all unpinned, --cores=both (the default)
// first the one-core runs in a pinned child process, then the unpinned ones. The pinning
// happens before anything starts a thread or OpenGL.
int main(int argc, char** argv) {
    std::string cores = "both";
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--cores=", 8) == 0) {
            cores = argv[i] + 8;
        } else {
            args.push_back(argv[i]);
        }
    }
    if (cores != "one" && cores != "all" && cores != "both") {
        std::fprintf(stderr, "analysis: --cores takes one, all or both\n");
        return 1;
    }
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);
    if (cores == "one" || cores == "both") {
        std::fflush(nullptr);
        const pid_t child = cores == "both" ? fork() : 0;
        if (child < 0) {
            std::perror("analysis: fork");
            return 1;
        }
        if (child == 0) {
            if (!pinToOneCore()) {
                std::perror("analysis: cannot pin to one core");
                return 1;
            }
            return runRegistered(count, args.data(), "one");
        }
        int status = 0;
        if (waitpid(child, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return 1;
    }
    return runRegistered(count, args.data(), "all");
}
