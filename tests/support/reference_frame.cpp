// The reference frame: the straightforward code the fast path must match byte for byte. It is
// written for clarity, not speed, and shares nothing with scene/ and raster/ but their globals
// (the view, the frustum planes, the back buffer) and the plain math.
#include "support/reference_frame.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "display/display.h"
#include "math/math.h"
#include "raster/fixed.h"
#include "raster/raster.h"

// Draws an object tree in two passes joined by a face list. The collect pass updates transforms,
// keeps the faces turned to the eye, moves and lights just the vertices those faces use, and
// records a depth and colour per face. The draw pass sorts the records, reads the moved vertices
// back from the objects, clips each triangle against five planes, projects it and fills it row by
// row. Reserve the list before collecting, and draw before the objects change or go, since an
// entry holds only an object pointer and a face index.
bool reference_face_list_reserve(ReferenceFaceList& list, int64_t faces)
{
    const int64_t needed = faces > face_list_min_capacity ? faces : face_list_min_capacity;
    if (needed > INT32_MAX)
        return false;
    if (list.entries != nullptr && list.capacity >= needed)
        return true;
    // Allocated before the old array is deleted, so a failure leaves the list as it was. Growing
    // does not carry the old entries over.
    FaceRef* entries = new (std::nothrow) FaceRef[static_cast<size_t>(needed)]();
    if (entries == nullptr)
        return false;
    delete[] list.entries;
    list.entries = entries;
    list.capacity = static_cast<int32_t>(needed);
    return true;
}

void reference_face_list_release(ReferenceFaceList& list)
{
    delete[] list.entries;
    list.entries = nullptr;
    list.capacity = 0;
}

