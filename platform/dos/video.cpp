// The screen on the real VGA: modes by the video BIOS (int 10h), the colour table through its
// ports and read back through 3C7h/3C9h, video memory at A0000h. In the test mode every transfer
// counts a frame and every K-th is written as DIR\F0000030.PCX from what the card holds.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/dos/backend.h"
#include "platform/dos/dos.h"
#include "platform/dos/pcx.h"
#include "platform/dos/ports.h"
#include "platform/platform.h"

int64_t dos_frames_presented;

namespace {

constexpr uint32_t video_memory_linear = 0xA0000;
constexpr uint16_t port_dac_read_index = 0x3C7;

PlatformPortObserver port_observer;
uint8_t colour_table[256 * 3];
uint8_t pcx_bytes[pcx_max_size];
uint8_t frame_copy[pcx_width * pcx_height];

void write_dump()
{
    const DosSettings& settings = dos_settings;
    if (dos_frames_presented > 9999999)
        dos_refuse("frame %lld cannot be dumped: DOS names hold seven digits of frame number",
                   static_cast<long long>(dos_frames_presented));
    char path[160];
    const size_t length = std::strlen(settings.dump_directory);
    const char* separator = length > 0 && (settings.dump_directory[length - 1] == '\\' ||
                                           settings.dump_directory[length - 1] == '/' ||
                                           settings.dump_directory[length - 1] == ':')
                                ? ""
                                : "\\";
    std::snprintf(path, sizeof path, "%s%sF%07lld.PCX", settings.dump_directory, separator,
                  static_cast<long long>(dos_frames_presented));
    std::memcpy(frame_copy, platform_video_memory(), sizeof frame_copy);
    const size_t size = pcx_encode(frame_copy, platform_colour_table(), pcx_bytes);
    std::FILE* file = std::fopen(path, "wb");
    bool written = file != nullptr && std::fwrite(pcx_bytes, 1, size, file) == size;
    if (file != nullptr && std::fclose(file) != 0)
        written = false;
    if (!written) {
        // The screen is still in graphics mode: back to text so the message can be read.
        platform_set_video_mode(platform_mode_text);
        dos_refuse("cannot write the frame dump '%s': %s", path, std::strerror(errno));
    }
}

} // namespace

void platform_set_video_mode(uint8_t mode)
{
    // What the program printed so far belongs to the screen it was printed on.
    std::fflush(stdout);
    DosRegisters r{};
    r.eax = mode;
    dos_call(0x10, r);
}

void platform_port_write(uint16_t port, uint8_t value)
{
    if (port_observer != nullptr)
        port_observer(port, value);
    port_out(port, value);
}

uint8_t* platform_video_memory()
{
    return dos_linear<uint8_t>(video_memory_linear);
}

void platform_video_updated()
{
    if (!dos_settings.test_mode)
        return;
    ++dos_frames_presented;
    if (dos_settings.dump_directory[0] != '\0' &&
        dos_frames_presented % dos_settings.dump_every == 0)
        write_dump();
}

const uint8_t* platform_colour_table()
{
    port_out(port_dac_read_index, 0);
    for (uint8_t& component : colour_table)
        component = port_in(platform_port_dac_data) & 0x3F;
    return colour_table;
}

void platform_set_port_observer(PlatformPortObserver observer)
{
    port_observer = observer;
}
