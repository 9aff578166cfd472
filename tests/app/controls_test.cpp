// The frame loop's controls as a script drives them: every key of the table, left and right
// drags, the light following all motion, keys taken one per frame, extended keys as two
// characters. Each dumped frame is compared with an in-process render of the pose the loop
// must have reached, and with what the control is seen to do on screen.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "program_runner.h"

namespace {

void spin(Pose& pose)
{
    pose.angle_z = add_step(pose.angle_z, 0.003f);
    pose.angle_y = add_step(pose.angle_y, -0.005f);
    pose.angle_x = add_step(pose.angle_x, 0.007f);
}

// Left drag: vertical motion turns about z, horizontal about y, 0.01 radian a mickey.
void turn(Pose& pose, int dx, int dy)
{
    pose.angle_z = add_step(pose.angle_z, static_cast<double>(dy) * 0.01);
    pose.angle_y = add_step(pose.angle_y, static_cast<double>(dx) * 0.01);
}

void move_light(Pose& pose, int dx, int dy)
{
    pose.light_offset_x = add_step(pose.light_offset_x, dx);
    pose.light_offset_y = add_step(pose.light_offset_y, dy);
}

void press(Pose& pose, char key)
{
    switch (key) {
    case '1':
        pose.camera_distance = add_step(pose.camera_distance, -10.0f);
        break;
    case '2':
        pose.camera_distance = add_step(pose.camera_distance, 10.0f);
        break;
    case '3':
        pose.focal_length = add_step(pose.focal_length, -10.0f);
        break;
    case '4':
        pose.focal_length = add_step(pose.focal_length, 10.0f);
        break;
    case 'q':
        pose.angle_z = add_step(pose.angle_z, -0.1f);
        break;
    case 'w':
        pose.angle_z = add_step(pose.angle_z, 0.1f);
        break;
    case 'a':
        pose.angle_y = add_step(pose.angle_y, -0.1f);
        break;
    case 's':
        pose.angle_y = add_step(pose.angle_y, 0.1f);
        break;
    case 'y':
        pose.angle_x = add_step(pose.angle_x, -0.1f);
        break;
    case 'x':
        pose.angle_x = add_step(pose.angle_x, 0.1f);
        break;
    default:
        break;
    }
}

class Controls : public ::testing::Test {
  protected:
    void SetUp() override
    {
        dir.write("rad.3d", cube_model(60));
        model = dir.file("rad.3d");
    }
    std::vector<uint8_t> frame(int number) const
    {
        return read_palette_png(dir.frame_path(number)).pixels;
    }
    ScratchDir dir;
    std::string model;
};

struct KeyCase {
    char key;
    int area_change; // +1: the object must look larger, -1: smaller, 0: turned
};

TEST_F(Controls, EveryKeyOfTheTableHasItsEffect)
{
    const KeyCase cases[] = {{'1', +1}, {'2', -1}, {'3', -1}, {'4', +1}, {'q', 0},
                             {'w', 0},  {'a', 0},  {'s', 0},  {'y', 0},  {'x', 0}};
    const std::vector<uint8_t> untouched = render_pose(model, spun(1));
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(std::string("key ") + c.key);
        const TestRun result = dir.run_script("1 key " + std::to_string(c.key) + "\n");
        EXPECT_EQ(result.status, 0);
        // The key is read in frame 1 and the Escape behind it in frame 2.
        EXPECT_NE(result.out.find("Frames:        2\n"), std::string::npos);
        Pose pose;
        press(pose, c.key);
        spin(pose);
        const std::vector<uint8_t> shown = frame(1);
        EXPECT_EQ(shown, render_pose(model, pose));
        EXPECT_NE(shown, untouched);
        if (c.area_change > 0) {
            EXPECT_GT(lit_pixel_count(shown), lit_pixel_count(untouched) + 100);
        } else if (c.area_change < 0) {
            EXPECT_LT(lit_pixel_count(shown), lit_pixel_count(untouched) - 100);
        }
    }
}

