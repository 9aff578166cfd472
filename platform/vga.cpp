// The emulated VGA parts both backends share: video memory and the colour table behind its
// index and data ports. It never shows anything; showing is the backends' job.
#include <cstring>

#include "platform/platform.h"

namespace {

// Video memory as mode 13h lays it out.
uint8_t vga_memory[platform_video_memory_size];
// 256 entries of red, green, blue, 6 bits each.
uint8_t vga_colours[256 * 3];
// Position of the next data write: entry × 3 + component.
uint32_t vga_dac_write_position;
PlatformPortObserver vga_port_observer;

} // namespace

void platform_port_write(uint16_t port, uint8_t value)
{
    if (vga_port_observer != nullptr)
        vga_port_observer(port, value);
    if (port == platform_port_dac_index) {
        vga_dac_write_position = static_cast<uint32_t>(value) * 3;
    } else if (port == platform_port_dac_data) {
        vga_colours[vga_dac_write_position] = value & 0x3F;
        // After the blue component the table moves to the next entry, wrapping after 255.
        vga_dac_write_position = (vga_dac_write_position + 1) % (256 * 3);
    }
}

uint8_t* platform_video_memory()
{
    return vga_memory;
}

const uint8_t* platform_colour_table()
{
    return vga_colours;
}

void platform_set_port_observer(PlatformPortObserver observer)
{
    vga_port_observer = observer;
}

void platform_vga_reset()
{
    // The BIOS default table is not emulated: the display loads its own ramp after every mode
    // set, and a black table shows nothing stale if it ever did not.
    std::memset(vga_memory, 0, sizeof vga_memory);
    std::memset(vga_colours, 0, sizeof vga_colours);
    vga_dac_write_position = 0;
}
