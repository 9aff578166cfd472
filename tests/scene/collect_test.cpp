// Culling, lighting and the face list: what object_collect_faces appends, in which order, with
// which depth and colour, what it leaves in the vertex arrays and how it keeps within capacity.
// Objects are built by hand; nothing here draws.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "scene/scene.h"
#include "scene/test_mesh.h"

namespace {

class CollectTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        camera_distance = 256.0f;
        light_dir = Vector3{0.0f, 0.0f, -1.0f}; // towards the eye
        faces_visible_total = 0;
        faces_culled_total = 0;
        storage.assign(64, FaceRef{nullptr, -1, -1.0f, 0});
        list = FaceList{storage.data(), static_cast<int32_t>(storage.size())};
    }

    std::vector<FaceRef> storage;
    FaceList list{};
};

// One triangle in the plane z = z0, facing the eye (normal -z).
std::unique_ptr<TestMesh> facing_triangle(float z0)
{
    return std::make_unique<TestMesh>(
        std::vector<Vector3>{{0.0f, 0.0f, z0}, {0.0f, 1.0f, z0}, {1.0f, 0.0f, z0}},
        std::vector<Face>{Face{{0, 1, 2}}});
}

TEST_F(CollectTest, CubeSeenFaceOnListsTheTwoTrianglesOfTheNearSide)
{
    auto cube = test_mesh_cube(10.0f);
    int32_t count = 0;
    object_collect_faces(&cube->object, list, count);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(list.entries[0].face_index, 0);
    EXPECT_EQ(list.entries[1].face_index, 1);
    EXPECT_EQ(list.entries[0].object, &cube->object);
    EXPECT_EQ(faces_visible_total, 2);
    EXPECT_EQ(faces_culled_total, 10);

    // A second frame adds the same again: the totals run over the whole run.
    count = 0;
    object_collect_faces(&cube->object, list, count);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(faces_visible_total, 4);
    EXPECT_EQ(faces_culled_total, 20);
}

TEST_F(CollectTest, CubeNormalsPointOutwards)
{
    auto cube = test_mesh_cube(10.0f);
    for (int32_t i = 0; i < cube->object.face_count; ++i) {
        EXPECT_NEAR(cube->object.plane_distances[i], 10.0f, 1e-5) << "face " << i;
    }
}

TEST_F(CollectTest, FaceWhosePlanePassesThroughTheEyeIsVisible)
{
    // The plane x = 0 contains the eye (0, 0, -256): t equals d exactly.
    TestMesh mesh({{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f}}, {Face{{0, 1, 2}}});
    ASSERT_EQ(mesh.object.plane_distances[0], 0.0f);
    int32_t count = 0;
    object_collect_faces(&mesh.object, list, count);
    EXPECT_EQ(count, 1);
}

TEST_F(CollectTest, SharedVerticesAreTransformedOnceAndMarksCleared)
{
    // Two visible triangles share vertices 0 and 2; vertex 4 belongs to a culled face only.
    TestMesh mesh({{0.0f, 0.0f, 0.0f},
                   {0.0f, 10.0f, 0.0f},
                   {10.0f, 0.0f, 0.0f},
                   {10.0f, 10.0f, 0.0f},
                   {5.0f, 5.0f, 40.0f}},
                  {Face{{0, 1, 2}}, Face{{2, 1, 3}}, Face{{0, 2, 4}}});
    object_set_translation(&mesh.object, 1.0f, 2.0f, 3.0f);
    const Vector3 sentinel{-7.0f, -7.0f, -7.0f};
    for (int32_t j = 0; j < 5; ++j) {
        mesh.object.transformed_vertices[j] = sentinel;
        mesh.object.vertex_intensities[j] = -99;
    }
    int32_t count = 0;
    object_collect_faces(&mesh.object, list, count);
    ASSERT_EQ(count, 2);
    for (int32_t j = 0; j < 5; ++j) {
        EXPECT_EQ(mesh.object.vertex_marks[j], 0) << "vertex " << j;
    }
    // View space: world plus the camera distance on z.
    const Vector3& v3 = mesh.object.transformed_vertices[3];
    EXPECT_EQ(v3.x, 11.0f);
    EXPECT_EQ(v3.y, 12.0f);
    EXPECT_EQ(v3.z, 259.0f);
    EXPECT_EQ(mesh.object.transformed_vertices[0].z, 259.0f);
    EXPECT_NE(mesh.object.vertex_intensities[0], -99);
    // Used only by the culled face: left alone.
    EXPECT_EQ(mesh.object.transformed_vertices[4].x, sentinel.x);
    EXPECT_EQ(mesh.object.vertex_intensities[4], -99);
    // Depth is the plain sum of the three view-space z.
    EXPECT_EQ(list.entries[0].depth, 3.0f * 259.0f);
}

