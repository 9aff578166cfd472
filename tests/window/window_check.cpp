// The window test's helper: writes the test's models, reads X window dumps (xwd) and checks
// what the window showed, and converts a dump to PNG for the README. It only reads the files
// it is given and writes the one it is asked to write.
//
//   window_check box FILE                     an inside-out box around the eye: fills the picture
//   window_check png SHOT.xwd OUT.png         the dump as a PNG
//   window_check object SHOT.xwd LIT_SIDE     the object in grey shades inside the 16:10 picture,
//                                             lit from LIT_SIDE (left or right); prints its area
//   window_check filled SHOT.xwd ASPECT SCALE the lit area is exactly the letterboxed picture:
//                                             ASPECT 16:10 or 4:3; SCALE any (its place
//                                             alone), nearest (each source pixel one colour
//                                             over the output pixels whose centres it holds)
//                                             or integer (the same, n by n blocks)
//   window_check frame SHOT.xwd DIR FIRST LAST the window shows exactly one of the frames
//                                             FIRST to LAST of DIR/frame-NNNNNN.png, scaled
#include <png.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Shot {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb; // 3 bytes a pixel, rows top first
};

[[noreturn]] void fail(const std::string& message)
{
    std::cerr << "window_check: " << message << "\n";
    std::exit(1);
}

uint32_t big_endian(const uint8_t* bytes)
{
    return static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
           static_cast<uint32_t>(bytes[2]) << 8 | bytes[3];
}

int mask_shift(uint32_t mask)
{
    int shift = 0;
    while (mask != 0 && (mask & 1) == 0) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

// A ZPixmap dump of a 24-bit true-colour window, as xwd writes it for Xvfb.
Shot read_xwd(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    const std::vector<uint8_t> data((std::istreambuf_iterator<char>(file)),
                                    std::istreambuf_iterator<char>());
    if (data.size() < 100)
        fail(path + ": too short for an xwd dump");
    uint32_t field[25];
    for (int i = 0; i < 25; ++i)
        field[i] = big_endian(&data[i * 4]);
    const uint32_t header_size = field[0], version = field[1], format = field[2];
    const uint32_t width = field[4], height = field[5], byte_order = field[7];
    const uint32_t bits_per_pixel = field[11], bytes_per_line = field[12];
    const uint32_t red_mask = field[14], green_mask = field[15], blue_mask = field[16];
    const uint32_t colours = field[19];
    if (version != 7 || format != 2 || (bits_per_pixel != 32 && bits_per_pixel != 24))
        fail(path + ": not a 24- or 32-bit ZPixmap xwd dump (version " + std::to_string(version) +
             ", format " + std::to_string(format) + ", " + std::to_string(bits_per_pixel) +
             " bits a pixel)");
    const uint64_t start = static_cast<uint64_t>(header_size) + uint64_t{colours} * 12;
    if (width == 0 || height == 0 || width > 10000 || height > 10000 ||
        start + uint64_t{bytes_per_line} * height > data.size() ||
        bytes_per_line < width * (bits_per_pixel / 8))
        fail(path + ": image size and file size do not agree");
    Shot shot;
    shot.width = static_cast<int>(width);
    shot.height = static_cast<int>(height);
    shot.rgb.resize(size_t{width} * height * 3);
    const int bytes = static_cast<int>(bits_per_pixel / 8);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const uint8_t* p = &data[start + uint64_t{y} * bytes_per_line + uint64_t{x} * bytes];
            uint32_t pixel = 0;
            for (int b = 0; b < bytes; ++b) {
                const int shift = byte_order == 0 ? 8 * b : 8 * (bytes - 1 - b);
                pixel |= static_cast<uint32_t>(p[b]) << shift;
            }
            uint8_t* out = &shot.rgb[(size_t{y} * width + x) * 3];
            out[0] = static_cast<uint8_t>((pixel & red_mask) >> mask_shift(red_mask));
            out[1] = static_cast<uint8_t>((pixel & green_mask) >> mask_shift(green_mask));
            out[2] = static_cast<uint8_t>((pixel & blue_mask) >> mask_shift(blue_mask));
        }
    }
    return shot;
}

void write_png(const Shot& shot, const std::string& path)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(shot.width);
    image.height = static_cast<png_uint_32>(shot.height);
    image.format = PNG_FORMAT_RGB;
    if (png_image_write_to_file(&image, path.c_str(), 0, shot.rgb.data(), 0, nullptr) == 0)
        fail(path + ": " + image.message);
}

