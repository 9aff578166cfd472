// The model file as the tools write it: a mesh record, its text form and the way it reaches the
// disk (a temporary file beside the target, renamed into place once complete).
// It never checks or repairs geometry: callers hand it a mesh that already satisfies the loader.
#pragma once

#include <array>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

struct ModelVertex {
    float x, y, z, u, v;
};

struct ModelMesh {
    std::vector<ModelVertex> vertices;
    std::vector<std::array<int32_t, 3>> faces;
};

// Called now and then while writing, with the share done in 0..1.
using ModelProgress = std::function<void(double)>;

// Nine significant digits single out every 32-bit float, so the loader's "%f" reads back the
// very value that was written; the text is that of printf's "%.9g".
inline char* model_file_put_float(char* out, char* end, float value)
{
    return std::to_chars(out, end, static_cast<double>(value), std::chars_format::general, 9).ptr;
}

inline char* model_file_put_int(char* out, char* end, int64_t value)
{
    return std::to_chars(out, end, value).ptr;
}

// Writes the whole file to an open stream; false when a write fails (errno tells why).
inline bool model_mesh_write(const ModelMesh& mesh, FILE* stream, const ModelProgress& progress)
{
    std::string chunk;
    constexpr size_t chunk_size = 1 << 20;
    constexpr size_t record_max = 5 * 32 + 8; // five numbers of at most 16 characters, blanks
    chunk.resize(chunk_size + record_max);
    size_t used = 0;
    const size_t total = mesh.vertices.size() + mesh.faces.size();
    size_t done = 0;
    auto flush = [&]() {
        if (used > 0 && std::fwrite(chunk.data(), 1, used, stream) != used) {
            return false;
        }
        used = 0;
        if (progress && total > 0) {
            progress(static_cast<double>(done) / static_cast<double>(total));
        }
        return true;
    };
    auto room = [&]() { return used >= chunk_size ? flush() : true; };

    char* base = chunk.data();
    char* end = base + chunk.size();
    {
        char* p = base + used;
        p = model_file_put_int(p, end, static_cast<int64_t>(mesh.vertices.size()));
        *p++ = ' ';
        p = model_file_put_int(p, end, static_cast<int64_t>(mesh.faces.size()));
        *p++ = '\n';
        used = static_cast<size_t>(p - base);
    }
    for (const ModelVertex& vertex : mesh.vertices) {
        char* p = base + used;
        const float values[5] = {vertex.x, vertex.y, vertex.z, vertex.u, vertex.v};
        for (int k = 0; k < 5; ++k) {
            p = model_file_put_float(p, end, values[k]);
            *p++ = k == 4 ? '\n' : ' ';
        }
        used = static_cast<size_t>(p - base);
        ++done;
        if (!room()) {
            return false;
        }
    }
    for (const auto& face : mesh.faces) {
        char* p = base + used;
        for (int k = 0; k < 3; ++k) {
            p = model_file_put_int(p, end, face[k]);
            *p++ = k == 2 ? '\n' : ' ';
        }
        used = static_cast<size_t>(p - base);
        ++done;
        if (!room()) {
            return false;
        }
    }
    if (!flush()) {
        return false;
    }
    return std::fflush(stream) == 0 && !std::ferror(stream);
}

// The temporary file of a write in progress, removed by the signal handler if the user stops
// the program before the rename. Only async-signal-safe calls touch it there.
inline char model_file_pending[4096];

inline void model_file_on_signal(int signal_number)
{
    if (model_file_pending[0] != '\0') {
        unlink(model_file_pending);
    }
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

// Writes the mesh to path through a temporary file in the same directory and renames it over
// path only when every byte is on disk, so a failed or interrupted run leaves no half-written
// model and no stray temporary. On failure error holds "cannot write PATH: reason".
inline bool model_file_write(const ModelMesh& mesh, const std::string& path, std::string& error,
                             const ModelProgress& progress = {})
{
    std::string temp = path + ".tmp-XXXXXX";
    if (temp.size() >= sizeof model_file_pending) {
        error = "cannot write " + path + ": the name is too long";
        return false;
    }
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back('\0');
    const int fd = mkstemp(name.data());
    if (fd < 0) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    std::memcpy(model_file_pending, name.data(), name.size());
    std::signal(SIGINT, model_file_on_signal);
    std::signal(SIGTERM, model_file_on_signal);
    std::signal(SIGHUP, model_file_on_signal);

    auto fail = [&](int code) {
        error = "cannot write " + path + ": " + std::strerror(code);
        unlink(name.data());
        model_file_pending[0] = '\0';
        return false;
    };
    // mkstemp makes the file private; a model is an ordinary file, readable as the umask allows.
    const mode_t mask = umask(0);
    umask(mask);
    if (fchmod(fd, static_cast<mode_t>(0666 & ~mask)) != 0) {
        const int code = errno;
        close(fd);
        return fail(code);
    }
    FILE* stream = fdopen(fd, "wb");
    if (stream == nullptr) {
        const int code = errno;
        close(fd);
        return fail(code);
    }
    errno = 0;
    bool written = model_mesh_write(mesh, stream, progress);
    int code = errno != 0 ? errno : EIO;
    if (written && fsync(fileno(stream)) != 0) {
        written = false;
        code = errno;
    }
    if (std::fclose(stream) != 0 && written) {
        written = false;
        code = errno;
    }
    if (!written) {
        return fail(code);
    }
    if (std::rename(name.data(), path.c_str()) != 0) {
        return fail(errno);
    }
    model_file_pending[0] = '\0';
    return true;
}
