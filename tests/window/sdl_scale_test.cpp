// The window's own scaling into surfaces of every pixel size, in memory: each output pixel
// against the source pixel under its centre and the colour table, black outside the picture,
// and nothing written past a row's pixels or the surface's last row. No display needed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/sdl/sdl_backend.h"

namespace {

constexpr int source_width = platform_screen_width;
constexpr int source_height = platform_screen_height;
constexpr uint8_t guard = 0xA5;

struct Picture {
    std::vector<uint8_t> pixels = std::vector<uint8_t>(source_width * source_height);
    uint8_t colours[256 * 3];
};

// Random indices over a random colour table of distinct entries, so that a wrong source pixel,
// a wrong entry or a wrong channel shows.
Picture random_picture(uint32_t seed)
{
    Picture picture;
    std::mt19937 random(seed);
    for (uint8_t& pixel : picture.pixels)
        pixel = static_cast<uint8_t>(random());
    for (int entry = 0; entry < 256; ++entry) {
        picture.colours[entry * 3] = static_cast<uint8_t>(entry & 63);
        picture.colours[entry * 3 + 1] = static_cast<uint8_t>((entry >> 6) * 16 + random() % 16);
        picture.colours[entry * 3 + 2] = static_cast<uint8_t>(random() % 64);
    }
    return picture;
}

// The DAC's 6 bits to 8, its top two bits repeated below, so that 0 stays 0 and 63 is 255.
uint8_t widened(uint8_t component)
{
    return static_cast<uint8_t>(component << 2 | component >> 4);
}

// A surface over memory of the test's own: rows padded or not, and the whole followed by guard
// bytes, which the scaling must leave alone.
struct Canvas {
    std::vector<uint8_t> memory;
    SDL_Surface* surface = nullptr;
    int row_bytes = 0;
    int pitch = 0;
    Canvas(int width, int height, uint32_t format, int padding = 8)
    {
        const int bytes = SDL_BYTESPERPIXEL(format);
        row_bytes = width * bytes;
        pitch = row_bytes + padding;
        memory.assign(static_cast<size_t>(pitch) * height + 64, guard);
        // The pixels start out other than the guard, so that a copy that runs past a row's end
        // cannot carry the guard along.
        for (int y = 0; y < height; ++y)
            std::memset(memory.data() + static_cast<size_t>(y) * pitch, 0x3C,
                        static_cast<size_t>(row_bytes));
        surface = SDL_CreateRGBSurfaceWithFormatFrom(memory.data(), width, height, bytes * 8, pitch,
                                                     format);
    }
    ~Canvas() { SDL_FreeSurface(surface); }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    uint32_t pixel(int x, int y) const
    {
        const uint8_t* p = memory.data() + static_cast<size_t>(y) * pitch +
                           static_cast<size_t>(x) * surface->format->BytesPerPixel;
        switch (surface->format->BytesPerPixel) {
        case 1:
            return p[0];
        case 2: {
            uint16_t value;
            std::memcpy(&value, p, 2);
            return value;
        }
        case 3:
            return SDL_BYTEORDER == SDL_LIL_ENDIAN ? p[0] | p[1] << 8 | p[2] << 16
                                                   : p[2] | p[1] << 8 | p[0] << 16;
        default: {
            uint32_t value;
            std::memcpy(&value, p, 4);
            return value;
        }
        }
    }
};

// Where output position `at` of a picture `extent` long takes its source pixel from, worked
// out in floating point: the source pixel under the output pixel's centre.
int source_under(int at, int extent, int count)
{
    return static_cast<int>(std::floor((at + 0.5) * count / extent));
}

bool inside(int x, int y, const SDL_Rect& rect)
{
    return x >= rect.x && x < rect.x + rect.w && y >= rect.y && y < rect.y + rect.h;
}

// Every pixel of the canvas against what the picture at place should put there (or, for the
// output pixels that show a source pixel inside part, what later shows there), and every
// padding and guard byte untouched. Stops at the first difference.
void expect_scaled(const Canvas& canvas, const Picture& picture, const SDL_Rect& place,
                   const Picture* later = nullptr, const SDL_Rect& part = {})
{
    const SDL_PixelFormat* format = canvas.surface->format;
    const uint32_t black = SDL_MapRGB(format, 0, 0, 0);
    for (int y = 0; y < canvas.surface->h; ++y)
        for (int x = 0; x < canvas.surface->w; ++x) {
            uint32_t expected = black;
            const int px = x - place.x;
            const int py = y - place.y;
            if (px >= 0 && px < place.w && py >= 0 && py < place.h) {
                const int column = source_under(px, place.w, source_width);
                const int row = source_under(py, place.h, source_height);
                const Picture& shown =
                    later != nullptr && inside(column, row, part) ? *later : picture;
                const int index = shown.pixels[static_cast<size_t>(row * source_width + column)];
                expected = SDL_MapRGB(format, widened(shown.colours[index * 3]),
                                      widened(shown.colours[index * 3 + 1]),
                                      widened(shown.colours[index * 3 + 2]));
            }
            const uint32_t actual = canvas.pixel(x, y);
            if (actual != expected) {
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex << actual
                              << ", not " << expected;
                return;
            }
        }
    for (int y = 0; y < canvas.surface->h; ++y)
        for (int b = canvas.row_bytes; b < canvas.pitch; ++b)
            if (canvas.memory[static_cast<size_t>(y) * canvas.pitch + b] != guard) {
                ADD_FAILURE() << "row " << y << " written past its pixels, byte " << b;
                return;
            }
    for (size_t b = static_cast<size_t>(canvas.pitch) * canvas.surface->h; b < canvas.memory.size();
         ++b)
        if (canvas.memory[b] != guard) {
            ADD_FAILURE() << "written past the last row, byte " << b;
            return;
        }
}

struct ScaleCase {
    const char* name;
    int width;
    int height;
    bool tall_pixels;
    bool integer_scale;
};

// The window's own places: letterboxed both ways, sizes that do not divide, whole-number
// scales with bars and cut edges, the tall pixels, and outputs smaller than the picture.
const ScaleCase scale_cases[] = {
    {"start size", 960, 600, false, false},
    {"start size 4:3", 960, 720, true, false},
    {"tall window", 800, 900, false, false},
    {"wide window", 1200, 600, false, false},
    {"odd window", 1001, 707, false, false},
    {"odd window 4:3", 1001, 707, true, false},
    {"integer with bars", 1000, 700, false, true},
    {"integer 4:3", 1000, 900, true, true},
    {"integer too small: cut", 200, 130, false, true},
    {"integer 4:3 too small: cut", 330, 210, true, true},
    {"smaller than the picture", 213, 97, false, false},
    {"one pixel", 1, 1, false, false},
    {"one row", 640, 1, false, false},
};

TEST(SdlScale, EveryPixelIsTheSourcePixelUnderItsCentre)
{
    const uint32_t formats[] = {SDL_PIXELFORMAT_RGB888, SDL_PIXELFORMAT_ARGB8888,
                                SDL_PIXELFORMAT_BGR888, SDL_PIXELFORMAT_RGB565,
                                SDL_PIXELFORMAT_RGB24,  SDL_PIXELFORMAT_BGR24};
    uint32_t seed = 1;
    for (const uint32_t format : formats)
        for (const ScaleCase& c : scale_cases) {
            SCOPED_TRACE(std::string(SDL_GetPixelFormatName(format)) + ", " + c.name);
            const Picture picture = random_picture(seed++);
            Canvas canvas(c.width, c.height, format, seed % 2 == 0 ? 0 : 8);
            ASSERT_NE(canvas.surface, nullptr) << SDL_GetError();
            const SDL_Rect place =
                sdl_picture_rect(c.width, c.height, c.tall_pixels, c.integer_scale);
            ASSERT_TRUE(
                sdl_scale_picture(picture.pixels.data(), picture.colours, canvas.surface, place));
            expect_scaled(canvas, picture, place);
        }
}

TEST(SdlScale, PlacesPastTheEdgesAreCut)
{
    const Picture picture = random_picture(99);
    const SDL_Rect places[] = {
        {-500, -300, 1280, 800}, // larger than the output on every side
        {150, 100, 640, 400},    // running off the right and the bottom
        {-640, 0, 640, 400},     // wholly to the left: all black
        {0, 300, 640, 400},      // wholly below: all black
        {10, 20, 0, 0},          // empty: all black
    };
    for (const SDL_Rect& place : places) {
        SCOPED_TRACE(std::to_string(place.x) + ", " + std::to_string(place.y) + ", " +
                     std::to_string(place.w) + " x " + std::to_string(place.h));
        Canvas canvas(400, 300, SDL_PIXELFORMAT_RGB888);
        ASSERT_TRUE(
            sdl_scale_picture(picture.pixels.data(), picture.colours, canvas.surface, place));
        expect_scaled(canvas, picture, place);
    }
}

// A part of a later picture drawn over the whole of an earlier one: the part's output pixels
// show the later picture, all others the earlier, and drawn is the smallest rectangle around
// the part's output pixels.
TEST(SdlScale, PartChangesOnlyThePixelsThatShowIt)
{
    struct PartCase {
        const char* name;
        int width;
        int height;
        bool integer_scale;
        SDL_Rect part;
    };
    const PartCase cases[] = {
        {"middle", 960, 600, false, {100, 50, 120, 90}},
        {"one pixel", 1001, 707, false, {319, 0, 1, 1}},
        {"one column, letterboxed", 800, 900, false, {0, 0, 1, 200}},
        {"one row", 1200, 600, false, {0, 199, 320, 1}},
        {"all of it", 1001, 707, false, {0, 0, 320, 200}},
        {"integer scale with bars", 1000, 700, true, {37, 11, 200, 150}},
        {"cut by a small output", 200, 130, true, {150, 90, 170, 110}},
        {"outside the part of the picture shown", 200, 130, true, {0, 0, 30, 30}},
        {"smaller than the picture", 213, 97, false, {10, 10, 3, 3}},
    };
    for (const PartCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Picture earlier = random_picture(11);
        const Picture later = random_picture(12);
        Canvas canvas(c.width, c.height, SDL_PIXELFORMAT_RGB888, 4);
        const SDL_Rect place = sdl_picture_rect(c.width, c.height, false, c.integer_scale);
        ASSERT_TRUE(
            sdl_scale_picture(earlier.pixels.data(), earlier.colours, canvas.surface, place));
        SDL_Rect drawn = {-1, -1, -1, -1};
        ASSERT_TRUE(sdl_scale_picture_part(later.pixels.data(), later.colours, canvas.surface,
                                           place, c.part, drawn));
        expect_scaled(canvas, earlier, place, &later, c.part);
        int left = c.width, top = c.height, right = -1, bottom = -1;
        for (int y = std::max(place.y, 0); y < std::min(place.y + place.h, c.height); ++y)
            for (int x = std::max(place.x, 0); x < std::min(place.x + place.w, c.width); ++x)
                if (inside(source_under(x - place.x, place.w, source_width),
                           source_under(y - place.y, place.h, source_height), c.part)) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        if (right < 0) {
            EXPECT_TRUE(drawn.w == 0 || drawn.h == 0) << drawn.w << " x " << drawn.h;
        } else {
            EXPECT_EQ(drawn.x, left);
            EXPECT_EQ(drawn.y, top);
            EXPECT_EQ(drawn.w, right - left + 1);
            EXPECT_EQ(drawn.h, bottom - top + 1);
        }
    }
}

TEST(SdlScale, ChangedPartIsTheSmallestRectangleAroundTheChanges)
{
    struct Change {
        int x;
        int y;
    };
    struct ChangeCase {
        const char* name;
        std::vector<Change> changes;
        SDL_Rect part; // w == 0: nothing changed
    };
    const ChangeCase cases[] = {
        {"nothing", {}, {0, 0, 0, 0}},
        {"first pixel", {{0, 0}}, {0, 0, 1, 1}},
        {"last pixel", {{319, 199}}, {319, 199, 1, 1}},
        {"two corners", {{319, 0}, {0, 199}}, {0, 0, 320, 200}},
        {"a few inside", {{40, 30}, {41, 90}, {200, 31}, {100, 60}}, {40, 30, 161, 61}},
        {"one row's ends", {{0, 77}, {319, 77}}, {0, 77, 320, 1}},
    };
    const Picture before = random_picture(5);
    for (const ChangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        Picture after = before;
        for (const Change& change : c.changes)
            after.pixels[static_cast<size_t>(change.y * source_width + change.x)] ^= 0x40;
        SDL_Rect part = {-1, -1, -1, -1};
        const bool changed = sdl_changed_part(before.pixels.data(), after.pixels.data(), part);
        EXPECT_EQ(changed, c.part.w != 0);
        if (changed) {
            EXPECT_EQ(part.x, c.part.x);
            EXPECT_EQ(part.y, c.part.y);
            EXPECT_EQ(part.w, c.part.w);
            EXPECT_EQ(part.h, c.part.h);
        }
    }
}

// A surface whose colours come from a palette: each entry of the colour table finds the entry
// of the surface's palette that holds the same colour.
TEST(SdlScale, PaletteSurfaceGetsTheMatchingEntries)
{
    const Picture picture = random_picture(7);
    Canvas canvas(700, 450, SDL_PIXELFORMAT_INDEX8);
    ASSERT_NE(canvas.surface, nullptr) << SDL_GetError();
    SDL_Color palette[256];
    for (int entry = 0; entry < 256; ++entry)
        palette[entry] = {widened(picture.colours[entry * 3]),
                          widened(picture.colours[entry * 3 + 1]),
                          widened(picture.colours[entry * 3 + 2]), 255};
    ASSERT_EQ(SDL_SetPaletteColors(canvas.surface->format->palette, palette, 0, 256), 0);
    const SDL_Rect place = sdl_picture_rect(700, 450, false, false);
    ASSERT_TRUE(sdl_scale_picture(picture.pixels.data(), picture.colours, canvas.surface, place));
    expect_scaled(canvas, picture, place);
}

} // namespace
