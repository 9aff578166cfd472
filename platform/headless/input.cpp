// Scripted mouse and keyboard: the script's events go to the emulated mouse driver and keyboard
// queue just before the frame they name reads its input. Nothing here waits, and no typed
// character is ever dropped.
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "platform/script.h"

int64_t headless_frames_presented;

namespace {

constexpr uint8_t key_escape = 27;

// Every input call delivers what is due before the current frame, so the frame's first read
// sees all of it whichever service the program asks first.
void headless_deliver_due_events()
{
    platform_script_deliver(headless_settings.script, headless_frames_presented + 1);
}

} // namespace

void platform_mouse_motion(int16_t* dx, int16_t* dy)
{
    headless_deliver_due_events();
    platform_input_take_motion(dx, dy);
}

uint16_t platform_mouse_buttons()
{
    headless_deliver_due_events();
    return platform_input_buttons();
}

// A termination signal ends the run at the next key test, ahead of any keys still queued.
bool platform_key_waiting()
{
    headless_deliver_due_events();
    return platform_stop_requested() || platform_input_key_waiting();
}

uint8_t platform_key_read()
{
    headless_deliver_due_events();
    if (platform_stop_requested())
        return key_escape;
    // DOS blocks here until a key comes; a script has no more to give, so an empty queue reads
    // as Escape and the run ends rather than hangs. The program only reads after a waiting test.
    uint8_t key = key_escape;
    platform_input_take_key(&key);
    return key;
}