TEST_F(Controls, UpperCaseAndUnlistedKeysDoNothing)
{
    const TestRun result = dir.run_script("1 type QWASYX12Z\n");
    EXPECT_EQ(result.status, 0);
    // Q W A S Y X are consumed without effect; '1' and '2' cancel only in the distance.
    Pose pose = spun(6);
    EXPECT_EQ(frame(6), render_pose(model, pose));
    press(pose, '1');
    spin(pose);
    EXPECT_EQ(frame(7), render_pose(model, pose));
}

TEST_F(Controls, KeysQueueAndAreTakenOnePerFrameInOrder)
{
    const TestRun result = dir.run_script("1 type 1q4x\n");
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(result.out.find("Frames:        5\n"), std::string::npos) << result.out;
    Pose pose;
    const std::string keys = "1q4x";
    for (int number = 1; number <= 4; ++number) {
        SCOPED_TRACE(number);
        press(pose, keys[number - 1]);
        spin(pose);
        EXPECT_EQ(frame(number), render_pose(model, pose));
    }
}

TEST_F(Controls, ExtendedKeyArrivesAsTwoCharactersThatDoNothing)
{
    // Cursor left: 0, then its scan code 0x4B ('K'), in two frames; neither is in the table.
    const TestRun result = dir.run_script("1 key 0\n1 key 75\n");
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(result.out.find("Frames:        3\n"), std::string::npos) << result.out;
    for (int number = 1; number <= 3; ++number)
        EXPECT_EQ(frame(number), render_pose(model, spun(number))) << number;
}

TEST_F(Controls, KeysPutNoBoundOnTheDistanceOrTheFocalLength)
{
    // Thirty presses drive the focal length through zero, and the camera distance likewise.
    for (const char* keys : {"333333333333333333333333333333", "111111111111111111111111111111",
                             "444444444444444444444444444444"}) {
        SCOPED_TRACE(keys);
        const TestRun result = dir.run_script(std::string("1 type ") + keys + "\n");
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_NE(result.out.find("Frames:        31\n"), std::string::npos);
    }
}

TEST_F(Controls, LeftDragTurnsAndTheLightFollows)
{
    const TestRun result = dir.run_script("1 buttons 1\n1 move 30 -20\n");
    EXPECT_EQ(result.status, 0);
    Pose pose;
    turn(pose, 30, -20);
    move_light(pose, 30, -20);
    spin(pose);
    EXPECT_EQ(frame(1), render_pose(model, pose));
    Pose light_only = spun(1);
    move_light(light_only, 30, -20);
    EXPECT_NE(frame(1), render_pose(model, light_only));
}

TEST_F(Controls, RightDragShiftsAndTheLightFollows)
{
    const TestRun result = dir.run_script("1 buttons 2\n1 move 40 25\n");
    EXPECT_EQ(result.status, 0);
    Pose pose = spun(1);
    pose.shift_x = 40;
    pose.shift_y = 25;
    move_light(pose, 40, 25);
    const std::vector<uint8_t> shown = frame(1);
    EXPECT_EQ(shown, render_pose(model, pose));
    // 40 and 25 world units seen from between 536 (the front face) and 656 (the centre) away:
    // 256 × 40 / 656 to 256 × 40 / 536 pixels right, and 256 × 25 / 656 to 256 × 25 / 536 down.
    Pose light_only = spun(1);
    move_light(light_only, 40, 25);
    const std::vector<uint8_t> unshifted = render_pose(model, light_only);
    const double moved_x = lit_centre_x(shown) - lit_centre_x(unshifted);
    const double moved_y = lit_centre_y(shown) - lit_centre_y(unshifted);
    EXPECT_GT(moved_x, 256.0 * 40 / 656 - 1);
    EXPECT_LT(moved_x, 256.0 * 40 / 536 + 1);
    EXPECT_GT(moved_y, 256.0 * 25 / 656 - 1);
    EXPECT_LT(moved_y, 256.0 * 25 / 536 + 1);
}

