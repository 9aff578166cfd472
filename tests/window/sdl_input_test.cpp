// The window backend's keyboard and mouse translation, fed with synthetic SDL events on SDL's
// offscreen driver, so it needs no display: which DOS characters each key becomes, that the
// queue keeps every character in order, and the mouse driver's counters.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/sdl/sdl_backend.h"

namespace {

// Each test opens a graphics mode through the platform layer, pushes hand-built events into SDL's
// own queue and then reads back through the platform calls that the program itself would use.
// Pushing an event only stores it; translation happens when the platform is next polled, so a test
// must drain the keys or read the mouse before checking any result. Key presses and typed text are
// separate events that end up in one ordered stream of integers. SDL's queue and the backend's
// state are shared across the process, so the fixture discards pending input before each test
// body.
class SdlInput : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // Both variables must be set before the mode switch, because SDL reads them when it starts
        // video and creates a renderer. The final 1 overwrites values already in the environment.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        // No GL driver is needed to test input.
        setenv("SDL_RENDER_DRIVER", "software", 1);
        platform_set_video_mode(platform_mode_13h);
        ASSERT_NE(sdl_window, nullptr);
        // Opening the window can queue events of its own; emptying them here keeps them out of the
        // first expectation.
        drain();
    }
    // Googletest runs this even when an assertion in SetUp fails, in which case the test body is
    // skipped.
    void TearDown() override { platform_set_video_mode(platform_mode_text); }

    static std::vector<int> drain()
    {
        std::vector<int> keys;
        // The waiting check has to take in the pushed events itself, since a read follows only
        // once it returns true.
        while (platform_key_waiting())
            keys.push_back(platform_key_read());
        return keys;
    }
    static void push_key(SDL_Keycode symbol, SDL_Scancode scancode, uint16_t modifiers = KMOD_NONE)
    {
        SDL_Event event{};
        event.type = SDL_KEYDOWN;
        event.key.state = SDL_PRESSED;
        event.key.keysym.sym = symbol;
        event.key.keysym.scancode = scancode;
        event.key.keysym.mod = modifiers;
        // SDL returns 1 for a queued event, 0 for a filtered one and a negative value on error. A
        // failed ASSERT leaves only this helper, so the calling test carries on.
        ASSERT_EQ(SDL_PushEvent(&event), 1);
    }
    static void push_text(const std::string& text)
    {
        SDL_Event event{};
        event.type = SDL_TEXTINPUT;
        // The bound is strict because copy writes no terminator: at least one byte must remain
        // behind the text.
        ASSERT_LT(text.size(), sizeof event.text.text);
        text.copy(event.text.text, text.size());
        ASSERT_EQ(SDL_PushEvent(&event), 1);
    }
    static void push_motion(int dx, int dy)
    {
        SDL_Event event{};
        event.type = SDL_MOUSEMOTION;
        event.motion.xrel = dx;
        event.motion.yrel = dy;
        ASSERT_EQ(SDL_PushEvent(&event), 1);
    }
    static void push_focus(bool gained)
    {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.event = gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
        ASSERT_EQ(SDL_PushEvent(&event), 1);
    }
};

// The expected list holds one value for a character, 0 followed by a scan code for an extended
// key, and nothing for a key event that must add no input.
struct KeyCase {
    const char* name;
    SDL_Keycode symbol;
    SDL_Scancode scancode;
    uint16_t modifiers;
    std::vector<int> expected;
};

