// Helpers for driving rad-headless as a user would and for reading what it leaves behind.
// They only ever write inside their own scratch directories.
#include "program_runner.h"

#include <png.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "app/app.h"
#include "display/display.h"
#include "object/object.h"
#include "platform/platform.h"
#include "raster/raster.h"
#include "scene/scene.h"
#include "support/test_support.h"

namespace {

// The byte count of one screen at a byte a pixel. It sizes both the buffer a dumped PNG is decoded
// into and the copy taken of video memory, so the two can be compared index for index.
constexpr size_t screen_pixels =
    static_cast<size_t>(platform_screen_width) * static_cast<size_t>(platform_screen_height);

struct Point {
    double x, y, z;
};

// Writes the model text; faces are turned so that their normal points away from `inside`.
std::string model_text(const std::vector<Point>& vertices, std::vector<std::vector<int>> faces,
                       const Point& inside)
{
    // The faces are a copy of the caller's, so turning them here leaves the caller's lists alone.
    for (auto& face : faces) {
        const Point& a = vertices[face[0]];
        const Point& b = vertices[face[1]];
        const Point& c = vertices[face[2]];
        const Point e1{b.x - a.x, b.y - a.y, b.z - a.z};
        const Point e2{c.x - a.x, c.y - a.y, c.z - a.z};
        const Point n{e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z,
                      e1.x * e2.y - e1.y * e2.x};
        // Points from the inside point to the middle of the face. Comparing it with the normal
        // tells outward from inward only for shapes whose faces all look away from that one point,
        // as a cube's or a sphere's do.
        const Point out{(a.x + b.x + c.x) / 3 - inside.x, (a.y + b.y + c.y) / 3 - inside.y,
                        (a.z + b.z + c.z) / 3 - inside.z};
        // A negative dot product means the normal points inward, and swapping two corners reverses
        // it. In a cube of half size 60, face 0 1 3 has normal (0, 0, 14400) but lies at z = -60,
        // so it becomes 0 3 1.
        if (n.x * out.x + n.y * out.y + n.z * out.z < 0)
            std::swap(face[1], face[2]);
    }
    // The stream's default format keeps six significant digits, so computed coordinates reach the
    // file slightly rounded.
    std::ostringstream text;
    text << vertices.size() << " " << faces.size() << "\n";
    for (const Point& v : vertices)
        text << v.x << " " << v.y << " " << v.z << " 0 0\n";
    for (const auto& face : faces)
        text << face[0] << " " << face[1] << " " << face[2] << "\n";
    return text.str();
}

} // namespace

ScratchDir::ScratchDir() : TestScratch("app")
{
    // With an empty path the folder would be made at the root of the file system, so that case is
    // skipped.
    if (!path().empty())
        std::filesystem::create_directory(path() + "/frames");
}

std::string ScratchDir::frame_path(int frame) const
{
    // Frame 7 gives frames/frame-000007.png. The padding is a minimum width, and even the longest
    // int still fits in the 32 bytes.
    char name[32];
    std::snprintf(name, sizeof name, "frames/frame-%06d.png", frame);
    return file(name);
}

TestRun ScratchDir::run(const std::vector<std::string>& arguments) const
{
    return test_run(std::string(RAD_BINARY_DIR) + "/rad-headless", arguments, path());
}

