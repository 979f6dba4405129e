// Rendering 100,000 stored glyphs to 10000 × 10000 (four tile images and the big image)
// through the render screen, frame by frame as the program runs it, against the floor of
// PNG-encoding that one picture alone with the same encoder and flags, in the same run.
// Prints both times, their ratio, where the render's time went and the peak memory of each.
//
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bin/render
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bin/render --benchmark_filter=Reference
//
// The second line also renders every glyph into every tile (no culling) and checks that
// all five output files decode to the same pixels.
#include "DialogTestBackend.h"
#include "RenderBitmap.h"
#include "RenderView.h"
#include "StoredGlyphs.h"
#include "TestFonts.h"
#include "ofAppRunner.h"
#include "ofGraphics.h"
#include "ofImage.h"
#include "ofxTrueTypeFontUL2.h"

#include <FreeImage.h>
#include <GLFW/glfw3.h>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {
constexpr int kGlyphs = 100000;
constexpr int kSize = 10000;
constexpr int kMargin = 20;
const char* const kOutputs[] = {"no_0_pos0x0.png", "no_1_pos1x0.png", "no_2_pos0x1.png", "no_3_pos1x1.png",
                                "final.png"};

using Clock = std::chrono::steady_clock;
double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// CPU time of the whole process (the driver's rasteriser threads included).
double processCpuSeconds() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
           static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) * 1e-6;
}

// Peak resident memory since the last reset, from the kernel's high-water mark.
void resetPeakMemory() {
    std::ofstream("/proc/self/clear_refs") << "5";
}
double statusMiB(const char* field) {
    std::ifstream status("/proc/self/status");
    const size_t n = std::strlen(field);
    for (std::string line; std::getline(status, line);)
        if (line.compare(0, n, field) == 0) return std::stod(line.substr(n)) / 1024.0;
    return 0;
}
double peakMemoryMiB() { return statusMiB("VmHWM:"); }
double residentMiB() { return statusMiB("VmRSS:"); }

// The tables: 0 as an analysis leaves them, 1 piled up as draw_glyphs draws them.
benchglyphs::GlyphSizes tableSizes(int table) {
    return table == 0 ? benchglyphs::kAnalysisSizes : benchglyphs::kPiledSizes;
}

benchglyphs::StoredProject& project(int table) {
    static std::unique_ptr<benchglyphs::StoredProject> stored[2];
    if (!stored[table]) stored[table] = std::make_unique<benchglyphs::StoredProject>(kGlyphs, "render", tableSizes(table));
    return *stored[table];
}

// How many times over the glyphs' ink boxes cover the picture: the drawing's fill work.
double inkBoxCover(int table) {
    double area = 0;
    for (const PlacementRecord& g : benchglyphs::makeGlyphs(kGlyphs, tableSizes(table))) {
        const ofRectangle box = analysisFont().getStringBoundingBox(g.tex, 0, 0);
        area += static_cast<double>(box.width) * box.height * std::fabs(g.m[0] * g.m[5] - g.m[1] * g.m[4]);
    }
    return area;  // the picture is 1 × 1
}

// One frame of the render screen as the main loop runs it (the swap and the frame-rate
// wait left out).
void frame(RenderView& view) {
    enableAlphaBlending();
    ofSetColor(255);
    clear(0, 255);
    view.draw();
}

struct RenderTimes {
    double total = 0;
    double drawing = 0;    // frames that drew a page of glyphs
    double finishing = 0;  // frames that finished a tile (read back, tile file, copy, next tile)
    double last = 0;       // the last frame: the last tile and the big image
    int frames = 0;
    double drawingCpu = 0;  // process CPU time of the drawing frames
    double cpu = 0;
    double peakMiB = 0;
    double startMiB = 0;  // resident when the render started
    bool complete = false;
};

