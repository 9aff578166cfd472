// Tests of the Object3D lifecycle (empty initialisation, release), the pose setters and the tree
// links. Records are built by hand here; loading from files is tested elsewhere.
#include "object/object.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// A record whose every byte is set, so that a field an operation must not touch shows.
Object3D dirty_object()
{
    Object3D object;
    // The bytes 0xAB also fill the pointers, so object_free must not run on this record before
    // object_init_empty has nulled them. The cast to void* makes the raw overwrite of a struct
    // explicit to the compiler.
    std::memset(static_cast<void*>(&object), 0xAB, sizeof object);
    return object;
}

// Only the fields that object_init_empty writes are clean here. The matrices, bounds and shade
// fields still hold the 0xAB pattern, which lets the setter tests see a stray write.
Object3D empty_object()
{
    Object3D object = dirty_object();
    object_init_empty(&object);
    return object;
}

TEST(ObjectInitEmpty, ClearsArraysLinksCountsAndFlagsOnly)
{
    Object3D object = dirty_object();
    // A copy taken before the call, so the fields that must survive are compared with their own
    // earlier bytes.
    const Object3D before = object;
    EXPECT_EQ(object_init_empty(&object), &object);

    EXPECT_EQ(object.faces, nullptr);
    EXPECT_EQ(object.face_normals, nullptr);
    EXPECT_EQ(object.vertex_normals, nullptr);
    EXPECT_EQ(object.vertices, nullptr);
    EXPECT_EQ(object.vertex_marks, nullptr);
    EXPECT_EQ(object.plane_distances, nullptr);
    EXPECT_EQ(object.tex_u, nullptr);
    EXPECT_EQ(object.tex_v, nullptr);
    EXPECT_EQ(object.vertex_intensities, nullptr);
    EXPECT_EQ(object.transformed_vertices, nullptr);
    EXPECT_EQ(object.first_child, nullptr);
    EXPECT_EQ(object.next_sibling, nullptr);
    EXPECT_EQ(object.parent, nullptr);
    EXPECT_EQ(object.flags, 0u);
    EXPECT_EQ(object.face_count, 0);
    EXPECT_EQ(object.vertex_count, 0);

    // The matrices, the bounds and the shade range stay as they were.
    EXPECT_EQ(std::memcmp(&object.rotation, &before.rotation, 6 * sizeof(Matrix4)), 0);
    EXPECT_EQ(std::memcmp(object.bounds, before.bounds, sizeof object.bounds), 0);
    EXPECT_EQ(object.shade_base, before.shade_base);
    EXPECT_EQ(object.shade_range, before.shade_range);
}

TEST(ObjectFree, ReleasesNothingForAnEmptyObjectAndEveryArrayOtherwise)
{
    // With null pointers the first object_free has nothing to release, and it still returns its
    // argument.
    Object3D object = empty_object();
    EXPECT_EQ(object_free(&object), &object);
    EXPECT_EQ(object.faces, nullptr);

    // Arrays allocated as the loader does; the leak checker of the sanitizer build reports any
    // that object_free misses.
    object.faces = new Face[2];
    // Faces, face normals and plane distances have one entry per face (2 here); the other seven
    // arrays have one per vertex (3).
    object.face_normals = new Vector3[2];
    object.vertex_normals = new Vector3[3];
    object.vertices = new Vector3[3];
    object.vertex_marks = new uint8_t[3];
    object.plane_distances = new float[2];
    object.tex_u = new int32_t[3];
    object.tex_v = new int32_t[3];
    object.vertex_intensities = new int32_t[3];
    object.transformed_vertices = new Vector3[3];
    object.face_count = 2;
    object.vertex_count = 3;
    // Kept to show that object_free releases the memory without nulling the pointer.
    Face* const faces = object.faces;
    EXPECT_EQ(object_free(&object), &object);
    // The pointers and counts are left for object_init_empty to reset.
    EXPECT_EQ(object.faces, faces);
    EXPECT_EQ(object.face_count, 2);
    EXPECT_EQ(object.vertex_count, 3);
    // Until this reset the record holds dangling pointers, and a second object_free would release
    // the same arrays again.
    object_init_empty(&object);
}

