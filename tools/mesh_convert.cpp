// The mesh converter's stages: read (assimp), gather the instances' vertices and triangles,
// stand them upright, filter, fit, join, and the summary. A stage that cannot go on ends the
// process with its message; nothing here writes a file or touches standard output unasked.
#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <assimp/Importer.hpp>
#include <assimp/ProgressHandler.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include "math/math.h"
#include "object/object.h"
#include "tools/import_check.h"
#include "tools/mesh_convert.h"

namespace {

// Names the program in the progress line and in failures.
const char* program_name = "rad-convert";

// One line on standard error that rewrites itself, shown only when a person is watching.
struct Progress {
    bool shown = isatty(STDERR_FILENO) == 1;
    std::string stage;
    int last = -1;

    void show(const char* name, double share)
    {
        if (!shown) {
            return;
        }
        const int percent = static_cast<int>(std::clamp(share, 0.0, 1.0) * 100.0);
        if (name == stage && percent == last) {
            return;
        }
        stage = name;
        last = percent;
        std::fprintf(stderr, "\r%s: %-10s %3d%%", program_name, name, percent);
        std::fflush(stderr);
    }
    void clear()
    {
        if (shown && last >= 0) {
            std::fprintf(stderr, "\r%*s\r", 40, "");
            std::fflush(stderr);
        }
        last = -1;
    }
};

// Shown while the program runs; cleared before any message so that the message starts a line.
Progress progress;

[[noreturn]] void fail(const std::string& message)
{
    progress.clear();
    std::fprintf(stderr, "%s: %s\n", program_name, message.c_str());
    std::exit(1);
}

class ReadProgress : public Assimp::ProgressHandler {
  public:
    explicit ReadProgress(Progress& progress) : progress_(progress) {}
    bool Update(float percentage) override
    {
        if (percentage >= 0.0f) {
            progress_.show("reading", static_cast<double>(percentage));
        }
        return true;
    }

  private:
    Progress& progress_;
};

// Affine transforms in double; assimp keeps its matrices in float.
struct Affine {
    double m[3][4];
};

Affine affine_from(const aiMatrix4x4& a)
{
    const float* rows[3] = {a[0], a[1], a[2]};
    Affine result{};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c) {
            result.m[r][c] = static_cast<double>(rows[r][c]);
        }
    }
    return result;
}

Affine affine_multiply(const Affine& a, const Affine& b)
{
    Affine result{};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c) {
            double sum = c == 3 ? a.m[r][3] : 0.0;
            for (int k = 0; k < 3; ++k) {
                sum += a.m[r][k] * b.m[k][c];
            }
            result.m[r][c] = sum;
        }
    }
    return result;
}

bool affine_is_identity(const Affine& a)
{
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c) {
            if (a.m[r][c] != (r == c ? 1.0 : 0.0)) {
                return false;
            }
        }
    }
    return true;
}

