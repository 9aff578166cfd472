// What the two Linux programs, rad and rad-headless, share around the core: the command line
// (the model, how to stand a converted mesh upright, --help and --version, and each backend's
// own options), finding or converting the model, and the PNG file of a frame. Only the Linux
// backends include it; the core never does.
#pragma once

#include <string>

#include "platform/platform.h"
#include "tools/mesh_convert.h"

// What the shared part of the command line asked for.
struct DesktopCommand {
    std::string model;      // empty: rad.3d in the current folder
    ConvertOptions convert; // for a mesh that is converted: --up and --flip-winding
    bool convert_asked = false;
};

extern DesktopCommand desktop_command;

// How a backend's option was taken.
enum class DesktopTake {
    unknown,    // not one of the backend's options
    flag,       // taken, without a value
    with_value, // taken with the value that followed it (a missing value is an error)
};

// What each backend says of its program: its name, its own options for the usage line and the
// help, what the help says after the options (the controls, or the script's format), and how
// it takes one of its options into its own record of them (backend_options, as handed to the
// reading below). take gets the argument after the option as value, or null when there is
// none, and fills error (still saying what the option is) when the value is missing or bad.
struct DesktopProgram {
    const char* name;
    const char* summary;  // the first line of the help: what the program is
    const char* synopsis; // the backend's options in the usage line
    const char* options;  // the backend's option lines of the help
    const char* more;     // the text after the options
    DesktopTake (*take)(void* backend_options, const std::string& option, const char* value,
                        std::string& error);
};

// What a command line asks for, as read.
enum class DesktopRead { run, help, version, bad };

// Reads the whole command line (argv[0] is the program) without touching any file: the shared
// options into command, the backend's through program.take into backend_options. For bad,
// message says why, without the program's name in front.
DesktopRead desktop_read_command(int argc, char** argv, const DesktopProgram& program,
                                 void* backend_options, DesktopCommand& command,
                                 std::string& message);

// The program's own command line read so, into desktop_command: --help and --version print and
// end the process with status 0; anything malformed ends it with a message on standard error
// and status 2. From here on the messages name the program.
void desktop_parse_command(int argc, char** argv, const DesktopProgram& program,
                           void* backend_options);
// The name the messages give the program: "rad" until desktop_parse_command says otherwise.
const char* desktop_program_name();

// An argument as a message shows it: printable ASCII as it is, every other byte as \xNN, so
// that no argument can send control sequences to the terminal.
std::string desktop_printable(const std::string& text);

// Ends the process with status 2 after "program: message" and, for a bad option, where the
// options are listed.
[[noreturn]] void desktop_refuse(const std::string& message, bool point_to_help = true);

// What a Linux backend's platform_startup returns for the command: a model file as it is, or a
// mesh of another format converted in memory (its summary printed first, as rad-convert prints
// it), and whether standard output is a terminal. Without a model and without rad.3d, or when
// the mesh cannot be converted, it says why on standard error and ends the process with status
// 1.
PlatformStartup desktop_open_model(const DesktopCommand& command);

// Writes video memory as an 8-bit palette PNG of the 320 x 200 screen with the colour table
// widened to 8 bits as its palette. With exclusive, an existing file is never replaced (the
// write fails with EEXIST). False, with errno or libpng having said why, when it cannot be
// written; a file that was started is then removed.
bool desktop_write_frame_png(const char* path, bool exclusive);
