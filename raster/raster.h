// The rasterizer: frustum planes, polygon clipping, projection to 16.16 and fan filling, the
// triangle span filler and the alternative fill routines. It is the only code that writes
// pixels, and it writes them into back_buffer alone, never outside it.
#pragma once

#include <cstdint>
#include <cstring>

#include "display/display.h"
#include "math/math.h"

// --- View frustum -------------------------------------------------------------------------
// A point p is inside a plane when dot(normal, p) >= offset. The side planes pass through the
// eye (offset 0); only the near plane has an offset.
extern Vector3 frustum_left;
extern Vector3 frustum_right;
extern Vector3 frustum_top;
extern Vector3 frustum_bottom;
extern Vector3 frustum_near;
extern float frustum_near_offset;
// The focal length the planes were made for; the projection scales by it.
extern float frustum_focal_length;

// Shrinks both half-angles so points on a side plane project just inside the buffer.
inline constexpr double frustum_angle_margin = -0.0001;

// Recomputes the planes from screen_width, screen_height and the focal length, and keeps the
// focal length for the projection.
void frustum_setup(float focal_length);

// --- Clipping -----------------------------------------------------------------------------
struct ClipVertex {
    Vector3 position; // view space
    float u, v;       // texture coordinates, 256 per unit
    float intensity;  // per-vertex shade value
    float distance;   // scratch: dot(plane normal, position) for the current plane
};

// Room in each clip buffer. Five clips of a triangle leave at most eight vertices for a convex
// polygon; rounding can make a nearly flat polygon slightly non-convex, and each clip then adds
// at most half its input again (3, 4, 6, 9, 13, 19), which still fits.
inline constexpr int clip_buffer_capacity = 20;
extern ClipVertex clip_buffer_a[clip_buffer_capacity];
extern ClipVertex clip_buffer_b[clip_buffer_capacity];

// Keeps the part of a polygon on the inside of one plane. output must not overlap input and
// needs room for the result; output_count may point at the variable that gave input_count.
void clip_polygon_plane(Vector3 normal, float offset, ClipVertex* input, int32_t input_count,
                        ClipVertex* output, int32_t* output_count);

// --- Projection and fan fill ----------------------------------------------------------------
struct ScreenVertex {
    float x, y;   // column and row in units of 1/65536 pixel
    float colour; // palette index as a float
};

struct ScreenPoint {
    int32_t x, y; // 16.16 for the projection and the triangle filler, whole pixels elsewhere
};

// A view-space triangle to pixels in one colour: the five frustum clips, the projection to
// 16.16 and the fan of triangles handed to fill_triangle.
void raster_draw_triangle(const ClipVertex triangle[3], uint8_t colour);

// --- Vertices classified once ---------------------------------------------------------------
// A vertex inside all five planes passes every clip unchanged, so a triangle of three such
// vertices is exactly its own clipped polygon: raster_draw_triangle would project those three
// points and fill them as one triangle. Classifying each vertex once, where it is transformed,
// lets a triangle skip the clips and share its vertices' projections.
// Bits of RasterVertex::flags: the planes the vertex lies outside of (the same inside test as
// clip_polygon_plane, on the same float distance), and whether its projection fits no int32.
inline constexpr uint32_t raster_outside_near = 1;
inline constexpr uint32_t raster_outside_right = 2;
inline constexpr uint32_t raster_outside_top = 4;
inline constexpr uint32_t raster_outside_bottom = 8;
inline constexpr uint32_t raster_outside_left = 16;
inline constexpr uint32_t raster_outside_frustum = 31;
// Inside all planes, but the 16.16 position is not finite or beyond int32: the fan refuses
// every polygon with such a point, so a triangle with one draws nothing.
inline constexpr uint32_t raster_unprojectable = 32;

struct RasterVertex {
    ScreenPoint point; // 16.16, valid when flags is 0
    uint32_t flags;
};

// The current frustum and projection, taken once for a run of vertices (or a clipped polygon's
// points) so that they stay in registers instead of being read from the globals per vertex.
struct RasterClassifier {
    Vector3 near, right, top, bottom, left;
    double near_offset;
    double focal, unit, centre_x, centre_y;
};

RasterClassifier raster_classifier();

// The clip's inside test: the float distance, then its difference to the offset in double.
inline bool raster_inside_plane(const Vector3& normal, double offset, const Vector3& p)
{
    const float distance = static_cast<float>(vector_dot(normal, p));
    return static_cast<double>(distance) - offset >= 0.0;
}

