// Speed of object_load on a generated grid mesh of about one million faces, written once to a
// scratch file. The load messages are dropped while it runs; the benchmark never asserts.
#include "object/object.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

// A side × side grid of vertices, two triangles per cell, with varied coordinates so that the
// float conversion does real work.
std::string write_grid_model(int side)
{
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("rad-load-bench-" + std::to_string(getpid()) + ".3d"))
                                 .string();
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr)
        return "";
    const int cells = side - 1;
    std::fprintf(file, "%d %d\n", side * side, 2 * cells * cells);
    for (int row = 0; row < side; ++row)
        for (int column = 0; column < side; ++column)
            std::fprintf(file, "%.6f %.6f %.6f %.4f %.4f\n", column * 0.01, row * 0.01,
                         (row * 7 + column * 13) % 101 * 0.001, static_cast<double>(column) / side,
                         static_cast<double>(row) / side);
    for (int row = 0; row < cells; ++row)
        for (int column = 0; column < cells; ++column) {
            const int corner = row * side + column;
            std::fprintf(file, "%d %d %d\n%d %d %d\n", corner, corner + 1, corner + side,
                         corner + 1, corner + side + 1, corner + side);
        }
    std::fclose(file);
    return path;
}

void load_grid(benchmark::State& state)
{
    const int side = static_cast<int>(state.range(0));
    const std::string path = write_grid_model(side);
    if (path.empty()) {
        state.SkipWithError("cannot write the model file");
        return;
    }
    int32_t faces = 0;
    // Several kilobytes: kept off the stack.
    static ObjectLoadResult result;
    for (auto _ : state) {
        Object3D object;
        // The progress messages are dropped: only the load itself is measured.
        if (object_load(&object, path.c_str(), ObjectLoadSink{}, result) == nullptr) {
            state.SkipWithError(result.text);
            break;
        }
        faces = object.face_count;
        object_free(&object);
    }
    state.counters["faces"] = faces;
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(path));
    std::filesystem::remove(path);
}

} // namespace

// 708 × 708 vertices: 501264 vertices and 999698 faces.
BENCHMARK(load_grid)->Arg(708)->Unit(benchmark::kMillisecond)->Iterations(1);
