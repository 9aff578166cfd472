// The peer the benchmark measures rad against: Mesa's software OpenGL (llvmpipe) through
// OSMesa, drawing the same mesh in the same poses as an OpenGL program would: a depth buffer,
// back faces culled, one directional light, flat shading per face, 320 × 240, glFinish after
// every frame. Built only where pkg-config finds OSMesa; elsewhere peer_start says why not.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "object/object.h"

// Opens a 320 × 240 context. On success message is the renderer OpenGL names, otherwise why
// there is no peer.
bool peer_start(std::string& message);
// The mesh as one vertex buffer: three vertices of its own per face, with the face's normal.
bool peer_upload(const Object3D& object);
// One frame: the object's object-to-world transform, the eye camera_distance in front of the
// origin, the projection of the given focal length and the light (a unit vector towards it).
void peer_frame(const Matrix4& transform, float camera_distance, float focal_length,
                const Vector3& light);
// The last frame as grey levels, 320 × 240, top row first.
void peer_picture(std::vector<uint8_t>& grey);
void peer_stop();
