// The model loader on any bytes, in-process: each input is written to a file of the fuzzer's
// own scratch directory and loaded through object_load. A load either gives a complete,
// consistent object or fails with a message that names the file, leaving the record empty.
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_input.h"
#include "object/object.h"

namespace {

std::string model_path;
std::string scratch_directory;

void remove_scratch()
{
    unlink(model_path.c_str());
    rmdir(scratch_directory.c_str());
}

// The messages arrive whole, one or more a call; they are kept to be compared.
void keep_messages(void* context, const char* text)
{
    FUZZ_CHECK(text != nullptr && text[0] != '\0');
    static_cast<std::string*>(context)->append(text);
}

bool object_is_empty(const Object3D& o)
{
    return o.faces == nullptr && o.face_normals == nullptr && o.vertex_normals == nullptr &&
           o.vertices == nullptr && o.vertex_marks == nullptr && o.plane_distances == nullptr &&
           o.tex_u == nullptr && o.tex_v == nullptr && o.vertex_intensities == nullptr &&
           o.transformed_vertices == nullptr && o.face_count == 0 && o.vertex_count == 0;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && base[0] != '\0' ? base : "/tmp") + "/rad-fuzz-load-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("load_fuzz: cannot make a scratch directory");
        std::exit(1);
    }
    scratch_directory = pattern;
    model_path = scratch_directory + "/rad.3d";
    std::atexit(remove_scratch);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::FILE* file = std::fopen(model_path.c_str(), "wb");
    FUZZ_CHECK(file != nullptr);
    FUZZ_CHECK(std::fwrite(data, 1, size, file) == size);
    FUZZ_CHECK(std::fclose(file) == 0);

    // Several kilobytes: off the stack.
    static ObjectLoadResult result;
    Object3D object;
    std::string messages;
    const Object3D* loaded =
        object_load(&object, model_path.c_str(), ObjectLoadSink{keep_messages, &messages}, result);
    // "Load Object" comes before anything can fail.
    const std::string first = "Load Object " + model_path + "\n";
    FUZZ_CHECK(messages.compare(0, first.size(), first) == 0);
    if (loaded == nullptr) {
        FUZZ_CHECK(result.failure != ObjectLoadFailure::none);
        const size_t name_length = model_path.size();
        const bool names_file = std::strncmp(result.text, model_path.c_str(), name_length) == 0 &&
                                std::strncmp(result.text + name_length, ": ", 2) == 0 &&
                                result.text[name_length + 2] != '\0';
        FUZZ_CHECK(names_file || (result.failure == ObjectLoadFailure::degenerate_vertex &&
                                  std::strcmp(result.text, object_degenerate_vertex_text) == 0));
        // A message is one line: no line end, no byte a terminal would act on.
        for (const char* c = result.text; *c != '\0'; ++c)
            FUZZ_CHECK(static_cast<unsigned char>(*c) >= 0x20 || *c == '\t');
        FUZZ_CHECK(object_is_empty(object));
        return 0;
    }
    FUZZ_CHECK(loaded == &object);
    FUZZ_CHECK(result.failure == ObjectLoadFailure::none && result.text[0] == '\0');
    FUZZ_CHECK(object.vertex_count >= 0 && object.face_count >= 0);
    std::string expected = first + "Get size\nAlloc Object Memory\n";
    for (int32_t v = 0; v < object.vertex_count; ++v)
        expected += "read vertice " + std::to_string(v) + "\r";
    for (int32_t f = 0; f < object.face_count; ++f)
        expected += "read face " + std::to_string(f) + "\r";
    FUZZ_CHECK(messages == expected);
    FUZZ_CHECK(object.flags == object_flag_active);
    FUZZ_CHECK(object.first_child == nullptr && object.next_sibling == nullptr &&
               object.parent == nullptr);
    for (int32_t f = 0; f < object.face_count; ++f)
        for (const int32_t index : object.faces[f].indices)
            FUZZ_CHECK(index >= 0 && index < object.vertex_count);
    for (int32_t v = 0; v < object.vertex_count; ++v) {
        FUZZ_CHECK(object.vertex_marks[v] == 0);
        FUZZ_CHECK(std::isfinite(object.vertices[v].x) && std::isfinite(object.vertices[v].y) &&
                   std::isfinite(object.vertices[v].z));
    }
    object_free(&object);
    return 0;
}
