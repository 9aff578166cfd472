// The depth sort of the frame's face list and the dispatch of every entry to the rasterizer,
// farthest first (painter's algorithm), each as a triangle of clip vertices. It reorders entries
// but never changes one, and it leaves every pixel to the rasterizer.
#include <cmath>
#include <cstdlib>

#include "raster/raster.h"
#include "scene/scene.h"

namespace {

ClipVertex draw_clip_vertex(const Object3D& object, int32_t j)
{
    ClipVertex vertex;
    vertex.position = object.transformed_vertices[j];
    vertex.u = static_cast<float>(object.tex_u[j]);
    vertex.v = static_cast<float>(object.tex_v[j]);
    vertex.intensity = static_cast<float>(object.vertex_intensities[j]);
    vertex.distance = 0.0f;
    return vertex;
}

} // namespace

void draw_face(const FaceRef& entry)
{
    const Object3D& object = *entry.object;
    const Face& face = object.faces[entry.face_index];
    const ClipVertex triangle[3] = {draw_clip_vertex(object, face.indices[0]),
                                    draw_clip_vertex(object, face.indices[1]),
                                    draw_clip_vertex(object, face.indices[2])};
    raster_draw_triangle(triangle, entry.colour);
}

int compare_face_depth(const void* a, const void* b)
{
    const float depth_a = static_cast<const FaceRef*>(a)->depth;
    const float depth_b = static_cast<const FaceRef*>(b)->depth;
    // Finite models give no not-a-number depth; should one appear, it sorts before every number
    // (drawn first, so any real face covers it) and equal to any other, which keeps the order
    // total and the sort well-defined.
    const bool nan_a = std::isnan(depth_a);
    const bool nan_b = std::isnan(depth_b);
    if (nan_a || nan_b) {
        return nan_a == nan_b ? 0 : (nan_a ? -1 : 1);
    }
    if (depth_a > depth_b) {
        return -1;
    }
    if (depth_a < depth_b) {
        return 1;
    }
    return 0;
}

void draw_face_list(int32_t count)
{
    // Only entries the list really holds are sorted and drawn, whatever count says.
    if (face_list.entries == nullptr || count <= 0) {
        return;
    }
    if (count > face_list.capacity) {
        count = face_list.capacity;
    }
    std::qsort(face_list.entries, static_cast<size_t>(count), sizeof(FaceRef), compare_face_depth);
    for (int32_t i = 0; i < count; ++i) {
        draw_face(face_list.entries[i]);
    }
}
