// Finds the model a Linux program shows: a .3d model file goes to the loader as it is; a mesh
// of another format is converted in memory, with rad-convert's code and defaults, into the
// same text a model file holds, which the loader then reads from memory. Nothing is written
// to the disk.
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/desktop/desktop.h"
#include "tools/model_file.h"

namespace {

[[noreturn]] void fail(const std::string& message)
{
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", desktop_program_name(), message.c_str());
    std::exit(1);
}

std::string current_folder()
{
    char buffer[4096];
    if (getcwd(buffer, sizeof buffer) == nullptr)
        return "the current folder";
    return buffer;
}

// A model file by its name: .3d, or no extension at all (which the loader reads as one).
bool is_model_file_name(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = base.find_last_of('.');
    if (dot == std::string::npos || dot == 0)
        return true;
    std::string extension = base.substr(dot + 1);
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension == "3d";
}

[[noreturn]] void fail_no_default_model()
{
    const char* name = desktop_program_name();
    fail(std::string("no model to show: there is no ") + platform_default_model + " in " +
         current_folder() + ".\n  Name one:           " + name +
         " MODEL   (a .3d model file, or a mesh such as OBJ, PLY, STL or OFF)\n"
         "  or make one here:   rad-mkmodel knot --output rad.3d\n"
         "  or convert a mesh:  rad-convert MESH rad.3d\n"
         "  (the tools are built beside " +
         name + ", in build/tools/; the source's models/ folder has a rad.3d)");
}

// The converted mesh as the text of a model file, in a stream the loader reads like a file.
std::FILE* model_text_stream(const ModelMesh& mesh)
{
    char* text = nullptr;
    size_t size = 0;
    std::FILE* writer = open_memstream(&text, &size);
    if (writer == nullptr)
        fail(std::string("cannot hold the converted model in memory: ") + std::strerror(errno));
    errno = 0;
    const bool written = model_mesh_write(mesh, writer, nullptr);
    const int error = errno != 0 ? errno : ENOMEM;
    if (std::fclose(writer) != 0 || !written)
        fail(std::string("cannot hold the converted model in memory: ") + std::strerror(error));
    // The text stays for the whole run, as the object does: the process's end reclaims both.
    std::FILE* reader = fmemopen(text, size, "r");
    if (reader == nullptr)
        fail(std::string("cannot read the converted model from memory: ") + std::strerror(errno));
    return reader;
}

} // namespace

PlatformStartup desktop_open_model(const DesktopCommand& command)
{
    PlatformStartup startup = {platform_default_model, nullptr, isatty(STDOUT_FILENO) == 1};
    // The name lives as long as the command, which is the whole run.
    if (command.model.empty()) {
        struct stat info {};
        if (stat(platform_default_model, &info) != 0 && errno == ENOENT)
            fail_no_default_model();
        if (command.convert_asked)
            desktop_refuse("--up and --flip-winding turn a mesh that is converted; " +
                           std::string(platform_default_model) + " is a model file, read as it is");
        return startup;
    }
    startup.model_file_name = command.model.c_str();
    if (is_model_file_name(command.model)) {
        if (command.convert_asked)
            desktop_refuse("--up and --flip-winding turn a mesh that is converted; " +
                           command.model + " is a model file, read as it is");
        return startup;
    }
    convert_set_program_name(desktop_program_name());
    ConvertOptions options = command.convert;
    options.input = command.model;
    const ConvertResult result = convert_mesh(options);
    convert_progress_clear();
    convert_report(stdout, options, result, "memory");
    startup.model_stream = model_text_stream(result.mesh);
    return startup;
}
