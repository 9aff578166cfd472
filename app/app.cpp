// Start-up, the frame step with its mouse and keyboard controls, and shutdown with the report.
// The state owns the one Object3D of the run, which the program never releases; this code
// reaches the screen and the input devices only through the display and the platform layer.
#include <cstdio>
#include <cstring>
#include <new>

#include "app/app.h"
#include "display/display.h"
#include "platform/platform.h"
#include "raster/raster.h"
#include "scene/scene.h"

namespace {

constexpr int32_t key_escape = 27;
constexpr int32_t no_key = -1;

// Steps of the key table and of the automatic spin, as 32-bit floats.
constexpr float camera_step = 10.0f;
constexpr float focal_step = 10.0f;
constexpr float angle_step = 0.1f;
constexpr float spin_z = 0.003f;
constexpr float spin_y = -0.005f;
constexpr float spin_x = 0.007f;
// Radians per mickey of a left drag; a double, so the product is formed in double.
constexpr double drag_turn = 0.01;
constexpr float light_z = -60.0f;
constexpr float object_scale = 2.0f;
constexpr float object_depth = 400.0f;
constexpr float start_distance = 256.0f;
constexpr float start_focal_length = 256.0f;

// Every update below adds in double and stores the rounded sum as a 32-bit float.
float add(float value, double step)
{
    return static_cast<float>(static_cast<double>(value) + step);
}

void apply_key(AppState& state, int32_t key)
{
    switch (key) {
    case '1':
        camera_distance = add(camera_distance, -camera_step);
        break;
    case '2':
        camera_distance = add(camera_distance, camera_step);
        break;
    case '3':
        focal_length = add(focal_length, -focal_step);
        frustum_setup(focal_length);
        break;
    case '4':
        focal_length = add(focal_length, focal_step);
        frustum_setup(focal_length);
        break;
    case 'q':
        state.angle_z = add(state.angle_z, -angle_step);
        break;
    case 'w':
        state.angle_z = add(state.angle_z, angle_step);
        break;
    case 'a':
        state.angle_y = add(state.angle_y, -angle_step);
        break;
    case 's':
        state.angle_y = add(state.angle_y, angle_step);
        break;
    case 'y':
        state.angle_x = add(state.angle_x, -angle_step);
        break;
    case 'x':
        state.angle_x = add(state.angle_x, angle_step);
        break;
    default:
        // Upper case and every other character do nothing.
        break;
    }
}

void app_spin(AppState& state)
{
    state.angle_z = add(state.angle_z, spin_z);
    state.angle_y = add(state.angle_y, spin_y);
    state.angle_x = add(state.angle_x, spin_x);
}

// Whether standard output is a terminal, as start-up was told, and whether the last text the
// program's sink wrote left the cursor on a progress line (ended by a carriage return).
bool console_is_terminal;
bool progress_line_open;

// The program's load messages go to standard output as they come.
void app_write_stdout(void* /*context*/, const char* text)
{
    std::fputs(text, stdout);
    const size_t length = std::strlen(text);
    if (length > 0)
        progress_line_open = text[length - 1] == '\r';
}

// On a terminal the next text would overwrite the progress line, and a shorter one would leave
// part of it standing; elsewhere the bytes stay exactly as the loader wrote them.
void app_end_progress_line()
{
    if (console_is_terminal && progress_line_open)
        std::fputs("\n", stdout);
    progress_line_open = false;
    std::fflush(stdout);
}

// A failure of our own: standard error, after whatever standard output still holds, so that
// the two read in the order they were written.
void app_report_failure(const char* text)
{
    app_end_progress_line();
    std::fprintf(stderr, "%s\n", text);
}

void app_print_visible_share()
{
    // Both counts become doubles before the sum, so it cannot overflow.
    const double examined =
        static_cast<double>(faces_visible_total) + static_cast<double>(faces_culled_total);
    if (examined == 0.0) {
        std::printf("no faces were examined, so there is no share of visible faces\n");
        return;
    }
    std::printf("%3.2f%% of the faces are visible\n",
                static_cast<double>(faces_visible_total) * 100.0 / examined);
}

} // namespace