// Where the window puts the picture: centred and as large as fits, its pixels square (16:10)
// or 1.2 times as tall as wide (4:3); with whole-number scaling each source pixel n output
// pixels wide and n (square) or round(1.2 n) tall, n as large as fits and at least 1. The rest
// is black.
struct Rect {
    long left, top, width, height;
    long column, row; // output pixels per source pixel, 0 when not whole
};

Rect picture_in(const Shot& shot, bool tall, bool integer)
{
    const double picture_height = tall ? 240.0 : 200.0;
    if (integer) {
        long n = std::max(1L, static_cast<long>(shot.width / 320));
        auto rows = [tall](long k) { return tall ? std::lround(1.2 * k) : k; };
        while (n > 1 && rows(n) * 200 > shot.height)
            --n;
        const long width = 320 * n;
        const long height = 200 * rows(n);
        return {(shot.width - width) / 2, (shot.height - height) / 2, width, height, n, rows(n)};
    }
    const double scale = std::min(shot.width / 320.0, shot.height / picture_height);
    const long width = std::lround(320.0 * scale);
    const long height = std::lround(picture_height * scale);
    return {(shot.width - width) / 2, (shot.height - height) / 2, width, height, 0, 0};
}

bool lit(const Shot& shot, int x, int y)
{
    const uint8_t* p = &shot.rgb[(size_t(y) * shot.width + x) * 3];
    return p[0] != 0 || p[1] != 0 || p[2] != 0;
}

struct Bounds {
    int left, top, right, bottom; // inclusive
    long count;
};

Bounds lit_bounds(const Shot& shot)
{
    Bounds bounds{shot.width, shot.height, -1, -1, 0};
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x)
            if (lit(shot, x, y)) {
                bounds.left = std::min(bounds.left, x);
                bounds.right = std::max(bounds.right, x);
                bounds.top = std::min(bounds.top, y);
                bounds.bottom = std::max(bounds.bottom, y);
                ++bounds.count;
            }
    return bounds;
}

int check_object(const Shot& shot, const std::string& lit_side)
{
    const Rect picture = picture_in(shot, false, false);
    const Bounds bounds = lit_bounds(shot);
    std::printf("window %d x %d, picture %ld x %ld at (%ld, %ld), object (%d, %d)-(%d, %d), "
                "%ld pixels\n",
                shot.width, shot.height, picture.width, picture.height, picture.left, picture.top,
                bounds.left, bounds.top, bounds.right, bounds.bottom, bounds.count);
    if (bounds.count < static_cast<long>(picture.width * picture.height * 0.02))
        fail("the object covers less than 2% of the picture");
    if (bounds.left < picture.left - 1 || bounds.right > picture.left + picture.width ||
        bounds.top < picture.top - 1 || bounds.bottom > picture.top + picture.height)
        fail("something is drawn outside the letterboxed picture");
    std::set<int> levels;
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x) {
            if (!lit(shot, x, y))
                continue;
            const uint8_t* p = &shot.rgb[(size_t(y) * shot.width + x) * 3];
            if (p[0] != p[1] || p[1] != p[2])
                fail("a pixel of colour (" + std::to_string(p[0]) + ", " + std::to_string(p[1]) +
                     ", " + std::to_string(p[2]) + ") is not grey");
            levels.insert(p[0]);
        }
    // Along every row, a run of lit pixels starts on a silhouette edge whose surface faces
    // left and ends on one that faces right: with the light on one side, that side's edges
    // are the brighter ones, whatever the object's shape.
    const int inset = std::max(2, shot.width / 160);
    double left_edges = 0;
    double right_edges = 0;
    long runs = 0;
    for (int y = 0; y < shot.height; ++y) {
        int x = 0;
        while (x < shot.width) {
            while (x < shot.width && !lit(shot, x, y))
                ++x;
            const int start = x;
            while (x < shot.width && lit(shot, x, y))
                ++x;
            const int end = x - 1;
            if (end - start + 1 < 4 * inset)
                continue;
            left_edges += shot.rgb[(size_t(y) * shot.width + start + inset) * 3];
            right_edges += shot.rgb[(size_t(y) * shot.width + end - inset) * 3];
            ++runs;
        }
    }
    const double left = runs ? left_edges / runs : 0;
    const double right = runs ? right_edges / runs : 0;
    std::printf("%zu grey levels; mean grey of left edges %.1f, of right edges %.1f\n",
                levels.size(), left, right);
    if (levels.size() < 8)
        fail("only " + std::to_string(levels.size()) + " grey levels: the object is not shaded");
    if (lit_side == "left" && !(left > right + 30))
        fail("the light was moved to the left, but the left edges are not brighter");
    if (lit_side == "right" && !(right > left + 30))
        fail("the light was moved to the right, but the right edges are not brighter");
    std::printf("area %ld\n", bounds.count);
    return 0;
}

