// The application: start-up, the frame step with its controls, shutdown, the frame timer and
// the closing report. The program's loop is start-up, the frame step until it reads Escape,
// and shutdown; a host that owns its own loop (a browser page) calls the same three.
#pragma once

#include <cstdint>

#include "object/object.h"
#include "platform/platform.h"

// What one frame hands the next: the scene's one object and the pose and light that the
// controls and the automatic spin have built up (angles in radians, offsets in mickeys).
struct AppState {
    Object3D* object;
    float angle_z;
    float angle_y;
    float angle_x;
    float light_offset_x; // all mouse motion so far
    float light_offset_y;
    float shift_x; // motion made with the right button alone: the object's x and y translation
    float shift_y;
};

// Start-up on what the host found (platform_startup's record): allocates and loads the object
// from the model (progress to sink), sizes the face list, opens the display, sets the start
// values and starts the timer. A model stream is read to the end and left open. On a terminal
// a load message that ends in a carriage return leaves the cursor on that line; start-up and
// shutdown then end the line before they print anything else. On failure it prints the one
// line that says why and returns false; the exit status is then 1. That line goes to standard
// error, but for the fatal "degenrated vertice found", which is the program's own text on
// standard output.
bool app_startup(AppState& state, const PlatformStartup& startup, const ObjectLoadSink& sink);
// The same for the named file on a console that is not a terminal.
bool app_startup(AppState& state, const char* model_file_name, const ObjectLoadSink& sink);
// One frame: mouse and key (app_read_input), the automatic spin, then app_draw_frame. True
// when the frame read Escape, which ends the loop once this frame is drawn and counted.
bool app_frame(AppState& state);
// The input step of a frame: the drags, the light, at most one key and its effect from the key
// table. Returns the key read, or -1 when none was waiting.
int32_t app_read_input(AppState& state);
// The drawing step of a frame: the object's matrices from the state, the scene pass, clear,
// sort and draw, present, and the frame counted.
void app_draw_frame(AppState& state);

// The stages of app_draw_frame, in order. When app_stage_hook is set, it is called at the end
// of each stage with the stage's number: a host that times the frame's parts (the benchmark)
// sets it; the program never does.
enum AppStage : int32_t {
    app_stage_pose,    // the object's matrices from the state
    app_stage_collect, // culling, lighting and the face list
    app_stage_clear,
    app_stage_sort,
    app_stage_draw, // clip, project and fill every face
    app_stage_present,
    app_stage_count,
};
using AppStageHook = void (*)(int32_t stage);
extern AppStageHook app_stage_hook;
// Shutdown: the timer stopped, the display back in text mode, the report. Returns the exit
// status. The object is left for the end of the process to reclaim.
int app_shutdown();
// For a host that starts more than once (the tests): releases the object and the face list,
// which the program itself never does.
void app_release(AppState& state);

// The program: start-up, the frame step until Escape, shutdown; returns the exit status. Its
// load messages go to standard output.
int app_main(const PlatformStartup& startup);

// Frame timer and statistics.
using TickSource = uint32_t (*)();
extern int32_t frame_count;
extern int32_t timer_ticks; // the start count; after timer_stop, the ticks elapsed
extern TickSource tick_source;

void timer_start();
void stats_count_frame();
int32_t timer_stop();
void stats_print();
