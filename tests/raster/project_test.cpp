// Drawing one view-space triangle: projection to 16.16, the five clips on the way and the fan
// handed to the span filler. Results are compared with direct fill_triangle calls on points derived
// by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "raster/fixed.h"
#include "raster/guarded_buffer.h"
#include "raster/raster.h"

namespace {

std::vector<uint8_t> pixels_of(GuardedBuffer& buffer)
{
    return std::vector<uint8_t>(buffer.data(), buffer.data() + GuardedBuffer::pixels);
}

ScreenPoint pixel(int32_t x, int32_t y)
{
    return ScreenPoint{fixed_from_int(x), fixed_from_int(y)};
}

// A triangle given by its view-space vertices, drawn with raster_draw_triangle alone.
class ViewFace {
  public:
    explicit ViewFace(const std::vector<Vector3>& view)
    {
        for (int k = 0; k < 3; ++k) {
            triangle_[k] = ClipVertex{view[static_cast<size_t>(k)], 0.0f, 0.0f, 0.0f, 0.0f};
        }
    }
    void draw(uint8_t colour) const { raster_draw_triangle(triangle_, colour); }

  private:
    ClipVertex triangle_[3];
};

class DrawTriangleTest : public ::testing::Test {
  protected:
    void SetUp() override { frustum_setup(256.0f); }
    void TearDown() override { EXPECT_TRUE(buffer.guards_intact()); }
    GuardedBuffer buffer;
};

TEST_F(DrawTriangleTest, CentreAndTheExactExamplePoint)
{
    // (0, 0, 256) lands on (160, 120); with F = 256, (10, 20, 128) on (180, 160) and
    // (-20, 10, 128) on (120, 140), all with zero fractions.
    ViewFace face({{0.0f, 0.0f, 256.0f}, {10.0f, 20.0f, 128.0f}, {-20.0f, 10.0f, 128.0f}});
    face.draw(91);
    const std::vector<uint8_t> drawn = pixels_of(buffer);

    buffer.clear(0);
    const ScreenPoint expected[3] = {pixel(160, 120), pixel(180, 160), pixel(120, 140)};
    fill_triangle(3, expected, 91);
    EXPECT_EQ(drawn, pixels_of(buffer));
    EXPECT_EQ(drawn[static_cast<size_t>(140) * 320 + 150], 91);

    // A point a little off the exact ones changes the pixels: the comparison is sharp.
    buffer.clear(0);
    const ScreenPoint off[3] = {
        pixel(160, 120), {fixed_from_int(180) - 1, fixed_from_int(160)}, pixel(120, 140)};
    fill_triangle(3, off, 91);
    EXPECT_NE(drawn, pixels_of(buffer));
}

// The projection formula, evaluated in the defined order, for faces wholly inside the view.
ScreenPoint projected(const Vector3& p)
{
    const double r = 1.0 / static_cast<double>(p.z);
    const float x = static_cast<float>(256.0 * p.x * r * 65536.0 + 320.0 * 65536.0 * 0.5);
    const float y = static_cast<float>(256.0 * p.y * r * 65536.0 + 240.0 * 65536.0 * 0.5);
    return ScreenPoint{static_cast<int32_t>(x), static_cast<int32_t>(y)};
}

TEST_F(DrawTriangleTest, InsideFacesMatchTheProjectionFormula)
{
    std::mt19937 random(12345);
    std::uniform_real_distribution<float> unit(-0.55f, 0.55f);
    std::uniform_real_distribution<float> depth(2.0f, 900.0f);
    for (int trial = 0; trial < 200; ++trial) {
        std::vector<Vector3> view;
        ScreenPoint expected[3];
        for (int k = 0; k < 3; ++k) {
            const float z = depth(random);
            // Within 0.55 of the half-extent: inside both side planes.
            const Vector3 p{static_cast<float>(unit(random) * z * 160.0 / 256.0),
                            static_cast<float>(unit(random) * z * 120.0 / 256.0), z};
            view.push_back(p);
            expected[k] = projected(p);
        }
        ViewFace face(view);
        buffer.clear(0);
        face.draw(33);
        const std::vector<uint8_t> drawn = pixels_of(buffer);
        buffer.clear(0);
        fill_triangle(3, expected, 33);
        ASSERT_EQ(drawn, pixels_of(buffer)) << "trial " << trial;
    }
}

TEST_F(DrawTriangleTest, EveryColourSurvivesTheTripThroughFloat)
{
    ViewFace face({{-50.0f, -50.0f, 256.0f}, {50.0f, -50.0f, 256.0f}, {0.0f, 50.0f, 256.0f}});
    for (int c = 0; c < 256; ++c) {
        face.draw(static_cast<uint8_t>(c));
        ASSERT_EQ(buffer.at(160, 120), c);
    }
}

TEST_F(DrawTriangleTest, FacesBehindOrBesideTheEyeDrawNothing)
{
    const std::vector<std::vector<Vector3>> faces = {
        {{0, 0, -10}, {10, 0, -10}, {0, 10, -20}},          // behind
        {{500, 0, 100}, {600, 0, 100}, {550, 50, 100}},     // right of the view
        {{-20, -900, 100}, {20, -900, 100}, {0, -700, 90}}, // above
        {{0, 0, 0.5f}, {1, 0, 0.5f}, {0, 1, 0.9f}},         // nearer than the near plane
        {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}},                  // all at the eye
    };
    for (const auto& view : faces) {
        ViewFace face(view);
        face.draw(255);
    }
    EXPECT_EQ(pixels_of(buffer), std::vector<uint8_t>(GuardedBuffer::pixels, 0));
}

