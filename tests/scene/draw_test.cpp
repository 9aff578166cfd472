// The depth order and the draw dispatch: the comparison's answers, the order the list ends in
// and which of two overlapping faces shows. Objects are built by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "raster/guarded_buffer.h"
#include "raster/raster.h"
#include "scene/scene.h"
#include "scene/test_mesh.h"

namespace {

int compare(float a, float b)
{
    const FaceRef fa{nullptr, 0, a, 0};
    const FaceRef fb{nullptr, 0, b, 0};
    return compare_face_depth(&fa, &fb);
}

TEST(CompareFaceDepth, DeeperFirstAndNotANumberBeforeEverything)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float a, b;
        int expected;
    };
    const Case cases[] = {
        {30.0f, 10.0f, -1}, {10.0f, 30.0f, 1}, {20.0f, 20.0f, 0}, {0.0f, -0.0f, 0},
        {-5.0f, -6.0f, -1}, {inf, 1e30f, -1},  {nan, inf, -1},    {nan, -inf, -1},
        {inf, nan, 1},      {nan, nan, 0},     {-nan, nan, 0},    {1e-30f, 0.0f, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(compare(c.a, c.b), c.expected) << c.a << " vs " << c.b;
        EXPECT_EQ(compare(c.b, c.a), -c.expected) << c.b << " vs " << c.a << " (antisymmetry)";
    }
}

class DrawListTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        saved_ = face_list;
        face_list = FaceList{nullptr, 0};
        ASSERT_TRUE(face_list_reserve(face_list, 0));
        camera_distance = 256.0f;
        focal_length = 256.0f;
        light_dir = Vector3{0.0f, 0.0f, -1.0f};
        frustum_setup(focal_length);
    }
    void TearDown() override
    {
        face_list_release(face_list);
        face_list = saved_;
    }
    GuardedBuffer buffer;

  private:
    FaceList saved_{};
};

TEST_F(DrawListTest, SortsFarthestFirst)
{
    // Five small facing triangles; their depths are then set by hand, one not a number.
    std::vector<Vector3> vertices;
    std::vector<Face> faces;
    for (int32_t i = 0; i < 5; ++i) {
        const float x = static_cast<float>(10 * i);
        vertices.push_back(Vector3{x, 0.0f, 0.0f});
        vertices.push_back(Vector3{x, 5.0f, 0.0f});
        vertices.push_back(Vector3{x + 5.0f, 0.0f, 0.0f});
        faces.push_back(Face{{3 * i, 3 * i + 1, 3 * i + 2}});
    }
    TestMesh mesh(std::move(vertices), std::move(faces));
    int32_t count = 0;
    object_collect_faces(&mesh.object, face_list, count);
    ASSERT_EQ(count, 5);
    const float depths[] = {10.0f, 30.0f, 20.0f, std::numeric_limits<float>::quiet_NaN(), 20.0f};
    for (int i = 0; i < 5; ++i) {
        face_list.entries[i].depth = depths[i];
    }
    draw_face_list(count);
    EXPECT_EQ(face_list.entries[0].face_index, 3) << "not a number first";
    EXPECT_EQ(face_list.entries[1].face_index, 1);
    EXPECT_EQ(face_list.entries[2].depth, 20.0f);
    EXPECT_EQ(face_list.entries[3].depth, 20.0f);
    EXPECT_EQ(face_list.entries[4].face_index, 0);
    EXPECT_TRUE(buffer.guards_intact());
}

// Three squares of different colours, each nearer one smaller, all facing the eye; drawn
// farthest first, each nearer one paints over the middle of the one behind.
TEST_F(DrawListTest, NearerFacesAreDrawnLastAndShow)
{
    // Listed near, far, middle so the list is not already in order.
    const float zs[] = {-100.0f, 100.0f, 0.0f};
    const float halves[] = {10.0f, 60.0f, 30.0f};
    const uint8_t colours[] = {200, 50, 120};
    std::vector<std::unique_ptr<TestMesh>> meshes;
    int32_t count = 0;
    for (int i = 0; i < 3; ++i) {
        const float h = halves[i], z = zs[i];
        meshes.push_back(std::make_unique<TestMesh>(
            std::vector<Vector3>{{-h, -h, z}, {-h, h, z}, {h, h, z}, {h, -h, z}},
            std::vector<Face>{Face{{0, 1, 2}}, Face{{0, 2, 3}}}));
        object_collect_faces(&meshes.back()->object, face_list, count);
        for (int32_t k = count - 2; k < count; ++k) {
            face_list.entries[k].colour = colours[i];
        }
    }
    ASSERT_EQ(count, 6);
    draw_face_list(count);
    for (int32_t k = 0; k + 1 < count; ++k) {
        EXPECT_GE(face_list.entries[k].depth, face_list.entries[k + 1].depth) << k;
    }
    EXPECT_EQ(buffer.at(160, 121), 200) << "the nearest square covers the centre";
    // The middle square at view z 256 spans 30 pixels each side; the far one at 356 about 43.
    EXPECT_EQ(buffer.at(160 + 20, 121), 120);
    EXPECT_EQ(buffer.at(160 + 38, 121), 50);
    EXPECT_EQ(buffer.at(160 + 60, 121), 0);
    EXPECT_TRUE(buffer.guards_intact());
}

