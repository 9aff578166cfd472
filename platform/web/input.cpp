// The page's mouse driver and keyboard: the page's script hands over what the browser reported
// (or, in test mode, a rad-headless input script is delivered frame by frame) into the shared
// emulated driver and key queue, and the program reads them from there. Nothing here waits.
#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "platform/script.h"
#include "platform/web/web_backend.h"

namespace {

constexpr uint8_t key_escape = 27;

// The test mode's script; delivered only once web_input_script accepted one.
PlatformScript web_script;
bool web_script_active;

// Every input call delivers what is due before the current frame, so the frame's first read
// sees all of it whichever service the program asks first.
void deliver_due_events()
{
    if (web_script_active)
        platform_script_deliver(web_script, web_frames_presented + 1);
}

} // namespace

void web_mouse_move(int32_t dx, int32_t dy)
{
    platform_input_move(dx, dy);
}

void web_mouse_buttons(int32_t word)
{
    platform_input_set_buttons(static_cast<uint16_t>(word));
}

void web_key(int32_t code)
{
    platform_input_type(static_cast<uint8_t>(code));
}

int32_t web_input_script(const char* text, int32_t frames)
{
    // Freeing leaves an empty script (a zero record frees nothing).
    platform_script_free(web_script);
    web_script_active = false;
    if (frames < 0) {
        std::fprintf(stderr, "rad: the frame count must be 0 (none) or more, not %d\n",
                     static_cast<int>(frames));
        return 0;
    }
    if (!platform_script_parse(web_script, "script", text, std::strlen(text))) {
        std::fprintf(stderr, "rad: %s\n", web_script.error);
        platform_script_free(web_script);
        return 0;
    }
    platform_script_finish(web_script, frames);
    web_script_active = true;
    return 1;
}

void platform_mouse_motion(int16_t* dx, int16_t* dy)
{
    deliver_due_events();
    platform_input_take_motion(dx, dy);
}

uint16_t platform_mouse_buttons()
{
    deliver_due_events();
    return platform_input_buttons();
}

bool platform_key_waiting()
{
    deliver_due_events();
    return platform_input_key_waiting();
}

uint8_t platform_key_read()
{
    deliver_due_events();
    // DOS waits here for a key; a page cannot, so an empty queue reads as Escape. The program
    // only reads after the waiting test.
    uint8_t key = key_escape;
    platform_input_take_key(&key);
    return key;
}
