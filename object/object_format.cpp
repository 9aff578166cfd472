// Tells a mesh file of another format from a model file by its first bytes, so that the
// loader's message can say what the file is. It only looks: it never reads a file itself and
// never decides whether a load succeeds.
#include <cstring>

#include "object/object.h"

namespace {

struct Text {
    const char* bytes;
    size_t size;
    size_t at;
};

bool text_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

void text_skip_blanks(Text& text)
{
    while (text.at < text.size && text_blank(text.bytes[text.at]))
        ++text.at;
}

void text_skip_line(Text& text)
{
    while (text.at < text.size && text.bytes[text.at] != '\n')
        ++text.at;
}

// The word at the current place, up to white space, and whether it equals word.
bool text_word_is(const Text& text, const char* word)
{
    const size_t length = std::strlen(word);
    if (text.size - text.at < length || std::memcmp(text.bytes + text.at, word, length) != 0)
        return false;
    return text.at + length == text.size || text_blank(text.bytes[text.at + length]);
}

bool looks_like_ply(Text text)
{
    return text_word_is(text, "ply");
}

// "OFF" with the optional prefixes that name per-vertex extras: ST, C, N, 4 and n.
bool looks_like_off(Text text)
{
    text_skip_blanks(text);
    static const char* const keywords[] = {"OFF",    "COFF", "NOFF", "CNOFF", "STOFF", "STCOFF",
                                           "STNOFF", "4OFF", "nOFF", "4nOFF", "CNOFF", "STCNOFF"};
    for (const char* keyword : keywords)
        if (text_word_is(text, keyword))
            return true;
    return false;
}

// ASCII STL opens with "solid" and its first facet follows; a binary one is an 80-byte header
// and a count of 50-byte triangles that the file's size matches exactly.
bool looks_like_stl(Text text, uint64_t file_size)
{
    if (text.size >= 84 && file_size != UINT64_MAX) {
        const auto* b = reinterpret_cast<const unsigned char*>(text.bytes);
        const uint64_t triangles =
            static_cast<uint64_t>(b[80]) | static_cast<uint64_t>(b[81]) << 8 |
            static_cast<uint64_t>(b[82]) << 16 | static_cast<uint64_t>(b[83]) << 24;
        if (triangles > 0 && file_size == 84 + 50 * triangles)
            return true;
    }
    text_skip_blanks(text);
    if (!text_word_is(text, "solid"))
        return false;
    for (size_t i = text.at; i + 5 <= text.size; ++i)
        if (std::memcmp(text.bytes + i, "facet", 5) == 0)
            return true;
    return false;
}

// After comment lines, the first statement is one of those an OBJ file is made of.
bool looks_like_obj(Text text)
{
    static const char* const statements[] = {"v", "vt", "vn", "vp", "f",      "o",
                                             "g", "s",  "l",  "p",  "mtllib", "usemtl"};
    for (;;) {
        text_skip_blanks(text);
        if (text.at == text.size)
            return false;
        if (text.bytes[text.at] != '#')
            break;
        text_skip_line(text);
    }
    for (const char* statement : statements)
        if (text_word_is(text, statement))
            return true;
    return false;
}

} // namespace

const char* object_mesh_format(const char* bytes, size_t size, uint64_t file_size)
{
    const Text text{bytes, size, 0};
    if (looks_like_ply(text))
        return "PLY";
    if (looks_like_stl(text, file_size))
        return "STL";
    if (looks_like_off(text))
        return "OFF";
    if (looks_like_obj(text))
        return "OBJ";
    return nullptr;
}