TEST_F(Controls, OtherButtonWordsOnlyMoveTheLight)
{
    // The word is compared whole: both buttons, the middle one, or any mix neither turn nor
    // shift, while the light still follows.
    for (const int word : {0, 3, 4, 5, 6, 7, 8}) {
        SCOPED_TRACE(word);
        const TestRun result =
            dir.run_script("1 buttons " + std::to_string(word) + "\n1 move -50 35\n");
        EXPECT_EQ(result.status, 0);
        Pose pose = spun(1);
        move_light(pose, -50, 35);
        EXPECT_EQ(frame(1), render_pose(model, pose));
    }
}

TEST_F(Controls, ButtonsHoldFromTheirFrameOnAndMotionAddsUp)
{
    const TestRun result = dir.run_script("1 buttons 2\n1 move 10 0\n2 move 5 5\n2 move 5 -5\n"
                                          "3 buttons 0\n3 move 10 0\n");
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(result.out.find("Frames:        3\n"), std::string::npos);
    Pose pose = spun(3);
    pose.shift_x = 20; // frames 1 and 2 with the right button; frame 2's two moves add up
    move_light(pose, 30, 0);
    EXPECT_EQ(frame(3), render_pose(model, pose));
}

TEST_F(Controls, MotionCountersWrapAtSixteenBits)
{
    // 30000 + 30000 mickeys before one read wrap to 60000 - 65536 = -5536.
    const TestRun result = dir.run_script("1 move 30000 0\n1 move 30000 0\n");
    EXPECT_EQ(result.status, 0);
    Pose pose = spun(1);
    move_light(pose, -5536, 0);
    EXPECT_EQ(frame(1), render_pose(model, pose));
}

// Mean shade of the lit pixels on either side of a line through the object's centre.
struct Halves {
    double first = 0;  // left, or top
    double second = 0; // right, or bottom
};

Halves shade_halves(const std::vector<uint8_t>& screen, bool vertical_split)
{
    const double centre = vertical_split ? lit_centre_x(screen) : lit_centre_y(screen);
    double sum[2] = {0, 0};
    int count[2] = {0, 0};
    for (size_t i = 0; i < screen.size(); ++i) {
        if (screen[i] == 0)
            continue;
        const double at = vertical_split ? static_cast<double>(i % platform_screen_width)
                                         : static_cast<double>(i / platform_screen_width);
        const int half = at < centre ? 0 : 1;
        sum[half] += screen[i];
        ++count[half];
    }
    return {count[0] ? sum[0] / count[0] : 0, count[1] ? sum[1] / count[1] : 0};
}

struct LightCase {
    int dx, dy;
    bool vertical_split;
    bool first_brighter;
};

TEST(Light, ShinesFromTheSideTheMouseMovedTo)
{
    ScratchDir dir;
    dir.write("rad.3d", sphere_model(80, 12, 24));
    const LightCase cases[] = {{300, 0, true, false},
                               {-300, 0, true, true},
                               {0, -300, false, true},
                               {0, 300, false, false}};
    for (const LightCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.dx) + " " + std::to_string(c.dy));
        const TestRun result =
            dir.run_script("1 move " + std::to_string(c.dx) + " " + std::to_string(c.dy) + "\n");
        EXPECT_EQ(result.status, 0);
        const std::vector<uint8_t> shown = read_palette_png(dir.frame_path(1)).pixels;
        const Halves halves = shade_halves(shown, c.vertical_split);
        if (c.first_brighter) {
            EXPECT_GT(halves.first, halves.second + 40);
        } else {
            EXPECT_GT(halves.second, halves.first + 40);
        }
        Pose pose = spun(1);
        move_light(pose, c.dx, c.dy);
        EXPECT_EQ(shown, render_pose(dir.file("rad.3d"), pose));
    }
}

TEST(Light, StaysPutWithoutMotion)
{
    ScratchDir dir;
    dir.write("rad.3d", sphere_model(80, 12, 24));
    const TestRun result = dir.run_script("1 move 120 -80\n4 key 0\n");
    EXPECT_EQ(result.status, 0);
    for (int number = 1; number <= 4; ++number) {
        SCOPED_TRACE(number);
        Pose pose = spun(number);
        move_light(pose, 120, -80);
        EXPECT_EQ(read_palette_png(dir.frame_path(number)).pixels,
                  render_pose(dir.file("rad.3d"), pose));
    }
}

} // namespace