TEST(ObjectAllocate, MakesTheTenZeroedArraysForTheCountsOrNothing)
{
    // Each negative row spoils one count only, so both are shown to be checked. Zero is a valid
    // count: {0, 0} must succeed and {5, 0} makes a model without faces.
    const struct {
        int32_t vertices, faces;
        bool made;
    } cases[] = {{3, 1, true}, {0, 0, true}, {5, 0, true}, {-1, 2, false}, {2, -1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.vertices << " vertices, " << c.faces << " faces");
        Object3D object = empty_object();
        // A non-zero value, so that an allocation which also reset the flags would show.
        object.flags = object_flag_active;
        // The assertion stops the test on a wrong result, because the lines below read through the
        // array pointers.
        ASSERT_EQ(object_allocate(&object, c.vertices, c.faces), c.made);
        EXPECT_EQ(object.flags, object_flag_active);
        // A refusal must leave the record as empty as it was, so there is nothing to free and the
        // loop moves on.
        if (!c.made) {
            EXPECT_EQ(object.vertex_count, 0);
            EXPECT_EQ(object.face_count, 0);
            EXPECT_EQ(object.faces, nullptr);
            EXPECT_EQ(object.vertices, nullptr);
            continue;
        }
        EXPECT_EQ(object.vertex_count, c.vertices);
        EXPECT_EQ(object.face_count, c.faces);
        const void* arrays[] = {object.faces,
                                object.face_normals,
                                object.vertex_normals,
                                object.vertices,
                                object.vertex_marks,
                                object.plane_distances,
                                object.tex_u,
                                object.tex_v,
                                object.vertex_intensities,
                                object.transformed_vertices};
        // This holds for zero counts too: new[] of length zero gives a non-null pointer, so null
        // means "not allocated" and never "no entries".
        for (const void* array : arrays)
            EXPECT_NE(array, nullptr);
        // Samples three of the per-vertex arrays for zeroes; with a count of 0 the loop reads
        // nothing.
        for (int32_t i = 0; i < c.vertices; ++i) {
            EXPECT_EQ(object.vertex_marks[i], 0);
            EXPECT_EQ(object.tex_u[i], 0);
            EXPECT_EQ(object.vertices[i].x, 0.0f);
        }
        for (int32_t i = 0; i < c.faces; ++i)
            EXPECT_EQ(object.faces[i].indices[2], 0);
        object_free(&object);
    }
}

TEST(ObjectDerive, NeutralPoseDerivedGeometryOrTheUnusedVertex)
{
    Object3D object = empty_object();
    // Vertex 0 is never assigned and relies on the zeroed allocation to sit at the origin.
    ASSERT_TRUE(object_allocate(&object, 4, 1));
    object.vertices[1] = Vector3{1.0f, 0.0f, 0.0f};
    object.vertices[2] = Vector3{0.0f, 1.0f, 0.0f};
    object.vertices[3] = Vector3{0.0f, 0.0f, 7.0f};
    object.faces[0] = Face{{0, 1, 2}};
    EXPECT_FALSE(object_derive(&object)) << "vertex 3 is in no face";
    // Vertex 0 is used by the face, so its mark must read 0 even after the failed call.
    EXPECT_EQ(object.vertex_marks[0], 0);
    // A failed object_derive releases nothing; the arrays still belong to the caller.
    object_free(&object);

    Object3D triangle = empty_object();
    ASSERT_TRUE(object_allocate(&triangle, 3, 1));
    triangle.vertices[1] = Vector3{2.0f, 0.0f, 5.0f};
    triangle.vertices[2] = Vector3{0.0f, 2.0f, 5.0f};
    triangle.vertices[0] = Vector3{0.0f, 0.0f, 5.0f};
    triangle.faces[0] = Face{{0, 1, 2}};
    // A stale mark and a scale of 3 are planted before the call, so the checks below prove that
    // object_derive clears the marks and resets the scale to 1.
    triangle.vertex_marks[1] = 1;
    object_set_scale(&triangle, 3.0f, 3.0f, 3.0f);
    ASSERT_TRUE(object_derive(&triangle));
    // The edges from vertex 0 are (2,0,0) and (0,2,0); their cross product is (0,0,4), which
    // normalises to (0,0,1). The plane distance is the dot product of that normal with a vertex: 1
    // * 5 = 5.
    EXPECT_EQ(triangle.face_normals[0].z, 1.0f);
    EXPECT_EQ(triangle.plane_distances[0], 5.0f);
    // Vertex 2 is in one face only, so its normal equals the face normal.
    EXPECT_EQ(triangle.vertex_normals[2].z, 1.0f);
    // The box runs from (0,0,5) to (2,2,5). An x of 2 rather than 6 shows that the scale of 3 set
    // earlier does not enter the bounds.
    EXPECT_EQ(triangle.bounds[7].x, 2.0f);
    EXPECT_EQ(triangle.bounds[0].z, 5.0f);
    EXPECT_EQ(triangle.vertex_marks[1], 0);
    Matrix4 unit_scale;
    matrix_scale(unit_scale, 1.0f, 1.0f, 1.0f);
    EXPECT_EQ(std::memcmp(&triangle.scale, &unit_scale, sizeof unit_scale), 0);
    object_free(&triangle);
}