namespace {

// Light and normal must be in the same space. With base 0 and range 255, half is 127, so a dot
// product of 1 gives 254, 0 gives 127 and -1 gives 0.
int32_t reference_shade(const Object3D* object, const Vector3& normal, const Vector3& light)
{
    const int32_t half = object->shade_range >> 1;
    const double h = static_cast<double>(half);
    const double value =
        vector_dot(normal, light) * h + h + static_cast<double>(object->shade_base);
    return math_double_to_int32(value);
}

// --- Clipping ------------------------------------------------------------------------------
ClipVertex reference_a[clip_buffer_capacity];
// Source and target swap after each clip pass, because a pass cannot write over the polygon it is
// still reading.
ClipVertex reference_b[clip_buffer_capacity];

double lerp(float from, float to, double t)
{
    return static_cast<double>(from) + t * (static_cast<double>(to) - static_cast<double>(from));
}

// The interpolated distance is only a placeholder: the next clip pass measures it again against
// its own plane.
ClipVertex crossing(const ClipVertex& from, const ClipVertex& to, double t)
{
    ClipVertex c;
    c.position.x = static_cast<float>(lerp(from.position.x, to.position.x, t));
    c.position.y = static_cast<float>(lerp(from.position.y, to.position.y, t));
    c.position.z = static_cast<float>(lerp(from.position.z, to.position.z, t));
    c.u = static_cast<float>(lerp(from.u, to.u, t));
    c.v = static_cast<float>(lerp(from.v, to.v, t));
    c.intensity = static_cast<float>(lerp(from.intensity, to.intensity, t));
    c.distance = static_cast<float>(lerp(from.distance, to.distance, t));
    return c;
}

// Keeps the part of the polygon where normal · position >= offset, so a point on the plane is
// inside, and a not-a-number distance counts as outside. A convex polygon gains at most one vertex
// per pass, so five passes turn 3 into at most 8.
void clip(Vector3 normal, float offset, ClipVertex* input, int32_t input_count, ClipVertex* output,
          int32_t* output_count)
{
    const int32_t n = input_count;
    for (int32_t i = 0; i < n; ++i)
        input[i].distance = static_cast<float>(vector_dot(normal, input[i].position));
    *output_count = 0;
    if (n <= 0)
        return;
    const double plane = static_cast<double>(offset);
    int32_t written = 0;
    for (int32_t i = 0; i < n; ++i) {
        const bool closing = i == n - 1;
        const int32_t j = closing ? 0 : i + 1;
        const double s_i = static_cast<double>(input[i].distance) - plane;
        const double s_j = static_cast<double>(input[j].distance) - plane;
        const bool inside_i = s_i >= 0.0;
        const bool inside_j = s_j >= 0.0;
        if (inside_i)
            output[written++] = input[i];
        // The signs differ here, so the divisor cannot be zero. With s_i = 3 and s_j = -1, t is 3
        // / 4. A vertex exactly on the plane whose successor is outside is written twice, the
        // second time with t = 0.
        if (inside_i != inside_j) {
            // The closing edge is interpolated from vertex 0 towards the last one, the reverse of
            // the other edges. Rounding can depend on the direction, so swapping it could change
            // the last bits.
            if (closing)
                output[written++] = crossing(input[0], input[i], s_j / (s_j - s_i));
            else
                output[written++] = crossing(input[i], input[j], s_i / (s_i - s_j));
        }
    }
    *output_count = written;
}

// --- Span filler ---------------------------------------------------------------------------
struct Edge {
    // Fixed-point column with fixed_shift fraction bits, held in 64 bits because a step times a
    // row count can exceed 32.
    int64_t position;
    int64_t step;
};

// Fills rows first_k to last_k, both included, with row pointing at the first. The edges may come
// in either order and may cross, since left and right are sorted on each row.
void fill_rows(uint8_t* row, int64_t first_k, int64_t last_k, Edge a, Edge b, uint8_t colour)
{
    constexpr int64_t last_column = back_buffer_row_bytes - 1;
    for (int64_t k = first_k; k <= last_k; ++k) {
        int64_t left = a.position >> fixed_shift;
        int64_t right = b.position >> fixed_shift;
        if (left > right) {
            const int64_t swap = left;
            left = right;
            right = swap;
        }
        // A span wholly off one side ends up with left > right after the two clamps, so nothing is
        // written. Both end columns are filled: 144 to 208 is 65 bytes.
        if (left < 0)
            left = 0;
        if (right > last_column)
            right = last_column;
        if (left <= right)
            std::memset(row + left, colour, static_cast<size_t>(right - left + 1));
        a.position += a.step;
        b.position += b.step;
        if (k < last_k)
            row += back_buffer_row_bytes;
    }
}

// Splits the triangle at its middle vertex and fills the rows below the top one down to the bottom
// one, where k counts rows from the top. Leaving out row 0 keeps two triangles stacked on a shared
// row from both filling it.
void triangle(const ScreenPoint* points, uint8_t colour)
{
    int top = 0;
    if (points[0].y > points[1].y)
        top = 1;
    if (points[top].y > points[2].y)
        top = 2;
    const ScreenPoint& t = points[top];
    const ScreenPoint& next = points[(top + 1) % 3];
    const ScreenPoint& prev = points[(top + 2) % 3];
    const auto row_of = [](const ScreenPoint& p) { return static_cast<int64_t>(p.y >> 16); };
    const int64_t rows_prev = row_of(prev) - row_of(t);
    const int64_t rows_next = row_of(next) - row_of(t);
    // The neighbour reached in fewer rows ends the short side; the other side runs the full
    // height.
    const bool middle_is_next = rows_next <= rows_prev;
    const ScreenPoint& middle = middle_is_next ? next : prev;
    const ScreenPoint& bottom = middle_is_next ? prev : next;
    const int64_t break_k = middle_is_next ? rows_next : rows_prev;
    const int64_t total = middle_is_next ? rows_prev : rows_next;
    const int64_t top_x = t.x;
    // The divisor of at least 1 only avoids dividing by zero: a side with no rows has no row k >=
    // 1 on which its step would be used.
    const int64_t step_prev =
        (static_cast<int64_t>(prev.x) - top_x) / (rows_prev > 1 ? rows_prev : 1);
    const int64_t step_next =
        (static_cast<int64_t>(next.x) - top_x) / (rows_next > 1 ? rows_next : 1);
    const int64_t step_short = middle_is_next ? step_next : step_prev;
    const int64_t step_long = middle_is_next ? step_prev : step_next;
    const int64_t top_row = row_of(t);
    // A top at row -5 starts at k = 5, which is screen row 0.
    int64_t first_k = top_row < 0 ? -top_row : 0;
    if (first_k < 1)
        first_k = 1;
    int64_t last_k = screen_height - 1 - top_row;
    if (last_k > total)
        last_k = total;
    if (first_k > last_k)
        return;
    const auto row_at = [](int64_t row) {
        return back_buffer + static_cast<size_t>(row) * back_buffer_row_bytes;
    };
    // Edges are placed at top_x + k * step, the same value stepping from the top would give, so
    // rows cut off above the screen do not shift the columns below.
    const int64_t upper_last = last_k < break_k ? last_k : break_k;
    if (first_k <= upper_last)
        fill_rows(row_at(top_row + first_k), first_k, upper_last,
                  Edge{top_x + first_k * step_short, step_short},
                  Edge{top_x + first_k * step_long, step_long}, colour);
    if (last_k <= break_k)
        return;
    const int64_t rest = row_of(bottom) - row_of(middle);
    if (rest == 0)
        return;
    // The short side restarts from the middle vertex's own x, so the truncation in the upper step
    // is not carried on. The long side keeps its formula from the top and continues without a
    // jump.
    const int64_t step_rest = (static_cast<int64_t>(bottom.x) - middle.x) / rest;
    const int64_t lower_first = first_k > break_k ? first_k : break_k + 1;
    fill_rows(row_at(top_row + lower_first), lower_first, last_k,
              Edge{middle.x + (lower_first - break_k) * step_rest, step_rest},
              Edge{top_x + lower_first * step_long, step_long}, colour);
}

// --- Projection and fan --------------------------------------------------------------------
void fan(const ScreenVertex* vertices, int32_t count)
{
    if (count < 3 || count > clip_buffer_capacity)
        return;
    ScreenPoint points[clip_buffer_capacity];
    for (int32_t i = 0; i < count; ++i) {
        const double x = static_cast<double>(vertices[i].x);
        const double y = static_cast<double>(vertices[i].y);
        // Every point is converted before the first triangle is filled, so one coordinate out of
        // range drops the whole polygon, not part of it.
        if (!math_double_fits_int32(x) || !math_double_fits_int32(y))
            return;
        points[i].x = static_cast<int32_t>(x);
        points[i].y = static_cast<int32_t>(y);
    }
    const uint8_t colour = static_cast<uint8_t>(
        static_cast<uint32_t>(math_double_to_int32(static_cast<double>(vertices[0].colour))));
    // Five points give the triangles (0,1,2), (0,2,3) and (0,3,4).
    for (int32_t k = 1; k + 1 < count; ++k) {
        const ScreenPoint t[3] = {points[0], points[k], points[k + 1]};
        triangle(t, colour);
    }
}

void draw_triangle(const ClipVertex input[3], uint8_t colour_index)
{
    for (int k = 0; k < 3; ++k)
        reference_a[k] = input[k];
    int32_t count = 3;
    // The passes alternate buffers, and an odd number of them leaves the result in reference_b,
    // which the projection reads; adding or removing one would change that. An emptied polygon
    // passes through the rest with count 0. The side planes have offset 0 because they go through
    // the eye.
    clip(frustum_near, frustum_near_offset, reference_a, count, reference_b, &count);
    clip(frustum_right, 0.0f, reference_b, count, reference_a, &count);
    clip(frustum_top, 0.0f, reference_a, count, reference_b, &count);
    clip(frustum_bottom, 0.0f, reference_b, count, reference_a, &count);
    clip(frustum_left, 0.0f, reference_a, count, reference_b, &count);
    if (count < 3)
        return;
    ScreenVertex screen[clip_buffer_capacity];
    const double focal = static_cast<double>(frustum_focal_length);
    const double unit = static_cast<double>(fixed_one);
    const double centre_x = static_cast<double>(screen_width) * unit * 0.5;
    const double centre_y = static_cast<double>(screen_height) * unit * 0.5;
    const float colour = static_cast<float>(colour_index);
    for (int32_t i = 0; i < count; ++i) {
        const Vector3& p = reference_b[i].position;
        // With focal length 256 and a width of 320, x = 48 at z = 256 lands on column 160 + 48 =
        // 208. Values stay double until the final cast; regrouping the factors could change the
        // rounding.
        const double r = 1.0 / static_cast<double>(p.z);
        screen[i].x = static_cast<float>(focal * static_cast<double>(p.x) * r * unit + centre_x);
        screen[i].y = static_cast<float>(focal * static_cast<double>(p.y) * r * unit + centre_y);
        screen[i].colour = colour;
    }
    fan(screen, count);
}

ClipVertex clip_vertex(const Object3D& object, int32_t j)
{
    ClipVertex vertex;
    vertex.position = object.transformed_vertices[j];
    vertex.u = static_cast<float>(object.tex_u[j]);
    vertex.v = static_cast<float>(object.tex_v[j]);
    vertex.intensity = static_cast<float>(object.vertex_intensities[j]);
    vertex.distance = 0.0f;
    return vertex;
}

} // namespace

