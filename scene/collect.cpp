// The view, the frame's face list and the pass that fills it: back-face culling in object space,
// the transform and lighting of the vertices visible faces use, and one entry per visible face.
// It never allocates during a frame and never writes an entry outside the list's capacity.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "math/math.h"
#include "scene/scene.h"

float camera_distance;
float focal_length;
Vector3 light_dir;

FaceList face_list;
int32_t faces_visible_total;
int32_t faces_culled_total;

bool face_list_reserve(FaceList& list, int64_t faces, int64_t vertices)
{
    // Sized once, before the frame loop, to hold every face of the tree that will be drawn, so
    // a model of any size draws whole and no frame allocates.
    const int64_t needed = faces > face_list_min_capacity ? faces : face_list_min_capacity;
    if (needed > INT32_MAX || vertices > INT32_MAX) {
        return false; // a frame's count is an int32 and could not address the entries
    }
    if (list.entries == nullptr || list.capacity < needed) {
        // The entries and their twin in one block; the sort's keys in another.
        const size_t count = static_cast<size_t>(needed);
        auto* storage = static_cast<FaceRef*>(std::malloc(2 * count * sizeof(FaceRef)));
        auto* keys = static_cast<uint64_t*>(std::malloc(2 * count * sizeof(uint64_t)));
        if (storage == nullptr || keys == nullptr) {
            std::free(storage);
            std::free(keys);
            return false;
        }
        // Entries start as empty faces; the twin and the keys are written before they are read.
        std::memset(static_cast<void*>(storage), 0, count * sizeof(FaceRef));
        std::free(list.storage);
        std::free(list.sort_keys);
        list.storage = storage;
        list.entries = storage;
        list.sorted = storage + count;
        list.sort_keys = keys;
        list.capacity = static_cast<int32_t>(needed);
    }
    if (vertices > list.vertex_capacity) {
        auto* room = static_cast<RasterVertex*>(
            std::malloc(static_cast<size_t>(vertices) * sizeof(RasterVertex)));
        if (room == nullptr) {
            return false;
        }
        std::free(list.vertices);
        list.vertices = room;
        list.vertex_capacity = static_cast<int32_t>(vertices);
    }
    return true;
}