TEST_F(DrawListTest, CountZeroOrNegativeDrawsNothing)
{
    auto mesh = test_mesh_cube(50.0f);
    int32_t count = 0;
    object_collect_faces(&mesh->object, face_list, count);
    ASSERT_EQ(count, 2);
    draw_face_list(0);
    draw_face_list(-3);
    for (int32_t y = 0; y < GuardedBuffer::height; ++y) {
        for (int32_t x = 0; x < GuardedBuffer::width; ++x) {
            ASSERT_EQ(buffer.at(x, y), 0) << x << "," << y;
        }
    }
}

TEST_F(DrawListTest, CountBeyondCapacityDrawsOnlyTheList)
{
    // Every entry of the list is the same valid face, so drawing any number of them is safe;
    // a count past the capacity must not read past the list (the sanitizer build checks).
    auto mesh = test_mesh_cube(50.0f);
    int32_t count = 0;
    object_collect_faces(&mesh->object, face_list, count);
    for (int32_t k = 0; k < face_list.capacity; ++k) {
        face_list.entries[k] = face_list.entries[0];
    }
    draw_face_list(INT32_MAX);
    EXPECT_NE(buffer.at(150, 120), 0);
    EXPECT_TRUE(buffer.guards_intact());
}

} // namespace

namespace {

// The list sort against the C library's qsort with compare_face_depth (a stable merge sort in
// glibc): short lists (insertion) and long ones (the counting passes), with every awkward depth.
TEST(FaceListSort, SameOrderAsQsortWithTheComparison)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float awkward[] = {nan,     -nan,    inf,        -inf,   0.0f,   -0.0f,      1e-45f,
                             -1e-45f, 1e-38f,  3e38f,      -3e38f, 1.0f,   1.0000001f, 20.0f,
                             -20.0f,  1024.0f, 1023.9999f, 600.5f, 600.5f, 1e10f};
    std::mt19937 engine(99);
    for (const int count : {0, 1, 2, 3, 17, 48, 49, 50, 300, 4095, 4096, 5000, 40000}) {
        for (int kind = 0; kind < 6; ++kind) {
            FaceList list{nullptr, 0};
            ASSERT_TRUE(face_list_reserve(list, count));
            std::vector<FaceRef> expected;
            for (int i = 0; i < count; ++i) {
                float depth = 0.0f;
                switch (kind) {
                case 0: // few distinct values: long runs of equal depths
                    depth = awkward[std::uniform_int_distribution<int>(0, 19)(engine)];
                    break;
                case 1: // the depths of a real scene
                    depth = std::uniform_real_distribution<float>(500.0f, 1500.0f)(engine);
                    break;
                case 2: { // any bit pattern: every digit of the key varies
                    const uint32_t bits = std::uniform_int_distribution<uint32_t>()(engine);
                    std::memcpy(&depth, &bits, sizeof depth);
                    break;
                }
                case 3: // already in order, then reversed halves
                    depth = static_cast<float>(i < count / 2 ? count - i : i);
                    break;
                default: { // 13 or 25 significant bits, split into digits of uneven widths
                    const uint32_t width = kind == 4 ? 13 : 25;
                    const uint32_t bits = 0x3F800000u + std::uniform_int_distribution<uint32_t>(
                                                            0, (1u << width) - 1)(engine);
                    std::memcpy(&depth, &bits, sizeof depth);
                    break;
                }
                }
                FaceRef entry{nullptr, i, depth, static_cast<uint8_t>(i)};
                list.entries[i] = entry;
                expected.push_back(entry);
            }
            if (!expected.empty())
                std::qsort(expected.data(), expected.size(), sizeof(FaceRef), compare_face_depth);
            face_list_sort(list, count);
            for (int i = 0; i < count; ++i) {
                ASSERT_EQ(list.entries[i].face_index, expected[static_cast<size_t>(i)].face_index)
                    << "count " << count << ", kind " << kind << ", position " << i;
            }
            face_list_release(list);
        }
    }
}

} // namespace