// Appends from count onwards, so a whole tree shares one list: own faces, then the sibling's, then
// the child's. An inactive object still has its transform updated, but the walk ends there without
// visiting its sibling or children.
void reference_collect_faces(Object3D* object, ReferenceFaceList& list, int32_t& count)
{
    object_update_transform(object);
    if ((object->flags & object_flag_active) == 0)
        return;
    const int32_t n_start = count;
    int32_t n = n_start;
    const bool list_usable = list.entries != nullptr;
    Vector3 light;
    // Light and eye are brought into the object's space, so the stored normals and plane distances
    // are used as they are, without transforming each face.
    matrix_transform_point(light, object->inverse_rotation, light_dir);
    Vector3 eye;
    const Vector3 eye_world{0.0f, 0.0f, -camera_distance};
    matrix_transform_point(eye, object->inverse_transform, eye_world);

    for (int32_t i = 0; i < object->face_count; ++i) {
        const double t = vector_dot(object->face_normals[i], eye);
        // Written as a negated >= so that a not-a-number result is skipped as well.
        if (!(t >= static_cast<double>(object->plane_distances[i])))
            continue;
        // A full list drops the face before its vertices are marked, so no work is done for
        // vertices it alone uses.
        if (!list_usable || n < 0 || n >= list.capacity)
            continue;
        const Face& face = object->faces[i];
        for (int k = 0; k < 3; ++k)
            object->vertex_marks[face.indices[k]] = 1;
        list.entries[n].face_index = i;
        ++n;
    }
    const double view_shift = static_cast<double>(camera_distance);
    for (int32_t j = 0; j < object->vertex_count; ++j) {
        if (object->vertex_marks[j] == 0)
            continue;
        // Clearing each mark as it is used leaves the array all zero for the next collection.
        object->vertex_marks[j] = 0;
        Vector3& view = object->transformed_vertices[j];
        matrix_transform_point(view, object->transform, object->vertices[j]);
        // Moves the eye from world z -camera_distance to the origin of view space.
        view.z = static_cast<float>(static_cast<double>(view.z) + view_shift);
        object->vertex_intensities[j] = reference_shade(object, object->vertex_normals[j], light);
    }
    // Needs its own loop, since depth reads vertices that were moved only after all faces had been
    // chosen. The sum of the three z values orders faces just as their average would.
    for (int32_t k = n_start; k < n; ++k) {
        FaceRef& entry = list.entries[k];
        const Face& face = object->faces[entry.face_index];
        entry.object = object;
        const double depth = static_cast<double>(object->transformed_vertices[face.indices[0]].z) +
                             static_cast<double>(object->transformed_vertices[face.indices[1]].z) +
                             static_cast<double>(object->transformed_vertices[face.indices[2]].z);
        entry.depth = static_cast<float>(depth);
        const int32_t shade =
            reference_shade(object, object->face_normals[entry.face_index], light);
        // Keeps the low 8 bits without clamping: 300 becomes 44.
        entry.colour = static_cast<uint8_t>(static_cast<uint32_t>(shade));
    }
    // Stored before the recursion, which takes it as its starting index.
    count = n;
    if (object->next_sibling != nullptr)
        reference_collect_faces(object->next_sibling, list, count);
    if (object->first_child != nullptr)
        reference_collect_faces(object->first_child, list, count);
}

