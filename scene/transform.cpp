// Composition of an object's per-frame matrices from its pose and its parent's matrices.
// It reads the pose and the parent's composed matrices and writes only the object's own
// transform, inverse_transform and (for a child) inverse_rotation.
#include "scene/scene.h"

namespace {

void matrix_copy(Matrix4& result, const Matrix4& source)
{
    for (int i = 0; i < 16; ++i) {
        result.m[i] = source.m[i];
    }
}

} // namespace

void object_update_transform(Object3D* object)
{
    // Rotate, then scale, then translate: rotation and scale have no translation column, so the
    // translation column alone completes the product.
    matrix_multiply(object->transform, object->rotation, object->scale);
    object->transform.m[3] = object->translation.m[3];
    object->transform.m[7] = object->translation.m[7];
    object->transform.m[11] = object->translation.m[11];

    const Object3D* parent = object->parent;
    if (parent != nullptr) {
        // inverse_transform is scratch here: matrix_multiply must not write into an operand.
        // The parent was composed earlier this frame, since a parent is visited first.
        matrix_multiply(object->inverse_transform, object->transform, parent->transform);
        matrix_copy(object->transform, object->inverse_transform);
        // Composed onto the previous value: the pose setters rebuild inverse_rotation every
        // frame, otherwise the parent's inverse accumulates.
        matrix_multiply(object->inverse_transform, parent->inverse_rotation,
                        object->inverse_rotation);
        matrix_copy(object->inverse_rotation, object->inverse_transform);
    }
    // Exact only when the object and its ancestors are scaled uniformly.
    matrix_invert(object->transform, object->inverse_transform);
}
