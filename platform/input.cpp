// The emulated mouse driver and keyboard queue both backends feed: the motion counters, the
// button word and the queue of typed characters. A backend only translates its events into
// these calls. Nothing here waits, and no typed character is ever dropped while memory lasts.
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

namespace {

// The driver's motion counters, kept as 16-bit two's complement so they wrap as the driver's do.
uint16_t input_counter_x;
uint16_t input_counter_y;
uint16_t input_button_word;

// The typed characters, oldest first, in a ring that doubles when full.
uint8_t* input_keys;
size_t input_key_capacity;
size_t input_key_first;
size_t input_key_count;

bool input_grow_keys()
{
    const size_t capacity = input_key_capacity == 0 ? 64 : 2 * input_key_capacity;
    auto* keys = static_cast<uint8_t*>(std::malloc(capacity));
    if (keys == nullptr)
        return false;
    for (size_t i = 0; i < input_key_count; ++i)
        keys[i] = input_keys[(input_key_first + i) % input_key_capacity];
    std::free(input_keys);
    input_keys = keys;
    input_key_capacity = capacity;
    input_key_first = 0;
    return true;
}

} // namespace

void platform_input_move(int32_t dx, int32_t dy)
{
    input_counter_x = static_cast<uint16_t>(input_counter_x + static_cast<uint16_t>(dx));
    input_counter_y = static_cast<uint16_t>(input_counter_y + static_cast<uint16_t>(dy));
}

void platform_input_set_buttons(uint16_t word)
{
    input_button_word = word;
}

void platform_input_type(uint8_t character)
{
    // Without memory for a longer queue the character has nowhere to go.
    if (input_key_count == input_key_capacity && !input_grow_keys())
        return;
    input_keys[(input_key_first + input_key_count) % input_key_capacity] = character;
    ++input_key_count;
}

void platform_input_take_motion(int16_t* dx, int16_t* dy)
{
    *dx = static_cast<int16_t>(input_counter_x);
    *dy = static_cast<int16_t>(input_counter_y);
    input_counter_x = 0;
    input_counter_y = 0;
}

uint16_t platform_input_buttons()
{
    return input_button_word;
}

bool platform_input_key_waiting()
{
    return input_key_count > 0;
}

bool platform_input_take_key(uint8_t* character)
{
    if (input_key_count == 0)
        return false;
    *character = input_keys[input_key_first];
    input_key_first = (input_key_first + 1) % input_key_capacity;
    --input_key_count;
    return true;
}

void platform_input_reset()
{
    std::free(input_keys);
    input_keys = nullptr;
    input_key_capacity = 0;
    input_key_first = 0;
    input_key_count = 0;
    input_counter_x = 0;
    input_counter_y = 0;
    input_button_word = 0;
}
