// The object record: geometry read from the model file, what is derived from it at load time,
// the per-frame working arrays, the object's pose matrices and its tree links.
// This module knows object-space coordinates only; it never draws and never touches the screen.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "math/math.h"

// One triangle: zero-based positions in the object's per-vertex arrays, in file order. The
// order fixes the direction of the face normal and so the side from which the face is seen.
struct Face {
    int32_t indices[3];
};

// Bit 0 of Object3D::flags: only an active object is collected, with its siblings and children.
inline constexpr uint32_t object_flag_active = 1;

struct Object3D {
    Matrix4 rotation;
    Matrix4 translation; // only the translation column (m[3], m[7], m[11]) is used
    Matrix4 scale;
    Matrix4 inverse_rotation;  // for a child, composed with the parent's every frame
    Matrix4 transform;         // object to world, composed every frame
    Matrix4 inverse_transform; // world to object; also scratch while composing

    // Tree links never own.
    Object3D* first_child;
    Object3D* next_sibling;
    Object3D* parent;

    Vector3 bounds[8]; // corner k takes the maximum on x, y, z for bits 0, 1, 2 of k
    uint32_t flags;
    int32_t face_count;
    int32_t vertex_count;

    // The ten arrays the record owns; face_count or vertex_count elements each.
    Face* faces;
    Vector3* face_normals;
    Vector3* vertex_normals;
    Vector3* vertices;
    uint8_t* vertex_marks; // all zero between frames
    float* plane_distances;
    int32_t* tex_u; // texture coordinate times 256, truncated
    int32_t* tex_v;
    int32_t* vertex_intensities;
    Vector3* transformed_vertices; // view space, for vertices of this frame's visible faces

    int32_t shade_base;
    int32_t shade_range;
};

// A model file that cannot be loaded. what() is the one line printed for it, naming the file
// and what is wrong, without a line end. When it is thrown, the object holds no arrays.
class ObjectLoadError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A vertex that no face uses. what() is exactly "degenrated vertice found".
class DegenerateVertexError : public ObjectLoadError {
  public:
    DegenerateVertexError();
};

Object3D* object_init_empty(Object3D* object);
// Fills a raw record from a model file, printing the load messages on standard output. On
// failure it releases what it allocated, leaves the object empty and throws ObjectLoadError.
Object3D* object_load(Object3D* object, const char* file_name);
Object3D* object_free(Object3D* object);

void object_set_rotation(Object3D* object, float a, float b, float c);
void object_set_scale(Object3D* object, float a, float b, float c);
void object_set_translation(Object3D* object, float a, float b, float c);

// The tree operations do not guard against re-parenting without a detach or against cycles:
// the caller detaches first and never adds an object under its own subtree.
Object3D* object_add_child(Object3D* parent, Object3D* child);
Object3D* object_remove_child(Object3D* parent, Object3D* child);
Object3D* object_detach(Object3D* object);

// Load-time derivations, run by object_load in this order.
void object_compute_face_planes(Object3D* object);
// Throws DegenerateVertexError for the lowest-numbered vertex that no face uses. An index outside
// 0 .. vertex_count - 1 adds to no vertex.
void object_compute_vertex_normals(Object3D* object);
void object_compute_bounds(Object3D* object);
