// The display: mode switches, the grey colour table and the back buffer with its clear and its
// transfer to video memory. It reaches the screen only through the platform layer.
#pragma once

#include <cstdint>

#include "platform/platform.h"

// The back buffer's shape: rows as long as the screen's, and 40 rows more than it shows.
inline constexpr int32_t display_buffer_width = platform_screen_width;
inline constexpr int32_t display_buffer_height = 240;
// The rows of the back buffer that the screen shows and the transfer copies.
inline constexpr int32_t display_visible_rows = platform_screen_height;
// The fill routines address the back buffer with this fixed row length.
inline constexpr int32_t back_buffer_row_bytes = display_buffer_width;

extern int32_t screen_width;  // display_buffer_width bytes per row of the back buffer
extern int32_t screen_height; // display_buffer_height rows; the screen shows the first 200
extern uint8_t* back_buffer;  // screen_width × screen_height palette indices, top row first
extern uint8_t* video_memory; // the platform's 64 KiB video window

void display_init();
void display_shutdown();
void back_buffer_clear();
void back_buffer_present();
void set_mode_13h();
void set_text_mode();
void palette_ramp(int32_t first_index, int32_t first_red, int32_t first_green, int32_t first_blue,
                  int32_t last_index, int32_t last_red, int32_t last_green, int32_t last_blue);
