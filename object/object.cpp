// Object3D lifecycle (empty, allocated for given counts, released), pose setters and tree
// links. The record owns its ten arrays; links never own, and no operation here allocates or
// releases a record itself.
#include <new>

#include "object/object.h"

namespace {

// Value-initialised, so no array is ever read before it is written. False when memory runs out.
template <typename T> bool object_allocate_array(T*& array, int32_t count)
{
    array = new (std::nothrow) T[static_cast<size_t>(count)]();
    return array != nullptr;
}

} // namespace

Object3D* object_init_empty(Object3D* object)
{
    object->faces = nullptr;
    object->face_normals = nullptr;
    object->vertex_normals = nullptr;
    object->vertices = nullptr;
    object->vertex_marks = nullptr;
    object->plane_distances = nullptr;
    object->tex_u = nullptr;
    object->tex_v = nullptr;
    object->vertex_intensities = nullptr;
    object->transformed_vertices = nullptr;
    object->first_child = nullptr;
    object->next_sibling = nullptr;
    object->parent = nullptr;
    object->flags = 0;
    object->face_count = 0;
    object->vertex_count = 0;
    return object;
}

bool object_allocate_derived(Object3D* object)
{
    const int32_t vertex_count = object->vertex_count;
    const int32_t face_count = object->face_count;
    return object_allocate_array(object->plane_distances, face_count) &&
           object_allocate_array(object->transformed_vertices, vertex_count) &&
           object_allocate_array(object->face_normals, face_count) &&
           object_allocate_array(object->vertex_intensities, vertex_count) &&
           object_allocate_array(object->vertex_normals, vertex_count) &&
           object_allocate_array(object->vertex_marks, vertex_count);
}

bool object_allocate(Object3D* object, int32_t vertex_count, int32_t face_count)
{
    if (vertex_count < 0 || face_count < 0) {
        object->vertex_count = 0;
        object->face_count = 0;
        return false;
    }
    object->vertex_count = vertex_count;
    object->face_count = face_count;
    const bool allocated = object_allocate_array(object->faces, face_count) &&
                           object_allocate_array(object->vertices, vertex_count) &&
                           object_allocate_array(object->tex_u, vertex_count) &&
                           object_allocate_array(object->tex_v, vertex_count) &&
                           object_allocate_derived(object);
    if (allocated)
        return true;
    // The arrays after the one that failed were never assigned: they still hold the null the
    // caller gave them.
    object_free(object);
    const uint32_t flags = object->flags;
    object_init_empty(object);
    object->flags = flags;
    return false;
}

Object3D* object_free(Object3D* object)
{
    // delete[] of a null pointer does nothing, so an empty object releases nothing.
    delete[] object->faces;
    delete[] object->vertices;
    delete[] object->transformed_vertices;
    delete[] object->vertex_marks;
    delete[] object->plane_distances;
    delete[] object->tex_u;
    delete[] object->tex_v;
    delete[] object->face_normals;
    delete[] object->vertex_intensities;
    delete[] object->vertex_normals;
    return object;
}

void object_set_rotation(Object3D* object, float a, float b, float c)
{
    matrix_rotation(object->rotation, a, b, c);
    matrix_rotation_inverse(object->inverse_rotation, a, b, c);
}

void object_set_scale(Object3D* object, float a, float b, float c)
{
    matrix_scale(object->scale, a, b, c);
}

void object_set_translation(Object3D* object, float a, float b, float c)
{
    matrix_translation(object->translation, a, b, c);
}

Object3D* object_add_child(Object3D* parent, Object3D* child)
{
    // The newest child heads the list.
    child->next_sibling = parent->first_child;
    child->parent = parent;
    parent->first_child = child;
    return parent;
}

Object3D* object_remove_child(Object3D* parent, Object3D* child)
{
    Object3D* previous = nullptr;
    for (Object3D* entry = parent->first_child; entry != nullptr; entry = entry->next_sibling) {
        if (entry != child) {
            previous = entry;
            continue;
        }
        if (previous != nullptr)
            previous->next_sibling = child->next_sibling;
        else
            parent->first_child = child->next_sibling;
        child->next_sibling = nullptr;
        child->parent = nullptr;
        return child;
    }
    return nullptr;
}

Object3D* object_detach(Object3D* object)
{
    if (object->parent == nullptr)
        return object;
    return object_remove_child(object->parent, object);
}
