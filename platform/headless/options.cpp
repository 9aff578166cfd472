// The headless harness's command line and input script, read once before the program starts.
// Anything malformed is refused here with a message on standard error and exit status 2; the
// program itself never sees a bad option.
//
// Script lines: "F move DX DY", "F buttons B", "F key CODE", "F type TEXT". A word that begins
// with '#' starts a comment running to the end of the line, so '#' can still be typed inside
// TEXT or with "key 35".
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "platform/platform.h"

HeadlessSettings headless_settings;

namespace {

constexpr int exit_bad_usage = 2;
constexpr int64_t largest_frame = INT32_MAX;

const char usage_text[] =
    "usage: rad-headless [--input FILE] [--frames N] [--ticks-per-frame T] [--dump DIR] "
    "[--every K]\n";

[[noreturn]] void refuse(const std::string& message)
{
    std::fprintf(stderr, "rad-headless: %s\n", message.c_str());
    std::exit(exit_bad_usage);
}

// A whole decimal number with an optional sign, every character used, within [low, high].
bool parse_integer(const std::string& text, int64_t low, int64_t high, int64_t& value)
{
    if (text.empty())
        return false;
    size_t position = 0;
    if (text[0] == '-' || text[0] == '+')
        position = 1;
    if (position == text.size())
        return false;
    int64_t magnitude = 0;
    for (; position < text.size(); ++position) {
        const char c = text[position];
        if (c < '0' || c > '9')
            return false;
        magnitude = magnitude * 10 + (c - '0');
        // Past every accepted bound already; stopping here keeps the sum from overflowing.
        if (magnitude > (int64_t{1} << 40))
            return false;
    }
    value = text[0] == '-' ? -magnitude : magnitude;
    return value >= low && value <= high;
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

std::vector<std::string> split_words(const std::string& line)
{
    std::vector<std::string> words;
    std::istringstream stream(line);
    std::string word;
    while (stream >> word) {
        if (word[0] == '#')
            break;
        words.push_back(word);
    }
    return words;
}

void read_script(const std::string& path)
{
    std::ifstream file(path);
    if (!file)
        refuse("cannot read the input script '" + path + "': " + std::strerror(errno));
    std::string line;
    int64_t line_number = 0;
    while (std::getline(file, line)) {
        ++line_number;
        const std::string where = path + ":" + std::to_string(line_number) + ": ";
        const std::vector<std::string> words = split_words(line);
        if (words.empty())
            continue;
        int64_t frame = 0;
        if (!parse_integer(words[0], 1, largest_frame, frame))
            refuse(where + "'" + words[0] + "' is not a frame number (a whole number from 1 to " +
                   std::to_string(largest_frame) + ")");
        if (words.size() < 2)
            refuse(where + "an event (move, buttons, key or type) must follow the frame number");
        const std::string& verb = words[1];
        const auto want_arguments = [&](size_t count, const char* shape) {
            if (words.size() != count + 2)
                refuse(where + "expected \"F " + shape + "\"");
        };
        if (verb == "move") {
            want_arguments(2, "move DX DY");
            int64_t dx = 0;
            int64_t dy = 0;
            if (!parse_integer(words[2], INT32_MIN, INT32_MAX, dx) ||
                !parse_integer(words[3], INT32_MIN, INT32_MAX, dy))
                refuse(where + "move takes two whole numbers of mickeys");
            headless_settings.events.push_back({frame, HeadlessEventKind::move,
                                                static_cast<int32_t>(dx),
                                                static_cast<int32_t>(dy)});
        } else if (verb == "buttons") {
            want_arguments(1, "buttons B");
            int64_t word = 0;
            if (!parse_integer(words[2], 0, 65535, word))
                refuse(where + "buttons takes a button word from 0 to 65535 (left 1, right 2, "
                               "middle 4)");
            headless_settings.events.push_back(
                {frame, HeadlessEventKind::buttons, static_cast<int32_t>(word), 0});
        } else if (verb == "key") {
            want_arguments(1, "key CODE");
            int64_t code = 0;
            if (!parse_integer(words[2], 0, 255, code))
                refuse(where + "key takes a character code from 0 to 255");
            headless_settings.events.push_back(
                {frame, HeadlessEventKind::key, static_cast<int32_t>(code), 0});
        } else if (verb == "type") {
            want_arguments(1, "type TEXT (one word, no spaces)");
            for (const char c : words[2])
                headless_settings.events.push_back(
                    {frame, HeadlessEventKind::key, static_cast<uint8_t>(c), 0});
        } else {
            refuse(where + "unknown event '" + verb + "' (expected move, buttons, key or type)");
        }
    }
    if (file.bad())
        refuse("cannot read the input script '" + path + "': " + std::strerror(errno));
}

} // namespace

void platform_startup(int argc, char** argv)
{
    std::string script_path;
    int64_t frames = 0; // 0: not given
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--help" || option == "-h") {
            std::fputs(usage_text, stdout);
            std::exit(0);
        }
        if (option != "--input" && option != "--frames" && option != "--ticks-per-frame" &&
            option != "--dump" && option != "--every")
            refuse("unknown option '" + option + "'\n" + usage_text);
        if (i + 1 == argc)
            refuse(option + " needs a value\n" + usage_text);
        const std::string value = argv[++i];
        if (option == "--input") {
            script_path = value;
        } else if (option == "--frames") {
            if (!parse_integer(value, 1, largest_frame, frames))
                refuse("--frames needs a whole number from 1 to " + std::to_string(largest_frame) +
                       ", not '" + value + "'");
        } else if (option == "--ticks-per-frame") {
            if (!parse_ticks_per_frame(value, headless_settings.ticks_numerator,
                                       headless_settings.ticks_denominator))
                refuse("--ticks-per-frame needs a decimal number from 0 (such as 1 or 0.5, at "
                       "most nine digits either side of the point), not '" +
                       value + "'");
            headless_settings.fixed_ticks = true;
        } else if (option == "--dump") {
            struct stat status {};
            if (stat(value.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
                refuse("--dump needs an existing directory; '" + value + "' is not one");
            headless_settings.dump_directory = value;
        } else {
            if (!parse_integer(value, 1, largest_frame, headless_settings.dump_every))
                refuse("--every needs a whole number from 1 on, not '" + value + "'");
        }
    }
    if (!script_path.empty())
        read_script(script_path);
    std::stable_sort(
        headless_settings.events.begin(), headless_settings.events.end(),
        [](const HeadlessEvent& a, const HeadlessEvent& b) { return a.frame < b.frame; });
    if (frames != 0)
        headless_settings.escape_frame = frames;
    else if (!headless_settings.events.empty())
        headless_settings.escape_frame = headless_settings.events.back().frame;
}
