// The five planes of the view pyramid, recomputed from the screen size and the focal length.
// It only stores planes; clipping against them and every check on drawn pixels live elsewhere.
#include <cmath>

#include "display/display.h"
#include "raster/raster.h"

Vector3 frustum_left;
Vector3 frustum_right;
Vector3 frustum_top;
Vector3 frustum_bottom;
Vector3 frustum_near;
float frustum_near_offset;
float frustum_focal_length;

namespace {

// The near plane sits one unit in front of the eye, so every vertex that survives the five
// clips has z >= 1 (up to the rounding of a crossing point) and the projection's reciprocal is
// finite. It removes only what lies within one unit of the eye, which no ordinary pose reaches.
constexpr float near_plane_distance = 1.0f;

} // namespace

void frustum_setup(float focal_length)
{
    frustum_focal_length = focal_length;
    // Integer halves, as the buffer centre is a whole pixel.
    const int32_t half_w = screen_width / 2;
    const int32_t half_h = screen_height / 2;
    const double focal = static_cast<double>(focal_length);
    // A focal length at or below zero turns the half-angles past a right angle and mirrors the
    // image; the planes are kept exactly as computed, so the keys keep their effect, and the
    // triangle filler keeps every write inside the buffer.
    const double a = std::atan2(static_cast<double>(half_w), focal) + frustum_angle_margin;
    const double b = std::atan2(static_cast<double>(half_h), focal) + frustum_angle_margin;
    const float cos_a = static_cast<float>(std::cos(a));
    const float sin_a = static_cast<float>(std::sin(a));
    const float cos_b = static_cast<float>(std::cos(b));
    const float sin_b = static_cast<float>(std::sin(b));

    frustum_near = Vector3{0.0f, 0.0f, 1.0f};
    frustum_near_offset = near_plane_distance;
    frustum_left = Vector3{cos_a, 0.0f, sin_a};
    frustum_right = Vector3{-cos_a, 0.0f, sin_a};
    frustum_top = Vector3{0.0f, cos_b, sin_b};
    frustum_bottom = Vector3{0.0f, -cos_b, sin_b};
}
