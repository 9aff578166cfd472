// The headless harness's command line and input script, read once before the program starts.
// Anything malformed is refused here with a message on standard error and exit status 2; the
// program itself never sees a bad option. Reading the command line touches no file; only the
// making of the dump directory, the checks of the script and the finding of the model that
// follow it do. The script's format is platform/script.h's.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/desktop/desktop.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "platform/script.h"

HeadlessSettings headless_settings = [] {
    HeadlessSettings settings;
    platform_script_init(settings.script);
    return settings;
}();

namespace {

constexpr int64_t largest_frame = platform_script_largest_frame;

// "rad-headless: ..." on standard error and status 2, as for every bad option.
[[noreturn]] void refuse(const std::string& message)
{
    desktop_refuse(message);
}

bool parse_integer(const std::string& text, int64_t low, int64_t high, int64_t& value)
{
    return platform_parse_integer(text.c_str(), text.size(), low, high, value);
}

// "D", "D.", "D.D" or ".D": up to nine digits before the point and nine after.
bool parse_ticks_per_frame(const std::string& text, uint64_t& numerator, uint64_t& denominator)
{
    const size_t point = text.find('.');
    const std::string whole = text.substr(0, point);
    const std::string fraction = point == std::string::npos ? "" : text.substr(point + 1);
    if ((whole.empty() && fraction.empty()) || whole.size() > 9 || fraction.size() > 9)
        return false;
    const auto all_digits = [](const std::string& s) {
        return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (!all_digits(whole) || !all_digits(fraction))
        return false;
    numerator = 0;
    denominator = 1;
    for (const char c : whole + fraction)
        numerator = numerator * 10 + static_cast<uint64_t>(c - '0');
    for (size_t i = 0; i < fraction.size(); ++i)
        denominator *= 10;
    return true;
}

// --dump DIR: made when it is missing, with any missing folders above it.
bool make_dump_directory(const std::string& path, std::string& error)
{
    std::error_code made;
    std::filesystem::create_directories(path, made);
    std::error_code ignored;
    if (std::filesystem::is_directory(path, ignored))
        return true;
    if (std::filesystem::exists(path, ignored))
        error = "--dump needs a directory; '" + desktop_printable(path) + "' is not one";
    else
        error = "--dump: cannot make the directory '" + desktop_printable(path) +
                "': " + made.message();
    return false;
}

DesktopTake take_option(void* backend_options, const std::string& option, const char* value,
                        std::string& error);

} // namespace

const DesktopProgram headless_program = {
    "rad-headless",
    "The program on an emulated screen, with input from a script: the same start-up, frames,\n"
    "report and exit status as rad, without a window.",
    "[--input FILE] [--frames N] [--ticks-per-frame T] [--dump DIR] [--every K]",
    "  --input FILE       the input script: one event a line, frames counted from 1 (below)\n"
    "  --frames N         Escape is typed before frame N, behind every key typed up to then\n"
    "                     (default: the last frame the script names, or 1)\n"
    "  --ticks-per-frame T  the tick count is floor(k T) after k frames (T such as 1 or 0.5),\n"
    "                     so the report is the same on every machine; default: the real clock\n"
    "  --dump DIR         write DIR/frame-NNNNNN.png (made when missing), an 8-bit palette PNG\n"
    "                     of the 320 x 200 screen, after every K-th frame\n"
    "  --every K          the K of --dump (default 1)\n",
    "\nScript events (a word starting with # begins a comment; blank lines are ignored):\n"
    "  F move DX DY       the mouse moves by DX, DY mickeys before frame F reads it\n"
    "  F buttons B        from frame F on the button word is B (left 1, right 2, middle 4)\n"
    "  F key CODE         character CODE (0-255) is typed before frame F\n"
    "  F type TEXT        each character of TEXT (one word) is typed before frame F\n"
    "The program's controls are rad's (rad --help lists them): the script types the keys and\n"
    "moves the mouse a user would.\n",
    take_option};

namespace {

DesktopTake take_option(void* backend_options, const std::string& option, const char* value,
                        std::string& error)
{
    HeadlessOptions& options = *static_cast<HeadlessOptions*>(backend_options);
    if (option != "--input" && option != "--frames" && option != "--ticks-per-frame" &&
        option != "--dump" && option != "--every")
        return DesktopTake::unknown;
    if (value == nullptr) {
        error = option + " needs a value";
        return DesktopTake::with_value;
    }
    const std::string text = value;
    if (option == "--input") {
        options.script_path = text;
    } else if (option == "--frames") {
        if (!parse_integer(text, 1, largest_frame, options.frames))
            error = "--frames needs a whole number from 1 to " + std::to_string(largest_frame) +
                    ", not '" + desktop_printable(text) + "'";
    } else if (option == "--ticks-per-frame") {
        if (!parse_ticks_per_frame(text, options.ticks_numerator, options.ticks_denominator))
            error = "--ticks-per-frame needs a decimal number from 0 (such as 1 or 0.5, at most "
                    "nine digits either side of the point), not '" +
                    desktop_printable(text) + "'";
        options.fixed_ticks = true;
    } else if (option == "--dump") {
        options.dump_directory = text;
    } else if (!parse_integer(text, 1, largest_frame, options.dump_every)) {
        error = "--every needs a whole number from 1 on, not '" + desktop_printable(text) + "'";
    }
    return DesktopTake::with_value;
}

} // namespace

PlatformStartup platform_startup(int argc, char** argv)
{
    platform_process_startup("rad-headless");
    HeadlessOptions options;
    desktop_parse_command(argc, argv, headless_program, &options);
    HeadlessSettings& settings = headless_settings;
    std::string error;
    if (!options.dump_directory.empty() && !make_dump_directory(options.dump_directory, error))
        refuse(error);
    settings.fixed_ticks = options.fixed_ticks;
    settings.ticks_numerator = options.ticks_numerator;
    settings.ticks_denominator = options.ticks_denominator;
    settings.dump_directory = options.dump_directory;
    settings.dump_every = options.dump_every;
    PlatformScript& script = settings.script;
    const std::string& script_path = options.script_path;
    if (!script_path.empty()) {
        // A FIFO would hold the start until something writes to it; a device may never end.
        char reason[128];
        if (!platform_file_check(script_path.c_str(), reason, sizeof reason))
            desktop_refuse("cannot read the input script '" + desktop_printable(script_path) +
                               "': " + reason,
                           false);
        if (!platform_script_load(script, script_path.c_str()))
            desktop_refuse(script.error, false);
    }
    platform_script_finish(script, options.frames);
    // Last, so that a bad option or script is refused before the model is looked for.
    return desktop_open_model(desktop_command);
}