TEST_F(DrawTriangleTest, VertexAtTheEyeIsClippedByTheNearPlane)
{
    // A face with a vertex at the eye lies in a plane through the eye, so it is seen edge-on:
    // after the near clip it projects onto the line from (262.4, 120) to (160, 222.4), and
    // nothing may be drawn off that line (no division by zero reaches the filler).
    ViewFace face({{0.0f, 0.0f, 0.0f}, {40.0f, 0.0f, 100.0f}, {0.0f, 40.0f, 100.0f}});
    face.draw(10);
    int drawn = 0;
    for (int32_t y = 0; y < GuardedBuffer::height; ++y) {
        for (int32_t x = 0; x < GuardedBuffer::width; ++x) {
            if (buffer.at(x, y) != 0) {
                ++drawn;
                EXPECT_LE(std::abs(x + y - 382), 2) << x << ", " << y;
            }
        }
    }
    EXPECT_LT(drawn, 400);
}

TEST_F(DrawTriangleTest, FaceCrossingTheRightEdgeIsFilledUpToTheLastColumn)
{
    // One vertex beyond the right plane: a four-vertex polygon whose cut edge projects just
    // inside column 320, so the rows it crosses end in column 319 and nothing wraps to the next.
    ViewFace face({{0.0f, -40.0f, 256.0f}, {400.0f, 0.0f, 256.0f}, {0.0f, 40.0f, 256.0f}});
    face.draw(60);
    // The edges meet column 320 at rows 96 and 144.
    for (int32_t y = 80; y <= 160; ++y) {
        if (y >= 98 && y <= 142) {
            EXPECT_EQ(buffer.at(319, y), 60) << "row " << y;
        }
        if (y <= 94 || y >= 146) {
            EXPECT_EQ(buffer.at(319, y), 0) << "row " << y;
        }
        EXPECT_EQ(buffer.at(0, y), 0) << "row " << y;
    }
}

TEST_F(DrawTriangleTest, FaceLargerThanTheViewFillsEveryRowBelowTheFirst)
{
    // The clipped polygon is the view rectangle itself; its corners project a hair inside the
    // buffer, so row 0 is the top row of every fan triangle (never filled) and the rest is full.
    ViewFace face({{-100000.0f, -100000.0f, 500.0f},
                   {100000.0f, -100000.0f, 500.0f},
                   {0.0f, 100000.0f, 500.0f}});
    face.draw(7);
    for (int32_t y = 0; y < GuardedBuffer::height; ++y) {
        for (int32_t x = 0; x < GuardedBuffer::width; ++x) {
            ASSERT_EQ(buffer.at(x, y), y == 0 ? 0 : 7) << x << ", " << y;
        }
    }
}

// --- fill_polygon_fan --------------------------------------------------------------------

