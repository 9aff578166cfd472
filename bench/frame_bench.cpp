// Speed of one whole frame of the program (input, pose, scene pass, clear, sort and fill,
// present) for a sphere of a few thousand faces filling much of the screen, run through the
// program's own start-up and frame step. It measures only and never asserts.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "app/app.h"
#include "display/display.h"
#include "scene/scene.h"

namespace {

// A latitude-longitude sphere as a model file: rings × segments quads split in two, single
// vertices at the poles, every face wound outwards. Returns the path, or "" when it cannot be
// written.
std::string write_sphere_model(int rings, int segments, double radius)
{
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("rad-frame-bench-" + std::to_string(getpid()) + ".3d"))
                                 .string();
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr)
        return "";
    const int vertices = (rings - 1) * segments + 2;
    const int faces = 2 * segments * (rings - 1);
    std::fprintf(file, "%d %d\n", vertices, faces);
    const double pi = std::acos(-1.0);
    std::fprintf(file, "0 %.9g 0 0 0\n", -radius);
    for (int r = 1; r < rings; ++r) {
        const double phi = pi * r / rings;
        for (int s = 0; s < segments; ++s) {
            const double theta = 2.0 * pi * s / segments;
            std::fprintf(file, "%.9g %.9g %.9g 0 0\n", radius * std::sin(phi) * std::cos(theta),
                         -radius * std::cos(phi), radius * std::sin(phi) * std::sin(theta));
        }
    }
    std::fprintf(file, "0 %.9g 0 0 0\n", radius);
    auto ring_vertex = [segments](int r, int s) { return 1 + (r - 1) * segments + s % segments; };
    for (int s = 0; s < segments; ++s) {
        std::fprintf(file, "0 %d %d\n", ring_vertex(1, s), ring_vertex(1, s + 1));
        std::fprintf(file, "%d %d %d\n", vertices - 1, ring_vertex(rings - 1, s + 1),
                     ring_vertex(rings - 1, s));
    }
    for (int r = 1; r + 1 < rings; ++r) {
        for (int s = 0; s < segments; ++s) {
            const int a = ring_vertex(r, s), b = ring_vertex(r, s + 1);
            const int c = ring_vertex(r + 1, s + 1), d = ring_vertex(r + 1, s);
            std::fprintf(file, "%d %d %d\n%d %d %d\n", a, d, c, a, c, b);
        }
    }
    return std::fclose(file) == 0 ? path : "";
}

void BM_Frame(benchmark::State& state)
{
    const std::string path = write_sphere_model(static_cast<int>(state.range(0)),
                                                static_cast<int>(2 * state.range(0)), 50.0);
    if (path.empty()) {
        state.SkipWithError("cannot write the model file");
        return;
    }
    AppState app;
    if (!app_startup(app, path.c_str(), ObjectLoadSink{})) {
        state.SkipWithError("cannot start on the model file");
        app_release(app);
        std::filesystem::remove(path);
        return;
    }
    for (auto _ : state) {
        // Escape ends the program's loop; here the frames just go on.
        app_frame(app);
    }
    // The totals keep their ratio when they are halved, so the share gives the faces a frame
    // draws on average.
    const double examined =
        static_cast<double>(faces_visible_total) + static_cast<double>(faces_culled_total);
    state.counters["faces"] = app.object->face_count;
    state.counters["visible"] =
        examined > 0 ? app.object->face_count * (faces_visible_total / examined) : 0.0;
    // Without the report: the benchmark prints only its own table.
    display_shutdown();
    app_release(app);
    std::filesystem::remove(path);
}

} // namespace

BENCHMARK(BM_Frame)->Arg(16)->Arg(40)->Arg(100)->Unit(benchmark::kMicrosecond);
