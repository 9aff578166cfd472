// The stand-in for the DOS services the program runs on: the video BIOS mode
// service, the VGA colour-table ports and video memory, the mouse driver, console input and
// the BIOS tick count, and what the host found at start-up. The display and the frame loop
// reach the machine only through this header, which names nothing above it; one backend (the
// SDL window, the headless emulation, DOS or the page) is linked into each program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// The version every executable's --version prints. It lives at the bottom of the includes, so
// that the programs, their backends and the tools beside them all name the one string.
inline constexpr const char platform_version[] = "0.3.0";

// Video modes of the mode service.
inline constexpr uint8_t platform_mode_13h = 0x13;  // 320 × 200, 256 colours
inline constexpr uint8_t platform_mode_text = 0x03; // 80 × 25 colour text

// Colour-table ports: the index of the first entry to write, then red, green and blue in turn
// (6 bits each); after every third data write the table moves to the next entry by itself.
inline constexpr uint16_t platform_port_dac_index = 0x3C8;
inline constexpr uint16_t platform_port_dac_data = 0x3C9;

inline constexpr uint32_t platform_video_memory_size = 65536;
// Mode 13h's screen: rows of platform_screen_width bytes, one palette index per pixel, top row
// first, at the start of video memory.
inline constexpr int32_t platform_screen_width = 320;
inline constexpr int32_t platform_screen_height = 200;

// Mouse button bits of the button word.
inline constexpr uint16_t platform_button_left = 1;
inline constexpr uint16_t platform_button_right = 2;
inline constexpr uint16_t platform_button_middle = 4;

// The model file the program reads when nobody names one: in the current folder.
inline constexpr const char platform_default_model[] = "rad.3d";

// What the host found for the run, in its own terms: the model to read and the console the
// messages go to.
struct PlatformStartup {
    // Named in every message; the file to open, unless model_stream is given.
    const char* model_file_name;
    // An open stream that holds the model file's text (a mesh converted in memory), to read in
    // place of the named file, or null.
    std::FILE* model_stream;
    // Whether standard output is a terminal, on which a line ended by a carriage return stays
    // under the cursor until something ends it.
    bool console_is_terminal;
};

// Called by main before anything else, with the program's arguments. The Linux backends read
// their command line: --help and --version print and end the process with status 0, a bad
// option ends it with a message and status 2, and a model that is missing or a mesh that
// cannot be converted with a message and status 1. The DOS backend reads its switches; the
// page's backend takes none. Every backend returns platform_default_model when no other model
// is named; the names and the stream stay valid for the whole run.
PlatformStartup platform_startup(int argc, char** argv);

// Whether the file the program is about to read as its model may be opened. False, with why in
// reason (one line without its end), for a name that is there but is neither a regular file nor
// a directory: a FIFO waits for a writer, and a device or a socket may never end. A name that
// is missing or cannot be looked at passes, for the open to say why. A host without such files
// lets every name pass.
bool platform_file_check(const char* path, char* reason, size_t capacity);

// Sets a video mode. Entering mode 13h opens the screen; where none can be opened, it prints
// one line saying so and ends the process with status 1. Text mode closes it.
void platform_set_video_mode(uint8_t mode);
void platform_port_write(uint16_t port, uint8_t value);
// 64 KiB, laid out as mode 13h shows it: rows of 320 bytes, one palette index per pixel.
uint8_t* platform_video_memory();
// Makes what was just copied into video memory visible on the screen.
void platform_video_updated();

// Motion since the previous read, in mickeys (positive right and down); the read restarts the
// counters, which wrap as signed 16-bit counts.
void platform_mouse_motion(int16_t* dx, int16_t* dy);
uint16_t platform_mouse_buttons();

// Console input: whether a character is waiting, and the next one without echo. An extended
// key arrives as two characters, 0 and then its scan code.
bool platform_key_waiting();
uint8_t platform_key_read();

// The BIOS tick count: advances 1193182/65536 (about 18.2) times a second, wraps at 2^32.
uint32_t platform_ticks();

// The colour table as the DAC holds it (256 entries of red, green, blue, 6 bits each), for
// backends and tests that show or check what the screen shows.
const uint8_t* platform_colour_table();

// Shared by both backends.
// Sets or clears (nullptr) a hook that sees every port write before the VGA acts on it, so
// tests can check the sequence the display sends. Nothing in the program sets one.
using PlatformPortObserver = void (*)(uint16_t port, uint8_t value);
void platform_set_port_observer(PlatformPortObserver observer);
// Video memory and the colour table as a mode set leaves them: memory cleared, table black.
void platform_vga_reset();
// floor(seconds × 1193182 / 65536) of a monotonic clock, wrapping at 2^32.
uint32_t platform_monotonic_ticks();
// The process around the program (platform/process.cpp), set up by platform_startup: SIGINT,
// SIGTERM and SIGHUP become a request to stop, which the backend hands the frame loop as
// Escape, so the run ends as the user would end it, with its report; SIGPIPE is ignored, so a
// closed output is a failed write; and a write to standard output that failed by the end of
// the process gets a message on standard error naming `program`, and exit status 1.
void platform_process_startup(const char* program);
bool platform_stop_requested();

// The emulated mouse driver and keyboard queue (platform/input.cpp): a backend translates its
// events into the first three calls and serves platform_mouse_motion, platform_mouse_buttons,
// platform_key_waiting and platform_key_read from the other four.
// Adds motion to the counters, which wrap as signed 16-bit counts.
void platform_input_move(int32_t dx, int32_t dy);
void platform_input_set_buttons(uint16_t word);
// Queues one character behind those already typed.
void platform_input_type(uint8_t character);
// The motion since the previous take; the counters restart.
void platform_input_take_motion(int16_t* dx, int16_t* dy);
uint16_t platform_input_buttons();
bool platform_input_key_waiting();
// False when the queue is empty; otherwise the oldest character is taken.
bool platform_input_take_key(uint8_t* character);
// Empties the queue and clears the counters and the button word.
void platform_input_reset();
