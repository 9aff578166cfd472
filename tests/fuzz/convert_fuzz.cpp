// The converter's own mesh processing after the import (triangulation, joins, drops and fit) on
// meshes of any shape: the input becomes a PLY file of the fuzzer's scratch directory with
// vertices of any float bits, texture coordinates, polygons of up to eight corners (repeated,
// collinear or folded ones among them), lines and points, converted with the options fit,
// size, flip winding and up from the input. A conversion either refuses the mesh with its
// message or gives one the loader accepts: every face three distinct corners in range with a
// normal, every vertex finite and used, its text read back by the loader unchanged.
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "object/object.h"
#include "tools/mesh_convert.h"
#include "tools/model_file.h"

// A refusal of the converter ends the process through exit(); in this program the call is
// redirected here (the link wraps exit), and while a conversion runs it unwinds back to the
// harness instead, as if the conversion had returned its failure.
namespace {
struct ConversionRefused {};
bool converting;
} // namespace

extern "C" [[noreturn]] void __real_exit(int status);
extern "C" [[noreturn]] void __wrap_exit(int status)
{
    if (converting)
        throw ConversionRefused{};
    __real_exit(status);
}

namespace {

std::string scratch_directory;
std::string mesh_path;

void remove_scratch()
{
    unlink(mesh_path.c_str());
    rmdir(scratch_directory.c_str());
}

void append_float(std::string& text, float value)
{
    char number[32];
    std::snprintf(number, sizeof number, " %.9g", static_cast<double>(value));
    text += number;
}

// An ASCII PLY text over 3 to 40 vertices, with texture coordinates or without. (OBJ would
// allow more, but assimp's OBJ reader clears a 16 MiB buffer for every file, which leaves the
// fuzzer a few runs a second.)
std::string ply_of(FuzzInput& in)
{
    const int vertices = 3 + in.byte() % 38;
    const bool textured = (in.byte() & 1) != 0;
    const int faces = 1 + in.byte() % 24;
    std::string text = "ply\nformat ascii 1.0\nelement vertex " + std::to_string(vertices) +
                       "\nproperty float x\nproperty float y\nproperty float z\n";
    if (textured)
        text += "property float s\nproperty float t\n";
    text += "element face " + std::to_string(faces) +
            "\nproperty list uchar int vertex_indices\nend_header\n";
    for (int v = 0; v < vertices; ++v) {
        // Mostly small whole numbers, which make joins, repeats and collinear corners likely.
        for (int k = 0; k < 3; ++k) {
            const uint8_t kind = in.byte();
            append_float(text, kind < 200 ? static_cast<float>(kind % 5) : in.any_float());
        }
        if (textured) {
            append_float(text, in.any_float());
            append_float(text, in.any_float());
        }
        text += "\n";
    }
    // One corner is a point, two a line; up to eight make a polygon.
    for (int f = 0; f < faces; ++f) {
        const int corners = 1 + in.byte() % 8;
        text += std::to_string(corners);
        for (int c = 0; c < corners; ++c)
            text += " " + std::to_string(in.byte() % vertices);
        text += "\n";
    }
    return text;
}

ConvertOptions options_of(FuzzInput& in)
{
    static const double sizes[] = {160.0, 1.0, 1e-12, 1e18, 0.001, 65535.0};
    static const ConvertUp ups[] = {ConvertUp::keep,    ConvertUp::from_file, ConvertUp::x,
                                    ConvertUp::y,       ConvertUp::z,         ConvertUp::minus_x,
                                    ConvertUp::minus_y, ConvertUp::minus_z};
    const uint8_t flags = in.byte();
    ConvertOptions options;
    options.input = mesh_path;
    options.fit = (flags & 1) == 0;
    options.flip_winding = (flags & 2) != 0;
    options.size = sizes[(flags >> 2) % 6];
    options.up = ups[in.byte() % 8];
    return options;
}

// What the converter promises of a mesh it hands back.
void check_mesh(const ModelMesh& mesh)
{
    FUZZ_CHECK(!mesh.faces.empty());
    const size_t count = mesh.vertices.size();
    std::vector<bool> used(count, false);
    for (const auto& face : mesh.faces) {
        for (const int32_t index : face) {
            FUZZ_CHECK(index >= 0 && static_cast<size_t>(index) < count);
            used[static_cast<size_t>(index)] = true;
        }
        FUZZ_CHECK(face[0] != face[1] && face[1] != face[2] && face[0] != face[2]);
        const ModelVertex& a = mesh.vertices[static_cast<size_t>(face[0])];
        const ModelVertex& b = mesh.vertices[static_cast<size_t>(face[1])];
        const ModelVertex& c = mesh.vertices[static_cast<size_t>(face[2])];
        Vector3 normal;
        object_face_normal(Vector3{a.x, a.y, a.z}, Vector3{b.x, b.y, b.z}, Vector3{c.x, c.y, c.z},
                           normal);
        FUZZ_CHECK(std::isfinite(normal.x) && std::isfinite(normal.y) && std::isfinite(normal.z));
    }
    for (size_t v = 0; v < count; ++v) {
        FUZZ_CHECK(used[v]);
        const ModelVertex& p = mesh.vertices[v];
        FUZZ_CHECK(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
    }
}

// The mesh as the tools write it, read back by the loader.
void check_loads(const ModelMesh& mesh)
{
    char* text = nullptr;
    size_t length = 0;
    std::FILE* out = open_memstream(&text, &length);
    FUZZ_CHECK(out != nullptr);
    FUZZ_CHECK(model_mesh_write(mesh, out, {}));
    FUZZ_CHECK(std::fclose(out) == 0);
    std::FILE* in = fmemopen(text, length, "r");
    FUZZ_CHECK(in != nullptr);
    static ObjectLoadResult result;
    Object3D object;
    const bool loaded = object_load_stream(&object, "converted", in, {}, result) != nullptr;
    std::fclose(in);
    std::free(text);
    if (!loaded)
        std::fprintf(stderr, "the converted mesh does not load: %s\n", result.text);
    FUZZ_CHECK(loaded);
    FUZZ_CHECK(static_cast<size_t>(object.vertex_count) == mesh.vertices.size());
    FUZZ_CHECK(static_cast<size_t>(object.face_count) == mesh.faces.size());
    for (size_t v = 0; v < mesh.vertices.size(); ++v) {
        FUZZ_CHECK(object.vertices[v].x == mesh.vertices[v].x);
        FUZZ_CHECK(object.vertices[v].y == mesh.vertices[v].y);
        FUZZ_CHECK(object.vertices[v].z == mesh.vertices[v].z);
    }
    object_free(&object);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && base[0] != '\0' ? base : "/tmp") +
                          "/rad-fuzz-convert-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("convert_fuzz: cannot make a scratch directory");
        std::exit(1);
    }
    scratch_directory = pattern;
    mesh_path = scratch_directory + "/mesh.ply";
    std::atexit(remove_scratch);
    convert_set_program_name("convert_fuzz");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput in{data, size};
    const ConvertOptions options = options_of(in);
    const std::string text = ply_of(in);
    std::FILE* file = std::fopen(mesh_path.c_str(), "wb");
    FUZZ_CHECK(file != nullptr);
    FUZZ_CHECK(std::fwrite(text.data(), 1, text.size(), file) == text.size());
    FUZZ_CHECK(std::fclose(file) == 0);
    ConvertResult result;
    converting = true;
    try {
        result = convert_mesh(options);
    } catch (const ConversionRefused&) {
        converting = false;
        return 0;
    }
    converting = false;
    check_mesh(result.mesh);
    check_loads(result.mesh);
    return 0;
}