int check_filled(const Shot& shot, const std::string& aspect, const std::string& scale)
{
    if ((aspect != "16:10" && aspect != "4:3") ||
        (scale != "any" && scale != "nearest" && scale != "integer"))
        fail("filled takes ASPECT 16:10 or 4:3 and SCALE any, nearest or integer");
    const Rect picture = picture_in(shot, aspect == "4:3", scale == "integer");
    const Bounds bounds = lit_bounds(shot);
    std::printf("window %d x %d, expected picture %ld x %ld at (%ld, %ld), lit (%d, %d)-(%d, %d), "
                "%ld pixels\n",
                shot.width, shot.height, picture.width, picture.height, picture.left, picture.top,
                bounds.left, bounds.top, bounds.right, bounds.bottom, bounds.count);
    // The frame's top row stays black: the frustum's margin keeps the top of the view just
    // below row 0, and the span filler starts at the first row whose centre is covered. So the
    // top edge may lie one source row low; the other three are exact.
    const long row = (picture.height + 199) / 200;
    if (bounds.left != picture.left || bounds.right != picture.left + picture.width - 1 ||
        bounds.bottom != picture.top + picture.height - 1 || bounds.top < picture.top ||
        bounds.top > picture.top + row)
        fail("the lit area is not the picture's place in the window");
    if (bounds.count < static_cast<long>(picture.width * picture.height * 0.9))
        fail("less than 90% of the picture is lit");
    if (scale == "any")
        return 0;
    // Nearest-neighbour scaling: each output pixel shows the source pixel under its centre,
    // floor((x + 1/2) * 320 / width) across and the same down, and every source pixel is one
    // colour over its whole block of output pixels. Whole-number scales make every block n by
    // n (or n by round(1.2 n)); the same rule gives that.
    const auto source_of = [](long at, long extent, long count) {
        return static_cast<long>(std::floor((at + 0.5) * static_cast<double>(count) / extent));
    };
    std::vector<long> column_start(320, -1);
    std::vector<long> row_start(200, -1);
    for (long x = picture.width - 1; x >= 0; --x)
        column_start[static_cast<size_t>(source_of(x, picture.width, 320))] = x;
    for (long y = picture.height - 1; y >= 0; --y)
        row_start[static_cast<size_t>(source_of(y, picture.height, 200))] = y;
    for (long y = 0; y < picture.height; ++y)
        for (long x = 0; x < picture.width; ++x) {
            const long x0 = column_start[static_cast<size_t>(source_of(x, picture.width, 320))];
            const long y0 = row_start[static_cast<size_t>(source_of(y, picture.height, 200))];
            const size_t here = (size_t(picture.top + y) * shot.width + picture.left + x) * 3;
            const size_t corner = (size_t(picture.top + y0) * shot.width + picture.left + x0) * 3;
            if (std::memcmp(&shot.rgb[here], &shot.rgb[corner], 3) != 0)
                fail("pixel (" + std::to_string(picture.left + x) + ", " +
                     std::to_string(picture.top + y) +
                     ") differs from its source pixel's block, "
                     "which starts at (" +
                     std::to_string(picture.left + x0) + ", " + std::to_string(picture.top + y0) +
                     ")");
        }
    if (picture.column != 0)
        std::printf("every source pixel is %ld x %ld output pixels\n", picture.column, picture.row);
    else
        std::printf("every source pixel is one colour over its block\n");
    return 0;
}

// A frame of rad-headless's dump as 8-bit RGB, or an empty shot when there is none.
Shot read_png(const std::string& path)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    Shot shot;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0)
        return shot;
    image.format = PNG_FORMAT_RGB;
    shot.width = static_cast<int>(image.width);
    shot.height = static_cast<int>(image.height);
    shot.rgb.resize(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, shot.rgb.data(), 0, nullptr) == 0)
        fail(path + ": " + image.message);
    return shot;
}

