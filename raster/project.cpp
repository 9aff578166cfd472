// One view-space triangle to pixels: the five frustum clips, the projection to 16.16 and the fan
// of triangles handed to the span filler. It draws only through fill_triangle and allocates
// nothing.
#include "display/display.h"
#include "raster/fixed.h"
#include "raster/raster.h"

void raster_draw_triangle(const ClipVertex triangle[3], uint8_t colour_index)
{
    for (int k = 0; k < 3; ++k) {
        clip_buffer_a[k] = triangle[k];
    }

    // All five clips always run, in this order; an empty result stays empty.
    int32_t count = 3;
    clip_polygon_plane(frustum_near, frustum_near_offset, clip_buffer_a, count, clip_buffer_b,
                       &count);
    clip_polygon_plane(frustum_right, 0.0f, clip_buffer_b, count, clip_buffer_a, &count);
    clip_polygon_plane(frustum_top, 0.0f, clip_buffer_a, count, clip_buffer_b, &count);
    clip_polygon_plane(frustum_bottom, 0.0f, clip_buffer_b, count, clip_buffer_a, &count);
    clip_polygon_plane(frustum_left, 0.0f, clip_buffer_a, count, clip_buffer_b, &count);
    if (count < 3) {
        return;
    }

    // Each clip yields at most one and a half times its input (3, 4, 6, 9, 13, 19), so the
    // polygon always fits clip_buffer_capacity, even when rounding makes it slightly concave.
    ScreenVertex screen[clip_buffer_capacity];
    const RasterClassifier projection = raster_classifier();
    const float colour = static_cast<float>(colour_index);
    for (int32_t i = 0; i < count; ++i) {
        raster_project_point(projection, clip_buffer_b[i].position, screen[i].x, screen[i].y);
        screen[i].colour = colour;
    }
    fill_polygon_fan(screen, count);
}

void fill_polygon_fan(const ScreenVertex* vertices, int32_t count)
{
    // No caller has more than clip_buffer_capacity vertices (see raster_draw_triangle); a longer
    // polygon is refused rather than written past the local array.
    if (count < 3 || count > clip_buffer_capacity) {
        return;
    }
    // A value that is not a number or does not fit an int32 cannot become a 16.16 point, and
    // the whole polygon is refused: this only happens for huge or non-finite coordinates and
    // for a focal length at or below zero. Every point that does fit goes to the filler, which
    // keeps the writes inside the buffer.
    ScreenPoint points[clip_buffer_capacity];
    for (int32_t i = 0; i < count; ++i) {
        const double x = static_cast<double>(vertices[i].x);
        const double y = static_cast<double>(vertices[i].y);
        if (!math_double_fits_int32(x) || !math_double_fits_int32(y)) {
            return;
        }
        points[i].x = static_cast<int32_t>(x);
        points[i].y = static_cast<int32_t>(y);
    }
    const uint8_t colour = static_cast<uint8_t>(
        static_cast<uint32_t>(math_double_to_int32(static_cast<double>(vertices[0].colour))));
    for (int32_t k = 1; k + 1 < count; ++k) {
        const ScreenPoint triangle[3] = {points[0], points[k], points[k + 1]};
        fill_triangle(3, triangle, colour);
    }
}

RasterClassifier raster_classifier()
{
    // The projection's constants: 16.16 units, centred on the screen.
    const double unit = static_cast<double>(fixed_one);
    return RasterClassifier{frustum_near,
                            frustum_right,
                            frustum_top,
                            frustum_bottom,
                            frustum_left,
                            static_cast<double>(frustum_near_offset),
                            static_cast<double>(frustum_focal_length),
                            unit,
                            static_cast<double>(screen_width) * unit * 0.5,
                            static_cast<double>(screen_height) * unit * 0.5};
}
