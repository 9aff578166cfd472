// The PNG file of a frame, one writer for the headless dumps and the window's screenshots:
// video memory as an 8-bit palette image with the colour table as its palette. It reads the
// screen only through the platform and never leaves a partly written file behind.
#include <png.h>

#include <cerrno>
#include <cstdio>

#include "platform/desktop/desktop.h"
#include "platform/platform.h"

namespace {

constexpr int shown_width = platform_screen_width;
constexpr int shown_height = platform_screen_height;

// A 6-bit DAC component widened to 8 bits so that 0 stays 0 and 63 becomes 255.
png_byte widen(uint8_t component)
{
    return static_cast<png_byte>((component << 2) | (component >> 4));
}

bool write_png(std::FILE* file)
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

    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, shown_width, shown_height, 8, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, palette, 256);
    png_set_rows(png, info, rows);
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

bool desktop_write_frame_png(const char* path, bool exclusive)
{
    // "x": the C library's exclusive creation, so two screenshots never share a name.
    std::FILE* file = std::fopen(path, exclusive ? "wbx" : "wb");
    if (file == nullptr)
        return false;
    errno = 0;
    bool written = write_png(file);
    int error = errno;
    if (written && std::fflush(file) != 0) {
        written = false;
        error = errno;
    }
    if (std::fclose(file) != 0 && written) {
        written = false;
        error = errno;
    }
    if (!written) {
        std::remove(path);
        errno = error;
    }
    return written;
}
