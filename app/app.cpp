// Start-up, the frame loop with its mouse and keyboard controls, and shutdown with the report.
// It owns the one Object3D for the whole run and never releases it; it reaches the screen and
// the input devices only through the display and the platform layer.
#include <cstdio>
#include <new>

#include "app/app.h"
#include "display/display.h"
#include "object/object.h"
#include "platform/platform.h"
#include "raster/raster.h"
#include "scene/scene.h"

namespace {

constexpr const char* model_file_name = "rad.3d";
constexpr uint8_t key_escape = 27;
constexpr int no_key = -1;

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

// The scene's one object, allocated at start-up and never released: the end of the process
// reclaims it. A file-scope pointer keeps it reachable for the whole run.
Object3D* scene_object;

// The frame loop's own state.
struct Controls {
    float angle_z = 0.0f;
    float angle_y = 0.0f;
    float angle_x = 0.0f;
    float light_offset_x = 0.0f;
    float light_offset_y = 0.0f;
    float shift_x = 0.0f;
    float shift_y = 0.0f;
};

// Every update below adds in double and stores the rounded sum as a 32-bit float.
float add(float value, double step)
{
    return static_cast<float>(static_cast<double>(value) + step);
}

void apply_key(Controls& controls, int key)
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
        frustum_setup();
        break;
    case '4':
        focal_length = add(focal_length, focal_step);
        frustum_setup();
        break;
    case 'q':
        controls.angle_z = add(controls.angle_z, -angle_step);
        break;
    case 'w':
        controls.angle_z = add(controls.angle_z, angle_step);
        break;
    case 'a':
        controls.angle_y = add(controls.angle_y, -angle_step);
        break;
    case 's':
        controls.angle_y = add(controls.angle_y, angle_step);
        break;
    case 'y':
        controls.angle_x = add(controls.angle_x, -angle_step);
        break;
    case 'x':
        controls.angle_x = add(controls.angle_x, angle_step);
        break;
    default:
        // Upper case and every other character do nothing.
        break;
    }
}

// Mouse: a left drag turns, a right drag shifts, and the light follows all motion. Returns
// the key read this frame, or no_key.
int read_input(Controls& controls)
{
    int16_t mouse_dx = 0;
    int16_t mouse_dy = 0;
    platform_mouse_motion(&mouse_dx, &mouse_dy);
    // The button word is compared whole: with both buttons, or the middle one, neither the
    // turn nor the shift follows the mouse.
    if (platform_mouse_buttons() == platform_button_left) {
        // Vertical motion turns about z, not x.
        controls.angle_z = add(controls.angle_z, static_cast<double>(mouse_dy) * drag_turn);
        controls.angle_y = add(controls.angle_y, static_cast<double>(mouse_dx) * drag_turn);
    }
    if (platform_mouse_buttons() == platform_button_right) {
        controls.shift_x = add(controls.shift_x, static_cast<double>(mouse_dx));
        controls.shift_y = add(controls.shift_y, static_cast<double>(mouse_dy));
    }
    controls.light_offset_x = add(controls.light_offset_x, static_cast<double>(mouse_dx));
    controls.light_offset_y = add(controls.light_offset_y, static_cast<double>(mouse_dy));
    // The fixed z keeps the vector at least 60 long, so it always normalises.
    light_dir = Vector3{controls.light_offset_x, controls.light_offset_y, light_z};
    vector_normalize(light_dir);

    if (!platform_key_waiting())
        return no_key;
    const int key = platform_key_read();
    apply_key(controls, key);
    return key;
}

void render_frame(Controls& controls)
{
    controls.angle_z = add(controls.angle_z, spin_z);
    controls.angle_y = add(controls.angle_y, spin_y);
    controls.angle_x = add(controls.angle_x, spin_x);
    object_set_rotation(scene_object, -controls.angle_z, -controls.angle_y, -controls.angle_x);
    object_set_translation(scene_object, controls.shift_x, controls.shift_y, object_depth);
    object_set_scale(scene_object, object_scale, object_scale, object_scale);

    int32_t face_list_count = 0;
    object_collect_faces(scene_object, face_list, face_list_count);
    back_buffer_clear();
    draw_face_list(face_list_count);
    back_buffer_present();
    stats_count_frame();
}

// The program's load messages go to standard output as they come.
void write_stdout(void* /*context*/, const char* text)
{
    std::fputs(text, stdout);
}

void print_visible_share()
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

int app_main()
{
    scene_object = new (std::nothrow) Object3D;
    if (scene_object == nullptr) {
        std::printf("rad: cannot allocate memory for the object of %s\n", model_file_name);
        return 1;
    }
    // A record of several kilobytes: off the stack of hosts that keep it small.
    static ObjectLoadResult load_result;
    const ObjectLoadSink sink{write_stdout, nullptr};
    if (object_load(scene_object, model_file_name, sink, load_result) == nullptr) {
        // Still in text mode: the message stays readable.
        std::printf("%s\n", load_result.text);
        return 1;
    }
    // The face list is sized once, here, so that nothing is allocated inside the frame loop.
    const int64_t faces = object_tree_face_count(scene_object);
    if (!face_list_reserve(face_list, faces)) {
        std::printf("rad: cannot allocate the face list for the %lld faces of %s\n",
                    static_cast<long long>(faces), model_file_name);
        return 1;
    }

    display_init();
    object_set_scale(scene_object, object_scale, object_scale, object_scale);
    // The first frame replaces this translation before anything is drawn.
    object_set_translation(scene_object, 0.0f, 0.0f, 100.0f);
    focal_length = 256.0f;
    scene_object->shade_base = 0;
    camera_distance = 256.0f;
    scene_object->shade_range = 255;
    frustum_setup();
    timer_start();

    Controls controls;
    int last_key = no_key;
    do {
        last_key = read_input(controls);
        render_frame(controls);
    } while (last_key != key_escape);

    timer_stop();
    display_shutdown();
    stats_print();
    print_visible_share();
    return 0;
}
