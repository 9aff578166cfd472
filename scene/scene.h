// The scene pass: per frame it composes each object's matrices, culls faces against the eye in
// object space, transforms and lights the vertices visible faces use, builds the face list,
// sorts it farthest first and hands every entry to the rasterizer.
// It works in object, world and view coordinates only; raster/ alone writes pixels.
#pragma once

#include <cstdint>

#include "object/object.h"
#include "raster/raster.h"

// The view, set by the frame loop and read by the scene pass. The rasterizer gets the focal
// length through frustum_setup.
extern float camera_distance; // the eye sits at (0, 0, -camera_distance) in world space
extern float focal_length;    // projection scale, in pixels
extern Vector3 light_dir;     // unit vector in world space, from the scene towards the light

// What the scene pass found out about a face's place on the screen (FaceRef::screen).
// face_screen_clip: nothing; the face is clipped and projected from the object's arrays.
// face_screen_points: all three vertices lie inside the frustum, so the clips would hand the
// triangle on unchanged; points holds its projection, in the face's own vertex order.
// face_screen_empty: inside the frustum, but a projection does not fit 16.16: nothing to draw.
inline constexpr uint8_t face_screen_clip = 0;
inline constexpr uint8_t face_screen_points = 1;
inline constexpr uint8_t face_screen_empty = 2;

// One visible face of the frame. The screen points hold for the frustum of the pass that wrote
// them; the draw that follows it in the same frame reads them.
struct FaceRef {
    Object3D* object;
    int32_t face_index;
    float depth;    // sum of the view-space z of the three vertices; larger is farther
    uint8_t colour; // low 8 bits of the face's shade value
    uint8_t screen = face_screen_clip;
    ScreenPoint points[3] = {};
};

// The frame's face list. Its storage is sized once, before the frame loop, by
// face_list_reserve; the pass never appends past capacity. The rest is working room that the
// reservation sizes with it: the sort's keys and the twin list it gathers into (swapped with
// entries after every sort), and the pass's per-vertex screen positions.
struct FaceList {
    FaceRef* entries;
    int32_t capacity;
    FaceRef* sorted = nullptr;     // the twin: entries and sorted are the halves of storage
    FaceRef* storage = nullptr;    // 2 × capacity
    uint64_t* sort_keys = nullptr; // 2 × capacity
    RasterVertex* vertices = nullptr;
    int32_t vertex_capacity = 0;
};

// The smallest capacity a face list has once reserved.
inline constexpr int32_t face_list_min_capacity = 8192;

extern FaceList face_list;
// Run-long totals over all objects and frames. Before either would overflow, both are halved
// together, which keeps their ratio for the closing report.
extern int32_t faces_visible_total; // faces that passed culling
extern int32_t faces_culled_total;  // faces rejected by culling

// Makes room for at least `faces` entries (and never fewer than face_list_min_capacity), and
// for the screen positions of objects of up to `vertices` vertices. Allocates only when the
// list is too small; returns false when an allocation fails or a count is more than an int32
// can address, and then keeps the list as it was. An object with more vertices than the room
// still draws, through the clips.
bool face_list_reserve(FaceList& list, int64_t faces, int64_t vertices = 0);
void face_list_release(FaceList& list);
// Number of faces of the tree that object_collect_faces would visit from object.
int64_t object_tree_face_count(const Object3D* object);
// The largest vertex count of an object of that tree.
int64_t object_tree_vertex_count(const Object3D* object);

void object_update_transform(Object3D* object);
// Appends the visible faces of object and of the objects linked to it at list.entries[count]
// on, and advances count. Faces that find no room are still counted as visible but are not
// appended; a count outside 0 .. capacity - 1 gives no room at all and stays as it is.
void object_collect_faces(Object3D* object, FaceList& list, int32_t& count);

// The depth order, as a qsort comparison: -1 when a is deeper (drawn first), 0 when equal, +1
// when nearer. Not-a-number depths sort before every number and equal to each other.
int compare_face_depth(const void* a, const void* b);
// Sorts the first count entries of list into the order a stable sort with compare_face_depth
// gives (equal depths keep their list order), which is the order of the C library's qsort, a
// merge sort. count is cut to what the list holds. list.entries points at the sorted entries
// afterwards (the list's twin storage).
void face_list_sort(FaceList& list, int32_t count);
// Draws the first count entries of face_list, in list order.
void draw_sorted_faces(int32_t count);
// Sorts the first count entries of face_list farthest first and draws each with draw_face.
void draw_face_list(int32_t count);
// One entry to pixels: its triangle's view-space vertices, as the scene pass left them, handed
// to the rasterizer in the entry's colour.
void draw_face(const FaceRef& entry);
