// Speed of one frame's scene pass and draw: collect, clear, sort and fill for a sphere of a few
// thousand faces filling much of the screen. It measures only and never asserts.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "app/app.h"
#include "display/display.h"
#include "object/object.h"
#include "raster/raster.h"
#include "scene/scene.h"

namespace {

// A latitude-longitude sphere: rings × segments quads split in two, single vertices at the poles.
void build_sphere(Object3D& o, int rings, int segments, float radius)
{
    object_init_empty(&o);
    const int vertices = (rings - 1) * segments + 2;
    const int faces = 2 * segments * (rings - 1);
    o.vertex_count = vertices;
    o.face_count = faces;
    o.vertices = new Vector3[vertices];
    o.faces = new Face[faces];
    o.face_normals = new Vector3[faces];
    o.plane_distances = new float[faces];
    o.vertex_normals = new Vector3[vertices];
    o.vertex_marks = new uint8_t[vertices]();
    o.tex_u = new int32_t[vertices]();
    o.tex_v = new int32_t[vertices]();
    o.vertex_intensities = new int32_t[vertices]();
    o.transformed_vertices = new Vector3[vertices]();
    const double pi = std::acos(-1.0);
    int v = 0;
    o.vertices[v++] = Vector3{0.0f, -radius, 0.0f};
    for (int r = 1; r < rings; ++r) {
        const double phi = pi * r / rings;
        for (int s = 0; s < segments; ++s) {
            const double theta = 2.0 * pi * s / segments;
            o.vertices[v++] = Vector3{static_cast<float>(radius * std::sin(phi) * std::cos(theta)),
                                      static_cast<float>(-radius * std::cos(phi)),
                                      static_cast<float>(radius * std::sin(phi) * std::sin(theta))};
        }
    }
    o.vertices[v++] = Vector3{0.0f, radius, 0.0f};
    auto ring_vertex = [segments](int r, int s) { return 1 + (r - 1) * segments + s % segments; };
    int f = 0;
    for (int s = 0; s < segments; ++s) {
        o.faces[f++] = Face{{0, ring_vertex(1, s), ring_vertex(1, s + 1)}};
        o.faces[f++] =
            Face{{vertices - 1, ring_vertex(rings - 1, s + 1), ring_vertex(rings - 1, s)}};
    }
    for (int r = 1; r + 1 < rings; ++r) {
        for (int s = 0; s < segments; ++s) {
            const int a = ring_vertex(r, s), b = ring_vertex(r, s + 1);
            const int c = ring_vertex(r + 1, s + 1), d = ring_vertex(r + 1, s);
            o.faces[f++] = Face{{a, d, c}};
            o.faces[f++] = Face{{a, c, b}};
        }
    }
    object_compute_face_planes(&o);
    object_compute_vertex_normals(&o);
    object_compute_bounds(&o);
    o.flags = object_flag_active;
    o.shade_base = 0;
    o.shade_range = 255;
    object_set_scale(&o, 1.0f, 1.0f, 1.0f);
    object_set_translation(&o, 0.0f, 0.0f, 0.0f);
}

void BM_FrameSceneAndDraw(benchmark::State& state)
{
    std::vector<uint8_t> buffer(320 * 240);
    back_buffer = buffer.data();
    screen_width = 320;
    screen_height = 240;
    camera_distance = 256.0f;
    focal_length = 256.0f;
    light_dir = Vector3{0.577f, -0.577f, -0.577f};
    frustum_setup();
    Object3D sphere;
    build_sphere(sphere, static_cast<int>(state.range(0)), static_cast<int>(2 * state.range(0)),
                 100.0f);
    face_list_reserve(face_list, object_tree_face_count(&sphere));
    float angle = 0.0f;
    int32_t visible = 0;
    for (auto _ : state) {
        angle = static_cast<float>(static_cast<double>(angle) + 0.01);
        object_set_rotation(&sphere, angle, 0.5f, 0.25f);
        int32_t count = 0;
        object_collect_faces(&sphere, face_list, count);
        back_buffer_clear();
        draw_face_list(count);
        visible = count;
        benchmark::DoNotOptimize(buffer.data());
    }
    state.counters["faces"] = sphere.face_count;
    state.counters["visible"] = visible;
    object_free(&sphere);
    face_list_release(face_list);
}

} // namespace

BENCHMARK(BM_FrameSceneAndDraw)->Arg(16)->Arg(40)->Arg(100)->Unit(benchmark::kMicrosecond);