TEST_F(CollectTest, DepthIsThePlainSumOfTheViewSpaceZ)
{
    // View-space z 10, 20 and 30 with the eye 256 in front of the world origin.
    TestMesh mesh({{0.0f, 0.0f, -246.0f}, {0.0f, 1.0f, -236.0f}, {1.0f, 0.0f, -226.0f}},
                  {Face{{0, 1, 2}}});
    int32_t count = 0;
    object_collect_faces(&mesh.object, list, count);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(list.entries[0].depth, 60.0f);
}

// Shade values for a normal at a known angle to the light, with base and range.
struct ShadeCase {
    const char* name;
    Vector3 light;
    int32_t base;
    int32_t range;
    int32_t face_colour;
    int32_t vertex_intensity;
};

TEST_F(CollectTest, ShadeRangeTable)
{
    // The triangle's face normal and all its vertex normals are (0, 0, -1).
    const ShadeCase cases[] = {
        {"towards the light", {0.0f, 0.0f, -1.0f}, 0, 255, 254, 254},
        {"perpendicular", {1.0f, 0.0f, 0.0f}, 0, 255, 127, 127},
        {"away from the light", {0.0f, 0.0f, 1.0f}, 0, 255, 0, 0},
        {"base 100 wraps the colour", {0.0f, 0.0f, -1.0f}, 100, 255, 98, 354},
        {"base 100 perpendicular", {1.0f, 0.0f, 0.0f}, 100, 255, 227, 227},
        // An arithmetic shift: -255 halves to -128; -128 - 128 + 0 = -256, low bits 0.
        {"negative range", {0.0f, 0.0f, -1.0f}, 0, -255, 0, -256},
        {"negative range away", {0.0f, 0.0f, 1.0f}, 0, -255, 0, 0},
        {"odd range 3", {0.0f, 0.0f, -1.0f}, 0, 3, 2, 2},
    };
    for (const ShadeCase& c : cases) {
        auto mesh = facing_triangle(0.0f);
        mesh->object.shade_base = c.base;
        mesh->object.shade_range = c.range;
        light_dir = c.light;
        int32_t count = 0;
        object_collect_faces(&mesh->object, list, count);
        ASSERT_EQ(count, 1) << c.name;
        EXPECT_EQ(list.entries[0].colour, static_cast<uint8_t>(c.face_colour)) << c.name;
        for (int32_t j = 0; j < 3; ++j) {
            EXPECT_EQ(mesh->object.vertex_intensities[j], c.vertex_intensity) << c.name;
        }
    }
}

TEST_F(CollectTest, ShadeTruncatesTowardZero)
{
    // A light slightly beyond opposite gives a small negative value, which truncates to 0; a
    // normal at 60 degrees gives 127 * 0.5 + 127 = 190.5, which truncates to 190.
    auto mesh = facing_triangle(0.0f);
    light_dir = Vector3{0.0f, static_cast<float>(std::sqrt(0.75)), -0.5f};
    int32_t count = 0;
    object_collect_faces(&mesh->object, list, count);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(list.entries[0].colour, 190);
    light_dir = Vector3{0.0f, 0.0f, 1.001f};
    count = 0;
    object_collect_faces(&mesh->object, list, count);
    EXPECT_EQ(list.entries[0].colour, 0);
}

TEST_F(CollectTest, ShadeStaysWithinTheRangeForManyLights)
{
    auto cube = test_mesh_cube(10.0f);
    for (int i = 0; i < 200; ++i) {
        const double a = 0.1 * i, b = 0.37 * i;
        light_dir =
            Vector3{static_cast<float>(std::cos(a) * std::sin(b)),
                    static_cast<float>(std::sin(a) * std::sin(b)), static_cast<float>(std::cos(b))};
        object_set_rotation(&cube->object, static_cast<float>(0.05 * i), 0.3f,
                            static_cast<float>(0.11 * i));
        int32_t count = 0;
        object_collect_faces(&cube->object, list, count);
        for (int32_t k = 0; k < count; ++k) {
            EXPECT_LE(list.entries[k].colour, 254);
        }
        for (int32_t j = 0; j < cube->object.vertex_count; ++j) {
            EXPECT_GE(cube->object.vertex_intensities[j], 0);
            EXPECT_LE(cube->object.vertex_intensities[j], 254);
        }
    }
}

