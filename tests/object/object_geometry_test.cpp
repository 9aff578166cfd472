// Tests of the load-time derivations on records built by hand: face normals and plane distances,
// vertex normals (against a plain scan of every face per vertex, bit for bit) and the bounding
// box corners. No file is read.
#include "object/object.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

// A record over arrays owned by the test.
struct Mesh {
    std::vector<Vector3> vertices;
    std::vector<Face> faces;
    std::vector<Vector3> face_normals, vertex_normals;
    std::vector<float> plane_distances;
    std::vector<uint8_t> marks; // left set, to show the pass owes nothing to their state
    // Its array pointers borrow the storage of the vectors above. These tests therefore never pass
    // it to object_free, and a vector that is reassigned or resized needs its pointer set again.
    Object3D object;

    // Sizes the vectors before their addresses are taken, since a later resize could move the
    // storage. The record is reset to empty before the pointers and counts are attached, so the
    // reset cannot wipe them.
    Mesh(std::vector<Vector3> v, std::vector<Face> f) : vertices(std::move(v)), faces(std::move(f))
    {
        face_normals.resize(faces.size());
        plane_distances.resize(faces.size());
        vertex_normals.resize(vertices.size());
        // The marks start as 1, so finding 0 after the pass shows that it cleared them itself.
        marks.assign(vertices.size(), 1);
        object_init_empty(&object);
        object.vertex_marks = marks.data();
        object.vertices = vertices.data();
        object.faces = faces.data();
        object.face_normals = face_normals.data();
        object.plane_distances = plane_distances.data();
        object.vertex_normals = vertex_normals.data();
        object.vertex_count = static_cast<int32_t>(vertices.size());
        object.face_count = static_cast<int32_t>(faces.size());
    }
};

// The expected plane of the triangle p0, p1, p2: distance is the dot product of the unit normal
// with a point of the face.
struct PlaneCase {
    Vector3 p0, p1, p2;
    Vector3 normal;
    float distance;
};

TEST(ObjectFacePlanes, NormalFollowsIndexOrderAndDistanceIsAlongIt)
{
    // The last row: the edges from p0 are (0, 0, 2) and (0, 2, 0), their cross product is (-4, 0,
    // 0), the unit normal is (-1, 0, 0) and its dot product with (3, 0, 0) is -3. Swapping the
    // last two points flips the normal and with it the sign of the distance, as the third and
    // fourth rows show.
    const PlaneCase cases[] = {
        {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 0},
        {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, -1}, 0},
        {{0, 0, 5}, {1, 0, 5}, {0, 1, 5}, {0, 0, 1}, 5},
        {{0, 0, 5}, {0, 1, 5}, {1, 0, 5}, {0, 0, -1}, -5},
        {{3, 0, 0}, {3, 0, 2}, {3, 2, 0}, {-1, 0, 0}, -3},
    };
    for (const PlaneCase& c : cases) {
        Mesh mesh({c.p0, c.p1, c.p2}, {Face{{0, 1, 2}}});
        object_compute_face_planes(&mesh.object);
        EXPECT_EQ(mesh.face_normals[0].x, c.normal.x);
        EXPECT_EQ(mesh.face_normals[0].y, c.normal.y);
        EXPECT_EQ(mesh.face_normals[0].z, c.normal.z);
        EXPECT_EQ(mesh.plane_distances[0], c.distance);
    }
}

TEST(ObjectFacePlanes, EveryPointOfATiltedFaceLiesOnItsPlane)
{
    Mesh mesh({{1, 2, 3}, {-4, 0.5f, 2}, {0, -3, 7}}, {Face{{0, 1, 2}}});
    object_compute_face_planes(&mesh.object);
    const Vector3& n = mesh.face_normals[0];
    // A tolerance is needed here because the components of a tilted normal are rounded to float,
    // unlike the axis-aligned cases above.
    EXPECT_NEAR(vector_length(n), 1.0, 1e-6);
    for (const Vector3& p : mesh.vertices)
        EXPECT_NEAR(vector_dot(n, p), mesh.plane_distances[0], 1e-5);
    // Same direction as (P1 - P0) x (P2 - P0).
    const Vector3 a{-5, -1.5f, -1}, b{-1, -5, 4};
    Vector3 cross;
    vector_cross(cross, a, b);
    // The loop alone would accept a flipped normal, since its distance flips sign too. The
    // positive dot product fixes the direction.
    EXPECT_GT(vector_dot(n, cross), 0.0);
}

