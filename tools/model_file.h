// The model file as the tools write it: a mesh record, its text form and the way it reaches the
// output (a temporary file beside a regular file, renamed into place once complete; a FIFO, a
// device or a descriptor written in place).
// It never checks or repairs geometry: callers hand it a mesh that already satisfies the loader.
#pragma once

#include <array>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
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

// Every signal whose default action ends the process and that a user or a limit can send:
// the temporary file goes with the process. (A crash is not among them.)
inline constexpr int model_file_ending_signals[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGTERM,
                                                    SIGALRM, SIGUSR1, SIGUSR2,   SIGXCPU,
                                                    SIGXFSZ, SIGPROF, SIGVTALRM, SIGPOLL};

// The descriptor a name stands for: /dev/stdout, /dev/stderr, /dev/fd/N and /proc/self/fd/N
// are written through the descriptor the program already has, whatever it is open on; -1 for
// any other name.
inline int model_file_descriptor_of(const std::string& path)
{
    if (path == "/dev/stdout") {
        return STDOUT_FILENO;
    }
    if (path == "/dev/stderr") {
        return STDERR_FILENO;
    }
    for (const char* prefix : {"/dev/fd/", "/proc/self/fd/"}) {
        const size_t length = std::strlen(prefix);
        if (path.compare(0, length, prefix) != 0 || path.size() == length ||
            path.size() > length + 9) {
            continue;
        }
        int fd = 0;
        for (size_t i = length; i < path.size(); ++i) {
            if (path[i] < '0' || path[i] > '9') {
                return -1;
            }
            fd = fd * 10 + (path[i] - '0');
        }
        return fd;
    }
    return -1;
}

// Writes the mesh to an open descriptor, which the call closes; what is there is written in
// place, with no temporary file.
inline bool model_file_write_descriptor(const ModelMesh& mesh, int fd, const std::string& path,
                                        std::string& error, const ModelProgress& progress)
{
    FILE* stream = fd >= 0 ? fdopen(fd, "wb") : nullptr;
    if (stream == nullptr) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        if (fd >= 0) {
            close(fd);
        }
        return false;
    }
    errno = 0;
    bool written = model_mesh_write(mesh, stream, progress);
    int code = errno != 0 ? errno : EIO;
    if (std::fclose(stream) != 0 && written) {
        written = false;
        code = errno;
    }
    if (!written) {
        error = "cannot write " + path + ": " + std::strerror(code);
    }
    return written;
}

// Writes the mesh to path, by what path is:
// - a missing name or a regular file: through a temporary file in the same directory, renamed
//   over path only when every byte is on disk, so a failed or interrupted run leaves no
//   half-written model and no stray temporary; a file replaced keeps its mode (and, for root,
//   its owner);
// - a symbolic link: the same for the file it leads to, which is replaced and the link kept;
//   a link that leads nowhere is refused;
// - /dev/stdout and the other names of a descriptor, a FIFO or a character device (a
//   terminal, the null device): written in place, never renamed over;
// - a directory, a socket or a block device: refused, and nothing is written.
// On failure error holds "cannot write PATH: reason".
inline bool model_file_write(const ModelMesh& mesh, const std::string& path, std::string& error,
                             const ModelProgress& progress = {})
{
    const int named = model_file_descriptor_of(path);
    if (named >= 0) {
        return model_file_write_descriptor(mesh, dup(named), path, error, progress);
    }
    std::string target = path;
    struct stat link {};
    if (lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        char* resolved = realpath(path.c_str(), nullptr);
        if (resolved == nullptr) {
            error = "cannot write " + path + ": it is a symbolic link that leads to no file (" +
                    std::strerror(errno) + ")";
            return false;
        }
        target = resolved;
        std::free(resolved);
    }
    struct stat info {};
    const bool exists = stat(target.c_str(), &info) == 0;
    if (!exists && errno != ENOENT) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    if (exists && !S_ISREG(info.st_mode)) {
        if (S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode)) {
            return model_file_write_descriptor(mesh, open(target.c_str(), O_WRONLY | O_NOCTTY),
                                               path, error, progress);
        }
        error = "cannot write " + path + ": it is " +
                (S_ISDIR(info.st_mode)    ? "a directory"
                 : S_ISBLK(info.st_mode)  ? "a block device, and a model is never written over one"
                 : S_ISSOCK(info.st_mode) ? "a socket"
                                          : "neither a file nor a directory") +
                "; nothing written";
        return false;
    }

    std::string temp = target + ".tmp-XXXXXX";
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
    for (const int signal_number : model_file_ending_signals) {
        std::signal(signal_number, model_file_on_signal);
    }

    auto fail = [&](int code) {
        error = "cannot write " + path + ": " + std::strerror(code);
        unlink(name.data());
        model_file_pending[0] = '\0';
        return false;
    };
    // mkstemp makes the file private. A file replaced keeps its mode; a new model is an
    // ordinary file, readable as the umask allows.
    mode_t mode = 0;
    if (exists) {
        mode = info.st_mode & 07777;
        // Only root can give a file to another user; anyone else's replacement is their own.
        if (geteuid() == 0 && fchown(fd, info.st_uid, info.st_gid) != 0) {
            const int code = errno;
            close(fd);
            return fail(code);
        }
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        mode = static_cast<mode_t>(0666 & ~mask);
    }
    if (fchmod(fd, mode) != 0) {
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
    if (std::rename(name.data(), target.c_str()) != 0) {
        return fail(errno);
    }
    model_file_pending[0] = '\0';
    return true;
}
