// The view, the frame's face list and the pass that fills it: back-face culling in object space,
// the transform and lighting of the vertices visible faces use, and one entry per visible face.
// It never allocates during a frame and never writes an entry outside the list's capacity.
#include <cstdint>
#include <new>

#include "math/math.h"
#include "scene/scene.h"

float camera_distance;
float focal_length;
Vector3 light_dir;

FaceList face_list;
int32_t faces_visible_total;
int32_t faces_culled_total;

bool face_list_reserve(FaceList& list, int64_t faces)
{
    // Sized once, before the frame loop, to hold every face of the tree that will be drawn, so
    // a model of any size draws whole and no frame allocates.
    const int64_t needed = faces > face_list_min_capacity ? faces : face_list_min_capacity;
    if (needed > INT32_MAX) {
        return false; // a frame's count is an int32 and could not address the entries
    }
    if (list.entries != nullptr && list.capacity >= needed) {
        return true;
    }
    FaceRef* entries = new (std::nothrow) FaceRef[static_cast<size_t>(needed)]();
    if (entries == nullptr) {
        return false;
    }
    delete[] list.entries;
    list.entries = entries;
    list.capacity = static_cast<int32_t>(needed);
    return true;
}

void face_list_release(FaceList& list)
{
    delete[] list.entries;
    list.entries = nullptr;
    list.capacity = 0;
}

int64_t object_tree_face_count(const Object3D* object)
{
    // The same walk as object_collect_faces: an inactive object hides its later siblings and
    // its children.
    if (object == nullptr || (object->flags & object_flag_active) == 0) {
        return 0;
    }
    const int64_t own = object->face_count > 0 ? object->face_count : 0;
    return own + object_tree_face_count(object->next_sibling) +
           object_tree_face_count(object->first_child);
}

namespace {

// The shade value of a unit normal under the object-space light: half the range scales the
// lighting term and offsets it, so a normal towards the light gives about base + range and
// one away from it base. Truncated toward zero; not-a-number (a degenerate normal) gives 0.
int32_t object_shade(const Object3D* object, const Vector3& normal, const Vector3& light)
{
    const int32_t half = object->shade_range >> 1; // arithmetic: -255 gives -128
    const double h = static_cast<double>(half);
    const double value =
        vector_dot(normal, light) * h + h + static_cast<double>(object->shade_base);
    return math_double_to_int32(value);
}

// The totals are int32 and only grow. Before either would pass INT32_MAX both are halved
// together: the closing report needs their ratio, which halving keeps, where wrapping or
// saturating one of them would not.
void stats_add_culling(int32_t visible, int32_t culled)
{
    while (faces_visible_total > INT32_MAX - visible || faces_culled_total > INT32_MAX - culled) {
        faces_visible_total /= 2;
        faces_culled_total /= 2;
    }
    faces_visible_total += visible;
    faces_culled_total += culled;
}

} // namespace

void object_collect_faces(Object3D* object, FaceList& list, int32_t& count)
{
    // Composed even when inactive, so the matrices stay current for whoever reads them.
    object_update_transform(object);
    if ((object->flags & object_flag_active) == 0) {
        return;
    }

    const int32_t n_start = count;
    int32_t n = n_start;
    // A slot exists only for 0 <= n < capacity: a negative or too large count appends nothing.
    // A visible face without a slot still counts as visible but is not listed, and its
    // vertices are not marked, so exactly the listed faces' vertices are brought up to date.
    const bool list_usable = list.entries != nullptr;

    Vector3 light;
    matrix_transform_point(light, object->inverse_rotation, light_dir);
    Vector3 eye;
    const Vector3 eye_world{0.0f, 0.0f, -camera_distance};
    matrix_transform_point(eye, object->inverse_transform, eye_world);

    const int32_t face_count = object->face_count;
    int32_t visible = 0;
    for (int32_t i = 0; i < face_count; ++i) {
        // Written as "not (t >= d)" so that an unordered comparison culls: a degenerate face
        // with a not-a-number plane is never drawn.
        const double t = vector_dot(object->face_normals[i], eye);
        if (!(t >= static_cast<double>(object->plane_distances[i]))) {
            continue;
        }
        ++visible;
        if (!list_usable || n < 0 || n >= list.capacity) {
            continue;
        }
        const Face& face = object->faces[i];
        object->vertex_marks[face.indices[0]] = 1;
        object->vertex_marks[face.indices[1]] = 1;
        object->vertex_marks[face.indices[2]] = 1;
        list.entries[n].face_index = i;
        ++n;
    }

    // One sweep: a vertex shared by several visible faces is transformed and lit once, and the
    // marks are all zero again afterwards.
    const double view_shift = static_cast<double>(camera_distance);
    const int32_t vertex_count = object->vertex_count;
    for (int32_t j = 0; j < vertex_count; ++j) {
        if (object->vertex_marks[j] == 0) {
            continue;
        }
        object->vertex_marks[j] = 0;
        Vector3& view = object->transformed_vertices[j];
        matrix_transform_point(view, object->transform, object->vertices[j]);
        view.z = static_cast<float>(static_cast<double>(view.z) + view_shift);
        object->vertex_intensities[j] = object_shade(object, object->vertex_normals[j], light);
    }

    for (int32_t k = n_start; k < n; ++k) {
        FaceRef& entry = list.entries[k];
        const Face& face = object->faces[entry.face_index];
        entry.object = object;
        // The plain sum, not the mean: only the order matters.
        const double depth = static_cast<double>(object->transformed_vertices[face.indices[0]].z) +
                             static_cast<double>(object->transformed_vertices[face.indices[1]].z) +
                             static_cast<double>(object->transformed_vertices[face.indices[2]].z);
        entry.depth = static_cast<float>(depth);
        // The low 8 bits: shade values past 255 wrap, as the colour table has 256 entries.
        const int32_t shade = object_shade(object, object->face_normals[entry.face_index], light);
        entry.colour = static_cast<uint8_t>(static_cast<uint32_t>(shade));
    }

    stats_add_culling(visible, face_count > visible ? face_count - visible : 0);
    count = n;

    if (object->next_sibling != nullptr) {
        object_collect_faces(object->next_sibling, list, count);
    }
    if (object->first_child != nullptr) {
        object_collect_faces(object->first_child, list, count);
    }
}