double affine_determinant(const Affine& a)
{
    const auto& m = a.m;
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
           m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

// A mesh placed in the scene by a node, with the node's accumulated transform.
struct Instance {
    const aiMesh* mesh;
    Affine transform;
};

std::vector<Instance> scene_instances(const aiScene* scene)
{
    std::vector<Instance> instances;
    // An explicit stack: a file may nest its nodes deeper than the call stack would allow.
    std::vector<std::pair<const aiNode*, Affine>> pending;
    if (scene->mRootNode != nullptr) {
        pending.emplace_back(scene->mRootNode, affine_from(scene->mRootNode->mTransformation));
    }
    while (!pending.empty()) {
        const auto [node, transform] = pending.back();
        pending.pop_back();
        for (unsigned k = 0; k < node->mNumMeshes; ++k) {
            if (node->mMeshes[k] < scene->mNumMeshes) {
                instances.push_back({scene->mMeshes[node->mMeshes[k]], transform});
            }
        }
        for (unsigned k = node->mNumChildren; k-- > 0;) {
            const aiNode* child = node->mChildren[k];
            pending.emplace_back(child,
                                 affine_multiply(transform, affine_from(child->mTransformation)));
        }
    }
    if (instances.empty()) {
        // Meshes that no node places are taken as they are rather than lost.
        Affine identity{};
        identity.m[0][0] = identity.m[1][1] = identity.m[2][2] = 1.0;
        for (unsigned k = 0; k < scene->mNumMeshes; ++k) {
            instances.push_back({scene->mMeshes[k], identity});
        }
    }
    return instances;
}

// Cuts a polygon of more than three corners into count - 2 triangles that keep its winding, by
// ear clipping in the plane it mostly lies in. An ear is cut only when no other corner lies inside
// it or on its edges, so a corner that touches the cut (the inner corner of an L) is never cut
// across. A polygon without a proper ear (one that crosses itself) is cut anyway, corner by
// corner; its folded triangles are what the source asked for.
void polygon_triangulate(const aiVector3D* points, const unsigned* corners, unsigned count,
                         std::vector<std::array<unsigned, 3>>& out)
{
    const size_t n = count;
    // Newell's normal: the polygon's area vector, whatever its shape.
    double normal[3] = {0.0, 0.0, 0.0};
    for (size_t i = 0; i < n; ++i) {
        const aiVector3D& a = points[corners[i]];
        const aiVector3D& b = points[corners[(i + 1) % n]];
        const double ax = static_cast<double>(a.x), ay = static_cast<double>(a.y),
                     az = static_cast<double>(a.z);
        const double bx = static_cast<double>(b.x), by = static_cast<double>(b.y),
                     bz = static_cast<double>(b.z);
        normal[0] += (ay - by) * (az + bz);
        normal[1] += (az - bz) * (ax + bx);
        normal[2] += (ax - bx) * (ay + by);
    }
    // Drop the axis the normal runs along most; the two left, in the order that makes the
    // polygon counter-clockwise, are the plane's coordinates.
    int drop = 0;
    for (int k = 1; k < 3; ++k) {
        if (std::fabs(normal[k]) > std::fabs(normal[drop])) {
            drop = k;
        }
    }
    int first = (drop + 1) % 3, second = (drop + 2) % 3;
    if (normal[drop] < 0.0) {
        std::swap(first, second);
    }
    std::vector<std::array<double, 2>> p(n);
    for (size_t i = 0; i < n; ++i) {
        const aiVector3D& a = points[corners[i]];
        const double xyz[3] = {static_cast<double>(a.x), static_cast<double>(a.y),
                               static_cast<double>(a.z)};
        p[i] = {xyz[first], xyz[second]};
    }
    auto turn = [&](size_t a, size_t b, size_t c) {
        return (p[b][0] - p[a][0]) * (p[c][1] - p[a][1]) -
               (p[b][1] - p[a][1]) * (p[c][0] - p[a][0]);
    };
    std::vector<size_t> prev(n), next(n);
    for (size_t i = 0; i < n; ++i) {
        prev[i] = (i + n - 1) % n;
        next[i] = (i + 1) % n;
    }
    auto is_ear = [&](size_t i) {
        const size_t a = prev[i], c = next[i];
        if (!(turn(a, i, c) > 0.0)) {
            return false;
        }
        // Only corners that do not turn left can reach into an ear.
        for (size_t j = next[c]; j != a; j = next[j]) {
            if (turn(prev[j], j, next[j]) > 0.0 || p[j] == p[a] || p[j] == p[i] || p[j] == p[c]) {
                continue;
            }
            if (turn(a, i, j) >= 0.0 && turn(i, c, j) >= 0.0 && turn(c, a, j) >= 0.0) {
                return false;
            }
        }
        return true;
    };
    size_t i = 0;
    for (size_t left = n; left > 3; --left) {
        size_t tries = 0;
        while (tries < left && !is_ear(i)) {
            i = next[i];
            ++tries;
        }
        out.push_back({corners[prev[i]], corners[i], corners[next[i]]});
        next[prev[i]] = next[i];
        prev[next[i]] = prev[i];
        i = next[i];
    }
    out.push_back({corners[prev[i]], corners[i], corners[next[i]]});
}

struct RawVertex {
    double x, y, z;
    float u, v;
    bool finite;
};

// Joins vertices whose five stored floats are identical (0 and -0 count as the same), in an
// open-addressing table of indices into the vertex list.
class VertexJoin {
  public:
    explicit VertexJoin(const std::vector<ModelVertex>& vertices) : vertices_(vertices)
    {
        size_t size = 16;
        while (size < 2 * vertices.size()) {
            size *= 2;
        }
        slots_.assign(size, empty);
    }
    // The index of the first vertex identical to vertex i.
    uint32_t find_or_add(uint32_t i)
    {
        const Key key = key_of(vertices_[i]);
        size_t slot = hash(key) & (slots_.size() - 1);
        while (slots_[slot] != empty) {
            if (key_of(vertices_[slots_[slot]]) == key) {
                return slots_[slot];
            }
            slot = (slot + 1) & (slots_.size() - 1);
        }
        slots_[slot] = i;
        return i;
    }

  private:
    using Key = std::array<uint32_t, 5>;
    static constexpr uint32_t empty = std::numeric_limits<uint32_t>::max();

    static Key key_of(const ModelVertex& v)
    {
        const float values[5] = {v.x, v.y, v.z, v.u, v.v};
        Key key;
        for (int k = 0; k < 5; ++k) {
            const float value = values[k] == 0.0f ? 0.0f : values[k];
            std::memcpy(&key[k], &value, sizeof value);
        }
        return key;
    }
    static size_t hash(const Key& key)
    {
        uint64_t h = 1469598103934665603ull;
        for (uint32_t word : key) {
            h = (h ^ word) * 1099511628211ull;
            h ^= h >> 29;
        }
        return static_cast<size_t>(h);
    }

    const std::vector<ModelVertex>& vertices_;
    std::vector<uint32_t> slots_;
};

// Whether the loader's face normal of the triangle can be normalised; where it cannot, the
// face would have a not-a-number plane and never be drawn.
bool face_has_normal(const ModelVertex& a, const ModelVertex& b, const ModelVertex& c)
{
    Vector3 unit_normal;
    object_face_normal(Vector3{a.x, a.y, a.z}, Vector3{b.x, b.y, b.z}, Vector3{c.x, c.y, c.z},
                       unit_normal);
    return std::isfinite(unit_normal.x) && std::isfinite(unit_normal.y) &&
           std::isfinite(unit_normal.z);
}

const char* special_file_kind(mode_t mode)
{
    return S_ISFIFO(mode)   ? "a FIFO (named pipe)"
           : S_ISCHR(mode)  ? "a character device"
           : S_ISBLK(mode)  ? "a block device"
           : S_ISSOCK(mode) ? "a socket"
                            : "neither a file nor a directory";
}

std::string plural(int64_t count, const char* one, const char* many)
{
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// The stages of a conversion, in the order main runs them. Each fails the program with its
// message (exit status 1) when it cannot go on.

// A mesh file assimp can read, or the reason it cannot be.
const aiScene* convert_read(Assimp::Importer& importer, const ConvertOptions& options)
{
    struct stat info {};
    if (stat(options.input.c_str(), &info) != 0) {
        fail("cannot read " + options.input + ": " + std::strerror(errno));
    }
    if (S_ISDIR(info.st_mode)) {
        fail("cannot read " + options.input + ": it is a directory");
    }
    // A FIFO would hold the import until something writes to it; a device may never end.
    if (!S_ISREG(info.st_mode)) {
        fail("cannot read " + options.input + ": it is " + special_file_kind(info.st_mode) +
             ", not a regular file");
    }
    if (access(options.input.c_str(), R_OK) != 0) {
        fail("cannot read " + options.input + ": " + std::strerror(errno));
    }
    const uint64_t input_size = static_cast<uint64_t>(info.st_size);
    std::string header_fault;
    if (!import_check_counts(options.input, input_size, header_fault)) {
        fail("cannot read " + options.input + ": " + header_fault);
    }

    ReadProgress read_progress(progress);
    importer.SetProgressHandler(&read_progress);
    progress.show("reading", 0.0);
    // A header the checks above do not know can still claim more than the file holds: the
    // import may take no more memory than a sound file of this size could need.
    const uint64_t memory_limit = import_memory_limit(input_size);
    import_budget_begin(memory_limit);
    const aiScene* scene = importer.ReadFile(options.input, aiProcess_ValidateDataStructure);
    import_budget_end();
    if (scene == nullptr) {
        importer.SetProgressHandler(nullptr);
        if (import_budget_exceeded()) {
            fail("cannot read " + options.input + ": the import needed more than " +
                 std::to_string(memory_limit >> 20) + " MiB, more than a sound file of " +
                 std::to_string(input_size) +
                 " bytes could need; its contents claim more than the file holds");
        }
        fail("cannot read " + options.input + ": " + importer.GetErrorString());
    }

    importer.SetProgressHandler(nullptr);
    return scene;
}

// Every instance's vertices, moved into the scene by their node transforms, and every face of
// three or more corners as triangles over them; counts what the source holds.
struct Gathered {
    std::vector<RawVertex> raw;
    std::vector<std::array<uint32_t, 3>> triangles;
};

Gathered convert_gather(const aiScene* scene, const ConvertOptions& options, ConvertUp up,
                        ConvertCounts& counts)
{
    for (const Instance& instance : scene_instances(scene)) {
        const aiMesh* mesh = instance.mesh;
        counts.input_vertices += mesh->mNumVertices;
        counts.input_faces += mesh->mNumFaces;
        for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
            const unsigned corners = mesh->mFaces[f].mNumIndices;
            counts.points += corners == 1;
            counts.lines += corners == 2;
            counts.input_triangles += corners == 3;
            counts.input_polygons += corners > 3;
        }
    }

    Gathered gathered;
    std::vector<RawVertex>& raw = gathered.raw;
    std::vector<std::array<uint32_t, 3>>& triangles = gathered.triangles;
    for (const Instance& instance : scene_instances(scene)) {
        const aiMesh* mesh = instance.mesh;
        if (raw.size() + mesh->mNumVertices > static_cast<size_t>(INT32_MAX)) {
            fail(options.input + ": too many vertices for a model file");
        }
        const uint32_t base = static_cast<uint32_t>(raw.size());
        const bool identity = affine_is_identity(instance.transform);
        const auto& m = instance.transform.m;
        const aiVector3D* uvs = mesh->mTextureCoords[0];
        for (unsigned i = 0; i < mesh->mNumVertices; ++i) {
            const aiVector3D& p = mesh->mVertices[i];
            double x = static_cast<double>(p.x), y = static_cast<double>(p.y),
                   z = static_cast<double>(p.z);
            if (!identity) {
                const double tx = m[0][0] * x + m[0][1] * y + m[0][2] * z + m[0][3];
                const double ty = m[1][0] * x + m[1][1] * y + m[1][2] * z + m[1][3];
                const double tz = m[2][0] * x + m[2][1] * y + m[2][2] * z + m[2][3];
                x = tx, y = ty, z = tz;
            }
            convert_turn_upright(up, x, y, z);
            float u = 0.0f, v = 0.0f;
            if (uvs != nullptr) {
                u = uvs[i].x;
                v = uvs[i].y;
                // The loader keeps 256 times each coordinate as a 32-bit integer.
                if (!math_double_fits_int32(static_cast<double>(u) * 256.0) ||
                    !math_double_fits_int32(static_cast<double>(v) * 256.0)) {
                    u = v = 0.0f;
                    ++counts.uv_out_of_range;
                }
            }
            const bool finite = std::isfinite(x) && std::isfinite(y) && std::isfinite(z);
            raw.push_back({x, y, z, u, v, finite});
        }
        // A mirroring transform turns the outside in; reversing its faces turns it back.
        const bool mirrored = affine_determinant(instance.transform) < 0.0;
        std::vector<std::array<unsigned, 3>> pieces;
        for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
            const aiFace& face = mesh->mFaces[f];
            if (face.mNumIndices < 3) {
                continue;
            }
            bool inside = true;
            for (unsigned k = 0; k < face.mNumIndices; ++k) {
                inside = inside && face.mIndices[k] < mesh->mNumVertices;
            }
            if (!inside) {
                continue;
            }
            pieces.clear();
            if (face.mNumIndices == 3) {
                pieces.push_back({face.mIndices[0], face.mIndices[1], face.mIndices[2]});
            } else {
                polygon_triangulate(mesh->mVertices, face.mIndices, face.mNumIndices, pieces);
            }
            for (const auto& piece : pieces) {
                std::array<uint32_t, 3> t{base + piece[0], base + piece[1], base + piece[2]};
                if (mirrored) {
                    std::swap(t[1], t[2]);
                }
                triangles.push_back(t);
            }
        }
    }
    counts.triangles = static_cast<int64_t>(triangles.size());

    return gathered;
}