void reference_draw_face_list(ReferenceFaceList& list, int32_t count)
{
    if (list.entries == nullptr || count <= 0)
        return;
    if (count > list.capacity)
        count = list.capacity;
    // There is no depth buffer: later entries paint over earlier ones, so this order decides what
    // stays visible. qsort promises no order between equal depths.
    std::qsort(list.entries, static_cast<size_t>(count), sizeof(FaceRef), compare_face_depth);
    for (int32_t i = 0; i < count; ++i) {
        const FaceRef& entry = list.entries[i];
        const Object3D& object = *entry.object;
        const Face& face = object.faces[entry.face_index];
        const ClipVertex t[3] = {clip_vertex(object, face.indices[0]),
                                 clip_vertex(object, face.indices[1]),
                                 clip_vertex(object, face.indices[2])};
        draw_triangle(t, entry.colour);
    }
}

void reference_fill_triangle(const ScreenPoint* points, uint8_t colour)
{
    triangle(points, colour);
}

// Returns the number of faces listed, including those that clipping then removes entirely.
int32_t reference_draw_frame(Object3D* object, ReferenceFaceList& list)
{
    int32_t count = 0;
    reference_collect_faces(object, list, count);
    std::memset(back_buffer, 0,
                static_cast<size_t>(screen_width) * static_cast<size_t>(screen_height));
    reference_draw_face_list(list, count);
    return count;
}
