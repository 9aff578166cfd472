// The display layer owns the screen and the back buffer: mode switches, the grey colour table,
// the clear before every frame and the transfer to video memory after it. It reaches the
// hardware only through the platform layer.
#include "display/display.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

int32_t screen_width;
int32_t screen_height;
uint8_t* back_buffer;
uint8_t* video_memory;

void display_init()
{
    screen_width = display_buffer_width;
    screen_height = display_buffer_height;
    video_memory = platform_video_memory();
    // Setting a mode reloads the default colour table, so the ramp comes after it.
    set_mode_13h();
    back_buffer = static_cast<uint8_t*>(
        std::malloc(static_cast<size_t>(screen_width) * static_cast<size_t>(screen_height)));
    if (back_buffer == nullptr) {
        set_text_mode();
        std::printf("rad: cannot allocate the %d x %d back buffer\n", screen_width, screen_height);
        std::exit(1);
    }
    palette_ramp(0, 0, 0, 0, 255, 63, 63, 63);
}

void display_shutdown()
{
    set_text_mode();
    std::free(back_buffer);
}

void back_buffer_clear()
{
    std::memset(back_buffer, 0,
                static_cast<size_t>(screen_width) * static_cast<size_t>(screen_height));
}

void back_buffer_present()
{
    // The video window holds 65,536 bytes and the screen shows the first 200 rows; the 40 rows
    // below them stay in the back buffer. 200 rows of 320 bytes are a whole number of 4-byte
    // moves, so one block copy does it.
    const size_t bytes = static_cast<size_t>(display_visible_rows) * back_buffer_row_bytes;
    static_assert(display_visible_rows * back_buffer_row_bytes <= platform_video_memory_size);
    std::memcpy(video_memory, back_buffer, bytes);
    platform_video_updated();
}

void set_mode_13h()
{
    platform_set_video_mode(platform_mode_13h);
}

void set_text_mode()
{
    platform_set_video_mode(platform_mode_text);
}

void palette_ramp(int32_t first_index, int32_t first_red, int32_t first_green, int32_t first_blue,
                  int32_t last_index, int32_t last_red, int32_t last_green, int32_t last_blue)
{
    // 16.16 steps, truncated, with no rounding offset: a ramp whose division is not exact stops
    // short of its end colour. A single-entry ramp (n = 0) has no step; it writes the first colour
    // alone instead of dividing by zero.
    // Differences and steps are formed in 64 bits, so that no argument can overflow them; for
    // indices 0..255 and colours 0..63 they equal the 32-bit values.
    const int64_t n = static_cast<int64_t>(last_index) - first_index;
    const int64_t divisor = n > 0 ? n : 1;
    const auto step = [divisor](int32_t from, int32_t to) {
        return ((static_cast<int64_t>(to) - from) * 65536) / divisor;
    };
    const int64_t dr = step(first_red, last_red);
    const int64_t dg = step(first_green, last_green);
    const int64_t db = step(first_blue, last_blue);
    platform_port_write(platform_port_dac_index, static_cast<uint8_t>(first_index & 0xFF));
    int64_t r = static_cast<int64_t>(first_red) * 65536;
    int64_t g = static_cast<int64_t>(first_green) * 65536;
    int64_t b = static_cast<int64_t>(first_blue) * 65536;
    // A 64-bit counter, so that a ramp ending at the largest 32-bit index still stops there.
    for (int64_t index = first_index; index <= last_index; ++index) {
        platform_port_write(platform_port_dac_data, static_cast<uint8_t>((r >> 16) & 0xFF));
        platform_port_write(platform_port_dac_data, static_cast<uint8_t>((g >> 16) & 0xFF));
        platform_port_write(platform_port_dac_data, static_cast<uint8_t>((b >> 16) & 0xFF));
        r += dr;
        g += dg;
        b += db;
    }
}