// The box of the kept triangles' vertices.
struct Box {
    double low[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL};
    double high[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
};

std::vector<std::array<uint32_t, 3>> convert_filter(const Gathered& gathered, ConvertCounts& counts,
                                                    Box& box)
{
    const std::vector<RawVertex>& raw = gathered.raw;
    const std::vector<std::array<uint32_t, 3>>& triangles = gathered.triangles;
    double* low = box.low;
    double* high = box.high;
    // Faces that cannot survive whatever the scale: not finite, or without area already in the
    // source. The box that is fitted is taken over the vertices of the rest.
    std::vector<std::array<uint32_t, 3>> kept;
    kept.reserve(triangles.size());
    for (const auto& t : triangles) {
        const RawVertex& a = raw[t[0]];
        const RawVertex& b = raw[t[1]];
        const RawVertex& c = raw[t[2]];
        if (!a.finite || !b.finite || !c.finite) {
            ++counts.not_finite;
            continue;
        }
        auto same = [](const RawVertex& p, const RawVertex& q) {
            return p.x == q.x && p.y == q.y && p.z == q.z && p.u == q.u && p.v == q.v;
        };
        if (same(a, b) || same(b, c) || same(a, c)) {
            ++counts.repeated;
            continue;
        }
        const double e1[3] = {b.x - a.x, b.y - a.y, b.z - a.z};
        const double e2[3] = {c.x - a.x, c.y - a.y, c.z - a.z};
        const double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                             e1[0] * e2[1] - e1[1] * e2[0]};
        if (n[0] == 0.0 && n[1] == 0.0 && n[2] == 0.0) {
            ++counts.zero_area;
            continue;
        }
        for (const RawVertex* p : {&a, &b, &c}) {
            const double xyz[3] = {p->x, p->y, p->z};
            for (int k = 0; k < 3; ++k) {
                low[k] = std::min(low[k], xyz[k]);
                high[k] = std::max(high[k], xyz[k]);
            }
        }
        kept.push_back(t);
    }