// The perspective projection of a view-space point to 16.16 screen coordinates, rounded to
// float. The clipped path and the classification both use it, so a vertex projects to the same
// point whichever way its triangle goes.
inline void raster_project_point(const RasterClassifier& frustum, const Vector3& p, float& x,
                                 float& y)
{
    // One reciprocal per vertex. Inside the near plane z is 1 or more (up to the rounding of a
    // crossing), so r is finite for ordinary coordinates; huge or non-finite ones can still give
    // values that are not finite or too large, and whoever converts them to 16.16 refuses those.
    const double r = 1.0 / static_cast<double>(p.z);
    x = static_cast<float>(frustum.focal * static_cast<double>(p.x) * r * frustum.unit +
                           frustum.centre_x);
    y = static_cast<float>(frustum.focal * static_cast<double>(p.y) * r * frustum.unit +
                           frustum.centre_y);
}

// Classifies one view-space vertex against the frustum and, when it is inside, projects it as
// raster_draw_triangle would.
inline void raster_classify_vertex(const RasterClassifier& frustum, const Vector3& p,
                                   RasterVertex& vertex)
{
    uint32_t flags = 0;
    if (!raster_inside_plane(frustum.near, frustum.near_offset, p))
        flags |= raster_outside_near;
    if (!raster_inside_plane(frustum.right, 0.0, p))
        flags |= raster_outside_right;
    if (!raster_inside_plane(frustum.top, 0.0, p))
        flags |= raster_outside_top;
    if (!raster_inside_plane(frustum.bottom, 0.0, p))
        flags |= raster_outside_bottom;
    if (!raster_inside_plane(frustum.left, 0.0, p))
        flags |= raster_outside_left;
    vertex.point = ScreenPoint{0, 0};
    if (flags == 0) {
        // The conversion is fill_polygon_fan's, so the point is the one the fan would fill.
        float projected_x;
        float projected_y;
        raster_project_point(frustum, p, projected_x, projected_y);
        const double x = static_cast<double>(projected_x);
        const double y = static_cast<double>(projected_y);
        if (math_double_fits_int32(x) && math_double_fits_int32(y))
            vertex.point = ScreenPoint{static_cast<int32_t>(x), static_cast<int32_t>(y)};
        else
            flags |= raster_unprojectable;
    }
    vertex.flags = flags;
}
void fill_polygon_fan(const ScreenVertex* vertices, int32_t count);

// --- Triangle span filler -------------------------------------------------------------------
// count is not read (callers pass 3); points are 16.16. Rows and columns outside the buffer are
// not written.
void fill_triangle(int32_t count, const ScreenPoint* points, uint8_t colour);
// Fills length bytes (1 or more) from start with colour: short spans, most of a detailed
// model's, with two overlapping stores instead of a call.
inline void raster_fill_span(uint8_t* start, uint32_t length, uint8_t colour)
{
    if (length > 16) {
        std::memset(start, colour, length);
        return;
    }
    const uint64_t pattern = 0x0101010101010101ull * colour;
    if (length >= 8) {
        std::memcpy(start, &pattern, 8);
        std::memcpy(start + length - 8, &pattern, 8);
    } else if (length >= 4) {
        const uint32_t word = static_cast<uint32_t>(pattern);
        std::memcpy(start, &word, 4);
        std::memcpy(start + length - 4, &word, 4);
    } else if (length >= 2) {
        const uint16_t half = static_cast<uint16_t>(pattern);
        std::memcpy(start, &half, 2);
        std::memcpy(start + length - 2, &half, 2);
    } else {
        *start = colour;
    }
}

// Sees every span fill_triangle fills, after it is filled: its first byte, its length and its
// colour. For the benchmark, which replays a frame's memory work; the program never sets one.
using RasterSpanObserver = void (*)(uint8_t* start, int32_t length, uint8_t colour);
extern RasterSpanObserver raster_span_observer;

// --- Alternative fill routines --------------------------------------------------------------
// Nothing in the program calls these; they are part of the rasterizer's interface.
extern int32_t edge_table_left[display_visible_rows];
extern int32_t edge_table_right[display_visible_rows];

// Whole-pixel points; returns 1 when the last pixel the line loop writes is the lower end.
int draw_line(const ScreenPoint& a, const ScreenPoint& b);
void fill_triangle_linear_int(int32_t count, const ScreenPoint* points, uint8_t colour);
void fill_triangle_linear_fixed(int32_t count, const ScreenPoint* points, uint8_t colour);
void fill_polygon_edge_tables(int32_t count, const ScreenPoint* points, uint8_t colour);
void scan_edge_to_table(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t* table);
