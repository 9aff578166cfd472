// Scripted mouse and keyboard: the script's events are handed to the emulated mouse driver and
// the keyboard queue just before the frame they name reads its input. Nothing here waits,
// and no typed character is ever dropped.
#include <deque>

#include "platform/headless/headless.h"
#include "platform/platform.h"

int64_t headless_frames_presented;

namespace {

constexpr uint8_t key_escape = 27;

// The driver's motion counters, kept as 16-bit two's complement so they wrap as the driver's do.
uint16_t mouse_counter_x;
uint16_t mouse_counter_y;
uint16_t mouse_button_word;
std::deque<uint8_t> key_queue;
size_t next_event;
bool escape_typed;

// Delivers everything due before the current frame. Every input call runs it, so the frame's
// first read sees all of it whichever service the program asks first.
void deliver_due_events()
{
    const int64_t frame = headless_frames_presented + 1;
    const auto& events = headless_settings.events;
    for (; next_event < events.size() && events[next_event].frame <= frame; ++next_event) {
        const HeadlessEvent& event = events[next_event];
        switch (event.kind) {
        case HeadlessEventKind::move:
            mouse_counter_x =
                static_cast<uint16_t>(mouse_counter_x + static_cast<uint16_t>(event.x));
            mouse_counter_y =
                static_cast<uint16_t>(mouse_counter_y + static_cast<uint16_t>(event.y));
            break;
        case HeadlessEventKind::buttons:
            mouse_button_word = static_cast<uint16_t>(event.x);
            break;
        case HeadlessEventKind::key:
            key_queue.push_back(static_cast<uint8_t>(event.x));
            break;
        }
    }
    // Escape goes behind the keys of its own frame and of every earlier one.
    if (!escape_typed && headless_settings.escape_frame <= frame) {
        key_queue.push_back(key_escape);
        escape_typed = true;
    }
}

} // namespace

void platform_mouse_motion(int16_t* dx, int16_t* dy)
{
    deliver_due_events();
    *dx = static_cast<int16_t>(mouse_counter_x);
    *dy = static_cast<int16_t>(mouse_counter_y);
    mouse_counter_x = 0;
    mouse_counter_y = 0;
}

uint16_t platform_mouse_buttons()
{
    deliver_due_events();
    return mouse_button_word;
}

bool platform_key_waiting()
{
    deliver_due_events();
    return !key_queue.empty();
}

uint8_t platform_key_read()
{
    deliver_due_events();
    // DOS blocks here until a key comes; a script has no more to give, so an empty queue reads
    // as Escape and the run ends rather than hangs. The program only reads after a waiting test.
    if (key_queue.empty())
        return key_escape;
    const uint8_t key = key_queue.front();
    key_queue.pop_front();
    return key;
}
