// The model loader: reads a model file into a raw Object3D, hands the load messages to the
// caller's sink and runs the load-time derivations. It never leaves a half-loaded object behind:
// on any failure it releases every array, empties the record and returns the one line to report.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "object/object.h"
#include "object/object_scan.h"

namespace {

// Room for the per-record messages gathered before they go to the sink together: about a
// hundred of them, and little enough for the small stacks of some hosts.
constexpr size_t batch_capacity = 2048;

// Everything a load step needs; a step that fails fills result and returns false.
struct Load {
    Object3D* object;
    const char* file_name;
    const ObjectLoadSink& sink;
    ObjectLoadResult& result;
    ObjectScanner scanner;
    char batch[batch_capacity]; // per-record messages not yet handed to the sink
    size_t batch_used;
};

// Room for a progress message or for the part of a failure text behind the file name.
constexpr size_t message_capacity = 256;

void load_flush(Load& load)
{
    if (load.batch_used == 0)
        return;
    load.batch[load.batch_used] = '\0';
    load.sink.write(load.sink.context, load.batch);
    load.batch_used = 0;
}

void load_say(Load& load, const char* text)
{
    if (load.sink.write == nullptr)
        return;
    load_flush(load);
    load.sink.write(load.sink.context, text);
}

// One per-record message, "<label><index>\r" with the index in decimal as "%i" prints a
// non-negative int, added to the batch: the same bytes as one snprintf and one write per
// record, without either.
void load_say_record(Load& load, const char* label, size_t label_length, int32_t index)
{
    if (load.sink.write == nullptr)
        return;
    // The label, at most 10 digits, the carriage return and the terminator.
    if (load.batch_used + label_length + 12 > batch_capacity)
        load_flush(load);
    char* out = load.batch + load.batch_used;
    std::memcpy(out, label, label_length);
    out += label_length;
    char digits[10];
    int count = 0;
    uint32_t rest = static_cast<uint32_t>(index);
    do {
        digits[count++] = static_cast<char>('0' + rest % 10);
        rest /= 10;
    } while (rest != 0);
    while (count > 0)
        *out++ = digits[--count];
    *out++ = '\r';
    load.batch_used = static_cast<size_t>(out - load.batch);
}

bool load_fail(Load& load, ObjectLoadFailure failure, const char* what)
{
    load.result.failure = failure;
    std::snprintf(load.result.text, sizeof load.result.text, "%s: %s", load.file_name, what);
    return false;
}

bool load_fail_errno(Load& load, const char* doing, int error_number)
{
    char what[message_capacity];
    std::snprintf(what, sizeof what, "%s: %s", doing, std::strerror(error_number));
    return load_fail(load, ObjectLoadFailure::cannot_read, what);
}

// A read or an allocation inside the scanner that failed outranks what the scan made of it.
bool load_fail_scanner(Load& load)
{
    if (load.scanner.failure == ObjectLoadFailure::cannot_read)
        return load_fail_errno(load, "cannot read", load.scanner.error_number);
    // The counts are those read so far, which is what the message names.
    char what[message_capacity] = "out of memory";
    if (load.object->vertex_count != 0 || load.object->face_count != 0)
        std::snprintf(what, sizeof what, "out of memory for %d vertices and %d faces",
                      load.object->vertex_count, load.object->face_count);
    return load_fail(load, ObjectLoadFailure::out_of_memory, what);
}

// Where a number sits: the record (with its index, unless it is the header) and the field.
struct Field {
    const char* record;
    int32_t index;
    const char* name;
};

bool load_fail_scan(Load& load, ObjectScanResult scan, const Field& field, size_t length)
{
    char where[64];
    if (field.index >= 0)
        std::snprintf(where, sizeof where, "%s %d: %s", field.record, field.index, field.name);
    else
        std::snprintf(where, sizeof where, "%s: %s", field.record, field.name);
    char quote[object_scan_quote_capacity];
    char what[message_capacity];
    switch (scan) {
    case ObjectScanResult::end_of_file:
        std::snprintf(what, sizeof what, "%s: unexpected end of file", where);
        break;
    case ObjectScanResult::not_a_number:
        object_scan_excerpt(load.scanner, quote);
        std::snprintf(what, sizeof what, "%s: expected a number, found \"%s\"", where, quote);
        break;
    case ObjectScanResult::out_of_range:
        object_scan_item_text(load.scanner, length, quote);
        std::snprintf(what, sizeof what, "%s: %s does not fit a 32-bit integer", where, quote);
        break;
    case ObjectScanResult::not_finite:
        object_scan_item_text(load.scanner, length, quote);
        std::snprintf(what, sizeof what, "%s: %s is not finite as a 32-bit float", where, quote);
        break;
    case ObjectScanResult::ok:
        std::snprintf(what, sizeof what, "%s: unreadable", where);
        break;
    }
    if (load.scanner.failure != ObjectLoadFailure::none)
        return load_fail_scanner(load);
    return load_fail(load, ObjectLoadFailure::bad_format, what);
}

bool load_int(Load& load, const Field& field, int32_t& value)
{
    size_t length = 0;
    const ObjectScanResult scan = object_scan_int(load.scanner, value, length);
    if (scan != ObjectScanResult::ok)
        return load_fail_scan(load, scan, field, length);
    object_scan_advance(load.scanner, length);
    return true;
}

bool load_float(Load& load, const Field& field, float& value)
{
    size_t length = 0;
    const ObjectScanResult scan = object_scan_float(load.scanner, value, length);
    if (scan != ObjectScanResult::ok)
        return load_fail_scan(load, scan, field, length);
    object_scan_advance(load.scanner, length);
    return true;
}

// Texture coordinate times 256, truncated; the product must fit int32.
bool load_texture_coordinate(Load& load, float t, int32_t vertex, const char* name, int32_t& value)
{
    const double scaled = static_cast<double>(t) * 256.0;
    if (!math_double_fits_int32(scaled)) {
        char what[message_capacity];
        std::snprintf(what, sizeof what,
                      "vertex %d: texture coordinate %s %.9g times 256 does not fit a 32-bit "
                      "integer",
                      vertex, name, static_cast<double>(t));
        return load_fail(load, ObjectLoadFailure::bad_format, what);
    }
    value = static_cast<int32_t>(scaled);
    return true;
}

bool load_header(Load& load, int32_t& vertex_count, int32_t& face_count)
{
    if (!load_int(load, {"header", -1, "vertex count"}, vertex_count) ||
        !load_int(load, {"header", -1, "face count"}, face_count))
        return false;
    char what[message_capacity];
    if (vertex_count < 0 || face_count < 0) {
        std::snprintf(what, sizeof what, "header: %s count %d is negative",
                      vertex_count < 0 ? "vertex" : "face",
                      vertex_count < 0 ? vertex_count : face_count);
        return load_fail(load, ObjectLoadFailure::bad_format, what);
    }
    // Every number takes at least one byte. No separator can be counted on: scanf reads "1-2"
    // as two numbers and "08" under "%i" as 0 and 8.
    const uint64_t numbers =
        5 * static_cast<uint64_t>(vertex_count) + 3 * static_cast<uint64_t>(face_count);
    const uint64_t remaining = object_scan_remaining(load.scanner);
    if (load.scanner.failure != ObjectLoadFailure::none)
        return load_fail_scanner(load);
    if (numbers > remaining) {
        std::snprintf(what, sizeof what,
                      "header: %d vertices and %d faces need at least %llu more bytes, the file "
                      "has %llu",
                      vertex_count, face_count, static_cast<unsigned long long>(numbers),
                      static_cast<unsigned long long>(remaining));
        return load_fail(load, ObjectLoadFailure::bad_format, what);
    }
    return true;
}

// The arrays the records are read into grow as the records arrive instead of being sized from
// the header, whose counts a short or sparse file need not back: the capacity doubles from a
// small start and stops at the header's count. So the memory taken stays within twice what the
// records read so far need, and a file that holds all its records ends with arrays of exactly
// its counts, with no copy at the end. They are not zero-filled: each element is written by the
// record it holds before anything reads it.
constexpr int32_t first_capacity = 4096;

int32_t load_next_capacity(int32_t capacity, int32_t count)
{
    if (capacity == 0)
        return count < first_capacity ? count : first_capacity;
    return capacity > count / 2 ? count : 2 * capacity;
}

template <typename T> bool load_regrow(T*& array, int32_t used, int32_t capacity)
{
    T* grown = new (std::nothrow) T[static_cast<size_t>(capacity)];
    if (grown == nullptr)
        return false;
    if (used > 0)
        std::memcpy(grown, array, static_cast<size_t>(used) * sizeof(T));
    delete[] array;
    array = grown;
    return true;
}

bool load_fail_memory(Load& load)
{
    char what[message_capacity];
    std::snprintf(what, sizeof what, "out of memory for %d vertices and %d faces",
                  load.object->vertex_count, load.object->face_count);
    return load_fail(load, ObjectLoadFailure::out_of_memory, what);
}

// Grows the three arrays a vertex record fills to the next capacity; the first call, with
// nothing used, allocates them even for a count of 0.
bool load_grow_vertices(Load& load, int32_t used, int32_t& capacity)
{
    Object3D* object = load.object;
    capacity = load_next_capacity(capacity, object->vertex_count);
    if (load_regrow(object->vertices, used, capacity) &&
        load_regrow(object->tex_u, used, capacity) && load_regrow(object->tex_v, used, capacity))
        return true;
    return load_fail_memory(load);
}

bool load_grow_faces(Load& load, int32_t used, int32_t& capacity)
{
    capacity = load_next_capacity(capacity, load.object->face_count);
    return load_regrow(load.object->faces, used, capacity) || load_fail_memory(load);
}

// A record is checked whole before its message is printed: the messages name the records that
// were accepted. "read vertice" is the program's fixed output, spelt exactly so; it must not be
// corrected.
bool load_vertices(Load& load)
{
    static const char* const vertex_fields[5] = {"x", "y", "z", "u", "v"};
    Object3D* object = load.object;
    int32_t capacity = 0;
    if (!load_grow_vertices(load, 0, capacity))
        return false;
    for (int32_t i = 0; i < object->vertex_count; ++i) {
        if (i == capacity && !load_grow_vertices(load, i, capacity))
            return false;
        float values[5];
        for (int k = 0; k < 5; ++k)
            if (!load_float(load, {"vertex", i, vertex_fields[k]}, values[k]))
                return false;
        object->vertices[i] = Vector3{values[0], values[1], values[2]};
        if (!load_texture_coordinate(load, values[3], i, "u", object->tex_u[i]) ||
            !load_texture_coordinate(load, values[4], i, "v", object->tex_v[i]))
            return false;
        load_say_record(load, "read vertice ", 13, i);
    }
    return true;
}

bool load_faces(Load& load)
{
    static const char* const index_fields[3] = {"index 0", "index 1", "index 2"};
    Object3D* object = load.object;
    const int32_t vertex_count = object->vertex_count;
    char message[message_capacity];
    int32_t capacity = 0;
    if (!load_grow_faces(load, 0, capacity))
        return false;
    for (int32_t i = 0; i < object->face_count; ++i) {
        if (i == capacity && !load_grow_faces(load, i, capacity))
            return false;
        Face& face = object->faces[i];
        for (int k = 0; k < 3; ++k) {
            if (!load_int(load, {"face", i, index_fields[k]}, face.indices[k]))
                return false;
            if (face.indices[k] < 0 || face.indices[k] >= vertex_count) {
                if (vertex_count == 0)
                    std::snprintf(message, sizeof message,
                                  "face %d: vertex index %d, but the file has no vertices", i,
                                  face.indices[k]);
                else
                    std::snprintf(message, sizeof message,
                                  "face %d: vertex index %d is outside 0..%d", i, face.indices[k],
                                  vertex_count - 1);
                return load_fail(load, ObjectLoadFailure::bad_format, message);
            }
        }
        load_say_record(load, "read face ", 10, i);
    }
    return true;
}

// The steps that read the open file, from the header to the last face.
bool load_file(Load& load)
{
    int32_t vertex_count = 0;
    int32_t face_count = 0;
    if (!load_header(load, vertex_count, face_count))
        return false;
    load.object->vertex_count = vertex_count;
    load.object->face_count = face_count;
    load_say(load, "Alloc Object Memory\n");
    // The arrays that are derived or worked in come once the records have shown the counts real.
    return load_vertices(load) && load_faces(load) &&
           (object_allocate_derived(load.object) || load_fail_memory(load));
}

// A file that is no model file but a mesh in a format the converter reads gets a hint behind
// the message. Only the start of the file is looked at, while the scanner still holds it.
void load_add_format_hint(Load& load)
{
    const ObjectScanner& scanner = load.scanner;
    if (scanner.discarded != 0 || scanner.end == 0)
        return;
    uint64_t file_size = object_scan_unknown_size;
    const long position = std::ftell(scanner.file);
    if (position >= 0 && std::fseek(scanner.file, 0, SEEK_END) == 0) {
        const long size = std::ftell(scanner.file);
        if (size >= 0)
            file_size = static_cast<uint64_t>(size);
        std::fseek(scanner.file, position, SEEK_SET);
    }
    const char* format = object_mesh_format(scanner.data, scanner.end, file_size);
    if (format == nullptr)
        return;
    const size_t used = std::strlen(load.result.text);
    std::snprintf(load.result.text + used, sizeof load.result.text - used,
                  "; it looks like a mesh in the %s format, which rad-convert turns into a model "
                  "file",
                  format);
}

// The steps after the file is open: the records, then the derivations.
bool load_stream_steps(Load& load, std::FILE* file)
{
    load_say(load, "Get size\n");
    object_scan_open(load.scanner, file);
    bool read = load_file(load);
    if (!read && load.result.failure == ObjectLoadFailure::bad_format)
        load_add_format_hint(load);
    object_scan_close(load.scanner);
    if (!read)
        return false;
    if (!object_derive(load.object)) {
        load.result.failure = ObjectLoadFailure::degenerate_vertex;
        std::snprintf(load.result.text, sizeof load.result.text, "%s",
                      object_degenerate_vertex_text);
        return false;
    }
    return true;
}

bool load_steps(Load& load, std::FILE* stream)
{
    if (stream != nullptr)
        return load_stream_steps(load, stream);
    // Text and binary streams are the same here; a carriage return is white space to the parser.
    std::FILE* file = std::fopen(load.file_name, "r");
    if (file == nullptr)
        return load_fail_errno(load, "cannot open", errno);
    const bool loaded = load_stream_steps(load, file);
    std::fclose(file);
    return loaded;
}

} // namespace

