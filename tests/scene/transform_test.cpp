// Composition of the per-frame matrices: own pose alone, and folded with a parent's.
// These tests build objects by hand and never draw.
#include <gtest/gtest.h>

#include <cmath>

#include "scene/scene.h"
#include "scene/test_mesh.h"

namespace {

Vector3 transformed(const Matrix4& m, Vector3 p)
{
    Vector3 r;
    matrix_transform_point(r, m, p);
    return r;
}

void expect_near(const Vector3& actual, const Vector3& expected, double tolerance)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

TEST(ObjectUpdateTransform, RotatesThenScalesThenTranslates)
{
    auto mesh = test_mesh_cube(1.0f);
    Object3D& o = mesh->object;
    // A quarter turn about z takes x to y; scale 2, then move by (10, 20, 30).
    object_set_rotation(&o, static_cast<float>(M_PI / 2.0), 0.0f, 0.0f);
    object_set_scale(&o, 2.0f, 2.0f, 2.0f);
    object_set_translation(&o, 10.0f, 20.0f, 30.0f);
    object_update_transform(&o);

    expect_near(transformed(o.transform, Vector3{1.0f, 0.0f, 0.0f}), Vector3{10.0f, 22.0f, 30.0f},
                1e-5);
    expect_near(transformed(o.transform, Vector3{0.0f, 0.0f, 1.0f}), Vector3{10.0f, 20.0f, 32.0f},
                1e-5);
    // The inverse takes world points back; inverse_rotation is the own inverse, untouched.
    expect_near(transformed(o.inverse_transform, Vector3{10.0f, 22.0f, 30.0f}),
                Vector3{1.0f, 0.0f, 0.0f}, 1e-5);
    Matrix4 own_inverse;
    matrix_rotation_inverse(own_inverse, static_cast<float>(M_PI / 2.0), 0.0f, 0.0f);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(o.inverse_rotation.m[i], own_inverse.m[i]) << i;
    }
}

TEST(ObjectUpdateTransform, OnlyTheTranslationColumnOfTranslationIsRead)
{
    auto mesh = test_mesh_cube(1.0f);
    Object3D& o = mesh->object;
    object_set_translation(&o, 1.0f, 2.0f, 3.0f);
    o.translation.m[0] = 7.0f; // not part of the translation column
    o.translation.m[12] = 5.0f;
    object_update_transform(&o);
    EXPECT_EQ(o.transform.m[0], 1.0f);
    EXPECT_EQ(o.transform.m[12], 0.0f);
    EXPECT_EQ(o.transform.m[3], 1.0f);
    EXPECT_EQ(o.transform.m[7], 2.0f);
    EXPECT_EQ(o.transform.m[11], 3.0f);
}

TEST(ObjectUpdateTransform, ChildAppliesItsOwnTransformFirstThenTheParents)
{
    auto parent_mesh = test_mesh_cube(1.0f);
    auto child_mesh = test_mesh_cube(1.0f);
    Object3D& parent = parent_mesh->object;
    Object3D& child = child_mesh->object;
    object_add_child(&parent, &child);

    const float quarter = static_cast<float>(M_PI / 2.0);
    object_set_rotation(&parent, quarter, 0.0f, 0.0f); // x -> y
    object_set_translation(&parent, 100.0f, 0.0f, 0.0f);
    object_set_translation(&child, 5.0f, 0.0f, 0.0f);
    object_set_scale(&child, 3.0f, 3.0f, 3.0f);
    object_update_transform(&parent);
    object_update_transform(&child);

    // Child: (1,0,0) -> scale 3 -> (3,0,0) -> +5 -> (8,0,0); parent: turn -> (0,8,0) -> +100.
    expect_near(transformed(child.transform, Vector3{1.0f, 0.0f, 0.0f}),
                Vector3{100.0f, 8.0f, 0.0f}, 1e-4);
    expect_near(transformed(child.inverse_transform, Vector3{100.0f, 8.0f, 0.0f}),
                Vector3{1.0f, 0.0f, 0.0f}, 1e-5);
    // World directions reach the child's space through the parent's inverse rotation: the
    // world y axis is the parent's x, and so the child's x.
    expect_near(transformed(child.inverse_rotation, Vector3{0.0f, 1.0f, 0.0f}),
                Vector3{1.0f, 0.0f, 0.0f}, 1e-6);
}

TEST(ObjectUpdateTransform, ChildInverseRotationComposesOnItsPreviousValue)
{
    auto parent_mesh = test_mesh_cube(1.0f);
    auto child_mesh = test_mesh_cube(1.0f);
    Object3D& parent = parent_mesh->object;
    Object3D& child = child_mesh->object;
    object_add_child(&parent, &child);
    const float quarter = static_cast<float>(M_PI / 2.0);
    object_set_rotation(&parent, quarter, 0.0f, 0.0f);
    object_update_transform(&parent);
    // Two compositions without a new rotation in between: parent inverse applied twice, a half
    // turn, so world x comes out as -x.
    object_update_transform(&child);
    object_update_transform(&child);
    expect_near(transformed(child.inverse_rotation, Vector3{1.0f, 0.0f, 0.0f}),
                Vector3{-1.0f, 0.0f, 0.0f}, 1e-6);
}

TEST(ObjectUpdateTransform, RootWithoutParentKeepsItsInverseRotation)
{
    auto mesh = test_mesh_cube(1.0f);
    Object3D& o = mesh->object;
    object_set_rotation(&o, 0.3f, 0.2f, 0.1f);
    const Matrix4 before = o.inverse_rotation;
    object_update_transform(&o);
    object_update_transform(&o);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(o.inverse_rotation.m[i], before.m[i]) << i;
    }
}

} // namespace
