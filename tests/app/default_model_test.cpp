// The shipped default model as a new user first sees it: the first frame shows the object
// in several shades of grey, filling a good part of the screen. It reads models/ and never
// writes there.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "program_runner.h"

namespace {

TEST(DefaultModel, FirstFrameShowsTheObjectInGreyShades)
{
    const std::string model = std::string(RAD_MODELS_DIR) + "/rad.3d";
    ASSERT_TRUE(std::filesystem::exists(model)) << model << " is missing";
    ScratchDir dir;
    std::filesystem::copy_file(model, dir.file("rad.3d"));
    // A little light from the upper left, as a user's first mouse move would give.
    const TestRun result = dir.run_script("1 move -40 -30\n", {"--frames", "2"});
    ASSERT_EQ(result.status, 0) << result.out;
    const PaletteImage image = read_palette_png(dir.frame_path(2));
    ASSERT_EQ(image.pixels.size(), 320u * 200u);
    std::set<uint8_t> shades;
    for (const uint8_t pixel : image.pixels)
        if (pixel != 0)
            shades.insert(pixel);
    EXPECT_GE(shades.size(), 8u);
    EXPECT_GT(lit_pixel_count(image.pixels), platform_screen_width * platform_screen_height / 10);
    for (const uint8_t shade : shades) {
        const uint8_t* rgb = &image.palette[shade * 3];
        EXPECT_TRUE(rgb[0] == rgb[1] && rgb[1] == rgb[2]) << int{shade};
    }
}

} // namespace
