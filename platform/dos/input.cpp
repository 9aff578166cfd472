// Mouse and keyboard: in the interactive program the mouse driver (int 33h, 0Bh motion and 03h
// buttons) and DOS console input (int 21h, 0Bh then 08h, extended keys as 0 and the scan code);
// in the test mode the script's events through the shared emulated mouse and key queue.
// Ctrl+Break and Ctrl+C read as Escape, so they end the run through the program's shutdown.
#include "platform/dos/backend.h"
#include "platform/dos/dos.h"
#include "platform/platform.h"
#include "platform/script.h"

namespace {

constexpr uint8_t key_escape = 27;
constexpr uint8_t key_control_c = 3;

bool break_taken = false;

void deliver_due_events()
{
    platform_script_deliver(dos_settings.script, dos_frames_presented + 1);
}

bool break_waiting()
{
    return !break_taken && dos_break_pressed();
}

} // namespace

void platform_mouse_motion(int16_t* dx, int16_t* dy)
{
    if (dos_settings.test_mode) {
        deliver_due_events();
        platform_input_take_motion(dx, dy);
        return;
    }
    *dx = 0;
    *dy = 0;
    if (!dos_settings.mouse_present)
        return;
    DosRegisters r{};
    r.eax = 0x0B;
    dos_call(0x33, r);
    *dx = static_cast<int16_t>(r.ecx & 0xFFFF);
    *dy = static_cast<int16_t>(r.edx & 0xFFFF);
}

uint16_t platform_mouse_buttons()
{
    if (dos_settings.test_mode) {
        deliver_due_events();
        return platform_input_buttons();
    }
    if (!dos_settings.mouse_present)
        return 0;
    DosRegisters r{};
    r.eax = 0x03;
    dos_call(0x33, r);
    return static_cast<uint16_t>(r.ebx & 0xFFFF);
}

bool platform_key_waiting()
{
    if (dos_settings.test_mode) {
        deliver_due_events();
        return platform_input_key_waiting();
    }
    if (break_waiting())
        return true;
    DosRegisters r{};
    r.eax = 0x0B00;
    dos_call(0x21, r);
    return (r.eax & 0xFF) != 0 || break_waiting();
}

uint8_t platform_key_read()
{
    if (dos_settings.test_mode) {
        deliver_due_events();
        uint8_t key = key_escape;
        // An empty queue reads as Escape: the script has no more to give, and the run ends.
        platform_input_take_key(&key);
        return key;
    }
    if (break_waiting()) {
        break_taken = true;
        return key_escape;
    }
    DosRegisters r{};
    r.eax = 0x0800;
    dos_call(0x21, r);
    const uint8_t key = static_cast<uint8_t>(r.eax & 0xFF);
    return key == key_control_c ? key_escape : key;
}
