// The model file's number scanner: chunked reading with lookahead and the "%i" and "%f"
// conversions under scanf's rules. It allocates only its own read buffer, reports a failed read
// or allocation through the scanner record, and never reads outside the bytes it buffered.
#include "object/object_scan.h"
#include "object/text_float.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <new>

namespace {

constexpr size_t scan_chunk = 1 << 16;

// Stops the scanner: every later look sees the end of the file.
int scan_stop(ObjectScanner& scanner, ObjectLoadFailure failure, int error_number)
{
    scanner.failure = failure;
    scanner.error_number = error_number;
    scanner.at_eof = true;
    return -1;
}

// Makes room behind end: drops the consumed front, or grows the buffer.
bool scan_make_room(ObjectScanner& scanner)
{
    if (scanner.begin > 0) {
        std::memmove(scanner.data, scanner.data + scanner.begin, scanner.end - scanner.begin);
        scanner.end -= scanner.begin;
        scanner.discarded += scanner.begin;
        scanner.begin = 0;
        return true;
    }
    const size_t grown = scanner.capacity < scan_chunk ? scan_chunk : 2 * scanner.capacity;
    char* data = new (std::nothrow) char[grown];
    if (data == nullptr)
        return false;
    if (scanner.end > 0)
        std::memcpy(data, scanner.data, scanner.end);
    delete[] scanner.data;
    scanner.data = data;
    scanner.capacity = grown;
    return true;
}

// Returns the byte at begin + offset, or -1 past the end of the file.
int scan_fill(ObjectScanner& scanner, size_t offset)
{
    while (scanner.end - scanner.begin <= offset) {
        if (scanner.at_eof)
            return -1;
        if (scanner.end == scanner.capacity && !scan_make_room(scanner))
            return scan_stop(scanner, ObjectLoadFailure::out_of_memory, 0);
        const size_t got =
            std::fread(scanner.data + scanner.end, 1, scanner.capacity - scanner.end, scanner.file);
        scanner.end += got;
        if (got == 0) {
            if (std::ferror(scanner.file))
                return scan_stop(scanner, ObjectLoadFailure::cannot_read, errno);
            scanner.at_eof = true;
        }
    }
    return static_cast<unsigned char>(scanner.data[scanner.begin + offset]);
}

inline int scan_peek(ObjectScanner& scanner, size_t offset)
{
    if (scanner.end - scanner.begin > offset)
        return static_cast<unsigned char>(scanner.data[scanner.begin + offset]);
    return scan_fill(scanner, offset);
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

void scan_skip_space(ObjectScanner& scanner)
{
    while (is_space(scan_peek(scanner, 0)))
        ++scanner.begin;
}

// Where both conversions begin: white space skipped, then an optional sign.
struct NumberStart {
    size_t sign_length; // 0 or 1
    int first;          // the byte after the sign, or -1 at the end of the file
    bool negative;
};

// False at the end of the file, before any sign.
bool scan_number_start(ObjectScanner& scanner, NumberStart& start)
{
    scan_skip_space(scanner);
    const int c = scan_peek(scanner, 0);
    if (c < 0)
        return false;
    start.negative = c == '-';
    start.sign_length = c == '+' || c == '-' ? 1 : 0;
    start.first = start.sign_length != 0 ? scan_peek(scanner, 1) : c;
    return true;
}

// Length of the run of `word` (case-insensitive) from `at`, at most `word`'s length.
size_t match_word(ObjectScanner& scanner, size_t at, const char* word)
{
    size_t n = 0;
    while (word[n] != '\0' && lower(scan_peek(scanner, at + n)) == word[n])
        ++n;
    return n;
}

bool is_mantissa_digit(bool hex, int d)
{
    return hex ? is_hex(d) : is_digit(d);
}

} // namespace

void object_scan_open(ObjectScanner& scanner, std::FILE* file)
{
    scanner.file = file;
    scanner.data = nullptr;
    scanner.capacity = 0;
    scanner.begin = 0;
    scanner.end = 0;
    scanner.discarded = 0;
    scanner.at_eof = false;
    scanner.failure = ObjectLoadFailure::none;
    scanner.error_number = 0;
}

void object_scan_close(ObjectScanner& scanner)
{
    delete[] scanner.data;
    scanner.data = nullptr;
    scanner.capacity = 0;
    scanner.begin = 0;
    scanner.end = 0;
}

void object_scan_advance(ObjectScanner& scanner, size_t length)
{
    scanner.begin += length;
}

ObjectScanResult object_scan_int(ObjectScanner& scanner, int32_t& value, size_t& length)
{
    NumberStart start;
    if (!scan_number_start(scanner, start))
        return ObjectScanResult::end_of_file;
    size_t at = start.sign_length;
    int c = start.first;
    const bool negative = start.negative;
    int base = 10;
    if (c == '0') {
        const int next = scan_peek(scanner, at + 1);
        if (next == 'x' || next == 'X') {
            if (!is_hex(scan_peek(scanner, at + 2)))
                return ObjectScanResult::not_a_number;
            base = 16;
            at += 2;
        } else {
            base = 8;
        }
    } else if (!is_digit(c)) {
        return ObjectScanResult::not_a_number;
    }
    // Saturates just past the int32 range, however many digits follow.
    uint64_t magnitude = 0;
    for (;; ++at) {
        c = scan_peek(scanner, at);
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
        return ObjectScanResult::out_of_range;
    value = negative ? static_cast<int32_t>(-static_cast<int64_t>(magnitude))
                     : static_cast<int32_t>(magnitude);
    return ObjectScanResult::ok;
}

ObjectScanResult object_scan_float(ObjectScanner& scanner, float& value, size_t& length)
{
    NumberStart start;
    if (!scan_number_start(scanner, start))
        return ObjectScanResult::end_of_file;
    size_t at = start.sign_length;
    int c = start.first;
    const bool negative = start.negative;

    if (lower(c) == 'i') {
        if (match_word(scanner, at, "inf") != 3)
            return ObjectScanResult::not_a_number;
        const size_t rest = match_word(scanner, at + 3, "inity");
        if (rest != 0 && rest != 5)
            return ObjectScanResult::not_a_number;
        length = at + 3 + rest;
        return ObjectScanResult::not_finite;
    }
    if (lower(c) == 'n') {
        if (match_word(scanner, at, "nan") != 3)
            return ObjectScanResult::not_a_number;
        at += 3;
        if (scan_peek(scanner, at) == '(') {
            size_t close = at + 1;
            for (int d = scan_peek(scanner, close);
                 is_digit(d) || (lower(d) >= 'a' && lower(d) <= 'z') || d == '_';
                 d = scan_peek(scanner, ++close)) {
            }
            if (scan_peek(scanner, close) != ')')
                return ObjectScanResult::not_a_number;
            at = close + 1;
        }
        length = at;
        return ObjectScanResult::not_finite;
    }

    const size_t sign_length = at;
    const bool hex = c == '0' && lower(scan_peek(scanner, at + 1)) == 'x';
    if (hex)
        at += 2;
    size_t digits = 0;
    while (is_mantissa_digit(hex, scan_peek(scanner, at))) {
        ++at;
        ++digits;
    }
    if (scan_peek(scanner, at) == '.') {
        ++at;
        while (is_mantissa_digit(hex, scan_peek(scanner, at))) {
            ++at;
            ++digits;
        }
    }
    if (digits == 0)
        return ObjectScanResult::not_a_number;
    if (lower(scan_peek(scanner, at)) == (hex ? 'p' : 'e')) {
        size_t exponent = at + 1;
        const int sign = scan_peek(scanner, exponent);
        if (sign == '+' || sign == '-')
            ++exponent;
        if (!is_digit(scan_peek(scanner, exponent)))
            return ObjectScanResult::not_a_number;
        while (is_digit(scan_peek(scanner, exponent)))
            ++exponent;
        at = exponent;
    }
    length = at;

    const char* item = scanner.data + scanner.begin;
    const char* first = item + sign_length + (hex ? 2 : 0);
    const char* last = item + length;
    float magnitude = 0.0f;
    if (!text_to_float(first, last, hex, magnitude))
        return ObjectScanResult::not_a_number; // the scan above delimits only items it converts
    value = negative ? -magnitude : magnitude;
    return std::isfinite(value) ? ObjectScanResult::ok : ObjectScanResult::not_finite;
}

uint64_t object_scan_remaining(ObjectScanner& scanner)
{
    // A pipe cannot seek; a file can, and its end is its size. The stream goes back to where
    // it was, since data holds what was read up to there.
    const long here = std::ftell(scanner.file);
    if (here >= 0 && std::fseek(scanner.file, 0, SEEK_END) == 0) {
        const long size = std::ftell(scanner.file);
        const bool back = std::fseek(scanner.file, here, SEEK_SET) == 0;
        if (size >= 0 && back) {
            const uint64_t position = scanner.discarded + scanner.begin;
            const uint64_t total = static_cast<uint64_t>(size);
            return total > position ? total - position : 0;
        }
    }
    return object_scan_unknown_size;
}

void object_scan_excerpt(ObjectScanner& scanner, char* text)
{
    size_t used = 0;
    size_t i = 0;
    for (; i < object_scan_excerpt_limit; ++i) {
        const int c = scan_peek(scanner, i);
        if (c < 0 || is_space(c))
            break;
        if (c >= 0x20 && c < 0x7f) {
            text[used++] = static_cast<char>(c);
        } else {
            // c is a byte here, so two hexadecimal digits.
            static const char digits[] = "0123456789ABCDEF";
            text[used++] = '\\';
            text[used++] = 'x';
            text[used++] = digits[(c >> 4) & 0xF];
            text[used++] = digits[c & 0xF];
        }
    }
    const int next = scan_peek(scanner, i);
    if (i == object_scan_excerpt_limit && next >= 0 && !is_space(next)) {
        std::memcpy(text + used, "...", 3);
        used += 3;
    }
    text[used] = '\0';
}

void object_scan_item_text(const ObjectScanner& scanner, size_t length, char* text)
{
    const size_t shown = length < object_scan_excerpt_limit ? length : object_scan_excerpt_limit;
    std::memcpy(text, scanner.data + scanner.begin, shown);
    size_t used = shown;
    if (length > object_scan_excerpt_limit) {
        std::memcpy(text + used, "...", 3);
        used += 3;
    }
    text[used] = '\0';
}