// Renders the stored project to 10000 × 10000, both outputs, from the click on "Rendering"
// to the end; the files land in the project's output folder.
RenderTimes renderProject(benchglyphs::StoredProject& stored, ProjectSettings& settings, bool cull) {
    stored.db.cullOutsideTarget = cull;
    RenderView view;
    view.settings = &settings;
    view.database = &stored.db;
    view.analysisFont = &analysisFont();
    view.prepare();
    frame(view);
    view.marginNumber.setValue(kMargin);
    frame(view);
    view.widthNumber.setValue(kSize);
    frame(view);
    RenderTimes t;
    if (view.renderWidth != kSize || view.renderHeight != kSize) return t;

    ScriptedDialogs dialogs;
    resetPeakMemory();
    t.startMiB = residentMiB();
    const Clock::time_point start = Clock::now();
    const double cpu0 = processCpuSeconds();
    view.renderButton.fired = true;
    frame(view);
    while (view.rendering == 1) {
        const bool drawing = view.drawOffset >= 0;
        const Clock::time_point f0 = Clock::now();
        const double c0 = processCpuSeconds();
        frame(view);
        const Clock::duration d = Clock::now() - f0;
        if (drawing) t.drawingCpu += processCpuSeconds() - c0;
        ++t.frames;
        if (view.rendering != 1) t.last = seconds(d);
        else if (drawing) t.drawing += seconds(d);
        else t.finishing += seconds(d);
    }
    t.total = seconds(Clock::now() - start);
    t.cpu = processCpuSeconds() - cpu0;
    t.peakMiB = peakMemoryMiB();
    t.complete = dialogs.asked().size() == 1 && dialogs.asked()[0].text == u"Complete!";
    stored.db.cullOutsideTarget = true;
    return t;
}

void printRender(const char* label, const RenderTimes& r) {
    std::printf("%s: %.2f s (%d frames: drawing %.2f s, finishing tiles %.2f s, last tile and big image %.2f s), "
                "peak %.0f MiB (%.0f MiB resident at the start); CPU time of all threads %.2f s, of the drawing "
                "frames %.2f s\n",
                label, r.total, r.frames, r.drawing, r.finishing, r.last, r.peakMiB, r.startMiB, r.cpu, r.drawingCpu);
}

std::string outputFile(const ProjectSettings& settings, const char* name) {
    return settings.path + ".files/" + name;
}

ofPixels decodePng(const std::string& path) {
    ofImage image;
    image.setTextureEnabled(false);
    if (!image.loadImage(path)) return ofPixels();
    return image.pixels;
}

bool sameBytes(const std::string& a, const std::string& b) {
    std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
    std::vector<char> ba((std::istreambuf_iterator<char>(fa)), {}), bb((std::istreambuf_iterator<char>(fb)), {});
    return !ba.empty() && ba == bb;
}

ProjectSettings renderSettings(const std::string& path) {
    ProjectSettings settings;
    settings.path = path;
    settings.srcWidth = 1000;
    settings.srcHeight = 1000;
    settings.BackGroundColor = RgbaColor(10, 20, 40);
    return settings;
}

