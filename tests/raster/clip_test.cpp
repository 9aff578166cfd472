// Clipping a polygon by one plane: the cases of the clip in a table, the order of the output,
// where crossings land and what a crossing carries. Nothing here draws.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "raster/raster.h"

namespace {

ClipVertex vertex(float x, float y, float z, float u = 0.0f, float v = 0.0f, float intensity = 0.0f)
{
    return ClipVertex{Vector3{x, y, z}, u, v, intensity, -123.0f};
}

struct ClipCase {
    const char* name;
    Vector3 normal;
    float offset;
    std::vector<ClipVertex> input;
    std::vector<Vector3> expected; // positions, in output order
};

TEST(ClipPolygonPlane, CaseTable)
{
    const Vector3 z_up{0.0f, 0.0f, 1.0f};
    const Vector3 x_up{1.0f, 0.0f, 0.0f};
    const ClipVertex a = vertex(0.0f, 0.0f, 10.0f);
    const ClipVertex b = vertex(4.0f, 0.0f, -10.0f);
    const ClipVertex c = vertex(0.0f, 4.0f, 10.0f);
    const std::vector<ClipCase> cases = {
        {"all inside", z_up, 1.0f, {a, c, vertex(1, 1, 5)}, {{0, 0, 10}, {0, 4, 10}, {1, 1, 5}}},
        {"all outside", z_up, 20.0f, {a, b, c}, {}},
        {"empty", z_up, 0.0f, {}, {}},
        {"single inside", z_up, 0.0f, {a}, {{0, 0, 10}}},
        {"single outside", z_up, 0.0f, {b}, {}},
        // Two inside (a, c), b outside: A, crossing(A->B), crossing(B->C), C.
        {"two inside", z_up, 0.0f, {a, b, c}, {{0, 0, 10}, {2, 0, 0}, {2, 2, 0}, {0, 4, 10}}},
        // Only the first outside: crossing(A->B), B, C, crossing(A->C) measured from A.
        {"first outside", z_up, 0.0f, {b, a, c}, {{2, 0, 0}, {0, 0, 10}, {0, 4, 10}, {2, 2, 0}}},
        // One inside: A, crossing(A->B), crossing(C->A) from the first vertex towards the last.
        {"one inside", z_up, 0.0f, {a, b, vertex(0, 4, -10)}, {{0, 0, 10}, {2, 0, 0}, {0, 2, 0}}},
        // A vertex exactly on the plane is inside; edges from it to outside vertices cross at
        // t = 0, so three copies of the point come out.
        {"on the plane, others outside",
         z_up,
         5.0f,
         {vertex(1, 1, 5), vertex(0, 0, 0), vertex(2, 0, 0)},
         {{1, 1, 5}, {1, 1, 5}, {1, 1, 5}}},
        {"on the plane, others inside",
         z_up,
         5.0f,
         {vertex(1, 1, 5), vertex(0, 0, 9), vertex(2, 0, 9)},
         {{1, 1, 5}, {0, 0, 9}, {2, 0, 9}}},
        // With an offset the crossing lies where dot(normal, p) equals it.
        {"offset plane",
         x_up,
         3.0f,
         {vertex(5, 0, 1), vertex(1, 0, 1), vertex(5, 4, 1)},
         {{5, 0, 1}, {3, 0, 1}, {3, 2, 1}, {5, 4, 1}}},
    };
    for (const ClipCase& cc : cases) {
        std::vector<ClipVertex> input = cc.input;
        std::vector<ClipVertex> output(2 * input.size() + 1, vertex(99, 99, 99));
        int32_t count = -1;
        clip_polygon_plane(cc.normal, cc.offset, input.data(), static_cast<int32_t>(input.size()),
                           output.data(), &count);
        ASSERT_EQ(count, static_cast<int32_t>(cc.expected.size())) << cc.name;
        for (size_t i = 0; i < cc.expected.size(); ++i) {
            EXPECT_EQ(output[i].position.x, cc.expected[i].x) << cc.name << " vertex " << i;
            EXPECT_EQ(output[i].position.y, cc.expected[i].y) << cc.name << " vertex " << i;
            EXPECT_EQ(output[i].position.z, cc.expected[i].z) << cc.name << " vertex " << i;
        }
        // The distance of every input vertex is filled in; nothing else of it changes.
        for (size_t i = 0; i < input.size(); ++i) {
            EXPECT_EQ(input[i].distance,
                      static_cast<float>(vector_dot(cc.normal, input[i].position)))
                << cc.name;
            EXPECT_EQ(input[i].position.x, cc.input[i].position.x) << cc.name;
        }
    }
}

TEST(ClipPolygonPlane, KeptVerticesAreWholeRecordsAndCrossingsInterpolateTheRest)
{
    ClipVertex input[3] = {vertex(0, 0, 10, 100, 200, 50), vertex(4, 0, -10, 300, 0, 150),
                           vertex(0, 4, 10, 7, 8, 9)};
    ClipVertex output[8];
    int32_t count = 0;
    clip_polygon_plane(Vector3{0, 0, 1}, 0.0f, input, 3, output, &count);
    ASSERT_EQ(count, 4);
    EXPECT_EQ(output[0].u, 100.0f);
    EXPECT_EQ(output[0].v, 200.0f);
    EXPECT_EQ(output[0].intensity, 50.0f);
    EXPECT_EQ(output[0].distance, 10.0f) << "a kept vertex carries its distance";
    // Halfway along A->B: the other fields take the same t.
    EXPECT_EQ(output[1].u, 200.0f);
    EXPECT_EQ(output[1].v, 100.0f);
    EXPECT_EQ(output[1].intensity, 100.0f);
    EXPECT_EQ(output[3].u, 7.0f);
}

TEST(ClipPolygonPlane, OutputCountMayBeTheInputCount)
{
    ClipVertex input[3] = {vertex(0, 0, 10), vertex(4, 0, -10), vertex(0, 4, 10)};
    ClipVertex output[8];
    int32_t count = 3;
    clip_polygon_plane(Vector3{0, 0, 1}, 0.0f, input, count, output, &count);
    EXPECT_EQ(count, 4);
}

TEST(ClipPolygonPlane, NotANumberVertexIsOutside)
{
    const float nan = std::nanf("");
    ClipVertex input[3] = {vertex(0, 0, 10), vertex(nan, 0, nan), vertex(0, 4, 10)};
    ClipVertex output[8];
    int32_t count = 0;
    clip_polygon_plane(Vector3{0, 0, 1}, 0.0f, input, 3, output, &count);
    ASSERT_EQ(count, 4);
    EXPECT_EQ(output[0].position.z, 10.0f);
    EXPECT_EQ(output[3].position.y, 4.0f);
}

TEST(ClipPolygonPlane, FiveClipsOfATriangleStayWithinTheBuffers)
{
    // A triangle much larger than the view with a corner behind the eye: the five planes of
    // the default frustum cut it into a polygon that still fits clip_buffer_capacity.
    const float ca = 0.8483f, sa = 0.5295f, cb = 0.9055f, sb = 0.4243f;
    const Vector3 planes[5] = {{0, 0, 1}, {-ca, 0, sa}, {0, cb, sb}, {0, -cb, sb}, {ca, 0, sa}};
    const float offsets[5] = {1.0f, 0, 0, 0, 0};
    clip_buffer_a[0] = vertex(-5000, 20, 100);
    clip_buffer_a[1] = vertex(5000, -4000, 300);
    clip_buffer_a[2] = vertex(10, 9000, -50);
    int32_t count = 3;
    ClipVertex* from = clip_buffer_a;
    ClipVertex* to = clip_buffer_b;
    for (int p = 0; p < 5; ++p) {
        clip_polygon_plane(planes[p], offsets[p], from, count, to, &count);
        ASSERT_LE(count, clip_buffer_capacity);
        std::swap(from, to);
    }
    EXPECT_GE(count, 3) << "part of the triangle is in view";
    for (int32_t i = 0; i < count; ++i) {
        EXPECT_GE(from[i].position.z, 0.99f);
    }
}

} // namespace