TEST_F(CollectTest, DegenerateFaceIsCulledAndItsNotANumberShadeBecomesZero)
{
    // Face 1 has collinear vertices: not-a-number plane, always culled but counted. Vertex 3 is
    // used only by it and keeps a not-a-number normal; the visible face 0 uses vertex 0 whose
    // normal is also not-a-number (shared with face 1).
    TestMesh mesh({{0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {2.0f, 0.0f, 0.0f}},
                  {Face{{0, 1, 2}}, Face{{0, 2, 3}}});
    ASSERT_TRUE(std::isnan(mesh.object.plane_distances[1]));
    ASSERT_TRUE(std::isnan(mesh.object.vertex_normals[0].x));
    int32_t count = 0;
    object_collect_faces(&mesh.object, list, count);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(faces_visible_total, 1);
    EXPECT_EQ(faces_culled_total, 1);
    EXPECT_EQ(mesh.object.vertex_intensities[0], 0);
    EXPECT_EQ(mesh.object.vertex_intensities[1], 254);
}

TEST_F(CollectTest, ObjectWithoutFacesAddsNothing)
{
    TestMesh mesh({}, {});
    int32_t count = 5;
    object_collect_faces(&mesh.object, list, count);
    EXPECT_EQ(count, 5);
    EXPECT_EQ(faces_visible_total, 0);
    EXPECT_EQ(faces_culled_total, 0);
}

// Tags every visible face by its object so the traversal order shows in the list.
TEST_F(CollectTest, TraversalVisitsObjectThenSiblingsThenChildren)
{
    // P has children A then B (B heads the list); A has child A1; B has child B1. The walk is
    // P, B, A, A1, B1: each object's later siblings with their subtrees come before its own
    // children.
    auto p = facing_triangle(0.0f), a = facing_triangle(0.0f), b = facing_triangle(0.0f);
    auto a1 = facing_triangle(0.0f), b1 = facing_triangle(0.0f);
    object_add_child(&p->object, &a->object);
    object_add_child(&p->object, &b->object);
    object_add_child(&a->object, &a1->object);
    object_add_child(&b->object, &b1->object);
    int32_t count = 0;
    object_collect_faces(&p->object, list, count);
    ASSERT_EQ(count, 5);
    const Object3D* expected[] = {&p->object, &b->object, &a->object, &a1->object, &b1->object};
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(list.entries[k].object, expected[k]) << "entry " << k;
    }
}

TEST_F(CollectTest, ParentEntriesComeFirstInFaceOrderThenTheChilds)
{
    auto parent = test_mesh_cube(10.0f);
    auto child = test_mesh_cube(5.0f);
    object_add_child(&parent->object, &child->object);
    object_set_translation(&child->object, 0.0f, 0.0f, 100.0f);
    int32_t count = 0;
    object_collect_faces(&parent->object, list, count);
    ASSERT_EQ(count, 4);
    EXPECT_EQ(list.entries[0].object, &parent->object);
    EXPECT_EQ(list.entries[0].face_index, 0);
    EXPECT_EQ(list.entries[1].face_index, 1);
    EXPECT_EQ(list.entries[2].object, &child->object);
    EXPECT_EQ(list.entries[2].face_index, 0);
    EXPECT_EQ(list.entries[3].face_index, 1);
    // The child moves with its parent: its near side sits at world z 95, view z 351.
    EXPECT_EQ(list.entries[2].depth, 3.0f * 351.0f);
}

TEST_F(CollectTest, InactiveObjectAddsNothingAndHidesItsSiblingsAndChildren)
{
    auto p = facing_triangle(0.0f), a = facing_triangle(0.0f), b = facing_triangle(0.0f);
    auto b1 = facing_triangle(0.0f);
    object_add_child(&p->object, &a->object);
    object_add_child(&p->object, &b->object); // b heads the child list, a follows it
    object_add_child(&b->object, &b1->object);
    b->object.flags = 0;
    object_set_translation(&b->object, 4.0f, 0.0f, 0.0f);
    b->object.transform.m[3] = 0.0f;
    int32_t count = 0;
    object_collect_faces(&p->object, list, count);
    // b is inactive: neither its sibling a nor its child b1 is visited.
    ASSERT_EQ(count, 1);
    EXPECT_EQ(list.entries[0].object, &p->object);
    EXPECT_EQ(faces_visible_total, 1);
    EXPECT_EQ(faces_culled_total, 0);
    // Its own matrices were still composed.
    EXPECT_EQ(b->object.transform.m[3], 4.0f);
}

TEST_F(CollectTest, AppendsAfterTheEntriesAlreadyThere)
{
    auto mesh = facing_triangle(0.0f);
    int32_t count = 10;
    object_collect_faces(&mesh->object, list, count);
    EXPECT_EQ(count, 11);
    EXPECT_EQ(list.entries[10].object, &mesh->object);
    EXPECT_EQ(list.entries[9].face_index, -1);
}

// Room in the list: whatever count the caller passes, nothing lands outside the capacity, and
// visible faces without room still count as visible.
struct CapacityCase {
    const char* name;
    int32_t capacity;
    int32_t start;
    int32_t expected_count;
};

