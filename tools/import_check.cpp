// The converter's checks before an import: the counts OFF, PLY and binary STL headers state,
// against the bytes the file holds, and the memory budget the global allocation operators keep
// while the importer runs. The operators here replace the program's own; outside an import
// they only allocate and release.
#include "tools/import_check.h"

#include <malloc.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

// A header larger than this is not a header of these formats.
constexpr size_t head_bytes = 1 << 16;

// Sums and products that saturate instead of wrapping: a claimed count can be any number.
uint64_t saturating_add(uint64_t a, uint64_t b)
{
    return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

uint64_t saturating_multiply(uint64_t a, uint64_t b)
{
    return b != 0 && a > UINT64_MAX / b ? UINT64_MAX : a * b;
}

std::string number(uint64_t value)
{
    return value == UINT64_MAX ? "more than 18446744073709551614" : std::to_string(value);
}

std::string lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The words of a text header, with the offset just past each.
struct Words {
    const std::string& text;
    size_t at = 0;

    // The next word, skipping white space and, where comments are allowed, '#' to the line end.
    bool next(std::string& word, bool comments)
    {
        for (;;) {
            while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
                ++at;
            if (comments && at < text.size() && text[at] == '#') {
                while (at < text.size() && text[at] != '\n')
                    ++at;
                continue;
            }
            break;
        }
        const size_t start = at;
        while (at < text.size() && !std::isspace(static_cast<unsigned char>(text[at])))
            ++at;
        word = text.substr(start, at - start);
        return !word.empty();
    }
};

// A count as written: decimal digits only, saturating.
bool parse_count(const std::string& word, uint64_t& value)
{
    if (word.empty())
        return false;
    value = 0;
    for (const char c : word) {
        if (c < '0' || c > '9')
            return false;
        value = saturating_add(saturating_multiply(value, 10), static_cast<uint64_t>(c - '0'));
    }
    return true;
}

bool refuse(std::string& message, const std::string& claim, uint64_t needed, uint64_t holds)
{
    message = "the " + claim + ", which need at least " + number(needed) +
              " bytes; the file holds " + std::to_string(holds);
    return false;
}

// OFF: a keyword ending in "OFF" (COFF, NOFF, STOFF, ...), then the vertex, face and edge
// counts. A vertex is three numbers, a face a corner count and its corners; every number takes
// a byte and a separator but the last.
bool check_off(const std::string& head, uint64_t file_size, std::string& message)
{
    Words words{head};
    std::string keyword;
    if (!words.next(keyword, true) || keyword.size() < 3 || keyword.size() > 8 ||
        lower(keyword).compare(keyword.size() - 3, 3, "off") != 0)
        return true;
    std::string vertex_word, face_word;
    uint64_t vertices = 0, faces = 0;
    if (!words.next(vertex_word, true) || !parse_count(vertex_word, vertices) ||
        !words.next(face_word, true) || !parse_count(face_word, faces))
        return true;
    const uint64_t needed =
        saturating_add(saturating_multiply(vertices, 6), saturating_multiply(faces, 4));
    const uint64_t holds = file_size > words.at ? file_size - words.at : 0;
    if (needed <= holds + 1)
        return true;
    return refuse(message,
                  "OFF header claims " + vertex_word + (vertices == 1 ? " vertex" : " vertices") +
                      " and " + face_word + (faces == 1 ? " face" : " faces"),
                  needed, holds);
}

// The bytes of one value of a PLY scalar type in the binary formats.
size_t ply_type_size(const std::string& type)
{
    static const struct {
        const char* name;
        size_t size;
    } types[] = {{"char", 1},  {"uchar", 1},   {"int8", 1},   {"uint8", 1},
                 {"short", 2}, {"ushort", 2},  {"int16", 2},  {"uint16", 2},
                 {"int", 4},   {"uint", 4},    {"int32", 4},  {"uint32", 4},
                 {"float", 4}, {"float32", 4}, {"double", 8}, {"float64", 8}};
    for (const auto& t : types)
        if (type == t.name)
            return t.size;
    return 0;
}

// PLY: "ply", the format, then elements with counts, each a row of properties; a list property
// takes at least its count (a list may be empty). In ASCII every value takes a byte and a
// separator.
bool check_ply(const std::string& head, uint64_t file_size, std::string& message)
{
    if (head.compare(0, 3, "ply") != 0 || head.size() < 4 || (head[3] != '\n' && head[3] != '\r'))
        return true;
    const size_t end = head.find("end_header");
    if (end == std::string::npos)
        return true;
    const size_t body = head.find('\n', end);
    if (body == std::string::npos)
        return true;
    struct Element {
        std::string name;
        std::string count_word;
        uint64_t count;
        uint64_t row_bytes;
    };
    std::vector<Element> elements;
    bool binary = false;
    size_t line_start = 0;
    while (line_start < end) {
        const size_t line_end = head.find('\n', line_start);
        const std::string line = head.substr(line_start, line_end - line_start);
        line_start = line_end + 1;
        Words words{line};
        std::string keyword;
        if (!words.next(keyword, false))
            continue;
        std::string a, b, c;
        if (keyword == "format" && words.next(a, false)) {
            binary = a != "ascii";
        } else if (keyword == "element" && words.next(a, false) && words.next(b, false)) {
            uint64_t count = 0;
            if (!parse_count(b, count))
                return true;
            elements.push_back({a, b, count, 0});
        } else if (keyword == "property" && !elements.empty() && words.next(a, false)) {
            uint64_t bytes = 2;
            if (binary) {
                // A list starts with its count, of the first type named after "list".
                bytes = a == "list" && words.next(b, false) ? ply_type_size(b) : ply_type_size(a);
                if (bytes == 0)
                    return true;
            }
            elements.back().row_bytes = saturating_add(elements.back().row_bytes, bytes);
        }
    }
    uint64_t needed = 0;
    std::string claim;
    for (const Element& e : elements) {
        uint64_t row = e.row_bytes;
        // The last ASCII value of the file needs no separator.
        needed = saturating_add(needed, saturating_multiply(e.count, row));
        claim += (claim.empty() ? "" : ", ") + e.count_word + " " + e.name +
                 (e.count == 1 ? " element" : " elements");
    }
    if (!binary && needed > 0)
        --needed;
    const uint64_t holds = file_size > body + 1 ? file_size - (body + 1) : 0;
    if (needed <= holds)
        return true;
    return refuse(message, "PLY header claims " + claim, needed, holds);
}

// Binary STL: an 80-byte header, the triangle count as 32 bits little-endian, then 50 bytes a
// triangle. A file that starts with "solid" is taken as the text form, which has no count.
bool check_stl(const std::string& path, const std::string& head, uint64_t file_size,
               std::string& message)
{
    if (path.size() < 4 || lower(path.substr(path.size() - 4)) != ".stl" || head.size() < 84)
        return true;
    size_t first = 0;
    while (first < head.size() && std::isspace(static_cast<unsigned char>(head[first])))
        ++first;
    if (lower(head.substr(first, 5)) == "solid")
        return true;
    uint64_t triangles = 0;
    for (int k = 3; k >= 0; --k)
        triangles = triangles << 8 | static_cast<unsigned char>(head[80 + static_cast<size_t>(k)]);
    const uint64_t needed = 84 + 50 * triangles;
    if (needed <= file_size)
        return true;
    return refuse(message,
                  "binary STL header claims " + std::to_string(triangles) +
                      (triangles == 1 ? " triangle" : " triangles"),
                  needed, file_size);
}

// The budget of the thread that runs the import.
thread_local bool budget_active;
thread_local bool budget_exceeded;
thread_local uint64_t budget_limit;
thread_local uint64_t budget_held;

void* budget_allocate(std::size_t size) noexcept
{
    if (budget_active && (size > budget_limit || budget_held > budget_limit - size)) {
        budget_exceeded = true;
        return nullptr;
    }
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block != nullptr && budget_active)
        budget_held += malloc_usable_size(block);
    return block;
}