TEST(ObjectSetters, EachWritesOnlyItsOwnMatrices)
{
    // Three different values, one of them negative, so that swapped axes or a lost sign change the
    // matrix.
    const float a = 0.5f, b = -1.25f, c = 2.0f;
    Matrix4 rotation, inverse, scale, translation;
    matrix_rotation(rotation, a, b, c);
    matrix_rotation_inverse(inverse, a, b, c);
    matrix_scale(scale, a, b, c);
    matrix_translation(translation, a, b, c);

    Object3D object = empty_object();
    Object3D before = object;
    object_set_rotation(&object, a, b, c);
    EXPECT_EQ(std::memcmp(&object.rotation, &rotation, sizeof rotation), 0);
    EXPECT_EQ(std::memcmp(&object.inverse_rotation, &inverse, sizeof inverse), 0);
    EXPECT_EQ(std::memcmp(&object.translation, &before.translation, sizeof(Matrix4)), 0);
    EXPECT_EQ(std::memcmp(&object.scale, &before.scale, sizeof(Matrix4)), 0);
    // Comparisons of several matrices at once rely on the member order: rotation, translation,
    // scale, inverse_rotation, transform and one more. Reordering them in Object3D means revising
    // these spans.
    EXPECT_EQ(std::memcmp(&object.transform, &before.transform, 2 * sizeof(Matrix4)), 0);

    // Taken again before each setter, so the writes of the previous one do not count as changes.
    before = object;
    object_set_scale(&object, a, b, c);
    EXPECT_EQ(std::memcmp(&object.scale, &scale, sizeof scale), 0);
    EXPECT_EQ(std::memcmp(&object.rotation, &before.rotation, 2 * sizeof(Matrix4)), 0);
    EXPECT_EQ(std::memcmp(&object.inverse_rotation, &before.inverse_rotation, 3 * sizeof(Matrix4)),
              0);

    before = object;
    object_set_translation(&object, a, b, c);
    EXPECT_EQ(std::memcmp(&object.translation, &translation, sizeof translation), 0);
    EXPECT_EQ(std::memcmp(&object.rotation, &before.rotation, sizeof(Matrix4)), 0);
    EXPECT_EQ(std::memcmp(&object.scale, &before.scale, 4 * sizeof(Matrix4)), 0);
}

// A parent and three children added as C1, C2, C3, so the list reads C3, C2, C1.
struct Family {
    // The links hold the addresses of these members, so a Family must not be copied or moved: the
    // copy's links would point into the original.
    Object3D parent = empty_object();
    Object3D c1 = empty_object(), c2 = empty_object(), c3 = empty_object();

    Family()
    {
        object_add_child(&parent, &c1);
        object_add_child(&parent, &c2);
        object_add_child(&parent, &c3);
    }

    // Follows next_sibling until null, so it depends on the last child ending the list.
    std::vector<Object3D*> children() const
    {
        std::vector<Object3D*> list;
        for (Object3D* child = parent.first_child; child != nullptr; child = child->next_sibling)
            list.push_back(child);
        return list;
    }
};

