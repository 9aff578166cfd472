// What the window backend's files share: the window and the one event pump that feeds the
// keyboard queue and the mouse counters. Only platform/sdl/ includes it.
#pragma once

#include <SDL.h>

// Null outside mode 13h.
extern SDL_Window* sdl_window;

// Handles every event SDL has waiting, without ever waiting for one.
void sdl_pump_events();
// Alt+Enter: between a window and the desktop's full screen.
void sdl_toggle_fullscreen();