    return kept;
}

// Positions as floats: fitted or as read. A vertex whose position is not finite keeps its
// zero entry and is marked in raw.
std::vector<ModelVertex> convert_fit(std::vector<RawVertex>& raw, bool any_kept,
                                     const ConvertOptions& options, const Box& box,
                                     ConvertCounts& counts)
{
    const double* low = box.low;
    const double* high = box.high;
    // Positions become floats here: fitted (centred on the box, scaled uniformly), or as read.
    double centre[3] = {0.0, 0.0, 0.0};
    double scale = 1.0;
    if (options.fit && any_kept) {
        double extent = 0.0;
        for (int k = 0; k < 3; ++k) {
            centre[k] = 0.5 * low[k] + 0.5 * high[k];
            extent = std::max(extent, high[k] - low[k]);
        }
        scale = options.size / extent;
    }
    std::vector<ModelVertex> placed(raw.size());
    for (size_t i = 0; i < raw.size(); ++i) {
        RawVertex& r = raw[i];
        if (!r.finite) {
            ++counts.vertices_not_finite;
            continue;
        }
        double xyz[3] = {r.x, r.y, r.z};
        if (options.fit) {
            for (int k = 0; k < 3; ++k) {
                xyz[k] = (xyz[k] - centre[k]) * scale;
            }
        }
        // Coordinates past the float range would be infinite in the file.
        for (double value : xyz) {
            if (std::fabs(value) > static_cast<double>(std::numeric_limits<float>::max())) {
                r.finite = false;
            }
        }
        if (!r.finite) {
            ++counts.vertices_not_finite;
            continue;
        }
        placed[i] = {static_cast<float>(xyz[0]), static_cast<float>(xyz[1]),
                     static_cast<float>(xyz[2]), r.u, r.v};
    }

    return placed;
}

