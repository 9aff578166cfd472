// The model file's number scanner: the bytes of the open file read in chunks, and the "%i" and
// "%f" conversions of scanf's rules over them. Only the loader includes it. It never opens or
// closes the file, never prints, and never reads past the bytes it has buffered.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "object/object.h"

// The bytes of the open model file. A number is scanned with lookahead only, so the bytes of
// the number being scanned stay together in data from begin on, however long it is. The buffer
// grows only for a long number, so never beyond what the file holds. A read that fails, or a buffer
// that cannot grow, stops the scanner for good: from then on it sees the end of the file, and
// failure says why.
struct ObjectScanner {
    std::FILE* file;
    char* data;
    size_t capacity;
    size_t begin;       // next unread byte in data
    size_t end;         // one past the last byte read into data
    uint64_t discarded; // bytes of the file dropped from the front of data
    bool at_eof;
    ObjectLoadFailure failure; // none, cannot_read or out_of_memory
    int error_number;          // errno of a failed read
};

enum class ObjectScanResult { ok, end_of_file, not_a_number, out_of_range, not_finite };

// A scanner over an open file, with nothing read yet.
void object_scan_open(ObjectScanner& scanner, std::FILE* file);
// Releases the buffer; the file stays open.
void object_scan_close(ObjectScanner& scanner);

// Both conversions follow scanf: after white space, the input item is the longest run of bytes
// that is, or begins, a number of the conversion's form, and it must be a whole number. So "1-2"
// reads as 1 and -2, "08" under "%i" as 0 and 8, and "0x", "1e" or "1e+" followed by anything
// that does not continue them are not numbers. length receives the item's length; the item is
// consumed by object_scan_advance.
//
// "%i": optional sign, then hexadecimal digits after 0x or 0X, octal digits after a leading 0,
// or decimal digits. Values outside int32 are out of range.
ObjectScanResult object_scan_int(ObjectScanner& scanner, int32_t& value, size_t& length);
// "%f": optional sign, then decimal digits with an optional point and exponent, hexadecimal
// digits after 0x with an optional point and binary exponent, inf, infinity, nan or nan(chars).
// The value is the correctly rounded float of the item, as strtof gives it; inf and nan are read
// as scanf reads them and reported as not finite.
ObjectScanResult object_scan_float(ObjectScanner& scanner, float& value, size_t& length);
void object_scan_advance(ObjectScanner& scanner, size_t length);

// Bytes of the file not yet consumed, as its size says, or object_scan_unknown_size for a
// stream that cannot seek (a pipe), which is not read ahead to find out.
inline constexpr uint64_t object_scan_unknown_size = UINT64_MAX;
uint64_t object_scan_remaining(ObjectScanner& scanner);

// At most this many bytes of the file are quoted in a message.
inline constexpr size_t object_scan_excerpt_limit = 24;
// Room for a quote: every byte escaped as \xNN, and "..." behind.
inline constexpr size_t object_scan_quote_capacity = object_scan_excerpt_limit * 4 + 4;
// The text at the next unread byte for a message: printable ASCII as it is, other bytes as
// \xNN, cut at white space, with "..." where it goes on. text holds object_scan_quote_capacity.
void object_scan_excerpt(ObjectScanner& scanner, char* text);
// The first length bytes from the next unread one (a number the loader refuses), cut with
// "..." past the limit. text holds object_scan_quote_capacity.
void object_scan_item_text(const ObjectScanner& scanner, size_t length, char* text);