// Two equal points give a zero edge and so a zero cross product. Normalising it yields NaN, which
// carries on into the distance; the function does not reject such a face.
TEST(ObjectFacePlanes, CoincidentVerticesGiveNotANumber)
{
    Mesh mesh({{1, 1, 1}, {1, 1, 1}, {2, 2, 2}}, {Face{{0, 1, 2}}});
    object_compute_face_planes(&mesh.object);
    EXPECT_TRUE(std::isnan(mesh.face_normals[0].x));
    EXPECT_TRUE(std::isnan(mesh.plane_distances[0]));
}

TEST(ObjectVertexNormals, SumOfUnitFaceNormalsNormalised)
{
    Mesh mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {Face{{0, 1, 2}}, Face{{0, 3, 1}}});
    mesh.face_normals = {{0, 0, 1}, {0, 1, 0}};
    // Assigning a new list to the vector may move its storage, so the record's pointer is taken
    // again.
    mesh.object.face_normals = mesh.face_normals.data();
    object_compute_vertex_normals(&mesh.object);
    const float half = static_cast<float>(1.0 / std::sqrt(2.0));
    // Vertices 0 and 1 are in both faces: the sum (0, 1, 1) has length sqrt(2). Vertices 2 and 3
    // are in one face each and keep that face's normal.
    for (int i : {0, 1}) {
        EXPECT_EQ(mesh.vertex_normals[i].x, 0.0f);
        EXPECT_EQ(mesh.vertex_normals[i].y, half);
        EXPECT_EQ(mesh.vertex_normals[i].z, half);
    }
    EXPECT_EQ(mesh.vertex_normals[2].z, 1.0f);
    EXPECT_EQ(mesh.vertex_normals[3].y, 1.0f);
}

// The same triangle in both index orders gives normals (0, 0, 1) and (0, 0, -1). They cancel, and
// normalising the zero sum gives NaN. Each vertex is used, so this differs from the vertex in no
// face tested next.
TEST(ObjectVertexNormals, BackToBackFacesGiveNotANumber)
{
    Mesh mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {Face{{0, 1, 2}}, Face{{0, 2, 1}}});
    object_compute_face_planes(&mesh.object);
    object_compute_vertex_normals(&mesh.object);
    for (const Vector3& n : mesh.vertex_normals)
        EXPECT_TRUE(std::isnan(n.x));
}

TEST(ObjectVertexNormals, UnusedVertexFailsWithTheFixedText)
{
    // Leaves out the first, a middle and the last vertex in turn, and builds one face from the
    // other three. All points coincide, which does not matter because the face normal is set by
    // hand.
    for (int unused : {0, 2, 3}) {
        std::vector<Vector3> vertices(4, Vector3{0, 0, 0});
        std::vector<int32_t> used;
        for (int i = 0; i < 4; ++i)
            if (i != unused)
                used.push_back(i);
        Mesh mesh(vertices, {Face{{used[0], used[1], used[2]}}});
        mesh.face_normals = {{0, 0, 1}};
        mesh.object.face_normals = mesh.face_normals.data();
        EXPECT_FALSE(object_compute_vertex_normals(&mesh.object))
            << "vertex " << unused << " is in no face";
        // No normal is normalised, and the scratch marks are clear again.
        EXPECT_EQ(mesh.vertex_normals[unused].z, 0.0f);
        // The unused vertex keeping 0 is what shows the early stop: normalising its empty sum
        // would have left NaN. The used vertex already holds the face normal added to it.
        EXPECT_EQ(mesh.vertex_normals[used[0]].z, 1.0f);
        EXPECT_EQ(std::count(mesh.marks.begin(), mesh.marks.end(), 0), 4);
    }
    // The spelling is part of the compared text.
    EXPECT_STREQ(object_degenerate_vertex_text, "degenrated vertice found");
}

// The pass as a scan of all faces for every vertex, adding in face and index order.
std::vector<Vector3> reference_vertex_normals(const Object3D& o)
{
    // Each addition is done in double and rounded to float at once, so the order of the faces
    // affects the last bits. A face that lists a vertex twice adds its normal twice. The function
    // under test has to follow the same order and rounding to match.
    std::vector<Vector3> normals(static_cast<size_t>(o.vertex_count));
    for (int32_t i = 0; i < o.vertex_count; ++i) {
        Vector3 sum{0, 0, 0};
        int uses = 0;
        for (int32_t k = 0; k < o.face_count; ++k)
            for (int j = 0; j < 3; ++j)
                if (o.faces[k].indices[j] == i) {
                    sum.x = static_cast<float>(static_cast<double>(sum.x) + o.face_normals[k].x);
                    sum.y = static_cast<float>(static_cast<double>(sum.y) + o.face_normals[k].y);
                    sum.z = static_cast<float>(static_cast<double>(sum.z) + o.face_normals[k].z);
                    ++uses;
                }
        EXPECT_GT(uses, 0);
        vector_normalize(sum);
        normals[static_cast<size_t>(i)] = sum;
    }
    return normals;
}

