// One whole frame from a model file: load, pose, collect, sort and draw, then the back buffer
// compared with the square derived by hand. Reads its fixture from tests/fixtures/scene.
#include <gtest/gtest.h>

#include <string>

#include "display/display.h"
#include "object/object.h"
#include "raster/guarded_buffer.h"
#include "raster/raster.h"
#include "scene/scene.h"
#include "support/test_support.h"

namespace {

class FrameTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        saved_ = face_list;
        face_list = FaceList{nullptr, 0};
        const std::string path = std::string(RAD_FIXTURES_DIR) + "/scene/cube.3d";
        ASSERT_TRUE(test_load_model(cube, path));
        loaded = true;
        cube.shade_base = 0;
        cube.shade_range = 255;
        ASSERT_TRUE(face_list_reserve(face_list, object_tree_face_count(&cube)));
    }
    void TearDown() override
    {
        if (loaded) {
            object_free(&cube);
        }
        face_list_release(face_list);
        face_list = saved_;
    }

    Object3D cube;
    bool loaded = false;
    GuardedBuffer buffer;

  private:
    FaceList saved_{};
};

TEST_F(FrameTest, FaceOnCubeDrawsTheExpectedSquare)
{
    // The cube file has half size 16; scaled by 2 and moved by (16, -8, 0) its near side lies
    // at world z -32, view z 256 with the eye 288 away. With focal length 256 its corners land
    // on whole pixels: columns 160 + (-32 + 16) = 144 and 160 + (32 + 16) = 208, rows
    // 120 + (-32 - 8) = 80 and 120 + (32 - 8) = 144. The top row 80 is never filled, both span
    // ends are: rows 81 to 144, columns 144 to 208. Facing the light it gets 127 + 127 = 254.
    object_set_scale(&cube, 2.0f, 2.0f, 2.0f);
    object_set_translation(&cube, 16.0f, -8.0f, 0.0f);
    object_set_rotation(&cube, 0.0f, 0.0f, 0.0f);
    camera_distance = 288.0f;
    focal_length = 256.0f;
    light_dir = Vector3{0.0f, 0.0f, -1.0f};
    frustum_setup(focal_length);
    const int32_t visible_before = faces_visible_total;
    const int32_t culled_before = faces_culled_total;

    int32_t count = 0;
    object_collect_faces(&cube, face_list, count);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(faces_visible_total - visible_before, 2);
    EXPECT_EQ(faces_culled_total - culled_before, 10);
    back_buffer_clear();
    draw_face_list(count);

    int filled = 0;
    for (int32_t y = 0; y < GuardedBuffer::height; ++y) {
        for (int32_t x = 0; x < GuardedBuffer::width; ++x) {
            const bool inside = y >= 81 && y <= 144 && x >= 144 && x <= 208;
            ASSERT_EQ(buffer.at(x, y), inside ? 254 : 0) << "pixel (" << x << ", " << y << ")";
            filled += inside;
        }
    }
    EXPECT_EQ(filled, 65 * 64);
    EXPECT_TRUE(buffer.guards_intact());
}

TEST_F(FrameTest, TurnedAwayCubeShowsAnotherSideAndStaysInside)
{
    // A quarter turn about y brings a side face to the eye; the frame still has two faces and
    // the square stays around the same place, shaded by the turned normal.
    object_set_rotation(&cube, 0.0f, 1.5707964f, 0.0f);
    object_set_scale(&cube, 2.0f, 2.0f, 2.0f);
    object_set_translation(&cube, 0.0f, 0.0f, 0.0f);
    camera_distance = 288.0f;
    focal_length = 256.0f;
    light_dir = Vector3{0.0f, 0.0f, -1.0f};
    frustum_setup(focal_length);
    int32_t count = 0;
    object_collect_faces(&cube, face_list, count);
    ASSERT_EQ(count, 2);
    EXPECT_NE(face_list.entries[0].face_index, 0);
    back_buffer_clear();
    draw_face_list(count);
    EXPECT_EQ(buffer.at(160, 120), 254);
    EXPECT_EQ(buffer.at(160, 60), 0);
    EXPECT_TRUE(buffer.guards_intact());
}

} // namespace

namespace {

TEST(ShippedModelFrames, DrawInsideTheBufferAtEveryCameraSetting)
{
    // The shipped knot at the start-up pose, then with the keys' extremes: camera pulled through
    // the object and behind it, focal length down through zero.
    Object3D knot;
    const std::string path = std::string(RAD_MODELS_DIR) + "/rad.3d";
    ASSERT_TRUE(test_load_model(knot, path));
    knot.shade_base = 0;
    knot.shade_range = 255;
    const FaceList saved = face_list;
    face_list = FaceList{nullptr, 0};
    ASSERT_TRUE(face_list_reserve(face_list, object_tree_face_count(&knot)));
    GuardedBuffer buffer;
    light_dir = Vector3{0.0f, 0.0f, -1.0f};
    object_set_scale(&knot, 2.0f, 2.0f, 2.0f);

    const float distances[] = {656.0f, 100.0f, 0.0f, -200.0f};
    const float focals[] = {256.0f, 16.0f, 6.0f, -4.0f, -254.0f};
    int lit_frames = 0;
    for (float distance : distances) {
        for (float focal : focals) {
            camera_distance = distance;
            focal_length = focal;
            frustum_setup(focal_length);
            object_set_rotation(&knot, 0.3f * distance, 0.1f * focal, 0.7f);
            const int32_t visible_before = faces_visible_total;
            const int32_t culled_before = faces_culled_total;
            int32_t count = 0;
            object_collect_faces(&knot, face_list, count);
            EXPECT_EQ(faces_visible_total - visible_before, count);
            EXPECT_EQ(faces_culled_total - culled_before + count, knot.face_count);
            back_buffer_clear();
            draw_face_list(count);
            ASSERT_TRUE(buffer.guards_intact()) << distance << " / " << focal;
            lit_frames += buffer.at(160, 120) != 0 || buffer.at(100, 100) != 0;
        }
    }
    EXPECT_GT(lit_frames, 0);
    // The start-up view shows the knot around the centre.
    camera_distance = 656.0f;
    focal_length = 256.0f;
    frustum_setup(focal_length);
    object_set_rotation(&knot, 0.0f, 0.0f, 0.0f);
    int32_t count = 0;
    object_collect_faces(&knot, face_list, count);
    back_buffer_clear();
    draw_face_list(count);
    int filled = 0;
    for (int32_t y = 0; y < GuardedBuffer::height; ++y) {
        for (int32_t x = 0; x < GuardedBuffer::width; ++x) {
            filled += buffer.at(x, y) != 0;
        }
    }
    EXPECT_GT(filled, 2000);
    face_list_release(face_list);
    face_list = saved;
    object_free(&knot);
}

} // namespace
