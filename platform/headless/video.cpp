// The emulated screen: mode switches clear it, and every transfer to it counts a frame and may
// write that frame to a PNG file. It opens no window and never fails to "open" one.
#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/headless/headless.h"
#include "platform/platform.h"

namespace {

constexpr int shown_width = platform_screen_width;
constexpr int shown_height = platform_screen_height;

// A 6-bit DAC component widened to 8 bits so that 0 stays 0 and 63 becomes 255.
png_byte widen(uint8_t component)
{
    return static_cast<png_byte>((component << 2) | (component >> 4));
}

} // namespace

bool headless_write_frame_png(const char* path)
{
    // Everything libpng's error jump could skip is set up before setjmp; nothing after it
    // changes a local that the error path reads.
    png_color palette[256];
    const uint8_t* colours = platform_colour_table();
    for (int entry = 0; entry < 256; ++entry) {
        palette[entry].red = widen(colours[entry * 3]);
        palette[entry].green = widen(colours[entry * 3 + 1]);
        palette[entry].blue = widen(colours[entry * 3 + 2]);
    }
    png_bytep rows[shown_height];
    for (int row = 0; row < shown_height; ++row)
        rows[row] = platform_video_memory() + row * shown_width;

    FILE* file = std::fopen(path, "wb");
    if (file == nullptr)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        std::fclose(file);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, shown_width, shown_height, 8, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, palette, 256);
    png_set_rows(png, info, rows);
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0;
}

void platform_set_video_mode(uint8_t mode)
{
    // A mode set clears video memory on the real card too; text mode needs nothing shown.
    if (mode == platform_mode_13h)
        platform_vga_reset();
}

void platform_video_updated()
{
    ++headless_frames_presented;
    const HeadlessSettings& settings = headless_settings;
    if (settings.dump_directory.empty() || headless_frames_presented % settings.dump_every != 0)
        return;
    char name[32];
    std::snprintf(name, sizeof name, "/frame-%06lld.png",
                  static_cast<long long>(headless_frames_presented));
    const std::string path = settings.dump_directory + name;
    errno = 0;
    if (!headless_write_frame_png(path.c_str())) {
        std::fprintf(stderr, "rad-headless: cannot write the frame dump '%s': %s\n", path.c_str(),
                     errno != 0 ? std::strerror(errno) : "libpng failed");
        std::exit(2);
    }
}
