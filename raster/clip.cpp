// Sutherland-Hodgman clipping of one view-space polygon by one plane, and the two buffers the
// face drawer alternates between. It writes only the caller's output array and never allocates.
#include "raster/raster.h"

ClipVertex clip_buffer_a[clip_buffer_capacity];
ClipVertex clip_buffer_b[clip_buffer_capacity];

namespace {

double lerp(float from, float to, double t)
{
    return static_cast<double>(from) + t * (static_cast<double>(to) - static_cast<double>(from));
}

// The crossing of the edge from `from` towards `to`, where t is measured from `from`. Besides
// the position, u, v, intensity and distance are interpolated with the same t: nothing reads
// them today, but every record the clip hands on is then fully defined.
ClipVertex clip_crossing(const ClipVertex& from, const ClipVertex& to, double t)
{
    ClipVertex crossing;
    crossing.position.x = static_cast<float>(lerp(from.position.x, to.position.x, t));
    crossing.position.y = static_cast<float>(lerp(from.position.y, to.position.y, t));
    crossing.position.z = static_cast<float>(lerp(from.position.z, to.position.z, t));
    crossing.u = static_cast<float>(lerp(from.u, to.u, t));
    crossing.v = static_cast<float>(lerp(from.v, to.v, t));
    crossing.intensity = static_cast<float>(lerp(from.intensity, to.intensity, t));
    crossing.distance = static_cast<float>(lerp(from.distance, to.distance, t));
    return crossing;
}

} // namespace

void clip_polygon_plane(Vector3 normal, float offset, ClipVertex* input, int32_t input_count,
                        ClipVertex* output, int32_t* output_count)
{
    // output_count may be the caller's input count, which is already copied into input_count.
    const int32_t n = input_count;
    for (int32_t i = 0; i < n; ++i) {
        input[i].distance = static_cast<float>(vector_dot(normal, input[i].position));
    }
    *output_count = 0;
    if (n <= 0) {
        return;
    }

    // Signed distances come from the stored float distance, so the inside test and t agree
    // with what the next reader of the record would see. A not-a-number distance is outside.
    const double plane = static_cast<double>(offset);
    int32_t written = 0;
    for (int32_t i = 0; i < n; ++i) {
        const bool closing = i == n - 1;
        const int32_t j = closing ? 0 : i + 1;
        const double s_i = static_cast<double>(input[i].distance) - plane;
        const double s_j = static_cast<double>(input[j].distance) - plane;
        const bool inside_i = s_i >= 0.0;
        const bool inside_j = s_j >= 0.0;
        if (inside_i) {
            output[written++] = input[i];
        }
        if (inside_i != inside_j) {
            // The closing edge measures t from the first vertex towards the last; which end t
            // starts from changes the rounding of the crossing, so it stays fixed.
            if (closing) {
                output[written++] = clip_crossing(input[0], input[i], s_j / (s_j - s_i));
            } else {
                output[written++] = clip_crossing(input[i], input[j], s_i / (s_i - s_j));
            }
        }
    }
    *output_count = written;
}
