// Helpers for driving the built rad-headless as a user would: a scratch directory holding a
// model and a script, a run with captured output and exit status, dumped frames read back
// with libpng, small models, and an in-process render of one pose to compare frames against.
// They never touch the source tree; everything they write lives in the scratch directory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/test_support.h"

// A scratch directory with a frames/ folder, for runs of rad-headless inside it.
class ScratchDir : public TestScratch {
  public:
    ScratchDir();

    // Runs rad-headless inside the directory with the given arguments.
    TestRun run(const std::vector<std::string>& arguments) const;
    // Runs with "--input script.txt --dump frames" and the extra arguments after them.
    TestRun run_script(const std::string& script,
                       const std::vector<std::string>& arguments = {}) const;
    std::string frame_path(int frame) const;
};

// An 8-bit palette PNG: its indices, row by row, and its 256 palette entries of r, g, b.
struct PaletteImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
    std::vector<uint8_t> palette;
    int bit_depth = 0;
    int colour_type = 0;
};
// Fails the current test (and returns an empty image) when the file is not such a PNG.
PaletteImage read_palette_png(const std::string& path);

// Model files, every face wound so that its outside faces the viewer.
std::string cube_model(double half_size);
std::string sphere_model(double radius, int stacks, int slices);
// Two separate triangles: `front` facing the viewer at start, `back` turned away.
std::string triangles_model(int front, int back);

// The state the frame loop holds when it draws a frame.
struct Pose {
    float angle_z = 0.0f;
    float angle_y = 0.0f;
    float angle_x = 0.0f;
    float shift_x = 0.0f;
    float shift_y = 0.0f;
    float light_offset_x = 0.0f;
    float light_offset_y = 0.0f;
    float camera_distance = 256.0f;
    float focal_length = 256.0f;
};
// Adds in double and rounds the sum to a 32-bit float, as every update of the loop does.
float add_step(float value, double step);
// The pose after `frames` frames of automatic spin and nothing else.
Pose spun(int frames);
// The 320 × 200 screen the renderer draws for the pose, with the model file at `model_path`.
std::vector<uint8_t> render_pose(const std::string& model_path, const Pose& pose);

// Pixels that are not the clear colour.
int lit_pixel_count(const std::vector<uint8_t>& screen);
// Mean column of the lit pixels.
double lit_centre_x(const std::vector<uint8_t>& screen);
double lit_centre_y(const std::vector<uint8_t>& screen);