// The mesh the file holds: identical vertices joined, faces the loader would find degenerate
// dropped, vertices numbered in the order the faces first use them.
ModelMesh convert_join(const std::vector<RawVertex>& raw, const std::vector<ModelVertex>& placed,
                       const std::vector<std::array<uint32_t, 3>>& kept,
                       const ConvertOptions& options, ConvertCounts& counts)
{
    // Join identical vertices, then drop what the loader would find degenerate among the
    // stored floats: two corners on one vertex, or a normal that cannot be normalised.
    VertexJoin join(placed);
    std::vector<uint32_t> joined(raw.size());
    int64_t distinct = 0;
    for (uint32_t i = 0; i < raw.size(); ++i) {
        if (raw[i].finite) {
            joined[i] = join.find_or_add(i);
            distinct += joined[i] == i;
        }
        if ((i & 0xFFFFF) == 0) {
            progress.show("joining", static_cast<double>(i) / static_cast<double>(raw.size()));
        }
    }
    counts.vertices_joined =
        static_cast<int64_t>(raw.size()) - counts.vertices_not_finite - distinct;

    std::vector<int32_t> number(raw.size(), -1);
    ModelMesh mesh;
    mesh.faces.reserve(kept.size());
    for (const auto& t : kept) {
        if (!raw[t[0]].finite || !raw[t[1]].finite || !raw[t[2]].finite) {
            ++counts.not_finite;
            continue;
        }
        const uint32_t a = joined[t[0]], b = joined[t[1]], c = joined[t[2]];
        if (a == b || b == c || a == c) {
            ++counts.repeated;
            continue;
        }
        if (!face_has_normal(placed[a], placed[b], placed[c])) {
            ++counts.zero_area;
            continue;
        }
        std::array<int32_t, 3> face{};
        const uint32_t corners[3] = {a, b, c};
        for (int k = 0; k < 3; ++k) {
            int32_t& n = number[corners[k]];
            if (n < 0) {
                n = static_cast<int32_t>(mesh.vertices.size());
                mesh.vertices.push_back(placed[corners[k]]);
            }
            face[static_cast<size_t>(k)] = n;
        }
        if (options.flip_winding) {
            std::swap(face[1], face[2]);
        }
        mesh.faces.push_back(face);
    }
    counts.vertices_unused = distinct - static_cast<int64_t>(mesh.vertices.size());

    if (mesh.faces.empty()) {
        fail(options.input + ": no faces left to write (" +
             plural(counts.points, "point", "points") + ", " +
             plural(counts.lines, "line", "lines") + ", " +
             std::to_string(counts.repeated + counts.zero_area + counts.not_finite) +
             " degenerate faces dropped); nothing written");
    }

    return mesh;
}