void BM_Render(benchmark::State& state) {
    const int table = static_cast<int>(state.range(0));
    benchglyphs::StoredProject& stored = project(table);
    ProjectSettings settings = renderSettings(stored.path());
    for (auto _ : state) {
        const RenderTimes r = renderProject(stored, settings, true);
        if (!r.complete) {
            state.SkipWithError("the render did not complete");
            return;
        }

        // The floor: the finished picture, back in the writer's B, G, R layout, encoded once
        // the way the writer encodes the big image.
        ofPixels picture = decodePng(outputFile(settings, "final.png"));
        if (picture.getWidth() != kSize || picture.getHeight() != kSize) {
            state.SkipWithError("final.png is not 10000 x 10000");
            return;
        }
        picture.swapRgb();
        const std::string floorFile = stored.folder() + "/floor.png";
        resetPeakMemory();
        const Clock::time_point e0 = Clock::now();
        FIBITMAP* bitmap = getBmpFromPixels(picture);
        const bool saved = bitmap && FreeImage_Save(FIF_PNG, bitmap, floorFile.c_str(), 0);
        if (bitmap) FreeImage_Unload(bitmap);
        const double encode = seconds(Clock::now() - e0);
        const double encodePeak = peakMemoryMiB();
        picture.clear();
        if (!saved || !sameBytes(floorFile, outputFile(settings, "final.png"))) {
            state.SkipWithError("the encoded picture differs from final.png");
            return;
        }

        std::printf("\n%s: 100,000 glyphs whose ink boxes cover the picture %.1f times\n",
                    table == 0 ? "as an analysis leaves them" : "piled up", inkBoxCover(table));
        printRender("render", r);
        std::printf("PNG-encoding the picture alone: %.2f s, peak %.0f MiB\n", encode, encodePeak);
        std::printf("ratio render / encode: %.2f\n\n", r.total / encode);
        state.counters["render_s"] = r.total;
        state.counters["encode_s"] = encode;
        state.counters["ratio"] = r.total / encode;
        state.counters["render_peak_MiB"] = r.peakMiB;
        state.counters["encode_peak_MiB"] = encodePeak;
    }
}

// Every output file of a culled render decodes to the same pixels as one drawn with every
// glyph in every tile.
void BM_RenderMatchesReference(benchmark::State& state) {
    benchglyphs::StoredProject& stored = project(static_cast<int>(state.range(0)));
    ProjectSettings settings = renderSettings(stored.path());
    for (auto _ : state) {
        const RenderTimes reference = renderProject(stored, settings, false);
        std::vector<std::string> kept;
        for (const char* name : kOutputs) {
            const std::string file = outputFile(settings, name);
            const std::string copy = stored.folder() + "/reference-" + name;
            std::rename(file.c_str(), copy.c_str());
            kept.push_back(copy);
        }
        const RenderTimes culled = renderProject(stored, settings, true);
        if (!reference.complete || !culled.complete) {
            state.SkipWithError("a render did not complete");
            return;
        }
        int samePixels = 0, sameFiles = 0;
        for (size_t i = 0; i < kept.size(); ++i) {
            const std::string file = outputFile(settings, kOutputs[i]);
            const ofPixels a = decodePng(kept[i]), b = decodePng(file);
            const size_t bytes = size_t(a.getWidth()) * a.getHeight() * a.getNumChannels();
            const bool same = a.isAllocated() && b.isAllocated() && a.getWidth() == b.getWidth() &&
                              a.getHeight() == b.getHeight() && a.getNumChannels() == b.getNumChannels() &&
                              std::memcmp(a.data(), b.data(), bytes) == 0;
            samePixels += same;
            sameFiles += sameBytes(kept[i], file);
            std::printf("%s: pixels %s, bytes %s\n", kOutputs[i], same ? "identical" : "DIFFER",
                        sameBytes(kept[i], file) ? "identical" : "differ");
        }
        printRender("every glyph in every tile", reference);
        printRender("culled", culled);
        state.counters["identical_pixels"] = samePixels;
        state.counters["identical_files"] = sameFiles;
        state.counters["reference_s"] = reference.total;
        state.counters["culled_s"] = culled.total;
        if (samePixels != static_cast<int>(kept.size())) state.SkipWithError("the outputs differ");
    }
}
}  // namespace

BENCHMARK(BM_Render)->Arg(0)->Arg(1)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_RenderMatchesReference)->Arg(0)->Arg(1)->Unit(benchmark::kSecond)->Iterations(1);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    ofGLFWWindowSettings settings;
    settings.width = 1280;
    settings.height = 800;
    settings.visible = false;
    settings.resizable = false;
    const std::shared_ptr<ofAppGLFWWindow> window = ofCreateWindow(settings);
    if (!window) {
        std::fprintf(stderr, "render: no window (run it under xvfb-run)\n");
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
