// The look at a project file before it is loaded (its tables, and SQLite's quick check of
// every page), on a project of 100,000 stored glyphs, against opening and loading it.
//
//   build/bin/project_check
#include "StoredGlyphs.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

namespace {
using benchglyphs::StoredProject;

// Closed, as a project is when the user loads it: its log is folded into the file.
const StoredProject& project() {
    static const std::unique_ptr<StoredProject> p = [] {
        auto made = std::make_unique<StoredProject>(100000, "project_check", benchglyphs::kAnalysisSizes);
        made->db.close();
        return made;
    }();
    return *p;
}

void setFileSize(benchmark::State& state) {
    state.counters["file_MiB"] = static_cast<double>(std::filesystem::file_size(project().path())) / (1 << 20);
}

void BM_CheckProjectFile(benchmark::State& state) {
    const std::string& path = project().path();
    for (auto _ : state) {
        const ProjectFileCheck check = ProjectDatabase::checkFile(path);
        if (check.state != ProjectFileCheck::Project) state.SkipWithError(check.message(path).c_str());
    }
    setFileSize(state);
}
BENCHMARK(BM_CheckProjectFile)->Unit(benchmark::kMillisecond);

// What a load does after the look: open (which looks again), the settings and the count.
void BM_OpenAndLoadProject(benchmark::State& state) {
    const std::string& path = project().path();
    for (auto _ : state) {
        ProjectDatabase db;
        db.open(path);
        ProjectSettings settings;
        db.loadInfo(settings);
        benchmark::DoNotOptimize(settings.AnalyzedCount.load());
    }
    setFileSize(state);
}
BENCHMARK(BM_OpenAndLoadProject)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
