// Hand-built objects for the scene and raster tests: an Object3D whose arrays live in vectors
// owned by the helper, with face planes and vertex normals derived as the loader derives them.
// It never loads files and never draws; object_free must not be called on its object.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "math/math.h"
#include "object/object.h"

class TestMesh {
  public:
    TestMesh(std::vector<Vector3> vertices, std::vector<Face> faces)
        : vertices_(std::move(vertices)), faces_(std::move(faces))
    {
        const size_t v = vertices_.size();
        const size_t f = faces_.size();
        face_normals_.resize(f);
        plane_distances_.resize(f);
        vertex_normals_.assign(v, Vector3{0.0f, 0.0f, 0.0f});
        marks_.assign(v, 0);
        tex_u_.assign(v, 0);
        tex_v_.assign(v, 0);
        intensities_.assign(v, 0);
        transformed_.assign(v, Vector3{0.0f, 0.0f, 0.0f});

        object_init_empty(&object);
        object.flags = object_flag_active;
        object.vertex_count = static_cast<int32_t>(v);
        object.face_count = static_cast<int32_t>(f);
        object.faces = faces_.data();
        object.vertices = vertices_.data();
        object.face_normals = face_normals_.data();
        object.plane_distances = plane_distances_.data();
        object.vertex_normals = vertex_normals_.data();
        object.vertex_marks = marks_.data();
        object.tex_u = tex_u_.data();
        object.tex_v = tex_v_.data();
        object.vertex_intensities = intensities_.data();
        object.transformed_vertices = transformed_.data();
        object.shade_base = 0;
        object.shade_range = 255;
        object_set_scale(&object, 1.0f, 1.0f, 1.0f);
        object_set_translation(&object, 0.0f, 0.0f, 0.0f);
        object_set_rotation(&object, 0.0f, 0.0f, 0.0f);
        derive_planes();
    }
    TestMesh(const TestMesh&) = delete;
    TestMesh& operator=(const TestMesh&) = delete;

    // Recomputes face planes and vertex normals after a test changed vertices or faces.
    void derive_planes()
    {
        for (size_t i = 0; i < faces_.size(); ++i) {
            const Vector3& p0 = vertices_[static_cast<size_t>(faces_[i].indices[0])];
            const Vector3& p1 = vertices_[static_cast<size_t>(faces_[i].indices[1])];
            const Vector3& p2 = vertices_[static_cast<size_t>(faces_[i].indices[2])];
            const Vector3 e1{difference(p0.x, p1.x), difference(p0.y, p1.y),
                             difference(p0.z, p1.z)};
            const Vector3 e2{difference(p0.x, p2.x), difference(p0.y, p2.y),
                             difference(p0.z, p2.z)};
            vector_cross(face_normals_[i], e1, e2);
            vector_normalize(face_normals_[i]);
            plane_distances_[i] = static_cast<float>(vector_dot(face_normals_[i], p0));
        }
        for (size_t j = 0; j < vertices_.size(); ++j) {
            // Each partial sum is rounded to float, as the loader's sums are.
            Vector3 sum{0.0f, 0.0f, 0.0f};
            for (size_t i = 0; i < faces_.size(); ++i) {
                for (int k = 0; k < 3; ++k) {
                    if (faces_[i].indices[k] == static_cast<int32_t>(j)) {
                        sum.x = static_cast<float>(static_cast<double>(sum.x) + face_normals_[i].x);
                        sum.y = static_cast<float>(static_cast<double>(sum.y) + face_normals_[i].y);
                        sum.z = static_cast<float>(static_cast<double>(sum.z) + face_normals_[i].z);
                    }
                }
            }
            vertex_normals_[j] = sum;
            vector_normalize(vertex_normals_[j]);
        }
    }

    Object3D object;

  private:
    static float difference(float a, float b)
    {
        return static_cast<float>(static_cast<double>(a) - static_cast<double>(b));
    }

    std::vector<Vector3> vertices_;
    std::vector<Face> faces_;
    std::vector<Vector3> face_normals_;
    std::vector<float> plane_distances_;
    std::vector<Vector3> vertex_normals_;
    std::vector<uint8_t> marks_;
    std::vector<int32_t> tex_u_;
    std::vector<int32_t> tex_v_;
    std::vector<int32_t> intensities_;
    std::vector<Vector3> transformed_;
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
