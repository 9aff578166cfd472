// The DOS backend's own state, shared by its files: whether the run is the test mode, what its
// switches asked for and how far the program has got. Only platform/dos/ includes it.
#pragma once

#include <cstdint>

#include "platform/script.h"

struct DosSettings {
    bool test_mode; // any switch given: scripted input, fixed ticks if asked, dumps
    PlatformScript script;
    bool fixed_ticks;
    uint64_t ticks_numerator; // ticks per frame as an exact fraction
    uint64_t ticks_denominator;
    char dump_directory[128]; // empty: no dumps
    int64_t dump_every;
    bool mouse_present;
};

extern DosSettings dos_settings;
// Transfers to the screen so far; the frame the program is working on is this plus one.
extern int64_t dos_frames_presented;

inline constexpr int dos_exit_bad_usage = 2;

// Prints "RAD.EXE: " and the message on standard output (where DOS can redirect it) and ends
// the process with status 2.
[[noreturn]] void dos_refuse(const char* format, ...) __attribute__((format(printf, 1, 2)));
