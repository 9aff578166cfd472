// The window backend's screen: mode 13h opens a resizable window that shows video memory
// through the colour table, 4:3 and letterboxed, with nearest-neighbour scaling; text mode
// closes it. It shows at most one picture per refresh of the display and never waits for the
// display's retrace.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/platform.h"
#include "platform/sdl/sdl_backend.h"

SDL_Window* sdl_window;

namespace {

constexpr int shown_width = platform_screen_width;
constexpr int shown_height = platform_screen_height;
// Mode 13h's 320 × 200 filled a 4:3 tube: the picture is shown as if 240 rows high.
constexpr int picture_height = shown_width * 3 / 4;
constexpr int start_scale = 3;

SDL_Renderer* sdl_renderer;
SDL_Texture* sdl_texture;
uint64_t last_shown;  // performance counter of the last picture shown; 0: none since the mode set
uint64_t show_period; // counter ticks between two pictures

std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

[[noreturn]] void report_no_window(const std::string& reason)
{
    std::printf("rad: cannot open a window: %s; run rad inside a graphical desktop session (with "
                "DISPLAY or WAYLAND_DISPLAY set), or use rad-headless for a run without a screen\n",
                reason.c_str());
    std::fflush(stdout);
    if (sdl_renderer != nullptr)
        SDL_DestroyRenderer(sdl_renderer);
    if (sdl_window != nullptr)
        SDL_DestroyWindow(sdl_window);
    SDL_Quit();
    std::exit(1);
}

[[noreturn]] void report_sdl_failure()
{
    report_no_window(SDL_GetError());
}

// Left to itself SDL falls back to drivers that show nothing (offscreen, dummy) and probes
// window systems that are not there, some of which print to standard error. Unless the user
// chose a driver, only the window systems the environment names are tried.
void choose_video_driver()
{
    if (!environment("SDL_VIDEODRIVER").empty())
        return;
    const std::string x11 = environment("DISPLAY");
    const std::string wayland = environment("WAYLAND_DISPLAY");
    if (x11.empty() && wayland.empty())
        report_no_window("no display (neither DISPLAY nor WAYLAND_DISPLAY is set)");
    SDL_SetHint(SDL_HINT_VIDEODRIVER, wayland.empty() ? "x11"
                                      : x11.empty()   ? "wayland"
                                                      : "wayland,x11");
}

void open_screen()
{
    if (sdl_window != nullptr)
        return;
    platform_vga_reset();
    last_shown = 0;
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    choose_video_driver();
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        const std::string where = environment("DISPLAY").empty()
                                      ? "WAYLAND_DISPLAY is '" + environment("WAYLAND_DISPLAY")
                                      : "DISPLAY is '" + environment("DISPLAY");
        report_no_window(std::string(SDL_GetError()) + " (" + where + "')");
    }
    sdl_window = SDL_CreateWindow("rad", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                  shown_width * start_scale, picture_height * start_scale,
                                  SDL_WINDOW_RESIZABLE);
    if (sdl_window == nullptr)
        report_sdl_failure();
    // No SDL_RENDERER_PRESENTVSYNC: the loop runs as fast as it can.
    sdl_renderer = SDL_CreateRenderer(sdl_window, -1, 0);
    if (sdl_renderer == nullptr)
        report_sdl_failure();
    // The logical size letterboxes the picture at any window size and keeps it 4:3.
    if (SDL_RenderSetLogicalSize(sdl_renderer, shown_width, picture_height) != 0)
        report_sdl_failure();
    // The renderer has no palette textures: video memory is widened through the colour table
    // into a true-colour streaming texture on every transfer.
    sdl_texture = SDL_CreateTexture(sdl_renderer, SDL_PIXELFORMAT_ARGB8888,
                                    SDL_TEXTUREACCESS_STREAMING, shown_width, shown_height);
    if (sdl_texture == nullptr)
        report_sdl_failure();
    SDL_ShowCursor(SDL_DISABLE);
    SDL_StartTextInput();
}

void close_screen()
{
    if (sdl_window == nullptr)
        return;
    SDL_SetRelativeMouseMode(SDL_FALSE);
    SDL_DestroyTexture(sdl_texture);
    SDL_DestroyRenderer(sdl_renderer);
    SDL_DestroyWindow(sdl_window);
    sdl_texture = nullptr;
    sdl_renderer = nullptr;
    sdl_window = nullptr;
    SDL_Quit();
}

uint32_t widen(uint8_t component)
{
    return static_cast<uint32_t>((component << 2) | (component >> 4));
}

} // namespace

void platform_set_video_mode(uint8_t mode)
{
    if (mode == platform_mode_13h)
        open_screen();
    else
        close_screen();
}

namespace {

// A VGA card scans video memory out at its own refresh rate, 70 times a second in mode 13h,
// whatever the program writes in between. The window does the same: it shows video memory as
// it stands at most once per refresh of the display it is on (and never more than 70 times a
// second), however many frames the program draws; presenting every frame would cost more than
// drawing it on a machine without a GPU.
constexpr int vga_refresh_hz = 70;

uint64_t show_interval()
{
    int rate = vga_refresh_hz;
    SDL_DisplayMode mode;
    const int display = SDL_GetWindowDisplayIndex(sdl_window);
    if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0 &&
        mode.refresh_rate < rate)
        rate = mode.refresh_rate;
    return SDL_GetPerformanceFrequency() / static_cast<uint64_t>(rate);
}

} // namespace

void platform_video_updated()
{
    sdl_pump_events();
    if (sdl_texture == nullptr)
        return;
    const uint64_t now = SDL_GetPerformanceCounter();
    if (last_shown != 0 && now - last_shown < show_period)
        return;
    // The display's rate is looked up again with every picture: the window may have moved to
    // another screen.
    show_period = show_interval();
    last_shown = now;
    uint32_t widened[256];
    const uint8_t* colours = platform_colour_table();
    for (int entry = 0; entry < 256; ++entry)
        widened[entry] = 0xFF000000u | widen(colours[entry * 3]) << 16 |
                         widen(colours[entry * 3 + 1]) << 8 | widen(colours[entry * 3 + 2]);
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(sdl_texture, nullptr, &pixels, &pitch) != 0)
        return;
    const uint8_t* source = platform_video_memory();
    for (int row = 0; row < shown_height; ++row) {
        auto* target = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) + row * pitch);
        for (int column = 0; column < shown_width; ++column)
            target[column] = widened[source[row * shown_width + column]];
    }
    SDL_UnlockTexture(sdl_texture);
    SDL_SetRenderDrawColor(sdl_renderer, 0, 0, 0, 255);
    SDL_RenderClear(sdl_renderer);
    SDL_RenderCopy(sdl_renderer, sdl_texture, nullptr, nullptr);
    SDL_RenderPresent(sdl_renderer);
}

void sdl_toggle_fullscreen()
{
    if (sdl_window == nullptr)
        return;
    const bool full = (SDL_GetWindowFlags(sdl_window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    SDL_SetWindowFullscreen(sdl_window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}
