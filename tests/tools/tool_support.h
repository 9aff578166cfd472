// What the tool tests share beyond tests/support: the programs' paths, a scratch directory with
// a path operator, a quietly loaded model and the geometric checks a closed, outward-wound mesh
// must pass.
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

#include <gtest/gtest.h>

#include "object/object.h"
#include "support/test_support.h"

namespace tool_test {

inline const std::string mkmodel = RAD_BINARY_DIR "/tools/rad-mkmodel";
inline const std::string convert = RAD_BINARY_DIR "/tools/rad-convert";
inline const std::string headless = RAD_BINARY_DIR "/rad-headless";
inline const std::string fixtures = RAD_FIXTURES_DIR "/tools";

// A fresh directory under the build tree, removed with everything in it at the end.
struct ScratchDir : TestScratch {
    ScratchDir() : TestScratch("tools") {}
    std::string operator/(const std::string& name) const { return file(name); }
};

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
