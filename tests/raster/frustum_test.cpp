// The frustum planes for the default and changed focal lengths, and where points on them
// project. It only sets the scene globals it needs and draws nothing.
#include <gtest/gtest.h>

#include <cmath>

#include "display/display.h"
#include "raster/raster.h"

namespace {

// Checks the planes that frustum_setup leaves in globals for a given focal length. The fixture
// sets the screen size before each test, because the expected half extents of 160 and 120 assume a
// 320 by 240 buffer. Each test then calls frustum_setup and reads the plane globals, which the
// next call overwrites.
class FrustumTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        screen_width = display_buffer_width;
        screen_height = display_buffer_height;
    }
};

// Compares exactly, so expected values have to be computed in double and rounded to float once, as
// the tests do.
void expect_vector(const Vector3& v, float x, float y, float z)
{
    EXPECT_EQ(v.x, x);
    EXPECT_EQ(v.y, y);
    EXPECT_EQ(v.z, z);
}

TEST_F(FrustumTest, DefaultPlanes)
{
    frustum_setup(256.0f);
    EXPECT_EQ(frustum_focal_length, 256.0f);
    // Half the width over the focal length gives the half angle; taking off 0.0001 tilts the plane
    // slightly inwards.
    const double a = std::atan2(160.0, 256.0) - 0.0001;
    const double b = std::atan2(120.0, 256.0) - 0.0001;
    EXPECT_NEAR(a, 0.5586, 1e-3);
    EXPECT_NEAR(b, 0.4383, 1e-3);
    const float ca = static_cast<float>(std::cos(a)), sa = static_cast<float>(std::sin(a));
    const float cb = static_cast<float>(std::cos(b)), sb = static_cast<float>(std::sin(b));
    // The normal points into the view: for the edge point (-z tan a, 0, z) the dot product is -z
    // sin a + z sin a = 0.
    expect_vector(frustum_left, ca, 0.0f, sa);
    expect_vector(frustum_right, -ca, 0.0f, sa);
    expect_vector(frustum_top, 0.0f, cb, sb);
    expect_vector(frustum_bottom, 0.0f, -cb, sb);
    expect_vector(frustum_near, 0.0f, 0.0f, 1.0f);
    EXPECT_EQ(frustum_near_offset, 1.0f) << "the near plane sits one unit in front of the eye";
}

TEST_F(FrustumTest, ChangedFocalLengthNarrowsTheSidesOnly)
{
    frustum_setup(256.0f);
    const Vector3 left_before = frustum_left;
    const Vector3 top_before = frustum_top;
    frustum_setup(266.0f);
    EXPECT_EQ(frustum_focal_length, 266.0f);
    const double a = std::atan2(160.0, 266.0) - 0.0001;
    EXPECT_NEAR(a, 0.5414, 1e-3);
    expect_vector(frustum_left, static_cast<float>(std::cos(a)), 0.0f,
                  static_cast<float>(std::sin(a)));
    // A narrower angle: the normal leans further towards x, away from z.
    EXPECT_GT(frustum_left.x, left_before.x);
    EXPECT_LT(frustum_left.z, left_before.z);
    EXPECT_GT(frustum_top.y, top_before.y);
    expect_vector(frustum_near, 0.0f, 0.0f, 1.0f);
    EXPECT_EQ(frustum_near_offset, 1.0f);
}

// Points exactly on each side plane at several depths project a hair inside the buffer.
TEST_F(FrustumTest, PointsOnTheSidePlanesProjectInsideTheBuffer)
{
    for (float focal : {256.0f, 6.0f, 266.0f, 1000.0f}) {
        frustum_setup(focal);
        const double f = static_cast<double>(focal);
        const double ta = static_cast<double>(frustum_left.z) / frustum_left.x; // tan a
        const double tb = static_cast<double>(frustum_top.z) / frustum_top.y;   // tan b
        for (double z : {1.0, 37.0, 256.0, 5000.0}) {
            // z cancels, so depth matters only through rounding. At 256 the tilt moves the edge in
            // by about 256 * 1.39 * 0.0001 = 0.036 pixel.
            const double left = 160.0 + f * (-z * ta) / z;
            const double right = 160.0 + f * (z * ta) / z;
            const double top = 120.0 + f * (-z * tb) / z;
            const double bottom = 120.0 + f * (z * tb) / z;
            EXPECT_GT(left, 0.0) << focal;
            EXPECT_LT(right, 320.0) << focal;
            EXPECT_GT(top, 0.0) << focal;
            EXPECT_LT(bottom, 240.0) << focal;
            // The inset varies with the focal length, about 0.43 pixel at 6 and 0.10 at 1000, so
            // this tight bound is for 256.
            if (focal == 256.0f) {
                EXPECT_LT(left, 0.05);
                EXPECT_GT(right, 320.0 - 0.05);
                EXPECT_LT(top, 0.05);
                EXPECT_GT(bottom, 240.0 - 0.05);
            }
        }
    }
}

TEST_F(FrustumTest, SmallPositiveFocalLengthStaysBelowARightAngle)
{
    frustum_setup(6.0f);
    // Recovers the angle from the normal: atan(160 / 6) is 1.5333, just under pi / 2, so x stays
    // positive.
    const double a = std::atan2(static_cast<double>(frustum_left.z), frustum_left.x);
    EXPECT_NEAR(a, 1.5333, 1e-3);
    EXPECT_GT(frustum_left.x, 0.0f);
}

} // namespace
