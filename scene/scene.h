// The scene pass: per frame it composes each object's matrices, culls faces against the eye in
// object space, transforms and lights the vertices visible faces use, builds the face list,
// sorts it farthest first and hands every entry to the rasterizer.
// It works in object, world and view coordinates only; raster/ alone writes pixels.
#pragma once

#include <cstdint>

#include "object/object.h"

// The view, set by the frame loop and read by the scene pass. The rasterizer gets the focal
// length through frustum_setup.
extern float camera_distance; // the eye sits at (0, 0, -camera_distance) in world space
extern float focal_length;    // projection scale, in pixels
extern Vector3 light_dir;     // unit vector in world space, from the scene towards the light

// One visible face of the frame.
struct FaceRef {
    Object3D* object;
    int32_t face_index;
    float depth;    // sum of the view-space z of the three vertices; larger is farther
    uint8_t colour; // low 8 bits of the face's shade value
};

// The frame's face list. Its storage is sized once, before the frame loop, by
// face_list_reserve; the pass never appends past capacity.
struct FaceList {
    FaceRef* entries;
    int32_t capacity;
};

// The smallest capacity a face list has once reserved.
inline constexpr int32_t face_list_min_capacity = 8192;

extern FaceList face_list;
// Run-long totals over all objects and frames. Before either would overflow, both are halved
// together, which keeps their ratio for the closing report.
extern int32_t faces_visible_total; // faces that passed culling
extern int32_t faces_culled_total;  // faces rejected by culling

// Makes room for at least `faces` entries (and never fewer than face_list_min_capacity).
// Allocates only when the list is too small; returns false when the allocation fails or
// faces is more than an int32 count can address, and then keeps the list as it was.
bool face_list_reserve(FaceList& list, int64_t faces);
void face_list_release(FaceList& list);
// Number of faces of the tree that object_collect_faces would visit from object.
int64_t object_tree_face_count(const Object3D* object);

void object_update_transform(Object3D* object);
// Appends the visible faces of object and of the objects linked to it at list.entries[count]
// on, and advances count. Faces that find no room are still counted as visible but are not
// appended; a count outside 0 .. capacity - 1 gives no room at all and stays as it is.
void object_collect_faces(Object3D* object, FaceList& list, int32_t& count);

// qsort comparison: -1 when a is deeper (drawn first), 0 when equal, +1 when nearer.
// Not-a-number depths sort before every number and equal to each other.
int compare_face_depth(const void* a, const void* b);
// Sorts the first count entries of face_list farthest first and draws each with draw_face.
void draw_face_list(int32_t count);
// One entry to pixels: its triangle's view-space vertices, as the scene pass left them, handed
// to the rasterizer in the entry's colour.
void draw_face(const FaceRef& entry);
