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

// What the command line asks for, as read, before any file is looked at.
struct HeadlessOptions {
    bool help = false;
    std::string script_path; // empty: no script
    int64_t frames = 0;      // 0: not given
    bool fixed_ticks = false;
    uint64_t ticks_numerator = 0;
    uint64_t ticks_denominator = 1;
    std::string dump_directory; // empty: no dumps
    int64_t dump_every = 1;
};

// Reads the command line (argv[0] is the program) into options, touching no file. False for a
// malformed one, with message saying why (without the program's name in front).
bool headless_parse_options(int argc, char** argv, HeadlessOptions& options, std::string& message);
// Transfers to the screen so far; the frame the program is working on is this plus one.
extern int64_t headless_frames_presented;

// Writes video memory as an 8-bit palette PNG of 320 × 200 with the colour table widened to
// 8 bits. Returns false (errno or libpng having said why) when the file cannot be written.
bool headless_write_frame_png(const char* path);
