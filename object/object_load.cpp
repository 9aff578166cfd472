// The model loader: reads a model file into a raw Object3D, prints the load messages and runs the
// load-time derivations. It never leaves a half-loaded object behind: on any failure it releases
// every array, empties the record and throws ObjectLoadError with the one line to report.
#include "object/object.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <memory>
#include <new>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// The bytes of the open model file, read in chunks. A number is scanned with lookahead only, so
// the bytes of the number being scanned stay together in `data` from `begin` on, however long it
// is. The buffer grows only for a long number or for the rest of a stream of unknown size, so
// never beyond what the file holds.
struct Source {
    const char* file_name;
    std::FILE* file;
    std::vector<char> data;
    size_t begin;       // next unread byte in data
    size_t end;         // one past the last byte read into data
    uint64_t discarded; // bytes of the file dropped from the front of data
    bool at_eof;
};

constexpr size_t source_chunk = 1 << 16;

[[noreturn]] void load_fail(const char* file_name, const std::string& what)
{
    throw ObjectLoadError(std::string(file_name) + ": " + what);
}

// Returns the byte at begin + offset, or -1 past the end of the file.
int source_fill(Source& source, size_t offset)
{
    while (source.end - source.begin <= offset) {
        if (source.at_eof)
            return -1;
        if (source.end == source.data.size()) {
            if (source.begin > 0) {
                std::memmove(source.data.data(), source.data.data() + source.begin,
                             source.end - source.begin);
                source.end -= source.begin;
                source.discarded += source.begin;
                source.begin = 0;
            } else {
                source.data.resize(source.data.size() < source_chunk ? source_chunk
                                                                     : 2 * source.data.size());
            }
        }
        const size_t got = std::fread(source.data.data() + source.end, 1,
                                      source.data.size() - source.end, source.file);
        source.end += got;
        if (got == 0) {
            if (std::ferror(source.file))
                load_fail(source.file_name, std::string("cannot read: ") + std::strerror(errno));
            source.at_eof = true;
        }
    }
    return static_cast<unsigned char>(source.data[source.begin + offset]);
}

inline int source_peek(Source& source, size_t offset)
{
    if (source.end - source.begin > offset)
        return static_cast<unsigned char>(source.data[source.begin + offset]);
    return source_fill(source, offset);
}