// The signed axis the file gives as its up in its metadata (FBX's UpAxis and UpAxisSign, and
// any other importer that fills them in), if it gives one.
bool metadata_int(const aiScene* scene, const char* key, int64_t& value)
{
    const aiMetadata* data = scene->mMetaData;
    if (data == nullptr) {
        return false;
    }
    for (unsigned k = 0; k < data->mNumProperties; ++k) {
        if (std::strcmp(data->mKeys[k].C_Str(), key) != 0 || data->mValues[k].mData == nullptr) {
            continue;
        }
        const void* stored = data->mValues[k].mData;
        switch (data->mValues[k].mType) {
        case AI_INT32:
            value = *static_cast<const int32_t*>(stored);
            return true;
        case AI_UINT64:
            value = static_cast<int64_t>(*static_cast<const uint64_t*>(stored) & 0xFF);
            return true;
        case AI_FLOAT: {
            const float number = *static_cast<const float*>(stored);
            if (!(std::fabs(number) < 16.0f)) {
                return false;
            }
            value = static_cast<int64_t>(number);
            return true;
        }
        case AI_DOUBLE: {
            const double number = *static_cast<const double*>(stored);
            if (!(std::fabs(number) < 16.0)) {
                return false;
            }
            value = static_cast<int64_t>(number);
            return true;
        }
        default:
            return false;
        }
    }
    return false;
}

