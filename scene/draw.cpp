// The depth sort of the frame's face list and the dispatch of every entry to the rasterizer,
// farthest first (painter's algorithm), each as a triangle of clip vertices. It reorders entries
// but never changes one, and it leaves every pixel to the rasterizer.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "raster/raster.h"
#include "scene/scene.h"

namespace {

ClipVertex draw_clip_vertex(const Object3D& object, int32_t j)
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

void draw_face(const FaceRef& entry)
{
    if (entry.screen == face_screen_points) {
        // The clips would hand this triangle on unchanged and the fan would fill it alone.
        fill_triangle(3, entry.points, entry.colour);
        return;
    }
    if (entry.screen == face_screen_empty) {
        return;
    }
    const Object3D& object = *entry.object;
    const Face& face = object.faces[entry.face_index];
    const ClipVertex triangle[3] = {draw_clip_vertex(object, face.indices[0]),
                                    draw_clip_vertex(object, face.indices[1]),
                                    draw_clip_vertex(object, face.indices[2])};
    raster_draw_triangle(triangle, entry.colour);
}

int compare_face_depth(const void* a, const void* b)
{
    const float depth_a = static_cast<const FaceRef*>(a)->depth;
    const float depth_b = static_cast<const FaceRef*>(b)->depth;
    // Finite models give no not-a-number depth; should one appear, it sorts before every number
    // (drawn first, so any real face covers it) and equal to any other, which keeps the order
    // total and the sort well-defined.
    const bool nan_a = std::isnan(depth_a);
    const bool nan_b = std::isnan(depth_b);
    if (nan_a || nan_b) {
        return nan_a == nan_b ? 0 : (nan_a ? -1 : 1);
    }
    if (depth_a > depth_b) {
        return -1;
    }
    if (depth_a < depth_b) {
        return 1;
    }
    return 0;
}

namespace {

// The sort key of a depth: unsigned keys in ascending order are the comparison's order. A
// not-a-number depth is 0, before every number (no number maps to 0); -0 and +0 are one key;
// the others are the float's bits made monotonic (negative values flipped whole, positive ones
// with the sign bit set), then inverted, so the deepest comes first.
uint32_t face_depth_key(float depth)
{
    uint32_t bits;
    std::memcpy(&bits, &depth, sizeof bits);
    const uint32_t magnitude = bits & 0x7FFFFFFFu;
    if (magnitude > 0x7F800000u) {
        return 0;
    }
    if (magnitude == 0) {
        bits = 0;
    }
    const uint32_t ascending = (bits & 0x80000000u) != 0 ? ~bits : bits | 0x80000000u;
    return ~ascending;
}

// Least significant digit first, each pass stable, on the key's distance from the smallest key,
// with only as many passes as the keys' range needs. Short lists take digits of up to 8 bits,
// whose counts are cheap to clear; long ones up to 12 bits, so that the 22 to 24 bits that the
// depths of one model in view span take two passes instead of three.
constexpr int sort_max_digit_bits = 12;
constexpr uint32_t sort_max_buckets = 1u << sort_max_digit_bits;
constexpr uint32_t sort_short_list = 4096;

// Sorts records (key << 32 | list position) ascending, whose keys lie in smallest ..
// smallest + range. As the positions are all different, any correct sort gives the one order in
// which equal keys keep their list order. The digits are those of key - smallest, which orders
// the keys alike and often needs fewer of them.
uint64_t* sort_records(uint64_t* records, uint64_t* spare, uint32_t count, uint32_t smallest,
                       uint32_t range)
{
    if (count <= 48) {
        // Insertion sort: for a short list cheaper than the counting passes.
        for (uint32_t i = 1; i < count; ++i) {
            const uint64_t record = records[i];
            uint32_t j = i;
            while (j > 0 && records[j - 1] > record) {
                records[j] = records[j - 1];
                --j;
            }
            records[j] = record;
        }
        return records;
    }
    // Just enough passes for the keys' range, with the digit widths spread evenly over them.
    int significant = 0;
    while (significant < 32 && (range >> significant) != 0)
        ++significant;
    const int widest = count < sort_short_list ? 8 : sort_max_digit_bits;
    const int passes = (significant + widest - 1) / widest;
    if (passes == 0)
        return records;
    const int bits = (significant + passes - 1) / passes;
    const uint32_t buckets = 1u << bits;
    const uint32_t mask = buckets - 1;
    // The list is dealt out in two halves side by side, each with its own counts: neighbours
    // with equal digits (faces next to each other in the mesh) then never wait on one counter's
    // increment. A digit's records from the first half go before the second half's, so every
    // pass stays stable.
    static uint32_t counts[2][sort_max_buckets];
    const uint32_t half = count / 2;
    const auto digit = [smallest, mask](uint64_t record, int shift) {
        return ((static_cast<uint32_t>(record >> 32) - smallest) >> shift) & mask;
    };
    for (int pass = 0, shift = 0; pass < passes; ++pass, shift += bits) {
        std::memset(counts[0], 0, buckets * sizeof counts[0][0]);
        std::memset(counts[1], 0, buckets * sizeof counts[1][0]);
        uint32_t* first = counts[0];
        uint32_t* second = counts[1];
        for (uint32_t i = 0; i < half; ++i) {
            ++first[digit(records[i], shift)];
            ++second[digit(records[i + half], shift)];
        }
        for (uint32_t k = 2 * half; k < count; ++k) {
            ++second[digit(records[k], shift)];
        }
        uint32_t sum = 0;
        for (uint32_t bucket = 0; bucket < buckets; ++bucket) {
            const uint32_t a = first[bucket];
            const uint32_t b = second[bucket];
            first[bucket] = sum;
            second[bucket] = sum + a;
            sum += a + b;
        }
        for (uint32_t i = 0; i < half; ++i) {
            const uint64_t a = records[i];
            const uint64_t b = records[i + half];
            spare[first[digit(a, shift)]++] = a;
            spare[second[digit(b, shift)]++] = b;
        }
        for (uint32_t k = 2 * half; k < count; ++k) {
            const uint64_t b = records[k];
            spare[second[digit(b, shift)]++] = b;
        }
        uint64_t* swap = records;
        records = spare;
        spare = swap;
    }
    return records;
}

} // namespace

void face_list_sort(FaceList& list, int32_t count)
{
    if (list.entries == nullptr || count <= 1) {
        return;
    }
    if (count > list.capacity) {
        count = list.capacity;
    }
    const size_t n = static_cast<size_t>(count);
    if (list.sorted == nullptr || list.sort_keys == nullptr) {
        // A list without working room (one a caller built by hand): the C library's merge sort
        // gives the same order.
        std::qsort(list.entries, n, sizeof(FaceRef), compare_face_depth);
        return;
    }
    uint64_t* records = list.sort_keys;
    uint32_t smallest = UINT32_MAX;
    uint32_t largest = 0;
    for (uint32_t i = 0; i < static_cast<uint32_t>(count); ++i) {
        const uint32_t key = face_depth_key(list.entries[i].depth);
        smallest = key < smallest ? key : smallest;
        largest = key > largest ? key : largest;
        records[i] = static_cast<uint64_t>(key) << 32 | i;
    }
    records = sort_records(records, list.sort_keys + list.capacity, static_cast<uint32_t>(count),
                           smallest, largest - smallest);
    // Gathered into the twin, which then becomes the list.
    FaceRef* sorted = list.sorted;
    const FaceRef* entries = list.entries;
    for (size_t i = 0; i < n; ++i) {
        sorted[i] = entries[static_cast<uint32_t>(records[i])];
    }
    list.sorted = list.entries;
    list.entries = sorted;
}

void draw_sorted_faces(int32_t count)
{
    if (face_list.entries == nullptr || count <= 0) {
        return;
    }
    if (count > face_list.capacity) {
        count = face_list.capacity;
    }
    for (int32_t i = 0; i < count; ++i) {
        draw_face(face_list.entries[i]);
    }
}

void draw_face_list(int32_t count)
{
    // Only entries the list really holds are sorted and drawn, whatever count says.
    face_list_sort(face_list, count);
    draw_sorted_faces(count);
}