// The window shows one whole frame: the 16:10 picture, each source pixel one colour over its
// block and black around it, is exactly one of the frames FIRST to LAST that rad-headless
// dumped into DIR. Prints the frame it is.
int check_frame(const Shot& shot, const std::string& dir, long first, long last)
{
    const Rect picture = picture_in(shot, false, false);
    const auto source_of = [](long at, long extent, long count) {
        return static_cast<long>(std::floor((at + 0.5) * static_cast<double>(count) / extent));
    };
    std::vector<uint8_t> frame(320 * 200 * 3);
    std::vector<bool> seen(320 * 200, false);
    for (long y = 0; y < shot.height; ++y)
        for (long x = 0; x < shot.width; ++x) {
            const uint8_t* p = &shot.rgb[(size_t(y) * shot.width + x) * 3];
            const long px = x - picture.left;
            const long py = y - picture.top;
            if (px < 0 || px >= picture.width || py < 0 || py >= picture.height) {
                if (p[0] != 0 || p[1] != 0 || p[2] != 0)
                    fail("pixel (" + std::to_string(x) + ", " + std::to_string(y) +
                         ") outside the picture is not black");
                continue;
            }
            const size_t source = size_t(source_of(py, picture.height, 200)) * 320 +
                                  size_t(source_of(px, picture.width, 320));
            if (!seen[source]) {
                seen[source] = true;
                std::memcpy(&frame[source * 3], p, 3);
            } else if (std::memcmp(&frame[source * 3], p, 3) != 0) {
                fail("pixel (" + std::to_string(x) + ", " + std::to_string(y) +
                     ") differs from the rest of its source pixel's block");
            }
        }
    for (long number = last; number >= first; --number) {
        char name[32];
        std::snprintf(name, sizeof name, "/frame-%06ld.png", number);
        const Shot dumped = read_png(dir + name);
        if (dumped.width == 320 && dumped.height == 200 && dumped.rgb == frame) {
            std::printf("window %d x %d shows frame %ld\n", shot.width, shot.height, number);
            return 0;
        }
    }
    fail("the window shows none of the frames " + std::to_string(first) + " to " +
         std::to_string(last) + " in " + dir);
}

// A box of 2000 units around the start-up eye, every face turned inwards, each side cut into
// a 4 × 4 grid so that no one face is large.
void write_box(const std::string& path)
{
    const int cells = 4;
    const double half = 1000;
    std::vector<std::array<double, 3>> vertices;
    std::vector<std::array<int, 3>> faces;
    for (int axis = 0; axis < 3; ++axis)
        for (const double side : {-half, half}) {
            const int first = static_cast<int>(vertices.size());
            for (int i = 0; i <= cells; ++i)
                for (int j = 0; j <= cells; ++j) {
                    std::array<double, 3> v{};
                    v[axis] = side;
                    v[(axis + 1) % 3] = -half + 2 * half * i / cells;
                    v[(axis + 2) % 3] = -half + 2 * half * j / cells;
                    vertices.push_back(v);
                }
            for (int i = 0; i < cells; ++i)
                for (int j = 0; j < cells; ++j) {
                    const int a = first + i * (cells + 1) + j;
                    const int b = a + cells + 1;
                    // (P1 - P0) × (P2 - P0) of (a, b, a + 1) points along +axis; inwards is
                    // towards the centre, so the order flips on the positive side.
                    if (side < 0) {
                        faces.push_back({a, b, a + 1});
                        faces.push_back({a + 1, b, b + 1});
                    } else {
                        faces.push_back({a, a + 1, b});
                        faces.push_back({a + 1, b + 1, b});
                    }
                }
        }
    std::ofstream file(path);
    file << vertices.size() << " " << faces.size() << "\n";
    for (const auto& v : vertices)
        file << v[0] << " " << v[1] << " " << v[2] << " 0 0\n";
    for (const auto& f : faces)
        file << f[0] << " " << f[1] << " " << f[2] << "\n";
    if (!file)
        fail("cannot write " + path);
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 2 && args[0] == "box") {
        write_box(args[1]);
        return 0;
    }
    if (args.size() == 3 && args[0] == "png") {
        write_png(read_xwd(args[1]), args[2]);
        return 0;
    }
    if (args.size() == 3 && args[0] == "object")
        return check_object(read_xwd(args[1]), args[2]);
    if (args.size() == 4 && args[0] == "filled")
        return check_filled(read_xwd(args[1]), args[2], args[3]);
    if (args.size() == 5 && args[0] == "frame")
        return check_frame(read_xwd(args[1]), args[2], std::atol(args[3].c_str()),
                           std::atol(args[4].c_str()));
    fail("usage: window_check box FILE | png SHOT.xwd OUT.png | object SHOT.xwd left|right|any "
         "| filled SHOT.xwd ASPECT any|nearest|integer | frame SHOT.xwd DIR FIRST LAST");
}
