// RAD.EXE's switches, the test mode that mirrors rad-headless: /INPUT:FILE (the same script),
// /FRAMES:N, /TICKS:T, /DUMP:DIR and /EVERY:K, names in either case. Without switches the run is
// the interactive program on the real mouse and keyboard. A bad switch is refused here, before
// the program starts, with one line on standard error (the screen, whatever is redirected) and
// exit status 2.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/dos/backend.h"
#include "platform/dos/dos.h"
#include "platform/platform.h"
#include "platform/script.h"

DosSettings dos_settings;

namespace {

const char usage_text[] =
    "usage: RAD.EXE [/INPUT:FILE] [/FRAMES:N] [/TICKS:T] [/DUMP:DIR] [/EVERY:K]";

char upper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Whether word starts with "/NAME:" in any case; value then points behind the colon.
bool switch_named(const char* word, const char* name, const char** value)
{
    if (word[0] != '/' && word[0] != '-')
        return false;
    size_t i = 0;
    for (; name[i] != '\0'; ++i)
        if (upper(word[1 + i]) != name[i])
            return false;
    if (word[1 + i] != ':')
        return false;
    *value = word + 2 + i;
    return true;
}

// "D", "D.", "D.D" or ".D": up to nine digits before the point and nine after, as
// rad-headless reads --ticks-per-frame.
bool parse_ticks(const char* text, uint64_t& numerator, uint64_t& denominator)
{
    const char* point = std::strchr(text, '.');
    const size_t whole = point != nullptr ? static_cast<size_t>(point - text) : std::strlen(text);
    const size_t fraction = point != nullptr ? std::strlen(point + 1) : 0;
    if ((whole == 0 && fraction == 0) || whole > 9 || fraction > 9)
        return false;
    numerator = 0;
    denominator = 1;
    for (size_t i = 0; text[i] != '\0'; ++i) {
        if (text + i == point)
            continue;
        if (text[i] < '0' || text[i] > '9')
            return false;
        numerator = numerator * 10 + static_cast<uint64_t>(text[i] - '0');
    }
    for (size_t i = 0; i < fraction; ++i)
        denominator *= 10;
    return true;
}

bool is_directory(const char* path)
{
    const size_t length = std::strlen(path);
    if (length == 0 || length >= 100)
        return false;
    // "C:\" and "." name directories that the attribute call does not report on every DOS.
    if (std::strcmp(path, ".") == 0 ||
        (length == 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/')))
        return true;
    std::memcpy(dos_buffer(), path, length + 1);
    DosRegisters r{};
    r.eax = 0x4300;
    r.ds = dos_boot->buffer_segment;
    r.edx = 0;
    dos_call(0x21, r);
    return (r.eflags & dos_carry_flag) == 0 && (r.ecx & 0x10) != 0;
}

void mouse_reset()
{
    // A vector left at zero would jump to address 0: ask only when a driver has hooked it.
    const uint32_t vector = *dos_linear<const uint32_t>(0x33 * 4);
    if (vector == 0)
        return;
    DosRegisters r{};
    r.eax = 0;
    dos_call(0x33, r);
    dos_settings.mouse_present = (r.eax & 0xFFFF) == 0xFFFF;
}

} // namespace

void dos_refuse(const char* format, ...)
{
    std::fputs("RAD.EXE: ", stderr);
    va_list arguments;
    va_start(arguments, format);
    std::vfprintf(stderr, format, arguments);
    va_end(arguments);
    std::fputs("\n", stderr);
    std::exit(dos_exit_bad_usage);
}

PlatformStartup platform_startup(int argc, char** argv)
{
    DosSettings& settings = dos_settings;
    platform_script_init(settings.script);
    settings.ticks_denominator = 1;
    settings.dump_every = 1;
    const char* script_path = nullptr;
    int64_t frames = 0; // 0: not given
    for (int i = 1; i < argc; ++i) {
        const char* word = argv[i];
        const char* value = nullptr;
        if (std::strcmp(word, "/?") == 0 || std::strcmp(word, "/H") == 0 ||
            std::strcmp(word, "/h") == 0) {
            std::printf("%s\n", usage_text);
            std::exit(0);
        }
        settings.test_mode = true;
        if (switch_named(word, "INPUT", &value)) {
            if (*value == '\0')
                dos_refuse("/INPUT: needs a file name\n%s", usage_text);
            script_path = value;
        } else if (switch_named(word, "FRAMES", &value)) {
            if (!platform_parse_integer(value, std::strlen(value), 1, platform_script_largest_frame,
                                        frames))
                dos_refuse("/FRAMES: needs a whole number from 1 to %lld, not '%s'",
                           static_cast<long long>(platform_script_largest_frame), value);
        } else if (switch_named(word, "TICKS", &value)) {
            if (!parse_ticks(value, settings.ticks_numerator, settings.ticks_denominator))
                dos_refuse("/TICKS: needs a decimal number from 0 (such as 1 or 0.5, at most nine "
                           "digits either side of the point), not '%s'",
                           value);
            settings.fixed_ticks = true;
        } else if (switch_named(word, "DUMP", &value)) {
            if (!is_directory(value))
                dos_refuse("/DUMP: needs an existing directory; '%s' is not one", value);
            std::memcpy(settings.dump_directory, value, std::strlen(value) + 1);
        } else if (switch_named(word, "EVERY", &value)) {
            if (!platform_parse_integer(value, std::strlen(value), 1, platform_script_largest_frame,
                                        settings.dump_every))
                dos_refuse("/EVERY: needs a whole number from 1 on, not '%s'", value);
        } else {
            dos_refuse("unknown switch '%s'\n%s", word, usage_text);
        }
    }
    if (script_path != nullptr) {
        // CON would hold the start until someone types; the other devices may never end.
        char reason[128];
        if (!platform_file_check(script_path, reason, sizeof reason))
            dos_refuse("cannot read the input script '%s': %s", script_path, reason);
        if (!platform_script_load(settings.script, script_path))
            dos_refuse("%s", settings.script.error);
    }
    platform_script_finish(settings.script, frames);
    if (!settings.test_mode)
        mouse_reset();
    // The model is rad.3d in the current directory. The switch to graphics mode and back clears the
    // text screen, so no progress line stands there to be ended before the report.
    return PlatformStartup{platform_default_model, nullptr, false};
}