std::vector<ScreenVertex> screen_polygon(const std::vector<ScreenPoint>& points, float colour)
{
    std::vector<ScreenVertex> vertices;
    for (const ScreenPoint& p : points) {
        vertices.push_back(ScreenVertex{static_cast<float>(p.x), static_cast<float>(p.y), colour});
    }
    return vertices;
}

// Fills the fan triangles (apex, k, k + 1) of the points directly.
void fan_by_hand(const std::vector<ScreenPoint>& points, size_t apex, uint8_t colour)
{
    const size_t n = points.size();
    for (size_t k = 1; k + 1 < n; ++k) {
        const ScreenPoint t[3] = {points[apex], points[(apex + k) % n], points[(apex + k + 1) % n]};
        fill_triangle(3, t, colour);
    }
}

TEST_F(DrawTriangleTest, FanSplitsPolygonsAroundTheFirstVertex)
{
    const std::vector<std::vector<ScreenPoint>> polygons = {
        // Four vertices: triangles (0, 1, 2) and (0, 2, 3).
        {pixel(193, 136), pixel(164, 149), pixel(126, 134), pixel(124, 108)},
        // Seven vertices: five triangles, k = 1 to 5.
        {pixel(237, 137), pixel(141, 187), pixel(114, 176), pixel(81, 112), pixel(83, 105),
         pixel(85, 98), pixel(169, 51)},
    };
    for (const auto& points : polygons) {
        const std::vector<ScreenVertex> vertices = screen_polygon(points, 140.0f);
        buffer.clear(0);
        fill_polygon_fan(vertices.data(), static_cast<int32_t>(vertices.size()));
        const std::vector<uint8_t> fan = pixels_of(buffer);

        buffer.clear(0);
        fan_by_hand(points, 0, 140);
        EXPECT_EQ(fan, pixels_of(buffer)) << points.size() << " vertices";
        // A fan around another vertex fills other pixels: the comparison tells them apart.
        buffer.clear(0);
        fan_by_hand(points, 1, 140);
        EXPECT_NE(fan, pixels_of(buffer)) << points.size() << " vertices";
    }
}

TEST_F(DrawTriangleTest, FanTakesTheColourOfTheFirstVertexTruncated)
{
    std::vector<ScreenVertex> v = screen_polygon({pixel(10, 10), pixel(60, 20), pixel(30, 60)}, 0);
    v[0].colour = 77.9f;
    v[1].colour = 3.0f;
    v[2].colour = 200.0f;
    fill_polygon_fan(v.data(), 3);
    EXPECT_EQ(buffer.at(30, 30), 77);
}

TEST_F(DrawTriangleTest, FanRefusesPolygonsItCannotConvert)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<ScreenPoint> good = {pixel(10, 10), pixel(100, 30), pixel(120, 90),
                                           pixel(40, 100)};
    const float bad_values[] = {nan, inf, -inf, 3.0e9f, -3.0e9f};
    for (float bad : bad_values) {
        for (size_t i = 0; i < good.size(); ++i) {
            for (int axis = 0; axis < 2; ++axis) {
                std::vector<ScreenVertex> v = screen_polygon(good, 50.0f);
                (axis == 0 ? v[i].x : v[i].y) = bad;
                fill_polygon_fan(v.data(), static_cast<int32_t>(v.size()));
            }
        }
    }
    // Too few vertices, or more than any clipped face can have.
    std::vector<ScreenVertex> v = screen_polygon(good, 50.0f);
    fill_polygon_fan(v.data(), 2);
    fill_polygon_fan(v.data(), 0);
    fill_polygon_fan(v.data(), -4);
    std::vector<ScreenVertex> many(clip_buffer_capacity + 1, v[0]);
    many[1] = v[1];
    many[2] = v[2];
    fill_polygon_fan(many.data(), static_cast<int32_t>(many.size()));
    EXPECT_EQ(pixels_of(buffer), std::vector<uint8_t>(GuardedBuffer::pixels, 0));

    // The largest values that still convert are drawn, cut to the buffer.
    std::vector<ScreenVertex> edge = screen_polygon(good, 50.0f);
    edge[1].x = 2.1e9f;
    edge[2].y = -2.1e9f;
    fill_polygon_fan(edge.data(), 4);
    EXPECT_NE(pixels_of(buffer), std::vector<uint8_t>(GuardedBuffer::pixels, 0));
}

} // namespace