void budget_release(void* block) noexcept
{
    if (block == nullptr)
        return;
    if (budget_active) {
        // A block from before the budget began counts as nothing held.
        const uint64_t size = malloc_usable_size(block);
        budget_held = budget_held > size ? budget_held - size : 0;
    }
    std::free(block);
}

void* budget_allocate_or_throw(std::size_t size)
{
    void* block = budget_allocate(size);
    if (block == nullptr)
        throw std::bad_alloc();
    return block;
}

} // namespace

bool import_check_counts(const std::string& path, uint64_t file_size, std::string& message)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return true;
    std::string head(head_bytes, '\0');
    head.resize(std::fread(head.data(), 1, head.size(), file));
    std::fclose(file);
    return check_off(head, file_size, message) && check_ply(head, file_size, message) &&
           check_stl(path, head, file_size, message);
}

uint64_t import_memory_limit(uint64_t file_size)
{
    return saturating_add(uint64_t{256} << 20, saturating_multiply(file_size, 128));
}

void import_budget_begin(uint64_t bytes)
{
    budget_limit = bytes;
    budget_held = 0;
    budget_exceeded = false;
    budget_active = true;
}

void import_budget_end()
{
    budget_active = false;
}

bool import_budget_exceeded()
{
    return budget_exceeded;
}

// The operators are weak: a program with allocation operators of its own (a test that counts
// allocations) keeps them, and the budget then bounds nothing there.
__attribute__((weak)) void* operator new(std::size_t size)
{
    return budget_allocate_or_throw(size);
}

__attribute__((weak)) void* operator new[](std::size_t size)
{
    return budget_allocate_or_throw(size);
}

__attribute__((weak)) void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return budget_allocate(size);
}

__attribute__((weak)) void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return budget_allocate(size);
}

__attribute__((weak)) void operator delete(void* block) noexcept
{
    budget_release(block);
}

__attribute__((weak)) void operator delete[](void* block) noexcept
{
    budget_release(block);
}

__attribute__((weak)) void operator delete(void* block, std::size_t) noexcept
{
    budget_release(block);
}

__attribute__((weak)) void operator delete[](void* block, std::size_t) noexcept
{
    budget_release(block);
}
