// The headless backend's shared state: the run its options and script describe, and how far
// the program has got. Only the files of platform/headless/ include it; nothing in here shows
// anything on a real screen or reads real input.
#pragma once

#include <cstdint>
#include <string>

#include "platform/script.h"

// What the options asked for. The initial values are the run without options, which is also
// what the unit tests get when they link this backend without calling platform_startup.
struct HeadlessSettings {
    PlatformScript script;    // no events and Escape before frame 1 until the options say more
    bool fixed_ticks = false; // false: the real clock
    // Ticks per frame as an exact fraction, so floor(k × T) never suffers decimal rounding.
    uint64_t ticks_numerator = 0;
    uint64_t ticks_denominator = 1;
    std::string dump_directory; // empty: no dumps
    int64_t dump_every = 1;
};

extern HeadlessSettings headless_settings;

// What the backend's own options ask for, as read, before any file is looked at: the record
// headless_program's take fills.
struct HeadlessOptions {
    std::string script_path; // empty: no script
    int64_t frames = 0;      // 0: not given
    bool fixed_ticks = false;
    uint64_t ticks_numerator = 0;
    uint64_t ticks_denominator = 1;
    std::string dump_directory; // empty: no dumps
    int64_t dump_every = 1;
};

// rad-headless as the shared command line knows it: its name, help and options, taken into a
// HeadlessOptions record.
struct DesktopProgram;
extern const DesktopProgram headless_program;

// Transfers to the screen so far; the frame the program is working on is this plus one.
extern int64_t headless_frames_presented;