// The white space of the "C" locale, which is all scanf skips there; other locales add no
// single-byte spaces a model file would hold.
inline bool is_space(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

inline bool is_digit(int c)
{
    return c >= '0' && c <= '9';
}

inline bool is_octal(int c)
{
    return c >= '0' && c <= '7';
}

inline bool is_hex(int c)
{
    return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

inline int lower(int c)
{
    return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
}

void source_skip_space(Source& source)
{
    while (is_space(source_peek(source, 0)))
        ++source.begin;
}

// Bytes of the file not yet consumed. For a regular file the size says it; anything else (a pipe,
// a device) is read to its end first.
uint64_t source_remaining(Source& source)
{
    struct stat status;
    if (fstat(fileno(source.file), &status) == 0 && S_ISREG(status.st_mode)) {
        const uint64_t position = source.discarded + source.begin;
        const uint64_t size = static_cast<uint64_t>(status.st_size);
        return size > position ? size - position : 0;
    }
    for (size_t offset = source.end - source.begin; source_fill(source, offset) >= 0;
         offset = source.end - source.begin) {
    }
    return source.end - source.begin;
}

// Up to a few bytes of text from begin + offset, for a message: printable ASCII as it is, other
// bytes as \xNN, cut at white space.
std::string source_excerpt(Source& source, size_t offset, size_t length_limit)
{
    std::string text;
    size_t i = 0;
    for (; i < length_limit; ++i) {
        const int c = source_peek(source, offset + i);
        if (c < 0 || is_space(c))
            break;
        if (c >= 0x20 && c < 0x7f) {
            text += static_cast<char>(c);
        } else {
            char escaped[16];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned>(c));
            text += escaped;
        }
    }
    const int next = source_peek(source, offset + i);
    if (i == length_limit && next >= 0 && !is_space(next))
        text += "...";
    return text;
}

constexpr size_t excerpt_limit = 24;

// The text of a number the loader refuses, for its message.
std::string source_item_text(Source& source, size_t length)
{
    std::string text(source.data.data() + source.begin,
                     length < excerpt_limit ? length : excerpt_limit);
    if (length > excerpt_limit)
        text += "...";
    return text;
}

enum class ScanResult { ok, end_of_file, not_a_number, out_of_range, not_finite };

// Both conversions follow scanf: after white space, the input item is the longest run of bytes
// that is, or begins, a number of the conversion's form, and it must be a whole number. So "1-2"
// reads as 1 and -2, "08" under "%i" as 0 and 8, and "0x", "1e" or "1e+" followed by anything
// that does not continue them are not numbers. `length` receives the item's length.

// Where both conversions begin: white space skipped, then an optional sign.
struct NumberStart {
    size_t sign_length; // 0 or 1
    int first;          // the byte after the sign, or -1 at the end of the file
    bool negative;
};

// False at the end of the file, before any sign.
bool scan_number_start(Source& source, NumberStart& start)
{
    source_skip_space(source);
    const int c = source_peek(source, 0);
    if (c < 0)
        return false;
    start.negative = c == '-';
    start.sign_length = c == '+' || c == '-' ? 1 : 0;
    start.first = start.sign_length != 0 ? source_peek(source, 1) : c;
    return true;
}

// "%i": optional sign, then hexadecimal digits after 0x or 0X, octal digits after a leading 0,
// or decimal digits. Values outside int32 are out of range.
ScanResult scan_int(Source& source, int32_t& value, size_t& length)
{
    NumberStart start;
    if (!scan_number_start(source, start))
        return ScanResult::end_of_file;
    size_t at = start.sign_length;
    int c = start.first;
    const bool negative = start.negative;
    int base = 10;
    if (c == '0') {
        const int next = source_peek(source, at + 1);
        if (next == 'x' || next == 'X') {
            if (!is_hex(source_peek(source, at + 2)))
                return ScanResult::not_a_number;
            base = 16;
            at += 2;
        } else {
            base = 8;
        }
    } else if (!is_digit(c)) {
        return ScanResult::not_a_number;
    }
    // Saturates just past the int32 range, however many digits follow.
    uint64_t magnitude = 0;
    for (;; ++at) {
        c = source_peek(source, at);
        int digit;
        if (base == 16 && is_hex(c))
            digit = is_digit(c) ? c - '0' : lower(c) - 'a' + 10;
        else if (base == 8 && is_octal(c))
            digit = c - '0';
        else if (base == 10 && is_digit(c))
            digit = c - '0';
        else
            break;
        if (magnitude <= (uint64_t{1} << 32))
            magnitude = magnitude * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
    }
    length = at;
    const uint64_t limit = negative ? uint64_t{1} << 31 : (uint64_t{1} << 31) - 1;
    if (magnitude > limit)
        return ScanResult::out_of_range;
    value = negative ? static_cast<int32_t>(-static_cast<int64_t>(magnitude))
                     : static_cast<int32_t>(magnitude);
    return ScanResult::ok;
}

// The "C" locale for the rare numbers std::from_chars reports out of range, where strtof's
// result (zero or infinity with the sign) is wanted exactly.
locale_t c_locale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t{});
    return locale;
}

float strtof_c(const char* first, size_t length)
{
    const std::string text(first, length);
    const locale_t locale = c_locale();
    if (locale == locale_t{})
        return static_cast<float>(std::strtod(text.c_str(), nullptr));
    return strtof_l(text.c_str(), nullptr, locale);
}

// Length of the run of "infinity" (case-insensitive) from `at`, at most `word`'s length.
size_t match_word(Source& source, size_t at, const char* word)
{
    size_t n = 0;
    while (word[n] != '\0' && lower(source_peek(source, at + n)) == word[n])
        ++n;
    return n;
}

