// What the tool tests share: running a built program as a user would (arguments, working
// directory, captured output and exit status), scratch directories, quiet model loading and
// the geometric checks a closed, outward-wound mesh must pass.
// Nothing here writes outside the scratch directories it creates.
#pragma once

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "object/object.h"
#include "support/test_support.h"

extern char** environ;

namespace tool_test {

inline const std::string mkmodel = RAD_BINARY_DIR "/tools/rad-mkmodel";
inline const std::string convert = RAD_BINARY_DIR "/tools/rad-convert";
inline const std::string headless = RAD_BINARY_DIR "/rad-headless";
inline const std::string fixtures = RAD_FIXTURES_DIR "/tools";

inline std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A fresh directory under the build tree, removed with everything in it at the end.
struct ScratchDir {
    std::string path;
    ScratchDir()
    {
        std::string pattern = RAD_BINARY_DIR "/tools-test-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            ADD_FAILURE() << "cannot make a scratch directory under " RAD_BINARY_DIR;
        }
        path = pattern;
    }
    ~ScratchDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::string operator/(const std::string& name) const { return path + "/" + name; }
    // Names in the directory, to see that a failed write left nothing behind.
    std::vector<std::string> entries() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(path)) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }
};

struct ProgramRun {
    int status = -1; // exit status, or 128 + signal number
    std::string out, err;
};

// Runs program with args (argv[0] is the program), standard input from /dev/null, output and
// errors into files that are read back.
inline ProgramRun run_program(const std::string& program, const std::vector<std::string>& args,
                              const std::string& cwd = {})
{
    ProgramRun run;
    char out_name[] = "/tmp/rad-tool-out-XXXXXX";
    char err_name[] = "/tmp/rad-tool-err-XXXXXX";
    const int out_fd = mkstemp(out_name);
    const int err_fd = mkstemp(err_name);
    if (out_fd < 0 || err_fd < 0) {
        ADD_FAILURE() << "cannot make files for the program's output";
        return run;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
    posix_spawn_file_actions_adddup2(&actions, err_fd, 2);
    if (!cwd.empty()) {
        posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    }
    std::vector<std::string> all{program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : all) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        ADD_FAILURE() << "cannot start " << program << ": " << std::strerror(spawned);
    } else {
        int wait_status = 0;
        waitpid(pid, &wait_status, 0);
        run.status =
            WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
    }
    close(out_fd);
    close(err_fd);
    run.out = read_file(out_name);
    run.err = read_file(err_name);
    unlink(out_name);
    unlink(err_name);
    return run;
}

// Every number on the first line that starts with label, in order.
inline std::vector<double> numbers_on_line(const std::string& text, const std::string& label)
{
    std::vector<double> numbers;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind(label, 0) != 0) {
            continue;
        }
        const char* p = line.c_str() + label.size();
        while (*p != '\0') {
            char* end = nullptr;
            const double value = std::strtod(p, &end);
            const bool number =
                end != p &&
                (std::isdigit(static_cast<unsigned char>(*p)) ||
                 ((*p == '-' || *p == '.') && std::isdigit(static_cast<unsigned char>(p[1]))));
            if (number) {
                numbers.push_back(value);
                p = end;
            } else {
                ++p;
            }
        }
        break;
    }
    return numbers;
}

// A model loaded with the real loader, its load messages kept off the test's output.
struct LoadedModel {
    Object3D object{};
    bool loaded = false;
    std::string error;

    explicit LoadedModel(const std::string& path)
    {
        object_init_empty(&object);
        loaded = test_load_model(object, path, &error);
    }
    ~LoadedModel() { object_free(&object); }
    LoadedModel(const LoadedModel&) = delete;
    LoadedModel& operator=(const LoadedModel&) = delete;

    std::array<double, 3> vertex(int32_t i) const
    {
        const Vector3& v = object.vertices[i];
        return {static_cast<double>(v.x), static_cast<double>(v.y), static_cast<double>(v.z)};
    }
    std::array<double, 3> normal(int32_t face) const
    {
        const Vector3& n = object.face_normals[face];
        return {static_cast<double>(n.x), static_cast<double>(n.y), static_cast<double>(n.z)};
    }
    std::array<double, 3> centroid(int32_t face) const
    {
        std::array<double, 3> sum{0.0, 0.0, 0.0};
        for (int32_t index : object.faces[face].indices) {
            const auto p = vertex(index);
            for (int k = 0; k < 3; ++k) {
                sum[k] += p[k] / 3.0;
            }
        }
        return sum;
    }
    double area(int32_t face) const
    {
        const auto& f = object.faces[face].indices;
        const auto a = vertex(f[0]), b = vertex(f[1]), c = vertex(f[2]);
        const double e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const double e2[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        const double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                             e1[0] * e2[1] - e1[1] * e2[0]};
        return 0.5 * std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    }
    double total_area() const
    {
        double sum = 0.0;
        for (int32_t f = 0; f < object.face_count; ++f) {
            sum += area(f);
        }
        return sum;
    }
    // The enclosed volume from the loader's own face planes: each face adds the cone from the
    // origin, area times plane distance over 3. Outward normals make it positive; faces wound
    // the wrong way subtract.
    double volume() const
    {
        double sum = 0.0;
        for (int32_t f = 0; f < object.face_count; ++f) {
            sum += area(f) * static_cast<double>(object.plane_distances[f]) / 3.0;
        }
        return sum;
    }
    // Largest of the three extents of the loader's bounding box.
    double extent() const
    {
        const Vector3& low = object.bounds[0];
        const Vector3& high = object.bounds[7];
        return std::max({static_cast<double>(high.x) - static_cast<double>(low.x),
                         static_cast<double>(high.y) - static_cast<double>(low.y),
                         static_cast<double>(high.z) - static_cast<double>(low.z)});
    }
    // Empty when every edge is used exactly once in each direction: the surface is closed and
    // all its faces are wound the same way round.
    std::string closedness_problem() const
    {
        std::map<std::pair<int32_t, int32_t>, int> edges;
        for (int32_t f = 0; f < object.face_count; ++f) {
            const auto& i = object.faces[f].indices;
            for (int k = 0; k < 3; ++k) {
                ++edges[{i[k], i[(k + 1) % 3]}];
            }
        }
        for (const auto& [edge, count] : edges) {
            if (count != 1) {
                return "edge " + std::to_string(edge.first) + "-" + std::to_string(edge.second) +
                       " is used " + std::to_string(count) + " times in one direction";
            }
            if (edges.find({edge.second, edge.first}) == edges.end()) {
                return "edge " + std::to_string(edge.first) + "-" + std::to_string(edge.second) +
                       " has no face on its other side";
            }
        }
        return {};
    }
    // V - E + F: 2 for a closed surface without holes, 0 with one hole through it.
    int64_t euler_characteristic() const
    {
        return static_cast<int64_t>(object.vertex_count) -
               static_cast<int64_t>(object.face_count) * 3 / 2 +
               static_cast<int64_t>(object.face_count);
    }
    bool normals_finite() const
    {
        for (int32_t f = 0; f < object.face_count; ++f) {
            const auto n = normal(f);
            if (!std::isfinite(n[0]) || !std::isfinite(n[1]) || !std::isfinite(n[2])) {
                return false;
            }
        }
        return true;
    }
};

} // namespace tool_test
