// The window's own scaling into surfaces of every pixel size, in memory: each output pixel
// against the source pixel under its centre and the colour table, black outside the picture,
// and nothing written past a row's pixels or the surface's last row. No display needed.
#include <gtest/gtest.h>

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

// Every pixel of the canvas against what the picture at place should put there, and every
// padding and guard byte untouched. Stops at the first difference.
void expect_scaled(const Canvas& canvas, const Picture& picture, const SDL_Rect& place)
{
    const SDL_PixelFormat* format = canvas.surface->format;
    const uint32_t black = SDL_MapRGB(format, 0, 0, 0);
    for (int y = 0; y < canvas.surface->h; ++y)
        for (int x = 0; x < canvas.surface->w; ++x) {
            uint32_t expected = black;
            const int px = x - place.x;
            const int py = y - place.y;
            if (px >= 0 && px < place.w && py >= 0 && py < place.h) {
                const int index = picture.pixels[static_cast<size_t>(
                    source_under(py, place.h, source_height) * source_width +
                    source_under(px, place.w, source_width))];
                expected = SDL_MapRGB(format, widened(picture.colours[index * 3]),
                                      widened(picture.colours[index * 3 + 1]),
                                      widened(picture.colours[index * 3 + 2]));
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