TEST(ObjectVertexNormals, BitForBitTheSameAsScanningAllFacesPerVertex)
{
    // A fixed seed gives the same mesh on every run with the same library.
    std::mt19937 random(99);
    std::uniform_real_distribution<float> coordinate(-100, 100);
    const int vertex_count = 300, face_count = 900;
    std::uniform_int_distribution<int32_t> index(0, vertex_count - 1);
    std::vector<Vector3> vertices(vertex_count);
    for (Vector3& v : vertices)
        v = {coordinate(random), coordinate(random), coordinate(random)};
    std::vector<Face> faces(face_count);
    for (int k = 0; k < face_count; ++k) {
        // The first faces reach every vertex; some faces list a vertex twice.
        const int32_t first = k < vertex_count ? k : index(random);
        faces[k] = Face{{first, index(random), k % 17 == 0 ? first : index(random)}};
    }
    Mesh mesh(vertices, faces);
    // Must run before the loop below, which replaces every seventh normal in place; the record's
    // pointer stays valid because only elements change.
    object_compute_face_planes(&mesh.object);
    // Odd face normals too: unnormalised sums make the rounding order matter.
    for (int k = 0; k < face_count; k += 7)
        mesh.face_normals[k] = {coordinate(random), coordinate(random), coordinate(random)};
    // The reference reads only the faces and their normals, so it has to run after the normals
    // were altered and sees the same input as the real pass.
    const std::vector<Vector3> expected = reference_vertex_normals(mesh.object);
    EXPECT_TRUE(object_compute_vertex_normals(&mesh.object));
    EXPECT_EQ(std::count(mesh.marks.begin(), mesh.marks.end(), 0), vertex_count);
    // Faces whose third index repeats the first have a zero edge and a NaN normal unless it was
    // replaced. Comparing bytes lets equal NaN patterns match, where == would fail.
    EXPECT_EQ(
        std::memcmp(mesh.vertex_normals.data(), expected.data(), expected.size() * sizeof(Vector3)),
        0);
}

struct BoundsCase {
    std::vector<Vector3> vertices;
    Vector3 min, max;
};

// Bit 0 of the corner number selects x, bit 1 y and bit 2 z; a set bit takes the maximum, a clear
// bit the minimum. Without vertices the start values remain, so the minimum is 1e20 and the
// maximum -1e20, an inverted box.
TEST(ObjectBounds, CornersTakeMaximumPerBit)
{
    const BoundsCase cases[] = {
        {{{1, 2, 3}, {-1, 5, 0}, {4, -2, 7}}, {-1, -2, 0}, {4, 5, 7}},
        {{{2, 3, 4}}, {2, 3, 4}, {2, 3, 4}},
        {{}, {1e20f, 1e20f, 1e20f}, {-1e20f, -1e20f, -1e20f}},
        // A NaN coordinate never replaces the running minimum or maximum.
        {{{NAN, 1, NAN}, {0, NAN, 2}}, {0, 1, 2}, {0, 1, 2}},
    };
    for (const BoundsCase& c : cases) {
        Mesh mesh(c.vertices, {});
        // A corner the function does not write keeps NaN and fails every comparison.
        Vector3 untouched{NAN, NAN, NAN};
        for (Vector3& corner : mesh.object.bounds)
            corner = untouched;
        object_compute_bounds(&mesh.object);
        for (int k = 0; k < 8; ++k) {
            const Vector3& corner = mesh.object.bounds[k];
            EXPECT_EQ(corner.x, (k & 1) ? c.max.x : c.min.x) << "corner " << k;
            EXPECT_EQ(corner.y, (k & 2) ? c.max.y : c.min.y) << "corner " << k;
            EXPECT_EQ(corner.z, (k & 4) ? c.max.z : c.min.z) << "corner " << k;
        }
    }
    // One corner spelled out: 5 is binary 101, so maximum x, minimum y and maximum z, giving (4,
    // -2, 7).
    Mesh mesh({{1, 2, 3}, {-1, 5, 0}, {4, -2, 7}}, {});
    object_compute_bounds(&mesh.object);
    EXPECT_EQ(mesh.object.bounds[5].x, 4.0f);
    EXPECT_EQ(mesh.object.bounds[5].y, -2.0f);
    EXPECT_EQ(mesh.object.bounds[5].z, 7.0f);
}

} // namespace
