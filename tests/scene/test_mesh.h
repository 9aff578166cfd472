// Hand-built objects for the scene and raster tests: an Object3D allocated for its counts and
// derived as the loader derives it, from vertices and faces given in code. It never loads
// files and never draws; it releases its arrays when it goes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "math/math.h"
#include "object/object.h"

class TestMesh {
  public:
    TestMesh(const std::vector<Vector3>& vertices, const std::vector<Face>& faces)
    {
        object_init_empty(&object);
        if (!object_allocate(&object, static_cast<int32_t>(vertices.size()),
                             static_cast<int32_t>(faces.size()))) {
            ADD_FAILURE() << "cannot allocate a test mesh";
            return;
        }
        for (size_t j = 0; j < vertices.size(); ++j)
            object.vertices[j] = vertices[j];
        for (size_t i = 0; i < faces.size(); ++i)
            object.faces[i] = faces[i];
        object.flags = object_flag_active;
        object.shade_base = 0;
        object.shade_range = 255;
        // A vertex in no face stops a load before the normals are normalised. The random meshes
        // of the guard tests have such vertices and are drawn anyway: their sums are normalised
        // here, where a zero sum gives not-a-number.
        if (!object_derive(&object)) {
            for (size_t j = 0; j < vertices.size(); ++j)
                vector_normalize(object.vertex_normals[j]);
        }
    }
    ~TestMesh() { object_free(&object); }
    TestMesh(const TestMesh&) = delete;
    TestMesh& operator=(const TestMesh&) = delete;

    Object3D object;
};

// A cube of the given half size around the origin: 8 vertices, 12 triangles with outward
// normals, two per side in the side order -z, +z, -x, +x, -y, +y.
inline std::unique_ptr<TestMesh> test_mesh_cube(float half)
{
    const float h = half;
    const float l = -half;
    std::vector<Vector3> v = {{l, l, l}, {h, l, l}, {h, h, l}, {l, h, l},
                              {l, l, h}, {h, l, h}, {h, h, h}, {l, h, h}};
    // Each side as a quad listed so that (P1 - P0) x (P2 - P0) points out of the cube.
    const int32_t quads[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 4, 7, 3},
                                 {1, 2, 6, 5}, {0, 1, 5, 4}, {3, 7, 6, 2}};
    std::vector<Face> f;
    for (const auto& q : quads) {
        f.push_back(Face{{q[0], q[1], q[2]}});
        f.push_back(Face{{q[0], q[2], q[3]}});
    }
    return std::make_unique<TestMesh>(std::move(v), std::move(f));
}