// "%f": optional sign, then decimal digits with an optional point and exponent, hexadecimal
// digits after 0x with an optional point and binary exponent, inf, infinity, nan or nan(chars).
// The value is the correctly rounded float of the item, as strtof gives it; inf and nan are read
// as scanf reads them and reported as not finite.
ScanResult scan_float(Source& source, float& value, size_t& length)
{
    NumberStart start;
    if (!scan_number_start(source, start))
        return ScanResult::end_of_file;
    size_t at = start.sign_length;
    int c = start.first;
    const bool negative = start.negative;

    if (lower(c) == 'i') {
        if (match_word(source, at, "inf") != 3)
            return ScanResult::not_a_number;
        const size_t rest = match_word(source, at + 3, "inity");
        if (rest != 0 && rest != 5)
            return ScanResult::not_a_number;
        length = at + 3 + rest;
        return ScanResult::not_finite;
    }
    if (lower(c) == 'n') {
        if (match_word(source, at, "nan") != 3)
            return ScanResult::not_a_number;
        at += 3;
        if (source_peek(source, at) == '(') {
            size_t close = at + 1;
            for (int d = source_peek(source, close);
                 is_digit(d) || (lower(d) >= 'a' && lower(d) <= 'z') || d == '_';
                 d = source_peek(source, ++close)) {
            }
            if (source_peek(source, close) != ')')
                return ScanResult::not_a_number;
            at = close + 1;
        }
        length = at;
        return ScanResult::not_finite;
    }

    const size_t sign_length = at;
    const bool hex = c == '0' && lower(source_peek(source, at + 1)) == 'x';
    if (hex)
        at += 2;
    const auto is_mantissa_digit = [hex](int d) { return hex ? is_hex(d) : is_digit(d); };
    size_t digits = 0;
    while (is_mantissa_digit(source_peek(source, at))) {
        ++at;
        ++digits;
    }
    if (source_peek(source, at) == '.') {
        ++at;
        while (is_mantissa_digit(source_peek(source, at))) {
            ++at;
            ++digits;
        }
    }
    if (digits == 0)
        return ScanResult::not_a_number;
    if (lower(source_peek(source, at)) == (hex ? 'p' : 'e')) {
        size_t exponent = at + 1;
        const int sign = source_peek(source, exponent);
        if (sign == '+' || sign == '-')
            ++exponent;
        if (!is_digit(source_peek(source, exponent)))
            return ScanResult::not_a_number;
        while (is_digit(source_peek(source, exponent)))
            ++exponent;
        at = exponent;
    }
    length = at;

    const char* item = source.data.data() + source.begin;
    const char* first = item + sign_length + (hex ? 2 : 0);
    const char* last = item + length;
    float magnitude = 0.0f;
    const auto converted = std::from_chars(
        first, last, magnitude, hex ? std::chars_format::hex : std::chars_format::general);
    if (converted.ec == std::errc{} && converted.ptr == last) {
        value = negative ? -magnitude : magnitude;
    } else {
        value = strtof_c(item, length);
    }
    return std::isfinite(value) ? ScanResult::ok : ScanResult::not_finite;
}

// Where a number sits: the record (with its index, unless it is the header) and the field.
struct Field {
    const char* record;
    int32_t index;
    const char* name;
};

std::string field_text(const Field& field)
{
    std::string text = field.record;
    if (field.index >= 0) {
        text += ' ';
        text += std::to_string(field.index);
    }
    text += ": ";
    text += field.name;
    return text;
}

[[noreturn]] void fail_scan(Source& source, ScanResult result, const Field& field, size_t length)
{
    const std::string what = field_text(field);
    switch (result) {
    case ScanResult::end_of_file:
        load_fail(source.file_name, what + ": unexpected end of file");
    case ScanResult::not_a_number:
        load_fail(source.file_name, what + ": expected a number, found \"" +
                                        source_excerpt(source, 0, excerpt_limit) + "\"");
    case ScanResult::out_of_range:
        load_fail(source.file_name, what + ": " + source_item_text(source, length) +
                                        " does not fit a 32-bit integer");
    case ScanResult::not_finite:
        load_fail(source.file_name, what + ": " + source_item_text(source, length) +
                                        " is not finite as a 32-bit float");
    case ScanResult::ok:
        break;
    }
    load_fail(source.file_name, what + ": unreadable");
}

int32_t read_int(Source& source, const Field& what)
{
    int32_t value = 0;
    size_t length = 0;
    const ScanResult result = scan_int(source, value, length);
    if (result != ScanResult::ok)
        fail_scan(source, result, what, length);
    source.begin += length;
    return value;
}

float read_float(Source& source, const Field& what)
{
    float value = 0.0f;
    size_t length = 0;
    const ScanResult result = scan_float(source, value, length);
    if (result != ScanResult::ok)
        fail_scan(source, result, what, length);
    source.begin += length;
    return value;
}