bool app_startup(AppState& state, const PlatformStartup& startup, const ObjectLoadSink& sink)
{
    state = AppState{};
    console_is_terminal = startup.console_is_terminal;
    progress_line_open = false;
    const char* file_name = startup.model_file_name;
    // Room for the longest message below: the loader's result text holds a path and more.
    static char message[object_load_text_capacity];
    state.object = new (std::nothrow) Object3D;
    if (state.object == nullptr) {
        std::snprintf(message, sizeof message, "rad: cannot allocate memory for the object of %s",
                      file_name);
        app_report_failure(message);
        return false;
    }
    // A FIFO would hold the load until something writes to it, and a device may never end.
    // A stream made in memory is neither.
    char reason[128];
    if (startup.model_stream == nullptr && !platform_file_check(file_name, reason, sizeof reason)) {
        std::snprintf(message, sizeof message, "%s: cannot open: %s", file_name, reason);
        app_report_failure(message);
        return false;
    }
    // A record of several kilobytes: off the stack of hosts that keep it small.
    static ObjectLoadResult load_result;
    const Object3D* loaded =
        startup.model_stream != nullptr
            ? object_load_stream(state.object, file_name, startup.model_stream, sink, load_result)
            : object_load(state.object, file_name, sink, load_result);
    if (loaded == nullptr) {
        // Still in text mode: the message stays readable.
        if (load_result.failure == ObjectLoadFailure::degenerate_vertex) {
            app_end_progress_line();
            std::printf("%s\n", load_result.text);
        } else {
            app_report_failure(load_result.text);
        }
        return false;
    }
    // The face list is sized once, here, so that nothing is allocated inside the frame loop.
    const int64_t faces = object_tree_face_count(state.object);
    if (!face_list_reserve(face_list, faces, object_tree_vertex_count(state.object))) {
        std::snprintf(message, sizeof message,
                      "rad: cannot allocate the face list for the %lld faces of %s",
                      static_cast<long long>(faces), file_name);
        app_report_failure(message);
        return false;
    }

    display_init();
    object_set_scale(state.object, object_scale, object_scale, object_scale);
    // The first frame replaces this translation before anything is drawn.
    object_set_translation(state.object, 0.0f, 0.0f, 100.0f);
    focal_length = start_focal_length;
    state.object->shade_base = 0;
    camera_distance = start_distance;
    state.object->shade_range = 255;
    frustum_setup(focal_length);
    timer_start();
    return true;
}

int32_t app_read_input(AppState& state)
{
    int16_t mouse_dx = 0;
    int16_t mouse_dy = 0;
    platform_mouse_motion(&mouse_dx, &mouse_dy);
    // The button word is compared whole: with both buttons, or the middle one, neither the
    // turn nor the shift follows the mouse.
    if (platform_mouse_buttons() == platform_button_left) {
        // Vertical motion turns about z, not x.
        state.angle_z = add(state.angle_z, static_cast<double>(mouse_dy) * drag_turn);
        state.angle_y = add(state.angle_y, static_cast<double>(mouse_dx) * drag_turn);
    }
    if (platform_mouse_buttons() == platform_button_right) {
        state.shift_x = add(state.shift_x, static_cast<double>(mouse_dx));
        state.shift_y = add(state.shift_y, static_cast<double>(mouse_dy));
    }
    state.light_offset_x = add(state.light_offset_x, static_cast<double>(mouse_dx));
    state.light_offset_y = add(state.light_offset_y, static_cast<double>(mouse_dy));
    // The fixed z keeps the vector at least 60 long, so it always normalises.
    light_dir = Vector3{state.light_offset_x, state.light_offset_y, light_z};
    vector_normalize(light_dir);

    if (!platform_key_waiting())
        return no_key;
    const int32_t key = platform_key_read();
    apply_key(state, key);
    return key;
}

AppStageHook app_stage_hook;

namespace {

void app_stage_done(AppStage stage)
{
    if (app_stage_hook != nullptr)
        app_stage_hook(stage);
}

} // namespace

void app_draw_frame(AppState& state)
{
    Object3D* object = state.object;
    object_set_rotation(object, -state.angle_z, -state.angle_y, -state.angle_x);
    object_set_translation(object, state.shift_x, state.shift_y, object_depth);
    object_set_scale(object, object_scale, object_scale, object_scale);
    app_stage_done(app_stage_pose);

    int32_t face_list_count = 0;
    object_collect_faces(object, face_list, face_list_count);
    app_stage_done(app_stage_collect);
    back_buffer_clear();
    app_stage_done(app_stage_clear);
    // draw_face_list, in its two parts.
    face_list_sort(face_list, face_list_count);
    app_stage_done(app_stage_sort);
    draw_sorted_faces(face_list_count);
    app_stage_done(app_stage_draw);
    back_buffer_present();
    app_stage_done(app_stage_present);
    stats_count_frame();
}

bool app_frame(AppState& state)
{
    const int32_t key = app_read_input(state);
    app_spin(state);
    app_draw_frame(state);
    return key == key_escape;
}

bool app_startup(AppState& state, const char* model_file_name, const ObjectLoadSink& sink)
{
    return app_startup(state, PlatformStartup{model_file_name, nullptr, false}, sink);
}

int app_shutdown()
{
    timer_stop();
    display_shutdown();
    app_end_progress_line();
    stats_print();
    app_print_visible_share();
    return 0;
}

void app_release(AppState& state)
{
    if (state.object != nullptr) {
        object_free(state.object);
        delete state.object;
        state.object = nullptr;
    }
    face_list_release(face_list);
}

int app_main(const PlatformStartup& startup)
{
    // Static, so the object stays reachable until the end of the process reclaims it.
    static AppState state;
    if (!app_startup(state, startup, ObjectLoadSink{app_write_stdout, nullptr}))
        return 1;
    while (!app_frame(state)) {
    }
    return app_shutdown();
}
