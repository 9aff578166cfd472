// The load-time derivations: face planes, vertex normals and the bounding box of an Object3D.
// They read faces and vertices and write only the derived arrays (and the marks, as scratch);
// they never allocate and never read an index outside the vertex arrays they are given.
#include <cstring>

#include "object/object.h"

namespace {

// An empty object may hold no marks array at all.
void object_clear_marks(Object3D* object)
{
    if (object->vertex_count > 0)
        std::memset(object->vertex_marks, 0, static_cast<size_t>(object->vertex_count));
}

} // namespace

void object_face_normal(const Vector3& p0, const Vector3& p1, const Vector3& p2, Vector3& result)
{
    // The edges are rounded to float before the cross product, as stored vectors.
    const Vector3 e1{static_cast<float>(static_cast<double>(p0.x) - static_cast<double>(p1.x)),
                     static_cast<float>(static_cast<double>(p0.y) - static_cast<double>(p1.y)),
                     static_cast<float>(static_cast<double>(p0.z) - static_cast<double>(p1.z))};
    const Vector3 e2{static_cast<float>(static_cast<double>(p0.x) - static_cast<double>(p2.x)),
                     static_cast<float>(static_cast<double>(p0.y) - static_cast<double>(p2.y)),
                     static_cast<float>(static_cast<double>(p0.z) - static_cast<double>(p2.z))};
    vector_cross(result, e1, e2);
    vector_normalize(result);
}

void object_compute_face_planes(Object3D* object)
{
    for (int32_t i = 0; i < object->face_count; ++i) {
        const Face& face = object->faces[i];
        const Vector3& p0 = object->vertices[face.indices[0]];
        Vector3& normal = object->face_normals[i];
        object_face_normal(p0, object->vertices[face.indices[1]], object->vertices[face.indices[2]],
                           normal);
        object->plane_distances[i] = static_cast<float>(vector_dot(normal, p0));
    }
}

bool object_compute_vertex_normals(Object3D* object)
{
    // One pass over the faces, adding each face normal to the vertices it lists. Every vertex
    // receives its additions in face order and index order within a face, the order of a scan of
    // all faces per vertex, so the float sums are bit-for-bit the same. An index outside the
    // vertex range equals no vertex and so adds nothing.
    const int32_t vertex_count = object->vertex_count;
    for (int32_t i = 0; i < vertex_count; ++i)
        object->vertex_normals[i] = Vector3{0.0f, 0.0f, 0.0f};
    // The marks say which vertices some face uses; they are all zero again on return.
    object_clear_marks(object);
    uint8_t* used = object->vertex_marks;
    for (int32_t k = 0; k < object->face_count; ++k) {
        const Vector3& n = object->face_normals[k];
        for (int32_t index : object->faces[k].indices) {
            if (index < 0 || index >= vertex_count)
                continue;
            Vector3& sum = object->vertex_normals[index];
            sum.x = static_cast<float>(static_cast<double>(sum.x) + n.x);
            sum.y = static_cast<float>(static_cast<double>(sum.y) + n.y);
            sum.z = static_cast<float>(static_cast<double>(sum.z) + n.z);
            used[index] = 1;
        }
    }
    // An unused vertex stops the load; then no normal is needed, so none is normalised.
    bool all_used = true;
    for (int32_t i = 0; i < vertex_count; ++i)
        all_used = all_used && used[i] != 0;
    object_clear_marks(object);
    if (!all_used)
        return false;
    for (int32_t i = 0; i < vertex_count; ++i)
        vector_normalize(object->vertex_normals[i]);
    return true;
}

void object_compute_bounds(Object3D* object)
{
    // Strict comparisons: equal values change nothing, and a NaN coordinate never wins.
    float min[3] = {1e20f, 1e20f, 1e20f};
    float max[3] = {-1e20f, -1e20f, -1e20f};
    for (int32_t i = 0; i < object->vertex_count; ++i) {
        const Vector3& v = object->vertices[i];
        const float c[3] = {v.x, v.y, v.z};
        for (int axis = 0; axis < 3; ++axis) {
            if (c[axis] < min[axis])
                min[axis] = c[axis];
            if (c[axis] > max[axis])
                max[axis] = c[axis];
        }
    }
    for (int k = 0; k < 8; ++k)
        object->bounds[k] = Vector3{(k & 1) ? max[0] : min[0], (k & 2) ? max[1] : min[1],
                                    (k & 4) ? max[2] : min[2]};
}

bool object_derive(Object3D* object)
{
    object_set_scale(object, 1.0f, 1.0f, 1.0f);
    object_set_translation(object, 0.0f, 0.0f, 0.0f);
    object_set_rotation(object, 0.0f, 0.0f, 0.0f);
    object_compute_face_planes(object);
    if (!object_compute_vertex_normals(object))
        return false;
    object_compute_bounds(object);
    object_clear_marks(object);
    return true;
}
