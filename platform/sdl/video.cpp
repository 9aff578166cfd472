// The window backend's screen: mode 13h opens a resizable window that shows video memory
// through the colour table, letterboxed with square or tall pixels and nearest-neighbour
// scaling, and writes it to a PNG file on Print Screen; text mode closes it. Unless --vsync asks
// it to wait for the display's retrace, it shows at most one picture per refresh of the display,
// scaled by the backend itself into the window's own surface.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/desktop/desktop.h"
#include "platform/platform.h"
#include "platform/sdl/sdl_backend.h"

SDL_Window* sdl_window;
int64_t sdl_frames_presented;
bool sdl_screenshot_requested;
bool sdl_window_changed;

namespace {

constexpr int shown_width = platform_screen_width;
constexpr int shown_height = platform_screen_height;
// On a 4:3 monitor mode 13h's 320 x 200 filled the tube: the picture as if 240 rows high.
constexpr int tall_height = shown_width * 3 / 4;
constexpr int start_scale = 3;
// The highest number in a screenshot's name, rad-9999.png.
constexpr int last_screenshot = 9999;

// With --vsync, or where the window system gives no surface of the window's own: SDL's
// renderer, which can wait for the display. Otherwise both are null and the picture goes to the
// window's surface (on X11 a shared-memory image) scaled by sdl_scale_picture: on a machine
// without a GPU the renderer runs OpenGL in software, and its scaling and swap take longer than a
// frame of the program.
SDL_Renderer* sdl_renderer;
SDL_Texture* sdl_texture;
// What the window's surface holds: the picture and colour table last drawn into it, where, and
// into which surface. Valid only after a whole picture was drawn and shown, until the window
// changes; then the next picture is drawn where it differs from this one alone.
struct Shown {
    bool valid;
    SDL_Surface* surface;
    int width;
    int height;
    SDL_Rect place;
    uint8_t picture[shown_width * shown_height];
    uint8_t colours[256 * 3];
};
Shown shown;
uint64_t last_shown;  // performance counter of the last picture shown; 0: none since the mode set
uint64_t show_period; // counter ticks between two pictures

std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

[[noreturn]] void report_no_window(const std::string& reason)
{
    std::fflush(stdout);
    std::fprintf(stderr,
                 "rad: cannot open a window: %s; run rad inside a graphical desktop session (with "
                 "DISPLAY or WAYLAND_DISPLAY set), or use rad-headless for a run without a "
                 "screen\n",
                 reason.c_str());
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
    shown.valid = false;
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, sdl_settings.vsync ? "1" : "0");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    // Left to itself SDL would back the window's surface with its renderer too.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    choose_video_driver();
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        const std::string where = environment("DISPLAY").empty()
                                      ? "WAYLAND_DISPLAY is '" + environment("WAYLAND_DISPLAY")
                                      : "DISPLAY is '" + environment("DISPLAY");
        report_no_window(std::string(SDL_GetError()) + " (" + where + "')");
    }
    int width = 0;
    int height = 0;
    sdl_start_size(sdl_settings.tall_pixels, width, height);
    sdl_window = SDL_CreateWindow("rad", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                                  height, SDL_WINDOW_RESIZABLE);
    if (sdl_window == nullptr)
        report_sdl_failure();
    sdl_input_reset();
    SDL_ShowCursor(SDL_DISABLE);
    SDL_StartTextInput();
    // Without --vsync the loop runs as fast as it can.
    if (!sdl_settings.vsync && SDL_GetWindowSurface(sdl_window) != nullptr)
        return;
    sdl_renderer =
        SDL_CreateRenderer(sdl_window, -1, sdl_settings.vsync ? SDL_RENDERER_PRESENTVSYNC : 0);
    if (sdl_renderer == nullptr)
        report_sdl_failure();
    // The renderer has no palette textures: video memory is widened through the colour table
    // into a true-colour streaming texture on every transfer.
    sdl_texture = SDL_CreateTexture(sdl_renderer, SDL_PIXELFORMAT_ARGB8888,
                                    SDL_TEXTUREACCESS_STREAMING, shown_width, shown_height);
    if (sdl_texture == nullptr)
        report_sdl_failure();
}

