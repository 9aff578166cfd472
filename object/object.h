// The object record: geometry read from the model file, what is derived from it at load time,
// the per-frame working arrays, the object's pose matrices and its tree links.
// This module knows object-space coordinates only; it never draws and never touches the screen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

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

// The text of the one fatal mesh error. It is the program's fixed output, spelt exactly so; it
// must not be corrected.
inline constexpr const char object_degenerate_vertex_text[] = "degenrated vertice found";

// Why a load failed.
enum class ObjectLoadFailure {
    none,              // the load succeeded
    cannot_read,       // the file cannot be opened or read
    bad_format,        // the text is not a model file the loader accepts
    out_of_memory,     // an array or the read buffer could not be allocated
    degenerate_vertex, // a vertex no face uses; text is object_degenerate_vertex_text
};

// Room for a message: the longest file name a path can have plus the longest description.
inline constexpr size_t object_load_text_capacity = 4096 + 512;

// The outcome of object_load. text is the one line to report, naming the file and what is
// wrong, without a line end; it is empty after a successful load.
struct ObjectLoadResult {
    ObjectLoadFailure failure;
    char text[object_load_text_capacity];
};

// Where the load's progress messages go: write receives them in order, each whole with its line
// end ("\n", or "\r" for the per-record ones), one or more in a call (the per-record ones are
// handed over in batches, all before object_load returns). A null write drops them.
struct ObjectLoadSink {
    void (*write)(void* context, const char* text);
    void* context;
};

Object3D* object_init_empty(Object3D* object);
// Allocates the ten arrays for the given counts, every element zero, and sets the counts. On
// failure (a negative count, or memory) it releases what it allocated, sets both counts to 0,
// leaves every array pointer null and returns false. The arrays are expected to be null before.
bool object_allocate(Object3D* object, int32_t vertex_count, int32_t face_count);
// Allocates, every element zero, the six arrays that are derived or worked in rather than read
// from the file (face normals, plane distances, vertex normals, marks, intensities and
// transformed vertices) for the record's counts. False when memory runs out; whatever was
// allocated stays with the record for object_free. Those six pointers are expected to be null.
bool object_allocate_derived(Object3D* object);
// Fills a raw record from a model file, handing the load messages to sink. Returns the object;
// on failure it returns null, releases what it allocated and leaves the object empty, and
// result says why. result is always written.
Object3D* object_load(Object3D* object, const char* file_name, const ObjectLoadSink& sink,
                      ObjectLoadResult& result);
// The same for a stream that is already open (a model file's text made in memory): it is read
// from where it stands and left open; file_name is what the messages call it.
Object3D* object_load_stream(Object3D* object, const char* file_name, std::FILE* stream,
                             const ObjectLoadSink& sink, ObjectLoadResult& result);
Object3D* object_free(Object3D* object);

// "OBJ", "PLY", "STL" or "OFF" when the first size bytes of a file (whose whole size is
// file_size, or UINT64_MAX when unknown) look like a mesh in that format rather than a model
// file; otherwise null.
const char* object_mesh_format(const char* bytes, size_t size, uint64_t file_size);

void object_set_rotation(Object3D* object, float a, float b, float c);
void object_set_scale(Object3D* object, float a, float b, float c);
void object_set_translation(Object3D* object, float a, float b, float c);

// The tree operations do not guard against re-parenting without a detach or against cycles:
// the caller detaches first and never adds an object under its own subtree.
Object3D* object_add_child(Object3D* parent, Object3D* child);
Object3D* object_remove_child(Object3D* parent, Object3D* child);
Object3D* object_detach(Object3D* object);

// The unit normal of the triangle p0, p1, p2, (p0 - p1) x (p0 - p2) with the edges rounded to
// float first: the direction the index order gives, the one face planes and tools share.
void object_face_normal(const Vector3& p0, const Vector3& p1, const Vector3& p2, Vector3& result);

// Load-time derivations, run by object_load in this order (object_derive runs all three).
void object_compute_face_planes(Object3D* object);
// False for a mesh with a vertex that no face uses; then no normal is normalised. An index
// outside 0 .. vertex_count - 1 adds to no vertex. Uses vertex_marks as scratch and leaves them
// all zero.
bool object_compute_vertex_normals(Object3D* object);
void object_compute_bounds(Object3D* object);
// Face planes, vertex normals and bounds of a filled record, then neutral own matrices (scale
// 1, translation 0, rotation 0) and zero marks. False when a vertex is in no face.
bool object_derive(Object3D* object);