TestRun ScratchDir::run_script(const std::string& script,
                               const std::vector<std::string>& arguments) const
{
    // The script has to be on disk before the run starts. Its name and the frames folder are given
    // relative to the scratch directory, which run passes on as the place to run in.
    write("script.txt", script);
    std::vector<std::string> all = {"--input", "script.txt", "--dump", "frames"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return run(all);
}

PaletteImage read_palette_png(const std::string& path)
{
    PaletteImage image;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        ADD_FAILURE() << "no frame at " << path;
        return image;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // Sized before setjmp and only filled after it, so the error path frees nothing it
    // cannot see.
    std::vector<uint8_t> pixels(screen_pixels);
    std::vector<png_bytep> rows(platform_screen_height);
    // libpng reports a decoding error by jumping back here, which makes setjmp return non-zero.
    // Every libpng call that reads the file has to come after this point.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        ADD_FAILURE() << path << " is not a readable PNG";
        // A fresh empty image is returned, as the local one may be partly filled when the jump
        // happens.
        return PaletteImage{};
    }
    png_init_io(png, file);
    png_read_info(png, info);
    const int width = static_cast<int>(png_get_image_width(png, info));
    const int height = static_cast<int>(png_get_image_height(png, info));
    const int bit_depth = png_get_bit_depth(png, info);
    const int colour_type = png_get_color_type(png, info);
    png_colorp palette = nullptr;
    int entries = 0;
    // Without a palette in the file this leaves entries at 0, which the check below then rejects.
    png_get_PLTE(png, info, &palette, &entries);
    // This has to pass before any row is read: the buffer holds exactly one screen, and a larger
    // or deeper image would be written past its end.
    if (width != platform_screen_width || height != platform_screen_height || bit_depth != 8 ||
        colour_type != PNG_COLOR_TYPE_PALETTE || entries != 256) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        ADD_FAILURE() << path << " is " << width << " x " << height << ", depth " << bit_depth
                      << ", colour type " << colour_type << ", " << entries
                      << " palette entries; expected an 8-bit 320 x 200 palette PNG of 256";
        return PaletteImage{};
    }
    // The palette pointer refers to memory owned by the PNG structures, so the colours are copied
    // out before those are destroyed.
    image.palette.resize(256 * 3);
    for (int i = 0; i < 256; ++i) {
        image.palette[i * 3] = palette[i].red;
        image.palette[i * 3 + 1] = palette[i].green;
        image.palette[i * 3 + 2] = palette[i].blue;
    }
    for (int row = 0; row < platform_screen_height; ++row)
        rows[row] = pixels.data() + row * platform_screen_width;
    png_read_image(png, rows.data());
    // Reading on to the end of the file makes a damaged tail fail as well, not just damaged rows.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    image.width = width;
    image.height = height;
    image.bit_depth = bit_depth;
    image.colour_type = colour_type;
    image.pixels = std::move(pixels);
    return image;
}

std::string cube_model(double half_size)
{
    // Bits 0, 1 and 2 of a corner's number choose the sign of x, y and z: corner 5, binary 101, is
    // (+, -, +). The face table below relies on this numbering.
    std::vector<Point> vertices;
    for (int i = 0; i < 8; ++i)
        vertices.push_back({(i & 1) ? half_size : -half_size, (i & 2) ? half_size : -half_size,
                            (i & 4) ? half_size : -half_size});
    // Each side as two triangles over its corners; the winding is fixed by model_text.
    const std::vector<std::vector<int>> faces = {{0, 1, 3}, {0, 3, 2}, {4, 5, 7}, {4, 7, 6},
                                                 {0, 1, 5}, {0, 5, 4}, {2, 3, 7}, {2, 7, 6},
                                                 {0, 2, 6}, {0, 6, 4}, {1, 3, 7}, {1, 7, 5}};
    return model_text(vertices, faces, {0, 0, 0});
}

std::string sphere_model(double radius, int stacks, int slices)
{
    const double pi = std::acos(-1.0);
    // Vertex 0 is one pole, then come stacks - 1 rings of slices vertices each, then the other
    // pole. 24 stacks and 32 slices give 2 + 23 * 32 = 738 vertices. At least two stacks are
    // needed, or there is no ring to join the poles to.
    std::vector<Point> vertices = {{0, -radius, 0}};
    for (int stack = 1; stack < stacks; ++stack) {
        const double polar = pi * stack / stacks;
        for (int slice = 0; slice < slices; ++slice) {
            const double azimuth = 2 * pi * slice / slices;
            vertices.push_back({radius * std::sin(polar) * std::cos(azimuth),
                                -radius * std::cos(polar),
                                radius * std::sin(polar) * std::sin(azimuth)});
        }
    }
    vertices.push_back({0, radius, 0});
    const int bottom = static_cast<int>(vertices.size()) - 1;
    // Rings count from 1, and the remainder wraps the last slice round to the first: with 32
    // slices, ring(2, 32) is 33, the same vertex as ring(2, 0).
    const auto ring = [slices](int stack, int slice) {
        return 1 + (stack - 1) * slices + (slice % slices);
    };
    std::vector<std::vector<int>> faces;
    for (int slice = 0; slice < slices; ++slice) {
        faces.push_back({0, ring(1, slice), ring(1, slice + 1)});
        // Each four-sided patch between two neighbouring rings is split into two triangles. With
        // two stacks there is a single ring and this loop does nothing, leaving only the fans at
        // the poles.
        for (int stack = 1; stack + 1 < stacks; ++stack) {
            faces.push_back(
                {ring(stack, slice), ring(stack + 1, slice), ring(stack + 1, slice + 1)});
            faces.push_back(
                {ring(stack, slice), ring(stack + 1, slice + 1), ring(stack, slice + 1)});
        }
        faces.push_back({bottom, ring(stacks - 1, slice + 1), ring(stacks - 1, slice)});
    }
    return model_text(vertices, faces, {0, 0, 0});
}

