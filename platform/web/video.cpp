// The page's screen: video memory and the colour table stay in the module's memory, and the
// page's script copies them to the canvas once per animation callback. A transfer only counts
// the frame; nothing here draws, waits for the display or calls into the script.
#include "platform/platform.h"
#include "platform/web/web_backend.h"

int64_t web_frames_presented;

// The page passes no arguments; its test mode is set through the web_ calls instead. The model
// is the page's rad.3d, which the script writes into the module's files (the shipped one, or
// one the user chose); the page's output is not a terminal.
PlatformStartup platform_startup(int, char**)
{
    return PlatformStartup{platform_default_model, nullptr, false};
}

void platform_set_video_mode(uint8_t mode)
{
    // A mode set clears video memory on the real card too; the canvas shows whatever video
    // memory holds, so text mode needs nothing.
    if (mode == platform_mode_13h)
        platform_vga_reset();
}

void platform_video_updated()
{
    ++web_frames_presented;
}

uint8_t* web_video_memory()
{
    return platform_video_memory();
}

const uint8_t* web_colour_table()
{
    return platform_colour_table();
}

double web_frame_count()
{
    // Exact in a double far beyond any run's length, and the script reads doubles natively.
    return static_cast<double>(web_frames_presented);
}