void face_list_release(FaceList& list)
{
    std::free(list.storage);
    std::free(list.sort_keys);
    std::free(list.vertices);
    list = FaceList{nullptr, 0};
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

int64_t object_tree_vertex_count(const Object3D* object)
{
    if (object == nullptr || (object->flags & object_flag_active) == 0) {
        return 0;
    }
    const int64_t own = object->vertex_count > 0 ? object->vertex_count : 0;
    const int64_t siblings = object_tree_vertex_count(object->next_sibling);
    const int64_t children = object_tree_vertex_count(object->first_child);
    const int64_t below = siblings > children ? siblings : children;
    return own > below ? own : below;
}

namespace {

// An object's shading terms, read once per pass: half the range scales the lighting term and
// offsets it, so a normal towards the light gives about base + range and one away from it base.
struct ShadeTerms {
    Vector3 light; // object space
    double half;
    double base;
};

ShadeTerms object_shade_terms(const Object3D* object, const Vector3& light)
{
    const int32_t half = object->shade_range >> 1; // arithmetic: -255 gives -128
    return ShadeTerms{light, static_cast<double>(half), static_cast<double>(object->shade_base)};
}

// The shade value of a unit normal. Truncated toward zero; not-a-number (a degenerate normal)
// gives 0.
int32_t object_shade(const ShadeTerms& terms, const Vector3& normal)
{
    const double value = vector_dot(normal, terms.light) * terms.half + terms.half + terms.base;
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
    // vertices are not touched, so exactly the listed faces' vertices are brought up to date.
    const int32_t slots_end = list.entries != nullptr && n >= 0 ? list.capacity : n;

    Vector3 light;
    matrix_transform_point(light, object->inverse_rotation, light_dir);
    Vector3 eye;
    const Vector3 eye_world{0.0f, 0.0f, -camera_distance};
    matrix_transform_point(eye, object->inverse_transform, eye_world);
    const double eye_x = eye.x, eye_y = eye.y, eye_z = eye.z;

    // The screen positions need room for every vertex of the object; without it the faces go
    // to the rasterizer's clips, which give the same pixels.
    RasterVertex* screen = object->vertex_count <= list.vertex_capacity ? list.vertices : nullptr;
    const double view_shift = static_cast<double>(camera_distance);
    // The object's arrays and terms in locals: the byte-wide stores below (marks, colours) may
    // alias anything, and would otherwise make every field be read again after each of them.
    const int32_t face_count = object->face_count;
    const Vector3* normals = object->face_normals;
    const float* planes = object->plane_distances;
    uint8_t* marks = object->vertex_marks;
    const Face* faces = object->faces;
    const Vector3* vertices = object->vertices;
    const Vector3* vertex_normals = object->vertex_normals;
    Vector3* view_vertices = object->transformed_vertices;
    int32_t* intensities = object->vertex_intensities;
    const Matrix4 transform = object->transform;
    const ShadeTerms shading = object_shade_terms(object, light);
    FaceRef* entries = list.entries;
    const RasterClassifier frustum = raster_classifier();
    int32_t visible = 0;
    for (int32_t i = 0; i < face_count; ++i) {
        // Written as "not (t >= d)" so that an unordered comparison culls: a degenerate face
        // with a not-a-number plane is never drawn. The dot product is vector_dot's.
        const Vector3& normal = normals[i];
        const double t = static_cast<double>(normal.x) * eye_x +
                         static_cast<double>(normal.y) * eye_y +
                         static_cast<double>(normal.z) * eye_z;
        if (!(t >= static_cast<double>(planes[i]))) {
            continue;
        }
        ++visible;
        if (n >= slots_end) {
            continue;
        }
        // Each vertex a listed face uses is transformed, lit and classified once, when its
        // first face comes; its mark says it is done. Every vertex is computed from the same
        // inputs whatever the order, so the results are those of one sweep over the marks.
        const Face& face = faces[i];
        for (int k = 0; k < 3; ++k) {
            const int32_t j = face.indices[k];
            if (marks[j] != 0) {
                continue;
            }
            marks[j] = 1;
            Vector3& view = view_vertices[j];
            matrix_transform_point(view, transform, vertices[j]);
            view.z = static_cast<float>(static_cast<double>(view.z) + view_shift);
            intensities[j] = object_shade(shading, vertex_normals[j]);
            if (screen != nullptr) {
                raster_classify_vertex(frustum, view, screen[j]);
            }
        }

        FaceRef& entry = entries[n++];
        entry.object = object;
        entry.face_index = i;
        // The plain sum, not the mean: only the order matters.
        const double depth = static_cast<double>(view_vertices[face.indices[0]].z) +
                             static_cast<double>(view_vertices[face.indices[1]].z) +
                             static_cast<double>(view_vertices[face.indices[2]].z);
        entry.depth = static_cast<float>(depth);
        // The low 8 bits: shade values past 255 wrap, as the colour table has 256 entries.
        const int32_t shade = object_shade(shading, normal);
        entry.colour = static_cast<uint8_t>(static_cast<uint32_t>(shade));
        entry.screen = face_screen_clip;
        if (screen != nullptr) {
            const RasterVertex& a = screen[face.indices[0]];
            const RasterVertex& b = screen[face.indices[1]];
            const RasterVertex& c = screen[face.indices[2]];
            const uint32_t flags = a.flags | b.flags | c.flags;
            if ((flags & raster_outside_frustum) == 0) {
                entry.screen = flags == 0 ? face_screen_points : face_screen_empty;
                entry.points[0] = a.point;
                entry.points[1] = b.point;
                entry.points[2] = c.point;
            }
        }
    }
    // The marks are all zero again between passes.
    if (n > n_start) {
        std::memset(marks, 0, static_cast<size_t>(object->vertex_count));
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