// Texture coordinate times 256, truncated; the product must fit int32.
int32_t texture_coordinate(const Source& source, float t, int vertex, const char* name)
{
    const double scaled = static_cast<double>(t) * 256.0;
    if (!double_fits_int32(scaled)) {
        char text[160];
        std::snprintf(text, sizeof text,
                      "vertex %d: texture coordinate %s %.9g times 256 does not fit a 32-bit "
                      "integer",
                      vertex, name, static_cast<double>(t));
        load_fail(source.file_name, text);
    }
    return static_cast<int32_t>(scaled);
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

template <typename T> void allocate(T*& array, int32_t count)
{
    // Value-initialised, so no array is ever read before it is written.
    array = new T[static_cast<size_t>(count)]();
}

void load_steps(Object3D* object, const char* file_name)
{
    // Text and binary streams are the same here; a carriage return is white space to the parser.
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(file_name, "r"));
    if (!file)
        load_fail(file_name, std::string("cannot open: ") + std::strerror(errno));
    std::printf("Get size\n");

    Source source{file_name, file.get(), {}, 0, 0, 0, false};
    const int32_t vertex_count = read_int(source, {"header", -1, "vertex count"});
    const int32_t face_count = read_int(source, {"header", -1, "face count"});
    if (vertex_count < 0 || face_count < 0) {
        char text[120];
        std::snprintf(text, sizeof text, "header: %s count %d is negative",
                      vertex_count < 0 ? "vertex" : "face",
                      vertex_count < 0 ? vertex_count : face_count);
        load_fail(file_name, text);
    }
    // Every number takes at least one byte. No separator can be counted on: scanf reads "1-2"
    // as two numbers and "08" under "%i" as 0 and 8.
    const uint64_t numbers =
        5 * static_cast<uint64_t>(vertex_count) + 3 * static_cast<uint64_t>(face_count);
    const uint64_t remaining = source_remaining(source);
    if (numbers > remaining) {
        char text[200];
        std::snprintf(text, sizeof text,
                      "header: %d vertices and %d faces need at least %llu more bytes, the file "
                      "has %llu",
                      vertex_count, face_count, static_cast<unsigned long long>(numbers),
                      static_cast<unsigned long long>(remaining));
        load_fail(file_name, text);
    }
    object->vertex_count = vertex_count;
    object->face_count = face_count;
    std::printf("Alloc Object Memory\n");

    allocate(object->plane_distances, face_count);
    allocate(object->faces, face_count);
    allocate(object->vertices, vertex_count);
    allocate(object->transformed_vertices, vertex_count);
    allocate(object->face_normals, face_count);
    allocate(object->vertex_intensities, vertex_count);
    allocate(object->vertex_normals, vertex_count);
    allocate(object->vertex_marks, vertex_count);
    allocate(object->tex_u, vertex_count);
    allocate(object->tex_v, vertex_count);

    // A record is checked whole before its message is printed: the messages name the records
    // that were accepted.
    static const char* const vertex_fields[5] = {"x", "y", "z", "u", "v"};
    for (int32_t i = 0; i < vertex_count; ++i) {
        float values[5];
        for (int k = 0; k < 5; ++k)
            values[k] = read_float(source, {"vertex", i, vertex_fields[k]});
        object->vertices[i] = Vector3{values[0], values[1], values[2]};
        object->tex_u[i] = texture_coordinate(source, values[3], i, "u");
        object->tex_v[i] = texture_coordinate(source, values[4], i, "v");
        std::printf("read vertice %i\r", i);
    }
    static const char* const index_fields[3] = {"index 0", "index 1", "index 2"};
    for (int32_t i = 0; i < face_count; ++i) {
        Face& face = object->faces[i];
        for (int k = 0; k < 3; ++k) {
            face.indices[k] = read_int(source, {"face", i, index_fields[k]});
            if (face.indices[k] < 0 || face.indices[k] >= vertex_count) {
                char text[120];
                if (vertex_count == 0)
                    std::snprintf(text, sizeof text,
                                  "face %d: vertex index %d, but the file has no vertices", i,
                                  face.indices[k]);
                else
                    std::snprintf(text, sizeof text, "face %d: vertex index %d is outside 0..%d", i,
                                  face.indices[k], vertex_count - 1);
                load_fail(file_name, text);
            }
        }
        std::printf("read face %i\r", i);
    }
    file.reset();

    object_set_scale(object, 1.0f, 1.0f, 1.0f);
    object_set_translation(object, 0.0f, 0.0f, 0.0f);
    object_set_rotation(object, 0.0f, 0.0f, 0.0f);
    object_compute_face_planes(object);
    object_compute_vertex_normals(object);
    object_compute_bounds(object);
    std::memset(object->vertex_marks, 0, static_cast<size_t>(vertex_count));
    object->first_child = nullptr;
    object->next_sibling = nullptr;
    object->parent = nullptr;
}

void release(Object3D* object)
{
    object_free(object);
    object_init_empty(object);
}

} // namespace

Object3D* object_load(Object3D* object, const char* file_name)
{
    // Emptied first, so that a failure at any step can release exactly what was allocated.
    object_init_empty(object);
    object->flags = object_flag_active;
    std::printf("Load Object %s\n", file_name);
    try {
        load_steps(object, file_name);
    } catch (const std::bad_alloc&) {
        char text[120] = "out of memory";
        if (object->vertex_count != 0 || object->face_count != 0)
            std::snprintf(text, sizeof text, "out of memory for %d vertices and %d faces",
                          object->vertex_count, object->face_count);
        release(object);
        throw ObjectLoadError(std::string(file_name) + ": " + text);
    } catch (...) {
        release(object);
        throw;
    }
    return object;
}