bool up_from_metadata(const aiScene* scene, ConvertUp& up)
{
    int64_t axis = -1;
    int64_t sign = 1;
    if (!metadata_int(scene, "UpAxis", axis) || axis < 0 || axis > 2) {
        return false;
    }
    if (metadata_int(scene, "UpAxisSign", sign) && sign != 1 && sign != -1) {
        return false;
    }
    static const ConvertUp plus[3] = {ConvertUp::x, ConvertUp::y, ConvertUp::z};
    static const ConvertUp minus[3] = {ConvertUp::minus_x, ConvertUp::minus_y, ConvertUp::minus_z};
    up = sign > 0 ? plus[axis] : minus[axis];
    return true;
}

std::string lower_extension(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return "";
    }
    std::string extension = path.substr(dot + 1);
    for (char& c : extension) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return extension;
}

// The axis to stand upright: asked for, the file's word, or its format's convention (z up for
// the printing and CAD formats STL and 3MF, y up for OBJ, glTF, Collada, FBX, X and the rest).
// Importers that know their format's own up (Collada, 3DS) have already turned it to y.
ConvertUp resolve_up(const aiScene* scene, const ConvertOptions& options, std::string& source)
{
    if (options.up != ConvertUp::from_file) {
        source = "as asked";
        return options.up;
    }
    ConvertUp up = ConvertUp::y;
    if (up_from_metadata(scene, up)) {
        source = "as the file says";
        return up;
    }
    const std::string extension = lower_extension(options.input);
    const bool z_up = extension == "stl" || extension == "3mf";
    source = "the convention of " +
             (extension.empty() ? std::string("its format") : "." + extension + " files");
    return z_up ? ConvertUp::z : ConvertUp::y;
}

const char* up_name(ConvertUp up)
{
    switch (up) {
    case ConvertUp::x:
        return "+x";
    case ConvertUp::y:
        return "+y";
    case ConvertUp::z:
        return "+z";
    case ConvertUp::minus_x:
        return "-x";
    case ConvertUp::minus_y:
        return "-y";
    case ConvertUp::minus_z:
        return "-z";
    case ConvertUp::keep:
    case ConvertUp::from_file:
        break;
    }
    return "keep";
}

} // namespace

void convert_set_program_name(const char* name)
{
    program_name = name;
}

void convert_progress_clear()
{
    progress.clear();
}

void convert_progress_show(const char* stage, double share)
{
    progress.show(stage, share);
}

void convert_turn_upright(ConvertUp up, double& x, double& y, double& z)
{
    // Each is a proper rotation (determinant 1), so the winding and the outside stay.
    const double sx = x, sy = y, sz = z;
    switch (up) {
    case ConvertUp::y: // half a turn about x: the source's front (+z) comes towards the viewer
        y = -sy, z = -sz;
        break;
    case ConvertUp::z: // a quarter turn about x: the source's front (-y) comes towards the viewer
        y = -sz, z = sy;
        break;
    case ConvertUp::x: // a quarter turn about z
        x = sy, y = -sx;
        break;
    case ConvertUp::minus_z:
        y = sz, z = -sy;
        break;
    case ConvertUp::minus_x:
        x = -sy, y = sx;
        break;
    case ConvertUp::minus_y: // already the screen's up
    case ConvertUp::keep:
    case ConvertUp::from_file:
        break;
    }
}

