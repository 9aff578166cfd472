// Speed of the window's own scaling (sdl_scale_picture) of a random 320 x 200 picture into
// 32-bit surfaces in memory of the window's start size, an uneven size and a full 1920 x 1200
// screen: the CPU work of one picture shown. The benchmark never asserts.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "platform/platform.h"
#include "platform/sdl/sdl_backend.h"

namespace {

void scale_picture(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    std::vector<uint8_t> picture(platform_screen_width * platform_screen_height);
    uint8_t colours[256 * 3];
    std::mt19937 random(3);
    for (uint8_t& pixel : picture)
        pixel = static_cast<uint8_t>(random());
    for (uint8_t& component : colours)
        component = static_cast<uint8_t>(random() % 64);
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGB888);
    const SDL_Rect place = sdl_picture_rect(width, height, false, false);
    for (auto _ : state) {
        sdl_scale_picture(picture.data(), colours, surface, place);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t{surface->pitch} * height);
    SDL_FreeSurface(surface);
}

BENCHMARK(scale_picture)
    ->Args({960, 600})
    ->Args({1001, 707})
    ->Args({1920, 1200})
    ->Unit(benchmark::kMicrosecond);

} // namespace