void close_screen()
{
    if (sdl_window == nullptr)
        return;
    SDL_SetRelativeMouseMode(SDL_FALSE);
    if (sdl_texture != nullptr)
        SDL_DestroyTexture(sdl_texture);
    if (sdl_renderer != nullptr)
        SDL_DestroyRenderer(sdl_renderer);
    SDL_DestroyWindow(sdl_window);
    sdl_texture = nullptr;
    sdl_renderer = nullptr;
    sdl_window = nullptr;
    SDL_Quit();
}

// The picture in video memory to the next free rad-NNNN.png in the current folder.
void save_screenshot()
{
    char name[32];
    for (int number = 1; number <= last_screenshot; ++number) {
        std::snprintf(name, sizeof name, "rad-%04d.png", number);
        errno = 0;
        if (desktop_write_frame_png(name, true)) {
            std::fprintf(stderr, "rad: wrote %s (frame %lld)\n", name,
                         static_cast<long long>(sdl_frames_presented));
            return;
        }
        if (errno != EEXIST) {
            std::fprintf(stderr, "rad: cannot write the screenshot %s: %s\n", name,
                         errno != 0 ? std::strerror(errno) : "libpng failed");
            return;
        }
    }
    std::fprintf(stderr, "rad: no screenshot written: rad-0001.png to rad-%04d.png all exist\n",
                 last_screenshot);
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

// Each shows video memory once, in the window's current size; false when the window system
// refused, so that a pending screenshot waits for a picture that is shown.
bool same_place(const SDL_Rect& a, const SDL_Rect& b)
{
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}

bool show_on_surface()
{
    // Null for a moment while a resize is under way; the surface is made anew after one.
    SDL_Surface* surface = SDL_GetWindowSurface(sdl_window);
    if (surface == nullptr)
        return false;
    const SDL_Rect place = sdl_picture_rect(surface->w, surface->h, sdl_settings.tall_pixels,
                                            sdl_settings.integer_scale);
    const uint8_t* picture = platform_video_memory();
    const uint8_t* colours = platform_colour_table();
    // Most of a frame is the same as the one before it (the black around the object, at
    // least), and the window system copies every pixel it is handed: only the rectangle
    // that changed is drawn and handed over, unless the window or the colours changed.
    const bool whole = sdl_window_changed || !shown.valid || surface != shown.surface ||
                       surface->w != shown.width || surface->h != shown.height ||
                       !same_place(place, shown.place) ||
                       std::memcmp(colours, shown.colours, sizeof shown.colours) != 0;
    sdl_window_changed = false;
    shown.valid = false;
    if (whole) {
        if (!sdl_scale_picture(picture, colours, surface, place) ||
            SDL_UpdateWindowSurface(sdl_window) != 0)
            return false;
    } else {
        SDL_Rect part;
        SDL_Rect drawn = {0, 0, 0, 0};
        if (sdl_changed_part(shown.picture, picture, part) &&
            (!sdl_scale_picture_part(picture, colours, surface, place, part, drawn) ||
             (drawn.w > 0 && drawn.h > 0 &&
              SDL_UpdateWindowSurfaceRects(sdl_window, &drawn, 1) != 0)))
            return false;
    }
    shown.valid = true;
    shown.surface = surface;
    shown.width = surface->w;
    shown.height = surface->h;
    shown.place = place;
    std::memcpy(shown.picture, picture, sizeof shown.picture);
    std::memcpy(shown.colours, colours, sizeof shown.colours);
    return true;
}

bool show_with_renderer()
{
    SDL_PixelFormat* texture_format = SDL_AllocFormat(SDL_PIXELFORMAT_ARGB8888);
    if (texture_format == nullptr)
        return false;
    uint32_t mapped[256];
    sdl_map_colours(platform_colour_table(), texture_format, mapped);
    SDL_FreeFormat(texture_format);
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(sdl_texture, nullptr, &pixels, &pitch) != 0)
        return false;
    const uint8_t* source = platform_video_memory();
    for (int row = 0; row < shown_height; ++row) {
        auto* target = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) + row * pitch);
        for (int column = 0; column < shown_width; ++column)
            target[column] = mapped[source[row * shown_width + column]];
    }
    SDL_UnlockTexture(sdl_texture);
    // The picture's place is worked out for every transfer, so it follows every resize.
    int width = 0;
    int height = 0;
    if (SDL_GetRendererOutputSize(sdl_renderer, &width, &height) != 0)
        return false;
    const SDL_Rect picture =
        sdl_picture_rect(width, height, sdl_settings.tall_pixels, sdl_settings.integer_scale);
    SDL_SetRenderDrawColor(sdl_renderer, 0, 0, 0, 255);
    SDL_RenderClear(sdl_renderer);
    SDL_RenderCopy(sdl_renderer, sdl_texture, nullptr, &picture);
    SDL_RenderPresent(sdl_renderer);
    return true;
}

} // namespace

