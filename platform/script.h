// The input script of the scripted runs, shared by every host that has a test mode: its text
// format, and the delivery of its events to the emulated mouse and keyboard before the frames
// they name. It is written without the C++ library (plain arrays from malloc, C strings), so a
// freestanding host can use it as it is. It never prints and never ends the process: a script
// it refuses leaves the message in the script record.
//
// One event a line, frames counting from 1:
//   F move DX DY   the mouse moves by DX, DY mickeys before frame F reads it
//   F buttons B    from frame F on the button word is B (left 1, right 2, middle 4)
//   F key CODE     character CODE (0 to 255) is typed before frame F
//   F type TEXT    each character of TEXT (one word) is typed before frame F
// Blank lines are ignored, and a word that begins with '#' starts a comment running to the end
// of the line, so '#' can still be typed inside TEXT or with "key 35".
#pragma once

#include <cstddef>
#include <cstdint>

enum class PlatformScriptEventKind : uint8_t { move, buttons, key };

// One scripted happening, due before the frame it names.
struct PlatformScriptEvent {
    int64_t frame;
    uint32_t order; // place in the script, which orders the events of one frame
    PlatformScriptEventKind kind;
    int32_t x; // move: DX; buttons: the word; key: the character
    int32_t y; // move: DY
};

// Frames and counts run from 1 to this.
inline constexpr int64_t platform_script_largest_frame = INT32_MAX;
// A script file is read whole, and one word of "type" makes an event of every byte: both are
// bounded, so that no script can take memory without limit.
inline constexpr size_t platform_script_largest_text = size_t{16} << 20;
inline constexpr uint32_t platform_script_largest_count = uint32_t{1} << 22;
// Room for a refusal: the script's name, its line number and the word it names, cut there.
inline constexpr size_t platform_script_error_capacity = 8192;

struct PlatformScript {
    PlatformScriptEvent* events; // from malloc; by frame, then script order, once finished
    uint32_t count;
    uint32_t capacity;
    int64_t escape_frame; // Escape is typed before this frame, behind every earlier key
    uint32_t next_event;  // the first event not yet delivered
    bool escape_typed;
    char error[platform_script_error_capacity]; // why the last load or parse failed
};

// An empty script: no events, Escape before frame 1.
void platform_script_init(PlatformScript& script);
void platform_script_free(PlatformScript& script);

// Reads the file at path and adds its events. False, with the reason in script.error, when the
// file cannot be read or a line is malformed; the message names the file and the line.
bool platform_script_load(PlatformScript& script, const char* path);
// Adds the events of length bytes of script text; name stands for the file in messages.
bool platform_script_parse(PlatformScript& script, const char* name, const char* text,
                           size_t length);
// Puts the events in delivery order (by frame, keeping script order within a frame) and fixes
// the Escape frame: frames when it is not 0, otherwise the last frame the script names, or 1.
void platform_script_finish(PlatformScript& script, int64_t frames);
// Hands every event due before `frame` (and Escape, once its frame has come, behind the keys
// of its own frame and of every earlier one) to the emulated mouse and keyboard. Calling it
// again for the same frame delivers nothing new.
void platform_script_deliver(PlatformScript& script, int64_t frame);

// At most this many bytes of a word are quoted in a message.
inline constexpr size_t platform_quote_limit = 64;
// Room for a quote: every byte as \xNN, "..." and the zero byte.
inline constexpr size_t platform_quote_capacity = platform_quote_limit * 4 + 4;
// The first platform_quote_limit bytes of text for a message: printable ASCII as it is, every
// other byte (a control character, an escape sequence's start, a zero byte) as \xNN, and "..."
// where the text goes on. out holds platform_quote_capacity bytes.
void platform_quote(const char* text, size_t length, char* out);

// A whole decimal number with an optional sign, every one of its length characters used,
// within [low, high]. The script and the headless options read their numbers with it.
bool platform_parse_integer(const char* text, size_t length, int64_t low, int64_t high,
                            int64_t& value);
