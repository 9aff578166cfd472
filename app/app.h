// The application: start-up, the frame loop with its controls, shutdown, the frame timer and
// the closing report, and the scene globals the renderer reads.
#pragma once

#include <cstdint>

#include "math/math.h"

// Scene globals, set by the frame loop and read by the scene pass and the rasterizer.
extern float camera_distance; // the eye sits at (0, 0, -camera_distance) in world space
extern float focal_length;    // projection scale, in pixels
extern Vector3 light_dir;     // unit vector in world space, from the scene towards the light

// Frame timer and statistics.
using TickSource = uint32_t (*)();
extern int32_t frame_count;
extern int32_t timer_ticks; // the start count; after timer_stop, the ticks elapsed
extern TickSource tick_source;

void timer_start();
void stats_count_frame();
int32_t timer_stop();
void stats_print();

// Runs start-up, the frame loop and shutdown; the result is the process's exit status.
int app_main();