TEST_F(CollectTest, NeverAppendsPastCapacity)
{
    const CapacityCase cases[] = {
        {"room for all", 8, 0, 2},
        {"room for one", 8, 7, 8},
        {"full", 8, 8, 8},
        {"count beyond capacity", 8, 1000, 1000},
        {"negative count", 8, -1, -1},
        {"most negative count", 8, INT32_MIN, INT32_MIN},
        {"largest count", 8, INT32_MAX, INT32_MAX},
        {"no room at all", 0, 0, 0},
    };
    for (const CapacityCase& c : cases) {
        SetUp();
        auto cube = test_mesh_cube(10.0f);
        // The list is the front of the storage; the rest must stay untouched.
        FaceList small{storage.data(), c.capacity};
        int32_t count = c.start;
        object_collect_faces(&cube->object, small, count);
        EXPECT_EQ(count, c.expected_count) << c.name;
        EXPECT_EQ(faces_visible_total, 2) << c.name;
        EXPECT_EQ(faces_culled_total, 10) << c.name;
        for (size_t k = static_cast<size_t>(c.capacity); k < storage.size(); ++k) {
            EXPECT_EQ(storage[k].object, nullptr) << c.name << " slot " << k;
            EXPECT_EQ(storage[k].face_index, -1) << c.name << " slot " << k;
        }
        for (int32_t j = 0; j < cube->object.vertex_count; ++j) {
            EXPECT_EQ(cube->object.vertex_marks[j], 0) << c.name;
        }
    }
}

TEST_F(CollectTest, FaceWithoutRoomLeavesItsVerticesAlone)
{
    // Capacity 1: face 0 is listed, face 1 (vertices 0, 2, 3) is visible but has no slot, so
    // vertex 3, used by it alone, is not transformed.
    auto cube = test_mesh_cube(10.0f);
    cube->object.transformed_vertices[1] = Vector3{-5.0f, -5.0f, -5.0f};
    FaceList one{storage.data(), 1};
    int32_t count = 0;
    object_collect_faces(&cube->object, one, count);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(cube->object.transformed_vertices[1].x, -5.0f);
    EXPECT_EQ(cube->object.transformed_vertices[3].z, 246.0f);
}

TEST_F(CollectTest, TotalsKeepTheirRatioInsteadOfOverflowing)
{
    auto cube = test_mesh_cube(10.0f);
    faces_visible_total = INT32_MAX - 1;
    faces_culled_total = INT32_MAX / 2;
    int32_t count = 0;
    object_collect_faces(&cube->object, list, count);
    EXPECT_EQ(faces_visible_total, (INT32_MAX - 1) / 2 + 2);
    EXPECT_EQ(faces_culled_total, INT32_MAX / 4 + 10);
}

TEST(FaceListReserve, SizesOnceToTheTreeAndNeverBelowTheMinimum)
{
    FaceList list{nullptr, 0};
    ASSERT_TRUE(face_list_reserve(list, 12));
    EXPECT_EQ(list.capacity, face_list_min_capacity);
    ASSERT_NE(list.entries, nullptr);
    const FaceRef* first = list.entries;
    ASSERT_TRUE(face_list_reserve(list, face_list_min_capacity));
    EXPECT_EQ(list.entries, first) << "enough room already: no new allocation";
    ASSERT_TRUE(face_list_reserve(list, 1000000));
    EXPECT_EQ(list.capacity, 1000000);
    list.entries[999999].face_index = 7; // the room is really there (the sanitizer checks)
    EXPECT_TRUE(face_list_reserve(list, -5));
    EXPECT_EQ(list.capacity, 1000000);
    EXPECT_FALSE(face_list_reserve(list, int64_t{INT32_MAX} + 1));
    EXPECT_EQ(list.capacity, 1000000) << "a failed reserve keeps the list";
    face_list_release(list);
    EXPECT_EQ(list.entries, nullptr);
    EXPECT_EQ(list.capacity, 0);
}

TEST(ObjectTreeFaceCount, CountsWhatTheWalkVisits)
{
    auto p = test_mesh_cube(1.0f), a = test_mesh_cube(1.0f), b = test_mesh_cube(1.0f);
    auto a1 = test_mesh_cube(1.0f);
    object_add_child(&p->object, &a->object);
    object_add_child(&p->object, &b->object);
    object_add_child(&a->object, &a1->object);
    EXPECT_EQ(object_tree_face_count(&p->object), 48);
    EXPECT_EQ(object_tree_face_count(&a->object), 24) << "a and its child";
    b->object.flags = 0; // heads the child list: hides a and a1 too
    EXPECT_EQ(object_tree_face_count(&p->object), 12);
    EXPECT_EQ(object_tree_face_count(nullptr), 0);
}

} // namespace