namespace {

Object3D* load_object(Object3D* object, const char* file_name, std::FILE* stream,
                      const ObjectLoadSink& sink, ObjectLoadResult& result)
{
    result.failure = ObjectLoadFailure::none;
    result.text[0] = '\0';
    // Emptied first, so that a failure at any step can release exactly what was allocated.
    object_init_empty(object);
    object->flags = object_flag_active;
    Load load{object, file_name, sink, result, {}, {}, 0};
    // The name may be as long as a path can be: the message is formed in the result's room.
    std::snprintf(result.text, sizeof result.text, "Load Object %s\n", file_name);
    load_say(load, result.text);
    result.text[0] = '\0';
    const bool loaded = load_steps(load, stream);
    // Every message of an accepted record reaches the sink before the load returns.
    if (load.sink.write != nullptr)
        load_flush(load);
    if (loaded)
        return object;
    object_free(object);
    object_init_empty(object);
    return nullptr;
}

} // namespace

Object3D* object_load(Object3D* object, const char* file_name, const ObjectLoadSink& sink,
                      ObjectLoadResult& result)
{
    return load_object(object, file_name, nullptr, sink, result);
}

Object3D* object_load_stream(Object3D* object, const char* file_name, std::FILE* stream,
                             const ObjectLoadSink& sink, ObjectLoadResult& result)
{
    return load_object(object, file_name, stream, sink, result);
}
