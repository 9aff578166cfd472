// The Linux programs' shared command line: MODEL, --up, --flip-winding, --help and --version,
// with the backend's own options handed to it. It decides nothing about the run itself and
// reads no file.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/desktop/desktop.h"

// Arguments are read in one left-to-right pass by desktop_read_command, which hands back a verdict
// and a message instead of printing or exiting. desktop_parse_command acts on that verdict: it
// prints and exits, refuses, or returns to its caller with this record filled. Options not handled
// here go to the program's take callback, which writes to the backend's own record. The program
// being run is remembered before reading starts, so even a refusal of the first argument carries
// its name.
DesktopCommand desktop_command;

namespace {

// The program whose command line was read; until then, messages name rad.
const DesktopProgram* current_program;

constexpr int exit_bad_usage = 2;

const char shared_synopsis[] = "[--up AXIS] [--flip-winding] [MODEL]";

const char shared_options[] =
    "  MODEL              the model to show: a .3d model file as it is, or a mesh in any format\n"
    "                     rad-convert reads (OBJ, PLY, STL, OFF, glTF, Collada, 3DS, ...),\n"
    "                     converted in memory as rad-convert converts it. Default: rad.3d in\n"
    "                     the current folder\n"
    "  --up AXIS          a converted mesh's up, one of x, y, z, -x, -y, -z, turned to the\n"
    "                     screen's up; keep leaves it as it is. Default: what the file says,\n"
    "                     else its format's convention (z for STL and 3MF, y for the rest)\n"
    "  --flip-winding     turn a converted mesh inside out, for one wound the other way round\n"
    "  --version          print the version\n"
    "  --help             print this text\n";

void print_help(const DesktopProgram& program)
{
    // The third string is only a separator: a space when the backend has a synopsis of its own,
    // nothing when it is empty, so the usage line never shows a double space there.
    std::printf("usage: %s %s%s%s\n%s\n\n", program.name, program.synopsis,
                program.synopsis[0] != '\0' ? " " : "", shared_synopsis, program.summary);
    std::fputs(program.options, stdout);
    std::fputs(shared_options, stdout);
    std::fputs(program.more, stdout);
}

// "--name=value" is taken as "--name value".
void split_value(const std::string& argument, std::string& option, std::string& inline_value,
                 bool& has_inline)
{
    // Only the first equals sign splits, so "--name=a=b" gives the value "a=b". "--name=" still
    // sets has_inline, with an empty value, which differs from having no value. An argument
    // without the two dashes stays whole.
    const size_t equals = argument.find('=');
    has_inline = argument.rfind("--", 0) == 0 && equals != std::string::npos;
    option = has_inline ? argument.substr(0, equals) : argument;
    inline_value = has_inline ? argument.substr(equals + 1) : std::string();
}

} // namespace

std::string desktop_printable(const std::string& text)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string shown;
    for (const char c : text) {
        // Where char is signed, bytes from 0x80 up are negative and would index before the digits
        // table; the cast prevents that. An escape byte, 0x1B, gives digits 1 and 11 and is shown
        // as \x1B.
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

const char* desktop_program_name()
{
    return current_program != nullptr ? current_program->name : "rad";
}

[[noreturn]] void desktop_refuse(const std::string& message, bool point_to_help)
{
    std::fprintf(stderr, "%s: %s\n", desktop_program_name(), message.c_str());
    if (point_to_help)
        std::fprintf(stderr, "(%s --help lists the options)\n", desktop_program_name());
    std::exit(exit_bad_usage);
}

DesktopRead desktop_read_command(int argc, char** argv, const DesktopProgram& program,
                                 void* backend_options, DesktopCommand& command,
                                 std::string& message)
{
    // Starting from defaults drops anything left by an earlier read. On help, version or bad,
    // command may hold the options read up to that point.
    command = DesktopCommand{};
    bool options_end = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // The empty test must come before argument[0] is examined. A lone "-" counts as a model
        // name, and after "--" so does everything else, even names starting with a dash.
        if (options_end || argument.empty() || argument[0] != '-' || argument == "-") {
            if (!command.model.empty()) {
                message = "one model at a time: '" + desktop_printable(command.model) + "' and '" +
                          desktop_printable(argument) + "'";
                return DesktopRead::bad;
            }
            command.model = argument;
            continue;
        }
        if (argument == "--") {
            options_end = true;
            continue;
        }
        // The answer is immediate, so later arguments go unchecked: "--help --bogus" gives help,
        // while an unknown option placed before --help is reported as bad.
        if (argument == "--help" || argument == "-h")
            return DesktopRead::help;
        if (argument == "--version")
            return DesktopRead::version;
        std::string option;
        std::string inline_value;
        bool has_inline = false;
        split_value(argument, option, inline_value, has_inline);
        // The next argument is offered even if it starts with a dash, which is what lets "--up -z"
        // work. It is not consumed yet: i moves only once an option has claimed it. An inline
        // value points into a string that dies with this iteration, so a callback must copy what
        // it keeps.
        const char* value =
            has_inline ? inline_value.c_str() : (i + 1 < argc ? argv[i + 1] : nullptr);
        if (option == "--flip-winding" && !has_inline) {
            command.convert.flip_winding = true;
            command.convert_asked = true;
            continue;
        }
        if (option == "--up") {
            if (value == nullptr) {
                message = "--up needs a value";
                return DesktopRead::bad;
            }
            if (!convert_parse_up(value, command.convert.up)) {
                message = "--up takes one of " + std::string(convert_up_words) + ", not '" +
                          desktop_printable(value) + "'";
                return DesktopRead::bad;
            }
            command.convert_asked = true;
            // "--up z" uses two arguments and "--up=z" one, so only the first form skips ahead.
            i += has_inline ? 0 : 1;
            continue;
        }
        std::string error;
        const DesktopTake taken = program.take(backend_options, option, value, error);
        // Testing this before error means an unknown option gets the general message whatever the
        // callback wrote. A flag given as "--flag=x" is refused too, though take has by then
        // already run on backend_options.
        if (taken == DesktopTake::unknown || (taken == DesktopTake::flag && has_inline)) {
            message = "unknown option '" + desktop_printable(argument) + "'";
            return DesktopRead::bad;
        }
        if (!error.empty()) {
            message = error;
            return DesktopRead::bad;
        }
        if (taken == DesktopTake::with_value && !has_inline)
            ++i;
    }
    return DesktopRead::run;
}

void desktop_parse_command(int argc, char** argv, const DesktopProgram& program,
                           void* backend_options)
{
    // Only the address is kept, so program must outlive every later message that names it.
    current_program = &program;
    std::string message;
    switch (desktop_read_command(argc, argv, program, backend_options, desktop_command, message)) {
    case DesktopRead::help:
        print_help(program);
        std::exit(0);
    case DesktopRead::version:
        std::printf("%s %s\n", program.name, platform_version);
        std::exit(0);
    case DesktopRead::bad:
        // No break is needed, since desktop_refuse does not return.
        desktop_refuse(message);
    case DesktopRead::run:
        break;
    }
}