void platform_video_updated()
{
    sdl_pump_events();
    if (sdl_window == nullptr)
        return;
    // Every frame drawn counts, whether or not its picture is shown.
    ++sdl_frames_presented;
    // With --vsync every picture is shown and the present waits for the display. A pending
    // screenshot is shown at once, so that the file holds the frame the screen shows.
    if (!sdl_settings.vsync) {
        const uint64_t now = SDL_GetPerformanceCounter();
        if (!sdl_screenshot_requested && last_shown != 0 && now - last_shown < show_period)
            return;
        // The display's rate is looked up again with every picture: the window may have moved
        // to another screen.
        show_period = show_interval();
        last_shown = now;
    }
    if (!(sdl_renderer != nullptr ? show_with_renderer() : show_on_surface()))
        return;
    // Taken here, where video memory holds the picture just shown, whenever the key came.
    if (sdl_screenshot_requested) {
        sdl_screenshot_requested = false;
        save_screenshot();
    }
}

SDL_Rect sdl_picture_rect(int width, int height, bool tall_pixels, bool integer_scale)
{
    // Sizes in 64 bits: no product below can overflow, whatever the output's size.
    const int64_t picture_width = shown_width;
    const int64_t picture_height = tall_pixels ? tall_height : shown_height;
    const int64_t w = width > 0 ? width : 1;
    const int64_t h = height > 0 ? height : 1;
    int64_t shown_w = 0;
    int64_t shown_h = 0;
    if (integer_scale) {
        // Each pixel n wide and rows(n) tall: n, or round(1.2 n) for tall pixels.
        const auto rows = [tall_pixels](int64_t n) { return tall_pixels ? (6 * n + 2) / 5 : n; };
        int64_t n = w / shown_width;
        while (n > 1 && rows(n) * shown_height > h)
            --n;
        if (n < 1)
            n = 1;
        shown_w = n * shown_width;
        shown_h = rows(n) * shown_height;
    } else if (w * picture_height <= h * picture_width) {
        // Narrower than the picture: full width, bars above and below.
        shown_w = w;
        shown_h = (w * picture_height + picture_width / 2) / picture_width;
    } else {
        shown_h = h;
        shown_w = (h * picture_width + picture_height / 2) / picture_height;
    }
    SDL_Rect rect;
    rect.w = static_cast<int>(shown_w);
    rect.h = static_cast<int>(shown_h);
    rect.x = static_cast<int>((w - shown_w) / 2);
    rect.y = static_cast<int>((h - shown_h) / 2);
    return rect;
}

void sdl_start_size(bool tall_pixels, int& width, int& height)
{
    width = shown_width * start_scale;
    height = (tall_pixels ? tall_height : shown_height) * start_scale;
}

void sdl_show_pointer_state(SdlPointer state)
{
    if (sdl_window == nullptr)
        return;
    const char* title = "rad";
    if (state == SdlPointer::held)
        title = "rad - Ctrl+F10 frees the mouse";
    else if (state == SdlPointer::released)
        title = "rad - click in the picture to hold the mouse";
    SDL_SetWindowTitle(sdl_window, title);
}

void sdl_toggle_fullscreen()
{
    if (sdl_window == nullptr)
        return;
    const bool full = (SDL_GetWindowFlags(sdl_window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    SDL_SetWindowFullscreen(sdl_window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}
