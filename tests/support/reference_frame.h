// The frame as the renderer first drew it, kept beside the tests as the yardstick for the fast
// path: the scene pass in three sweeps, qsort with compare_face_depth, all five clips for every
// face, the projection and fan of every polygon, and the 64-bit span filler. It draws into
// back_buffer and writes the object's per-frame arrays as the program does; it is never linked
// into the program.
#pragma once

#include <cstdint>

#include "scene/scene.h"

// A face list of its own, so that the program's list and the reference's never mix.
struct ReferenceFaceList {
    FaceRef* entries = nullptr;
    int32_t capacity = 0;
};

bool reference_face_list_reserve(ReferenceFaceList& list, int64_t faces);
void reference_face_list_release(ReferenceFaceList& list);
// Culling, lighting and the list of the tree from object, as object_collect_faces did it.
void reference_collect_faces(Object3D* object, ReferenceFaceList& list, int32_t& count);
// qsort, then every entry clipped, projected and filled.
void reference_draw_face_list(ReferenceFaceList& list, int32_t count);
// The span filler alone: one 16.16 triangle into back_buffer, in 64 bits throughout.
void reference_fill_triangle(const ScreenPoint* points, uint8_t colour);
// The scene pass, the clear and the draw of one frame for an object whose pose is set. Returns
// the number of entries listed.
int32_t reference_draw_frame(Object3D* object, ReferenceFaceList& list);