ConvertResult convert_mesh(const ConvertOptions& options)
{
    Assimp::Importer importer;
    const aiScene* scene = convert_read(importer, options);
    ConvertResult result;
    result.up = resolve_up(scene, options, result.up_source);
    Gathered gathered = convert_gather(scene, options, result.up, result.counts);
    progress.show("preparing", 0.0);
    Box box;
    const std::vector<std::array<uint32_t, 3>> kept = convert_filter(gathered, result.counts, box);
    const std::vector<ModelVertex> placed =
        convert_fit(gathered.raw, !kept.empty(), options, box, result.counts);
    result.mesh = convert_join(gathered.raw, placed, kept, options, result.counts);
    result.counts.vertices_read = static_cast<int64_t>(gathered.raw.size());
    return result;
}

void convert_report(std::FILE* stream, const ConvertOptions& options, const ConvertResult& result,
                    const std::string& output)
{
    const ConvertCounts& counts = result.counts;
    const ModelMesh& mesh = result.mesh;
    float out_low[3] = {HUGE_VALF, HUGE_VALF, HUGE_VALF};
    float out_high[3] = {-HUGE_VALF, -HUGE_VALF, -HUGE_VALF};
    for (const ModelVertex& v : mesh.vertices) {
        const float xyz[3] = {v.x, v.y, v.z};
        for (int k = 0; k < 3; ++k) {
            out_low[k] = std::min(out_low[k], xyz[k]);
            out_high[k] = std::max(out_high[k], xyz[k]);
        }
    }
    std::fprintf(stream, "%s: %s -> %s\n", program_name, options.input.c_str(), output.c_str());
    std::fprintf(
        stream, "input:     %lld faces (%lld triangles, %lld polygons, %s, %s), %lld vertices\n",
        static_cast<long long>(counts.input_faces), static_cast<long long>(counts.input_triangles),
        static_cast<long long>(counts.input_polygons),
        plural(counts.lines, "line", "lines").c_str(),
        plural(counts.points, "point", "points").c_str(),
        static_cast<long long>(counts.input_vertices));
    std::fprintf(stream, "triangles: %lld after triangulation\n",
                 static_cast<long long>(counts.triangles));
    std::fprintf(stream,
                 "dropped:   %s, %s, %s with a repeated vertex, %s of zero area, %s not finite\n",
                 plural(counts.points, "point", "points").c_str(),
                 plural(counts.lines, "line", "lines").c_str(),
                 plural(counts.repeated, "face", "faces").c_str(),
                 plural(counts.zero_area, "face", "faces").c_str(),
                 plural(counts.not_finite, "face", "faces").c_str());
    std::fprintf(stream,
                 "vertices:  %lld read, %lld not finite, %lld joined, %lld unused, %zu written\n",
                 static_cast<long long>(counts.vertices_read),
                 static_cast<long long>(counts.vertices_not_finite),
                 static_cast<long long>(counts.vertices_joined),
                 static_cast<long long>(counts.vertices_unused), mesh.vertices.size());
    if (counts.uv_out_of_range > 0) {
        std::fprintf(stream,
                     "texture:   %lld vertices had coordinates too large to keep, set to 0\n",
                     static_cast<long long>(counts.uv_out_of_range));
    }
    if (result.up == ConvertUp::keep) {
        std::fprintf(stream, "upright:   kept as read (%s)\n", result.up_source.c_str());
    } else {
        std::fprintf(stream, "upright:   %s turned to the screen's up (%s)\n", up_name(result.up),
                     result.up_source.c_str());
    }
    std::fprintf(stream, "output:    %s, %s\n",
                 plural(static_cast<int64_t>(mesh.faces.size()), "face", "faces").c_str(),
                 plural(static_cast<int64_t>(mesh.vertices.size()), "vertex", "vertices").c_str());
    char how[64] = "as read";
    if (options.fit) {
        std::snprintf(how, sizeof how, "fitted to a largest extent of %g", options.size);
    }
    std::fprintf(stream, "bounds:    x %.9g .. %.9g, y %.9g .. %.9g, z %.9g .. %.9g (%s)\n",
                 static_cast<double>(out_low[0]), static_cast<double>(out_high[0]),
                 static_cast<double>(out_low[1]), static_cast<double>(out_high[1]),
                 static_cast<double>(out_low[2]), static_cast<double>(out_high[2]), how);
}
