// The window backend's mouse and keyboard: SDL events become motion, the button word and DOS
// characters for the emulated mouse driver and keyboard queue. The queue keeps every
// character in the order typed; the pump never waits. The keys the backend keeps for itself
// (Alt+Enter, Ctrl+F10, Print Screen) never reach the program.
#include "platform/platform.h"
#include "platform/sdl/sdl_backend.h"

namespace {

constexpr uint8_t key_escape = 27;

bool window_focused;
// The pointer is held (hidden, its motion the program's) while the window has focus, unless
// Ctrl+F10 freed it; then a click in the window holds it again.
bool pointer_held;
bool released_by_key;
// The click that took the pointer back is the desktop's, not the program's: the buttons read
// as up until every one has been let go.
bool buttons_swallowed;

// DOS scan codes of the keys that reach a DOS program as 0 followed by the code.
struct ExtendedKey {
    SDL_Scancode scancode;
    uint8_t dos_code;
};
constexpr ExtendedKey extended_keys[] = {
    {SDL_SCANCODE_UP, 0x48},     {SDL_SCANCODE_DOWN, 0x50},     {SDL_SCANCODE_LEFT, 0x4B},
    {SDL_SCANCODE_RIGHT, 0x4D},  {SDL_SCANCODE_HOME, 0x47},     {SDL_SCANCODE_END, 0x4F},
    {SDL_SCANCODE_PAGEUP, 0x49}, {SDL_SCANCODE_PAGEDOWN, 0x51}, {SDL_SCANCODE_INSERT, 0x52},
    {SDL_SCANCODE_DELETE, 0x53}, {SDL_SCANCODE_F1, 0x3B},       {SDL_SCANCODE_F2, 0x3C},
    {SDL_SCANCODE_F3, 0x3D},     {SDL_SCANCODE_F4, 0x3E},       {SDL_SCANCODE_F5, 0x3F},
    {SDL_SCANCODE_F6, 0x40},     {SDL_SCANCODE_F7, 0x41},       {SDL_SCANCODE_F8, 0x42},
    {SDL_SCANCODE_F9, 0x43},     {SDL_SCANCODE_F10, 0x44},      {SDL_SCANCODE_F11, 0x85},
    {SDL_SCANCODE_F12, 0x86},
};
// Without Num Lock the keypad's keys are the cursor keys, with the same scan codes; with it they
// type digits and a point, which arrive as text.
constexpr ExtendedKey keypad_keys[] = {
    {SDL_SCANCODE_KP_8, 0x48},      {SDL_SCANCODE_KP_2, 0x50}, {SDL_SCANCODE_KP_4, 0x4B},
    {SDL_SCANCODE_KP_6, 0x4D},      {SDL_SCANCODE_KP_7, 0x47}, {SDL_SCANCODE_KP_1, 0x4F},
    {SDL_SCANCODE_KP_9, 0x49},      {SDL_SCANCODE_KP_3, 0x51}, {SDL_SCANCODE_KP_0, 0x52},
    {SDL_SCANCODE_KP_PERIOD, 0x53},
};

void hold_pointer(bool held)
{
    pointer_held = held;
    // Relative mode hides and holds the pointer; freed, the desktop has it.
    SDL_SetRelativeMouseMode(held ? SDL_TRUE : SDL_FALSE);
    sdl_show_pointer_state(held              ? SdlPointer::held
                           : released_by_key ? SdlPointer::released
                                             : SdlPointer::free);
}

void set_focus(bool focused)
{
    window_focused = focused;
    if (!focused)
        hold_pointer(false);
    else if (!released_by_key)
        hold_pointer(true);
}

// Ctrl+F10, as desktop DOS emulators have it: frees a held pointer, holds a free one.
void toggle_pointer()
{
    released_by_key = pointer_held;
    hold_pointer(!pointer_held);
}

// Printable characters come as UTF-8 text, laid out by the user's keyboard map. Code points
// below 256 are the Latin-1 characters a code page could show; the others have no byte.
void queue_text(const char* text)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    while (*bytes != 0) {
        uint32_t code = *bytes;
        int continuation = 0;
        if (code >= 0xF0)
            continuation = 3, code &= 0x07;
        else if (code >= 0xE0)
            continuation = 2, code &= 0x0F;
        else if (code >= 0xC0)
            continuation = 1, code &= 0x1F;
        else if (code >= 0x80)
            continuation = -1; // a stray continuation byte: skipped
        ++bytes;
        for (int i = 0; i < continuation; ++i) {
            if ((*bytes & 0xC0) != 0x80) {
                continuation = -1;
                break;
            }
            code = code << 6 | (*bytes & 0x3F);
            ++bytes;
        }
        if (continuation >= 0 && code < 256)
            platform_input_type(static_cast<uint8_t>(code));
    }
}

