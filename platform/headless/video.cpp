// The emulated screen: mode switches clear it, and every transfer to it counts a frame and may
// write that frame to a PNG file (with the writer the window's screenshots use). It opens no
// window and never fails to "open" one.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/desktop/desktop.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"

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
    if (!desktop_write_frame_png(path.c_str(), false)) {
        std::fprintf(stderr, "rad-headless: cannot write the frame dump '%s': %s\n", path.c_str(),
                     errno != 0 ? std::strerror(errno) : "libpng failed");
        std::exit(2);
    }
}
