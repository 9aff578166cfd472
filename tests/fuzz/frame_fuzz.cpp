// One frame of the scene pass and the rasterizer on a small mesh and a pose from the fuzzer's
// bytes: vertex positions, camera distance, focal length, light, angles, scale, translation and
// shade range, any float bits included. The back buffer sits between guard bytes; no frame may
// write outside it. Then the triangle filler and the alternative fill routines on points from
// the bytes, which must keep inside the buffer for any points.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "display/display.h"
#include "fuzz_input.h"
#include "object/object.h"
#include "raster/raster.h"
#include "scene/scene.h"

namespace {

constexpr int32_t largest_vertex_count = 8;

// The back buffer between two guard areas of a whole buffer each, filled with a pattern that
// varies by position; a write outside the buffer changes a guard byte.
constexpr size_t buffer_pixels =
    static_cast<size_t>(display_buffer_width) * static_cast<size_t>(display_buffer_height);
uint8_t guarded_storage[3 * buffer_pixels];
uint8_t guard_pattern[buffer_pixels];

void guards_set_up()
{
    for (size_t i = 0; i < buffer_pixels; ++i)
        guard_pattern[i] = static_cast<uint8_t>(0xA5u ^ (i * 31u));
    std::memcpy(guarded_storage, guard_pattern, buffer_pixels);
    std::memcpy(guarded_storage + 2 * buffer_pixels, guard_pattern, buffer_pixels);
    back_buffer = guarded_storage + buffer_pixels;
    screen_width = display_buffer_width;
    screen_height = display_buffer_height;
}

bool guards_intact()
{
    return std::memcmp(guarded_storage, guard_pattern, buffer_pixels) == 0 &&
           std::memcmp(guarded_storage + 2 * buffer_pixels, guard_pattern, buffer_pixels) == 0;
}
constexpr int32_t largest_face_count = 12;

// A mesh the loader could have given: finite positions, any texture coordinates, indices
// inside the vertex list. False when a vertex is in no face, which the loader refuses.
bool build_mesh(Object3D& object, FuzzInput& in)
{
    const int32_t vertices = 3 + in.byte() % (largest_vertex_count - 2);
    const int32_t faces = 1 + in.byte() % largest_face_count;
    object_init_empty(&object);
    FUZZ_CHECK(object_allocate(&object, vertices, faces));
    for (int32_t v = 0; v < vertices; ++v) {
        float xyz[3];
        for (float& c : xyz) {
            c = in.any_float();
            if (!std::isfinite(c))
                c = 0.0f;
        }
        object.vertices[v] = Vector3{xyz[0], xyz[1], xyz[2]};
        object.tex_u[v] = in.any_int32();
        object.tex_v[v] = in.any_int32();
    }
    for (int32_t f = 0; f < faces; ++f)
        for (int32_t& index : object.faces[f].indices)
            index = in.byte() % vertices;
    // Only an active object is drawn, and the loader leaves every object it fills active.
    object.flags = object_flag_active;
    return object_derive(&object);
}

void draw_frame(Object3D& object, FuzzInput& in)
{
    camera_distance = in.any_float();
    focal_length = in.any_float();
    frustum_setup(focal_length);
    // As the frame loop forms it: the mouse sums and a fixed z, normalised.
    light_dir = Vector3{in.any_float(), in.any_float(), -60.0f};
    if (in.byte() & 1)
        light_dir = Vector3{in.any_float(), in.any_float(), in.any_float()};
    vector_normalize(light_dir);
    const float angle_z = in.any_float();
    const float angle_y = in.any_float();
    const float angle_x = in.any_float();
    object_set_rotation(&object, -angle_z, -angle_y, -angle_x);
    const float tx = in.any_float();
    const float ty = in.any_float();
    const float tz = in.any_float();
    object_set_translation(&object, tx, ty, tz);
    const float sx = in.any_float();
    const float sy = in.any_float();
    const float sz = in.any_float();
    object_set_scale(&object, sx, sy, sz);
    object.shade_base = in.any_int32();
    object.shade_range = in.any_int32();

    int32_t count = 0;
    object_collect_faces(&object, face_list, count);
    FUZZ_CHECK(count >= 0 && count <= object.face_count);
    back_buffer_clear();
    draw_face_list(count);
}

void fill_points(FuzzInput& in)
{
    ScreenPoint points[3];
    for (ScreenPoint& p : points) {
        p.x = in.any_int32();
        p.y = in.any_int32();
    }
    const uint8_t colour = in.byte();
    switch (in.byte() % 5) {
    case 0:
        fill_triangle(3, points, colour);
        break;
    case 1:
        fill_triangle_linear_int(3, points, colour);
        break;
    case 2:
        fill_triangle_linear_fixed(3, points, colour);
        break;
    case 3:
        fill_polygon_edge_tables(3, points, colour);
        break;
    default:
        draw_line(points[0], points[1]);
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput in{data, size};
    static const bool guarded = (guards_set_up(), true);
    FUZZ_CHECK(guarded);
    Object3D object;
    if (build_mesh(object, in)) {
        FUZZ_CHECK(face_list_reserve(face_list, object_tree_face_count(&object)));
        draw_frame(object, in);
        face_list_release(face_list);
    }
    object_free(&object);
    fill_points(in);
    FUZZ_CHECK(guards_intact());
    return 0;
}