TEST_F(SdlInput, KeysBecomeDosCharacters)
{
    const KeyCase cases[] = {
        {"Escape", SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, KMOD_NONE, {27}},
        {"Enter", SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_NONE, {13}},
        {"keypad Enter", SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, KMOD_NONE, {13}},
        {"Backspace", SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, KMOD_NONE, {8}},
        {"Tab", SDLK_TAB, SDL_SCANCODE_TAB, KMOD_NONE, {9}},
        {"Ctrl+A", SDLK_a, SDL_SCANCODE_A, KMOD_LCTRL, {1}},
        {"Ctrl+C", SDLK_c, SDL_SCANCODE_C, KMOD_RCTRL, {3}},
        {"Ctrl+Z", SDLK_z, SDL_SCANCODE_Z, KMOD_LCTRL | KMOD_LSHIFT, {26}},
        {"Up", SDLK_UP, SDL_SCANCODE_UP, KMOD_NONE, {0, 0x48}},
        {"Down", SDLK_DOWN, SDL_SCANCODE_DOWN, KMOD_NONE, {0, 0x50}},
        {"Left", SDLK_LEFT, SDL_SCANCODE_LEFT, KMOD_NONE, {0, 0x4B}},
        {"Right", SDLK_RIGHT, SDL_SCANCODE_RIGHT, KMOD_NONE, {0, 0x4D}},
        {"Home", SDLK_HOME, SDL_SCANCODE_HOME, KMOD_NONE, {0, 0x47}},
        {"End", SDLK_END, SDL_SCANCODE_END, KMOD_NONE, {0, 0x4F}},
        {"Page Up", SDLK_PAGEUP, SDL_SCANCODE_PAGEUP, KMOD_NONE, {0, 0x49}},
        {"Page Down", SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN, KMOD_NONE, {0, 0x51}},
        {"Insert", SDLK_INSERT, SDL_SCANCODE_INSERT, KMOD_NONE, {0, 0x52}},
        {"Delete", SDLK_DELETE, SDL_SCANCODE_DELETE, KMOD_NONE, {0, 0x53}},
        {"F1", SDLK_F1, SDL_SCANCODE_F1, KMOD_NONE, {0, 0x3B}},
        {"F10", SDLK_F10, SDL_SCANCODE_F10, KMOD_NONE, {0, 0x44}},
        {"F11", SDLK_F11, SDL_SCANCODE_F11, KMOD_NONE, {0, 0x85}},
        {"F12", SDLK_F12, SDL_SCANCODE_F12, KMOD_NONE, {0, 0x86}},
        // Without Num Lock the keypad's keys are the cursor keys of a DOS keyboard; with it
        // they type digits, which come as text.
        {"keypad Up", SDLK_KP_8, SDL_SCANCODE_KP_8, KMOD_NONE, {0, 0x48}},
        {"keypad Down", SDLK_KP_2, SDL_SCANCODE_KP_2, KMOD_NONE, {0, 0x50}},
        {"keypad Left", SDLK_KP_4, SDL_SCANCODE_KP_4, KMOD_NONE, {0, 0x4B}},
        {"keypad Right", SDLK_KP_6, SDL_SCANCODE_KP_6, KMOD_NONE, {0, 0x4D}},
        {"keypad Home", SDLK_KP_7, SDL_SCANCODE_KP_7, KMOD_NONE, {0, 0x47}},
        {"keypad End", SDLK_KP_1, SDL_SCANCODE_KP_1, KMOD_NONE, {0, 0x4F}},
        {"keypad Page Up", SDLK_KP_9, SDL_SCANCODE_KP_9, KMOD_NONE, {0, 0x49}},
        {"keypad Page Down", SDLK_KP_3, SDL_SCANCODE_KP_3, KMOD_NONE, {0, 0x51}},
        {"keypad Insert", SDLK_KP_0, SDL_SCANCODE_KP_0, KMOD_NONE, {0, 0x52}},
        {"keypad Delete", SDLK_KP_PERIOD, SDL_SCANCODE_KP_PERIOD, KMOD_NONE, {0, 0x53}},
        {"keypad 8 with Num Lock", SDLK_KP_8, SDL_SCANCODE_KP_8, KMOD_NUM, {}},
        {"keypad . with Num Lock", SDLK_KP_PERIOD, SDL_SCANCODE_KP_PERIOD, KMOD_NUM, {}},
        {"Up with Num Lock", SDLK_UP, SDL_SCANCODE_UP, KMOD_NUM, {0, 0x48}},
        // A printable key comes as text; its key event alone adds nothing.
        {"plain q", SDLK_q, SDL_SCANCODE_Q, KMOD_NONE, {}},
        {"Shift", SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, KMOD_LSHIFT, {}},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        push_key(c.symbol, c.scancode, c.modifiers);
        // Draining after each case also stops leftovers from reaching the next one.
        EXPECT_EQ(drain(), c.expected);
    }
}

