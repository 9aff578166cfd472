// What the page backend's files share, and the calls the page's script makes into it. Only
// platform/web/ includes this header; the page reaches the program through these calls and the
// program's own entry points, never through the core's globals.
#pragma once

#include <cstdint>

// Transfers to the screen so far; the frame the program is working on is this plus one.
extern int64_t web_frames_presented;

extern "C" {
// The screen as the page draws it: 64 KiB of video memory (rows of 320 palette indices) and
// the colour table (256 entries of red, green, blue, 6 bits each). Both stay where they are
// for the whole run, but a grown heap replaces the script's views of them.
uint8_t* web_video_memory();
const uint8_t* web_colour_table();
// Counted transfers, for the page's frame rate and its test hook.
double web_frame_count();

// Input as the browser reports it: pointer-lock motion in pixels (the page's mickeys), the
// button word (left 1, right 2, middle 4) and typed DOS characters, queued in order.
void web_mouse_move(int32_t dx, int32_t dy);
void web_mouse_buttons(int32_t word);
void web_key(int32_t code);

// Test mode: the input comes from a rad-headless input script (its text, NUL-ended), each
// event delivered before the frame it names, with Escape typed before frame `frames` (0: the
// last frame the script names, or 1) as --frames gives it. Returns 1, or 0 after a message on
// standard error that names the line and what is wrong with it.
int32_t web_input_script(const char* text, int32_t frames);

// Test mode: from now on the tick count is floor(k × numerator / denominator) after k
// transfers, as rad-headless's --ticks-per-frame gives it, so a run reports the same time in
// the browser as on the desktop. Both are whole numbers below 2^53 and the denominator is at
// least 1; for anything else it returns 0 and changes nothing.
int32_t web_fix_ticks(double numerator, double denominator);
}