TEST(ObjectTree, AddPutsNewestChildFirst)
{
    Object3D parent = empty_object(), c1 = empty_object(), c2 = empty_object(), c3 = empty_object();
    EXPECT_EQ(object_add_child(&parent, &c1), &parent);
    EXPECT_EQ(object_add_child(&parent, &c2), &parent);
    EXPECT_EQ(object_add_child(&parent, &c3), &parent);
    EXPECT_EQ(parent.first_child, &c3);
    // Each add links the new child to the former first child; C1 was added to an empty list, so
    // its link is null.
    EXPECT_EQ(c3.next_sibling, &c2);
    EXPECT_EQ(c2.next_sibling, &c1);
    EXPECT_EQ(c1.next_sibling, nullptr);
    for (const Object3D* child : {&c1, &c2, &c3})
        EXPECT_EQ(child->parent, &parent);
    EXPECT_EQ(parent.parent, nullptr);
}

TEST(ObjectTree, RemoveHeadMiddleAndLast)
{
    // Each entry of the list C3, C2, C1 in turn; the other two must stay linked in order.
    for (int which = 0; which < 3; ++which) {
        // Built afresh on each pass, since a removal changes the list. Entry 0 tests moving
        // first_child, entry 1 joining C3 to C1, and entry 2 ending the list at C2.
        Family family;
        Object3D* const order[3] = {&family.c3, &family.c2, &family.c1};
        Object3D* removed = order[which];
        EXPECT_EQ(object_remove_child(&family.parent, removed), removed);
        EXPECT_EQ(removed->next_sibling, nullptr);
        EXPECT_EQ(removed->parent, nullptr);
        std::vector<Object3D*> expected;
        for (Object3D* child : order)
            if (child != removed)
                expected.push_back(child);
        EXPECT_EQ(family.children(), expected) << "removing list entry " << which;
        EXPECT_EQ(expected.back()->next_sibling, nullptr);
    }
}

TEST(ObjectTree, RemovingAnUnlistedObjectChangesNothing)
{
    Family family;
    Object3D stranger = empty_object();
    Object3D childless = empty_object();
    // Two ways to miss: a search that runs through a full list, and one that starts on an empty
    // list. In the second, C1 has a parent, but not the one passed, and must keep it.
    EXPECT_EQ(object_remove_child(&family.parent, &stranger), nullptr);
    EXPECT_EQ(object_remove_child(&childless, &family.c1), nullptr);
    EXPECT_EQ(family.children(), (std::vector<Object3D*>{&family.c3, &family.c2, &family.c1}));
    EXPECT_EQ(family.c1.parent, &family.parent);
    EXPECT_EQ(stranger.parent, nullptr);
    EXPECT_EQ(childless.first_child, nullptr);
}

// Removal cuts only the links between the child and its parent and siblings; what hangs below the
// child moves with it.
TEST(ObjectTree, RemovedChildKeepsItsSubtree)
{
    Family family;
    Object3D grandchild = empty_object();
    object_add_child(&family.c2, &grandchild);
    EXPECT_EQ(object_remove_child(&family.parent, &family.c2), &family.c2);
    EXPECT_EQ(family.c2.first_child, &grandchild);
    EXPECT_EQ(grandchild.parent, &family.c2);
}

TEST(ObjectTree, Detach)
{
    Family family;
    // An object without a parent is already detached: the call returns it, not null, and its own
    // children stay.
    EXPECT_EQ(object_detach(&family.parent), &family.parent);
    EXPECT_EQ(family.parent.first_child, &family.c3);

    EXPECT_EQ(object_detach(&family.c2), &family.c2);
    EXPECT_EQ(family.c2.parent, nullptr);
    EXPECT_EQ(family.children(), (std::vector<Object3D*>{&family.c3, &family.c1}));

    // A parent link that the parent does not list: null, and the link stays.
    Object3D orphan = empty_object();
    // Set by hand without object_add_child, so the two directions of the link disagree.
    orphan.parent = &family.parent;
    EXPECT_EQ(object_detach(&orphan), nullptr);
    EXPECT_EQ(orphan.parent, &family.parent);
    EXPECT_EQ(family.children(), (std::vector<Object3D*>{&family.c3, &family.c1}));
}

} // namespace
