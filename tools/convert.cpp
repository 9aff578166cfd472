// rad-convert: turns a mesh in one of the formats assimp reads (OBJ, PLY, STL, OFF, 3DS, Collada,
// glTF, ...) into a model file the loader accepts and the renderer draws from the outside.
// The conversion is tools/mesh_convert.h's; this is its command line and the file it writes,
// which it never leaves behind partly written.
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/platform.h"
#include "tools/mesh_convert.h"
#include "tools/model_file.h"

namespace {

const char* const usage_text =
    "usage: rad-convert INPUT OUTPUT.3d [--size S | --no-fit] [--flip-winding] [--up AXIS]\n"
    "  INPUT           a mesh file assimp reads: OBJ, PLY, STL, OFF, 3DS, Collada, glTF, ...\n"
    "  OUTPUT.3d       the model file to write (rad.3d is the one rad opens by itself)\n"
    "  --size S        centre the mesh and scale it to a largest extent of S (default 160)\n"
    "  --no-fit        keep the coordinates as they are\n"
    "  --flip-winding  reverse every face, for a source whose front faces are its inside\n"
    "  --up AXIS       the source's up, one of x, y, z, -x, -y, -z, turned to the screen's\n"
    "                  up; keep leaves the coordinates as they are. Default: what the file\n"
    "                  says, else its format's convention (z for STL and 3MF, y for the rest)\n"
    "  --version       print the version\n"
    "  --help          print this text\n";

struct Options {
    ConvertOptions convert;
    std::string output;
};

[[noreturn]] void fail_usage(const std::string& message)
{
    std::fprintf(stderr, "rad-convert: %s\n(rad-convert --help lists the options)\n",
                 message.c_str());
    std::exit(2);
}

// Whether argument i is the option name, as "NAME VALUE" (the value is then taken and i moves
// past it) or as "NAME=VALUE"; value receives the value. A missing value is refused.
bool option_value(int argc, char** argv, int& i, const std::string& name, std::string& value)
{
    const std::string arg = argv[i];
    if (arg.rfind(name + "=", 0) == 0) {
        value = arg.substr(name.size() + 1);
        return true;
    }
    if (arg != name)
        return false;
    if (i + 1 >= argc) {
        fail_usage(name + " needs a value");
    }
    value = argv[++i];
    return true;
}

Options parse_options(int argc, char** argv)
{
    Options options;
    std::vector<std::string> files;
    bool seen_size = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(usage_text, stdout);
            std::exit(0);
        }
        if (arg == "--version") {
            std::printf("rad-convert %s\n", platform_version);
            std::exit(0);
        }
        std::string value;
        if (arg == "--no-fit") {
            options.convert.fit = false;
        } else if (arg == "--flip-winding") {
            options.convert.flip_winding = true;
        } else if (option_value(argc, argv, i, "--up", value)) {
            if (!convert_parse_up(value, options.convert.up)) {
                fail_usage("--up takes one of " + std::string(convert_up_words) + ", not '" +
                           value + "'");
            }
        } else if (option_value(argc, argv, i, "--size", value)) {
            char* stop = nullptr;
            const double size = std::strtod(value.c_str(), &stop);
            if (value.empty() || stop != value.c_str() + value.size() || !std::isfinite(size) ||
                std::isspace(static_cast<unsigned char>(value[0]))) {
                fail_usage("--size: '" + value + "' is not a number");
            }
            // The loader keeps the cross product of two edges as 32-bit floats. Up to 1e18 no
            // triangle inside the fitted box overflows it (at most 3 size squared); far below
            // 1e-12 the faces of any ordinary mesh underflow. Past either end sound faces
            // would be dropped as if they had no area.
            if (!(size >= 1e-12 && size <= 1e18)) {
                fail_usage("--size: " + value + " is out of range (1e-12 to 1e18)");
            }
            options.convert.size = size;
            seen_size = true;
        } else if (arg.rfind("--", 0) == 0 && arg.size() > 2) {
            fail_usage("unknown option '" + arg + "'");
        } else {
            files.push_back(arg);
        }
    }
    if (files.size() != 2) {
        fail_usage(files.size() < 2 ? "an input and an output file are needed"
                                    : "unexpected argument '" + files[2] + "'");
    }
    if (seen_size && !options.convert.fit) {
        fail_usage("--size and --no-fit exclude each other");
    }
    options.convert.input = files[0];
    options.output = files[1];
    return options;
}

// A name that is a folder, or ends like one, is not a model file; said before any work is done.
void refuse_folder_output(const std::string& output)
{
    struct stat info {};
    const bool directory = stat(output.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    if (directory || (!output.empty() && output.back() == '/')) {
        std::string inside = output;
        if (inside.back() != '/') {
            inside += '/';
        }
        std::fprintf(stderr,
                     "rad-convert: cannot write %s: it %s a directory; name the model file to "
                     "write, such as %srad.3d\n",
                     output.c_str(), directory ? "is" : "names", inside.c_str());
        std::exit(1);
    }
}

} // namespace

int main(int argc, char** argv)
{
    // A reader that went away is a failed write, reported as such, not a silent end.
    std::signal(SIGPIPE, SIG_IGN);
    const Options options = parse_options(argc, argv);
    refuse_folder_output(options.output);
    const ConvertResult result = convert_mesh(options.convert);
    std::string error;
    const bool written = model_file_write(result.mesh, options.output, error, [](double share) {
        convert_progress_show("writing", share);
    });
    convert_progress_clear();
    if (!written) {
        std::fprintf(stderr, "rad-convert: %s\n", error.c_str());
        return 1;
    }
    // With the model on standard output the report goes beside it, on standard error.
    std::FILE* report = model_file_descriptor_of(options.output) == STDOUT_FILENO ? stderr : stdout;
    convert_report(report, options.convert, result, options.output);
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        std::fprintf(stderr, "rad-convert: cannot write to standard output: %s\n",
                     std::strerror(errno != 0 ? errno : EIO));
        return 1;
    }
    return 0;
}