std::string triangles_model(int front, int back)
{
    // The viewer looks along +z from negative z: a face is seen when its normal points to -z.
    std::vector<Point> vertices;
    std::vector<std::vector<int>> faces;
    std::vector<Point> insides;
    const int total = front + back;
    for (int i = 0; i < total; ++i) {
        // Spreads the centres evenly over 80 units: two triangles sit at x = -20 and 20. Each is
        // 16 wide, so up to four stay clear of each other, five touch at their corners and more
        // overlap.
        const double x = -40.0 + 80.0 * (i + 0.5) / total;
        const int first = static_cast<int>(vertices.size());
        vertices.push_back({x - 8, -8, 0});
        vertices.push_back({x + 8, -8, 0});
        vertices.push_back({x, 8, 0});
        std::vector<int> face = {first, first + 1, first + 2};
        // (P1 - P0) × (P2 - P0) of this order points to +z, away from the viewer.
        if (i < front)
            std::swap(face[1], face[2]);
        faces.push_back(face);
    }
    // The text is written here and not by model_text, which would turn the faces by its own rule
    // and lose the chosen windings.
    std::ostringstream text;
    text << vertices.size() << " " << faces.size() << "\n";
    for (const Point& v : vertices)
        text << v.x << " " << v.y << " " << v.z << " 0 0\n";
    for (const auto& face : faces)
        text << face[0] << " " << face[1] << " " << face[2] << "\n";
    return text.str();
}

float add_step(float value, double step)
{
    return static_cast<float>(static_cast<double>(value) + step);
}

Pose spun(int frames)
{
    Pose pose;
    // The steps are added one by one because each sum is rounded to a float; multiplying the step
    // by the frame count could end on slightly different angles.
    for (int i = 0; i < frames; ++i) {
        pose.angle_z = add_step(pose.angle_z, 0.003f);
        pose.angle_y = add_step(pose.angle_y, -0.005f);
        pose.angle_x = add_step(pose.angle_x, 0.007f);
    }
    return pose;
}

std::vector<uint8_t> render_pose(const std::string& model_path, const Pose& pose)
{
    // The program's own start-up and drawing step, with the pose put in between; the load
    // messages are dropped.
    AppState state;
    if (!app_startup(state, model_path.c_str(), ObjectLoadSink{})) {
        app_release(state);
        ADD_FAILURE() << "cannot load " << model_path;
        return {};
    }
    // The camera distance and focal length live outside the state, so they keep this pose's values
    // after the call. The frustum is set up again because it is computed from the focal length.
    camera_distance = pose.camera_distance;
    focal_length = pose.focal_length;
    frustum_setup(focal_length);
    state.angle_z = pose.angle_z;
    state.angle_y = pose.angle_y;
    state.angle_x = pose.angle_x;
    state.shift_x = pose.shift_x;
    state.shift_y = pose.shift_y;
    state.light_offset_x = pose.light_offset_x;
    state.light_offset_y = pose.light_offset_y;
    // No script runs in the test program: the input step reads no motion and no key of the
    // table, so it only forms the light from the offsets.
    app_read_input(state);
    app_draw_frame(state);
    const uint8_t* shown = platform_video_memory();
    // The pixels are copied out before the display is shut down, so the result does not depend on
    // the platform's memory afterwards.
    std::vector<uint8_t> screen(shown, shown + screen_pixels);
    display_shutdown();
    app_release(state);
    return screen;
}

int lit_pixel_count(const std::vector<uint8_t>& screen)
{
    int count = 0;
    for (const uint8_t pixel : screen)
        count += pixel != 0;
    return count;
}

double lit_centre_x(const std::vector<uint8_t>& screen)
{
    double sum = 0;
    int count = 0;
    for (size_t i = 0; i < screen.size(); ++i)
        if (screen[i] != 0) {
            // The remainder of the index is the column: on a screen 320 wide, index 645 is column
            // 5 of row 2.
            sum += static_cast<double>(i % platform_screen_width);
            ++count;
        }
    // A screen with nothing lit gives -1, which no real column can be, and the division by zero is
    // avoided.
    return count > 0 ? sum / count : -1;
}

double lit_centre_y(const std::vector<uint8_t>& screen)
{
    double sum = 0;
    int count = 0;
    for (size_t i = 0; i < screen.size(); ++i)
        if (screen[i] != 0) {
            // Whole-number division drops the column and leaves the row, and the conversion to
            // double comes only after it.
            sum += static_cast<double>(i / platform_screen_width);
            ++count;
        }
    return count > 0 ? sum / count : -1;
}
