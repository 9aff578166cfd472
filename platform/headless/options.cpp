// The headless harness's command line and input script, read once before the program starts.
// Anything malformed is refused here with a message on standard error and exit status 2; the
// program itself never sees a bad option. Reading the command line touches no file; only the
// checks of the dump directory and the script that follow it do. The script's format is
// platform/script.h's.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "platform/script.h"

HeadlessSettings headless_settings = [] {
    HeadlessSettings settings;
    platform_script_init(settings.script);
    return settings;
}();

namespace {

constexpr int exit_bad_usage = 2;
constexpr int64_t largest_frame = platform_script_largest_frame;

const char usage_text[] =
    "usage: rad-headless [--input FILE] [--frames N] [--ticks-per-frame T] [--dump DIR] "
    "[--every K]\n";

[[noreturn]] void refuse(const std::string& message)
{
    std::fprintf(stderr, "rad-headless: %s\n", message.c_str());
    std::exit(exit_bad_usage);
}

// An argument as a message shows it: printable ASCII as it is, every other byte as \xNN, so
// that no argument can send control sequences to the terminal.
std::string printable(const std::string& text)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string shown;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7f) {
            shown += c;
        } else {
            shown += "\\x";
            shown += digits[byte >> 4];
            shown += digits[byte & 0xF];
        }
    }
    return shown;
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

} // namespace

bool headless_parse_options(int argc, char** argv, HeadlessOptions& options, std::string& message)
{
    options = HeadlessOptions{};
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--help" || option == "-h") {
            options.help = true;
            return true;
        }
        if (option != "--input" && option != "--frames" && option != "--ticks-per-frame" &&
            option != "--dump" && option != "--every") {
            message = "unknown option '" + printable(option) + "'\n" + usage_text;
            return false;
        }
        if (i + 1 == argc) {
            message = option + " needs a value\n" + usage_text;
            return false;
        }
        const std::string value = argv[++i];
        if (option == "--input") {
            options.script_path = value;
        } else if (option == "--frames") {
            if (!parse_integer(value, 1, largest_frame, options.frames)) {
                message = "--frames needs a whole number from 1 to " +
                          std::to_string(largest_frame) + ", not '" + printable(value) + "'";
                return false;
            }
        } else if (option == "--ticks-per-frame") {
            if (!parse_ticks_per_frame(value, options.ticks_numerator, options.ticks_denominator)) {
                message = "--ticks-per-frame needs a decimal number from 0 (such as 1 or 0.5, at "
                          "most nine digits either side of the point), not '" +
                          printable(value) + "'";
                return false;
            }
            options.fixed_ticks = true;
        } else if (option == "--dump") {
            options.dump_directory = value;
        } else if (!parse_integer(value, 1, largest_frame, options.dump_every)) {
            message = "--every needs a whole number from 1 on, not '" + printable(value) + "'";
            return false;
        }
    }
    return true;
}

void platform_startup(int argc, char** argv)
{
    platform_process_startup("rad-headless");
    HeadlessOptions options;
    std::string message;
    if (!headless_parse_options(argc, argv, options, message))
        refuse(message);
    if (options.help) {
        std::fputs(usage_text, stdout);
        std::exit(0);
    }
    HeadlessSettings& settings = headless_settings;
    if (!options.dump_directory.empty()) {
        struct stat status {};
        if (stat(options.dump_directory.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
            refuse("--dump needs an existing directory; '" + printable(options.dump_directory) +
                   "' is not one");
    }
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
            refuse("cannot read the input script '" + script_path + "': " + reason);
        if (!platform_script_load(script, script_path.c_str()))
            refuse(script.error);
    }
    platform_script_finish(script, options.frames);
}