TEST_F(SdlInput, TextGivesLatin1CharactersAndDropsTheRest)
{
    push_text("qw");
    push_text("\xC3\xA9");     // é, U+00E9
    push_text("\xE2\x82\xAC"); // €, U+20AC: no code-page byte
    // The literal is split because a hex escape takes every hex digit that follows, so the 1 would
    // join \xBF. The two bytes decode as 0xC0 + 0x3F = 0xFF, expected as 255 and not as -1.
    push_text("\xC3\xBF"
              "1"); // ÿ, U+00FF, then '1'
    EXPECT_EQ(drain(), (std::vector<int>{'q', 'w', 0xE9, 0xFF, '1'}));
}

TEST_F(SdlInput, QueueKeepsEveryCharacterInOrder)
{
    std::vector<int> typed;
    // Nothing is read until the loop ends, so the whole backlog must survive. Arrows follow the
    // letters at i = 0, 500, 1000 and 1500, giving 2000 + 4 * 2 = 2008 values, with each 0 still
    // next to its 0x48.
    for (int i = 0; i < 2000; ++i) {
        const char c = static_cast<char>('a' + i % 26);
        push_text(std::string(1, c));
        typed.push_back(c);
        if (i % 500 == 0) {
            push_key(SDLK_UP, SDL_SCANCODE_UP);
            typed.push_back(0);
            typed.push_back(0x48);
        }
    }
    EXPECT_EQ(drain(), typed);
}

TEST_F(SdlInput, AltEnterTogglesFullScreenInsteadOfTyping)
{
    // The starting state is recorded rather than assumed, so the test holds from either one.
    const bool before = (SDL_GetWindowFlags(sdl_window) & SDL_WINDOW_FULLSCREEN) != 0;
    push_key(SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LALT);
    // This drain also makes the backend handle the key; the flags can be compared only afterwards.
    EXPECT_EQ(drain(), std::vector<int>{});
    EXPECT_NE((SDL_GetWindowFlags(sdl_window) & SDL_WINDOW_FULLSCREEN) != 0, before);
}

TEST_F(SdlInput, QuittingTypesEscape)
{
    SDL_Event event{};
    event.type = SDL_QUIT;
    ASSERT_EQ(SDL_PushEvent(&event), 1);
    EXPECT_EQ(drain(), std::vector<int>{27});
}

TEST_F(SdlInput, MotionCountsOnlyWithFocusAndRestartsOnRead)
{
    int16_t dx = 0;
    int16_t dy = 0;
    push_focus(false);
    push_motion(50, 50);
    // No drain comes first, so the mouse read must process pending events itself.
    platform_mouse_motion(&dx, &dy);
    EXPECT_EQ(dx, 0);
    EXPECT_EQ(dy, 0);

    push_focus(true);
    push_motion(30, -4);
    push_motion(12, -6);
    platform_mouse_motion(&dx, &dy);
    // 30 + 12 = 42 and -4 - 6 = -10. Motion held back while unfocused, instead of dropped, would
    // give 92 here.
    EXPECT_EQ(dx, 42);
    EXPECT_EQ(dy, -10);
    platform_mouse_motion(&dx, &dy);
    EXPECT_EQ(dx, 0);
    EXPECT_EQ(dy, 0);

    // The counters are 16-bit and wrap.
    push_motion(30000, 0);
    push_motion(30000, 0);
    platform_mouse_motion(&dx, &dy);
    // Each step fits in 16 bits but their sum does not: 60000 - 65536 = -5536.
    EXPECT_EQ(dx, -5536);
}

} // namespace