// Keys that produce no text: the control characters and the extended keys.
void queue_key(const SDL_KeyboardEvent& key)
{
    const SDL_Keycode symbol = key.keysym.sym;
    const uint16_t modifiers = key.keysym.mod;
    const bool alt = (modifiers & KMOD_ALT) != 0;
    const bool ctrl = (modifiers & KMOD_CTRL) != 0;
    if ((symbol == SDLK_RETURN || symbol == SDLK_KP_ENTER) && alt) {
        if (key.repeat == 0)
            sdl_toggle_fullscreen();
        return;
    }
    if (key.keysym.scancode == SDL_SCANCODE_F10 && ctrl) {
        if (key.repeat == 0)
            toggle_pointer();
        return;
    }
    // By key symbol as well: a keyboard map may put Print Screen on a key SDL has no scan code
    // for.
    if (key.keysym.scancode == SDL_SCANCODE_PRINTSCREEN || symbol == SDLK_PRINTSCREEN) {
        if (key.repeat == 0)
            sdl_screenshot_requested = true;
        return;
    }
    switch (symbol) {
    case SDLK_ESCAPE:
        platform_input_type(key_escape);
        return;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        platform_input_type(13);
        return;
    case SDLK_BACKSPACE:
        platform_input_type(8);
        return;
    case SDLK_TAB:
        platform_input_type(9);
        return;
    default:
        break;
    }
    if (ctrl && !alt && symbol >= SDLK_a && symbol <= SDLK_z) {
        platform_input_type(static_cast<uint8_t>(symbol - SDLK_a + 1));
        return;
    }
    const auto queue_extended = [&key](const auto& table) {
        for (const ExtendedKey& extended : table) {
            if (key.keysym.scancode == extended.scancode) {
                platform_input_type(0);
                platform_input_type(extended.dos_code);
                return true;
            }
        }
        return false;
    };
    if (queue_extended(extended_keys))
        return;
    if ((modifiers & KMOD_NUM) == 0)
        queue_extended(keypad_keys);
}

void handle_event(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_QUIT:
        // Closing the window types Escape, so the run ends as a user would end it, with its
        // report. SIGINT reaches the loop through platform_stop_requested instead: ours is the
        // handler SDL finds installed, so it installs none of its own.
        platform_input_type(key_escape);
        break;
    case SDL_WINDOWEVENT:
        sdl_window_changed = true;
        if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED)
            set_focus(true);
        else if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST)
            set_focus(false);
        break;
    case SDL_MOUSEMOTION:
        if (pointer_held) {
            platform_input_move(event.motion.xrel, event.motion.yrel);
        }
        break;
    case SDL_MOUSEBUTTONDOWN:
        if (!pointer_held && window_focused) {
            released_by_key = false;
            buttons_swallowed = true;
            hold_pointer(true);
        }
        break;
    case SDL_TEXTINPUT:
        queue_text(event.text.text);
        break;
    case SDL_KEYDOWN:
        queue_key(event.key);
        break;
    default:
        break;
    }
}

} // namespace

void sdl_input_reset()
{
    window_focused = false;
    pointer_held = false;
    released_by_key = false;
    buttons_swallowed = false;
}

void sdl_pump_events()
{
    if (sdl_window == nullptr)
        return;
    // Asking the window system for new events costs a round trip to it, and the frame loop asks
    // five times a frame: it is asked at most once a millisecond, which no one can see. Events
    // already in SDL's queue (those pushed by SDL itself or by a test) are taken at every call.
    static uint64_t last_asked;
    const uint64_t now = SDL_GetPerformanceCounter();
    const uint64_t period = SDL_GetPerformanceFrequency() / 1000;
    if (last_asked == 0 || now - last_asked >= period) {
        last_asked = now;
        SDL_PumpEvents();
    }
    SDL_Event event;
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0)
        handle_event(event);
}

void platform_mouse_motion(int16_t* dx, int16_t* dy)
{
    sdl_pump_events();
    platform_input_take_motion(dx, dy);
}

uint16_t platform_mouse_buttons()
{
    sdl_pump_events();
    if (sdl_window == nullptr)
        return 0;
    const uint32_t state = SDL_GetMouseState(nullptr, nullptr);
    if (buttons_swallowed && state == 0)
        buttons_swallowed = false;
    uint16_t word = 0;
    if ((state & SDL_BUTTON(SDL_BUTTON_LEFT)) != 0)
        word |= platform_button_left;
    if ((state & SDL_BUTTON(SDL_BUTTON_RIGHT)) != 0)
        word |= platform_button_right;
    if ((state & SDL_BUTTON(SDL_BUTTON_MIDDLE)) != 0)
        word |= platform_button_middle;
    if (!pointer_held || buttons_swallowed)
        word = 0;
    platform_input_set_buttons(word);
    return platform_input_buttons();
}

// A termination signal ends the run at the next key test, ahead of any keys still queued.
bool platform_key_waiting()
{
    sdl_pump_events();
    return platform_stop_requested() || platform_input_key_waiting();
}

uint8_t platform_key_read()
{
    // Like the DOS read, this one waits for a key; the frame loop only reads after the test
    // said one is waiting, so in the program it never does. Without a window no key can come.
    sdl_pump_events();
    if (platform_stop_requested())
        return key_escape;
    uint8_t key = 0;
    while (!platform_input_take_key(&key)) {
        SDL_Event event;
        if (sdl_window == nullptr || SDL_WaitEvent(&event) == 0)
            return key_escape;
        handle_event(event);
    }
    return key;
}
