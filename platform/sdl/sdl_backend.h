// What the window backend's files share: the window, the one event pump that feeds the
// keyboard queue and the mouse counters, the options, and where the picture goes in the window.
// Only platform/sdl/ and its tests include it.
#pragma once

#include <SDL.h>

#include <cstdint>

// How the command line asked for the picture to be shown.
struct SdlSettings {
    bool vsync = false;         // presenting waits for the display
    bool tall_pixels = false;   // false: square pixels (16:10); true: a 4:3 picture
    bool integer_scale = false; // whole-number scale factors only
};
extern SdlSettings sdl_settings;

// Null outside mode 13h.
extern SDL_Window* sdl_window;
// Transfers to the screen since the program started: the picture shown is this frame.
extern int64_t sdl_frames_presented;

// Set by every event about the window (resized, exposed, shown, ...): the next picture is
// drawn over the whole window, not just where it changed.
extern bool sdl_window_changed;

// A new window starts without focus and with the pointer free.
void sdl_input_reset();
// Handles every event SDL has waiting, without ever waiting for one.
void sdl_pump_events();
// Alt+Enter: between a window and the desktop's full screen.
void sdl_toggle_fullscreen();
// Print Screen asks for the picture on the screen in the next free rad-NNNN.png of the current
// folder; the next transfer to the screen writes it, once it is shown, and says so on standard
// error.
extern bool sdl_screenshot_requested;

// Where the 320 x 200 picture goes in an output of width x height pixels: centred, as large
// as fits, its pixels square or 1.2 times as tall as wide; with integer_scale each pixel a whole
// number of output pixels wide and tall (n by n, or n by round(1.2 n)), at least 1 by 1, so an
// output too small for that cuts the picture at its edges. The rest is black.
SDL_Rect sdl_picture_rect(int width, int height, bool tall_pixels, bool integer_scale);
// The window's first size for the settings: the picture three times over.
void sdl_start_size(bool tall_pixels, int& width, int& height);

// The 256 entries of the colour table (three 6-bit components each) as pixel values of format.
void sdl_map_colours(const uint8_t* colours, const SDL_PixelFormat* format, uint32_t* mapped);
// Draws the 320 x 200 picture (one palette index a pixel) through the colour table into surface
// at place, which may reach past the surface's edges: output pixel x of the picture shows source
// column floor((x + 1/2) * 320 / place.w), and the same for rows; every other pixel is black.
// False, with nothing drawn, for a surface of another pixel size or one that cannot be locked.
bool sdl_scale_picture(const uint8_t* picture, const uint8_t* colours, SDL_Surface* surface,
                       const SDL_Rect& place);
// The same for the output pixels that show source pixels inside part alone (a rectangle of the
// 320 x 200 picture), every other pixel left as it is; drawn is the output rectangle written,
// empty when none.
bool sdl_scale_picture_part(const uint8_t* picture, const uint8_t* colours, SDL_Surface* surface,
                            const SDL_Rect& place, const SDL_Rect& part, SDL_Rect& drawn);
// The smallest rectangle of the 320 x 200 picture that holds every pixel that differs between
// before and after; false when none does.
bool sdl_changed_part(const uint8_t* before, const uint8_t* after, SDL_Rect& part);

// The title while the pointer is held tells how to free it; the others say how things stand.
enum class SdlPointer { free, held, released };
void sdl_show_pointer_state(SdlPointer state);
